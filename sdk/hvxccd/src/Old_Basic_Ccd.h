#pragma once
// The ZAD2E, RID7 and VUV2UVO: monochrome CCD cameras of the old generation with three bin
// modes, 1 x 1, 2 x 2 and a 4 x 4 mode that the camera bins 2 x 4 and the conversion halves
// by the mean of each horizontal pair. The whole mode is transferred, samples most
// significant byte first, and the region cut here. They differ in when settings reach the
// camera (the ZAD2E uploads the block with each setting, the RID7 with its bin mode and focus
// stripe too), in their focus stripes and, on the VUV2UVO, in a cooler that is bookkeeping
// only.

#include <cstdint>

#include "sdk/hvxccd/src/Old_Ccd_Shape.h"

// What differs between the models beyond their Old_Ccd_Model.
struct Old_Basic_Layout {
  bool region_shifts = false;    // an ignored overscan shifts the region by the effective start
  bool routine_skips = false;    // a mode routine clears the skips
  bool routine_normal = false;   // a mode routine restores registers 32 and 46
};

class Old_Basic_Ccd : public Old_Ccd_Shape<HVXOLDBASE> {
 public:
  Old_Basic_Ccd(const Old_Ccd_Model& model, const Old_Basic_Layout& layout);
  ~Old_Basic_Ccd() override;

  // The mode routine of the bins ((1, 1), (2, 2), else 4 x 4) with its whole image as region.
  uint32_t SetChipBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin) override;
  // -1 and nothing changed unless the region fits the current image; else the routine of the
  // current mode with the region. Nothing is sent.
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;

 protected:
  // The mode routine of the current bins with the region; its mode.
  virtual const Old_Ccd_Mode& runMode(uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize);

 private:
  const Old_Basic_Layout& layout_;
};

class ZAD2E : public Old_Basic_Ccd {
 public:
  ZAD2E();
  ~ZAD2E() override;
  // Each setting goes to the camera at once: the answer is the upload's.
  uint32_t SetChipOffset(hvxccd_handle* handle, double offset) override;
  uint32_t SetChipExposeTime(hvxccd_handle* handle, double microseconds) override;
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
  uint32_t SetChipSpeed(hvxccd_handle* handle, uint32_t speed) override;
  uint32_t SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) override;
  // The mode's image and areas; its transfer values wait for the region.
  uint32_t SetChipBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin) override;
  uint32_t GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height,
                          uint32_t* bpp, uint32_t* channels, uint8_t* frame) override;

 private:
  uint32_t upload(hvxccd_handle* handle);
};

class RID7 : public Old_Basic_Ccd {
 public:
  RID7();
  ~RID7() override;
  uint32_t SetChipSpeed(hvxccd_handle* handle, uint32_t speed) override;
  uint32_t SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) override;
  // The mode with its whole image, uploaded at once.
  uint32_t SetChipBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin) override;
  // The full 1 x 1 frame is transferred and the 200 rows around row `y` (x unused) cut from
  // it; uploaded at once.
  uint32_t SetFocusSetting(hvxccd_handle* handle, uint32_t x, uint32_t y) override;
};

class VUV2UVO : public Old_Basic_Ccd {
 public:
  VUV2UVO();
  ~VUV2UVO() override;
  uint32_t SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) override;
  uint32_t SetChipBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin) override;
  // The camera reads the 200 rows around row `y` (x unused) itself; sent with the next
  // exposure.
  uint32_t SetFocusSetting(hvxccd_handle* handle, uint32_t x, uint32_t y) override;
  // The sensor is never read here: the last temperature known.
  double GetChipCoolTemp(hvxccd_handle* handle) override;
  double GetChipCoolPWM() override;
  // The drive (0 to 255) sent when it changed; manual mode.
  uint32_t SetChipCoolPWM(hvxccd_handle* handle, double drive) override;
  // The target kept and the automatic mode set; nothing is sent.
  uint32_t AutoTempControl(hvxccd_handle* handle, double target) override;

 protected:
  uint32_t afterInitChipRegs(hvxccd_handle* handle) override;
  const Old_Ccd_Mode& runMode(uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize) override;
};
