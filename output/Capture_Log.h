#pragma once
// The plain-text report every capture run leaves beside its data: the program and mode that
// recorded it, the camera and its format, how the run was set up and how it went, every camera
// control with its value, the DSLR parameters, the thermal readings, the software controls
// and the live calibration. It is meant to be read in a fixed-width font: each line is a
// label and a value, with every " = " in the same column.
//
// The capture engine creates one log with its preview, hands it the main window's tables of
// supported controls and control ranges once a camera is connected, starts its clock when
// saving starts and has it written, on the capture thread, when a run ends. The file is
//   <save folder><run folder>/<prefix>-<index of the run's last file>[__<time>]__log.txt
// and replaces an older log of that name. The log keeps no file open between runs.
//
// The tables are set on the GUI thread while no run is active. Capture_State values are each
// read once while the log is written; one that changes meanwhile shows its old or new state.

#include <chrono>
#include <cstdint>
#include <string>

#include "output/Output_Engine.h"

struct Capture_State;
struct Calibration_Selection;
struct User_Settings;

namespace Orvix {

class Cam_Processor;

class Capture_Log {
 public:
  // None of the four is owned; all must outlive the log. The save parameters are the
  // main window's: the save handler has handed its run folder and advanced index back to
  // them by the time the log is written.
  Capture_Log(Capture_State* capture_state, User_Settings* settings, Cam_Processor* processor,
              const Calibration_Selection* calibration_paths, const Output_Seams& seams = {});
  ~Capture_Log();
  Capture_Log(const Capture_Log&) = delete;
  Capture_Log& operator=(const Capture_Log&) = delete;

  // The main window's tables (output/Control_Ranges.h); until they are set, no control counts
  // as supported.
  void set_supported_flags(const uint8_t* table) { supported_flags_ = table; }
  void set_control_ranges(const int32_t* table) { control_ranges_ = table; }

  // The run starts now.
  void set_start_time();
  // Writes the log of the run that just ended. frames: the frames stored; integrated_frames:
  // frames combined per stored frame, 0 without integration; hardware_acceleration: the
  // preview draws through OpenGL; writer: the run's writer, or null. Where the writer holds
  // the log's folder open (Output_Engine::run_folder), the log is made in that folder, so
  // that it lies beside the run's files also when the folder was renamed or moved during the
  // run. Throws std::runtime_error whose text is the system's reason when the file cannot be
  // written; the log line then says it was not written.
  void write(int frames, int integrated_frames, bool hardware_acceleration,
             double average_frame_rate, Output_Engine* writer = nullptr);

  // The time part of the log's name: empty without time stamps, else "__22-17-30" or
  // "__2023-08-14__22-17-30", from the time of writing.
  std::string make_file_name();
  // The order of the colour samples in the files: "BGR" for the AVI and BMP formats, which
  // store blue first, and for processors that deliver BGR; "RGB" otherwise.
  std::string rgb_order_text();
  // The full path of the log, for the run that just ended.
  std::string log_path();
  // Its folder, ending in "/", and its name.
  std::string log_folder() const;
  std::string log_name();
  const std::string& start_text() const { return start_text_; }

  // One section each, appended to `out` in the order write puts them.
  void write_application_info(std::string& out, bool hardware_acceleration);
  void write_camera_info(std::string& out, int integrated_frames);
  void write_colour_info(std::string& out);
  void write_capture_settings(std::string& out, int frames, double average_frame_rate);
  void write_camera_settings(std::string& out);
  void write_dslr_settings(std::string& out);
  void write_thermal_controls(std::string& out);
  void write_software_controls(std::string& out);
  void write_calibration_settings(std::string& out);

  // "<label><spaces> = <value>\n" with the " = " ending in column 26; a label of 23
  // characters or more is followed by " = " directly.
  static void line(std::string& out, const std::string& label, const std::string& value);
  // A number in the stream's default form: up to six significant digits, no trailing zeros.
  static std::string number(double value);

 private:
  Capture_State* capture_state_;
  User_Settings* settings_;
  const Calibration_Selection* calibration_paths_;
  Cam_Processor* processor_;
  const uint8_t* supported_flags_ = nullptr;
  const int32_t* control_ranges_ = nullptr;
  std::chrono::steady_clock::time_point start_time_{};
  std::string start_text_;
  std::string separator_;
  File_Seam& files_;
  Output_Clock& clock_;

  void title(std::string& out, const char* text) const;
  bool supported(int32_t control) const;
  // The processor's exposure units per millisecond, 1 when it reports none.
  int64_t units_per_ms();
  // "2023/08/14 at 22:15:03" of the wall clock now plus `offset_seconds`.
  std::string date_time_text(int64_t offset_seconds);
  // A control value as the user chose to see it: as it is, or as a share of its range.
  std::string control_text(int32_t control, int32_t value) const;
};

}  // namespace Orvix
