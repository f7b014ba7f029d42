// Realtime calibration from the main window: the Calibration Frames menu, the two realtime
// items, the calibration field of the status bar, and the guards that other options call
// before a change that would spoil a loaded calibration set.

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/menu.h>

#include <string>

#include "app/Dialog_Seam.h"
#include "app/Log_Line.h"
#include "app/Text_Routines.h"
#include "camera/Cam_Processor.h"
#include "display/Orvix_Histogram.h"
#include "display/qvSlider.h"
#include "engine/capture/Video_Engine.h"
#include "ui/Calibration_Menu.h"
#include "ui/Primary_UI_Ids.h"
#include "ui/UI__Orvix_Capture.h"

// Drives realtime calibration from four flags in calibration_flags: whether a flat and a dark are
// loaded, and whether each is being applied. The three menu handlers share
// open_calibration_dialog, and on_realtime_calibration turns the two menu ticks into a mode for
// the capture side. The loaded flags decide whether the flip buttons are locked and whether the
// guards speak up; the active flags decide the status text. confirm_calibration_reset takes the
// whole set down again once the user agrees.
void UI__Orvix_Capture::on_flat_menu(wxCommandEvent& event) {
  note_handler("on_flat_menu");
  open_calibration_dialog(0, event.GetId() == Primary_Id::menu_load_master_flat ? 1 : 0);
}

void UI__Orvix_Capture::on_dark_menu(wxCommandEvent& event) {
  note_handler("on_dark_menu");
  open_calibration_dialog(1, event.GetId() == Primary_Id::menu_load_master_dark ? 1 : 0);
}

void UI__Orvix_Capture::on_capture_bias(wxCommandEvent& /*event*/) {
  note_handler("on_capture_bias");
  open_calibration_dialog(2, 0);
}

// Kind is 0 for flat, 1 for dark and 2 for bias; a non-zero load asks for an existing master
// instead of a capture. When the call returns false nothing on screen is refreshed.
void UI__Orvix_Capture::open_calibration_dialog(int kind, int load) {
  if (!open_calibration_frames(calibration_menu_request(*this), kind, load != 0)) return;
  refresh_flip_for_calibration();
  update_calibration_status();
  if (m_histogram) m_histogram->update_calibration_option();
}

// Gives all three results in whole milliseconds, rounded down. Slider positions are multiplied by
// its scale and divided by the units per millisecond: position 500 at scale 1000 and 1000 units
// gives 500 ms. The current value is already in camera units, so only the division applies to it.
void UI__Orvix_Capture::read_calibration_exposure(int64_t& minimum_ms, int64_t& maximum_ms,
                                                  int64_t& value_ms) const {
  int64_t units = processor ? processor->exposure_units_per_ms() : 1;
  // Protects the divisions below from zero.
  if (units <= 0) units = 1;
  int64_t value = capture_state.exposure.load();
  if (m_slider_exposure && exposure_controls_ready) {
    const int64_t scale = m_slider_exposure->get_scale();
    // Widened before the multiplication, which could overflow an int for long exposures.
    minimum_ms = int64_t{m_slider_exposure->GetMin()} * scale / units;
    maximum_ms = int64_t{m_slider_exposure->GetMax()} * scale / units;
    value = m_slider_exposure->get_value();
  } else {
    // Until the exposure slider is ready, a range of 1 to 1000 ms stands in and the value comes
    // from capture_state.
    minimum_ms = 1;
    maximum_ms = 1000;
  }
  value_ms = value / units;
}

bool UI__Orvix_Capture::check_flip_for_calibration() {
  // The leading :: picks the free function of the same name; without it the call would resolve to
  // this member.
  return ::check_flip_for_calibration(capture_state, GetMenuBar(), this, [this] { clear_flip(); });
}

void UI__Orvix_Capture::on_realtime_calibration(wxCommandEvent& /*event*/) {
  note_handler("on_realtime_calibration");
  if (!check_flip_for_calibration()) return;
  wxMenuItem* flat_item = menu_item(Primary_Id::menu_apply_flat_live);
  wxMenuItem* dark_item = menu_item(Primary_Id::menu_apply_dark_live);
  const bool flat = flat_item && flat_item->IsChecked();
  const bool dark = dark_item && dark_item->IsChecked();
  // Both ticks are read first and passed together, so each click sets the complete combination and
  // not just the item that changed.
  set_calibration_mode(flat, dark, calibration_flags.target, capture_state);
  calibration_flags.flat_active = flat;
  calibration_flags.dark_active = dark;
  update_calibration_status();
  if (m_histogram) m_histogram->update_calibration_option();
}

void UI__Orvix_Capture::update_calibration_status() {
  const Calibration_Flags& f = calibration_flags;
  const char* text = f.dark_active && f.flat_active ? "CALIBRATION: BOTH"
                     : f.dark_active                ? "CALIBRATION: DARK"
                     : f.flat_active                ? "CALIBRATION: FLAT"
                                                    : "CALIBRATION: NONE";
  set_status(text, 4);
}

void UI__Orvix_Capture::refresh_flip_for_calibration() {
  // Looks at loaded, not active: the flips stay locked even while both realtime items are
  // unticked.
  const bool loaded = calibration_flags.flat_loaded || calibration_flags.dark_loaded;
  for (wxButton* button : {m_button_hflop, m_button_vflip}) {
    if (!button) continue;
    button->Enable(!loaded);
    if (loaded)
      button->SetToolTip("The flip controls are disabled because you have an active realtime calibration");
    else
      button->SetToolTip(wxString());
  }
}

// Returns true when the caller must drop its change because the user said no. False means go
// ahead: either nothing was loaded, or the user agreed and the calibration has been taken down.
bool UI__Orvix_Capture::confirm_calibration_reset() {
  Calibration_Flags& f = calibration_flags;
  if (!f.flat_loaded && !f.dark_loaded) return false;
  if (!ask_yes_no("You are currently using realtime calibration.\n\nThis change will render your calibration "
                  "frames invalid. If you continue then realtime calibration will be disabled and you will need "
                  "to setup calibration again.\n\nDo you want to continue?",
                  "WARNING", Dialog_Icon::question, static_cast<wxWindow*>(this)))
    return true;
  // Cleared before the menu calls below, which read these flags to untick and disable both items.
  f.flat_loaded = f.dark_loaded = f.flat_active = f.dark_active = false;
  check_menu(Primary_Id::menu_apply_flat_live, false);
  enable_menu(Primary_Id::menu_apply_flat_live, f.flat_loaded);
  check_menu(Primary_Id::menu_apply_dark_live, f.dark_active);
  enable_menu(Primary_Id::menu_apply_dark_live, f.dark_loaded);
  // The mode is switched before the engine's calibration is destroyed, so a reader that comes
  // later no longer finds the old one.
  capture_state.calibration_mode.exchange(6);
  // Waits for a correction running on the capture thread before the masters go.
  if (engine) engine->destroy_calibration_engine();
  update_calibration_status();
  log_line("[MAIN] Realtime calibration reset", 35);
  return false;
}

// Only informs; the caller goes on with its change whatever the user thinks of it.
void UI__Orvix_Capture::warn_calibration_in_use() {
  if (!calibration_flags.flat_loaded && !calibration_flags.dark_loaded) return;
  show_message("You are currently using the realtime calibration feature. Changing this option could have a "
               "negative impact on your calibrated work-flow.\n\nIf you want to change the debayer options then "
               "consider making a new calibration set or test using the current configuration.",
               "Warning", Dialog_Icon::exclamation, static_cast<wxWindow*>(this));
}

void UI__Orvix_Capture::on_bayer_auto(wxCommandEvent& /*event*/) {
  note_handler("on_bayer_auto");
  warn_calibration_in_use();
  const bool automatic = m_check_bayer_auto && m_check_bayer_auto->GetValue();
  if (!automatic) capture_state.bayer_pattern.exchange(0);
  if (processor && m_choice_bayer_pattern) {
    const int32_t pattern = processor->get_bayer_pattern();
    // The camera's number is used as a list index, so it is checked against the list first; an
    // unknown pattern leaves the selection as it was.
    if (pattern >= 0 && pattern < static_cast<int32_t>(m_choice_bayer_pattern->GetCount()))
      m_choice_bayer_pattern->SetSelection(pattern);
    else
      log_line("[MAIN] The camera's bayer pattern " + std::to_string(pattern) + " is not one of the choices", 31);
  }
  capture_state.bayer_auto.exchange(automatic);
  // Raised after the new settings are stored, so whoever reacts to the flag finds them in place.
  capture_state.colour_mode_changed.exchange(true);
  refresh_when_idle();
}
