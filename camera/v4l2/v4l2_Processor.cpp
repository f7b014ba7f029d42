// Devices, formats and sizes of the V4L2 family, and its fixed answers to the interface.

#include "camera/v4l2/v4l2_Processor.h"

#include <fcntl.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "app/Log_Line.h"

namespace Orvix {
namespace {

constexpr int first_node = 0;
constexpr int last_node = 63;

constexpr uint32_t fourcc(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<unsigned char>(a)) |
         static_cast<uint32_t>(static_cast<unsigned char>(b)) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(c)) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(d)) << 24;
}

// A text field of a kernel structure, which need not be terminated.
template <size_t N>
std::string field_text(const __u8 (&field)[N]) {
  const char* text = reinterpret_cast<const char*>(field);
  return std::string(text, strnlen(text, N));
}

std::string system_text(int error) { return std::generic_category().message(error); }

// Frame sizes are kept as 16-bit values; a larger size reported by a driver is taken as the
// largest that fits rather than wrapped.
uint16_t size_value(uint32_t value) {
  return static_cast<uint16_t>(std::min<uint32_t>(value, std::numeric_limits<uint16_t>::max()));
}

}  // namespace

v4l2_Processor::v4l2_Processor() : v4l2_Processor(make_system_v4l2_device()) {}

v4l2_Processor::v4l2_Processor(std::unique_ptr<V4L2_Device> device_in)
    : device(std::move(device_in)) {}

v4l2_Processor::~v4l2_Processor() {
  // Whatever close_camera could not finish (a device gone mid-stream) is released here.
  for (const Stream_Buffer& buffer : stream_buffers) device->munmap(buffer.address, buffer.length);
  stream_buffers.clear();
  if (fd >= 0) device->close(fd);
}

int32_t v4l2_Processor::format_code_for(uint32_t code) {
  switch (code) {
    case fourcc('G', 'R', 'E', 'Y'): return v4l2_grey;
    case fourcc('Y', 'U', 'Y', 'V'): return v4l2_yuyv;
    case fourcc('Y', 'U', '1', '2'): return v4l2_yu12;
    case fourcc('M', 'J', 'P', 'G'):
    case fourcc('J', 'P', 'E', 'G'): return v4l2_mjpeg;
    case fourcc('R', 'G', 'G', 'B'): return v4l2_bayer_rggb;
    case fourcc('G', 'B', 'R', 'G'): return v4l2_bayer_gbrg;
    case fourcc('G', 'R', 'B', 'G'): return v4l2_bayer_grbg;
    case fourcc('B', 'A', '8', '1'): return v4l2_bayer_bggr;
    case fourcc('Y', '1', '6', ' '): return v4l2_y16;
    case fourcc('R', 'G', 'B', 'P'): return v4l2_rgb565;
    default: return v4l2_unsupported;
  }
}

int v4l2_Processor::device_call(unsigned long request, void* argument) {
  if (device->ioctl(fd, request, argument) == -1) return errno ? errno : EIO;
  return 0;
}

void v4l2_Processor::raise_error(const std::string& text) {
  {
    std::scoped_lock lock(error_mutex);
    last_error_text = text;
  }
  throw std::runtime_error(text);
}

void v4l2_Processor::raise_system_error(const std::string& step, int error) {
  raise_error(step + ": " + system_text(error));
}

std::string v4l2_Processor::get_last_error_text() const {
  std::scoped_lock lock(error_mutex);
  return last_error_text;
}

void v4l2_Processor::get_frame_interval(uint32_t& numerator, uint32_t& denominator) const {
  numerator = interval_numerator;
  denominator = interval_denominator;
}

uint32_t v4l2_Processor::selected_fourcc() const {
  if (selected_format_entry < 0 ||
      static_cast<size_t>(selected_format_entry) >= fourcc_list.size())
    return 0;
  return fourcc_list[static_cast<size_t>(selected_format_entry)];
}

// ---- Device discovery ----

void v4l2_Processor::scan_devices() {
  std::vector<V4L2_Device_Entry> table;
  const std::string prefix = device->node_prefix();
  for (int node = first_node; node <= last_node; ++node) {
    const std::string path = prefix + std::to_string(node);
    const int node_fd = device->open(path, O_RDWR);
    // Without a descriptor nothing can be enumerated, so a refused node offers no format.
    if (node_fd < 0) continue;

    uint32_t formats = 0;
    int end_error = 0;
    for (;; ++formats) {
      v4l2_fmtdesc description{};
      description.index = formats;
      description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      if (device->ioctl(node_fd, VIDIOC_ENUM_FMT, &description) == -1) {
        end_error = errno;
        break;
      }
    }
    if (formats > 0) {
      V4L2_Device_Entry entry;
      if (end_error == EACCES) {
        entry.display_name = "v4l2 Camera Initialising (Please Wait)";
        scan_status_text = system_text(end_error);
      } else {
        v4l2_capability capability{};
        if (device->ioctl(node_fd, VIDIOC_QUERYCAP, &capability) == -1) {
          entry.display_name = entry.bus_info = entry.driver = "<ERROR>";
        } else {
          entry.display_name = field_text(capability.card);
          const size_t colon = entry.display_name.find(": ");
          if (colon != std::string::npos) entry.display_name.resize(colon);
          entry.bus_info = field_text(capability.bus_info);
          entry.driver = field_text(capability.driver);
        }
        scan_status_text = "not on expected port";
      }
      entry.path = path;
      table.push_back(std::move(entry));
    }
    device->close(node_fd);
  }
  device_table = std::move(table);
  device_count = static_cast<uint16_t>(device_table.size());
  scanned = true;
}

uint16_t v4l2_Processor::count_cameras() {
  scan_devices();
  return device_count;
}

std::string v4l2_Processor::camera_name(int32_t index) {
  if (!scanned) scan_devices();
  if (device_count == 0) raise_error("No V4L2 cameras found");
  if (index < 0 || index >= device_count) raise_error("Internal error in the V4L2 subsystem");
  return device_table[static_cast<size_t>(index)].display_name;
}

// ---- Open and close ----

void v4l2_Processor::open_camera(int32_t index) {
  if (device_count == 0) raise_error("No V4L2 cameras found");
  if (index < 0 || index >= device_count) raise_error("Internal error in the V4L2 subsystem");
  if (open_flag.load()) {
    log_line("[V4L2] Camera already open", 35);
    return;
  }
  const V4L2_Device_Entry& entry = device_table[static_cast<size_t>(index)];
  const int opened = device->open(entry.path, O_RDWR);
  if (opened < 0) raise_system_error("Cannot open camera", errno);
  fd = opened;
  Cam_Processor::camera_name = entry.display_name;  // the field, not camera_name(index)
  device_path = entry.path;
  device_driver = entry.driver;
  device_index = index;
  open_flag = true;
  log_line("[V4L2] Opened Camera", 37);
}

void v4l2_Processor::release_stream_buffers() {
  for (const Stream_Buffer& buffer : stream_buffers) device->munmap(buffer.address, buffer.length);
  stream_buffers.clear();
  buffers_mapped = false;
}

void v4l2_Processor::close_camera() {
  log_line("[V4L2] Closing the camera", 32);
  if (!open_flag.load()) {
    log_line("[V4L2] Camera not open", 34);
    return;
  }
  if (streaming) {
    // Leave the camera in manual exposure and gain for the next program that opens it.
    try {
      set_control(V4L2_CID_EXPOSURE_AUTO, 0);
    } catch (const std::exception&) {
    }
    try {
      set_control(V4L2_CID_AUTOGAIN, 0);
    } catch (const std::exception&) {
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (const int error = device_call(VIDIOC_STREAMOFF, &type))
      raise_system_error("Unable to deactivate streaming", error);
    streaming = false;
  }
  if (buffers_mapped || !stream_buffers.empty()) release_stream_buffers();
  buffers_mapped = false;
  open_flag = false;
  device->close(fd);
  fd = -1;
  log_line("[V4L2] Closed Camera", 32);
}

void v4l2_Processor::query_capabilities() {
  v4l2_capability capability{};
  if (const int error = device_call(VIDIOC_QUERYCAP, &capability))
    raise_system_error("Unable to query the camera", error);
  if (!(capability.capabilities & V4L2_CAP_VIDEO_CAPTURE))
    raise_error("Camera does not support video capture");
  if (!(capability.capabilities & V4L2_CAP_STREAMING))
    raise_error("Camera does not support video streaming");
}

// ---- Formats and sizes ----

void v4l2_Processor::build_format_list() {
  // A format the driver only names by its GUID, cut to the description's 31 characters.
  static constexpr const char* guid_description = "70323159-0000-0010-8000-00aa003";

  std::vector<Pixel_Format_Entry> formats;
  std::vector<uint32_t> codes;
  uint32_t enumerated = 0;
  int end_error = 0;
  for (;; ++enumerated) {
    v4l2_fmtdesc description{};
    description.index = enumerated;
    description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (device->ioctl(fd, VIDIOC_ENUM_FMT, &description) == -1) {
      end_error = errno;
      break;
    }
    const std::string name = field_text(description.description);
    if (name == guid_description) continue;
    Pixel_Format_Entry entry;
    entry.compression =
        (description.flags & V4L2_FMT_FLAG_COMPRESSED) ? "Compressed" : "Uncompressed";
    entry.name = name;
    entry.code = format_code_for(description.pixelformat);
    formats.push_back(std::move(entry));
    codes.push_back(description.pixelformat);
  }
  if (formats.empty()) raise_system_error("No camera pixel formats found", end_error);
  format_list = std::move(formats);
  fourcc_list = std::move(codes);
}

void v4l2_Processor::build_resolution_list() {
  if (device_count == 0) raise_error("Internal error while processing the v4l2 camera");
  const uint32_t pixel_format = selected_fourcc();
  if (pixel_format == 0) raise_error("Internal error while processing the v4l2 camera");

  std::vector<v4l2_frmsizeenum> sizes;
  int end_error = 0;
  for (uint32_t index = 0;; ++index) {
    v4l2_frmsizeenum size{};
    size.index = index;
    size.pixel_format = pixel_format;
    if (device->ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) == -1) {
      end_error = errno;
      break;
    }
    sizes.push_back(size);
  }
  if (sizes.empty()) raise_system_error("No camera resolution formats found", end_error);

  std::vector<Resolution_Entry> list;
  list.reserve(sizes.size() + 1);
  for (const v4l2_frmsizeenum& size : sizes) {
    if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
      list.push_back({size_value(size.discrete.width), size_value(size.discrete.height)});
    } else if (size.type == V4L2_FRMSIZE_TYPE_STEPWISE) {
      list.push_back(
          {size_value(size.stepwise.max_width), size_value(size.stepwise.max_height)});
    } else {
      raise_error("Unsupported resolution mode");
    }
  }
  if (sizes.back().type == V4L2_FRMSIZE_TYPE_STEPWISE) list.push_back({640, 480});

  uint16_t widest = 0, tallest = 0;
  for (const Resolution_Entry& entry : list) {
    widest = std::max(widest, entry.width);
    tallest = std::max(tallest, entry.height);
  }
  resolution_list = std::move(list);
  sensor_width = widest;
  sensor_height = tallest;
}

int32_t v4l2_Processor::max_frame_rate() {
  if (output_width == 0 || output_height == 0) raise_error("Output size not initialised");
  if (current_format == 0) raise_error("Camera pixel format not initialised");

  // The interval kept is the fastest of this format and size, so it is chosen afresh.
  interval_numerator = 0;
  interval_denominator = 0;
  int32_t fastest_rate = 0;
  bool last_discrete = false;
  for (uint32_t index = 0;; ++index) {
    v4l2_frmivalenum interval{};
    interval.index = index;
    interval.pixel_format = selected_fourcc();
    interval.width = output_width;
    interval.height = output_height;
    if (device->ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) == -1) break;
    if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
      last_discrete = true;
      const uint64_t n = interval.discrete.numerator, d = interval.discrete.denominator;
      // An interval of no duration names no rate.
      if (n == 0) continue;
      const uint64_t rate = d / n;
      fastest_rate = static_cast<int32_t>(
          std::max<uint64_t>(static_cast<uint64_t>(fastest_rate),
                             std::min<uint64_t>(rate, std::numeric_limits<int32_t>::max())));
      // Shorter interval: n/d < kept n/d, compared without division.
      const bool none_kept = interval_numerator == 0;
      if (none_kept || n * interval_denominator < uint64_t{interval_numerator} * d) {
        interval_numerator = interval.discrete.numerator;
        interval_denominator = interval.discrete.denominator;
      }
    } else {
      last_discrete = false;
      interval_numerator = 1;
      interval_denominator = 25;
    }
  }
  return last_discrete ? fastest_rate : 9999;
}

void v4l2_Processor::free_mode_lists() {
  format_list.clear();
  resolution_list.clear();
}

// ---- Fixed answers ----

bool v4l2_Processor::is_colour_format() {
  return current_format != v4l2_grey && current_format != v4l2_y16;
}

bool v4l2_Processor::is_raw_bayer() {
  return current_format >= v4l2_bayer_rggb && current_format <= v4l2_bayer_bggr;
}

int32_t v4l2_Processor::get_colour_mode() { return is_colour_format() ? 0 : 2; }

int32_t v4l2_Processor::get_bayer_pattern() {
  return device_driver == "gspca_sn9c20x" ? 1 : 2;
}

void v4l2_Processor::get_depth_info(bool& is_16bit, int32_t& adc_depth) {
  is_16bit = current_format == v4l2_y16;
  adc_depth = current_format == v4l2_y16 ? 12 : 8;
}

int32_t v4l2_Processor::auto_control_state(int32_t generic_number) {
  return generic_number == control_auto_white_balance ? 1 : 0;
}

}  // namespace Orvix
