#include "camera/vnt/vnt_Processor.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstring>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "app/Build_Info.h"
#include "app/Capture_State.h"
#include "app/Log_Line.h"
#include "app/OvxTimer.h"
#include "camera/Sample_Extremes.h"

namespace Orvix {

namespace {

class Timer_Countdown final : public Vnt_Countdown {
 public:
  void start(int32_t interval_ms) override { timer_.start(interval_ms); }
  int32_t remaining_ms() override { return timer_.remaining_ms(); }

 private:
  OvxTimer timer_;
};

// A library failure as the user sees it: the message and the name of the result code.
[[noreturn]] void throw_with_code(const std::string& message, int32_t code) {
  throw std::runtime_error(message + " : " + vnt_error_name(code));
}

// A result code on its own, logged as it is thrown.
[[noreturn]] void throw_code(int32_t code) {
  const std::string text = "[VNT] " + vnt_error_name(code);
  log_line(text, 31);
  throw std::runtime_error(text);
}

// A failure of the processor's own, logged behind the family's name.
[[noreturn]] void throw_text(const std::string& text) {
  log_line("VNT: " + text, 31);
  throw std::runtime_error(text);
}

void check(VNT_ERROR_CODE result, const char* message) {
  if (result != VNT_SUCCESS) throw_with_code(message, result);
}

}  // namespace

std::unique_ptr<Vnt_Countdown> make_timer_countdown() {
  return std::make_unique<Timer_Countdown>();
}

std::string vnt_error_name(int32_t code) {
  static constexpr std::array<const char*, 18> names = {
      "VNT_SUCCESS",
      "VNT_ERROR_INVALID_INDEX",
      "VNT_ERROR_INVALID_ID",
      "VNT_ERROR_INVALID_CONTROL_TYPE",
      "VNT_ERROR_CAMERA_CLOSED",
      "VNT_ERROR_CAMERA_REMOVED",
      "VNT_ERROR_INVALID_PATH",
      "VNT_ERROR_INVALID_FILEFORMAT",
      "VNT_ERROR_INVALID_SIZE",
      "VNT_ERROR_INVALID_IMGTYPE",
      "VNT_ERROR_OUTOF_BOUNDARY",
      "VNT_ERROR_TIMEOUT",
      "VNT_ERROR_INVALID_SEQUENCE",
      "VNT_ERROR_BUFFER_TOO_SMALL",
      "VNT_ERROR_VIDEO_MODE_ACTIVE",
      "VNT_ERROR_EXPOSURE_IN_PROGRESS",
      "VNT_ERROR_GENERAL_ERROR",
      "VNT_ERROR_INVALID_MODE",
  };
  if (code >= 0 && code < static_cast<int32_t>(names.size())) return names[code];
  if (code == 20) return "VNT_ERROR_END";
  return "Undefined Error";
}

vnt_Processor::vnt_Processor(std::function<std::unique_ptr<Vnt_Countdown>()> countdown_maker)
    : countdown_maker_(std::move(countdown_maker)) {
  if (!countdown_maker_) countdown_maker_ = make_timer_countdown;
}

vnt_Processor::~vnt_Processor() = default;

// ---- Listing and opening ----

uint16_t vnt_Processor::count_cameras() {
  const int count = VNTGetNumOfConnectedCameras();
  camera_count_ = static_cast<uint16_t>(std::clamp(count, 0, 0xFFFF));
  return camera_count_;
}

void vnt_Processor::check_camera_index(int32_t index) {
  if (camera_count_ == 0) throw_text("No VNT cameras found");
  if (index < 0 || index >= camera_count_) throw_text("Internal error in the VNT subsystem");
}

std::string vnt_Processor::camera_name(int32_t index) {
  check_camera_index(index);
  VNT_CAMERA_INFO info{};
  check(VNTGetCameraInfo(&info, index), "Unable to get the camera name");
  return std::string(info.FriendlyName, strnlen(info.FriendlyName, sizeof info.FriendlyName));
}

void vnt_Processor::open_camera(int32_t device_index) {
  check_camera_index(device_index);
  log_line("[VNT] Opening camera", 33);
  if (open_.load()) {
    log_line("[VNT] Camera is already open", 37);
    return;
  }
  VNT_CAMERA_INFO info{};
  check(VNTGetCameraInfo(&info, device_index), "Unable to get the camera name");
  camera_id_ = info.CameraID;
  check(VNTOpenCamera(camera_id_), "Unable to open the camera");
  VNT_CAMERA_PROPERTY property{};
  check(VNTGetCameraProperty(camera_id_, &property), "Unable to get camera properties");
  property_ = property;
  control_count_ = 0;
  bin_level_count = 0;
  sensor_width = static_cast<uint16_t>(property_.MaxWidth);
  sensor_height = static_cast<uint16_t>(property_.MaxHeight);
  Cam_Processor::camera_name =
      std::string(info.FriendlyName, strnlen(info.FriendlyName, sizeof info.FriendlyName));
  open_ = true;
  colour_ = is_colour_format();
  log_line("[VNT] Camera is now open", 37);
}

void vnt_Processor::build_format_list() {
  format_list.clear();
  const auto add = [this](const char* name, int32_t code) {
    format_list.push_back(Pixel_Format_Entry{"Uncompressed", name, code});
  };
  if (colour_) {
    add("RGB24 (8-bit)", format_rgb24);
    add("RAW 8", format_raw8);
    add("RAW 16", format_raw16);
    add("MONO8", format_mono8);
  } else {
    add("MONO8", format_mono8);
    add("MONO16", format_mono16);
  }
}

void vnt_Processor::build_resolution_list() {
  resolution_list = {{320, 240}, {480, 256}, {480, 480}, {640, 480}, {640, 640},
                     {800, 608}, {800, 800}, {960, 544}, {1024, 768},
                     {sensor_width, sensor_height}};
}

void vnt_Processor::free_mode_lists() {
  resolution_list.clear();
  resolution_list.shrink_to_fit();
  format_list.clear();
  format_list.shrink_to_fit();
}

void vnt_Processor::close_camera() {
  log_line("[VNT] Closing camera, waiting for lock", 34);
  // A grab still waiting for a frame must give up the lock: without this a close that was
  // not preceded by the end of the camera loop would wait for a frame that may never come.
  stop_ = true;
  cancel_ = true;
  std::scoped_lock lock(sdk_lock_);
  if (close_on_end_.load() && open_.load()) {
    VNTCloseCamera(camera_id_);
    open_ = false;
    log_line("[VNT] Camera closed", 34);
  } else {
    log_line("[VNT] Camera is not going to be closed", 34);
  }
}

void vnt_Processor::force_reset() {
  stop_ = true;
  cancel_ = true;
  if (count_cameras() < 1) throw_text("No VNT cameras found on the USB bus");
  log_line("[VNT] Forced connection reset", 35);
}

// ---- Format and size ----

int32_t vnt_Processor::get_bayer_pattern() {
  // The library numbers GRBG and GBRG the other way round from the program.
  switch (property_.BayerPattern) {
    case VNT_BAYER_RG: return 0;
    case VNT_BAYER_BG: return 1;
    case VNT_BAYER_GR: return 3;
    case VNT_BAYER_GB: return 2;
    default: return 3;
  }
}

int32_t vnt_Processor::get_colour_mode() {
  if (colour_) return current_format == format_rgb24 ? 1 : 0;
  return 2;
}

bool vnt_Processor::is_colour_format() {
  if (current_format == format_mono8) return false;
  return property_.IsColorCam != 0;
}

bool vnt_Processor::is_raw_bayer() {
  return current_format == format_raw8 || current_format == format_raw16;
}

void vnt_Processor::get_depth_info(bool& is_16bit, int32_t& adc_depth) {
  is_16bit = current_format == format_raw16 || current_format == format_mono16;
  adc_depth = property_.MaxBitDepth;
}

int32_t vnt_Processor::output_type(int32_t format) {
  switch (format) {
    case format_rgb24: return VNT_IMG_RGB24;
    case format_raw8: return VNT_IMG_RAW8;
    case format_raw16: return VNT_IMG_RAW12;
    case format_mono8: return VNT_IMG_Y8;
    case format_mono16: return VNT_IMG_Y12;
    default: return -1;
  }
}

void vnt_Processor::apply_capture_format(bool&) {
  log_line("[VNT] Initialising the camera", 33);
  const int32_t type = output_type(current_format);
  if (type < 0) throw_text("Unable to set camera format, unknown colour space mode");
  check(VNTSetROIFormat(camera_id_, 0, 0, output_width, output_height, 1),
        "Unable to set the camera format");
  check(VNTSetCameraMode(camera_id_, VNT_MODE_NORMAL), "Unable to set the camera mode");
  check(VNTSetOutputImageType(camera_id_, type), "Unable to set the pixel format");
  int count = 0;
  check(VNTGetNumOfControls(camera_id_, &count),
        "Unable to obtain the number of supported controls");
  control_count_ = count;
  // Every format change starts at a short exposure.
  set_exposure(30000);
  cancel_ = false;
  stop_ = false;
  close_on_end_ = false;
  log_line("[VNT] Camera initialised", 37);
  log_line("[VNT] Camera set: Resolution: " + std::to_string(output_width) + " x " +
               std::to_string(output_height) + " Binning Level: " + std::to_string(bin_level) +
               " Format: " + std::to_string(current_format),
           37);
}

void vnt_Processor::apply_roi_start() {
  const int32_t x = capture_state ? capture_state->roi_x.load() : 0;
  const int32_t y = capture_state ? capture_state->roi_y.load() : 0;
  check(VNTSetROIFormat(camera_id_, x, y, output_width, output_height, 1),
        "Unable to set the camera format");
}

bool vnt_Processor::get_roi_start(int32_t& x, int32_t& y) {
  x = output_width / 2;
  y = output_height / 2;
  return true;
}

std::string vnt_Processor::get_sdk_version_text() {
  return "Vantor SDK: " + Build_Info().vnt_sdk_version();
}

// ---- Controls ----

int32_t vnt_Processor::map_control_id(int32_t generic_number) {
  switch (generic_number) {
    case 2: return VNT_FRAME_SPEED;
    case 4: return VNT_GAIN;
    case 5: return VNT_GAMMA;
    case 7: return VNT_CONTRAST;
    case 8: return VNT_SHARPNESS;
    case 10: return VNT_SATURATION;
    case 11: return VNT_WB_R;
    case 12: return VNT_WB_G;
    case 13: return VNT_WB_B;
    case 15: return VNT_OFFSET;
    case 22: return id_feature_22;
    case 36: return id_feature_36;
    case 37: return id_feature_37;
    case 45: return id_auto_gain;
    case 46: return id_auto_exposure;
    case 47: return id_auto_white_balance;
    case 51: return id_one_push_white_balance;
    case 55: return id_feature_55;
    default: return control_absent;
  }
}

bool vnt_Processor::is_control_supported(int32_t id) {
  switch (id) {
    case id_auto_exposure:
    case id_auto_gain: return true;
    case id_auto_white_balance:
    case id_feature_22:
    case control_absent: return false;
    case id_one_push_white_balance:
    case id_colour_feature: return colour_;
    case id_feature_36:
    case id_feature_37: return current_format == format_rgb24;
    case id_feature_55:
      return current_format == format_rgb24 || current_format == format_raw8 ||
             current_format == format_mono8;
    default: {
      long value = 0;
      int automatic = 0;
      return VNTGetControlValue(camera_id_, id, &value, &automatic) == VNT_SUCCESS;
    }
  }
}

void vnt_Processor::set_auto_control(int32_t type, long value, int32_t automatic) {
  const VNT_ERROR_CODE result = VNTSetControlValue(camera_id_, type, value, automatic);
  // The white-balance channels refuse an automatic flag on some cameras; that is no failure.
  if (result != VNT_SUCCESS && (type < VNT_WB_R || type > VNT_WB_B))
    throw_with_code(
        "Unable to set the requested automatic control, the control id was: " +
            std::to_string(type),
        result);
}

void vnt_Processor::set_control(int32_t id, int32_t value) {
  Capture_State* s = capture_state;
  switch (id) {
    case id_auto_exposure:
      set_auto_control(VNT_EXPOSURE, s ? static_cast<long>(s->exposure.load()) : 0, value);
      return;
    case id_auto_gain:
      set_auto_control(VNT_GAIN, s ? s->gain.load() : 0, value);
      return;
    case id_auto_white_balance:
      VNTSetControlValue(camera_id_, VNT_WB_R, s ? s->wb_red.load() : 0, value);
      VNTSetControlValue(camera_id_, VNT_WB_B, s ? s->wb_blue.load() : 0, value);
      VNTSetControlValue(camera_id_, VNT_WB_G, s ? s->wb_green.load() : 0, value);
      return;
    case id_one_push_white_balance:
      check(VNTWhiteBalanceOnce(camera_id_), "Unable to set one touch white balance");
      return;
    case control_absent:
    case id_colour_feature: return;
    default: {
      const VNT_ERROR_CODE result = VNTSetControlValue(camera_id_, id, value, 0);
      if (result != VNT_SUCCESS) throw_code(result);
      describe_control(id, value, "[VNT]", false, true);
    }
  }
}

void vnt_Processor::set_exposure(int64_t value) {
  const VNT_ERROR_CODE result =
      VNTSetControlValue(camera_id_, VNT_EXPOSURE, static_cast<long>(value), 0);
  if (result != VNT_SUCCESS) throw_code(result);
  cancel_ = false;
  stop_ = false;
  describe_control(1, value, "[VNT]", true, true);
}

void vnt_Processor::reapply_exposure() {
  try {
    set_exposure(capture_state ? capture_state->exposure.load() : 0);
  } catch (const std::exception&) {
    log_line("[VNT] Unable to re-apply exposure", 31);
  }
}

int32_t vnt_Processor::poll_control_value(int32_t id) {
  long value = 0;
  int automatic = 0;
  check(VNTGetControlValue(camera_id_, id, &value, &automatic),
        "Unable to get a control value from the camera");
  return static_cast<int32_t>(value);
}

void vnt_Processor::get_white_balance(int32_t& red, int32_t& green, int32_t& blue,
                                      int32_t& general) {
  red = poll_control_value(VNT_WB_R);
  green = poll_control_value(VNT_WB_G);
  blue = poll_control_value(VNT_WB_B);
  general = 0;
}

bool vnt_Processor::find_control_caps(int32_t type, int32_t& default_value, int32_t& minimum,
                                      int32_t& maximum) {
  if (control_count_ == 0) {
    int count = 0;
    check(VNTGetNumOfControls(camera_id_, &count),
          "Unable to obtain the number of supported controls");
    control_count_ = count;
  }
  for (int index = 0; index < control_count_; ++index) {
    VNT_CONTROL_CAPS caps{};
    VNTGetControlCaps(camera_id_, index, &caps);
    if (caps.ControlType != type) continue;
    // The library's white-balance defaults are not neutral on these cameras.
    if (type == VNT_WB_R || type == VNT_WB_B)
      default_value = 41;
    else if (type == VNT_WB_G)
      default_value = 25;
    else
      default_value = static_cast<int32_t>(caps.DefaultValue);
    minimum = static_cast<int32_t>(caps.MinValue);
    maximum = static_cast<int32_t>(caps.MaxValue);
    return true;
  }
  return false;
}

bool vnt_Processor::get_control_range(int32_t id, int32_t& default_value, int32_t& minimum,
                                      int32_t& maximum, int32_t& has_auto) {
  has_auto = 1;
  if (id == control_absent || !find_control_caps(id, default_value, minimum, maximum)) {
    default_value = minimum = maximum = control_absent;
    return false;
  }
  describe_control_range(id, maximum, minimum, default_value, "VNT", false);
  return true;
}

bool vnt_Processor::get_exposure_range(int64_t& default_value, int64_t& minimum,
                                       int64_t& maximum, int32_t& has_auto) {
  log_line("[VNT] Discovering exposure capabilities", 37);
  has_auto = 1;
  int32_t d = 0, lo = 0, hi = 0;
  if (!find_control_caps(VNT_EXPOSURE, d, lo, hi)) {
    log_line("[VNT] Get exposure failed", 31);
    return false;
  }
  default_value = d;
  minimum = lo;
  maximum = hi;
  describe_control_range(0, maximum, minimum, default_value, "[VNT]", true);
  return true;
}

// ---- Streaming and exposures ----

void vnt_Processor::start_streaming() {
  log_line("[VNT] Starting Streaming", 33);
  check(VNTStartVideoCapture(camera_id_), "Unable to start streaming");
  log_line("[VNT] Camera is streaming", 37);
}

void vnt_Processor::stop_streaming() {
  log_line("[VNT] Stopping streaming", 34);
  check(VNTStopVideoCapture(camera_id_), "Unable to stop streaming");
  log_line("[VNT] Streaming stopped", 34);
}

void vnt_Processor::set_long_exposure_mode(bool long_exposure) {
  if (long_exposure) {
    long_exposure_ = true;
    notify_exposure_mode(1);
    log_line("[VNT] Long Exposure Mode: ACTIVE", 37);
  } else {
    long_exposure_ = false;
    notify_exposure_mode(0);
    log_line("[VNT] Short Exposure Mode: ACTIVE", 37);
  }
}

bool vnt_Processor::cancel_exposure(bool stop) {
  if (!long_exposure_.load()) return false;
  log_line("[VNT] Cancelling", 37);
  try {
    set_exposure(1000);
    stop_ = stop;
    cancel_ = true;
    if (capture_state) capture_state->exposure_cancel_in_progress = true;
    std::scoped_lock lock(sdk_lock_);
    cancel_ = false;
    log_line("[VNT] Exposure cancelled", 37);
    return true;
  } catch (const std::exception&) {
    log_line("[VNT[ Unable to cancel exposure", 31);
    return false;
  }
}

void vnt_Processor::set_stream_paused(bool run) {
  if (long_exposure_.load()) notify_stream_paused();
  if (run) {
    cancel_exposure(false);
  } else {
    stop_ = true;
    cancel_ = true;
  }
}

void vnt_Processor::end_camera_loop(bool close) {
  log_line("[VNT] Ending camera loop", 34);
  stop_ = true;
  cancel_ = true;
  close_on_end_ = close;
  stop_streaming();
  std::scoped_lock lock(sdk_lock_);
  log_line("[VNT] Ending camera loop complete", 34);
}

bool vnt_Processor::wait_frame(uint8_t* buffer, long buffer_bytes) {
  if (stop_.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    log_line("[VNT] Blocking exposure", 37);
    return false;
  }
  const bool long_mode = long_exposure_.load();
  if (long_mode) {
    if (!countdown_) countdown_ = countdown_maker_();
    const int64_t exposure_ms = (capture_state ? capture_state->exposure.load() : 0) / 1000;
    // The exposure may take its own time and a margin for the readout.
    countdown_->start(static_cast<int32_t>(std::clamp<int64_t>(exposure_ms + 15000, 0, INT32_MAX)));
    notify_frame_not_ready();
  }
  std::scoped_lock lock(sdk_lock_);
  for (;;) {
    const VNT_ERROR_CODE result = VNTGetVideoData(camera_id_, buffer, buffer_bytes, 1000);
    if (result == VNT_SUCCESS) return true;
    if (cancel_.load()) {
      log_line("[VNT] Exposure terminated", 37);
      return false;
    }
    if (result != VNT_ERROR_TIMEOUT) throw_with_code("Exposure Error", result);
    if (long_mode && countdown_->remaining_ms() < 1) {
      std::fputs("Throwing\n", stderr);
      throw -2;
    }
  }
}

void vnt_Processor::grab_frame_8bit(uint8_t* destination) {
  if (!wait_frame(destination, get_frame_bytes())) return;
  if (!capture_state || !capture_state->sw_apply_to_saved.load()) return;
  const size_t pixels = size_t{output_width} * output_height;
  switch (current_format) {
    case format_raw8:
    case format_mono8: adjust_8bit_samples(destination, pixels, 1); break;
    case format_rgb24: adjust_8bit_samples(destination, pixels * 3, 1); break;
    default: break;
  }
}

void vnt_Processor::grab_frame_16bit(uint16_t* destination) {
  const size_t pixels = size_t{output_width} * output_height;
  // Sized once for the frame; later grabs of the same size reuse it.
  if (work_buffer_16bit.size() < pixels * 2) work_buffer_16bit.resize(pixels * 2);
  if (!wait_frame(work_buffer_16bit.data(), static_cast<long>(pixels * 2))) return;
  const bool hold = capture_state && capture_state->trim_applied.load();
  const unsigned shift = capture_state && capture_state->mapping_16bit.load() == 1 ? 4 : 0;
  convert_samples(work_buffer_16bit.data(), destination, pixels, shift, hold, max_target,
                  min_target);
}

void vnt_Processor::convert_samples(const uint8_t* in, uint16_t* out, size_t count,
                                    unsigned shift, bool hold, uint16_t* maximum,
                                    uint16_t* minimum) {
  uint16_t high = 0, low = 65535;
  shift_samples(in, out, count, shift, !hold, high, low);
  if (hold) return;
  if (maximum) *maximum = high;
  if (minimum) *minimum = low;
}

}  // namespace Orvix
