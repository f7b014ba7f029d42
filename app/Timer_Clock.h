#pragma once
// The clock the program timer measures on and sleeps by: the system's monotonic clock, or a
// test's own behind the same two calls, so that the timer's periods can be checked on the
// timer's own time, whatever else the machine is doing.

#include <chrono>

class Timer_Clock {
 public:
  virtual ~Timer_Clock() = default;
  virtual std::chrono::steady_clock::time_point now() = 0;
  // Sleeps the whole duration, resuming after an interruption by a signal.
  virtual void sleep_for(std::chrono::microseconds duration) = 0;
};

// The system's monotonic clock and sleeps. Stateless; one object serves every timer and thread.
Timer_Clock& system_timer_clock();
