#pragma once
// The capture engine of VNT cameras: RGB 24, RAW 8, RAW 16, MONO 8 and MONO 16 frames. An
// exposure that outlasts its timer leaves the engine waiting for the GUI to stop it.

#include "engine/capture/Video_Engine.h"

namespace Orvix {

class vantor_Engine : public Video_Engine {
 public:
  static constexpr int32_t rgb24 = 50000;
  static constexpr int32_t raw8 = 50001;
  static constexpr int32_t raw16 = 50002;
  static constexpr int32_t mono8 = 50003;
  static constexpr int32_t mono16 = 50004;

  // Throws "Bad alloc in the Vantor engine constructor" when the buffers cannot be had.
  vantor_Engine(wxEvtHandler* window, User_Settings* settings, Capture_State* state,
                Cam_Processor*& processor_slot, const Calibration_Selection* calibration,
                Answer_Queue* answers);
  ~vantor_Engine() override;

  int32_t run_capture_loop() override;
  void calculate_colour_mode() override;

 protected:
  Grab_Target grab_target() override;
  Grab_Outcome on_grab_failure(const Grab_Failure& failure, Frame_Lock& engine_lock) override;
  void after_grab() override;
  bool display_step(Frame_Lock& frame_lock) override;
  void integration_step() override;
  bool save_by_format() override;
  const uint8_t* grey_path_frame() override;
  const uint16_t* trim_buffer(size_t& samples) override;
  Frame_View<uint8_t> frame_view8(bool calibration_view) override;
  Frame_View<uint16_t> frame_view16(bool calibration_view) override;

  Frame_Store<uint8_t> rgb_buffer;
  Frame_Store<uint8_t> raw_buffer;
  Frame_Store<uint8_t> mono_buffer;  // MONO 8 frames; grey image of RGB 24 frames
  Frame_Store<uint16_t> raw16_buffer;
  Frame_Store<uint16_t> rgb48_buffer;
  Frame_Store<uint16_t> mono16_buffer;
};

}  // namespace Orvix
