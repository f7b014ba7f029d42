/*
 * Runs a Morane camera whose exposures are timed by the host. Listing fills one table shared by
 * all processors of this family; opening takes a shared reference from it and stores the
 * capability record that the later answers rely on. A grab starts the exposure, sleeps in wait_,
 * reads the sensor out, fetches the image and measures its extremes. Cancelling wakes that sleep
 * and can also block later grabs until a new exposure is set. Most failures go through fail, which
 * logs and throws with the driver's last error added.
 */
#include "camera/morane/moranecm_Processor.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "app/Build_Info.h"
#include "app/Capture_State.h"
#include "app/Log_Line.h"

namespace Orvix {

namespace {

constexpr const char* tag = "[MORANE_CM]";

// The family's camera table. Entries are shared with the processor that selected them, so a
// relisting frees the objects nobody uses and keeps the one a processor holds.
struct Camera_Table {
  // Guards the slots of the table, not the calls made on a camera after table_at has handed it
  // out.
  std::mutex lock;
  std::array<std::shared_ptr<MoraneCamera>, moranecm_Processor::table_size> cameras;
};

// The table is built on first use, and the language makes that initialisation thread-safe.
Camera_Table& camera_table() {
  static Camera_Table table;
  return table;
}

// Returns a copy of the shared pointer made under the lock, so the camera outlives a relisting
// that empties its slot. An index outside the table gives an empty pointer, which callers have to
// test.
std::shared_ptr<MoraneCamera> table_at(int index) {
  Camera_Table& table = camera_table();
  std::lock_guard guard(table.lock);
  if (index < 0 || index >= moranecm_Processor::table_size) return {};
  return table.cameras[static_cast<size_t>(index)];
}

}  // namespace

moranecm_Processor::moranecm_Processor(Morane_Lister lister, std::unique_ptr<Exposure_Wait> wait)
    : lister_(std::move(lister)), wait_(std::move(wait)) {
  // An empty lister means the driver's own listing. The wait may be empty as well; it is then
  // created on opening or at the first grab.
  if (!lister_) lister_ = [](MoraneCamera** table, int max) { return MoraneCamera::list(table, max); };
  MoraneCamera::setDebug(false);
}

moranecm_Processor::~moranecm_Processor() {
  if (!camera_) return;
  Camera_Table& table = camera_table();
  std::lock_guard guard(table.lock);
  // The table's reference has to go first, otherwise the table would keep the device alive after
  // this processor ends. After a relisting no slot may match, and then the processor's own
  // reference is the only one dropped here.
  for (auto& entry : table.cameras)
    if (entry == camera_) entry.reset();
  // The last owner's release closes the device.
  camera_.reset();
}

std::shared_ptr<MoraneCamera> moranecm_Processor::table_entry(int index) { return table_at(index); }

// ---- Failures ----

void moranecm_Processor::fail(const std::string& message) {
  std::string text = message;
  // The driver's reason is added only when a camera is selected. A null reason adds nothing after
  // the dash, and the null test matters because appending a null pointer to a string is undefined.
  if (camera_) {
    const char* reason = camera_->getLastError();
    text += " - ";
    text += reason ? reason : "";
  }
  log_line(std::string(tag) + " " + text, 31);
  throw std::runtime_error(text);
}

// Guards against a missing selection only; it does not check that the camera is open.
MoraneCamera& moranecm_Processor::camera() {
  if (!camera_) fail("Internal error while processing the Morane camera");
  return *camera_;
}

// Mode 2 forces colour, mode 0 follows the camera's own type, and any other mode means mono, even
// on a colour camera.
bool moranecm_Processor::is_colour() const {
  if (colour_mode_ == 2) return true;
  if (colour_mode_ == 0) return capabilities_.colourType != MoraneCamera::COLOUR_MONO;
  return false;
}

// ---- Listing ----

int32_t moranecm_Processor::count_cameras() {
  // Starts as all null pointers, so slots the lister does not write are harmless to own and
  // delete.
  std::array<MoraneCamera*, table_size> found{};
  // A negative count becomes 0, and a count above table_size cannot lead the loop past the arrays.
  const int count = std::clamp(lister_(found.data(), table_size), 0, table_size);
  // Every object the lister wrote is owned from here on, even one past the count it gave.
  std::array<std::unique_ptr<MoraneCamera>, table_size> owned;
  for (size_t i = 0; i < owned.size(); ++i) owned[i].reset(found[i]);
  {
    Camera_Table& table = camera_table();
    std::lock_guard guard(table.lock);
    // Runs over the whole table, not just the found cameras: going from three cameras to one
    // leaves slot 0 filled and empties slots 1 and 2, so no stale entry remains.
    for (int i = 0; i < table_size; ++i) {
      const auto at = static_cast<size_t>(i);
      table.cameras[at] = i < count ? std::shared_ptr<MoraneCamera>(std::move(owned[at])) : nullptr;
    }
  }
  // The count belongs to this processor while the table is shared. Another processor's relisting
  // can empty a slot that still passes check_index, which is why the pointers are tested after
  // each lookup.
  camera_count_ = static_cast<uint16_t>(count);
  return count;
}

void moranecm_Processor::set_colour_mode(int32_t mode) {
  // Only stored here; the format list shows the new mode after build_format_list has run again.
  colour_mode_ = mode;
  log_line_value("MORANE_CK] Colour mode is ", mode, 37);
}

void moranecm_Processor::check_index(int32_t index) {
  if (camera_count_ == 0) fail("No MORANE cameras found");
  if (index < 0 || index >= camera_count_) fail("Internal error in the MORANE subsystem");
}

std::string moranecm_Processor::camera_name(int32_t index) {
  // The cast turns a negative index into a large one: -1 becomes 65535, which the upper bound
  // refuses.
  check_index(static_cast<uint16_t>(index));
  std::shared_ptr<MoraneCamera> entry = table_at(static_cast<uint16_t>(index));
  if (!entry) fail("Internal error in the MORANE subsystem");
  // An open camera stays selected: replacing it would lose the open device.
  if (!open_.load()) camera_ = entry;
  // The name comes from the table entry, not from camera_, so other cameras can be named while one
  // is open.
  const char* name = entry->getName();
  return name ? name : "";
}

// ---- Open and close ----

void moranecm_Processor::open_camera(int32_t device_index) {
  check_index(device_index);
  log_line_value("[MORANE_CM] Opening camera number", device_index, 37);
  // An open camera is kept, whatever index was asked for.
  if (open_.load()) {
    log_line("[MORANE_CM]: Camera already open", 37);
    return;
  }
  // This reference keeps the camera object alive when a later listing replaces the table.
  camera_ = table_at(device_index);
  if (!camera_) fail("Internal error in the MORANE subsystem");
  if (!camera_->open()) {
    open_ = false;
    log_line("[MORANE_CM] Error opening the camera", 37);
    fail("Unable to connect to the camera");
  }
  const char* name = camera_->getName();
  // Qualified because the method camera_name hides the base class field of the same name. A null
  // name becomes an empty one.
  Cam_Processor::camera_name = name ? name : "";
  bin_level_count = 4;
  const char* record_name = nullptr;
  int type = 0;
  MoraneCapabilities record{};
  if (!camera_->getCapabilitiesRecord(&record_name, &type, &record)) {
    // Without the sensor size and the cooler nothing of the camera can be used.
    const std::string reason = camera_->getLastError() ? camera_->getLastError() : "";
    // The reason was copied before this close, so the message carries the error of the failed
    // capability read.
    camera_->close();
    const std::string text = "Unable to connect to the camera - " + reason;
    log_line(std::string(tag) + " " + text, 31);
    // Thrown directly and not through fail, which would ask the driver for its last error again
    // after the close.
    throw std::runtime_error(text);
  }
  log_line("[MORANE_CM] Connected", 37);
  capabilities_ = record;
  camera_type_ = type;
  // Clamped before narrowing: a width of 70000 becomes 65535, where a bare cast would give 4464.
  sensor_width = static_cast<uint16_t>(std::clamp(record.pixelCountX, 0, 0xFFFF));
  sensor_height = static_cast<uint16_t>(std::clamp(record.pixelCountY, 0, 0xFFFF));
  // Set before the cooler query, which can throw; close_camera can then still close the device.
  open_ = true;
  query_cooler_status();
  // A wait handed to the constructor is kept.
  if (!wait_) wait_ = std::make_unique<Timer_Exposure_Wait>();
  log_line("[MORANE_CM] Camera is now open", 37);
}

void moranecm_Processor::close_camera() {
  // open_ is raised only after camera_ has been set, and camera_name does not replace an open
  // selection, so the pointer is valid here. The closed camera stays selected.
  if (open_.load()) {
    camera_->close();
    open_ = false;
    log_line("[MORANE_CM] Closed camera", 37);
  } else {
    log_line("[MORANE_CM] Camera already closed or not is not going to be closed", 37);
  }
}

void moranecm_Processor::force_reset() {
  // This always throws, so a caller must be ready for the exception.
  fail("Connection reset not implemented for this camera type");
}

// ---- Modes ----

void moranecm_Processor::build_format_list() {
  // The list holds exactly one entry, with code 1 for colour and 0 for mono. It follows is_colour,
  // so both the colour mode and the capability record must be in place first.
  format_list.clear();
  if (is_colour())
    format_list.push_back(Pixel_Format_Entry{"Uncompressed", "COLOUR 16-Bit", 1});
  else
    format_list.push_back(Pixel_Format_Entry{"Uncompressed", "MONO 16-Bit", 0});
}

void moranecm_Processor::build_resolution_list() {
  if (camera_count_ == 0) fail("Internal error while processing the Morane camera");
  MoraneCamera& cam = camera();
  // Negative sizes are raised to 0 before the conversion, because -1 as unsigned would be a huge
  // width. Bin 1 asks for the unbinned image size.
  const auto width = cam.imageWidth(static_cast<unsigned>(std::max(capabilities_.pixelCountX, 0)), 1);
  const auto height = cam.imageHeight(static_cast<unsigned>(std::max(capabilities_.pixelCountY, 0)), 1);
  resolution_list.clear();
  // The single entry is the full image, limited to 65535 on each side.
  resolution_list.push_back(Resolution_Entry{static_cast<uint16_t>(std::min(width, 0xFFFFu)),
                                             static_cast<uint16_t>(std::min(height, 0xFFFFu))});
  // The sensor size, so that the sizes derived from it by bin level are the real ones.
  sensor_width = resolution_list[0].width;
  sensor_height = resolution_list[0].height;
}

void moranecm_Processor::free_mode_lists() {
  format_list.clear();
  resolution_list.clear();
}

void moranecm_Processor::get_white_balance(int32_t& red, int32_t& green, int32_t& blue,
                                           int32_t& general) {
  red = green = blue = general = 0;
}

std::string moranecm_Processor::get_sdk_version_text() {
  return "MORANE SDK: " + Build_Info().morane_cm_version();
}

void moranecm_Processor::get_depth_info(bool& is_16bit, int32_t& adc_depth) {
  // The samples are always handed out as 16-bit words, whatever the camera.
  is_16bit = true;
  adc_depth = 16;
}

// ---- Controls ----

int32_t moranecm_Processor::map_control_id(int32_t generic_number) {
  // A generic number without a case, such as 4, gives control_absent, which set_control silently
  // ignores.
  switch (generic_number) {
    case 15: return id_offset;
    case 22: return 15;
    case 23: return id_preview_mode;
    case 24: return id_cooler_switch;
    case 25: return id_target_temperature;
    case 26: return id_cooler_power;
    case 27: return id_cooler_state;
    case 28: return id_sensor_count;
    case 29: return id_temperature;
    case 30: return id_sensor_select;
    case 34: return id_shutter;
    case 35: return id_shutter_mode;
    case 36: return 14;
    default: return control_absent;
  }
}

bool moranecm_Processor::is_control_supported(int32_t id) {
  // Every answer comes from the stored capability record or the colour mode, never from a driver
  // call, so it means something only after open_camera has filled that record.
  switch (id) {
    case id_preview_mode: return true;
    case id_cooler_switch: return capabilities_.coolerType != MoraneCamera::COOLER_NONE;
    // Narrower than the switch above: a cooler without a set point can be switched but has no
    // target to set.
    case id_target_temperature: return capabilities_.coolerType == MoraneCamera::COOLER_SETPOINT;
    case id_temperature: return capabilities_.tempSensorCount != 0;
    case id_shutter: return capabilities_.hasShutter;
    case id_colour_query: return is_colour();
    default: return false;
  }
}

void moranecm_Processor::query_cooler_status() {
  const int type = capabilities_.coolerType;
  // The driver has no status for these coolers: one is absent, the other always running.
  if (type == MoraneCamera::COOLER_NONE || type == MoraneCamera::COOLER_ALWAYSON) {
    cooler_state_ = type == MoraneCamera::COOLER_NONE ? MoraneCamera::COOLING_INACTIVE
                                                      : MoraneCamera::COOLING_ON;
    target_temperature_ = 0;
    cooler_power_ = 0;
    return;
  }
  int state = 0;
  float target = 0;
  float power = 0;
  // The target is requested only from a set-point cooler; for the others a null pointer goes to
  // the driver and the target is stored as 0.
  const bool set_point = type == MoraneCamera::COOLER_SETPOINT;
  if (!camera().getCoolingStatus(&state, set_point ? &target : nullptr, &power)) {
    // The cached values are replaced before the exception, so later polls do not show readings
    // from before the failure.
    target_temperature_ = 0;
    cooler_power_ = 0;
    cooler_state_ = value_not_available;
    log_line("[MORANE_CM] Unable to get cooler status", 31);
    fail("Unable to get cooling status");
  }
  // The conversion drops the fraction toward zero: a target of -9.6 is stored as -9.
  target_temperature_ = set_point ? static_cast<int32_t>(target) : 0;
  cooler_power_ = static_cast<int32_t>(power);
  // A state outside 0 to 3 is ignored and the last known one stays.
  if (state >= 0 && state <= 3) cooler_state_ = state;
}

int32_t moranecm_Processor::read_temperature() {
  // Polls for cooler power, state and target return cached values, and this call is what refreshes
  // them along with each temperature reading. It comes before the sensor test so that it also
  // happens on cameras without a sensor.
  query_cooler_status();
  if (capabilities_.tempSensorCount == 0) return value_not_available;
  float degrees = 0;
  if (!camera().getTemperatureSensorStatus(temperature_sensor_.load(), &degrees)) {
    log_line("[MORANE_CM] Unable to get the temperature", 31);
    fail("Unable to get the temperature");
  }
  // Whole degrees times ten: 21.7 gives 210 and -5.5 gives -50.
  return static_cast<int32_t>(std::trunc(degrees)) * 10;
}

void moranecm_Processor::set_gain_and_offset(int32_t gain, int32_t offset, const char* failure) {
  // The driver takes both values in one call, so each change resends the other as last accepted.
  // With an offset of 100 in place, a new gain of 20 sends 20 and 100. A refused pair is not
  // remembered.
  if (!camera().setGain(gain, offset)) fail(failure);
  sent_gain_ = gain;
  sent_offset_ = offset;
}

void moranecm_Processor::set_cooling(float degrees) {
  if (!camera().setCooling(degrees)) {
    log_line("[MORANE_CM] Unable to activate the cooler", 31);
    fail("Unable to set the cooling value");
  }
  log_line("[MORANE_CM] Cooler value has been set", 37);
}

void moranecm_Processor::move_shutter(bool open, const char* logged) {
  // The caller updates shutter_state_ only after this returns, so a failed move leaves the old
  // state on record.
  if (!camera().shutter(open))
    fail(open ? "Unable to open the camera shutter" : "Unable to close the camera shutter");
  log_line(logged, 37);
}

void moranecm_Processor::set_control(int32_t id, int32_t value) {
  switch (id) {
    case control_absent:
    case id_colour_query: return;
    // Gain and offset return at once and skip the description at the end of the method.
    case id_gain: set_gain_and_offset(value, sent_offset_, "Gain Not Working"); return;
    case id_offset: set_gain_and_offset(sent_gain_, value, "Offset Not Working"); return;
    case id_preview_mode:
      // Ends up true only when preview was asked for and the driver accepted it. A refusal does
      // not throw but shows as 0 in the next poll.
      preview_mode_ = camera().setPreviewMode(value != 0) && value != 0;
      break;
    case id_sensor_select: temperature_sensor_ = value; break;
    case id_shutter:
      log_line("MORANE_CM] Operating the mechanical shutter ", 37);
      // Only 1 and 0 are accepted. Either one also ends automatic mode, because it overwrites the
      // state value 2.
      if (value == 1) {
        move_shutter(true, "MORANE_CM] Mechanical shutter is now open ");
        shutter_state_ = 1;
      } else if (value == 0) {
        move_shutter(false, "MORANE_CM] Mechanical shutter is now closed ");
        shutter_state_ = 0;
      } else {
        fail("Internal error while trying to control the camera's shutter");
      }
      break;
    case id_shutter_mode:
      if (value != 0) {
        // State 2 makes each grab open and close the shutter itself; nothing moves at this point.
        shutter_state_ = 2;
        log_line("[MORANE_CM] Shutter is now in automatic mode", 37);
      } else {
        shutter_state_ = 0;
        log_line("[MORANE_CM] Shutter is now in manual mode", 37);
      }
      break;
    case id_cooler_switch:
    case id_target_temperature:
    case id_cooler_power:
      log_line("MORANE_CM] Setting cooler", 37);
      // Three identifiers share this case so that each of them ends with a fresh cooler status.
      if (id == id_target_temperature) {
        set_cooling(static_cast<float>(value));
      } else if (id == id_cooler_power) {
        log_line("[MORANE_CM] Setpower cooler not implemented", 37);
      } else if (value == 1) {
        set_cooling(1.0f);
      } else if (!camera().initiateWarmUp()) {
        log_line("[MORANE_CM] Unable to initiate warmup", 31);
        fail("Unable to set the cooling value");
      }
      query_cooler_status();
      break;
    default: fail("Control not implemented");
  }
  describe_control(id, value, tag, true, true);
}

int32_t moranecm_Processor::poll_control_value(int32_t id) {
  // Apart from the temperature, every answer is a stored value and costs no driver call.
  switch (id) {
    case id_preview_mode: return preview_mode_.load() ? 1 : 0;
    case id_target_temperature: return target_temperature_.load();
    case id_cooler_power: return cooler_power_.load();
    case id_cooler_state: return cooler_state_.load();
    case id_sensor_count: return capabilities_.tempSensorCount;
    case id_temperature: return read_temperature();
    case id_shutter: return shutter_state_.load();
    default: return value_not_available;
  }
}

bool moranecm_Processor::get_control_range(int32_t id, int32_t& default_value, int32_t& minimum,
                                           int32_t& maximum, int32_t& has_auto) {
  has_auto = 1;
  // The gain range is known for camera type 5 only; for other types the method returns false with
  // the range outputs untouched.
  if (id == id_gain && camera_type_ == 5) {
    default_value = 10, minimum = 0, maximum = 63;
    describe_control_range(id, 63, 0, 10, tag, false);
    return true;
  }
  if (id == id_offset && camera_type_ == 5) {
    default_value = 100, minimum = 0, maximum = 512;
    describe_control_range(id, 512, 0, 100, tag, false);
    return true;
  }
  if (id == id_target_temperature) {
    default_value = 0, minimum = -30, maximum = 25;
    return true;
  }
  return false;
}

bool moranecm_Processor::get_exposure_range(int64_t& default_value, int64_t& minimum,
                                            int64_t& maximum, int32_t& has_auto) {
  log_line("[MORANE_CM] Discovering exposure capabilities", 37);
  // The grab hands the exposure to a wait in milliseconds, so the maximum of 36000000 is ten
  // hours.
  default_value = 1, minimum = 1, maximum = 36000000, has_auto = 1;
  describe_control_range(0, 36000000, 1, 1, tag, true);
  return true;
}

// ---- Exposures ----

void moranecm_Processor::set_exposure(int64_t value) {
  // Nothing is sent to the driver: the grab reads its time from capture_state. What this call
  // changes is the block left by cancel_exposure(true).
  exposure_blocked_ = false;
  describe_control(0, value, tag, true, true);
}

void moranecm_Processor::set_long_exposure_mode(bool on) {
  // The flag does not alter the exposure itself; a grab uses it only to decide whether to announce
  // that no frame is ready yet.
  long_exposure_ = on;
  log_line(on ? "[MORANE_CM] Long Exposure Mode: ACTIVE" : "[MORANE_CM] Short Exposure Mode: ACTIVE",
           37);
}

bool moranecm_Processor::cancel_exposure(bool block) {
  // With true, later grabs return without a frame until set_exposure is called; with false only
  // the running wait ends.
  exposure_blocked_ = block;
  if (capture_state) capture_state->exposure_cancel_in_progress = true;
  // Before the first open there may be no wait to cancel.
  if (wait_) wait_->cancel();
  log_line("[MORANE_CM] Exposure Cancelled", 37);
  return true;
}

void moranecm_Processor::end_camera_loop(bool) { cancel_exposure(false); }

void moranecm_Processor::grab_frame_16bit(uint16_t* destination) {
  if (exposure_blocked_.load()) {
    // Keeps a looping caller from spinning while exposures are blocked; the destination is not
    // written.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return;
  }
  MoraneCamera& cam = camera();
  if (!wait_) wait_ = std::make_unique<Timer_Exposure_Wait>();
  // A cancel from here on ends this grab's wait, even one that comes before the wait starts.
  wait_->arm();
  // Read once, so that a mode change during the exposure cannot leave the shutter opened here
  // without its matching close.
  const bool automatic_shutter = shutter_state_.load() == 2;
  if (automatic_shutter) {
    log_line("[MORANE_CM] Shutter is now open", 37);
    move_shutter(true, "MORANE_CM] Mechanical shutter is now open ");
  }
  if (!cam.startExposure(false)) fail("Exposure");
  log_line("[MORANE_CM] Capturing", 37);
  if (long_exposure_.load()) notify_frame_not_ready();

  const int64_t exposure = capture_state ? capture_state->exposure.load() : 0;
  // The time is held between 0 and the largest 32-bit value before narrowing. The result is not
  // used: after a cancel the grab still closes an automatic shutter, reads out and delivers the
  // shortened exposure.
  wait_->wait(static_cast<int32_t>(std::clamp<int64_t>(exposure, 0, INT32_MAX)));

  // Closed before the readout, so the sensor is covered while it is being read.
  if (automatic_shutter) {
    move_shutter(false, "MORANE_CM] Mechanical shutter is now closed");
    log_line("[MORANE_CM] Shutter is now closed", 37);
  }
  log_line("[MORANE_CM] Downloading data", 37);
  // A bin level of 0 counts as 1. The area requested below is the whole sensor in unbinned pixels,
  // with the same factor in both directions.
  const unsigned bin = std::max<unsigned>(bin_level, 1);
  if (!cam.readCCD(0, 0, static_cast<unsigned>(std::max(capabilities_.pixelCountX, 0)),
                   static_cast<unsigned>(std::max(capabilities_.pixelCountY, 0)), bin, bin))
    fail("CCD Read");
  const size_t pixels = size_t{output_width} * output_height;
  // The driver takes the size as an int, so the pixel count is capped before the cast. The
  // destination must have room for output_width x output_height samples.
  if (!cam.getImage(destination, static_cast<int>(std::min<size_t>(pixels, INT32_MAX))))
    fail("Databuffer");

  // With trimming applied the extremes are not measured here, and both targets keep their former
  // values.
  if (capture_state && capture_state->trim_applied.load()) return;
  uint16_t maximum = 0, minimum = 65535;
  find_extremes(destination, pixels, maximum, minimum);
  // Either target may be null, in which case that extreme is dropped.
  if (max_target) *max_target = maximum;
  if (min_target) *min_target = minimum;
}

}  // namespace Orvix
