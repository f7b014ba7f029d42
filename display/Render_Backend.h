#pragma once
// The thin drawing surface under the preview and histogram renderers: images of 4-byte
// pixels uploaded and drawn, a few primitives, text, presentation and read-back. One real
// implementation draws with SDL's software renderer into a native X11 window, the other with
// fixed-function OpenGL on a toolkit GL canvas (Render_Backends.h); the tests put an
// in-memory surface behind it, so the renderers' logic runs without a display.
//
// Threads: a back end is constructed on the GUI thread (the OpenGL one makes its context
// there) and then used by exactly one drawing thread at a time, from open() to close().
//
// Coordinates: surface pixels, origin at the top left, y down. set_view maps a logical
// rectangle of logical_width x logical_height units onto a viewport of the surface; until it
// is called the logical units are the surface pixels.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Orvix {

// Which colour byte 0 of each 4-byte pixel holds; byte 1 is green, byte 3 alpha.
enum class Pixel_Order { red_first, blue_first };
enum class Blend { none, alpha, add };
enum class Strip { lines, triangles };

struct Colour {
  uint8_t red = 255, green = 255, blue = 255, alpha = 255;
  bool operator==(const Colour&) const = default;
};
struct Point {
  float x = 0, y = 0;
  bool operator==(const Point&) const = default;
};
struct Segment {
  Point from, to;
  bool operator==(const Segment&) const = default;
};
struct Circle {
  Point centre;
  float radius = 0;
  bool operator==(const Circle&) const = default;
};
struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};
struct Size {
  int w = 0, h = 0;
  bool operator==(const Size&) const = default;
};
// Text in `colour`; with `boxed` on a filled box of `background` (the SDL look), otherwise
// over the image.
struct Text_Style {
  Colour colour;
  Colour background{0, 0, 0, 0};
  bool boxed = false;
};

class Render_Backend {
 public:
  virtual ~Render_Backend() = default;

  // Drawing thread. Makes the surface usable (SDL: the window from the native window, kept
  // in the owner's slot, and a software renderer; OpenGL: the context made current). False
  // with error_text() on failure.
  virtual bool open() = 0;
  // Drawing thread. Releases everything open() and the later calls made; the SDL window and
  // the GL context themselves stay (they belong to the owner). Safe after a failed open().
  virtual void close() noexcept = 0;
  // A short name of the drawing engine, for the log.
  virtual std::string name() const = 0;
  // The text of the last failure of the underlying library.
  virtual std::string error_text() const = 0;

  // Opens the overlay font at `points`; false (and no text) when it cannot be used.
  virtual bool load_font(const std::string& path, int points) = 0;

  // (Re)creates image `id` of width x height pixels in `order`; its content is undefined
  // until uploaded. Throws std::runtime_error with error_text() on failure.
  virtual void create_image(int id, int width, int height, Pixel_Order order) = 0;
  virtual bool has_image(int id) const = 0;
  // Replaces the whole content of image `id`: height rows of width x 4 bytes. An image of
  // another size is re-created at this size first.
  virtual bool upload_image(int id, const uint8_t* pixels, int width, int height) = 0;
  // Draws image `id` stretched over `dest` (logical units).
  virtual bool draw_image(int id, const Rect& dest, Blend blend) = 0;

  virtual bool clear(const Colour& colour) = 0;
  virtual bool draw_points(std::span<const Point> points, const Colour& colour, Blend blend) = 0;
  // Anti-aliased on the SDL surface.
  virtual bool draw_segments(std::span<const Segment> segments, const Colour& colour) = 0;
  virtual bool draw_circles(std::span<const Circle> circles, const Colour& colour) = 0;
  virtual bool draw_strip(std::span<const Point> points, Strip kind, const Colour& colour,
                          Blend blend) = 0;
  // Text whose top left (SDL) or baseline start (OpenGL) is at x, y. False when it could not
  // be drawn (or no font is loaded).
  virtual bool draw_text(std::string_view text, int x, int y, const Text_Style& style) = 0;

  virtual void set_view(const Rect& viewport, float logical_width, float logical_height) = 0;
  // Moves everything drawn after it, until the next set_view (OpenGL panning; nothing on SDL).
  virtual void translate(float dx, float dy) = 0;
  // Asks for a new surface size (SDL: the window); OpenGL canvases are sized by the toolkit.
  virtual void resize_surface(int width, int height) = 0;
  virtual Size surface_size() const = 0;
  // Waits until the drawing so far is done (glFinish; nothing on SDL).
  virtual void finish() = 0;
  virtual bool present() = 0;
  // The pixels of `area` of the drawing about to be presented (call it before present), as
  // rows of area.w x 3 bytes (red, green, blue) from the top.
  virtual bool read_back(const Rect& area, uint8_t* rgb) = 0;
};

}  // namespace Orvix
