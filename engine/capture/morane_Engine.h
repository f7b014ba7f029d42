#pragma once
// The capture engine of Morane cameras: 16-bit monochrome and 16-bit undebayered colour
// frames. After every frame it reports changes of the shutter and cooler states to the main
// window; failed exposures are counted until the camera counts as lost.

#include <memory>

#include "engine/capture/Video_Engine.h"

namespace Orvix {

class morane_Engine : public Video_Engine {
 public:
  static constexpr int32_t mono16 = 0;
  static constexpr int32_t colour16 = 1;
  // Generic control numbers of the two states reported.
  static constexpr int32_t shutter_control = 34;
  static constexpr int32_t cooler_control = 23;

  // Throws "Bad alloc in the MORANE engine constructor" when the buffers cannot be had.
  morane_Engine(wxEvtHandler* window, User_Settings* settings, Capture_State* state,
                Cam_Processor*& processor_slot, const Calibration_Selection* calibration,
                Answer_Queue* answers);
  ~morane_Engine() override;

  int32_t run_capture_loop() override;
  void calculate_colour_mode() override;

 protected:
  Grab_Target grab_target() override;
  Grab_Outcome on_grab_failure(const Grab_Failure& failure, Frame_Lock& engine_lock) override;
  void after_grab() override;
  bool display_step(Frame_Lock& frame_lock) override;
  bool save_by_format() override;
  const uint16_t* trim_buffer(size_t& samples) override;
  Frame_View<uint16_t> frame_view16(bool calibration_view) override;

  Frame_Store<uint16_t> raw16_buffer;
  Frame_Store<uint16_t> rgb48_buffer;
  int32_t pixel_count = 0;
  int32_t last_shutter_state = -999;
  int32_t last_cooler_state = -999;
  std::unique_ptr<Ovx_SendEvent> status_sender;  // made by the first status poll
};

}  // namespace Orvix
