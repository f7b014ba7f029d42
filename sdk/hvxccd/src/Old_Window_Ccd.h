#pragma once
// The VOR9A, DAZ9U, RUZ11 and DOR16: monochrome CCD cameras of the old generation on the
// newer register upload, whose frames come on data endpoint 0x86 as little-endian samples
// in the caller's order, so nothing is re-ordered and nothing is binned here. The camera
// transfers only the rows a region needs: the VOR9A exactly the region's rows, placed by the
// skips; the others every row from the top down to the region's bottom. Columns are always
// cut here. The DED15 (DED15.h) is one of them whose frames have no transport.

#include <cstdint>

#include "sdk/hvxccd/src/Old_Ccd_Shape.h"

// What differs between the models beyond their Old_Ccd_Model.
struct Old_Window_Layout {
  Old_Ccd_Mode focus;             // the 200-row stripe at 1 x 1
  uint16_t focus_skips = 0;       // SKIP_TOP + SKIP_BOTTOM of the stripe
  uint8_t focus_reg46 = 0;        // register 46 while the stripe is read
  bool focus_clears_reg19 = false;
  bool stripe_exposure = false;   // the stripe takes the short-exposure flag or 30 ms off
  bool routine_resets = false;    // a mode routine also restores the normal-mode registers
  bool bin_mode_resets = false;   // a bin mode first restores them
  bool wheel_code = false;        // filter-wheel orders are 'Z' and the slot on request 0xC1
};

class Old_Window_Ccd : public Old_Ccd_Shape<HVXOLDBASE> {
 public:
  Old_Window_Ccd(const Old_Ccd_Model& model, const Old_Window_Layout& layout);
  ~Old_Window_Ccd() override;

  // The mode of the bins with its whole image as region.
  uint32_t SetChipBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin) override;
  // -1 and nothing changed unless the region fits the current image; else the current mode
  // with the region, transferred down to its bottom.
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  // The 1 x 1 stripe of 200 rows around row `y` (x unused), placed by the skips and sent with
  // the next exposure.
  uint32_t SetFocusSetting(hvxccd_handle* handle, uint32_t x, uint32_t y) override;
  // Where the model has its own code: one character '0' to '9', anything else -1 and nothing
  // sent; a transfer answering -1 leaves the positions as they were.
  uint32_t SendOrder2CFW(hvxccd_handle* handle, char* order, uint32_t length) override;
  // A wheel is taken as present.
  uint32_t IsCFWPlugged(hvxccd_handle* handle) override;

 protected:
  // The mode of the bins: (1, 1), (2, 2), (3, 3), else the last.
  const Old_Ccd_Mode& modeOf(uint32_t xbin, uint32_t ybin) const;
  // The normal-mode registers: register 32 on, register 46 the model's, no lead, no skips.
  void restoreNormalMode();
  // The mode routine: the mode with the region, the rows down to its bottom transferred.
  void runMode(const Old_Ccd_Mode& mode, uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize);
  const Old_Window_Layout& layout() const { return layout_; }

 private:
  const Old_Window_Layout& layout_;
};

class VOR9A : public Old_Window_Ccd {
 public:
  VOR9A();
  ~VOR9A() override;
  uint32_t InitChipRegs(hvxccd_handle* handle) override;
  // The mode's transfer and geometry; the vertical window stays as it was (the whole mode's
  // rows only when none is set yet), the areas wait for the region.
  uint32_t SetChipBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin) override;
  // Exactly the region's rows transferred, placed by the skips (behind the effective area's
  // start while the overscan is ignored); -1 and nothing changed for a region outside the
  // image or one whose skips would pass the mode's bottom.
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  uint32_t BeginSingleExposure(hvxccd_handle* handle) override;
  uint32_t GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height,
                          uint32_t* bpp, uint32_t* channels, uint8_t* frame) override;
  // 0 closes, 1 opens, anything else is command 2 with the shutter taken as closed.
  uint32_t ControlShutter(hvxccd_handle* handle, uint8_t state) override;

 private:
  void logWindow(const char* stage) const;
};

class DAZ9U : public Old_Window_Ccd {
 public:
  DAZ9U();
  ~DAZ9U() override;
};

class RUZ11 : public Old_Window_Ccd {
 public:
  RUZ11();
  ~RUZ11() override;
  // Equal bins 1 to 4 pick their mode; any other pair of bins is binned by the camera as
  // asked, over the whole sensor; bins of 0 are -1 with nothing changed.
  uint32_t SetChipBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin) override;
  // The four modes take the region; another pair of bins keeps its whole image as region.
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;

 private:
  bool listedBins() const;
  void applyOtherBins(uint32_t xbin, uint32_t ybin);
};

class DOR16 : public Old_Window_Ccd {
 public:
  DOR16();
  ~DOR16() override;
  // Trigger mode on for a non-zero value, and the camera told so.
  uint32_t SetTrigerFunction(hvxccd_handle* handle, uint8_t on) override;
};
