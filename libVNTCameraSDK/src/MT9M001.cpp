/*
 * Brings up an image sensor on several board types, then streams, triggers and sets exposure and
 * gain through inherited register, clock and FPGA helpers. SetMode comes first: it runs Init, sets
 * the clock, computes the window, and calls SetFrameSpeed before it writes the blanking and
 * reports the exposure. SetExposure relies on the line time left behind by that path and refuses
 * to run without it. StartCapture and StopCapture switch register 0x07 first and then the FPGA
 * control word, whose form depends on the board type.
 */
#include "libVNTCameraSDK/src/MT9M001.h"

#include <algorithm>
#include <cassert>

#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {
namespace {

constexpr uint32_t kMono8 = 0x01080000;
constexpr uint32_t kBayerGR8 = 0x01080008;
// The trigger modes 1 and 2 clear the third configuration field.
constexpr Onsemi_Trigger_Timing kTriggerTiming{10, 10, 50000, 0};

// Boards whose capture control words use the 0x0D form. Boards 301 and 302 take the 0x0C form
// instead, and the remaining boards get no control word when capture starts or stops.
bool start_group(int type) {
  switch (type) {
    case 1: case 2: case 3: case 200: case 201: case 203: case 300: case 305: return true;
    default: return false;
  }
}

uint32_t to_lines(double value) {
  // The negated test also turns NaN into 0. The upper bound is applied before the cast, because
  // converting a double beyond the range of uint32_t is undefined.
  if (!(value > 0)) return 0;
  return value >= COnsemiSensor::kMaxExposureLines ? COnsemiSensor::kMaxExposureLines
                                                   : static_cast<uint32_t>(value);
}

}  // namespace

CMT9M001::CMT9M001(SensorTypeE type, imginf* device) : COnsemiSensor(type, device) {
  m_sensorNumber = 12;
  SetOutPixelFormat(type == 7 ? kMono8 : kBayerGR8);
  m_clockHz = 48000000;
  m_frameTimeNs = 200000000.0;
  // In this class only board 0 replaces these two blanking values, in SetFrameSpeed; for the other
  // boards SetMode writes them as they stand here.
  m_img_pad_h = 280;
  m_img_pad_v = 60;
  m_frameSpeed = 2;
  // The colour variant has no name of its own: its record stays empty.
  if (type == 7) SetSensorInfo("MT9M001", "CMOS_1.3M");
  mSensorCfg = {10, 160, 1000, 8000, 1, 8192, {1024, 32, 1280, 32, 1, 0}};
}

bool CMT9M001::FpgaBoard() const {
  const int type = GetDeviceType();
  // Board 100 is ruled out before the shared test is asked, so here it gets neither FPGA set-up
  // nor the FPGA trigger path.
  return type != 100 && IsOnsemiFpgaBoard(type);
}

int CMT9M001::Probe(SensorTypeE type, imginf* device) {
  // The colour variant answers with its own identifier.
  return ProbeChip<CMT9M001>(type, device, 0x00, type == 12 ? kColourChipId : kMonoChipId);
}

int CMT9M001::GetCapability(SensorCapability& out) {
  assert((m_sensorType == 7 || m_sensorType == 12) &&
         "virtual void CMT9M001::GetCapability(SensorCapability&)");
  FillCapability(out, m_sensorType == 7, 9, 0x333F, {128, 128, 128}, GetDeviceType() != 0);
  return CAMERA_STATUS_SUCCESS;
}

int CMT9M001::Init() {
  Power_Up sequence = Power_Up::none;
  switch (GetDeviceType()) {
    case 1: case 2: case 3: sequence = Power_Up::pin_23; break;
    case 300: case 301: case 302: case 305: sequence = Power_Up::pins_23_71_65_late; break;
    case 200: case 201: case 203: sequence = Power_Up::fpga_reset; break;
    case 0: sequence = Power_Up::pins_66_65_short; break;
    // A board without a case still goes through PowerUp, with no pin or reset sequence.
    default: break;
  }
  return PowerUp(sequence, 0xBA, 0x21, 20);
}

int CMT9M001::Standby() {
  WriteSensorReg(0x07, 0);
  return CAMERA_STATUS_SUCCESS;
}

int CMT9M001::SetMode(CameraInitParam* param) {
  if (!param) return CAMERA_STATUS_PARAMETER_INVALID;
  int status = Init();
  if (status != CAMERA_STATUS_SUCCESS) return status;
  SetOutPixelFormat(param->mediaType);

  // The board clock follows the level: 0 and 1 the slow ones, any other the fastest.
  const int type = GetDeviceType();
  // Folding the level into 0 to 2 keeps the index inside the three-entry tables below for any
  // value: a level of 7 uses entry 2.
  const int speed = param->frameSpeed == 0 ? 0 : param->frameSpeed == 1 ? 1 : 2;
  if (type >= 1 && type <= 3) {
    // The entries of a halve from level to level, 52, 26, 13, as the clock recorded by
    // SetFrameSpeed doubles: 12, 24 and 48 MHz. Change the two together.
    static constexpr uint8_t a[3] = {52, 26, 13}, b[3] = {13, 13, 11};
    status = SetupClock(26, 1, 2, 2, 13, a[speed], 13, b[speed]);
  } else if (type == 200 || type == 201 || type == 203) {
    static constexpr uint8_t c[3] = {72, 36, 18};
    status = SetupClock(24, 1, 3, 3, c[speed], 16, 36, 36);
  } else if (type >= 300 && type <= 305 && FpgaBoard()) {
    // With one added these are 48, 24 and 12, so each level again halves the one before.
    static constexpr uint8_t c[3] = {47, 23, 11};
    status = SetupClock(12, 1, 11, 8, c[speed], 23, 23, 23);
  } else if ((status = SetGpioDirection(67, 0)) == 0) {
    // Runs only once the direction call has succeeded; if that failed, its error is already in
    // status and the check below returns it.
    status = SetGpio(67, 0);
  }
  if (status != CAMERA_STATUS_SUCCESS) return status;
  if (FpgaBoard()) {
    Sleep(10);
    if ((status = SetFpgaControl(m_dataWidth | 0x0D)) != 0) return status;
    if ((status = SetTriggerConfig(0, 0, 1, 0)) != 0) return status;
  }

  // Must stay ahead of SetFrameSpeed, which on board 0 builds the line and frame totals from
  // m_width and m_height.
  SetResolution(&param->resolution);
  ComputeWindow();
  // Assigned after ComputeWindow, so the requested code is the one the read mode below is chosen
  // from.
  m_bin = m_bin2 = static_cast<uint16_t>(m_pending.bin);

  if ((status = WriteSensorRegs({0x0D, 1, 0xFFFF, 10, 0x0D, 0, 0xFFFF, 20})) != 0) return status;
  status = WriteSensorRegs({0x62, 0x8498, 0x07, 0x0000, 0xFFFF, 100, 0x1E, 0x8000, 0x20, 0x1104,
                            0x0C, 0, 0x09, 50});
  if (status != CAMERA_STATUS_SUCCESS) return status;
  // Mirrors the 50 just written to register 0x09; the exposure computed at the end of this method
  // uses the same number, so all three change together.
  m_expLines = 50;
  // Has to precede the window list: on board 0 it replaces m_img_pad_h and m_img_pad_v, which that
  // list writes to 0x05 and 0x06.
  if ((status = SetFrameSpeed(param->frameSpeed)) != 0) return status;
  // Sizes are written as one less than the count, so 1280 columns give 1279.
  status = WriteSensorRegs({0x01, m_rowStart, 0x02, m_colStart, 0x03,
                            static_cast<uint16_t>(m_winHeight - 1), 0x04,
                            static_cast<uint16_t>(m_winWidth - 1), 0x05,
                            static_cast<uint16_t>(m_img_pad_h), 0x06,
                            static_cast<uint16_t>(m_img_pad_v)});
  if (status != CAMERA_STATUS_SUCCESS) return status;
  // Row and column skipping by the bin codes.
  const uint16_t read_mode = m_bin == 1 && m_bin2 == 1 ? 0x111C
                             : m_bin == 1             ? 0x1114
                             : m_bin2 == 1            ? 0x110C
                                                      : 0;
  // A read mode of 0 means that neither code is 1; register 0x20 then keeps the 0x1104 written
  // earlier.
  if (read_mode && (status = WriteSensorReg(0x20, read_mode)) != 0) return status;
  status = SetupFpgaFrame(0, 0, static_cast<int>(m_width), static_cast<int>(m_height),
                          static_cast<int>(m_width), static_cast<int>(m_height), 0x8000000,
                          BinModeCode(param->streamMode));
  if (status != CAMERA_STATUS_SUCCESS) return status;
  // Unity gain: code 8 of the analog stage.
  if ((status = WriteSensorReg(0x35, 8)) != 0) return status;
  m_gainCode = 8;
  m_gain = 1000;
  Sleep(10);
  m_lineTimeUs = m_lineTimeNs / 1000.0;
  m_exposureUs = 50 * m_lineTimeNs / 1000.0;
  return CAMERA_STATUS_SUCCESS;
}

int CMT9M001::SetFrameSpeed(int level) {
  m_frameSpeed = static_cast<uint32_t>(level);
  if (GetDeviceType() != 0) {
    // Only the recorded clock changes here. The board clock itself is programmed by SetMode from
    // the same level.
    m_clockHz = level == 0 ? 12000000 : level == 1 ? 24000000 : 48000000;
  } else {
    // Board 0 keeps its clock and slows the frame by the blanking.
    const uint16_t blanking = level == 0 ? 1840 : level == 2 ? 350 : 1000;
    m_img_pad_h = blanking;
    m_img_pad_v = 10;
    const int status = WriteSensorRegs({0x05, blanking, 0x06, 10});
    if (status != CAMERA_STATUS_SUCCESS) return status;
    // At level 2 and 1280 columns this is 350 + 1280 + 225 = 1855 clocks, about 38.6 us at 48 MHz.
    m_hMax = static_cast<uint32_t>(blanking + m_width + 225);
    m_vMax = static_cast<uint32_t>(m_height + m_img_pad_v);
    m_clockHz = 48000000;
  }
  UpdateTimes();
  return CAMERA_STATUS_SUCCESS;
}

int CMT9M001::SetExposure(double us) {
  if (m_lineTimeNs <= 0) return CAMERA_STATUS_PARAMETER_INVALID;
  // The added 0.5 rounds to the nearest line. With a 38646 ns line and 3750 ns of overhead, 1000
  // us gives 25.97 + 0.5, so 26 lines, which SetExposureLines reports as about 1001 us.
  const uint32_t lines = to_lines((us * 1000.0 + OverheadNs()) / m_lineTimeNs + 0.5);
  return SetExposureLines(std::max<uint32_t>(lines, 1));
}

int CMT9M001::SetExposureLines(unsigned lines) {
  const int status = WriteExposureLines(0x09, lines);
  // Computed from m_expLines rather than the argument, so the reported time follows the stored
  // line count.
  m_exposureUs = (m_expLines * m_lineTimeNs - OverheadNs()) / 1000.0;
  return status;
}

int CMT9M001::SetAnalogGain(int gain) {
  const uint16_t code = AnalogX2DigitalCode(gain);
  const int status = WriteSensorReg(0x35, code);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  m_gainCode = code;
  m_gain = GainOfAnalogX2Digital(code);
  return CAMERA_STATUS_SUCCESS;
}

int CMT9M001::StartCapture() {
  const int status = WriteSensorReg(0x07, 2);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  const int type = GetDeviceType();
  // Same word as in SetMode with bit 0x80 added; StopCapture uses bit 0x100 in its place.
  if (start_group(type)) SetFpgaControl(m_dataWidth | 0x8D);
  else if (type == 301 || type == 302) SetFpgaControl(m_dataWidth | 0x8C);
  return CAMERA_STATUS_SUCCESS;
}

int CMT9M001::StopCapture() {
  const int status = WriteSensorReg(0x07, 0);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  const int type = GetDeviceType();
  if (start_group(type)) {
    SetFpgaControl(m_dataWidth | 0x10D);
    // The clock goes off last, after the sensor and the FPGA have been told to stop. Boards 301
    // and 302 keep theirs.
    SetClockEnable(0);
  } else if (type == 301 || type == 302) {
    SetFpgaControl(m_dataWidth | 0x10C);
  }
  return CAMERA_STATUS_SUCCESS;
}

int CMT9M001::SetTriggerSource(int mode) {
  // An unknown mode is accepted and changes nothing.
  if (mode < 0 || mode > 2) return CAMERA_STATUS_SUCCESS;
  if (FpgaBoard()) {
    const int status = WriteFpgaTrigger(mode, kTriggerTiming);
    if (status != CAMERA_STATUS_SUCCESS) return status;
  }
  if (mode == 0) {
    WriteSensorReg(0x1E, 0x8600);
    return CAMERA_STATUS_SUCCESS;
  }
  return WriteSensorReg(0x1E, 0x8700);
}

int CMT9M001::SoftTrigger() {
  return FpgaBoard() ? SoftTriggerPulse() : WriteSensorReg(0x0B, 1);
}

}  // namespace vnt
