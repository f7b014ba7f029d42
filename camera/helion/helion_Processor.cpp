/*
 * Runs a camera through the Helion_Library table: listing, opening, controls and 16-bit exposures.
 * open_camera connects and fills the members for sensor size, colour and cooler, from which the
 * mode lists and many control queries later answer. grab_frame_16bit starts an exposure, waits in
 * wait_for_image, which polls the library, and copies the result out. Cancelling or ending just
 * sets flags that this polling loop reads. count_cameras has to run before camera_name and
 * build_resolution_list, since both rely on the count it stores.
 */
#include "camera/helion/helion_Processor.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "app/Build_Info.h"
#include "app/Capture_State.h"
#include "app/Log_Line.h"
#include "app/OvxTimer.h"

namespace Orvix {

namespace {

constexpr const char* tag = "[MORANE_HELION]";

// The clock used by default for the time-out in wait_for_image. It sits behind the Helion_Clock
// interface, so the constructor can be given another one and the waiting loop stays the same.
class Timer_Helion_Clock final : public Helion_Clock {
 public:
  Timer_Helion_Clock() { timer_.clear(); }
  ~Timer_Helion_Clock() override { timer_.stop(); }
  void start(int32_t timeout_ms) override { timer_.start(timeout_ms); }
  int32_t remaining_ms() override { return timer_.remaining_ms(); }
  void sleep_1ms() override { std::this_thread::sleep_for(std::chrono::microseconds(1000)); }

 private:
  OvxTimer timer_;
};

int32_t record_word(const uint8_t* record, size_t offset) {
  int32_t value = 0;
  // Copied byte by byte because the record is a plain byte array and the offset need not be
  // aligned for an int32_t. The caller must keep offset plus 4 within the record.
  std::memcpy(&value, record + offset, sizeof value);
  return value;
}

}  // namespace

std::unique_ptr<Helion_Clock> make_helion_clock() { return std::make_unique<Timer_Helion_Clock>(); }

// A null library selects the shared one loaded by its soname. A null clock is accepted too, and
// wait_for_image then makes one when it first needs it.
helion_Processor::helion_Processor(std::shared_ptr<const Helion_Library> library,
                                   std::unique_ptr<Helion_Clock> clock)
    : lib_(library ? std::move(library) : Helion_Library::load(Helion_Library::soname)),
      clock_(std::move(clock)) {}

helion_Processor::~helion_Processor() = default;

// ---- Failures ----

void helion_Processor::fail(const std::string& message) {
  log_line(std::string(tag) + " " + message, 31);
  throw std::runtime_error(message);
}

void helion_Processor::fail_coded(const std::string& message, int result) {
  // The name of the result goes to the log alone. The exception carries the plain message, so a
  // handler cannot tell the result codes apart.
  log_line(std::string(tag) + " " + message + " : " + helion_result_name(result), 31);
  throw std::runtime_error(message);
}

// ---- Listing ----

int32_t helion_Processor::count_cameras() {
  // An incomplete table has null pointers, so it counts as no cameras instead of being called. The
  // count is kept because check_index tests against it without asking the library again.
  camera_count_ = lib_->complete ? lib_->DeviceCount() : 0;
  return camera_count_;
}

void helion_Processor::set_colour_mode(int32_t mode) {
  colour_mode_ = mode;
  log_line_value("[MORANE_HELION] Colour mode is ", mode, 37);
}

void helion_Processor::check_index(int32_t index) const {
  if (camera_count_ <= 0) {
    log_line("[MORANE_HELION] No MORANE cameras found", 31);
    throw std::runtime_error("No MORANE cameras found");
  }
  if (index < 0 || index >= camera_count_) {
    log_line("[MORANE_HELION] Internal error in the MORANE subsystem", 31);
    throw std::runtime_error("Internal error in the MORANE subsystem");
  }
}

std::string helion_Processor::camera_name(int32_t index) {
  // The index is reduced to 16 unsigned bits before the check, so -1 becomes 65535 and is then
  // compared with the count like any other index.
  const int32_t at = static_cast<uint16_t>(index);
  check_index(at);
  // Room for the library's 255 characters and a terminator. The last byte is set again after the
  // call, so the text ends even if the library filled the whole buffer.
  char name[256] = {};
  if (!lib_->DeviceName(at, name)) return "Error";
  name[255] = '\0';
  return name;
}

// ---- Open and close ----

void helion_Processor::determine_colour() {
  // Modes 1 and 2 settle the question without asking the camera, and mode 0 asks it. Any other
  // mode raises, which makes open_camera disconnect again, so set_colour_mode has to be called
  // before opening to have an effect.
  switch (colour_mode_) {
    case 1:
      log_line("[MORANE_HELION] Forcing grayscale mode", 37);
      is_colour_ = false;
      return;
    case 2:
      log_line("[MORANE_HELION] Forcing colour mode", 37);
      is_colour_ = true;
      return;
    case 0: {
      // The call insists on four more outputs. They are received here and not used.
      int type = 0, a = 0, b = 0, c = 0, d = 0;
      const int result = lib_->ColourProperties(handle_, &type, &a, &b, &c, &d);
      if (result != 0) fail_coded("Unable to get the colour properties from the camera", result);
      if (type == 1) {
        log_line("[MORANE_HELION] Camera is greyscale", 37);
        is_colour_ = false;
      } else if (type == 2) {
        log_line("[MORANE_HELION] Camera is colour", 37);
        is_colour_ = true;
      } else {
        log_line("[MORANE_HELION] Unable to determine if the camera is colour or greyscale, "
                 "assuming greyscale",
                 37);
        is_colour_ = false;
      }
      return;
    }
    default:
      // A text the connection dialog shows like every other failure.
      fail("Unable to determine sensor type");
  }
}

void helion_Processor::read_cooling_info() {
  int flags = 0, level = 0, minimum = 0, maximum = 0, setpoint = 0;
  const int result = lib_->CoolingInfo(handle_, &flags, &level, &minimum, &maximum, &setpoint);
  if (result != 0) fail_coded("Unable to get information from the camera's cooler", result);
  // The position in this list is the bit number in flags, and labels follows the same order, so
  // both have to change together. Flags of 0x41, for example, set bits 0 and 6: cooler_available_
  // and cooler_on_.
  bool* const bits[] = {&cooler_available_, &cooler_controllable_, &cooler_on_off_,
                        &setpower_cooler_,  &setpoint_cooler_,     &cooler_warming_,
                        &cooler_on_,        &setpoint_status_};
  static constexpr const char* labels[] = {
      "[MORANE_HELION] Is Cooler Available: ", "[MORANE_HELION] Is Controllable: ",
      "[MORANE_HELION] Is On/Off available: ", "[MORANE_HELION] Is Setpower Cooler: ",
      "[MORANE_HELION] Is Setpoint Cooler: ",  "[MORANE_HELION] Is Cooler Warming: ",
      "[MORANE_HELION] Is Cooler On: ",        "[MORANE_HELION] Setpoint Status: "};
  for (int bit = 0; bit < 8; ++bit) *bits[bit] = (flags >> bit) & 1;
  cooler_level_ = level;
  cooler_min_level_ = minimum;
  cooler_max_level_ = maximum;
  cooler_setpoint_ = setpoint;
  for (int bit = 0; bit < 8; ++bit) log_line_value(labels[bit], *bits[bit] ? 1 : 0, 37);
}

void helion_Processor::open_camera(int32_t device_index) {
  log_line_value("[MORANE_HELION] Opening camera number: ", device_index, 37);
  // Opening twice is not an error. The existing connection is kept, even when another index is
  // asked for.
  if (open_.load()) {
    log_line("[MORANE_HELION] Camera is already open", 37);
    return;
  }
  // This test has to come before Connect, which is a null pointer in an incomplete table.
  if (!lib_->complete) fail("Unable to connect to the morane camera");
  handle_ = lib_->Connect(device_index);
  if (!handle_) fail("Unable to connect to the morane camera");
  try {
    // The record has to be read first: the sensor size below and the feature bits in
    // is_control_supported are taken from it.
    int result = lib_->Properties(handle_, properties_);
    if (result != 0) fail_coded("Unable to get the camera properties, ", result);
    result = lib_->Bin(handle_, bin_level, bin_level);
    if (result != 0) fail_coded("Unable to set the binning parameters", result);
    determine_colour();
    read_cooling_info();
    sensor_width = static_cast<uint16_t>(record_word(properties_, 4));
    sensor_height = static_cast<uint16_t>(record_word(properties_, 8));
    std::string name = "Error";
    // camera_name raises for an index outside the counted range. The test beforehand lets a camera
    // be opened without a preceding count, under the name "Error".
    if (camera_count_ > 0 && device_index >= 0 && device_index < camera_count_)
      name = camera_name(device_index);
    Cam_Processor::camera_name = name;
  } catch (...) {
    // The connection of a failed open is given back; the next open connects again.
    lib_->Disconnect(handle_);
    handle_ = nullptr;
    throw;
  }
  bin_level_count = 4;
  // Requests left over from an earlier session are cleared before open_ is set. Otherwise the
  // first exposure could be blocked or ended at once.
  abort_requested_ = false;
  exposure_blocked_ = false;
  end_requested_ = false;
  // Set last, so that code which finds the camera open also finds the handle, the sensor size and
  // the cooler state filled in.
  open_ = true;
  log_line("[MORANE_HELION] Camera is now open", 37);
}

void helion_Processor::close_camera() {
  log_line("[MORANE HELION] Closing camera and warming up the sensor", 37);
  log_line("[MORANE HELION] Waiting for lock", 37);
  if (!open_.load()) {
    log_line("[MORANE_HELION] Camera is not open", 37);
    return;
  }
  // grab_frame_16bit holds this mutex for the whole exposure and download, so closing waits for it
  // and does not disconnect the handle while it is in use.
  std::lock_guard guard(sdk_mutex_);
  const auto disconnect = [this] {
    // The members change only when the library confirms. After a failed disconnect the camera
    // still counts as open, and closing can be tried again.
    if (lib_->Disconnect(handle_)) {
      open_ = false;
      handle_ = nullptr;
      log_line("[MORANE_HELION] Camera is now disconnected", 37);
    } else {
      log_line("[MORANE_HELION] Error occurred during disconnection", 31);
    }
  };
  const int result = lib_->CoolerWarmUp(handle_);
  if (result != 0) {
    log_line("[MORANE_HELION] Unable to start the warm up procedure", 31);
    // The camera is let go all the same: a camera that cannot warm up is still to be freed.
    disconnect();
    // Raising has to come last, because it leaves the function and the disconnect would be
    // skipped.
    fail_coded("Unable to start the warm up procedure", result);
  }
  log_line("[MORANE_HELION] Sensor is warming", 37);
  disconnect();
}

void helion_Processor::force_reset() {
  fail("Connection reset not implemented for this camera type");
}

// ---- Modes ----

void helion_Processor::build_format_list() {
  // The list has a single entry picked by is_colour_, so it is meaningful once open_camera has
  // settled the sensor type.
  format_list.clear();
  if (is_colour_)
    format_list.push_back(Pixel_Format_Entry{"Uncompressed", "COLOUR 16-Bit", 1});
  else
    format_list.push_back(Pixel_Format_Entry{"Uncompressed", "MONO 16-Bit", 0});
}

void helion_Processor::build_resolution_list() {
  if (camera_count_ <= 0) fail("Internal error while processing the Morane camera");
  resolution_list.clear();
  resolution_list.push_back(Resolution_Entry{sensor_width, sensor_height});
}

void helion_Processor::free_mode_lists() {
  format_list.clear();
  resolution_list.clear();
}

void helion_Processor::get_white_balance(int32_t& red, int32_t& green, int32_t& blue,
                                         int32_t& general) {
  red = green = blue = general = 0;
}

std::string helion_Processor::get_sdk_version_text() {
  return "MORANE SDK: " + Build_Info().morane_helion_version();
}

void helion_Processor::apply_capture_format(bool&) {
  log_line("[MORANE_HELION] Camera set: Resolution: " + std::to_string(output_width) + " x " +
               std::to_string(output_height) + " Binning Level: " + std::to_string(bin_level) +
               " Format: " + std::to_string(current_format),
           37);
}

void helion_Processor::get_depth_info(bool& is_16bit, int32_t& adc_depth) {
  // Fixed values, in keeping with grab_frame_16bit, which copies 16-bit samples whatever the
  // camera.
  is_16bit = true;
  adc_depth = 16;
}

// ---- Controls ----

int32_t helion_Processor::map_control_id(int32_t generic_number) {
  // Translates the program's general control numbers into the ids used by the functions below. A
  // number without a counterpart becomes control_absent, which set_control passes over without an
  // error.
  switch (generic_number) {
    case 11: return 15;
    case 12: return 16;
    case 13: return 17;
    case 22: return 14;
    case 23: return id_preview_mode;
    case 24: return id_cooler_switch;
    case 25: return id_setpoint;
    case 26: return id_cooler_power;
    case 27: return id_cooler_state;
    case 28: return id_sensor_count;
    case 29: return id_temperature;
    case 30: return id_sensor_select;
    case 34: return id_shutter;
    case 35: return id_shutter_mode;
    case 36: return 13;
    default: return control_absent;
  }
}

bool helion_Processor::is_control_supported(int32_t id) {
  // The word at offset 24 of the property record holds feature bits: bit 2 for the preview mode
  // and bit 4 for the shutter. The cooler answers come from the flags stored by the last
  // read_cooling_info.
  const int32_t flags = record_word(properties_, 24);
  switch (id) {
    case id_preview_mode: return (flags & 0x4) != 0;
    case id_cooler_switch: return cooler_available_;
    case id_setpoint: return setpoint_cooler_;
    case id_cooler_power: return setpower_cooler_;
    case id_shutter: return (flags & 0x10) != 0;
    case id_colour_query: return is_colour_;
    case id_temperature: {
      if (!open_.load()) return false;
      int count = 0;
      // Asked for sensor 0, the call gives the number of sensors instead of a reading. The number
      // is kept for poll_control_value, so this support query also refreshes id_sensor_count.
      const int result = lib_->TemperatureSensorInfo(handle_, 0, &count);
      if (result != 0) fail_coded("Unable to discover temperature sensors", result);
      sensor_count_ = count;
      return count > 0;
    }
    default: return false;
  }
}

void helion_Processor::open_shutter() {
  // The two shutter calls return non-zero on success, the reverse of most calls in the table, so
  // the test here is for 0.
  if (lib_->OpenShutter(handle_) == 0) fail_coded("Unable to open the camera shutter", 0);
  log_line("MORANE_HELION] Mechanical shutter is now open ", 37);
}

void helion_Processor::close_shutter(const char* logged) {
  if (lib_->CloseShutter(handle_) == 0) fail_coded("Unable to close the camera shutter", 0);
  log_line(logged, 37);
}

void helion_Processor::set_control(int32_t id, int32_t value) {
  // These ids are accepted and dropped before the open test, so they can be sent while the camera
  // is closed.
  switch (id) {
    case control_absent:
    case id_colour_query:
    case 15:
    case 16:
    case 17: return;
    default: break;
  }
  const bool handled = id == id_sensor_select || id == id_shutter || id == id_shutter_mode ||
                       id == id_preview_mode || id == id_cooler_switch || id == id_setpoint ||
                       id == id_cooler_power;
  if (!handled) fail("Control not implemented");
  // Choosing a temperature sensor just stores a number, so it is allowed before the camera is
  // open. The other handled ids need a live connection.
  if (id != id_sensor_select && !open_.load())
    fail("Internal error while processing the Morane camera");
  switch (id) {
    case id_sensor_select: temperature_sensor_ = value; break;
    case id_shutter:
      log_line("MORANE_HELION] Operating the mechanical shutter ", 37);
      if (value == 1) {
        open_shutter();
        // shutter_state_ is 0 for closed, 1 for open and 2 for automatic, where each grab opens
        // and closes the shutter itself. It changes after the library call succeeded, so a failure
        // leaves the old state.
        shutter_state_ = 1;
      } else if (value == 0) {
        close_shutter("MORANE_HELION] Mechanical shutter is now closed ");
        shutter_state_ = 0;
      } else {
        fail("Internal error while trying to control the camera's shutter");
      }
      break;
    case id_shutter_mode:
      if (value != 0) {
        log_line("[MORANE_HELION] Shutter is now in automatic mode", 37);
        shutter_state_ = 2;
      } else {
        log_line("[MORANE_HELION] Shutter is now in manual mode", 37);
        // Leaving automatic mode closes the shutter, so that the state 0 stored next matches the
        // hardware.
        close_shutter("MORANE_HELION] Mechanical shutter is now closed ");
        shutter_state_ = 0;
      }
      break;
    case id_preview_mode: {
      log_line("[MORANE_HELION] Setting the preview mode, waiting for lock", 37);
      const int result = lib_->SetPreview(handle_, value != 0 ? 1 : 0);
      if (result != 0) fail_coded("Unable to change the preview mode", result);
      // Stored after the call succeeded, so that poll_control_value reports the mode the camera
      // accepted.
      preview_mode_ = value != 0;
      log_line_value("[MORANE_HELION] Preview mode has been set to ", value, 37);
      break;
    }
    default: {  // the cooler
      log_line("MORANE_HELION] Setting cooler", 37);
      if (id == id_cooler_switch) {
        // Only 1 turns cooling on. Any other value starts the warm-up instead of a plain
        // switch-off.
        if (value == 1) {
          const int result = lib_->SetCooling(handle_, 1);
          if (result != 0) fail_coded("Unable to control the cooler", result);
          log_line("[MORANE_HELION] Turning cooler on", 37);
        } else {
          if (lib_->CoolerWarmUp(handle_) != 0) fail("Warming sensor instruction failed");
          log_line("[MORANE_HELION] Warming sensor", 37);
        }
      } else if (id == id_setpoint) {
        const int result = lib_->SetCooling(handle_, value);
        if (result != 0) fail_coded("Unable to control the cooler", result);
        log_line_value("[MORANE_HELION] Cooler Setpoint value is: ", value, 37);
      } else {
        const int result = lib_->SetCoolingPower(handle_, value);
        if (result != 0) fail_coded("Unable to set the cooler power", result);
        log_line_value("[MORANE_HELION] Cooler Setpower value is: ", value, 37);
      }
      // The cooler state is read back after each change, because poll_control_value and
      // is_control_supported answer from the stored copy.
      read_cooling_info();
    }
  }
  // A control that went through lifts the block a cancel may have set, except for these two ids.
  // Failures raise further up, so a refused control leaves the block in place.
  if (id != id_sensor_select && id != id_shutter_mode) exposure_blocked_ = false;
  describe_control(id, value, tag, false, true);
}

int32_t helion_Processor::read_temperature() {
  if (!open_.load()) return value_not_available;
  // Reading the temperature also refreshes the cooler members, so regular temperature polls keep
  // the setpoint, level and state current. A failure here raises, whereas a failed sensor read
  // below just gives value_not_available.
  read_cooling_info();
  int value = 0;
  if (lib_->TemperatureSensorInfo(handle_, temperature_sensor_.load(), &value) != 0)
    return value_not_available;
  // Integer division cuts towards zero: a reading of 2150 gives 21 and -1550 gives -15.
  return value / 100;
}

int32_t helion_Processor::poll_control_value(int32_t id) {
  // Apart from the temperature, the answers come from members without a library call, so the
  // cooler values are as old as the last read_cooling_info.
  switch (id) {
    case id_preview_mode: return preview_mode_.load() ? 1 : 0;
    case id_setpoint: return cooler_setpoint_;
    case id_cooler_power: return cooler_level_ * 100;
    // Warming is tested first and wins when the camera reports both warming and on: the result is
    // then 3, not 1.
    case id_cooler_state: return cooler_warming_ ? 3 : (cooler_on_ ? 1 : 0);
    case id_sensor_count: return sensor_count_;
    case id_temperature: return read_temperature();
    case id_shutter: return shutter_state_.load();
    default: return value_not_available;
  }
}

bool helion_Processor::get_control_range(int32_t id, int32_t& default_value, int32_t& minimum,
                                         int32_t& maximum, int32_t& has_auto) {
  // Set before the id is tested, so has_auto is 1 even when the function returns false and leaves
  // the other outputs alone.
  has_auto = 1;
  if (id != id_setpoint) return false;
  default_value = 0, minimum = -30, maximum = 25;
  return true;
}

bool helion_Processor::get_exposure_range(int64_t& default_value, int64_t& minimum,
                                          int64_t& maximum, int32_t& has_auto) {
  log_line("[MORANE_HELION] Discovering exposure capabilities", 37);
  // The unit is milliseconds, as set_exposure passes the value on to StartExposureMS, so the
  // maximum of 36000000 is 10 hours.
  default_value = 1, minimum = 1, maximum = 36000000, has_auto = 1;
  describe_control_range(0, 36000000, 1, 1, tag, true);
  return true;
}

// ---- Exposures ----

void helion_Processor::set_exposure(int64_t value) {
  // Limited before it is narrowed, so that an oversized value such as 3000000000 becomes
  // 2147483647 instead of wrapping to a negative number.
  exposure_ms_ = static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
  exposure_blocked_ = false;
  // Clearing the two flags makes exposures possible again after a cancel or an ended loop. With
  // end_requested_ still set, wait_for_image would give up on its first pass unless the image was
  // already there.
  end_requested_ = false;
  describe_control(0, value, tag, true, true);
}

void helion_Processor::reapply_exposure() {
  end_requested_ = false;
  exposure_blocked_ = false;
}

void helion_Processor::set_long_exposure_mode(bool on) {
  long_exposure_ = on;
  log_line(on ? "[MORANE_HELION] Long Exposure Mode: ACTIVE"
              : "[MORANE_HELION] Short Exposure Mode: ACTIVE",
           37);
}

bool helion_Processor::cancel_exposure(bool block) {
  // Nothing is stopped here. The call sets flags and returns, and the waiting loop sees them on
  // its next pass. With block true, later grabs return without exposing until a new exposure,
  // reapply_exposure or a control clears it.
  exposure_blocked_ = block;
  abort_requested_ = true;
  end_requested_ = true;
  if (capture_state) capture_state->exposure_cancel_in_progress = true;
  return true;
}

void helion_Processor::end_camera_loop(bool) {
  end_requested_ = true;
  log_line("[MORANE_HELION] Ending camera loop", 37);
}

void helion_Processor::wait_for_image() {
  const int64_t exposure = capture_state ? capture_state->exposure.load() : 0;
  // The time allowed is the exposure in milliseconds plus 10 seconds for the download. At 1000
  // units per millisecond an exposure of 2000000 gives 2000 + 10000 = 12000 ms. The limit keeps
  // the sum within the clock's 32-bit argument.
  const int64_t timeout = std::clamp<int64_t>(exposure / exposure_units_per_ms() + 10000, 0,
                                              INT32_MAX);
  if (!clock_) clock_ = make_helion_clock();
  clock_->start(static_cast<int32_t>(timeout));
  bool downloading_seen = false;
  for (;;) {
    // Tested before the requests, so that an image which is already finished is delivered even if
    // an end was asked for in the same moment.
    if (lib_->ImageReady(handle_)) return;
    if (end_requested_.load()) {
      log_line("[MORANE_HELION] Forced exposure termination", 37);
      return;
    }
    if (abort_requested_.load()) {
      if (lib_->StopExposure(handle_) == 0) {
        log_line("[MORANE_HELION] Exposure is being cancelled", 37);
        if (capture_state) capture_state->exposure_cancel_in_progress = true;
      }
      // Cleared after one attempt, so that the stop call is not repeated on each pass.
      abort_requested_ = false;
    }
    const int state = lib_->CameraState(handle_);
    // An idle camera has nothing left to wait for, so this ends the wait as well, even if
    // ImageReady did not report an image.
    if (state == 0) return;
    // The camera can stay in the download state for many passes. The flag keeps the log to one
    // line.
    if (state == 4 && !downloading_seen) {
      downloading_seen = true;
      log_line("[MORANE_HELION] Exposure complete, downloading", 37);
    }
    if (state == -1) {
      log_line("[MORANE_HELION] Exposure error", 31);
      fail("Exposure error");
    }
    // The time-out is thrown as an int, not as an exception class, so a handler for std::exception
    // does not catch it. The mutex and the shutter guard in grab_frame_16bit are released on the
    // way out all the same.
    if (clock_->remaining_ms() <= 0) throw int{-2};
    clock_->sleep_1ms();
  }
}

void helion_Processor::grab_frame_16bit(uint16_t* destination) {
  log_line("[MORANE_HELION] Starting exposure", 37);
  if (exposure_blocked_.load()) {
    log_line("[MORANE_HELION] Exposure is currently blocked", 37);
    // The short sleep keeps a caller that grabs in a loop from spinning while exposures are
    // blocked. The destination is left untouched.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return;
  }
  if (!open_.load()) fail("Internal error while processing the Morane camera");

  // A shutter this grab opened is closed on every way out, a failure or the time-out too.
  struct Shutter_Guard {
    helion_Processor& p;
    bool opened = false;
    ~Shutter_Guard() {
      // Calls the library directly and logs a failure, because close_shutter raises, and an
      // exception leaving a destructor would end the program.
      if (opened && p.lib_->CloseShutter(p.handle_) == 0)
        log_line("[MORANE_HELION] Unable to close the camera shutter : HELION_OK", 31);
    }
  } shutter{*this};
  if (shutter_state_.load() == 2) {
    open_shutter();
    // Set after open_shutter returned, so a shutter that failed to open is not closed by the
    // guard.
    shutter.opened = true;
  }
  if (long_exposure_.load()) notify_frame_not_ready();

  // Held until the function returns, so the image buffer stays valid against a close_camera from
  // another thread while it is being copied.
  std::lock_guard guard(sdk_mutex_);
  const int started = lib_->StartExposureMS(handle_, exposure_ms_.load());
  if (started != 0) fail_coded("Unable to start exposure", started);
  wait_for_image();

  if (shutter.opened) {
    // Cleared before closing, so that the guard does not close a second time if close_shutter
    // raises.
    shutter.opened = false;
    close_shutter("MORANE_HELION] Mechanical shutter is now closed");
  }
  log_line("[MORANE_HELION] Download complete, processing", 37);
  int x = 0, y = 0, width = 0, height = 0, bin_x = 0, bin_y = 0;
  const int result = lib_->GetImageData(handle_, &x, &y, &width, &height, &bin_x, &bin_y);
  if (result != 0) fail_coded("Unable to get image data", result);
  const uint16_t* image = lib_->ImageBuffer(handle_);
  if (!image) fail("Image data buffer was null");
  const size_t room = size_t{output_width} * output_height;
  // A negative size counts as 0, and the smaller of both areas limits the copy. With 4000 x 3000
  // expected and 2000 x 1500 delivered, 3000000 samples are copied and the rest of the destination
  // keeps its content.
  const size_t delivered = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
  std::memcpy(destination, image, std::min(room, delivered) * sizeof(uint16_t));

  // The extremes are left out once a trim applies. Both targets are optional, and a null one is
  // passed over.
  if (!capture_state || !capture_state->trim_applied.load()) {
    uint16_t maximum = 0, minimum = 65535;
    find_extremes(destination, room, maximum, minimum);
    if (max_target) *max_target = maximum;
    if (min_target) *min_target = minimum;
  }
  log_line("[MORANE_HELION] Exposure complete", 37);
}

}  // namespace Orvix
