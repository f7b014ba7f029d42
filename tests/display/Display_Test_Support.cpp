/*
 * Gives the display tests their common ground: SDL video started once, the toolkit's text events
 * gathered in a list, predictable frames, and pixels moved to and from PNG files. Recorded events
 * come through the wx event queue, so they reach the list only when the application processes what
 * is pending, which a lookup by id does first. Frames depend on position alone, so a test can work
 * out the sample expected anywhere.
 */
#include "Display_Test_Support.h"

#include "support/Png_Read.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <wx/app.h>

#include <cstdio>
#include <memory>
#include <thread>

namespace {
// SDL video is left running at the end, as the program leaves it: quitting unloads the X11
// libraries SDL opened itself, and their allocations could then no longer be told apart from
// leaks.
bool sdl_started = false;
}  // namespace

bool ensure_sdl_video() {
  if (sdl_started) return true;
  ::setenv("SDL_VIDEODRIVER", "x11", 1);
  // SDL picks its driver during this call, so the variable must be set before it. A failure leaves
  // the flag false, and the next caller tries again.
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL video: %s\n", SDL_GetError());
    return false;
  }
  sdl_started = true;
  return true;
}

Event_Recorder::Event_Recorder() {
  Bind(wxEVT_TEXT, [this](wxCommandEvent& e) {
    got.push_back({e.GetId(), e.GetInt(), std::string(e.GetString().utf8_str())});
  });
}

void Event_Recorder::drain() {
  // A handler may queue further events, so passes repeat until one adds nothing to the list.
  // SIZE_MAX forces the first pass; with no application object the loop ends after it.
  for (size_t before = SIZE_MAX; before != got.size();) {
    before = got.size();
    if (auto* app = wxAppConsole::GetInstance()) app->ProcessPendingEvents();
  }
}

std::vector<Received_Event> Event_Recorder::with_id(int id) {
  drain();
  std::vector<Received_Event> out;
  for (const auto& e : got)
    if (e.id == id) out.push_back(e);
  return out;
}

std::vector<uint8_t> mono8_frame(int width, int height) {
  std::vector<uint8_t> f(size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) f[size_t(y) * width + x] = uint8_t(x * 7 + y * 13 + 1);
  return f;
}

std::vector<uint8_t> rgb8_frame(int width, int height) {
  std::vector<uint8_t> f(size_t(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &f[(size_t(y) * width + x) * 3];
      p[0] = uint8_t(x * 5 + 3);
      p[1] = uint8_t(y * 9 + 1);
      p[2] = uint8_t(200 - x - y);
    }
  return f;
}

std::vector<uint16_t> mono16_frame(int width, int height, int top) {
  std::vector<uint16_t> f(size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      f[size_t(y) * width + x] = uint16_t((x * 37 + y * 101) % (top + 1));
  return f;
}

bool write_png_rgb(const std::string& path, const uint8_t* rgb, int width, int height) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info;
  // With no error callback given, libpng reports a failure by jumping back here with a nonzero
  // value, which leads to the else branch and then to the shared cleanup.
  if (ok && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
      png_write_row(png, const_cast<png_bytep>(rgb + size_t(y) * width * 3));
    png_write_end(png, nullptr);
  } else {
    ok = false;
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  // Closing comes first in the condition so that the file is closed even after a failed write, and
  // so that an error in the last flush counts as failure.
  return std::fclose(file) == 0 && ok;
}

cv::Mat read_png_bgr(const std::string& path) {
  const Png_Pixels png = read_png(path);
  if (png.width == 0 || png.bit_depth != 8 || (png.channels != 1 && png.channels != 3)) return {};
  cv::Mat bgr(int(png.height), int(png.width), CV_8UC3);
  for (uint32_t y = 0; y < png.height; ++y)
    for (uint32_t x = 0; x < png.width; ++x) {
      // Samples are stored as 16-bit values, but the depth check above keeps them within 0 to 255,
      // so the casts lose nothing.
      const uint16_t* p = &png.samples[(size_t(y) * png.width + x) * png.channels];
      cv::Vec3b& out = bgr.at<cv::Vec3b>(int(y), int(x));
      out = png.channels == 1 ? cv::Vec3b(uint8_t(p[0]), uint8_t(p[0]), uint8_t(p[0]))
                              : cv::Vec3b(uint8_t(p[2]), uint8_t(p[1]), uint8_t(p[0]));
    }
  return bgr;
}
