#pragma once
// The histogram of the newest camera frame, computed and drawn on a thread of its own. The
// histogram panel creates one engine per start, configures it, runs thread_main on a
// std::thread, changes its plot mode and width while it runs, and stops, joins and drops it.
//
// Every 20 ms the thread clears the plot, recomputes it when the capture thread has raised
// the histogram new-data flag of Capture_State (copy of the current frame from the frame
// source, counts, 256 columns, linear or logarithmic scale to 130 pixels), draws it through
// the render mode's drawing surface (OpenGL on the panel's canvas, or SDL's software renderer
// in the native window of the panel's plot area) and presents it. When the capture engine
// asks for it at the end of a run, the plot is saved as a PNG image beside the run's files.
//
// Failures of the thread end it: the engine posts ID_HISTOGRAM_FATAL with the text to the
// panel. A failed save posts ID_HISTOGRAM_SAVE_ERROR and the histogram goes on.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "display/Histogram_Counts.h"
#include "display/Render_Backend.h"

struct Capture_State;
struct User_Settings;
struct SDL_Window;
class wxEvtHandler;
class wxGLCanvas;

namespace Orvix {

class Histogram_Frame_Source;

// Plot mode codes.
enum Histogram_Plot_Mode : int32_t {
  plot_mode_fill = 6,
  plot_mode_outline = 7,
  plot_mode_mix = 8,
  plot_mode_blend = 9,
};

class Histogram_Engine {
 public:
  // Software rendering into the native window `native_window`, with the SDL window kept in
  // `sdl_window_slot` (owned by the panel, reused by the next engine). Throws
  // std::runtime_error "Histogram XID is null" when the render mode is 0 and the id is 0.
  // The plot area is `width` wide; the plot itself `width` - 15.
  Histogram_Engine(wxEvtHandler* event_target, unsigned long native_window,
                   Capture_State* capture_state, User_Settings* save_params,
                   const std::atomic<int32_t>* preview_mode, SDL_Window** sdl_window_slot,
                   int width);
  // Hardware rendering on `canvas`, whose OpenGL context is made here (GUI thread). The plot
  // spans `width` - 15.
  Histogram_Engine(wxEvtHandler* event_target, wxGLCanvas* canvas, Capture_State* capture_state,
                   User_Settings* save_params, const std::atomic<int32_t>* preview_mode, int width);
  // The same over a given drawing surface; the render mode still chooses the drawing rules
  // and the width rule of its form.
  Histogram_Engine(wxEvtHandler* event_target, std::unique_ptr<Render_Backend> backend,
                   Capture_State* capture_state, User_Settings* save_params,
                   const std::atomic<int32_t>* preview_mode, int width);
  // The thread must have ended: it releases its buffers and drawing objects itself.
  ~Histogram_Engine();
  Histogram_Engine(const Histogram_Engine&) = delete;
  Histogram_Engine& operator=(const Histogram_Engine&) = delete;

  // Before the thread starts: the frame source and the frame layout.
  void configure(Histogram_Frame_Source* source, int width, int height, int channels, int adc_bits,
                 bool sixteen_bit);
  // Channel and scale are fixed once the thread runs (its buffers depend on them); the plot
  // mode may change at any time and shows at the next drawing.
  void set_channel(uint16_t code);
  void set_scale(uint16_t code);
  void set_plot_mode(int32_t code);
  uint16_t get_channel() const { return uint16_t(channel_.load()); }
  uint16_t get_scale() const { return uint16_t(scale_.load()); }
  int32_t get_plot_mode() const { return plot_mode_.load(); }

  // GUI thread: the plot area is now `width` wide.
  void set_width(int width);
  int plot_width() const { return plot_width_.load(); }

  // Ends the loop after its current iteration.
  void request_stop();
  // The thread's body.
  void thread_main();

  // The thread has set itself up and entered its loop.
  bool started() const { return started_.load(); }
  // The thread has returned (normally or through its failure path).
  bool ended() const { return ended_.load(); }
  bool running() const { return running_.load(); }
  // The owner gave up on the thread: it ends as soon as it can and posts nothing more.
  void abandon();

  // What the last drawing showed (any thread).
  struct Shown {
    int32_t channel = channel_single;
    std::array<Histogram_Counts::Plot, 3> plots{};
    int baseline = histogram_plot_height;
    int draws = 0;
  };
  Shown shown() const;

 private:
  Histogram_Engine(wxEvtHandler* event_target, Capture_State* capture_state,
                   User_Settings* save_params, const std::atomic<int32_t>* preview_mode);
  bool gl() const;

  // Thread.
  void set_up_drawing();
  void allocate_buffers();
  void release_buffers();
  void run_loop();
  void compute();
  void fetch_frame();
  template <typename Frame, typename Copy>
  bool take_frame(Frame& frame, Copy& copy);
  void null_frame(const char* depth);
  void clear_plot();
  void apply_view();
  void gl_plot();
  void sdl_plot();
  void present();
  void save_image();
  void fail(const std::string& text);

  Capture_State* capture_state_;
  User_Settings* save_params_;
  const std::atomic<int32_t>* preview_mode_;
  wxEvtHandler* event_target_;
  std::unique_ptr<Render_Backend> backend_;
  Histogram_Frame_Source* source_ = nullptr;

  mutable std::mutex render_lock_;  // one iteration's drawing, and `shown_`
  std::mutex memory_lock_;          // allocation and release of the buffers

  std::atomic<bool> running_{false}, stop_requested_{false}, sixteen_bit_{false},
      warn_null_frame_{false}, warn_refused_frame_{false}, changed_{false}, started_{false},
      ended_{false}, abandoned_{false};
  std::atomic<int32_t> plot_mode_{0}, channel_{channel_luminance}, scale_{scale_linear_code},
      channels_{1}, width_{0}, height_{0}, adc_bits_{8}, plot_width_{0};

  // Thread only.
  Histogram_Counts counts_;
  std::vector<uint8_t> frame8_;
  std::vector<uint16_t> frame16_;
  int applied_width_ = 0;  // the plot width the surface was last set up for
  Size applied_surface_;   // the OpenGL surface size the view was last placed in
  Shown shown_;            // under render_lock_
  std::vector<Point> vertices_;
};

}  // namespace Orvix
