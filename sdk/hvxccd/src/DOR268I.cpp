/*
 * Configures the shared Ded432_Pattern code for a cooled 6280 x 4210 camera. There is no logic of
 * its own beyond the colour flag: a constant profile holds the geometry, control ranges, read
 * modes and feature choices, and the constructor hands it to the pattern. One class serves both
 * colour and monochrome cameras.
 */
#include "sdk/hvxccd/src/DOR268I.h"

#include <memory>

#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

constexpr uint32_t kWidth = 6280, kHeight = 4210;
// These borders tie in with the effective area in the profile: 6280 - 24 - 4 = 6252 columns and
// 4210 - 34 = 4176 rows. The effective and overscan rectangles are written out as numbers, so a
// change to a margin must be repeated there.
constexpr Ded432_Margins kMargins{.left = 24, .right = 4, .right2 = 0, .top = 34, .bottom = 34, .bottom2 = 0};
// Beyond the controls every model of the pattern offers.
constexpr uint32_t kControls[] = {CONTROL_COOLTEMP,       CONTROL_COOLPWM,     CONTROL_SETCOOLPWM, CONTROL_CFWPORT,
                                  CONTROL_COOLTARGETTEMP, CAM_CFWSLOTSNUM,     CONTROL_DDR,        CAM_BIN3X3MODE,
                                  CAM_BIN4X4MODE,         CAM_FEATURE26,       CONTROL_GPS,        CAM_FEATURE66,
                                  CAM_Sensor_ULVO_Status, CAM_INITCONFIGFLASH, CAM_FEATURE70,      CAM_FEATURE71,
                                  CAM_FEATURE72};
constexpr const char* kReadModes[] = {"PhotoGraphic DSO", "High Gain Mode", "Extend Fullwell", "Extend Fullwell 2CMS"};

// Designated initialisers have to follow the declaration order of Ded432_Profile's members, so a
// new entry cannot be placed freely.
constexpr Ded432_Profile kProfile{
    .unit = "DOR268I",
    .width = kWidth,
    .height = kHeight,
    .pixel_um = 3.76,
    .white_balance = 10,
    .debayer = 4,
    .ddr = 1,
    .margins = kMargins,
    .effective = {24, 0, 6252, 4176},
    .overscan = {0, 0, 10, 4176},
    .sets_output_width = false,
    .init = Ded432_Profile::Init::chamber,
    .logs_init = true,
    .logs_exposure = true,
    .offset_factor = 16,
    .curve = Ded432_Profile::Curve::dual_band,
    .colour = Ded432_Profile::Colour::by_flag,
    .chamber_controls = true,
    .controls = kControls,
    .ranges = {.wb_min = 10,
               .wb_max = 30,
               .gain_max = 339,
               .offset_max = 255,
               .exposure_max = 3600000000.0,
               .speed_max = 1,
               .feature70 = true},
    .bin_start_row = 0,
    .bin_rows = kHeight - kMargins.bottom,
    .bin_overscan = Ded432_Profile::Overscan::strip,
    .read_modes = kReadModes,
    .read_mode_width = kWidth,
    .read_mode_height = kHeight,
    .depth32 = true,
    .logs_traffic = true,
    .stores_ddr = true,
    .fpga_version = true,
    .realign = Ded432_Profile::Realign::gps_header,
    .window = Ded432_Profile::Window::odd_start,
    .worker = true,
    .dark_register = 494,
    .ddr_level = 1,
    .extras = Ded432_Profile::Extras::dor268i,
};

}  // namespace

// The flag is set in the body, once the pattern's constructor has finished, so that constructor
// cannot rely on it.
DOR268I::DOR268I(uint8_t color) : Ded432_Pattern(kProfile) { IsColor = color; }

// Just the low byte of the argument is kept, so a value such as 256 would arrive as 0, monochrome.
std::unique_ptr<HVXBASE> new_DOR268I(int color) { return std::make_unique<DOR268I>(static_cast<uint8_t>(color)); }
