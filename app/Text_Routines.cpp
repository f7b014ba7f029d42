#include "app/Text_Routines.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <vector>

#include "app/Capture_State.h"
#include "app/Dialog_Seam.h"
#include "app/Log_Line.h"

namespace {

constexpr double double_epsilon = 2.220446049250313e-16;

std::string format_g(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

std::tm local_time(std::time_t when) {
  std::tm parts{};
  localtime_r(&when, &parts);
  return parts;
}

}  // namespace

std::string output_format_name(uint32_t code) {
  switch (code) {
    case 0: return "AVI (Standard)";
    case 1: return "AVI (Linux / Registax)";
    case 2: return "BMP";
    case 3: return "SER";
    case 4: return "TIFF";
    case 5: return "FITS";
    case 6: return "PNG";
    default: return "ERROR";
  }
}

std::string capture_mode_name(int32_t code) {
  switch (code) {
    case 0: return "Frame Limit";
    case 1: return "Time Limit";
    case 3: return "Manual";
    default: return "Timelapse";
  }
}

std::string zero_pad(uint32_t n) {
  const char* zeros = n <= 9 ? "00000" : n <= 99 ? "0000" : n <= 999 ? "000" : n <= 9999 ? "00" : "0";
  return zeros + std::to_string(n);
}

std::string errno_text() {
  const int error = errno;
  char buffer[256];
  // The GNU strerror_r returns either the buffer or a static text.
  const char* text = strerror_r(error, buffer, sizeof buffer);
  return text ? std::string(text) : std::string();
}

std::string replace_all(std::string text, const std::string& pattern, bool blank) {
  // Replacing a space by a space would never end; an empty pattern matches everywhere.
  if (pattern.empty() || (blank && pattern == " ")) return text;
  const size_t m = pattern.size();
  if (text.size() < m) return text;

  // The result is built in one pass, as a stack: every character is pushed, and whenever the
  // end of the stack spells the pattern it is taken off again (and one space pushed in blank
  // mode). The end of the stack always holds the first occurrence still left in the text, so
  // this is the same as searching again from the start after every change, in linear time.
  // Beside each character the matcher's state after it is kept, so that after a removal the
  // match goes on from the state of the character that is now last. (The matcher's fall-back
  // steps are paid for by the characters pushed: the whole run stays linear.)
  std::vector<size_t> fallback(m, 0);  // longest proper prefix that is also a suffix
  for (size_t i = 1, k = 0; i < m; ++i) {
    while (k > 0 && pattern[i] != pattern[k]) k = fallback[k - 1];
    if (pattern[i] == pattern[k]) ++k;
    fallback[i] = k;
  }
  std::string out;
  out.reserve(text.size());
  std::vector<size_t> state{0};  // state[i]: pattern characters matched after out[0..i)
  state.reserve(text.size() + 1);
  // Pushes c; true when that completed an occurrence, which is then removed.
  auto push = [&](char c) {
    size_t q = state.back();
    while (q > 0 && pattern[q] != c) q = fallback[q - 1];
    if (pattern[q] == c) ++q;
    if (q == m) {
      out.resize(out.size() - (m - 1));
      state.resize(state.size() - (m - 1));
      return true;
    }
    out.push_back(c);
    state.push_back(q);
    return false;
  };
  for (char c : text) {
    // A space put in place of an occurrence may complete another one (a pattern ending in a
    // space); each such step shortens the result, so this ends.
    for (bool found = push(c); found && blank;) found = push(' ');
  }
  return out;
}

std::string duration_text(int64_t milliseconds, bool whole_seconds) {
  const int64_t below_hour = milliseconds % 3600000;
  const double seconds = static_cast<double>(below_hour % 60000) / 1000.0;
  const double shown = (below_hour > 59999 || whole_seconds) ? std::round(seconds)
                                                              : std::round(seconds * 10.0) / 10.0;
  // Whole seconds in 64 bits, so that runs of more than 24 days are still shown in hours.
  const int64_t total_seconds = milliseconds / 1000;
  if (total_seconds < 60) return format_g(shown) + " s";
  const std::string minutes = std::to_string(below_hour / 60000);
  if (total_seconds >= 3600)
    return std::to_string(milliseconds / 3600000) + "h " + minutes + "m " + format_g(shown) + "s";
  return minutes + "m " + format_g(shown) + "s";
}

std::string duration_text_hms(int32_t seconds) {
  const int32_t hours = seconds / 3600;
  const int32_t minutes = (seconds / 60) % 60;
  const int32_t rest = seconds % 60;
  std::string text;
  if (hours != 0) text += std::to_string(hours) + "h ";
  if (seconds / 60 != 0) text += std::to_string(minutes) + "m ";
  text += std::to_string(rest) + "s ";
  return text;
}

std::string date_folder_text(int32_t offset_seconds) {
  const std::tm t = local_time(std::time(nullptr) + offset_seconds);
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%02d/%02d/%02d at %02d:%02d:%02d", t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return buffer;
}

void log_timestamp_text(const std::string& label) {
  const std::tm t = local_time(std::time(nullptr));
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%d/%d/%d--%d:%d:%d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  log_line("[HELPER] " + label + ": " + buffer, 37);
}

bool nearly_equal(double a, double b) { return std::fabs(a - b) < double_epsilon; }

int32_t nearly_equal_f(float min, float max, float value) {
  if (std::fabs(static_cast<double>(value) - -9999.0) < double_epsilon) return -9999;
  const float percent = (value - min) / (max - min) * 100.0f;
  // An empty range gives no meaningful percentage; a result outside the int32 range cannot
  // be converted.
  if (std::isnan(percent)) return 0;
  if (percent >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
  if (percent <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(percent);
}

int32_t minutes_seconds_to_ms(int32_t minutes, int32_t seconds) {
  const int64_t ms = int64_t{minutes} * 60000 + int64_t{seconds} * 1000;
  if (ms > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (ms < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(ms);
}

bool not_printable(uint32_t code) {
  return std::isprint(static_cast<unsigned char>(code & 0xFFu)) == 0;
}

void set_calibration_mode(bool flat, bool dark, int32_t target, Capture_State& state) {
  if (target != 0 && target != 1) return;
  int32_t mode = 6;
  if (flat && dark) mode = 9;
  else if (dark) mode = 8;
  else if (flat) mode = 7;
  if (mode != 6 && target == 1) mode += 3;
  state.calibration_mode.exchange(mode);
}

bool connection_monitor_notice(int32_t advice_code) {
  switch (advice_code) {
    case 3:
      show_message("The connection monitor is not supported for this class of camera.", "Information",
                   Dialog_Icon::information, nullptr);
      return false;
    case 4:
      return ask_yes_no(
          "Due to an issue with the camera SDK, the connection monitor is not currently recommended "
          "for the connected camera.\n\nThe connection monitor can be used but it could cause a "
          "crash if Orvix needs to automatically reconnect the camera for any reason.\n\nDo you "
          "want to use the Connection Monitor?",
          "Information", Dialog_Icon::question, nullptr);
    case 5:
      return ask_yes_no(
          "Due to the relatively slow CPU on the Raspberry Pi it is not recommended to use the "
          "connection monitor for high megapixel cameras. Any camera with a resolution greater "
          "than 3000 x 2000 can be considered a high megapixel camera.\n\nIf you wish to use the "
          "connection monitor then you should increase the timeouts. Timeouts can be changed in "
          "the 'Options' drop-down menus.\n\nDo you want to use the Connection Monitor?",
          "Information", Dialog_Icon::question, nullptr);
    default:
      return true;
  }
}
