#include "sdk/ktr/CKFWDevice.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "sdk/hid/Hid_Library.h"
#include "sdk/ktr/Ktr_Utility.h"

namespace {

constexpr unsigned int kSettleMs = 200;
constexpr uint8_t kReportId = 3;
constexpr uint8_t kReplyId = 1;
constexpr uint8_t kMagic1 = 0x7E, kMagic2 = 0x5A;
constexpr uint8_t kAction = 1, kQuery = 2, kWriteIdentity = 13;
// Action codes.
constexpr uint8_t kMove = 2, kMoveOneWay = 3, kClearError = 15;
// Query codes.
constexpr uint8_t kState = 1, kFirmware = 4, kSerial = 12, kUserId = 13;
// State byte values.
constexpr uint8_t kIdle = 1, kError = 6;

}  // namespace

CKFWDevice::CKFWDevice() {
  Orvix::hid_library().init();
  InitializeCriticalSection(&csDevice);
  bLockAlive = true;
}

CKFWDevice::~CKFWDevice() { Release(); }

bool CKFWDevice::IsOpen() {
  std::scoped_lock lock(csDevice);
  return bOpen;
}

bool CKFWDevice::Open(const char* path) {
  std::scoped_lock lock(csDevice);
  if (bOpen) return true;
  if (!path) return false;
  pHandle = Orvix::hid_library().open_path(path);
  if (!pHandle) return false;
  std::strncpy(szPath.data(), path, szPath.size() - 1);
  szPath.back() = '\0';
  bOpen = true;
  uint8_t reply[kInputReport] = {};
  const uint8_t query[] = {kReportId, kMagic1, kMagic2, kQuery, kFirmware};
  const bool known = SendCmd(query, sizeof query, true, reply) == KFW_Success;
  iTarget = iSlotCount = iLastPosition = kUnknown;
  iErrorCode = 0;
  bTwoWheels = known && reply[4] >= 16;
  bIdentity = known && reply[4] * 100 + reply[5] * 10 + reply[6] > 308;
  return true;
}

void CKFWDevice::Close() {
  if (!bLockAlive) return;
  std::scoped_lock lock(csDevice);
  if (pHandle) Orvix::hid_library().close(pHandle);
  pHandle = nullptr;
  bOpen = false;
}

void CKFWDevice::Release() {
  if (!bLockAlive) return;
  Close();
  bLockAlive = false;
  DeleteCriticalSection(&csDevice);
}

KFWErrorCode CKFWDevice::SendCmd(const uint8_t* command, int count, bool want_reply,
                                 uint8_t* reply) {
  std::scoped_lock lock(csDevice);
  if (!bOpen || !pHandle) return KFW_InvalidId;
  abyOutput.fill(0);
  if (command && count > 0)
    std::memcpy(abyOutput.data(), command, static_cast<size_t>(std::min(count, iOutputLength)));
  Orvix::Hid_Library& hid = Orvix::hid_library();
  errno = 0;
  if (hid.send_feature_report(pHandle, abyOutput.data(), static_cast<size_t>(iOutputLength)) < 0)
    return errno == ENODEV ? KFW_Removed : KFW_GeneralError;
  SleepMs(kSettleMs);
  if (want_reply && reply) {
    std::memset(reply, 0, static_cast<size_t>(iInputLength));
    reply[0] = kReplyId;
    // An unread reply would leave a zero state byte, which reads as busy for ever.
    if (hid.get_feature_report(pHandle, reply, static_cast<size_t>(iInputLength)) < 0)
      return KFW_GeneralError;
  }
  return KFW_Success;
}

KFWErrorCode CKFWDevice::UpdateState() {
  std::scoped_lock lock(csDevice);
  if (!bOpen) return KFW_InvalidId;
  const uint8_t query[] = {kReportId, kMagic1, kMagic2, kQuery, kState};
  KFWErrorCode result = SendCmd(query, sizeof query, true, abyInput.data());
  if (result != KFW_Success) return result;
  if (abyInput[4] == kError) {
    iErrorCode = abyInput[5];
    if (bAutoClear) {
      const uint8_t clear[] = {kReportId, kMagic1, kMagic2, kAction, kClearError};
      result = SendCmd(clear, sizeof clear, false, nullptr);
    }
  } else {
    iErrorCode = 0;
  }
  return result;
}

KFWErrorCode CKFWDevice::GetSlotCount(int* count) {
  std::scoped_lock lock(csDevice);
  if (!bOpen) return KFW_InvalidId;
  if (!count) return KFW_InvalidValue;
  if (const KFWErrorCode result = UpdateState(); result != KFW_Success) return result;
  if (abyInput[4] == 0) return KFW_Moving;
  iSlotCount = bTwoWheels ? abyInput[9] + abyInput[13] - 1 : abyInput[9];
  *count = iSlotCount;
  return KFW_Success;
}

KFWErrorCode CKFWDevice::GetPosition(int* position) {
  std::scoped_lock lock(csDevice);
  if (!bOpen) return KFW_InvalidId;
  if (!position) return KFW_InvalidValue;
  if (const KFWErrorCode result = UpdateState(); result != KFW_Success) return result;
  const auto& in = abyInput;
  const uint8_t state = in[4];
  int found = -1;
  if (state == kIdle) {
    bool consistent = false;
    if (!bTwoWheels) {
      found = in[7] - 1;
      consistent = in[6] == in[7] && in[7] == in[8] && (iTarget < 0 || in[7] == iTarget + 1);
    } else {
      const int a = in[8], b = in[12];
      if (a == 1 && b == 1) found = 0;
      else if (a == 1) found = in[9] + b - 2;
      else if (b == 1) found = a - 1;
      else found = 0;
      consistent = in[6] == in[7] && in[7] == in[8] && in[10] == in[11] && in[11] == in[12] &&
                   (iTarget < 0 || found == iTarget);
    }
    if (!consistent) {
      if (iResendCount < iResendLimit) {
        ++iResendCount;
        MoveTo(iTarget, false);
        *position = -1;
        return KFW_Success;
      }
      iResendCount = 0;
      *position = bTwoWheels ? in[7] : in[7] - 1;
      return KFW_ErrorState;
    }
    iResendCount = 0;
  }
  *position = found;
  if (found < 0) return state == kError ? KFW_ErrorState : KFW_Success;
  iLastPosition = found;
  return KFW_Success;
}

KFWErrorCode CKFWDevice::MoveTo(int slot, bool requested_by_api) {
  std::scoped_lock lock(csDevice);
  if (!bOpen) return KFW_InvalidId;
  if (slot < 0 || (iSlotCount > 0 && slot >= iSlotCount)) return KFW_InvalidValue;
  if (const KFWErrorCode result = UpdateState(); result != KFW_Success) return result;
  const uint8_t state = abyInput[4];
  if (bAutoClear && state == kError) return KFW_ErrorState;
  if (state != kIdle) return KFW_Moving;
  int send = slot;
  if (requested_by_api) {
    if (iSlotCount <= 0) return KFW_GeneralError;
    if (iSlotCount > 6 && bUnidirectional && !bTwoWheels) {
      if (iLastPosition < 0) return KFW_GeneralError;
      int distance = slot - iLastPosition;
      if (distance < 0) distance += iSlotCount;
      // A long way round goes by its midpoint; the position polls then send it on.
      if (distance > 5) {
        send = slot - distance / 2;
        if (send < 0) send += iSlotCount;
      }
    }
  }
  iTarget = slot;
  if (requested_by_api) iResendCount = 0;
  const uint8_t move[] = {kReportId, kMagic1, kMagic2, kAction,
                          bUnidirectional ? kMoveOneWay : kMove, static_cast<uint8_t>(send + 1)};
  const KFWErrorCode result = SendCmd(move, sizeof move, false, nullptr);
  if (result == KFW_Success) SleepMs(kSettleMs);
  return result;
}

KFWErrorCode CKFWDevice::GetErrorCode(int* code) {
  std::scoped_lock lock(csDevice);
  if (!bOpen) return KFW_InvalidId;
  if (!code) return KFW_InvalidValue;
  *code = iErrorCode;
  return KFW_Success;
}

KFWErrorCode CKFWDevice::GetSerialNumber(uint8_t* serial, int length) {
  std::scoped_lock lock(csDevice);
  if (!serial || length < 0) return KFW_InvalidValue;
  const size_t n = static_cast<size_t>(std::min(length, 8));
  std::memset(serial, 0, n);
  if (!bIdentity) return KFW_NotSupported;
  uint8_t reply[kInputReport] = {};
  const uint8_t query[] = {kReportId, kMagic1, kMagic2, kQuery, kSerial};
  if (const KFWErrorCode result = SendCmd(query, sizeof query, true, reply); result != KFW_Success) {
    std::memset(serial, 0, n);
    return result;
  }
  const uint8_t* r = reply;  // r[4]..r[15]
  const uint8_t unpacked[8] = {
      static_cast<uint8_t>((r[4] << 4) + r[5]),          static_cast<uint8_t>((r[6] << 4) + r[7]),
      static_cast<uint8_t>((r[8] << 4) + r[9]),          static_cast<uint8_t>((r[10] << 4) + (r[11] >> 4)),
      static_cast<uint8_t>((r[11] << 4) + (r[12] >> 4)), static_cast<uint8_t>((r[12] << 4) + (r[13] >> 4)),
      static_cast<uint8_t>((r[13] << 4) + (r[14] >> 4)), static_cast<uint8_t>((r[14] << 4) + r[15]),
  };
  std::memcpy(serial, unpacked, n);
  return KFW_Success;
}

KFWErrorCode CKFWDevice::GetID(uint8_t* id, int length) {
  std::scoped_lock lock(csDevice);
  if (!id || length < 0) return KFW_InvalidValue;
  const size_t n = static_cast<size_t>(std::min(length, kInputReport - 4));
  std::memset(id, 0, n);
  if (!bIdentity) return KFW_NotSupported;
  uint8_t reply[kInputReport] = {};
  const uint8_t query[] = {kReportId, kMagic1, kMagic2, kQuery, kUserId};
  const KFWErrorCode result = SendCmd(query, sizeof query, true, reply);
  std::memset(id, 0, n);
  if (result == KFW_Success) std::memcpy(id, reply + 4, n);
  SleepMs(100);
  return result;
}

KFWErrorCode CKFWDevice::SetID(const uint8_t id[8]) {
  std::scoped_lock lock(csDevice);
  if (!id) return KFW_InvalidValue;
  if (!bIdentity) return KFW_NotSupported;
  uint8_t report[kOutputReport] = {kReportId, kMagic1, kMagic2, kWriteIdentity};
  std::memcpy(report + 4, id, 8);
  return SendCmd(report, sizeof report, false, nullptr);
}

void CKFWDevice::SetUnidirectional(bool on) {
  std::scoped_lock lock(csDevice);
  bUnidirectional = on;
}

bool CKFWDevice::Unidirectional() {
  std::scoped_lock lock(csDevice);
  return bUnidirectional;
}

void CKFWDevice::SetMaxRetries(int retries) {
  std::scoped_lock lock(csDevice);
  iResendLimit = retries;
}

void CKFWDevice::SetAutoClear(bool on) {
  std::scoped_lock lock(csDevice);
  bAutoClear = on;
}
