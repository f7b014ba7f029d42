#pragma once
// The Sony IMX226 (4000 x 3000), sensor types 30 (colour) and 31 (monochrome), on USB board
// 100 and GigE boards 201 and 203: a timing slave of the FPGA like the IMX183, with one readout
// mode, a window start that moves the FPGA crop, and a long exposure that stretches the FPGA
// frame (with a divider code) instead of counting frames.

#include <cstdint>
#include <span>

#include "libVNTCameraSDK/src/IMX183.h"

namespace vnt {

class CIMX226 : public CIMX183 {
 public:
  CIMX226(SensorTypeE type, imginf* device);

  int SetMode(CameraInitParam* param) override;
  int SetExposureLines(unsigned lines) override;
  int SetFrameSpeed(int level) override;
  int SetBlackLevel(int level) override;
  int GetCapability(SensorCapability& out) override;

  // The analogue set-up and the readout-mode list; the rows their maker data leaves open are
  // kept as placeholders and not sent.
  static std::span<const Reg_Row> AnalogueList();
  static std::span<const Reg_Row> ReadoutList(bool twelve_bit);

  // The longest exposure: a quarter-rate FPGA frame of 0x3FFF lines.
  static constexpr uint32_t kMaxExposureLines = 65524;

 protected:
  uint32_t MaxExposureLines() const override { return kMaxExposureLines; }
  void ApplyWindow() override;
};

}  // namespace vnt
