// Controls, automatic modes and exposure of the UVC processor.

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "app/Capture_State.h"
#include "app/Log_Line.h"
#include "camera/uvc/Uvc_Library.h"
#include "camera/uvc/libuvc_Processor.h"

namespace Orvix {
namespace {

constexpr int log_error = 31;
constexpr int log_info = 37;
const std::string tag = "[UVC]  ";

// A range read: default, maximum, minimum in that order; only the minimum's answer decides.
template <typename T, typename Read>
bool read_range(Read read, int64_t& default_value, int64_t& maximum, int64_t& minimum) {
  // T must match the width and sign of the library's getter, so that negative limits, as for
  // brightness, survive the widening to 64 bits. Zeroed so that a failed read cannot leave a
  // random value.
  T def{}, max{}, min{};
  const bool def_ok = read(&def, UVC_GET_DEF) == UVC_SUCCESS;
  const bool max_ok = read(&max, UVC_GET_MAX) == UVC_SUCCESS;
  // Returns before writing any output, so the caller's values stay as they were.
  if (read(&min, UVC_GET_MIN) != UVC_SUCCESS) return false;
  default_value = def_ok ? def : 0;
  maximum = max_ok ? max : 0;
  minimum = min;
  // A range of nothing but zeros counts as absent. A default of 32, maximum 255 and minimum 0 is
  // accepted; a minimum of 0 with both other reads failed is not.
  return !(default_value == 0 && maximum == 0 && minimum == 0);
}

}  // namespace

// Numbers without a counterpart give control_absent, which the other methods tolerate: it is
// reported as unsupported, has no range, and setting it does nothing.
int32_t libuvc_Processor::map_control_id(int32_t generic_number) {
  switch (generic_number) {
    case 4: return id_gain;
    case 5: return id_gamma;
    case 6: return id_brightness;
    case 7: return id_contrast;
    case 8: return id_sharpness;
    case 9: return id_hue;
    case 10: return id_saturation;
    case 11: return id_wb_red;
    case 13: return id_wb_blue;
    case 14: return id_wb_temperature;
    case 22: return id_switch_22;
    case 36: return id_switch_36;
    case 37: return id_switch_37;
    case 45: return id_auto_gain;
    case 46: return id_auto_exposure;
    case 47: return id_auto_white_balance;
    case 54: return id_switch_54;
    case 55: return id_switch_55;
    default: return control_absent;
  }
}

// Number 47 is the one map_control_id turns into id_auto_white_balance.
int32_t libuvc_Processor::auto_control_state(int32_t generic_number) {
  return generic_number == 47 ? 1 : 0;
}

// The camera is not asked; callers get zeros for all four values.
void libuvc_Processor::get_white_balance(int32_t& red, int32_t& green, int32_t& blue,
                                         int32_t& general) {
  red = green = blue = general = 0;
}

// Tries the absolute exposure control first and falls back to the relative one, a signed 8-bit
// value. The outputs run default, maximum, minimum, whereas get_exposure_range takes the minimum
// before the maximum; swapping them would compile without complaint.
bool libuvc_Processor::query_exposure_range(int64_t& default_value, int64_t& maximum,
                                            int64_t& minimum) {
  default_value = maximum = minimum = 0;
  if (!device_handle) return false;
  uvc_device_handle_t* h = device_handle;
  if (read_range<uint32_t>([&](uint32_t* v, uvc_req_code r) { return uvc->get_exposure_abs(h, v, r); },
                           default_value, maximum, minimum)) {
    return true;
  }
  default_value = maximum = minimum = 0;
  if (read_range<int8_t>([&](int8_t* v, uvc_req_code r) { return uvc->get_exposure_rel(h, v, r); },
                         default_value, maximum, minimum)) {
    return true;
  }
  default_value = maximum = minimum = 0;
  return false;
}

// Doubles as the support test for is_control_supported. Automatic modes have no range: for them
// the return value tells whether the camera has the mode, and the three outputs stay zero.
bool libuvc_Processor::query_control_range(int32_t id, int64_t& default_value,
                                           int64_t& maximum, int64_t& minimum) {
  default_value = maximum = minimum = 0;
  if (!device_handle) return false;
  uvc_device_handle_t* h = device_handle;
  bool found = false;
  switch (id) {
    case id_exposure:
    case id_exposure_alt:
      if (!query_exposure_range(default_value, maximum, minimum)) return false;
      // wait_for_frame and set_auto_exposure test for this value before they rely on the exposure
      // setting.
      exposure_range_known = 2;
      return true;
    case id_gain:
      found = read_range<uint16_t>(
          [&](uint16_t* v, uvc_req_code r) { return uvc->get_gain(h, v, r); }, default_value,
          maximum, minimum);
      break;
    case id_gamma:
      found = read_range<uint16_t>(
          [&](uint16_t* v, uvc_req_code r) { return uvc->get_gamma(h, v, r); }, default_value,
          maximum, minimum);
      break;
    case id_brightness:
      found = read_range<int16_t>(
          [&](int16_t* v, uvc_req_code r) { return uvc->get_brightness(h, v, r); },
          default_value, maximum, minimum);
      break;
    case id_contrast:
      found = read_range<uint16_t>(
          [&](uint16_t* v, uvc_req_code r) { return uvc->get_contrast(h, v, r); },
          default_value, maximum, minimum);
      break;
    case id_sharpness:
      found = read_range<uint16_t>(
          [&](uint16_t* v, uvc_req_code r) { return uvc->get_sharpness(h, v, r); },
          default_value, maximum, minimum);
      break;
    case id_hue:
      found = read_range<int16_t>(
          [&](int16_t* v, uvc_req_code r) { return uvc->get_hue(h, v, r); }, default_value,
          maximum, minimum);
      break;
    case id_saturation:
      found = read_range<uint16_t>(
          [&](uint16_t* v, uvc_req_code r) { return uvc->get_saturation(h, v, r); },
          default_value, maximum, minimum);
      break;
    case id_wb_red:
    case id_wb_blue: {
      const bool red = id == id_wb_red;
      found = read_range<uint16_t>(
          [&](uint16_t* v, uvc_req_code r) {
            // The library reads both components in one call, so the one not asked for is thrown
            // away. Both start at zero in case the read fails.
            uint16_t blue_part = 0, red_part = 0;
            const uvc_error_t e = uvc->get_white_balance_component(h, &blue_part, &red_part, r);
            *v = red ? red_part : blue_part;
            return e;
          },
          default_value, maximum, minimum);
      break;
    }
    case id_wb_temperature:
      found = read_range<uint16_t>(
          [&](uint16_t* v, uvc_req_code r) {
            return uvc->get_white_balance_temperature(h, v, r);
          },
          default_value, maximum, minimum);
      break;
    // The temperature control is tried before the component control, and the one that answers is
    // remembered in temperature_auto_wb. set_control later sends the flag to that same control.
    case id_auto_white_balance: {
      uint8_t info = 0;
      if (uvc->get_white_balance_temperature_auto(h, &info, UVC_GET_INFO) == UVC_SUCCESS &&
          info != 0) {
        temperature_auto_wb = true;
        return true;
      }
      info = 0;
      if (uvc->get_white_balance_component_auto(h, &info, UVC_GET_INFO) == UVC_SUCCESS &&
          info != 0) {
        temperature_auto_wb = false;
        return true;
      }
      return false;
    }
    case id_auto_exposure: {
      uint8_t info = 0;
      return uvc->get_ae_mode(h, &info, UVC_GET_INFO) == UVC_SUCCESS && info != 0;
    }
    default:
      // Includes id_auto_gain and the program's own switches, for which the camera is not queried.
      return false;
  }
  if (!found) {
    default_value = maximum = minimum = 0;
    return false;
  }
  // Reached just for controls with a numeric range; exposure and the automatic modes have returned
  // by now.
  describe_control_range(id, maximum, minimum, default_value, "[UVC]", false);
  return true;
}

// The switch ids are decided from the current format alone and work without a device. Other ids
// are put to the camera, so they need an open one and report false without it.
bool libuvc_Processor::is_control_supported(int32_t id) {
  switch (id) {
    case id_switch_36:
    case id_switch_37:
      return current_format == format_yuyv;
    case id_switch_22:
    case control_absent:
      return false;
    case id_switch_55:
      return current_format == format_y800 || current_format == format_yuyv ||
             current_format == format_mjpeg || current_format == format_mjpeg_alt;
    case id_switch_54:
      // Spans the Y800, YUYV and both MJPEG codes; BY8 (50009) and Y16 (50010) fall outside.
      return current_format >= 50000 && current_format <= 50004;
    case id_colour_switch:
      return is_colour_format();
    default: {
      int64_t def = 0, max = 0, min = 0;
      return query_control_range(id, def, max, min);
    }
  }
}

bool libuvc_Processor::get_control_range(int32_t id, int32_t& default_value, int32_t& minimum,
                                         int32_t& maximum, int32_t& has_auto) {
  // Returns before any output is written. For other ids the outputs are set even when the result
  // is false, with zeros for the range.
  if (id == control_absent) return false;
  has_auto = 1;
  int64_t def = 0, max = 0, min = 0;
  const bool found = query_control_range(id, def, max, min);
  // Every control read here is at most 32 bits wide; the absolute exposure is unsigned.
  auto narrow = [](int64_t v) {
    // Clamped because a plain cast could turn a large limit negative: an exposure maximum of
    // 4294967295 becomes 2147483647. get_exposure_range hands out the full value.
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
  };
  default_value = narrow(def);
  minimum = narrow(min);
  maximum = narrow(max);
  return found;
}

bool libuvc_Processor::get_exposure_range(int64_t& default_value, int64_t& minimum,
                                          int64_t& maximum, int32_t& has_auto) {
  has_auto = 1;
  int64_t def = 0, max = 0, min = 0;
  // On failure has_auto is already set, but the three range outputs keep the caller's values.
  if (!query_exposure_range(def, max, min)) return false;
  default_value = def;
  minimum = min;
  maximum = max;
  exposure_range_known = 2;
  describe_control_range(0, max, min, def, "[UVC]", true);
  return true;
}

void libuvc_Processor::set_control(int32_t id, int32_t value) {
  // The camera's controls are 16 bits wide.
  const auto value16 = static_cast<uint16_t>(value);
  // For the controls that may be negative: -10 stays -10 here, while value16 would hold 65526.
  const auto signed16 = static_cast<int16_t>(value);
  // Called inside the cases that write to the camera, so ids that are merely ignored do not fail
  // when no device is open.
  auto camera = [&] {
    if (!device_handle) raise_error("Internal error in the UVC subsystem");
    return device_handle;
  };
  uvc_error_t result = UVC_SUCCESS;
  switch (id) {
    case id_gain: result = uvc->set_gain(camera(), value16); break;
    case id_gamma: result = uvc->set_gamma(camera(), value16); break;
    case id_brightness: result = uvc->set_brightness(camera(), signed16); break;
    case id_contrast: result = uvc->set_contrast(camera(), value16); break;
    case id_sharpness: result = uvc->set_sharpness(camera(), value16); break;
    case id_hue: result = uvc->set_hue(camera(), signed16); break;
    case id_saturation: result = uvc->set_saturation(camera(), value16); break;
    case id_wb_temperature:
      result = uvc->set_white_balance_temperature(camera(), value16);
      break;
    case id_wb_red: {
      // The camera takes blue and red together, so the other component is resent from
      // Capture_State to keep it unchanged. Without a Capture_State it is sent as 0.
      const auto blue = static_cast<uint16_t>(capture_state ? capture_state->wb_blue.load() : 0);
      result = uvc->set_white_balance_component(camera(), blue, value16);
      break;
    }
    case id_wb_blue: {
      const auto red = static_cast<uint16_t>(capture_state ? capture_state->wb_red.load() : 0);
      result = uvc->set_white_balance_component(camera(), value16, red);
      break;
    }
    case id_auto_white_balance: {
      if (value < 0 || value > 1) raise_error("Invalid white balance flag");
      const auto flag = static_cast<uint8_t>(value);
      // Follows the choice made by query_control_range; until that has run for this id, the
      // temperature control is used.
      result = temperature_auto_wb ? uvc->set_white_balance_temperature_auto(camera(), flag)
                                   : uvc->set_white_balance_component_auto(camera(), flag);
      if (result != UVC_SUCCESS) raise_uvc_status(result);
      return;
    }
    // Accepted without effect, so callers may pass these ids without a special case.
    case id_auto_gain:
    case control_absent:
    case id_colour_switch:
      return;
    case id_auto_exposure:
      set_auto_exposure(value);
      return;
    // Exposure ids land here too, as they have no case; exposure is set through set_exposure,
    // which takes a 64-bit value.
    default:
      raise_error("Unable to set camera control, fall-through");
  }
  if (result != UVC_SUCCESS) {
    raise_uvc_error("Unable to set camera control number: " + std::to_string(id), result);
  }
  describe_control(id, value, "[UVC]", false, true);
}

void libuvc_Processor::set_auto_exposure(int32_t flag) {
  if (flag < 0 || flag > 1) raise_error("Invalid exposure flag");
  // Stored before the device is checked, so the wish survives a failure and force_reset applies it
  // again.
  auto_exposure_setting = flag;
  if (!device_handle) raise_error("Internal error in the UVC subsystem");
  if (flag == 1) {
    // Auto, shutter priority, aperture priority: cameras accept different subsets.
    uvc_error_t result = UVC_SUCCESS;
    // The first accepted mode ends the search: a camera that refuses 2 and takes 4 is not offered
    // 8. If all three are refused, the error describes the last refusal.
    for (const uint8_t mode : {uint8_t{2}, uint8_t{4}, uint8_t{8}}) {
      log_line_value(tag + "Trying white balance mode: ", mode, log_info);
      result = uvc->set_ae_mode(device_handle, mode);
      if (result == UVC_SUCCESS) {
        log_line_value(tag + "Auto exposure set, mode is ", mode, log_info);
        return;
      }
    }
    raise_uvc_error("Unable to set auto exposure mode", result);
  }
  const uvc_error_t result = uvc->set_ae_mode(device_handle, 1);  // manual
  if (result != UVC_SUCCESS) raise_uvc_error("Unable to set auto exposure mode", result);
  // Back in manual mode the camera is given the program's exposure, which it may not have kept
  // while choosing its own. This is skipped until the range has been read.
  if (exposure_range_known == 2 && capture_state) {
    try {
      set_exposure(capture_state->exposure);
    } catch (const std::exception&) {
      log_line(tag + "Unable to set the current exposure value", log_error);
    }
  }
  log_line(tag + "Disabled auto exposure", log_info);
}

// Must run after each change of mode or exposure, because wait_for_frame reads the stored result.
// In long-exposure mode 600000 units, one minute, give 60000000 + 8000000 = 68000000 microseconds.
void libuvc_Processor::update_frame_wait() {
  if (!long_exposure_mode) {
    frame_wait = default_frame_wait_us;
    return;
  }
  // One exposure unit is 100 microseconds; the margin covers readout and transfer.
  const int64_t exposure = capture_state ? capture_state->exposure.load() : 0;
  // The largest exposure for which the product and the margin still fit in 64 bits; it is checked
  // beforehand because signed overflow is undefined.
  constexpr int64_t limit = (std::numeric_limits<int64_t>::max() - long_exposure_margin_us) / 100;
  if (exposure < 0 || exposure > limit) raise_error("Integer overflow");
  frame_wait = exposure * 100 + long_exposure_margin_us;
}

void libuvc_Processor::set_long_exposure_mode(bool long_exposure) {
  // Stored first, as update_frame_wait reads it. Should that call throw, the new mode stays set
  // with the old wait.
  long_exposure_mode = long_exposure;
  update_frame_wait();
}

void libuvc_Processor::set_exposure(int64_t value) {
  log_line("[UVC] Discovering exposure capabilities", log_info);
  if (!device_handle) raise_error("Internal error in the UVC subsystem");
  // The absolute exposure control is an unsigned 32-bit number.
  const auto time = static_cast<uint32_t>(
      std::clamp<int64_t>(value, 0, std::numeric_limits<uint32_t>::max()));
  const uvc_error_t result = uvc->set_exposure_abs(device_handle, time);
  // Runs before the result is examined, so the wait is refreshed even if the camera refused the
  // value. It uses the exposure in Capture_State, not the argument, so a value not yet stored
  // there does not lengthen the wait.
  update_frame_wait();
  if (result != UVC_SUCCESS) raise_uvc_error("Unable to set camera control: Exposure", result);
  describe_control(id_exposure, value, "[UVC]", true, true);
}

}  // namespace Orvix
