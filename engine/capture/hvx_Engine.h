#pragma once
// The capture engine of HVXCCD cameras: 8-bit and 16-bit raw or mono frames and RGB 24
// frames (any other format code is taken as RGB 24). A failed exposure that was not a cancel
// ends the capture thread; a frame the processor dropped for its size skips the pass.

#include "engine/capture/Video_Engine.h"

namespace Orvix {

class hvx_Engine : public Video_Engine {
 public:
  static constexpr int32_t bits8 = 0;
  static constexpr int32_t bits16 = 1;
  static constexpr int32_t rgb24 = 2;

  // Throws "Bad alloc in the HVX engine constructor" when the buffers cannot be had.
  hvx_Engine(wxEvtHandler* window, User_Settings* settings, Capture_State* state,
             Cam_Processor*& processor_slot, const Calibration_Selection* calibration,
             Answer_Queue* answers);
  ~hvx_Engine() override;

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

  // The format's family: 8-bit, 16-bit or (every other code) RGB 24.
  int32_t kind_of_format() const;

  Frame_Store<uint8_t> raw_buffer;
  Frame_Store<uint8_t> rgb_buffer;
  Frame_Store<uint8_t> grey_buffer;  // grey image of RGB 24 frames, on first use
  Frame_Store<uint16_t> raw16_buffer;
  Frame_Store<uint16_t> rgb48_buffer;
};

}  // namespace Orvix
