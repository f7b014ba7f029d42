// The VOR814O camera (type 9010): a 3584 x 2728 sensor of 5.4 um pixels, whose settings are
// kept but never sent.

#include "sdk/hvxccd/src/Settings_Only_Model.h"
#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

constexpr uint32_t kControls[] = {6, 8, 21, 22, 24, 26, 57, 59, 70};
constexpr auto kRanges = settings_only_ranges(510);
// The last number of each row is the sensor height divided by the row's second number: 2728 / 1,
// 2728 / 2 = 1364 and 2728 / 4 = 682. A new height has to be carried into these rows by hand.
constexpr Settings_Only_Bin_Row kBins[] = {
    {1, 1, 0, 0, 0, {30, 12, 1000, 1000}, {1000, 11, 30, 1000}, {1732, 0, 120, 2728}},
    {2, 2, 0, 0, 0, {20, 20, 1000, 1000}, {1000, 15, 20, 1000}, {1732, 0, 120, 1364}},
    {0, 4, 0, 0, 1024, {16, 11, 600, 600}, {600, 7, 5, 600}, {1732, 0, 128, 682}},
};
constexpr Settings_Only_Profile kProfile{
    .unit = "VOR814O.CPP",
    .width = 3584,
    .height = 2728,
    .chip_width_mm = 17.96,
    .chip_height_mm = 13.52,
    .pixel_um = 5.4,
    .controls = kControls,
    .colour = Settings_Only_Profile::Colour::pattern,
    .ranges = kRanges,
    .speed_max = 2,
    .bins = kBins,
    .cooler_drive = true,
    .cooler_target = true,
};

}  // namespace

// The profile and the tables it refers to have static storage, so they outlive any camera object
// created at run time.
VOR814O::VOR814O() : Settings_Only_Model(kProfile) {}

std::unique_ptr<HVXBASE> new_VOR814O() { return std::make_unique<VOR814O>(); }
