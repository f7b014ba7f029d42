#include "sdk/hvxccd/src/DAZ550.h"

#include <memory>

#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

constexpr Daz550_Profile kProfile{
    .unit = "DAZ550",
    .width = 2496,
    .height = 2080,
    .pixel_um = 3.45,
    .left = 8,
    .right = 28,
    .top = 10,
    .bottom = 0,
    .right2 = 0,
    .overscan_x = 0,
    .overscan_from_top = false,
    .overscan_rows = 0,
    .reference = true,
    .colour = true,
    .logs = true,
    .own_ddr_value = true,
    .sets_resolution = true,
    .anti_exposure_line = false,
};

}  // namespace

DAZ550::DAZ550() : Daz550_Pattern(kProfile) {}

std::unique_ptr<HVXBASE> new_DAZ550() { return std::make_unique<DAZ550>(); }
