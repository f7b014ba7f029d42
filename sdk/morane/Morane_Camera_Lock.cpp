#include "sdk/morane/Morane_Camera_Lock.h"

#include "sdk/morane/Morane_Trace.h"

namespace Morane {

bool Camera_Lock::lock() {
  std::unique_lock guard(mutex_);
  if (held_ && readout_ && holder_ == std::this_thread::get_id()) return false;
  if (held_) {
    trace_step("lock busy");
    released_.wait(guard, [this] { return !held_; });
  }
  held_ = true;
  readout_ = false;
  holder_ = std::this_thread::get_id();
  return true;
}

void Camera_Lock::unlock() {
  {
    std::scoped_lock guard(mutex_);
    held_ = false;
    readout_ = false;
    holder_ = std::thread::id();
  }
  released_.notify_all();
}

void Camera_Lock::hold_for_readout() {
  std::scoped_lock guard(mutex_);
  readout_ = held_;
}

bool Camera_Lock::take_readout() {
  std::scoped_lock guard(mutex_);
  if (!held_ || !readout_) return false;
  readout_ = false;
  holder_ = std::this_thread::get_id();
  return true;
}

bool Camera_Lock::own_readout() const {
  std::scoped_lock guard(mutex_);
  return held_ && readout_ && holder_ == std::this_thread::get_id();
}

}  // namespace Morane
