#pragma once
// The RIR10 and ZAZ12: one-shot-colour CCD cameras read through four outputs at once. Each
// pair of image rows comes as two transferred lines whose samples alternate between the rows
// (on the RIR10 the even row one column to the right), and the image of the split rows holds
// four quarters side by side and one above the other, two of them upside down. The 1 x 1
// conversion weaves the quarters back into one Bayer image; the 2 x 2 and 4 x 4 conversions
// add a turned left half to the right half (and the 4 x 4 neighbouring pixels too), as 16-bit
// values clamped at 65535. The focus stripe is a mode of its own (rows binned 99), sent with
// the next exposure.

#include <cstdint>
#include <vector>

#include "sdk/hvxccd/src/Old_Ccd_Shape.h"

// Where a quarter of the split image starts (its first row before any turn, its first column).
struct Quarter {
  uint32_t row = 0, column = 0;
  bool turned = false;
};

struct Four_Quadrant_Layout {
  uint32_t line_width = 0;  // W: samples a transferred line
  bool even_row_shifted = false;  // the even row sits one column right of the odd one
  // The 1 x 1 weave: even row even column, even row odd column, odd row even column, odd row
  // odd column of the output, from these quarters of camy / 2 rows each.
  Quarter weave[4];
  // The 2 x 2 and 4 x 4 modes: the first rows of the turned left and the right half.
  uint32_t left_2x2 = 0, right_2x2 = 0, left_4x4 = 0, right_4x4 = 0;
  // The focus stripe: its transfer and areas, the largest skip and the last centre row
  // before it.
  Old_Ccd_Mode focus;
  uint16_t focus_skip = 0;
  uint32_t focus_last_centre = 0;
};

class Four_Quadrant_Ccd : public Old_Ccd_Shape<HVXOLDBASE> {
 public:
  Four_Quadrant_Ccd(const Old_Ccd_Model& model, const Four_Quadrant_Layout& layout);
  ~Four_Quadrant_Ccd() override;

  // The region fits the current image; the transfer becomes that of the bins ((1, 1), (2, 2),
  // every other pair, the focus stripe's too, 4 x 4).
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  // The 1 x 1 weave, or the focus stripe's split while the rows are binned 99.
  void ConvertDataBIN11(uint8_t* buffer, uint32_t width, uint32_t height, uint16_t lead) override;
  void ConvertDataBIN22(uint8_t* buffer, uint32_t width, uint32_t height, uint16_t lead) override;
  void ConvertDataBIN44(uint8_t* buffer, uint32_t width, uint32_t height, uint16_t lead) override;
  // The stripe of 200 rows around row `y` (x unused), sent with the next exposure; 0.
  uint32_t SetFocusSetting(hvxccd_handle* handle, uint32_t x, uint32_t y) override;

 protected:
  static constexpr uint32_t kFocusBin = 99;
  // Pixel (row, column) of the split image of a transfer with lines `width` samples wide.
  uint16_t split(const uint8_t* lines, uint32_t width, uint64_t row, uint32_t column) const;
  // `count` pixels of a row of the split image from `column` on, little-endian into `out`,
  // `step` bytes apart.
  void rowOf(const uint8_t* lines, uint32_t width, uint64_t row, uint32_t column, uint32_t count, uint8_t* out,
             size_t step) const;
  // The turned left half from row `left` plus the right half from row `right`, `pairs`
  // neighbouring sums of them a pixel, into `woven_` and back over the buffer.
  void addHalves(uint8_t* buffer, uint32_t width, uint32_t height, uint16_t lead, uint32_t left, uint32_t right,
                 uint32_t pairs);

 private:
  // Where the sample of (row, column) lies; not for the shifted layout's even column 0.
  const uint8_t* sampleOf(const uint8_t* lines, uint32_t width, uint64_t row, uint32_t column) const;
  // Whether the transfer of `rows` lines of `width` samples behind the lead lies in the buffer.
  bool fits(uint32_t width, uint64_t rows, uint16_t lead) const;
  const Four_Quadrant_Layout& layout_;
  std::vector<uint8_t> woven_;  // the converted image, kept for the next frame
};

class RIR10 : public Four_Quadrant_Ccd {
 public:
  RIR10();
  ~RIR10() override;
  // The mode's registers and its whole image as region.
  uint32_t SetChipBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin) override;
  uint32_t GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height,
                          uint32_t* bpp, uint32_t* channels, uint8_t* frame) override;
};

class ZAZ12 : public Four_Quadrant_Ccd {
 public:
  ZAZ12();
  ~ZAZ12() override;
  // The mode's image and areas only: its transfer reaches the register block with the next
  // region.
  uint32_t SetChipBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin) override;
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
};
