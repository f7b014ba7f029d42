#pragma once
// The per-camera session. The camera manager creates one for each camera it opens and keeps
// it until the camera is closed; it is the keep-alive client of a camera that was lost.

#include <cstdint>

#include "libVNTCameraSDK/src/DevKeepAliveMgr.h"

namespace vnt {

class CameraControl : public CDevKeepAliveObj {
 public:
  explicit CameraControl(CDevKeepAliveMgr* keep_alive) : m_keepAlive(keep_alive) {}
  ~CameraControl() override = default;
  CameraControl(const CameraControl&) = delete;
  CameraControl& operator=(const CameraControl&) = delete;

  // Attaches the device and opens its stream with the chosen parameter set. This build has
  // no stream, frame pool or settings for a session, so no session can be initialised: the
  // answer is -4 and the manager keeps nothing.
  int CameraInit(const Device_Ref& device, int32_t naming_mode, int32_t group);

  CDevKeepAliveMgr* keep_alive_manager() const { return m_keepAlive; }

 private:
  CDevKeepAliveMgr* m_keepAlive;
};

}  // namespace vnt
