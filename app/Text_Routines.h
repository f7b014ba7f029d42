#pragma once
// Small stateless routines shared by windows, dialogs, engines and writers: names of the
// output-format and capture-mode codes, file-index padding, duration and time texts, the
// text of the last system error, and a few numeric helpers. Narrow texts are UTF-8. The
// toolkit-bound routines are in Text_Routines_wx.h.

#include <cstdint>
#include <string>

struct Capture_State;

// 0 "AVI (Standard)", 1 "AVI (Linux / Registax)", 2 "BMP", 3 "SER", 4 "TIFF", 5 "FITS",
// 6 "PNG", anything else "ERROR".
std::string output_format_name(uint32_t code);
// 0 "Frame Limit", 1 "Time Limit", 3 "Manual", anything else "Timelapse".
std::string capture_mode_name(int32_t code);
// Leading zeros then n: six digits for every n below 100000 ("000042"), one zero above.
std::string zero_pad(uint32_t n);
// strerror's text for the calling thread's current errno; empty when there is none.
std::string errno_text();
// Removes every occurrence of `pattern` (or replaces each by one space when `blank`),
// repeating until the pattern no longer occurs. An empty pattern changes nothing.
std::string replace_all(std::string text, const std::string& pattern, bool blank);

// "12.3 s", "2m 30s", "1h 0m 5s"; seconds with one decimal below one minute unless
// `whole_seconds`.
std::string duration_text(int64_t milliseconds, bool whole_seconds);
// "1h 2m 5s ", "2m 5s ", "5s " (always ends with a space).
std::string duration_text_hms(int32_t seconds);
// Local time now plus the offset: "2026/03/07 at 21:05:09".
std::string date_folder_text(int32_t offset_seconds);
// Logs "[HELPER] " + label + ": " + the local time as "2026/3/7--21:5:9" (colour 37).
void log_timestamp_text(const std::string& label);

// |a - b| below the double epsilon.
bool nearly_equal(double a, double b);
// Percentage of `value` within min..max, truncated; -9999 (no value) passes through. An empty
// range or a result beyond the int32 range gives 0 or the nearest bound.
int32_t nearly_equal_f(float min, float max, float value);
// minutes × 60000 + seconds × 1000, limited to the int32 range.
int32_t minutes_seconds_to_ms(int32_t minutes, int32_t seconds);
// True when the low byte of the code is not a printable character.
bool not_printable(uint32_t code);

// Live calibration mode from the two realtime menu flags: target 0 (display only) 7 flat,
// 8 dark, 9 both; target 1 (saved data too) 10, 11, 12; 6 when neither flag is set. Any other
// target leaves the mode unchanged.
void set_calibration_mode(bool flat, bool dark, int32_t target, Capture_State& state);

// Tells the user about a camera on which the connection monitor is risky (advice codes 3 to
// 5) and returns whether the monitor may be used. GUI thread only.
bool connection_monitor_notice(int32_t advice_code);
