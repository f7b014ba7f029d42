#pragma once
// The steps that turn a camera frame into the preview's display image: the 16-bit to 8-bit
// display transforms, the software-control tables (gain, gamma, contrast, brightness), the
// nearest-sample display reduction, the copy into 4-byte pixels and the choice of byte order.
//
// The display image holds the frame's three colour samples in the frame's own order (or the
// grey value three times) in bytes 0 to 2 and 255 in byte 3, so it always draws opaque; the
// texture format tells the renderer whether byte 0 is red or blue.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/Render_Backend.h"

struct Pixel_Lookup_Tables;

namespace Orvix {

// Display transforms of Capture_State::transform_16bit.
inline constexpr int transform_clipping = 0;
inline constexpr int transform_linear = 1;
inline constexpr int transform_arcsinh = 2;
inline constexpr int transform_arcsinh_of_arcsinh = 3;

struct Map16_Settings {
  int transform = transform_linear;
  int multiplier = 1;        // 16-bit brightness multiplier, 1 when "Not Active"
  double coefficient = 0.1;  // k of the arcsinh transforms
  int range_max = 65535;     // brightest value of the frame's display range; 0 counts as 65535
  int range_min = 0;         // dimmest value
  bool operator==(const Map16_Settings&) const = default;
};

// One 16-bit sample to 0..255 by the display transform.
int map_16_to_8(unsigned sample, const Map16_Settings& settings);

struct Display_Lut_Settings {
  float gain = 1.0f;
  int gamma = 10;      // gamma x 10, row of the gamma table
  int contrast = 0;    // row of the contrast table
  int brightness = 0;  // row of the brightness table
  bool operator==(const Display_Lut_Settings&) const = default;
};

// value x gain limited to 0..255, then through the gamma, contrast and brightness tables.
// Rows beyond the tables are limited to their last row.
uint8_t apply_display_lut(unsigned value, const Display_Lut_Settings& settings,
                          const Pixel_Lookup_Tables& tables);

// Per-sample tables, rebuilt only when their settings change, so a frame costs one lookup
// per sample. Not thread-safe: one instance per converting thread.
class Display_Tables {
 public:
  // 256 entries through apply_display_lut; null when `controls` is null (identity).
  const uint8_t* table8(const Display_Lut_Settings* controls, const Pixel_Lookup_Tables* tables);
  // 65536 entries: map_16_to_8, then apply_display_lut when `controls` is not null.
  const uint8_t* table16(const Map16_Settings& map, const Display_Lut_Settings* controls,
                         const Pixel_Lookup_Tables* tables);

 private:
  std::vector<uint8_t> table8_, table16_;
  bool valid8_ = false, valid16_ = false;
  Display_Lut_Settings controls8_, controls16_;
  bool had_controls16_ = false;
  Map16_Settings map16_;
  const Pixel_Lookup_Tables* tables8_ = nullptr;
  const Pixel_Lookup_Tables* tables16_ = nullptr;
};

// `pixels` pixels of `channels` samples (1 or 3) to 4-byte display pixels. A null table
// copies the samples unchanged. Other channel counts write nothing and return false.
bool convert_to_display8(const uint8_t* source, int channels, size_t pixels, const uint8_t* table,
                         uint8_t* display);
bool convert_to_display16(const uint16_t* source, int channels, size_t pixels,
                          const uint8_t* table16, uint8_t* display);

// Nearest-sample reduction of a frame_width x frame_height frame to display_width x
// display_height: display row i, column j takes source row i x frame_height / display_height
// and column j x frame_width / display_width (whole numbers), so a reduction by 2 takes the
// even rows and columns.
void downscale_frame8(uint8_t* target, const uint8_t* source, int frame_width, int frame_height,
                      int display_width, int display_height, int channels);
void downscale_frame16(uint16_t* target, const uint16_t* source, int frame_width, int frame_height,
                       int display_width, int display_height, int channels);

// The byte order of the display image, and the components that go to bytes 0 and 2 of a
// marker pixel (0 red, 2 blue). 8-bit colour frames for the AVI and BMP formats (output
// codes 0 to 2) arrive blue first; everything else red first.
struct Pixel_Format_Choice {
  Pixel_Order order = Pixel_Order::red_first;
  int byte0_index = 0;
  int byte2_index = 2;
};
Pixel_Format_Choice choose_pixel_format(bool colour_format, int output_format, int bit_depth);

}  // namespace Orvix
