#include "sdk/morane/Morane_Clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace Morane {
namespace {

class System_Clock final : public Clock {
 public:
  uint64_t now_us() override {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }
  void sleep_us(uint64_t microseconds) override {
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
  }
};

System_Clock system_clock;
std::atomic<Clock*> installed{nullptr};

}  // namespace

Clock& clock() {
  Clock* c = installed.load(std::memory_order_acquire);
  return c ? *c : system_clock;
}

Clock_Override::Clock_Override(Clock& clock)
    : previous_(installed.exchange(&clock, std::memory_order_acq_rel)) {}

Clock_Override::~Clock_Override() { installed.store(previous_, std::memory_order_release); }

}  // namespace Morane
