/*
 * Builds a five-page form for FITS header values, fills it from the record and writes it back on
 * OK. The constructor runs build_layout and then load_metadata; the build order gives every text
 * field its index, and that index alone ties a field to its entry in the record's lists. Changing
 * page only hides and shows panels, so text on hidden pages survives and store_metadata reads all
 * of them. That method first checks the entries and rewrites the lists only when none is refused.
 * An empty entry is kept in the record as a marker text, which loading turns back into an empty
 * field.
 */
#include "ui/options/UI_Options_FITS.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <stdexcept>
#include <string>

#include "app/Text_Routines_wx.h"
#include "app/User_Settings.h"
#include "app/User_Settings_Rules.h"
#include "display/qvStaticText.h"
#include "output/FITS_Processor.h"

// clang-format off
wxBEGIN_EVENT_TABLE(UI_Options_FITS, wxDialog)
  EVT_CLOSE(UI_Options_FITS::on_close)
  EVT_BUTTON(UI_Options_FITS::id_cancel, UI_Options_FITS::on_cancel)
  EVT_BUTTON(UI_Options_FITS::id_ok, UI_Options_FITS::on_ok)
  EVT_RADIOBUTTON(UI_Options_FITS::id_page_main, UI_Options_FITS::on_page_select)
  EVT_RADIOBUTTON(UI_Options_FITS::id_page_main + 1, UI_Options_FITS::on_page_select)
  EVT_RADIOBUTTON(UI_Options_FITS::id_page_main + 2, UI_Options_FITS::on_page_select)
  EVT_RADIOBUTTON(UI_Options_FITS::id_page_main + 3, UI_Options_FITS::on_page_select)
  EVT_RADIOBUTTON(UI_Options_FITS::id_page_last, UI_Options_FITS::on_page_select)
wxEND_EVENT_TABLE()
// clang-format on

namespace {

// Loading compares with this text and storing writes it, so records already saved depend on its
// exact spelling. A value equal to it is shown as an empty field.
const char* const not_set = "Not Set";

// One row of the "Main" page. The label is both the caption and, without its colon, the name of
// the row in a refusal message; decimals_only puts a number validator on the field.
struct Main_Row {
  const char* label;
  const char* unit;  // null: none
  bool decimals_only;
};
// The order must match the record's standard_names, because row n is checked and stored under
// standard_names[n] and loaded from values[n]. A row inserted here without its keyword there would
// shift every later value to the wrong keyword. The units are narrow literals read back as UTF-8,
// so the micro sign needs a UTF-8 execution character set.
const Main_Row main_row_table[UI_Options_FITS::main_rows] = {
    {"Observer:", nullptr, false},     {"Latitude:", nullptr, false},
    {"Longitude:", nullptr, false},    {"Instrument:", nullptr, false},
    {"Pixel Width:", " \u00b5m", true}, {"Pixel Height:", " \u00b5m", true},
    {"Telescope:", nullptr, false},    {"Focal Length:", "mm", false},
    {"Aperture:", "mm", false},        {"Object:", nullptr, false},
    {"RA:", nullptr, false},           {"Dec:", nullptr, false},
    {"Filter:", nullptr, false},       {"Comment:", nullptr, false},
};
// Index of "Filter:" in the table above. It must follow that row when rows are added before it,
// since build_block uses it to place the check box and to stop setting the dialog font.
constexpr int filter_row = 12;

qvStaticText* label(wxWindow* parent, const wxString& text, const wxFont& font) {
  auto* l = new qvStaticText(parent, wxID_ANY, text, true);
  l->set_font(font);
  return l;
}

// The height is pinned to 28 pixels from both sides, while the width has only a lower limit, so
// fields grow when the dialog is widened.
void size_field(wxTextCtrl* field) {
  field->SetMinSize(wxSize(UI_Options_FITS::field_width, 28));
  field->SetMaxSize(wxSize(-1, 28));
}

}  // namespace

UI_Options_FITS::UI_Options_FITS(const wxString& title, User_Settings* settings_in)
    : Option_Dialog(title, wxRESIZE_BORDER), settings(settings_in) {
  try {
    build_layout();
  } catch (const std::out_of_range& e) {
    error(std::string("Internal error while processing FITS metadata UI components.\n\n") +
          e.what());
    return;
  } catch (...) {
    error("Internal error while processing FITS metadata UI components");
    return;
  }
  // Reached only after a complete layout, because loading uses the two choices without checking
  // them for null.
  load_metadata();
}

void UI_Options_FITS::build_layout() {
  main_sizer = new wxBoxSizer(wxVERTICAL);
  build_output_panel();
  build_main_page();
  for (int page = 1; page <= 4; ++page) build_custom_page(page);
  build_buttons();
  // Must follow the creation of the main page and the four custom pages, since show_page walks all
  // five entries of pages.
  show_page(0);
  SetSizer(main_sizer);
  main_sizer->Layout();
  main_sizer->SetSizeHints(this);
  Centre(wxBOTH);
}

void UI_Options_FITS::build_output_panel() {
  auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(label(panel, "FITS Output Options", font), 0, wxBOTTOM, 15);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  extension_choice = new wxChoice(panel, wxID_ANY);
  extension_choice->SetMinSize(wxSize(60, 28));
  extension_choice->SetMaxSize(wxSize(-1, 28));
  colour_choice = new wxChoice(panel, wxID_ANY);
  fix_row_height(colour_choice);
  colour_choice->SetToolTip(
      "This option will change the way that colour FITS files are outputted.\n\nRGB Single will "
      "create one RGB file with all the colour information. RGB Triplets will create three files "
      "for each of the RGB channels.\n\nThis option has no effect for RAW or Grayscale streams.");
  extension_choice->SetFont(font);
  colour_choice->SetFont(font);
  row->Add(label(panel, "File Extension", font), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
  row->Add(extension_choice, 1, wxEXPAND, 0);
  row->Add(label(panel, "Colour Option", font), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 3);
  row->Add(colour_choice, 2, wxEXPAND, 0);
  sizer->Add(row, 0, wxEXPAND, 0);
  auto* page_row = new wxBoxSizer(wxHORIZONTAL);
  const char* const names[5] = {"Main", "Custom 1", "Custom 2", "Custom 3", "Custom 4"};
  for (int i = 0; i < 5; ++i) {
    // The ids run on from id_page_main without a gap, because on_page_select turns an id back into
    // a page by subtraction. wxRB_GROUP on the first button alone makes the five one exclusive
    // group.
    page_buttons[i] = new wxRadioButton(panel, id_page_main + i, names[i], wxDefaultPosition,
                                        wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
    page_buttons[i]->SetFont(font);
    page_row->Add(page_buttons[i], 0, wxRIGHT, 8);
  }
  // Setting the button from code raises no event, so build_layout has to call show_page(0) itself.
  page_buttons[0]->SetValue(true);
  sizer->Add(page_row, 0, wxTOP, 10);
  panel->SetSizer(sizer);
  auto* frame = new wxBoxSizer(wxVERTICAL);
  frame->Add(panel, 0, wxEXPAND | wxALL, 8);
  main_sizer->Add(frame, 0, wxEXPAND | wxALL, 5);
}

// Builds the table rows from first_row up to first_row + rows - 1 in a panel of their own and
// appends each field to main_fields. With first_row 3 and rows 3 it makes Instrument, Pixel Width
// and Pixel Height as fields 3, 4 and 5. The blocks must be built in ascending order, since the
// position in main_fields is the row number used everywhere else.
wxWindow* UI_Options_FITS::build_block(wxWindow* parent, int first_row, int rows) {
  auto* panel = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  std::vector<wxStaticText*> labels;
  for (int n = first_row; n < first_row + rows; ++n) {
    const Main_Row& layout = main_row_table[n];
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    auto* l = label(panel, layout.label, font);
    labels.push_back(l);
    auto* field = new wxTextCtrl(panel, wxID_ANY);
    // Only the two pixel sizes are limited while typing. Focal length and aperture take free text
    // here and are judged by entry_refusal on OK.
    if (layout.decimals_only) field->SetValidator(number_validator(true));
    // The filter and comment fields keep the toolkit's own font.
    if (n < filter_row) field->SetFont(font);
    size_field(field);
    line->Add(l, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
    line->Add(field, 1, wxEXPAND, 0);
    if (layout.unit)
      line->Add(label(panel, wxString::FromUTF8(layout.unit), font), 0,
                wxALIGN_CENTER_VERTICAL | wxLEFT, 3);
    // The check box shares the filter row. It is disabled, and its state is neither loaded from
    // the record nor stored in it.
    if (n == filter_row) {
      filter_wheel_box = new wxCheckBox(panel, wxID_ANY, "Auto (Motorised Filter Wheels)");
      filter_wheel_box->SetFont(font);
      filter_wheel_box->SetToolTip("Auto filter naming is not currently implemented");
      filter_wheel_box->Disable();
      line->Add(filter_wheel_box, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 5);
    }
    sizer->Add(line, 0, wxEXPAND | wxBOTTOM, 3);
    main_fields.push_back(field);
    ++main_row_cursor;
  }
  // Widths are evened out within this block only, so the fields line up inside one block but not
  // across blocks.
  equalize_label_sizes(labels.data(), static_cast<int>(labels.size()));
  panel->SetSizer(sizer);
  return panel;
}

void UI_Options_FITS::build_main_page() {
  auto* page = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  const auto framed = [](wxWindow* block) {
    auto* f = new wxBoxSizer(wxVERTICAL);
    f->Add(block, 1, wxEXPAND | wxALL, 8);
    return f;
  };
  // Blocks in the order of the keyword list: Observer, Instrument, Telescope, Object, Filter.
  auto* first = new wxBoxSizer(wxHORIZONTAL);
  // The five calls cover rows 0-2, 3-5, 6-8, 9-11 and 12-13, which is the whole table without gap
  // or overlap. To move a block on screen, change where its sizer is added, not the order of these
  // calls.
  first->Add(framed(build_block(page, 0, 3)), 1, wxEXPAND | wxALL, 5);
  first->Add(framed(build_block(page, 3, 3)), 1, wxEXPAND | wxALL, 5);
  auto* second = new wxBoxSizer(wxHORIZONTAL);
  second->Add(framed(build_block(page, 6, 3)), 1, wxEXPAND | wxALL, 5);
  second->Add(framed(build_block(page, 9, 3)), 1, wxEXPAND | wxALL, 5);
  sizer->Add(first, 0, wxEXPAND, 0);
  sizer->Add(second, 0, wxEXPAND, 0);
  sizer->Add(framed(build_block(page, 12, 2)), 0, wxEXPAND | wxALL, 5);
  page->SetSizer(sizer);
  pages[0] = page;
  main_sizer->Add(page, 0, wxEXPAND, 0);
}

void UI_Options_FITS::build_custom_page(int page_number) {
  auto* page = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  for (int i = 0; i < 8; ++i) {
    // Numbers run on across the pages from 1. On page 3 the counter stands at 16, so its rows read
    // "Keyword 17" to "Keyword 24", the same numbers a refusal message gives.
    const int n = custom_row_counter + i + 1;
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    auto* keyword = new wxTextCtrl(page, wxID_ANY);
    auto* value = new wxTextCtrl(page, wxID_ANY);
    for (wxTextCtrl* f : {keyword, value}) {
      f->SetFont(font);
      size_field(f);
    }
    line->Add(label(page, wxString::Format("Keyword %d:", n), font), 0,
              wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
    line->Add(keyword, 1, wxEXPAND | wxRIGHT, 5);
    line->Add(label(page, "Value:", font), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 3);
    line->Add(value, 1, wxEXPAND, 0);
    sizer->Add(line, 0, wxEXPAND | wxBOTTOM, 3);
    // Both lists grow in the same step, so one index always names a keyword and its own value.
    custom_keyword_fields.push_back(keyword);
    custom_value_fields.push_back(value);
  }
  // Raised after the loop, because the loop adds i to the counter as it stood when the page began.
  custom_row_counter += 8;
  page->SetSizer(sizer);
  pages[page_number] = page;
  main_sizer->Add(page, 0, wxEXPAND | wxALL, 8);
}

void UI_Options_FITS::build_buttons() {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  ok_button = new wxButton(this, id_ok, "OK");
  cancel_button = new wxButton(this, id_cancel, "Cancel");
  for (wxButton* b : {ok_button, cancel_button}) {
    b->SetFont(font);
    fix_row_height(b);
    row->Add(b, 1, wxEXPAND, 0);
  }
  main_sizer->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
}

// Fills the controls from the record. The choices need their entries before select runs, since
// select checks an index against the number of entries.
void UI_Options_FITS::load_metadata() {
  for (const char* e : fits_extension_choices) extension_choice->Append(e);
  for (const char* c : fits_colour_choices) colour_choice->Append(c);
  // A stored index outside the list is ignored and leaves the choice without a selection.
  const auto select = [](wxChoice* choice, int32_t value) {
    if (value >= 0 && static_cast<unsigned>(value) < choice->GetCount()) choice->SetSelection(value);
  };
  select(colour_choice, settings->fits_colour_type);
  select(extension_choice, settings->file_extension);
  const Fits_Metadata& m = settings->fits_metadata;
  // Bounded by both lists, so a record with fewer values leaves the remaining fields empty.
  for (size_t n = 0; n < main_fields.size() && n < m.values.size(); ++n)
    if (m.values[n] != not_set) main_fields[n]->ChangeValue(from_record_text(m.values[n]));
  for (size_t n = 0; n < custom_keyword_fields.size(); ++n) {
    if (n >= m.custom_values.size() || n >= m.custom_keywords.size()) break;
    // The value alone decides whether a row is filled. Storing writes the marker to both halves of
    // an unused row, so the keyword need not be tested.
    if (m.custom_values[n] == not_set) continue;
    custom_keyword_fields[n]->ChangeValue(from_record_text(m.custom_keywords[n]));
    custom_value_fields[n]->ChangeValue(from_record_text(m.custom_values[n]));
  }
  Layout();
}

void UI_Options_FITS::show_page(int page) {
  for (int i = 0; i < 5; ++i) main_sizer->Show(pages[i], i == page);
  Layout();
  // The hints set for the page shown before would otherwise hold the dialog at that page's size.
  // Clearing the minimum first lets it shrink when the new page is smaller.
  SetMinSize(wxDefaultSize);
  main_sizer->SetSizeHints(this);
  Fit();
}

void UI_Options_FITS::on_page_select(wxCommandEvent& event) {
  // Id 10004, for example, gives page 2, "Custom 2". The range test keeps any other id from
  // reaching the pages.
  const int page = event.GetId() - id_page_main;
  if (page >= 0 && page < 5) show_page(page);
}

void UI_Options_FITS::on_close(wxCloseEvent&) { end_and_destroy(); }
void UI_Options_FITS::on_cancel(wxCommandEvent&) { end_and_destroy(); }

void UI_Options_FITS::on_ok(wxCommandEvent&) {
  if (store_metadata()) end_and_destroy();
}

// Works in two passes: every filled entry is checked first, and the record is written only when
// the whole form has passed. A refusal therefore leaves the record exactly as it was.
bool UI_Options_FITS::store_metadata() {
  // An entry the FITS writer would leave out (by its keyword, by a value of another type than
  // the standard gives it or by a character a header cannot hold), or whose keyword the
  // writer fills in from the capture, is refused before anything is stored, so that the user
  // learns which one at the time of typing it, not from a log after a run. The texts are
  // checked as UTF-8, which names any character in the message; an accepted text is ASCII,
  // the same in the record's encoding.
  const std::vector<std::string>& main_names = settings->fits_metadata.standard_names;
  for (size_t n = 0; n < main_fields.size() && n < main_names.size(); ++n) {
    const wxString value = main_fields[n]->GetValue();
    if (value.empty()) continue;
    const std::string refusal =
        Orvix::FITS_Processor::entry_refusal(main_names[n], value.utf8_string());
    if (!refusal.empty()) {
      // The row's caption tells the user where to look, as the field may be on a hidden page:
      // "Pixel Width:" is shown as "(Pixel Width)".
      std::string row = main_row_table[n].label;
      if (!row.empty() && row.back() == ':') row.pop_back();
      warn(refusal + "\n\n(" + row + ")");
      return false;
    }
  }
  for (size_t n = 0; n < custom_keyword_fields.size(); ++n) {
    const wxString keyword = custom_keyword_fields[n]->GetValue();
    // A row without a keyword is unused whatever its value field holds. It is not checked, and the
    // second pass drops such a value.
    if (keyword.empty()) continue;
    const std::string refusal = Orvix::FITS_Processor::entry_refusal(
        keyword.utf8_string(), custom_value_fields[n]->GetValue().utf8_string());
    if (!refusal.empty()) {
      // Index 8 is reported as "Keyword 9", the first row of "Custom 2".
      warn(refusal + "\n\n(Keyword " + std::to_string(n + 1) + ")");
      return false;
    }
  }
  try {
    settings->fits_colour_type = colour_choice->GetSelection();
    settings->file_extension = extension_choice->GetSelection();
    Fits_Metadata& m = settings->fits_metadata;
    // The lists are rebuilt from nothing, so afterwards they hold one entry per field, whatever
    // length they had before.
    m.keywords.clear();
    m.values.clear();
    for (size_t n = 0; n < main_fields.size(); ++n) {
      // at() throws when there are fewer standard names than rows, and the handler below then
      // reports it and keeps the dialog open.
      m.keywords.push_back(m.standard_names.at(n));
      const wxString text = main_fields[n]->GetValue();
      m.values.push_back(text.empty() ? std::string(not_set) : to_record_text(text));
    }
    m.custom_keywords.clear();
    m.custom_values.clear();
    for (size_t n = 0; n < custom_keyword_fields.size(); ++n) {
      const wxString keyword = custom_keyword_fields[n]->GetValue();
      // Unused rows are stored as markers instead of being skipped, so that a pair keeps its
      // place. A keyword typed only in row 9 stays at index 8 and comes back on "Custom 2", not in
      // the first row.
      if (keyword.empty()) {
        m.custom_keywords.push_back(not_set);
        m.custom_values.push_back(not_set);
      } else {
        m.custom_keywords.push_back(to_record_text(keyword));
        m.custom_values.push_back(to_record_text(custom_value_fields[n]->GetValue()));
      }
    }
  } catch (const std::out_of_range& e) {
    error(std::string("Internal error while processing FITS metadata.\n\n") + e.what());
    return false;
  } catch (...) {
    error("Internal error while processing FITS metadata");
    return false;
  }
  return true;
}
