// The parts of the Brevant image pipeline that still stand in for the full one: the focus
// search and the enhancement modes.

#include "sdk/brevant/Brcam_Pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "sdk/brevant/Brcam_Device.h"

namespace {

bool current_format(BrcamDevice* device, BrcamImageFormat* format) {
  format->size = 52;
  return BrcamDevGetImageFormat(device, device->stream_mode ? 1 : 0, format) >= 0;
}

}  // namespace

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

