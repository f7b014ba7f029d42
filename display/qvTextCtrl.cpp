#include "display/qvTextCtrl.h"

#include <wx/validate.h>

// clang-format off
wxBEGIN_EVENT_TABLE(qvTextCtrl, wxTextCtrl)
  EVT_LEFT_DOWN(qvTextCtrl::on_left_down)
  EVT_SET_FOCUS(qvTextCtrl::on_set_focus)
  EVT_KILL_FOCUS(qvTextCtrl::on_kill_focus)
  EVT_CHAR(qvTextCtrl::on_char)
wxEND_EVENT_TABLE()
// clang-format on

qvTextCtrl::qvTextCtrl(wxWindow* parent, wxWindowID id, const wxValidator& validator)
    : wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                 wxBORDER_THEME | wxTE_PROCESS_ENTER, validator, "text") {
  SetToolTip("Type value and press enter");
}

void qvTextCtrl::set_stored_value(const wxString& value) {
  accepted_value = value;
  entry_pending = false;
  SetValue(value);
}

void qvTextCtrl::on_left_down(wxMouseEvent& event) {
  text_at_click = GetValue();
  entry_pending = true;
  Clear();
  event.Skip();
}

void qvTextCtrl::on_set_focus(wxFocusEvent& event) {
  entry_pending = true;
  event.Skip();
}

void qvTextCtrl::on_char(wxKeyEvent& event) {
  entry_pending = true;
  event.Skip();
}

void qvTextCtrl::on_kill_focus(wxFocusEvent& event) {
  // The text at the click alone cannot tell whether a value was accepted since (a second
  // click, focus by the keyboard after an earlier click, or typing after an accepted entry
  // leave it stale), so the pending flag decides; an accepted value stays.
  if (entry_pending && GetValue() != accepted_value) SetValue(accepted_value);
  entry_pending = false;
  event.Skip();
}
