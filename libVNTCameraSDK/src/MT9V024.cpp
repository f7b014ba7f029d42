/*
 * Runs the sensor on boards with and without an FPGA, on top of COnsemiSensor's shared state.
 * SetMode does the main work: it powers the chip up, picks clock and blanking for the board,
 * computes the window, sends the register list and then writes the real window over the list's
 * defaults. The times it derives feed the later exposure calls, so a mode comes first. Capture and
 * trigger calls then switch register 0x07 and, on FPGA boards, the control word.
 */
#include "libVNTCameraSDK/src/MT9V024.h"

#include <algorithm>
#include <array>
#include <cassert>

#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {
namespace {

constexpr uint32_t kMono8 = 0x01080000;
constexpr uint32_t kBayerGR8 = 0x01080008;
constexpr Onsemi_Trigger_Timing kTriggerTiming{10, 10, 50000};

constexpr auto kInitialList = join_rows(
    std::to_array<Reg_Row>({reg(0x0C, 3), wait_ms(10), reg(0x01, 1), reg(0x02, 4), reg(0x03, 480),
                            reg(0x04, 752), reg(0x05, 94), reg(0x06, 45), reg(0x07, 400),
                            reg(0x08, 400)}),
    open_rows<137>(),
    std::to_array<Reg_Row>({reg(0xD7, 0), reg(0xD8, 0), reg(0xD9, 0), reg(0x0C, 0)}));
// Ten leading rows, 137 open ones and four closing ones make 151; the build stops if an edit gains
// or loses a row.
static_assert(kInitialList.size() == 151);

// Boards that get the control words ending in D at start and stop; 301 and 302 get the ones ending
// in C.
bool start_group(int type) {
  switch (type) {
    case 1: case 2: case 3: case 200: case 201: case 203: case 300: case 305: return true;
    default: return false;
  }
}

}  // namespace

std::span<const Reg_Row> CMT9V024::InitialList() { return kInitialList; }

CMT9V024::CMT9V024(SensorTypeE type, imginf* device) : COnsemiSensor(type, device) {
  m_sensorNumber = 12;
  SetOutPixelFormat(type == 6 ? kMono8 : kBayerGR8);
  m_clockHz = 24000000;
  m_frameTimeNs = 200000000.0;
  m_img_pad_h = 500;
  m_img_pad_v = 50;
  m_frameSpeed = 2;
  SetSensorInfo(type == 6 ? "MT9V024M" : "MT9V024C", "CMOS_0.36M");
  mSensorCfg = {10, 160, 1000, 4000, 1, 7680, {480, 32, 752, 32, 1, 0}};
}

// Board 100 is in IsOnsemiFpgaBoard's list but is excluded here, so it takes the GPIO 67 path in
// SetMode and SoftTrigger.
bool CMT9V024::FpgaBoard() const {
  const int type = GetDeviceType();
  return type != 100 && IsOnsemiFpgaBoard(type);
}

int CMT9V024::Probe(SensorTypeE type, imginf* device) {
  return ProbeChip<CMT9V024>(type, device, 0x00, kChipId);
}

int CMT9V024::GetCapability(SensorCapability& out) {
  assert((m_sensorType == 5 || m_sensorType == 6) &&
         "virtual void CMT9V024::GetCapability(SensorCapability&)");
  FillCapability(out, m_sensorType == 6, 12, 0x1103, {175, 128, 202}, GetDeviceType() != 0);
  return CAMERA_STATUS_SUCCESS;
}

int CMT9V024::Init() {
  const int type = GetDeviceType();
  // Board 0 takes the sequence without a closing pause, and board 100 none at all, although
  // OnsemiPowerUpOf would give it pin 28.
  const Power_Up sequence = type == 0     ? Power_Up::pins_66_65_short
                            : type == 100 ? Power_Up::none
                                          : OnsemiPowerUpOf(type);
  return PowerUp(sequence, 0xB8, 0x21, 20);
}

int CMT9V024::Standby() {
  // 400 is 0x190, which differs from the triggered value 0x0198 only in bit 3 being clear.
  WriteSensorReg(0x07, 400);
  return CAMERA_STATUS_SUCCESS;
}

int CMT9V024::SetMode(CameraInitParam* param) {
  if (!param) return CAMERA_STATUS_PARAMETER_INVALID;
  int status = Init();
  if (status != CAMERA_STATUS_SUCCESS) return status;
  SetOutPixelFormat(param->mediaType);

  const int type = GetDeviceType();
  // Clock and padding must be set before ComputeWindow, which builds the line and frame lengths
  // from the padding. A 752-pixel line with 94 of padding is 846 clocks, or 17.625 us at 48 MHz.
  if (FpgaBoard()) {
    m_clockHz = 48000000;
    m_img_pad_h = 94;
    m_img_pad_v = 45;
    const bool usb = type >= 1 && type <= 3;
    const bool gige = type == 200 || type == 201 || type == 203;
    if (usb) status = SetupClock(26, 1, 2, 2, 13, 13, 13, 13);
    if (gige) status = SetupClock(24, 1, 3, 3, 18, 16, 36, 36);
    if (status != CAMERA_STATUS_SUCCESS) return status;
    if (usb || gige) Sleep(20);
    if ((status = SetFpgaControl(m_dataWidth | (usb || gige ? 0x0D : 0x0C))) != 0) return status;
    if ((status = SetTriggerConfig(0, 0, 1, 0)) != 0) return status;
  } else {
    m_clockHz = 24000000;
    m_img_pad_h = 330;
    m_img_pad_v = 55;
    // PulseTrigger raises and lowers this pin, so it is made an output resting low here.
    if ((status = SetGpioDirection(67, 0)) != 0 || (status = SetGpio(67, 0)) != 0) return status;
  }

  SetResolution(&param->resolution);
  // Clears both bin codes, so the requested code has to be stored after this call.
  ComputeWindow();
  // The sensor bins by the requested code.
  m_bin = m_bin2 = static_cast<uint16_t>(m_pending.bin);
  m_expLines = 400;

  if ((status = WriteRegTable(kInitialList)) != 0) return status;
  // Refreshes the line time that the exposure calculation at the end of this method reads.
  SetFrameSpeed(param->frameSpeed);
  Sleep(10);
  if ((status = WriteSensorRegs({0x02, m_rowStart, 0x01, m_colStart})) != 0) return status;
  if ((status = WriteSensorReg(0x72, type == 0 && m_bin2 != 1 ? 16 : 0)) != 0) return status;
  // Must follow the list, which loads defaults into these same registers. Register 0x0D carries
  // the bin code twice: code 2 gives 2 | 8 = 10.
  status = WriteSensorRegs({0x0D, static_cast<uint16_t>(m_bin | m_bin2 << 2), 0x03,
                            static_cast<uint16_t>(m_winHeight), 0x04,
                            static_cast<uint16_t>(m_winWidth), 0x05,
                            static_cast<uint16_t>(m_img_pad_h), 0x06,
                            static_cast<uint16_t>(m_img_pad_v)});
  if (status != CAMERA_STATUS_SUCCESS) return status;
  status = SetupFpgaFrame(0, 0, static_cast<int>(m_width), static_cast<int>(m_height),
                          static_cast<int>(m_width), static_cast<int>(m_height), 0x8000000,
                          BinModeCode(param->streamMode));
  if (status != CAMERA_STATUS_SUCCESS) return status;
  // Matches the 400 lines stored in m_expLines above; gain code 16 is the 1000 stored in m_gain
  // below.
  if ((status = WriteSensorRegs({0x0B, 400, 0x35, 16})) != 0) return status;
  m_gainCode = 16;
  if ((status = WriteSensorReg(0x07, 0x0188)) != 0) return status;
  Sleep(10);
  m_lineTimeUs = m_lineTimeNs / 1000.0;
  m_gain = 1000;
  m_exposureUs = m_expLines * m_lineTimeNs / 1000.0;
  return CAMERA_STATUS_SUCCESS;
}

int CMT9V024::SetFrameSpeed(int) {
  UpdateTimes();
  return CAMERA_STATUS_SUCCESS;
}

int CMT9V024::SetExposureLines(unsigned lines) { return WriteExposureLines(0x0B, lines); }

int CMT9V024::SetAnalogGain(int gain) {
  // Sixteenths, rounded down: 1100 gives code 17, reported back as 1062. Testing the upper limit
  // first also keeps the multiplication from overflowing.
  const uint16_t code = gain >= 4000 ? 64 : static_cast<uint16_t>(std::max(gain, 0) * 16 / 1000);
  const int status = WriteSensorReg(0x35, code);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  m_gainCode = code;
  m_gain = code * 1000u / 16u;
  return CAMERA_STATUS_SUCCESS;
}

int CMT9V024::StartCapture() {
  const int type = GetDeviceType();
  if (start_group(type)) SetFpgaControl(m_dataWidth | 0x9D);
  else if (type == 301 || type == 302) SetFpgaControl(m_dataWidth | 0x9C);
  return CAMERA_STATUS_SUCCESS;
}

int CMT9V024::StopCapture() {
  WriteSensorReg(0x07, 400);
  const int type = GetDeviceType();
  if (start_group(type)) {
    // Against the start word this drops 0x90 and sets 0x100; the sensor has already been written
    // before the clock goes off.
    SetFpgaControl(m_dataWidth | 0x10D);
    SetClockEnable(0);
  } else if (type == 301 || type == 302) {
    SetFpgaControl(m_dataWidth | 0x10C);
  }
  return CAMERA_STATUS_SUCCESS;
}

int CMT9V024::SetTriggerSource(int mode) {
  // An unknown mode changes nothing and still returns success.
  if (mode < 0 || mode > 2) return CAMERA_STATUS_SUCCESS;
  if (FpgaBoard()) {
    const int status = WriteFpgaTrigger(mode, kTriggerTiming);
    if (status != CAMERA_STATUS_SUCCESS) return status;
  }
  // Modes 1 and 2 look the same to the sensor; only the FPGA setup tells them apart.
  return WriteSensorReg(0x07, mode == 0 ? 0x0188 : 0x0198);
}

int CMT9V024::SoftTrigger() { return PulseTrigger(FpgaBoard(), 0); }

}  // namespace vnt
