#pragma once
// The lock that serialises the device operations of one camera. A readout request leaves it
// held when it returns, so that nothing else reaches the camera while it sends its pixels;
// the download (or an abort) then takes the held lock over, on any thread, and releases it.
// The thread that holds a pending readout is refused instead of waiting for itself.

#include <condition_variable>
#include <mutex>
#include <thread>

namespace Morane {

class Camera_Lock {
 public:
  // Takes the lock, waiting while another call holds it. Refuses at once (false) when the
  // calling thread holds it for a pending readout.
  bool lock();
  // Releases the lock taken by `lock` or `take_readout`.
  void unlock();
  // Called while holding the lock: it stays held after the call returns.
  void hold_for_readout();
  // Takes over the lock held for a pending readout; false when no readout is pending.
  bool take_readout();
  // The calling thread holds the lock for a pending readout.
  bool own_readout() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
  bool readout_ = false;
  std::thread::id holder_;
};

// Holds the lock for one operation, unless the operation keeps it for a readout.
class Lock_Guard {
 public:
  explicit Lock_Guard(Camera_Lock& lock) : lock_(lock), held_(lock.lock()) {}
  ~Lock_Guard() {
    if (held_) lock_.unlock();
  }
  Lock_Guard(const Lock_Guard&) = delete;
  Lock_Guard& operator=(const Lock_Guard&) = delete;
  // False when the calling thread holds the lock for a pending readout.
  bool held() const { return held_; }
  // The lock stays held for the pending readout after the guard ends.
  void keep_for_readout() {
    lock_.hold_for_readout();
    held_ = false;
  }

 private:
  Camera_Lock& lock_;
  bool held_;
};

}  // namespace Morane
