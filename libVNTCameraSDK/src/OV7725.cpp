/*
 * Programs the sensor through pairs of register and value. SetMode powers up, computes the window,
 * sends one long list with the window packed into it, then sets the frame speed and a first
 * exposure of ten lines. The line time from SetFrameSpeed turns lines into microseconds, so speed
 * comes before exposure. Starting and stopping go through the FPGA control word.
 */
#include "libVNTCameraSDK/src/OV7725.h"

#include <algorithm>

#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {
namespace {

constexpr uint32_t kBayerGR8 = 0x01080008;

// A level's clock divider and line-rate registers (0x11, 0x22, 0x23) and its pixel period.
struct Level {
  uint16_t divider, rate_low, rate_high;
  double period_ns;
};
// Indexed by level. Level 1 gives a line of 784 x 83 ns = 65.072 us and a frame of about 33.2 ms;
// level 2 roughly halves both.
constexpr Level kLevels[3] = {{0x03, 0x3F, 0x07, 166.0}, {0x01, 0x7F, 0x03, 83.0},
                              {0x00, 0xFF, 0x01, 41.0}};
// Fixed lengths: the chosen window does not change the line or frame time.
constexpr uint32_t kLineClocks = 784, kFrameLines = 510;

}  // namespace

COV7725::COV7725(SensorTypeE type, imginf* device) : COnsemiSensor(type, device) {
  m_sensorNumber = 1;
  SetOutPixelFormat(kBayerGR8);
  m_clockHz = 24000000;
  m_frameTimeNs = 200000000.0;
  m_frameSpeed = 2;
  SetSensorInfo("OV7725", "CMOS_36W");
  mSensorCfg = {60, 160, 0, 32000, 1, 510, {480, 32, 640, 32, 7, 0}};
}

int COV7725::Probe(SensorTypeE type, imginf* device) {
  return ProbeChip<COV7725>(type, device, 0x0A, kChipId);
}

int COV7725::GetCapability(SensorCapability& out) {
  FillCapability(out, false, 1, 2, {128, 128, 128}, false);
  return CAMERA_STATUS_SUCCESS;
}

int COV7725::Init() {
  // Only board 303 has pins to sequence; the others go straight to the bus setup, without a pause
  // after it.
  return PowerUp(GetDeviceType() == 303 ? Power_Up::pins_23_71_65 : Power_Up::none, 0x42, 0x11, 0);
}

int COV7725::SetMode(CameraInitParam* param) {
  if (!param) return CAMERA_STATUS_PARAMETER_INVALID;
  int status = Init();
  if (status != CAMERA_STATUS_SUCCESS) return status;
  SetOutPixelFormat(param->mediaType);
  SetResolution(&param->resolution);
  ComputeWindow();
  if ((status = SetFpgaControl(0)) != 0) return status;

  // The window in the sensor's units: start and size in their high bits, the low bits
  // gathered in 0x32 and 0x2A.
  const uint32_t hstart = m_colStart, vstart = m_rowStart;
  // The programmed size is larger than the output by 18 columns and 8 rows. For 640 x 480 that is
  // 658 x 488: 0x18 gets 164, 0x1A gets 244, and the remainder 2 of the width goes to the low bits
  // of 0x32.
  const uint32_t hsize = m_width + 18, vsize = m_height + 8;
  const auto u16 = [](uint32_t v) { return static_cast<uint16_t>(v & 0xFFFF); };
  // The order matters because some registers appear twice: 0x12 ends at 0x03 and 0x13 at 0x00.
  status = WriteSensorRegs({
      0x12, 0x80, 0xFFFF, 10, 0x12, 0x03, 0x15, 0x02, 0x0C, 0x00, 0x3D, 0x03,
      0x17, u16(hstart >> 2), 0x18, u16(hsize >> 2), 0x19, u16(vstart >> 1), 0x1A, u16(vsize >> 1),
      0x32, u16((vstart & 1) << 6 | (hstart & 3) << 4 | (vsize & 1) << 2 | (hsize & 3)),
      0x29, u16(m_width >> 2), 0x2C, u16(m_height >> 1),
      0x2A, u16((m_height & 1) << 2 | (m_width & 3)),
      0x42, 0x7F, 0x4D, 0x09, 0x63, 0xF0, 0x64, 0xFF, 0x65, 0x00, 0x66, 0x00, 0x67, 0x02,
      0x13, 0xF0, 0x0D, 0x41, 0x0F, 0xC5, 0x14, 0x11, 0x24, 0x40, 0x25, 0x30, 0x26, 0xA1,
      0x2B, 0x00, 0x6B, 0xAA, 0x13, 0x00,
      0x90, 0x05, 0x91, 0x01, 0x92, 0x05, 0x93, 0x00, 0x94, 0x78, 0x95, 0x64, 0x96, 0x14,
      0x97, 0x12, 0x98, 0x72, 0x99, 0x84, 0x9A, 0x1E, 0x9B, 0x08, 0x9C, 0x20, 0x9E, 0x00,
      0x9F, 0x00, 0xA6, 0x04,
      0x7E, 0x0C, 0x7F, 0x16, 0x80, 0x2A, 0x81, 0x4E, 0x82, 0x61, 0x83, 0x6F, 0x84, 0x7B,
      0x85, 0x86, 0x86, 0x8E, 0x87, 0x97, 0x88, 0xA4, 0x89, 0xAF, 0x8A, 0xC5, 0x8B, 0xD7,
      0x8C, 0xE8, 0x8D, 0x20});
  if (status != CAMERA_STATUS_SUCCESS) return status;
  status = SetFrameSpeed(param->frameSpeed);
  // Needs the line time that SetFrameSpeed has just stored; ten lines at level 1 are 650.72 us.
  if (status == CAMERA_STATUS_SUCCESS) SetExposureLines(10);
  return status;
}

int COV7725::SetFrameSpeed(int level) {
  const Level& l = kLevels[level >= 0 && level <= 2 ? level : 1];
  const int status = WriteSensorRegs({0x11, l.divider, 0x22, l.rate_low, 0x23, l.rate_high});
  // The stored speed and times change only once the registers are written, so a failed write
  // leaves the old timing in place.
  if (status != CAMERA_STATUS_SUCCESS) return status;
  m_frameSpeed = static_cast<uint32_t>(level);
  m_clockPeriodNs = l.period_ns;
  m_lineTimeNs = kLineClocks * l.period_ns;
  m_frameTimeNs = kFrameLines * m_lineTimeNs;
  m_lineTimeUs = m_lineTimeNs / 1000.0;
  return CAMERA_STATUS_SUCCESS;
}

int COV7725::SetExposureLines(unsigned lines) {
  // At most the 16 bits of registers 0x08 and 0x10.
  const uint32_t programmed = std::min<uint32_t>(lines, kMaxExposureLines);
  m_expLines = programmed;
  const int status = WriteSensorRegs({0x08, static_cast<uint16_t>(programmed >> 8), 0x10,
                                      static_cast<uint16_t>(programmed)});
  if (status != CAMERA_STATUS_SUCCESS) return status;
  // Uses the limited line count, so the reported time is the one programmed, not the one asked
  // for.
  m_exposureUs = programmed * m_lineTimeNs / 1000.0;
  return CAMERA_STATUS_SUCCESS;
}

int COV7725::SetAnalogGain(int gain) {
  const int g = std::max(gain, 0);
  // 0x80 is the neutral factor, as 1000 x 128 / 1000 = 128; gains from 1000 up keep it and use the
  // code alone.
  uint16_t code = 0, factor = 0x80;
  if (g > 32000) {
    code = 0xFF;
  } else if (g >= 1000) {
    // A coarse range of 1x, 2x, 4x, 8x or 16x and sixteenths of it, which stop at 15.
    int range = 1000;
    uint16_t coarse = 0x00;
    // Picks the largest range not above the gain, each doubling setting one more high bit. 3000
    // takes range 2000 with 0x10, and (1.5 - 1) x 16 = 8 makes the code 0x18.
    if (g >= 16000) range = 16000, coarse = 0xF0;
    else if (g >= 8000) range = 8000, coarse = 0x70;
    else if (g >= 4000) range = 4000, coarse = 0x30;
    else if (g >= 2000) range = 2000, coarse = 0x10;
    // At exactly 32000 the formula gives 16, which would spill into the coarse bits; the limit of
    // 15 keeps the code at 0xFF.
    const int fine = std::min(static_cast<int>((static_cast<double>(g) / range - 1) * 16), 15);
    code = static_cast<uint16_t>(coarse | fine);
  } else {
    // Below unity the code stays 0 and the factor does the scaling: 500 gives 64.
    factor = static_cast<uint16_t>(g * 128 / 1000);
  }
  // Code and factors are written together, so a factor left by an earlier gain below unity is
  // replaced.
  const int status = WriteSensorRegs({0x00, code, 0x01, factor, 0x02, factor, 0x03, factor});
  if (status != CAMERA_STATUS_SUCCESS) return status;
  m_gainCode = code;
  // Keeps the request limited to 0 to 32000, not the rounded step: 3100 runs with the code of 3000
  // but is reported as 3100.
  m_gain = static_cast<uint32_t>(std::min(g, 32000));
  return CAMERA_STATUS_SUCCESS;
}

int COV7725::SetBlackLevel(int level) {
  m_blackLevel = static_cast<uint32_t>(level) & 0xFF;
  return CAMERA_STATUS_SUCCESS;
}

int COV7725::StartCapture() { return SetFpgaControl(0x84); }

int COV7725::StopCapture() {
  WriteSensorReg(0x12, 0x80);
  // Clears the 0x80 that StartCapture set and keeps the 4.
  return SetFpgaControl(4);
}

int COV7725::GetImageFormat(stImageInfo* out) {
  const int status = COnsemiSensor::GetImageFormat(out);
  if (status == CAMERA_STATUS_SUCCESS) {
    // The base counts one byte per pixel for an 8-bit format, so width and size are doubled here:
    // 640 x 480 is reported as 1280 wide and 614400 bytes.
    out->width = static_cast<int>(2 * m_width);
    out->size = static_cast<int>(2 * m_width * m_height);
  }
  return status;
}

int COV7725::SetRoi(int x, int y) {
  m_pending.x = static_cast<uint32_t>(x);
  m_pending.y = static_cast<uint32_t>(y);
  // Zeroes the bin codes, which SetMode leaves at 0 in this class, so nothing has to be saved
  // around the call.
  ComputeWindow();
  return CAMERA_STATUS_SUCCESS;
}

}  // namespace vnt
