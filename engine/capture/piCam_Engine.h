#pragma once
// The engine of the placeholder camera family: no camera, no buffers; its loop ends at once.

#include "engine/capture/Video_Engine.h"

namespace Orvix {

class piCam_Engine final : public Video_Engine {
 public:
  piCam_Engine() = default;
  ~piCam_Engine() override = default;

  int32_t run_capture_loop() override { return 0; }
  void calculate_colour_mode() override {}
};

}  // namespace Orvix
