#pragma once
// Millisecond interval timer on a worker thread of its own. Every `interval` it posts an
// Ovx_TimerEvent carrying its identifier to the target window; without a target it only
// measures, which makes `remaining_ms` a countdown for exposure displays. It also offers a
// sleep that another thread can cut short. Both measure and sleep on the clock the timer is
// given, the system's monotonic clock unless a test gives its own.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "app/Timer_Clock.h"

class wxEvtHandler;

class OvxTimer {
 public:
  OvxTimer() = default;
  explicit OvxTimer(Timer_Clock& clock) : clock_(&clock) {}
  OvxTimer(wxEvtHandler* target, int32_t id, Timer_Clock& clock = system_timer_clock())
      : id_(id), target_(target), clock_(&clock) {}
  ~OvxTimer();
  OvxTimer(const OvxTimer&) = delete;
  OvxTimer& operator=(const OvxTimer&) = delete;

  // Back to the state of a timer built without arguments (its clock stays); only on an idle
  // timer.
  void clear();
  // Ignored after `shutdown`. On a running timer only the interval changes and the count
  // restarts.
  void start(int32_t interval_ms);
  // Returns once the worker has left its loop; the owner may then destroy the timer.
  void stop();
  void shutdown();  // final: later starts are ignored
  void pause();
  void resume();
  int32_t remaining_ms() const { return interval_ms_.load() - elapsed_ms_.load(); }

  // 0 when the time ran out, 1 when `interrupt_sleep` cut it short.
  int32_t interruptible_sleep(int32_t ms);
  bool interrupt_sleep() { return sleeping_.exchange(false); }

  int32_t id() const { return id_; }
  int32_t period_us() const { return period_us_.load(); }
  int32_t interval_ms() const { return interval_ms_.load(); }
  int32_t elapsed_ms() const { return elapsed_ms_.load(); }
  bool running() const { return running_.load(); }
  bool paused() const { return paused_.load(); }
  bool is_shut_down() const { return shut_down_.load(); }

 private:
  void run();
  static int32_t period_for(int32_t interval_ms) { return interval_ms == 50 ? 100 : 1000; }

  int32_t id_ = 0;
  wxEvtHandler* target_ = nullptr;  // not owned
  Timer_Clock* clock_ = &system_timer_clock();  // not owned
  std::mutex lock_;                 // guards starting and joining the worker
  std::thread worker_;
  std::atomic<bool> shut_down_{false};
  std::atomic<bool> restart_{true};
  std::atomic<bool> running_{false};
  std::atomic<bool> paused_{false};
  std::atomic<bool> sleeping_{false};
  std::atomic<int32_t> period_us_{1000};
  std::atomic<int32_t> interval_ms_{0};
  std::atomic<int32_t> elapsed_ms_{0};
};
