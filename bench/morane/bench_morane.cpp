// Morane driver units against their references, timed in the same iteration; each reports
// unit time / reference time as the counter "ratio" (and its inverse, "speed_vs_reference"):
// - the family-3 window cut of a 3326 x 2504 frame with host-side subtraction of its two
//   samples, against memcpy of the same frame bytes;
// - the plain window cut of the same frame against memcpy of its bytes;
// - a whole family-3 download (readout request, readout, cut) through the driver over a
//   stand-in bridge that hands out a prepared frame, against memcpy of the frame bytes,
//   counting the allocations per image (counter "allocations_per_image").

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench/support/Allocation_Count.h"
#include "bench/support/Bench_Ratio.h"
#include "sdk/morane/Morane_Clock.h"
#include "sdk/morane/Morane_Device_Data.h"
#include "sdk/morane/Morane_Window_Cut.h"
#include "sdk/morane/moraneccdusb.h"
#include "bench/support/Bench_Usb_Device.h"
#include "sdk/usb/Usb_Library.h"


namespace {

using bench_support::seconds;

constexpr size_t kWidth = 3326, kHeight = 2504;

// The shared ratio, with its inverse as well: the Morane targets are stated as speeds.
struct Ratio : bench_support::Ratio {
  void report(benchmark::State& state) const {
    bench_support::Ratio::report(state);
    state.counters["speed_vs_reference"] = unit > 0 ? reference / unit : 0;
  }
};

std::vector<uint16_t> noise(size_t n, uint32_t seed) { return bench_support::noise<uint16_t>(n, seed); }

void BM_CdsWindowCut_vs_memcpy(benchmark::State& state) {
  const auto frame = noise(kWidth * kHeight * 2, 11);
  std::vector<uint16_t> image(kWidth * kHeight);
  std::vector<uint16_t> copy(frame.size());
  const Morane::Frame_Window window{0, 0, kWidth, kHeight, kWidth};
  Ratio ratio;
  for (auto _ : state) {
    const double unit = seconds([&] { Morane::cut_window_cds(frame.data(), window, 640, image.data()); });
    ratio.reference += seconds([&] { std::memcpy(copy.data(), frame.data(), frame.size() * 2); });
    ratio.unit += unit;
    state.SetIterationTime(unit);
    benchmark::DoNotOptimize(image.data());
    benchmark::DoNotOptimize(copy.data());
  }
  ratio.report(state);
}
BENCHMARK(BM_CdsWindowCut_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_WindowCut_vs_memcpy(benchmark::State& state) {
  const auto frame = noise(kWidth * kHeight, 13);
  std::vector<uint16_t> image(1600 * 1200);
  std::vector<uint16_t> copy(frame.size());
  const Morane::Frame_Window window{800, 600, 1600, 1200, kWidth};
  Ratio ratio;
  for (auto _ : state) {
    const double unit = seconds([&] { Morane::cut_window(frame.data(), window, image.data()); });
    ratio.reference += seconds([&] { std::memcpy(copy.data(), frame.data(), image.size() * 2); });
    ratio.unit += unit;
    state.SetIterationTime(unit);
    benchmark::DoNotOptimize(image.data());
    benchmark::DoNotOptimize(copy.data());
  }
  ratio.report(state);
}
BENCHMARK(BM_WindowCut_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

// Waits take no time.
class No_Wait_Clock final : public Morane::Clock {
 public:
  uint64_t now_us() override { return now_ += 1; }
  void sleep_us(uint64_t us) override { now_ += us; }

 private:
  uint64_t now_ = 0;
};

// A family-3 camera's bridge that answers every request at once and hands out a prepared
// frame as its readout; it allocates nothing once built.
class Standin_Bridge final : public Bench_Usb_Device {
 public:
  explicit Standin_Bridge(size_t frame_bytes)
      : Bench_Usb_Device(0, 0xDF2E), frame_(frame_bytes), frame_bytes_(frame_bytes) {
    for (size_t i = 0; i < frame_.size(); ++i) frame_[i] = static_cast<uint8_t>(i * 7);
    eeprom_[3] = 0x2E;
    eeprom_[4] = 0xDF;
    const uint8_t descriptor[] = {2, 1, 'B', 0, 'B', 0, 0x05, 0xFE, 0x0C, 0xC8, 0x09, 54, 54, 2, 2, 4};
    std::memcpy(eeprom_ + 42, descriptor, sizeof descriptor);
  }


  int bulk_transfer(libusb_device_handle*, unsigned char endpoint, unsigned char* data, int length,
                    int* actual, unsigned int) override {
    *actual = 0;
    if (endpoint == 0x04) return request(data, length, actual);
    if (endpoint == 0x86) {
      std::memset(data, 0, static_cast<size_t>(length));
      if (reply_length_ > 1) std::memcpy(data + 1, reply_, static_cast<size_t>(std::min(length - 1, reply_length_ - 1)));
      *actual = length;
      return 0;
    }
    if (endpoint == 0x88) {
      if (!reading_) return LIBUSB_ERROR_TIMEOUT;
      const size_t n = static_cast<size_t>(length);
      size_t from = 0;
      if (served_ < frame_bytes_) {
        from = std::min(n, frame_bytes_ - served_);
        std::memcpy(data, frame_.data() + served_, from);
        served_ += from;
      }
      if (from < n) std::memset(data + from, 0, n - from);
      if (grant_is_frame_ && served_ >= frame_bytes_ && from < n) reading_ = false;
      *actual = length;
      return 0;
    }
    return LIBUSB_ERROR_PIPE;
  }

 private:
  int request(const unsigned char* data, int length, int* actual) {
    *actual = length;
    const uint8_t code = data[0];
    const uint32_t n = data[8] | (data[9] << 8);
    const unsigned char* payload = data + 16;
    reply_length_ = static_cast<int>(n) + 1;
    std::memset(reply_, 0, sizeof reply_);
    if (code == 4) {
      if (payload[0] == (0x51 << 1) && length >= 19) pointer_ = payload[2];
      if (payload[0] == ((0x51 << 1) | 1)) std::memcpy(reply_, eeprom_ + pointer_, std::min<size_t>(n, 200));
    } else if (code == 6 && data[3] == 1) {
      const int reg = payload[0] >> 4;
      if (reg == 5 && payload[1] != 0) {  // a readout request
        reading_ = true;
        served_ = 0;
        grant_is_frame_ = false;
      }
    } else if (code == 9) {
      const uint32_t granted = (static_cast<uint32_t>(data[4] | (data[5] << 8)) << 16) | data[6] | (data[7] << 8);
      grant_is_frame_ = granted == frame_bytes_;
      if (granted == 2) served_ = frame_bytes_;  // the leading word comes from nowhere
      else if (grant_is_frame_) served_ = 0;
    }
    return 0;
  }

  std::vector<uint8_t> frame_;
  size_t frame_bytes_;
  size_t served_ = 0;
  bool reading_ = false, grant_is_frame_ = false;
  uint8_t eeprom_[256] = {};
  uint8_t pointer_ = 0;
  uint8_t reply_[256] = {};
  int reply_length_ = 0;
};

void BM_Family3Download_allocations(benchmark::State& state) {
  const size_t frame_bytes = kWidth * kHeight * 4;
  Standin_Bridge bridge(frame_bytes);
  Orvix::Usb_Library_Override seam(bridge);
  No_Wait_Clock clock;
  Morane::Clock_Override clock_seam(clock);
  // The stand-in takes any bridge program and blocks: one record, and blocks of zeros (the
  // long form for block P1).
  const std::vector<uint8_t> firmware = {1, 0x00, 0x00, 0x00, 0};
  std::vector<uint8_t> long_block(172, 0);
  long_block[0] = 0x80;
  const std::vector<uint8_t> block(152, 0);
  const Morane::Device_Data_Override data_seam(
      {{firmware, true}, {long_block, true}, {block, true}, {block, true}, {block, true}});
  MoraneCamera* table[1] = {nullptr};
  if (MoraneCamera::list(table, 1) != 1) {
    state.SkipWithError("no camera");
    return;
  }
  std::unique_ptr<MoraneCamera> camera(table[0]);
  if (!camera->open()) {
    state.SkipWithError(camera->getLastError());
    return;
  }
  std::vector<uint16_t> image(kWidth * kHeight);
  std::vector<uint8_t> copy(frame_bytes);
  std::vector<uint8_t> source(frame_bytes, 1);
  // The first image sizes the camera's frame buffer.
  camera->readCCD(0, 0, kWidth, kHeight, 1, 1, 0.01);
  camera->getImage(image.data(), static_cast<int>(image.size()));
  Ratio ratio;
  long allocations = 0, images = 0;
  for (auto _ : state) {
    const long before = allocation_count.load();
    bool ok = false;
    const double unit = seconds([&] {
      ok = camera->readCCD(0, 0, kWidth, kHeight, 1, 1, 0.01) &&
           camera->getImage(image.data(), static_cast<int>(image.size()));
    });
    allocations += allocation_count.load() - before;
    ++images;
    if (!ok) {
      state.SkipWithError(camera->getLastError());
      break;
    }
    ratio.reference += seconds([&] { std::memcpy(copy.data(), source.data(), frame_bytes); });
    ratio.unit += unit;
    state.SetIterationTime(unit);
    benchmark::DoNotOptimize(image.data());
    benchmark::DoNotOptimize(copy.data());
  }
  ratio.report(state);
  state.counters["allocations_per_image"] = images ? static_cast<double>(allocations) / static_cast<double>(images) : 0;
  camera->close();
}
BENCHMARK(BM_Family3Download_allocations)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
