/*
 * Runs the snapshot dialog on three values owned by the caller, reached through pointers kept from
 * construction. The constructor builds the controls and then copies the values in; from there the
 * controls hold the edits, and on_ok writes them back once its checks pass. Text events tie the
 * fields together: a change of the object name, typed or set by code, puts the index back to "0".
 * The two nested dialogs work on the same settings record directly, so what they store stays even
 * if this dialog is then cancelled.
 */
#include "ui/options/UI_SnapShot_Prefix.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <exception>

#include "app/Dialog_Seam.h"
#include "app/Text_Routines_wx.h"
#include "app/User_Settings.h"
#include "display/qvStaticText.h"
#include "output/Output_Engine.h"
#include "ui/options/UI_Options_FITS.h"
#include "ui/options/UI__Options_1.h"

// clang-format off
wxBEGIN_EVENT_TABLE(UI_SnapShot_Prefix, wxDialog)
  EVT_BUTTON(UI_SnapShot_Prefix::id_ok, UI_SnapShot_Prefix::on_ok)
  EVT_BUTTON(UI_SnapShot_Prefix::id_cancel, UI_SnapShot_Prefix::on_cancel)
  EVT_BUTTON(UI_SnapShot_Prefix::id_change_default_path, UI_SnapShot_Prefix::on_change_default_path)
  EVT_BUTTON(UI_SnapShot_Prefix::id_metadata, UI_SnapShot_Prefix::on_metadata)
  EVT_TEXT(UI_SnapShot_Prefix::id_object_name, UI_SnapShot_Prefix::on_object_name_changed)
  EVT_CHOICE(UI_SnapShot_Prefix::id_format, UI_SnapShot_Prefix::on_format_selected)
  EVT_CLOSE(UI_SnapShot_Prefix::on_close)
wxEND_EVENT_TABLE()
// clang-format on

UI_SnapShot_Prefix::UI_SnapShot_Prefix(User_Settings* settings_in, wxString* object_name_in,
                                       int32_t* snapshot_index_in)
    : Option_Dialog("Snapshot Configuration", wxRESIZE_BORDER),
      object_name(object_name_in),
      settings(settings_in),
      snapshot_index(snapshot_index_in) {
  // The controls must exist first: load_values writes to them through the member pointers that
  // build_layout sets.
  build_layout();
  load_values();
}

void UI_SnapShot_Prefix::build_layout() {
  auto* main_sizer = new wxBoxSizer(wxVERTICAL);
  build_form(main_sizer);
  build_buttons(main_sizer);
  SetSizerAndFit(main_sizer);
  Layout();
  Centre(wxBOTH);
}

void UI_SnapShot_Prefix::build_form(wxBoxSizer* main_sizer) {
  auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel");
  wxStaticText* labels[3] = {};
  const char* const captions[3] = {"Object Name:", "Snapshot Index:", "Save Format:"};
  for (int i = 0; i < 3; ++i) {
    auto* l = new qvStaticText(panel, wxID_ANY, captions[i], true);
    l->set_font(font);
    labels[i] = l;
  }
  // Done before the labels enter their rows, with all three together, so that the fields beside
  // them line up.
  equalize_label_sizes(labels, 3);
  object_name_field = new wxTextCtrl(panel, id_object_name, wxEmptyString, wxDefaultPosition,
                                     wxDefaultSize, 0, wxDefaultValidator, "text");
  // This field has no id of its own in the event table, so writing or typing an index does not run
  // on_object_name_changed and is not reset.
  index_field = new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                               wxTE_PROCESS_ENTER, number_validator(false), "text");
  for (wxTextCtrl* f : {object_name_field, index_field}) {
    f->SetFont(font);
    // Equal minimum and maximum heights fix the row at 28 pixels, while -1 leaves the width free
    // to grow with the dialog.
    f->SetMinSize(wxSize(250, 28));
    f->SetMaxSize(wxSize(-1, 28));
  }
  format_choice = new wxChoice(panel, id_format, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                               wxDefaultValidator, "choice");
  format_choice->SetFont(font);
  format_choice->SetMinSize(wxSize(75, 28));
  format_choice->SetMaxSize(wxSize(-1, 28));
  metadata_button = new wxButton(panel, id_metadata, "Metadata", wxDefaultPosition, wxDefaultSize,
                                 0, wxDefaultValidator, "button");
  change_path_button = new wxButton(panel, id_change_default_path, "Change Default Path",
                                    wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "button");
  for (wxButton* b : {metadata_button, change_path_button}) {
    b->SetFont(font);
    fix_row_height(b);
  }
  metadata_button->SetDefault();
  auto* group = new wxBoxSizer(wxVERTICAL);
  wxWindow* row_controls[2] = {object_name_field, index_field};
  // Only the two plain label-and-field rows fit this loop; the format row is built separately
  // because it also holds the metadata button.
  for (int i = 0; i < 2; ++i) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(labels[i], 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
    row->Add(row_controls[i], 1, wxEXPAND, 0);
    group->Add(row, 0, wxEXPAND | wxBOTTOM, 3);
  }
  auto* format_row = new wxBoxSizer(wxHORIZONTAL);
  format_row->Add(labels[2], 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
  format_row->Add(format_choice, 1, wxEXPAND, 0);
  format_row->Add(metadata_button, 1, wxEXPAND | wxLEFT, 3);
  group->Add(format_row, 0, wxEXPAND, 0);
  group->Add(change_path_button, 0, wxEXPAND | wxTOP, 5);
  auto* panel_sizer = new wxBoxSizer(wxVERTICAL);
  panel_sizer->Add(group, 1, wxEXPAND | wxALL, 8);
  panel->SetSizer(panel_sizer);
  main_sizer->Add(panel, 0, wxEXPAND | wxALL, 5);
}

void UI_SnapShot_Prefix::build_buttons(wxBoxSizer* main_sizer) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  ok_button = new wxButton(this, id_ok, "OK", wxDefaultPosition, wxDefaultSize, 0,
                           wxDefaultValidator, "button");
  cancel_button = new wxButton(this, id_cancel, "Cancel", wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "button");
  for (wxButton* b : {ok_button, cancel_button}) {
    b->SetFont(font);
    fix_row_height(b);
  }
  // A dialog has one default button and the latest call decides it. This runs after build_form has
  // named the metadata button, so OK ends up as the default.
  ok_button->SetDefault();
  row->Add(ok_button, 1, wxEXPAND | wxRIGHT, 5);
  row->Add(cancel_button, 1, wxEXPAND, 0);
  main_sizer->Add(row, 0, wxEXPAND | wxALL, 5);
}

void UI_SnapShot_Prefix::load_values() {
  const wxString index_text = wxString::Format("%d", *snapshot_index);
  object_name_field->SetValue(*object_name);  // resets the index field to "0"
  index_field->SetValue(index_text);          // the stored index replaces it
  format_choice->Append("TIFF");
  format_choice->Append("FITS");
  format_choice->Append("PNG");
  const int32_t format = settings->snapshot_format;
  // The stored codes map to list positions: 4 selects TIFF at 0, 5 selects FITS at 1, and any
  // other value selects PNG at 2. The order of the Append calls above must match this and the
  // reverse mapping in on_ok.
  format_choice->SetSelection(format == 4 ? 0 : format == 5 ? 1 : 2);
  // SetSelection raises no choice event, so on_format_selected does not run here and the button's
  // state has to be set by hand.
  metadata_button->Enable(format == 5);
}

// Runs for SetValue as well as for typing, so code that sets both fields must write the name first
// and the index second.
void UI_SnapShot_Prefix::on_object_name_changed(wxCommandEvent&) { index_field->SetValue("0"); }

void UI_SnapShot_Prefix::on_format_selected(wxCommandEvent&) {
  // Position 1 is FITS, the format whose metadata the button edits.
  metadata_button->Enable(format_choice->GetSelection() == 1);
}

void UI_SnapShot_Prefix::on_metadata(wxCommandEvent&) {
  dialogs().show_modal("UI_Options_FITS", [this] {
    return (new UI_Options_FITS("FITS Metadata", settings))->ShowModal();
  });
}

void UI_SnapShot_Prefix::on_change_default_path(wxCommandEvent&) {
  // The nested dialog is created on the heap and not deleted here, because it ends and destroys
  // itself in its own OK, Cancel and close handlers.
  dialogs().show_modal("UI__Options_1", [this] {
    return (new UI__Options_1("Output Options", settings))->ShowModal();
  });
  // Follows the prefix in the record, whichever way the nested dialog ended. A name typed here but
  // not yet stored is replaced, and the text event sets the index to "0" even when the name comes
  // back unchanged.
  object_name_field->SetValue(from_record_text(settings->prefix));
}

// All checks come before the first write, so a refusal leaves the name, index and format as they
// were and the dialog open.
void UI_SnapShot_Prefix::on_ok(wxCommandEvent&) {
  const auto refuse = [](const std::string& text) {
    dialogs().message_box({"Error", text, Dialog_Icon::none, Dialog_Buttons::ok, nullptr});
  };
  if (object_name_field->GetValue().empty()) {
    refuse("You must enter a value for the object name");
    return;
  }
  if (index_field->GetValue().empty()) {
    refuse("You must enter a value for the file name index");
    return;
  }
  // The check reports a bad name by throwing, and its message becomes the text shown to the user.
  try {
    // The object name starts the snapshot's file name: the writers' rule applies.
    Orvix::check_file_name_text(to_record_text(object_name_field->GetValue()), "The object name");
  } catch (const std::exception& e) {
    refuse(e.what());
    return;
  }
  // The fits flag guards the cast to int32_t below: 2147483647 is stored, while 2147483648 ends in
  // the warning.
  const Typed_Number index = read_typed_number(index_field->GetValue());
  if (!index.fits) {
    warn("The snapshot index is too high, the maximum value is 2147483647.");
    return;
  }
  *object_name = object_name_field->GetValue();
  *snapshot_index = static_cast<int32_t>(index.value);
  const int position = format_choice->GetSelection();
  // Reverse of the mapping in load_values: position 0 stores 4, position 1 stores 5 and position 2
  // stores 6.
  settings->snapshot_format = position == 0 ? 4 : position == 1 ? 5 : 6;
  end_and_destroy();
}

// Leaves without writing through the pointers, which drops the edits held in the controls.
void UI_SnapShot_Prefix::on_cancel(wxCommandEvent&) { end_and_destroy(); }
void UI_SnapShot_Prefix::on_close(wxCloseEvent&) { end_and_destroy(); }
