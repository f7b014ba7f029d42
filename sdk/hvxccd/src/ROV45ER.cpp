// The ROV45ER camera (type 9011): a 1280 x 1024 sensor of 5.4 um pixels, whose settings are
// kept but never sent.

#include "sdk/hvxccd/src/Settings_Only_Model.h"
#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

// The control ids for which IsChipHasFunction answers 0. The colour control is answered from the
// profile's colour setting instead.
constexpr uint32_t kControls[] = {6, 8, 14, 15, 16, 18, 21, 22, 24, 57, 59};
// All seven shared ranges with a gain limit of 510. The profile takes the first six, which leaves
// out CAM_FEATURE70.
constexpr auto kRanges = settings_only_ranges(510);
// The row with request 0 must stay last as the fallback: a (3, 3) request ends up there and is
// stored as bins 4.
constexpr Settings_Only_Bin_Row kBins[] = {
    {1, 1, 0, 0, 0, {30, 12, 1000, 1000}, {1000, 11, 30, 1000}, {0, 0, 0, 1024}},
    {2, 2, 0, 0, 0, {20, 20, 1000, 1000}, {1000, 15, 20, 1000}, {0, 0, 0, 1024}},
    {0, 4, 0, 0, 1024, {16, 11, 600, 600}, {600, 7, 5, 600}, {0, 0, 0, 1024}},
};
constexpr Settings_Only_Profile kProfile{
    .unit = "ROV45ER.CPP",
    .width = 1280,
    .height = 1024,
    .chip_width_mm = 17.96,
    .chip_height_mm = 13.52,
    .pixel_um = 5.4,
    .controls = kControls,
    .colour = Settings_Only_Profile::Colour::pattern,
    .ranges = std::span(kRanges).first(6),
    .speed_max = 2,
    .bins = kBins,
    .cooler_drive = true,
    .cooler_target = true,
};

}  // namespace

ROV45ER::ROV45ER() : Settings_Only_Model(kProfile) {}

std::unique_ptr<HVXBASE> new_ROV45ER() { return std::make_unique<ROV45ER>(); }
