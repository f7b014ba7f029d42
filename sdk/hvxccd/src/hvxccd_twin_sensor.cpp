/*
 * Runs a sensor whose exposure is set through line and frame lengths, for single frames read from
 * the DDR memory and for a live stream. A table of figures given at construction tells the models
 * apart. Many sensor writes are doubled into FPGA register pairs, and the two copies have to stay
 * in step. InitChipRegs resets the state, sets up the FPGA and the sensor, then applies the
 * controls through their setters. SetChipResolution settles the frame length and SetChipExposeTime
 * turns a time into lines; in single mode the timing writes wait for BeginSingleExposure, which
 * skips those that have not changed.
 */
#include "sdk/hvxccd/src/hvxccd_twin_sensor.h"

#include <algorithm>
#include <functional>

#include "sdk/hvxccd/src/CMOSDLL.h"
#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"

#define TWIN_LOG(operation, format, ...) \
  hvxccd_log(4, "HVXCCD|%s|" operation "|" format, twin_.unit __VA_OPT__(, ) __VA_ARGS__)

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;
// Microseconds per clock of the line length: an hmax of 1500 gives lines of 40 us. SetReadoutSpeed
// swaps the factor with the speed.
constexpr double kClock = 0.02666666666666667;
constexpr uint8_t kReplayFirst = 160;

uint32_t rounded_bits(uint32_t bits) { return (bits + 7) / 8 * 8; }

// A caller's value as a register code: its integer part, held to 0 .. 2^32 - 1.
uint32_t code_of(double v) { return static_cast<uint32_t>(hvxccd_saturate(v, 0, 0xFFFFFFFF)); }

// Gain and offset are not in the table, as their limits depend on the mode and the model;
// GetControlMinMaxStepValue answers them before it looks here.
constexpr Control_Range kRanges[] = {
    {CONTROL_BRIGHTNESS, -1, 1, 0.1}, {CONTROL_CONTRAST, -1, 1, 0.1},
    {CONTROL_WBRED, 1, 4027, 1},      {CONTROL_WBBLUE, 1, 4027, 1},
    {CONTROL_WBGREEN, 1, 4027, 1},    {CONTROL_GAMMA, 0, 2, 0.1},
    {CONTROL_EXPOSETIME, 1, 3.6e9, 1}, {CONTROL_BITSMODE, 8, 16, 8},
    {CONTROL_USBTRAFFIC, 0, 60, 1},   {CONTROL_COOLTEMP, -50, 50, 0.5},
    {CONTROL_COOLPWM, 0, 255, 1},     {CONTROL_SETCOOLPWM, 0, 255, 1},
    {CONTROL_COOLTARGETTEMP, -50, 50, 0.5}, {static_cast<CONTROL_ID>(44), 0, 9, 1},
};

}  // namespace

Twin_Ddr_Sensor::Twin_Ddr_Sensor(const Twin_Table& table) : twin_(table) {
  ccdimagew = twin_.array_width - marginleft - marginright;
  ccdimageh = twin_.array_height - margintop - marginbottom;
  ccdpixelw = ccdpixelh = twin_.pixel_um;
  ccdchipw = ccdimagew * twin_.pixel_um / 1000;
  ccdchiph = ccdimageh * twin_.pixel_um / 1000;
  camx = ccdimagew;
  camy = ccdimageh;
  streammode = 0;
  usbtraffic = 0;
  usbep = 0x81;
  cambits = 16;
  camchannels = 1;
  usbspeed = 0;
  camtime = 20000;
  flagquit = 1;
}

Twin_Ddr_Sensor::~Twin_Ddr_Sensor() = default;

// Six bytes a pixel are room for three channels of 16 bits over the whole readout. The base's
// answer is used when it is larger.
uint32_t Twin_Ddr_Sensor::GetChipMemoryLength() {
  const uint64_t readout = uint64_t{twin_.array_width} * twin_.single_rows * 6;
  return static_cast<uint32_t>(std::max<uint64_t>(HVX5IIIBASE::GetChipMemoryLength(), readout));
}

// The values depend on live(), so the stream mode must be chosen first.
void Twin_Ddr_Sensor::ResetParameters() {
  if (live()) {
    camoffset = 0;
    camgain = 10;
    camred2green = camblue2green = camgreen = 2014;
  } else {
    camgain = 2000;
    camoffset = 30;
  }
  pllratio = kClock;
  shr = 1;
  // These two stand for no earlier exposure, so the next BeginSingleExposure writes its timing.
  // That is needed because the set-up puts SHR back to 1, which the remembered values would not
  // show.
  lastshr = -1;
  lastsleepframes = 0xFFFFFFFF;
  oldchipoutputsizex = oldchipoutputsizey = oldchipoutputbits = 0;
  resolutionmode = 0;
  debayerformat = 4;
  updateskipframes = 1;
  flagquit = 1;
  liverunning = 0;
  camviewmode = 0;
  ddronoff = 1;
  camampv = 1.0;
}

void Twin_Ddr_Sensor::writeCmosRegister(hvxccd_handle* handle, uint8_t reg, uint8_t value) {
  vendTXD_Ex(handle, 0xB8, 2, reg, &value, 1);
}

// Sends the value to the sensor and leaves the register number and the value in an FPGA pair. For
// register 22 and pair 3, FPGA register 166 gets 22 and 167 the value. A plain writeCmosRegister
// would leave an old value in the pair.
void Twin_Ddr_Sensor::writeReplayed(hvxccd_handle* handle, uint8_t reg, uint8_t value, uint8_t pair) {
  writeCmosRegister(handle, reg, value);
  const auto at = static_cast<uint8_t>(kReplayFirst + 2 * pair);
  writeFPGARegister(handle, at, reg);
  writeFPGARegister(handle, static_cast<uint8_t>(at + 1), value);
}

// Low byte first, and two pairs are taken, so the pair after the given one must be free. A red
// gain of 2000 is 0x07D0: register 34 gets 208 with pair 5, register 35 gets 7 with pair 6.
void Twin_Ddr_Sensor::writeReplayed16(hvxccd_handle* handle, uint8_t reg, uint32_t value, uint8_t pair) {
  writeReplayed(handle, reg, static_cast<uint8_t>(value), pair);
  writeReplayed(handle, static_cast<uint8_t>(reg + 1), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(pair + 1));
}

// Fills the four pairs that hold constants, without writing the sensor. The offset has pairs 3 and
// 4, the gains 5 to 12, SHR 13 and 14 and the crop 15 to 18. Together they take 0 to 19 without
// overlap, so another register must not reuse one of these.
void Twin_Ddr_Sensor::InitReplayPairs(hvxccd_handle* handle) {
  static constexpr uint8_t kFixed[][3] = {{0, 0, 4}, {1, 1, 2}, {2, 1, 2}, {19, 1, 2}};
  for (const auto& [pair, reg, value] : kFixed) {
    const auto at = static_cast<uint8_t>(kReplayFirst + 2 * pair);
    writeFPGARegister(handle, at, reg);
    writeFPGARegister(handle, static_cast<uint8_t>(at + 1), value);
  }
}

void Twin_Ddr_Sensor::WriteCMOSAnalogGainRed(hvxccd_handle* handle, uint32_t value) {
  if (twin_.logs_gains) TWIN_LOG("WriteCMOSAnalogGainRed", " WriteCMOSAnalogGainRed   %d", value);
  writeReplayed16(handle, 34, value, 5);
}

void Twin_Ddr_Sensor::WriteCMOSAnalogGainGreen(hvxccd_handle* handle, uint32_t value) {
  if (twin_.logs_gains) TWIN_LOG("WriteCMOSAnalogGainGreen", " WriteCMOSAnalogGainGreen   %d", value);
  // Both green sites of the mosaic take the same code.
  writeReplayed16(handle, 36, value, 7);
  writeReplayed16(handle, 40, value, 9);
}

void Twin_Ddr_Sensor::WriteCMOSAnalogGainBlue(hvxccd_handle* handle, uint32_t value) {
  if (twin_.logs_gains) TWIN_LOG("WriteCMOSAnalogGainBlue", " WriteCMOSAnalogGainBlue   %d", value);
  writeReplayed16(handle, 38, value, 11);
}

void Twin_Ddr_Sensor::WriteOffsetRegs(hvxccd_handle* handle) {
  // The scaled form spreads 0 .. 255 over 11 bits: 30 becomes 240.8, cut to 240, and 255 becomes
  // 2047. Otherwise the offset is the code itself, up to 200.
  const uint32_t code = twin_.scaled_offset ? std::min<uint32_t>(code_of(camoffset / 255 * 2047), 2047)
                                            : std::min<uint32_t>(code_of(camoffset), 200);
  writeReplayed(handle, 22, static_cast<uint8_t>(code & 0xFF), 3);
  writeReplayed(handle, 23, static_cast<uint8_t>(code >> 8 & 7), 4);
}

void Twin_Ddr_Sensor::WriteSHR(hvxccd_handle* handle, uint32_t value) { writeReplayed16(handle, 6, value, 13); }

void Twin_Ddr_Sensor::SetCMOSCrop(hvxccd_handle* handle, uint32_t startrow, uint32_t rows) {
  writeReplayed16(handle, 8, startrow, 15);
  writeReplayed16(handle, 10, rows, 17);
}

void Twin_Ddr_Sensor::WriteLineGeometry(hvxccd_handle* handle, uint16_t width8, uint16_t lines) {
  writeFPGAReg45_48(handle, width8, lines);
}

// The speed code and the factor must change together, because the exposure arithmetic divides by
// pllratio. Lines already worked out are not redone here, so a new exposure calculation has to
// follow.
void Twin_Ddr_Sensor::SetReadoutSpeed(hvxccd_handle* handle, uint8_t s) {
  writeFPGARegister(handle, 11, s);
  pllratio = s == 3 ? 0.04 : s == 4 ? 0.05333333333333334 : kClock;
}

void Twin_Ddr_Sensor::WriteSensorTable(hvxccd_handle* handle) {
  clearFPGAReg36(handle);
  writeFPGARegister(handle, 11, 2);
  writeFPGARegister(handle, 1, 0);
  setFPGAReg30(handle);
  writeFPGARegister(handle, 0, 0);
  writeFPGARegister(handle, 0, 1);
  writeFPGARegister(handle, 2, 1);
  // These lengths replace the vmax_ref and hmax_ref that InitSensor wrote just before. They stand
  // until SetChipExposeTime in live mode, or BeginSingleExposure, writes registers 22 to 29 again.
  writeFPGAReg22_25(handle, 5000);
  writeFPGAReg26_29(handle, 2250);
  WriteLineGeometry(handle, 925, 4956);
  // Independent register writes: the known rows go in their order, the unknown ones not at all.
  for (const Twin_Sensor_Row& row : kTwinSensorTable)
    if (row.value.known) writeCmosRegister(handle, row.reg, row.value.value);
}

void Twin_Ddr_Sensor::InitReadoutTiming(hvxccd_handle* handle) {
  WriteSHR(handle, 1);
  InitReplayPairs(handle);
  writeFPGAReg50_51(handle, static_cast<uint16_t>(vmax_ref - 8));
  writeFPGAReg52_53(handle, 58);
  writeFPGAReg56(handle, 1);
  writeFPGAReg54(handle, 1);
}

// FPGA register 35 is cleared before the timing and the sensor table go out, and setting it is the
// last step.
void Twin_Ddr_Sensor::InitSensor(hvxccd_handle* handle) {
  writeFPGAReg54(handle, 0);
  writeCmosRegister(handle, 0, 0);
  clearFPGAReg35(handle);
  setFPGAReg30(handle);
  writeFPGAReg31_33(handle, 60000);
  writeFPGAReg41_44(handle, 0xFFFFFFFF);
  SetReadoutSpeed(handle, 2);
  pulseFPGAReg0(handle);
  writeFPGAReg26_29(handle, hmax_ref);
  writeFPGAReg22_25(handle, vmax_ref);
  WriteLineGeometry(handle, twin_.init_width8, twin_.init_lines);
  WriteSensorTable(handle);
  WriteSHR(handle, 1);
  clearFPGAReg36(handle);
  writeFPGAReg8(handle, 0);
  InitReplayPairs(handle);
  WriteCMOSAnalogGainRed(handle, code_of(camred2green));
  WriteCMOSAnalogGainGreen(handle, code_of(camgreen));
  WriteCMOSAnalogGainBlue(handle, code_of(camblue2green));
  writeCmosRegister(handle, 1, 2);
  writeCmosRegister(handle, 26, 7);
  SetChipOffset(handle, camoffset);
  // The register takes one byte, so the gain is held to 255 first; the single-frame 2000 would
  // otherwise be cut to its low byte, 208.
  WriteFPGADigitalGain(handle, static_cast<uint8_t>(std::min<uint32_t>(code_of(camgain), 255)));
  setFPGAReg35(handle);
}

// Starts from the unbinned figures on each call, so repeated calls don't divide twice. A bin of 0
// counts as 1, and quotients round down: a margin of 45 becomes 22 at bin 2.
void Twin_Ddr_Sensor::storeAreasAtBins() {
  const uint32_t xb = camxbin ? camxbin : 1, yb = camybin ? camybin : 1;
  const Ccd_Area& o = twin_.overscan;
  setOverscanArea({o.x / xb, o.y / yb, o.width / xb, o.height / yb});
  setEffectiveArea({marginleft / xb, margintop / yb, (twin_.array_width - marginleft - marginright) / xb,
                    (twin_.array_height - margintop - marginbottom) / yb});
}

// ResetParameters runs before the hardware set-up, which sends the values it sets. In live mode
// the image is the effective area; for single frames it is the whole array, with the effective and
// overscan areas stored beside it.
uint32_t Twin_Ddr_Sensor::InitChipRegs(hvxccd_handle* handle) {
  TWIN_LOG("InitChipRegs", "InitChipRegs");
  skipframecount = 0;
  ResetParameters();
  const uint32_t effective_w = twin_.array_width - marginleft - marginright;
  const uint32_t effective_h = twin_.array_height - margintop - marginbottom;
  if (live()) {
    ccdimagew = effective_w;
    ccdimageh = effective_h;
  } else {
    ccdimagew = twin_.array_width;
    ccdimageh = twin_.array_height;
    if (twin_.init_divides_areas) {
      storeAreasAtBins();
    } else {
      setEffectiveArea({marginleft, margintop, effective_w, effective_h});
      setOverscanArea(twin_.overscan);
    }
  }
  ccdpixelw = ccdpixelh = twin_.pixel_um;
  if (twin_.fixed_chip_size) {
    ccdchipw = 36.15;
    ccdchiph = 24.38;
  } else {
    ccdchipw = ccdimagew * twin_.pixel_um / 1000;
    ccdchiph = ccdimageh * twin_.pixel_um / 1000;
  }
  camx = ccdimagew;
  camy = ccdimageh;
  // Both must be set before InitReadoutTiming and InitSensor, which write registers from them.
  hmax_ref = twin_.hmax_ref;
  vmax_ref = twin_.vmax_ref;
  InitReadoutTiming(handle);
  InitSensor(handle);
  if (!twin_.scaled_offset) writeFPGAReg31_33(handle, 60000);

  struct Step {
    int control;  // -1: always
    std::function<uint32_t()> set;
    const char* failure;
  };
  // The order carries dependencies: the resolution settles vmax_ref and the depth can change the
  // live line length, so both come before the exposure step. A control the model lacks is skipped,
  // and the first failure ends the set-up with the earlier steps already applied.
  const Step steps[] = {
      {CONTROL_SPEED, [&] { return SetChipSpeed(handle, usbspeed); }, "InitChipRegs SetChipSpeed error"},
      {-1, [&] { return SetChipResolution(handle, 0, 0, binnedWindowWidth(), binnedWindowHeight()); },
       "InitChipRegs SetChipResolution error"},
      {CONTROL_USBTRAFFIC, [&] { return SetChipUSBTraffic(handle, usbtraffic); },
       "InitChipRegs SetChipUSBTraffic error"},
      {CONTROL_GAIN,
       [&] {
         // Goes straight to the FPGA register, since SetChipGain in single mode would also
         // overwrite the three colour gains.
         WriteFPGADigitalGain(handle, static_cast<uint8_t>(std::min<uint32_t>(code_of(camgain), 255)));
         return 0u;
       },
       ""},
      {CONTROL_OFFSET, [&] { return SetChipOffset(handle, camoffset); }, "InitChipRegs SetChipOffset error"},
      {CONTROL_BITSMODE, [&] { return SetChipBitsMode(handle, cambits); }, "InitChipRegs SetChipBitsMode error"},
      {CONTROL_EXPOSETIME, [&] { return SetChipExposeTime(handle, camtime); }, "InitChipRegs SetChipExposeTime error"},
      {CONTROL_WBRED, [&] { return SetChipWBRed(handle, camred2green); }, "InitChipRegs SetChipWBRed error"},
      {CONTROL_WBGREEN, [&] { return SetChipWBGreen(handle, camgreen); }, "InitChipRegs SetChipWBGreen error"},
      {CONTROL_WBBLUE, [&] { return SetChipWBBlue(handle, camblue2green); }, "InitChipRegs SetChipWBBlue error"},
      {CONTROL_COOLTARGETTEMP, [&] { return SetChipCoolPWM(handle, 0); }, "InitChipRegs|SetChipCoolPWM error"},
  };
  for (const Step& step : steps) {
    if (step.control >= 0 && IsChipHasFunction(static_cast<CONTROL_ID>(step.control)) != 0) continue;
    if (const uint32_t r = step.set(); r != 0) {
      hvxccd_log(4, "HVXCCD|%s|InitChipRegs|%s", twin_.unit, step.failure);
      return r;
    }
  }
  return 0;
}

uint32_t Twin_Ddr_Sensor::SetChipOffset(hvxccd_handle* handle, double offset) {
  camoffset = offset;
  TWIN_LOG("SetChipOffset", "camoffset %f", offset);
  WriteOffsetRegs(handle);
  return 0;
}

// The mode decides where the gain acts. Live sends a gain of 10 to the FPGA and leaves the colour
// gains alone. A single-frame gain of 2000 goes into all three colours, replacing a white balance
// set before.
uint32_t Twin_Ddr_Sensor::SetChipGain(hvxccd_handle* handle, double gain) {
  if (twin_.logs_gains) TWIN_LOG("SetChipGain", " SetChipGain   %f", gain);
  uint32_t digital = 1;
  if (live()) {
    camgain = gain;
    digital = code_of(gain);
  } else {
    // Single frames take the gain in the colour gains, the FPGA's at 1.
    camred2green = camgreen = camblue2green = camgain = gain;
    const auto pause = [&] {
      if (twin_.gain_pause) hvxccd_sleepMs(50);
    };
    WriteCMOSAnalogGainRed(handle, code_of(gain));
    pause();
    WriteCMOSAnalogGainGreen(handle, code_of(camgreen));
    pause();
    WriteCMOSAnalogGainBlue(handle, code_of(camblue2green));
    pause();
  }
  WriteFPGADigitalGain(handle, static_cast<uint8_t>(std::min<uint32_t>(digital, 255)));
  TWIN_LOG("SetChipGain", "camgain %f", camgain);
  return 0;
}

// The value is kept as well as sent, because BeginLiveExposure sends the three colour gains again.
uint32_t Twin_Ddr_Sensor::SetChipWBRed(hvxccd_handle* handle, double red) {
  camred2green = red;
  TWIN_LOG("SetChipWBRed", "SetChipWBRed %f", red);
  WriteCMOSAnalogGainRed(handle, code_of(red));
  return 0;
}

uint32_t Twin_Ddr_Sensor::SetChipWBGreen(hvxccd_handle* handle, double green) {
  camgreen = green;
  TWIN_LOG("SetChipWBGreen", "SetChipWBGreen %f", green);
  WriteCMOSAnalogGainGreen(handle, code_of(green));
  return 0;
}

uint32_t Twin_Ddr_Sensor::SetChipWBBlue(hvxccd_handle* handle, double blue) {
  camblue2green = blue;
  TWIN_LOG("SetChipWBBlue", "SetChipWBBlue %f", blue);
  WriteCMOSAnalogGainBlue(handle, code_of(blue));
  return 0;
}

uint32_t Twin_Ddr_Sensor::GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) {
  const auto put = [&](double lo, double hi) {
    if (min) *min = lo;
    if (max) *max = hi;
    if (step) *step = 1;
    return 0u;
  };
  // The single-frame gain goes into the colour registers, so its upper limit is the same 4027 as
  // theirs.
  if (id == CONTROL_GAIN) return put(1, live() ? twin_.live_gain_max : 4027);
  if (id == CONTROL_OFFSET) return put(0, twin_.offset_max);
  const uint32_t r = rangeFromTable(kRanges, id, min, max, step);
  if (r != 0) TWIN_LOG("GetControlMinMaxStepValue", "GetControlMinMaxStepValue");
  return r;
}

// Traffic lengthens the live line, so the line count is worked out again for the same camtime; the
// old count would now stand for another time. Outside live mode the traffic is held at 0, whatever
// is asked.
uint32_t Twin_Ddr_Sensor::SetChipUSBTraffic(hvxccd_handle* handle, uint32_t traffic) {
  usbtraffic = live() ? traffic : 0;
  SetChipExposeTime(handle, camtime);
  pulseFPGAReg1(handle);
  TWIN_LOG("SetChipUSBTraffic", "SetChipUSBTraffic %d", usbtraffic);
  return 0;
}

// A camviewmode of 1 makes both depths 8 and returns before the register write. Otherwise the chip
// output is 14 bits, and any request but 8 counts as 16.
uint32_t Twin_Ddr_Sensor::SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) {
  if (camviewmode == 1.0) {
    TWIN_LOG("SetChipBitsMode", "8bits mode");
    chipoutputbits = 8;
    actualbits = 8.0;
    cambits = 8;
    return 0;
  }
  chipoutputbits = 14;
  if (bits == 8) {
    TWIN_LOG("SetChipBitsMode", "8bits mode");
    cambits = 8;
    actualbits = twin_.actualbits8;
  } else {
    TWIN_LOG("SetChipBitsMode", "16bits mode");
    cambits = 16;
    actualbits = 14.0;
  }
  // The camera always sends 14-bit words; 8 bits are made in software.
  writeFPGARegister(handle, 2, 1);
  return 0;
}

uint32_t Twin_Ddr_Sensor::GetFPGAVersion(hvxccd_handle* handle, uint8_t fpga, uint8_t* buffer) {
  return readFPGAVersion(handle, fpga, buffer);
}

uint32_t Twin_Ddr_Sensor::GetExtraControlValue() { return twin_.extra_control; }

uint32_t Twin_Ddr_Sensor::GetDDR(hvxccd_handle*) {
  TWIN_LOG("GetDDR", "GetDDR %d", ddronoff);
  return ddronoff;
}

double Twin_Ddr_Sensor::GetDDRBufferValue(hvxccd_handle* handle) {
  const uint32_t level = live() ? readFPGAReg4_24bit(handle) : 0;
  TWIN_LOG("GetDDRBufferValue", "GetDDRBufferValue %d", level);
  return level;
}

// Both modes send full-width rows but place the region differently. In live mode the sensor sends
// the chosen rows with their margins, so roiystart is the top margin for any y. A single frame
// sends single_rows whatever the region, and y is applied in the software cut.
uint32_t Twin_Ddr_Sensor::SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                                            uint32_t ysize) {
  TWIN_LOG("SetChipResolution", "SetChipResolution x=%d y=%d xsize=%d ysize=%d", x, y, xsize, ysize);
  if (!regionFitsSensor(x, y, xsize, ysize)) {
    TWIN_LOG("SetChipResolution",
             " unbinningx %d + unbinningxsize %d > ccdimagew %d || unbinningy %d + unbinningysize %d > ccdimageh %d",
             x * camxbin, xsize * camxbin, ccdimagew, y * camybin, ysize * camybin, ccdimageh);
    return kFail;
  }
  // Within the sensor, every product fits 32 bits.
  unbinningx = x * camxbin;
  unbinningy = y * camybin;
  unbinningxsize = roixsize = xsize * camxbin;
  unbinningysize = roiysize = ysize * camybin;
  camx = xsize;
  camy = ysize;
  chipoutputx = chipoutputy = 0;
  chipoutputsizex = twin_.array_width;
  if (live()) {
    chipoutputsizey = unbinningysize + margintop + marginbottom;
    WriteLineGeometry(handle, twin_.live_width8, static_cast<uint16_t>(chipoutputsizey));
    roixstart = unbinningx + marginleft;
    roiystart = margintop;
    // The frame is 94 lines longer than its rows: 1000 rows of region with 30 of margins make
    // 1030, and a frame length of 1124.
    vmax_ref = chipoutputsizey + 94;
  } else {
    TWIN_LOG("SetChipResolution", "the real resolution is %dx%d", xsize, ysize);
    chipoutputsizey = twin_.single_rows;
    vmax_ref = twin_.single_vmax_ref;
    SetCMOSCrop(handle, 0, twin_.single_rows);
    WriteLineGeometry(handle, twin_.live_width8, static_cast<uint16_t>(twin_.single_rows));
    roixstart = ignoreoverscan ? unbinningx + marginleft : unbinningx;
    roiystart = ignoreoverscan ? unbinningy + margintop : unbinningy;
  }
  writeFPGAReg50_51(handle, static_cast<uint16_t>(vmax_ref - 8));
  writeFPGAReg52_53(handle, 58);
  // vmax_ref has changed, so the line count for the same time has to follow. In live mode this
  // call also sends the crop from the unbinned rows stored above, so it can't move ahead of them.
  SetChipExposeTime(handle, camtime);
  totalp = 1;
  readp = 1;
  psize = static_cast<uint32_t>(uint64_t{chipoutputsizex} * chipoutputsizey * cambits / 8);
  clampRegionToReadout(twin_.unit);
  return 0;
}

uint32_t Twin_Ddr_Sensor::SetChipBinMode(hvxccd_handle*, uint32_t xbin, uint32_t ybin) {
  const uint32_t answer = chooseSquareBins(xbin, ybin, twin_.unit);
  // Done even for a refused pair, at whatever bins are then in force.
  storeAreasAtBins();
  return answer;
}

uint32_t Twin_Ddr_Sensor::SetFocusSetting(hvxccd_handle*, uint32_t x, uint32_t y) {
  TWIN_LOG("SetFocusSetting", "SetFocusSetting focusCenterX=%d focusCenterY=%d", x, y);
  camxbin = camybin = 1;
  camx = 728;
  camy = 512;
  setOverscanArea({});
  return 0;
}

// Traffic stretches live lines by 256 a step on the fast link and by 768 on the other, where the
// depth adds a further amount. From an hmax_ref of 1500, traffic 30 gives 9180 on the fast link,
// and 24540 before that addition on the other.
uint32_t Twin_Ddr_Sensor::lineLength() const {
  if (!live()) return hmax_ref;
  if (is_superspeed) return hmax_ref + usbtraffic * 256;
  return hmax_ref + usbtraffic * 768 + (cambits == 8 ? twin_.usb2_extra8 : twin_.usb2_extra16);
}

// shr is the frame length less the exposure in lines, so a larger shr means a shorter exposure.
// With vmax 2000, hmax 1500 and the default factor a line takes 40 us, so 20,000 us are 500 lines
// and shr is 1500. Single mode keeps and logs the result without sending it, as
// BeginSingleExposure works it out again.
uint32_t Twin_Ddr_Sensor::SetChipExposeTime(hvxccd_handle* handle, double microseconds) {
  camtime = microseconds;
  hmax = lineLength();
  vmax = vmax_ref;
  const double line = vmax - camtime / hmax / pllratio;
  if (live()) {
    if (line < 1 || line > vmax) {
      // Longer than a frame: the FPGA lets the sensor integrate whole frame periods.
      sleepframes = code_of(camtime / (static_cast<double>(vmax) * hmax * pllratio));
      shr = 1;
      WriteSHR(handle, 1);
      clearFPGAReg35(handle);
      // This branch uses at least 2. With frames of 80 ms, 200 ms counts 2.5 and is cut to 2,
      // while 100 ms counts 1.25, is cut to 1 and raised to 2.
      sleepframes = std::max<uint32_t>(sleepframes, 2);
      writeFPGAReg56(handle, static_cast<uint16_t>(std::min<uint32_t>(sleepframes, 0xFFFF)));
      writeFPGAReg54(handle, 1);
      writeFPGAReg8(handle, 1);
    } else {
      // The exposure fits in one frame. Registers 54, 56 and 8 go back to their short setting, or
      // a change from a long exposure would leave the sensor in the long one.
      shr = static_cast<uint32_t>(line);
      writeFPGAReg54(handle, 0);
      writeCmosRegister(handle, 0, 0);
      WriteSHR(handle, shr);
      writeFPGAReg56(handle, 1);
      writeFPGAReg8(handle, 0);
      clearFPGAReg35(handle);
    }
    writeFPGAReg26_29(handle, hmax);
    writeFPGAReg22_25(handle, vmax);
    // The start row is rounded up to an even one: 100 stays 100 and 101 becomes 102.
    SetCMOSCrop(handle, (unbinningy + 1) & ~1u, unbinningysize + margintop + marginbottom);
    // Both branches have cleared register 35, so it goes on again after the new timing is
    // complete.
    setFPGAReg35(handle);
  } else {
    shr = line < 1 ? 1 : static_cast<uint32_t>(std::min<double>(line, vmax));
  }
  TWIN_LOG("SetChipExposeTime", "SetChipExposeTime %f,pllratio=%f,vmax = %d,hmax=%d,shr=%d", camtime, pllratio,
           vmax, hmax, shr);
  return 0;
}

uint32_t Twin_Ddr_Sensor::BeginSingleExposure(hvxccd_handle* handle) {
  flagquit = 0;
  TWIN_LOG("BeginSingleExposure", "%s", twin_.single_start_log);
  hmax = hmax_ref + usbtraffic * 256;
  vmax = vmax_ref;
  const double line = vmax - camtime / hmax / pllratio;
  // Held to the int range before the cast, since a very long exposure makes the line hugely
  // negative and converting a double that doesn't fit is undefined.
  const auto line_code = static_cast<int32_t>(hvxccd_saturate(line, INT32_MIN, INT32_MAX));
  sleepframes = code_of(camtime / (static_cast<double>(vmax) * hmax * pllratio));
  // With the same line and frame count as last time, the sensor still holds the right timing and
  // the block is skipped.
  if (line_code != lastshr || sleepframes != lastsleepframes) {
    lastshr = line_code;
    // Remembered before the floor is applied. A 20 ms exposure in an 80 ms frame counts 0 and is
    // raised to 1 below; with 1 stored, the same exposure would look new next time and be written
    // again.
    lastsleepframes = sleepframes;
    if (line < 1 || line > vmax) {
      sleepframes = std::max<uint32_t>(sleepframes, 2);
      shr = 1;
      clearFPGAReg35(handle);
      WriteSHR(handle, 1);
      writeFPGAReg56(handle, static_cast<uint16_t>(std::min<uint32_t>(sleepframes, 0xFFFF)));
      writeFPGAReg54(handle, 1);
      writeFPGAReg8(handle, 1);
    } else {
      sleepframes = std::max<uint32_t>(sleepframes, 1);
      shr = std::max<uint32_t>(static_cast<uint32_t>(line), 1);
      writeFPGAReg54(handle, 0);
      writeCmosRegister(handle, 0, 0);
      WriteSHR(handle, shr);
      writeFPGAReg8(handle, 0);
      writeFPGAReg56(handle, 1);
    }
    // One more than the count: 2 for an exposure within one frame, 3 for 200 ms in frames of 80
    // ms.
    writeFPGAReg37_38(handle, static_cast<uint16_t>(std::min<uint32_t>(sleepframes + 1, 0xFFFF)));
    setFPGAReg36(handle);
    writeFPGAReg55(handle, 2);
  }
  // From here on the steps run for unchanged timing too. Register 35 is set for 10 ms and cleared,
  // the lengths are written while it is clear, and it is set again after the pulse of register 1.
  setFPGAReg35(handle);
  hvxccd_sleepMs(10);
  clearFPGAReg35(handle);
  writeFPGAReg26_29(handle, hmax);
  writeFPGAReg22_25(handle, vmax);
  pulseFPGAReg1(handle);
  setFPGAReg35(handle);
  exposureStarted(handle);
  singleframestate = 1;
  if (twin_.single_end_log) TWIN_LOG("BeginSingleExposure", "END");
  return 0;
}

uint32_t Twin_Ddr_Sensor::GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                                         uint32_t* channels, uint8_t* frame) {
  if (!singleFrameOutputs(twin_.unit, width, height, bpp, channels)) return kFail;
  badframenum = updatePending() ? updateskipframes : 0;
  singleframestate = 2;
  // A null frame skips the read and ends as a failure. The clear that may follow stands before the
  // check, so it covers failed reads too. singleframestate stays at 2 on failure and reaches 5
  // after delivery.
  const bool whole = frame && readFrameFromDDR(handle, 1, 1, twin_.ddr_hold_back);
  if (twin_.stops_after_read) clearFPGAReg35(handle);
  if (!whole) {
    TWIN_LOG("GetSingleFrame", "GetSingleFrame no whole frame in the DDR read");
    return kFail;
  }
  if (debayeronoff)
    TWIN_LOG("GetSingleFrame", "debayer");
  else
    TWIN_LOG("GetSingleFrame", "no debayer");
  if (deliverWords(frame) != 0) return kFail;
  singleframestate = 5;
  return 0;
}

uint32_t Twin_Ddr_Sensor::deliverWords(uint8_t* frame) {
  Frame_Step step = chipFrameStep();
  step.bits = rounded_bits(chipoutputbits);
  // A 16-bit request, or a readout that is already 8 bits deep, goes straight to the caller's
  // buffer. The path below serves 14-bit words wanted as 8 bits.
  if (cambits != 8 || step.bits != 16) return deliverFrame(step, frame);
  // 8 bits: the region is demosaiced and binned on the 16-bit words (sums held to 16 bits),
  // and only the delivered samples are reduced to their high bytes; the caller's buffer holds
  // the 8-bit frame alone.
  const uint64_t samples = uint64_t{roixsize / (camxbin ? camxbin : 1)} * (roiysize / (camybin ? camybin : 1)) *
                           (debayeronoff ? 3 : 1);
  // The buffer grows when needed and is kept for later frames. A region of 6000 x 4000 at 2x2
  // takes 6,000,000 words, or 18,000,000 with three colours.
  if (words_.size() < samples) words_.resize(static_cast<size_t>(samples));
  if (const uint32_t r = deliverFrame(step, reinterpret_cast<uint8_t*>(words_.data())); r != 0) return r;
  // 0xABCD becomes 0xAB. A failed delivery has returned already, so this loop never copies from an
  // unfinished frame.
  for (size_t i = 0; i < samples; ++i) frame[i] = static_cast<uint8_t>(words_[i] >> 8);
  return 0;
}

// Gains and timing go out before UpdateParameters starts the queue, so streaming begins with them
// in place.
uint32_t Twin_Ddr_Sensor::BeginLiveExposure(hvxccd_handle* handle) {
  flagquit = 0;
  TWIN_LOG("BeginLiveExposure", "%s", twin_.live_start_log);
  WriteCMOSAnalogGainRed(handle, code_of(camred2green));
  WriteCMOSAnalogGainGreen(handle, code_of(camgreen));
  WriteCMOSAnalogGainBlue(handle, code_of(camblue2green));
  SetChipExposeTime(handle, camtime);
  UpdateParameters(handle);
  return 0;
}

void Twin_Ddr_Sensor::UpdateParameters(hvxccd_handle* handle) {
  if (!live()) return;
  // A running stream of the same size and depth is left alone; a change in either, or a stopped
  // stream, sets the queue up again.
  if (chipoutputsizex == oldchipoutputsizex && chipoutputsizey == oldchipoutputsizey &&
      chipoutputbits == oldchipoutputbits && liverunning != 0)
    return;
  TWIN_LOG("UpdateParameters",
           "oldchipoutputsizex != chipoutputsizex || oldchipoutputsizey != chipoutputsizey || oldchipoutputbits != "
           "chipoutputbits || islive == 0");
  oldchipoutputsizex = chipoutputsizex;
  oldchipoutputsizey = chipoutputsizey;
  oldchipoutputbits = chipoutputbits;
  // 14-bit output travels in 16-bit words, so the queue is sized for 16.
  const uint32_t depth = rounded_bits(chipoutputbits);
  InitAsyQCamLive(handle, chipoutputsizex, chipoutputsizey, depth,
                  static_cast<uint32_t>(uint64_t{chipoutputsizex} * chipoutputsizey * depth / 8));
  BeginAsyQCamLive(handle);
  liverunning = 1;
}

uint32_t Twin_Ddr_Sensor::StopLiveExposure(hvxccd_handle* handle) {
  TWIN_LOG("StopLiveExposure", "StopLiveExposure");
  StopAsyncLive(handle);
  // Makes the next BeginLiveExposure start the queue even when the size has not changed.
  liverunning = 0;
  flagquit = 1;
  return 0;
}

// The sensor's start-up rows; the values of the middle three blocks past their first four are
// not known here and are never sent.
const std::array<Twin_Sensor_Row, 68> kTwinSensorTable = [] {
  // The size must match the rows added below, 3 + 20 + 1 + 4 + 20 + 19 + 1 = 68, since add does
  // not check for the end of the array. The 21 rows with a known value are the ones
  // WriteSensorTable sends.
  std::array<Twin_Sensor_Row, 68> rows{};
  size_t at = 0;
  const auto add = [&](uint8_t reg, Maker_Row<uint8_t> value) { rows[at++] = {reg, value}; };
  // Covers count registers in a row: the block from 69 reaches 88 and gives values to 69 through
  // 72.
  const auto block = [&](uint8_t first, uint8_t count, std::array<uint8_t, 4> known) {
    for (uint8_t i = 0; i < count; ++i)
      add(static_cast<uint8_t>(first + i), i < known.size() ? given(known[i]) : unknown<uint8_t>());
  };
  add(0, given<uint8_t>(4));
  add(1, given<uint8_t>(2));
  add(30, given<uint8_t>(72));
  block(69, 20, {7, 98, 0, 111});
  add(100, given<uint8_t>(174));
  for (uint8_t reg = 101; reg <= 104; ++reg) add(reg, given<uint8_t>(0));
  block(105, 20, {8, 0, 4, 49});
  block(159, 19, {64, 69, 28, 2});
  add(248, given<uint8_t>(16));
  return rows;
}();
