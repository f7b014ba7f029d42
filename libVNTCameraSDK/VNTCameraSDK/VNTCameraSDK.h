#pragma once
// Exported C API of the VNT camera SDK library. Cameras are addressed by a camera ID that
// `VNTGetCameraInfo` binds to the camera's serial number for the life of the process. Every
// record below belongs to the caller and is filled by the library; the layouts are those of
// x86-64 Linux (little-endian, 64-bit long, natural alignment) and are part of the interface.

#ifdef __cplusplus
extern "C" {
#endif

#define VNT_API __attribute__((visibility("default")))

typedef enum VNT_ERROR_CODE {
  VNT_SUCCESS = 0,
  VNT_ERROR_INVALID_INDEX = 1,
  VNT_ERROR_INVALID_ID = 2,
  VNT_ERROR_INVALID_CONTROL_TYPE = 3,
  VNT_ERROR_CAMERA_CLOSED = 4,
  VNT_ERROR_CAMERA_REMOVED = 5,
  VNT_ERROR_INVALID_PATH = 6,
  VNT_ERROR_INVALID_FILEFORMAT = 7,
  VNT_ERROR_INVALID_SIZE = 8,
  VNT_ERROR_INVALID_IMGTYPE = 9,
  VNT_ERROR_OUTOF_BOUNDARY = 10,
  VNT_ERROR_TIMEOUT = 11,
  VNT_ERROR_INVALID_SEQUENCE = 12,
  VNT_ERROR_BUFFER_TOO_SMALL = 13,
  VNT_ERROR_VIDEO_MODE_ACTIVE = 14,
  VNT_ERROR_EXPOSURE_IN_PROGRESS = 15,
  VNT_ERROR_GENERAL_ERROR = 16,
  VNT_ERROR_INVALID_MODE = 17,
  VNT_ERROR_INVALID_GUIDE_DIRECTION = 18,
  VNT_ERROR_UNKNOWN_MODEL = 19,
  VNT_ERROR_END = 20
} VNT_ERROR_CODE;

typedef enum VNT_BAYER_PATTERN {
  VNT_BAYER_RG = 0,  // RGGB
  VNT_BAYER_BG = 1,  // BGGR
  VNT_BAYER_GR = 2,  // GRBG
  VNT_BAYER_GB = 3   // GBRG
} VNT_BAYER_PATTERN;

typedef enum VNT_IMG_TYPE {
  VNT_IMG_RAW8 = 0,
  VNT_IMG_RAW10 = 1,
  VNT_IMG_RAW12 = 2,
  VNT_IMG_RAW14 = 3,
  VNT_IMG_RAW16 = 4,
  VNT_IMG_Y8 = 5,
  VNT_IMG_Y10 = 6,
  VNT_IMG_Y12 = 7,
  VNT_IMG_Y14 = 8,
  VNT_IMG_Y16 = 9,
  VNT_IMG_RGB24 = 10,
  VNT_IMG_RGB32 = 11,
  VNT_IMG_END = -1
} VNT_IMG_TYPE;

typedef enum VNT_CONTROL_TYPE {
  VNT_GAIN = 0,
  VNT_EXPOSURE = 1,
  VNT_GAMMA = 2,
  VNT_GAMMA_CONTRAST = 3,
  VNT_WB_R = 4,
  VNT_WB_G = 5,
  VNT_WB_B = 6,
  VNT_FLIP = 7,
  VNT_FRAME_SPEED = 8,
  VNT_CONTRAST = 9,
  VNT_SHARPNESS = 10,
  VNT_SATURATION = 11,
  VNT_AUTO_EXPOSURE_TARGET = 12,
  VNT_OFFSET = 13,
  VNT_COOLER = 14,
  VNT_TARGET_TEMPERATURE = 15,
  VNT_TEMPERATURE = 16,
  VNT_COOLER_POWER = 17
} VNT_CONTROL_TYPE;

typedef enum VNT_CAMERA_MODE {
  VNT_MODE_NORMAL = 0,
  VNT_MODE_TRIG_SOFT = 1,
  VNT_MODE_TRIG_RISE_EDGE = 2,
  VNT_MODE_TRIG_FALL_EDGE = 3,
  VNT_MODE_TRIG_DOUBLE_EDGE = 4,
  VNT_MODE_TRIG_HIGH_LEVEL = 5,
  VNT_MODE_TRIG_LOW_LEVEL = 6,
  VNT_MODE_END = -1
} VNT_CAMERA_MODE;

typedef enum VNT_GUIDE_DIRECTION {
  VNT_GUIDE_NORTH = 0,
  VNT_GUIDE_SOUTH = 1,
  VNT_GUIDE_EAST = 2,
  VNT_GUIDE_WEST = 3
} VNT_GUIDE_DIRECTION;

typedef struct VNT_CAMERA_INFO {
  char FriendlyName[32];
  char SerialNumber[32];
  char PortType[32];
  unsigned int DeviceID;
  int CameraID;
} VNT_CAMERA_INFO;

typedef struct VNT_CAMERA_PROPERTY {
  long MaxHeight;
  long MaxWidth;
  int IsColorCam;
  int BayerPattern;
  int SupportedBins[16];
  int SupportedVideoFormat[8];
  int MaxBitDepth;
  int IsTriggerCam;
} VNT_CAMERA_PROPERTY;

typedef struct VNT_CONTROL_CAPS {
  char Name[64];
  char Description[128];
  long MaxValue;
  long MinValue;
  long DefaultValue;
  int IsAutoSupported;
  int IsWritable;
  int ControlType;
  char Unused[32];  // never written by the library
} VNT_CONTROL_CAPS;

typedef struct VNT_SUPPORTED_MODE {
  int SupportedCameraMode[16];
} VNT_SUPPORTED_MODE;

typedef struct VNT_SERIAL_NUMBER {
  unsigned char SN[32];
} VNT_SERIAL_NUMBER;

// Enumeration and identity.
VNT_API int VNTGetNumOfConnectedCameras(void);
VNT_API VNT_ERROR_CODE VNTGetCameraInfo(VNT_CAMERA_INFO* info, int index);
VNT_API const char* VNTGetSDKVersion(void);

// Opening and closing. The calls may come from several threads: a close waits for the calls
// in flight on that camera, and from its start every further call on the ID answers
// VNT_ERROR_INVALID_ID until the camera is opened again.
VNT_API VNT_ERROR_CODE VNTOpenCamera(int cameraID);
VNT_API VNT_ERROR_CODE VNTCloseCamera(int cameraID);

// Properties and controls.
VNT_API VNT_ERROR_CODE VNTGetCameraProperty(int cameraID, VNT_CAMERA_PROPERTY* prop);
VNT_API VNT_ERROR_CODE VNTGetCameraSupportMode(int cameraID, VNT_SUPPORTED_MODE* mode);
VNT_API VNT_ERROR_CODE VNTGetNumOfControls(int cameraID, int* count);
VNT_API VNT_ERROR_CODE VNTGetControlCaps(int cameraID, int index, VNT_CONTROL_CAPS* caps);
VNT_API VNT_ERROR_CODE VNTGetControlValue(int cameraID, int controlType, long* value, int* isAuto);
VNT_API VNT_ERROR_CODE VNTSetControlValue(int cameraID, int controlType, long value, int isAuto);
VNT_API VNT_ERROR_CODE VNTWhiteBalanceOnce(int cameraID);

// Format and region of interest.
VNT_API VNT_ERROR_CODE VNTGetOutputImageType(int cameraID, int* type);
VNT_API VNT_ERROR_CODE VNTSetOutputImageType(int cameraID, int type);
VNT_API VNT_ERROR_CODE VNTSetROIFormat(int cameraID, int startX, int startY, int width, int height,
                                       int bin);
VNT_API VNT_ERROR_CODE VNTGetROIFormat(int cameraID, int* startX, int* startY, int* width,
                                       int* height, int* bin);

// Streaming.
VNT_API VNT_ERROR_CODE VNTStartVideoCapture(int cameraID);
VNT_API VNT_ERROR_CODE VNTStopVideoCapture(int cameraID);
VNT_API VNT_ERROR_CODE VNTGetVideoData(int cameraID, unsigned char* buffer, long bufferSize,
                                       int waitMs);
VNT_API VNT_ERROR_CODE VNTGetDroppedFrames(int cameraID, int* dropped);

// Trigger modes, lines and guiding.
VNT_API VNT_ERROR_CODE VNTSetCameraMode(int cameraID, int mode);
VNT_API VNT_ERROR_CODE VNTGetCameraMode(int cameraID, int* mode);
VNT_API VNT_ERROR_CODE VNTSendSoftTrigger(int cameraID);
VNT_API VNT_ERROR_CODE VNTSetTriggerOutputIOConf(int cameraID, int pin, int pinHigh, long delay,
                                                 long duration);
VNT_API VNT_ERROR_CODE VNTGetTriggerOutputIOConf(int cameraID, int pin, int* pinHigh, long* delay,
                                                 long* duration);
VNT_API VNT_ERROR_CODE VNTPulseGuide(int cameraID, int direction, int duration);
VNT_API VNT_ERROR_CODE VNTCanPulseGuide(int cameraID, int* canGuide);
VNT_API VNT_ERROR_CODE VNTGetSensorPixelSize(int cameraID, float* pixelSizeUm);
VNT_API VNT_ERROR_CODE VNTGetSerialNumber(int cameraID, VNT_SERIAL_NUMBER* sn);
VNT_API VNT_ERROR_CODE VNTSetAutoSaveParam(int cameraID, int enable);

#ifdef __cplusplus
}
#endif
