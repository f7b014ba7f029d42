#pragma once
// The RUD533 cameras: CCameraS533MM (monochrome) and CCameraS533MC (colour) on the uncooled
// base, CCameraS533MC_Pro on the cooled one; all three with the FPGA's DDR buffer and a square
// 14-bit sensor on the large-sensor frame (CCameraLargeSensor.h). Three readout modes, each a
// table after 20 common writes: normal and the sensor's 2 x 2 and 3 x 3 bins; no high-speed
// readout and no register hold. The sensor takes its window start in units of 16 columns and
// the shutter line in pairs of rows outside its 2 x 2 bin; gain goes in 0.1 dB as on the
// KTC6200.

#include <array>

#include "sdk/ktr/models/CCameraLargeSensor.h"

namespace Ktr {

// [0] CCameraS533MM, [1] CCameraS533MC, [2] CCameraS533MC_Pro.
extern const std::array<Model_Record, 3> kRud533Models;
extern const Large_Sensor_Variant kRud533Variant;
// InitCamera's start-up list, then the writes after it.
extern const std::array<Register_Entry, 16> kRud533StartupList;
extern const std::array<Register_Entry, 7> kRud533AfterStartup;
// The writes every readout mode begins with (a 20 ms settle last).
extern const std::array<Register_Entry, 20> kRud533CommonTable;
// The mode tables over one register list: normal, hardware bin 2 (and 4), hardware bin 3.
// Rows whose maker's values are not known here are marked unknown and never sent.
extern const std::array<std::array<Register_Entry, 74>, 3> kRud533ModeTables;

}  // namespace Ktr

template <typename Base>
class CCameraS533 : public CCameraLargeSensor<Base> {
 protected:
  explicit CCameraS533(const Ktr::Model_Record& record);

  void ProgramWindowStart() override;
  bool Cam_SetResolution() override;
  bool WriteExposure(uint32_t vmax, uint32_t shutter) override;
  bool WriteGain(int gain) override;
  bool WriteOffset(int offset) override;
  void StartSensorStreaming() override;
  void StopSensorStreaming() override;
};

extern template class CCameraS533<CCameraBase>;
extern template class CCameraS533<CCameraCool>;

class CCameraS533MM final : public CCameraS533<CCameraBase> {
 public:
  CCameraS533MM();
  bool SetWB(int red, int blue, bool auto_wb) override;
};

class CCameraS533MC final : public CCameraS533<CCameraBase> {
 public:
  CCameraS533MC();
};

class CCameraS533MC_Pro final : public CCameraS533<CCameraCool> {
 public:
  CCameraS533MC_Pro();
};
