// KTR client units against their references, timed in the same iteration; each reports unit
// time / reference time as the counter "ratio":
// - RGB24 conversion of a 1920 x 1080 RAW8 frame against cv::cvtColor Bayer to BGR (both on
//   one thread);
// - flips and dark subtraction of a 4144 x 2822 frame against memcpy of the same bytes;
// - DbgPrint with debug output off against a loop that tests one flag;
// - a register write, counting the allocations it makes (counter "allocations_per_write");
// - the ring buffer's handoff of a 4144 x 2822 x 2 frame, from the offer to the read, against
//   one memcpy of the frame, counting allocations per frame (counter "allocations_per_frame").

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "sdk/ktr/CCameraFX3.h"
#include "sdk/ktr/CCirBuff.h"
#include "sdk/ktr/CImgProc.h"
#include "sdk/ktr/DbgPrint.h"
#include "bench/support/Allocation_Count.h"
#include "bench/support/Bench_Ratio.h"
#include "bench/support/Bench_Usb_Device.h"
#include "sdk/usb/Usb_Library.h"

namespace {

using bench_support::noise;
using bench_support::Ratio;
using bench_support::seconds;

void BM_ConvertFrame_RGB24_vs_cvtColor(benchmark::State& state) {
  cv::setNumThreads(1);
  constexpr int W = 1920, H = 1080;
  const auto raw = noise(size_t{W} * H, 3);
  std::vector<uint8_t> ours(size_t{W} * H * 3);
  const cv::Mat source(H, W, CV_8UC1, const_cast<uint8_t*>(raw.data()));
  cv::Mat reference(H, W, CV_8UC3);
  CImgProc proc;
  proc.SetBayerMode(0);
  Ratio ratio;
  for (auto _ : state) {
    const double unit = seconds([&] {
      proc.ConvertFrame(raw.data(), ours.data(), W, H, CImgProc::kColour, false, false);
    });
    ratio.reference += seconds([&] { cv::cvtColor(source, reference, cv::COLOR_BayerBG2BGR); });
    ratio.unit += unit;
    state.SetIterationTime(unit);
    benchmark::DoNotOptimize(ours.data());
    benchmark::DoNotOptimize(reference.data);
  }
  ratio.report(state);
}
BENCHMARK(BM_ConvertFrame_RGB24_vs_cvtColor)->UseManualTime()->Unit(benchmark::kMillisecond);

constexpr int kLargeW = 4144, kLargeH = 2822;

// Argument: 1 row flip, 2 column flip, 3 both.
void BM_FlipImage_vs_memcpy(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  auto frame = noise(size_t{kLargeW} * kLargeH, 5);
  std::vector<uint8_t> copy(frame.size());
  CImgProc proc;
  Ratio ratio;
  for (auto _ : state) {
    const double unit = seconds([&] {
      proc.FlipImage(frame.data(), kLargeW, kLargeH, false, mode & 2, mode & 1);
    });
    ratio.reference += seconds([&] { std::memcpy(copy.data(), frame.data(), frame.size()); });
    ratio.unit += unit;
    state.SetIterationTime(unit);
    benchmark::DoNotOptimize(frame.data());
    benchmark::DoNotOptimize(copy.data());
  }
  ratio.report(state);
}
BENCHMARK(BM_FlipImage_vs_memcpy)->Arg(1)->Arg(2)->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SubtractDark_vs_memcpy(benchmark::State& state) {
  const auto original = noise(size_t{kLargeW} * kLargeH, 7);
  auto frame = original;
  const auto dark = noise(frame.size(), 9);
  std::vector<uint8_t> copy(frame.size());
  CImgProc proc;
  Ratio ratio;
  for (auto _ : state) {
    const double unit = seconds([&] { proc.SubtractDark(frame.data(), kLargeW, kLargeH, 10, dark.data()); });
    ratio.reference += seconds([&] { std::memcpy(copy.data(), original.data(), original.size()); });
    ratio.unit += unit;
    state.SetIterationTime(unit);
    benchmark::DoNotOptimize(frame.data());
    benchmark::DoNotOptimize(copy.data());
  }
  ratio.report(state);
}
BENCHMARK(BM_SubtractDark_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

std::atomic<bool> reference_flag{false};

void BM_DbgPrint_off_vs_flag_loop(benchmark::State& state) {
  g_bDebugPrint = false;
  constexpr int kCalls = 100000;
  Ratio ratio;
  for (auto _ : state) {
    const double unit = seconds([&] {
      for (int i = 0; i < kCalls; ++i) {
        DbgPrint("WorkingFunc", "frame %d dropped\n", i);
        benchmark::ClobberMemory();
      }
    });
    ratio.reference += seconds([&] {
      for (int i = 0; i < kCalls; ++i) {
        if (reference_flag.load(std::memory_order_relaxed)) benchmark::DoNotOptimize(i);
        benchmark::ClobberMemory();
      }
    });
    ratio.unit += unit;
    state.SetIterationTime(unit);
  }
  ratio.report(state);
}
BENCHMARK(BM_DbgPrint_off_vs_flag_loop)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A bus with one camera that takes every control request; it allocates nothing.
class Quiet_Usb final : public Bench_Usb_Device {
 public:
  Quiet_Usb() : Bench_Usb_Device(0x03C3, 0x120A) {}
};

void BM_RegisterWrite_allocations(benchmark::State& state) {
  Quiet_Usb usb;
  Orvix::Usb_Library_Override seam(usb);
  CCameraFX3 camera;
  camera.OpenDevice(0x03C3, 0x120A, 1);
  libusb_device_handle* handle = reinterpret_cast<libusb_device_handle*>(&usb);
  constexpr int kWrites = 10000;
  Ratio ratio;
  long counted = 0, writes = 0;
  for (auto _ : state) {
    const long before = allocation_count.load();
    const double unit = seconds([&] {
      for (int i = 0; i < kWrites; ++i) camera.WriteSensorReg8(static_cast<uint16_t>(0x3000 + (i & 0xFF)), static_cast<uint16_t>(i));
    });
    counted += allocation_count.load() - before;
    writes += kWrites;
    ratio.reference += seconds([&] {
      for (int i = 0; i < kWrites; ++i)
        Orvix::usb_library().control_transfer(handle, 0x40, 0xB6, static_cast<uint16_t>(0x3000 + (i & 0xFF)),
                                              static_cast<uint16_t>(i & 0xFF), nullptr, 0, 500);
    });
    ratio.unit += unit;
    state.SetIterationTime(unit);
  }
  ratio.report(state);
  state.counters["allocations_per_write"] = static_cast<double>(counted) / static_cast<double>(writes);
  camera.CloseDevice();
}
BENCHMARK(BM_RegisterWrite_allocations)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_RingHandoff_vs_memcpy(benchmark::State& state) {
  const size_t bytes = size_t{kLargeW} * kLargeH * 2;
  auto frame = noise(bytes, 11);
  const int words = static_cast<int>(bytes / 2);
  // Marked as the cameras mark their frames, so the offer runs its checks.
  const auto put = [&](int word, uint16_t value) {
    frame[static_cast<size_t>(word) * 2] = static_cast<uint8_t>(value);
    frame[static_cast<size_t>(word) * 2 + 1] = static_cast<uint8_t>(value >> 8);
  };
  put(0, 0x5A7E);
  put(1, 7);
  put(words - 2, 7);
  put(words - 1, 0x3CF0);
  std::vector<uint8_t> out(bytes);
  std::vector<uint8_t> copy(bytes);
  CCirBuff ring;
  ring.InitCondMutex(static_cast<int64_t>(bytes));
  ring.StartInstBufThr();
  const auto handoff = [&] {
    const int taken = ring.InsertBuff(frame.data(), static_cast<int>(bytes), 0x5A7E, 0, 0x3CF0,
                                      words - 1, 1, words - 2);
    if (taken != 0 || !ring.ReadBuff(out.data(), static_cast<int>(bytes), -1))
      state.SkipWithError("frame not handed over");
  };
  handoff();  // the first frame touches the slots' pages
  Ratio ratio;
  long counted = 0, frames = 0;
  for (auto _ : state) {
    const long before = allocation_count.load();
    const double unit = seconds(handoff);
    counted += allocation_count.load() - before;
    ++frames;
    ratio.reference += seconds([&] { std::memcpy(copy.data(), frame.data(), bytes); });
    ratio.unit += unit;
    state.SetIterationTime(unit);
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(copy.data());
  }
  ring.StopInstBufThr();
  ratio.report(state);
  state.counters["allocations_per_frame"] = static_cast<double>(counted) / static_cast<double>(frames);
}
BENCHMARK(BM_RingHandoff_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
