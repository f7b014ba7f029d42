// Property routing, host-answered ids, the host lookup table, the packed table stream and
// the camera reset.

#include <cmath>
#include <cstring>

#include "Brevant_Rig.h"

namespace {

using Properties_Test = Brevant_Rig;

struct Route_Case {
  uint32_t id;
  uint8_t query, set;  // set 0: none
};

TEST_F(Properties_Test, EveryDriverIdIsRoutedToItsRequests) {
  const Route_Case routes[] = {
      {20, 0x98, 0x98},  {21, 0xC7, 0xC8},  {22, 0xC9, 0xCA},  {40, 0x9E, 0x9E},
      {41, 0x9F, 0x9F},  {42, 0xA2, 0xA2},  {43, 0xA0, 0xA0},  {44, 0xA1, 0xA1},
      {50, 0x99, 0x99},  {51, 0xA3, 0xA3},  {53, 0xA5, 0xA5},  {55, 0xA7, 0xA7},
      {56, 0x94, 0x94},  {63, 0xAF, 0xAF},  {96, 0xCB, 0xCC},  {97, 0xCD, 0xCE},
      {98, 0xCF, 0xD0},  {99, 0xD1, 0xD2},  {100, 0xA9, 0xA9}, {103, 0xE7, 0xE7},
      {105, 0xDC, 0xDC}, {106, 0xAB, 0xAB}, {107, 0xEF, 0xEF}, {108, 0xB7, 0},
      {110, 0xDF, 0xDF}, {116, 0xAA, 0xAA}, {117, 0xF8, 0xF8}, {120, 0xC5, 0xC6},
      {121, 0xF5, 0xF5}, {122, 0xF6, 0xF6}, {126, 0xE5, 0xE5}, {163, 0xD6, 0xD6},
      {170, 0xF1, 0xF1}, {172, 0xE0, 0xE0}, {173, 0xF7, 0xF7}, {174, 0xF3, 0},
      {178, 0xF9, 0xF9}, {186, 0xF0, 0xF0}, {187, 0xF2, 0xF2}, {188, 0xF4, 0xF4},
      {189, 0xFB, 0xFB}, {190, 0xFC, 0xFC}, {521, 0xEA, 0},    {522, 0xEB, 0},
      {523, 0xE8, 0},    {524, 0xE9, 0},
  };
  Sim::Sim_Brevant_Node& node = camera(0);
  for (const Route_Case& r : routes) node.set_property(r.query, 0, -5, 5000);
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  for (const Route_Case& r : routes) {
    SCOPED_TRACE(r.id);
    driver.with_node(0, [&](auto& n) { n.properties[r.query].value = 1234; });
    int32_t minimum = 0, maximum = 0, value = 0;
    uint32_t flags = 0;
    ASSERT_EQ(BrcamDevQueryProperty(device, r.id, &minimum, &maximum, &value, &flags), 0);
    EXPECT_EQ(value, 1234);
    EXPECT_EQ(minimum, -5);
    EXPECT_EQ(maximum, 5000);
    EXPECT_EQ(flags, 0x80000000u);
    const int set = BrcamDevSetProperty(device, r.id, 77, 0x11);
    if (r.set) {
      ASSERT_GE(set, 0);
      EXPECT_EQ(node.properties[r.query].value, 77);
      const auto& last = node.log.back();
      EXPECT_EQ(last.request, brcam_request::property_set(r.set));
      uint32_t sent[2];
      std::memcpy(sent, last.sent.data(), 8);
      EXPECT_EQ(sent[0], 0x11u);
      EXPECT_EQ(sent[1], 77u);
    } else {
      EXPECT_EQ(set, -1);
      EXPECT_EQ(BrcamDeviceLastError(device), BrcamDriverFailed);
    }
  }
  // Ids outside the table fail with 22.
  for (uint32_t id : {4u, 23u, 67u, 68u, 75u, 79u, 85u, 999u}) {
    int32_t value = 0;
    EXPECT_EQ(BrcamDevGetProperty(device, id, &value, nullptr), -1) << id;
    EXPECT_EQ(BrcamDeviceLastError(device), BrcamDriverFailed);
  }
}

TEST_F(Properties_Test, QueryFlagsDecidePresenceAndFailure) {
  Sim::Sim_Brevant_Node& node = camera(0);
  node.set_property(0xE7, 5, 0, 9, 0);                 // 103: not present
  node.set_property(0xDC, 5, 0, 9, 0x80000000u | (1u << 19));  // 105: failed
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  int32_t minimum = 0, maximum = 0, value = 0;
  uint32_t flags = 0;
  EXPECT_EQ(BrcamDevQueryProperty(device, 103, &minimum, &maximum, &value, &flags), -1);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamPropertyUnsupported);
  EXPECT_EQ(value, 5);  // the answer is handed out all the same
  EXPECT_EQ(maximum, 9);
  EXPECT_EQ(BrcamDevQueryProperty(device, 105, &minimum, &maximum, &value, &flags), -1);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamDriverFailed);
  driver.with_node(0, [](auto& n) { n.errors[brcam_request::property_query(0x98)] = EIO; });
  EXPECT_EQ(BrcamDevQueryProperty(device, 20, &minimum, &maximum, &value, &flags), -EIO);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamDriverFailed);
}

TEST_F(Properties_Test, HostAnsweredIds) {
  Sim::Sim_Brevant_Node& node = camera(0);
  node.native_word = 25;
  node.two_values = 0x00ABCD12;
  node.subsampling_word = 0x00000203;
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  int32_t value = 0, minimum = 0, maximum = 0;
  uint32_t flags = 0;
  EXPECT_EQ(BrcamDevQueryProperty(device, 80, &minimum, &maximum, &value, &flags), 1);
  EXPECT_EQ(value, 9);
  EXPECT_EQ(flags, 0x80018000u);  // 16-bit samples least significant byte first
  EXPECT_EQ(BrcamDevGetProperty(device, 81, &value, &flags), 0);
  EXPECT_EQ(value, 64);
  EXPECT_EQ(BrcamDevGetProperty(device, 82, &value, &flags), 0);
  EXPECT_EQ(value, 48);
  EXPECT_EQ(BrcamDevGetProperty(device, 83, &value, &flags), 0);
  EXPECT_EQ(value, 0x12);
  EXPECT_EQ(BrcamDevGetProperty(device, 84, &value, &flags), 0);
  EXPECT_EQ(value, 0xAB);
  EXPECT_EQ(BrcamDevGetProperty(device, 87, &value, &flags), 0);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(BrcamDevQueryProperty(device, 87, &minimum, &maximum, &value, &flags), -1);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamDriverFailed);

  // The colour layout of every native code.
  const std::pair<uint32_t, int32_t> layouts[] = {{0, 0},  {6, 0},   {8, 8},   {31, 8},
                                                  {18, 9}, {29, 10}, {16, 11}, {28, 11}};
  for (const auto& [code, layout] : layouts) {
    device->native_format_word = code;
    ASSERT_EQ(BrcamDevGetProperty(device, 80, &value, &flags), 0) << code;
    EXPECT_EQ(value, layout) << code;
  }
  for (uint32_t code : {1u, 4u, 7u, 32u}) {
    device->native_format_word = code;
    EXPECT_EQ(BrcamDevGetProperty(device, 80, &value, &flags), -1) << code;
  }
  device->native_format_word = 25;

  // Time-out word: no presence check.
  EXPECT_EQ(BrcamDevQueryProperty(device, 257, &minimum, &maximum, &value, &flags), 0);
  EXPECT_EQ(value, 2000);
  EXPECT_EQ(minimum, -1);
  EXPECT_EQ(maximum, 3600000);
  EXPECT_EQ(BrcamDevSetProperty(device, 257, 500, 0), 0);
  EXPECT_EQ(node.timeout_word, 500);
}

TEST_F(Properties_Test, PipelineIdsAreAnsweredByTheHost) {
  camera(0);
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->pipeline, nullptr);
  const struct {
    uint32_t id;
    int32_t value;
    int32_t minimum, maximum;
  } cases[] = {{2, -4550, -18000, 18000}, {3, 150, 0, 200}, {64, 2, 0, 8},
               {65, 14, 0, 15},           {66, 3, 0, 3},    {69, -40, -100, 100},
               {70, 25, -100, 100},       {71, 120, 0, 200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_EQ(BrcamDevSetProperty(device, c.id, c.value, 0), 0);
    int32_t value = 0, minimum = 0, maximum = 0;
    uint32_t flags = 0;
    ASSERT_EQ(BrcamDevQueryProperty(device, c.id, &minimum, &maximum, &value, &flags), 0);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(minimum, c.minimum);
    EXPECT_EQ(maximum, c.maximum);
    EXPECT_EQ(flags, 0x80000000u);
  }
  EXPECT_NE(device->pipeline, nullptr);
  // Red, green and blue gains go through the chroma offsets and the luma gain.
  ASSERT_EQ(BrcamDevSetProperty(device, 72, 150, 0), 0);
  ASSERT_EQ(BrcamDevSetProperty(device, 74, 80, 0), 0);
  int32_t red = 0, green = 0, blue = 0;
  ASSERT_EQ(BrcamDevGetProperty(device, 72, &red, nullptr), 0);
  ASSERT_EQ(BrcamDevGetProperty(device, 73, &green, nullptr), 0);
  ASSERT_EQ(BrcamDevGetProperty(device, 74, &blue, nullptr), 0);
  EXPECT_NEAR(red, 150, 1);
  EXPECT_NEAR(green, 120, 1);
  EXPECT_NEAR(blue, 80, 1);
  EXPECT_EQ(BrcamDevSetProperty(device, 64, 5, 0), -22);  // no such demosaic method
  EXPECT_EQ(BrcamDevSetProperty(device, 65, 20, 0), -22);
}

TEST_F(Properties_Test, BrightnessContrastAndGammaOfTheCameraAreScaled) {
  Sim::Sim_Brevant_Node& node = camera(0);
  node.set_property(0xE2, 4096, 40, 409600);  // gamma
  node.set_property(0xE4, 65536, -65536, 65536);  // brightness
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  int32_t value = 0, minimum = 0, maximum = 0;
  uint32_t flags = 0;
  ASSERT_EQ(BrcamDevQueryProperty(device, 5, &minimum, &maximum, &value, &flags), 0);
  EXPECT_EQ(value, 100);
  EXPECT_EQ(minimum, 1);
  EXPECT_EQ(maximum, 10000);
  ASSERT_EQ(BrcamDevQueryProperty(device, 0, &minimum, &maximum, &value, &flags), 0);
  EXPECT_EQ(value, 10000);
  EXPECT_EQ(minimum, -10000);
  ASSERT_EQ(BrcamDevSetProperty(device, 5, 150, 0), 0);
  EXPECT_EQ(node.properties[0xE2].value, 6144);
  ASSERT_EQ(BrcamDevSetProperty(device, 0, -5000, 0), 0);
  EXPECT_EQ(node.properties[0xE4].value, -32768);
}

uint8_t host_entry(int i, double gamma, double contrast, double brightness) {
  const double p = 100 / gamma, k = std::pow(255.0, 1 - p);
  int64_t e = int64_t(brightness) * 256 / 10000 + i - 128;
  e = int64_t(contrast) * e / 100 + 128;
  if (e > 255) return 255;
  if (e < 0) return 0;
  return uint8_t(std::trunc(std::pow(double(e), p) * k));
}

TEST_F(Properties_Test, CameraWithoutBrightnessGetsTheHostTable) {
  Sim::Sim_Brevant_Node& node = camera(0);
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  int32_t value = 1, minimum = 0, maximum = 0;
  uint32_t flags = 0;
  ASSERT_EQ(BrcamDevQueryProperty(device, 0, &minimum, &maximum, &value, &flags), 0);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(minimum, -10000);
  EXPECT_EQ(maximum, 10000);
  EXPECT_EQ(flags, 0x80000000u);

  ASSERT_EQ(BrcamDevSetProperty(device, 1, 150, 0), 0);
  EXPECT_EQ(node.plain_lut[128], 128);
  EXPECT_EQ(node.plain_lut[0], 0);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(node.plain_lut[i], host_entry(i, 100, 150, 0)) << i;
  ASSERT_EQ(BrcamDevSetProperty(device, 5, 220, 0), 0);
  ASSERT_EQ(BrcamDevSetProperty(device, 0, 1500, 0), 0);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(node.plain_lut[i], host_entry(i, 220, 150, 1500)) << i;
  ASSERT_EQ(BrcamDevQueryProperty(device, 1, &minimum, &maximum, &value, &flags), 0);
  EXPECT_EQ(value, 150);
  ASSERT_EQ(BrcamDevQueryProperty(device, 5, &minimum, &maximum, &value, &flags), 0);
  EXPECT_EQ(value, 220);
  EXPECT_EQ(maximum, 500);

  // A gamma below 1 has no table: refused, and the table stays as it was.
  uint8_t before[256];
  std::memcpy(before, node.plain_lut, 256);
  EXPECT_EQ(BrcamDevSetProperty(device, 5, 0, 0), -22);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamInvalidParameter);
  EXPECT_EQ(std::memcmp(before, node.plain_lut, 256), 0);
}

// The packed stream built independently of the layer, from the description of its format.
std::vector<uint8_t> hand_packed(const std::vector<uint16_t>& table) {
  std::vector<uint8_t> out;
  size_t body = out.size();
  auto n = [&] { return (out.size() - body) % 64; };
  uint32_t b = 255, v = (~uint32_t(table[0] >> 8)) & 0xFF;
  size_t c = 0;
  while (c < table.size()) {
    if (n() == 63) out.push_back(0xFF);
    if ((c >> 8) != b) {
      b = uint32_t(c >> 8);
      out.push_back(0xFE);
      out.push_back(uint8_t(b));
      continue;
    }
    if ((table[c] >> 8) != v) {
      v = table[c] >> 8;
      out.push_back(0xFD);
      out.push_back(uint8_t(v));
      continue;
    }
    if (n() == 62) {
      out.push_back(0xFF);
      out.push_back(0xFF);
    }
    size_t r = 0;
    while (c + r < table.size() && (table[c + r] >> 8) == v && ((c + r) >> 8) == b &&
           n() + r + 1 + 2 <= 64)
      ++r;
    out.push_back(uint8_t(r));
    out.push_back(uint8_t(c));
    for (size_t i = 0; i < r; ++i) out.push_back(uint8_t(table[c + i]));
    c += r;
  }
  out.push_back(0xFB);
  return out;
}

TEST_F(Properties_Test, PackedTableStreamKeepsRunsAndPagesInsidePackets) {
  std::vector<uint16_t> table(4096);
  for (size_t i = 0; i < table.size(); ++i) table[i] = uint16_t((i * 37) % 4096);
  const std::vector<uint8_t> stream =
      BrcamBuildPackedLutStream(table.data(), uint32_t(table.size()), nullptr, 0);
  EXPECT_EQ(stream, hand_packed(table));
  EXPECT_EQ(stream.back(), 0xFB);
  // Decode it again, checking that nothing crosses a 64-byte boundary.
  std::vector<int> decoded(table.size(), -1);
  size_t at = 0;
  uint32_t page = 0, value_page = 0;
  while (stream[at] != 0xFB) {
    const size_t packet = at / 64;
    const uint8_t marker = stream[at];
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    if (marker == 0xFE || marker == 0xFD) {
      ASSERT_EQ((at + 1) / 64, packet) << "page pair split at " << at;
      (marker == 0xFE ? page : value_page) = stream[at + 1];
      at += 2;
      continue;
    }
    const uint32_t run = marker, low = stream[at + 1];
    ASSERT_EQ((at + 1 + run) / 64, packet) << "run split at " << at;
    for (uint32_t i = 0; i < run; ++i)
      decoded[page * 256 + low + i] = int(value_page << 8 | stream[at + 2 + i]);
    at += 2 + run;
  }
  for (size_t i = 0; i < table.size(); ++i) ASSERT_EQ(decoded[i], table[i]) << i;
  // With a header, and the stream that removes the table.
  const uint8_t header[3] = {1, 2, 3};
  const auto with_header = BrcamBuildPackedLutStream(table.data(), 1, header, 3);
  EXPECT_EQ(std::vector<uint8_t>(with_header.begin(), with_header.begin() + 7),
            (std::vector<uint8_t>{0xFC, 3, 0, 0, 1, 2, 3}));
  EXPECT_EQ(BrcamBuildPackedLutStream(nullptr, 0, nullptr, 0), std::vector<uint8_t>{0xFA});
}

TEST_F(Properties_Test, PackedHostTableIsBuiltForTheSensorDepthAndUploaded) {
  Sim::Sim_Brevant_Node& node = camera(0);
  node.lut_kind = 130;
  node.bit_depth = 10;
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->lut_form, 130u);
  ASSERT_EQ(BrcamDevSetLutParameters(device, 100, 100, 0), 0);
  std::vector<uint16_t> identity(1024);
  for (size_t i = 0; i < identity.size(); ++i) identity[i] = uint16_t(i);
  const int32_t header[3] = {100, 100, 0};
  EXPECT_EQ(node.packed_stream,
            BrcamBuildPackedLutStream(identity.data(), 1024, header, sizeof header));
  int64_t gamma = 0, contrast = 0, brightness = 1;
  ASSERT_EQ(BrcamDevGetLutParameters(device, &gamma, &contrast, &brightness), 0);
  EXPECT_EQ(gamma, 100);
  EXPECT_EQ(brightness, 0);
  // A depth the packed table cannot hold is refused.
  driver.with_node(0, [](auto& n) { n.bit_depth = 8; });
  EXPECT_EQ(BrcamDevSetLutParameters(device, 100, 100, 0), -22);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamInvalidPixelFormat);
  // Argument checks of the upload.
  const uint16_t entries[2] = {1, 2};
  EXPECT_EQ(BrcamDevUploadPackedLut(device, entries, 3, nullptr, 0), -22);
  EXPECT_EQ(BrcamDevUploadPackedLut(device, nullptr, 4, nullptr, 0), -22);
  EXPECT_EQ(BrcamDevUploadPackedLut(device, entries, 4, nullptr, 2), -22);
  EXPECT_EQ(BrcamDevUploadPackedLut(device, entries, 4, entries, 256), -22);
}

TEST_F(Properties_Test, ProcessingFlagsAndEnhancementModes) {
  Sim::Sim_Brevant_Node& node = camera(0);
  node.native_word = 24 | (1u << 27);
  node.format_word[0] = 24 | (1u << 27);
  node.enhancement_caps = 0x16;  // modes 1, 2 and 4
  node.descriptor_blob = Sim::brevant_descriptor({{2, {5, 0, 0, 0}}});
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  // Only what the device can honour is kept: no correction tables here.
  ASSERT_EQ(BrcamDevSetProperty(device, 109, 0, 0xFFFF), 0);
  EXPECT_EQ(device->processing_flags, 0xC00u);
  int32_t value = 0, minimum = 0, maximum = 0;
  uint32_t flags = 0;
  ASSERT_EQ(BrcamDevQueryProperty(device, 109, &minimum, &maximum, &value, &flags), 0);
  EXPECT_EQ(flags, 0x80000C00u);

  ASSERT_EQ(BrcamDevQueryProperty(device, 176, &minimum, &maximum, &value, &flags), 0);
  EXPECT_EQ(value, 1);  // bit 27 of the driver word turns mode 1 on
  EXPECT_EQ(minimum, 1);
  EXPECT_EQ(maximum, 4);
  ASSERT_EQ(BrcamDevSetProperty(device, 177, 4, 0), 0);
  EXPECT_EQ(device->still.enhancement, 4u);
  EXPECT_EQ(device->still.pending, 1u);
  ASSERT_EQ(BrcamControlVideoStream(device, 1), 1);
  EXPECT_EQ(BrcamDevSetProperty(device, 176, 2, 0), -16);
  EXPECT_EQ(BrcamDevSetProperty(device, 177, 2, 0), 0);
}

TEST_F(Properties_Test, ResetRestoresDefaultsAndIsRefusedWhileStreaming) {
  Sim::Sim_Brevant_Node& node = camera(0);
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(BrcamDevSetProperty(device, 2, 3000, 0), 0);
  ASSERT_EQ(BrcamDevSetProperty(device, 1, 150, 0), 0);
  BrcamFormat f;
  f.width = 32;
  f.height = 16;
  ASSERT_EQ(BrcamDevSetVideoFormat(device, f), 0);
  ASSERT_EQ(BrcamControlVideoStream(device, 1), 1);
  EXPECT_EQ(BrcamResetDevice(device), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamDriverFailed);
  ASSERT_EQ(BrcamControlVideoStream(device, 0), 1);
  ASSERT_EQ(BrcamResetDevice(device), 1);
  EXPECT_EQ(driver.count(0, brcam_request::camera_reset), 1);
  int32_t value = -1;
  ASSERT_EQ(BrcamDevGetProperty(device, 2, &value, nullptr), 0);
  EXPECT_EQ(value, 0);
  ASSERT_EQ(BrcamDevGetProperty(device, 3, &value, nullptr), 0);
  EXPECT_EQ(value, 100);
  EXPECT_EQ(node.plain_lut[10], 10);  // linear table again
  EXPECT_EQ(device->video.width, 64);
}

TEST_F(Properties_Test, InterfaceConvertsUnitsAndTheFramePeriod) {
  Sim::Sim_Brevant_Node& node = camera(0);
  node.set_property(0xC7, 100, 50, 400);  // lens property with an inverted scale
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  float value = 0, minimum = 0, maximum = 0;
  int flags = 0;
  ASSERT_EQ(BrcamReadProperty(device, 20, &value, &flags), 1);
  EXPECT_FLOAT_EQ(value, 10.0f);
  EXPECT_EQ(uint32_t(flags), 0x80000000u << 16);
  ASSERT_EQ(BrcamWriteProperty(device, 20, 0x30000, 12.5f), 1);
  EXPECT_EQ(node.properties[0x98].value, 12500);
  uint32_t sent[2];
  std::memcpy(sent, node.log.back().sent.data(), 8);
  EXPECT_EQ(sent[0], 3u);
  // 184 is frames per second from the frame period of 178 (50 ms).
  ASSERT_EQ(BrcamReadProperty(device, 184, &value, &flags), 1);
  EXPECT_FLOAT_EQ(value, 20.0f);
  ASSERT_EQ(BrcamWriteProperty(device, 184, 0, 40.0f), 1);
  EXPECT_EQ(node.properties[0xF9].value, 25000);
  float low = 0, high = 0, current = 0;
  ASSERT_EQ(BrcamQueryPropertyRange(device, 184, &low, &high, &current, &flags), 1);
  EXPECT_FLOAT_EQ(low, 1.0f);     // 1000 / 1000 ms
  EXPECT_FLOAT_EQ(high, 100.0f);  // 1000 / 10 ms
  EXPECT_FLOAT_EQ(current, 40.0f);
  // A rate or a period of 0 has no counterpart.
  EXPECT_EQ(BrcamWriteProperty(device, 184, 0, 0.0f), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamInvalidParameter);
  driver.with_node(0, [](auto& n) { n.properties[0xF9].value = 0; });
  EXPECT_EQ(BrcamReadProperty(device, 184, &value, &flags), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamInvalidParameter);
  // The inverted lens property arrives with its ends exchanged.
  ASSERT_EQ(BrcamQueryPropertyRange(device, 21, &minimum, &maximum, &current, &flags), 1);
  EXPECT_FLOAT_EQ(minimum, BrcamPropertyRawToValue(21, 400));
  EXPECT_FLOAT_EQ(maximum, BrcamPropertyRawToValue(21, 50));
  EXPECT_GT(maximum, minimum);
}

TEST_F(Properties_Test, UnitConversionsRoundTrip) {
  const struct {
    uint32_t id;
    int32_t raw;
    float value;
  } cases[] = {{0, -250, -2.5f}, {71, 120, 1.2f},      {20, 12345, 12.345f}, {178, 1000, 1.0f},
               {40, 4096, 1.0f}, {40, 8191, 8191.0f / 4096}, {108, 300000, 27.0f},
               {117, 7, 7.0f},   {21, 100, 1.0f}};
  for (const auto& c : cases) {
    EXPECT_NEAR(BrcamPropertyRawToValue(c.id, c.raw), c.value, 1e-4) << c.id;
    EXPECT_EQ(BrcamPropertyValueToRaw(c.id, c.value), c.raw) << c.id;
  }
  EXPECT_NEAR(BrcamPropertyRawToValue(40, 2048), 0.5 + 0.001, 1e-6);
  EXPECT_EQ(BrcamPropertyValueToRaw(40, 0.501f), 2048);
  EXPECT_GT(BrcamPropertyRawToValue(21, 0), 0.0f);
  EXPECT_EQ(BrcamPropertyValueToRaw(178, -5.0f), 0);
  EXPECT_TRUE(BrcamPropertyIsInverted(21));
  EXPECT_FALSE(BrcamPropertyIsInverted(22));
}

}  // namespace
