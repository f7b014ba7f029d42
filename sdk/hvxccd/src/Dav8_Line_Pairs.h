#pragma once
// The DAV8PRO and DAV8: one one-shot-colour CCD camera design with an interlaced 3328 x 2030
// sensor that sends each pair of rows as one line of 6656 samples, in groups of four, the odd
// row one column left of the even one. Its 2 x 2 mode is binned in rows by the camera and in
// pairs of samples by the conversion, its 4 x 4 mode 2 x 2 by the camera and in fours by the
// conversion. The focus stripe is set up without being sent and answers -1. The DAV8PRO is on
// the old CCD family base; the DAV8 on the camera base, with cooler bookkeeping that sends
// nothing.

#include <cstdint>
#include <vector>

#include "sdk/hvxccd/src/Old_Ccd_Shape.h"

template <class Base>
class Dav8_Line_Pairs : public Old_Ccd_Shape<Base> {
 public:
  explicit Dav8_Line_Pairs(const Old_Ccd_Model& model);
  ~Dav8_Line_Pairs() override;

  // The mode's routine with its whole image as region; prints the bins chosen.
  uint32_t SetChipBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin) override;
  // The current mode's routine with the region, which also ends a focus stripe.
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  // Line j holds rows 2j and 2j + 1: in each group of four samples a0 a1 a2 a3, a2 and a3 are
  // columns 2k and 2k + 1 of the even row, a0 and a1 columns 2k - 1 and 2k of the odd row.
  void ConvertDataBIN11(uint8_t* buffer, uint32_t width, uint32_t height, uint16_t lead) override;
  // The 1 x 1 stripe of 200 rows around row `y` (x unused); nothing is sent, and the answer
  // is -1 although the stripe is set.
  uint32_t SetFocusSetting(hvxccd_handle* handle, uint32_t x, uint32_t y) override;

 protected:
  // The region the 1 x 1 mode takes when it is chosen (writing the overscan warning where the
  // model does).
  virtual Ccd_Area fullRegion() = 0;
  static void warnOverscan();

 private:
  // The mode's values with the region (x, y, xsize, ysize).
  void runMode(const Old_Ccd_Mode& mode, uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize);
  const Old_Ccd_Mode& modeOfBins() const;
  std::vector<uint8_t> woven_;  // the 1 x 1 image being woven, kept for the next frame
};

extern template class Dav8_Line_Pairs<HVXBASE>;
extern template class Dav8_Line_Pairs<HVXOLDBASE>;

class DAV8PRO : public Dav8_Line_Pairs<HVXOLDBASE> {
 public:
  DAV8PRO();
  ~DAV8PRO() override;

 protected:
  Ccd_Area fullRegion() override;
};

class DAV8 : public Dav8_Line_Pairs<HVXBASE> {
 public:
  DAV8();
  ~DAV8() override;
  double GetChipCoolTemp(hvxccd_handle* handle) override;
  double GetChipCoolPWM() override;
  uint32_t AutoTempControl(hvxccd_handle* handle, double target) override;
  uint32_t SetChipCoolPWM(hvxccd_handle* handle, double drive) override;

 protected:
  Ccd_Area fullRegion() override;
};
