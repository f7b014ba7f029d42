/*
 * Averages, flips, greys and trims frames, with word or vector paths for some sample layouts. The
 * public functions for brightness and flips only choose the sample type for templates in the
 * unnamed namespace. Flips come in two families: the in-place ones exchange pixels from both ends
 * of a run, the copying ones read the source backwards into a separate target. Block routines take
 * the bulk of a run and hand the rest to smaller steps. A half turn treats the whole frame as one
 * run, which works only while rows have no gaps. Nothing survives a call but the processor check
 * in reverser_for.
 */
#include "engine/Frame_Steps.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

#include <emmintrin.h>
#include <tmmintrin.h>

#include "app/Log_Line.h"

namespace Orvix {
namespace {

template <typename T>
uint64_t mean_of(const T* frame, size_t width, size_t height, int channels) {
  // A negative channel count is held to 0, so the sample count becomes 0 and the next line returns
  // instead of looping over a wrapped, huge size or dividing by zero.
  const size_t n = width * height * static_cast<size_t>(std::max(channels, 0));
  if (n == 0 || frame == nullptr) return 0;
  uint64_t total = 0;
  for (size_t i = 0; i < n; ++i) total += frame[i];
  // The division drops the fraction: samples 10, 11, 12 and 14 add up to 47 and give 11.
  return total / n;
}

// Exchanges pixels from both ends of a run of `pixels` pixels towards its middle.
// The channel count is a template argument for the common counts so the inner copy unrolls.
template <typename T, int C>
void reverse_run(T* first, size_t pixels, int) {
  // Returning here keeps pixels - 1 from wrapping for an empty run. The unnamed last parameter
  // only matches the signature of reverse_run_any, so reverser_for can hand out either through one
  // pointer type.
  if (pixels < 2) return;
  T* a = first;
  T* b = first + (pixels - 1) * C;
  // With an odd count the pointers meet on the middle pixel, which stays where it is: five pixels
  // take two exchanges.
  while (a < b) {
    for (int c = 0; c < C; ++c) std::swap(a[c], b[c]);
    a += C;
    b -= C;
  }
}

// Serves the channel counts other than 1 and 3, where the pixel size is known only at run time.
template <typename T>
void reverse_run_any(T* first, size_t pixels, int channels) {
  if (pixels < 2) return;
  const size_t c_count = static_cast<size_t>(channels);
  T* a = first;
  T* b = first + (pixels - 1) * c_count;
  while (a < b) {
    std::swap_ranges(a, a + c_count, b);
    a += c_count;
    b -= c_count;
  }
}

// Four packed 3-byte pixels (12 bytes) in reverse pixel order, by shifts on two words instead
// of twelve byte moves.
static_assert(std::endian::native == std::endian::little);
inline void reverse_four_rgb(const uint8_t* in, uint8_t* out) {
  uint64_t lo;
  uint32_t hi;
  std::memcpy(&lo, in, 8);
  std::memcpy(&hi, in + 8, 4);
  const uint64_t a = lo & 0xFFFFFF;
  const uint64_t b = (lo >> 24) & 0xFFFFFF;
  // Pixel c straddles the two words: its first two bytes are the top of lo, its third is the
  // lowest byte of hi. On the way out b is split the same way: b << 48 keeps its first two bytes
  // and b >> 16 supplies the third.
  const uint64_t c = ((lo >> 48) | (uint64_t{hi} << 16)) & 0xFFFFFF;
  const uint64_t d = hi >> 8;
  const uint64_t out_lo = d | (c << 24) | (b << 48);
  const uint32_t out_hi = static_cast<uint32_t>((b >> 16) | (a << 8));
  std::memcpy(out, &out_lo, 8);
  std::memcpy(out + 8, &out_hi, 4);
}

void reverse_run_rgb8(uint8_t* first, size_t pixels, int) {
  uint8_t* a = first;
  uint8_t* b = first + pixels * 3;  // one past the last pixel
  // The two 12-byte blocks are disjoint only while at least 24 bytes remain. Both are reversed
  // into locals before either is written back. At most seven pixels are left for reverse_run.
  while (b - a >= 24) {
    uint8_t left[12], right[12];
    reverse_four_rgb(a, left);
    reverse_four_rgb(b - 12, right);
    std::memcpy(a, right, 12);
    std::memcpy(b - 12, left, 12);
    a += 12;
    b -= 12;
  }
  reverse_run<uint8_t, 3>(a, static_cast<size_t>(b - a) / 3, 3);
}

// Sixteen packed RGB pixels (48 bytes in three vectors) in reverse pixel order, by byte
// shuffles: output vector k gathers its bytes from the input vectors it overlaps (-1: none).
__attribute__((target("ssse3"))) inline __m128i gather(__m128i v, const int8_t (&index)[16]) {
  // An index with its top bit set, such as -1, makes the shuffle write 0, so the partial results
  // for one output vector can be merged with OR.
  return _mm_shuffle_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(index)));
}
__attribute__((target("ssse3"))) inline void reverse_sixteen_rgb(const uint8_t* in, uint8_t* out) {
  // Table oK_vN holds what output vector K takes from input vector N. Output byte 0 is the first
  // sample of pixel 15, input byte 45, hence 13 in v2; output byte 15 is input byte 30, hence 14
  // in v1. For each output position exactly one table has an index other than -1; a second one
  // would mix two samples in the OR.
  alignas(16) static constexpr int8_t o0_v1[16] = {-1, -1, -1, -1, -1, -1, -1, -1,
                                                   -1, -1, -1, -1, -1, -1, -1, 14};
  alignas(16) static constexpr int8_t o0_v2[16] = {13, 14, 15, 10, 11, 12, 7, 8,
                                                   9,  4,  5,  6,  1,  2,  3, -1};
  alignas(16) static constexpr int8_t o1_v0[16] = {-1, -1, -1, -1, -1, -1, -1, -1,
                                                   -1, -1, -1, -1, -1, -1, 15, -1};
  alignas(16) static constexpr int8_t o1_v1[16] = {15, -1, 11, 12, 13, 8, 9, 10,
                                                   5,  6,  7,  2,  3,  4, -1, 0};
  alignas(16) static constexpr int8_t o1_v2[16] = {-1, 0,  -1, -1, -1, -1, -1, -1,
                                                   -1, -1, -1, -1, -1, -1, -1, -1};
  alignas(16) static constexpr int8_t o2_v0[16] = {-1, 12, 13, 14, 9, 10, 11, 6,
                                                   7,  8,  3,  4,  5, 0,  1,  2};
  alignas(16) static constexpr int8_t o2_v1[16] = {1,  -1, -1, -1, -1, -1, -1, -1,
                                                   -1, -1, -1, -1, -1, -1, -1, -1};
  const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
  const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32));
  const __m128i o0 = _mm_or_si128(gather(v1, o0_v1), gather(v2, o0_v2));
  const __m128i o1 =
      _mm_or_si128(_mm_or_si128(gather(v0, o1_v0), gather(v1, o1_v1)), gather(v2, o1_v2));
  const __m128i o2 = _mm_or_si128(gather(v0, o2_v0), gather(v1, o2_v1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), o0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), o1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), o2);
}

// The same run reversal sixteen pixels from each end per step, on processors with byte
// shuffles (the baseline build asks at run time); the middle left over goes the word way.
__attribute__((target("ssse3"))) void reverse_run_rgb8_shuffled(uint8_t* first, size_t pixels,
                                                                int channels) {
  uint8_t* a = first;
  uint8_t* b = first + pixels * 3;  // one past the last pixel
  // Below 96 bytes the two 48-byte blocks would overlap. The left block goes to a local first
  // because the second call writes the reversed right block over it. Of 50 pixels, one step here
  // places 32, reverse_run_rgb8 places 16 in two steps and reverse_run exchanges the last two.
  while (b - a >= 96) {
    alignas(16) uint8_t left[48];
    reverse_sixteen_rgb(a, left);
    reverse_sixteen_rgb(b - 48, a);
    std::memcpy(b - 48, left, 48);
    a += 48;
    b -= 48;
  }
  reverse_run_rgb8(a, static_cast<size_t>(b - a) / 3, channels);
}

template <typename T>
auto reverser_for(int channels) {
  if constexpr (std::is_same_v<T, uint8_t>) {
    // The processor is asked once, on the first call for bytes. The type test has to be made at
    // compile time, since the byte routines have another pointer type than the 16-bit ones and the
    // function can return only one.
    static const bool shuffles = __builtin_cpu_supports("ssse3");
    if (channels == 3) return shuffles ? &reverse_run_rgb8_shuffled : &reverse_run_rgb8;
  }
  return channels == 1   ? &reverse_run<T, 1>
         : channels == 3 ? &reverse_run<T, 3>
                         : &reverse_run_any<T>;
}

template <typename T>
void flip_in_place(T* frame, size_t width, size_t height, int channels, int flip_mode) {
  if (frame == nullptr || flip_mode <= 0 || channels <= 0 || width == 0 || height == 0) return;
  const auto reverse = reverser_for<T>(channels);
  const size_t row = width * static_cast<size_t>(channels);
  if (flip_mode == 1) {
    for (size_t y = 0; y < height; ++y) reverse(frame + y * row, width, channels);
  } else if (flip_mode == 2) {
    // Half the rows suffice because each exchange settles two; the middle row of an odd height
    // stays.
    for (size_t y = 0; y < height / 2; ++y)
      std::swap_ranges(frame + y * row, frame + (y + 1) * row, frame + (height - 1 - y) * row);
  } else {
    // Reversing all pixels as one run mirrors every row and the row order together: rows "a b" and
    // "c d" become "d c" and "b a".
    reverse(frame, width * height, channels);
  }
}

// A run of `pixels` pixels copied in reverse pixel order, the samples of each pixel kept in
// order. Source and target do not overlap.
template <typename T, int C>
void reverse_copy(const T* from, T* to, size_t pixels) {
  for (size_t x = 0; x < pixels; ++x)
    for (int c = 0; c < C; ++c) to[x * C + size_t(c)] = from[(pixels - 1 - x) * C + size_t(c)];
}

// Sixteen bytes, or eight 16-bit samples, in reverse order with SSE2 (part of every x86-64
// processor): words reversed by shuffles, and for bytes the two bytes of each word exchanged.
inline __m128i reversed_words(__m128i v) {
  // With the words numbered 0 to 7, the first two shuffles give 3 2 1 0 7 6 5 4 and the last
  // exchanges the halves, giving 7 down to 0.
  v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
  v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
  return _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2));
}
inline __m128i reversed_bytes(__m128i v) {
  return reversed_words(_mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)));
}

template <>
void reverse_copy<uint8_t, 1>(const uint8_t* from, uint8_t* to, size_t pixels) {
  size_t x = 0;
  // Blocks are taken from the end of the source. Of 20 pixels, the vector step moves source 4 to
  // 19 into target 0 to 15, and the loop below places 3 down to 0.
  for (; x + 16 <= pixels; x += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + pixels - 16 - x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), reversed_bytes(v));
  }
  for (; x < pixels; ++x) to[x] = from[pixels - 1 - x];
}

// Eight samples fill a vector here. Only whole words move, as exchanging their bytes too would
// change the sample values.
template <>
void reverse_copy<uint16_t, 1>(const uint16_t* from, uint16_t* to, size_t pixels) {
  size_t x = 0;
  for (; x + 8 <= pixels; x += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + pixels - 8 - x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), reversed_words(v));
  }
  for (; x < pixels; ++x) to[x] = from[pixels - 1 - x];
}

template <>
void reverse_copy<uint8_t, 3>(const uint8_t* from, uint8_t* to, size_t pixels) {
  size_t x = 0;
  // Each step reads and writes exactly 12 bytes, so it never reaches outside the run. Of six
  // pixels, source 2 to 5 land in target 0 to 3, then 1 and 0 follow singly.
  for (; x + 4 <= pixels; x += 4) reverse_four_rgb(from + (pixels - 4 - x) * 3, to + x * 3);
  for (; x < pixels; ++x)
    for (int c = 0; c < 3; ++c) to[x * 3 + size_t(c)] = from[(pixels - 1 - x) * 3 + size_t(c)];
}

// Every count other than 1 gets the three-channel copier, so the caller must have checked for 1 or
// 3 first, as flip_copy_any does.
template <typename T>
auto reverse_copier_for(int channels) {
  return channels == 1 ? &reverse_copy<T, 1> : &reverse_copy<T, 3>;
}

template <typename T>
void flip_copy_any(const T* source, T* target, size_t width, size_t height, int channels,
                   int flip_mode) {
  // Zero width or height needs no test here, because the copies and loops below then cover no
  // pixels.
  if (source == nullptr || target == nullptr || channels <= 0) return;
  const size_t c_count = static_cast<size_t>(channels);
  const size_t row = width * c_count;
  const size_t pixels = width * height;
  // No flip still has to fill the target, whereas flip_in_place can simply return.
  if (flip_mode <= 0) {
    std::copy(source, source + pixels * c_count, target);
  } else if (flip_mode == 2) {
    for (size_t y = 0; y < height; ++y)
      std::copy_n(source + (height - 1 - y) * row, row, target + y * row);
  } else if (channels == 1 || channels == 3) {
    const auto reverse = reverse_copier_for<T>(channels);
    if (flip_mode == 1) {
      for (size_t y = 0; y < height; ++y) reverse(source + y * row, target + y * row, width);
    } else {
      reverse(source, target, pixels);  // a half turn: the whole frame in reverse pixel order
    }
  } else if (flip_mode == 1) {
    for (size_t y = 0; y < height; ++y) {
      const T* from = source + y * row;
      T* to = target + y * row;
      for (size_t x = 0; x < width; ++x)
        std::copy_n(from + (width - 1 - x) * c_count, c_count, to + x * c_count);
    }
  } else {
    for (size_t i = 0; i < pixels; ++i)
      std::copy_n(source + (pixels - 1 - i) * c_count, c_count, target + i * c_count);
  }
}

}  // namespace

uint64_t measure_brightness8(const uint8_t* frame, size_t width, size_t height, int channels) {
  return mean_of(frame, width, height, channels);
}

uint64_t measure_brightness16(const uint16_t* frame, size_t width, size_t height, int channels) {
  return mean_of(frame, width, height, channels);
}

void flip_copy8(const uint8_t* source, uint8_t* target, size_t width, size_t height, int channels,
                int flip_mode) {
  flip_copy_any(source, target, width, height, channels, flip_mode);
}

void flip_copy16(const uint16_t* source, uint16_t* target, size_t width, size_t height,
                 int channels, int flip_mode) {
  flip_copy_any(source, target, width, height, channels, flip_mode);
}

void prepare_flip8(uint8_t* frame, size_t width, size_t height, int channels, int flip_mode) {
  flip_in_place(frame, width, height, channels, flip_mode);
}

void prepare_flip16(uint16_t* frame, size_t width, size_t height, int channels, int flip_mode) {
  flip_in_place(frame, width, height, channels, flip_mode);
}

Bayer_Choice flipped_bayer_pattern(int camera_pattern, int flip_mode, bool bgr_output, size_t width,
                                   size_t height) {
  const char* start = camera_pattern == 0   ? "RGGB"
                      : camera_pattern == 1 ? "BGGR"
                      : camera_pattern == 2 ? "GBRG"
                                            : "GRBG";
  Bayer_Choice choice{0, {start[0], start[1], start[2], start[3], '\0'}};
  auto& l = choice.letters;
  const bool mirror = flip_mode == 1 || flip_mode >= 3;
  const bool upside_down = flip_mode >= 2;
  // A mirror puts old column width - 1 first. With an even width that column is odd, so the cell's
  // columns change places; with an odd width the cell keeps its phase. RGGB mirrored at width 640
  // becomes GRBG.
  if (mirror && width % 2 == 0) {
    std::swap(l[0], l[1]);
    std::swap(l[2], l[3]);
  }
  // The rows follow the same parity rule, applied to the cell the mirror left: GRBG from above
  // becomes BGGR.
  if (upside_down && height % 2 == 0) {
    std::swap(l[0], l[2]);
    std::swap(l[1], l[3]);
  }
  // Only the first two letters tell the four patterns apart.
  int code = l[0] == 'R' ? 0 : l[0] == 'B' ? 1 : l[1] == 'B' ? 2 : 3;
  if (bgr_output) {
    // Exchanging red and blue pairs RGGB with BGGR and GBRG with GRBG. Only the code changes; the
    // letters go on naming the flipped cell.
    static constexpr int swapped[4] = {1, 0, 3, 2};
    code = swapped[code];
  }
  choice.code = code;
  return choice;
}

void rgb_to_grey(const uint8_t* rgb, size_t width, size_t height, std::vector<uint8_t>& grey) {
  const size_t pixels = width * height;
  // The buffer never shrinks, so after a larger frame its size exceeds the pixel count; readers
  // must go by width x height.
  if (grey.size() < pixels) grey.resize(pixels);
  if (rgb == nullptr) return;
  uint8_t* out = grey.data();
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* p = rgb + 3 * i;
    out[i] = grey_level(p[0], p[1], p[2]);
  }
}

std::optional<Display_Range> endpoint_trim(const uint16_t* frame, size_t count, float percentage) {
  log_line("[PROC] Starting endpoint trim calculation", 37);
  if (frame == nullptr || count == 0) {
    log_line("[PROC] Endpoint trim skipped, the frame is empty", 35);
    return std::nullopt;
  }
  const double rank = static_cast<double>(percentage) / 100.0 * static_cast<double>(count);
  const size_t highest = (count - 1) / 2;
  size_t index = 0;
  // The limits are tested on the double, because converting a negative or oversized value to
  // size_t is undefined. NaN fails both tests and keeps index 0. Ten samples at 60 percent give
  // rank 6, held to 4, so positions 4 and 9 - 4 = 5 are read.
  if (rank >= static_cast<double>(highest)) {
    index = highest;
  } else if (rank > 0.0) {
    index = static_cast<size_t>(rank);
  }

  // nth_element reorders its input, so it works on a copy and the caller's frame stays intact.
  std::vector<uint16_t> sorted(frame, frame + count);
  const auto low = sorted.begin() + static_cast<std::ptrdiff_t>(index);
  const auto high = sorted.begin() + static_cast<std::ptrdiff_t>(count - 1 - index);
  // Two selections replace a full sort. After the first, nothing behind low is smaller than it, so
  // the second may start at low + 1. With 1000 samples at 5 percent they settle positions 50 and
  // 949. When low and high are the same element, low + 1 would lie past high, so the second is
  // skipped.
  std::nth_element(sorted.begin(), low, sorted.end());
  if (high != low) std::nth_element(low + 1, high, sorted.end());
  const Display_Range range{*low, *high};
  sorted = {};

  log_line_value("[PROC] Dimmest Pixel: ", range.min, 37);
  log_line_value("[PROC] Brightest Pixel: ", range.max, 37);
  log_line("[PROC] Endpoint trim calculation complete, resources deallocated", 37);
  return range;
}

}  // namespace Orvix
