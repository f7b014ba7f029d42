// The camera group: the camera-format rows, fast preview and shutter, debayering, the
// region-of-interest offsets, the USB bandwidth and speed, the exposure delay, and the
// greyscale transform with the dropped-frame counter.

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "display/qvSlider.h"
#include "display/qvStaticText.h"
#include "display/wxPanel_Controls.h"
#include "ui/Orvix_Primary_UI.h"
#include "ui/Primary_UI_Ids.h"

// Builds the camera section of the control column as a stack of seven blocks under a placeholder
// label. Each builder creates its controls into members, puts them into an outer sizer that is
// also kept in a member, and returns that sizer unattached, so the caller has to add it to the
// group. The fonts, the size members and m_sizer_control_column must exist before the call. The
// finished group is appended to that column last, so the order in which the groups are built is
// their order on screen.
void Orvix_Primary_UI::build_camera_group(wxWindow* parent) {
  auto* group_sizer = new wxBoxSizer(wxVERTICAL);
  // The constructor receives the address of m_button_camera_group, not its value, so it is able to
  // fill in the pointer. It also gets the sizer before SetSizer makes the group its owner.
  auto* group = new wxPanel_Controls(parent, group_sizer, Primary_Id::group_camera,
                                     "Controls: Camera", &m_button_camera_group);
  group->SetSizer(group_sizer);

  m_sizer_camera_placeholder = new wxBoxSizer(wxVERTICAL);
  m_sizer_camera_placeholder->Add(make_placeholder_label(group), 0, wxTOP | wxBOTTOM, 10);
  // Added ahead of the control blocks, so the label sits at the top of the group. It has a sizer
  // of its own, which allows it to be shown or hidden without touching the controls.
  group_sizer->Add(m_sizer_camera_placeholder, 0, wxALIGN_CENTER_HORIZONTAL, 0);

  group_sizer->Add(build_camera_format_rows(group), 0, wxEXPAND | wxBOTTOM, 0);
  // A braced list is evaluated from left to right, so the panels are created in the order they are
  // stacked and the Tab key walks through them from top to bottom. Each block gets a gap of 5
  // pixels above it. To move a block, move its call in this list.
  for (wxBoxSizer* box : {build_fast_preview_panel(group), build_debayer_panel(group),
                          build_roi_panel(group), build_usb_panel(group),
                          build_expose_now_panel(group), build_greyscale_panel(group)})
    group_sizer->Add(box, 0, wxEXPAND | wxTOP, 5);

  m_sizer_control_column->Add(group, 0, wxEXPAND | wxALL, 0);
}

// Unlike the other builders of this group, this one places its controls directly on the given
// parent without a panel of their own. The DSLR row has its own member sizer, so it can be hidden
// alone, while m_sizer_camera_format covers all three rows.
wxBoxSizer* Orvix_Primary_UI::build_camera_format_rows(wxWindow* parent) {
  auto* pixel_format_row = new wxBoxSizer(wxHORIZONTAL);
  auto* resolution_row = new wxBoxSizer(wxHORIZONTAL);
  auto* content = new wxBoxSizer(wxVERTICAL);
  m_sizer_dslr_output_row = new wxBoxSizer(wxHORIZONTAL);
  m_sizer_camera_format = new wxBoxSizer(wxVERTICAL);

  // Created first, so the Tab key stops here before the pixel format and resolution choices,
  // although the button stands at the end of the resolution row.
  m_button_custom_resolution =
      make_button(parent, Primary_Id::button_custom_resolution, 0, "Settings");
  m_choice_pixel_format = make_choice(parent, Primary_Id::choice_pixel_format, m_size_control_max);
  m_choice_resolution = make_choice(parent, Primary_Id::choice_resolution, m_size_control_max);
  auto* pixel_format_label = make_label(parent, "Pixel Format:");
  auto* resolution_label = make_label(parent, "Resolution:");
  m_choice_dslr_output = make_choice(parent, Primary_Id::choice_dslr_output, m_size_control_max);
  auto* dslr_output_label = make_label(parent, "DSLR Output:");

  m_sizer_dslr_output_row->Add(dslr_output_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
  m_sizer_dslr_output_row->Add(m_choice_dslr_output, 1, wxEXPAND, 0);

  // The three labels are sized as one set so that the choices beside them start in one column. The
  // count is passed separately and is not checked against the array: change both together, since a
  // larger count would read past the end.
  qvStaticText* labels[] = {pixel_format_label, resolution_label, dslr_output_label};
  equalise_label_sizes(labels, 3);

  pixel_format_row->Add(pixel_format_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
  pixel_format_row->Add(m_choice_pixel_format, 1, wxEXPAND, 0);
  resolution_row->Add(resolution_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
  resolution_row->Add(m_choice_resolution, 1, wxEXPAND, 0);
  // With proportion 0 the button keeps its natural width and the choice before it, with proportion
  // 1, takes the rest of the row.
  resolution_row->Add(m_button_custom_resolution, 0, wxEXPAND | wxLEFT, 3);

  content->Add(pixel_format_row, 0, wxEXPAND | wxBOTTOM, 3);
  content->Add(resolution_row, 0, wxEXPAND | wxBOTTOM, 3);
  content->Add(m_sizer_dslr_output_row, 0, wxEXPAND | wxBOTTOM, 3);
  m_sizer_camera_format->Add(content, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
  return m_sizer_camera_format;
}

// Finishes its panel by hand instead of through finish_sub_panel. It relies on make_sub_panel
// having given the panel a sizer, because GetSizer returns null for a window without one and the
// result is used unchecked.
wxBoxSizer* Orvix_Primary_UI::build_expose_now_panel(wxWindow* parent) {
  m_sizer_expose_now = new wxBoxSizer(wxVERTICAL);
  wxPanel* panel = make_sub_panel(parent);
  auto* content = new wxBoxSizer(wxVERTICAL);
  auto* row = new wxBoxSizer(wxHORIZONTAL);

  m_button_expose_now = make_button(
      panel, Primary_Id::button_expose_now, wxBORDER_THEME, "Expose Now",
      "If you are delaying exposures, clicking this button will exposure the camera immediately.");
  m_choice_exposure_delay =
      make_choice(panel, Primary_Id::choice_exposure_delay, m_size_control_max);
  m_choice_exposure_delay->SetToolTip(
      "This function will either stop or delay the camera exposure. If set, the camera exposure "
      "loop will stop until the time selected expires.");
  auto* label = make_label(panel, "Exposure Delay:");

  row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
  row->Add(m_choice_exposure_delay, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
  row->Add(m_button_expose_now, 0, wxEXPAND, 0);
  content->Add(row, 0, wxEXPAND | wxBOTTOM, 3);
  // The content gets 5 pixels at the sides and above but none below, where the 3-pixel border of
  // the row already makes the gap.
  panel->GetSizer()->Add(content, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
  m_sizer_expose_now->Add(panel, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
  return m_sizer_expose_now;
}

// Builds two rows, each a check box followed by a read-only status box, and the shutter row also
// gets a mode choice. Each row is wrapped in its own member sizer, so fast preview and shutter can
// be shown separately inside the one panel.
wxBoxSizer* Orvix_Primary_UI::build_fast_preview_panel(wxWindow* parent) {
  m_sizer_fast_preview = new wxBoxSizer(wxVERTICAL);
  wxPanel* panel = make_sub_panel(parent);
  auto* content = new wxBoxSizer(wxVERTICAL);
  auto* fast_row = new wxBoxSizer(wxHORIZONTAL);
  auto* shutter_row = new wxBoxSizer(wxHORIZONTAL);
  m_sizer_fast_preview_row = new wxBoxSizer(wxVERTICAL);
  m_sizer_shutter_row = new wxBoxSizer(wxVERTICAL);

  auto check = [&](int id, const wxString& label, const wxString& tooltip) {
    auto* c = new wxCheckBox(panel, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                             wxDefaultValidator, "check");
    c->SetFont(m_font_8pt);
    c->SetLabel(label);
    c->SetToolTip(tooltip);
    return c;
  };
  auto status_box = [&] {
    auto* box = make_text_box(panel, wxID_ANY, wxBORDER_THEME, Chars::digits);
    // This stops typing only; the program can still write the status through the member pointer.
    // The box is created with wxID_ANY, so it has no fixed identifier to look it up by.
    box->SetEditable(false);
    box->SetMaxSize(m_size_control_max);
    box->SetMinSize(m_size_control_min);
    return box;
  };

  m_check_fast_preview =
      check(Primary_Id::check_fast_preview, "Fast Preview",
            "If checked, this option will speed up the download for true 16-bit cameras but the "
            "image quality will be compromised, therefore it should only be used as a "
            "composition or focusing aid.");
  m_text_fast_preview_status = status_box();
  m_check_shutter_state = check(Primary_Id::check_shutter_state, "Shutter State",
                                "This checkbox will open or close the camera mechanical shutter.");
  m_text_shutter_status = status_box();
  m_choice_shutter_mode = make_choice(panel, Primary_Id::choice_shutter_mode, m_size_control_max);
  // Append adds the entry without selecting it, so the choice still has no selection when this
  // method ends.
  m_choice_shutter_mode->Append("Default");
  // The boxes beside the two check boxes start at the same position while both texts fit
  // in 105 pixels; a larger font widens a box rather than squeezing its text.
  for (wxCheckBox* box : {m_check_fast_preview, m_check_shutter_state})
    box->SetMinSize(wxSize(std::max(105, box->GetBestSize().GetWidth()), -1));

  // With proportion 0 the check box keeps the minimum width just set. Best widths of 90 and 98
  // both become 105, so the two status boxes line up; a best width of 120 stays 120 and moves only
  // its own box to the right.
  fast_row->Add(m_check_fast_preview, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
  fast_row->Add(m_text_fast_preview_status, 1, wxEXPAND, 0);
  shutter_row->Add(m_check_shutter_state, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
  // Here the status box keeps its natural width and the mode choice takes the spare space; in the
  // row above, the status box itself stretches.
  shutter_row->Add(m_text_shutter_status, 0, wxEXPAND | wxRIGHT, 3);
  shutter_row->Add(m_choice_shutter_mode, 1, wxEXPAND, 0);
  m_sizer_fast_preview_row->Add(fast_row, 0, wxEXPAND | wxTOP, 3);
  m_sizer_shutter_row->Add(shutter_row, 0, wxEXPAND | wxTOP, 0);
  content->Add(m_sizer_fast_preview_row, 0, wxEXPAND | wxBOTTOM, 3);
  content->Add(m_sizer_shutter_row, 0, wxEXPAND | wxBOTTOM, 3);
  return finish_sub_panel(panel, content, m_sizer_fast_preview);
}

// Builds five label-and-control rows in one panel. Of the row sizers only the DSLR processing one
// is a member, so that row can be hidden by itself, while the other four appear and disappear with
// m_sizer_debayer.
wxBoxSizer* Orvix_Primary_UI::build_debayer_panel(wxWindow* parent) {
  m_sizer_debayer = new wxBoxSizer(wxVERTICAL);
  wxPanel* panel = make_sub_panel(parent);
  auto* content = new wxBoxSizer(wxVERTICAL);
  auto* mode_row = new wxBoxSizer(wxHORIZONTAL);
  auto* bayer_row = new wxBoxSizer(wxHORIZONTAL);
  auto* algorithm_row = new wxBoxSizer(wxHORIZONTAL);
  auto* output_row = new wxBoxSizer(wxHORIZONTAL);
  m_sizer_dslr_processing_row = new wxBoxSizer(wxHORIZONTAL);

  // The pattern choice and its Auto box are created before the mode choice, so the Tab key visits
  // them first although the mode row is shown above them.
  m_choice_bayer_pattern = make_choice(panel, Primary_Id::choice_bayer_pattern, m_size_control_max);
  m_check_bayer_auto = new wxCheckBox(panel, Primary_Id::check_bayer_auto, wxEmptyString,
                                      wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                      "check");
  m_check_bayer_auto->SetFont(m_font_8pt);
  m_check_bayer_auto->SetLabel("Auto");
  auto* mode_label = make_label(panel, "Debayer Mode:");
  auto* bayer_label = make_label(panel, "Bayer Pattern:");
  m_choice_debayer_mode = make_choice(panel, Primary_Id::choice_debayer_mode, m_size_control_max);
  auto* algorithm_label = make_label(panel, "Debayer Algorithm:");
  m_choice_debayer_algorithm =
      make_choice(panel, Primary_Id::choice_debayer_algorithm, m_size_control_max);
  auto* output_label = make_label(panel, "Output Info:");
  m_text_output_info = make_text_box(panel, wxID_ANY, wxBORDER_THEME, Chars::digits);
  m_text_output_info->SetEditable(false);
  m_text_output_info->SetMaxSize(m_size_control_max);
  m_text_output_info->SetMinSize(m_size_control_min);
  auto* dslr_label = make_label(panel, "DSLR Processing:");
  m_choice_dslr_processing =
      make_choice(panel, Primary_Id::choice_dslr_processing, m_size_control_max);

  // All five labels share one width, including that of the DSLR row, so the column stays in place
  // whether or not that row is shown. The count 5 must follow the array.
  qvStaticText* labels[] = {mode_label, bayer_label, algorithm_label, output_label, dslr_label};
  equalise_label_sizes(labels, 5);

  const int label_flags = wxALIGN_CENTER_VERTICAL | wxRIGHT;
  mode_row->Add(mode_label, 0, label_flags, 3);
  mode_row->Add(m_choice_debayer_mode, 1, wxEXPAND | wxALL, 0);
  bayer_row->Add(bayer_label, 0, label_flags, 3);
  bayer_row->Add(m_choice_bayer_pattern, 1, wxEXPAND | wxRIGHT, 3);
  bayer_row->Add(m_check_bayer_auto, 0, wxALIGN_CENTER_VERTICAL, 0);
  algorithm_row->Add(algorithm_label, 0, label_flags, 3);
  algorithm_row->Add(m_choice_debayer_algorithm, 1, wxEXPAND, 0);
  output_row->Add(output_label, 0, label_flags, 3);
  output_row->Add(m_text_output_info, 1, wxEXPAND, 0);
  m_sizer_dslr_processing_row->Add(dslr_label, 0, label_flags, 3);
  m_sizer_dslr_processing_row->Add(m_choice_dslr_processing, 1, wxEXPAND | wxALL, 0);

  // This list sets the order on screen: DSLR processing comes above the output information, which
  // differs from the order of creation and from the label array.
  for (wxBoxSizer* row : {mode_row, bayer_row, algorithm_row, m_sizer_dslr_processing_row,
                          output_row})
    content->Add(row, 0, wxEXPAND | wxBOTTOM, 3);
  // An empty spacer with a 3-pixel top border. It has to be added before finish_sub_panel is
  // called, so that it precedes whatever that call puts into the same sizer.
  panel->GetSizer()->Add(0, 0, 1, wxTOP, 3);
  return finish_sub_panel(panel, content, m_sizer_debayer);
}

// Builds one row for each offset: label, slider, number box. Both rows use local sizers, so they
// can be hidden only together, through m_sizer_roi.
wxBoxSizer* Orvix_Primary_UI::build_roi_panel(wxWindow* parent) {
  m_sizer_roi = new wxBoxSizer(wxVERTICAL);
  wxPanel* panel = make_sub_panel(parent);
  auto* content = new wxBoxSizer(wxVERTICAL);
  auto* horizontal_row = new wxBoxSizer(wxHORIZONTAL);
  auto* vertical_row = new wxBoxSizer(wxHORIZONTAL);

  auto* horizontal_label = make_label(panel, "ROI: Horizontal:");
  auto* vertical_label = make_label(panel, "ROI: Vertical:");
  m_slider_roi_horizontal = make_slider(panel, Primary_Id::slider_roi_horizontal, 0, 100, false);
  m_slider_roi_vertical = make_slider(panel, Primary_Id::slider_roi_vertical, 0, 100, false);
  // Unlike the status and reading boxes of the other panels, these are not made read-only here.
  // They are still created with wxID_ANY, so code handling their text has to recognise them by
  // member pointer and not by a fixed identifier.
  auto offset_box = [&] {
    auto* box = make_text_box(panel, wxID_ANY, wxBORDER_THEME, Chars::digits);
    box->SetMaxSize(m_size_narrow_max);
    box->SetMinSize(m_size_control_min);
    return box;
  };
  // The vertical box is created before the horizontal one, and both come after the sliders, so the
  // Tab key goes through the two sliders first and then reaches the lower box before the upper.
  m_text_roi_vertical = offset_box();
  m_text_roi_horizontal = offset_box();

  qvStaticText* labels[] = {horizontal_label, vertical_label};
  equalise_label_sizes(labels, 2);

  horizontal_row->Add(horizontal_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
  horizontal_row->Add(m_slider_roi_horizontal, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
  horizontal_row->Add(m_text_roi_horizontal, 0, wxEXPAND, 0);
  vertical_row->Add(vertical_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
  vertical_row->Add(m_slider_roi_vertical, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
  vertical_row->Add(m_text_roi_vertical, 0, wxEXPAND | wxALL, 0);

  content->Add(horizontal_row, 0, wxEXPAND | wxBOTTOM, 3);
  content->Add(vertical_row, 0, wxEXPAND | wxBOTTOM, 3);
  panel->GetSizer()->Add(0, 0, 1, wxTOP, 3);
  return finish_sub_panel(panel, content, m_sizer_roi);
}

// Bandwidth and speed each have a member sizer for their row, so a camera offering just one of
// them can be shown with that row alone. Both rows have the same parts: label, slider, read-only
// value and Auto button.
wxBoxSizer* Orvix_Primary_UI::build_usb_panel(wxWindow* parent) {
  m_sizer_usb = new wxBoxSizer(wxVERTICAL);
  wxPanel* panel = make_sub_panel(parent);
  auto* content = new wxBoxSizer(wxVERTICAL);
  m_sizer_usb_bandwidth_row = new wxBoxSizer(wxHORIZONTAL);
  m_sizer_usb_speed_row = new wxBoxSizer(wxHORIZONTAL);

  m_slider_usb_bandwidth = make_slider(panel, Primary_Id::slider_usb_bandwidth, 0, 100, false);
  m_slider_usb_bandwidth->SetMinSize(m_size_control_min);
  m_slider_usb_speed = make_slider(panel, Primary_Id::slider_usb_speed, 0, 100, false);
  m_slider_usb_speed->SetMinSize(m_size_control_min);
  auto reading_box = [&] {
    auto* box = make_text_box(panel, wxID_ANY, wxBORDER_THEME, Chars::digits);
    box->SetEditable(false);
    box->SetMaxSize(m_size_narrow_max);
    box->SetMinSize(m_size_control_min);
    return box;
  };
  m_text_usb_speed = reading_box();
  m_text_usb_bandwidth = reading_box();
  // The Auto buttons get the same minimum and maximum size as the reading boxes, which keeps the
  // narrow columns at the right alike in both rows.
  auto auto_button = [&](int id) {
    auto* b = new wxButton(panel, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                           wxDefaultValidator, "button");
    b->SetFont(m_font_8pt);
    b->SetMaxSize(m_size_narrow_max);
    b->SetMinSize(m_size_control_min);
    b->SetLabel("Auto");
    return b;
  };
  m_button_usb_bandwidth_auto = auto_button(Primary_Id::button_usb_bandwidth_auto);
  m_button_usb_speed_auto = auto_button(Primary_Id::button_usb_speed_auto);
  auto* bandwidth_label = make_label(panel, "USB Bandwidth:");
  auto* speed_label = make_label(panel, "USB Speed:");

  qvStaticText* labels[] = {bandwidth_label, speed_label};
  equalise_label_sizes(labels, 2);

  m_sizer_usb_bandwidth_row->Add(bandwidth_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
  m_sizer_usb_bandwidth_row->Add(m_slider_usb_bandwidth, 1, wxEXPAND | wxRIGHT, 3);
  // Without wxEXPAND the box and the button of this row keep their own height; in the speed row
  // below they stretch to the height of the row.
  m_sizer_usb_bandwidth_row->Add(m_text_usb_bandwidth, 0, wxRIGHT, 3);
  m_sizer_usb_bandwidth_row->Add(m_button_usb_bandwidth_auto, 0, wxALL, 0);
  m_sizer_usb_speed_row->Add(speed_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
  m_sizer_usb_speed_row->Add(m_slider_usb_speed, 1, wxEXPAND | wxRIGHT, 3);
  m_sizer_usb_speed_row->Add(m_text_usb_speed, 0, wxEXPAND | wxRIGHT, 3);
  m_sizer_usb_speed_row->Add(m_button_usb_speed_auto, 0, wxEXPAND | wxALL, 0);

  content->Add(m_sizer_usb_bandwidth_row, 0, wxEXPAND | wxBOTTOM, 3);
  content->Add(m_sizer_usb_speed_row, 0, wxEXPAND | wxBOTTOM, 3);
  panel->GetSizer()->Add(0, 0, 1, wxTOP, 3);
  return finish_sub_panel(panel, content, m_sizer_usb);
}

// Puts the greyscale check box and the dropped-frame counter into one panel, with a member sizer
// for each, so either can be hidden while the other stays.
wxBoxSizer* Orvix_Primary_UI::build_greyscale_panel(wxWindow* parent) {
  m_sizer_greyscale = new wxBoxSizer(wxVERTICAL);
  wxPanel* panel = make_sub_panel(parent);
  auto* content = new wxBoxSizer(wxVERTICAL);
  auto* counter_row = new wxBoxSizer(wxHORIZONTAL);
  m_sizer_greyscale_row = new wxBoxSizer(wxHORIZONTAL);
  m_sizer_dropped_frames_row = new wxBoxSizer(wxHORIZONTAL);

  m_check_greyscale = new wxCheckBox(panel, Primary_Id::check_greyscale, wxEmptyString,
                                     wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                     "check");
  m_check_greyscale->SetFont(m_font_8pt);
  m_check_greyscale->SetLabel("Greyscale Transform");
  m_text_dropped_frames = make_text_box(panel, wxID_ANY, wxBORDER_THEME, Chars::digits);
  m_text_dropped_frames->SetEditable(false);
  m_text_dropped_frames->SetMaxSize(m_size_control_max);
  m_text_dropped_frames->SetMinSize(m_size_control_min);
  // ChangeValue sets the text without sending a text event, which SetValue would do, so no handler
  // runs while the window is still being built.
  m_text_dropped_frames->ChangeValue("0");
  m_button_dropped_frames_reset =
      make_button(panel, Primary_Id::button_dropped_frames_reset, 0, "Reset");
  auto* label = make_label(panel, "Dropped Frames:");
  // There is just one label, so nothing needs equalising; its current size is measured and fixed
  // as its minimum. This must come after the text and font are set, because a later, longer text
  // would not raise the minimum.
  int width = 0;
  int height = 0;
  label->get_size(width, height);
  label->SetMinSize(wxSize(width, height));

  m_sizer_greyscale_row->Add(m_check_greyscale, 0, wxALL, 0);
  counter_row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
  counter_row->Add(m_text_dropped_frames, 1, wxRIGHT, 3);
  counter_row->Add(m_button_dropped_frames_reset, 0, 0, 0);
  m_sizer_dropped_frames_row->Add(counter_row, 1, wxEXPAND | wxALL, 0);

  content->Add(m_sizer_greyscale_row, 0, wxEXPAND | wxBOTTOM, 3);
  content->Add(m_sizer_dropped_frames_row, 0, wxEXPAND | wxBOTTOM, 3);
  panel->GetSizer()->Add(0, 0, 1, wxTOP, 3);
  // The result is not used here because one more item follows: the spacer is added to the outer
  // sizer after the panel and leaves 3 pixels below this last block. The member is returned
  // instead.
  finish_sub_panel(panel, content, m_sizer_greyscale);
  m_sizer_greyscale->Add(0, 0, 1, wxTOP, 3);
  return m_sizer_greyscale;
}
