#pragma once
// The RED2400IV Eve camera, CCameraS2400MC_Pro: cooled, colour, with the FPGA's DDR buffer and
// an anti-dew heater, over a 14-bit sensor on the large-sensor frame (CCameraLargeSensor.h).
// The sensor reads whole lines (the FPGA cuts the window's columns), takes the window height
// in pairs of rows and the shutter line in pairs of rows; it bins 2 x 2 itself for hardware
// bin 2 and 4, and bin 3 is binned in software. Three readout modes, each a table after 37
// common writes: normal, high speed and the 2 x 2 bin. Gain goes in 0.1 dB with a conversion
// gain switch at 140 and 6 dB digital steps above 440.

#include <array>

#include "sdk/ktr/models/CCameraLargeSensor.h"

namespace Ktr {

extern const Model_Record kRed2400Model;
extern const Large_Sensor_Variant kRed2400Variant;
extern const std::array<Register_Entry, 13> kRed2400StartupList;
extern const std::array<Register_Entry, 37> kRed2400CommonTable;
// Normal, high speed and hardware bin 2 (and 4) over one register list; the rows whose
// maker's values are not known here are marked unknown and never sent.
extern const std::array<std::array<Register_Entry, 63>, 3> kRed2400ModeTables;

}  // namespace Ktr

class CCameraS2400MC_Pro final : public CCameraLargeSensor<CCameraCool> {
 public:
  CCameraS2400MC_Pro();

 protected:
  void ProgramWindowStart() override;
  bool Cam_SetResolution() override;
  bool WriteExposure(uint32_t vmax, uint32_t shutter) override;
  bool WriteGain(int gain) override;
  bool WriteOffset(int offset) override;
  void StartSensorStreaming() override;
  void StopSensorStreaming() override;
};
