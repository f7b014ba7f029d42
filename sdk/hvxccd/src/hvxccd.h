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

// Frames. The caller's frame buffer holds GetHVXCCDMemLength bytes. Guarded calls answer
// 0xFFFFFFFF for a handle no slot holds and, unless said otherwise, for a camera that is not
// open.
uint32_t GetHVXCCDChipInfo(hvxccd_handle* handle, double* chip_width_mm, double* chip_height_mm,
                           uint32_t* image_width, uint32_t* image_height, double* pixel_width_um,
                           double* pixel_height_um, uint32_t* bits);
uint32_t GetHVXCCDEffectiveArea(hvxccd_handle* handle, uint32_t* x, uint32_t* y, uint32_t* width,
                                uint32_t* height);
uint32_t GetHVXCCDOverScanArea(hvxccd_handle* handle, uint32_t* x, uint32_t* y, uint32_t* width,
                               uint32_t* height);
uint32_t SetHVXCCDResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize);
// The size of the frames the camera delivers for the region, bins, depth and mode set last,
// after its own rounding of the region: 0 with the size; 0xFFFFFFFF where the camera does
// not tell it (its frames come at the region set) and for a handle no slot holds.
uint32_t GetHVXCCDFrameSize(hvxccd_handle* handle, uint32_t* width, uint32_t* height);
uint32_t SetHVXCCDBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin);
uint32_t SetHVXCCDBitsMode(hvxccd_handle* handle, uint32_t bits);
// 0, or 65535 for a camera without a Bayer pattern; 0 for a camera that is not open.
uint32_t SetHVXCCDDebayerOnOff(hvxccd_handle* handle, uint8_t on);
uint32_t GetHVXCCDMemLength(hvxccd_handle* handle);
// 0, HVXCCD_READ_DIRECTLY (read the frame at once), another camera result or 0xFFFFFFFF.
uint32_t ExpHVXCCDSingleFrame(hvxccd_handle* handle);
// Waits for the exposure, discards the camera's bad frames and leaves the last frame read in
// `buffer`. Ends (0xFFFFFFFF) when the camera is cancelled, closed, unplugged or lost.
uint32_t GetHVXCCDSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height,
                              uint32_t* bpp, uint32_t* channels, uint8_t* buffer);
uint32_t CancelHVXCCDExposing(hvxccd_handle* handle);
uint32_t CancelHVXCCDExposingAndReadout(hvxccd_handle* handle);
uint32_t BeginHVXCCDLive(hvxccd_handle* handle);
// 0 with a frame; 0xFFFFFFFF while none is ready.
uint32_t GetHVXCCDLiveFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height,
                            uint32_t* bpp, uint32_t* channels, uint8_t* buffer);
// Ends live mode; 0 for a handle no slot holds.
uint32_t StopHVXCCDLive(hvxccd_handle* handle);
// Percent of the exposure still to run; 0 for a camera not open or without exposure control.
uint32_t GetHVXCCDExposureRemaining(hvxccd_handle* handle);
double GetHVXCCDReadingProgress(hvxccd_handle* handle);
// 16-bit samples to 8 bits between a black and a white point.
void Bits16ToBits8(hvxccd_handle* handle, const uint8_t* source, uint8_t* destination,
                   uint32_t width, uint32_t height, uint16_t black, uint16_t white);
void HistInfo192x130(hvxccd_handle* handle, uint32_t a, uint32_t b, void* p1, void* p2);
// Transfers the live engine keeps in flight: `count` held to 512..4096.
void SetHVXCCDBufferNumber(uint32_t count);
uint32_t GetHVXCCDBufferNumber();

// The data callback: (handle, event, result or table, information) with the events 9503
// (live frame 10004, live stop 10005), 9504 (single frame 10012, failed 10011), 9505/9506
// (controls of a camera just opened), 9509 (no camera any more) and 10001 (camera lost,
// with its id). Mode 2 (also for 0) gives events only; any other mode hands frame requests
// to delivery threads, which read into the caller's buffer and call back.
typedef uint64_t (*HVXCCD_DataCallBack)(hvxccd_handle* handle, uint64_t event, uint64_t result,
                                        void* info);
uint32_t RegisterDataCallBack(HVXCCD_DataCallBack callback, uint32_t mode);
// Ends the delivery threads.
void StopCamSendThreads();

// Auxiliary calls: each forwards to the camera object behind the slot guard (0xFFFFFFFF for
// a handle no slot holds; for a camera not open 0xFFFFFFFF, or 0 where noted).
uint32_t ControlHVXCCDTemp(hvxccd_handle* handle, double target);
uint32_t ControlHVXCCDGuide(hvxccd_handle* handle, uint32_t direction, uint16_t duration);
uint32_t GetHVXCCDCFWStatus(hvxccd_handle* handle, char* status);
uint32_t IsHVXCCDCFWPlugged(hvxccd_handle* handle);
uint32_t SendOrder2HVXCCDCFW(hvxccd_handle* handle, char* order, uint32_t length);
uint32_t GetHVXCCDTrigerModeNumber(hvxccd_handle* handle, uint32_t* number);
uint32_t GetHVXCCDTrigerModeName(hvxccd_handle* handle, uint32_t index, char* name);
uint32_t SetHVXCCDTrigerInterface(hvxccd_handle* handle, uint32_t interface);
uint32_t SetHVXCCDTrigerMode(hvxccd_handle* handle, uint32_t mode);
uint32_t SetHVXCCDTrigerFunction(hvxccd_handle* handle, uint8_t on);
uint32_t EnableHVXCCDTrigerOut(hvxccd_handle* handle);
uint32_t SendSoftTriger2HVXCCDCam(hvxccd_handle* handle);
uint32_t SetHVXCCDTrigerFilterOnOff(hvxccd_handle* handle, uint8_t on);
uint32_t SetHVXCCDTrigerFilterExposure(hvxccd_handle* handle, uint32_t time);
uint32_t SetHVXCCDTwoChannelCombineParameter(hvxccd_handle* handle, double x, double ah,
                                             double bh, double al, double bl);
uint32_t GetHVXCCDFocusArea(hvxccd_handle* handle, uint32_t* x, uint32_t* y, uint32_t* width,
                            uint32_t* height);
uint32_t SetHVXCCDFocusSetting(hvxccd_handle* handle, uint32_t x, uint32_t y);
uint32_t SetHVXCCDZorovUroSerialParam(hvxccd_handle* handle, uint32_t option);
uint32_t HVXCCDZorovUroSerialTX(hvxccd_handle* handle, const char* bytes, uint32_t length);
uint32_t HVXCCDZorovUroSerialRX(hvxccd_handle* handle, char* buffer);
uint32_t HVXCCDZorovUroOledOnOff(hvxccd_handle* handle, uint8_t on);
uint32_t SetHVXCCDZorovUroOledBrightness(hvxccd_handle* handle, uint8_t brightness);
uint32_t SendFourLine2HVXCCDZorovUroOled(hvxccd_handle* handle, char* line1, char* line2,
                                         char* line3, char* line4);
uint32_t SendTwoLine2HVXCCDZorovUroOled(hvxccd_handle* handle, char* line1, char* line2);
uint32_t SendOneLine2HVXCCDZorovUroOled(hvxccd_handle* handle, char* line);
uint32_t GetHVXCCDCameraStatus(hvxccd_handle* handle, uint8_t* status);
uint32_t GetHVXCCDShutterStatus(hvxccd_handle* handle);
uint32_t ControlHVXCCDShutter(hvxccd_handle* handle, uint8_t state);
uint32_t GetHVXCCDHumidity(hvxccd_handle* handle, double* humidity);
uint32_t GetHVXCCDPressure(hvxccd_handle* handle, double* pressure);
uint32_t HVXCCDI2CTwoWrite(hvxccd_handle* handle, uint16_t reg, uint16_t value);
// The register's value (16 bits); 0 for a handle no slot holds or a camera not open.
uint32_t HVXCCDI2CTwoRead(hvxccd_handle* handle, uint16_t reg);
uint32_t HVXCCDI2C_Write(hvxccd_handle* handle, uint8_t request, uint16_t value, uint16_t index,
                         uint8_t* data, uint16_t length);
// Narrowed to 16 bits; 0 for a camera not open.
uint32_t HVXCCDI2C_Read(hvxccd_handle* handle, uint8_t request, uint16_t value, uint16_t index,
                        uint8_t* data, uint16_t length);
uint32_t SetHVXCCDFineTone(hvxccd_handle* handle, uint8_t a, uint8_t b, uint8_t c, uint8_t d);
// Narrowed; 0 for a handle no slot holds or a camera not open.
uint32_t TestHVXCCDPIDParas(hvxccd_handle* handle, double proportion, double integral,
                            double derivative);
uint32_t HVXCCDPcieRecv(hvxccd_handle* handle, uint8_t* buffer, uint32_t length,
                        uint32_t* received);
uint32_t GetHVXCCDPcieDDRNum(hvxccd_handle* handle);
// Read modes: narrowed results, 0 for a camera not open.
uint32_t GetHVXCCDNumberOfReadModes(hvxccd_handle* handle, uint32_t* number);
uint32_t GetHVXCCDReadModeResolution(hvxccd_handle* handle, uint32_t mode, uint32_t* width,
                                     uint32_t* height);
uint32_t GetHVXCCDReadModeName(hvxccd_handle* handle, uint32_t mode, char* name);
uint32_t SetHVXCCDReadMode(hvxccd_handle* handle, uint32_t mode);
uint32_t GetHVXCCDReadMode(hvxccd_handle* handle, uint32_t* mode);
uint32_t SetHVXCCDBurstModeStartEnd(hvxccd_handle* handle, uint16_t start, uint16_t end);
uint32_t EnableHVXCCDBurstCountFun(hvxccd_handle* handle, uint8_t on);
uint32_t EnableHVXCCDBurstMode(hvxccd_handle* handle, uint8_t on);
uint32_t ResetHVXCCDFrameCounter(hvxccd_handle* handle);
uint32_t SetHVXCCDBurstIDLE(hvxccd_handle* handle);
uint32_t ReleaseHVXCCDBurstIDLE(hvxccd_handle* handle);
uint32_t SetHVXCCDBurstModePatchNumber(hvxccd_handle* handle, uint32_t number);
uint32_t SetHVXCCDEnableLiveModeAntiRBI(hvxccd_handle* handle, uint32_t on);
uint32_t SetHVXCCDWriteFPGA(hvxccd_handle* handle, uint8_t number, uint8_t reg, uint8_t value);
uint32_t SetHVXCCDWriteCMOS(hvxccd_handle* handle, uint8_t number, uint16_t reg, uint16_t value);
uint32_t SetHVXCCDAdvancedCommand(hvxccd_handle* handle, uint32_t command, uint32_t* p1,
                                  uint32_t* p2, uint32_t* p3);
uint32_t EnableHVXCCDImageOSD(hvxccd_handle* handle, uint32_t on);
uint32_t GetHVXCCDPreciseExposureInfo(hvxccd_handle* handle, uint32_t* pixel_period_ps,
                                      uint32_t* line_period_ns, uint32_t* frame_period_us,
                                      uint32_t* clocks_per_line);
uint32_t GetHVXCCDRollingShutterEndOffset(hvxccd_handle* handle, uint32_t row, double* offset);
// The camera type code (narrowed); 0 for a camera not open.
uint32_t GetHVXCCDType(hvxccd_handle* handle);
uint32_t DownloadFX3FirmWare(uint16_t vid, uint16_t pid, const char* path);
// Raw vendor requests (narrowed; 0 for a camera not open).
uint32_t HVXCCDVendRequestWrite(hvxccd_handle* handle, uint8_t request, uint16_t value,
                                uint16_t index, uint32_t length, uint8_t* data);
uint32_t HVXCCDVendRequestRead(hvxccd_handle* handle, uint8_t request, uint16_t value,
                               uint16_t index, uint32_t length, uint8_t* data);
// One bulk transfer of a USB camera; 0 without a transfer for other links.
uint32_t HVXCCDReadUSB_SYNC(hvxccd_handle* handle, uint8_t endpoint, uint32_t length,
                            uint8_t* buffer, uint32_t timeout_ms);
// One bulk transfer; a failure on a camera that left the bus stops its reads and reports
// event 10001.
uint32_t HVXCCDLibusbBulkTransfer(hvxccd_handle* handle, uint8_t endpoint, uint8_t* buffer,
                                  uint32_t length, uint32_t* transferred, uint32_t timeout_ms);
// The GPS timing unit.
uint32_t SetHVXCCDGPSVCOXFreq(hvxccd_handle* handle, uint16_t frequency);
void SetHVXCCDGPSLedCalMode(hvxccd_handle* handle, uint8_t mode);
void SetHVXCCDGPSLedCal(hvxccd_handle* handle, uint32_t position, uint8_t width);
void SetHVXCCDGPSPOSA(hvxccd_handle* handle, uint8_t edge, uint32_t position, uint8_t width);
void SetHVXCCDGPSPOSB(hvxccd_handle* handle, uint8_t edge, uint32_t position, uint8_t width);
uint32_t SetHVXCCDGPSMasterSlave(hvxccd_handle* handle, uint8_t mode);
void SetHVXCCDGPSSlaveModeParameter(hvxccd_handle* handle, uint32_t a, uint32_t b, uint32_t c,
                                    uint32_t d, uint32_t e);
// Read modes of a camera found but not opened yet.
uint32_t GetReadModesNumber(const char* id, uint32_t* count);
uint32_t GetReadModeName(const char* id, uint32_t mode, char* name);
// Opens the camera, sets its stream and read mode, initialises it and its bit depth; starts
// live mode for stream mode 1. 0xFFFFFFFF for an unknown id, read mode or stream mode.
uint32_t resetDev(const char* id, uint32_t read_mode, uint8_t stream_mode, hvxccd_handle* handle,
                  uint32_t* width, uint32_t* height, uint32_t bit_depth);
void HVXCCDSensorPhaseReTrain(hvxccd_handle* handle);
// Page 1 of the camera's configuration flash (64 bytes) and its edits; the debug block.
void HVXCCDReadInitConfigFlash(hvxccd_handle* handle, uint8_t* buffer);
void HVXCCDEraseInitConfigFlash(hvxccd_handle* handle);
void HVXCCDResetFlashULVOError(hvxccd_handle* handle);
void HVXCCDTestFlashULVOError(hvxccd_handle* handle);
void HVXCCDSetFlashInitPWM(hvxccd_handle* handle, uint8_t pwm);
void HVXCCDGetDebugDataD3(hvxccd_handle* handle, uint8_t* buffer);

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
