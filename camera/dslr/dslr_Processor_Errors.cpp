// DSLR processor: the texts of fatal failures, once-only warnings for minor failures, and the
// battery warnings.
//
// A fatal failure is thrown with a text ready for the user that, as a rule, ends with advice
// to power-cycle the camera and notes a low battery. Library errors during live view and a
// few texts meant for the user as they stand are thrown bare. A minor failure posts a warning
// to the main window, once per kind for the life of the processor.

#include <stdexcept>

#include "app/Capture_State.h"
#include "app/Log_Line.h"
#include "app/Ovx_SendEvent.h"
#include "camera/dslr/dslr_Library.h"

namespace Orvix {

namespace {

constexpr const char* battery_note_text =
    "\n\nThe battery change is below 20%, this could be the reason for this error message.";
constexpr const char* warning_suffix = "\n\nThere will be no further warnings about this error.";

// Keeps a log entry on one line. Breaks are removed and not replaced, so "Mismatch.\n\nMake"
// becomes "Mismatch.Make". The text is a copy; the caller's stays intact.
std::string without_line_breaks(std::string text) {
  std::erase(text, '\n');
  return text;
}

}  // namespace

// A known key gives its number, a colon and the name; an unknown one gives "Undefined" without the
// number.
std::string dslr_parameter_label(int32_t key) {
  const char* name = nullptr;
  switch (key) {
    case key_battery_level: name = "Battery Level"; break;
    case key_image_size: name = "Image Size"; break;
    case key_shutter_speed: name = "Shutter Speed"; break;
    case key_aperture: name = "F-Stop"; break;
    case key_iso: name = "ISO"; break;
    case key_image_quality: name = "Image Quality"; break;
    case key_capture_target: name = "Capture Target"; break;
    case key_colour_mode: name = "Colour Mode"; break;
    case key_bulb_open: name = "Bulb/open"; break;
    case key_bulb_close: name = "Bulb/close"; break;
    default: return "Undefined";
  }
  return std::to_string(key) + ": " + name;
}

// Works from the last stored level and does not ask the camera, so it can be used while an error
// is being raised. A level of 19 yields the note, 20 an empty string that callers can append
// without a test.
std::string dslr_Processor::battery_note() {
  const int32_t level = parameters.battery_level.load();
  // Has to be tested first: as a number, -999 would pass for a low battery.
  if (level == -999) {
    log_line("[DSLR] Battery level not yet calculated", 37);
    return "";
  }
  if (level >= 20) {
    log_line_value("[DSLR] Battery previously at: ", level, 37);
    return "";
  }
  return battery_note_text;
}

// Never returns, and callers count on that. The log gets the text without the power-cycle advice,
// while last_error_text and the exception get the complete one. The lock is released before the
// throw.
void dslr_Processor::raise_error(const std::string& message) {
  std::string text = message + battery_note();
  log_line("[DSLR] " + text, 31);
  text += dslr_power_cycle_suffix;
  {
    std::scoped_lock lock(error_lock);
    last_error_text = text;
  }
  throw std::runtime_error(text);
}

// As raise_error, for a failed parameter access: context completes the phrase "while ..." and key
// names the parameter.
void dslr_Processor::raise_gphoto_error(int code, int32_t key, const std::string& context) {
  const std::string detail =
      "Error = " + dslr_parameter_label(key) + ": " + gp_result_as_string(code);
  std::string text = "An error occurred while " + context + "\n\n" + detail + battery_note();
  log_line("[DSLR] " + context + " - " + detail, 31);
  text += dslr_power_cycle_suffix;
  {
    std::scoped_lock lock(error_lock);
    last_error_text = text;
  }
  throw std::runtime_error(text);
}

// An order of 1 puts the message before the library's error text, other values put it after.
void dslr_Processor::raise_library_error(const std::string& error, const std::string& message,
                                         int order) {
  // The main window puts its own live-view wording in front of a bare library text.
  if (capture_state && capture_state->live_view.load()) throw std::runtime_error(error);
  std::string text = order == 1 ? message + "\n\nError = " + error + battery_note()
                                : "Error = " + error + "\n\n" + message + battery_note();
  log_line("[DSLR] " + message + " - " + error + " - " + battery_note(), 31);
  text += dslr_power_cycle_suffix;
  {
    std::scoped_lock lock(error_lock);
    last_error_text = text;
  }
  throw std::runtime_error(text);
}

// Without full, the text is thrown exactly as given and last_error_text is not touched. With full
// it gets the battery note and the advice, as in raise_error.
void dslr_Processor::raise_text_error(const std::string& text, bool full) {
  if (!full) {
    log_line("[DSLR] " + without_line_breaks(text), 31);
    throw std::runtime_error(text);
  }
  std::string composed = text + battery_note();
  log_line("[DSLR] Error thrown: " + composed, 31);
  composed += dslr_power_cycle_suffix;
  {
    std::scoped_lock lock(error_lock);
    last_error_text = composed;
  }
  throw std::runtime_error(composed);
}

// Always throws. The two codes singled out get the longer explanation through raise_error, even
// during live view; other codes go through raise_library_error and are therefore thrown bare while
// live view runs.
void dslr_Processor::raise_capture_start_error(int code) {
  static constexpr const char* start_failure =
      "Unable to start the image capture routine.\n\nThis could be because the camera was "
      "unable to obtain a focus lock, the image was under-exposed or the 'Capture Target' "
      "parameter was incorrectly set.\n\nError = ";
  if (code == GP_ERROR) raise_error(std::string(start_failure) + "Unspecified Error");
  if (code == GP_ERROR_CAMERA_BUSY) raise_error(std::string(start_failure) + "Camera Busy");
  raise_library_error(gp_result_as_string(code), "Unable to start the image capture routine.",
                      1);
}

// The switch picks the log name, the warning text and the once-only flag; the code below it then
// decides whether to post. A known kind is logged each time, even when its warning is suppressed;
// an unknown kind does nothing. For battery warnings, code is the threshold and not a library
// error.
void dslr_Processor::flag_minor_error(int32_t code, int32_t type, const char* text) {
  const char* log_name = nullptr;
  // Stays null for the two battery kinds, which limit their warnings by other means: a failure
  // counter here and the flags in check_battery_warnings.
  bool* warned = nullptr;
  std::string warning;
  int32_t event_id = ID_DSLR_MINOR_ERROR;
  switch (type) {
    case minor_save_raw:
      log_name = "ERROR_MINOR_SAVE_RAW";
      warned = &warned_save_raw;
      warning = std::string("An error occurred while trying to save the camera's raw file. The "
                            "only files saved will be Orvix formatted output.\n\nError = ") +
                gp_result_as_string(code) + warning_suffix;
      break;
    case minor_delete:
      log_name = "ERROR_MINOR_DELETE";
      warned = &warned_delete;
      warning = std::string("An error occurred while trying to delete the image from the "
                            "camera, the in-camera memory card could fill.\n\nError = ") +
                gp_result_as_string(code) + warning_suffix;
      break;
    case minor_event:
      log_name = "ERROR_MINOR_EVENT";
      warned = &warned_event;
      warning = std::string("An error occurred while waiting for an event from the camera. "
                            "Orvix could be unstable.\n\nError = ") +
                gp_result_as_string(code) + warning_suffix;
      break;
    case minor_jpeg_release:
      log_name = "ERROR_MINOR_JPEG_DEALLOCATION";
      warned = &warned_jpeg_release;
      // The reason comes from TurboJPEG's handle, so code appears only in the log.
      warning = std::string("An error occurred while trying to deallocate the JPEG "
                            "decompresser, memory may leak.\n\nError = ") +
                tjGetErrorStr2(library->jpeg) + warning_suffix;
      break;
    case minor_battery_read: {
      log_name = "ERROR_MINOR_BATTERY_LEVEL";
      // With code -1 the caller supplies the reason in text, where null counts as empty.
      const std::string error = code == -1 ? std::string(text ? text : "")
                                           : std::string(gp_result_as_string(code));
      int32_t failures = 0;
      {
        std::scoped_lock lock(parameters_lock);
        // The count is copied under the lock and judged outside it. Failures one to three are
        // posted, the third with the closing sentence; from the fourth on there is only the log
        // entry.
        failures = ++parameters.battery_failures;
      }
      if (failures <= 3) {
        warning = "Unable to get the battery level from the camera.\n\n" + error;
        if (failures == 3) warning += "\n\nThere will be no further warnings.";
      }
      break;
    }
    case minor_battery_warning:
      log_name = "WARNING_MINOR_BATTERY_LEVEL";
      event_id = ID_DSLR_BATTERY_WARNING;
      if (code == 50)
        warning = "Battery Level: 50%\n\nThe next battery warning will be at 25%.";
      else if (code == 25)
        warning = "Battery Level: 25%\n\nThe next battery warning will be at 10%.";
      else if (code == 10)
        warning = "Battery Level: Less than 10% (CRITICAL)\n\nThe battery is critical.";
      break;
    default:
      return;
  }

  // Test and set share one lock, so two threads cannot both post the first warning. Posting waits
  // until the lock is released.
  if (warned) {
    std::scoped_lock lock(warning_lock);
    // Clearing the text instead of returning keeps the log entry below.
    if (*warned) warning.clear();
    *warned = true;
  }
  if (!warning.empty()) notify_text(warning, event_id);
  log_line("[DSLR] Minor error flagged: Code = " + std::to_string(code) +
               " Type = " + std::to_string(type) + (text ? text : "") + " | " + log_name,
           31);
}

// Each band has its own flag, so a falling battery warns once per band: 45 posts the 50% text, a
// later 20 the 25% text and a later 8 the critical one. Starting at 20 skips the 50% text.
void dslr_Processor::check_battery_warnings() {
  const int32_t level = parameters.battery_level.load();
  if (level == -999) return;
  int32_t threshold = 0;
  bool* warned = nullptr;
  if (level >= 26 && level <= 50) {
    threshold = 50;
    warned = &warned_battery_50;
  } else if (level >= 11 && level <= 25) {
    threshold = 25;
    warned = &warned_battery_25;
  } else if (level <= 9) {
    threshold = 10;
    warned = &warned_battery_10;
  } else {
    return;
  }
  {
    // The flag is set under the lock, which is released before the warning is composed and posted.
    std::scoped_lock lock(warning_lock);
    if (*warned) return;
    *warned = true;
  }
  flag_minor_error(threshold, minor_battery_warning, nullptr);
}

}  // namespace Orvix
