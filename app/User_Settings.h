#pragma once
// The records of the user's persistent options that the main window owns: the options of the
// main settings file (`User_Settings`, ending with the FITS keyword lists), the connection
// monitor's settings, and the few settings the window keeps itself. Settings_File.h moves them
// between these records and the file.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// The user's FITS header keywords: 14 standard entries whose values the user fills in and 32
// free keyword/value pairs. "Not Set" marks an entry that is not in use. Kept in two files of
// the configuration folder, "orvix_fits_metadata.conf" and "orvix_fits_metadata_custom.conf".
struct Fits_Metadata {
  Fits_Metadata() { reset_keywords(); }

  // Empties the four working lists, fills `standard_names` and sets the two counts.
  void reset_keywords();

  // Fills the working lists from both files: always `standard_count` standard and
  // `custom_count` custom entries. A missing file gives that list its defaults silently; a
  // file that is there but cannot be read or parsed does the same and is moved aside (logged,
  // see `keep_unreadable_file`). A missing entry in a readable file becomes empty and is
  // reported. Never throws for file problems.
  void load_fits_metadata();

  // Writes both files from the working lists, creating the configuration folder (mode 0700)
  // when missing. Logs and rethrows on failure.
  void save_fits_metadata() const;

  std::vector<std::string> keywords;
  std::vector<std::string> values;
  std::vector<std::string> custom_keywords;
  std::vector<std::string> custom_values;
  std::vector<std::string> standard_names;
  int32_t standard_count = 14;
  int32_t custom_count = 32;

  bool operator==(const Fits_Metadata&) const = default;
};

// The user's options of the main settings file. Copying the record copies every field, the
// keyword lists included (the capture and calibration dialogs work on copies).
struct User_Settings {
  // Stores the default of every field except `path` (kept, so that the default data folder
  // chosen by a failed read survives) and `fits_metadata`.
  void reset_defaults();
  void assign(const User_Settings& other) { *this = other; }

  std::string path;  // top-level save folder; empty means $HOME/Orvix_DATA
  // Folder of the latest capture run below `path`: "/" + date, or "/" + date + "/" + run
  // name with per-run folders. Set by the save handler for each run; not stored.
  std::string run_folder;
  std::string text_1, text_2;  // kept in memory only
  std::string prefix = "Object_Name";
  std::string extension = ".tiff";
  std::string text_3, text_4, text_5;  // kept in memory only
  std::string observer_name = "Observer Name";
  std::string telescope_name = "Telescope Name";
  std::string camera_name = "Camera Name";

  int32_t fits_colour_type = 0;
  int32_t file_extension = 0;
  int32_t index = 1;
  int32_t snapshot_index = 1;
  int32_t snapshot_format = 4;
  int32_t save_directory_option = 0;
  int32_t save_options_16bit = 0;
  int32_t save_options_8bit = 4;
  int32_t run_duration_tlaps_frames = 100;
  int32_t run_duration_frames = 100;
  int32_t run_duration_tlaps_min = 0;
  int32_t run_duration_min = 0;
  int32_t run_duration_sec = 30;
  int32_t run_duration_opt = 0;
  int32_t int_1 = 30;  // kept in memory only
  int32_t avi_frame_rate = 30;
  int32_t int_2 = 0, int_3 = 0;  // kept in memory only
  int32_t save_16bit_map = 1;
  int32_t start_size_x = 1120;
  int32_t start_size_y = 690;
  int32_t saturation_colour_red = 255;
  int32_t saturation_colour_green = 0;
  int32_t saturation_colour_blue = 0;
  int32_t reticle_colour_red = 0;
  int32_t reticle_colour_green = 255;
  int32_t reticle_colour_blue = 0;
  int32_t type = 0;  // reticle shape
  int32_t dslr_save = 1;
  int32_t bulb_time = 30;
  int32_t control_area_size_x = 356;
  int32_t control_gl_pan_speed = 1;
  int32_t font_size = 0;
  int32_t calibration_frame_format = 0;
  int32_t uvc_start_delay = 0;  // whole seconds the UVC engine waits before its first pass; not stored

  double run_duration_tlaps_sec = 30.0;

  bool timestamp_toggle = true;
  bool auto_minimise = false;  // last state of the capture dialog's option; not stored
  bool save_directory_toggle = true;
  bool timestamp_std = true;
  bool timestamp_adv = false;
  bool start_size_auto = true;
  bool auto_ctrl_group = false;
  bool ser_time_stamps = true;
  bool flag_2 = false;  // kept in memory only
  bool start_maximised = true;
  bool version_check = true;
  bool display_units = false;
  bool control_gl_pan_mode = false;
  bool fix_timeouts = true;
  bool startup_size = true;

  Fits_Metadata fits_metadata;

  bool operator==(const User_Settings&) const = default;
};

// The connection monitor's settings (section Connection_Monitor of the main settings file).
struct Monitor_Settings {
  void reset_defaults() { *this = Monitor_Settings{}; }

  int32_t timeout_long = 20;        // seconds
  int32_t timeout_short = 8;        // seconds
  int32_t timeout_connection = 30;  // seconds, -1 never
  int32_t timeout_frame_count = 3;
  int32_t monitor_support = 2;  // advice code of the connected camera; not stored
  bool timeout_adaptive = true;
  bool monitor_setting = true;  // working copy of primary_state; not stored
  bool primary_state = true;

  bool operator==(const Monitor_Settings&) const = default;
};

// Settings the main window holds itself: the V4L2 stream-buffer choice and the preview mode,
// which the preview thread reads while the GUI may change it.
struct Window_Settings {
  void reset_defaults() {
    v4l2_buffer_count = 32;
    v4l2_buffer_save = true;
    preview_mode.store(0);
  }

  int32_t v4l2_buffer_count = 32;
  bool v4l2_buffer_save = true;
  std::atomic<int32_t> preview_mode{0};  // 0 SDL renderer in a native child window, 1 OpenGL canvas
};
