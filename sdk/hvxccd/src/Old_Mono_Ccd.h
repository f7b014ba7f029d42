#pragma once
// The RIV21 and DUR23: monochrome CCD cameras of the old generation. A bin mode fixes the
// image's geometry; its transfer values reach the register block through the region, one
// mode routine a mode. The 4 x 4 mode is binned 2 x 4 by the camera and the conversion takes
// the mean of each pair of neighbouring samples. They offer one trigger mode, switched by an
// interrupt command, and send the filter wheel to its first position at start-up. The ZUD22
// has a filter-wheel command set of its own, queried on the interrupt IN endpoint, and two
// dark-frame utilities exchanging pixel lists with "output.txt" and "input.txt" in the working
// directory.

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

 protected:
  // The mode routine of the bins with the region; its mode.
  virtual const Old_Ccd_Mode& runMode(uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize);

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

class ZUD22 : public Old_Mono_Ccd {
 public:
  ZUD22();
  ~ZUD22() override;
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  uint32_t GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height,
                          uint32_t* bpp, uint32_t* channels, uint8_t* frame) override;
  // One character '0' to '9'; anything else is -1 and nothing is sent (the order members
  // take the first character all the same).
  uint32_t SendOrder2CFW(hvxccd_handle* handle, char* order, uint32_t length) override;
  uint32_t GetCFWStatus(hvxccd_handle* handle, char* buffer) override;
  uint32_t GetCFWSlotsNum(hvxccd_handle* handle) override;
  uint32_t IsCFWPlugged(hvxccd_handle* handle) override;

  // The pixels of a frame of w x h little-endian samples that stand above twice or below a
  // fifth of the mean of its 400 000 samples from index 3300, as "x y ratio" lines into
  // "output.txt"; -1 and no file for a frame too small for that mean.
  uint32_t HVXCCDDarkGenerate(const uint8_t* frame, uint32_t w, uint32_t h);
  // Each pixel "input.txt" lists (at most 10 000 lines), in order, replaced by the mean of
  // its four neighbours; lines without three fields, or off the frame's interior, skipped.
  // 0, also without the file.
  uint32_t HVXCCDDarkProcess(uint32_t w, uint32_t h, uint8_t* frame);
  // Pixel (x, y) replaced by the mean of its four neighbours; -1 and nothing changed off the
  // frame's interior.
  uint32_t AverageFour(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint8_t* frame);

 protected:
  const Old_Ccd_Mode& runMode(uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize) override;

 private:
  // A three-byte query on request 0xC1 and, 100 ms later, its 64-byte reply; false when
  // either transfer failed (`sent` tells which).
  bool query(hvxccd_handle* handle, const uint8_t (&command)[3], uint8_t (&reply)[64], bool* sent);
};
