#include "sim/helion/Sim_Helion.h"

#include <cstring>
#include <algorithm>
#include <deque>

namespace Sim_Helion {

namespace {

std::deque<Camera>& cameras() {
  static std::deque<Camera> list;
  return list;
}

Camera* of(void* handle) {
  const auto index = reinterpret_cast<uintptr_t>(handle);
  if (index == 0 || index > cameras().size()) return nullptr;
  return &cameras()[index - 1];
}

Camera* noted(void* handle, const char* call) {
  Camera* c = of(handle);
  if (c) c->calls.emplace_back(call);
  return c;
}

}  // namespace

uint16_t pattern(int x, int y) { return static_cast<uint16_t>(100 + x * 31 + y * 7); }

int add_camera(const Camera& camera) {
  std::lock_guard guard(lock());
  cameras().push_back(camera);
  return static_cast<int>(cameras().size()) - 1;
}

Camera& camera(int index) { return cameras().at(static_cast<size_t>(index)); }

std::mutex& lock() {
  static std::mutex m;
  return m;
}

void reset() {
  std::lock_guard guard(lock());
  cameras().clear();
}

}  // namespace Sim_Helion

using Sim_Helion::Camera;
using Sim_Helion::lock;
using Sim_Helion::noted;

extern "C" {

__attribute__((visibility("default"))) const char* HelionVersion() { return "sim 1.0"; }

__attribute__((visibility("default"))) int HelionDeviceCount() {
  std::lock_guard guard(lock());
  return static_cast<int>(Sim_Helion::cameras().size());
}

__attribute__((visibility("default"))) bool HelionDeviceName(int index, char* name) {
  std::lock_guard guard(lock());
  if (index < 0 || static_cast<size_t>(index) >= Sim_Helion::cameras().size()) return false;
  const Camera& c = Sim_Helion::cameras()[static_cast<size_t>(index)];
  if (!c.name_ok) return false;
  std::strncpy(name, c.name.c_str(), 254);
  name[254] = '\0';
  return true;
}

__attribute__((visibility("default"))) void* HelionConnect(int index) {
  std::lock_guard guard(lock());
  if (index < 0 || static_cast<size_t>(index) >= Sim_Helion::cameras().size()) return nullptr;
  Camera& c = Sim_Helion::cameras()[static_cast<size_t>(index)];
  c.calls.emplace_back("connect");
  if (!c.connect_ok) return nullptr;
  c.connected = true;
  return reinterpret_cast<void*>(static_cast<uintptr_t>(index) + 1);
}

__attribute__((visibility("default"))) int HelionProperties(void* h, void* record) {
  std::lock_guard guard(lock());
  Camera* c = noted(h, "properties");
  if (!c) return 2;
  if (c->properties_result != 0) return c->properties_result;
  uint8_t bytes[108] = {};
  const int32_t words[] = {c->width, c->height};
  std::memcpy(bytes + 4, &words[0], 4);
  std::memcpy(bytes + 8, &words[1], 4);
  std::memcpy(bytes + 24, &c->flags, 4);
  std::memcpy(record, bytes, sizeof bytes);
  return 0;
}

__attribute__((visibility("default"))) int HelionBin(void* h, int x, int y) {
  std::lock_guard guard(lock());
  Camera* c = noted(h, "bin");
  if (!c) return 2;
  if (x < 1 || y < 1) return 1;
  c->bin_x = x;
  c->bin_y = y;
  return c->bin_result;
}

__attribute__((visibility("default"))) int HelionColourProperties(void* h, int* type, int* a,
                                                                  int* b, int* d, int* e) {
  std::lock_guard guard(lock());
  Camera* c = noted(h, "colour");
  if (!c) return 2;
  *type = c->colour_type;
  *a = *b = *d = *e = 0;
  return c->colour_result;
}

__attribute__((visibility("default"))) int HelionCoolingInfo(void* h, int* flags, int* level,
                                                             int* minimum, int* maximum,
                                                             int* setpoint) {
  std::lock_guard guard(lock());
  Camera* c = noted(h, "cooling info");
  if (!c) return 2;
  if (c->cooling_result != 0) return c->cooling_result;
  *flags = c->cooling_flags;
  *level = c->level;
  *minimum = c->minimum_level;
  *maximum = c->maximum_level;
  *setpoint = c->setpoint;
  return 0;
}

__attribute__((visibility("default"))) int HelionTemperatureSensorInfo(void* h, int sensor,
                                                                       int* value) {
  std::lock_guard guard(lock());
  Camera* c = noted(h, "temperature");
  if (!c) return 2;
  if (c->sensor_result != 0) return c->sensor_result;
  *value = sensor == 0 ? c->sensors : c->temperature;
  return 0;
}

__attribute__((visibility("default"))) int HelionSetPreview(void* h, int on) {
  std::lock_guard guard(lock());
  Camera* c = noted(h, on ? "preview on" : "preview off");
  return c ? c->preview_result : 2;
}

__attribute__((visibility("default"))) int HelionOpenShutter(void* h) {
  std::lock_guard guard(lock());
  Camera* c = noted(h, "shutter open");
  if (!c || !c->shutter_ok) return 0;
  c->shutter_open = true;
  return 1;
}

__attribute__((visibility("default"))) int HelionCloseShutter(void* h) {
  std::lock_guard guard(lock());
  Camera* c = noted(h, "shutter close");
  if (!c || !c->shutter_ok) return 0;
  c->shutter_open = false;
  return 1;
}

__attribute__((visibility("default"))) int HelionSetCooling(void* h, int value) {
  std::lock_guard guard(lock());
  Camera* c = noted(h, "set cooling");
  if (!c) return 2;
  c->cooling_value = value;
  return c->cooling_set_result;
}

__attribute__((visibility("default"))) int HelionSetCoolingPower(void* h, int value) {
  std::lock_guard guard(lock());
  Camera* c = noted(h, "set power");
  if (!c) return 2;
  c->power_value = value;
  return c->power_result;
}

__attribute__((visibility("default"))) int HelionCoolerWarmUp(void* h) {
  std::lock_guard guard(lock());
  Camera* c = noted(h, "warm up");
  return c ? c->warm_up_result : 2;
}

__attribute__((visibility("default"))) int HelionStartExposureMS(void* h, int ms) {
  std::lock_guard guard(lock());
  Camera* c = noted(h, "start");
  if (!c) return 2;
  if (c->start_result != 0) return c->start_result;
  c->started_ms = ms;
  c->polls = 0;
  return 0;
}

__attribute__((visibility("default"))) bool HelionImageReady(void* h) {
  std::lock_guard guard(lock());
  Camera* c = Sim_Helion::of(h);
  if (!c || c->started_ms < 0) return false;
  ++c->polls;
  return c->ready_after_polls >= 0 && c->polls >= c->ready_after_polls;
}

__attribute__((visibility("default"))) int HelionStopExposure(void* h) {
  std::lock_guard guard(lock());
  Camera* c = noted(h, "stop");
  if (!c) return 2;
  ++c->stops;
  return c->stop_result;
}

__attribute__((visibility("default"))) int HelionCameraState(void* h) {
  std::lock_guard guard(lock());
  Camera* c = Sim_Helion::of(h);
  if (!c) return -1;
  if (c->ready_after_polls >= 0 && c->polls >= c->ready_after_polls) return 0;
  return c->busy_state;
}

__attribute__((visibility("default"))) int HelionGetImageData(void* h, int* x, int* y, int* width,
                                                              int* height, int* bin_x,
                                                              int* bin_y) {
  std::lock_guard guard(lock());
  Camera* c = noted(h, "image data");
  if (!c) return 2;
  if (c->image_result != 0) return c->image_result;
  const int bx = std::max(c->bin_x, 1), by = std::max(c->bin_y, 1);
  *x = 0;
  *y = 0;
  *width = c->width / bx;
  *height = c->height / by;
  *bin_x = bx;
  *bin_y = by;
  c->image.assign(static_cast<size_t>(*width) * static_cast<size_t>(*height), 0);
  for (int row = 0; row < *height; ++row)
    for (int col = 0; col < *width; ++col)
      c->image[static_cast<size_t>(row * *width + col)] = Sim_Helion::pattern(col, row);
  return 0;
}

__attribute__((visibility("default"))) uint16_t* HelionImageBuffer(void* h) {
  std::lock_guard guard(lock());
  Camera* c = Sim_Helion::of(h);
  if (!c || c->null_buffer || c->image.empty()) return nullptr;
  return c->image.data();
}

__attribute__((visibility("default"))) bool HelionDisconnect(void* h) {
  std::lock_guard guard(lock());
  Camera* c = noted(h, "disconnect");
  if (!c || !c->disconnect_ok) return false;
  c->connected = false;
  return true;
}

}  // extern "C"
