/*
 * Builds a fixed window in its constructor and after that only waits to be closed. The constructor
 * picks the wrap width and loads the fonts first, because the two build methods read them while
 * they create their labels. Both methods append to the same vertical sizer, so the order of the
 * two calls is the order on the screen. The close box and the OK button end in the same base class
 * call with the value 0, so that value does not tell them apart.
 */
#include "ui/UI__AboutDialog.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>

#include "app/App_Font.h"
#include "app/Build_Info.h"
#include "display/qvStaticText.h"
#include "ui/Dialog_Images.h"

wxBEGIN_EVENT_TABLE(UI__AboutDialog, wxDialog)
  EVT_CLOSE(UI__AboutDialog::on_close)
  EVT_BUTTON(UI__AboutDialog::id_ok, UI__AboutDialog::on_ok)
wxEND_EVENT_TABLE()

namespace {

// Pixel width at which the agreement paragraphs break, wider as the font grows: an addition of 2
// gives 545, and 0 or an unlisted value gives 495.
int32_t wrap_width_for(int32_t addition) {
  switch (addition) {
    case 1: return 515;
    case 2: return 545;
    case 3: return 565;
    default: return 495;
  }
}

}  // namespace

const char* UI__AboutDialog::copyright_text() {
  return "Copyright (C) 2016 - 2021 The Orvix Capture Developers. All rights reserved.";
}

const char* UI__AboutDialog::author_text() {
  return "Written by Ansel Marrow (developers@orvix-capture.org)";
}

// Any number other than 1 gives the second paragraph, so the result is never null.
const char* UI__AboutDialog::agreement_text(int paragraph) {
  if (paragraph == 1)
    return "By downloading or using this software you agree to abide by this agreement. The "
           "software is provided \"as is\", without warranty of any kind, express or implied, "
           "including but not limited to the warranties of merchantability and fitness for a "
           "particular purpose. In no event shall the copyright holder be liable for any claim, "
           "damages or other liability of any kind, whether in an action of contract, tort or "
           "otherwise, arising from, out of or in connection with the software or its use or "
           "other dealings in the software.";
  return "In plain words: you use this software entirely at your own risk. The copyright holder "
         "gives no warranty and is not liable for anything that arises from its use. You may "
         "not re-distribute, repackage or sell this software, in whole or in part. If you do "
         "not agree with these terms then you do not have permission to use this software and "
         "must remove it.";
}

UI__AboutDialog::UI__AboutDialog(const wxString& title)
    : One_Shot_Dialog(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
                      wxDEFAULT_DIALOG_STYLE | wxDIALOG_NO_PARENT, "dialog") {
  // The width and the fonts have to be set before the build methods run; a label built earlier
  // would get an empty font or the default width.
  wrap_width = wrap_width_for(font_size_addition);
  text_font = load_app_font(8, wxFONTFAMILY_DEFAULT, false);
  copyright_font = load_app_font(9, wxFONTFAMILY_DEFAULT, false);
  title_font = load_app_font(12, wxFONTFAMILY_DEFAULT, false);
  auto* main_sizer = new wxBoxSizer(wxVERTICAL);
  build_version_panel(main_sizer);
  build_agreement_panel(main_sizer);
  // Fitting comes after both panels are in the sizer, since it takes the window's least size from
  // them, and centring comes last because it needs the final size.
  SetSizerAndFit(main_sizer);
  Layout();
  Centre(wxBOTH);
}

UI__AboutDialog::~UI__AboutDialog() = default;

// Lays the logo column and the text column side by side. The controls are children of the dialog
// and the sizers end up under main_sizer, so the raw pointers here are owned by the toolkit and
// must not be deleted.
void UI__AboutDialog::build_version_panel(wxSizer* main_sizer) {
  Build_Info info;
  auto* text_column = new wxBoxSizer(wxVERTICAL);
  auto* logo_column = new wxBoxSizer(wxVERTICAL);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  // Has to stay a named local: logging comes back when it is destroyed at the end of the method.
  wxLogNull quiet;  // nothing the toolkit logs while this is built reaches the user

  auto* logo = new wxStaticBitmap(this, wxID_ANY, dialog_image(about_logo_png, about_logo_png_size),
                                  wxDefaultPosition, wxDefaultSize, 0, "staticBitmap");
  auto label = [this](const wxString& text) { return new qvStaticText(this, wxID_ANY, text, true); };
  qvStaticText* product = label(ovx_product_name);
  qvStaticText* copyright = label(copyright_text());
  qvStaticText* version = label("Software Version: " + wxString::FromUTF8(info.version_text()));
  qvStaticText* author = label(author_text());
  qvStaticText* build = label(wxString());
  qvStaticText* target = label(wxString());
  qvStaticText* date = label(author_text());  // a placeholder until its text is set
  product->set_font(title_font);
  copyright->set_font(copyright_font);
  version->set_font(text_font);
  author->set_font(text_font);
  build->set_font(text_font);
  date->set_font(text_font);  // the processor target keeps the toolkit's own font
  date->set_label("Build Date: " + wxString::FromUTF8(info.build_date()));
  build->set_label("Build: " + wxString::FromUTF8(info.platform_text()));
  target->set_label(wxString::FromUTF8(info.cpu_target_text(true)));

  // The width of -1 leaves the default, and wxEXPAND further down stretches the button to the
  // width of the text column.
  ok_button = new wxButton(this, id_ok, "OK", wxDefaultPosition, wxSize(-1, 40), 0,
                           wxDefaultValidator, "button");
  ok_button->SetFont(text_font);

  logo_column->Add(logo, 0, wxLEFT | wxRIGHT, 25);
  text_column->Add(product, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, 25);
  text_column->Add(copyright, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, 10);
  text_column->Add(version, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, 20);
  text_column->Add(author, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, 10);
  text_column->Add(build, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, 10);
  text_column->Add(target, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, 10);
  text_column->Add(date, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, 10);
  text_column->Add(ok_button, 0, wxEXPAND | wxTOP, 20);
  row->Add(logo_column, 0, wxTOP, 25);
  row->Add(text_column, 0, wxALL, 0);
  main_sizer->Add(row, 0, wxALL, 5);
}

void UI__AboutDialog::build_agreement_panel(wxSizer* main_sizer) {
  auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxTAB_TRAVERSAL | wxBORDER_THEME, "panel");
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  panel->SetSizer(sizer);
  // The paragraphs are children of the bordered panel, not of the dialog, because the panel's own
  // sizer places them.
  auto* first = new qvStaticText(panel, wxID_ANY, agreement_text(1), false);
  auto* second = new qvStaticText(panel, wxID_ANY, agreement_text(2), false);
  first->set_font(text_font);
  second->set_font(text_font);
  // Wrapping follows set_font, as the line breaks depend on the measure of the font in use.
  first->Wrap(wrap_width);
  second->Wrap(wrap_width);
  sizer->Add(first, 0, wxALL, 10);
  // No top border here: the 10 pixels under the first paragraph already make the gap, and another
  // 10 would double it.
  sizer->Add(second, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
  main_sizer->Add(panel, 0, wxALL, 10);
}

void UI__AboutDialog::on_close(wxCloseEvent& /*event*/) {
  finish(0);
}

void UI__AboutDialog::on_ok(wxCommandEvent& /*event*/) {
  finish(0);
}
