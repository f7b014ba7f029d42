#pragma once
// The cameras on the 8-bit-numbered sensor registers with the row time worked out from the
// readout registers and the minimum horizontal blanking: the colour and mono 2592 x 1944
// ZED5OZU (the mono one is declared with the family base) and the colour 2048 x 1536
// DOR5AZE-C, which has small windows only in live mode.

#include <array>
#include <cstdint>

#include "sdk/hvxccd/src/HVX5IIBASE.h"

// The four colour-gain words (green 1, green 2, red, blue) for a gain of 0 to 100 with the red
// and blue ratios to green: digital gain x 256 + multiplier x 64 + analog gain.
struct Zed5ozu_Gain_Words {
  uint16_t green1, green2, red, blue;
};
Zed5ozu_Gain_Words zed5ozu_gain_words(double gain, double red_ratio, double blue_ratio);

// What the two colour models share: the gain words into the four colour-gain registers, and
// a red or blue balance that stores the balance and writes the gain anew.
class Zed5ozu_Colour : public HVX5IIBASE {
 public:
  uint32_t SetChipWBRed(hvxccd_handle* handle, double red) override;
  uint32_t SetChipWBBlue(hvxccd_handle* handle, double blue) override;
  // The gain words for `gain` at these ratios into the four colour-gain registers.
  uint32_t WriteGainRegisters(hvxccd_handle* handle, double gain, double red_ratio, double blue_ratio);
};

class ZED5OZU_C : public Zed5ozu_Colour {
 public:
  ZED5OZU_C();
  uint32_t SetChipExposeTime(hvxccd_handle* handle, double microseconds) override;
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
  uint32_t SetChipWBGreen(hvxccd_handle* handle, double green) override;
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  uint32_t SetChipUSBTraffic(hvxccd_handle* handle, uint32_t traffic) override;
  uint32_t SetChipSpeed(hvxccd_handle* handle, uint32_t speed) override;
  uint32_t SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) override;
  uint32_t SetFocusSetting(hvxccd_handle* handle, uint32_t x, uint32_t y) override;
};

class DOR5AZE_C : public Zed5ozu_Colour {
 public:
  DOR5AZE_C();
  uint32_t SetChipExposeTime(hvxccd_handle* handle, double microseconds) override;
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
  uint32_t SetChipWBGreen(hvxccd_handle* handle, double green) override;
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  uint32_t SetChipUSBTraffic(hvxccd_handle* handle, uint32_t traffic) override;
  uint32_t SetChipSpeed(hvxccd_handle* handle, uint32_t speed) override;
  uint32_t SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) override;
  uint32_t SetFocusSetting(hvxccd_handle* handle, uint32_t x, uint32_t y) override;
};
