/*
 * Sets up a private camera manager over a simulated bus with one camera, and opens and closes
 * sessions on it. The order is fixed: the sensor is registered, the camera plugged, the manager
 * created and the bus enumerated before open() asks for camera 0.
 */
#include "Vnt_Session_Rig.h"

namespace {

constexpr int32_t kFastPeriodMs = 3;

}  // namespace

Rig_Options::Rig_Options() { sensor.config = Sim::vnt_sensor_config(1280, 960, 0b111, 0b1); }

Session_Rig::Session_Rig(Rig_Options options) {
  sensor = std::make_unique<Sim::Sim_Vnt_Sensor_Registration>(options.sensor);
  // Makes the camera report the sensor registered above, overriding the type in the caller's
  // identity.
  options.identity.sensor_type = options.sensor.type;
  hardware = vnt_camera(options.firmware, options.identity, options.block);
  bus->plug(hardware);
  manager = std::make_unique<vnt::QSCameraMgr>(std::make_unique<Sim::Sim_Vnt_Factory>(bus),
                                               kFastPeriodMs);
  int32_t count = 0;
  manager->CameraEnumerateDevice(&count);
  if (options.open) open_status = open(options.naming_mode, options.group);
}

Session_Rig::~Session_Rig() {
  // Sessions save their settings into the working folder and hold sensor drivers: they go
  // first.
  manager.reset();
}

int Session_Rig::open(int32_t naming_mode, int32_t group) {
  // Cleared first, so a failed open does not leave a pointer to an earlier session.
  session = nullptr;
  const int status = manager->CameraInitEx(&session, 0, naming_mode, group);
  if (session) session->SetClock(&clock);
  return status;
}

void Session_Rig::close() {
  if (session) manager->CameraDevUnInit(session);
  session = nullptr;
}

vnt::CFrameBuffer* Session_Rig::frame(int32_t wait_ms) {
  vnt::CFrameBuffer* raw = nullptr;
  // Needs an open session; a wait that ends without a frame gives null.
  if (session->CameraGetRawImageBuffer(&raw, wait_ms) != 0) return nullptr;
  return raw;
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // limit of zero.
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}
