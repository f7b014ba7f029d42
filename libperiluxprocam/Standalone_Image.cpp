// The image functions that need no camera: demosaic or expansion of a raw frame into a
// bottom-up colour image, a focus measure, and a one-shot white balance applied in place.
// They keep no state and work on the caller's buffers only.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "libperiluxprocam/Frame_Helpers.h"
#include "libperiluxprocam/Image_Pipeline.h"
#include "libperiluxprocam/Model_Registry.h"
#include "libperiluxprocam/periluxprocam.h"

namespace {

using zel::MakeFourCC;

// Rounds a row's byte count up to a multiple of four: 5 pixels of 3 bytes take 15 bytes and occupy
// 16.
size_t pad4(size_t bytes) { return (bytes + 3) & ~size_t{3}; }

// The monochrome expansion: rows in input order.
void expand_mono(int w, int h, const void* input, void* output, unsigned in_bits,
                 unsigned out_bits) {
  const auto W = static_cast<size_t>(w);
  // Up to 8 bits the input is one byte per sample, and just the 24 and 32 bit outputs are written;
  // another out_bits leaves the output untouched.
  if (in_bits <= 8) {
    const auto* in = static_cast<const uint8_t*>(input);
    auto* out = static_cast<uint8_t*>(output);
    if (out_bits == 24) {
      const size_t stride = pad4(W * 3);
      for (int y = 0; y < h; ++y) {
        uint8_t* o = out + static_cast<size_t>(y) * stride;
        for (size_t x = 0; x < W; ++x, o += 3) o[0] = o[1] = o[2] = in[y * W + x];
      }
    } else if (out_bits == 32) {
      // Four bytes per pixel need no row padding, so one running index covers the whole image.
      for (size_t i = 0; i < W * static_cast<size_t>(h); ++i) {
        out[4 * i] = out[4 * i + 1] = out[4 * i + 2] = in[i];
        out[4 * i + 3] = 0;
      }
    }
    return;
  }
  if (in_bits >= 16) return;
  const auto* in = static_cast<const uint16_t*>(input);
  // Drops the low bits so that full scale lands on 255: a 12-bit sample shifts by 4, and 4095
  // becomes 255.
  const unsigned shift = in_bits - 8;
  switch (out_bits) {
    case 24: {
      auto* out = static_cast<uint8_t*>(output);
      const size_t stride = pad4(W * 3);
      for (int y = 0; y < h; ++y) {
        uint8_t* o = out + static_cast<size_t>(y) * stride;
        for (size_t x = 0; x < W; ++x, o += 3)
          o[0] = o[1] = o[2] = static_cast<uint8_t>(in[y * W + x] >> shift);
      }
      break;
    }
    case 32: {
      auto* out = static_cast<uint8_t*>(output);
      for (size_t i = 0; i < W * static_cast<size_t>(h); ++i) {
        out[4 * i] = out[4 * i + 1] = out[4 * i + 2] = static_cast<uint8_t>(in[i] >> shift);
        out[4 * i + 3] = 0;
      }
      break;
    }
    case 48: {
      // The stride is counted in bytes, so the row start is found through a byte pointer and only
      // then viewed as 16-bit samples. Values are copied unscaled: 12-bit input still ends at
      // 4095.
      auto* out = static_cast<uint8_t*>(output);
      const size_t stride = pad4(W * 6);
      for (int y = 0; y < h; ++y) {
        auto* o = reinterpret_cast<uint16_t*>(out + static_cast<size_t>(y) * stride);
        for (size_t x = 0; x < W; ++x, o += 3) o[0] = o[1] = o[2] = in[y * W + x];
      }
      break;
    }
    case 64: {
      auto* out = static_cast<uint16_t*>(output);
      for (size_t i = 0; i < W * static_cast<size_t>(h); ++i) {
        out[4 * i] = out[4 * i + 1] = out[4 * i + 2] = in[i];
        out[4 * i + 3] = 0;
      }
      break;
    }
    default:
      break;
  }
}

// Maps the colour filter code to the pattern number that the demosaic functions take as their
// first argument.
int bayer_order(unsigned fourcc) {
  if (fourcc == MakeFourCC('R', 'G', 'G', 'B')) return 1;
  if (fourcc == MakeFourCC('B', 'G', 'G', 'R')) return 2;
  if (fourcc == MakeFourCC('G', 'R', 'B', 'G')) return 3;
  return 0;  // "GBRG" and every other code
}

}  // namespace

void Zelcam_deBayerV2(unsigned nFourCC, int nW, int nH, const void* input, void* output,
                      unsigned char nBitDepth, unsigned char nBitCount) {
  if (nW <= 0 || nH <= 0 || !input || !output) return;
  // Packed YUV is handled before the depth checks, and neither nBitDepth nor nBitCount affects it:
  // the result is 24-bit.
  if (nFourCC == MakeFourCC('Y', 'U', 'Y', '2') || nFourCC == MakeFourCC('Y', 'U', 'Y', 'V')) {
    zel::Yuv422ToRgb24(static_cast<const uint8_t*>(input), static_cast<uint8_t*>(output),
                       static_cast<uint32_t>(nW), static_cast<uint32_t>(nH));
    return;
  }
  if (nFourCC == MakeFourCC('Y', 'Y', 'Y', 'Y')) {
    expand_mono(nW, nH, input, output, nBitDepth, nBitCount);
    return;
  }
  // The output is in blue, green, red order: the colour table of that byte order.
  uint8_t table[16];
  zel::FillBayerColourTable(table, true);
  const int p = bayer_order(nFourCC);
  // Eight-bit input goes straight to 24 or 32 bit output; for 48 or 64 nothing is written.
  if (nBitDepth == 8) {
    if (nBitCount == 24 || nBitCount == 32)
      zel::StandaloneDemosaic8(p, table, nW, nH, static_cast<const uint8_t*>(input),
                               static_cast<uint8_t*>(output), nBitCount == 24 ? 3 : 4);
    return;
  }
  if (nBitDepth < 9 || nBitDepth > 16) return;
  if (nBitCount != 24 && nBitCount != 32 && nBitCount != 48 && nBitCount != 64) return;
  const unsigned channels = (nBitCount == 24 || nBitCount == 48) ? 3 : 4;
  const auto* in = static_cast<const uint16_t*>(input);
  if (nBitCount == 48 || nBitCount == 64) {
    zel::StandaloneDemosaic(p, table, nW, nH, in, static_cast<uint16_t*>(output), nBitDepth,
                            channels);
    return;
  }
  // Deep samples to 8 bits through a wide image; its unwritten fourth samples are 0.
  const size_t row = (static_cast<size_t>(nW) * channels + 1) & ~size_t{1};
  std::vector<uint16_t> wide(row * static_cast<size_t>(nH), 0);
  zel::StandaloneDemosaic(p, table, nW, nH, in, wide.data(), nBitDepth, channels);
  zel::NarrowSamplesTo8(wide.data(), static_cast<uint8_t*>(output), nW, nH,
                        static_cast<int>(channels), nBitDepth);
}

void Zelcam_deBayer(unsigned nFourCC, int nW, int nH, const void* input, void* output,
                    unsigned char nBitDepth) {
  Zelcam_deBayerV2(nFourCC, nW, nH, input, output, nBitDepth, 24);
}

// Returns the variance of brightness over a centred window one fifth of the image wide and high.
// Sharper detail spreads the values and raises the result, while a flat window gives 0.
// Unsupported input also gives 0.
double Zelcam_calc_ClarityFactor(const void* pImageData, int bits, unsigned nImgWidth,
                                 unsigned nImgHeight) {
  // Five is the smallest side whose fifth is not zero, and the window's sides are divisors below.
  if (!pImageData || nImgWidth <= 4 || nImgHeight <= 4) return 0.0;
  if (bits != 8 && bits != 24 && bits != 32) return 0.0;
  const uint64_t w5 = nImgWidth / 5, h5 = nImgHeight / 5;
  // Centres the window: at a width of 1920 it is 384 wide and starts at column 768.
  const uint64_t left = (nImgWidth - w5) / 2, top = (nImgHeight - h5) / 2;
  const uint64_t stride = (uint64_t{nImgWidth} * static_cast<unsigned>(bits) + 31) / 32 * 4;
  const auto* image = static_cast<const uint8_t*>(pImageData);
  const zel::Library_Tables& t = zel::library_tables();
  auto value = [&](uint64_t x, uint64_t y) -> int {
    const uint8_t* p = image + y * stride + x * static_cast<unsigned>(bits) / 8;
    if (bits == 8) return p[0];
    // Pixels are stored blue, green, red, hence the red table is indexed with p[2]. The weighted
    // sum is truncated to a whole number.
    return static_cast<int>(t.luma_r[p[2]] + t.luma_g[p[1]] + t.luma_b[p[0]]);
  };
  double sum = 0;
  for (uint64_t y = top; y < top + h5; ++y)
    for (uint64_t x = left; x < left + w5; ++x) sum += value(x, y);
  const double mean = sum / static_cast<double>(w5) / static_cast<double>(h5);
  // The mean must be complete before deviations can be summed, so the window is read a second
  // time.
  double squares = 0;
  for (uint64_t y = top; y < top + h5; ++y) {
    for (uint64_t x = left; x < left + w5; ++x) {
      const double d = value(x, y) - mean;
      squares += d * d;
    }
  }
  return squares / static_cast<double>(w5) / static_cast<double>(h5);
}

namespace {

// Averages the three channels over the rectangle, derives one gain per channel that brings the
// outer two to the middle one, and applies the gains to the whole image through lookup tables.
// Returns 0 when the image was rewritten and 1 when it was left untouched.
template <typename Sample>
int awb_once(Sample* image, int width, int height, int left, int top, int right, int bottom,
             unsigned max) {
  const size_t stride_bytes = (static_cast<size_t>(width) * 3 * sizeof(Sample) * 8 + 31) / 32 * 4;
  auto row = [&](int picture_row) {
    // The image is bottom-up: picture row 0 is the last row in memory.
    return reinterpret_cast<Sample*>(reinterpret_cast<uint8_t*>(image) +
                                     static_cast<size_t>(height - 1 - picture_row) * stride_bytes);
  };
  // Right and bottom are exclusive. After clipping to the image, an empty rectangle returns before
  // its area is used as a divisor.
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, width);
  bottom = std::min(bottom, height);
  if (right <= left || bottom <= top) return 1;
  double sums[3] = {0, 0, 0};
  for (int y = top; y < bottom; ++y) {
    const Sample* p = row(y) + static_cast<size_t>(left) * 3;
    for (int x = left; x < right; ++x, p += 3)
      for (int c = 0; c < 3; ++c) sums[c] += p[c];
  }
  const double n = double(right - left) * double(bottom - top);
  const double c0 = sums[0] / n, c1 = sums[1] / n, c2 = sums[2] / n;
  // A colour without light has no gain to bring it to green: the image stays as it is.
  if (c0 <= 0 || c2 <= 0) return 1;
  const double tiny = std::ldexp(1.0, -23);
  const double c2p = (c2 <= tiny || c0 <= tiny) ? 1e-10 : c2;
  // Ratios to green are held in units of 1/256. Averages of 50, 75 and 150 give m = 384 and o =
  // 128.
  const double mr = 256.0 * c1 / c0, orr = 256.0 * c1 / c2p;
  // Converting a double beyond the int range is undefined, so it is tested first; the negated form
  // also catches NaN.
  if (!(mr < INT_MAX) || !(orr < INT_MAX)) return 1;
  const int m = static_cast<int>(mr), o = static_cast<int>(orr);
  // A ratio truncated to 0 could not serve as a divisor below, and 256 for both means the channels
  // already match.
  if (m <= 0 || o <= 0 || (m == 256 && o == 256)) return 1;
  // Each branch divides by the smallest of m, 256 and o, so the lowest gain is 1 and no channel is
  // darkened; a sample at max therefore stays at max. With m = 384 and o = 128 the gains are 3, 2
  // and 1, which bring averages of 50, 75 and 150 all to 150.
  double gains[3];
  if (o >= 256 && m > 256) {
    gains[0] = m / 256.0;
    gains[1] = 1;
    gains[2] = o / 256.0;
  } else if (o >= 256) {
    gains[0] = 1;
    gains[1] = 256.0 / m;
    gains[2] = static_cast<double>(o) / m;
  } else if (o < m) {
    gains[0] = static_cast<double>(m) / o;
    gains[1] = 256.0 / o;
    gains[2] = 1;
  } else {
    gains[0] = 1;
    gains[1] = 256.0 / m;
    gains[2] = static_cast<double>(o) / m;
  }
  std::vector<Sample> tables(3 * (size_t{max} + 1));
  for (int c = 0; c < 3; ++c) {
    Sample* table = tables.data() + static_cast<size_t>(c) * (max + 1);
    // Products are rounded down and capped at max: in 8 bits, a gain of 3 turns 50 into 150 and
    // 100 into 255.
    for (unsigned v = 0; v <= max; ++v)
      table[v] = static_cast<Sample>(std::min<double>(std::floor(gains[c] * v), max));
  }
  // The rectangle only supplied the averages; the correction covers every pixel. Padding bytes at
  // the row ends are not touched.
  for (int y = 0; y < height; ++y) {
    Sample* p = row(y);
    for (int x = 0; x < width; ++x, p += 3)
      for (int c = 0; c < 3; ++c)
        p[c] = tables[static_cast<size_t>(c) * (max + 1) + std::min<unsigned>(p[c], max)];
  }
  return 0;
}

}  // namespace

extern "C" int DllAwbOnce(void* image, int width, int height, int left, int top, int right,
                          int bottom, int bits) {
  if (!image || width <= 0 || height <= 0 || bits > 16) return 1;
  // Depths of 9 to 16 bits use 16-bit samples with a matching ceiling, for example 4095 for 12
  // bits; anything lower is treated as 8-bit.
  if (bits > 8)
    return awb_once(static_cast<uint16_t*>(image), width, height, left, top, right, bottom,
                    (1u << bits) - 1u);
  return awb_once(static_cast<uint8_t*>(image), width, height, left, top, right, bottom, 255);
}
