#include "libperiluxprocam/Low_Latency.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <string>

namespace zel {
namespace {

// Count and descriptor change together under one lock, so that a request racing the last
// release is never lost and the file is opened and closed only on the transitions.
struct Low_Latency_State {
  std::mutex lock;
  int count = 0;
  int fd = -1;
  char path[256] = "/dev/cpu_dma_latency";
};

Low_Latency_State& state() {
  static Low_Latency_State s;
  return s;
}

}  // namespace

void RequestLowLatency(bool on) {
  Low_Latency_State& s = state();
  std::scoped_lock lock(s.lock);
  if (on) {
    if (s.count++ != 0 || s.fd != -1) return;
    const int fd = ::open(s.path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;  // without the right to it the request is simply not made
    const int32_t microseconds = 20;
    if (::write(fd, &microseconds, sizeof microseconds) != sizeof microseconds) {
      // Kept open all the same: the kernel holds the request while the file is open.
    }
    s.fd = fd;
    return;
  }
  if (s.count == 0) return;  // an off without an on
  if (--s.count == 0 && s.fd != -1) {
    ::close(s.fd);
    s.fd = -1;
  }
}

void SetLowLatencyPath(const char* path) {
  Low_Latency_State& s = state();
  std::scoped_lock lock(s.lock);
  std::string p = path ? path : "";
  if (p.size() >= sizeof s.path) p.resize(sizeof s.path - 1);
  p.copy(s.path, p.size());
  s.path[p.size()] = '\0';
}

int low_latency_count() {
  Low_Latency_State& s = state();
  std::scoped_lock lock(s.lock);
  return s.count;
}

bool low_latency_open() {
  Low_Latency_State& s = state();
  std::scoped_lock lock(s.lock);
  return s.fd != -1;
}

}  // namespace zel
