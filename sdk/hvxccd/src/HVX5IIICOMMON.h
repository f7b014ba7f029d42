#pragma once
// The generic HVX5III camera, built for cameras of the generation that have no model class of
// their own (camera type 4046). Its setters only keep their values (no vendor request carries
// gain, offset, white balance or exposure); it offers a fixed control list and ranges, and its
// live start sends nothing: the camera streams once initialised.

#include "sdk/hvxccd/src/HVX5IIIBASE.h"

class HVX5IIICOMMON : public HVX5IIIBASE {
 public:
  HVX5IIICOMMON();
  ~HVX5IIICOMMON() override;

  // Speed, resolution and bit depth; the code of the first that fails.
  uint32_t InitChipRegs(hvxccd_handle* handle) override;
  uint32_t SetChipOffset(hvxccd_handle* handle, double offset) override;
  uint32_t SetChipExposeTime(hvxccd_handle* handle, double microseconds) override;
  // Also puts gain / 100 x 4000 into the three white-balance members.
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
  uint32_t SetChipWBRed(hvxccd_handle* handle, double red) override;
  uint32_t SetChipWBGreen(hvxccd_handle* handle, double green) override;
  uint32_t SetChipWBBlue(hvxccd_handle* handle, double blue) override;
  uint32_t GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max,
                                     double* step) override;
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  uint32_t BeginLiveExposure(hvxccd_handle* handle) override;
  uint32_t StopLiveExposure(hvxccd_handle* handle) override;
  uint32_t IsChipHasFunction(CONTROL_ID id) override;
  // 8 or 16 bits (other values change nothing), then the last window again.
  uint32_t SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) override;
  // A 728 x 512 readout at bin 1; the centre is only logged.
  uint32_t SetFocusSetting(hvxccd_handle* handle, uint32_t x, uint32_t y) override;
  // The family's live road; a frame dropped after a change answers the frame length.
  uint32_t GetLiveFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                        uint32_t* channels, uint8_t* frame) override;
  void PixelReAlignment(hvxccd_handle* handle, uint8_t* frame, uint32_t width, uint32_t height,
                        uint32_t bits, uint32_t read_mode) override;
};
