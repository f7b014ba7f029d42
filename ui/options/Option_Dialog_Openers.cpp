#include "ui/options/Option_Dialog_Openers.h"

#include "app/Dialog_Seam.h"
#include "ui/options/UI__Options_1.h"
#include "ui/options/UI__Options_2.h"
#include "ui/options/UI__Options_AVI.h"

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
