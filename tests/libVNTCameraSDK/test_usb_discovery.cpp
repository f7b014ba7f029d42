// Finding the VNT cameras on USB: which devices are cameras, the scans of the device
// manager, device files handed in by the caller (pipes stand in for device nodes), device
// paths and the event thread.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <cstdlib>
#include <list>
#include <string>
#include <vector>

#include "Vnt_Session_Rig.h"
#include "Vnt_Usb_Rig.h"
#include "libVNTCameraSDK/src/CameraFactory.h"

using namespace vnt;

namespace {

std::vector<std::string> names(const std::vector<Device_Ref>& devices) {
  std::vector<std::string> out;
  for (const auto& d : devices) out.emplace_back(d->GetSymbolicName());
  return out;
}

std::string version_of(const Device_Ref& device) {
  char version[32] = {};
  device->GetDriverVersion(version);
  return version;
}

// Descriptors of this process open on the same file as `fd` (itself included).
int descriptors_on(int fd) {
  struct stat target {};
  if (::fstat(fd, &target) != 0) return -1;
  int n = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  while (dirent* entry = ::readdir(dir)) {
    const int other = std::atoi(entry->d_name);
    struct stat s {};
    if (entry->d_name[0] == '.' || other == ::dirfd(dir) || ::fstat(other, &s) != 0) continue;
    if (s.st_dev == target.st_dev && s.st_ino == target.st_ino) ++n;
  }
  ::closedir(dir);
  return n;
}

// The read end of a pipe stands in for a device node (its write end, which shares the file,
// is closed at once).
struct Pipe {
  Pipe() {
    EXPECT_EQ(::pipe(fds), 0);
    ::close(fds[1]);
  }
  ~Pipe() { ::close(fds[0]); }
  int fds[2] = {-1, -1};
};

}  // namespace

TEST(Vnt_Usb_Discovery, only_the_vendors_two_products_are_cameras) {
  Usb_Rig rig;
  Sim::Vnt_Usb_Setup setup;
  setup.product = 0x9A0A;
  rig.plug(104, setup);
  setup.product = 0x9A0C;
  rig.plug(104, setup);
  setup.product = 0x9A0B;
  rig.plug(104, setup);
  auto& other_vendor = rig.plug(104);
  other_vendor.vendor_id = 0x04B4;
  auto& unreadable = rig.plug(104);
  unreadable.descriptor_fails = true;

  std::vector<Device_Ref> found;
  EXPECT_EQ(rig.factory->Scan(found), 0);
  EXPECT_EQ(names(found), (std::vector<std::string>{"bus:1:address:5", "bus:1:address:7"}));
  for (const auto& d : found) EXPECT_EQ(version_of(d), "V1.0");
  EXPECT_EQ(rig.bus.lists_out(), 0);
  found.clear();

  // A bus without cameras gives an empty result.
  for (auto& camera : rig.cameras) rig.bus.unplug(*camera);
  EXPECT_EQ(rig.factory->Scan(found), 0);
  EXPECT_TRUE(found.empty());
}

TEST(Vnt_Usb_Discovery, a_camera_that_does_not_open_or_answer_is_left_out) {
  Usb_Rig rig;
  auto& refusing = rig.plug(104);
  refusing.open_error = LIBUSB_ERROR_ACCESS;
  auto& silent = rig.plug(104);
  // The firmware version answers twice, while the camera opens, then no more.
  silent.fault(0xB9, Sim::Vnt_Request_Fault::error, 2, 100);
  rig.plug(104);
  std::vector<Device_Ref> found;
  EXPECT_EQ(rig.factory->Scan(found), 0);
  EXPECT_EQ(names(found), (std::vector<std::string>{"bus:1:address:7"}));
  EXPECT_EQ(rig.bus.handles_open(), 1);
}

TEST(Vnt_Usb_Discovery, the_keep_alive_scan_adds_each_camera_once) {
  Usb_Rig rig;
  rig.plug(104);
  rig.plug(104);
  std::list<Device_Ref> kept;
  EXPECT_EQ(rig.factory->ScanDeviceList(kept), 0);
  EXPECT_EQ(kept.size(), 2u);
  const Device_Ref first = kept.front();
  EXPECT_EQ(rig.factory->ScanDeviceList(kept), 0);
  EXPECT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept.front(), first);
  EXPECT_EQ(version_of(first), "1.0");
  rig.plug(104);
  EXPECT_EQ(rig.factory->ScanDeviceList(kept), 0);
  EXPECT_EQ(kept.size(), 3u);
  EXPECT_EQ(rig.bus.handles_open(), 3);
}

TEST(Vnt_Usb_Discovery, an_unusable_library_fails_every_scan) {
  Sim::Sim_Usb_Bus bus;
  bus.init_error = LIBUSB_ERROR_OTHER;
  Orvix::Usb_Library_Override installed(bus);
  CLibUsbCameraFactory factory;
  EXPECT_FALSE(factory.Usable());
  std::vector<Device_Ref> found;
  std::list<Device_Ref> kept;
  EXPECT_EQ(factory.Scan(found), -13);
  EXPECT_EQ(factory.ScanDeviceList(kept), -13);
  EXPECT_EQ(factory.Scan_withfd(found, 0, nullptr, nullptr, nullptr), -13);
  EXPECT_EQ(bus.event_calls(), 0);
}

TEST(Vnt_Usb_Discovery, device_paths_end_in_bus_and_address) {
  struct Case {
    const char* path;
    int status;
    uint8_t bus, address;
  };
  const Case cases[] = {
      {"/dev/bus/usb/001/005", 0, 1, 5},   {"/dev/bus/usb/002/017", 0, 2, 17},
      {"usb-3-9", 0, 3, 9},                {"/dev/bus/usb/255/255", 0, 255, 255},
      {"/dev/bus/usb/001/256", -1, 0, 0},  {"/dev/bus/usb/300/005", -1, 0, 0},
      {"/dev/bus/usb/001/0000000000005", 0, 1, 5},
      {"/dev/camera", -1, 0, 0},           {"/dev/bus/usb/005", -1, 0, 0},
      {"/dev/bus/usb/001/005/", -1, 0, 0}, {"", -1, 0, 0},
  };
  for (const Case& c : cases) {
    uint8_t bus = 0, address = 0;
    EXPECT_EQ(parse_device_path(c.path, &bus, &address), c.status) << c.path;
    EXPECT_EQ(bus, c.bus) << c.path;
    EXPECT_EQ(address, c.address) << c.path;
  }
  EXPECT_EQ(parse_device_path("/dev/bus/usb/001/005", nullptr, nullptr), 0);
  EXPECT_EQ(parse_device_path(nullptr, nullptr, nullptr), -1);
}

// A camera the caller opened is handed in as a descriptor; the transport opens it over a
// duplicate of that descriptor, whether the bus lists the device or not.
TEST(Vnt_Usb_Discovery, device_files_are_opened_over_duplicates_of_their_descriptors) {
  Pipe listed_node, hidden_node;
  {
    Usb_Rig rig;
    auto& listed = rig.plug(104);
    listed.device_file = listed_node.fds[0];
    auto& hidden = rig.plug(104);
    hidden.device_file = hidden_node.fds[0];
    hidden.listed = false;
    hidden.device_address = 17;
    hidden.bus_number = 2;

    const int32_t fds[] = {listed_node.fds[0], hidden_node.fds[0], listed_node.fds[0]};
    const int32_t ids[] = {int32_t(0xF2669A0A), int32_t(0xF2669A0A), int32_t(0xF2669A0A)};
    const char* paths[] = {"/dev/bus/usb/001/005", "/dev/bus/usb/002/017", "/dev/camera"};
    std::vector<Device_Ref> found;
    ASSERT_EQ(rig.factory->Scan_withfd(found, 3, fds, ids, paths), 0);
    EXPECT_EQ(names(found), (std::vector<std::string>{"bus:1:address:5", "bus:2:address:17"}));
    EXPECT_EQ(rig.factory->RegisteredFiles(), 2u);
    for (auto* camera : {&listed, &hidden}) {
      ASSERT_EQ(camera->wrapped_descriptors.size(), 1u);
      const int used = camera->wrapped_descriptors.front();
      EXPECT_NE(used, listed_node.fds[0]);
      EXPECT_NE(used, hidden_node.fds[0]);
    }
    // The test's descriptor, the entry's copy and the open handle's copy.
    EXPECT_EQ(descriptors_on(listed_node.fds[0]), 3);
    for (const auto& d : found) EXPECT_EQ(version_of(d), "1.0");
    tDevInfo info{};
    ASSERT_EQ(found[1]->GetDeviceInfo(&info, nullptr), 0);
    EXPECT_STREQ(info.portType, "USB3.0");  // the speed of the handle over the file

    // Registering the device again replaces the entry's copy.
    ASSERT_EQ(rig.factory->libusb_set_device_list(1, ids, fds, paths), 0);
    EXPECT_EQ(rig.factory->RegisteredFiles(), 2u);
    EXPECT_EQ(descriptors_on(listed_node.fds[0]), 3);

    // A plain scan finds the registered devices too.
    std::vector<Device_Ref> again;
    ASSERT_EQ(rig.factory->Scan(again), 0);
    EXPECT_EQ(again.size(), 2u);
    again.clear();
    found.clear();
    EXPECT_EQ(descriptors_on(listed_node.fds[0]), 2);
  }
  // The copies end with the factory.
  EXPECT_EQ(descriptors_on(listed_node.fds[0]), 1);
  EXPECT_EQ(descriptors_on(hidden_node.fds[0]), 1);
}

TEST(Vnt_Usb_Discovery, a_descriptor_that_cannot_be_copied_fails_the_registration) {
  Usb_Rig rig;
  rig.plug(104);
  const int32_t fds[] = {-1};
  const int32_t ids[] = {int32_t(0xF2669A0A)};
  const char* paths[] = {"/dev/bus/usb/001/005"};
  EXPECT_EQ(rig.factory->libusb_set_device_list(1, ids, fds, paths), -11);
  Vnt_Log_Capture log;
  std::vector<Device_Ref> found;
  EXPECT_EQ(rig.factory->Scan_withfd(found, 1, fds, ids, paths), -13);
  EXPECT_EQ(log.count("\"==libusb_set_device_list err\\n\""), 1u);
  EXPECT_TRUE(found.empty());
}

TEST(Vnt_Usb_Discovery, the_event_thread_waits_10_ms_per_call_and_ends_with_the_factory) {
  Sim::Sim_Usb_Bus bus;
  Orvix::Usb_Library_Override installed(bus);
  Vnt_Log_Capture log;
  {
    CLibUsbCameraFactory factory;
    ASSERT_TRUE(factory.Usable());
    EXPECT_TRUE(eventually([&] { return bus.event_calls() >= 2; }));
    EXPECT_EQ(bus.last_event_timeout_us(), 10000);
  }
  const int calls = bus.event_calls();
  EXPECT_EQ(bus.contexts_open(), 0);
  EXPECT_EQ(bus.event_calls(), calls);
  EXPECT_EQ(log.count("[run "), 2u);
  EXPECT_EQ(log.count("\"libusb event handle thread start\\n\""), 1u);
  EXPECT_EQ(log.count("\"libusb event handle thread end\\n\""), 1u);
}
