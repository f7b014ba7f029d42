#pragma once
// Simulated V4L2 device nodes behind the processor's device seam. Each node answers the
// capability query, enumerates formats, frame sizes (discrete, stepwise or continuous) and
// frame intervals, keeps controls with ranges, and streams memory-mapped buffers whose frames
// carry a known pattern. Faults are switched on per node: a refused open, an errno for any
// request, a short or padded frame, refused control writes, and unplugging (the node vanishes,
// every call on an open descriptor fails with ENODEV). The bus counts descriptors and mappings
// so that a test can see everything the processor took was given back.

#include <linux/videodev2.h>

#include <cerrno>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "camera/v4l2/V4L2_Device.h"

namespace Sim {

enum class Range_Kind { discrete, stepwise, continuous };

constexpr uint32_t fourcc(const char (&text)[5]) {
  return static_cast<uint32_t>(static_cast<unsigned char>(text[0])) |
         static_cast<uint32_t>(static_cast<unsigned char>(text[1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(text[2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(text[3])) << 24;
}

struct Sim_V4L2_Format {
  uint32_t pixel_format = 0;
  std::string description;
  bool compressed = false;
  Range_Kind size_kind = Range_Kind::discrete;
  std::vector<std::pair<uint32_t, uint32_t>> sizes;  // discrete: width, height
  v4l2_frmsize_stepwise size_range{};                // stepwise and continuous
  Range_Kind interval_kind = Range_Kind::discrete;
  std::vector<std::pair<uint32_t, uint32_t>> intervals;  // discrete: numerator, denominator
  v4l2_frmival_stepwise interval_range{};                // stepwise and continuous
};

struct Sim_V4L2_Control {
  int32_t minimum = 0, maximum = 255, step = 1, default_value = 0, value = 0;
  int refuse_writes = 0;  // the next n writes fail with EIO; -1 refuses every write
  int writes = 0;         // writes accepted
};

struct Sim_V4L2_Node {
  // Identity.
  std::string card = "Sim Camera";
  std::string bus_info = "usb-0000:00:14.0-1";
  std::string driver = "uvcvideo";
  uint32_t capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
  std::vector<Sim_V4L2_Format> formats;
  std::map<uint32_t, Sim_V4L2_Control> controls;

  // Faults.
  int open_error = 0;                // errno of a refused open
  int format_list_end = EINVAL;      // errno that ends the format enumeration
  std::map<unsigned long, int> ioctl_errors;  // request -> errno, for as long as it is set
  bool unplugged = false;            // gone: open ENOENT, calls on open descriptors ENODEV
  uint32_t max_buffers = 32;         // most buffers a request is granted
  size_t buffer_padding = 0;         // mapped length beyond the frame
  std::optional<uint32_t> bytesused;  // bytes a frame reports filled, instead of the frame size
  std::vector<uint8_t> payload;      // delivered instead of the pattern (a JPEG, say)
  // Runs while a control write is under way, before the device answers.
  std::function<void(uint32_t id, int32_t value)> on_control_write;

  // What the processor did.
  std::vector<std::pair<uint32_t, int32_t>> control_writes;  // every S_CTRL, accepted or not
  std::vector<uint32_t> control_ids_seen;                    // ids of every control call
  std::vector<uint32_t> buffer_requests;                     // counts asked by REQBUFS
  uint32_t width = 0, height = 0, pixel_format = 0;          // from S_FMT
  v4l2_fract time_per_frame{};                               // from S_PARM
  bool streaming = false;
  uint32_t sequence = 0;  // frames delivered

  // Driver buffers.
  struct Buffer {
    std::vector<uint8_t> memory;
    int mappings = 0;
    bool queued = false;
  };
  std::vector<Buffer> buffers;
  std::deque<uint32_t> queue;

  size_t frame_bytes() const;
};

class Sim_V4L2_Camera {
 public:
  Sim_V4L2_Camera() = default;
  Sim_V4L2_Camera(const Sim_V4L2_Camera&) = delete;
  Sim_V4L2_Camera& operator=(const Sim_V4L2_Camera&) = delete;

  // A node named prefix + number; the reference stays valid for the bus's life.
  Sim_V4L2_Node& add_node(int number);
  Sim_V4L2_Node& node(int number) { return nodes.at(number); }

  // A device seam over this bus, for the processor; the bus must outlive it.
  std::unique_ptr<Orvix::V4L2_Device> device();

  int open_descriptors() const;
  int live_mappings() const;
  // Frames node `number` has delivered so far; safe while a processor streams from it.
  uint32_t frames_delivered(int number) const;

  // Byte i of frame number `sequence` (starting at 1).
  static uint8_t pattern_byte(uint32_t sequence, size_t i) {
    return static_cast<uint8_t>(i * 7 + sequence * 13 + (i >> 8));
  }
  // Filler of the mapped bytes past a frame's end.
  static constexpr uint8_t padding_byte = 0xEE;

  std::string prefix = "/dev/video";

  // The calls of the seam.
  int open(const std::string& path, int flags);
  int close(int fd);
  int ioctl(int fd, unsigned long request, void* argument);
  void* mmap(size_t length, int fd, off_t offset);
  int munmap(void* address, size_t length);

 private:
  int fail(int error) {
    errno = error;
    return -1;
  }
  int node_call(Sim_V4L2_Node& node, unsigned long request, void* argument);
  int control_call(Sim_V4L2_Node& node, unsigned long request, void* argument);
  int buffer_call(Sim_V4L2_Node& node, unsigned long request, void* argument);
  const Sim_V4L2_Format* find_format(const Sim_V4L2_Node& node, uint32_t pixel_format) const;
  void fill_frame(Sim_V4L2_Node& node, Sim_V4L2_Node::Buffer& buffer, v4l2_buffer& answer);

  // Recursive: a write hook may call back into the processor, which may call the bus.
  mutable std::recursive_mutex mutex;
  std::map<int, Sim_V4L2_Node> nodes;
  std::map<int, int> descriptors;  // descriptor -> node number
  int next_descriptor = 100;
};

}  // namespace Sim
