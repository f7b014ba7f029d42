/*
 * Describes one camera model as a constant profile of sizes, limits and read modes, hands that
 * profile to the shared pattern class, which supplies the behaviour, and offers a factory for the
 * model.
 */
#include "sdk/hvxccd/src/HVX5III482C.h"

#include <memory>

#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

constexpr uint32_t kWidth = 1932, kHeight = 1090;
constexpr Ded432_Margins kMargins{.left = 0, .right = 0, .right2 = 0, .top = 0, .bottom = 0, .bottom2 = 0};
// Beyond the controls every model of the pattern offers.
constexpr uint32_t kControls[] = {CAM_GUIDERPORT};
// A mode is identified by its place in this list, so the order matters to callers that select by
// number.
constexpr const char* kReadModes[] = {"LOW GAIN MODE", "HIGH GAIN MODE"};

// With all margins zero, the effective area is the whole 1932 x 1090 array and there is no
// overscan to cut away. A change of size has to be made in the constants, the effective area and
// bin_rows together.
constexpr Ded432_Profile kProfile{
    .unit = "HVX5III482C",
    .width = kWidth,
    .height = kHeight,
    .pixel_um = 2.9,
    .white_balance = 64,
    .debayer = 1,
    .ddr = 0,
    .margins = kMargins,
    .effective = {0, 0, 1932, 1090},
    .overscan = {0, 0, 0, 0},
    .init = Ded432_Profile::Init::doubled,
    .offset_factor = 1,
    .curve = Ded432_Profile::Curve::doubled,
    .colour = Ded432_Profile::Colour::always,
    .controls = kControls,
    .ranges =
        {.wb_min = 32, .wb_max = 255, .gain_max = 100, .offset_max = 255, .exposure_max = 300000000.0, .speed_max = 1},
    .bin_start_row = 0,
    .bin_rows = 1090,
    .bin_overscan = Ded432_Profile::Overscan::none,
    .read_modes = kReadModes,
    .read_mode_width = kWidth,
    .read_mode_height = kHeight,
    .realign = Ded432_Profile::Realign::nothing,
    .window = Ded432_Profile::Window::even_doubled,
};

}  // namespace

HVX5III482C::HVX5III482C() : Ded432_Pattern(kProfile) {}

// The caller owns the new object and holds it through the base class.
std::unique_ptr<HVXBASE> new_HVX5III482C() { return std::make_unique<HVX5III482C>(); }
