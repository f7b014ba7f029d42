#pragma once
// The program's two command-event classes. Toolkit header: include only from GUI code and
// from the few sources that post events.

#include <wx/event.h>

#include <cstdint>

class Ovx_Event : public wxCommandEvent {
 public:
  Ovx_Event(wxEventType type, int id) : wxCommandEvent(type, id) {}
  wxEvent* Clone() const override { return new Ovx_Event(*this); }  // the toolkit owns it

  int32_t extra_value = 0;
};

class Ovx_TimerEvent : public wxCommandEvent {
 public:
  Ovx_TimerEvent(wxEventType type, int id) : wxCommandEvent(type, id) {}
  wxEvent* Clone() const override { return new Ovx_TimerEvent(*this); }
};

wxDECLARE_EVENT(OVX_EVENT, Ovx_Event);
wxDECLARE_EVENT(OVX_TIMER_EVENT, Ovx_TimerEvent);
