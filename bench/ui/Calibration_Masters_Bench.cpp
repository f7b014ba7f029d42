// Building live-calibration masters from a master file's samples at a large sensor's size
// (4144 x 2822, three 16-bit channels), each against its reference in the same run:
//  - the flat master (channel medians and factors) against std::nth_element per channel on a
//    copy of that channel, plus one division pass; counter "ratio": flat time / reference time;
//  - the dark master (samples widened to 32 bits, into a master of that size) against a memcpy
//    of the same samples; counter "ratio": dark time / memcpy time.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ui/Calibration_Masters.h"

namespace {

constexpr size_t width = 4144, height = 2822, channels = 3;
constexpr size_t pixels = width * height;
constexpr size_t samples = pixels * channels;

const std::vector<uint16_t>& flat_samples() {
  static const std::vector<uint16_t> data = [] {
    std::vector<uint16_t> out(samples);
    uint32_t x = 12345;
    for (size_t i = 0; i < samples; ++i) {
      x = x * 1664525u + 1013904223u;
      // A vignetted field with noise, never 0.
      const size_t p = i / channels;
      const double dx = double(p % width) / width - 0.5, dy = double(p / width) / height - 0.5;
      out[i] = uint16_t(30000.0 * (1.0 - 0.6 * (dx * dx + dy * dy)) + (x >> 22) + 1);
    }
    return out;
  }();
  return data;
}

double flat_ns = 0, flat_reference_ns = 0, dark_ns = 0, dark_reference_ns = 0;

template <typename Body>
double time_loop(benchmark::State& state, Body body) {
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) body();
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
         double(state.iterations());
}

void BM_Flat_Reference(benchmark::State& state) {
  const std::vector<uint16_t>& in = flat_samples();
  std::vector<uint16_t> channel(pixels);
  std::vector<double> factors(samples);
  flat_reference_ns = time_loop(state, [&] {
    double medians[channels];
    for (size_t c = 0; c < channels; ++c) {
      for (size_t p = 0; p < pixels; ++p) channel[p] = in[p * channels + c];
      std::nth_element(channel.begin(), channel.begin() + pixels / 2, channel.end());
      medians[c] = channel[pixels / 2];
    }
    for (size_t i = 0; i < samples; ++i) factors[i] = medians[i % channels] / double(in[i]);
    benchmark::DoNotOptimize(factors.data());
  });
}

void BM_Flat_Master(benchmark::State& state) {
  const std::vector<uint16_t>& in = flat_samples();
  std::vector<double> factors;
  flat_ns = time_loop(state, [&] {
    Calibration_Masters::flat_master(in.data(), pixels, int(channels), factors);
    benchmark::DoNotOptimize(factors.data());
  });
  if (flat_reference_ns > 0) state.counters["ratio"] = flat_ns / flat_reference_ns;
}

void BM_Dark_Reference(benchmark::State& state) {
  const std::vector<uint16_t>& in = flat_samples();
  std::vector<uint16_t> copy(samples);
  dark_reference_ns = time_loop(state, [&] {
    std::memcpy(copy.data(), in.data(), samples * sizeof(uint16_t));
    benchmark::DoNotOptimize(copy.data());
  });
}

void BM_Dark_Master(benchmark::State& state) {
  const std::vector<uint16_t>& in = flat_samples();
  // Into a master of the same size, as the memcpy goes into a buffer that exists: the
  // conversion, not the first touch of fresh memory, is measured.
  std::vector<uint32_t> dark(samples);
  dark_ns = time_loop(state, [&] {
    Calibration_Masters::dark_master(in.data(), samples, dark);
    benchmark::DoNotOptimize(dark.data());
  });
  if (dark_reference_ns > 0) state.counters["ratio"] = dark_ns / dark_reference_ns;
}

BENCHMARK(BM_Flat_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Flat_Master)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dark_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dark_Master)->Unit(benchmark::kMillisecond);

}  // namespace
