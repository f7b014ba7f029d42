#include "Vnt_Usb_Rig.h"

#include <string>

uint32_t vnt_magic(int kind) {
  static constexpr std::pair<int, uint32_t> kMagics[] = {
      {1, 0xAA000001},   {2, 0xAA010001},   {3, 0xAA010002},   {4, 0xAA020001},
      {6, 0xAA030001},   {5, 0xAA030002},   {300, 0xAA040001}, {305, 0xAA040002},
      {301, 0xAA050001}, {302, 0xAA060001}, {303, 0xAA070001}, {304, 0xAA080001},
      {7, 0xAA090001},   {306, 0xAA0A0001}, {8, 0xAA0B0001},   {9, 0xAA0C0001},
      {100, 0xAA210001}, {103, 0xAA220001}, {102, 0xAA220002}, {101, 0xAA220003},
      {104, 0xAA220004}, {105, 0xAA220005}, {106, 0xAA220006}, {107, 0xAA220007},
  };
  for (const auto& [k, m] : kMagics)
    if (k == kind) return m;
  return 0x12345678;  // no board
}

Usb_Rig::Usb_Rig() { factory = std::make_unique<vnt::CLibUsbCameraFactory>(); }

Usb_Rig::~Usb_Rig() {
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
  bus.free_device_list(list, 1);
  if (!device) return nullptr;
  const std::string name = "bus:" + std::to_string(camera.bus_number) +
                           ":address:" + std::to_string(camera.device_address);
  auto usb = std::make_shared<vnt::CLibUsbCamera>(context, device, nullptr, name.c_str(),
                                                  "libusb camera", "1.0");
  usb->SetWaits(&waits);
  return usb;
}
