/*
 * Runs automatic exposure: it measures the brightness of frames and works out the exposure lines
 * and analog gain to use next. Setters, except SetWbGains, write to m_requested and record a
 * change; the next ProcessFrame merges pending settings into m_active. It then measures the frame,
 * DecideAdjustment turns the distance from the target into wanted lines and gain, and
 * LimitExposure moves towards them within the bounds. LoadParameter fills both records and belongs
 * before the first frame. m_frameCounter decides which frames are judged. The statistics and
 * decision steps take no lock and rely on ProcessFrame holding m_lock.
 */
#include "libVNTCameraSDK/src/isp/CameraExposure.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "libVNTCameraSDK/src/isp/Measuring_Window.h"

namespace vnt {
namespace {

constexpr uint32_t kMono8 = 0x1080000, kMono12 = 0x1100005, kMono16 = 0x1100007;
constexpr uint32_t kBayer8 = 0x1080008, kBayer12 = 0x1100010, kBayer16 = 0x110002e;
// In steps of the 8-bit brightness: with a target of 120, measured values from 110 to 130 count as
// reached.
constexpr int kTolerance = 10;

// How the samples of a format are laid out; bits 0 for a format the controller does not take.
struct Layout {
  bool bayer = false;
  int bits = 0;
  // An unknown layout (bits 0) also answers 2 here, so callers test bits before they use the size.
  int bytes() const { return bits == 8 ? 1 : 2; }
};

Layout layout_of(uint32_t format) {
  switch (format) {
    case kMono8: return {false, 8};
    case kMono12: return {false, 12};
    case kMono16: return {false, 16};
    case kBayer8: return {true, 8};
    case kBayer12: return {true, 12};
    case kBayer16: return {true, 16};
    default: return {};
  }
}

// The frame is there in full: pixels, data, and as many bytes as its rows need.
bool frame_fits(const stImageInfo& info, const void* data, const Layout& l) {
  // A negative size has to be refused before the comparison below, where the cast to uint64_t
  // would turn it into a huge one.
  if (!data || info.width <= 0 || info.height <= 0 || info.size < 0) return false;
  // Computed in 64 bits: the largest case, about 2^31 x 2^31 x 2 bytes, still fits, where an int
  // product would overflow.
  const uint64_t needed = uint64_t(info.width) * uint64_t(info.height) * uint64_t(l.bytes());
  return uint64_t(info.size) >= needed;
}

// Row y of the frame; sample x of it.
struct Rows {
  const uint8_t* data;
  size_t stride;
  int bytes;
  const uint8_t* row(int y) const { return data + size_t(y) * stride; }
  static uint32_t at(const uint8_t* r, int x, int bytes) {
    if (bytes == 1) return r[x];
    // Two-byte samples are little-endian and put together byte by byte, so the row may start at
    // any address. x counts samples: sample 3 lies in bytes 6 and 7.
    const uint8_t* p = r + 2 * size_t(x);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
  }
};

// Rows are taken to follow each other without padding, the same assumption under which frame_fits
// counts the bytes.
Rows rows_of(const stImageInfo& info, const void* data, const Layout& l) {
  return {static_cast<const uint8_t*>(data), size_t(info.width) * size_t(l.bytes()), l.bytes()};
}

// The weights add up to 255 and shift is the bit depth of the inputs, so the result lands on the
// 8-bit scale. Three 8-bit channels of 200 give 51000 >> 8 = 199.
int luma(int64_t r, int64_t g, int64_t b, int shift) {
  const int64_t v = (76 * r + 150 * g + 29 * b) >> shift;
  return static_cast<int>(std::clamp<int64_t>(v, 0, 255));
}

// A mono sample mean on the 8-bit scale.
int mono_level(uint64_t mean, int bits) {
  // A 12-bit mean of 2048 becomes 2048 >> 4 = 128. The cap below is for 12-bit samples that use
  // more than 12 bits of their two bytes.
  const uint64_t v = bits == 8 ? mean : bits == 12 ? mean >> 4 : mean >> 8;
  return static_cast<int>(std::min<uint64_t>(v, 255));
}

// The colour sums of the Bayer cells [cx0, cx1) x [cy0, cy1) (cell = 2 x 2 samples).
struct Cell_Sums {
  uint64_t red = 0, green = 0, blue = 0;
};
// In a cell the even row holds green then red, the odd row blue then green. The green sum
// therefore covers two samples per cell, and callers divide it by twice as many.
Cell_Sums cell_sums(const Rows& f, int cx0, int cx1, int cy0, int cy1) {
  Cell_Sums s;
  for (int cy = cy0; cy < cy1; ++cy) {
    const uint8_t* even = f.row(2 * cy);
    const uint8_t* odd = f.row(2 * cy + 1);
    for (int cx = cx0; cx < cx1; ++cx) {
      const int x = 2 * cx;
      s.green += Rows::at(even, x, f.bytes) + Rows::at(odd, x + 1, f.bytes);
      s.red += Rows::at(even, x + 1, f.bytes);
      s.blue += Rows::at(odd, x, f.bytes);
    }
  }
  return s;
}

uint64_t pixel_sum(const Rows& f, int x0, int x1, int y0, int y1) {
  uint64_t sum = 0;
  for (int y = y0; y < y1; ++y) {
    const uint8_t* r = f.row(y);
    for (int x = x0; x < x1; ++x) sum += Rows::at(r, x, f.bytes);
  }
  return sum;
}

// Doubles become line counts and gains only inside the range of the target type.
uint32_t to_u32(double v) {
  // Written as a negation so that NaN, for which every comparison is false, also ends as 0. The
  // conversion below drops the fraction; callers that want rounding add 0.5 first.
  if (!(v > 0)) return 0;
  constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();
  if (v >= double(kMax)) return kMax;
  return static_cast<uint32_t>(v);
}
// Clamping comes before the cast, because converting a double outside the range of int is
// undefined behaviour.
int to_int(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::clamp(v, double(std::numeric_limits<int>::min()),
                                     double(std::numeric_limits<int>::max())));
}

// Gain on the logarithmic scale of the controller: factor g(G) = 10^(G / 20000).
double gain_factor(double g) { return std::pow(10.0, g / 20000.0); }
// Inverse of gain_factor: a factor of 1 gives 0, 2 gives about 6021 and 10 gives 20000. Adding on
// this scale multiplies the factors.
double gain_of(double factor) { return 20000.0 * std::log10(factor); }

}  // namespace

// ---------------------------------------------------------------------------------------
// Loading and settings

int CameraExposure::LoadParameter(const SensorConfig& sensor, const tCameraParameter& block,
                                  int32_t blackLevel) {
  // Starts the controller afresh: the settings come from the stored block, the limits from the
  // sensor, and the brightness history and any pending change are dropped.
  std::scoped_lock hold(m_lock);
  m_limits = {sensor.aeTargetMin, sensor.aeTargetMax,      sensor.analogGainMin,
              sensor.analogGainMax, sensor.exposureLinesMin, sensor.exposureLinesMax};
  AeSettings& a = m_active;
  a.aeState = static_cast<uint32_t>(block.aeState);
  a.target = static_cast<uint16_t>(block.aeTarget & 0xFFFF);
  a.exposureMode = static_cast<uint32_t>(block.aeExposureMode);
  a.minExposure = block.aeExposureMin;
  a.maxExposure = block.aeExposureMax;
  a.left = block.aeWindowLeft;
  a.top = block.aeWindowTop;
  a.width = block.aeWindowWidth;
  a.height = block.aeWindowHeight;
  a.antiFlicker = static_cast<uint32_t>(block.aeAntiFlicker);
  a.flickerFrequency = static_cast<uint8_t>(block.aeFlickerFrequency & 0xFF);
  // In microseconds, in force until SetFrameRate changes it. bounds() uses it as the longest
  // exposure when the block names no maximum.
  a.frameTime = 200000.0;
  // A negative sensor limit is raised to 0 first; cast directly to unsigned it would become an
  // enormous gain.
  a.minGain = static_cast<uint32_t>(std::max(m_limits.gainMin, 0));
  a.maxGain = static_cast<uint32_t>(std::max(m_limits.gainMax, 0));
  a.windowEnabled = a.width > 0 && a.height > 0 ? 1 : 0;
  a.windowChanged = 0;
  a.blackLevel = blackLevel;
  // The period is in microseconds: 8333 for frequency code 2, 10000 for every other code. An
  // unknown code is turned into 1 just below, which matches the 10000 chosen here.
  if (a.antiFlicker == 1) m_flickerPeriod = a.flickerFrequency == 2 ? 8333 : 10000;
  if (a.flickerFrequency != 1 && a.flickerFrequency != 2) a.flickerFrequency = 1;
  m_historyCount = 0;
  m_brightness = 128;
  // A count of 2 lets ProcessFrame judge the very next frame instead of passing over two first.
  m_frameCounter = 2;
  m_stepFactor = 1;
  // 128 is a gain of one, since histogram multiplies by the gain and shifts right by 7.
  m_gainRed = m_gainGreen = m_gainBlue = 128;
  // The requested record must start equal to the active one. ApplyPendingSettings copies nearly
  // the whole record, so a later change to one setting would otherwise bring stale values for the
  // others.
  m_requested = m_active;
  m_changeCode = 0;
  return 0;
}

int CameraExposure::SetAeState(int state) {
  std::scoped_lock hold(m_lock);
  m_requested.aeState = static_cast<uint32_t>(state);
  record(kAeState);
  return 0;
}

int CameraExposure::SetAeTarget(unsigned target) {
  std::scoped_lock hold(m_lock);
  // Only the low 16 bits count, so 0x10005 is read as 5 before the sensor's target range is
  // applied.
  int value = static_cast<int>(target & 0xFFFF);
  if (value > m_limits.targetMax)
    value = m_limits.targetMax;
  else if (value < m_limits.targetMin)
    value = m_limits.targetMin;
  m_requested.target = static_cast<uint16_t>(value);
  record(kTarget);
  return 0;
}

int CameraExposure::SetAeAnalogGain(unsigned gain) {
  std::scoped_lock hold(m_lock);
  const auto lo = static_cast<unsigned>(std::max(m_limits.gainMin, 0));
  const auto hi = static_cast<unsigned>(std::max(m_limits.gainMax, 0));
  if (gain > hi)
    gain = hi;
  else if (gain < lo)
    gain = lo;
  m_requested.gain = gain;
  record(kAnalogGain);
  return 0;
}

// A width of 0 switches the window off; any other width is rounded down to an even number. A width
// of 1 thus becomes 0 with the window still enabled, and StatisticsHistWindow treats such an empty
// window as the whole frame.
int CameraExposure::SetAeWindow(int left, int top, unsigned width, int height) {
  std::scoped_lock hold(m_lock);
  AeSettings& r = m_requested;
  if (width == 0) {
    r.windowEnabled = 0;
  } else {
    r.windowEnabled = 1;
    width &= ~1u;
  }
  r.left = left;
  r.top = top;
  r.width = static_cast<int32_t>(std::min<unsigned>(width, std::numeric_limits<int32_t>::max()));
  r.height = height;
  r.windowChanged = 1;
  record(kWindow);
  return 0;
}

int CameraExposure::SetAntiFlicker(int on) {
  std::scoped_lock hold(m_lock);
  m_requested.antiFlicker = static_cast<uint32_t>(on);
  record(kAntiFlicker);
  return 0;
}

// Kept as a byte and not checked here. When it is applied, only codes 1 and 2 set a new period,
// and code 0 keeps bounds() from using anti-flicker.
int CameraExposure::SetLightFrequency(int frequency) {
  std::scoped_lock hold(m_lock);
  m_requested.flickerFrequency = static_cast<uint8_t>(frequency);
  record(kFrequency);
  return 0;
}

int CameraExposure::SetFrameRate(double frameTimeUs) {
  std::scoped_lock hold(m_lock);
  if (frameTimeUs != m_active.frameTime) {
    m_requested.frameTime = frameTimeUs;
    record(kFrameTime);
  }
  return 0;
}

int CameraExposure::SetBlackLevel(int level) {
  std::scoped_lock hold(m_lock);
  m_requested.blackLevel = level;
  record(kBlackLevel);
  return 0;
}

int CameraExposure::SetAeAnalogGainRange(unsigned min, unsigned max) {
  std::scoped_lock hold(m_lock);
  const auto lo = static_cast<unsigned>(std::max(m_limits.gainMin, 0));
  const auto hi = static_cast<unsigned>(std::max(m_limits.gainMax, 0));
  // No driver is asked for a gain outside its range, whichever end was out.
  m_requested.maxGain = std::min(max, hi);
  m_requested.minGain = std::max(min, lo);
  record(kGainRange);
  return 0;
}

// Times are in microseconds. An end of -1 means no limit was given: bounds() then takes the frame
// time as the maximum and one line as the minimum.
int CameraExposure::SetAeExposureRange(double minUs, double maxUs) {
  std::scoped_lock hold(m_lock);
  m_requested.minExposure = minUs;
  m_requested.maxExposure = maxUs;
  record(kExposureRange);
  return 0;
}

int CameraExposure::SetAeExposureMode(int mode) {
  std::scoped_lock hold(m_lock);
  m_requested.exposureMode = static_cast<uint32_t>(mode);
  record(kExposureMode);
  return 0;
}

// With the count at 0 the next two usable frames are passed over and the third is judged.
int CameraExposure::ResetConvergence() {
  std::scoped_lock hold(m_lock);
  m_frameCounter = 0;
  return 0;
}

// Takes effect without a recorded change: the next histogram of a Bayer frame uses these values.
// 128 leaves a channel as it is, 256 doubles it.
int CameraExposure::SetWbGains(int red, int green, int blue) {
  std::scoped_lock hold(m_lock);
  m_gainRed = red;
  m_gainGreen = green;
  m_gainBlue = blue;
  return 0;
}

// ---------------------------------------------------------------------------------------
// Queries

int CameraExposure::GetAeState(int* out) const {
  std::scoped_lock hold(m_lock);
  if (out) *out = static_cast<int>(m_active.aeState);
  return 0;
}

int CameraExposure::GetAeTarget(uint16_t* out) const {
  std::scoped_lock hold(m_lock);
  if (out) *out = m_active.target;
  return 0;
}

// Reports the gain the last processed frame carried or LimitExposure chose from it, cut to its low
// 16 bits.
int CameraExposure::GetAeAnalogGain(uint16_t* out) const {
  std::scoped_lock hold(m_lock);
  if (out) *out = static_cast<uint16_t>(m_active.gain & 0xFFFF);
  return 0;
}

int CameraExposure::GetAeWindow(int* left, int* top, int* width, int* height) const {
  std::scoped_lock hold(m_lock);
  if (left) *left = m_active.left;
  if (top) *top = m_active.top;
  if (width) *width = m_active.width;
  if (height) *height = m_active.height;
  return 0;
}

int CameraExposure::GetAntiFlicker(int* out) const {
  std::scoped_lock hold(m_lock);
  if (out) *out = static_cast<int>(m_active.antiFlicker);
  return 0;
}

int CameraExposure::GetAntiFlickerFrequency(int* out) const {
  std::scoped_lock hold(m_lock);
  if (out) *out = m_active.flickerFrequency;
  return 0;
}

// Unlike the other queries, which skip null outputs and return 0, this one answers a null pointer
// with -6.
int CameraExposure::GetBrightness(uint8_t* out) const {
  if (!out) return -6;
  std::scoped_lock hold(m_lock);
  *out = m_brightness;
  return 0;
}

// The values come from the last histogram measurement; the mean and weighted meterings do not
// update them. Index 1 holds the average of both greens and is not reported here.
int CameraExposure::GetChannelMeans(uint8_t* red, uint8_t* greenOfRedRows,
                                    uint8_t* greenOfBlueRows, uint8_t* blue) const {
  std::scoped_lock hold(m_lock);
  if (red) *red = m_channel[0];
  if (greenOfRedRows) *greenOfRedRows = m_channel[2];
  if (greenOfBlueRows) *greenOfBlueRows = m_channel[3];
  if (blue) *blue = m_channel[4];
  return 0;
}

int CameraExposure::GetAeExposureMode(int* out) const {
  std::scoped_lock hold(m_lock);
  if (out) *out = static_cast<int>(m_active.exposureMode);
  return 0;
}

int CameraExposure::GetAeExposureRange(double* min, double* max) const {
  std::scoped_lock hold(m_lock);
  if (min) *min = m_active.minExposure;
  if (max) *max = m_active.maxExposure;
  return 0;
}

// The maximum comes first here, the reverse of SetAeAnalogGainRange and GetAeExposureRange; both
// are plain int pointers, so the compiler will not notice a swap.
int CameraExposure::GetAeAnalogGainRange(int* max, int* min) const {
  std::scoped_lock hold(m_lock);
  if (max) *max = static_cast<int>(m_active.maxGain);
  if (min) *min = static_cast<int>(m_active.minGain);
  return 0;
}

// Returns a copy made under the lock, so the fields belong together even if a frame is processed
// right afterwards.
AeSettings CameraExposure::Active() const {
  std::scoped_lock hold(m_lock);
  return m_active;
}

AeSettings CameraExposure::Requested() const {
  std::scoped_lock hold(m_lock);
  return m_requested;
}

uint16_t CameraExposure::PendingChange() const {
  std::scoped_lock hold(m_lock);
  return m_changeCode;
}

int CameraExposure::FrameCounter() const {
  std::scoped_lock hold(m_lock);
  return m_frameCounter;
}

uint32_t CameraExposure::TargetLines() const {
  std::scoped_lock hold(m_lock);
  return m_targetLines;
}

uint32_t CameraExposure::TargetGain() const {
  std::scoped_lock hold(m_lock);
  return m_targetGain;
}

double CameraExposure::FlickerPeriod() const {
  std::scoped_lock hold(m_lock);
  return m_flickerPeriod;
}

// ---------------------------------------------------------------------------------------
// The per-frame step

void CameraExposure::set_period_from(uint8_t frequency) {
  m_flickerPeriod = frequency == 2 ? 8333 : 10000;
}

// ProcessFrame calls this while it already holds m_lock, so the mutex must let one thread lock it
// twice. Settings change only here, before the measurement, so one frame is never judged by a
// mixture of old and new ones.
void CameraExposure::ApplyPendingSettings() {
  std::scoped_lock hold(m_lock);
  if (m_changeCode == 0) return;
  AeSettings& a = m_active;
  AeSettings& r = m_requested;
  // Comes before the anti-flicker step, which looks at the active state: switching on automatic
  // exposure and anti-flicker together then works within one call.
  if (r.aeState != a.aeState) {
    a.aeState = r.aeState;
    m_frameCounter = 2;
    m_stepFactor = 1;
  }
  a.target = r.target;
  take_window(a, r);
  if (r.antiFlicker != a.antiFlicker) {
    if (a.aeState == 0) {
      r.antiFlicker = a.antiFlicker;  // anti-flicker is a matter of the automatic exposure
    } else {
      a.antiFlicker = r.antiFlicker;
      // LoadParameter leaves the period alone while anti-flicker is off, so it has to be set when
      // anti-flicker comes on. A new frequency arriving with it replaces the period in the next
      // step.
      if (a.antiFlicker == 1) set_period_from(a.flickerFrequency);
    }
  }
  if (r.flickerFrequency != a.flickerFrequency) {
    a.flickerFrequency = r.flickerFrequency;
    // Any other code is stored but leaves the former period in place.
    if (a.flickerFrequency == 1 || a.flickerFrequency == 2) set_period_from(a.flickerFrequency);
  }
  a.frameTime = r.frameTime;
  a.blackLevel = r.blackLevel;
  a.maxGain = r.maxGain;
  a.minGain = r.minGain;
  a.maxExposure = r.maxExposure;
  a.minExposure = r.minExposure;
  a.exposureMode = r.exposureMode;
  m_changeCode = 0;
}

int CameraExposure::ProcessFrame(const stImageInfo* info, const void* data, int meteringMode,
                                 uint32_t* lines, uint32_t* gain) {
  // Null arguments return 0 as well, with nothing applied or written; pending settings wait for
  // the next call.
  if (!info || !lines || !gain) return 0;
  std::scoped_lock hold(m_lock);
  ApplyPendingSettings();
  // The line time is a divisor here and in the decision steps, so zero, negative, infinite and NaN
  // values are kept out.
  const bool timed = info->lineTimeUs > 0 && std::isfinite(info->lineTimeUs);
  m_active.gain = static_cast<uint32_t>(std::max(info->analogGain, 0));
  // Rounded to the nearest line: 10000 us at 30 us per line is 333.3 and gives 333. Both outputs
  // are filled from the frame at once, so every early return below hands back the values already
  // in use.
  m_active.lines = timed ? to_u32(info->exposureUs / info->lineTimeUs + 0.5) : 0;
  *lines = m_active.lines;
  *gain = m_active.gain;
  // Without a line time nothing can be turned into lines, without pixels nothing measured.
  if (!timed || info->width <= 0 || info->height <= 0) return 0;
  m_lineTime = info->lineTimeUs;
  const int c = m_frameCounter;
  m_frameCounter = c + 1;
  // Counts 0 and 1 pass the frame over. DecideAdjustment restarts the count at 1 after an
  // adjustment, skipping one frame, and at 0 when the target is met, skipping two.
  if (c <= 1) return 0;
  // With automatic exposure off the brightness is still measured, on every third usable frame, but
  // lines and gain stay as the frame reported them.
  if (m_active.aeState == 0) {
    MeasureBrightness(*info, data, meteringMode);
    m_frameCounter = 0;
    return 0;
  }
  // The three steps depend on this order: the decision reads m_brightness, and the limiting reads
  // the target lines and gain that the decision leaves.
  MeasureBrightness(*info, data, meteringMode);
  DecideAdjustment();
  LimitExposure(lines, gain);
  return 0;
}

int CameraExposure::MeasureBrightness(const stImageInfo& info, const void* data,
                                      int meteringMode) {
  uint8_t v = 0;
  int status = 0;
  switch (meteringMode) {
    case 0: status = StatisticsMean(info, data, &v); break;
    case 2: status = StatisticsWeighted(info, data, &v); break;
    case 1:
      status = m_active.windowEnabled ? StatisticsHistWindow(info, data, &v)
                                      : StatisticsHist(info, data, &v);
      break;
    default: break;
  }
  // A failed measurement leaves m_brightness and the history as they were.
  if (status != 0) return status;
  // The average over recent frames steadies the automatic control; with it off, the latest value
  // is reported unsmoothed.
  m_brightness = m_active.aeState == 0 ? v : static_cast<uint8_t>(AverageBrightness(v));
  return 0;
}

// Mean of up to four latest values. After 100, 110, 120 and 130, a new 140 pushes out the 100 and
// gives 125. DecideAdjustment empties the history when it adjusts, so frames from different
// exposures are not averaged together.
int CameraExposure::AverageBrightness(int value) {
  const auto v = static_cast<uint8_t>(std::clamp(value, 0, 255));
  if (m_historyCount < 4) {
    m_history[m_historyCount++] = v;
  } else {
    std::copy(m_history + 1, m_history + 4, m_history);
    m_history[3] = v;
  }
  int sum = 0;
  for (int i = 0; i < m_historyCount; ++i) sum += m_history[i];
  return sum / m_historyCount;
}

// ---------------------------------------------------------------------------------------
// Statistics

int CameraExposure::StatisticsMean(const stImageInfo& info, const void* data, uint8_t* out) const {
  const Layout l = layout_of(info.pixelFormat);
  // An unknown format counts as brightness 0 with success, even without data; the histogram
  // meterings return -4 for it.
  if (l.bits == 0) {
    *out = 0;
    return 0;
  }
  if (!frame_fits(info, data, l)) return -6;
  const Rows f = rows_of(info, data, l);
  const uint64_t n = uint64_t(info.width) * uint64_t(info.height);
  if (!l.bayer) {
    const uint64_t sum = pixel_sum(f, 0, info.width, 0, info.height);
    *out = static_cast<uint8_t>(mono_level(sum / n, l.bits));
    return 0;
  }
  // Whole cells, then the lone last row of an odd height.
  Cell_Sums s = cell_sums(f, 0, info.width / 2, 0, info.height / 2);
  // The last row of an odd height is an even-numbered row and so holds only green and red samples.
  if (info.height % 2 != 0) {
    const uint8_t* r = f.row(info.height - 1);
    for (int x = 0; x + 1 < info.width; x += 2) {
      s.green += Rows::at(r, x, f.bytes);
      s.red += Rows::at(r, x + 1, f.bytes);
    }
  }
  // Red and blue each fill a quarter of the samples and green a half, hence the factors 4, 4 and
  // 2. In a 4 x 2 frame two red samples of 100 give 200 * 4 / 8 = 100.
  const auto red = int64_t(s.red * 4 / n), green = int64_t(s.green * 2 / n),
             blue = int64_t(s.blue * 4 / n);
  *out = static_cast<uint8_t>(luma(red, green, blue, l.bits));
  return 0;
}

int CameraExposure::StatisticsWeighted(const stImageInfo& info, const void* data,
                                       uint8_t* out) const {
  const Layout l = layout_of(info.pixelFormat);
  if (!data) return -6;
  if (l.bits == 0) {
    *out = 0;
    return 0;
  }
  if (!frame_fits(info, data, l)) return -6;
  const Rows f = rows_of(info, data, l);
  // Bayer frames are cut in 2 x 2 cells, grey frames in pixels.
  const int unitsX = l.bayer ? info.width / 2 : info.width;
  const int unitsY = l.bayer ? info.height / 2 : info.height;
  const int bw = unitsX / 3, bh = unitsY / 3;
  if (bw == 0 || bh == 0) return -6;  // too small for a 3 x 3 grid
  // Units left over by the division by three are split so that the grid sits near the middle: a
  // remainder of 2 moves it by one, a remainder of 1 not at all.
  const int ox = unitsX % 3 / 2, oy = unitsY % 3 / 2;
  // The weights add up to 16, which the shift by 4 divides out. A centre block of 200 among blocks
  // of 100 gives (4 * 200 + 12 * 100) / 16 = 125.
  static constexpr int kWeights[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
  const uint64_t m = uint64_t(bw) * uint64_t(bh);
  int64_t sum = 0;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      const int x0 = ox + i * bw, y0 = oy + j * bh;
      int value;
      if (l.bayer) {
        const Cell_Sums s = cell_sums(f, x0, x0 + bw, y0, y0 + bh);
        // Each block holds m cells, with one red, one blue and two green samples per cell.
        value = luma(int64_t(s.red / m), int64_t(s.green / (2 * m)), int64_t(s.blue / m),
                     l.bits);
      } else {
        value = mono_level(pixel_sum(f, x0, x0 + bw, y0, y0 + bh) / m, l.bits);
      }
      sum += int64_t(kWeights[j * 3 + i]) * value;
    }
  *out = static_cast<uint8_t>(std::min<int64_t>(sum >> 4, 255));
  return 0;
}

// Counts the samples of columns [x0, x1) and rows [y0, y1) into the channel histograms and
// takes the channel brightness from them; the measured brightness is returned.
int CameraExposure::histogram(const stImageInfo& info, const void* data, int x0, int x1, int y0,
                              int y1) {
  const Layout l = layout_of(info.pixelFormat);
  const Rows f = rows_of(info, data, l);
  // Brings 12 and 16-bit samples to 8 bits. Callers have already refused formats with bits 0,
  // which would make this negative.
  const int shift = l.bits - 8;
  // Each sample becomes an 8-bit value less the black level, then is weighted by its
  // channel's gain: one table per channel for the second step.
  const int black = m_active.blackLevel;
  uint8_t table[3][256];
  const int gains[3] = {l.bayer ? m_gainRed : 128, l.bayer ? m_gainGreen : 128,
                        l.bayer ? m_gainBlue : 128};
  for (int c = 0; c < 3; ++c)
    for (int v = 0; v < 256; ++v) {
      // With black level 16 and gain 192, a sample of 100 becomes 84 and then 84 * 192 >> 7 = 126.
      // Samples at or below the black level end at 0.
      int w = black != 0 ? (v > black ? v - black : 0) : v;
      if (gains[c] != 128)
        w = static_cast<int>(std::clamp<int64_t>(int64_t(w) * gains[c] >> 7, 0, 255));
      table[c][v] = static_cast<uint8_t>(w);
    }
  const auto level = [&](const uint8_t* r, int x) -> unsigned {
    if (shift == 0) return r[x];
    // The cap keeps the table index in range: a 12-bit sample stored as 5000 shifts to 312, past
    // the 256 entries.
    return std::min<uint32_t>(Rows::at(r, x, f.bytes) >> shift, 255);
  };
  const int columns = x1 - x0, rows = y1 - y0;
  if (!l.bayer) {
    uint32_t hist[256] = {};
    const uint8_t* t = table[1];
    for (int y = y0; y < y1; ++y) {
      const uint8_t* r = f.row(y);
      for (int x = x0; x < x1; ++x) ++hist[t[level(r, x)]];
    }
    const int v = AnalyseHistogram(columns, rows, hist);
    // A mono frame has one brightness, so GetChannelMeans reports it for every channel.
    std::fill(std::begin(m_channel), std::end(m_channel), static_cast<uint8_t>(v));
    return v;
  }
  uint32_t red[256] = {}, greenR[256] = {}, greenB[256] = {}, blue[256] = {};
  const uint8_t *tr = table[0], *tg = table[1], *tb = table[2];
  // Pairs start at x0 and continue while their first column is inside the range; the
  // second sample of a pair is counted only when it lies inside the frame.
  const int last = std::min(x1, info.width - 1);  // pairs [x, x + 1) with x < last are whole
  for (int y = y0; y < y1; ++y) {
    const uint8_t* r = f.row(y);
    // Even rows alternate green and red, odd rows blue and green. The two greens are counted apart
    // so that each can be reported.
    uint32_t* first = y % 2 == 0 ? greenR : blue;
    uint32_t* second = y % 2 == 0 ? red : greenB;
    const uint8_t* t1 = y % 2 == 0 ? tg : tb;
    const uint8_t* t2 = y % 2 == 0 ? tr : tg;
    int x = x0;
    if (shift == 0) {
      for (; x < last; x += 2) {
        ++first[t1[r[x]]];
        ++second[t2[r[x + 1]]];
      }
    } else {
      for (; x < last; x += 2) {
        ++first[t1[level(r, x)]];
        ++second[t2[level(r, x + 1)]];
      }
    }
    // Reached only when the range runs to the frame's edge with an odd number of columns. In a
    // frame 5 wide the pairs start at 0 and 2, and column 4 is counted alone.
    if (x < x1) ++first[t1[level(r, x)]];
  }
  // Each channel fills a quarter of the range, so its histogram is judged against half the columns
  // times half the rows.
  const int cw = columns / 2, ch = rows / 2;
  const int vr = AnalyseHistogram(cw, ch, red), vgr = AnalyseHistogram(cw, ch, greenR),
            vgb = AnalyseHistogram(cw, ch, greenB), vb = AnalyseHistogram(cw, ch, blue);
  const int vg = (vgr + vgb) >> 1;
  m_channel[0] = static_cast<uint8_t>(vr);
  m_channel[1] = static_cast<uint8_t>(vg);
  m_channel[2] = static_cast<uint8_t>(vgr);
  m_channel[3] = static_cast<uint8_t>(vgb);
  m_channel[4] = static_cast<uint8_t>(vb);
  return luma(vr, vg, vb, 8);
}

int CameraExposure::StatisticsHist(const stImageInfo& info, const void* data, uint8_t* out) {
  const Layout l = layout_of(info.pixelFormat);
  if (!data) return -6;
  if (l.bits == 0) return -4;
  if (!frame_fits(info, data, l)) return -6;
  *out = static_cast<uint8_t>(histogram(info, data, 0, info.width, 0, info.height));
  return 0;
}

int CameraExposure::StatisticsHistWindow(const stImageInfo& info, const void* data,
                                         uint8_t* out) {
  const Layout l = layout_of(info.pixelFormat);
  if (!data) return -6;
  if (l.bits == 0) return -4;
  if (!frame_fits(info, data, l)) return -6;
  const AeSettings& a = m_active;
  // The window is clipped to the frame; nothing left of it measures the whole frame.
  const int64_t left = std::max(a.left, 0), top = std::max(a.top, 0);
  // Added in 64 bits, so a large offset plus a large width cannot overflow. A window at -100 with
  // width 300 covers columns 0 to 199.
  const int64_t right = std::min<int64_t>(int64_t(a.left) + std::max(a.width, 0), info.width);
  const int64_t bottom = std::min<int64_t>(int64_t(a.top) + std::max(a.height, 0), info.height);
  if (left >= right || top >= bottom) {
    *out = static_cast<uint8_t>(histogram(info, data, 0, info.width, 0, info.height));
    return 0;
  }
  *out = static_cast<uint8_t>(histogram(info, data, int(left), int(right), int(top), int(bottom)));
  return 0;
}

// Finds up to three populations, runs of well-filled levels, and returns the sum of their means
// weighted by their share in percent. Means of 100 and 200 with shares of 60 and 30 give (6000 +
// 6000) / 100 = 120. Samples outside the populations add nothing and so lower the result. report,
// if given, needs room for three entries.
int CameraExposure::AnalyseHistogram(int w, int h, const uint32_t hist[256],
                                     Histogram_Population report[3], int* populations) {
  if (populations) *populations = 0;
  const int64_t n = int64_t(w) * int64_t(h);
  if (n <= 0 || !hist) return 0;
  // Bin 0 gathers levels 0 to 3 and bins 1 to 84 three levels each, up to 255. Bin 85 stays empty,
  // so a population may end there and still be summed inclusively.
  uint64_t coarse[86] = {};
  coarse[0] = uint64_t(hist[0]) + hist[1] + hist[2] + hist[3];
  for (int j = 1; j < 85; ++j)
    coarse[j] = uint64_t(hist[3 * j + 1]) + hist[3 * j + 2] + hist[3 * j + 3];
  // A bin counts as filled above 0.5 percent of the samples, and a run is kept above 5 percent.
  const uint64_t full = uint64_t(n / 200), enough = uint64_t(n / 20);

  int starts[3], ends[3], held = 0;
  const auto accept = [&](int s, int e) {
    const int slot = held < 3 ? held++ : 2;  // a fourth replaces the third
    starts[slot] = s;
    ends[slot] = e;
  };
  bool open = false;
  int start = 0, gap = 0;
  uint64_t accumulated = 0;
  for (int j = 0; j < 85; ++j) {
    if (coarse[j] > full) {
      if (!open) {
        open = true;
        start = j;
        accumulated = 0;
      }
      accumulated += coarse[j];
      gap = 0;
    } else {
      ++gap;
      if (open && gap >= 4) {
        open = false;
        // Three thin bins in a row are bridged and the fourth ends the run. The end is set to the
        // first thin bin: with bins 10 to 20 filled, the run closes at j = 24 and ends at 21.
        if (accumulated > enough) accept(start, j - 3);
      }
    }
    // A run still open at the brightest bin is kept without the 5 percent test, so a small group
    // of very bright samples still counts.
    if (j == 84 && open) accept(start, 85);
  }

  int64_t brightness = 0;
  for (int p = 0; p < held; ++p) {
    uint64_t count = 0;
    double weighted = 0;
    for (int j = starts[p]; j <= ends[p]; ++j) {
      count += coarse[j];
      // Each coarse bin stands for level 3j + 1, so bin 40 counts as 121.
      weighted += double(3 * j + 1) * double(coarse[j]);
    }
    const int mean = count ? static_cast<int>(weighted / double(count)) : 0;
    const int share = static_cast<int>(count * 100 / uint64_t(n));
    brightness += int64_t(mean) * share;
    if (report) report[p] = {3 * starts[p], std::min(3 * ends[p], 255), mean, share};
  }
  if (populations) *populations = held;
  return static_cast<int>(std::min<int64_t>(brightness / 100, 255));
}

// ---------------------------------------------------------------------------------------
// Decisions

CameraExposure::Bounds CameraExposure::bounds() const {
  // Turns the exposure limits from microseconds into lines of the current frame. m_lineTime must
  // be positive, which ProcessFrame ensures before the decision steps run.
  const AeSettings& a = m_active;
  Bounds b;
  const double emax = a.exposureMode == 1 || a.maxExposure == -1.0 ? a.frameTime : a.maxExposure;
  // Rounded to the nearest line: 20000 us at 30 us per line gives 667.
  b.maxLines = to_u32(emax / m_lineTime + 0.5);
  if (a.exposureMode == 1) {
    b.minLines = a.frameTime < 1.0 ? to_u32(a.frameTime / m_lineTime + 0.5) : 1;
  } else {
    b.minLines = a.minExposure == -1.0 || a.minExposure <= m_lineTime
                     ? 1
                     : to_u32(a.minExposure / m_lineTime + 0.5);
  }
  // A period of 0 (never set) cannot divide exposures into periods.
  b.antiFlicker = a.antiFlicker == 1 && a.flickerFrequency != 0 && m_flickerPeriod > 0;
  b.period = m_flickerPeriod;
  return b;
}

uint32_t CameraExposure::whole_periods(uint32_t lines, const Bounds& b) const {
  // Counts the full flicker periods in the exposure. With 30 us lines and a 10000 us period, 800
  // lines last 24000 us, so two periods remain and 666 lines are returned. An exposure shorter
  // than one period comes back unchanged.
  const int n = to_int(double(lines) * m_lineTime / b.period);
  if (n == 0) return lines;
  return to_u32(double(n) * b.period / m_lineTime);
}

void CameraExposure::DecideAdjustment() {
  const int b = m_brightness, t = m_active.target;
  const int diff = t - b;
  // Only the stored value changes; b stays 0, which is why the division below needs its own guard.
  if (b == 0) m_brightness = 1;
  // The relative change wanted, at most 2. Brightness 80 with target 120 gives 40 / 80 = 0.5,
  // while brightness 20 would give 5 and is held to 2.
  const double x = std::min(2.0, double(std::abs(diff)) / double(std::max(b, 1)));
  if (diff > kTolerance || diff < -kTolerance) {
    m_frameCounter = 1;
    // Values measured before the adjustment must not enter the average of the frames after it.
    m_historyCount = 0;
    m_stepFactor = 1;
    if (diff > 0)
      IncreaseExposure(x);
    else
      DecreaseExposure(x);
    return;
  }
  m_frameCounter = 0;
  m_stepFactor = 1;
  // Targets equal to the current values ask for no change, though LimitExposure may still apply
  // the bounds or trade gain for exposure.
  m_targetLines = m_active.lines;
  m_targetGain = m_active.gain;
}

// Lengthens the exposure first and raises the gain only for what the lines cannot give. When cur
// is already at the ceiling, the whole of x goes to the gain.
void CameraExposure::IncreaseExposure(double x) {
  const Bounds b = bounds();
  const uint32_t cur = m_active.lines, g = m_active.gain;
  uint32_t lines = cur;
  if (cur < b.maxLines) {
    // At least one line is added, so a short exposure cannot get stuck: at 1 line and x = 0.2 the
    // product alone would round back to 1.
    const uint32_t l = to_u32(std::max(1.0, double(cur) * x) + double(cur));
    if (l <= b.maxLines && (!b.antiFlicker || double(l) * m_lineTime <= b.period)) {
      m_targetLines = l;
      m_targetGain = g;
      return;
    }
    // With cur 400, x 0.5 and a ceiling of 500, l is 600 and only half the step is reached. The
    // remaining x of 0.25 then adds gain_of(1.25), about 1938, to the gain.
    const uint32_t reached = b.antiFlicker ? whole_periods(l, b) : std::min(l, b.maxLines);
    // What the lines did not give is left for the gain (more when rounding went below cur).
    if (l > cur)
      x -= (double(int64_t(reached) - int64_t(cur)) / double(l - cur)) * x;
    lines = reached;
  }
  m_targetGain = x > 0 ? to_u32(double(g) + gain_of(1.0 + x)) : g;
  m_targetLines = lines;
}

// The reverse order of IncreaseExposure: the gain is lowered first, and the exposure is shortened
// only once the gain has reached its minimum.
void CameraExposure::DecreaseExposure(double x) {
  const Bounds b = bounds();
  const uint32_t cur = m_active.lines, g = m_active.gain, gmin = m_active.minGain;
  // Both gains as linear factors times 1000, so the relative change x can be applied by
  // multiplication. A gain of 6020 is about 2000 here; x = 0.4 leaves 1200, which is a gain of
  // 1583.
  const double h = 1000.0 * gain_factor(g), m = 1000.0 * gain_factor(gmin);
  const double k = std::max(0.0, h - x * h);
  if (k >= m) {
    m_targetGain = to_u32(gain_of(k / 1000.0));
    m_targetLines = cur;
    return;
  }
  // The gain goes to its minimum and the exposure takes the rest.
  m_targetGain = gmin;
  // The part of x the gain could not deliver. With h 2000, m 1000 and x 0.75, k is 500, two thirds
  // of the drop come from the gain and 0.25 is left, taking 400 lines to 300. The test h > k
  // avoids a division by zero when x is 0.
  const double r = h > k ? x - ((h - m) / (h - k)) * x : 0.0;
  if (r <= 0) {
    m_targetLines = cur;
  } else if (cur <= b.minLines) {
    m_targetLines = b.minLines;
  } else {
    uint32_t l = to_u32(double(cur) - double(cur) * r);
    // Exposures of up to one period are left unsnapped unless they fall below the minimum; longer
    // ones go down to whole periods. The minimum is applied last and wins over the snapping.
    if (b.antiFlicker && (l < b.minLines || double(l) * m_lineTime > b.period))
      l = whole_periods(l, b);
    m_targetLines = std::max(l, b.minLines);
  }
}

// Moves from the current lines and gain towards the targets and writes the result to both m_active
// and the outputs. An output that needs no change keeps the value ProcessFrame put there.
void CameraExposure::LimitExposure(uint32_t* lines, uint32_t* gain) {
  const Bounds b = bounds();
  const uint32_t cur = m_active.lines, g = m_active.gain;
  const int k = m_stepFactor;
  // An exposure above the ceiling, for instance after the frame time was shortened, is cut at once
  // and the gain is left for a later frame.
  if (b.maxLines < cur) {
    uint32_t l = b.maxLines;
    if (b.antiFlicker && m_active.frameTime > b.period) {
      const int n = to_int(double(b.maxLines) * m_lineTime / b.period);
      // A ceiling of 833 lines at 30 us holds two periods of 10000 us, so 667 lines are used.
      if (n != 0) l = to_u32(double(n) * b.period / m_lineTime + 0.5);
    }
    *lines = m_active.lines = l;
  } else {
    uint32_t lc = b.maxLines;
    // From here the ceiling itself is a whole number of periods, unless it is shorter than one.
    if (b.antiFlicker && double(b.maxLines) * m_lineTime > b.period) lc = whole_periods(lc, b);
    uint32_t lt = m_targetLines, gt = m_targetGain;
    bool trade = false;
    if (cur < lc && g > 1000) {
      // Gain above unity is traded for exposure while the exposure has room.
      trade = true;
      // q counts whole thousands of gain. With 200 lines and gain 4500, e is 200 * 4 + 200 = 1000.
      // If lc is 500, the lines go to 500 and the gain to (4 - 300 / 200) * 1000 = 2500; if lc is
      // 1000 or more, the gain goes to 1000. cur cannot be 0 in the division, because e would then
      // be 0 and not above lc.
      const uint32_t q = g / 1000;
      const uint32_t e = to_u32(double(cur) * q + double(cur) + 0.5);
      if (e > lc) {
        lt = lc;
        gt = std::max<uint32_t>(
            1000, to_u32((double(q) - double(lc - cur) / double(cur)) * 1000.0));
      } else {
        lt = std::max(lt, e);
        gt = 1000;
      }
    } else {
      lt = std::min(lt, lc);
    }
    if (g != gt) {
      uint32_t next;
      if (trade) {
        next = std::min(gt, m_active.maxGain);
      } else {
        // DecideAdjustment has just set the step factor to 1, so the gain goes half the way: from
        // 0 towards 1938 it stops at 969.
        const double s = double(g) + double(k) * double(int64_t(gt) - int64_t(g)) * 0.5;
        // When half the way no longer changes the whole number, as from 500 to 501, the target is
        // taken directly; otherwise the last step would never be made.
        next = to_int(s) == int64_t(g) ? gt : to_u32(std::min(double(m_active.maxGain), s));
      }
      *gain = m_active.gain = next;
    }
    // The second condition lets an unchanged exposure longer than one period through as well, so
    // that it still gets snapped to whole periods.
    if (lt != cur || (m_active.antiFlicker == 1 && double(cur) * m_lineTime > b.period)) {
      const uint32_t aim = lt;
      const int d = to_int(double(int64_t(lt) - int64_t(cur)) * k) / 2;
      // The exposure takes half the way only once the gain stands at its target and no trade is
      // under way: 400 towards 600 gives 500. Otherwise it goes to lt in one step. m_active.gain
      // is already the new gain here, so the gain step has to come first.
      if (d != 0 && m_active.gain == gt && !trade) lt = to_u32(double(cur) + d);
      if (b.antiFlicker && double(lt) * m_lineTime > b.period) {
        // Snapped to the nearest whole number of periods. When that lies above the step, it
        // is taken only as far as the aim and the ceiling allow, else the period below is:
        // one and a half periods flicker as well.
        const auto periods = [&](int n) { return to_u32(double(n) * b.period / m_lineTime + 0.5); };
        // With 30 us lines and a 10000 us period, 500 lines are one and a half periods and round
        // to two, 667 lines. An aim of 700 allows that; an aim of 600 does not, and one period,
        // 333 lines, is taken.
        const int n = to_int(double(lt) * m_lineTime / b.period + 0.5);
        uint32_t snapped = periods(n);
        if (snapped > lt && (snapped > aim || snapped > lc) && n > 1) snapped = periods(n - 1);
        // If neither candidate passes, the unsnapped step stays, so snapping cannot push the
        // exposure over the ceiling.
        if (snapped <= lc && (snapped <= lt || snapped <= aim)) lt = snapped;
      }
      *lines = m_active.lines = lt;
    }
  }
  m_stepFactor = m_stepFactor > 1 ? 1 : m_stepFactor + 1;
}

}  // namespace vnt
