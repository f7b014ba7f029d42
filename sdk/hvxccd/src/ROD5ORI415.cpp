#include "sdk/hvxccd/src/ROD5ORI415.h"

#include <memory>

#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

constexpr uint32_t kWidth = 3864, kHeight = 2192;
constexpr Ded432_Margins kMargins{.left = 0, .right = 0, .right2 = 0, .top = 0, .bottom = 0, .bottom2 = 0};
// Beyond the controls every model of the pattern offers.
constexpr uint32_t kControls[] = {CAM_GUIDERPORT, CAM_BIN3X3MODE};

constexpr Ded432_Profile kProfile{
    .unit = "ROD5ORI415",
    .width = kWidth,
    .height = kHeight,
    .pixel_um = 2.9,
    .white_balance = 64,
    .debayer = 1,
    .ddr = 0,
    .margins = kMargins,
    .effective = {0, 0, 3864, 2192},
    .overscan = {0, 0, 0, 0},
    .init = Ded432_Profile::Init::doubled,
    .offset_factor = 1,
    .curve = Ded432_Profile::Curve::doubled,
    .colour = Ded432_Profile::Colour::always,
    .controls = kControls,
    .ranges =
        {.wb_min = 32, .wb_max = 255, .gain_max = 100, .offset_max = 255, .exposure_max = 300000000.0, .speed_max = 1},
    .bin_start_row = 0,
    .bin_rows = 2192,
    .bin_overscan = Ded432_Profile::Overscan::none,
    .realign = Ded432_Profile::Realign::log,
    .window = Ded432_Profile::Window::even,
};

}  // namespace

ROD5ORI415::ROD5ORI415() : Ded432_Pattern(kProfile) {}

std::unique_ptr<HVXBASE> new_ROD5ORI415() { return std::make_unique<ROD5ORI415>(); }
