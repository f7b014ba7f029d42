/*
 * Drives an image sensor whose pixel clock comes from its own PLL, on boards with and without an
 * FPGA. SetMode powers up, sets the board clock, computes the window, programs the PLL through
 * SetFrameSpeed, and then loads the window, exposure, gain and tuning registers. SetFrameSpeed
 * derives the line time from the window width, bin codes and pixel clock, and SetExposureLines
 * turns line counts into microseconds with it, so a mode must be set before exposures mean
 * anything. Capture starts at the FPGA and then the sensor, and stops in the reverse order.
 */
#include "libVNTCameraSDK/src/MT9P031.h"

#include <algorithm>
#include <cassert>

#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {
namespace {

constexpr uint32_t kMono8 = 0x01080000;
constexpr uint32_t kBayerGR8 = 0x01080008;
constexpr Onsemi_Trigger_Timing kTriggerTiming{100, 100, 50000};

// The sensor PLL from its 24 MHz reference: the multiplier word of register 0x11 and, per
// level, the output divider of register 0x12 with the pixel clock it gives.
struct Sensor_Pll {
  uint16_t multiplier;
  uint16_t divider[3];
  uint32_t hz[3];
};
// The clocks follow from the words: for kFast the high byte 0x18 is 24 and the low byte plus one
// is 2, so 24 MHz * 24 / 2 = 288 MHz. Dividing by 11 + 1, 5 + 1 and 2 + 1 gives 24, 48 and 96 MHz.
// Keep hz in step when a word changes.
const Sensor_Pll& sensor_pll(int type) {
  static constexpr Sensor_Pll kFast{0x1801, {11, 5, 2}, {24000000, 48000000, 96000000}};
  static constexpr Sensor_Pll kUsb{0x1401, {19, 9, 4}, {12000000, 24000000, 48000000}};
  static constexpr Sensor_Pll kPlain{0x1401, {15, 11, 5}, {15000000, 20000000, 40000000}};
  switch (type) {
    case 100: case 200: case 201: case 203: return kFast;
    case 1: case 2: case 3: case 300: case 301: case 302: case 305: return kUsb;
    default: return kPlain;
  }
}

}  // namespace

CMT9P031::CMT9P031(SensorTypeE type, imginf* device) : COnsemiSensor(type, device) {
  m_sensorNumber = 11;
  m_shutterDelay = 0;
  SetOutPixelFormat(type == 4 ? kMono8 : kBayerGR8);
  // Agrees with m_frameSpeed = 2 on a board that uses kPlain, whose fastest entry is 40 MHz.
  m_clockHz = 40000000;
  m_frameTimeNs = 200000000.0;
  m_img_pad_h = 300;
  m_img_pad_v = 10;
  m_frameSpeed = 2;
  SetSensorInfo(type == 4 ? "MT9P031M" : "MT9P031C", "CMOS_5M");
  mSensorCfg = {10, 160, 1000, 8000, 1, 15552, {1944, 32, 2592, 32, 7, 0}};
}

int CMT9P031::Probe(SensorTypeE type, imginf* device) {
  CMT9P031 probe(type, device);
  // The status of Init is not looked at: the identifier read that follows decides the outcome, and
  // its error is what the caller receives.
  probe.Init();
  uint16_t id = 0;
  const int status = probe.ReadSensorReg(0x00, &id);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  return id == kChipId ? CAMERA_STATUS_SUCCESS : CAMERA_STATUS_NOT_OPENED;
}

int CMT9P031::GetCapability(SensorCapability& out) {
  assert((m_sensorType == 3 || m_sensorType == 4) &&
         "virtual void CMT9P031::GetCapability(SensorCapability&)");
  FillCapability(out, m_sensorType == 4, 11, 0x2FFF, {186, 128, 200}, GetDeviceType() != 0);
  return CAMERA_STATUS_SUCCESS;
}

int CMT9P031::Init() {
  Power_Up sequence = Power_Up::none;
  switch (GetDeviceType()) {
    case 1: case 2: case 3: sequence = Power_Up::pin_23; break;
    case 100: sequence = Power_Up::pin_28; break;
    case 300: case 301: case 302: sequence = Power_Up::pins_23_71_65_high; break;
    case 305: sequence = Power_Up::pin_23_65_high; break;
    case 200: case 201: case 203: sequence = Power_Up::fpga_reset; break;
    case 0: sequence = Power_Up::pins_66_65_high; break;
    default: break;
  }
  return PowerUp(sequence, 0x90, 0x21, 20);
}

int CMT9P031::Standby() {
  WriteSensorReg(0x07, 0x1F80);
  return CAMERA_STATUS_SUCCESS;
}

int CMT9P031::SetMode(CameraInitParam* param) {
  if (!param) return CAMERA_STATUS_PARAMETER_INVALID;
  int status = Init();
  if (status != CAMERA_STATUS_SUCCESS) return status;
  SetOutPixelFormat(param->mediaType);

  const int type = GetDeviceType();
  // SetFrameSpeed asserts a horizontal blanking of exactly 300, so no case below may change it.
  // The vertical blanking is 2, except for board 100 and the default case, which raise it to 10.
  m_img_pad_h = 300;
  m_img_pad_v = 2;
  switch (type) {
    case 100:
      m_img_pad_v = 10;
      status = SetupClock(24, 1, 2, 2, 13, 26, 13, 6);
      break;
    case 1: case 2: case 3: status = SetupClock(26, 1, 2, 2, 13, 26, 13, 13); break;
    case 300: case 301: case 302: case 305: status = SetupClock(12, 1, 11, 8, 23, 23, 23, 23); break;
    case 200: case 201: case 203: status = SetupClock(18, 1, 2, 2, 27, 12, 27, 27); break;
    default:
      m_img_pad_v = 10;
      if ((status = SetGpioDirection(67, 0)) == 0) status = SetGpio(67, 0);
      break;
  }
  if (status != CAMERA_STATUS_SUCCESS) return status;
  if (IsOnsemiFpgaBoard(type)) {
    // A pause between programming the board clock and the first FPGA control word.
    Sleep(10);
    if ((status = SetFpgaControl(m_dataWidth | 0x4C)) != 0) return status;
    if ((status = SetTriggerConfig(0, 0, 1, 0)) != 0) return status;
  }

  // The window must be known before SetFrameSpeed runs, since the line time depends on m_winWidth
  // and the bin codes, and the frame time on m_vMax.
  SetResolution(&param->resolution);
  ComputeWindow();
  // The row and column modes take the requested bin code.
  m_bin = m_bin2 = static_cast<uint16_t>(m_pending.bin);

  // Register 0x07 first takes the value StopCapture uses, so that the sensor is not capturing
  // while 0x0D is raised and dropped. The settings that follow come after that pulse.
  if ((status = WriteSensorRegs({0x07, 0x1F80, 0x0D, 1})) != 0) return status;
  Sleep(10);
  if ((status = WriteSensorRegs({0x0D, 0, 0xFFFF, 100, 0x07, 0x1F83})) != 0) return status;
  Sleep(10);
  if ((status = SetFrameSpeed(param->frameSpeed)) != 0) return status;
  Sleep(10);
  // The last row and column are sizes less one: a 2592-column window writes 2591.
  status = WriteSensorRegs({0x01, m_rowStart, 0x02, m_colStart, 0x22, m_bin, 0x23, m_bin2, 0x03,
                            static_cast<uint16_t>(m_winHeight - 1), 0x04,
                            static_cast<uint16_t>(m_winWidth - 1), 0x05,
                            static_cast<uint16_t>(m_img_pad_h), 0x06,
                            static_cast<uint16_t>(m_img_pad_v)});
  if (status != CAMERA_STATUS_SUCCESS) return status;
  status = SetupFpgaFrame(0, 0, static_cast<int>(m_width), static_cast<int>(m_height),
                          static_cast<int>(m_width), static_cast<int>(m_height), 0x8000000,
                          BinModeCode(param->streamMode));
  if (status != CAMERA_STATUS_SUCCESS) return status;

  m_shutterDelay = 0;
  // These members mirror the 100 lines and gain code 8 in the list below. m_exposureUs and m_gain
  // at the end of the method rest on the same numbers.
  m_expLines = 100;
  m_gainCode = 8;
  status = WriteSensorRegs({0x0C, 0, 0x0A, 0, 0x20, 0x0040, 0x49, 0, 0x08, 0, 0x09, 100, 0x2B, 8,
                            0x2C, 8, 0x2D, 8, 0x2E, 8, 0x35, 8});
  if (status != CAMERA_STATUS_SUCCESS) return status;
  Sleep(10);
  // Near the end of this table 0x07 goes from 0x1F83 to 0x1F82, the value StartCapture writes,
  // once the tuning registers before it are loaded.
  status = WriteSensorRegs({0x29, 0x0481, 0x3E, 0x0087, 0x3F, 0x0007, 0x41, 3,      0x42, 3,
                            0x43, 3,      0x4F, 0x0014, 0x48, 0x0018, 0x5D, 0x2D13, 0x5E, 0x41FF,
                            0x5F, 0x1C16, 0x57, 0x0007, 0x70, 0x005C, 0x71, 0x5B00, 0x72, 0x5900,
                            0x73, 0x0200, 0x74, 0x0200, 0x75, 0x2800, 0x76, 0x3E29, 0x77, 0x3E29,
                            0x78, 0x583F, 0x79, 0x5B00, 0x7A, 0x5A00, 0x7B, 0x5900, 0x7C, 0x5900,
                            0x7E, 0x5900, 0x7F, 0x5900, 0x07, 0x1F82, 0x1E, 0x4006, 0x0B, 0x0001});
  if (status != CAMERA_STATUS_SUCCESS) return status;
  m_lineTimeUs = m_lineTimeNs / 1000.0;
  m_exposureUs = 100 * m_lineTimeNs / 1000.0;
  m_gain = 1000;
  return CAMERA_STATUS_SUCCESS;
}

int CMT9P031::SetFrameSpeed(int level) {
  // Checked before the level indexes the divider and clock tables; a rejected level leaves the
  // members and the sensor untouched.
  if (level < 0 || level > 2) return CAMERA_STATUS_PARAMETER_INVALID;
  const Sensor_Pll& pll = sensor_pll(GetDeviceType());
  m_frameSpeed = static_cast<uint32_t>(level);
  int status = WriteSensorRegs({0x10, 0x0051, 0x11, pll.multiplier, 0x12, pll.divider[level]});
  if (status != CAMERA_STATUS_SUCCESS) return status;
  // Gives the PLL time to settle on its new factors before register 0x10 moves from 0x0051 to
  // 0x0053.
  Sleep(10);
  if ((status = WriteSensorReg(0x10, 0x0053)) != 0) return status;
  assert(mSensorCfg.sResolutionRange.uBinSumModeMask == 0 &&
         "mSensorCfg.sResolutionRange.uBinSumModeMask == 0");
  assert(m_img_pad_h == 300 && "m_img_pad_h == 300");
  // A line lasts the longer of the row readout and the column count with its blanking.
  m_clockHz = pll.hz[level];
  m_clockPeriodNs = 1e9 / m_clockHz;
  // At full width without binning this is 300 + 1 + 2592 / 2 = 1597, against a row term of 346 +
  // 140 = 486, so the columns decide: 2 * 1597 periods at 96 MHz are about 33.3 us. A 320-column
  // window gives 461, and then the row term sets the line time.
  const uint64_t column_term = m_img_pad_h + 1 + m_winWidth / (2u * (m_bin2 + 1u));
  const uint64_t row_term = 346u * (m_bin + 1u) + 140u;
  m_lineTimeNs = 2 * m_clockPeriodNs * static_cast<double>(std::max(row_term, column_term));
  // m_vMax is taken as the window computation left it; this method does not recompute it.
  m_frameTimeNs = m_vMax * m_lineTimeNs;
  m_lineTimeUs = m_lineTimeNs / 1000.0;
  return CAMERA_STATUS_SUCCESS;
}

int CMT9P031::SetExposureLines(unsigned lines) {
  // With a delay of 0 the overhead is (1 + 212) * 2 = 426 clock periods, about 4.4 us at 96 MHz.
  // At a 33.27 us line, 100 lines are therefore reported as about 3322.6 us.
  const uint32_t shutter_delay = m_shutterDelay + 1u;
  assert(shutter_delay < 1232 && "SD < 1232");
  m_expLines = lines;
  // The sensor adds its shutter overhead of (SD + 212) pixel-clock pairs.
  m_exposureUs = (lines * m_lineTimeNs - (shutter_delay + 212) * 2 * m_clockPeriodNs) / 1000.0;
  // The count is split into high and low halves: 70000 lines write 1 to 0x08 and 4464 to 0x09.
  return WriteSensorRegs({0x08, static_cast<uint16_t>(lines >> 16), 0x09,
                          static_cast<uint16_t>(lines & 0xFFFF)});
}

int CMT9P031::SetAnalogGain(int gain) {
  const uint16_t code = AnalogX2DigitalCode(gain);
  // The members change only after the write succeeds, so a failure leaves the last accepted gain
  // on record.
  const int status = WriteSensorReg(0x35, code);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  m_gainCode = code;
  m_gain = GainOfAnalogX2Digital(code);
  return CAMERA_STATUS_SUCCESS;
}

int CMT9P031::StartCapture() {
  if (IsOnsemiFpgaBoard(GetDeviceType())) {
    // The FPGA is readied first, so that it is already running when the sensor sends its first
    // frame. 0xCC is the 0x4C of SetMode with bit 0x80 added.
    const int status = SetFpgaControl(m_dataWidth | 0xCC);
    if (status != CAMERA_STATUS_SUCCESS) return status;
  }
  return WriteSensorReg(0x07, 0x1F82);
}

int CMT9P031::StopCapture() {
  int status = WriteSensorReg(0x07, 0x1F80);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  if (!IsOnsemiFpgaBoard(GetDeviceType())) return CAMERA_STATUS_SUCCESS;
  status = SetFpgaControl(m_dataWidth | 0x14C);
  // The clock is cut only if the FPGA accepted the stop word; otherwise it keeps running and that
  // error is returned.
  if (status == CAMERA_STATUS_SUCCESS) SetClockEnable(0);
  return status;
}

int CMT9P031::SetTriggerSource(int mode) {
  if (mode < 0 || mode > 2) return CAMERA_STATUS_SUCCESS;
  int status = CAMERA_STATUS_SUCCESS;
  if (IsOnsemiFpgaBoard(GetDeviceType()) && (status = WriteFpgaTrigger(mode, kTriggerTiming)) != 0)
    return status;
  if (mode == 0) return WriteSensorRegs({0x1E, 0x4012, 0x0B, 0x0001});
  if ((status = WriteSensorReg(0x1E, 0x4312)) != 0) return status;
  // Holds the caller back after the switch to a triggered mode, so a trigger sent right after this
  // call comes after the pause.
  Sleep(300);
  return CAMERA_STATUS_SUCCESS;
}

int CMT9P031::SoftTrigger() {
  if (IsOnsemiFpgaBoard(GetDeviceType())) return SoftTriggerPulse();
  // The sensor's own trigger bit.
  int status = WriteSensorReg(0x0B, 4);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  // The bit stays up for this pause and is then cleared, which makes a pulse. If raising it fails,
  // nothing is cleared.
  Sleep(1);
  return WriteSensorReg(0x0B, 0);
}

}  // namespace vnt
