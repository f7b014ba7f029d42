// The REZ08050U camera (type 9004): a 3378 x 2560 colour sensor of 5.4 um pixels, whose
// settings are kept but never sent.

#include "sdk/hvxccd/src/Settings_Only_Model.h"
#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

// These are the control numbers the camera answers for; the colour code itself is set apart, in
// the profile below.
constexpr uint32_t kControls[] = {6, 8, 14, 15, 16, 18, 21, 22, 24, 25, 26, 57, 59, 70};
constexpr auto kRanges = settings_only_ranges(100);
// The sizes shrink with the bin: 3392 x 2560 unbinned, 1696 x 1280 at 2 x 2, 848 x 640 in the last
// row. The unbinned 3392 is 14 columns wider than the profile's 3378.
constexpr Settings_Only_Bin_Row kBins[] = {
    {1, 1, 3392, 2560, 7168, {30, 12, 1000, 1000}, {1000, 11, 30, 1000}, {1688, 0, 16, 2560}},
    {2, 2, 1696, 1280, 7168, {20, 20, 1000, 1000}, {1000, 15, 20, 1000}, {1688, 0, 16, 2560}},
    {0, 4, 848, 640, 1024, {16, 11, 600, 600}, {600, 7, 5, 600}, {1688, 0, 16, 2560}},
};
// A field left out here, such as `live`, takes the default its type declares.
constexpr Settings_Only_Profile kProfile{
    .unit = "REZ08050U.CPP",
    .width = 3378,
    .height = 2560,
    .chip_width_mm = 17.96,
    .chip_height_mm = 13.52,
    .pixel_um = 5.4,
    .controls = kControls,
    .colour = Settings_Only_Profile::Colour::code,
    .colour_code = 3,
    .ranges = kRanges,
    .speed_max = 2,
    .bins = kBins,
    .plain_getters = true,
    .cooler_readings = true,
};

}  // namespace

REZ08050U::REZ08050U() : Settings_Only_Model(kProfile) {}

std::unique_ptr<HVXBASE> new_REZ08050U() { return std::make_unique<REZ08050U>(); }
