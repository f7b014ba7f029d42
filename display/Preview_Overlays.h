#pragma once
// What the preview draws over the frame: the saturation markers (every sample at or above a
// threshold painted in the marker colour), the reticle of each type as segments and circles
// for the SDL and the OpenGL surfaces (their geometries differ slightly), and where the
// overlay message goes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "display/Render_Backend.h"

namespace Orvix {

// The smallest value that counts as saturated, less `sensitivity`: 255 for 8-bit data;
// for 16-bit data 65535 from Morane cameras and DSLRs (kinds 3 and 4), 65520 when deep
// samples are mapped to the upper bits, else the ADC's own top (4095 for 12 bits, 16383 for
// anything else).
int saturation_threshold(int bit_depth, int sensitivity, int camera_kind, int mapping_16bit,
                         int adc_bits);

// Fills `pixels` 4-byte marker pixels from `source` (1 or 3 samples a pixel): `mark` where a
// sample reaches the threshold (any of the three), four zero bytes elsewhere. Other channel
// counts, or no source, clear the markers.
void mark_saturation8(uint8_t* markers, const uint8_t* source, size_t pixels, int channels,
                      int threshold, const std::array<uint8_t, 4>& mark);
void mark_saturation16(uint8_t* markers, const uint16_t* source, size_t pixels, int channels,
                       int threshold, const std::array<uint8_t, 4>& mark);

// Reticle types of Capture_State::reticle_type; any type above 4 draws the thirds, a
// negative one nothing.
inline constexpr int reticle_concentric = 0;
inline constexpr int reticle_crosshair = 1;
inline constexpr int reticle_thirds = 2;
inline constexpr int reticle_edge_and_centre = 3;
inline constexpr int reticle_perimeter = 4;

struct Reticle_Shape {
  std::array<Segment, 8> segment_store{};
  std::array<Circle, 3> circle_store{};
  size_t segment_count = 0, circle_count = 0;

  std::span<const Segment> segments() const { return {segment_store.data(), segment_count}; }
  std::span<const Circle> circles() const { return {circle_store.data(), circle_count}; }
  void add(float x0, float y0, float x1, float y1) {
    segment_store[segment_count++] = {{x0, y0}, {x1, y1}};
  }
  void add_circle(float x, float y, float radius) {
    circle_store[circle_count++] = {{x, y}, radius};
  }
};

// In whole pixels of a width x height destination, as the SDL surface draws it.
Reticle_Shape reticle_sdl(int type, int width, int height);
// In the logical units of the OpenGL view; the border is inset by one unit.
Reticle_Shape reticle_gl(int type, int width, int height);

// Where the message of `kind` starts, in display-image units: 0 the centre, 1 bottom left
// (10, height - 30), 3 (50, 80), anything else (50, 50).
struct Text_Position {
  int x = 0, y = 0;
  bool operator==(const Text_Position&) const = default;
};
Text_Position message_position(int kind, int display_width, int display_height);

}  // namespace Orvix
