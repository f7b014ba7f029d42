// The cooled HVX5III family base over a simulated camera: the firmware cooler's target and
// drive requests and readings, the filter wheel relayed through the camera, the chamber
// sensors with and without sensors, the cancels, and the sensor health monitor (one per
// camera, ended and joined when the camera is disconnected or leaves its slot).

#include <array>
#include <chrono>
#include <string>
#include <thread>

#include "Hvx_Test_Support.h"
#include "sdk/hvxccd/src/PCIE.h"
#include "sdk/hvxccd/src/VIR5AZIRADEZOZU.h"
#include "sim/SimRiffaCard.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Cooled = Hvx_Slot_Test<VIR5AZIRADEZOZU>;

TEST_F(Cooled, TargetsGoOutInTenthsFromAnOffsetAndOnlyWhenTheyChange) {
  struct Case {
    double target;
    Bytes sent;  // empty: nothing sent
  };
  // The order of the rows matters: the second 25.0 must directly follow the first to count as
  // unchanged. 0.7 lands exactly on the offset and gives plain zeros, while 0.6 lies just below
  // it, so the sign is set although the magnitude comes out as 0. -1e9 saturates at 0xFFFF instead
  // of wrapping.
  const Case cases[] = {{-10.0, {1, 0x00, 0x6B}}, {0, {1, 0, 7}},     {25.0, {0, 0x00, 0xF3}},
                        {25.0, {}},                {0.7, {0, 0, 0}},  {0.6, {1, 0, 0}},
                        {-1e9, {1, 0xFF, 0xFF}}};
  for (const Case& c : cases) {
    camera.clear_log();
    EXPECT_EQ(cam->AutoTempControl(handle, c.target), 0u) << c.target;
    const auto f3 = camera.requests_of(0xF3);
    // An unchanged target must cause no control request at all, so the whole log is checked here
    // and not just 0xF3.
    if (c.sent.empty()) {
      EXPECT_TRUE(camera.control_requests().empty()) << "the same target again";
      continue;
    }
    ASSERT_EQ(f3.size(), 1u) << c.target;
    EXPECT_EQ(f3[0].data, c.sent) << c.target;
    const auto f4 = camera.requests_of(0xF4);
    ASSERT_EQ(f4.size(), 1u);
    EXPECT_EQ(f4[0].data, (Bytes{1, 0})) << "automatic mode";
    EXPECT_EQ(cam->flagtempauto, 1);
  }
  // A fixed drive: halved, clamped, manual mode; the next target is sent again.
  struct Drive {
    double drive;
    uint8_t sent;
    double stored;
  };
  // The clamp to 0..255 comes before the halving: 300 becomes 255 and goes out as 127 (0x7F), and
  // 101 goes out as 50 with the half dropped. lastPWM keeps the clamped value before halving,
  // which is why 101 reads back as 101 and not 100.
  for (const Drive d : {Drive{300, 0x7F, 255}, Drive{-5, 0, 0}, Drive{101, 50, 101}}) {
    camera.clear_log();
    EXPECT_EQ(cam->SetChipCoolPWM(handle, d.drive), 0u);
    const auto f4 = camera.requests_of(0xF4);
    ASSERT_EQ(f4.size(), 1u);
    EXPECT_EQ(f4[0].data, (Bytes{0, d.sent})) << d.drive;
    EXPECT_EQ(cam->lastPWM, d.stored);
    EXPECT_EQ(cam->flagtempauto, 0);
    EXPECT_EQ(cam->GetChipCoolPWM(), d.stored) << "manual mode answers the drive set";
  }
  camera.clear_log();
  // -1e9 was also the last target sent by the loop above, so a new 0xF3 request here shows that
  // setting a fixed drive made the camera forget it.
  EXPECT_EQ(cam->AutoTempControl(handle, -1e9), 0u);
  EXPECT_EQ(camera.requests_of(0xF3).size(), 1u) << "sent again after a fixed drive";
  // The fault hits one request. The target must differ from the last one, or nothing would be sent
  // and the error could not surface.
  camera.faults.push_back({.request = 0xF3, .times = 1, .error = LIBUSB_ERROR_PIPE});
  EXPECT_NE(cam->AutoTempControl(handle, 3), 0u);
}

TEST_F(Cooled, ReadingsOfTemperatureAndDrive) {
  // The reply holds a sign, two magnitude bytes in tenths, high byte first, and the drive. 0x012C
  // is 300, so -30.0 degrees; unlike the target, the reading has no offset.
  camera.cooler_reply = {1, 0x01, 0x2C, 0x80};
  EXPECT_EQ(cam->GetChipCoolTemp(handle), -30.0);
  EXPECT_EQ(cam->currentPWM, 128);
  camera.cooler_reply = {0, 0x00, 0xFA, 0x01};
  EXPECT_EQ(cam->GetChipCoolTemp(handle), 25.0);
  // In automatic mode the drive comes from currentPWM, the last reading, and not from lastPWM. The
  // two checks below cover its ends: 1 is reported as 0, and 300 is cut to 255.
  cam->flagtempauto = 1;
  EXPECT_EQ(cam->GetChipCoolPWM(), 0) << "a drive of 1 reads as 0";
  cam->currentPWM = 300;
  EXPECT_EQ(cam->GetChipCoolPWM(), 255);
  // While a frame is read the cooler is not asked.
  cam->vrreadstatus = 1;
  // The new reply would read as 25.6 (0x0100 is 256 tenths), so getting 25.0 proves that the
  // earlier reading was returned.
  camera.clear_log();
  camera.cooler_reply = {0, 0x01, 0x00, 0x10};
  EXPECT_EQ(cam->GetChipCoolTemp(handle), 25.0);
  EXPECT_TRUE(camera.requests_of(0xF2).empty());
  cam->vrreadstatus = 0;
}

TEST_F(Cooled, TheWheelOrdersStatusSlotsAndPresence) {
  char order[2] = {'3', '4'};
  EXPECT_EQ(cam->SendOrder2CFW(handle, order, 1), 0u);
  EXPECT_EQ(camera.requests_of(0xC1).back().data, Bytes{'3'});
  // The refused order sends nothing, yet it still moves the order memory on: '4' becomes the
  // current order and '3' the previous one. The status check at the end of this test relies on
  // that '3'.
  EXPECT_EQ(cam->SendOrder2CFW(handle, order + 1, 2), 0xFFFFFFFFu) << "only one-character orders";
  EXPECT_EQ(camera.requests_of(0xC1).size(), 1u);
  EXPECT_EQ(cam->curfilterWheelOrder, '4');
  EXPECT_EQ(cam->prefilterWheelOrder, '3');

  struct Query {
    std::string name;
    std::vector<Bytes> answers;
    Bytes order;
    uint32_t result;
  };
  // The slot count is the digit in the answer, so '7' gives 7. For presence, the first byte
  // decides: '2' means plugged, while '1' or silence gives the error value.
  const Query queries[] = {{"slots", {{'7'}}, {'M', 'X', 'P'}, 7},
                           {"slots without answer", {}, {'M', 'X', 'P'}, 0xFFFFFFFF},
                           {"plugged", {{'2', 0, 0, 0, 0, 0, 0, 0}}, {'V', 'R', 'S'}, 0},
                           {"other wheel", {{'1', 0, 0, 0, 0, 0, 0, 0}}, {'V', 'R', 'S'}, 0xFFFFFFFF},
                           {"no wheel", {}, {'V', 'R', 'S'}, 0xFFFFFFFF}};
  for (const Query& q : queries) {
    camera.clear_log();
    camera.wheel_replies.assign(q.answers.begin(), q.answers.end());
    // The first letter of the expected order selects the call under test: 'M' for the slot count,
    // otherwise the presence query.
    const uint32_t r = q.order[0] == 'M' ? cam->GetCFWSlotsNum(handle) : cam->IsCFWPlugged(handle);
    EXPECT_EQ(r, q.result) << q.name;
    EXPECT_EQ(camera.requests_of(0xC1).at(0).data, q.order) << q.name;
  }
  char status[4] = {};
  camera.wheel_replies = {{'5'}};
  EXPECT_EQ(cam->GetCFWStatus(handle, status), 0u);
  EXPECT_EQ(status[0], '5');
  // The single queued '5' was used up by the call before, so this one finds no answer and falls
  // back to prefilterWheelOrder.
  EXPECT_EQ(cam->GetCFWStatus(handle, status), 0u) << "no answer is no error";
  EXPECT_EQ(status[0], '3') << "the order before the last";
  // A failed transfer, unlike a missing answer, is reported as an error.
  camera.faults.push_back({.request = 0xC1, .times = 1, .error = LIBUSB_ERROR_PIPE});
  EXPECT_EQ(cam->GetCFWStatus(handle, status), 0xFFFFFFFFu);
}

TEST_F(Cooled, ChamberSensorsWithAndWithout) {
  cam->InitHumiditySensor(handle);
  cam->InitPressureSensor(handle);
  EXPECT_EQ(cam->hasHumiditySensor_base, 0) << "a USB camera reports no status items";
  EXPECT_EQ(cam->hasPressureSensor_base, 0);
  // Starting from -1 makes the zeros below meaningful: a failing call still overwrites the
  // caller's value with 0.
  double h = -1, p = -1;
  EXPECT_EQ(cam->GetHumidity(handle, &h), 0xFFFFFFFFu);
  EXPECT_EQ(cam->GetPressure(handle, &p), 0xFFFFFFFFu);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(p, 0);
  EXPECT_TRUE(log.has("HVXCCD|VIR5AZIRADEZOZU|GetChipHumidity|no sensor"));
  // Presence is forced by hand to get past the "no sensor" exit and reach the block reads.
  cam->hasHumiditySensor_base = 1;
  cam->hasPressureSensor_base = 1;
  // Sensors present, but the camera does not answer their blocks: no reading, not one of 0.
  h = p = -1;
  EXPECT_EQ(cam->GetHumidity(handle, &h), 0xFFFFFFFFu);
  EXPECT_EQ(cam->GetPressure(handle, &p), 0xFFFFFFFFu);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(p, 0);
  EXPECT_TRUE(log.has("HVXCCD|VIR5AZIRADEZOZU|GetChipPressure|read failed"));
  // The first two bytes hold the pressure in tenths, high byte first: 0x270F is 9999, so 999.9. An
  // all-zero block counts as an answer too, which is enough for the humidity call to succeed.
  std::array<uint8_t, 64> pressure_block{};
  pressure_block[0] = 0x27;
  pressure_block[1] = 0x0F;
  camera.sensor_blocks[8] = pressure_block;
  camera.sensor_blocks[1] = {};
  EXPECT_EQ(cam->GetHumidity(handle, &h), 0u);
  EXPECT_EQ(cam->GetPressure(handle, &p), 0u);
  EXPECT_DOUBLE_EQ(p, 999.9);
  EXPECT_TRUE(log.has("HVXCCD|VIR5AZIRADEZOZU|GetChipPressure|has sensor|pressure is 999.900000"));
}

TEST_F(Cooled, CancelsRaiseTheStopRequestAndKeepTheEngine) {
  cam->flagquit = 0;
  cam->liverunning = 1;
  // Cancelling the exposure alone raises flagquit and leaves liverunning set; the variant that
  // also cancels the readout is the one that clears it.
  EXPECT_EQ(cam->CancelExposing(handle), 0u);
  EXPECT_EQ(cam->flagquit.load(), 1);
  EXPECT_EQ(cam->liverunning.load(), 1);
  EXPECT_EQ(cam->CancelExposingAndReadout(handle), 0u);
  EXPECT_EQ(cam->liverunning.load(), 0);
}

TEST_F(Cooled, OneHealthMonitorPerCameraEndedByDisconnectOrTheSlotsEnd) {
  clock.nap_when_sleeping(true);
  const std::string started = "HVXCCD|VIR5AZIRADEZOZU|GetSensorWorkingStatus|";
  cam->GetSensorWorkingStatus(handle);
  cam->GetSensorWorkingStatus(handle);
  // Waits in real time, since the monitor runs on its own thread. The two-minute limit turns a
  // hang into a failed check, and the final call gives the condition one last chance after the
  // deadline.
  const auto until = [](const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
  };
  ASSERT_TRUE(until([&] { return log.count(started) >= 1; }));
  // Two full 5 s waits, in milliseconds of the virtual clock, also give a wrongly started second
  // monitor time to log its line before the count is checked.
  EXPECT_TRUE(until([&] { return clock.slept() >= 10000; })) << "it polls every 5 s";
  EXPECT_EQ(log.count(started), 1u) << "a second start starts none";
  EXPECT_EQ(cam->sensorWorkingStatus.load(), 0) << "init";

  // Disconnect ends and joins it: the next start is a new monitor.
  EXPECT_EQ(cam->DisConnectCamera(handle), 0u);
  // The USB handle is closed now: the new monitor runs on a camera without a link.
  cam->usbtype = 1;
  cam->GetSensorWorkingStatus(handle);
  ASSERT_TRUE(until([&] { return log.count(started) == 2; }));
  // The camera leaves its slot: the monitor ends by itself.
  {
    // The monitor looks at the slot from its own thread, so the slot is changed under cydevMutex.
    std::scoped_lock lock(cydevMutex);
    cydev[0].handle = nullptr;
  }
  EXPECT_TRUE(until([&] { return log.has("HVXCCD|VIR5AZIRADEZOZU|GetSensorWorkingStatus end,due to  handle index error|"); }));
  handle = nullptr;  // disconnected above
}

// A PCIe camera whose status items the card answers: the monitor reports the bad codes
// through the data-error callback, and the chamber sensors read their values.
class Cooled_Pcie : public ::testing::Test {
 protected:
  Cooled_Pcie() : seam_(card), clock_seam_(clock) {
    hvxccd_internalReset();
    gl_msgEnable = 0;
    clock.nap_when_sleeping(true);
    channel.init();
    EXPECT_NE(channel.open(0), nullptr);
    link.init();
    link.dataChannel = 1;
    link.commandChannel = 2;
    link.card = &channel;
    cam.usbtype = 5;
    // The camera must occupy a slot before a monitor starts, because a monitor that cannot find
    // its handle in the table ends itself.
    std::scoped_lock lock(cydevMutex);
    cydev[0].handle = handle();
  }
  ~Cooled_Pcie() override {
    // The callback is registered globally and would otherwise outlive this test.
    RegisterDataEventException(nullptr);
    {
      std::scoped_lock lock(cydevMutex);
      cydev[0].handle = nullptr;
    }
    cam.SensorPhaseReTrain(handle());  // no slot: nothing sent
    channel.close();
    hvxccd_internalReset();
  }
  // The handle is just the address of link, so link has to outlive every use of it.
  hvxccd_handle* handle() { return reinterpret_cast<hvxccd_handle*>(&link); }

  Sim::SimRiffaCard card;
  Virtual_Clock clock;

 private:
  // Members are destroyed in reverse order of declaration, so both overrides go before the card
  // and clock they refer to, and after the camera, link and channel declared below them.
  Hvxccd::Riffa_Device_Override seam_;
  Hvxccd::Clock_Source_Override clock_seam_;

 protected:
  Log_Lines log;
  PcieChannel channel;
  PcieCameraLink link;
  VIR5AZIRADEZOZU cam;
};

// Atomic because the monitor thread raises it while the test reads it, and at namespace scope
// because the callback captures nothing.
std::atomic<int> data_errors{0};

TEST_F(Cooled_Pcie, TheMonitorReportsCodesTwoThreeAndNineAndEndsOnDisconnect) {
  std::atomic<int> polls{0};
  // Every status read answers the next code of the sequence, then "good".
  card.vendor_answer = [&](uint8_t request, uint16_t, uint16_t, const std::vector<uint8_t>&) {
    std::array<uint8_t, 80> a{};
    static constexpr uint8_t kCodes[] = {1, 2, 8, 3, 0, 9};
    // Each vendor request advances the sequence, whatever its number; 0xD5 is the one that
    // receives a code.
    const int n = polls.fetch_add(1);
    if (request == 0xD5) a[0] = n < 6 ? kCodes[n] : 1;
    return a;
  };
  data_errors = 0;
  RegisterDataEventException([] { ++data_errors; });
  cam.GetSensorWorkingStatus(handle());
  const auto hang_guard = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  // Waiting for the eighth request, not the seventh, matters: the monitor issues it after it has
  // dealt with the earlier answers, so the 9 has been reported and the following 1 stored by the
  // time the checks run.
  while (polls < 8) {
    // A failed ASSERT leaves the function at once, so the monitor is joined first; it would
    // otherwise go on using the local counter after it is gone.
    if (std::chrono::steady_clock::now() > hang_guard) cam.DisConnectCamera(handle());
    ASSERT_LT(std::chrono::steady_clock::now(), hang_guard) << "the monitor stopped after " << polls << " polls";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(data_errors.load(), 3) << "codes 2, 3 and 9";
  EXPECT_TRUE(log.has("HVXCCD|VIR5AZIRADEZOZU|GetSensorWorkingStatus = 9   [0:init  1:good  2:checkErr  "
                      "3:monitorErr  8:good 9:powerChipErr] "));
  EXPECT_EQ(cam.sensorWorkingStatus.load(), 1);
  cam.DisConnectCamera(handle());
  const int after = polls.load();
  // Twelve polling periods of virtual time plus a short real pause would let a surviving monitor
  // show itself.
  clock.advance(60000);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(polls.load(), after) << "joined: no poll after the disconnect";
}

TEST_F(Cooled_Pcie, ChamberSensorsReadTheirItems) {
  // One answer serves the presence checks and both readings. 0x1388 is 5000, which comes out as
  // 50.0 for humidity (hundredths) and 500.0 for pressure (tenths).
  card.vendor_answer = [](uint8_t, uint16_t, uint16_t, const std::vector<uint8_t>&) {
    std::array<uint8_t, 80> a{};
    a[0] = 0x13;
    a[1] = 0x88;
    return a;
  };
  cam.InitHumiditySensor(handle());
  cam.InitPressureSensor(handle());
  EXPECT_EQ(cam.hasHumiditySensor_base, 1);
  EXPECT_EQ(cam.hasPressureSensor_base, 1);
  double h = 0, p = 0;
  EXPECT_EQ(cam.GetHumidity(handle(), &h), 0u);
  EXPECT_EQ(h, 50.0);
  EXPECT_EQ(cam.GetPressure(handle(), &p), 0u);
  EXPECT_EQ(p, 500.0);
}

}  // namespace
