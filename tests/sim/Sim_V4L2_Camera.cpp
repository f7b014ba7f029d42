/*
 * Answers V4L2 system calls from in-memory nodes, so a capture client can run without a kernel
 * driver. The adapter from device() forwards its calls to the bus, which takes the lock, maps the
 * descriptor to a node and dispatches by request code. Failures set errno and return -1, or
 * MAP_FAILED from mmap. Stream state belongs to the node, not to the descriptor. A client sets the
 * format, requests buffers, maps and queues them, starts the stream and dequeues; no thread
 * produces frames, since each one is written during the dequeue call itself.
 */
#include "sim/Sim_V4L2_Camera.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

namespace Sim {
namespace {

// Spacing of the made-up mmap offsets: buffer 2 is reported at 0x200000, and mmap divides by the
// step to get 2 back. The offset only identifies a buffer, so one larger than the step does not
// collide with its neighbour.
constexpr off_t buffer_offset_step = 0x100000;

// Stateless adapter that holds only a reference, so several of them can share one bus and see the
// same nodes and descriptors.
class Sim_Device final : public Orvix::V4L2_Device {
 public:
  explicit Sim_Device(Sim_V4L2_Camera& bus) : bus(bus) {}
  std::string node_prefix() const override { return bus.prefix; }
  int open(const std::string& path, int flags) override { return bus.open(path, flags); }
  int close(int fd) override { return bus.close(fd); }
  int ioctl(int fd, unsigned long request, void* argument) override {
    return bus.ioctl(fd, request, argument);
  }
  // The two unnamed arguments are dropped: the bus hands out ordinary heap memory, which has no
  // protection or sharing mode to set.
  void* mmap(size_t length, int, int, int fd, off_t offset) override {
    return bus.mmap(length, fd, offset);
  }
  int munmap(void* address, size_t length) override { return bus.munmap(address, length); }

 private:
  Sim_V4L2_Camera& bus;
};

// Clears the field first and copies at most N - 1 bytes, so the text stays terminated: a 16-byte
// field keeps 15 characters of a longer name.
template <size_t N>
void copy_text(__u8 (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

}  // namespace

// Size of one frame in the format last set. At 640x480, "YUYV" gives 614400 bytes and "YU12" gives
// 460800. A JPEG frame is as long as the payload, or one byte per pixel without one.
size_t Sim_V4L2_Node::frame_bytes() const {
  // Widening width before the multiplication keeps the product from being computed in 32 bits.
  const size_t pixels = size_t{width} * height;
  switch (pixel_format) {
    case fourcc("YUYV"):
    case fourcc("Y16 "):
    case fourcc("RGBP"): return pixels * 2;
    case fourcc("YU12"): return pixels + pixels / 2;
    case fourcc("MJPG"):
    case fourcc("JPEG"): return payload.empty() ? pixels : payload.size();
    default: return pixels;
  }
}

Sim_V4L2_Node& Sim_V4L2_Camera::add_node(int number) {
  std::scoped_lock lock(mutex);
  // Creates a default node on first use and returns the existing one after that. Map elements do
  // not move, so references survive later additions.
  return nodes[number];
}

std::unique_ptr<Orvix::V4L2_Device> Sim_V4L2_Camera::device() {
  return std::make_unique<Sim_Device>(*this);
}

int Sim_V4L2_Camera::open_descriptors() const {
  std::scoped_lock lock(mutex);
  return static_cast<int>(descriptors.size());
}

int Sim_V4L2_Camera::live_mappings() const {
  std::scoped_lock lock(mutex);
  int count = 0;
  // Buffers of nodes whose descriptors are already closed are counted too, because a mapping
  // outlives the close.
  for (const auto& [number, node] : nodes)
    for (const auto& buffer : node.buffers) count += buffer.mappings;
  return count;
}

uint32_t Sim_V4L2_Camera::frames_delivered(int number) const {
  std::scoped_lock lock(mutex);
  // The count runs on across stream stops and reopening; at() throws for a number that was never
  // added.
  return nodes.at(number).sequence;
}

int Sim_V4L2_Camera::open(const std::string& path, int) {
  std::scoped_lock lock(mutex);
  if (path.rfind(prefix, 0) != 0) return fail(ENOENT);
  const std::string number_text = path.substr(prefix.size());
  // Only digits may follow the prefix, so std::stoi never sees an empty text, a sign or trailing
  // characters.
  if (number_text.empty() ||
      number_text.find_first_not_of("0123456789") != std::string::npos)
    return fail(ENOENT);
  const auto found = nodes.find(std::stoi(number_text));
  if (found == nodes.end() || found->second.unplugged) return fail(ENOENT);
  if (found->second.open_error) return fail(found->second.open_error);
  // Numbers are handed out once and not reused, so a call on a closed descriptor gets EBADF
  // instead of reaching a node opened later.
  const int fd = next_descriptor++;
  descriptors[fd] = found->first;
  return fd;
}

int Sim_V4L2_Camera::close(int fd) {
  std::scoped_lock lock(mutex);
  const auto found = descriptors.find(fd);
  if (found == descriptors.end()) return fail(EBADF);
  Sim_V4L2_Node& node = nodes.at(found->second);
  descriptors.erase(found);
  // Closing the descriptor stops its stream; the buffers live on while mapped.
  node.streaming = false;
  node.queue.clear();
  for (auto& buffer : node.buffers) buffer.queued = false;
  const bool mapped = std::any_of(node.buffers.begin(), node.buffers.end(),
                                  [](const auto& buffer) { return buffer.mappings > 0; });
  // Clearing the buffers frees their memory, so it waits while a pointer from mmap is still held;
  // munmap then does the clearing after the last one is released.
  if (!mapped) node.buffers.clear();
  return 0;
}

int Sim_V4L2_Camera::ioctl(int fd, unsigned long request, void* argument) {
  std::scoped_lock lock(mutex);
  const auto found = descriptors.find(fd);
  if (found == descriptors.end()) return fail(EBADF);
  Sim_V4L2_Node& node = nodes.at(found->second);
  // Unplugging outranks an injected errno. Either one returns before node_call, so such a call
  // leaves no trace in the node's records and does not run the write hook.
  if (node.unplugged) return fail(ENODEV);
  if (const auto error = node.ioctl_errors.find(request); error != node.ioctl_errors.end())
    return fail(error->second);
  return node_call(node, request, argument);
}

// The first entry with the code wins. The pointer refers into node.formats and holds only until
// that vector changes.
const Sim_V4L2_Format* Sim_V4L2_Camera::find_format(const Sim_V4L2_Node& node,
                                                    uint32_t pixel_format) const {
  for (const auto& format : node.formats)
    if (format.pixel_format == pixel_format) return &format;
  return nullptr;
}

// The request code alone decides which struct the untyped argument is cast to, so each case must
// use the type that V4L2 defines for its request.
int Sim_V4L2_Camera::node_call(Sim_V4L2_Node& node, unsigned long request, void* argument) {
  switch (request) {
    case VIDIOC_QUERYCAP: {
      auto& answer = *static_cast<v4l2_capability*>(argument);
      answer = {};
      copy_text(answer.driver, node.driver);
      copy_text(answer.card, node.card);
      copy_text(answer.bus_info, node.bus_info);
      // The extra flag tells the caller that device_caps is filled in.
      answer.capabilities = node.capabilities | V4L2_CAP_DEVICE_CAPS;
      answer.device_caps = node.capabilities;
      return 0;
    }
    case VIDIOC_ENUM_FMT: {
      auto& answer = *static_cast<v4l2_fmtdesc*>(argument);
      if (answer.type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return fail(EINVAL);
      // The errno that ends the list can be chosen per node, so a test can end it with something
      // other than EINVAL.
      if (answer.index >= node.formats.size()) return fail(node.format_list_end);
      const Sim_V4L2_Format& format = node.formats[answer.index];
      answer.flags = format.compressed ? V4L2_FMT_FLAG_COMPRESSED : 0;
      // The description field is filled to its end without a terminator when the text is
      // that long, as drivers may do.
      std::memset(answer.description, 0, sizeof answer.description);
      std::memcpy(answer.description, format.description.data(),
                  std::min(format.description.size(), sizeof answer.description));
      answer.pixelformat = format.pixel_format;
      return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
      auto& answer = *static_cast<v4l2_frmsizeenum*>(argument);
      const Sim_V4L2_Format* format = find_format(node, answer.pixel_format);
      if (!format) return fail(EINVAL);
      if (format->size_kind == Range_Kind::discrete) {
        if (answer.index >= format->sizes.size()) return fail(EINVAL);
        answer.type = V4L2_FRMSIZE_TYPE_DISCRETE;
        answer.discrete.width = format->sizes[answer.index].first;
        answer.discrete.height = format->sizes[answer.index].second;
        return 0;
      }
      // A range is a single answer at index 0; index 1 ends the enumeration.
      if (answer.index != 0) return fail(EINVAL);
      answer.type = format->size_kind == Range_Kind::stepwise ? V4L2_FRMSIZE_TYPE_STEPWISE
                                                              : V4L2_FRMSIZE_TYPE_CONTINUOUS;
      answer.stepwise = format->size_range;
      return 0;
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
      auto& answer = *static_cast<v4l2_frmivalenum*>(argument);
      // Only the pixel format is looked up. The width and height in the request are ignored, so a
      // format offers the same intervals at each size.
      const Sim_V4L2_Format* format = find_format(node, answer.pixel_format);
      if (!format) return fail(EINVAL);
      if (format->interval_kind == Range_Kind::discrete) {
        if (answer.index >= format->intervals.size()) return fail(EINVAL);
        answer.type = V4L2_FRMIVAL_TYPE_DISCRETE;
        answer.discrete.numerator = format->intervals[answer.index].first;
        answer.discrete.denominator = format->intervals[answer.index].second;
        return 0;
      }
      if (answer.index != 0) return fail(EINVAL);
      answer.type = format->interval_kind == Range_Kind::stepwise ? V4L2_FRMIVAL_TYPE_STEPWISE
                                                                  : V4L2_FRMIVAL_TYPE_CONTINUOUS;
      answer.stepwise = format->interval_range;
      return 0;
    }
    case VIDIOC_S_FMT: {
      auto& answer = *static_cast<v4l2_format*>(argument);
      if (answer.type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return fail(EINVAL);
      // Existing buffers were sized for the current format, so it may not change under them. A
      // client has to stop, unmap and free them, for example by requesting zero buffers, before
      // setting another.
      if (node.streaming || !node.buffers.empty()) return fail(EBUSY);
      // The values are taken as given, without a check against the node's format list. The size
      // returned below leaves out buffer_padding.
      node.width = answer.fmt.pix.width;
      node.height = answer.fmt.pix.height;
      node.pixel_format = answer.fmt.pix.pixelformat;
      answer.fmt.pix.sizeimage = static_cast<uint32_t>(node.frame_bytes());
      return 0;
    }
    case VIDIOC_G_PARM: {
      auto& answer = *static_cast<v4l2_streamparm*>(argument);
      if (answer.type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return fail(EINVAL);
      answer.parm.capture = {};
      answer.parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
      answer.parm.capture.timeperframe = node.time_per_frame;
      return 0;
    }
    case VIDIOC_S_PARM: {
      auto& answer = *static_cast<v4l2_streamparm*>(argument);
      if (answer.type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return fail(EINVAL);
      node.time_per_frame = answer.parm.capture.timeperframe;
      return 0;
    }
    case VIDIOC_QUERYCTRL:
    case VIDIOC_G_CTRL:
    case VIDIOC_S_CTRL: return control_call(node, request, argument);
    case VIDIOC_REQBUFS:
    case VIDIOC_QUERYBUF:
    case VIDIOC_QBUF:
    case VIDIOC_DQBUF:
    case VIDIOC_STREAMON:
    case VIDIOC_STREAMOFF: return buffer_call(node, request, argument);
    default: return fail(ENOTTY);
  }
}

int Sim_V4L2_Camera::control_call(Sim_V4L2_Node& node, unsigned long request, void* argument) {
  if (request == VIDIOC_QUERYCTRL) {
    auto& answer = *static_cast<v4l2_queryctrl*>(argument);
    // Recorded before the lookup, so queries for controls the node lacks are seen too.
    node.control_ids_seen.push_back(answer.id);
    const auto found = node.controls.find(answer.id);
    if (found == node.controls.end()) return fail(EINVAL);
    answer.type = V4L2_CTRL_TYPE_INTEGER;
    answer.minimum = found->second.minimum;
    answer.maximum = found->second.maximum;
    answer.step = found->second.step;
    answer.default_value = found->second.default_value;
    return 0;
  }
  auto& answer = *static_cast<v4l2_control*>(argument);
  node.control_ids_seen.push_back(answer.id);
  if (request == VIDIOC_S_CTRL) {
    node.control_writes.emplace_back(answer.id, answer.value);
    // The hook runs before the control is looked up, so a control it adds, removes or sets to
    // refuse already affects this write. Unplugging from within it only affects later calls, as
    // that check was made in ioctl.
    if (node.on_control_write) node.on_control_write(answer.id, answer.value);
  }
  const auto found = node.controls.find(answer.id);
  if (found == node.controls.end()) return fail(EINVAL);
  Sim_V4L2_Control& control = found->second;
  if (request == VIDIOC_G_CTRL) {
    answer.value = control.value;
    return 0;
  }
  // A negative count refuses for good; a positive one is used up, so 2 fails two writes and lets
  // the third through. This comes before the range check, so an out-of-range value also uses up a
  // refusal.
  if (control.refuse_writes < 0) return fail(EIO);
  if (control.refuse_writes > 0) {
    --control.refuse_writes;
    return fail(EIO);
  }
  // Both limits are allowed values. A value outside them is rejected, not clamped, and step is not
  // enforced.
  if (answer.value < control.minimum || answer.value > control.maximum) return fail(ERANGE);
  control.value = answer.value;
  ++control.writes;
  return 0;
}

void Sim_V4L2_Camera::fill_frame(Sim_V4L2_Node& node, Sim_V4L2_Node::Buffer& buffer,
                                 v4l2_buffer& answer) {
  // Counting up first gives the first frame number 1, the start pattern_byte expects.
  ++node.sequence;
  // The buffer was sized when it was requested, but a JPEG payload may have been replaced since.
  // With a 1000-byte buffer and a 1500-byte payload, only the first 1000 bytes are delivered.
  const size_t frame = std::min(node.frame_bytes(), buffer.memory.size());
  if (!node.payload.empty()) {
    std::memcpy(buffer.memory.data(), node.payload.data(), std::min(frame, node.payload.size()));
  } else {
    for (size_t i = 0; i < frame; ++i) buffer.memory[i] = pattern_byte(node.sequence, i);
  }
  // Bytes beyond the frame get the filler on each delivery, so a reader that runs past the frame's
  // end finds a recognizable value.
  std::fill(buffer.memory.begin() + static_cast<std::ptrdiff_t>(frame), buffer.memory.end(),
            padding_byte);
  // An override changes only the reported number; the memory is still filled up to the computed
  // frame size.
  answer.bytesused = node.bytesused ? *node.bytesused : static_cast<uint32_t>(frame);
  answer.sequence = node.sequence;
  answer.length = static_cast<uint32_t>(buffer.memory.size());
}

// Keeps one invariant: node.queue holds the index of a buffer exactly when its queued flag is set.
// Each branch that touches one of them therefore updates the other.
int Sim_V4L2_Camera::buffer_call(Sim_V4L2_Node& node, unsigned long request, void* argument) {
  if (request == VIDIOC_STREAMON || request == VIDIOC_STREAMOFF) {
    const int type = *static_cast<int*>(argument);
    if (type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return fail(EINVAL);
    if (request == VIDIOC_STREAMON) {
      // Buffers must have been requested, but none has to be queued yet; until one is, dequeuing
      // answers EAGAIN.
      if (node.buffers.empty()) return fail(EINVAL);
      node.streaming = true;
    } else {
      // Stopping hands every buffer back to the application.
      node.streaming = false;
      node.queue.clear();
      for (auto& buffer : node.buffers) buffer.queued = false;
    }
    return 0;
  }
  if (request == VIDIOC_REQBUFS) {
    auto& answer = *static_cast<v4l2_requestbuffers*>(argument);
    if (answer.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || answer.memory != V4L2_MEMORY_MMAP)
      return fail(EINVAL);
    // Noted before the busy check, so refused requests appear in the record as well.
    node.buffer_requests.push_back(answer.count);
    const bool mapped = std::any_of(node.buffers.begin(), node.buffers.end(),
                                    [](const auto& buffer) { return buffer.mappings > 0; });
    // Replacing the buffers would free memory that a client still has mapped.
    if (node.streaming || mapped) return fail(EBUSY);
    node.buffers.clear();
    node.queue.clear();
    // The granted count goes back to the caller: asking for 64 with the default limit yields 32.
    // Asking for 0 just frees the buffers.
    answer.count = std::min(answer.count, node.max_buffers);
    node.buffers.resize(answer.count);
    // The size comes from the format at this moment, so the format has to be set first. "YUYV" at
    // 640x480 with a padding of 100 gives 614500 bytes.
    for (auto& buffer : node.buffers) buffer.memory.assign(node.frame_bytes() + node.buffer_padding, 0);
    return 0;
  }
  auto& answer = *static_cast<v4l2_buffer*>(argument);
  if (answer.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || answer.memory != V4L2_MEMORY_MMAP)
    return fail(EINVAL);
  if (request == VIDIOC_DQBUF) {
    if (!node.streaming) return fail(EINVAL);
    // A real driver would wait; the simulation never blocks a test.
    if (node.queue.empty()) return fail(EAGAIN);
    // Buffers come back in the order they were queued. The index is chosen here and not read from
    // the caller, so this request is handled before the index check below.
    const uint32_t index = node.queue.front();
    node.queue.pop_front();
    Sim_V4L2_Node::Buffer& buffer = node.buffers[index];
    buffer.queued = false;
    answer.index = index;
    answer.m.offset = static_cast<uint32_t>(index * buffer_offset_step);
    fill_frame(node, buffer, answer);
    return 0;
  }
  if (answer.index >= node.buffers.size()) return fail(EINVAL);
  Sim_V4L2_Node::Buffer& buffer = node.buffers[answer.index];
  if (request == VIDIOC_QUERYBUF) {
    answer.length = static_cast<uint32_t>(buffer.memory.size());
    answer.m.offset = static_cast<uint32_t>(answer.index * buffer_offset_step);
    return 0;
  }
  // VIDIOC_QBUF
  if (buffer.queued) return fail(EINVAL);
  // The flag makes a second queuing of the same buffer fail until it has been dequeued or the
  // stream stopped. Queuing is allowed before the stream starts.
  buffer.queued = true;
  node.queue.push_back(answer.index);
  return 0;
}

void* Sim_V4L2_Camera::mmap(size_t length, int fd, off_t offset) {
  std::scoped_lock lock(mutex);
  const auto found = descriptors.find(fd);
  if (found == descriptors.end()) {
    // Here errno is set by hand because fail() returns -1 as an int, while mmap reports failure
    // with a pointer value.
    errno = EBADF;
    return MAP_FAILED;
  }
  Sim_V4L2_Node& node = nodes.at(found->second);
  if (node.unplugged) {
    errno = ENODEV;
    return MAP_FAILED;
  }
  // Only exact multiples of the step name a buffer: 0x180000 is refused. A negative multiple turns
  // into a huge index in the cast and fails the bounds check.
  if (offset % buffer_offset_step != 0 ||
      static_cast<size_t>(offset / buffer_offset_step) >= node.buffers.size()) {
    errno = EINVAL;
    return MAP_FAILED;
  }
  Sim_V4L2_Node::Buffer& buffer = node.buffers[static_cast<size_t>(offset / buffer_offset_step)];
  if (length == 0 || length > buffer.memory.size()) {
    errno = EINVAL;
    return MAP_FAILED;
  }
  // Mapping a buffer again returns the same address and raises the count, so each mapping needs
  // its own munmap.
  ++buffer.mappings;
  return buffer.memory.data();
}

// No descriptor is passed, so the buffer is found by its address across the nodes. This lets a
// client unmap after closing the descriptor or after the node was unplugged.
int Sim_V4L2_Camera::munmap(void* address, size_t length) {
  std::scoped_lock lock(mutex);
  for (auto& [number, node] : nodes) {
    for (auto& buffer : node.buffers) {
      if (buffer.memory.data() != address || buffer.mappings == 0) continue;
      // The length must be the buffer's full size; otherwise the mapping stays counted.
      if (length != buffer.memory.size()) return fail(EINVAL);
      --buffer.mappings;
      // A buffer nobody holds any more belongs to no descriptor: the driver frees it.
      const bool node_open =
          std::any_of(descriptors.begin(), descriptors.end(),
                      [&](const auto& entry) { return entry.second == number; });
      // With a descriptor still open the buffers stay, and can be mapped again or replaced by a
      // new request.
      if (!node_open &&
          std::none_of(node.buffers.begin(), node.buffers.end(),
                       [](const auto& held) { return held.mappings > 0; }))
        node.buffers.clear();
      // Returning at once matters: the clearing above may have destroyed the vector elements that
      // the inner loop is walking through.
      return 0;
    }
  }
  return fail(EINVAL);
}

}  // namespace Sim
