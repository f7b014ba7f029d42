// The VUZ16000O camera (type 9008): a 4960 x 3328 monochrome sensor of 5.4 um pixels, whose
// settings are kept but never sent.

#include "sdk/hvxccd/src/Settings_Only_Model.h"
#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

constexpr uint32_t kControls[] = {6, 8, 21, 22, 24, 26, 57, 70};
constexpr auto kRanges = settings_only_ranges(510);
// The last number of each row is the sensor height divided by the row's second number: 3328, 1664,
// 832 and 416 for 1, 2, 4 and 8. A new height has to be carried into these rows by hand.
constexpr Settings_Only_Bin_Row kBins[] = {
    {1, 1, 0, 0, 0, {30, 12, 1000, 1000}, {1000, 11, 30, 1000}, {2489, 0, 142, 3328}},
    {2, 2, 0, 0, 0, {20, 20, 1000, 1000}, {1000, 15, 20, 1000}, {2489, 0, 144, 1664}},
    {4, 4, 0, 0, 1024, {16, 11, 600, 600}, {600, 7, 5, 600}, {2489, 0, 144, 832}},
    {0, 8, 0, 0, 1024, {16, 11, 600, 600}, {600, 7, 5, 600}, {2489, 0, 144, 416}},
};
// Fields not named here, such as the colour and the two cooler switches, keep the defaults of the
// profile type.
constexpr Settings_Only_Profile kProfile{
    .unit = "VUZ16000O.CPP",
    .width = 4960,
    .height = 3328,
    .chip_width_mm = 17.96,
    .chip_height_mm = 13.52,
    .pixel_um = 5.4,
    .controls = kControls,
    .ranges = kRanges,
    .speed_max = 1,
    .bins = kBins,
};

}  // namespace

VUZ16000O::VUZ16000O() : Settings_Only_Model(kProfile) {}

std::unique_ptr<HVXBASE> new_VUZ16000O() { return std::make_unique<VUZ16000O>(); }
