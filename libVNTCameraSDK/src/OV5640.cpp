/*
 * Answers the camera interface from stored fields alone. SetMode fixes the output size, derives
 * the times through SetFrameSpeed and works out the exposure from the stored lines. The exposure
 * and gain setters round a request to what lines and gain codes can express, so the getters return
 * the rounded value.
 */
#include "libVNTCameraSDK/src/OV5640.h"

#include <algorithm>

#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {
namespace {

constexpr uint32_t kBayerGR8 = 0x01080008;
constexpr uint32_t kWidth = 1280, kHeight = 720;

}  // namespace

COV5640::COV5640(SensorTypeE type, imginf* device) : COnsemiSensor(type, device) {
  m_sensorNumber = 11;
  SetOutPixelFormat(kBayerGR8);
  m_clockHz = 48000000;
  m_frameTimeNs = 200000000.0;
  m_frameSpeed = 2;
  m_width = kWidth;
  m_height = kHeight;
  m_img_pad_h = 300;
  m_img_pad_v = 10;
  SetSensorInfo("OV5640", "CMOS_5M");
  mSensorCfg = {10, 160, 1000, 8000, 1, 15552, {1944, 32, 2592, 32, 7, 0}};
}

int COV5640::GetCapability(SensorCapability& out) {
  FillCapability(out, false, 11, 2048, {128, 128, 128}, false);
  return CAMERA_STATUS_SUCCESS;
}

int COV5640::SetMode(CameraInitParam* param) {
  if (!param) return CAMERA_STATUS_PARAMETER_INVALID;
  SetOutPixelFormat(param->mediaType);
  // Fills m_pending from the request; the fixed size then replaces its width and height before
  // ComputeWindow copies them on.
  SetResolution(&param->resolution);
  // The output is always 1280 x 720.
  m_pending.width = kWidth;
  m_pending.height = kHeight;
  ComputeWindow();
  // Stored after ComputeWindow, which zeroes both codes.
  m_bin = m_bin2 = static_cast<uint16_t>(m_pending.bin);
  SetFrameSpeed(param->frameSpeed);
  m_lineTimeUs = m_lineTimeNs / 1000.0;
  m_exposureUs = m_expLines * m_lineTimeNs / 1000.0;
  return CAMERA_STATUS_SUCCESS;
}

int COV5640::SetFrameSpeed(int level) {
  m_frameSpeed = static_cast<uint32_t>(level);
  // The sensor counts 20 ns clocks.
  m_clockPeriodNs = 20.0;
  // (1280 + 300) x 20 ns is a line of 31.6 us, and 730 such lines make a frame of 23.068 ms.
  m_lineTimeNs = (kWidth + 300) * m_clockPeriodNs;
  m_frameTimeNs = (kHeight + 10) * m_lineTimeNs;
  m_lineTimeUs = m_lineTimeNs / 1000.0;
  return CAMERA_STATUS_SUCCESS;
}

int COV5640::SetExposureLines(unsigned lines) {
  m_expLines = lines;
  return CAMERA_STATUS_SUCCESS;
}

int COV5640::SetExposure(double us) {
  // The base converts to lines and calls SetExposureLines, which here leaves m_exposureUs alone,
  // so the time is refreshed below. A request of 10000 us becomes 316 lines, or 9985.6 us.
  const int status = COnsemiSensor::SetExposure(us);
  if (status == CAMERA_STATUS_SUCCESS) m_exposureUs = m_expLines * m_lineTimeNs / 1000.0;
  return status;
}

int COV5640::SetAnalogGain(int gain) {
  // The gain is read back from the code: 3300 gives code 26, reported as 3250.
  m_gainCode = AnalogX2DigitalCode(gain);
  m_gain = GainOfAnalogX2Digital(m_gainCode);
  return CAMERA_STATUS_SUCCESS;
}

int COV5640::SetBlackLevel(int level) {
  m_blackLevel = static_cast<uint32_t>(level) & 0xFF;
  return CAMERA_STATUS_SUCCESS;
}

int COV5640::GetResolution(ResolutionDesc* out) {
  const int status = COnsemiSensor::GetResolution(out);
  // Replaces the 0 that the base reports with the stored bin code.
  if (status == CAMERA_STATUS_SUCCESS) out->skipMode = m_bin;
  return status;
}

}  // namespace vnt
