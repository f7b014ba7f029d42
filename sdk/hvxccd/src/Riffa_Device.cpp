/*
 * Chooses who answers the client's device-node calls: riffa_device() reads one atomic pointer and
 * falls back to the system calls while no override is installed.
 */
#include "sdk/hvxccd/src/Riffa_Device.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>

namespace Hvxccd {

namespace {

class System_Riffa_Device final : public Riffa_Device {
 public:
  int open(const char* path, int flags) override { return ::open(path, flags); }
  int close(int fd) override { return ::close(fd); }
  int ioctl(int fd, unsigned long request, void* argument) override {
    return ::ioctl(fd, request, argument);
  }
};

System_Riffa_Device system_device;
std::atomic<Riffa_Device*> installed{nullptr};

}  // namespace

Riffa_Device& riffa_device() {
  Riffa_Device* device = installed.load();
  return device ? *device : system_device;
}

// The previous device is remembered so that overrides can nest; they must end in reverse order,
// and the given device must outlive its override.
Riffa_Device_Override::Riffa_Device_Override(Riffa_Device& device)
    : previous_(installed.exchange(&device)) {}

Riffa_Device_Override::~Riffa_Device_Override() { installed.store(previous_); }

}  // namespace Hvxccd
