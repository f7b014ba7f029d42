#pragma once
// The live preview of the connected camera. The capture engine creates one screen per
// connected camera, hands it every frame (load_frame8 / load_frame16), posts short messages
// and stops it before deleting it. The screen's own display thread converts the newest frame
// to a 4-byte display image, draws it with the saturation markers, the message and the
// reticle through the SDL software renderer (preview mode 0, into the preview panel's native
// window) or OpenGL (mode 1, on the preview canvas), and presents about every 30 ms.
//
// The hand-off never makes the capture thread wait on the display: with display performance
// on, a frame is copied only while the display thread is not converting the previous one,
// otherwise it is dropped. With display performance off the capture thread converts the
// frame itself.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

struct Capture_State;
struct Pixel_Lookup_Tables;
struct SDL_Window;
class wxEvtHandler;
class qvGLCanvas;

namespace Orvix {

class Calibration_Engine;
class Frame_Integration;
class Render_Backend;
class Preview_Core;

struct Preview_Screen_Params {
  Capture_State* capture_state = nullptr;
  // The engine's slots, read each time they are used: either may change while the screen lives.
  std::atomic<Frame_Integration*>* frame_integration = nullptr;
  std::atomic<Calibration_Engine*>* calibration = nullptr;
  // The main window's render mode: 1 OpenGL, 0 SDL.
  const std::atomic<int32_t>* preview_mode = nullptr;
  const Pixel_Lookup_Tables* lookup_tables = nullptr;
  // The main window's slot for the SDL window made from the native window (SDL path); the
  // window outlives the screen and is reused by later screens.
  SDL_Window** sdl_window_slot = nullptr;
  unsigned long native_window = 0;       // X11 id of the preview panel (SDL path)
  qvGLCanvas* gl_canvas = nullptr;       // the preview canvas (OpenGL path)
  wxEvtHandler* event_target = nullptr;  // the main window
  uint16_t frame_width = 0;
  uint16_t frame_height = 0;
  uint16_t camera_kind = 0;
  uint16_t bit_depth = 8;
  bool colour_format = false;  // the camera's current format carries colour
  int32_t adc_bits = 0;
  // The overlay font file; empty for the installed one.
  std::string font_path;
  // How long the constructor waits for the display thread to come up.
  int start_timeout_ms = 10000;
};

class Preview_Screen {
 public:
  // Builds the screen, starts the display thread and returns once it runs. Throws
  // std::runtime_error with the reason when the SDL path has no native window, when the
  // display thread could not set itself up, or when it did not come up in time (then the
  // display-error event has been posted too).
  explicit Preview_Screen(Preview_Screen_Params params);
  // The same over a given drawing surface (tests; the params' window and canvas are unused).
  Preview_Screen(Preview_Screen_Params params, std::unique_ptr<Render_Backend> backend);
  virtual ~Preview_Screen();
  Preview_Screen(const Preview_Screen&) = delete;
  Preview_Screen& operator=(const Preview_Screen&) = delete;

  // Capture thread. One frame of frame_width x frame_height pixels of `channels` samples
  // (1 or 3) of `bit_depth` bits (8 or 16; the argument, not the name, selects the handling).
  // range_max and range_min are the 16-bit display range and matter for 16-bit frames only.
  void load_frame8(const void* frame, int channels, int bit_depth, int range_max, int range_min);
  void load_frame16(const void* frame, int channels, int bit_depth, int range_max, int range_min);

  // The overlay message: `kind` chooses where it goes, `duration` is in seconds, -1 until the
  // next frame. Ignored while text cannot be drawn.
  void show_message(const std::string& text, int kind, int duration);
  // Once per captured frame: a message of duration -1 ends.
  void clear_frame_message();
  // The engine saw a changed colour mode: the display thread re-chooses the pixel format.
  void request_colour_mode_change();

  void start();
  // Ends and joins the display thread; logs and does nothing when it is not running.
  void stop();
  // A new frame size (DSLR): stops the thread, resizes the images and starts a new thread
  // without waiting for it.
  void reinitialise(unsigned width, unsigned height);

  void free_display_memory();
  void allocate_display_memory(unsigned width, unsigned height, int bit_depth, int channels);

 private:
  std::shared_ptr<Preview_Core> core_;
};

}  // namespace Orvix
