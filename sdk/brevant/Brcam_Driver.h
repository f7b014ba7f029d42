#pragma once
// The boundary between the Brevant device layer and the kernel: the five system calls the
// layer makes on a video node, with libc's meanings (-1 or MAP_FAILED and errno on failure).
// The system implementation forwards each call; tests install a simulated driver behind the
// same calls.

#include <sys/types.h>

#include <cstddef>
#include <memory>

class BrcamDriver {
 public:
  virtual ~BrcamDriver() = default;
  virtual int open(const char* path, int flags) = 0;
  virtual int close(int fd) = 0;
  virtual int ioctl(int fd, unsigned long request, void* argument) = 0;
  virtual void* mmap(size_t length, int protection, int flags, int fd, off_t offset) = 0;
  virtual int munmap(void* address, size_t length) = 0;
};

// The implementation over the system calls.
std::unique_ptr<BrcamDriver> BrcamMakeSystemDriver();

// The driver every device uses; the system one until another is installed.
BrcamDriver& BrcamActiveDriver();
// Installs `driver` for devices opened from now on (null puts the system driver back) and
// returns the one it replaces, if it was installed this way. Devices must be closed before
// the driver they were opened on goes away.
std::unique_ptr<BrcamDriver> BrcamInstallDriver(std::unique_ptr<BrcamDriver> driver);
