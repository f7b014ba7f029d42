#include "ui/options/UI__Options_MISC.h"

#include <wx/button.h>
#include <wx/hyperlink.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "app/App_Font.h"
#include "display/qvStaticText.h"

#ifndef ORVIX_DONATION_PAGE
#define ORVIX_DONATION_PAGE "https://example.org/orvix-capture/donate"
#endif
const char* const donation_page_address = ORVIX_DONATION_PAGE;

// clang-format off
wxBEGIN_EVENT_TABLE(UI__Options_MISC, wxDialog)
  EVT_CLOSE(UI__Options_MISC::on_close)
  EVT_BUTTON(UI__Options_MISC::id_ok, UI__Options_MISC::on_ok)
wxEND_EVENT_TABLE()
// clang-format on

int UI__Options_MISC::wrap_width_for(int32_t font_size) {
  switch (font_size) {
    case 1: return 450;
    case 2: return 470;
    case 3: return 500;
    default: return 350;
  }
}

UI__Options_MISC::UI__Options_MISC(const wxString& title)
    : Option_Dialog(title, 0),
      button_font(load_app_font(9, wxFONTFAMILY_DEFAULT, false)),
      text_font(load_app_font(9, wxFONTFAMILY_DEFAULT, true)) {
  build_layout();
}

void UI__Options_MISC::build_layout() {
  wrap_width = wrap_width_for(font_size_addition);
  auto* main_sizer = new wxBoxSizer(wxVERTICAL);
  auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxBORDER_THEME | wxTAB_TRAVERSAL, "panel");
  auto* column = new wxBoxSizer(wxVERTICAL);
  const char* const paragraphs[] = {
      "If you find this software to be useful to you, please consider making a donation "
      "according to your means to help me continue to put in long hours, supporting and "
      "developing the software.",
      "Some software developers call this coffee money in that, a donation of about 5 GBP is "
      "about the same as buying me a couple of cups of coffee. I think that this method is much "
      "better than requiring a user to buy a licence in order to have all of the features of the "
      "software. Whatever you decide to do, I hope that you enjoy using the software in a Linux "
      "environment.",
      "If you would like to donate, please click on the following link. If your web browser does "
      "not open then right click the link and then choose copy. Note, if your browser is "
      "currently open then this link will open in the active browser session."};
  for (int i = 0; i < 3; ++i) {
    auto* p = new qvStaticText(panel, wxID_ANY, paragraphs[i], false);
    p->set_font(text_font);
    p->Wrap(wrap_width);
    column->Add(p, 0, i < 2 ? wxBOTTOM : 0, 10);
  }
  link = new wxHyperlinkCtrl(panel, id_link, "Click to Donate with Paypal or Debit / Credit Card",
                             donation_page_address, wxDefaultPosition, wxDefaultSize,
                             wxHL_CONTEXTMENU | wxHL_ALIGN_LEFT | wxBORDER_NONE, "hyperlink");
  link->SetFont(button_font);
  column->Add(link, 0, wxEXPAND | wxTOP, 10);
  auto* margin = new wxBoxSizer(wxVERTICAL);
  margin->Add(column, 1, wxEXPAND | wxALL, 8);
  panel->SetSizer(margin);
  main_sizer->Add(panel, 0, wxEXPAND | wxALL, 5);
  ok_button = new wxButton(this, id_ok, "OK");
  ok_button->SetFont(button_font);
  fix_row_height(ok_button);
  ok_button->SetDefault();
  main_sizer->Add(ok_button, 1, wxEXPAND | wxALL, 8);
  SetSizerAndFit(main_sizer);
  Layout();
  Centre(wxBOTH);
}

void UI__Options_MISC::on_close(wxCloseEvent&) { end_and_destroy(); }
void UI__Options_MISC::on_ok(wxCommandEvent&) { end_and_destroy(); }
