// The preview controls group: what changes only the live display, not the camera: the
// 16-bit display mapping, the display performance level and the non-destructive software
// controls.

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "display/qvSlider.h"
#include "display/qvStaticText.h"
#include "display/wxPanel_Controls.h"
#include "ui/Orvix_Primary_UI.h"
#include "ui/Primary_UI_Ids.h"

namespace {

// Centres a label on its row's height and applies the border given to Add on the right side alone,
// so the 3 passed with it becomes the gap before the next control.
const int label_flags = wxALIGN_CENTER_VERTICAL | wxRIGHT;

}  // namespace

// Builds the group from the outside in: the titled panel, a member sizer for each of the three
// sections, then the placeholder. Each section comes from its own build method, which makes its
// controls and returns a sizer to be placed here. m_sizer_control_column must exist before the
// call, because the finished group is appended to it.
void Orvix_Primary_UI::build_preview_group(wxWindow* parent) {
  m_sizer_preview_placeholder = new wxBoxSizer(wxVERTICAL);
  auto* group_sizer = new wxBoxSizer(wxVERTICAL);
  auto* group = new wxPanel_Controls(parent, group_sizer, Primary_Id::group_preview,
                                     "Controls: Preview Controls", &m_button_preview_group);
  // From here the group owns group_sizer, and with it every sizer added below, so none of them may
  // be deleted by hand.
  group->SetSizer(group_sizer);

  // These three wrappers are members, so a whole section can be reached through one pointer after
  // the build, while the sub panels inside them stay local to their build methods.
  m_sizer_software_controls = new wxBoxSizer(wxVERTICAL);
  m_sizer_display_performance = new wxBoxSizer(wxVERTICAL);
  m_sizer_display_transform = new wxBoxSizer(wxVERTICAL);
  // Creation order does not decide the place on screen: the label is made first but goes to the
  // bottom of the group.
  auto* placeholder = make_placeholder_label(group);

  m_sizer_display_transform->Add(build_display_transform_panel(group), 0, wxEXPAND | wxBOTTOM, 0);
  m_sizer_display_performance->Add(build_display_performance_panel(group), 0,
                                   wxEXPAND | wxBOTTOM, 0);
  m_sizer_software_controls->Add(build_software_controls_panel(group), 0, wxEXPAND | wxALL, 0);
  m_sizer_preview_placeholder->Add(placeholder, 0, wxTOP | wxBOTTOM, 10);

  // The order of these calls is the order from top to bottom. The border is 0, so wxBOTTOM adds no
  // gap here and the spacing comes from inside the sections.
  group_sizer->Add(m_sizer_display_transform, 0, wxEXPAND, 0);
  group_sizer->Add(m_sizer_display_performance, 0, wxEXPAND | wxBOTTOM, 0);
  group_sizer->Add(m_sizer_software_controls, 0, wxEXPAND | wxBOTTOM, 0);
  group_sizer->Add(m_sizer_preview_placeholder, 0, wxALIGN_CENTER_HORIZONTAL, 0);

  // Proportion 0 leaves the group at its own height in the column, and wxEXPAND stretches it to
  // the column's width.
  m_sizer_control_column->Add(group, 0, wxEXPAND, 0);
}

// Makes the controls first, then fills the rows, then stacks the rows in content, and only after
// finish_sub_panel hides the endpoint row. The returned sizer is not yet in any layout, so the
// caller has to add it to one.
wxBoxSizer* Orvix_Primary_UI::build_display_transform_panel(wxWindow* parent) {
  wxPanel* panel = make_sub_panel(parent);
  auto* content = new wxBoxSizer(wxVERTICAL);
  auto* transform_row = new wxBoxSizer(wxHORIZONTAL);
  auto* coefficient_row = new wxBoxSizer(wxHORIZONTAL);
  auto* brightness_row = new wxBoxSizer(wxHORIZONTAL);
  // A member, unlike the other three rows, because the row is hidden below and has to be found
  // again to be shown.
  m_sizer_endpoint_row = new wxBoxSizer(wxHORIZONTAL);

  auto* transform_label = make_label(panel, "16-Bit Display Transform:");
  auto* coefficient_label = make_label(panel, "Transform Coefficient:");
  auto* brightness_label = make_label(panel, "16-Bit Brightness:");
  m_choice_display_transform =
      make_choice(panel, Primary_Id::choice_display_transform, m_size_control_max);
  m_slider_transform_coefficient =
      make_slider(panel, Primary_Id::slider_transform_coefficient, 0, 100, true);
  // The count of 0 and the null array mean the list starts with no entries, so it has to be filled
  // before anything can be selected.
  m_choice_brightness_16bit = new wxChoice(panel, Primary_Id::choice_brightness_16bit,
                                           wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                                           wxDefaultValidator, "choice");
  m_choice_brightness_16bit->SetMaxSize(m_size_control_max);
  m_choice_brightness_16bit->SetMinSize(m_size_control_min);
  m_choice_brightness_16bit->SetFont(m_font_8pt);
  m_choice_brightness_16bit->SetToolTip("Non-destructive Incremental 16-bit brightness control.");
  // wxTE_PROCESS_ENTER makes the box send an event when Enter is pressed. A handler for typed
  // values depends on this flag, here and in the trim box.
  m_text_transform_coefficient =
      make_text_box(panel, Primary_Id::text_transform_coefficient,
                    wxBORDER_THEME | wxTE_PROCESS_ENTER, Chars::decimals);
  m_text_transform_coefficient->SetMaxSize(m_size_narrow_max);
  m_text_transform_coefficient->SetMinSize(m_size_control_min);
  m_check_endpoint_control = new wxCheckBox(panel, Primary_Id::check_endpoint_control,
                                            wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                            wxDefaultValidator, "check");
  m_check_endpoint_control->SetFont(m_font_8pt);
  m_check_endpoint_control->SetLabel("Endpoint Control");
  m_text_endpoint_trim = make_text_box(panel, Primary_Id::text_endpoint_trim,
                                       wxBORDER_THEME | wxTE_PROCESS_ENTER, Chars::decimals);
  m_text_endpoint_trim->SetMaxSize(m_size_narrow_max);
  m_text_endpoint_trim->SetMinSize(m_size_control_min);
  m_button_apply_trim = new wxButton(panel, Primary_Id::button_apply_trim, wxEmptyString,
                                     wxDefaultPosition, wxDefaultSize, wxBORDER_THEME,
                                     wxDefaultValidator, "button");
  m_button_apply_trim->SetFont(m_font_8pt);
  m_button_apply_trim->SetMinSize(m_size_control_min);
  m_button_apply_trim->SetLabel("Apply Trim");

  // In each row the label has proportion 0 and keeps its width, while the control with proportion
  // 1 takes what is left.
  transform_row->Add(transform_label, 0, label_flags, 3);
  transform_row->Add(m_choice_display_transform, 1, wxALL, 0);
  coefficient_row->Add(coefficient_label, 0, label_flags, 3);
  // The slider alone stretches. The text box after it has proportion 0, so a wider column
  // lengthens the slider and not the box.
  coefficient_row->Add(m_slider_transform_coefficient, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
  coefficient_row->Add(m_text_transform_coefficient, 0, wxEXPAND, 0);
  brightness_row->Add(brightness_label, 0, label_flags, 3);
  brightness_row->Add(m_choice_brightness_16bit, 1, wxALL, 0);
  // The trim box and the button both have proportion 1, so the width left by the check box is
  // shared between them by equal weight.
  m_sizer_endpoint_row->Add(m_check_endpoint_control, 0, label_flags, 3);
  m_sizer_endpoint_row->Add(m_text_endpoint_trim, 1, wxEXPAND | wxRIGHT, 3);
  m_sizer_endpoint_row->Add(m_button_apply_trim, 1, 0, 0);

  // An empty spacer that takes up spare height above the rows. With no height to spare it still
  // leaves its 3 pixel top border.
  content->Add(0, 0, 1, wxEXPAND | wxTOP, 3);
  // This list sets the order on screen, which puts brightness above the coefficient although the
  // rows were filled the other way round.
  for (wxBoxSizer* row : {transform_row, brightness_row, coefficient_row, m_sizer_endpoint_row})
    content->Add(row, 0, wxEXPAND | wxBOTTOM, 3);

  // The result is kept instead of being returned at once, since the endpoint controls still have
  // to be sized and hidden once the sub panel is finished.
  wxBoxSizer* returned = finish_sub_panel(panel, content, new wxBoxSizer(wxVERTICAL));
  // The endpoint row keeps its place in the layout but stays invisible until the behaviour
  // shows it. Hidden, its controls are never laid out, so they take their own sizes first:
  // the toolkit refuses to draw a check box narrower than its text.
  for (wxWindow* w : {static_cast<wxWindow*>(m_check_endpoint_control),
                      static_cast<wxWindow*>(m_text_endpoint_trim),
                      static_cast<wxWindow*>(m_button_apply_trim)})
    w->SetSize(w->GetEffectiveMinSize());
  // Hides every window in the row at once. To bring the row back, call ShowItems(true) and then
  // lay out the panel again, as showing alone does not move the other rows.
  m_sizer_endpoint_row->ShowItems(false);
  return returned;
}

// Stacks the check box, the slider row and the text box, and fills the three matching members. The
// tick is set during the build, so the section starts out as active.
wxBoxSizer* Orvix_Primary_UI::build_display_performance_panel(wxWindow* parent) {
  wxPanel* panel = make_sub_panel(parent);
  auto* content = new wxBoxSizer(wxVERTICAL);
  auto* performance_row = new wxBoxSizer(wxHORIZONTAL);

  auto* label = make_label(panel, "Display Performance:");
  m_slider_display_performance =
      make_slider(panel, Primary_Id::slider_display_performance, 0, 5, true);
  m_check_display_performance = new wxCheckBox(panel, Primary_Id::check_display_performance,
                                               wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                               wxDefaultValidator, "check");
  m_check_display_performance->SetFont(m_font_8pt);
  m_check_display_performance->SetValue(true);  // sends no event
  m_check_display_performance->SetLabel("Active");
  // With wxID_ANY the toolkit picks the id at run time, so this box can be identified only through
  // its member pointer, unlike the slider and the check box.
  m_text_display_performance = make_text_box(panel, wxID_ANY, wxBORDER_THEME | wxTE_PROCESS_ENTER,
                                             Chars::digits);
  m_text_display_performance->SetMaxSize(m_size_control_max);
  m_text_display_performance->SetMinSize(m_size_control_min);

  performance_row->Add(label, 0, label_flags, 3);
  performance_row->Add(m_slider_display_performance, 1, wxALIGN_CENTER_VERTICAL | wxALL, 0);
  content->Add(m_check_display_performance, 0, wxEXPAND | wxBOTTOM, 5);
  content->Add(performance_row, 0, wxEXPAND | wxBOTTOM, 3);
  // Proportion 1 in a vertical sizer lets the box take spare height, within the maximum size set
  // above.
  content->Add(m_text_display_performance, 1, wxEXPAND | wxBOTTOM, 3);

  // The spacer goes into the outer sizer before finish_sub_panel receives it.
  // build_display_transform_panel instead keeps its spacer inside content and hands over an empty
  // outer sizer.
  auto* returned = new wxBoxSizer(wxVERTICAL);
  returned->Add(0, 0, 1, wxEXPAND | wxTOP, 3);
  return finish_sub_panel(panel, content, returned);
}

// Builds four slider rows from one table in two passes: the first makes the widgets, the second
// places them, with the label sizes evened out in between. The two check boxes are made separately
// above the table.
wxBoxSizer* Orvix_Primary_UI::build_software_controls_panel(wxWindow* parent) {
  wxPanel* panel = make_sub_panel(parent);
  auto* content = new wxBoxSizer(wxVERTICAL);
  // The apply and gain rows are members and can be shown or hidden as units later. The gamma,
  // brightness and contrast rows are local and remain reachable only through their controls.
  m_sizer_software_apply_row = new wxBoxSizer(wxHORIZONTAL);
  m_sizer_software_gain_row = new wxBoxSizer(wxHORIZONTAL);
  auto* gamma_row = new wxBoxSizer(wxHORIZONTAL);
  auto* brightness_row = new wxBoxSizer(wxHORIZONTAL);
  auto* contrast_row = new wxBoxSizer(wxHORIZONTAL);

  // Captures the local panel by reference, so it may be called only while this method runs and
  // must not be stored as a handler.
  auto check = [&](int id, const wxString& label) {
    auto* c = new wxCheckBox(panel, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                             wxDefaultValidator, "check");
    c->SetFont(m_font_8pt);
    c->SetLabel(label);
    return c;
  };
  m_check_software_controls =
      check(Primary_Id::check_software_controls, "Software Controls (Non Destructive)");
  m_check_software_apply_saved =
      check(Primary_Id::check_software_apply_saved, "Apply to Saved Data");

  // One table line per row. slider and box point at the class's member pointers, so the loop can
  // store each new widget straight in its member; made_label stays null until that loop has run.
  struct Row {
    const char* label;
    int slider_id;
    int box_id;
    wxBoxSizer* row;
    qvSlider** slider;
    wxTextCtrl** box;
    qvStaticText* made_label = nullptr;
  };
  // The box numbers do not follow the slider order.
  Row rows[] = {
      {"Gamma:", Primary_Id::slider_software_gamma, Primary_Id::text_software_gamma, gamma_row,
       &m_slider_software_gamma, &m_text_software_gamma},
      {"Brightness:", Primary_Id::slider_software_brightness,
       Primary_Id::text_software_brightness, brightness_row, &m_slider_software_brightness,
       &m_text_software_brightness},
      {"Contrast:", Primary_Id::slider_software_contrast, Primary_Id::text_software_contrast,
       contrast_row, &m_slider_software_contrast, &m_text_software_contrast},
      {"Gain:", Primary_Id::slider_software_gain, Primary_Id::text_software_gain,
       m_sizer_software_gain_row, &m_slider_software_gain, &m_text_software_gain},
  };
  // The loop variable must be a reference: with a copy, made_label would be lost and the array
  // below would hold null pointers.
  for (Row& r : rows) {
    r.made_label = make_label(panel, r.label);
    *r.slider = make_slider(panel, r.slider_id, 0, 100, true);
    *r.box = make_text_box(panel, r.box_id, wxBORDER_THEME | wxTE_PROCESS_ENTER, Chars::decimals);
    (*r.box)->SetMaxSize(m_size_value_max);
    (*r.box)->SetMinSize(m_size_value_min);
  }
  qvStaticText* labels[] = {rows[0].made_label, rows[1].made_label, rows[2].made_label,
                            rows[3].made_label};
  // The 4 is the length of labels. A fifth table line needs a fifth array element and a 5 here.
  equalise_label_sizes(labels, 4);

  for (Row& r : rows) {
    r.row->Add(r.made_label, 0, label_flags, 3);
    r.row->Add(*r.slider, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
    r.row->Add(*r.box, 0, wxEXPAND, 0);
  }
  m_sizer_software_apply_row->Add(m_check_software_apply_saved, 0, wxEXPAND | wxBOTTOM, 3);

  content->Add(0, 0, 1, wxEXPAND | wxTOP, 3);
  content->Add(m_check_software_controls, 0, wxEXPAND | wxBOTTOM, 3);
  // Gain is last in the table but stands above gamma on screen, because this list and not the
  // table sets the order.
  for (wxBoxSizer* row : {m_sizer_software_apply_row, m_sizer_software_gain_row, gamma_row,
                          brightness_row, contrast_row})
    content->Add(row, 0, wxEXPAND | wxBOTTOM, 3);

  auto* returned = new wxBoxSizer(wxVERTICAL);
  returned->Add(0, 0, 1, wxEXPAND | wxTOP, 3);
  // The return value is not needed, as the method goes on with its own outer sizer. One spacer is
  // added before this call and one after it, both with proportion 1, so they share spare height
  // evenly.
  finish_sub_panel(panel, content, returned);
  returned->Add(0, 0, 1, wxEXPAND | wxTOP, 3);
  return returned;
}
