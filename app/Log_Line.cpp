/*
 * Writes each diagnostic line to the log file, to standard error or to both, by two routes.
 * Ordinary threads build the whole line and write it under a mutex that opening and closing the
 * file also take. The signal route reads the same atomic switches and descriptor but takes no
 * lock. File lines need both the file_log switch and an earlier successful open_log_file.
 */
#include "app/Log_Line.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace Orvix_Log {
std::atomic<bool> verbose_log{false};
std::atomic<bool> colour_log{false};
std::atomic<bool> file_log{false};
}  // namespace Orvix_Log

namespace {

std::mutex log_mutex;
// -1 means no open file. Atomic because the signal route and log_file_is_open read it without
// log_mutex.
std::atomic<int> log_fd{-1};

// One write may accept only part of the data, so the loop goes on from where it stopped. An
// interrupted call is retried; any other error drops the rest of the line.
void write_all(int fd, const char* data, size_t size) noexcept {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

}  // namespace

void log_line_write(std::string_view text, const int32_t* value, int colour) {
  const bool to_file = file_log.load(std::memory_order_relaxed);
  const bool to_stderr = verbose_log.load(std::memory_order_relaxed);
  if (!to_file && !to_stderr) return;

  std::string body(text);
  if (value) body += std::to_string(*value);

  std::scoped_lock lock(log_mutex);
  if (to_file) {
    int fd = log_fd.load();
    if (fd >= 0) {
      body.push_back('\n');
      write_all(fd, body.data(), body.size());
      // The newline comes off again because in colour mode the reset sequence must stand before
      // it.
      body.pop_back();
    }
  }
  if (to_stderr) {
    std::string line;
    if (colour_log.load(std::memory_order_relaxed)) {
      line.reserve(body.size() + 16);
      line += "\33[1;";
      line += std::to_string(colour);
      line += 'm';
      line += body;
      line += "\33[0m\n";
    } else {
      line = body;
      line += '\n';
    }
    write_all(STDERR_FILENO, line.data(), line.size());
  }
}

bool open_log_file(const std::string& path) {
  std::scoped_lock lock(log_mutex);
  // The descriptor is withdrawn before it is closed, so later loads see -1 and not a number the
  // system may reuse.
  int old = log_fd.exchange(-1);
  if (old >= 0) ::close(old);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  log_fd.store(fd);
  return fd >= 0;
}

void close_log_file() {
  std::scoped_lock lock(log_mutex);
  int old = log_fd.exchange(-1);
  if (old >= 0) ::close(old);
}

bool log_file_is_open() { return log_fd.load() >= 0; }

namespace {

// The write system call itself: a sanitizer's wrapper of write() may take locks of its own.
void raw_write_all(int fd, const char* data, size_t size) noexcept {
  while (size > 0) {
    const long n = ::syscall(SYS_write, fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

}  // namespace

void log_line_signal_safe(const char* text, int colour) noexcept {
  const size_t len = std::strlen(text);
  if (file_log.load(std::memory_order_relaxed)) {
    int fd = log_fd.load();
    if (fd >= 0) {
      raw_write_all(fd, text, len);
      raw_write_all(fd, "\n", 1);
    }
  }
  if (!verbose_log.load(std::memory_order_relaxed)) return;
  if (colour_log.load(std::memory_order_relaxed)) {
    // Formatted by hand because std::string may allocate. Digits come out last first and are
    // copied back reversed: 31 is stored as '1', '3' and gives "\33[1;31m". At most 4 + 10 + 1 =
    // 15 of the 16 bytes are used.
    char prefix[16] = "\33[1;";
    size_t p = 4;
    char digits[12];
    int d = 0;
    unsigned c = colour < 0 ? 0u : static_cast<unsigned>(colour);
    do {
      digits[d++] = static_cast<char>('0' + c % 10);
      c /= 10;
    } while (c && d < 10);
    while (d) prefix[p++] = digits[--d];
    prefix[p++] = 'm';
    raw_write_all(STDERR_FILENO, prefix, p);
    raw_write_all(STDERR_FILENO, text, len);
    raw_write_all(STDERR_FILENO, "\33[0m\n", 5);
  } else {
    raw_write_all(STDERR_FILENO, text, len);
    raw_write_all(STDERR_FILENO, "\n", 1);
  }
}
