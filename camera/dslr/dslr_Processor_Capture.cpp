// DSLR processor: taking a photograph (camera shutter time or bulb), waiting for the camera
// to finish it, downloading the file into memory, the optional save of the camera's own
// file, and the live-view previews.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "app/Capture_State.h"
#include "app/Log_Line.h"
#include "app/OvxTimer.h"
#include "app/Ovx_SendEvent.h"
#include "camera/dslr/dslr_Library.h"

namespace Orvix {

namespace {

// Event data are the driver's malloc'ed records; the caller gives them back.
struct Event_Data_Release {
  // A unique_ptr skips its deleter for null, so an event that carries no record needs no test
  // where the guard is made.
  void operator()(void* data) const { std::free(data); }
};

// Stops at the first NUL or at the capacity, whichever comes first, so an array filled to its last
// byte without a terminator is not read past its end.
std::string bounded(const char* text, size_t capacity) {
  return std::string(text, strnlen(text, capacity));
}

}  // namespace

// The path is stored before the flag is raised, so a capture that sees the flag finds the new
// path. It comes without an extension, which save_raw_file adds from the camera's file name. One
// call covers one photograph: the flag falls after the next save attempt, successful or not.
void dslr_Processor::set_parameter_text(const std::string& path) {
  {
    std::scoped_lock lock(text_lock);
    raw_save_path = path;
  }
  save_raw_pending = true;
}

// Takes no lock, because take_photo sleeps through the exposure while its caller holds
// camera_lock; waiting for that lock would delay the cancel until the frame was done. False means
// that there was no bulb exposure to end.
bool dslr_Processor::cancel_exposure(bool flag) {
  if (!bulb_mode.load()) return false;  // the camera times a trigger exposure itself
  // The argument only reaches cancel_requested. The exposure itself ends through bulb_cancel, also
  // when the argument is false.
  cancel_requested = flag;
  // Set before the sleep is interrupted: the exposure loop tests it ahead of each slice, so an
  // interrupt that finds no sleep in progress is not lost.
  bulb_cancel = true;
  bulb_timer->interrupt_sleep();
  if (capture_state) capture_state->exposure_cancel_in_progress = true;
  log_line("[DSLR] Cancelling bulb exposure", 37);
  return true;
}

// A bare pointer carries no size and cannot be resized to the image, so the pointer overloads
// refuse each call. raise_error throws, hence no return value.
bool dslr_Processor::save_raw_file(uint16_t*) {
  raise_error("Internal error in the DSLR subsystem");
}

bool dslr_Processor::check_raw_format(uint8_t*) {
  raise_error("Internal error in the DSLR subsystem");
}

// Holds camera_lock through capture, save and decode, since all three use shared library objects.
// The camera's own file is written before decoding, so a decode failure does not cost the user
// that file. The result tells whether a size change is still unread, which may stem from an
// earlier frame; it is not a success flag.
bool dslr_Processor::save_raw_file(std::vector<uint16_t>& frame, std::mutex* resize_lock) {
  if (cancel_requested.load()) log_line("[DSLR] Not ready", 37);
  std::scoped_lock lock(camera_lock);
  // Owns the camera file that download.data points into, so it has to stay alive until decode_raw
  // returns.
  Download download = take_photo();
  if (save_raw_pending.load()) {
    std::string path;
    {
      // The path is copied under the lock and the lock dropped before the disk write. The
      // extension brings its own dot: "m31" and ".CR2" give "m31.CR2".
      std::scoped_lock texts(text_lock);
      path = raw_save_path + raw_extension;
    }
    const int result = gp_file_save(download.file.get(), path.c_str());
    if (result != GP_OK) {
      // Cleared ahead of the possible throw, so a failed request is not repeated with the next
      // photograph.
      save_raw_pending = false;
      // Mode 0 makes a failed save fatal. Other modes, and a missing capture_state, post a warning
      // and go on to decode the frame.
      const int32_t save_mode = capture_state ? capture_state->dslr_save_mode.load() : 1;
      if (save_mode == 0) {
        download.file.reset();
        raise_text_error(std::string("Unable to save the camera RAW file. \n\nError = ") +
                             gp_result_as_string(result),
                         true);
      }
      flag_minor_error(result, minor_save_raw, "Saving raw file");
    }
    save_raw_pending = false;
  }
  decode_raw(frame, reinterpret_cast<const uint8_t*>(download.data), download.size,
             resize_lock);
  return size_change_unread.load();
}

// The 8-bit counterpart of save_raw_file. When live view yields no picture the frame keeps its old
// content and only the size flag is reported.
bool dslr_Processor::check_raw_format(std::vector<uint8_t>& frame, std::mutex* resize_lock) {
  if (cancel_requested.load()) log_line("[DSLR] Not ready", 37);
  std::scoped_lock lock(camera_lock);
  Download download;
  bool fetched = true;
  if (capture_state && capture_state->live_view.load())
    fetched = grab_live_view(download);
  else
    download = take_photo();
  if (fetched)
    decode_jpeg(frame, reinterpret_cast<const uint8_t*>(download.data), download.size,
                resize_lock);
  return size_change_unread.load();
}

// The caller must hold camera_lock. In bulb mode the program opens and closes the shutter and
// learns the file name from an event; otherwise one capture call does the exposure and returns the
// name. Both ways then wait for completion, download and delete. Failures throw, except a failed
// deletion.
dslr_Processor::Download dslr_Processor::take_photo() {
  require_camera();
  log_line("[DSLR] Taking photograph", 37);
  check_battery_warnings();
  const int64_t exposure = capture_state ? capture_state->exposure.load() : 0;
  File_Path path;

  if (bulb_mode.load()) {
    write_parameter(key_bulb_open, -1, false);
    notify_frame_not_ready();
    // A negative exposure becomes 0, which closes the shutter again at once; the upper limit is
    // about 24.8 days. The deadline is taken after the open command, so the time that command
    // needs is not cut from the exposure.
    const int64_t ms = std::clamp<int64_t>(exposure / exposure_units_per_ms(), 0, INT32_MAX);
    // Slices of the timer's sleep, so that a cancel arriving between two checks still ends
    // the exposure within one slice.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    bool interrupted = false;
    while (!interrupted) {
      if (bulb_cancel.load()) {
        interrupted = true;
        break;
      }
      // Rounded up: the shutter never closes before the exposure time is over.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) break;
      interrupted = bulb_timer->interruptible_sleep(
                        static_cast<int32_t>(std::min<int64_t>(left, 200))) == 1;
    }
    // Reset here, or the next bulb exposure would end at its first check.
    bulb_cancel = false;
    if (interrupted) log_line("[DSLR] Exposure cancelled, processing data", 37);
    // Called after a full exposure too, as the counterpart of notify_frame_not_ready above.
    notify_exposure_cancelled();
    // A cancelled exposure still has an open shutter and yields a file, so it takes the same path
    // from here on as a complete one.
    write_parameter(key_bulb_close, -1, false);
    notify_value(0, ID_DSLR_DOWNLOAD_STARTED);
    const int event = wait_for_capture(path, true);
    if (event == GP_EVENT_TIMEOUT)
      raise_error(
          "Unable to get image from the camera.\n\nCheck that the 'Capture Target' parameter "
          "is set correctly. If it is set to 'Memory Card' then there must be a memory card "
          "installed in the camera.\n\nError = event timeout");
    if (event != GP_EVENT_CAPTURE_COMPLETE)
      raise_error("Unable to get image from the camera, an unknown event error occurred");
    // Completion can be reported without a preceding file-added event; the path is then empty and
    // there is nothing to ask the camera for.
    if (path.name.empty())
      raise_error("Unable to get image from the camera.\n\nThe camera completed the exposure "
                  "without naming the image file.");
  } else {
    // The exposure was read once at the top, so this test and the one after the capture agree even
    // if the setting changes meanwhile.
    if (exposure > 1000) notify_frame_not_ready();
    CameraFilePath captured{};
    const int result =
        gp_camera_capture(library->camera, GP_CAPTURE_IMAGE, &captured, library->context);
    if (result != GP_OK) raise_capture_start_error(result);
    path.folder = bounded(captured.folder, sizeof captured.folder);
    path.name = bounded(captured.name, sizeof captured.name);
    if (exposure > 1000) notify_exposure_cancelled();
    notify_value(0, ID_DSLR_DOWNLOAD_STARTED);
    // The capture call has already named the file, so the wait serves only to see the camera
    // finish.
    File_Path unused;
    const int event = wait_for_capture(unused, false);
    if (event == GP_EVENT_TIMEOUT)
      raise_error("Unable to get image from the camera, event timeout");
    if (event != GP_EVENT_CAPTURE_COMPLETE)
      raise_error("Unable to get image from the camera, an unknown event error occurred");
  }
  log_line("[DSLR] Got camera event, waiting", 37);
  // Must run before save_raw_file builds its path, which ends in the extension noted here.
  note_raw_extension(path.name);

  Download download;
  CameraFile* file = nullptr;
  int result = gp_file_new(&file);
  // Ownership is taken before the result is looked at, so the throws below release the file.
  download.file.reset(file);
  if (result != GP_OK)
    raise_library_error(gp_result_as_string(result), "Unable to create the camera file object.",
                        1);
  result = gp_camera_file_get(library->camera, path.folder.c_str(), path.name.c_str(),
                              GP_FILE_TYPE_NORMAL, file, library->context);
  if (result != GP_OK)
    raise_library_error(gp_result_as_string(result),
                        "Unable to get the image file from the camera.", 1);
  result = gp_file_get_data_and_size(file, &download.data, &download.size);
  if (result != GP_OK)
    raise_library_error(gp_result_as_string(result),
                        "Unable to process the image for internal memory usage.", 1);
  // Deleted only once the data are in memory. A failure here leaves a usable picture, so it is a
  // warning and not an error.
  result = gp_camera_file_delete(library->camera, path.folder.c_str(), path.name.c_str(),
                                 library->context);
  if (result != GP_OK) flag_minor_error(result, minor_delete, "Deleting file from camera");
  log_line("[DSLR] Got photo, waiting for download", 37);
  return download;
}

// Each event starts a new wait of 15 seconds, so the total can be longer while the camera keeps
// reporting. The path is written only on completion and only if wanted; an unexpected event type
// is returned for the caller to reject.
int dslr_Processor::wait_for_capture(File_Path& path, bool want_path) {
  log_line("[DSLR] Waiting for the camera", 37);
  File_Path remembered;
  while (true) {
    // A failed wait that names no event counts as a time-out, never as a reason to wait on.
    CameraEventType type = GP_EVENT_TIMEOUT;
    void* data = nullptr;
    const int result =
        gp_camera_wait_for_event(library->camera, 15000, &type, &data, library->context);
    const std::unique_ptr<void, Event_Data_Release> owned(data);
    // Only warns; the event type decides whether the loop goes on.
    if (result != GP_OK) flag_minor_error(result, minor_event, "DSLR event error");
    switch (type) {
      case GP_EVENT_UNKNOWN:
        log_line("[DSLR] Camera processing frame, waiting...", 37);
        break;
      case GP_EVENT_TIMEOUT:
        log_line("[DSLR] Event Timeout, unable to get image from camera", 37);
        return GP_EVENT_TIMEOUT;
      case GP_EVENT_FILE_ADDED:
        // The names are copied because the record is freed at the end of this pass. If several
        // files are added, the last one is kept.
        if (want_path && data) {
          const auto* added = static_cast<const CameraFilePath*>(data);
          remembered.folder = bounded(added->folder, sizeof added->folder);
          remembered.name = bounded(added->name, sizeof added->name);
        }
        log_line("[DSLR] File added to camera memory", 37);
        break;
      case GP_EVENT_FOLDER_ADDED:
        log_line("[DSLR] Folder added to camera memory", 37);
        break;
      case GP_EVENT_CAPTURE_COMPLETE:
        if (want_path) {
          path = remembered;
          log_line("[DSLR] Exposure Cycle Complete, internal file name is: " + path.folder +
                       path.name,
                   37);
        } else {
          log_line("[DSLR] Exposure Cycle Complete, image file ready", 37);
        }
        return GP_EVENT_CAPTURE_COMPLETE;
      default:
        log_line("[DSLR] Event Error", 37);
        return type;
    }
  }
}

// "IMG_0042.CR2" gives ".CR2"; a name without a dot, or ending in one, gives an empty extension.
// With another current_format the previous extension stays.
void dslr_Processor::note_raw_extension(const std::string& name) {
  if (current_format != 0) return;
  // The camera names the file; only letters and digits after its last "." become the
  // extension of a file the program writes.
  const size_t dot = name.rfind('.');
  std::string extension;
  if (dot != std::string::npos && dot + 1 < name.size()) {
    extension = name.substr(dot + 1);
    // The cast matters: isalnum is undefined for negative char values.
    if (!std::all_of(extension.begin(), extension.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)); })) {
      log_line("[DSLR] The camera's file name has an unusable extension: " + name, 33);
      extension.clear();
    }
  }
  std::scoped_lock lock(text_lock);
  raw_extension = extension.empty() ? "" : "." + extension;
}

// True means that download holds a preview. False means no picture: either a hold is set, tested
// before the lock so as not to queue for it, or live view has just been ended and the preview
// dropped.
bool dslr_Processor::grab_live_view(Download& download) {
  if (live_view_hold.load()) return false;  // a configuration write is waiting
  std::scoped_lock lock(live_view_lock);
  require_camera();
  CameraFile* file = nullptr;
  int result = gp_file_new(&file);
  download.file.reset(file);
  if (result != GP_OK)
    raise_library_error(gp_result_as_string(result), "Unable to create the camera file object.",
                        1);
  result = gp_camera_capture_preview(library->camera, file, library->context);
  if (result != GP_OK) raise_capture_start_error(result);
  result = gp_file_get_data_and_size(file, &download.data, &download.size);
  if (result != GP_OK)
    raise_library_error(gp_result_as_string(result),
                        "Unable to process the image for internal memory usage.", 1);

  if (!capture_state || !capture_state->live_view_stop.load()) return true;

  // Ending live view: a fresh connection returns the camera to its shooting state.
  log_line("[DSLR] Terminating Live View", 37);
  // Cleared before reconnecting: while live_view is set, raise_library_error throws the bare
  // library text without advice or log entry.
  capture_state->live_view = false;
  capture_state->live_view_stop = false;
  download = Download{};
  release_camera_objects();
  try {
    create_camera_objects(opened_index, "Unable to reallocated memory for the DSLR camera.", true);
  } catch (...) {
    camera_open = false;  // nothing of the camera is left; it must be connected again
    throw;
  }
  // The index just read is written straight back, so the ISO value itself does not change.
  int32_t iso_index = 0;
  const int32_t iso_count = get_parameter(dslr_iso, iso_index);
  if (iso_count > 0)
    write_parameter(key_iso, iso_index, true);  // the caller holds the camera lock
  else
    log_line("[DSLR] No ISO setting to restore after live view", 37);
  log_line("[DSLR] Live view terminated", 37);
  return false;
}

}  // namespace Orvix
