#include "app/Event_Slot.h"

struct Event_Slot::State {
  std::mutex mutex;
  std::array<int32_t, Slot_Values::kept> ring{};  // the newest values, `next` the oldest
  size_t next = 0;
  uint64_t offered = 0;     // since the last take
  uint64_t generation = 0;  // of the ticket of the message that waits
  bool waiting = false;
};

Event_Slot::Event_Slot() : state_(std::make_shared<State>()) {}

std::shared_ptr<Event_Ticket> Event_Slot::offer(int32_t value) {
  uint64_t generation = 0;
  {
    std::scoped_lock lock(state_->mutex);
    State& s = *state_;
    s.ring[s.next] = value;
    s.next = (s.next + 1) % Slot_Values::kept;
    ++s.offered;
    if (s.waiting) return nullptr;
    s.waiting = true;
    generation = ++s.generation;
  }
  return std::make_shared<Event_Ticket>(state_, generation);
}

bool Event_Slot::waiting() const {
  std::scoped_lock lock(state_->mutex);
  return state_->waiting;
}

Slot_Values Event_Ticket::take() {
  std::scoped_lock lock(state_->mutex);
  Event_Slot::State& s = *state_;
  if (s.generation == generation_) s.waiting = false;
  Slot_Values values;
  values.offered = s.offered;
  values.size = static_cast<size_t>(std::min<uint64_t>(s.offered, Slot_Values::kept));
  // The newest `size` values end just before `next`.
  const size_t first = (s.next + Slot_Values::kept - values.size) % Slot_Values::kept;
  for (size_t i = 0; i < values.size; ++i)
    values.recent[i] = s.ring[(first + i) % Slot_Values::kept];
  s.offered = 0;
  return values;
}

Event_Ticket::~Event_Ticket() {
  std::scoped_lock lock(state_->mutex);
  // Taken or not, this message no longer waits; a later message has a ticket of its own.
  if (state_->generation == generation_) state_->waiting = false;
}
