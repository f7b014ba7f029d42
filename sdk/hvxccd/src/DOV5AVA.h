#pragma once
// The DOV5AVA-C: a colour 728 x 512 camera whose sensor sits behind a controller with its own
// variable space. It is started by a fixed programme, times exposures through the
// controller's integration register, codes gain as ten stages in the colour-gain words
// (whose low bits carry the white balance), has its own clock request and two small live
// windows.

#include <cstdint>

#include "sdk/hvxccd/src/HVX5IIBASE.h"

class DOV5AVA_C : public HVX5IIBASE {
 public:
  DOV5AVA_C();
  ~DOV5AVA_C() override;

  void InitCmos(hvxccd_handle* handle) override;
  uint32_t SetChipOffset(hvxccd_handle* handle, double offset) override;
  uint32_t SetChipExposeTime(hvxccd_handle* handle, double microseconds) override;
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
  uint32_t SetChipWBRed(hvxccd_handle* handle, double red) override;
  uint32_t SetChipWBGreen(hvxccd_handle* handle, double green) override;
  uint32_t SetChipWBBlue(hvxccd_handle* handle, double blue) override;
  uint32_t GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max,
                                     double* step) override;
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  uint32_t BeginSingleExposure(hvxccd_handle* handle) override;
  uint32_t SetChipUSBTraffic(hvxccd_handle* handle, uint32_t traffic) override;
  uint32_t GetChipMemoryLength() override;
  uint32_t IsChipHasFunction(CONTROL_ID id) override;
  uint32_t SetChipSpeed(hvxccd_handle* handle, uint32_t speed) override;
  uint32_t SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) override;
  uint32_t SetFocusSetting(hvxccd_handle* handle, uint32_t x, uint32_t y) override;

  int32_t gainStageA = 0;      // bits 6-7 of the colour-gain words
  int32_t gainStageB = 0;      // bits 12-14
  int32_t blueCode = 0;        // bits 0-5 of 0x3058
  int32_t redCode = 0;         // bits 0-5 of 0x305A
  int32_t lineLengthBase = 0;  // line length read back after the last window change

 private:
  // The gain bits of the colour-gain words.
  int64_t gainWord() const { return int64_t{gainStageB} * 4096 + int64_t{gainStageA} * 64; }
  // The window's exposure rows twice, then the control word's restart.
  void commitWindow(hvxccd_handle* handle, uint16_t rows);
};
