/*
 * Builds one constant profile and hands it to the shared pattern class, so what sets this camera
 * apart is data, and the class itself declares nothing but its constructor; the factory function
 * gives the caller ownership of a new object through a pointer to the common base.
 */
#include "sdk/hvxccd/src/VIZ5ODA464.h"

#include <memory>

#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

constexpr uint32_t kWidth = 2712, kHeight = 1538;
// With every margin at zero the effective area in the profile spans the full 2712 x 1538 and the
// overscan rectangle stays empty; a margin added here does not change those literals.
constexpr Ded432_Margins kMargins{.left = 0, .right = 0, .right2 = 0, .top = 0, .bottom = 0, .bottom2 = 0};
// Beyond the controls every model of the pattern offers.
constexpr uint32_t kControls[] = {CAM_GUIDERPORT};
constexpr const char* kReadModes[] = {"LOW GAIN MODE", "HIGH GAIN MODE"};

constexpr Ded432_Profile kProfile{
    .unit = "VIZ5ODA464",
    .width = kWidth,
    .height = kHeight,
    .pixel_um = 2.9,
    .white_balance = 64,
    .debayer = 4,
    .ddr = 0,
    .margins = kMargins,
    .effective = {0, 0, 2712, 1538},
    .overscan = {0, 0, 0, 0},
    .init = Ded432_Profile::Init::doubled,
    .offset_factor = 1,
    .curve = Ded432_Profile::Curve::doubled,
    .colour = Ded432_Profile::Colour::always,
    .controls = kControls,
    .ranges =
        {.wb_min = 32, .wb_max = 255, .gain_max = 100, .offset_max = 255, .exposure_max = 300000000.0, .speed_max = 1},
    .bin_start_row = 0,
    .bin_rows = 1538,
    .bin_overscan = Ded432_Profile::Overscan::none,
    .read_modes = kReadModes,
    .read_mode_width = kWidth,
    .read_mode_height = kHeight,
    .realign = Ded432_Profile::Realign::nothing,
    .window = Ded432_Profile::Window::even_after_60,
};

}  // namespace

VIZ5ODA464::VIZ5ODA464() : Ded432_Pattern(kProfile) {}

std::unique_ptr<HVXBASE> new_VIZ5ODA464() { return std::make_unique<VIZ5ODA464>(); }
