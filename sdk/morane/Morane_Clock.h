#pragma once
// The driver's clock and waits. The open sequence and the exposures wait fixed times (up to
// seconds each); they all go through `clock()`, so that a test can run them on a virtual
// clock installed with `Clock_Override`.

#include <cstdint>

namespace Morane {

class Clock {
 public:
  virtual ~Clock() = default;
  // Microseconds of a monotonic clock.
  virtual uint64_t now_us() = 0;
  virtual void sleep_us(uint64_t microseconds) = 0;
};

// The installed clock, else the system's monotonic clock and sleeps.
Clock& clock();

inline void sleep_ms(uint64_t milliseconds) { clock().sleep_us(milliseconds * 1000u); }

// Installs `clock` for its own lifetime; restores the one before it.
class Clock_Override {
 public:
  explicit Clock_Override(Clock& clock);
  ~Clock_Override();
  Clock_Override(const Clock_Override&) = delete;
  Clock_Override& operator=(const Clock_Override&) = delete;

 private:
  Clock* previous_;
};

}  // namespace Morane
