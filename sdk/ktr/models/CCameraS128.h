#pragma once
// The DED128 cooled colour camera CCameraS128MC_Pro, with the FPGA's DDR frame buffer, on the
// RUR071 register scheme (CCameraS071.h). Beyond that scheme it has a third readout, high
// speed, for 8-bit output while the flag is set; its bin 3 readout bins the rows too, so the
// timing counts binned rows; and its worker lowers the bandwidth after repeated drops.

#include <array>

#include "sdk/ktr/models/CCameraS071.h"

namespace Ktr {

extern const Model_Record kDed128Model;
extern const std::array<Register_Entry, 41> kDed128StartupList;
extern const Rur071_Scheme kDed128Scheme;

}  // namespace Ktr

class CCameraS128MC_Pro final : public CCameraS071Scheme {
 public:
  CCameraS128MC_Pro();

  // Stores the flag; where it changes the readout (8-bit output outside hardware bin 3), the
  // window, offset and start are programmed again and a running capture restarted (its result).
  bool SetHighSpeedMode(bool on) override;
  void SetOutput16Bits(bool on) override;

 protected:
  bool Cam_SetResolution() override;
  uint8_t OperatingMode() const override;

 private:
  Ktr::Readout_Mode Mode() const;
};
