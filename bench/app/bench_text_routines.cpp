// replace_all over a mebibyte of text that is all occurrences, against a single pass of the
// standard library that removes the same characters.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "app/Text_Routines.h"

namespace {

using clock_type = std::chrono::steady_clock;

void BM_replace_all_1MiB_of_line_breaks_vs_remove(benchmark::State& state) {
  // Lines of text, each followed by a line break: half the characters are occurrences.
  std::string text;
  while (text.size() < (size_t{1} << 20)) text += "x\n";
  double unit_ms = 0, reference_ms = 0;
  for (auto _ : state) {
    const auto t0 = clock_type::now();
    std::string result = replace_all(text, "\n", false);
    benchmark::DoNotOptimize(result.data());
    const auto t1 = clock_type::now();
    std::string reference = text;
    reference.erase(std::remove(reference.begin(), reference.end(), '\n'), reference.end());
    benchmark::DoNotOptimize(reference.data());
    const auto t2 = clock_type::now();
    if (result != reference) {
      state.SkipWithError("results differ");
      return;
    }
    unit_ms += std::chrono::duration<double, std::milli>(t1 - t0).count();
    reference_ms += std::chrono::duration<double, std::milli>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["unit_ms"] = unit_ms / n;
  state.counters["reference_ms"] = reference_ms / n;
  state.counters["ratio"] = unit_ms / reference_ms;
}
BENCHMARK(BM_replace_all_1MiB_of_line_breaks_vs_remove)->Unit(benchmark::kMillisecond);

}  // namespace
