/*
 * Turns a requested region or depth into the readout window and transfer size that go with it,
 * keeping the settings as plain fields. SetChipResolution chooses the chip output window;
 * SetChipBitsMode then sizes the live transfer from that window, so the region has to be set
 * before the depth. A region outside the sensor or an unlisted control is answered with kFail.
 */
#include "sdk/hvxccd/src/DOZ5ODA236R.h"

#include <algorithm>

#include "sdk/hvxccd/src/CMOSDLL.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;
constexpr uint32_t kWidth = 1952, kHeight = 1237;
// The window the sensor is read with for single frames and for the smaller live resolutions.
constexpr uint32_t kWideWidth = 3096, kWideHeight = 2095;

// CONTROL_ID values as plain numbers; IsChipHasFunction answers 0 for them.
constexpr uint32_t kControls[] = {0, 1, 5, 6, 8, 10, 12, 19, 21, 22, 41, 42, 57, 58, 59};

// Each row holds the control, minimum, maximum and step. Exposure is in microseconds, so its
// maximum is one hour.
constexpr Control_Range kRanges[] = {
    {CONTROL_GAIN, 0, 100, 1},   {CONTROL_OFFSET, 0, 511, 1},   {CONTROL_EXPOSETIME, 1, 3600000000.0, 1},
    {CONTROL_SPEED, 0, 2, 1},    {CONTROL_BITSMODE, 8, 12, 2},  {CONTROL_USBTRAFFIC, 0, 255, 1},
};

// The live resolutions, at least one of which a request must reach for the wide window.
struct Size {
  uint32_t width, height;
};
// The last entry decides the match, being the smallest in both dimensions: 640 x 240 qualifies,
// 300 x 1000 does not.
constexpr Size kWideSizes[] = {{1280, 1024}, {1280, 960}, {640, 480}, {320, 240}};

}  // namespace

DOZ5ODA236R::DOZ5ODA236R() {
  usbep = 0x81;
  intinlen = 64;
  cambits = 8;
  camx = ccdimagew = kWidth;
  camy = ccdimageh = kHeight;
  camchannels = 1;
  usbtraffic = 30;
  usbspeed = 0;
  camtime = 20000;
  camgain = 30;
  camred2green = camblue2green = camgreen = 64;
  ccdchipw = 9.993;
  ccdchiph = 8.431;
  ccdpixelw = ccdpixelh = 2.4;
  streammode = 1;
  resolutionmode = 0;
  flagquit = 1;
}

uint32_t DOZ5ODA236R::GetChipMemoryLength() {
  // 3096 x 2095 pixels of two bytes make 12,972,240 bytes; the base's figure wins only when it is
  // larger.
  return std::max<uint32_t>(HVXBASE::GetChipMemoryLength(), kWideWidth * kWideHeight * 2);
}

uint32_t DOZ5ODA236R::IsChipHasFunction(CONTROL_ID id) {
  // Settled before the list lookup because its answer is a value, 4, and not the plain 0 of a
  // supported control.
  if (id == CAM_COLOR) return 4;
  if (listed(kControls, id)) return 0;
  hvxccd_log(4, "HVXCCD|DOZ5ODA236R.CPP|IsChipHasFunction|IsChipHasFunction");
  return kFail;
}

uint32_t DOZ5ODA236R::GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) {
  if (rangeFromTable(kRanges, id, min, max, step) == 0) return 0;
  hvxccd_log(4, "HVXCCD|DOZ5ODA236R.CPP|GetControlMinMaxStepValue|GetControlMinMaxStepValue");
  return kFail;
}

uint32_t DOZ5ODA236R::SetChipOffset(hvxccd_handle*, double offset) {
  camoffset = offset;
  return 0;
}

uint32_t DOZ5ODA236R::SetChipGain(hvxccd_handle*, double gain) {
  camgain = gain;
  return 0;
}

uint32_t DOZ5ODA236R::SetChipExposeTime(hvxccd_handle*, double) { return 0; }

void DOZ5ODA236R::setChipOutput(uint32_t width, uint32_t height) {
  chipoutputx = chipoutputy = 0;
  chipoutputsizex = width;
  chipoutputsizey = height;
}

uint32_t DOZ5ODA236R::SetChipResolution(hvxccd_handle*, uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize) {
  hvxccd_log(4, "HVXCCD|DOZ5ODA236R.CPP|SetChipResolution|SetChipResolution x=%d y=%d xsize=%d ysize=%d", x, y, xsize,
             ysize);
  if (!regionFitsSensor(x, y, xsize, ysize)) {
    hvxccd_log(4,
               "HVXCCD|DOZ5ODA236R.CPP|SetChipResolution|x + xsize > DOZ5ODA236R_MAX_WIDTH || y + ysize > "
               "DOZ5ODA236R_MAX_HEIGHT");
    return kFail;
  }
  if (x == lastx && y == lasty && xsize == lastxsize && ysize == lastysize) {
    hvxccd_log(4, "HVXCCD|DOZ5ODA236R.CPP|SetChipResolution|the resolution seems like the last time");
    return 0;
  }
  // The order of the tests matters: the whole sensor would also match the wide sizes, so it is
  // tested first. In live mode 1952 x 1237 gets its own window, while 1920 x 1080 falls through to
  // the wide one.
  if (streammode != 1) {
    setChipOutput(kWideWidth, kWideHeight);
  } else if (xsize >= kWidth && ysize >= kHeight) {
    setChipOutput(kWidth, kHeight);
  } else if (std::any_of(std::begin(kWideSizes), std::end(kWideSizes),
                         [&](const Size& s) { return xsize >= s.width && ysize >= s.height; })) {
    setChipOutput(kWideWidth, kWideHeight);
  }
  setEffectiveArea({x, y, xsize, ysize});
  setOverscanArea({});
  roixstart = x;
  roiystart = y;
  roixsize = xsize;
  roiysize = ysize;
  camx = xsize;
  camy = ysize;
  // Bytes of one frame, multiplied in 64 bits before the division: 1952 x 1237 at 8 bits gives
  // 2,414,624.
  psize = static_cast<uint32_t>(uint64_t{camx} * camy * cambits / 8);
  totalp = 1;
  lastx = x;
  lasty = y;
  lastxsize = xsize;
  lastysize = ysize;
  return 0;
}

uint32_t DOZ5ODA236R::SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) {
  const bool wide = bits == 12;
  if (bits == 8) hvxccd_log(4, "HVXCCD|DOZ5ODA236R.CPP|SetChipBitsMode|8bits mode");
  if (wide) hvxccd_log(4, "HVXCCD|DOZ5ODA236R.CPP|SetChipBitsMode|16bits mode");
  cambits = wide ? 16 : 8;
  const uint8_t data = wide ? 1 : 0;
  // A failed transfer is only logged; the live setup and the re-applied settings still follow, and
  // the caller gets the result of ReSetParams2cam.
  if (vendTXD_Ex(handle, 0xD1, 0, 0, &data, 1) != 0)
    hvxccd_log(4, "HVXCCD|DOZ5ODA236R.CPP|SetChipBitsMode|SetChipBitsMode");
  // Sized by the chip output window, not by the region: 3096 x 2095 at 16 bits needs 12,972,240
  // bytes.
  InitAsyQCamLive(handle, chipoutputsizex, chipoutputsizey, cambits,
                  static_cast<uint32_t>(uint64_t{chipoutputsizex} * chipoutputsizey * cambits / 8));
  return ReSetParams2cam(handle);
}

uint32_t DOZ5ODA236R::SetFocusSetting(hvxccd_handle*, uint32_t x, uint32_t y) {
  hvxccd_log(4, "HVXCCD|DOZ5ODA236R.CPP|SetFocusSetting|SetFocusSetting focusCenterX=%d focusCenterY=%d", x, y);
  roixstart = 0;
  // Starts the window 100 rows above the centre, so row 300 gives 200. The test keeps the unsigned
  // subtraction from wrapping for the first 100 rows.
  roiystart = y < 100 ? 0 : y - 100;
  roixsize = 728;
  roiysize = 200;
  // Holds the 200 rows inside the 512: a centre at row 450 would start at 350 and end at 550, so
  // it starts at 312. The 64-bit sum keeps a huge row from wrapping past the test.
  if (uint64_t{roiystart} + 200 > 512) roiystart = 312;
  camxbin = camybin = 1;
  camx = 728;
  camy = 512;
  setOverscanArea({});
  return 0;
}

std::unique_ptr<HVXBASE> new_DOZ5ODA236R() { return std::make_unique<DOZ5ODA236R>(); }
