#pragma once
// The KFW filter-wheel API of the KTR client: flat calls over wheel IDs 0-127, each bound to
// one hidraw path while the wheel stays plugged in. Every call but the enumeration and the
// version texts returns a KFWErrorCode.
//
// Threads: the enumeration, KFWOpen, KFWClose and KFWGetProperty share the wheel table and
// are called from one thread at a time. Every other call may come from any thread; each holds
// only its own lock group of the wheel, so a position poll and a move run side by side (the
// wheel's device lock orders their exchanges), and KFWClose waits for the calls in progress.

#include <cstdint>

enum KFWErrorCode : int {
  KFW_Success = 0,
  KFW_InvalidIndex = 1,  // enumeration index out of range, or no wheel ID for it
  KFW_InvalidId = 2,     // wheel ID above 127 or not assigned; also a device that is not open
  KFW_InvalidValue = 3,  // slot outside the wheel, or a null pointer for a value
  KFW_Removed = 4,       // the wheel cannot be opened or was unplugged
  KFW_Moving = 5,        // the wheel is busy
  KFW_ErrorState = 6,    // the wheel reports its error state, or a move did not arrive
  KFW_GeneralError = 7,  // any other failure
  KFW_NotSupported = 8,  // the wheel's firmware (3.0.8 or older) lacks the identity commands
  KFW_Closed = 9,        // the wheel ID has no open device
};

// The property record of one wheel.
struct KFWInfo {
  int WheelId;
  char WheelName[64];  // "KFW", then "(<user ID>)" when the wheel carries one
  int SlotCount;       // 0 until the wheel is open
};

// The 8-byte user ID of a wheel.
struct KFW_ID {
  unsigned char id[8];
};

inline constexpr int kKFWVendor = 0x03C3;
inline constexpr int kKFWMaxWheels = 128;

const char* KFWGetSDKVersion();
const char* KFWGetLibVersion();
// Fills the two product IDs when `ids` is not null; returns 2.
int KFWGetProductIDs(int* ids);
// Enumerates the wheels: closes the ones unplugged, gives each new one a free ID; the count.
int KFWGetNum();
KFWErrorCode KFWGetID(int index, int* id);
KFWErrorCode KFWGetProperty(int id, KFWInfo* info);
KFWErrorCode KFWOpen(int id);
KFWErrorCode KFWClose(int id);
// The 0-based slot, or -1 while the wheel moves.
KFWErrorCode KFWGetPosition(int id, int* position);
KFWErrorCode KFWSetPosition(int id, int slot);
KFWErrorCode KFWSetDirection(int id, int unidirectional);
KFWErrorCode KFWGetDirection(int id, unsigned char* unidirectional);
KFWErrorCode KFWSendCommand(int id, const unsigned char* command, int count, int want_reply,
                            unsigned char reply[17]);
KFWErrorCode KFWSetMaxRetries(int id, int retries);
KFWErrorCode KFWCalibrate(int id);
KFWErrorCode KFWSetAutoClearError(int id, int on);
KFWErrorCode KFWGetErrorCode(int id, int* code);
KFWErrorCode KFWGetFirmwareVersion(int id, unsigned char* major, unsigned char* minor,
                                   unsigned char* build);
KFWErrorCode KFWGetSerialNumber(int id, unsigned char serial[8]);
KFWErrorCode KFWSetID(int id, KFW_ID user_id);
