// The kernels whose output is still a Bayer mosaic (8, 12 and 16 bits) and the conversion of
// packed YUV 4:2:2 to colour. Each output quad comes from the input quad alone (and, when
// sharpening, its same-colour neighbours), so whole rows can go through the vector steps;
// the scalar form below is the rule they follow.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "libVNTCameraSDK/src/isp/CameraISP.h"
#include "libVNTCameraSDK/src/isp/CameraISP_Steps.h"

namespace vnt {

using isp::Frame;
using isp::Raw_Store;

namespace {

// Constants that set one Bayer kernel apart from another; raw_to_raw picks them once and every
// later step reads its range from here. maxv follows the input depth, not the output depth, so the
// change of depth is left entirely to store.
struct Raw_Rule {
  int maxv;        // working range 0..maxv
  int pivot;       // of the contrast stretch
  int tone_depth;  // 8, 12 or 16: how a value goes through its tone table
  Raw_Store store;
};

// White balance, colour matrix, brightness and clamp of one quad (Gr, R, B, Gb).
void raw_quad(const int64_t v[4], const Frame& f, int64_t maxv, int32_t out[4]) {
  // Gains are fixed point with 128 as 1.0: a red of 200 with gR 192 gives 200 * 192 >> 7 = 300,
  // which the limit below cuts to 255 in an 8-bit frame.
  const int64_t gr_w = v[0] * f.gG >> 7, r_w = v[1] * f.gR >> 7;
  const int64_t b_w = v[2] * f.gB >> 7, gb_w = v[3] * f.gG >> 7;
  // The green average comes from the gained greens before their limit.
  const int64_t gm = std::min(maxv, (gr_w + gb_w) >> 1);
  const int64_t gr = std::min(gr_w, maxv), r = std::min(r_w, maxv);
  const int64_t b = std::min(b_w, maxv), gb = std::min(gb_w, maxv);
  const int* m = f.m;
  // Matrix entries use 256 as 1.0. Red and blue take the averaged green, but each green site keeps
  // its own sample, so the detail between the two greens survives. Products may be negative here;
  // the clamp comes last.
  int64_t q[4] = {(m[3] * r + m[4] * gr + m[5] * b) >> 8, (m[0] * r + m[1] * gm + m[2] * b) >> 8,
                  (m[6] * r + m[7] * gm + m[8] * b) >> 8, (m[3] * r + m[4] * gb + m[5] * b) >> 8};
  for (int i = 0; i < 4; ++i) {
    // dBasic is a percentage that can only brighten: 150 turns 100 into 150, while 100 or less
    // leaves the value alone.
    if (f.dBasic > 100) q[i] = q[i] * f.dBasic / 100;
    out[i] = static_cast<int32_t>(std::clamp<int64_t>(q[i], 0, maxv));
  }
}

// Works on columns x0 to w of the row pair y, y + 1, finishing whatever the vector step left. w
// and h must be even, as each quad reads column x + 1 and row y + 1, and x0 must be even to keep
// the colours in phase.
template <typename In>
void raw_pair_scalar(const In* frame, int y, int x0, const Frame& f, int64_t k, int64_t maxv,
                     int32_t* out_up, int32_t* out_lo) {
  const int w = f.w, h = f.h;
  const In* up = frame + static_cast<size_t>(y) * static_cast<size_t>(w);
  const In* lo = up + w;
  // The quad spans two rows and its neighbours lie two further out, so y - 2 and y + 3 must exist.
  // Quads at the border fail this test or the matching column test and pass through unsharpened.
  const bool sharpen_rows = k > 0 && y >= 2 && y <= h - 4;
  for (int x = x0; x < w; x += 2) {
    int64_t v[4] = {up[x], up[x + 1], lo[x], lo[x + 1]};
    if (sharpen_rows && x >= 2 && x <= w - 4) {
      for (int i = 0; i < 4; ++i) {
        // Frame position of sample i: odd indexes sit in the right column, 2 and 3 in the lower
        // row. Steps of two from there always land on the same mosaic site.
        const int sx = x + (i == 1 || i == 3), sy = y + (i >= 2);
        int64_t sum = 0;
        for (int oy = -2; oy <= 2; oy += 2)
          for (int ox = -2; ox <= 2; ox += 2)
            if (ox != 0 || oy != 0)
              sum += frame[static_cast<size_t>(sy + oy) * static_cast<size_t>(w) +
                           static_cast<size_t>(sx + ox)];
        // Mean of the eight neighbours. With k = 128 the full difference is added: a sample of 100
        // over a mean of 90 becomes 110.
        const int64_t a = sum >> 3;
        // Past 256 x the range every gain saturates, so the limit changes no result.
        v[i] = std::clamp<int64_t>(v[i] + ((k * (v[i] - a)) >> 7), 0, 256 * maxv);
      }
    }
    int32_t q[4];
    raw_quad(v, f, maxv, q);
    out_up[x] = q[0];
    out_up[x + 1] = q[1];
    out_lo[x] = q[2];
    out_lo[x + 1] = q[3];
  }
}

// Tone of one working row; `upper` rows hold green, red, lower rows blue, green.
void raw_tone(int32_t* row, int w, bool upper, const Frame& f, int depth) {
  const uint16_t* even = upper ? f.lut[1] : f.lut[2];
  const uint16_t* odd = upper ? f.lut[0] : f.lut[1];
  for (int x = 0; x < w; ++x) {
    const uint16_t* t = x % 2 == 0 ? even : odd;
    const int v = row[x];
    // A 16-bit value looks up its top 12 bits, and its low 4 bits are carried over unchanged. For
    // 1000 the index is 62 and the remainder 8; an entry of 70 gives 70 * 16 + 8 = 1128.
    row[x] = depth == 16 ? (t[v >> 4] << 4) | (v & 15) : t[v];
  }
}

// Stretches values about the pivot, with contrast 50 as the neutral setting. At 75 the factor is
// 1.5, so with pivot 128 a value of 160 becomes 48 + 128 = 176. Results outside 0..maxv are
// limited, which the narrowing store relies on.
void raw_contrast(int32_t* row, int w, const Frame& f, int pivot, int maxv) {
  const double c = f.contrast / 50.0;
  for (int x = 0; x < w; ++x) {
    const double v = std::trunc((row[x] - pivot) * c + pivot);
    row[x] = v < 0 ? 0 : v > maxv ? maxv : static_cast<int32_t>(v);
  }
}

// Both pointers view the same output row, and store decides which is used, so x counts samples and
// not bytes. Starting at x0 lets it continue after a vector store.
void raw_store_scalar(const int32_t* row, int x0, int w, void* dst, Raw_Store store) {
  auto* b = static_cast<uint8_t*>(dst);
  auto* s = static_cast<uint16_t*>(dst);
  for (int x = x0; x < w; ++x) {
    switch (store) {
      case Raw_Store::Byte:
        b[x] = static_cast<uint8_t>(row[x]);
        break;
      case Raw_Store::Byte_Shift4:
        b[x] = static_cast<uint8_t>(row[x] >> 4);
        break;
      // Widens 8-bit values to the 12-bit scale; 255 becomes 4080, not 4095.
      case Raw_Store::Word_x16:
        s[x] = static_cast<uint16_t>(row[x] * 16);
        break;
      case Raw_Store::Word:
        s[x] = static_cast<uint16_t>(row[x]);
        break;
    }
  }
}

}  // namespace

// Runs one row pair at a time: quads into two working rows, then tone, contrast and store. Returns
// 0, or -4 for a kernel not listed before anything is written. While sharpening, output must not
// overlap input, because the rows above are read again after their results are stored.
int CameraISP::raw_to_raw(const Frame& f, Kernel kernel) {
  Raw_Rule rule{};
  switch (kernel) {
    case Kernel::Bayer8To8:
      rule = {255, 128, 8, Raw_Store::Byte};
      break;
    case Kernel::Bayer8To12:
      rule = {255, 128, 8, Raw_Store::Word_x16};
      break;
    case Kernel::Bayer12To12:
      rule = {4095, 2048, 12, Raw_Store::Word};
      break;
    case Kernel::Bayer12To8:
      rule = {4095, 2048, 12, Raw_Store::Byte_Shift4};
      break;
    case Kernel::Bayer16To16:
      rule = {65535, 32768, 16, Raw_Store::Word};
      break;
    default:
      return -4;
  }
  const bool wide_in = f.inFormat != isp::kBayer8;
  const size_t out_bytes = rule.store == Raw_Store::Byte || rule.store == Raw_Store::Byte_Shift4 ? 1 : 2;
  const int w = f.w;
  // Sharpness 25 maps to k = 128, a strength of 1.0. Zero or a negative setting turns sharpening
  // off.
  const int64_t k = int64_t{f.sharpness} * 128 / 25;
  // The vector step is handed only the two rows of the pair, so it cannot reach the neighbours
  // sharpening needs; those frames take the scalar path.
  const bool vector = m_simdLevel > 4 && k <= 0;
  int32_t* rows = isp::Work::grow(m_work->wide, 2 * static_cast<size_t>(w) + isp::kRowPad);
  int32_t* out_up = rows;
  int32_t* out_lo = rows + w;
  const auto* in8 = static_cast<const uint8_t*>(f.in);
  const auto* in16 = static_cast<const uint16_t*>(f.in);
  // Without a tone or contrast step after it, the vector step stores the output itself.
  const bool direct = vector && !f.tone && !f.contrastOn;
  for (int y = 0; y < f.h; y += 2) {
    const size_t at = static_cast<size_t>(y) * static_cast<size_t>(w);
    uint8_t* dst[2] = {f.out + at * out_bytes, f.out + (at + static_cast<size_t>(w)) * out_bytes};
    int x0 = 0;
    if (vector) {
      const void* up = wide_in ? static_cast<const void*>(in16 + at) : in8 + at;
      const void* lo = wide_in ? static_cast<const void*>(in16 + at + w) : in8 + at + w;
      isp::Raw_Out out;
      if (direct) {
        out.up = dst[0];
        out.lo = dst[1];
        out.how = rule.store;
      } else {
        out.rows_up = out_up;
        out.rows_lo = out_lo;
      }
      // x0 is the first column the vector step did not handle. It stays 0 without vectors, and the
      // scalar call then covers the full row.
      x0 = isp::raw_pair_vector(up, lo, wide_in, w, rule.maxv, f, out);
    }
    if (wide_in)
      raw_pair_scalar(in16, y, x0, f, k, rule.maxv, out_up, out_lo);
    else
      raw_pair_scalar(in8, y, x0, f, k, rule.maxv, out_up, out_lo);
    for (int r = 0; r < 2; ++r) {
      int32_t* row = r == 0 ? out_up : out_lo;
      if (direct) {
        // Columns below x0 are already in the output and were never put in the working row, so
        // storing must begin at x0.
        raw_store_scalar(row, x0, w, dst[r], rule.store);
        continue;
      }
      if (f.tone) raw_tone(row, w, r == 0, f, rule.tone_depth);
      if (f.contrastOn) raw_contrast(row, w, f, rule.pivot, rule.maxv);
      // Here the working row is complete, whichever path filled it, so the vector store can be
      // used even when sharpening forced scalar quads.
      const int done = m_simdLevel > 4 ? isp::raw_store_vector(row, w, dst[r], rule.store) : 0;
      raw_store_scalar(row, done, w, dst[r], rule.store);
    }
  }
  return 0;
}

int CameraISP::IspBayerProcess_8To8(const Frame& f) { return raw_to_raw(f, Kernel::Bayer8To8); }
int CameraISP::IspBayerProcess_8To12(const Frame& f) { return raw_to_raw(f, Kernel::Bayer8To12); }
int CameraISP::IspBayerProcess_12To12(const Frame& f) {
  return raw_to_raw(f, Kernel::Bayer12To12);
}
int CameraISP::IspBayerProcess_12To8(const Frame& f) { return raw_to_raw(f, Kernel::Bayer12To8); }
int CameraISP::IspBayerProcess_16To16(const Frame& f) {
  return raw_to_raw(f, Kernel::Bayer16To16);
}

// ---------------------------------------------------------------------------------------
// YUV 4:2:2

int CameraISP::IspYuv422ToRgb(const Frame& f) {
  // The two formula sets, each bound to two of the colour outputs.
  enum class Set { Integer, Floating };
  // Byte layout of one output pixel and the formula set that fills it.
  struct Target {
    Set set;
    int bytes;
    int r, g, b;  // byte positions
  };
  Target t{};
  bool grey = false;
  switch (f.outFormat) {
    case isp::kRgb24:
      t = {Set::Integer, 3, 0, 1, 2};
      break;
    case isp::kBgra32:
      t = {Set::Integer, 4, 2, 1, 0};
      break;
    case isp::kBgr24:
      t = {Set::Floating, 3, 2, 1, 0};
      break;
    case isp::kRgba32:
      t = {Set::Floating, 4, 0, 1, 2};
      break;
    case isp::kMono8:
      grey = true;
      t.bytes = 1;
      break;
    default:
      return -4;  // no packing for this output
  }
  const auto* in = static_cast<const uint8_t*>(f.in);
  const int w = f.w;
  const auto clip = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
  for (int y = 0; y < f.h; ++y) {
    const uint8_t* src = in + static_cast<size_t>(y) * static_cast<size_t>(w) * 2;
    uint8_t* dst = f.out + static_cast<size_t>(y) * static_cast<size_t>(w) * static_cast<size_t>(t.bytes);
    for (int g = 0; g < w / 2; ++g, src += 4) {
      // Four bytes hold two pixels in the order U, Y, V, Y. Both pixels share the one chroma pair,
      // which is centred on 128.
      const int u = src[0] - 128, v = src[2] - 128;
      const int ys[2] = {src[1], src[3]};
      for (int i = 0; i < 2; ++i, dst += t.bytes) {
        const int Y = ys[i];
        if (grey) {
          dst[0] = static_cast<uint8_t>(Y);
          continue;
        }
        int r = Y, gr = Y, b = Y;
        if (!f.monochrome) {
          if (t.set == Set::Integer) {
            // Factors are scaled by 256, and the shift rounds negative products down: v = -1 gives
            // -360 >> 8 = -2. The floating set truncates towards zero and gives -1, so the two
            // sets are not interchangeable bit for bit.
            r = Y + ((360 * v) >> 8);
            gr = Y - ((88 * u) >> 8) - ((184 * v) >> 8);
            b = Y + ((455 * u) >> 8);
          } else {
            r = Y + static_cast<int>(std::trunc(1.4025 * v));
            gr = Y - static_cast<int>(std::trunc(0.3443 * u)) - static_cast<int>(std::trunc(0.7144 * v));
            b = Y + static_cast<int>(std::trunc(1.773 * u));
          }
        }
        // Strong chroma can leave the byte range: Y = 200 with v = 100 gives a red of 340 in the
        // integer set, stored as 255.
        dst[t.r] = clip(r);
        dst[t.g] = clip(gr);
        dst[t.b] = clip(b);
        if (t.bytes == 4) dst[3] = 255;
      }
    }
  }
  return 0;
}

}  // namespace vnt
