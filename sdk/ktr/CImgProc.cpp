/*
 * Turns 8-bit Bayer frames into blue-green-red or grey pictures and does the work around that:
 * unpacking 12-bit words, lookup tables, dark subtraction, binning, flips and colour statistics.
 * For a conversion, SetBayerMode fixes where the colours sit in a 2 x 2 cell; ConvertFrame adjusts
 * that for flips with UpdatePattern, derives offsets with SetStrides, then fills border and
 * interior cells by different rules. The sites, offsets and grey scratch cell are members that
 * conversions rewrite, so two conversions on one object must not overlap. Vector loops leave their
 * remainder to scalar code that computes the same values.
 */
#include "sdk/ktr/CImgProc.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Luminance weights of studio-range BT.601 in 16.16 fixed point: entry i is i * c * 65536
// truncated, computed exactly in integers.
constexpr std::array<int32_t, 256> luminance_table(int64_t weight_thousandths) {
  // The product needs 64 bits: 255 * 257 * 65536 is 4294901760, above the int32_t range, while the
  // quotient 4294901 fits.
  std::array<int32_t, 256> table{};
  for (int64_t i = 0; i < 256; ++i) table[static_cast<size_t>(i)] =
      static_cast<int32_t>(i * weight_thousandths * 65536 / 1000);
  return table;
}

constexpr std::array<int32_t, 256> kLuminanceRed = luminance_table(257);
constexpr std::array<int32_t, 256> kLuminanceGreen = luminance_table(504);
constexpr std::array<int32_t, 256> kLuminanceBlue = luminance_table(98);

// Entry k is the colour at column k % 2, row k / 2 of the cell: 0 red, 1 green, 2 blue. Kind 1
// therefore has blue at the top left and red at the bottom right; an unlisted kind gets red at the
// top left.
constexpr std::array<int, 4> raw_pattern_of(int kind) {
  switch (kind) {
    case 1: return {2, 1, 1, 0};
    case 2: return {1, 0, 2, 1};
    case 3: return {1, 2, 0, 1};
    default: return {0, 1, 1, 2};
  }
}

// Reverses in three steps, since SSE2 has no free byte shuffle: the four 32-bit lanes, then the
// two words within each lane, then the two bytes within each word.
inline __m128i reverse_bytes(__m128i v) {
  v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
  v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
  v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
  return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

inline __m128i reverse_words(__m128i v) {
  v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
  v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
  return _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
}

inline __m128i load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// Reverses n elements in place, 16 bytes from each end at a time.
template <typename T>
void reverse_in_place(T* p, size_t n) {
  constexpr size_t kLanes = 16 / sizeof(T);
  size_t front = 0, back = n;
  // Both ends are loaded before either is stored, and at least two blocks must remain so that they
  // do not overlap. For 40 bytes one step swaps the outer 16 at each end and std::reverse turns
  // the middle 8.
  while (back - front >= 2 * kLanes) {
    const __m128i f = load(p + front);
    const __m128i b = load(p + back - kLanes);
    if constexpr (sizeof(T) == 1) {
      store(p + front, reverse_bytes(b));
      store(p + back - kLanes, reverse_bytes(f));
    } else {
      store(p + front, reverse_words(b));
      store(p + back - kLanes, reverse_words(f));
    }
    front += kLanes;
    back -= kLanes;
  }
  std::reverse(p + front, p + back);
}

// Copies the first 32-byte steps of a reversal (the elements from the source's end), on
// processors with 256-bit integer vectors; returns how many elements it did.
template <typename T>
__attribute__((target("avx2"))) size_t reverse_copy_wide(const T* source, T* destination, size_t n) {
  // Within each 128-bit half the elements reverse; the halves then change places.
  const __m256i order = sizeof(T) == 1 ? _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15,
                                                          14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)
                                       : _mm256_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1, 14,
                                                          15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
  constexpr size_t kLanes = 32 / sizeof(T);
  // Reading starts at the source's end while writing starts at the destination's beginning, so the
  // two buffers must not overlap.
  size_t i = 0;
  for (; i + kLanes <= n; i += kLanes) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + n - i - kLanes));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + i),
                        _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, order), _MM_SHUFFLE(1, 0, 3, 2)));
  }
  return i;
}

// Copies n elements in reverse order, 32 or 16 bytes at a time.
template <typename T>
void reverse_copy(const T* source, T* destination, size_t n) {
  // The AVX2 helper may run only on a processor that reports those instructions; the answer is
  // looked up once and kept. With it, 50 bytes go as 32, then 16, then 2 singly.
  static const bool wide = __builtin_cpu_supports("avx2");
  constexpr size_t kLanes = 16 / sizeof(T);
  size_t i = wide ? reverse_copy_wide(source, destination, n) : 0;
  for (; i + kLanes <= n; i += kLanes) {
    const __m128i v = load(source + n - i - kLanes);
    if constexpr (sizeof(T) == 1) store(destination + i, reverse_bytes(v));
    else store(destination + i, reverse_words(v));
  }
  for (; i < n; ++i) destination[i] = source[n - 1 - i];
}

// Here column_flip reverses the order of the rows and row_flip reverses the pixels within each
// row. A frame "a b / c d" becomes "c d / a b" with the first, "b a / d c" with the second, and "d
// c / b a" with both, which is a plain reversal of the whole buffer.
template <typename T>
void flip_copy(const T* source, T* destination, int width, int height, bool column_flip,
               bool row_flip) {
  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  if (column_flip && row_flip) {
    reverse_copy(source, destination, w * h);
  } else if (column_flip) {
    for (size_t r = 0; r < h; ++r) std::memcpy(destination + r * w, source + (h - 1 - r) * w, w * sizeof(T));
  } else if (row_flip) {
    for (size_t r = 0; r < h; ++r) reverse_copy(source + r * w, destination + r * w, w);
  } else {
    std::memcpy(destination, source, w * h * sizeof(T));
  }
}

// Unpacks the leading multiple of 32 words; returns how many it did.
__attribute__((target("avx2"))) size_t unpack12_wide(const uint16_t* source, uint16_t* destination,
                                                     size_t count) {
  // The packed word carries the upper eight bits of a 12-bit value in its low byte and the lower
  // four in bits 8 to 11. The shifts rebuild the value aligned to the top of 16 bits: 0x0ABC gives
  // 0xBC00 | 0x00A0 = 0xBCA0. Bits 12 to 15 of the word are dropped.
  const __m256i high_nibble = _mm256_set1_epi16(0x0F00);
  size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i + 16));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + i),
                        _mm256_or_si256(_mm256_slli_epi16(a, 8), _mm256_srli_epi16(_mm256_and_si256(a, high_nibble), 4)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + i + 16),
                        _mm256_or_si256(_mm256_slli_epi16(b, 8), _mm256_srli_epi16(_mm256_and_si256(b, high_nibble), 4)));
  }
  return i;
}

// Unpacks the words at the source's start into the destination's end, reversed, 16 a step;
// returns how many it did.
__attribute__((target("avx2"))) size_t unpack12_reversed_wide(const uint16_t* source, uint16_t* destination,
                                                              size_t count) {
  const __m256i high_nibble = _mm256_set1_epi16(0x0F00);
  const __m256i order = _mm256_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1, 14, 15, 12, 13, 10,
                                         11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
  // With a count of 20 a single step runs: source words 0 to 15 land reversed in destination 4 to
  // 19, and the caller places the last four in 3 down to 0.
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
    const __m256i v = _mm256_or_si256(_mm256_slli_epi16(w, 8), _mm256_srli_epi16(_mm256_and_si256(w, high_nibble), 4));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + count - i - 16),
                        _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, order), _MM_SHUFFLE(1, 0, 3, 2)));
  }
  return i;
}

void swap_rows(uint8_t* a, uint8_t* b, size_t bytes) {
  size_t i = 0;
  for (; i + 16 <= bytes; i += 16) {
    const __m128i va = load(a + i);
    const __m128i vb = load(b + i);
    store(a + i, vb);
    store(b + i, va);
  }
  std::swap_ranges(a + i, a + bytes, b + i);
}

// Works in place with the same flag meanings as flip_copy. Both flags together need a single
// reversal of the buffer, not one pass for each.
template <typename T>
void flip(T* frame, int width, int height, bool column_flip, bool row_flip) {
  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  if (column_flip && row_flip) {
    reverse_in_place(frame, w * h);
  } else if (column_flip) {
    // Stopping at h / 2 leaves the middle row of an odd height where it is. Rows move whole, so
    // they can be swapped as bytes whatever the pixel size.
    for (size_t r = 0; r < h / 2; ++r)
      swap_rows(reinterpret_cast<uint8_t*>(frame + r * w),
                reinterpret_cast<uint8_t*>(frame + (h - 1 - r) * w), w * sizeof(T));
  } else if (row_flip) {
    for (size_t r = 0; r < h; ++r) reverse_in_place(frame + r * w, w);
  }
}

// Four pixels held as 32-bit 0x00RRGGBB go out as 12 bytes blue, green, red. The two bytes
// after them are written with zeros; the caller writes those pixels afterwards.
inline void store_pixels4(uint8_t* destination, __m128i pixels) {
  // Each 64-bit half holds two pixels. The first keeps its low 24 bits; the shift by 8 brings the
  // second down from bit 32 to bit 24, giving six packed bytes in each half.
  const __m128i low24 = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
  const __m128i next24 = _mm_set_epi32(0x0000FFFF, static_cast<int>(0xFF000000u), 0x0000FFFF,
                                       static_cast<int>(0xFF000000u));
  const __m128i packed = _mm_or_si128(_mm_and_si128(pixels, low24),
                                      _mm_and_si128(_mm_srli_epi64(pixels, 8), next24));
  // The order matters: the first store writes 8 bytes, of which the last two are zeros, and the
  // second starts at byte 6 and covers them.
  _mm_storel_epi64(reinterpret_cast<__m128i*>(destination), packed);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(destination + 6), _mm_unpackhi_epi64(packed, packed));
}

inline __m128i select(__m128i mask, __m128i if_set, __m128i if_clear) {
  return _mm_or_si128(_mm_and_si128(mask, if_set), _mm_andnot_si128(mask, if_clear));
}

}  // namespace

CImgProc::CImgProc() { InitColorTables(); }

// Gain 50 is unity, so a new object starts with tables that change nothing and with white balance
// inactive.
void CImgProc::InitColorTables() { BuildWBGainLUT(50, 50); }

// Gains are in fiftieths: with 75 an input of 100 becomes 150, and 200 would be 300 and is clamped
// to 255. bWBActive also decides whether ConvertFrame may use its vector rows, which do not
// consult these tables.
void CImgProc::BuildWBGainLUT(int red_gain, int blue_gain) {
  bWBActive = !(red_gain == 50 && blue_gain == 50);
  for (int i = 0; i < 256; ++i) {
    abyBlueLUT[static_cast<size_t>(i)] =
        static_cast<uint8_t>(std::clamp(i * blue_gain / 50, 0, 255));
    abyRedLUT[static_cast<size_t>(i)] = static_cast<uint8_t>(std::clamp(i * red_gain / 50, 0, 255));
  }
}

// Keeps two forms of the layout: the raw one for the statistics, and one with 0 and 2 exchanged,
// so that 0 is blue and 2 is red, matching the byte order of the output pixels.
void CImgProc::SetBayerMode(int kind) {
  iBayerKind = kind;
  aiRawPattern = raw_pattern_of(kind);
  for (size_t k = 0; k < 4; ++k)
    aiDemosaicPattern[k] = aiRawPattern[k] == 0 ? 2 : (aiRawPattern[k] == 2 ? 0 : aiRawPattern[k]);
  // The flip flags may equal the last ones although the pattern is new; without this,
  // UpdatePattern would return early and leave the old sites in force.
  bSitesValid = false;
  UpdatePattern(false, false);
}

void CImgProc::UpdatePattern(bool column_flip, bool row_flip) {
  if (bSitesValid && column_flip == bLastColumnFlip && row_flip == bLastRowFlip) return;
  bSitesValid = true;
  bLastColumnFlip = column_flip;
  bLastRowFlip = row_flip;

  // The raw frame was flipped with the same flags, which moved the Bayer phase.
  std::array<int, 4> c = aiDemosaicPattern;
  // Reversing the rows of a frame four rows high puts old row 3, an odd one, at row 0, so the
  // upper and lower entries trade places; reversing pixels trades left and right. Both together
  // exchange the diagonals.
  if (column_flip && row_flip) {
    std::swap(c[0], c[3]);
    std::swap(c[1], c[2]);
  } else if (column_flip) {
    std::swap(c[0], c[2]);
    std::swap(c[1], c[3]);
  } else if (row_flip) {
    std::swap(c[0], c[1]);
    std::swap(c[2], c[3]);
  }
  // k ^ 1 is the other pixel of the same row, and tells the two greens apart. The pattern {2, 1,
  // 1, 0} puts red at (0, 0), green-on-red at (1, 0), green-on-blue at (0, 1) and blue at (1, 1).
  for (int k = 0; k < 4; ++k) {
    const Position at{k % 2, k / 2};
    const int other_in_row = k ^ 1;
    switch (c[static_cast<size_t>(k)]) {
      case 0: aSites[kBlue] = at; break;
      case 2: aSites[kRed] = at; break;
      default:
        aSites[c[static_cast<size_t>(other_in_row)] == 2 ? kGreenOnRed : kGreenOnBlue] = at;
    }
  }
}

// Offsets count pixels from the cell's top left corner, and callers multiply the output ones by 3.
// With a stride of 640 the site (1, 1) is at 641. The sites must be current, so this runs after
// UpdatePattern.
void CImgProc::SetStrides(int input_stride, int output_stride) {
  iInStride = input_stride;
  for (size_t s = 0; s < 4; ++s) {
    aiInOffset[s] = aSites[s].x + input_stride * aSites[s].y;
    aiOutOffset[s] = aSites[s].x + output_stride * aSites[s].y;
  }
}

// Bilinear interpolation of one 2 x 2 cell: each site keeps its own colour and takes the other two
// from neighbours. It reads one pixel beyond the cell on all sides, so the caller must keep it off
// the frame's edge. Sums are formed as int, and the shifts truncate.
void CImgProc::DemosaicCell(const uint8_t* raw, int base, uint8_t* out) const {
  const int S = iInStride;
  {
    // In a red row the left and right neighbours are red and those above and below are blue; the
    // block for the green in a blue row has the two the other way round.
    const uint8_t* p = raw + base + aiInOffset[kGreenOnRed];
    uint8_t* o = out + 3 * aiOutOffset[kGreenOnRed];
    o[0] = static_cast<uint8_t>((p[-S] + p[S]) >> 1);
    o[1] = p[0];
    o[2] = static_cast<uint8_t>((p[-1] + p[1]) >> 1);
  }
  {
    // A blue pixel has green on its four sides and red on its four diagonals; the red block
    // mirrors this.
    const uint8_t* p = raw + base + aiInOffset[kBlue];
    uint8_t* o = out + 3 * aiOutOffset[kBlue];
    o[0] = p[0];
    o[1] = static_cast<uint8_t>((p[-1] + p[1] + p[-S] + p[S]) >> 2);
    o[2] = static_cast<uint8_t>((p[-S - 1] + p[-S + 1] + p[S - 1] + p[S + 1]) >> 2);
  }
  {
    const uint8_t* p = raw + base + aiInOffset[kRed];
    uint8_t* o = out + 3 * aiOutOffset[kRed];
    o[2] = p[0];
    o[1] = static_cast<uint8_t>((p[-1] + p[1] + p[-S] + p[S]) >> 2);
    o[0] = static_cast<uint8_t>((p[-S - 1] + p[-S + 1] + p[S - 1] + p[S + 1]) >> 2);
  }
  {
    const uint8_t* p = raw + base + aiInOffset[kGreenOnBlue];
    uint8_t* o = out + 3 * aiOutOffset[kGreenOnBlue];
    o[2] = static_cast<uint8_t>((p[-S] + p[S]) >> 1);
    o[1] = p[0];
    o[0] = static_cast<uint8_t>((p[-1] + p[1]) >> 1);
  }
  // The gains act on the finished pixels, after interpolation, so clamping at 255 does not feed
  // into a neighbour's average.
  if (bWBActive) {
    for (int offset : aiOutOffset) {
      uint8_t* o = out + 3 * offset;
      o[0] = abyBlueLUT[o[0]];
      o[2] = abyRedLUT[o[2]];
    }
  }
}

void CImgProc::FillBorderCellRGB(const uint8_t* raw, int base, uint8_t* out) const {
  // Only the cell's own pixels are read: the cell may lie on the frame's edge.
  const uint8_t green_on_red = raw[base + aiInOffset[kGreenOnRed]];
  const uint8_t green_on_blue = raw[base + aiInOffset[kGreenOnBlue]];
  const uint8_t blue = abyBlueLUT[raw[base + aiInOffset[kBlue]]];
  const uint8_t red = abyRedLUT[raw[base + aiInOffset[kRed]]];
  // The two greens stay at their own sites, and their truncated mean serves the red and blue
  // sites: 100 and 103 give 101. All four pixels share the cell's one red and one blue. The tables
  // are applied without testing bWBActive, since at unity they return their input.
  const auto green = static_cast<uint8_t>((green_on_red + green_on_blue) >> 1);
  for (size_t s = 0; s < 4; ++s) {
    uint8_t* o = out + 3 * aiOutOffset[s];
    o[0] = blue;
    o[1] = s == kGreenOnRed ? green_on_red : (s == kGreenOnBlue ? green_on_blue : green);
    o[2] = red;
  }
}

void CImgProc::FillBorderCell(const uint8_t* raw, int base, uint8_t* out) const {
  FillBorderCellRGB(raw, base, out);
}

// Takes the cell's pixels in row order, as SetStrides with an output stride of 2 lays them out in
// abyCell. The three weights add up to 0.859 and no offset is added, so a white cell of 255 comes
// out as 219.
void CImgProc::CellToGrey(uint8_t* destination, int x, int y, int width) const {
  for (int k = 0; k < 4; ++k) {
    const uint8_t* p = abyCell.data() + 3 * k;
    const int32_t grey = (kLuminanceBlue[p[0]] + kLuminanceGreen[p[1]] + kLuminanceRed[p[2]]) >> 16;
    destination[static_cast<size_t>(y + k / 2) * static_cast<size_t>(width) +
                static_cast<size_t>(x + k % 2)] = static_cast<uint8_t>(grey);
  }
}

// Meant for odd heights: with 5 rows, row 4 becomes a copy of row 3. An even height would put the
// target one row past the frame.
void CImgProc::CopyLastRow(uint8_t* destination, int width, int height, int bytes_per_pixel) {
  const size_t row = static_cast<size_t>(width) * static_cast<size_t>(bytes_per_pixel);
  const size_t last = static_cast<size_t>(height) & ~size_t{1};  // the row after the last pair
  std::memcpy(destination + last * row, destination + (last - 1) * row, row);
}

// Interpolates one row of the interior, 16 pixels a step, and returns the first column it did not
// do. x_begin must be even and at least one column must exist on either side of the range, because
// neighbours are fetched with loads shifted by one. The last store spills two zero bytes into the
// pixel after the range, which the caller has to write later.
int CImgProc::DemosaicRowSSE2(const uint8_t* raw_row, int stride, uint8_t* out_row, int x_begin,
                              int x_end, int colour_parity, bool colour_is_red) const {
  const __m128i zero = _mm_setzero_si128();
  // Lanes of the colour site: even columns when its parity is 0 (x_begin is even).
  const __m128i colour_lanes = colour_parity == 0 ? _mm_set1_epi32(0x0000FFFF)
                                                  : _mm_set1_epi32(static_cast<int>(0xFFFF0000u));
  const uint8_t* above = raw_row - stride;
  const uint8_t* below = raw_row + stride;
  int x = x_begin;
  for (; x + 16 <= x_end; x += 16) {
    const __m128i cm = load(raw_row + x), cl = load(raw_row + x - 1), cr = load(raw_row + x + 1);
    const __m128i am = load(above + x), al = load(above + x - 1), ar = load(above + x + 1);
    const __m128i bm = load(below + x), bl = load(below + x - 1), br = load(below + x + 1);
    // The bytes are widened to 16 bits, eight at a time, because a sum of four neighbours reaches
    // 1020.
    for (int half = 0; half < 2; ++half) {
      const auto widen = [&](__m128i v) {
        return half == 0 ? _mm_unpacklo_epi8(v, zero) : _mm_unpackhi_epi8(v, zero);
      };
      const __m128i m = widen(cm);
      const __m128i horizontal = _mm_add_epi16(widen(cl), widen(cr));
      const __m128i vertical = _mm_add_epi16(widen(am), widen(bm));
      const __m128i diagonal = _mm_add_epi16(_mm_add_epi16(widen(al), widen(ar)),
                                             _mm_add_epi16(widen(bl), widen(br)));
      const __m128i four = _mm_srli_epi16(_mm_add_epi16(horizontal, vertical), 2);
      // At a colour site: its own value, the four-neighbour green, the diagonal other
      // colour. At a green site: the row neighbours' colour, its own green, the column
      // neighbours' other colour.
      const __m128i colour = select(colour_lanes, m, _mm_srli_epi16(horizontal, 1));
      const __m128i green = select(colour_lanes, four, m);
      const __m128i other = select(colour_lanes, _mm_srli_epi16(diagonal, 2),
                                   _mm_srli_epi16(vertical, 1));
      // The colour native to this row is red in one row of the cell and blue in the other; this
      // puts the pair back in fixed order for packing.
      const __m128i blue = colour_is_red ? other : colour;
      const __m128i red = colour_is_red ? colour : other;
      // Blue goes in the low byte and green in the high one, so interleaving with the red words
      // yields the 0x00RRGGBB lanes that store_pixels4 expects.
      const __m128i blue_green = _mm_or_si128(blue, _mm_slli_epi16(green, 8));
      uint8_t* o = out_row + 3 * (x + 8 * half);
      store_pixels4(o, _mm_unpacklo_epi16(blue_green, red));
      store_pixels4(o + 12, _mm_unpackhi_epi16(blue_green, red));
    }
  }
  return x;
}

// Kinds other than kColour32 and kColour produce one grey byte per pixel. The flip flags do not
// move pixels here; they tell how the raw frame has already been flipped. Frames under 2 x 2 are
// left unconverted, as they hold no complete cell.
void CImgProc::ConvertFrame(const uint8_t* raw, uint8_t* destination, int width, int height,
                            int kind, bool column_flip, bool row_flip) {
  if (kind == kColour32) {
    // The colour pixels, then each widened in place from the last one down: a pixel's four
    // bytes never reach the three of a pixel before it.
    ConvertFrame(raw, destination, width, height, kColour, column_flip, row_flip);
    if (!raw || !destination || width < 2 || height < 2) return;
    for (size_t p = static_cast<size_t>(width) * static_cast<size_t>(height); p-- > 0;) {
      // The three bytes are read before the four are written because the ranges can overlap: pixel
      // 1 is read from bytes 3 to 5 and written to bytes 4 to 7. The destination needs room for
      // four bytes per pixel.
      const uint8_t b = destination[3 * p], g = destination[3 * p + 1], r = destination[3 * p + 2];
      uint8_t* out = destination + 4 * p;
      out[0] = b;
      out[1] = g;
      out[2] = r;
      out[3] = 255;
    }
    return;
  }
  UpdatePattern(column_flip, row_flip);
  if (!raw || !destination || width < 2 || height < 2) return;
  const int W = width, H = height;
  const int W2 = W & ~1, H2 = H & ~1;
  // Cells right of the last interior one: the border cell at W-2 (even widths).
  const int interior_end = (W % 2 == 0) ? W - 2 : W2;
  const size_t row_bytes = static_cast<size_t>(W);

  if (kind == kColour) {
    SetStrides(W, W);
    const Position red = aSites[kRed], blue = aSites[kBlue];
    for (int y = 0; y < H2; y += 2) {
      const int row_base = y * W;
      // Only an even height has a cell row at H - 2. With an odd one the last cell row has a
      // further row below it and is interpolated normally.
      if (y == 0 || y == H - 2) {
        for (int x = 0; x < W2; x += 2)
          FillBorderCellRGB(raw, row_base + x, destination + 3 * static_cast<size_t>(row_base + x));
        continue;
      }
      int x = 2;
      // Each of the two rows of the cell line runs separately. They stop at the same column, an
      // even one, so the scalar cells can carry on from either row's result.
      if (!bWBActive && interior_end > 2) {
        int done = interior_end;
        for (int yy = 0; yy < 2; ++yy) {
          const bool colour_is_red = red.y == yy;
          const int parity = colour_is_red ? red.x : blue.x;
          const size_t at = static_cast<size_t>(y + yy) * row_bytes;
          done = DemosaicRowSSE2(raw + at, W, destination + 3 * at, 2, interior_end, parity,
                                 colour_is_red);
        }
        x = done;
      }
      for (; x < interior_end; x += 2)
        DemosaicCell(raw, row_base + x, destination + 3 * static_cast<size_t>(row_base + x));
      // Border cells come after the vector rows because the right one overwrites the two bytes
      // those rows spill at the end of the interior; for odd widths the column copy below does so.
      FillBorderCellRGB(raw, row_base, destination + 3 * static_cast<size_t>(row_base));
      if (W % 2 == 0 && W > 2)
        FillBorderCellRGB(raw, row_base + W - 2,
                          destination + 3 * static_cast<size_t>(row_base + W - 2));
    }
    // An odd last column belongs to no cell and repeats its left neighbour. This precedes the row
    // copy, so the repeated last row gets its final column too.
    if (W % 2 != 0) {
      for (int y = 0; y < H2; ++y) {
        uint8_t* last = destination + 3 * (static_cast<size_t>(y) * row_bytes + row_bytes - 1);
        std::memcpy(last, last - 3, 3);
      }
    }
    if (H % 2 != 0) CopyLastRow(destination, W, H, 3);
    return;
  }

  // Grey: each cell goes through the cell scratch.
  SetStrides(W, 2);
  for (int y = 0; y < H2; y += 2) {
    for (int x = 0; x < W2; x += 2) {
      const int base = y * W + x;
      // With an odd width or height the comparison with W - 2 or H - 2 does not match, because x
      // and y are even; the extra column or row then supplies the neighbours.
      if (x == 0 || y == 0 || x == W - 2 || y == H - 2)
        FillBorderCell(raw, base, abyCell.data());
      else
        DemosaicCell(raw, base, abyCell.data());
      CellToGrey(destination, x, y, W);
    }
  }
  if (W % 2 != 0) {
    for (int y = 0; y < H2; ++y) {
      uint8_t* last = destination + static_cast<size_t>(y) * row_bytes + row_bytes - 1;
      last[0] = last[-1];
    }
  }
  if (H % 2 != 0) CopyLastRow(destination, W, H, 1);
}

namespace {

// One output row of a 2 x 2 bin of 16-bit pixels: the truncated mean of each block of two
// pixels of row r0 and the two below them in r1. In place (out may be r0): each block of
// eight outputs is stored after the sixteen pixels of each row it comes from are loaded, and
// lies before them.
void bin2x2_row16(const uint16_t* r0, const uint16_t* r1, uint16_t* out, size_t w) {
  // Sums need 32-bit lanes: four pixels of 65535 add up to 262140. The mask and the shift split
  // each lane into its two pixels.
  const __m128i low = _mm_set1_epi32(0xFFFF);
  const __m128i bias32 = _mm_set1_epi32(0x8000);
  const __m128i bias16 = _mm_set1_epi16(static_cast<short>(0x8000));
  // The four pair sums of eight pixels of each row, as 32-bit lanes.
  const auto pairs = [low](__m128i a, __m128i b) {
    return _mm_add_epi32(_mm_add_epi32(_mm_and_si128(a, low), _mm_srli_epi32(a, 16)),
                         _mm_add_epi32(_mm_and_si128(b, low), _mm_srli_epi32(b, 16)));
  };
  size_t x = 0;
  for (; x + 8 <= w; x += 8) {
    const __m128i first = _mm_srli_epi32(pairs(load(r0 + 2 * x), load(r1 + 2 * x)), 2);
    const __m128i second = _mm_srli_epi32(pairs(load(r0 + 2 * x + 8), load(r1 + 2 * x + 8)), 2);
    // Means up to 65535 packed as unsigned words, through the signed pack of SSE2.
    const __m128i packed = _mm_packs_epi32(_mm_sub_epi32(first, bias32), _mm_sub_epi32(second, bias32));
    store(out + x, _mm_xor_si128(packed, bias16));
  }
  for (; x < w; ++x) {
    const uint32_t sum = uint32_t{r0[2 * x]} + r0[2 * x + 1] + r1[2 * x] + r1[2 * x + 1];
    out[x] = static_cast<uint16_t>(sum / 4);
  }
}

// The 2 x 2 sums of 8-bit pixels of rows r0 and r1 into out (w pixels), clamped to 255, or
// their means (`mean`). In place as bin2x2_row16: each block of sixteen outputs is stored
// after the thirty-two pixels of each row it comes from are loaded, and lies before them.
void bin2x2_row8(const uint8_t* r0, const uint8_t* r1, uint8_t* out, size_t w, bool mean) {
  // Four pixels of 255 make 1020, which fits a 16-bit lane. Four pixels of 100 give 255 when
  // summed and 100 when averaged.
  const __m128i low = _mm_set1_epi16(0x00FF);
  // The eight pair sums of sixteen pixels of each row, as 16-bit lanes.
  const auto pairs = [low](__m128i a, __m128i b) {
    return _mm_add_epi16(_mm_add_epi16(_mm_and_si128(a, low), _mm_srli_epi16(a, 8)),
                         _mm_add_epi16(_mm_and_si128(b, low), _mm_srli_epi16(b, 8)));
  };
  const auto at = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  size_t x = 0;
  for (; x + 16 <= w; x += 16) {
    __m128i first = pairs(at(r0 + 2 * x), at(r1 + 2 * x));
    __m128i second = pairs(at(r0 + 2 * x + 16), at(r1 + 2 * x + 16));
    if (mean) {
      first = _mm_srli_epi16(first, 2);
      second = _mm_srli_epi16(second, 2);
    }
    // The unsigned pack saturates a sum above 255 to 255.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(first, second));
  }
  for (; x < w; ++x) {
    uint32_t sum = uint32_t{r0[2 * x]} + r0[2 * x + 1] + r1[2 * x] + r1[2 * x + 1];
    if (mean) sum /= 4;
    out[x] = static_cast<uint8_t>(std::min<uint32_t>(sum, 255));
  }
}

}  // namespace

// Width and height are those of the result; the input is bin times larger both ways, and the
// result is packed at the start of the same buffer. 16-bit pixels are averaged whatever bAveraging
// says; 8-bit ones are summed and clamped unless it is set. A null frame8 ends the call even for
// 16-bit data.
void CImgProc::SoftBin(uint8_t* frame8, uint16_t* frame16, int width, int height, int bin,
                       bool use_16bit) {
  if (bin <= 1 || !frame8 || width <= 0 || height <= 0) return;
  if (use_16bit && !frame16) return;
  const size_t n = static_cast<size_t>(bin), w = static_cast<size_t>(width);
  const size_t input_width = n * w;
  if (use_16bit && bin == 2) {
    for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
      const uint16_t* top = frame16 + 2 * y * input_width;
      bin2x2_row16(top, top + input_width, frame16 + y * w, w);
    }
    return;
  }
  if (!use_16bit && bin == 2) {
    for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
      const uint8_t* top = frame8 + 2 * y * input_width;
      bin2x2_row8(top, top + input_width, frame8 + y * w, w, bAveraging);
    }
    return;
  }
  // Going in output order keeps this correct in place: with bin 3 and width 4, output pixel (2, 1)
  // goes to index 6 while its block starts at 3 * 12 + 6 = 42, so a write does not reach input
  // still to be read.
  for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
    for (size_t x = 0; x < w; ++x) {
      const size_t top_left = n * y * input_width + n * x;
      uint32_t sum = 0;
      for (size_t dy = 0; dy < n; ++dy) {
        const size_t row = top_left + dy * input_width;
        for (size_t dx = 0; dx < n; ++dx)
          sum += use_16bit ? frame16[row + dx] : frame8[row + dx];
      }
      if (use_16bit) {
        frame16[y * w + x] = static_cast<uint16_t>(std::min<uint32_t>(sum / (n * n), 65535));
      } else {
        if (bAveraging) sum /= static_cast<uint32_t>(n * n);
        frame8[y * w + x] = static_cast<uint8_t>(std::min<uint32_t>(sum, 255));
      }
    }
  }
}

// Bins a Bayer frame so that the result is again a Bayer frame: each output pixel gathers bin x
// bin input pixels of its own colour, which lie two apart. Size, in-place packing and the rule for
// averaging are as in SoftBin.
void CImgProc::SoftBinColor(uint8_t* frame8, uint16_t* frame16, int width, int height, int bin,
                            bool use_16bit) {
  if (bin <= 1 || !frame8 || width <= 0 || height <= 0) return;
  if (use_16bit && !frame16) return;
  const int64_t n = bin, W = width, H = height;
  const int64_t input_width = n * W, input_height = n * H;
  // The last one or two columns and rows are left to the edge rule. With bin 2 and width 8, output
  // column 7 would start at input column 15 and also want 17, outside the 16 there are.
  const int64_t main_width = ((W - 1) / 2) * 2, main_height = ((H - 1) / 2) * 2;
  // For bin 2 this is 3: output column 1 takes input columns 3 and 5, while column 0 takes 0 and
  // 2. Being odd, it preserves the colour's column parity; rows work alike.
  const int64_t odd_step = 1 + (n & ~int64_t{1});
  const auto sample = [&](int64_t index) -> uint32_t {
    return use_16bit ? frame16[index] : frame8[index];
  };
  for (int64_t y = 0; y < H; ++y) {
    for (int64_t x = 0; x < W; ++x) {
      uint32_t value = 0;
      if (x < main_width && y < main_height) {
        // The first column (row) at or after n*x (n*y) that has the parity of x (y).
        const int64_t x0 = (x / 2) * 2 * n + (x % 2) * odd_step;
        const int64_t y0 = (y / 2) * 2 * n + (y % 2) * odd_step;
        uint32_t sum = 0;
        for (int64_t a = 0; a < n; ++a)
          for (int64_t b = 0; b < n; ++b) sum += sample((y0 + 2 * a) * input_width + x0 + 2 * b);
        if (use_16bit)
          value = std::min<uint32_t>(sum / static_cast<uint32_t>(n * n), 65535);
        else
          value = std::min<uint32_t>(bAveraging ? sum / static_cast<uint32_t>(n * n) : sum, 255);
      } else {
        // Edge pixels: the same-colour pixels of their own 2n x 2n input cell that lie inside
        // the frame.
        const int64_t x0 = (x / 2) * 2 * n + (x % 2);
        const int64_t y0 = (y / 2) * 2 * n + (y % 2);
        uint32_t sum = 0, taken = 0;
        for (int64_t a = 0; a < n; ++a) {
          const int64_t row = y0 + 2 * a;
          if (row >= input_height) break;
          for (int64_t b = 0; b < n; ++b) {
            const int64_t column = x0 + 2 * b;
            if (column >= input_width) break;
            sum += sample(row * input_width + column);
            ++taken;
          }
        }
        // Fewer than bin x bin pixels may have been found: with bin 2 and width 7, output column 6
        // starts at input column 12 and has no column 14. Without averaging the mean is scaled up
        // to the full count, so a mean of 30 counts as 120 and the edge keeps the brightness of
        // the rest.
        const uint32_t mean = taken ? sum / taken : 0;
        if (use_16bit)
          value = std::min<uint32_t>(mean, 65535);
        else
          value = std::min<uint32_t>(bAveraging ? mean : mean * static_cast<uint32_t>(n * n), 255);
      }
      if (use_16bit)
        frame16[y * W + x] = static_cast<uint16_t>(value);
      else
        frame8[y * W + x] = static_cast<uint8_t>(value);
    }
  }
}

namespace {

// Every pixel through the table, eight at a time: their values are read before any of them is
// written, so the lookups wait for no store and overlap.
template <typename Pixel>
void apply_table(Pixel* __restrict frame, const Pixel* __restrict table, size_t n) {
  // Pixel values index the table directly, so it needs an entry for each possible value, and it
  // must not overlap the frame.
  constexpr size_t kGroup = 8;
  size_t i = 0;
  for (; i + kGroup <= n; i += kGroup) {
    Pixel v[kGroup];
    for (size_t k = 0; k < kGroup; ++k) v[k] = frame[i + k];
    for (size_t k = 0; k < kGroup; ++k) frame[i + k] = table[v[k]];
  }
  for (; i < n; ++i) frame[i] = table[frame[i]];
}

}  // namespace

// The table needs 256 entries. Null pointers or empty sizes leave the frame unchanged.
void CImgProc::ApplyLUT8(uint8_t* frame, const uint8_t* table, int width, int height) {
  if (!frame || !table || width <= 0 || height <= 0) return;
  apply_table(frame, table, static_cast<size_t>(width) * static_cast<size_t>(height));
}

void CImgProc::Unpack12(const uint16_t* source, uint16_t* destination, size_t count) {
  // The frame is unpacked as it is received, at the pace of the copy: 32 words a step on
  // processors with 256-bit integer vectors (the baseline build asks at run time), else eight.
  static const bool wide = __builtin_cpu_supports("avx2");
  // Each stage takes up where the previous one stopped: of 45 words the wide pass does 32, the
  // next loop 8, and the last one 5.
  size_t i = wide ? unpack12_wide(source, destination, count) : 0;
  const __m128i high_nibble = _mm_set1_epi16(0x0F00);
  for (; i + 8 <= count; i += 8) {
    const __m128i w = load(source + i);
    store(destination + i, _mm_or_si128(_mm_slli_epi16(w, 8), _mm_srli_epi16(_mm_and_si128(w, high_nibble), 4)));
  }
  for (; i < count; ++i) {
    const uint16_t w = source[i];
    destination[i] = static_cast<uint16_t>(((w & 0x00FF) << 8) | ((w & 0x0F00) >> 4));
  }
}

// Word i goes to count - 1 - i, giving in one pass what Unpack12 followed by a full reversal
// would. The buffers must not overlap, since writing starts at the far end while reading starts at
// the near one.
void CImgProc::Unpack12Reversed(const uint16_t* source, uint16_t* destination, size_t count) {
  static const bool wide = __builtin_cpu_supports("avx2");
  size_t i = wide ? unpack12_reversed_wide(source, destination, count) : 0;
  const __m128i high_nibble = _mm_set1_epi16(0x0F00);
  for (; i + 8 <= count; i += 8) {
    const __m128i w = load(source + i);
    store(destination + count - i - 8,
          reverse_words(_mm_or_si128(_mm_slli_epi16(w, 8), _mm_srli_epi16(_mm_and_si128(w, high_nibble), 4))));
  }
  for (; i < count; ++i) {
    const uint16_t w = source[i];
    destination[count - 1 - i] = static_cast<uint16_t>(((w & 0x00FF) << 8) | ((w & 0x0F00) >> 4));
  }
}

// Folds unpacking into the lookup: entry 0x0ABC holds table16[0xBCA0]. Both tables have 65536
// entries, and words that differ only in their top four bits share a result.
void CImgProc::PackedWordTable(const uint16_t* table16, uint16_t* word_table) {
  for (uint32_t w = 0; w < 65536; ++w) word_table[w] = table16[((w & 0x00FF) << 8) | ((w & 0x0F00) >> 4)];
}

namespace {

// Four words looked up into the low 64 bits of a vector, in order or (reversed) backwards.
// The four come in one 64-bit read and go out through the vector unit: the table reads alone
// are left to the load ports, which bound this pass.
template <bool reversed>
__m128i map_four(const uint16_t* __restrict s, const uint16_t* __restrict t) {
  // memcpy permits a source that is not aligned to 8 bytes. On this little-endian platform the
  // lowest 16 bits are s[0], so a shift by 16 * k picks word k, or word 3 - k when reversed.
  uint64_t words;
  std::memcpy(&words, s, sizeof words);
  const auto word = [words](int k) { return static_cast<uint16_t>(words >> (16 * (reversed ? 3 - k : k))); };
  __m128i v = _mm_cvtsi32_si128(t[word(0)]);
  v = _mm_insert_epi16(v, t[word(1)], 1);
  v = _mm_insert_epi16(v, t[word(2)], 2);
  v = _mm_insert_epi16(v, t[word(3)], 3);
  return v;
}

template <bool reversed>
void unpack12_mapped(const uint16_t* source, uint16_t* destination, size_t count, const uint16_t* table) {
  const uint16_t* __restrict s = source;
  const uint16_t* __restrict t = table;
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i first = map_four<reversed>(s + i, t), second = map_four<reversed>(s + i + 4, t);
    // Reversal has to swap the groups as well as the words in them: words 0 to 7 come as 3 2 1 0
    // and 7 6 5 4, and the second group goes first to give 7 down to 0.
    if (reversed)
      store(destination + count - i - 8, _mm_unpacklo_epi64(second, first));
    else
      store(destination + i, _mm_unpacklo_epi64(first, second));
  }
  for (; i < count; ++i) destination[reversed ? count - 1 - i : i] = t[s[i]];
}

}  // namespace

// A lookup per word, from an 8 KB hot table: faster here than gathers.
void CImgProc::Unpack12Mapped(const uint16_t* source, uint16_t* destination, size_t count,
                              const uint16_t* word_table) {
  // word_table comes from PackedWordTable; the result equals Unpack12 followed by ApplyLUT16 with
  // the table it was built from. Words up to 0x0FFF touch its first 4096 entries.
  unpack12_mapped<false>(source, destination, count, word_table);
}

void CImgProc::Unpack12MappedReversed(const uint16_t* source, uint16_t* destination, size_t count,
                                      const uint16_t* word_table) {
  unpack12_mapped<true>(source, destination, count, word_table);
}

// The table needs 65536 entries, as a pixel may hold any 16-bit value.
void CImgProc::ApplyLUT16(uint16_t* frame, const uint16_t* table, int width, int height) {
  if (!frame || !table || width <= 0 || height <= 0) return;
  apply_table(frame, table, static_cast<size_t>(width) * static_cast<size_t>(height));
}

void CImgProc::SubtractDark(uint8_t* frame, int width, int height, int offset,
                            const uint8_t* dark) {
  if (!frame || !dark || width <= 0 || height <= 0) return;
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  // Limiting the offset to a byte's range loses nothing, since 255 already takes any pixel to the
  // far end. It is split into an amount to add and one to take, at least one of them zero, because
  // the byte operations are unsigned.
  const int clamped = std::clamp(offset, -255, 255);
  const __m128i add = _mm_set1_epi8(static_cast<char>(std::max(clamped, 0)));
  const __m128i take = _mm_set1_epi8(static_cast<char>(std::max(-clamped, 0)));
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    // Saturating byte arithmetic: p - d is 0 when the dark value is above the pixel, and the
    // offset never carries past 255 or below 0.
    const __m128i difference = _mm_subs_epu8(load(frame + i), load(dark + i));
    store(frame + i, _mm_subs_epu8(_mm_adds_epu8(difference, add), take));
  }
  for (; i < n; ++i) {
    // The difference is floored at 0 before the offset is added, as in the vector loop: a pixel of
    // 50 over a dark value of 60 with offset 5 gives 5, not 0.
    const int v = frame[i] > dark[i] ? frame[i] - dark[i] : 0;
    frame[i] = static_cast<uint8_t>(std::clamp(v + clamped, 0, 255));
  }
}

// Flips in place. The size checks sit in the two functions it forwards to; the flags mean what
// they do in flip_copy.
void CImgProc::FlipImage(void* frame, int width, int height, bool use_16bit, bool column_flip,
                         bool row_flip) {
  if (!frame) return;
  if (use_16bit)
    FlipImage16(static_cast<uint16_t*>(frame), width, height, column_flip, row_flip);
  else
    FlipImage8(static_cast<uint8_t*>(frame), width, height, column_flip, row_flip);
}

void CImgProc::FlipCopy(const void* source, void* destination, int width, int height, bool use_16bit,
                        bool column_flip, bool row_flip) {
  // Source and destination must be separate buffers, since rows are copied or reversed straight
  // across.
  if (!source || !destination || width <= 0 || height <= 0) return;
  if (use_16bit)
    flip_copy(static_cast<const uint16_t*>(source), static_cast<uint16_t*>(destination), width, height,
              column_flip, row_flip);
  else
    flip_copy(static_cast<const uint8_t*>(source), static_cast<uint8_t*>(destination), width, height,
              column_flip, row_flip);
}

void CImgProc::FlipImage8(uint8_t* frame, int width, int height, bool column_flip, bool row_flip) {
  if (!frame || width <= 0 || height <= 0) return;
  flip(frame, width, height, column_flip, row_flip);
}

void CImgProc::FlipImage16(uint16_t* frame, int width, int height, bool column_flip,
                           bool row_flip) {
  if (!frame || width <= 0 || height <= 0) return;
  flip(frame, width, height, column_flip, row_flip);
}

void CImgProc::GetRegionColorStats(const void* raw, int left, int top, int region_width,
                                   int region_height, int frame_width, int frame_height,
                                   int* deviations, int* means, bool use_16bit) {
  if (!raw || !deviations || !means) return;
  const auto* p8 = static_cast<const uint8_t*>(raw);
  const auto* p16 = static_cast<const uint16_t*>(raw);
  // Fractional steps spread the ten samples over the region when its size is no multiple of ten:
  // for a width of 105 the step is 10.5, and sample 3 starts at column 31.
  const float step_x = static_cast<float>(region_width) / 10.0f;
  const float step_y = static_cast<float>(region_height) / 10.0f;

  // Calls f(colour, value) for the four pixels of each of the 100 sample blocks.
  const auto for_each_sample = [&](auto&& f) {
    for (int m = 0; m < 10; ++m) {
      for (int l = 0; l < 10; ++l) {
        const int px = left + static_cast<int>(static_cast<float>(l) * step_x);
        const int py = top + static_cast<int>(static_cast<float>(m) * step_y);
        for (int dy = 0; dy < 2; ++dy) {
          for (int dx = 0; dx < 2; ++dx) {
            const int x = px + dx, y = py + dy;
            // Sample pixels outside the frame are skipped one by one, so a region may hang over an
            // edge; the counts then shrink with it.
            if (x < 0 || y < 0 || x >= frame_width || y >= frame_height) continue;
            const size_t index = static_cast<size_t>(y) * static_cast<size_t>(frame_width) +
                                 static_cast<size_t>(x);
            // The colour follows from the parity of the frame coordinates, not of those within the
            // region, so the region may start on an odd column or row. The pattern is the one
            // SetBayerMode stored, without UpdatePattern's changes for flips.
            const int colour = aiRawPattern[static_cast<size_t>((x & 1) + 2 * (y & 1))];
            f(colour, index);
          }
        }
      }
    }
  };

  int64_t sums[3] = {}, counts[3] = {};
  for_each_sample([&](int colour, size_t index) {
    sums[colour] += use_16bit ? p16[index] : p8[index];
    ++counts[colour];
  });
  int64_t mean[3];
  for (int c = 0; c < 3; ++c) {
    // 16-bit sums are brought to the 8-bit scale, so the results of both depths are comparable.
    if (use_16bit) sums[c] >>= 8;
    // The extra 1 avoids a division by zero when a colour has no samples, at the price of a
    // slightly low mean: 100 reds of 200 give 20000 / 101 = 198.
    mean[c] = sums[c] / (counts[c] + 1);
    means[c] = static_cast<int>(std::min<int64_t>(mean[c], 255));
  }

  int64_t spread[3] = {}, taken[3] = {};
  // A second pass is needed because the distances are taken from the finished means.
  for_each_sample([&](int colour, size_t index) {
    const int64_t value = use_16bit ? (p16[index] >> 8) : p8[index];
    spread[colour] += std::llabs(value - mean[colour]);
    ++taken[colour];
  });
  // Reports ten times the mean absolute deviation, which keeps one decimal in an integer. With 50
  // reds of 150 and 50 of 250 the mean is 198, the distances add up to 5000, and the result is
  // 50000 / 101 = 495.
  for (int c = 0; c < 3; ++c) deviations[c] = static_cast<int>(spread[c] * 10 / (taken[c] + 1));
}
