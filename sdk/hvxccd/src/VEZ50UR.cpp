// The VEZ50UR camera (type 9013): an 8400 x 6220 sensor of 6 um pixels, whose settings are
// kept but never sent; its exposure stays in microseconds, and a frame request gets the
// nominal size and no frame.

#include "sdk/hvxccd/src/Settings_Only_Model.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

constexpr uint32_t kControls[] = {6, 8, 14, 15, 16, 18, 21, 22, 24, 57};
constexpr auto kRanges = settings_only_ranges(511);
constexpr Settings_Only_Bin_Row kBins[] = {
    {1, 1, 8400, 6220, 0, {40, 40, 3336, 2496}, {1000, 11, 30, 1000}, {}},
    {2, 2, 1792, 1287, 7168, {24, 17, 1668, 1248}, {1750, 15, 20, 1200}, {}},
    {0, 4, 896, 644, 1024, {16, 11, 832, 624}, {876, 7, 5, 600}, {}},
};
constexpr Settings_Only_Profile kProfile{
    .unit = "VEZ50UR.CPP",
    .width = 8400,
    .height = 6220,
    .chip_width_mm = 49.1,
    .chip_height_mm = 36.8,
    .pixel_um = 6.0,
    .controls = kControls,
    .ranges = std::span(kRanges).first(6),
    .speed_max = 1,
    .bins = kBins,
    .exposure_in_ms = false,
    .live = false,
    .plain_getters = true,
    .cooler_readings = true,
    .cooler_drive = true,
};

}  // namespace

VEZ50UR::VEZ50UR() : Settings_Only_Model(kProfile) {}

uint32_t VEZ50UR::GetSingleFrame(hvxccd_handle*, uint32_t* width, uint32_t* height, uint32_t* bpp,
                                 uint32_t* channels, uint8_t*) {
  hvxccd_log(4, "HVXCCD|VEZ50UR.CPP|GetSingleFrame| GetSingleFrame");
  *width = 8400;
  *height = 6220;
  *bpp = 16;
  *channels = 1;
  return noFrame();
}

std::unique_ptr<HVXBASE> new_VEZ50UR() { return std::make_unique<VEZ50UR>(); }
