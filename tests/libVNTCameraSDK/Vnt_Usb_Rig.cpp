/*
 * Runs the library's USB camera classes against the simulated bus and checks at the end that
 * nothing taken from it is still held. Cameras are plugged in first, then either found through the
 * factory's scan or wrapped directly as unopened device objects; both get the rig's waits, so
 * their pauses are noted instead of slept. Device objects must be dropped before the rig ends, or
 * the counts in its destructor fail.
 */
#include "Vnt_Usb_Rig.h"

#include <string>

uint32_t vnt_magic(int kind) { return Sim::vnt_board_magic(kind); }

Usb_Rig::Usb_Rig() { factory = std::make_unique<vnt::CLibUsbCameraFactory>(); }

Usb_Rig::~Usb_Rig() {
  // The factory is released first, so that what it still holds is not counted as left over.
  factory.reset();
  EXPECT_EQ(bus.handles_open(), 0);
  EXPECT_EQ(bus.transfers_allocated(), 0);
  EXPECT_EQ(bus.contexts_open(), 0);
  EXPECT_EQ(bus.lists_out(), 0);
  EXPECT_EQ(bus.total_references(), 0);
  EXPECT_TRUE(bus.misuse().empty()) << bus.misuse().front();
}

Sim::Sim_Vnt_Usb_Camera& Usb_Rig::plug(int kind, Sim::Vnt_Usb_Setup setup) {
  setup.magic = vnt_magic(kind);
  cameras.push_back(std::make_unique<Sim::Sim_Vnt_Usb_Camera>(setup));
  Sim::Sim_Vnt_Usb_Camera& camera = *cameras.back();
  // Counted after the push, so the first camera gets address 5.
  camera.device_address = static_cast<uint8_t>(4 + cameras.size());
  bus.plug(camera);
  return camera;
}

std::shared_ptr<vnt::CLibUsbCamera> Usb_Rig::open(Sim::Sim_Vnt_Usb_Camera& camera) {
  std::vector<vnt::Device_Ref> found;
  factory->Scan(found);
  const std::string name = "bus:" + std::to_string(camera.bus_number) +
                           ":address:" + std::to_string(camera.device_address);
  for (auto& device : found) {
    if (!device->IsSameSymbolicName(name.c_str())) continue;
    auto usb = std::dynamic_pointer_cast<vnt::CLibUsbCamera>(device);
    if (usb) usb->SetWaits(&waits);
    return usb;
  }
  return nullptr;
}

std::shared_ptr<vnt::CLibUsbCamera> Usb_Rig::unopened(Sim::Sim_Vnt_Usb_Camera& camera) {
  int error = 0;
  auto context = vnt::CLibUsbContext::Create(&error);
  if (!context) return nullptr;
  libusb_device** list = nullptr;
  const ssize_t n = bus.get_device_list(context->get(), &list);
  libusb_device* device = nullptr;
  for (ssize_t i = 0; i < n; ++i)
    if (bus.get_device_address(list[i]) == camera.device_address)
      device = bus.ref_device(list[i]);
  // Passing 1 drops the list's references, so the one taken above is what keeps the device alive.
  bus.free_device_list(list, 1);
  if (!device) return nullptr;
  const std::string name = "bus:" + std::to_string(camera.bus_number) +
                           ":address:" + std::to_string(camera.device_address);
  auto usb = std::make_shared<vnt::CLibUsbCamera>(context, device, nullptr, name.c_str(),
                                                  "libusb camera", "1.0");
  usb->SetWaits(&waits);
  return usb;
}
