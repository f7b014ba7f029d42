#pragma once
// The capture engine of Brevant cameras: 8-bit and 16-bit frames, debayered for a colour
// camera. A failed grab is logged and the next frame tried; nothing is counted.

#include "engine/capture/Video_Engine.h"

namespace Orvix {

class brv_Engine : public Video_Engine {
 public:
  static constexpr int32_t bits8 = 0;
  static constexpr int32_t bits16 = 1;

  // Throws "Bad alloc in the Brevant engine constructor" when the buffers cannot be had.
  brv_Engine(wxEvtHandler* window, User_Settings* settings, Capture_State* state,
             Cam_Processor*& processor_slot, const Calibration_Selection* calibration,
             Answer_Queue* answers);
  ~brv_Engine() override = default;

  int32_t run_capture_loop() override;
  void calculate_colour_mode() override;

 protected:
  Grab_Target grab_target() override;
  Grab_Outcome on_grab_failure(const Grab_Failure& failure, Frame_Lock& engine_lock) override;
  bool display_step(Frame_Lock& frame_lock) override;
  void integration_step() override;
  bool save_by_format() override;
  const uint16_t* trim_buffer(size_t& samples) override;
  Frame_View<uint8_t> frame_view8(bool calibration_view) override;
  Frame_View<uint16_t> frame_view16(bool calibration_view) override;

  Frame_Store<uint8_t> raw8_buffer;
  Frame_Store<uint8_t> rgb_buffer;
  Frame_Store<uint16_t> raw16_buffer;
  Frame_Store<uint16_t> rgb48_buffer;
};

}  // namespace Orvix
