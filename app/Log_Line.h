#pragma once
// The program's one diagnostic line: a tagged text, written to the debug log file when file
// logging is on and to standard error when verbose ("\33[1;<colour>m" + text + "\33[0m" in
// colour mode). Safe from any thread: each line is written whole, never interleaved.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace Orvix_Log {
// Process-wide switches, set during start-up before other threads exist.
extern std::atomic<bool> verbose_log;
extern std::atomic<bool> colour_log;
extern std::atomic<bool> file_log;
}  // namespace Orvix_Log

using Orvix_Log::colour_log;
using Orvix_Log::file_log;
using Orvix_Log::verbose_log;

// Colours in use: 31 errors, 32 start or end of a routine, 33 warnings, construction and
// allocation, 34 destruction and thread ends, 35 notices and cancellations, 36 rare status
// notices, 37 information.
void log_line_write(std::string_view text, const int32_t* value, int colour);

// With every switch off a call costs the two flag tests.
inline void log_line(std::string_view text, int colour) {
  if (verbose_log.load(std::memory_order_relaxed) || file_log.load(std::memory_order_relaxed))
    log_line_write(text, nullptr, colour);
}
inline void log_line_value(std::string_view text, int32_t value, int colour) {
  if (verbose_log.load(std::memory_order_relaxed) || file_log.load(std::memory_order_relaxed))
    log_line_write(text, &value, colour);
}

// The debug log file. Opening truncates; a file that cannot be opened leaves file lines
// silently lost, as does writing before it is opened.
bool open_log_file(const std::string& path);
void close_log_file();
bool log_file_is_open();

// For the fatal-signal handler: writes the line with write(2) only, taking no lock and
// allocating nothing.
void log_line_signal_safe(const char* text, int colour) noexcept;
