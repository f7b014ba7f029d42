/*
 * Lets the user edit the name and exposure ratio of one filter wheel slot at a time, with the
 * wheel's engine holding the data. The constructor builds the controls with Save disabled;
 * populate() then takes the engine pointer and fills the slot list. A choice by the user and a
 * call from the owner both end in show_slot(), which reads the slot back from the engine and
 * switches Save on or off. on_save() checks the typed values before handing them to the engine.
 * The destructor has the engine write its configuration, so the engine must still exist then
 * unless set_closing(true) was called or the list was never filled.
 */
#include "ui/qvPanel_Filter_Names.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cmath>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

#include "app/App_Font.h"
#include "app/Dialog_Seam.h"
#include "app/Log_Line.h"
#include "app/Text_Routines.h"
#include "app/Text_Routines_wx.h"
#include "engine/FilterWheel_Engine.h"

namespace {

// Gives the pixel width at which the instruction texts wrap. Additions 1 to 3 get wider lines to
// suit the larger font; any other value, 0 and negatives included, gets 350.
int32_t wrap_width_for(int32_t font_addition) {
  switch (font_addition) {
    case 1: return 450;
    case 2: return 470;
    case 3: return 500;
    default: return 350;
  }
}

// Copies the bytes into an owned string, because the buffer from utf8_str() is a temporary that
// ends with this statement.
std::string utf8(const wxString& text) { return std::string(text.utf8_str()); }

// The leading number of a ratio box ("1.5", "2.", ".25", "1.2.3" reads 1.2); nothing
// numeric gives NaN.
double leading_number(const wxString& text) {
  const std::string narrow = utf8(text);
  const char* start = narrow.c_str();
  char* end = nullptr;
  const double value = std::strtod(start, &end);
  // strtod leaves end at start when it converted nothing, which tells text such as "abc" or an
  // empty box apart from a typed 0.
  return end == start ? std::nan("") : value;
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(qvPanel_Filter_Names, wxPanel)
  EVT_BUTTON(qvPanel_Filter_Names::id_save, qvPanel_Filter_Names::on_save)
  EVT_CHOICE(qvPanel_Filter_Names::id_slot_choice, qvPanel_Filter_Names::on_choice)
wxEND_EVENT_TABLE()
// clang-format on

qvPanel_Filter_Names::qvPanel_Filter_Names(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE,
              "panel"),
      control_font(load_app_font(8, wxFONTFAMILY_DEFAULT, false)),
      text_font(load_app_font(8, wxFONTFAMILY_DEFAULT, true)),
      wrap_width(wrap_width_for(font_size_addition)) {
  auto* panel_sizer = new wxBoxSizer(wxVERTICAL);

  // Child windows belong to their parent and are deleted with it, so the control pointers kept as
  // members are never deleted here.
  auto* inner = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxBORDER_THEME | wxTAB_TRAVERSAL, "panel");
  auto* inner_sizer = new wxBoxSizer(wxVERTICAL);
  inner->SetSizer(inner_sizer);

  auto* instruction_1 = new wxStaticText(
      inner, wxID_ANY,
      "Use the following to name your filters and enter the correct exposure ratios. Filters "
      "can have any name you chose and the name given here will automatically be appended to "
      "the output file name.",
      wxDefaultPosition, wxDefaultSize, 0, "staticText");
  auto* instruction_2 =
      new wxStaticText(inner, wxID_ANY, "You must click save after entering information for each filter.",
                       wxDefaultPosition, wxDefaultSize, 0, "staticText");
  auto* ratio_label = new wxStaticText(inner, wxID_ANY, "Exposure Ratio", wxDefaultPosition,
                                       wxDefaultSize, 0, "staticText");
  button_save = new wxButton(inner, id_save, "Save", wxDefaultPosition, wxDefaultSize, 0,
                             wxDefaultValidator, "button");
  text_name = new wxTextCtrl(inner, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                             wxBORDER_THEME | wxTE_PROCESS_ENTER, wxDefaultValidator, "text");
  text_ratio = new wxTextCtrl(inner, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                              wxBORDER_THEME | wxTE_PROCESS_ENTER, number_validator(true), "text");
  choice_slot = new wxChoice(inner, id_slot_choice, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                             0, wxDefaultValidator, "choice");

  ratio_label->SetFont(control_font);
  instruction_1->SetFont(text_font);
  // Wrap() measures the text with the current font, so it has to follow SetFont().
  instruction_1->Wrap(wrap_width);
  instruction_2->SetFont(text_font);
  instruction_2->Wrap(wrap_width);
  // The element type is spelled out because the four pointers have different classes and a plain
  // braced list could not deduce a common one.
  for (wxWindow* control : std::initializer_list<wxWindow*>{button_save, text_name, text_ratio,
                                                            choice_slot}) {
    control->SetFont(control_font);
    // Equal minimum and maximum heights fix each control at 28 pixels, while -1 leaves the width
    // to the sizers.
    control->SetMaxSize(wxSize(-1, 28));
    control->SetMinSize(wxSize(-1, 28));
  }
  // Nothing to store into until a wheel's slots are listed.
  button_save->Disable();

  auto* first_row = new wxBoxSizer(wxHORIZONTAL);
  first_row->Add(choice_slot, 1, wxALL | wxEXPAND, 0);
  first_row->Add(text_name, 1, wxALL | wxEXPAND, 0);
  // Only the ratio box has a proportion, so it takes the width that the label and the button leave
  // over.
  auto* second_row = new wxBoxSizer(wxHORIZONTAL);
  second_row->Add(ratio_label, 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 3);
  second_row->Add(text_ratio, 1, wxALL | wxEXPAND, 0);
  second_row->Add(button_save, 0, wxALL | wxEXPAND, 0);
  auto* content = new wxBoxSizer(wxVERTICAL);
  content->Add(instruction_1, 0, wxBOTTOM, 8);
  content->Add(instruction_2, 0, wxBOTTOM, 8);
  content->Add(first_row, 0, wxBOTTOM | wxEXPAND, 3);
  content->Add(second_row, 0, wxBOTTOM | wxEXPAND, 0);
  inner_sizer->Add(content, 0, wxALL | wxEXPAND, 8);
  panel_sizer->Add(inner, 1, wxALL | wxEXPAND, 5);
  SetSizer(panel_sizer);

  text_ratio->SetValue("1.0");
  text_ratio->SetToolTip(
      "The value in this field will be used to automatically increase or decrease the base "
      "exposure when the filter is selected.\n\nEnter the exposure ratio value for this filter, "
      "this value should be entered as a decimal number.");
}

qvPanel_Filter_Names::~qvPanel_Filter_Names() {
  if (!populated) return;
  // Checked after populated, so the cancel message is logged only when there was a filled list
  // whose settings could have been saved.
  if (closing) {
    log_line("Filter wheel configuration not saved, dialog cancelled", 35);
    return;
  }
  // save_filter() catches std::exception itself; one that escaped from a destructor would end the
  // program.
  save_filter();
}

// Must run before the panel can edit anything. With a null engine, or when listing the slots
// throws, it returns before setting populated, so after a failed first call on_save() and the
// destructor do nothing.
void qvPanel_Filter_Names::populate(Orvix::FilterWheel_Engine* wheel) {
  engine = wheel;
  if (!engine) return;
  try {
    choice_slot->Clear();
    for (int i = 0; i < engine->get_slot_count(); ++i)
      choice_slot->Insert(wxString::Format("%d", i + 1), static_cast<unsigned>(i));
  } catch (const std::exception& e) {
    show_message(e.what(), "Warning", Dialog_Icon::error);
    return;
  }
  if (choice_slot->GetCount() > 0) choice_slot->SetSelection(0);
  // Set even when the wheel reports no slots; the selection is then wxNOT_FOUND and show_slot()
  // passes that value to the engine.
  populated = true;
  show_slot();
}

// The list shows numbers from 1 while slots count from 0: slot 3 of a five-slot wheel selects the
// entry "4". A negative or too large slot clears the selection. SetSelection() sends no event, so
// show_slot() is called directly.
void qvPanel_Filter_Names::on_slot_selected(int32_t slot) {
  if (slot >= 0 && static_cast<unsigned>(slot) < choice_slot->GetCount())
    choice_slot->SetSelection(slot);
  else
    choice_slot->SetSelection(wxNOT_FOUND);
  show_slot();
}

void qvPanel_Filter_Names::on_choice(wxCommandEvent&) { show_slot(); }

void qvPanel_Filter_Names::show_slot() {
  // The owner may report a slot before populate() has supplied an engine.
  if (!engine) return;
  const int slot = choice_slot->GetSelection();
  try {
    // Name and ratio are both fetched before any control changes, so if either call throws, the
    // boxes keep their former text and only Save is disabled. The next slot that reads well
    // enables it again.
    wxString name;
    append_narrow_text(name, engine->get_filter_name(slot));
    const double ratio = engine->get_exposure_ratio(slot);
    button_save->Enable();
    // "%g" would print 1 without decimals, hence the separate "1.0". Other ratios show up to six
    // significant digits: 2.5 appears as "2.5".
    text_ratio->SetValue(nearly_equal(ratio, 1.0) ? wxString("1.0")
                                                  : wxString::Format("%g", ratio));
    text_name->SetValue(name);
  } catch (const std::exception& e) {
    show_message(std::string("An error occurred while processing your request, you will not be "
                             "able to name this specific filter. The exact error is detailed "
                             "below:\n\n") +
                     e.what(),
                 "Critical Error", Dialog_Icon::error);
    button_save->Disable();
  }
}

void qvPanel_Filter_Names::on_save(wxCommandEvent&) {
  if (!engine || !populated) return;
  const wxString typed = text_name->GetValue();
  if (typed.empty()) {
    show_message("Please specify a name for this filter", "Message", Dialog_Icon::none);
    return;
  }
  // The configuration file is written line by line and the name ends up in output file
  // names: a line break or a folder separator would corrupt either.
  if (typed.find_first_of("/\r\n") != wxString::npos) {
    show_message("A filter name cannot contain \"/\" or a line break", "Message",
                 Dialog_Icon::none);
    return;
  }
  const double ratio = leading_number(text_ratio->GetValue());
  // Rejects an empty or non-numeric box (NaN), an overflowing number (infinity), zero and
  // negatives. For example, "0.5" passes, while "0" and "-2" do not.
  if (!std::isfinite(ratio) || !(ratio > 0.0)) {
    show_message("The exposure ratio must be a number greater than 0", "Message",
                 Dialog_Icon::none);
    return;
  }
  try {
    // The engine takes a narrow string in the system's character set. Since typed is not empty
    // here, an empty result can only mean that the conversion failed; the throw below sends that
    // case through the same message as an engine error.
    const wxCharBuffer narrow = typed.mb_str(wxConvLibc);
    const std::string name = narrow.data() ? std::string(narrow.data()) : std::string();
    if (name.empty())
      throw std::runtime_error("The name cannot be written in the system's character set");
    // The selection index is the engine's 0-based slot number, so no conversion from the displayed
    // number is needed.
    engine->set_filter(name, choice_slot->GetSelection(), ratio);
  } catch (const std::exception& e) {
    show_message(std::string("Unable to name the selected filter. The exact error is detailed "
                             "below.\n\n") +
                     e.what(),
                 "Warning", Dialog_Icon::error);
  }
}

// Called from the destructor, so a failure can only be reported: the message appears and the panel
// still goes away.
void qvPanel_Filter_Names::save_filter() {
  if (!engine) return;
  try {
    engine->save_configuration();
  } catch (const std::exception& e) {
    show_message(std::string("An error occurred while saving your filter name. Filter names may "
                             "not be available after restarting. The exact error message is "
                             "detailed below.\n\n") +
                     e.what(),
                 "Warning", Dialog_Icon::error);
  }
}
