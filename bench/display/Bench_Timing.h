#pragma once
// What the display benchmarks share: one core for the whole run, known noise frames, and a
// timer that measures a unit and its reference alternately in the same run.

#include <benchmark/benchmark.h>
#include <sched.h>

#include <chrono>
#include <opencv2/core.hpp>
#include <random>
#include <vector>

namespace display_bench {

// Everything on one core: the display thread a screen starts inherits it.
inline void one_core() {
  cv::setNumThreads(1);
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(sched_getcpu() >= 0 ? sched_getcpu() : 0, &set);
  sched_setaffinity(0, sizeof set, &set);
}

template <typename T>
std::vector<T> noise(size_t count, int low, int high) {
  std::mt19937 generator(7);
  std::uniform_int_distribution<int> value(low, high);
  std::vector<T> out(count);
  for (auto& v : out) v = T(value(generator));
  return out;
}

class Pair_Timer {
 public:
  template <typename F>
  void unit(F&& f) {
    unit_ += time(f);
  }
  template <typename F>
  void reference(F&& f) {
    reference_ += time(f);
  }
  void report(benchmark::State& state) const {
    const double n = double(state.iterations());
    state.counters["unit_ms"] = unit_ * 1e3 / n;
    state.counters["reference_ms"] = reference_ * 1e3 / n;
    state.counters["ratio"] = unit_ / reference_;
  }

 private:
  double unit_ = 0, reference_ = 0;
  template <typename F>
  static double time(F& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
};

}  // namespace display_bench
