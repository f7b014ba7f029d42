#pragma once
// The panel of the main window's "Histogram" group: the Channel and Mode choices, the
// plot-mode button, the "Active" and "Calibration Corrected" check boxes, the plot area (an
// OpenGL canvas with hardware rendering, a plain panel whose native window SDL draws into
// with software rendering) and a status text. It owns the histogram engine: it creates it
// for the connected camera, starts its thread, and stops and replaces it whenever the
// channel, the scale or the camera changes. GUI thread only. Toolkit header: GUI code only.

#include <wx/panel.h>
#include <wx/timer.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxGLCanvas;
class wxStaticText;
struct Capture_State;
struct User_Settings;
struct SDL_Window;
struct _GtkWidget;

namespace Orvix {
class Cam_Processor;
class Histogram_Engine;
class Histogram_Frame_Source;
class Render_Backend;
}  // namespace Orvix

class Orvix_Histogram : public wxPanel {
 public:
  // Window identifiers of the panel's controls and its resize timer.
  enum : int {
    id_mode_choice = 20000,
    id_channel_choice = 20001,
    id_plot_mode_button = 20002,
    id_active_check = 20003,
    id_corrected_check = 20004,
    id_resize_timer = 20006,
  };

  // `preview_screen_mode` is the main window's render mode: 1 OpenGL, 0 SDL; it does not
  // change while the panel lives. `restart_pending` is the main window's flag of a histogram
  // restart still to come: the panel clears it whenever its engine has started.
  Orvix_Histogram(wxWindow* parent, Capture_State* capture_state, User_Settings* save_params,
                  const std::atomic<int32_t>* preview_screen_mode, bool* restart_pending);
  ~Orvix_Histogram() override;

  // The connected camera: its capture engine (the frame source) and processor.
  void set_camera(Orvix::Histogram_Frame_Source* video_engine, Orvix::Cam_Processor* processor);
  // 2 colour stream, 3 not debayered, 4 mapped to greyscale.
  void set_colour_mode(uint16_t mode);
  // Throws std::runtime_error when the engine cannot be made.
  void restart();
  void stop();
  // The camera is gone: "Active" is cleared and disabled.
  void deactivate();
  // Follows the calibration mode of Capture_State.
  void update_calibration_option();
  // The colour mode last set; 65535 before any.
  uint16_t colour_mode() const { return colour_mode_; }

  // The engine of the running histogram, or null.
  Orvix::Histogram_Engine* engine() const { return engine_.get(); }
  // Drawing surfaces of later engines come from `factory` instead of the real ones (tests).
  void set_backend_factory(std::function<std::unique_ptr<Orvix::Render_Backend>()> factory) {
    backend_factory_ = std::move(factory);
  }
  // How long a start waits for the engine's thread to come up.
  void set_start_timeout(std::chrono::milliseconds timeout) { start_timeout_ = timeout; }

 private:
  bool hardware() const;
  void start();
  void stop_engine();
  void fill_choices(uint16_t colour_mode);
  void enable_controls(bool choices, bool active);
  void update_plot_mode();
  bool three_channel_plot() const;
  void post_layout_event();
  // A start from one of the panel's own handlers: a failure is shown, not thrown.
  void start_from_handler();

  void on_mode_choice(wxCommandEvent& event);
  void on_channel_choice(wxCommandEvent& event);
  void on_plot_mode_button(wxCommandEvent& event);
  void on_active(wxCommandEvent& event);
  void on_calibration_corrected(wxCommandEvent& event);
  void on_size(wxSizeEvent& event);
  void on_resize_timer(wxTimerEvent& event);
  void on_engine_error(wxCommandEvent& event);
  void on_save_error(wxCommandEvent& event);

  wxTimer resize_timer_;
  wxChoice* mode_choice_ = nullptr;
  wxChoice* channel_choice_ = nullptr;
  wxButton* plot_mode_button_ = nullptr;
  wxCheckBox* active_check_ = nullptr;
  wxCheckBox* corrected_check_ = nullptr;
  wxFont small_font_;
  wxFont status_font_;
  wxStaticText* status_text_ = nullptr;
  wxBoxSizer* content_sizer_ = nullptr;
  // Shared with the engine's thread, which keeps it alive should it ever be left behind.
  std::shared_ptr<Orvix::Histogram_Engine> engine_;
  Orvix::Histogram_Frame_Source* video_engine_ = nullptr;
  Orvix::Cam_Processor* processor_ = nullptr;
  Capture_State* capture_state_;
  User_Settings* save_params_;
  const std::atomic<int32_t>* preview_screen_mode_;
  bool* restart_pending_;
  std::unique_ptr<std::thread> thread_;
  int32_t frame_width_ = 0, frame_height_ = 0;
  int32_t channels_ = 0;
  int32_t plot_mode_index_ = 2;
  int32_t channel_index_ = 0;
  int32_t scale_index_ = 1;
  uint16_t colour_mode_ = 65535;
  bool running_ = false;
  bool left_behind_ = false;  // a thread that never came up was left to end alone
  wxString corrected_tooltip_;
  wxPanel* canvas_placeholder_ = nullptr;
  wxGLCanvas* gl_canvas_ = nullptr;
  wxPanel* plot_panel_ = nullptr;
  SDL_Window* sdl_window_ = nullptr;
  _GtkWidget* plot_widget_ = nullptr;

  std::function<std::unique_ptr<Orvix::Render_Backend>()> backend_factory_;
  std::chrono::milliseconds start_timeout_{10000};

  wxDECLARE_EVENT_TABLE();
};
