// White and black balance of the pipeline: the gains as red, green, blue or as a colour
// temperature and tint on the daylight locus, the white-balance tables, the one-shot
// balances from the sums of a frame's rectangle, and their reports.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "libperiluxprocam/Image_Pipeline.h"
#include "libperiluxprocam/Zelcam_Log.h"

namespace zel {
namespace {

// TempTintToGains turns this exact pair into gains of 256, and GainsToTempTint answers it for
// equal gains, so a neutral balance survives the round trip without rounding.
constexpr int kNeutralTemperature = 6503, kNeutralTint = 1000;

// A ratio as an int when it is a number of at least 1 that fits; else 0.
int positive_int(double v) {
  // The negated test is also true for NaN. The upper bound comes before the cast, because
  // converting a double outside int's range is undefined.
  if (!(v >= 1.0) || v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return 0;
  return static_cast<int>(v);
}

// The copy through memcpy puts no alignment demand on the address. The bytes are taken in the
// host's order.
uint64_t u64_at(const uint8_t* at) {
  uint64_t v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

}  // namespace

// Finds the chromaticity x from a cubic in 1/t and y from x, goes through XYZ with Y fixed at 1 to
// linear RGB, and scales the largest component to 1. Near 6503 the three come out almost equal.
// The temperature must not be 0.
void TemperatureToRgb(double t, double rgb[3]) {
  double x;
  if (t <= 4000)
    x = 274750000 / (t * t * t) - 985980 / (t * t) + 1174.44 / t + 0.145986;
  else if (t <= 7000)
    x = -4607000000 / (t * t * t) + 2967800 / (t * t) + 99.11 / t + 0.244063;
  else
    x = -2006400000 / (t * t * t) + 1901800 / (t * t) + 247.48 / t + 0.23704;
  const double y = -3 * x * x + 2.87 * x - 0.275;
  const double X = x / y, Z = (1 - x - y) / y;
  const double r = 3.24071 * X - 1.53726 - 0.498571 * Z;
  const double g = -0.969258 * X + 1.87599 + 0.0415557 * Z;
  const double b = 0.0556352 * X - 0.203996 + 1.05707 * Z;
  const double m = std::max({b, g, r, 0.0});
  rgb[0] = r / m;
  rgb[1] = g / m;
  rgb[2] = b / m;
}

void TempTintToGains(int temperature, int tint, int gains[3]) {
  if (temperature == kNeutralTemperature && tint == kNeutralTint) {
    gains[0] = gains[1] = gains[2] = 256;
    return;
  }
  // The clamp keeps the locus within the range where its components are positive, and the division
  // by t away from 0.
  temperature = std::clamp(temperature, 2000, 15000);
  tint = std::clamp(tint, 200, 2500);
  double c[3];
  TemperatureToRgb(temperature, c);
  // Over 2000..15000 K every component is positive; a gain that is no number stays unity.
  const double g[3] = {256.0 / c[0], 256.0 * (tint / 1000.0) / c[1], 256.0 / c[2]};
  for (int i = 0; i < 3; ++i) gains[i] = positive_int(g[i]) ? static_cast<int>(g[i]) : 256;
}

// The inverse of TempTintToGains: the red to blue ratio fixes the temperature, then green against
// red fixes the tint. On false both outputs are still written, and WhiteBalanceFromSums clamps
// them.
bool GainsToTempTint(int red, int green, int blue, int* temperature, int* tint) {
  if (red == green && green == blue) {
    *temperature = kNeutralTemperature;
    *tint = kNeutralTint;
    return true;
  }
  // The ratio of the gains through their inverses, normalised by the smallest.
  const double ir = 256.0 / red, ib = 256.0 / blue, ig = 256.0 / green;
  // The smallest inverse cancels out of the target, which equals red / blue: gains 256, 256, 512
  // give 0.5.
  const double least = std::min({ir, ig, ib});
  const double target = (ib / least) / (ir / least);
  double lower = 2000, upper = 15000, t = 8500;
  double rgb[3] = {1, 1, 1};
  // Bisection on the light's blue to red ratio, which rises with temperature. The first try, 8500,
  // is the middle of the range; eleven halvings bring the width of 13000 to about 6.3, and a ratio
  // beyond the range ends next to one of its limits.
  do {
    TemperatureToRgb(t, rgb);
    if (target < rgb[2] / rgb[0])
      upper = t;
    else
      lower = t;
    t = (lower + upper) * 0.5;
  } while (upper - lower > 10);
  *temperature = static_cast<int>(t);
  // rgb still holds the colour of the last temperature tried, a few kelvin from the result. The
  // product undoes the tint factor that TempTintToGains puts on green.
  const double tt = 1000.0 * (rgb[1] / rgb[0]) * (static_cast<double>(green) / red);
  // Tested before the cast, which is undefined for values outside int. The 0 stored instead lies
  // below 200, so the function returns false.
  const bool tint_fits = std::isfinite(tt) && std::fabs(tt) < 1e9;
  *tint = tint_fits ? static_cast<int>(tt) : 0;
  return tint_fits && *temperature >= 2000 && *temperature <= 15000 && *tint >= 200 &&
         *tint <= 2500;
}

// Each table multiplies by its gain over the smallest gain, so the weakest colour passes unchanged
// and the others are only raised. With gains 128, 64, 64 and tmax 255, a first-colour sample of
// 100 becomes 200 and one of 200 becomes 255.
template <typename Sample>
void FillWbTables(Wb_Tables<Sample>& t, int64_t a, int64_t b, int64_t c, unsigned tmax) {
  const int64_t e = std::min({a, b, c});
  const int64_t gains[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    std::vector<Sample>& table = t.wbTable[i];
    table.resize(kSampleValues<Sample>);
    // A smallest gain of 0 or less makes all three ratios 1 instead of dividing by it.
    const double ratio = e > 0 ? static_cast<double>(gains[i]) / static_cast<double>(e) : 1.0;
    for (size_t v = 0; v < table.size(); ++v) {
      const double g = ratio * static_cast<double>(v);
      // The comparison is made in double, before the cast, so a large product clips to tmax rather
      // than wrapping in Sample.
      table[v] = static_cast<Sample>(g > tmax ? tmax : static_cast<unsigned>(g));
    }
  }
}

template <typename Sample>
void ApplyWbTablesRaw(const uint8_t* colour_table, unsigned phase, bool bgr,
                      const Wb_Tables<Sample>& t, uint32_t w, uint32_t h, Sample* raw) {
  // Colour code 1 is green; codes 0 and 2 are red and blue in RGB order, blue and red in BGR.
  const Sample* by_code[3] = {t.wbTable[bgr ? 2 : 0].data(), t.wbTable[1].data(),
                              t.wbTable[bgr ? 0 : 2].data()};
  // The mask keeps the index within 16 entries of colour_table, four for each phase. An entry is
  // found at 4 * phase + 2 * (column & 1) + (row & 1): phase 1 on an odd row reads entries 5 and
  // 7. Entries must be 0 to 2, as they index by_code.
  phase &= 3u;
  for (uint32_t y = 0; y < h; ++y) {
    Sample* row = raw + size_t{y} * w;
    const Sample* even = by_code[colour_table[4 * phase + (y & 1)]];
    const Sample* odd = by_code[colour_table[4 * phase + 2 + (y & 1)]];
    uint32_t x = 0;
    for (; x + 1 < w; x += 2) {
      // The samples are replaced in place and index the tables without a bounds check, so a table
      // needs an entry for every value a sample can take.
      row[x] = even[row[x]];
      row[x + 1] = odd[row[x + 1]];
    }
    // With an odd width the last column has an even index and therefore takes the even table.
    if (x < w) row[x] = even[row[x]];
  }
}

// ---------------------------------------------------------------- the pipeline's balances

template <typename Sample>
void ImagePipelineT<Sample>::take_wb_gains(bool from_record) {
  // A sensor without colour gets equal gains whatever the settings hold.
  if (!colourSensor) {
    wbGain[0] = wbGain[1] = wbGain[2] = 256;
    return;
  }
  if (wbTempTintMode) {
    TempTintToGains(settings.temperature, settings.tint, wbGain);
    return;
  }
  // Outside temperature mode the two settings carry packed gains: red in the low half of
  // temperature, green in the high half, blue in tint. Red 128 with green 100 is stored as
  // 6553728.
  if (from_record) {
    const auto words = static_cast<uint32_t>(settings.temperature);
    wbGain[0] = static_cast<int32_t>(words & 0xFFFF);
    wbGain[1] = static_cast<int32_t>(words >> 16);
    wbGain[2] = settings.tint & 0xFFFF;
  }
  // A gain of 0 would make the smallest product 0, and FillWbTables would then drop the balance of
  // all three colours.
  for (int32_t& g : wbGain) g = std::clamp(g, 1, 255);
}

template <typename Sample>
void ImagePipelineT<Sample>::UpdateWhiteBalance() {
  take_wb_gains(true);
  ReportWhiteBalanceGain();
}

// Multiplies the current gains by the initial ones, builds new tables and publishes them, then
// tells the hook. Only ratios count, so gains based on 256 and on 128 can both be used here.
template <typename Sample>
void ImagePipelineT<Sample>::ReportWhiteBalanceGain() {
  const int64_t a = int64_t{wbGain[0]} * wbInitGain[0];
  const int64_t b = int64_t{wbGain[1]} * wbInitGain[1];
  const int64_t c = int64_t{wbGain[2]} * wbInitGain[2];
  auto t = std::make_shared<Wb_Tables<Sample>>();
  int handed[3] = {256, 256, 256};
  if (a == b && b == c) {
    // Equal products need no correction; the tables are still filled, as identity up to the
    // largest sample, and marked off.
    FillWbTables(*t, 1, 1, 1, max_sample());
    t->wbTablesOn = false;
  } else {
    FillWbTables(*t, a, b, c, max_sample());
    t->wbTablesOn = true;
    const int64_t e = std::min({a, b, c});
    if (e > 0) {
      // The hook's gains have the smallest at 256: products 12800, 25600, 19200 give 256, 512,
      // 384. If one exceeds 65535, all three stay at 256, so the hook never gets a partial set.
      const int64_t g[3] = {a * 256 / e, b * 256 / e, c * 256 / e};
      if (g[0] <= 65535 && g[1] <= 65535 && g[2] <= 65535)
        for (int i = 0; i < 3; ++i) handed[i] = static_cast<int>(g[i]);
    }
  }
  // The tables are complete before they are handed over as const, and each report fills a new
  // object, so tables published earlier are not rewritten here.
  publish(&Pipeline_Tables<Sample>::wb, std::shared_ptr<const Wb_Tables<Sample>>(t));
  if (cameraColour && wbGainHook) wbGainHook(handed, hookContext);
}

// Balances red and blue against the green mean, with green at 256. The initial gains are divided
// out because ReportWhiteBalanceGain multiplies them in again. Means of 50, 100, 80 with equal
// initial gains give 512 for red and 320 for blue.
template <typename Sample>
void ImagePipelineT<Sample>::WhiteBalanceFromSums(const double counts[3], const double sums[3]) {
  std::memcpy(lastWbCounts, counts, sizeof lastWbCounts);
  std::memcpy(lastWbSums, sums, sizeof lastWbSums);
  int gr = 256, gb = 256;
  // A colour without samples, or with a mean of nothing, gives unity gains.
  if (counts[0] > 0 && counts[1] > 0 && counts[2] > 0) {
    double mr = sums[0] / counts[0];
    const double mg = sums[1] / counts[1], mb = sums[2] / counts[2];
    constexpr double kTiny = 1.0 / 8388608.0;  // 2^-23
    // For an ordinary green mean this makes the red ratio too large for positive_int, which
    // answers 0, so red and blue both keep 256.
    if (mr <= kTiny || mb <= kTiny) mr = 1e-10;
    const int r = positive_int(256.0 * mg * wbInitGain[1] / (mr * wbInitGain[0]));
    const int b = positive_int(256.0 * mg * wbInitGain[1] / (mb * wbInitGain[2]));
    // Both gains are taken or neither, so one unusable ratio cannot tint the picture.
    if (r > 0 && b > 0) {
      gr = r;
      gb = b;
    }
  }
  if (wbTempTintMode) {
    int temperature = kNeutralTemperature, tint = kNeutralTint;
    int gains[3] = {gr, 256, gb};
    // When the measured gains fit the range they are kept as measured, beside the pair found for
    // them. Otherwise the pair is clamped and the gains are made again from it, so that gains and
    // settings agree.
    if (!GainsToTempTint(gr, 256, gb, &temperature, &tint)) {
      temperature = std::clamp(temperature, 2000, 15000);
      tint = std::clamp(tint, 200, 2500);
      TempTintToGains(temperature, tint, gains);
    }
    settings.temperature = temperature;
    settings.tint = tint;
    std::copy(gains, gains + 3, wbGain);
  } else {
    if (gr == 256 && gb == 256) {
      wbGain[0] = wbGain[1] = wbGain[2] = 128;
    } else {
      // The largest channel becomes 128.
      const auto o = static_cast<uint32_t>(std::max({gr, 256, gb}));
      // Scales with rounding in 64 bits, since a gain can be near the int limit. Gains 512, 256,
      // 320 become 128, 64, 80.
      const uint32_t g[3] = {static_cast<uint32_t>(gr), 256u, static_cast<uint32_t>(gb)};
      for (int i = 0; i < 3; ++i)
        wbGain[i] = static_cast<int32_t>(std::min<uint64_t>((uint64_t{g[i]} * 128 + o / 2) / o, 128));
    }
    // The record holds the gains as the caller sets and reads them.
    settings.temperature = static_cast<int32_t>(static_cast<uint32_t>(wbGain[0]) |
                                                static_cast<uint32_t>(wbGain[1]) << 16);
    // This is the packing that take_wb_gains(true) reads back, so a later UpdateWhiteBalance finds
    // the same balance.
    settings.tint = wbGain[2];
  }
  ReportWhiteBalanceGain();
}

// Takes each colour's mean as its black level, the fraction dropped. A colour whose mean is not
// finite keeps its old level too, and the callback still receives all three levels.
template <typename Sample>
void ImagePipelineT<Sample>::BlackLevelsFromSums(const double counts[3], const double sums[3]) {
  std::memcpy(lastBbCounts, counts, sizeof lastBbCounts);
  std::memcpy(lastBbSums, sums, sizeof lastBbSums);
  double means[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    // A colour without samples keeps its level.
    if (!(counts[i] > 0)) continue;
    means[i] = sums[i] / counts[i];
    if (!std::isfinite(means[i])) continue;
    // Clamped before the cast, because a double outside int16_t's range has no defined conversion.
    settings.blackLevel[i] = static_cast<int16_t>(std::clamp(means[i], -32768.0, 32767.0));
  }
  if (cameraBlack && blackBalanceCallback)
    blackBalanceCallback(settings.blackLevel, blackBalanceContext, means[1],
                         static_cast<uint32_t>(std::clamp(counts[1], 0.0, 4294967295.0)));
}

template <typename Sample>
void ImagePipelineT<Sample>::NotifyWhiteBalance() {
  // Cleared before the callback runs, so a request made from inside it is not lost.
  awbRequest = false;
  if (wbTempTintMode) {
    if (awbTempTintCallback) awbTempTintCallback(settings.temperature, settings.tint, awbContext);
  } else if (awbGainCallback) {
    // As the caller sets and reads the gains: 0 leaves a colour as it is.
    const int gains[3] = {wbGain[0] - 128, wbGain[1] - 128, wbGain[2] - 128};
    // Wb gains of 128, 64, 80 are reported as 0, -64, -48.
    awbGainCallback(gains, awbContext);
  }
}

template <typename Sample>
void ImagePipelineT<Sample>::NotifyBlackBalance() {
  // The request ends even when no callback is set.
  abbRequest = false;
  if (!abbDoneCallback) return;
  uint16_t levels[3];
  for (int i = 0; i < 3; ++i) levels[i] = static_cast<uint16_t>(settings.blackLevel[i]);
  abbDoneCallback(levels, abbContext);
}

// ---------------------------------------------------------------- frames that arrive as RGB

template <typename Sample>
bool ImagePipelineT<Sample>::rgb_sums(const char* name, const Pixel_Rect& rect, const Rgb_Frame& f,
                                      const Pixel_Rect* roi, uint32_t trailer_at, Sums source,
                                      double counts[3], double sums[3]) {
  // Gives the sample count and the three sums of a rectangle. False means there is nothing to
  // measure; the callers then leave the balance as it is but still notify.
  Pixel_Rect r = rect;
  uint32_t w = f.width, h = f.height;
  if (roi) {
    if (r.left < roi->left || r.right > roi->right || r.top < roi->top || r.bottom > roi->bottom) {
      ZEL_LOG_TRACE("%s, bad rc, ae = [%d, %d, %d, %d], roi = [%d, %d, %d, %d]", name, r.left,
                    r.top, r.right, r.bottom, roi->left, roi->top, roi->right, roi->bottom);
      return false;
    }
    // Moves the rectangle from the region's parent coordinates to those of the frame, whose origin
    // is the region's corner.
    r.left -= roi->left;
    r.right -= roi->left;
    r.top -= roi->top;
    r.bottom -= roi->top;
  }
  // Binned frames are smaller by the factor, and the mask makes each edge even: 100 at a factor of
  // 3 becomes 33, then 32.
  if (binFactor >= 2)
    for (int32_t* v : {&r.left, &r.top, &r.right, &r.bottom}) *v = (*v / binFactor) & ~1;
  // Clamped in 64 bits, which hold both a negative edge and an unsigned width.
  const auto x0 = static_cast<uint32_t>(std::clamp<int64_t>(r.left, 0, w));
  const auto x1 = static_cast<uint32_t>(std::clamp<int64_t>(r.right, 0, w));
  const auto y0 = static_cast<uint32_t>(std::clamp<int64_t>(r.top, 0, h));
  const auto y1 = static_cast<uint32_t>(std::clamp<int64_t>(r.bottom, 0, h));
  if (x1 <= x0 || y1 <= y0) return false;
  const double area = double(x1 - x0) * double(y1 - y0);
  counts[0] = counts[1] = counts[2] = area;
  if (source == Sums::zero) {
    sums[0] = sums[1] = sums[2] = 0;
    return true;
  }
  if (source == Sums::camera) {
    // The camera's own sums behind the luma/chroma frame (two bytes a pixel).
    const uint8_t* trailer = f.raw + size_t{f.width} * f.height * 2 + trailer_at;
    // Three consecutive 64-bit sums, read as signed. The callers pass offset 24 for white and 48
    // for black.
    for (int i = 0; i < 3; ++i)
      sums[i] = static_cast<double>(static_cast<int64_t>(u64_at(trailer + 8 * i)));
    return true;
  }
  uint64_t s[3] = {0, 0, 0};
  const unsigned bpp = f.bytes_per_pixel;
  const size_t stride = ImageStride<uint8_t>(f.width, bpp);
  const int ri = f.bgr ? 2 : 0, bi = f.bgr ? 0 : 2;
  for (uint32_t y = y0; y < y1; ++y) {
    // In a bottom-up frame the rows are stored in reverse: row 0 of 480 is found at stored row
    // 479.
    const uint8_t* px = f.pixels + (f.top_down ? y : f.height - 1 - y) * stride + bpp * size_t{x0};
    for (uint32_t x = x0; x < x1; ++x, px += bpp) {
      s[0] += px[ri];
      s[1] += px[1];
      s[2] += px[bi];
    }
  }
  for (int i = 0; i < 3; ++i) sums[i] = static_cast<double>(s[i]);
  return true;
}

template <typename Sample>
void ImagePipelineT<Sample>::WhiteBalanceInitBmp(const Rgb_Frame& f, const Pixel_Rect* roi) {
  double counts[3], sums[3];
  if (rgb_sums("WhiteBalanceInitBmp", awb_rect(), f, roi, 24,
               cameraColour ? Sums::camera : Sums::pixels, counts, sums))
    WhiteBalanceFromSums(counts, sums);
  // Reached on failure too, so the request always ends and the callback reports the gains in
  // force.
  NotifyWhiteBalance();
}

template <typename Sample>
void ImagePipelineT<Sample>::BlackBalanceInitBmp(const Rgb_Frame& f, const Pixel_Rect* roi) {
  double counts[3], sums[3];
  // Without the camera's sums there is no black to measure in an RGB frame: the levels
  // become 0.
  if (rgb_sums("BlackBalanceInitBmp", abb_rect(), f, roi, 48,
               cameraBlack ? Sums::camera : Sums::zero, counts, sums))
    BlackLevelsFromSums(counts, sums);
  NotifyBlackBalance();
}

// The member templates are defined in this file, so other files can link only to the instances
// listed here. A new template function used elsewhere needs a line in this macro.
#define ZEL_WHITE_BALANCE(S)                                                                  \
  template void FillWbTables<S>(Wb_Tables<S>&, int64_t, int64_t, int64_t, unsigned);          \
  template void ApplyWbTablesRaw<S>(const uint8_t*, unsigned, bool, const Wb_Tables<S>&,      \
                                    uint32_t, uint32_t, S*);                                  \
  template void ImagePipelineT<S>::take_wb_gains(bool);                                       \
  template void ImagePipelineT<S>::UpdateWhiteBalance();                                      \
  template void ImagePipelineT<S>::ReportWhiteBalanceGain();                                  \
  template void ImagePipelineT<S>::WhiteBalanceFromSums(const double[3], const double[3]);    \
  template void ImagePipelineT<S>::BlackLevelsFromSums(const double[3], const double[3]);     \
  template void ImagePipelineT<S>::NotifyWhiteBalance();                                      \
  template void ImagePipelineT<S>::NotifyBlackBalance();                                      \
  template bool ImagePipelineT<S>::rgb_sums(const char*, const Pixel_Rect&, const Rgb_Frame&,  \
                                            const Pixel_Rect*, uint32_t, Sums, double[3],      \
                                            double[3]);                                        \
  template void ImagePipelineT<S>::WhiteBalanceInitBmp(const Rgb_Frame&, const Pixel_Rect*);  \
  template void ImagePipelineT<S>::BlackBalanceInitBmp(const Rgb_Frame&, const Pixel_Rect*);
ZEL_WHITE_BALANCE(uint8_t)
ZEL_WHITE_BALANCE(uint16_t)
#undef ZEL_WHITE_BALANCE

}  // namespace zel
