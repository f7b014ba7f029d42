#include "support/X_Window.h"

#include <X11/Xlib.h>

bool x_window_size(unsigned long window, int& width, int& height) {
  if (window == 0) return false;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  Window root;
  int x, y;
  unsigned int w = 0, h = 0, border, depth;
  const bool ok = XGetGeometry(display, window, &root, &x, &y, &w, &h, &border, &depth) != 0;
  XCloseDisplay(display);
  if (!ok) return false;
  width = int(w);
  height = int(h);
  return true;
}
