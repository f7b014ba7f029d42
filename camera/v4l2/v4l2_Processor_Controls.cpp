// Controls and exposure of the V4L2 family: the generic control numbers mapped onto V4L2
// control ids, ranges, reads and writes, automatic modes, white balance, JPEG quality and the
// region-of-interest offsets.

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "app/Capture_State.h"
#include "app/Log_Line.h"
#include "camera/v4l2/v4l2_Processor.h"

namespace Orvix {
namespace {

constexpr int exposure_auto_attempts = 20;

int32_t control_value(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

int32_t v4l2_Processor::map_control_id(int32_t generic_number) {
  switch (generic_number) {
    case control_gain: return V4L2_CID_GAIN;
    case control_gamma: return V4L2_CID_GAMMA;
    case control_brightness: return V4L2_CID_BRIGHTNESS;
    case control_contrast: return V4L2_CID_CONTRAST;
    case control_sharpness: return V4L2_CID_SHARPNESS;
    case control_hue: return V4L2_CID_HUE;
    case control_saturation: return V4L2_CID_SATURATION;
    case control_wb_red: return V4L2_CID_RED_BALANCE;
    case control_wb_blue: return V4L2_CID_BLUE_BALANCE;
    case control_white_balance: return V4L2_CID_WHITE_BALANCE_TEMPERATURE;
    case 22: return v4l2_switch_all_families;
    case 36: return v4l2_switch_colour_b;
    case 37: return v4l2_switch_colour_a;
    case control_auto_gain: return V4L2_CID_AUTOGAIN;
    case control_auto_exposure: return V4L2_CID_EXPOSURE_AUTO;
    case control_auto_white_balance: return V4L2_CID_AUTO_WHITE_BALANCE;
    case 48: return v4l2_alt_autogain;
    case 55: return v4l2_switch_55;
    case 76: return v4l2_switch_76;
    default: return control_absent;
  }
}

bool v4l2_Processor::query_control(int32_t id, int32_t& minimum, int32_t& maximum,
                                   int32_t& default_value) {
  if (id == control_absent) return false;
  v4l2_queryctrl query{};
  query.id = static_cast<uint32_t>(id);
  if (device_call(VIDIOC_QUERYCTRL, &query) != 0) return false;
  minimum = query.minimum;
  maximum = query.maximum;
  default_value = query.default_value;
  return true;
}

bool v4l2_Processor::is_control_supported(int32_t id) {
  switch (id) {
    case v4l2_switch_colour_a:
    case v4l2_switch_colour_b:
    case v4l2_switch_76:
    case v4l2_switch_55:
      // The switches serve the formats the program converts to colour itself.
      return (current_format >= v4l2_yuyv && current_format <= v4l2_jpeg_like) ||
             current_format == v4l2_converted_colour;
    case v4l2_switch_all_families: return true;
    case control_absent: return false;
    default: {
      int32_t minimum = 0, maximum = 0, default_value = 0;
      return query_control(id, minimum, maximum, default_value);
    }
  }
}

void v4l2_Processor::write_control(int32_t id, int32_t value) {
  v4l2_control control{};
  control.id = static_cast<uint32_t>(id);
  control.value = value;
  if (const int error = device_call(VIDIOC_S_CTRL, &control))
    raise_error(std::generic_category().message(error));
  describe_control(id, value, "[V4L2]", false, true);
}

void v4l2_Processor::write_exposure_auto(int32_t value) {
  const int32_t mode = value == 1 ? V4L2_EXPOSURE_APERTURE_PRIORITY : V4L2_EXPOSURE_MANUAL;
  // Some cameras refuse the mode change while a frame is exposing; they take it on a retry.
  bool accepted = false;
  for (int attempt = 0; attempt < exposure_auto_attempts && !accepted; ++attempt) {
    try {
      write_control(V4L2_CID_EXPOSURE_AUTO, mode);
      accepted = true;
    } catch (const std::runtime_error&) {
    }
  }
  if (accepted && mode == V4L2_EXPOSURE_MANUAL) {
    const int64_t exposure = capture_state ? capture_state->exposure.load() : 0;
    write_control(V4L2_CID_EXPOSURE_ABSOLUTE, control_value(exposure));
  }
}

void v4l2_Processor::set_control(int32_t id, int32_t value) {
  switch (id) {
    case V4L2_CID_AUTOGAIN:
      if (value > 1) raise_error("Invalid gain flag");
      try {
        write_control(V4L2_CID_AUTOGAIN, value);
      } catch (const std::runtime_error&) {
        write_control(v4l2_alt_autogain, value);
      }
      return;
    case V4L2_CID_EXPOSURE_AUTO: write_exposure_auto(value); return;
    case control_absent:
    case v4l2_switch_76: return;
    default: write_control(id, value); return;
  }
}

int32_t v4l2_Processor::poll_control_value(int32_t id) {
  if (id == control_absent) return value_not_available;
  v4l2_control control{};
  control.id = static_cast<uint32_t>(id);
  if (const int error = device_call(VIDIOC_G_CTRL, &control))
    raise_error(std::generic_category().message(error));
  return control.value;
}

bool v4l2_Processor::get_control_range(int32_t id, int32_t& default_value, int32_t& minimum,
                                       int32_t& maximum, int32_t& has_auto) {
  if (id == control_absent) return false;
  has_auto = 1;
  int32_t low = 0, high = 0, standard = 0;
  if (query_control(id, low, high, standard)) {
    default_value = standard;
    minimum = low;
    maximum = high;
    describe_control_range(id, maximum, minimum, default_value, "[V4L2]", false);
    return true;
  }
  if (id == V4L2_CID_EXPOSURE_ABSOLUTE) {
    absolute_exposure = false;
    log_line("[V4L2] Exposure is operating in relative mode", 35);
  }
  return false;
}

bool v4l2_Processor::get_exposure_range(int64_t& default_value, int64_t& minimum,
                                        int64_t& maximum, int32_t& has_auto) {
  log_line("[V4L2] Discovering exposure capabilities", 37);
  int32_t standard = 0, low = 0, high = 0, flag = 0;
  if (absolute_exposure.load()) {
    if (get_control_range(V4L2_CID_EXPOSURE_ABSOLUTE, standard, low, high, flag)) {
      default_value = standard;
      minimum = low;
      maximum = high;
      has_auto = flag;
      describe_control_range(V4L2_CID_EXPOSURE_ABSOLUTE, high, low, standard, "[V4L2]", true);
      log_line("[V4L2] Discovered absolute exposure control", 37);
      return true;
    }
    log_line("[V4L2] Absolute exposure control not found, will try relative", 35);
    absolute_exposure = false;
  }
  if (!get_control_range(V4L2_CID_EXPOSURE, standard, low, high, flag)) {
    default_value = minimum = maximum = 0;
    has_auto = 1;
    return false;
  }
  default_value = standard;
  minimum = low;
  maximum = high;
  has_auto = flag;
  describe_control_range(V4L2_CID_EXPOSURE, high, low, standard, "[V4L2]", true);
  log_line("[V4L2] Discovered relative exposure control", 37);
  return true;
}

void v4l2_Processor::set_exposure(int64_t value) {
  const bool absolute = absolute_exposure.load();
  write_control(absolute ? V4L2_CID_EXPOSURE_ABSOLUTE : V4L2_CID_EXPOSURE, control_value(value));
  describe_control(absolute ? V4L2_CID_EXPOSURE_ABSOLUTE : V4L2_CID_EXPOSURE, value, "[V4L2]",
                   true, absolute);
  cancel_flag = false;
}

void v4l2_Processor::reapply_exposure() {
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  try {
    set_exposure(capture_state ? capture_state->exposure.load() : 0);
  } catch (const std::exception&) {
    log_line("[V4L2] Unable to re-apply exposure", 31);
  }
}

void v4l2_Processor::get_white_balance(int32_t& red, int32_t& green, int32_t& blue,
                                       int32_t& general) {
  red = green = blue = general = 0;
  if (is_control_supported(V4L2_CID_RED_BALANCE)) {
    red = poll_control_value(V4L2_CID_RED_BALANCE);
  } else if (is_control_supported(V4L2_CID_WHITE_BALANCE_TEMPERATURE)) {
    general = poll_control_value(V4L2_CID_WHITE_BALANCE_TEMPERATURE);
  } else {
    raise_error("White balance not available");
  }
  if (is_control_supported(V4L2_CID_BLUE_BALANCE)) {
    blue = poll_control_value(V4L2_CID_BLUE_BALANCE);
  } else if (is_control_supported(V4L2_CID_WHITE_BALANCE_TEMPERATURE)) {
    general = poll_control_value(V4L2_CID_WHITE_BALANCE_TEMPERATURE);
  } else {
    raise_error("White balance not available");
  }
}

void v4l2_Processor::set_max_jpeg_quality() {
  int32_t minimum = 0, maximum = 0, default_value = 0;
  const bool known =
      query_control(V4L2_CID_JPEG_COMPRESSION_QUALITY, minimum, maximum, default_value);
  try {
    write_control(V4L2_CID_JPEG_COMPRESSION_QUALITY, known ? maximum : 0);
  } catch (const std::runtime_error&) {
    // Cameras without a quality setting keep their own.
  }
}

bool v4l2_Processor::get_roi_start(int32_t& x, int32_t& y) {
  int32_t standard = 0, minimum = 0, flag = 0, x_max = 0, y_max = 0;
  if (!get_control_range(v4l2_roi_offset_x, standard, minimum, x_max, flag)) return false;
  if (!get_control_range(v4l2_roi_offset_y, standard, minimum, y_max, flag)) return false;
  x = x_max;
  y = y_max;
  return true;
}

void v4l2_Processor::apply_roi_start() {
  // Offsets are limited to the control's own range in signed arithmetic, so a negative start
  // never reaches the camera as a huge offset.
  const auto write_offset = [this](int32_t id, int32_t start) {
    int32_t minimum = 0, maximum = 0, default_value = 0;
    if (!query_control(id, minimum, maximum, default_value)) return;
    set_control(id, std::clamp(start, minimum, std::max(minimum, maximum)));
  };
  write_offset(v4l2_roi_offset_x, capture_state ? capture_state->roi_x.load() : 0);
  write_offset(v4l2_roi_offset_y, capture_state ? capture_state->roi_y.load() : 0);
}

}  // namespace Orvix
