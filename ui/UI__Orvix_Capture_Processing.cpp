// The main window's processing options: output (debayer) mode and algorithm, bayer pattern,
// DSLR processing, ADC depth, 16-bit mapping and display transform, greyscale transform, the
// non-destructive software controls and the program's own white balance. None of them
// touches the camera: each writes Capture_State, which the capture and preview threads read.

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/event.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <string>

#include "app/Dialog_Seam.h"
#include "app/Log_Line.h"
#include "camera/Cam_Processor.h"
#include "display/Orvix_Histogram.h"
#include "display/qvSlider.h"
#include "ui/Primary_UI_Ids.h"
#include "ui/Processing_Options.h"
#include "ui/UI__Orvix_Capture.h"

namespace {

// Compared with camera_kind in apply_debayer_mode, where it decides whether a flip is cleared and
// whether the output mode drives control_supported[37].
constexpr uint16_t dslr_kind = 4;

// Shows or hides everything in the row; a null row is skipped. The window is not laid out again
// here, so callers do that once after changing all their rows.
void show_row(wxSizer* row, bool on) {
  if (row) row->ShowItems(on);
}

// ChangeValue, unlike SetValue, sends no text event, so boxes can be rewritten from code without
// running a text handler.
void put_text(wxTextCtrl* box, const std::string& text) {
  if (box) box->ChangeValue(wxString::FromUTF8(text));
}

// Sets the range before the position, so the position is placed within the new limits. The same
// position becomes the default that a right click puts back.
void set_slider(qvSlider* slider, int minimum, int maximum, int position) {
  if (!slider) return;
  slider->SetRange(minimum, maximum);
  slider->SetValue(position);
  slider->set_default_value(position);
}

// Returns -1 both for a missing choice and for one with nothing selected (wxNOT_FOUND), so callers
// need one test, entry < 0, for both cases.
int selection_of(const wxChoice* choice) { return choice ? choice->GetSelection() : -1; }

std::string typed_text(const wxTextCtrl* box) { return box ? std::string(box->GetValue().utf8_str()) : std::string(); }

}  // namespace

// ---- Output mode ----

void UI__Orvix_Capture::refresh_output_mode_text() {
  put_text(m_text_output_info, output_mode_text(capture_state.output_mode.load()));
}

void UI__Orvix_Capture::on_debayer_mode(wxCommandEvent& /*event*/) {
  note_handler("on_debayer_mode");
  // A true result means the change is not to go ahead. The choice already shows the new entry when
  // the event arrives, so it is put back: to the remembered entry, or, while that is still
  // negative, to the entry derived from the stored output mode. SetSelection sends no event, so
  // this handler does not run again.
  if (confirm_calibration_reset()) {
    if (m_choice_debayer_mode)
      m_choice_debayer_mode->SetSelection(remembered_debayer_mode >= 0
                                              ? remembered_debayer_mode
                                              : debayer_mode_entry(capture_state.output_mode.load()));
    return;
  }
  // Passing true lets the new mode also pick its matching algorithm; with false the algorithm
  // choice keeps its selection.
  apply_debayer_mode(true);
  fps_restart_pending = true;
  refresh_when_idle();
}

// Works from the choice's current entry, so it can be called without an event. The histogram is
// stopped first and started last, with the mode, debayer flag and algorithm stored in between.
void UI__Orvix_Capture::apply_debayer_mode(bool select_algorithm) {
  if (camera_connected.load() && m_histogram) m_histogram->stop();
  int entry = selection_of(m_choice_debayer_mode);
  // With no choice or no selection, the entry is worked back from the output mode in use, so the
  // rest of the method applies the present mode again.
  if (entry < 0) entry = debayer_mode_entry(capture_state.output_mode.load());
  // on_debayer_mode falls back to this value when a later change is declined, so it must hold the
  // last entry that was really applied.
  remembered_debayer_mode = entry;
  // A flipped DSLR frame changes its bayer order: the output starts again unflipped.
  if (camera_kind == dslr_kind && capture_state.flip_mode.load() != 0) clear_flip();

  // One lookup gives everything that depends on the entry: histogram mode, output mode,
  // full-debayer flag and the state of the algorithm choice. This keeps the values consistent with
  // each other.
  const Debayer_Mode_Effect effect = debayer_mode_effect(entry);
  if (m_histogram) m_histogram->set_colour_mode(effect.histogram_mode);
  capture_state.output_mode.exchange(effect.output_mode);
  capture_state.debayer_full.exchange(effect.debayer_full);
  refresh_output_mode_text();
  if (m_choice_debayer_algorithm) {
    m_choice_debayer_algorithm->Enable(effect.algorithm_enabled);
    // A negative algorithm_selection means the mode has no preferred algorithm, and the present
    // selection stays.
    if (select_algorithm && effect.algorithm_selection >= 0)
      m_choice_debayer_algorithm->SetSelection(effect.algorithm_selection);
  }
  // Reads the algorithm back from the choice, so it must follow the SetSelection above; called
  // earlier, it would store the previous mode's algorithm.
  apply_debayer_algorithm();
  // The greyscale transform is offered on a DSLR only with RGB output.
  if (camera_kind == dslr_kind) control_supported[37] = effect.output_mode == 2;
  if (m_button_capture) m_button_capture->Enable();
  if (m_choice_bayer_pattern) m_choice_bayer_pattern->Enable();
  // Raised after the output mode, debayer flag and algorithm are stored, so a thread that reacts
  // to the flag finds the new values.
  capture_state.colour_mode_changed.exchange(true);
  start_histogram();
}

void UI__Orvix_Capture::on_debayer_algorithm(wxCommandEvent& /*event*/) {
  note_handler("on_debayer_algorithm");
  apply_debayer_algorithm();
  refresh_when_idle();
}

// Shared by the algorithm handler and apply_debayer_mode, so the calibration warning and the
// pending fps restart apply to a mode change too. The selection index is translated to a code
// before it is stored; with nothing selected, -1 goes into that translation.
void UI__Orvix_Capture::apply_debayer_algorithm() {
  warn_calibration_in_use();
  capture_state.debayer_algorithm.exchange(debayer_algorithm_code(selection_of(m_choice_debayer_algorithm)));
  fps_restart_pending = true;
  set_connection_monitor_timer();
}

// ---- Bayer pattern, DSLR processing, ADC depth ----

void UI__Orvix_Capture::on_bayer_pattern(wxCommandEvent& /*event*/) {
  note_handler("on_bayer_pattern");
  // This only warns. Unlike the debayer mode, a pattern change cannot be declined here, and the
  // new pattern is applied in any case.
  warn_calibration_in_use();
  apply_bayer_pattern();
  refresh_when_idle();
}

// Choosing a pattern by hand ends automatic selection. SetValue on the check box sends no event,
// so bayer_auto has to be cleared separately or the box and the state would disagree.
// colour_mode_changed comes last, once the pattern and the auto flag are both in place.
void UI__Orvix_Capture::apply_bayer_pattern() {
  capture_state.bayer_pattern.exchange(bayer_pattern_of_entry(selection_of(m_choice_bayer_pattern)));
  if (m_check_bayer_auto) m_check_bayer_auto->SetValue(false);
  capture_state.bayer_auto.exchange(false);
  capture_state.colour_mode_changed.exchange(true);
}

void UI__Orvix_Capture::on_dslr_processing(wxCommandEvent& /*event*/) {
  note_handler("on_dslr_processing");
  // Entry 0 is the one that switches processing on. Every other result, including -1 for a missing
  // or empty choice, stores false.
  capture_state.dslr_processing.exchange(selection_of(m_choice_dslr_processing) == 0);
  refresh_when_idle();
}

void UI__Orvix_Capture::on_adc_bit_depth(wxCommandEvent& /*event*/) {
  note_handler("on_adc_bit_depth");
  // The depth goes to the processor and not to capture_state, so without a processor there is
  // nowhere to put it and the handler ends.
  if (!processor) return;
  const int32_t bits = adc_bit_depth_of_entry(selection_of(m_choice_adc_depth));
  // Set before the histogram is started and the status is updated, so that both follow the new
  // depth.
  processor->set_adc_bit_depth(bits);
  start_histogram();
  update_depth_status();
  refresh_when_idle();
}

// ---- 16-bit mapping and display transform ----

void UI__Orvix_Capture::on_16bit_mapping(wxCommandEvent& /*event*/) {
  note_handler("on_16bit_mapping");
  // As with the debayer mode, true means the change is declined and the old entry is shown again.
  // Before a mapping has been remembered, the one in the user settings is used.
  if (confirm_calibration_reset()) {
    if (m_choice_16bit_mapping)
      m_choice_16bit_mapping->SetSelection(remembered_16bit_mapping >= 0 ? remembered_16bit_mapping
                                                                         : user_settings.save_16bit_map);
    return;
  }
  const int entry = selection_of(m_choice_16bit_mapping);
  // Leaves early so that -1 never reaches the capture state, the saved setting or the remembered
  // entry, which are always given the same index.
  if (entry < 0) return;
  capture_state.mapping_16bit.exchange(entry);
  user_settings.save_16bit_map = entry;
  remembered_16bit_mapping = entry;
  // Endpoint trimming does not carry over to another mapping: it is switched off and must be
  // ticked again.
  reset_endpoint_trim();
  refresh_when_idle();
}

// Clears the stored flag directly, because unticking the box from code sends no event. The box is
// also enabled, so the trim can be chosen again.
void UI__Orvix_Capture::reset_endpoint_trim() {
  capture_state.trim_applied.exchange(false);
  if (m_check_endpoint_control) {
    m_check_endpoint_control->Enable();
    m_check_endpoint_control->SetValue(false);
  }
}

void UI__Orvix_Capture::on_16bit_transform(wxCommandEvent& /*event*/) {
  note_handler("on_16bit_transform");
  apply_16bit_transform();
}

// The selection index itself is stored as the transform. An empty selection leaves the previous
// transform in force and skips the fps restart and the update of the coefficient controls.
void UI__Orvix_Capture::apply_16bit_transform() {
  const int entry = selection_of(m_choice_display_transform);
  if (entry < 0) return;
  capture_state.transform_16bit.exchange(entry);
  fps_restart_pending = true;
  update_transform_coefficient_controls();
  refresh_when_idle();
}

void UI__Orvix_Capture::on_transform_coefficient(wxCommandEvent& /*event*/) {
  note_handler("on_transform_coefficient");
  apply_transform_coefficient();
  refresh_when_idle();
}

void UI__Orvix_Capture::apply_transform_coefficient() {
  // The choice that carries the coefficients is the layout's m_choice_brightness_16bit (12075).
  wxChoice* choice = m_choice_brightness_16bit;
  // A null choice gives -1 here, which also keeps the GetString call on the next line from being
  // reached with a null pointer.
  const int entry = selection_of(choice);
  const std::string text = entry >= 0 ? std::string(choice->GetString(entry).utf8_str()) : std::string();
  // The coefficient comes from the entry's text and not from its index, so rewording an entry in
  // the layout changes what is parsed and stored, while reordering entries does not.
  capture_state.transform_coefficient.exchange(transform_coefficient_of(text));
}

// ---- Greyscale transform ----

void UI__Orvix_Capture::on_greyscale_transform(wxCommandEvent& /*event*/) {
  note_handler("on_greyscale_transform");
  // When the change is declined, the box, which has already toggled, is set back from the stored
  // flag. That flag is still the old value because apply_greyscale_transform has not run.
  if (confirm_calibration_reset()) {
    if (m_check_greyscale) m_check_greyscale->SetValue(capture_state.greyscale_transform.load());
    return;
  }
  apply_greyscale_transform();
  refresh_when_idle();
}

// Takes the wanted state from the check box; a missing box counts as off. The histogram is stopped
// before its colour mode changes and started again afterwards, and the layout is refreshed last,
// when all rows have their final visibility.
void UI__Orvix_Capture::apply_greyscale_transform() {
  log_line("[MAIN] Starting greyscale transform", 37);
  if (m_histogram) m_histogram->stop();
  const bool on = m_check_greyscale && m_check_greyscale->GetValue();
  struct Row {
    wxSizer* sizer;
    bool supported;
  };
  // Pairs each colour row with its own support flag. Switching greyscale on hides all of them;
  // switching it off shows only the supported ones, so a row the camera does not offer, for
  // example hue with control_supported[9] false, stays hidden.
  const Row rows[] = {{m_sizer_hue_row, control_supported[9]},       {m_sizer_saturation_row, control_supported[10]},
                      {m_sizer_wb_general_row, control_supported[14]}, {m_sizer_wb_red_row, control_supported[11]},
                      {m_sizer_wb_green_row, control_supported[12]},  {m_sizer_wb_blue_row, control_supported[13]},
                      {m_sizer_auto_wb, control_supported[47]},        {m_sizer_ovx_auto_wb, ovx_wb_available}};
  if (on) {
    capture_state.greyscale_transform.exchange(true);
    if (m_histogram) m_histogram->set_colour_mode(4);
    for (const Row& row : rows) show_row(row.sizer, false);
    if (m_choice_debayer_mode) {
      // The output mode cannot be changed while greyscale is on. The tooltip says why, and
      // restore_greyscale_display puts back both the choice and its usual tip from
      // m_tip_debayer_mode.
      m_choice_debayer_mode->Disable();
      m_choice_debayer_mode->SetToolTip("This control is locked until greyscale transform is disabled");
    }
  } else {
    capture_state.greyscale_transform.exchange(false);
    for (const Row& row : rows) show_row(row.sizer, row.supported);
    restore_greyscale_display();
  }
  start_histogram();
  refresh_controls_layout();
}

void UI__Orvix_Capture::restore_greyscale_display() {
  if (m_histogram) m_histogram->set_colour_mode(2);
  if (m_choice_debayer_mode) {
    m_choice_debayer_mode->Enable();
    m_choice_debayer_mode->SetToolTip(m_tip_debayer_mode);
  }
}

// ---- Software controls ----

void UI__Orvix_Capture::init_software_controls() {
  // With keep_engine set, the sliders, boxes and stored values all stay as they are. The processor
  // is needed below for control support and format queries.
  if (keep_engine || !processor) return;
  control_supported[53] = true;
  control_supported[56] = true;
  // These two depend on the processor, which knows controls by its own ids, so each number is
  // mapped before it is asked about. Controls 53 and 56 are enabled without asking.
  for (int g : {54, 55}) control_supported[static_cast<size_t>(g)] = processor->is_control_supported(processor->map_control_id(g));
  // Stored directly so that contrast is neutral even when its slider does not exist;
  // store_software_sliders skips missing sliders.
  capture_state.sw_contrast.exchange(255);
  // Sliders hold whole numbers. Gamma is ten times the shown value, so 1 to 70 covers 0.1 to 7.0
  // and 10 means 1.0. Brightness and contrast are offset by 255, so 0 to 510 covers -255 to 255
  // and 255 means 0.
  set_slider(m_slider_software_gamma, 1, 70, 10);
  set_slider(m_slider_software_brightness, 0, 510, 255);
  set_slider(m_slider_software_contrast, 0, 510, 255);
  if (m_slider_software_gain) {
    // Gain is held in hundredths: 0 to 300 covers 0.0 to 3.0, and 100 is a factor of 1.
    m_slider_software_gain->SetRange(0, 300);
    m_slider_software_gain->SetValue(100);
  }
  // What the capture thread applies follows the neutral sliders, also while the software
  // controls stay switched on across a stream change.
  store_software_sliders();
  // Gain needs its own store because store_software_sliders covers only gamma, brightness and
  // contrast.
  capture_state.sw_gain.exchange(1.0f);
  put_text(m_text_software_gamma, "1");
  put_text(m_text_software_brightness, "0");
  put_text(m_text_software_contrast, "0");
  put_text(m_text_software_gain, "1.0");
  // Writing to saved data is switched off on each pass through here, in the state, the box and the
  // label together.
  capture_state.sw_apply_to_saved.exchange(false);
  if (m_check_software_apply_saved) m_check_software_apply_saved->SetValue(false);
  if (m_check_software_controls) m_check_software_controls->SetLabel("Software Controls (Non Destructive)");
  // The program's white balance works on colour formats only; it corrects saved data of
  // 8-bit formats only.
  ovx_wb_available = processor->is_colour_format();
  if (m_check_ovx_wb_apply_saved) m_check_ovx_wb_apply_saved->Show(!processor->is_16bit_format());
  // The state is 0 for off, 1 for on and 2 for on with saved data corrected as well. Going from 2
  // to 1 keeps the white balance running but stops it changing saved data.
  if (capture_state.ovx_white_balance.load() == 2) {
    capture_state.ovx_white_balance.exchange(1);
    if (m_check_ovx_wb_apply_saved) m_check_ovx_wb_apply_saved->SetValue(false);
  }
}

void UI__Orvix_Capture::on_software_controls_check(wxCommandEvent& /*event*/) {
  note_handler("on_software_controls_check");
  apply_software_controls();
}

void UI__Orvix_Capture::apply_software_controls() {
  fps_restart_pending = true;
  const bool on = m_check_software_controls && m_check_software_controls->GetValue();
  log_line(on ? "[MAIN] Software controls active" : "[MAIN] Software controls inactive", 37);
  // The slider values are stored before software_controls is switched on below, so the capture
  // thread does not start applying older ones.
  store_software_sliders();
  // Switching the controls off also withdraws their use on saved data, so switching them on again
  // starts with saved data untouched.
  if (!on) {
    if (m_check_software_apply_saved) m_check_software_apply_saved->SetValue(false);
    capture_state.sw_apply_to_saved.exchange(false);
  }
  capture_state.software_controls.exchange(on);
  for (wxWindow* w : std::initializer_list<wxWindow*>{m_slider_software_gamma, m_slider_software_brightness,
                                                      m_slider_software_contrast, m_slider_software_gain,
                                                      m_text_software_gamma, m_text_software_brightness,
                                                      m_text_software_contrast, m_text_software_gain,
                                                      m_check_software_apply_saved})
    if (w) w->Enable(on);
  refresh_when_idle();
}

void UI__Orvix_Capture::on_software_controls_saved_check(wxCommandEvent& /*event*/) {
  note_handler("on_software_controls_saved_check");
  apply_software_controls_saved();
}

// The label follows the flag: the words "Non Destructive" are shown only while saved data is left
// alone.
void UI__Orvix_Capture::apply_software_controls_saved() {
  const bool on = m_check_software_apply_saved && m_check_software_apply_saved->GetValue();
  capture_state.sw_apply_to_saved.exchange(on);
  if (m_check_software_controls)
    m_check_software_controls->SetLabel(on ? "Software Controls" : "Software Controls (Non Destructive)");
}

// Stores raw slider positions, not shown values: a gamma of 2.2 is stored as 22 and a brightness
// of 45 as 300. A missing slider leaves its stored value unchanged.
void UI__Orvix_Capture::store_software_sliders() {
  if (m_slider_software_gamma) capture_state.sw_gamma.exchange(m_slider_software_gamma->GetValue());
  if (m_slider_software_brightness) capture_state.sw_brightness.exchange(m_slider_software_brightness->GetValue());
  if (m_slider_software_contrast) capture_state.sw_contrast.exchange(m_slider_software_contrast->GetValue());
}

void UI__Orvix_Capture::software_slider_scroll(int slider_id) {
  // In long exposure mode, moving a slider updates its text box only. The value is then stored on
  // release, if the camera is idle.
  const bool store = !long_exposure_mode;
  switch (slider_id) {
    case Primary_Id::slider_software_gamma:
      if (!m_slider_software_gamma) return;
      // Position 22 is shown as 2.2, while the unscaled 22 is what gets stored.
      put_text(m_text_software_gamma, g_text(m_slider_software_gamma->GetValue() / 10.0));
      if (store) capture_state.sw_gamma.exchange(m_slider_software_gamma->GetValue());
      return;
    case Primary_Id::slider_software_brightness:
      if (!m_slider_software_brightness) return;
      // Position 300 is shown as 45 and position 200 as -55; the stored value keeps the offset.
      put_text(m_text_software_brightness, std::to_string(m_slider_software_brightness->GetValue() - 255));
      if (store) capture_state.sw_brightness.exchange(m_slider_software_brightness->GetValue());
      return;
    case Primary_Id::slider_software_contrast:
      if (!m_slider_software_contrast) return;
      put_text(m_text_software_contrast, std::to_string(m_slider_software_contrast->GetValue() - 255));
      if (store) capture_state.sw_contrast.exchange(m_slider_software_contrast->GetValue());
      return;
    case Primary_Id::slider_software_gain:
      if (!m_slider_software_gain) return;
      put_text(m_text_software_gain, g_text(m_slider_software_gain->GetValue() / 100.0));
      // Gain is stored as the factor itself, unlike the other three: position 150 becomes 1.5.
      if (store) capture_state.sw_gain.exchange(static_cast<float>(m_slider_software_gain->GetValue() / 100.0));
      return;
    case Primary_Id::slider_transform_coefficient: {
      // The layout's 15024 is the 16-bit brightness slider; its box is 16020.
      if (!m_slider_transform_coefficient) return;
      const double value = m_slider_transform_coefficient->GetValue() / 100.0;
      put_text(m_text_transform_coefficient, g_text(value));
      // Stored in long exposure mode too, since this case does not look at store. Position 250
      // gives 2.5.
      capture_state.brightness_16bit.exchange(value);
      return;
    }
    default: return;
  }
}

void UI__Orvix_Capture::software_slider_released(int slider_id) {
  // A release also follows a right click that put the default back: the box shows it.
  software_slider_scroll(slider_id);
  switch (slider_id) {
    case Primary_Id::slider_software_gamma:
    case Primary_Id::slider_software_brightness:
    case Primary_Id::slider_software_contrast:
      // When the camera is not idle, whatever the scroll call above stored stands. When it is
      // idle, the values are stored again, because the scroll call leaves them out in long
      // exposure mode, and then a preview refresh is requested.
      if (!camera_idle()) return;
      store_software_sliders();
      capture_state.preview_refresh.exchange(true);
      return;
    case Primary_Id::slider_software_gain:
      if (!camera_idle() || !m_slider_software_gain) return;
      capture_state.sw_gain.exchange(static_cast<float>(m_slider_software_gain->GetValue() / 100.0));
      capture_state.preview_refresh.exchange(true);
      return;
    // The scroll call has already stored the value, so only the refresh is left to do.
    case Primary_Id::slider_transform_coefficient: refresh_when_idle(); return;
    default: return;
  }
}

// Turns typed text into a slider position, then lets the slider drive the rest, so the box, the
// slider and the stored value end up the same.
void UI__Orvix_Capture::on_software_control_text_enter(wxCommandEvent& event) {
  note_handler("on_software_control_text_enter");
  const int id = event.GetId();
  qvSlider* slider = nullptr;
  Software_Entry entry;
  switch (id) {
    case Primary_Id::text_software_gamma:
      slider = m_slider_software_gamma;
      entry = gamma_entry(typed_text(m_text_software_gamma));
      break;
    case Primary_Id::text_software_brightness:
      slider = m_slider_software_brightness;
      entry = level_entry(typed_text(m_text_software_brightness));
      break;
    case Primary_Id::text_software_contrast:
      slider = m_slider_software_contrast;
      entry = level_entry(typed_text(m_text_software_contrast));
      break;
    // Other ids are passed on with Skip so that further handlers can still receive the event.
    default: event.Skip(); return;
  }
  if (!slider) return;
  if (entry.out_of_range) show_message("Value out of range", "Error", Dialog_Icon::error, static_cast<wxWindow*>(this));
  // The position is optional and is tested separately from out_of_range, so a message does not by
  // itself stop the slider from moving. Without a position the slider stays put and the box can be
  // rewritten from it.
  if (entry.slider) slider->SetValue(*entry.slider);
  if (camera_idle()) {
    store_software_sliders();
    capture_state.preview_refresh.exchange(true);
    software_slider_scroll(slider->GetId());  // the box shows what the slider holds
    return;
  }
  // While the camera is busy, the change is sent as a scroll event carrying the slider's id and
  // position, handled after this method returns. QueueEvent takes ownership of the event, so it
  // must be allocated with new and not deleted here.
  auto* scroll = new wxScrollEvent(wxEVT_SCROLL_CHANGED, slider->GetId(), slider->GetValue());
  scroll->SetEventObject(slider);
  QueueEvent(scroll);
}

// ---- The program's white balance ----

void UI__Orvix_Capture::on_ovx_auto_white_balance(wxCommandEvent& /*event*/) {
  note_handler("on_ovx_auto_white_balance");
  // The stored state decides the direction, not the button label: 0 turns it on, and both 1 and 2
  // turn it off.
  const bool turn_on = capture_state.ovx_white_balance.load() == 0;
  if (m_button_ovx_auto_wb) m_button_ovx_auto_wb->SetLabel(turn_on ? "Ovx Auto WB: ON" : "Ovx Auto WB: OFF");
  for (wxCheckBox* box : {m_check_ovx_wb_apply_saved, m_check_ovx_wb_brightness})
    if (box) box->Enable(turn_on);
  if (turn_on) {
    // The box keeps its tick while the white balance is off, so turning it on can go straight to
    // state 2.
    const bool saved = m_check_ovx_wb_apply_saved && m_check_ovx_wb_apply_saved->GetValue();
    capture_state.ovx_white_balance.exchange(saved ? 2 : 1);
    log_line("[MAIN] Ovx White activated", 37);
  } else {
    capture_state.ovx_white_balance.exchange(0);
    log_line("[MAIN] Ovx White balance disabled", 37);
  }
  refresh_when_idle();
}

void UI__Orvix_Capture::on_ovx_auto_white_balance_check(wxCommandEvent& event) {
  note_handler("on_ovx_auto_white_balance_check");
  const bool active = capture_state.ovx_white_balance.load() != 0;
  if (event.GetId() == Primary_Id::check_ovx_wb_apply_saved) {
    if (!m_check_ovx_wb_apply_saved) return;
    const bool ticked = m_check_ovx_wb_apply_saved->GetValue();
    // Only a tick is refused: taking the box off always reaches the white balance.
    if (ticked && capture_state.output_mode.load() != 2 && capture_state.raw_bayer.load()) {
      show_message("You must select 'Debayer FULL' to use this option.", "Invalid Configuration", Dialog_Icon::error,
                   static_cast<wxWindow*>(this));
      // Returns with the stored state unchanged and the tick removed. SetValue sends no event, so
      // the handler is not entered again.
      m_check_ovx_wb_apply_saved->SetValue(false);
      return;
    }
    // While the white balance is off, the tick stays only in the box, and
    // on_ovx_auto_white_balance reads it at the next switch-on. Storing 1 or 2 here would switch
    // the white balance on.
    if (!active) return;
    capture_state.ovx_white_balance.exchange(ticked ? 2 : 1);
    log_line(ticked ? "[MAIN] Ovx white balance will save corrected data"
                    : "[MAIN] Ovx white balance will NOT save corrected data",
             37);
    return;
  }
  if (event.GetId() == Primary_Id::check_ovx_wb_brightness) {
    if (!active || !m_check_ovx_wb_brightness) return;
    const bool ticked = m_check_ovx_wb_brightness->GetValue();
    capture_state.ovx_wb_brightness.exchange(ticked);
    log_line(ticked ? "[MAIN] Ovx white balance brightness correction activated"
                    : "[MAIN] Ovx white balance brightness NOT correction activated",
             37);
    refresh_when_idle();
  }
}

// Requests a refresh only while the camera is idle; otherwise it does nothing. Handlers call it
// after storing their values, so the refreshed preview uses the new settings.
void UI__Orvix_Capture::refresh_when_idle() {
  if (camera_idle()) capture_state.preview_refresh.exchange(true);
}
