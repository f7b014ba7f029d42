// Defect correction of a streamed frame against one copy of the frame, in the same run: a
// 4096 x 3000 16-bit colour frame with 10,000 listed pixels, 100 full-height column segments
// and 100 clusters. Reports ratio = correction time / copy time and the allocations the
// correction made.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "bench/support/Allocation_Count.h"
#include "bench/support/Bench_Ratio.h"
#include "sdk/brevant/Brcam_Device.h"
#include "sdk/brevant/Brcam_Pipeline.h"

namespace {

constexpr uint32_t frame_width = 4096, frame_height = 3000;

void put16(std::vector<uint8_t>& bytes, uint32_t value) {
  bytes.push_back(uint8_t(value));
  bytes.push_back(uint8_t(value >> 8));
}

// A calibration store of the three lists, each record a 4-byte header and its body.
std::vector<uint8_t> defect_store(size_t* pixels_at, size_t* columns_at, size_t* clusters_at) {
  std::vector<uint8_t> pixels, columns, clusters;
  uint32_t seed = 12345;
  const auto next = [&seed](uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % range;
  };
  // The camera lists its defective pixels in raster order (row, then column), the order in
  // which list-format frames are matched against them.
  std::vector<std::pair<uint32_t, uint32_t>> listed;
  for (int i = 0; i < 10000; ++i) {
    const uint32_t x = next(frame_width);
    listed.emplace_back(next(frame_height), x);
  }
  std::sort(listed.begin(), listed.end());
  for (const auto& [y, x] : listed) {
    put16(pixels, x);
    put16(pixels, y);
  }
  for (int i = 0; i < 100; ++i) {
    put16(columns, 20 + next(frame_width - 40));
    put16(columns, 0);
    put16(columns, frame_height - 1);
  }
  for (int i = 0; i < 100; ++i) {
    put16(clusters, 10 + next(frame_width - 20));
    put16(clusters, 10 + next(frame_height - 20));
    for (uint8_t r = 0; r < 3; ++r)
      for (uint8_t c = 0; c < 3; ++c) clusters.insert(clusters.end(), {c, r});
    clusters.insert(clusters.end(), {255, 255});
  }
  std::vector<uint8_t> store;
  const auto add = [&store](uint8_t tag, const std::vector<uint8_t>& body, size_t* at) {
    const auto size = uint32_t(body.size());
    store.insert(store.end(), {uint8_t(size), uint8_t(size >> 8), tag, uint8_t(size >> 16)});
    *at = store.size();
    store.insert(store.end(), body.begin(), body.end());
  };
  add(1, pixels, pixels_at);
  add(5, columns, columns_at);
  add(7, clusters, clusters_at);
  store.insert(store.end(), {0xFF, 0xFF, 0xFF, 0xFF});
  return store;
}

void BM_ApplyCalibration_vs_memcpy(benchmark::State& state) {
  BrcamDevice device;
  size_t pixels_at = 0, columns_at = 0, clusters_at = 0;
  const std::vector<uint8_t> store = defect_store(&pixels_at, &columns_at, &clusters_at);
  BrcamCalibrationCache& cache = device.calibration;
  cache.calib_store = std::make_unique<uint8_t[]>(store.size());
  std::memcpy(cache.calib_store.get(), store.data(), store.size());
  cache.calib_store_len = uint32_t(store.size());
  cache.defect_list = cache.calib_store.get() + pixels_at;
  cache.defect_list_len = 10000 * 4;
  cache.column_defects = cache.calib_store.get() + columns_at;
  cache.column_defects_len = 100 * 6;
  cache.cluster_defects = cache.calib_store.get() + clusters_at;
  cache.cluster_defects_len = uint32_t(store.size() - 4 - clusters_at);
  device.processing_flags = 0xD040;
  device.bit_depth = 12;
  device.video.driver_word = 24;  // colour, 16-bit least significant byte first
  device.video.wide = 1;
  device.video.width = frame_width;
  device.video.height = frame_height;

  const size_t bytes = size_t(frame_width) * frame_height * 2;
  std::vector<uint8_t> frame(bytes), copy(bytes);
  for (size_t i = 0; i < bytes; ++i) frame[i] = uint8_t(i * 2654435761u >> 24);
  bench_support::Pair_Timer timer;
  long allocations = 0;
  for (auto _ : state) {
    const long before = allocation_count.load();
    timer.unit([&] { BrcamDevApplyCalibration(&device, frame.data(), uint32_t(bytes), 0); });
    allocations += allocation_count.load() - before;
    timer.reference([&] { std::memcpy(copy.data(), frame.data(), bytes); });
    benchmark::DoNotOptimize(frame.data());
    benchmark::DoNotOptimize(copy.data());
  }
  timer.report(state);
  state.counters["allocations"] = double(allocations);
}

}  // namespace

BENCHMARK(BM_ApplyCalibration_vs_memcpy)->Unit(benchmark::kMillisecond);
