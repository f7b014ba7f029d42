#pragma once
// The Sony IMX178 (3072 x 2048), sensor types 17 (colour) and 21 (monochrome), on USB board
// 104 and GigE boards 201 and 203. Registers have 16-bit addresses and 8-bit values; gains
// are thousandths of the linear factor (1000 = x1).

#include <cstdint>
#include <span>

#include "libVNTCameraSDK/src/SonySensor.h"

namespace vnt {

class CIMX178 : public CSonySensor {
 public:
  CIMX178(SensorTypeE type, imginf* device);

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

  // The longest exposure: the frame length register holds 17 bits, SHS1 at least 8.
  static constexpr uint32_t kMaxExposureLines = 0x1FFFF - 8;

  // The analogue set-up written at every mode; the rows its maker data leaves open are kept
  // as placeholders and not sent.
  static std::span<const Reg_Row> SetupList();

 protected:
  bool OnBoard() const override;
  uint32_t MaxExposureLines() const override { return kMaxExposureLines; }

 private:
};

}  // namespace vnt
