/*
 * Sets up the sensor registers of both 178 generations and times the exposure of the first.
 * SetChipResolution and SetChipBitsMode fix the window, the depth and the reference lengths
 * hmax_ref and vmax_ref; SetChipExposeTime then turns the exposure into line, frame and shutter
 * lengths from these references. Offset and gain are stored and go out through the same exposure
 * call, which ends in writeLevels. A changed window or depth therefore reaches the timing with the
 * next exposure call, not by itself.
 */
#include "sdk/hvxccd/src/VID5EVI178BASE.h"

#include <algorithm>

#include "sdk/hvxccd/src/hvxccd_ddr_sensor.h"
#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_models.h"

#define HVX178_LOG(operation, format, ...) \
  hvxccd_log(4, "HVXCCD|VID5EVI178BASE|" operation "|" format __VA_OPT__(, ) __VA_ARGS__)

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;
constexpr uint32_t kReadoutWidth = 3096, kReadoutHeight = 2080;
constexpr uint32_t kLiveMarginX = 40, kLiveMarginY = 32;  // the live window beyond the region
constexpr uint32_t kOutputRowsBeyond = 15;                // chip output rows beyond the window
constexpr uint32_t kRegionRow = 16;                       // the region's first row in the output
constexpr double kSubFrameUs = 5000000;

uint32_t round_up8(uint32_t v) { return (v + 7) / 8 * 8; }

constexpr uint32_t kControls[] = {0, 1, 5, 6, 7, 8, 10, 12, 19, 21, 22, 34, 35, 41, 42, 57, 58};
constexpr uint32_t kCoolerControls[] = {14, 15, 16, 18};
constexpr uint32_t kColourControls[] = {2, 3, 4, 59};

constexpr Control_Range kRanges[] = {
    {CONTROL_BRIGHTNESS, -1, 1, 0.1},         {CONTROL_CONTRAST, -1, 1, 0.1},
    {CONTROL_WBRED, 1, 255, 1},               {CONTROL_WBBLUE, 1, 255, 1},
    {CONTROL_WBGREEN, 1, 255, 1},             {CONTROL_GAMMA, 0, 2, 0.1},
    {CONTROL_GAIN, 0, 51, 1},                 {CONTROL_OFFSET, 0, 1023, 1},
    {CONTROL_EXPOSETIME, 1, 3600000000.0, 1}, {CONTROL_BITSMODE, 8, 16, 8},
    {CONTROL_USBTRAFFIC, 0, 60, 1},           {CONTROL_COOLTEMP, -50, 50, 0.5},
    {CONTROL_COOLPWM, 0, 255, 1},             {CONTROL_SETCOOLPWM, 0, 255, 1},
    {CONTROL_COOLTARGETTEMP, -50, 50, 0.5},   {CONTROL_AMPV, 0, 2, 1},
    {CONTROL_LPMODE, 0, 1, 1},
};

}  // namespace

// Both generations.

template <typename Family>
VID5EVI178_Sensor<Family>::VID5EVI178_Sensor(const char* unit) : Family(unit) {
  this->usbep = 0x81;
  this->intinlen = 64;
  this->cambits = 16;
  this->camx = this->ccdimagew = 3056;
  this->camy = this->ccdimageh = 2048;
  this->camchannels = 1;
  this->usbtraffic = 50;
  this->usbspeed = 0;
  this->camtime = 20000;
  this->camgain = 30;
  this->camoffset = 0;
  this->camred2green = this->camblue2green = this->camgreen = 64;
  this->ccdpixelw = this->ccdpixelh = 2.4;
  this->streammode = 0;
  this->resolutionmode = 0;
  this->lpmode = 0;
  this->debayerformat = 1;
  this->flagquit = 1;
  // Comes after cambits is set, since the line length depends on it.
  setLineReference();
}

// Sixteen-bit lines take about twice the clocks of 8-bit ones, and a slower link needs longer
// lines still. The caller must have set cambits and is_superspeed first.
template <typename Family>
void VID5EVI178_Sensor<Family>::setLineReference() {
  const bool eight = this->cambits == 8;
  hmax_ref = this->is_superspeed == 1 ? (eight ? 504 : 1008) : (eight ? 3508 : 7032);
}

// Both tables run from 0 to 480 but reach the ends at different gains. The normal one holds gains
// 0 to 3 at code 0 and gives 270 for 30 and 480 for 51; the low-power one gives 300 for 30 and
// stays at 480 from 48 on. A fraction is cut off, so 30.9 counts as 30.
template <typename Family>
uint16_t VID5EVI178_Sensor<Family>::gainCode(double gain, bool low_power) {
  const auto i = static_cast<uint16_t>(hvxccd_saturate(gain, 0, 51));
  return static_cast<uint16_t>(low_power ? 10 * std::min<uint16_t>(i, 48) : 10 * std::max(i, uint16_t{3}) - 30);
}

template <typename Family>
void VID5EVI178_Sensor<Family>::writeSensor(hvxccd_handle* handle, uint16_t reg, uint8_t value) {
  this->vendTXD_Ex(handle, 0xB8, 0, reg, &value, 1);
}

template <typename Family>
void VID5EVI178_Sensor<Family>::writeLevels(hvxccd_handle* handle, uint32_t black) {
  writeSensor(handle, 0x3015, static_cast<uint8_t>(black));
  writeSensor(handle, 0x3016, static_cast<uint8_t>(black >> 8));
  const bool low_power = this->lpmode == 1;
  writeSensor(handle, 0x301B, low_power ? 0x00 : 0x1E);
  // The code needs nine bits: 480 is 0x1E0, so 0x301F takes 0xE0 and 0x3020 takes the remaining 1.
  const uint16_t code = gainCode(this->camgain, low_power);
  writeSensor(handle, 0x301F, static_cast<uint8_t>(code));
  writeSensor(handle, 0x3020, static_cast<uint8_t>(code >> 8 & 1));
}

// The call goes to the exposure method of the derived generation, so a new offset also recomputes
// and resends the timing for the unchanged camtime.
template <typename Family>
uint32_t VID5EVI178_Sensor<Family>::SetChipOffset(hvxccd_handle* handle, double offset) {
  this->camoffset = offset;
  this->isoffsetupdate = 1;
  hvxccd_log(4, "HVXCCD|%s|SetChipOffset|camoffset %f", this->unit(), offset);
  return this->SetChipExposeTime(handle, this->camtime);
}

template <typename Family>
uint32_t VID5EVI178_Sensor<Family>::SetChipGain(hvxccd_handle* handle, double gain) {
  this->camgain = gain;
  this->isgainupdate = 1;
  hvxccd_log(4, "HVXCCD|%s|SetChipGain|camgain %f", this->unit(), gain);
  return this->SetChipExposeTime(handle, this->camtime);
}

template <typename Family>
uint32_t VID5EVI178_Sensor<Family>::SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y,
                                                      uint32_t xsize, uint32_t ysize) {
  const char* unit = this->unit();
  const uint32_t xbin = this->camxbin, ybin = this->camybin;
  if (!this->regionFitsSensor(x, y, xsize, ysize)) {
    hvxccd_log(4,
               "HVXCCD|%s|SetChipResolution|(x %d + xsize %d) * camxbin %d > %d || (y %d + ysize %d) * camybin %d > %d",
               unit, x, xsize, xbin, this->ccdimagew, y, ysize, ybin, this->ccdimageh);
    return kFail;
  }
  // Within the sensor, every product fits 32 bits.
  const uint32_t sx = round_up8(x * xbin), sy = round_up8(y * ybin);
  const uint32_t w = round_up8(xsize * xbin), h = round_up8(ysize * ybin);
  const bool live = this->streammode == 1;
  if (live && (sx + w + kLiveMarginX > kReadoutWidth || sy + h + kLiveMarginY > kReadoutHeight)) {
    hvxccd_log(4, "HVXCCD|%s|SetChipResolution|the window %d x %d at %d, %d leaves the readout %d x %d", unit,
               w + kLiveMarginX, h + kLiveMarginY, sx, sy, kReadoutWidth, kReadoutHeight);
    return kFail;
  }
  // Depth and bins are part of the comparison, because the same binned region means other
  // registers or another line length once they change.
  if (x == this->lastx && y == this->lasty && xsize == this->lastxsize && ysize == this->lastysize &&
      this->cambits == this->lastcambits && xbin == this->lastcamxbin && ybin == this->lastcamybin) {
    hvxccd_log(4, "HVXCCD|%s|SetChipResolution|the resolution seems like the last time", unit);
    return 0;
  }
  // Stored only after both range checks, so a refused request leaves the remembered region as it
  // was.
  this->rememberRegion(x, y, xsize, ysize, w, h);
  uint32_t wx = 0, wy = 0, ww = kReadoutWidth, wh = kReadoutHeight;
  this->chipoutputx = this->chipoutputy = 0;
  // For x = 100, y = 50, 640 x 480 at bin 2, the live window starts at 200, 104 and measures 1320
  // x 992, with 1007 output rows. A single frame reads 3096 x 2095 and cuts from column 200 and
  // row 116, using the unrounded start.
  if (live) {
    // Only the region, with the sensor's margin.
    wx = sx;
    wy = sy;
    ww = w + kLiveMarginX;
    wh = h + kLiveMarginY;
    this->chipoutputsizex = ww;
    this->chipoutputsizey = wh + kOutputRowsBeyond;
    this->roixstart = 0;
    this->roiystart = kRegionRow;
  } else {
    // The whole readout; the region is cut from it.
    this->chipoutputsizex = kReadoutWidth;
    this->chipoutputsizey = kReadoutHeight + kOutputRowsBeyond;
    this->roixstart = x * xbin;
    this->roiystart = y * ybin + kRegionRow;
  }
  setLineReference();
  // Follows the output rows just chosen: the full readout of 2095 rows gives 2111 lines, the live
  // window of 1007 rows 1023. SetChipExposeTime uses it as the shortest frame.
  vmax_ref = this->chipoutputsizey + 16;
  hvxccd_log(4, "HVXCCD|%s|SetChipResolution|vmax_ref=%x hmax_ref=%x", unit, vmax_ref, hmax_ref);
  for (const uint16_t reg : {0x300E, 0x300F}) writeSensor(handle, reg, 0);
  for (const uint16_t reg : {0x31A5, 0x31A4}) writeSensor(handle, reg, 1);
  // Low byte first: a height of 2080 (0x820) puts 0x20 in 0x31A2 and 0x08 in 0x31A3.
  const auto pair = [&](uint16_t reg, uint32_t v) {
    writeSensor(handle, reg, static_cast<uint8_t>(v));
    writeSensor(handle, static_cast<uint16_t>(reg + 1), static_cast<uint8_t>(v >> 8));
  };
  pair(0x31A0, wy);
  pair(0x31A2, wh);
  pair(0x319C, wx);
  pair(0x319E, ww);
  // Bytes of one raw frame, not of the region: 3096 x 2095 at 16 bits gives 12972240.
  this->psize = static_cast<uint32_t>(uint64_t{this->chipoutputsizex} * this->chipoutputsizey * this->cambits / 8);
  this->clampRegionToReadout(unit);
  return 0;
}

// The remembered region is applied again, and since SetChipResolution compares the depth too, a
// real change of depth gets past its shortcut and renews hmax_ref and psize. After 16 bits, a
// request for 12 leaves chipoutputbits at 14 while 8 bits are delivered; the cooled generation's
// GetSingleFrame handles that pairing.
template <typename Family>
uint32_t VID5EVI178_Sensor<Family>::SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) {
  this->isdepthupdate = 1;
  if (bits == 16) {
    this->cambits = 16;
    this->chipoutputbits = 14;
    this->actualbits = 14.0;
    hvxccd_log(4, "HVXCCD|%s|SetChipBitsMode|16bits mode", this->unit());
  } else {
    // Any other depth delivers 8 bits; only 8 itself sets the chip's output.
    this->cambits = 8;
    this->actualbits = 8.0;
    if (bits == 8) {
      this->chipoutputbits = 8;
      hvxccd_log(4, "HVXCCD|%s|SetChipBitsMode|8bits mode", this->unit());
    }
  }
  send_output_depth(*this, handle, bits == 16, this->unit());
  return this->SetChipResolution(handle, this->lastx, this->lasty, this->lastxsize, this->lastysize);
}

template <typename Family>
uint32_t VID5EVI178_Sensor<Family>::SetFocusSetting(hvxccd_handle*, uint32_t x, uint32_t y) {
  hvxccd_log(4, "HVXCCD|%s|SetFocusSetting|SetFocusSetting focusCenterX=%d focusCenterY=%d", this->unit(), x, y);
  this->setFocusReadout();
  return 0;
}

// The template bodies are in this source file, so each family base needs its instantiation here;
// without one, a class built on another base would not link.
template class VID5EVI178_Sensor<Streaming_Sensor<HVX5IIIBASE>>;
template class VID5EVI178_Sensor<Ddr_Sensor>;

// The first generation.

VID5EVI178BASE::VID5EVI178BASE(uint8_t cooler) : VID5EVI178_Sensor("VID5EVI178BASE") {
  HVX178_LOG("VID5EVI178BASE", "VID5EVI178BASE");
  hasCooler = cooler;
  ccdchipw = 9.993;
  ccdchiph = 8.431;
  updateskipframes = 1;
}

VID5EVI178BASE::~VID5EVI178BASE() = default;

// An answer of 0 means the control is offered. CAM_COLOR is the exception, as colour models answer
// with debayerformat, which is 1 after construction.
uint32_t VID5EVI178BASE::IsChipHasFunction(CONTROL_ID id) {
  const bool colour = camtype == 4007 || camtype == 4094;
  if (hasCooler && listed(kCoolerControls, id)) return 0;
  if (listed(kControls, id)) return 0;
  if (listed(kColourControls, id)) return colour ? 0 : kFail;
  if (id == CAM_COLOR) return colour ? debayerformat : kFail;
  hvxccd_log(4, "HVXCCD|VID5EVI178C|IsChipHasFunction|IsChipHasFunction");
  return kFail;
}

uint32_t VID5EVI178BASE::GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) {
  const uint32_t r = rangeFromTable(kRanges, id, min, max, step);
  if (r != 0) HVX178_LOG("GetControlMinMaxStepValue", "GetControlMinMaxStepValue");
  return r;
}

// Computes the whole timing anew on each call, from the references, the USB traffic setting and
// the link speed. Offset and gain changes come through here as well, so the order of the register
// writes serves them too.
uint32_t VID5EVI178BASE::SetChipExposeTime(hvxccd_handle* handle, double microseconds) {
  isexposureupdate = 1;
  camtime = microseconds;
  HVX178_LOG("SetChipExposeTime", "SetChipExposeTime %f", camtime);
  const uint8_t zero = 0, one = 1;
  vendTXD_Ex(handle, 0xD0, 0, 0, &zero, 1);
  vendTXD_Ex(handle, 0xC8, 0, 0, &one, 1);
  pllratio = 1.0 / 55;
  svs = 0;
  writeFPGAReg8(handle, 0);
  // At 16 bits on a superspeed link with traffic 50, the line is 1008 + 4000 = 5008 clocks, about
  // 91 us at 55 clocks per us. The length is held to 0xFFFF because the sensor takes it in two
  // bytes.
  const uint64_t line = uint64_t{hmax_ref} + uint64_t{usbtraffic} * 80 + (is_superspeed == 1 ? 0 : 800);
  const auto line16 = static_cast<uint32_t>(std::min<uint64_t>(line, 0xFFFF));
  constexpr Stream_Timing_Limits kLimits{.shs_max = 0xFFFFFF, .pin = false};
  Stream_Timing t = stream_timing(camtime, pllratio, line16, vmax_ref, kLimits);
  if (t.vmax > kStreamFrameLengthEnd) {
    // Beyond the sensor's frame counter: sub-frames of 5 s each.
    t = stream_timing(kSubFrameUs, pllratio, line16, vmax_ref, kLimits);
    t.vmax = std::min(t.vmax, kStreamFrameLengthEnd);
    // svs counts the sub-frames after the first: an exposure of 100 s split this way gives 100 / 5
    // - 1 = 19, twenty sub-frames in total. Its limit of 0xFFFF matches the two bytes written at
    // 0x3041.
    svs = static_cast<uint32_t>(hvxccd_saturate(camtime / kSubFrameUs - 1, 0, 0xFFFF));
  }
  hmax = t.hmax;
  vmax = t.vmax;
  shs = t.shs;
  // Register 8 was set to 0 at the start of the call and becomes 1 just for frames over 8000 lines
  // in amplifier modes 0 and 1; mode 2 keeps it at 0.
  if (vmax > 8000) {
    const auto command = long_frame_command(vmax);
    vendTXD_Ex(handle, 0xF0, 0, 0, command.data(), static_cast<uint16_t>(command.size()));
    HVX178_LOG("SetChipExposeTime", "AMPV CONTROL %f", camampv);
    writeFPGAReg8(handle, camampv == 0 || camampv == 1 ? 1 : 0);
  } else {
    writeFPGAReg8(handle, 0);
  }
  HVX178_LOG("SetChipExposeTime", "hmax %d vmax %d shs %d svs %d", hmax, vmax, shs, svs);
  // Exposed lines are those of the sub-frames less the shutter line: with svs 0, vmax 2111, shs 11
  // and hmax 5008, 2100 lines last about 191215 us.
  HVX178_LOG("SetChipExposeTime", "exptime %f", ((svs + 1.0) * vmax - shs) * pllratio * hmax);
  const auto bytes = [&](uint16_t reg, uint32_t v, int count) {
    for (int i = 0; i < count; ++i) writeSensor(handle, static_cast<uint16_t>(reg + i), static_cast<uint8_t>(v >> (8 * i)));
  };
  bytes(0x302C, vmax, 3);
  bytes(0x302F, hmax, 2);
  bytes(0x3034, shs, 3);
  bytes(0x3041, svs, 2);
  // The black level is set in the sensor's 12 bits; the 8-bit range is the register's own.
  const double black = cambits == 8 ? camoffset : camoffset / 1023 * 4095;
  writeLevels(handle, static_cast<uint32_t>(hvxccd_saturate(black, 0, 0xFFFF)));
  vendTXD_Ex(handle, 0xD0, 0, 0x3042, &one, 1);
  return 0;
}

// Takes effect at once, but the next SetChipExposeTime decides register 8 again from the stored
// mode and the frame length.
uint32_t VID5EVI178BASE::SetAMPV(hvxccd_handle* handle, double value) {
  hvxccd_log(4, "HVXCCD|VID5EVI178BASE|SetAMPV %f", value);
  writeFPGAReg8(handle, value == 0 || value == 1 ? 1 : 0);
  camampv = value;
  return 0;
}

// The drive is neither sent nor kept, yet the call answers success.
uint32_t VID5EVI178BASE::SetChipCoolPWM(hvxccd_handle*, double) { return 0; }

// Succeeds without touching the camera; manualpwm is set to full drive alongside the target.
uint32_t VID5EVI178BASE::AutoTempControl(hvxccd_handle*, double target) {
  targetTEMP = target;
  manualpwm = 255;
  flagtempauto = 1;
  return 0;
}

double VID5EVI178BASE::GetChipCoolTemp(hvxccd_handle* handle) { return readCoolerStatus(handle, "VID5EVI178BASE"); }

std::unique_ptr<HVXBASE> new_VID5EVI178BASE(uint8_t variant) { return std::make_unique<VID5EVI178BASE>(variant); }
