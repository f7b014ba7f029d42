#pragma once
// The capture engine of one connected camera. The main window creates the family engine for
// the camera's kind, has it create the preview, and runs thread_main on a thread of its own:
// the capture thread. That thread pulls every frame from the processor, runs it through the
// frame steps (flip, debayer, white balance, live calibration) into the preview and the
// histogram, feeds calibration masters and frame integration, and saves it while a capture
// runs. It talks to the GUI only through Capture_State and queued events.
//
// Threads and locks:
//  - engine_mutex: held by the capture thread from each grab to the end of the display step,
//    so that processor calls the GUI makes under it never interleave with a grab.
//  - debayer_mutex, the frame lock: every frame buffer that readers (histogram, calibration
//    capture) see is written and reallocated only under it. A grab lands in a staging buffer
//    of the capture thread and is copied in under the lock, so a long exposure never keeps a
//    reader waiting.
//  - calibration_mutex: held around every live correction, and around every look-up of the
//    calibration engine, so that the GUI can replace or destroy it between two frames.
//  - integration_mutex: held by the capture thread while it adds, saves or resets an
//    integrated frame, and by the GUI while it starts or stops an integration.
//  Order: engine_mutex, debayer_mutex, calibration_mutex; integration_mutex before
//  calibration_mutex. A lock handed to a step is passed as the lock object.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/Event_Slot.h"
#include "display/Histogram_Frame_Source.h"
#include "engine/Bayer_Engine.h"
#include "engine/Software_Control.h"
#include "engine/capture/Frame_Store.h"

class wxEvtHandler;
class Ovx_SendEvent;
class Answer_Queue;
class qvGLCanvas;
struct Capture_State;
struct User_Settings;
struct Calibration_Selection;
struct Pixel_Lookup_Tables;
struct SDL_Window;

namespace Orvix {

class Cam_Processor;
class Save_Handler;
class Calibration_Engine;
class Capture_Log;
class Frame_Integration;
class Preview_Screen;
class Motion_Detector;
class Render_Backend;
class File_Seam;

class Video_Engine : public Histogram_Frame_Source {
 public:
  using Clock = std::chrono::steady_clock;
  using Frame_Lock = std::unique_lock<std::mutex>;

  ~Video_Engine() override;
  Video_Engine(const Video_Engine&) = delete;
  Video_Engine& operator=(const Video_Engine&) = delete;

  // ---- The family's operations ----
  // The capture loop: 0 after a normal stop, -1 after a fatal error (text in error_text).
  virtual int32_t run_capture_loop() = 0;
  // The current frame, held under the frame lock until the returned frame is dropped (or,
  // for the calibration-corrected copy, under the calibration engine's lock).
  // `calibration_view` asks for the frame as it is saved (the raw buffer unless the stream is
  // fully debayered) instead of as it is displayed. No pixels for a format without such data.
  Histogram_Frame<uint8_t> get_frame8(bool calibration_view) override;
  Histogram_Frame<uint16_t> get_frame16(bool calibration_view) override;
  // Status text of a family on the preview; only the DSLR engine shows one.
  virtual void show_status(int32_t kind);
  // Sets colour_mode, colour_id and save_depth for the current format; throws "Unable to
  // determine the camera's pixel format" for a format the family does not know.
  virtual void calculate_colour_mode() = 0;

  // ---- Set-up by the main window (GUI thread, before the capture thread starts) ----
  // Creates the capture log and the preview once. The preview draws into the native window
  // (SDL, preview mode 0) or the canvas (OpenGL, mode 1); the second form draws on the given
  // surface. Throws the preview's error.
  void create_preview(const std::atomic<int32_t>* preview_mode_setting, SDL_Window** sdl_window_slot,
                      qvGLCanvas* gl_canvas, unsigned long native_window);
  void create_preview(const std::atomic<int32_t>* preview_mode_setting,
                      std::unique_ptr<Render_Backend> surface);
  void set_lookup_table(const Pixel_Lookup_Tables* tables);
  // The main window's control tables (output/Control_Ranges.h) for the capture log and the
  // FITS header: supported flags and control ranges.
  void set_log_camera_config(const uint8_t* supported_flags);
  void set_log_capture_target(const int32_t* control_ranges);
  // The file system the writers and the capture log use; null (the default) is the system's.
  // Set before the capture thread starts.
  void set_file_seam(File_Seam* files) { file_seam = files; }

  // ---- Services the GUI calls while the engine lives ----
  void set_capture_event_target(wxEvtHandler* window);
  void set_motion_dialog_target(wxEvtHandler* window);
  uint16_t get_colour_mode() const { return colour_mode.load(); }
  int get_display_channels() override;
  void set_histogram_selection(int32_t first, int32_t second);
  void show_preview_message(const std::string& text, int32_t kind);
  void clear_preview_message();
  void stop_preview();
  void reset_failure_count() { exposure_failures = 0; }
  // The capture dialog's ends of a run. The finish flag ends a run after the frame being
  // taken; these also end one that waits for its next exposure (an exposure delay or the
  // long-exposure trigger) at once, with the frames it saved. A stop is the user's Stop or a
  // limit that wants no further frame; a forced stop is the cancel of a run whose exposure
  // the camera would not cancel.
  void request_stop() { stop_requested = true; }
  void request_force_stop() { force_stop = true; }
  // The dialog learnt that the run ended: a stop it asked for meanwhile is not for the next.
  void withdraw_stop_requests() {
    stop_requested = false;
    force_stop = false;
  }
  int32_t get_average_brightness() const { return average_brightness.load(); }
  Calibration_Engine* create_calibration_engine();
  Calibration_Engine* get_calibration_engine() { return calibration_engine.load(); }
  void destroy_calibration_engine();
  // Brings the masters of the calibration engine to the channel order of the frames, which
  // the output format decides: blue-green-red for the 8-bit containers that keep colour in
  // that order (AVI and BMP), red-green-blue for the others. The GUI calls it whenever the
  // output format may have changed; masters are handed over in red-green-blue order.
  void match_calibration_order();
  void start_integration(int32_t frames);
  void stop_integration();

  // The capture thread's body.
  void thread_main();

  uint16_t get_width() const { return width.load(); }
  uint16_t get_height() const { return height.load(); }
  int32_t get_format_code() const { return format_code.load(); }
  uint16_t get_save_depth() const { return save_depth.load(); }
  int16_t get_colour_id() const { return colour_id.load(); }
  uint16_t get_camera_kind() const { return camera_kind; }
  int32_t get_exposure_failures() const { return exposure_failures.load(); }
  Preview_Screen* get_preview_screen() const { return preview_screen.get(); }
  // The last error text; the main window reads it once the capture thread has ended.
  const std::string& get_error_text() const { return error_text; }

  // Counts one frame the camera dropped (families that can tell call it on the capture
  // thread); after 1000 since the last question the user is asked whether to go on.
  void note_dropped_frame();
  // The user's reset of the dropped-frame count, from any thread: the counters belong to the
  // capture thread, which resets them (or, for a KTR camera, asks the processor to) before its
  // next pass or its next dropped frame.
  void end_processor_capture() { dropped_reset_requested = true; }

  // Whole milliseconds since `start` on the steady clock.
  static int32_t milliseconds_since(Clock::time_point start);

 protected:
  Video_Engine();

  // The family constructor's second step: the six things the main window hands over. The
  // processor is read through the main window's pointer.
  void store_connection(wxEvtHandler* window, User_Settings* settings, Capture_State* state,
                        Cam_Processor*& processor_slot, const Calibration_Selection* calibration,
                        Answer_Queue* answers);
  // Frame size, bin-reduced sensor size, ADC depth, format, kind, colour flag and pattern.
  void read_camera_format();
  // The "raw rule" of the constructors: 3 when debayering is on and the camera is colour.
  uint16_t raw_colour_mode() const;
  // A constructor's buffers of a raw stream: the frame of `samples` samples, a debayered copy
  // of the frame for a colour camera, the processor's bytes a sample, the saving depth and
  // the raw rule. The 16-bit form has the processor report each frame's extremes.
  void allocate_raw8(Frame_Store<uint8_t>& raw, Frame_Store<uint8_t>& colour, size_t samples);
  void allocate_raw16(Frame_Store<uint16_t>& raw, Frame_Store<uint16_t>& colour, size_t samples);

  // ---- Per-frame steps (capture thread, frame lock held where it is passed) ----
  void measure_brightness8(const uint8_t* frame, int channels);
  void measure_brightness16(const uint16_t* frame, int channels);
  void prepare_flip8(uint8_t* frame, int channels, int flip_mode);
  void prepare_flip16(uint16_t* frame, int channels, int flip_mode);
  // Grey image of an RGB frame into `grey`, which is sized on first use (frame lock held).
  void rgb_to_grey(const uint8_t* rgb, Frame_Store<uint8_t>& grey);
  // Exchanges the first and third sample of every pixel of a three-sample frame.
  void swap_red_blue8(uint8_t* frame);
  void swap_red_blue16(uint16_t* frame);
  void display_frame8(uint8_t* frame, int depth, Frame_Lock& frame_lock);
  void display_frame16(uint16_t* frame, int depth, Frame_Lock& frame_lock);
  void process_frame8(uint8_t* raw, uint8_t* colour, int depth, bool debayer,
                      Frame_Lock& frame_lock);
  void process_frame16(uint16_t* raw, uint16_t* colour, int depth, bool debayer,
                       Frame_Lock& frame_lock);
  // The display step of a one-sample (raw or mono) stream: measured, then debayered into
  // `colour` or shown as it is.
  void show_raw8(uint8_t* frame, uint8_t* colour, bool debayer, Frame_Lock& frame_lock);
  void show_raw16(uint16_t* frame, uint16_t* colour, bool debayer, Frame_Lock& frame_lock);
  // The display step of a blue-first RGB 24 stream: measured, then shown grey through `grey`
  // on a greyscale pass, else turned red first for the save formats 3 to `last_red_first`.
  void show_bgr24(uint8_t* frame, Frame_Store<uint8_t>& grey, int32_t last_red_first,
                  Frame_Lock& frame_lock);
  int32_t select_bayer_pattern();
  void derive_colour_id();
  // How one of a family's format codes sets the colour mode: a raw stream derives it from
  // the camera and the debayer settings, a colour stream is RGB, a mono stream grey. A depth
  // of 0 is the saving depth of the settings (16 while integrating, 8 otherwise).
  struct Format_Colour {
    enum class Kind { raw, colour, mono };
    int32_t code;
    Kind kind;
    uint16_t depth;
  };
  // calculate_colour_mode by the family's table: logs `log_text`, throws for a code the
  // table lacks, and makes the stream grey while the greyscale transform is on.
  void apply_colour_mode(const char* log_text, std::span<const Format_Colour> formats);
  void set_colour_mode(int mode);
  // The 16-bit display range from the frame's samples; `samples` is what the buffer holds.
  void endpoint_trim(const uint16_t* frame, size_t samples, float percentage);
  // Live correction of a frame of `samples` samples by the calibration mode (7 flat, 8 dark,
  // 9 both); a calibration engine of another geometry is left out.
  void calibrate8(uint8_t* frame, size_t samples, int32_t mode);
  void calibrate16(uint16_t* frame, size_t samples, int32_t mode);

  // ---- Saving (capture thread) ----
  // What the capture thread tells the window that follows the run (the capture target), as
  // it is now. The target is held while an event is handed over, so that a window that has
  // replaced itself (set_capture_event_target) and goes never receives one.
  class Capture_Events {
   public:
    Capture_Events(std::mutex& lock, const std::atomic<wxEvtHandler*>& target)
        : hold_(lock), target_(target.load()) {}
    void post_id(int32_t code);
    void post_id_int(int32_t value, int32_t code);
    void post_id_int_quiet(int32_t value, int32_t code);
    void post_id_text(const std::string& text, int32_t code);
    void post_id_text_int(const std::string& text, int32_t value, int32_t code);
    void post_latest_int(Event_Slot& slot, int32_t value, int32_t code);

   private:
    std::scoped_lock<std::mutex> hold_;
    wxEvtHandler* const target_;
  };
  Capture_Events capture_events() { return {capture_target_mutex, capture_target}; }
  bool start_saving(int32_t duration_ms, bool first_start);
  bool save_current_frame(const uint8_t* frame);
  bool save_current_frame(const uint8_t* frame, bool integrating_now);
  void count_saved_frame();
  void reset_save_state();
  void abort_saving();
  void report_save_error8(const std::string& source);
  void report_save_error16(const std::string& source, const std::string& text,
                           bool clear_pending_request);
  void save_master_frame();
  void capture_calibration_frame();
  // A run's ends: a normal one (the file finalised, the log written, the dialog told, a
  // pending master saved) and a forced one (no log, no master).
  void finish_run();
  void force_end_run();
  // A run that is to end without another frame: stopped or forced to stop, or a calibration
  // run stopped (a frame limit's last frame is still waited for).
  bool run_end_requested() const;
  // Ends the run in progress at once with the frames it saved: in a pass that grabbed
  // nothing, or when the loop has ended under it.
  void end_run_now();
  void reset_dropped_frames();
  uint16_t get_save_bit_depth() const;
  // The format was not known: shows it, tells the GUI once, releases the engine lock and
  // pauses 10 ms.
  void report_unsupported_format(Frame_Lock& engine_lock);

  // ---- Exposure waits, failures and controls (capture thread) ----
  bool wait_exposure(Clock::time_point pass_start, Ovx_SendEvent& sender);
  int32_t report_exposure_failure(const std::string& text, int32_t code, Frame_Lock& engine_lock);
  void poll_controls();
  void apply_exposure();
  void apply_control(int32_t vendor_id, int32_t value, const std::string& name, int32_t code);
  void one_touch_control(int32_t code);
  void check_roi_limits();
  // Clears the changed-control code when it still holds `code`, so that a code the GUI wrote
  // meanwhile is kept for the next pass.
  void clear_control_code(int32_t code);

  // ---- The streaming loop shared by the families ----
  struct Stream_Rules {
    const char* tag = "";           // "KTR_ENGINE": log tag and save-error source
    bool select_bayer_first = false;  // the first pass selects the Bayer pattern
    bool exposure_wait = true;        // the delayed-exposure flag is honoured
    bool trim_on_57 = true;           // code 57 is the endpoint trim, not a control
    int32_t start_delay_ms = 0;       // pause before the first pass
    bool reset_failures_at_end = false;
    bool clear_cancel_at_end = true;
    bool clear_message_under_lock = false;
    bool grey_path = true;           // the integrated or greyscale frame takes its own save path
    bool cancel_skips_saving = true;
  };
  // Where a grab goes: the buffer the display step works on. Both null: the format has none.
  struct Grab_Target {
    uint8_t* bytes = nullptr;
    uint16_t* samples = nullptr;
    size_t count = 0;  // bytes or samples of one frame
    // Samples a pixel when the frame is flipped on its way into the buffer (by the flip mode
    // of the pass); 0 leaves the flip to the family's own conversion.
    int flip_channels = 0;
  };
  struct Grab_Failure {
    enum class Kind { runtime, standard, integer, other } kind = Kind::other;
    std::string text;
    int32_t value = 0;
    Clock::time_point pass_start;
  };
  enum class After_Grab { display, next_pass, end };
  struct Grab_Outcome {
    After_Grab next = After_Grab::display;
    int32_t result = 0;  // the loop's result for After_Grab::end
  };

  template <typename Sample>
  struct Frame_View {
    const Sample* pixels = nullptr;
    int channels = 0;
  };

  int32_t run_stream_loop(const Stream_Rules& rules);
  virtual Grab_Target grab_target() { return {}; }
  // The engine lock is held on entry; the handler releases it where the family does. The
  // default ends the loop with the failure's text.
  virtual Grab_Outcome on_grab_failure(const Grab_Failure& failure, Frame_Lock& engine_lock);
  Grab_Outcome fatal_outcome(const std::string& text);
  // Runs after every grab that reached the display step (and before it).
  virtual void after_grab() {}
  // False for a format the display step does not know.
  virtual bool display_step(Frame_Lock&) { return false; }
  virtual void integration_step() {}
  // The family's per-format save (step 4 of the save step); false when it reported an error.
  virtual bool save_by_format() { return false; }
  // The buffer a reader gets (frame lock held by the caller, or the capture thread itself).
  virtual Frame_View<uint8_t> frame_view8(bool) { return {}; }
  virtual Frame_View<uint16_t> frame_view16(bool) { return {}; }
  // Readers want the debayered buffer: for the display when debayering is on for a colour
  // camera, for the saved view only with full debayering.
  bool debayered_wanted(bool calibration_view) const;
  // A reader's view of a one-sample stream: its debayered copy when readers want that and the
  // copy exists, else the frame itself.
  template <typename Sample>
  Frame_View<Sample> raw_view(Frame_Store<Sample>& raw, Frame_Store<Sample>& colour,
                              bool calibration_view) const {
    if (debayered_wanted(calibration_view) && colour.allocated()) return {colour.get(), 3};
    return {raw.get(), 1};
  }
  // Adds an 8-bit frame of `channels` samples a pixel to the running integration.
  void add_to_integration(const uint8_t* frame, uint16_t channels);
  // Closes the container of a run that stored frames; a failure goes to the capture target.
  bool finalise_run();
  // Offers a frame to the running file; false, with nothing saved, when the buffer does not
  // exist.
  bool save8(const uint8_t* frame);
  bool save16(const uint16_t* frame);
  // save8 or save16 of a family's save step: a buffer that does not exist is reported as the
  // save error of `source`, and false returned.
  bool save_or_report(const uint8_t* frame, const char* source);
  bool save_or_report(const uint16_t* frame, const char* source);
  // The buffer of the integrated or greyscale save path (an 8-bit frame the save step can store).
  virtual const uint8_t* grey_path_frame() { return nullptr; }
  // The 16-bit buffer of the endpoint trim, with the samples it holds.
  virtual const uint16_t* trim_buffer(size_t& samples) {
    samples = 0;
    return nullptr;
  }
  // A fatal error ends the loop; the UVC family tells the main window as well.
  virtual void on_fatal_error(const std::string& text);
  void save_step(int32_t duration_ms, const Stream_Rules& rules);
  // Logs the family's line when integration is asked for a format that cannot be integrated.
  void log_integration_unsupported(const char* tag);

  // ---- Members ----
  Answer_Queue* answer_queue = nullptr;
  std::mutex engine_mutex;
  std::mutex calibration_mutex;
  std::mutex debayer_mutex;
  std::mutex integration_mutex;
  wxEvtHandler* main_window = nullptr;
  std::atomic<wxEvtHandler*> capture_target{nullptr};
  std::mutex capture_target_mutex;  // held while an event is handed to the capture target
  std::atomic<wxEvtHandler*> motion_dialog_target{nullptr};
  // The messages sent per pass or per frame, at most one of each waiting for its window.
  Event_Slot pass_time_slot;    // the main window's frame rate
  Event_Slot saved_count_slot;  // the capture target's frame counter
  Event_Slot dropped_slot;      // the main window's dropped-frame field outside a capture
  Cam_Processor* processor = nullptr;
  std::unique_ptr<Save_Handler> save_handler;
  // The calibration engine and the frame integration are owned here; the slots are what the
  // preview reads, so it always sees the current object.
  std::unique_ptr<Calibration_Engine> calibration_owner;
  std::atomic<Calibration_Engine*> calibration_engine{nullptr};
  std::unique_ptr<Capture_Log> capture_log;
  std::unique_ptr<Frame_Integration> integration_owner;
  std::atomic<Frame_Integration*> frame_integration{nullptr};
  std::unique_ptr<Preview_Screen> preview_screen;
  User_Settings* save_path_settings = nullptr;
  Capture_State* capture_state = nullptr;
  const Calibration_Selection* log_settings = nullptr;
  const Pixel_Lookup_Tables* lookup_tables = nullptr;
  Software_Control software_control;
  std::atomic<uint16_t> width{0}, height{0};
  uint16_t camera_kind = 0;
  std::atomic<uint16_t> colour_mode{1};
  std::atomic<int32_t> format_code{0};
  int32_t rgb_bytes = 0;
  int32_t adc_bit_depth = 0;
  int32_t bayer_pattern = 0;
  bool colour_format = false;
  std::atomic<bool> force_stop{false};
  std::atomic<bool> stop_requested{false};
  // The 16-bit display range: the processor writes the extremes of each frame here on the
  // capture thread, the endpoint trim a fixed range.
  uint16_t display_max = 0, display_min = 0;
  uint16_t max_width = 0, max_height = 0;
  std::atomic<int16_t> colour_id{0};
  std::atomic<uint16_t> save_depth{8};
  int32_t frames_saved = 0;
  int32_t dropped_since_question = 0, dropped_total = 0;
  std::atomic<bool> dropped_reset_requested{false};
  // On the capture thread: carries out a reset the GUI asked for.
  void honour_dropped_reset() {
    if (dropped_reset_requested.load(std::memory_order_relaxed) && dropped_reset_requested.exchange(false))
      reset_dropped_frames();
  }
  std::atomic<int32_t> average_brightness{-1};
  int32_t preview_mode = 0;
  std::atomic<int32_t> exposure_failures{0};
  std::atomic<int32_t> histogram_corrected{0}, histogram_channel{0};
  double saved_ms_total = 0;
  bool save_needs_init = true;
  bool unsupported_reported = false;
  bool log_suppressed = false;
  bool stream_paused = false;
  std::string error_text;
  bool preview_created = false;
  std::unique_ptr<Motion_Detector> motion_detector;
  Bayer_Engine bayer_engine;
  int32_t last_reported_count = 0;
  std::atomic<int32_t> integration_frames{0};
  std::atomic<const int32_t*> capture_target_source{nullptr};  // control ranges
  std::atomic<const uint8_t*> camera_config_source{nullptr};   // supported flags
  bool master_pending = false;
  File_Seam* file_seam = nullptr;
  // The greyscale flag as this pass's display step saw it, so that the save step takes the
  // buffer the display step filled.
  bool pass_greyscale = false;
  // The flip mode of this pass: the grab is flipped with it on its way into the buffer.
  int pass_flip = 0;
  // Channels of the running file and of the running integration's sums.
  uint16_t saving_colour_mode = 1;
  uint16_t integration_channels = 0;

 private:
  template <typename Sample, typename View, typename Corrected>
  Histogram_Frame<Sample> read_frame(bool calibration_view, View view, Corrected corrected);
  void thread_finished(int32_t result);
  // The channel order of three-sample frames for the current output format, as the
  // calibration engine numbers it (0 blue-green-red for AVI and BMP, 1 red-green-blue).
  uint8_t frame_channel_order() const;
  // Copies the staging buffer into the grab target (frame lock held).
  void publish_grab(const Grab_Target& target);
  void finish_preview(const std::atomic<int32_t>* preview_mode_setting);
  // The run's naming (the next index, the run folder) back into the window's settings;
  // before any event that gives the settings back to the window.
  void hand_back_settings();
  void release_capture();

  std::vector<uint8_t> stage8_;
  std::vector<uint16_t> stage16_;
};

}  // namespace Orvix
