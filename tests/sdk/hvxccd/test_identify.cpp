// Device identification: the known-device table, the series matching of the running product
// ids, the identification block of the HVX5III generation and the probes of the older series,
// over a simulated camera that answers the identification reads.

#include <tuple>

#include "Hvx_Test_Support.h"

namespace {

class Hvx_Identify : public Hvx_Slot_Test<> {
 protected:
  // The camera type of product `pid` with the identification block starting `series`,
  // `color`, stamp bytes 3 to 5.
  uint32_t match(uint16_t pid, uint8_t series, uint8_t color, uint8_t y_hi = 0xFF,
                 uint8_t y_lo = 0xFF, uint8_t month = 0xFF) {
    camera.id_block = {};
    camera.id_block[0] = series;
    camera.id_block[1] = color;
    camera.id_block[3] = y_hi;
    camera.id_block[4] = y_lo;
    camera.id_block[5] = month;
    camera.probe_block = camera.id_block;
    {
      std::scoped_lock lock(cydevMutex);
      cydev[0].pid = pid;
    }
    return HVXCCDSeriesMatch(0, handle);
  }
};

TEST(Hvx_Known_Devices, RunningAndUnconfiguredIdsOfTheTable) {
  const Log_Lines log;
  // (vid, pid, running, without firmware)
  const std::vector<std::tuple<uint16_t, uint16_t, bool, bool>> cases = {
      {0x1618, 0x0921, true, false},  {0x1618, 0x0920, false, true},
      {0x16C0, 0x296D, true, false},  {0x1618, 0x296D, true, false},
      {0x16C0, 0x0901, false, true},  {0x04B4, 0x00F1, true, true},
      {0x04B4, 0x8614, true, false},  {0x04B4, 0x8613, false, true},
      {0x1618, 0x4201, true, false},  {0x1618, 0xC400, false, true},
      {0x1618, 0x0416, true, false},  {0x1618, 0x0415, false, true},
      {0x1618, 0x8614, false, false},  // the vendor is part of the entry
      {0x16C0, 0x0921, false, false}, {0x1234, 0x5678, false, false},
      {0x0000, 0x0000, false, false},  // unused entries are no camera
  };
  for (const auto& [vid, pid, running, unconfigured] : cases) {
    EXPECT_EQ(isConfiguredHVXCCD(vid, pid), running ? 1 : 0) << std::hex << vid << ":" << pid;
    EXPECT_EQ(isUnconfiguredHVXCCD(vid, pid), unconfigured ? 1 : 0)
        << std::hex << vid << ":" << pid;
  }
  EXPECT_TRUE(log.has("HVXCCD|HVXCCD|LibusbIsHVXCCD|vid = 1618 pid = 921"));
  EXPECT_TRUE(log.has("HVXCCD|HVXCCD|LibusbIsHVXCCD| Error vid = 0 pid = 0"));
  EXPECT_EQ(DeviceIsCYUSBHVXCCD(), 0);
}

TEST_F(Hvx_Identify, TheHvx5IIIBlockPicksTheModel) {
  struct Case {
    uint16_t pid;
    uint8_t series, color;
    uint32_t code;
  };
  const std::vector<Case> cases = {
      {0x0179, 0, 1, 4007}, {0x0179, 2, 1, 4094}, {0x0179, 0, 0, 4008},       {0x0179, 1, 1, 4046},
      {0x0175, 0, 0, 4001}, {0x0175, 0, 1, 4002}, {0x0175, 0, 5, 4046},       {0xC175, 3, 1, 4005},
      {0xC179, 1, 0, 4049}, {0xC179, 1, 1, 4046}, {0x0186, 0, 0, 4046},       {0x0186, 0, 1, 4013},
      {0x0291, 0, 0, 4026}, {0x0291, 0, 1, 4025}, {0xC368, 7, 9, 4043},       {0xC184, 0, 0, 4044},
      {0xC184, 0, 1, 4045}, {0xC295, 4, 4, 4054}, {0xC551, 0, 0, 4099},       {0xC551, 0, 1, 4100},
      {0xC551, 0, 2, 4097}, {0xC551, 0, 3, 4098}, {0xC551, 0, 5, 0xFFFFFFFF}, {0xC601, 0, 0, 4063},
      {0xC601, 0, 1, 4062}, {0xC414, 0, 0, 4066}, {0xC414, 0, 1, 4067},       {0xC269, 0, 0, 4090},
      {0xC269, 0, 1, 4069}, {0xC269, 0, 7, 4069}, {0x0463, 0, 0, 4046},       {0x0463, 0, 1, 4076},
      {0xC493, 0, 0, 4079}, {0xC493, 0, 1, 4046}, {0xC297, 0, 0, 4086},       {0xC297, 0, 1, 4087},
      {0xD184, 0, 1, 4107}, {0x0335, 0, 0, 4109}, {0x0416, 9, 9, 4113},
  };
  for (const Case& c : cases) {
    log.clear();
    EXPECT_EQ(match(c.pid, c.series, c.color), c.code)
        << std::hex << c.pid << " series " << int(c.series) << " colour " << int(c.color);
    EXPECT_EQ(log.has("HVXCCD|HVXCCD|HVX5IIISeriesMatch|Error Camera not recognized"),
              c.code == 4046)
        << std::hex << c.pid;
  }
  // The read asked for the block at index 8.
  const auto reads = camera.requests_of(0xCA);
  ASSERT_FALSE(reads.empty());
  EXPECT_EQ(reads.back().setup.request_type, 0xC0);
  EXPECT_EQ(reads.back().setup.value, 0);
  EXPECT_EQ(reads.back().setup.index, 8);
  EXPECT_EQ(reads.back().setup.length, 16);
  EXPECT_EQ(reads.back().setup.timeout_ms, 2000u);
  log.clear();
  match(0x0179, 1, 1);
  EXPECT_TRUE(log.has("HVXCCD|HVXCCD|HVXCCDSeriesMatch|current pid is 0x179"));
  EXPECT_TRUE(
      log.has("HVXCCD|HVXCCD|HVX5IIISeriesMatch|HVX5IIISeriesMatch|mainseries = 4006  "
              "libusb_control_transfer=[16]"));
  EXPECT_TRUE(log.has("HVXCCD|HVXCCD|HVX5IIISeriesMatch|HVX5IIISeriesMatch|color = 1"));
  EXPECT_TRUE(log.has("HVXCCD|HVXCCD|HVX5IIISeriesMatch|Error Camera not recognized"));
}

TEST_F(Hvx_Identify, TheDateStampSplitsTheRiv4040EzeFamily) {
  // Year 2020 is 0x07E4.
  EXPECT_EQ(match(0x4043, 0, 0, 0x07, 0xE4, 11), 4091u) << "after October 2020";
  EXPECT_EQ(match(0x4043, 0, 0, 0x07, 0xE4, 10), 4088u);
  EXPECT_EQ(match(0x4043, 0, 0, 0x07, 0xE5, 1), 4091u) << "2021";
  EXPECT_EQ(match(0x4043, 3, 0, 0x07, 0xE5, 1), 4092u);
  EXPECT_EQ(match(0x4043, 3, 0, 0x07, 0xE3, 12), 4089u);
  EXPECT_EQ(match(0x4043, 0, 1, 0xFF, 0xE5, 1), 4088u) << "no stamp written";
  EXPECT_EQ(match(0x4043, 0, 1, 0x07, 0xE5, 0xFF), 4088u);
}

TEST_F(Hvx_Identify, DirectCodesAndTheOlderProbes) {
  EXPECT_EQ(match(0x6741, 0, 0), 895u);
  EXPECT_EQ(match(0x296D, 0, 0), 2001u);
  EXPECT_EQ(match(0x8614, 0, 0), 9009u);
  EXPECT_EQ(match(0x5301, 0, 0), 4046u);
  EXPECT_EQ(match(0x0237, 0, 0), 4031u);
  // (probe, byte 0, byte 1, code)
  const std::vector<std::tuple<uint16_t, uint8_t, uint8_t, uint32_t>> probes = {
      {0x0921, 1, 7, 3001},       {0x0921, 6, 0, 3002}, {0x0921, 6, 1, 3003}, {0x0921, 5, 1, 3011},
      {0x0921, 5, 0, 3014},       {0x0921, 2, 1, 3015}, {0x0921, 9, 4, 3012}, {0x0921, 22, 0, 3008},
      {0x0921, 2, 0, 0xFFFFFFFF}, {0x0931, 7, 3, 3013}, {0x0931, 6, 0, 3009}, {0x0931, 6, 1, 3010},
      {0x0931, 1, 0, 0xFFFFFFFF},
  };
  for (const auto& [pid, b0, b1, code] : probes)
    EXPECT_EQ(match(pid, b0, b1), code) << std::hex << pid << " " << int(b0) << " " << int(b1);
  const auto reads = camera.requests_of(0xCA);
  ASSERT_FALSE(reads.empty());
  EXPECT_EQ(reads.back().setup.index, 0x10) << "the probes read at index 16";
  EXPECT_EQ(reads.back().setup.value, 0);
}

TEST_F(Hvx_Identify, UnknownIdsAndFailedReadsGiveNoType) {
  log.clear();
  EXPECT_EQ(match(0x00F1, 0, 0), 0xFFFFFFFFu) << "listed, but no camera type";
  EXPECT_TRUE(log.has("HVXCCD|HVXCCD|HVXCCDSeriesMatch|DeviceType Unknown,current pid is 0xf1"));
  EXPECT_EQ(match(0xF368, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(match(0x1234, 0, 0), 0xFFFFFFFFu);
  // A short block, a failed read: no type, and no retry.
  camera.faults.push_back({.request = 0xCA, .short_by = 1});
  camera.clear_log();
  EXPECT_EQ(match(0x0179, 0, 1), 0xFFFFFFFFu);
  EXPECT_EQ(camera.requests_of(0xCA).size(), 1u);
  camera.faults.push_back({.request = 0xCA, .error = LIBUSB_ERROR_PIPE});
  EXPECT_EQ(match(0x0921, 1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(HVX5IIISeriesMatch(nullptr, 4006), 0xFFFFFFFFu);
  EXPECT_EQ(HVX5IISeriesMatch(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(DEDAVUZ5SeriesMatch(nullptr), 0xFFFFFFFFu);
}

}  // namespace
