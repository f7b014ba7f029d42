// The KTC camera API's per-call cost: an uncontended KTCGetDroppedFrames (lock group
// prologue, the call, the epilogue) against one lock and unlock of an uncontended recursive
// mutex, timed in the same iteration, reported as the counter "ratio" (target: within 3).
// The counter "allocations_per_call" counts what the calls allocate (target: 0).

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <mutex>

#include "bench/ktr/Ktr_Bench_Allocations.h"
#include "bench/support/Bench_Usb_Device.h"
#include "sdk/ktr/CCameraBase.h"
#include "sdk/ktr/KTCCamera.h"
#include "sdk/ktr/KTC_Model_Table.h"
#include "sdk/usb/Usb_Library.h"

namespace {

using Clock = std::chrono::steady_clock;

// A camera with nothing behind its operations: the API's own work is what is measured.
class Api_Bench_Camera final : public CCameraBase {
 public:
  Api_Bench_Camera() {
    iVID = 0x03C3;
    iPID = 0x120A;
    pszModelName = "KTR BENCH";
    pszShortName = "BENCH";
    iMaxWidth = iRoiWidth = 64;
    iMaxHeight = iRoiHeight = 48;
  }
  ~Api_Bench_Camera() override { CloseCamera(); }
  bool InitCamera() override { return true; }
  bool SetResolution(int, int, int, int) override { return true; }
  bool SetStartPos(int, int) override { return true; }
  bool SetGain(int, bool) override { return true; }
  bool SetWB(int, int, bool) override { return true; }
  bool SetExp(int64_t, bool) override { return true; }
  bool GetImage(uint8_t*, int, int) override { return false; }
};

void BM_GetDroppedFrames_vs_recursive_mutex(benchmark::State& state) {
  Bench_Usb_Device usb(0x03C3, 0x120A);
  Orvix::Usb_Library_Override seam(usb);
  KTC_Model_Factory_Override factory(
      [](int) -> std::unique_ptr<CCameraBase> { return std::make_unique<Api_Bench_Camera>(); });
  if (KTCGetNumOfConnectedCameras() != 1 || KTCOpenCamera(0) != Success) {
    state.SkipWithError("the camera did not open");
    return;
  }
  std::recursive_mutex reference_mutex;
  constexpr int kCalls = 100000;
  double unit_s = 0, reference_s = 0;
  long allocations = 0, calls = 0;
  int dropped = 0;
  for (auto _ : state) {
    const long before = ktr_bench_allocations();
    auto start = Clock::now();
    for (int i = 0; i < kCalls; ++i) {
      KTCGetDroppedFrames(0, &dropped);
      benchmark::DoNotOptimize(dropped);
    }
    const double unit = std::chrono::duration<double>(Clock::now() - start).count();
    allocations += ktr_bench_allocations() - before;
    calls += kCalls;
    start = Clock::now();
    for (int i = 0; i < kCalls; ++i) {
      reference_mutex.lock();
      benchmark::DoNotOptimize(dropped);
      reference_mutex.unlock();
    }
    reference_s += std::chrono::duration<double>(Clock::now() - start).count();
    unit_s += unit;
    state.SetIterationTime(unit);
  }
  state.counters["ratio"] = reference_s > 0 ? unit_s / reference_s : 0;
  state.counters["unit_ns_per_call"] = unit_s * 1e9 / static_cast<double>(calls);
  state.counters["reference_ns_per_call"] = reference_s * 1e9 / static_cast<double>(calls);
  state.counters["allocations_per_call"] =
      static_cast<double>(allocations) / static_cast<double>(calls);
  KTCCloseCamera(0);
}
BENCHMARK(BM_GetDroppedFrames_vs_recursive_mutex)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
