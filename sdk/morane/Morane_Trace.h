#pragma once
// The driver's diagnostic trace on standard error. It is written only while the debug switch
// is on (off by default) and the trace is not muted (it is during long polls). Each traced
// operation writes an entry line "-> MoraneCameraImpl::name(arguments)", step lines indented
// four more spaces, and an exit line "<- MoraneCameraImpl::name result"; nested operations
// are indented one space per level (at most 20). The trace never changes what the driver
// does.

#include <cstddef>
#include <cstdint>

namespace Morane {

void set_debug(bool on);
bool debug();
// Debug switch on and not muted.
bool tracing();

// Mutes the trace for its lifetime.
class Trace_Mute {
 public:
  Trace_Mute();
  ~Trace_Mute();
  Trace_Mute(const Trace_Mute&) = delete;
  Trace_Mute& operator=(const Trace_Mute&) = delete;

 private:
  bool previous_;
};

// A byte buffer as the trace shows it: "[0x01 0x02 ]", or "[0x01 0x02 0x03 0x04 ...]" when it
// holds more than four bytes.
struct Byte_Text {
  char text[40];
};
Byte_Text byte_text(const uint8_t* data, size_t length);

// A step line of the innermost traced operation.
void trace_step(const char* format, ...) __attribute__((format(printf, 1, 2)));

class Trace_Call {
 public:
  // Entry line; `arguments` is a printf format for the text between the parentheses.
  explicit Trace_Call(const char* name);
  Trace_Call(const char* name, const char* arguments, ...) __attribute__((format(printf, 3, 4)));
  ~Trace_Call();
  Trace_Call(const Trace_Call&) = delete;
  Trace_Call& operator=(const Trace_Call&) = delete;

  void step(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Exit line with the result.
  bool exit(bool result);
  long exit_value(long result);
  // Exit line with a text after the name ("00 - retry").
  void exit_text(const char* text);

 private:
  void enter(const char* arguments);
  const char* name_;
  int level_ = -1;  // indentation of this call; -1 when its entry was not traced
  bool exited_ = false;
};

}  // namespace Morane
