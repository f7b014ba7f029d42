// The driver's control channel: vendor requests, I2C and the EEPROM, the flash of every
// layout, the descriptor blob and chain, statistics and the small I/O controls.

#include <cstring>
#include <numeric>

#include "Brevant_Rig.h"

namespace {

class Control_Test : public Brevant_Rig {
 protected:
  void SetUp() override {
    Brevant_Rig::SetUp();
    node = &camera(0);
    device = open();
    ASSERT_NE(device, nullptr);
    // The open reads the calibration store; the tests count their own requests.
    node->vendor_log.clear();
    node->i2c_claims = node->i2c_releases = 0;
  }
  std::vector<Sim::Brevant_Vendor> vendor_log() {
    std::vector<Sim::Brevant_Vendor> copy;
    driver.with_node(0, [&](auto& n) { copy = n.vendor_log; });
    return copy;
  }
  Sim::Sim_Brevant_Node* node = nullptr;
  BrcamDevice* device = nullptr;
};

TEST_F(Control_Test, VendorRequestsCarryTheirHeaderAndData) {
  const uint8_t out[3] = {7, 8, 9};
  ASSERT_EQ(BrcamVendorWrite(device, 0x55, 0x1234, 3, out), 1);
  auto log = vendor_log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].code, 0x55);
  EXPECT_EQ(log[0].value, 0x1234);
  EXPECT_EQ(log[0].data, (std::vector<uint8_t>{7, 8, 9}));
  EXPECT_EQ(node->log.back().request, brcam_request::sized(brcam_request::vendor_write, 11));
  const std::vector<uint8_t>& sent = node->log.back().sent;
  EXPECT_EQ(sent[4], 3);  // data length in the header
  EXPECT_EQ(sent[6], 0);

  uint8_t in[4] = {1, 1, 1, 1};
  ASSERT_EQ(BrcamVendorReadEx(device, 18, 0x2000, 5, 4, in), 1);
  log = vendor_log();
  EXPECT_TRUE(log.back().extended && log.back().read);
  EXPECT_EQ(log.back().index, 5);
  EXPECT_EQ(in[0], 8);  // the sequencing capability of the simulated camera

  // The selector request goes first for the indexed forms.
  ASSERT_EQ(BrcamVendorReadIndexed(device, 0x30, 0x42, 2, in), 1);
  log = vendor_log();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2].code, 24);
  EXPECT_EQ(log[log.size() - 2].value, 0x30 | 0x8000);
  EXPECT_EQ(log.back().code, 0x30);

  // A rejected read fails with 22; an oversized one is refused before any request.
  node->vendor_errors[0x31] = EPIPE;
  EXPECT_EQ(BrcamVendorRead(device, 0x31, 0, 2, in), 0);
  EXPECT_EQ(BrcamLastError(), BrcamDriverFailed);
  const size_t requests = node->log.size();
  std::vector<uint8_t> big(16376);
  EXPECT_EQ(BrcamVendorWrite(device, 0x55, 0, 16376, big.data()), 0);
  EXPECT_EQ(BrcamVendorRead(device, 0x55, 0, 16376, big.data()), 0);
  EXPECT_EQ(BrcamLastError(), BrcamInvalidParameter);
  EXPECT_EQ(node->log.size(), requests);
  EXPECT_EQ(BrcamVendorWrite(device, 0x55, 0, 16375, big.data()), 1);
}

TEST_F(Control_Test, I2cTransfersAreCutAtPageBoundariesUnderOneClaim) {
  std::iota(node->eeprom.begin(), node->eeprom.begin() + 256, 0);
  uint8_t data[100];
  ASSERT_TRUE(BrcamDevI2cRead(device, 0xA2, data, 100, 0x0030));
  for (int i = 0; i < 100; ++i) ASSERT_EQ(data[i], 0x30 + i);
  auto log = vendor_log();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].value, 0x200 | 0x51);
  EXPECT_EQ(log[0].data, (std::vector<uint8_t>{0x00, 0x30}));
  EXPECT_EQ(log[1].data.size(), 16u);
  EXPECT_EQ(log[2].data.size(), 64u);
  EXPECT_EQ(log[3].data.size(), 20u);
  EXPECT_EQ(log[1].value, 16 << 8 | 0x51);
  EXPECT_EQ(node->i2c_claims, 1);
  EXPECT_EQ(node->i2c_releases, 1);

  node->vendor_log.clear();
  uint8_t bytes[40];
  std::iota(bytes, bytes + 40, 100);
  ASSERT_TRUE(BrcamDevI2cWrite(device, 0xA2, bytes, 40, 0x001C));
  log = vendor_log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].data.size(), 4u + 2);
  EXPECT_EQ(log[1].data.size(), 32u + 2);
  EXPECT_EQ(log[2].data.size(), 4u + 2);
  EXPECT_EQ(log[1].data[0], 0x00);
  EXPECT_EQ(log[1].data[1], 0x20);
  EXPECT_EQ(log[0].value, (6 << 8) | 0x51);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(node->eeprom[0x1C + i], 100 + i);
  EXPECT_EQ(node->i2c_claims, 2);
  EXPECT_EQ(node->i2c_releases, 2);

  // A failing transfer still releases the bus.
  node->vendor_errors[0] = EIO;
  EXPECT_FALSE(BrcamDevI2cRead(device, 0xA2, data, 10, 0));
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamDriverFailed);
  EXPECT_EQ(node->i2c_releases, 3);
  EXPECT_FALSE(node->i2c_claimed);
  node->vendor_errors.clear();
  node->errors[brcam_request::i2c_claim] = EBUSY;
  EXPECT_FALSE(BrcamDevI2cWrite(device, 0xA2, bytes, 1, 0));
  EXPECT_EQ(node->i2c_releases, 3);
}

TEST_F(Control_Test, VerifiedEepromWriteRetriesAndReportsAStuckByte) {
  uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_TRUE(BrcamDevEepromWrite(device, bytes, 8, 0x100));
  EXPECT_EQ(node->eeprom[0x107], 8);
  EXPECT_TRUE(BrcamDevEepromWriteVerified(device, 0xA2, bytes, 0, 0));
  node->stuck_bytes[0x203] = 0x5A;
  node->vendor_log.clear();
  EXPECT_FALSE(BrcamDevEepromWriteVerified(device, 0xA2, bytes, 8, 0x200));
  // One write and one read of the whole, then two rewrites of the stuck byte with a read each.
  const auto log = vendor_log();
  int single_writes = 0;
  for (const auto& v : log)
    if (!v.read && v.data.size() == 3 && v.data[1] == 0x03) ++single_writes;
  EXPECT_EQ(single_writes, 2);
}

struct Erase_Case {
  uint32_t row;
  bool sub;
  uint32_t address, length;
  std::vector<uint32_t> commands;
};

TEST_F(Control_Test, FlashEraseChoosesRegionSectorOrSubSector) {
  const Erase_Case cases[] = {
      {2, true, 0x1000, 8192, {4, 4}},
      {2, true, 0, 65536, {3}},
      {2, true, 0, 2u << 20, {2}},
      {2, false, 0x1000, 8192, {3}},
      {0, false, 0x20000, 1, {3}},
      {1, false, 0, 2u << 20, {2}},
      {3, true, 2u << 20, 512u * 65536, {2}},
      {3, true, (2u << 20) - 4096, 8192, {4, 4}},
      {4, true, 0x10000, 0x10000 + 4096, {3, 4}},
  };
  for (const Erase_Case& c : cases) {
    SCOPED_TRACE(c.row * 100 + c.commands.size());
    driver.with_node(0, [&](auto& n) {
      n.flash_row = c.row;
      n.flash_sub_sectors = c.sub;
      n.flash_commands.clear();
    });
    ASSERT_EQ(BrcamFlashErase(device, c.address, c.length), 1);
    std::vector<uint32_t> commands;
    driver.with_node(0, [&](auto& n) {
      for (const auto& command : n.flash_commands) commands.push_back(command.command);
    });
    EXPECT_EQ(commands, c.commands);
  }
  // Time-out counts from the erase times.
  driver.with_node(0, [](auto& n) {
    n.flash_row = 2;
    n.flash_sub_sectors = true;
    n.flash_commands.clear();
  });
  ASSERT_EQ(BrcamFlashErase(device, 0, 65536), 1);
  EXPECT_EQ(node->flash_commands[0].third, uint32_t((3000 + 24) / 25 + 1));
}

TEST_F(Control_Test, FlashWriteReadAndBadRanges) {
  std::vector<uint8_t> data(20000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
  ASSERT_EQ(BrcamFlashErase(device, 0, 65536), 1);
  node->flash_commands.clear();
  ASSERT_EQ(BrcamFlashWrite(device, data.data(), 0x100, 20000), 1);
  ASSERT_EQ(node->flash_commands.size(), 3u);
  EXPECT_EQ(node->flash_commands[0].third, 8192u);
  EXPECT_EQ(node->flash_commands[1].third, 8192u);
  EXPECT_EQ(node->flash_commands[2].third, 3616u);
  EXPECT_EQ(node->flash_commands[1].address, 0x100u + 8192);
  std::vector<uint8_t> back(20000);
  ASSERT_EQ(BrcamFlashRead(device, back.data(), 0x100, 20000), 1);
  EXPECT_EQ(back, data);

  // Outside the flash: 98 from every path.
  const uint32_t end = 32u * 65536;
  EXPECT_EQ(BrcamFlashWrite(device, data.data(), end - 10, 20), 0);
  EXPECT_EQ(BrcamLastError(), BrcamNotAvailable);
  BrcamSetError(nullptr, 0);
  EXPECT_EQ(BrcamFlashRead(device, back.data(), end, 1), 0);
  EXPECT_EQ(BrcamLastError(), BrcamNotAvailable);
  BrcamSetError(nullptr, 0);
  EXPECT_EQ(BrcamFlashErase(device, end - 4096, 8192), 0);
  EXPECT_EQ(BrcamLastError(), BrcamNotAvailable);
  BrcamSetError(nullptr, 0);
  EXPECT_EQ(BrcamFlashUpdate(device, data.data(), end - 1, 2), 0);
  EXPECT_EQ(BrcamLastError(), BrcamNotAvailable);
  EXPECT_EQ(BrcamFlashRead(device, nullptr, 0, 1), 0);
  EXPECT_EQ(BrcamLastError(), BrcamInvalidParameter);
  // No flash at all.
  node->flash_present = false;
  EXPECT_EQ(BrcamFlashRead(device, back.data(), 0, 1), 0);
  EXPECT_EQ(BrcamLastError(), BrcamNotAvailable);
}

TEST_F(Control_Test, FlashUpdateKeepsTheRestOfEachSectorOnEveryLayout) {
  for (uint32_t row = 0; row < 5; ++row) {
    for (bool sub : {true, false}) {
      SCOPED_TRACE(row * 10 + sub);
      driver.with_node(0, [&](auto& n) {
        n.flash_row = row;
        n.flash_sub_sectors = sub;
        n.flash.clear();
      });
      // Fill the first 256 KiB with a pattern, then update a range across boundaries.
      std::vector<uint8_t> base(262144);
      for (size_t i = 0; i < base.size(); ++i) base[i] = uint8_t(i ^ (i >> 9));
      ASSERT_EQ(BrcamFlashErase(device, 0, 262144), 1);
      ASSERT_EQ(BrcamFlashWrite(device, base.data(), 0, 262144), 1);
      std::vector<uint8_t> update(70000, 0x3C);
      update[0] = 0xFF;
      ASSERT_EQ(BrcamFlashUpdate2(device, update.data(), 4000, 70000), 1);
      std::vector<uint8_t> back(262144);
      ASSERT_EQ(BrcamFlashRead(device, back.data(), 0, 262144), 1);
      std::vector<uint8_t> expected = base;
      std::copy(update.begin(), update.end(), expected.begin() + 4000);
      ASSERT_EQ(back, expected);
    }
  }
}

TEST_F(Control_Test, SmallUpdateOverErasedFlashWritesWithoutErasing) {
  ASSERT_EQ(BrcamFlashErase(device, 0, 65536), 1);
  node->flash_commands.clear();
  const uint8_t bytes[10] = {0xFF, 0xFF, 1, 2, 0xFF, 3, 4, 5, 0xFF, 0xFF};
  ASSERT_EQ(BrcamFlashUpdate(device, bytes, 100, 10), 1);
  std::vector<uint32_t> commands;
  for (const auto& c : node->flash_commands) commands.push_back(c.command);
  EXPECT_EQ(commands, (std::vector<uint32_t>{1, 1}));  // the read, then one write
  EXPECT_EQ(node->flash_commands[1].address, 102u);
  EXPECT_EQ(node->flash_commands[1].third, 6u);
  EXPECT_EQ(node->flash[105], 3);
}

TEST_F(Control_Test, DescriptorBlobFromTheDriverOrTheVendorChain) {
  node->descriptor_blob = Sim::brevant_descriptor({{9, {1, 2, 3, 4}}, {2, {6, 0, 0, 0}}});
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(BrcamDevFindDescriptor(device, 2, &data, &length), 0);
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(data[0], 6);
  EXPECT_EQ(BrcamDevFindDescriptor(device, 5, &data, &length), -22);
  BrcamCloseCamera(device);
  opened.clear();

  // With capability 0x800 the chain is read by vendor request first.
  node->capability_flags = 0x800;
  node->descriptor_chain = Sim::brevant_descriptor({{3, std::vector<uint8_t>(20, 7)}, {2, {1, 0, 0, 0}}});
  device = open();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->descriptor_flags, 1u);
  ASSERT_EQ(BrcamDevFindDescriptor(device, 3, &data, &length), 0);
  EXPECT_EQ(length, 20u);
  EXPECT_EQ(device->blob.size(), 8u + 20 + 8 + 4 + 4);
  BrcamCloseCamera(device);
  opened.clear();

  // An entry of length 6 ends the chain with failure: the driver's blob is used instead.
  node->descriptor_chain = Sim::brevant_descriptor({{3, std::vector<uint8_t>(6, 7)}});
  device = open();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->descriptor_flags, 6u);
  EXPECT_GT(driver.count(0, brcam_request::descriptor), 0);

  // A malformed blob is walked without reading past its end.
  device->blob = {9, 0, 0, 0, 200, 0, 0, 0, 1, 2};
  EXPECT_EQ(BrcamDevFindDescriptor(device, 9, &data, &length), -22);
  device->blob = {9, 0, 0, 0, 2, 0, 0, 0, 1, 2, 4, 0, 0};
  EXPECT_EQ(BrcamDevFindDescriptor(device, 9, &data, &length), 0);
  EXPECT_EQ(BrcamDevFindDescriptor(device, 4, &data, &length), -22);
}

TEST_F(Control_Test, DescriptorReadFailures) {
  BrcamCloseCamera(device);
  opened.clear();
  node->descriptor_blob.clear();  // the size probe answers nothing
  device = open();
  ASSERT_NE(device, nullptr);
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  EXPECT_EQ(BrcamDevFindDescriptor(device, 2, &data, &length), -14);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamDriverFailed);
}

TEST_F(Control_Test, StatisticsRegistersAndIoControls) {
  for (uint32_t i = 0; i < 23; ++i) node->statistics[i] = i + 1;
  EXPECT_EQ(BrcamReadStreamStatistics(device, 0, nullptr), 120);
  BrcamStatistics record;
  EXPECT_EQ(BrcamReadStreamStatistics(device, 100, &record), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamInvalidParameter);
  ASSERT_EQ(BrcamReadStreamStatistics(device, 120, &record), 120);
  const uint32_t expected[10] = {1, 4, 4, 18, 11 + 12, 10, 8 + 9 + 13 + 14 + 16, 15, 22, 23};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(record.words[i], expected[i]) << i;
  uint32_t size = 0;
  EXPECT_EQ(BrcamDevReadStatistics(device, &size, nullptr), 0);
  EXPECT_EQ(size, 120u);
  EXPECT_EQ(BrcamDevReadStatistics(device, nullptr, &record), -22);

  const uint32_t words[2] = {0x11223344, 0x55667788};
  ASSERT_EQ(BrcamDevWriteRegisters(device, 0x40, 2, words), 0);
  auto log = vendor_log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].code, 6);
  EXPECT_EQ(log[1].value, 0x41);
  EXPECT_EQ(log[1].data, (std::vector<uint8_t>{0x88, 0x77, 0x66, 0x55}));
  EXPECT_EQ(BrcamDevWriteRegisters(device, 0x10000, 1, words), -38);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamNotAvailable);

  uint8_t low = 0, high = 0;
  ASSERT_EQ(BrcamReadIoPort(device, &low, &high), 1);
  EXPECT_EQ(low, 0x34);
  EXPECT_EQ(high, 0x12);
  ASSERT_EQ(BrcamWriteIoPort(device, 0x1AB), 1);
  ASSERT_EQ(BrcamWriteIoSelect(device, 2), 1);
  ASSERT_EQ(BrcamWriteIoConfig(device, 3), 1);
  ASSERT_EQ(node->io_writes.size(), 3u);
  EXPECT_EQ(node->io_writes[0], std::make_pair(brcam_request::io_port, uint16_t(0xAB)));
  EXPECT_EQ(node->io_writes[1].first, brcam_request::io_select);
  EXPECT_EQ(node->io_writes[2].first, brcam_request::io_config);

  ASSERT_EQ(BrcamWriteControl15(device, 0x105), 1);
  EXPECT_EQ(node->control[15], 5);
  ASSERT_EQ(BrcamSoftwareTrigger(device), 1);
  EXPECT_EQ(driver.count(0, brcam_request::software_trigger), 1);
}

TEST_F(Control_Test, ByteControlsNeedProperty189) {
  uint8_t value = 0;
  EXPECT_EQ(BrcamReadControl128(device, &value), 0);  // the camera has no property 189
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamNotAvailable);
  node->set_property(0xFB, 0, 0, 1, 0);
  EXPECT_EQ(BrcamWriteControl129(device, 3), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamNotAvailable);
  node->set_property(0xFB, 1, 0, 1);
  ASSERT_EQ(BrcamWriteControl128(device, 0x42), 1);
  ASSERT_EQ(BrcamWriteControl129(device, 0x43), 1);
  auto log = vendor_log();
  EXPECT_EQ(log[log.size() - 2].value, 0x42);
  EXPECT_TRUE(log[log.size() - 2].data.empty());
  EXPECT_EQ(log.back().data, std::vector<uint8_t>{0x43});
  ASSERT_EQ(BrcamReadControl128(device, &value), 1);
  EXPECT_EQ(value, 0x42);
  ASSERT_EQ(BrcamReadControl129(device, &value), 1);
  EXPECT_EQ(value, 0x43);
  EXPECT_EQ(BrcamReadControl129(device, nullptr), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamInvalidParameter);
  EXPECT_EQ(BrcamReadControl128(nullptr, &value), 0);
  EXPECT_EQ(BrcamLastError(), BrcamInvalidParameter);
  EXPECT_EQ(BrcamUnsupported(device), 0);
  EXPECT_EQ(BrcamLastError(), BrcamNotAvailable);
}

// The API's user memory goes to the area the camera's memory map names: the descriptor's
// tag-4 selector when there is one, else the memory layout the camera answers.
TEST_F(Control_Test, UserMemoryFollowsTheMemoryMap) {
  close(device);
  struct Case {
    std::vector<uint8_t> tag_4;  // empty: no entry
    uint32_t layout;
    bool flash;
    uint32_t device_base;  // where map offset 100 lands
    uint32_t map_size;
  };
  const Case cases[] = {
      {{}, 0, false, 0x3700 + 100, 0x800},
      {{}, 3, false, 0x3700 + 100, 0x800},
      {{2, 0, 0, 0}, 4, false, 0x3700 + 100, 0x800},
      {{1, 0, 0, 0}, 0, false, 0x3700 + 100, 0x800 + 0x23C0},
      {{}, 4, true, 0x1C0000 + 100, 0x10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.layout << " " << c.tag_4.size());
    node->descriptor_blob =
        c.tag_4.empty() ? std::vector<uint8_t>{} : Sim::brevant_descriptor({{4, c.tag_4}});
    node->memory_map_id = c.layout;
    node->flash_row = 1;
    device = open();
    ASSERT_NE(device, nullptr);
    uint8_t out[16], data[16] = {};
    std::iota(out, out + 16, uint8_t(c.layout * 10 + 1));
    ASSERT_EQ(BrcamWriteUserMemory(device, out, 100, 16), 1);
    ASSERT_EQ(BrcamReadUserMemory(device, data, 100, 16), 1);
    EXPECT_EQ(std::memcmp(data, out, 16), 0);
    const uint8_t* stored = c.flash ? node->flash.data() : node->eeprom.data();
    EXPECT_EQ(std::memcmp(stored + c.device_base, out, 16), 0);
    EXPECT_EQ(BrcamReadUserMemory(device, data, c.map_size - 15, 16), 0);
    EXPECT_EQ(BrcamDeviceLastError(device), BrcamMemoryAreaTooSmall);
    EXPECT_EQ(BrcamReadUserMemory(device, data, 0xFFFFFFF0u, 32), 0);
    EXPECT_EQ(BrcamDeviceLastError(device), BrcamMemoryAreaTooSmall);
    close(device);
  }
  // Layout 5 has no user memory; a selector beyond the known ones has no map.
  node->descriptor_blob.clear();
  node->memory_map_id = 5;
  device = open();
  uint8_t data[4];
  EXPECT_EQ(BrcamReadUserMemory(device, data, 0, 4), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamMemoryAreaTooSmall);
  close(device);
  node->descriptor_blob = Sim::brevant_descriptor({{4, {3, 0, 0, 0}}});
  device = open();
  EXPECT_EQ(BrcamWriteUserMemory(device, data, 0, 4), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamNoMemoryMap);
}

}  // namespace
