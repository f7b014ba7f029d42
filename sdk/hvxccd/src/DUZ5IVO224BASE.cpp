/*
 * Turns region, depth, gain, black level and exposure requests into register writes for the 224
 * sensor, in a template both generations derive from, followed by the first generation's own
 * exposure code. SetChipResolution programs the window and leaves the shortest frame in `vmax_ref`
 * and the line length in `hmax_ref`; the SetChipExposeTime of each generation reads `vmax_ref`, so
 * the window has to be set first for the timing to fit it. Gain and black level are only stored,
 * then travel with a full exposure update through writeSensorTiming.
 */
#include "sdk/hvxccd/src/DUZ5IVO224BASE.h"

#include <algorithm>

#include "sdk/hvxccd/src/hvxccd_ddr_sensor.h"
#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"

#define HVX224_LOG(operation, format, ...) \
  hvxccd_log(4, "HVXCCD|DUZ5IVO224BASE|" operation "|" format __VA_OPT__(, ) __VA_ARGS__)

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;
constexpr uint32_t kColumns = 1312, kRows = 994;  // the region's bounds, sensor pixels
constexpr uint32_t kRegionRow = 24;               // the region's first row in the output

uint32_t round_up4(uint32_t v) { return (v + 3) / 4 * 4; }

// The offset's 511 is the largest value that fits the nine bits written for the black level, and
// the gain's 72 is where gainCode stops.
constexpr Control_Range kRanges[] = {
    {CONTROL_BRIGHTNESS, -1, 1, 0.1},         {CONTROL_CONTRAST, -1, 1, 0.1},
    {CONTROL_WBRED, 1, 255, 1},               {CONTROL_WBBLUE, 1, 255, 1},
    {CONTROL_WBGREEN, 1, 255, 1},             {CONTROL_GAMMA, 0, 2, 0.1},
    {CONTROL_GAIN, 0, 72, 1},                 {CONTROL_OFFSET, 0, 511, 1},
    {CONTROL_EXPOSETIME, 1, 3600000000.0, 1}, {CONTROL_BITSMODE, 8, 16, 8},
    {CONTROL_USBTRAFFIC, 0, 60, 1},           {CONTROL_COOLTEMP, -50, 50, 0.5},
    {CONTROL_COOLPWM, 0, 255, 1},             {CONTROL_SETCOOLPWM, 0, 255, 1},
    {CONTROL_COOLTARGETTEMP, -50, 50, 0.5},   {CONTROL_AMPV, 0, 2, 1},
    {CAM_CFWSLOTSNUM, 0, 9, 1},
};

}  // namespace

// Both generations.

template <typename Family>
DUZ5IVO224_Sensor<Family>::DUZ5IVO224_Sensor(const char* unit) : Family(unit) {
  this->usbep = 0x81;
  this->intinlen = 64;
  this->cambits = 8;
  this->chipoutputbits = 8;
  this->camx = this->ccdimagew = 1280;
  this->camy = this->ccdimageh = 960;
  this->camchannels = 1;
  this->usbtraffic = 30;
  this->usbspeed = 1;
  this->camtime = 20000;
  this->camgain = 30;
  this->camoffset = 0;
  this->camred2green = this->camblue2green = this->camgreen = 64;
  this->ccdpixelw = this->ccdpixelh = 3.75;
  this->streammode = 0;
  this->resolutionmode = 0;
  this->flagquit = 1;
  this->debayerformat = 1;
  this->updateskipframes = 1;
  // Needs `cambits` from above, because the line depends on the depth.
  hmax_ref = lineReference();
}

// In pixel clocks of 0.00625 us: 8 bits at superspeed give 1045 clocks, about 6.5 us a line.
template <typename Family>
uint32_t DUZ5IVO224_Sensor<Family>::lineReference() const {
  const bool eight = this->cambits == 8;
  return this->is_superspeed == 1 ? (eight ? 1045 : 4820) : (eight ? 5370 : 12520);
}

template <typename Family>
uint32_t DUZ5IVO224_Sensor<Family>::shortestLine() const {
  const bool eight = this->cambits == 8;
  return this->is_superspeed == 1 ? (eight ? 1125 : 2250) : (eight ? 4900 : 9400);
}

// At superspeed with 8 bits and traffic 30 this gives 1045 + 30 x 80 = 3445 clocks, about 21.5 us.
// The sum is made in 64 bits so that it cannot wrap before it is held to what the sensor's two
// line length registers take.
template <typename Family>
uint32_t DUZ5IVO224_Sensor<Family>::lineLength(uint32_t extra) const {
  const uint64_t line = uint64_t{hmax_ref} + uint64_t{this->usbtraffic} * (this->is_superspeed == 1 ? 80 : 800) + extra;
  return static_cast<uint32_t>(std::min<uint64_t>(line, 0xFFFF));
}

// A gain of 7.9 gives 70 and a gain of 8 gives 80. The high range limit of 72 in writeSensorTiming
// is compared with this code, not with the gain, so the range changes between gains 7 and 8.
template <typename Family>
uint16_t DUZ5IVO224_Sensor<Family>::gainCode(double gain) {
  return static_cast<uint16_t>(10 * hvxccd_saturate(gain, 0, 72));
}

template <typename Family>
void DUZ5IVO224_Sensor<Family>::writeSensor(hvxccd_handle* handle, uint16_t reg, uint8_t value) {
  this->vendTXD_Ex(handle, 0xB8, 0, reg, &value, 1);
}

// Values go out low byte first, and bits beyond a register's width are dropped without notice: 20
// bits for the frame, 16 for the line, 17 for the shutter line. Callers must limit them
// beforehand, as stream_timing is asked to do with `shs_max` 0x1FFFF.
template <typename Family>
void DUZ5IVO224_Sensor<Family>::writeSensorTiming(hvxccd_handle* handle, uint32_t vmax, uint32_t hmax,
                                                  uint32_t shs) {
  const auto byte = [](uint32_t v, int i) { return static_cast<uint8_t>(v >> (8 * i)); };
  writeSensor(handle, 0x3018, byte(vmax, 0));
  writeSensor(handle, 0x3019, byte(vmax, 1));
  writeSensor(handle, 0x301A, byte(vmax, 2) & 0x0F);
  writeSensor(handle, 0x301B, byte(hmax, 0));
  writeSensor(handle, 0x301C, byte(hmax, 1));
  writeSensor(handle, 0x3020, byte(shs, 0));
  writeSensor(handle, 0x3021, byte(shs, 1));
  writeSensor(handle, 0x3022, byte(shs, 2) & 0x01);
  const auto black = static_cast<uint32_t>(hvxccd_saturate(this->camoffset, 0, 0xFFFF));
  writeSensor(handle, 0x300A, byte(black, 0));
  writeSensor(handle, 0x300B, byte(black, 1) & 0x01);
  // Codes above 72 take the sensor's high gain range.
  const uint16_t code = gainCode(this->camgain);
  writeSensor(handle, 0x3009, code > 72 ? 0x10 : 0x00);
  writeSensor(handle, 0x3014, byte(code, 0));
  writeSensor(handle, 0x3015, byte(code, 1) & 0x03);
}

// The value must be stored before the exposure call, since writeSensorTiming reads it from the
// member. Passing `camtime` back in keeps the exposure as it was.
template <typename Family>
uint32_t DUZ5IVO224_Sensor<Family>::SetChipOffset(hvxccd_handle* handle, double offset) {
  this->camoffset = offset;
  this->isoffsetupdate = 1;
  hvxccd_log(4, "HVXCCD|%s|SetChipOffset|camoffset %f", this->unit(), offset);
  return this->SetChipExposeTime(handle, this->camtime);
}

template <typename Family>
uint32_t DUZ5IVO224_Sensor<Family>::SetChipGain(hvxccd_handle* handle, double gain) {
  this->camgain = gain;
  this->isgainupdate = 1;
  hvxccd_log(4, "HVXCCD|%s|SetChipGain|camgain %f", this->unit(), gain);
  return this->SetChipExposeTime(handle, this->camtime);
}

template <typename Family>
uint32_t DUZ5IVO224_Sensor<Family>::SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y,
                                                      uint32_t xsize, uint32_t ysize) {
  const char* unit = this->unit();
  const uint32_t xbin = this->camxbin, ybin = this->camybin;
  hvxccd_log(4, "HVXCCD|%s|SetChipResolution|SetChipResolution x=%d y=%d xsize=%d ysize=%d", unit, x, y, xsize,
             ysize);
  if (!this->regionWithin(x, y, xsize, ysize, xbin, ybin, kColumns, kRows)) {
    hvxccd_log(4, "HVXCCD|%s|SetChipResolution|x + xsize > 1312 || y + ysize > 994", unit);
    return kFail;
  }
  // Within the bounds, every product fits 32 bits.
  const uint32_t sx = round_up4(x * xbin), sy = round_up4(y * ybin);
  const uint32_t w = round_up4(xsize * xbin), h = round_up4(ysize * ybin);
  // Depth and bins are part of the comparison because they change the line length, the frame's
  // byte count and the sensor window even when the region's numbers stay the same.
  if (x == this->lastx && y == this->lasty && xsize == this->lastxsize && ysize == this->lastysize &&
      this->cambits == this->lastcambits && xbin == this->lastcamxbin && ybin == this->lastcamybin) {
    hvxccd_log(4, "HVXCCD|%s|SetChipResolution|the resolution seems like the last time", unit);
    return 0;
  }
  this->rememberRegion(x, y, xsize, ysize, w, h);
  const bool live = this->streammode == 1;
  this->resolutionmode = live ? 0 : 1;
  hvxccd_log(4, "HVXCCD|%s|SetChipResolution|real resolution is %d x %d", unit, this->camx, this->camy);
  // These defaults are the whole sensor with the same margins as the live window below: 1280 + 1
  // columns and 960 + 7 rows.
  uint32_t wx = 0, wy = 0, ww = 1281, wh = 967;
  this->chipoutputx = this->chipoutputy = 0;
  if (live) {
    // Only the region.
    wx = sx;
    wy = sy;
    ww = w + 1;
    wh = h + 7;
    this->chipoutputsizex = w + 4;
    this->chipoutputsizey = h + kRegionRow;
    this->roixstart = 0;
    this->roiystart = kRegionRow;
    // A live region of 640 x 480 gives a window of 641 x 487, an output of 644 x 504 and a
    // shortest frame of 512 lines.
    vmax_ref = this->chipoutputsizey + 8;
  } else {
    // The whole sensor; the region is cut from it.
    this->chipoutputsizex = 1284;
    this->chipoutputsizey = 984;
    // The cut uses the exact start, not the one rounded to 4, as the sensor window does not move
    // here. Row 100 at bin 2 starts at 224.
    this->roixstart = x * xbin;
    this->roiystart = y * ybin + kRegionRow;
    vmax_ref = 992;
  }
  // Renewed here because the first generation's SetChipExposeTime uses `hmax_ref` as it finds it.
  hmax_ref = lineReference();
  hvxccd_log(4, "HVXCCD|%s|SetChipResolution|vmax_ref=%x hmax_ref=%x", unit, vmax_ref, hmax_ref);
  writeSensor(handle, 0x3007, 0x40);
  const auto pair = [&](uint16_t reg, uint32_t v) {
    writeSensor(handle, reg, static_cast<uint8_t>(v));
    writeSensor(handle, static_cast<uint16_t>(reg + 1), static_cast<uint8_t>(v >> 8));
  };
  pair(0x3038, wy);
  pair(0x303A, wh);
  pair(0x303C, wx);
  pair(0x303E, ww);
  // Counts bytes at the delivered depth, so 12 significant bits take two bytes: 1284 x 984 gives
  // 1263456 bytes at 8 bits and twice that at 16.
  this->psize = static_cast<uint32_t>(uint64_t{this->chipoutputsizex} * this->chipoutputsizey * this->cambits / 8);
  // The accepted bounds of 1312 x 994 are larger than the 1284 x 984 single-frame output, so the
  // region is held to the readout once both are known.
  this->clampRegionToReadout(unit);
  return 0;
}

template <typename Family>
uint32_t DUZ5IVO224_Sensor<Family>::SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) {
  this->isdepthupdate = 1;
  const bool twelve = bits == 16;
  // Set before the window is applied again: the difference from `lastcambits` is what gets the
  // unchanged region past the repeat check.
  this->cambits = twelve ? 16 : 8;
  this->chipoutputbits = twelve ? 12 : 8;
  this->actualbits = twelve ? 12.0 : 8.0;
  if (twelve) hvxccd_log(4, "HVXCCD|%s|SetChipBitsMode|12bits mode", this->unit());
  if (bits == 8) hvxccd_log(4, "HVXCCD|%s|SetChipBitsMode|8bits mode", this->unit());
  send_output_depth(*this, handle, twelve, this->unit());
  const uint32_t window = this->SetChipResolution(handle, this->lastx, this->lasty, this->lastxsize, this->lastysize);
  // Comes after the window call so that the settings are worked out with the new line length, for
  // example 4820 instead of 1045 clocks at superspeed.
  const uint32_t settings = this->ReSetParams2cam(handle);
  // A window that no longer fits is the failure to report.
  return window != 0 ? window : settings;
}

// The centre is only logged; setFocusReadout is given no position.
template <typename Family>
uint32_t DUZ5IVO224_Sensor<Family>::SetFocusSetting(hvxccd_handle*, uint32_t x, uint32_t y) {
  hvxccd_log(4, "HVXCCD|%s|SetFocusSetting|SetFocusSetting focusCenterX=%d focusCenterY=%d", this->unit(), x, y);
  this->setFocusReadout();
  return 0;
}

// The headers declare these instantiations extern, so another family base needs its own line here
// or the program will not link.
template class DUZ5IVO224_Sensor<Streaming_Sensor<HVX5IIIBASE>>;
template class DUZ5IVO224_Sensor<Ddr_Sensor>;

// The first generation.

DUZ5IVO224BASE::DUZ5IVO224BASE() : DUZ5IVO224_Sensor("DUZ5IVO224BASE") {
  // 1280 x 3.75 / 1000 gives 4.8 mm, and the height 3.6 mm; the template's constructor has already
  // set the factors.
  ccdchipw = ccdimagew * ccdpixelw / 1000;
  ccdchiph = ccdimageh * ccdpixelh / 1000;
  camampv = 1;
  vmax_ref = 1024;
}

DUZ5IVO224BASE::~DUZ5IVO224BASE() = default;

uint32_t DUZ5IVO224BASE::GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) {
  const uint32_t r = rangeFromTable(kRanges, id, min, max, step);
  if (r != 0) HVX224_LOG("GetControlMinMaxStepValue", "GetControlMinMaxStepValue");
  return r;
}

uint32_t DUZ5IVO224BASE::SetChipExposeTime(hvxccd_handle* handle, double microseconds) {
  HVX224_LOG("SetChipExposeTime", "SetChipExposeTime");
  camtime = microseconds;
  isexposureupdate = 1;
  HVX224_LOG("SetChipExposeTime", "SetChipExposureTime=%f", camtime);
  const uint8_t zero = 0, one = 1;
  // Request 0xD0 gets 0 before the timing changes and 1 after the last register is written, so new
  // steps belong between the two.
  vendTXD_Ex(handle, 0xD0, 0, 0, &zero, 1);
  vendTXD_Ex(handle, 0xC8, 0, 0, &one, 1);
  writeSensor(handle, 0x305D, 0);
  pllratio = 0.00625;
  // Only 1 counts as on here, while the cooled camera also takes 0 as on.
  const uint8_t amplifier = camampv == 1 ? 1 : 0;
  vendTXD_Ex(handle, 0xF1, 0, 0x305D, &amplifier, 1);
  const uint32_t line = lineLength(0);
  // With a line of 3445 clocks, 20000 us is about 929 lines, which fits in the whole sensor's 992.
  // The 20-bit frame counter is full after about 22.6 s; longer exposures are pinned.
  const Stream_Timing t = stream_timing(camtime, pllratio, line, vmax_ref,
                                        {.hmax_min = shortestLine(), .shs_max = 0x1FFFF, .shutter_offset = 1});
  // A pinned `t.vmax` no longer tells the length asked for, so it is worked out again from the
  // unstretched line: 60 s at 3445 clocks is 2786647 lines, past the counter's 1048575.
  if (t.followed) {
    // A frame longer than the window: the FPGA is told its length as the exposure asks it.
    const uint32_t asked =
        t.pinned ? static_cast<uint32_t>(hvxccd_saturate(camtime / pllratio / line, 0, 0xFFFFFFFF)) : t.vmax;
    const auto command = long_frame_command(asked);
    vendTXD_Ex(handle, 0xF0, 0, 0x305D, command.data(), static_cast<uint16_t>(command.size()));
  }
  // Only logging: the stretched line is already in `t.hmax`.
  if (t.pinned) {
    if (cambits == 8)
      HVX224_LOG("SetChipExposeTime", "hmax_min = 0x465;");
    else
      HVX224_LOG("SetChipExposeTime", "hmax_min = 0x8ca;");
    HVX224_LOG("SetChipExposeTime", " Test location ***************************");
  }
  hmax = t.hmax;
  vmax = t.vmax;
  shs = t.shs;
  HVX224_LOG("SetChipExposeTime", "hmax %x vmax %x shs %x", hmax, vmax, shs);
  HVX224_LOG("SetChipExposeTime", "exptime %f", camtime);
  writeSensorTiming(handle, vmax, hmax, shs);
  vendTXD_Ex(handle, 0xD0, 0, 0x3022, &one, 1);
  return 0;
}
