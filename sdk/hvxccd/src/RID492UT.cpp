/*
 * Describes one camera model almost wholly as data. A compile-time profile holds the sensor
 * geometry, control list, value ranges and the choices among the pattern's variants, and the
 * constructor hands it to the shared base class, which supplies the behaviour. A change to this
 * model is therefore normally a change to a profile field.
 */
#include "sdk/hvxccd/src/RID492UT.h"

#include <memory>

#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

constexpr uint32_t kWidth = 8432, kHeight = 5648;
constexpr Ded432_Margins kMargins{.left = 0, .right = 0, .right2 = 0, .top = 0, .bottom = 0, .bottom2 = 0};
// Beyond the controls every model of the pattern offers.
constexpr uint32_t kControls[] = {CONTROL_COOLTEMP,       CONTROL_COOLPWM, CONTROL_SETCOOLPWM, CONTROL_CFWPORT,
                                  CONTROL_COOLTARGETTEMP, CAM_CFWSLOTSNUM, CONTROL_DDR};

// Has static storage, as does the control array it refers to, so both outlive every camera object
// built from them.
constexpr Ded432_Profile kProfile{
    .unit = "RID492UT",
    .width = kWidth,
    .height = kHeight,
    .pixel_um = 3.76,
    .white_balance = 8,
    .debayer = 1,
    .ddr = 1,
    .margins = kMargins,
    .effective = {0, 60, 8432, 5648},
    .overscan = {0, 0, 10, 5648},
    .init = Ded432_Profile::Init::trimmed,
    .offset_factor = 1,
    .curve = Ded432_Profile::Curve::analog_base,
    .colour = Ded432_Profile::Colour::none,
    .controls = kControls,
    .ranges =
        {.wb_min = 8, .wb_max = 255, .gain_max = 200, .offset_max = 255, .exposure_max = 3600000000.0, .speed_max = 1},
    .bin_start_row = 60,
    .bin_rows = 5632,
    .bin_rows_less_start = true,
    .bin_overscan = Ded432_Profile::Overscan::strip_kept_start,
    .sends_traffic = false,
    .realign = Ded432_Profile::Realign::nothing,
    .window = Ded432_Profile::Window::no_command,
    .worker = true,
    .dark_register = 494,
    .ddr_level = 1,
};

}  // namespace

RID492UT::RID492UT() : Ded432_Pattern(kProfile) {}

// The caller owns the camera, through the base type.
std::unique_ptr<HVXBASE> new_RID492UT() { return std::make_unique<RID492UT>(); }
