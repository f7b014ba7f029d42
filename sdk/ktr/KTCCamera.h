#pragma once
// The KTC camera API of the KTR client: result codes, control kinds, image types, Bayer
// patterns, camera modes, exposure states, the records that cross the API, and the calls.
// Every per-camera call takes a camera ID 0-127 and returns a KTCErrorCode.
//
// A camera ID stays bound to one USB position (bus and port path) while the device stays
// there. The enumeration, KTCGetCameraProperty, KTCOpenCamera and KTCCloseCamera share the
// camera table and are called from one thread at a time. Every other call may come from any
// thread at any time: two calls of the same function on one camera run one after the other,
// different calls take turns on the camera object for their work, a reader waiting for a
// frame holds up no other call, and KTCCloseCamera waits for the calls in progress (a reader
// waiting for a frame is woken).

#include <cstdint>

enum KTCErrorCode : int {
  Success = 0,
  InvalidIndex = 1,         // enumeration index out of range
  InvalidId = 2,            // camera ID above 127, or no device assigned to it
  InvalidControlType = 3,   // control index or kind the camera does not have
  CameraClosed = 4,         // the ID has no open camera
  CameraRemoved = 5,        // the device cannot be opened
  InvalidPath = 6,          // dark-frame file cannot be opened
  InvalidFileFormat = 7,    // dark-frame file is not an acceptable BMP
  InvalidSize = 8,          // ROI size or bin refused by the camera
  InvalidImageType = 9,     // image type not 0-3
  OutOfBoundary = 10,       // ROI start position refused by the camera
  Timeout = 11,             // no frame within the wait time
  InvalidSequence = 12,     // camera mode changed while capture runs
  BufferTooSmall = 13,      // caller's buffer smaller than one frame
  VideoModeActive = 14,     // single exposure requested while video capture runs
  ExposureInProgress = 15,  // video capture requested while a single exposure runs
  GeneralError = 16,        // the camera refused or failed the operation
  InvalidMode = 17,         // camera mode not supported by the camera
};

// Control kinds; the text of each is the Name of its control-caps record.
enum KTCControlType : int {
  KTC_GAIN = 0,
  KTC_EXPOSURE = 1,  // microseconds
  KTC_GAMMA = 2,
  KTC_WB_R = 3,
  KTC_WB_B = 4,
  KTC_OFFSET = 5,
  KTC_BANDWIDTH = 6,
  KTC_OVERCLK = 7,
  KTC_TEMPERATURE = 8,  // tenths of a degree Celsius, read-only
  KTC_FLIP = 9,
  KTC_AUTO_EXP_MAX_GAIN = 10,
  KTC_AUTO_EXP_MAX_EXP_MS = 11,
  KTC_AUTO_EXP_TARGET_BRIGHTNESS = 12,
  KTC_HARDWARE_BIN = 13,
  KTC_HIGH_SPEED_MODE = 14,
  KTC_COOLER_POWER_PERC = 15,
  KTC_TARGET_TEMP = 16,
  KTC_COOLER_ON = 17,
  KTC_MONO_BIN = 18,
  KTC_FAN_ON = 19,
  KTC_PATTERN_ADJUST = 20,
  KTC_ANTI_DEW_HEATER = 21,
};

inline constexpr int kKTCControlKinds = 22;

enum KTCImgType : int {
  RAW8 = 0,           // 8-bit sensor data, Bayer mosaic on colour cameras
  RGB24 = 1,          // blue, green, red bytes; colour cameras only
  RAW16 = 2,          // 16-bit sensor data
  Y8 = 3,             // 8-bit luminance; colour cameras only
  KTC_IMG_END = -1,   // ends a list of image types
};

// Colour order of the top-left 2x2 cell.
enum KTCBayerPattern : int {
  KTC_BAYER_RG = 0,
  KTC_BAYER_BG = 1,
  KTC_BAYER_GR = 2,
  KTC_BAYER_GB = 3,
};

// 0 free-running video or single exposure; 1-3 and 4-6 the two families of trigger modes,
// each present only when the camera's FPGA reports it. -1 ends a list of modes.
enum KTCCameraMode : int {
  KTC_MODE_NORMAL = 0,
  KTC_MODE_TRIG_1 = 1,
  KTC_MODE_TRIG_2 = 2,
  KTC_MODE_TRIG_3 = 3,
  KTC_MODE_TRIG_4 = 4,
  KTC_MODE_TRIG_5 = 5,
  KTC_MODE_TRIG_6 = 6,
  KTC_MODE_END = -1,
};

enum KTCExposureStatus : int {
  KTC_EXP_IDLE = 0,
  KTC_EXP_WORKING = 1,
  KTC_EXP_SUCCESS = 2,  // frame ready
  KTC_EXP_FAILED = 3,
};

// The property record of one camera.
struct KTCCameraInfo {
  char ModelName[64];  // NUL-terminated
  int CameraId;
  int64_t MaxHeight;
  int64_t MaxWidth;
  int IsColour;
  int BayerPattern;      // KTCBayerPattern
  int BinFactors[16];    // supported bins, zeros after the last
  int ImageTypes[8];     // RAW8, RGB24, Y8, RAW16 as supported, then -1
  double PixelSizeUm;
  int HasShutter;        // always 0
  int HasST4Port;
  int HasCooler;
  int IsUSB3Host;
  int IsUSB3Camera;
  float ElectronsPerADU;  // at the current gain
  int BitDepth;
  int HasTrigger;
  char Unused[16];
};

// The capability record of one control; callers provide 264 bytes for it.
struct KTCControlCaps {
  char Name[64];
  char Description[128];
  int64_t Max;
  int64_t Min;
  int64_t Default;
  int CanAuto;
  int Writable;
  int Kind;  // KTCControlType
  char Unused[32];
};

static_assert(sizeof(KTCControlCaps) <= 264, "callers provide 264 bytes for a control record");

// The user camera ID kept in the camera's flash, and the camera's serial number: 8 bytes each.
struct KTC_ID {
  unsigned char id[8];
};
struct KTC_SN {
  unsigned char id[8];
};

inline constexpr int kKTCVendor = 0x03C3;
inline constexpr int kKTCMaxCameras = 128;
inline constexpr int kKTCProductIdCount = 102;

// ---- The camera table.
const char* KTCGetSDKVersion();
// Copies the supported product IDs into `ids` (at least 102 elements) when it is not null;
// returns 102.
int KTCGetProductIDs(int* ids);
// Enumerates the USB bus: closes the open cameras that are gone or do not answer, keeps the
// IDs of the cameras at their old positions, gives each new one the lowest free ID; returns
// the number of cameras found. Indexes 0 .. count-1 are valid for KTCGetCameraProperty until
// the next enumeration.
int KTCGetNumOfConnectedCameras();
// The record of the camera at an enumeration index, with its camera ID; the model name
// carries the user ID in parentheses when the camera has one. A camera that is not open is
// opened for the read and closed again.
KTCErrorCode KTCGetCameraProperty(KTCCameraInfo* info, int index);
KTCErrorCode KTCOpenCamera(int id);
KTCErrorCode KTCCloseCamera(int id);

// ---- Per-camera calls.
KTCErrorCode KTCInitCamera(int id);
KTCErrorCode KTCGetCameraPropertyByID(int id, KTCCameraInfo* info);
KTCErrorCode KTCGetNumOfControls(int id, int* count);
KTCErrorCode KTCGetControlCaps(int id, int index, KTCControlCaps* caps);
KTCErrorCode KTCGetControlValue(int id, int kind, int64_t* value, int* auto_flag);
KTCErrorCode KTCSetControlValue(int id, int kind, int64_t value, int auto_flag);
// Width and height in output pixels (after binning); image type a KTCImgType.
KTCErrorCode KTCSetROIFormat(int id, int width, int height, int bin, int image_type);
KTCErrorCode KTCGetROIFormat(int id, int* width, int* height, int* bin, int* image_type);
// Start in binned pixels.
KTCErrorCode KTCSetStartPos(int id, int start_x, int start_y);
KTCErrorCode KTCGetStartPos(int id, int* start_x, int* start_y);
KTCErrorCode KTCGetDroppedFrames(int id, int* dropped);
KTCErrorCode KTCEnableDarkSubtract(int id, const char* bmp_path);
KTCErrorCode KTCDisableDarkSubtract(int id);
KTCErrorCode KTCStartVideoCapture(int id);
KTCErrorCode KTCStopVideoCapture(int id);
// Waits up to `wait_ms` (-1 without limit) for the next frame; the buffer must hold one frame
// of the format last set. The buffer is checked against the frame in the same step as the
// copy: a format enlarged by another thread meanwhile gives 13, never a copy past the buffer.
KTCErrorCode KTCGetVideoData(int id, unsigned char* buffer, int64_t buffer_size, int wait_ms);
KTCErrorCode KTCPulseGuideOn(int id, int direction);
KTCErrorCode KTCPulseGuideOff(int id, int direction);
KTCErrorCode KTCStartExposure(int id, int unused);
KTCErrorCode KTCStopExposure(int id);
KTCErrorCode KTCGetExpStatus(int id, int* status);
KTCErrorCode KTCGetDataAfterExp(int id, unsigned char* buffer, int64_t buffer_size);
KTCErrorCode KTCGetID(int id, KTC_ID* user_id);
KTCErrorCode KTCSetID(int id, KTC_ID user_id);
// The model's four gain and offset reference values, in their order.
KTCErrorCode KTCGetGainOffset(int id, int* reference0, int* reference1, int* reference2,
                              int* reference3);
// `modes` holds at least 8 elements; the list ends with -1.
KTCErrorCode KTCGetCameraSupportMode(int id, int* modes);
KTCErrorCode KTCGetCameraMode(int id, int* mode);
KTCErrorCode KTCSetCameraMode(int id, int mode);
KTCErrorCode KTCSendSoftTrigger(int id, int start);
KTCErrorCode KTCGetSerialNumber(int id, KTC_SN* serial);
KTCErrorCode KTCSetTriggerOutputIOConf(int id, int pin, int pin_high, int64_t delay_us,
                                       int64_t duration_us);
KTCErrorCode KTCGetTriggerOutputIOConf(int id, int pin, int* pin_high, int64_t* delay_us,
                                       int64_t* duration_us);
