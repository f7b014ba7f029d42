#include "libVNTCameraSDK/src/EV76C.h"

#include <algorithm>
#include <cassert>

#include "libVNTCameraSDK/src/Vnt_Log.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {
namespace {

constexpr uint32_t kMono8 = 0x01080000, kBayerGR8 = 0x01080008;
constexpr Onsemi_Trigger_Timing kTriggerTiming{10, 10, 50000};

constexpr Reg_Row kEv76c560Mode[] = {
    reg(0xB9, 0x0880), reg(0xC1, 0x9E37), reg(0xC6, 0x0300), reg(0xC7, 0x0013),
    reg(0xC8, 0x7D55), reg(0xCA, 0x8EAF), reg(0xCC, 0x3C57), reg(0xCD, 0x016F),
    reg(0xCE, 0x798D), reg(0xCF, 0x5557), reg(0xD0, 0x5057), reg(0xD1, 0x0207),
    reg(0xD2, 0x017B), reg(0xD3, 0x0540), reg(0xD5, 0x053C), reg(0xD6, 0x3F59),
    reg(0xD7, 0x4042), reg(0xD8, 0x053C), reg(0xDA, 0x0758), reg(0xDB, 0x0542),
    reg(0xDE, 0x5A5C), reg(0xFA, 0x0004),
};
constexpr Reg_Row kEv76c570Mode[] = {
    reg(0x87, 0x0A06), reg(0xBA, 0x80AF), reg(0xBF, 0x1E1E), reg(0xC7, 0x034F),
    reg(0xC8, 0xFFFD), reg(0xC9, 0x8D6F), reg(0xCA, 0xBAC8), reg(0xCB, 0x0127),
    reg(0xCC, 0x0B1E), reg(0xCD, 0x161C), reg(0xCE, 0xA0B9), reg(0xCF, 0x0124),
    reg(0xD1, 0x308C), reg(0xD2, 0x8383), reg(0xD3, 0x053D), reg(0xD4, 0x6F8C),
    reg(0xD5, 0x053C), reg(0xD6, 0x3F44), reg(0xD7, 0x3F4E), reg(0xD8, 0x053C),
    reg(0xD9, 0x708B), reg(0xDA, 0x0760), reg(0xDB, 0x053D), reg(0xDC, 0x6F8C),
    reg(0xDE, 0x5257), reg(0xE7, 0x4452), reg(0xE8, 0x0541), reg(0xE9, 0x5471),
    reg(0xEA, 0x0941), reg(0xEB, 0x5470), reg(0xEC, 0x0871), reg(0xEE, 0x0941),
    reg(0xEF, 0x0745), reg(0xF0, 0x0541), reg(0xF1, 0x5471), reg(0xF3, 0x5053),
    reg(0xF9, 0x2000), reg(0xFA, 0x308A), reg(0xFB, 0x0101),
};
constexpr Reg_Row kEv76c570ModeAfter[] = {reg(0xC1, 0x9922), reg(0xC6, 0x4300), reg(0xED, 0x516E)};

}  // namespace

const EV76C_Variant& CEV76C560::Variant() {
  static const EV76C_Variant variant{
      24, "EV76C560", "CMOS_1.3M10B", 9, 0x800, 1280, 1024, 65535, 896, 896, 0x70, 0x70,
      0x8000, 1033, 512, true,
      {{19660800, 39321600, 78643200, 78643200}, {10485760, 19660800, 44564480, 19660800}},
      true, kEv76c560Mode, {}};
  return variant;
}

const EV76C_Variant& CEV76C570::Variant() {
  static const EV76C_Variant variant{
      26, "EV76C570", "CMOS_2M10B", 10, 0x900, 1600, 1200, 9600, 928, 1856, 0x74, 0xE8,
      0x8800, 1200, 1024, false,
      {{23040000, 48000000, 96000000, 96000000}, {9600000, 19200000, 42240000, 19200000}},
      false, kEv76c570Mode, kEv76c570ModeAfter};
  return variant;
}

CEV76C560::CEV76C560(SensorTypeE type, imginf* device) : CEV76C(type, device, Variant()) {}
CEV76C570::CEV76C570(SensorTypeE type, imginf* device) : CEV76C(type, device, Variant()) {}

CEV76C::CEV76C(SensorTypeE type, imginf* device, const EV76C_Variant& variant)
    : COnsemiSensor(type, device), m_variant(variant) {
  m_sensorNumber = variant.sensor_number;
  m_clockHz = 114000000;
  m_frameTimeNs = 200000000.0;
  m_frameSpeed = 2;
  SetOutPixelFormat(Mono() ? kMono8 : kBayerGR8);
  SetSensorInfo(variant.name, variant.label);
  mSensorCfg = {60, 160, 1000, 30000, 1, variant.exposure_lines_max,
                {static_cast<int32_t>(variant.max_height), 32,
                 static_cast<int32_t>(variant.max_width), 32, 7, 0}};
}

bool CEV76C::Supported(int type) { return type == 100 || type == 201 || type == 203 || type == 305; }

uint16_t CEV76C::DividerField() const {
  return static_cast<uint16_t>((m_variant.flags & -m_variant.flags) - 1);
}

int CEV76C::GetCapability(SensorCapability& out) {
  assert((m_sensorType == m_variant.colour_type || m_sensorType == m_variant.colour_type + 1) &&
         "virtual int CEV76C::GetCapability(SensorCapability&)");
  FillCapability(out, Mono(), m_variant.sensor_number, m_variant.feature_mask, {128, 128, 128},
                 Supported(GetDeviceType()));
  return CAMERA_STATUS_SUCCESS;
}

int CEV76C::Init() {
  Power_Up sequence = Power_Up::none;
  switch (GetDeviceType()) {
    case 100: sequence = Power_Up::pin_28; break;
    case 201: case 203: sequence = Power_Up::fpga_reset; break;
    case 305: sequence = Power_Up::pin_23; break;
    default: return CAMERA_STATUS_NOT_SUPPORTED;
  }
  return PowerUp(sequence, 0x86, 0x21, 20);
}

int CEV76C::SetMode(CameraInitParam* param) {
  if (!param) return CAMERA_STATUS_PARAMETER_INVALID;
  int status = Init();
  if (status != CAMERA_STATUS_SUCCESS) return status;
  if ((status = SetOutPixelFormat(param->mediaType)) != 0) return status;
  m_extraBit = 1;
  const int type = GetDeviceType();
  switch (type) {
    case 100: status = SetupClock(24, 1, 2, 2, 10, 26, 13, 6); break;
    case 201: case 203: status = SetupClock(18, 1, 2, 2, 27, 16, 27, 27); break;
    case 305: status = SetupClock(12, 1, 11, 8, 23, 23, 23, 23); break;
    default: return CAMERA_STATUS_NOT_SUPPORTED;
  }
  if (status != CAMERA_STATUS_SUCCESS) return status;
  Sleep(10);
  if ((status = SetFpgaControl(m_dataWidth | 0x1D)) != 0) return status;
  if ((status = SetTriggerConfig(0, 0, 1, 0)) != 0) return status;

  SetResolution(&param->resolution);
  ComputeWindow();
  m_bin = m_bin2 = static_cast<uint16_t>(m_pending.bin);

  if ((status = WriteSensorReg(0x8B, 5)) != 0) return status;
  Sleep(10);
  WriteRegTable(m_variant.mode_list);
  WriteRegTable(m_variant.mode_list_after);

  m_hMax = type == 305 ? m_variant.line_length_305 : m_variant.line_length;
  m_baseDivider = type == 305 ? m_variant.divider_305 : m_variant.divider;
  if ((status = WriteSensorReg(0x84, m_variant.flags | m_baseDivider)) != 0) return status;
  m_vMax = m_variant.frame_length;
  if ((status = WriteSensorReg(0x87, Mono() ? 0x3A01 : 0x3E01)) != 0) return status;
  if ((status = WriteSensorReg(0x89, 0x634B)) != 0) return status;
  const bool twelve_bit = m_dataWidth == 0x20;
  if ((status = WriteSensorReg(0x88, twelve_bit ? 0xCF42 : 0xCF21)) != 0) return status;
  m_clockHz = twelve_bit ? 28500000 : 57000000;
  if ((status = WriteSensorReg(0xC4, 0x5C00)) != 0) return status;
  SetFrameSpeed(param->frameSpeed);
  Sleep(10);
  WriteSensorReg(0x92, m_rowStart);
  WriteSensorReg(0x93, static_cast<uint16_t>(m_height));
  WriteSensorReg(0x94, m_colStart);
  WriteSensorReg(0x95, static_cast<uint16_t>(m_width));

  status = SetupFpgaFrame(0, 0, static_cast<int>(m_width), static_cast<int>(m_height),
                          static_cast<int>(m_winWidth), static_cast<int>(m_winHeight), 0x8000000,
                          BinModeCode(param->streamMode));
  if (status != CAMERA_STATUS_SUCCESS) return status;
  SetAnalogGain(1000);
  SetExposure(1000.0);
  return CAMERA_STATUS_SUCCESS;
}

int CEV76C::SetFrameSpeed(int level) {
  if (level < 0 || level > 2) return CAMERA_STATUS_PARAMETER_INVALID;
  const int type = GetDeviceType();
  if (!Supported(type)) return CAMERA_STATUS_NOT_SUPPORTED;
  const bool board_305 = type == 305;
  const int column = board_305 && level == 2 && m_dataWidth == 0x20 ? 3 : level;
  const uint64_t rate = m_variant.rates[board_305 ? 1 : 0][column];
  // Frames per second the rate gives the window; before a mode there is no window to time.
  const uint64_t fps = m_width && m_height ? rate / m_width / m_height : 0;
  if (fps == 0 || m_hMax == 0) return CAMERA_STATUS_PARAMETER_INVALID;
  m_frameSpeed = static_cast<uint32_t>(level);
  const uint64_t frame_length = m_clockHz / m_hMax / fps;
  const int status = WriteSensorReg(0x8C, static_cast<uint16_t>(std::min<uint64_t>(frame_length, 0xFFFF)));
  if (status != CAMERA_STATUS_SUCCESS) return status;
  m_vMax = static_cast<uint32_t>(std::min<uint64_t>(frame_length, 0xFFFF));
  UpdateTimes();
  if (m_variant.limits_exposure_by_rate)
    mSensorCfg.expLinesMax = static_cast<int32_t>(2e9 / m_lineTimeNs);
  return CAMERA_STATUS_SUCCESS;
}

int CEV76C::SetExposureLines(unsigned lines) {
  VNT_LOG("explines:%d", static_cast<int>(lines));
  uint32_t divider = m_baseDivider;
  uint32_t stored = lines;
  if (lines < 65536) {
    m_exposureUs = lines * m_lineTimeNs / 1000.0;
  } else {
    // The exposure counts in units of eight clocks times a divider raised with the lines,
    // kept within the divider's bits of the register.
    divider = std::min<uint32_t>(static_cast<uint32_t>(m_baseDivider * (lines / 60000.0)),
                                 DividerField());
    const double unit_ns = divider * 8 * m_clockPeriodNs;
    // Before a mode has set the clock the unit is 0 and the count NaN: nothing is counted.
    const double count = lines * m_lineTimeNs / unit_ns + 0.5;
    stored = count > 0 ? static_cast<uint32_t>(std::min(count, 65535.0)) : 0;
    m_exposureUs = stored * unit_ns / 1000.0;
  }
  m_expLines = stored;
  int status = WriteSensorReg(0x84, static_cast<uint16_t>(m_variant.flags | divider));
  if (status != CAMERA_STATUS_SUCCESS) return status;
  return WriteSensorReg(0x8E, static_cast<uint16_t>(stored & 0xFFFF));
}

int CEV76C::SetAnalogGain(int gain) {
  double x = std::min(gain, 30000) / 1000.0;
  static constexpr struct {
    double factor;
    uint16_t code;
  } kAnalog[] = {{8, 0x600}, {6, 0x500}, {4, 0x400}, {3, 0x300}, {2, 0x200}, {1.5, 0x100}};
  uint16_t analog = 0;
  double factor = 1;
  for (const auto& step : kAnalog) {
    if (m_variant.strict_steps ? x > step.factor : x >= step.factor) {
      analog = step.code;
      factor = step.factor;
      break;
    }
  }
  x /= factor;
  uint16_t coarse = 0;
  int fine = 0, scale = 1;
  if (x >= 8) coarse = 0xC0, fine = static_cast<int>((x - 8) * 8), scale = 8;
  else if (x >= 4) coarse = 0x80, fine = static_cast<int>((x - 4) * 16), scale = 4;
  else if (x >= 2) coarse = 0x40, fine = static_cast<int>((x - 2) * 32), scale = 2;
  else fine = static_cast<int>((x - 1) * 64);
  WriteSensorReg(0x91, static_cast<uint16_t>(analog | coarse | (fine & 0x3F)));
  m_gainCode = static_cast<uint32_t>(analog | coarse | (fine & 0x3F));
  m_gain = static_cast<uint32_t>(static_cast<int>((1 + fine / 64.0) * scale * factor * 1000));
  return CAMERA_STATUS_SUCCESS;
}

int CEV76C::SetBlackLevel(int level) {
  m_blackLevel = static_cast<uint32_t>(level) & 0xFF;
  return CAMERA_STATUS_SUCCESS;
}

int CEV76C::StartCapture() {
  if (!Supported(GetDeviceType())) return CAMERA_STATUS_SUCCESS;
  return SetFpgaControl(m_extraBit | m_dataWidth | 0xDC);
}

int CEV76C::StopCapture() {
  int status = WriteSensorReg(0x8B, 5);
  if (status != CAMERA_STATUS_SUCCESS || !Supported(GetDeviceType())) return status;
  status = SetFpgaControl(1 | m_dataWidth | 0x14C);
  if (status == CAMERA_STATUS_SUCCESS) SetClockEnable(0);
  return status;
}

int CEV76C::SetTriggerSource(int mode) {
  if (mode < 0 || mode > 2) return CAMERA_STATUS_SUCCESS;
  int status = CAMERA_STATUS_SUCCESS;
  if (Supported(GetDeviceType()) && (status = WriteFpgaTrigger(mode, kTriggerTiming)) != 0)
    return status;
  return WriteSensorReg(0x8B, mode == 0 ? 0x4E : 0x144);
}

int CEV76C::SoftTrigger() {
  if (Supported(GetDeviceType())) SoftTriggerPulse();
  return CAMERA_STATUS_SUCCESS;
}

int CEV76C::GetResolution(ResolutionDesc* out) {
  const int status = COnsemiSensor::GetResolution(out);
  if (status == CAMERA_STATUS_SUCCESS) out->skipMode = m_bin;
  return status;
}

}  // namespace vnt
