#include "display/qvButton_Event.h"

#include "app/Capture_State.h"
#include "app/Ovx_SendEvent.h"

// clang-format off
wxBEGIN_EVENT_TABLE(qvButton_Event, wxButton)
  EVT_KEY_DOWN(qvButton_Event::on_key_down)
  EVT_SET_FOCUS(qvButton_Event::on_set_focus)
  EVT_KILL_FOCUS(qvButton_Event::on_kill_focus)
wxEND_EVENT_TABLE()
// clang-format on

qvButton_Event::qvButton_Event(wxWindow* parent, const wxString& label,
                               Capture_State* capture_state)
    : wxButton(parent, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
               "button"),
      capture_state(capture_state),
      event_target(parent),
      normal_colour(GetForegroundColour()) {}

void qvButton_Event::on_key_down(wxKeyEvent& event) {
  // The capture thread reads the start fields, so they change by atomic steps. Only an
  // arrow key moves the region and asks for the update; every other key goes on as usual.
  switch (event.GetKeyCode()) {
    case WXK_LEFT: capture_state->roi_x.fetch_sub(1); break;
    case WXK_RIGHT: capture_state->roi_x.fetch_add(1); break;
    case WXK_UP: capture_state->roi_y.fetch_sub(1); break;
    case WXK_DOWN: capture_state->roi_y.fetch_add(1); break;
    default: event.Skip(); return;
  }
  capture_state->pending_control.exchange(44);
  Ovx_SendEvent(event_target).post_id_int(0, ID_UPDATE_ROI_SLIDERS);
}

void qvButton_Event::on_set_focus(wxFocusEvent& event) {
  SetForegroundColour(wxColour(255, 0, 0, wxALPHA_OPAQUE));
  event.Skip();
}

void qvButton_Event::on_kill_focus(wxFocusEvent& event) {
  SetForegroundColour(normal_colour);
  event.Skip();
}
