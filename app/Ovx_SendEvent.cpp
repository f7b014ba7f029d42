/*
 * Builds toolkit command events for one target and either runs their handler at once or queues a
 * heap copy. The code travels as the event's id, and the numbers and text in its integer and
 * string fields. Each method returns early without a target, before it touches anything else.
 * Per-frame values pass through an Event_Slot first, and take_values is the receiving end that
 * unpacks them.
 */
#include "app/Ovx_SendEvent.h"

#include "app/Log_Line.h"
#include "app/Ovx_Events.h"

wxDEFINE_EVENT(OVX_EVENT, Ovx_Event);
wxDEFINE_EVENT(OVX_TIMER_EVENT, Ovx_TimerEvent);

namespace {

// The switches are tested here first so that the text is not put together when logging is off. The
// variant number tells apart the kinds of send in the log.
void trace(int variant, const char* what, int32_t code) {
  if (!verbose_log.load(std::memory_order_relaxed) && !file_log.load(std::memory_order_relaxed))
    return;
  log_line_value(">>> Ovx_SendEvent " + std::to_string(variant) + " - " + what, code, 37);
}

wxCommandEvent text_event(wxEvtHandler* target, int32_t code) {
  wxCommandEvent event(wxEVT_TEXT, code);
  event.SetEventObject(target);
  return event;
}

// QueueEvent takes ownership of the heap copy; the toolkit deletes it after dispatch.
void queue(wxEvtHandler* target, const wxEvent& event) { target->QueueEvent(event.Clone()); }

}  // namespace

void Ovx_SendEvent::process_id_int(int32_t value, int32_t code) {
  if (!target_) return;
  trace(1, "ID is: ", code);
  auto event = text_event(target_, code);
  event.SetInt(value);
  // The handler runs inside this call, so the "Sent" line comes after its work; in the queued
  // sends that line only means the event is in the queue.
  target_->ProcessEvent(event);
  trace(1, "Sent: ", code);
}

void Ovx_SendEvent::process_id(int32_t code) {
  if (!target_) return;
  trace(1, "ID is: ", code);
  auto event = text_event(target_, code);
  target_->ProcessEvent(event);
  trace(1, "Sent: ", code);
}

void Ovx_SendEvent::post_id(int32_t code) {
  if (!target_) return;
  trace(1, "ID is: ", code);
  queue(target_, text_event(target_, code));
  trace(1, "Sent: ", code);
}

void Ovx_SendEvent::post_id_quiet(int32_t code) {
  if (!target_) return;
  queue(target_, text_event(target_, code));
}

void Ovx_SendEvent::post_id_int(int32_t value, int32_t code) {
  if (!target_) return;
  trace(2, "ID is: ", code);
  auto event = text_event(target_, code);
  event.SetInt(value);
  queue(target_, event);
  trace(2, "Sent: ", code);
}

void Ovx_SendEvent::post_id_int_quiet(int32_t value, int32_t code) {
  if (!target_) return;
  auto event = text_event(target_, code);
  event.SetInt(value);
  queue(target_, event);
}

void Ovx_SendEvent::post_typed_id(int event_type, int32_t code) {
  if (!target_) return;
  trace(5, "ID is: ", code);
  wxCommandEvent event(static_cast<wxEventType>(event_type), code);
  event.SetEventObject(target_);
  queue(target_, event);
  trace(5, "Sent: ", code);
}

void Ovx_SendEvent::post_ovx_event(int32_t value, int32_t extra_value, int32_t code) {
  if (!target_) return;
  Ovx_Event event(OVX_EVENT, code);
  event.SetEventObject(target_);
  event.SetInt(value);
  event.extra_value = extra_value;
  // Queueing copies through Clone, and the override in Ovx_Event is what carries extra_value
  // along.
  queue(target_, event);
}

void Ovx_SendEvent::post_timer_event(int32_t code) {
  if (!target_) return;
  Ovx_TimerEvent event(OVX_TIMER_EVENT, code);
  event.SetEventObject(target_);
  queue(target_, event);
}

void Ovx_SendEvent::post_id_text_int(const std::string& text, int32_t value, int32_t code) {
  if (!target_) return;
  trace(4, "ID is: ", code);
  auto event = text_event(target_, code);
  event.SetString(wxString::FromUTF8(text.data(), text.size()));
  event.SetInt(value);
  queue(target_, event);
  trace(4, "Sent: ", code);
}

void Ovx_SendEvent::post_latest_int(Event_Slot& slot, int32_t value, int32_t code) {
  if (!target_) return;
  // The target is tested before the offer: a slot marked as waiting with no event posted would be
  // pointless. The ticket is shared by this local event and its queued copy, so the slot stays in
  // the waiting state after return, until the window takes the values or the copy is destroyed.
  std::shared_ptr<Event_Ticket> ticket = slot.offer(value);
  if (!ticket) return;  // the message that waits takes this value
  Ovx_Slot_Event event(wxEVT_TEXT, code, std::move(ticket));
  event.SetEventObject(target_);
  // This integer is only the value that triggered the post. If 5, 6 and 7 are offered before the
  // window gets there, one event carrying 5 is queued and its ticket yields all three.
  event.SetInt(value);
  queue(target_, event);
}

Slot_Values take_values(wxCommandEvent& event) {
  // The dynamic type decides, so one handler can serve both kinds of message. After 40 offers a
  // ticket yields the newest 32 values with `offered` at 40; a second take with no offer in
  // between yields none.
  if (auto* slot_event = dynamic_cast<Ovx_Slot_Event*>(&event))
    if (Event_Ticket* ticket = slot_event->ticket()) return ticket->take();
  Slot_Values one;
  one.recent[0] = event.GetInt();
  one.size = 1;
  one.offered = 1;
  return one;
}

void Ovx_SendEvent::post_id_text(const std::string& text, int32_t code) {
  if (!target_) return;
  trace(3, "ID is: ", code);
  auto event = text_event(target_, code);
  event.SetString(wxString::FromUTF8(text.data(), text.size()));
  queue(target_, event);
  trace(3, "Sent: ", code);
}
