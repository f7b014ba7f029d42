// The VNT processor's per-frame work on a 1920 x 1080 frame against a memcpy of the same
// frame, timed in the same run: the 8-bit software controls on an RGB24 frame (digital gain
// and the three chained tables) and the 16-bit pass of twelve-bit samples. The "ratio"
// counter is unit time over reference time; "allocations" counts operator new per frame.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "app/Capture_State.h"
#include "camera/vnt/vnt_Processor.h"
#include "engine/Pixel_Lookup_Tables.h"
#include "bench/support/Allocation_Count.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint16_t frame_width = 1920, frame_height = 1080;

// The using-declaration makes the inherited member public here, so the benchmark can call the
// sample adjustment directly, without opening a camera or grabbing a frame.
class Bench_Vnt : public Orvix::vnt_Processor {
 public:
  using Cam_Processor::adjust_8bit_samples;
};

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Turns totals over the run into means per iteration. Allocations are averaged as well, so a
// single one made by the first of 100 frames shows as 0.01 and not as 0.
void report(benchmark::State& state, double unit_s, double reference_s, long allocations) {
  const double n = static_cast<double>(state.iterations());
  state.counters["unit_ms"] = unit_s * 1e3 / n;
  state.counters["reference_ms"] = reference_s * 1e3 / n;
  state.counters["ratio"] = reference_s > 0 ? unit_s / reference_s : 0;
  state.counters["allocations"] = static_cast<double>(allocations) / n;
}

void BM_VntSoftwareControlsRgb24_vs_memcpy(benchmark::State& state) {
  const size_t bytes = size_t{frame_width} * frame_height * 3;
  Capture_State capture;
  capture.sw_apply_to_saved = true;
  capture.sw_gain = 1.7f;
  capture.sw_gamma = 14;
  capture.sw_contrast = 300;
  capture.sw_brightness = 240;
  // The processor receives the addresses of the capture state and of these tables. Both are
  // declared before it and are therefore destroyed after it; keep that order.
  const Pixel_Lookup_Tables tables = Pixel_Lookup_Tables::build();
  Bench_Vnt processor;
  processor.set_capture_state(&capture);
  processor.set_lookup_table(&tables);
  std::vector<uint8_t> frame(bytes), source(bytes), copy(bytes);
  // Because 37 is odd, each run of 256 bytes within a 2048-byte block holds every byte value once.
  // The shifted term moves the pattern on by one per block: byte 0 is 0, byte 2048 is 1.
  for (size_t i = 0; i < bytes; ++i) source[i] = static_cast<uint8_t>(i * 37 + (i >> 11));

  double unit_s = 0, reference_s = 0;
  long allocations = 0;
  for (auto _ : state) {
    // The controls work on the buffer they are given, so it is refilled before each pass, outside
    // the timed span. Otherwise gain and tables would be applied again to samples already
    // adjusted.
    std::memcpy(frame.data(), source.data(), bytes);
    // The counter is read as a difference around the unit alone, which leaves out whatever the
    // setup above allocated.
    const long before = allocation_count.load();
    auto start = Clock::now();
    processor.adjust_8bit_samples(frame.data(), bytes, 1);
    benchmark::DoNotOptimize(frame.data());
    unit_s += seconds_since(start);
    allocations += allocation_count.load() - before;

    start = Clock::now();
    std::memcpy(copy.data(), source.data(), bytes);
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
    reference_s += seconds_since(start);
  }
  report(state, unit_s, reference_s, allocations);
}
BENCHMARK(BM_VntSoftwareControlsRgb24_vs_memcpy)->Unit(benchmark::kMillisecond);

void BM_Vnt16bitPass_vs_memcpy(benchmark::State& state) {
  const size_t pixels = size_t{frame_width} * frame_height;
  std::vector<uint8_t> source(pixels * 2), copy(pixels * 2);
  for (size_t i = 0; i < pixels; ++i) {
    // The odd factor makes any 4096 consecutive pixels take every twelve-bit value once, so the
    // true extremes are 0 and 4095.
    const auto v = static_cast<uint16_t>((i * 131) & 0x0FFF);
    // Samples are stored low byte first: 0x0ABC becomes BC, then 0A.
    source[2 * i] = static_cast<uint8_t>(v);
    source[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
  std::vector<uint16_t> destination(pixels);
  uint16_t maximum = 0, minimum = 0;

  double unit_s = 0, reference_s = 0;
  long allocations = 0;
  for (auto _ : state) {
    const long before = allocation_count.load();
    auto start = Clock::now();
    // This is a static call, so no processor or capture state has to be prepared. Input and output
    // are separate buffers, and the source needs no refilling between passes.
    Orvix::vnt_Processor::convert_samples(source.data(), destination.data(), pixels, 4, false,
                                          &maximum, &minimum);
    benchmark::DoNotOptimize(destination.data());
    unit_s += seconds_since(start);
    allocations += allocation_count.load() - before;

    start = Clock::now();
    // The reference moves two bytes per pixel, 4,147,200 in all, the same amount the unit writes
    // to its destination.
    std::memcpy(copy.data(), source.data(), source.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
    reference_s += seconds_since(start);
  }
  benchmark::DoNotOptimize(maximum);
  report(state, unit_s, reference_s, allocations);
}
BENCHMARK(BM_Vnt16bitPass_vs_memcpy)->Unit(benchmark::kMillisecond);

}  // namespace
