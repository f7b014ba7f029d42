/*
 * Finds the camera library's calls at run time and hands them out as one shared table of function
 * pointers. load keeps a table for each soname behind a mutex and has open_library build it on the
 * first request. open_library marks the table complete when all the symbols were found. In the
 * other cases the caller gets an empty table, not a null pointer, so complete has to be tested
 * before a call is made through it.
 */
#include "camera/helion/Helion_Library.h"

#include <dlfcn.h>

#include <array>
#include <map>
#include <mutex>

#include "app/Log_Line.h"

namespace Orvix {

namespace {

template <class Function>
bool resolve(void* library, const char* symbol, Function& target) {
  // The pointer type is deduced from the table member, and dlsym knows nothing of signatures, so
  // the declarations in the header must match the library exactly.
  target = reinterpret_cast<Function>(::dlsym(library, symbol));
  return target != nullptr;
}

std::shared_ptr<const Helion_Library> open_library(const std::string& soname) {
  auto table = std::make_shared<Helion_Library>();
  // Kept loaded for the life of the process: the table's pointers point into it.
  void* library = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return table;
  Helion_Library& t = *table;
  bool all = true;
  all &= resolve(library, "HelionDeviceCount", t.DeviceCount);
  all &= resolve(library, "HelionDeviceName", t.DeviceName);
  all &= resolve(library, "HelionConnect", t.Connect);
  all &= resolve(library, "HelionProperties", t.Properties);
  all &= resolve(library, "HelionBin", t.Bin);
  all &= resolve(library, "HelionColourProperties", t.ColourProperties);
  all &= resolve(library, "HelionCoolingInfo", t.CoolingInfo);
  all &= resolve(library, "HelionTemperatureSensorInfo", t.TemperatureSensorInfo);
  all &= resolve(library, "HelionSetPreview", t.SetPreview);
  all &= resolve(library, "HelionOpenShutter", t.OpenShutter);
  all &= resolve(library, "HelionCloseShutter", t.CloseShutter);
  all &= resolve(library, "HelionSetCooling", t.SetCooling);
  all &= resolve(library, "HelionSetCoolingPower", t.SetCoolingPower);
  all &= resolve(library, "HelionCoolerWarmUp", t.CoolerWarmUp);
  all &= resolve(library, "HelionStartExposureMS", t.StartExposureMS);
  all &= resolve(library, "HelionImageReady", t.ImageReady);
  all &= resolve(library, "HelionStopExposure", t.StopExposure);
  all &= resolve(library, "HelionCameraState", t.CameraState);
  all &= resolve(library, "HelionGetImageData", t.GetImageData);
  all &= resolve(library, "HelionImageBuffer", t.ImageBuffer);
  all &= resolve(library, "HelionDisconnect", t.Disconnect);
  if (!all) {
    log_line("[MORANE_HELION] The camera library lacks calls the program needs", 31);
    // A fresh table replaces the partly filled one, so that a caller does not find some calls set
    // and others null.
    return std::make_shared<Helion_Library>();
  }
  t.complete = true;
  return table;
}

}  // namespace

std::shared_ptr<const Helion_Library> Helion_Library::load(const std::string& soname) {
  static std::mutex lock;
  static std::map<std::string, std::shared_ptr<const Helion_Library>> loaded;
  std::lock_guard guard(lock);
  // A new name gets a null entry here, which is then filled. The empty table of a failed load is
  // stored as well, so a missing library is not looked for again in this process.
  auto& entry = loaded[soname];
  if (!entry) entry = open_library(soname);
  return entry;
}

std::string helion_result_name(int result) {
  static constexpr std::array<const char*, 8> names = {
      "HELION_OK",           "HELION_INVALID_PARAMETER", "HELION_NOT_CONNECTED",
      "HELION_NOT_IMPLEMENTED", "HELION_NO_RESPONSE",   "HELION_INVALID_FUNCTION",
      "HELION_NOT_INITIALISED", "HELION_OPERATION_FAILED"};
  // Results 0 to 7 index the table, so 2 gives "HELION_NOT_CONNECTED", while 8 or -1 falls through
  // to the text below.
  if (result >= 0 && result < static_cast<int>(names.size())) return names[static_cast<size_t>(result)];
  return "UNDEFINED ERROR";
}

}  // namespace Orvix
