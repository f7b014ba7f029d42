#pragma once
// The main window's own images as PNG bytes: the window icon and the start-up splash.

#include <cstddef>

extern const unsigned char main_window_icon_png[];
extern const size_t main_window_icon_png_size;
extern const unsigned char main_window_splash_png[];
extern const size_t main_window_splash_png_size;
