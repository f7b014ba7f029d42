// DSLR processor: the object, detection, opening and closing, and the fixed answers.

#include "camera/dslr/dslr_Processor.h"

#include <gphoto2/gphoto2-version.h>

#include <stdexcept>

#include "app/Log_Line.h"
#include "app/OvxTimer.h"
#include "camera/dslr/dslr_Library.h"

namespace Orvix {

// Detects DSLR cameras through libgphoto2 and manages the open camera from detection to release.
// init_gphoto fills three parallel lists of names, models and ports; camera_name and open_camera
// take an index into them, so detection comes first. open_camera creates the handles, asks the
// camera for its image size and keeps it as the output size, which build_resolution_list then
// offers. close_camera drops the handles but keeps the lists, whereas free_mode_lists drops both.
// Handles change under camera_lock; the parameter cache has its own lock, taken inside camera_lock
// where both are needed.
dslr_Processor::dslr_Processor()
    : library(std::make_unique<Library>()), bulb_timer(std::make_unique<OvxTimer>()) {
  reset_parameters();
}

dslr_Processor::~dslr_Processor() {
  {
    std::scoped_lock lock(camera_lock);
    if (camera_objects_alive) release_camera_objects();
  }
  // The decompressor exists only once a JPEG has been decoded, hence the null test. tjDestroy
  // returns 0 on success; a failure is only logged, as a destructor must not throw.
  if (library->jpeg && tjDestroy(library->jpeg) != 0)
    log_line("[DSLR] An error occurred while trying to deallocate the JPEG decompresser, "
             "memory may leak",
             33);
}

// Empties the cache so that no value of one connection is shown for the next. It takes
// parameters_lock itself, so a caller must not already hold that mutex.
void dslr_Processor::reset_parameters() {
  std::scoped_lock lock(parameters_lock);
  parameters.battery_level = -999;
  parameters.image_width = 0;
  parameters.image_height = 0;
  parameters.choice_count.fill(0);
  parameters.current_choice.fill(0);
  parameters.battery_failures = 0;
  for (auto& list : parameters.choices) list.clear();
}

int32_t dslr_Processor::init_gphoto() {
  Gphoto_Context context(gp_context_new());
  CameraList* made_list = nullptr;
  const int made = gp_list_new(&made_list);
  Gphoto_List list(made_list);
  if (made != GP_OK) raise_error(gp_result_as_string(made));

  gp_list_reset(list.get());
  const int count = gp_camera_autodetect(list.get(), context.get());
  if (count < 0)
    throw std::runtime_error(
        std::string("DSLR Initialisation Error\n\nThe application has been unable to "
                    "initialise libgphoto2, this could be because camlibs or iolibs are not "
                    "being loaded.\n\nYou should start the application with the launcher and "
                    "not the orvix_capture binary. The exact error is detailed below:\n\n") +
        gp_result_as_string(count));
  if (count == 0) return 0;

  // The lists are built aside and moved in together at the end, so index i means the same camera
  // in all three and an exception halfway leaves the earlier detection whole.
  std::vector<std::string> names, models, ports;
  for (int i = 0; i < count; ++i) {
    const char* name = nullptr;
    const char* port = nullptr;
    const bool named = gp_list_get_name(list.get(), i, &name) == GP_OK && name;
    const bool ported = gp_list_get_value(list.get(), i, &port) == GP_OK && port;
    // An unreadable name is shown as "Error", but its model stays empty so that
    // create_camera_objects does not look up a driver called "Error".
    names.emplace_back(named ? name : "Error");
    models.emplace_back(named ? name : "");
    ports.emplace_back(ported ? port : "");
  }
  camera_list = std::move(names);
  detected_models = std::move(models);
  detected_ports = std::move(ports);
  log_line_value("[DSLR] Number of DSLR cameras found: ", count, 37);
  return count;
}

void dslr_Processor::check_index(int32_t index) {
  if (camera_list.empty()) raise_error("No DSLR cameras found");
  // The sign is tested before the cast: -1 as size_t would be a huge number.
  if (index < 0 || static_cast<size_t>(index) >= camera_list.size())
    raise_error("Internal error in the DSLR subsystem");
}

// A name containing "USB", such as "USB PTP Class Camera", counts as generic and is replaced by
// the model read from the camera. The replacement is stored, so a later call normally returns at
// once. A bad index throws; a failed probe returns "Error" and leaves the entry unchanged.
std::string dslr_Processor::camera_name(int32_t index) {
  check_index(index);
  const auto entry = static_cast<size_t>(index);
  if (camera_list[entry].find("USB") == std::string::npos) return camera_list[entry];

  log_line("[DSLR] Got generic camera name, probing deeper for correct name", 37);
  // Another camera of the list being open, its model would be read instead.
  if (camera_open.load() && opened_index != index) return camera_list[entry];
  // Remembered so that a camera which was already open stays open after the probe; one opened just
  // for its name is closed again on both paths.
  const bool was_open = camera_open.load();
  try {
    open_camera(index);
    std::string model;
    {
      // Taken only after open_camera has returned, because that method locks the same
      // non-recursive mutex.
      std::scoped_lock lock(camera_lock);
      require_camera();
      query_parameter(key_camera_model);
      model = camera_model;
    }
    if (!was_open) close_camera();
    if (!model.empty()) camera_list[entry] = model;
    log_line("[DSLR] Got camera name", 37);
  } catch (const std::exception&) {
    if (!was_open) close_camera();
    return "Error";
  }
  return camera_list[entry];
}

void dslr_Processor::create_camera_objects(int32_t index, const char* allocation_failure,
                                           bool bare_init_error) {
  GPContext* context = gp_context_new();
  Camera* camera = nullptr;
  const int made = gp_camera_new(&camera);
  // The context can be null although gp_camera_new succeeded; GP_ERROR_NO_MEMORY then stands in
  // for the missing error code. Whichever object was made is released before raising.
  if (made != GP_OK || !context) {
    if (context) gp_context_unref(context);
    if (camera) gp_camera_unref(camera);
    raise_library_error(gp_result_as_string(made != GP_OK ? made : GP_ERROR_NO_MEMORY),
                        allocation_failure, 1);
  }
  log_line("[DSLR] Passed gp_context_new(), trying gp_camera_init()", 37);

  // The chosen entry's driver and port, so that the second of two cameras opens the second.
  int result = GP_OK;
  const auto entry = static_cast<size_t>(index);
  // With index 1, model 1 and port 1 are used. An empty model or port skips its step and leaves
  // that choice to gp_camera_init. In both blocks each step runs only while result is GP_OK, so
  // the first error is the one reported.
  if (entry < detected_models.size() && !detected_models[entry].empty()) {
    CameraAbilitiesList* made_abilities = nullptr;
    result = gp_abilities_list_new(&made_abilities);
    std::unique_ptr<CameraAbilitiesList, Gphoto_Abilities_Release> abilities(made_abilities);
    if (result == GP_OK) result = gp_abilities_list_load(abilities.get(), context);
    int model = GP_OK;
    if (result == GP_OK) {
      // The lookup returns a position in the list, or a negative error code, which is why it is
      // kept apart from result.
      model = gp_abilities_list_lookup_model(abilities.get(), detected_models[entry].c_str());
      if (model < 0) result = model;
    }
    CameraAbilities chosen{};
    if (result == GP_OK) result = gp_abilities_list_get_abilities(abilities.get(), model, &chosen);
    if (result == GP_OK) result = gp_camera_set_abilities(camera, chosen);
  }
  if (result == GP_OK && entry < detected_ports.size() && !detected_ports[entry].empty()) {
    GPPortInfoList* made_ports = nullptr;
    result = gp_port_info_list_new(&made_ports);
    std::unique_ptr<GPPortInfoList, Gphoto_Ports_Release> ports(made_ports);
    if (result == GP_OK) result = gp_port_info_list_load(ports.get());
    int port = GP_OK;
    if (result == GP_OK) {
      port = gp_port_info_list_lookup_path(ports.get(), detected_ports[entry].c_str());
      if (port < 0) result = port;
    }
    // The info belongs to the port list, so it must be handed to the camera before ports goes out
    // of scope.
    GPPortInfo info = nullptr;
    if (result == GP_OK) result = gp_port_info_list_get_info(ports.get(), port, &info);
    if (result == GP_OK) result = gp_camera_set_port_info(camera, info);
  }
  if (result == GP_OK) result = gp_camera_init(camera, context);
  if (result != GP_OK) {
    log_line_value("[DSLR] gp_camera_init failed, returned: ", result, 31);
    gp_context_unref(context);
    gp_camera_unref(camera);
    if (bare_init_error) raise_text_error(gp_result_as_string(result), false);
    raise_library_error(gp_result_as_string(result),
                        "Check to see if the camera is mounted in the filesystem. If so, "
                        "unmount and restart the software.",
                        0);
  }
  // The handles are published only after a successful init, so the library never holds a
  // half-opened camera; until here each failure path releases the two local objects itself.
  library->camera = camera;
  library->context = context;
  camera_objects_alive = true;
}

// The caller holds camera_lock. The exit call comes first because it still needs both the camera
// and its context.
void dslr_Processor::release_camera_objects() {
  if (library->camera) gp_camera_exit(library->camera, library->context);
  if (library->context) gp_context_unref(library->context);
  if (library->camera) gp_camera_unref(library->camera);
  library->camera = nullptr;
  library->context = nullptr;
  camera_objects_alive = false;
}

// Tests the handle rather than camera_open, since free_mode_lists releases the handles without
// changing that flag.
void dslr_Processor::require_camera() {
  if (!library->camera)
    raise_error("The DSLR camera is not connected. Close the camera and connect it again.");
}

void dslr_Processor::open_camera(int32_t device_index) {
  check_index(device_index);
  log_line_value("[DSLR] Opening camera: ", device_index, 37);
  // An open camera is kept whichever index is asked for, which is why camera_name compares
  // opened_index first.
  if (camera_open.load()) {
    log_line_value("[DSLR] Camera already open: ", device_index, 37);
    return;
  }
  std::scoped_lock lock(camera_lock);
  reset_parameters();
  opened_index = device_index;
  create_camera_objects(device_index, "Unable to allocated memory for the DSLR camera.", false);
  log_line("[DSLR] Passed gp_camera_init()", 37);
  // The qualifier is needed because this class has a method of the same name that hides the base's
  // field.
  Cam_Processor::camera_name = camera_list[static_cast<size_t>(device_index)];

  try {
    query_parameter(key_image_size);
    int32_t width = 0, height = 0;
    {
      std::scoped_lock cache(parameters_lock);
      width = parameters.image_width;
      height = parameters.image_height;
    }
    // The output size is stored in 16 bits: a width of 70000 would wrap to 4464. A size outside 1
    // to 65535 takes the same fallback as a failed query.
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535)
      throw std::runtime_error("no usable image size");
    output_width = static_cast<uint16_t>(width);
    output_height = static_cast<uint16_t>(height);
    log_line("[DSLR] read_widget()", 37);
  } catch (...) {
    log_line("[DSLR] Unable to establish image size, will take a photo before connection "
             "completes",
             37);
    // A placeholder size, so that a camera that does not report its image size can still be
    // opened.
    output_width = 640;
    output_height = 480;
  }
  last_frame_width = 0;
  last_frame_height = 0;
  // Set last, so that is_open turns true only when the handles, name and size are in place; it
  // stays false if creating the camera throws.
  camera_open = true;
  log_line_value("[DSLR] Opened camera: ", device_index, 37);
}

void dslr_Processor::close_camera() {
  if (!camera_open.load()) {
    log_line("[DSLR] Camera not open", 37);
    return;
  }
  std::scoped_lock lock(camera_lock);
  reset_parameters();
  if (camera_objects_alive) release_camera_objects();
  camera_open = false;
  log_line("[DSLR] Closed Camera", 37);
}

// With the lists empty, check_index refuses every index until init_gphoto has found cameras again.
void dslr_Processor::free_mode_lists() {
  std::scoped_lock lock(camera_lock);
  reset_parameters();
  camera_list.clear();
  detected_models.clear();
  detected_ports.clear();
  if (camera_objects_alive) release_camera_objects();
  log_line("[DSLR] Cleaned up camera objects", 37);
}

void dslr_Processor::build_format_list() {
  // Camera RAW must keep number 0, because is_raw_bayer and get_depth_info test current_format
  // against it.
  format_list = {{"Uncompressed", "Camera RAW", 0}, {"Compressed", "JPEG", 1}};
}

// Offers one resolution, the size settled in open_camera, so it has to run after opening.
void dslr_Processor::build_resolution_list() {
  if (camera_list.empty()) raise_error("Internal error while processing the DSLR camera");
  resolution_list = {{output_width, output_height}};
  sensor_width = output_width;
  sensor_height = output_height;
}

void dslr_Processor::force_reset() {
  log_line("[DSLR] Forced Close", 37);
  raise_error("Connection reset not implemented for this camera type");
}

void dslr_Processor::get_white_balance(int32_t& red, int32_t& green, int32_t& blue,
                                       int32_t& general) {
  red = green = blue = general = 0;
}

int32_t dslr_Processor::get_bayer_pattern() {
  const int32_t code = bayer_code.load();
  // A negative code, such as the initial -1, means no pattern is known yet and is reported as 0.
  return code < 0 ? 0 : code;
}

int32_t dslr_Processor::map_control_id(int32_t generic_number) {
  switch (generic_number) {
    case 22: return dslr_switch_22;
    case 36: return dslr_switch_36;
    case 37: return dslr_switch_37;
    default: return control_absent;
  }
}

std::string dslr_Processor::get_sdk_version_text() {
  // The library returns an array of strings ending in a null pointer; the first one is the version
  // number.
  const char** versions = gp_library_version(GP_VERSION_SHORT);
  return std::string("Libgphoto SDK: ") + (versions && versions[0] ? versions[0] : "");
}

void dslr_Processor::get_depth_info(bool& is_16bit, int32_t& adc_depth) {
  is_16bit = current_format == 0;
  // The depth is a fixed answer for both formats, not read from the camera.
  adc_depth = 12;
}

std::string dslr_Processor::last_error() const {
  // The text is copied under the lock, so another thread may replace it while the caller uses the
  // result.
  std::scoped_lock lock(error_lock);
  return last_error_text;
}

std::string dslr_Processor::raw_file_extension() const {
  std::scoped_lock lock(text_lock);
  return raw_extension;
}

}  // namespace Orvix
