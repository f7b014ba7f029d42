#pragma once
// The RIV0204 camera (type 4064): a 2112 x 2048 read-out of 14.01 um pixels whose pixels
// arrive in groups of 8 over each pair of lines.

#include "sdk/hvxccd/src/hvxccd_dev6060_pattern.h"

class RIV0204 : public Dev6060_Pattern {
 public:
  RIV0204();

  // (ccdimagew x 3 + 300) x (ccdimageh + 100) bytes.
  uint32_t GetChipMemoryLength() override;
  // Each pair of lines rebuilt as eight blocks of 528 pixels, out[b x 528 + k] = in[8k + P[b]]
  // with P = (0, 2, 4, 6, 1, 3, 5, 7): blocks 0-3 the first line, 4-7 the second. An odd last
  // line stays as it came.
  void PixelReAlignment(hvxccd_handle* handle, uint8_t* frame, uint32_t width, uint32_t height, uint32_t bits,
                        uint32_t read_mode) override;
  // One live frame: 0 when delivered, -1 when no whole frame is there, or the frame's byte
  // count when it was dropped after a change.
  uint32_t GetLiveFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                        uint32_t* channels, uint8_t* frame) override;
};
