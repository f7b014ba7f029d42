/*
 * Builds one camera finder out of the USB and GigE transports and lets callers swap how it is
 * made. The composite's scans run each transport through one shared helper, so their devices
 * gather in the caller's list. The maker is held in an atomic pointer that is replaced or read
 * whole.
 */
#include "libVNTCameraSDK/src/CameraFactory.h"

#include <atomic>

#include "libVNTCameraSDK/src/GigeCameraFactory.h"
#include "libVNTCameraSDK/src/LibUsbCameraFactory.h"

namespace vnt {
namespace {

std::unique_ptr<CCameraFactory> make_builtin_factory() {
  std::vector<std::unique_ptr<CCameraFactory>> transports;
  transports.push_back(std::make_unique<CLibUsbCameraFactory>());
  transports.push_back(std::make_unique<CGigeCameraFactory>());
  return std::make_unique<CCompositeCameraFactory>(std::move(transports));
}

std::atomic<Camera_Factory_Maker> factory_maker{&make_builtin_factory};

// A failing transport doesn't stop the others: with statuses -13 and 0 the result is -13, yet the
// second transport's cameras are in the list.
template <typename Scan>
int scan_all(const std::vector<std::unique_ptr<CCameraFactory>>& factories, Scan&& scan) {
  int first_failure = 0;
  for (const auto& factory : factories) {
    const int status = scan(*factory);
    if (status != 0 && first_failure == 0) first_failure = status;
  }
  return first_failure;
}

}  // namespace

int CCompositeCameraFactory::Scan(std::vector<Device_Ref>& devices) {
  return scan_all(m_factories, [&](CCameraFactory& f) { return f.Scan(devices); });
}

int CCompositeCameraFactory::ScanDeviceList(std::list<Device_Ref>& devices) {
  return scan_all(m_factories, [&](CCameraFactory& f) { return f.ScanDeviceList(devices); });
}

int CCompositeCameraFactory::Scan_withfd(std::vector<Device_Ref>& devices, int32_t count,
                                         const int32_t* fds, const int32_t* ids,
                                         const char* const* paths) {
  return scan_all(m_factories,
                  [&](CCameraFactory& f) { return f.Scan_withfd(devices, count, fds, ids, paths); });
}

std::unique_ptr<CCameraFactory> MakeCameraFactory() { return factory_maker.load()(); }

Camera_Factory_Maker SetCameraFactoryMaker(Camera_Factory_Maker maker) {
  // Null is swapped for the built-in maker before the exchange, so the pointer MakeCameraFactory
  // calls is never null.
  return factory_maker.exchange(maker ? maker : &make_builtin_factory);
}

}  // namespace vnt
