// The tone curve of a pipeline: installing and reading it as a table or as gamma, contrast
// and brightness, the 8-bit table made from the three parameters and the 16-bit tables for
// 16-bit samples.
//
// An installed curve is never written again. Each change installs a new curve record, and
// the 16-bit tables of a curve are made into new storage once per byte order and then only
// read, so a conversion that holds the curve and table it started with reads them unchanged
// to its end however the curve changes meanwhile, and an unchanged curve is not rebuilt for
// every frame.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#include "sdk/brevant/Brcam_Pipeline.h"

namespace {

constexpr uint32_t table_only = 256;
constexpr uint32_t whole_curve = sizeof(BrcamToneCurve);  // 268

bool selector_ok(int selector) { return selector == brcam_tone_selector; }

using Lock = std::scoped_lock<std::mutex>;

// The next three run with the pipeline's mutex held by their caller.

bool refresh_table16(BrcamColourPipeline* pipeline, bool native) {
  BrcamPipeSettings& s = pipeline->settings;
  if (!s.tone_curve || s.tone_curve_len < table_only) return true;
  auto table = s.tone_curve->Table16(s.tone_curve_len, native);
  if (!table) return false;
  s.tone_table16 = std::move(table);
  return true;
}

// After a change of the curve: a pipeline whose own source is 16-bit has its table made
// now; conversions make theirs when they need it.
void refresh_after_change(BrcamColourPipeline* pipeline) {
  const int32_t kind = pipeline->source.sample_kind;
  pipeline->settings.tone_table16.reset();
  if (kind != BrcamSample8) refresh_table16(pipeline, kind == BrcamSample16LittleEndian);
}

// Installs a new curve record in the pipeline; -12 without memory, nothing changed then. The
// curve it replaces lives on as long as a conversion's copy of the settings holds it.
int install(BrcamColourPipeline* pipeline, const BrcamToneCurve& record, uint32_t length) {
  std::shared_ptr<const BrcamToneCurveState> state;
  try {
    state = std::make_shared<const BrcamToneCurveState>(record);
  } catch (const std::bad_alloc&) {
    return -12;
  }
  pipeline->settings.tone_curve = std::move(state);
  pipeline->settings.tone_curve_len = length;
  refresh_after_change(pipeline);
  return 0;
}

enum class Parameter { gamma, contrast, brightness };

int set_parameter(BrcamColourPipeline* pipeline, Parameter which, int32_t value, int selector) {
  if (!selector_ok(selector)) return -38;
  // The exponent of the levels is 100 / gamma: without a positive gamma there is no curve.
  if (which == Parameter::gamma && value <= 0) return -22;
  const Lock lock(pipeline->mutex);
  const BrcamPipeSettings& s = pipeline->settings;
  BrcamToneCurve record;
  if (s.tone_curve) {
    record = s.tone_curve->record;
    if (s.tone_curve_len < whole_curve) {
      const BrcamToneCurve defaults;
      record.gamma = defaults.gamma;
      record.contrast = defaults.contrast;
      record.brightness = defaults.brightness;
    }
  }
  switch (which) {
    case Parameter::gamma: record.gamma = value; break;
    case Parameter::contrast: record.contrast = value; break;
    case Parameter::brightness: record.brightness = value; break;
  }
  BrcamToneCurveCompute(&record);
  return install(pipeline, record, whole_curve);
}

int32_t parameter(const BrcamColourPipeline* pipeline, Parameter which, int32_t fallback) {
  const Lock lock(pipeline->mutex);
  const BrcamPipeSettings& s = pipeline->settings;
  if (!s.tone_curve || s.tone_curve_len < whole_curve) return fallback;
  const BrcamToneCurve& r = s.tone_curve->record;
  return which == Parameter::gamma ? r.gamma : which == Parameter::contrast ? r.contrast : r.brightness;
}

uint32_t swapped_index(uint32_t x) { return (x & 0xFF) << 8 | x >> 8; }

// Level t^p x k, with k = full^(1 - p), truncated. Where the product is not finite (a gamma
// so small that k underflows while t^p overflows) the same level is had as full x (t/full)^p.
double tone_level(double t, double p, double k, double full) {
  double v = std::pow(t, p) * k;
  if (!std::isfinite(v)) v = full * std::pow(t / full, p);
  return std::trunc(std::clamp(v, 0.0, full));
}

}  // namespace

std::shared_ptr<const BrcamToneTable16> BrcamToneCurveState::Table16(uint32_t length,
                                                                     bool native) const {
  std::scoped_lock lock(mutex);
  auto& table = tables[native ? 1 : 0];
  if (table && lengths[native ? 1 : 0] == length) return table;
  std::shared_ptr<BrcamToneTable16> made;
  try {
    made = std::make_shared_for_overwrite<BrcamToneTable16>();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  BrcamToneTable16Build(made->entries, record, length, native);
  table = std::move(made);
  lengths[native ? 1 : 0] = length;
  return table;
}

void BrcamToneCurveCompute(BrcamToneCurve* record) {
  const double g = record->gamma, c = record->contrast, b = record->brightness;
  const double p = 1.0 / (g / 100.0);
  const double k = std::pow(255.0, 1.0 - p);
  for (int x = 0; x < 256; ++x) {
    double t = (b * 256.0 / 10000.0 + x) - 128.0;
    t = std::trunc(c * t / 100.0) + 128.0;
    uint8_t level;
    if (t > 255.0) level = 255;
    else if (t < 0.0) level = 0;
    else level = uint8_t(tone_level(t, p, k, 255.0));
    record->table[x] = level;
  }
}

void BrcamToneTable16Build(uint16_t* destination, const BrcamToneCurve& record, uint32_t length,
                           bool native) {
  if (length >= whole_curve) {
    const double g = record.gamma, c = record.contrast, b = record.brightness;
    const double p = 1.0 / (g / 100.0);
    const double k = std::pow(65535.0, 1.0 - p);
    const double shift = b * 256.0 * 256.0 / 10000.0;
    for (uint32_t x = 0; x < 65536; ++x) {
      double t = (shift + x) - 32768.0;
      t = std::trunc(c * t / 100.0) + 32768.0;
      uint16_t level;
      if (t > 65535.0) level = 65535;
      else if (t < 0.0) level = 0;
      else level = uint16_t(tone_level(t, p, k, 65535.0));
      destination[native ? x : swapped_index(x)] = level;
    }
    return;
  }
  // A table without parameters: each step between two levels is spread over 256 entries,
  // the last one towards the level the table's end points to.
  const uint8_t* t = record.table;
  for (uint32_t i = 0; i < 256; ++i) {
    const int32_t a = t[i];
    int32_t n;
    if (i < 255) {
      n = t[i + 1];
    } else {
      n = 2 * t[255] - t[254];
      if (n < 0 || n > 256) n = t[254] < t[255] ? 256 : 0;
    }
    for (uint32_t j = 0; j < 256; ++j) {
      const auto value = uint16_t(int32_t(256 - j) * a + int32_t(j) * n);
      destination[native ? i * 256 + j : j * 256 + i] = value;
    }
  }
}

int BrcamPipeSetToneCurve(BrcamColourPipeline* pipeline, const void* bytes, uint32_t length,
                          int selector) {
  if (!selector_ok(selector)) return -38;
  if ((length >= 1 && length < table_only) || (length > table_only && length < whole_curve))
    return -22;
  if (length > whole_curve) length = whole_curve;
  const Lock lock(pipeline->mutex);
  BrcamPipeSettings& s = pipeline->settings;
  if (length == 0) {
    s.tone_curve_len = 0;
    refresh_after_change(pipeline);
    return 0;
  }
  if (!bytes) return -22;
  BrcamToneCurve record;
  if (s.tone_curve) record = s.tone_curve->record;
  std::memcpy(&record, bytes, length);
  if (length == whole_curve && record.gamma <= 0) return -22;
  return install(pipeline, record, length);
}

int BrcamPipeGetToneCurve(const BrcamColourPipeline* pipeline, void* destination,
                          uint32_t* length) {
  if (!length || (*length != 0 && !destination)) return -22;
  const Lock lock(pipeline->mutex);
  const BrcamPipeSettings& s = pipeline->settings;
  if (*length == 0) {
    *length = s.tone_curve_len;
    return 75;
  }
  const uint32_t n = std::min(*length, s.tone_curve_len);
  if (n && s.tone_curve) std::memcpy(destination, &s.tone_curve->record, n);
  *length = s.tone_curve_len;
  return 0;
}

int BrcamPipeGetToneGamma(const BrcamColourPipeline* pipeline, int32_t* value) {
  if (!value) return -22;
  *value = parameter(pipeline, Parameter::gamma, 100);
  return 0;
}

int BrcamPipeGetToneContrast(const BrcamColourPipeline* pipeline, int32_t* value) {
  if (!value) return -22;
  *value = parameter(pipeline, Parameter::contrast, 100);
  return 0;
}

int BrcamPipeGetToneBrightness(const BrcamColourPipeline* pipeline, int32_t* value) {
  if (!value) return -22;
  *value = parameter(pipeline, Parameter::brightness, 0);
  return 0;
}

int BrcamPipeSetToneGamma(BrcamColourPipeline* pipeline, int32_t value, int selector) {
  return set_parameter(pipeline, Parameter::gamma, value, selector);
}

int BrcamPipeSetToneContrast(BrcamColourPipeline* pipeline, int32_t value, int selector) {
  return set_parameter(pipeline, Parameter::contrast, value, selector);
}

int BrcamPipeSetToneBrightness(BrcamColourPipeline* pipeline, int32_t value, int selector) {
  return set_parameter(pipeline, Parameter::brightness, value, selector);
}

bool BrcamPipePrepareToneTable16(BrcamPipeSettings* settings, bool native) {
  if (!settings->tone_curve || settings->tone_curve_len < table_only) {
    settings->tone_table16.reset();
    return true;
  }
  auto table = settings->tone_curve->Table16(settings->tone_curve_len, native);
  if (!table) return false;
  settings->tone_table16 = std::move(table);
  return true;
}

bool BrcamPipeRefreshToneTable16(BrcamColourPipeline* pipeline, bool native) {
  const Lock lock(pipeline->mutex);
  return refresh_table16(pipeline, native);
}
