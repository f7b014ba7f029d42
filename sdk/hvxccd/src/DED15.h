#pragma once
// The DED15: a monochrome CCD camera with a filter-wheel port that bins in hardware in four
// modes (1 x 1 to 4 x 4) and transfers the rows down to the bottom of the region, with the
// newer register upload on its own data endpoint. Its frame read has no transport here (the
// patch read is an empty stub), so a frame is never delivered: the read answers -1.

#include <cstdint>

#include "sdk/hvxccd/src/Old_Ccd_Shape.h"

class DED15 : public Old_Ccd_Shape<HVXOLDBASE> {
 public:
  DED15();
  ~DED15() override;

  // The mode with its whole image as region.
  uint32_t SetChipBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin) override;
  // The current mode with the region: rows 0 to the region's bottom are transferred.
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  uint32_t BeginSingleExposure(hvxccd_handle* handle) override;
  // Without a patch read there is no frame: -1, the stop request raised, `frame` untouched.
  uint32_t GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height,
                          uint32_t* bpp, uint32_t* channels, uint8_t* frame) override;
  // The 1 x 1 stripe of 200 rows around row `y` (x unused), sent with the next exposure; the
  // short-exposure flag and the 30 ms the stripe takes off come from the exposure set.
  uint32_t SetFocusSetting(hvxccd_handle* handle, uint32_t x, uint32_t y) override;
  uint32_t IsCFWPlugged(hvxccd_handle* handle) override;
};
