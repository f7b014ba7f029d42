// The small groups of the control column: capture profiles, histogram, main controls and
// MISC.

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/statline.h>

#include "app/Build_Info.h"
#include "display/Orvix_Histogram.h"
#include "display/qvSlider.h"
#include "display/qvStaticText.h"
#include "display/qvTextCtrl.h"
#include "display/wxPanel_Controls.h"
#include "ui/Orvix_Primary_UI.h"
#include "ui/Primary_UI_Ids.h"

// Puts two member sizers in the group, the placeholder and the real controls, so that either can
// be shown or hidden as a whole. Both are left visible here; choosing between them is not part of
// the build. m_sizer_control_column must already exist.
void Orvix_Primary_UI::build_profiles_group(wxWindow* parent) {
  m_sizer_profiles = new wxBoxSizer(wxVERTICAL);
  m_sizer_profiles_placeholder = new wxBoxSizer(wxVERTICAL);
  auto* group_sizer = new wxBoxSizer(wxVERTICAL);
  auto* profile_row = new wxBoxSizer(wxHORIZONTAL);
  auto* button_row = new wxBoxSizer(wxHORIZONTAL);

  auto* group = new wxPanel_Controls(parent, group_sizer, Primary_Id::group_profiles,
                                     "Controls: Capture Profiles", &m_button_profiles_group);
  // Hands group_sizer to the group, which deletes it together with the sizers nested in it. The
  // controls below are therefore created as children of group, since a sizer may manage only
  // children of its own window.
  group->SetSizer(group_sizer);

  auto* label = make_label(group, "Profile:");
  m_choice_profile = make_choice(group, Primary_Id::choice_profile, m_size_control_max);
  m_choice_profile->SetToolTip(
      "Select a profile to automatically configure Orvix Capture with pre-defined values");
  // The order in which the buttons are created sets the Tab order, while the loop further down
  // sets their order on screen, so moving a line here changes keyboard movement only.
  m_button_profile_new = make_button(group, Primary_Id::button_profile_new, wxBORDER_THEME, "New",
                                     "Click to add a configuration profile");
  m_button_profile_manage = make_button(group, Primary_Id::button_profile_manage, wxBORDER_THEME,
                                        "Manage", "Click to manage configuration profiles");
  m_button_profile_save = make_button(group, Primary_Id::button_profile_save, wxBORDER_THEME,
                                      "Save",
                                      "Click to save current configuration to active profile");
  m_button_profile_load = make_button(group, Primary_Id::button_profile_load, wxBORDER_THEME,
                                      "Load", "Click to load profile settings");
  auto* placeholder = make_placeholder_label(group);

  m_sizer_profiles_placeholder->Add(placeholder, 0, wxTOP | wxBOTTOM, 10);
  // The label keeps its width and the choice takes the rest. In the button row every button has
  // proportion 1, so a row 400 pixels wide gives each of the four 100, as long as their minimum
  // sizes allow it.
  profile_row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
  profile_row->Add(m_choice_profile, 1, wxEXPAND | wxALL, 0);
  // Left to right New, Load, Save, Manage: not the order of creation.
  for (wxButton* b : {m_button_profile_new, m_button_profile_load, m_button_profile_save,
                      m_button_profile_manage})
    button_row->Add(b, 1, wxEXPAND | wxALL, 0);
  m_sizer_profiles->Add(profile_row, 0, wxEXPAND, 0);
  m_sizer_profiles->Add(button_row, 0, wxEXPAND | wxTOP, 3);

  // The placeholder stands above the controls here, whereas build_main_group puts it below them.
  group_sizer->Add(m_sizer_profiles_placeholder, 0, wxALIGN_CENTER_HORIZONTAL, 0);
  // The margin of 5 leaves out the top, so the first row sits directly under whatever precedes it
  // in the group.
  group_sizer->Add(m_sizer_profiles, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
  m_sizer_control_column->Add(group, 0, wxEXPAND, 0);
}

// Wraps one Orvix_Histogram in a titled group. preview_screen_mode is passed on and not read here;
// it points to a const atomic, so the histogram can follow the mode through it but cannot change
// it.
void Orvix_Primary_UI::build_histogram_group(wxWindow* parent,
                                             const std::atomic<int32_t>* preview_screen_mode) {
  m_sizer_histogram = new wxBoxSizer(wxVERTICAL);
  auto* group_sizer = new wxBoxSizer(wxVERTICAL);
  auto* group = new wxPanel_Controls(parent, group_sizer, Primary_Id::group_histogram,
                                     "Controls: Histogram", &m_button_histogram_group);
  group->SetSizer(group_sizer);

  // m_capture_state and m_main_settings are handed over as they stand, so they must be set before
  // this call. The last argument is the address of a member, which makes that flag shared between
  // this class and the histogram.
  m_histogram = new Orvix_Histogram(group, m_capture_state, m_main_settings, preview_screen_mode,
                                    &m_histogram_restart_pending);
  m_sizer_histogram->Add(m_histogram, 0, wxEXPAND, 0);
  group_sizer->Add(m_sizer_histogram, 0, wxEXPAND, 0);

  // Layout places the children at the group's present size, then Fit shrinks or grows the group to
  // the minimum its sizer asks for, before the column takes it in.
  group->Layout();
  group_sizer->Fit(group);
  m_sizer_control_column->Add(group, 0, wxEXPAND, 0);
}

// Joins the rows from build_main_rows with a placeholder under them. The row sizers and the
// placeholder sizer are members, so later code can switch between them without rebuilding the
// group.
void Orvix_Primary_UI::build_main_group(wxWindow* parent) {
  m_sizer_main_placeholder = new wxBoxSizer(wxVERTICAL);
  auto* group_sizer = new wxBoxSizer(wxVERTICAL);
  auto* group = new wxPanel_Controls(parent, group_sizer, Primary_Id::group_main, "Controls: Main",
                                     &m_button_main_group);
  group->SetSizer(group_sizer);

  // The group is passed as parent and must exist first, because the controls made inside have to
  // be children of the window whose sizer will hold them.
  group_sizer->Add(build_main_rows(group), 0, wxEXPAND | wxALL, 0);

  auto* placeholder = make_placeholder_label(group);
  m_sizer_main_placeholder->Add(placeholder, 0, wxTOP | wxBOTTOM, 10);
  group_sizer->Add(m_sizer_main_placeholder, 0, wxALIGN_CENTER_HORIZONTAL, 0);

  m_sizer_control_column->Add(group, 0, wxEXPAND | wxRIGHT, 0);
}

// Works like build_software_controls_panel: a table of four rows, one loop to create, one to
// place. Here each row sizer is a member, so any single control can be hidden with its label and
// value box.
wxBoxSizer* Orvix_Primary_UI::build_main_rows(wxWindow* parent) {
  auto* outer = new wxBoxSizer(wxVERTICAL);
  auto* inner = new wxBoxSizer(wxVERTICAL);
  m_sizer_gamma_row = new wxBoxSizer(wxHORIZONTAL);
  m_sizer_brightness_row = new wxBoxSizer(wxHORIZONTAL);
  m_sizer_contrast_row = new wxBoxSizer(wxHORIZONTAL);
  m_sizer_sharpness_row = new wxBoxSizer(wxHORIZONTAL);

  // As in the software controls, slider and box are addresses of member pointers to be filled by
  // the loop, but the box is a qvTextCtrl and comes from make_value_box.
  struct Row {
    const char* label;
    int slider_id;
    int box_id;
    wxBoxSizer* row;
    qvSlider** slider;
    qvTextCtrl** box;
    qvStaticText* made_label = nullptr;
  };
  // The table order is also the order on screen, because the placing loop adds each row to inner
  // as it goes.
  Row rows[] = {
      {"Gamma:", Primary_Id::slider_gamma, Primary_Id::text_gamma, m_sizer_gamma_row,
       &m_slider_gamma, &m_text_gamma},
      {"Brightness:", Primary_Id::slider_brightness, Primary_Id::text_brightness,
       m_sizer_brightness_row, &m_slider_brightness, &m_text_brightness},
      {"Contrast:", Primary_Id::slider_contrast, Primary_Id::text_contrast, m_sizer_contrast_row,
       &m_slider_contrast, &m_text_contrast},
      {"Sharpness:", Primary_Id::slider_sharpness, Primary_Id::text_sharpness,
       m_sizer_sharpness_row, &m_slider_sharpness, &m_text_sharpness},
  };
  // Taking each Row by reference lets the label pointer survive into the array below. Within a row
  // the slider is created before its box, so Tab reaches them in that order.
  for (Row& r : rows) {
    r.made_label = make_label(parent, r.label);
    *r.slider = make_slider(parent, r.slider_id, 0, 100, false);
    *r.box = make_value_box(parent, r.box_id, Chars::decimals, m_size_value_max);
  }

  qvStaticText* labels[] = {rows[0].made_label, rows[1].made_label, rows[2].made_label,
                            rows[3].made_label};
  // Needs the labels from the loop above, so it cannot move before it. The 4 must match the number
  // of elements in the array.
  equalise_label_sizes(labels, 4);

  for (Row& r : rows) {
    r.row->Add(r.made_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
    r.row->Add(*r.slider, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
    r.row->Add(*r.box, 0, wxEXPAND, 0);
    inner->Add(r.row, 0, wxEXPAND | wxBOTTOM, 3);
  }
  // The outer sizer exists to give all rows one side margin of 5; build_main_group then adds it
  // with no border of its own.
  outer->Add(inner, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
  return outer;
}

// Holds no placeholder, unlike the profiles and main groups: the rows from build_misc_rows are its
// whole content, reachable as a unit through m_sizer_misc.
void Orvix_Primary_UI::build_misc_group(wxWindow* parent) {
  auto* group_sizer = new wxBoxSizer(wxVERTICAL);
  auto* group = new wxPanel_Controls(parent, group_sizer, Primary_Id::group_misc, "Controls: MISC",
                                     &m_button_misc_group);
  group->SetSizer(group_sizer);

  m_sizer_misc = new wxBoxSizer(wxVERTICAL);
  m_sizer_misc->Add(build_misc_rows(group), 0, wxEXPAND | wxALL, 0);
  group_sizer->Add(m_sizer_misc, 0, wxEXPAND, 0);

  // The same pair as in build_histogram_group; it has to follow the last Add, or the group would
  // be fitted to unfinished content.
  group->Layout();
  group_sizer->Fit(group);
  m_sizer_control_column->Add(group, 0, wxEXPAND | wxRIGHT, 0);
}

// Creates the buttons, the two note lines and the two rules, then stacks them in an order of its
// own. The caller must add the returned sizer to a layout, which then takes ownership of it.
wxBoxSizer* Orvix_Primary_UI::build_misc_rows(wxWindow* parent) {
  auto* outer = new wxBoxSizer(wxVERTICAL);
  auto* inner = new wxBoxSizer(wxVERTICAL);

  // Gives the three buttons the same font, border and width limit. It refers to the local parent,
  // so it is usable only during this method.
  auto button = [&](int id, const wxString& label) {
    auto* b = new wxButton(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                           wxBORDER_THEME, wxDefaultValidator, "button");
    b->SetFont(m_font_8pt);
    b->SetMaxSize(m_size_control_max);
    b->SetLabel(label);
    return b;
  };
  m_button_check_version = button(Primary_Id::button_check_version, "Check for New Version");
  m_button_donate = button(Primary_Id::button_donate, "Donate Information");
  m_button_contact = button(Primary_Id::button_contact, "Contact Developer");

  // The sentence is split into two labels so that each half is centred by itself. FromUTF8 reads
  // the product name as UTF-8 whatever the system's locale is.
  auto* note_1 = new qvStaticText(parent, wxID_ANY, "Please consider donating to the", true);
  auto* note_2 =
      new qvStaticText(parent, wxID_ANY, wxString::FromUTF8(ovx_product_name) + " project.", true);
  note_1->set_font(m_font_9pt);
  note_2->set_font(m_font_9pt);
  auto* line_1 = new wxStaticLine(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                  wxLI_HORIZONTAL, "staticLine");
  auto* line_2 = new wxStaticLine(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                  wxLI_HORIZONTAL, "staticLine");

  // line_2 is the upper rule and line_1 the lower one. The 8 pixels lie outside the rules and the
  // 5 between rule and text, so the notes read as one framed block.
  inner->Add(line_2, 0, wxEXPAND | wxTOP, 8);
  inner->Add(note_1, 0, wxTOP | wxALIGN_CENTER_HORIZONTAL, 5);
  inner->Add(note_2, 0, wxBOTTOM | wxALIGN_CENTER_HORIZONTAL, 5);
  inner->Add(line_1, 0, wxEXPAND | wxBOTTOM, 8);
  // The donate button comes first here although the version button was created first. The first
  // two leave 3 pixels below themselves and the last leaves none.
  inner->Add(m_button_donate, 0, wxEXPAND | wxBOTTOM, 3);
  inner->Add(m_button_check_version, 0, wxEXPAND | wxBOTTOM, 3);
  inner->Add(m_button_contact, 0, wxEXPAND | wxBOTTOM, 0);

  outer->Add(inner, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
  return outer;
}
