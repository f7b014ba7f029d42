/*
 * Edits the file naming part of a settings record and previews the resulting name. The constructor
 * builds the controls, loads the record into them and draws the example; after that, control
 * events keep the example, the tooltip and the enabled states in step. The record is written only
 * in store_settings, after every check has passed, and only then does OK close the dialog. Setting
 * a text field from code raises the same events as typing, so the order of writes matters when
 * loading.
 */
#include "ui/options/UI__Options_1.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <stdexcept>
#include <string>

#include "app/Dialog_Seam.h"
#include "app/Text_Routines.h"
#include "app/Text_Routines_wx.h"
#include "app/User_Settings.h"
#include "app/User_Settings_Rules.h"
#include "display/qvStaticText.h"
#include "output/Output_Clock.h"
#include "output/Output_Engine.h"

// clang-format off
wxBEGIN_EVENT_TABLE(UI__Options_1, wxDialog)
  EVT_CLOSE(UI__Options_1::on_close)
  EVT_BUTTON(UI__Options_1::id_cancel, UI__Options_1::on_cancel)
  EVT_BUTTON(UI__Options_1::id_ok, UI__Options_1::on_ok)
  EVT_BUTTON(UI__Options_1::id_change_folder, UI__Options_1::on_change_folder)
  EVT_RADIOBUTTON(UI__Options_1::id_timestamp_format, UI__Options_1::on_timestamp_format)
  EVT_CHECKBOX(UI__Options_1::id_use_timestamp, UI__Options_1::on_timestamp_toggle)
  EVT_CHECKBOX(UI__Options_1::id_separate_folders, UI__Options_1::on_separate_folders_toggle)
  EVT_TEXT(UI__Options_1::id_index, UI__Options_1::on_name_or_index_text)
  EVT_TEXT(UI__Options_1::id_object_name, UI__Options_1::on_name_or_index_text)
  EVT_TEXT(UI__Options_1::id_path, UI__Options_1::on_path_text)
wxEND_EVENT_TABLE()
// clang-format on

namespace {

// Compared with the length of the wxString, so it counts characters and not UTF-8 bytes. The
// warning in on_change_folder spells out the same 200 and must change with it.
constexpr size_t max_path_length = 200;

// The parent window owns the label, so callers need not delete it.
qvStaticText* label(wxWindow* parent, const wxString& text, const wxFont& font) {
  auto* l = new qvStaticText(parent, wxID_ANY, text, true);
  l->set_font(font);
  return l;
}

}  // namespace

UI__Options_1::UI__Options_1(const wxString& title, User_Settings* settings_in,
                             Orvix::Output_Clock* clock_in)
    : Option_Dialog(title, wxRESIZE_BORDER),
      settings(settings_in),
      clock(clock_in ? clock_in : &Orvix::system_output_clock()) {
  // All controls must exist before loading starts: the first text event already reaches
  // update_example, which reads the name, index and time stamp controls and writes the example
  // field.
  build_layout();
  load_settings();
  // Needed although loading raises text events: the handler returns before drawing the example
  // when the stored object name is too long.
  update_example();
}

void UI__Options_1::build_layout() {
  auto* main_sizer = new wxBoxSizer(wxVERTICAL);

  // Row 1: folder, object name, index.
  auto* files_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
  auto* files_sizer = new wxBoxSizer(wxVERTICAL);
  wxStaticText* labels[3] = {label(files_panel, "Save Folder:", font),
                             label(files_panel, "Object Name:", font),
                             label(files_panel, "File Index:", font)};
  equalize_label_sizes(labels, 3);
  // The path, name and index fields have separate ids because the path has its own handler, and
  // the shared handler for the other two must tell a name change from an index change.
  path_field = new wxTextCtrl(files_panel, id_path, wxEmptyString);
  change_button = new wxButton(files_panel, id_change_folder, "&Change");
  name_field = new wxTextCtrl(files_panel, id_object_name, wxEmptyString);
  index_field = new wxTextCtrl(files_panel, id_index, wxEmptyString, wxDefaultPosition,
                               wxDefaultSize, 0, number_validator(false));
  for (wxTextCtrl* field : {path_field, name_field, index_field}) {
    field->SetFont(font);
    fix_row_height(field, 300);
  }
  change_button->SetFont(font);
  fix_row_height(change_button);
  wxWindow* row_fields[3] = {path_field, name_field, index_field};
  for (int i = 0; i < 3; ++i) {
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    line->Add(labels[i], 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    line->Add(row_fields[i], 1, wxEXPAND, 0);
    // Only the folder row carries an extra button, which opens the folder chooser.
    if (i == 0) line->Add(change_button, 0, wxLEFT, 3);
    files_sizer->Add(line, 0, wxEXPAND | wxALL, 3);
  }
  files_panel->SetSizer(files_sizer);
  main_sizer->Add(files_panel, 0, wxEXPAND | wxALL, 5);

  // Row 2: time stamp.
  auto* stamp_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
  auto* stamp_sizer = new wxBoxSizer(wxHORIZONTAL);
  timestamp_box = new wxCheckBox(stamp_panel, id_use_timestamp, "Use Timestamp", wxDefaultPosition,
                                 wxDefaultSize, wxALIGN_RIGHT);
  // wxRB_GROUP starts the group and the next radio button joins it, so choosing one form clears
  // the other. The shared id sends both to on_timestamp_format.
  short_form = new wxRadioButton(stamp_panel, id_timestamp_format, "HH_MM_SS", wxDefaultPosition,
                                 wxDefaultSize, wxRB_GROUP);
  long_form = new wxRadioButton(stamp_panel, id_timestamp_format, "YY_MM_DD__HH_MM_SS");
  for (wxWindow* w : std::initializer_list<wxWindow*>{timestamp_box, short_form, long_form}) {
    w->SetFont(font);
    stamp_sizer->Add(w, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  }
  stamp_panel->SetSizer(stamp_sizer);
  main_sizer->Add(stamp_panel, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);

  // Row 3: example.
  auto* example_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
  auto* example_sizer = new wxBoxSizer(wxHORIZONTAL);
  // It has no id in the event table, so update_example can write to it without starting another
  // text handler.
  example_field = new wxTextCtrl(example_panel, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                 wxDefaultSize, wxTE_READONLY);
  example_field->SetFont(font);
  fix_row_height(example_field);
  example_sizer->Add(label(example_panel, "Example of Output File:", font), 0,
                     wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
  example_sizer->Add(example_field, 1, wxEXPAND, 0);
  example_panel->SetSizer(example_sizer);
  main_sizer->Add(example_panel, 0, wxEXPAND | wxALL, 8);

  // Row 4: folder naming.
  auto* folder_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
  auto* folder_sizer = new wxBoxSizer(wxHORIZONTAL);
  separate_box = new wxCheckBox(folder_panel, id_separate_folders,
                                "Save Image Sets into Separate Directories");
  separate_box->SetFont(font);
  // Created empty; load_settings adds the naming rules.
  folder_choice = new wxChoice(folder_panel, wxID_ANY);
  folder_choice->SetFont(font);
  fix_row_height(folder_choice);
  folder_sizer->Add(label(folder_panel, "Folder Naming Rules:", font), 0,
                    wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
  folder_sizer->Add(separate_box, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
  folder_sizer->Add(folder_choice, 1, wxEXPAND, 0);
  folder_panel->SetSizer(folder_sizer);
  main_sizer->Add(folder_panel, 0, wxEXPAND | wxALL, 8);

  // Row 5: buttons.
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  ok_button = new wxButton(this, id_ok, "&OK");
  cancel_button = new wxButton(this, id_cancel, "Cance&l");
  for (wxButton* b : {ok_button, cancel_button}) {
    b->SetFont(font);
    fix_row_height(b);
    buttons->Add(b, 1, wxEXPAND | wxALL, 3);
  }
  main_sizer->Add(buttons, 0, wxEXPAND | wxALL, 5);

  SetSizerAndFit(main_sizer);
  Centre(wxBOTH);
}

void UI__Options_1::load_settings() {
  // The entries must be in the list before SetSelection below can pick one.
  for (const char* rule : folder_naming_choices) folder_choice->Append(rule);
  // SetValue raises the same text events as typing: the tooltip follows the folder, and the
  // object name resets the index to "1", which the stored index replaces below.
  path_field->SetValue(from_record_text(settings->path));
  name_field->SetValue(from_record_text(settings->prefix));
  // Setting a check box from code raises no check box event, unlike the text fields, so the
  // enabled states are set explicitly at the end of this method.
  timestamp_box->SetValue(settings->timestamp_toggle);
  separate_box->SetValue(settings->save_directory_toggle);
  short_form->SetValue(settings->timestamp_std);
  long_form->SetValue(settings->timestamp_adv);
  const int option = settings->save_directory_option;
  // A stored option that is not allowed for the number of rules falls back to the first entry,
  // which keeps the selection inside the list.
  folder_choice->SetSelection(choice_allowed(option, folder_naming_choices.size()) ? option : 0);
  index_field->SetValue(wxString::Format("%d", settings->index));
  short_form->Enable(timestamp_box->GetValue());
  long_form->Enable(timestamp_box->GetValue());
  folder_choice->Enable(separate_box->GetValue());
}

// Joins the object name, the padded index, the optional time stamp and "__data" with the extension
// from the record. It works from the controls, so unsaved edits show up, and it stores nothing.
void UI__Options_1::update_example() {
  const Typed_Number typed = read_typed_number(index_field->GetValue());
  int64_t index = typed.value;
  // The example is drawn while the user is still typing, so odd numbers are clamped here instead
  // of refused. The range 0 to UINT32_MAX is what the cast below can hold; the real limit is
  // applied in store_settings.
  if (index < 0) index = 0;
  if (index > int64_t{UINT32_MAX}) index = UINT32_MAX;
  std::string example = to_record_text(name_field->GetValue());
  example += "__" + zero_pad(static_cast<uint32_t>(index));
  if (timestamp_box->GetValue()) {
    // Read anew on each call, so the stamp shows the moment of the last update and does not tick
    // by itself.
    const std::tm now = Orvix::local_time_parts(clock->wall_now());
    example += "__";
    // The long form puts the date before the time. tm_year counts from 1900 and tm_mon from 0, so
    // a tm_mon of 2 prints as 3.
    if (long_form->GetValue())
      example += std::to_string(now.tm_year + 1900) + "-" + std::to_string(now.tm_mon + 1) + "-" +
                 std::to_string(now.tm_mday) + "__";
    // The parts are not padded: five minutes and three seconds past seven gives "7-5-3".
    example += std::to_string(now.tm_hour) + "-" + std::to_string(now.tm_min) + "-" +
               std::to_string(now.tm_sec);
  }
  example += "__data" + settings->extension;
  example_field->SetValue(from_record_text(example));
}

// Leaves without calling store_settings, so the record keeps its values.
void UI__Options_1::on_close(wxCloseEvent&) { end_and_destroy(); }
void UI__Options_1::on_cancel(wxCommandEvent&) { end_and_destroy(); }

void UI__Options_1::on_ok(wxCommandEvent&) {
  // A refused entry keeps the dialog open, so that the user can correct it.
  if (store_settings()) end_and_destroy();
}

void UI__Options_1::on_change_folder(wxCommandEvent&) {
  const std::string chosen = dialogs().choose_folder(
      {"", "Select you image save location", Dialog_Icon::none, Dialog_Buttons::ok, this}, "~/");
  // FromUTF8 gives an empty string for bytes that are not valid UTF-8, and the empty test below
  // then leaves the field alone.
  const wxString path = wxString::FromUTF8(chosen);
  if (path.length() > max_path_length) {
    inform("Warning.\n\nThe file path cannot be longer than 200 characters.", "Warning");
    return;
  }
  // An empty result means there is no folder to take, so the path already in the field stays.
  if (path.empty()) return;
  path_field->SetValue(path);
  path_field->SetToolTip(path);
}

void UI__Options_1::on_timestamp_format(wxCommandEvent&) { update_example(); }

void UI__Options_1::on_timestamp_toggle(wxCommandEvent&) {
  // Disabling the radio buttons does not change which one is selected, so the chosen form is back
  // when the stamp is switched on again.
  short_form->Enable(timestamp_box->GetValue());
  long_form->Enable(timestamp_box->GetValue());
  update_example();
}

void UI__Options_1::on_separate_folders_toggle(wxCommandEvent&) {
  // The example shows a file name without its folder, so it needs no update here.
  folder_choice->Enable(separate_box->GetValue());
}

void UI__Options_1::on_name_or_index_text(wxCommandEvent& event) {
  // Tested for index edits too. While the name is too long, the index is not reset and the example
  // keeps its last text.
  if (name_field->GetValue().length() > object_name_max_characters) {
    inform(object_name_too_long_text, "Warning");
    return;
  }
  // A new name starts its numbering at 1. The nested run arrives with the index field's id, so it
  // skips this line and the nesting ends after one level; the example is drawn there and once more
  // below.
  if (event.GetId() == id_object_name) index_field->SetValue("1");  // runs this handler again
  update_example();
}

void UI__Options_1::on_path_text(wxCommandEvent&) { path_field->SetToolTip(path_field->GetValue()); }

// Checks run in the order path, name, index, and the first failure shows its message and returns.
// No setting is written before the last check, so a refused entry leaves the record whole.
bool UI__Options_1::store_settings() {
  if (path_field->GetValue().empty()) {
    error("Please enter a path for your data.");
    return false;
  }
  // The settings reader and the writers apply the same rule: a name refused here would not
  // survive the next start, nor start a run.
  const std::string prefix = to_record_text(name_field->GetValue());
  // The name is tested in its record form, the same text that is stored below. Each fault has its
  // own message, and only the case without a fault goes on to the index.
  switch (object_name_fault(prefix)) {
    case Object_Name_Fault::empty:
      error("Please enter a prefix for your file name.");
      return false;
    case Object_Name_Fault::too_long:
      error(object_name_too_long_text);
      return false;
    case Object_Name_Fault::not_a_file_name:
      error(file_name_text_refusal(prefix, "The object name"));
      return false;
    case Object_Name_Fault::none:
      break;
  }
  // Tested apart from the limit so that a blank field gets its own message.
  if (index_field->GetValue().empty()) {
    error("Please enter an index for your file name.");
    return false;
  }
  const Typed_Number index = read_typed_number(index_field->GetValue());
  // fits is looked at first, since a number that does not fit must not be judged by its value. The
  // message names 99000, so it has to change together with typed_file_index_max.
  if (!index.fits || index.value > typed_file_index_max) {
    error("File index too high, the maximum value is 99000.");
    return false;
  }
  settings->path = to_record_text(path_field->GetValue());
  // Stores the very string that passed object_name_fault, not a second reading of the field.
  settings->prefix = prefix;
  // The limit check above keeps the value within the int32_t range at the upper end.
  settings->index = static_cast<int32_t>(index.value);
  settings->timestamp_toggle = timestamp_box->GetValue();
  // Both forms are stored even when the stamp is off, so the user's choice is still there the next
  // time the dialog loads.
  settings->timestamp_std = short_form->GetValue();
  settings->timestamp_adv = long_form->GetValue();
  settings->save_directory_toggle = separate_box->GetValue();
  // Stored by position, also while the list is disabled. The number has a meaning only through the
  // order of folder_naming_choices, so reordering those rules would change what a stored option
  // selects.
  settings->save_directory_option = folder_choice->GetSelection();
  return true;
}
