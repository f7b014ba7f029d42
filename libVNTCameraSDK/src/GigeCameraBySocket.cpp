/*
 * Supplies the socket-based stream receiver for a GigE camera, and adds a link value derived from
 * the serial number to the base class's device information.
 */
#include "libVNTCameraSDK/src/GigeCameraBySocket.h"

#include <cstring>
#include <string>

#include "libVNTCameraSDK/src/GVSPReceiverBySocket.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {

std::unique_ptr<CGVSPReceiver> CGigeCameraBySocket::CreateGvspReceiver(
    const QMComponent::Address* stream_address) {
  return std::make_unique<CGVSPReceiverBySocket>(this, stream_address);
}

int CGigeCameraBySocket::GetDeviceInfo(tDevInfo* info, DeviceMiscInfo* misc) {
  const int status = CGigeCamera::GetDeviceInfo(info, misc);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  const std::string_view serial = field_text(info->serialNumber);
  const std::string tail(serial.substr(serial.size() > 2 ? serial.size() - 2 : 0));
  uint32_t value = 0;
  // Parsing stops at the first character that is not a hex digit and keeps what came before: a
  // tail of "3F" gives 63, "1G" gives 1, and "G1" or an empty serial gives 0.
  for (const char c : tail) {
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) break;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  info->linkValue = value;
  return CAMERA_STATUS_SUCCESS;
}

}  // namespace vnt
