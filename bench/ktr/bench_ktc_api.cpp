// The KTC camera API's per-call cost: an uncontended KTCGetDroppedFrames (lock group
// prologue, the call, the epilogue) against one lock and unlock of an uncontended recursive
// mutex, timed in the same iteration, reported as the counter "ratio" (target: within 3).
// The counter "allocations_per_call" counts what the calls allocate (target: 0); a second
// benchmark counts the allocations of a round of the other per-camera calls that need no
// frame.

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

// One round of calls on an open camera; the result is counted so nothing is left out.
void BM_CallRound_allocations(benchmark::State& state) {
  Bench_Usb_Device usb(0x03C3, 0x120A);
  Orvix::Usb_Library_Override seam(usb);
  KTC_Model_Factory_Override factory(
      [](int) -> std::unique_ptr<CCameraBase> { return std::make_unique<Api_Bench_Camera>(); });
  if (KTCGetNumOfConnectedCameras() != 1 || KTCOpenCamera(0) != Success ||
      KTCSetROIFormat(0, 64, 48, 1, RAW8) != Success) {
    state.SkipWithError("the camera did not open");
    return;
  }
  long allocations = 0, calls = 0;
  int a = 0, b = 0, c = 0, d = 0;
  int64_t value = 0, delay = 0, duration = 0;
  KTCControlCaps caps{};
  KTCCameraInfo info{};
  KTC_SN serial{};
  int modes[8] = {};
  for (auto _ : state) {
    const long before = ktr_bench_allocations();
    int codes = 0;
    codes += KTCGetControlValue(0, KTC_GAIN, &value, &a);
    codes += KTCSetControlValue(0, KTC_GAIN, 100, 0);
    codes += KTCGetControlCaps(0, 0, &caps);
    codes += KTCGetNumOfControls(0, &a);
    codes += KTCGetROIFormat(0, &a, &b, &c, &d);
    codes += KTCGetStartPos(0, &a, &b);
    codes += KTCSetStartPos(0, 0, 0);
    codes += KTCGetExpStatus(0, &a);
    codes += KTCGetCameraMode(0, &a);
    codes += KTCGetCameraSupportMode(0, modes);
    codes += KTCGetGainOffset(0, &a, &b, &c, &d);
    codes += KTCGetCameraPropertyByID(0, &info);
    codes += KTCGetSerialNumber(0, &serial);
    codes += KTCGetTriggerOutputIOConf(0, 0, &a, &delay, &duration);
    codes += KTCPulseGuideOn(0, 1);
    codes += KTCPulseGuideOff(0, 1);
    allocations += ktr_bench_allocations() - before;
    calls += 16;
    benchmark::DoNotOptimize(codes);
  }
  state.counters["allocations_per_call"] =
      static_cast<double>(allocations) / static_cast<double>(calls);
  KTCCloseCamera(0);
}
BENCHMARK(BM_CallRound_allocations)->Unit(benchmark::kMicrosecond);

}  // namespace
