#pragma once
// The display object of a camera session and the font of its text overlay. On this platform
// both are placeholders: every operation succeeds without doing anything, except the request
// for a drawing context, which fails, so that no overlay is ever drawn on a display and no
// glyph is ever rendered.
//
// The session knows the display's operations by other names, mapped here once:
//   BindWindow     = SetWindow           (window handle, frame width)
//   Draw           = DrawImage           (4-bytes-per-pixel image, frame width)
//   AcquireSurface = GetDrawContext      (-1: no context; the handle is not written)
//   SurfaceRect    = GetImageRect, ClientRect = GetWindowRect (zero rectangles)
//   ReleaseSurface = ReleaseDrawContext, Start = Refresh

#include <cstdint>

namespace vnt {

struct Display_Rect {
  int64_t left = 0, top = 0, width = 0, height = 0;
};

class Display {
 public:
  virtual ~Display() = default;
  int Init() { return 0; }
  int BindWindow(void*, int) { return 0; }
  int Draw(const uint8_t*, int, int) { return 0; }
  int AcquireSurface(void**) { return -1; }
  Display_Rect SurfaceRect() const { return {}; }
  Display_Rect ClientRect() const { return {}; }
  int ReleaseSurface(void*) { return 0; }
  int Present() { return 0; }
  void Start() {}
  int SetMode(int) { return 0; }
  int Query() { return 0; }
  int SetValue(int) { return 0; }
};

// The glyphs a font rendered: one byte per pixel, non-zero where the text is drawn.
struct Glyph_Bitmap {
  const uint8_t* bytes = nullptr;
  int width = 0, height = 0;
};

class CMakeFont {
 public:
  virtual ~CMakeFont() = default;
  int Prepare(const char*) { return 0; }
  int Render(const char*) { return 0; }
  // Nothing is rendered: the bitmap is empty.
  Glyph_Bitmap Glyphs() const { return {}; }
};

}  // namespace vnt
