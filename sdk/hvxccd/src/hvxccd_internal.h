#pragma once
// Process-wide state and inner steps of the client that the API unit shares with the other
// units and the tests; not part of the API.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>

#include "sdk/hvxccd/src/hvxccd.h"

struct libusb_context;

// The API unit's source file as its entry lines name it.
inline constexpr const char* kHvxccdApiFile = "src/hvxccd.cpp";

// Set once the client has been started.
extern std::atomic<uint8_t> StartFlag;
// The next scan looks at the bus again (not only at the table).
extern std::atomic<uint8_t> deepScanRequest;
// The bus contexts: one for the scan and the open, one for the plug listener.
extern std::atomic<libusb_context*> libhvxccd_context;
extern std::atomic<libusb_context*> hotplug_context;

uint32_t InitHVXCCDResourceInside();
uint32_t ReleaseHVXCCDResourceinside();
// Releases one slot's camera (used when a camera is unplugged).
uint32_t ReleaseHVXCCDResourceOne(uint32_t index);

// The plug listener: started by the start, ended by the release. Not part of this build
// yet: nothing is started.
bool hvxccd_startPnpThread();
void hvxccd_stopPnpThread();
// Reports every camera in the table to the arrival callback.
void call_pnp_event_device_in_all_list();
// Hands an event to the host's registered data callback; 0xFFFFFFFF while none is
// registered.
uint64_t dataCallBack(hvxccd_handle* handle, uint64_t event, uint64_t result, void* info);

// "%Y-%m-%d %H:%M:%S:mmm" of a wall-clock time, into `text`.
void hvxccd_formatTimeStamp(const timespec& when, char* text, size_t size);

// Brings the process back to the state before the first start, for tests: every camera
// released and its threads ended, the contexts closed, all switches at their initial values.
void hvxccd_internalReset();
