#pragma once
// The readout windows of the 1280 x 960 sensor, which the DAV5IZO writes at once and the
// register-shadow cameras stage: in live mode the smallest window that holds the request,
// each with the largest first column and row it can start at, its PLL mode and its frame
// length in rows; otherwise the full frame.

#include <cstdint>

struct Dad5oze_Window {
  uint32_t width, height, limit_x, limit_y, pll, rows;
  uint32_t mode;  // `resolutionmode` while it is programmed
  const char* text;
};

inline constexpr uint32_t kDad5ozeWidth = 1280, kDad5ozeHeight = 960;

inline constexpr Dad5oze_Window kDad5ozeLiveWindows[] = {
    {320, 240, 960, 720, 1, 266, 5, "real resolution is 320x240"},
    {640, 480, 640, 480, 1, 506, 4, "real resolution is 640x480"},
    {800, 600, 480, 360, 2, 626, 3, "real resolution is 800x600"},
    {1024, 768, 256, 192, 0, 795, 2, "real resolution is 1024x768"},
};
inline constexpr Dad5oze_Window kDad5ozeFullWindow{
    kDad5ozeWidth, kDad5ozeHeight, 0, 0, 0, 990, 1, "real resolution is 1280x960"};

// The window for a request of `width` x `height` sensor pixels.
constexpr const Dad5oze_Window& dad5oze_window(bool live, uint32_t width, uint32_t height) {
  if (live)
    for (const Dad5oze_Window& w : kDad5ozeLiveWindows)
      if (width <= w.width && height <= w.height) return w;
  return kDad5ozeFullWindow;
}
