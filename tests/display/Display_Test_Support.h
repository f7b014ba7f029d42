#pragma once
// Shared helpers of the display tests: the toolkit (GUI when there is an X display), SDL video,
// an event recorder, known test frames, and PNG screenshots.

#include <opencv2/core.hpp>
#include <wx/event.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/Gui_Toolkit.h"

// SDL video on the x11 driver, once per program; false (with the reason logged) when it fails.
bool ensure_sdl_video();

struct Received_Event {
  int id = 0;
  int value = 0;
  std::string text;
};

class Event_Recorder : public wxEvtHandler {
 public:
  Event_Recorder();
  // Hands over every queued event (GUI thread).
  void drain();
  std::vector<Received_Event> with_id(int id);
  std::vector<Received_Event> got;
};

// Known frames: every sample differs from its neighbours, so a wrong row, column or byte
// order shows.
std::vector<uint8_t> mono8_frame(int width, int height);
std::vector<uint8_t> rgb8_frame(int width, int height);
std::vector<uint16_t> mono16_frame(int width, int height, int top);

// Writes rows of width x 3 bytes (red, green, blue) as an 8-bit RGB PNG; false on failure.
bool write_png_rgb(const std::string& path, const uint8_t* rgb, int width, int height);
// Reads an 8-bit grey or RGB PNG as blue, green, red pixels; empty when it cannot.
cv::Mat read_png_bgr(const std::string& path);
