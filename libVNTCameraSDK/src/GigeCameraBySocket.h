#pragma once
// The GigE device the discovery makes: the stream comes through the socket receiver.

#include <memory>

#include "libVNTCameraSDK/src/GigeCamera.h"

namespace vnt {

class CGigeCameraBySocket : public CGigeCamera {
 public:
  using CGigeCamera::CGigeCamera;

  std::unique_ptr<CGVSPReceiver> CreateGvspReceiver(
      const QMComponent::Address* stream_address) override;
  // The camera's information, with the field before the serial number set to the last two
  // characters of the serial read as a hexadecimal number.
  int GetDeviceInfo(tDevInfo* info, DeviceMiscInfo* misc) override;
};

}  // namespace vnt
