/*
 * Runs a KTR camera through the KTC client calls, from listing and opening to controls and frames.
 * The index must first be bounded by a count; opening then fills info_, which the later answers
 * about format, colour and depth read. A grab passes through wait_frame, which takes single
 * exposures or video frames depending on long_exposure_. The atomic flags cancel_ and pause_ steer
 * that wait from outside, and sdk_lock_ keeps closing and mode changes from overlapping it. Most
 * client failures are logged and thrown as std::runtime_error, while a few lookups report them
 * through their return value.
 */
#include "camera/ktr/ktr_Processor.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "app/Build_Info.h"
#include "app/Capture_State.h"
#include "app/Log_Line.h"

namespace Orvix {

namespace {

// A client failure: the message and the result text, logged behind the family's tag.
[[noreturn]] void throw_with_result(const std::string& message, int32_t result) {
  // Code 5 with the message "Connect error" gives "Connect error: Camera Removed". The tag goes
  // into the log line only, not into the exception text.
  const std::string text = message + ": " + ktr_error_text(result);
  log_line("[KTR] " + text, 31);
  throw std::runtime_error(text);
}

// A result on its own, thrown with the tag.
[[noreturn]] void throw_result(int32_t result) {
  // Here the tag is part of the exception text too, unlike in the helper above.
  const std::string text = "[KTR] " + ktr_error_text(result);
  log_line(text, 31);
  throw std::runtime_error(text);
}

// A failure of the processor's own.
[[noreturn]] void throw_text(const std::string& text) {
  log_line("[KTR] " + text, 31);
  throw std::runtime_error(text);
}

// The message stays a plain pointer until a call fails, so the successful path builds no string.
void check(KTCErrorCode result, const char* message) {
  if (result != Success) throw_with_result(message, result);
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

std::string ktr_error_text(int32_t code) {
  // The code is the index into this table, so the order and the number of entries must follow the
  // client's result codes.
  static constexpr std::array<const char*, 17> texts = {
      "Success",          "Invalid Index",        "Invalid ID",           "Invalid Control Type",
      "Camera Closed",    "Camera Removed",       "Invalid Camera Path",  "Invalid File Format",
      "Invalid Size",     "Invalid Image Type",   "Out of Boundary",      "Camera Timeout",
      "Invalid Sequence", "Buffer too small",     "Video mode Active",    "Exposure in progress",
      "General Error"};
  // Code 16 still finds "General Error"; 17 and -1 fall through to the text below. The lower bound
  // matters because the parameter is signed.
  if (code >= 0 && code < static_cast<int32_t>(texts.size())) return texts[code];
  return "Undefined Error";
}

ktr_Processor::ktr_Processor() = default;
ktr_Processor::~ktr_Processor() = default;

// ---- Listing and opening ----

uint16_t ktr_Processor::count_cameras() {
  const int count = KTCGetNumOfConnectedCameras();
  // The clamp comes before the narrowing cast: a count of -1 becomes 0 instead of wrapping to
  // 65535. The stored value is the bound for check_camera_index, so a listing has to run before a
  // name is asked for or a camera is opened.
  camera_count_ = static_cast<uint16_t>(std::clamp(count, 0, 0xFFFF));
  return camera_count_;
}

// With two cameras counted, indexes 0 and 1 pass and 2 throws. Before the first count
// camera_count_ is 0, so every index is refused as no camera found.
void ktr_Processor::check_camera_index(int32_t index) {
  if (camera_count_ == 0) throw_text("No KTR cameras found");
  if (index < 0 || index >= camera_count_) throw_text("Internal error in the KTR subsystem");
}

std::string ktr_Processor::camera_name(int32_t index) {
  check_camera_index(index);
  check(KTCGetCameraProperty(&info_, index), "Unable to get camera properties");
  // strnlen stops at the end of the field, so a name that fills it without a terminating zero is
  // still read within bounds.
  return std::string(info_.ModelName, strnlen(info_.ModelName, sizeof info_.ModelName));
}

// Order matters here: the properties are read first, the device is opened, the base class fields
// are filled from info_, and only then is the camera initialised. A bad index throws even when a
// camera is already open.
void ktr_Processor::open_camera(int32_t device_index) {
  check_camera_index(device_index);
  log_line("[KTR] Opening Camera", 33);
  // A second open keeps the current camera, whatever index was asked for, and touches none of its
  // state.
  if (open_.load()) {
    log_line_value("[KTR] Camera already open: ", device_index, 37);
    return;
  }
  check(KTCGetCameraProperty(&info_, device_index), "Unable to get camera properties");
  check(KTCOpenCamera(device_index), "Connect error");
  // The list of binning factors ends at its first zero or after 16 entries. Factors 1, 2, 4, 0
  // give a bin_level_count of 3.
  uint16_t bins = 0;
  while (bins < 16 && info_.BinFactors[bins] != 0) ++bins;
  bin_level_count = bins;
  // The qualifier is needed because this class has a method named camera_name that hides the base
  // class field.
  Cam_Processor::camera_name =
      std::string(info_.ModelName, strnlen(info_.ModelName, sizeof info_.ModelName));
  camera_id_ = device_index;
  // Set before the initialisation below, which can throw: close_camera acts only on an open_
  // camera, so it can still close the device after a failed initialisation.
  open_ = true;
  // An earlier close leaves cancel_ raised; without this reset the video wait would give up before
  // asking for a frame.
  cancel_ = false;
  pause_ = false;
  sensor_width = static_cast<uint16_t>(info_.MaxWidth);
  sensor_height = static_cast<uint16_t>(info_.MaxHeight);
  check(KTCInitCamera(device_index), "Cannot initialise the connected camera");
  log_line_value("[KTR] Camera successfully opened and initialised: ", device_index, 37);
}

// The code stored with each name is a client image type, the same kind of value that
// current_format holds and KTCSetROIFormat receives. A colour camera gets four entries, a mono one
// two.
void ktr_Processor::build_format_list() {
  format_list.clear();
  const bool colour = info_.IsColour != 0;
  const auto add = [this](const char* name, int32_t code) {
    format_list.push_back(Pixel_Format_Entry{"Uncompressed", name, code});
  };
  add(colour ? "RAW 8" : "MONO 8", RAW8);
  add(colour ? "RAW 16" : "MONO 16", RAW16);
  if (colour) {
    add("RGB24 (8-bit)", RGB24);
    add("Y800", Y8);
  }
}

void ktr_Processor::build_resolution_list() {
  resolution_list = {{320, 240}, {480, 480}, {640, 480}, {800, 608}, {960, 720}, {1024, 768}};
  // One long side is enough to get the larger sizes. A 3096 x 2080 sensor ends up with 13 entries,
  // a 1936 x 1096 one with 7.
  if (info_.MaxWidth >= 3000 || info_.MaxHeight >= 1900) {
    const Resolution_Entry large[] = {{1280, 960},  {1560, 1560}, {1600, 1200},
                                      {1920, 1080}, {1920, 1200}, {2080, 2080}};
    resolution_list.insert(resolution_list.end(), std::begin(large), std::end(large));
  }
  // The full sensor goes last and uses the sizes stored by open_camera, so the camera must have
  // been opened before this list is built.
  resolution_list.push_back({sensor_width, sensor_height});
}

// clear alone keeps the vectors' storage; shrink_to_fit asks for it to be given back.
void ktr_Processor::free_mode_lists() {
  resolution_list.clear();
  resolution_list.shrink_to_fit();
  format_list.clear();
  format_list.shrink_to_fit();
}

void ktr_Processor::close_camera() {
  log_line("[KTR] Closing camera, waiting for lock", 34);
  // Raised before the lock is requested, because a grab keeps the lock during its whole wait and
  // leaves early only when it sees this flag. With the two steps swapped, the close could wait as
  // long as no frame arrives.
  cancel_ = true;
  std::scoped_lock lock(sdk_lock_);
  // close_on_end_ holds the choice made by end_camera_loop. After end_camera_loop(false) this call
  // leaves the device open and only logs.
  if (close_on_end_.load() && open_.load()) {
    // A failed close throws before open_ is cleared, so a later call tries again.
    check(KTCCloseCamera(camera_id_), "Unable to close the camera");
    open_ = false;
    log_line("[KTR] Camera Closed", 34);
  } else {
    log_line("[KTR] Camera already closed or not is not going to be closed", 34);
  }
}

// No reset call goes to the client. Both flags are raised and a long exposure is stopped; grabs
// then return without a frame until, for example, set_exposure lowers the flags.
void ktr_Processor::force_reset() {
  log_line("[KTR] Force connection reset", 35);
  cancel_exposure(true);
}

// ---- Format and size ----

int32_t ktr_Processor::get_bayer_pattern() {
  // A mono camera has no pattern and answers -1. The default branch below gives 2 for every
  // pattern value that is not named.
  if (!info_.IsColour) return -1;
  switch (info_.BayerPattern) {
    case KTC_BAYER_RG: return 0;
    case KTC_BAYER_BG: return 1;
    case KTC_BAYER_GR: return 3;
    default: return 2;
  }
}

// The answer depends on camera and format together: a colour camera gives 1 in RGB24, 0 in RAW8 or
// RAW16 and 2 in Y8. A mono camera gives 2.
int32_t ktr_Processor::get_colour_mode() {
  if (is_colour_format()) return current_format == RGB24 ? 1 : 0;
  return 2;
}

// Y8 is tested first because a colour camera delivers grey samples in that format.
bool ktr_Processor::is_colour_format() {
  if (current_format == Y8) return false;
  return info_.IsColour != 0;
}

bool ktr_Processor::is_raw_bayer() {
  return info_.IsColour != 0 && (current_format == RAW8 || current_format == RAW16);
}

bool ktr_Processor::is_usb3_camera() { return info_.IsUSB3Camera != 0; }

// The two answers are independent: the flag follows the chosen format, the depth belongs to the
// camera. A 12-bit camera running in RAW8 reports false and 12.
void ktr_Processor::get_depth_info(bool& is_16bit, int32_t& adc_depth) {
  is_16bit = current_format == RAW16;
  adc_depth = info_.BitDepth;
}

void ktr_Processor::apply_capture_format(bool&) {
  // Size, binning and format travel in one call, so output_width, output_height, bin_level and
  // current_format must all be settled before this method runs.
  check(KTCSetROIFormat(camera_id_, output_width, output_height, bin_level, current_format),
        "Cannot set the camera parameters");
  // These two controls are optional for a capture: a camera that refuses them still keeps its new
  // format. If the first one throws, the second is not tried.
  try {
    set_control_value(KTC_BANDWIDTH, 0, false);
    set_control_value(KTC_HIGH_SPEED_MODE, 0, false);
  } catch (const std::exception&) {
    log_line("[KTR] Unable to deactivate auto usb controls", 31);
  }
  log_line("[KTR] Camera set: Resolution: " + std::to_string(output_width) + " x " +
               std::to_string(output_height) + " Binning Level: " + std::to_string(bin_level) +
               " Format: " + std::to_string(current_format),
           37);
}

void ktr_Processor::apply_roi_start() {
  int32_t x = capture_state ? capture_state->roi_x.load() : 0;
  int32_t y = capture_state ? capture_state->roi_y.load() : 0;
  // The camera starts a window on even positions only.
  x += x & 1;
  // Odd positions are rounded up, not down: 101 becomes 102, while 100 stays as it is.
  y += y & 1;
  check(KTCSetStartPos(camera_id_, x, y), "Unable to set the ROI value");
}

bool ktr_Processor::get_roi_start(int32_t& x, int32_t& y) {
  const KTCErrorCode result = KTCGetStartPos(camera_id_, &x, &y);
  // This one result is taken to mean that the camera has no window position, so both outputs get
  // control_absent and the caller gets false. Any other failure throws.
  if (result == InvalidControlType) {
    x = y = control_absent;
    return false;
  }
  check(result, "Unable to get ROI information");
  return true;
}

std::string ktr_Processor::get_sdk_version_text() {
  return "KTR SDK: " + Build_Info().ktr_sdk_version();
}

// ---- Controls ----

int32_t ktr_Processor::map_control_id(int32_t generic_number) {
  // Turns the program's generic numbers into client control types or this class's own identifiers:
  // 25 gives KTC_TARGET_TEMP, 27 gives id_cooler_status. A number without a case, such as 12,
  // gives control_absent, which is_control_supported, set_control, poll_control_value and
  // get_control_range each handle without a client call.
  switch (generic_number) {
    case 1: return KTC_BANDWIDTH;
    case 2: return KTC_HIGH_SPEED_MODE;
    case 3: return KTC_EXPOSURE;
    case 4: return KTC_GAIN;
    case 5: return KTC_GAMMA;
    case 6: return KTC_OFFSET;
    case 11: return KTC_WB_R;
    case 13: return KTC_WB_B;
    case 22: return id_feature_22;
    case 24: return KTC_COOLER_ON;
    case 25: return KTC_TARGET_TEMP;
    case 26: return KTC_COOLER_POWER_PERC;
    case 27: return id_cooler_status;
    case 28: return id_feature_28;
    case 29: return KTC_TEMPERATURE;
    case 32: return KTC_FAN_ON;
    case 33: return KTC_ANTI_DEW_HEATER;
    case 36: return id_feature_36;
    case 37: return id_feature_37;
    case 45: return id_auto_gain;
    case 46: return id_auto_exposure;
    case 47: return id_auto_white_balance;
    case 55: return id_feature_55;
    default: return control_absent;
  }
}

bool ktr_Processor::is_control_supported(int32_t id) {
  // The class's own identifiers and the client's types share one number space, and a case here
  // wins over the camera query. A new identifier must therefore differ from every client type in
  // use.
  switch (id) {
    case id_auto_exposure:
    case id_auto_gain:
    case id_auto_white_balance:
    case id_feature_22: return true;
    case id_feature_37: return current_format == RGB24;
    case id_feature_36:
      // RAW8 counts only on a mono camera, where its samples are plain grey values and not a
      // colour mosaic.
      return current_format == RGB24 || current_format == Y8 ||
             (current_format == RAW8 && info_.IsColour == 0);
    case id_feature_55:
      return current_format == RAW8 || current_format == RGB24 || current_format == Y8;
    case id_colour_feature: return is_colour_format();
    case control_absent: return false;
    default: {
      int64_t value = 0;
      int automatic = 0;
      // Reading the value serves as the probe. InvalidControlType is the ordinary "no" and is not
      // logged; other failures are logged and also count as unsupported.
      const KTCErrorCode result = KTCGetControlValue(camera_id_, id, &value, &automatic);
      if (result == Success) return true;
      if (result != InvalidControlType) log_line("[KTR] Error getting control availability", 31);
      return false;
    }
  }
}

void ktr_Processor::set_control_value(int32_t type, int64_t value, bool automatic) {
  const KTCErrorCode result = KTCSetControlValue(camera_id_, type, value, automatic ? 1 : 0);
  if (result != Success)
    throw_with_result(
        "Unable to set the requested automatic control, the control id was: " +
            std::to_string(type),
        result);
}

void ktr_Processor::set_control(int32_t id, int32_t value) {
  Capture_State* s = capture_state;
  // For the three automatic identifiers the value is a switch, not a setting. The setting sent
  // along comes from capture_state: switching automatic gain off with a stored gain of 120 sends
  // 120 with flag 0. Without a capture state 0 is sent.
  const bool automatic = value != 0;
  switch (id) {
    case id_auto_exposure:
      set_control_value(KTC_EXPOSURE, s ? s->exposure.load() : 0, automatic);
      return;
    case id_auto_gain:
      set_control_value(KTC_GAIN, s ? s->gain.load() : 0, automatic);
      return;
    case id_auto_white_balance:
      // Red and blue are separate client controls; if red is refused, the exception leaves blue
      // unsent.
      set_control_value(KTC_WB_R, s ? s->wb_red.load() : 0, automatic);
      set_control_value(KTC_WB_B, s ? s->wb_blue.load() : 0, automatic);
      return;
    case control_absent:
    case id_colour_feature: return;
    default: {
      // A plain control is sent with the automatic flag at 0, and it is described only once the
      // camera has accepted it.
      const KTCErrorCode result = KTCSetControlValue(camera_id_, id, value, 0);
      if (result != Success)
        throw_with_result("Unable to set control ID " + std::to_string(id), result);
      describe_control(id, value, "[KTR]", false, true);
    }
  }
}

void ktr_Processor::set_exposure(int64_t value) {
  log_line("[KTR] Discovering exposure capabilities", 37);
  const KTCErrorCode result = KTCSetControlValue(camera_id_, KTC_EXPOSURE, value, 0);
  if (result != Success) throw_result(result);
  // Lowering both flags lets grabs run again after cancel_exposure(true). It happens only after
  // the client took the value, so a refused exposure leaves a cancelled stream cancelled.
  cancel_ = false;
  pause_ = false;
  describe_control(1, value, "[KTR]", true, true);
}

void ktr_Processor::get_control_value(int32_t id, int32_t& value, bool automatic) {
  // The control's own value goes back with the new automatic flag: switching the mode never
  // changes the value.
  int64_t current = 0;
  int flag = 0;
  check(KTCGetControlValue(camera_id_, id, &current, &flag),
        "Unable to get a control value from the camera");
  set_control_value(id, current, automatic);
  // Read again so that the caller gets what the camera holds after the write, not the value from
  // before it.
  check(KTCGetControlValue(camera_id_, id, &current, &flag),
        "Unable to get a control value from the camera");
  value = static_cast<int32_t>(current);
}

int32_t ktr_Processor::poll_control_value(int32_t id) {
  if (id == id_feature_28) return 1;
  if (id == control_absent) return value_not_available;
  int64_t value = 0;
  int automatic = 0;
  // A failed temperature read is reported as value_not_available, whereas a failure for the other
  // client controls throws.
  if (id == KTC_TEMPERATURE) {
    if (KTCGetControlValue(camera_id_, KTC_TEMPERATURE, &value, &automatic) != Success)
      return value_not_available;
    // The integer division drops the fraction toward zero: 253 gives 25 and -57 gives -5.
    return static_cast<int32_t>(value / 10);  // tenths to whole degrees
  }
  // The cooler status has no client type of its own, so the state of the cooler switch stands in
  // for it.
  const int32_t type = id == id_cooler_status ? static_cast<int32_t>(KTC_COOLER_ON) : id;
  const KTCErrorCode result = KTCGetControlValue(camera_id_, type, &value, &automatic);
  if (result != Success)
    throw_with_result("Unable to get control info, the id was: " + std::to_string(type), result);
  return static_cast<int32_t>(value);
}

void ktr_Processor::get_white_balance(int32_t& red, int32_t& green, int32_t& blue,
                                      int32_t& general) {
  // Green and general have no client control here and stay 0. Red and blue are polled only after a
  // support check, because polling a missing control would throw.
  red = green = blue = general = 0;
  if (is_control_supported(KTC_WB_R)) red = poll_control_value(KTC_WB_R);
  if (is_control_supported(KTC_WB_B)) blue = poll_control_value(KTC_WB_B);
}

// The client lists its controls by position, not by type, so the list is walked until Kind
// matches. The outputs are written only on a match.
bool ktr_Processor::find_control_caps(int32_t type, int32_t& default_value, int32_t& minimum,
                                      int32_t& maximum) {
  int count = 0;
  KTCErrorCode result = KTCGetNumOfControls(camera_id_, &count);
  if (result == Success) {
    for (int index = 0; index < count; ++index) {
      KTCControlCaps caps{};
      result = KTCGetControlCaps(camera_id_, index, &caps);
      // An entry that cannot be read is skipped like one of another type, so one bad entry does
      // not hide those behind it.
      if (result != Success || caps.Kind != type) continue;
      default_value = static_cast<int32_t>(caps.Default);
      minimum = static_cast<int32_t>(caps.Min);
      maximum = static_cast<int32_t>(caps.Max);
      return true;
    }
  }
  log_line("[KTR] Unable to get exposure " + ktr_error_text(result), 31);
  return false;
}

bool ktr_Processor::get_control_range(int32_t id, int32_t& default_value, int32_t& minimum,
                                      int32_t& maximum, int32_t& has_auto) {
  has_auto = 1;
  // The target temperature range is fixed here and never asked of the camera.
  if (id == KTC_TARGET_TEMP) {
    minimum = -30;
    maximum = 30;
    default_value = 0;
    return true;
  }
  if (id == control_absent) return false;
  if (!find_control_caps(id, default_value, minimum, maximum)) return false;
  describe_control_range(id, maximum, minimum, default_value, "KTR", false);
  return true;
}

bool ktr_Processor::get_exposure_range(int64_t& default_value, int64_t& minimum,
                                       int64_t& maximum, int32_t& has_auto) {
  has_auto = 1;
  // The shared search fills 32-bit values, so these locals stand between it and the 64-bit
  // outputs, which stay untouched on failure.
  int32_t d = 0, lo = 0, hi = 0;
  if (!find_control_caps(KTC_EXPOSURE, d, lo, hi)) {
    log_line("[KTR] Get exposure failed", 31);
    return false;
  }
  default_value = d;
  minimum = lo;
  maximum = hi;
  describe_control_range(0, maximum, minimum, default_value, "KTR", true);
  return true;
}

// ---- Streaming and exposures ----

void ktr_Processor::start_streaming() {
  // Long exposures need no video capture, since every grab starts its own exposure.
  if (long_exposure_.load()) {
    log_line("[KTR] Entering long exposure mode", 33);
  } else {
    check(KTCStartVideoCapture(camera_id_), "Unable to start streaming");
    streaming_ = true;
    log_line("[KTR] Entered streaming mode", 33);
  }
  // stop_streaming leaves cancel_ raised, so a restart has to lower it before a video grab can
  // wait for a frame.
  cancel_ = false;
  apply_roi_start();
}

void ktr_Processor::stop_streaming() {
  cancel_ = true;
  log_line("[KTR] Stopping streaming", 34);
  if (long_exposure_.load()) {
    cancel_exposure(true);
    log_line("[KTR] Stopped streaming in long exposure mode", 34);
  } else if (streaming_.load()) {
    check(KTCStopVideoCapture(camera_id_), "Unable to stop streaming");
    streaming_ = false;
    log_line("[KTR] Stopped streaming", 34);
  } else {
    log_line("[KTR] Streaming was not active", 34);
  }
}

void ktr_Processor::end_camera_loop(bool close) {
  log_line("[KTR] Ending camera loop", 34);
  cancel_ = true;
  pause_ = true;
  // Stored for the close_camera call that follows; nothing is closed here.
  close_on_end_ = close;
  log_line("[KTR] Stopping streaming stop, waiting for lock", 34);
  stop_streaming();
  log_line("[KTR] Ending camera loop complete", 34);
}

void ktr_Processor::set_stream_paused(bool run) {
  // The argument says whether the stream should run: true resumes it, false pauses it.
  if (run) {
    if (long_exposure_.load()) return;
    check(KTCStartVideoCapture(camera_id_), "Unable to start streaming");
    // Lowered only after the video has started, and in the pausing branch raised before it stops,
    // so that a new grab is turned away while no video runs.
    pause_ = false;
    log_line("[KTR] stream is now unpaused", 37);
    return;
  }
  if (long_exposure_.load()) {
    notify_stream_paused();
    return;
  }
  pause_ = true;
  check(KTCStopVideoCapture(camera_id_), "Unable to stop streaming");
  log_line("[KTR] stream is now paused", 37);
}

void ktr_Processor::set_long_exposure_mode(bool long_exposure) {
  // Both flags go up before the lock is requested: cancel_ ends the wait in progress and pause_
  // turns the next grab away.
  cancel_ = true;
  pause_ = true;
  std::scoped_lock lock(sdk_lock_);
  // The result is ignored because there may be no exposure to stop.
  KTCStopExposure(camera_id_);
  if (long_exposure) {
    check(KTCStopVideoCapture(camera_id_), "Unable to stop streaming");
    // Written under the lock that wait_frame also holds when it reads the mode, so a grab never
    // changes mode halfway.
    long_exposure_ = true;
    notify_exposure_mode(1);
    log_line("[KTR] Long Exposure Mode: ACTIVE", 37);
  } else {
    check(KTCStartVideoCapture(camera_id_), "Unable to start video capture");
    notify_exposure_mode(0);
    long_exposure_ = false;
    log_line("[KTR] Short Exposure Mode: ACTIVE", 37);
  }
  pause_ = false;
  cancel_ = false;
}

bool ktr_Processor::cancel_exposure(bool stop) {
  // The argument decides what follows: with true later grabs are held back too, with false both
  // flags are lowered and only a running long exposure is stopped.
  cancel_ = stop;
  pause_ = stop;
  log_line("[KTR] Attempting to cancel exposure", 37);
  if (!long_exposure_.load()) {
    log_line("[KTR] Short Exposure Cancelled", 37);
    return false;
  }
  notify_exposure_cancelled();
  // Called before the lock is taken, because the polling grab holds it. The lock below then waits
  // until that grab has left. The mutex is not recursive, so this method must not be called with
  // sdk_lock_ held.
  const KTCErrorCode result = KTCStopExposure(camera_id_);
  if (result != Success) {
    log_line("[KTR[ Long exposure cancel failed: " + ktr_error_text(result), 31);
    if (capture_state) capture_state->exposure_cancel_in_progress = false;
    return false;
  }
  std::scoped_lock lock(sdk_lock_);
  if (capture_state) capture_state->exposure_cancel_in_progress = true;
  log_line("[KTR] Long exposure cancelled", 37);
  return true;
}

bool ktr_Processor::wait_frame(uint8_t* buffer, int64_t buffer_bytes) {
  if (pause_.load()) {
    log_line("[KTR] Not ready for new frame", 37);
    // The short sleep keeps a caller that loops on grabs from spinning while the stream is paused.
    sleep_ms(1);
    return false;
  }
  std::scoped_lock lock(sdk_lock_);
  const int id = camera_id_.load();
  if (long_exposure_.load()) {
    int status = KTC_EXP_WORKING;
    notify_frame_not_ready();
    check(KTCStartExposure(id, 0), "Exposure start error");
    while (status == KTC_EXP_WORKING) {
      // A status the client cannot read ends the wait as a failed exposure.
      if (KTCGetExpStatus(id, &status) != Success) break;
      if (cancel_.load()) break;
      sleep_ms(1);
    }
    // A cancel that leaves the loop while the exposure is still working also ends here, so in this
    // mode it reaches the caller as an exception, not as false.
    if (status != KTC_EXP_SUCCESS) throw_text("Exposure error");
    if (KTCGetDataAfterExp(id, buffer, buffer_bytes) != Success) throw_text("Exposure error");
    return true;
  }
  for (;;) {
    if (cancel_.load()) return false;
    // Any failure, a timeout included, is simply tried again after a millisecond; only a frame or
    // cancel_ ends the loop. A cancel can thus take about one client wait to be noticed.
    if (KTCGetVideoData(id, buffer, buffer_bytes, 1000) == Success) return true;
    sleep_ms(1);
  }
}

void ktr_Processor::grab_frame_8bit(uint8_t* destination) {
  if (!wait_frame(destination, get_frame_bytes())) return;
  if (!capture_state || !capture_state->sw_apply_to_saved.load()) return;
  // Widening the first factor makes the product a size_t calculation, so large frames do not
  // overflow int.
  const size_t pixels = size_t{output_width} * output_height;
  switch (current_format) {
    case RAW8:
    case Y8: adjust_8bit_samples(destination, pixels, 1); break;
    // RGB24 has three samples per pixel: 640 x 480 is 307200 pixels and 921600 samples.
    case RGB24: adjust_8bit_samples(destination, pixels * 3, 1); break;
    default: break;
  }
}

void ktr_Processor::grab_frame_16bit(uint16_t* destination) {
  const size_t pixels = size_t{output_width} * output_height;
  // Sized once for the frame; later grabs of the same size reuse it.
  if (work_buffer_16bit.size() < pixels * 2) work_buffer_16bit.resize(pixels * 2);
  // The client writes bytes into the work buffer, two per pixel: 1920 x 1080 needs 4147200.
  // Without a frame the destination is left untouched and nothing is converted.
  if (!wait_frame(work_buffer_16bit.data(), static_cast<int64_t>(pixels * 2))) return;
  convert_16bit_frame(destination);
}

}  // namespace Orvix
