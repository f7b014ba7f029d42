// The open of the USB2-generation cameras over the simulated camera: the version limits of
// the firmware refresh, the refresh itself (EEPROM written and verified, reset, closed while
// the camera enumerates anew, opened again a second later), the program's missing images,
// and the failures that leave nothing open.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Ktr_Model_Rig.h"
#include "sdk/ktr/models/CCameraUsb2.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Sim::SimKtrCamera;

constexpr uint16_t kProduct = 0x120B;
// The limits these rules set show in the first test's table. The first refreshes version 32 and
// leaves 48 alone, the second refreshes 0 and leaves 16 alone, and the third asks for no version
// during the open.
constexpr Ktr::Usb2_Open_Rule kRur120Rule = Ktr::kUsb2OpenRur120;
constexpr Ktr::Usb2_Open_Rule kKtc034Rule = Ktr::kUsb2OpenKtc034Ktc130;
constexpr Ktr::Usb2_Open_Rule kKtc035Rule = Ktr::kUsb2OpenVersionLater;

// A camera object with nothing but the USB2 open.
class Usb2_Test_Model final : public CCameraUsb2<CCameraBase> {
 public:
  // The vendor and product numbers are set here because OpenCamera is given nothing but the
  // device's ordinal.
  explicit Usb2_Test_Model(const Ktr::Usb2_Open_Rule& rule) : CCameraUsb2<CCameraBase>(rule) {
    iVID = SimKtrCamera::kVendor;
    iPID = kProduct;
  }
  // Closing here covers a test that returns early on a failed ASSERT. The model is a local of the
  // test body, so it goes before the rig that holds the simulated bus.
  ~Usb2_Test_Model() override { CloseCamera(); }
  uint8_t version() const { return byFirmwareVer; }

  bool InitCamera() override { return false; }
  bool SetResolution(int, int, int, int) override { return false; }
  bool SetStartPos(int, int) override { return false; }
  bool SetGain(int, bool) override { return false; }
  bool SetWB(int, int, bool) override { return false; }
  bool SetExp(int64_t, bool) override { return false; }
  bool GetImage(uint8_t*, int, int) override { return false; }
};

// A boot image of `length` bytes: the 8-byte header, five data records, the end record that
// starts the CPU.
Bytes synthetic_image(size_t length) {
  Bytes image = {0xC2, 0x47, 0x05, 0x00, 0x02, 0x00, 0x00, 0x00};
  // What is left after the header, five 4-byte record heads and the 5-byte end record. A length of
  // 4265 gives 4265 - 8 - 20 - 5 = 4232 data bytes. The length must be at least 33, or the
  // unsigned subtraction wraps round.
  const size_t data = length - image.size() - 5 * 4 - 5;
  uint16_t address = 0;
  for (size_t r = 0; r < 5; ++r) {
    // The first records take the remainder: 4232 bytes split into 847, 847, 846, 846 and 846.
    const size_t n = data / 5 + (r < data % 5 ? 1 : 0);
    // A record head is its length, then its load address, both high byte first.
    for (size_t b : {n >> 8, n & 0xFF, size_t{address} >> 8, size_t{address} & 0xFF})
      image.push_back(static_cast<uint8_t>(b));
    for (size_t i = 0; i < n; ++i) image.push_back(static_cast<uint8_t>(7 * i + 3 * r + 1));
    address = static_cast<uint16_t>(address + n);
  }
  // The top bit of the length marks the last record, which puts the single byte 0x00 at address
  // 0xE600.
  for (uint8_t b : {0x80, 0x01, 0xE6, 0x00, 0x00}) image.push_back(b);
  EXPECT_EQ(image.size(), length);
  return image;
}

class Usb2_Open_Test : public Ktr_Model_Rig {
 protected:
  Usb2_Open_Test() { plug_camera(kProduct); }

  // Counts the 0xA9 requests that carry data to the camera. Read-backs and requests without data
  // use the same code and are left out.
  size_t eeprom_pages_written() const {
    size_t n = 0;
    for (const auto& r : device->requests_of(0xA9))
      if (!r.setup.in() && r.setup.length > 0) ++n;
    return n;
  }
};

TEST_F(Usb2_Open_Test, FirmwareBelowTheModelsLimitIsRefreshed) {
  struct Case {
    Ktr::Usb2_Open_Rule rule;
    std::array<uint8_t, 2> answer;
    int version;
    bool refreshed;
  };
  // An answer below 0x10 is multiplied by 16, so 3 becomes 48, while 0x40 is taken as it is. An
  // answer without the 'V' counts as version 16, which the first rule still refreshes.
  const Case cases[] = {
      {kRur120Rule, {'V', 3}, 48, false}, {kRur120Rule, {'V', 2}, 32, true},
      {kRur120Rule, {'V', 0x40}, 0x40, false}, {kRur120Rule, {'X', 0}, 16, true},
      {kKtc034Rule, {'V', 2}, 32, false}, {kKtc034Rule, {'V', 1}, 16, false},
      {kKtc034Rule, {'V', 0}, 0, true},
  };
  const Bytes image = synthetic_image(4265);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.answer[0]) << "," << int(c.answer[1]));
    SimKtrCamera& camera = plug_camera(kProduct);
    camera.firmware_answer = c.answer;
    // Read anew, this answer would give 0x50, a version found in no row, so the version check
    // below can tell a kept version from one asked for again.
    camera.refreshed_firmware = std::array<uint8_t, 2>{'V', 0x50};
    Usb2_Test_Model model(c.rule);
    model.usb2FirmwareImage = image;
    // The first wait of the open is the one after the reset, when the camera is away.
    bool open_while_away = false;
    clock.at(clock.now() + 1, [&] { open_while_away = model.IsOpened(); });
    const uint64_t mark = journal_mark();
    ASSERT_TRUE(model.OpenCamera(1));
    EXPECT_FALSE(open_while_away);
    EXPECT_TRUE(model.IsOpened());
    EXPECT_EQ(model.version(), c.version);  // a refreshed camera keeps the version it had
    EXPECT_EQ(camera.reenumerations, c.refreshed ? 1 : 0);
    EXPECT_EQ(camera.resets, c.refreshed ? 1 : 0);
    // Checks both ways: the image must stand at the start of the EEPROM after a refresh, and must
    // not be there when none was due.
    EXPECT_EQ(std::equal(image.begin(), image.end(), camera.boot_eeprom.begin()), c.refreshed);
    if (c.refreshed) {
      // After the reset: the second's wait, then the new device opened, on a new handle.
      const Journal after = since(camera.reset_sequence);
      ASSERT_FALSE(after.empty());
      EXPECT_EQ(after.front(), Nap(1000));
      EXPECT_TRUE(camera.interface_claimed);
      // A count of one shows that the handle from before the reset was closed, not left beside the
      // new one.
      EXPECT_EQ(bus.handles_open(), 1);
    } else {
      EXPECT_EQ(since(mark).size(), 1u);  // the version, nothing else
    }
    model.CloseCamera();
  }
}

TEST_F(Usb2_Open_Test, WithoutTheMakersImageADueCameraOpensAsItIs) {
  for (int product : {0x120B, 0x120A, 0x034B, 0x130A}) EXPECT_TRUE(Ktr::Usb2FirmwareImage(product).empty());
  // Version 32 is below this rule's limit, so the missing image is what holds the refresh back.
  // The model's own image is left unset for the same reason.
  device->firmware_answer = {'V', 2};
  Usb2_Test_Model model(kRur120Rule);
  Dbg_Capture log;
  ASSERT_TRUE(model.OpenCamera(1));
  const std::string text = log.take();
  EXPECT_NE(text.find("no image: opened as it is"), std::string::npos) << text;
  EXPECT_EQ(eeprom_pages_written(), 0u);
  EXPECT_TRUE(device->requests_of(0xA0).empty());
  EXPECT_EQ(device->resets, 0);
  EXPECT_EQ(model.version(), 32);
}

TEST_F(Usb2_Open_Test, ASecondOpenSendsNothing) {
  Usb2_Test_Model model(kRur120Rule);
  ASSERT_TRUE(model.OpenCamera(1));
  // The first open asks for the version, so its requests are cleared to let the empty log speak
  // for the second open alone.
  device->clear_log();
  EXPECT_TRUE(model.OpenCamera(1));
  EXPECT_TRUE(device->requests.empty());
}

TEST_F(Usb2_Open_Test, ModelsReadingTheirVersionLaterAskNothingInTheOpen) {
  // Version 0 would be refreshed under both other rules, and an image is at hand. An empty request
  // log therefore shows that this rule skips the version question and the refresh, while the
  // device is still configured and claimed.
  device->firmware_answer = {'V', 0};
  Usb2_Test_Model model(kKtc035Rule);
  model.usb2FirmwareImage = synthetic_image(4299);
  ASSERT_TRUE(model.OpenCamera(1));
  EXPECT_TRUE(device->requests.empty());
  EXPECT_EQ(device->configuration, 1);
  EXPECT_TRUE(device->interface_claimed);
}

TEST_F(Usb2_Open_Test, FailuresLeaveNothingOpen) {
  const Bytes image = synthetic_image(4238);
  struct Case {
    const char* name;
    bool version_fails, verification_fails, stays_away;
    // The reset comes after verification, so an image that reads back wrong leaves the count at 0.
    // A camera that stays away has already been reset once.
    int resets;
  };
  const Case cases[] = {
      {"version transfer fails", true, false, false, 0},
      {"image does not verify", false, true, false, 0},
      {"camera does not come back", false, false, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimKtrCamera& camera = plug_camera(kProduct);
    // Version 32 makes the refresh due, which the last two cases need in order to reach the step
    // that fails.
    camera.firmware_answer = {'V', 2};
    if (c.version_fails) camera.faults.push_back({.request = 0xAD, .times = -1});
    if (c.verification_fails) camera.corrupt_eeprom_reads = 1000;  // every read-back
    camera.returns_after_refresh = !c.stays_away;
    Usb2_Test_Model model(kRur120Rule);
    model.usb2FirmwareImage = image;
    Dbg_Capture log;
    EXPECT_FALSE(model.OpenCamera(1));
    const std::string text = log.take();
    EXPECT_FALSE(model.IsOpened());
    EXPECT_EQ(bus.handles_open(), 0);
    EXPECT_EQ(camera.resets, c.resets);
    // A failed version request must end the open before anything is written to the EEPROM. The
    // verification case does write first, so it is not checked here.
    if (c.version_fails) {
      EXPECT_EQ(eeprom_pages_written(), 0u);
    }
    if (c.stays_away) {
      EXPECT_NE(text.find("open camera fail"), std::string::npos) << text;
    }
  }
}

TEST_F(Usb2_Open_Test, NoDeviceOpensNothing) {
  // The bus refers to the camera, so it is taken off the bus before the object is destroyed.
  bus.remove(*device);
  device.reset();
  Usb2_Test_Model model(kRur120Rule);
  Dbg_Capture log;
  EXPECT_FALSE(model.OpenCamera(1));
  EXPECT_NE(log.take().find("open camera fail"), std::string::npos);
  EXPECT_FALSE(model.IsOpened());
}

}  // namespace
