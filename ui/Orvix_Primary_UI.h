#pragma once
// The layout of the main window: every window, sizer, menu and status-bar field, each kept
// in a member for the behaviour (the derived main window class), which binds its handlers
// to the fixed identifiers of ui/Primary_UI_Ids.h. This class handles no event itself; it
// offers the operations that lock and unlock controls with the reason in their tooltips.
// GUI thread only. Toolkit header: GUI code only.

#include <wx/font.h>
#include <wx/frame.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <array>
#include <atomic>
#include <cstdint>

class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxGauge;
class wxMenu;
class wxMenuBar;
class wxPanel;
class wxScrolledWindow;
class wxSplitterWindow;
class wxStaticLine;
class wxStatusBar;
class wxTextCtrl;
class wxWindow;
class qvGLCanvas;
class qvPanel_Preview;
class qvSlider;
class qvSlider64;
class qvStaticText;
class qvTextCtrl;
class Orvix_Histogram;
struct Capture_State;
struct User_Settings;

class Orvix_Primary_UI : public wxFrame {
 public:
  // Group indexes of the two per-group flag arrays (not the identifier order).
  enum Group_Index : int {
    group_index_camera = 0,
    group_index_histogram = 1,
    group_index_exposure = 2,
    group_index_preview = 3,
    group_index_main = 4,
    group_index_colour = 5,
    group_index_misc = 6,
    group_index_profiles = 7,
    group_index_thermal = 8,
    group_count = 9,
  };
  // Characters a text box accepts: any (no validator), "0123456789", "0123456789.-" or
  // "0123456789smSM".
  enum class Chars { none, digits, decimals, exposure };

  // Neither record is owned; both outlive the frame. `main_settings` is the main window's
  // whole settings record.
  Orvix_Primary_UI(const wxString& title, Capture_State* capture_state,
                   User_Settings* main_settings);
  ~Orvix_Primary_UI() override;

  // Builds the whole window. `preview_screen_mode` is the main window's render mode: 1 draws
  // the live preview with OpenGL, 0 with the software renderer into a native window; any
  // other value throws std::runtime_error once the splitter, its panes and the top bar
  // exist. The mode does not change while the frame lives.
  void build_layout(const std::atomic<int32_t>* preview_screen_mode);

  // The screen the layout fits itself to (start size, status-bar widths). It is the display
  // at construction; tests fix it before the layout is built.
  void set_screen_size(const wxSize& size) { m_screen_size = size; }
  wxSize get_screen_size() const { return m_screen_size; }

  // Control locking and enabling. None of them throws; each only sets enabled states,
  // tooltips, labels, ranges or values of the controls built by the layout.
  void set_tooltips();
  void set_capture_controls_enabled(bool enable, uint16_t camera_kind);
  void set_connection_controls_enabled(bool enable);
  void update_control_locks();
  void lock_controls_while_exposing(bool enable);
  void set_connection_monitor_label(bool enabled);
  void update_transform_coefficient_controls();
  void collapse_empty_groups();

  // Gives every label the largest width and the largest height among their kept sizes as
  // minimum size (a fixed-size label answers with its measured text). A count of 0 does
  // nothing.
  static void equalise_label_sizes(qvStaticText* const* labels, int count);
  // The same for any controls, each measured as the extent of its label text in `font` as
  // `measuring_window` measures it.
  static void equalise_control_sizes(wxWindow* measuring_window, wxWindow* const* controls,
                                     int count, const wxFont& font);

 protected:
  // The layout's steps, in the order build_layout calls them.
  void build_button_bar(wxBoxSizer* frame_sizer);
  void build_preview_area(wxPanel* preview_pane, const std::atomic<int32_t>* preview_screen_mode);
  void build_gl_canvas();
  void build_profiles_group(wxWindow* parent);
  void build_camera_group(wxWindow* parent);
  wxBoxSizer* build_camera_format_rows(wxWindow* parent);
  wxBoxSizer* build_fast_preview_panel(wxWindow* parent);
  wxBoxSizer* build_debayer_panel(wxWindow* parent);
  wxBoxSizer* build_roi_panel(wxWindow* parent);
  wxBoxSizer* build_usb_panel(wxWindow* parent);
  wxBoxSizer* build_expose_now_panel(wxWindow* parent);
  wxBoxSizer* build_greyscale_panel(wxWindow* parent);
  void build_thermal_group(wxWindow* parent);
  wxBoxSizer* build_thermal_rows(wxWindow* parent);
  void build_exposure_group(wxWindow* parent);
  wxBoxSizer* build_exposure_rows(wxWindow* parent);
  wxBoxSizer* build_dslr_rows(wxWindow* parent);
  wxBoxSizer* build_exposure_option_rows(wxWindow* parent);
  void build_histogram_group(wxWindow* parent, const std::atomic<int32_t>* preview_screen_mode);
  void build_preview_group(wxWindow* parent);
  wxBoxSizer* build_display_transform_panel(wxWindow* parent);
  wxBoxSizer* build_display_performance_panel(wxWindow* parent);
  wxBoxSizer* build_software_controls_panel(wxWindow* parent);
  void build_main_group(wxWindow* parent);
  wxBoxSizer* build_main_rows(wxWindow* parent);
  void build_colour_group(wxWindow* parent);
  wxBoxSizer* build_colour_rows(wxWindow* parent);
  wxBoxSizer* build_ovx_auto_wb_panel(wxWindow* parent);
  void build_misc_group(wxWindow* parent);
  wxBoxSizer* build_misc_rows(wxWindow* parent);
  void build_menu_bar(const std::atomic<int32_t>* preview_screen_mode);
  void build_panning_menu();
  void build_status_bar();

  // Small makers shared by the group builders: each gives the new control the control font
  // and, where the row asks for it, the fixed 28-pixel height.
  qvStaticText* make_label(wxWindow* parent, const wxString& text);
  qvStaticText* make_placeholder_label(wxWindow* parent);
  wxChoice* make_choice(wxWindow* parent, int id, const wxSize& max_size);
  wxButton* make_button(wxWindow* parent, int id, long style, const wxString& label,
                        const wxString& tooltip = wxEmptyString);
  qvSlider* make_slider(wxWindow* parent, int id, int minimum, int maximum,
                        bool forward_as_track);
  qvTextCtrl* make_value_box(wxWindow* parent, int id, Chars chars, const wxSize& max_size);
  wxTextCtrl* make_text_box(wxWindow* parent, int id, long style, Chars chars);
  // A bordered sub-panel of a group with a vertical sizer of its own.
  static wxPanel* make_sub_panel(wxWindow* parent);
  // The panel's content box goes into its sizer, the panel into the box the builder returns.
  static wxBoxSizer* finish_sub_panel(wxPanel* panel, wxBoxSizer* content, wxBoxSizer* returned);

  // Records shared with the behaviour; not owned.
  Capture_State* m_capture_state = nullptr;
  User_Settings* m_main_settings = nullptr;
  wxSize m_screen_size;

  wxFont m_font_7pt, m_font_8pt, m_font_9pt, m_font_10pt;
  wxSize m_size_control_min, m_size_control_max;
  wxSize m_size_narrow_max;
  wxSize m_size_value_min, m_size_value_max;

 public:
  // Written by the behaviour while the capture dialog is open; read by the locks.
  bool m_capture_dialog_open = false;
  std::array<bool, group_count> m_group_minimised{};
  std::array<bool, group_count> m_group_placeholder_shown{};

  // Long tooltips kept so that the lock operations can put them back.
  wxString m_tip_16bit_mapping, m_tip_pixel_format, m_tip_resolution, m_tip_frame_integration,
      m_tip_endpoint, m_tip_bayer_auto, m_tip_dslr_processing, m_tip_integration_lock,
      m_tip_debayer_mode, m_tip_display_performance;

  // Menu bar.
  wxMenuBar* m_menubar = nullptr;
  wxMenu* m_menu_options = nullptr;
  wxMenu* m_menu_reset = nullptr;
  wxMenu* m_menu_calibration = nullptr;
  wxMenu* m_menu_markers = nullptr;
  wxMenu* m_menu_filter_wheel = nullptr;
  wxMenu* m_menu_metadata = nullptr;
  wxMenu* m_menu_panning = nullptr;  // OpenGL preview only

  // Panes.
  wxSplitterWindow* m_splitter = nullptr;
  wxPanel* m_panel_preview_pane = nullptr;
  wxScrolledWindow* m_panel_controls = nullptr;
  wxBoxSizer* m_sizer_preview_pane = nullptr;
  wxBoxSizer* m_sizer_control_column = nullptr;
  wxScrolledWindow* m_window_preview_scroll = nullptr;
  wxBoxSizer* m_sizer_preview = nullptr;
  qvGLCanvas* m_gl_canvas = nullptr;
  qvPanel_Preview* m_preview_panel = nullptr;
  wxStatusBar* m_status_bar = nullptr;

  // Top button bar.
  wxButton* m_button_connect = nullptr;
  wxButton* m_button_capture = nullptr;
  wxButton* m_button_snapshot = nullptr;
  wxButton* m_button_snapshot_config = nullptr;
  wxButton* m_button_hide_controls = nullptr;
  wxButton* m_button_hflop = nullptr;
  wxButton* m_button_vflip = nullptr;
  qvTextCtrl* m_text_display_scale = nullptr;
  qvSlider* m_slider_display_scale = nullptr;
  wxChoice* m_choice_display_scale = nullptr;
  wxStaticLine* m_line_bar_1 = nullptr;
  wxStaticLine* m_line_bar_2 = nullptr;
  wxStaticLine* m_line_bar_3 = nullptr;

  // Group toggle buttons and placeholders.
  wxButton* m_button_camera_group = nullptr;
  wxButton* m_button_histogram_group = nullptr;
  wxButton* m_button_exposure_group = nullptr;
  wxButton* m_button_preview_group = nullptr;
  wxButton* m_button_main_group = nullptr;
  wxButton* m_button_colour_group = nullptr;
  wxButton* m_button_misc_group = nullptr;
  wxButton* m_button_profiles_group = nullptr;
  wxButton* m_button_thermal_group = nullptr;
  wxBoxSizer* m_sizer_camera_placeholder = nullptr;
  wxBoxSizer* m_sizer_exposure_placeholder = nullptr;
  wxBoxSizer* m_sizer_preview_placeholder = nullptr;
  wxBoxSizer* m_sizer_main_placeholder = nullptr;
  wxBoxSizer* m_sizer_colour_placeholder = nullptr;
  wxBoxSizer* m_sizer_profiles_placeholder = nullptr;
  wxBoxSizer* m_sizer_thermal_placeholder = nullptr;

  // Capture profiles group.
  wxBoxSizer* m_sizer_profiles = nullptr;
  wxChoice* m_choice_profile = nullptr;
  wxButton* m_button_profile_new = nullptr;
  wxButton* m_button_profile_manage = nullptr;
  wxButton* m_button_profile_save = nullptr;
  wxButton* m_button_profile_load = nullptr;

  // Camera group: format rows.
  wxBoxSizer* m_sizer_camera_format = nullptr;
  wxBoxSizer* m_sizer_dslr_output_row = nullptr;
  wxButton* m_button_custom_resolution = nullptr;
  wxChoice* m_choice_pixel_format = nullptr;
  wxChoice* m_choice_resolution = nullptr;
  wxChoice* m_choice_dslr_output = nullptr;
  // Camera group: sub-panels.
  wxBoxSizer* m_sizer_expose_now = nullptr;
  wxButton* m_button_expose_now = nullptr;
  wxChoice* m_choice_exposure_delay = nullptr;
  wxBoxSizer* m_sizer_fast_preview = nullptr;
  wxBoxSizer* m_sizer_fast_preview_row = nullptr;
  wxBoxSizer* m_sizer_shutter_row = nullptr;
  wxCheckBox* m_check_fast_preview = nullptr;
  wxTextCtrl* m_text_fast_preview_status = nullptr;
  wxCheckBox* m_check_shutter_state = nullptr;
  wxTextCtrl* m_text_shutter_status = nullptr;
  wxChoice* m_choice_shutter_mode = nullptr;
  wxBoxSizer* m_sizer_debayer = nullptr;
  wxBoxSizer* m_sizer_dslr_processing_row = nullptr;
  wxChoice* m_choice_bayer_pattern = nullptr;
  wxCheckBox* m_check_bayer_auto = nullptr;
  wxChoice* m_choice_debayer_mode = nullptr;
  wxChoice* m_choice_debayer_algorithm = nullptr;
  wxTextCtrl* m_text_output_info = nullptr;
  wxChoice* m_choice_dslr_processing = nullptr;
  wxBoxSizer* m_sizer_roi = nullptr;
  qvSlider* m_slider_roi_horizontal = nullptr;
  qvSlider* m_slider_roi_vertical = nullptr;
  wxTextCtrl* m_text_roi_horizontal = nullptr;
  wxTextCtrl* m_text_roi_vertical = nullptr;
  wxBoxSizer* m_sizer_usb = nullptr;
  wxBoxSizer* m_sizer_usb_bandwidth_row = nullptr;
  wxBoxSizer* m_sizer_usb_speed_row = nullptr;
  qvSlider* m_slider_usb_bandwidth = nullptr;
  qvSlider* m_slider_usb_speed = nullptr;
  wxTextCtrl* m_text_usb_bandwidth = nullptr;
  wxTextCtrl* m_text_usb_speed = nullptr;
  wxButton* m_button_usb_bandwidth_auto = nullptr;
  wxButton* m_button_usb_speed_auto = nullptr;
  wxBoxSizer* m_sizer_greyscale = nullptr;
  wxBoxSizer* m_sizer_greyscale_row = nullptr;
  wxBoxSizer* m_sizer_dropped_frames_row = nullptr;
  wxCheckBox* m_check_greyscale = nullptr;
  wxTextCtrl* m_text_dropped_frames = nullptr;
  wxButton* m_button_dropped_frames_reset = nullptr;

  // Thermal group.
  wxBoxSizer* m_sizer_temperature = nullptr;
  wxBoxSizer* m_sizer_cooler_update = nullptr;
  wxBoxSizer* m_sizer_cooler_state = nullptr;
  wxBoxSizer* m_sizer_target_temperature = nullptr;
  wxBoxSizer* m_sizer_cooler_power = nullptr;
  wxBoxSizer* m_sizer_cooling_fan = nullptr;
  wxBoxSizer* m_sizer_dew_heater = nullptr;
  wxTextCtrl* m_text_temperature = nullptr;
  wxChoice* m_choice_temperature_sensor = nullptr;
  wxChoice* m_choice_cooling_fan = nullptr;
  wxTextCtrl* m_text_cooling_fan = nullptr;
  wxChoice* m_choice_dew_heater = nullptr;
  wxTextCtrl* m_text_dew_heater = nullptr;
  qvSlider* m_slider_target_temperature = nullptr;
  wxTextCtrl* m_text_target_temperature = nullptr;
  wxTextCtrl* m_text_cooler_power = nullptr;
  wxChoice* m_choice_cooler_state = nullptr;
  wxTextCtrl* m_text_cooler_state = nullptr;
  wxChoice* m_choice_cooler_update = nullptr;

  // Exposure group: exposure rows.
  wxGauge* m_gauge_exposure = nullptr;
  qvStaticText* m_label_exposure_time = nullptr;
  qvSlider64* m_slider_exposure = nullptr;
  qvTextCtrl* m_text_exposure = nullptr;
  qvStaticText* m_label_exposure = nullptr;
  wxChoice* m_choice_exposure_scale = nullptr;
  wxChoice* m_choice_exposure_mode = nullptr;
  qvSlider* m_slider_gain = nullptr;
  qvTextCtrl* m_text_gain = nullptr;
  qvSlider* m_slider_black_level = nullptr;
  qvTextCtrl* m_text_black_level = nullptr;
  wxBoxSizer* m_sizer_exposure_progress = nullptr;
  wxBoxSizer* m_sizer_exposure_row = nullptr;
  wxBoxSizer* m_sizer_exposure_scale_row = nullptr;
  wxBoxSizer* m_sizer_exposure_mode_row = nullptr;
  wxBoxSizer* m_sizer_gain_row = nullptr;
  wxBoxSizer* m_sizer_black_level_row = nullptr;
  // Exposure group: DSLR rows.
  wxChoice* m_choice_iso = nullptr;
  wxChoice* m_choice_fstop = nullptr;
  wxChoice* m_choice_dslr_wb = nullptr;
  wxChoice* m_choice_colour_mode = nullptr;
  wxChoice* m_choice_power_saving = nullptr;
  wxChoice* m_choice_capture_target = nullptr;
  wxChoice* m_choice_adc_depth = nullptr;
  wxButton* m_button_fire_shutter = nullptr;
  wxButton* m_button_shutter_loop = nullptr;
  wxButton* m_button_live_view = nullptr;
  wxGauge* m_gauge_battery = nullptr;
  wxTextCtrl* m_text_bulb = nullptr;
  wxBoxSizer* m_sizer_bulb_row = nullptr;
  wxBoxSizer* m_sizer_shutter_buttons = nullptr;
  wxBoxSizer* m_sizer_live_view_row = nullptr;
  wxBoxSizer* m_sizer_battery_adc = nullptr;
  wxBoxSizer* m_sizer_iso_row = nullptr;
  wxBoxSizer* m_sizer_fstop_row = nullptr;
  wxBoxSizer* m_sizer_dslr_wb_row = nullptr;
  wxBoxSizer* m_sizer_colour_mode_row = nullptr;
  wxBoxSizer* m_sizer_power_saving_row = nullptr;
  wxBoxSizer* m_sizer_capture_target_row = nullptr;
  // Exposure group: option rows.
  wxChoice* m_choice_binning = nullptr;
  wxChoice* m_choice_frame_integration = nullptr;
  wxChoice* m_choice_16bit_mapping = nullptr;
  wxButton* m_button_auto_exposure = nullptr;
  wxButton* m_button_exposure_one_touch = nullptr;
  wxButton* m_button_auto_gain = nullptr;
  wxButton* m_button_gain_one_touch = nullptr;
  wxBoxSizer* m_sizer_auto_exposure = nullptr;
  wxBoxSizer* m_sizer_exposure_one_touch = nullptr;
  wxBoxSizer* m_sizer_auto_gain = nullptr;
  wxBoxSizer* m_sizer_gain_one_touch = nullptr;
  wxBoxSizer* m_sizer_binning_row = nullptr;
  wxBoxSizer* m_sizer_integration_row = nullptr;
  wxBoxSizer* m_sizer_16bit_mapping_row = nullptr;

  // Histogram group.
  wxBoxSizer* m_sizer_histogram = nullptr;
  Orvix_Histogram* m_histogram = nullptr;
  // A histogram restart is still to come: cleared by the panel when its engine starts and by
  // the behaviour when the window is maximised.
  bool m_histogram_restart_pending = true;

  // Preview controls group.
  wxBoxSizer* m_sizer_display_transform = nullptr;
  wxBoxSizer* m_sizer_display_performance = nullptr;
  wxBoxSizer* m_sizer_software_controls = nullptr;
  wxBoxSizer* m_sizer_endpoint_row = nullptr;
  wxChoice* m_choice_display_transform = nullptr;
  qvSlider* m_slider_transform_coefficient = nullptr;
  wxChoice* m_choice_brightness_16bit = nullptr;
  wxTextCtrl* m_text_transform_coefficient = nullptr;
  wxCheckBox* m_check_endpoint_control = nullptr;
  wxTextCtrl* m_text_endpoint_trim = nullptr;
  wxButton* m_button_apply_trim = nullptr;
  qvSlider* m_slider_display_performance = nullptr;
  wxCheckBox* m_check_display_performance = nullptr;
  wxTextCtrl* m_text_display_performance = nullptr;
  wxCheckBox* m_check_software_controls = nullptr;
  wxCheckBox* m_check_software_apply_saved = nullptr;
  wxBoxSizer* m_sizer_software_apply_row = nullptr;
  wxBoxSizer* m_sizer_software_gain_row = nullptr;
  qvSlider* m_slider_software_gamma = nullptr;
  wxTextCtrl* m_text_software_gamma = nullptr;
  qvSlider* m_slider_software_brightness = nullptr;
  wxTextCtrl* m_text_software_brightness = nullptr;
  qvSlider* m_slider_software_contrast = nullptr;
  wxTextCtrl* m_text_software_contrast = nullptr;
  qvSlider* m_slider_software_gain = nullptr;
  wxTextCtrl* m_text_software_gain = nullptr;

  // Main controls group.
  wxBoxSizer* m_sizer_gamma_row = nullptr;
  wxBoxSizer* m_sizer_brightness_row = nullptr;
  wxBoxSizer* m_sizer_contrast_row = nullptr;
  wxBoxSizer* m_sizer_sharpness_row = nullptr;
  qvSlider* m_slider_gamma = nullptr;
  qvTextCtrl* m_text_gamma = nullptr;
  qvSlider* m_slider_brightness = nullptr;
  qvTextCtrl* m_text_brightness = nullptr;
  qvSlider* m_slider_contrast = nullptr;
  qvTextCtrl* m_text_contrast = nullptr;
  qvSlider* m_slider_sharpness = nullptr;
  qvTextCtrl* m_text_sharpness = nullptr;

  // Colour group.
  wxBoxSizer* m_sizer_hue_row = nullptr;
  wxBoxSizer* m_sizer_saturation_row = nullptr;
  wxBoxSizer* m_sizer_wb_general_row = nullptr;
  wxBoxSizer* m_sizer_wb_red_row = nullptr;
  wxBoxSizer* m_sizer_wb_green_row = nullptr;
  wxBoxSizer* m_sizer_wb_blue_row = nullptr;
  wxBoxSizer* m_sizer_colour_temp_row = nullptr;
  wxBoxSizer* m_sizer_colour_tint_row = nullptr;
  wxBoxSizer* m_sizer_auto_wb = nullptr;
  wxBoxSizer* m_sizer_one_touch = nullptr;
  wxBoxSizer* m_sizer_ovx_auto_wb = nullptr;
  qvSlider* m_slider_hue = nullptr;
  qvTextCtrl* m_text_hue = nullptr;
  qvSlider* m_slider_saturation = nullptr;
  qvTextCtrl* m_text_saturation = nullptr;
  qvSlider* m_slider_wb_general = nullptr;
  qvTextCtrl* m_text_wb_general = nullptr;
  qvSlider* m_slider_wb_red = nullptr;
  qvTextCtrl* m_text_wb_red = nullptr;
  qvSlider* m_slider_wb_green = nullptr;
  qvTextCtrl* m_text_wb_green = nullptr;
  qvSlider* m_slider_wb_blue = nullptr;
  qvTextCtrl* m_text_wb_blue = nullptr;
  qvSlider* m_slider_colour_temp = nullptr;
  qvTextCtrl* m_text_colour_temp = nullptr;
  qvSlider* m_slider_colour_tint = nullptr;
  qvTextCtrl* m_text_colour_tint = nullptr;
  wxButton* m_button_auto_wb = nullptr;
  wxButton* m_button_one_touch = nullptr;
  wxButton* m_button_ovx_auto_wb = nullptr;
  wxCheckBox* m_check_ovx_wb_apply_saved = nullptr;
  wxCheckBox* m_check_ovx_wb_brightness = nullptr;

  // MISC group.
  wxBoxSizer* m_sizer_misc = nullptr;
  wxButton* m_button_check_version = nullptr;
  wxButton* m_button_donate = nullptr;
  wxButton* m_button_contact = nullptr;
};
