/*
 * Binds one camera model to the shared Daz550_Pattern: the constant profile carries its geometry
 * and feature switches, the constructor hands it to the base, and the factory returns the object
 * through the HVXBASE type.
 */
#include "sdk/hvxccd/src/VID991.h"

#include <memory>

#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

constexpr Daz550_Profile kProfile{
    .unit = "VID991",
    .width = 768,
    .height = 540,
    .pixel_um = 5.0,
    .left = 4,
    .right = 12,
    .top = 20,
    .bottom = 0,
    .right2 = 96,
    .overscan_x = 660,
    .overscan_from_top = false,
    .overscan_rows = 538,
    .reference = false,
    .colour = false,
    .logs = false,
    .own_ddr_value = true,
    .sets_resolution = false,
    .anti_exposure_line = true,
};

}  // namespace

VID991::VID991() : Daz550_Pattern(kProfile) {}

std::unique_ptr<HVXBASE> new_VID991() { return std::make_unique<VID991>(); }
