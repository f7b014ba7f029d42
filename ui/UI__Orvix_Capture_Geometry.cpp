// The shape of the image and of the window: resolution, custom resolution, pixel format and
// binning changes through the guarded stream restart, flipping, the region-of-interest keys,
// the preview's fit into its scrolled area, and the collapsible control groups with the
// button that hides the whole control area.

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/statline.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "app/Dialog_Seam.h"
#include "app/Log_Line.h"
#include "camera/Cam_Processor.h"
#include "display/qvGLCanvas.h"
#include "display/qvPanel_Preview.h"
#include "display/qvSlider.h"
#include "display/qvTextCtrl.h"
#include "ui/Main_Window_Ids.h"
#include "ui/Preview_Fit.h"
#include "ui/Primary_UI_Ids.h"
#include "ui/UI__Orvix_Capture.h"
#include "ui/options/Option_Dialog_Openers.h"

namespace {

constexpr uint16_t kind_dslr = 4;

// Ignores a missing control and an index out of range, so a saved selection of -1 changes nothing.
// SetSelection sends no event, so putting a choice back does not run its handler again.
void select(wxChoice* choice, int selection) {
  if (choice && selection >= 0 && selection < static_cast<int>(choice->GetCount()))
    choice->SetSelection(selection);
}

// A missing control gives -1, the same as no selection, so handlers cover both cases with one s <
// 0 test.
int selection_of(const wxChoice* choice) { return choice ? choice->GetSelection() : -1; }

wxString decimal(int32_t value) { return wxString::Format("%d", value); }

}  // namespace

// ---- Stream changes ----

void UI__Orvix_Capture::reset_binning() {
  select(m_choice_binning, 0);
  // The factor is the list index plus one, as in on_binning, so entry 0 means no binning.
  bin_factor = 1;
}

// Applies the chosen entry through restart_stream and remembers it only when that succeeds.
// Otherwise the list returns to the last selection that worked.
void UI__Orvix_Capture::on_resolution(wxCommandEvent& /*event*/) {
  note_handler("on_resolution");
  const int s = selection_of(m_choice_resolution);
  // Picking the entry already in force must not restart the stream.
  if (s < 0 || s == saved_resolution_selection) return;
  reset_binning();
  log_line("[EVENTS] >>> Changing the camera resolution", 37);
  // The custom entry is recognised by its text, so this string has to match the one in the list
  // exactly.
  if (m_choice_resolution->GetString(static_cast<unsigned>(s)) != "Custom Resolution") {
    custom_resolution_selected = false;
  } else {
    if (!processor || !open_custom_resolution(*processor, custom_width, custom_height)) {
      select(m_choice_resolution, saved_resolution_selection);
      return;
    }
    custom_resolution_selected = true;
  }
  resolution_changed = true;
  if (restart_stream()) {
    // Read back from the control instead of using s, so the saved index matches what the list
    // shows after the restart.
    saved_resolution_selection = selection_of(m_choice_resolution);
  } else {
    select(m_choice_resolution, saved_resolution_selection);
    log_line("[EVENTS] Resolution not changed", 37);
  }
}

// Asks for a custom size again even if that entry is already selected, a case on_resolution
// ignores. Each way out before the end puts the list back to the saved entry, except when there is
// no processor.
void UI__Orvix_Capture::on_custom_resolution(wxCommandEvent& /*event*/) {
  note_handler("on_custom_resolution");
  if (!processor) return;
  // A true result means stop here: the list is put back and no size is asked for.
  if (confirm_calibration_reset()) {
    select(m_choice_resolution, saved_resolution_selection);
    return;
  }
  if (!open_custom_resolution(*processor, custom_width, custom_height)) {
    select(m_choice_resolution, saved_resolution_selection);
    return;
  }
  // A new size cannot be applied while a long exposure holds the camera.
  if (!stop_long_exposure_for_change()) {
    select(m_choice_resolution, saved_resolution_selection);
    log_line("[EVENTS] Resolution not changed", 37);
    return;
  }
  log_line("[EVENTS]  Changing the camera resolution mode", 37);
  reset_processing_loop();
}

void UI__Orvix_Capture::on_pixel_format(wxCommandEvent& /*event*/) {
  note_handler("on_pixel_format");
  const int s = selection_of(m_choice_pixel_format);
  if (s < 0 || s == saved_format_selection) return;
  log_line("[EVENTS] >>> Changing the camera pixel format", 37);
  if (restart_stream()) {
    // Saved only after a successful restart, so the else branch always has a working format to
    // return to.
    saved_format_selection = selection_of(m_choice_pixel_format);
    if (camera_kind == kind_dslr && m_choice_pixel_format) m_choice_pixel_format->Enable(true);
    capture_state.colour_mode_changed = true;
  } else {
    select(m_choice_pixel_format, saved_format_selection);
    log_line("[EVENTS] Pixel format not changed", 37);
  }
}

void UI__Orvix_Capture::on_binning(wxCommandEvent& /*event*/) {
  note_handler("on_binning");
  const int s = selection_of(m_choice_binning);
  if (s < 0 || s == saved_binning_selection) return;
  log_line("[EVENTS] >>> Changing the camera binn mode", 37);
  // Entry 0 is factor 1 and entry 1 is factor 2. The factor is set before restart_stream so that
  // the restart runs with it, and is worked out again from the saved entry if the restart fails.
  bin_factor = static_cast<uint16_t>(s + 1);
  binning_changed = true;
  if (restart_stream()) {
    saved_binning_selection = selection_of(m_choice_binning);
    // Binning changes the frame size, so the preview is fitted anew.
    update_preview_size(true);
  } else {
    select(m_choice_binning, saved_binning_selection);
    bin_factor = static_cast<uint16_t>(saved_binning_selection + 1);
    log_line("[EVENTS] Binn mode not changed", 37);
  }
}

void UI__Orvix_Capture::on_flip(wxCommandEvent& event) {
  note_handler("on_flip");
  if (event.GetId() == Primary_Id::button_hflop) h_flop = !h_flop;
  if (event.GetId() == Primary_Id::button_vflip) v_flip = !v_flip;
  // Bit 0 is the horizontal flip and bit 1 the vertical one: 0 is none, 1 horizontal, 2 vertical,
  // 3 both. The log line below names the vertical flag first.
  capture_state.flip_mode = (h_flop ? 1 : 0) + (v_flip ? 2 : 0);
  log_line(std::string("[EVENTS] Flipping the image stream: parms = ") + (v_flip ? "1" : "0") +
               " - " + (h_flop ? "1" : "0"),
           37);
  // Flipping changes the Bayer order the capture thread works with.
  request_control(41);
}

// ---- Region of interest ----

void UI__Orvix_Capture::on_key(wxKeyEvent& event) {
  // Skipping the event lets the focused control still receive the key.
  event.Skip();
  const int code = event.GetKeyCode();
  if (code == WXK_SHIFT) {
    // Shift arrives as a key of its own, so its state is kept between events: set on key down,
    // cleared on key up.
    shift_held_ = event.GetEventType() == wxEVT_KEY_DOWN;
    return;
  }
  if (!shift_held_ || event.GetEventType() != wxEVT_KEY_DOWN) return;
  // Shift with an arrow in a text box selects text there; it does not move the region.
  if (dynamic_cast<wxTextCtrl*>(wxWindow::FindFocus())) return;
  switch (code) {
    // The start moves in steps of 2, so an even start stays even: 100 becomes 98 or 102. The
    // atomic add and subtract lose no change made by another thread.
    case WXK_LEFT: capture_state.roi_x.fetch_sub(2); break;
    case WXK_RIGHT: capture_state.roi_x.fetch_add(2); break;
    case WXK_UP: capture_state.roi_y.fetch_sub(2); break;
    case WXK_DOWN: capture_state.roi_y.fetch_add(2); break;
    // Other keys pressed with Shift leave before the request, so plain typing sends nothing to the
    // camera.
    default: return;
  }
  request_control(44);
  const int32_t x = capture_state.roi_x.load();
  const int32_t y = capture_state.roi_y.load();
  // ChangeValue sends no text event, unlike SetValue on a text control, so showing the number is
  // not taken for user input.
  if (m_text_roi_vertical) m_text_roi_vertical->ChangeValue(decimal(y));
  if (m_text_roi_horizontal) m_text_roi_horizontal->ChangeValue(decimal(x));
  if (m_slider_roi_horizontal) m_slider_roi_horizontal->SetValue(x);
  if (m_slider_roi_vertical) m_slider_roi_vertical->SetValue(y);
}

void UI__Orvix_Capture::on_update_roi_sliders(wxCommandEvent& /*event*/) {
  note_handler("on_update_roi_sliders");
  if (!processor) return;
  try {
    int32_t x = 0, y = 0;
    // When no start can be read, the sliders and boxes keep their values.
    if (!processor->get_roi_start(x, y)) return;
    if (m_slider_roi_horizontal) {
      m_slider_roi_horizontal->SetValue(x);
      // The box takes its number from the slider, not from x, so the two agree even if the slider
      // limits the value to its range.
      if (m_text_roi_horizontal) m_text_roi_horizontal->ChangeValue(decimal(m_slider_roi_horizontal->GetValue()));
    }
    if (m_slider_roi_vertical) {
      m_slider_roi_vertical->SetValue(y);
      if (m_text_roi_vertical) m_text_roi_vertical->ChangeValue(decimal(m_slider_roi_vertical->GetValue()));
    }
  } catch (const std::exception&) {
    show_message("Warning\n\nUnable to update the ROI sliders, you can try right clicking the ROI "
                 "sliders to reset to default",
                 "Error", Dialog_Icon::error, static_cast<wxWindow*>(this));
  }
}

// ---- Preview size ----

void UI__Orvix_Capture::set_preview_display_size(int32_t width, int32_t height) {
  // Mode 0 draws in the panel and other modes in the GL canvas; only the one in use is sized.
  if (window_settings.preview_mode.load() == 0) {
    if (m_preview_panel) m_preview_panel->SetMinSize(wxSize(width, height));
  } else if (m_gl_canvas) {
    // A size of -1 by -1 removes the minimum, so in pan mode the canvas is not forced to the
    // image's size.
    m_gl_canvas->SetMinSize(user_settings.control_gl_pan_mode ? wxSize(-1, -1) : wxSize(width, height));
  }
}

// With fit set, the scale is computed from the visible area and stored; without it, the stored
// scale is applied to the current frame size. Does nothing until a camera is connected and a
// processor exists.
void UI__Orvix_Capture::update_preview_size(bool fit) {
  if (!camera_connected.load() || !processor) return;
  uint16_t w = 0, h = 0;
  processor->get_frame_size(w, h);
  if (fit) {
    // The layout runs first so that the client size read next is the current one.
    Layout();
    const wxSize area = m_window_preview_scroll ? m_window_preview_scroll->GetClientSize() : wxSize();
    const Preview_Fit shown = fit_preview(w, h, area.GetWidth(), area.GetHeight());
    if (m_slider_display_scale) m_slider_display_scale->SetValue(shown.percent);
    if (m_text_display_scale) m_text_display_scale->ChangeValue(wxString::Format("%g %%", double(shown.percent)));
    set_preview_display_size(static_cast<int32_t>(shown.width), static_cast<int32_t>(shown.height));
    capture_state.display_scale = shown.scale;
  } else {
    // A scale of 0.5 on a 1920 by 1080 frame gives 960 by 540. The cast drops any fraction.
    const double scale = capture_state.display_scale.load();
    set_preview_display_size(static_cast<int32_t>(scale * w), static_cast<int32_t>(scale * h));
  }
  capture_state.display_size_changed = true;
  // These follow the new minimum size: the sizer places the preview again, then FitInside updates
  // the scrollable extent and with it the scroll bars.
  if (m_sizer_preview_pane) m_sizer_preview_pane->Layout();
  if (m_window_preview_scroll) m_window_preview_scroll->FitInside();
}

void UI__Orvix_Capture::on_size(wxSizeEvent& event) {
  note_handler("on_size");
  event.Skip();
  // Before the stream is ready there is no picture to fit, so only the window's own layout runs.
  if (stream_ready.load()) {
    update_preview_size(true);
    capture_state.display_size_changed = true;
  }
  // From a client width of 800 the scale slider and the separator lines are shown; at 799 and
  // below they make room for the rest.
  const bool wide = GetClientSize().GetWidth() > 799;
  // The casts give the list one element type, which the braces need because the pointers are of
  // different classes.
  for (wxWindow* w : {static_cast<wxWindow*>(m_slider_display_scale),
                      static_cast<wxWindow*>(m_line_bar_1), static_cast<wxWindow*>(m_line_bar_2),
                      static_cast<wxWindow*>(m_line_bar_3)})
    if (w) w->Show(wide);
  // Needed again after the Show calls, since showing or hiding a window does not rearrange its
  // neighbours.
  Layout();
}

void UI__Orvix_Capture::on_sash_position_changing(wxSplitterEvent& event) {
  note_handler("on_sash_position_changing");
  event.Skip();
  if (stream_ready.load()) {
    // Runs while the sash is being dragged, so the preview follows the pointer and does not wait
    // for release.
    update_preview_size(true);
    capture_state.display_size_changed = true;
  }
  Layout();
}

void UI__Orvix_Capture::on_maximize(wxMaximizeEvent& event) {
  note_handler("on_maximize");
  event.Skip();
  if (stream_ready.load()) {
    update_preview_size(true);
    capture_state.display_size_changed = true;
  }
  // Most of any further size change goes to the preview side.
  if (m_splitter) m_splitter->SetSashGravity(0.79);
  m_histogram_restart_pending = false;
  Layout();
}

// The button's id holds the state: the hide id means the controls are visible, the show id that
// they are hidden. Each click swaps id, label and tooltip together, and they must stay in step.
void UI__Orvix_Capture::on_toggle_main_controls(wxCommandEvent& event) {
  note_handler("on_toggle_main_controls");
  wxButton* button = dynamic_cast<wxButton*>(event.GetEventObject());
  // Falls back to the known button when the event does not come from a button.
  if (!button) button = m_button_hide_controls;
  if (!button || !m_splitter || !m_panel_controls) return;
  // Measured before the splitter changes, because the width is needed both for the sash and for
  // the saved setting.
  const int c = m_panel_controls->GetClientSize().GetWidth();
  if (button->GetId() == Primary_Id::button_hide_controls) {
    button->SetId(Main_Id::button_show_controls);
    button->SetLabel("+");
    button->SetToolTip("Click to show the main controls");
    m_splitter->Unsplit(m_panel_controls);
  } else {
    button->SetId(Primary_Id::button_hide_controls);
    button->SetLabel("-");
    button->SetToolTip("Click to hide the main controls");
    m_panel_controls->Show(true);
    // A negative sash position counts from the right edge, so -300 leaves about 300 pixels for the
    // controls.
    m_splitter->SplitVertically(m_panel_preview_pane, m_panel_controls, -c);
  }
  // Passing false keeps the user's display scale; only the sizes and the scroll area are brought
  // up to date.
  update_preview_size(false);
  user_settings.control_area_size_x = c;
}

// ---- Control groups ----

namespace {

// Ties a group index to its widgets through pointers to members, so one constant table can
// describe the groups without a window existing yet. They are resolved later with this->*.
struct Group_Entry {
  int index;
  wxButton* Orvix_Primary_UI::*header;
  wxBoxSizer* Orvix_Primary_UI::*placeholder;  // null: the group has none
  bool blocked_by_lockdown;
};

// Entries are found by their index field, so their order here is free. Only the misc group can
// still be toggled during a format lockdown.
constexpr Group_Entry group_entries[] = {
    {Orvix_Primary_UI::group_index_camera, &Orvix_Primary_UI::m_button_camera_group,
     &Orvix_Primary_UI::m_sizer_camera_placeholder, true},
    {Orvix_Primary_UI::group_index_exposure, &Orvix_Primary_UI::m_button_exposure_group,
     &Orvix_Primary_UI::m_sizer_exposure_placeholder, true},
    {Orvix_Primary_UI::group_index_preview, &Orvix_Primary_UI::m_button_preview_group,
     &Orvix_Primary_UI::m_sizer_preview_placeholder, true},
    {Orvix_Primary_UI::group_index_histogram, &Orvix_Primary_UI::m_button_histogram_group, nullptr, true},
    {Orvix_Primary_UI::group_index_main, &Orvix_Primary_UI::m_button_main_group,
     &Orvix_Primary_UI::m_sizer_main_placeholder, true},
    {Orvix_Primary_UI::group_index_colour, &Orvix_Primary_UI::m_button_colour_group,
     &Orvix_Primary_UI::m_sizer_colour_placeholder, true},
    {Orvix_Primary_UI::group_index_misc, &Orvix_Primary_UI::m_button_misc_group, nullptr, false},
    {Orvix_Primary_UI::group_index_profiles, &Orvix_Primary_UI::m_button_profiles_group,
     &Orvix_Primary_UI::m_sizer_profiles_placeholder, true},
    {Orvix_Primary_UI::group_index_thermal, &Orvix_Primary_UI::m_button_thermal_group,
     &Orvix_Primary_UI::m_sizer_thermal_placeholder, true},
};

const Group_Entry* group_entry(int index) {
  for (const Group_Entry& g : group_entries)
    if (g.index == index) return &g;
  return nullptr;
}

// The group's own sizer: its first item is the header bar, the others are its rows.
wxSizer* group_sizer(wxButton* header) {
  // The header button sits in a bar and the bar in the group's panel, whose sizer is wanted. A
  // null at any step gives null, which callers test.
  wxWindow* bar = header ? header->GetParent() : nullptr;
  wxWindow* panel = bar ? bar->GetParent() : nullptr;
  return panel ? panel->GetSizer() : nullptr;
}

bool first_shown(wxSizer* sizer) {
  // An empty sizer counts as not shown. size_t{0} selects the overload by index, because a plain 0
  // could also be taken as a null pointer.
  return sizer && sizer->GetItemCount() > 0 && sizer->GetItem(size_t{0})->IsShown();
}

}  // namespace

// Puts the rows back in line with the collapsed state after something else has shown them. It only
// hides, so repeated calls do no harm.
void UI__Orvix_Capture::hide_collapsed_groups() {
  for (const Group_Entry& g : group_entries) {
    wxSizer* sizer = group_sizer(this->*g.header);
    if (!sizer) continue;
    if (m_group_minimised[static_cast<size_t>(g.index)]) {
      // Starts at 1 because item 0 is the header bar, which must stay visible for the group to be
      // opened again.
      for (size_t i = 1; i < sizer->GetItemCount(); ++i) sizer->GetItem(i)->Show(false);
      continue;
    }
    // An expanded group with a row shown needs no placeholder.
    wxBoxSizer* placeholder = g.placeholder ? this->*g.placeholder : nullptr;
    if (!placeholder) continue;
    bool row_shown = false;
    for (size_t i = 1; i < sizer->GetItemCount(); ++i) {
      wxSizerItem* item = sizer->GetItem(i);
      // The placeholder is itself one of the items, so it is left out; otherwise it would count as
      // a row and hide itself.
      if (item->GetSizer() != placeholder && item->IsShown()) row_shown = true;
    }
    if (row_shown) placeholder->ShowItems(false);
  }
}

// Collapsing records which rows are visible and hides them; expanding restores that record, then
// lets the camera's supported controls adjust it. An unknown index, a lockdown or a missing widget
// leaves the group unchanged.
void UI__Orvix_Capture::toggle_group(int group_index) {
  const Group_Entry* g = group_entry(group_index);
  if (!g) return;
  if (format_lockdown && g->blocked_by_lockdown) return;
  wxButton* header = this->*g->header;
  wxSizer* sizer = group_sizer(header);
  if (!header || !sizer) return;
  const auto index = static_cast<size_t>(group_index);
  wxBoxSizer* placeholder = g->placeholder ? this->*g->placeholder : nullptr;
  std::vector<bool>& shown = group_rows_shown[index];
  if (!m_group_minimised[index]) {
    // Must be read before the loop, since hiding the placeholder's sizer item also hides what is
    // inside it.
    m_group_placeholder_shown[index] = first_shown(placeholder);
    // Entry 0 stands for the header and stays false. Three rows of which the second is hidden give
    // false, true, false, true.
    shown.assign(sizer->GetItemCount(), false);
    for (size_t i = 1; i < sizer->GetItemCount(); ++i) {
      shown[i] = sizer->GetItem(i)->IsShown();
      sizer->GetItem(i)->Show(false);
    }
    m_group_minimised[index] = true;
    header->SetLabel(">");
    header->SetToolTip("Maximise");
  } else {
    m_group_minimised[index] = false;
    header->SetLabel("<");
    header->SetToolTip("Minimise");
    // The second bound covers a sizer that has gained items since the group was collapsed; those
    // have no record and keep their state.
    for (size_t i = 1; i < sizer->GetItemCount() && i < shown.size(); ++i) {
      wxSizerItem* item = sizer->GetItem(i);
      // The placeholder is restored below from its own flag, because ShowItems acts on its
      // contents.
      if (placeholder && item->GetSizer() == placeholder) continue;
      item->Show(shown[i]);
    }
    if (placeholder) placeholder->ShowItems(m_group_placeholder_shown[index]);
    // The rows follow what the camera supports, now that the group is open again.
    if (camera_connected.load()) refresh_control_rows();
    // Runs after the refresh, which may have shown rows in groups that are still collapsed, and
    // drops the placeholder if this group now has a visible row.
    hide_collapsed_groups();
  }
  refresh_controls_layout();
}

// The handlers from here on only pick a group index; the lockdown test and the state change are in
// toggle_group.
void UI__Orvix_Capture::on_toggle_camera_panel(wxCommandEvent& /*event*/) {
  note_handler("on_toggle_camera_panel");
  toggle_group(group_index_camera);
}

void UI__Orvix_Capture::on_toggle_exposure_panel(wxCommandEvent& /*event*/) {
  note_handler("on_toggle_exposure_panel");
  toggle_group(group_index_exposure);
}

void UI__Orvix_Capture::on_toggle_preview_panel(wxCommandEvent& /*event*/) {
  note_handler("on_toggle_preview_panel");
  toggle_group(group_index_preview);
}

void UI__Orvix_Capture::on_toggle_histogram_panel(wxCommandEvent& /*event*/) {
  note_handler("on_toggle_histogram_panel");
  toggle_group(group_index_histogram);
}

void UI__Orvix_Capture::on_toggle_main_panel(wxCommandEvent& /*event*/) {
  note_handler("on_toggle_main_panel");
  toggle_group(group_index_main);
}

void UI__Orvix_Capture::on_toggle_colour_panel(wxCommandEvent& /*event*/) {
  note_handler("on_toggle_colour_panel");
  toggle_group(group_index_colour);
}

// This group's table entry is not blocked by a lockdown, so the button keeps working then.
void UI__Orvix_Capture::on_toggle_misc_panel(wxCommandEvent& /*event*/) {
  note_handler("on_toggle_misc_panel");
  toggle_group(group_index_misc);
}

void UI__Orvix_Capture::on_toggle_profiles_panel(wxCommandEvent& /*event*/) {
  note_handler("on_toggle_profiles_panel");
  toggle_group(group_index_profiles);
}

void UI__Orvix_Capture::on_toggle_thermal_panel(wxCommandEvent& /*event*/) {
  note_handler("on_toggle_thermal_panel");
  toggle_group(group_index_thermal);
}
