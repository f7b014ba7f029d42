/*
 * Supplies the shared pattern class with one constant profile of sizes, margins and switches; the
 * constructor passes it on, and the factory returns a new object that the caller owns through the
 * common base type.
 */
#include "sdk/hvxccd/src/VUV990.h"

#include <memory>

#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

constexpr Daz550_Profile kProfile{
    .unit = "VUV990",
    .width = 1408,
    .height = 1052,
    .pixel_um = 5.0,
    .left = 4,
    .right = 12,
    .top = 20,
    .bottom = 0,
    .right2 = 96,
    .overscan_x = 1308,
    .overscan_from_top = true,
    .overscan_rows = 1050,
    .reference = false,
    .colour = false,
    .logs = true,
    .own_ddr_value = false,
    .sets_resolution = false,
    .anti_exposure_line = true,
};

}  // namespace

VUV990::VUV990() : Daz550_Pattern(kProfile) {}

std::unique_ptr<HVXBASE> new_VUV990() { return std::make_unique<VUV990>(); }
