#pragma once
// Reads a PNG file back with libpng, sample by sample, as the file holds it.

#include <cstdint>
#include <string>
#include <vector>

struct Png_Pixels {
  uint32_t width = 0, height = 0;
  int bit_depth = 0, colour_type = -1, interlace = -1, channels = 0;
  std::vector<uint16_t> samples;  // every sample, first row first
};

// An empty result (width 0) when the file cannot be read or is not a valid PNG.
Png_Pixels read_png(const std::string& path);
