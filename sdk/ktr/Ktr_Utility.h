#pragma once
// Small process-wide routines of the KTR client, and its clock.
//
// GetTickCount is the client's millisecond clock: monotonic, 32 bits, wrapping. Elapsed
// times are unsigned differences `GetTickCount() - start`, which stay right across the wrap.
// Waits of the client go through SleepMs, so that a test can run them on a virtual clock
// (Ktr::Tick_Source_Override) instead of real time.

#include <cstdint>

int MaxInt(int a, int b);
int MinInt(int a, int b);

unsigned int GetTickCount();
void SleepMs(unsigned int milliseconds);

namespace Ktr {

class Tick_Source {
 public:
  virtual ~Tick_Source() = default;
  // Milliseconds of a monotonic clock, not wrapped.
  virtual uint64_t monotonic_ms() = 0;
  virtual void sleep_ms(unsigned int milliseconds) = 0;
};

// Installs `source` for its own lifetime; restores the one before it.
class Tick_Source_Override {
 public:
  explicit Tick_Source_Override(Tick_Source& source);
  ~Tick_Source_Override();
  Tick_Source_Override(const Tick_Source_Override&) = delete;
  Tick_Source_Override& operator=(const Tick_Source_Override&) = delete;

 private:
  Tick_Source* previous_;
};

}  // namespace Ktr
