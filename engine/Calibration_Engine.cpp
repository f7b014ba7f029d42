#include "engine/Calibration_Engine.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "app/Log_Line.h"
#include "engine/Parallel_Rows.h"

namespace Orvix {
namespace {

template <typename T>
constexpr int64_t max_of() {
  return std::numeric_limits<T>::max();
}

// Both corrections are written as branch-free clamps so that the compiler vectorises them.

// x - d limited to 0 .. ceiling; the subtraction never goes below zero.
inline uint32_t dark_value(uint32_t x, uint32_t d, uint32_t ceiling) {
  return std::min(x > d ? x - d : 0u, ceiling);
}

// x * m truncated toward zero and limited to 0 .. ceiling. Clamping in double before the
// conversion gives the same result as converting first and limiting after, and keeps the
// conversion defined for any product (factors are finite, see set_flat_frame).
inline uint32_t flat_value(uint32_t x, double m, double ceiling) {
  const double p = static_cast<double>(x) * m;
  return static_cast<uint32_t>(static_cast<int32_t>(std::min(std::max(p, 0.0), ceiling)));
}

// The 8-bit result of the vectorised single-precision pass for sample x and factor f: the
// product rounded once to single precision (x * f is exact in double, so rounding it to float
// is the float multiplication), truncated, then limited to 0 .. 255 by the saturating packs.
// The factors chosen are 0 or lie within 1/512 .. 256 and a hair, so the product always fits
// the 32-bit conversion.
inline uint32_t single_value(uint32_t x, float f) {
  const float p = static_cast<float>(static_cast<double>(x) * static_cast<double>(f));
  return static_cast<uint32_t>(std::clamp(static_cast<int32_t>(p), 0, 255));
}

bool gives_the_same_8bit_results(double m, float f) {
  uint32_t differ = 0;
  for (uint32_t x = 0; x < 256; ++x) differ |= flat_value(x, m, 255.0) ^ single_value(x, f);
  return differ == 0;
}

// A single-precision factor that gives every 8-bit sample the double factor's result, or NaN.
// The nearest float usually does; where a product of the double factor lies within a rounding
// of an integer, a neighbour of it may; tested on all 256 samples.
float single_factor_for(double m) {
  constexpr float none = std::numeric_limits<float>::quiet_NaN();
  // Below 1/512 every product stays below 1/2 (or at or below 0), which a zero factor gives.
  if (!(m >= 1.0 / 512)) return gives_the_same_8bit_results(m, 0.0f) ? 0.0f : none;
  const float nearest = static_cast<float>(std::min(m, 256.0));
  if (gives_the_same_8bit_results(m, nearest)) return nearest;
  float up = nearest, down = nearest;
  for (int step = 0; step < 2; ++step) {
    up = std::nextafter(up, 512.0f);
    down = std::nextafter(down, 0.0f);
    if (gives_the_same_8bit_results(m, up)) return up;
    if (gives_the_same_8bit_results(m, down)) return down;
  }
  return none;
}

// The single-precision flat master for 8-bit frames. Flats are made by dividing a channel's
// median by each of its samples, so a master holds few distinct factors: each thread keeps a
// table of the factors it has already worked out and tests every distinct factor once (up to
// the table's size; beyond, factors are tested as they come). A master of arbitrary factors
// costs a test of all of them, which the helper threads share.
std::vector<float> single_precision_flat(const std::vector<double>& multipliers) {
  struct Known {
    uint64_t bits = 0;
    float factor = 0.0f;
    bool used = false;
  };
  constexpr int table_bits = 17;
  constexpr size_t table_size = size_t{1} << table_bits, table_fill = table_size / 2;
  std::vector<float> single(multipliers.size());
  Parallel_Rows helpers(Parallel_Rows::default_helpers());
  struct Table {
    std::vector<Known> known;
    size_t filled = 0;
  };
  std::vector<Table> tables(helpers.workers());
  constexpr size_t samples_per_row = 4096;
  const size_t rows = (multipliers.size() + samples_per_row - 1) / samples_per_row;
  helpers.run(
      rows,
      [&](size_t first_row, size_t end_row, unsigned worker) {
        std::vector<Known>& known = tables[worker].known;
        size_t& filled = tables[worker].filled;
        if (known.empty()) known.resize(table_size);
        const size_t end = std::min(end_row * samples_per_row, multipliers.size());
        for (size_t i = first_row * samples_per_row; i < end; ++i) {
          const uint64_t bits = std::bit_cast<uint64_t>(multipliers[i]);
          size_t slot = (bits * 0x9E3779B97F4A7C15ull) >> (64 - table_bits);
          while (known[slot].used && known[slot].bits != bits) slot = (slot + 1) % table_size;
          if (known[slot].used) {
            single[i] = known[slot].factor;
            continue;
          }
          single[i] = single_factor_for(multipliers[i]);
          if (filled < table_fill) {
            known[slot] = {bits, single[i], true};
            ++filled;
          }
        }
      },
      64);
  return single;
}

}  // namespace

Calibration_Engine::Calibration_Engine(uint16_t width, uint16_t height, uint16_t channels,
                                       uint16_t depth)
    : width_(width),
      height_(height),
      channels_(channels),
      depth_(depth),
      samples_(size_t{width} * height * channels),
      accumulator_(samples_, 0u) {
  log_line("[CALIBRATION] Constructed Engine", 33);
}

Calibration_Engine::~Calibration_Engine() { log_line("[CALIBRATION] Destroyed Engine", 34); }

bool Calibration_Engine::set_flat_frame(std::vector<double> multipliers) {
  if (multipliers.size() != samples_) {
    log_line("[CALIBRATION] Flat frame does not match the frame size, not loaded", 31);
    return false;
  }
  for (double& m : multipliers) {
    if (!std::isfinite(m) || m == 0.0) m = 1.0;
  }
  std::vector<float> single;
  if (depth_ == 8) single = single_precision_flat(multipliers);
  {
    std::scoped_lock lock(data_mutex_);
    if (channel_order_.load() == 0) {
      turn_master(multipliers);
      turn_master(single);
    }
    flat_master_.swap(multipliers);
    flat_master8_.swap(single);
  }
  return true;  // the previous masters are released here, outside the lock
}

bool Calibration_Engine::set_dark_frame(std::vector<uint32_t> values) {
  if (values.size() != samples_) {
    log_line("[CALIBRATION] Dark frame does not match the frame size, not loaded", 31);
    return false;
  }
  std::vector<uint8_t> limited(values.size());
  for (size_t i = 0; i < values.size(); ++i) limited[i] = static_cast<uint8_t>(std::min(values[i], 255u));
  {
    std::scoped_lock lock(data_mutex_);
    if (channel_order_.load() == 0) {
      turn_master(values);
      turn_master(limited);
    }
    dark_master_.swap(values);
    dark_master8_.swap(limited);
  }
  return true;
}

template <typename T>
void Calibration_Engine::turn_master(std::vector<T>& master) {
  for (size_t i = 0; i + 2 < master.size(); i += 3) std::swap(master[i], master[i + 2]);
}

void Calibration_Engine::prepare_masters(uint8_t order) {
  if (channels_ != 3) return;
  const uint8_t wanted = order == 0 ? 0 : 1;
  std::scoped_lock lock(data_mutex_);
  if (channel_order_.load() == wanted) return;
  turn_master(dark_master_);
  turn_master(dark_master8_);
  turn_master(flat_master_);
  turn_master(flat_master8_);
  channel_order_.store(wanted);
}

const uint8_t* Calibration_Engine::get_corrected8() const {
  return corrected8_.empty() ? nullptr : corrected8_.data();
}

const uint16_t* Calibration_Engine::get_corrected16() const {
  return corrected16_.empty() ? nullptr : corrected16_.data();
}

// One row of a pass. With a copy, each sample's value limited to the copy's range goes to it.
template <typename T, typename Copy>
void Calibration_Engine::dark_row(T* frame, Copy* copy, const uint32_t* dark, size_t count,
                                  uint32_t ceiling) {
  if (copy != nullptr) {
    for (size_t i = 0; i < count; ++i) {
      copy[i] = static_cast<Copy>(dark_value(frame[i], dark[i], max_of<Copy>()));
      frame[i] = static_cast<T>(dark_value(frame[i], dark[i], ceiling));
    }
  } else {
    for (size_t i = 0; i < count; ++i)
      frame[i] = static_cast<T>(dark_value(frame[i], dark[i], ceiling));
  }
}

template <typename T, typename Copy>
void Calibration_Engine::flat_row(T* frame, Copy* copy, const double* flat, size_t count,
                                  uint32_t ceiling) {
  const double limit = ceiling;
  if (copy != nullptr) {
    constexpr double copy_limit = max_of<Copy>();
    for (size_t i = 0; i < count; ++i) {
      copy[i] = static_cast<Copy>(flat_value(frame[i], flat[i], copy_limit));
      frame[i] = static_cast<T>(flat_value(frame[i], flat[i], limit));
    }
  } else {
    for (size_t i = 0; i < count; ++i)
      frame[i] = static_cast<T>(flat_value(frame[i], flat[i], limit));
  }
}

void Calibration_Engine::dark_flat_row8(const uint8_t* source, uint8_t* frame, uint8_t* copy,
                                        const uint8_t* dark, const double* flat,
                                        const float* flat8, size_t count) {
  // SSE2 is part of every x86-64 processor. The double pass runs with the scalar pass's very
  // operations (exact widening, one rounded product, limits, truncation), so each sample comes
  // out exactly as flat_value gives it; the single-precision factors were chosen to give those
  // same results (see single_precision_flat).
  const __m128i zero = _mm_setzero_si128();
  const __m128d low = _mm_setzero_pd(), high = _mm_set1_pd(255.0);
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
    if (dark) x = _mm_subs_epu8(x, _mm_loadu_si128(reinterpret_cast<const __m128i*>(dark + i)));
    const __m128i halves[2] = {_mm_unpacklo_epi8(x, zero), _mm_unpackhi_epi8(x, zero)};
    bool single = false;
    if (flat8) {
      const __m128 f[4] = {_mm_loadu_ps(flat8 + i), _mm_loadu_ps(flat8 + i + 4),
                           _mm_loadu_ps(flat8 + i + 8), _mm_loadu_ps(flat8 + i + 12)};
      const __m128 missing = _mm_or_ps(_mm_cmpunord_ps(f[0], f[1]), _mm_cmpunord_ps(f[2], f[3]));
      single = _mm_movemask_ps(missing) == 0;
      if (single) {
        __m128i words[4];
        for (int q = 0; q < 4; ++q) {
          const __m128i h = halves[q / 2];
          const __m128i ints = q % 2 == 0 ? _mm_unpacklo_epi16(h, zero) : _mm_unpackhi_epi16(h, zero);
          // Products lie within -65280 .. 65280: the packs limit them to 0 .. 255.
          words[q] = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(ints), f[q]));
        }
        x = _mm_packus_epi16(_mm_packs_epi32(words[0], words[1]),
                             _mm_packs_epi32(words[2], words[3]));
      }
    }
    if (flat && !single) {
      __m128i words[4];
      for (int q = 0; q < 4; ++q) {
        const __m128i h = halves[q / 2];
        const __m128i ints = q % 2 == 0 ? _mm_unpacklo_epi16(h, zero) : _mm_unpackhi_epi16(h, zero);
        const double* m = flat + i + size_t(q) * 4;
        __m128d a = _mm_mul_pd(_mm_cvtepi32_pd(ints), _mm_loadu_pd(m));
        __m128d b = _mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(ints, 8)), _mm_loadu_pd(m + 2));
        a = _mm_min_pd(_mm_max_pd(a, low), high);
        b = _mm_min_pd(_mm_max_pd(b, low), high);
        words[q] = _mm_unpacklo_epi64(_mm_cvttpd_epi32(a), _mm_cvttpd_epi32(b));
      }
      x = _mm_packus_epi16(_mm_packs_epi32(words[0], words[1]), _mm_packs_epi32(words[2], words[3]));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(frame + i), x);
    if (copy) _mm_storeu_si128(reinterpret_cast<__m128i*>(copy + i), x);
  }
  for (; i < count; ++i) {
    uint32_t x = source[i];
    if (dark) x = dark_value(x, dark[i], 255u);
    if (flat) x = flat_value(x, flat[i], 255.0);
    frame[i] = static_cast<uint8_t>(x);
    if (copy) copy[i] = static_cast<uint8_t>(x);
  }
}

// The frame is corrected row by row, both passes of a dark-then-flat correction on one row
// before the next, while the row is in cache. The flat pass takes the dark pass's limited
// result. The cancel request is looked at before every row: a row is a few microseconds of
// work, which bounds the destroying thread's wait without a test in the per-sample loop.
template <typename T, typename Copy>
void Calibration_Engine::run_passes(T* frame, Copy* copy, Pass pass, uint32_t ceiling) {
  const bool dark = pass != Pass::flat && !dark_master_.empty();
  const bool flat = pass != Pass::dark && !flat_master_.empty();
  if (!dark && !flat) return;
  const size_t row = std::max<size_t>(size_t{width_} * channels_, 1);
  if constexpr (std::is_same_v<T, uint8_t> && std::is_same_v<Copy, uint8_t>) {
    // 8-bit frames: both passes at once, sixteen samples at a time; a large frame is shared
    // with helper threads, since the masters are read from memory at the rate one core can
    // take them.
    const size_t rows = (samples_ + row - 1) / row;
    const auto part = [&](size_t first_row, size_t end_row) {
      for (size_t r = first_row; r < end_row; ++r) {
        if (cancel_requested_.load(std::memory_order_relaxed)) return;
        const size_t start = r * row;
        const size_t count = std::min(row, samples_ - start);
        dark_flat_row8(frame + start, frame + start, copy != nullptr ? copy + start : nullptr,
                       dark ? dark_master8_.data() + start : nullptr,
                       flat ? flat_master_.data() + start : nullptr,
                       flat && !flat_master8_.empty() ? flat_master8_.data() + start : nullptr,
                       count);
      }
    };
    constexpr size_t shared_from = 256 * 1024;
    if (samples_ >= shared_from && Parallel_Rows::default_helpers() > 0) {
      if (!helpers_) helpers_ = std::make_unique<Parallel_Rows>(Parallel_Rows::default_helpers());
      helpers_->run(rows, part);
    } else {
      part(0, rows);
    }
    return;
  }
  for (size_t start = 0; start < samples_; start += row) {
    if (cancel_requested_.load(std::memory_order_relaxed)) return;
    const size_t count = std::min(row, samples_ - start);
    Copy* copy_row = copy != nullptr ? copy + start : nullptr;
    if (dark) dark_row(frame + start, copy_row, dark_master_.data() + start, count, ceiling);
    if (flat) flat_row(frame + start, copy_row, flat_master_.data() + start, count, ceiling);
  }
}

template <typename T>
void Calibration_Engine::correct(T* frame, bool display_only, Pass pass) {
  busy_.exchange(true);
  if (!cancel_requested_.load() && frame != nullptr) {
    std::scoped_lock lock(data_mutex_);
    // A 16-bit frame may use the full 16-bit range only when the engine processes 16 bits.
    const uint32_t ceiling = sizeof(T) == 2 && depth_ == 16 ? 65535u : 255u;
    if (display_only) {
      run_passes(frame, static_cast<uint8_t*>(nullptr), pass, ceiling);
    } else if (depth_ == 8) {
      if (corrected8_.size() != samples_) corrected8_.assign(samples_, 0);
      run_passes(frame, corrected8_.data(), pass, ceiling);
    } else {
      if (corrected16_.size() != samples_) corrected16_.assign(samples_, 0);
      run_passes(frame, corrected16_.data(), pass, ceiling);
    }
  }
  busy_.exchange(false);
}

Calibration_Engine::Parts8::Parts8(Calibration_Engine& engine, int pass) : engine_(engine) {
  engine_.busy_.exchange(true);
  if (engine_.cancel_requested_.load()) return;
  lock_ = std::unique_lock<std::mutex>(engine_.data_mutex_);
  dark_ = pass != 1 && !engine_.dark_master_.empty();
  flat_ = pass != 0 && !engine_.flat_master_.empty();
}

Calibration_Engine::Parts8::~Parts8() {
  if (lock_.owns_lock()) lock_.unlock();
  engine_.busy_.exchange(false);
}

void Calibration_Engine::Parts8::correct(const uint8_t* source, uint8_t* target, size_t first,
                                         size_t count) const {
  count = first < engine_.samples_ ? std::min(count, engine_.samples_ - first) : 0;
  if (!lock_.owns_lock() || (!dark_ && !flat_)) {
    if (source != target) std::memcpy(target, source, count);
    return;
  }
  const size_t row = std::max<size_t>(size_t{engine_.width_} * engine_.channels_, 1);
  for (size_t done = 0; done < count; done += row) {
    if (engine_.cancel_requested_.load(std::memory_order_relaxed)) {
      // The rest stays as the caller had it: the samples it handed over, uncorrected.
      if (source != target) std::memcpy(target + done, source + done, count - done);
      return;
    }
    const size_t at = first + done, n = std::min(row, count - done);
    dark_flat_row8(source + done, target + done, nullptr,
                   dark_ ? engine_.dark_master8_.data() + at : nullptr,
                   flat_ ? engine_.flat_master_.data() + at : nullptr,
                   flat_ && !engine_.flat_master8_.empty() ? engine_.flat_master8_.data() + at
                                                            : nullptr,
                   n);
  }
}

void Calibration_Engine::apply_flat8(uint8_t* frame, bool display_only) {
  correct(frame, display_only, Pass::flat);
}
void Calibration_Engine::apply_dark8(uint8_t* frame, bool display_only) {
  correct(frame, display_only, Pass::dark);
}
void Calibration_Engine::apply_dark_flat8(uint8_t* frame, bool display_only) {
  correct(frame, display_only, Pass::dark_then_flat);
}
void Calibration_Engine::apply_flat16(uint16_t* frame, bool display_only) {
  correct(frame, display_only, Pass::flat);
}
void Calibration_Engine::apply_dark16(uint16_t* frame, bool display_only) {
  correct(frame, display_only, Pass::dark);
}
void Calibration_Engine::apply_dark_flat16(uint16_t* frame, bool display_only) {
  correct(frame, display_only, Pass::dark_then_flat);
}

void Calibration_Engine::add_frame8(const uint8_t* frame) {
  if (frame == nullptr) {
    average_invalid_.exchange(true);
    log_line("[CALIBRATION] Buffer is null, average calibration frame will not be saved", 31);
    return;
  }
  for (size_t i = 0; i < samples_; ++i) accumulator_[i] += frame[i];
  ++frames_added_;
}

void Calibration_Engine::add_frame16(const uint16_t* frame) {
  if (frame == nullptr) {
    average_invalid_.exchange(true);
    log_line("[CALIBRATION] Buffer is null, average calibration frame will not be saved", 31);
    return;
  }
  for (size_t i = 0; i < samples_; ++i) accumulator_[i] += frame[i];
  ++frames_added_;
}

template <typename Out>
const Out* Calibration_Engine::finish_average(std::vector<Out>& average) {
  if (average_invalid_.load() || frames_added_ == 0) return nullptr;
  if (average.size() != samples_) average.assign(samples_, 0);
  for (size_t i = 0; i < samples_; ++i) {
    // 16-bit frames finished as an 8-bit average saturate instead of wrapping.
    average[i] = static_cast<Out>(
        std::min<uint32_t>(accumulator_[i] / frames_added_, static_cast<uint32_t>(max_of<Out>())));
    accumulator_[i] = 0;
  }
  frames_added_ = 0;
  return average.data();
}

const uint8_t* Calibration_Engine::reset_average8() { return finish_average(average8_); }
const uint16_t* Calibration_Engine::reset_average16() { return finish_average(average16_); }

}  // namespace Orvix
