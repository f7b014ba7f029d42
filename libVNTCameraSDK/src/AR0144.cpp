/*
 * Drives four sensor heads as one camera on board 201, with a single set of fields and one
 * register write for all of them. SetMode powers up, starts the board clock, fixes the head count,
 * resets the sensors, programs PLL and window, and gives the FPGA a frame as wide as all heads
 * together. The head count has to be known before SetFrameSpeed, which picks the PLL from it.
 * StartCapture and StopCapture build the FPGA control word from the bits SetMode stored, so they
 * rely on an earlier SetMode. On other boards SetMode and SetFrameSpeed report that they are not
 * supported, while the capture calls leave the FPGA alone.
 */
#include "libVNTCameraSDK/src/AR0144.h"

#include <algorithm>
#include <bit>

#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {
namespace {

constexpr uint32_t kMono8 = 0x01080000, kMono12 = 0x01100005, kBayerGR8 = 0x01080008;
constexpr Onsemi_Trigger_Timing kTriggerTiming{1, 2000, 50000};

}  // namespace

CAR0144::CAR0144(SensorTypeE type, imginf* device) : COnsemiSensor(type, device) {
  m_sensorNumber = 31;
  // The colour default is not among the heads' formats: the driver starts on Mono8.
  SetOutPixelFormat(kBayerGR8);
  m_clockHz = 74250000;
  m_frameTimeNs = 200000000.0;
  m_img_pad_h = 208;
  m_img_pad_v = 27;
  m_frameSpeed = 2;
  SetSensorInfo("AR0144", "CMOS_1M");
  // With no lines set yet, the first SetMode computes an exposure of 0 us.
  m_expLines = 0;
  mSensorCfg = {10, 160, 1000, 10000, 1, 6400, {800, 32, 1280, 32, 1, 0}};
}

int CAR0144::Probe(SensorTypeE type, imginf* device) {
  return ProbeChip<CAR0144>(type, device, 0x3000, kChipId);
}

int CAR0144::GetCapability(SensorCapability& out) {
  out.isColor = 0;
  out.extra = 31;
  out.presetMask = 0xFFFFFFFF80000000ull;
  out.defaultGain[0] = out.defaultGain[1] = out.defaultGain[2] = 128;
  // Only type 52 gets a format list; for another type the caller's list is left as it was.
  if (m_sensorType == 52) out.mediaTypes = {kMono8, kMono12};
  return CAMERA_STATUS_SUCCESS;
}

int CAR0144::Init() {
  return PowerUp(OnBoard() ? Power_Up::fpga_reset : Power_Up::none, 0x20, 0x22, 20);
}

int CAR0144::Standby() {
  WriteSensorReg(0x301A, 0x0058);
  return CAMERA_STATUS_SUCCESS;
}

int CAR0144::SetMode(CameraInitParam* param) {
  if (!param) return CAMERA_STATUS_PARAMETER_INVALID;
  int status = Init();
  if (status != CAMERA_STATUS_SUCCESS) return status;
  SetOutPixelFormat(param->mediaType);
  m_fpgaSecondBits = 0;
  // Other boards are turned away here, after Init and the pixel format but before the clock and
  // the sensor registers are touched.
  if (!OnBoard()) return CAMERA_STATUS_NOT_SUPPORTED;

  m_img_pad_h = 208;
  m_img_pad_v = 27;
  if ((status = SetupClock(18, 1, 2, 2, 24, 12, 4, 27)) != 0) return status;
  Sleep(20);
  m_clockHz = 74250000;
  // Set before ControlBits is used; the bit stays in the field, so the start and stop control
  // words carry it too.
  m_fpgaExtraBits = 4;
  if ((status = SetFpgaControl(ControlBits())) != 0) return status;
  if ((status = SetTriggerConfig(0, 0, 1, 0)) != 0) return status;

  // All four heads, whatever the caller asked for.
  param->streamValue = 0x0F;
  // The first head is counted without looking at its bit, the others by bits 1 to 3: 0x0F & 0x0E
  // has three bits set, which makes 4.
  m_sensorCount = static_cast<uint8_t>(1 + std::popcount(static_cast<uint32_t>(param->streamValue) & 0x0Eu));

  SetResolution(&param->resolution);
  ComputeWindow();

  // 0x0059 is 0x0058 with the reset bit 0 set. The reset discards earlier sensor settings, so the
  // register writes come after it.
  if ((status = WriteSensorRegs({0x301A, 0x0059, 0xFFFF, 1, 0x301A, 0x0058})) != 0) return status;
  Sleep(10);
  if ((status = WriteSensorRegs({0x3F4C, 0x003F, 0x3F4E, 0x0018, 0x3F50, 0x17DF})) != 0)
    return status;
  WriteSensorReg(0x31AE, 0x0202);
  WriteSensorReg(0x31AC, 0x0C0C);
  WriteSensorReg(0x3354, 0x002C);
  if ((status = SetFrameSpeed(param->frameSpeed)) != 0) return status;
  status = WriteSensorRegs({0x30B0, 0x0028, 0x31B0, 0x005A, 0x31B2, 0x002E, 0x31B4, 0x2633,
                            0x31B6, 0x210E, 0x31B8, 0x20C7, 0x31BA, 0x0105, 0x31BC, 0x0004});
  if (status != CAMERA_STATUS_SUCCESS) return status;
  const Window_Regs window = WindowRegs();
  const uint16_t* p = window.pairs;
  status = WriteSensorRegs({p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10],
                            p[11], 0x306E, 0x9010, 0x30A2, 1, 0x30A6, 1, 0x3082, 3, 0x3040, 0,
                            0x31D0, 0, 0x311C, 0x033B});
  if (status != CAMERA_STATUS_SUCCESS) return status;
  // The full frame spans all heads, the second size is that of one head: four windows of 1280 x
  // 800 give 5120 x 800.
  status = SetupFpgaFrame(0, 0, static_cast<int>(m_sensorCount * m_width),
                          static_cast<int>(m_height), static_cast<int>(m_width),
                          static_cast<int>(m_height), 0x8000000, BinModeCode(param->streamMode));
  if (status != CAMERA_STATUS_SUCCESS) return status;
  // The sensor's gain register keeps its reset value.
  m_gain = 1000;
  m_lineTimeUs = m_lineTimeNs / 1000.0;
  // Uses the line count kept from before, so after a mode change the same number of lines is
  // converted with the new line time.
  m_exposureUs = m_expLines * m_lineTimeNs / 1000.0;
  return CAMERA_STATUS_SUCCESS;
}

int CAR0144::SetFrameSpeed(int level) {
  if (!OnBoard()) return CAMERA_STATUS_NOT_SUPPORTED;
  if (level < 0 || level > 2) return CAMERA_STATUS_PARAMETER_INVALID;
  // From the 27 MHz reference: one head at 74.25 MHz, several at 16.875 MHz.
  const bool one_head = m_sensorCount < 2;
  // The rates follow from 27 MHz / pre_divider * multiplier / 6, with the 6 written to 0x302A: 27
  // / 4 * 66 / 6 = 74.25 and 27 / 8 * 30 / 6 = 16.875. At level 0 several heads run at 16.875 / 4
  // = 4.21875 MHz.
  const uint32_t base_hz = one_head ? 74250000 : 16875000;
  const uint16_t pre_divider = one_head ? 4 : 8, multiplier = one_head ? 66 : 30;
  const uint16_t divider = level == 0 ? 4 : level == 1 ? 2 : 1;
  m_frameSpeed = static_cast<uint32_t>(level);
  // The divider goes into both 0x302C and 0x3038, so the two clocks slow down by the same factor.
  const int status = WriteSensorRegs({0x302C, divider, 0x302A, 6, 0x302E, pre_divider, 0x3030,
                                      multiplier, 0x3036, 12, 0x3038, divider});
  if (status != CAMERA_STATUS_SUCCESS) return status;
  m_clockHz = base_hz / divider;
  UpdateTimes();
  return CAMERA_STATUS_SUCCESS;
}

int CAR0144::SetExposureLines(unsigned lines) { return WriteExposureLines(0x3012, lines); }

// Splits the gain into the largest power of two not above it and sixteenths, rounded down. For
// 3000, coarse is 1 and fine is 3000 * 16 / 2000 - 16 = 8, so the code is 0x18 and m_gain is 3000;
// 1100 gives fine 1 and is reported as 1062. Values below 1000 count as 1000.
int CAR0144::SetAnalogGain(int gain) {
  // 64 bits wide because the multiplication by 16 below could overflow an int for large requests.
  const int64_t g = std::max(gain, 1000);
  int coarse = 0;
  while (coarse < 7 && 1000ll << (coarse + 1) <= g) ++coarse;
  // Sixteenths above the coarse gain; the fine field holds four bits and never carries into
  // the coarse one.
  const int64_t fine = std::min<int64_t>(g * 16 / (1000ll << coarse) - 16, 15);
  const uint16_t code = static_cast<uint16_t>(fine | coarse << 4);
  const int status = WriteSensorReg(0x3060, code);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  m_gainCode = code;
  m_gain = static_cast<uint32_t>(((fine + 16) << coarse) * 1000 / 16);
  return CAMERA_STATUS_SUCCESS;
}

int CAR0144::StartCapture() {
  if (!OnBoard()) return CAMERA_STATUS_SUCCESS;
  return SetFpgaControl(ControlBits() | 0xC0);
}

// The clock is switched off only after the FPGA has accepted the stop word.
int CAR0144::StopCapture() {
  WriteSensorReg(0x301A, 0x0058);
  if (!OnBoard()) return CAMERA_STATUS_SUCCESS;
  const int status = SetFpgaControl(ControlBits() | 0x140);
  if (status == CAMERA_STATUS_SUCCESS) SetClockEnable(0);
  return status;
}

int CAR0144::SetTriggerSource(int mode) {
  if (mode < 0 || mode > 2) return CAMERA_STATUS_SUCCESS;
  if (OnBoard()) {
    const int status = WriteFpgaTrigger(mode, kTriggerTiming);
    if (status != CAMERA_STATUS_SUCCESS) return status;
  }
  // The values differ in bit 2, the stream bit: mode 0 lets the sensors run freely, modes 1 and 2
  // leave them waiting for the FPGA's trigger.
  return WriteSensorReg(0x301A, mode == 0 ? 0x005C : 0x0058);
}

int CAR0144::SoftTrigger() { return OnBoard() ? SoftTriggerPulse() : CAMERA_STATUS_SUCCESS; }

}  // namespace vnt
