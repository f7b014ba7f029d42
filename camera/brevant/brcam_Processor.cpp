#include "camera/brevant/brcam_Processor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/Capture_State.h"
#include "app/Log_Line.h"
#include "sdk/brevant/Brcam_Api.h"

namespace Orvix {

namespace {


class Api_Calls final : public Brcam_Calls {
 public:
  int count_cameras() override { return BrcamCountCameras(); }
  int list_cameras(BrcamCameraRecord* records, int count) override {
    return BrcamListCameras(records, count);
  }
  BrcamDevice* open_camera(int index) override { return BrcamOpenCamera(index); }
  bool close_camera(BrcamDevice* device) override { return BrcamCloseCamera(device) != 0; }
  uint32_t last_error() override { return BrcamLastError(); }
  bool read_property(BrcamDevice* device, uint32_t id, float* value, int* flags) override {
    return BrcamReadProperty(device, id, value, flags) != 0;
  }
  bool query_property_range(BrcamDevice* device, uint32_t id, float* minimum, float* maximum,
                            float* default_value, int* flags) override {
    return BrcamQueryPropertyRange(device, id, minimum, maximum, default_value, flags) != 0;
  }
  bool read_format(BrcamDevice* device, BrcamFormat* format, float* rate) override {
    return BrcamReadFormat(device, format, rate) != 0;
  }
  bool apply_format(BrcamDevice* device, const BrcamFormat* format, float rate) override {
    return BrcamApplyFormat(device, format, rate) != 0;
  }
  int list_frame_rates(BrcamDevice* device, int count, float* rates) override {
    return BrcamListFrameRates(device, count, rates);
  }
  bool control_video_stream(BrcamDevice* device, int mode) override {
    return BrcamControlVideoStream(device, mode) != 0;
  }
  bool grab_video_frames(BrcamDevice* device, int count, void* buffer) override {
    return BrcamGrabVideoFrames(device, count, buffer) != 0;
  }
  bool snapshot(BrcamDevice* device, const BrcamSnapshotSettings* settings,
                void* buffer) override {
    return BrcamSnapshot(device, settings, buffer) != 0;
  }
  bool auto_exposure_once(BrcamDevice* device, uint8_t target, int x, int y, int width,
                          int height) override {
    return BrcamAutoExposureOnce(device, target, x, y, width, height) != 0;
  }
  bool auto_gain_once(BrcamDevice* device, uint8_t target, int x, int y, int width,
                      int height) override {
    return BrcamAutoGainOnce(device, target, x, y, width, height) != 0;
  }
  bool auto_white_balance_once(BrcamDevice* device, int x, int y, int width,
                               int height) override {
    return BrcamAutoWhiteBalanceOnce(device, x, y, width, height) != 0;
  }
  bool digital_white_balance_once(BrcamDevice* device, int x, int y, int width,
                                  int height) override {
    return BrcamDigitalWhiteBalanceOnce(device, x, y, width, height) != 0;
  }
};

const char* control_label(int32_t id) {
  switch (id) {
    case 0: return "BRIGHTNESS : ";
    case 1: return "CONTRAST   : ";
    case 2: return "HUE        : ";
    case 3: return "SATURATION : ";
    case 5: return "GAMMA      : ";
    case 20: return "EXPOSURE   : ";
    case 40: return "GAIN       : ";
    case 41: return "RED        : ";
    case 42: return "BLUE       : ";
    case 43: return "GREEN1     : ";
    case 44: return "GREEN2     : ";
    default: return nullptr;
  }
}

int32_t scaled(float value) { return static_cast<int32_t>(value * 1000.0f); }

int32_t next_even(int32_t value) { return value + (value & 1); }

}  // namespace

std::unique_ptr<Brcam_Calls> make_brcam_calls() { return std::make_unique<Api_Calls>(); }

std::string brcam_error_name(uint32_t code) {
  switch (code) {
    case 0: return "BrcamNoError";
    case 1: return "BrcamNoSuchIndex";
    case 2: return "BrcamSnapshotNotSupported";
    case 3: return "BrcamInvalidPixelFormat";
    case 4: return "BrcamSubsamplingZero";
    case 5: return "BrcamBusy";
    case 6: return "BrcamFailedToSetSubsampling";
    case 7: return "BrcamFailedToSetStartPosition";
    case 8: return "BrcamPixelFormatNotSupported";
    case 9: return "BrcamInvalidFrameFormat";
    case 10: return "BrcamPreparationFailed";
    case 11: return "BrcamCannotRun";
    case 14: return "BrcamNotRunning";
    case 16: return "BrcamCannotSetupFrameFormat";
    case 18: return "BrcamCameraNotFound";
    case 19: return "BrcamTimeout";
    case 20: return "BrcamPropertyUnknown";
    case 21: return "BrcamPropertyUnsupported";
    case 28: return "BrcamUndeterminedFrameFormat";
    case 29: return "BrcamInvalidParameter";
    case 30: return "BrcamNotEnoughResources";
    case 46: return "Insufficient Light";
    case 66: return "Too much light";
    case 68: return "BrcamUnknownCameraModel";
    case 71: return "BrcamAlreadyInitialised";
    case 79: return "BrcamUnexpectedError";
    case 80: return "BrcamStreamingStopped";
    case 85: return "BrcamUnknownError";
    default: return "The error code was: " + std::to_string(code);
  }
}

brcam_Processor::brcam_Processor(std::unique_ptr<Brcam_Calls> calls)
    : calls_(calls ? std::move(calls) : make_brcam_calls()) {
  camera_kind = kind_brevant;
}

brcam_Processor::~brcam_Processor() = default;

void brcam_Processor::fail(const std::string& message) {
  log_line("[BRV] " + message, 31);
  throw std::runtime_error(message);
}

void brcam_Processor::fail_coded(const std::string& message) {
  const std::string name = brcam_error_name(calls_->last_error());
  log_line("[BRV] " + message + " error code was: " + name, 31);
  throw std::runtime_error(message + " | " + name);
}

void brcam_Processor::check_camera_index(int32_t index) const {
  if (camera_count_ == 0)
    throw std::runtime_error("Internal error in the Brevant subsystem, error 1");
  if (static_cast<uint16_t>(index) >= camera_count_)
    throw std::runtime_error("Internal error in the Brevant subsystem, error 2");
}

int32_t brcam_Processor::count_cameras() {
  const int count = calls_->count_cameras();
  if (count < 0) {
    calls_->last_error();
    log_line("[BRV] Driver returned a negative number", 31);
    return 0;
  }
  if (count == 0) return 0;
  camera_count_ = static_cast<uint16_t>(std::min(count, 0xFFFF));
  return camera_count_;
}

std::string brcam_Processor::camera_name(int32_t index) {
  check_camera_index(index);
  const uint16_t wanted = static_cast<uint16_t>(index);
  std::vector<BrcamCameraRecord> records(size_t{wanted} + 1);
  if (calls_->list_cameras(records.data(), static_cast<int>(records.size())) == -1)
    fail_coded("Unable to parse camera details");
  const uint32_t model = records[wanted].words[5];
  if (model == 423) return "BrCam: Infinity 2-2C";
  return "BrCam: " + std::to_string(model);
}

void brcam_Processor::open_camera(int32_t device_index) {
  check_camera_index(device_index);
  log_line("[BRV] Attempting to open the camera", 33);
  if (open_) {
    log_line_value("[BRV] Camera already open: ", device_index, 37);
    return;
  }
  handle_ = calls_->open_camera(device_index + 1);
  if (!handle_) fail_coded("Unable to open camera");
  camera_index = static_cast<uint16_t>(device_index);
  sensor_width = static_cast<uint16_t>(poll_control_value(property_sensor_width));
  sensor_height = static_cast<uint16_t>(poll_control_value(property_sensor_height));
  bin_level_count = 2;
  open_ = true;
  log_line_value("[BRV] Opened camera number: ", device_index, 37);
}

void brcam_Processor::build_format_list() {
  format_list.clear();
  format_list.push_back({"Uncompressed", "RAW 8", 0});
  format_list.push_back({"Uncompressed", "RAW 16", 1});
}

void brcam_Processor::build_resolution_list() {
  resolution_list.clear();
  // 808 x 608 rather than 800 x 600: the sensor's own small mode.
  const Resolution_Entry sizes[] = {{320, 240},   {640, 480},   {808, 608},          {1280, 960},
                                    {1280, 1024}, {1600, 1200}, {sensor_width, sensor_height}};
  resolution_list.assign(std::begin(sizes), std::end(sizes));
}

void brcam_Processor::set_control(int32_t id, int32_t value) {
  const int width = output_width, height = output_height;
  switch (id) {
    case id_auto_exposure_once:
      if (!calls_->auto_exposure_once(handle_, 255, 0, 0, width, height))
        fail_coded("Control error ");
      return;
    case id_auto_gain_once:
      if (!calls_->auto_gain_once(handle_, 255, 0, 0, width, height))
        fail_coded("Control error ");
      return;
    case id_digital_white_balance_once:
      if (!calls_->digital_white_balance_once(handle_, 0, 0, width, height))
        fail_coded("Control error ");
      return;
    case id_auto_white_balance_once:
      if (!calls_->auto_white_balance_once(handle_, 0, 0, width, height))
        fail_coded("Control error ");
      return;
    case id_grab_mode:
      grab_mode_ = value;
      return;
    case id_auto_exposure_switch:
    case control_absent:
    case id_colour_feature:
      return;
    default:
      // The API offers no way to write a property value.
      log_line("[BRCAM] Control invalid, fall-through", 37);
      return;
  }
}

void brcam_Processor::set_exposure(int64_t) {
  // Not sent to the camera, so nothing is reported as accepted.
  set_control(property_exposure, 0);
}

void brcam_Processor::close_camera() {
  log_line("[BRV] Attempting to close camera, waiting for lock", 34);
  if (may_close_ && open_) {
    std::lock_guard lock(sdk_mutex_);
    if (!calls_->close_camera(handle_)) fail_coded("Unable to close the camera");
    handle_ = nullptr;
    open_ = false;
    streaming_ = false;
    log_line("[BRV] Camera is closed", 34);
  } else {
    log_line("[BRV] Camera is not currently open or is not going to be closed", 34);
  }
}

void brcam_Processor::force_reset() {
  log_line("BRV] Connection monitor not implemented", 35);
  throw std::runtime_error("Camera offline, connection monitor not implemented");
}

void brcam_Processor::get_white_balance(int32_t& red, int32_t& green, int32_t& blue,
                                        int32_t& general) {
  red = poll_control_value(41);
  blue = poll_control_value(42);
  green = 0;
  general = 0;
}

int32_t brcam_Processor::map_control_id(int32_t generic_number) {
  switch (generic_number) {
    case 4: return 40;
    case 5: return 5;
    case 6: return 0;
    case 9: return 2;
    case 10: return 3;
    case 11: return 41;
    case 13: return 42;
    case 21: return id_grab_mode;
    case 22: return id_feature_22;
    case 36: return id_feature_36;
    case 37: return id_feature_37;
    case 45: return id_auto_gain_switch;
    case 46: return id_auto_exposure_switch;
    case 47: return id_digital_white_balance_once;
    case 49: return id_auto_gain_once;
    case 50: return id_auto_exposure_once;
    case 51: return id_auto_white_balance_once;
    default: return control_absent;
  }
}

bool brcam_Processor::is_control_supported(int32_t id) {
  switch (id) {
    case control_absent: return false;
    case id_colour_feature: return is_colour_format();
    case id_auto_exposure_once:
    case id_auto_gain_once:
    case id_digital_white_balance_once:
    case id_auto_white_balance_once:
    case id_grab_mode:
    case id_feature_22: return true;
    case id_auto_exposure_switch:
    case id_auto_gain_switch:
    case id_feature_36:
    case id_feature_37: return false;
    default: {
      float minimum = 0, maximum = 0, default_value = 0;
      int flags = 0;
      return calls_->query_property_range(handle_, static_cast<uint32_t>(id), &minimum,
                                          &maximum, &default_value, &flags);
    }
  }
}

void brcam_Processor::start_streaming() {
  if (grab_mode_ != 1) return;
  log_line("[BRV] Starting streaming", 33);
  if (streaming_) {
    log_line("[BRV] Streaming already active", 37);
    return;
  }
  if (!calls_->control_video_stream(handle_, 1)) fail_coded("Unable to activate streaming");
  streaming_ = true;
  log_line("[BRV] Streaming started", 37);
}

void brcam_Processor::stop_streaming() {
  log_line("[BRV] Stopping streaming", 34);
  if (!streaming_) {
    log_line("[BRV] Streaming not active", 37);
    return;
  }
  if (!calls_->control_video_stream(handle_, 0)) fail_coded("Unable to activate streaming");
  streaming_ = false;
  log_line("[BRV] Streaming stopped", 34);
}

void brcam_Processor::apply_capture_format(bool&) {
  log_line("[BRV] Initialising the camera", 33);
  float rate = 0;
  if (!calls_->read_format(handle_, &frame_format_, &rate))
    fail_coded("Unable to get format information");
  const int count = calls_->list_frame_rates(handle_, 1, nullptr);
  if (count <= 0) fail_coded("Unable to get frame rate information");
  std::vector<float> rates(static_cast<size_t>(count));
  const int listed = calls_->list_frame_rates(handle_, count, rates.data());
  rates.resize(static_cast<size_t>(std::clamp(listed, 0, count)));
  for (float r : rates) frame_rate_ = std::max(frame_rate_, r);

  frame_format_.pixel_format = static_cast<uint32_t>(current_format);
  frame_format_.subsample_x = 1;
  frame_format_.flags_x = 0;
  frame_format_.subsample_y = 1;
  frame_format_.flags_y = 0;
  frame_format_.width = output_width;
  frame_format_.height = output_height;
  if (!calls_->apply_format(handle_, &frame_format_, frame_rate_))
    fail_coded("Unable to set the format information");

  if (grab_mode_ != 1) {
    snapshot_settings_.hardware_trigger = 0;
    snapshot_settings_.timeout_ms = 1000.0f;
    snapshot_settings_.still_format = frame_format_;
    snapshot_settings_.delay = 0;
  }

  float minimum = 0, maximum = 0, default_value = 0;
  int flags = 0;
  if (calls_->query_property_range(handle_, property_exposure, &minimum, &maximum,
                                   &default_value, &flags)) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(maximum));
    log_line(std::string("[BRV] Found exposure max value: ") + text, 37);
    max_exposure_ = maximum;
  } else {
    log_line("[BRV] Unable to find max exposure value, too early, will try again later", 37);
    max_exposure_ = -1.0f;
  }
  grab_blocked_ = false;
  log_line("[BRV] Camera is initialised", 37);
}

void brcam_Processor::grab_into(void* buffer) {
  if (grab_blocked_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    log_line("[BRV] Blocking exposure", 37);
  }
  std::lock_guard lock(sdk_mutex_);
  const bool taken = grab_mode_ == 1 ? calls_->grab_video_frames(handle_, 1, buffer)
                                     : calls_->snapshot(handle_, &snapshot_settings_, buffer);
  if (!taken) fail_coded("Exposure error");
}

void brcam_Processor::grab_frame_8bit(uint8_t* destination) { grab_into(destination); }

void brcam_Processor::grab_frame_16bit(uint16_t* destination) {
  const size_t bytes = size_t{output_width} * output_height * 2;
  // Normally sized by the capture engine; a grab before that must not write past it.
  if (work_buffer_16bit.size() < bytes) work_buffer_16bit.resize(bytes);
  grab_into(work_buffer_16bit.data());
  convert_16bit_frame(destination);
}

void brcam_Processor::apply_roi_start() {
  const int32_t x = capture_state ? capture_state->roi_x.load() : 0;
  const int32_t y = capture_state ? capture_state->roi_y.load() : 0;
  frame_format_.x_offset = static_cast<uint32_t>(next_even(std::max(x, 0)));
  frame_format_.y_offset = static_cast<uint32_t>(next_even(std::max(y, 0)));
  stop_streaming();
  const bool applied = calls_->apply_format(handle_, &frame_format_, frame_rate_);
  start_streaming();
  if (!applied) fail_coded("Unable to set the format information");
}

void brcam_Processor::end_camera_loop(bool may_close) {
  log_line("[BRV] Ending camera loop", 34);
  grab_blocked_ = true;
  may_close_ = may_close;
  stop_streaming();
  log_line("[BRV] Ending camera loop complete", 34);
}

int32_t brcam_Processor::poll_control_value(int32_t id) {
  if (id == control_absent) return control_absent;
  float value = 0;
  int flags = 0;
  if (!calls_->read_property(handle_, static_cast<uint32_t>(id), &value, &flags))
    fail_coded("Unable to get control value");
  if (id == property_sensor_width || id == property_sensor_height)
    return static_cast<int32_t>(value);
  return scaled(value);
}

bool brcam_Processor::get_roi_start(int32_t& x, int32_t& y) {
  x = 0;
  y = 0;
  return true;
}

bool brcam_Processor::scaled_range(int32_t id, int32_t& default_value, int32_t& minimum,
                                   int32_t& maximum) {
  default_value = minimum = maximum = 0;
  if (id == control_absent) return false;
  float low = 0, high = 0, standard = 0;
  int flags = 0;
  if (!calls_->query_property_range(handle_, static_cast<uint32_t>(id), &low, &high, &standard,
                                    &flags))
    return false;
  minimum = scaled(low);
  maximum = scaled(high);
  default_value = scaled(standard);
  const float found = max_exposure_;
  if (id == property_exposure && found > 0) maximum = scaled(found);
  const char* label = control_label(id);
  if (!label) log_line("[BRV] show_ctrl_values_in_control - not found", 37);
  log_line(label ? "[BRV] Control values: " + std::string(label) + std::to_string(minimum) +
                       " | " + std::to_string(maximum)
                 : std::string("[BRV] Control values: "),
           37);
  return true;
}

bool brcam_Processor::get_control_range(int32_t id, int32_t& default_value, int32_t& minimum,
                                        int32_t& maximum, int32_t& has_auto) {
  has_auto = 1;
  if (!scaled_range(id, default_value, minimum, maximum)) return false;
  describe_control_range(id, maximum, minimum, default_value, "[BRV]", false);
  return true;
}

bool brcam_Processor::get_exposure_range(int64_t& default_value, int64_t& minimum,
                                         int64_t& maximum, int32_t& has_auto) {
  log_line("[BRCAM] Discovering exposure capabilities", 33);
  has_auto = 1;
  int32_t standard = 0, low = 0, high = 0;
  const bool found = scaled_range(property_exposure, standard, low, high);
  default_value = standard;
  minimum = low;
  maximum = high;
  if (!found) return false;
  describe_control_range(0, maximum, minimum, default_value, "[BRV]", true);
  return true;
}

void brcam_Processor::get_depth_info(bool& is_16bit, int32_t& adc_depth) {
  is_16bit = current_format == 1;
  adc_depth = 12;
}

}  // namespace Orvix
