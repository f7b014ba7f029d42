#pragma once
// The program's main window: the layout of Orvix_Primary_UI with all its behaviour. It owns
// the records it shares with the capture, preview and histogram threads, builds its start
// state from the stored settings, and receives every user action, timer tick and worker
// message through one static event table. GUI thread only. Toolkit header: GUI code only.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/Answer_Queue.h"
#include "app/Calibration_Selection.h"
#include "app/Capture_State.h"
#include "app/User_Settings.h"
#include "engine/FilterWheel_Engine.h"
#include "ui/Camera_Families.h"
#include "ui/Exposure_Ranges.h"
#include "ui/Orvix_Primary_UI.h"
#include "ui/Status_Texts.h"

class wxChoice;
class wxMenuItem;
class wxCloseEvent;
class wxCommandEvent;
class wxKeyEvent;
class wxMaximizeEvent;
class wxMenuEvent;
class wxScrollEvent;
class wxSizeEvent;
class wxSplitterEvent;
class wxSysColourChangedEvent;
class Ovx_TimerEvent;
class OvxTimer;
class Version_Check;
class Main_Window_Profile_Host;
class wxSlider;
struct Profile_Widgets;
class wxEvtHandler;
struct Pixel_Lookup_Tables;
class UI__Capture_Dialog;
struct SDL_Window;
struct Slot_Values;
namespace Orvix {
class Cam_Processor;
class Video_Engine;
class Render_Backend;
class FilterWheel_Engine;
}  // namespace Orvix

// What a family engine is built from: the main window as its event target, the records it
// shares with the capture thread and the connected processor.
struct Engine_Parts {
  wxEvtHandler* window = nullptr;
  User_Settings* settings = nullptr;
  Capture_State* state = nullptr;
  Orvix::Cam_Processor* processor = nullptr;
  const Calibration_Selection* calibration = nullptr;
  Answer_Queue* answers = nullptr;
};

// What the window needs of the profile store to fill the profile choice: the stored names
// into the choice, the current one selected; returns how many there are. Throws a standard
// exception when the store cannot be read.
class Profile_Choice_Source {
 public:
  virtual ~Profile_Choice_Source() = default;
  virtual int populate_profile_choice(wxChoice* choice) = 0;
};

// The snapshot's own naming and, while a snapshot runs, the capture settings it replaced.
struct Snapshot_Settings {
  std::wstring object_name = L"Object-Name";
  int32_t save_format = 0;
  int32_t capture_mode = 0;
  int32_t mapping_16bit = 0;
  int32_t save_folder_mode = 0;
  int32_t debayer_algorithm = 0;
  int32_t output_mode = 0;
  bool save_subfolder = false;
  bool debayer_full = false;
  int32_t file_index = 0;
  std::string extension;
  std::wstring prefix;
};

// The loaded and active calibration masters.
struct Calibration_Flags {
  bool flat_loaded = false;
  bool dark_loaded = false;
  bool flat_active = false;
  bool dark_active = false;
  int32_t target = 0;
  std::string flat_path;
  std::string dark_path;
};

// Minimum, maximum and default of one generic control; -9999 while unknown.
struct Control_Limits {
  int32_t minimum = -9999;
  int32_t maximum = -9999;
  int32_t default_value = -9999;
};

// One hardware control row: its slider, value box, generic control number and shared value;
// `percent` when its box follows the percentage-units setting.
struct Control_Row {
  int slider_id = 0;
  qvSlider* slider = nullptr;
  qvTextCtrl* text = nullptr;
  int generic = 0;
  std::atomic<int32_t>* value = nullptr;
  bool percent = true;
};

class UI__Orvix_Capture : public Orvix_Primary_UI {
 public:
  // Builds the window and its start state. A layout that cannot be built, or a version check
  // that asks the program to end, leaves the window destroyed (scheduled for deletion, never
  // shown): `construction_failed` then tells the application that there is no main window.
  explicit UI__Orvix_Capture(const std::string& title);
  ~UI__Orvix_Capture() override;

  bool construction_failed() const { return construction_failed_; }

  // Called for every key-down and key-up event of the application: while Shift is held the
  // arrow keys move the region-of-interest start by 2 pixels.
  void on_key(wxKeyEvent& event);

  // The lists, menus and controls as they are before any camera is connected. Also run by
  // the master reset.
  void set_initial_state();
  // Checks the font-size menu item of the stored size and logs it.
  void sync_font_size_menu();
  // Fills the profile choice from `store` and sets the availability of its buttons.
  void refresh_profile_choice(Profile_Choice_Source& store);
  // Writes the settings files and destroys the window.
  void close_routine();

  // Small operations used by the handlers.
  void refresh_controls_layout();
  void enable_flip_buttons();
  void clear_flip();
  bool saturation_colour_is(int kind) const;
  bool reticle_colour_is(int kind) const;
  void mark_control_supported() { control_supported[52] = true; }
  // Hides every camera control row and the "Custom Resolution" and "One Touch" buttons
  // before control discovery shows what the camera has.
  void hide_control_rows();
  // Support flag of generic control 22, 36 or 37 from the connected processor.
  void refresh_support_flag(int generic_number);
  // Support flags 39 (16-bit format) and 40 (16-bit format on a camera kind other than 3, 4).
  void refresh_16bit_flags();
  // Lets the processor discover one DSLR parameter; false when it throws.
  bool discover_dslr_parameter(int32_t parameter_index);
  // The X11 id of the software preview's native window (shown first); 0 with OpenGL.
  unsigned long preview_window_id();
  // n plus the current exposure in whole milliseconds.
  int exposure_ms_plus(int n) const;

  // Routines of later work that construction calls; until then they change nothing.
  void refresh_dslr_controls();
  void refresh_output_mode_text();

  // Makers of the two services construction uses; tests replace them. The profile store's
  // default reads the store in the settings folder; the version check's default sends no request.
  using Profile_Factory = std::function<std::unique_ptr<Profile_Choice_Source>(UI__Orvix_Capture&)>;
  using Version_Check_Factory = std::function<std::unique_ptr<Version_Check>(
      const std::string& title, bool* version_check, bool* exit_request, int mode)>;
  static Profile_Factory& profile_factory();
  static Version_Check_Factory& version_check_factory();

  // The capture engine of a camera kind; null for a kind that has none (6, above 9). The
  // default builds the family engines; tests replace it.
  using Engine_Factory =
      std::function<std::unique_ptr<Orvix::Video_Engine>(uint16_t kind, Engine_Parts& parts)>;
  static Engine_Factory& engine_factory();
  static std::unique_ptr<Orvix::Video_Engine> make_family_engine(uint16_t kind, Engine_Parts& parts);
  // When set, each new engine's preview draws on the surface this makes instead of the
  // window's own preview panel or canvas.
  std::function<std::unique_ptr<Orvix::Render_Backend>()> preview_surface_factory;
  // The camera families the connection dialog lists.
  std::function<Camera_Family_Table()> connection_families = [] { return standard_camera_families(); };

  // ---- Connection and engine lifecycle ----
  bool initialise_stream();
  bool start_video_engine(std::string& error);
  void reinitialise_engine();
  void populate_controls();
  void apply_camera_defaults();
  void start_histogram();
  void build_lookup_tables();
  void stop_engine_thread();
  void recover_connection();
  bool restart_stream();
  void reset_processing_loop();
  void end_long_exposure_mode();
  void show_performance_tip();
  void show_panning_notice();
  int64_t get_capture_control_value(int generic_number) const;
  bool take_zeltek_close_flag();
  void set_connection_monitor_timer();
  // Stops and joins a running capture thread and releases engine, processor and thread.
  void release_stream();
  void set_status(const std::string& text, int field);

  // ---- Control discovery ----
  void discover_control_ranges();
  void apply_control_range(int generic_number, int32_t minimum, int32_t maximum, int32_t default_value);
  void discover_usb_bandwidth();
  void discover_usb_speed();
  void discover_thermal_controls();
  void discover_fast_preview();
  void discover_shutter_state();
  void discover_binning();
  void discover_roi();
  void discover_bayer_pattern();
  void populate_dslr_controls();
  void set_default_controls();
  void set_hvx_default_control(int generic_number, int32_t id, int64_t value);
  void refresh_control_rows();

  // ---- Exposure panel ----
  int32_t exposure_units() const;  // native units per millisecond; 0 is taken as 1
  bool absolute_exposure() const;
  void set_exposure_status(const std::string& text);
  std::string exposure_status() const;
  void setup_exposure_control(int64_t current, int64_t maximum, int64_t minimum, int32_t step);
  Exposure_Range_List fill_exposure_ranges();
  void select_exposure_range();
  int apply_slider_exposure();
  void apply_long_exposure(bool reselect);
  bool confirm_long_exposure(int64_t ms);
  void show_short_exposure_value(int64_t ms);
  void enter_text_entry_mode(bool select_item);
  void show_exposure_text();
  void show_exposure_format_help();
  void apply_typed_exposure(int64_t ms);
  bool stop_long_exposure_for_change();
  void finish_long_exposure(int64_t length_ms);
  void show_short_exposure_mode();
  void show_auto_exposure(bool on, bool restore);
  void set_auto_exposure(bool on);

  // ---- Control handling ----
  std::vector<Control_Row> control_rows();
  std::string row_value_text(const Control_Row& row, int32_t value) const;
  int update_camera_control(int slider_id);
  void apply_control_now(int generic_number, int value);
  void set_auto_white_balance(bool on);
  void set_auto_gain(bool on);
  void show_auto_white_balance(bool on);
  void show_auto_gain(bool on, bool refresh_value);
  void init_auto_controls();
  void apply_usb_control_auto(int generic_number);
  void apply_display_scale(int scale);
  void update_display_performance(bool store);

  // Asks the capture thread to apply control request `code` (its value is already in
  // Capture_State). A request is never lost: while the thread has not yet taken the previous
  // one, it waits in `queued_controls` and is handed over at the next frame.
  void request_control(int32_t code);
  void hand_over_queued_controls();
  std::vector<int32_t> queued_controls;
  // The value-box text of a control: the value, or with percentage units (controls other
  // than 11 to 14) the percentage of its range followed by " %".
  std::string control_value_text(int generic_number, int32_t value, int32_t minimum, int32_t maximum) const;

  // Each handler reports its name here before it does anything; empty by default.
  std::function<void(std::string_view handler)> handler_trace;

  // Records shared with the worker threads, the dialogs and the option dialogs.
  Capture_State capture_state;
  User_Settings user_settings;
  Monitor_Settings monitor_settings;
  Window_Settings window_settings;
  Answer_Queue capture_card_answers;
  Calibration_Flags calibration_flags;

  // Filled by control discovery.
  std::array<bool, 76> control_supported{};
  std::array<Control_Limits, 18> control_limits{};

  // The connected camera; null while none is. Deleted after the engine, which is deleted
  // after its capture thread has been joined.
  std::unique_ptr<Orvix::Cam_Processor> processor;
  std::unique_ptr<Orvix::Video_Engine> engine;
  std::unique_ptr<std::thread> engine_thread;
  Calibration_Selection calibration_selection;
  std::unique_ptr<Pixel_Lookup_Tables> lookup_tables;
  SDL_Window* sdl_window = nullptr;
  // Whether SDL could be initialised at start; the software preview needs it.
  bool sdl_available = true;

  std::atomic<bool> engine_thread_running{false};
  std::atomic<bool> stream_ready{false};
  std::atomic<bool> stream_failed{false};
  std::atomic<bool> lookup_tables_built{false};
  std::atomic<bool> resolution_changed{false};
  std::atomic<bool> binning_changed{false};
  std::atomic<bool> performance_tip_shown{false};
  bool keep_engine = false;
  bool restarting = false;
  bool capture_was_saving = false;
  bool engine_restarted = false;
  bool thermal_restore_pending = false;
  bool recovery_in_progress = false;
  bool custom_resolution_selected = false;
  bool long_exposure_mode = false;
  bool exposure_still_running = false;
  bool high_megapixel = false;
  bool format_lockdown = false;
  int64_t long_exposure_ms = 0;
  int64_t exposure_min = 0;
  int64_t exposure_max = 0;
  int64_t exposure_initial = 0;
  int exposure_range_index = 0;
  bool exposure_controls_ready = false;
  bool long_exposure_possible = false;
  bool camera_mode_supported = false;
  int camera_mode_selection = 1;
  bool text_entry_mode = false;
  int monitor_retries = 0;
  int32_t monitor_interval_ms = 30000;
  int32_t startup_delay = 0;
  int saved_resolution_selection = 0;
  int saved_format_selection = 0;
  int saved_binning_selection = 0;
  uint16_t custom_width = 0;
  uint16_t custom_height = 0;
  int remembered_fan = 0;
  int remembered_heater = 0;
  int remembered_cooler = 0;
  int remembered_target_temp = 0;

  std::unique_ptr<OvxTimer> exposure_timer;        // 17001
  std::unique_ptr<OvxTimer> progress_pulse_timer;  // 17002
  std::unique_ptr<OvxTimer> cooler_timer;          // 17003, made by control discovery
  std::unique_ptr<OvxTimer> monitor_timer;         // 17004

  uint16_t camera_kind = 65535;
  std::atomic<bool> camera_connected{false};
  std::atomic<bool> app_closing{false};
  std::atomic<bool> critical_error{false};
  bool fps_restart_pending = true;
  bool defaults_pending = true;
  bool monitor_enabled = true;
  bool usb_bandwidth_auto = true;
  bool usb_speed_auto = true;
  bool flip_changed = false;
  bool first_run = false;
  std::string title;

  // Event handlers, bound by the event table.
  void on_toggle_main_panel(wxCommandEvent& event);
  void on_toggle_camera_panel(wxCommandEvent& event);
  void on_toggle_exposure_panel(wxCommandEvent& event);
  void on_toggle_colour_panel(wxCommandEvent& event);
  void on_toggle_histogram_panel(wxCommandEvent& event);
  void on_toggle_preview_panel(wxCommandEvent& event);
  void on_toggle_misc_panel(wxCommandEvent& event);
  void on_toggle_profiles_panel(wxCommandEvent& event);
  void on_toggle_thermal_panel(wxCommandEvent& event);
  void on_capture(wxCommandEvent& event);
  void on_flip(wxCommandEvent& event);
  void on_reset_dropped_frames(wxCommandEvent& event);
  void on_auto_white_balance(wxCommandEvent& event);
  void on_auto_exposure(wxCommandEvent& event);
  void on_auto_gain(wxCommandEvent& event);
  void on_ovx_auto_white_balance(wxCommandEvent& event);
  void on_custom_resolution(wxCommandEvent& event);
  void on_apply_trim(wxCommandEvent& event);
  void on_info_button(wxCommandEvent& event);
  void on_fire_shutter(wxCommandEvent& event);
  void on_cancel_bulb(wxCommandEvent& event);
  void on_shutter_loop(wxCommandEvent& event);
  void on_usb_speed_auto(wxCommandEvent& event);
  void on_usb_bandwidth_auto(wxCommandEvent& event);
  void on_toggle_main_controls(wxCommandEvent& event);
  void on_one_touch(wxCommandEvent& event);
  void on_live_view(wxCommandEvent& event);
  void on_snapshot(wxCommandEvent& event);
  void on_snapshot_config(wxCommandEvent& event);
  void on_expose_now(wxCommandEvent& event);
  void on_experimental_button(wxCommandEvent& event);
  void on_profile_button(wxCommandEvent& event);
  void on_connect_camera(wxCommandEvent& event);
  void on_menu_open(wxMenuEvent& event);
  void on_menu_close(wxMenuEvent& event);
  void on_menu_exit(wxCommandEvent& event);
  void on_about(wxCommandEvent& event);
  void on_system_information(wxCommandEvent& event);
  void on_output_format(wxCommandEvent& event);
  void on_run_duration(wxCommandEvent& event);
  void on_timeout_options(wxCommandEvent& event);
  void on_menu_snapshot_settings(wxCommandEvent& event);
  void on_motion_detection(wxCommandEvent& event);
  void on_auto_version_check(wxCommandEvent& event);
  void on_remember_control_area(wxCommandEvent& event);
  void on_menu_font_size(wxCommandEvent& event);
  void on_display_units(wxCommandEvent& event);
  void on_system_log(wxCommandEvent& event);
  void on_flat_menu(wxCommandEvent& event);
  void on_dark_menu(wxCommandEvent& event);
  void on_capture_bias(wxCommandEvent& event);
  void on_realtime_calibration(wxCommandEvent& event);
  void on_saturation_colour(wxCommandEvent& event);
  void on_saturation_sensitivity(wxCommandEvent& event);
  void on_reticle_colour(wxCommandEvent& event);
  void on_show_saturation_indicator(wxCommandEvent& event);
  void on_show_reticle(wxCommandEvent& event);
  void on_reticle_type(wxCommandEvent& event);
  void on_filter_wheel_connect(wxCommandEvent& event);
  void on_filter_wheel_disconnect(wxCommandEvent& event);
  void on_filter_wheel_configuration(wxCommandEvent& event);
  void on_filter_exposure_ratios(wxCommandEvent& event);
  void on_menu_hardware_acceleration(wxCommandEvent& event);
  void on_donate_information(wxCommandEvent& event);
  void on_check_new_version(wxCommandEvent& event);
  void on_frame_lag_control(wxCommandEvent& event);
  void on_remember_startup_size(wxCommandEvent& event);
  void on_connection_monitor_toggle(wxCommandEvent& event);
  void on_debugging_mode(wxCommandEvent& event);
  void on_reset_do_not_show(wxCommandEvent& event);
  void on_panning_menu(wxCommandEvent& event);
  void on_metadata_menu(wxCommandEvent& event);
  void on_menu_master_reset(wxCommandEvent& event);
  void on_menu_reset_10022(wxCommandEvent& event);
  void on_slider_released(wxScrollEvent& event);
  void on_slider_scroll(wxScrollEvent& event);
  void on_display_scale_slider(wxScrollEvent& event);
  void on_exposure_slider(wxScrollEvent& event);
  void on_progress_pulse_timer(Ovx_TimerEvent& event);
  void on_connection_monitor_timer(Ovx_TimerEvent& event);
  void on_cooler_timer(Ovx_TimerEvent& event);
  void on_exposure_timer(Ovx_TimerEvent& event);
  void on_battery_timer(Ovx_TimerEvent& event);
  void on_exposure_scale(wxCommandEvent& event);
  void on_resolution(wxCommandEvent& event);
  void on_pixel_format(wxCommandEvent& event);
  void on_frame_integration(wxCommandEvent& event);
  void on_temperature_sensor(wxCommandEvent& event);
  void on_bayer_pattern(wxCommandEvent& event);
  void on_debayer_algorithm(wxCommandEvent& event);
  void on_debayer_mode(wxCommandEvent& event);
  void on_16bit_mapping(wxCommandEvent& event);
  void on_16bit_transform(wxCommandEvent& event);
  void on_binning(wxCommandEvent& event);
  void on_shutter_mode(wxCommandEvent& event);
  void on_dslr_iso(wxCommandEvent& event);
  void on_dslr_f_stop(wxCommandEvent& event);
  void on_dslr_white_balance(wxCommandEvent& event);
  void on_dslr_colour_mode(wxCommandEvent& event);
  void on_dslr_capture_target(wxCommandEvent& event);
  void on_dslr_power_saving(wxCommandEvent& event);
  void on_adc_bit_depth(wxCommandEvent& event);
  void on_dslr_processing(wxCommandEvent& event);
  void on_dslr_image_format(wxCommandEvent& event);
  void on_display_scale(wxCommandEvent& event);
  void on_camera_mode(wxCommandEvent& event);
  void on_cooler_update_period(wxCommandEvent& event);
  void on_exposure_delay(wxCommandEvent& event);
  void on_transform_coefficient(wxCommandEvent& event);
  void on_profile_choice(wxCommandEvent& event);
  void on_cooler_choice(wxCommandEvent& event);
  void on_greyscale_transform(wxCommandEvent& event);
  void on_software_controls_check(wxCommandEvent& event);
  void on_software_controls_saved_check(wxCommandEvent& event);
  void on_bayer_auto(wxCommandEvent& event);
  void on_histogram_resized(wxCommandEvent& event);
  void on_shutter_check(wxCommandEvent& event);
  void on_endpoint_control(wxCommandEvent& event);
  void on_display_performance_check(wxCommandEvent& event);
  void on_ovx_auto_white_balance_check(wxCommandEvent& event);
  void on_close_window(wxCloseEvent& event);
  void on_text_enter(wxCommandEvent& event);
  void on_display_scale_text(wxCommandEvent& event);
  void on_exposure_text_enter(wxCommandEvent& event);
  void on_cooler_power_enter(wxCommandEvent& event);
  void on_software_control_text_enter(wxCommandEvent& event);
  void on_system_colour_changed(wxSysColourChangedEvent& event);
  void on_capture_dialog_state(wxCommandEvent& event);
  void on_thread_error(wxCommandEvent& event);
  void on_warning_text(wxCommandEvent& event);
  void on_engine_critical_error(wxCommandEvent& event);
  void on_thread_critical_error(wxCommandEvent& event);
  void on_unsupported_format(wxCommandEvent& event);
  void on_capture_card_question(wxCommandEvent& event);
  void on_fps_update(wxCommandEvent& event);
  void on_shutter_state(wxCommandEvent& event);
  void on_fast_preview_state(wxCommandEvent& event);
  void on_dropped_frames(wxCommandEvent& event);
  void on_exposure_slider_enable(wxCommandEvent& event);
  void on_bayer_pattern_detected(wxCommandEvent& event);
  void on_update_roi_sliders(wxCommandEvent& event);
  void on_capture_dialog_closed(wxCommandEvent& event);
  void on_filter_state_changed(wxCommandEvent& event);
  void on_capture_progress(wxCommandEvent& event);
  void on_capture_started(wxCommandEvent& event);
  void on_frame_not_ready(wxCommandEvent& event);
  void on_exposure_cancelled(wxCommandEvent& event);
  void on_stream_paused(wxCommandEvent& event);
  void on_capture_status(wxCommandEvent& event);
  void on_new_trim(wxCommandEvent& event);
  void on_connection_lost(wxCommandEvent& event);
  void on_v4l2_buffers_changed(wxCommandEvent& event);
  void on_monitor_pause(wxCommandEvent& event);
  void on_preview_error(wxCommandEvent& event);
  void on_control_read_back(wxCommandEvent& event);
  void on_snapshot_saved(wxCommandEvent& event);
  void on_write_error(wxCommandEvent& event);
  void on_monitor_stop(wxCommandEvent& event);
  void on_dslr_frame_size(wxCommandEvent& event);
  void on_exposure_done(wxCommandEvent& event);
  void on_dslr_downloading(wxCommandEvent& event);
  void on_code_1000020(wxCommandEvent& event);
  void on_code_1000014(wxCommandEvent& event);
  void on_code_1000015(wxCommandEvent& event);
  void on_dslr_live_view_error(wxCommandEvent& event);
  void on_error_text(wxCommandEvent& event);
  void on_battery_warning(wxCommandEvent& event);
  void on_code_1000016(wxCommandEvent& event);
  void on_delayed_exposure(wxCommandEvent& event);
  void on_exposure_loop_state(wxCommandEvent& event);
  void on_exposure_mode_changed(wxCommandEvent& event);
  void on_size(wxSizeEvent& event);
  void on_maximize(wxMaximizeEvent& event);
  void on_sash_position_changing(wxSplitterEvent& event);

  // ---- Processing options, software controls, Ovx white balance and realtime calibration ----
  void apply_debayer_mode(bool select_algorithm);
  void apply_debayer_algorithm();
  void apply_bayer_pattern();
  void reset_endpoint_trim();
  void apply_16bit_transform();
  void apply_transform_coefficient();
  void apply_greyscale_transform();
  // The display side of a greyscale transform that was turned off: the histogram in colour
  // and the debayer choice back with its own tooltip.
  void restore_greyscale_display();
  void init_software_controls();
  void apply_software_controls();
  void apply_software_controls_saved();
  // The software sliders 15020 to 15024, reached through the slider routing.
  void software_slider_scroll(int slider_id);
  void software_slider_released(int slider_id);
  // While no new frames come (long exposure, DSLR) the preview draws its last frame again.
  void refresh_when_idle();
  bool camera_idle() const { return long_exposure_mode || camera_kind == 4; }
  void store_software_sliders();
  void open_calibration_dialog(int kind, int load);
  bool check_flip_for_calibration();
  void update_calibration_status();
  // True when the user keeps the calibration: the caller abandons its change.
  bool confirm_calibration_reset();
  void warn_calibration_in_use();
  // The flip buttons follow the loaded masters: disabled while one is loaded.
  void refresh_flip_for_calibration();
  // The exposure slider's range and value in whole milliseconds, for the calibration dialog.
  void read_calibration_exposure(int64_t& minimum_ms, int64_t& maximum_ms, int64_t& value_ms) const;
  // A DSLR shutter loop or exposure is running (set by the DSLR handlers).
  bool dslr_exposure_busy = false;
  int remembered_debayer_mode = -1;
  int remembered_16bit_mapping = -1;
  bool ovx_wb_available = false;

  // ---- DSLR shutter, bulb, parameters and live view; thermal, shutter and battery ----
  bool bulb_mode = false;                // the selected shutter speed is "Bulb"
  int32_t bulb_seconds = 30;             // last bulb length, shown in the bulb box
  bool tethered_bulb_supported = false;  // the camera opens and closes the shutter on request
  bool no_exposure_info = false;         // the camera reported no shutter speeds
  bool dialog_photo = false;             // a capture or calibration dialog asked for the photo
  bool photo_in_progress = false;        // asked for, its exposure-done notice not yet here
  bool shutter_loop = false;
  bool live_view = false;
  int64_t saved_slider_value = 0;  // the shutter speed and its text, kept while live view
  std::string saved_exposure_text;  // uses the slider
  // Last accepted entry of each parameter choice: ISO, F-Stop, WB, Colour Mode, Capture
  // Target, Power Saving, image format.
  std::array<int, 7> parameter_selection{};
  void setup_dslr_exposure();
  void apply_dslr_exposure();
  // The exposure slider of a DSLR: in live view the shutter speed goes to the camera at once,
  // otherwise it selects the exposure state. Returns -1.
  int apply_dslr_slider();
  int32_t dslr_exposure_seconds(int32_t index);
  std::string dslr_choice_text(int32_t index);
  void take_dslr_photo();
  void cancel_bulb_exposure();
  void populate_dslr_parameters();
  void fill_dslr_parameter_choice(int slot);
  void set_dslr_parameter(int slot);
  void show_parameter_error(const std::string& text);
  void show_dslr_depth();
  // The DSLR rows of the panels by their support flags, and the DSLR hints of the processing
  // choices; run by refresh_control_rows.
  void refresh_dslr_rows();
  void reset_exposure_gauge();
  // "Fire Shutter" with its own id again, enabled.
  void restore_fire_shutter();
  void update_thermal_panel();
  // The target-temperature slider's value into its display box and the remembered setting.
  void show_target_temperature();

  // ---- Menu commands, master reset, filter wheel and capture profiles ----
  // Master reset: refusal while an exposure cannot be cancelled, the question, then the
  // shutdown with a restart.
  void master_reset();
  // Every camera control back to its start state (and the camera's defaults when asked).
  void reset_camera_controls(bool camera_defaults);
  // The colour chooser for the saturation indicator (false) or the reticle (true).
  void pick_custom_colour(bool reticle);
  // What the colour chooser works on through the dialog seam ("wxColourDialog"): the colour
  // it starts from, replaced by the chosen one when it ends with wxID_OK.
  struct Colour_Request {
    int32_t red = 0, green = 0, blue = 0;
  };
  // The shown text for the "Contact Developer" button.
  static const char* contact_text();
  // What the output-information box shows.
  std::string output_info_text() const;

  std::unique_ptr<Orvix::FilterWheel_Engine> filter_wheel;  // null while none is connected
  // What the connect dialog works on through the dialog seam ("UI__FilterWheel_Connect"): it
  // stores a wheel it connected through `engine` (the window then owns it) and sets the flag.
  struct Filter_Wheel_Connect_Request {
    Orvix::FilterWheel_Engine** engine = nullptr;
    bool* connected = nullptr;
  };
  bool filter_wheel_connected = false;
  bool use_filter_ratios = false;
  bool filter_ratio_notice_shown = false;  // the notice of a changed base exposure, once per run
  // The position items bound now: their ids, so that a rebuild unbinds exactly these.
  std::vector<int> filter_position_ids;
  void build_filter_position_menu(bool rebuild);
  void move_filter_to_position(int item_id);
  void apply_filter_exposure();
  int64_t filter_ratio_exposure(double ratio);
  void show_filter_ratio_text();
  void close_filter_wheel();
  void on_filter_position_menu(wxCommandEvent& event);

  void apply_profile_control(int32_t kind, int64_t value);
  // The profile actions' view of the sliders and value boxes, in the store's order.
  Profile_Widgets profile_widget_lists();
  // The profile store's file; the settings folder's unless a test says otherwise.
  std::string profile_store_path;
  // The profile choice's source on that store (the default of profile_factory).
  std::unique_ptr<Profile_Choice_Source> open_profile_choice_source();

 private:
  void remove_filter_position_items();
  void reset_exposure_countdown(int64_t ms);
  bool restart_long_exposure_for_filter();
  bool cancel_exposure_for_reset();
  std::shared_ptr<Main_Window_Profile_Host> profile_host_;
  Main_Window_Profile_Host& profile_host();
  std::vector<wxSlider*> profile_sliders_;
  std::vector<wxTextCtrl*> profile_boxes_;

 public:
  // ---- Status bar, timers, connection monitor and worker messages ----
  // The connection monitor's reset time as its log lines show it: "<ms> ms".
  std::string monitor_reset_text() const;
  // Field 3 from the processor's 16-bit flag: "DEPTH: 16-bit" or "DEPTH: 8-Bit".
  void update_depth_status();
  // The frame-rate field for one frame interval (long exposure, unfiltered or filtered).
  // The pass times in the order they came (one message may bring many from a fast camera).
  void show_frame_rate(const Slot_Values& pass_times);
  // The countdown label for `remaining_ms`, with the filter-ratio prefix when in use.
  std::string countdown_label(int64_t remaining_ms);
  // Extra time-out for the processing the debayer choice and the sensor size cost.
  int32_t adaptive_timeout_ms();
  // The camera is offline for good: every camera row hidden, capture and connection locked.
  void disable_camera_controls();
  // Releases a capture thread blocked on a capture-card answer (with 0) so that it can be
  // joined; call before joining. `discard_capture_card_release` drops the answer again when
  // no thread took it.
  void release_capture_card_wait();
  void discard_capture_card_release();
  // The camera's name for field 0, or "Not Connected".
  std::string camera_status_text() const;
  Fps_Filter fps_filter;
  int32_t dropped_frames = 0;
  // Declared offline by the connection monitor: final for the rest of the run.
  bool camera_offline = false;

 private:
  void note_handler(std::string_view name) {
    if (handler_trace) handler_trace(name);
  }
  void load_user_settings();
  void open_debug_log_if_enabled();
  void create_top_level_folder();
  void build_profile_list();
  bool run_version_check();
  void show_splash();
  std::string top_level_folder() const;
  wxMenuItem* menu_item(int id) const;
  void check_menu(int id, bool on);
  void enable_menu(int id, bool on);

  bool shift_held_ = false;
  unsigned long preview_native_id_ = 0;
  bool construction_failed_ = false;

 public:
  // ---- Capture, snapshot, trim and integration buttons; stream geometry and panels; shutdown ----
  // The capture dialog that is open now (not one already scheduled for destruction); null
  // when none is.
  UI__Capture_Dialog* capture_dialog() const;
  // Sends the preview's capture keys to `target` (null: to nobody).
  void set_preview_key_target(wxWindow* target);
  void take_snapshot();
  void restore_snapshot_settings();
  void open_snapshot_config();
  std::unique_ptr<Snapshot_Settings> snapshot_settings;
  // How long the fast preview of a Morane camera is given to wind down before a snapshot.
  std::chrono::milliseconds fast_preview_settle{1000};

  void exit_while_exposing();
  void shutdown(bool restart);
  // Leaves the toolkit's main loop with a restart request: the application sets it to its
  // own restart; tests record it. The default only logs.
  static std::function<void()>& restart_hook();

  void update_preview_size(bool fit);
  void set_preview_display_size(int32_t width, int32_t height);
  void reset_binning();
  // Hides the rows of every collapsed group again (after rows were shown by their flags).
  void hide_collapsed_groups();
  void toggle_group(int group_index);
  bool h_flop = false;
  bool v_flip = false;
  uint16_t bin_factor = 1;
  // Item shown states of each group's rows when it was collapsed.
  std::array<std::vector<bool>, group_count> group_rows_shown{};

 private:

 public:
  static const wxEventTable* event_table() { return &sm_eventTable; }

  wxDECLARE_EVENT_TABLE();
};
