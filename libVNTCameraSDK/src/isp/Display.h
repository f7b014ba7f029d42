#pragma once
// The display object of a camera session. Drawing into a window belongs to the image signal
// processing; in this build every operation is a placeholder: it does nothing, the
// initialisations answer 0 and no surface is ever handed out.

#include <cstdint>

namespace vnt {

struct Display_Rect {
  int32_t left = 0, top = 0, width = 0, height = 0;
};

class Display {
 public:
  int Init() { return 0; }
  int BindWindow(void*, int) { return 0; }
  int Draw(const uint8_t*, int, int) { return 0; }
  // -1: no surface.
  int AcquireSurface(void** surface) {
    if (surface) *surface = nullptr;
    return -1;
  }
  Display_Rect SurfaceRect() const { return {}; }
  Display_Rect ClientRect() const { return {}; }
  int ReleaseSurface(void*) { return 0; }
  int Present() { return 0; }
  void Start() {}
  int SetMode(int) { return 0; }
  int Query() { return 0; }
  int SetValue(int) { return 0; }
};

}  // namespace vnt
