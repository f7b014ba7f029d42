// AVI recording against plain writes, timed in the same iteration: a camera session appends a
// 1920 x 1080 Mono8 frame (converted to 24-bit BGR) to its recording, and write(2) puts the
// same number of bytes into a file beside it. The counter "ratio" is recording time / write
// time; "throughput_ratio" its inverse (at least 0.5 is the target).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "libVNTCameraSDK/src/CameraControl.h"
#include "libVNTCameraSDK/src/Vnt_Log.h"

namespace {

using Clock = std::chrono::steady_clock;

void quiet(const char*) {}

template <typename F>
double timed(F&& f) {
  const auto start = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

bool write_all(int fd, const uint8_t* data, size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n <= 0) return false;
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

void BM_AviMono8_1080p_vs_write(benchmark::State& state) {
  constexpr int kWidth = 1920, kHeight = 1080;
  // Files restart every few frames so that a memory-backed folder stays small.
  constexpr int kFramesPerFile = 16;
  vnt::set_log_sink(&quiet);
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/vnt_avi_bench_XXXXXX";
  if (!::mkdtemp(dir.data())) {
    state.SkipWithError("no folder for the files");
    return;
  }
  const std::string avi = dir + "/bench.avi", plain = dir + "/plain.bin";

  std::mt19937 rng(3);
  std::vector<uint8_t> mono(size_t{kWidth} * kHeight);
  for (auto& b : mono) b = static_cast<uint8_t>(rng());
  const std::vector<uint8_t> bytes(mono.size() * 3 + 8, 0x5A);  // a chunk: header and pixels
  const vnt::stImageInfo info{kWidth,  kHeight, static_cast<int32_t>(mono.size()),
                              vnt::CAMERA_MEDIA_TYPE_MONO8, 0, 0, 0};

  {
    vnt::CameraControl session(nullptr);
    const int fd = ::open(plain.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && session.CameraStartRecord(avi.c_str(), 0, 0, 25) == 0;
    double unit = 0, reference = 0;
    int in_file = 0;
    for (auto _ : state) {
      if (!ok) break;
      unit += timed([&] { ok = session.CameraPushOneFrame(mono.data(), &info) == 0 && ok; });
      reference += timed([&] { ok = write_all(fd, bytes.data(), bytes.size()) && ok; });
      if (++in_file == kFramesPerFile) {
        state.PauseTiming();
        ok = session.CameraStopRecord() == 0 &&
             session.CameraStartRecord(avi.c_str(), 0, 0, 25) == 0 && ::ftruncate(fd, 0) == 0 &&
             ::lseek(fd, 0, SEEK_SET) == 0 && ok;
        in_file = 0;
        state.ResumeTiming();
      }
    }
    session.CameraStopRecord();
    if (fd >= 0) ::close(fd);
    if (!ok) state.SkipWithError("a write failed");
    state.counters["ratio"] = reference > 0 ? unit / reference : 0;
    state.counters["throughput_ratio"] = unit > 0 ? reference / unit : 0;
    state.counters["unit_ms"] = unit * 1e3 / static_cast<double>(state.iterations());
    state.counters["reference_ms"] = reference * 1e3 / static_cast<double>(state.iterations());
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  vnt::set_log_sink(nullptr);
}
BENCHMARK(BM_AviMono8_1080p_vs_write)->Iterations(160)->Unit(benchmark::kMillisecond);

}  // namespace
