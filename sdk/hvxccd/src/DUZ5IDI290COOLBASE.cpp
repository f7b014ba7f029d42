/*
 * Drives the cooled 290 cameras by writing each setting to the device as soon as it is set, with
 * no record of what was last sent. Window and gain values come from the template shared with the
 * first generation. A region leaves its shortest frame in vmax_ref, which the next
 * SetChipExposeTime uses together with the link speed, depth and USB traffic; a change of depth
 * takes the last region again.
 */
#include "sdk/hvxccd/src/DUZ5IDI290COOLBASE.h"

#include <algorithm>
#include <utility>

#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"

#define COOL290_LOG(operation, format, ...) \
  hvxccd_log(4, "HVXCCD|DUZ5IDI290COOLBASE|" operation "|" format __VA_OPT__(, ) __VA_ARGS__)

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;
// Passed with the exposure's sensor writes only; the gain and black level writes leave the
// argument out.
constexpr uint16_t kTimingForm = 1;  // the addressing form of the sensor's timing registers

constexpr uint32_t kControls[] = {0,  1,  5,  6,  7,  8,  10, 12, 14, 15, 16, 17, 18, 19,
                                  21, 22, 34, 35, 41, 42, 44, 48, 57, 58};
// Offered only when camtype is 4029.
constexpr uint32_t kColourControls[] = {2, 3, 4, 59};

constexpr Control_Range kRanges[] = {
    {CONTROL_BRIGHTNESS, -1, 1, 0.1},         {CONTROL_CONTRAST, -1, 1, 0.1},
    {CONTROL_WBRED, 1, 255, 1},               {CONTROL_WBBLUE, 1, 255, 1},
    {CONTROL_WBGREEN, 1, 255, 1},             {CONTROL_GAMMA, 0, 2, 0.1},
    {CONTROL_GAIN, 0, 729, 3},                {CONTROL_OFFSET, 0, 511, 1},
    {CONTROL_EXPOSETIME, 1, 3600000000.0, 1}, {CONTROL_SPEED, 0, 1, 1},
    {CONTROL_BITSMODE, 8, 16, 8},             {CONTROL_USBTRAFFIC, 0, 60, 1},
    {CONTROL_COOLTEMP, -50, 50, 0.5},         {CONTROL_COOLPWM, 0, 255, 1},
    {CONTROL_SETCOOLPWM, 0, 255, 1},          {CONTROL_COOLTARGETTEMP, -50, 50, 0.5},
    {CONTROL_AMPV, 0, 2, 1},                  {CAM_CFWSLOTSNUM, 0, 9, 1},
    {CONTROL_DDR, 0, 1, 1},
};

}  // namespace

DUZ5IDI290COOLBASE::DUZ5IDI290COOLBASE() : DUZ5IDI290_Sensor("DUZ5IDI290COOLBASE") {
  ddronoff = 1;
  ccdchipw = 9.993;
  ccdchiph = 8.431;
  // The clock period in microseconds, that is 75 clocks to the microsecond.
  pllratio = 1.0 / 75;
  // Stands in until the first region replaces it with the output height plus 32.
  vmax_ref = 1024;
  reg43_44Value = 2048;
}

DUZ5IDI290COOLBASE::~DUZ5IDI290COOLBASE() = default;

uint32_t DUZ5IDI290COOLBASE::IsChipHasFunction(CONTROL_ID id) {
  const bool colour = camtype == 4029;
  if (listed(kControls, id)) return 0;
  if (listed(kColourControls, id)) return colour ? 0 : kFail;
  // A colour camera is answered with its debayerformat, which the shared constructor sets to 1,
  // rather than with 0.
  if (id == CAM_COLOR) return colour ? debayerformat : kFail;
  hvxccd_log(4, "HVXCCD|RIZ290C|IsChipHasFunction|IsChipHasFunction");
  return kFail;
}

uint32_t DUZ5IDI290COOLBASE::GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) {
  const uint32_t r = rangeFromTable(kRanges, id, min, max, step);
  if (r != 0) COOL290_LOG("GetControlMinMaxStepValue", "GetControlMinMaxStepValue");
  return r;
}

uint32_t DUZ5IDI290COOLBASE::SetChipOffset(hvxccd_handle* handle, double offset) {
  camoffset = offset;
  isoffsetupdate = 1;
  COOL290_LOG("SetChipOffset", "camoffset %f", offset);
  // Held to 16 bits, then split over two registers, high byte first: 511 writes 0x01 to 0x300B and
  // 0xFF to 0x300A.
  const auto black = static_cast<uint16_t>(hvxccd_saturate(offset, 0, 0xFFFF));
  WriteCMOS(handle, 0x300B, highByte16(black));
  WriteCMOS(handle, 0x300A, lowByte16(black));
  return 0;
}

uint32_t DUZ5IDI290COOLBASE::SetChipGain(hvxccd_handle* handle, double gain) {
  camgain = gain;
  isgainupdate = 1;
  COOL290_LOG("SetChipGain", "camgain %f", gain);
  // At 12 bits a gain of 30 gives 0x01 and 10 steps, and a gain of 99 gives 0x11 and 15.
  const auto [range, steps] = gainRegisters(gain);
  WriteCMOS(handle, 0x3009, range);
  WriteCMOS(handle, 0x3014, steps);
  return 0;
}

uint32_t DUZ5IDI290COOLBASE::SetChipExposeTime(hvxccd_handle* handle, double microseconds) {
  camtime = microseconds;
  isexposureupdate = 1;
  COOL290_LOG("SetChipExposeTime", "SetChipExposeTime %f", camtime);
  writeFPGARegister(handle, 30, static_cast<uint8_t>(ddronoff));
  pllratio = 1.0 / 75;
  writeFPGARegister(handle, 11, 1);
  const bool eight = cambits == 8;
  uint64_t line = 0;
  // USB traffic lengthens the line, four times as much on the slower link. At 16 bits with traffic
  // 40 the fast link gives 1056 + 3200 = 4256 clocks, about 57 us, and the slower one 15560 +
  // 12800 + 640 = 29000, about 387 us.
  if (is_superspeed == 1) {
    hmax_ref = eight ? 496 : 1056;
    line = uint64_t{hmax_ref} + uint64_t{usbtraffic} * 80;
  } else {
    hmax_ref = eight ? 7640 : 15560;
    line = uint64_t{hmax_ref} + uint64_t{usbtraffic} * 320 + 640;
  }
  // The line is summed in 64 bits and held to 32, not to 16 as in the first generation. The short
  // frame limit is the current vmax_ref, so the region has to be in place before the exposure.
  const Stream_Timing t =
      stream_timing(camtime, pllratio, static_cast<uint32_t>(std::min<uint64_t>(line, 0xFFFFFFFF)), vmax_ref,
                    {.shs_floor = 10, .floor_is_short = true, .shs_max = vmax_ref, .pin = false});
  hmax = t.hmax;
  vmax = t.vmax;
  shs = t.shs;
  COOL290_LOG("SetChipExposeTime", "hmax %x vmax %x shs %x", hmax, vmax, shs);
  COOL290_LOG("SetChipExposeTime", "exptime %f", camtime);
  // In live mode the new timing goes out at once; in other modes it is only kept in hmax, vmax and
  // shs here.
  if (streammode == 1) {
    sendLiveTiming(handle, false);
    updateskipframes = 1;
  }
  // Sent only for frames stretched clearly past the shortest: with vmax_ref at 1144, from 1155
  // lines up.
  if (vmax > vmax_ref + 10) sendAmplifierWindow(handle, vmax_ref);
  // The amplifier is never switched off in this generation.
  writeFPGAReg8(handle, 0);
  static constexpr std::pair<uint16_t, uint8_t> kTiming[] = {{0x305C, 0x0C}, {0x305D, 0x00}, {0x305E, 0x10},
                                                              {0x305F, 0x01}, {0x315E, 0x1B}, {0x3164, 0x1B},
                                                              {0x3480, 0x92}};
  for (const auto& [reg, value] : kTiming) WriteCMOS(handle, reg, value, kTimingForm);
  // The shutter's three bytes, lowest first, into 0x3020 to 0x3022.
  for (int i = 0; i < 3; ++i)
    WriteCMOS(handle, static_cast<uint16_t>(0x3020 + i), static_cast<uint8_t>(shs >> (8 * i)), kTimingForm);
  return 0;
}

uint32_t DUZ5IDI290COOLBASE::SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                                               uint32_t ysize) {
  COOL290_LOG("SetChipResolution", "SetChipResolution x=%d y=%d xsize=%d ysize=%d", x, y, xsize, ysize);
  // A refused region returns before takeRegion, so the stored region and the sensor's window stay
  // as they were.
  if (!regionFitsSensor(x, y, xsize, ysize)) {
    COOL290_LOG("SetChipResolution", "x + xsize > %d || y + ysize > %d", ccdimagew, ccdimageh);
    return kFail;
  }
  const Duz290_Window window = takeRegion(x, y, xsize, ysize);
  COOL290_LOG("SetChipResolution", "vmax_ref=%x hmax_ref=%x", vmax_ref, hmax_ref);
  // The window is local and written each time, even when it equals the previous one.
  writeWindow(handle, window);
  clampRegionToReadout("DUZ5IDI290COOLBASE");
  return 0;
}

uint32_t DUZ5IDI290COOLBASE::SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) {
  isdepthupdate = 1;
  if (bits == 16) {
    cambits = 16;
    chipoutputbits = 12;
    actualbits = 12.0;
    COOL290_LOG("SetChipBitsMode", "16bits mode");
  } else {
    // Any other depth delivers 8 bits; only 8 itself sets the chip's output.
    cambits = 8;
    actualbits = 8.0;
    if (bits == 8) {
      chipoutputbits = 8;
      COOL290_LOG("SetChipBitsMode", "8bits mode");
    }
  }
  send_output_depth(*this, handle, bits == 16, "DUZ5IDI290COOLBASE");
  // Runs last because the frame size depends on cambits: the 1928 x 1112 output takes 4,287,872
  // bytes at 16 bits and 2,143,936 at 8. Its result is what the caller gets.
  return SetChipResolution(handle, lastx, lasty, lastxsize, lastysize);
}
