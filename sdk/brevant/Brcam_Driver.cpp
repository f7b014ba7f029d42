/*
 * Forwards the device layer's calls on a video node to the system and holds the process-wide
 * choice of implementation. Lookups read an atomic pointer without locking. Installation changes
 * the owning pointer under a mutex, then publishes the new target.
 */
#include "sdk/brevant/Brcam_Driver.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace {

class System_Brcam_Driver final : public BrcamDriver {
 public:
  // O_CLOEXEC keeps camera descriptors out of programs the process executes.
  int open(const char* path, int flags) override { return ::open(path, flags | O_CLOEXEC); }
  int close(int fd) override { return ::close(fd); }
  int ioctl(int fd, unsigned long request, void* argument) override {
    // A signal arriving while a request waits is not a driver failure.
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

System_Brcam_Driver system_driver;
std::mutex install_mutex;
std::unique_ptr<BrcamDriver> installed;
std::atomic<BrcamDriver*> active{&system_driver};

}  // namespace

std::unique_ptr<BrcamDriver> BrcamMakeSystemDriver() {
  return std::make_unique<System_Brcam_Driver>();
}

BrcamDriver& BrcamActiveDriver() { return *active.load(std::memory_order_acquire); }

std::unique_ptr<BrcamDriver> BrcamInstallDriver(std::unique_ptr<BrcamDriver> driver) {
  std::scoped_lock lock(install_mutex);
  std::unique_ptr<BrcamDriver> previous = std::move(installed);
  installed = std::move(driver);
  // The release store pairs with the acquire load in BrcamActiveDriver, so a thread that sees the
  // new pointer also sees a fully constructed driver.
  active.store(installed ? installed.get() : &system_driver, std::memory_order_release);
  return previous;
}
