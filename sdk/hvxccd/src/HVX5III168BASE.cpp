/*
 * Turns exposure, gain, offset, depth and region settings into sensor and FPGA register writes for
 * a 5056 x 3358 readout, in live and single-frame mode. InitChipRegs comes first: it resets the
 * state, sets the reference line and frame lengths and loads the sensor. Changes of clock,
 * traffic, depth or window then pass through SetChipExposeTime_Internal, which derives the shutter
 * line or a frame count from hmax_ref, vmax_ref and pllratio, so these must be current before it
 * runs. BeginSingleExposure first applies work left pending by the setters, a depth change or a
 * flush after a new window, and then starts the frame.
 */
#include "sdk/hvxccd/src/HVX5III168BASE.h"

#include <algorithm>

#include "sdk/hvxccd/src/CMOSDLL.h"
#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"

// The pieces are joined as adjacent string literals, so operation and format must be literals, not
// variables. __VA_OPT__ drops the comma when a call has no values to print.
#define HVX168_LOG(operation, format, ...) \
  hvxccd_log(4, "HVXCCD|HVX5III168BASE|" operation "|" format __VA_OPT__(, ) __VA_ARGS__)

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;
constexpr uint32_t kWidth = 5056, kHeight = 3358;
constexpr double kPixel = 4.8;
// FPGA line width in units of 8 pixels: 5056 / 8 = 632.
constexpr uint16_t kWidth8 = kWidth / 8;
constexpr double kFlushFirstUs = 100000, kFlushUs = 500000;

// Constant-initialised, so it is ready even for a camera object built during static start-up.
constexpr Flush_Geometry kGeometry{"HVX5III168BASE", kWidth, kHeight, kHeight + 120,
                                   {4974, 62, 20, 3280}, {4, 58, 4952, 3288}, false, true};

// Columns are control, minimum, maximum and step. CONTROL_GAIN has no row because its maximum
// depends on the mode; GetControlMinMaxStepValue answers it before looking here. The longest
// exposure, 3.6e9 us, is one hour.
constexpr Control_Range kRanges[] = {
    {CONTROL_BRIGHTNESS, -1, 1, 0.1},   {CONTROL_CONTRAST, -1, 1, 0.1},
    {CONTROL_WBRED, 0, 15, 1},          {CONTROL_WBBLUE, 0, 15, 1},
    {CONTROL_WBGREEN, 0, 15, 1},        {CONTROL_GAMMA, 0, 2, 0.1},
    {CONTROL_OFFSET, 0, 100, 1},        {CONTROL_EXPOSETIME, 1, 3.6e9, 1},
    {CONTROL_BITSMODE, 8, 16, 8},       {CONTROL_USBTRAFFIC, 0, 60, 1},
    {CONTROL_COOLTEMP, -50, 50, 0.5},   {CONTROL_COOLPWM, 0, 255, 1},
    {CONTROL_SETCOOLPWM, 0, 255, 1},    {CONTROL_COOLTARGETTEMP, -50, 50, 0.5},
};

// A caller's value as a register code: its integer part, held to 0 .. 2^32 - 1.
uint32_t code_of(double v) { return static_cast<uint32_t>(hvxccd_saturate(v, 0, 0xFFFFFFFF)); }
// Holds a gain at 255 instead of letting it wrap in the byte: 300 gives 255, where a plain
// narrowing of the integer would give 44.
uint8_t gain_byte(double v) { return static_cast<uint8_t>(hvxccd_saturate(v, 0, 255)); }

}  // namespace

// The start-up bursts (start register, values). Known are the register block start (0x00,
// 0x01), the shutter (0x06) and offset (0x1F) codes, the colour-gain area (0x2C) and the two
// closing writes of 0xF8; every other value is not, and its burst is not sent.
const std::array<Sensor_Burst, 33> k168SensorBursts{
    known_burst(0x00, 0x04),
    unknown_burst(0x0C, 2),
    unknown_burst(0x13, 12),
    unknown_burst(0x21, 2),
    unknown_burst(0x2A, 2),
    known_burst(0x2C, 0x30, 0x2B, 0xB2, 0x02, 0xB3, 0x02, 0xB4, 0x02),
    known_burst(0x01, 0x02),
    known_burst(0x06, 0x01, 0x00),
    unknown_burst(0x0E, 5),
    known_burst(0x1F, 0x58, 0x02),
    unknown_burst(0x23, 7),
    unknown_burst(0x3E, 1),
    unknown_burst(0x44, 3),
    unknown_burst(0x4F, 1),
    unknown_burst(0x51, 4),
    unknown_burst(0x57, 2),
    unknown_burst(0x5A, 3),
    unknown_burst(0x67, 2),
    unknown_burst(0x6A, 1),
    unknown_burst(0x6F, 4),
    unknown_burst(0x76, 1),
    unknown_burst(0x7B, 1),
    unknown_burst(0x8F, 1),
    unknown_burst(0x98, 1),
    unknown_burst(0xA5, 4),
    unknown_burst(0xAB, 2),
    unknown_burst(0xAE, 4),
    unknown_burst(0xB8, 2),
    unknown_burst(0xC0, 1),
    unknown_burst(0xC3, 1),
    unknown_burst(0xE4, 1),
    known_burst(0xF8, 0x80),
    known_burst(0xF8, 0x00),
};

// Describes the full readout until InitChipRegs recomputes the image size for the mode. Chip size
// is in millimetres: 5056 x 4.8 / 1000 = 24.2688 wide and 3358 x 4.8 / 1000 = 16.1184 high.
HVX5III168BASE::HVX5III168BASE() : Flush_Ddr_Sensor(kGeometry) {
  HVX168_LOG("HVX5III168BASE", "HVX5III168BASE");
  marginleft = 4;
  marginright = 84;
  margintop = 58;
  marginbottom = 0;
  pllratio = 0.02;
  ccdimagew = kWidth;
  ccdimageh = kHeight;
  ccdpixelw = ccdpixelh = kPixel;
  ccdchipw = ccdimagew * kPixel / 1000;
  ccdchiph = ccdimageh * kPixel / 1000;
  setEffectiveArea(kGeometry.effective);
  camx = ccdimagew;
  camy = ccdimageh;
  camoffset = 0;
}

HVX5III168BASE::~HVX5III168BASE() = default;

void HVX5III168BASE::ResetParameters() {
  HVX168_LOG("ResetParameters", "");
  // No real readout has this size or depth, so the first comparison with the old values finds a
  // change.
  oldchipoutputsizex = oldchipoutputsizey = oldchipoutputbits = 0xFFFFFFFF;
  shr = 1;
  vmax = 8000;
  hmax = 960;
  pllratio = 0.02;
  liverunning = 0;
  updateskipframes = 1;
  camviewmode = 0;
  camred2green = camgreen = camblue2green = 7.0;
  // Live mode applies this as the digital gain; single frames carry their gain in the colour gains
  // and start at 1.
  camgain = live() ? 30 : 1;
  ddronoff = 1;
}

// Register 11 and pllratio must change together, since the exposure arithmetic takes the clock
// period in microseconds from pllratio: about 33.33 MHz for speed 3, 50 MHz otherwise. A shutter
// line computed before the call no longer fits, so the exposure has to be programmed again
// afterwards.
void HVX5III168BASE::SetReadoutSpeed(hvxccd_handle* handle, uint8_t speed) {
  writeFPGARegister(handle, 11, speed);
  pllratio = speed == 3 ? 0.030003000300030006 : 0.02;
}

// The slower clock needs all three conditions: live mode, 16-bit transfer and the DDR buffer on.
// Call it after cambits or ddronoff has its new value.
void HVX5III168BASE::chooseReadoutSpeed(hvxccd_handle* handle) {
  SetReadoutSpeed(handle, live() && cambits == 16 && ddronoff == 1 ? 3 : 2);
}

void HVX5III168BASE::InitReplayPairs(hvxccd_handle* handle) {
  // The default pairs also cover the offset's until the next offset write.
  writeReplayPair(handle, 0, 0x00, 0);
  // These pairs repeat the value InitSensor has just written to register 0x01, so replaying them
  // leaves it unchanged. Pairs 5, 7, 9, 11 and those from 13 to 18 are left out because the gain,
  // shutter and crop writers own them.
  for (const uint8_t pair : {1, 2, 3, 4, 6, 8, 10, 12, 19}) writeReplayPair(handle, pair, 0x01, 2);
}

// Holds the code to 11 bits. SetChipOffset already stops at 100, so this limit matters only to a
// direct caller.
void HVX5III168BASE::WriteOffsetRegs(hvxccd_handle* handle, uint32_t code) {
  writeReplayed16(handle, 0x1F, std::min<uint32_t>(code, 2047), 3);
}

// Only the low eight bits of the code reach the register, so callers must keep it within 0 to 255.
// The same holds for green and blue.
void HVX5III168BASE::WriteRedGain(hvxccd_handle* handle, uint32_t code) {
  writeReplayed(handle, 0x2D, static_cast<uint8_t>(code), 5);
}

void HVX5III168BASE::WriteGreenGain(hvxccd_handle* handle, uint32_t code) {
  // Both green sites of the mosaic.
  writeReplayed(handle, 0x2F, static_cast<uint8_t>(code), 7);
  // Both green registers must get the same code, or the two green sites would differ in
  // brightness.
  writeReplayed(handle, 0x33, static_cast<uint8_t>(code), 9);
}

void HVX5III168BASE::WriteBlueGain(hvxccd_handle* handle, uint32_t code) {
  writeReplayed(handle, 0x31, static_cast<uint8_t>(code), 11);
}

// The value is the line at which exposure starts, so a larger one means a shorter exposure.
void HVX5III168BASE::WriteSHR(hvxccd_handle* handle, uint32_t value) { writeReplayed16(handle, 0x06, value, 13); }

// The second value is a number of rows, not the last row. SetChipResolution passes the output
// height, which can include margin rows on top of the requested region.
void HVX5III168BASE::SetCMOSCrop(hvxccd_handle* handle, uint32_t startrow, uint32_t rows) {
  HVX168_LOG("SetCMOSCrop", "  SetCMOSCrop %d %d", startrow, rows);
  writeReplayed16(handle, 0x08, startrow, 15);
  writeReplayed16(handle, 0x0A, rows, 17);
}

// The offset, gain and shutter values in the table are only starting points; InitSensor writes the
// current offset and gains after it.
void HVX5III168BASE::WriteSensorTable(hvxccd_handle* handle) { writeBursts(handle, k168SensorBursts); }

void HVX5III168BASE::InitSensor(hvxccd_handle* handle) {
  initFpga(handle, 2, 3400, kWidth8);
  // Runs under initialising_, so this forced 16-bit depth does not replace the caller's choice in
  // chosenbits.
  SetChipBitsMode(handle, 16);
  WriteSensorTable(handle);
  SetChipOffset(handle, camoffset);
  WriteFPGADigitalGain(handle, gain_byte(camgain));
  WriteRedGain(handle, code_of(camred2green));
  WriteGreenGain(handle, code_of(camgreen));
  WriteBlueGain(handle, code_of(camblue2green));
  writeCmosRegister(handle, 0x00, 4);
  writeCmosRegister(handle, 0x00, 0);
  writeCmosRegister(handle, 0x01, 2);
  clearFPGAReg36(handle);
  writeFPGAReg8(handle, 0);
  InitReplayPairs(handle);
  // Set last, once the replay pairs hold defined values.
  setFPGAReg35(handle);
}

uint32_t HVX5III168BASE::InitChipRegs(hvxccd_handle* handle) {
  HVX168_LOG("InitChipRegs", "InitChipRegs");
  // Keeps SetChipBitsMode from recording the depths used during start-up as the caller's choice.
  initialising_ = true;
  ResetParameters();
  if (live()) {
    // Live images leave out the margins: 5056 - 4 - 84 = 4968 columns, less margindropped, and
    // 3358 - 58 = 3300 rows, less skiptop. Single frames keep the margins in the image.
    ccdimagew = kWidth - marginleft - marginright - margindropped;
    ccdimageh = kHeight - skiptop - margintop;
  } else {
    ccdimagew = kWidth - margindropped;
    ccdimageh = kHeight - skiptop;
  }
  ccdpixelw = ccdpixelh = kPixel;
  ccdchipw = ccdimagew * kPixel / 1000;
  ccdchiph = ccdimageh * kPixel / 1000;
  camx = ccdimagew;
  camy = ccdimageh;
  // Both references must be set before InitSensor, because its SetChipBitsMode call already
  // computes an exposure from them.
  hmax_ref = 1518;
  vmax_ref = 3456;
  initReadoutTiming(handle, 3370, 58);
  InitSensor(handle);
  // The callback writes the digital gain again as part of the settings sequence and reports
  // success, so it cannot end that sequence.
  const uint32_t r = initSettings(handle, [&] {
    WriteFPGADigitalGain(handle, gain_byte(camgain));
    return 0u;
  });
  initialising_ = false;
  // InitSensor left the camera at 16 bits, so the next single exposure must apply chosenbits. A
  // failed start-up does not request this.
  if (r == 0) reinitbits = 1;
  return r;
}

// camoffset keeps the caller's value while the register code is held to 0 to 100: 250.7 is stored
// as such but written as 100, and -5 is written as 0.
uint32_t HVX5III168BASE::SetChipOffset(hvxccd_handle* handle, double offset) {
  camoffset = offset;
  const auto code = std::min<uint32_t>(static_cast<uint32_t>(hvxccd_saturate(offset, 0, 0xFFFF)), 100);
  WriteOffsetRegs(handle, code);
  HVX168_LOG("SetChipOffset", "camoffset %d", code);
  return 0;
}

// A gain below 1 counts as 1. For a single frame, gain 3 gives red 3 / 15 x 255 = 51, green and
// blue 3, and digital gain 1; this replaces any white balance set earlier, so set white balance
// after gain.
uint32_t HVX5III168BASE::SetChipGain(hvxccd_handle* handle, double gain) {
  gain = std::max(gain, 1.0);
  double digital = 1;
  if (live()) {
    camgain = gain;
    digital = gain;
  } else {
    // Single frames take the gain in the colour gains, red on its own scale.
    camred2green = gain / 15 * 255;
    camgreen = camblue2green = camgain = gain;
    WriteRedGain(handle, code_of(camred2green));
    WriteGreenGain(handle, code_of(camgreen));
    WriteBlueGain(handle, code_of(camblue2green));
  }
  WriteFPGADigitalGain(handle, gain_byte(digital));
  HVX168_LOG("SetChipGain", " camgain %f", camgain);
  return 0;
}

// Red is stretched from 0 to 15 onto the whole byte, so 3 is written as 51 and 15 as 255, while
// green and blue are written unscaled.
uint32_t HVX5III168BASE::SetChipWBRed(hvxccd_handle* handle, double red) {
  camred2green = red;
  WriteRedGain(handle, code_of(red / 15 * 255));
  HVX168_LOG("SetChipWBRed", "SetChipWBRed %f", red);
  return 0;
}

uint32_t HVX5III168BASE::SetChipWBGreen(hvxccd_handle* handle, double green) {
  camgreen = green;
  WriteGreenGain(handle, code_of(green));
  HVX168_LOG("SetChipWBGreen", "SetChipWBGreen %f", green);
  return 0;
}

uint32_t HVX5III168BASE::SetChipWBBlue(hvxccd_handle* handle, double blue) {
  camblue2green = blue;
  WriteBlueGain(handle, code_of(blue));
  HVX168_LOG("SetChipWBBlue", "SetChipWBBlue %f", blue);
  return 0;
}

// Gain tops out at 255 in live mode, where it fills the digital gain byte, and at 15 for single
// frames, where it goes to the colour gains. A null output pointer is skipped for gain.
uint32_t HVX5III168BASE::GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) {
  if (id == CONTROL_GAIN) {
    if (min) *min = 1;
    if (max) *max = live() ? 255 : 15;
    if (step) *step = 1;
    return 0;
  }
  const uint32_t r = rangeFromTable(kRanges, id, min, max, step);
  if (r != 0) HVX168_LOG("GetControlMinMaxStepValue", "GetControlMinMaxStepValue");
  return r;
}

// Traffic lengthens each line, so the shutter line has to be recomputed for the exposure to keep
// its duration.
uint32_t HVX5III168BASE::SetChipUSBTraffic(hvxccd_handle* handle, uint32_t traffic) {
  usbtraffic = live() ? traffic : 0;
  SetChipExposeTime_Internal(handle, camtime);
  pulseFPGAReg1(handle);
  HVX168_LOG("SetChipUSBTraffic", "SetChipUSBTraffic %d", usbtraffic);
  return 0;
}

uint32_t HVX5III168BASE::SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) {
  HVX168_LOG("SetChipBitsMode", "  -----------------------setChipBitMode-------------------------");
  // BeginSingleExposure restores this depth after start-up.
  if (!initialising_) chosenbits = bits;
  if (bits == 8) {
    cambits = 8;
    chipoutputbits = 8;
    actualbits = 8.0;
    HVX168_LOG("SetChipBitsMode", "8bits mode");
  } else {
    // Any depth other than 8 is transferred in 16 bits, 14 of them significant.
    chipoutputbits = 14;
    cambits = 16;
    actualbits = 14.0;
    HVX168_LOG("SetChipBitsMode", "16bits mode");
  }
  setFPGAOutputBits(handle, cambits);
  // The order matters: the clock choice reads cambits, and the exposure then reads the pllratio
  // that this choice sets.
  chooseReadoutSpeed(handle);
  SetChipExposeTime_Internal(handle, camtime);
  return 0;
}

uint32_t HVX5III168BASE::SetDDR(hvxccd_handle* handle, double value) {
  HVX168_LOG("SetDDR", " SetDDR %f", value);
  // NaN is not 0: the buffer is on.
  ddronoff = value != 0 ? 1 : 0;
  // In live 16-bit mode this switches the clock. With lines of 9108 clocks, 10000 us is about 36.6
  // lines with the buffer on and 54.9 with it off, so the exposure must follow.
  chooseReadoutSpeed(handle);
  SetChipExposeTime_Internal(handle, camtime);
  return 0;
}

uint32_t HVX5III168BASE::GetDDR(hvxccd_handle*) {
  HVX168_LOG("GetDDR", "GetDDR %d", ddronoff);
  return ddronoff;
}

// Single-frame mode reports 0 without reading the camera. A 24-bit level fits a double exactly.
double HVX5III168BASE::GetDDRBufferValue(hvxccd_handle* handle) {
  const uint32_t level = live() ? readFPGAReg4_24bit(handle) : 0;
  HVX168_LOG("GetDDRBufferValue", "GetDDRBufferValue %d", level);
  return level;
}

uint32_t HVX5III168BASE::GetFPGAVersion(hvxccd_handle* handle, uint8_t fpga, uint8_t* buffer) {
  return readFPGAVersion(handle, fpga, buffer);
}

uint32_t HVX5III168BASE::GetExtraControlValue() { return static_cast<uint32_t>(extravalue); }

// The FPGA index is ignored. The write bypasses the cached state: changing register 11 here, for
// example, leaves pllratio as it was.
uint32_t HVX5III168BASE::SetWriteFPGA(hvxccd_handle* handle, uint8_t, uint8_t reg, uint8_t value) {
  writeFPGARegister(handle, reg, value);
  return 0;
}

// Register and value are cut to their low bytes, and no replay pair is written with them.
uint32_t HVX5III168BASE::SetWriteCMOS(hvxccd_handle* handle, uint8_t, uint16_t reg, uint16_t value) {
  writeCmosRegister(handle, static_cast<uint8_t>(reg), static_cast<uint8_t>(value));
  return 0;
}

uint32_t HVX5III168BASE::SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                                           uint32_t ysize) {
  HVX168_LOG("SetChipResolution",
             "  -----------------------SetChipResolution----------------xtart ystart xsize ysize %d %d %d %d", x, y,
             xsize, ysize);
  // A refused region returns before any register is written.
  if (!takeRegion(x, y, xsize, ysize)) return kFail;
  if (live()) {
    chipoutputsizey = unbinningysize + skiptop + margintop;
    roixstart = unbinningx + marginleft;
    roiystart = skiptop + margintop;
    // vmax_ref has to change too, since the exposure step copies vmax from it. With skiptop 0,
    // 3000 rows give 3058 output rows and a frame of 3108 lines.
    vmax_ref = vmax = chipoutputsizey + 50;
    clearFPGAReg35(handle);
    writeCmosRegister(handle, 0x01, 2);
    writeFPGAReg45_48(handle, kWidth8, static_cast<uint16_t>(chipoutputsizey));
    SetCMOSCrop(handle, unbinningy, chipoutputsizey);
    writeFPGAReg22_25(handle, vmax);
  } else {
    chipoutputsizey = unbinningysize + singleextrarows + (ignoreoverscan ? skiptop + margintop : 0);
    // A small region still reads at least 300 rows, which makes the frame 400 lines long.
    chipoutputsizey = std::max<uint32_t>(chipoutputsizey, 300);
    // Without ignoreoverscan the margins stay in the image, so the region starts at its own column
    // and only skiptop rows are passed over.
    roixstart = ignoreoverscan ? unbinningx + marginleft : unbinningx;
    roiystart = ignoreoverscan ? skiptop + margintop : skiptop;
    clearFPGAReg35(handle);
    writeCmosRegister(handle, 0x01, 2);
    writeFPGAReg45_48(handle, kWidth8, static_cast<uint16_t>(chipoutputsizey));
    vmax_ref = vmax = chipoutputsizey + 100;
    writeFPGAReg22_25(handle, vmax);
    SetCMOSCrop(handle, unbinningy, chipoutputsizey);
  }
  writeFPGAReg50_51(handle, static_cast<uint16_t>(vmax_ref - 12));
  writeFPGAReg52_53(handle, 58);
  setFPGAReg35(handle);
  // The new frame length moves the shutter line for the same exposure time, so it is recomputed
  // here.
  SetChipExposeTime_Internal(handle, camtime);
  SetCMOSCrop(handle, unbinningy, chipoutputsizey);
  endRegion();
  return 0;
}

// Works from its argument and leaves camtime alone, which lets the flush use its own times. Single
// frames are also armed here, so a call in that mode does more than store timing.
void HVX5III168BASE::SetChipExposeTime_Internal(hvxccd_handle* handle, double us) {
  HVX168_LOG("SetChipExposeTime_Internal",
             "  SetChipExposureTime_Internal------------SetChipExposure------------------- %f", us);
  // Example for live mode with hmax_ref 1518 and traffic 10: 1518 + 2560 = 4078 clocks per line at
  // superspeed, otherwise 9108 + 7680 = 16788.
  if (!live())
    hmax = hmax_ref;
  else if (is_superspeed == 1)
    hmax = hmax_ref + 256 * usbtraffic;
  else
    hmax = 6 * hmax_ref + 768 * usbtraffic;
  vmax = vmax_ref;
  // Frame length minus the exposure in lines. With vmax 3456, hmax 1518 and pllratio 0.02 a line
  // lasts 30.36 us, so 10000 us is about 329.4 lines and shr is 3126. An exposure longer than the
  // frame makes it negative; the limits keep very long ones within int32_t.
  shr = static_cast<int32_t>(hvxccd_saturate(vmax - us / hmax / pllratio, INT32_MIN, INT32_MAX));
  const double frame = static_cast<double>(vmax) * hmax * pllratio;
  if (live()) {
    HVX168_LOG("SetChipExposeTime_Internal",
               "HVXCCD | HVX5III168BASE | SetChipExposeTime_Internal | time = %f vmax = %d vmax_ref = %d", us, vmax,
               vmax_ref);
    HVX168_LOG("SetChipExposeTime_Internal",
               "HVXCCD | HVX5III168BASE | SetChipExposeTime_Internal | usbtraffic = %d hmax = %d hmax_ref = %d",
               usbtraffic, hmax, hmax_ref);
    // The exposure fits within one frame. In live mode a shutter line of exactly 1 already takes
    // the long path, while single frames still treat it as short.
    if (shr > 1 && shr <= static_cast<int64_t>(vmax)) {
      HVX168_LOG("SetChipExposeTime_Internal", "HVXCCD | HVX5III168BASE | SetChipExposeTime_Internal | shr = %d", shr);
      clearFPGAReg35(handle);
      writeFPGAReg54(handle, 0);
      writeCmosRegister(handle, 0x00, 0);
      WriteSHR(handle, static_cast<uint32_t>(shr));
      writeFPGAReg56(handle, 1);
      writeFPGAReg8(handle, 0);
    } else {
      // Whole frame periods only, the remainder dropped; the test avoids dividing by a zero frame
      // time.
      sleepframes = code_of(frame > 0 ? us / frame : 0);
      shr = 1;
      HVX168_LOG("SetChipExposeTime_Internal",
                 "HVXCCD | HVX5III168BASE | SetChipExposeTime_Internal | shr = %d frametime = %f sleepframes = %d", shr,
                 frame, sleepframes);
      programLongFrames(handle, 1, true);
    }
    // Line and frame lengths go out while register 35 is clear; setting it again comes last.
    writeFPGAReg26_29(handle, hmax);
    writeFPGAReg22_25(handle, vmax);
    setFPGAReg35(handle);
    return;
  }
  // Single frames: the sequencer is programmed on every exposure.
  sleepframes = code_of(frame > 0 ? us / frame : 0);
  // With the 104924 us frame of the example above, 500000 us gives a negative shr and sleepframes
  // 4, so it takes the long path.
  if (shr >= 1 && shr <= static_cast<int64_t>(vmax)) {
    clearFPGAReg35(handle);
    // A short exposure is a fraction of a frame and would round down to 0 periods.
    sleepframes = std::max<uint32_t>(sleepframes, 1);
    writeFPGAReg54(handle, 0);
    writeCmosRegister(handle, 0x00, 0);
    WriteSHR(handle, static_cast<uint32_t>(shr));
    writeFPGAReg8(handle, 0);
    writeFPGAReg56(handle, 1);
  } else {
    programLongFrames(handle, 1, false);
  }
  armSingleShot(handle);
  clearFPGAReg35(handle);
  writeFPGAReg26_29(handle, hmax);
  writeFPGAReg22_25(handle, vmax);
  pulseFPGAReg1(handle);
  setFPGAReg35(handle);
  // Follows the complete timing; the short path above has set this register to 0.
  writeCmosRegister(handle, 0x00, 4);
}

uint32_t HVX5III168BASE::BeginSingleExposure(hvxccd_handle* handle) {
  flagquit = 0;
  HVX168_LOG("BeginSingleExposure", "  -------------------BeginSingleCapture-------------------");
  HVX168_LOG("BeginSingleExposure", "BeginSingleExposure");
  // Start-up left the camera at 16 bits, so the chosen depth is applied once, before timing is
  // computed for this frame.
  if (reinitbits == 1) {
    reinitbits = 0;
    SetChipBitsMode(handle, chosenbits);
  }
  if (roichanged == 1) {
    // The DDR memory still holds frames of the old window: a dummy exposure pushes them out.
    clearFPGAReg35(handle);
    SetChipExposeTime_Internal(handle, kFlushFirstUs);
    SetChipExposeTime_Internal(handle, kFlushUs);
    pulseFPGAReg1(handle);
    setFPGAReg35(handle);
    // On failure roichanged stays 1, so the next exposure flushes again before it delivers a
    // frame.
    if (!waitForDummyFrame(handle, kFlushUs)) return kFail;
    pulseFPGAReg1(handle);
    roichanged = 0;
  }
  HVX168_LOG("BeginSingleExposure", "camtime %f", camtime);
  // The flush leaves its 0.5 s timing programmed, so the caller's exposure must be sent again.
  SetChipExposeTime_Internal(handle, camtime);
  HVX168_LOG("BeginSingleExposure", "  SetChipExposeTime_Internal ");
  // Two passes follow, each clearing register 35, waiting 10 ms, pulsing register 1 and setting 35
  // again, with a further 10 ms between them.
  clearFPGAReg35(handle);
  hvxccd_sleepMs(10);
  pulseFPGAReg1(handle);
  setFPGAReg35(handle);
  hvxccd_sleepMs(10);
  clearFPGAReg35(handle);
  HVX168_LOG("BeginSingleExposure", "  RBI REMOVE ");
  hvxccd_sleepMs(10);
  pulseFPGAReg1(handle);
  setFPGAReg35(handle);
  // Set only once the start sequence is complete; a failed flush returns before it.
  singleframestate = 1;
  return 0;
}

// Exposure timing is programmed before UpdateParameters acts on the current readout.
uint32_t HVX5III168BASE::BeginLiveExposure(hvxccd_handle* handle) {
  flagquit = 0;
  HVX168_LOG("BeginLiveExposure", "BeginLiveExposure");
  HVX168_LOG("BeginLiveExposure", "BeginLiveExposure()");
  SetChipExposeTime_Internal(handle, camtime);
  UpdateParameters(handle);
  return 0;
}
