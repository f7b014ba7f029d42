/*
 * Takes a capture run from its settings to files on disk: it makes the folders, picks the writer
 * for the chosen format, decides which frames are kept and turns failures into exceptions that
 * carry the user's message. For a run, build_save_path comes first, because it sets the run folder
 * in the parameters_ the writers are built from; initialise then creates and opens the writer, the
 * save_frame methods feed it, and finalise closes it. A handler for a single image gets its writer
 * in the constructor and uses save_image. Writers report through the shared error_text_, which is
 * often extended before fail throws it.
 */
#include "output/Save_Handler.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <stdexcept>

#include "app/Capture_State.h"
#include "app/Log_Line.h"
#include "app/Text_Routines.h"
#include "camera/Camera_Types.h"
#include "engine/Motion_Settings.h"
#include "output/AVI_Processor.h"
#include "output/BMP_Processor.h"
#include "output/FITS_Processor.h"
#include "output/PNG_Processor.h"
#include "output/SER_Processor.h"
#include "output/TIFF_Processor.h"

namespace Orvix {
namespace {

constexpr int32_t mode_timelapse = 2;

// These numbers are the ones create_writer answers with the BMP, TIFF, FITS and PNG writers, and
// the two lists must agree. AVI (0 and 1) and SER (3) are left out, so their files go straight
// into the date folder.
bool is_image_format(int32_t format) {
  return format == 2 || format == 4 || format == 5 || format == 6;
}

// A path for the user's message: in double quotes, with every double quote and ampersand
// in it preceded by an ampersand.
std::string quoted_path(const std::string& path) {
  std::string text = "\"";
  for (char c : path) {
    if (c == '"' || c == '&') text += '&';
    text += c;
  }
  return text + "\"";
}

// Pads so that names sort by time: 7 becomes "07".
std::string two_digits(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

}  // namespace

Save_Handler::Save_Handler(const User_Settings& settings, Capture_State& capture_state,
                           uint16_t camera_kind, int32_t pixel_format, uint16_t width,
                           uint16_t height, uint16_t channels, uint16_t ser_colour_id,
                           uint16_t bit_depth, int32_t frame_rate, const Output_Seams& seams)
    : parameters_(settings),
      capture_state_(&capture_state),
      pixel_format_(pixel_format),
      frame_rate_(frame_rate),
      width_(width),
      height_(height),
      channels_(channels),
      ser_colour_id_(ser_colour_id),
      bit_depth_(bit_depth),
      camera_kind_(camera_kind),
      seams_(seams),
      clock_(seams.clock ? *seams.clock : system_output_clock()) {
  // The first time-lapse interval runs from construction, so the first frame is not kept until one
  // interval has passed.
  interval_start_ = clock_.steady_now();
  log_line("[SAVE_HANDLER] Constructed Save Handler, constructor 1", 33);
}

Save_Handler::Save_Handler(const User_Settings& settings, uint16_t width, uint16_t height,
                           bool as_png, const Output_Seams& seams)
    : parameters_(settings),
      width_(width),
      height_(height),
      channels_(3),
      bit_depth_(8),
      seams_(seams),
      clock_(seams.clock ? *seams.clock : system_output_clock()) {
  interval_start_ = clock_.steady_now();
  try {
    if (as_png)
      writer_ = std::make_unique<PNG_Processor>(parameters_, width, height, error_text_, seams_);
    else
      writer_ = std::make_unique<TIFF_Processor>(parameters_, width, height, error_text_, seams_);
  } catch (const std::exception& e) {
    error_text_ = e.what();
    // The destructor does not run for a constructor that throws and no handler is left to ask, so
    // the exception has to carry the text.
    throw std::runtime_error(error_text_);
  }
  log_line("[SAVE_HANDLER] Constructed Save Handler, constructor 3", 33);
}

Save_Handler::~Save_Handler() {
  // Reached when the run ended without finalise. A failure is only logged, because throwing from a
  // destructor would end the program.
  if (writer_ && container_open_) {
    const std::string name = writer_->get_container_name();
    log_line_value("[SAVE_HANDLER] Finalising the " + name + " container, frames stored: ",
                   frames_stored_, 35);
    if (!writer_->close(frames_stored_))
      log_line("[SAVE_HANDLER] Unable to finalise the " + name + " container: " + error_text_,
               31);
  }
  // Destroyed here, while error_text_ and parameters_, to which the writer was given references,
  // still exist.
  writer_.reset();
  log_line("[SAVE_HANDLER] Destroyed Save Handler", 34);
}

void Save_Handler::fail() { throw std::runtime_error(error_text_); }

std::string Save_Handler::save_folder_text() const {
  return normalised_save_folder(parameters_.path) + parameters_.run_folder;
}

// The handler and its writers work on a copy of the settings; this returns the two values that
// have to outlive it.
void Save_Handler::hand_back(User_Settings& settings) const {
  settings.index = parameters_.index;
  settings.run_folder = parameters_.run_folder;
}

void Save_Handler::fail_folder(const std::string& path, int error) {
  // The code comes in as an argument and is put back because errno_text takes none and reads
  // errno.
  errno = error;
  const std::string reason = errno_text();
  log_line("SAVE: Unable to create the subdirectory: " + save_folder_text() + " (" + reason + ")",
           31);
  error_text_ = "A " + reason + " occurred while trying to create the following directory:\n\n" +
                quoted_path(path);
  fail();
}

void Save_Handler::make_folder(const std::string& path, unsigned mode, bool set_mode,
                               const char* created_line) {
  // Creating first and examining the failure afterwards leaves no gap between a check and the
  // creation. Only the last level of the path is made, so callers go from the top folder down. The
  // mode is set only on a folder created here; an existing one keeps its own.
  if (::mkdir(path.c_str(), mode) == 0) {
    // The mode is meant as it stands, whatever the process's umask.
    if (set_mode && ::chmod(path.c_str(), mode) != 0) fail_folder(path, errno);
    if (created_line) log_line(created_line + path, 31);
    return;
  }
  // Saved before stat, which may overwrite errno.
  const int error = errno;
  struct stat status {};
  if (error == EEXIST && ::stat(path.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return;  // an existing folder is used as it is
    fail_folder(path, ENOTDIR);
  }
  fail_folder(path, error);
}

void Save_Handler::build_save_path(uint16_t camera_kind) {
  log_line("[SAVE_HANDLER] Creating directories", 37);
  try {
    check_file_name_text(parameters_.prefix, "The file name prefix");
  } catch (const std::exception& e) {
    error_text_ = e.what();
    fail();
  }
  // A zero byte would end the path early at the c_str() calls, and a folder of another name would
  // be made.
  if (parameters_.path.empty() || parameters_.path.find('\0') != std::string::npos) {
    error_text_ = "No usable folder has been chosen for saving captures. Please choose a save "
                  "folder and start again.";
    fail();
  }

  // Date and time are taken from one reading, so the folder names cannot fall on two sides of
  // midnight.
  const std::tm t = local_time_parts(clock_.wall_now());
  const std::string date = std::to_string(t.tm_year + 1900) + "-" + two_digits(t.tm_mon + 1) +
                           "-" + two_digits(t.tm_mday);
  const std::string time =
      two_digits(t.tm_hour) + "-" + two_digits(t.tm_min) + "-" + two_digits(t.tm_sec);
  const std::string save_folder = normalised_save_folder(parameters_.path);

  // An empty result leaves nothing to create at this level; the date folder then lies at the root,
  // since run_folder starts with a slash.
  if (!save_folder.empty())
    make_folder(save_folder, 0770, true, "[SAVE_HANDLER] Created the top level directory: ");

  // Replaces the run folder of an earlier run, and gains a second level below only when a run name
  // is chosen.
  parameters_.run_folder = "/" + date;
  make_folder(save_folder + parameters_.run_folder, 0770, true,
              "[SAVE_HANDLER] Created the date level directory: ");

  const int32_t format = capture_state_ ? capture_state_->save_format.load() : 6;
  // Modes 0 and 1 give each run a folder by its starting second, for example "14-05-09"; mode 2
  // reuses one "Snapshot" folder for the whole day.
  if (capture_state_ && capture_state_->save_subfolder.load() && is_image_format(format)) {
    std::string run_name;
    switch (capture_state_->save_folder_mode.load()) {
      case 0: run_name = time; break;
      case 1: run_name = date + "__" + time; break;
      case 2: run_name = "Snapshot"; break;
      default: break;  // no run level: the date folder takes the files
    }
    if (!run_name.empty()) {
      parameters_.run_folder = "/" + date + "/" + run_name;
      make_folder(save_folder + parameters_.run_folder, 0770, true,
                  "[SAVE_HANDLER] Created the date level directory: ");
    }
  }

  // The camera's own raw files go beside the frame files, whichever folder that is.
  if (camera_kind == kind_dslr && pixel_format_ == 0)
    make_folder(save_folder + parameters_.run_folder + "/DSLR_RAW", 0777, false, nullptr);

  log_line("[SAVE_HANDLER] Full save path is: " + save_folder_text(), 37);
  log_line("[SAVE_HANDLER] Created all directories", 37);
}

// Writers get references to parameters_ and error_text_, so both must live as long as the writer.
// A format without a case ends in an exception; null is not returned.
std::unique_ptr<Output_Engine> Save_Handler::create_writer(int32_t format) {
  switch (format) {
    case 2:
      return std::make_unique<BMP_Processor>(parameters_, width_, height_, channels_,
                                             error_text_, seams_);
    case 3:
      return std::make_unique<SER_Processor>(parameters_, width_, height_, ser_colour_id_,
                                             bit_depth_, error_text_, seams_);
    case 4:
      return std::make_unique<TIFF_Processor>(parameters_, width_, height_, bit_depth_,
                                              channels_, error_text_, seams_);
    case 6:
      return std::make_unique<PNG_Processor>(parameters_, width_, height_, bit_depth_,
                                             channels_, error_text_, seams_);
    case 0:
    case 1:
      return std::make_unique<AVI_Processor>(parameters_, width_, height_, avi_frame_estimate(),
                                             channels_, format == 1, error_text_, seams_);
    case 5:
      // The FITS writer needs the capture state itself, so without one the format counts as
      // invalid.
      if (!capture_state_) break;
      return std::make_unique<FITS_Processor>(parameters_, *capture_state_, control_ranges_,
                                              supported_flags_, width_, height_, channels_,
                                              bit_depth_, camera_kind_, error_text_, seams_);
    default:
      break;
  }
  error_text_ =
      "You have selected an invalid output format. Perhaps this file format has not yet been "
      "implemented, please contact the software developer for more information.";
  fail();
}

// The limits of modes 0, 1 and 2 get 200 frames on top; any other mode, or no capture state, gives
// 0, meaning that no estimate exists.
int32_t Save_Handler::avi_frame_estimate() const {
  const int32_t mode = capture_state_ ? capture_state_->capture_mode.load() : 3;
  int64_t frames = 0;
  switch (mode) {
    case 0: frames = int64_t(parameters_.run_duration_frames) + 200; break;
    case 1:
      // Two minutes and 30 seconds at 25 frames a second give (120 + 30) * 25 + 200 = 3950. The
      // first cast keeps the sum and product in 64 bits.
      frames = (int64_t(parameters_.run_duration_min) * 60 + parameters_.run_duration_sec) *
                   frame_rate_ + 200;
      break;
    case mode_timelapse: frames = int64_t(parameters_.run_duration_tlaps_frames) + 200; break;
    default: return 0;
  }
  // Negative settings end at 0 and very long runs at INT32_MAX, where a plain cast would change
  // the value.
  return static_cast<int32_t>(std::clamp<int64_t>(frames, 0, INT32_MAX));
}

// The two tables are handed on to the FITS writer alone and must be stored before create_writer
// runs.
void Save_Handler::initialise(const int32_t* control_ranges, const uint8_t* supported_flags) {
  control_ranges_ = control_ranges;
  supported_flags_ = supported_flags;
  // The old writer goes before the new one is made, and the flag stays false until open succeeds,
  // so that the destructor does not close a container that was never opened.
  writer_.reset();
  container_open_ = false;
  const int32_t format = capture_state_ ? capture_state_->save_format.load() : -1;
  try {
    writer_ = create_writer(format);
  } catch (const std::exception& e) {
    writer_.reset();
    error_text_ = e.what();
    fail();
  }
  const std::string name = writer_->get_container_name();
  if (!writer_->open()) {
    error_text_ = "Unable to initialise the " + name +
                  " container object. The exact error is detailed below\n\n" + error_text_;
    fail();
  }
  container_open_ = true;
}

// Does nothing without a writer. The count is taken by reference because a lost file sets it to
// zero for the caller too.
void Save_Handler::finalise(int32_t& frames_saved) {
  if (!writer_) return;
  const std::string name = writer_->get_container_name();
  const std::string hint = name == "AVI" ? "VirtualDUB running under WINE." : "SER Player.";
  // Cleared before close, so that the destructor does not close a second time when this method
  // throws.
  container_open_ = false;
  if (!writer_->close(frames_saved)) {
    // No file to repair: the writer's text says what was lost.
    if (writer_->output_lost()) {
      output_lost(frames_saved);
      fail();
    }
    // The writer has put its reason into error_text_; the new text is built around it in full
    // before it is assigned.
    error_text_ = "Unable to finalise the " + name +
                  " container object. The exact error is detailed below:\n\n" + error_text_ +
                  "\n\nIt might be possible to fix this by loading the " + name +
                  " file into " + hint;
    fail();
  }
}

// Exactly one of the two pointers is set. Motion is judged before the interval, so the detector
// sees each frame offered while gating is on, including those the time lapse then drops.
bool Save_Handler::passes_gates(const uint8_t* frame8, const uint16_t* frame16) {
  if (motion_gating_ && motion_gate_.detector) {
    const uint8_t* view = frame8;
    if (!view) {
      // The detector compares 8-bit frames: give it the high byte of every sample.
      const size_t samples = size_t(width_) * height_ * channels_;
      motion_bytes_.resize(samples);
      // The sample 0x12F0 is seen as 0x12; the frame that gets saved keeps its 16 bits.
      for (size_t i = 0; i < samples; ++i) motion_bytes_[i] = uint8_t(frame16[i] >> 8);
      view = motion_bytes_.data();
    }
    motion_gate_.stage(motion_gate_.detector, view, channels_);
    const bool motion = motion_gate_.verdict(motion_gate_.detector);
    const Motion_Settings* settings =
        capture_state_ ? capture_state_->motion_settings.load() : nullptr;
    const bool testing = settings && settings->test_running.load();
    if (testing ? motion : !motion) return false;
  }
  if (capture_state_ && capture_state_->capture_mode.load() == mode_timelapse) {
    const auto now = clock_.steady_now();
    // The interval restarts with the first frame to get here after a stored one, not at the moment
    // of storing. If that frame comes 40 ms later and the interval is 1000 ms, the next frame is
    // kept no sooner than 1040 ms after the last.
    if (restart_interval_) {
      interval_start_ = now;
      restart_interval_ = false;
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - interval_start_).count();
    const auto interval = static_cast<uint32_t>(capture_state_->timelapse_interval_ms.load());
    if (static_cast<uint64_t>(elapsed) < interval) return false;
  }
  return true;
}

// Runs only after a successful write, as report_write_failure throws; a dropped or failed frame
// therefore neither counts nor restarts the interval.
void Save_Handler::stored(int32_t& counter) {
  ++counter;
  ++frames_stored_;
  if (capture_state_ && capture_state_->capture_mode.load() == mode_timelapse)
    restart_interval_ = true;
}

// Nothing of the output counts as saved any more. Clearing the flag keeps the destructor from
// closing a container that is gone.
void Save_Handler::output_lost(int32_t& counter) {
  counter = 0;
  frames_stored_ = 0;
  container_open_ = false;
}

std::string Save_Handler::folder_moved_text(int32_t frames) const {
  std::string kept;
  if (frames <= 0)
    kept = "no frame had been saved in it yet.";
  else if (frames == 1)
    kept = "the frame saved before is in it under its new name.";
  else
    kept = "the " + std::to_string(frames) +
           " frames saved before are in it under its new name.";
  return "The capture folder " + save_folder_text() +
         " was renamed or moved while the capture was writing to it, so the capture was "
         "stopped; " + kept;
}

// Worded with "if", unlike the text for a moved folder, because here it is unknown whether the
// files still exist.
std::string Save_Handler::folder_missing_text(int32_t frames) const {
  std::string kept;
  if (frames <= 0)
    kept = "no frame had been saved in it yet.";
  else if (frames == 1)
    kept = "if it was moved, the frame saved before is in it.";
  else
    kept = "if it was moved, the " + std::to_string(frames) + " frames saved before are in it.";
  return "The capture folder " + save_folder_text() +
         " is no longer where the capture was writing to it (it was deleted or moved, perhaps "
         "with a folder above it), so the capture was stopped; " + kept;
}

// Does not return: each path ends in fail, and the save_frame methods rely on that after their
// null check. The order of the tests matters, from a folder known to have moved, through one that
// is missing, to a single lost output.
void Save_Handler::report_write_failure(int32_t& counter) {
  if (writer_) {
    // Frame files of the run that went (deleted, or replaced by other files) count no more.
    const int32_t gone = writer_->take_frames_gone();
    // With 10 frames counted and 3 gone, 7 remain; the floor of 0 covers a counter that started
    // later than the writer's.
    counter = std::max(0, counter - gone);
    frames_stored_ = std::max(0, frames_stored_ - gone);
  }
  if (writer_ && writer_->folder_moved()) {
    // Every frame the run saved is whole in the folder under its new name, and stays
    // counted. The engine's count goes on across a handler made anew when the frame size
    // changes; a calibration master is counted apart from the run's frames.
    error_text_ = folder_moved_text(std::max(counter, frames_stored_));
    fail();
  }
  if (writer_ && writer_->folder_missing()) {
    // Nothing tells whether the run's files went with the folder: none counts as kept, and
    // the text says where they are if they were kept.
    if (frames_before_missing_ < 0) frames_before_missing_ = std::max(counter, frames_stored_);
    // The number was kept from the first such failure, since output_lost sets both counters to
    // zero and a repeated failure would otherwise report that nothing had been saved.
    error_text_ = folder_missing_text(frames_before_missing_);
    output_lost(counter);
    fail();
  }
  if (writer_ && writer_->output_lost()) {
    output_lost(counter);
    // A container's text names its file already.
    if (!writer_->get_container_name().empty()) fail();
  }
  // Writers of separate image files have an empty container name and come through here even when
  // their output is lost, so the user learns the folder.
  error_text_ += " while saving to the following path:\n\n" + save_folder_text();
  fail();
}

void Save_Handler::save_frame8(const uint8_t* frame, int32_t& counter) {
  if (!writer_) {
    error_text_ = "No file has been opened for this capture.";
    report_write_failure(counter);
  }
  if (!passes_gates(frame, nullptr)) return;
  if (!writer_->write_frame8(frame)) report_write_failure(counter);
  stored(counter);
}

void Save_Handler::save_frame16(const uint16_t* frame, int32_t& counter) {
  if (!writer_) {
    error_text_ = "No file has been opened for this capture.";
    report_write_failure(counter);
  }
  if (!passes_gates(nullptr, frame)) return;
  if (!writer_->write_frame16(frame)) report_write_failure(counter);
  stored(counter);
}

// A single image passes no gates and enters no frame count.
void Save_Handler::save_image(const uint8_t* image) {
  if (!writer_) {
    error_text_ = "No file has been opened for this image.";
    fail();
  }
  if (!writer_->write_frame8(image)) fail();
}

// The combined name is checked before anything changes, so a refused suffix leaves the prefix as
// it was. An existing writer took its base name earlier and has to be told of the new one.
void Save_Handler::append_to_base_name(const std::string& suffix) {
  try {
    check_file_name_text(parameters_.prefix + suffix, "The file name prefix");
  } catch (const std::exception& e) {
    error_text_ = e.what();
    fail();
  }
  parameters_.prefix += suffix;
  if (writer_) writer_->set_base_name(parameters_);
}

// Without a writer the name is empty, not an error.
std::string Save_Handler::get_raw_file_name() {
  return writer_ ? writer_->get_raw_file_name() : std::string();
}

}  // namespace Orvix
