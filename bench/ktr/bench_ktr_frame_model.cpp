// The common model frame's frame road on the tests' frame model (tests/sim/Sim_Ktr_Model.h,
// whose model hooks only name registers), each against its reference in the same run:
// - GetImage of a RAW16 frame of 9576 x 6388 with no correction, against two memcpy of the
//   frame (the copy out of the ring buffer and the copy to the caller): at gamma 50 (target:
//   within 1.3) and with a gamma table (target: within 2), timed as Ktr_Bench_Get_Image.h
//   says; "allocations_per_frame" counts what GetImage allocates (target: 0);
// - the 2 x 2 software bin of a 16-bit frame of 9576 x 6388 against cv::resize with
//   INTER_AREA to the same size (target: within 1.5), both on one thread;
// - frames of 1936 x 1096 x 2 from the capture worker, over a USB pipe that completes every
//   transfer at once, through the ring buffer to ReadBuff on the reader's thread, against a
//   bare memcpy loop of the frame: counter "rate_ratio", frames per second over those of the
//   loop (target: at least 0.5), with "allocations_per_frame" over both threads (target: 0).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "bench/ktr/Ktr_Bench_Allocations.h"
#include "bench/ktr/Ktr_Bench_Get_Image.h"
#include "bench/ktr/Ktr_Bench_Timing.h"
#include "bench/support/Bench_Ratio.h"
#include "bench/support/Bench_Usb_Device.h"
#include "sdk/ktr/CImgProc.h"
#include "sdk/usb/Usb_Library.h"
#include "tests/sim/Sim_Ktr_Model.h"

namespace {

using bench_support::noise;
using bench_support::seconds;
using ktr_bench::median;
using ktr_bench::thread_seconds;

constexpr int kLargeW = 9576, kLargeH = 6388;

// A frame model of `width` x `height`, opened over `usb` and initialised, with no correction.
std::unique_ptr<Sim::CCameraSimFrameModel> started_model(int width, int height) {
  Sim::Sim_Ktr_Model_Setup setup = Sim::sim_frame_setup();
  setup.width = width;
  setup.height = height;
  auto camera = std::make_unique<Sim::CCameraSimFrameModel>(Sim::sim_frame_record(setup));
  camera->bRawOutput = true;
  if (!camera->OpenCamera(1) || !camera->InitCamera() || !camera->SetResolution(width, height, 1, 4)) return nullptr;
  camera->SetHPCStates(false);
  camera->DisableDarkSubtract(false);
  return camera;
}

void BM_GetImage_Raw16_Large_vs_two_memcpy(benchmark::State& state) {
  const int gamma = static_cast<int>(state.range(0));
  Bench_Usb_Device usb(0x03C3, Sim::kSimFrameModelId);
  Orvix::Usb_Library_Override seam(usb);
  const auto camera = started_model(kLargeW, kLargeH);
  if (!camera || !camera->SetGamma(gamma)) {
    state.SkipWithError("the camera did not start");
    return;
  }
  ktr_bench::get_image_vs_two_memcpy(state, *camera, noise(static_cast<size_t>(camera->CalcFrameSize()), 17));
}
BENCHMARK(BM_GetImage_Raw16_Large_vs_two_memcpy)
    ->Arg(50)
    ->Arg(70)
    ->Iterations(12)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_SoftBin2x2_16bit_vs_resize_area(benchmark::State& state) {
  cv::setNumThreads(1);
  const std::vector<uint16_t> original = noise<uint16_t>(size_t{kLargeW} * kLargeH, 23);
  std::vector<uint16_t> frame(original);
  const cv::Mat source(kLargeH, kLargeW, CV_16UC1, const_cast<uint16_t*>(original.data()));
  cv::Mat binned(kLargeH / 2, kLargeW / 2, CV_16UC1);
  CImgProc proc;
  std::vector<double> units, references;
  for (auto _ : state) {
    std::copy(original.begin(), original.end(), frame.begin());
    const double unit = thread_seconds(
        [&] { proc.SoftBin(reinterpret_cast<uint8_t*>(frame.data()), frame.data(), kLargeW / 2, kLargeH / 2, 2, true); });
    const double reference = thread_seconds([&] {
      cv::resize(source, binned, binned.size(), 0, 0, cv::INTER_AREA);
    });
    state.SetIterationTime(unit);
    units.push_back(unit);
    references.push_back(reference);
    benchmark::DoNotOptimize(frame.data());
    benchmark::DoNotOptimize(binned.data);
  }
  const double u = median(units), r = median(references);
  state.counters["ratio"] = r > 0 ? u / r : 0;
  state.counters["unit_ms"] = u * 1e3;
  state.counters["reference_ms"] = r * 1e3;
}
BENCHMARK(BM_SoftBin2x2_16bit_vs_resize_area)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

// The camera's bulk pipe: every submitted transfer completes at the next event call with its
// whole length, as the camera's DMA leaves it; only the frame's marker and counter words are
// written, at the frame's two ends.
class Bench_Ktr_Stream final : public Bench_Usb_Device {
 public:
  explicit Bench_Ktr_Stream(int frame_bytes)
      : Bench_Usb_Device(0x03C3, Sim::kSimFrameModelId), frame_bytes_(frame_bytes) {}

  libusb_transfer* alloc_transfer(int) override {
    if (used_ == records_.size()) return nullptr;
    records_[used_] = libusb_transfer{};
    return &records_[used_++];
  }
  void free_transfer(libusb_transfer*) override {}
  int submit_transfer(libusb_transfer* t) override {
    if (pending_count_ == pending_.size()) return LIBUSB_ERROR_BUSY;
    pending_[pending_count_++] = t;
    return 0;
  }
  int cancel_transfer(libusb_transfer*) override { return LIBUSB_ERROR_NOT_FOUND; }
  int handle_events_timeout(libusb_context*, timeval*) override {
    while (pending_count_ > 0) {
      libusb_transfer* t = pending_[0];
      std::move(pending_.begin() + 1, pending_.begin() + static_cast<std::ptrdiff_t>(pending_count_), pending_.begin());
      --pending_count_;
      const int n = std::min(t->length, frame_bytes_ - position_);
      if (position_ == 0) {
        put(t->buffer, 0, 0x5A7E);
        put(t->buffer, 2, counter_);
      }
      position_ += n;
      if (position_ == frame_bytes_) {
        put(t->buffer, n - 4, counter_);
        put(t->buffer, n - 2, 0x3CF0);
        position_ = 0;
        ++counter_;
      }
      t->actual_length = n;
      t->status = LIBUSB_TRANSFER_COMPLETED;
      t->callback(t);
    }
    return 0;
  }
  int handle_events_completed(libusb_context* c, int*) override { return handle_events_timeout(c, nullptr); }
  int handle_events_timeout_completed(libusb_context* c, timeval*, int*) override {
    return handle_events_timeout(c, nullptr);
  }

 private:
  static void put(unsigned char* at, int offset, uint16_t value) {
    at[offset] = static_cast<unsigned char>(value & 0xFF);
    at[offset + 1] = static_cast<unsigned char>(value >> 8);
  }

  const int frame_bytes_;
  int position_ = 0;
  uint16_t counter_ = 1;
  std::array<libusb_transfer, 16> records_{};
  size_t used_ = 0;
  std::array<libusb_transfer*, 16> pending_{};
  size_t pending_count_ = 0;
};

void BM_Worker_to_ReadBuff_vs_memcpy_loop(benchmark::State& state) {
  constexpr int W = 1936, H = 1096;
  constexpr int kFrames = 60;
  const int bytes = W * H * 2;
  Bench_Ktr_Stream usb(bytes);
  Orvix::Usb_Library_Override seam(usb);
  const auto camera = started_model(W, H);
  if (!camera || camera->CalcFrameSize() != bytes || !camera->StartCapture(false)) {
    state.SkipWithError("the camera did not start");
    return;
  }
  std::vector<uint8_t> out(static_cast<size_t>(bytes)), copy(static_cast<size_t>(bytes));
  const std::vector<uint8_t> frame = noise(static_cast<size_t>(bytes), 29);
  CCirBuff& ring = *camera->pCirBuff;
  bool lost = false;
  const auto read_frames = [&] {
    for (int k = 0; k < kFrames; ++k) lost = !ring.ReadBuff(out.data(), bytes, 5000) || lost;
    benchmark::DoNotOptimize(out.data());
  };
  read_frames();  // the worker and the ring are under way
  long allocated = 0;
  double unit = 0, reference = 0;
  for (auto _ : state) {
    const long before = ktr_bench_allocations();
    const double u = seconds(read_frames);
    allocated += ktr_bench_allocations() - before;
    const double r = seconds([&] {
      for (int k = 0; k < kFrames; ++k) {
        std::memcpy(copy.data(), frame.data(), copy.size());
        benchmark::ClobberMemory();
      }
    });
    unit += u;
    reference += r;
    state.SetIterationTime(u);
  }
  camera->StopCapture();
  if (lost) state.SkipWithError("a frame did not come");
  const double n = static_cast<double>(state.iterations()) * kFrames;
  state.counters["rate_ratio"] = unit > 0 ? reference / unit : 0;
  state.counters["frames_per_s"] = unit > 0 ? n / unit : 0;
  state.counters["memcpy_frames_per_s"] = reference > 0 ? n / reference : 0;
  state.counters["allocations_per_frame"] = n > 0 ? static_cast<double>(allocated) / n : 0;
}
BENCHMARK(BM_Worker_to_ReadBuff_vs_memcpy_loop)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
