#include "app/User_Settings_Rules.h"

#include <algorithm>
#include <cmath>
#include <limits>

bool file_name_text_allowed(std::string_view text) {
  return text.find('/') == std::string_view::npos && text.find('\0') == std::string_view::npos &&
         text != "..";
}

std::string with_nulls_shown(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (char c : text) {
    if (c == '\0')
      shown += "\\0";
    else
      shown += c;
  }
  return shown;
}

std::string file_name_text_refusal(std::string_view text, std::string_view what) {
  return std::string(what) + " \"" + with_nulls_shown(text) +
         "\" cannot be used in a file name. It must not contain \"/\" or a null character, and "
         "must not be \"..\".";
}

Object_Name_Fault object_name_fault(std::string_view name) {
  if (name.empty()) return Object_Name_Fault::empty;
  // Every byte but the continuation bytes of a sequence starts a character.
  const auto characters = std::count_if(name.begin(), name.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  });
  if (static_cast<std::size_t>(characters) > object_name_max_characters)
    return Object_Name_Fault::too_long;
  if (!file_name_text_allowed(name)) return Object_Name_Fault::not_a_file_name;
  return Object_Name_Fault::none;
}

bool object_name_allowed(std::string_view name) {
  return object_name_fault(name) == Object_Name_Fault::none;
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
