#pragma once
// Process-wide state and inner steps of the client that the API unit shares with the other
// units and the tests; not part of the API.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "sdk/hvxccd/src/hvxccd.h"
#include "sdk/hvxccd/src/hvxccd_log.h"

struct libusb_context;
struct libusb_device;
class HVXBASE;
class PcieCameraLink;
class PcieChannel;


// The API unit's source file as its entry lines name it.
inline constexpr const char* kHvxccdApiFile = "src/hvxccd.cpp";

// The entry line of an API function: "|HVXCCD|src/hvxccd.cpp|<function> start".
inline void hvxccd_entry(const char* function) {
  hvxccd_log(4, "|HVXCCD|%s|%s start", kHvxccdApiFile, function);
}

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

// The plug listener: started by the start (false when no thread could be made); the start
// waits until it has registered its callbacks or given up. The release wakes it and joins it.
bool hvxccd_startPnpThread();
void hvxccd_waitPnpThreadReady();
void hvxccd_stopPnpThread();
// Reports every camera in the table to the arrival callback.
void call_pnp_event_device_in_all_list();
// The host callbacks, each logging whether one is registered.
void pnpEvent();
void pnpEventIn(char* id);
void pnpEventOut(char* id);
void dataEventSingle(uintptr_t first, uintptr_t second);
void dataEventLive(uintptr_t first, uintptr_t second);
void dataEventError();
// Forgets every host callback (internal reset).
void hvxccd_resetPnpCallbacks();

// Serialises bus scans with each other and with the handling of an unplug.
extern std::mutex scanMutex;
// Serialises opens and closes; the handling of an unplug holds it around its close.
extern std::recursive_mutex openCloseMutex;
uint32_t ScanHVXCCDInside();
void ScanHVXCCDPCIE();
uint32_t getValidCameraNumber();
uint32_t nextFreeSlot();
// Clears the id of every removed slot (status 1) whose id is `id`, except slot `keep`.
void removeDuplicateId(const char* id, uint32_t keep);
// Appends the camera's serial text to `id` (cut to its first 16 characters first).
uint32_t GetIdFromUSBCam(hvxccd_handle* handle, char* id);
uint32_t CheckFX3FWVersion(uint32_t index, uint32_t year, uint32_t month, uint32_t day);
uint32_t CheckFX2FWVersion(uint32_t index, uint32_t year, uint32_t month, uint32_t day);
// Forces the [user_config] settings on a camera just opened.
void doUserConfig(hvxccd_handle* handle);

// The serial text of 16 serial bytes: the first hexadecimal digit of bytes 0 to 14, then
// byte 15 whole.
std::string hvxccd_serialText(const uint8_t (&serial)[16]);
// The serial text of a bus position: the bus and each port as two hexadecimal digits, padded
// with "XX" to 16 characters; "XXXXXXXXXXXXXXXX" without a port chain.
std::string hvxccd_busLocationText(uint8_t bus, const uint8_t* ports, int port_count);
// "B:%d-P:%d-D:%d" of a bus device.
std::string hvxccd_busPath(libusb_device* device);

// Camera type code of a slot whose device is open (`pid` set); 0xFFFFFFFF when unknown.
uint32_t HVXCCDSeriesMatch(uint32_t index, hvxccd_handle* handle);
uint32_t HVX5IIISeriesMatch(hvxccd_handle* handle, uint32_t mainseries);
uint32_t HVX5IISeriesMatch(hvxccd_handle* handle);
uint32_t DEDAVUZ5SeriesMatch(hvxccd_handle* handle);
// The known-device table: 1 when (vid, pid) is a camera with firmware, resp. without.
uint8_t isConfiguredHVXCCD(uint16_t vid, uint16_t pid);
uint8_t isUnconfiguredHVXCCD(uint16_t vid, uint16_t pid);
// 1 (and the ids in the slot) when the device is a camera with firmware.
uint8_t LibusbIsHVXCCD(uint32_t index, libusb_device* device);
uint8_t DeviceIsLIBUSBHVXCCD(uint32_t index, libusb_device* device);
uint8_t DeviceIsCYUSBHVXCCD();
uint8_t claimSlotByVidPid(uint16_t vid, uint16_t pid);

// Makes the camera object of a camera type in slot `index`, with its id prefix and frame
// queue; 0, or 0xFFFFFFFF when the type has no class or the queue cannot be had.
uint32_t InitHVXCCDClass(uint32_t camera_type, uint32_t index);

namespace Hvxccd {

// For tests: while it lives, the model factory asks `maker` first for the object of a
// camera type; a null answer builds the type's own class.
using Model_Maker = std::function<std::unique_ptr<HVXBASE>(uint32_t camera_type)>;
class Model_Factory_Override {
 public:
  explicit Model_Factory_Override(Model_Maker maker);
  ~Model_Factory_Override();
  Model_Factory_Override(const Model_Factory_Override&) = delete;
  Model_Factory_Override& operator=(const Model_Factory_Override&) = delete;

 private:
  Model_Maker previous_;
};

}  // namespace Hvxccd
// Hands an event to the host's registered data callback; 0xFFFFFFFF while none is
// registered.
uint64_t dataCallBack(hvxccd_handle* handle, uint64_t event, uint64_t result, void* info);
// Forgets the data callback (internal reset).
void hvxccd_unregisterDataCallBack();
// Ends the delivery threads (StopCamSendThreads without its log line).
void hvxccd_stopDeliveryThreads();

// The frame reads behind the API calls, also run by the delivery threads.
uint32_t GetHVXCCDSingleFrameInternal(hvxccd_handle* handle, uint32_t* width, uint32_t* height,
                                      uint32_t* bpp, uint32_t* channels, uint8_t* buffer);
uint32_t GetHVXCCDLiveFrameInternal(hvxccd_handle* handle, uint32_t* width, uint32_t* height,
                                    uint32_t* bpp, uint32_t* channels, uint8_t* buffer);
// The delivery threads' bodies, on one slot each; they end when StopCamSendThreads is called.
uint32_t CamSendSingleImageThread(uint32_t index);
uint32_t CamSendLiveImageThread(uint32_t index);

// The PCIe half of identification and scan.
uint32_t HVXCCDPCIESeriesMatch(uint32_t index, PcieCameraLink* link);
uint8_t DeviceIsPCIEHVXCCD(uint32_t index, uint16_t vid, uint16_t pid);
int32_t CheckPCIECamara(PcieCameraLink* link, PcieChannel* card);
int32_t CheckPCIEDevice(PcieChannel* channel, int32_t card);
uint32_t GetIdFromPCIECam(PcieCameraLink* link, char* id);

// "%Y-%m-%d %H:%M:%S:mmm" of a wall-clock time, into `text`.
void hvxccd_formatTimeStamp(const timespec& when, char* text, size_t size);

// Brings the process back to the state before the first start, for tests: every camera
// released and its threads ended, the contexts closed, all switches at their initial values.
void hvxccd_internalReset();
