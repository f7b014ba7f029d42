#pragma once
// The process-wide camera manager behind the call layer: the enumerated devices, and the
// sessions it created and not yet destroyed, in creation order.

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

#include "libVNTCameraSDK/src/CameraControl.h"
#include "libVNTCameraSDK/src/QSDeviceMgr.h"

namespace vnt {

// What CameraGetDeviceInfo reports of one enumerated camera.
struct tCameraDevInfo {
  tDevInfo info;
  int32_t inUse;  // 1 when the device reports that it is in use
};

class QSCameraMgr : public CQSDeviceMgr {
 public:
  // Built with the library's camera factory and the keep-alive period of 500 ms.
  QSCameraMgr();
  QSCameraMgr(std::unique_ptr<CCameraFactory> factory, int32_t period_ms);
  // Destroys the sessions still in the camera list.
  ~QSCameraMgr() override;

  // -16 and a count of 0 when no camera is attached.
  int CameraEnumerateDevice(int32_t* count);
  int CameraEnumerateDeviceFromOpenedDevList(int32_t* count, int32_t number, const int32_t* fds,
                                             const int32_t* ids, const char* const* paths);
  // -6 for an index at or beyond the count, or a null record (then left untouched).
  int CameraGetDeviceInfo(int32_t index, tCameraDevInfo* record);
  int CameraInit(CameraControl** out, int32_t index);
  int CameraInitEx(CameraControl** out, int32_t index, int32_t naming_mode, int32_t group);
  int CameraInitByName(CameraControl** out, const char* friendly_name);
  int CameraInitBySN(CameraControl** out, const char* serial);
  // -6 for a null session or one the manager does not hold.
  int CameraDevUnInit(CameraControl* session);
  int CameraGetNetConfigBySN(const char* serial, tNetConfig* out);
  int CameraSetNetConfigBySN(const char* serial, tNetConfig* config);

  // 4 and above: the display conversion may use its byte-shuffle path.
  int32_t ProcessorFeatureLevel() const { return m_featureLevel; }
  size_t SessionCount();

 private:
  enum class Match { friendly_name, serial };
  // The first enumerated index whose name or serial equals the text, or -1.
  int32_t find_index(Match match, const char* text);
  // Initialises a new session on the device, without the camera-list lock unless the
  // caller holds it; null unless the result is 0, -58 or -51 (device parameters missing).
  std::unique_ptr<CameraControl> init_session(const Device_Ref& device, int32_t naming_mode,
                                              int32_t group, int& status);

  int32_t m_featureLevel = 6;
  std::recursive_mutex m_camListLock;
  std::list<std::unique_ptr<CameraControl>> m_camList;
};

}  // namespace vnt
