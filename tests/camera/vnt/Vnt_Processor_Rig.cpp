/*
 * Sets up and takes down what the processor tests share: a silent library log, the simulated
 * camera factory, one sensor registration, cameras on the global bus and a processor over them.
 * The log sink, factory and bus are process-wide, so the constructor installs its own and both
 * ends of a rig empty the bus. Cameras are plugged first, then open_with takes a processor through
 * counting, opening, listing, selecting and applying, in that order.
 */
#include "Vnt_Processor_Rig.h"

#include <filesystem>

#include "libVNTCameraSDK/Vnt_Image_Block.h"
#include "libVNTCameraSDK/src/CameraFactory.h"
#include "libVNTCameraSDK/src/Vnt_Log.h"
#include "support/Test_Home.h"

namespace vnt_test {

namespace {
void quiet_sink(const char*) {}
}  // namespace

Rig::Rig(std::vector<uint32_t> media_types) {
  vnt::set_log_sink(&quiet_sink);
  vnt::SetCameraFactoryMaker(&Sim::make_vnt_global_factory);
  Sim::vnt_global_bus().unplug_all();
  Sim::Vnt_Sensor_Setup setup;
  setup.config = Sim::vnt_sensor_config(4096, 3000, 0b111, 0b101);
  // Compares contents, so only a list equal to mono_media gives a mono sensor; it must come before
  // the move below empties the list.
  setup.is_color = media_types == mono_media ? 0 : 1;
  setup.media_types = std::move(media_types);
  // Unit white balance: with the neutral stored image settings the raw formats come through
  // the image processor as the sensor sent them.
  setup.default_gain[0] = setup.default_gain[1] = setup.default_gain[2] = 128;
  sensor = std::make_unique<Sim::Sim_Vnt_Sensor_Registration>(setup);
}

Rig::~Rig() {
  // The processor goes before the sessions and cameras it works on.
  processor.reset();
  // The library keeps its process-wide manager (camera IDs stay bound to their sessions);
  // every camera of the rig is closed and unplugged instead.
  const int count = VNTGetNumOfConnectedCameras();
  for (int i = 0; i < count; ++i) {
    VNT_CAMERA_INFO info{};
    if (VNTGetCameraInfo(&info, i) == VNT_SUCCESS) VNTCloseCamera(info.CameraID);
  }
  Sim::vnt_global_bus().unplug_all();
  VNTGetNumOfConnectedCameras();
  sensor.reset();
}

std::shared_ptr<Sim::Sim_Vnt_Hardware> Rig::plug(const Camera_Setup& setup) {
  Sim::Vnt_Identity identity;
  identity.serial = setup.serial;
  identity.product_name = setup.model;
  identity.friendly_name = setup.friendly;
  identity.mono_cfg = setup.colour ? 0 : 1;
  vnt::CameraProperty block = neutral_image_block();
  // A zero at this offset is enough for the library to refuse the camera on opening.
  if (!setup.valid_block) block.set_i32(468, 0);
  auto hw = std::make_shared<Sim::Sim_Vnt_Hardware>(0x1301, identity, block);
  // Addresses follow the plug order: the first camera gets 10, the second 11.
  hw->address = static_cast<uint8_t>(10 + cameras.size());
  Sim::vnt_global_bus().plug(hw);
  cameras.push_back(hw);
  return hw;
}

Orvix::vnt_Processor& Rig::make() {
  // The lambda shares ownership of the clock, so each countdown reads the one the test moves.
  auto countdown_clock = clock;
  processor = std::make_unique<Orvix::vnt_Processor>(
      [countdown_clock] { return std::make_unique<Fake_Countdown>(countdown_clock); });
  processor->set_capture_state(&state);
  processor->set_event_target(&events);
  processor->set_lookup_table(&tables);
  processor->set_camera_kind(Orvix::kind_vantor);
  return *processor;
}

int Rig::format_index(const std::string& name) {
  for (int i = 0; i < processor->get_format_count(); ++i)
    if (processor->get_format_name(i) == name) return i;
  return -1;
}

Orvix::vnt_Processor& Rig::open_with(const std::string& format, uint16_t width, uint16_t height,
                                     int32_t index) {
  // A second call reuses the open processor, so it changes the format and ignores `index`.
  Orvix::vnt_Processor& p = processor ? *processor : make();
  p.count_cameras();
  p.open_camera(index);
  p.build_format_list();
  p.build_resolution_list();
  const int entry = format_index(format);
  if (entry < 0) throw std::runtime_error("format not listed: " + format);
  p.select_pixel_format(entry);
  p.set_frame_size(width, height, 1);
  bool card = false;
  p.apply_capture_format(card);
  switch (p.get_current_format()) {
    case Orvix::vnt_Processor::format_rgb24: p.set_buffer_size(3); break;
    case Orvix::vnt_Processor::format_raw16:
    case Orvix::vnt_Processor::format_mono16:
      // Sixteen-bit grabs write the frame's extremes into these two members.
      p.set_stream_buffers(&display_max, &display_min, true);
      p.set_buffer_size(2);
      break;
    default: p.set_buffer_size(1); break;
  }
  return p;
}

}  // namespace vnt_test
