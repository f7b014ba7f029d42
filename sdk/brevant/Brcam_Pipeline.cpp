// The parts of the Brevant image pipeline that still stand in for the full one: the one-shot
// white-balance and focus computations, and the enhancement modes.

#include "sdk/brevant/Brcam_Pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "sdk/brevant/Brcam_Device.h"

namespace {

// Region statistics of a raw frame in the current stream's format.
struct Region_Means {
  double all = 0, red = 0, green = 0, blue = 0;
  bool mono = true;
};

bool current_format(BrcamDevice* device, BrcamImageFormat* format) {
  format->size = 52;
  return BrcamDevGetImageFormat(device, device->stream_mode ? 1 : 0, format) >= 0;
}

bool region_means(BrcamDevice* device, const void* frame, int x, int y, int width, int height,
                  bool even, Region_Means* means) {
  BrcamImageFormat format;
  if (!frame || !current_format(device, &format)) return false;
  if (even) {
    x &= ~1;
    y &= ~1;
  }
  const int64_t x0 = std::clamp<int64_t>(x, 0, format.width);
  const int64_t y0 = std::clamp<int64_t>(y, 0, format.height);
  const int64_t x1 = std::clamp<int64_t>(int64_t(x) + width, x0, format.width);
  const int64_t y1 = std::clamp<int64_t>(int64_t(y) + height, y0, format.height);
  if (x1 <= x0 || y1 <= y0) return false;
  const bool wide = format.pixel_format == 1;
  const bool little = format.flags & 2;
  uint32_t depth = (format.bits >> 16) & 0xFF;
  if (depth < 8 || depth > 16) depth = wide ? 16 : 8;
  const auto* bytes = static_cast<const uint8_t*>(frame);
  const uint32_t red_row = (format.flags & 4) ? 1 : 0, red_column = (format.flags & 8) ? 1 : 0;
  double sums[4] = {0, 0, 0, 0};
  uint64_t counts[4] = {0, 0, 0, 0};
  for (int64_t row = y0; row < y1; ++row)
    for (int64_t column = x0; column < x1; ++column) {
      double v;
      if (wide) {
        const uint8_t* at = bytes + (size_t(row) * format.width + size_t(column)) * 2;
        const uint32_t raw = little ? uint32_t(at[0] | at[1] << 8) : uint32_t(at[0] << 8 | at[1]);
        v = double(raw) / double(1u << (depth - 8));
      } else {
        v = bytes[size_t(row) * format.width + size_t(column)];
      }
      const uint32_t cell_row = uint32_t(row & 1), cell_column = uint32_t(column & 1);
      int kind;  // 0 red, 1 green, 2 blue
      if (cell_row == red_row && cell_column == red_column) kind = 0;
      else if (cell_row != red_row && cell_column != red_column) kind = 2;
      else kind = 1;
      sums[kind] += v;
      ++counts[kind];
      sums[3] += v;
      ++counts[3];
    }
  means->all = sums[3] / double(counts[3]);
  means->mono = format.flags & 1;
  means->red = counts[0] ? sums[0] / double(counts[0]) : means->all;
  means->green = counts[1] ? sums[1] / double(counts[1]) : means->all;
  means->blue = counts[2] ? sums[2] / double(counts[2]) : means->all;
  return true;
}

int property_fail(BrcamDevice* device) {
  BrcamSetError(device, BrcamDriverFailed);
  return -5;
}

}  // namespace

int BrcamWhiteBalanceToNeutral(BrcamDevice* device, const void* frame, int x, int y, int width,
                               int height) {
  Region_Means means;
  if (!region_means(device, frame, x, y, width, height, true, &means)) {
    BrcamSetError(device, BrcamInvalidParameter);
    return -22;
  }
  if (means.mono || means.red == 0 || means.blue == 0) return 0;
  // Red (41) and blue (44) move towards green.
  const struct {
    uint32_t id;
    double mean;
  } channels[] = {{41, means.red}, {44, means.blue}};
  for (const auto& channel : channels) {
    int32_t minimum = 0, maximum = 0, current = 0;
    uint32_t flags = 0;
    if (BrcamDevQueryProperty(device, channel.id, &minimum, &maximum, &current, &flags) < 0)
      return property_fail(device);
    const double wanted = std::clamp(std::floor(double(current ? current : 4096) *
                                                    means.green / channel.mean + 0.5),
                                     double(minimum), double(std::max(maximum, minimum)));
    if (BrcamDevSetProperty(device, channel.id, int32_t(wanted), 0) < 0)
      return property_fail(device);
  }
  return 0;
}

int BrcamDigitalWhiteBalanceToNeutral(BrcamDevice* device, const void* frame, int x, int y,
                                      int width, int height) {
  Region_Means means;
  if (!region_means(device, frame, x, y, width, height, true, &means)) {
    BrcamSetError(device, BrcamInvalidParameter);
    return -22;
  }
  const int created = BrcamCreateColourPipeline(device);
  if (created < 0) return created;
  if (means.mono || means.red == 0 || means.blue == 0) return 0;
  double red = 0, green = 0, blue = 0;
  BrcamPipeGetDigitalRgbGains(device->pipeline.get(), &red, &green, &blue);
  const int result = BrcamPipeSetDigitalRgbGains(device->pipeline.get(),
                                                 green * means.green / means.red, green,
                                                 green * means.green / means.blue);
  if (result < 0) BrcamSetError(device, BrcamInvalidParameter);
  return result;
}

int BrcamComputeWhiteBalanceFromImage(BrcamDevice* device, BrcamSnapshotSettings* settings,
                                      const void* frame, int x, int y, int width, int height,
                                      float ratio_1, float ratio_2) {
  Region_Means means;
  if (!settings || !region_means(device, frame, x, y, width, height, true, &means)) {
    BrcamSetError(device, BrcamInvalidParameter);
    return -22;
  }
  if (means.red == 0 || means.blue == 0) {
    BrcamSetError(device, BrcamInvalidParameter);
    return -22;
  }
  const double r1 = ratio_1 > 0 ? ratio_1 : 1, r2 = ratio_2 > 0 ? ratio_2 : 1;
  int32_t gain = 0;
  uint32_t flags = 0;
  if (BrcamDevGetProperty(device, 40, &gain, &flags) < 0) return property_fail(device);
  settings->gain = BrcamPropertyRawToValue(40, gain);
  settings->colour_gain_1 = float(r1 * means.green / means.red);
  settings->colour_gain_2 = float(r2 * means.green / means.blue);
  settings->colour_gain_3 = 1;
  settings->colour_gain_4 = 1;
  const struct {
    uint32_t id;
    float value;
  } writes[] = {{40, settings->gain},
                {41, settings->colour_gain_1},
                {42, settings->colour_gain_3},
                {43, settings->colour_gain_4},
                {44, settings->colour_gain_2}};
  for (const auto& write : writes)
    if (BrcamDevSetProperty(device, write.id, BrcamPropertyValueToRaw(write.id, write.value), 0) < 0)
      return property_fail(device);
  return 0;
}

int BrcamAutoFocusBegin(BrcamDevice* device, int x, int y, int width, int height) {
  int32_t minimum = 0, maximum = 0, current = 0;
  uint32_t flags = 0;
  const int result = BrcamDevQueryProperty(device, 22, &minimum, &maximum, &current, &flags);
  if (result < 0) return result;
  BrcamFocusSearch& search = device->focus;
  if (maximum <= minimum && !(flags & 3)) {
    BrcamSetError(device, BrcamInvalidParameter);
    return -22;
  }
  search = {};
  search.x = x;
  search.y = y;
  search.width = width;
  search.height = height;
  search.minimum = minimum;
  search.maximum = maximum;
  search.position = std::clamp(current, minimum, std::max(maximum, minimum));
  search.step = std::max((maximum - minimum) / 16, 1);
  search.active = true;
  return 0;
}

int BrcamAutoFocusStep(BrcamDevice* device, const void* frame, float* progress) {
  BrcamFocusSearch& search = device->focus;
  if (!search.active || search.maximum <= search.minimum) {
    BrcamSetError(device, BrcamNoFocusThread);
    return -1;
  }
  BrcamImageFormat format;
  if (!frame || !current_format(device, &format)) {
    BrcamSetError(device, BrcamInvalidParameter);
    return -22;
  }
  // Sharpness: squared differences of horizontal neighbours in the region.
  const bool wide = format.pixel_format == 1;
  const auto* bytes = static_cast<const uint8_t*>(frame);
  const int64_t x0 = std::clamp<int64_t>(search.x, 0, format.width);
  const int64_t y0 = std::clamp<int64_t>(search.y, 0, format.height);
  const int64_t x1 = std::clamp<int64_t>(int64_t(search.x) + search.width, x0, format.width);
  const int64_t y1 = std::clamp<int64_t>(int64_t(search.y) + search.height, y0, format.height);
  double score = 0;
  for (int64_t row = y0; row < y1; ++row)
    for (int64_t column = x0 + 1; column < x1; ++column) {
      const size_t at = size_t(row) * format.width + size_t(column);
      const double a = wide ? double(bytes[at * 2] << 8 | bytes[at * 2 + 1]) : bytes[at];
      const double b = wide ? double(bytes[at * 2 - 2] << 8 | bytes[at * 2 - 1]) : bytes[at - 1];
      score += (a - b) * (a - b);
    }
  ++search.steps;
  if (score > search.best_score) {
    search.best_score = score;
    search.best_position = search.position;
  } else if (score < search.previous_score) {
    search.direction = -search.direction;
    search.step /= 2;
    ++search.reversals;
  }
  search.previous_score = score;
  if (search.step < 1 || search.reversals >= 4) {
    search.active = false;
    if (BrcamDevSetProperty(device, 22, search.best_position, 0) < 0) return -1;
    if (progress) *progress = 100;
    return 1;
  }
  int32_t next = search.position + search.direction * search.step;
  if (next < search.minimum || next > search.maximum) {
    search.direction = -search.direction;
    next = std::clamp(next, search.minimum, search.maximum);
  }
  search.position = next;
  if (BrcamDevSetProperty(device, 22, next, 0) < 0) return -1;
  if (progress) *progress = float(std::min(99, search.steps * 4));
  return 0;
}

void BrcamFrameEnhanceMode1(void*, uint32_t, uint32_t, bool, bool, uint32_t, bool) {}
void BrcamFrameEnhanceMode2(void*, uint32_t, uint32_t, bool, bool, uint32_t, bool) {}
void BrcamFrameEnhanceMode4(void*, uint32_t, uint32_t, bool, bool, uint32_t, bool) {}
