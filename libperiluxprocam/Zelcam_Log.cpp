/*
 * Writes time-stamped lines to one shared stream and keeps the flag word that gates them. A caller
 * tests the flags first; WriteLogLine then loads the stream, formats the message and passes
 * FormatLogLine's result to a single write. Flags and stream are both atomics, so one thread can
 * change them while others log.
 */
#include "libperiluxprocam/Zelcam_Log.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdarg>

#include "libperiluxprocam/Zelcam_Result.h"

namespace zel {
namespace {

constinit std::atomic<uint32_t> flag_word{0};
constinit std::atomic<std::FILE*> log_file{nullptr};

}  // namespace

std::atomic<uint32_t>& private_flag_word() { return flag_word; }

void put_private_flags(uint32_t set, uint32_t clear) {
  uint32_t word = flag_word.load(std::memory_order_relaxed);
  // A failed exchange reloads word, so another thread's change is kept and the masks are applied
  // again. With word 0x100, set 0x400 and clear 0x500 the result is 0x400.
  while (!flag_word.compare_exchange_weak(word, set | (word & ~clear), std::memory_order_relaxed)) {
  }
}

void OpenLogFile(const char* path) {
  std::FILE* file = nullptr;
  // Never created here: only a file the user put in place turns the log on.
  if (::access(path, F_OK) == 0 && ::access(path, W_OK) == 0) file = std::fopen(path, "wb");
  log_file.store(file, std::memory_order_release);
}

void SetLogStream(std::FILE* stream) { log_file.store(stream, std::memory_order_release); }

std::FILE* log_stream() { return log_file.load(std::memory_order_acquire); }

size_t FormatLogLine(char* out, size_t size, uint32_t t, unsigned thread_id, const char* message) {
  const int n =
      std::snprintf(out, size, "[%u:%02u:%02u.%03u][%u]%s\n", t / 3600000u,
                    (t / 1000u % 3600u) / 60u, t / 1000u % 60u, t % 1000u, thread_id, message);
  // snprintf returns the length the whole text needs, so a cut line reports size - 1, the
  // characters really stored. This needs a size of at least 1.
  if (n < 0) return 0;
  return static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1;
}

void WriteLogLine(const char* format, ...) {
  std::FILE* file = log_stream();
  if (!file) return;
  char message[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);

  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  const auto t = static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                       static_cast<uint64_t>(now.tv_nsec) / 1000000u);
  const auto thread_id = static_cast<unsigned>(::syscall(SYS_gettid));

  // The two bracketed prefixes take at most 28 characters, so a message cut at 1023 still keeps
  // its newline.
  char line[1024 + 64];
  const size_t length = FormatLogLine(line, sizeof line, t, thread_id, message);
  // One write per line: the stream's own lock keeps lines of different threads whole.
  std::fwrite(line, 1, length, file);
  if (private_flags() & kLogFlush) std::fflush(file);
}

}  // namespace zel

extern "C" unsigned DllgetPrivateFlag(void) { return zel::private_flags(); }

extern "C" HRESULT DllputPrivateFlag(unsigned set, unsigned clear) {
  zel::put_private_flags(set, clear);
  return S_OK;
}
