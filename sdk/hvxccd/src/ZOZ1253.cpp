/*
 * Describes one camera model as a constant profile of read-out geometry and behaviour switches.
 * The constructor hands it to the shared Daz550_Pattern base, and the factory function returns a
 * new object owned through a HVXBASE pointer.
 */
#include "sdk/hvxccd/src/ZOZ1253.h"

#include <memory>

#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

constexpr Daz550_Profile kProfile{
    .unit = "ZOZ1253",
    .width = 4144,
    .height = 3018,
    .pixel_um = 5.0,
    .left = 4,
    .right = 12,
    .top = 20,
    .bottom = 0,
    .right2 = 96,
    .overscan_x = 4044,
    .overscan_from_top = false,
    .overscan_rows = 3016,
    .reference = false,
    .colour = true,
    .logs = false,
    .own_ddr_value = true,
    .sets_resolution = true,
    .anti_exposure_line = false,
};

}  // namespace

ZOZ1253::ZOZ1253() : Daz550_Pattern(kProfile) {}

std::unique_ptr<HVXBASE> new_ZOZ1253() { return std::make_unique<ZOZ1253>(); }
