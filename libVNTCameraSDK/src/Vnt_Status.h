#pragma once
// Internal status codes of the VNT library: 0 success, negative values failures. They never
// leave the library; the exported API maps them to VNT_ERROR_CODE values.

namespace vnt {

constexpr int CAMERA_STATUS_SUCCESS = 0;
constexpr int CAMERA_STATUS_FAILED = -1;             // general failure
constexpr int CAMERA_STATUS_NOT_SUPPORTED = -4;      // the device lacks the operation
constexpr int CAMERA_STATUS_NOT_INITIALIZED = -5;    // session not initialised
constexpr int CAMERA_STATUS_PARAMETER_INVALID = -6;  // bad argument or not allowed now
constexpr int CAMERA_STATUS_VALUE_TOO_LARGE = -7;    // value beyond a 24-bit register
constexpr int CAMERA_STATUS_TIME_OUT = -12;          // no frame within the wait
constexpr int CAMERA_STATUS_COMM_ERROR = -13;        // vendor request failed, factory unusable
constexpr int CAMERA_STATUS_NO_DEVICE_FOUND = -16;   // enumeration found no camera
constexpr int CAMERA_STATUS_DEVICE_IS_OPENED = -18;  // the device reports itself in use
constexpr int CAMERA_STATUS_FILE_OPEN_FAILED = -22;  // file cannot be opened
constexpr int CAMERA_STATUS_FILE_NOT_READ = -23;     // file cannot be opened for reading
constexpr int CAMERA_STATUS_DEVICE_LOST = -38;
constexpr int CAMERA_STATUS_WRONG_CAMERA_FILE = -40;   // parameter file of another camera
constexpr int CAMERA_STATUS_NO_TRIGGER = -50;          // frame no emulated trigger asked for
constexpr int CAMERA_STATUS_PARAMS_NOT_WRITTEN = -51;  // device parameters not written
constexpr int CAMERA_STATUS_DEVICE_OPEN_FAILED = -52;  // device or stored record not opened
constexpr int CAMERA_STATUS_STREAM_FAILED = -53;       // stream set-up or sensor set-up failed
constexpr int CAMERA_STATUS_NOT_OPENED = -56;          // transport not open
constexpr int CAMERA_STATUS_NO_SENSOR_DRIVER = -57;
constexpr int CAMERA_STATUS_PARAMS_INVALID = -58;  // stored parameter block not valid
constexpr int CAMERA_STATUS_NO_FPGA_IMAGE = -59;   // no FPGA image for the sensor type

}  // namespace vnt
