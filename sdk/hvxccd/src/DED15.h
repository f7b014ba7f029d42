#pragma once
// The DED15: a monochrome CCD camera with a filter-wheel port that bins in hardware in four
// modes (1 x 1 to 4 x 4) and transfers the rows down to the bottom of the region, with the
// newer register upload on its own data endpoint. Its frame read has no transport here (the
// patch read is an empty stub), so a frame is never delivered: the read answers -1.

#include <cstdint>

#include "sdk/hvxccd/src/Old_Window_Ccd.h"

class DED15 : public Old_Window_Ccd {
 public:
  DED15();
  ~DED15() override;

  uint32_t BeginSingleExposure(hvxccd_handle* handle) override;
  // Without a patch read there is no frame: -1, the stop request raised, `frame` untouched.
  uint32_t GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height,
                          uint32_t* bpp, uint32_t* channels, uint8_t* frame) override;
};
