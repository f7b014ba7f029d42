#include "libVNTCameraSDK/src/isp/CameraWhiteBalance.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <cstdlib>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "libVNTCameraSDK/src/Vnt_Log.h"
#include "libVNTCameraSDK/src/isp/Measuring_Window.h"

namespace vnt {
namespace {

constexpr uint32_t kBayer8 = 0x1080008, kBayer12 = 0x1100010, kBayer16 = 0x110002e;

// Samples of the Bayer format: bytes per sample and the shift to 8 bits.
struct Samples {
  int bytes = 0, shift = 0;
};
Samples samples_of(uint32_t format) {
  switch (format) {
    case kBayer8: return {1, 0};
    case kBayer12: return {2, 4};
    case kBayer16: return {2, 8};
    default: return {};
  }
}

// The 8-bit colour values of the cell whose top-left sample is `even[x]`: red top right,
// green the mean of top left and bottom right, blue bottom left.
struct Cell {
  int r, g, b;
};
template <int Bytes>
inline uint32_t at(const uint8_t* row, int x) {
  if constexpr (Bytes == 1) {
    return row[x];
  } else {
    const uint8_t* p = row + 2 * x;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
  }
}
template <int Bytes>
inline Cell cell(const uint8_t* even, const uint8_t* odd, int x, int shift) {
  const uint32_t g = at<Bytes>(even, x) + at<Bytes>(odd, x + 1);
  return {int(at<Bytes>(even, x + 1) >> shift), int(g >> (shift + 1)),
          int(at<Bytes>(odd, x) >> shift)};
}

int sign(int v) { return (v > 0) - (v < 0); }

#if defined(__SSE2__)
// Eight cells of an 8-bit row pair at once, the same arithmetic as the cell-by-cell loop:
// writes eight cell records (Y, r, g, b as bytes, U and V as 16-bit words; r, g, b before
// the black level) to `records` and the cells' U and V to `u` and `v`. `black` holds the
// black level, 0 to 255, in every lane.
inline void eight_cells(const uint8_t* even, const uint8_t* odd, __m128i black, void* records,
                        int16_t* u_out, int16_t* v_out) {
  const __m128i low = _mm_set1_epi16(0x00FF);
  const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(even));
  const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(odd));
  const __m128i r = _mm_srli_epi16(e, 8), b = _mm_and_si128(o, low);
  const __m128i g = _mm_srli_epi16(_mm_add_epi16(_mm_and_si128(e, low), _mm_srli_epi16(o, 8)), 1);
  const __m128i lr = _mm_subs_epu16(r, black), lg = _mm_subs_epu16(g, black),
                lb = _mm_subs_epu16(b, black);
  // Y stays below 2^16 and U within +-28305, so their 16-bit sums are exact.
  const __m128i y = _mm_srli_epi16(
      _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(lr, _mm_set1_epi16(76)),
                                  _mm_mullo_epi16(lg, _mm_set1_epi16(150))),
                    _mm_mullo_epi16(lb, _mm_set1_epi16(29))),
      8);
  const __m128i u = _mm_srai_epi16(
      _mm_sub_epi16(_mm_mullo_epi16(lb, _mm_set1_epi16(111)),
                    _mm_add_epi16(_mm_mullo_epi16(lr, _mm_set1_epi16(37)),
                                  _mm_mullo_epi16(lg, _mm_set1_epi16(74)))),
      8);
  // V reaches +-40035 before the shift: summed in 32 bits.
  const __m128i zero = _mm_setzero_si128();
  const __m128i kRg = _mm_set_epi16(-131, 157, -131, 157, -131, 157, -131, 157);
  const __m128i kB = _mm_set_epi16(0, -26, 0, -26, 0, -26, 0, -26);
  const __m128i vLow = _mm_srai_epi32(
      _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(lr, lg), kRg),
                    _mm_madd_epi16(_mm_unpacklo_epi16(lb, zero), kB)),
      8);
  const __m128i vHigh = _mm_srai_epi32(
      _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(lr, lg), kRg),
                    _mm_madd_epi16(_mm_unpackhi_epi16(lb, zero), kB)),
      8);
  const __m128i v = _mm_packs_epi32(vLow, vHigh);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(u_out), u);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(v_out), v);

  const __m128i yr = _mm_or_si128(y, _mm_slli_epi16(r, 8));
  const __m128i gb = _mm_or_si128(g, _mm_slli_epi16(b, 8));
  const __m128i colourLow = _mm_unpacklo_epi16(yr, gb), colourHigh = _mm_unpackhi_epi16(yr, gb);
  const __m128i uvLow = _mm_unpacklo_epi16(u, v), uvHigh = _mm_unpackhi_epi16(u, v);
  auto* out = static_cast<__m128i*>(records);
  _mm_storeu_si128(out + 0, _mm_unpacklo_epi32(colourLow, uvLow));
  _mm_storeu_si128(out + 1, _mm_unpackhi_epi32(colourLow, uvLow));
  _mm_storeu_si128(out + 2, _mm_unpacklo_epi32(colourHigh, uvHigh));
  _mm_storeu_si128(out + 3, _mm_unpackhi_epi32(colourHigh, uvHigh));
}
#endif

}  // namespace

int CameraWhiteBalance::LoadParameter(const tCameraParameter& block, int continuousAllowed,
                                      int onceAllowed, const Wb_Gain_Limits& limits) {
  std::scoped_lock hold(m_lock);
  WbSettings& a = m_active;
  a = WbSettings{};
  a.mode = static_cast<uint32_t>(block.wbMode);
  a.gainR = static_cast<uint16_t>(block.wbGainRed & 0xFFFF);
  a.gainG = static_cast<uint16_t>(block.wbGainGreen & 0xFFFF);
  a.gainB = static_cast<uint16_t>(block.wbGainBlue & 0xFFFF);
  m_previous[0] = a.gainR;
  m_previous[1] = a.gainG;
  m_previous[2] = a.gainB;
  a.left = block.wbWindowLeft;
  a.top = block.wbWindowTop;
  a.width = block.wbWindowWidth;
  a.height = block.wbWindowHeight;
  a.windowEnabled = a.width > 0 && a.height > 0 ? 1 : 0;
  a.windowChanged = 0;
  m_blackLevel = m_requestedBlackLevel = 0;
  m_stepFactor = 1;
  m_limits = limits;
  m_continuousAllowed = continuousAllowed;
  m_onceAllowed = onceAllowed;
  m_requested = a;
  m_changeCode = 0;
  return 0;
}

int CameraWhiteBalance::SetWbMode(int mode) {
  std::scoped_lock hold(m_lock);
  m_requested.mode = static_cast<uint32_t>(mode);
  m_changeCode = kMode;
  return 0;
}

int CameraWhiteBalance::SetOnceWb() {
  std::scoped_lock hold(m_lock);
  m_requested.onceRequested = 1;
  m_changeCode = kOnce;
  return 0;
}

int CameraWhiteBalance::SetWbWindow(int left, int top, unsigned width, unsigned height) {
  std::scoped_lock hold(m_lock);
  WbSettings& r = m_requested;
  r.windowEnabled = width == 0 ? 0 : 1;
  width &= ~1u;
  height &= ~1u;
  r.left = left;
  r.top = top;
  r.width = static_cast<int32_t>(std::min<unsigned>(width, 0x7FFFFFFE));
  r.height = static_cast<int32_t>(std::min<unsigned>(height, 0x7FFFFFFE));
  r.windowChanged = 1;
  m_changeCode = kWindow;
  return 0;
}

int CameraWhiteBalance::SetBlackLevel(int level) {
  std::scoped_lock hold(m_lock);
  m_requestedBlackLevel = level;
  m_changeCode = kBlackLevel;
  return 0;
}

int CameraWhiteBalance::GetWbMode(int* out) const {
  std::scoped_lock hold(m_lock);
  if (out) *out = static_cast<int>(m_active.mode);
  return 0;
}

int CameraWhiteBalance::GetWbWindow(int* left, int* top, int* width, int* height) const {
  std::scoped_lock hold(m_lock);
  if (left) *left = m_active.left;
  if (top) *top = m_active.top;
  if (width) *width = m_active.width;
  if (height) *height = m_active.height;
  return 0;
}

WbSettings CameraWhiteBalance::Active() const {
  std::scoped_lock hold(m_lock);
  return m_active;
}

WbSettings CameraWhiteBalance::Requested() const {
  std::scoped_lock hold(m_lock);
  return m_requested;
}

uint16_t CameraWhiteBalance::PendingChange() const {
  std::scoped_lock hold(m_lock);
  return m_changeCode;
}

int CameraWhiteBalance::StepFactor() const {
  std::scoped_lock hold(m_lock);
  return m_stepFactor;
}

unsigned CameraWhiteBalance::FrameCounter() const {
  std::scoped_lock hold(m_lock);
  return m_frameCounter;
}

size_t CameraWhiteBalance::ScratchCapacity() const {
  std::scoped_lock hold(m_lock);
  return m_scratch.size();
}

// ---------------------------------------------------------------------------------------
// The per-frame step

void CameraWhiteBalance::ApplyPendingSettings() {
  std::scoped_lock hold(m_lock);
  if (m_changeCode == 0) return;
  WbSettings& a = m_active;
  WbSettings& r = m_requested;
  a.mode = r.mode;
  if (r.onceRequested != a.onceRequested) {
    if (a.mode == 0) {
      a.onceRequested = r.onceRequested;
      r.onceRequested = 0;
    } else {
      r.onceRequested = a.onceRequested;  // one measurement belongs to manual mode
    }
  }
  take_window(a, r);
  m_blackLevel = m_requestedBlackLevel;
  m_changeCode = 0;
}

int CameraWhiteBalance::ProcessFrame(const void* data, const stImageInfo* info, uint32_t* gainR,
                                     uint32_t* gainG, uint32_t* gainB, int algorithm) {
  if (!info || !gainR || !gainG || !gainB) return 0;
  std::scoped_lock hold(m_lock);
  ApplyPendingSettings();
  m_active.gainR = static_cast<uint16_t>(*gainR & 0xFFFF);
  m_active.gainG = static_cast<uint16_t>(*gainG & 0xFFFF);
  m_active.gainB = static_cast<uint16_t>(*gainB & 0xFFFF);
  DecideWhiteBalance(data, *info, gainR, gainG, gainB, algorithm);
  if (m_active.mode == 1 && m_continuousAllowed != 0) UpdateGains(gainR, gainG, gainB);
  return 0;
}

void CameraWhiteBalance::DecideWhiteBalance(const void* data, const stImageInfo& info,
                                            uint32_t* gainR, uint32_t* gainG, uint32_t* gainB,
                                            int algorithm) {
  if (m_active.mode == 1 && m_continuousAllowed != 0) {
    if (m_frameCounter < 3) {
      ++m_frameCounter;
      return;
    }
    m_frameCounter = 0;
    if (algorithm != 1) return;
    if (m_active.windowEnabled)
      StatisticDynamicThreshold_Refer(data, info);
    else
      StatisticDynamicThreshold_Global(data, info);
    return;
  }
  if (m_active.onceRequested && m_onceAllowed != 0) {
    StatisticDynamicThreshold_Global(data, info);
    m_active.onceRequested = 0;
    m_active.gainR = m_requested.gainR;
    m_active.gainG = m_requested.gainG;
    m_active.gainB = m_requested.gainB;
    *gainR = m_active.gainR;
    *gainG = m_active.gainG;
    *gainB = m_active.gainB;
  }
}

void CameraWhiteBalance::UpdateGains(uint32_t* gainR, uint32_t* gainG, uint32_t* gainB) {
  uint16_t* gains[3] = {&m_active.gainR, &m_active.gainG, &m_active.gainB};
  const uint16_t targets[3] = {m_requested.gainR, m_requested.gainG, m_requested.gainB};
  uint32_t* out[3] = {gainR, gainG, gainB};
  for (int c = 0; c < 3; ++c) {
    const int gain = *gains[c], target = targets[c];
    m_previous[c] = static_cast<uint16_t>(gain);
    if (gain != target) {
      int next = static_cast<int>((target - gain) * m_stepFactor / 3.0 + gain);
      if (next == gain) next = target;
      *gains[c] = static_cast<uint16_t>(next);
    }
    *out[c] = *gains[c];
  }
  m_stepFactor = std::min(m_stepFactor + 1, 3);
}

// ---------------------------------------------------------------------------------------
// White points

int CameraWhiteBalance::StatisticDynamicThreshold_Global(const void* data,
                                                         const stImageInfo& info) {
  return statistic(data, info, 0, 0, std::max(info.width, 0) / 2, std::max(info.height, 0) / 2,
                   false, __func__);
}

int CameraWhiteBalance::StatisticDynamicThreshold_Refer(const void* data,
                                                        const stImageInfo& info) {
  const WbSettings& a = m_active;
  const auto up_even = [](int64_t v) { return (v + 1) & ~int64_t{1}; };
  // The window is clipped to the frame; nothing left of it measures the whole frame.
  const int64_t top = up_even(std::max(a.top, 0)), left = up_even(std::max(a.left, 0));
  const int64_t height = int64_t(std::max(a.height, 0)) + std::min(a.top, 0);
  const int64_t width = int64_t(std::max(a.width, 0)) + std::min(a.left, 0);
  const int64_t bottom = std::min<int64_t>(up_even(top + height), info.height);
  const int64_t right = std::min<int64_t>(up_even(left + width), info.width);
  const int64_t cellsX = right > left ? (right - left) / 2 : 0;
  const int64_t cellsY = bottom > top ? (bottom - top) / 2 : 0;
  if (cellsX == 0 || cellsY == 0) return StatisticDynamicThreshold_Global(data, info);
  return statistic(data, info, int(left / 2), int(top / 2), int(cellsX), int(cellsY), true,
                   __func__);
}

int CameraWhiteBalance::statistic(const void* data, const stImageInfo& info, int cx0, int cy0,
                                  int cellsX, int cellsY, bool window, const char* name) {
  if (!data) return -6;
  const Samples s = samples_of(info.pixelFormat);
  if (s.bytes == 0) return -4;
  if (info.width <= 0 || info.height <= 0 || info.size < 0 ||
      uint64_t(info.size) < uint64_t(info.width) * uint64_t(info.height) * uint64_t(s.bytes))
    return -6;
  const int64_t n = int64_t(cellsX) * cellsY;
  if (n == 0) return 0;
  if (m_scratch.size() < size_t(n)) m_scratch.assign(size_t(n), Cell_Record{});
  Cell_Record* cells = m_scratch.data();
  const auto* bytes = static_cast<const uint8_t*>(data);
  const size_t stride = size_t(info.width) * size_t(s.bytes);
  const int black = m_blackLevel;

  // Pass 1: Y, U, V of every cell, with the counts of each U and V value for the chroma
  // means and deviations. U lies in [-111, 110], V in [-157, 156]. Neighbouring cells mostly
  // share their chroma, so each counts into one of four copies of the tables in turn: one
  // table alone would make every increment wait for the one before.
  constexpr int kUOffset = 112, kVOffset = 158, kCopies = 4;
  uint32_t copiesU[2 * kUOffset * kCopies] = {}, copiesV[2 * kVOffset * kCopies] = {};
  const auto convert = [&]<int Bytes>() {
    Cell_Record* p = cells;
    for (int cy = 0; cy < cellsY; ++cy) {
      const uint8_t* even = bytes + size_t(2 * (cy0 + cy)) * stride;
      const uint8_t* odd = even + stride;
      int cx = 0;
#if defined(__SSE2__)
      if constexpr (Bytes == 1) {
        if (black >= 0) {
          static_assert(sizeof(Cell_Record) == 8 && offsetof(Cell_Record, u) == 4 &&
                        offsetof(Cell_Record, v) == 6);
          const __m128i level = _mm_set1_epi16(static_cast<int16_t>(std::min(black, 255)));
          alignas(16) int16_t u[8], v[8];
          for (; cx + 8 <= cellsX; cx += 8, p += 8) {
            const int x = 2 * (cx0 + cx);
            eight_cells(even + x, odd + x, level, p, u, v);
            for (int k = 0; k < 8; ++k) {
              ++copiesU[(u[k] + kUOffset) * kCopies + (k % kCopies)];
              ++copiesV[(v[k] + kVOffset) * kCopies + (k % kCopies)];
            }
          }
        }
      }
#endif
      for (; cx < cellsX; ++cx, ++p) {
        const unsigned copy = unsigned(cx) % kCopies;
        const Cell raw = cell<Bytes>(even, odd, 2 * (cx0 + cx), Bytes == 1 ? 0 : s.shift);
        Cell c = raw;
        if (black != 0) {
          c.r = c.r > black ? c.r - black : 0;
          c.g = c.g > black ? c.g - black : 0;
          c.b = c.b > black ? c.b - black : 0;
        }
        const int u = (-37 * c.r - 74 * c.g + 111 * c.b) >> 8;
        const int v = (157 * c.r - 131 * c.g - 26 * c.b) >> 8;
        *p = {static_cast<uint8_t>((76 * c.r + 150 * c.g + 29 * c.b) >> 8),
              static_cast<uint8_t>(raw.r), static_cast<uint8_t>(raw.g),
              static_cast<uint8_t>(raw.b), static_cast<int16_t>(u), static_cast<int16_t>(v)};
        ++copiesU[(u + kUOffset) * kCopies + copy];
        ++copiesV[(v + kVOffset) * kCopies + copy];
      }
    }
  };
  if (s.bytes == 1)
    convert.template operator()<1>();
  else
    convert.template operator()<2>();
  int64_t countsU[2 * kUOffset] = {}, countsV[2 * kVOffset] = {};
  for (int k = 0; k < kCopies; ++k) {
    for (int i = 0; i < 2 * kUOffset; ++i) countsU[i] += copiesU[i * kCopies + k];
    for (int i = 0; i < 2 * kVOffset; ++i) countsV[i] += copiesV[i * kCopies + k];
  }

  // The chroma means (toward zero) and the mean deviation of the cells that deviate.
  const auto mean_and_deviation = [n](const int64_t* counts, int size, int offset, int& mean,
                                      int& deviation) {
    int64_t sum = 0;
    for (int i = 0; i < size; ++i) sum += counts[i] * (i - offset);
    mean = static_cast<int>(sum / n);
    int64_t dev = 0, deviating = 0;
    for (int i = 0; i < size; ++i) {
      const int d = i - offset - mean;
      if (d == 0) continue;
      dev += counts[i] * std::abs(d);
      deviating += counts[i];
    }
    deviation = static_cast<int>(deviating ? dev / deviating : 0);
  };
  int mu = 0, mv = 0, du = 0, dv = 0;
  mean_and_deviation(countsU, 2 * kUOffset, kUOffset, mu, du);
  mean_and_deviation(countsV, 2 * kVOffset, kVOffset, mv, dv);

  // Pass 2: white candidates near the shifted chroma means, counted by Y with their colours.
  // |d| < max(3.0, 1.5 D) is tested doubled, in integers; the cells that are no candidates
  // are counted in spare bins past level 255, spread so that their sums do not queue.
  const int limitU = std::max(6, 3 * du), limitV = std::max(6, 3 * dv);
  const int cu = mu + sign(mu) * du, cv = mv + sign(mv) * dv;
  const unsigned lowest = window ? 0 : 21;
  // 2 |d| < limit is |d| <= (limit - 1) / 2: one unsigned comparison each.
  const int reachU = (limitU - 1) / 2, reachV = (limitV - 1) / 2;
  const int fromU = cu - reachU, fromV = cv - reachV;
  struct Level {
    int64_t count, r, g, b;
  };
  // Each cell adds (1, r, g, b) to its level as one four-lane 32-bit sum; the lanes are
  // folded into the 64-bit totals before a block of cells could make them overflow.
  using Lanes = uint32_t __attribute__((vector_size(16)));
  constexpr int64_t kBlock = int64_t{1} << 16;  // 255 * 2^16 < 2^32
  Level levels[256 + 8] = {};
  Lanes lanes[256 + 8];
  for (int64_t start = 0; start < n; start += kBlock) {
    for (Lanes& l : lanes) l = Lanes{0, 0, 0, 0};
    const int64_t end = std::min(n, start + kBlock);
    for (int64_t i = start; i < end; ++i) {
      const Cell_Record& c = cells[i];
      // Bitwise, not short-circuit: on a busy scene the three tests are unpredictable.
      const unsigned candidate = unsigned(unsigned(c.y) - lowest <= 199 - lowest) &
                                 unsigned(unsigned(c.u - fromU) <= unsigned(2 * reachU)) &
                                 unsigned(unsigned(c.v - fromV) <= unsigned(2 * reachV));
      const size_t spare = 256 + size_t(i & 7);
#if defined(__SSE2__)
      // The record's first four bytes widened to lanes, Y replaced by the count of 1.
      uint32_t yrgb;
      std::memcpy(&yrgb, &c, sizeof yrgb);
      const __m128i zero = _mm_setzero_si128();
      const __m128i wide = _mm_unpacklo_epi16(
          _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(yrgb)), zero), zero);
      const __m128i counted = _mm_or_si128(_mm_and_si128(wide, _mm_set_epi32(-1, -1, -1, 0)),
                                           _mm_set_epi32(0, 0, 0, 1));
      const Lanes add = reinterpret_cast<Lanes>(counted);
#else
      const Lanes add = {1, c.r, c.g, c.b};
#endif
      lanes[spare + (size_t(c.y) - spare) * candidate] += add;
    }
    for (int level = 0; level < 256 + 8; ++level) {
      levels[level].count += lanes[level][0];
      levels[level].r += lanes[level][1];
      levels[level].g += lanes[level][2];
      levels[level].b += lanes[level][3];
    }
  }
  uint32_t hist[256] = {};
  int64_t candidates = 0;
  for (int level = 0; level < 256; ++level) {
    hist[level] = static_cast<uint32_t>(levels[level].count);
    candidates += levels[level].count;
  }

  if (candidates <= n / 20) {
    m_requested.gainR = m_previous[0];
    m_requested.gainG = m_previous[1];
    m_requested.gainB = m_previous[2];
    m_stepFactor = 1;
    log_line(name, __LINE__, Log_Form::plain, Line_End::lf,
             "===NONE WhiteDot====   Dr:%d,Db:%d,rate:%d", du, dv,
             static_cast<int>(candidates * 100 / n));
    return 0;
  }

  // The luminance threshold: the brightest tenth of the candidates.
  int threshold = 0;
  int64_t above = 0;
  for (int level = 200; level >= 0; --level) {
    above += hist[level];
    if (double(above) > double(candidates) * 0.1) {
      threshold = level;
      break;
    }
  }

  // The colours (before the black level) of the cells at or above the threshold (above it,
  // in a window). The other cells count as Y = 0, so a threshold of 0 takes every cell of
  // the whole frame.
  int64_t count = 0, r = 0, g = 0, b = 0;
  const int first = window ? threshold + 1 : threshold;
  const int last = !window && threshold == 0 ? 256 + 8 : 256;
  for (int level = first; level < last; ++level) {
    count += levels[level].count;
    r += levels[level].r;
    g += levels[level].g;
    b += levels[level].b;
  }
  if (count == 0) return 0;  // nothing bright enough: the targets stay

  int64_t mr = r / count, mg = g / count, mb = b / count;
  if (mr == 0) mr = 1;
  if (mb == 0) mb = 1;
  const int64_t green = mg == 0 ? 128 : mg * 128;
  const auto red = static_cast<uint16_t>(green / mr), blue = static_cast<uint16_t>(green / mb);
  m_requested.gainR = static_cast<uint16_t>(
      std::clamp<uint32_t>(red, m_limits.minRed, std::max(m_limits.minRed, m_limits.maxRed)));
  m_requested.gainG = 128;
  m_requested.gainB = static_cast<uint16_t>(
      std::clamp<uint32_t>(blue, m_limits.minBlue, std::max(m_limits.minBlue, m_limits.maxBlue)));
  m_stepFactor = 1;
  return 0;
}

}  // namespace vnt
