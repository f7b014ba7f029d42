// Automatic exposure: the mean brightness of the exposure rectangle of each raw frame steers
// exposure time and gain towards the target. It is a search: up to four reference points
// (brightness, time, gain), a first step scaled by target / brightness, secant steps once two
// references bracket the target, and tests that restart the search when the scene changed.
// Times can be whole periods of mains flicker. Also the exposure-time quantisation and the
// blinking highlight of the exposure rectangle.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "libperiluxprocam/Image_Pipeline.h"
#include "libperiluxprocam/Zelcam_Log.h"

namespace zel {

// Rounds a time to the nearest whole flicker period, at least one, in microseconds. When the
// rounded value lies above maxExpoTime, the count drops by one period. At 1/100 s, 24999 gives n =
// 2 and 20000, while 25000 gives 30000, or 20000 if the maximum is 28000. Without flicker
// suppression, or with another frequency code, the time comes back unchanged.
template <typename Sample>
uint32_t QuantiseExpoTime(const ImagePipelineT<Sample>& p, uint32_t t) {
  if (!p.lightFrequencyOn) return t;
  uint64_t n, v;
  switch (p.settings.lightFrequency) {
    case 0:  // 1/120 s
      // The period is 25000/3, which is no whole number, so the count is formed on three times the
      // time and the division by 3 comes last. This keeps rounding errors from adding up: 20000
      // gives 72500 / 25000 = 2 periods and 16666.
      n = (3 * uint64_t{t} + 12500) / 25000;
      if (n == 0) return 8333;
      v = n * 25000 / 3;
      if (v > p.maxExpoTime) v = (n - 1) * 25000 / 3;
      break;
    case 1:  // 1/100 s
      n = (uint64_t{t} + 5000) / 10000;
      if (n == 0) return 10000;
      v = n * 10000;
      if (v > p.maxExpoTime) v = (n - 1) * 10000;
      break;
    default:
      return t;
  }
  // Rounding up can pass 32 bits: 4294967295 at 1/100 s becomes 4294970000, which would wrap to a
  // tiny time without this limit.
  return static_cast<uint32_t>(std::min<uint64_t>(v, std::numeric_limits<uint32_t>::max()));
}

namespace {

// Copied bytewise because the address follows pixel data and need not be aligned for a 64-bit
// read.
int64_t i64_at(const void* at) {
  int64_t v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

// The camera's red, green and blue sums behind the frame, as one luma sum.
int64_t camera_luma(const void* at, const char* name, unsigned shift) {
  const auto* p = static_cast<const uint8_t*>(at);
  int64_t s[3] = {i64_at(p), i64_at(p + 8), i64_at(p + 16)};
  ZEL_LOG_TRACE("%s, %lld, %lld, %lld", name, static_cast<long long>(s[0]),
                static_cast<long long>(s[1]), static_cast<long long>(s[2]));
  // Brings sums of samples deeper than 8 bits to 8-bit scale; 12-bit samples come with shift 4, a
  // division by 16. It is done before weighting, so the mean taken later is directly comparable
  // with 0..255.
  for (int64_t& v : s) v /= int64_t{1} << shift;
  const double luma = 0.299 * static_cast<double>(s[0]) + 0.587 * static_cast<double>(s[1]) +
                      0.114 * static_cast<double>(s[2]);
  // The limit lies just inside the 64-bit range, since converting a double beyond that range to an
  // integer is undefined.
  return static_cast<int64_t>(std::clamp(luma, -9.0e18, 9.0e18));
}

// The area must not be zero; the callers leave on an empty rectangle before they get here.
int brightness_of(int64_t sum, int64_t area) {
  return static_cast<int>(std::clamp<int64_t>(sum / area, 0, 255));
}

}  // namespace

// Raw row y of the frame is image row y.
template <typename Sample>
bool AverageIntensity(const ImagePipelineT<Sample>& p, const Sample* frame, const Pixel_Rect* roi,
                      int* brightness) {
  // Every false return leaves *brightness unwritten, so the caller must test the result before
  // using it.
  if (!frame || !brightness) return false;
  Pixel_Rect r = p.aeRect;
  uint32_t fw = p.full_width, fh = p.full_height;
  if (roi) {
    // The exposure rectangle has to lie wholly inside the region. A partial overlap is refused
    // rather than clipped, as the mean would then describe another area than the one asked for.
    if (r.left < roi->left || r.right > roi->right || r.top < roi->top || r.bottom > roi->bottom) {
      ZEL_LOG_TRACE("%s, bad roi, ae = [%d, %d, %d, %d], roi = [%d, %d, %d, %d]", "AutoExposure",
                    r.left, r.top, r.right, r.bottom, roi->left, roi->top, roi->right,
                    roi->bottom);
      return false;
    }
    // With a region the frame holds only that region's pixels, so the rectangle moves to the
    // region's origin and the region's size becomes the row length and height used for addressing
    // below.
    r.left -= roi->left;
    r.right -= roi->left;
    r.top -= roi->top;
    r.bottom -= roi->top;
    fw = static_cast<uint32_t>(roi->right - roi->left);
    fh = static_cast<uint32_t>(roi->bottom - roi->top);
  }
  // Clipping to the frame keeps the reads below inside it. A rectangle that lies outside, or is
  // reversed, ends with x1 <= x0 or y1 <= y0 and counts as empty.
  const auto x0 = static_cast<uint32_t>(std::max(r.left, 0));
  const auto y0 = static_cast<uint32_t>(std::max(r.top, 0));
  const auto x1 = static_cast<uint32_t>(std::clamp<int64_t>(r.right, 0, fw));
  const auto y1 = static_cast<uint32_t>(std::clamp<int64_t>(r.bottom, 0, fh));
  const bool empty = x1 <= x0 || y1 <= y0;
  const int64_t area = empty ? 0 : int64_t{x1 - x0} * (y1 - y0);
  const size_t samples = size_t{fw} * fh;
  const auto* bytes = reinterpret_cast<const uint8_t*>(frame);
  const unsigned camera_shift = p.cameraDepth > 8 ? p.cameraDepth - 8u : 0u;
  switch (p.inputFormat) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4: {
      if constexpr (sizeof(Sample) == 1) {
        if (empty) return false;
        int64_t sum = 0;
        if (p.cameraColour) {
          // A colour camera delivers its sums directly behind the last sample, so no pixel is read
          // here. They are divided by the area of the clipped rectangle below and must therefore
          // belong to that rectangle.
          sum = camera_luma(bytes + samples, "GetAverageIntensityByte", camera_shift);
        } else {
          for (uint32_t y = y0; y < y1; ++y) {
            const uint8_t* row = bytes + size_t{y} * fw;
            // A 32-bit row sum is enough: 255 times the width stays below 2^32 for rows of up to
            // 16.8 million pixels. The total over the rows is kept in 64 bits.
            uint32_t s = 0;
            for (uint32_t x = x0; x < x1; ++x) s += row[x];
            sum += s;
          }
        }
        const int b = brightness_of(sum, area);
        ZEL_LOG_TRACE("%s = %u", "GetAverageIntensityByte", static_cast<unsigned>(b));
        *brightness = b;
      } else {
        if (empty) {
          ZEL_LOG_TRACE("%s, bad aux, w = %d, h = %d, aux = [%d, %d, %d, %d]",
                        "GetAverageIntensityUshort", static_cast<int>(fw), static_cast<int>(fh),
                        r.left, r.top, r.right, r.bottom);
          return false;
        }
        int64_t sum = 0;
        if (p.cameraColour) {
          // Shift 0 here, because the reduction to 8 bits is made once on the mean below, for
          // camera sums and pixel sums alike.
          sum = camera_luma(bytes + 2 * samples, "GetAverageIntensityUshort", 0);
        } else {
          for (uint32_t y = y0; y < y1; ++y) {
            const Sample* row = frame + size_t{y} * fw;
            uint64_t s = 0;
            for (uint32_t x = x0; x < x1; ++x) s += row[x];
            sum += static_cast<int64_t>(s);
          }
        }
        int64_t mean = std::max<int64_t>(sum / area, 0);
        // Scales the mean to 8 bits, the scale of the target: with 12-bit samples a mean of 2048
        // becomes 2048 >> 4 = 128.
        if (p.sampleDepth > 8) mean >>= p.sampleDepth - 8;
        ZEL_LOG_TRACE("%s = %lld", "GetAverageIntensityUshort", static_cast<long long>(mean));
        *brightness = static_cast<int>(std::min<int64_t>(mean, 255));
      }
      return true;
    }
    case 6:
    case 11: {
      if (empty) return false;
      int64_t sum = 0;
      if (p.cameraColour) {
        sum = camera_luma(bytes + 2 * samples, "GetAverageIntensityYuv", camera_shift);
      } else {
        // The luma bytes go through the lumaExpand table before they are summed, so the mean is
        // one of expanded values and not of the raw bytes.
        const int32_t* luma = p.lumaExpand;
        for (uint32_t y = y0; y < y1; ++y) {
          const uint8_t* row = bytes + size_t{y} * fw * 2;
          if (p.inputFormat == 6) {
            // Pixel pairs of four bytes, the two lumas in bytes 2 and 3; a pair that would
            // reach past the row is not read.
            for (uint32_t x = x0 & ~1u; x < x1 && x + 1 < fw; x += 2)
              sum += luma[row[2 * x + 2]] + luma[row[2 * x + 3]];
          } else {
            // In this layout the luma is the second byte of every two-byte pixel.
            for (uint32_t x = x0; x < x1; ++x) sum += luma[row[2 * x + 1]];
          }
        }
      }
      const int b = brightness_of(sum, area);
      ZEL_LOG_TRACE("%s = %llu", "GetAverageIntensityYuv", static_cast<unsigned long long>(b));
      *brightness = b;
      return true;
    }
    case 9:
    case 10: {
      if (empty) return false;
      // One byte a pixel from byte 2 x0 of rows of fw bytes, never past the row.
      uint64_t sum = 0;
      for (uint32_t y = y0; y < y1; ++y) {
        const uint8_t* row = bytes + size_t{y} * fw;
        const size_t from = 2 * size_t{x0};
        const size_t to = std::min<size_t>(from + (x1 - x0), fw);
        for (size_t x = from; x < to; ++x) sum += row[x];
      }
      *brightness = brightness_of(static_cast<int64_t>(sum * 3 / 2), area);
      return true;
    }
    default:
      // Formats without a rule here give no measurement, and the exposure then stays as it is.
      return false;
  }
}

namespace {

// One step of the search, on the pipeline's time T and gain G.
template <typename Sample>
class Ae_Search {
 public:
  // Built anew for one frame: the limits are taken from the settings now, while the progress of
  // the search stays in the pipeline. Raising Thi_ and Gmax_ to at least their minimum keeps the
  // ranges valid for std::clamp, which requires low <= high. The initialisers rely on the
  // declaration order of the members: quant_ before q_, and Tlo_ before Thi_.
  Ae_Search(ImagePipelineT<Sample>& p, int brightness)
      : p_(p),
        T_(p.settings.aeTime),
        G_(p.settings.aeGain),
        B_(brightness),
        R_(p.settings.aeTarget),
        policy_(std::min<int>(p.settings.aeMode, 3)),
        thr_(p.settings.aeStableThreshold),
        quant_(p.lightFrequencyOn &&
               (p.settings.lightFrequency == 0 || p.settings.lightFrequency == 1)),
        q_(quant_ ? QuantiseExpoTime(p, 1) : 0),
        Tlo_(QuantiseExpoTime(p, p.aeMinTime)),
        Thi_(std::max(Tlo_, QuantiseExpoTime(p, p.aeMaxTime))),
        Gmin_(p.aeMinGain),
        Gmax_(std::max(p.aeMinGain, p.aeMaxGain)) {}

  // Makes at most one correction per frame. The checks for over-exposure and range come before the
  // frame counter, so they act on any frame; only the search itself waits. Setting the status to 0
  // discards the references, because they were measured under settings that no longer hold.
  void step() {
    int32_t& status = p_.aeStatus;
    // Over-exposed at the start of a search: straight to the shortest exposure.
    if (B_ > 230) {
      ZEL_LOG_TRACE("%s, over exposure, nBri = %d, aeStatus = %d", "AutoExposure", B_, status);
      // Near saturation the mean no longer tells how far the scene lies above the target, so a
      // step by target / brightness would be too small. In the later states the tests of the
      // search decide instead.
      if (status == 0 || (status == 1 && p_.aeRefBri[0] > 230)) {
        shortest();
        return;
      }
    }
    // Range enforcement.
    if (quant_ && policy_ != 2) {
      const uint32_t qt = Q(T_);
      // Small deviations are tolerated, so a time that is off by rounding does not restart the
      // search again and again. At 1/120 s a time of 20000 is moved to 16666, while 16670 is left
      // alone.
      if (std::llabs(int64_t{qt} - int64_t{T_}) > 9) {
        T_ = qt;
        status = 0;
        return;
      }
    }
    // Catches limits or a time changed from outside during a search. Gain-only mode is exempt, as
    // it must not touch the time.
    if (policy_ != 2 && (T_ < Tlo_ || T_ > Thi_)) {
      T_ = std::clamp(T_, Tlo_, Thi_);
      status = 0;
      return;
    }
    if (policy_ != 0 && (G_ < Gmin_ || G_ > Gmax_)) {
      G_ = std::clamp(G_, Gmin_, Gmax_);
      status = 0;
      return;
    }
    // The search looks at every third frame after a change.
    if (++p_.aeFrameCount % 3 != 0) return;
    // The brightness becomes a divisor once it is stored as a reference, so a black frame counts
    // as 1.
    if (B_ == 0) B_ = 1;
    // Strictly less: with target 120 and threshold 5, the values 116 to 124 are stable. Returning
    // to status 0 means that the next deviation starts a new search from the exposure then in
    // force.
    if (std::abs(B_ - R_) < thr_) {
      status = 0;
      ZEL_LOG_TRACE("%s, stable now: %d, threshold = %d", "AutoExposure", B_, thr_);
      return;
    }
    trace_references();
    Exposure out;
    // On false there is nothing to apply: either the time and gain were already set in place or
    // the search has no step to make.
    if (!search(&out)) return;
    apply(out);
  }

 private:
  struct Exposure {
    int64_t time;
    int64_t gain;
  };

  // Limits the value to 32 bits before the conversion, so that a negative or huge extrapolated
  // time cannot wrap into a plausible one.
  uint32_t Q(int64_t t) const {
    return QuantiseExpoTime(p_, static_cast<uint32_t>(std::clamp<int64_t>(t, 0, UINT32_MAX)));
  }
  uint32_t time_in_range(int64_t t) const {
    return static_cast<uint32_t>(std::clamp<int64_t>(t, Tlo_, Thi_));
  }
  uint16_t gain_in_range(int64_t g) const {
    return static_cast<uint16_t>(std::clamp<int64_t>(g, Gmin_, Gmax_));
  }
  // A product in doubles as a gain or time count; what is no number or beyond 64 bits is
  // taken at the far end.
  static int64_t whole(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<int64_t>(std::clamp(v, -9.0e18, 9.0e18));
  }

  // Moves only what the mode may change: in time-only mode the gain stays, in gain-only mode the
  // time stays.
  void shortest() {
    if (policy_ == 2) {
      G_ = Gmin_;
    } else {
      T_ = Tlo_;
      if (policy_ != 0) G_ = Gmin_;
    }
  }

  void trace_references() const {
    const int32_t* b = p_.aeRefBri;
    ZEL_LOG_TRACE(
        "%s, nBri = %d, aeStatus = %d, aeRefBri[0] = %d, aeRefBri[1] = %d, aeRefBri[2] = %d, "
        "aeRefBri[3] = %d",
        "AutoExposure", B_, p_.aeStatus, b[0], b[1], b[2], b[3]);
    const int64_t* t = p_.aeRefExpTime;
    ZEL_LOG_TRACE(
        "%s, nBri = %d, aeStatus = %d, aeRefExpTime[0] = %lld, aeRefExpTime[1] = %lld, "
        "aeRefExpTime[2] = %lld, aeRefExpTime[3] = %lld",
        "AutoExposure", B_, p_.aeStatus, static_cast<long long>(t[0]),
        static_cast<long long>(t[1]), static_cast<long long>(t[2]), static_cast<long long>(t[3]));
    const int32_t* g = p_.aeRefGain;
    ZEL_LOG_TRACE(
        "%s, nBri = %d, aeStatus = %d, aeRefGain[0] = %d, aeRefGain[1] = %d, aeRefGain[2] = %d, "
        "aeRefGain[3] = %d",
        "AutoExposure", B_, p_.aeStatus, g[0], g[1], g[2], g[3]);
  }

  // Reference n takes the present point (time unless gain only, gain unless time only).
  void take(int n) {
    p_.aeRefBri[n] = B_;
    if (policy_ != 2) p_.aeRefExpTime[n] = T_;
    if (policy_ != 0) p_.aeRefGain[n] = G_;
  }
  // Writes time and gain whatever the mode, unlike take(); its callers are in the branches of mode
  // 1, which uses both.
  void set_point(int n, int b, int64_t t, int64_t g) {
    p_.aeRefBri[n] = b;
    p_.aeRefExpTime[n] = t;
    p_.aeRefGain[n] = static_cast<int32_t>(g);
  }
  void copy_point(int to, int from) {
    p_.aeRefBri[to] = p_.aeRefBri[from];
    p_.aeRefExpTime[to] = p_.aeRefExpTime[from];
    p_.aeRefGain[to] = p_.aeRefGain[from];
  }
  // Compares just the quantities the mode moves. Two brightnesses measured at the same exposure do
  // not make a bracket, since the secant would have no distance to work on.
  bool differs_from(int n) const {
    const bool t = T_ != p_.aeRefExpTime[n], g = G_ != p_.aeRefGain[n];
    return policy_ == 0 ? t : policy_ == 2 ? g : (t || g);
  }

  // Folds of state 0 and of a restart; true when one was made (the step ends).
  bool fold() {
    // Mode 1 wants minimum gain as long as the time can still grow, so surplus gain is turned into
    // time with the product unchanged: time 5000 at gain 200 with minimum 100 becomes 10000 at
    // gain 100. The added half of Gmin_ rounds to nearest, and a minimum of 0 is excluded as
    // divisor.
    if (policy_ == 1 && G_ != Gmin_ && T_ < Thi_ && Gmin_ > 0) {
      const int64_t t = (int64_t{T_} * G_ + Gmin_ / 2) / Gmin_;
      T_ = time_in_range(Q(t));
      G_ = Gmin_;
      return true;
    }
    // The reverse for mode 3, which wants the shortest time while gain is left: time 20000 at gain
    // 100 with minimum 5000 becomes 5000 at gain 400. The division is made in doubles, so a
    // shortest time of 0 gives infinity, which ends at the maximum gain.
    if (policy_ == 3 && T_ != Tlo_ && G_ < Gmax_) {
      G_ = gain_in_range(whole(static_cast<double>(T_) / Tlo_ * G_));
      T_ = Tlo_;
      return true;
    }
    return false;
  }

  // False when the step ends here.
  bool search(Exposure* out) {
    int32_t& status = p_.aeStatus;
    const int* b = p_.aeRefBri;
    if (status >= 1 && status <= 4 && condition_changed()) {
      ZEL_LOG_TRACE(status == 1   ? "%s, condition changed from 1: %d"
                    : status == 2 ? "%s, condition changed from 2: %d"
                    : status == 3 ? "%s, condition changed from 3: %d"
                                  : "%s, condition changed from 4: %d",
                    "AutoExposure", B_);
      return restart(out);
    }
    switch (status) {
      case 0:
        // A fold changes the exposure, so the present brightness does not belong to the new point.
        // The step ends, and a later look takes the first reference.
        if (fold()) return false;
        take(0);
        status = 1;
        break;
      case 1:
        // The target was crossed from above. With target 120, reference 150 and now 100, the old
        // point moves to slot 1 and the present one takes slot 0. The copy must come before
        // take(0), which overwrites the old point.
        if (B_ < R_ && R_ < b[0]) {
          if (differs_from(0)) {
            copy_point(1, 0);
            status = 2;
            p_.aeLastBri = B_;
          }
          take(0);
        } else if (B_ >= R_ && R_ > b[0]) {
          if (differs_from(0)) {
            take(1);
            status = 2;
            p_.aeLastBri = B_;
          } else {
            take(0);
          }
        } else {
          // Still on the same side of the target: the newer and usually closer point replaces the
          // reference, and the next step is scaled from it.
          take(0);
        }
        break;
      case 2:
        // Replaces the end of the bracket on the present point's side, so the bracket narrows
        // around the target.
        take(B_ < R_ ? 0 : 1);
        p_.aeLastBri = B_;
        // The bracket is one flicker period wide and the present time is its shorter end, so time
        // alone cannot come closer. With 10000 and 20000 at 1/100 s, the time stays at 10000 and
        // the gain search begins at minimum gain to fill the rest.
        if (policy_ == 1 && quant_ && p_.aeRefExpTime[1] - p_.aeRefExpTime[0] == q_ &&
            T_ == p_.aeRefExpTime[0]) {
          status = 3;
          set_point(2, B_, p_.aeRefExpTime[0], Gmin_);
        }
        break;
      case 3:
        if (policy_ != 1) return false;
        // The crossing logic of state 1 again, now on slots 2 and 3; here too the old point must
        // be copied before slot 2 is overwritten.
        if (B_ < R_ && R_ < b[2]) {
          if (T_ != p_.aeRefExpTime[2] || G_ != p_.aeRefGain[2]) {
            copy_point(3, 2);
            status = 4;
            p_.aeLastBri = B_;
          }
          set_point(2, B_, T_, G_);
        } else if (B_ >= R_ && R_ > b[2]) {
          if (T_ == p_.aeRefExpTime[2] && G_ == p_.aeRefGain[2]) {
            p_.aeRefBri[2] = B_;
          } else {
            set_point(3, B_, T_, G_);
            status = 4;
            p_.aeLastBri = B_;
          }
        } else {
          set_point(2, B_, T_, G_);
        }
        break;
      case 4:
        if (policy_ != 1) return false;
        set_point(B_ < R_ ? 2 : 3, B_, T_, G_);
        p_.aeLastBri = B_;
        break;
      default:
        // A status outside 0..4 is reset, and the search begins afresh at a later look.
        status = 0;
        return false;
    }
    *out = next_exposure();
    return true;
  }

  // The secant of a quantity over references a (below the target) and b (above).
  int64_t secant(int a, int b, int64_t xa, int64_t xb, bool time) const {
    const int ba = p_.aeRefBri[a], bb = p_.aeRefBri[b];
    // An upper point near saturation makes the slope of the line useless, so the bracket is
    // divided instead: a quarter of the way up for time, the middle for gain. Times 1000 and 9000
    // give 3000.
    if (bb > 230) return time ? xa + (xb - xa) / 4 : (xa + xb) / 2;
    if (bb == ba) return xb;
    // Straight line through both points: brightness 100 at 10000 and 150 at 20000 with target 120
    // give 20000 + (-30 * 10000) / 50 = 14000. Multiplying before dividing keeps the precision of
    // the integers.
    return xb + (R_ - bb) * (xb - xa) / (bb - ba);
  }
  int64_t time_secant(int a, int b) const {
    return secant(a, b, p_.aeRefExpTime[a], p_.aeRefExpTime[b], true);
  }
  int64_t gain_secant(int a, int b) const {
    return secant(a, b, p_.aeRefGain[a], p_.aeRefGain[b], false);
  }

  // Works from the references and changes nothing in the pipeline. The result starts as the
  // present exposure, so a quantity that a branch does not set stays as it is. Values may still
  // lie out of range here; apply() limits them.
  Exposure next_exposure() const {
    Exposure e{T_, G_};
    const int64_t T0 = p_.aeRefExpTime[0], T1 = p_.aeRefExpTime[1], T2 = p_.aeRefExpTime[2];
    const int64_t G0 = p_.aeRefGain[0], G2 = p_.aeRefGain[2];
    switch (p_.aeStatus) {
      case 1: {
        // One step changes the exposure at most tenfold, since a single very dark or bright
        // reading is a weak basis for a larger jump. Target 120 over reference 60 gives x = 2 and
        // turns 10000 into 20000.
        const double x = std::clamp(static_cast<double>(R_) / p_.aeRefBri[0], 0.1, 10.0);
        const int64_t scaled_t = Q(whole(x * static_cast<double>(T0)));
        const int64_t scaled_g = whole(x * static_cast<double>(G0));
        switch (policy_) {
          case 0:
            e.time = scaled_t;
            break;
          case 1:
            // Mode 1 darkens by lowering the gain first and shortens the time only at minimum
            // gain; it brightens by lengthening the time first and raises the gain only at the
            // longest time.
            if (x <= 1) {
              if (G0 == Gmin_) {
                e.time = scaled_t;
                // Quantisation can round back to the old time and stall the search. At 1/100 s,
                // 20000 scaled by 0.9 is 18000, which rounds to 20000 again, so one period is
                // taken off. The brightening branch adds one for the same reason.
                if (quant_ && e.time == T0) e.time -= q_;
                e.gain = Gmin_;
              } else {
                e.time = Q(T0);
                e.gain = scaled_g;
              }
            } else if (T0 != Thi_) {
              e.time = scaled_t;
              if (quant_ && e.time == T0) e.time += q_;
              e.gain = Gmin_;
            } else {
              e.time = Thi_;
              e.gain = scaled_g;
            }
            break;
          case 2:
            e.gain = scaled_g;
            break;
          default:
            // Mode 3 is the mirror image: darkening shortens the time first and then lowers the
            // gain, brightening raises the gain at the shortest time and lengthens the time only
            // at maximum gain.
            if (x <= 1) {
              if (T0 == Tlo_) {
                e.gain = scaled_g;
                e.time = Tlo_;
              } else {
                e.gain = G0;
                e.time = scaled_t;
              }
            } else if (G0 == Gmax_) {
              e.gain = Gmax_;
              e.time = scaled_t;
            } else {
              e.gain = scaled_g;
              e.time = Tlo_;
            }
            break;
        }
        break;
      }
      case 2:
        switch (policy_) {
          case 0:
            e.time = Q(time_secant(0, 1));
            break;
          case 1:
            // The darker reference is already at the longest time, so the bracket can differ only
            // in gain.
            if (T0 == Thi_) {
              e.time = Thi_;
              e.gain = gain_secant(0, 1);
            } else {
              e.time = Q(time_secant(0, 1));
              e.gain = Gmin_;
              if (quant_) {
                // While periods remain between the two times, the next time must be one of them,
                // or a known point would be measured again: with 10000 and 40000, a secant of
                // 12000 rounds to 10000 and is moved to 20000. With no period left between, the
                // shorter time is chosen, which leads to state 3.
                if (q_ < T1 - T0) {
                  if (e.time == T0)
                    e.time = T0 + q_;
                  else if (e.time == T1)
                    e.time = T1 - q_;
                } else {
                  e.time = T0;
                }
              }
            }
            break;
          case 2:
            e.gain = gain_secant(0, 1);
            break;
          default:
            if (G0 == Gmax_) {
              e.gain = Gmax_;
              e.time = Q(time_secant(0, 1));
            } else {
              e.gain = gain_secant(0, 1);
              e.time = Tlo_;
            }
            break;
        }
        break;
      case 3: {
        // The time stays on its flicker period and the gain alone is scaled: brightness 90 at gain
        // 100 with target 120 gives 133.
        e.time = Q(T2);
        const double x = std::min(static_cast<double>(R_) / p_.aeRefBri[2], 10.0);
        e.gain = whole(x * static_cast<double>(G2));
        break;
      }
      case 4:
        e.gain = gain_secant(2, 3);
        break;
      default:
        break;
    }
    return e;
  }

  // The one place where a searched exposure reaches the settings, limited to the allowed ranges.
  // In time-only mode the present gain passes through the limit as well.
  void apply(const Exposure& e) {
    if (policy_ == 2) {
      G_ = gain_in_range(e.gain);
    } else {
      T_ = time_in_range(e.time);
      G_ = gain_in_range(policy_ == 0 ? G_ : e.gain);
    }
    // Without flicker periods the two quantities are not mixed: mode 1 uses gain above the minimum
    // only at the longest time, mode 3 a longer time only at maximum gain. With flicker periods
    // the gain has to fill the gap between two times, so this does not apply.
    if (!quant_) {
      if (policy_ == 1 && T_ < Thi_) G_ = Gmin_;
      if (policy_ == 3 && G_ < Gmax_) T_ = std::max(p_.aeMinTime, Tlo_);
    }
  }

  // A ratio of two references; a zero below counts as infinitely large.
  static double ratio(int64_t above, int64_t below) {
    return below == 0 ? std::numeric_limits<double>::infinity()
                      : static_cast<double>(above) / static_cast<double>(below);
  }

  // Tells whether the references still describe the scene. It runs before the present point is
  // filed, so B_ is compared with older measurements.
  bool condition_changed() const {
    // Brightness tolerance for noise, wider when the time moves in whole flicker periods.
    const int t = quant_ ? 4 : 2;
    const int32_t status = p_.aeStatus;
    const int* b = p_.aeRefBri;
    const int64_t* T = p_.aeRefExpTime;
    const int32_t* G = p_.aeRefGain;
    if (status == 1 || status == 3) {
      const int ref = b[status == 1 ? 0 : 2];
      // After a step towards the target the brightness should not move further away from it. With
      // target 120, reference 150 and tolerance 2, a reading of 153 means that the light changed.
      return (ref > R_ && B_ > ref + t) || (ref <= R_ && B_ < ref - t);
    }
    const int lo = status == 2 ? 0 : 2, hi = lo + 1;
    // The bracket must still enclose the target, and the present brightness must lie within it,
    // both up to the tolerance.
    if (b[hi] < R_ - t || b[lo] > R_ + t || B_ < b[lo] - t || B_ > b[hi] + t) return true;
    if (status == 2) {
      // The darker reference must not have the larger exposure. The modes that move both
      // quantities compare first the one they raise last, and the other only when that one is
      // equal.
      const bool disorder = policy_ == 0   ? T[1] < T[0]
                            : policy_ == 2 ? G[1] < G[0]
                            : policy_ == 1 ? (G[1] < G[0] || (G[1] == G[0] && T[1] < T[0]))
                                           : (T[1] < T[0] || (T[1] == T[0] && G[1] < G[0]));
      if (disorder) return true;
    }
    const int last = p_.aeLastBri;
    // Progress test: a move of less than a tenth of the remaining distance counts as stuck. With
    // target 120, going from 99 to 100 gives 1 / 20 = 0.05 and restarts, going from 95 to 100
    // gives 0.25 and goes on. Equality with the target is handled first because the distance is
    // the divisor.
    if (B_ != last) {
      if (B_ == R_) return false;
      return std::abs(B_ - last) / static_cast<double>(std::abs(B_ - R_)) < 0.1;
    }
    if (B_ > 230) return true;
    const int span = b[hi] - b[lo];
    auto gain_test = [&](int l, int h) {
      // Two gains more than a factor of 5 apart are too far for a useful secant; 100 and 600
      // restart the search. At equal gains below the maximum, a brightness span above the stable
      // threshold cannot come from the gain, so the scene must have changed.
      return G[l] < G[h] ? ratio(G[h], G[l]) > 5 : (G[h] < Gmax_ && thr_ < b[h] - b[l]);
    };
    auto time_only = [&] {
      // The same factor of 5 for times. Where the times are equal and at the maximum, the result
      // is false, as the time has no room left.
      if (T[0] < T[1] || T[1] >= p_.aeMaxTime) return T[0] < T[1] && ratio(T[1], T[0]) > 5;
      return thr_ < span;
    };
    if (status == 4) return gain_test(2, 3);
    switch (policy_) {
      case 0:
        return time_only();
      case 1:
        if (T[0] < T[1]) return ratio(T[1], T[0]) > 5;
        if (T[1] >= p_.aeMaxTime) return gain_test(0, 1);
        return thr_ < span;
      case 2:
        return gain_test(0, 1);
      default:
        if (G[0] < G[1]) return ratio(G[1], G[0]) > 5;
        if (G[1] < Gmax_) return thr_ < span;
        return time_only();
    }
  }

  // A new search from the present point; false when it ended the step.
  bool restart(Exposure* out) {
    // Starts again from the present point. Near saturation the exposure drops to the shortest;
    // otherwise the point becomes reference 0 and the first scaled step follows in the same look,
    // so no look is lost.
    if (B_ > 230) {
      shortest();
      p_.aeStatus = 0;
      return false;
    }
    if (fold()) return false;
    take(0);
    p_.aeStatus = 1;
    *out = next_exposure();
    return true;
  }

  ImagePipelineT<Sample>& p_;
  // References into the pipeline's settings: an assignment to T_ or G_ is the new exposure itself,
  // with no copy back afterwards.
  uint32_t& T_;
  uint16_t& G_;
  int B_;
  const int R_;
  // Mode: 0 time only, 1 time before gain, 2 gain only, 3 gain before time; larger setting values
  // act as 3.
  const int policy_;
  const int thr_;
  const bool quant_;
  // One flicker period, obtained by quantising a time of 1: 8333 or 10000. It is 0 without flicker
  // periods.
  const int64_t q_;
  const uint32_t Tlo_, Thi_;
  const uint16_t Gmin_, Gmax_;
};

}  // namespace

// Measures one raw frame and makes one search step. A null frame or a failed measurement returns
// before the step, so time, gain and search state stay untouched.
template <typename Sample>
void AutoExposure(ImagePipelineT<Sample>& p, const Sample* raw, const Pixel_Rect* roi) {
  if (!raw) return;
  int brightness = 0;
  if (!AverageIntensity(p, raw, roi, &brightness)) return;
  Ae_Search<Sample>(p, brightness).step();
}

// Inverts the pixels of the rectangle in place, which makes it stand out on light and dark
// pictures alike. The frame passed in is altered, so a caller that needs the plain picture must
// keep its own copy.
template <typename Sample>
void ImagePipelineT<Sample>::HighlightAeRect(Sample* work, uint32_t w, uint32_t h) {
  record(Pipeline_Stage::HighlightAeRect, 0, static_cast<int32_t>(h));
  // Shown on three frames of four.
  if (highlightCounter++ % 4 == 0 || !work) return;
  // The rectangle as the frame holds it: within the region, divided by the binning.
  Pixel_Rect r = ae_rect();
  if (roiRect) {
    r.left -= roiRect->left;
    r.right -= roiRect->left;
    r.top -= roiRect->top;
    r.bottom -= roiRect->top;
  }
  if (binFactor >= 2) {
    // Divides by the binning and rounds down to even positions: 103 with binning 2 gives 51 and
    // then 50.
    for (int32_t* v : {&r.left, &r.right, &r.top, &r.bottom}) *v = (*v / binFactor) & ~1;
  }
  // Limits the edges to the picture so that nothing outside the buffer is written; an edge pair
  // that is reversed or outside leaves the loops empty.
  const auto x0 = static_cast<uint32_t>(std::clamp<int64_t>(r.left, 0, w));
  const auto x1 = static_cast<uint32_t>(std::clamp<int64_t>(r.right, 0, w));
  const auto y0 = static_cast<uint32_t>(std::clamp<int64_t>(r.top, 0, h));
  const auto y1 = static_cast<uint32_t>(std::clamp<int64_t>(r.bottom, 0, h));
  // At most three channels are inverted, so the fourth of a four-channel pixel keeps its value.
  const unsigned bpp = bytesPerPixel, n = std::min(bpp, 3u);
  const size_t stride = work_stride(w);
  for (uint32_t y = y0; y < y1; ++y) {
    // The same image rows whichever way the rows are stored.
    Sample* px = work + (rowsTopDown ? y : h - 1 - y) * stride + size_t{x0} * bpp;
    for (uint32_t x = x0; x < x1; ++x, px += bpp)
      for (unsigned k = 0; k < n; ++k) px[k] = static_cast<Sample>(~px[k]);
  }
}

// The templates are defined in this source file, so other files can link only to the sample types
// instantiated here; a further type needs its own line below.
#define ZEL_AUTO_EXPOSURE(S)                                                        \
  template uint32_t QuantiseExpoTime<S>(const ImagePipelineT<S>&, uint32_t);        \
  template bool AverageIntensity<S>(const ImagePipelineT<S>&, const S*, const Pixel_Rect*,  \
                                    int*);                                                 \
  template void AutoExposure<S>(ImagePipelineT<S>&, const S*, const Pixel_Rect*);   \
  template void ImagePipelineT<S>::HighlightAeRect(S*, uint32_t, uint32_t);
ZEL_AUTO_EXPOSURE(uint8_t)
ZEL_AUTO_EXPOSURE(uint16_t)
#undef ZEL_AUTO_EXPOSURE

}  // namespace zel
