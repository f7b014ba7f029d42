#pragma once
// The program's two command-event classes. Toolkit header: include only from GUI code and
// from the few sources that post events.

#include <wx/event.h>

#include <cstdint>
#include <memory>

#include "app/Event_Slot.h"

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

// A per-frame message posted through an Event_Slot: its integer is the value offered when it
// was posted, and its ticket gives the handler every value offered since.
class Ovx_Slot_Event : public wxCommandEvent {
 public:
  Ovx_Slot_Event(wxEventType type, int id, std::shared_ptr<Event_Ticket> ticket)
      : wxCommandEvent(type, id), ticket_(std::move(ticket)) {}
  wxEvent* Clone() const override { return new Ovx_Slot_Event(*this); }  // the toolkit owns it

  Event_Ticket* ticket() const { return ticket_.get(); }

 private:
  std::shared_ptr<Event_Ticket> ticket_;
};

// What the handler of a per-frame message reads: every value offered since its window last
// took that kind (nothing when another handler took them already). A message posted the
// ordinary way gives its one integer.
Slot_Values take_values(wxCommandEvent& event);

wxDECLARE_EVENT(OVX_EVENT, Ovx_Event);
wxDECLARE_EVENT(OVX_TIMER_EVENT, Ovx_TimerEvent);
