// Finding GigE cameras by broadcast over the host's interfaces, on the private test network:
// request ids, the sockets per interface address, answers that count, one device per camera,
// cameras that fall silent and come back, the first scan, the order of the list, and the
// library's composite factory.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Vnt_Gige_Rig.h"
#include "Vnt_Usb_Rig.h"
#include "libVNTCameraSDK/src/CameraFactory.h"
#include "libVNTCameraSDK/src/GigeCameraFactory.h"
#include "libVNTCameraSDK/src/Gige_Bytes.h"

using namespace vnt;
using namespace gige_test;
using Sim::Gige_Fault;

namespace {

Gige_Timing discovery_timing() {
  Gige_Timing t = Sim::short_gige_timing();
  t.heartbeat_ms = 600000;
  return t;
}

std::unique_ptr<CGigeCameraFactory> factory(Gige_Timing t = discovery_timing()) {
  return std::make_unique<CGigeCameraFactory>(net().options(nullptr, t));
}

std::vector<Device_Ref> scan(CGigeCameraFactory& f) {
  std::vector<Device_Ref> found;
  EXPECT_EQ(f.Scan(found), 0);
  return found;
}

std::vector<std::string> serials(const std::vector<Device_Ref>& devices) {
  std::vector<std::string> out;
  for (const auto& d : devices) {
    char serial[32] = {};
    d->GetSerialNumber(serial);
    out.emplace_back(serial);
  }
  return out;
}

// Each cycle's list holds the cameras that answered within it, which a loaded machine's
// camera may miss: the first list that is not empty, within the patience.
std::vector<Device_Ref> found_list(CGigeCameraFactory& f) {
  std::vector<Device_Ref> found;
  EXPECT_TRUE(eventually([&] { return !(found = scan(f)).empty(); }, kPatience));
  return found;
}

// Waits until the factory has finished `n` more cycles.
bool cycles(CGigeCameraFactory& f, long n) {
  const long target = f.Cycles() + n;
  return eventually([&] { return f.Cycles() >= target; }, kPatience);
}

Sim::Vnt_Gige_Setup camera_setup(const std::string& serial, const std::string& maker = "VNT Imaging") {
  Sim::Vnt_Gige_Setup s;
  s.serial = serial;
  s.maker = maker;
  return s;
}

std::unique_ptr<Sim::Sim_Vnt_Gige_Camera> camera_at(int address, Sim::Vnt_Gige_Setup setup = {}) {
  return std::make_unique<Sim::Sim_Vnt_Gige_Camera>(net().place(setup, address));
}

// The addresses the camera sent its answers to discovery request `id` to.
std::set<std::string> answered_to(Sim::Sim_Vnt_Gige_Camera& camera, uint16_t id) {
  using vnt::gige_bytes::get16;
  std::set<std::string> to;
  for (const auto& d : camera.datagrams())
    if (!d.to_camera && d.channel == Sim::Gige_Channel::control && d.bytes.size() >= 8 &&
        get16(d.bytes.data() + 2) == gvcp::discovery + 1 && get16(d.bytes.data() + 6) == id)
      to.insert(d.peer.ip());
  return to;
}

// Holds the discovery thread at the start of a cycle, where it asks for the host's addresses.
// While it is held, the factory's list is that of the cycle before, whose request id is still
// the factory's.
class Cycle_Gate {
 public:
  // The options with their host addresses asked for through the gate.
  Gige_Options options(Gige_Options o) {
    o.network.host_addresses = [this, next = o.network.host_addresses] {
      pass();
      return next ? next() : SystemHostAddresses();
    };
    return o;
  }

  // The thread held at the start of a cycle until this goes; false: no cycle started within
  // the patience. The factory must not end while the thread is held.
  class Held {
   public:
    Held(Cycle_Gate& gate, bool arrived) : gate_(gate), arrived_(arrived) {}
    ~Held() { gate_.release(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    explicit operator bool() const { return arrived_; }

   private:
    Cycle_Gate& gate_;
    bool arrived_;
  };
  [[nodiscard]] Held hold_next() {
    std::unique_lock lock(mutex_);
    hold_ = true;
    const long before = arrivals_;
    const bool arrived = changed_.wait_for(lock, kPatience, [&] { return arrivals_ > before; });
    return Held(*this, arrived);
  }

 private:
  void pass() {
    std::unique_lock lock(mutex_);
    if (!hold_) return;
    const long arrival = ++arrivals_;
    changed_.notify_all();
    // Let go by the release of this arrival, even if a new hold has begun since.
    changed_.wait(lock, [&] { return released_ >= arrival; });
  }
  void release() {
    {
      std::scoped_lock lock(mutex_);
      hold_ = false;
      released_ = arrivals_;
    }
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool hold_ = false;
  long arrivals_ = 0;
  long released_ = 0;
};

std::vector<uint16_t> discovery_ids(Sim::Sim_Vnt_Gige_Camera& camera) {
  std::vector<uint16_t> ids;
  for (const auto& c : camera.commands(gvcp::discovery)) ids.push_back(vnt::gige_bytes::get16(c.data() + 6));
  return ids;
}

}  // namespace

TEST(Vnt_Gige_Discovery, the_library_factory_holds_the_usb_then_the_gige_factory) {
  Usb_Rig rig;
  rig.plug(104);
  const Camera_Factory_Maker previous = SetCameraFactoryMaker(nullptr);
  std::unique_ptr<CCameraFactory> made = MakeCameraFactory();
  SetCameraFactoryMaker(previous);
  auto* composite = dynamic_cast<CCompositeCameraFactory*>(made.get());
  ASSERT_NE(composite, nullptr);
  ASSERT_EQ(composite->Factories().size(), 2u);
  EXPECT_NE(dynamic_cast<CLibUsbCameraFactory*>(composite->Factories()[0].get()), nullptr);
  EXPECT_NE(dynamic_cast<CGigeCameraFactory*>(composite->Factories()[1].get()), nullptr);
  std::vector<Device_Ref> found;
  EXPECT_EQ(made->Scan(found), 0);
  ASSERT_FALSE(found.empty());
  EXPECT_STREQ(found[0]->GetSymbolicName(), "bus:1:address:5");
}

TEST(Vnt_Gige_Discovery, each_cycle_broadcasts_a_new_request_id_on_every_interface_address) {
  VNT_NEEDS_GIGE_NETWORK();
  auto camera = camera_at(0);
  auto f = factory();
  ASSERT_TRUE(cycles(*f, 2));
  const std::vector<uint16_t> ids = discovery_ids(*camera);
  ASSERT_GE(ids.size(), 2u);
  EXPECT_EQ(ids[0], 10001);
  EXPECT_EQ(ids[1], 10002);
  const auto first = camera->commands(gvcp::discovery).at(0);
  EXPECT_EQ(first.size(), 8u);
  EXPECT_EQ(first[1], 0x11);  // an acknowledge that may come by broadcast
  // The loopback address 127.0.0.1 gets no sockets.
  EXPECT_EQ(f->LastAddresses(), std::vector<std::string>{net().host_address()});
}

TEST(Vnt_Gige_Discovery, a_further_loopback_address_gets_sockets_of_its_own) {
  VNT_NEEDS_GIGE_NETWORK();
  Sim::Gige_Network_Change change;
  ASSERT_EQ(change.add_address("lo:1", "127.0.0.2", "255.255.255.0"), 0);
  // A camera that hears broadcasts on the loopback interface.
  Sim::Vnt_Gige_Setup setup = camera_setup("LOOP0001");
  setup.ip = "127.0.0.2";
  setup.port = 13956;
  setup.hear_broadcasts = true;
  setup.broadcast_target = "255.255.255.255";
  Sim::Sim_Vnt_Gige_Camera loop(setup);
  auto f = factory();
  ASSERT_TRUE(cycles(*f, 2));
  std::vector<std::string> addresses = f->LastAddresses();
  std::sort(addresses.begin(), addresses.end());
  EXPECT_EQ(addresses, (std::vector<std::string>{net().host_address(), "127.0.0.2"}));
  bool from_second = false, from_first = false;
  for (const auto& d : loop.datagrams()) {
    if (!d.to_camera || d.bytes.size() < 8 || vnt::gige_bytes::get16(d.bytes.data() + 2) != gvcp::discovery)
      continue;
    from_second |= d.peer.ip() == "127.0.0.2";
    from_first |= d.peer.ip() == "127.0.0.1";
  }
  EXPECT_TRUE(from_second);
  EXPECT_FALSE(from_first);
  EXPECT_EQ(serials(found_list(*f)), std::vector<std::string>{"LOOP0001"});
}

TEST(Vnt_Gige_Discovery, the_first_scan_waits_for_the_first_cycle) {
  VNT_NEEDS_GIGE_NETWORK();
  auto camera = camera_at(0, camera_setup("FIRST001"));
  // A cycle long enough for the answer of a loaded machine's camera.
  Gige_Timing first = discovery_timing();
  first.discovery_cycle_ms = 2000;
  auto f = factory(first);
  // Right after construction: the first cycle's cameras.
  EXPECT_EQ(serials(scan(*f)), std::vector<std::string>{"FIRST001"});

  // A first cycle that takes long ends the first scan's wait with what is there: nothing.
  Gige_Timing slow = discovery_timing();
  slow.discovery_cycle_ms = 600000;
  slow.first_scan_ms = 50;
  auto g = factory(slow);
  EXPECT_TRUE(scan(*g).empty());
  EXPECT_EQ(g->Cycles(), 0);
}

TEST(Vnt_Gige_Discovery, a_camera_answering_on_both_sockets_is_one_device) {
  VNT_NEEDS_GIGE_NETWORK();
  auto camera = camera_at(0, camera_setup("BOTH0001"));
  camera->set_discovery_answers(true, true);
  Cycle_Gate gate;
  // The cameras' own cycle, far longer than the answers take to come.
  Gige_Timing timing = discovery_timing();
  timing.discovery_cycle_ms = 1000;
  const auto f = std::make_unique<CGigeCameraFactory>(gate.options(net().options(nullptr, timing)));
  const auto found = found_list(*f);
  ASSERT_EQ(serials(found), std::vector<std::string>{"BOTH0001"});
  // That list may be of a cycle that took one of the answers only: the list of a whole cycle
  // to whose request the camera answered on both sockets lists it once as well.
  bool both = false;
  for (int tries = 0; !both && tries < 20; ++tries) {
    const auto held = gate.hold_next();
    ASSERT_TRUE(held) << "no further discovery cycle";
    both = answered_to(*camera, f->RequestId()).size() == 2;
    if (both) {
      EXPECT_EQ(serials(scan(*f)), std::vector<std::string>{"BOTH0001"}) << "request " << f->RequestId();
    }
  }
  EXPECT_TRUE(both) << "the camera answered no request on both sockets";
  // Its device carries the camera's record and interface, and is not opened.
  auto* device = dynamic_cast<CGigeCameraBySocket*>(found[0].get());
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->InterfaceName(), net().host_interface());
  EXPECT_EQ(device->ControlAddress().ip(), net().camera_addresses().at(0));
  EXPECT_STREQ(device->GetSymbolicName(), "BOTH0001");
  EXPECT_EQ(device->OpenCount(), 0);
  char version[32] = {};
  device->GetDriverVersion(version);
  EXPECT_STREQ(version, "v1.2");
}

TEST(Vnt_Gige_Discovery, cameras_are_known_by_maker_and_serial_and_listed_by_serial) {
  VNT_NEEDS_GIGE_NETWORK();
  auto c = camera_at(0, camera_setup("C3"));
  auto a = camera_at(1, camera_setup("A1"));
  auto b1 = camera_at(2, camera_setup("B2", "VNT Imaging"));
  auto b2 = camera_at(3, camera_setup("B2", "Other maker"));
  auto f = factory();
  std::vector<Device_Ref> found;
  ASSERT_TRUE(eventually([&] { return (found = scan(*f)).size() == 4; }, kPatience));
  EXPECT_EQ(serials(found), (std::vector<std::string>{"A1", "B2", "B2", "C3"}));
}

TEST(Vnt_Gige_Discovery, a_camera_silent_for_a_cycle_leaves_the_list_and_gets_its_object_back) {
  VNT_NEEDS_GIGE_NETWORK();
  auto camera = camera_at(0, camera_setup("BACK0001"));
  auto f = factory();
  auto found = found_list(*f);
  ASSERT_EQ(found.size(), 1u);
  Device_Ref held = found[0];
  found.clear();

  camera->set_silent(true);
  ASSERT_TRUE(eventually([&] { return scan(*f).empty(); }, kPatience));
  // It answers again with a new name: the object still held is refreshed.
  camera->set_user_name("renamed");
  camera->set_silent(false);
  found = found_list(*f);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], held);
  found.clear();
  tDevInfo info{};
  held->GetDeviceInfo(&info, nullptr);
  EXPECT_STREQ(info.friendlyName, "renamed");

  // Once nobody holds it, a camera coming back gets a new object.
  std::weak_ptr<CQSDevice> gone = held;
  held.reset();
  camera->set_silent(true);
  ASSERT_TRUE(eventually([&] { return scan(*f).empty(); }, kPatience));
  EXPECT_TRUE(gone.expired());
  camera->set_silent(false);
  ASSERT_TRUE(eventually([&] { return scan(*f).size() == 1; }, kPatience));
}

TEST(Vnt_Gige_Discovery, only_whole_answers_to_the_current_request_count) {
  VNT_NEEDS_GIGE_NETWORK();
  struct Case {
    const char* what;
    Gige_Fault fault;
  };
  const std::vector<Case> cases = {
      {"an error status", Gige_Fault::error_status}, {"another code", Gige_Fault::wrong_code},
      {"an old request id", Gige_Fault::old_id},     {"a longer record", Gige_Fault::longer},
      {"a shorter record", Gige_Fault::shorter},     {"announcing more", Gige_Fault::overlong},
  };
  for (const Case& c : cases) {
    auto camera = camera_at(0, camera_setup("WHOLE001"));
    camera->fault(gvcp::discovery, c.fault, 1000000);
    auto f = factory();
    ASSERT_TRUE(cycles(*f, 2)) << c.what;
    EXPECT_TRUE(scan(*f).empty()) << c.what;
    EXPECT_GE(f->DroppedAnswers(), 2) << c.what;
    camera->clear_faults();
    EXPECT_TRUE(eventually([&] { return scan(*f).size() == 1; }, kPatience)) << c.what;
  }
}

TEST(Vnt_Gige_Discovery, the_keep_alive_scan_points_entries_at_the_current_objects) {
  VNT_NEEDS_GIGE_NETWORK();
  auto first = camera_at(0, camera_setup("LIST0001"));
  auto second = camera_at(1, camera_setup("LIST0002"));
  auto f = factory();
  std::vector<Device_Ref> found;
  ASSERT_TRUE(eventually([&] { return (found = scan(*f)).size() == 2; }, kPatience));

  // The list holds a stale object of the first camera (made from its record, as an earlier
  // discovery would have). The keep-alive scan goes by the last cycle's cameras, which a
  // loaded machine's camera may have missed: the scan is made again until it lists both.
  const Gige_Record record = first->record();
  const Device_Ref stale = std::make_shared<CGigeCameraBySocket>(
      "LIST0001", "m", "v1.2", net().host_interface().c_str(), record.data(),
      net().options(nullptr, discovery_timing()));
  std::list<Device_Ref> entries;
  ASSERT_TRUE(eventually(
      [&] {
        entries = {stale};
        EXPECT_EQ(f->ScanDeviceList(entries), 0);
        return entries.size() >= 2;
      },
      kPatience));
  ASSERT_EQ(entries.size(), 2u);
  std::vector<std::string> listed;
  for (const auto& e : entries) {
    char serial[32] = {};
    e->GetSerialNumber(serial);
    listed.emplace_back(serial);
    EXPECT_TRUE(std::find(found.begin(), found.end(), e) != found.end());
  }
  EXPECT_EQ(listed, (std::vector<std::string>{"LIST0001", "LIST0002"}));

  // A camera that does not answer the liveness check is not added.
  second->fault(gvcp::read_reg, Gige_Fault::silent, 1000000);
  std::list<Device_Ref> fresh;
  ASSERT_TRUE(eventually(
      [&] {
        fresh.clear();
        EXPECT_EQ(f->ScanDeviceList(fresh), 0);
        return !fresh.empty();
      },
      kPatience));
  ASSERT_EQ(fresh.size(), 1u);
  char serial[32] = {};
  fresh.front()->GetSerialNumber(serial);
  EXPECT_STREQ(serial, "LIST0001");
}
