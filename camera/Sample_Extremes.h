#pragma once
// The 16-bit frame passes of the camera families that report a frame's smallest and largest
// sample (the display range of the 16-bit preview): one pass over the frame in vector
// registers, 128-bit ones on every x86-64 processor, 256-bit ones where the processor has them.

#include <cstddef>
#include <cstdint>

namespace Orvix {

// The largest and smallest of `count` samples; 0 and 65535 for no samples.
void sample_extremes(const uint16_t* samples, size_t count, uint16_t& maximum, uint16_t& minimum);

// `count` little-endian samples of `in`, each shifted left by `shift` (0 to 15), into `out`;
// `out` may be `in` itself. With `track` the largest and smallest written sample go to
// maximum and minimum (0 and 65535 for no samples); without, those are left as they are.
void shift_samples(const uint8_t* in, uint16_t* out, size_t count, unsigned shift, bool track,
                   uint16_t& maximum, uint16_t& minimum);

}  // namespace Orvix
