/*
 * Drives the 290 sensor, with the window and gain arithmetic of both generations in a shared
 * template. In DUZ5IDI290BASE a region sets the shortest line and frame, SetChipExposeTime derives
 * hmax, vmax and shs from them, and UpdateParameters compares these with the last sent values and
 * writes the differences. Gain, offset and both exposure starts call UpdateParameters; a new
 * exposure, region or depth waits for such a call. A change of chip output restarts the stream,
 * after which the region is worked out again.
 */
#include "sdk/hvxccd/src/DUZ5IDI290BASE.h"

#include <algorithm>

#include "sdk/hvxccd/src/CMOSDLL.h"
#include "sdk/hvxccd/src/hvxccd_ddr_sensor.h"
#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"

// The format must be a string literal, since it is joined to the prefix at compile time;
// __VA_OPT__ drops the comma when there are no arguments.
#define HVX290_LOG(operation, format, ...) \
  hvxccd_log(4, "HVXCCD|DUZ5IDI290BASE|" operation "|" format __VA_OPT__(, ) __VA_ARGS__)

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;
constexpr double kClock = 0.005798361962745525;  // pixel clock period, us
constexpr double kSlowClock = 20 * kClock;       // for lines past 16 bits
// Added to the region's row when it is cut from the whole sensor, and the starting row itself in
// live mode.
constexpr uint32_t kRegionRow = 16;               // the region's first row in the output

// Gain moves in steps of 3 because gainRegisters divides by 3, so the maximum of 729 is 243
// register steps. Exposure is in microseconds.
constexpr Control_Range kRanges[] = {
    {CONTROL_BRIGHTNESS, -1, 1, 0.1},         {CONTROL_CONTRAST, -1, 1, 0.1},
    {CONTROL_WBRED, 1, 255, 1},               {CONTROL_WBBLUE, 1, 255, 1},
    {CONTROL_WBGREEN, 1, 255, 1},             {CONTROL_GAMMA, 0, 2, 0.1},
    {CONTROL_GAIN, 0, 729, 3},                {CONTROL_OFFSET, 0, 511, 1},
    {CONTROL_EXPOSETIME, 1, 3600000000.0, 1}, {CONTROL_BITSMODE, 8, 16, 8},
    {CONTROL_USBTRAFFIC, 0, 60, 1},           {CONTROL_COOLTEMP, -50, 50, 0.5},
    {CONTROL_COOLPWM, 0, 255, 1},             {CONTROL_SETCOOLPWM, 0, 255, 1},
    {CONTROL_COOLTARGETTEMP, -50, 50, 0.5},   {CONTROL_AMPV, 0, 2, 1},
    {CAM_CFWSLOTSNUM, 0, 9, 1},
};

// Byte i counted from the lowest: of 0x44C, byte 0 is 0x4C and byte 1 is 0x04.
uint8_t byte_of(uint32_t v, int i) { return static_cast<uint8_t>(v >> (8 * i)); }

}  // namespace

// Both generations.

template <typename Family>
DUZ5IDI290_Sensor<Family>::DUZ5IDI290_Sensor(const char* unit) : Family(unit) {
  this->usbep = 0x81;
  this->intinlen = 64;
  this->cambits = 16;
  this->camx = this->ccdimagew = 1920;
  this->camy = this->ccdimageh = 1080;
  this->camchannels = 1;
  this->usbtraffic = 40;
  this->usbspeed = 0;
  this->camtime = 20000;
  this->ccdpixelw = this->ccdpixelh = 2.9;
  this->streammode = 0;
  this->resolutionmode = 0;
  this->flagquit = 1;
  this->debayerformat = 1;
  this->updateskipframes = 1;
  this->chipoutputsizex = 1928;
  this->chipoutputsizey = 1112;
  this->camgain = 30;
  this->camoffset = 0;
  this->camred2green = this->camblue2green = this->camgreen = 64;
}

template <typename Family>
std::pair<uint8_t, uint8_t> DUZ5IDI290_Sensor<Family>::gainRegisters(double gain) const {
  // Whole steps only: gain 98 still gives 32 and stays in the low range, while 99 gives 33 and
  // becomes step 15 of the high range. The maximum, 243 - 18 = 225, fits the byte.
  const auto steps = static_cast<uint8_t>(hvxccd_saturate(gain, 0, 729) / 3);
  const uint8_t deep = this->chipoutputbits != 8 ? 1 : 0;
  // Above 32 steps the sensor's high range, which starts 18 steps up.
  if (steps > 32) return {static_cast<uint8_t>(0x10 | deep), static_cast<uint8_t>(steps - 18)};
  return {deep, steps};
}

template <typename Family>
Duz290_Window DUZ5IDI290_Sensor<Family>::takeRegion(uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize) {
  // The bins turn the binned request into sensor pixels; the caller must have checked the region
  // first, or the 16-bit window values could be cut.
  const uint32_t xbin = this->camxbin, ybin = this->camybin;
  // Within the sensor, every product fits 32 bits (and a window, 16).
  const uint32_t f = xsize * xbin, g = ysize * ybin;
  this->rememberRegion(x, y, xsize, ysize, f, g);
  this->chipoutputx = this->chipoutputy = 0;
  const bool live = this->streammode == 1;
  this->resolutionmode = live ? 0 : 1;
  hvxccd_log(4, "HVXCCD|%s|SetChipResolution|real resolution is %dx%d", this->unit(), this->camx, this->camy);
  // The sensor window for the whole sensor, kept unless the mode is live.
  Duz290_Window window{0, 1924, 0, 1099};
  if (live) {
    // Only the region; the output's width a multiple of 4 at least 4 beyond it.
    window = {static_cast<uint16_t>(x * xbin), static_cast<uint16_t>(f + 4), static_cast<uint16_t>(y * ybin),
              static_cast<uint16_t>(g + 19)};
    // Widths of 1280 and 1284 both give an output 1288 wide.
    this->chipoutputsizex = f % 8 != 0 ? f + 4 : f + 8;
    this->chipoutputsizey = g + 32;
    this->roixstart = 0;
    this->roiystart = kRegionRow;
  } else {
    // The whole sensor; the region is cut from it.
    this->chipoutputsizex = 1928;
    this->chipoutputsizey = 1112;
    // The output holds the whole sensor here, so the region keeps its own column and its row moves
    // down by 16: row 100 unbinned is found at 116.
    this->roixstart = x * xbin;
    this->roiystart = y * ybin + kRegionRow;
  }
  // The shortest frame follows the output height: 1112 rows give 1144 lines, and a live region of
  // 720 rows gives 752 + 32 = 784. SetChipExposeTime reads it, so the region must be taken first.
  vmax_ref = this->chipoutputsizey + 32;
  // Bytes of the whole chip output, not of the region: 1928 x 1112 at 16 bits gives 4,287,872. It
  // depends on cambits, so a new depth needs the region taken again.
  this->psize = static_cast<uint32_t>(uint64_t{this->chipoutputsizex} * this->chipoutputsizey * this->cambits / 8);
  return window;
}

template <typename Family>
void DUZ5IDI290_Sensor<Family>::writeWindow(hvxccd_handle* handle, const Duz290_Window& window) {
  const auto write = [&](uint16_t reg, uint8_t value) { this->vendTXD_Ex(handle, 0xB8, 0, reg, &value, 1); };
  write(0x3007, 0x40);
  uint16_t reg = 0x303C;
  // The list follows the register order, low byte first: y at 0x303C, height at 0x303E, x at
  // 0x3040 and width at 0x3042. A height of 1099 (0x44B) goes out as 0x4B, then 0x04.
  for (const uint16_t v : {window.y, window.height, window.x, window.width}) {
    write(reg++, static_cast<uint8_t>(v));
    write(reg++, static_cast<uint8_t>(v >> 8));
  }
}

// The template's bodies are in this source file, so each family base it is used with needs an
// instantiation here.
template class DUZ5IDI290_Sensor<Streaming_Sensor<HVX5IIIBASE>>;
template class DUZ5IDI290_Sensor<Ddr_Sensor>;

// The first generation.

DUZ5IDI290BASE::DUZ5IDI290BASE() : DUZ5IDI290_Sensor("DUZ5IDI290BASE") {
  // Pixels times micrometres over 1000 gives millimetres: 5.568 by 3.132.
  ccdchipw = ccdimagew * 2.9 / 1000;
  ccdchiph = ccdimageh * 2.9 / 1000;
  pllratio = kClock;
  // The line until the first window sets it.
  const bool eight = cambits == 8;
  hmax_ref = is_superspeed == 1 ? (eight ? 1100 : 2496) : (eight ? 7640 : 15560);
  vmax_ref = 1125;
}

DUZ5IDI290BASE::~DUZ5IDI290BASE() = default;

uint32_t DUZ5IDI290BASE::GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) {
  const uint32_t r = rangeFromTable(kRanges, id, min, max, step);
  if (r != 0) HVX290_LOG("GetControlMinMaxStepValue", "GetControlMinMaxStepValue");
  return r;
}

uint32_t DUZ5IDI290BASE::GetFPGAVersion(hvxccd_handle* handle, uint8_t fpga, uint8_t* buffer) {
  return readFPGAVersion(handle, fpga, buffer);
}

uint32_t DUZ5IDI290BASE::SetChipExposeTime(hvxccd_handle*, double microseconds) {
  camtime = microseconds;
  isexposureupdate = 1;
  HVX290_LOG("SetChipExposeTime", "Skip SetChipExposureTime  isexposureupdate=%d", isexposureupdate);
  HVX290_LOG("SetChipExposeTime", "SetChipExposeTime %f", camtime);
  // Starts from the normal clock each time, so a short exposure after a very long one leaves the
  // slow clock again.
  pllratio = kClock;
  // The sensor's shortest exposure (NaN counts as short).
  if (!(camtime >= 8)) camtime = 8;
  // Line length in clocks, with 80 more for each step of USB traffic: at 16 bits on the fast link
  // with traffic 40, 2496 + 3200 = 5696 clocks, about 33 us. The sum is held to 0xFFFF because the
  // line goes to the sensor as two bytes.
  const uint64_t line = uint64_t{hmax_ref} + uint64_t{usbtraffic} * 80 + (is_superspeed == 1 ? 0 : 960);
  const uint32_t shortest = cambits == 8 ? 1100 : 2640;
  const Stream_Timing t = stream_timing(camtime, pllratio, static_cast<uint32_t>(std::min<uint64_t>(line, 0xFFFF)),
                                        vmax_ref, {.hmax_min = shortest, .shs_max = 0xFFFFF});
  hmax = t.hmax;
  vmax = t.vmax;
  shs = t.shs;
  if (!t.followed) {
    HVX290_LOG("SetChipExposeTime", "shs < 0xFFFFF,shs = %x", shs);
  } else if (!t.pinned) {
    HVX290_LOG("SetChipExposeTime", "vmax < 0xFFFFF,vmax = %x", vmax);
  } else {
    ampvvmax = vmax;
    ampvlength = 4096;
    if (cambits == 8)
      HVX290_LOG("SetChipExposeTime", "hmax_min = 0x44c;");
    else
      HVX290_LOG("SetChipExposeTime", "hmax_min = 0xa50;");
    // Exposure over lines over clock period is the clocks each line needs, and the line register
    // holds 16 bits.
    if (camtime / vmax / pllratio < 0x10000) {
      HVX290_LOG("SetChipExposeTime", "shs > 0xFFFFF vmax > 0xFFFFF,hmax = %x", hmax);
    } else {
      // A line past 16 bits: the sensor's clock runs 20 times slower, the frame stays pinned.
      pllratio = kSlowClock;
      shs = 0;
      int64_t stretched = hvxccd_saturate(camtime / vmax / pllratio, 0, 0xFFFF);
      if (stretched < shortest) {
        stretched = shortest;
        shs = static_cast<uint32_t>(hvxccd_saturate(vmax - camtime / pllratio / shortest, 0, 0xFFFFF));
      }
      hmax = static_cast<uint32_t>(stretched);
      HVX290_LOG("SetChipExposeTime", "shs > 0xFFFFF vmax > 0xFFFFF,hmax > 0xFFFF  hamx = %x shs = %x", hmax, shs);
    }
  }
  HVX290_LOG("SetChipExposeTime", "hmax %x vmax %x shs %x", hmax, vmax, shs);
  return 0;
}

uint32_t DUZ5IDI290BASE::SetChipGain(hvxccd_handle* handle, double gain) {
  camgain = gain;
  HVX290_LOG("SetChipGain", "camgain %f", gain);
  UpdateParameters(handle);
  return 0;
}

uint32_t DUZ5IDI290BASE::SetChipOffset(hvxccd_handle* handle, double offset) {
  camoffset = offset;
  HVX290_LOG("SetChipOffset", "camoffset %f", offset);
  UpdateParameters(handle);
  return 0;
}

// cambits is the depth delivered and chipoutputbits the depth the chip produces, so they differ at
// 16. The next UpdateParameters sees the changed chipoutputbits, restarts the stream and takes the
// region again for the new frame size.
uint32_t DUZ5IDI290BASE::SetChipBitsMode(hvxccd_handle*, uint32_t bits) {
  const bool sixteen = bits == 16;
  cambits = sixteen ? 16 : 8;
  chipoutputbits = sixteen ? 12 : 8;
  actualbits = sixteen ? 12.0 : 8.0;
  if (bits == 8) HVX290_LOG("SetChipBitsMode", "8bits mode");
  if (sixteen) HVX290_LOG("SetChipBitsMode", "16bits mode");
  return 0;
}

uint32_t DUZ5IDI290BASE::SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                                           uint32_t ysize) {
  // Tested before anything is stored, so a refused region leaves the previous one in force.
  if (!regionFitsSensor(x, y, xsize, ysize)) {
    HVX290_LOG("SetChipResolution", "x + xsize > %d || y + ysize > %d", ccdimagew, ccdimageh);
    return kFail;
  }
  window = takeRegion(x, y, xsize, ysize);
  const bool eight = cambits == 8;
  // Must be set before SetChipExposeTime below, which builds the line from it and the frame from
  // the vmax_ref that takeRegion has just set.
  hmax_ref = is_superspeed == 1 ? (eight ? 1120 : 2496) : (eight ? 7660 : 15560);
  HVX290_LOG("SetChipResolution", "vmax_ref=%x hmax_ref=%x", vmax_ref, hmax_ref);
  SetChipExposeTime(handle, camtime);
  clampRegionToReadout("DUZ5IDI290BASE");
  return 0;
}

void DUZ5IDI290BASE::UpdateParameters(hvxccd_handle* handle) {
  // The brackets of the frame and line registers carry the register of the call's last sensor
  // write before them.
  uint16_t previous = 0;
  // Records each register it writes, for the brackets. If only vmax changed, the opening bracket
  // carries 0 and the closing one 0x301A; if hmax changed too, its opening bracket carries 0x301A.
  const auto sensor = [&](uint16_t reg, uint8_t value) {
    vendTXD_Ex(handle, 0xB8, 0, reg, &value, 1);
    previous = reg;
  };
  const auto bracket = [&](uint8_t open) { vendTXD_Ex(handle, 0xD0, 0, previous, &open, 1); };
  // An empty last value counts as changed.
  const auto changed = [](const auto& last, const auto& now) { return !last || *last != now; };
  if (changed(lastpllratio, pllratio)) {
    lastpllratio = pllratio;
    // Exact comparison works because pllratio is assigned only the two constants in this class,
    // never a computed value.
    const uint8_t fast = pllratio == kSlowClock ? 0 : 1;
    vendTXD_Ex(handle, 0xC8, 0, 0, &fast, 1);
    sensor(0x305E, 0x25);
    sensor(0x305F, 0x05);
  }
  const std::pair amplifier_window{ampvlength, ampvvmax};
  if (changed(lastampvwindow, amplifier_window)) {
    lastampvwindow = amplifier_window;
    const auto command = long_frame_command(ampvvmax);
    vendTXD_Ex(handle, 0xF0, 0, 0, command.data(), static_cast<uint16_t>(command.size()));
  }
  // Must come before the frame length group, which overwrites lastvmax; afterwards a change of
  // vmax could no longer be seen here.
  if (changed(lastampv, camampv) || changed(lastvmax, vmax)) {
    lastampv = camampv;
    // In frames at the counter's end mode 0 keeps the amplifier on too.
    const bool on = vmax <= 0xFFFFE ? camampv == 1 : camampv == 0 || camampv == 1;
    const uint8_t byte = on ? 1 : 0;
    vendTXD_Ex(handle, 0xF1, 0, 0, &byte, 1);
  }
  if (changed(lastvmax, vmax)) {
    lastvmax = vmax;
    bracket(0);
    for (int i = 0; i < 3; ++i) sensor(static_cast<uint16_t>(0x3018 + i), byte_of(vmax, i));
    bracket(1);
  }
  if (changed(lasthmax, hmax)) {
    lasthmax = hmax;
    bracket(0);
    for (int i = 0; i < 2; ++i) sensor(static_cast<uint16_t>(0x301C + i), byte_of(hmax, i));
    bracket(1);
  }
  if (changed(lastshs, shs)) {
    lastshs = shs;
    for (int i = 0; i < 3; ++i) sensor(static_cast<uint16_t>(0x3020 + i), byte_of(shs, i));
  }
  // The depth is part of the range register, so a new depth resends the gain even when the gain is
  // the same. oldchipoutputbits still holds the previous depth here, as it is updated further
  // down.
  if (changed(lastgain, camgain) || changed(oldchipoutputbits, chipoutputbits)) {
    lastgain = camgain;
    const auto [range, steps] = gainRegisters(camgain);
    sensor(0x3009, range);
    sensor(0x3014, steps);
  }
  // Held to the 16 bits of the two registers: 511 is sent as 0xFF, then 0x01.
  const auto black = static_cast<uint32_t>(hvxccd_saturate(camoffset, 0, 0xFFFF));
  if (changed(lastoffset, black)) {
    lastoffset = black;
    writeCmosRegister8(handle, 0x300A, byte_of(black, 0));
    writeCmosRegister8(handle, 0x300B, byte_of(black, 1));
  }
  if (changed(lastwindow, window)) {
    lastwindow = window;
    writeWindow(handle, window);
  }
  // An unchanged output with a running stream is done here; what follows interrupts the stream.
  if (oldchipoutputsizex == chipoutputsizex && oldchipoutputsizey == chipoutputsizey &&
      oldchipoutputbits == chipoutputbits && liverunning != 0)
    return;
  HVX290_LOG("UpdateParameters",
             "oldchipoutputsizex != chipoutputsizex || oldchipoutputsizey != chipoutputsizey || oldchipoutputbits != "
             "chipoutputbits || islive == 0");
  oldchipoutputsizex = chipoutputsizex;
  oldchipoutputsizey = chipoutputsizey;
  oldchipoutputbits = chipoutputbits;
  // Rounded up to whole bytes: 12 bits travel as 16, 8 stay 8.
  const uint32_t depth = (chipoutputbits + 7) / 8 * 8;
  // The two calls report success differently, 0 for the setup and 1 for the start; the start is
  // tried only after a successful setup.
  const bool started =
      InitAsyQCamLive(handle, chipoutputsizex, chipoutputsizey, depth,
                      static_cast<uint32_t>(uint64_t{chipoutputsizex} * chipoutputsizey * depth / 8)) == 0 &&
      BeginAsyQCamLive(handle) == 1;
  // A stream that did not start is started by the next update.
  liverunning = started ? 1 : 0;
  const bool twelve = chipoutputbits == 12;
  sensor(0x3005, twelve ? 1 : 0);
  sensor(0x3007, 0x40);
  sensor(0x3046, twelve ? 0xF1 : 0xF0);
  writeFPGARegister(handle, 2, twelve ? 1 : 0);
  if (twelve)
    HVX290_LOG("UpdateParameters", "12bits mode");
  else
    HVX290_LOG("UpdateParameters", "10bits mode");
  // Sent without comparing, so a restart leaves the sensor with the current line and frame
  // lengths.
  for (int i = 0; i < 2; ++i) sensor(static_cast<uint16_t>(0x301C + i), byte_of(hmax, i));
  for (int i = 0; i < 3; ++i) sensor(static_cast<uint16_t>(0x3018 + i), byte_of(vmax, i));
  // Recomputes the frame size, line and exposure for the depth now in force. It does not loop
  // back, because SetChipResolution and SetChipExposeTime only store.
  SetChipResolution(handle, lastx, lasty, lastxsize, lastysize);
}

uint32_t DUZ5IDI290BASE::BeginLiveExposure(hvxccd_handle* handle) {
  flagquit = 0;
  HVX290_LOG("BeginLiveExposure", "BeginLiveExposure");
  UpdateParameters(handle);
  // Cleared after the update, so frames queued under the earlier settings are dropped.
  hvxccd_clearFrameQueue(handle);
  return 0;
}

uint32_t DUZ5IDI290BASE::StopLiveExposure(hvxccd_handle*) {
  HVX290_LOG("StopLiveExposure", "StopLiveExposure");
  // Only the flag is raised; unlike the cancel calls, this does not clear the queue.
  flagquit = 1;
  return 0;
}

uint32_t DUZ5IDI290BASE::BeginSingleExposure(hvxccd_handle* handle) {
  HVX290_LOG("BeginSingleExposure", "HVX5IIIBASE BeginSingleExposure");
  // Frames left from earlier in the stream must not be taken for the new exposure.
  hvxccd_clearFrameQueue(handle);
  flagquit = 0;
  UpdateParameters(handle);
  // The sensor sleeps and wakes: the next frame of the stream starts afresh.
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|BeginSingleExposure|FALSE SINGLE FRAME MOD|SENSOR SLEEP");
  writeCmosRegister8(handle, 0x3000, 1);
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|BeginSingleExposure|FALSE SINGLE FRAME MOD|SENSOR awake");
  writeCmosRegister8(handle, 0x3000, 0);
  updateskipframes = 1;
  isusbtrafficupdate = 1;
  return 0;
}

uint32_t DUZ5IDI290BASE::CancelExposing(hvxccd_handle* handle) {
  HVX290_LOG("CancelExposing", "CancelExposing");
  flagquit = 1;
  hvxccd_clearFrameQueue(handle);
  return 0;
}

uint32_t DUZ5IDI290BASE::CancelExposingAndReadout(hvxccd_handle* handle) {
  HVX290_LOG("CancelExposingAndReadout", "CancelExposing");
  flagquit = 1;
  hvxccd_clearFrameQueue(handle);
  return 0;
}
