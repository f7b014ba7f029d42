#pragma once
// The library's diagnostic log and its private flag word.
//
// The log is one file, "zelcam.log" in the working directory, used only when it already
// exists and is writable when the library loads. What reaches it is chosen by the flag word:
// 0x100 error lines (a caller logs a failure when 0x100 or 0x200 is set), 0x200 trace lines,
// 0x400 flush after every line. Callers test the word before they format anything, through
// ZEL_LOG_ERROR and ZEL_LOG_TRACE, so a log point with logging off is one load and a test.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

namespace zel {

inline constexpr uint32_t kLogErrors = 0x100;
inline constexpr uint32_t kLogTrace = 0x200;
inline constexpr uint32_t kLogFlush = 0x400;

std::atomic<uint32_t>& private_flag_word();

inline uint32_t private_flags() { return private_flag_word().load(std::memory_order_relaxed); }
inline bool log_errors_on() { return (private_flags() & (kLogErrors | kLogTrace)) != 0; }
inline bool log_trace_on() { return (private_flags() & kLogTrace) != 0; }

// set wins over clear for a bit named in both.
void put_private_flags(uint32_t set, uint32_t clear);

// Opens `path` for the log when it exists and may be written, emptying it; else no log.
// The library's load step calls it with "zelcam.log".
void OpenLogFile(const char* path);
// Tests point the log at a stream of their own (null: no log). The stream is not closed.
void SetLogStream(std::FILE* stream);
std::FILE* log_stream();

// One line "[h:mm:ss.mmm][thread id]message"; a message is cut at 1023 characters.
void WriteLogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The line as written for a clock reading of `t_ms` milliseconds (hours are not reduced
// modulo 24) and a thread id; into `out`, which has room for `size` bytes. Returns the length.
size_t FormatLogLine(char* out, size_t size, uint32_t t_ms, unsigned thread_id,
                     const char* message);

}  // namespace zel

#define ZEL_LOG_ERROR(...)                                        \
  do {                                                            \
    if (::zel::log_errors_on()) ::zel::WriteLogLine(__VA_ARGS__); \
  } while (0)
#define ZEL_LOG_TRACE(...)                                       \
  do {                                                           \
    if (::zel::log_trace_on()) ::zel::WriteLogLine(__VA_ARGS__); \
  } while (0)
