// The row of widgets across the top of the main window: connect, capture, snapshot, hiding
// the control column, the display scale of the live preview and the two image flips.

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statline.h>

#include "app/App_Font.h"
#include "app/Text_Routines_wx.h"
#include "display/qvSlider.h"
#include "display/qvStaticText.h"
#include "display/qvTextCtrl.h"
#include "ui/Orvix_Primary_UI.h"
#include "ui/Primary_UI_Ids.h"

namespace {

// Larger fonts need wider snapshot buttons.
int snapshot_extra_width(int32_t font_addition) {
  // Additions of 1, 2 and 3 give 15, 20 and 25 extra pixels; zero, negative values and anything
  // above 3 give none. At 3 the width caps of the two snapshot buttons become 105 and 135 instead
  // of 80 and 110.
  return font_addition >= 1 && font_addition <= 3 ? 5 * font_addition + 10 : 0;
}

}  // namespace

// Builds the bar as a panel around one horizontal row and appends it to frame_sizer. The font and
// size members must be set before the call, because they are read while the widgets are made. No
// event handler is attached here; the widgets only receive their identifiers.
void Orvix_Primary_UI::build_button_bar(wxBoxSizer* frame_sizer) {
  // The row has no owner until bar_sizer takes it near the end, so an early return placed in
  // between would leak it.
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* bar_sizer = new wxBoxSizer(wxVERTICAL);
  auto* bar = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                          wxTAB_TRAVERSAL | wxBORDER_THEME, "panel");
  bar->SetSizer(bar_sizer);

  const int extra = snapshot_extra_width(font_size_addition);

  // Buttons: font, sizes, label, tooltip, in that order.
  auto button = [&](int id, long style, const wxSize& max_size, const wxString& label,
                    const wxString& tooltip) {
    auto* b = new wxButton(bar, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, style,
                           wxDefaultValidator, "button");
    b->SetFont(m_font_8pt);
    // The default button is the one the Enter key presses. A window has one default, so a later
    // SetDefault on another button would replace this one.
    if (id == Primary_Id::button_connect) b->SetDefault();
    b->SetMinSize(m_size_control_min);
    b->SetMaxSize(max_size);
    b->SetLabel(label);
    if (!tooltip.empty()) b->SetToolTip(tooltip);
    return b;
  };

  m_button_connect = button(Primary_Id::button_connect, 0, wxSize(85, 28), "&Connect", "");
  m_button_capture =
      button(Primary_Id::button_capture, wxBORDER_THEME, wxSize(130, 28), "C&apture", "");
  m_button_snapshot = button(Primary_Id::button_snapshot, wxBORDER_THEME,
                             wxSize(80 + extra, 28), "Snapshot", "");
  // This button is set up by its own calls instead of the lambda, because its font is set twice;
  // the 8-point font set last is the one in effect.
  m_button_snapshot_config = new wxButton(bar, Primary_Id::button_snapshot_config, wxEmptyString,
                                          wxDefaultPosition, wxDefaultSize, wxBORDER_THEME,
                                          wxDefaultValidator, "button");
  m_button_snapshot_config->SetFont(m_font_10pt);
  m_button_snapshot_config->SetMinSize(m_size_control_min);
  m_button_snapshot_config->SetMaxSize(wxSize(110 + extra, 28));
  m_button_snapshot_config->SetLabel("Snapshot Config");
  m_button_snapshot_config->SetFont(m_font_8pt);
  m_button_snapshot_config->SetToolTip("Click to set the object name for the snapshot mode.");
  m_button_hide_controls = button(Primary_Id::button_hide_controls, 0, wxSize(45, 28), "-",
                                  "Click to hide the main camera controls");
  // Tab order follows creation order, so the Tab key reaches the two flip buttons before the
  // display-scale box, slider and choice, although the row shows them last.
  m_button_hflop = button(Primary_Id::button_hflop, 0, wxSize(70, 28), "&H-Flop", "");
  m_button_vflip = button(Primary_Id::button_vflip, 0, wxSize(70, 28), "&V-Flip", "");

  m_text_display_scale = new qvTextCtrl(bar, Primary_Id::text_display_scale, number_validator(false));
  m_text_display_scale->SetFont(m_font_8pt);
  m_text_display_scale->SetMinSize(m_size_control_min);
  m_text_display_scale->SetMaxSize(wxSize(70, 28));

  auto* scale_label = new qvStaticText(bar, wxID_ANY, "Scale Display:", true);
  scale_label->set_font(m_font_8pt);

  m_slider_display_scale = new qvSlider(bar, Primary_Id::slider_display_scale, 0, 0, 300, false);
  m_slider_display_scale->SetToolTip("Right click to reset to default");
  m_slider_display_scale->SetMinSize(m_size_control_min);
  m_slider_display_scale->SetMaxSize(m_size_control_max);

  // The list starts with zero entries and this method appends none, so there is no selection to
  // read until it has been filled.
  m_choice_display_scale = new wxChoice(bar, Primary_Id::choice_display_scale, wxDefaultPosition,
                                        wxDefaultSize, 0, nullptr, 0, wxDefaultValidator, "choice");
  m_choice_display_scale->SetFont(m_font_8pt);
  m_choice_display_scale->SetMinSize(m_size_control_min);
  m_choice_display_scale->SetMaxSize(wxSize(95, 28));

  auto divider = [&] {
    auto* line = new wxStaticLine(bar, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL,
                                  "staticLine");
    // The row gives each divider a share of its width like a button; the maximum of 3 pixels marks
    // it as a thin line, and -1 leaves the height free.
    line->SetMaxSize(wxSize(3, -1));
    return line;
  };
  m_line_bar_1 = divider();
  m_line_bar_2 = divider();
  m_line_bar_3 = divider();

  row->Add(m_button_connect, 1, wxEXPAND, 0);
  row->Add(m_button_capture, 1, wxEXPAND | wxALL, 0);
  row->Add(m_line_bar_1, 1, wxEXPAND | wxLEFT | wxRIGHT, 5);
  row->Add(m_button_snapshot, 1, wxEXPAND | wxRIGHT, 0);
  row->Add(m_button_snapshot_config, 1, wxEXPAND | wxRIGHT, 0);
  row->Add(m_line_bar_2, 1, wxEXPAND | wxLEFT | wxRIGHT, 5);
  row->Add(m_button_hide_controls, 1, wxEXPAND | wxRIGHT, 3);
  row->Add(scale_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
  // The proportions in this row add up to 15, and the slider holds 3 of them, so it is meant to
  // get three times the width of a button before minimum and maximum sizes are applied.
  row->Add(m_slider_display_scale, 3, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
  row->Add(m_text_display_scale, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
  row->Add(m_choice_display_scale, 1, wxEXPAND | wxALL, 0);
  row->Add(m_line_bar_3, 1, wxEXPAND | wxLEFT | wxRIGHT, 5);
  row->Add(m_button_hflop, 1, wxEXPAND | wxRIGHT, 3);
  row->Add(m_button_vflip, 1, wxEXPAND | wxALL, 0);

  bar_sizer->Add(row, 0, wxEXPAND | wxALL, 5);
  frame_sizer->Add(bar, 0, wxEXPAND | wxALL, 0);
}
