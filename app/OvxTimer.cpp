/*
 * Measures elapsed time on a worker that wakes in short steps and posts a timer event when the
 * interval is reached. The public methods steer it through atomics, while the mutex covers only
 * starting and joining the thread.
 */
#include "app/OvxTimer.h"

#include <chrono>

#include "app/Ovx_SendEvent.h"

OvxTimer::~OvxTimer() { stop(); }

void OvxTimer::clear() {
  shut_down_ = false;
  restart_ = true;
  running_ = false;
  paused_ = false;
  sleeping_ = false;
  period_us_ = 1000;
  interval_ms_ = 0;
  elapsed_ms_ = 0;
}

void OvxTimer::start(int32_t interval_ms) {
  if (shut_down_.load()) return;
  period_us_ = period_for(interval_ms);
  interval_ms_ = interval_ms;
  // The worker takes a new reference time when it sees this flag, so the reference can stay local
  // to run().
  restart_ = true;
  std::scoped_lock guard(lock_);
  if (running_.load() && worker_.joinable()) return;
  if (worker_.joinable()) worker_.join();  // a worker that was told to stop
  running_ = true;
  paused_ = false;
  worker_ = std::thread(&OvxTimer::run, this);
}

void OvxTimer::stop() {
  running_ = false;
  paused_ = false;
  std::scoped_lock guard(lock_);
  if (worker_.joinable()) worker_.join();
}

void OvxTimer::shutdown() {
  shut_down_ = true;
  stop();
}

void OvxTimer::pause() {
  period_us_ = 10000;
  paused_ = true;
}

void OvxTimer::resume() {
  period_us_ = period_for(interval_ms_.load());
  paused_ = false;
}

int32_t OvxTimer::interruptible_sleep(int32_t ms) {
  sleeping_ = true;
  const auto start = clock_->now();
  while (true) {
    // interrupt_sleep clears the flag, which is noticed within about one 100 microsecond step.
    if (!sleeping_.load()) return 1;
    if (std::chrono::duration_cast<std::chrono::milliseconds>(clock_->now() - start).count() >= ms) {
      sleeping_ = false;
      return 0;
    }
    clock_->sleep_for(std::chrono::microseconds(100));
  }
}

void OvxTimer::run() {
  Ovx_SendEvent sender(target_);
  auto reference = clock_->now();
  while (running_.load()) {
    clock_->sleep_for(std::chrono::microseconds(period_us_.load()));
    if (restart_.exchange(false)) reference = clock_->now();
    const auto now = clock_->now();
    elapsed_ms_ = static_cast<int32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now - reference).count());
    // A pause holds back posting only; elapsed time goes on being measured.
    if (paused_.load()) continue;
    // Without a target the count runs past the interval and remaining_ms turns negative: 500 - 620
    // gives -120.
    if (elapsed_ms_.load() < interval_ms_.load() || !target_) continue;
    reference = now;
    sender.post_timer_event(id_);
    elapsed_ms_ = 0;
  }
}
