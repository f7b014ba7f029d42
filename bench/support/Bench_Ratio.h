#pragma once
// What most benchmarks share: a timer for one call, the unit-against-reference ratio they
// report as counters, and reproducible noise frames.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace bench_support {

using Clock = std::chrono::steady_clock;

template <typename F>
double seconds(F&& f) {
  const auto start = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Unit and reference seconds summed over the iterations of one run; "ratio" is unit time
// over reference time.
struct Ratio {
  double unit = 0, reference = 0;
  void report(benchmark::State& state) const {
    const double n = static_cast<double>(state.iterations());
    state.counters["ratio"] = reference > 0 ? unit / reference : 0;
    state.counters["unit_ms"] = unit * 1e3 / n;
    state.counters["reference_ms"] = reference * 1e3 / n;
  }
};

// Measures a unit and its reference alternately in the same run and reports their ratio.
class Pair_Timer {
 public:
  template <typename F>
  void unit(F&& f) {
    ratio_.unit += seconds(f);
  }
  template <typename F>
  void reference(F&& f) {
    ratio_.reference += seconds(f);
  }
  void report(benchmark::State& state) const { ratio_.report(state); }

 private:
  Ratio ratio_;
};

// Uniform random samples of the whole range of T, the same for the same seed.
template <typename T = uint8_t>
std::vector<T> noise(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<T> v(n);
  for (auto& s : v) s = static_cast<T>(rng());
  return v;
}

}  // namespace bench_support
