// The colour group: the camera's colour controls as slider rows with typed-value boxes, the
// camera's white-balance buttons and the program's own software white balance.

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "display/qvSlider.h"
#include "display/qvStaticText.h"
#include "display/qvTextCtrl.h"
#include "display/wxPanel_Controls.h"
#include "ui/Orvix_Primary_UI.h"
#include "ui/Primary_UI_Ids.h"

// Builds the colour section: eight slider rows driven by a table, the camera's two white-balance
// buttons, and a bordered panel for the software white balance. build_colour_group creates the
// group panel, lets build_colour_rows fill it, which in turn calls build_ovx_auto_wb_panel, and
// then appends the group to m_sizer_control_column. Widgets and row sizers end up in members,
// while the table that ties them together lives only during the build. Fonts, size members and the
// column sizer must exist beforehand.
void Orvix_Primary_UI::build_colour_group(wxWindow* parent) {
  m_sizer_colour_placeholder = new wxBoxSizer(wxVERTICAL);
  auto* group_sizer = new wxBoxSizer(wxVERTICAL);
  auto* group = new wxPanel_Controls(parent, group_sizer, Primary_Id::group_colour,
                                     "Controls: Colour", &m_button_colour_group);
  group->SetSizer(group_sizer);

  group_sizer->Add(build_colour_rows(group), 0, wxEXPAND | wxALL, 0);

  // Unlike most groups, the placeholder comes after the controls.
  m_sizer_colour_placeholder->Add(make_placeholder_label(group), 0, wxALL, 0);
  group_sizer->Add(m_sizer_colour_placeholder, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 10);

  // Both calls must come after the rows and the placeholder have been added, since Fit sizes the
  // group to the minimum its sizer needs at that moment.
  group->Layout();
  group_sizer->Fit(group);
  m_sizer_control_column->Add(group, 0, wxEXPAND, 0);
}

wxBoxSizer* Orvix_Primary_UI::build_colour_rows(wxWindow* parent) {
  auto* returned = new wxBoxSizer(wxVERTICAL);
  auto* content = new wxBoxSizer(wxVERTICAL);
  auto* button_row = new wxBoxSizer(wxHORIZONTAL);
  // The row sizers must be created before the table below, which copies these pointers. The slider
  // and box members are stored by address instead and may still be unset at that point.
  m_sizer_hue_row = new wxBoxSizer(wxHORIZONTAL);
  m_sizer_saturation_row = new wxBoxSizer(wxHORIZONTAL);
  m_sizer_wb_general_row = new wxBoxSizer(wxHORIZONTAL);
  m_sizer_wb_red_row = new wxBoxSizer(wxHORIZONTAL);
  m_sizer_wb_green_row = new wxBoxSizer(wxHORIZONTAL);
  m_sizer_wb_blue_row = new wxBoxSizer(wxHORIZONTAL);
  m_sizer_colour_temp_row = new wxBoxSizer(wxHORIZONTAL);
  m_sizer_colour_tint_row = new wxBoxSizer(wxHORIZONTAL);
  m_sizer_auto_wb = new wxBoxSizer(wxVERTICAL);
  m_sizer_one_touch = new wxBoxSizer(wxVERTICAL);
  m_sizer_ovx_auto_wb = new wxBoxSizer(wxVERTICAL);

  // One entry describes one row, and three loops use it: the first creates the widgets, the second
  // fills the row sizer, the third stacks the rows. The table order is therefore both the screen
  // order and the Tab order.
  struct Row {
    const char* label;
    int slider_id;
    int box_id;
    bool not_available;  // white-balance boxes show and keep "NA" until a camera says more
    wxBoxSizer* row;
    // Address of the member that receives the slider; it may be dereferenced for use only after
    // the creation loop has run.
    qvSlider** slider;
    qvTextCtrl** box;
    // Left out of the entries below, so it starts as null and is filled by the creation loop.
    qvStaticText* made_label = nullptr;
  };
  // The identifiers do not follow the row order (hue before saturation, green before blue).
  Row rows[] = {
      {"Hue:", Primary_Id::slider_hue, Primary_Id::text_hue, false, m_sizer_hue_row, &m_slider_hue,
       &m_text_hue},
      {"Saturation:", Primary_Id::slider_saturation, Primary_Id::text_saturation, false,
       m_sizer_saturation_row, &m_slider_saturation, &m_text_saturation},
      {"WB General:", Primary_Id::slider_wb_general, Primary_Id::text_wb_general, true,
       m_sizer_wb_general_row, &m_slider_wb_general, &m_text_wb_general},
      {"WB Red:", Primary_Id::slider_wb_red, Primary_Id::text_wb_red, true, m_sizer_wb_red_row,
       &m_slider_wb_red, &m_text_wb_red},
      {"WB Green:", Primary_Id::slider_wb_green, Primary_Id::text_wb_green, true,
       m_sizer_wb_green_row, &m_slider_wb_green, &m_text_wb_green},
      {"WB Blue:", Primary_Id::slider_wb_blue, Primary_Id::text_wb_blue, true, m_sizer_wb_blue_row,
       &m_slider_wb_blue, &m_text_wb_blue},
      {"Colour Temp:", Primary_Id::slider_colour_temp, Primary_Id::text_colour_temp, false,
       m_sizer_colour_temp_row, &m_slider_colour_temp, &m_text_colour_temp},
      {"Colour Tint:", Primary_Id::slider_colour_tint, Primary_Id::text_colour_tint, false,
       m_sizer_colour_tint_row, &m_slider_colour_tint, &m_text_colour_tint},
  };
  for (Row& r : rows) {
    r.made_label = make_label(parent, r.label);
    *r.slider = make_slider(parent, r.slider_id, 0, 100, false);
    *r.box = make_value_box(parent, r.box_id, Chars::decimals, m_size_value_max);
    // The box must already exist here, so this follows its creation. Of the eight rows, the four
    // labelled WB take this branch.
    if (r.not_available) (*r.box)->set_stored_value("NA");
  }

  m_button_auto_wb =
      make_button(parent, Primary_Id::button_auto_wb, wxBORDER_THEME, "Auto WB: ON");
  m_button_one_touch =
      make_button(parent, Primary_Id::button_one_touch, wxBORDER_THEME, "One Touch");

  qvStaticText* labels[8];
  // The number 8 appears in the array size, this loop and the call below; a row added to the table
  // needs all three raised, or its label is left out.
  for (int i = 0; i < 8; ++i) labels[i] = rows[i].made_label;
  equalise_label_sizes(labels, 8);

  m_sizer_ovx_auto_wb->Add(build_ovx_auto_wb_panel(parent), 0, wxEXPAND | wxTOP, 3);

  for (Row& r : rows) {
    r.row->Add(r.made_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
    r.row->Add(*r.slider, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
    r.row->Add(*r.box, 0, wxEXPAND, 0);
  }
  // Each button has its own sizer and both share the row equally; if one sizer is hidden, the
  // other button gets the full width.
  m_sizer_auto_wb->Add(m_button_auto_wb, 1, wxEXPAND, 0);
  m_sizer_one_touch->Add(m_button_one_touch, 1, wxEXPAND, 0);
  button_row->Add(m_sizer_auto_wb, 1, wxEXPAND | wxBOTTOM, 0);
  button_row->Add(m_sizer_one_touch, 1, wxEXPAND | wxBOTTOM, 0);

  for (Row& r : rows) content->Add(r.row, 0, wxEXPAND | wxBOTTOM, 3);
  content->Add(button_row, 0, wxEXPAND | wxBOTTOM, 3);
  content->Add(m_sizer_ovx_auto_wb, 0, wxEXPAND | wxBOTTOM, 3);
  returned->Add(content, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
  return returned;
}

// Builds the software white-balance controls on their own bordered panel and wraps it in a sizer,
// because the caller adds a sizer and not a window.
wxBoxSizer* Orvix_Primary_UI::build_ovx_auto_wb_panel(wxWindow* parent) {
  auto* panel = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxTAB_TRAVERSAL | wxBORDER_THEME, "panel");
  auto* panel_sizer = new wxBoxSizer(wxVERTICAL);
  panel->SetSizer(panel_sizer);
  auto* row = new wxBoxSizer(wxHORIZONTAL);

  m_button_ovx_auto_wb =
      make_button(panel, Primary_Id::button_ovx_auto_wb, wxBORDER_THEME, "Ovx Auto WB: OFF");
  auto check = [&](int id, const wxString& label) {
    auto* c = new wxCheckBox(panel, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                             wxDefaultValidator, "check");
    c->SetFont(m_font_8pt);
    c->SetValue(false);
    // Both options start unchecked and greyed out, matching the OFF on the button. Code that turns
    // the function on has to enable them itself.
    c->Disable();
    c->SetLabel(label);
    return c;
  };
  m_check_ovx_wb_apply_saved = check(Primary_Id::check_ovx_wb_apply_saved, "Apply to saved data");
  m_check_ovx_wb_brightness =
      check(Primary_Id::check_ovx_wb_brightness, "Brightness Compensation");

  row->Add(m_button_ovx_auto_wb, 1, wxEXPAND, 0);
  row->Add(m_check_ovx_wb_apply_saved, 0, wxEXPAND, 0);
  panel_sizer->Add(row, 0, wxEXPAND | wxALL, 5);
  panel_sizer->Add(m_check_ovx_wb_brightness, 0, wxEXPAND | wxLEFT, 5);

  auto* returned = new wxBoxSizer(wxVERTICAL);
  returned->Add(panel, 0, wxEXPAND | wxALL, 0);
  return returned;
}
