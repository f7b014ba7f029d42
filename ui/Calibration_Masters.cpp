/*
 * Sorts calibration files by extension, turns their samples into dark and flat masters, and
 * derives the mode number and the average pixel text. A dark master is a plain widening copy. A
 * flat goes through flat_any, which picks the channel count, to build_flat, which needs the
 * medians from channel_medians before it can compute a factor. Nothing is kept between calls;
 * results go to the return value or the caller's vector.
 */
#include "ui/Calibration_Masters.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace Calibration_Masters {

int file_class_of(const std::string& path) {
  const size_t dot = path.rfind('.');
  const std::string extension = dot == std::string::npos ? path : path.substr(dot + 1);
  const std::string start = extension.substr(0, 2);
  // Both letters must share a case: "tiff" and "TIF" match, while "Tif" ends up as 2.
  if (start == "ti" || start == "TI") return 0;
  if (start == "fi" || start == "FI" || start == "ft" || start == "FT") return 1;
  return 2;
}

namespace {

template <typename T>
void widen(const T* samples, size_t count, std::vector<uint32_t>& out) {
  out.resize(count);
  uint32_t* target = out.data();
  for (size_t i = 0; i < count; ++i) target[i] = samples[i];
}

template <typename T>
std::vector<uint32_t> widen(const T* samples, size_t count) {
  std::vector<uint32_t> out;
  widen(samples, count, out);
  return out;
}

// The median of each channel as the sorted channel's value at pixels / 2, found by counting:
// samples are at most 16 bits wide, so one pass over the frame fills a histogram per channel
// and a walk over the histogram finds the value, without sorting a copy of the channel.
template <typename T, int Channels>
std::array<uint32_t, Channels> channel_medians(const T* samples, size_t pixels) {
  constexpr size_t values = size_t{1} << (8 * sizeof(T));
  // The histograms lie end to end, channel c starting at c * values: 256 counters per channel for
  // 8-bit samples, 65536 for 16-bit ones.
  std::vector<uint32_t> counts(values * Channels, 0);
  for (size_t p = 0; p < pixels; ++p)
    for (int c = 0; c < Channels; ++c) ++counts[size_t(c) * values + samples[p * Channels + c]];
  std::array<uint32_t, Channels> medians{};
  const size_t wanted = pixels / 2;  // zero-based position in the sorted channel
  for (int c = 0; c < Channels; ++c) {
    const uint32_t* channel = counts.data() + size_t(c) * values;
    size_t seen = 0;
    for (size_t v = 0; v < values; ++v) {
      seen += channel[v];
      // The first value whose running count passes the wanted position is the median. For 2, 5, 7,
      // 9 the position is 2 and the count reaches 3 at 7, so an even count gives the upper middle
      // value.
      if (seen > wanted) {
        medians[size_t(c)] = uint32_t(v);
        break;
      }
    }
  }
  return medians;
}

template <typename T, int Channels>
bool build_flat(const T* samples, size_t pixels, std::vector<double>& factors) {
  factors.clear();
  if (pixels == 0) return false;
  const std::array<uint32_t, Channels> medians = channel_medians<T, Channels>(samples, pixels);
  // A zero median would make the factor of each non-zero sample 0 and black out the channel.
  // Checked before the resize, so factors stays empty on failure.
  for (uint32_t m : medians)
    if (m == 0) return false;
  std::array<double, Channels> median{};
  for (int c = 0; c < Channels; ++c) median[size_t(c)] = double(medians[size_t(c)]);
  factors.resize(pixels * Channels);
  double* out = factors.data();
  // With a median of 200, a sample of 100 gets the factor 2.0 and one of 250 gets 0.8.
  for (size_t p = 0; p < pixels; ++p) {
    for (int c = 0; c < Channels; ++c) {
      const size_t i = p * Channels + c;
      const T s = samples[i];
      // A dead pixel of the flat would divide by zero: it is left uncorrected.
      out[i] = s == 0 ? 1.0 : median[size_t(c)] / double(s);
    }
  }
  return true;
}

template <typename T>
bool flat_any(const T* samples, size_t pixels, int channels, std::vector<double>& factors) {
  // The channel count becomes a template argument here, so the inner loops have a fixed length.
  if (channels == 1) return build_flat<T, 1>(samples, pixels, factors);
  if (channels == 3) return build_flat<T, 3>(samples, pixels, factors);
  factors.clear();
  return false;
}

}  // namespace

std::vector<uint32_t> dark_master(const uint8_t* samples, size_t count) { return widen(samples, count); }
std::vector<uint32_t> dark_master(const uint16_t* samples, size_t count) { return widen(samples, count); }
void dark_master(const uint8_t* samples, size_t count, std::vector<uint32_t>& out) { widen(samples, count, out); }
void dark_master(const uint16_t* samples, size_t count, std::vector<uint32_t>& out) { widen(samples, count, out); }

bool flat_master(const uint8_t* samples, size_t pixels, int channels, std::vector<double>& factors) {
  return flat_any(samples, pixels, channels, factors);
}
bool flat_master(const uint16_t* samples, size_t pixels, int channels, std::vector<double>& factors) {
  return flat_any(samples, pixels, channels, factors);
}

int32_t calibration_mode_for(int selection, bool flat_on, bool dark_on) {
  if (selection != 0 && selection != 1) return -1;
  if (!flat_on && !dark_on) return 6;
  // Selection 0 gives 7 for flat, 8 for dark and 9 for both; selection 1 gives 10, 11 and 12.
  const int32_t base = selection == 0 ? 7 : 10;
  if (flat_on && dark_on) return base + 2;
  return dark_on ? base + 1 : base;
}

int32_t full_scale_for(bool sixteen_bit, bool native_16bit, int32_t adc_bits) {
  if (!sixteen_bit) return 255;
  if (!native_16bit) return 65535;
  if (adc_bits == 12) return 4095;
  if (adc_bits == 14) return 16383;
  return 65535;
}

std::string average_pixel_text(int32_t mean, int32_t full_scale) {
  if (mean < 0 || full_scale <= 0) return {};
  // A mean of 1000 on a scale of 4095 is 24.42 and reads 24%. A mean above the scale gives more
  // than 100.
  const double percent = std::round(double(mean) / double(full_scale) * 100.0);
  char text[32];
  std::snprintf(text, sizeof text, "%g%%", percent);
  return text;
}

}  // namespace Calibration_Masters
