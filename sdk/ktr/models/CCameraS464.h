#pragma once
// The RID464OD colour cameras: CCameraS464MC (uncooled) and CCameraS464MC_Pro (cooled, with
// the DDR buffer, the FPGA's output throttle, and in long-exposure mode a sensor frame 10 ms
// longer than the normal one while the worker times the exposure). The sensor does its own
// windowing; frame length, shutter and line length are sensor registers mirrored in the FPGA,
// every group of them written under the register hold 0x3001. No hardware bin, no trigger.

#include <array>

#include "sdk/ktr/models/CCameraModelFrame.h"

namespace Ktr {

// The records of both classes: [0] CCameraS464MC, [1] CCameraS464MC_Pro.
extern const std::array<Model_Record, 2> kRid464Models;
// The sensor's start-up list, the same for both: 105 rows, no sleep. The maker's data gives
// its first seven rows, the initial shutter and gain and its last row; the analogue set-up
// rows between are not known, are marked so and never sent.
extern const std::array<Register_Entry, 105> kRid464StartupList;

}  // namespace Ktr

template <typename Base>
class CCameraS464 : public CCameraModelFrame<Base> {
 protected:
  explicit CCameraS464(const Ktr::Model_Record& record) : CCameraModelFrame<Base>(record) {}

  void StartSensor() override;
  void ProgramReadoutMode(Ktr::Readout_Mode mode, bool output_16bit) override;
  // The start on multiples of 12 columns and 4 rows.
  void AlignStart(int& x, int& y) override;
  void ProgramWindowStart() override;
  bool Cam_SetResolution() override;
  void WriteLineLength() override;
  bool WriteExposure(uint32_t vmax, uint32_t shutter) override;
  bool WriteGain(int gain) override;
  bool WriteOffset(int offset) override;
  void StopSensorStreaming() override;
};

class CCameraS464MC final : public CCameraS464<CCameraBase> {
 public:
  CCameraS464MC();
};

class CCameraS464MC_Pro final : public CCameraS464<CCameraCool> {
 public:
  CCameraS464MC_Pro();

 protected:
  int64_t TimedExposureUs(int64_t exposure_us) override;
};

extern template class CCameraS464<CCameraBase>;
extern template class CCameraS464<CCameraCool>;
