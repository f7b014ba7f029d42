#include "sdk/hvxccd/src/DED432.h"

#include <memory>

#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

constexpr uint32_t kWidth = 1624, kHeight = 1136;
constexpr Ded432_Margins kMargins{.left = 0, .right = 0, .right2 = 0, .top = 0, .bottom = 0, .bottom2 = 0};
// Beyond the controls every model of the pattern offers.
constexpr uint32_t kControls[] = {CONTROL_COOLTEMP,       CONTROL_COOLPWM, CONTROL_SETCOOLPWM, CONTROL_CFWPORT,
                                  CONTROL_COOLTARGETTEMP, CAM_CFWSLOTSNUM, CONTROL_DDR,        CONTROL_SPEED};
constexpr const char* kReadModes[] = {"LOW GAIN MODE", "HIGH GAIN MODE"};

constexpr Ded432_Profile kProfile{
    .unit = "DED432",
    .width = kWidth,
    .height = kHeight,
    .pixel_um = 9.0,
    .white_balance = 10,
    .debayer = 4,
    .ddr = 0,
    .margins = kMargins,
    .effective = {0, 0, 1624, 1136},
    .overscan = {0, 0, 10, 1136},
    .init = Ded432_Profile::Init::plain,
    .logs_init = true,
    .offset_factor = 10,
    .curve = Ded432_Profile::Curve::analog511,
    .colour = Ded432_Profile::Colour::none,
    .controls = kControls,
    .ranges =
        {.wb_min = 10, .wb_max = 30, .gain_max = 703, .offset_max = 100, .exposure_max = 3600000000.0, .speed_max = 3},
    .bin_start_row = 0,
    .bin_rows = kHeight - kMargins.bottom - kMargins.bottom2,
    .bin_overscan = Ded432_Profile::Overscan::strip,
    .read_modes = kReadModes,
    .read_mode_width = kWidth,
    .read_mode_height = kHeight,
    .logs_traffic = true,
    .own_speed = true,
    .fpga_version = true,
    .realign = Ded432_Profile::Realign::log,
    .window = Ded432_Profile::Window::rounded8,
    .worker = true,
    .realigns_single = false,
    .ddr_level = 1,
};

}  // namespace

DED432::DED432() : Ded432_Pattern(kProfile) {}

std::unique_ptr<HVXBASE> new_DED432() { return std::make_unique<DED432>(); }
