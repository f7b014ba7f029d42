#pragma once
// The closed Morane camera library the Helion family runs over. It is not part of the
// program: it is looked up by soname at run time, and a missing library, or one that lacks
// any of the calls below, offers no cameras. Its version call, HelionVersion, is optional: only
// the build information asks it.

#include <cstdint>
#include <memory>
#include <string>

namespace Orvix {

using Helion_Handle = void*;

// The calls as the library exports them (C linkage). Results are 0 on success unless noted.
struct Helion_Library {
  int (*DeviceCount)() = nullptr;
  bool (*DeviceName)(int index, char* name) = nullptr;  // name holds 255 characters
  Helion_Handle (*Connect)(int index) = nullptr;         // null: failure
  int (*Properties)(Helion_Handle, void* record) = nullptr;  // 108-byte record
  int (*Bin)(Helion_Handle, int horizontal, int vertical) = nullptr;
  int (*ColourProperties)(Helion_Handle, int* type, int*, int*, int*, int*) = nullptr;
  int (*CoolingInfo)(Helion_Handle, int* flags, int* level, int* minimum, int* maximum,
                     int* setpoint) = nullptr;
  int (*TemperatureSensorInfo)(Helion_Handle, int sensor, int* value) = nullptr;
  int (*SetPreview)(Helion_Handle, int on) = nullptr;
  int (*OpenShutter)(Helion_Handle) = nullptr;   // non-zero: success
  int (*CloseShutter)(Helion_Handle) = nullptr;  // non-zero: success
  int (*SetCooling)(Helion_Handle, int value) = nullptr;
  int (*SetCoolingPower)(Helion_Handle, int value) = nullptr;
  int (*CoolerWarmUp)(Helion_Handle) = nullptr;
  int (*StartExposureMS)(Helion_Handle, int milliseconds) = nullptr;
  bool (*ImageReady)(Helion_Handle) = nullptr;
  int (*StopExposure)(Helion_Handle) = nullptr;
  int (*CameraState)(Helion_Handle) = nullptr;  // 0 idle, 4 downloading, -1 error
  int (*GetImageData)(Helion_Handle, int* x, int* y, int* width, int* height, int* bin_x,
                      int* bin_y) = nullptr;
  uint16_t* (*ImageBuffer)(Helion_Handle) = nullptr;  // null: failure
  bool (*Disconnect)(Helion_Handle) = nullptr;

  // Every call was found.
  bool complete = false;

  // The library of that soname, loaded once per process and kept loaded; an empty table
  // when it is missing or incomplete.
  static std::shared_ptr<const Helion_Library> load(const std::string& soname);
  static constexpr const char* soname = "libmoranecameras.so";
};

// Name of a library result, "UNDEFINED ERROR" for an unknown one.
std::string helion_result_name(int result);

}  // namespace Orvix
