/*
 * Gives the client its clock and its sleep; both go to an installed Tick_Source when there is one
 * and to the system otherwise. Each call loads the shared pointer anew, so an override counts from
 * the next call on.
 */
#include "sdk/ktr/Ktr_Utility.h"

#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::atomic<Ktr::Tick_Source*> installed_source{nullptr};

uint64_t system_monotonic_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

}  // namespace

int MaxInt(int a, int b) { return a > b ? a : b; }
int MinInt(int a, int b) { return a < b ? a : b; }

unsigned int GetTickCount() {
  Ktr::Tick_Source* source = installed_source.load(std::memory_order_acquire);
  const uint64_t ms = source ? source->monotonic_ms() : system_monotonic_ms();
  return static_cast<unsigned int>(ms & 0xFFFFFFFFu);  // wraps; never a signed overflow
}

void SleepMs(unsigned int milliseconds) {
  if (Ktr::Tick_Source* source = installed_source.load(std::memory_order_acquire)) {
    source->sleep_ms(milliseconds);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

namespace Ktr {

// The source is only borrowed and must outlive the override. Nested overrides have to end in
// reverse order, or a destructor puts back a source that is already gone.
Tick_Source_Override::Tick_Source_Override(Tick_Source& source)
    : previous_(installed_source.exchange(&source, std::memory_order_acq_rel)) {}

Tick_Source_Override::~Tick_Source_Override() {
  installed_source.store(previous_, std::memory_order_release);
}

}  // namespace Ktr
