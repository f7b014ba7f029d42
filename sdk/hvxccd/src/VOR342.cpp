/*
 * Describes one camera as a constant profile for the shared pattern class, whose constructor
 * receives it; the factory function hands a new object to the caller, who owns it through a
 * pointer to the common base.
 */
#include "sdk/hvxccd/src/VOR342.h"

#include <memory>

#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

constexpr uint32_t kWidth = 6512, kHeight = 4870;
constexpr Ded432_Margins kMargins{.left = 0, .right = 0, .right2 = 0, .top = 0, .bottom = 0, .bottom2 = 0};
// Beyond the controls every model of the pattern offers.
constexpr uint32_t kControls[] = {CONTROL_COOLTEMP,       CONTROL_COOLPWM, CONTROL_SETCOOLPWM, CONTROL_CFWPORT,
                                  CONTROL_COOLTARGETTEMP, CAM_CFWSLOTSNUM, CONTROL_DDR,        CONTROL_SPEED,
                                  CAM_BIN3X3MODE,         CAM_BIN4X4MODE};
constexpr const char* kReadModes[] = {"LOW GAIN MODE", "HIGH GAIN MODE"};

// The binned row count follows the margins: 4870 - 0 - 0 = 4870 now, and a bottom margin of 10
// would make it 4860. The effective and overscan rectangles are literals instead, so a change of
// size or margins has to be carried into them by hand.
constexpr Ded432_Profile kProfile{
    .unit = "VOR342",
    .width = kWidth,
    .height = kHeight,
    .pixel_um = 3.45,
    .white_balance = 10,
    .debayer = 4,
    .ddr = 0,
    .margins = kMargins,
    .effective = {0, 0, 6512, 4870},
    .overscan = {0, 0, 10, 4870},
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
    .realign = Ded432_Profile::Realign::nothing,
    .window = Ded432_Profile::Window::rounded4,
    .worker = true,
    .ddr_level = 1,
};

}  // namespace

VOR342::VOR342() : Ded432_Pattern(kProfile) {}

std::unique_ptr<HVXBASE> new_VOR342() { return std::make_unique<VOR342>(); }
