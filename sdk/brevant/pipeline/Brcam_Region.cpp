// Region statistics and the one-shot exposure, gain and iris steps: each call measures one
// raw frame and makes one adjustment of one camera property.

#include "sdk/brevant/pipeline/Brcam_Region.h"

#include <algorithm>
#include <cmath>

#include "sdk/brevant/Brcam_Device.h"
#include "sdk/brevant/Brcam_Pipeline.h"

namespace {

int fail(BrcamDevice* device, uint32_t code, int result) {
  BrcamSetError(device, code);
  return result;
}

// Mean level of the region the caller gave, as the ratio that brings it to the target.
double level_ratio(const BrcamRegion& region, const void* frame, uint8_t target, int width,
                   int height) {
  uint64_t sums[4];
  BrcamRegionChannelSums(region, frame, sums);
  const double mean =
      double(sums[0] + sums[1] + sums[2] + sums[3]) / double(width) / double(height);
  return mean == 0 ? 1.2 : double(target) / mean;
}

enum class Step { exposure, gain, iris };

int one_shot(BrcamDevice* device, Step step, uint8_t target, const void* frame, int x, int y,
             int width, int height) {
  BrcamRegion region;
  const int setup = BrcamSetupRegion(device, false, &region, x, y, width, height, 0);
  if (setup < 0) return setup;
  const uint32_t id = step == Step::exposure ? 20 : step == Step::gain ? 40 : 21;
  int32_t minimum = 0, maximum = 0, value = 0;
  uint32_t flags = 0;
  if (BrcamDevQueryProperty(device, id, &minimum, &maximum, &value, &flags) < 0)
    return fail(device, BrcamDriverFailed, -5);
  if (step == Step::exposure) {
    // The longest exposure the frame period allows now.
    uint32_t limit_flags = 0;
    if (BrcamDevGetProperty(device, 107, &maximum, &limit_flags) < 0)
      return fail(device, BrcamDriverFailed, -5);
  }
  const double ratio = level_ratio(region, frame, target, width, height);
  double wanted;
  if (step == Step::iris) {
    wanted = double(value) * std::sqrt(1 / ratio) + 0.5;
  } else {
    double base = value;
    if (step == Step::exposure && value <= 1 && ratio > 1.0) base = 2;
    if (step == Step::gain && value == 0) base = 1;
    wanted = base * ratio + 0.5;
  }
  // Clamped before the conversion: a dark region gives a huge ratio.
  wanted = std::min(std::max(wanted, double(minimum)), double(maximum));
  if (BrcamDevSetProperty(device, id, int32_t(std::trunc(wanted)), 0) < 0)
    return fail(device, BrcamDriverFailed, -5);
  return 0;
}

}  // namespace

bool BrcamStreamIsLittleEndian16(const BrcamDevice* device, const BrcamStreamFormat& stream) {
  const uint32_t code = uint32_t(stream.driver_word) & 0xFF;
  // A 16-bit stream read from the driver is stored under the 8-bit code of its colour pattern,
  // or 0 when it is grey: that code tells no byte order, the camera's native one does.
  if (stream.wide && (code == 0 || (code >= 8 && code <= 11)))
    return BrcamDevIsLittleEndian16(device);
  return code == 6 || (code >= 24 && code <= 31);
}

int BrcamSetupRegion(BrcamDevice* device, bool still, BrcamRegion* region, int x, int y,
                     int width, int height, int margin) {
  BrcamFormat format;
  const int read = still ? BrcamDevGetStillFormat(device, &format)
                         : BrcamDevGetVideoFormat(device, &format);
  if (read < 0) return fail(device, BrcamDriverFailed, read);
  const BrcamStreamFormat& stream = still ? device->still : device->video;
  BrcamRegion r;
  r.frame_width = format.width / std::max<uint32_t>(format.subsample_x, 1);
  r.frame_height = format.height / std::max<uint32_t>(format.subsample_y, 1);
  if (format.pixel_format > 1) return fail(device, BrcamPixelFormatNotSupported, -38);
  r.wide_samples = format.pixel_format;
  r.msb_second = r.wide_samples && BrcamStreamIsLittleEndian16(device, stream) ? 1 : 0;
  if (margin < 0) return fail(device, BrcamInvalidParameter, -22);
  int64_t x0 = x, y0 = y, w = width, h = height;
  if (x0 < 0 || y0 < 0 || x0 + w > int64_t(r.frame_width) || y0 + h > int64_t(r.frame_height))
    return fail(device, BrcamRegionOutsideFrame, -22);
  if (x0 < margin) w -= margin - x0, x0 = margin;
  if (y0 < margin) h -= margin - y0, y0 = margin;
  if (x0 + w + margin > int64_t(r.frame_width)) w = int64_t(r.frame_width) - margin - x0;
  if (y0 + h + margin > int64_t(r.frame_height)) h = int64_t(r.frame_height) - margin - y0;
  if (w <= 0 || h <= 0) return fail(device, BrcamRegionOutsideFrame, -22);
  r.x = uint32_t(x0), r.y = uint32_t(y0), r.width = uint32_t(w), r.height = uint32_t(h);
  *region = r;
  return 0;
}

void BrcamRegionChannelSums(const BrcamRegion& region, const void* frame, uint64_t sums[4]) {
  sums[0] = sums[1] = sums[2] = sums[3] = 0;
  const auto* bytes = static_cast<const uint8_t*>(frame);
  const size_t step = region.wide_samples ? 2 : 1;
  const size_t msb = region.wide_samples ? region.msb_second : 0;
  // An odd width or height leaves half a cell at the region's edge: its missing samples are
  // those outside the frame, which are not read.
  const uint32_t right = std::min(region.x + region.width + 1, region.frame_width);
  const uint32_t bottom = std::min(region.y + region.height + 1, region.frame_height);
  for (uint32_t dy = 0; dy < region.height; dy += 2) {
    for (uint32_t half = 0; half < 2 && region.y + dy + half < bottom; ++half) {
      const size_t row = size_t(region.y + dy + half) * region.frame_width;
      for (uint32_t dx = 0; dx < region.width; dx += 2) {
        const uint32_t column = region.x + dx;
        sums[2 * half] += bytes[(row + column) * step + msb];
        if (column + 1 < right) sums[2 * half + 1] += bytes[(row + column + 1) * step + msb];
      }
    }
  }
}

int BrcamComputeAutoExposure(BrcamDevice* device, uint8_t target, const void* frame, int x,
                             int y, int width, int height, float) {
  return one_shot(device, Step::exposure, target, frame, x, y, width, height);
}

int BrcamComputeAutoGain(BrcamDevice* device, uint8_t target, const void* frame, int x, int y,
                         int width, int height) {
  return one_shot(device, Step::gain, target, frame, x, y, width, height);
}

int BrcamComputeAutoIris(BrcamDevice* device, uint8_t target, const void* frame, int x, int y,
                         int width, int height) {
  return one_shot(device, Step::iris, target, frame, x, y, width, height);
}
