#pragma once
// The flat API of the HVXCCD camera client: start and release, version numbers, the time
// stamp, firmware and FPGA versions, and the switches of the log.
//
// A camera is named by the handle the API hands out; every call maps it to one of the ten
// camera slots and fails with HVXCCD_RESULT_FAIL for a handle that no slot holds. Results
// are 32-bit codes: 0 success, 0xFFFFFFFF failure. No exception leaves the API.

#include <cstdint>
#include <functional>
#include <string>

struct libusb_device_handle;
// For a USB camera its open device handle.
typedef struct libusb_device_handle hvxccd_handle;

constexpr uint32_t HVXCCD_RESULT_OK = 0;
constexpr uint32_t HVXCCD_RESULT_FAIL = 0xFFFFFFFF;
constexpr uint32_t HVXCCD_READ_DIRECTLY = 0x2001;

// Settings and capabilities of a camera.
enum CONTROL_ID : uint32_t {
  CONTROL_BRIGHTNESS = 0,
  CONTROL_CONTRAST = 1,
  CONTROL_WBRED = 2,
  CONTROL_WBBLUE = 3,
  CONTROL_WBGREEN = 4,
  CONTROL_GAMMA = 5,
  CONTROL_GAIN = 6,
  CONTROL_OFFSET = 7,
  CONTROL_EXPOSETIME = 8,
  CONTROL_SPEED = 9,
  CONTROL_BITSMODE = 10,
  CONTROL_USBTRAFFIC = 12,
  CONTROL_ROWNOISE = 13,
  CONTROL_COOLTEMP = 14,
  CONTROL_COOLPWM = 15,
  CONTROL_SETCOOLPWM = 16,
  CONTROL_CFWPORT = 17,
  CONTROL_COOLTARGETTEMP = 18,
  CAM_GUIDERPORT = 19,
  CAM_COLOR = 20,
  CAM_BIN1X1MODE = 21,
  CAM_BIN2X2MODE = 22,
  CAM_BIN3X3MODE = 23,
  CAM_BIN4X4MODE = 24,
  CAM_FEATURE26 = 26,
  CAM_FEATURE31 = 31,
  CAM_CHIPTEMPSENSOR = 32,
  CAM_FEATURE34 = 34,
  CAM_FEATURE35 = 35,
  CONTROL_GPS = 36,
  CONTROL_IGNOREOVERSCAN = 37,
  CONTROL_AUTOWHITEBALANCE = 38,
  CONTROL_AUTOGAIN = 39,
  CONTROL_AMPV = 41,
  CONTROL_VCAM = 42,
  CONTROL_VIEWMODE = 43,
  CAM_CFWSLOTSNUM = 44,
  CONTROL_DDR = 48,
  CONTROL_LPMODE = 49,
  CONTROL_GUIDEMODE = 50,
  CAM_DDRBUFFERCAP = 51,
  CONTROL_EXTRAVALUE = 52,
  CONTROL_ACTUALBITS = 55,
  CONTROL_VALUE56 = 56,
  CAM_FEATURE57 = 57,
  CAM_LIVEMODE = 58,
  CAM_FEATURE59 = 59,
  CAM_FEATURE60 = 60,
  CONTROL_HUMIDITY = 62,
  CONTROL_PRESSURE = 63,
  CONTROL_VACUUMPUMP = 64,
  CONTROL_CHAMBERCYCLEPUMP = 65,
  CAM_FEATURE66 = 66,
  CAM_Sensor_ULVO_Status = 67,
  CAM_SENSORPHASERETRAIN = 68,
  CAM_INITCONFIGFLASH = 69,
  CAM_FEATURE70 = 70,
  CAM_FEATURE71 = 71,
  CAM_FEATURE72 = 72,
};
constexpr uint32_t kControlIdCount = 73;

// Starts the client once per process; later calls only log that they skip. Returns 0.
uint32_t InitHVXCCDResource();
// Releases every camera and the bus contexts, only when "hvxccd.ini" asks for it
// ([debug] force_release) and no camera is open. Returns 0.
uint32_t ReleaseHVXCCDResource();
// Finding and opening cameras. A scan looks at the bus only after the start or a plug
// event asked for it; otherwise it recounts the table. Returns the number of cameras found.
uint32_t ScanHVXCCD();
// The id of the camera at list position 0..9 into `id` (32 bytes, terminated).
uint32_t GetHVXCCDId(uint32_t position, char* id);
// The model name of an id: the id up to its last "-".
uint32_t GetHVXCCDModel(const char* id, char* model);
// The camera's handle, or null. A second open of an open camera gives the same handle.
hvxccd_handle* OpenHVXCCD(const char* id);
// 0 single frames, 1 live video.
uint32_t SetHVXCCDStreamMode(hvxccd_handle* handle, uint8_t mode);
uint32_t InitHVXCCD(hvxccd_handle* handle);
// Anything but 0xFFFFFFFF means the camera has the control.
uint32_t IsHVXCCDControlAvailable(hvxccd_handle* handle, CONTROL_ID id);
uint32_t CloseHVXCCD(hvxccd_handle* handle);
// 0 empty, 1 unplugged, 2 found, 3 open; 1 for an id no slot holds.
uint32_t GetCameraStatusFromID(const char* id);
// 1 when the camera runs at USB 3 SuperSpeed.
uint32_t GetCameraIsSuperSpeedFromID(const char* id);
uint32_t test_USB_handle(const char* id);

// Controls. Values travel as doubles; a failure is 0xFFFFFFFF (Get: 4294967295.0).
uint32_t SetHVXCCDParam(hvxccd_handle* handle, CONTROL_ID id, double value);
double GetHVXCCDParam(hvxccd_handle* handle, CONTROL_ID id);
uint32_t GetHVXCCDParamMinMaxStep(hvxccd_handle* handle, CONTROL_ID id, double* min,
                                  double* max, double* step);

// Ends live mode; 0 for a handle no slot holds.
uint32_t StopHVXCCDLive(hvxccd_handle* handle);
uint32_t CancelHVXCCDExposingAndReadout(hvxccd_handle* handle);

// Host callbacks, called on the plug listener's thread (the arrival callback also on the
// thread that starts the client, once per camera found then). Registering replaces the
// previous callback; null switches it off.
typedef void (*HVXCCD_PnpEvent)();
typedef void (*HVXCCD_PnpEventId)(char* id);
typedef void (*HVXCCD_DataEvent)(uintptr_t first, uintptr_t second);
void RegisterPnpEvent(HVXCCD_PnpEvent callback);
void RegisterPnpEventIn(HVXCCD_PnpEventId callback);
void RegisterPnpEventOut(HVXCCD_PnpEventId callback);
void RegisterDataEventSingle(HVXCCD_DataEvent callback);
void RegisterDataEventLive(HVXCCD_DataEvent callback);
void RegisterDataEventException(HVXCCD_PnpEvent callback);

// Firmware for devices that have none: loads the matching file from `folder` into the first
// such device on the bus. 0 when a device took its firmware, 0xFFFFFFFF when none was found,
// else the loader's (negative) code.
uint32_t OSXInitHVXCCDFirmware(const char* folder);
// Firmware held in memory is not offered here: both answer 0xFFFFFFFF.
uint32_t OSXInitHVXCCDFirmwareArray();
uint32_t OSXInitHVXCCDAndroidFirmwareArray();

// 21, 9, 10, 19.
uint32_t GetHVXCCDSDKVersion(uint32_t* year, uint32_t* month, uint32_t* day, uint32_t* subday);
// 11368.
uint32_t GetHVXCCDSDKBuildVersion();
// The camera's 10-byte firmware record: year in the high nibble of byte 0, month in its
// low nibble, day in byte 1.
uint32_t GetHVXCCDFWVersion(hvxccd_handle* handle, uint8_t* buf);
uint32_t GetHVXCCDFPGAVersion(hvxccd_handle* handle, uint8_t fpga, uint8_t* buf);
uint32_t SetHVXCCDSingleFrameTimeOut(hvxccd_handle* handle, uint32_t time);
// The local time as "%Y-%m-%d %H:%M:%S:mmm", in a text of the calling thread that its next
// call overwrites.
char* GetTimeStamp();
// Cameras are found through plug events; this only logs so.
void SetHVXCCDAutoDetectCamera(uint8_t enable);

// Log switches. The level keeps the low 8 bits of its argument.
void SetHVXCCDLogLevel(uint32_t level);
void EnableHVXCCDMessage(uint8_t enable);
void EnableHVXCCDMessageTest(uint8_t enable);
void EnableHVXCCDLogFile(uint8_t enable);
// Every log line that passes the level goes to `sink` too; an empty function switches it
// off. The sink is called under the log's lock: it must not log or replace itself.
void SetHVXCCDLogSink(std::function<void(const std::string&)> sink);
// Logs `text` as it is: conversions in it are not interpreted.
void WriteHVXCCDLogText(const char* text);
