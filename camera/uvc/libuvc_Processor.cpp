/*
 * Runs a USB camera through libuvc, from counting devices to polling single frames into caller
 * buffers. Cameras are counted first, then one is opened by index; its format and size lists are
 * built, a stream is negotiated and started, and grabs copy or decode one frame each. The library
 * context and device list are created on demand and dropped on closing, so the next count or open
 * scans the bus again. Grabs and closing share one mutex, which keeps the device from being closed
 * under a running grab. Failures are logged and thrown as std::runtime_error.
 */
#include "camera/uvc/libuvc_Processor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "app/Capture_State.h"
#include "app/Log_Line.h"
#include "camera/uvc/Uvc_Library.h"
#include "engine/Pixel_Lookup_Tables.h"

namespace Orvix {
namespace {

constexpr int log_error = 31;
constexpr int log_destroyed = 34;
constexpr int log_notice = 35;
constexpr int log_info = 37;
constexpr int log_warning = 33;

const std::string tag = "[UVC]  ";

// Releases a device descriptor when the scope ends, whatever way it ends.
class Descriptor_Guard {
 public:
  explicit Descriptor_Guard(Uvc_Library& uvc) : uvc_(uvc) {}
  ~Descriptor_Guard() {
    if (descriptor) uvc_.free_device_descriptor(descriptor);
  }
  // Copying is barred because two guards holding the same descriptor would free it twice.
  Descriptor_Guard(const Descriptor_Guard&) = delete;
  Descriptor_Guard& operator=(const Descriptor_Guard&) = delete;
  // Public so that its address can be handed to the library as the output argument. It stays null
  // when the read yields nothing, and the destructor then frees nothing.
  uvc_device_descriptor_t* descriptor = nullptr;

 private:
  Uvc_Library& uvc_;
};

// The four-character code at the head of a format GUID, up to its first zero byte.
std::string fourcc_of(const uvc_format_desc_t& format) {
  std::string code;
  // Stops at four bytes because the code has no terminator of its own. Padding spaces are kept, so
  // "Y16 " comes out with its space and matches the table.
  for (size_t i = 0; i < 4 && format.fourccFormat[i] != 0; ++i) {
    code.push_back(static_cast<char>(format.fourccFormat[i]));
  }
  return code;
}

struct Fourcc_Entry {
  const char* fourcc;
  int32_t code;
  uvc_frame_format frame_format;
};

// Codes are compared as whole strings, so the trailing spaces in "BY8 " and "Y16 " matter. YUYV
// and YUY2 are two names for one layout and share a program code. The array size must equal the
// number of rows: a spare row would hold a null name, which the string comparison in fourcc_entry
// cannot take.
constexpr std::array<Fourcc_Entry, 6> fourcc_table{{
    {"Y800", libuvc_Processor::format_y800, UVC_FRAME_FORMAT_GRAY8},
    {"YUYV", libuvc_Processor::format_yuyv, UVC_FRAME_FORMAT_YUYV},
    {"YUY2", libuvc_Processor::format_yuyv, UVC_FRAME_FORMAT_YUYV},
    {"MJPG", libuvc_Processor::format_mjpeg, UVC_FRAME_FORMAT_MJPEG},
    {"BY8 ", libuvc_Processor::format_by8, UVC_FRAME_FORMAT_BY8},
    {"Y16 ", libuvc_Processor::format_y16, UVC_FRAME_FORMAT_GRAY16},
}};

// The returned reference points into the static table, so it stays valid after the call. An
// unknown code is logged and thrown, which leaves callers no null case to handle.
const Fourcc_Entry& fourcc_entry(const std::string& fourcc) {
  for (const auto& entry : fourcc_table) {
    if (fourcc == entry.fourcc) return entry;
  }
  const std::string text = "Invalid fourcc code: " + fourcc;
  log_line(tag + text, log_error);
  throw std::runtime_error(text);
}

}  // namespace

libuvc_Processor::libuvc_Processor() : libuvc_Processor(make_system_uvc_library()) {}

// Takes ownership of the library object. No context is created here; that waits for ensure_library
// at the first count or open.
libuvc_Processor::libuvc_Processor(std::unique_ptr<Uvc_Library> library)
    : uvc(std::move(library)) {}

libuvc_Processor::~libuvc_Processor() {
  // An exception leaving a destructor would end the program, so failures are logged and go no
  // further.
  try {
    close_camera();
    // A failed stream start makes the first close keep the device; the object is going, so
    // the second one closes it.
    if (open) close_camera();
    // Needed when cameras were counted but none was opened: close_camera then returns early and
    // leaves the context and list in place. After a full close this call does nothing.
    release_library();
  } catch (const std::exception& e) {
    log_line(tag + "Closing on destruction failed: " + e.what(), log_error);
  }
}

// ---- Error raisers ----

void libuvc_Processor::raise_error(const std::string& text) const {
  log_line(tag + text, log_error);
  throw std::runtime_error(text);
}

// The logged and the thrown text differ slightly in wording; both end with the library's own
// description of the code.
void libuvc_Processor::raise_uvc_error(const std::string& text, int uvc_code) const {
  const std::string reason = uvc->strerror(static_cast<uvc_error_t>(uvc_code));
  log_line(tag + text + ": Error is: " + reason, log_error);
  throw std::runtime_error(text + ", " + reason);
}

void libuvc_Processor::raise_uvc_status(int uvc_code) const {
  const std::string reason = uvc->strerror(static_cast<uvc_error_t>(uvc_code));
  log_line(tag + reason, log_error);
  throw std::runtime_error(reason);
}

// ---- Library and devices ----

void libuvc_Processor::ensure_library() {
  if (initialised) return;
  uvc_context_t* context = nullptr;
  uvc_error_t result = uvc->init(&context);
  if (result != UVC_SUCCESS) raise_uvc_error("Unable to initialise the UVC library", result);
  uvc_device_t** list = nullptr;
  result = uvc->get_device_list(context, &list);
  if (result != UVC_SUCCESS) {
    // The context is not yet stored in a member, so release_library could not free it later.
    uvc->exit(context);
    raise_uvc_error("Unable to get the list of UVC cameras", result);
  }
  library_context = context;
  device_list = list;
  initialised = true;

  // Names and opening address the counted cameras, so a device whose descriptor cannot be
  // read does not shift the positions of the ones after it.
  counted_positions.clear();
  // The library ends its list with a null pointer. With three devices of which the second is
  // unreadable, counted_positions becomes {0, 2}, and camera index 1 leads to device_list[2].
  for (size_t position = 0; device_list[position] != nullptr; ++position) {
    Descriptor_Guard guard(*uvc);
    if (uvc->get_device_descriptor(device_list[position], &guard.descriptor) == UVC_SUCCESS) {
      counted_positions.push_back(position);
    }
  }
}

// Releases in reverse order of acquisition: the device reference, then the list with its own
// references, then the context they belong to. device_count is left as it was, which is why
// counted_device checks the index against the fresh scan too.
void libuvc_Processor::release_library() {
  if (!initialised) return;
  if (opened_device) {
    uvc->unref_device(opened_device);
    opened_device = nullptr;
  }
  uvc->free_device_list(device_list, true);
  device_list = nullptr;
  uvc->exit(library_context);
  library_context = nullptr;
  counted_positions.clear();
  initialised = false;
  log_line(tag + "Destroyed", log_destroyed);
}

uint16_t libuvc_Processor::count_cameras() {
  ensure_library();
  // Capped at 65535 before the cast, which would otherwise wrap a larger count.
  device_count = static_cast<uint16_t>(
      std::min<size_t>(counted_positions.size(), std::numeric_limits<uint16_t>::max()));
  return device_count;
}

// Relies on device_count, which is zero until count_cameras has run, so naming or opening a camera
// without counting first throws.
void libuvc_Processor::check_camera_index(int32_t index) const {
  if (device_count == 0) raise_error("No UVC cameras found");
  if (index < 0 || index >= device_count) raise_error("Internal error in the UVC subsystem");
}

uvc_device* libuvc_Processor::counted_device(int32_t index) {
  check_camera_index(index);
  ensure_library();
  // The list may have been scanned again since the count; a camera gone since is an error.
  if (static_cast<size_t>(index) >= counted_positions.size()) {
    raise_error("Internal error in the UVC subsystem");
  }
  return device_list[counted_positions[static_cast<size_t>(index)]];
}

std::string libuvc_Processor::camera_name(int32_t index) {
  uvc_device* device = counted_device(index);
  Descriptor_Guard guard(*uvc);
  const uvc_error_t result = uvc->get_device_descriptor(device, &guard.descriptor);
  if (result != UVC_SUCCESS) raise_uvc_error("Unable to get the descriptor", result);
  // Without access rights the device gives no strings.
  return guard.descriptor->product ? guard.descriptor->product : "Access Denied";
}

// Finds the device by the identifiers kept from open_camera, so force_reset can use it without an
// index. The members change only after the open succeeds.
void libuvc_Processor::find_and_open_device() {
  uvc_device_t* found = nullptr;
  uvc_error_t result = uvc->find_device(library_context, &found, vendor_id, product_id, nullptr);
  if (result != UVC_SUCCESS) raise_uvc_error("Unable to get the descriptor", result);
  uvc_device_handle_t* handle = nullptr;
  result = uvc->open(found, &handle);
  if (result != UVC_SUCCESS) {
    // The search returned a referenced device; without this the reference would leak on a failed
    // open.
    uvc->unref_device(found);
    raise_uvc_error("Unable to open the UVC camera", result);
  }
  // Drops the reference to an earlier device before its pointer is overwritten.
  if (opened_device) uvc->unref_device(opened_device);
  opened_device = found;
  device_handle = handle;
}

void libuvc_Processor::open_camera(int32_t device_index) {
  check_camera_index(device_index);
  log_line(tag + "Opening camera", log_info);
  // A second open is logged and ignored, leaving the current device and its stream untouched.
  if (open) {
    log_line(tag + "Camera already open or not going to be opened", log_notice);
    return;
  }
  ensure_library();
  uvc_device* device = counted_device(device_index);
  Descriptor_Guard guard(*uvc);
  const uvc_error_t result = uvc->get_device_descriptor(device, &guard.descriptor);
  if (result != UVC_SUCCESS) raise_uvc_error("Unable to get the descriptor", result);
  if (!guard.descriptor->product) {
    raise_error(
        "Access denied. You camera is missing a udev rule, create a udev rule to use this "
        "device. Consult the Orvix website for more information.");
  }
  // Kept in members because force_reset searches for the camera again with them.
  vendor_id = guard.descriptor->idVendor;
  product_id = guard.descriptor->idProduct;
  const std::string name = guard.descriptor->product;

  // Two cameras with the same identifiers: the first one found is opened.
  find_and_open_device();
  // Qualified because this class's camera_name method hides the base member of the same name.
  Cam_Processor::camera_name = name;
  // Set before the index is passed on, so a failure from there on still leaves a camera that
  // close_camera will close.
  open = true;
  set_camera_index(static_cast<uint16_t>(device_index));
  log_line(tag + "Camera is now open", log_info);
}

// ---- Formats and sizes ----

int32_t libuvc_Processor::format_code_of(const std::string& fourcc) {
  return fourcc_entry(fourcc).code;
}

int32_t libuvc_Processor::uvc_format_of(const std::string& fourcc) {
  return fourcc_entry(fourcc).frame_format;
}

std::string libuvc_Processor::compression_text(int32_t descriptor_subtype) {
  switch (descriptor_subtype) {
    case 0: return "Undefined";
    case 4: case 5: case 16: return "Uncompressed";
    case 6: case 7: case 10: return "Compressed";
    case 12: return "Format DV";
    case 13: return "Colour Format";
    case 18: return "Stream Based";
    default: return "Unknown";
  }
}

void libuvc_Processor::build_format_list() {
  if (device_count == 0 || !device_handle) {
    raise_error("Internal error while processing UVC subsystem.");
  }
  // Both lists are emptied first and filled from locals at the end. An unknown code midway
  // therefore leaves both empty instead of half built, and entry i of one always belongs to entry
  // i of the other.
  format_list.clear();
  uvc_formats.clear();
  std::vector<Pixel_Format_Entry> formats;
  std::vector<int32_t> frame_formats;
  for (const uvc_format_desc_t* d = uvc->get_format_descs(device_handle); d; d = d->next) {
    const std::string name = fourcc_of(*d);
    const Fourcc_Entry& entry = fourcc_entry(name);  // an unknown code abandons the list
    formats.push_back({compression_text(d->bDescriptorSubtype), name, entry.code});
    frame_formats.push_back(entry.frame_format);
  }
  format_list = std::move(formats);
  uvc_formats = std::move(frame_formats);
}

void libuvc_Processor::build_resolution_list() {
  if (device_count == 0 || !device_handle) {
    raise_error("Internal error while processing UVC subsystem.");
  }
  resolution_list.clear();
  // Every format is offered the sizes of the first one.
  const uvc_format_desc_t* first = uvc->get_format_descs(device_handle);
  // Width and height are maximised separately, so the sensor size need not be an offered size:
  // 1280x720 and 1024x768 give 1280x768. Without any frame descriptor the list is empty and the
  // sensor size is 0x0.
  uint16_t widest = 0, tallest = 0;
  for (const uvc_frame_desc_t* f = first ? first->frame_descs : nullptr; f; f = f->next) {
    resolution_list.push_back({f->wWidth, f->wHeight});
    widest = std::max(widest, f->wWidth);
    tallest = std::max(tallest, f->wHeight);
  }
  sensor_width = widest;
  sensor_height = tallest;
}

int32_t libuvc_Processor::get_colour_mode() {
  return (current_format == format_y800 || current_format == format_y16) ? 2 : 0;
}

bool libuvc_Processor::is_colour_format() {
  return current_format != format_y800 && current_format != format_y16;
}

void libuvc_Processor::get_depth_info(bool& is_16bit, int32_t& adc_depth) {
  is_16bit = false;
  adc_depth = 8;
}

// ---- Streaming ----

void libuvc_Processor::apply_capture_format(bool& capture_card) {
  capture_card = false;
  log_line(tag + "Initialising camera", log_info);
  if (!device_handle || selected_format_entry < 0 ||
      static_cast<size_t>(selected_format_entry) >= uvc_formats.size()) {
    raise_error("Internal error while processing UVC subsystem.");
  }
  // A frame without pixels (a size a device or caller may offer) is refused before the
  // camera is asked for it, as the V4L2 family refuses it.
  if (requested_width == 0 || requested_height == 0 || output_width == 0 || output_height == 0)
    raise_error("Output size not initialised");
  const auto format = static_cast<uvc_frame_format>(uvc_formats[selected_format_entry]);
  if (!stream_control) stream_control = std::make_unique<uvc_stream_ctrl_t>();
  // The final 0 is the frame rate and lets libuvc take the first rate the camera offers for this
  // size.
  uvc_error_t result = uvc->get_stream_ctrl_format_size(
      device_handle, stream_control.get(), format, requested_width, requested_height, 0);
  if (result != UVC_SUCCESS) {
    // Some cameras refuse the first negotiation after opening.
    result = uvc->get_stream_ctrl_format_size(device_handle, stream_control.get(), format,
                                              requested_width, requested_height, 0);
  }
  if (result != UVC_SUCCESS) raise_uvc_error("Unable to get the streaming format", result);
  uvc_stream_handle_t* stream = nullptr;
  result = uvc->stream_open_ctrl(device_handle, &stream, stream_control.get());
  if (result != UVC_SUCCESS) raise_uvc_error("Unable to open stream control", result);
  stream_handle = stream;
  log_line(tag + "Camera initialised", log_info);
}

void libuvc_Processor::start_streaming() {
  log_line(tag + "Starting Streaming", log_info);
  // Without an opened stream the library is not called; the case is reported as an invalid
  // parameter through the same error path.
  const uvc_error_t result =
      stream_handle ? uvc->stream_start(stream_handle) : UVC_ERROR_INVALID_PARAM;
  if (result != UVC_SUCCESS) {
    // Makes the next close_camera return early with the device kept open. That call clears the
    // flag, so a second close does the work.
    in_error = true;
    raise_uvc_error("Unable to start streaming", result);
  }
  oversize_reported = false;
  log_line(tag + "Streaming Started", log_info);
  // Set last, so close_camera tries to stop only a stream that really started.
  streaming = true;
}

void libuvc_Processor::stop_streaming() {
  log_line(tag + "Stopping Streaming", log_info);
  const uvc_error_t result = uvc->stream_stop(stream_handle);
  // Throws before streaming is cleared; close_camera catches this and clears the flag itself.
  if (result != UVC_SUCCESS) raise_uvc_error("Unable to stop streaming", result);
  log_line(tag + "Streaming stopped", log_info);
  streaming = false;
}

// ---- Frames ----

size_t libuvc_Processor::frame_pixels() const {
  // Widened before multiplying so the product is formed in size_t.
  return static_cast<size_t>(output_width) * output_height;
}

// Callers hold the lock. The frame belongs to the library and must not be freed, and its data has
// to be used before the next poll.
uvc_frame* libuvc_Processor::wait_for_frame() {
  // 10000 units of 100 microseconds are one second, so the notice is given for exposures longer
  // than that, once the exposure range has been read.
  if (capture_state && capture_state->exposure.load() > 10000 && exposure_range_known == 2) {
    notify_frame_not_ready();
  }
  if (!stream_handle) {
    raise_uvc_error("Unable to get frame from the connected camera", UVC_ERROR_INVALID_PARAM);
  }
  // The library takes a 32-bit wait in which 0 means no limit; a wait beyond its range is
  // given as no limit rather than cut short.
  const int64_t wait = frame_wait.load();
  // A wait below 1 becomes 1, since 0 would mean no limit. An exposure of 21394837 units in
  // long-exposure mode gives 2147483700 microseconds, just past the 32-bit maximum, and so is
  // passed as 0.
  const int32_t timeout_us =
      wait > std::numeric_limits<int32_t>::max() ? 0
                                                  : static_cast<int32_t>(std::max<int64_t>(wait, 1));
  uvc_frame_t* frame = nullptr;
  const uvc_error_t result = uvc->stream_get_frame(stream_handle, &frame, timeout_us);
  if (result != UVC_SUCCESS) {
    raise_uvc_error("Unable to get frame from the connected camera", result);
  }
  return frame;
}

void libuvc_Processor::copy_frame(const uvc_frame& frame, uint8_t* destination,
                                  size_t expected, size_t capacity) {
  // A frame without a data pointer counts as zero bytes, whatever length it states.
  const size_t held = frame.data ? frame.data_bytes : 0;
  const size_t bytes = std::min(held, capacity);
  // The copy comes before the length check, so a short frame leaves its partial image in the
  // destination before the exception. At 640x480 in YUYV, 614400 bytes are expected.
  if (bytes > 0) std::memcpy(destination, frame.data, bytes);
  if (held < expected) {
    raise_error("Short frame from the connected camera: " + std::to_string(held) + " of " +
                std::to_string(expected) + " bytes");
  }
  // Logged once per stream, as start_streaming resets the flag; otherwise a camera that pads its
  // frames would fill the log.
  if (held > capacity && !oversize_reported) {
    oversize_reported = true;
    log_line(tag + "Frame longer than the frame buffer, the extra bytes are dropped",
             log_warning);
  }
}

void libuvc_Processor::grab_frame_8bit(uint8_t* destination) {
  // Held through the wait, the copy and the adjustment, so close_camera may have to wait for a
  // whole exposure.
  std::scoped_lock guard(lock);
  uvc_frame* frame = wait_for_frame();
  // The poll brought no frame; the destination keeps its old content.
  if (!frame) return;
  const size_t pixels = frame_pixels();
  const int32_t code = current_format;
  if (code == format_mjpeg || code == format_mjpeg_alt) {
    // JPEG data has no fixed length, so copy_frame's length check does not apply. The output limit
    // is three bytes per pixel.
    decode_mjpeg(static_cast<const uint8_t*>(frame->data), destination,
                 frame->data ? frame->data_bytes : 0, pixels * 3);
  } else {
    // YUYV stays YUYV, two bytes a pixel.
    const size_t bytes = pixels * ((code == format_yuyv || code == format_y16) ? 2 : 1);
    copy_frame(*frame, destination, bytes, bytes);
  }
  if (!capture_state || !capture_state->sw_apply_to_saved) return;
  switch (code) {
    case format_y800: adjust_8bit_samples(destination, pixels, 1); break;
    // In YUYV the luma samples sit at the even offsets, hence two bytes per pixel with a step of
    // 2; the chroma bytes between them are not to be altered.
    case format_yuyv: adjust_8bit_samples(destination, pixels * 2, 2); break;  // the luma bytes
    case format_mjpeg:
    case format_mjpeg_alt: adjust_8bit_samples(destination, pixels * 3, 1); break;
    // BY8 and Y16 data leave here as the camera sent them.
    default: break;
  }
}

void libuvc_Processor::grab_frame_16bit(uint16_t* destination) {
  std::scoped_lock guard(lock);
  uvc_frame* frame = wait_for_frame();
  if (!frame) return;
  // Two bytes per pixel are required whatever current_format says. An 8-bit format at 640x480
  // delivers 307200 of the 614400 bytes and ends in the short-frame error.
  const size_t bytes = frame_pixels() * 2;
  copy_frame(*frame, reinterpret_cast<uint8_t*>(destination), bytes, bytes);
}

// ---- Closing ----

void libuvc_Processor::close_camera() {
  log_line(tag + "Closing camera, waiting for lock", log_info);
  // The mutex is not recursive, so nothing called from here on may take it again. The destructor
  // and force_reset call this method without holding it.
  std::scoped_lock guard(lock);
  if (in_error) {
    log_line("[UVC] In error, not closing camera", log_info);
    in_error = false;
    return;
  }
  if (!open) {
    log_line(tag + "Camera already closed or not is not going to be closed", log_destroyed);
    return;
  }
  if (streaming) {
    try {
      stop_streaming();
    } catch (const std::runtime_error&) {
      // Already logged; closing the device ends its stream as well, and a camera that
      // cannot be stopped (unplugged) must still be released.
      streaming = false;
    }
  }
  // Must come before release_library, because the handle depends on the context. Closing the
  // device also ends its streams, so the stream handle is simply dropped.
  uvc->close(device_handle);
  device_handle = nullptr;
  stream_handle = nullptr;
  open = false;
  release_library();
  log_line(tag + "Camera disconnected", log_destroyed);
}

// With uvc_formats empty, apply_capture_format refuses to run until build_format_list has filled
// it again.
void libuvc_Processor::free_mode_lists() {
  close_camera();
  uvc_formats.clear();
}

void libuvc_Processor::force_reset() {
  log_line(tag + "Force closing camera", log_notice);
  close_camera();
  if (open) close_camera();  // the first close only cleared a failed stream start
  // Closing released the context and list, and the device search needs a context.
  ensure_library();
  find_and_open_device();
  // The device is open from here on, so a failure below still leaves it closable.
  open = true;
  // The reopened camera may have lost its settings, so exposure mode and gain are sent again. The
  // stream is not restored: apply_capture_format and start_streaming must follow before the next
  // grab.
  set_auto_exposure(auto_exposure_setting);
  if (capture_state && capture_state->gain.load() != value_not_available) {
    set_control(id_gain, capture_state->gain);
  }
  log_line("[UVC] Force Close Successful", log_notice);
}

}  // namespace Orvix
