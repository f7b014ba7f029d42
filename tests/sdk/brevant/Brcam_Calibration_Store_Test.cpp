// The camera's memory maps over the simulated EEPROMs and flash, and the calibration records
// loaded from them at open.

#include <cstring>
#include <numeric>

#include "Brevant_Rig.h"
#include "sdk/brevant/pipeline/Brcam_Camera_Memory.h"

namespace {

struct Area {
  uint8_t bus;  // 7-bit I2C address, 0 for flash
  uint32_t base, size;
};

// The calibration maps by layout id, as the camera stores them.
const std::vector<Area> calibration_areas[5] = {
    {{0x51, 0x3000, 0x700}},
    {{0x51, 0x3000, 0x700}, {0x51, 0x2400, 0xC00}},
    {{0x51, 0x3000, 0x700}, {0x51, 0x2400, 0xC00}, {0x51, 0x100, 0x2300}, {0x50, 0, 0x8000},
     {0x54, 0, 0x8000}},
    {{0x51, 0x3000, 0x700}, {0x51, 0x2400, 0xC00}, {0x51, 0x1800, 0xC00}, {0x51, 0x1000, 0x800},
     {0x51, 0x40, 0xFC0}},
    {{0, 0x1F0000, 0x10000}},
};

std::vector<uint8_t> record(uint8_t tag, const std::vector<uint8_t>& body, uint8_t high = 0) {
  const auto size = uint32_t(body.size());
  std::vector<uint8_t> bytes = {uint8_t(size), uint8_t(size >> 8), tag,
                                uint8_t(high | ((size >> 16) & 0x0F))};
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

std::vector<uint8_t> store(const std::vector<std::vector<uint8_t>>& records) {
  std::vector<uint8_t> bytes;
  for (const auto& r : records) bytes.insert(bytes.end(), r.begin(), r.end());
  const std::vector<uint8_t> end = {0xFF, 0xFF, 0xFF, 0xFF};
  bytes.insert(bytes.end(), end.begin(), end.end());
  return bytes;
}

class Calibration_Store_Test : public Brevant_Rig {
 protected:
  void SetUp() override {
    Brevant_Rig::SetUp();
    node = &camera(0);
    node->further_eeproms[0x50] = std::vector<uint8_t>(65536, 0xFF);
    node->further_eeproms[0x54] = std::vector<uint8_t>(65536, 0xFF);
    node->flash_row = 1;  // 2 MiB in 64 KiB erase blocks
    node->flash_sub_sectors = false;
  }
  std::vector<uint8_t>& memory(uint8_t bus) {
    if (bus == 0) {
      if (node->flash.empty()) node->flash.assign(2u << 20, 0xFF);
      return node->flash;
    }
    return bus == node->eeprom_bus ? node->eeprom : node->further_eeproms.at(bus);
  }
  // Lays bytes into the camera's memory at a map offset, area by area.
  void plant(const std::vector<Area>& map, uint32_t offset, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    for (const Area& area : map) {
      while (done < bytes.size() && offset < area.size) {
        memory(area.bus)[area.base + offset] = bytes[done++];
        ++offset;
      }
      offset -= std::min(offset, area.size);
    }
    ASSERT_EQ(done, bytes.size()) << "the bytes fit the map";
  }
  BrcamDevice* open_with(uint32_t layout, const std::vector<uint8_t>& bytes) {
    node->memory_map_id = layout;
    plant(calibration_areas[layout], 0, bytes);
    return open();
  }
  Sim::Sim_Brevant_Node* node = nullptr;
};

TEST_F(Calibration_Store_Test, CalibrationMapsHaveTheirSizesAndRefuseUnknownIds) {
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  const uint32_t sizes[5] = {0x700, 0x1300, 0x13600, 0x36C0, 0x10000};
  for (int id = 0; id < 5; ++id) {
    EXPECT_EQ(BrcamCalibMapSize(device, id), sizes[id]) << id;
    EXPECT_EQ(BrcamCalibMapBlockSize(device, id), id == 4 ? 0x10000u : 1u) << id;
  }
  uint8_t byte;
  for (auto [id, error] : {std::pair{-1, BrcamPropertyUnsupported}, {5, BrcamNoMemoryMap}}) {
    EXPECT_EQ(BrcamCalibMapSize(device, id), 0u);
    EXPECT_EQ(BrcamDeviceLastError(device), error);
    EXPECT_FALSE(BrcamCalibMapRead(device, id, &byte, 1, 0));
    EXPECT_EQ(BrcamDeviceLastError(device), error);
  }
}

// Reads and writes walk the areas in map order, crossing from one EEPROM to the next.
TEST_F(Calibration_Store_Test, TransfersCrossAreasAndDevices) {
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  std::vector<uint8_t> bytes(0x40);
  std::iota(bytes.begin(), bytes.end(), uint8_t(7));
  // Map 2: the third area ends at 0x3600, the 0xA0 EEPROM follows, then the 0xA8 one.
  const uint32_t offsets[] = {0x3600 - 0x20, 0xB600 - 0x10, 0x6FF - 3};
  for (uint32_t offset : offsets) {
    SCOPED_TRACE(offset);
    plant(calibration_areas[2], offset, bytes);
    std::vector<uint8_t> back(bytes.size());
    ASSERT_TRUE(BrcamCalibMapRead(device, 2, back.data(), uint32_t(back.size()), offset));
    EXPECT_EQ(back, bytes);
  }
  EXPECT_EQ(node->further_eeproms[0x50][0], bytes[0x20]);
  EXPECT_EQ(node->further_eeproms[0x54][0], bytes[0x10]);

  // A write across the 0xA2 areas of map 3 lands in both.
  std::vector<uint8_t> out(8, 0x5A);
  ASSERT_TRUE(BrcamCalibMapWrite(device, 3, out.data(), 8, 0x700 - 4));
  EXPECT_EQ(node->eeprom[0x3700 - 1], 0x5A);
  EXPECT_EQ(node->eeprom[0x3700], 0xFF) << "the area's end is kept";
  EXPECT_EQ(node->eeprom[0x2400 + 3], 0x5A);

  // Past the end of the map: 65; a transfer failing on the way: 60.
  uint8_t data[8];
  EXPECT_FALSE(BrcamCalibMapRead(device, 0, data, 8, 0x700 - 4));
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamMemoryAreaTooSmall);
  node->fail_vendor_transfer = 2;
  EXPECT_FALSE(BrcamCalibMapRead(device, 1, data, 8, 0));
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamNoMemoryArea);
}

// The user area splits a read over its two areas; access past its end, into the camera's
// calibration or with a failing transfer is refused with its error.
TEST_F(Calibration_Store_Test, UserAreaSplitsAndRefuses) {
  node->descriptor_blob = Sim::brevant_descriptor({{4, {1, 0, 0, 0}}});
  node->memory_map_id = 2;
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  std::iota(node->eeprom.begin() + 0x3EF0, node->eeprom.begin() + 0x3F00, uint8_t(1));
  std::iota(node->eeprom.begin() + 0x40, node->eeprom.begin() + 0x50, uint8_t(101));
  uint8_t data[0x20];
  ASSERT_EQ(BrcamDevReadNonVolatile(device, data, 0x7F0, 0x20), 0);
  for (int i = 0; i < 0x10; ++i) {
    EXPECT_EQ(data[i], 1 + i);
    EXPECT_EQ(data[0x10 + i], 101 + i);
  }

  struct Refusal {
    bool write;
    uint32_t offset, length;
    int fail_transfer;
    uint32_t error;
  };
  const Refusal refusals[] = {
      {false, 0x800 + 0x23C0 - 0x1F, 0x20, 0, BrcamMemoryAreaTooSmall},  // one byte past
      {true, 0x800 + 0xC0, 4, 0, BrcamMemoryAreaTooSmall},  // into calibration map 2
      {false, 0, 4, 2, BrcamNoMemoryArea},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.offset);
    const std::vector<uint8_t> before = node->eeprom;
    node->vendor_log.clear();
    node->fail_vendor_transfer = r.fail_transfer;
    uint8_t bytes[0x20] = {1, 2, 3, 4};
    const int result = r.write ? BrcamDevWriteNonVolatile(device, bytes, r.offset, r.length)
                               : BrcamDevReadNonVolatile(device, bytes, r.offset, r.length);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(BrcamDeviceLastError(device), r.error);
    EXPECT_EQ(node->eeprom, before);
    if (!r.fail_transfer) {
      for (const auto& v : node->vendor_log) EXPECT_NE(v.code, 0) << "no I2C transfer";
    }
  }
  // Below the calibration records the wide area is the program's.
  const uint8_t mine[2] = {9, 8};
  ASSERT_EQ(BrcamDevWriteNonVolatile(device, mine, 0x800 + 0x10, 2), 0);
  EXPECT_EQ(node->eeprom[0x50], 9);
}

// A flash user-area write keeps the rest of its erase block.
TEST_F(Calibration_Store_Test, FlashWriteKeepsTheRestOfItsBlock) {
  node->memory_map_id = 4;
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  std::vector<uint8_t>& flash = memory(0);
  for (uint32_t i = 0; i < 0x10000; ++i) flash[0x1C0000 + i] = uint8_t(i * 3);
  node->flash_commands.clear();
  const uint8_t data[5] = {0xDE, 0xAD, 0xBE, 0xEF, 0x01};
  ASSERT_EQ(BrcamDevWriteNonVolatile(device, data, 0x1234, 5), 0);
  int erases = 0;
  for (const auto& command : node->flash_commands) {
    if (command.command == 3) {
      ++erases;
      EXPECT_EQ(command.address, 0x1C0000u);
    }
  }
  EXPECT_EQ(erases, 1);
  for (uint32_t i = 0; i < 0x10000; ++i) {
    const uint8_t wanted = i >= 0x1234 && i < 0x1239 ? data[i - 0x1234] : uint8_t(i * 3);
    ASSERT_EQ(flash[0x1C0000 + i], wanted) << i;
  }
}

TEST_F(Calibration_Store_Test, LoadsTheStoreAndItsLists) {
  // An erased store: a 4-byte cache without lists.
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  const BrcamCalibrationCache& erased = device->calibration;
  EXPECT_EQ(erased.calib_store_len, 4u);
  EXPECT_EQ(erased.defect_list, nullptr);
  EXPECT_EQ(erased.cluster_defects, nullptr);
  EXPECT_EQ(erased.calib_options, 0u);
  close(device);

  // A cluster at (7, 7) at most: (8 + 4) x (8 + 4) = 144 cells of window.
  std::vector<uint8_t> clusters = {10, 0, 20, 0, 0, 0, 7, 7, 255, 255};
  const std::vector<uint8_t> pixels = {1, 0, 2, 0, 3, 0, 4, 0};
  const std::vector<uint8_t> bytes = store({record(1, pixels), record(0x42, {1, 2, 3}),
                                            record(5, {5, 0, 0, 0, 9, 0}), record(7, clusters),
                                            record(8, {2, 0, 0, 0}), record(9, {6, 0, 7, 0})});
  device = open_with(1, bytes);
  ASSERT_NE(device, nullptr);
  const BrcamCalibrationCache& cache = device->calibration;
  ASSERT_EQ(cache.calib_store_len, bytes.size());
  EXPECT_EQ(std::memcmp(cache.calib_store.get(), bytes.data(), bytes.size()), 0);
  ASSERT_EQ(cache.defect_list_len, 8u);
  EXPECT_EQ(std::memcmp(cache.defect_list, pixels.data(), 8), 0);
  EXPECT_EQ(cache.column_defects_len, 6u);
  EXPECT_EQ(cache.extra_defect_list_len, 4u);
  EXPECT_EQ(cache.cluster_defects_len, clusters.size());
  EXPECT_EQ(cache.calib_options, 2u);

  // Find: a size query, then the copy; a short capacity gives the length and -1.
  uint32_t length = 0;
  ASSERT_EQ(BrcamDevFindCalibrationRecord(device, nullptr, &length, 0x142), 0);
  EXPECT_EQ(length, 3u) << "the tag's low byte counts";
  uint8_t body[8] = {};
  length = 2;
  EXPECT_EQ(BrcamDevFindCalibrationRecord(device, body, &length, 0x42), -1);
  EXPECT_EQ(length, 3u);
  ASSERT_EQ(BrcamFindCalibration(device, body, &length, 0x42), 1);
  EXPECT_EQ(body[2], 3);
  length = 8;
  EXPECT_EQ(BrcamDevFindCalibrationRecord(device, body, &length, 3), 0);
  EXPECT_EQ(length, 0u) << "missing";
  const uint8_t* located = nullptr;
  EXPECT_EQ(BrcamDevLocateCalibrationRecord(device, &located, &length, 5), 0);
  EXPECT_EQ(located, cache.column_defects);
  EXPECT_EQ(BrcamDevLocateCalibrationRecord(device, &located, &length, 3), -1);
  close(device);

  // One more column of offsets makes the cluster list invalid: it is dropped, the rest stays.
  clusters[6] = 8;
  device = open_with(1, store({record(1, pixels), record(7, clusters)}));
  EXPECT_EQ(device->calibration.cluster_defects, nullptr);
  EXPECT_NE(device->calibration.defect_list, nullptr);
}

// A 20-bit body length whose byte 3 carries high bits: only the low nibble counts.
TEST_F(Calibration_Store_Test, LengthsUseTwentyBits) {
  std::vector<uint8_t> big(0x12345, 0);
  big.back() = 0x77;
  const std::vector<uint8_t> first = record(0x33, big, 0xF0);
  ASSERT_EQ(first[0], 0x45);
  ASSERT_EQ(first[3], 0xF1);
  BrcamDevice* device = open_with(2, store({first, record(1, {3, 0, 4, 0})}));
  ASSERT_NE(device, nullptr);
  const BrcamCalibrationCache& cache = device->calibration;
  EXPECT_EQ(cache.calib_store_len, 4u + 0x12345 + 8 + 4);
  ASSERT_EQ(cache.defect_list_len, 4u);
  EXPECT_EQ(cache.defect_list[0], 3);
  uint32_t length = 0;
  ASSERT_EQ(BrcamDevFindCalibrationRecord(device, nullptr, &length, 0x33), 0);
  EXPECT_EQ(length, 0x12345u);
}

// A load that fails at any point leaves no cache; without a memory layout there is none.
TEST_F(Calibration_Store_Test, FailedLoadLeavesNoCache) {
  BrcamDevice* device =
      open_with(0, store({record(1, {1, 0, 1, 0}), record(5, {2, 0, 0, 0, 3, 0})}));
  ASSERT_NE(device, nullptr);
  node->vendor_log.clear();
  ASSERT_EQ(BrcamDevLoadCalibration(device), 0);
  const int transfers = int(node->vendor_log.size());
  for (int n : {transfers, transfers - 1, 2}) {
    SCOPED_TRACE(n);
    node->fail_vendor_transfer = n;
    EXPECT_EQ(BrcamDevLoadCalibration(device), -1);
    EXPECT_EQ(BrcamDeviceLastError(device), BrcamDriverFailed);
    EXPECT_EQ(device->calibration.calib_store, nullptr);
    EXPECT_EQ(device->calibration.defect_list, nullptr);
    EXPECT_EQ(device->calibration.column_defects, nullptr);
    uint32_t length = 0;
    EXPECT_EQ(BrcamDevFindCalibrationRecord(device, nullptr, &length, 1), -1);
    EXPECT_EQ(BrcamDeviceLastError(device), BrcamPropertyUnsupported);
    node->fail_vendor_transfer = 0;
  }
  // The older layout request answers layout 0; a camera answering neither has no layout.
  node->vendor_errors[12] = EPIPE;
  EXPECT_EQ(BrcamDevGetMemoryMapId(device), 0);
  EXPECT_EQ(BrcamDevLoadCalibration(device), 0);
  node->vendor_errors[8] = EPIPE;
  EXPECT_EQ(BrcamDevGetMemoryMapId(device), -1);
  EXPECT_EQ(BrcamDevLoadCalibration(device), -1);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamPropertyUnsupported);
}

TEST_F(Calibration_Store_Test, ClusterListsAreBounded) {
  struct Case {
    std::vector<uint8_t> bytes;
    bool valid;
  };
  const Case cases[] = {
      {{}, true},
      {{1, 0, 1, 0, 0, 0, 255, 255}, true},
      {{1, 0, 1, 0, 0, 0, 255, 255, 2, 0, 2, 0, 1, 1, 255, 255}, true},
      {{1, 0, 1, 0, 0, 0, 255}, false},              // odd
      {{1, 0, 1, 0, 0, 0}, false},                   // no end pair
      {{1, 0, 1, 0, 255, 255, 2, 0}, false},         // a second cluster without its origin
      {{1, 0, 1, 0, 0, 0, 0, 0, 255, 255}, false},   // a pair twice
      {{1, 0, 1, 0, 23, 0, 255, 255}, true},         // 24 x 1: 28 x 5 = 140
      {{1, 0, 1, 0, 24, 0, 255, 255}, false},        // 25 x 1: 29 x 5 > 144
      {{1, 0, 1, 0, 7, 7, 255, 255}, true},          // 8 x 8
      {{1, 0, 1, 0, 8, 7, 255, 255}, false},         // 9 x 8
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BrcamValidateClusterList(c.bytes.data(), uint32_t(c.bytes.size())), c.valid)
        << testing::PrintToString(c.bytes);
  }
}

}  // namespace
