#pragma once
// Demosaicing of raw Bayer frames into interleaved three-sample colour frames, by libdc1394.
// The engine keeps no settings: every call carries its pattern, method and size. Calls must
// not run concurrently (the AHD method builds shared tables on first use); the capture engine
// serialises them with its debayer lock.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Orvix {

class Parallel_Rows;

// Takes over the rows of a colour frame as a banded debayer finishes them: `samples` samples
// worked out in `band`, which belong at `target`, sample `first` of the frame. It must leave
// them at `target` (corrected as it likes). Called on several threads at once, for disjoint
// rows.
class Band_Finisher {
 public:
  virtual void finish(const uint8_t* band, uint8_t* target, size_t first, size_t samples) const = 0;

 protected:
  ~Band_Finisher() = default;
};

class Bayer_Engine {
 public:
  // Debayer algorithm numbers as stored in Capture_State::debayer_algorithm.
  static constexpr int nearest_neighbour = 1024;
  static constexpr int bilinear = 1025;
  static constexpr int hq_linear = 1026;
  static constexpr int ahd = 1027;

  // libdc1394 crashes, hangs or writes past its buffers on frames narrower or shorter than
  // this; such frames are left undebayered.
  static constexpr int min_width = 8;
  static constexpr int min_height = 8;

  Bayer_Engine();
  ~Bayer_Engine();
  Bayer_Engine(const Bayer_Engine&) = delete;
  Bayer_Engine& operator=(const Bayer_Engine&) = delete;

  // raw: width x height samples; rgb: width x height x 3 samples in the colour order of
  // `pattern` (0 RGGB, 1 BGGR, 2 GBRG, 3 GRBG), not overlapping raw. Pattern above 3 or mode 0
  // leaves rgb untouched. full_range and adc_bits are unused here.
  void debayer8(const uint8_t* raw, uint8_t* rgb, unsigned pattern, int mode, int algorithm,
                uint16_t width, uint16_t height, int full_range, int adc_bits);
  // As debayer8; when the frame is debayered in bands, each band goes to `finisher` while it is
  // still in cache, and the result is true. False when the finisher was not used (the frame
  // was debayered whole, or left alone); the caller then finishes the frame itself.
  bool debayer8(const uint8_t* raw, uint8_t* rgb, unsigned pattern, int mode, int algorithm,
                uint16_t width, uint16_t height, const Band_Finisher& finisher);

  // As debayer8 on 16-bit samples. The bit depth handed to the library is 16 when full_range
  // is non-zero, else adc_bits (a depth outside 1..16 counts as 16); the HQ linear and AHD
  // results are bounded by 2^depth - 1.
  void debayer16(const uint16_t* raw, uint16_t* rgb, unsigned pattern, int mode, int algorithm,
                 uint16_t width, uint16_t height, int full_range, int adc_bits);

 private:
  bool small_frame_reported_ = false;
  bool library_error_reported_ = false;
  // Large 8-bit frames are debayered with the bilinear method in bands shared between threads;
  // each band is worked out with two rows of its neighbours into its thread's buffer.
  // Bands hold at least this many pairs of rows, so that the extra rows stay a small share.
  static constexpr size_t band_pairs = 32;
  std::unique_ptr<Parallel_Rows> helpers_;
  std::vector<std::vector<uint8_t>> bands_;

  int debayer_bands8(const uint8_t* raw, uint8_t* rgb, int filter, int method, uint16_t width,
                     uint16_t height, const Band_Finisher* finisher);
  bool bands_wanted(int method, uint16_t width, uint16_t height) const;

  bool accepts(const void* raw, const void* rgb, unsigned pattern, int mode, int algorithm,
               uint16_t width, uint16_t height);
  void report_library_error(int code);
};

}  // namespace Orvix
