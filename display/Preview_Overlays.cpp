/*
 * Works out what is laid over the preview frame, from plain arguments and without drawing or
 * keeping state. saturation_threshold yields a limit on the scale of the samples, which the two
 * marking functions compare against through one shared template, writing into a buffer the caller
 * owns. The reticle functions turn a type and a size into a shape returned by value, in whole
 * pixels for SDL and in floating-point units for OpenGL. Their largest cases fill the fixed arrays
 * of Reticle_Shape exactly, so a type with more lines or circles needs bigger arrays there.
 */
#include "display/Preview_Overlays.h"

#include <cstring>

namespace Orvix {

// The first test that fits wins, so the order matters: 8-bit data ignores the camera, and camera
// kinds 3 and 4 ignore the mapping and the ADC. With 16-bit data, kind 1, no mapping, 12 ADC bits
// and sensitivity 10 the result is 4085; with mapping it is 65510. Nothing is clamped, and a
// sensitivity above the top value gives a negative limit that each sample reaches.
int saturation_threshold(int bit_depth, int sensitivity, int camera_kind, int mapping_16bit,
                         int adc_bits) {
  if (bit_depth == 8) return 255 - sensitivity;
  if (camera_kind == 3 || camera_kind == 4) return 65535 - sensitivity;
  if (mapping_16bit != 0) return 65520 - sensitivity;
  if (adc_bits == 12) return 4095 - sensitivity;
  return 16383 - sensitivity;
}

namespace {

// Needs room for pixels * 4 bytes in markers and pixels * channels samples in source. Samples are
// compared as int, so one body serves both widths and a negative threshold is handled correctly.
template <typename T>
void mark(uint8_t* markers, const T* source, size_t pixels, int channels, int threshold,
          const std::array<uint8_t, 4>& colour) {
  if (!markers) return;
  // Cleared before the source is checked, so marks of an earlier frame vanish in each case and the
  // loops need to write only the hits.
  std::memset(markers, 0, pixels * 4);
  if (!source) return;
  const int limit = threshold;
  if (channels == 1) {
    for (size_t p = 0; p < pixels; ++p)
      if (int{source[p]} >= limit) std::memcpy(markers + p * 4, colour.data(), 4);
  } else if (channels == 3) {
    // p counts pixels for the marker offset while source moves on three samples. With a limit of
    // 250 the pixel 10, 252, 3 is marked, since one channel is enough.
    for (size_t p = 0; p < pixels; ++p, source += 3)
      if (int{source[0]} >= limit || int{source[1]} >= limit || int{source[2]} >= limit)
        std::memcpy(markers + p * 4, colour.data(), 4);
  }
}

}  // namespace

void mark_saturation8(uint8_t* markers, const uint8_t* source, size_t pixels, int channels,
                      int threshold, const std::array<uint8_t, 4>& colour) {
  mark(markers, source, pixels, channels, threshold, colour);
}

void mark_saturation16(uint8_t* markers, const uint16_t* source, size_t pixels, int channels,
                       int threshold, const std::array<uint8_t, 4>& colour) {
  mark(markers, source, pixels, channels, threshold, colour);
}

// Integer division rounds down: 640 x 480 gives the centre 320, 240 and g = 12, the gap left open
// around the centre.
Reticle_Shape reticle_sdl(int type, int w, int h) {
  Reticle_Shape shape;
  if (type < 0) return shape;
  const int cx = w / 2, cy = h / 2, g = w / 50;
  auto border = [&] {
    shape.add(0, 0, 0, float(h));
    shape.add(float(w - 1), 0, float(w - 1), float(h));
    shape.add(0, 0, float(w - 1), 0);
    shape.add(0, float(h - 1), float(w - 1), float(h - 1));
  };
  switch (type) {
    case reticle_concentric: {
      const int r = w / 5;
      shape.add_circle(float(cx), float(cy), float(r));
      shape.add_circle(float(cx), float(cy), float(r / 2));
      shape.add_circle(float(cx), float(cy), float(r / 10));
      // The vertical arms reach as far from the centre as the horizontal ones, cx and not cy: at
      // 640 x 480 the upper one runs from y = 228 to y = -80.
      shape.add(float(cx), float(cy - g), float(cx), float(cy - cx));
      shape.add(float(cx), float(cy + g), float(cx), float(cy + cx));
      shape.add(float(cx + g), float(cy), float(2 * cx), float(cy));
      shape.add(0, float(cy), float(cx - g), float(cy));
      break;
    }
    case reticle_crosshair:
      shape.add(0, 0, float(w), float(h));
      shape.add(float(w), 0, 0, float(h));
      break;
    case reticle_edge_and_centre:
      shape.add_circle(float(cx), float(cy), float(g));
      border();
      shape.add(float(cx), float(cy - g), float(cx), float(cy - 30));
      shape.add(float(cx), float(cy + g), float(cx), float(cy + 30));
      shape.add(float(cx + g), float(cy), float(cx + 30), float(cy));
      shape.add(float(cx - 30), float(cy), float(cx - g), float(cy));
      break;
    case reticle_perimeter:
      border();
      break;
    default:  // the thirds, also for every type above 4
      // Subtracting w / 3 keeps the outer bands equally wide despite the rounding: a width of 640
      // gives lines at 213 and 427.
      shape.add(float(w / 3), 0, float(w / 3), float(h));
      shape.add(float(w - w / 3), 0, float(w - w / 3), float(h));
      shape.add(0, float(h / 3), float(w), float(h / 3));
      shape.add(0, float(h - h / 3), float(w), float(h - h / 3));
      break;
  }
  return shape;
}

// Works in fractions, so 640 x 480 gives r = 12.8, and the arms of the concentric type end at the
// view's edges.
Reticle_Shape reticle_gl(int type, int width, int height) {
  Reticle_Shape shape;
  if (type < 0) return shape;
  const float w = float(width), h = float(height);
  const float cx = 0.5f * w, cy = 0.5f * h, r = w / 50.0f;
  auto border = [&] {
    shape.add(1, 1, 1, h - 1);
    shape.add(w, 1, w, h - 1);
    shape.add(1, 1, w, 1);
    shape.add(1, h - 1, w, h - 1);
  };
  switch (type) {
    case reticle_concentric:
      shape.add_circle(cx, cy, w / 5.0f);
      shape.add_circle(cx, cy, w / 12.0f);
      shape.add_circle(cx, cy, r);
      shape.add(0, cy, cx - r, cy);
      shape.add(cx + r, cy, w, cy);
      shape.add(cx, cy - r, cx, 0);
      shape.add(cx, h, cx, cy + r);
      break;
    case reticle_crosshair:
      shape.add(1, 1, w - 1, h - 1);
      shape.add(w - 1, 1, 1, h - 1);
      break;
    case reticle_edge_and_centre:
      shape.add_circle(cx, cy, r);
      border();
      shape.add(cx - 30, cy, cx - r, cy);
      shape.add(cx + 30, cy, cx + r, cy);
      shape.add(cx, cy + 30, cx, cy + r);
      shape.add(cx, cy - 30, cx, cy - r);
      break;
    case reticle_perimeter:
      border();
      break;
    default:
      shape.add(w / 3, 1, w / 3, h - 1);
      shape.add(w - w / 3, 1, w - w / 3, h - 1);
      shape.add(0, h / 3, w, h / 3);
      shape.add(0, h - h / 3, w, h - h / 3);
      break;
  }
  return shape;
}

// The position is not checked against the size. For kind 1 a height of 480 gives y = 450.
Text_Position message_position(int kind, int display_width, int display_height) {
  switch (kind) {
    case 0:
      return {display_width / 2, display_height / 2};
    case 1:
      return {10, display_height - 30};
    case 3:
      return {50, 80};
    default:
      return {50, 50};
  }
}

}  // namespace Orvix
