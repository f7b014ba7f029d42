#include "ui/Save_Options.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "app/Capture_State.h"
#include "app/User_Settings.h"

namespace {

// Writer codes: 0 AVI, 1 AVI for Registax, 2 BMP, 3 SER, 4 TIFF, 5 FITS, 6 PNG.
int32_t save_format_code(const User_Settings& settings, bool sixteen_bit) {
  if (sixteen_bit) {
    switch (settings.save_options_16bit) {
      case 0: return 3;
      case 1: return 4;
      case 2: return 5;
      default: return 6;
    }
  }
  const int32_t code = settings.save_options_8bit;
  return code >= 0 && code <= 5 ? code : 6;
}

}  // namespace

int timelapse_interval_ms(int minutes, double seconds) {
  const double ms = (static_cast<double>(minutes) * 60.0 + seconds) * 1000.0;
  if (std::isnan(ms)) return 0;
  constexpr double lo = std::numeric_limits<int32_t>::min();
  constexpr double hi = std::numeric_limits<int32_t>::max();
  if (ms <= lo) return std::numeric_limits<int32_t>::min();
  if (ms >= hi) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(ms);  // truncates toward zero
}

void apply_save_options(const User_Settings& settings, Capture_State* state, bool sixteen_bit) {
  if (!state) return;
  state->save_format.exchange(save_format_code(settings, sixteen_bit));
  state->save_subfolder.exchange(settings.save_directory_toggle);
  state->save_folder_mode.exchange(settings.save_directory_option);
  state->capture_mode.exchange(settings.run_duration_opt);
  state->timelapse_interval_ms.exchange(
      timelapse_interval_ms(settings.run_duration_tlaps_min, settings.run_duration_tlaps_sec));
  state->mapping_16bit.exchange(settings.save_16bit_map);
}
