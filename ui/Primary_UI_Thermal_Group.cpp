// The thermal group: what a cooled camera offers, from the cooler update period to the
// sensor temperature and its sensor choice.

#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "display/qvSlider.h"
#include "display/qvStaticText.h"
#include "display/wxPanel_Controls.h"
#include "ui/Orvix_Primary_UI.h"
#include "ui/Primary_UI_Ids.h"

// Puts the rows from build_thermal_rows above a placeholder and appends the group to
// m_sizer_control_column, which must exist by then. Both parts stay visible here.
void Orvix_Primary_UI::build_thermal_group(wxWindow* parent) {
  m_sizer_thermal_placeholder = new wxBoxSizer(wxVERTICAL);
  auto* group_sizer = new wxBoxSizer(wxVERTICAL);
  auto* group = new wxPanel_Controls(parent, group_sizer, Primary_Id::group_thermal,
                                     "Controls: Thermal", &m_button_thermal_group);
  group->SetSizer(group_sizer);

  // The side margin of 5 is applied here because build_thermal_rows returns its content bare,
  // whereas build_main_rows brings its margin with it.
  group_sizer->Add(build_thermal_rows(group), 0, wxEXPAND | wxLEFT | wxRIGHT, 5);

  m_sizer_thermal_placeholder->Add(make_placeholder_label(group), 0, wxALL, 0);
  // The 10 pixels go around the whole placeholder sizer, while the label inside it has a border of
  // 0.
  group_sizer->Add(m_sizer_thermal_placeholder, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 10);

  m_sizer_control_column->Add(group, 0, wxEXPAND, 0);
}

// Goes through four stages: create all the widgets, even out the label sizes, fill the horizontal
// rows, then wrap each row in its member sizer and stack the wrappers. The widgets are created in
// a different order from the one on screen, so look to the final loop for the layout.
wxBoxSizer* Orvix_Primary_UI::build_thermal_rows(wxWindow* parent) {
  // Each of the seven wrappers holds a single local row. Hiding a wrapper therefore hides a label
  // together with its controls, which suits cameras that offer only some of these functions.
  m_sizer_temperature = new wxBoxSizer(wxVERTICAL);
  m_sizer_cooler_update = new wxBoxSizer(wxVERTICAL);
  m_sizer_cooler_state = new wxBoxSizer(wxVERTICAL);
  m_sizer_target_temperature = new wxBoxSizer(wxVERTICAL);
  m_sizer_cooler_power = new wxBoxSizer(wxVERTICAL);
  m_sizer_cooling_fan = new wxBoxSizer(wxVERTICAL);
  m_sizer_dew_heater = new wxBoxSizer(wxVERTICAL);
  auto* content = new wxBoxSizer(wxVERTICAL);
  auto* temperature_row = new wxBoxSizer(wxHORIZONTAL);
  auto* cooler_update_row = new wxBoxSizer(wxHORIZONTAL);
  auto* cooler_state_row = new wxBoxSizer(wxHORIZONTAL);
  auto* target_row = new wxBoxSizer(wxHORIZONTAL);
  auto* cooler_power_row = new wxBoxSizer(wxHORIZONTAL);
  auto* fan_row = new wxBoxSizer(wxHORIZONTAL);
  auto* dew_row = new wxBoxSizer(wxHORIZONTAL);

  // Boxes: font, sizes, then made read-only where they only show a reading.
  auto box = [&](int id, Chars chars, const wxSize& max_size, bool read_only) {
    // The minimum size is the same for every box and only the maximum varies by caller. The
    // reference to parent limits the lambda to this method.
    wxTextCtrl* b = make_text_box(parent, id, wxBORDER_THEME, chars);
    b->SetMaxSize(max_size);
    b->SetMinSize(m_size_control_min);
    // This stops typing only: the program can still write a new reading into the box, and the user
    // can still select and copy the text.
    if (read_only) b->SetEditable(false);
    return b;
  };

  auto* temperature_label = make_label(parent, "Temperature:");
  // The boxes that show readings get wxID_ANY. Cooler power is the one box here that accepts
  // typing, and the one with a fixed id.
  m_text_temperature = box(wxID_ANY, Chars::digits, m_size_control_max, true);
  m_choice_temperature_sensor =
      make_choice(parent, Primary_Id::choice_temperature_sensor, m_size_narrow_max);
  auto* fan_label = make_label(parent, "Cooling Fan:");
  m_choice_cooling_fan = make_choice(parent, Primary_Id::choice_cooling_fan, m_size_control_max);
  m_text_cooling_fan = box(wxID_ANY, Chars::none, m_size_control_max, true);
  auto* dew_label = make_label(parent, "Dew Heater:");
  m_choice_dew_heater = make_choice(parent, Primary_Id::choice_dew_heater, m_size_control_max);
  m_text_dew_heater = box(wxID_ANY, Chars::none, m_size_control_max, true);
  auto* target_label = make_label(parent, "Target Temp:");
  // The range reaches to both sides of zero, unlike the 0 to 100 sliders of the main group, so
  // code that reads the position must expect negative numbers.
  m_slider_target_temperature =
      make_slider(parent, Primary_Id::slider_target_temperature, -100, 100, true);
  // Read-only because the slider is the control for the target. It has its own maximum of 70 by
  // 28, so the slider keeps most of the row.
  m_text_target_temperature = box(wxID_ANY, Chars::decimals, wxSize(70, 28), true);
  m_text_target_temperature->SetToolTip("Shows the target temperature is Celsius.");
  m_text_cooler_power = box(Primary_Id::text_cooler_power, Chars::decimals, m_size_control_max,
                            false);
  m_text_cooler_power->SetToolTip(
      "Enter the power for the cooler as a percentage and then press enter.");
  auto* power_label = make_label(parent, "Cooler Power:");
  auto* state_label = make_label(parent, "Cooler State:");
  m_choice_cooler_state = make_choice(parent, Primary_Id::choice_cooler_state, m_size_control_max);
  m_text_cooler_state = box(wxID_ANY, Chars::digits, m_size_control_max, true);
  m_choice_cooler_update =
      make_choice(parent, Primary_Id::choice_cooler_update, m_size_control_max);
  m_choice_cooler_update->SetToolTip(
      "Specifies the time duration between temperature and cooler updates.\n\nDepending upon "
      "your computer, Faster updates could compromise frame rates.");
  auto* update_label = make_label(parent, "Cooler Update:");

  qvStaticText* labels[] = {temperature_label, fan_label,   dew_label,   target_label,
                            power_label,       state_label, update_label};
  // The 7 is the number of labels in the array. A new row needs its label added there and the
  // count raised, and its label must be created before this point.
  equalise_label_sizes(labels, 7);

  // The same value as the constant in the preview group, which sits in an unnamed namespace and so
  // cannot be used from here.
  const int label_flags = wxALIGN_CENTER_VERTICAL | wxRIGHT;
  // The fan, dew heater and cooler state rows share one pattern: the choice stretches, and the
  // reading keeps its width with a gap of 3 on its left.
  fan_row->Add(fan_label, 0, label_flags, 3);
  fan_row->Add(m_choice_cooling_fan, 1, wxEXPAND, 0);
  fan_row->Add(m_text_cooling_fan, 0, wxEXPAND | wxLEFT, 3);
  dew_row->Add(dew_label, 0, label_flags, 3);
  dew_row->Add(m_choice_dew_heater, 1, wxEXPAND, 0);
  dew_row->Add(m_text_dew_heater, 0, wxEXPAND | wxLEFT, 3);
  cooler_update_row->Add(update_label, 0, label_flags, 3);
  cooler_update_row->Add(m_choice_cooler_update, 1, wxEXPAND, 0);
  temperature_row->Add(temperature_label, 0, label_flags, 3);
  // Here the reading is the part that stretches and the sensor choice keeps its width, the reverse
  // of the fan row.
  temperature_row->Add(m_text_temperature, 1, wxEXPAND, 0);
  temperature_row->Add(m_choice_temperature_sensor, 0, wxEXPAND | wxLEFT, 3);
  target_row->Add(target_label, 0, label_flags, 3);
  target_row->Add(m_slider_target_temperature, 1, wxEXPAND, 0);
  target_row->Add(m_text_target_temperature, 0, wxEXPAND, 0);
  cooler_power_row->Add(power_label, 0, label_flags, 3);
  cooler_power_row->Add(m_text_cooler_power, 1, wxEXPAND, 0);
  cooler_state_row->Add(state_label, 0, label_flags, 3);
  cooler_state_row->Add(m_choice_cooler_state, 1, wxEXPAND, 0);
  cooler_state_row->Add(m_text_cooler_state, 0, wxEXPAND | wxLEFT, 3);

  // With a border of 0 the side flags add no space; the gaps between rows come from the loop
  // below.
  m_sizer_dew_heater->Add(dew_row, 0, wxEXPAND | wxTOP, 0);
  m_sizer_cooler_update->Add(cooler_update_row, 0, wxEXPAND | wxTOP, 0);
  m_sizer_temperature->Add(temperature_row, 0, wxEXPAND | wxTOP, 0);
  m_sizer_target_temperature->Add(target_row, 0, wxEXPAND | wxALL, 0);
  m_sizer_cooler_power->Add(cooler_power_row, 0, wxEXPAND | wxALL, 0);
  m_sizer_cooler_state->Add(cooler_state_row, 0, wxEXPAND | wxALL, 0);
  m_sizer_cooling_fan->Add(fan_row, 0, wxEXPAND | wxALL, 0);

  // This list alone decides the order from top to bottom: cooler update first, temperature last.
  // Each wrapper leaves 3 pixels below itself, including the last.
  for (wxBoxSizer* member : {m_sizer_cooler_update, m_sizer_cooler_state, m_sizer_cooling_fan,
                             m_sizer_target_temperature, m_sizer_cooler_power,
                             m_sizer_dew_heater, m_sizer_temperature})
    content->Add(member, 0, wxEXPAND | wxBOTTOM, 3);
  // No window owns the sizer yet; it passes to the group when build_thermal_group adds it.
  return content;
}
