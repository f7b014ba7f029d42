#include "camera/v4l2/V4L2_Device.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

namespace Orvix {
namespace {

class System_V4L2_Device final : public V4L2_Device {
 public:
  std::string node_prefix() const override { return "/dev/video"; }
  int open(const std::string& path, int flags) override { return ::open(path.c_str(), flags); }
  int close(int fd) override { return ::close(fd); }
  int ioctl(int fd, unsigned long request, void* argument) override {
    // A signal arriving while a dequeue waits is not a device failure.
    int result;
    do {
      result = ::ioctl(fd, request, argument);
    } while (result == -1 && errno == EINTR);
    return result;
  }
  void* mmap(size_t length, int protection, int flags, int fd, off_t offset) override {
    return ::mmap(nullptr, length, protection, flags, fd, offset);
  }
  int munmap(void* address, size_t length) override { return ::munmap(address, length); }
};

}  // namespace

std::unique_ptr<V4L2_Device> make_system_v4l2_device() {
  return std::make_unique<System_V4L2_Device>();
}

}  // namespace Orvix
