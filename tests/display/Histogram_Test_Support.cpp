/*
 * Builds the tests' known RGB frame by writing each channel's values in ascending order, each as
 * often as its block's count says.
 */
#include "Histogram_Test_Support.h"

int block_count(int channel, int value) {
  const int block = value / 16;
  switch (channel) {
    case 0:
      return 10 + 5 * block;
    case 1:
      return 85 - 5 * block;
    default:
      return block % 2 ? 65 : 30;
  }
}

std::vector<uint8_t> block_frame_rgb() {
  // In each channel the 16 block counts add up to 760, so 16 values per block fill exactly 12,160
  // pixels.
  const size_t pixels = size_t(block_frame_width) * block_frame_height;
  std::vector<uint8_t> frame(pixels * 3);
  for (int c = 0; c < 3; ++c) {
    size_t p = 0;
    for (int value = 0; value < 256; ++value)
      for (int n = 0; n < block_count(c, value) && p < pixels; ++n)
        frame[p++ * 3 + c] = uint8_t(value);
  }
  return frame;
}
