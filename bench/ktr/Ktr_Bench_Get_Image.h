#pragma once
// GetImage of a KTR model against a reference step, by default two memcpy of its frame (the
// copy out of the ring buffer and the copy to the caller, which every delivered frame needs):
// each iteration offers `frame` to the camera's ring, times GetImage and the reference on the
// thread's processor time (in turns first, so that neither always finds the caches as the
// other left them), and reports the ratio of the medians as "ratio", with "unit_ms",
// "reference_ms" and "allocations_per_frame" (what GetImage allocated per timed frame).

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/ktr/Ktr_Bench_Allocations.h"
#include "bench/ktr/Ktr_Bench_Timing.h"
#include "sdk/ktr/CCameraBase.h"

namespace ktr_bench {

// GetImage into `out_bytes` against `reference` (a callable), in the same turns.
template <typename Reference>
void get_image_vs(benchmark::State& state, CCameraBase& camera, const std::vector<uint8_t>& frame, size_t out_bytes,
                  Reference&& reference_step) {
  const int bytes = static_cast<int>(frame.size());
  std::vector<uint8_t> out(out_bytes);
  CCirBuff& ring = *camera.pCirBuff;
  const auto offer = [&] {
    if (ring.InsertBuff(frame.data(), bytes, 0, 0, 0, 0, 0, 0) != 0) state.SkipWithError("the ring refused a frame");
  };
  const auto get_image = [&] {
    if (!camera.GetImage(out.data(), static_cast<int>(out.size()), 5000)) state.SkipWithError("no frame");
  };
  offer();
  get_image();  // the first frame brings the buffers in

  long allocated = 0;
  std::vector<double> units, references;
  long frames = 0;
  for (auto _ : state) {
    double unit = 0, reference = 0;
    const auto timed_unit = [&] {
      offer();
      const long before = ktr_bench_allocations();
      unit = thread_seconds(get_image);
      allocated += ktr_bench_allocations() - before;
      benchmark::DoNotOptimize(out.data());
    };
    const auto timed_reference = [&] { reference = thread_seconds(reference_step); };
    if (frames++ % 2) {
      timed_reference();
      timed_unit();
    } else {
      timed_unit();
      timed_reference();
    }
    state.SetIterationTime(unit);
    units.push_back(unit);
    references.push_back(reference);
  }
  const double u = median(units), r = median(references);
  state.counters["ratio"] = r > 0 ? u / r : 0;
  state.counters["unit_ms"] = u * 1e3;
  state.counters["reference_ms"] = r * 1e3;
  state.counters["allocations_per_frame"] = frames ? static_cast<double>(allocated) / static_cast<double>(frames) : 0;
}

inline void get_image_vs_two_memcpy(benchmark::State& state, CCameraBase& camera, const std::vector<uint8_t>& frame) {
  std::vector<uint8_t> copy(frame.size()), out(frame.size());
  get_image_vs(state, camera, frame, frame.size(), [&] {
    std::memcpy(copy.data(), frame.data(), copy.size());
    benchmark::ClobberMemory();
    std::memcpy(out.data(), copy.data(), out.size());
    benchmark::ClobberMemory();
  });
}

}  // namespace ktr_bench
