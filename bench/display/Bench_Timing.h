#pragma once
// What the display benchmarks share: one core for the whole run, known noise frames, and a
// timer that measures a unit and its reference alternately in the same run.

#include <benchmark/benchmark.h>
#include <sched.h>

#include <chrono>
#include <opencv2/core.hpp>
#include <random>
#include <vector>

#include "bench/support/Bench_Ratio.h"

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

using bench_support::Pair_Timer;

}  // namespace display_bench
