#pragma once
// An auto-reset event: a mutex, a condition variable on the monotonic clock and a signalled
// flag. A wait returns at once when the object is signalled and clears it.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zel {

class Wait_Object {
 public:
  explicit Wait_Object(bool signalled = false) : signalled_(signalled) {}

  void Signal() {
    {
      std::scoped_lock lock(mutex_);
      signalled_ = true;
    }
    condition_.notify_one();
  }
  void Reset() {
    std::scoped_lock lock(mutex_);
    signalled_ = false;
  }
  // True when signalled within `ms` milliseconds (a negative time waits for ever).
  bool Wait(int ms) {
    std::unique_lock lock(mutex_);
    if (ms < 0)
      condition_.wait(lock, [this] { return signalled_; });
    else if (!condition_.wait_for(lock, std::chrono::milliseconds(ms),
                                  [this] { return signalled_; }))
      return false;
    signalled_ = false;
    return true;
  }
  bool signalled() const {
    std::scoped_lock lock(mutex_);
    return signalled_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable condition_;
  bool signalled_;
};

}  // namespace zel
