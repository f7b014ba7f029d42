#pragma once
// Shared pieces of the Zelcam benchmarks: a timer, the unit / reference ratio every benchmark
// reports as "ratio", and the program's allocation count (operator new is counted in
// bench_zelcam.cpp).

#include <benchmark/benchmark.h>

#include <chrono>

using Clock = std::chrono::steady_clock;

template <typename F>
double seconds(F&& f) {
  const auto start = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Ratio {
  double unit = 0, reference = 0;
  void report(benchmark::State& state) const {
    state.counters["ratio"] = reference > 0 ? unit / reference : 0;
    state.counters["unit_ms"] = unit * 1e3 / static_cast<double>(state.iterations());
    state.counters["reference_ms"] = reference * 1e3 / static_cast<double>(state.iterations());
  }
};

// Allocations through operator new since the program started.
long allocations_so_far();
