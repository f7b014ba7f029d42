#include "engine/Software_Control.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <emmintrin.h>

#include <opencv2/core.hpp>
#include <opencv2/xphoto/white_balance.hpp>

#include "app/Log_Line.h"

namespace Orvix {

struct Software_Control::Work {
  cv::Ptr<cv::xphoto::GrayworldWB> balancer;
  cv::Mat balanced;
};

Software_Control::Software_Control() = default;
Software_Control::~Software_Control() = default;

namespace {

// Sum of n samples. Eight-bit samples are summed sixteen at a time with SSE2 (part of every
// x86-64 processor); the sum of absolute differences to zero is a plain sum.
uint64_t sum_of(const uint8_t* samples, size_t n) {
  const __m128i zero = _mm_setzero_si128();
  __m128i total = zero, second = zero;
  auto block = [&](size_t at) {
    return _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + at)), zero);
  };
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    total = _mm_add_epi64(total, block(i));
    second = _mm_add_epi64(second, block(i + 16));
  }
  total = _mm_add_epi64(total, second);
  for (; i + 16 <= n; i += 16) total = _mm_add_epi64(total, block(i));
  uint64_t sum = uint64_t(_mm_cvtsi128_si64(total)) +
                 uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(total, total)));
  for (; i < n; ++i) sum += samples[i];
  return sum;
}

uint64_t sum_of(const uint16_t* samples, size_t n) {
  uint64_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum += samples[i];
  return sum;
}

// target[i] = min(trunc(source[i] x numerator / denominator), 255), exact, for numerator and
// denominator in 1..255 (the two 8-bit averages). With M = ceil(65536 x numerator /
// denominator), trunc(s x M / 65536) is the exact quotient: the error s x (M / 65536 - ratio)
// stays below 255 / 65536, less than the 1 / denominator that separates the fractional part of
// s x ratio from the next integer. s x M / 65536 = s x (M >> 16) + (s x (M & 0xFFFF)) >> 16,
// both in 16 bits, sixteen samples at a time with SSE2 (part of every x86-64 processor).
void scale_samples(const uint8_t* source, uint8_t* target, size_t n, uint64_t numerator,
                   uint64_t denominator) {
  const uint64_t m = (numerator * 65536 + denominator - 1) / denominator;
  const uint16_t m_high = static_cast<uint16_t>(m >> 16), m_low = static_cast<uint16_t>(m & 0xFFFF);
  const __m128i zero = _mm_setzero_si128();
  const __m128i high = _mm_set1_epi16(static_cast<short>(m_high));
  const __m128i low = _mm_set1_epi16(static_cast<short>(m_low));
  const __m128i limit = _mm_set1_epi16(255);
  auto quotients = [&](__m128i s) {  // eight 16-bit samples in, eight quotients <= 255 out
    const __m128i q = _mm_adds_epu16(_mm_mullo_epi16(s, high), _mm_mulhi_epu16(s, low));
    return _mm_subs_epu16(q, _mm_subs_epu16(q, limit));  // min(q, 255)
  };
  size_t i = 0;
  if (m_high == 0) {
    // A factor below 1, the usual case: the high half is 0 and no quotient passes 255.
    for (; i + 16 <= n; i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
      const __m128i lo = _mm_mulhi_epu16(_mm_unpacklo_epi8(bytes, zero), low);
      const __m128i hi = _mm_mulhi_epu16(_mm_unpackhi_epi8(bytes, zero), low);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), _mm_packus_epi16(lo, hi));
    }
  }
  for (; i + 16 <= n; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
    const __m128i lo = quotients(_mm_unpacklo_epi8(bytes, zero));
    const __m128i hi = quotients(_mm_unpackhi_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), _mm_packus_epi16(lo, hi));
  }
  for (; i < n; ++i) {
    const uint64_t q = uint64_t{source[i]} * m_high + ((uint64_t{source[i]} * m_low) >> 16);
    target[i] = static_cast<uint8_t>(std::min<uint64_t>(q, 255));
  }
}

void scale_samples(const uint16_t* source, uint16_t* target, size_t n, uint64_t numerator,
                   uint64_t denominator) {
  const double inverse = 1.0 / static_cast<double>(denominator);
  const double factor = static_cast<double>(numerator);
  for (size_t i = 0; i < n; ++i)
    target[i] = static_cast<uint16_t>(
        std::min((static_cast<double>(source[i]) * factor + 0.5) * inverse, 65535.0));
}

}  // namespace

void Software_Control::apply8(uint8_t* frame, uint16_t width, uint16_t height, int bit_depth,
                              int colour_mode, bool brightness_correction) {
  // The image type follows the sample width of the frame, so a mismatched depth can never
  // make the library read past the caller's buffer.
  (void)bit_depth;
  apply(frame, width, height, 8, colour_mode, brightness_correction);
}

void Software_Control::apply16(uint16_t* frame, uint16_t width, uint16_t height, int bit_depth,
                               int colour_mode, bool brightness_correction) {
  (void)bit_depth;
  apply(frame, width, height, 16, colour_mode, brightness_correction);
}

template <typename Sample>
void Software_Control::apply(Sample* frame, uint16_t width, uint16_t height, int bit_depth,
                             int colour_mode, bool brightness_correction) {
  if (colour_mode == 1) {
    log_line("[SOFTWARE_CTRL] Colour mode is not equal to 3", 31);
    return;
  }
  if (brightness_correction) {
    bool& reported = bit_depth == 16 ? reported16_ : reported8_;
    if (!reported) {
      reported = true;
      log_line(bit_depth == 16 ? "[SOFTWARE_CONTROL] Allocated 16-bit buffer"
                               : "[SOFTWARE_CONTROL] Allocated 8-bit buffer",
               37);
    }
  }
  const uint64_t samples = uint64_t{width} * height * 3;
  const int type = bit_depth == 16 ? CV_16UC3 : CV_8UC3;
  uint64_t average_unbalanced = 0, average_balanced = 0;

  try {
    if (!work_) {
      work_ = std::make_unique<Work>();
      work_->balancer = cv::xphoto::createGrayworldWB();
      work_->balancer->setSaturationThreshold(0.99f);
    }
    // The caller's frame is the source image as it stands; it is written only once the
    // balanced result is complete, so until then it is also the unbalanced original whose
    // brightness the correction restores, and no copy of it is needed.
    cv::Mat target(height, width, type, frame);
    work_->balanced.create(height, width, type);
    // Summed while the frame is fresh in the cache from the step that produced it.
    const uint64_t sum_unbalanced = brightness_correction ? sum_of(frame, samples) : 0;
    work_->balancer->balanceWhite(target, work_->balanced);

    if (brightness_correction) {
      const uint64_t sum_balanced = sum_of(work_->balanced.ptr<Sample>(), samples);
      average_unbalanced = samples ? sum_unbalanced / samples : 0;
      average_balanced = samples ? sum_balanced / samples : 0;
      if (average_balanced != 0) {
        // The real ratio of the two averages, so that a frame the balance left as bright as
        // it was keeps its brightness; each sample becomes factor x s, truncated and limited
        // to the sample maximum.
        scale_samples(work_->balanced.ptr<Sample>(), frame, samples, average_unbalanced,
                      average_balanced);
        return;
      }
    }
    work_->balanced.copyTo(target);
  } catch (const cv::Exception&) {
    log_line("[SOFTWARE_CTRL] Error 1 processing Ovx white balance control", 31);
    return;
  } catch (...) {
    log_line("[SOFTWARE_CTRL] Error 2 processing Ovx white balance control", 31);
    return;
  }

  if (brightness_correction)
    log_line("[SOFTWARE_CTRL] block error: changed = " + std::to_string(average_balanced) +
                 " original = " + std::to_string(average_unbalanced),
             31);
}

}  // namespace Orvix
