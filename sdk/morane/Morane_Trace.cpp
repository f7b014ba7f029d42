#include "sdk/morane/Morane_Trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace Morane {
namespace {

std::atomic<bool> debug_switch{false};
std::atomic<bool> trace_enabled{true};
std::atomic<int> trace_depth{0};

constexpr int kMaxIndent = 20;
constexpr char kSpaces[] = "                    ";  // kMaxIndent spaces

const char* indent(int level) {
  if (level < 0) level = 0;
  if (level > kMaxIndent) level = kMaxIndent;
  return kSpaces + (kMaxIndent - level);
}

void write_line(int level, const char* lead, const char* format, va_list arguments) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, arguments);
  std::fprintf(stderr, "%s%s%s\n", indent(level), lead, text);
}

}  // namespace

void set_debug(bool on) { debug_switch.store(on); }
bool debug() { return debug_switch.load(); }
bool tracing() {
  return debug_switch.load(std::memory_order_relaxed) && trace_enabled.load(std::memory_order_relaxed);
}

Trace_Mute::Trace_Mute() : previous_(trace_enabled.exchange(false)) {}
Trace_Mute::~Trace_Mute() { trace_enabled.store(previous_); }

Byte_Text byte_text(const uint8_t* data, size_t length) {
  Byte_Text t{};
  int at = std::snprintf(t.text, sizeof t.text, "[");
  for (size_t i = 0; i < length && i < 4 && data; ++i)
    at += std::snprintf(t.text + at, sizeof t.text - static_cast<size_t>(at), "0x%02x ", data[i]);
  std::snprintf(t.text + at, sizeof t.text - static_cast<size_t>(at), "%s]", length > 4 ? "..." : "");
  return t;
}

void trace_step(const char* format, ...) {
  if (!tracing()) return;
  va_list arguments;
  va_start(arguments, format);
  write_line(trace_depth.load() - 1, "    ", format, arguments);
  va_end(arguments);
}

Trace_Call::Trace_Call(const char* name) : name_(name) {
  if (tracing()) enter("");
}

Trace_Call::Trace_Call(const char* name, const char* arguments, ...) : name_(name) {
  if (!tracing()) return;
  char text[256];
  va_list list;
  va_start(list, arguments);
  std::vsnprintf(text, sizeof text, arguments, list);
  va_end(list);
  enter(text);
}

void Trace_Call::enter(const char* arguments) {
  level_ = trace_depth.fetch_add(1);
  std::fprintf(stderr, "%s-> MoraneCameraImpl::%s(%s)\n", indent(level_), name_, arguments);
}

Trace_Call::~Trace_Call() {
  if (level_ < 0) return;
  if (!exited_ && tracing()) std::fprintf(stderr, "%s<- MoraneCameraImpl::%s\n", indent(level_), name_);
  trace_depth.fetch_sub(1);
}

void Trace_Call::step(const char* format, ...) {
  if (level_ < 0 || !tracing()) return;
  va_list arguments;
  va_start(arguments, format);
  write_line(level_, "    ", format, arguments);
  va_end(arguments);
}

bool Trace_Call::exit(bool result) {
  exit_value(result ? 1 : 0);
  return result;
}

long Trace_Call::exit_value(long result) {
  if (level_ >= 0 && !exited_ && tracing())
    std::fprintf(stderr, "%s<- MoraneCameraImpl::%s %ld\n", indent(level_), name_, result);
  exited_ = true;
  return result;
}

void Trace_Call::exit_text(const char* text) {
  if (level_ >= 0 && !exited_ && tracing())
    std::fprintf(stderr, "%s<- MoraneCameraImpl::%s %s\n", indent(level_), name_, text);
  exited_ = true;
}

}  // namespace Morane
