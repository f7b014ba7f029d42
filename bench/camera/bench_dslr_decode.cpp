// DSLR JPEG decoding of a 6000 x 4000 photograph against TurboJPEG alone (header and
// decompression with a kept handle into a buffer of the right size), timed in the same run.
// The "ratio" counter is unit time over reference time.

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <chrono>
#include <vector>

#include "app/Capture_State.h"
#include "camera/dslr/dslr_Processor.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A photograph-like picture: smooth gradients with some texture, 4:2:2 at quality 92.
std::vector<uint8_t> make_photograph(int width, int height) {
  // The cast widens the product to size_t before the multiplication, so the byte count is not
  // computed in int. At 6000 x 4000 it comes to 72,000,000 bytes.
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* px = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      // Dividing by the width keeps the ramp inside a byte: the last column, x = 5999, gives
      // 1529745 / 6000 = 254.
      px[0] = static_cast<uint8_t>((x * 255) / width);
      px[1] = static_cast<uint8_t>((y * 255) / height);
      // The texture changes in cells of 7 x 5 pixels. At x = 70, y = 25 it is 10 ^ 5 = 15; the
      // mask wraps larger results into a byte.
      px[2] = static_cast<uint8_t>(((x / 7) ^ (y / 5)) & 0xFF);
    }
  tjhandle handle = tjInitCompress();
  // A null pointer with size 0 makes tjCompress2 allocate the output itself, which is why the
  // buffer must be released with tjFree and not with free or delete.
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  std::vector<uint8_t> out;
  // Pitch 0 means rows packed without padding, as the loop above wrote them. If compression fails,
  // out stays empty, and the benchmark tests for that before it decodes anything.
  if (tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_422, 92,
                  0) == 0)
    out.assign(jpeg, jpeg + size);
  tjFree(jpeg);
  tjDestroy(handle);
  return out;
}

void BM_DslrDecodeJpeg_vs_turbojpeg(benchmark::State& state) {
  constexpr int width = 6000, height = 4000;
  const std::vector<uint8_t> jpeg = make_photograph(width, height);
  if (jpeg.empty()) {
    state.SkipWithError("test photograph could not be encoded");
    return;
  }
  Capture_State capture;
  capture.save_format = 3;  // red first
  Orvix::dslr_Processor processor;
  processor.set_capture_state(&capture);
  std::vector<uint8_t> frame;
  processor.decode_jpeg(frame, jpeg.data(), jpeg.size(), nullptr);  // first image sizes it

  std::vector<uint8_t> destination(static_cast<size_t>(width) * height * 3 + 3);
  tjhandle reference = tjInitDecompress();
  double unit_s = 0, reference_s = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    processor.decode_jpeg(frame, jpeg.data(), jpeg.size(), nullptr);
    benchmark::DoNotOptimize(frame.data());
    unit_s += seconds_since(start);

    // Restarting the clock here keeps the unit's time out of the reference, which also pays for
    // parsing the header on every pass.
    start = Clock::now();
    int w = 0, h = 0, subsampling = 0, colour_space = 0;
    tjDecompressHeader3(reference, jpeg.data(), jpeg.size(), &w, &h, &subsampling,
                        &colour_space);
    tjDecompress2(reference, jpeg.data(), jpeg.size(), destination.data(), w, 0, h, TJPF_RGB,
                  TJFLAG_FASTDCT);
    benchmark::DoNotOptimize(destination.data());
    reference_s += seconds_since(start);
  }
  tjDestroy(reference);
  const double n = static_cast<double>(state.iterations());
  state.counters["unit_ms"] = unit_s * 1e3 / n;
  state.counters["reference_ms"] = reference_s * 1e3 / n;
  // Both sums cover the same iterations, so the count cancels out and the ratio needs no division
  // by n.
  state.counters["ratio"] = reference_s > 0 ? unit_s / reference_s : 0;
}
// The framework's own time column spans the whole loop body, unit and reference together; only the
// counters separate the two.
BENCHMARK(BM_DslrDecodeJpeg_vs_turbojpeg)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
