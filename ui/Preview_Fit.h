#pragma once
// How the live preview fits a camera frame into the visible part of its scrolled area: the
// frame is only ever shrunk, first to the area's width, then to its height.

#include <cmath>
#include <cstdint>

struct Preview_Fit {
  double scale = 1.0;   // 1.0 = 100 %
  double width = 0.0;   // shown size
  double height = 0.0;
  int32_t percent = 100;  // the scale as the slider shows it, rounded
};

inline Preview_Fit fit_preview(double frame_width, double frame_height, double area_width,
                               double area_height) {
  Preview_Fit fit;
  fit.width = frame_width;
  fit.height = frame_height;
  // An area not laid out yet tells nothing: the frame keeps its size.
  if (area_width <= 0 || area_height <= 0) return fit;
  if (frame_width > 0 && area_width < frame_width) {
    fit.scale = area_width / frame_width;
    fit.width = area_width;
    fit.height = frame_height * fit.scale;
  }
  if (fit.height > 0 && fit.height > area_height) {
    const double f = area_height / fit.height;
    fit.width *= f;
    fit.height = area_height;
    fit.scale *= f;
  }
  fit.percent = static_cast<int32_t>(std::lround(fit.scale * 100.0));
  return fit;
}
