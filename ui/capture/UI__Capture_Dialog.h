#pragma once
// The window from which every recording starts: folder, prefix and index, output format and
// its options, run mode, a DSLR's raw-file policy, the filter of a connected wheel and
// motion-gated saving, with a six-line summary of what a run will do and, during a run, how
// far it has come. A non-modal frame owned by the main window. It starts, pauses and stops
// runs of the capture thread only through Capture_State, hears of saved frames, the end of
// a run and errors as queued events, and answers the dropped-frame question on the main
// window's answer queue. GUI thread only. Toolkit header: GUI code only.

#include <wx/font.h>
#include <wx/frame.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class Answer_Queue;
class OvxTimer;
class Ovx_TimerEvent;
class qvStaticText;
class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxCloseEvent;
class wxCommandEvent;
class wxDirPickerCtrl;
class wxFileDirPickerEvent;
class wxGrid;
class wxSizer;
class wxTextCtrl;
struct Capture_State;
struct User_Settings;

namespace Orvix {
class Cam_Processor;
class FilterWheel_Engine;
class Video_Engine;
}  // namespace Orvix

class UI__Capture_Dialog : public wxFrame {
 public:
  // The main window's engine as it is now: fetched at each use, so that a restarted camera
  // (a new engine) never leaves the dialog with a stale pointer. May answer null.
  using Engine_Holder = std::function<Orvix::Video_Engine*()>;

  enum Control_Id : int {
    id_start = 1000,
    id_stop = 1001,
    id_pause = 1002,
    id_advanced = 1003,
    id_avi_options = 1004,
    id_ser_options = 1005,
    id_fits_options = 1006,
    id_run_options = 1007,
    id_name_filters = 1008,
    id_close = 1009,
    id_unused = 1010,
    id_motion_setup = 1011,
    id_prefix = 1100,
    id_index = 1101,
    id_format = 1200,
    id_mode = 1201,
    id_filter = 1202,
    id_dslr = 1203,
    id_motion = 1204,
    id_timestamp = 1300,
    id_auto_minimise = 1301,
    id_folder = 1302,
    id_timer = 1303,
  };

  // `main_events` receives every event the dialog posts; null means `parent`.
  UI__Capture_Dialog(wxWindow* parent, const wxString& title, User_Settings* settings,
                     Capture_State* capture_state, Engine_Holder engine_holder,
                     Orvix::FilterWheel_Engine* filter_wheel, Orvix::Cam_Processor* processor,
                     uint16_t frame_width, uint16_t frame_height, uint16_t colour_channels,
                     uint16_t camera_kind, bool wheel_connected, Answer_Queue* reply_queue,
                     int32_t exposure_units_per_ms, wxEvtHandler* main_events = nullptr);
  ~UI__Capture_Dialog() override;

  // ---- The opener's calls ----
  void setup_save_format(bool is_16bit, const std::string& camera_name);
  void refresh_summary();
  // 1 while a run is active (nothing shown); otherwise confirm_close's answer.
  int may_close();
  void fill_filter_program_list(bool connected, Orvix::FilterWheel_Engine* wheel);
  void update_motion_detection(bool enabled);

  // The completion notice's "Don't show again" for this program run (not stored).
  static bool& completion_notice_flag();

  // ---- Handlers (bound by the event table) ----
  void on_close(wxCloseEvent& event);
  void on_format_choice(wxCommandEvent& event);
  void on_mode_choice(wxCommandEvent& event);
  void move_filter(wxCommandEvent& event);
  void on_dslr_choice(wxCommandEvent& event);
  void on_motion_choice(wxCommandEvent& event);
  void start_capture(wxCommandEvent& event);
  void stop_capture(wxCommandEvent& event);
  void toggle_pause(wxCommandEvent& event);
  void on_advanced(wxCommandEvent& event);
  void on_avi_options(wxCommandEvent& event);
  void on_ser_options(wxCommandEvent& event);
  void on_fits_options(wxCommandEvent& event);
  void on_run_options(wxCommandEvent& event);
  void on_name_filters(wxCommandEvent& event);
  void on_close_button(wxCommandEvent& event);
  void on_unused_button(wxCommandEvent& event);
  void on_motion_setup(wxCommandEvent& event);
  void on_prefix_text(wxCommandEvent& event);
  void on_index_text(wxCommandEvent& event);
  void on_folder_changed(wxFileDirPickerEvent& event);
  void on_timestamp_check(wxCommandEvent& event);
  void on_timer(Ovx_TimerEvent& event);
  void on_warning(wxCommandEvent& event);
  void on_capture_error(wxCommandEvent& event);
  void on_capture_reset(wxCommandEvent& event);
  void on_run_finished(wxCommandEvent& event);
  void on_frames_saved(wxCommandEvent& event);
  void on_dropped_count(wxCommandEvent& event);
  void on_dropped_frames_question(wxCommandEvent& event);
  void on_preview_key(wxCommandEvent& event);
  void on_summary_refresh(wxCommandEvent& event);

  // ---- Run steps ----
  void start_run();
  void stop_run();
  // Ends the run with no further frame: after the one being taken, or at once when the
  // engine waits for the next exposure (the Stop button and the limits that want no more).
  void stop_now();
  void pause_or_resume();
  void check_run_limits(int32_t remaining_seconds);
  bool validate_start(int32_t index);
  void show_run_summary();
  void show_idle_summary();
  void reset_after_run();
  void set_controls_enabled(bool enable);

  // ---- State a test may read ----
  bool is_capturing() const { return capturing; }
  bool is_paused() const { return paused; }
  bool is_cancelling() const { return cancelling; }
  bool is_16bit_data() const { return is_16bit; }
  bool registax_stop() const { return registax_early_stop; }
  int32_t frames_done() const { return frames_completed; }
  int32_t dropped_count() const { return dropped_frames; }
  int32_t seconds_counted() const { return timer_seconds; }
  const std::string& prefix_before_filter() const { return saved_prefix; }
  OvxTimer& run_timer() { return *timer; }
  // Puts another timer in place of the one-second timer (tests drive the ticks themselves).
  void replace_timer(std::unique_ptr<OvxTimer> replacement);
  wxGrid* summary_grid() const { return grid; }
  // The text of a summary cell.
  std::string cell(int row, int column) const;
  wxChoice* format_control() const { return format_choice; }
  wxChoice* mode_control() const { return mode_choice; }
  wxChoice* dslr_control() const { return dslr_choice; }
  wxChoice* filter_control() const { return filter_choice; }
  wxChoice* program_control() const { return program_choice; }
  wxChoice* motion_control() const { return motion_choice; }
  wxButton* options_button() const { return format_options_button; }
  wxButton* start_control() const { return start_button; }
  wxButton* pause_control() const { return pause_button; }
  wxButton* stop_control() const { return stop_button; }
  wxTextCtrl* index_control() const { return index_entry; }
  wxTextCtrl* prefix_control() const { return prefix_entry; }
  wxCheckBox* auto_minimise_control() const { return auto_minimise_box; }
  bool dslr_row_shown() const;
  bool filter_rows_shown() const;
  bool motion_row_shown() const;

  static const wxEventTable* event_table() { return &sm_eventTable; }

 private:
  void build_layout();
  void fill_filter_choice();
  void fill_program_choice();
  void apply_output_format();
  void update_format_options_button();
  void fill_dslr_save_choice();
  void apply_dslr_save_choice();
  void store_dslr_mode(int32_t position);
  int confirm_close();
  void open_option_dialog(const char* name, const char* title);
  void post(int32_t code);
  void post_int(int32_t value, int32_t code);
  void set_cell(int row, int column, const std::string& text);
  void clear_grid();
  void repaint_now();
  void restore_from_minimised();
  void end_of_run_reset(bool run_over);
  void show_count();
  void grid_columns(int first, int second);
  void disable_format_for_raw_only();
  void set_options_button(int id, bool enable);
  int64_t exposure_ms() const;
  std::string format_label() const;
  Orvix::Video_Engine* engine() const { return engine_holder ? engine_holder() : nullptr; }
  wxEvtHandler* main_window() const;

  // References and values.
  User_Settings* settings;
  Capture_State* capture_state;
  Engine_Holder engine_holder;
  Orvix::FilterWheel_Engine* filter_wheel;
  Orvix::Cam_Processor* processor;
  wxEvtHandler* main_events;
  Answer_Queue* reply_queue;
  std::unique_ptr<OvxTimer> timer;
  uint16_t camera_kind;
  uint16_t frame_width, frame_height;
  uint16_t colour_channels;
  int32_t exposure_units;
  bool is_16bit = false;
  bool wheel_connected;
  bool capturing = false;
  bool paused = false;
  bool cancelling = false;
  bool exposure_cancel_sent = false;
  bool registax_early_stop = false;
  bool prefix_extended = false;
  bool count_display_pending = false;  // the last count waits to be shown
  int32_t shown_count = 0;  // `prefix` carries the filter name of the running run
  int32_t dropped_frames = 0;
  int32_t frames_completed = 0;
  int32_t timer_seconds = 0;
  int32_t saved_16bit_map = 1;
  std::string saved_prefix;

  // Controls.
  wxFont font, grid_font;
  wxBoxSizer* top_sizer = nullptr;
  wxDirPickerCtrl* folder_picker = nullptr;
  wxTextCtrl* prefix_entry = nullptr;
  wxTextCtrl* index_entry = nullptr;
  wxCheckBox* timestamp_box = nullptr;
  wxButton* advanced_button = nullptr;
  wxChoice* format_choice = nullptr;
  wxButton* format_options_button = nullptr;
  wxChoice* mode_choice = nullptr;
  wxButton* run_options_button = nullptr;
  wxChoice* dslr_choice = nullptr;
  wxSizer* dslr_row = nullptr;
  wxChoice* filter_choice = nullptr;
  wxChoice* program_choice = nullptr;
  wxButton* name_filters_button = nullptr;
  wxSizer* filter_rows = nullptr;
  wxChoice* motion_choice = nullptr;
  wxButton* motion_setup_button = nullptr;
  wxSizer* motion_row = nullptr;
  wxGrid* grid = nullptr;
  wxCheckBox* auto_minimise_box = nullptr;
  wxButton* start_button = nullptr;
  wxButton* pause_button = nullptr;
  wxButton* stop_button = nullptr;
  wxButton* close_button = nullptr;

  wxDECLARE_EVENT_TABLE();
};
