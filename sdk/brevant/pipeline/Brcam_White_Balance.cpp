// One-shot white balance: the four channel means of a region of one raw frame set the
// camera's colour gains (under its global gain) or the software pipeline's white balance.

#include <algorithm>
#include <cmath>

#include "sdk/brevant/Brcam_Api.h"
#include "sdk/brevant/Brcam_Device.h"
#include "sdk/brevant/Brcam_Pipeline.h"
#include "sdk/brevant/pipeline/Brcam_Region.h"

// BrcamComputeWhiteBalanceFromImage fills this record by position, so a change of its size must
// stop the build.
static_assert(sizeof(BrcamWhiteBalanceGains) == 24);

namespace {

// Records the error code on the device and hands the result back, so that a failing step can do
// both in one return statement.
int fail(BrcamDevice* device, uint32_t code, int result) {
  BrcamSetError(device, code);
  return result;
}

// Red, green of the red rows, green of the blue rows and blue means of a region, checked
// for the balance: 0, or a region error.
int channel_means(BrcamDevice* device, const BrcamRegion& region, const BrcamImageFormat& format,
                  const void* frame, int x, int y, int width, int height, double means[4]) {
  // The sums are taken in 64 bits so that a large x plus width cannot wrap. The OR of all four
  // numbers is odd if any one is: even positions keep the region on the frame's 2 x 2 cell, and
  // even sizes give every site the same number of samples.
  if (int64_t(x) + width > int64_t(region.frame_width) ||
      int64_t(y) + height > int64_t(region.frame_height) || (x | y | width | height) & 1 ||
      width == 0 || height == 0)
    return fail(device, BrcamRegionOutsideFrame, -22);
  uint64_t sums[4];
  BrcamRegionChannelSums(region, frame, sums);
  // Each site has a quarter of the samples: 64 x 32 gives 512.
  const float samples = float(int64_t(width) * height / 4);
  float m[4];
  for (int i = 0; i < 4; ++i) m[i] = float(sums[i]) / samples;
  // The sums count from the region's top-left sample, whatever its colour. Flag 4 reverses the
  // four sites and flag 8 then exchanges the two columns, so with both flags sites a, b, c, d end
  // as c, d, a, b.
  if (format.flags & 4) std::swap(m[0], m[3]), std::swap(m[1], m[2]);
  if (format.flags & 8) std::swap(m[0], m[1]), std::swap(m[2], m[3]);
  for (int i = 0; i < 4; ++i) means[i] = m[i];
  return 0;
}

// Steps shared by both balances once the means are known: too dark or bright, the targets,
// and the floor under every mean. 0 or -11.
int balanced_means(BrcamDevice* device, double means[4], float target_red, float target_blue) {
  // Judged on the measured means, before the targets change them; exactly 4 and exactly 240 are
  // already refused.
  const double average = (means[0] + means[1] + means[2] + means[3]) / 4;
  if (average <= 4) return fail(device, BrcamRegionTooDark, -11);
  if (average >= 240) return fail(device, BrcamRegionTooBright, -11);
  // The lower bound keeps the divisions below away from zero and negative targets. A red target of
  // 2 halves the red mean, which makes the red gain come out twice as high.
  const double red_target = std::max(double(target_red), 0.01);
  const double blue_target = std::max(double(target_blue), 0.01);
  means[0] = std::min(means[0] * (1 / red_target), double(1 << 30));
  means[3] = std::min(means[3] * (1 / blue_target), double(1 << 30));
  // No mean stays below 1/128 of the average, which bounds the correction a nearly empty channel
  // can ask for. Means of 200, 100, 100 and 0 have the average 100, so the last becomes 0.78125.
  const double floor = (means[0] + means[1] + means[2] + means[3]) / 4 / 128;
  for (int i = 0; i < 4; ++i) {
    if (means[i] < floor) means[i] = floor;
    if (means[i] == 0) means[i] = 1;
  }
  return 0;
}

// Whole steps above 8, eighths up to 8.
double quantise(double p) { return p > 8 ? std::floor(p) : std::floor(8 * p) / 8; }
// Nearest level on the same scale, where quantise goes down: 9.6 gives 10 here and 9 there.
double round_to_level(double p) {
  return p > 8 ? std::floor(p + 0.5) : std::floor(8 * p + 0.5) / 8;
}

// On failure *value is left as it was.
bool read_gain(BrcamDevice* device, uint32_t id, double* value) {
  float v = 0;
  int flags = 0;
  if (!BrcamReadProperty(device, id, &v, &flags)) return false;
  *value = v;
  return true;
}

// The colour-gain balance, from the camera's present gains or from a caller's record.
int colour_gain_balance(BrcamDevice* device, BrcamWhiteBalanceGains* record, const void* frame,
                        int x, int y, int width, int height, float target_red,
                        float target_blue) {
  // A NaN target would pass through the std::max in balanced_means unchanged and end in every
  // gain, so it is refused before the camera is asked for anything.
  if (!std::isfinite(target_red) || !std::isfinite(target_blue))
    return fail(device, BrcamInvalidParameter, -22);
  BrcamImageFormat format;
  format.size = 52;
  const int formatted = BrcamDevGetImageFormat(device, 0, &format);
  if (formatted < 0) return fail(device, BrcamDriverFailed, formatted);
  if (format.flags & 1) return fail(device, BrcamPropertyUnsupported, -22);
  BrcamCameraInfo info;
  // An unreadable model counts as 0, which has neither quantised gain nor separate greens, so the
  // balance goes on in the plain way.
  const uint32_t model = BrcamDevReadCameraInfo(device, &info) < 0 ? 0 : info.info[0];
  const bool quantised = BrcamModelHasQuantisedGain(model);

  float low = 0, high = 0, present = 0;
  int flags = 0;
  double global = 1, global_min = 0, global_max = 0;
  // For other models global stays 1 and property 40 is neither read nor written. With a record,
  // its global gain replaces the present one, but the limits still come from the camera.
  if (quantised) {
    if (!BrcamQueryPropertyRange(device, 40, &low, &high, &present, &flags))
      return fail(device, BrcamDriverFailed, -5);
    global_min = low, global_max = high, global = present;
    if (record) global = record->global_gain;
  }
  // Whether property 43 can be queried decides between four gains and two. The range found, of 43
  // or else of 41, then serves as the limit for all the colour gains.
  const bool four = BrcamQueryPropertyRange(device, 43, &low, &high, &present, &flags);
  if (!four && !BrcamQueryPropertyRange(device, 41, &low, &high, &present, &flags))
    return fail(device, BrcamDriverFailed, -5);
  const double gain_min = low, gain_max = high;

  // Red, green-red, green-blue, blue.
  double gains[4] = {1, 1, 1, 1};
  bool has_44 = false;
  if (four) {
    if (record) {
      gains[1] = record->green_red_gain;
      gains[2] = record->green_blue_gain;
      double unused;
      // With a record the value does not matter; the read only shows whether 44 exists and is to
      // be written at the end.
      has_44 = read_gain(device, 44, &unused);
    } else {
      if (!read_gain(device, 43, &gains[1])) return fail(device, BrcamDriverFailed, -5);
      has_44 = read_gain(device, 44, &gains[2]);
      if (!has_44) gains[2] = gains[1];
    }
  }
  if (record) {
    gains[0] = record->red_gain;
    gains[3] = record->blue_gain;
  } else if (!read_gain(device, 41, &gains[0]) || !read_gain(device, 42, &gains[3])) {
    return fail(device, BrcamDriverFailed, -5);
  }
  if (quantised) {
    // Starts from the gains in effect at whole levels. The 0.01 keeps a product that fell just
    // short on its level: 2.499 gives 2.5 instead of 2.375.
    for (double& c : gains) c = quantise(global * c + 0.01) / global;
  }

  BrcamRegion region;
  const int setup = BrcamSetupRegion(device, false, &region, x, y, width, height, 0);
  if (setup < 0) return setup;
  double means[4];
  if (const int r = channel_means(device, region, format, frame, x, y, width, height, means); r < 0)
    return r;
  if (const int r = balanced_means(device, means, target_red, target_blue); r < 0) return r;
  // Taken again because the targets and the floor have changed the means.
  const double average = (means[0] + means[1] + means[2] + means[3]) / 4;
  if (!BrcamModelHasSeparateGreens(model)) means[1] = means[2] = (means[1] + means[2] + 1) / 2;
  // The frame was exposed under the present gains, so each is corrected relative to itself: a mean
  // of 50 against an average of 100 doubles its gain.
  for (int i = 0; i < 4; ++i) gains[i] *= average / means[i];
  // Without green gains the green correction moves into the other two: red 1.8 with green 0.9
  // becomes red 2 with green 1.
  if (!four) {
    const double green = (gains[1] + gains[2]) / 2;
    gains[0] /= green;
    gains[3] /= green;
    gains[1] = gains[2] = 1;
  }
  // The gains taking part: red and blue, and both greens with four gains.
  const double largest = four ? std::max({gains[0], gains[1], gains[2], gains[3]})
                              : std::max(gains[0], gains[3]);
  // All gains are scaled together to keep their ratios. Scaling up to the minimum comes second and
  // can lift the largest above the maximum again, which the later std::min cuts off.
  if (largest > gain_max)
    for (double& c : gains) c *= gain_max / largest;
  const double smallest = four ? std::min({gains[0], gains[1], gains[2], gains[3]})
                               : std::min(gains[0], gains[3]);
  if (smallest < gain_min)
    for (double& c : gains) c *= gain_min / smallest;

  if (quantised) {
    // The global gain takes the level nearest to the coarsest colour gain; a level outside
    // the global range moves the gain inside by one eighth and tries again.
    for (int round = 0; round < 32; ++round) {
      // Step size relative to the product of global and colour gain, steps being 1/8 up to 8 and 1
      // above: a product of 2 gives 0.0625, one of 10 gives 0.1. The gain with the largest value
      // is the coarsest.
      double step[4];
      for (int i = 0; i < 4; ++i) {
        const double p = global * gains[i];
        step[i] = (p > 8 ? 1 : 0.125) / p;
      }
      int chosen = 1;
      if (step[3] > step[0] && step[3] > step[1] && step[3] > step[2]) chosen = 3;
      else if (step[0] > step[1] && step[0] > step[2]) chosen = 0;
      else if (step[2] > step[1]) chosen = 2;
      // With global 1.9 and a chosen gain of 1.1 the product 2.09 goes to the level 2.125, so
      // global becomes about 1.932.
      global = round_to_level(global * gains[chosen]) / gains[chosen];
      if (global < global_min) global = 1.125 * global_min;
      else if (global > global_max) global = global_max / 1.125;
      else break;
    }
    // Settles a global gain still outside after 32 rounds. The inner std::max keeps the bounds in
    // order, which std::clamp requires.
    global = std::clamp(global, global_min, std::max(global_min, global_max));
    if (record) record->global_gain = float(global);
    if (!BrcamWriteProperty(device, 40, 0, float(global)))
      return fail(device, BrcamDriverFailed, -5);
    // Adds half a step to each product, so that rounding down as quantise does ends at the nearest
    // level: 2.2 becomes 2.2625 and gives 2.25, not 2.125.
    for (double& c : gains) c += (global * c > 8 ? 0.5 : 0.0625) / global;
  }
  for (double& c : gains) c = std::min(c, gain_max);

  int result = 0;
  // A failed write does not stop the later ones; the result keeps the -5. The record's field is
  // set before the write and so holds the computed gain either way.
  const auto write = [&](uint32_t id, double value, float* field) {
    if (field) *field = float(value);
    if (!BrcamWriteProperty(device, id, 0, float(value)))
      result = fail(device, BrcamDriverFailed, -5);
  };
  write(41, gains[0], record ? &record->red_gain : nullptr);
  if (four) {
    write(43, gains[1], record ? &record->green_red_gain : nullptr);
    if (has_44) write(44, gains[2], record ? &record->green_blue_gain : nullptr);
  }
  write(42, gains[3], record ? &record->blue_gain : nullptr);
  if (!record) {
    // No software white balance stays on top of the camera's.
    BrcamWriteProperty(device, 69, 0, 0);
    BrcamWriteProperty(device, 70, 0, 0);
  }
  return result;
}

}  // namespace

bool BrcamModelHasQuantisedGain(uint32_t model_id) {
  switch (model_id) {
    case 32: case 64: case 139: case 141: case 158: case 160: case 161: case 163: case 179:
      return true;
    default: return false;
  }
}

// Compares the low byte only, so 390 (256 + 134) matches as well, while BrcamModelHasQuantisedGain
// compares the whole id.
bool BrcamModelHasSeparateGreens(uint32_t model_id) {
  return (model_id & 0xFF) == 134 || (model_id & 0xFF) == 166;
}

int BrcamComputeAutoWhiteBalance(BrcamDevice* device, const void* frame, int x, int y, int width,
                                 int height, float target_red, float target_blue) {
  return colour_gain_balance(device, nullptr, frame, x, y, width, height, target_red,
                             target_blue);
}

int BrcamWhiteBalanceToNeutral(BrcamDevice* device, const void* frame, int x, int y, int width,
                               int height) {
  return BrcamComputeAutoWhiteBalance(device, frame, x, y, width, height, 1, 1);
}

// Besides updating the settings this writes the new gains to the camera. The gains are copied back
// on failure too: unchanged after an early error, already computed where only a property write
// failed.
int BrcamComputeWhiteBalanceFromImage(BrcamDevice* device, BrcamSnapshotSettings* settings,
                                      const void* frame, int x, int y, int width, int height,
                                      float target_red, float target_blue) {
  if (!settings || !frame) return fail(device, BrcamInvalidParameter, -22);
  // The settings begin with the gains record: exposure, then the gains in its order.
  BrcamWhiteBalanceGains gains = {0, settings->gain, settings->colour_gain_1,
                                  settings->colour_gain_2, settings->colour_gain_3,
                                  settings->colour_gain_4};
  const int result = colour_gain_balance(device, &gains, frame, x, y, width, height, target_red,
                                         target_blue);
  settings->gain = gains.global_gain;
  settings->colour_gain_1 = gains.red_gain;
  settings->colour_gain_2 = gains.blue_gain;
  settings->colour_gain_3 = gains.green_red_gain;
  settings->colour_gain_4 = gains.green_blue_gain;
  return result;
}

// The pipeline has to be created first, since its pointer is taken from the device right after.
int BrcamDevApplyDigitalWhiteBalance(BrcamDevice* device, double red, double green, double blue) {
  const int created = BrcamCreateColourPipeline(device);
  if (created < 0) return created;
  return BrcamPipeApplyWhiteBalance(device->pipeline.get(), red, green, blue);
}

// Hands the pipeline the adjusted means rather than gains, and itself reads or writes no gain
// property of the camera. Both greens are merged into one for every model.
int BrcamComputeDigitalWhiteBalance(BrcamDevice* device, const void* frame, int x, int y,
                                    int width, int height, float target_red, float target_blue) {
  if (!std::isfinite(target_red) || !std::isfinite(target_blue))
    return fail(device, BrcamInvalidParameter, -22);
  BrcamRegion region;
  const int setup = BrcamSetupRegion(device, false, &region, x, y, width, height, 0);
  if (setup < 0) return setup;
  BrcamImageFormat format;
  format.size = 52;
  const int formatted = BrcamDevGetImageFormat(device, 0, &format);
  if (formatted < 0) return fail(device, BrcamDriverFailed, formatted);
  double means[4];
  if (const int r = channel_means(device, region, format, frame, x, y, width, height, means); r < 0)
    return r;
  if (const int r = balanced_means(device, means, target_red, target_blue); r < 0) return r;
  const double green = (means[1] + means[2] + 1) / 2;
  return BrcamDevApplyDigitalWhiteBalance(device, means[0], green, means[3]);
}

int BrcamDigitalWhiteBalanceToNeutral(BrcamDevice* device, const void* frame, int x, int y,
                                      int width, int height) {
  return BrcamComputeDigitalWhiteBalance(device, frame, x, y, width, height, 1, 1);
}
