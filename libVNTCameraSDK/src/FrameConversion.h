#pragma once
// The software conversions a session applies to raw frames for its region of interest: a
// resize of 8-bit Bayer frames that keeps the colour pattern, and n x n binning of mono and
// GRBG Bayer frames with sums saturated at the format's maximum.

#include <cstddef>
#include <cstdint>

namespace vnt {

// Resizes an 8-bit frame of src_w x src_h to dst_w x dst_h (all even) over 2 x 2 cells of
// the colour pattern, with 12-bit fixed-point weights. False for sizes it cannot serve.
bool software_resize(const uint8_t* src, int src_w, int src_h, uint8_t* dst, int dst_w, int dst_h);

// Whether `format` is one the binning serves: 8, 12 and 16-bit mono, 8, 12 and 16-bit GRBG.
bool software_bin_supported(uint32_t format);

// Bins a src_w x src_h frame n x n (n = 2, 3 or 4) into `dst`, which holds at least
// 2 x (src_w / n) x (src_h / n) bytes. Returns the byte size of the result and its size in
// `out_w`, `out_h`; 0 for a format or factor it does not serve. A Bayer edge whose cells
// would reach past the frame sums only the pixels inside it.
size_t software_bin(const void* src, int src_w, int src_h, uint32_t format, int n, void* dst,
                    int* out_w, int* out_h);

}  // namespace vnt
