#pragma once
// Reads a rectangle of the X display's root window as 8-bit RGB rows (no toolkit and no
// Xlib names in this header: Xlib's macros clash with the test framework's).

#include <cstdint>
#include <vector>

// Empty when the display or the rectangle cannot be read.
std::vector<uint8_t> grab_screen_rgb(int x, int y, int width, int height);
