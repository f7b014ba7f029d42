/*
 * Holds the bookkeeping and register sequences that the sensor drivers share. A requested
 * resolution is first parked in m_pending; ComputeWindow turns it into the active window and line
 * and frame lengths, and UpdateTimes turns those lengths into times using m_clockHz. Exposure
 * calls divide by the resulting line time, so they need a mode to have run. Drivers adapt this
 * through virtual hooks such as WindowRule, MaxExposureLines and SetExposureLines. Power-up and
 * trigger helpers pick their steps by board.
 */
#include "libVNTCameraSDK/src/OnsemiSensor.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "libVNTCameraSDK/src/Vnt_Status.h"
#include "libVNTCameraSDK/src/Vnt_Types.h"

namespace vnt {
namespace {

// A count from a computed value: NaN and negative values give 0, large ones `max`.
uint32_t to_count(double value, uint32_t max) {
  // Negated so that NaN, which fails every comparison, also returns 0.
  if (!(value > 0)) return 0;
  // The limit is tested before the cast, because converting a double that does not fit an integer
  // is undefined.
  return value >= max ? max : static_cast<uint32_t>(value);
}

}  // namespace

bool IsOnsemiFpgaBoard(int type) {
  switch (type) {
    case 1: case 2: case 3: case 100: case 200: case 201: case 203:
    case 300: case 301: case 302: case 305:
      return true;
    default:
      return false;
  }
}

// Returns the first step whose threshold the gain reaches, so the table must stay in descending
// order: 3000 passes over 4000 and takes the 2500 entry. Gains below 1000 get the last entry. The
// table is static, so the returned reference stays valid.
const Column_Gain_Step& ColumnGainStep(int gain) {
  static constexpr Column_Gain_Step kSteps[] = {
      {10000, 0x30, true}, {8000, 0x30, false}, {5000, 0x20, true}, {4000, 0x20, false},
      {2500, 0x10, true},  {2000, 0x10, false}, {1250, 0x00, true}, {1000, 0x00, false},
  };
  for (const Column_Gain_Step& step : kSteps)
    if (gain >= step.from) return step;
  return kSteps[std::size(kSteps) - 1];
}

// Three scales in one code: eighths up to 4249, quarters offset by 64 up to 8000, then whole steps
// in the high byte above a fixed 96. 3300 gives 26, 5000 gives 84 and 10500 gives 2 x 256 + 96 =
// 608. The last scale divides before it multiplies and stops at 255, so large gains cannot
// overflow.
uint16_t AnalogX2DigitalCode(int gain) {
  const uint32_t g = static_cast<uint32_t>(std::max(gain, 0));
  if (g <= 4249) return static_cast<uint16_t>(g * 8 / 1000);
  if (g <= 8000) return static_cast<uint16_t>(g * 4 / 1000 + 64);
  return static_cast<uint16_t>(std::min<uint32_t>((g - 8000) / 1000, 255) * 256 + 96);
}

// Inverse of AnalogX2DigitalCode, returning the gain after rounding: 84 gives 5000, 96 gives 8000
// and 608 gives 10000. The split at 80 falls in the gap between the first scale, which ends at 33,
// and the second, which starts at 81.
uint32_t GainOfAnalogX2Digital(uint32_t code) {
  if (code <= 80) return code * 1000 / 8;
  if (code < 256) return (code * 1000 - 64000) / 4;
  return (code / 256) * 1000 + 8000;
}

int COnsemiSensor::SetTriggerMode(int number) {
  // Only the stored sensor number changes; no trigger register is written.
  m_sensorNumber = number;
  return CAMERA_STATUS_SUCCESS;
}

int COnsemiSensor::GetLineTime(int* ns) {
  if (ns) *ns = static_cast<int>(m_lineTimeNs);
  return CAMERA_STATUS_SUCCESS;
}

int COnsemiSensor::SetExposure(double us) {
  // Without a line time there is nothing to divide by, so the request is refused.
  if (m_lineTimeNs <= 0) return CAMERA_STATUS_PARAMETER_INVALID;
  // Brought into the register's range before the conversion: a request beyond it (or NaN)
  // must not reach the conversion to an integer.
  const uint32_t lines = to_count(us * 1000.0 / m_lineTimeNs + 0.5, MaxExposureLines());
  // Rounded to the nearest line, but at least one: with lines of 17625 ns, 1000 us is 56.7 and
  // becomes 57. The virtual call lets each driver write its own registers.
  return SetExposureLines(std::max<uint32_t>(lines, 1));
}

int COnsemiSensor::GetExposure(double* us) {
  // A null pointer is accepted here: nothing is stored and the call still succeeds.
  if (us) *us = m_exposureUs;
  return CAMERA_STATUS_SUCCESS;
}

int COnsemiSensor::GetLineTimeUs(double* us) {
  if (us) *us = m_lineTimeUs;
  return CAMERA_STATUS_SUCCESS;
}

int COnsemiSensor::GetFrameTime(double* us) {
  if (us) *us = m_frameTimeNs / 1000.0;
  return CAMERA_STATUS_SUCCESS;
}

int COnsemiSensor::GetFrameSpeed(int* level) {
  if (level) *level = static_cast<int>(m_frameSpeed);
  return CAMERA_STATUS_SUCCESS;
}

int COnsemiSensor::GetGainRange(int* min, int* max) {
  if (min) *min = mSensorCfg.gainMin;
  if (max) *max = mSensorCfg.gainMax;
  return CAMERA_STATUS_SUCCESS;
}

int COnsemiSensor::GetAnalogGain(int* gain) {
  // Unlike the exposure and time getters, this one treats null as an invalid parameter.
  if (!gain) return CAMERA_STATUS_PARAMETER_INVALID;
  *gain = static_cast<int>(m_gain);
  return CAMERA_STATUS_SUCCESS;
}

int COnsemiSensor::GetBlackLevel(int* level) {
  if (level) *level = static_cast<int>(m_blackLevel);
  return CAMERA_STATUS_SUCCESS;
}

int COnsemiSensor::StoreBlackLevel(int level, uint16_t reg) {
  // Keeps the low byte only, so 300 is stored as 44.
  m_blackLevel = static_cast<uint32_t>(level) & 0xFF;
  WriteSensorReg(reg, static_cast<uint16_t>(m_blackLevel));
  return CAMERA_STATUS_SUCCESS;
}

int COnsemiSensor::GetImageFormat(stImageInfo* out) {
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  // Bits 16 to 23 of the format code give the bits a pixel takes: 0x01080000 has 8, while
  // 0x01100005 has 16 and so needs two bytes.
  const bool eight_bit = ((m_outFormat >> 16) & 0xFF) == 8;
  // Sensor heads count as lying side by side, so the reported width is the total over all heads.
  const uint32_t width = static_cast<uint32_t>(Heads()) * m_width;
  out->width = static_cast<int>(width);
  out->height = static_cast<int>(m_height);
  out->size = static_cast<int>((eight_bit ? 1 : 2) * width * m_height);
  out->pixelFormat = m_outFormat;
  out->exposureUs = m_exposureUs;
  out->lineTimeUs = m_lineTimeUs;
  out->analogGain = static_cast<int>(m_gain);
  return CAMERA_STATUS_SUCCESS;
}

int COnsemiSensor::SetResolution(ResolutionDesc* desc) {
  if (!desc) return CAMERA_STATUS_PARAMETER_INVALID;
  // The whole request is kept because CurrentWindow starts from it. The geometry goes to m_pending
  // and takes effect only when ComputeWindow runs.
  m_request = *desc;
  m_pending.bin = desc->skipMode;
  m_pending.x = static_cast<uint32_t>(desc->hOffset);
  m_pending.y = static_cast<uint32_t>(desc->vOffset);
  m_pending.winWidth = static_cast<uint32_t>(desc->fovWidth);
  m_pending.winHeight = static_cast<uint32_t>(desc->fovHeight);
  m_pending.width = static_cast<uint32_t>(desc->width);
  m_pending.height = static_cast<uint32_t>(desc->height);
  return CAMERA_STATUS_SUCCESS;
}

int COnsemiSensor::GetResolution(ResolutionDesc* out) {
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  out->skipMode = 0;
  out->hOffset = m_roiX;
  out->vOffset = m_roiY;
  out->fovWidth = static_cast<int32_t>(m_winWidth);
  out->fovHeight = static_cast<int32_t>(m_winHeight);
  out->width = static_cast<int32_t>(m_width);
  out->height = static_cast<int32_t>(m_height);
  return CAMERA_STATUS_SUCCESS;
}

// Starts from the last request so that fields not overwritten below keep the caller's values; the
// geometry is the active one.
ResolutionDesc COnsemiSensor::CurrentWindow() const {
  ResolutionDesc window = m_request;
  window.skipMode = 0;
  window.hOffset = m_roiX;
  window.vOffset = m_roiY;
  window.fovWidth = static_cast<int32_t>(m_winWidth);
  window.fovHeight = static_cast<int32_t>(m_winHeight);
  window.width = static_cast<int32_t>(m_width);
  window.height = static_cast<int32_t>(m_height);
  return window;
}

void COnsemiSensor::MovePendingStart(int x, int y) {
  // ComputeWindow zeroes the bin codes, and a mere move must not change the binning, so they are
  // saved and put back.
  const uint16_t bin = m_bin, bin2 = m_bin2;
  m_pending.x = static_cast<uint32_t>(x);
  m_pending.y = static_cast<uint32_t>(y);
  ComputeWindow();
  m_bin = bin;
  m_bin2 = bin2;
}

int COnsemiSensor::MoveWindow(int x, int y) {
  MovePendingStart(x, y);
  const Window_Regs window = WindowRegs();
  // The array alternates register and value, hence the step of two. All six are written because
  // the end addresses move with the start.
  for (size_t i = 0; i < std::size(window.pairs); i += 2)
    WriteSensorReg(window.pairs[i], window.pairs[i + 1]);
  return CAMERA_STATUS_SUCCESS;
}

// For sensors that hold the start apart from the size: two writes move the window, and the size
// registers stay as the mode left them.
int COnsemiSensor::MoveWindowStart(int x, int y, uint16_t row_reg, uint16_t col_reg) {
  MovePendingStart(x, y);
  WriteSensorReg(row_reg, m_rowStart);
  WriteSensorReg(col_reg, m_colStart);
  return CAMERA_STATUS_SUCCESS;
}

// Makes the pending request active. The padding fields must already hold the mode's values, and
// the bin codes come out as 0, so a driver that bins sets them afterwards.
void COnsemiSensor::ComputeWindow() {
  const Window_Rule rule = WindowRule();
  m_width = m_pending.width;
  m_height = m_pending.height;
  m_winWidth = m_pending.winWidth;
  m_winHeight = m_pending.winHeight;
  // Clearing the lowest bit makes the start even, 101 becoming 100, which keeps the phase of a
  // two-by-two colour pattern.
  m_roiX = static_cast<uint16_t>(m_pending.x & ~1u);
  m_roiY = static_cast<uint16_t>(m_pending.y & ~1u);
  m_colStart = static_cast<uint16_t>(m_roiX + rule.col_offset);
  m_rowStart = static_cast<uint16_t>(m_roiY + rule.row_offset);
  // A narrow window still gets the sensor's shortest allowed line.
  m_hMax = std::max(static_cast<uint32_t>(m_width + m_img_pad_h) + rule.extra_clocks,
                    rule.min_line_length);
  m_vMax = static_cast<uint32_t>(m_height + m_img_pad_v) + rule.extra_rows;
  m_bin = m_bin2 = 0;
}

COnsemiSensor::Window_Regs COnsemiSensor::WindowRegs() const {
  const auto u16 = [](uint32_t v) { return static_cast<uint16_t>(v & 0xFFFF); };
  // End addresses are inclusive, hence start + size - 1.
  return {{0x300C, u16(m_hMax), 0x300A, u16(m_vMax), 0x3004, m_colStart, 0x3002, m_rowStart,
           0x3008, u16(m_colStart + m_width - 1), 0x3006, u16(m_rowStart + m_height - 1)}};
}

// Reads m_clockHz, m_hMax and m_vMax, so the clock must be set and ComputeWindow run first;
// otherwise the times describe the previous window.
void COnsemiSensor::UpdateTimes() {
  m_clockPeriodNs = 1e9 / m_clockHz;
  m_lineTimeNs = m_hMax * m_clockPeriodNs;
  m_frameTimeNs = m_vMax * m_lineTimeNs;
  m_lineTimeUs = m_lineTimeNs / 1000.0;
}

int COnsemiSensor::WriteExposureLines(uint16_t reg, unsigned lines) {
  // The register holds 16 bits: a longer exposure is programmed as the longest one, and the
  // stored lines report what was programmed.
  const uint32_t programmed = std::min<uint32_t>(lines, MaxExposureLines());
  m_expLines = programmed;
  m_exposureUs = programmed * m_lineTimeNs / 1000.0;
  // The cast is lossless only while MaxExposureLines fits 16 bits; a driver that raises that limit
  // needs its own write.
  return WriteSensorReg(reg, static_cast<uint16_t>(programmed));
}

// Default sequence for each board type. Drivers may override it for single boards; an unknown type
// gets no pin steps.
Power_Up OnsemiPowerUpOf(int type) {
  switch (type) {
    case 0: return Power_Up::pins_66_65;
    case 1: case 2: case 3: return Power_Up::pin_23;
    case 100: return Power_Up::pin_28;
    case 200: case 201: case 203: return Power_Up::fpga_reset;
    case 300: case 301: case 302: case 305: return Power_Up::pins_23_71_65;
    default: return Power_Up::none;
  }
}

namespace {

// The steps of a power-up sequence: a GPIO direction (output), a GPIO level, a pause, or the
// FPGA's sensor reset bit (bit 16 of register 15, active low).
struct Step {
  enum Kind : uint8_t { dir, gpio, wait, reset_low, reset_high } kind;
  uint8_t pin;
  // The level for a gpio step, milliseconds for a wait, which limits one pause to 255 ms.
  uint8_t value;
};
constexpr Step d(uint8_t pin) { return {Step::dir, pin, 0}; }
constexpr Step g(uint8_t pin, uint8_t level) { return {Step::gpio, pin, level}; }
constexpr Step w(uint8_t ms) { return {Step::wait, 0, ms}; }

// The tables are static, so the returned span outlives the call. Power_Up::none yields an empty
// span, and PowerUp then goes straight to the bus setup.
std::span<const Step> steps_of(Power_Up sequence) {
  static constexpr Step k6665[] = {d(66), d(65), g(66, 0), g(65, 0), w(100), g(66, 1), w(10)};
  static constexpr Step k6665Long[] = {d(66), d(65), g(66, 0), g(65, 0), w(100), g(66, 1), w(20)};
  static constexpr Step k6665Short[] = {d(66), d(65), g(66, 0), g(65, 0), w(100), g(66, 1)};
  static constexpr Step k23[] = {d(23), g(23, 0), w(10), g(23, 1), w(10)};
  static constexpr Step k28[] = {d(28), g(28, 0), w(10), g(28, 1), w(10)};
  static constexpr Step kFpga[] = {{Step::reset_low, 0, 0}, w(10), {Step::reset_high, 0, 0}, w(10)};
  static constexpr Step k237165[] = {d(23), g(23, 0), d(71), g(71, 0), w(10), g(23, 1),
                                     g(71, 1), w(10), d(65), g(65, 0)};
  static constexpr Step k652371[] = {d(65), g(65, 0), d(23), g(23, 0), d(71), g(71, 0),
                                     w(10), g(23, 1), g(71, 1), w(10)};
  static constexpr Step k237165High[] = {d(23), g(23, 0), d(71), g(71, 0), w(10), g(23, 1),
                                         g(71, 1), w(10), d(65), g(65, 1)};
  static constexpr Step k2365High[] = {d(23), g(23, 0), w(10), g(23, 1), w(10), d(65), g(65, 1)};
  static constexpr Step k6665High[] = {d(66), d(65), g(66, 0), g(65, 1), w(100), g(66, 1)};
  // Same pins and levels as k237165, but pin 65 is driven low before the last pause instead of
  // after it.
  static constexpr Step k237165Late[] = {d(23), g(23, 0), d(71), g(71, 0), w(10), g(23, 1),
                                         g(71, 1), d(65), g(65, 0), w(10)};
  switch (sequence) {
    case Power_Up::pins_66_65: return k6665;
    case Power_Up::pins_66_65_short: return k6665Short;
    case Power_Up::pins_66_65_long: return k6665Long;
    case Power_Up::pin_23: return k23;
    case Power_Up::pin_28: return k28;
    case Power_Up::fpga_reset: return kFpga;
    case Power_Up::pins_23_71_65: return k237165;
    case Power_Up::pins_65_23_71: return k652371;
    case Power_Up::pins_23_71_65_high: return k237165High;
    case Power_Up::pin_23_65_high: return k2365High;
    case Power_Up::pins_66_65_high: return k6665High;
    case Power_Up::pins_23_71_65_late: return k237165Late;
    case Power_Up::none: break;
  }
  return {};
}

}  // namespace

int COnsemiSensor::PowerUp(Power_Up sequence, uint8_t bus_address, uint8_t bus_format,
                           uint32_t bus_pause_ms) {
  int status = CAMERA_STATUS_SUCCESS;
  // Carries the register value from the reset_low step to reset_high, which keeps its other bits,
  // so a sequence must have reset_low first.
  uint32_t fpga15 = 0;
  for (const Step& step : steps_of(sequence)) {
    switch (step.kind) {
      case Step::dir: status = SetGpioDirection(step.pin, 0); break;
      case Step::gpio: status = SetGpio(step.pin, step.value); break;
      case Step::wait: Sleep(step.value); break;
      case Step::reset_low:
        status = ReadFpgaReg(15, &fpga15);
        if (status == CAMERA_STATUS_SUCCESS) status = WriteFpgaReg(15, fpga15 & ~(1u << 16));
        break;
      case Step::reset_high: status = WriteFpgaReg(15, fpga15 | (1u << 16)); break;
    }
    // The first failing step ends the sequence; pins already driven stay as they are.
    if (status != CAMERA_STATUS_SUCCESS) return status;
  }
  // Runs after the pins so that the sensor is out of reset before the bus is set up for it.
  if ((status = WriteSensorReg8(bus_address, bus_format)) != 0) return status;
  if (bus_pause_ms) Sleep(bus_pause_ms);
  return CAMERA_STATUS_SUCCESS;
}

int COnsemiSensor::WriteFpgaTrigger(int mode, const Onsemi_Trigger_Timing& timing) {
  uint16_t field = 0, mode_field = 0;
  // Only mode 2 asks for the current mode field, because it writes that field back unchanged; mode
  // 1 replaces it with 6.
  int status = GetTriggerConfig(&field, mode == 2 ? &mode_field : nullptr, nullptr, nullptr);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  // Sets bits 3 and 8 and keeps the rest of the field as read.
  field |= 0x108;
  // Free running needs no pulse timing, so mode 0 ends here.
  if (mode == 0) return SetTriggerConfig(field, 0, 1, 0);
  status = SetTriggerConfig(field, mode == 1 ? 6 : mode_field, timing.armed_flag, 1);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  return SetTriggerTiming(mode == 1 ? timing.soft_first : timing.external_first, timing.second);
}

int COnsemiSensor::PulseTrigger(bool fpga_board, uint32_t gpio_ms) {
  if (fpga_board) return SoftTriggerPulse();
  // Boards without an FPGA trigger get a high pulse on pin 67, which the mode must have made an
  // output. With gpio_ms at 0 the pulse lasts only as long as the two calls take.
  int status = SetGpio(67, 1);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  if (gpio_ms) Sleep(gpio_ms);
  return SetGpio(67, 0);
}

void COnsemiSensor::SetSensorInfo(const char* name, const char* label) {
  m_sensorInfo.type = m_sensorType;
  // The limit is one below the field's size, leaving room for the closing null.
  copy_text(m_sensorInfo.name, sizeof m_sensorInfo.name, name, sizeof m_sensorInfo.name - 1);
  copy_text(m_sensorInfo.label, sizeof m_sensorInfo.label, label, sizeof m_sensorInfo.label - 1);
}

void COnsemiSensor::FillCapability(SensorCapability& out, bool mono, int number, uint64_t mask,
                                   std::array<int, 3> colour_gains, bool wide) {
  constexpr uint32_t kMono8 = 0x01080000, kMono12 = 0x01100005;
  constexpr uint32_t kBayerGR8 = 0x01080008, kBayerGR12 = 0x01100010;
  out.isColor = mono ? 0 : 1;
  out.extra = number;
  out.presetMask = mask;
  // A monochrome sensor has no colour balance, so it reports 128 for each channel whatever gains
  // were passed.
  for (int i = 0; i < 3; ++i) out.defaultGain[i] = mono ? 128 : colour_gains[i];
  // Assignment discards earlier entries, so a repeated call does not pile up formats; the 16-bit
  // container format is added only for wide boards.
  out.mediaTypes = {mono ? kMono8 : kBayerGR8};
  if (wide) out.mediaTypes.push_back(mono ? kMono12 : kBayerGR12);
}

int COnsemiSensor::WriteCompleteTable(std::span<const Reg_Row> rows) {
  // One row not marked known holds back the whole table, so a sensor is never left half programmed
  // by it. The result is then still success, which therefore does not prove that rows were sent.
  const bool whole = std::all_of(rows.begin(), rows.end(), [](const Reg_Row& r) { return r.known; });
  if (!whole) return CAMERA_STATUS_SUCCESS;
  return WriteRegTable(rows);
}

}  // namespace vnt
