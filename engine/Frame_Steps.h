#pragma once
// Per-frame steps of the capture loops that need no device: brightness measurement, flips,
// the Bayer pattern a flip leaves, RGB to grey and the endpoint trim of the 16-bit display
// range. Frames are width x height pixels of `channels` consecutive samples, rows without gaps.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace Orvix {

// Integer mean of all width x height x channels samples; 0 for an empty frame.
uint64_t measure_brightness8(const uint8_t* frame, size_t width, size_t height, int channels);
uint64_t measure_brightness16(const uint16_t* frame, size_t width, size_t height, int channels);

// Flip modes: 0 none, 1 mirror left-right, 2 upside-down, 3 (or more) both, a half turn.
// The samples inside each pixel keep their order. Source and target must not overlap.
void flip_copy8(const uint8_t* source, uint8_t* target, size_t width, size_t height, int channels,
                int flip_mode);
void flip_copy16(const uint16_t* source, uint16_t* target, size_t width, size_t height,
                 int channels, int flip_mode);

// In-place flips. They work by exchanging pixels, so they need no work buffer.
void prepare_flip8(uint8_t* frame, size_t width, size_t height, int channels, int flip_mode);
void prepare_flip16(uint16_t* frame, size_t width, size_t height, int channels, int flip_mode);

// Bayer pattern codes: 0 RGGB, 1 BGGR, 2 GBRG, 3 GRBG.
struct Bayer_Choice {
  int code;                     // pattern of the flipped frame, red and blue exchanged for BGR
  std::array<char, 5> letters;  // the flipped frame's top-left cell in reading order
};
// camera_pattern is the processor's answer (0 RGGB, 1 BGGR, 2 GBRG, anything else GRBG). A
// mirror moves the columns of the cell only when the width is even, an upside-down flip its
// rows only when the height is even.
Bayer_Choice flipped_bayer_pattern(int camera_pattern, int flip_mode, bool bgr_output, size_t width,
                                   size_t height);

// trunc(0.21 s0 + 0.72 s1 + 0.07 s2) of one pixel's samples in buffer order, worked out
// exactly in integers, so a neutral grey stays itself (in floating point the three weights
// add up to a hair below 1 and 5, 5, 5 would give 4).
inline uint8_t grey_level(uint8_t s0, uint8_t s1, uint8_t s2) {
  return static_cast<uint8_t>((21u * s0 + 72u * s1 + 7u * s2) / 100u);
}

// grey_level of each pixel's samples. `grey` grows to width x height on first use and is
// reused afterwards.
void rgb_to_grey(const uint8_t* rgb, size_t width, size_t height, std::vector<uint8_t>& grey);

struct Display_Range {
  uint16_t min;
  uint16_t max;
};
// The samples at rank percentage/100 x count from the bottom and from the top. The rank is held
// to the lower half so the range never inverts. Empty when there are no samples. Logs its steps.
std::optional<Display_Range> endpoint_trim(const uint16_t* frame, size_t count, float percentage);

}  // namespace Orvix
