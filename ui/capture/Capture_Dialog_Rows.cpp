// The capture dialog's filter-wheel rows (move the wheel, rename the filters, the filter in
// the file prefix) and its motion-detection row.

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>

#include "app/Capture_State.h"
#include "app/Dialog_Seam.h"
#include "app/Log_Line.h"
#include "app/Ovx_SendEvent.h"
#include "engine/FilterWheel_Engine.h"
#include "engine/Motion_Settings.h"
#include "engine/capture/Video_Engine.h"
#include "ui/UI__FilterWheel_Config.h"
#include "ui/capture/Capture_Dialog_Texts.h"
#include "ui/capture/Capture_Option_Dialogs.h"
#include "ui/capture/UI__Capture_Dialog.h"

// ---- Filter rows ----

void UI__Capture_Dialog::fill_filter_choice() {
  filter_choice->Clear();
  const int32_t slots = filter_wheel->get_slot_count();
  for (int32_t slot = 0; slot < slots; ++slot) {
    filter_choice->Append(wxString(filter_wheel->get_filter_name(slot)));
    filter_choice->SetSelection(filter_wheel->get_position() - 1);
  }
}

void UI__Capture_Dialog::fill_program_choice() {
  program_choice->Clear();
  program_choice->Append("Manual");
  program_choice->SetSelection(0);
  program_choice->SetToolTip(capture_text::filter_tip);
}

void UI__Capture_Dialog::fill_filter_program_list(bool connected, Orvix::FilterWheel_Engine* wheel) {
  filter_wheel = wheel;
  wheel_connected = connected && wheel != nullptr;
  top_sizer->Show(filter_rows, wheel_connected, true);
  Layout();
  Fit();
  if (!wheel_connected) return;
  fill_filter_choice();
  fill_program_choice();
  Layout();
  Fit();
}

void UI__Capture_Dialog::move_filter(wxCommandEvent&) {
  if (!filter_wheel) return;
  const int32_t position = filter_choice->GetSelection();
  log_line_value("[CAPTURE] FW Moving to position: ", position, 37);
  set_controls_enabled(false);
  clear_grid();
  set_cell(1, 1, "MOVING FILTER WHEEL");
  set_cell(2, 1, "TO FILTER POSITION");
  set_cell(3, 1, "---> " + std::string(filter_choice->GetStringSelection().utf8_str()));
  repaint_now();
  try {
    filter_wheel->move_to_position(position);
    show_idle_summary();
    post(ID_CAPTURE_DIALOG_EVENT_2);  // 1000044: the filter changed
    log_line_value("[CAPTURE] FW at position: ", position, 37);
  } catch (const std::exception& e) {
    show_message(
        "The system was unable to change the position of your filter wheel. The exact error is "
        "detailed below.\n\n---> " +
            std::string(e.what()) +
            "\n\nPlease check your connection and if necessary restart the software or reboot "
            "your computer.",
        "Error", Dialog_Icon::error, this);
    show_idle_summary();
    log_line(std::string("[CAPTURE] FW Error: ") + e.what(), 37);
  }
  set_controls_enabled(true);
  start_button->Enable(true);
  pause_button->Enable(false);
  stop_button->Enable(false);
}

void UI__Capture_Dialog::on_name_filters(wxCommandEvent&) {
  if (!filter_wheel) return;
  const int32_t slot = filter_choice->GetSelection();
  Orvix::FilterWheel_Engine* wheel = filter_wheel;
  dialogs().show_modal_request(
      "UI__FilterWheel_Config",
      [wheel, slot] {
        // The dialog destroys itself when it closes.
        auto* config = new UI__FilterWheel_Config("Filter Wheel Configuration", wheel);
        config->select_slot(slot);
        return config->ShowModal();
      },
      wheel);
  try {
    fill_filter_choice();
    post(ID_CAPTURE_DIALOG_EVENT_2);
  } catch (const std::exception& e) {
    show_message("Filter wheel error: \n\n" + std::string(e.what()), "Error", Dialog_Icon::error,
                 this);
  }
}

// ---- Motion row ----

void UI__Capture_Dialog::on_motion_choice(wxCommandEvent&) {
  if (Motion_Settings* motion = capture_state->motion_settings.load())
    motion->motion_on.exchange(motion_choice->GetSelection() == 0);
}

void UI__Capture_Dialog::update_motion_detection(bool enabled) {
  top_sizer->Show(motion_row, enabled, true);
  if (Motion_Settings* motion = capture_state->motion_settings.load())
    motion->motion_on.exchange(motion_choice->GetSelection() == 0);
  Layout();
  Fit();
}

void UI__Capture_Dialog::on_motion_setup(wxCommandEvent&) {
  Capture_Option_Request request;
  request.name = "UI_Options_MotionDetect";
  request.title = "Motion Detection";
  request.settings = settings;
  request.capture_state = capture_state;
  request.processor = processor;
  request.capturing = capturing;
  request.motion_target = [this](wxEvtHandler* target) {
    if (Orvix::Video_Engine* e = engine()) e->set_motion_dialog_target(target);
  };
  dialogs().show_modal_request(
      request.name, [&request] { return run_capture_option_dialog(request); }, &request);
  if (Orvix::Video_Engine* e = engine()) e->set_motion_dialog_target(nullptr);
  const Motion_Settings* motion = capture_state->motion_settings.load();
  update_motion_detection(motion && motion->active.load());
}
