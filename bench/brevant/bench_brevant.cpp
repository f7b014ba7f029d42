// Brevant camera API units against their references in the same run: the band pool against
// one thread, the BMP and TIFF writers against fwrite of the same bytes, and a frame take
// against one copy of the frame (with the allocations a take makes). Each reports
// ratio = unit time / reference time.

#include <benchmark/benchmark.h>
#include <linux/videodev2.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "bench/support/Allocation_Count.h"
#include "bench/support/Bench_Ratio.h"
#include "sdk/brevant/Brcam_Api.h"
#include "sdk/brevant/Brcam_Device.h"
#include "sdk/brevant/Brcam_Driver.h"
#include "sdk/brevant/Brcam_Pool.h"
#include "sdk/brevant/Brcam_Requests.h"
#include "sdk/brevant/Brcam_Session.h"

namespace {

// Both sides must stay even: band_job reads whole 2 x 2 cells, so an odd width would make in[c +
// 1] run past the row. The fake driver's crop bounds and buffer sizes follow from these two as
// well, as does the byte count of the copy a take is timed against.
constexpr uint32_t width = 1920, height = 1080;

using bench_support::Pair_Timer;

// A demosaic-like job: every output pixel from a 2 x 2 Bayer cell of 16-bit samples, through
// a colour matrix, as the colour conversion does.
void band_job(const BrcamBandJob* band) {
  // Each row of coefficients sums to 4096, so grey stays grey. The shift by 16 divides by 4096 and
  // then by 16, which brings 12-bit levels to 8 bits: a grey cell of 2048 gives 2048 * 4096 >> 16
  // = 128.
  static constexpr int32_t m[9] = {5200, -900, -204, -700, 5000, -204, -100, -1200, 5396};
  for (uint32_t r = 0; r < band->rows; ++r) {
    // Rows r and r ^ 1 share one cell: r = 4 and r = 5 both read rows 4 and 5. The count starts at
    // the band's own first row, so a band with an odd number of rows reads one row beyond its
    // last.
    const auto* in = reinterpret_cast<const uint16_t*>(band->second + size_t(r & ~1u) * band->second_pitch);
    const auto* below = reinterpret_cast<const uint16_t*>(
        band->second + size_t(r | 1u) * band->second_pitch);
    uint8_t* out = band->first + size_t(r) * band->first_pitch;
    for (uint32_t x = 0; x < band->width; ++x) {
      const uint32_t c = x & ~1u;
      const int32_t red = in[c], green = (in[c + 1] + below[c]) / 2, blue = below[c + 1];
      for (int k = 0; k < 3; ++k) {
        const int32_t v = (m[k * 3] * red + m[k * 3 + 1] * green + m[k * 3 + 2] * blue) >> 16;
        // Negative coefficients can push a channel below 0 and bright samples above 255, so the
        // value is clamped before the narrowing cast, which would otherwise wrap.
        out[x * 3 + size_t(k)] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
      }
    }
  }
}

void BM_RunInBands_4Workers_vs_OneThread(benchmark::State& state) {
  BrcamWorkerPool pool([] { return 4L; });
  pool.start();
  std::vector<uint16_t> input(size_t(width) * height);
  // A multiplicative hash spreads the samples over the 16-bit range, so neighbouring pixels differ
  // and the clamp takes both of its branches.
  for (size_t i = 0; i < input.size(); ++i) input[i] = uint16_t(i * 2654435761u >> 20);
  std::vector<uint8_t> output(size_t(width) * height * 3);
  BrcamBandJob job;
  job.first = output.data();
  job.second = reinterpret_cast<const uint8_t*>(input.data());
  job.width = width;
  job.rows = height;
  job.first_pitch = width * 3;
  // Pitches are in bytes, while width counts pixels: two bytes for a 16-bit sample here, three for
  // an output pixel above.
  job.second_pitch = width * 2;
  job.options = brcam_band_top_down;
  job.rows = height - 1;  // the last cell's second row stays inside the input
  Pair_Timer timer;
  for (auto _ : state) {
    timer.unit([&] { pool.run_in_bands(band_job, job); });
    timer.reference([&] {
      // The reference passes the undivided job to the same function on the calling thread, so the
      // two sides differ only in how the rows are shared out.
      BrcamBandJob whole = job;
      band_job(&whole);
    });
    benchmark::DoNotOptimize(output.data());
  }
  timer.report(state);
  pool.stop();
}
// Wall-clock time is used because the CPU time of the calling thread would leave out the work done
// by the pool's threads.
BENCHMARK(BM_RunInBands_4Workers_vs_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// format and bytes_per_pixel have to agree, since the frame is sized from the latter alone: the
// callers below pair 2 with three bytes and 1 with two.
void writer_vs_fwrite(benchmark::State& state, const char* extension, int format,
                      size_t bytes_per_pixel) {
  std::vector<uint8_t> frame(size_t(width) * height * bytes_per_pixel);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i * 13);
  // A writable array, because mkdtemp replaces the six X characters in place.
  char folder[] = "/tmp/brcam_bench_XXXXXX";
  if (!::mkdtemp(folder)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  // The extension is all that tells the BMP run from the 24-bit TIFF run; their other arguments
  // are equal.
  const std::string image = std::string(folder) + "/frame" + extension;
  const std::string plain = std::string(folder) + "/frame.bin";
  Pair_Timer timer;
  for (auto _ : state) {
    timer.unit([&] { BrcamStoreImagePlain(width, height, format, frame.data(), image.c_str()); });
    // Opening and closing are timed too, as the writer starts from a path. fclose also flushes
    // what stdio still holds, so the reference includes handing over every byte.
    timer.reference([&] {
      std::FILE* file = std::fopen(plain.c_str(), "wb");
      std::fwrite(frame.data(), 1, frame.size(), file);
      std::fclose(file);
    });
  }
  timer.report(state);
  // Both files have to go first, since rmdir removes only an empty directory.
  std::remove(image.c_str());
  std::remove(plain.c_str());
  ::rmdir(folder);
}

void BM_BmpWriter24_vs_fwrite(benchmark::State& state) { writer_vs_fwrite(state, ".bmp", 2, 3); }
BENCHMARK(BM_BmpWriter24_vs_fwrite)->Unit(benchmark::kMillisecond);
void BM_TiffWriter16_vs_fwrite(benchmark::State& state) { writer_vs_fwrite(state, ".tif", 1, 2); }
BENCHMARK(BM_TiffWriter16_vs_fwrite)->Unit(benchmark::kMillisecond);
void BM_TiffWriter24_vs_fwrite(benchmark::State& state) { writer_vs_fwrite(state, ".tif", 2, 3); }
BENCHMARK(BM_TiffWriter24_vs_fwrite)->Unit(benchmark::kMillisecond);

// A driver that has a frame ready whenever one is asked for.
class Ready_Driver final : public BrcamDriver {
 public:
  int open(const char*, int) override { return 300; }
  int close(int) override { return 0; }
  void* mmap(size_t length, int, int, int, off_t offset) override {
    // Undoes the offset made in VIDIOC_QUERYBUF: 0x100000 gives index 1. Offsets are only tokens
    // for a buffer, so it does not matter that a frame of 4,147,200 bytes is longer than the step
    // between them.
    const size_t index = size_t(offset) / 0x100000;
    return index < 2 && length <= buffers[index].size() ? buffers[index].data() : MAP_FAILED;
  }
  // Nothing to release: the mapped memory belongs to the vectors in buffers.
  int munmap(void*, size_t) override { return 0; }
  int ioctl(int, unsigned long request, void* argument) override {
    // Buffers, queue and streaming flag change under one lock, so requests may come from several
    // threads.
    std::scoped_lock lock(mutex);
    auto* words = static_cast<uint32_t*>(argument);
    switch (request) {
      case brcam_request::camera_info: {
        const uint32_t info[6] = {1200, 1, 0, 0, 0x10000, 3};
        std::memcpy(words, info, 24);
        return 0;
      }
      case brcam_request::native_format_pair: words[0] = 24; words[1] = 0; return 0;
      case brcam_request::get_format_pair[0]: case brcam_request::get_format_pair[1]:
        words[0] = 24; words[1] = 0; return 0;
      case brcam_request::get_stream_mode: case brcam_request::capabilities: words[0] = 0; return 0;
      case brcam_request::bit_depth: words[0] = 12; return 0;
      case VIDIOC_CROPCAP: static_cast<v4l2_cropcap*>(argument)->bounds = {0, 0, width, height}; return 0;
      case VIDIOC_REQBUFS:
        // Makes both buffers whatever count was asked for. Until this request they are empty, so
        // mapping any length above zero fails.
        for (auto& b : buffers) b.assign(size_t(width) * height * 2, 0x5A);
        return 0;
      case VIDIOC_QUERYBUF: {
        // The index is used unchecked and must be 0 or 1.
        auto* b = static_cast<v4l2_buffer*>(argument);
        b->length = uint32_t(buffers[b->index].size());
        b->m.offset = b->index * 0x100000;
        return 0;
      }
      case VIDIOC_QBUF: queue.push_back(static_cast<v4l2_buffer*>(argument)->index); return 0;
      case VIDIOC_DQBUF: {
        // Never waits. An empty queue while streaming reports a timeout, and a stopped stream
        // reports EINVAL, so a taker has to give buffers back to keep frames coming.
        if (queue.empty() || !streaming) {
          errno = streaming ? ETIMEDOUT : EINVAL;
          return -1;
        }
        auto* b = static_cast<v4l2_buffer*>(argument);
        // Buffers come back in the order they were queued, with their contents untouched, so
        // filling a frame adds nothing to the measured time.
        b->index = queue.front();
        queue.erase(queue.begin());
        b->bytesused = width * height * 2;
        b->flags = V4L2_BUF_FLAG_DONE;
        return 0;
      }
      case VIDIOC_STREAMON: streaming = true; return 0;
      // Stopping drops the queued buffers, as V4L2 does, so they must be queued again before the
      // next start.
      case VIDIOC_STREAMOFF: streaming = false; queue.clear(); return 0;
      case VIDIOC_QUERYCAP: case VIDIOC_S_FMT: return 0;
      default:
        // These private requests succeed without writing to their argument. Anything else unknown
        // gets ENOTTY, the usual answer for an unsupported ioctl.
        if (brcam_request::is_private(request) &&
            (brcam_request::number_of(request) == 0x9A || brcam_request::number_of(request) == 0xD4 ||
             brcam_request::number_of(request) == 0x96 || brcam_request::number_of(request) == 0x9C))
          return 0;
        errno = ENOTTY;
        return -1;
    }
  }

 private:
  std::mutex mutex;
  std::vector<uint8_t> buffers[2];
  std::vector<uint32_t> queue;
  bool streaming = false;
};

void BM_FrameTake_vs_OneCopy(benchmark::State& state) {
  // Must come before the open, so that the device is opened through this driver and not real
  // hardware.
  BrcamInstallDriver(std::make_unique<Ready_Driver>());
  BrcamDevice* device = BrcamDevOpen(0);
  // Mode 1 copies the frame for the taker; mode 6 also converts every frame to colour.
  if (!device || !BrcamControlVideoStream(device, int(state.range(0)))) {
    state.SkipWithError("no stream");
    return;
  }
  const size_t bytes = size_t(width) * height * 2;
  std::vector<uint8_t> destination(bytes), source(bytes, 0x33);
  BrcamGrabVideoFrames(device, 2, nullptr);  // past the first frames
  Pair_Timer timer;
  long taken = 0, allocated = 0;
  for (auto _ : state) {
    // The count is read on either side of the take alone, which keeps the reference copy out of
    // allocations_per_take.
    const long before = allocation_count.load();
    timer.unit([&] { taken += BrcamGrabVideoFrames(device, 1, destination.data()); });
    allocated += allocation_count.load() - before;
    timer.reference([&] { std::memcpy(destination.data(), source.data(), bytes); });
    benchmark::DoNotOptimize(destination.data());
  }
  timer.report(state);
  state.counters["allocations_per_take"] = double(allocated) / double(state.iterations());
  state.counters["frames"] = double(taken);
  // The camera is closed while its driver is still installed; only then is the driver taken out.
  BrcamCloseCamera(device);
  BrcamInstallDriver(nullptr);
}
// The arguments are the stream modes, read back through state.range(0).
BENCHMARK(BM_FrameTake_vs_OneCopy)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
