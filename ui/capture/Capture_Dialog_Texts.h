/*
 * Supplies fixed wording for message boxes and a tooltip, and turns numbers into the words and
 * digits of the summary grid. The texts are inline constants in their own namespace and the
 * helpers are global inline functions, so several source files can include the header without
 * duplicate definitions. The helpers keep no state: the dialog joins a number's text to
 * minute_word or second_word to build lines such as the run duration. Several texts name the
 * buttons beneath them, so wording and button set have to change together.
 */
#pragma once
// The capture dialog's longer texts and its small number-to-text helpers.

#include <cstdio>
#include <string>

#include "app/Text_Routines.h"

namespace capture_text {

// Shown with Yes and No buttons by the dialog's constructor. Yes sends ID_CAPTURE_DIALOG_MODE to
// the main window, so the last sentence has to keep offering colour under 'Yes'.
inline constexpr const char* undebayered =
    "You are about to save undebayered data.\n\nThe output images will appear to be greyscale "
    "but they have colour data encoded. Some, but not all, stacking applications will convert "
    "these data into full colour images.\n\nIf you prefer, Orvix Capture can save full colour "
    "images. If you would like to save full colour images then click 'Yes'";
inline constexpr const char* roi_nudge =
    "You can nudge the region of interest during capture by pressing the SHIFT key and the "
    "cursor control keys. This can help to keep the object centred if drift is observed.";
inline constexpr const char* auto_minimise_tip =
    "Automatically minimise when the capture starts. The dialog will auto maximise after the "
    "capture sequence completes. You can manually maximise at any time.";
// on_format_choice asks this when position 1 of the 8-bit format list is picked. Yes keeps that
// format, any other answer puts the list back to position 0.
inline constexpr const char* registax_question =
    "Linux | Registax AVIs.\n\nRegistax running under current versions of Wine is limited to "
    "small AVI files.\n\nThis option is intended to generate an AVI file that is optimised for "
    "use with Registax under Wine. The resulting AVI is limited to just over 2GB and, for "
    "compatibility reasons, RGB AVI's will be inverted. You can flip the image before starting "
    "the capture routine if the orientation is not appropriate.\n\nThis option should not be "
    "used for any other configuration.\n\nIf you do not use this option then your resulting AVI "
    "might not be compatible with Registax under Wine but will work with other stacking "
    "applications.\n\nIs this what you would like to do?";
// Follows a Yes to registax_question and only informs; the choice is already made by then.
inline constexpr const char* registax_notice =
    "Registax / Wine\n\nData collection will automatically terminate when the AVI file is "
    "nearing the size limit. This will happen regardless of your current settings.\n\nIn "
    "Registax 5 you will need to set the extended AVI mode to Never otherwise the AVI will fail "
    "to load.";
// confirm_close asks this when the window is closed during a cancellation. Yes resets the run's
// state and closes the window, No leaves both as they are.
inline constexpr const char* force_cancel_question =
    "Cancellation is in progress, you should wait for the cancellation to complete.\n\nYou can "
    "cancel immediately by click YES but doing so could leave the software in an unstable "
    "state.\n\nDo you want to force cancel?";
inline constexpr const char* fast_preview =
    "Fast Preview is currently active and will be automatically disabled.\n\nIf frame data were "
    "to be saved with Fast Preview active, the image quality would be compromised.";
inline constexpr const char* root_folder =
    "Your files will be saved into the root of your data directory.\n\nIf this is not your "
    "intended mode, cancel this message and click on the advanced button (in the capture "
    "window) and check 'Save Image Sets into Separate directories'";
// 'No' means go back and change the format and 'Yes' means carry on, so this text needs a box with
// exactly those two buttons.
inline constexpr const char* short_exposure =
    "You are about to save short exposure data in a format other than SER or AVI. It is "
    "recommended that short exposure data is saved as a SER file.\n\nIf you would like to "
    "change formats, click 'No' and change the output type, otherwise click 'Yes' to save in "
    "the currently selected format.";
inline constexpr const char* registax_complete =
    "Registax Optimised AVI Completed.\n\nData collection ended before the AVI exceeded 2GB. "
    "This keeps the resulting AVI compatible with Registax / WINE. You can change this option "
    "by selecting a different AVI mode.\n\n";
inline constexpr const char* normal_complete = "All operations have completed normally.\n\n";
inline constexpr const char* no_frames = "Warning\n\nNo frames have been captured.";
// The last sentence is left open and ends in a space, so the text needs a continuation joined to
// it before it is shown.
inline constexpr const char* all_dropped =
    "Warning\n\nYour camera has dropped 100% of your frames so no data has been saved.\n\n"
    "Please check your camera connection and ";
inline constexpr const char* filter_tip =
    "Filter wheel programs are currently under development. In time, this software will allow "
    "users to specify a detailed program which will automatically advance the filter wheel "
    "after a specific number of frames and then continue capturing. This will be a convenient "
    "way to capture RGB data on an object such as Jupiter.";

}  // namespace capture_text

// " Minute " or " Minutes ", " Second " or " Seconds ": singular exactly for the value 1.
inline std::string minute_word(double value) {
  // The spaces on both sides belong to the word, so callers add none: 1 and 30 become "1 Minute
  // and 30 Seconds ".
  return nearly_equal(value, 1.0) ? " Minute " : " Minutes ";
}
inline std::string second_word(double value) {
  return nearly_equal(value, 1.0) ? " Second " : " Seconds ";
}
// "%g" of a real.
inline std::string g_text(double value) {
  char text[64];
  // %g keeps six significant digits and drops trailing zeros: 1.50 gives "1.5" and 0.1234567 gives
  // "0.123457".
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}
// One decimal with trailing zeros (and a bare point) dropped: 30.0 -> "30", 2.5 -> "2.5".
inline std::string one_decimal_text(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", value);
  std::string out = text;
  // Zeros are stripped only when there is a point, otherwise a text like "30" would shrink to "3".
  // The loop stops at the point, so 30.0 goes "30.0", "30.", "30". Rounding comes first: 2.96
  // becomes "3.0" and then "3".
  if (out.find('.') != std::string::npos) {
    while (!out.empty() && out.back() == '0') out.pop_back();
    if (!out.empty() && out.back() == '.') out.pop_back();
  }
  return out;
}
