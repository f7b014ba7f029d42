#pragma once
// The boundary between the V4L2 processor and the kernel: the five system calls the processor
// makes on a video device node, with their own meanings (-1 or MAP_FAILED and errno on
// failure), and the prefix of the node names it scans. The system implementation forwards each
// call; tests hand the processor a simulated device behind the same calls.

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>

namespace Orvix {

class V4L2_Device {
 public:
  virtual ~V4L2_Device() = default;

  // Nodes are this prefix followed by a decimal number.
  virtual std::string node_prefix() const = 0;
  virtual int open(const std::string& path, int flags) = 0;
  virtual int close(int fd) = 0;
  virtual int ioctl(int fd, unsigned long request, void* argument) = 0;
  virtual void* mmap(size_t length, int protection, int flags, int fd, off_t offset) = 0;
  virtual int munmap(void* address, size_t length) = 0;
};

// The implementation over the system calls, on the "/dev/video" nodes.
std::unique_ptr<V4L2_Device> make_system_v4l2_device();

}  // namespace Orvix
