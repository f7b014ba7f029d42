/*
 * Supplies one sensor's constants and list of supported controls to Twin_Ddr_Sensor, which
 * receives the table in the constructor; only the control query is answered here.
 */
#include "sdk/hvxccd/src/HVX5III128BASE.h"

#include "sdk/hvxccd/src/hvxccd_log.h"

namespace {

constexpr Twin_Table kTable{
    .unit = "HVX5III128BASE",
    .array_width = 6056,
    .array_height = 4084,
    .pixel_um = 5.97,
    .fixed_chip_size = true,
    .overscan = {6046, 50, 8, 4000},
    .hmax_ref = 1840,
    .vmax_ref = 4088,
    .init_width8 = 757,
    .init_lines = 4084,
    .live_width8 = 757,
    .single_rows = 4134,
    .single_vmax_ref = 4134 + 122,
    .usb2_extra8 = 9216,
    .usb2_extra16 = 18432,
    .scaled_offset = false,
    .logs_gains = true,
    .gain_pause = true,
    .init_divides_areas = false,
    .stops_after_read = true,
    .ddr_hold_back = 1,
    .live_gain_max = 255,
    .offset_max = 200,
    .actualbits8 = 8.0,
    .extra_control = 24000,
    .single_start_log = "BeginSingleExposure",
    .single_end_log = false,
    .live_start_log = " BeginLiveExposure",
};

// Adding an id here makes IsChipHasFunction report the control as supported. Id 20 is absent
// because it is answered separately.
constexpr uint32_t kControls[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 12, 14, 15, 16,
                                  18, 21, 22, 34, 35, 37, 42, 48, 51, 52, 57, 58, 59};

}  // namespace

HVX5III128BASE::HVX5III128BASE() : Twin_Ddr_Sensor(kTable) {
  hvxccd_log(4, "HVXCCD|HVX5III128BASE|HVX5III128BASE|");
}

uint32_t HVX5III128BASE::IsChipHasFunction(CONTROL_ID id) {
  // Colour is answered before the list is searched, since its result is the Bayer format rather
  // than 0 for supported.
  if (id == 20) return debayerformat;
  if (listed(kControls, id)) return 0;
  hvxccd_log(4, "HVXCCD|HVX5III128BASE|IsChipHasFunction|IsChipHasFunction");
  return 0xFFFFFFFF;
}
