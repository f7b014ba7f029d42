#include "ui/UI__Orvix_Capture.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <thread>

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/splash.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "app/Debug_Log.h"
#include "app/Dialog_Seam.h"
#include "app/Log_Line.h"
#include "app/OvxTimer.h"
#include "app/Settings_File.h"
#include "camera/Cam_Processor.h"
#include "display/Orvix_Histogram.h"
#include "display/qvPanel_Preview.h"
#include "display/qvSlider.h"
#include "display/qvTextCtrl.h"
#include "engine/Pixel_Lookup_Tables.h"
#include "engine/capture/Video_Engine.h"
#include "ui/Main_Window_Ids.h"
#include "ui/Main_Window_Images.h"
#include "ui/Primary_UI_Ids.h"
#include "ui/Version_Check.h"

namespace {

wxBitmap png_bitmap(const unsigned char* data, size_t size) {
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  return wxBitmap::NewFromPNGData(data, size);
}

void fill_choice(wxChoice* choice, std::initializer_list<const char*> items, int selection) {
  if (!choice) return;
  choice->Clear();
  for (const char* item : items) choice->Append(wxString::FromUTF8(item));
  if (selection >= 0 && selection < static_cast<int>(choice->GetCount()))
    choice->SetSelection(selection);
}

void enable(wxWindow* window, bool on) {
  if (window) window->Enable(on);
}

void set_text(wxTextCtrl* box, const char* text) {
  if (box) box->ChangeValue(wxString::FromUTF8(text));
}

}  // namespace

UI__Orvix_Capture::Profile_Factory& UI__Orvix_Capture::profile_factory() {
  static Profile_Factory factory = [](UI__Orvix_Capture& window) -> std::unique_ptr<Profile_Choice_Source> {
    return window.open_profile_choice_source();
  };
  return factory;
}

UI__Orvix_Capture::Version_Check_Factory& UI__Orvix_Capture::version_check_factory() {
  static Version_Check_Factory factory = [](const std::string& title, bool* version_check,
                                            bool* exit_request, int mode) {
    return std::make_unique<Version_Check>(title, version_check, exit_request, mode);
  };
  return factory;
}

UI__Orvix_Capture::UI__Orvix_Capture(const std::string& title_text)
    : Orvix_Primary_UI(wxString::FromUTF8(title_text), &capture_state, &user_settings) {
  // The records start at their reset values; the window's own members at their initialisers.
  capture_state.reset();
  user_settings.fits_metadata.reset_keywords();
  user_settings.reset_defaults();
  monitor_settings.reset_defaults();
  window_settings.reset_defaults();
  calibration_flags = Calibration_Flags{};

  title = title_text;
  SetIcon([] {
    wxIcon icon;
    icon.CopyFromBitmap(png_bitmap(main_window_icon_png, main_window_icon_png_size));
    return icon;
  }());

  load_user_settings();
  open_debug_log_if_enabled();

  control_supported.fill(false);
  control_limits.fill(Control_Limits{});

  exposure_timer = std::make_unique<OvxTimer>(this, Main_Id::timer_exposure);
  monitor_timer = std::make_unique<OvxTimer>(this, Main_Id::timer_monitor);
  progress_pulse_timer = std::make_unique<OvxTimer>(this, Main_Id::timer_progress);

  try {
    build_layout(&window_settings.preview_mode);
  } catch (const std::exception&) {
    show_message(
        "Critical Error\n\nThe application has not been able to determine the correct preview "
        "mode. Try deleting the configuration files located at:\n\n$HOME/.Orvix\n\nIf this "
        "error continues please contact the software developer.",
        "Critical Error", Dialog_Icon::error, nullptr);
    log_line("[UI] Unable to determine the correct preview mode, application closing", 31);
    construction_failed_ = true;
    Destroy();
    return;
  }
  set_tooltips();
  set_initial_state();
  refresh_dslr_controls();

  if (!run_version_check()) {
    construction_failed_ = true;
    Destroy();
    return;
  }
  show_splash();

  if (m_status_bar) {
    m_status_bar->SetStatusText(
        "CORES: " + std::to_string(std::thread::hardware_concurrency()), 1);
  }
  if (file_log) check_menu(Primary_Id::menu_debugging_mode, true);
  log_line("[MAIN] Constructed Main Application", 33);
}

UI__Orvix_Capture::~UI__Orvix_Capture() {
  log_line("[MAIN] Destroyed Main Application", 34);
  // No timer may post to a window that is going away.
  for (auto* timer : {&exposure_timer, &progress_pulse_timer, &cooler_timer, &monitor_timer})
    if (*timer) (*timer)->shutdown();
  capture_card_answers.close();
  // A capture thread still running is ended and joined before its engine and processor go.
  if (engine_thread && engine_thread->joinable()) {
    if (processor) {
      try {
        processor->end_camera_loop(false);
      } catch (const std::exception& e) {
        log_line(std::string("[MAIN] Unable to end camera loop: ") + e.what(), 31);
      }
    }
    capture_state.loop_running = false;
    engine_thread->join();
  }
  engine_thread.reset();
  // The histogram's thread reads the engine's frames: it ends before the engine goes.
  if (m_histogram) m_histogram->stop();
  engine.reset();
  processor.reset();
}

std::string UI__Orvix_Capture::top_level_folder() const {
  return user_settings.path.empty() ? default_data_directory() : user_settings.path;
}

void UI__Orvix_Capture::load_user_settings() {
  log_line("[MAIN] Attempting to load user supplied defaults", 37);
  bool loaded = false;
  std::string error;  // the system's reason of a failed read, in parentheses
  // Starts from the defaults again after a failed read; the reader chose the default folder.
  const auto apply_defaults = [&] {
    error = errno ? std::string(" (") + std::strerror(errno) + ")" : "";
    const std::string path = user_settings.path;
    user_settings.reset_defaults();
    user_settings.path = path;
    monitor_settings.reset_defaults();
    window_settings.reset_defaults();
  };
  const std::string defaults_applied =
      "A reasonable set of defaults have been applied, please check the main options to make "
      "sure that they are appropriate.\n\nIf you continue to receive this message then run the "
      "software in debugging mode for diagnostic information.";
  try {
    load_main_settings(user_settings, monitor_settings, window_settings);
    loaded = true;
  } catch (const Settings_File_Unreadable& e) {
    // Not a first run: the user's file is there but unusable. Say so, and where it is kept.
    apply_defaults();
    const std::string kept = e.kept_as().empty() ? "It could not be moved aside."
                                                 : "It has been kept as " + e.kept_as() + ".";
    show_message("Main configuration could not be read.\n\n" + std::string(e.what()) + error +
                     "\n\n" + kept + " " + defaults_applied,
                 "Warning", Dialog_Icon::exclamation, static_cast<wxWindow*>(this));
    log_line(std::string("[UI] Unable to load user config, the exact error is: ") + e.what() + error, 31);
  } catch (const std::exception& e) {
    apply_defaults();
    show_message("Main configuration has not been loaded.\n\nThis is normal for the first run of the "
                 "software. " + defaults_applied,
                 "Information", Dialog_Icon::information, static_cast<wxWindow*>(this));
    log_line(std::string("[UI] Unable to load user config, the exact error is: ") + e.what() + error, 31);
    first_run = true;
  }
  if (loaded) {
    // The values read (with defaults only for keys the file lacked) are written back once
    // the first-run fix has run. When that cannot be written, they stay in force all the
    // same: a failed write is no reason to drop what was read.
    if (user_settings.fix_timeouts) {
      try {
        save_main_settings(user_settings, monitor_settings, window_settings);
      } catch (const std::exception&) {
        log_line("[MAIN] Unable to save configuration", 31);
      }
    }
    log_line("[MAIN] Successfully loaded main config", 37);
  }
  try {
    user_settings.fits_metadata.load_fits_metadata();
  } catch (const std::exception& e) {
    show_message(std::string("Error reading fits metadata information.\n\n") + e.what(), "Error",
                 Dialog_Icon::error, static_cast<wxWindow*>(this));
    log_line(std::string("[UI] Unable to load FITS metadata, the exact error is: ") + e.what(), 31);
  }
}

void UI__Orvix_Capture::open_debug_log_if_enabled() {
  if (!file_log) return;
  // The log goes into the top-level folder, which may not exist yet on a first run.
  create_top_level_folder();
  open_debug_log(top_level_folder(), static_cast<wxWindow*>(this));
}

void UI__Orvix_Capture::create_top_level_folder() {
  const std::string path = top_level_folder();
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) return;
  if (std::filesystem::create_directories(path, ec)) {
    // Only what the program creates gets the private mode.
    ::chmod(path.c_str(), 0700);
    log_line("[MAIN]: Created the top level directory: " + path, 37);
  } else if (ec) {
    log_line("[MAIN] Unable to create the top level directory: " + ec.message() + " - " +
                 user_settings.text_1,
             31);
  }
}

wxMenuItem* UI__Orvix_Capture::menu_item(int id) const {
  wxMenuBar* bar = GetMenuBar();
  return bar ? bar->FindItem(id) : nullptr;
}

void UI__Orvix_Capture::check_menu(int id, bool on) {
  if (wxMenuItem* item = menu_item(id); item && item->IsCheckable()) item->Check(on);
}

void UI__Orvix_Capture::enable_menu(int id, bool on) {
  if (wxMenuItem* item = menu_item(id)) item->Enable(on);
}

void UI__Orvix_Capture::set_initial_state() {
  namespace id = Primary_Id;
  capture_state.saturation_colour_red = user_settings.saturation_colour_red;
  capture_state.saturation_colour_green = user_settings.saturation_colour_green;
  capture_state.saturation_colour_blue = user_settings.saturation_colour_blue;
  capture_state.reticle_colour_red = user_settings.reticle_colour_red;
  capture_state.reticle_colour_green = user_settings.reticle_colour_green;
  capture_state.reticle_colour_blue = user_settings.reticle_colour_blue;

  fill_choice(m_choice_brightness_16bit, {"Not Active", "2", "4", "6", "8", "12", "16", "24", "32", "64"}, 0);
  set_text(m_text_display_scale, "100 %");
  if (m_slider_display_scale) m_slider_display_scale->SetValue(100);
  fill_choice(m_choice_frame_integration,
              {"NONE", "x2", "x4", "x8", "x10", "x15", "x20", "x50", "x100", "x150", "x200", "x250"}, 0);
  enable(m_choice_frame_integration, true);
  fill_choice(m_choice_display_transform, {"Clipping", "LINEAR", "ArcSinH", "ArcSinH of the ArcSinH"}, 1);
  fill_choice(m_choice_shutter_mode, {"MANUAL", "AUTO"}, 0);
  fill_choice(m_choice_temperature_sensor, {"0"}, 0);
  fill_choice(m_choice_bayer_pattern, {"RGGB", "BGGR", "GBRG", "GRBG"}, -1);
  fill_choice(m_choice_debayer_algorithm,
              {"Nearest Neighbour", "Bilinear Interpolation", "HQ Linear Interpolation", "AHD (Quality / Slow)"}, 0);
  enable(m_choice_debayer_algorithm, true);
  fill_choice(m_choice_display_scale,
              {"FIT", "25%", "50%", "75%", "100%", "150%", "200%", "250%", "300%"}, 0);
  enable(m_choice_display_scale, false);
  fill_choice(m_choice_exposure_mode, {"Frame Mode (Trigger)", "Video Mode"}, 1);
  fill_choice(m_choice_debayer_mode, {"Debayer: Full", "Debayer: None", "Colour Display / RAW Out"}, -1);
  fill_choice(m_choice_cooler_update, {"1 second", "5 seconds", "10 seconds", "30 seconds"}, 2);
  fill_choice(m_choice_exposure_delay,
              {"No Delay", "1s", "2s", "5s", "10s", "15s", "30s", "60s", "Stop Exposing"}, 0);
  enable(m_button_expose_now, false);
  enable(m_check_software_apply_saved, false);

  if (m_choice_debayer_mode) {
    switch (capture_state.output_mode.load()) {
      case 2: m_choice_debayer_mode->SetSelection(0); break;
      case 0: m_choice_debayer_mode->SetSelection(1); break;
      case 1: m_choice_debayer_mode->SetSelection(2); break;
      default: break;
    }
  }
  if (m_check_ovx_wb_brightness) m_check_ovx_wb_brightness->SetValue(capture_state.ovx_wb_brightness);
  refresh_output_mode_text();
  enable(m_check_bayer_auto, true);
  enable(m_choice_debayer_mode, true);

  fill_choice(m_choice_16bit_mapping, {"Map to Lower", "Map to Upper"}, user_settings.save_16bit_map);
  set_text(m_text_bulb, "Not Active");
  if (m_slider_display_performance) m_slider_display_performance->SetValue(0);
  capture_state.display_performance = 1;
  set_text(m_text_display_performance, "Max Quality");

  monitor_settings.monitor_setting = monitor_settings.primary_state;

  for (int item : {id::menu_apply_flat_live, id::menu_capture_flats, id::menu_load_master_flat,
                   id::menu_apply_dark_live, id::menu_capture_dark, id::menu_load_master_dark,
                   id::menu_capture_bias})
    enable_menu(item, false);
  check_menu(id::menu_apply_dark_live, false);
  check_menu(id::menu_apply_flat_live, false);

  check_menu(id::menu_saturation_red, saturation_colour_is(0));
  check_menu(id::menu_saturation_green, saturation_colour_is(1));
  check_menu(id::menu_saturation_blue, saturation_colour_is(2));
  check_menu(id::menu_show_saturation, false);
  check_menu(id::menu_reticle_red, reticle_colour_is(0));
  check_menu(id::menu_reticle_green, reticle_colour_is(1));
  check_menu(id::menu_reticle_blue, reticle_colour_is(2));
  check_menu(id::menu_show_reticle, false);

  check_menu(id::menu_filter_exposure_ratios, true);
  enable_menu(id::menu_filter_wheel_configuration, false);
  enable_menu(id::menu_filter_wheel_connect, true);
  enable_menu(id::menu_filter_wheel_disconnect, false);
  enable_menu(id::menu_filter_exposure_ratios, false);

  check_menu(id::menu_remember_startup_size, user_settings.start_size_auto);
  check_menu(id::menu_remember_control_area, user_settings.auto_ctrl_group);
  enable_menu(id::menu_master_reset, false);

  sync_font_size_menu();

  check_menu(id::menu_units_percentage, user_settings.display_units);
  check_menu(id::menu_units_native, !user_settings.display_units);
  log_line(user_settings.display_units ? "[MAIN] Units are in percentages" : "[MAIN] Units are native", 37);

  set_connection_monitor_label(monitor_settings.monitor_setting);

  int32_t reticle = user_settings.type;
  int reticle_item = id::menu_reticle_edge_centre;
  switch (reticle) {
    case 0: reticle_item = id::menu_reticle_concentric; break;
    case 1: reticle_item = id::menu_reticle_crosshair; break;
    case 2: reticle_item = id::menu_reticle_thirds; break;
    case 4: reticle_item = id::menu_reticle_perimeter; break;
    default: reticle = 3; break;
  }
  for (int item : {id::menu_reticle_concentric, id::menu_reticle_edge_centre, id::menu_reticle_perimeter,
                   id::menu_reticle_crosshair, id::menu_reticle_thirds})
    check_menu(item, item == reticle_item);
  capture_state.reticle_type = reticle;

  if (window_settings.preview_mode.load() != 0) check_menu(id::menu_hardware_acceleration, true);

  set_capture_controls_enabled(false, camera_kind);
  update_transform_coefficient_controls();

  enable(m_button_hflop, false);
  enable(m_button_vflip, false);
  if (m_check_bayer_auto) m_check_bayer_auto->SetValue(true);
  capture_state.monitor_frame_limit = monitor_settings.timeout_frame_count;
  capture_state.v4l2_buffer_count = window_settings.v4l2_buffer_save ? window_settings.v4l2_buffer_count : 32;

  enable(m_choice_bayer_pattern, true);
  enable(m_choice_binning, true);
  if (m_check_greyscale) m_check_greyscale->SetValue(false);
  for (wxWindow* w : std::initializer_list<wxWindow*>{
           m_slider_software_gamma, m_slider_software_brightness, m_slider_software_contrast,
           m_slider_software_gain, m_text_software_gain, m_text_software_gamma,
           m_text_software_contrast, m_text_software_brightness})
    enable(w, false);

  fill_choice(m_choice_dslr_processing, {"Active", "Inactive"}, capture_state.dslr_processing ? 0 : 1);

  create_top_level_folder();
  build_profile_list();
}

void UI__Orvix_Capture::sync_font_size_menu() {
  namespace id = Primary_Id;
  int item = id::menu_font_small;
  const char* text = "[MAIN] Font size is Small";
  switch (user_settings.font_size) {
    case 1: item = id::menu_font_medium; text = "[MAIN] Font size is Medium"; break;
    case 2: item = id::menu_font_large; text = "[MAIN] Font size is Large"; break;
    case 3: item = id::menu_font_largest; text = "[MAIN] Font size is Largest"; break;
    default: break;
  }
  for (int each : {id::menu_font_small, id::menu_font_medium, id::menu_font_large, id::menu_font_largest})
    check_menu(each, each == item);
  log_line(text, 37);
}

void UI__Orvix_Capture::refresh_profile_choice(Profile_Choice_Source& store) {
  const int count = store.populate_profile_choice(m_choice_profile);
  wxButton* const buttons[] = {m_button_profile_manage, m_button_profile_load, m_button_profile_save};
  if (count > 0) {
    const bool selected = m_choice_profile && m_choice_profile->GetSelection() != wxNOT_FOUND;
    for (wxButton* b : buttons) enable(b, selected);
    return;
  }
  for (wxButton* b : buttons) enable(b, false);
  if (m_choice_profile) {
    m_choice_profile->Append("No Profiles Defined");
    m_choice_profile->SetSelection(m_choice_profile->GetCount() - 1);
  }
}

void UI__Orvix_Capture::build_profile_list() {
  try {
    std::unique_ptr<Profile_Choice_Source> store = profile_factory()(*this);
    if (!store) throw std::runtime_error("no profile store");
    refresh_profile_choice(*store);
  } catch (const std::exception&) {
    if (m_choice_profile) {
      m_choice_profile->Append(first_run ? "No Profiles Defined" : "Database Error");
      m_choice_profile->SetSelection(0);
    }
  }
}

bool UI__Orvix_Capture::run_version_check() {
  bool exit_request = false;
  std::unique_ptr<Version_Check> check =
      version_check_factory()("Auto Version Check", &user_settings.version_check, &exit_request, 0);
  check_menu(Primary_Id::menu_version_check_auto, user_settings.version_check);
  if (exit_request) return false;
  try {
    save_main_settings(user_settings, monitor_settings, window_settings);
  } catch (const std::exception&) {
    log_line("[MAIN] Unable to save configuration", 31);
  }
  return true;
}

void UI__Orvix_Capture::show_splash() {
  const wxBitmap image = png_bitmap(main_window_splash_png, main_window_splash_png_size);
  if (!image.IsOk()) return;
  // The splash window deletes itself when its time is up.
  new wxSplashScreen(image, wxSPLASH_CENTRE_ON_SCREEN | wxSPLASH_TIMEOUT, 3500, nullptr, wxID_ANY,
                     wxDefaultPosition, wxDefaultSize, wxSIMPLE_BORDER | wxSTAY_ON_TOP);
}

void UI__Orvix_Capture::refresh_controls_layout() {
  if (!m_panel_controls) return;
  m_panel_controls->Freeze();
  m_panel_controls->SetVirtualSize(m_panel_controls->GetBestVirtualSize());
  if (m_sizer_control_column) m_sizer_control_column->Layout();
  m_panel_controls->Thaw();
}

void UI__Orvix_Capture::enable_flip_buttons() {
  enable(m_button_hflop, true);
  enable(m_button_vflip, true);
}

void UI__Orvix_Capture::clear_flip() {
  if (capture_state.flip_mode.load() == 0) return;
  flip_changed = false;
  capture_state.flip_mode = 0;
  request_control(41);
}

namespace {
bool colour_is(int kind, int32_t red, int32_t green, int32_t blue) {
  switch (kind) {
    case 0: return red == 255 && green == 0 && blue == 0;
    case 1: return red == 0 && green == 255 && blue == 0;
    case 2: return red == 0 && green == 0 && blue == 255;
    default: return false;
  }
}
}  // namespace

bool UI__Orvix_Capture::saturation_colour_is(int kind) const {
  return colour_is(kind, user_settings.saturation_colour_red, user_settings.saturation_colour_green,
                   user_settings.saturation_colour_blue);
}

bool UI__Orvix_Capture::reticle_colour_is(int kind) const {
  return colour_is(kind, user_settings.reticle_colour_red, user_settings.reticle_colour_green,
                   user_settings.reticle_colour_blue);
}

void UI__Orvix_Capture::hide_control_rows() {
  for (wxSizer* row : std::initializer_list<wxSizer*>{
           m_sizer_gain_row, m_sizer_black_level_row, m_sizer_exposure_row, m_sizer_exposure_scale_row,
           m_sizer_exposure_mode_row, m_sizer_exposure_progress, m_sizer_auto_exposure,
           m_sizer_exposure_one_touch, m_sizer_auto_gain, m_sizer_gain_one_touch, m_sizer_binning_row,
           m_sizer_integration_row, m_sizer_16bit_mapping_row, m_sizer_bulb_row, m_sizer_shutter_buttons,
           m_sizer_live_view_row, m_sizer_battery_adc, m_sizer_iso_row, m_sizer_fstop_row,
           m_sizer_dslr_wb_row, m_sizer_colour_mode_row, m_sizer_power_saving_row,
           m_sizer_capture_target_row, m_sizer_gamma_row, m_sizer_brightness_row, m_sizer_contrast_row,
           m_sizer_sharpness_row, m_sizer_hue_row, m_sizer_saturation_row, m_sizer_wb_general_row,
           m_sizer_wb_red_row, m_sizer_wb_green_row, m_sizer_wb_blue_row, m_sizer_colour_temp_row,
           m_sizer_colour_tint_row, m_sizer_auto_wb, m_sizer_one_touch, m_sizer_usb,
           m_sizer_usb_bandwidth_row, m_sizer_usb_speed_row, m_sizer_roi, m_sizer_fast_preview,
           m_sizer_fast_preview_row, m_sizer_shutter_row, m_sizer_expose_now, m_sizer_temperature,
           m_sizer_cooler_update, m_sizer_cooler_state, m_sizer_target_temperature,
           m_sizer_cooler_power, m_sizer_cooling_fan, m_sizer_dew_heater})
    if (row) row->ShowItems(false);
  if (m_button_custom_resolution) m_button_custom_resolution->Hide();
  if (m_button_one_touch) m_button_one_touch->Hide();
}

void UI__Orvix_Capture::refresh_support_flag(int generic_number) {
  if (!processor || generic_number < 0 || generic_number >= static_cast<int>(control_supported.size()))
    return;
  control_supported[generic_number] =
      processor->is_control_supported(processor->map_control_id(generic_number));
  if (generic_number == 36) refresh_controls_layout();
}

void UI__Orvix_Capture::refresh_16bit_flags() {
  const bool deep = processor && processor->is_16bit_format();
  control_supported[39] = deep;
  control_supported[40] = deep && camera_kind != 3 && camera_kind != 4;
}

bool UI__Orvix_Capture::discover_dslr_parameter(int32_t parameter_index) {
  if (!processor) return false;
  try {
    processor->discover_parameter(parameter_index);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

unsigned long UI__Orvix_Capture::preview_window_id() {
  if (window_settings.preview_mode.load() != 0 || !m_preview_panel) return 0;
  m_preview_panel->Show();
  preview_native_id_ = native_window_id(m_preview_panel);
  return preview_native_id_;
}

int UI__Orvix_Capture::exposure_ms_plus(int n) const {
  int32_t units = processor ? processor->exposure_units_per_ms() : 1;
  if (units <= 0) units = 1;
  return n + static_cast<int>(capture_state.exposure.load() / units);
}

void UI__Orvix_Capture::refresh_dslr_controls() {}
