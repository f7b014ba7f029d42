#pragma once
// The state and the threads' work behind Preview_Screen. It is shared between the screen and
// its display thread, so that a display thread that never came up in time can be left behind
// safely: it keeps the core alive until it ends.
//
// Locks, always taken in this order: lifecycle_lock (start, stop, reinitialise),
// processing_lock (one conversion at a time), frame_lock (display image and its upload,
// the SDL destination and the GL view), marker_lock (marker image), data_lock (the frame
// copies while they are filled, reprocessed or marked), message_lock (the message text).
// The capture thread only try-locks on the copy path, so it never waits on the display.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/Ovx_SendEvent.h"
#include "display/Preview_Conversion.h"
#include "display/Preview_Screen.h"
#include "display/Render_Backend.h"
#include "engine/Software_Control.h"

namespace Orvix {

class Preview_Core : public std::enable_shared_from_this<Preview_Core> {
 public:
  // Builds the core and its drawing surface (the real one for the preview mode when
  // `backend` is null), starts the display thread and waits until it runs.
  static std::shared_ptr<Preview_Core> create(Preview_Screen_Params params,
                                              std::unique_ptr<Render_Backend> backend);
  Preview_Core(Preview_Screen_Params params, std::unique_ptr<Render_Backend> backend);
  ~Preview_Core();
  Preview_Core(const Preview_Core&) = delete;
  Preview_Core& operator=(const Preview_Core&) = delete;

  void load_frame(const void* frame, int channels, int bit_depth, int range_max, int range_min);
  void show_message(const std::string& text, int kind, int duration);
  void clear_frame_message();
  void request_colour_mode_change();
  void start();
  void stop();
  void reinitialise(unsigned width, unsigned height);
  void free_display_memory();
  void allocate_display_memory(unsigned width, unsigned height, int bit_depth, int channels);
  // The screen's destruction: stops a thread left running and releases the images.
  void shut_down();
  void release_buffers();

  // Image ids on the drawing surface.
  static constexpr int frame_image = 0;
  static constexpr int marker_image = 1;

 private:
  // The settings a conversion reads, taken once per frame.
  struct Frame_Settings {
    int calibration_mode;
    int reduction;
    bool performance_active;
    bool reduction_changed;
    int grey_world;
    bool grey_world_brightness;
    int debayer_mode;
    bool controls_on_display;
    Display_Lut_Settings lut;
    int transform;
    int multiplier;
    double coefficient;
    int show_saturation;
  };
  Frame_Settings read_settings() const;

  void wait_for_display_thread();
  void start_locked();
  void stop_locked();
  void thread_main();
  bool preview_mode_gl() const;

  // Hand-off paths (capture thread).
  void copy_frame(const void* frame, int channels, int bit_depth, int range_max, int range_min);
  void convert_direct(const void* frame, int channels, int bit_depth, int range_max, int range_min);
  void free_display_memory_locked();
  void allocate_display_memory_locked(unsigned width, unsigned height, int bit_depth, int channels);

  // Conversion (display thread for copies, capture thread on the direct path).
  void process_pending_frame(bool take_data_lock);
  template <typename T>
  const T* prepare_source(const T* source, const Frame_Settings& s);
  // `lent`: the source is the engine's buffer (direct path), which is never written.
  void convert_frame8(const uint8_t* source, const Frame_Settings& s, bool lent);
  void convert_frame16(const uint16_t* source, const Frame_Settings& s, bool lent);
  void balance_copy8(uint8_t* buffer, const Frame_Settings& s);
  void balance_copy16(uint16_t* buffer, const Frame_Settings& s);
  void set_display_size(int width, int height);
  Pixel_Format_Choice choose_format();

  // Overlays.
  void update_saturation_markers();
  void draw_message();
  void draw_text(const std::string& text, int kind);
  void draw_reticle(int width, int height);
  void set_message(std::string_view text, int kind, int duration);
  void show_integration_progress(int32_t frames);
  // The marker refresh while a long exposure delivers no frames; true when it switched the
  // markers off.
  bool refresh_markers_if_requested();

  // SDL path (Preview_Sdl_Loop.cpp).
  void init_sdl();
  bool sdl_iteration();
  void recreate_frame_texture();
  void create_marker_texture_sdl(bool destroy_old);
  void change_texture_format();
  void report_render_failure(bool additional);
  void apply_display_scale_sdl();

  // OpenGL path (Preview_Gl_Loop.cpp).
  void init_open_gl();
  bool open_gl_iteration(int& swap_failures);
  void create_marker_texture_gl();
  void set_gl_view(int width, int height);
  void apply_display_scale_gl();
  void count_swap_failure(int& count);

  void load_overlay_font(int points);
  Size scaled_frame_size() const;

  // Construction values.
  const std::atomic<int32_t>* preview_mode_;
  Capture_State* state_;
  std::atomic<Frame_Integration*>* frame_integration_;
  const Pixel_Lookup_Tables* lookup_tables_;
  std::atomic<Calibration_Engine*>* calibration_;
  Software_Control grey_world_;
  std::unique_ptr<Render_Backend> backend_;
  Ovx_SendEvent events_;
  std::string font_path_;
  int start_timeout_ms_;
  bool colour_format_;
  std::atomic<uint16_t> frame_width_, frame_height_;
  uint16_t camera_kind_;
  int32_t adc_bits_;

  // Display thread only.
  bool display_error_reported_ = false;
  bool marker_texture_ready_ = false;
  bool main_result_ok_ = true, additional_result_ok_ = true;
  Rect dest_rect_;
  int view_width_ = 0, view_height_ = 0;
  // Capture thread only.
  int last_frame_copied_ = 1;

  std::unique_ptr<std::thread> thread_;
  std::mutex lifecycle_lock_, processing_lock_, frame_lock_, marker_lock_, data_lock_,
      message_lock_;
  std::string error_text_;  // written by the display thread before init_failed_
  std::atomic<bool> alive_{false}, running_{false}, busy_{false}, new_frame_{false},
      frame_texture_resize_{false}, marker_texture_resize_{false}, colour_mode_change_{false},
      text_disabled_{false}, init_failed_{false}, stop_requested_{false}, abandoned_{false},
      thread_done_{true}, text_warning_posted_{false};
  std::atomic<int> channels_{0}, range_max_{0}, range_min_{0};
  std::atomic<int> byte0_index_{0}, byte2_index_{2};
  std::atomic<Pixel_Order> pixel_order_{Pixel_Order::red_first};
  std::atomic<uint16_t> bit_depth_, display_width_, display_height_;

  std::atomic<bool> message_pending_{false};
  std::atomic<int> message_kind_{2}, message_duration_{0};
  std::string message_text_;
  std::chrono::steady_clock::time_point message_time_;

  // Images and frame copies.
  std::vector<uint8_t> display_image_;
  std::unique_ptr<uint8_t[]> marker_image_;
  std::unique_ptr<uint8_t[]> copy8_;
  std::unique_ptr<uint16_t[]> copy16_;
  std::atomic<bool> own_copies_{false};
  int copy_channels_ = 0, copy_depth_ = 0;
  size_t copy_samples_ = 0;
  std::vector<uint8_t> reduced8_, work8_;
  std::vector<uint16_t> reduced16_, work16_;
  // What the last conversion read, for the marker refresh: a buffer of the screen, or null.
  const uint8_t* last_source8_ = nullptr;
  const uint16_t* last_source16_ = nullptr;
  Display_Tables tables_;
};

}  // namespace Orvix
