/*
 * Builds the title bar of a control group: a themed bar holding a label and a small borderless
 * button. The constructor loads the font before its body runs, then build_layout creates the
 * widgets, shares that font between label and button, and hands the bar to the caller's sizer. No
 * event is bound here; clicks on the button arrive under the caller's group_id.
 */
#include "display/wxPanel_Controls.h"

#include <wx/button.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include "app/App_Font.h"
#include "display/qvStaticText.h"

wxPanel_Controls::wxPanel_Controls(wxWindow* parent, wxBoxSizer* group_sizer,
                                   wxWindowID group_id, const wxString& title,
                                   wxButton** toggle_button)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "panel"),
      title_font(load_app_font(8, wxFONTFAMILY_DEFAULT, false)) {
  build_layout(title, toggle_button, group_id, group_sizer);
}

void wxPanel_Controls::build_layout(const wxString& title, wxButton** toggle_button,
                                    wxWindowID group_id, wxBoxSizer* group_sizer) {
  auto* bar_sizer = new wxBoxSizer(wxHORIZONTAL);
  auto* bar = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                          wxBORDER_THEME | wxTAB_TRAVERSAL, "panel");
  bar->SetSizer(bar_sizer);
  // The bar follows the system palette, so that it reads right in a dark theme too.
  bar->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWFRAME));
  bar->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
  // At most 24 pixels inside the bar's border, so that the toggle button is 24 high.
  const wxSize border = bar->GetWindowBorderSize();
  // A width of -1 leaves the bar free to stretch; a border taking 2 pixels of height in total
  // gives a limit of 26.
  bar->SetMaxSize(wxSize(-1, 24 + border.GetHeight()));

  auto* label = new qvStaticText(bar, wxID_ANY, title, true);
  label->set_font(title_font);

  auto* button = new wxButton(bar, group_id, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                              wxBORDER_NONE, wxDefaultValidator, "button");
  if (toggle_button) *toggle_button = button;
  button->SetMinSize(wxSize(-1, 24));
  button->SetMaxSize(wxSize(40, 24));
  button->SetFont(title_font);
  button->SetToolTip("Minimise");
  button->SetLabel("<");

  bar_sizer->Add(0, 0, 0, wxLEFT, 5);
  bar_sizer->Add(label, 1, wxALIGN_CENTER_VERTICAL | wxTOP | wxLEFT, 2);
  // Label and button have equal proportions, but the button stops at its 40 pixel maximum, which
  // leaves the remaining width to the label.
  bar_sizer->Add(button, 1, wxEXPAND, 0);

  group_sizer->Add(bar, 0, wxEXPAND | wxBOTTOM, 3);
}
