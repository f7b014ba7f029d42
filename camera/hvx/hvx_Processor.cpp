/*
 * Drives an HVXCCD camera through a table of client calls, from listing and opening to controls
 * and frames. A capture needs an open camera and then apply_capture_format, which sets depth, bins
 * and region, adopts the frame size the client reports and learns the buffer length the grabs
 * need. Both grab methods hold sdk_lock_ and share read_frame, which takes a live or a single
 * frame and has check_frame judge it. Callers outside that lock steer a grab by two flags:
 * hold_grab_ turns the next read away, stop_grab_ ends the live wait. close_camera acts only after
 * end_camera_loop has run.
 */
#include "camera/hvx/hvx_Processor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <thread>

#include "app/Build_Info.h"
#include "app/Capture_State.h"
#include "app/Log_Line.h"

namespace Orvix {

namespace {

// Needed for calls whose non-zero answers can be good ones: the scan's count, the buffer length
// and the start of a single exposure are compared with this value, not with 0.
constexpr uint32_t result_fail = HVXCCD_RESULT_FAIL;

// The cast checks nothing: an id the client's enum does not name is handed on as it is.
CONTROL_ID control(int32_t id) { return static_cast<CONTROL_ID>(id); }

// A limit as the SDK gives it, truncated toward zero in 64 bits: ranges such as the one-hour
// exposure maximum in microseconds do not fit 32 bits. Values beyond 64 bits stop at its ends.
int64_t truncated(double value) {
  // NaN fails both comparisons below and would reach the cast, whose result is undefined for it.
  if (std::isnan(value)) return 0;
  // A double holds 2^63 exactly but not the largest int64_t, 2^63 - 1, so the limit is compared
  // with >= against the first value that no longer fits.
  constexpr double beyond = 9223372036854775808.0;  // 2^63
  if (value >= beyond) return std::numeric_limits<int64_t>::max();
  if (value <= -beyond) return std::numeric_limits<int64_t>::min();
  // The cast drops the fraction: 2.9 gives 2 and -2.9 gives -2.
  return static_cast<int64_t>(value);
}

// Stops at the ends of 32 bits instead of wrapping: 3600000000, one hour in microseconds, becomes
// 2147483647 and not a negative number.
int32_t narrowed(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// The model of a camera identifier: everything before its last "-"; an identifier without
// one is its own model name.
std::string model_of(const std::string& identifier) {
  // Searching from the end keeps dashes inside the model name: "AB-C-123" gives "AB-C", the form
  // with its suffix that is_control_supported compares.
  const size_t dash = identifier.rfind('-');
  return dash == std::string::npos ? identifier : identifier.substr(0, dash);
}

}  // namespace

// Allocates the client's resources before any other call. If that fails the constructor throws, so
// the destructor does not run and nothing is released.
hvx_Processor::hvx_Processor(Hvx_Api api) : api_(std::move(api)) {
  // Until get_control_range has learned a control's step, values pass to the camera unscaled.
  control_step_.fill(1.0);
  if (api_.init_resource() != 0) fail("Unable to allocate sdk resources");
  api_.set_log_level(0);
}

// Gives back the client's resources and nothing else; the camera's handle is closed in
// close_camera.
hvx_Processor::~hvx_Processor() { api_.release_resource(); }

// Logs in the error colour and throws, so it does not return; callers rely on that and go on below
// a failed check as if it had passed.
void hvx_Processor::fail(const std::string& message) const {
  log_line("[HVX] " + message, 31);
  throw std::runtime_error(message);
}

void hvx_Processor::fail_coded(const std::string& message, uint32_t code) const {
  fail(message + " - code is " + std::to_string(code));
}

// The bounds check matters because the class's own ids share the int with the client's: an id
// outside the step table gets 1.0 rather than a read past its end.
double hvx_Processor::step_of(int32_t id) const {
  return id >= 0 && id < static_cast<int32_t>(control_step_.size())
             ? control_step_[static_cast<size_t>(id)]
             : 1.0;
}

// Undoes the division by the step in get_control_range: with a step of 0.5, a control value of 7
// is sent as 3.5.
double hvx_Processor::scaled(int32_t id, double value) const { return value * step_of(id); }

// ---- Listing and opening ----

uint16_t hvx_Processor::count_cameras() {
  const uint32_t count = api_.scan();
  // Checked before the count is narrowed, since 0xFFFFFFFF would otherwise become 65535 cameras.
  if (count == result_fail) fail("Error scanning for HVX cameras");
  // The stored count is the bound for camera_name and open_camera, which both refuse while it is
  // 0, so a listing has to come first.
  camera_count_ = static_cast<uint16_t>(count);
  return camera_count_;
}

std::string hvx_Processor::camera_name(int32_t index) {
  // A negative index turns into a large one, -1 into 65535, and is then refused by the range
  // check, as the count cannot exceed 65535.
  const auto position = static_cast<uint16_t>(index);
  if (camera_count_ == 0) fail("No HVX cameras found");
  if (position >= camera_count_) fail("Internal error in the HVX subsystem");
  // The client fills up to 32 bytes; the zeroed 33rd byte ends the text even when all of them are
  // used.
  char identifier[33] = {};
  const uint32_t result = api_.get_id(position, identifier);
  if (result != 0) fail_coded("Unable to query the HVX camera name", result);
  model_name_ = model_of(std::string(identifier, strnlen(identifier, 32)));
  return model_name_;
}

// Scans, opens, sets the stream mode, initialises, and then reads what the camera can do into the
// fields that the format, size and control methods use. Any failure throws with open_ still false.
void hvx_Processor::open_camera(int32_t device_index) {
  const auto position = static_cast<uint16_t>(device_index);
  if (camera_count_ == 0) fail("No HVX cameras found");
  if (position >= camera_count_) fail("Internal error in the HVX subsystem");
  log_line("[HVX] Preparing to open HVX Camera", 37);
  // An open camera is not set up again, so a stream mode changed meanwhile is not applied; only
  // the two grab flags at the end are cleared.
  if (open_.load()) {
    log_line_value("[HVX] Camera already open: ", device_index, 37);
  } else {
    if (api_.init_resource() != 0) fail("Unable to allocate sdk resources");
    const uint32_t found = api_.scan();
    if (found == result_fail || found < 1) fail_coded("No HVX cameras found on the bus", 0);
    char identifier[33] = {};
    uint32_t result = api_.get_id(position, identifier);
    if (result != 0) fail_coded("Unable to query the HVX camera ID", result);
    handle_ = api_.open(identifier);
    // Tested before the guard below exists, so the guard does not close a null handle.
    if (!handle_) fail("HVX camera handle is null");
    // A camera that fails once its handle is open is closed again: no later close reaches a
    // camera that never opened, and the client would keep its USB handle.
    struct Close_Unless_Opened {
      hvx_Processor& processor;
      ~Close_Unless_Opened() {
        // open_ is set as the last change of a successful opening, which lets this destructor tell
        // success from an exception on its way out.
        if (processor.open_.load()) return;
        // The result is dropped on purpose: throwing from a destructor while another exception is
        // under way would end the program.
        processor.api_.close(processor.handle_);
        processor.handle_ = nullptr;
      }
    } close_unless_opened{*this};
    // Availability answers 0 for yes. Without a live mode, live_mode_ is forced to 0, so
    // read_frame takes its single-frame branch.
    if (api_.is_control_available(handle_, CAM_LIVEMODE) != 0) {
      live_mode_ = 0;
      live_supported_ = false;
    } else {
      live_supported_ = true;
      // Applies the mode that set_control stored under id_exposure_mode.
      result = api_.set_stream_mode(handle_, live_mode_.load());
      if (result != 0) fail_coded("Unable to set stream mode", result);
      log_line_value("[HVX] Set exposure mode to ", live_mode_.load(), 37);
    }
    result = api_.init(handle_);
    if (result != 0) fail_coded("Unable to initialise the Camera", result);
    double chip_w = 0, chip_h = 0, pixel_w = 0, pixel_h = 0;
    uint32_t image_w = 0, image_h = 0, bits = 0;
    result = api_.get_chip_info(handle_, &chip_w, &chip_h, &image_w, &image_h, &pixel_w,
                                &pixel_h, &bits);
    if (result != 0) fail_coded("Unable to get parameters from the camera", result);
    // Holds the number of bin modes the camera offers: one that has 1x1 and 2x2 gives 2.
    uint16_t bins = 0;
    for (CONTROL_ID bin : {CAM_BIN1X1MODE, CAM_BIN2X2MODE, CAM_BIN3X3MODE, CAM_BIN4X4MODE})
      if (api_.is_control_available(handle_, bin) == 0) ++bins;
    bin_level_count = bins;
    log_line("[HVX] Detecting camera type", 37);
    // This one answer is not a yes or no: 1 to 4 is the colour filter's code, kept for
    // get_bayer_pattern, and anything else, the failure value included, means greyscale.
    const uint32_t colour = api_.is_control_available(handle_, CAM_COLOR);
    if (colour >= 1 && colour <= 4) {
      bayer_code_ = static_cast<int32_t>(colour);
      colour_ = true;
      log_line("[HVX] Camera is colour", 37);
    } else {
      colour_ = false;
      log_line("[HVX] Camera is greyscale", 37);
    }
    // True when the depth can be chosen, not merely when 16 bits are delivered; apply_geometry
    // sets a depth only then.
    has_16bit_ = api_.is_control_available(handle_, CONTROL_BITSMODE) == 0;
    // A camera without a depth setting delivers the depth its chip answers: one of more than
    // 8 bits gives 16-bit samples only, which an 8-bit format would show as half a frame of
    // split samples.
    only_16bit_ = !has_16bit_.load() && bits > 8;
    model_name_ = model_of(std::string(identifier, strnlen(identifier, 32)));
    Cam_Processor::camera_name = model_name_;
    sensor_width = static_cast<uint16_t>(image_w);
    sensor_height = static_cast<uint16_t>(image_h);
    // A window from an earlier opening says nothing about this one; forgetting it makes
    // restore_window fall back to the whole sensor.
    remember_window(std::nullopt);
    // Comes after every step that can fail: it disarms the guard above and lets the size methods
    // talk to the camera.
    open_ = true;
    log_line_value("[HVX] Camera is now open: ", device_index, 37);
  }
  // Cleared for an already open camera too, so grabs held by an earlier cancel can run again.
  stop_grab_ = false;
  hold_grab_ = false;
}

// Depends on the colour and depth flags that open_camera sets, so the camera is opened first. Each
// entry's code is what current_format is compared with in the methods below.
void hvx_Processor::build_format_list() {
  format_list.clear();
  const auto add = [this](const char* name, const char* compression, int32_t code) {
    // The entry takes the compression text first, the reverse of this helper's arguments.
    format_list.push_back(Pixel_Format_Entry{compression, name, code});
  };
  if (only_16bit_.load()) {
    if (colour_.load())
      add("RAW 16", "Uncompressed (16-bit)", format_16bit);
    else
      add("MONO 16", "Uncompressed (16-bit)", format_16bit);
  } else if (colour_.load()) {
    add("RGB24 (8-bit)", "Uncompressed", format_rgb24);
    add("RAW 8", "Uncompressed (8-bit)", format_8bit);
    if (has_16bit_.load()) add("RAW 16", "Uncompressed (16-bit)", format_16bit);
  } else {
    add("MONO 8", "Uncompressed (8-bit)", format_8bit);
    if (has_16bit_.load()) add("MONO 16", "Uncompressed (16-bit)", format_16bit);
  }
}

// Gathers candidate sizes, removes repeats and, with an open camera, keeps those it accepts. The
// trials change the camera's region, so the remembered window is put back afterwards.
void hvx_Processor::build_resolution_list() {
  // Not compared with the sensor here: a size too large for it is left for the camera to refuse in
  // the trials below.
  std::vector<Resolution_Entry> sizes = {{320, 240}, {480, 480}, {640, 480}, {800, 608},
                                         {960, 720}, {1024, 768}, {1080, 720}};
  if (sensor_width > 1280 || sensor_height > 960) sizes.push_back({1280, 960});
  sizes.push_back({sensor_width, sensor_height});
  // Each size once: a sensor of one of the fixed sizes keeps its place at the end.
  resolution_list.clear();
  // An entry is kept when no later one equals it. For a 640 x 480 sensor the fixed 640 x 480 is
  // dropped and the sensor's own entry at the end stays.
  for (size_t i = 0; i < sizes.size(); ++i) {
    const auto same = [&](const Resolution_Entry& later) {
      return later.width == sizes[i].width && later.height == sizes[i].height;
    };
    // Starts one past the entry itself; for the last entry the range is empty, so the sensor's
    // size is kept.
    if (std::none_of(sizes.begin() + static_cast<std::ptrdiff_t>(i) + 1, sizes.end(), same))
      resolution_list.push_back(sizes[i]);
  }
  // With no camera to ask, the candidates stand untested.
  if (!open_.load()) return;
  // The list is chosen from at bin 1. A size the camera refuses there cannot be delivered:
  // it is not offered, rather than failing once it is chosen. Each size is tried from the
  // same state, the bins set anew: some cameras shrink their limits to each window they
  // take, and would refuse every larger size after the first although each is taken alone.
  std::vector<Resolution_Entry> taken;
  for (const Resolution_Entry& size : resolution_list) {
    if (api_.set_bin_mode(handle_, 1, 1) != 0) {
      // Nothing can be tried: the list stays whole, as the camera cannot tell.
      restore_window();
      return;
    }
    if (api_.set_resolution(handle_, 0, 0, size.width, size.height) == 0) {
      taken.push_back(size);
      continue;
    }
    log_line("[HVX] The camera does not take " + std::to_string(size.width) + " x " +
                 std::to_string(size.height) + "; the size is not offered",
             37);
  }
  // Runs before the check for an empty list, so the camera is not left at the last trial size even
  // when this method fails.
  restore_window();
  resolution_list = std::move(taken);
  // A camera whose client sets no region at all cannot start a capture at any size: an empty
  // list would leave the user guessing.
  if (resolution_list.empty())
    fail("The " + model_name_ +
         " takes no region of its sensor: its HVX client sets no size for it, so it cannot "
         "capture here");
}

// An empty value means that no region is known to be set. The lock covers just this field and is
// separate from the one held during grabs.
void hvx_Processor::remember_window(std::optional<Camera_Window> window) {
  std::scoped_lock lock(window_lock_);
  window_set_ = window;
}

// Puts the camera back to the last region it accepted. A refusal is logged and not thrown, so the
// callers continue.
void hvx_Processor::restore_window() {
  Camera_Window window{1, 0, 0, sensor_width, sensor_height};
  {
    // Held for the copy alone: it is released before the camera is called and before
    // remember_window takes it again.
    std::scoped_lock lock(window_lock_);
    if (window_set_) window = *window_set_;
  }
  // Without a window set since the camera was opened it is put back as it starts: the whole
  // sensor at bin 1.
  if (api_.set_bin_mode(handle_, window.bin, window.bin) == 0 &&
      api_.set_resolution(handle_, window.x, window.y, window.width, window.height) == 0)
    return;
  log_line("[HVX] The camera did not take back its region of " + std::to_string(window.width) +
               " x " + std::to_string(window.height) + " at bin " + std::to_string(window.bin),
           31);
  // Forgetting the refused region makes the next restore try the whole sensor instead of repeating
  // the same refusal.
  remember_window(std::nullopt);
}

// Stops new grabs, cancels the running one, waits for it under the lock and then closes. The flags
// have to be set before the lock is asked for, because the grab holds it.
void hvx_Processor::close_camera() {
  log_line("[HVX] Attempting to close the camera", 34);
  // end_camera_loop has to run first; otherwise this logs and returns without an error, leaving
  // the camera open.
  if (!loop_ending_.load() || !open_.load()) {
    log_line("[HVX] Camera already closed or not is not going to be closed", 34);
    return;
  }
  // Set ahead of the cancel, so that a grab which has not yet passed the check in read_frame does
  // not start a new exposure.
  hold_grab_ = true;
  const uint32_t cancelled = api_.cancel_exposing(handle_);
  if (cancelled != 0) log_line("[HVX] Unable to cancel exposure " + std::to_string(cancelled), 31);
  // The live loop in read_frame watches this flag; without it the lock below would be waited for
  // until another frame arrived.
  stop_grab_ = true;
  // Waits until a running grab has left the client, so the handle is not closed while a frame call
  // is using it.
  std::scoped_lock lock(sdk_lock_);
  const uint32_t result = api_.close(handle_);
  // Throws with open_ still true, so a later close can try again.
  if (result != 0) fail_coded("Unable to release camera", result);
  open_ = false;
  live_running_ = false;
  remember_window(std::nullopt);
  log_line("[HVX] Camera Closed", 34);
}

// Renews the client's resources and scans the bus; it does not open the camera. Single-frame long
// exposures are refused with an error before anything is released.
void hvx_Processor::force_reset() {
  log_line("[HVX] Force connection reset", 33);
  if (live_mode_.load() == 0 && long_exposure_.load())
    fail("Connection to camera lost, connection monitor not implemented for long exposure "
         "frame mode.");
  api_.release_resource();
  if (api_.init_resource() != 0) fail("Unable to allocate sdk resources");
  const uint32_t found = api_.scan();
  if (found == 0 || found == result_fail) fail("No HVX cameras found on the bus");
  log_line("[HVX] Force connection completed", 33);
}

// ---- Format and size ----

int32_t hvx_Processor::get_bayer_pattern() {
  // Translates the client's filter code into the program's pattern number: 1, 2 and 3 become 2, 3
  // and 1, and code 4 falls to the default, 0.
  switch (bayer_code_) {
    case 1: return 2;
    case 2: return 3;
    case 3: return 1;
    default: return 0;
  }
}

int32_t hvx_Processor::get_colour_mode() {
  // Three answers: 0 for raw colour samples, 1 for RGB24 that the client has already debayered, 2
  // for greyscale.
  if (colour_.load()) return current_format == format_rgb24 ? 1 : 0;
  return 2;
}

bool hvx_Processor::is_raw_bayer() {
  return colour_.load() && (current_format == format_8bit || current_format == format_16bit);
}

void hvx_Processor::get_depth_info(bool& is_16bit, int32_t& adc_depth) {
  is_16bit = current_format == format_16bit;
  adc_depth = 12;
}

// Sets depth, bins and region, then asks for the resulting frame size. That question comes last
// because its answer depends on all three settings.
void hvx_Processor::apply_geometry() {
  uint32_t result = 0;
  if (has_16bit_.load()) {
    result = api_.set_bits_mode(handle_, current_format == format_16bit ? 16 : 8);
    if (result != 0) fail_coded("Unable to set the bit depth", result);
  }
  // Forgotten before the bins change: if a call below throws, no window is on record that the
  // camera may no longer have.
  remember_window(std::nullopt);
  result = api_.set_bin_mode(handle_, bin_level, bin_level);
  if (result != 0) fail_coded("Unable to set the binning level", result);
  const uint16_t width = output_width, height = output_height;
  result = api_.set_resolution(handle_, 0, 0, width, height);
  if (result != 0)
    fail_coded("The camera refused the region of " + std::to_string(width) + " x " +
                   std::to_string(height) + " at bin " + std::to_string(bin_level),
               result);
  // Records the size asked for, since that is what a restore must request again; the next call may
  // change the output size to the client's rounded one.
  remember_window(Camera_Window{bin_level, 0, 0, width, height});
  take_client_frame_size();
}

// Adopts the size at which the client says frames arrive, because check_frame and the copies go by
// the output size. Without a usable answer the region's own size stands.
void hvx_Processor::take_client_frame_size() {
  uint32_t width = 0, height = 0;
  // The table entry may be unset, and calling an empty std::function throws, so it is tested
  // first.
  if (!api_.get_frame_size || api_.get_frame_size(handle_, &width, &height) != 0) return;
  // The output size has 16 bits per side: a width of 65537 would be narrowed to 1, so such an
  // answer is ignored.
  if (width == 0 || height == 0 || width > std::numeric_limits<uint16_t>::max() ||
      height > std::numeric_limits<uint16_t>::max())
    return;
  if (width == output_width && height == output_height) return;
  log_line("[HVX] The camera delivers the region of " + std::to_string(output_width) + " x " +
               std::to_string(output_height) + " as frames of " + std::to_string(width) +
               " x " + std::to_string(height),
           37);
  output_width = static_cast<uint16_t>(width);
  output_height = static_cast<uint16_t>(height);
  // Redone only when a frame size is already in force; the argument is the bytes per pixel, 2 for
  // 16 bits, 3 for RGB24 and 1 for 8 bits.
  if (get_frame_bytes() > 0)
    set_buffer_size(current_format == format_16bit ? 2 : current_format == format_rgb24 ? 3 : 1);
}

void hvx_Processor::settle_frame_size() {
  if (!open_.load()) return;
  apply_geometry();
}

// Prepares a capture in a fixed order: geometry first, then debayering, then the buffer length,
// which depends on both, and the exposure last.
void hvx_Processor::apply_capture_format(bool&) {
  log_line("[HVX] Initialising the camera", 37);
  const uint32_t bits = current_format == format_16bit ? 16 : 8;
  uint32_t result = 0;
  apply_geometry();
  {
    // Grabs change this counter under the same lock. The scope ends here because set_exposure
    // below can reach cancel_exposure, which takes the lock itself.
    std::scoped_lock lock(sdk_lock_);
    wrong_size_run_ = 0;
  }
  // RGB24 is made by the client's debayering; for the raw formats it is switched off, so that one
  // channel arrives as check_frame expects.
  if (colour_.load()) {
    result = api_.set_debayer(handle_, current_format == format_rgb24);
    if (result != 0) fail_coded("Unable to activate internal debayering", result);
  }
  // The client writes each frame whole, at the size it has made of the format just set and
  // with whatever slack it adds, into the buffer it is given, and says so only afterwards:
  // frames land in a buffer of the length it asks for, never straight in the engine's.
  const uint32_t length = api_.get_mem_length(handle_);
  if (length == result_fail || length == 0) fail("Unable to get the frame buffer length");
  client_frame_bytes_ = length;
  // Besides sending the exposure, 0 without a capture state, this releases hold_grab_, so grabs
  // can run from here on.
  set_exposure(capture_state ? capture_state->exposure.load() : 0);
  log_line("[HVX] Camera set: Resolution: " + std::to_string(output_width) + " x " +
               std::to_string(output_height) + " Binning Level: " + std::to_string(bin_level) +
               " Format: " + std::to_string(current_format) + " Bits: " + std::to_string(bits),
           37);
  log_line("[HVX] Primary parameters have been set", 37);
}

// Moves the region without changing its size or the bins, so the output size and the buffers stay
// valid.
void hvx_Processor::apply_roi_start() {
  int32_t x = capture_state ? capture_state->roi_x.load() : 0;
  int32_t y = capture_state ? capture_state->roi_y.load() : 0;
  // An odd start goes up to the next even one, 101 to 102, which keeps the 2 x 2 colour pattern
  // beginning on the same colour.
  x += x & 1;
  y += y & 1;
  const uint32_t result = api_.set_resolution(handle_, static_cast<uint32_t>(x),
                                              static_cast<uint32_t>(y), output_width,
                                              output_height);
  if (result != 0) fail_coded("Unable to set the ROI Information", result);
  remember_window(Camera_Window{bin_level, static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                                output_width, output_height});
  // Stored after the camera has accepted the region, so get_roi_start reports the start in use and
  // not the one requested.
  roi_x_ = x;
  roi_y_ = y;
}

bool hvx_Processor::get_roi_start(int32_t& x, int32_t& y) {
  if (roi_x_.load() & 1) roi_x_ = roi_x_.load() + 1;
  if (roi_y_.load() & 1) roi_y_ = roi_y_.load() + 1;
  x = roi_x_.load();
  y = roi_y_.load();
  return true;
}

std::string hvx_Processor::get_sdk_version_text() {
  return "HVX SDK: " + Build_Info().hvx_sdk_version();
}

// ---- Controls ----

int32_t hvx_Processor::map_control_id(int32_t generic_number) {
  // Returns either a client id or one of the class's own ids, which is_control_supported,
  // set_control and poll_control_value handle by name. Unknown numbers give control_absent, which
  // those methods turn away.
  switch (generic_number) {
    case 1: return CONTROL_USBTRAFFIC;
    case 2: return CONTROL_SPEED;
    case 4: return CONTROL_GAIN;
    case 5: return CONTROL_GAMMA;
    case 6: return CONTROL_BRIGHTNESS;
    case 7: return CONTROL_CONTRAST;
    case 11: return CONTROL_WBRED;
    case 12: return CONTROL_WBGREEN;
    case 13: return CONTROL_WBBLUE;
    case 21: return id_exposure_mode;
    case 22: return id_feature_22;
    case 24: return CONTROL_COOLTARGETTEMP;
    case 25: return id_target_temperature;
    case 26: return id_cooler_power;
    case 27: return id_cooler_state;
    case 28: return id_feature_28;
    case 29: return CONTROL_COOLTEMP;
    case 36: return id_feature_36;
    case 37: return id_feature_37;
    case 46: return CONTROL_AUTOGAIN;  // the client's automatic exposure
    case 47: return CONTROL_AUTOWHITEBALANCE;
    case 55: return id_feature_55;
    default: return control_absent;
  }
}

// The answer can change with the current format, so it has to be asked again after a format
// change. Asking also records whether there is a cooler.
bool hvx_Processor::is_control_supported(int32_t id) {
  switch (id) {
    case control_absent: return false;
    case id_colour_feature: return colour_.load();
    case CONTROL_COOLTEMP:
      // Two models are answered no without asking the camera for its sensor.
      if (model_name_ == "DAD5OZE-C" || model_name_ == "DAD5OZE-M") return false;
      return api_.is_control_available(handle_, CAM_CHIPTEMPSENSOR) == 0;
    case id_feature_36:
      if (current_format == format_rgb24) return true;
      if (current_format == format_16bit) return false;
      return !colour_.load();
    case id_feature_37: return current_format == format_rgb24;
    case id_target_temperature:
    case id_cooler_power:
      if (api_.is_control_available(handle_, CONTROL_COOLTARGETTEMP) != 0) return false;
      // poll_control_value reports a cooler state only once this is set, so support has to be
      // asked before the state is polled.
      has_cooler_ = true;
      return true;
    case id_feature_22: return true;
    case id_exposure_mode: return live_supported_.load();
    case id_feature_55: return current_format == format_8bit || current_format == format_rgb24;
    default: {
      const bool available = api_.is_control_available(handle_, control(id)) == 0;
      if (available && id == CONTROL_COOLTARGETTEMP) has_cooler_ = true;
      return available;
    }
  }
}

// Sends a value in steps of the control. Success releases hold_grab_; a refusal throws before that
// and leaves the hold as it was.
void hvx_Processor::set_control(int32_t id, int32_t value) {
  if (id == control_absent || id == id_colour_feature) return;
  if (id == id_exposure_mode) {
    stop_grab_ = true;
    hold_grab_ = true;
    // Waits for the running grab and leaves the hold on, while stop_grab_ comes back cleared.
    cancel_exposure(true);
    if (value != 0 && value != 1) fail("Invalid video mode");
    // Takes effect when the camera is next opened; grabs stay held until then.
    live_mode_ = static_cast<uint8_t>(value);
    log_line_value("[HVX] Setting exposure mode to: ", value, 37);
    return;
  }
  int32_t sdk_id = id;
  if (id == id_target_temperature) {
    // Kept because poll_control_value answers with this requested target rather than with a
    // reading from the camera.
    target_temperature_ = value;
    sdk_id = CONTROL_COOLTARGETTEMP;
  } else if (id == id_cooler_power) {
    sdk_id = CONTROL_SETCOOLPWM;
  }
  // A running single long exposure was started with the old gain: it is cancelled, and the next
  // read runs the exposure fix before real frames follow.
  if (live_mode_.load() == 0 && long_exposure_.load() && sdk_id == CONTROL_GAIN) {
    cancel_exposure(false);
    exposure_fix_pending_ = true;
  }
  // The step is looked up under the client's id, not under the class's own id it may have been
  // mapped from.
  const uint32_t result = api_.set_param(handle_, control(sdk_id), scaled(sdk_id, value));
  if (result != 0) fail("Unable to set control value: " + std::to_string(result));
  describe_control(sdk_id, value, "[HVX]", false, true);
  hold_grab_ = false;
}

int32_t hvx_Processor::poll_control_value(int32_t id) {
  switch (id) {
    case id_cooler_state: return has_cooler_.load() ? 4 : value_not_available;
    case id_feature_28: return 1;
    case id_target_temperature: return target_temperature_.load();
    case id_cooler_power: return narrowed(truncated(api_.get_param(handle_, CONTROL_COOLPWM)));
    case id_exposure_mode: return live_mode_.load();
    case control_absent: return value_not_available;
    // Held within 32 bits: a value the library reports beyond them (such as 4294967295 for
    // "none") has no conversion of its own.
    default: return narrowed(truncated(api_.get_param(handle_, control(id))));
  }
}

void hvx_Processor::get_white_balance(int32_t& red, int32_t& green, int32_t& blue,
                                      int32_t& general) {
  // A channel the camera lacks stays 0, as does the general value, which nothing here reads.
  red = green = blue = general = 0;
  if (is_control_supported(CONTROL_WBRED)) red = poll_control_value(CONTROL_WBRED);
  if (is_control_supported(CONTROL_WBGREEN)) green = poll_control_value(CONTROL_WBGREEN);
  if (is_control_supported(CONTROL_WBBLUE)) blue = poll_control_value(CONTROL_WBBLUE);
}

// Gives the limits in steps, not in the client's units, and remembers the step so that set_control
// can convert back.
bool hvx_Processor::get_control_range(int32_t id, int32_t& default_value, int32_t& minimum,
                                      int32_t& maximum, int32_t& has_auto) {
  // Leaves before the outputs are touched, so the caller must not read them after false.
  if (id == control_absent) return false;
  has_auto = 1;
  if (api_.is_control_available(handle_, control(id)) != 0) {
    log_line("[HVX] Get exposure failed", 31);
    return false;
  }
  double min = 0, max = 0, step = 1;
  if (api_.get_param_min_max_step(handle_, control(id), &min, &max, &step) != 0)
    fail("Unable to get the HVX control parameters");
  // Written as a negation so that NaN is caught together with zero and negative steps, all unfit
  // as divisors.
  if (!(step > 0)) step = 1.0;  // a missing step scales nothing
  // Computed in 64 bits and narrowed only once the control's own rule has been applied.
  int64_t lowest = truncated(min / step);
  // With a maximum of 10 and a step of 0.5 the control runs to 20.
  int64_t highest = truncated(max / step);
  int64_t initial = 0;
  if (id >= 0 && id < static_cast<int32_t>(control_step_.size()))
    control_step_[static_cast<size_t>(id)] = step;
  switch (id) {
    case CONTROL_WBRED: initial = 38; break;
    case CONTROL_WBBLUE: initial = 37; break;
    case CONTROL_WBGREEN: initial = 26; break;
    // Five steps above the minimum, added in 64 bits so that a minimum at the top of the 32-bit
    // range cannot overflow.
    case CONTROL_GAIN: initial = int64_t{narrowed(lowest)} + 5; break;
    case CONTROL_EXPOSETIME: {
      // Raw microseconds: the exposure is never scaled.
      lowest = truncated(min);
      highest = truncated(max);
      // A maximum beyond 32 bits is replaced by ten minutes: one hour, 3600000000, exceeds
      // 2147483647 and becomes 600000000.
      if (highest < 0 || highest > std::numeric_limits<int32_t>::max()) highest = 600000000;
      // Overrides the step stored just above, since set_exposure multiplies by it and must send
      // microseconds unchanged.
      control_step_[CONTROL_EXPOSETIME] = 1.0;
      initial = 5000;
      break;
    }
    case CONTROL_SPEED: initial = current_format == format_16bit ? 0 : 1; break;
    case CONTROL_USBTRAFFIC: initial = 0; break;
    case id_target_temperature:
      lowest = -30;
      highest = 30;
      initial = 0;
      break;
    // The middle of the range, 50 for 0 to 100. The sum is made in 64 bits because two large
    // 32-bit limits would overflow.
    default: initial = (narrowed(lowest) + int64_t{narrowed(highest)}) / 2; break;
  }
  minimum = narrowed(lowest);
  maximum = narrowed(highest);
  default_value = narrowed(initial);
  describe_control_range(id, maximum, minimum, default_value, "[HVX]", false);
  return true;
}

// Reports in 64 bits without the ten-minute cap of get_control_range. When the client cannot
// answer, the range is all zeros and the result false.
bool hvx_Processor::get_exposure_range(int64_t& default_value, int64_t& minimum,
                                       int64_t& maximum, int32_t& has_auto) {
  log_line("[HVX] Discovering exposure capabilities", 37);
  double min = 0, max = 0, step = 1;
  const uint32_t result = api_.get_param_min_max_step(handle_, CONTROL_EXPOSETIME, &min, &max,
                                                      &step);
  has_auto = 1;
  if (result != 0) {
    log_line("[HVX] Unable to get exposure values " + std::to_string(result), 31);
    default_value = minimum = maximum = 0;
    return false;
  }
  if (!(step > 0)) step = 1.0;
  minimum = truncated(min / step);
  maximum = truncated(max / step);
  default_value = 5000;
  control_step_[CONTROL_EXPOSETIME] = 1.0;
  describe_control_range(0, maximum, minimum, 5000, "[HVX]", true);
  return true;
}

// Sends the new time first and then deals with an exposure already running. A refused value
// throws, leaving that exposure and the hold untouched.
void hvx_Processor::set_exposure(int64_t value) {
  const uint32_t result =
      api_.set_param(handle_, CONTROL_EXPOSETIME, scaled(CONTROL_EXPOSETIME, static_cast<double>(value)));
  if (result != 0) fail("Unable to set control value: " + std::to_string(result));
  describe_control(CONTROL_EXPOSETIME, value, "[HVX]", true, true);
  // A single long exposure would run on for its old time; it is cancelled, and the mark makes the
  // next read clear out what is left of it.
  if (live_mode_.load() == 0 && long_exposure_.load()) {
    cancel_exposure(false);
    exposure_fix_pending_ = true;
  }
  hold_grab_ = false;
}

// ---- Streaming and exposures ----

void hvx_Processor::start_streaming() {
  // Begins the live stream when the camera has one, live mode is chosen and no stream is running;
  // the other cases are logged and are not errors.
  log_line("[HVX] Starting Streaming", 33);
  if (!live_supported_.load()) {
    log_line("[HVX] Streaming not supported, operating in single frame mode", 37);
  } else if (live_running_.load()) {
    log_line("[HVX] Streaming is already active", 37);
  } else if (live_mode_.load() != 1) {
    // A camera with a live mode run frame by frame: the live stream would read the bytes that
    // the single-frame reader waits for, so no single frame would ever come.
    log_line("[HVX] Single frame mode: the stream is not started", 37);
  } else {
    const uint32_t result = api_.begin_live(handle_);
    if (result != 0) fail_coded("Unable to start the streaming mode", result);
    // Stays true through set_stream_paused, so a paused stream is not begun a second time here.
    live_running_ = true;
    log_line("[HVX] Streaming has started", 37);
  }
}

// The argument tells whether to run: true resumes, false pauses. Single-frame mode has no stream,
// so the call does nothing there.
void hvx_Processor::set_stream_paused(bool run) {
  if (live_mode_.load() != 1) return;
  if (run) {
    const uint32_t result = api_.begin_live(handle_);
    if (result != 0) fail_coded("Unable to start the streaming mode", result);
    // Released after the stream has begun, so grabs do not poll a stopped one.
    hold_grab_ = false;
    log_line("[HVX] stream is now unpaused", 37);
    return;
  }
  // Set before the stream stops, so that following reads turn back instead of waiting for frames
  // that do not come.
  hold_grab_ = true;
  const uint32_t result = api_.stop_live(handle_);
  if (result != 0) fail_coded("Unable to terminate streaming mode", result);
  if (long_exposure_.load()) notify_stream_paused();
  log_line("[HVX] stream is now paused", 37);
}

void hvx_Processor::set_long_exposure_mode(bool long_exposure) {
  // Keeps the hold on, so no grab starts while the mode is half changed; the end of the method
  // releases it.
  cancel_exposure(true);
  if (long_exposure) {
    long_exposure_ = true;
    notify_exposure_mode(1);
    log_line("[HVX] Long Exposure Mode: ACTIVE", 37);
  } else {
    // Sent straight to the client: set_exposure, with long_exposure_ still true in single-frame
    // mode, would cancel again and order another fix. A refusal is logged and the switch goes on.
    if (api_.set_param(handle_, CONTROL_EXPOSETIME, 1000) != 0)
      log_line("[HVX] Unable to set the temporary exposure after leaving long exposure mode",
               31);
    long_exposure_ = false;
    notify_exposure_mode(0);
    log_line("[HVX] Short Exposure Mode: ACTIVE", 37);
  }
  stop_grab_ = false;
  hold_grab_ = false;
}

// Ends a running grab and waits until it has left. It must not be called by a thread that holds
// sdk_lock_, as it takes that lock itself.
bool hvx_Processor::cancel_exposure(bool keep_hold) {
  hold_grab_ = true;
  stop_grab_ = true;
  // The single-frame branch of read_frame does not look at stop_grab_, so the client has to be
  // told to cancel; the live loop ends by the flag alone.
  if (live_mode_.load() == 0) {
    notify_exposure_cancelled();
    const uint32_t result = api_.cancel_exposing(handle_);
    if (result != 0) {
      log_line("[HVX] Unable to cancel exposure " + std::to_string(result), 31);
      // Both flags stay set and the grab is not waited for, so further reads are held until
      // another call clears them.
      return false;
    }
  }
  // Getting the lock means that the running grab has returned. Clearing stop_grab_ any earlier
  // could let the live loop miss it and wait on.
  std::scoped_lock lock(sdk_lock_);
  if (capture_state) capture_state->exposure_cancel_in_progress = true;
  stop_grab_ = false;
  hold_grab_ = keep_hold;
  return true;
}

void hvx_Processor::abort_exposure() { cancel_exposure(false); }

void hvx_Processor::end_camera_loop(bool) {
  log_line("[HVX] Ending camera loop, waiting for lock", 34);
  // Set first: close_camera refuses to act without it.
  loop_ending_ = true;
  cancel_exposure(true);
  // cancel_exposure clears stop_grab_ when it succeeds, so both flags are set again to keep grabs
  // out after the loop has ended.
  hold_grab_ = true;
  stop_grab_ = true;
  log_line("[HVX] Ending camera loop complete", 34);
}

// Runs inside a grab with sdk_lock_ held and uses the grab's buffer as scratch space. Failures are
// logged or passed over, so the sequence reaches its end and the mark is cleared.
void hvx_Processor::run_exposure_fix(uint8_t* buffer) {
  log_line("[HVX] Running exposure time fix", 37);
  const auto cancel = [this] {
    const uint32_t result = api_.cancel_exposing(handle_);
    if (result != 0)
      log_line("[HVX] Exposure length fix - unable to cancel exposure " + std::to_string(result),
               31);
  };
  // Calls the client directly because set_exposure may go through cancel_exposure, which would ask
  // for the lock this thread already holds.
  const auto apply = [this](double value) {
    const uint32_t result = api_.set_param(handle_, CONTROL_EXPOSETIME, value);
    if (result != 0)
      log_line("[HVX] Exposure length fix - unable to apply exposure " + std::to_string(result),
               31);
  };
  cancel();
  apply(100.0);
  cancel();
  // A throw-away frame at 100 microseconds ends what the camera still had in hand.
  api_.exp_single_frame(handle_);
  uint32_t width = 0, height = 0, bits = 0, channels = 0;
  api_.get_single_frame(handle_, &width, &height, &bits, &channels, buffer);
  // Puts back the exposure the user has set, which the short time above had replaced.
  apply(capture_state ? static_cast<double>(capture_state->exposure.load()) : 0.0);
  exposure_fix_pending_ = false;
}

// Fills the buffer with one checked frame and returns true; false means no frame, without an
// error. The buffer must hold the length the client asked for, not just the output size.
bool hvx_Processor::read_frame(uint8_t* buffer) {
  if (hold_grab_.load()) {
    log_line("[HVX] Blocking exposure while parameters are changed", 37);
    // Keeps a caller that retries at once from spinning while the hold lasts.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return false;
  }
  if (exposure_fix_pending_.load()) {
    run_exposure_fix(buffer);
    // The scratch frame is not delivered: the exception leaves the grab before anything is copied
    // to the destination, and the lock is released on the way.
    throw -9;
  }
  uint32_t width = 0, height = 0, bits = 0, channels = 0;
  if (live_mode_.load() == 1) {
    if (long_exposure_.load()) notify_frame_not_ready();
    // Polls until a frame comes or stop_grab_ is set; there is no time-out, so the flag is the way
    // out when the camera stays silent.
    while (!stop_grab_.load()) {
      const uint32_t result =
          api_.get_live_frame(handle_, &width, &height, &bits, &channels, buffer);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      if (result == 0) {
        check_frame(width, height, bits, channels);
        return true;
      }
    }
    return false;
  }
  // Starts the exposure; get_single_frame below then fetches it.
  uint32_t result = api_.exp_single_frame(handle_);
  // Any answer but a failure counts as started; older cameras answer "read at once".
  if (result == result_fail) fail_coded("Unable to start long exposure mode", result);
  if (long_exposure_.load()) notify_frame_not_ready();
  result = api_.get_single_frame(handle_, &width, &height, &bits, &channels, buffer);
  if (result != 0) fail_coded("Unable to get exposure", result);
  check_frame(width, height, bits, channels);
  return true;
}

void hvx_Processor::check_frame(uint32_t width, uint32_t height, uint32_t bits,
                                uint32_t channels) {
  // The frame is read at the output size and at the format's depth and channels: one of
  // another size would come out sheared, one of another depth or channel count garbled (8-bit
  // samples widened to 16 bits show every other pixel black and only half the frame).
  const uint32_t want_bits = current_format == format_16bit ? 16 : 8;
  // RGB24 carries three channels of 8 bits; the raw and greyscale formats carry one.
  const uint32_t want_channels = current_format == format_rgb24 ? 3 : 1;
  // The output size already includes the client's own rounding, taken over in
  // take_client_frame_size, so a rounded region passes.
  const bool right_size = width == output_width && height == output_height;
  if (right_size && bits == want_bits && channels == want_channels) {
    // One good frame starts the count anew, so only bad frames in a row can end the capture.
    wrong_size_run_ = 0;
    return;
  }
  const auto depth = [](uint32_t b, uint32_t c) {
    return std::to_string(b) + " bits and " + std::to_string(c) +
           (c == 1 ? " channel" : " channels");
  };
  const std::string region = std::to_string(output_width) + " x " + std::to_string(output_height);
  if (right_size)
    log_line("[HVX] The camera delivered a frame of " + depth(bits, channels) +
                 " for the format of " + depth(want_bits, want_channels) +
                 " set; the frame was dropped",
             31);
  else
    log_line("[HVX] The camera delivered a frame of " + std::to_string(width) + " x " +
                 std::to_string(height) + " for the region of " + region +
                 " set; the frame was dropped",
             31);
  // Bad frames below the limit are dropped one by one. With a limit of 3, the first and second
  // would throw frame_dropped and the third would end the capture.
  if (++wrong_size_run_ < wrong_size_limit) throw frame_dropped;
  wrong_size_run_ = 0;
  if (right_size)
    fail("The camera delivered " + std::to_string(wrong_size_limit) +
         " frames in a row of another depth than the format of " +
         depth(want_bits, want_channels) + " set; the capture was ended");
  fail("The camera delivered " + std::to_string(wrong_size_limit) +
       " frames in a row of another size than the region of " + region +
       " set; the capture was ended");
}

// Holds the lock for the whole read, which is what cancel_exposure and close_camera wait on. The
// destination is written only after a frame has passed the check.
void hvx_Processor::grab_frame_8bit(uint8_t* destination) {
  std::scoped_lock lock(sdk_lock_);
  // A negative size counts as 0, which would otherwise turn into a huge size_t.
  const auto frame_bytes = static_cast<size_t>(std::max(get_frame_bytes(), 0));
  // Sized on the first grab of a format; later grabs reuse it.
  if (frame_buffer_.size() < std::max(client_frame_bytes_, frame_bytes))
    frame_buffer_.resize(std::max(client_frame_bytes_, frame_bytes));
  if (!read_frame(frame_buffer_.data())) return;
  // Copies the output frame without the client's slack; the buffer was sized to hold at least this
  // much.
  std::memcpy(destination, frame_buffer_.data(), frame_bytes);
  // The software adjustment changes the delivered samples themselves, so it is made only when it
  // is meant for saved frames as well.
  if (!capture_state || !capture_state->sw_apply_to_saved.load()) return;
  // Widened first: two 16-bit sides multiply as int, and 65535 x 65535 would overflow it.
  const size_t pixels = size_t{output_width} * output_height;
  if (current_format == format_8bit) adjust_8bit_samples(destination, pixels, 1);
  // RGB24 has three samples per pixel, and all of them are adjusted.
  if (current_format == format_rgb24) adjust_8bit_samples(destination, pixels * 3, 1);
}

void hvx_Processor::grab_frame_16bit(uint16_t* destination) {
  std::scoped_lock lock(sdk_lock_);
  const size_t pixels = size_t{output_width} * output_height;
  // The client's frames land in the work buffer itself, sized to its length on the first grab
  // of a format; the conversion reads only the output size of it.
  const size_t bytes = std::max(client_frame_bytes_, pixels * 2);
  if (work_buffer_16bit.size() < bytes) work_buffer_16bit.resize(bytes);
  // Without a frame the conversion is skipped, so the destination keeps what it held.
  if (!read_frame(work_buffer_16bit.data())) return;
  convert_16bit_frame(destination);
}

}  // namespace Orvix
