// The camera base object over the simulated camera: construction defaults, opening and its
// refusals, the link kind, the trigger capabilities from the FPGA, closing, reconnecting
// across an unplug and replug, gamma tables, the settings key and the serial number.

#include <cmath>
#include <cstring>

#include "Ktr_Model_Test.h"

namespace {

using Sim::CCameraSimModel;
using Sim::Sim_Ktr_Model_Setup;

TEST_F(Ktr_Model_Test, ANewCameraHoldsTheBaseDefaults) {
  make_model();
  EXPECT_EQ(model->iGamma, 50);
  EXPECT_EQ(model->iBin, 1);
  EXPECT_EQ(model->iAutoMaxGain, 50);
  EXPECT_EQ(model->iAutoMaxExpMs, 30000);
  EXPECT_EQ(model->iAutoTargetBrightness, 100);
  EXPECT_EQ(model->iFPGAReg0Base, 0x21);
  EXPECT_EQ(model->lLastExpSet, -1);
  EXPECT_EQ(model->iTempTableMax, 113);
  EXPECT_EQ(model->iTempTableMin, -50);
  EXPECT_TRUE(model->abTrigOutHigh[0] && model->abTrigOutHigh[1]);
  for (int i = 0; i < 80; ++i) ASSERT_EQ(model->pBinOffsets[i], 127);
  for (int v : model->aiGainOffsetRef) EXPECT_EQ(v, -1);
  for (int v : model->aiRegCache) EXPECT_EQ(v, -1);
  EXPECT_FALSE(model->IsOpened());
  EXPECT_FALSE(model->pCirBuff);  // buffers come with the model's initialisation
}

// The loop leaves out one ID at a time, so either zero is enough for a refusal. The index is
// stored before the check: it reads 3 afterwards although nothing was opened.
TEST_F(Ktr_Model_Test, OpenWithoutVendorOrProductIdGivesFalseAndKeepsTheIndex) {
  make_model();
  for (const auto& [vid, pid] : {std::pair{0, 0x120A}, std::pair{0x03C3, 0}}) {
    model->iVID = vid;
    model->iPID = pid;
    Dbg_Capture log;
    EXPECT_FALSE(model->OpenCamera(3));
    EXPECT_EQ(log.take(), "[OpenCamera]: PID or PID is not assigned\n");
    EXPECT_EQ(model->iDeviceIndex, 3);
    EXPECT_FALSE(model->IsOpened());
  }
  // The refusal comes before a single request reaches the camera.
  EXPECT_TRUE(camera.requests.empty());
}

TEST_F(Ktr_Model_Test, TheLinkKindSetsTheRegisterBaseAndTheBandwidth) {
  struct Case {
    bool usb3;
    int base;
    const char* line;
  };
  for (const Case c : {Case{true, 0x21, "***********USB3.0 Host*********** \n"},
                       Case{false, 0x61, "***********USB2.0 Host***********\n"}}) {
    camera.usb3_link = c.usb3;
    make_model();
    // The default base is 0x21, the same as the USB3 value. Clearing it first shows that
    // OpenCamera wrote it.
    model->iFPGAReg0Base = 0;
    // 55 is a marker: a USB2 link leaves it alone, while a USB3 link replaces it with
    // iBandwidthUSB3.
    model->iBandwidthPerc = 55;
    Dbg_Capture log;
    ASSERT_TRUE(model->OpenCamera(1));
    const std::string text = log.take();
    EXPECT_NE(text.find("[OpenCamera]: open camera success\n"), std::string::npos);
    EXPECT_NE(text.find(std::string("[OpenCamera]: ") + c.line), std::string::npos) << text;
    EXPECT_EQ(model->bUSB3Host, c.usb3);
    EXPECT_EQ(model->iFPGAReg0Base, c.base);
    EXPECT_EQ(model->iBandwidthPerc, c.usb3 ? model->iBandwidthUSB3 : 55);
    EXPECT_EQ(camera.configuration, 1);
    EXPECT_TRUE(camera.interface_claimed);
    model.reset();
  }
}

// The register value is compared by range: 0x9F lies below 0xA0 and gives mode 0 alone, 0xB0 adds
// modes 1 to 3, and 0xC5 adds 4 to 6. From 0xA0 up the camera also counts as a trigger camera. The
// list ends with -1.
TEST_F(Ktr_Model_Test, FpgaRegister28GivesTheSupportedCameraModes) {
  struct Case {
    uint8_t reg28;
    std::vector<int> modes;
  };
  for (const Case& c : {Case{0x9F, {0, -1}}, Case{0xB0, {0, 1, 2, 3, -1}},
                        Case{0xC5, {0, 1, 2, 3, 4, 5, 6, -1}}}) {
    camera.fpga[28] = c.reg28;
    make_model();
    ASSERT_TRUE(model->OpenCamera(1));
    // Eight entries are just enough for the longest list, seven modes and the closing -1.
    int modes[8];
    // The filler 99 is no mode and no terminator, so a matching entry must have been written by
    // the call.
    std::fill(std::begin(modes), std::end(modes), 99);
    EXPECT_TRUE(model->GetCameraSupportMode(modes));
    EXPECT_EQ(std::vector<int>(modes, modes + c.modes.size()), c.modes) << int(c.reg28);
    EXPECT_EQ(model->bTriggerCam, c.reg28 >= 0xA0);
    model.reset();
  }
}

// The version is read after the device has been opened, so this failure has to undo the open: both
// the handle and the claimed interface must be given back.
TEST_F(Ktr_Model_Test, AnUnreadableFirmwareVersionClosesTheDeviceAgain) {
  camera.faults.push_back({.request = 0xAD, .times = -1});
  make_model();
  Dbg_Capture log;
  EXPECT_FALSE(model->OpenCamera(1));
  const std::string text = log.take();
  EXPECT_NE(text.find("[OpenCamera]: Failed to get firmware version, close camera\n"),
            std::string::npos);
  EXPECT_FALSE(model->IsOpened());
  EXPECT_EQ(bus.handles_open(), 0);
  EXPECT_FALSE(camera.interface_claimed);
}

TEST_F(Ktr_Model_Test, ADeviceThatCannotBeOpenedGivesFalse) {
  camera.open_error = LIBUSB_ERROR_ACCESS;
  make_model();
  Dbg_Capture log;
  EXPECT_FALSE(model->OpenCamera(1));
  EXPECT_EQ(log.take(), "[OpenCamera]: open camera fail\n");
  make_model();
  // With the error cleared, the second refusal can only come from the index: 2 is past the one
  // camera plugged in.
  camera.open_error = 0;
  EXPECT_FALSE(model->OpenCamera(2));  // one camera on the bus
}

TEST_F(Ktr_Model_Test, OpeningAnOpenCameraReturnsAtOnceAndKeepsTheIndex) {
  make_model();
  ASSERT_TRUE(model->OpenCamera(1));
  // Emptying the request log here makes the check below cover the second open alone.
  camera.clear_log();
  EXPECT_TRUE(model->OpenCamera(2));
  // Unlike an open refused for a missing ID, this early return does not store the index it was
  // given.
  EXPECT_EQ(model->iDeviceIndex, 1);
  EXPECT_TRUE(camera.requests.empty());
}

TEST_F(Ktr_Model_Test, CloseClosesTheDeviceOnceAndAClosedCameraCanOpenAgain) {
  open_model();
  {
    Dbg_Capture log;
    model->CloseCamera();
    EXPECT_NE(log.take().find("[CloseCamera]: camera closed\n"), std::string::npos);
  }
  EXPECT_FALSE(model->IsOpened());
  EXPECT_EQ(bus.handles_open(), 0);
  {
    Dbg_Capture log;
    model->CloseCamera();  // nothing to do
    EXPECT_EQ(log.take().find("camera closed"), std::string::npos);
  }
  ASSERT_TRUE(model->OpenCamera(1));
  ASSERT_TRUE(model->InitCamera());  // the buffers stay as they were
  EXPECT_TRUE(model->pCirBuff->IsFillerRunning());
}

// Sleeps of the client on a virtual clock; a sleep of a whole second plugs the camera back.
class Replug_Clock final : public Ktr::Tick_Source {
 public:
  Replug_Clock(Sim::Sim_Usb_Bus& bus, Sim::SimKtrCamera& camera) : bus_(bus), camera_(camera) {}
  // Time stands still between sleeps, so reading the clock does not advance it.
  uint64_t monotonic_ms() override { return now_; }
  // Returns without really waiting. Only a sleep of exactly 1000 ms plugs the camera in, and it
  // does so before the sleeper goes on; shorter sleeps just move the time.
  void sleep_ms(unsigned int ms) override {
    now_ += ms;
    if (ms == 1000 && replug_on_long_sleep) bus_.plug(camera_);
  }
  bool replug_on_long_sleep = true;

 private:
  // Held by reference, so the bus and the camera must outlive the clock.
  Sim::Sim_Usb_Bus& bus_;
  Sim::SimKtrCamera& camera_;
  std::atomic<uint64_t> now_{1000};
};

TEST_F(Ktr_Model_Test, ReconnectSurvivesAnUnplugAndAReplug) {
  open_model();
  Replug_Clock clock(bus, camera);
  // Declared after the clock and so destroyed before it, which keeps the override from outliving
  // the object it points to.
  Ktr::Tick_Source_Override sleeps(clock);

  // Pulled and put back before the reconnect: the first reopen finds it.
  bus.unplug(camera);
  EXPECT_FALSE(model->WriteFPGAReg(3, 1));
  bus.plug(camera);
  {
    Dbg_Capture log;
    EXPECT_TRUE(model->ReConnectCamera());
    const std::string text = log.take();
    // The reconnect message must be the very first text logged; the close message may stand
    // anywhere after it.
    EXPECT_EQ(text.find("[ReConnectCamera]: reconnect camera\n"), 0u);
    EXPECT_NE(text.find("[ReConnectCamera]: camera closed\n"), std::string::npos);
  }
  EXPECT_TRUE(model->IsOpened());
  EXPECT_TRUE(model->WriteFPGAReg(3, 1));

  // Pulled, and back while the reconnect waits its second: the second reopen finds it.
  bus.unplug(camera);
  // The plug happens inside this call, through the clock's one-second sleep.
  EXPECT_TRUE(model->ReConnectCamera());
  EXPECT_TRUE(model->WriteFPGAReg(3, 2));
  // Two reconnects have passed; a single open handle shows that each one closed the old handle
  // before keeping a new one.
  EXPECT_EQ(bus.handles_open(), 1);

  // Gone for good: the camera stays closed, and without a device there is nothing to redo.
  clock.replug_on_long_sleep = false;
  bus.unplug(camera);
  EXPECT_FALSE(model->ReConnectCamera());
  EXPECT_FALSE(model->IsOpened());
  EXPECT_FALSE(model->ReConnectCamera());
  EXPECT_EQ(bus.handles_open(), 0);
}

// Gamma is clamped to 1..100 before it is stored, so 150 becomes 100 and -20 becomes 1. The middle
// value 50 gives exponent 1; higher values lower the exponent and brighten, for example 75 gives
// 0.75, and lower values raise it, up to 1.98 at 1.
TEST_F(Ktr_Model_Test, GammaBuildsBothTablesWithItsExponent) {
  make_model();
  EXPECT_FALSE(model->SetGamma(80));  // no tables before the buffers
  EXPECT_EQ(model->iGamma, 50);
  open_model();
  struct Case {
    int gamma, stored;
    float exponent;
  };
  for (const Case c : {Case{50, 50, 1.0f}, Case{100, 100, 0.5f}, Case{1, 1, 1.98f},
                       Case{150, 100, 0.5f}, Case{0, 1, 1.98f}, Case{-20, 1, 1.98f},
                       Case{75, 75, 0.75f}}) {
    ASSERT_TRUE(model->SetGamma(c.gamma));
    EXPECT_EQ(model->GetGamma(), c.stored) << c.gamma;
    for (int j : {0, 1, 64, 128, 200, 254, 255}) {
      // The result is truncated, not rounded: with exponent 0.5, entry 64 comes to about 127.75
      // and is stored as 127.
      const auto expected = static_cast<uint8_t>(std::min(
          255.0f, std::trunc(std::pow(static_cast<float>(j) / 255.0f, c.exponent) * 255.0f)));
      ASSERT_EQ(model->abyGammaLUT8[j], expected) << c.gamma << " at " << j;
    }
    for (int i : {0, 1, 1000, 32768, 65534, 65535}) {
      // Same formula on the 16-bit scale: with exponent 0.5, entry 1 comes to about 255.998 and is
      // stored as 255.
      const auto expected = static_cast<uint16_t>(std::min(
          65535.0f, std::trunc(std::pow(static_cast<float>(i) / 65535.0f, c.exponent) * 65535.0f)));
      ASSERT_EQ(model->pGammaLUT16[i], expected) << c.gamma << " at " << i;
    }
  }
  ASSERT_TRUE(model->SetGamma(50));
  // All 256 entries are checked because truncation would drop an entry by one if j / 255 x 255
  // fell just below j.
  for (int j = 0; j < 256; ++j) ASSERT_EQ(model->abyGammaLUT8[j], j);  // linear
  ASSERT_TRUE(model->SetGamma(100));
  EXPECT_EQ(model->abyGammaLUT8[64], 127);  // sqrt(64/255) x 255
}

TEST_F(Ktr_Model_Test, TheSettingsKeyIsMadeOnceFromTheShortName) {
  make_model({.short_name = "KTC433MM Pro"});
  model->InitRegKeyPath();
  EXPECT_STREQ(model->pszRegKey.get(), "software\\KTC433MM Pro");
  // The name changes between the two calls, so a key that was rebuilt would show up as a different
  // string.
  model->pszShortName = "Other";
  model->InitRegKeyPath();
  EXPECT_STREQ(model->pszRegKey.get(), "software\\KTC433MM Pro");
}

TEST_F(Ktr_Model_Test, TheSerialNumberIsReadUnlessAllZeroOrUnanswered) {
  open_model();
  // The nines differ from the camera's serial in every byte, so a written byte can be told from an
  // untouched one.
  uint8_t serial[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  ASSERT_TRUE(model->GetSerialNumber(serial));
  EXPECT_EQ(std::vector<uint8_t>(serial, serial + 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  const std::array<uint8_t, 8> before{9, 9, 9, 9, 9, 9, 9, 9};
  // The successful read overwrote the buffer, so the nines are put back before the failing reads.
  std::memcpy(serial, before.data(), 8);
  camera.serial = {};
  EXPECT_FALSE(model->GetSerialNumber(serial));
  EXPECT_EQ(std::vector<uint8_t>(serial, serial + 8), std::vector<uint8_t>(before.begin(), before.end()));
  // A valid serial again, so that the short answer is the only cause of the next failure. The
  // buffer must then keep all its nines, with no partial copy of the bytes that did arrive.
  camera.serial = {1, 2, 3, 4, 5, 6, 7, 8};
  camera.faults.push_back({.request = 0xC8, .short_by = 2});
  EXPECT_FALSE(model->GetSerialNumber(serial));
  EXPECT_EQ(std::vector<uint8_t>(serial, serial + 8), std::vector<uint8_t>(before.begin(), before.end()));
}

}  // namespace
