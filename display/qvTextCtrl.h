#pragma once
// A numeric entry that empties itself when clicked and puts the last accepted value back
// when the user leaves it without having a new one accepted. The owner validates a typed
// value on the box's text-enter event and shows what it accepted with `set_stored_value`.
// Toolkit header: GUI code only.

#include <wx/textctrl.h>

class wxValidator;

class qvTextCtrl : public wxTextCtrl {
 public:
  qvTextCtrl(wxWindow* parent, wxWindowID id, const wxValidator& validator);

  // Stores the accepted value and shows it (which sends the text-changed event).
  void set_stored_value(const wxString& value);
  const wxString& get_stored_value() const { return accepted_value; }
  const wxString& get_text_at_click() const { return text_at_click; }

 private:
  void on_left_down(wxMouseEvent& event);
  void on_set_focus(wxFocusEvent& event);
  void on_char(wxKeyEvent& event);
  void on_kill_focus(wxFocusEvent& event);

  wxString text_at_click;
  wxString accepted_value;
  // Set when the box is clicked, gets the focus or is typed into, cleared when a value is
  // accepted: leaving the box while it is set shows the accepted value again.
  bool entry_pending = false;

  wxDECLARE_EVENT_TABLE();
};
