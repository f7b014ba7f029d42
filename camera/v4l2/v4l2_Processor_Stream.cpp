// Streaming side of the V4L2 family: memory-mapped driver buffers, stream start, pause and
// resume, frame delivery as 8-bit or 16-bit samples, exposure cancel and the reconnection after
// a stall.

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "app/Capture_State.h"
#include "app/Log_Line.h"
#include "camera/v4l2/v4l2_Processor.h"
#include "engine/Pixel_Lookup_Tables.h"

namespace Orvix {
namespace {

constexpr int32_t max_frame_lag = 42;
constexpr int32_t default_frame_lag = 32;
constexpr int64_t cancel_exposure_value = 330;  // 33 ms in 100-microsecond units

std::string system_text(int error) { return std::generic_category().message(error); }

}  // namespace

// ---- Buffers ----

void v4l2_Processor::allocate_stream_buffers(bool& single_buffer, std::string& alert) {
  request_count = 0;
  int32_t lag = capture_state ? capture_state->v4l2_buffer_count.load() : default_frame_lag;
  if (lag < 0 || lag > max_frame_lag) {
    lag = default_frame_lag;
    if (capture_state) capture_state->v4l2_buffer_count = lag;
    log_line("[V4L2] Buffer level error, normalising to 32", 33);
  }
  // Mappings of an earlier request would be lost with the array, and keep the driver from
  // granting a new one.
  release_stream_buffers();

  v4l2_requestbuffers request{};
  request.count = static_cast<uint32_t>(lag);
  request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  request.memory = V4L2_MEMORY_MMAP;
  if (const int error = device_call(VIDIOC_REQBUFS, &request))
    raise_system_error("Buffer Error #1", error);

  if (request.count < 2) {
    alert =
        "Camera Connection Alert\n\nYour camera does not support multiple buffers. Defaulting "
        "to one buffer, performance might be affected.";
    request = {};
    request.count = 1;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (const int error = device_call(VIDIOC_REQBUFS, &request))
      raise_system_error("Buffer Error #2", error);
    // A driver that grants nothing would leave every dequeue waiting for ever.
    if (request.count == 0) raise_system_error("Buffer Error #2", ENOMEM);
    log_line("[V4L2] Allocating 1 buffer", 33);
    single_buffer = true;
  } else {
    log_line("[V4L2] Allocating " + std::to_string(request.count) + " buffers", 33);
  }
  request_count = request.count;

  stream_buffers.reserve(request.count);
  for (uint32_t index = 0; index < request.count; ++index) {
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    buffer.index = index;
    if (const int error = device_call(VIDIOC_QUERYBUF, &buffer)) {
      release_stream_buffers();
      raise_system_error("Buffer Error #4", error);
    }
    void* address = device->mmap(buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd,
                                 static_cast<off_t>(buffer.m.offset));
    if (address == MAP_FAILED) {
      const int error = errno;
      release_stream_buffers();
      raise_system_error("Buffer Error #5", error);
    }
    stream_buffers.push_back({address, buffer.length});
  }
  for (uint32_t index = 0; index < request.count; ++index) {
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    buffer.index = index;
    if (const int error = device_call(VIDIOC_QBUF, &buffer)) {
      release_stream_buffers();
      raise_system_error("Buffer Error #6", error);
    }
  }
  buffers_mapped = true;
}

void v4l2_Processor::apply_capture_format(bool& capture_card) {
  v4l2_format format{};
  format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  format.fmt.pix.width = output_width;
  format.fmt.pix.height = output_height;
  format.fmt.pix.pixelformat = selected_fourcc();
  if (const int error = device_call(VIDIOC_S_FMT, &format))
    raise_system_error("Critical initialisation error #1", error);

  v4l2_streamparm parameters{};
  parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (const int error = device_call(VIDIOC_G_PARM, &parameters))
    raise_system_error("Critical initialisation error #2", error);
  parameters.parm.capture.capability |= V4L2_CAP_TIMEPERFRAME;
  parameters.parm.capture.timeperframe.numerator = interval_numerator;
  parameters.parm.capture.timeperframe.denominator = interval_denominator;
  if (const int error = device_call(VIDIOC_S_PARM, &parameters)) {
    // Capture cards refuse a frame interval; the engine asks the user whether to go on.
    capture_card = true;
    raise_system_error("Critical initialisation error #3", error);
  }
}

// ---- Streaming ----

void v4l2_Processor::start_streaming() {
  if (is_control_supported(V4L2_CID_EXPOSURE_ABSOLUTE)) {
    try {
      set_exposure(cancel_exposure_value);
    } catch (const std::exception& error) {
      log_line(std::string("[V4L2] unable to set initial exposure : ") + error.what(), 31);
    }
  } else {
    log_line("[V4L2] Unable to set the exposure, absolute exposure not supported by the camera.",
             31);
  }
  int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (const int error = device_call(VIDIOC_STREAMON, &type))
    raise_system_error("Unable to start streaming", error);
  try {
    set_control(v4l2_roi_enable, 0);
  } catch (const std::exception&) {
    log_line("[V4L2] ROI: Not supported for the connected camera.", 35);
  }
  cancel_flag = false;
  streaming = true;
}

void v4l2_Processor::set_stream_paused(bool run) {
  if (run) {
    if (!paused.load()) return;
    // The pause gave the buffers back; the stream needs them requested and mapped again.
    if (!buffers_mapped) {
      bool single_buffer = false;
      std::string alert;
      allocate_stream_buffers(single_buffer, alert);
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (const int error = device_call(VIDIOC_STREAMON, &type))
      raise_system_error("Unable to start streaming", error);
    cancel_flag = false;
    paused = false;
    log_line("[V4L2] Streaming unpaused", 37);
    return;
  }
  if (paused.load()) return;
  int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (const int error = device_call(VIDIOC_STREAMOFF, &type))
    raise_system_error("Unable to deactivate streaming", error);
  if (buffers_mapped) release_stream_buffers();
  if (long_exposure.load()) notify_stream_paused();
  buffers_mapped = false;
  paused = true;
  log_line("[V4L2] Streaming paused", 37);
}

void v4l2_Processor::set_long_exposure_mode(bool flag) {
  long_exposure = flag;
  log_line(flag ? "[V4L2] Long Exposure Mode: ACTIVE" : "[V4L2] Short Exposure Mode: ACTIVE", 37);
}

bool v4l2_Processor::cancel_exposure(bool flag) {
  log_line("[V4L2] Attempting to cancel exposure", 35);
  if (!is_control_supported(V4L2_CID_EXPOSURE_ABSOLUTE)) {
    log_line("[V4L2] Unable to cancel exposure - not supported by camera", 35);
    return false;
  }
  cancel_flag = flag;
  try {
    set_exposure(cancel_exposure_value);
  } catch (const std::exception&) {
    // Frames are withheld only while the change is under way, not after it failed.
    cancel_flag = false;
    throw;
  }
  if (capture_state) capture_state->exposure_cancel_in_progress = true;
  log_line("[V4L2] Exposure looks like it has been cancelled", 35);
  return true;
}

void v4l2_Processor::force_reset() {
  release_stream_buffers();
  if (fd >= 0) device->close(fd);
  fd = -1;
  open_flag = false;
  streaming = false;
  log_line("[V4L2] Camera is closed", 35);

  const std::string kept_name = camera_index < device_table.size()
                                    ? device_table[camera_index].display_name
                                    : Cam_Processor::camera_name;
  count_cameras();
  if (device_count == 0) raise_error("No v4l2 cameras found");

  for (size_t index = 0; index < device_table.size(); ++index) {
    const V4L2_Device_Entry& entry = device_table[index];
    if (entry.display_name != kept_name) continue;
    const int opened = device->open(entry.path, O_RDWR);
    if (opened < 0) raise_system_error("Cannot open camera", errno);
    fd = opened;
    camera_index = static_cast<uint16_t>(index);
    device_index = static_cast<int32_t>(index);
    device_path = entry.path;
    device_driver = entry.driver;
    open_flag = true;
    log_line("[V4L2] Camera Opened", 37);
    return;
  }
  raise_error(scan_status_text + ": Unable to find the camera");
}

// ---- Frames ----

size_t v4l2_Processor::frame_capacity() const {
  const size_t pixels = size_t{output_width} * output_height;
  switch (current_format) {
    case v4l2_yu12: return pixels + pixels / 2;  // Y plane, then quarter-size U and V
    case v4l2_yuyv:
    case v4l2_y16:
    case v4l2_rgb565: return pixels * 2;
    case v4l2_mjpeg:
    case v4l2_jpeg_like:
    case v4l2_converted_colour: return pixels * 3;
    default: return pixels;
  }
}

size_t v4l2_Processor::expected_frame_bytes() const {
  switch (current_format) {
    case v4l2_mjpeg:
    case v4l2_jpeg_like: return 0;  // compressed: any length
    default: return frame_capacity();
  }
}

bool v4l2_Processor::read_frame(uint8_t* destination, size_t capacity) {
  if (cancel_flag.load()) {
    log_line("[V4L2] Blocking exposure", 35);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return false;
  }
  if (long_exposure.load()) notify_frame_not_ready();

  v4l2_buffer buffer{};
  buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  buffer.memory = V4L2_MEMORY_MMAP;
  if (const int error = device_call(VIDIOC_DQBUF, &buffer)) raise_error(system_text(error));
  const auto requeue = [&]() { return device_call(VIDIOC_QBUF, &buffer); };
  if (buffer.index >= stream_buffers.size()) {
    // Not a buffer of ours: nothing of it is mapped here.
    raise_error("Unable to read the frame: " + system_text(EINVAL));
  }

  // Only the bytes the driver filled are frame data; the mapping may be longer.
  const Stream_Buffer& mapped = stream_buffers[buffer.index];
  const size_t filled = std::min<size_t>(buffer.bytesused, mapped.length);
  const bool jpeg = current_format == v4l2_mjpeg || current_format == v4l2_jpeg_like;
  if (jpeg) {
    try {
      decode_mjpeg(static_cast<const uint8_t*>(mapped.address), destination, filled, capacity);
    } catch (const std::exception&) {
      requeue();  // the driver keeps its buffer whatever became of the frame
      throw;
    }
  } else {
    const size_t copied = std::min(filled, capacity);
    if (copied > 0) std::memcpy(destination, mapped.address, copied);
    if (filled > capacity && !oversize_reported) {
      oversize_reported = true;
      log_line("[V4L2] Frame larger than the frame buffer, the extra bytes are dropped", 33);
    }
  }
  if (const int error = requeue()) raise_error(system_text(error));

  const size_t expected = expected_frame_bytes();
  if (!jpeg && filled < expected)
    raise_error("Short frame from the camera: " + std::to_string(filled) + " of " +
                std::to_string(expected) + " bytes");
  return true;
}

void v4l2_Processor::grab_frame_8bit(uint8_t* destination) {
  if (!read_frame(destination, frame_capacity())) return;
  if (!capture_state || !capture_state->sw_apply_to_saved.load()) return;
  // The adjustment touches brightness samples only, laid out as the format lays them out,
  // and never more bytes than the frame has.
  const size_t pixels = size_t{output_width} * output_height;
  switch (current_format) {
    case v4l2_grey:
    case v4l2_bayer_rggb:
    case v4l2_bayer_gbrg:
    case v4l2_bayer_grbg:
    case v4l2_bayer_bggr: adjust_8bit_samples(destination, pixels, 1); break;
    // Packed 16-bit pixels: the channels are adjusted inside each pixel.
    case v4l2_rgb565: adjust_rgb565_samples(destination, pixels); break;
    // Packed Y0 U Y1 V: every second byte is a luma.
    case v4l2_yuyv: adjust_8bit_samples(destination, pixels * 2, 2); break;
    // Planar: the Y plane of one byte a pixel; the two chroma planes after it stay as they are.
    case v4l2_yu12: adjust_8bit_samples(destination, pixels, 1); break;
    case v4l2_mjpeg:
    case v4l2_jpeg_like: adjust_8bit_samples(destination, pixels * 3, 1); break;
    default: break;
  }
}

void v4l2_Processor::grab_frame_16bit(uint16_t* destination) {
  const size_t pixels = size_t{output_width} * output_height;
  if (!read_frame(reinterpret_cast<uint8_t*>(destination), pixels * 2)) return;
  if (current_format == v4l2_rgb565) return;

  const bool trim = capture_state && capture_state->trim_applied.load();
  const bool native = capture_state && capture_state->native_16bit.load();
  const unsigned shift = native ? 0 : 4;
  uint16_t highest = 0, lowest = 65535;
  for (size_t i = 0; i < pixels; ++i) {
    const auto sample = static_cast<uint16_t>(destination[i] >> shift);
    destination[i] = sample;
    highest = std::max(highest, sample);
    lowest = std::min(lowest, sample);
  }
  if (!trim) {
    if (max_target) *max_target = highest;
    if (min_target) *min_target = lowest;
  }
}

}  // namespace Orvix
