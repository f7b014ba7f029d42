#pragma once
// The DAV5IZO: a colour 1280 x 960 camera whose sensor registers are written at once (no
// shadow), with five live windows, exposures in rows of the read-back line length and the
// firmware timer beyond 65000 rows, and a gain split into an analog stage and a digital gain
// in 1/32 steps.

#include <cstdint>

#include "sdk/hvxccd/src/HVX5IIBASE.h"

// The analog stage and digital gain that come closest to a gain of 1 to 100 on the 1280 x
// 960 sensor (the earlier stage on a tie): the stage (0 to 7; its analog factor code is
// 3 - stage / 2 and an even stage has the 1.25x step), the whole part and the 1/32 steps of the
// digital gain, and the digital code whole x 32 + steps.
struct Dad5oze_Gain_Stage {
  uint32_t stage = 0;
  uint32_t whole = 0, steps = 0;
  uint32_t code() const { return whole * 32 + steps; }
  uint16_t analog_bits() const { return static_cast<uint16_t>((3 - stage / 2) << 4); }
  uint16_t step_register() const { return stage % 2 == 0 ? 0xD308 : 0xD208; }
};
Dad5oze_Gain_Stage dad5oze_best_gain_stage(double gain);

class DAV5IZO : public HVX5IIBASE {
 public:
  DAV5IZO();
  ~DAV5IZO() override;

  void InitCmos(hvxccd_handle* handle) override;
  uint32_t SetChipExposeTime(hvxccd_handle* handle, double microseconds) override;
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
  uint32_t SetChipWBRed(hvxccd_handle* handle, double red) override;
  uint32_t SetChipWBGreen(hvxccd_handle* handle, double green) override;
  uint32_t SetChipWBBlue(hvxccd_handle* handle, double blue) override;
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  uint32_t SetChipUSBTraffic(hvxccd_handle* handle, uint32_t traffic) override;
  uint32_t SetChipSpeed(hvxccd_handle* handle, uint32_t speed) override;
  uint32_t SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) override;
  // PLL kind 0, 1 or 2 written; 1 for those, 0 (nothing written) for any other kind.
  uint32_t SetPll(hvxccd_handle* handle, uint32_t kind);

  uint32_t pllRatio = 1;        // what SetPll gave for the current window
  uint32_t longExposureOn = 0;  // the firmware times the exposure
};
