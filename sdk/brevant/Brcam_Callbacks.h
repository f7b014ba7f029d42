#pragma once
// Eight callback slots: a function, its context and (for driver events) an event bit. Taking
// a slot, freeing it and reading the table are each one step under the table's lock, so two
// callers registering at once never share a slot or pair one's function with the other's
// context. Delivery works on a copy and calls outside the lock: a callback may register or
// remove callbacks itself, and a removal takes effect at the next delivery.

#include <array>
#include <cstdint>
#include <mutex>

template <typename F>
class BrcamCallbackTable {
 public:
  static constexpr int size = 8;
  struct Entry {
    F function = nullptr;  // null: the slot is free
    void* context = nullptr;
    int bit = 0;
    uint64_t registration = 0;  // tells one registration of a slot from a later one
  };
  using Entries = std::array<Entry, size>;

  // The first free slot, or -1 when every slot is taken.
  int add(F function, void* context, int bit = 0) {
    std::scoped_lock lock(mutex_);
    for (int i = 0; i < size; ++i) {
      if (entries_[i].function) continue;
      entries_[i] = {function, context, bit, ++registrations_};
      return i;
    }
    return -1;
  }
  void remove(int slot) {
    std::scoped_lock lock(mutex_);
    entries_[slot].function = nullptr;
  }
  // Frees the slot only while it still holds that registration.
  void remove(int slot, const Entry& entry) {
    std::scoped_lock lock(mutex_);
    if (entries_[slot].function && entries_[slot].registration == entry.registration)
      entries_[slot].function = nullptr;
  }
  void clear() {
    std::scoped_lock lock(mutex_);
    for (Entry& entry : entries_) entry.function = nullptr;
  }
  Entries entries() const {
    std::scoped_lock lock(mutex_);
    return entries_;
  }

 private:
  mutable std::mutex mutex_;
  Entries entries_{};
  uint64_t registrations_ = 0;
};
