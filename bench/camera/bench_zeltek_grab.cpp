// The Zelcam-family grab over a library without a device: the event of a new frame arrives
// (the library's pull copies the frame into the processor's buffer), then the grab hands it
// to the caller. Timed against a memcpy of the same frame in one run: the 8-bit grab copies
// once and, after its first frame, allocates nothing; the 16-bit grab adds the pass for the
// smallest and largest sample, which alone is timed against the memcpy too.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "app/Capture_State.h"
#include "bench/support/Allocation_Count.h"
#include "bench/support/Bench_Ratio.h"
#include "camera/Camera_Types.h"
#include "camera/zel/zeltek_Processor.h"

namespace {

constexpr int sensor_width = 3096, sensor_height = 2080;

// A library of one camera that has a frame whenever it is asked for one.
class Frame_Library final : public ZEL::zel_ctrl {
 public:
  explicit Frame_Library(int bits)
      : frame_(bench_support::noise<uint8_t>(size_t{sensor_width} * sensor_height * (bits / 8), 11)) {}
  void announce() {
    if (events_) events_(4, context_);
  }

  unsigned EnumV2() override { return 1; }
  std::string camera_name(int) override { return "Bench camera"; }
  std::string sdk_version_text() override { return "Bench SDK"; }
  std::string log_tag() override { return "[BENCH] "; }
  std::string brand_name() override { return "Bench"; }
  ZelcamT* Open(int) override { return reinterpret_cast<ZelcamT*>(this); }
  void Close() override {}
  bool has_model_flag(uint64_t) override { return false; }
  HRESULT get_Resolution(unsigned, int* w, int* h) override {
    *w = sensor_width, *h = sensor_height;
    return 0;
  }
  unsigned get_MaxBitDepth() override { return 12; }
  HRESULT get_Roi(unsigned*, unsigned*, unsigned*, unsigned*) override { return 0; }
  HRESULT get_Option(unsigned, int* v) override { return *v = 0, 0; }
  HRESULT get_ExpTimeRange(unsigned*, unsigned*, unsigned*) override { return 0; }
  HRESULT get_ExpoAGainRange(unsigned short*, unsigned short*, unsigned short*) override { return 0; }
  int get_MaxSpeed() override { return 0; }
  HRESULT get_Speed(unsigned short*) override { return 0; }
  int get_FanMaxSpeed() override { return 0; }
  HRESULT get_Temperature(short*) override { return 0; }
  HRESULT put_Option(unsigned, int) override { return 0; }
  HRESULT put_Roi(unsigned, unsigned, unsigned, unsigned) override { return 0; }
  HRESULT put_ExpoTime(unsigned) override { return 0; }
  HRESULT put_AutoExpoEnable(int) override { return 0; }
  HRESULT put_ExpoAGain(unsigned) override { return 0; }
  HRESULT put_Speed(unsigned) override { return 0; }
  HRESULT put_Hue(int) override { return 0; }
  HRESULT put_Saturation(int) override { return 0; }
  HRESULT put_Brightness(int) override { return 0; }
  HRESULT put_Contrast(int) override { return 0; }
  HRESULT put_Gamma(int) override { return 0; }
  HRESULT put_TempTint(int, int) override { return 0; }
  HRESULT Stop() override { return 0; }
  HRESULT Trigger(unsigned) override { return 0; }
  HRESULT PullImageV2(void* buffer, int) override {
    std::memcpy(buffer, frame_.data(), frame_.size());
    return 0;
  }
  HRESULT PullStillImageV2(void* buffer, int bits) override { return PullImageV2(buffer, bits); }
  HRESULT put_VFlip(int) override { return 0; }
  HRESULT StartPullModeWithCallback(ZEL::Event_Callback events, void* context) override {
    events_ = events, context_ = context;
    return 0;
  }
  HRESULT StartPushModeV3(ZEL::Data_Callback, void*, ZEL::Event_Callback, void*) override {
    return 0;
  }
  HRESULT AwbOnce(ZEL::Awb_Callback, void*) override { return 0; }

 private:
  std::vector<uint8_t> frame_;
  ZEL::Event_Callback events_ = nullptr;
  void* context_ = nullptr;
};

// A wait that finds no frame yet sleeps once: meanwhile the library announces one.
class Announcing_Clock final : public Orvix::Zeltek_Clock {
 public:
  Frame_Library* library = nullptr;
  void sleep_ms(int32_t) override { library->announce(); }
};

void BM_ZeltekGrab8_vs_memcpy(benchmark::State& state) {
  auto owned = std::make_unique<Frame_Library>(8);
  Frame_Library* library = owned.get();
  auto clock = std::make_unique<Announcing_Clock>();
  clock->library = library;
  Orvix::zeltek_Processor p(std::move(owned), std::move(clock));
  Capture_State capture;
  uint16_t maximum = 0, minimum = 0;
  p.set_capture_state(&capture);
  p.set_camera_kind(Orvix::kind_zeltek);
  p.set_minmax_targets(&maximum, &minimum);
  p.count_cameras();
  p.open_camera(0);
  p.build_format_list();
  p.select_pixel_format(Orvix::zeltek_Processor::format_raw8);
  p.set_frame_size(sensor_width, sensor_height, 1);
  bool capture_card = false;
  p.apply_capture_format(capture_card);

  const size_t bytes = size_t{sensor_width} * sensor_height;
  std::vector<uint8_t> out(bytes), copy(bytes);
  const std::vector<uint8_t> source = bench_support::noise<uint8_t>(bytes, 5);
  // The first grab starts the stream and makes the pull buffer; its frame comes while it
  // waits.
  p.grab_frame_8bit(out.data());
  bench_support::Pair_Timer timer;
  long allocations = 0;
  for (auto _ : state) {
    // The library's thread has pulled the next frame before the grab asks for it.
    library->announce();
    const long before = allocation_count.load();
    timer.unit([&] {
      p.grab_frame_8bit(out.data());
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    });
    allocations += allocation_count.load() - before;
    timer.reference([&] {
      std::memcpy(copy.data(), source.data(), bytes);
      benchmark::DoNotOptimize(copy.data());
      benchmark::ClobberMemory();
    });
  }
  timer.report(state);
  state.counters["allocations"] = static_cast<double>(allocations);
  p.close_camera();
}
BENCHMARK(BM_ZeltekGrab8_vs_memcpy)->Unit(benchmark::kMillisecond);

void BM_ZeltekExtremes16_vs_memcpy(benchmark::State& state) {
  const size_t count = size_t{sensor_width} * sensor_height;
  const std::vector<uint16_t> frame = bench_support::noise<uint16_t>(count, 7);
  std::vector<uint16_t> work = frame, copy(count);
  bench_support::Pair_Timer timer;
  uint16_t maximum = 0, minimum = 0;
  const unsigned shift = static_cast<unsigned>(state.range(0));  // 4: 12-bit samples scaled
  for (auto _ : state) {
    // The scaling pass works in place: every pass starts from the delivered frame.
    if (shift != 0) std::memcpy(work.data(), frame.data(), count * sizeof(uint16_t));
    timer.unit([&] {
      Orvix::zeltek_scale_and_extremes(work.data(), count, shift, maximum, minimum);
      benchmark::DoNotOptimize(maximum);
      benchmark::DoNotOptimize(minimum);
    });
    timer.reference([&] {
      std::memcpy(copy.data(), frame.data(), count * sizeof(uint16_t));
      benchmark::DoNotOptimize(copy.data());
      benchmark::ClobberMemory();
    });
  }
  timer.report(state);
}
BENCHMARK(BM_ZeltekExtremes16_vs_memcpy)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
