#pragma once
// The capture engine of DSLR cameras. A DSLR does not stream: each photograph is taken when
// the GUI asks for one, downloaded whole (a raw file decoded to 16-bit samples, or a JPEG to
// 8-bit RGB), shown and, during a capture run, saved; between photographs the camera may
// deliver live-view previews. The image size can change from one photograph to the next
// (a camera setting); the engine follows it. A battery timer reminds the main window every
// ten seconds to read the battery level.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/capture/Video_Engine.h"

class OvxTimer;

namespace Orvix {

class dslr_Engine : public Video_Engine {
 public:
  // DSLR format codes.
  static constexpr int32_t raw = 0;
  static constexpr int32_t jpeg = 1;

  dslr_Engine(wxEvtHandler* window, User_Settings* settings, Capture_State* state,
              Cam_Processor*& processor_slot, const Calibration_Selection* calibration);
  ~dslr_Engine() override;

  int32_t run_capture_loop() override;
  void calculate_colour_mode() override;
  // Kind 0 "Camera Exposing, please wait...", 1 "Downloading image, please wait...",
  // 2 "Cancelling exposure, please wait..." on the preview until the next frame.
  void show_status(int32_t kind) override;

 protected:
  Frame_View<uint8_t> frame_view8(bool calibration_view) override;
  Frame_View<uint16_t> frame_view16(bool calibration_view) override;

 private:
  // 0 when a photograph was taken (the engine lock is then held), 1 otherwise.
  int exposure_step(Frame_Lock& engine_lock);
  int live_view_step();
  void frame_size_change();
  void jpeg_display(Frame_Lock& frame_lock);
  void raw_display(Frame_Lock& frame_lock);
  void dslr_save_step();
  size_t frame_pixels() const { return size_t{width} * height; }

  // The processor's downloads size these (under the frame lock); the engine reads them.
  std::vector<uint8_t> rgb_buffer;          // JPEG photographs and live-view previews
  std::vector<uint16_t> processed_buffer;   // developed RGB raw frames, or their debayer output
  std::vector<uint16_t> raw_buffer;         // undebayered raw frames
  Frame_Store<uint8_t> grey_buffer;         // grey image of the RGB buffer
  Frame_Store<uint16_t> grey16_buffer;      // grey image of the processed buffer
  std::unique_ptr<OvxTimer> battery_timer;
};

}  // namespace Orvix
