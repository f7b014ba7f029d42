#pragma once
// Messages a worker sends for every frame (the pass time, the saved-frame count, a motion
// difference, a dropped-frame total), kept bounded: at most one message of a kind waits for
// its window, however fast the frames come. The sender offers every value to the kind's
// slot; only an offer that finds no message waiting has one posted. When the window handles
// that message it takes every value offered since its last take, so the newest value always
// arrives, none is counted twice, and the window's work follows how often it gets to its
// messages rather than the frame rate. A message that is dropped unhandled (its window went,
// or no handler took it) lets the next offer post again.
//
// Messages that carry one-off meaning (errors, the end of a run, a question) are posted the
// ordinary way, never through a slot. No toolkit types here.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

// What a window takes from a slot: the values offered since its previous take, oldest first,
// the newest `kept` of them when more came.
struct Slot_Values {
  static constexpr size_t kept = 32;

  std::array<int32_t, kept> recent{};
  size_t size = 0;      // values in `recent`
  uint64_t offered = 0;  // values offered since the previous take, those not kept included

  bool empty() const { return size == 0; }
  int32_t latest() const { return size ? recent[size - 1] : 0; }
  const int32_t* begin() const { return recent.data(); }
  const int32_t* end() const { return recent.data() + size; }
};

class Event_Ticket;

class Event_Slot {
 public:
  Event_Slot();

  // Sender side, any thread: records `value`. Returns the ticket that the one message to post
  // carries, or nothing when a message of this kind already waits (it will take `value`).
  std::shared_ptr<Event_Ticket> offer(int32_t value);
  // Whether a message of this kind waits for its window.
  bool waiting() const;

  struct State;

 private:
  std::shared_ptr<State> state_;  // shared with the tickets, which may outlive the owner
};

// Rides with the one posted message and its copies; the slot's state lives as long as it does.
class Event_Ticket {
 public:
  Event_Ticket(std::shared_ptr<Event_Slot::State> state, uint64_t generation)
      : state_(std::move(state)), generation_(generation) {}
  ~Event_Ticket();
  Event_Ticket(const Event_Ticket&) = delete;
  Event_Ticket& operator=(const Event_Ticket&) = delete;

  // Window side: every value offered since the previous take; the next offer posts again.
  Slot_Values take();

 private:
  std::shared_ptr<Event_Slot::State> state_;
  uint64_t generation_;
};
