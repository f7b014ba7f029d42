// The frame writers (SER, AVI, FITS, BMP, TIFF, PNG) against plain stdio writing the same
// bytes, on 1920 x 1080 frames, in the same run and the same folder. Each benchmark times the
// writer and its reference alternately and reports
//   speed_vs_fwrite = reference time / writer time   (1 means as fast as fwrite alone)
// and, for PNG, time_vs_libpng = writer time / time of libpng alone at the same settings.
// allocations_per_frame counts the program's own heap allocations (operator new) while the
// writer stores its frames; the libraries' internal malloc calls are not counted.

#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "app/Capture_State.h"
#include "app/User_Settings.h"
#include "output/AVI_Processor.h"
#include "output/BMP_Processor.h"
#include "output/FITS_Processor.h"
#include "output/PNG_Processor.h"
#include "output/SER_Processor.h"
#include "output/TIFF_Processor.h"

#include "bench/support/Allocation_Count.h"

namespace {

namespace fs = std::filesystem;
// The frame buffers, the writers and libpng_file all take their size from these two constants:
// 1920 x 1080 gives 2,073,600 samples per channel. Products start with a size_t cast so that they
// are computed in size_t rather than int.
constexpr uint16_t width = 1920;
constexpr uint16_t height = 1080;
// Files are removed after this many frames, so that a run does not fill the disk.
constexpr int frames_per_file_set = 64;

template <typename Sample>
std::vector<Sample> noise(size_t samples) {
  std::mt19937 generator(7);
  // uniform_int_distribution is not defined for 8-bit types, hence int. The outer cast undoes the
  // promotion of ~ to int: for uint8_t, ~0 is -1 as an int and becomes 255; for uint16_t it
  // becomes 65535.
  std::uniform_int_distribution<int> value(0, Sample(~Sample(0)));
  std::vector<Sample> out(samples);
  for (auto& s : out) s = Sample(value(generator));
  return out;
}

// Adds up writer time and reference time separately, with allocations counted for the writer
// alone. Only unit() advances the frame count, so each unit() call needs one matching reference()
// call for the averages and ratios in report() to hold.
class Pair_Timer {
 public:
  template <typename F>
  void unit(F&& f) {
    // The counter is global to the program, so the difference also includes allocations that other
    // threads make during the call. Both reads sit outside the clocked span in time().
    const long before = allocation_count.load();
    unit_ += time(f);
    unit_allocations_ += allocation_count.load() - before;
    ++frames_;
  }
  template <typename F>
  void reference(F&& f) { reference_ += time(f); }
  // Needs at least one unit() call before it, since it divides by the frame count. Example: 0.128
  // s over 64 frames gives unit_ms 2, and with a reference of 0.096 s speed_vs_fwrite is 0.75,
  // while time_vs_libpng would be 1.33.
  void report(benchmark::State& state, bool as_speed) const {
    state.counters["unit_ms"] = unit_ * 1e3 / frames_;
    state.counters["reference_ms"] = reference_ * 1e3 / frames_;
    if (as_speed)
      state.counters["speed_vs_fwrite"] = reference_ / unit_;
    else
      state.counters["time_vs_libpng"] = unit_ / reference_;
    // The cast keeps fractions: 32 allocations in 64 frames are reported as 0.5, where integer
    // division would give 0.
    state.counters["allocations_per_frame"] = double(unit_allocations_) / frames_;
  }

 private:
  double unit_ = 0, reference_ = 0;
  long unit_allocations_ = 0, frames_ = 0;
  template <typename F>
  static double time(F& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
};

// A folder of the benchmark's own beside the system's temporary files.
class Bench_Folder {
 public:
  Bench_Folder() {
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable array
    // rather than a string literal.
    char pattern[] = "/tmp/orvix_bench_output_XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  ~Bench_Folder() { fs::remove_all(path_); }
  const std::string& path() const { return path_; }
  void empty() {
    for (const auto& entry : fs::directory_iterator(path_)) fs::remove(entry.path());
  }

 private:
  std::string path_;
};

User_Settings naming(const std::string& folder, const char* extension) {
  User_Settings settings;
  settings.path = folder;
  settings.prefix = "Bench";
  settings.extension = extension;
  settings.index = 0;
  settings.timestamp_toggle = true;  // as users run it: a stamp in every name
  settings.ser_time_stamps = true;
  return settings;
}

// With an element size of 1 the return value is a byte count. A short write, for example on a full
// disk, ends the program instead of passing as a fast reference.
void fwrite_whole(FILE* file, const void* data, size_t bytes) {
  if (std::fwrite(data, 1, bytes, file) != bytes) std::abort();
}

// One file per frame through stdio: the reference of the image writers.
void fwrite_file(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  fwrite_whole(file, bytes.data(), bytes.size());
  std::fclose(file);
}

// Streams frames into one SER file per benchmark iteration and times each write against one fwrite
// of the same sample bytes. Opening, headers and closing stay outside both clocks, so only the
// cost of a frame is compared.
template <typename Sample>
void BM_SER(benchmark::State& state, int32_t colour, int32_t depth) {
  Bench_Folder folder;
  // colour 100 is the three-sample case: 1920 x 1080 x 3 = 6,220,800 samples, against 2,073,600
  // for other values.
  const size_t samples = size_t(width) * height * (colour == 100 ? 3 : 1);
  const auto frame = noise<Sample>(samples);
  Pair_Timer timer;
  std::string error;
  for (auto _ : state) {
    // Pausing affects the library's own timing only; the reported counters come from Pair_Timer,
    // which clocks nothing but the two lambdas.
    state.PauseTiming();
    // Drops the files of the previous iteration. For RGB8 one set is 64 x 6,220,800 bytes, about
    // 398 MB, in the writer's file and again in the reference.
    folder.empty();
    User_Settings settings = naming(folder.path(), ".ser");
    auto ser = std::make_unique<Orvix::SER_Processor>(settings, width, height, colour, depth, error);
    if (!ser->open()) std::abort();
    FILE* reference = std::fopen((folder.path() + "/reference.ser").c_str(), "wb");
    const std::vector<char> header(178, 0);
    fwrite_whole(reference, header.data(), header.size());
    state.ResumeTiming();
    for (int i = 0; i < frames_per_file_set; ++i) {
      const auto unit = [&] {
        bool stored;
        // The choice is made at compile time, so the call that does not fit this Sample's pointer
        // type is not instantiated.
        if constexpr (sizeof(Sample) == 1)
          stored = ser->write_frame8(frame.data());
        else
          stored = ser->write_frame16(frame.data());
        if (!stored) std::abort();
      };
      const auto plain = [&] { fwrite_whole(reference, frame.data(), samples * sizeof(Sample)); };
      if (i % 2 == 0) {
        timer.unit(unit);
        timer.reference(plain);
      } else {
        timer.reference(plain);
        timer.unit(unit);
      }
    }
    state.PauseTiming();
    ser->close(frames_per_file_set);
    std::fclose(reference);
    ser.reset();
    state.ResumeTiming();
  }
  timer.report(state, true);
}

void BM_SER_Mono8_vs_fwrite(benchmark::State& state) { BM_SER<uint8_t>(state, 0, 8); }
void BM_SER_Mono16_vs_fwrite(benchmark::State& state) { BM_SER<uint16_t>(state, 0, 16); }
void BM_SER_RGB8_vs_fwrite(benchmark::State& state) { BM_SER<uint8_t>(state, 100, 8); }
// Four iterations of 64 frames give 256 timed frames per side. The fixed count also bounds how
// much is written to disk.
BENCHMARK(BM_SER_Mono8_vs_fwrite)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_SER_Mono16_vs_fwrite)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_SER_RGB8_vs_fwrite)->Unit(benchmark::kMillisecond)->Iterations(4);

// AVI: the writer's frame chunks against stdio writing the same chunk header and frame bytes
// into a file that starts with a head of the same size.
void BM_AVI(benchmark::State& state, uint16_t channels) {
  Bench_Folder folder;
  const size_t bytes = size_t(width) * height * channels;
  const auto frame = noise<uint8_t>(bytes);
  Pair_Timer timer;
  std::string error;
  for (auto _ : state) {
    state.PauseTiming();
    folder.empty();
    User_Settings settings = naming(folder.path(), ".avi");
    auto avi = std::make_unique<Orvix::AVI_Processor>(settings, width, height, frames_per_file_set,
                                                      channels, false, error);
    if (!avi->open()) std::abort();
    FILE* reference = std::fopen((folder.path() + "/reference.avi").c_str(), "wb");
    // The reference gets as many zero bytes as the writer has before its first frame chunk, so
    // frames start at the same offset in both files. The position is read after open().
    const std::vector<char> head(size_t(avi->first_frame_chunk_pos()), 0);
    fwrite_whole(reference, head.data(), head.size());
    char chunk[8] = {'0', '0', 'd', 'b', 0, 0, 0, 0};
    // On a little-endian machine this copies the low four bytes of the size_t into the field after
    // the chunk id. RGB8 gives 6,220,800, which fits in 32 bits.
    std::memcpy(chunk + 4, &bytes, 4);
    state.ResumeTiming();
    for (int i = 0; i < frames_per_file_set; ++i) {
      const auto unit = [&] {
        if (!avi->write_frame8(frame.data())) std::abort();
      };
      const auto plain = [&] {
        fwrite_whole(reference, chunk, sizeof chunk);
        fwrite_whole(reference, frame.data(), bytes);
      };
      if (i % 2 == 0) {
        timer.unit(unit);
        timer.reference(plain);
      } else {
        timer.reference(plain);
        timer.unit(unit);
      }
    }
    state.PauseTiming();
    avi->close(frames_per_file_set);
    std::fclose(reference);
    avi.reset();
    state.ResumeTiming();
  }
  timer.report(state, true);
}

void BM_AVI_Mono8_vs_fwrite(benchmark::State& state) { BM_AVI(state, 1); }
void BM_AVI_RGB8_vs_fwrite(benchmark::State& state) { BM_AVI(state, 3); }
BENCHMARK(BM_AVI_Mono8_vs_fwrite)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_AVI_RGB8_vs_fwrite)->Unit(benchmark::kMillisecond)->Iterations(4);

// FITS, one file per frame: the writer against stdio writing the very bytes of its file.
template <typename Sample>
void BM_FITS(benchmark::State& state, uint16_t channels, int32_t split_planes) {
  Bench_Folder folder;
  const auto frame = noise<Sample>(size_t(width) * height * channels);
  User_Settings settings = naming(folder.path(), ".fits");
  settings.fits_colour_type = split_planes;
  Capture_State capture_state;
  capture_state.exposure = 20000;
  capture_state.exposure_units = 1000;
  std::vector<int32_t> ranges(56 * 3, 0);
  std::vector<uint8_t> supported(56, 1);
  std::string error;
  // The writer receives raw pointers into ranges and supported, which are declared before it and
  // so are destroyed after it.
  Orvix::FITS_Processor writer(settings, capture_state, ranges.data(), supported.data(), width,
                               height, channels, sizeof(Sample) * 8, 0, error);
  const auto store = [&] {
    bool stored;
    if constexpr (sizeof(Sample) == 1)
      stored = writer.write_frame8(frame.data());
    else
      stored = writer.write_frame16(frame.data());
    if (!stored) std::abort();
  };
  // One store outside the timer creates the file whose bytes the reference repeats, so it has to
  // come before the readback through file_path().
  store();
  const std::string bytes = [&] {
    FILE* f = std::fopen(writer.file_path().c_str(), "rb");
    std::string content(size_t(fs::file_size(writer.file_path())), '\0');
    if (std::fread(content.data(), 1, content.size(), f) != content.size()) std::abort();
    std::fclose(f);
    return content;
  }();
  // The content read back is written once per file the writer is expected to make: three with
  // split_planes 1 and three channels, else one. The runs registered below pass 0 and so write
  // one.
  const int files = split_planes == 1 && channels == 3 ? 3 : 1;
  Pair_Timer timer;
  int n = 0;
  for (auto _ : state) {
    const auto reference = [&] {
      for (int k = 0; k < files; ++k)
        fwrite_file(folder.path() + "/ref" + std::to_string(n) + "_" + std::to_string(k) + ".fits",
                    bytes);
    };
    if (n % 2 == 0) {
      timer.unit(store);
      timer.reference(reference);
    } else {
      timer.reference(reference);
      timer.unit(store);
    }
    // Clears both sides' files after iterations 64, 128 and 192, outside the library's timing. The
    // first clearing also removes the file stored before the loop, whose bytes are already in
    // memory.
    if (++n % frames_per_file_set == 0) {
      state.PauseTiming();
      folder.empty();
      state.ResumeTiming();
    }
  }
  timer.report(state, true);
}

void BM_FITS_Mono16_vs_fwrite(benchmark::State& state) { BM_FITS<uint16_t>(state, 1, 0); }
void BM_FITS_Mono8_vs_fwrite(benchmark::State& state) { BM_FITS<uint8_t>(state, 1, 0); }
void BM_FITS_RGB16_cube_vs_fwrite(benchmark::State& state) { BM_FITS<uint16_t>(state, 3, 0); }
BENCHMARK(BM_FITS_Mono16_vs_fwrite)->Unit(benchmark::kMillisecond)->Iterations(192);
BENCHMARK(BM_FITS_Mono8_vs_fwrite)->Unit(benchmark::kMillisecond)->Iterations(192);
BENCHMARK(BM_FITS_RGB16_cube_vs_fwrite)->Unit(benchmark::kMillisecond)->Iterations(64);

// An image writer against stdio writing the very bytes of the writer's file.
template <typename Writer, typename Make>
void image_vs_fwrite(benchmark::State& state, const char* extension, size_t samples, Make make) {
  Bench_Folder folder;
  const auto frame = noise<uint8_t>(samples);
  User_Settings settings = naming(folder.path(), extension);
  std::string error;
  // make builds the concrete writer and gets settings and error by reference; both are declared
  // earlier and so outlive the writer.
  auto writer = make(settings, error);
  if (!writer->write_frame8(frame.data())) std::abort();
  const std::string bytes = [&] {
    FILE* f = std::fopen(writer->file_path().c_str(), "rb");
    std::string content(size_t(fs::file_size(writer->file_path())), '\0');
    if (std::fread(content.data(), 1, content.size(), f) != content.size()) std::abort();
    std::fclose(f);
    return content;
  }();
  Pair_Timer timer;
  int n = 0;
  for (auto _ : state) {
    const std::string reference_path = folder.path() + "/ref" + std::to_string(n) + extension;
    // Alternate which goes first, so that neither always meets the other's dirty pages.
    const auto unit = [&] {
      if (!writer->write_frame8(frame.data())) std::abort();
    };
    const auto reference = [&] { fwrite_file(reference_path, bytes); };
    if (n % 2 == 0) {
      timer.unit(unit);
      timer.reference(reference);
    } else {
      timer.reference(reference);
      timer.unit(unit);
    }
    if (++n % frames_per_file_set == 0) {
      state.PauseTiming();
      folder.empty();
      state.ResumeTiming();
    }
  }
  timer.report(state, true);
}

void BM_BMP_RGB8_vs_fwrite(benchmark::State& state) {
  // The sample count must match the channel count handed to the writer, 3 in both places here,
  // since write_frame8 gets only a pointer and no length.
  image_vs_fwrite<Orvix::BMP_Processor>(state, ".bmp", size_t(width) * height * 3,
                                        [](User_Settings& s, std::string& e) {
                                          return std::make_unique<Orvix::BMP_Processor>(s, width, height, 3, e);
                                        });
}
void BM_BMP_Mono8_vs_fwrite(benchmark::State& state) {
  image_vs_fwrite<Orvix::BMP_Processor>(state, ".bmp", size_t(width) * height,
                                        [](User_Settings& s, std::string& e) {
                                          return std::make_unique<Orvix::BMP_Processor>(s, width, height, 1, e);
                                        });
}
void BM_TIFF_RGB8_vs_fwrite(benchmark::State& state) {
  image_vs_fwrite<Orvix::TIFF_Processor>(state, ".tif", size_t(width) * height * 3,
                                         [](User_Settings& s, std::string& e) {
                                           return std::make_unique<Orvix::TIFF_Processor>(s, width, height, 8, 3, e);
                                         });
}
void BM_TIFF_Mono8_vs_fwrite(benchmark::State& state) {
  image_vs_fwrite<Orvix::TIFF_Processor>(state, ".tif", size_t(width) * height,
                                         [](User_Settings& s, std::string& e) {
                                           return std::make_unique<Orvix::TIFF_Processor>(s, width, height, 8, 1, e);
                                         });
}
BENCHMARK(BM_BMP_RGB8_vs_fwrite)->Unit(benchmark::kMillisecond)->Iterations(192);
BENCHMARK(BM_BMP_Mono8_vs_fwrite)->Unit(benchmark::kMillisecond)->Iterations(192);
BENCHMARK(BM_TIFF_RGB8_vs_fwrite)->Unit(benchmark::kMillisecond)->Iterations(192);
BENCHMARK(BM_TIFF_Mono8_vs_fwrite)->Unit(benchmark::kMillisecond)->Iterations(192);

// libpng alone, writing the same image at the same settings through stdio.
void libpng_file(const std::string& path, const void* frame, int depth, int channels,
                 std::vector<png_bytep>& rows) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by a longjmp to this point, so it has to be set before the calls below
  // that may fail. The second return from setjmp, with a nonzero value, ends the program.
  if (setjmp(png_jmpbuf(png))) std::abort();
  png_init_io(png, file);
  // Level 0 stores the pixel data without compressing it, so the time goes into row handling,
  // checksums and output.
  png_set_compression_level(png, 0);
  png_set_IHDR(png, info, width, height, depth, channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Bytes per row: 1920 x 3 x 1 = 5760 for RGB8 and 1920 x 1 x 2 = 3840 for Mono16.
  const size_t row_bytes = size_t(width) * channels * (depth / 8);
  auto* first = static_cast<png_bytep>(const_cast<void*>(frame));
  // libpng keeps the row pointers, not a copy of the pixels, so frame and rows must stay valid
  // until png_write_png returns. The caller sizes the vector, and it must hold height entries.
  for (size_t r = 0; r < rows.size(); ++r) rows[r] = first + r * row_bytes;
  png_set_rows(png, info, rows.data());
  // PNG stores 16-bit samples high byte first; the swap converts the little-endian samples in
  // memory. Eight-bit data needs no change.
  png_write_png(png, info, depth == 16 ? PNG_TRANSFORM_SWAP_ENDIAN : PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

template <typename Sample>
void BM_PNG(benchmark::State& state, int channels) {
  Bench_Folder folder;
  constexpr int depth = sizeof(Sample) * 8;
  const auto frame = noise<Sample>(size_t(width) * height * channels);
  User_Settings settings = naming(folder.path(), ".png");
  std::string error;
  Orvix::PNG_Processor writer(settings, width, height, depth, channels, error);
  // Allocated once and refilled by libpng_file on each call, so that the reference does not pay
  // for a new table per frame.
  std::vector<png_bytep> rows(height);
  Pair_Timer timer;
  int n = 0;
  for (auto _ : state) {
    const std::string reference_path = folder.path() + "/ref" + std::to_string(n) + ".png";
    const auto unit = [&] {
      bool stored;
      if constexpr (depth == 8)
        stored = writer.write_frame8(frame.data());
      else
        stored = writer.write_frame16(frame.data());
      if (!stored) std::abort();
    };
    const auto reference = [&] { libpng_file(reference_path, frame.data(), depth, channels, rows); };
    if (n % 2 == 0) {
      timer.unit(unit);
      timer.reference(reference);
    } else {
      timer.reference(reference);
      timer.unit(unit);
    }
    if (++n % frames_per_file_set == 0) {
      state.PauseTiming();
      folder.empty();
      state.ResumeTiming();
    }
  }
  // false selects time_vs_libpng: a value of 1.1 means the writer needs 10 % more time than
  // libpng, so here lower is better.
  timer.report(state, false);
}

void BM_PNG_RGB8_vs_libpng(benchmark::State& state) { BM_PNG<uint8_t>(state, 3); }
void BM_PNG_Mono16_vs_libpng(benchmark::State& state) { BM_PNG<uint16_t>(state, 1); }
BENCHMARK(BM_PNG_RGB8_vs_libpng)->Unit(benchmark::kMillisecond)->Iterations(64);
BENCHMARK(BM_PNG_Mono16_vs_libpng)->Unit(benchmark::kMillisecond)->Iterations(64);

}  // namespace
