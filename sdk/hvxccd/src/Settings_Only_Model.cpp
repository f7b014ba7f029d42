/*
 * Keeps camera settings in the object's own fields and answers from them, with a
 * Settings_Only_Profile choosing between variants. Several methods look at a profile flag and
 * either answer here or pass the call to HVXBASE. The return codes steer the flow: InitChipRegs
 * and ReSetParams2cam stop at the first non-zero one, and setters such as SetChipExposeTime return
 * -1 even though they have stored the value. The unit of camtime depends on the profile and on
 * whether an exposure has been stored yet, so code that applies it again must go through
 * exposureMicroseconds.
 */
#include "sdk/hvxccd/src/Settings_Only_Model.h"

#include <algorithm>

#include "sdk/hvxccd/src/hvxccd_log.h"

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;

}  // namespace

// The profile is kept by reference and must outlive the object. The initial camtime of 1000 is in
// microseconds whatever the profile says, which is why exposureStored_ starts false.
Settings_Only_Model::Settings_Only_Model(const Settings_Only_Profile& profile) : profile_(profile) {
  camx = ccdimagew = profile.width;
  camy = ccdimageh = profile.height;
  ccdchipw = profile.chip_width_mm;
  ccdchiph = profile.chip_height_mm;
  ccdpixelw = ccdpixelh = profile.pixel_um;
  cambits = profile.cambits;
  camchannels = 1;
  usbspeed = 1;
  camtime = 1000;
  camgain = 0;
  camoffset = 140;
  if (profile.progress_full) totalp = readp = 100;
}

Settings_Only_Model::~Settings_Only_Model() = default;

uint32_t Settings_Only_Model::DisConnectCamera(hvxccd_handle* handle) {
  // Nothing to tell the camera; only the device is let go, as the slot forgets its handle.
  closeCamera(handle);
  return 0;
}

// In a millisecond model the initial 1000 is returned unchanged. Once stored, it is held as 1 and
// multiplied back to 1000, so repeated initialisation does not shrink it.
double Settings_Only_Model::exposureMicroseconds() const {
  return exposureStored_ && profile_.exposure_in_ms ? camtime * 1000 : camtime;
}

// SetChipExposeTime of this class returns -1, so the steps after it run only for a model that
// overrides it with a zero result.
uint32_t Settings_Only_Model::InitChipRegs(hvxccd_handle* handle) {
  uint32_t r = 0;
  if ((r = SetChipSpeed(handle, usbspeed)) != 0) return r;
  if ((r = SetChipExposeTime(handle, exposureMicroseconds())) != 0) return r;
  if ((r = SetChipGain(handle, camgain)) != 0) return r;
  if ((r = SetChipResolution(handle, 0, 0, camx, camy)) != 0) return r;
  if ((r = SetChipBinMode(handle, camxbin, camybin)) != 0) return r;
  // The depth is kept as it is and cannot be told to the camera.
  return kFail;
}

uint32_t Settings_Only_Model::ReSetParams2cam(hvxccd_handle* handle) {
  uint32_t r = 0;
  if ((r = SetChipSpeed(handle, usbspeed)) != 0) return r;
  if ((r = SetChipExposeTime(handle, exposureMicroseconds())) != 0) return r;
  return SetChipGain(handle, camgain);
}

uint32_t Settings_Only_Model::SetChipExposeTime(hvxccd_handle*, double microseconds) {
  camtime = profile_.exposure_in_ms ? microseconds / 1000 : microseconds;
  exposureStored_ = true;
  return kFail;
}

uint32_t Settings_Only_Model::SetChipGain(hvxccd_handle*, double gain) {
  camgain = gain;
  return kFail;
}

// With plain_getters the value comes back in the unit camtime holds, without conversion.
double Settings_Only_Model::GetChipExposeTime() {
  return profile_.plain_getters ? camtime : HVXBASE::GetChipExposeTime();
}

double Settings_Only_Model::GetChipGain() { return profile_.plain_getters ? camgain : HVXBASE::GetChipGain(); }

double Settings_Only_Model::GetChipSpeed() { return profile_.plain_getters ? usbspeed : HVXBASE::GetChipSpeed(); }

double Settings_Only_Model::GetChipBitsMode() {
  return profile_.plain_getters ? cambits : HVXBASE::GetChipBitsMode();
}

double Settings_Only_Model::GetChipCoolTemp(hvxccd_handle* handle) {
  if (!profile_.cooler_readings) return HVXBASE::GetChipCoolTemp(handle);
  currentPWM = 0;
  return 0.0;
}

uint32_t Settings_Only_Model::GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) {
  return rangeFromTable(profile_.ranges, id, min, max, step);
}

uint32_t Settings_Only_Model::CorrectWH(uint32_t* width, uint32_t* height) {
  return profile_.plain_getters ? 0 : HVXBASE::CorrectWH(width, height);
}

// The region is checked against the sensor, but the stored one is camx by camy, the current image
// size.
uint32_t Settings_Only_Model::SetChipResolution(hvxccd_handle*, uint32_t x, uint32_t y, uint32_t xsize,
                                                uint32_t ysize) {
  if (!regionFitsSensor(x, y, xsize, ysize)) return kFail;
  roixstart = roiystart = 0;
  roixsize = camx;
  roiysize = camy;
  return 0;
}

uint32_t Settings_Only_Model::BeginSingleExposure(hvxccd_handle*) { return 0; }

uint32_t Settings_Only_Model::CancelExposing(hvxccd_handle*) {
  flagquit = 1;
  return 0;
}

uint32_t Settings_Only_Model::CancelExposingAndReadout(hvxccd_handle*) {
  flagquit = 1;
  return 0;
}

uint32_t Settings_Only_Model::BeginLiveExposure(hvxccd_handle*) { return profile_.live ? 0 : kFail; }

uint32_t Settings_Only_Model::StopLiveExposure(hvxccd_handle*) { return profile_.live ? 0 : kFail; }

uint32_t Settings_Only_Model::IsChipHasFunction(CONTROL_ID id) {
  // Colour is settled before the control list is consulted, so listing CAM_COLOR in a profile has
  // no effect.
  if (id == CAM_COLOR) {
    switch (profile_.colour) {
      case Settings_Only_Profile::Colour::code: return profile_.colour_code;
      case Settings_Only_Profile::Colour::pattern: return debayerformat;
      case Settings_Only_Profile::Colour::none: return kFail;
    }
  }
  return listed(profile_.controls, id) ? 0 : kFail;
}

// The target of -100 lies below the -50 that the shared ranges offer as their lowest.
uint32_t Settings_Only_Model::SetChipCoolPWM(hvxccd_handle* handle, double drive) {
  if (!profile_.cooler_drive) return HVXBASE::SetChipCoolPWM(handle, drive);
  targetTEMP = -100;
  return kFail;
}

uint32_t Settings_Only_Model::AutoTempControl(hvxccd_handle* handle, double target) {
  if (!profile_.cooler_target) return HVXBASE::AutoTempControl(handle, target);
  targetTEMP = target;
  flagtempauto = 1;
  return 0;
}

// A speed above the limit changes nothing. An accepted one is also copied into ccdreg, so that the
// two stay in step.
uint32_t Settings_Only_Model::SetChipSpeed(hvxccd_handle*, uint32_t speed) {
  if (speed > profile_.speed_max) return kFail;
  usbspeed = speed;
  ccdreg.speed = static_cast<uint8_t>(speed);
  return 0;
}

// The table must not be empty, since its last row is the default. A row matches only when both
// bins equal its request, so (1, 2) takes the default. Zero sizes in a row keep what an earlier
// mode or focus setting stored.
uint32_t Settings_Only_Model::SetChipBinMode(hvxccd_handle*, uint32_t xbin, uint32_t ybin) {
  const Settings_Only_Bin_Row* row = &profile_.bins.back();
  for (const Settings_Only_Bin_Row& r : profile_.bins)
    if (r.request != 0 && r.request == xbin && r.request == ybin) row = &r;
  camxbin = camybin = row->bins;
  if (row->camx != 0) camx = row->camx;
  if (row->camy != 0) camy = row->camy;
  if (row->psize != 0) psize = row->psize;
  setEffectiveArea(row->effective);
  setOverscanArea(row->overscan);
  setUselessArea(row->useless);
  return kFail;
}

// With y = 300 the row is 1200, giving a top skip of 1100 and a bottom skip of 1074. Near the
// edges one subtraction would wrap, as with y = 24, where 96 - 100 is negative; the two branches
// replace both skips there.
uint32_t Settings_Only_Model::SetFocusSetting(hvxccd_handle*, uint32_t, uint32_t y) {
  // Unsigned 32-bit arithmetic; the skips are 16-bit fields.
  const uint32_t row = 4 * y;
  CcdRegisterBlock& reg = ccdreg;
  reg.SKIP_TOP = static_cast<uint16_t>(row - 100);
  reg.SKIP_BOTTOM = static_cast<uint16_t>(2274 - row);
  if (row <= 99) {
    reg.SKIP_TOP = 0;
    reg.SKIP_BOTTOM = 2374;
  } else if (row > 2274) {
    reg.SKIP_TOP = 2474;
    reg.SKIP_BOTTOM = 0;
  }
  camxbin = camybin = 1;
  camx = 3584;
  camy = 200;
  reg.HBIN = reg.VBIN = 1;
  reg.LineSize = 3584;
  reg.VericalSize = 200;
  psize = 7168;
  reg.reg32 = 0;
  reg.speed = 1;
  reg.reg46 = 20;
  reg.reg47 = 1120;
  reg.reg36 = 0;
  setEffectiveArea({0, 0, 3584, 200});
  setOverscanArea({7, 480, 874, 4});
  return 0;
}

// Only mode 1 selects live streaming; every other value is stored as 0.
uint32_t Settings_Only_Model::SetStreamMode(hvxccd_handle*, uint8_t mode) {
  hvxccd_log(4, "HVXCCD|%s|SetStreamMode|SetStreamMode %d", profile_.unit, mode);
  streammode = mode == 1 ? 1 : 0;
  return 0;
}

uint32_t Settings_Only_Model::SetTrigerFunction(hvxccd_handle*, uint8_t) { return kFail; }
