// The main window's buttons that start work on frames rather than change the camera: the
// capture dialog, the snapshot with its temporary save settings, the snapshot naming, the
// 16-bit endpoint trim, frame integration and the dropped-frame reset.

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <array>
#include <cwchar>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/Dialog_Seam.h"
#include "app/Log_Line.h"
#include "app/OvxTimer.h"
#include "camera/Cam_Processor.h"
#include "display/qvGLCanvas.h"
#include "display/qvPanel_Preview.h"
#include "display/qvSlider.h"
#include "engine/capture/Video_Engine.h"
#include "ui/UI__Orvix_Capture.h"
#include "ui/capture/UI__Capture_Dialog.h"
#include "ui/options/Option_Dialog_Openers.h"

namespace {

// Handles button and choice events by putting settings into capture_state and user_settings and
// leaving the frame work to the engine and its capture thread. A snapshot borrows the normal save
// settings: take_snapshot copies them to snapshot_settings, writes its own and raises saving last,
// and on_snapshot_saved or on_write_error puts the copies back. The capture dialog is modeless, so
// on_capture disables the buttons that would compete with it until on_capture_dialog_closed runs.
// The trim also has two halves, on_apply_trim making the request and on_new_trim opening the
// button again.
constexpr uint16_t kind_morane = 3;
constexpr uint16_t kind_dslr = 4;
constexpr int32_t snapshot_mode = 4;

std::wstring wide(const std::string& utf8) { return wxString::FromUTF8(utf8).ToStdWstring(); }
std::string utf8(const std::wstring& text) { return std::string(wxString(text).utf8_str()); }

// The frame counts of the integration choice's entries after "NONE".
constexpr std::array<int32_t, 11> integration_frames = {2, 4, 8, 10, 15, 20, 50, 100, 150, 200, 250};

}  // namespace

// ---- Capture dialog ----

UI__Capture_Dialog* UI__Orvix_Capture::capture_dialog() const {
  // Looks the dialog up by window name at each call, so no pointer is kept that could dangle. A
  // closed wxWidgets dialog can live on until idle time, so one already scheduled for destruction
  // counts as gone and a new one may be opened.
  auto* dialog = dynamic_cast<UI__Capture_Dialog*>(FindWindowByName("capture_dialog", this));
  if (!dialog || wxTheApp->IsScheduledForDestruction(dialog)) return nullptr;
  return dialog;
}

void UI__Orvix_Capture::set_preview_key_target(wxWindow* target) {
  if (m_preview_panel) m_preview_panel->set_key_target(target);
  if (m_gl_canvas) m_gl_canvas->set_key_target(target);
}

void UI__Orvix_Capture::on_capture(wxCommandEvent& /*event*/) {
  note_handler("on_capture");
  if (!processor) return;
  // One capture dialog at a time: a second press brings the open one forward.
  if (UI__Capture_Dialog* open = capture_dialog()) {
    open->Raise();
    return;
  }
  // These three buttons stay disabled for the whole life of the dialog; on_capture_dialog_closed
  // enables them and removes the tooltips.
  m_button_capture->Enable(false);
  m_button_snapshot->Enable(false);
  m_button_snapshot_config->Enable(false);
  m_button_snapshot_config->UnsetToolTip();
  m_button_capture->SetToolTip("Capture dialog already open, use ALT Tab to obtain focus");
  m_button_snapshot->SetToolTip("This function is disabled because the Capture dialog box is open");
  uint16_t width = 0, height = 0;
  processor->get_frame_size(width, height);
  // Without an engine the dialog is given colour mode 1.
  const uint16_t colour_mode = engine ? engine->get_colour_mode() : 1;
  // A stream change rebuilds the engine while the dialog is open: it asks for it at each use.
  auto* dialog = new UI__Capture_Dialog(
      this, "Capture", &user_settings, &capture_state, [this] { return engine.get(); },
      filter_wheel.get(), processor.get(), width, height, colour_mode, camera_kind, filter_wheel_connected,
      &capture_card_answers,
      processor->exposure_units_per_ms());
  dialog->setup_save_format(processor->is_16bit_format(), processor->get_camera_name());
  dialog->refresh_summary();
  // Show returns at once, unlike ShowModal, so the rest of this method runs while the dialog is
  // already on screen.
  dialog->Show();
  // The preview's capture keys go to the dialog. Its close notice is queued, so a key could
  // come between the dialog's end and that notice: the preview forgets the dialog as soon as
  // the dialog is destroyed. Only weak references are kept, as the main window and its
  // preview may go first.
  set_preview_key_target(dialog);
  wxWeakRef<qvPanel_Preview> panel(m_preview_panel);
  wxWeakRef<qvGLCanvas> canvas(m_gl_canvas);
  dialog->Bind(wxEVT_DESTROY, [panel, canvas, dialog](wxWindowDestroyEvent& e) {
    // Destroy events are command events and travel up from child windows, so the dialog also
    // receives those of its own controls. Without this test the first control to go would cut off
    // the preview's keys.
    if (e.GetEventObject() == dialog) {
      if (panel) panel->set_key_target(nullptr);
      if (canvas) canvas->set_key_target(nullptr);
    }
    // Skipping lets any other handler of the destroy event run too.
    e.Skip();
  });
  m_capture_dialog_open = true;
  update_control_locks();
}

void UI__Orvix_Capture::on_capture_dialog_closed(wxCommandEvent& /*event*/) {
  note_handler("on_capture_dialog_closed");
  for (wxButton* button : {m_button_capture, m_button_snapshot, m_button_snapshot_config}) {
    button->Enable(true);
    button->UnsetToolTip();
  }
  m_capture_dialog_open = false;
  if (camera_kind == kind_dslr) {
    m_button_fire_shutter->Enable(true);
    lock_controls_while_exposing(true);
  }
  // Clears the key target a second time at most: the destroy handler bound in on_capture may have
  // done it already, and the order of the two does not matter.
  set_preview_key_target(nullptr);
  update_control_locks();
}

// ---- Snapshot ----

void UI__Orvix_Capture::on_snapshot(wxCommandEvent& /*event*/) {
  note_handler("on_snapshot");
  take_snapshot();
}

void UI__Orvix_Capture::take_snapshot() {
  log_line("[MAIN] Snapshot routine started", 32);
  if (!processor || !engine) return;

  if (camera_kind == kind_morane) {
    try {
      const int32_t id = processor->map_control_id(23);
      // Only a camera of kind_morane whose control reads exactly 1 takes this path; the user is
      // told before the control is switched off.
      if (processor->poll_control_value(id) == 1) {
        dialogs().notice_box(
            {"Information",
             "Fast Preview is currently active and will be automatically disabled.\n\nIf frame "
             "data were to be saved with Fast Preview active, the image quality would be "
             "compromised.",
             Dialog_Icon::information, Dialog_Buttons::ok, static_cast<wxWindow*>(this)},
            0);
        processor->set_control(id, 0);
        // The running exposure is cancelled after the control is cleared, and the GUI thread then
        // sleeps for fast_preview_settle before the snapshot goes on.
        processor->cancel_exposure(false);
        if (m_check_fast_preview) m_check_fast_preview->SetValue(false);
        std::this_thread::sleep_for(fast_preview_settle);
        log_line("[MAIN] Fast preview has been disabled", 37);
      }
    } catch (const std::exception& e) {
      // A failure here is shown and logged but does not stop the snapshot, which carries on below.
      show_message(std::string("An error occurred while disabling the fast preview function.\n\n") +
                       e.what(),
                   "Error", Dialog_Icon::error, static_cast<wxWindow*>(this));
      log_line(std::string("[CAPTURE] Error disabling fast preview: ") + e.what(), 37);
    }
  }

  engine->show_preview_message("Snapshot started, please wait...", 2);
  m_button_snapshot->Enable(false);
  m_button_snapshot_config->Enable(false);
  m_button_snapshot->SetToolTip("Snapshot in progress");
  engine->set_capture_event_target(this);
  if (monitor_timer) monitor_timer->stop();

  // The holder is created once and then reused, because it also carries the object name set in
  // open_snapshot_config. A fresh one for each snapshot would lose that name.
  if (!snapshot_settings) snapshot_settings = std::make_unique<Snapshot_Settings>();
  Snapshot_Settings& saved = *snapshot_settings;
  // Everything overwritten further down has to be copied first. A setting added to the snapshot
  // needs a line here and another in restore_snapshot_settings, or it would stay changed after the
  // snapshot.
  saved.save_format = capture_state.save_format.load();
  saved.capture_mode = capture_state.capture_mode.load();
  saved.mapping_16bit = capture_state.mapping_16bit.load();
  saved.save_subfolder = capture_state.save_subfolder.load();
  saved.save_folder_mode = capture_state.save_folder_mode.load();
  saved.debayer_algorithm = capture_state.debayer_algorithm.load();
  saved.output_mode = capture_state.output_mode.load();
  saved.debayer_full = capture_state.debayer_full.load();
  saved.extension = user_settings.extension;
  saved.prefix = wide(user_settings.prefix);
  saved.file_index = user_settings.index;
  // Snapshots count separately from normal files. With index 12 and snapshot_index 3 the snapshot
  // runs with index 3; the restore then puts 12 back and moves snapshot_index to 4.
  user_settings.index = user_settings.snapshot_index;

  switch (user_settings.snapshot_format) {
    case 4:
      capture_state.save_format = 4;
      user_settings.extension = ".tiff";
      break;
    case 5:
      capture_state.save_format = 5;
      user_settings.extension = user_settings.file_extension == 0   ? ".fits"
                                : user_settings.file_extension == 1 ? ".fit"
                                                                    : ".fts";
      break;
    // Any snapshot_format other than 4 or 5 is saved as PNG. Format and extension are set together
    // so that they always agree.
    default:
      capture_state.save_format = 6;
      user_settings.extension = ".png";
      break;
  }

  capture_state.capture_mode = snapshot_mode;
  capture_state.mapping_16bit = 1;
  capture_state.save_subfolder = true;
  capture_state.save_folder_mode = 2;
  capture_state.debayer_algorithm = 1027;
  capture_state.output_mode = 2;
  capture_state.debayer_full = true;
  // The object name serves as file prefix for this one snapshot; the user's own prefix is waiting
  // in saved.prefix.
  user_settings.prefix = utf8(saved.object_name);

  if (camera_kind == kind_dslr) take_dslr_photo();
  // Last: the capture thread reads the settings above once it sees this.
  capture_state.saving = true;
}

void UI__Orvix_Capture::restore_snapshot_settings() {
  // Null until a snapshot or the snapshot options have created the holder; there is nothing to put
  // back then, and the buttons and the index are left alone too.
  if (!snapshot_settings) return;
  const Snapshot_Settings& saved = *snapshot_settings;
  capture_state.save_format = saved.save_format;
  capture_state.capture_mode = saved.capture_mode;
  capture_state.mapping_16bit = saved.mapping_16bit;
  capture_state.save_subfolder = saved.save_subfolder;
  capture_state.save_folder_mode = saved.save_folder_mode;
  capture_state.debayer_algorithm = saved.debayer_algorithm;
  capture_state.output_mode = saved.output_mode;
  capture_state.debayer_full = saved.debayer_full;
  user_settings.extension = saved.extension;
  user_settings.prefix = utf8(saved.prefix);
  user_settings.index = saved.file_index;
  m_button_snapshot->Enable(true);
  m_button_snapshot_config->Enable(true);
  m_button_snapshot->UnsetToolTip();
  ++user_settings.snapshot_index;
}

void UI__Orvix_Capture::on_snapshot_saved(wxCommandEvent& /*event*/) {
  note_handler("on_snapshot_saved");
  restore_snapshot_settings();
}

void UI__Orvix_Capture::on_write_error(wxCommandEvent& event) {
  note_handler("on_write_error");
  show_message(std::string(event.GetString().utf8_str()), "Write Error", Dialog_Icon::error,
               static_cast<wxWindow*>(this));
  // A failed write goes through the same restore as a good one, so the snapshot index moves on in
  // both cases.
  restore_snapshot_settings();
}

void UI__Orvix_Capture::open_snapshot_config() {
  if (!snapshot_settings) snapshot_settings = std::make_unique<Snapshot_Settings>();
  // The dialog works on a wxString copy of the name, which is written back whatever the dialog did
  // with it. The next take_snapshot uses it as the prefix.
  wxString name(snapshot_settings->object_name);
  open_snapshot_options(user_settings, name);
  snapshot_settings->object_name = name.ToStdWstring();
}

void UI__Orvix_Capture::on_snapshot_config(wxCommandEvent& /*event*/) {
  note_handler("on_snapshot_config");
  open_snapshot_config();
}

void UI__Orvix_Capture::on_menu_snapshot_settings(wxCommandEvent& /*event*/) {
  note_handler("on_menu_snapshot_settings");
  open_snapshot_config();
}

// ---- Endpoint trim ----

void UI__Orvix_Capture::on_endpoint_control(wxCommandEvent& /*event*/) {
  note_handler("on_endpoint_control");
  // A window without this checkbox counts as switched off.
  const bool on = m_check_endpoint_control && m_check_endpoint_control->GetValue();
  if (m_button_apply_trim) {
    m_button_apply_trim->Enable(on);
    m_button_apply_trim->SetLabel("Apply Trim");
  }
  if (m_text_endpoint_trim) m_text_endpoint_trim->Enable(on);
  // Cleared on every toggle, so switching the trim off and on again does not bring back an earlier
  // result: it has to be applied anew.
  capture_state.trim_applied = false;
}

void UI__Orvix_Capture::on_apply_trim(wxCommandEvent& /*event*/) {
  note_handler("on_apply_trim");
  if (monitor_timer) monitor_timer->stop();
  const std::wstring text = m_text_endpoint_trim ? m_text_endpoint_trim->GetValue().ToStdWstring()
                                                 : std::wstring();
  // Not a number reads as 0, which the range check refuses.
  const double trim = std::wcstod(text.c_str(), nullptr);
  if (trim < 0.01 || trim > 40) {
    show_message("Invalid trim value.\n\nThe value must be greater than 0.01 % and less than 4 0%",
                 "Input Error", Dialog_Icon::exclamation, static_cast<wxWindow*>(this));
    return;
  }
  // Stored ahead of request_control at the end, so the value is in place when the request is taken
  // up.
  capture_state.trim_percent = static_cast<float>(trim);
  if (m_button_apply_trim) {
    // The button stays disabled while the calculation runs, which prevents a second request;
    // on_new_trim enables it with a new label.
    m_button_apply_trim->Enable(false);
    m_button_apply_trim->SetLabel("Calculating");
  }
  // The sign is added only when none is there, so a second press does not turn "5 %" into "5 % %".
  // The number still parses, since wcstod stops at the space.
  if (m_text_endpoint_trim && text.find(L'%') == std::wstring::npos)
    m_text_endpoint_trim->ChangeValue(m_text_endpoint_trim->GetValue() + " %");
  request_control(57);
}

void UI__Orvix_Capture::on_new_trim(wxCommandEvent& /*event*/) {
  note_handler("on_new_trim");
  if (m_button_apply_trim) {
    m_button_apply_trim->Enable(true);
    m_button_apply_trim->SetLabel("New Trim");
  }
  set_connection_monitor_timer();
}

// ---- Frame integration and dropped frames ----

void UI__Orvix_Capture::on_frame_integration(wxCommandEvent& /*event*/) {
  note_handler("on_frame_integration");
  if (!m_choice_frame_integration) return;
  // True means the user refused to give up the loaded calibration, so the choice returns to its
  // first entry and the method ends before the engine is touched.
  if (confirm_calibration_reset()) {
    m_choice_frame_integration->SetSelection(0);
    return;
  }
  const int entry = m_choice_frame_integration->GetSelection();
  const auto show = [](wxSizer* sizer, bool on) {
    if (sizer) sizer->ShowItems(on);
  };
  // Covers the first entry, "NONE", and also wxNOT_FOUND, which is -1.
  if (entry <= 0) {
    if (engine) engine->stop_integration();
    if (m_slider_display_performance) {
      m_slider_display_performance->SetToolTip(m_tip_display_performance);
      m_slider_display_performance->Enable(true);
    }
    capture_state.display_performance_active = false;
    // The slider counts from 0 and the stored level from 1: slider position 3 is stored as 4.
    // Without a slider the level is 1.
    capture_state.display_performance =
        m_slider_display_performance ? m_slider_display_performance->GetValue() + 1 : 1;
    capture_state.display_performance_changed = true;
    show(m_sizer_display_transform, false);
    show(m_sizer_software_gain_row, true);
    if (processor) processor->set_16bit_flag(false);
    if (m_choice_debayer_mode) {
      m_choice_debayer_mode->Enable(true);
      m_choice_debayer_mode->SetToolTip(m_tip_debayer_mode);
    }
  } else {
    // Entry 0 is "NONE", so the table is offset by one: entry 5 gives index 4 and 15 frames. An
    // entry beyond the table falls back to 2 frames instead of reading past its end.
    const size_t index = static_cast<size_t>(entry - 1);
    const int32_t frames = index < integration_frames.size() ? integration_frames[index] : 2;
    capture_state.display_performance_active = false;
    // Integration pins the level to 1 and disables the slider; the other branch reads the slider's
    // position again, so the user's setting survives.
    capture_state.display_performance = 1;
    capture_state.display_performance_changed = true;
    if (m_slider_display_performance) {
      m_slider_display_performance->Enable(false);
      m_slider_display_performance->SetToolTip("Not supported when integrating");
    }
    if (engine) engine->start_integration(frames);
    show(m_sizer_display_transform, true);
    show(m_sizer_software_gain_row, false);
    if (processor) processor->set_16bit_flag(true);
    // Once a count is chosen, no other can be picked until something enables the choice again.
    m_choice_frame_integration->Enable(false);
  }
  refresh_controls_layout();
  update_control_locks();
  update_transform_coefficient_controls();
}

void UI__Orvix_Capture::on_reset_dropped_frames(wxCommandEvent& /*event*/) {
  note_handler("on_reset_dropped_frames");
  // The capture thread resets its own count; the box starts again at once.
  if (engine) engine->end_processor_capture();
  // ChangeValue sends no text event, unlike SetValue.
  if (m_text_dropped_frames) m_text_dropped_frames->ChangeValue("0");
}
