/*
 * Works out the exposure timing for a camera whose FPGA drives the sensor, on top of the shared
 * window and depth code. SetChipExposeTime is where exposure, gain and black level changes all
 * arrive: it renews the line length, gets frame, line and shutter line from stream_timing, and
 * writes them to the sensor together with gain and black level. The FPGA gets the live timing at
 * once only in live mode; otherwise the values stay in the members. The shortest frame comes from
 * the last window set.
 */
#include "sdk/hvxccd/src/DUZ5IVO224COOLBASE.h"

#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"

#define COOL224_LOG(operation, format, ...) \
  hvxccd_log(4, "HVXCCD|DUZ5IVO224COOLBASE|" operation "|" format __VA_OPT__(, ) __VA_ARGS__)

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;
constexpr double kLongExposureUs = 1000000;  // from here on the line is longer, the amplifier off
constexpr uint32_t kLongExposureLine = 2400;

// CAM_COLOR is answered separately in IsChipHasFunction, because its answer is the colour format
// and not 0.
constexpr uint32_t kControls[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 12, 14, 15, 16, 17, 18,
                                  19, 21, 22, 34, 35, 41, 42, 44, 48, 57, 58, 59};

constexpr Control_Range kRanges[] = {
    {CONTROL_BRIGHTNESS, -1, 1, 0.1},         {CONTROL_CONTRAST, -1, 1, 0.1},
    {CONTROL_WBRED, 1, 255, 1},               {CONTROL_WBBLUE, 1, 255, 1},
    {CONTROL_WBGREEN, 1, 255, 1},             {CONTROL_GAMMA, 0, 2, 0.1},
    {CONTROL_GAIN, 0, 72, 1},                 {CONTROL_OFFSET, 0, 511, 1},
    {CONTROL_EXPOSETIME, 1, 3600000000.0, 1}, {CONTROL_SPEED, 0, 1, 1},
    {CONTROL_BITSMODE, 8, 16, 8},             {CONTROL_USBTRAFFIC, 0, 60, 1},
    {CONTROL_COOLTEMP, -50, 50, 0.5},         {CONTROL_COOLPWM, 0, 255, 1},
    {CONTROL_SETCOOLPWM, 0, 255, 1},          {CONTROL_COOLTARGETTEMP, -50, 50, 0.5},
    {CONTROL_AMPV, 0, 2, 1},                  {CAM_CFWSLOTSNUM, 0, 9, 1},
    {CONTROL_DDR, 0, 1, 1},
};

}  // namespace

DUZ5IVO224COOLBASE::DUZ5IVO224COOLBASE() : DUZ5IVO224_Sensor("DUZ5IVO224COOLBASE") {
  ccdchipw = 10.78;
  ccdchiph = 9.5;
  ddronoff = 1;
  // The single-frame window's until a window is set; the FPGA's wait follows it.
  vmax_ref = 992;
  // 2 x 992 - 100 gives 1884.
  reg43_44Value = 2 * vmax_ref - 100;
}

DUZ5IVO224COOLBASE::~DUZ5IVO224COOLBASE() = default;

uint32_t DUZ5IVO224COOLBASE::IsChipHasFunction(CONTROL_ID id) {
  if (listed(kControls, id)) return 0;
  if (id == CAM_COLOR) return debayerformat;
  hvxccd_log(4, "HVXCCD|RUD224C|IsChipHasFunction|IsChipHasFunction");
  return kFail;
}

uint32_t DUZ5IVO224COOLBASE::GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) {
  const uint32_t r = rangeFromTable(kRanges, id, min, max, step);
  if (r != 0) COOL224_LOG("GetControlMinMaxStepValue", "GetControlMinMaxStepValue");
  return r;
}

uint32_t DUZ5IVO224COOLBASE::SetChipExposeTime(hvxccd_handle* handle, double microseconds) {
  COOL224_LOG("SetChipExposeTime", "SetChipExposeTime");
  // The sensor's shortest exposure (NaN counts as short).
  camtime = microseconds >= 40 ? microseconds : 40;
  isexposureupdate = 1;
  COOL224_LOG("SetChipExposeTime", "SetChipExposureTime=%f", camtime);
  // Sent with every exposure, so a change of `ddronoff` reaches the FPGA at the next one.
  writeFPGARegister(handle, 30, static_cast<uint8_t>(ddronoff));
  pllratio = 0.00625;
  writeFPGARegister(handle, 11, 1);
  const bool long_exposure = camtime >= kLongExposureUs;
  // Taken anew each time, so a change of link or depth counts here even without a new window.
  hmax_ref = lineReference();
  // At superspeed with 8 bits and traffic 30, 1 s takes 1045 + 2400 + 2400 = 5845 clocks a line,
  // about 27374 lines; just under 1 s the line stays at 3445. With the longer line the frame
  // counter lasts about 38 s before the frame is pinned.
  const Stream_Timing t = stream_timing(camtime, pllratio, lineLength(long_exposure ? kLongExposureLine : 0), vmax_ref,
                                        {.hmax_min = shortestLine(), .shs_max = 0x1FFFF});
  hmax = t.hmax;
  vmax = t.vmax;
  shs = t.shs;
  if (t.pinned) {
    if (cambits == 8)
      COOL224_LOG("SetChipExposeTime", "hmax_min = 0x465;");
    else
      COOL224_LOG("SetChipExposeTime", "hmax_min = 0x8ca;");
    COOL224_LOG("SetChipExposeTime", " Test location ***************************");
    const auto command = long_frame_command(vmax);
    vendTXD_Ex(handle, 0xF0, 1, 11, command.data(), static_cast<uint16_t>(command.size()));
    // Settings 0 and 1 both send 1; 2 sends 0.
    const uint8_t amplifier = camampv == 0 || camampv == 1 ? 1 : 0;
    vendTXD_Ex(handle, 0xF1, 1, 11, &amplifier, 1);
  }
  COOL224_LOG("SetChipExposeTime", "hmax %x vmax %x shs %x", hmax, vmax, shs);
  COOL224_LOG("SetChipExposeTime", "hmax=%x,vmax=%x,shs=%x", hmax, vmax, shs);
  if (streammode == 1) {
    sendLiveTiming(handle, false);
    updateskipframes = 1;
  }
  // Both branches write the amplifier register, so a short exposure clears what a long one before
  // it left there.
  if (long_exposure) {
    sendAmplifierWindow(handle, vmax_ref);
    writeFPGAReg8(handle, camampv == 0 || camampv == 1 ? 1 : 0);
  } else {
    writeFPGAReg8(handle, 0);
  }
  // Outside the live branch because gain and black level reach the sensor only through this call,
  // in single-frame mode too.
  writeSensorTiming(handle, vmax, hmax, shs);
  return 0;
}
