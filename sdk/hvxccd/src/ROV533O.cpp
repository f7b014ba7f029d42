/*
 * Supplies the constants from which the shared Ded432_Pattern code runs this camera, and adds no
 * behaviour of its own. The constructor hands kProfile to the pattern, and new_ROV533O returns the
 * finished object through the HVXBASE interface.
 */
#include "sdk/hvxccd/src/ROV533O.h"

#include <memory>

#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

constexpr uint32_t kWidth = 3016, kHeight = 3028;
constexpr Ded432_Margins kMargins{.left = 0, .right = 0, .right2 = 8, .top = 20, .bottom = 0, .bottom2 = 0};
// Beyond the controls every model of the pattern offers.
constexpr uint32_t kControls[] = {CONTROL_COOLTEMP,       CONTROL_COOLPWM, CONTROL_SETCOOLPWM, CONTROL_CFWPORT,
                                  CONTROL_COOLTARGETTEMP, CAM_CFWSLOTSNUM, CONTROL_DDR};
constexpr const char* kReadModes[] = {"PhotoGraphic DSO 16BIT", "High Gain Mode 16BIT", "Extend Fullwell Mode"};

// The geometry values depend on each other, so change them together. The width of 3016 less the
// right2 margin of 8 gives the 3008 columns of both the effective and the overscan area, and
// bin_start_row 10 plus bin_rows 3018 gives the sensor height of 3028. The exposure limit is one
// hour in microseconds.
constexpr Ded432_Profile kProfile{
    .unit = "ROV533O",
    .width = kWidth,
    .height = kHeight,
    .pixel_um = 3.76,
    .white_balance = 10,
    .debayer = 1,
    .ddr = 1,
    .margins = kMargins,
    .effective = {0, 10, 3008, 3010},
    .overscan = {0, 0, 3008, 8},
    .init = Ded432_Profile::Init::trimmed,
    .logs_init = true,
    .offset_factor = 16,
    .curve = Ded432_Profile::Curve::dual_band_rov,
    .colour = Ded432_Profile::Colour::always,
    .controls = kControls,
    .ranges =
        {.wb_min = 10, .wb_max = 30, .gain_max = 170, .offset_max = 255, .exposure_max = 3600000000.0, .speed_max = 1},
    .bin_start_row = 10,
    .bin_rows = 3018,
    .bin_rows_less_start = true,
    .bin_overscan = Ded432_Profile::Overscan::below,
    .read_modes = kReadModes,
    .logs_traffic = true,
    .realign = Ded432_Profile::Realign::log,
    .window = Ded432_Profile::Window::odd_plus_k,
    .window_k = 14,
    .worker = true,
    .dark_register = 414,
    .realigns_single = false,
    .ddr_level = 1,
};

}  // namespace

ROV533O::ROV533O() : Ded432_Pattern(kProfile) {}

std::unique_ptr<HVXBASE> new_ROV533O() { return std::make_unique<ROV533O>(); }
