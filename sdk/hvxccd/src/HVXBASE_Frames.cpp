// The frame utilities of HVXBASE: region of interest, software binning, Bayer
// interpolation, flips, the 16-to-8-bit stretch, downscaling, bad-column repair, Bayer
// binning, grey conversion and the geometry queries. They run once per delivered frame on
// full-resolution data, so each is one pass with integer arithmetic in its inner loop.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <immintrin.h>

#include "sdk/hvxccd/src/HVXBASE.h"
#include "sdk/hvxccd/src/hvxccd_log.h"

namespace {

// The status functions here return 0 on success and this all-ones value on refusal, so a caller
// compares against it or tests for non-zero.
constexpr uint32_t kFail = 0xFFFFFFFF;

// Building the value from single bytes fixes the order as low byte first and lets `p` have any
// alignment. Bytes 0x34, 0x12 give 0x1234.
uint16_t load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Keeps the low 16 bits of `v` and drops the rest, so callers bring the value into range first.
void store16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// The high bytes of `count` little-endian 16-bit samples, 16 at a time.
void high_bytes_of(const uint8_t* from, uint8_t* to, size_t count) {
  size_t i = 0;
  // One step reads 32 bytes and writes 16. Both loads come before the store, which is what lets
  // Convert16To8HighByte pass the same buffer twice.
  for (; i + 16 <= count; i += 16) {
    const __m128i a = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 2 * i)), 8);
    const __m128i b = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 2 * i + 16)), 8);
    // After the shift each 16-bit lane is at most 255, so the saturating pack narrows the values
    // without changing them.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_packus_epi16(a, b));
  }
  // The last 0 to 15 samples. The high byte of sample i is at 2 * i + 1, at or beyond the byte
  // being written, so this loop also works in place.
  for (; i < count; ++i) to[i] = from[2 * i + 1];
}

// ---- Binning -------------------------------------------------------------------------------

template <typename T>
T saturate(uint64_t sum) {
  // `~` promotes a narrow T to int and yields -1; the cast back to T turns that into all ones, 255
  // for bytes and 65535 for 16-bit samples.
  constexpr uint64_t kMax = static_cast<T>(~T{0});
  return static_cast<T>(sum > kMax ? kMax : sum);
}

// Summing 2 x 2 bins of 8 or 16-bit samples: the common case, written so that it vectorises.
template <typename T>
void bin_sum_2x2(const T* source, T* destination, uint32_t width, uint32_t out_width,
                 uint32_t out_height) {
  for (uint32_t i = 0; i < out_height; ++i) {
    // Rows are stepped by the full source width, not by 2 * out_width, so an odd last column is
    // skipped instead of shifting the rows that follow. The size_t factor keeps the product from
    // wrapping at 32 bits.
    const T* a = source + size_t{2} * i * width;
    const T* b = a + width;
    T* o = destination + size_t{i} * out_width;
    for (size_t k = 0; k < out_width; ++k) {
      // Four 16-bit samples add up to at most 262140, so 32 bits hold the sum before it is
      // clipped. In bytes, 200 + 100 + 50 + 10 = 360 is stored as 255.
      const uint32_t s = uint32_t{a[2 * k]} + a[2 * k + 1] + b[2 * k] + b[2 * k + 1];
      constexpr uint32_t kMax = static_cast<T>(~T{0});
      o[k] = static_cast<T>(s > kMax ? kMax : s);
    }
  }
}

// Eight 16-bit 2 x 2 means from two rows of 16 samples: the pairs are added in 32 bits and
// the results packed back through the signed range.
inline __m128i mean_2x2_u16(const uint16_t* a, const uint16_t* b) {
  const __m128i low = _mm_set1_epi32(0xFFFF);
  const __m128i bias = _mm_set1_epi32(0x8000);
  __m128i sums[2];
  for (int half = 0; half < 2; ++half) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 8 * half));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 8 * half));
    // Each 32-bit lane holds two neighbouring samples of a row: the mask takes the first and the
    // shift the second. Their sum plus the pair below fits easily in the lane.
    const __m128i sum = _mm_add_epi32(_mm_add_epi32(_mm_and_si128(x, low), _mm_srli_epi32(x, 16)),
                                      _mm_add_epi32(_mm_and_si128(y, low), _mm_srli_epi32(y, 16)));
    // The pack below saturates as signed 16-bit, which would clip means above 32767. Taking 0x8000
    // off moves 0..65535 to -32768..32767, where nothing clips.
    sums[half] = _mm_sub_epi32(_mm_srli_epi32(sum, 2), bias);
  }
  // Flipping the top bit adds the 0x8000 back. A mean of 40000 is packed as 7232 (0x1C40) and
  // comes out as 0x9C40, which is 40000 again.
  return _mm_xor_si128(_mm_packs_epi32(sums[0], sums[1]), _mm_set1_epi16(static_cast<short>(0x8000)));
}

// Averaging 2 x 2 bins: the truncated mean is the sum shifted by two.
template <typename T>
void bin_average_2x2(const T* source, T* destination, uint32_t width, uint32_t out_width,
                     uint32_t out_height) {
  for (uint32_t i = 0; i < out_height; ++i) {
    const T* a = source + size_t{2} * i * width;
    const T* b = a + width;
    T* o = destination + size_t{i} * out_width;
    size_t first = 0;
    // Decided at compile time, because the vector helper takes 16-bit pointers and must not be
    // compiled for bytes. Eight means use 16 samples of each row, and first + 8 <= out_width keeps
    // those loads inside the row.
    if constexpr (sizeof(T) == 2) {
      for (; first + 8 <= out_width; first += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + first), mean_2x2_u16(a + 2 * first, b + 2 * first));
    }
    // Finishes the up to seven outputs left by the vector steps, or the whole row for bytes, where
    // `first` is still 0. Both ways truncate, so the results agree across the seam.
    for (size_t k = first; k < out_width; ++k)
      o[k] = static_cast<T>((uint32_t{a[2 * k]} + a[2 * k + 1] + b[2 * k] + b[2 * k + 1]) >> 2);
  }
}

// The sum of one bin; 32-bit samples add with wrap-around, as their sums are stored.
template <typename T>
uint64_t bin_sum(const T* source, uint32_t width, uint32_t row, uint32_t column, uint32_t xbin,
                 uint32_t ybin) {
  uint64_t sum = 0;
  for (uint32_t j = 0; j < ybin; ++j) {
    // The row offset is computed in size_t, since row times width can pass 32 bits on a large
    // frame.
    const T* r = source + (size_t{row} + j) * width + column;
    for (uint32_t x = 0; x < xbin; ++x) sum += r[x];
  }
  return sum;
}

// Handles any bin size for aligned buffers. The caller guarantees the alignment and the non-zero
// bins; bin() checks both before it gets here.
template <typename T>
void bin_generic(const uint8_t* source_bytes, uint8_t* destination_bytes, uint32_t width,
                 uint32_t out_width, uint32_t out_height, uint32_t xbin, uint32_t ybin,
                 bool average) {
  const T* source = reinterpret_cast<const T*>(source_bytes);
  T* destination = reinterpret_cast<T*>(destination_bytes);
  const uint64_t area = uint64_t{xbin} * ybin;
  for (uint32_t i = 0; i < out_height; ++i) {
    for (uint32_t k = 0; k < out_width; ++k) {
      // i * ybin and k * xbin stay within the source height and width, because the output sizes
      // were rounded down. That also keeps these 32-bit products from overflowing.
      const uint64_t sum = bin_sum(source, width, i * ybin, k * xbin, xbin, ybin);
      T value;
      // Four 32-bit samples of 0x40000000 add up to 2^32, which wraps to 0, so their sum and their
      // mean are both stored as 0. Narrower samples take the other branch and keep the full 64-bit
      // sum.
      if constexpr (sizeof(T) == 4) {
        // 32-bit sums wrap in their own width before the average is taken.
        const uint32_t wrapped = static_cast<uint32_t>(sum);
        value = average ? static_cast<T>(wrapped / area) : static_cast<T>(wrapped);
      } else {
        value = average ? static_cast<T>(sum / area) : saturate<T>(sum);
      }
      destination[size_t{i} * out_width + k] = value;
    }
  }
}

// Picks the fastest loop that fits: the 2 x 2 versions for aligned 8 and 16-bit data, a byte-wise
// loop for unaligned buffers, and bin_generic for the rest. A change to rounding or clipping has
// to be made in each of them, or the result would depend on the buffer's address.
uint32_t bin(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height,
             uint32_t bits, uint32_t xbin, uint32_t ybin, bool average) {
  // Zero bins are refused here because the sizes below divide by them.
  if (!source || !destination || xbin == 0 || ybin == 0) return kFail;
  if (bits != 8 && bits != 16 && bits != 32) return kFail;
  // Columns and rows that do not fill a bin are dropped: width 10 with xbin 3 gives 3 outputs and
  // leaves column 9 out. A bin larger than the frame gives a size of 0, so nothing is written and
  // 0 is returned.
  const uint32_t out_width = width / xbin;
  const uint32_t out_height = height / ybin;
  // The samples are the caller's bytes; their alignment is not promised.
  const bool aligned = reinterpret_cast<uintptr_t>(source) % (bits / 8) == 0 &&
                       reinterpret_cast<uintptr_t>(destination) % (bits / 8) == 0;
  // 32-bit samples are kept out because their sum must wrap before the division, which
  // bin_average_2x2 does not do; they go on to bin_generic.
  if (average && xbin == 2 && ybin == 2 && aligned && bits != 32) {
    if (bits == 8)
      bin_average_2x2(source, destination, width, out_width, out_height);
    else
      bin_average_2x2(reinterpret_cast<const uint16_t*>(source), reinterpret_cast<uint16_t*>(destination),
                      width, out_width, out_height);
    return 0;
  }
  // For 32-bit samples neither inner branch matches, so control falls through to the general loop,
  // whose sums wrap instead of saturating.
  if (!average && xbin == 2 && ybin == 2 && aligned) {
    if (bits == 8) {
      bin_sum_2x2(source, destination, width, out_width, out_height);
      return 0;
    }
    if (bits == 16) {
      bin_sum_2x2(reinterpret_cast<const uint16_t*>(source), reinterpret_cast<uint16_t*>(destination),
                  width, out_width, out_height);
      return 0;
    }
  }
  // Reading through a uint16_t or uint32_t pointer needs an aligned address, so these buffers get
  // a loop of their own. Its results follow the same rules as bin_generic: 32-bit sums wrap,
  // narrower ones saturate, means truncate.
  if (!aligned) {
    // Byte-wise: little-endian samples read and written one byte at a time.
    const uint32_t size = bits / 8;
    const uint64_t area = uint64_t{xbin} * ybin;
    for (uint32_t i = 0; i < out_height; ++i) {
      for (uint32_t k = 0; k < out_width; ++k) {
        uint64_t sum = 0;
        for (uint32_t j = 0; j < ybin; ++j)
          for (uint32_t x = 0; x < xbin; ++x) {
            // The size_t{i} at the front widens the whole index before it is scaled to bytes.
            // `size` is 2 for 16-bit and 4 for 32-bit samples.
            const uint8_t* p = source + ((size_t{i} * ybin + j) * width + k * xbin + x) * size;
            uint64_t v = 0;
            for (uint32_t b = 0; b < size; ++b) v |= uint64_t{p[b]} << (8 * b);
            sum += v;
          }
        uint64_t value;
        if (bits == 32) {
          // The cast to 32 bits before the division mirrors bin_generic; dividing the 64-bit sum
          // would give a different mean whenever the sum passes 2^32.
          const uint32_t wrapped = static_cast<uint32_t>(sum);
          value = average ? wrapped / area : wrapped;
        } else {
          const uint64_t max = bits == 8 ? 0xFF : 0xFFFF;
          value = average ? sum / area : std::min(sum, max);
        }
        uint8_t* o = destination + (size_t{i} * out_width + k) * size;
        for (uint32_t b = 0; b < size; ++b) o[b] = static_cast<uint8_t>(value >> (8 * b));
      }
    }
    return 0;
  }
  // `bits` was checked above, so exactly one of these three calls runs.
  if (bits == 8) bin_generic<uint8_t>(source, destination, width, out_width, out_height, xbin, ybin, average);
  if (bits == 16)
    bin_generic<uint16_t>(source, destination, width, out_width, out_height, xbin, ybin, average);
  if (bits == 32)
    bin_generic<uint32_t>(source, destination, width, out_width, out_height, xbin, ybin, average);
  return 0;
}

// Interleaved planes (three samples a pixel) binned plane by plane, each as a single-channel
// frame is: saturated sums or truncated means. The source is the camera object's own buffer,
// aligned for its samples; the destination is the caller's.
template <typename T>
void bin_interleaved(const uint8_t* source_bytes, uint8_t* destination, uint32_t width,
                     uint32_t out_width, uint32_t out_height, uint32_t planes, uint32_t xbin,
                     uint32_t ybin, bool average) {
  const T* source = reinterpret_cast<const T*>(source_bytes);
  // Counted in samples, not pixels: a row of 100 three-plane pixels is 300 samples, and the bins
  // below step by this length.
  const size_t row = size_t{width} * planes;
  const uint64_t area = uint64_t{xbin} * ybin;
  constexpr uint64_t kMax = static_cast<T>(~T{0});
  uint8_t* out = destination;
  for (uint32_t i = 0; i < out_height; ++i) {
    // Starts of bins are found by multiplying from the frame start, so leftover rows and columns
    // at the edges are left out without upsetting the next bin.
    const T* block_row = source + size_t{i} * ybin * row;
    for (uint32_t k = 0; k < out_width; ++k) {
      const T* block = block_row + size_t{k} * xbin * planes;
      for (uint32_t c = 0; c < planes; ++c) {
        uint64_t sum = 0;
        for (uint32_t j = 0; j < ybin; ++j) {
          const T* p = block + j * row + c;
          // Stepping by `planes` stays on one colour. With three planes and xbin 2, plane 1 adds
          // samples 1 and 4 of each row of the bin.
          for (uint32_t x = 0; x < xbin; ++x) sum += p[size_t{x} * planes];
        }
        const T value = static_cast<T>(average ? sum / area : std::min(sum, kMax));
        // Copied as bytes because the destination's alignment is not known. `out` simply runs on,
        // so the output rows follow each other without gaps.
        std::memcpy(out, &value, sizeof value);
        out += sizeof value;
      }
    }
  }
}

// Routes one plane to bin() and several to bin_interleaved. For several planes the pointers and
// bin sizes are used unchecked, so the caller must have refused null pointers and zero bins first,
// as deliverFrame does.
uint32_t bin_planes(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height,
                    uint32_t bits, uint32_t planes, uint32_t xbin, uint32_t ybin, bool average) {
  if (planes == 1) return bin(source, destination, width, height, bits, xbin, ybin, average);
  // Interleaved 32-bit samples are not supported and are refused before anything is written.
  if (bits != 8 && bits != 16) return kFail;
  const uint32_t out_width = width / xbin, out_height = height / ybin;
  if (bits == 8)
    bin_interleaved<uint8_t>(source, destination, width, out_width, out_height, planes, xbin, ybin, average);
  else
    bin_interleaved<uint16_t>(source, destination, width, out_width, out_height, planes, xbin, ybin, average);
  return 0;
}

// ---- Bayer interpolation -------------------------------------------------------------------

template <typename T>
inline T mean2(T a, T b) {
  // The sum is made in 32 bits so that 255 + 255 + 1 does not wrap in a byte. The added 1 rounds
  // halves up: 3 and 4 give 4.
  return static_cast<T>((uint32_t{a} + b + 1) >> 1);
}
template <typename T>
inline T mean4(T a, T b, T c, T d) {
  // Adding 2 before the shift rounds to nearest: 1, 1, 2, 2 add up to 6 and give 8 >> 2 = 2.
  return static_cast<T>((uint32_t{a} + b + c + d + 2) >> 2);
}

// One interior output row. `lo` is the output sample fed by the sites of the first colour
// of the row pair (0 when the row's sign is +1, 2 when it is -1). `stride` is the source row
// length in samples, `limit` the pixels that fit the padded output row after pixel 0.
template <typename T, int lo>
void debayer_row(const T* r0, const T* r1, const T* r2, T* o, int stride, bool greenfirst,
                 int limit) {
  // Green always goes to output sample 1, so the two other colours share samples 0 and 2, and 2 -
  // lo is the one that `lo` leaves free.
  constexpr int hi = 2 - lo;
  int x = 0;
  // `o` starts at pixel 1. When that pixel is a green site it is done on its own, so the pair loop
  // can always begin on a non-green site.
  if (greenfirst) {
    // With less than one pixel of room or fewer than three source columns there is no full
    // neighbourhood, and the row keeps what debayer put there.
    if (limit < 1 || stride < 3) return;
    o[lo] = mean2(r0[1], r2[1]);
    o[1] = r1[1];
    o[hi] = mean2(r1[0], r1[2]);
    o += 3;
    x = 1;
    --limit;
  }
  // Pairs while x is below the row end minus 3, then one more pixel while below minus 2.
  int pairs = stride - 3 > x ? (stride - 3 - x + 1) / 2 : 0;
  bool tail = x + 2 * pairs < stride - 2;
  // Padding can make the source row longer than the output row has room for. An 8-bit frame 6 wide
  // has a stride of 8, which asks for 3 pairs, but its 20-byte output row leaves a limit of 5
  // pixels, so this becomes 2 pairs and a tail.
  if (2 * pairs + (tail ? 1 : 0) > limit) {
    pairs = std::max(0, limit / 2);
    tail = limit - 2 * pairs >= 1;
  }
  // Each pass makes two pixels, centred on columns x + 1 (non-green) and x + 2 (green). It reads
  // as far as x + 3, which is why the pair count stops three short of the row end.
  for (int p = 0; p < pairs; ++p, x += 2, o += 6) {
    o[lo] = mean4(r0[x], r0[x + 2], r2[x], r2[x + 2]);
    o[1] = mean4(r0[x + 1], r2[x + 1], r1[x], r1[x + 2]);
    o[hi] = r1[x + 1];
    // At a green site the `lo` colour lies directly above and below and the `hi` colour to the
    // left and right, so each is a mean of two. At a non-green site `lo` lies on the four
    // diagonals.
    o[3 + lo] = mean2(r0[x + 2], r2[x + 2]);
    o[4] = r1[x + 2];
    o[3 + hi] = mean2(r1[x + 1], r1[x + 3]);
  }
  if (tail) {
    o[lo] = mean4(r0[x], r0[x + 2], r2[x], r2[x + 2]);
    o[1] = mean4(r0[x + 1], r2[x + 1], r1[x], r1[x + 2]);
    o[hi] = r1[x + 1];
  }
}

// Three byte planes into pixels of three bytes, 16 pixels a step with byte shuffles: the
// pixels interleaved, the count of them done (a multiple of 16).
bool has_ssse3() {
  // The processor is asked on the first call and the answer is kept. Functions marked
  // target("ssse3") may be called only after this returned true, since a processor without those
  // instructions cannot run them.
  static const bool supported = __builtin_cpu_supports("ssse3");
  return supported;
}

// Shuffle masks that spread three 16-byte planes over 48 interleaved bytes. For each output vector
// there is one mask per plane, and the three shuffled results are joined with OR.
struct Interleave_Masks {
  // The 16-byte alignment is required, because the masks are read with the aligned load
  // _mm_load_si128.
  alignas(16) uint8_t m[3][3][16];  // [output vector][plane][byte]
  constexpr Interleave_Masks() : m{} {
    for (int v = 0; v < 3; ++v)
      for (int plane = 0; plane < 3; ++plane)
        for (int j = 0; j < 16; ++j) {
          const int k = 16 * v + j;
          // Output byte k belongs to plane k % 3 and pixel k / 3; for v = 1, j = 0, k is 16, so
          // plane 1 supplies its byte 5. The 0x80 makes the shuffle write zero, which leaves the
          // OR free to take the byte from another plane.
          m[v][plane][j] = static_cast<uint8_t>(k % 3 == plane ? k / 3 : 0x80);
        }
  }
};
// Built at compile time, so the row loops need no set-up step or lock.
constexpr Interleave_Masks kInterleave{};

__attribute__((target("ssse3"))) int interleave3_ssse3(const uint8_t* a, const uint8_t* b,
                                                       const uint8_t* c, uint8_t* out, int n) {
  int i = 0;
  // A step reads 16 bytes from each plane and writes 48. Whatever is left below 16 pixels is the
  // caller's to finish from the returned count.
  for (; i + 16 <= n; i += 16) {
    const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const __m128i pc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i));
    for (int v = 0; v < 3; ++v) {
      const __m128i r = _mm_or_si128(
          _mm_or_si128(_mm_shuffle_epi8(pa, _mm_load_si128(reinterpret_cast<const __m128i*>(kInterleave.m[v][0]))),
                       _mm_shuffle_epi8(pb, _mm_load_si128(reinterpret_cast<const __m128i*>(kInterleave.m[v][1])))),
          _mm_shuffle_epi8(pc, _mm_load_si128(reinterpret_cast<const __m128i*>(kInterleave.m[v][2]))));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * i + 16 * v), r);
    }
  }
  return i;
}

// One interior output row of a frame whose width is a multiple of 4 (no row padding): every
// pixel from 1 to width - 2 is interpolated. The five candidate values of each pixel are
// worked out side by side for a block of pixels, so that the loop vectorises, then the
// three planes of the block are interleaved into the output.
__attribute__((target("ssse3"))) inline __m128i mean4_u8(__m128i a, __m128i b, __m128i c, __m128i d) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i two = _mm_set1_epi16(2);
  // Bytes are widened to 16 bits before adding, because four of them plus the rounding term reach
  // 1022. The unpacks split the 16 lanes into a low and a high half of eight.
  __m128i l = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)),
                            _mm_add_epi16(_mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(d, zero)));
  __m128i h = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero)),
                            _mm_add_epi16(_mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(d, zero)));
  l = _mm_srli_epi16(_mm_add_epi16(l, two), 2);
  h = _mm_srli_epi16(_mm_add_epi16(h, two), 2);
  // Each mean is at most 255 here, so the pack restores the bytes in their original order without
  // clipping.
  return _mm_packus_epi16(l, h);
}

// Takes `on` where the mask bits are ones and `off` where they are zeros. The mask must hold whole
// bytes of 0xFF or 0x00, or bits of two samples would mix.
__attribute__((target("ssse3"))) inline __m128i blend_u8(__m128i mask, __m128i on, __m128i off) {
  return _mm_or_si128(_mm_and_si128(mask, on), _mm_andnot_si128(mask, off));
}

__attribute__((target("ssse3"))) inline __m128i load_u8(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The 8-bit row of debayer_row_plain 16 pixels a step, from pixel 1: the first pixel not done.
// Means of two are the rounded byte average, means of four are added in 16 bits.
__attribute__((target("ssse3"))) int debayer_row8_ssse3(const uint8_t* r0, const uint8_t* r1,
                                                        const uint8_t* r2, uint8_t* o, int width,
                                                        int green_parity, bool lo_is_0) {
  // The steps start at odd pixels: the green ones are the even lanes when green sites are odd.
  const __m128i green_mask = green_parity == 1 ? _mm_set1_epi16(0x00FF) : _mm_set1_epi16(static_cast<short>(0xFF00));
  int c = 1;
  // The furthest read is the right neighbour of the last lane, column c + 16, and the bound keeps
  // that at or below width - 1. Steps of 16 keep `c` odd, so the one green mask stays right for
  // the whole row.
  for (; c + 16 <= width - 1; c += 16) {
    const __m128i up = load_u8(r0 + c), down = load_u8(r2 + c);
    const __m128i left = load_u8(r1 + c - 1), right = load_u8(r1 + c + 1), centre = load_u8(r1 + c);
    // _mm_avg_epu8 computes (a + b + 1) >> 1, the same rounding as the scalar code, so the pixels
    // on both sides of the hand-over match.
    const __m128i vertical = _mm_avg_epu8(up, down);
    const __m128i horizontal = _mm_avg_epu8(left, right);
    const __m128i cross = mean4_u8(up, down, left, right);
    const __m128i diagonal = mean4_u8(load_u8(r0 + c - 1), load_u8(r0 + c + 1), load_u8(r2 + c - 1), load_u8(r2 + c + 1));
    // The masks choose by site. On green sites `lo` comes from above and below, `hi` from the
    // sides and green is the sample itself; on the others the sample is `hi`, `lo` comes from the
    // diagonals and green from the cross.
    const __m128i lo = blend_u8(green_mask, vertical, diagonal);
    const __m128i g = blend_u8(green_mask, centre, cross);
    const __m128i hi = blend_u8(green_mask, horizontal, centre);
    const __m128i first = lo_is_0 ? lo : hi;
    const __m128i third = lo_is_0 ? hi : lo;
    for (int v = 0; v < 3; ++v) {
      const __m128i r = _mm_or_si128(
          _mm_or_si128(_mm_shuffle_epi8(first, _mm_load_si128(reinterpret_cast<const __m128i*>(kInterleave.m[v][0]))),
                       _mm_shuffle_epi8(g, _mm_load_si128(reinterpret_cast<const __m128i*>(kInterleave.m[v][1])))),
          _mm_shuffle_epi8(third, _mm_load_si128(reinterpret_cast<const __m128i*>(kInterleave.m[v][2]))));
      // Pixel c starts at output byte 3 * c, and the three vectors cover 48 bytes, exactly the 16
      // pixels of the step.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 3 * c + 16 * v), r);
    }
  }
  // Columns from here to width - 2 are still to do; debayer_row_plain carries on from this one.
  return c;
}

// Fills pixels 1 to width - 2 and leaves the first and last pixel of the row alone; debayer zeroes
// those. The source and output rows must not overlap, since neighbours are read after earlier
// pixels are written.
template <typename T>
void debayer_row_plain(const T* r0, const T* r1, const T* r2, T* o, int width, bool greenfirst,
                       bool lo_is_0) {
  constexpr int kBlock = 512;
  // Three stack planes of one block each. They keep memory use fixed whatever the row width, at
  // the price of the interleaving step further down.
  T lo[kBlock], green[kBlock], hi[kBlock];
  // Green sites: odd pixels when the row starts with green, else even ones.
  const int green_parity = greenfirst ? 1 : 0;
  int first_pixel = 1;
  if constexpr (sizeof(T) == 1) {
    // After this the block loop has just the columns that the vector code left; without SSSE3, or
    // for 16-bit samples, it starts at pixel 1 and does the row.
    if (has_ssse3()) first_pixel = debayer_row8_ssse3(r0, r1, r2, o, width, green_parity, lo_is_0);
  }
  for (int start = first_pixel; start < width - 1; start += kBlock) {
    // The last block is shorter, so that column width - 1 is read as a right neighbour but is not
    // itself interpolated.
    const int n = std::min(kBlock, width - 1 - start);
    for (int i = 0; i < n; ++i) {
      const int c = start + i;
      const uint32_t up = r0[c], down = r2[c], left = r1[c - 1], right = r1[c + 1];
      const uint32_t vertical = (up + down + 1) >> 1;
      const uint32_t horizontal = (left + right + 1) >> 1;
      const uint32_t cross = (up + down + left + right + 2) >> 2;
      const uint32_t diagonal = (uint32_t{r0[c - 1]} + r0[c + 1] + r2[c - 1] + r2[c + 1] + 2) >> 2;
      const uint32_t centre = r1[c];
      // All ones on a green site, else zero: a blend without a branch.
      const uint32_t m = 0u - static_cast<uint32_t>(((c & 1) ^ green_parity ^ 1) & 1);
      // With green_parity 1, column 1 gives (1 ^ 1 ^ 1) & 1 = 1 and so a mask of all ones, and
      // column 2 gives 0. Each line then keeps one of its two candidates and blanks the other.
      lo[i] = static_cast<T>((vertical & m) | (diagonal & ~m));
      green[i] = static_cast<T>((centre & m) | (cross & ~m));
      hi[i] = static_cast<T>((horizontal & m) | (centre & ~m));
    }
    T* out = o + ptrdiff_t{3} * start;
    // `lo_is_0` says which end of the pixel the `lo` colour belongs to. Swapping pointers here
    // lets one interpolation loop serve both kinds of row.
    const T* first = lo_is_0 ? lo : hi;
    const T* third = lo_is_0 ? hi : lo;
    int i = 0;
    if constexpr (sizeof(T) == 1) {
      if (has_ssse3()) i = interleave3_ssse3(first, green, third, out, n);
    }
    // Writes the pixels that the byte interleaver did not take, which is the whole block for
    // 16-bit samples.
    for (; i < n; ++i) {
      out[3 * i] = first[i];
      out[3 * i + 1] = green[i];
      out[3 * i + 2] = third[i];
    }
  }
}

// Rows padded to 4 bytes (`padded`) or without gaps.
template <typename T>
void debayer(const T* source, int width, int height, T* destination, uint32_t pattern, bool padded) {
  // Strides are counted in samples, so 4-byte padding means a multiple of 4 for bytes and of 2 for
  // 16-bit samples. An 8-bit frame 6 wide has source rows of 8 and output rows of (18 + 3) & ~3 =
  // 20.
  const int stride = !padded ? width : sizeof(T) == 1 ? (width + 3) & ~3 : (width + 1) & ~1;
  const int out_stride = !padded ? 3 * width : sizeof(T) == 1 ? (3 * width + 3) & ~3 : (3 * width + 1) & ~1;
  // The sign gives the place of the colour in the rows above and below the current one: output
  // sample 0 for +1, sample 2 for -1. It describes row 1, the first row interpolated.
  int sign = (pattern == 2 || pattern == 4) ? -1 : 1;
  // True when row 1 has green on its odd columns, which on a Bayer mosaic is the same as the
  // frame's very first sample being green. Patterns 3 and 4 start on another colour.
  bool greenfirst = pattern == 1 || pattern == 2;
  // The top and bottom rows lack a neighbour row and are set to black. With a height of 1 both
  // fills hit the same row, and with 1 or 2 the loop below does not run.
  std::fill_n(destination, 3 * width, T{0});
  std::fill_n(destination + ptrdiff_t{height - 1} * out_stride, 3 * width, T{0});
  // The whole pixels that fit in an output row, less pixel 0, which is left black. debayer_row
  // uses this to stay inside the row.
  const int limit = out_stride / 3 - 1;
  for (int y = 1; y < height - 1; ++y) {
    T* o = destination + ptrdiff_t{y} * out_stride;
    // The edge pixels are blanked before the row is interpolated. The order matters for padded
    // rows, where interpolated pixels may reach into the last three samples and must win.
    std::fill_n(o, 3, T{0});
    std::fill_n(o + out_stride - 3, 3, T{0});
    const T* r0 = source + ptrdiff_t{y - 1} * stride;
    const T* r1 = r0 + stride;
    const T* r2 = r1 + stride;
    // Rows without padding are the plain row's whatever their width.
    if (!padded || width % 4 == 0)
      debayer_row_plain(r0, r1, r2, o, width, greenfirst, sign > 0);
    else if (sign > 0)
      debayer_row<T, 0>(r0, r1, r2, o + 3, stride, greenfirst, limit);
    else
      debayer_row<T, 2>(r0, r1, r2, o + 3, stride, greenfirst, limit);
    // Neighbouring mosaic rows carry different colours and have their green sites shifted by one,
    // so both flags flip together on each row. Changing one without the other would swap colours
    // or misplace green.
    sign = -sign;
    greenfirst = !greenfirst;
  }
}

// ---- Bad columns ---------------------------------------------------------------------------

struct Frame_Samples {
  // Borrowed from the caller and not freed here. Indices passed to get and set count samples, not
  // bytes, so the same index works for both sample widths.
  uint8_t* frame;
  bool wide;
  uint32_t get(size_t i) const { return wide ? load16(frame + 2 * i) : frame[i]; }
  // Values are cut to the sample width without clipping, so the repair formulas must give results
  // in range. It can be const because it changes the bytes pointed to, not the struct.
  void set(size_t i, uint32_t v) const {
    if (wide)
      store16(frame + 2 * i, v);
    else
      frame[i] = static_cast<uint8_t>(v);
  }
};

}  // namespace

uint32_t HVXBASE::HVXCCDImageROI(const uint8_t* source, uint32_t chip_width, uint32_t chip_height,
                                 uint32_t bits, uint8_t* destination, uint32_t x, uint32_t y,
                                 uint32_t width, uint32_t height) {
  if (!source || !destination) {
    hvxccd_log(4, "HVXCCD|HVXBASE|HVXCCDImageROI|No allocated the src or dist memory!!!");
    return kFail;
  }
  // The bounds add in 64 bits: a start near 2^32 does not wrap into range.
  if (uint64_t{x} + width > chip_width || uint64_t{y} + height > chip_height) {
    hvxccd_log(4,
               "HVXCCD|HVXBASE|HVXCCDImageROI|roixstart = %d + roixsize = %d > chipoutputsizex = "
               "%d || roiystart = %d + roiysize = %d > chipoutputsizey = %d",
               x, width, chip_width, y, height, chip_height);
    return kFail;
  }
  // With the bounds already checked, a region as large as the chip must start at 0, 0, so one copy
  // does the whole frame.
  if (width == chip_width && height == chip_height) {
    std::memcpy(destination, source, uint64_t{width} * height * bits / 8);
    return 0;
  }
  // Bits are multiplied before dividing by 8, in 64 bits. For a 16-bit chip 100 wide, a region at
  // x = 4 starts 8 bytes into rows that lie 200 bytes apart.
  const size_t row = uint64_t{width} * bits / 8;
  const size_t chip_row = uint64_t{chip_width} * bits / 8;
  const size_t start = uint64_t{x} * bits / 8;
  // The output rows are packed with no gaps, so the caller reads them with a stride of `row` and
  // not of the chip row. A region of zero height copies nothing and still succeeds.
  for (uint32_t r = 0; r < height; ++r)
    std::memcpy(destination + size_t{r} * row, source + (size_t{y} + r) * chip_row + start, row);
  return 0;
}

uint32_t HVXBASE::SoftwareBinning(const uint8_t* source, uint8_t* destination, uint32_t width,
                                  uint32_t height, uint32_t bits, uint32_t xbin, uint32_t ybin) {
  // An 8-bit colour frame cannot be summed sample by sample.
  if (bits == 8 && camchannels == 3) return kFail;
  // The final `false` asks for sums, so bright bins saturate at the sample's maximum for 8 and
  // 16-bit data.
  return bin(source, destination, width, height, bits, xbin, ybin, false);
}

// The same bins as SoftwareBinning but with truncated means: 1, 2, 2, 2 add up to 7 and give 7 / 4
// = 1.
uint32_t HVXBASE::SoftwareBinningAverage(const uint8_t* source, uint8_t* destination,
                                         uint32_t width, uint32_t height, uint32_t bits,
                                         uint32_t xbin, uint32_t ybin) {
  return bin(source, destination, width, height, bits, xbin, ybin, true);
}

// Returns nothing and leaves the destination untouched when an argument is refused. The
// destination must hold three samples per pixel, with each row rounded up to 4 bytes when `padded`
// is set. 16-bit buffers must be aligned for uint16_t, as they are read through such pointers.
void HVXBASE::interpolateBayer(const uint8_t* source, uint32_t width, uint32_t height,
                               uint32_t bits, uint8_t* destination, uint32_t pattern, bool padded) {
  if (!source || !destination || (bits != 8 && bits != 16)) return;
  if (pattern < 1 || pattern > 4 || width == 0 || height == 0) return;
  // debayer works in int. With this bound, 3 * width + 3 is at most about 805 million and cannot
  // overflow.
  if (width > 0x10000000 || height > 0x10000000) return;
  // The lock is taken just for in-place calls but lives until the function returns, because `from`
  // then points into the shared scratch buffer while the rows are being read. Other calls do not
  // wait for it.
  std::unique_lock<std::mutex> scratch_lock(frameScratchMutex_, std::defer_lock);
  const uint8_t* from = source;
  // Detects identical pointers. Buffers that overlap in some other way are not copied, so callers
  // must not pass them.
  if (source == destination) {
    // Interpolating in place would read samples already overwritten: work from a copy.
    const size_t row = size_t{width} * bits / 8;
    // The copy includes the row padding, so that the scratch has the layout debayer expects: a
    // padded 8-bit row of 5 samples takes 8 bytes.
    const size_t bytes = size_t{height} * (padded ? (row + 3) / 4 * 4 : row);
    scratch_lock.lock();
    // The scratch grows when needed and is kept for later frames, which avoids an allocation for
    // each one. The resize may move it, so it must happen under the lock that HVXCCDFlip also
    // takes.
    if (frameScratch_.size() < bytes) frameScratch_.resize(bytes);
    std::memcpy(frameScratch_.data(), source, bytes);
    from = frameScratch_.data();
  }
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  if (bits == 8)
    debayer(from, w, h, destination, pattern, padded);
  else
    debayer(reinterpret_cast<const uint16_t*>(from), w, h, reinterpret_cast<uint16_t*>(destination),
            pattern, padded);
}

// For frames whose rows are padded to 4 bytes, both in and out. When the width is a multiple of 4
// there is no padding and the result equals SoftwareDebayer's.
void HVXBASE::BilinearDebayer(const uint8_t* source, uint32_t width, uint32_t height,
                              uint32_t bits, uint8_t* destination, uint32_t pattern) {
  interpolateBayer(source, width, height, bits, destination, pattern, true);
}

// For tightly packed frames, which is what the cut in deliverFrame produces.
void HVXBASE::SoftwareDebayer(const uint8_t* source, uint32_t width, uint32_t height,
                              uint32_t bits, uint8_t* destination, uint32_t pattern) {
  interpolateBayer(source, width, height, bits, destination, pattern, false);
}

// Turns the chip frame in rawarray into the caller's frame in a fixed order: cut the region, tone
// it, interpolate colour, bin. Colour is interpolated before binning because neighbouring mosaic
// samples belong to different colours and must not be added. The output is roixsize / xbin by
// roiysize / ybin pixels, with three samples each for colour.
uint32_t HVXBASE::deliverFrame(const Frame_Step& step, uint8_t* frame) {
  uint8_t* raw = rawarray.get();
  uint8_t* roi = roiarray.get();
  if (!raw || !roi || !frame || step.xbin == 0 || step.ybin == 0) return kFail;
  if (step.bits != 8 && step.bits != 16 && step.bits != 32) return kFail;
  // Only 16-bit samples have a high byte to keep in this scheme, so other depths are refused
  // instead of being misread.
  if (step.high_bytes && step.bits != 16) return kFail;
  if (uint64_t{roixstart} + roixsize > step.width || uint64_t{roiystart} + roiysize > step.height)
    return kFail;
  // The depth after the cut. From here on `bits` and `sample` describe the delivered data, while
  // step.bits still describes the chip frame, and offsets into rawarray must use the latter.
  const uint32_t bits = step.high_bytes ? 8 : step.bits;
  const uint64_t sample = bits / 8;
  const bool demosaic = debayeronoff != 0;
  // A colour frame that cannot be made is not delivered as a grey one.
  if (demosaic && (bits == 32 || debayerformat < 1 || debayerformat > 4)) return kFail;
  const bool binned = step.xbin > 1 || step.ybin > 1;
  const uint64_t region = uint64_t{roixsize} * roiysize;
  // The chip frame is measured with its own depth and the region with the delivered one. A 1000 x
  // 800 region in 16-bit colour needs 1000 * 800 * 3 * 2 = 4,800,000 bytes of rawarray before it
  // can be binned.
  const uint64_t chip_row = uint64_t{step.width} * step.bits / 8;
  // The chip frame is read from rawarray, the cut goes to roiarray and a colour frame binned
  // afterwards back to rawarray, whose chip frame the cut has taken: both buffers are
  // rawarray_mem_len bytes long.
  if (chip_row * step.height > rawarray_mem_len || region * sample > rawarray_mem_len ||
      (demosaic && binned && region * 3 * sample > rawarray_mem_len))
    return kFail;
  // One table tones the whole frame, whatever setter runs meanwhile.
  const std::shared_ptr<const Tone_Table> tone = frameToneTable(bits);
  const uint64_t row = uint64_t{roixsize} * sample;
  // The region, straight from the chip frame; 16-bit samples reduced to their high bytes on
  // the way when asked.
  const auto cut = [&](uint8_t* to) {
    const uint8_t* from = raw + uint64_t{roiystart} * chip_row + uint64_t{roixstart} * step.bits / 8;
    // Equal row lengths mean the region spans the full chip width, so its rows already lie back to
    // back and one copy takes them all.
    if (!step.high_bytes && row == chip_row) {
      std::memcpy(to, from, static_cast<size_t>(row * roiysize));
      return;
    }
    // The source moves on by chip rows and the target by region rows, which removes the columns
    // outside the region and packs the result.
    for (uint32_t r = 0; r < roiysize; ++r, from += chip_row, to += row) {
      if (step.high_bytes)
        high_bytes_of(from, to, roixsize);
      else
        std::memcpy(to, from, static_cast<size_t>(row));
    }
  };
  // A plain frame is cut straight into the caller's buffer and toned there, without passing
  // through roiarray. An empty `tone` pointer means no toning.
  if (!demosaic && !binned) {
    cut(frame);
    if (tone) toneSamples(*tone, frame, roixsize, roiysize);
    return 0;
  }
  cut(roi);
  // Toning works on the single-channel samples, before colour is made, so interpolation and
  // binning both see toned values.
  if (tone) toneSamples(*tone, roi, roixsize, roiysize);
  if (!demosaic) return bin_planes(roi, frame, roixsize, roiysize, bits, 1, step.xbin, step.ybin, step.average);
  const auto demosaic_to = [&](uint8_t* to) {
    // A step may bring its own interpolation routine, which then replaces SoftwareDebayer. It must
    // write rows without gaps, because the binning below assumes an unpadded interleaved frame.
    if (step.demosaic)
      step.demosaic(roi, roixsize, roiysize, bits, to, debayerformat);
    else
      SoftwareDebayer(roi, roixsize, roiysize, bits, to, debayerformat);
  };
  if (!binned) {
    demosaic_to(frame);
    return 0;
  }
  // This overwrites the chip frame, so nothing after it may read the original samples. The region
  // is already safe in roiarray, and the size check above made sure that three samples per pixel
  // fit.
  demosaic_to(raw);
  return bin_planes(raw, frame, roixsize, roiysize, bits, 3, step.xbin, step.ybin, step.average);
}

// Reverses the order of the rows and leaves each row as it is. The two buffers must not overlap;
// the overload without a destination flips in place.
uint32_t HVXBASE::HVXCCDFlip(const uint8_t* source, uint32_t width, uint32_t height,
                             uint32_t bits, uint32_t channels, uint8_t* destination,
                             uint32_t direction) {
  if (!source || !destination) {
    hvxccd_log(4, "HVXCCD|HVXBASE|HVXCCDFlip|No allocated the src or dist memory!!!");
    return kFail;
  }
  if (direction != 0) return kFail;
  // Bytes in a row over all channels. A row is moved as a block, so the samples' format does not
  // matter beyond its size.
  const size_t row = size_t{channels} * (uint64_t{width} * bits / 8);
  for (uint32_t i = 0; i < height; ++i)
    std::memcpy(destination + size_t{i} * row, source + size_t{height - 1 - i} * row, row);
  return 0;
}

uint32_t HVXBASE::HVXCCDFlip(uint8_t* frame, uint32_t width, uint32_t height, uint32_t bits,
                             uint32_t channels, uint32_t direction) {
  if (!frame) {
    hvxccd_log(4, "HVXCCD|HVXBASE|HVXCCDFlip|No allocated the src or dist memory!!!");
    return kFail;
  }
  if (direction != 0) return kFail;
  const size_t row = size_t{channels} * (uint64_t{width} * bits / 8);
  // The scratch is shared with interpolateBayer, so the lock is held from the resize to the last
  // swap.
  const std::scoped_lock lock(frameScratchMutex_);
  if (frameScratch_.size() < row) frameScratch_.resize(row);
  uint8_t* temporary = frameScratch_.data();
  // Stops at half the height so that pairs are not swapped back again. Of 5 rows, 0 and 4 change
  // places, then 1 and 3, and row 2 stays where it is.
  for (uint32_t i = 0; i < height / 2; ++i) {
    uint8_t* a = frame + size_t{i} * row;
    uint8_t* b = frame + size_t{height - 1 - i} * row;
    std::memcpy(temporary, a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, temporary, row);
  }
  return 0;
}

void HVXBASE::Bit16To8_Stretch(const uint8_t* source, uint8_t* destination, uint32_t width,
                               uint32_t height, uint16_t low, uint16_t high) {
  hvxccd_log(4, "HVXCCD|HVXBASE|Bit16To8_Stretch|Bit16To8_Stretch");
  if (!source || !destination) return;
  const size_t count = size_t{width} * height;
  // This case is split off because the scale below would come out negative.
  if (high < low) {
    // A white point below the black point: every sample above black is white.
    for (size_t i = 0; i < count; ++i)
      destination[i] = load16(source + 2 * i) > low ? 255 : 0;
    return;
  }
  // The range is divided into 256 steps. With low 1000 and high 5096 the scale is 16, so 3048
  // becomes 2048 / 16 = 128 and 5096 becomes 256, which is clipped to 255.
  double scale = (static_cast<double>(high) - low) / 256.0;
  // Equal limits would divide by zero. With a scale of 1, a sample 5 above the black point becomes
  // 5, and from 255 above it on the result is white.
  if (scale == 0) scale = 1;
  for (size_t i = 0; i < count; ++i) {
    const uint16_t v = load16(source + 2 * i);
    if (v <= low) {
      destination[i] = 0;
      continue;
    }
    const double scaled = (v - low) / scale;
    // Clipped before the cast, because converting a double beyond the range of uint8_t is
    // undefined. Smaller values are truncated.
    destination[i] = scaled >= 255 ? 255 : static_cast<uint8_t>(scaled);
  }
}

uint32_t HVXBASE::HVXImgResize(const uint8_t* source, uint32_t bits, uint32_t channels,
                               uint32_t source_width, uint32_t source_height,
                               uint8_t* destination, uint32_t destination_width,
                               uint32_t destination_height) {
  hvxccd_log(4,
             "HVXCCD|HVXBASE|HVXImgResize|bpp,channels,sc_width,sc_hegiht,dst_width,dst_height %d "
             "%d,%d %d %d %d",
             bits, channels, source_width, source_height, destination_width, destination_height);
  if (!source || !destination) return kFail;
  // Either dimension growing is enough for a refusal; equal sizes are allowed.
  if (source_height < destination_height || source_width < destination_width) {
    hvxccd_log(4, "HVXCCD|HVXBASE|HVXImgResize|HVXImgResize can not zoom out the image");
    return kFail;
  }
  if (bits != 8 && bits != 16) return kFail;
  // 16-bit frames are single-channel; 8-bit pixels are `channels` interleaved bytes.
  const uint32_t samples = bits == 8 ? std::max<uint32_t>(channels, 1) : 1;
  const auto position = [](uint32_t i, uint32_t source_size, uint32_t destination_size) {
    // A destination of one row or column samples position 0.
    if (destination_size <= 1) return 0.0;
    // Maps the first output to the first source position and the last to the last. From 100
    // columns to 34 the step is 99 / 33 = 3, so output 10 reads position 30.
    return static_cast<double>(i) * (source_size - 1) / (destination_size - 1);
  };
  for (uint32_t i = 0; i < destination_height; ++i) {
    const double sy = position(i, source_height, destination_height);
    const uint32_t y0 = static_cast<uint32_t>(sy);
    // At the last row y0 + 1 would lie outside the frame. The clamp reads the same row twice
    // there, and since `fy` is 0 the second reading has no weight.
    const uint32_t y1 = std::min(y0 + 1, source_height - 1);
    const double fy = sy - y0;
    for (uint32_t j = 0; j < destination_width; ++j) {
      const double sx = position(j, source_width, destination_width);
      const uint32_t x0 = static_cast<uint32_t>(sx);
      const uint32_t x1 = std::min(x0 + 1, source_width - 1);
      const double fx = sx - x0;
      // The four weights add up to one, so the result stays within the range of the samples it
      // mixes and fits the output type. It is truncated on storing, not rounded.
      const double w00 = (1 - fx) * (1 - fy), w01 = fx * (1 - fy);
      const double w10 = (1 - fx) * fy, w11 = fx * fy;
      for (uint32_t c = 0; c < samples; ++c) {
        const auto at = [&](uint32_t y, uint32_t x) {
          const size_t index = (size_t{y} * source_width + x) * samples + c;
          return bits == 8 ? static_cast<double>(source[index]) : static_cast<double>(load16(source + 2 * index));
        };
        const double v = at(y0, x0) * w00 + at(y0, x1) * w01 + at(y1, x0) * w10 + at(y1, x1) * w11;
        const size_t out = (size_t{i} * destination_width + j) * samples + c;
        if (bits == 8)
          destination[out] = static_cast<uint8_t>(v);
        else
          store16(destination + 2 * out, static_cast<uint32_t>(v));
      }
    }
  }
  return 0;
}

// Repairs one bad column (kind 1) or two adjacent ones (kind 2) from the good columns beside them,
// for rows first_row up to but not including end_row. Mode 0 uses the weighted formula, mode 1 the
// simple one, and other modes run both, so the weighted value replaces the simple one where it
// applies.
uint32_t HVXBASE::HVXBadLineProc(uint8_t* frame, uint32_t width, uint32_t height, uint32_t bits,
                                 uint32_t column, uint32_t first_row, uint32_t kind,
                                 uint32_t end_row, uint32_t mode) {
  // These sample positions are for the log line; the loop works from rows.
  const uint64_t start = column + uint64_t{width} * first_row;
  const uint64_t end = column + uint64_t{width} * end_row;
  hvxccd_log(4, "HVXCCD|HVXBASE|HVXBadLineProc|start=%d,end=%d\n", static_cast<int>(start),
             static_cast<int>(end));
  // Requests that cannot be carried out also return 0 and leave the frame alone, so the result
  // does not tell whether a repair was made.
  if (!frame || width == 0 || (kind != 1 && kind != 2)) return 0;
  const Frame_Samples p{frame, bits == 16};
  const bool simple = mode != 0, weighted = mode != 1;
  // The columns read beside the defect: one on each side, two to the right of a pair.
  const uint32_t right = kind == 1 ? 1 : 2;
  // A defect at the frame's edge has no good column on one side and is left as it is. The sum is
  // made in 64 bits so that a huge column number cannot wrap into range.
  if (column < 1 || uint64_t{column} + right >= width) return 0;
  const double sqrt2 = std::sqrt(2.0), sqrt5 = std::sqrt(5.0);
  for (uint64_t row = first_row; row < end_row && row < height; ++row) {
    const size_t c = static_cast<size_t>(row * width + column);
    // The weighted formulas read the rows above and below, so the first and last rows of the frame
    // are left out. In mode 0 those rows stay unrepaired; in the combined modes they keep the
    // simple value.
    const bool inner = row >= 1 && row + 1 < height;
    if (kind == 1) {
      // Each neighbour is halved before adding, so 5 and 7 give 2 + 3 = 5.
      if (simple) p.set(c, p.get(c - 1) / 2 + p.get(c + 1) / 2);
      if (weighted && inner) {
        // Side neighbours weigh the square root of 2 and diagonal ones 1. The weights add up to 2
        // * 1.41421 + 4 = 6.82843, the divisor below. None of the samples read lies in the bad
        // column, so earlier repairs do not feed into later ones.
        const double sum = sqrt2 * p.get(c - 1) + sqrt2 * p.get(c + 1) + p.get(c - width - 1) +
                           p.get(c - width + 1) + p.get(c + width - 1) + p.get(c + width + 1);
        p.set(c, static_cast<uint32_t>(sum / 6.82842712474619));
      }
    } else {
      // Both good neighbours are read before either bad sample is written.
      const uint32_t l = p.get(c - 1), r = p.get(c + 2);
      if (simple) {
        // Each bad sample takes two thirds from the nearer side and one third from the farther:
        // with 90 on the left and 30 on the right the pair becomes 70 and 50.
        p.set(c, (2 * l) / 3 + r / 3);
        p.set(c + 1, (2 * r) / 3 + l / 3);
      }
      // The weighted pair formula is for 16-bit frames only.
      if (weighted && inner && bits == 16) {
        const double ul = p.get(c - width - 1), ur = p.get(c - width + 2);
        const double dl = p.get(c + width - 1), dr = p.get(c + width + 2);
        // The sum of the weights in either line below: 6 plus the square roots of 5 and 2. If a
        // weight changes, this must change with it, or the repaired columns would come out
        // brighter or darker than their surroundings.
        constexpr double kWeight = 9.650281539872886;
        const double a = (2 * ul + ur + sqrt5 * l + sqrt2 * r + dr + 2 * dl) / kWeight;
        const double b = (ul + 2 * ur + sqrt2 * l + sqrt5 * r + 2 * dr + dl) / kWeight;
        p.set(c, static_cast<uint32_t>(a));
        p.set(c + 1, static_cast<uint32_t>(b));
      }
    }
  }
  return 0;
}

namespace {

// Bins an 8-bit Bayer mosaic so that the result is a Bayer mosaic again. Each block of 2n x 2n
// samples becomes one 2 x 2 cell, and each site of the cell is the mean of the n x n samples of
// its own colour.
uint32_t bayer_bin(const uint8_t* source, uint32_t width, uint32_t height, uint8_t* destination,
                   uint32_t n) {
  if (!source || !destination) return kFail;
  // The output is a frame of width / n columns, and its rows are spaced by that. With width 12 and
  // n = 3 the rows are 4 apart and hold two cells each.
  const uint32_t out_stride = width / n;
  for (uint32_t i = 0; i < height / (2 * n); ++i) {
    for (uint32_t j = 0; j < width / (2 * n); ++j) {
      for (uint32_t py = 0; py < 2; ++py) {
        for (uint32_t px = 0; px < 2; ++px) {
          uint32_t sum = 0;
          // Samples of one colour lie two apart, hence the 2 * a and 2 * b; `py` and `px` select
          // the colour site. Stepping by 1 would mix colours.
          for (uint32_t a = 0; a < n; ++a)
            for (uint32_t b = 0; b < n; ++b)
              sum += source[(size_t{i} * 2 * n + py + 2 * a) * width + size_t{j} * 2 * n + px + 2 * b];
          // The divisor is n squared: 4, 9 or 16. Any `n` other than 2 or 3 is shifted as if it
          // were 4, so a new size needs its own case here.
          const uint32_t mean = n == 2 ? sum >> 2 : n == 3 ? sum / 9 : sum >> 4;
          destination[(size_t{2} * i + py) * out_stride + 2 * j + px] = static_cast<uint8_t>(mean);
        }
      }
    }
  }
  return 0;
}

}  // namespace

// Each output sample is the mean of 4 samples of one colour, taken from a 4 x 4 block.
uint32_t HVXBASE::BayerBin2x2(const uint8_t* source, uint32_t width, uint32_t height,
                              uint8_t* destination) {
  return bayer_bin(source, width, height, destination, 2);
}
// Uses 6 x 6 blocks, so 9 samples of one colour make each output sample.
uint32_t HVXBASE::BayerBin3x3(const uint8_t* source, uint32_t width, uint32_t height,
                              uint8_t* destination) {
  return bayer_bin(source, width, height, destination, 3);
}
// Uses 8 x 8 blocks, with 16 samples of one colour behind each output sample.
uint32_t HVXBASE::BayerBin4x4(const uint8_t* source, uint32_t width, uint32_t height,
                              uint8_t* destination) {
  return bayer_bin(source, width, height, destination, 4);
}

// Widens the samples in place, so the buffer must already have room for 4 bytes per sample
// although just the first half is filled on entry.
void HVXBASE::Convert16To32(uint8_t* frame, uint32_t width, uint32_t height) {
  if (!frame) return;
  // From the last sample back: each word lands at or beyond the samples not yet read, and a
  // block of eight is loaded before its words are stored.
  size_t i = size_t{width} * height;
  // Takes the odd samples off the end until the count is a multiple of 8. Doing them first, not
  // last, keeps the order from back to front.
  for (; i % 8 != 0; --i) {
    const size_t k = i - 1;
    // Both bytes are read before any is written, because for sample 0 the source and the target
    // start at the same address.
    const uint8_t low = frame[2 * k], high = frame[2 * k + 1];
    frame[4 * k] = low;
    frame[4 * k + 1] = high;
    frame[4 * k + 2] = 0;
    frame[4 * k + 3] = 0;
  }
  const __m128i zero = _mm_setzero_si128();
  for (; i > 0; i -= 8) {
    const size_t k = i - 8;
    const __m128i samples = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frame + 2 * k));
    // Interleaving with zeros extends each sample to 32 bits. For k = 8 the samples come from
    // bytes 16 to 31 and go to 32 to 63, clear of the samples 0 to 7 still waiting.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(frame + 4 * k + 16), _mm_unpackhi_epi16(samples, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(frame + 4 * k), _mm_unpacklo_epi16(samples, zero));
  }
}

// Afterwards the first width * height bytes hold the 8-bit frame, and the bytes beyond them keep
// their old content.
void HVXBASE::Convert16To8HighByte(uint8_t* frame, uint32_t width, uint32_t height) {
  // In place: each block of bytes is read before the bytes it is written to.
  if (frame) high_bytes_of(frame, frame, size_t{width} * height);
}

void HVXBASE::RGB24ToGrey(uint8_t* frame, uint32_t width, uint32_t height) {
  if (!frame) return;
  const size_t count = size_t{width} * height;
  for (size_t i = 0; i < count; ++i) {
    uint8_t* p = frame + 3 * i;
    // The weights add up to 1000 and the 500 rounds to nearest, so white stays 255: 255500 / 1000.
    // A pixel of 255, 0, 0 gives 76745 / 1000 = 76.
    const uint8_t grey = static_cast<uint8_t>((299u * p[0] + 587u * p[1] + 114u * p[2] + 500u) / 1000u);
    // The grey value is stored in all three bytes, so the frame keeps its size and its three-byte
    // layout.
    p[0] = p[1] = p[2] = grey;
  }
}

uint32_t HVXBASE::GetChipInfo(double* chip_width_mm, double* chip_height_mm,
                              uint32_t* image_width, uint32_t* image_height,
                              double* pixel_width_um, double* pixel_height_um, uint32_t* bits) {
  // Each output pointer may be null, and that value is then skipped, so a caller can ask for just
  // the ones it needs.
  if (chip_width_mm) *chip_width_mm = ccdchipw;
  if (chip_height_mm) *chip_height_mm = ccdchiph;
  if (image_width) *image_width = ccdimagew;
  if (image_height) *image_height = ccdimageh;
  if (pixel_width_um) *pixel_width_um = ccdpixelw;
  if (pixel_height_um) *pixel_height_um = ccdpixelh;
  if (bits) *bits = cambits;
  hvxccd_log(4,
             "HVXCCD|HVXBASE|GetChipInfo|GetChipInfo ccdchipw=%f ccdchiph=%f ccdimagew=%d "
             "ccdimageh=%d ccdpixelw=%f ccdpixelh=%f cambits=%d",
             ccdchipw, ccdchiph, ccdimagew, ccdimageh, ccdpixelw, ccdpixelh, cambits);
  return 0;
}

namespace {

void write_area(uint32_t* x, uint32_t* y, uint32_t* w, uint32_t* h, uint32_t vx, uint32_t vy,
                uint32_t vw, uint32_t vh) {
  // Null pointers are skipped one by one, which gives the area queries below the same freedom as
  // GetChipInfo.
  if (x) *x = vx;
  if (y) *y = vy;
  if (w) *w = vw;
  if (h) *h = vh;
}

}  // namespace

// Reports the values last stored by setOverscanArea, unless other code has changed the fields
// since.
uint32_t HVXBASE::GetOverScanArea(uint32_t* x, uint32_t* y, uint32_t* width, uint32_t* height) {
  write_area(x, y, width, height, overScanStartX, overScanStartY, overScanSizeX, overScanSizeY);
  hvxccd_log(4,
             "HVXCCD|HVXBASE|GetOverScanArea|GetOverScanArea overScanStartX=%d overScanStartY=%d "
             "overScanSizeX=%d overScanSizeY=%d",
             overScanStartX, overScanStartY, overScanSizeX, overScanSizeY);
  return 0;
}

// The reading side of setEffectiveArea; it copies the fields as they are, without checking them
// against the frame size.
uint32_t HVXBASE::GetEffectiveArea(uint32_t* x, uint32_t* y, uint32_t* width, uint32_t* height) {
  write_area(x, y, width, height, onlyStartX, onlyStartY, onlySizeX, onlySizeY);
  hvxccd_log(4,
             "HVXCCD|HVXBASE|GetEffectiveArea|GetEffectiveArea onlyStartX=%d onlyStartY=%d "
             "onlySizeX=%d onlySizeY=%d",
             onlyStartX, onlyStartY, onlySizeX, onlySizeY);
  return 0;
}

// Works like the two queries above but writes no log line.
uint32_t HVXBASE::GetFocusArea(uint32_t* x, uint32_t* y, uint32_t* width, uint32_t* height) {
  write_area(x, y, width, height, focusStartX, focusStartY, focusSizeX, focusSizeY);
  return 0;
}

// Stores the area unchecked, so whoever calls it must pass a rectangle that lies within the chip
// frame.
void HVXBASE::setEffectiveArea(const Ccd_Area& a) {
  onlyStartX = a.x;
  onlyStartY = a.y;
  onlySizeX = a.width;
  onlySizeY = a.height;
}

void HVXBASE::setOverscanArea(const Ccd_Area& a) {
  overScanStartX = a.x;
  overScanStartY = a.y;
  overScanSizeX = a.width;
  overScanSizeY = a.height;
}

void HVXBASE::setUselessArea(const Ccd_Area& a) {
  uselessstartx = a.x;
  uselessstarty = a.y;
  uselesssizex = a.width;
  uselesssizey = a.height;
}

void HVXBASE::HistInfo192x130(uint32_t, uint32_t, void*, void*) {}

void HVXBASE::OverScanHook(uint8_t*, uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                           uint32_t) {}
