#pragma once
// The measuring region of the one-shot steps and the focus search, and its statistics on the
// 0 to 255 scale (the high byte of 16-bit samples).

#include <cstdint>

struct BrcamDevice;
struct BrcamStreamFormat;

struct BrcamRegion {
  uint32_t frame_width = 0;   // samples per row
  uint32_t frame_height = 0;  // rows
  uint32_t wide_samples = 0;  // 16-bit samples
  uint32_t msb_second = 0;    // the high byte of a 16-bit sample is its second byte
  uint32_t x = 0, y = 0, width = 0, height = 0;
};

// Whether the 16-bit samples of a stream come least significant byte first: by the stream's
// driver code, and for the 8-bit code of a mosaic (or the grey code 0) kept for a 16-bit
// stream by the camera's native order.
bool BrcamStreamIsLittleEndian16(const BrcamDevice* device, const BrcamStreamFormat& stream);

// Region of the still (else video) frame with `margin` samples kept free at every edge: 0, or
// -22 (error 29 a negative margin, 45 outside the frame or empty), -38 (error 8 not raw).
int BrcamSetupRegion(BrcamDevice* device, bool still, BrcamRegion* region, int x, int y,
                     int width, int height, int margin);
// Sums of the four sites of the 2 x 2 cell counted from the region's top-left sample.
void BrcamRegionChannelSums(const BrcamRegion& region, const void* frame, uint64_t sums[4]);
// Sharpness of the region: the mean square of each sample against its neighbours two samples
// away (the same colour in a mosaic), which the region's margin of 2 keeps inside the frame.
double BrcamRegionFocusMeasure(const BrcamRegion& region, const void* frame);

// One adjustment of exposure (20, bounded by 107), gain (40) or iris (21) towards the target
// mean level: 0, a region error, or -5 (error 22) for a failed property access.
int BrcamComputeAutoIris(BrcamDevice* device, uint8_t target, const void* frame, int x, int y,
                         int width, int height);
