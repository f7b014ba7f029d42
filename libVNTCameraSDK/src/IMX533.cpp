/*
 * Drives an image sensor whose line and frame timing come from the FPGA. SetMode powers the sensor
 * up, loads two fixed lists, sets window and timing while the sensor is in standby, and then wakes
 * it. SetExposureLines works in two ranges: short exposures move the shutter start inside the
 * normal frame, long ones stretch the FPGA frame and set m_frameExtended. That flag tells the next
 * short exposure to put the normal frame back. SetRoi moves the window through the same helpers
 * that SetMode uses.
 */
#include "libVNTCameraSDK/src/IMX533.h"

#include <algorithm>
#include <array>
#include <cassert>

#include "libVNTCameraSDK/src/Vnt_Log.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {
namespace {

using namespace sony;

constexpr Board_Reset kResets[] = {{100, 45}, {201}};

constexpr Linear_Gain kGain{0x003E, 0x0031, 0x0F, 0x0030, 4095};

// 25 rows; the eight the maker data leaves open lie between the known ones.
constexpr auto kModeList = join_rows(
    std::to_array<Reg_Row>({reg(0x0040, 0x0A), reg(0x0041, 0x00), reg(0x0042, 0x0A),
                            reg(0x0043, 0x00), reg(0x0053, 0x04), reg(0x005B, 0x00),
                            reg(0x00A5, 0x00), reg(0x00A6, 0x00), reg(0x00A7, 0x00),
                            reg(0x0187, 0x00), reg(0x018C, 0x00), reg(0x018D, 0x00),
                            reg(0x0120, 0xBC), reg(0x0121, 0x01), reg(0x0122, 0x55),
                            reg(0x0123, 0x00)}),
    open_rows<8>(), std::to_array<Reg_Row>({reg(0x00AE, 0x01)}));
// The sum is 16 + 8 + 1, placeholders included.
static_assert(kModeList.size() == 25);

// 74 rows of fixed settings; only the first four and the last three are known.
constexpr auto kAnalogList = join_rows(
    std::to_array<Reg_Row>({reg(0x0001, 0x40), reg(0x0025, 0x0A), reg(0x0052, 0x9B),
                            reg(0x0058, 0x8A)}),
    open_rows<67>(),
    std::to_array<Reg_Row>({reg(0x0A2F, 0x73), reg(0x0A36, 0x73), reg(0x00AE, 0x01)}));
// Here 4 + 67 + 3; a row moved out of the open block must be subtracted from its count.
static_assert(kAnalogList.size() == 74);

}  // namespace

std::span<const Reg_Row> CIMX533::ModeList() { return kModeList; }
std::span<const Reg_Row> CIMX533::AnalogList() { return kAnalogList; }

CIMX533::CIMX533(SensorTypeE type, imginf* device) : CSonySensor(type, device) {
  m_sensorNumber = 25;
  m_clockHz = 72000000;
  m_frameTimeNs = 200000000.0;
  SetSensorInfo("IMX533", "CMOS_9M");
  mSensorCfg = {10, 160, 1000, 16000, 4, 24064, {3008, 32, 3008, 32, 7, 0}};
  SetOutPixelFormat(kBayerGR8);
}

bool CIMX533::OnBoard() const {
  const int type = GetDeviceType();
  return type == 100 || type == 201;
}

int CIMX533::GetCapability(SensorCapability& out) {
  assert(m_sensorType == 38 && "false");
  FillCapability(out, false, 25, 0x2000000, {163, 163, 163}, k8And12Bit, OnBoard());
  return CAMERA_STATUS_SUCCESS;
}

int CIMX533::Init() { return PowerUp(kResets, 0x81, 0x12); }

// Shared by SetMode and SetRoi so that both derive the crop origin alike. The 15 rows are added
// here once; WriteWindow takes m_fpgaCropTop as it is.
void CIMX533::ApplyWindow() {
  ApplyPendingWindow();
  m_fpgaCropLeft = m_roiX;
  m_fpgaCropTop = static_cast<uint16_t>(m_roiY + 15);
}

int CIMX533::WriteWindow(bool with_size) {
  const uint32_t xs = m_fpgaCropLeft, ys = m_fpgaCropTop;
  // The low four bits of the column are dropped, so the start moves in steps of 16: 1607 and 1600
  // both give 100. Rows keep full resolution: m_roiY = 500 makes ys = 515 = 0x203, written as 0x03
  // and 0x02.
  const uint16_t col = lo(xs >> 4), col_top = u16((xs >> 12) & 1);  // units of 16 columns
  const uint16_t row = lo(ys), row_top = u16((ys >> 8) & 0x3F);
  if (!with_size)
    return WriteSensorRegs({0x0005, 1, 0x00A5, 1, 0x00A6, col, 0x00A7, col_top, 0x0006, row,
                            0x0007, row_top});
  // Two rows more than the image are read: a height of 3008 is written as 3010 = 0xBC2, split into
  // 0xC2 and 0x0B.
  const uint32_t w = static_cast<uint32_t>(m_width), h = static_cast<uint32_t>(m_height) + 2;
  return WriteSensorRegs({0x0005, 1, 0x00A5, 1, 0x00A6, col, 0x00A7, col_top, 0x0006, row,
                          0x0007, row_top, 0x0187, 2, 0x018C, lo(w), 0x018D, u16((w >> 8) & 0x7F),
                          0x0008, lo(h), 0x0009, u16((h >> 8) & 0x3F)});
}

// The order is part of the set-up: the lists are separated by pauses, and window and shutter
// registers are written between the two writes of register 0x0000 that enter and leave standby.
int CIMX533::SetMode(CameraInitParam* param) {
  if (!param) return CAMERA_STATUS_PARAMETER_INVALID;
  int status = Init();
  if (status != CAMERA_STATUS_SUCCESS) return status;
  SetOutPixelFormat(param->mediaType);
  SetResolution(&param->resolution);
  ApplyWindow();
  m_adcMode = 3;
  m_fpgaCtrlBits = 0;
  const int type = GetDeviceType();
  if (type == 100)
    m_clockHz = 72000000;
  else if (type == 201)
    m_clockHz = 21600000;
  else
    return CAMERA_STATUS_NOT_SUPPORTED;
  Sleep(10);
  if ((status = SetFpgaControl(ControlWord(kSetupWord))) != 0) return status;
  if ((status = SetTriggerConfig(0, 0, 1, 0)) != 0) return status;

  status = WriteSensorRegs({0x019E, 0x01, 0x0133, 0x8D, 0x0368, 0xE1, 0x0000, 0x04, 0x0028, 0x04,
                            0x0029, 0x00, 0x00C6, 0x08, 0x01C0, 0x0A, 0x01C5, 0x12, 0x01C6, 0x12,
                            0x01C9, 0xDF, 0x04AA, 0x03, 0x04AB, 0x28, 0x04CF, 0x02, 0x067A, 0x33,
                            0x00AE, 0x01, 0x0001, 0x40, 0x0002, 0x10, 0x0005, 0x01, 0x0187, 0x02,
                            0x00A5, 0x01, 0x0046, 0x07, 0x00AE, 0x01});
  if (status != CAMERA_STATUS_SUCCESS) return status;
  uint16_t ignored = 0;
  ReadSensorReg(0x0001, &ignored);
  Sleep(140);
  if ((status = WriteRegTable(kModeList)) != 0) return status;
  Sleep(20);
  if ((status = WriteRegTable(kAnalogList)) != 0) return status;
  Sleep(10);
  status = WriteSensorRegs({0x0016, 0xF1, 0x0017, 0x05, 0x0030, 0x00, 0x0031, 0x00, 0x003E, 0x00,
                            0x002D, 0x01, 0x004D, 0x08, 0x01C3, 0x12, 0x01C4, 0x12, 0x01C5, 0x12,
                            0x01C6, 0x12});
  if (status != CAMERA_STATUS_SUCCESS) return status;
  // Register 0x0000 at 1 is standby, the same value StopCapture writes. The window and shutter
  // values below are in place before the sensor wakes.
  if ((status = WriteSensorReg(0x0000, 1)) != 0) return status;
  Sleep(5);

  WriteWindow(true);
  // Both must be set before SetFrameSpeed, which computes the exposure limit from m_vMax, and
  // before SetFpgaLineTiming, which sends them to the FPGA.
  m_modeHMax = m_hMax = 1188;
  m_modeVMax = m_vMax = 3049;
  status = WriteSensorRegs({0x0012, 0, 0x0013, 0, 0x0014, 0, 0x0015, 0, 0x0016, 0xF1, 0x0017, 0x05});
  if (status != CAMERA_STATUS_SUCCESS) return status;
  // The sensor leaves standby.
  if ((status = WriteSensorRegs({0x0000, 0x01, 0x019E, 0x01, 0x0000, 0x00})) != 0) return status;
  SetFrameSpeed(param->frameSpeed);
  if ((status = SetFpgaLineTiming(u16(m_vMax), u16(m_hMax), 0x12)) != 0) return status;
  return SetupFpgaFrame(0, 18, m_width, m_height, m_width, m_height, 0x8000000,
                        BinModeCode(param->streamMode));
}

int CIMX533::SetRoi(int x, int y) {
  SetPendingStart(x, y);
  ApplyWindow();
  // The window size stays.
  return WriteWindow(false);
}

int CIMX533::SetFrameSpeed(int level) {
  if (!OnBoard()) return CAMERA_STATUS_NOT_SUPPORTED;
  if (level < 0 || level > 2) return CAMERA_STATUS_PARAMETER_INVALID;
  m_frameSpeed = level;
  // With the 3049 lines of the mode this is 24382, well below kMaxExposureLines.
  mSensorCfg.expLinesMax = 8 * m_vMax - 10;
  UpdateTimes();
  return CAMERA_STATUS_SUCCESS;
}

// Sets the exposure in sensor lines. Up to m_vMax - 4 the frame keeps its length and only the
// shutter start moves; above that the FPGA frame grows to fit.
int CIMX533::SetExposureLines(unsigned lines) {
  VNT_LOG("explines:%d", static_cast<int>(lines));
  // Four lines is the shortest exposure, so a request of 0 is raised to 4 and not refused.
  lines = std::max<uint32_t>(lines, 4);
  m_expLines = static_cast<int>(lines);
  m_exposureUs = lines * m_lineTimeNs / 1000.0;

  int status;
  // Compared as signed 64-bit values, so that m_vMax - 4 may fall below zero without wrapping to a
  // huge limit.
  if (int64_t{lines} <= int64_t{m_vMax} - 4) {
    // SHS in units of two lines.
    const auto shs = static_cast<uint32_t>(m_vMax) - lines;
    // Half of the start line, split over two registers. With m_vMax = 3049 and 1000 lines, shs is
    // 2049; halved it is 1024, written as 0x00 and 0x04. The odd line is lost.
    status = WriteSensorRegs({0x0016, lo(shs >> 1), 0x0017, u16((shs >> 9) & 0x7F)});
    if (status == CAMERA_STATUS_SUCCESS && m_frameExtended) {
      status = SetFpgaLineTiming(u16(m_vMax), u16(m_hMax), 0x12);
      // Cleared only once the FPGA has taken the normal frame, so after a failure the next short
      // exposure tries again.
      if (status == CAMERA_STATUS_SUCCESS) m_frameExtended = false;
    }
    return status;
  }
  // The FPGA frame holds the exposure at full, half or quarter rate (scale code 0, 2, 3), at
  // most 14 bits of frame lines.
  constexpr uint64_t kLongest = 16383;
  // The four extra lines are the shutter start written below, two units of two lines. The sum is
  // 64-bit because a very large request would overflow 32 bits.
  const uint64_t needed = uint64_t{lines} + 4;
  uint64_t frame = needed;
  uint16_t scale = 0;
  // 20000 lines need 20004, which halves to 10002 with scale 2. 50000 lines are still too long at
  // half rate (25002), so a quarter, 12501, is used with scale 3.
  if (frame > kLongest) {
    frame = needed / 2;
    scale = 2;
  }
  if (frame > kLongest) {
    frame = needed / 4;
    scale = 3;
  }
  // Reached only when even a quarter does not fit. The stored exposure is then cut to the maximum,
  // whose 65528 + 4 lines are 16383 at quarter rate.
  if (frame > kLongest) {
    frame = kLongest;
    m_expLines = static_cast<int>(kMaxExposureLines);
    m_exposureUs = kMaxExposureLines * m_lineTimeNs / 1000.0;
  }
  if ((status = SetFpgaLineTiming(u16(static_cast<uint32_t>(frame)), u16(m_hMax), 0x12)) != 0)
    return status;
  status = WriteSensorRegs({0x0016, 2, 0x0017, 0, 0x0012, scale, 0x0013, 0});
  if (status == CAMERA_STATUS_SUCCESS) m_frameExtended = true;
  return status;
}

int CIMX533::SetAnalogGain(int gain) { return WriteLinearGain(gain, 1000, mSensorCfg.gainMax, kGain); }

int CIMX533::StopCapture() {
  // Standby until the next mode.
  const int status = WriteSensorReg(0x0000, 1);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  return StopFpgaCapture(false);
}

}  // namespace vnt
