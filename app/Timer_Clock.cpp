#include "app/Timer_Clock.h"

#include <time.h>

#include <cerrno>

namespace {

class System_Timer_Clock final : public Timer_Clock {
 public:
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
  void sleep_for(std::chrono::microseconds duration) override {
    const auto us = duration.count();
    if (us <= 0) return;
    timespec request{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
    timespec remaining{};
    while (::nanosleep(&request, &remaining) != 0 && errno == EINTR) request = remaining;
  }
};

}  // namespace

Timer_Clock& system_timer_clock() {
  static System_Timer_Clock clock;
  return clock;
}
