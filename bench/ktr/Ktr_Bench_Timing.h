#pragma once
// Timing of the KTR frame benchmarks: the processor time of the calling thread in a call, so
// that a frame of which the thread was robbed by the rest of a busy machine does not count,
// and the median over the frames of a run, which a frame slowed by another process does not
// move.

#include <time.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace ktr_bench {

template <typename F>
double thread_seconds(F&& f) {
  timespec start{}, end{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
  f();
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
  return static_cast<double>(end.tv_sec - start.tv_sec) + 1e-9 * static_cast<double>(end.tv_nsec - start.tv_nsec);
}

inline double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

}  // namespace ktr_bench
