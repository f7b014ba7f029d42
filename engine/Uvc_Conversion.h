#pragma once
// Webcam pixel layouts converted to 8-bit three-byte pixels, with the flip applied while
// copying. Flip modes: 0 none, 1 mirror left-right, 2 upside-down, 3 (or more) both.
// Grey, 16-bit grey and Bayer frames need only a flipped copy: flip_copy8 / flip_copy16 of
// "engine/Frame_Steps.h" with one channel.
//
// YUV to RGB, per luma Y with u = U - 128 and v = V - 128, each truncated toward zero and
// limited to 0..255:  R = Y + 1.370705 v,  G = Y - 0.698001 v - 0.337633 u,  B = Y + 1.732446 u.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Orvix {

struct Yuv_Options {
  int flip_mode = 0;
  bool blue_first = false;  // store B, G, R (the AVI and BMP outputs) instead of R, G, B
  // Store each pixel's luma in all three bytes and also into `grey`, which grows to
  // width x height on first use.
  bool greyscale = false;
};

// yuyv: width x height x 2 bytes, groups Y0 U Y1 V of two pixels; rgb: width x height x 3.
// The width must be even (false and nothing written otherwise).
bool yuyv_to_rgb(const uint8_t* yuyv, uint8_t* rgb, size_t width, size_t height,
                 const Yuv_Options& options, std::vector<uint8_t>& grey);

// yu12: the Y plane (width x height), then the U and the V plane ((width/2) x (height/2)
// each); rgb: width x height x 3. Width and height must be even (false otherwise).
bool yu12_to_rgb(const uint8_t* yu12, uint8_t* rgb, size_t width, size_t height,
                 const Yuv_Options& options, std::vector<uint8_t>& grey);

// rgb565: width x height 16-bit samples in host order; rgb: width x height x 3, always red
// first: R = (s >> 8) & 0xF8, G = (s >> 3) & 0xFC, B = (s << 3) & 0xF8.
void rgb565_to_rgb(const uint16_t* rgb565, uint8_t* rgb, size_t width, size_t height,
                   int flip_mode);

}  // namespace Orvix
