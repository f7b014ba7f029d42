/*
 * Formats printf-style messages and hands each finished line to a single sink, syslog by default.
 * log_line and api_log both expand their arguments through format_message, add their prefix,
 * quotes and spelled-out line end, and call whatever function current_sink holds. That pointer is
 * atomic, so set_log_sink can swap it while other threads log.
 */
#include "libVNTCameraSDK/src/Vnt_Log.h"

#include <syslog.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace vnt {
namespace {

// The line goes in as an argument to "%s", so percent signs in a message are not read as
// conversions.
void syslog_sink(const char* line) { ::syslog(LOG_INFO, "%s", line); }

std::atomic<Log_Sink> current_sink{&syslog_sink};

const char* end_text(Line_End end) {
  switch (end) {
    case Line_End::lf:
      return "\\n";
    case Line_End::crlf:
      return "\\r\\n";
    case Line_End::none:
      break;
  }
  return "";
}

std::string format_message(const char* format, va_list args) {
  char buffer[1024];
  va_list copy;
  // vsnprintf uses up the list it is given. Working on a copy keeps args usable for the second
  // pass below.
  va_copy(copy, args);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, copy);
  va_end(copy);
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<size_t>(n));
  // n does not count the terminator: a message of 1024 characters needs 1025 bytes, and the resize
  // drops the extra one.
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(big.data(), big.size(), format, args);
  big.resize(static_cast<size_t>(n));
  return big;
}

}  // namespace

Log_Sink set_log_sink(Log_Sink sink) { return current_sink.exchange(sink ? sink : &syslog_sink); }

void log_line(const char* operation, int line, Log_Form form, Line_End end, const char* format,
              ...) {
  va_list args;
  va_start(args, format);
  const std::string message = format_message(format, args);
  va_end(args);
  std::string text;
  text.reserve(message.size() + 64);
  text.append("[").append(operation).append(" ").append(std::to_string(line)).append("]");
  if (form == Log_Form::wrapped) text.append("__T(");
  text.append("\"").append(message).append(end_text(end)).append("\"");
  if (form == Log_Form::wrapped) text.append(")");
  current_sink.load()(text.c_str());
}

void api_log(Line_End end, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string message = format_message(format, args);
  va_end(args);
  std::string text;
  text.reserve(message.size() + 24);
  text.append("vntcamera: \"").append(message).append(end_text(end)).append("\"");
  current_sink.load()(text.c_str());
}

}  // namespace vnt
