#pragma once
// The object through which a capture engine records one run, or through which the histogram
// saves its single image. For a run it makes the folders, creates the writer of the output
// format, opens and closes its container, and offers each frame to the writer after the
// motion and time-lapse gates, counting every frame stored. Every failure throws a
// std::runtime_error whose text is complete for the user; the same text stays in
// error_text().
//
// The handler works on its own copy of the save parameters, taken at construction: the GUI
// may change its settings while the capture thread names files. The advanced file index and
// the run folder go back to the GUI's settings through hand_back() when the run is over.
//
// One thread uses a handler: the capture thread (capture form) or the histogram thread (image
// form). It reads Capture_State atomically and takes no lock.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/User_Settings.h"
#include "output/Output_Engine.h"

struct Capture_State;

namespace Orvix {

class Save_Handler {
 public:
  // Capture form. pixel_format: the engine's frame-format code (for a DSLR, 0 means the
  // camera's own raw files are kept); ser_colour_id: the SER ColorID; bit_depth 8 or 16;
  // frame_rate: frames per second, for the AVI writer's estimate. Creates no writer yet.
  Save_Handler(const User_Settings& settings, Capture_State& capture_state,
               uint16_t camera_kind, int32_t pixel_format, uint16_t width, uint16_t height,
               uint16_t channels, uint16_t ser_colour_id, uint16_t bit_depth,
               int32_t frame_rate, const Output_Seams& seams = {});
  // Image form: creates the single-image PNG writer (as_png) or TIFF writer at once.
  Save_Handler(const User_Settings& settings, uint16_t width, uint16_t height, bool as_png,
               const Output_Seams& seams = {});
  // A container that was opened and not finalised is finalised here with the frames stored,
  // so that no run leaves an unreadable file or an open one behind.
  ~Save_Handler();
  Save_Handler(const Save_Handler&) = delete;
  Save_Handler& operator=(const Save_Handler&) = delete;

  // Motion gate: the engine's detector (any type with set_frame(const uint8_t*, int) and
  // motion_detected()), not owned; null detaches it. The gate works while motion gating is
  // on: a frame without motion is dropped, or during the motion options dialog's test a
  // frame with motion.
  template <typename Detector>
  void attach_motion_detector(Detector* detector);
  void set_motion_gating(bool on) { motion_gating_ = on; }

  // Creates the save folder, the date folder and, for image formats with per-run folders,
  // the run folder (each new level with mode 0770), plus "DSLR_RAW" where a DSLR's raw
  // files are kept; sets the run folder of the save parameters.
  void build_save_path(uint16_t camera_kind);
  // Creates the writer of the output format of Capture_State and opens its container. The
  // tables are the main window's control ranges (three int32 per generic control) and
  // supported flags (one byte per generic control), for the FITS header.
  void initialise(const int32_t* control_ranges, const uint8_t* supported_flags);
  // Offer one frame; `counter` grows by one when it is stored. When the writer finds its
  // output deleted (the container, or the run's folder), nothing of the run is kept: the
  // counter and frames_stored() become 0 and the failure names what was lost. When the run's
  // folder was renamed or moved, the frames stored before stay counted, and the failure says
  // that they are in it under its new name. When frame files of the run went meanwhile, the
  // counter and frames_stored() lose the frames whose files are no longer there.
  void save_frame8(const uint8_t* frame, int32_t& counter);
  void save_frame16(const uint16_t* frame, int32_t& counter);
  // Closes the container. `frames_saved` becomes the number of frames the file keeps: 0
  // when the container was deleted during the run.
  void finalise(int32_t& frames_saved);
  // Image form: writes the single image.
  void save_image(const uint8_t* image);
  // Lengthens the prefix (such as "_master") and has the writer take its names again.
  void append_to_base_name(const std::string& suffix);
  // The DSLR raw file path of the next exposure; empty without a writer.
  std::string get_raw_file_name();

  // Frames the AVI writer reserves its indexes for: the run's frame limit, its duration at
  // the frame rate or its time-lapse count, plus 200; 0 for manual runs.
  int32_t avi_frame_estimate() const;

  const User_Settings& save_parameters() const { return parameters_; }
  // Writes the advanced file index and the run folder back into `settings`.
  void hand_back(User_Settings& settings) const;
  const std::string& error_text() const { return error_text_; }
  int32_t frames_stored() const { return frames_stored_; }
  Output_Engine* writer() const { return writer_.get(); }

 private:
  struct Motion_Gate {
    void* detector = nullptr;
    void (*stage)(void* detector, const uint8_t* frame, int channels) = nullptr;
    bool (*verdict)(void* detector) = nullptr;
  };

  User_Settings parameters_;
  Capture_State* capture_state_ = nullptr;
  Motion_Gate motion_gate_;
  std::string error_text_;
  std::unique_ptr<Output_Engine> writer_;
  int32_t pixel_format_ = 0;
  int32_t frame_rate_ = 0;
  bool motion_gating_ = false;
  uint16_t width_ = 0;
  uint16_t height_ = 0;
  uint16_t channels_ = 0;
  uint16_t ser_colour_id_ = 0;
  uint16_t bit_depth_ = 0;
  uint16_t camera_kind_ = 0;
  bool restart_interval_ = true;
  std::chrono::steady_clock::time_point interval_start_;
  const int32_t* control_ranges_ = nullptr;
  const uint8_t* supported_flags_ = nullptr;
  Output_Seams seams_;
  Output_Clock& clock_;
  int32_t frames_stored_ = 0;
  // The frames the run had stored when its folder was found gone from its path, where the
  // file system does not tell a move from a deletion; -1 before.
  int32_t frames_before_missing_ = -1;
  bool container_open_ = false;
  std::vector<uint8_t> motion_bytes_;  // 16-bit frames as the detector's 8-bit view

  [[noreturn]] void fail();
  [[noreturn]] void fail_folder(const std::string& path, int error);
  void make_folder(const std::string& path, unsigned mode, bool set_mode,
                   const char* created_line);
  std::unique_ptr<Output_Engine> create_writer(int32_t format);
  bool passes_gates(const uint8_t* frame8, const uint16_t* frame16);
  void stored(int32_t& counter);
  void report_write_failure(int32_t& counter);
  // The writer's output is gone: no frame of the run is kept, and no container is left to
  // close.
  void output_lost(int32_t& counter);
  // The failure text of a run whose folder was renamed or moved after `frames` were saved.
  std::string folder_moved_text(int32_t frames) const;
  std::string folder_missing_text(int32_t frames) const;
  std::string save_folder_text() const;
};

template <typename Detector>
void Save_Handler::attach_motion_detector(Detector* detector) {
  if (!detector) {
    motion_gate_ = {};
    return;
  }
  motion_gate_.detector = detector;
  motion_gate_.stage = [](void* d, const uint8_t* frame, int channels) {
    static_cast<Detector*>(d)->set_frame(frame, channels);
  };
  motion_gate_.verdict = [](void* d) { return static_cast<Detector*>(d)->motion_detected(); };
}

}  // namespace Orvix
