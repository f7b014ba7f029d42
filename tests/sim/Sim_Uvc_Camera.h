#pragma once
// A simulated USB bus of UVC cameras behind the processor's libuvc seam. Each camera has a
// device descriptor, stream formats with frame sizes, processing-unit and camera-terminal
// controls with ranges, and a polled stream that delivers frames of a known pattern. Faults are
// switched on per camera: no access, refused open, unknown formats, unplugging, short or
// missing frames, refused controls. The bus counts references, descriptors and handles so that
// a test can see that everything the processor took was given back.

#include "camera/uvc/Uvc_Library.h"

#include <array>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Sim {

enum class Uvc_Control {
  gain,
  gamma,
  brightness,
  contrast,
  sharpness,
  hue,
  saturation,
  wb_temperature,
  wb_temperature_auto,
  wb_blue,  // the two halves of the white-balance component control
  wb_red,
  wb_component_auto,
  exposure_abs,
  exposure_rel,
  ae_mode,
  count
};

struct Sim_Uvc_Control_State {
  bool present = false;
  int64_t minimum = 0, maximum = 0, default_value = 0, current = 0;
  uint8_t info = 3;         // GET_INFO answer: get and set supported
  bool refuse_set = false;  // the camera stalls a write
  int writes = 0;
};

struct Sim_Uvc_Format {
  std::string fourcc;  // up to four characters, e.g. "YUY2", "Y16 "
  uvc_vs_desc_subtype subtype = UVC_VS_FORMAT_UNCOMPRESSED;
  std::vector<std::pair<uint16_t, uint16_t>> sizes;
};

enum class Frame_Mode {
  deliver,   // a new frame on every poll
  no_frame,  // the poll succeeds without a new frame
  time_out,  // the wait ends without a frame
};

struct Sim_Uvc_Device {
  uint16_t vendor_id = 0x1234, product_id = 0x5678;
  std::optional<std::string> product = "Sim UVC Camera";  // none: no access to the device
  bool descriptor_fails = false;
  uvc_error_t open_error = UVC_SUCCESS;
  std::vector<Sim_Uvc_Format> formats;
  std::array<Sim_Uvc_Control_State, static_cast<size_t>(Uvc_Control::count)> controls{};
  uint8_t accepted_ae_modes = 0x0f;  // mode bits the auto-exposure control accepts

  // Stream behaviour.
  Frame_Mode frame_mode = Frame_Mode::deliver;
  std::optional<size_t> frame_bytes;      // overrides the size the format and size imply
  std::vector<uint8_t> payload;           // when not empty, delivered instead of the pattern
  int stream_ctrl_failures = 0;           // the first n negotiations fail with the error
  uvc_error_t stream_ctrl_error = UVC_ERROR_IO;
  uvc_error_t stream_start_error = UVC_SUCCESS;
  uvc_error_t stream_stop_error = UVC_SUCCESS;
  bool unplugged = false;

  // Observed by tests.
  int references = 0;
  int handles_open = 0;
  int streams_running = 0;
  uvc_frame_format negotiated_format = UVC_FRAME_FORMAT_UNKNOWN;
  int negotiated_width = 0, negotiated_height = 0;
  int32_t last_timeout_us = 0;
  uint32_t frames_delivered = 0;

  Sim_Uvc_Control_State& control(Uvc_Control c) { return controls[static_cast<size_t>(c)]; }
};

class Sim_Uvc_Camera {
 public:
  Sim_Uvc_Camera();
  ~Sim_Uvc_Camera();
  Sim_Uvc_Camera(const Sim_Uvc_Camera&) = delete;
  Sim_Uvc_Camera& operator=(const Sim_Uvc_Camera&) = delete;

  // A camera with "YUY2" and "MJPG" at 640x480 and 320x240 and the usual controls.
  Sim_Uvc_Device& add_device();
  // A camera with the given formats and no controls.
  Sim_Uvc_Device& add_device(std::vector<Sim_Uvc_Format> formats);
  Sim_Uvc_Device& device(size_t index) { return devices_.at(index); }

  // Unplugs a camera: it leaves the bus, its stream stops delivering and its controls fail.
  void unplug(size_t index);

  // A seam implementation bound to this bus; the bus must outlive it.
  std::unique_ptr<Orvix::Uvc_Library> library();

  // Byte i of frame number `sequence` (starting at 1) of the pattern stream.
  static uint8_t pattern_byte(uint32_t sequence, size_t i) {
    return static_cast<uint8_t>(i * 7 + sequence * 13 + (i >> 8));
  }

  // Bus-level faults.
  uvc_error_t init_error = UVC_SUCCESS;
  uvc_error_t device_list_error = UVC_SUCCESS;

  // Accounting: all zero / empty once the processor has released everything.
  int contexts_open() const { return contexts_open_; }
  int lists_out() const { return lists_out_; }
  int descriptors_out() const { return static_cast<int>(descriptors_.size()); }
  int total_references() const;
  // Calls that broke the library's rules (double release, use after close, ...).
  const std::vector<std::string>& misuse() const { return misuse_; }

 private:
  friend class Sim_Uvc_Library;
  struct Handle;
  struct Stream;
  struct Descriptor;

  Sim_Uvc_Device* device_of(uvc_device_t* device);
  Handle* handle_of(uvc_device_handle_t* handle);
  Stream* stream_of(uvc_stream_handle_t* stream);
  void note(std::string what);

  std::mutex mutex_;
  std::deque<Sim_Uvc_Device> devices_;
  int contexts_open_ = 0;
  int context_tag_ = 0;
  int lists_out_ = 0;
  std::list<std::vector<uvc_device_t*>> lists_;
  std::map<const uvc_device_descriptor_t*, std::unique_ptr<Descriptor>> descriptors_;
  std::list<std::unique_ptr<Handle>> handles_;
  std::list<std::unique_ptr<Stream>> streams_;
  std::vector<std::string> misuse_;
};

}  // namespace Sim
