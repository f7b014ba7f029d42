#pragma once
// Cameras for the exported functions: simulated cameras plugged into the global bus that the
// process-wide camera manager scans, each enumerated, bound to its camera ID and opened, in a
// working folder of their own; the rig closes and unplugs them when it ends.

#include <memory>
#include <string>
#include <vector>

#include "Vnt_Session_Rig.h"
#include "libVNTCameraSDK/VNTCameraSDK/VNTCameraSDK.h"

struct Api_Camera {
  std::shared_ptr<Sim::Sim_Vnt_Hardware> hw;
  int id = 0;
};

struct Api_Rig {
  explicit Api_Rig(Sim::Vnt_Sensor_Setup setup = default_setup());
  ~Api_Rig();
  Api_Rig(const Api_Rig&) = delete;
  Api_Rig& operator=(const Api_Rig&) = delete;

  // A 4096 x 3000 colour sensor with 8-, 12- and 16-bit Bayer, mono and RGGB media types.
  static Sim::Vnt_Sensor_Setup default_setup();

  // Plugs a camera, enumerates and binds its ID; opens it unless told otherwise, with the
  // result in `opened`.
  Api_Camera& add(const std::string& serial, const std::string& model,
                  vnt::CameraProperty block = Sim::vnt_property_block(), bool open = true);

  Working_Folder folder;
  Sim::Sim_Vnt_Sensor_Registration sensor;
  std::vector<Api_Camera> cameras;
  VNT_ERROR_CODE opened = VNT_SUCCESS;
};

// Sessions the process-wide camera manager holds.
size_t manager_sessions();
