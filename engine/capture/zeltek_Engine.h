#pragma once
// The capture engine of the Zeltek family (Cendra, Perilux Pro and Zelcam libraries): RAW 8,
// RAW 16, RGB 24, RGB 48, MONO 8 and MONO 16 frames. It has no exposure delay, and every
// control code goes to the camera.

#include "engine/capture/Video_Engine.h"

namespace Orvix {

class zeltek_Engine : public Video_Engine {
 public:
  static constexpr int32_t raw8 = 0;
  static constexpr int32_t raw16 = 1;
  static constexpr int32_t rgb24 = 2;
  static constexpr int32_t rgb48 = 3;
  static constexpr int32_t mono8 = 4;
  static constexpr int32_t mono16 = 5;

  // Throws "Bad alloc in the Zeltek engine constructor" when the buffers cannot be had.
  zeltek_Engine(wxEvtHandler* window, User_Settings* settings, Capture_State* state,
                Cam_Processor*& processor_slot, const Calibration_Selection* calibration,
                Answer_Queue* answers);
  ~zeltek_Engine() override;

  int32_t run_capture_loop() override;
  void calculate_colour_mode() override;

 protected:
  Grab_Target grab_target() override;
  Grab_Outcome on_grab_failure(const Grab_Failure& failure, Frame_Lock& engine_lock) override;
  bool display_step(Frame_Lock& frame_lock) override;
  bool save_by_format() override;
  Frame_View<uint8_t> frame_view8(bool calibration_view) override;
  Frame_View<uint16_t> frame_view16(bool calibration_view) override;

  Frame_Store<uint8_t> raw8_buffer;   // RAW 8 and MONO 8 frames
  Frame_Store<uint8_t> rgb_buffer;
  Frame_Store<uint16_t> raw16_buffer; // RAW 16 and MONO 16 frames
  Frame_Store<uint16_t> rgb48_buffer;
};

}  // namespace Orvix
