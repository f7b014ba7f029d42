#pragma once
// The DAV8L: a one-shot-colour CCD camera with an interlaced 3328 x 2030 sensor. In full
// resolution it sends the frame as two fields, all even rows first and then all odd rows,
// which the conversion weaves back together; its 4 x 4 mode is binned 2 x 4 by the camera,
// and the conversion adds each pair of neighbouring samples of a line. The focus stripe is
// 200 rows of its 2 x 2 mode, uploaded at once.

#include <cstdint>
#include <vector>

#include "sdk/hvxccd/src/Old_Ccd_Shape.h"

class DAV8L : public Old_Ccd_Shape<HVXOLDBASE> {
 public:
  DAV8L();
  ~DAV8L() override;

  // A mode's routine writes the transferred lines only while none are set; the region sets
  // them for every mode.
  uint32_t SetChipBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin) override;
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  uint32_t BeginSingleExposure(hvxccd_handle* handle) override;
  uint32_t GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height,
                          uint32_t* bpp, uint32_t* channels, uint8_t* frame) override;
  // Rows 0, 2, 4 ... are the first h / 2 transferred rows, rows 1, 3, 5 ... the rest.
  void ConvertDataBIN11(uint8_t* buffer, uint32_t width, uint32_t height, uint16_t lead) override;
  // The 2 x 2 stripe of 200 rows around row `y` (x unused), uploaded at once.
  uint32_t SetFocusSetting(hvxccd_handle* handle, uint32_t x, uint32_t y) override;

 private:
  std::vector<uint8_t> woven_;  // the 1 x 1 image being woven, kept for the next frame
};
