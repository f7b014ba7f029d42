/*
 * Sets up the sensor and its FPGA for one of four readout rows and then handles exposure, gain and
 * window changes. SetMode picks the clock from the frame-speed level and the readout from data
 * width and resolution number, writes the window, starts the sensor and hands the line and frame
 * length to the FPGA. Unlike the clock, the frame length does not depend on the level, so
 * SetFrameSpeed merely records the level and refreshes limits and times. m_frameCount carries the
 * whole-frame count from one exposure to the next and is reset with each completed set-up.
 */
#include "libVNTCameraSDK/src/IMX206.h"

#include <algorithm>
#include <cassert>

#include "libVNTCameraSDK/src/Vnt_Log.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {
namespace {

using namespace sony;

// The boards here, in OnBoard and in each row of kClocks have to stay the same five.
constexpr Board_Reset kResets[] = {{103, 28}, {6, 23}, {200}, {201}, {203}};

// The sensor clock by frame-speed level and board.
constexpr Board_Clock kClocks[3][5] = {
    {{6, {26, 1, 2, 2, 13, 104, 13, 10}, 6000000},
     {103, {24, 1, 2, 2, 13, 26, 13, 6}, 24000000},
     {200, {18, 1, 2, 2, 54, 12, 16, 27}, 12000000},
     {201, {18, 1, 2, 2, 54, 12, 16, 27}, 12000000},
     {203, {18, 1, 2, 2, 54, 12, 16, 27}, 12000000}},
    {{6, {26, 1, 2, 2, 13, 46, 13, 10}, 13565217},
     {103, {24, 1, 2, 2, 13, 13, 13, 3}, 48000000},
     {200, {18, 1, 2, 2, 27, 12, 8, 27}, 24000000},
     {201, {18, 1, 2, 2, 27, 12, 8, 27}, 24000000},
     {203, {18, 1, 2, 2, 27, 12, 8, 27}, 24000000}},
    {{6, {26, 1, 2, 2, 13, 34, 13, 10}, 18352941},
     {103, {36, 1, 2, 2, 12, 13, 13, 4}, 72000000},
     {200, {18, 1, 1, 1, 14, 12, 4, 27}, 46285714},
     {201, {18, 1, 1, 1, 14, 12, 4, 27}, 46285714},
     {203, {18, 1, 1, 1, 14, 12, 4, 27}, 46285714}},
};

// The readout modes: registers 0x0004 to 0x0008 and 0x001A, line and frame length, the window
// (computed, or fixed list A or B) and the FPGA crop.
enum class Window_Kind { computed, fixed_a, fixed_b };
struct Readout {
  uint16_t mode[6];
  int hmax, vmax;
  Window_Kind window;
  uint16_t crop_x, crop_y;
};
constexpr Readout kTwelveBit{{0x00, 0x03, 0x30, 0x00, 0x00, 0x00}, 3360, 3728,
                             Window_Kind::computed, 97, 16};
// Shares its six register values with kBinnedWide; the two differ in line length, frame length and
// window list.
constexpr Readout kBinned{{0x10, 0x11, 0x20, 0x09, 0x00, 0x00}, 880, 1365,
                          Window_Kind::fixed_a, 49, 8};
constexpr Readout kBinnedWide{{0x10, 0x11, 0x20, 0x09, 0x00, 0x00}, 1320, 1820,
                              Window_Kind::fixed_b, 49, 8};
constexpr Readout kStandard{{0x00, 0x01, 0x20, 0x00, 0x00, 0x00}, 1680, 3575,
                            Window_Kind::computed, 97, 16};

}  // namespace

CIMX206::CIMX206(SensorTypeE type, imginf* device) : CSonySensor(type, device) {
  m_sensorNumber = 18;
  m_clockHz = 72000000;
  m_frameTimeNs = 200000000.0;
  SetSensorInfo("IMX206", "CMOS_16M");
  mSensorCfg = {10, 160, 1000, 16000, 4, 27648, {3456, 32, 4608, 32, 7, 0}};
  SetOutPixelFormat(kBayerGR8);
}

bool CIMX206::OnBoard() const {
  const int type = GetDeviceType();
  return type == 6 || type == 103 || type == 200 || type == 201 || type == 203;
}

uint32_t CIMX206::MaxExposureLines() const {
  // The shutter start is at least 10 lines.
  return LongestInFrames(10);
}

int CIMX206::GetCapability(SensorCapability& out) {
  assert(m_sensorType == 16 && "false");
  FillCapability(out, false, 18, 0x70000, {171, 128, 194}, k8And12Bit, GetDeviceType() != 0);
  return CAMERA_STATUS_SUCCESS;
}

int CIMX206::Init() { return PowerUp(kResets, 0x81, 0x12); }

int CIMX206::SetMode(CameraInitParam* param) {
  if (!param) return CAMERA_STATUS_PARAMETER_INVALID;
  int status = Init();
  if (status != CAMERA_STATUS_SUCCESS) return status;
  SetOutPixelFormat(param->mediaType);
  SetResolution(&param->resolution);
  ApplyPendingWindow();
  const int readout_number = param->resolution.index;
  // 12-bit conversion (0) needs both the 0x20 data width and resolution 18. With 0x20 and another
  // resolution the mode is 1, and the readout is a binned or the standard one.
  m_adcMode = (m_dataWidth == 0x20 && readout_number == 18) ? 0 : 1;

  if (!OnBoard()) return CAMERA_STATUS_NOT_SUPPORTED;
  // A level the sensor does not have keeps the clock.
  const int level = param->frameSpeed;
  // The range test comes first because the level indexes kClocks. When it fails, status still
  // holds the success of Init and the set-up goes on.
  if (level >= 0 && level <= 2 && (status = SetupBoardClock(kClocks[level])) != 0) return status;
  m_fpgaCtrlBits = 4;
  Sleep(10);
  if ((status = SetFpgaControl(ControlWord(kSetupWord))) != 0) return status;
  if ((status = SetTriggerConfig(0, 0, 1, 0)) != 0) return status;

  // Clears the whole-frame count in 0x000D and 0x000E, which m_frameCount = 0 mirrors further
  // down.
  if ((status = WriteSensorRegs({0x000D, 0, 0x000E, 0, 0x0008, 0})) != 0) return status;
  if ((status = WriteSensorRegs({0x05A2, 0x10})) != 0) return status;
  if ((status = WriteSensorRegs({0x000B, 0x11, 0x000C, 0x0D})) != 0) return status;
  if ((status = WriteSensorRegs({0x0011, 0, 0x0009, 0, 0x000A, 0})) != 0) return status;

  // The conversion mode outranks the resolution number; numbers other than 16 and 17 end at
  // kStandard.
  const Readout& readout = m_adcMode == 0          ? kTwelveBit
                           : readout_number == 16 ? kBinned
                           : readout_number == 17 ? kBinnedWide
                                                  : kStandard;
  const uint16_t* mode = readout.mode;
  WriteSensorRegs({0x0004, mode[0], 0x0005, mode[1], 0x0006, mode[2], 0x0007, mode[3], 0x0008,
                   mode[4], 0x001A, mode[5]});
  m_hMax = m_modeHMax = readout.hmax;
  m_vMax = m_modeVMax = readout.vmax;
  if ((status = WriteSensorRegs({0x0045, 0})) != 0) return status;
  // The fixed lists write 0 to 0x00FC, while the computed window writes 1 there along with its own
  // start and end.
  if (readout.window == Window_Kind::fixed_a)
    status = WriteSensorRegs({0x006F, 0x6C, 0x0070, 0x00, 0x0071, 0xD8, 0x0072, 0x00, 0x00F8, 0,
                              0x00F9, 0, 0x00FA, 0, 0x00FB, 0, 0x00FC, 0});
  else if (readout.window == Window_Kind::fixed_b)
    status = WriteSensorRegs({0x006F, 0, 0x0070, 0, 0x0071, 0, 0x0072, 0, 0x00F8, 0, 0x00F9, 0,
                              0x00FA, 0, 0x00FB, 0, 0x00FC, 0});
  else
    WriteComputedWindow();
  if (status != CAMERA_STATUS_SUCCESS) return status;
  // Half the line length goes out as two bytes: 1680 clocks give 840, or 0x348, so 0x48 and 0x03.
  const uint32_t half_line = static_cast<uint32_t>(m_hMax) / 2;
  status = WriteSensorRegs({0x007C, lo(half_line), 0x007D, mid(half_line), 0x000D, 0, 0x000E, 0});
  if (status != CAMERA_STATUS_SUCCESS) return status;
  if ((status = WriteSensorRegs({0x0003, 0})) != 0) return status;
  if ((status = WriteSensorRegs({0x0000, 0x02})) != 0) return status;
  Sleep(1);
  if ((status = WriteSensorRegs({0x0000, 0x00})) != 0) return status;
  if ((status = WriteSensorRegs({0x0001, 0x01})) != 0) return status;
  if ((status = WriteSensorRegs({0x0002, 0x01})) != 0) return status;
  Sleep(100);
  if ((status = SetFpgaLineTiming(u16(m_vMax), u16(m_hMax), 0x12)) != 0) return status;

  m_frameCount = 0;
  // Has to follow the new m_vMax, from which it takes the exposure limit.
  SetFrameSpeed(param->frameSpeed);
  m_fpgaCropLeft = readout.crop_x;
  m_fpgaCropTop = readout.crop_y;
  status = SetupFpgaFrame(m_fpgaCropLeft, m_fpgaCropTop, m_width, m_height, m_width, m_height,
                          0x8000000, BinModeCode(param->streamMode));
  if (status != CAMERA_STATUS_SUCCESS) return status;
  SetAnalogGain(1000);
  SetExposureLines(2);
  return CAMERA_STATUS_SUCCESS;
}

// Derives the window registers from the ROI, with two spare lines and columns added to the size. A
// height of 3456 gives h = 3458 and a vertical position of (3500 - 3458) / 2 = 21. At h = 1750 the
// formula yields 875, the same as the fixed value, so the position does not jump where the two
// cases meet.
int CIMX206::WriteComputedWindow() {
  const int h = m_height + 2;
  const uint32_t row = m_roiY / 2u;
  // The vertical position: centred, or the fixed one for windows up to 1747 lines.
  const auto vertical = static_cast<uint32_t>(h <= 1749 ? 875 : (3500 - h) / 2);
  uint32_t start = m_roiX;
  // A negative width counts as zero, since the cast to unsigned would otherwise turn it into a
  // huge one.
  uint32_t width = static_cast<uint32_t>(std::max(m_width, 0)) + 2;
  // The start is rounded down to a multiple of 8, and the extra 8 columns make up for what that
  // cuts off the right edge. Start 100 and width 1000 become start 96 and width 1010, which rounds
  // up to 1016; the end is 1112, past the 1102 needed.
  if (start % 8 != 0) {
    start &= ~7u;
    width += 8;
  }
  // At least 240 columns, rounded up to a multiple of 8: a full width of 4608 becomes 4610, then
  // 4616.
  width = (std::max(width, 240u) + 7) & ~7u;
  const uint32_t end = start + width;
  return WriteSensorRegs({0x006F, lo(row), 0x0070, u16((row >> 8) & 0xF), 0x0071, lo(vertical),
                          0x0072, u16((vertical >> 8) & 7), 0x00F8, lo(start), 0x00F9,
                          u16((start >> 8) & 0x1F), 0x00FA, lo(end), 0x00FB,
                          u16((end >> 8) & 0x1F), 0x00FC, 1});
}

// Leaves m_vMax and the running clock alone. The limit is eight frames less 10 lines: 8 * 3575 -
// 10 = 28590 for the standard readout.
int CIMX206::SetFrameSpeed(int level) {
  if (!OnBoard()) return CAMERA_STATUS_NOT_SUPPORTED;
  if (level < 0 || level > 2) return CAMERA_STATUS_PARAMETER_INVALID;
  m_frameSpeed = level;
  mSensorCfg.expLinesMax = 8 * m_vMax - 10;
  UpdateTimes();
  return CAMERA_STATUS_SUCCESS;
}

// The 10 has to match MaxExposureLines, which sets the longest exposure by the same shutter start.
int CIMX206::SetExposureLines(unsigned lines) {
  VNT_LOG("explines:%x", lines);
  return SetExposureInFrames(lines, 10, m_frameCount);
}

int CIMX206::SetAnalogGain(int gain) {
  return WriteLinearGain(gain, 1000, mSensorCfg.gainMax, kSlaveGain);
}

// Updates the members; the window registers are written by SetMode. The two fixed lists hold
// constants, so a binned readout's registers ignore the start.
int CIMX206::SetRoi(int x, int y) {
  SetPendingStart(x, y);
  ApplyPendingWindow();
  return CAMERA_STATUS_SUCCESS;
}

}  // namespace vnt
