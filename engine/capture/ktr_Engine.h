#pragma once
// The capture engine of KTR cameras: RAW 8, RGB 24, RAW 16 and Y 8 frames. A USB 3 camera's
// failed grab is shown at once and counted for the connection monitor; a USB 2 camera's only
// while the monitor is on.

#include "engine/capture/Video_Engine.h"

namespace Orvix {

class ktr_Engine : public Video_Engine {
 public:
  // KTR format codes.
  static constexpr int32_t raw8 = 0;
  static constexpr int32_t rgb24 = 1;
  static constexpr int32_t raw16 = 2;
  static constexpr int32_t y8 = 3;

  // Throws std::runtime_error: "Bad alloc in the KTR engine constructor" when the buffers
  // cannot be had.
  ktr_Engine(wxEvtHandler* window, User_Settings* settings, Capture_State* state,
             Cam_Processor*& processor_slot, const Calibration_Selection* calibration,
             Answer_Queue* answers);
  ~ktr_Engine() override;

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

  Frame_Store<uint8_t> rgb_buffer;    // RGB 24 frames; debayered RAW 8 of a colour camera
  Frame_Store<uint8_t> grey_buffer;   // Y 8 frames; grey image of RGB 24 frames
  Frame_Store<uint8_t> raw8_buffer;   // RAW 8 frames
  Frame_Store<uint16_t> raw16_buffer; // RAW 16 frames
  Frame_Store<uint16_t> rgb48_buffer; // debayered RAW 16 of a colour camera
};

}  // namespace Orvix
