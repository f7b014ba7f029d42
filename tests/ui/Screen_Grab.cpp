/*
 * Copies a rectangle of the root window into packed RGB bytes, top row first, over a display
 * connection opened and closed within the call. A size of zero or less, or a null from Xlib, gives
 * an empty vector.
 */
#include "Screen_Grab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

std::vector<uint8_t> grab_screen_rgb(int x, int y, int width, int height) {
  std::vector<uint8_t> rgb;
  if (width <= 0 || height <= 0) return rgb;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return rgb;
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y,
                            static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
  if (image) {
    rgb.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (int row = 0; row < height; ++row)
      for (int column = 0; column < width; ++column) {
        // The shifts take red from bits 16 to 23, green from 8 to 15 and blue from the lowest:
        // 0xFF8040 gives 255, 128, 64.
        const unsigned long pixel = XGetPixel(image, column, row);
        rgb.push_back(static_cast<uint8_t>((pixel >> 16) & 0xFF));
        rgb.push_back(static_cast<uint8_t>((pixel >> 8) & 0xFF));
        rgb.push_back(static_cast<uint8_t>(pixel & 0xFF));
      }
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return rgb;
}
