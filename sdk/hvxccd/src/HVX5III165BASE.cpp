/*
 * Controls a camera whose sensor settings are written twice, to the sensor itself and to a bank of
 * FPGA registers that holds register number and value. InitChipRegs resets the members, loads the
 * sensor and then replays each supported setting through its own setter. In live mode
 * SetChipExposeTime sends the timing at once, and UpdateParameters merely starts the transfer. For
 * single frames the timing waits for BeginSingleExposure, which also starts a thread that follows
 * the DDR fill level until flagquit is 1. GetSingleFrame then takes the frame out of the DDR
 * memory.
 */
#include "sdk/hvxccd/src/HVX5III165BASE.h"

#include <algorithm>
#include <functional>
#include <limits>

#include "sdk/hvxccd/src/CMOSDLL.h"
#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_slots.h"

#define HVX165_LOG(operation, format, ...) \
  hvxccd_log(4, "HVXCCD|HVX5III165BASE|" operation "|" format __VA_OPT__(, ) __VA_ARGS__)

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;
constexpr uint32_t kReadoutWidth = 4968, kReadoutHeight = 3378;
constexpr uint32_t kFrameRowsOverhead = 122;  // frame length beyond the readout rows
constexpr double kClock16 = 0.059988;         // 1 / 16.67 MHz, us
constexpr double kClock25 = 0.04;
constexpr uint32_t kCountPollMs = 30;

uint32_t rounded_bits(uint32_t bits) { return (bits + 7) / 8 * 8; }

// A caller's value as a register count: its integer part, held to 0 .. 2^32 - 1.
uint32_t count_of(double v) { return static_cast<uint32_t>(hvxccd_saturate(v, 0, 0xFFFFFFFF)); }

int32_t line_of(double v) {
  return static_cast<int32_t>(
      hvxccd_saturate(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The sensor's power-on table and the settings that follow it.
constexpr uint8_t kInitPairs[][2] = {
    {0x06, 0x00}, {0x07, 0x00}, {0x08, 0x20}, {0x09, 0x00}, {0x0A, 0x02}, {0x23, 0xFF}, {0x24, 0x03},
    {0x27, 0x42}, {0x28, 0x02}, {0x29, 0x08}, {0x2A, 0x00}, {0x2B, 0x60}, {0x2C, 0x08}, {0x2D, 0x00},
    {0x3A, 0x03}, {0x00, 0x0C}, {0x11, 0x00}, {0x12, 0x00}, {0x13, 0x00}, {0x2F, 0x50}, {0x4B, 0xE5},
    {0x57, 0x10}, {0x66, 0x00}, {0x6A, 0x00}, {0x6B, 0x24}, {0x6C, 0x00}, {0x6E, 0x00}, {0x6F, 0x00},
    {0x70, 0x00}, {0x71, 0x00}, {0x72, 0xA0}, {0x74, 0x75}, {0x7C, 0x02}, {0x80, 0xF8}, {0x81, 0x51},
    {0x85, 0x14}, {0xF3, 0x10}, {0x01, 0x54}, {0x05, 0x00}, {0x06, 0x00}, {0x0F, 0x00}, {0x10, 0x22},
    {0x00, 0x0E}, {0x2E, 0xFF}, {0xFC, 0xE2}, {0xFE, 0xC1}, {0x00, 0x0C}, {0x2E, 0x1F}, {0xFC, 0xE1},
    {0xFE, 0x81}, {0x4B, 0xE5}, {0xF3, 0x10}, {0x32, 0x00}, {0x33, 0x00}, {0x34, 0x00}, {0x35, 0x00},
    {0x36, 0x00}, {0x37, 0x00}, {0x38, 0x00}, {0x39, 0x00}, {0x3A, 0x00}, {0x01, 0x02}};

// Gain is missing here because its maximum depends on the stream mode; GetControlMinMaxStepValue
// answers it before it looks at this table.
constexpr Control_Range kRanges[] = {
    {CONTROL_BRIGHTNESS, -1, 1, 0.1},         {CONTROL_CONTRAST, -1, 1, 0.1},
    {CONTROL_WBRED, 1, 4020, 1},              {CONTROL_WBBLUE, 1, 4020, 1},
    {CONTROL_WBGREEN, 1, 4020, 1},            {CONTROL_GAMMA, 0, 2, 0.1},
    {CONTROL_OFFSET, 0, 2047, 1},             {CONTROL_EXPOSETIME, 1, 3600000000.0, 1},
    {CONTROL_BITSMODE, 8, 16, 8},             {CONTROL_USBTRAFFIC, 0, 30, 1},
    {CONTROL_COOLTEMP, -50, 50, 0.5},         {CONTROL_COOLPWM, 0, 255, 1},
    {CONTROL_SETCOOLPWM, 0, 255, 1},          {CONTROL_COOLTARGETTEMP, -50, 50, 0.5},
};

}  // namespace

HVX5III165BASE::HVX5III165BASE() {
  ccdimagew = 4936;
  ccdimageh = 3286;
  ccdpixelw = ccdpixelh = 4.8;
  // Pixels times 4.8 um, in millimetres: 4936 * 4.8 / 1000 = 23.6928.
  ccdchipw = ccdimagew * 4.8 / 1000;
  ccdchiph = ccdimageh * 4.8 / 1000;
  HVX165_LOG("HVX5III165BASE", " constructor called: ccdimagew x ccdimageh : %d x %d\n\n", ccdimagew, ccdimageh);
  camx = ccdimagew;
  camy = ccdimageh;
  camchannels = 1;
  usbtraffic = 0;
  streammode = 0;
  camtime = 20000;
  debayerformat = 4;
  flagquit = 1;
}

HVX5III165BASE::~HVX5III165BASE() {
  // The exposure counter runs on this object: it ends before the object does.
  joinCountingThread();
  HVX165_LOG("~HVX5III165BASE", "destructor called.\n\n");
}

// Six bytes for each pixel of the full readout, 4968 * 3378 * 6 = 100691424, or the base class's
// figure if that is larger. The full readout counts because single frames are read whole, however
// small the region.
uint32_t HVX5III165BASE::GetChipMemoryLength() {
  const uint64_t readout = uint64_t{kReadoutWidth} * kReadoutHeight * 6;
  return static_cast<uint32_t>(std::max<uint64_t>(HVX5IIIBASE::GetChipMemoryLength(), readout));
}

// Depends on the stream mode through camgain, so streammode has to be set before InitChipRegs
// calls this. The output shadows get a size that no readout has, which makes the next live update
// start a transfer.
void HVX5III165BASE::ResetParameters() {
  vmax = vmax_ref = 3474;
  hmax = hmax_ref = 720;
  shr = 1;
  sleepframes = 1;
  // A long exposure can really compute -1 for shr, but not together with a sleepframes of 0xFFFF,
  // so the pair still marks the timing as unsent.
  lastshr = -1;
  lastsleepframes = 0xFFFF;
  lastchipoutputsizex = lastchipoutputsizey = lastchipoutputbits = 0xFFFFFFFF;
  liverunning = 0;
  updateskipframes = 1;
  camoffset = 45;
  camgain = live() ? 10 : 2000;
  camred2green = camgreen = camblue2green = 1;
  ddronoff = 1;
  pllratio = kClock16;
  camampv = 1;
}

void HVX5III165BASE::WriteSensorRegister(hvxccd_handle* handle, uint8_t reg, uint8_t value) {
  writeCmosRegister8(handle, reg, value);
}

// Takes two FPGA registers: the sensor register's number goes to `shadow` and its value to the one
// after it.
void HVX5III165BASE::writeShadowed(hvxccd_handle* handle, uint8_t reg, uint8_t value, uint8_t shadow) {
  WriteSensorRegister(handle, reg, value);
  writeFPGARegister(handle, shadow, reg);
  writeFPGARegister(handle, static_cast<uint8_t>(shadow + 1), value);
}

// Low byte first, then the high byte in the next sensor register, using four FPGA registers in
// all. WriteSHR with 0x1234 puts 0x34 in sensor 0x05 and 0x12 in 0x06, and fills FPGA 186 to 189
// with 5, 0x34, 6, 0x12. The banks lie side by side from 166 to 197, so a new one must not start
// inside another.
void HVX5III165BASE::writeShadowed16(hvxccd_handle* handle, uint8_t reg, uint32_t value, uint8_t shadow) {
  writeShadowed(handle, reg, lowByte16(static_cast<uint16_t>(value)), shadow);
  writeShadowed(handle, static_cast<uint8_t>(reg + 1), highByte16(static_cast<uint16_t>(value)),
                static_cast<uint8_t>(shadow + 2));
}

void HVX5III165BASE::WriteSHR(hvxccd_handle* handle, uint32_t value) { writeShadowed16(handle, 0x05, value, 186); }

void HVX5III165BASE::WriteVerticalWindow(hvxccd_handle* handle, uint32_t start, uint32_t end) {
  writeShadowed16(handle, 0x0B, start, 190);
  writeShadowed16(handle, 0x0D, end, 194);
}

// Capped at 2047, the top of the offset range in kRanges; camoffset itself keeps the caller's
// value.
void HVX5III165BASE::WriteBlackLevel(hvxccd_handle* handle, uint32_t value) {
  writeShadowed16(handle, 0x23, std::min<uint32_t>(value, 2047), 166);
}

void HVX5III165BASE::WriteRedGain(hvxccd_handle* handle, uint32_t value) {
  writeShadowed16(handle, 0x32, std::min<uint32_t>(value, 4095), 170);
}

void HVX5III165BASE::WriteGreenGain(hvxccd_handle* handle, uint32_t value) {
  // Both green sites of the mosaic.
  writeShadowed16(handle, 0x34, std::min<uint32_t>(value, 4095), 174);
  writeShadowed16(handle, 0x38, std::min<uint32_t>(value, 4095), 178);
}

void HVX5III165BASE::WriteBlueGain(hvxccd_handle* handle, uint32_t value) {
  writeShadowed16(handle, 0x36, std::min<uint32_t>(value, 4095), 182);
}

// The register is one byte wide. Without the cap a gain of 256 would wrap to 0; with it, 256 goes
// out as 255.
void HVX5III165BASE::WriteFPGAGain(hvxccd_handle* handle, uint32_t value) {
  writeFPGARegister(handle, 18, static_cast<uint8_t>(std::min<uint32_t>(value, 255)));
}

// Changes the FPGA clock and pllratio together, because the exposure arithmetic divides by
// pllratio. The timing is not recomputed here; callers do that afterwards.
void HVX5III165BASE::SelectReadoutClock(hvxccd_handle* handle, uint8_t mode) {
  writeFPGARegister(handle, 11, mode);
  pllratio = mode == 3 ? kClock16 : kClock25;
}

void HVX5III165BASE::ApplyReadoutClock(hvxccd_handle* handle) { SelectReadoutClock(handle, cambits == 8 ? 2 : 3); }

// Fills the FPGA registers just outside the banks of writeShadowed16: 160 to 165 below them, 198
// and 199 above.
void HVX5III165BASE::InitShadowRegisterMap(hvxccd_handle* handle) {
  static constexpr uint8_t kMap[][2] = {{160, 0}, {161, 12}, {162, 1}, {163, 2},
                                        {164, 1}, {165, 2},  {198, 1}, {199, 2}};
  for (const auto& [reg, value] : kMap) writeFPGARegister(handle, reg, value);
}

void HVX5III165BASE::WriteSensorInitTable(hvxccd_handle* handle) {
  // Register i takes row i: rows of independent writes, the known ones sent in order.
  for (size_t reg = 0; reg < kHvx5iii165DefaultRegisters.size(); ++reg)
    if (kHvx5iii165DefaultRegisters[reg].known)
      WriteSensorRegister(handle, static_cast<uint8_t>(reg), kHvx5iii165DefaultRegisters[reg].value);
  // Follows the table so that its values win, and keeps its order because registers recur: 0x00
  // goes through 0x0C, 0x0E and 0x0C again, and 0x01 takes 0x54 before it ends at 2.
  for (const auto& [reg, value] : kInitPairs) WriteSensorRegister(handle, reg, value);
}

// Reads vmax_ref, so InitChipRegs sets that first. For the full readout of 3378 rows it is 3500,
// and registers 50 and 51 receive 3488.
void HVX5III165BASE::InitTimingRegisters(hvxccd_handle* handle) {
  WriteSHR(handle, 1);
  InitShadowRegisterMap(handle);
  writeFPGAReg50_51(handle, static_cast<uint16_t>(vmax_ref - 12));
  writeFPGAReg52_53(handle, 58);
  writeFPGAReg56(handle, 1);
  writeFPGAReg54(handle, 1);
}

// Keeps FPGA register 35 clear from the start until all else is written, and sets it as the last
// step.
void HVX5III165BASE::InitSensor(hvxccd_handle* handle) {
  writeFPGAReg54(handle, 0);
  clearFPGAReg35(handle);
  setFPGAReg30(handle);
  writeFPGAReg31_33(handle, 60000);
  writeFPGAReg41_44(handle, 0xFFFFFFFF);
  ApplyReadoutClock(handle);
  pulseFPGAReg0(handle);
  writeFPGAReg26_29(handle, hmax_ref);
  writeFPGAReg22_25(handle, vmax_ref);
  WriteSensorInitTable(handle);
  // These must come after the table, which has just overwritten the black level in 0x23 and 0x24
  // and zeroed the colour gains in 0x32 to 0x39. Gain goes before the white balance because, for
  // single frames, it replaces the three colour values that the next calls send.
  SetChipOffset(handle, camoffset);
  SetChipGain(handle, camgain);
  SetChipWBBlue(handle, camblue2green);
  SetChipWBRed(handle, camred2green);
  SetChipWBGreen(handle, camgreen);
  WriteSensorRegister(handle, 0x01, 2);
  clearFPGAReg36(handle);
  writeFPGAReg8(handle, 0);
  InitShadowRegisterMap(handle);
  setFPGAReg35(handle);
}

// Returns 0, or the code of the first setter that fails, with the later ones not run. Settings
// made earlier, such as offset and gain, fall back to the start values of ResetParameters.
uint32_t HVX5III165BASE::InitChipRegs(hvxccd_handle* handle) {
  HVX165_LOG("InitChipRegs", "InitChipRegs");
  ResetParameters();
  // Live frames leave the overscan margins out of the image size. Single frames keep the whole
  // readout as the image and note the part inside the margins in the onlyStart and onlySize
  // members.
  if (live()) {
    ccdimagew = kReadoutWidth - overscanleft - overscanright;
    ccdimageh = kReadoutHeight - overscantop - overscanbottom;
  } else {
    ccdimagew = kReadoutWidth;
    ccdimageh = kReadoutHeight;
    onlyStartX = overscanleft;
    onlyStartY = overscantop;
    onlySizeX = kReadoutWidth - overscanleft - overscanright;
    onlySizeY = kReadoutHeight - overscantop - overscanbottom;
  }
  camx = ccdimagew;
  camy = ccdimageh;
  ccdpixelw = ccdpixelh = 4.8;
  ccdchipw = ccdimagew * 4.8 / 1000;
  ccdchiph = ccdimageh * 4.8 / 1000;
  HVX165_LOG("InitChipRegs", "InitChipRegs: ccdimagew  x ccdimageh  : %d x %d\n", ccdimagew, ccdimageh);
  HVX165_LOG("InitChipRegs", "InitChipRegs: onlyStartX x onlyStartY : %d x %d\n", onlyStartX, onlyStartY);
  HVX165_LOG("InitChipRegs", "InitChipRegs: onlySizeX  x onlySizeY  : %d x %d\n", onlySizeX, onlySizeY);
  HVX165_LOG("InitChipRegs", "InitChipRegs: camx       x camy       : %d x %d\n", camx, camy);
  hmax_ref = 720;
  vmax_ref = ccdimageh + kFrameRowsOverhead;
  InitTimingRegisters(handle);
  InitSensor(handle);

  struct Step {
    int control;  // -1: always
    std::function<uint32_t()> set;
    const char* failure;
  };
  // The lambdas read the members when they run, not when the list is built, so a step sees what
  // earlier steps stored: the white balance steps send the colour values that the gain step may
  // have replaced. The region comes early because it sets the frame length used by the exposure.
  const Step steps[] = {
      {CONTROL_SPEED, [&] { return SetChipSpeed(handle, usbspeed); },
       "HVXCCD|HVX5III165BASE|InitChipRegs|InitChipRegs SetChipSpeed error"},
      {-1, [&] { return SetChipResolution(handle, 0, 0, binnedWindowWidth(), binnedWindowHeight()); },
       "HVXCCD|HVX5III165BASE|InitChipRegs|InitChipRegs SetChipResolution error"},
      {CONTROL_USBTRAFFIC, [&] { return SetChipUSBTraffic(handle, usbtraffic); },
       "HVXCCD|HVX5III165BASE|InitChipRegs|InitChipRegs SetChipUSBTraffic error"},
      {CONTROL_GAIN, [&] { return SetChipGain(handle, camgain); },
       "HVXCCD|HVX5III165BASE|InitChipRegs|InitChipRegs SetChipGain error"},
      {CONTROL_OFFSET, [&] { return SetChipOffset(handle, camoffset); },
       "HVXCCD|HVX5III165BASE|InitChipRegs|InitChipRegs SetChipOffset error"},
      {CONTROL_BITSMODE, [&] { return SetChipBitsMode(handle, cambits); },
       "HVXCCD|HVX5III165BASE|InitChipRegs|InitChipRegs SetChipBitsMode error"},
      {CONTROL_EXPOSETIME, [&] { return SetChipExposeTime(handle, camtime); },
       "HVXCCD|HVX5III165BASE|InitChipRegs|InitChipRegs SetChipExposeTime error"},
      {CONTROL_WBRED, [&] { return SetChipWBRed(handle, camred2green); },
       "HVXCCD|HVX5III165BASE|InitChipRegs|InitChipRegs SetChipWBRed error"},
      {CONTROL_WBGREEN, [&] { return SetChipWBGreen(handle, camgreen); },
       "HVXCCD|HVX5III165BASE|InitChipRegs|InitChipRegs SetChipWBGreen error"},
      {CONTROL_WBBLUE, [&] { return SetChipWBBlue(handle, camblue2green); },
       "HVXCCD|HVX5III165BASE|InitChipRegs|InitChipRegs SetChipWBBlue error"},
      {CONTROL_COOLTARGETTEMP, [&] { return SetChipCoolPWM(handle, 0); },
       "HVXCCD|HVX5III165BASE|InitChipRegs|SetChipCoolPWM error"},
  };
  for (const Step& step : steps) {
    // IsChipHasFunction answers 0 for a supported control; others are passed over without counting
    // as a failure.
    if (step.control >= 0 && IsChipHasFunction(static_cast<CONTROL_ID>(step.control)) != 0) continue;
    if (const uint32_t r = step.set(); r != 0) {
      hvxccd_log(4, "%s", step.failure);
      return r;
    }
  }
  return 0;
}

uint32_t HVX5III165BASE::SetChipOffset(hvxccd_handle* handle, double offset) {
  camoffset = offset;
  WriteBlackLevel(handle, count_of(offset));
  HVX165_LOG("SetChipOffset", "camoffset %f", offset);
  return 0;
}

// Live, the gain goes to the FPGA alone and the colour gains stay as they are: 10 puts 10 in FPGA
// register 18. For single frames, 2000 goes into red, green and blue while the FPGA gets 1, and
// any white balance set before is replaced.
uint32_t HVX5III165BASE::SetChipGain(hvxccd_handle* handle, double gain) {
  if (live()) {
    camgain = gain;
  } else {
    // Single frames take their gain in the colour gains, the FPGA's at 1.
    camred2green = camgreen = camblue2green = gain;
    camgain = 1;
    WriteRedGain(handle, count_of(gain));
    WriteGreenGain(handle, count_of(gain));
    WriteBlueGain(handle, count_of(gain));
  }
  WriteFPGAGain(handle, count_of(camgain));
  // Puts back the caller's gain, since camgain may hold the 1 meant for the FPGA register.
  camgain = gain;
  HVX165_LOG("SetChipGain", "camgain %f", gain);
  return 0;
}

// Shares its sensor register with the gain of single frames, so in that mode the later of the two
// calls decides.
uint32_t HVX5III165BASE::SetChipWBRed(hvxccd_handle* handle, double red) {
  camred2green = red;
  HVX165_LOG("SetChipWBRed", "SetChipWBRed %f", red);
  WriteRedGain(handle, count_of(red));
  return 0;
}

uint32_t HVX5III165BASE::SetChipWBGreen(hvxccd_handle* handle, double green) {
  camgreen = green;
  HVX165_LOG("SetChipWBGreen", "SetChipWBGreen %f", green);
  WriteGreenGain(handle, count_of(green));
  return 0;
}

uint32_t HVX5III165BASE::SetChipWBBlue(hvxccd_handle* handle, double blue) {
  camblue2green = blue;
  HVX165_LOG("SetChipWBBlue", "SetChipWBBlue %f", blue);
  WriteBlueGain(handle, count_of(blue));
  return 0;
}

// Outside live mode the traffic is dropped and stored as 0, which leaves the line length at
// hmax_ref.
uint32_t HVX5III165BASE::SetChipUSBTraffic(hvxccd_handle* handle, uint32_t traffic) {
  usbtraffic = live() ? traffic : 0;
  SetChipExposeTime(handle, camtime);
  pulseFPGAReg1(handle);
  HVX165_LOG("SetChipUSBTraffic", "SetChipUSBTraffic %d", usbtraffic);
  return 0;
}

// Any depth other than 8 is taken as 16, with 12 significant bits.
uint32_t HVX5III165BASE::SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) {
  if (bits == 8) {
    cambits = 8;
    chipoutputbits = 8;
    actualbits = 8.0;
    HVX165_LOG("SetChipBitsMode", "8bits mode");
  } else {
    chipoutputbits = 12;
    cambits = 16;
    actualbits = 12.0;
    HVX165_LOG("SetChipBitsMode", "16bits mode");
  }
  setFPGAOutputBits(handle, cambits == 8 ? 8 : 16);
  // Needs the new cambits, and the exposure below needs the pllratio chosen here, so the three
  // steps keep this order.
  ApplyReadoutClock(handle);
  SetChipExposeTime(handle, camtime);
  return 0;
}

uint32_t HVX5III165BASE::SetDDR(hvxccd_handle* handle, double value) {
  HVX165_LOG("SetDDR", " SetDDR %f", value);
  ddronoff = value != 0 ? 1 : 0;
  ApplyReadoutClock(handle);
  SetChipExposeTime(handle, camtime);
  return 0;
}

uint32_t HVX5III165BASE::GetExtraControlValue() { return 10000; }

// Null pointers are allowed and skipped for the gain. Its maximum follows the place where
// SetChipGain puts it: one byte in the FPGA when live, the colour gains otherwise.
uint32_t HVX5III165BASE::GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) {
  if (id == CONTROL_GAIN) {
    if (min) *min = 1;
    if (max) *max = live() ? 255 : 4020;
    if (step) *step = 1;
    return 0;
  }
  const uint32_t r = rangeFromTable(kRanges, id, min, max, step);
  if (r != 0) HVX165_LOG("GetControlMinMaxStepValue", "GetControlMinMaxStepValue");
  return r;
}

// Live, the sensor reads just the rows of the region and its margins. For single frames it reads
// everything, and the region is a cut-out of that readout. A region outside the sensor returns
// kFail before any member or register changes.
uint32_t HVX5III165BASE::SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                                           uint32_t ysize) {
  HVX165_LOG("SetChipResolution", "SetChipResolution: x = %d,y = %d, xsize = %d, ysize = %d\n", x, y, xsize, ysize);
  if (!regionFitsSensor(x, y, xsize, ysize)) {
    HVX165_LOG("SetChipResolution", "(x %d + xsize %d) * camxbin %d > %d || (y %d + ysize %d) * camybin %d > %d", x,
               xsize, camxbin, ccdimagew, y, ysize, camybin, ccdimageh);
    return kFail;
  }
  // Within the sensor, every product fits 32 bits.
  unbinningx = x * camxbin;
  unbinningy = y * camybin;
  unbinningxsize = roixsize = xsize * camxbin;
  unbinningysize = roiysize = ysize * camybin;
  camx = xsize;
  camy = ysize;
  // Comes before the margins are used below for the output height and the start of the region.
  setOverscanArea({4, 66, 4936, 3302});
  chipoutputx = chipoutputy = 0;
  chipoutputsizex = kReadoutWidth;
  if (live()) {
    chipoutputsizey = unbinningysize + overscantop + overscanbottom;
    roixstart = unbinningx + overscanleft;
    roiystart = overscantop;
    // A live region of 1000 rows gives 1122 lines, a shorter frame and so a higher rate than the
    // 3500 lines used for single frames.
    vmax_ref = unbinningysize + kFrameRowsOverhead;
  } else {
    chipoutputsizey = kReadoutHeight;
    // With ignoreoverscan the caller's coordinates count from inside the margins, so the margins
    // are added; otherwise they count from the corner of the readout.
    roixstart = ignoreoverscan ? unbinningx + overscanleft : unbinningx;
    roiystart = ignoreoverscan ? unbinningy + overscantop : unbinningy;
    vmax_ref = kReadoutHeight + kFrameRowsOverhead;
    WriteVerticalWindow(handle, 0, 3346);
  }
  writeFPGAReg50_51(handle, static_cast<uint16_t>(vmax_ref - 12));
  writeFPGAReg52_53(handle, 58);
  // Picks up the new vmax_ref and, when live, also sends the vertical window, which the live
  // branch above does not write.
  SetChipExposeTime(handle, camtime);
  totalp = 1;
  readp = 1;
  psize = static_cast<uint32_t>(uint64_t{chipoutputsizex} * chipoutputsizey * cambits / 8);
  clampRegionToReadout("HVX5III165BASE");
  return 0;
}

// Computes the timing in both modes but writes registers only in live mode; BeginSingleExposure
// works it out again for its own clock.
uint32_t HVX5III165BASE::SetChipExposeTime(hvxccd_handle* handle, double microseconds) {
  camtime = microseconds;
  hmax = hmax_ref + usbtraffic * (is_superspeed ? 256 : 768);
  vmax = vmax_ref;
  // The exposure runs from line shr to the end of the frame. With hmax 720 and the slower clock a
  // line lasts 43.19 us, so 20000 us make 463.06 lines, and a frame of 1122 lines gives shr = 658.
  shr = line_of(vmax - camtime / hmax / pllratio);
  if (live()) {
    if (shr > 0 && static_cast<uint32_t>(shr) <= vmax) {
      writeFPGAReg54(handle, 0);
      WriteSensorRegister(handle, 0x00, 12);
      WriteSHR(handle, static_cast<uint32_t>(shr));
      writeFPGAReg56(handle, 1);
      writeFPGAReg8(handle, 0);
    } else {
      // Longer than a frame: the FPGA lets the sensor integrate whole frame periods.
      sleepframes = static_cast<uint16_t>(
          std::max<int64_t>(hvxccd_saturate(camtime / (static_cast<double>(vmax) * hmax * pllratio), 0, 0xFFFF), 2));
      // One second does not fit a frame of 1122 lines, which lasts 48461 us: sleepframes becomes
      // 20 and shr its smallest value. Times just over one frame are raised to 2 periods.
      shr = 1;
      WriteSHR(handle, 1);
      writeFPGAReg56(handle, sleepframes);
      writeFPGAReg54(handle, 1);
      writeFPGAReg8(handle, 1);
    }
    clearFPGAReg35(handle);
    writeFPGAReg26_29(handle, hmax);
    writeFPGAReg22_25(handle, vmax);
    // The start is rounded up to an even row: 100 stays 100 and 101 becomes 102.
    WriteVerticalWindow(handle, (unbinningy + 1) & ~1u, unbinningysize + 60);
    setFPGAReg35(handle);
  }
  HVX165_LOG("SetChipExposeTime", "SetChipExposeTime: time: %f, pllratio: %f, vmax: %d, hmax: %d, shr: %d\n", camtime,
             pllratio, vmax, hmax, shr);
  return 0;
}

// Does nothing for single frames. Timing and gains are sent by their setters, so the only task
// left is to start a transfer when the frame's size or depth changed or none is running.
void HVX5III165BASE::UpdateParameters(hvxccd_handle* handle) {
  if (!live()) return;
  if (chipoutputsizex == lastchipoutputsizex && chipoutputsizey == lastchipoutputsizey &&
      chipoutputbits == lastchipoutputbits && liverunning != 0)
    return;
  lastchipoutputsizex = chipoutputsizex;
  lastchipoutputsizey = chipoutputsizey;
  lastchipoutputbits = chipoutputbits;
  // The transfer carries whole bytes, so 12-bit samples are counted as 16.
  const uint32_t depth = rounded_bits(chipoutputbits);
  InitAsyQCamLive(handle, chipoutputsizex, chipoutputsizey, depth,
                  static_cast<uint32_t>(uint64_t{chipoutputsizex} * chipoutputsizey * depth / 8));
  BeginAsyQCamLive(handle);
  liverunning = 1;
}

uint32_t HVX5III165BASE::BeginSingleExposure(hvxccd_handle* handle) {
  // Must be lowered before the counting thread starts, as its loop ends as soon as it sees 1.
  flagquit = 0;
  HVX165_LOG("BeginSingleExposure", "BeginSingleExposure   START");
  HVX165_LOG("BeginSingleExposure", "BeginSingleExposure");
  // Single frames always take the 16.67 MHz clock.
  SelectReadoutClock(handle, 3);
  // Recomputed from the references because the clock chosen above may differ from the one
  // SetChipExposeTime used.
  hmax = hmax_ref + usbtraffic * 256;
  vmax = vmax_ref;
  shr = line_of(vmax - camtime / hmax / pllratio);
  sleepframes = static_cast<uint16_t>(hvxccd_saturate(camtime / (static_cast<double>(vmax) * hmax * pllratio), 0, 0xFFFF));
  HVX165_LOG("BeginSingleExposure", "BeginSingleExposure   MID1");
  if (shr != lastshr || sleepframes != lastsleepframes) {
    // The shadows take the computed values, before the branches below adjust them. One second at
    // 3500 lines computes shr = -19652 and 6 periods; the same exposure again compares equal and
    // skips these writes, although the sensor was sent 1.
    lastshr = shr;
    lastsleepframes = sleepframes;
    if (shr > 0 && static_cast<uint32_t>(shr) <= vmax) {
      if (sleepframes == 0) sleepframes = 1;
      writeFPGAReg54(handle, 0);
      WriteSensorRegister(handle, 0x00, 12);
      WriteSHR(handle, static_cast<uint32_t>(shr));
      writeFPGAReg8(handle, 0);
      writeFPGAReg56(handle, 1);
    } else {
      sleepframes = std::max<uint16_t>(sleepframes, 2);
      shr = 1;
      clearFPGAReg35(handle);
      WriteSHR(handle, 1);
      writeFPGAReg56(handle, sleepframes);
      writeFPGAReg54(handle, 1);
      writeFPGAReg8(handle, 1);
    }
    // One more than the number of periods: 7 for that one-second exposure, and 2 for one that fits
    // a single frame, where sleepframes was raised from 0 to 1.
    writeFPGAReg37_38(handle, static_cast<uint16_t>(sleepframes + 1));
    setFPGAReg36(handle);
    writeFPGAReg55(handle, 2);
  }
  HVX165_LOG("BeginSingleExposure", "BeginSingleExposure   MID2");
  setFPGAReg35(handle);
  hvxccd_sleepMs(10);
  // Line and frame length are written while register 35 is clear; the pulse on register 1 and the
  // final set follow once both are in place.
  clearFPGAReg35(handle);
  writeFPGAReg26_29(handle, hmax);
  writeFPGAReg22_25(handle, vmax);
  pulseFPGAReg1(handle);
  setFPGAReg35(handle);
  ThreadCountExposureTimeStart(handle);
  singleframestate = 1;
  HVX165_LOG("BeginSingleExposure", "BeginSingleExposure   END");
  return 0;
}

// The thread uses this object and the handle until it ends, so neither may go away while it runs.
void HVX5III165BASE::ThreadCountExposureTimeStart(hvxccd_handle* handle) {
  startCountingThread(handle, "HVX5III165BASE", [this, handle] { ThreadCountExposureTime(handle); });
}

// Reads the DDR fill level every 30 ms and counts how often in a row it repeats without being 0,
// the sign that no more data is arriving. Readings of 0, 500, 800, 800, 800 leave
// ddrsteadyreadings at 2. It ends within about one poll after flagquit becomes 1.
void HVX5III165BASE::ThreadCountExposureTime(hvxccd_handle* handle) {
  HVX165_LOG("ThreadCountExposureTime", "ThreadCancelExposingAndReadout");
  HVXCCDCameraSlot* s = hvxccd_slotOf(handle);
  ddrsteadyreadings = 0;
  uint32_t previous = 0;
  while (flagquit != 1) {
    hvxccd_sleepMs(kCountPollMs);
    uint8_t b[3] = {};
    if (vendRXD_Ex(handle, 0xBC, 0, 4, b, 3) != 0) {
      HVX165_LOG("ThreadCountExposureTime", " vendRXD_Ex ERROR");
      // A failed read leaves the level and the count as they were, so one lost answer does not
      // restart the count.
      continue;
    }
    // Three bytes, highest first: 1, 2, 3 make 66051.
    const uint32_t level = uint32_t{b[0]} << 16 | uint32_t{b[1]} << 8 | b[2];
    ddrbuffercap = level;
    if (level == previous && level != 0)
      ++ddrsteadyreadings;
    else
      ddrsteadyreadings = 0;
    previous = level;
  }
  // The last act of the thread, so the flag does not drop while the loop still uses the handle.
  if (s) s->countThreadRunning = 0;
}

uint32_t HVX5III165BASE::GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height,
                                        uint32_t* bpp, uint32_t* channels, uint8_t* frame) {
  HVX165_LOG("GetSingleFrame", "GetSingleFrame   START");
  if (!singleFrameOutputs("HVX5III165BASE", width, height, bpp, channels)) return kFail;
  badframenum = 0;
  // The null test comes first, so without a buffer the DDR memory is not read.
  if (!frame || !readFrameFromDDR(handle, 1)) {
    HVX165_LOG("GetSingleFrame", "GetSingleFrame no whole frame in the DDR read");
    return kFail;
  }
  if (debayeronoff)
    HVX165_LOG("GetSingleFrame", "debayer");
  else
    HVX165_LOG("GetSingleFrame", "no debayer");
  const uint32_t result = deliverFrame(chipFrameStep(), frame);
  // Reached once a frame was read, whatever deliverFrame returned; the failures above leave the
  // state unchanged.
  singleframestate = 5;
  HVX165_LOG("GetSingleFrame", "GetSingleFrame   END");
  return result;
}

uint32_t HVX5III165BASE::BeginLiveExposure(hvxccd_handle* handle) {
  flagquit = 0;
  HVX165_LOG("BeginLiveExposure", "BeginLiveExposure");
  UpdateParameters(handle);
  // Runs after the update, so frames queued before this start are not handed out as new ones.
  hvxccd_clearFrameQueue(handle);
  return 0;
}

// Ends the transfer itself, not just the delivery. Clearing liverunning makes the next
// BeginLiveExposure start a new one even when size and depth are unchanged.
uint32_t HVX5III165BASE::StopLiveExposure(hvxccd_handle* handle) {
  HVX165_LOG("StopLiveExposure", "StopLiveExposure");
  StopAsyncLive(handle);
  liverunning = 0;
  flagquit = 1;
  return 0;
}
