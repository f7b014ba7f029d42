#pragma once
// Diagnostic lines of the VNT library. Every line goes to one sink, by default syslog at
// LOG_INFO. The inner layers write "[operation line]" and the message in its source form:
// plain, the quoted text with its line end spelled out ("text\n" with a backslash and an n),
// or wrapped, the same inside __T( ). The exported layer writes "vntcamera: " and the quoted
// text ending in the spelled-out \r\n.

namespace vnt {

enum class Log_Form { plain, wrapped };
enum class Line_End { lf, crlf, none };

// Receives one finished line without a trailing newline.
using Log_Sink = void (*)(const char* line);

// Replaces the sink; null restores syslog. Returns the previous sink.
Log_Sink set_log_sink(Log_Sink sink);

void log_line(const char* operation, int line, Log_Form form, Line_End end, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void api_log(Line_End end, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace vnt

// Inner-layer lines named after the calling function.
#define VNT_LOG(format, ...)                                                               \
  ::vnt::log_line(__func__, __LINE__, ::vnt::Log_Form::plain, ::vnt::Line_End::lf, format, \
                  ##__VA_ARGS__)
#define VNT_LOG_CRLF(format, ...)                                                            \
  ::vnt::log_line(__func__, __LINE__, ::vnt::Log_Form::plain, ::vnt::Line_End::crlf, format, \
                  ##__VA_ARGS__)
#define VNT_LOG_T(format, ...)                                                               \
  ::vnt::log_line(__func__, __LINE__, ::vnt::Log_Form::wrapped, ::vnt::Line_End::lf, format, \
                  ##__VA_ARGS__)
// Exported-layer lines.
#define VNT_API_LOG(format, ...) ::vnt::api_log(::vnt::Line_End::crlf, format, ##__VA_ARGS__)
