/*
 * Runs the IMX294 through register writes to the sensor and timing writes to the FPGA. SetMode()
 * does the whole set-up: it powers up, loads the fixed settings, picks one of two readouts by
 * output depth, and then calls the gain, exposure, window and frame-speed methods. It also sets
 * m_hMax and m_vMax, the base for later exposures, so it has to run before SetExposureLines() is
 * used. The window start passes from the pending position through ApplyWindow() into
 * m_fpgaCropLeft and m_fpgaCropTop, from which WriteWindow() computes the sensor registers.
 */
#include "libVNTCameraSDK/src/IMX294.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>

#include "libVNTCameraSDK/src/Vnt_Log.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {
namespace {

using namespace sony;

constexpr Board_Reset kResets[] = {{107, 45}, {201}};

// 174 rows of fixed settings (the analog settings of registers 0x3134 to 0x3E7F); only the
// first four are known.
constexpr auto kStartupList = join_rows(
    std::to_array<Reg_Row>({reg(0x3000, 0x12), reg(0x310B, 0x00), reg(0x3134, 0x77),
                            reg(0x3135, 0x00)}),
    open_rows<170>());
// Holds the known and open rows together: 4 + 170 = 174, so a row that becomes known has to be
// taken off the open count.
static_assert(kStartupList.size() == 174);

// The USB board's frame-length register pair takes 32 bits.
constexpr uint32_t kUsbMaxExposureLines = 0xFFFFFFFF - 25;
// Longer exposures (in microseconds) take the fixed long-exposure settings.
constexpr double kLongExposureUs = 1000000000.0;

}  // namespace

std::span<const Reg_Row> CIMX294::StartupList() { return kStartupList; }

CIMX294::CIMX294(SensorTypeE type, imginf* device) : CSonySensor(type, device) {
  m_sensorNumber = 28;
  // The clock of board 107; SetMode() chooses again, because board 201 runs at 21.6 MHz.
  m_clockHz = 24000000;
  m_frameTimeNs = 200000000.0;
  SetSensorInfo("IMX294", "CMOS_10M14B");
  mSensorCfg = {10, 160, 0, 27000, 4, 22576, {2822, 32, 4144, 32, 7, 7}};
  SetOutPixelFormat(kBayerGR8);
}

// The same two boards appear in kResets and in the clock choice of SetMode(); a new board has to
// be added in all three places.
bool CIMX294::OnBoard() const {
  const int type = GetDeviceType();
  return type == 107 || type == 201;
}

// Both limits leave room for the 25 lines that SetExposureLines() adds: on board 201, 65510 + 25 =
// 65535 still fits the 16-bit frame length, and on the USB board the 32-bit sum does not wrap.
uint32_t CIMX294::MaxExposureLines() const {
  return GetDeviceType() == 201 ? kGigeMaxExposureLines : kUsbMaxExposureLines;
}

int CIMX294::GetCapability(SensorCapability& out) {
  assert(m_sensorType == 39 && "false");
  FillCapability(out, false, 28, 0x10000000, {128, 128, 128}, k8And16Bit, OnBoard());
  return CAMERA_STATUS_SUCCESS;
}

int CIMX294::Init() { return PowerUp(kResets, 0x34, 0x12); }

// Has to run before WriteWindow(), which takes its start from these two fields and not from m_roiX
// and m_roiY. The 48 added here is the same column offset as m_cropX.
void CIMX294::ApplyWindow() {
  ApplyPendingWindow();
  m_fpgaCropLeft = static_cast<uint16_t>(m_roiX + 48);
  m_fpgaCropTop = m_roiY;
}

// Board 107 takes the frame length less one, split over two registers: 70000 gives 69999 =
// 0x1116F, so register 35 gets 0x116F and register 37 gets 1.
int CIMX294::WriteFrameLength(uint32_t frame) {
  if (GetDeviceType() == 107) {
    // The USB board's timing registers; their results do not stop the exposure.
    WriteFpgaReg(35, (frame - 1) & 0xFFFF);
    WriteFpgaReg(36, static_cast<uint32_t>(m_hMax - 19));
    WriteFpgaReg(37, (frame - 1) >> 16);
    return CAMERA_STATUS_SUCCESS;
  }
  return SetFpgaLineTiming(u16(frame), u16(m_hMax), 0x12);
}

int CIMX294::SetMode(CameraInitParam* param) {
  if (!param) return CAMERA_STATUS_PARAMETER_INVALID;
  int status = Init();
  if (status != CAMERA_STATUS_SUCCESS) return status;
  SetOutPixelFormat(param->mediaType);
  SetResolution(&param->resolution);
  ApplyWindow();
  // The depth decides the ADC mode, the readout list and the line length below; WriteWindow()
  // tests m_dataWidth again for the window's end column.
  const bool sixteen_bit = m_dataWidth == 0x30;
  m_adcMode = sixteen_bit ? 3 : 0;
  m_fpgaCtrlBits = 0;
  // Any other board is turned away here, but only after Init() has already run.
  const int type = GetDeviceType();
  if (type == 107)
    m_clockHz = 24000000;
  else if (type == 201)
    m_clockHz = 21600000;
  else
    return CAMERA_STATUS_NOT_SUPPORTED;
  Sleep(10);
  if ((status = SetFpgaControl(ControlWord(kSetupWord))) != 0) return status;
  if ((status = SetTriggerConfig(0, 0, 1, 0)) != 0) return status;
  if ((status = WriteSensorRegs({0x3033, 0x10, 0x303C, 0x02})) != 0) return status;
  Sleep(20);
  status = WriteSensorRegs({0x3111, 0x00, 0x31E8, 0xF0, 0x31E9, 0x00, 0x3122, 0x02, 0x3129, 0x90,
                            0x312A, 0x02, 0x311F, 0x00, 0x3123, 0x01, 0x3124, 0x00, 0x3125, 0x01,
                            0x3127, 0x02, 0x312D, 0x02, 0x3AC4, 0x01});
  if (status != CAMERA_STATUS_SUCCESS) return status;
  if ((status = WriteRegTable(kStartupList)) != 0) return status;
  Sleep(150);
  if ((status = WriteSensorRegs({0x302B, 0x01, 0x3042, 0x08, 0x302B, 0x00})) != 0) return status;

  // The readout: list B for 16-bit output, list A otherwise.
  struct Readout {
    // Each field is named after the register it goes to; r3084 and r3085 are also written to
    // 0x3086 and 0x3087.
    uint16_t r3005, r3068, r357f, r3580, r3581, r3583, r3084, r3085;
  };
  static constexpr Readout kA{0x06, 0x1A, 0x0C, 0x0A, 0x08, 0x72, 0x40, 0x0A};
  static constexpr Readout kB{0x0B, 0x44, 0x0A, 0x09, 0x07, 0x51, 0xFB, 0x0B};
  const Readout& r = sixteen_bit ? kB : kA;
  WriteSensorRegs({0x302B, 1,       0x3004, 0x00,    0x3005, r.r3005, 0x3006, 0x00,
                   0x3007, 0xA0,    0x3030, 0x77,    0x3068, r.r3068, 0x3069, 0x00,
                   0x3080, 0x00,    0x3081, 0x01,    0x30A8, 0x02,    0x357F, r.r357f,
                   0x3580, r.r3580, 0x3581, r.r3581, 0x3583, r.r3583, 0x3846, 0x00,
                   0x3847, 0x00,    0x384A, 0x00,    0x384B, 0x00,    0x3E7E, 0x00,
                   0x3E7F, 0x08,    0x3ED0, 0x80,    0x3ED1, 0x10,    0x302B, 0,
                   0x302B, 1,       0x3084, r.r3084, 0x3085, r.r3085, 0x3086, r.r3084,
                   0x3087, r.r3085, 0x302B, 0});
  m_hMax = m_modeHMax = sixteen_bit ? 1022 : 874;
  m_cropX = 48;
  m_cropY = 0;
  // A height of 2822 gives 1411 + 35 = 1446 lines.
  m_vMax = m_modeVMax = m_height / 2 + 35;

  // These calls come after m_vMax is set because SetExposureLines() measures from it. The 1 asked
  // for is raised to 4 lines, so at full height 0x302C and 0x302D receive 1446 - 4 = 1442.
  SetAnalogGain(1000);
  SetExposureLines(1);
  WriteWindow();
  SetFrameSpeed(param->frameSpeed);
  Sleep(150);
  if ((status = WriteFrameLength(static_cast<uint32_t>(m_vMax))) != 0) return status;
  // The FPGA crop column is 49 for every window, since the sensor itself moves the window start.
  return SetupFpgaFrame(static_cast<uint16_t>(m_cropX + 1), m_cropY, m_width, m_height, m_width,
                        m_height, 0x8000000, BinModeCode(param->streamMode));
}

int CIMX294::WriteWindow() {
  const uint32_t xs = m_fpgaCropLeft, ys = m_fpgaCropTop;
  const auto w = static_cast<uint32_t>(std::max(m_width, 0));
  const int h = m_height;
  // The start column is rounded down to a multiple of 12, and the end is counted from the rounded
  // value so that the width is kept. With m_roiX at 100, xs is 148 and column 144; a width of 1920
  // then ends at 2072, or at 2080 for 16-bit output.
  const uint32_t column = 12 * (xs / 12);
  const uint32_t end = column + w + (m_dataWidth == 0x30 ? 16 : 8);
  // A quarter of the rows left over, with the fraction dropped: a height of 1080 gives 1742 / 4 =
  // 435. The start row is likewise written in units of four rows, so its lowest two bits have no
  // effect.
  const auto margin = static_cast<uint32_t>((2822 - h) / 4);
  int status = WriteSensorRegs({0x302B, 1,           0x3035, 1,          0x30DD, 1,
                                0x3036, lo(column),  0x3037, mid(column), 0x3038, lo(end),
                                0x3039, mid(end),    0x30E0, lo(ys >> 2), 0x30E1, u16(ys >> 10),
                                0x30DE, lo(margin),  0x30DF, mid(margin), 0x302B, 0});
  if (status != CAMERA_STATUS_SUCCESS) return status;
  const auto tall = static_cast<uint32_t>(h + 62), short_ = static_cast<uint32_t>(h + 46);
  status = WriteSensorRegs({0x302B, 1, 0x3130, lo(tall), 0x3131, mid(tall), 0x3132, lo(short_),
                            0x3133, mid(short_), 0x302B, 0});
  if (status != CAMERA_STATUS_SUCCESS) return status;
  // The sensor restarts with the new window.
  return WriteSensorRegs({0x3000, 0x01, 0x3033, 0x10, 0x303C, 0x02, 0x3000, 0x12, 0x310B, 0x00,
                          0xFFFF, 20, 0x3000, 0x02, 0x35E5, 0x9A, 0x3000, 0x00, 0xFFFF, 15,
                          0x3033, 0x10});
}

int CIMX294::SetRoi(int x, int y) {
  SetPendingStart(x, y);
  ApplyWindow();
  WriteWindow();
  return CAMERA_STATUS_SUCCESS;
}

// The longest exposure offered is 2000 s in lines, cut to what the board can carry, which is 65510
// lines on board 201.
int CIMX294::SetFrameSpeed(int level) {
  if (!OnBoard()) return CAMERA_STATUS_NOT_SUPPORTED;
  if (level < 0 || level > 2) return CAMERA_STATUS_PARAMETER_INVALID;
  m_frameSpeed = level;
  UpdateTimes();
  mSensorCfg.expLinesMax = static_cast<int>(
      std::min<uint32_t>(static_cast<uint32_t>(LinesIn(2000000000.0)), MaxExposureLines()));
  return CAMERA_STATUS_SUCCESS;
}

// The exposure is set by its distance from the end of the frame, so the frame length is settled
// first and shs is what remains. With m_vMax at 1446, 1000 lines keep the frame at 1446 and give
// shs = 446, while 2000 lines stretch it to 2025 and give shs = 25. m_vMax itself is left alone,
// which is what lets a shorter exposure return to the mode's frame.
int CIMX294::SetExposureLines(unsigned lines) {
  VNT_LOG("explines:%d", static_cast<int>(lines));
  lines = std::clamp<uint32_t>(lines, 4, MaxExposureLines());
  m_expLines = static_cast<int>(lines);
  m_exposureUs = lines * m_lineTimeNs / 1000.0;

  // The frame is at least 25 lines longer than the exposure; the mode's VMAX comes back with
  // the next shorter one.
  const auto vmax = static_cast<uint32_t>(std::max(m_vMax, 0));
  const uint32_t frame = vmax >= lines + 25 ? vmax : lines + 25;
  const uint32_t shs = frame - lines;
  int status = WriteFrameLength(frame);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  // Exactly 1000 s still takes this branch. Beyond it the list below writes a constant 0x19, the
  // 25 lines that a stretched frame leaves.
  if (m_exposureUs <= kLongExposureUs)
    return WriteSensorRegs({0x302B, 1,    0x302C, lo(shs), 0x302D, mid(shs), 0x332C, 0xFF,
                            0x332D, 0x00, 0x334A, 0xFF,    0x334B, 0x00,     0x35B6, 0xFF,
                            0x35B7, 0x00, 0x35B8, 0xFA,    0x35B9, 0x00,     0x36BC, 0xFF,
                            0x36BD, 0x00, 0x302B, 0});
  return WriteSensorRegs({0x302B, 1,    0x302C, 0x19, 0x302D, 0x00, 0x332C, 0xFE, 0x332D, 0xFF,
                          0x334A, 0xFE, 0x334B, 0xFF, 0x35B6, 0xFE, 0x35B7, 0xFF, 0x35B8, 0xF9,
                          0x35B9, 0xFF, 0x36BC, 0xFE, 0x36BD, 0xFF, 0x302B, 0});
}

int CIMX294::SetAnalogGain(int gain) {
  gain = std::clamp(gain, 0, mSensorCfg.gainMax);
  // The attenuation code of a gain of gain / 1000 dB, in single precision.
  const float x = -(static_cast<float>(gain) / 1000.0f) / 20.0f;
  // The code grows with the gain and stays below 2048, so it fits the 8 + 3 bits written next. A
  // gain of 1000 (1 dB) gives 2048 - 2048 x 0.8913 = 222 after truncation, and 27000 gives 1956.
  const auto code = static_cast<uint16_t>(2048.0f - 2048.0f * std::pow(10.0f, x));
  const int status = WriteSensorRegs({0x302B, 1, 0x3092, 1, 0x300A, lo(code), 0x300B,
                                      u16((code >> 8) & 7), 0x3012, 0, 0x302B, 0});
  if (status != CAMERA_STATUS_SUCCESS) return status;
  // Stored only after the write succeeded, so a failed call leaves the previous gain on record.
  m_gainCode = code;
  m_gain = gain;
  return CAMERA_STATUS_SUCCESS;
}

// Only the low 8 bits are kept, so 300 is stored as 44; the register gets the same 0x08 as in
// SetMode() whatever the level.
int CIMX294::SetBlackLevel(int level) {
  m_blackLevel = level & 0xFF;
  return WriteSensorRegs({0x302B, 0x01, 0x3042, 0x08, 0x302B, 0x00});
}

}  // namespace vnt
