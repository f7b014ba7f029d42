#pragma once
// A button that turns the arrow keys into one-pixel steps of the region-of-interest start
// while it has the focus, and shows that it has it by drawing its label in red.
// Toolkit header: GUI code only.

#include <wx/button.h>
#include <wx/colour.h>

struct Capture_State;

class qvButton_Event : public wxButton {
 public:
  // `capture_state` is not owned; the parent receives the region-of-interest update event.
  qvButton_Event(wxWindow* parent, const wxString& label, Capture_State* capture_state);

 private:
  void on_key_down(wxKeyEvent& event);
  void on_set_focus(wxFocusEvent& event);
  void on_kill_focus(wxFocusEvent& event);

  Capture_State* capture_state;
  wxWindow* event_target;
  wxColour normal_colour;

  wxDECLARE_EVENT_TABLE();
};
