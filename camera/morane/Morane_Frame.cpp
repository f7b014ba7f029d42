#include "camera/morane/Morane_Frame.h"

#include <algorithm>
#include <chrono>

#include "app/OvxTimer.h"

namespace Orvix {

Timer_Exposure_Wait::Timer_Exposure_Wait() : timer_(std::make_unique<OvxTimer>()) {
  timer_->clear();
}

Timer_Exposure_Wait::~Timer_Exposure_Wait() = default;

bool Timer_Exposure_Wait::wait(int32_t milliseconds) {
  // Slices of at most 100 ms: a cancel that lands just before a slice starts sleeping still
  // ends the wait within one slice.
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
  while (!cancelled_.load()) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now()).count();
    if (left <= 0) return false;
    timer_->interruptible_sleep(static_cast<int32_t>(std::min<int64_t>(left, 100)));
  }
  return true;
}

void Timer_Exposure_Wait::cancel() {
  cancelled_ = true;
  timer_->interrupt_sleep();
}

}  // namespace Orvix
