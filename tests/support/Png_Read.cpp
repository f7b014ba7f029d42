/*
 * Lets libpng decode the whole file in one call and then copies its rows into one flat list of
 * samples; a failure at any stage releases what was opened and returns an empty result.
 */
#include "support/Png_Read.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

Png_Pixels read_png(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return {};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_read_struct(png ? &png : nullptr, nullptr, nullptr);
    std::fclose(file);
    return {};
  }
  Png_Pixels d;
  // An error inside libpng jumps back to this line with a non-zero value, so it has to be set
  // before the first read call.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return {};
  }
  png_init_io(png, file);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  d.width = png_get_image_width(png, info);
  d.height = png_get_image_height(png, info);
  d.bit_depth = png_get_bit_depth(png, info);
  d.colour_type = png_get_color_type(png, info);
  d.interlace = png_get_interlace_type(png, info);
  d.channels = png_get_channels(png, info);
  const size_t per_row = size_t(d.width) * d.channels;
  d.samples.reserve(per_row * d.height);
  png_bytepp rows = png_get_rows(png, info);
  // PNG stores a 16-bit sample with its high byte first: the bytes 0x12, 0x34 become 0x1234.
  for (uint32_t y = 0; y < d.height; ++y)
    for (size_t i = 0; i < per_row; ++i)
      d.samples.push_back(d.bit_depth == 16 ? uint16_t(rows[y][2 * i] << 8 | rows[y][2 * i + 1])
                                            : rows[y][i]);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return d;
}
