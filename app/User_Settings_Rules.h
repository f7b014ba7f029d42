#pragma once
// The rules a stored option must meet, in one place for the option dialogs that set the
// options and for the settings reader: a value the dialogs would refuse is not taken from a
// hand-edited settings file either. Pure functions; no toolkit.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A text that becomes part of a file name: no "/", no null character, and not "..".
bool file_name_text_allowed(std::string_view text);
// `text` with each null character written as "\0", so that it stays one line of text.
std::string with_nulls_shown(std::string_view text);
// What is said of a text `file_name_text_allowed` refuses; `what` names the text ("The object
// name"). A null character is shown as "\0".
std::string file_name_text_refusal(std::string_view text, std::string_view what);

// Output naming dialog: the object name that starts every file name, and the file index.
inline constexpr std::size_t object_name_max_characters = 30;
inline constexpr const char* object_name_too_long_text =
    "Warning.\n\nThe file prefix cannot be longer than 30 characters";
// Why an object name is refused, checked in this order: empty, more than 30 characters
// (UTF-8; each byte of a broken sequence counts as one), not usable in a file name.
enum class Object_Name_Fault { none, empty, too_long, not_a_file_name };
Object_Name_Fault object_name_fault(std::string_view name);
bool object_name_allowed(std::string_view name);  // no fault
// The largest index the user may type; the writers count on to `file_index_max` and then
// restart at 0, so a stored index may be anything from 0 to that.
inline constexpr int64_t typed_file_index_max = 99000;
inline constexpr int32_t file_index_max = 99999;
bool file_index_allowed(int64_t index);
// The folder naming rules, by their stored index.
inline constexpr std::array<const char*, 2> folder_naming_choices = {
    "Time Stamp (H:M)", "Date and Time Stamp (YY-MM-DD H:M)"};

// Run duration dialog: the capture mode codes 0 to 3 and its minute and second controls.
inline constexpr int32_t capture_mode_count = 4;
inline constexpr int32_t run_duration_part_max = 500;
bool run_duration_part_allowed(double part);  // 0 to 500; the seconds of a time lapse may have a fraction
bool frame_count_allowed(int64_t count);      // 0 (an entry left empty) to the 32-bit maximum

// Camera time-out dialog: every time-out and the dropped-frame count are above zero; the camera
// time-out may also be -1, never time out.
bool timeout_allowed(int64_t value, bool camera_timeout);

// AVI frame-rate dialog: the rates it offers, in the order of its choice.
inline constexpr std::array<int32_t, 7> avi_frame_rates = {5, 10, 15, 20, 25, 30, 60};
bool avi_frame_rate_allowed(int64_t rate);

// SER observer dialog: each header text is filled in and fits the header's 40 bytes.
inline constexpr std::size_t ser_header_text_bytes = 40;
bool ser_header_text_allowed(std::string_view text);

// FITS metadata dialog: the file extension and colour choices, by their stored index.
inline constexpr std::array<const char*, 3> fits_extension_choices = {"*.fits", "*.fit", "*.fts"};
inline constexpr std::array<const char*, 2> fits_colour_choices = {"RGB / Single", "RGB / Triplets"};

// Snapshot dialog: the snapshot formats TIFF 4, FITS 5 and PNG 6 (output-format codes).
bool snapshot_format_allowed(int64_t code);

// Frame-lag dialog: the V4L2 stream-buffer counts its slider offers.
inline constexpr int32_t v4l2_buffer_count_min = 1;
inline constexpr int32_t v4l2_buffer_count_max = 42;
bool v4l2_buffer_count_allowed(int64_t count);

// True when `index` names one of `count` choices.
constexpr bool choice_allowed(int64_t index, std::size_t count) {
  return index >= 0 && static_cast<uint64_t>(index) < count;
}
