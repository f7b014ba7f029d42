/*
 * Drives a 1280 x 1024 sensor over its register bus while an FPGA supplies clock, control word,
 * trigger and cropping. SetMode does the bulk of the work: it powers up, sets the clock, loads the
 * register program, places the window, then calls SetFrameSpeed, SetAnalogGain and SetExposure,
 * which rely on the clock and window it has just stored. Exposure and frame length share one timer
 * multiplier, register 199, so both paths write it. SetTriggerSource puts register 192 into its
 * running values, StartCapture changes only the FPGA control word, and StopCapture undoes the
 * register setup in reverse order, so a new SetMode has to come before the next capture.
 */
#include "libVNTCameraSDK/src/PYTHON1300.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <limits>

#include "libVNTCameraSDK/src/Vnt_Log.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {
namespace {

constexpr uint32_t kBayerGR8 = 0x01080008;
// The m_dataWidth value of 12-bit output; it is compared here to choose clocks and frame times,
// and is also ORed into the FPGA control word.
constexpr uint16_t kTwelveBit = 0x20;
constexpr Onsemi_Trigger_Timing kTriggerTiming{10, 10, 50000};

// The sensor's configuration, then its sequencer program in registers 384 to 478.
constexpr auto kUpload = join_rows(
    std::to_array<Reg_Row>({
        reg(41, 0x085F),  reg(42, 0x4110),  reg(43, 0x0008),  reg(65, 0x382B),  reg(66, 0x53C8),
        reg(67, 0x0665),  reg(68, 0x0085),  reg(70, 0x1111),  reg(72, 0x0017),  reg(128, 0x4714),
        reg(129, 0x8001), reg(171, 0x1002), reg(175, 0x0080), reg(176, 0x00E6), reg(177, 0x0400),
        reg(194, 0x02A4), reg(197, 0x0306), reg(204, 0x01E1), reg(207, 0x0000), reg(211, 0x0E49),
        reg(215, 0x111F), reg(216, 0x7F00), reg(219, 0x0020), reg(220, 0x3A28), reg(221, 0x624D),
        reg(222, 0x624D), reg(224, 0x3E5E), reg(227, 0x0000), reg(250, 0x2081),
    }),
    [] {
      constexpr uint16_t kWords[] = {
          0xC800, 0xFB1F, 0xFB1F, 0xFB12, 0xF903, 0xF802, 0xF30F, 0xF30F, 0xF30F, 0xF30A,
          0xF101, 0xF00A, 0xF24B, 0xF226, 0xF001, 0xF402, 0xF001, 0xF402, 0xF001, 0xF401,
          0xF007, 0xF20F, 0xF20F, 0xF202, 0xF006, 0xEC02, 0xE801, 0xEC02, 0xE801, 0xEC02,
          0xC801, 0xC800, 0xC800, 0xCC02, 0xC801, 0xCC02, 0xC801, 0xCC02, 0xC805, 0xC800,
          0x0030, 0x207C, 0x2071, 0x0074, 0x107F, 0x1072, 0x1074, 0x0076, 0x0031, 0x21BB,
          0x20B1, 0x20B1, 0x00B1, 0x10BF, 0x10B2, 0x10B4, 0x00B1, 0x0030, 0x0030, 0x217B,
          0x2071, 0x2071, 0x0074, 0x107F, 0x1072, 0x1074, 0x0076, 0x0031, 0x20BB, 0x20B1,
          0x20B1, 0x00B1, 0x10BF, 0x10B2, 0x10B4, 0x00B1, 0x0030, 0x0030, 0x207C, 0x2071,
          0x0073, 0x017A, 0x0078, 0x1074, 0x0076, 0x0031, 0x21BB, 0x20B1, 0x20B1, 0x00B1,
          0x10BF, 0x10B2, 0x10B4, 0x00B1, 0x0030,
      };
      // One word for each register from 384 to 478, 95 in all; with the 29 configuration rows this
      // gives the 124 rows checked below. A word added or dropped would shift every later one to
      // the wrong register.
      static_assert(std::size(kWords) == 478 - 384 + 1);
      std::array<Reg_Row, std::size(kWords)> rows{};
      for (size_t i = 0; i < rows.size(); ++i) rows[i] = reg(static_cast<uint16_t>(384 + i), kWords[i]);
      return rows;
    }());
static_assert(kUpload.size() == 124);

// The frame time in microseconds of a full 1280 x 1024 frame, by level, on board 100 and on
// the GigE boards, at 8 and at 12 bits.
uint32_t full_frame_us(int type, bool twelve_bit, int level) {
  // Indexed by bit depth, then by level, with no range check, so callers must have limited the
  // level to 0 to 2. For example, 4762 microseconds is about 210 full frames per second.
  static constexpr uint32_t kUsb[2][3] = {{20000, 10000, 4762}, {20000, 20000, 9524}};
  static constexpr uint32_t kGige[2][3] = {{40000, 20000, 11111}, {40000, 33333, 22222}};
  return (type == 100 ? kUsb : kGige)[twelve_bit ? 1 : 0][level];
}

}  // namespace

// The span points at a constant with static lifetime, so callers may keep it.
std::span<const Reg_Row> CPYTHON1300::SequencerUpload() { return kUpload; }

CPYTHON1300::CPYTHON1300(SensorTypeE type, imginf* device) : COnsemiSensor(type, device) {
  m_sensorNumber = 9;
  // Both variants start with the colour format; a mode asks for the stream's own.
  m_outFormat = kBayerGR8;
  m_dataWidth = DataWidthOf(kBayerGR8);
  m_clockHz = 36000000;
  m_frameTimeNs = 200000000.0;
  m_frameSpeed = 2;
  m_timerMultiplier = 1;
  m_frameLength = 0;
  SetSensorInfo("PYTHON1300", "CMOS_1.3M");
  mSensorCfg = {60, 160, 1000, 8000, 1, 1000000, {1024, 4, 1280, 4, 7, 0}};
}

bool CPYTHON1300::Supported(int type) { return type == 100 || type == 201 || type == 203; }

// Two registers must match, so this does not use the base's single-register ProbeChip. Init has to
// come first because it powers the sensor and sets up the bus; the probe therefore restarts a
// sensor that is already running.
int CPYTHON1300::Probe(SensorTypeE type, imginf* device) {
  CPYTHON1300 probe(type, device);
  uint16_t id = 0, revision = 0;
  int status = probe.Init();
  if (status == CAMERA_STATUS_SUCCESS) status = probe.ReadSensorReg(0, &id);
  if (status == CAMERA_STATUS_SUCCESS) status = probe.ReadSensorReg(1, &revision);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  return id == kChipId && revision == kChipRevision ? CAMERA_STATUS_SUCCESS
                                                     : CAMERA_STATUS_NOT_OPENED;
}

int CPYTHON1300::GetCapability(SensorCapability& out) {
  assert((m_sensorType == 28 || m_sensorType == 29) &&
         "virtual int CPYTHON1300::GetCapability(SensorCapability&)");
  // Type 29 is the monochrome variant, and the 12-bit format is offered only on the supported
  // boards.
  FillCapability(out, m_sensorType == 29, 9, 512, {128, 128, 128}, Supported(GetDeviceType()));
  return CAMERA_STATUS_SUCCESS;
}

int CPYTHON1300::Init() {
  Power_Up sequence = Power_Up::none;
  switch (GetDeviceType()) {
    case 100: sequence = Power_Up::pin_28; break;
    case 201: case 203: sequence = Power_Up::fpga_reset; break;
    default: return CAMERA_STATUS_NOT_SUPPORTED;
  }
  return PowerUp(sequence, 0x00, 0x22, 20);
}

int CPYTHON1300::SetMode(CameraInitParam* param) {
  if (!param) return CAMERA_STATUS_PARAMETER_INVALID;
  int status = Init();
  if (status != CAMERA_STATUS_SUCCESS) return status;
  SetOutPixelFormat(param->mediaType);
  m_extraBit = 1;

  const int type = GetDeviceType();
  // The clock set here must agree with m_clockHz, because the timer multiplier, line time and
  // exposure are all derived from that field.
  if (type == 100) {
    const uint8_t u = m_dataWidth == kTwelveBit ? 1 : 2;
    status = SetupClock(36, 1, u, u, 12, 13, 13, 4);
    m_clockHz = 72000000;
  } else {
    status = SetupClock(18, 1, 1, 1, 18, 12, 4, 27);
    m_clockHz = 36000000;
  }
  if (status != CAMERA_STATUS_SUCCESS) return status;
  Sleep(10);
  if ((status = SetFpgaControl(ControlWord(0x10))) != 0) return status;
  if ((status = SetTriggerConfig(0, 0, 1, 0)) != 0) return status;

  // SetResolution only records the request; ComputeWindow makes it current, so the window fields
  // used below are valid only after both calls.
  SetResolution(&param->resolution);
  ComputeWindow();
  m_bin = m_bin2 = static_cast<uint16_t>(m_pending.bin);

  // Register 32 steps through 0x7004, 0x7006 and 0x7007 as the groups are written, with the
  // sequencer program loaded before the last step. StopCapture walks the same values back.
  WriteSensorRegs({2, 0x0000, 8, 0x0000, 16, 0x0003, 17, 0x2113, 20, 0x0000, 26, 0x2280, 27,
                   0x3D2D, 32, 0x7004});
  WriteSensorRegs({9, 0x0000, 32, 0x7006, 34, 0x0001, 128, 0x0000});
  WriteSensorReg(192, 0x080C);
  WriteRegTable(kUpload);
  WriteSensorReg(204, 0x01E1);
  WriteSensorRegs({10, 0x0000, 32, 0x7007, 40, 0x0003, 42, 0x4113, 48, 0x0001, 64, 0x0001, 72,
                   0x0017, 112, 0x0007});

  // The columns in kernels of 8 pixels, the first of them even; the FPGA crops the rest.
  const uint32_t x = m_roiX, y = m_roiY;
  // Clearing the lowest bit starts the readout on a multiple of 16 pixels. With x = 20 and a width
  // of 640, the start is kernel 2 (column 16) and the end is 659 >> 3 = 82, so register 256 gets
  // 0x5202.
  const uint32_t x_start = (x >> 3) & 0x1FFE;
  const uint32_t x_end = ((x + m_width - 1) >> 3) & 0xFF;
  if ((status = WriteSensorReg(256, static_cast<uint16_t>(x_end << 8 | x_start))) != 0) return status;
  if ((status = WriteSensorReg(257, static_cast<uint16_t>(y))) != 0) return status;
  // The row end is start plus height, without the minus one used for the last column: y = 100 and
  // 480 rows give 580.
  if ((status = WriteSensorReg(258, static_cast<uint16_t>(y + m_height))) != 0) return status;

  // Must follow the clock and window setup, which it scales by, and precede SetExposure, which
  // refuses to work while the line time is still zero.
  SetFrameSpeed(param->frameSpeed);
  Sleep(10);
  // The low four bits of x are the pixels between the 16-pixel readout start and the requested
  // column: 4 for x = 20.
  status = SetupFpgaFrame(static_cast<uint16_t>(x & 0xF), 0, static_cast<int>(m_width),
                          static_cast<int>(m_height), static_cast<int>(m_winWidth),
                          static_cast<int>(m_winHeight), 0x8000000, 0);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  SetAnalogGain(1000);
  SetExposure(1000.0);
  return CAMERA_STATUS_SUCCESS;
}

int CPYTHON1300::SetFrameSpeed(int level) {
  if (level < 0 || level > 2) return CAMERA_STATUS_PARAMETER_INVALID;
  const int type = GetDeviceType();
  if (!Supported(type)) return CAMERA_STATUS_NOT_SUPPORTED;
  m_frameSpeed = static_cast<uint32_t>(level);
  // As many clocks as the clock has MHz make one timer unit a microsecond: 72 at 72 MHz, 36 at 36
  // MHz. This also replaces a multiplier raised by a long exposure, so the exposure has to be set
  // again afterwards.
  m_timerMultiplier = static_cast<uint16_t>(m_clockHz / 1000000);
  // The full frame's time scaled by the window's share of the pixels, within the register.
  const double full_us = full_frame_us(type, m_dataWidth == kTwelveBit, level);
  // 1310720 is 1280 x 1024. A 640 x 512 window at 4762 microseconds gives 1190.5, stored as 1190
  // units, or 1.19 ms.
  const double length = static_cast<double>(m_width) * m_height * full_us / 1310720.0;
  m_frameLength = static_cast<uint16_t>(std::min(length, 65535.0));
  WriteSensorReg(199, m_timerMultiplier);
  WriteSensorReg(200, m_frameLength);
  m_clockPeriodNs = 1e9 / m_clockHz;
  m_lineTimeNs = m_timerMultiplier * m_clockPeriodNs;
  m_frameTimeNs = m_frameLength * m_lineTimeNs;
  m_lineTimeUs = m_lineTimeNs / 1000.0;
  return CAMERA_STATUS_SUCCESS;
}

int CPYTHON1300::SetExposure(double us) {
  if (m_lineTimeNs <= 0) return CAMERA_STATUS_PARAMETER_INVALID;
  // One line is one microsecond. The request is brought into the range of the line count
  // before the conversion; the multiplier then keeps within its field.
  const double rounded = us + 0.5;
  constexpr double kMostLines = std::numeric_limits<uint32_t>::max();
  // One line stands for whatever fails both comparisons below: negative requests, those under half
  // a microsecond, and NaN.
  uint32_t lines = 1;
  if (rounded >= kMostLines)
    lines = std::numeric_limits<uint32_t>::max();
  else if (rounded >= 1)
    lines = static_cast<uint32_t>(rounded);
  return SetExposureLines(lines);
}

int CPYTHON1300::SetExposureLines(unsigned lines) {
  VNT_LOG("explines:%d", static_cast<int>(lines));
  const uint32_t clock_mhz = m_clockHz / 1000000;
  // Going back to a short exposure also restores the one-microsecond unit, so the count equals the
  // lines again.
  if (lines <= 0xFFFF) {
    m_expLines = lines;
    m_timerMultiplier = static_cast<uint16_t>(clock_mhz);
  } else {
    // The timer counts a fixed number of longer units; the multiplier stays within its
    // field, and the exposure reported is the one programmed.
    m_expLines = kLongExposureCount;
    // The product is formed in 64 bits since 72 times a large line count overflows 32. At 72 MHz,
    // 100000 lines give a multiplier of 120, exactly 100 ms; 65536 lines give 78.6, cut to 78,
    // which programs 65000 microseconds. The cap at 0xFFFF limits the exposure to about 54.6 s.
    const uint64_t multiplier = uint64_t{clock_mhz} * lines / kLongExposureCount;
    m_timerMultiplier = static_cast<uint16_t>(std::min<uint64_t>(multiplier, kMaxMultiplier));
  }
  m_exposureUs = m_expLines * (m_timerMultiplier * 1e6 / m_clockHz);
  VNT_LOG("mult_timer:%d, m_expLines:%d", m_timerMultiplier, static_cast<int>(m_expLines));
  // Bit 3 of register 206 is cleared around the two writes and set again after them. Multiplier
  // and count only make the intended exposure as a pair, so keep both inside; statuses are checked
  // at the end so that the closing write happens even after a failure.
  WriteSensorReg(206, 0x0377);
  const int multiplier_status = WriteSensorReg(199, m_timerMultiplier);
  const int exposure_status = WriteSensorReg(201, static_cast<uint16_t>(m_expLines));
  WriteSensorReg(206, 0x037F);
  return multiplier_status | exposure_status;
}

int CPYTHON1300::SetAnalogGain(int gain) {
  // The analog stage x1 or x1.8 (the x8 stage lies beyond the gain range), then the digital
  // gain in 128ths for the rest.
  double x = std::clamp(gain, 0, 8000) / 1000.0;
  // Exactly 1800 stays on the x1 stage. A gain of 2000 uses x1.8 and 2 / 1.8 x 128 = 142 after
  // truncation, so the gain stored is 1996 rather than the 2000 asked for.
  const bool raised = x > 1.8;
  const uint16_t code = raised ? 0x1E4 : 0x1E1;
  const double factor = raised ? 1.8 : 1.0;
  x /= factor;
  const int digital = static_cast<int>(x * 128);
  const int status = WriteSensorRegs({204, code, 205, static_cast<uint16_t>(digital)});
  // The stored gain changes only once the sensor has accepted both registers.
  if (status != CAMERA_STATUS_SUCCESS) return status;
  m_gainCode = code;
  m_gain = static_cast<uint32_t>((digital & 0xFFFF) / 128.0 * factor * 1000);
  return CAMERA_STATUS_SUCCESS;
}

int CPYTHON1300::SetBlackLevel(int level) {
  // Values outside a byte wrap rather than clamp: 300 is stored as 44.
  m_blackLevel = static_cast<uint32_t>(level) & 0xFF;
  return CAMERA_STATUS_SUCCESS;
}

int CPYTHON1300::StartCapture() {
  if (!Supported(GetDeviceType())) return CAMERA_STATUS_SUCCESS;
  return SetFpgaControl(ControlWord(0xD0));
}

int CPYTHON1300::StopCapture() {
  // Written before the FPGA control word and clock change; if this write fails, nothing else is
  // shut down.
  int status = WriteSensorReg(192, 0x080C);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  if (Supported(GetDeviceType())) {
    if ((status = SetFpgaControl(ControlWord(0x140))) != 0) return status;
    SetClockEnable(0);
  }
  // From here the groups of SetMode are undone last to first.
  WriteSensorRegs({192, 0x080C, 10, 0x0999, 32, 0x7006, 40, 0x0000, 42, 0x4110, 48, 0x0000, 64,
                   0x0000, 72, 0x0010, 112, 0x0000});
  WriteSensorRegs({9, 0x0000, 32, 0x7004, 34, 0x0000});
  WriteSensorRegs({8, 0x0099, 16, 0x0000});
  return CAMERA_STATUS_SUCCESS;
}

int CPYTHON1300::SetTriggerSource(int mode) {
  // Other modes are accepted silently and nothing is written.
  if (mode < 0 || mode > 2) return CAMERA_STATUS_SUCCESS;
  int status = CAMERA_STATUS_SUCCESS;
  // The FPGA is configured before register 192, so a failure here leaves the sensor's own mode as
  // it was.
  if (Supported(GetDeviceType()) && (status = WriteFpgaTrigger(mode, kTriggerTiming)) != 0)
    return status;
  // Both values set bit 0, which SetMode and StopCapture leave clear, and bit 4 is added for
  // software and external trigger. StartCapture does not write this register, so a mode must be
  // chosen here after each SetMode.
  return WriteSensorReg(192, mode == 0 ? 0x080D : 0x081D);
}

int CPYTHON1300::SoftTrigger() {
  if (Supported(GetDeviceType())) SoftTriggerPulse();
  return CAMERA_STATUS_SUCCESS;
}

int CPYTHON1300::GetResolution(ResolutionDesc* out) {
  const int status = COnsemiSensor::GetResolution(out);
  // The base reports bin 0, so the bin code in force is filled in once its call has succeeded.
  if (status == CAMERA_STATUS_SUCCESS) out->skipMode = m_bin;
  return status;
}

}  // namespace vnt
