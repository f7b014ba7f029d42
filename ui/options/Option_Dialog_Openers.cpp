#include "ui/options/Option_Dialog_Openers.h"

#include <cerrno>
#include <exception>

#include "app/Dialog_Seam.h"
#include "app/Text_Routines.h"
#include "app/User_Settings.h"
#include "ui/options/UI__Options_1.h"
#include "ui/options/UI__Options_2.h"
#include "ui/options/UI__Options_3.h"
#include "ui/options/UI__CustomResolution.h"
#include "ui/options/UI__Options_AVI.h"
#include "ui/options/UI_Options_FITS.h"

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

void open_fits_options(User_Settings& settings) {
  dialogs().show_modal("UI_Options_FITS", [&settings] {
    return (new UI_Options_FITS("FITS Metadata", &settings))->ShowModal();
  });
  errno = 0;
  try {
    settings.fits_metadata.save_fits_metadata();
  } catch (const std::exception& e) {
    const int error_number = errno;
    std::string text =
        std::string("The application has been unable to save your user options.\n\n") + e.what();
    if (error_number != 0) {
      errno = error_number;
      text += " (" + errno_text() + ")";
    }
    show_message(text, "Warning", Dialog_Icon::exclamation);
  }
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
