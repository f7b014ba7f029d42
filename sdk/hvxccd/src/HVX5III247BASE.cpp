/*
 * Turns the wanted exposure, region, gain and offset into register writes for the sensor and the
 * FPGA. InitChipRegs resets the settings, picks the live or single-frame geometry and programs
 * both chips; SetChipResolution then derives the frame length vmax_ref from the region, and
 * SetChipExposeTime_Internal turns that length into a shutter line or, for long exposures, a count
 * of frames. The setters keep the value asked for in members such as camtime and camgain, so the
 * timing can be worked out again when the region or the traffic changes. InitChipRegs has to come
 * first, because the later calls build on the references it stores.
 */
#include "sdk/hvxccd/src/HVX5III247BASE.h"

#include <algorithm>

#include "sdk/hvxccd/src/CMOSDLL.h"
#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"

// The operation and the format must be string literals, since they are joined to the prefix at
// compile time; __VA_OPT__ drops the comma when a line has no arguments.
#define HVX247_LOG(operation, format, ...) \
  hvxccd_log(4, "HVXCCD|HVX5III247BASE|" operation "|" format __VA_OPT__(, ) __VA_ARGS__)

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;
constexpr uint32_t kWidth = 6088, kHeight = 4052;
constexpr double kPixel = 3.91;
// The line width in groups of eight pixels, 6088 / 8 = 761, which is the form the FPGA set-up and
// registers 47/48 take.
constexpr uint16_t kWidth8 = kWidth / 8;
constexpr uint32_t kFlushExposuresUs[] = {100000, 600000};

constexpr Control_Range kRanges[] = {
    {CONTROL_BRIGHTNESS, -1, 1, 0.1},   {CONTROL_CONTRAST, -1, 1, 0.1},
    {CONTROL_WBRED, 1, 255, 1},         {CONTROL_WBBLUE, 1, 255, 1},
    {CONTROL_WBGREEN, 1, 255, 1},       {CONTROL_GAMMA, 0, 2, 0.1},
    {CONTROL_GAIN, 0, 4095, 1},         {CONTROL_OFFSET, 0, 255, 1},
    {CONTROL_EXPOSETIME, 1, 3.6e9, 1},  {CONTROL_BITSMODE, 8, 16, 8},
    {CONTROL_USBTRAFFIC, 0, 60, 1},     {CONTROL_COOLTEMP, -50, 50, 0.5},
    {CONTROL_COOLPWM, 0, 255, 1},       {CONTROL_SETCOOLPWM, 0, 255, 1},
    {CONTROL_COOLTARGETTEMP, -50, 50, 0.5},
};

// A caller's value as the integer the registers take (held to the 32-bit range).
int32_t int_of(double v) { return static_cast<int32_t>(hvxccd_saturate(v, INT32_MIN, INT32_MAX)); }
// The fraction is cut off and the ends are held, so a colour gain of 1.0 is sent as 1 and one of
// 300 as 255.
uint8_t byte_of(double v) { return static_cast<uint8_t>(hvxccd_saturate(v, 0, 255)); }

// The second area is the effective one: the width less the 56 left and 8 right columns gives 6024,
// and the height less the 28 top rows gives 4024. It has to agree with the margins the constructor
// sets.
constexpr Flush_Geometry kGeometry{"HVX5III247BASE", kWidth, kHeight, kHeight + 144,
                                   {8, 40, 36, 4000}, {56, 28, kWidth - 64, kHeight - 28}, true, false};

}  // namespace

// The start-up bursts (start register, values). Only the rows below are known: the register
// block start (0x00), the gain (0x08) and shutter (0x04) codes, and in the 0x10 burst the
// window, 0x19 and the offset; every other value is not, and its burst is not sent.
const std::array<Sensor_Burst, 24> k247SensorBursts = [] {
  // Values are indexed by register number less the burst's start, so register 0x19 sits at index 9
  // and 0x1B at index 11. The first four are the window registers 0x10 to 0x13 that SetCMOSCrop
  // writes later.
  Sensor_Burst window = unknown_burst(0x10, 20);
  for (uint8_t i = 0; i < 4; ++i) window.values[i] = given<uint8_t>(0);
  window.values[0x19 - 0x10] = given<uint8_t>(0x1E);
  window.values[0x1B - 0x10] = given<uint8_t>(0x90);
  window.values[0x1C - 0x10] = given<uint8_t>(0x01);
  // The array size is part of the type declared in the header, so adding or removing a row means
  // changing the 24 in both places.
  return std::array<Sensor_Burst, 24>{
      known_burst(0x00, 4, 0x24, 0, 0, 2, 0, 0, 0),
      unknown_burst(0x06, 2),
      window,
      unknown_burst(0x25, 7),
      unknown_burst(0x3D, 2),
      unknown_burst(0x41, 1),
      unknown_burst(0x43, 2),
      unknown_burst(0x47, 3),
      unknown_burst(0x4C, 2),
      unknown_burst(0x4F, 2),
      unknown_burst(0x53, 2),
      unknown_burst(0x56, 3),
      unknown_burst(0x5A, 2),
      unknown_burst(0x61, 3),
      unknown_burst(0x73, 8),
      unknown_burst(0x82, 1),
      unknown_burst(0x8A, 1),
      unknown_burst(0x8D, 2),
      unknown_burst(0xDF, 2),
      unknown_burst(0xCB, 1),
      unknown_burst(0xCE, 1),
      known_burst(0x08, 0, 0),
      known_burst(0x04, 2, 0),
      unknown_burst(0xBA, 2),
  };
}();

// The geometry starts as the whole array, which makes the chip 6088 x 3.91 / 1000 = 23.80 mm wide;
// InitChipRegs sets it again once the stream mode is known.
HVX5III247BASE::HVX5III247BASE() : Flush_Ddr_Sensor(kGeometry) {
  HVX247_LOG("HVX5III247BASE", " HVX5III247BASE()");
  marginleft = 56;
  marginbottom = 0;
  margintop = 28;
  marginright = 8;
  ccdimagew = kWidth;
  ccdimageh = kHeight;
  ccdpixelw = ccdpixelh = kPixel;
  ccdchipw = ccdimagew * kPixel / 1000;
  ccdchiph = ccdimageh * kPixel / 1000;
  camx = ccdimagew;
  camy = ccdimageh;
  camred2green = camblue2green = camgreen = 1.0;
}

HVX5III247BASE::~HVX5III247BASE() = default;

// Brings the software state back to its start values without touching the camera; InitSensor sends
// the gain, offset and colour gains afterwards. Setting lastshr to -1 makes the next short single
// exposure count as changed, because its shutter line is above 4.
void HVX5III247BASE::ResetParameters() {
  oldchipoutputsizex = oldchipoutputsizey = oldchipoutputbits = 0xFFFFFFFF;
  lastshr = -1;
  shr = 1;
  vmax = 8000;
  hmax = 960;
  pllratio = 0.04;
  liverunning = 0;
  updateskipframes = 1;
  camviewmode = 0;
  camred2green = camgreen = camblue2green = 1.0;
  camgain = 1000.0;
  ddronoff = 1;
  camoffset = live() ? 0 : 50;
}

// pllratio is the factor between line-length clocks and microseconds, so it has to follow the
// speed written to register 11. The timing is not recomputed here: a new speed reaches the shutter
// with the next exposure calculation.
void HVX5III247BASE::SetReadoutSpeed(hvxccd_handle* handle, uint8_t speed) {
  writeFPGARegister(handle, 11, speed);
  pllratio = speed == 3 ? 0.030030030030030033 : speed == 4 ? 0.04 : 0.02;
}

// Fills pairs 0, 5 to 12 and 19. The gain, offset, shutter and window writes pass 1, 3, 13, 15 and
// 17 as their last argument, so a new pair must keep clear of those.
void HVX5III247BASE::InitReplayPairs(hvxccd_handle* handle) {
  writeReplayPair(handle, 0, 0x00, 4);
  for (uint8_t pair = 5; pair <= 12; ++pair) writeReplayPair(handle, pair, 0x01, 1);
  writeReplayPair(handle, 19, 0x01, 1);
}

// Codes outside 0..4095 become the highest gain: 1000 is sent as it is, while 5000 and -1 both go
// out as 4095.
void HVX5III247BASE::WriteGainRegs(hvxccd_handle* handle, int32_t value) {
  // Negative values, taken as unsigned, are as far out as the large ones.
  const uint32_t code = value < 0 || value > 4095 ? 4095 : static_cast<uint32_t>(value);
  writeReplayed16(handle, 0x08, code, 1);
}

void HVX5III247BASE::WriteOffsetRegs(hvxccd_handle* handle, int32_t value) {
  writeReplayed16(handle, 0x1B, static_cast<uint32_t>(value), 3);
}

void HVX5III247BASE::WriteSHR(hvxccd_handle* handle, uint32_t value) { writeReplayed16(handle, 0x04, value, 13); }

// The start row and the row count are separate 16-bit values at 0x10 and 0x12. Callers pass the
// count with the extra readout rows already added, not the bare region height.
void HVX5III247BASE::SetCMOSCrop(hvxccd_handle* handle, uint32_t startrow, uint32_t rows) {
  writeReplayed16(handle, 0x10, startrow, 15);
  writeReplayed16(handle, 0x12, rows, 17);
}

// Register 0x19 is written after the bursts so that 0x30 is the value that stays, whatever the
// table holds for it.
void HVX5III247BASE::WriteSensorTable(hvxccd_handle* handle) {
  writeBursts(handle, k247SensorBursts);
  writeCmosRegister(handle, 0x19, 0x30);
  writeCmosRegister(handle, 0x01, 0x01);
}

// Programs the FPGA first, then the sensor, then the stored gains and offset, and sets register 35
// last, when the other values are in place. The settings must have been reset before, as the
// members are sent as they stand.
void HVX5III247BASE::InitSensor(hvxccd_handle* handle) {
  // The line length of 1280 clocks stays the base of the later timing, while SetChipResolution
  // replaces the frame length of 8016 with one that fits the region.
  hmax_ref = 1280;
  vmax_ref = 8016;
  initFpga(handle, 3, kHeight, kWidth8);
  WriteSensorTable(handle);
  SetChipOffset(handle, camoffset);
  SetChipGain(handle, camgain);
  SetChipWBRed(handle, camred2green);
  SetChipWBGreen(handle, camgreen);
  SetChipWBBlue(handle, camblue2green);
  writeCmosRegister(handle, 0x01, 0x01);
  clearFPGAReg36(handle);
  writeFPGAReg8(handle, 0);
  InitReplayPairs(handle);
  setFPGAReg35(handle);
}

uint32_t HVX5III247BASE::InitChipRegs(hvxccd_handle* handle) {
  HVX247_LOG("InitChipRegs", "InitChipRegs");
  // The steps below depend on this order: the reset fills the members that InitSensor sends, and
  // the margins decide the image size that the chip dimensions and camx/camy are taken from.
  LowLevelA0(handle, 0, 1, 1, 0);
  ResetParameters();
  if (live()) {
    // Live frames are reported without the margins, 6024 x 4024. Single frames keep the full 6088
    // x 4052 and record the same inner area as the effective one.
    ccdimagew = kWidth - marginleft - marginright;
    ccdimageh = kHeight - margintop - marginbottom;
    HVX247_LOG("InitChipRegs", "InitChipRegs ccdimagew ccdimageh %d %d", ccdimagew, ccdimageh);
  } else {
    ccdimagew = kWidth;
    ccdimageh = kHeight;
    setEffectiveArea({marginleft, margintop, kWidth - marginleft - marginright, kHeight - margintop - marginbottom});
  }
  ccdpixelw = ccdpixelh = kPixel;
  ccdchipw = ccdimagew * kPixel / 1000;
  ccdchiph = ccdimageh * kPixel / 1000;
  camx = ccdimagew;
  camy = ccdimageh;
  initReadoutTiming(handle, 8000, 8);
  InitSensor(handle);
  return initSettings(handle, [&] { return SetChipGain(handle, camgain); });
}

// camoffset keeps the caller's fraction; only the register value is cut to an integer.
uint32_t HVX5III247BASE::SetChipOffset(hvxccd_handle* handle, double offset) {
  camoffset = offset;
  WriteOffsetRegs(handle, int_of(offset));
  HVX247_LOG("SetChipOffset", "camoffset %f", offset);
  return 0;
}

uint32_t HVX5III247BASE::SetChipGain(hvxccd_handle* handle, double gain) {
  camgain = gain;
  WriteGainRegs(handle, int_of(gain));
  HVX247_LOG("SetChipGain", "camgain %f", gain);
  return 0;
}

uint32_t HVX5III247BASE::SetChipWBRed(hvxccd_handle* handle, double red) {
  camred2green = red;
  HVX247_LOG("SetChipWBRed", "SetChipWBRed %f", red);
  writeFPGARegister(handle, 20, byte_of(red));
  return 0;
}

uint32_t HVX5III247BASE::SetChipWBGreen(hvxccd_handle* handle, double green) {
  camgreen = green;
  HVX247_LOG("SetChipWBGreen", "SetChipWBGreen %f", green);
  // Both green sites of the mosaic.
  writeFPGARegister(handle, 18, byte_of(green));
  writeFPGARegister(handle, 21, byte_of(green));
  return 0;
}

uint32_t HVX5III247BASE::SetChipWBBlue(hvxccd_handle* handle, double blue) {
  camblue2green = blue;
  HVX247_LOG("SetChipWBBlue", "SetChipWBBlue %f", blue);
  writeFPGARegister(handle, 19, byte_of(blue));
  return 0;
}

// A non-zero result from the table lookup means the control has no row in kRanges, and it is
// passed on to the caller.
uint32_t HVX5III247BASE::GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) {
  const uint32_t r = rangeFromTable(kRanges, id, min, max, step);
  if (r != 0)
    HVX247_LOG("GetControlMinMaxStepValue", "GetControlMinMaxStepValue");
  else if (id == CONTROL_WBRED || id == CONTROL_WBGREEN || id == CONTROL_WBBLUE)
    HVX247_LOG("GetControlMinMaxStepValue", " default RGB max min step %f %f %f", 255.0, 1.0, 1.0);
  return r;
}

uint32_t HVX5III247BASE::SetChipUSBTraffic(hvxccd_handle* handle, uint32_t traffic) {
  // Traffic lengthens the line in live mode, so the exposure has to be worked out again after this
  // change; otherwise the shutter line would still belong to the old line length.
  usbtraffic = live() ? traffic : 0;
  SetChipExposeTime(handle, camtime);
  pulseFPGAReg1(handle);
  HVX247_LOG("SetChipUSBTraffic", "SetChipUSBTraffic %d", usbtraffic);
  return 0;
}

uint32_t HVX5III247BASE::SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) {
  // cambits is the size of a stored sample and actualbits the significant part, so every depth
  // other than 8 gives 16-bit samples with 14 significant bits.
  if (bits == 8) {
    cambits = 8;
    chipoutputbits = 8;
    actualbits = 8.0;
    HVX247_LOG("SetChipBitsMode", "8bits mode");
  } else {
    chipoutputbits = 14;
    cambits = 16;
    actualbits = 14.0;
    HVX247_LOG("SetChipBitsMode", "16bits mode");
  }
  setFPGAOutputBits(handle, cambits);
  UpdateParameters(handle);
  return 0;
}

uint32_t HVX5III247BASE::SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                                           uint32_t ysize) {
  if (!takeRegion(x, y, xsize, ysize)) return kFail;
  // The readout adds 116 rows and the margins, and is never shorter than 300 rows.
  chipoutputsizey = std::max<uint32_t>(unbinningysize + margintop + marginbottom + 116, 300);
  // With 4024 unbinned rows the readout is 4024 + 28 + 0 + 116 = 4168 rows and vmax_ref is 2 x
  // 4168 + 32 = 8368. A region of 100 rows would give 244, is raised to 300, and gets a vmax_ref
  // of 632.
  if (live()) {
    roixstart = unbinningx + marginleft - 2;
    roiystart = margintop + 76;
    writeFPGAReg45_48(handle, kWidth8, static_cast<uint16_t>(chipoutputsizey));
    SetCMOSCrop(handle, unbinningy, chipoutputsizey);
    vmax_ref = 2 * chipoutputsizey + 32;
    HVX247_LOG("SetChipResolution", " Live Streaming mode chipoutputx=%d chipoutputy=%d", chipoutputx, chipoutputy);
    HVX247_LOG("SetChipResolution", " Live Streaming mode roixtat=%d roiystart=%d", roixstart, roiystart);
  } else {
    // Single frames skip the margins only when the overscan is to be ignored: column 0 of the
    // region then lies at readout column 56, otherwise at 0. The row start moves in the same way,
    // from 76 to 104.
    roixstart = ignoreoverscan ? unbinningx + marginleft : unbinningx;
    roiystart = ignoreoverscan ? margintop + 76 : 76;
    SetCMOSCrop(handle, unbinningy, chipoutputsizey);
    writeFPGAReg45_48(handle, kWidth8, static_cast<uint16_t>(chipoutputsizey));
    vmax_ref = 2 * chipoutputsizey + 32;
    HVX247_LOG("SetChipResolution", " cmos crop start,size %d %d", unbinningy, chipoutputsizey);
  }
  writeFPGAReg50_51(handle, static_cast<uint16_t>(vmax_ref - 16));
  writeFPGAReg52_53(handle, 8);
  // The shutter line is counted back from the frame length, so a new vmax_ref needs a new shutter
  // value even when the exposure time stays the same.
  SetChipExposeTime(handle, camtime);
  endRegion();
  return 0;
}

// Works out the line length, frame length and shutter line for the time in microseconds, then
// programs either a short exposure inside one frame or a long one over several. It doesn't store
// the time in camtime, which lets BeginSingleExposure use it for its dummy exposures.
void HVX5III247BASE::SetChipExposeTime_Internal(hvxccd_handle* handle, double us) {
  if (!live())
    hmax = hmax_ref;
  else if (is_superspeed == 1)
    hmax = hmax_ref + 256 * usbtraffic;
  else
    hmax = 5 * hmax_ref + 512 * usbtraffic;
  vmax = vmax_ref;
  // The lines exposed are us / (hmax x pllratio). With hmax 1280, pllratio 0.04 and vmax 8368, a
  // line takes 51.2 us, 100000 us needs 1953.1 lines, shr becomes 6414 and the sensor gets 6414 /
  // 2 - 2 = 3205.
  const double lines = vmax - us / hmax / pllratio;
  shr = static_cast<int32_t>(hvxccd_saturate(lines, INT32_MIN, INT32_MAX));
  // Above 4 the register value shr / 2 - 2 cannot go below zero. In the example a time of about
  // 428 ms or more no longer fits one frame and takes the long path.
  const bool short_exposure = shr > 4 && shr <= static_cast<int64_t>(vmax);
  if (live()) {
    HVX247_LOG("SetChipExposeTime", " hmax,hmax_ref,usbtraffic %d %d %d", hmax, hmax_ref, usbtraffic);
    if (short_exposure) {
      writeFPGAReg54(handle, 0);
      writeCmosRegister(handle, 0x00, 4);
      WriteSHR(handle, static_cast<uint32_t>(shr / 2 - 2));
      writeFPGAReg56(handle, 1);
      writeFPGAReg8(handle, 0);
      clearFPGAReg35(handle);
    } else {
      // The product is the FPGA's 32-bit frame period; none (a zero period) counts as one.
      const auto period = static_cast<uint32_t>(hvxccd_saturate(static_cast<double>(vmax) * hmax * pllratio, 1, 0xFFFFFFFF));
      sleepframes = static_cast<uint32_t>(hvxccd_saturate(us / period, 0, 0xFFFFFFFF));
      shr = 4;
      programLongFrames(handle, 0, true);
    }
    // The line and frame lengths follow the shutter set-up on both paths, and register 35 is set
    // last, after all the timing has been written.
    writeFPGAReg26_29(handle, hmax);
    writeFPGAReg22_25(handle, vmax);
    setFPGAReg35(handle);
  } else {
    sleepframes = static_cast<uint32_t>(hvxccd_saturate(us / (static_cast<double>(vmax) * hmax * pllratio), 0, 0xFFFFFFFF));
    HVX247_LOG("SetChipExposeTime", "  hmax %d vmax %d SHR %d frametime %d sleepframes %d", hmax, vmax, shr,
               static_cast<int>(vmax * hmax * pllratio), sleepframes);
    // An unchanged time leaves the sequencer as it is.
    if (shr != lastshr || sleepframes != lastsleepframes) {
      // The count is remembered before the minimum of one is applied below. Remembering the raised
      // value would make each repeat of a short exposure, whose fresh count is 0, look like a
      // change.
      lastshr = shr;
      lastsleepframes = sleepframes;
      if (short_exposure) {
        sleepframes = std::max<uint32_t>(sleepframes, 1);
        writeFPGAReg54(handle, 0);
        writeCmosRegister(handle, 0x00, 4);
        WriteSHR(handle, static_cast<uint32_t>(shr / 2 - 2));
        writeFPGAReg8(handle, 0);
        writeFPGAReg56(handle, 1);
      } else {
        programLongFrames(handle, 0, false);
      }
      armSingleShot(handle);
    }
    hvxccd_sleepMs(10);
    // Sent even when the time is unchanged, because vmax and hmax were recalculated above.
    writeFPGAReg26_29(handle, hmax);
    writeFPGAReg22_25(handle, vmax);
    pulseFPGAReg1(handle);
    setFPGAReg35(handle);
  }
  HVX247_LOG("SetChipExposeTime", "SetChipExposeTime %f,pllratio=%f,vmax = %d,hmax=%d,shr=%d", us, pllratio, vmax,
             hmax, shr);
}

uint32_t HVX5III247BASE::BeginSingleExposure(hvxccd_handle* handle) {
  // Cleared before anything waits, since a stop request left from an earlier exposure would
  // otherwise end the dummy-frame wait.
  flagquit = 0;
  HVX247_LOG("BeginSingleExposure", " BeginSingleExposure");
  writeFPGARegister(handle, 49, 1);
  if (roichanged == 1) {
    // The DDR memory still holds frames of the old window: two dummy exposures push them out.
    for (const uint32_t us : kFlushExposuresUs) {
      clearFPGAReg35(handle);
      SetChipExposeTime_Internal(handle, us);
      pulseFPGAReg1(handle);
      setFPGAReg35(handle);
      if (!waitForDummyFrame(handle, us)) return kFail;
      pulseFPGAReg1(handle);
    }
    // Cleared only after both dummy frames have arrived, so a failed wait leaves it set and the
    // next start flushes again. The dummies overwrote the timing, which is why the camera's own
    // time is programmed again.
    roichanged = 0;
    SetChipExposeTime_Internal(handle, camtime);
  }
  // The sequencer is restarted twice, each time by clearing register 35, pulsing register 1 and
  // setting 35 after 10 ms; the last setting starts the wanted frame.
  clearFPGAReg35(handle);
  pulseFPGAReg1(handle);
  hvxccd_sleepMs(10);
  setFPGAReg35(handle);
  hvxccd_sleepMs(10);
  clearFPGAReg35(handle);
  pulseFPGAReg1(handle);
  hvxccd_sleepMs(10);
  setFPGAReg35(handle);
  hvxccd_sleepMs(30);
  singleframestate = 1;
  return 0;
}

uint32_t HVX5III247BASE::BeginLiveExposure(hvxccd_handle* handle) {
  flagquit = 0;
  HVX247_LOG("BeginLiveExposure", "BeginLiveExposure");
  writeFPGARegister(handle, 49, 1);
  // Live mode needs no dummy exposures here: programming the time ends with register 35 set, and
  // UpdateParameters follows.
  SetChipExposeTime(handle, camtime);
  UpdateParameters(handle);
  return 0;
}
