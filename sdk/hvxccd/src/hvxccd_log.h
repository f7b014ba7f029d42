#pragma once
// The HVXCCD client's levelled log and its millisecond clock.
//
// `hvxccd_log` formats a printf-style message and, when its level is not above `logLevel`,
// hands the line to standard error (while `gl_msgEnable` is on), to "$HOME/.hvxccd/
// hvxccd.log" behind a time stamp (while `logFileEnabled` is on) and to the host's sink
// (SetHVXCCDLogSink). The level test is inlined at every call site, so a message above the
// threshold costs one integer comparison and formats nothing.
//
// `hvxccd_getTimeMs` is a 32-bit millisecond clock that wraps; elapsed times are unsigned
// differences `hvxccd_getTimeMs() - start`, right across the wrap. Every wait of the client
// goes through `hvxccd_sleepMs`, so a test can run the client on a virtual clock
// (Hvxccd::Clock_Source_Override).

#include <atomic>
#include <cstdint>

// Messages whose level is above it are dropped (initially 4).
extern std::atomic<uint32_t> logLevel;
// Lines go to standard error (initially on).
extern std::atomic<uint8_t> gl_msgEnable;
// Lines are appended to the log file (initially off).
extern std::atomic<uint8_t> logFileEnabled;
// The log folder and file have been made.
extern std::atomic<uint8_t> logFileReady;

// Writes one message that has passed the level test.
void hvxccd_log_write(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The logger. Always inlined: the level test runs before any formatting.
inline __attribute__((always_inline, gnu_inline, format(printf, 2, 3))) void hvxccd_log(
    int level, const char* format, ...) {
  if (static_cast<uint32_t>(level) > logLevel.load(std::memory_order_relaxed)) return;
  hvxccd_log_write(format, __builtin_va_arg_pack());
}

uint32_t hvxccd_getTimeMs();
void hvxccd_sleepMs(uint32_t milliseconds);

namespace Hvxccd {

class Clock_Source {
 public:
  virtual ~Clock_Source() = default;
  // Milliseconds of a monotonic clock, not wrapped.
  virtual uint64_t now_ms() = 0;
  virtual void sleep_ms(uint32_t milliseconds) = 0;
};

// Installs `source` for its own lifetime; restores the one before it.
class Clock_Source_Override {
 public:
  explicit Clock_Source_Override(Clock_Source& source);
  ~Clock_Source_Override();
  Clock_Source_Override(const Clock_Source_Override&) = delete;
  Clock_Source_Override& operator=(const Clock_Source_Override&) = delete;

 private:
  Clock_Source* previous_;
};

}  // namespace Hvxccd
