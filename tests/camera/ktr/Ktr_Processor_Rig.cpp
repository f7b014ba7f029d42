/*
 * Puts simulated cameras on a simulated bus and takes a processor over them up to the point of
 * streaming. The factory lambda finds a model by product ID in the setups that plug records;
 * plug_model records none, so the lambda answers null for it. open_with runs the processor's steps
 * in a fixed order, since the format choice needs the built lists and the buffer size needs the
 * chosen format.
 */
#include "Ktr_Processor_Rig.h"

namespace ktr_test {

Rig::Rig()
    : seam_(bus),
      factory_([this](int pid) -> std::unique_ptr<CCameraBase> {
        const auto it = setups_.find(pid);
        if (it == setups_.end()) return nullptr;
        if (cooled_.count(pid)) return std::make_unique<Sim::CCameraSimCoolModel>(it->second);
        return std::make_unique<Sim::CCameraSimModel>(it->second);
      }) {}

Rig::~Rig() {
  // The processor goes first, while the bus and the cameras it may still have open exist.
  processor.reset();
  for (int id = 0; id < kKTCMaxCameras; ++id) KTCCloseCamera(id);
  for (Sim::SimKtrCamera& camera : cameras)
    if (!camera.unplugged) bus.unplug(camera);
  KTCGetNumOfConnectedCameras();
}

Sim::Sim_Ktr_Model_Setup Rig::default_setup() {
  Sim::Sim_Ktr_Model_Setup setup;
  setup.width = 256;
  setup.height = 192;
  return setup;
}

Sim::SimKtrCamera& Rig::plug(Sim::Sim_Ktr_Model_Setup setup, bool cooled) {
  // Taken before the camera is added, so each gets its own setup: 0x120A, then 0x120B.
  const int pid = product_id + static_cast<int>(cameras.size());
  setup.product_id = pid;
  setups_[pid] = setup;
  if (cooled) cooled_.insert(pid);
  return plug_model(static_cast<uint16_t>(pid));
}

Sim::SimKtrCamera& Rig::plug_model(uint16_t product_id) {
  Sim::SimKtrCamera& camera = cameras.emplace_back(product_id);
  camera.bus_number = 1;
  // The new camera is already counted here, so the first gets port 4 and address 2.
  camera.port_numbers = {static_cast<uint8_t>(3 + cameras.size())};
  camera.device_address = static_cast<uint8_t>(cameras.size() + 1);
  bus.plug(camera);
  return camera;
}

Orvix::ktr_Processor& Rig::make() {
  processor = std::make_unique<Orvix::ktr_Processor>();
  processor->set_capture_state(&state);
  processor->set_event_target(&events);
  processor->set_lookup_table(&tables);
  processor->set_camera_kind(Orvix::kind_ktr);
  return *processor;
}

Sim::CCameraSimModel* Rig::model() const {
  // Null when no camera is open and also when the open one has another class.
  return dynamic_cast<Sim::CCameraSimModel*>(camera_object());
}

CCameraBase* Rig::camera_object() const {
  const int id = processor ? processor->camera_id() : -1;
  if (id < 0) return nullptr;
  return Ktr::g_CameraSlotTable[static_cast<size_t>(id)].camera.get();
}

Orvix::ktr_Processor& Rig::open_with(int32_t code, uint16_t width, uint16_t height,
                                     int32_t index) {
  Orvix::ktr_Processor& p = processor ? *processor : make();
  p.count_cameras();
  p.open_camera(index);
  p.build_format_list();
  p.build_resolution_list();
  int entry = -1;
  for (int i = 0; i < p.get_format_count(); ++i)
    if (p.get_format_code(i) == code) entry = i;
  if (entry < 0) throw std::runtime_error("format not listed: " + std::to_string(code));
  p.select_pixel_format(entry);
  p.set_frame_size(width, height, 1);
  bool card = false;
  p.apply_capture_format(card);
  int bytes = 1;
  if (code == RGB24) bytes = 3;
  if (code == RAW16) {
    bytes = 2;
    p.set_stream_buffers(&display_max, &display_min, true);
  }
  p.set_buffer_size(bytes);
  // A 64 x 48 RAW16 frame is 6144 bytes. The index also picks from cameras, so listing order must
  // match plugging order.
  cameras[static_cast<size_t>(index)].frame_bytes = width * height * bytes;
  return p;
}

}  // namespace ktr_test
