// The RARAZ1600 solar camera (type 908): a 4928 x 3264 sensor of 5.4 um pixels delivering 8
// bits, which keeps its exposure, gain and depth but sends nothing; speed, bins and focus are
// taken and ignored, and a frame request gets the nominal size and no frame.

#include "sdk/hvxccd/src/Settings_Only_Model.h"
#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

constexpr uint32_t kControls[] = {6, 8, 21, 57};
constexpr auto kRanges = settings_only_ranges(19);
constexpr Settings_Only_Bin_Row kBins[] = {{}};
constexpr Settings_Only_Profile kProfile{
    .unit = "RARAZ1600.CPP",
    .width = 4928,
    .height = 3264,
    .chip_width_mm = 17.96,
    .chip_height_mm = 13.52,
    .pixel_um = 5.4,
    .cambits = 8,
    .controls = kControls,
    .ranges = std::span(kRanges).first(2),
    .bins = kBins,
    .live = false,
    .plain_getters = true,
    .progress_full = false,
};

}  // namespace

RARAZ1600::RARAZ1600() : Settings_Only_Model(kProfile) {}

uint32_t RARAZ1600::SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                                      uint32_t ysize) {
  const uint32_t r = Settings_Only_Model::SetChipResolution(handle, x, y, xsize, ysize);
  if (r != 0) return r;
  setEffectiveArea({0, 0, 4928, 3264});
  setOverscanArea({7, 480, 874, 4});
  return 0;
}

uint32_t RARAZ1600::SetChipSpeed(hvxccd_handle*, uint32_t) { return 0; }

uint32_t RARAZ1600::SetChipBinMode(hvxccd_handle*, uint32_t, uint32_t) { return 0; }

uint32_t RARAZ1600::SetFocusSetting(hvxccd_handle*, uint32_t, uint32_t) { return 0; }

uint32_t RARAZ1600::SetStreamMode(hvxccd_handle* handle, uint8_t mode) { return HVXBASE::SetStreamMode(handle, mode); }

uint32_t RARAZ1600::SetTrigerFunction(hvxccd_handle* handle, uint8_t on) {
  return HVXBASE::SetTrigerFunction(handle, on);
}

uint32_t RARAZ1600::GetSingleFrame(hvxccd_handle*, uint32_t* width, uint32_t* height, uint32_t* bpp,
                                   uint32_t* channels, uint8_t*) {
  *width = 4928;
  *height = 3264;
  *bpp = 8;
  *channels = 1;
  return noFrame();
}

std::unique_ptr<HVXBASE> new_RARAZ1600() { return std::make_unique<RARAZ1600>(); }
