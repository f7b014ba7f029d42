/*
 * Carries each message that passed the level test to the log file, the host's receiver and
 * standard error, in that order, as far as each is switched on. The switches are atomics read
 * afresh for every line, while the receiver and the file have separate locks, so a slow receiver
 * does not hold up file writes. Time comes from here too: file stamps use the wall clock, while
 * the wrapping millisecond clock and the sleep both go through an installed clock source when
 * there is one.
 */
#include "sdk/hvxccd/src/hvxccd_log.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

#include "sdk/hvxccd/src/hvxccd.h"
#include "sdk/hvxccd/src/hvxccd_config.h"
#include "sdk/hvxccd/src/hvxccd_internal.h"

std::atomic<uint32_t> logLevel{4};
std::atomic<uint8_t> gl_msgEnable{1};
std::atomic<uint8_t> logFileEnabled{0};
std::atomic<uint8_t> logFileReady{0};

namespace {

constexpr size_t kLineBytes = 4096;
// Includes the stamp: 23 characters, a bar and the terminator leave 487 for the message.
constexpr size_t kFileLineBytes = 512;
constexpr size_t kPathBytes = 256;

// The host's receiver of every line; replaced and called under one lock.
std::mutex sink_mutex;
std::function<void(const std::string&)> logSink;

// Lines of different threads reach the file whole.
std::mutex file_mutex;

// Null selects the system clock. The source is not owned and must outlive its override.
std::atomic<Hvxccd::Clock_Source*> installed_clock{nullptr};

// False without HOME or when either path does not fit, since a cut path would name another place.
bool log_paths(char (&folder)[kPathBytes], char (&file)[kPathBytes]) {
  const char* home = std::getenv("HOME");
  if (!home) return false;
  const int f = std::snprintf(file, sizeof file, "%s/%s/%s", home, ".hvxccd", "hvxccd.log");
  const int d = std::snprintf(folder, sizeof folder, "%s/%s", home, ".hvxccd");
  return f > 0 && d > 0 && static_cast<size_t>(f) < sizeof file &&
         static_cast<size_t>(d) < sizeof folder;
}

bool exists(const char* path) {
  struct stat st{};
  return ::stat(path, &st) == 0;
}

// On failure the ready flag stays 0, so the next line tries again.
void prepareLogFile() {
  char folder[kPathBytes], file[kPathBytes];
  if (!log_paths(folder, file)) return;
  // The log can carry camera ids and paths: the folder is the user's alone.
  if (!exists(folder) && ::mkdir(folder, 0700) != 0) return;
  // Mode "w" would empty an existing log, so it is used only when the file is missing.
  if (!exists(file)) {
    FILE* f = std::fopen(file, "w");
    if (!f) {
      std::printf("feiled %s\n", file);
      return;
    }
    std::fclose(f);
  }
  logFileReady = 1;
}

void appendLogFile(const char* text) {
  char line[kFileLineBytes];
  // A line longer than the buffer is cut: the log keeps its start.
  if (std::snprintf(line, sizeof line, "%s|%s", GetTimeStamp(), text) < 0) return;
  char folder[kPathBytes], file[kPathBytes];
  if (!log_paths(folder, file)) return;
  std::scoped_lock lock(file_mutex);
  // A log file deleted while the program runs is not made again.
  if (!exists(file)) return;
  if (FILE* f = std::fopen(file, "a")) {
    std::fprintf(f, "%s\n", line);
    std::fclose(f);
  }
}

uint64_t system_monotonic_ms() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

}  // namespace

void hvxccd_log_write(const char* format, ...) {
  char line[kLineBytes];
  va_list args;
  va_start(args, format);
  // At most 4094 characters; a message cut there ends with a newline.
  if (std::vsnprintf(line, kLineBytes - 1, format, args) < 0) line[0] = '\0';
  va_end(args);
  // A message of 4094 characters or more has its terminator here and gets the newline instead; a
  // shorter one ends earlier and keeps its text.
  line[kLineBytes - 2] = '\n';
  line[kLineBytes - 1] = '\0';

  // Comes before the append so that the line that creates the file is also written to it.
  if (logFileEnabled && !logFileReady) prepareLogFile();
  if (logFileReady && logFileEnabled) appendLogFile(line);
  {
    std::scoped_lock lock(sink_mutex);
    if (logSink) logSink(std::string(line));
  }
  if (gl_msgEnable) {
    std::fprintf(stderr, "%s\n", line);
    std::fflush(stderr);
  }
}

void hvxccd_formatTimeStamp(const timespec& when, char* text, size_t size) {
  tm local{};
  const time_t seconds = when.tv_sec;
  ::localtime_r(&seconds, &local);
  char date[64];
  if (std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local) == 0) date[0] = '\0';
  // Milliseconds are padded to three digits: 7000000 ns gives ":007".
  std::snprintf(text, size, "%s:%03d", date, static_cast<int>(when.tv_nsec / 1000000));
}

// The buffer belongs to the calling thread and is overwritten by that thread's next call.
char* GetTimeStamp() {
  thread_local char text[128];
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  hvxccd_formatTimeStamp(now, text, sizeof text);
  return text;
}

uint32_t hvxccd_getTimeMs() {
  Hvxccd::Clock_Source* source = installed_clock.load(std::memory_order_acquire);
  const uint64_t ms = source ? source->now_ms() : system_monotonic_ms();
  return static_cast<uint32_t>(ms & 0xFFFFFFFFu);  // wraps; never a signed overflow
}

void hvxccd_sleepMs(uint32_t milliseconds) {
  if (Hvxccd::Clock_Source* source = installed_clock.load(std::memory_order_acquire)) {
    source->sleep_ms(milliseconds);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

namespace Hvxccd {

// Keeps the source it replaces, so nested overrides must end in reverse order.
Clock_Source_Override::Clock_Source_Override(Clock_Source& source)
    : previous_(installed_clock.exchange(&source, std::memory_order_acq_rel)) {}

Clock_Source_Override::~Clock_Source_Override() {
  installed_clock.store(previous_, std::memory_order_release);
}

}  // namespace Hvxccd

// The entry line is still judged by the old level. Only the low 8 bits count: 256 becomes 0.
void SetHVXCCDLogLevel(uint32_t level) {
  hvxccd_log(4, "|HVXCCD|%s|%s start", kHvxccdApiFile, "SetHVXCCDLogLevel");
  logLevel = level & 0xFFu;
}

void EnableHVXCCDMessage(uint8_t enable) {
  hvxccd_log(4, "HVXCCD||EnableHVXCCDMessage| set gl_msgEnable from:  %d  to: %d",
             gl_msgEnable.load(), enable);
  gl_msgEnable = enable;
}

void EnableHVXCCDMessageTest(uint8_t enable) {
  hvxccd_log(4, "HVXCCD||EnableHVXCCDMessageTest| set is_test_sdk from:  %d  to: %d",
             is_test_sdk.load(), enable);
  is_test_sdk = enable;
}

// Only flips the switch; the next logged line makes the folder and file if needed.
void EnableHVXCCDLogFile(uint8_t enable) {
  hvxccd_log(4, "|HVXCCD|%s|%s start", kHvxccdApiFile, "EnableHVXCCDLogFile");
  logFileEnabled = enable;
}

// Waits for a running receiver call to finish; an empty function turns the receiver off.
void SetHVXCCDLogSink(std::function<void(const std::string&)> sink) {
  std::function<void(const std::string&)> previous;
  {
    std::scoped_lock lock(sink_mutex);
    previous = std::exchange(logSink, std::move(sink));
  }
  // The old receiver is destroyed outside the lock: its destructor may log.
}

// Passed as an argument, so percent signs in the text are not read as formats; null logs an empty
// line.
void WriteHVXCCDLogText(const char* text) { hvxccd_log(4, "%s", text ? text : ""); }
