#pragma once
// One opened KFW filter wheel: a HID device reached with feature reports only. A command is a
// 16-byte output report (report ID 3, 0x7E 0x5A, request type, code, arguments); a query's
// answer is the 17-byte input report (report ID 1) read 200 ms later, its data from byte 4.
// The object keeps the wheel's state as last read and implements moving with re-sends, the
// one-way moving mode and the identity commands.
//
// Every exchange with the wheel holds the device lock, across the settle time, so a poll and
// a move from two threads take turns; it is recursive, since GetPosition re-sends a move
// while it holds it.

#include <hidapi.h>

#include <array>
#include <cstdint>

#include "sdk/ktr/CriticalSection.h"
#include "sdk/ktr/KFWWheelAPI.h"

class CKFWDevice {
 public:
  static constexpr int kOutputReport = 16;
  static constexpr int kInputReport = 17;
  static constexpr int kUnknown = -99;

  CKFWDevice();
  ~CKFWDevice();
  CKFWDevice(const CKFWDevice&) = delete;
  CKFWDevice& operator=(const CKFWDevice&) = delete;

  // Opens the hidraw path and reads the firmware version once.
  bool Open(const char* path);
  void Close();
  // Before deletion: closes and lets go of the device lock.
  void Release();

  // Sends `count` command bytes (at most 16, over a zeroed report); with a reply wanted and a
  // buffer given, reads the 17-byte input report into it after the settle time. 0; 2 not open;
  // 4 the wheel was unplugged; 7 any other failure, a failed reply read included.
  KFWErrorCode SendCmd(const uint8_t* command, int count, bool want_reply, uint8_t* reply);
  // The state query into the input buffer; a reported error is kept and, with auto-clear,
  // cleared on the wheel.
  KFWErrorCode UpdateState();
  KFWErrorCode GetSlotCount(int* count);
  KFWErrorCode GetPosition(int* position);
  KFWErrorCode MoveTo(int slot, bool requested_by_api);
  KFWErrorCode GetErrorCode(int* code);
  KFWErrorCode GetSerialNumber(uint8_t* serial, int length);
  KFWErrorCode GetID(uint8_t* id, int length);
  KFWErrorCode SetID(const uint8_t id[8]);

  void SetUnidirectional(bool on);
  bool Unidirectional();
  void SetMaxRetries(int retries);
  void SetAutoClear(bool on);

  bool IsOpen();
  // The hidraw path it was opened with.
  const char* Path() const { return szPath.data(); }

 private:
  hid_device* pHandle = nullptr;
  CriticalSection csDevice;
  bool bLockAlive = false;
  int iOutputLength = kOutputReport;
  int iInputLength = kInputReport;
  std::array<uint8_t, 128> abyInput{};   // the last state reply
  std::array<uint8_t, 128> abyOutput{};
  std::array<char, 512> szPath{};
  bool bOpen = false;
  bool bUnidirectional = false;
  int iSlotCount = kUnknown;
  int iResendCount = 0;
  int iResendLimit = 3;
  bool bTwoWheels = false;  // firmware major 16 or more: two wheels behind one device
  bool bAutoClear = true;
  int iTarget = kUnknown;
  int iErrorCode = 0;
  int iLastPosition = kUnknown;
  bool bIdentity = false;  // firmware above 3.0.8: ID and serial-number commands
};
