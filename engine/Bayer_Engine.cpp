/*
 * Checks each debayer request, translates its numbers into libdc1394's, and decodes the frame
 * either in one library call or in bands spread over threads. The public methods first pass
 * through accepts, so the later steps can rely on a known algorithm, a valid pattern and a
 * sufficient size. bands_wanted then picks the route for 8-bit frames, while 16-bit frames are
 * decoded whole. The thread helpers and band buffers stay with the engine from frame to frame, as
 * do the two flags that keep repeated failures from flooding the log.
 */
#include "engine/Bayer_Engine.h"

#include <dc1394/conversions.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>

#include "app/Log_Line.h"
#include "engine/Parallel_Rows.h"

namespace Orvix {
namespace {

// Returns false and leaves method untouched for an unknown number, which is how accepts detects a
// bad algorithm.
bool method_for(int algorithm, dc1394bayer_method_t& method) {
  switch (algorithm) {
    case Bayer_Engine::nearest_neighbour:
      method = DC1394_BAYER_METHOD_NEAREST;
      return true;
    case Bayer_Engine::bilinear:
      method = DC1394_BAYER_METHOD_BILINEAR;
      return true;
    case Bayer_Engine::hq_linear:
      method = DC1394_BAYER_METHOD_HQLINEAR;
      return true;
    case Bayer_Engine::ahd:
      method = DC1394_BAYER_METHOD_AHD;
      return true;
    default:
      return false;
  }
}

// Pattern 3 takes the default branch; accepts has already turned away anything higher.
dc1394color_filter_t filter_for(unsigned pattern) {
  switch (pattern) {
    case 0:
      return DC1394_COLOR_FILTER_RGGB;
    case 1:
      return DC1394_COLOR_FILTER_BGGR;
    case 2:
      return DC1394_COLOR_FILTER_GBRG;
    default:
      return DC1394_COLOR_FILTER_GRBG;
  }
}

}  // namespace

// Constructor and destructor are defined here because the header only forward-declares
// Parallel_Rows, and destroying the unique_ptr needs the complete type.
Bayer_Engine::Bayer_Engine() = default;
Bayer_Engine::~Bayer_Engine() = default;

// The bilinear method reads the 3 x 3 neighbourhood of each pixel and blanks the outermost
// rows and columns, so a band taken with two more rows on each side (starting on an even row,
// which keeps the pattern) gives its own rows exactly as the whole frame does. Each thread
// works its bands out in a buffer of its own, which stays in its cache from band to band.
int Bayer_Engine::debayer_bands8(const uint8_t* raw, uint8_t* rgb, int filter, int method,
                                 uint16_t width, uint16_t height, const Band_Finisher* finisher) {
  if (!helpers_) helpers_ = std::make_unique<Parallel_Rows>(Parallel_Rows::default_helpers());
  // Work is split in pairs of rows so that each band starts on an even row. An odd height rounds
  // up: 1081 rows make 541 pairs.
  const size_t pairs = (size_t{height} + 1) / 2;
  const size_t row = size_t{width} * 3;
  const size_t parts = helpers_->parts_for(pairs, band_pairs);
  // Room for the largest even share plus two extra rows on each side: 540 pairs in 16 parts give
  // 34 pairs, hence 68 + 4 = 72 rows.
  const size_t band_rows = ((pairs + parts - 1) / parts) * 2 + 4;
  // Buffers are sized before the threads start, since each worker then takes its own entry without
  // a lock. They only grow, so a smaller frame reuses them.
  if (bands_.size() != helpers_->workers()) bands_.resize(helpers_->workers());
  for (std::vector<uint8_t>& band : bands_)
    if (band.size() < band_rows * row) band.resize(band_rows * row);
  std::atomic<int> first_failure{DC1394_SUCCESS};
  helpers_->run(
      pairs,
      [&](size_t first_pair, size_t end_pair, unsigned worker) {
        // The last pair of an odd height reaches one row past the frame; the limit cuts it back.
        const size_t top = std::min(first_pair * 2, size_t{height});
        const size_t bottom = std::min(end_pair * 2, size_t{height});
        if (top >= bottom) return;
        // Pairs 32 to 64 own rows 64 to 128 and are decoded from rows 62 to 130, so their own rows
        // begin two rows into the buffer. The first band has no rows above it and begins at offset
        // 0.
        const size_t from = top >= 2 ? top - 2 : 0;
        const size_t to = std::min(bottom + 2, size_t{height});
        uint8_t* band = bands_[worker].data();
        const dc1394error_t result =
            dc1394_bayer_decoding_8bit(raw + from * width, band, width, uint32_t(to - from),
                                       dc1394color_filter_t(filter), dc1394bayer_method_t(method));
        if (result != DC1394_SUCCESS) {
          // The exchange succeeds only while no failure is stored, so later failing bands don't
          // replace the first code recorded.
          int none = DC1394_SUCCESS;
          first_failure.compare_exchange_strong(none, result);
          return;
        }
        // Only the band's own rows leave the buffer. The extra rows belong to neighbouring bands,
        // and writing them too would make threads overlap in rgb.
        if (finisher)
          finisher->finish(band + (top - from) * row, rgb + top * row, top * row,
                           (bottom - top) * row);
        else
          std::memcpy(rgb + top * row, band + (top - from) * row, (bottom - top) * row);
      },
      band_pairs);
  return first_failure.load();
}

bool Bayer_Engine::accepts(const void* raw, const void* rgb, unsigned pattern, int mode,
                           int algorithm, uint16_t width, uint16_t height) {
  // These two cases return silently, as a request for no debayering rather than an error.
  if (pattern > 3 || mode == 0) return false;
  dc1394bayer_method_t method;
  if (!method_for(algorithm, method)) {
    log_line("[BAYER] Invalid bayer algorithm", 31);
    return false;
  }
  if (raw == nullptr || rgb == nullptr) return false;
  if (width < min_width || height < min_height) {
    // Logged once per engine, because this check runs again for each frame.
    if (!small_frame_reported_) {
      small_frame_reported_ = true;
      log_line("[BAYER] Frame too small to debayer, colour frame left unchanged", 35);
    }
    return false;
  }
  return true;
}

void Bayer_Engine::report_library_error(int code) {
  // Only the first failure is logged, even if a later one carries a different code.
  if (library_error_reported_) return;
  library_error_reported_ = true;
  log_line_value("[BAYER] Debayering failed, libdc1394 error ", code, 31);
}

bool Bayer_Engine::bands_wanted(int method, uint16_t width, uint16_t height) const {
  // The frame needs 524288 pixels and 128 rows, enough for four bands of the minimum size: 1024 x
  // 512 just qualifies, 640 x 480 does not. With no helper threads the whole-frame call is used.
  return method == DC1394_BAYER_METHOD_BILINEAR && Parallel_Rows::default_helpers() > 0 &&
         size_t{width} * height >= 512 * 1024 && height >= band_pairs * 4;
}

void Bayer_Engine::debayer8(const uint8_t* raw, uint8_t* rgb, unsigned pattern, int mode,
                            int algorithm, uint16_t width, uint16_t height, int /*full_range*/,
                            int /*adc_bits*/) {
  if (!accepts(raw, rgb, pattern, mode, algorithm, width, height)) return;
  dc1394bayer_method_t method{};
  // The result can be ignored, since accepts has already matched this algorithm.
  method_for(algorithm, method);
  const int result =
      bands_wanted(method, width, height)
          ? debayer_bands8(raw, rgb, filter_for(pattern), method, width, height, nullptr)
          : dc1394_bayer_decoding_8bit(raw, rgb, width, height, filter_for(pattern), method);
  if (result != DC1394_SUCCESS) report_library_error(result);
}

bool Bayer_Engine::debayer8(const uint8_t* raw, uint8_t* rgb, unsigned pattern, int mode,
                            int algorithm, uint16_t width, uint16_t height,
                            const Band_Finisher& finisher) {
  if (!accepts(raw, rgb, pattern, mode, algorithm, width, height)) return false;
  dc1394bayer_method_t method{};
  method_for(algorithm, method);
  if (!bands_wanted(method, width, height)) {
    const int result =
        dc1394_bayer_decoding_8bit(raw, rgb, width, height, filter_for(pattern), method);
    if (result != DC1394_SUCCESS) report_library_error(result);
    // False even after a successful decode: the finisher has not seen any row, so the caller must
    // still do that work.
    return false;
  }
  // A band the library refused keeps the frame's previous rows, as a refused whole frame does;
  // every other band is finished.
  const int result = debayer_bands8(raw, rgb, filter_for(pattern), method, width, height, &finisher);
  if (result != DC1394_SUCCESS) report_library_error(result);
  return true;
}

void Bayer_Engine::debayer16(const uint16_t* raw, uint16_t* rgb, unsigned pattern, int mode,
                             int algorithm, uint16_t width, uint16_t height, int full_range,
                             int adc_bits) {
  if (!accepts(raw, rgb, pattern, mode, algorithm, width, height)) return;
  dc1394bayer_method_t method{};
  method_for(algorithm, method);
  // A depth of 0 (not yet read from the camera) would bound the result to black.
  const uint32_t bits =
      full_range != 0 || adc_bits < 1 || adc_bits > 16 ? 16u : static_cast<uint32_t>(adc_bits);
  const dc1394error_t result =
      dc1394_bayer_decoding_16bit(raw, rgb, width, height, filter_for(pattern), method, bits);
  if (result != DC1394_SUCCESS) {
    report_library_error(result);
    return;
  }
  // With 12 bits the ceiling is 4095. At 16 bits the sample type itself sets the bound, so the
  // extra pass over the frame is skipped.
  if ((method == DC1394_BAYER_METHOD_HQLINEAR || method == DC1394_BAYER_METHOD_AHD) && bits < 16) {
    // Samples deeper than the ADC (hot pixels, a misreported depth) can push the
    // interpolation past the camera's range.
    const uint16_t ceiling = static_cast<uint16_t>((1u << bits) - 1u);
    // Widened to size_t before multiplying, as the product of two large 16-bit sizes would
    // overflow int.
    const size_t count = size_t{width} * height * 3;
    for (size_t i = 0; i < count; ++i) rgb[i] = std::min(rgb[i], ceiling);
  }
}

}  // namespace Orvix
