/*
 * Holds the state and register sequences that the Sony drivers build on. A window travels from
 * SetResolution into m_pending and takes effect in ApplyPendingWindow. The clock kept by
 * SetupBoardClock, with HMAX and VMAX, feeds UpdateTimes, whose line time LinesFor uses to turn
 * microseconds into lines for the shutter writers. Board-specific work looks the device type up in
 * a table or asks the driver's OnBoard, and register sequences stop at the first failing write.
 */
#include "libVNTCameraSDK/src/SonySensor.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "libVNTCameraSDK/src/Vnt_Log.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {

int CSonySensor::SetTriggerMode(int number) {
  m_sensorNumber = number;
  return CAMERA_STATUS_SUCCESS;
}

int CSonySensor::GetLineTime(int* ns) {
  // The fraction is dropped: a line of 14814.8 ns reads as 14814. GetLineTimeUs keeps it.
  if (ns) *ns = static_cast<int>(m_lineTimeNs);
  return CAMERA_STATUS_SUCCESS;
}

int CSonySensor::SetExposure(double us) {
  if (m_lineTimeNs <= 0) return CAMERA_STATUS_PARAMETER_INVALID;
  // The one-argument SetExposureLines is the driver's, so its own shutter rule and corrections
  // apply here.
  return SetExposureLines(LinesFor(us, 2));
}

int CSonySensor::GetExposure(double* us) {
  if (us) *us = m_exposureUs;
  return CAMERA_STATUS_SUCCESS;
}

int CSonySensor::GetLineTimeUs(double* us) {
  if (us) *us = m_lineTimeUs;
  return CAMERA_STATUS_SUCCESS;
}

int CSonySensor::GetFrameTime(double* us) {
  if (us) *us = m_frameTimeNs / 1000.0;
  return CAMERA_STATUS_SUCCESS;
}

int CSonySensor::GetFrameSpeed(int* level) {
  if (level) *level = m_frameSpeed;
  return CAMERA_STATUS_SUCCESS;
}

int CSonySensor::GetGainRange(int* min, int* max) {
  if (min) *min = mSensorCfg.gainMin;
  if (max) *max = mSensorCfg.gainMax;
  return CAMERA_STATUS_SUCCESS;
}

int CSonySensor::GetAnalogGain(int* gain) {
  // Here a null pointer is an error, whereas the getters above skip the store and report success.
  if (!gain) return CAMERA_STATUS_PARAMETER_INVALID;
  *gain = m_gain;
  return CAMERA_STATUS_SUCCESS;
}

int CSonySensor::GetBlackLevel(int* level) {
  if (level) *level = m_blackLevel;
  return CAMERA_STATUS_SUCCESS;
}

int CSonySensor::GetImageFormat(stImageInfo* out) {
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  // Bits 23:16 of the format hold the bits per stored pixel. The 12-bit formats carry 16 there and
  // take two bytes, so 640 x 480 in kMono12 gives a size of 614400.
  const bool eight_bit = ((m_outFormat >> 16) & 0xFF) == 8;
  out->width = m_width;
  out->height = m_height;
  out->size = (eight_bit ? 1 : 2) * m_width * m_height;
  out->pixelFormat = m_outFormat;
  out->exposureUs = m_exposureUs;
  out->lineTimeUs = m_lineTimeUs;
  out->analogGain = m_gain;
  return CAMERA_STATUS_SUCCESS;
}

int CSonySensor::SetResolution(ResolutionDesc* desc) {
  if (!desc) return CAMERA_STATUS_PARAMETER_INVALID;
  // Nothing reaches the sensor here, and GetResolution goes on reporting the old window until
  // ApplyPendingWindow runs.
  m_request = *desc;
  m_pending.bin = static_cast<uint16_t>(desc->skipMode + 1);
  m_pending.x = static_cast<uint16_t>(desc->hOffset);
  m_pending.y = static_cast<uint16_t>(desc->vOffset);
  m_pending.winWidth = desc->fovWidth;
  m_pending.winHeight = desc->fovHeight;
  m_pending.width = desc->width;
  m_pending.height = desc->height;
  return CAMERA_STATUS_SUCCESS;
}

int CSonySensor::GetResolution(ResolutionDesc* out) {
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  // m_bin is 0 until a window has been applied; the test keeps the unsigned subtraction from
  // wrapping.
  out->skipMode = m_bin > 0 ? m_bin - 1u : 0u;
  out->hOffset = m_roiX;
  out->vOffset = m_roiY;
  out->fovWidth = m_winWidth;
  out->fovHeight = m_winHeight;
  out->width = m_width;
  out->height = m_height;
  return CAMERA_STATUS_SUCCESS;
}

ResolutionDesc CSonySensor::CurrentWindow() const {
  // Starting from the request carries over the descriptor fields not overwritten below. The window
  // values come from the state in force, which may differ from the request, for example by an even
  // start.
  ResolutionDesc window = m_request;
  window.skipMode = m_bin > 0 ? m_bin - 1u : 0u;
  window.hOffset = m_roiX;
  window.vOffset = m_roiY;
  window.fovWidth = m_winWidth;
  window.fovHeight = m_winHeight;
  window.width = m_width;
  window.height = m_height;
  return window;
}

int CSonySensor::SetBlackLevel(int level) {
  m_blackLevel = level & 0xFF;
  return CAMERA_STATUS_SUCCESS;
}

void CSonySensor::SetPendingStart(int x, int y) {
  m_pending.x = static_cast<uint16_t>(x);
  m_pending.y = static_cast<uint16_t>(y);
}

void CSonySensor::ApplyPendingWindow() {
  m_bin = m_pending.bin;
  // Clearing bit 0 rounds an odd start down, 101 to 100. m_pending keeps the odd value.
  m_roiX = static_cast<uint16_t>(m_pending.x & ~1u);
  m_roiY = static_cast<uint16_t>(m_pending.y & ~1u);
  m_winWidth = m_pending.winWidth;
  m_winHeight = m_pending.winHeight;
  m_width = m_pending.width;
  m_height = m_pending.height;
}

// Needs m_clockHz, m_hMax and m_vMax set beforehand, and must run again when one of them changes.
// At 74250000 Hz, an HMAX of 1100 gives a line of about 14815 ns, and a VMAX of 1125 a frame of
// about 16.67 ms.
void CSonySensor::UpdateTimes() {
  m_clockPeriodNs = 1e9 / m_clockHz;
  m_lineTimeNs = m_hMax * m_clockPeriodNs;
  m_frameTimeNs = m_vMax * m_lineTimeNs;
  m_lineTimeUs = m_lineTimeNs / 1000.0;
}

uint32_t CSonySensor::ToCount(double value, uint32_t max) {
  // NaN fails the first test; the comparison with max keeps the conversion defined.
  if (!(value > 0)) return 0;
  return value >= max ? max : static_cast<uint32_t>(value);
}

uint32_t CSonySensor::LinesFor(double us, uint32_t min_lines) const {
  if (m_lineTimeNs <= 0) return min_lines;
  // Brought into range first: a request beyond the longest exposure (or NaN) must not reach
  // the conversion to an integer.
  const uint32_t longest = MaxExposureLines();
  // Adding 0.5 rounds to the nearest line: at 10000 ns per line, 1004 us gives 100 lines and 1006
  // us gives 101.
  const uint32_t lines = ToCount(us * 1000.0 / m_lineTimeNs + 0.5, longest);
  // The minimum is applied last, so it also lifts a zero, negative or NaN request.
  return std::max(lines, min_lines);
}

int CSonySensor::LinesIn(double us) const {
  if (m_lineTimeUs <= 0) return 0;
  // Rounds down, unlike LinesFor, so the lines returned do not take longer than the time given:
  // 1006 us at 10 us per line gives 100.
  return static_cast<int>(ToCount(us / m_lineTimeUs, std::numeric_limits<int32_t>::max()));
}

void CSonySensor::SetSensorInfo(const char* name, const char* label) {
  m_sensorInfo.type = m_sensorType;
  copy_text(m_sensorInfo.name, sizeof m_sensorInfo.name, name, sizeof m_sensorInfo.name - 1);
  copy_text(m_sensorInfo.label, sizeof m_sensorInfo.label, label, sizeof m_sensorInfo.label - 1);
}

void CSonySensor::FillCapability(SensorCapability& out, bool mono, int number, uint64_t mask,
                                 std::array<int, 3> colour_gains, const Sony_Formats& formats,
                                 bool both) {
  out.isColor = mono ? 0 : 1;
  out.extra = number;
  out.presetMask = mask;
  const uint32_t* list = mono ? formats.mono : formats.colour;
  for (int i = 0; i < 3; ++i) out.defaultGain[i] = mono ? 128 : colour_gains[i];
  // Replaces the previous list. The first format is offered either way; `both` adds the second.
  out.mediaTypes.assign(list, list + (both ? 2 : 1));
}

int CSonySensor::PowerUp(std::span<const Board_Reset> boards, uint8_t bus_address,
                         uint8_t bus_format) {
  const int type = GetDeviceType();
  const auto reset = std::find_if(boards.begin(), boards.end(),
                                  [type](const Board_Reset& b) { return b.board == type; });
  if (reset == boards.end()) return CAMERA_STATUS_NOT_SUPPORTED;
  int status = CAMERA_STATUS_SUCCESS;
  if (reset->pin == Board_Reset::kFpgaReset) {
    // Bit 16 of FPGA register 15 is the sensor reset, active low.
    uint32_t value = 0;
    if ((status = ReadFpgaReg(15, &value)) != 0) return status;
    // Both writes start from the one value read above, so the other bits of the register keep
    // their state through the pulse.
    if ((status = WriteFpgaReg(15, value & ~(1u << 16))) != 0) return status;
    Sleep(10);
    if ((status = WriteFpgaReg(15, value | (1u << 16))) != 0) return status;
  } else {
    // The reset lines, pulsed low.
    const uint8_t pins[2] = {reset->pin, reset->second_pin};
    const int count = reset->second_pin ? 2 : 1;
    // Directions, low levels and high levels go out in separate passes, so two reset lines are
    // held low together during the pause.
    for (int i = 0; i < count; ++i)
      if ((status = SetGpioDirection(pins[i], 0)) != 0) return status;
    for (int i = 0; i < count; ++i)
      if ((status = SetGpio(pins[i], 0)) != 0) return status;
    Sleep(10);
    for (int i = 0; i < count; ++i)
      if ((status = SetGpio(pins[i], 1)) != 0) return status;
  }
  Sleep(10);
  // The bus selection follows the reset and its pause, and a second pause separates it from
  // whatever the caller writes next.
  if ((status = WriteSensorReg8(bus_address, bus_format)) != 0) return status;
  Sleep(20);
  return CAMERA_STATUS_SUCCESS;
}

int CSonySensor::SetupBoardClock(std::span<const Board_Clock> clocks) {
  const int type = GetDeviceType();
  const auto clock = std::find_if(clocks.begin(), clocks.end(),
                                  [type](const Board_Clock& c) { return c.board == type; });
  if (clock == clocks.end()) return CAMERA_STATUS_NOT_SUPPORTED;
  const int status = SetupClockOf(*clock);
  // Kept only after a successful set-up, so a failure leaves the former frequency. The times are
  // not recomputed here; that takes a later UpdateTimes.
  if (status == CAMERA_STATUS_SUCCESS) m_clockHz = clock->hz;
  return status;
}

int CSonySensor::SetupClockOf(const Board_Clock& clock) {
  const uint8_t* w = clock.words;
  return SetupClock(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
}

int CSonySensor::WriteTriggerConfig(int mode, const Trigger_Timing& timing) {
  if (mode < 0 || mode > 2) return CAMERA_STATUS_SUCCESS;
  uint16_t field = 0, source = 1;
  // The source is read back only for mode 2, which writes it again unchanged. Mode 1 uses source 6
  // and mode 0 source 0.
  int status = GetTriggerConfig(&field, mode == 2 ? &source : nullptr, nullptr, nullptr);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  field |= 0x108;
  if (mode == 0) return SetTriggerConfig(field, 0, 1, 0);
  if ((status = SetTriggerConfig(field, mode == 1 ? 6 : source, 1, 1)) != 0) return status;
  // Each mode has its own flag, so a driver can have the timing written after one mode and not the
  // other.
  if (mode == 1 ? timing.soft : timing.external)
    return SetTriggerTiming(timing.first, timing.second);
  return CAMERA_STATUS_SUCCESS;
}

int CSonySensor::SetTriggerSource(int mode) {
  // Success rather than an error, so that a driver's override can go on to the sensor's own
  // trigger registers on other boards.
  if (!OnBoard()) return CAMERA_STATUS_SUCCESS;
  return WriteTriggerConfig(mode, ModeTriggerTiming());
}

int CSonySensor::SoftTrigger() {
  if (!OnBoard()) return CAMERA_STATUS_NOT_SUPPORTED;
  return SoftTriggerPulse();
}

int CSonySensor::SoftTriggerUnreported() {
  if (OnBoard()) SoftTriggerPulse();
  return CAMERA_STATUS_SUCCESS;
}

int CSonySensor::StartFpgaCapture() {
  if (!OnBoard()) return CAMERA_STATUS_SUCCESS;
  // The control word includes the conversion and interface bits, so these must have been set by
  // the mode set-up first.
  return SetFpgaControl(ControlWord(kStartWord));
}

int CSonySensor::StopFpgaCapture(bool report_clock) {
  if (!OnBoard()) return CAMERA_STATUS_SUCCESS;
  const int status = SetFpgaControl(ControlWord(kStopWord));
  if (status != CAMERA_STATUS_SUCCESS) return status;
  // The clock goes off only after the FPGA has taken the stop word.
  const int clock = SetClockEnable(0);
  return report_clock ? clock : CAMERA_STATUS_SUCCESS;
}

uint32_t CSonySensor::LongestInFrames(uint32_t min_shutter) const {
  // Computed in 64 bits, as the product passes 32 bits from a VMAX of 65536. Taking off the
  // shutter minimum keeps the frame count within its two registers: with VMAX 1000 and a minimum
  // of 10, the limit of 65535990 lines gives 65535 frames and a shutter start of 10.
  const uint64_t longest = uint64_t{0x10000} * static_cast<uint32_t>(std::max(m_vMax, 0));
  if (longest <= min_shutter) return 4;
  return static_cast<uint32_t>(std::min<uint64_t>(longest - min_shutter, 0xFFFFFFFF));
}

int CSonySensor::SetExposureInFrames(unsigned lines, uint32_t min_shutter,
                                     uint32_t& frames_written) {
  using namespace sony;
  if (m_vMax <= 0) return CAMERA_STATUS_PARAMETER_INVALID;
  lines = std::clamp<uint32_t>(lines, 4, LongestInFrames(min_shutter));
  m_expLines = static_cast<int>(lines);
  m_exposureUs = lines * m_lineTimeNs / 1000.0;

  const auto vmax = static_cast<uint32_t>(m_vMax);
  uint32_t frames = lines / vmax;
  // The exposure is (frames + 1) x VMAX less the shutter start: 2500 lines at VMAX 1000 give 2
  // frames and a start of 500.
  uint32_t shutter = (frames + 1) * vmax - lines;
  // Too small a start is moved into one more frame, which leaves the exposure the same. With a
  // minimum of 10, 2995 lines would start at 5, so they become 3 frames and a start of 1005.
  if (shutter < min_shutter) {
    ++frames;
    shutter = (frames + 1) * vmax - lines;
  }
  if (frames != frames_written) {
    frames_written = frames;
    const int status = WriteSensorRegs({0x000D, lo(frames), 0x000E, mid(frames)});
    if (status != CAMERA_STATUS_SUCCESS) return status;
  }
  return WriteSensorRegs({0x000C, mid(shutter), 0x000B, lo(shutter)});
}

int CSonySensor::WriteFrameTiming(const Timing_Regs& r, uint32_t vmax, uint32_t hmax) {
  using namespace sony;
  // VMAX 1125 (0x465) goes out as 0x65, 0x04 and 0. Bits above the masks are dropped, so callers
  // must keep the values in range.
  return WriteSensorRegs({r.vmax, lo(vmax), u16(r.vmax + 1u), mid(vmax), u16(r.vmax + 2u),
                          u16((vmax >> 16) & r.vmax_top), r.hmax, lo(hmax), u16(r.hmax + 1u),
                          u16((hmax >> 8) & r.hmax_high)});
}

int CSonySensor::SetExposureLines(unsigned lines, const Shutter_Rule& rule) {
  using namespace sony;
  VNT_LOG("explines:%d", static_cast<int>(lines));
  // Capped before it is stored, so the recorded lines and exposure describe what is programmed,
  // not what was asked for.
  if (lines > rule.cap_above) lines = rule.capped_lines;
  m_expLines = static_cast<int>(lines);
  m_exposureUs = lines * m_lineTimeNs / 1000.0;

  const Timing_Regs& r = rule.regs;
  const int64_t requested = lines;
  int status;
  // Signed 64-bit arithmetic lets VMAX less margin go negative without wrapping. With VMAX 1125
  // and a margin of 8, 1117 lines still fit and 1118 lengthen the frame to 1126.
  if (requested > int64_t{m_vMax} - rule.margin) {
    // The exposure does not fit the frame: the frame grows to hold it.
    const uint32_t frame = lines + static_cast<uint32_t>(rule.margin);
    // m_vMax keeps the normal frame length, which the restoring write further down needs.
    status = WriteSensorRegs({r.vmax, lo(frame), u16(r.vmax + 1u), mid(frame), u16(r.vmax + 2u),
                              u16((frame >> 16) & r.vmax_top), r.shs, rule.shs_extended,
                              u16(r.shs + 1u), 0, u16(r.shs + 2u), 0});
    if (status == CAMERA_STATUS_SUCCESS) m_frameExtended = true;
    return status;
  }
  // The test above bounds this from below: SHS is at least margin less shs_offset.
  const auto shs = static_cast<uint32_t>(m_vMax - requested - rule.shs_offset);
  if (rule.log == Shutter_Rule::Log::hex_with_bytes) {
    VNT_LOG("VMax:%d,shs1:%x", m_vMax, shs);
    VNT_LOG("val:%x,%x,%x", (shs >> 16) & 1, mid(shs), lo(shs));
  } else if (rule.log == Shutter_Rule::Log::decimal) {
    VNT_LOG("VMax:%d,shs1:%d", m_vMax, static_cast<int>(shs));
  }
  status = WriteSensorRegs({r.shs, lo(shs), u16(r.shs + 1u), mid(shs), u16(r.shs + 2u),
                            u16((shs >> 16) & r.shs_top)});
  // The flag falls only after a successful write, so a failed restore is tried again with the next
  // exposure that fits.
  if (status == CAMERA_STATUS_SUCCESS && m_frameExtended) {
    const auto vmax = static_cast<uint32_t>(m_vMax);
    status = WriteSensorRegs({r.vmax, lo(vmax), u16(r.vmax + 1u), mid(vmax), u16(r.vmax + 2u),
                              u16((vmax >> 16) & r.vmax_top)});
    if (status == CAMERA_STATUS_SUCCESS) m_frameExtended = false;
  }
  return status;
}

uint16_t CSonySensor::DecibelTenths(int gain) {
  // The gain must be at least 1000, since a smaller one has a negative logarithm that the unsigned
  // result cannot hold. Fractions are dropped: 2000 gives 60 and 1000 gives 0.
  return static_cast<uint16_t>(std::log10(gain / 1000.0) * 20.0 * 10.0);
}

int CSonySensor::WriteLinearGain(int gain, int min, int max, const Linear_Gain& g) {
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires. `min` should be at least 1000, as a factor below 1 would make the code negative.
  gain = std::clamp(gain, min, std::max(max, min));
  const double factor = gain / 1000.0;
  const auto code = static_cast<uint16_t>(g.full_scale * (1.0 - 1.0 / factor));
  int status = WriteSensorReg(g.reset_reg, 0);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  if ((status = WriteSensorReg(g.high_reg, (code >> 8) & g.high_mask)) != 0) return status;
  if ((status = WriteSensorReg(g.low_reg, code & 0xFF)) != 0) return status;
  m_gainCode = code;
  // Inverts the truncated code to find the gain really set. With a full scale of 2048, a gain of
  // 3000 gives code 1365 and is stored as 2998, while 4000 gives 1536 and stays 4000.
  m_gain = g.full_scale * 1000 / (g.full_scale - code);
  return CAMERA_STATUS_SUCCESS;
}

}  // namespace vnt
