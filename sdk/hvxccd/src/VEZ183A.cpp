/*
 * Describes one camera model as constant data and hands it to Ded432_Pattern, which takes its
 * behaviour from this profile. The class adds no logic of its own, so a change to the model is a
 * change to these values.
 */
#include "sdk/hvxccd/src/VEZ183A.h"

#include <memory>

#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

constexpr uint32_t kWidth = 5680, kHeight = 3710;
constexpr Ded432_Margins kMargins{.left = 106, .right = 30, .right2 = 0, .top = 18, .bottom = 0, .bottom2 = 0};
// Beyond the controls every model of the pattern offers.
constexpr uint32_t kControls[] = {CONTROL_COOLTEMP,       CONTROL_COOLPWM, CONTROL_SETCOOLPWM, CONTROL_CFWPORT,
                                  CONTROL_COOLTARGETTEMP, CAM_CFWSLOTSNUM, CAM_GUIDERPORT,     CAM_FEATURE72};

// The areas must agree with the margins: 5680 - 106 - 30 leaves 5544 effective columns, and 3710 -
// 18 leaves 3692 rows, which is also what bin_rows works out to. The initialisers have to follow
// the order in which the profile declares its fields.
constexpr Ded432_Profile kProfile{
    .unit = "VEZ183A",
    .width = kWidth,
    .height = kHeight,
    .pixel_um = 2.9,
    .white_balance = 64,
    .debayer = 1,
    .ddr = 0,
    .margins = kMargins,
    .effective = {106, 18, 5544, 3692},
    .overscan = {0, 0, 106, 3710},
    .init = Ded432_Profile::Init::doubled,
    .offset_factor = 1,
    .curve = Ded432_Profile::Curve::twentyfold,
    .colour = Ded432_Profile::Colour::always,
    .controls = kControls,
    .ranges =
        {.wb_min = 32, .wb_max = 255, .gain_max = 100, .offset_max = 255, .exposure_max = 300000000.0, .speed_max = 1},
    .bin_start_row = 18,
    .bin_rows = kHeight - kMargins.top - kMargins.bottom - kMargins.bottom2,
    .bin_overscan = Ded432_Profile::Overscan::left_columns,
    .fpga_version = true,
    .realign = Ded432_Profile::Realign::nothing,
    .window = Ded432_Profile::Window::full_height,
    .extras = Ded432_Profile::Extras::vez183a,
};

}  // namespace

VEZ183A::VEZ183A(uint8_t) : Ded432_Pattern(kProfile) {}

std::unique_ptr<HVXBASE> new_VEZ183A(uint8_t color) { return std::make_unique<VEZ183A>(color); }
