/*
 * Describes one camera model purely as data. The constants here are gathered into kProfile, which
 * the constructor hands to the shared Ded432_Pattern; the class adds no method of its own, so a
 * change to the model is a change to these values.
 */
#include "sdk/hvxccd/src/DUR410E.h"

#include <memory>

#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

constexpr uint32_t kWidth = 6112, kHeight = 4120;
// The margins account for the read mode size in the profile: 6112 - 4 - 28 - 8 = 6072 columns and
// 4120 - 40 - 40 - 0 = 4040 rows. Change them together.
constexpr Ded432_Margins kMargins{.left = 4, .right = 28, .right2 = 8, .top = 40, .bottom = 40, .bottom2 = 0};
// Beyond the controls every model of the pattern offers.
constexpr uint32_t kControls[] = {CONTROL_COOLTEMP,       CONTROL_COOLPWM,        CONTROL_SETCOOLPWM, CONTROL_CFWPORT,
                                  CONTROL_COOLTARGETTEMP, CAM_CFWSLOTSNUM,        CONTROL_DDR,        CAM_BIN3X3MODE,
                                  CAM_BIN4X4MODE,         CAM_Sensor_ULVO_Status, CAM_INITCONFIGFLASH};
constexpr const char* kReadModes[] = {"LOW GAIN MODE", "HIGH GAIN MODE"};

// Static storage lets the profile and the arrays it names outlive each camera built from them.
constexpr Ded432_Profile kProfile{
    .unit = "DUR410E",
    .width = kWidth,
    .height = kHeight,
    .pixel_um = 5.96,
    .white_balance = 10,
    .debayer = 4,
    .ddr = 1,
    .margins = kMargins,
    .effective = {4, 58, 6072, 4044},
    .overscan = {0, 0, 10, 4044},
    .init = Ded432_Profile::Init::trimmed,
    .logs_init = true,
    .offset_factor = 16,
    .curve = Ded432_Profile::Curve::analog100,
    .colour = Ded432_Profile::Colour::always,
    .controls = kControls,
    .ranges =
        {.wb_min = 10, .wb_max = 30, .gain_max = 170, .offset_max = 255, .exposure_max = 3600000000.0, .speed_max = 1},
    .bin_start_row = 58,
    .bin_rows = 4104,
    .bin_rows_less_start = true,
    .bin_overscan = Ded432_Profile::Overscan::strip_kept_start,
    .read_modes = kReadModes,
    .read_mode_width = 6072,
    .read_mode_height = 4040,
    .logs_traffic = true,
    .realign = Ded432_Profile::Realign::nothing,
    .window = Ded432_Profile::Window::odd_plus_k,
    .window_k = 58,
    .worker = true,
    .worker_lead_ms = 2000,
    .dark_register = 494,
    .ddr_level = 1,
};

}  // namespace

DUR410E::DUR410E() : Ded432_Pattern(kProfile) {}

// The caller owns the camera.
std::unique_ptr<HVXBASE> new_DUR410E() { return std::make_unique<DUR410E>(); }
