#pragma once
// The capture engine of UVC and V4L2 webcams. It converts the webcam layouts itself while it
// copies each frame for display (packed and planar YUV and RGB 565 to RGB, grey, 16-bit grey
// and Bayer frames flipped on the way), then runs the common frame steps.

#include <vector>

#include "engine/capture/Video_Engine.h"

namespace Orvix {

class uvc_Engine : public Video_Engine {
 public:
  static constexpr int32_t grey8 = 50000;
  static constexpr int32_t yuyv = 50001;
  static constexpr int32_t yu12 = 50002;
  static constexpr int32_t mjpeg = 50003;
  static constexpr int32_t rgb_like = 50004;
  static constexpr int32_t bayer_first = 50005;
  static constexpr int32_t bayer_last = 50009;
  static constexpr int32_t y16 = 50010;
  static constexpr int32_t rgb565 = 50011;
  static constexpr int32_t rgb_plain = 50012;

  // Throws "Bad alloc in the UVC engine constructor" when the buffers cannot be had.
  uvc_Engine(wxEvtHandler* window, User_Settings* settings, Capture_State* state,
             Cam_Processor*& processor_slot, const Calibration_Selection* calibration,
             Answer_Queue* answers);
  ~uvc_Engine() override;

  int32_t run_capture_loop() override;
  void calculate_colour_mode() override;

 protected:
  Grab_Target grab_target() override;
  Grab_Outcome on_grab_failure(const Grab_Failure& failure, Frame_Lock& engine_lock) override;
  bool display_step(Frame_Lock& frame_lock) override;
  void integration_step() override;
  bool save_by_format() override;
  const uint8_t* grey_path_frame() override;
  const uint16_t* trim_buffer(size_t& samples) override;
  Frame_View<uint8_t> frame_view8(bool calibration_view) override;
  Frame_View<uint16_t> frame_view16(bool calibration_view) override;
  void on_fatal_error(const std::string& text) override;

  static bool is_bayer(int32_t code) { return code >= bayer_first && code <= bayer_last; }
  // The grey display image, or null until it holds a frame.
  uint8_t* grey_display();

  Frame_Store<uint8_t> raw_buffer;
  Frame_Store<uint8_t> flipped_raw_buffer;  // Bayer frames after the flip
  Frame_Store<uint8_t> rgb_buffer;
  Frame_Store<uint16_t> y16_raw_buffer;
  Frame_Store<uint16_t> y16_display_buffer;
  Frame_Store<uint16_t> rgb565_buffer;
  std::vector<uint8_t> grey_display_buffer;  // grey frames; grey image of colour frames
};

}  // namespace Orvix
