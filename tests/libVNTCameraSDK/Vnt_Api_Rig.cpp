/*
 * Runs the exported camera functions against simulated hardware. The bus and the camera manager
 * are shared by the whole process, so the constructor empties the bus first, and the destructor
 * closes the cameras before unplugging them. In between, add() plugs a camera, enumerates, finds
 * its ID and opens it.
 */
#include "Vnt_Api_Rig.h"

#include "libVNTCameraSDK/src/CameraApi.h"

Api_Rig::Api_Rig(Sim::Vnt_Sensor_Setup setup) : sensor(setup) {
  Sim::vnt_global_bus().unplug_all();
}

Api_Rig::~Api_Rig() {
  for (const Api_Camera& camera : cameras) VNTCloseCamera(camera.id);
  Sim::vnt_global_bus().unplug_all();
}

Sim::Vnt_Sensor_Setup Api_Rig::default_setup() {
  Sim::Vnt_Sensor_Setup setup;
  setup.config = Sim::vnt_sensor_config(4096, 3000, 0b111, 0b101);
  // Colour types take the last medium they select: Mono8 for RGB24 and RGB32, RGGB for RAW8.
  setup.media_types = {0x01080008, 0x01100010, 0x0110002E, 0x01080009, 0x01080000};
  return setup;
}

Api_Camera& Api_Rig::add(const std::string& serial, const std::string& model,
                         vnt::CameraProperty block, bool open) {
  Sim::Vnt_Identity identity;
  identity.serial = serial;
  identity.product_name = model;
  auto hw = vnt_camera(0x1301, identity, block);
  hw->address = static_cast<uint8_t>(10 + cameras.size());
  Sim::vnt_global_bus().plug(hw);
  // Enumeration has to follow the plug, or the new camera would not be in the list searched below.
  const int count = VNTGetNumOfConnectedCameras();
  Api_Camera camera{hw, 0};
  // The serial identifies the camera, whatever index it was listed at; without a match the ID
  // stays 0.
  for (int i = 0; i < count; ++i) {
    VNT_CAMERA_INFO info;
    if (VNTGetCameraInfo(&info, i) == VNT_SUCCESS && serial == info.SerialNumber)
      camera.id = info.CameraID;
  }
  cameras.push_back(camera);
  if (open) opened = VNTOpenCamera(camera.id);
  // The reference holds only until the next add(), which may reallocate the vector.
  return cameras.back();
}

size_t manager_sessions() {
  vnt::QSCameraMgr* manager = vnt::CameraManagerIfCreated();
  return manager ? manager->SessionCount() : 0;
}
