// The DEDUZ800I solar camera (type 9001): a 3584 x 2574 sensor of 5.4 um pixels, whose
// settings are kept but never sent; its frame readers are the base's, which have none.

#include "sdk/hvxccd/src/Settings_Only_Model.h"
#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

constexpr uint32_t kControls[] = {6, 8, 17, 18, 21, 22, 24, 25, 26, 44, 57, 70};
constexpr auto kRanges = settings_only_ranges(511);
constexpr Settings_Only_Bin_Row kBins[] = {
    {1, 1, 3584, 2574, 7168, {40, 40, 3336, 2496}, {3486, 30, 30, 2450}, {}},
    {2, 2, 1792, 1287, 7168, {24, 17, 1668, 1248}, {1750, 15, 20, 1200}, {}},
    {0, 4, 896, 644, 1024, {16, 11, 832, 624}, {876, 7, 5, 600}, {}},
};
constexpr Settings_Only_Profile kProfile{
    .unit = "DEDUZ800I.CPP",
    .width = 3584,
    .height = 2574,
    .chip_width_mm = 17.96,
    .chip_height_mm = 13.52,
    .pixel_um = 5.4,
    .controls = kControls,
    .ranges = kRanges,
    .speed_max = 1,
    .bins = kBins,
    .live = false,
    .plain_getters = true,
    .cooler_readings = true,
    .cooler_drive = true,
    .cooler_target = true,
};

}  // namespace

DEDUZ800I::DEDUZ800I() : Settings_Only_Model(kProfile) {}

uint32_t DEDUZ800I::SendOrder2CFW(hvxccd_handle*, char*, uint32_t) { return 0; }

std::unique_ptr<HVXBASE> new_DEDUZ800I() { return std::make_unique<DEDUZ800I>(); }
