/*
 * Maps a dialog's class name to the code that opens it on the caller's own records. The first
 * three names return the result of ShowModal; the other known names go through opener functions
 * and return 0.
 */
#include "ui/capture/Capture_Option_Dialogs.h"

#include "app/Log_Line.h"
#include "ui/options/Option_Dialog_Openers.h"
#include "ui/options/UI__Options_1.h"
#include "ui/options/UI__Options_2.h"
#include "ui/options/UI__Options_AVI.h"

int run_capture_option_dialog(const Capture_Option_Request& request) {
  // Without settings nothing opens, not even the motion dialog.
  if (!request.settings) return 0;
  User_Settings& settings = *request.settings;
  // The dialogs delete themselves once their modal loop has returned.
  if (request.name == "UI__Options_1")
    return (new UI__Options_1(request.title, &settings))->ShowModal();
  if (request.name == "UI__Options_2")
    return (new UI__Options_2(request.title, &settings))->ShowModal();
  if (request.name == "UI__Options_AVI")
    return (new UI__Options_AVI(request.title, &settings))->ShowModal();
  // These two also write the keyword files afterwards.
  if (request.name == "UI_Options_SER") {
    open_ser_options(settings);
    return 0;
  }
  if (request.name == "UI_Options_FITS") {
    open_fits_options(settings);
    return 0;
  }
  // A motion request without a capture_state falls through to the log line below, just like an
  // unknown name.
  if (request.name == "UI_Options_MotionDetect" && request.capture_state) {
    open_motion_options(*request.capture_state, request.processor, request.capturing,
                        request.motion_target);
    return 0;
  }
  log_line("[CAPTURE] No option dialog named " + request.name, 37);
  return 0;
}
