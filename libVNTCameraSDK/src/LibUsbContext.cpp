/*
 * Ties the USB library's init and exit to one shared object, runs the idle clients under the lock
 * that guards their list, and keeps duplicates of device descriptors so that the caller's own stay
 * untouched.
 */
#include "libVNTCameraSDK/src/LibUsbContext.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "sdk/usb/Usb_Library.h"

namespace vnt {

std::shared_ptr<CLibUsbContext> CLibUsbContext::Create(int* error) {
  libusb_context* context = nullptr;
  const int status = Orvix::usb_library().init(&context);
  if (error) *error = status;
  if (status != 0) return nullptr;
  return std::make_shared<CLibUsbContext>(Key(), context);
}

CLibUsbContext::~CLibUsbContext() { Orvix::usb_library().exit(m_context); }

void CLibUsbContext::AddIdleClient(CLibUsbIdleClient* client) {
  std::scoped_lock hold(m_idleLock);
  if (std::find(m_idle.begin(), m_idle.end(), client) == m_idle.end()) m_idle.push_back(client);
}

void CLibUsbContext::RemoveIdleClient(CLibUsbIdleClient* client) {
  std::scoped_lock hold(m_idleLock);
  m_idle.erase(std::remove(m_idle.begin(), m_idle.end(), client), m_idle.end());
}

void CLibUsbContext::RunIdleClients() {
  std::scoped_lock hold(m_idleLock);
  // The lock stays held while clients run, which is why removal waits for a turn to end; a client
  // that added or removed itself from UsbIdle would deadlock.
  for (CLibUsbIdleClient* client : m_idle) client->UsbIdle();
}

CLibUsbFdEntry::~CLibUsbFdEntry() {
  if (m_fd >= 0) ::close(m_fd);
}

bool CLibUsbFdEntry::Replace(int fd) {
  // Duplicating first lets a failure return before the kept descriptor is closed.
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return false;
  std::scoped_lock hold(m_lock);
  if (m_fd >= 0) ::close(m_fd);
  m_fd = copy;
  return true;
}

int CLibUsbFdEntry::Duplicate() {
  std::scoped_lock hold(m_lock);
  return m_fd >= 0 ? ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0) : -1;
}

}  // namespace vnt
