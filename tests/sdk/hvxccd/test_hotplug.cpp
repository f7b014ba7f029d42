// The plug listener while the client runs: cameras plugged in and pulled out, a replug, a
// control call racing a removal, a bus without plug events, and the host callbacks.

#include <array>
#include <atomic>
#include <thread>

#include "Hvx_Sdk_Test.h"
#include "support/Log_Capture.h"

namespace {

using Hot_Plug = Hvx_Sdk_Test;

// The log lines that start with `start`.
size_t lines_starting(const Log_Lines& log, const std::string& start) {
  size_t n = 0;
  // rfind with position 0 can match at the start of the line alone, which makes it a prefix test;
  // the resulting bool adds 1 or 0.
  for (const auto& line : log.lines()) n += line.rfind(start, 0) == 0;
  return n;
}

// Plugs in three devices after the start, and just the last is a camera ready for use. The other
// two are logged but cause no scan, no request to the device and no report to the host.
TEST_F(Hot_Plug, DevicesThatAreNoRunningCameraOnlyLogTheirArrival) {
  start();
  auto& waiting = camera_at(0x1618, 0x0178, 1, {1}, 11, false);  // needs its firmware
  auto& foreign = camera_at(0x1234, 0x5678, 1, {2}, 12, false);
  auto& camera = camera_at(0x1618, 0x6741, 1, {3}, 13, false);
  // Drops the lines of the start, including its own scan, so that the counts below belong to the
  // three arrivals.
  log.clear();
  bus.plug(waiting);
  bus.plug(foreign);
  bus.plug(camera);
  // The usable camera is plugged last, so its report is the point after which the lines of the two
  // earlier devices can be counted.
  ASSERT_TRUE(Pnp_Events::instance().wait_in(1));
  EXPECT_EQ(lines_starting(log, "HVXCCD|HVXCCD|hotplug_callback device.In"), 6u)
      << "two lines for each of the three";
  EXPECT_TRUE(
      log.has("HVXCCD|HVXCCD|hotplug_callback device.In  1618:0178  bus: 1     port "
              "address: 11 q_path=B:1-P:1-D:11"));
  EXPECT_TRUE(log.has("HVXCCD|HVXCCD|LibusbIsHVXCCD| Error vid = 1234 pid = 5678"));
  EXPECT_EQ(log.count("HVXCCD|HVXCCD|ScanHVXCCD|START"), 1u) << "only the camera starts a scan";
  // find gives positions in the log; a greater one means that the scan began after the camera's
  // arrival was logged.
  EXPECT_GT(log.find("HVXCCD|HVXCCD|ScanHVXCCD|START"),
            log.find("HVXCCD|HVXCCD|hotplug_callback device.In  1618:6741  bus: 1     port "
                     "address: 13 q_path=B:1-P:3-D:13"));
  EXPECT_TRUE(waiting.requests.empty());
  EXPECT_TRUE(foreign.requests.empty());
  EXPECT_EQ(Pnp_Events::instance().in(), std::vector<std::string>{id_at(0)});
  EXPECT_EQ(ScanHVXCCD(), 1u);
}

// Follows a removal while the host holds a handle: the report, the status, the released device,
// the stale handle and the slot that remains.
TEST_F(Hot_Plug, PullingAnOpenCameraReleasesItAndReportsItsId) {
  auto& camera = camera_at(0x1618, 0x6741, 1, {2}, 5);
  start();
  // Saved before the unplugging, because a later scan no longer lists the removed camera.
  const std::string id = id_at(0);
  hvxccd_handle* h = OpenHVXCCD(id.c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(bus.handles_open(), 1);
  bus.unplug(camera);
  ASSERT_TRUE(Pnp_Events::instance().wait_out(1));
  EXPECT_EQ(Pnp_Events::instance().out(), std::vector<std::string>{id});
  EXPECT_EQ(GetCameraStatusFromID(id.c_str()), CAM_CONN_STATUS_REMOVED);
  EXPECT_EQ(bus.handles_open(), 0) << "the close let the device go";
  log.clear();
  EXPECT_EQ(SetHVXCCDParam(h, CONTROL_GAIN, 1), 0xFFFFFFFFu);
  EXPECT_TRUE(log.has("HVXCCD|HVXCCD|Error!  Handle to index Error "));
  EXPECT_EQ(OpenHVXCCD(id.c_str()), nullptr) << "a removed camera does not open";
  EXPECT_EQ(ScanHVXCCD(), 0u);
  // The slot table is shared with the listener, so it is read under its mutex, and the SDK calls
  // are made before the lock is taken.
  std::scoped_lock lock(cydevMutex);
  EXPECT_EQ(cydev[0].qcam, nullptr);
  EXPECT_EQ(cydev[0].status, CAM_CONN_STATUS_REMOVED);
  EXPECT_STREQ(cydev[0].id, id.c_str()) << "the removed slot keeps its id";
  EXPECT_EQ(cydev[0].devPath[0], '\0');
  EXPECT_EQ(cydev[0].dev, nullptr);
}

TEST_F(Hot_Plug, PullingACameraThatIsNotOpen) {
  auto& camera = camera_at(0x1618, 0x6741, 1, {2}, 5);
  auto& other = camera_at(0x1618, 0x6941, 1, {3}, 6);
  start();
  const std::string id = id_at(0);
  bus.unplug(camera);
  ASSERT_TRUE(Pnp_Events::instance().wait_out(1));
  EXPECT_EQ(Pnp_Events::instance().out(), std::vector<std::string>{id});
  EXPECT_EQ(ScanHVXCCD(), 1u);
  std::string remaining;
  {
    // The inner block gives the mutex back before id_at calls into the SDK. The list index and the
    // slot differ here: slot 0 keeps the removed camera, so list entry 0 is the camera in slot 1.
    std::scoped_lock lock(cydevMutex);
    remaining = cydev[1].id;
  }
  EXPECT_EQ(id_at(0), remaining);
  // A device that holds no slot leaves unnoticed.
  auto& stranger = camera_at(0x1234, 0x5678, 2, {1}, 3);
  // The stranger goes before the second camera. When two removals are reported and no third, its
  // departure has produced none.
  bus.unplug(stranger);
  bus.unplug(other);
  ASSERT_TRUE(Pnp_Events::instance().wait_out(2));
  EXPECT_EQ(Pnp_Events::instance().out().size(), 2u);
}

TEST_F(Hot_Plug, AReplugGivesTheSameIdInANewSlotAndFreesTheOldOne) {
  auto& camera = camera_at(0x1618, 0x6741, 1, {2}, 5);
  start();
  const std::string id = id_at(0);
  bus.unplug(camera);
  ASSERT_TRUE(Pnp_Events::instance().wait_out(1));
  camera.device_address = 6;  // a device comes back at a new address
  bus.plug(camera);
  // The camera present at the start was arrival 1, so the replug is arrival 2.
  ASSERT_TRUE(Pnp_Events::instance().wait_in(2));
  EXPECT_EQ(Pnp_Events::instance().in().back(), id);
  EXPECT_EQ(slot_of(id), 1u) << "the removed slot still held the id while the scan ran";
  {
    std::scoped_lock lock(cydevMutex);
    EXPECT_EQ(cydev[0].id[0], '\0') << "the old slot is free again";
    // The path ends in the new address 6, so the slot was filled from the device as it came back,
    // under an unchanged id.
    EXPECT_STREQ(cydev[1].devPath, "B:1-P:2-D:6");
  }
  EXPECT_EQ(GetCameraStatusFromID(id.c_str()), CAM_CONN_STATUS_TO_PC);
  EXPECT_EQ(id_at(0), id);
  hvxccd_handle* h = OpenHVXCCD(id.c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(CloseHVXCCD(h), 0u);
  // The freed slot takes the next camera.
  auto& next = camera_at(0x1618, 0x6941, 1, {3}, 7, false);
  bus.plug(next);
  ASSERT_TRUE(Pnp_Events::instance().wait_in(3));
  EXPECT_EQ(slot_of(Pnp_Events::instance().in().back()), 0u);
}

// One thread keeps calling with the handle while the camera is unplugged. The calls must go on
// returning across the removal, and afterwards the handle must be refused.
TEST_F(Hot_Plug, AControlCallRacingTheRemovalIsClean) {
  model_types = {895};
  auto& camera = camera_at(0x1618, 0x6741, 1, {2}, 5);
  start();
  const std::string id = id_at(0);
  hvxccd_handle* h = OpenHVXCCD(id.c_str());
  ASSERT_NE(h, nullptr);
  std::atomic<bool> stop{false};
  std::atomic<int> calls{0};
  std::thread caller([&] {
    while (!stop) {
      // A setter that reaches the device, a getter, and a limit.
      hvxccd_handle* handle = h;
      SetHVXCCDParam(handle, CONTROL_GAIN, 10);
      GetHVXCCDParam(handle, CONTROL_GAIN);
      IsHVXCCDControlAvailable(handle, CONTROL_GAIN);
      // The temporary array lives until the end of the full expression, so the pointer stays valid
      // for the duration of the call.
      GetHVXCCDFWVersion(handle, std::array<uint8_t, 16>{}.data());
      ++calls;
    }
  });
  while (calls < 20) std::this_thread::yield();
  // At least 20 rounds have finished by now, so the thread is known to be in its loop when the
  // device goes.
  bus.unplug(camera);
  ASSERT_TRUE(Pnp_Events::instance().wait_out(1));
  // Counting 20 more rounds from here ensures that calls are also made with the handle of a camera
  // already removed.
  const int after = calls;
  while (calls < after + 20) std::this_thread::yield();
  // The thread uses locals of this test by reference, so it is stopped and joined before the final
  // checks.
  stop = true;
  caller.join();
  EXPECT_EQ(GetCameraStatusFromID(id.c_str()), CAM_CONN_STATUS_REMOVED);
  EXPECT_EQ(SetHVXCCDParam(h, CONTROL_GAIN, 1), 0xFFFFFFFFu);
  EXPECT_EQ(bus.handles_open(), 0);
}

TEST_F(Hot_Plug, WithoutPlugEventsTheClientStillStarts) {
  // Set before the start, since the listener asks for the capability while starting.
  bus.hotplug_capability = false;
  camera_at(0x1618, 0x6741, 1, {2}, 5);
  testing::internal::CaptureStdout();
  start();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Hotplug capabilites are not supported on this platform\n"),
            std::string::npos);
  EXPECT_TRUE(
      log.has("HVXCCD|HVXCCD|StartPnpEventListener.Error  Hotplug capabilites are not "
              "supported on this platform"));
  EXPECT_EQ(ScanHVXCCD(), 1u) << "the start's own scan finds the cameras";
  EXPECT_EQ(bus.hotplug_callbacks_registered(), 0);
}

TEST_F(Hot_Plug, AFailedRegistrationEndsOnlyTheListener) {
  bus.hotplug_register_error = LIBUSB_ERROR_NO_MEM;
  camera_at(0x1618, 0x6741, 1, {2}, 5);
  start();
  EXPECT_TRUE(log.has("HVXCCD|HVXCCD|StartPnpEventListener.Error  registering callback 0"));
  EXPECT_EQ(ScanHVXCCD(), 1u);
}

TEST_F(Hot_Plug, AFailingEventWaitPausesBeforeTheNextOne) {
  // With this set, waiting for events fails, so the listener goes round its error path again and
  // again.
  bus.events_error = LIBUSB_ERROR_IO;
  camera_at(0x1618, 0x6741, 1, {2}, 5);
  testing::internal::CaptureStdout();
  start();
  // A real-time limit of two minutes, separate from the fixture's clock, keeps the test from
  // hanging if the listener stops asking for events.
  const auto hang_guard = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  bool gave_up = false;
  while (bus.event_calls() < 50 && !gave_up) {
    gave_up = std::chrono::steady_clock::now() > hang_guard;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  hvxccd_internalReset();  // the listener is joined: each failure it printed had its pause
  EXPECT_FALSE(gave_up) << "the listener stopped waiting for events after " << bus.event_calls();
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string line = "libusb_handle_events() failed: ";
  uint64_t failures = 0;
  // Counts the printed failures; resuming at at + 1 avoids finding the same line again.
  for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1)) ++failures;
  ASSERT_GE(failures, 2u);
  // The fixture's clock adds up the requested sleeps, so 2 failures need at least 20 on it. Other
  // sleeps may add more, hence the lower bound.
  EXPECT_GE(clock.slept(), 10 * failures) << "a pause after each failed wait";
}

// Calls the event functions without callbacks, with callbacks and after switching one off. It uses
// no fixture, so it resets the library itself at both ends.
TEST(Hvx_Host_Callbacks, RegisteringAndCalling) {
  hvxccd_internalReset();
  Log_Lines log;
  // Static, so that lambdas without captures can reach them; a lambda with a capture does not
  // convert to a plain function pointer.
  static std::atomic<int> plain{0}, errors{0};
  static std::atomic<uintptr_t> single{0}, live{0};
  pnpEvent();
  dataEventSingle(1, 2);
  dataEventLive(3, 4);
  dataEventError();
  char id[] = "HVXTEST-M-00";
  pnpEventIn(id);
  pnpEventOut(id);
  for (const char* line :
       {"HVXCCD|HVXCCD|pnpEvent| Do Nothing", "HVXCCD|HVXCCD|dataEvent.single| Do Nothing",
        "HVXCCD|HVXCCD|dataEvent.live| Do Nothing", "HVXCCD|HVXCCD|dataEvent.error| Do Nothing",
        "HVXCCD|HVXCCD|pnpEvent.in | Do Nothing", "HVXCCD|HVXCCD|pnpEvent.out| Do Nothing"})
    EXPECT_TRUE(log.has(line)) << line;
  RegisterPnpEvent([] { ++plain; });
  // a * 10 + b reveals the argument order: 1 and 2 give 12, swapped they would give 21.
  RegisterDataEventSingle([](uintptr_t a, uintptr_t b) { single = a * 10 + b; });
  RegisterDataEventLive([](uintptr_t a, uintptr_t b) { live = a * 10 + b; });
  RegisterDataEventException([] { ++errors; });
  for (const char* line : {"HVXCCD|HVXCCD|pnpEvent| RegisterPnpEvent",
                           "HVXCCD|HVXCCD|dataEvent| RegisterDataEventSingle",
                           "HVXCCD|HVXCCD|dataEvent| RegisterDataEventLive",
                           "HVXCCD|HVXCCD|dataEvent| RegisterDataEventException"})
    EXPECT_TRUE(log.has(line)) << line;
  log.clear();
  pnpEvent();
  dataEventSingle(1, 2);
  dataEventLive(3, 4);
  dataEventError();
  EXPECT_EQ(plain.load(), 1);
  EXPECT_EQ(single.load(), 12u);
  EXPECT_EQ(live.load(), 34u);
  EXPECT_EQ(errors.load(), 1);
  EXPECT_TRUE(log.has("HVXCCD|HVXCCD|dataEvent.live| Calling"));
  RegisterPnpEvent(nullptr);
  log.clear();
  pnpEvent();
  EXPECT_TRUE(log.has("HVXCCD|HVXCCD|pnpEvent| Do Nothing")) << "null switches it off";
  // Clears the callbacks registered here, so that tests run later in the same process do not call
  // them.
  hvxccd_internalReset();
}

}  // namespace
