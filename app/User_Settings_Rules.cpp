#include "app/User_Settings_Rules.h"

#include <algorithm>
#include <cmath>
#include <limits>

bool object_name_allowed(std::string_view name) {
  // Every byte but the continuation bytes of a sequence starts a character.
  const auto characters = std::count_if(name.begin(), name.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  });
  return !name.empty() && static_cast<std::size_t>(characters) <= object_name_max_characters;
}

bool file_index_allowed(int64_t index) { return index >= 0 && index <= file_index_max; }

bool run_duration_part_allowed(double part) {
  return std::isfinite(part) && part >= 0 && part <= run_duration_part_max;
}

bool frame_count_allowed(int64_t count) {
  return count >= 0 && count <= std::numeric_limits<int32_t>::max();
}

bool timeout_allowed(int64_t value, bool camera_timeout) {
  return (value > 0 || (camera_timeout && value == -1)) &&
         value <= std::numeric_limits<int32_t>::max();
}

bool avi_frame_rate_allowed(int64_t rate) {
  return std::find(avi_frame_rates.begin(), avi_frame_rates.end(), rate) != avi_frame_rates.end();
}

bool ser_header_text_allowed(std::string_view text) {
  return !text.empty() && text.size() <= ser_header_text_bytes;
}

bool snapshot_format_allowed(int64_t code) { return code == 4 || code == 5 || code == 6; }

bool v4l2_buffer_count_allowed(int64_t count) {
  return count >= v4l2_buffer_count_min && count <= v4l2_buffer_count_max;
}
