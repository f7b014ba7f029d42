/*
 * Runs the cooled 178 cameras, where the FPGA times the sensor. SetChipExposeTime computes the
 * lengths and sends the shutter line and levels to the sensor; trigger and BeginLiveExposure then
 * pass hmax and vmax to the FPGA between clearing and setting register 35. A single exposure is
 * preceded by a short clearing frame that is read and dropped, and GetSingleFrame fetches the real
 * one from the DDR memory. flagquit links these calls: a start clears it, a stop or cancel sets
 * it, and BeginSingleExposure checks it after the clearing read.
 */
#include "sdk/hvxccd/src/VIR9VHX631RROJIZLY.h"

#include <algorithm>

#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"

#define COOL178_LOG(operation, format, ...) \
  hvxccd_log(4, "HVXCCD|VIR9VHX631RROJIZLY|" operation "|" format __VA_OPT__(, ) __VA_ARGS__)

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;
constexpr double kClearingExposureUs = 10000;
constexpr uint16_t kTriggerWord = 30000;  // FPGA 32-33 at every start

constexpr uint32_t kControls[] = {0, 1, 5, 6, 7, 8, 10, 12, 14, 15, 16, 17, 18, 19, 21,
                                  22, 34, 35, 41, 42, 44, 48, 49, 57, 58};
constexpr uint32_t kColourControls[] = {2, 3, 4, 59};
constexpr uint32_t kDdrStatusControls[] = {51, 52};

constexpr Control_Range kRanges[] = {
    {CONTROL_BRIGHTNESS, -1, 1, 0.1},         {CONTROL_CONTRAST, -1, 1, 0.1},
    {CONTROL_WBRED, 1, 255, 1},               {CONTROL_WBBLUE, 1, 255, 1},
    {CONTROL_WBGREEN, 1, 255, 1},             {CONTROL_GAMMA, 0, 2, 0.1},
    {CONTROL_GAIN, 0, 51, 1},                 {CONTROL_OFFSET, 0, 1023, 1},
    {CONTROL_EXPOSETIME, 1, 3600000000.0, 1}, {CONTROL_BITSMODE, 8, 16, 8},
    {CONTROL_USBTRAFFIC, 0, 60, 1},           {CONTROL_COOLTEMP, -50, 100, 0.5},
    {CONTROL_COOLPWM, 0, 255, 1},             {CONTROL_SETCOOLPWM, 0, 255, 1},
    {CONTROL_COOLTARGETTEMP, -50, 100, 0.5},  {CONTROL_AMPV, 0, 2, 1},
    {CAM_CFWSLOTSNUM, 0, 9, 1},               {CONTROL_DDR, 0, 1, 1},
};

}  // namespace

VID5EVI178COOLBASE::VID5EVI178COOLBASE() : VID5EVI178_Sensor("VIR9VHX631RROJIZLY") {
  COOL178_LOG("VIR9VHX631RROJIZLY", "VIR9VHX631RROJIZLY");
  // In millimetres: 3056 x 2.4 / 1000 = 7.3344 and 2048 x 2.4 / 1000 = 4.9152.
  ccdchipw = ccdimagew * ccdpixelw / 1000;
  ccdchiph = ccdimageh * ccdpixelh / 1000;
  ddronoff = 1;
  updateskipframes = 0;
  // vmax_ref still has its initial 2145 here, so this starts at 4290.
  reg43_44Value = 2 * vmax_ref;
  skipshortframe = 1;
}

VID5EVI178COOLBASE::~VID5EVI178COOLBASE() = default;

// Controls 51 and 52 depend on the camera type and are offered by 4010 and 4011 alone; of these,
// 4011 is the colour model.
uint32_t VID5EVI178COOLBASE::IsChipHasFunction(CONTROL_ID id) {
  const bool colour = camtype == 4011;
  if (listed(kControls, id)) return 0;
  if (listed(kColourControls, id)) return colour ? 0 : kFail;
  if (id == CAM_COLOR) return colour ? debayerformat : kFail;
  if (listed(kDdrStatusControls, id)) return camtype == 4010 || camtype == 4011 ? 0 : kFail;
  hvxccd_log(4, "HVXCCD|REV178C|IsChipHasFunction|IsChipHasFunction");
  return kFail;
}

uint32_t VID5EVI178COOLBASE::GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) {
  const uint32_t r = rangeFromTable(kRanges, id, min, max, step);
  if (r != 0) COOL178_LOG("GetControlMinMaxStepValue", "GetControlMinMaxStepValue");
  return r;
}

// pllratio has to be chosen before the lengths are computed, since the same exposure takes half as
// many lines at twice the clock period. In single mode the lengths are just stored here and reach
// the FPGA in trigger; in live mode sendLiveTiming is called at once.
uint32_t VID5EVI178COOLBASE::SetChipExposeTime(hvxccd_handle* handle, double microseconds) {
  isexposureupdate = 1;
  camtime = microseconds;
  COOL178_LOG("SetChipExposeTime", "SetChipExposeTime %f", camtime);
  const bool live = streammode == 1;
  if (live) {
    writeFPGARegister(handle, 30, ddronoff == 1 ? 1 : 0);
    pllratio = 0.02;
    writeFPGARegister(handle, 11, 1);
  } else {
    // Single frames: through the DDR memory, 16-bit frames at half the clock.
    writeFPGARegister(handle, 30, 1);
    const bool eight = cambits == 8;
    pllratio = eight ? 0.02 : 0.04;
    writeFPGARegister(handle, 11, eight ? 1 : 2);
  }
  // With traffic 50 on a superspeed link, a 16-bit single frame has 5008 clocks at 0.04 us, about
  // 200 us a line. There is no 16-bit limit as in the first generation, because the FPGA registers
  // 26 to 29 take the line length.
  const uint64_t line = uint64_t{hmax_ref} + uint64_t{usbtraffic} * 80 + (is_superspeed == 1 ? 0 : 800);
  const Stream_Timing t =
      stream_timing(camtime, pllratio, static_cast<uint32_t>(std::min<uint64_t>(line, 0xFFFFFFFF)), vmax_ref,
                    {.shs_floor = 10, .floor_is_short = true, .shs_max = 0xFFFFFF, .pin = false});
  hmax = t.hmax;
  vmax = t.vmax;
  shs = t.shs;
  COOL178_LOG("SetChipExposeTime", "hmax %x vmax %x shs %x", hmax, vmax, shs);
  if (live) sendLiveTiming(handle, true);
  // The amplifier window runs from vmax_ref to vmax - 10, so the frame must be more than 10 lines
  // longer than vmax_ref for it to have any length. With vmax_ref 2111 and vmax 2200 it is 2111 to
  // 2190.
  if (vmax > vmax_ref + 10) {
    sendAmplifierWindow(handle, vmax_ref);
    COOL178_LOG("SetChipExposeTime", " ampv position  %d %d", vmax_ref, vmax - 10);
    // Long single frames set register 8 to 1 whatever the mode. In live mode a camampv other than
    // 0, 1 or 2 leaves the register unchanged.
    if (!live || camampv == 0 || camampv == 1)
      writeFPGAReg8(handle, 1);
    else if (camampv == 2)
      writeFPGAReg8(handle, 0);
    COOL178_LOG("SetChipExposeTime", "ampv = %f", camampv);
  } else {
    writeFPGAReg8(handle, 0);
    COOL178_LOG("SetChipExposeTime", " ampv = 000");
  }
  for (int i = 0; i < 3; ++i) writeSensor(handle, static_cast<uint16_t>(0x3034 + i), static_cast<uint8_t>(shs >> (8 * i)));
  // The offset is written as it is at both depths, without the scaling to 12 bits that the first
  // generation does.
  writeLevels(handle, static_cast<uint32_t>(hvxccd_saturate(camoffset, 0, 0xFFFF)));
  return 0;
}

// Live mode only stores its flags; the settings go out with later calls. Any other value means
// single frames, and streammode must change before SetChipExposeTime, which branches on it. That
// call also leaves camtime at 500000 us until an exposure is set again.
uint32_t VID5EVI178COOLBASE::SetStreamMode(hvxccd_handle* handle, uint8_t mode) {
  COOL178_LOG("SetStreamMode", "HVX5III183BASE SetStreamMode %d", mode);
  if (mode == 1) {
    streammode = 1;
    ddronoff = 0;
    return 0;
  }
  streammode = 0;
  ddronoff = 1;
  SetChipExposeTime(handle, 500000);
  writeFPGAReg8(handle, 1);
  clearFPGAReg35(handle);
  hvxccd_sleepMs(100);
  setFPGAReg35(handle);
  return 0;
}

// Starts one frame. The exposure comes first because it yields the hmax and vmax sent further
// down, and register 35 is set last, once the timing is in place. camtime becomes the time passed
// in, so a caller that passes another time must keep the old one. It also puts camampv at 1 and
// flagquit at 0.
void VID5EVI178COOLBASE::trigger(hvxccd_handle* handle, double microseconds) {
  SetChipExposeTime(handle, microseconds);
  skipshortframe = 1;
  if (cambits == 16)
    for (uint8_t reg = 18; reg <= 21; ++reg) writeFPGARegister(handle, reg, 64);
  flagquit = 0;
  writeFPGAReg31_33(handle, kTriggerWord);
  clearFPGAReg35(handle);
  setFPGAReg36(handle);
  setFPGAReg30(handle);
  clearFPGAReg34(handle);
  pulseFPGAReg1(handle);
  updateskipframes = 0;
  writeFPGAReg41_44(handle, 0xFFFFFFFF);
  writeFPGAReg37_38(handle, 2);
  writeFPGAReg40(handle, 2);
  writeFPGAReg22_25(handle, vmax);
  writeFPGAReg26_29(handle, hmax);
  camampv = 1;
  writeFPGAReg8(handle, 1);
  pulseFPGAReg1(handle);
  setFPGAReg35(handle);
  singleframestate = 1;
}

uint32_t VID5EVI178COOLBASE::BeginSingleExposure(hvxccd_handle* handle) {
  COOL178_LOG("BeginSingleExposure", "BeginSingleExposure");
  // Saved because the clearing trigger overwrites camtime with 10000 us.
  const double exposure = camtime;
  if (skipshortframe) {
    COOL178_LOG("BeginSingleExposure", "Skip short frame to clear censor Data");
    trigger(handle, kClearingExposureUs);
    // The frame only clears the sensor: it is read like any and dropped.
    readFrameFromDDR(handle, 2, 1);
    // trigger set flagquit to 0, so a nonzero value here was set during the read. The second
    // trigger would clear it again and lose the cancel, so the test must come before it.
    if (flagquit != 0) {
      // A cancel came meanwhile: the exposure is not started, its time is kept.
      SetChipExposeTime(handle, exposure);
      COOL178_LOG("BeginSingleExposure", "cancelled while the sensor was cleared");
      return kFail;
    }
  }
  trigger(handle, exposure);
  return 0;
}

uint32_t VID5EVI178COOLBASE::GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                                            uint32_t* channels, uint8_t* frame) {
  COOL178_LOG("GetSingleFrame", "GetSingleFrame START");
  if (!singleFrameOutputs("VIR9VHX631RROJIZLY", width, height, bpp, channels)) return kFail;
  badframenum = updatePending() ? updateskipframes : 0;
  // A null buffer fails before the DDR is read, though the size outputs are already filled in by
  // then.
  if (!frame || !readFrameFromDDR(handle, 2, 1)) {
    COOL178_LOG("GetSingleFrame", "GetSingleFrame no whole frame in the DDR read");
    return kFail;
  }
  COOL178_LOG("GetSingleFrame", "GetSingleFrame ReadAsyQCamLiveFrame success");
  if (debayeronoff)
    COOL178_LOG("GetSingleFrame", "debayer");
  else
    COOL178_LOG("GetSingleFrame", "no debayer");
  Frame_Step step = chipFrameStep();
  // This arises when SetChipBitsMode got a depth other than 8 or 16 while the chip output was 14
  // bits: cambits is 8, but the samples still take two bytes.
  if (cambits == 8 && chipoutputbits > 8) {
    // 8 bits delivered from a deeper chip output: the high byte of each sample.
    step.bits = 16;
    step.high_bytes = true;
  }
  const uint32_t result = deliverFrame(step, frame);
  COOL178_LOG("GetSingleFrame", "-------end of GetSingleFrame W,H,Bpp,Channels %d %d %d %d", *width, *height, *bpp,
              *channels);
  return result;
}

uint32_t VID5EVI178COOLBASE::BeginLiveExposure(hvxccd_handle* handle) {
  flagquit = 0;
  writeFPGAReg31_33(handle, kTriggerWord);
  updateskipframes = 1;
  COOL178_LOG("BeginLiveExposure", "VIR9VHX631RROJIZLY BeginLiveExposure");
  // Comes before armEngine and the timing writes, which use the output size, hmax and vmax as they
  // stand after it.
  ReSetParams2cam(handle);
  const bool armed = armEngine(handle);
  liverunning = armed ? 1 : 0;
  // A stream that could not be started is started by the next start.
  if (!armed) flagquit = 1;
  // Sent even when the engine could not be armed; the failure is reported at the end. The queue is
  // emptied before register 35 is set, so older frames do not mix with the new stream.
  clearFPGAReg35(handle);
  pulseFPGAReg1(handle);
  writeFPGAReg41_44(handle, reg43_44Value);
  writeFPGAReg37_38(handle, 2);
  writeFPGAReg40(handle, 2);
  writeFPGAReg22_25(handle, vmax);
  writeFPGAReg26_29(handle, hmax);
  hvxccd_clearFrameQueue(handle);
  setFPGAReg35(handle);
  if (!armed) {
    COOL178_LOG("BeginLiveExposure", "the stream could not be started");
    return kFail;
  }
  return 0;
}

// Only marks the stream as stopped: nothing is sent to the camera, and liverunning keeps its
// value, unlike in cancel.
uint32_t VID5EVI178COOLBASE::StopLiveExposure(hvxccd_handle*) {
  COOL178_LOG("StopLiveExposure", "VIR9VHX631RROJIZLY StopLiveExposure");
  flagquit = 1;
  clearLastGeometry();
  return 0;
}

// Both cancel calls end here and behave alike. Setting flagquit also makes a BeginSingleExposure
// that is still reading its clearing frame give up before the real exposure.
uint32_t VID5EVI178COOLBASE::cancel(hvxccd_handle* handle) {
  waitForCounter(handle);
  liverunning = 0;
  flagquit = 1;
  clearLastGeometry();
  return 0;
}

uint32_t VID5EVI178COOLBASE::CancelExposing(hvxccd_handle* handle) {
  COOL178_LOG("CancelExposing", "VIR9VHX631RROJIZLY CancelExposing");
  return cancel(handle);
}

uint32_t VID5EVI178COOLBASE::CancelExposingAndReadout(hvxccd_handle* handle) {
  COOL178_LOG("CancelExposingAndReadout", "VIR9VHX631RROJIZLY CancelExposingAndReadout");
  return cancel(handle);
}

uint32_t VID5EVI178COOLBASE::DisConnectCamera(hvxccd_handle* handle) {
  COOL178_LOG("DisConnectCamera", "VIR9VHX631RROJIZLY DisConnectCamera");
  const uint32_t result = Ddr_Sensor::DisConnectCamera(handle);
  COOL178_LOG("DisConnectCamera", "DisConnectCamera");
  return result;
}

uint32_t VID5EVI178COOLBASE::GetExtraControlValue() { return 12635; }
