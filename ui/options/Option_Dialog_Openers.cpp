/*
 * Opens each option dialog by handing the seam's show_modal a name and a lambda that allocates the
 * dialog with new and returns its ShowModal result. The dialogs write straight into the records,
 * targets and flags passed to them. Most openers drop the modal result; open_timeout_options
 * passes it on, while open_custom_resolution and open_motion_options work out their answer
 * afterwards from a flag and from the shared state. Several lambdas capture by reference, so they
 * must run before show_modal returns.
 */
#include "ui/options/Option_Dialog_Openers.h"

#include <cerrno>
#include <exception>

#include "app/Capture_State.h"
#include "app/Dialog_Seam.h"
#include "camera/Cam_Processor.h"
#include "engine/Motion_Settings.h"
#include "app/Text_Routines.h"
#include "app/User_Settings.h"
#include "ui/options/UI__Options_1.h"
#include "ui/options/UI__Options_2.h"
#include "ui/options/UI__Options_3.h"
#include "ui/options/UI__CustomResolution.h"
#include "ui/options/UI__Options_AVI.h"
#include "ui/options/UI_Options_FITS.h"
#include "ui/options/UI_Options_MotionDetect.h"
#include "ui/options/UI_SnapShot_Prefix.h"
#include "ui/options/UI_Options_SER.h"
#include "ui/options/UI_Options_Saturatiton.h"
#include "ui/options/UI__Options_MISC.h"
#include "ui/options/UI__V4L2Buffers_Options.h"

void open_output_options(User_Settings& settings, const std::string& title) {
  dialogs().show_modal("UI__Options_1", [&settings, &title] {
    return (new UI__Options_1(wxString::FromUTF8(title), &settings))->ShowModal();
  });
}

void open_run_duration_options(User_Settings& settings) {
  dialogs().show_modal("UI__Options_2", [&settings] {
    return (new UI__Options_2("Run Duration", &settings))->ShowModal();
  });
}

void open_avi_options(User_Settings& settings) {
  dialogs().show_modal("UI__Options_AVI", [&settings] {
    return (new UI__Options_AVI("AVI Options", &settings))->ShowModal();
  });
}

namespace {

void save_keyword_files(User_Settings& settings) {
  // A code left in errno by an earlier call would otherwise be reported as the cause of this
  // failure.
  errno = 0;
  try {
    settings.fits_metadata.save_fits_metadata();
  } catch (const std::exception& e) {
    // Copied before any text is built, because the string allocations below may change errno.
    const int error_number = errno;
    std::string text =
        std::string("The application has been unable to save your user options.\n\n") + e.what();
    // errno_text() takes no argument, so the saved code goes back into errno before the call. With
    // a zero code the message ends with the exception's own text.
    if (error_number != 0) {
      errno = error_number;
      text += " (" + errno_text() + ")";
    }
    show_message(text, "Warning", Dialog_Icon::exclamation);
  }
}

}  // namespace

void open_fits_options(User_Settings& settings) {
  dialogs().show_modal("UI_Options_FITS", [&settings] {
    return (new UI_Options_FITS("FITS Metadata", &settings))->ShowModal();
  });
  save_keyword_files(settings);
}

void open_ser_options(User_Settings& settings) {
  dialogs().show_modal("UI_Options_SER", [&settings] {
    return (new UI_Options_SER("Observer Information", &settings))->ShowModal();
  });
  save_keyword_files(settings);
}

void open_saturation_options(Capture_State& state, const Orvix::Cam_Processor* processor) {
  // The dialog gets the depth as a plain flag, read once here, so it does not follow a later
  // change of format.
  const bool is_16bit = processor && processor->is_16bit_format();
  dialogs().show_modal("UI_Options_Saturatiton", [&state, is_16bit] {
    return (new UI_Options_Saturatiton("Saturation Sensitivity", &state, is_16bit))->ShowModal();
  });
}

void open_frame_lag_options(uint16_t camera_kind, Capture_State& state, Window_Settings& window,
                            wxEvtHandler* main_window) {
  dialogs().show_modal("UI__V4L2Buffers_Options", [&] {
    return (new UI__V4L2Buffers_Options("Frame Lag Control", camera_kind, &state, &window,
                                        main_window))
        ->ShowModal();
  });
}

void open_donation() {
  dialogs().show_modal("UI__Options_MISC", [] { return (new UI__Options_MISC("Donate"))->ShowModal(); });
}

bool open_custom_resolution(Orvix::Cam_Processor& processor, uint16_t& width, uint16_t& height) {
  bool cancelled = true;
  dialogs().show_modal("UI__CustomResolution", [&] {
    return (new UI__CustomResolution("Custom Resolution", &processor, &width, &height, &cancelled))
        ->ShowModal();
  });
  return !cancelled;
}

int open_timeout_options(Monitor_Settings& settings) {
  return dialogs().show_modal("UI__Options_3", [&settings] {
    return (new UI__Options_3("Camera Timeout Options", &settings))->ShowModal();
  });
}

bool open_motion_options(Capture_State& state, Orvix::Cam_Processor* processor, bool capturing,
                         const std::function<void(wxEvtHandler*)>& set_target) {
  dialogs().show_modal("UI_Options_MotionDetect", [&] {
    auto* dialog = new UI_Options_MotionDetect("Motion Detection", &state, processor, capturing);
    if (set_target) set_target(dialog);
    // The result is kept so that set_target can still run after the loop. The dialog pointer must
    // not be used past this call, since the dialog destroys itself.
    const int result = dialog->ShowModal();
    if (set_target) set_target(nullptr);
    return result;
  });
  const Motion_Settings* motion = state.motion_settings.load();
  return motion && motion->active.load();
}

void open_snapshot_options(User_Settings& settings, wxString& object_name) {
  dialogs().show_modal("UI_SnapShot_Prefix", [&] {
    return (new UI_SnapShot_Prefix(&settings, &object_name, &settings.snapshot_index))->ShowModal();
  });
}
