/*
 * Offers a list of frame rates for AVI files and stores the one picked. The list is filled from
 * avi_frame_rates, and on_ok turns the selected position back into a rate through
 * rate_of_position, so the entries must stay in the order of the table. Closing or cancelling
 * leaves the settings alone.
 */
#include "ui/options/UI__Options_AVI.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "app/User_Settings.h"
#include "app/User_Settings_Rules.h"
#include "display/qvStaticText.h"

// clang-format off
wxBEGIN_EVENT_TABLE(UI__Options_AVI, wxDialog)
  EVT_CLOSE(UI__Options_AVI::on_close)
  EVT_BUTTON(UI__Options_AVI::id_cancel, UI__Options_AVI::on_cancel)
  EVT_BUTTON(UI__Options_AVI::id_ok, UI__Options_AVI::on_ok)
wxEND_EVENT_TABLE()
// clang-format on

UI__Options_AVI::UI__Options_AVI(const wxString& title, User_Settings* settings_in)
    : Option_Dialog(title, 0), settings(settings_in) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  build_rate_panel(sizer);
  build_buttons(sizer);
  SetSizer(sizer);
  sizer->SetSizeHints(this);
  Layout();
  Centre(wxBOTH);
  // The list is filled after the dialog has been sized, so the rate entries have no part in its
  // width.
  select_current_rate();
}

void UI__Options_AVI::build_rate_panel(wxBoxSizer* sizer) {
  auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
  auto* inner = new wxBoxSizer(wxVERTICAL);
  // The flags pick the sides that get the 5 pixel border. The third line has none on top, so it
  // sits close under the second, whose sentence it ends.
  const struct {
    const char* text;
    int border;
  } lines[] = {{"Changes the playback speed of the AVI File.", wxALL},
               {"It does not effect the camera's speed or", wxTOP | wxLEFT | wxRIGHT},
               {"the data collection rate.", wxLEFT | wxRIGHT}};
  for (const auto& line : lines) {
    auto* text = new qvStaticText(panel, wxID_ANY, line.text, true);
    text->set_font(font);
    inner->Add(text, 0, line.border, 5);
  }
  rate_choice = new wxChoice(panel, id_rate);
  rate_choice->SetFont(font);
  rate_choice->SetMinSize(wxSize(-1, 28));
  rate_choice->SetMaxSize(wxSize(-1, 28));
  rate_choice->SetToolTip(
      "Specify a frame rate for the AVI file. This function does\nnot effect the camera's speed "
      "or data collection rate but is required for a valid AVI file.");
  inner->Add(rate_choice, 0, wxEXPAND | wxTOP, 5);
  panel->SetSizer(inner);
  auto* frame = new wxBoxSizer(wxVERTICAL);
  frame->Add(panel, 1, wxEXPAND | wxALL, 8);
  sizer->Add(frame, 0, wxEXPAND | wxALL, 5);
}

void UI__Options_AVI::build_buttons(wxBoxSizer* sizer) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  ok_button = new wxButton(this, id_ok, "OK");
  cancel_button = new wxButton(this, id_cancel, "Cancel");
  for (wxButton* b : {ok_button, cancel_button}) {
    b->SetFont(font);
    fix_row_height(b);
  }
  // The gap belongs to one button only, which keeps the outer edges of the row even.
  row->Add(ok_button, 1, wxEXPAND | wxRIGHT, 3);
  row->Add(cancel_button, 1, wxEXPAND, 0);
  sizer->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
}

void UI__Options_AVI::select_current_rate() {
  for (int32_t rate : avi_frame_rates) rate_choice->Append(wxString::Format("%d fps", rate));
  // Position 6 is taken for a stored rate not found among the first six; OK then stores 60 for it.
  int position = 6;
  for (int i = 0; i < 6; ++i)
    if (avi_frame_rates[i] == settings->avi_frame_rate) position = i;
  rate_choice->SetSelection(position);
}

// Positions 0 to 5 give the table's rate; everything else, including the -1 of an empty selection,
// gives 60.
int32_t UI__Options_AVI::rate_of_position(int position) {
  return position >= 0 && position < 6 ? avi_frame_rates[position] : 60;
}

void UI__Options_AVI::on_close(wxCloseEvent&) { end_and_destroy(); }
void UI__Options_AVI::on_cancel(wxCommandEvent&) { end_and_destroy(); }

void UI__Options_AVI::on_ok(wxCommandEvent&) {
  settings->avi_frame_rate = rate_of_position(rate_choice->GetSelection());
  end_and_destroy();
}
