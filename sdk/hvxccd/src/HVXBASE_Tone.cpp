// The tone curve, the cooler regulation step and the small setters and getters of HVXBASE.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "sdk/hvxccd/src/HVXBASE.h"
#include "sdk/hvxccd/src/hvxccd_log.h"

namespace {

// The integer part of `v`, toward zero, with values beyond the int32 range (and NaN) kept
// inside it: the table's clamps then put them at an end of the range.
int64_t integer_part(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int64_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// The table of the curve for `bits` (8 or 16) in four passes over its entries; for other
// bit counts the curve alone.
std::shared_ptr<const HVXBASE::Tone_Table> make_tone_table(uint32_t bits, double brightness, double contrast,
                                                           double gamma) {
  auto table = std::make_shared<HVXBASE::Tone_Table>();
  table->brightness = brightness;
  table->contrast = contrast;
  table->gamma = gamma;
  if (bits != 8 && bits != 16) return table;
  table->bits = bits;
  const int64_t top = bits == 8 ? 255 : 65535;
  const double levels = bits == 8 ? 256.0 : 65536.0;
  const double pivot = bits == 8 ? 128.0 : 32768.0;
  table->entries.resize(static_cast<size_t>(top) + 1);
  for (int64_t i = 0; i <= top; ++i) {
    int64_t entry = i;
    entry = std::clamp<int64_t>(integer_part(static_cast<double>(top) * brightness + entry), 0, top);
    entry = std::clamp<int64_t>(integer_part((1 + contrast) * (entry - pivot) + pivot), 0, top);
    // The sample's centre in single precision, the curve in double, as the cameras have
    // always been corrected; only the low bits of the result are kept.
    const float x = static_cast<float>((static_cast<double>(entry) + 0.5) / levels);
    const double curved = levels * std::pow(static_cast<double>(x), gamma) - 0.5;
    entry = integer_part(curved) & top;
    table->entries[static_cast<size_t>(i)] = static_cast<int32_t>(std::clamp<int64_t>(entry, 0, top));
  }
  if (bits == 16) table->entries16.assign(table->entries.begin(), table->entries.end());
  return table;
}

}  // namespace

std::shared_ptr<const HVXBASE::Tone_Table> HVXBASE::toneTable() const {
  std::scoped_lock lock(toneTableMutex_);
  return toneTable_;
}

void HVXBASE::publishToneTable(std::shared_ptr<const Tone_Table> table, const Tone_Table* only_over) {
  // The table replaced is freed outside the lock, by the last frame that still tones with it.
  std::shared_ptr<const Tone_Table> replaced;
  std::scoped_lock lock(toneTableMutex_);
  if (only_over && toneTable_.get() != only_over) return;
  replaced = std::exchange(toneTable_, std::move(table));
}

std::shared_ptr<const HVXBASE::Tone_Table> HVXBASE::toneTableOfDepth(std::shared_ptr<const Tone_Table> table,
                                                                     uint32_t bits) {
  if (table->bits == bits) return table;
  // The depth changed since the table was built: a frame takes its own depth's curve, and so
  // do the next ones.
  std::shared_ptr<const Tone_Table> built = make_tone_table(bits, table->brightness, table->contrast, table->gamma);
  publishToneTable(built, table.get());
  return built;
}

std::shared_ptr<const HVXBASE::Tone_Table> HVXBASE::frameToneTable(uint32_t bits) {
  std::shared_ptr<const Tone_Table> table = toneTable();
  if (table->identity() || (bits != 8 && bits != 16)) return nullptr;
  return toneTableOfDepth(std::move(table), bits);
}

void HVXBASE::BuildToneLUT(uint32_t bits, double brightness, double contrast, double gamma) {
  if (bits != 8 && bits != 16) return;
  publishToneTable(make_tone_table(bits, brightness, contrast, gamma));
}

void HVXBASE::ApplyToneLUT(uint8_t* frame, uint32_t width, uint32_t height, uint32_t bits) {
  if (bits != 8 && bits != 16) return;
  toneSamples(*toneTableOfDepth(toneTable(), bits), frame, width, height);
}

void HVXBASE::toneSamples(const Tone_Table& table, uint8_t* frame, uint32_t width, uint32_t height) {
  const size_t samples = static_cast<size_t>(width) * height;
  if (table.bits == 8) {
    const int32_t* lut = table.entries.data();
    for (size_t i = 0; i < samples; ++i) frame[i] = static_cast<uint8_t>(lut[frame[i]]);
  } else if (table.bits == 16) {
    // The 16-bit copy of the table: the scattered look-ups of a frame's samples keep 128 KiB
    // in the core's caches instead of 256 KiB. Four samples share one load and one store.
    const uint16_t* lut = table.entries16.data();
    size_t i = 0;
    for (; i + 4 <= samples; i += 4) {
      uint16_t v[4];
      std::memcpy(v, frame + 2 * i, sizeof v);
      for (uint16_t& s : v) s = lut[s];
      std::memcpy(frame + 2 * i, v, sizeof v);
    }
    for (; i < samples; ++i) {
      uint16_t v;
      std::memcpy(&v, frame + 2 * i, 2);
      v = lut[v];
      std::memcpy(frame + 2 * i, &v, 2);
    }
  }
}

uint32_t HVXBASE::setTone(double& setting, double value) {
  std::scoped_lock lock(toneSettingMutex_);
  setting = value;
  publishToneTable(make_tone_table(cambits, cambrightness, camcontrast, camgamma));
  return 0;
}

uint32_t HVXBASE::SetBrightness(hvxccd_handle*, double value) { return setTone(cambrightness, value); }
uint32_t HVXBASE::SetContrast(hvxccd_handle*, double value) { return setTone(camcontrast, value); }
uint32_t HVXBASE::SetGamma(hvxccd_handle*, double value) { return setTone(camgamma, value); }

double HVXBASE::GetBrightness() {
  std::scoped_lock lock(toneSettingMutex_);
  hvxccd_log(4, "HVXCCD|HVXBASE|GetBrightness|GetBrightness %f", cambrightness);
  return cambrightness;
}

double HVXBASE::GetContrast() {
  std::scoped_lock lock(toneSettingMutex_);
  hvxccd_log(4, "HVXCCD|HVXBASE|GetContrast|GetContrast %f", camcontrast);
  return camcontrast;
}

double HVXBASE::GetGamma() {
  std::scoped_lock lock(toneSettingMutex_);
  hvxccd_log(4, "HVXCCD|HVXBASE|GetGamma|GetGamma %f", camgamma);
  return camgamma;
}

uint32_t HVXBASE::IgnoreOverscanArea(hvxccd_handle*, uint8_t ignore) {
  ignoreoverscan = ignore;
  hvxccd_log(4, "HVXCCD|HVXBASE|IgnoreOverscanArea|IgnoreOverscanArea %d", ignoreoverscan);
  return 0;
}

double HVXBASE::GetAMPV() {
  hvxccd_log(4, "HVXCCD|HVXBASE|GetAMPV|GetAMPV %f", camampv);
  return camampv;
}

double HVXBASE::GetCamViewModeStatus() {
  hvxccd_log(4, "HVXCCD|HVXBASE|GetCamViewModeStatus|GetPreviewMode %f", camviewmode);
  return camviewmode;
}

uint32_t HVXBASE::SetCamViewMode(hvxccd_handle*, double value) {
  camviewmode = value == 1.0 ? 1 : 0;
  return 0;
}

double HVXBASE::GetVcamOnoff() {
  hvxccd_log(4, "HVXCCD|HVXBASE|GetVcamOnoff|GetVcamOnoff %d", vcamonoff);
  return vcamonoff;
}

uint32_t HVXBASE::SetVcamOnoff(double value) {
  if (value == 1.0) {
    vcamonoff = 1;
    return 0;
  }
  vcamonoff = 0;
  return 0xFFFFFFFF;
}

double HVXBASE::Gethvx5iiGuidePortOnoff() {
  hvxccd_log(4, "HVXCCD|HVXBASE|Gethvx5iiGuidePortOnoff|Gethvx5iiGuidePortOnoff %d",
             hvx5iiguideportonoff);
  return hvx5iiguideportonoff;
}

double HVXBASE::GetControlValue55() { return actualbits; }
double HVXBASE::GetControlValue56() { return controlvalue56; }

uint32_t HVXBASE::SetControl38(hvxccd_handle*, double) { return 0xFFFFFFFF; }
uint32_t HVXBASE::SetControl39(hvxccd_handle*, double) { return 0; }
uint32_t HVXBASE::SetControl40(hvxccd_handle*, double) { return 0xFFFFFFFF; }

uint32_t HVXBASE::SetLPMode(hvxccd_handle*, double value) {
  hvxccd_log(4, "HVXCCD|HVXBASE|SetLPMode|SetLPMode %f", value);
  lpmode = value == 1.0 ? 1 : 0;
  return 0;
}

double HVXBASE::GetLPMode() {
  hvxccd_log(4, "HVXCCD|HVXBASE|GetLPMode|GetLPMode %d", lpmode);
  return lpmode;
}

uint32_t HVXBASE::GeDDRBufferCap(hvxccd_handle*) {
  hvxccd_log(4, "HVXCCD|HVXBASE|GeDDRBufferCap|GetDDRBufferCap %d", ddrbuffercap.load());
  return ddrbuffercap;
}

uint32_t HVXBASE::SetLowLimit16(double value) {
  lowlimit16 = static_cast<uint16_t>(std::clamp<int64_t>(integer_part(value), 0, 65535));
  return 0;
}

uint32_t HVXBASE::SetHighLimit16(double value) {
  highlimit16 = static_cast<uint16_t>(std::clamp<int64_t>(integer_part(value), 0, 65535));
  return 0;
}

uint16_t HVXBASE::GetLowLimit16() { return lowlimit16; }
uint16_t HVXBASE::GetHighLimit16() { return highlimit16; }

uint32_t HVXBASE::SetDebayerOnOff(uint8_t on) {
  hvxccd_log(4, "HVXCCD | HVXBASE | SetDebayerOnOff | %d", on);
  if (debayerformat != 0) {
    debayeronoff = on;
    return 0;
  }
  debayeronoff = 0;
  return 0xFFFFFFFF;
}

uint32_t HVXBASE::SetPIDParas(double proportion, double integral, double derivative) {
  Proportion = proportion;
  Integral = integral;
  Derivative = derivative;
  return 0;
}

void HVXBASE::ControlCamTemp(hvxccd_handle* handle, double highest_drive) {
  flag_timer = flag_timer ? 0 : 1;
  hvxccd_log(4, "HVXCCD|HVXBASE|ControlCamTemp|ControlCamTemp");
  tempcontrolbusy = 1;
  if (isReadoutData == 1) {
    tempcontrolbusy = 0;
    return;
  }
  if (flag_timer == 1) {
    const int16_t raw = static_cast<int16_t>(readCoolerAdc(handle));
    nowVoltage = raw * 1.024;
    currentTEMP = millivoltToCelsius(nowVoltage);
  } else {
    flag_timer_2 = flag_timer_2 ? 0 : 1;
    if (flag_timer_2 == 0) {
      const double e = nowVoltage - celsiusToMillivolt(targetTEMP);
      NowErr0r = e;
      const double p = Proportion, d = Derivative;
      const double e1 = LastErr0r, e2 = PrevErr0r;
      // Without an integral time the integral term is left out rather than divided by 0.
      const double integral_term = Integral != 0 ? 4 / Integral : 0;
      if (e > 10 || e < -10) {
        currentPWM += p * (1 + integral_term + d / 4) * e - p * (1 + 2 * d / 4) * e1 +
                      (p * d / 4) * e2;
      } else {
        // Near the target the middle term divides by (1 + 2D/4) where the large-error form
        // multiplies; the coolers have always been tuned with this form.
        currentPWM += p * (1 + integral_term + d / 4) * e - (p / (1 + 2 * d / 4)) * e1 +
                      (p * d / 4) * e2;
      }
      PrevErr0r = e1;
      LastErr0r = e;
      if (currentPWM > highest_drive) currentPWM = highest_drive;
      if (currentPWM < 0) currentPWM = 0;
      // A drive that is not a number (bad coefficients) goes out as off, and restarts.
      if (!std::isfinite(currentPWM)) currentPWM = 0;
      sendCoolerCommand(handle, static_cast<uint8_t>(integer_part(currentPWM) & 0xFF), 255);
    }
  }
  tempcontrolbusy = 0;
}

int HVXBASE::ReadTempAndPWM(hvxccd_handle* handle, double* temperature, double* drive) {
  uint8_t buffer[64] = {};
  const int result = iRXD_Ex(handle, buffer, std::min<uint32_t>(intinlen, sizeof buffer),
                             static_cast<uint8_t>(intinep));
  if (drive) *drive = buffer[3];
  const int16_t raw = static_cast<int16_t>(buffer[1] * 256 + buffer[2]);
  if (temperature) *temperature = millivoltToCelsius(raw * 1.024);
  return result;
}

int HVXBASE::VendRequestWrite(hvxccd_handle* handle, uint8_t request, uint16_t value,
                              uint16_t index, uint32_t length, uint8_t* data) {
  hvxccd_log(4, "HVXCCD|HVXBASE|VendRequestWrite|req %x index %x value %x length %d", request,
             index, value, length);
  // A control request carries at most 65535 bytes.
  if (length > 0xFFFF) return -1;
  const int result = vendTXD_Ex(handle, request, value, index, data, static_cast<uint16_t>(length));
  hvxccd_sleepMs(2);
  return result;
}

int HVXBASE::VendRequestRead(hvxccd_handle* handle, uint8_t request, uint16_t value,
                             uint16_t index, uint32_t length, uint8_t* data) {
  if (length > 0xFFFF) return -1;
  const int result = vendRXD_Ex(handle, request, value, index, data, static_cast<uint16_t>(length));
  hvxccd_sleepMs(2);
  return result;
}
