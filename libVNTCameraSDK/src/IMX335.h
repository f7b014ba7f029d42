#pragma once
// The Sony IMX335 (2592 x 1944), sensor types 40 (colour) and 41 (monochrome), on USB boards
// 100, 306 and 9 and GigE board 201. Registers have 16-bit addresses and 8-bit values; gains
// are thousandths of the linear factor, programmed in steps of 0.3 dB.

#include <cstdint>
#include <span>

#include "libVNTCameraSDK/src/SonySensor.h"

namespace vnt {

class CIMX335 : public CSonySensor {
 public:
  CIMX335(SensorTypeE type, imginf* device);

  int Init() override;
  int SetMode(CameraInitParam* param) override;
  int SetExposureLines(unsigned lines) override;
  int SetFrameSpeed(int level) override;
  int SetAnalogGain(int gain) override;
  int SetBlackLevel(int level) override;
  int StartCapture() override;
  int StopCapture() override;
  int SoftTrigger() override { return SoftTriggerUnreported(); }
  int GetCapability(SensorCapability& out) override;

  // Longer requests program this many lines in a frame of 131073.
  static constexpr uint32_t kMaxExposureLines = 131064;

  // The all-pixel start-up list and the area list; the rows the maker data leaves open are
  // kept as placeholders and not sent.
  static std::span<const Reg_Row> StartupList();
  static std::span<const Reg_Row> AreaList();

 protected:
  bool OnBoard() const override;
  uint32_t MaxExposureLines() const override { return kMaxExposureLines; }

 private:
  int WriteWindow();

  uint16_t m_startBits = 0;  // extra bits of the capture-start word
};

}  // namespace vnt
