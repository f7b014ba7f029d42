#pragma once
// The RIV21 and DUR23: monochrome CCD cameras of the old generation. A bin mode fixes the
// image's geometry; its transfer values reach the register block through the region, one
// mode routine a mode. The 4 x 4 mode is binned 2 x 4 by the camera and the conversion takes
// the mean of each pair of neighbouring samples. They offer one trigger mode, switched by an
// interrupt command, and send the filter wheel to its first position at start-up.

#include <cstdint>

#include "sdk/hvxccd/src/Old_Ccd_Shape.h"

// What differs between the models beyond their Old_Ccd_Model.
struct Old_Mono_Layout {
  Old_Ccd_Mode focus;          // the 200-row stripe at 1 x 1
  uint16_t focus_skips = 0;    // SKIP_TOP + SKIP_BOTTOM of the stripe
  bool focus_uploads = false;  // the stripe is uploaded at once
  bool region_shifts = false;  // an ignored overscan shifts the region by the effective start
};

class Old_Mono_Ccd : public Old_Ccd_Shape<HVXOLDBASE> {
 public:
  Old_Mono_Ccd(const Old_Ccd_Model& model, const Old_Mono_Layout& layout);
  ~Old_Mono_Ccd() override;

  uint32_t GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) override;
  // The geometry of the mode; the bins kept as asked.
  uint32_t SetChipBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin) override;
  // The mode routine of the bins with the region.
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  uint32_t SetFocusSetting(hvxccd_handle* handle, uint32_t x, uint32_t y) override;
  uint32_t GetTrigerModeNumber(hvxccd_handle* handle, uint32_t* number) override;
  uint32_t GetTrigerModeName(hvxccd_handle* handle, uint32_t index, char* name) override;
  // Trigger mode on for a non-zero value, and the camera told so.
  uint32_t SetTrigerFunction(hvxccd_handle* handle, uint8_t on) override;
  uint32_t IsCFWPlugged(hvxccd_handle* handle) override;

 private:
  const Old_Mono_Layout& layout_;
};

class RIV21 : public Old_Mono_Ccd {
 public:
  RIV21();
  ~RIV21() override;
  uint32_t GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height,
                          uint32_t* bpp, uint32_t* channels, uint8_t* frame) override;
};

class DUR23 : public Old_Mono_Ccd {
 public:
  DUR23();
  ~DUR23() override;
  uint32_t SetChipExposeTime(hvxccd_handle* handle, double microseconds) override;
};
