// The output stage of every frame pass: narrowing of wide samples to 8 bits, the resize from
// the processed to the delivered size, and the transform of the output image (flips,
// negative, rotations).
//
// Images are rows in buffer order; 8-bit rows are padded to a multiple of 4 bytes, 16-bit
// rows to an even number of samples. No routine reads or writes a padding byte of a row, nor
// anything outside either image.

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "libperiluxprocam/Image_Pipeline.h"
#include "libperiluxprocam/Zelcam_Log.h"

namespace zel {
namespace {

// Row pitch in samples of `width` pixels of `spp` samples.
template <typename T>
size_t row_pitch(uint32_t width, unsigned spp) {
  const size_t samples = static_cast<size_t>(width) * spp;
  if constexpr (sizeof(T) == 1)
    return (samples + 3) & ~size_t{3};
  else
    return (samples + 1) & ~size_t{1};
}

}  // namespace

bool CpuHasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2") != 0;
  return has;
}

// ---------------------------------------------------------------- narrowing

void NarrowSamplesTo8(const uint16_t* input, uint8_t* output, int width, int height, int channels,
                      int bits) {
  if (!input || !output || width <= 0 || height <= 0 || channels <= 0) return;
  const int shift = std::clamp(bits - 8, 0, 8);
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(channels);
  const size_t in_stride = (count + 1) & ~size_t{1};
  const size_t out_stride = (count + 3) & ~size_t{3};
  // Forward, sample by sample: the same buffer may hold both, the output never overtakes the
  // input (each output row starts no later than its input row).
  for (int y = 0; y < height; ++y) {
    const uint16_t* in = input + static_cast<size_t>(y) * in_stride;
    uint8_t* out = output + static_cast<size_t>(y) * out_stride;
    size_t i = 0;
    // Sixteen samples a step, read before the step writes: the 16 bytes written end where
    // the next step's input begins at the earliest, so a shared buffer stays intact.
    const __m128i count_reg = _mm_cvtsi32_si128(shift);
    const __m128i low_byte = _mm_set1_epi16(0xFF);
    for (; i + 16 <= count; i += 16) {
      __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
      __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 8));
      // Cut to 8 bits as the scalar form does: the low byte of each shifted word.
      lo = _mm_and_si128(_mm_srl_epi16(lo, count_reg), low_byte);
      hi = _mm_and_si128(_mm_srl_epi16(hi, count_reg), low_byte);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
    for (; i < count; ++i) out[i] = static_cast<uint8_t>(in[i] >> shift);
  }
}

// ---------------------------------------------------------------- resize

namespace {

// Shrinks every row of `w` pixels to `W` (W < w): each output pixel is the truncated mean,
// sample by sample, of the k = w / W source pixels from (w mod W) / 2 + k x on. Pixels of
// any size, RGB24 among them.
template <typename T>
void ShrinkRowsRgb24(uint32_t w, uint32_t W, uint32_t h, T* out, const T* in, unsigned spp) {
  const uint32_t k = w / W;
  const uint32_t first = (w % W) / 2;
  const size_t is = row_pitch<T>(w, spp), os = row_pitch<T>(W, spp);
  for (uint32_t y = 0; y < h; ++y) {
    const T* src = in + y * is;
    T* dst = out + y * os;
    for (uint32_t x = 0; x < W; ++x) {
      const T* p = src + static_cast<size_t>(first + k * x) * spp;
      for (unsigned c = 0; c < spp; ++c) {
        uint64_t sum = 0;
        for (uint32_t j = 0; j < k; ++j) sum += p[static_cast<size_t>(j) * spp + c];
        dst[static_cast<size_t>(x) * spp + c] = static_cast<T>(sum / k);
      }
    }
  }
}

// Stretches `h` rows of `W` pixels at the start of `img` to `H` rows (H > h), in place: row i
// is source row i / k when i mod k = 0, else the truncated mean of source rows i / k and
// i / k + 1 (the last source row standing in for a row beyond it), k = H / h. Rows are made
// from the last to the first, and every row made reads only source rows at or above its own
// index, which are still as they came.
template <typename T>
void StretchRowsVertical(uint32_t h, uint32_t H, uint32_t W, T* img, unsigned spp) {
  const uint32_t k = H / h;
  const size_t stride = row_pitch<T>(W, spp);
  const size_t n = static_cast<size_t>(W) * spp;
  for (uint32_t i = H; i-- > 0;) {
    const uint32_t a = std::min(i / k, h - 1);
    T* dst = img + i * stride;
    const T* ra = img + a * stride;
    if (i % k == 0 || a == h - 1) {
      if (dst != ra) std::memmove(dst, ra, n * sizeof(T));
      continue;
    }
    const T* rb = img + (a + 1) * stride;
    for (size_t j = 0; j < n; ++j) dst[j] = static_cast<T>((uint32_t{ra[j]} + rb[j]) >> 1);
  }
}

// Nearest-pixel scaling for the sizes the averaging forms do not take.
template <typename T>
void nearest(uint32_t W, uint32_t H, uint32_t w, uint32_t h, T* out, const T* in, unsigned spp) {
  const size_t is = row_pitch<T>(w, spp), os = row_pitch<T>(W, spp);
  for (uint32_t y = 0; y < H; ++y) {
    const T* src = in + static_cast<size_t>(static_cast<uint64_t>(y) * h / H) * is;
    T* dst = out + static_cast<size_t>(y) * os;
    for (uint32_t x = 0; x < W; ++x) {
      const T* p = src + static_cast<size_t>(static_cast<uint64_t>(x) * w / W) * spp;
      std::copy(p, p + spp, dst + static_cast<size_t>(x) * spp);
    }
  }
}

}  // namespace

template <typename Sample>
void ResizeImageRows(uint32_t W, uint32_t H, uint32_t w, uint32_t h, Sample* out, const Sample* in,
                     unsigned spp) {
  if (!out || !in || W == 0 || H == 0 || w == 0 || h == 0 || spp == 0) return;
  if (W == w && H == h) {
    if (out != in) std::memcpy(out, in, row_pitch<Sample>(W, spp) * H * sizeof(Sample));
    return;
  }
  if (out == in) return;  // only the same size may be "resized" in place
  if (W < w && H == h) {
    ShrinkRowsRgb24(w, W, h, out, in, spp);
  } else if (W < w && H > h) {
    ShrinkRowsRgb24(w, W, h, out, in, spp);
    StretchRowsVertical(h, H, W, out, spp);
  } else if (W == w && H > h) {
    const size_t bytes = row_pitch<Sample>(W, spp) * h * sizeof(Sample);
    std::memcpy(out, in, bytes);
    StretchRowsVertical(h, H, W, out, spp);
  } else {
    nearest(W, H, w, h, out, in, spp);
  }
}

template void ResizeImageRows<uint8_t>(uint32_t, uint32_t, uint32_t, uint32_t, uint8_t*,
                                       const uint8_t*, unsigned);
template void ResizeImageRows<uint16_t>(uint32_t, uint32_t, uint32_t, uint32_t, uint16_t*,
                                        const uint16_t*, unsigned);

// ---------------------------------------------------------------- output transform

namespace {

// Pixels of N bytes, moved whole (fixed-size copies become plain register moves).
template <size_t N>
inline void swap_pixels(unsigned char* a, unsigned char* b) {
  unsigned char t[N];
  std::memcpy(t, a, N);
  std::memcpy(a, b, N);
  std::memcpy(b, t, N);
}

template <size_t N>
void mirror_row(unsigned char* row, uint32_t w) {
  for (uint32_t a = 0, b = w ? w - 1 : 0; a < b; ++a, --b) swap_pixels<N>(row + a * N, row + b * N);
}

template <size_t N>
void FlipImage(unsigned char* img, uint32_t w, uint32_t h, size_t stride) {
  for (uint32_t y = 0; y < h; ++y) mirror_row<N>(img + y * stride, w);
}

// Row i exchanged with row h - 1 - i, the `bytes` of each that hold pixels; an odd middle row
// stays.
void FlipRows(unsigned char* img, size_t bytes, uint32_t h, size_t stride) {
  for (uint32_t a = 0, b = h ? h - 1 : 0; a < b; ++a, --b)
    std::swap_ranges(img + a * stride, img + a * stride + bytes, img + b * stride);
}

// Pixel (y, x) exchanged with (h - 1 - y, w - 1 - x); an odd middle row is mirrored.
template <size_t N>
void Rotate180Image(unsigned char* img, uint32_t w, uint32_t h, size_t stride) {
  for (uint32_t y = 0; y < h / 2; ++y) {
    unsigned char* a = img + y * stride;
    unsigned char* b = img + (h - 1 - y) * stride + static_cast<size_t>(w - 1) * N;
    for (uint32_t x = 0; x < w; ++x, a += N, b -= N) swap_pixels<N>(a, b);
  }
  if (h & 1) mirror_row<N>(img + (h / 2) * stride, w);
}

// From `src` (w x h, pitch `ss`) into `dst` (h x w, pitch `ds`). Quarter turn to the left
// (90): dst row w - 1 - x, column y = src (y, x); to the right (270): dst row x, column
// h - 1 - y. Done in tiles so that both images are walked through the cache.
template <size_t N, bool Left>
void RotateQuarterImage(const unsigned char* src, size_t ss, uint32_t w, uint32_t h,
                        unsigned char* dst, size_t ds) {
  constexpr uint32_t kTile = 32;
  for (uint32_t y0 = 0; y0 < h; y0 += kTile) {
    const uint32_t y1 = std::min(h, y0 + kTile);
    for (uint32_t x0 = 0; x0 < w; x0 += kTile) {
      const uint32_t x1 = std::min(w, x0 + kTile);
      for (uint32_t y = y0; y < y1; ++y) {
        const unsigned char* s = src + y * ss;
        for (uint32_t x = x0; x < x1; ++x) {
          const size_t row = Left ? w - 1 - x : x;
          const size_t col = Left ? y : h - 1 - y;
          std::memcpy(dst + row * ds + col * N, s + static_cast<size_t>(x) * N, N);
        }
      }
    }
  }
}

// Calls fn.template operator()<N>() for the pixel sizes the outputs have: 1, 3 and 4 bytes
// (8-bit grey, RGB24, RGB32) and 2, 6 and 8 bytes (the same in 16-bit samples).
template <typename Fn>
bool by_pixel_size(size_t bytes, Fn&& fn) {
  switch (bytes) {
    case 1:
      fn.template operator()<1>();
      return true;
    case 2:
      fn.template operator()<2>();
      return true;
    case 3:
      fn.template operator()<3>();
      return true;
    case 4:
      fn.template operator()<4>();
      return true;
    case 6:
      fn.template operator()<6>();
      return true;
    case 8:
      fn.template operator()<8>();
      return true;
    default:
      return false;
  }
}

// ---- Negative: every byte complemented, or every 16-bit sample x to max - x. ----

void InvertImage8_16Byte(uint8_t* p, size_t n) {
  const __m128i ones = _mm_set1_epi8(static_cast<char>(0xFF));
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), _mm_xor_si128(v, ones));
  }
  for (; i < n; ++i) p[i] = static_cast<uint8_t>(~p[i]);
}

__attribute__((target("avx2"))) void InvertImage8_Avx2(uint8_t* p, size_t n) {
  const __m256i ones = _mm256_set1_epi8(static_cast<char>(0xFF));
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), _mm256_xor_si256(v, ones));
  }
  for (; i < n; ++i) p[i] = static_cast<uint8_t>(~p[i]);
}

void InvertSamples16_16Byte(uint16_t* p, size_t n, uint16_t max) {
  const __m128i top = _mm_set1_epi16(static_cast<short>(max));
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), _mm_sub_epi16(top, v));
  }
  for (; i < n; ++i) p[i] = static_cast<uint16_t>(max - p[i]);
}

__attribute__((target("avx2"))) void InvertSamples16_Avx2(uint16_t* p, size_t n, uint16_t max) {
  const __m256i top = _mm256_set1_epi16(static_cast<short>(max));
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), _mm256_sub_epi16(top, v));
  }
  for (; i < n; ++i) p[i] = static_cast<uint16_t>(max - p[i]);
}

}  // namespace

template <typename Sample>
template <typename T>
void ImagePipelineT<Sample>::transform_one(T* image, uint32_t w, uint32_t h) {
  const unsigned spp = bytesPerPixel;
  const size_t pixel = spp * sizeof(T);
  const size_t stride = row_pitch<T>(w, spp) * sizeof(T);
  auto* bytes = reinterpret_cast<unsigned char*>(image);

  const int flips = settings.flipBits;
  if (flips & 1) by_pixel_size(pixel, [&]<size_t N>() { FlipImage<N>(bytes, w, h, stride); });
  if (flips & 2) FlipRows(bytes, w * pixel, h, stride);

  if (settings.optionFlags & kOptionNegative) {
    const size_t n = static_cast<size_t>(w) * spp;
    for (uint32_t y = 0; y < h; ++y) {
      if constexpr (sizeof(T) == 1) {
        uint8_t* row = image + y * (stride / sizeof(T));
        avx2Kernels ? InvertImage8_Avx2(row, n) : InvertImage8_16Byte(row, n);
      } else {
        uint16_t* row = image + y * (stride / sizeof(T));
        const auto max = static_cast<uint16_t>((1u << sampleDepth) - 1u);
        avx2Kernels ? InvertSamples16_Avx2(row, n, max) : InvertSamples16_16Byte(row, n, max);
      }
    }
  }

  const uint32_t turn = settings.optionFlags;
  if (turn & kOptionRotate90 || (!(turn & kOptionRotate180) && turn & kOptionRotate270)) {
    const bool left = (turn & kOptionRotate90) != 0;
    const size_t source = stride * h;
    // The scratch image holds the largest image this pipeline delivers in either turn, and
    // grows for a larger one.
    if (geometryBuffer.size() < source) {
      const uint32_t big = std::max({w, h, maxWidth, maxHeight});
      const size_t room = std::max(source, row_pitch<T>(big, spp) * sizeof(T) * big);
      if (!geometryBuffer.allocate(room) && !geometryBuffer.allocate(source)) {
        ZEL_LOG_ERROR("%s: no memory for %zu bytes", "TransformOutput", source);
        return;
      }
    }
    std::memcpy(geometryBuffer.get(), bytes, source);
    const size_t turned = row_pitch<T>(h, spp) * sizeof(T);
    by_pixel_size(pixel, [&]<size_t N>() {
      if (left)
        RotateQuarterImage<N, true>(geometryBuffer.get(), stride, w, h, bytes, turned);
      else
        RotateQuarterImage<N, false>(geometryBuffer.get(), stride, w, h, bytes, turned);
    });
  } else if (turn & kOptionRotate180) {
    by_pixel_size(pixel, [&]<size_t N>() { Rotate180Image<N>(bytes, w, h, stride); });
  }
}

template <typename Sample>
void ImagePipelineT<Sample>::TransformOutput(uint8_t* out8, uint16_t* out16, uint32_t w,
                                             uint32_t h) {
  record(Pipeline_Stage::TransformOutput, 0, static_cast<int32_t>(h));
  if (w == 0 || h == 0) return;
  if (out8) transform_one(out8, w, h);
  if (out16) transform_one(out16, w, h);
}

template void ImagePipelineT<uint8_t>::TransformOutput(uint8_t*, uint16_t*, uint32_t, uint32_t);
template void ImagePipelineT<uint16_t>::TransformOutput(uint8_t*, uint16_t*, uint32_t, uint32_t);

}  // namespace zel
