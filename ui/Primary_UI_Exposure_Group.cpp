// The exposure group: exposure progress, mode, gain, black level, the exposure slider and
// its time box, the exposure scale; the DSLR rows; the automatic and one-touch buttons,
// binning, frame integration and the 16-bit mapping.

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "app/Text_Routines_wx.h"
#include "display/qvSlider.h"
#include "display/qvStaticText.h"
#include "display/qvTextCtrl.h"
#include "display/wxPanel_Controls.h"
#include "ui/Orvix_Primary_UI.h"
#include "ui/Primary_UI_Ids.h"

namespace {

// Builds the exposure section of the control column from three stacks of rows: the general
// exposure controls, the DSLR controls, and the automatic buttons with binning, integration and
// mapping. build_exposure_group creates the panel, calls the three builders in screen order, adds
// the placeholder below them and appends the group to m_sizer_control_column, which must already
// exist. Each builder creates its widgets into members, fills the row sizers and returns them
// through wrap_rows as a sizer the caller has to attach. Most row sizers are members, so rows can
// be shown or hidden one by one later.
wxGauge* make_gauge(wxWindow* parent) {
  // The range is 100, so values passed to SetValue run from 0 to 100 and can be read as
  // percentages.
  return new wxGauge(parent, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize,
                     wxGA_HORIZONTAL | wxGA_SMOOTH, wxDefaultValidator, "gauge");
}

// The common frame of the three row builders: rows in an inner box, indented in the outer.
wxBoxSizer* wrap_rows(wxBoxSizer* inner) {
  auto* outer = new wxBoxSizer(wxVERTICAL);
  // Adding the inner box makes the outer one its owner, so a caller has only the returned sizer to
  // look after.
  outer->Add(inner, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
  return outer;
}

// The border given to Add applies to the right side alone with these flags, so the 3 passed with
// them is the gap between a label and its control.
const int label_flags = wxALIGN_CENTER_VERTICAL | wxRIGHT;

}  // namespace

// The order of the three builder calls fixes both the order on screen and the order in which the
// Tab key moves from block to block. Whatever is added to the group must come before the Layout
// and Fit calls.
void Orvix_Primary_UI::build_exposure_group(wxWindow* parent) {
  m_sizer_exposure_placeholder = new wxBoxSizer(wxVERTICAL);
  auto* group_sizer = new wxBoxSizer(wxVERTICAL);
  auto* group = new wxPanel_Controls(parent, group_sizer, Primary_Id::group_exposure,
                                     "Controls: Exposure", &m_button_exposure_group);
  group->SetSizer(group_sizer);

  group_sizer->Add(build_exposure_rows(group), 0, wxEXPAND | wxALL, 0);
  group_sizer->Add(build_dslr_rows(group), 0, wxEXPAND | wxALL, 0);
  group_sizer->Add(build_exposure_option_rows(group), 0, wxEXPAND | wxALL, 0);

  m_sizer_exposure_placeholder->Add(make_placeholder_label(group), 0, wxTOP | wxBOTTOM, 10);
  group_sizer->Add(m_sizer_exposure_placeholder, 0, wxALIGN_CENTER_HORIZONTAL, 0);

  // Run once everything is in place: Layout positions the controls, then Fit shrinks or grows the
  // group to the minimum size its sizer asks for. Rows added afterwards would not be counted until
  // the next layout.
  group->Layout();
  group_sizer->Fit(group);
  m_sizer_control_column->Add(group, 0, wxEXPAND | wxALL, 0);
}

// Builds the progress gauge with its time text and five rows: mode, gain, black level, exposure
// and exposure scale. The widgets are created in a different order, exposure first, so the Tab key
// starts at the exposure slider although the mode and gain rows stand above it.
wxBoxSizer* Orvix_Primary_UI::build_exposure_rows(wxWindow* parent) {
  auto* inner = new wxBoxSizer(wxVERTICAL);
  m_sizer_exposure_progress = new wxBoxSizer(wxVERTICAL);
  m_sizer_exposure_row = new wxBoxSizer(wxVERTICAL);
  m_sizer_exposure_scale_row = new wxBoxSizer(wxVERTICAL);
  m_sizer_exposure_mode_row = new wxBoxSizer(wxHORIZONTAL);
  m_sizer_gain_row = new wxBoxSizer(wxHORIZONTAL);
  m_sizer_black_level_row = new wxBoxSizer(wxHORIZONTAL);
  auto* exposure_row = new wxBoxSizer(wxHORIZONTAL);
  auto* scale_row = new wxBoxSizer(wxHORIZONTAL);

  m_gauge_exposure = make_gauge(parent);
  // 100 is the full range, so the gauge shows as complete from the start, before any exposure has
  // run.
  m_gauge_exposure->SetValue(100);
  m_gauge_exposure->SetMaxSize(m_size_control_max);
  m_label_exposure_time = new qvStaticText(parent, wxID_ANY, wxEmptyString, true);
  m_label_exposure_time->set_font(m_font_8pt);
  m_label_exposure_time->set_label("0 seconds");

  // This slider is a qvSlider64, not a qvSlider like the gain slider, so it is constructed
  // directly and its limits are set by hand.
  m_slider_exposure = new qvSlider64(parent, Primary_Id::slider_exposure, 0, 0, 100);
  m_slider_exposure->SetMaxSize(m_size_control_max);
  m_slider_exposure->SetMinSize(m_size_control_min);
  m_text_exposure = new qvTextCtrl(parent, Primary_Id::text_exposure, exposure_text_validator());
  m_text_exposure->SetMaxSize(wxSize(70, 28));
  m_text_exposure->SetFont(m_font_8pt);
  // Minimum and maximum are both 70 by 28, which gives the box one fixed size whatever text it
  // holds. The gain box is set up in the same way, so the two line up at the right edge.
  m_text_exposure->SetMinSize(wxSize(70, 28));
  // Kept in a member, unlike the labels of the other rows, so its text can still be reached after
  // this method returns. Its width is equalised with the gain and black level labels once, at the
  // end of this method.
  m_label_exposure = make_label(parent, "Exposure:");
  auto* scale_label = make_label(parent, "Exposure Scale:");
  m_choice_exposure_scale =
      make_choice(parent, Primary_Id::choice_exposure_scale, m_size_control_max);
  m_choice_exposure_mode = make_choice(parent, Primary_Id::choice_exposure_mode, m_size_control_max);
  auto* mode_label = make_label(parent, "Exposure Mode:");

  auto* gain_label = make_label(parent, "Gain:");
  m_slider_gain = new qvSlider(parent, Primary_Id::slider_gain, 0, 0, 100, false);
  m_slider_gain->SetMaxSize(m_size_control_max);
  m_slider_gain->SetMinSize(m_size_control_min);
  m_text_gain = new qvTextCtrl(parent, Primary_Id::text_gain, number_validator(false));
  m_text_gain->SetFont(m_font_8pt);
  m_text_gain->SetMaxSize(wxSize(70, 28));
  m_text_gain->SetMinSize(wxSize(70, 28));

  auto* black_label = make_label(parent, "Black Level:");
  m_slider_black_level = make_slider(parent, Primary_Id::slider_black_level, 0, 100, false);
  // The box is made with the digits set, where the colour rows pass the decimals set for theirs.
  m_text_black_level = make_value_box(parent, Primary_Id::text_black_level, Chars::digits,
                                      m_size_value_max);

  m_sizer_exposure_progress->Add(m_gauge_exposure, 0, wxEXPAND | wxLEFT | wxRIGHT, 0);
  m_sizer_exposure_progress->Add(m_label_exposure_time, 0, wxALIGN_CENTER_HORIZONTAL, 0);
  m_sizer_exposure_mode_row->Add(mode_label, 0, label_flags, 3);
  m_sizer_exposure_mode_row->Add(m_choice_exposure_mode, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
  m_sizer_gain_row->Add(gain_label, 0, label_flags, 3);
  m_sizer_gain_row->Add(m_slider_gain, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
  m_sizer_gain_row->Add(m_text_gain, 0, wxEXPAND, 0);
  m_sizer_black_level_row->Add(black_label, 0, label_flags, 3);
  m_sizer_black_level_row->Add(m_slider_black_level, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
  m_sizer_black_level_row->Add(m_text_black_level, 0, wxEXPAND, 0);
  exposure_row->Add(m_label_exposure, 0, label_flags, 3);
  exposure_row->Add(m_slider_exposure, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
  exposure_row->Add(m_text_exposure, 0, wxEXPAND, 0);
  // The row is nested in a vertical member sizer, and the scale row likewise, so each can be
  // hidden as a unit.
  m_sizer_exposure_row->Add(exposure_row, 0, wxEXPAND, 0);
  scale_row->Add(scale_label, 0, label_flags, 3);
  scale_row->Add(m_choice_exposure_scale, 1, wxEXPAND, 0);
  m_sizer_exposure_scale_row->Add(scale_row, 0, wxEXPAND, 0);

  // The border of 5 comes on top of the 5 that wrap_rows adds, so the gauge is inset 10 pixels at
  // each side while the rows below are inset 5.
  inner->Add(m_sizer_exposure_progress, 0, wxEXPAND | wxALL, 5);
  for (wxBoxSizer* row : {m_sizer_exposure_mode_row, m_sizer_gain_row, m_sizer_black_level_row,
                          m_sizer_exposure_row, m_sizer_exposure_scale_row})
    inner->Add(row, 0, wxEXPAND | wxBOTTOM, 3);

  // The three slider rows start their sliders in one column; the scale and mode labels
  // keep their own widths.
  qvStaticText* slider_labels[] = {m_label_exposure, gain_label, black_label};
  equalise_label_sizes(slider_labels, 3);
  // The function takes an array and a count; the address of a single pointer serves as an array of
  // one.
  equalise_label_sizes(&scale_label, 1);
  return wrap_rows(inner);
}

// Builds the DSLR controls, from the bulb time to the capture target. Most rows have a member
// sizer of their own; the battery and ADC rows are local and share m_sizer_battery_adc, so they
// are shown or hidden together.
wxBoxSizer* Orvix_Primary_UI::build_dslr_rows(wxWindow* parent) {
  auto* inner = new wxBoxSizer(wxVERTICAL);
  m_sizer_bulb_row = new wxBoxSizer(wxHORIZONTAL);
  m_sizer_shutter_buttons = new wxBoxSizer(wxVERTICAL);
  // The live view row is nested inside m_sizer_shutter_buttons: it can be hidden alone, but hiding
  // the shutter buttons as a whole hides it as well.
  m_sizer_live_view_row = new wxBoxSizer(wxHORIZONTAL);
  m_sizer_battery_adc = new wxBoxSizer(wxVERTICAL);
  m_sizer_iso_row = new wxBoxSizer(wxHORIZONTAL);
  m_sizer_fstop_row = new wxBoxSizer(wxHORIZONTAL);
  m_sizer_dslr_wb_row = new wxBoxSizer(wxHORIZONTAL);
  m_sizer_colour_mode_row = new wxBoxSizer(wxHORIZONTAL);
  m_sizer_power_saving_row = new wxBoxSizer(wxHORIZONTAL);
  m_sizer_capture_target_row = new wxBoxSizer(wxHORIZONTAL);
  auto* adc_row = new wxBoxSizer(wxHORIZONTAL);
  auto* battery_row = new wxBoxSizer(wxHORIZONTAL);
  auto* shutter_row = new wxBoxSizer(wxHORIZONTAL);

  m_choice_iso = make_choice(parent, Primary_Id::choice_iso, m_size_control_max);
  auto* iso_label = make_label(parent, "ISO:");
  m_choice_fstop = make_choice(parent, Primary_Id::choice_fstop, m_size_control_max);
  auto* fstop_label = make_label(parent, "F-Stop:");
  m_choice_dslr_wb = make_choice(parent, Primary_Id::choice_dslr_wb, m_size_control_max);
  auto* wb_label = make_label(parent, "WB:");
  m_choice_colour_mode = make_choice(parent, Primary_Id::choice_colour_mode, m_size_control_max);
  auto* colour_mode_label = make_label(parent, "Colour Mode:");
  m_choice_power_saving =
      make_choice(parent, Primary_Id::choice_power_saving, m_size_control_max);
  auto* power_saving_label = make_label(parent, "Power Saving:");
  m_choice_capture_target =
      make_choice(parent, Primary_Id::choice_capture_target, m_size_control_max);
  auto* capture_target_label = make_label(parent, "Capture Target:");
  m_button_fire_shutter = make_button(
      parent, Primary_Id::button_fire_shutter, wxBORDER_THEME, "Fire Shutter",
      "Fires the shutter for setup, it does not capture data.\n\nTo capture data, use the "
      "Capture Frames dialog.");
  m_button_shutter_loop = make_button(
      parent, Primary_Id::button_shutter_loop, wxBORDER_THEME, "Shutter Loop",
      "Fires the shutter for setup repeatedly until stopped, it does not capture data.\n\nTo "
      "capture data, use the Capture Frames dialog after stopping looping.");
  m_button_live_view = make_button(parent, Primary_Id::button_live_view, wxBORDER_STATIC,
                                   "DSLR: Live View: OFF");
  m_choice_adc_depth = make_choice(parent, Primary_Id::choice_adc_depth, m_size_control_max);
  m_gauge_battery = make_gauge(parent);
  m_gauge_battery->SetRange(100);
  // Full is only the starting position, not a reading; nothing in this method asks a camera for
  // its battery level.
  m_gauge_battery->SetValue(100);
  m_gauge_battery->SetMaxSize(m_size_control_max);
  auto* adc_label = make_label(parent, "ADC Bit-Depth:");
  auto* battery_label = make_label(parent, "Battery Level:");
  // wxTE_PROCESS_ENTER has to be among the styles for the box to send an event when Enter is
  // pressed.
  m_text_bulb = make_text_box(parent, Primary_Id::text_bulb, wxBORDER_THEME | wxTE_PROCESS_ENTER,
                              Chars::decimals);
  // Read-only and disabled are two separate states, and both are set. To let the user type a bulb
  // time, code has to call SetEditable(true) as well as Enable, because either one alone leaves
  // the box closed to typing.
  m_text_bulb->SetEditable(false);
  m_text_bulb->Disable();
  m_text_bulb->SetMaxSize(m_size_control_max);
  m_text_bulb->SetMinSize(m_size_control_min);
  auto* bulb_label = make_label(parent, "Bulb:");
  auto* seconds_label = make_label(parent, "Seconds");

  // The labels form two sets with different widths, so the short rows (ISO, F-Stop, WB) leave more
  // room for their choices than the four long ones. The battery, bulb and seconds labels belong to
  // neither set. Each count has to match its array.
  qvStaticText* short_labels[] = {iso_label, fstop_label, wb_label};
  equalise_label_sizes(short_labels, 3);
  qvStaticText* long_labels[] = {colour_mode_label, capture_target_label, power_saving_label,
                                 adc_label};
  equalise_label_sizes(long_labels, 4);

  adc_row->Add(adc_label, 0, label_flags, 3);
  adc_row->Add(m_choice_adc_depth, 1, wxEXPAND, 0);
  battery_row->Add(battery_label, 0, label_flags, 3);
  battery_row->Add(m_gauge_battery, 1, wxALIGN_CENTER_VERTICAL, 0);
  shutter_row->Add(m_button_fire_shutter, 1, wxEXPAND | wxBOTTOM, 0);
  shutter_row->Add(m_button_shutter_loop, 1, wxEXPAND | wxBOTTOM, 0);
  m_sizer_live_view_row->Add(m_button_live_view, 1, wxEXPAND | wxBOTTOM, 0);
  m_sizer_shutter_buttons->Add(shutter_row, 0, wxEXPAND | wxBOTTOM, 3);
  m_sizer_shutter_buttons->Add(m_sizer_live_view_row, 0, wxEXPAND | wxBOTTOM, 3);
  // The battery row gets 8 pixels above and below instead of the usual 3, which sets the gauge
  // apart from the buttons above and the ADC choice below.
  m_sizer_battery_adc->Add(battery_row, 0, wxEXPAND | wxTOP | wxBOTTOM, 8);
  m_sizer_battery_adc->Add(adc_row, 0, wxEXPAND, 0);

  // Ties a row sizer to its label and choice so that one loop can fill the six rows of this shape.
  // The type is named in each entry because the loop could not deduce it from bare braces.
  struct Choice_Row {
    wxBoxSizer* row;
    qvStaticText* label;
    wxChoice* choice;
  };
  for (const Choice_Row& r : {Choice_Row{m_sizer_iso_row, iso_label, m_choice_iso},
                              Choice_Row{m_sizer_fstop_row, fstop_label, m_choice_fstop},
                              Choice_Row{m_sizer_dslr_wb_row, wb_label, m_choice_dslr_wb},
                              Choice_Row{m_sizer_colour_mode_row, colour_mode_label,
                                         m_choice_colour_mode},
                              Choice_Row{m_sizer_power_saving_row, power_saving_label,
                                         m_choice_power_saving},
                              Choice_Row{m_sizer_capture_target_row, capture_target_label,
                                         m_choice_capture_target}}) {
    r.row->Add(r.label, 0, label_flags, 3);
    // Proportion 1 lets the choice take the width the label leaves over.
    r.row->Add(r.choice, 1, wxEXPAND, 0);
  }
  m_sizer_bulb_row->Add(bulb_label, 0, label_flags, 3);
  m_sizer_bulb_row->Add(m_text_bulb, 1, wxEXPAND | wxRIGHT, 3);
  // The unit follows the box and keeps its natural width, so the box stretches between the two
  // labels.
  m_sizer_bulb_row->Add(seconds_label, 0, wxALIGN_CENTER_VERTICAL, 0);

  // This list sets the order on screen. The bulb row comes first although its box was created
  // last, so once enabled it is the last stop of this block for the Tab key.
  for (wxBoxSizer* row :
       {m_sizer_bulb_row, m_sizer_shutter_buttons, m_sizer_battery_adc, m_sizer_iso_row,
        m_sizer_fstop_row, m_sizer_dslr_wb_row, m_sizer_colour_mode_row, m_sizer_power_saving_row,
        m_sizer_capture_target_row})
    inner->Add(row, 0, wxEXPAND | wxBOTTOM, 3);
  return wrap_rows(inner);
}

// Builds two rows of paired buttons, then binning, frame integration and 16-bit mapping. The
// choices are created before the buttons, so the Tab key reaches them first although they are
// shown below.
wxBoxSizer* Orvix_Primary_UI::build_exposure_option_rows(wxWindow* parent) {
  auto* inner = new wxBoxSizer(wxVERTICAL);
  m_sizer_auto_exposure = new wxBoxSizer(wxHORIZONTAL);
  m_sizer_exposure_one_touch = new wxBoxSizer(wxVERTICAL);
  m_sizer_auto_gain = new wxBoxSizer(wxVERTICAL);
  m_sizer_gain_one_touch = new wxBoxSizer(wxVERTICAL);
  m_sizer_binning_row = new wxBoxSizer(wxHORIZONTAL);
  m_sizer_integration_row = new wxBoxSizer(wxHORIZONTAL);
  m_sizer_16bit_mapping_row = new wxBoxSizer(wxHORIZONTAL);
  auto* exposure_buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* gain_buttons = new wxBoxSizer(wxHORIZONTAL);

  m_choice_binning = make_choice(parent, Primary_Id::choice_binning, m_size_control_max);
  auto* binning_label = make_label(parent, "Binning:");
  auto* integration_label = make_label(parent, "Frame Integration:");
  m_choice_frame_integration =
      make_choice(parent, Primary_Id::choice_frame_integration, m_size_control_max);
  m_choice_frame_integration->Enable(true);
  m_choice_16bit_mapping = make_choice(parent, Primary_Id::choice_16bit_mapping, m_size_control_max);
  auto* mapping_label = make_label(parent, "16-Bit Mapping:");
  // The button shows its state in its own label, starting with OFF, so code that switches
  // automatic exposure has to change the text too. The automatic gain button works in the same
  // way.
  m_button_auto_exposure = make_button(parent, Primary_Id::button_auto_exposure, wxBORDER_THEME,
                                       "Auto Exposure: OFF");
  m_button_auto_gain =
      make_button(parent, Primary_Id::button_auto_gain, wxBORDER_THEME, "Auto Gain: OFF");
  m_button_gain_one_touch =
      make_button(parent, Primary_Id::button_gain_one_touch, wxBORDER_THEME, "Gain One-Touch");
  m_button_exposure_one_touch = make_button(parent, Primary_Id::button_exposure_one_touch,
                                            wxBORDER_THEME, "Exposure One-Touch");

  // This sizer is horizontal, so proportion 1 stretches the button in width. In the vertical sizer
  // of the one-touch button the same number stretches the height, and wxEXPAND takes care of the
  // width.
  m_sizer_auto_exposure->Add(m_button_auto_exposure, 1, wxEXPAND, 0);
  m_sizer_exposure_one_touch->Add(m_button_exposure_one_touch, 1, wxEXPAND, 0);
  m_sizer_auto_gain->Add(m_button_auto_gain, 0, wxEXPAND, 0);
  m_sizer_gain_one_touch->Add(m_button_gain_one_touch, 0, wxEXPAND, 0);
  // Each button sits in its own member sizer with proportion 1, so a pair splits the row in half.
  // If a camera lacks one function and its sizer is hidden, the remaining button fills the row.
  exposure_buttons->Add(m_sizer_auto_exposure, 1, wxEXPAND | wxBOTTOM, 0);
  exposure_buttons->Add(m_sizer_exposure_one_touch, 1, wxEXPAND | wxBOTTOM, 0);
  gain_buttons->Add(m_sizer_auto_gain, 1, wxEXPAND | wxBOTTOM, 0);
  gain_buttons->Add(m_sizer_gain_one_touch, 1, wxEXPAND | wxBOTTOM, 0);
  m_sizer_binning_row->Add(binning_label, 0, label_flags, 3);
  m_sizer_binning_row->Add(m_choice_binning, 1, wxEXPAND, 0);
  m_sizer_integration_row->Add(integration_label, 0, label_flags, 3);
  m_sizer_integration_row->Add(m_choice_frame_integration, 1, wxEXPAND, 0);
  m_sizer_16bit_mapping_row->Add(mapping_label, 0, label_flags, 3);
  m_sizer_16bit_mapping_row->Add(m_choice_16bit_mapping, 1, wxEXPAND, 0);

  for (wxBoxSizer* row : {exposure_buttons, gain_buttons, m_sizer_binning_row,
                          m_sizer_integration_row, m_sizer_16bit_mapping_row})
    inner->Add(row, 0, wxEXPAND | wxBOTTOM, 3);

  // The frame integration label is not part of this set: it keeps its own width, so its choice
  // need not start in the same column as the binning and mapping choices.
  qvStaticText* labels[] = {binning_label, mapping_label};
  equalise_label_sizes(labels, 2);
  return wrap_rows(inner);
}
