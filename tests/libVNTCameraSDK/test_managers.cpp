// The camera and device managers and the keep-alive thread, over a simulated bus.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "Vnt_Test_Support.h"
#include "libVNTCameraSDK/src/QSCameraMgr.h"

using namespace vnt;
using namespace std::chrono_literals;

namespace {

// A short period lets the tests wait for several passes of the thread within milliseconds.
constexpr int32_t kFastPeriodMs = 3;

Sim::Vnt_Identity serial_identity(const std::string& serial) {
  Sim::Vnt_Identity id;
  id.serial = serial;
  return id;
}

// The version 0x1301 is the one GetFirmwareVersion must report below. Cameras on one bus are given
// different addresses by the callers.
std::shared_ptr<Sim::Sim_Vnt_Hardware> camera_at(const std::string& serial, uint8_t address) {
  auto hw = vnt_camera(0x1301, serial_identity(serial));
  hw->address = address;
  return hw;
}

// Waits, without a tight time limit, until `done` holds.
bool eventually(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + 2min;  // only a guard against a hang
  // The condition is tried before the clock is looked at, so one that already holds succeeds at
  // once. It runs on the test's thread, and whatever it reads from the keep-alive thread needs a
  // lock or an atomic.
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A keep-alive client that records the serial numbers it was offered on every pass.
class Test_Client : public CDevKeepAliveObj {
 public:
  // The keep-alive thread calls this on every pass while the test reads the record from its own
  // thread, hence the lock around passes and on_check.
  int DevKeepAliveCheck(std::list<Device_Ref>& devices) override {
    std::vector<std::string> serials;
    for (const auto& d : devices) {
      char serial[32];
      d->GetSerialNumber(serial);
      // The length is bounded by the buffer, so a serial that fills all 32 bytes without a
      // terminator is still read correctly.
      serials.emplace_back(serial, ::strnlen(serial, 32));
    }
    // The callback is copied under the lock and called after its release. It may take the same
    // non-recursive mutex and clear on_check; calling it under the lock would deadlock, and
    // without the copy it would destroy the function being run.
    std::function<void()> action;
    {
      std::scoped_lock hold(lock);
      // The pass is recorded before the callback runs, so a callback that ends the thread still
      // leaves its own pass in the count.
      passes.push_back(std::move(serials));
      action = on_check;
    }
    if (action) action();
    return 0;
  }
  size_t pass_count() {
    std::scoped_lock hold(lock);
    return passes.size();
  }
  // The first pass, at or after `from`, that offered the serial; -1 when none did.
  long offered_at(const std::string& serial, size_t from = 0) {
    std::scoped_lock hold(lock);
    for (size_t i = from; i < passes.size(); ++i)
      for (const auto& s : passes[i])
        if (s == serial) return static_cast<long>(i);
    return -1;
  }

  // Guards passes and on_check. A test may set on_check without it only before the client is
  // registered, when no other thread knows the client.
  std::mutex lock;
  std::vector<std::vector<std::string>> passes;
  std::function<void()> on_check;
};

// Counts the thread's starts and ends.
class Counting_Manager : public QSCameraMgr {
 public:
  // The factory is made while the base class is being constructed, which is why make_factory is
  // static: no member of this object exists yet.
  Counting_Manager(std::shared_ptr<Sim::Sim_Vnt_Bus> bus, Sim::Sim_Vnt_Factory** factory_out)
      : QSCameraMgr(make_factory(std::move(bus), factory_out), kFastPeriodMs) {}
  // The thread has to end here, not in the base destructor. By then the counters would be gone and
  // the overrides below would no longer be called.
  ~Counting_Manager() override { KLive_StopThread(); }

  std::atomic<int> starts{0}, resets{0};

 protected:
  int KLive_init() override {
    // The count goes up before the base class does its work, so a test that sees the new number
    // cannot conclude that the start is complete; the same holds for resets.
    ++starts;
    return QSCameraMgr::KLive_init();
  }
  int KLive_Reset() override {
    ++resets;
    return QSCameraMgr::KLive_Reset();
  }

 private:
  static std::unique_ptr<CCameraFactory> make_factory(std::shared_ptr<Sim::Sim_Vnt_Bus> bus,
                                                      Sim::Sim_Vnt_Factory** out) {
    // The plain pointer is taken before ownership passes to the manager. It lets tests read the
    // scan counters and is valid only as long as the manager lives.
    auto factory = std::make_unique<Sim::Sim_Vnt_Factory>(std::move(bus));
    *out = factory.get();
    return factory;
  }
};

// The order of the members matters. The manager's construction writes factory, so factory must be
// initialised before it or the null would overwrite the pointer. On destruction the manager goes
// first, while the bus still exists.
struct Managed {
  std::shared_ptr<Sim::Sim_Vnt_Bus> bus = std::make_shared<Sim::Sim_Vnt_Bus>();
  Sim::Sim_Vnt_Factory* factory = nullptr;
  std::unique_ptr<Counting_Manager> manager = std::make_unique<Counting_Manager>(bus, &factory);
};

}  // namespace

TEST(Vnt_Managers, enumeration_without_camera_logs_once_per_call) {
  Managed m;
  Vnt_Log_Capture log;
  // The start value 99 shows that count is set to 0 even though the call fails.
  int32_t count = 99;
  EXPECT_EQ(m.manager->CameraEnumerateDevice(&count), -16);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(m.manager->CameraEnumerateDevice(&count), -16);
  EXPECT_EQ(m.manager->CameraEnumerateDeviceFromOpenedDevList(&count, 0, nullptr, nullptr, nullptr),
            -16);
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "[CameraEnumerateDevice 187]__T(\"No camera was found!!!!\")");
  EXPECT_EQ(lines[2],
            "[CameraEnumerateDeviceFromOpenedDevList 202]__T(\"No camera was found!!!!\")");
  // Of the three calls only the one for already opened devices goes through this scan, so the
  // counter stands at 1.
  EXPECT_EQ(m.factory->fd_scans, 1);
}

TEST(Vnt_Managers, device_information_by_index) {
  Managed m;
  auto a = camera_at("SN-A", 4);
  auto b = camera_at("SN-B", 5);
  // A link state of 1 makes the camera report itself as in use: it is still enumerated, but cannot
  // be acquired.
  b->link_state = 1;
  m.bus->plug(a);
  m.bus->plug(b);
  int32_t count = 0;
  ASSERT_EQ(m.manager->CameraEnumerateDevice(&count), 0);
  ASSERT_EQ(count, 2);

  tCameraDevInfo record;
  ASSERT_EQ(m.manager->CameraGetDeviceInfo(0, &record), 0);
  EXPECT_STREQ(record.info.serialNumber, "SN-A");
  EXPECT_EQ(record.inUse, 0);
  ASSERT_EQ(m.manager->CameraGetDeviceInfo(1, &record), 0);
  EXPECT_EQ(record.inUse, 1);

  // At the count, or with a null record, nothing is touched.
  std::memset(&record, 0xAB, sizeof record);
  const tCameraDevInfo before = record;
  EXPECT_EQ(m.manager->CameraGetDeviceInfo(2, &record), -6);
  EXPECT_EQ(m.manager->CameraGetDeviceInfo(-1, &record), -6);
  EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
  EXPECT_EQ(m.manager->CameraGetDeviceInfo(0, nullptr), -6);

  Device_Ref device;
  EXPECT_EQ(m.manager->AcquireDevice(0, device), 0);
  EXPECT_TRUE(device != nullptr);
  // A camera in use answers -18, an index outside the list -6. Both refusals must leave the
  // reference from index 0 in place, since device is used again further down.
  EXPECT_EQ(m.manager->AcquireDevice(1, device), -18);
  EXPECT_EQ(m.manager->AcquireDevice(2, device), -6);
  EXPECT_TRUE(m.manager->IsDeviceInUse(1));
  EXPECT_FALSE(m.manager->IsDeviceInUse(7));
  // An index outside the list answers 0 here, unlike the other calls by index; the missing record
  // is reported as -4 only for a camera that exists.
  EXPECT_EQ(m.manager->GetNetConfig(9, nullptr), 0);
  EXPECT_EQ(m.manager->GetNetConfig(0, nullptr), -4);

  // The forwarders answer -1 without a device.
  double line_time = 0;
  EXPECT_EQ(m.manager->GetLineTimeUs(Device_Ref{}, &line_time), -1);
  EXPECT_FALSE(m.manager->CheckAlive(Device_Ref{}));
  EXPECT_TRUE(m.manager->CheckAlive(device));
  uint16_t version = 0;
  EXPECT_EQ(m.manager->GetFirmwareVersion(device, &version), 0);
  EXPECT_EQ(version, 0x1301);

  // Enumerating again replaces the list.
  m.bus->unplug(a);
  ASSERT_EQ(m.manager->CameraEnumerateDevice(&count), 0);
  EXPECT_EQ(count, 1);
}

TEST(Vnt_Managers, sessions_by_serial_number) {
  Managed m;
  auto free_camera = camera_at("FREE", 2);
  auto busy_camera = camera_at("BUSY", 3);
  busy_camera->link_state = 1;
  m.bus->plug(free_camera);
  m.bus->plug(busy_camera);
  int32_t count = 0;
  ASSERT_EQ(m.manager->CameraEnumerateDevice(&count), 0);

  CameraControl* session = nullptr;
  EXPECT_EQ(m.manager->CameraInitBySN(&session, "NOBODY"), -6);
  EXPECT_EQ(m.manager->CameraInitBySN(&session, nullptr), -6);
  EXPECT_EQ(m.manager->CameraInitBySN(&session, "BUSY"), -18);
  EXPECT_EQ(m.manager->CameraInitByName(&session, "Nobody"), -6);
  // Opening by index follows the same rules as by serial number: -18 for the camera in use, -6 for
  // an index past the list.
  EXPECT_EQ(m.manager->CameraInit(&session, 1), -18);
  EXPECT_EQ(m.manager->CameraInitEx(&session, 5, 0, 0), -6);
  // A free camera reaches session initialisation, which fails without a sensor driver (the
  // simulated sensor does not answer its driver's chip probe): the session is destroyed again.
  EXPECT_EQ(m.manager->CameraInitBySN(&session, "FREE"), -57);
  EXPECT_EQ(m.manager->CameraInit(&session, 0), -57);
  // None of the failed attempts may leave a pointer behind, as the caller would take it for an
  // open session.
  EXPECT_EQ(session, nullptr);
  EXPECT_EQ(m.manager->SessionCount(), 0u);
  {
    // The sensor driver is registered only within this block, so the session is opened and closed
    // before the registration ends.
    Sim::Sim_Vnt_Sensor_Registration sensor(Sim::Vnt_Sensor_Setup{});
    ASSERT_EQ(m.manager->CameraInitBySN(&session, "FREE"), 0);
    EXPECT_NE(session, nullptr);
    EXPECT_EQ(m.manager->SessionCount(), 1u);
    session->CameraSetAutoSaveParam(false);
    EXPECT_EQ(m.manager->CameraDevUnInit(session), 0);
    EXPECT_EQ(m.manager->SessionCount(), 0u);
  }

  // The serial number is looked up before the record is checked: an unknown camera gives -6 even
  // with a null record, a known one -4.
  EXPECT_EQ(m.manager->CameraGetNetConfigBySN("NOBODY", nullptr), -6);
  EXPECT_EQ(m.manager->CameraGetNetConfigBySN("FREE", nullptr), -4);
  EXPECT_EQ(m.manager->CameraSetNetConfigBySN(nullptr, nullptr), -6);
}

TEST(Vnt_Managers, destroying_an_unknown_session_is_refused) {
  Managed m;
  Vnt_Log_Capture log;
  // This session names the manager but was not opened through it. It lives on the stack, so a
  // manager that destroyed it instead of looking it up in its own list would free memory it does
  // not own.
  CameraControl foreign(m.manager.get());
  EXPECT_EQ(m.manager->CameraDevUnInit(nullptr), -6);
  EXPECT_EQ(m.manager->CameraDevUnInit(&foreign), -6);
  ASSERT_EQ(log.lines().size(), 2u);
  // Searching backwards from position 0 can match only at the start, so this checks the beginning
  // of the line.
  EXPECT_EQ(log.lines()[0].rfind("[CameraDevUnInit 384]\"CameraDevUnInit ", 0), 0u);
  // The log holds the escapes as written text, a backslash and a letter, and not a real line end.
  EXPECT_NE(log.lines()[1].find("\\r\\n\""), std::string::npos);
}

TEST(Vnt_Managers, registrations_share_one_keep_alive_thread) {
  Managed m;
  Vnt_Log_Capture log;
  Test_Client first, second;
  EXPECT_EQ(m.manager->KLive_RegisterDev(nullptr), -1);
  EXPECT_EQ(m.manager->KLive_RegisterDev(&first), 0);
  // Registering a client again succeeds but adds nothing: three calls return 0, and only two
  // registration lines are logged below.
  EXPECT_EQ(m.manager->KLive_RegisterDev(&first), 0);
  EXPECT_EQ(m.manager->KLive_RegisterDev(&second), 0);
  EXPECT_TRUE(m.manager->KLive_IsRegistered(&second));
  ASSERT_TRUE(eventually([&] { return first.pass_count() >= 3 && second.pass_count() >= 3; }));
  EXPECT_EQ(m.manager->starts, 1);
  EXPECT_EQ(log.count("KLive_RegisterDev:"), 2u);
  EXPECT_EQ(log.lines()[0].rfind("[KLive_RegisterDev 28]__T(\"KLive_RegisterDev:0x", 0), 0u);
  EXPECT_NE(log.lines()[0].find(",add:1\\n\")"), std::string::npos);

  Test_Client stranger;
  // A client that was not registered is refused with -1, and the thread goes on serving the other
  // two.
  EXPECT_EQ(m.manager->KLive_UnregisterDev(&stranger), -1);
  EXPECT_EQ(m.manager->KLive_UnregisterDev(&first), 0);
  EXPECT_EQ(m.manager->resets, 0);
  // The last one stops the thread: it has ended when the call returns.
  EXPECT_EQ(m.manager->KLive_UnregisterDev(&second), 0);
  EXPECT_EQ(m.manager->resets, 1);
  EXPECT_EQ(log.count("[KLive_UnregisterDev 44]__T(\"NO KLive_UnregisterDev:"), 2u);
  EXPECT_EQ(log.count(",del:0\\n\")"), 1u);
  const size_t passes = second.pass_count();
  // The wait covers several periods of 3 ms, so a thread still running would have added passes to
  // the count.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(second.pass_count(), passes);
  EXPECT_EQ(m.manager->KLive_UnregisterDev(&second), -1);
}

TEST(Vnt_Managers, a_new_thread_rebuilds_its_device_list) {
  Managed m;
  m.bus->plug(camera_at("KEPT", 1));
  Test_Client client;
  ASSERT_EQ(m.manager->KLive_RegisterDev(&client), 0);
  ASSERT_TRUE(eventually([&] { return client.offered_at("KEPT") >= 0; }));
  ASSERT_EQ(m.manager->KLive_UnregisterDev(&client), 0);
  // One scan was enough for all passes of this thread. The thread has ended when
  // KLive_UnregisterDev returns, so the counter no longer changes.
  EXPECT_EQ(m.factory->scans, 1);

  // The cameras are exchanged while no thread runs. A list carried over from the first thread
  // would still offer KEPT, which the check at the end rules out.
  m.bus->unplug_all();
  m.bus->plug(camera_at("OTHER", 2));
  Test_Client again;
  ASSERT_EQ(m.manager->KLive_RegisterDev(&again), 0);
  ASSERT_TRUE(eventually([&] { return again.offered_at("OTHER") >= 0; }));
  EXPECT_EQ(m.manager->starts, 2);
  EXPECT_EQ(m.factory->scans, 2);
  EXPECT_EQ(again.offered_at("KEPT"), -1);
  ASSERT_EQ(m.manager->KLive_UnregisterDev(&again), 0);
}

TEST(Vnt_Managers, a_returning_free_camera_is_offered_on_the_next_pass) {
  Managed m;
  Test_Client client;
  ASSERT_EQ(m.manager->KLive_RegisterDev(&client), 0);
  ASSERT_TRUE(eventually([&] { return client.pass_count() >= 2; }));
  {
    std::scoped_lock hold(client.lock);
    // A client is called on every pass, even with an empty list when there is no camera.
    EXPECT_EQ(client.passes[0].size(), 0u);
  }

  // A camera that reports itself in use is never offered.
  auto busy = camera_at("BUSY", 8);
  busy->link_state = 1;
  m.bus->plug(busy);
  const size_t plugged_busy = client.pass_count();
  // Three more passes make sure that at least one began after the busy camera was plugged in, so
  // its absence is not a matter of timing.
  ASSERT_TRUE(eventually([&] { return client.pass_count() >= plugged_busy + 3; }));
  EXPECT_EQ(client.offered_at("BUSY"), -1);

  // The pass under way when the camera comes back may have scanned already; the next one
  // offers it.
  auto back = camera_at("BACK", 9);
  const size_t plugged = client.pass_count();
  m.bus->plug(back);
  ASSERT_TRUE(eventually([&] { return client.offered_at("BACK") >= 0; }));
  // With plugged passes recorded, the one under way has the index plugged and the next plugged +
  // 1, the last at which the camera may first appear.
  EXPECT_LE(client.offered_at("BACK"), static_cast<long>(plugged + 1));

  // Gone from the bus: no longer answering, so dropped from the offers.
  m.bus->unplug_all();
  const size_t unplugged = client.pass_count();
  ASSERT_TRUE(eventually([&] { return client.pass_count() >= unplugged + 3; }));
  // The first two passes after unplugging are left out, as they may have begun before it. The wait
  // for three passes ensures that at least the one at unplugged + 2 is looked at.
  EXPECT_EQ(client.offered_at("BACK", unplugged + 2), -1);
  // The client is declared after m and so destroyed before the manager; it has to be unregistered
  // first, or the thread would call a dead object.
  ASSERT_EQ(m.manager->KLive_UnregisterDev(&client), 0);
}

TEST(Vnt_Managers, a_client_ending_the_thread_from_its_check) {
  Managed m;
  Test_Client client;
  // The last client leaves from within the keep-alive thread itself, which cannot wait for its own
  // end. The call must return and let the pass finish.
  client.on_check = [&] { m.manager->KLive_UnregisterDev(&client); };
  ASSERT_EQ(m.manager->KLive_RegisterDev(&client), 0);
  ASSERT_TRUE(eventually([&] { return m.manager->resets == 1; }));
  EXPECT_EQ(client.pass_count(), 1u);

  // The next registration joins the ended thread and starts a new one.
  {
    std::scoped_lock hold(client.lock);
    // Without this the new thread's first pass would unregister the client again and the wait for
    // three passes would not succeed.
    client.on_check = nullptr;
  }
  ASSERT_EQ(m.manager->KLive_RegisterDev(&client), 0);
  ASSERT_TRUE(eventually([&] { return client.pass_count() >= 3; }));
  EXPECT_EQ(m.manager->starts, 2);

  // Unregistering and registering again inside one check keeps the thread serving.
  const size_t before = client.pass_count();
  {
    std::scoped_lock hold(client.lock);
    client.on_check = [&] {
      {
        std::scoped_lock inner(client.lock);
        // The callback removes itself first, so the exchange happens in one pass only. The copy
        // held by DevKeepAliveCheck keeps it alive until it returns.
        client.on_check = nullptr;
      }
      m.manager->KLive_UnregisterDev(&client);
      // For a moment no client is registered, which would end the thread after this pass. The new
      // registration must cancel that end; the count of starts staying at 2 shows that no other
      // thread was begun.
      m.manager->KLive_RegisterDev(&client);
    };
  }
  ASSERT_TRUE(eventually([&] { return client.pass_count() >= before + 4; }));
  EXPECT_EQ(m.manager->starts, 2);

  // The thread ended by a client is joined by the destructor.
  {
    std::scoped_lock hold(client.lock);
    client.on_check = [&] { m.manager->KLive_UnregisterDev(&client); };
  }
  // The manager is destroyed only after the client has left from its own check, so the destructor
  // meets a thread that is ending or has ended but has not been joined.
  ASSERT_TRUE(eventually([&] { return !m.manager->KLive_IsRegistered(&client); }));
  m.manager.reset();
}
