// The preview's per-frame work against its references on a 1920 x 1080 frame, on one core.
// Each benchmark times the unit and the reference alternately in the same run and reports
// ratio = unit time / reference time.

#include <benchmark/benchmark.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <thread>
#include <vector>

#include "Bench_Timing.h"
#include "app/Capture_State.h"
#include "display/Preview_Conversion.h"
#include "display/Preview_Screen.h"
#include "display/Render_Backend.h"
#include "engine/Pixel_Lookup_Tables.h"

namespace {

using namespace display_bench;

constexpr int width = 1920;
constexpr int height = 1080;
constexpr size_t pixels = size_t(width) * height;

void BM_Rgb8ToDisplay_vs_cvtColor(benchmark::State& state) {
  one_core();
  const auto rgb = noise<uint8_t>(pixels * 3, 0, 255);
  std::vector<uint8_t> display(pixels * 4);
  const cv::Mat source(height, width, CV_8UC3, const_cast<uint8_t*>(rgb.data()));
  cv::Mat reference(height, width, CV_8UC4);
  Pair_Timer timer;
  for (auto _ : state) {
    timer.unit([&] { Orvix::convert_to_display8(rgb.data(), 3, pixels, nullptr, display.data()); });
    timer.reference([&] { cv::cvtColor(source, reference, cv::COLOR_RGB2RGBA); });
    benchmark::DoNotOptimize(display.data());
    benchmark::DoNotOptimize(reference.data);
  }
  timer.report(state);
}
BENCHMARK(BM_Rgb8ToDisplay_vs_cvtColor)->Unit(benchmark::kMillisecond);

// "LINEAR" of a 12-bit mono frame. With `new_range` the display range differs in every
// frame, as the engine's endpoint statistics may, so the sample table is rebuilt each time.
void mono16_linear(benchmark::State& state, bool new_range) {
  one_core();
  const auto deep = noise<uint16_t>(pixels, 0, 4095);
  std::vector<uint8_t> display(pixels * 4);
  const cv::Mat source(height, width, CV_16UC1, const_cast<uint16_t*>(deep.data()));
  cv::Mat grey(height, width, CV_8UC1), reference(height, width, CV_8UC4);
  Orvix::Display_Tables tables;
  Orvix::Map16_Settings map{Orvix::transform_linear, 1, 0.1, 4095, 0};
  Pair_Timer timer;
  int frame = 0;
  for (auto _ : state) {
    if (new_range) map.range_max = 4000 + (++frame % 96);
    timer.unit([&] {
      const uint8_t* table = tables.table16(map, nullptr, nullptr);
      Orvix::convert_to_display16(deep.data(), 1, pixels, table, display.data());
    });
    timer.reference([&] {
      source.convertTo(grey, CV_8U, 255.0 / map.range_max);
      cv::cvtColor(grey, reference, cv::COLOR_GRAY2RGBA);
    });
    benchmark::DoNotOptimize(display.data());
    benchmark::DoNotOptimize(reference.data);
  }
  timer.report(state);
}
void BM_Mono16Linear_NewRangeEachFrame_vs_convertTo_cvtColor(benchmark::State& state) {
  mono16_linear(state, true);
}
void BM_Mono16Linear_SameRange_vs_convertTo_cvtColor(benchmark::State& state) {
  mono16_linear(state, false);
}
BENCHMARK(BM_Mono16Linear_NewRangeEachFrame_vs_convertTo_cvtColor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mono16Linear_SameRange_vs_convertTo_cvtColor)->Unit(benchmark::kMillisecond);

// A surface that draws nothing and counts its presents.
class Null_Backend final : public Orvix::Render_Backend {
 public:
  explicit Null_Backend(std::atomic<int>& presents) : presents_(presents) {}
  bool open() override { return true; }
  void close() noexcept override {}
  std::string name() const override { return "none"; }
  std::string error_text() const override { return {}; }
  bool load_font(const std::string&, int) override { return true; }
  void create_image(int, int, int, Orvix::Pixel_Order) override {}
  bool has_image(int) const override { return true; }
  bool upload_image(int, const uint8_t*, int, int) override { return true; }
  bool draw_image(int, const Orvix::Rect&, Orvix::Blend) override { return true; }
  bool clear(const Orvix::Colour&) override { return true; }
  bool draw_points(std::span<const Orvix::Point>, const Orvix::Colour&, Orvix::Blend) override {
    return true;
  }
  bool draw_segments(std::span<const Orvix::Segment>, const Orvix::Colour&) override {
    return true;
  }
  bool draw_circles(std::span<const Orvix::Circle>, const Orvix::Colour&) override { return true; }
  bool draw_strip(std::span<const Orvix::Point>, Orvix::Strip, const Orvix::Colour&,
                  Orvix::Blend) override {
    return true;
  }
  bool draw_text(std::string_view, int, int, const Orvix::Text_Style&) override { return true; }
  void set_view(const Orvix::Rect&, float, float) override {}
  void translate(float, float) override {}
  void resize_surface(int, int) override {}
  Orvix::Size surface_size() const override { return {width, height}; }
  void finish() override {}
  bool present() override {
    ++presents_;
    return true;
  }
  bool read_back(const Orvix::Rect&, uint8_t*) override { return false; }

 private:
  std::atomic<int>& presents_;
};

// The capture thread's call with display performance on: one copy of the frame when the
// display thread is free (it is let finish the previous frame, untimed, before each call).
void BM_HandOff_vs_memcpy(benchmark::State& state) {
  one_core();
  const auto frame = noise<uint8_t>(pixels * 3, 0, 255);
  std::vector<uint8_t> target(frame.size());
  Capture_State capture_state;
  const std::atomic<int32_t> mode{0};
  std::atomic<Orvix::Frame_Integration*> integration{nullptr};
  std::atomic<Orvix::Calibration_Engine*> calibration{nullptr};
  const Pixel_Lookup_Tables tables = Pixel_Lookup_Tables::build();
  std::atomic<int> presents{0};
  Orvix::Preview_Screen_Params params;
  params.capture_state = &capture_state;
  params.frame_integration = &integration;
  params.calibration = &calibration;
  params.preview_mode = &mode;
  params.lookup_tables = &tables;
  params.native_window = 1;
  params.frame_width = width;
  params.frame_height = height;
  params.bit_depth = 8;
  params.colour_format = true;
  Orvix::Preview_Screen screen(params, std::make_unique<Null_Backend>(presents));
  screen.load_frame8(frame.data(), 3, 8, 0, 0);  // the copies are made once, here

  Pair_Timer timer;
  bool unit_first = true;
  for (auto _ : state) {
    // Two presents later the previous copy has been converted and the display is free.
    const int seen = presents.load();
    while (presents.load() < seen + 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Alternated, so that neither finds the frame in the cache the other left it in.
    auto unit = [&] { timer.unit([&] { screen.load_frame8(frame.data(), 3, 8, 0, 0); }); };
    auto reference = [&] {
      timer.reference([&] { std::memcpy(target.data(), frame.data(), frame.size()); });
    };
    if (unit_first) {
      unit();
      reference();
    } else {
      reference();
      unit();
    }
    unit_first = !unit_first;
    benchmark::DoNotOptimize(target.data());
  }
  timer.report(state);
  screen.stop();
}
BENCHMARK(BM_HandOff_vs_memcpy)->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace
