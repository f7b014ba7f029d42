// The shared frame services against their references, timed in the same run:
// 16-bit conversion against memcpy of the same bytes, MJPEG decoding against TurboJPEG alone
// with a kept handle. The "ratio" counter is unit time over reference time.

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "app/Capture_State.h"
#include "camera/placeholder/Placeholder_Processors.h"

namespace {

using Clock = std::chrono::steady_clock;

// Derives from the processor to reach its work buffer, which lets the benchmark supply the input
// of a conversion without a camera.
class Bench_Processor : public Orvix::Placeholder_Processor {
 public:
  void fill_work_buffer() {
    // Fills only what is already allocated, so the frame size and stream buffers are set before
    // the call. The bytes i * 131 repeat every 256, and i >> 9 shifts the pattern by one every 512
    // bytes so that rows do not all look alike.
    for (size_t i = 0; i < work_buffer_16bit.size(); ++i)
      work_buffer_16bit[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
  }
};

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Takes total seconds over all iterations and reports the mean in milliseconds: 0.5 s over 100
// iterations becomes 5 ms. The ratio needs no division by n, as it would cancel, and is 0 when no
// reference time was measured.
void report(benchmark::State& state, double unit_s, double reference_s) {
  const double n = static_cast<double>(state.iterations());
  state.counters["unit_ms"] = unit_s * 1e3 / n;
  state.counters["reference_ms"] = reference_s * 1e3 / n;
  state.counters["ratio"] = reference_s > 0 ? unit_s / reference_s : 0;
}

void BM_Convert16bit_vs_memcpy(benchmark::State& state) {
  constexpr uint16_t width = 4096, height = 2160;
  // Declared ahead of the processor that is given its address, so it is destroyed after it.
  Capture_State capture;
  Bench_Processor processor;
  uint16_t maximum = 0, minimum = 0;
  processor.set_capture_state(&capture);
  processor.set_adc_bit_depth(12);
  processor.set_frame_size(width, height, 1);
  processor.set_stream_buffers(&maximum, &minimum, true);
  processor.fill_work_buffer();
  std::vector<uint16_t> destination(size_t{width} * height);
  // Same size as the converted frame, 4096 * 2160 * 2 = 17,694,720 bytes, so the ratio compares
  // equal amounts of output.
  std::vector<uint8_t> source(size_t{width} * height * 2, 0x5A);
  std::vector<uint8_t> copy(source.size());

  double unit_s = 0, reference_s = 0;
  // Unit and reference alternate within each iteration, so a change in machine load or clock speed
  // affects both.
  for (auto _ : state) {
    auto start = Clock::now();
    processor.convert_16bit_frame(destination.data());
    benchmark::DoNotOptimize(destination.data());
    unit_s += seconds_since(start);

    start = Clock::now();
    std::memcpy(copy.data(), source.data(), source.size());
    benchmark::DoNotOptimize(copy.data());
    // Makes the copied bytes count as observed, so the compiler cannot drop the memcpy.
    benchmark::ClobberMemory();
    reference_s += seconds_since(start);
  }
  benchmark::DoNotOptimize(maximum);
  report(state, unit_s, reference_s);
}
BENCHMARK(BM_Convert16bit_vs_memcpy)->Unit(benchmark::kMillisecond);

std::vector<uint8_t> make_jpeg(int width, int height) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* px = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      // Each channel wraps at 256, so x = 300 gives 44. The ramps and the XOR texture give the
      // decoder real detail, where a flat image would decode unusually fast.
      px[0] = static_cast<uint8_t>(x);
      px[1] = static_cast<uint8_t>(y);
      px[2] = static_cast<uint8_t>((x ^ y) & 0xFF);
    }
  tjhandle handle = tjInitCompress();
  // A null pointer with size 0 makes TurboJPEG allocate the output, which is why it is released
  // with tjFree after being copied.
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  std::vector<uint8_t> out;
  // On failure the result stays empty, which the caller checks for.
  if (tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_422,
                  85, 0) == 0)
    out.assign(jpeg, jpeg + size);
  tjFree(jpeg);
  tjDestroy(handle);
  return out;
}

void BM_DecodeMjpeg_vs_turbojpeg(benchmark::State& state) {
  constexpr int width = 1920, height = 1080;
  const std::vector<uint8_t> jpeg = make_jpeg(width, height);
  if (jpeg.empty()) {
    state.SkipWithError("test frame could not be encoded");
    return;
  }
  Capture_State capture;
  capture.save_format = 3;
  Bench_Processor processor;
  processor.set_capture_state(&capture);
  processor.set_frame_size(width, height, 1);
  std::vector<uint8_t> destination(size_t{width} * height * 3);
  // Created once outside the loop, so the reference time holds decoding only and no handle set-up.
  tjhandle reference = tjInitDecompress();

  double unit_s = 0, reference_s = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    processor.decode_mjpeg(jpeg.data(), destination.data(), jpeg.size(), destination.size());
    benchmark::DoNotOptimize(destination.data());
    unit_s += seconds_since(start);

    start = Clock::now();
    // Writes to the same destination as the unit, as tightly packed RGB: a pitch of 0 means width
    // * 3 bytes a row.
    tjDecompress2(reference, jpeg.data(), jpeg.size(), destination.data(), width, 0, height,
                  TJPF_RGB, TJFLAG_FASTDCT);
    benchmark::DoNotOptimize(destination.data());
    reference_s += seconds_since(start);
  }
  tjDestroy(reference);
  report(state, unit_s, reference_s);
}
BENCHMARK(BM_DecodeMjpeg_vs_turbojpeg)->Unit(benchmark::kMillisecond);

}  // namespace
