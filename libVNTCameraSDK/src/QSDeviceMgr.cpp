#include "libVNTCameraSDK/src/QSDeviceMgr.h"

#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {

CQSDeviceMgr::CQSDeviceMgr(std::unique_ptr<CCameraFactory> factory, int32_t period_ms)
    : CDevKeepAliveMgr(period_ms),
      m_factory(factory ? std::move(factory) : std::make_unique<CNoCameraFactory>()) {}

CQSDeviceMgr::~CQSDeviceMgr() {
  KLive_StopThread();
  {
    std::scoped_lock hold(m_devListLock);
    m_devList.clear();
  }
  // Devices go before the factory whose transport they use.
  m_keepLiveDevList.clear();
  m_factory.reset();
}

int CQSDeviceMgr::EnumerateDevices() {
  std::scoped_lock hold(m_devListLock);
  m_devList.clear();
  m_factory->Scan(m_devList);
  return CAMERA_STATUS_SUCCESS;
}

int CQSDeviceMgr::EnumerateDevicesFromFds(int32_t count, const int32_t* fds, const int32_t* ids,
                                          const char* const* paths) {
  std::scoped_lock hold(m_devListLock);
  m_devList.clear();
  m_factory->Scan_withfd(m_devList, count, fds, ids, paths);
  return CAMERA_STATUS_SUCCESS;
}

int32_t CQSDeviceMgr::GetDeviceCount() {
  std::scoped_lock hold(m_devListLock);
  return static_cast<int32_t>(m_devList.size());
}

Device_Ref CQSDeviceMgr::device_at(uint32_t index) {
  std::scoped_lock hold(m_devListLock);
  return index < m_devList.size() ? m_devList[index] : nullptr;
}

int CQSDeviceMgr::AcquireDevice(uint32_t index, Device_Ref& out) {
  std::scoped_lock hold(m_devListLock);
  if (index >= m_devList.size()) return CAMERA_STATUS_PARAMETER_INVALID;
  if (m_devList[index]->GetLinkState() != 0) return CAMERA_STATUS_DEVICE_IS_OPENED;
  out = m_devList[index];
  return CAMERA_STATUS_SUCCESS;
}

int CQSDeviceMgr::GetDeviceInfo(uint32_t index, tDevInfo* info, DeviceMiscInfo* misc) {
  std::scoped_lock hold(m_devListLock);
  const Device_Ref device = device_at(index);
  if (!device) return CAMERA_STATUS_PARAMETER_INVALID;
  return device->GetDeviceInfo(info, misc);
}

bool CQSDeviceMgr::IsDeviceInUse(uint32_t index) {
  std::scoped_lock hold(m_devListLock);
  const Device_Ref device = device_at(index);
  return device && device->GetLinkState() != 0;
}

int CQSDeviceMgr::GetNetConfig(uint32_t index, tNetConfig* out) {
  std::scoped_lock hold(m_devListLock);
  const Device_Ref device = device_at(index);
  return device ? device->GetNetConfig(out) : CAMERA_STATUS_SUCCESS;
}

int CQSDeviceMgr::SetNetConfig(uint32_t index, tNetConfig* config) {
  std::scoped_lock hold(m_devListLock);
  const Device_Ref device = device_at(index);
  return device ? device->SetNetConfig(config) : CAMERA_STATUS_SUCCESS;
}

int CQSDeviceMgr::KLive_init() {
  m_keepLiveDevList.clear();
  std::vector<Device_Ref> found;
  m_factory->Scan(found);
  for (auto& device : found)
    if (device->CheckAlive()) m_keepLiveDevList.push_back(std::move(device));
  return CAMERA_STATUS_SUCCESS;
}

int CQSDeviceMgr::KLive_CheckDevices(std::list<Device_Ref>& devices) {
  m_keepLiveDevList.remove_if([](const Device_Ref& device) { return !device->CheckAlive(); });
  m_factory->ScanDeviceList(m_keepLiveDevList);
  for (const auto& device : m_keepLiveDevList) {
    tDevLinkInfo link{};
    if (device->GetLinkInfo(&link) == CAMERA_STATUS_SUCCESS && link.state == 0)
      devices.push_back(device);
  }
  return CAMERA_STATUS_SUCCESS;
}

int CQSDeviceMgr::KLive_Reset() {
  m_keepLiveDevList.clear();
  return CAMERA_STATUS_SUCCESS;
}

}  // namespace vnt
