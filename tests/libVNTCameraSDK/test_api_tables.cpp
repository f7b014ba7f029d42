// The exported API's table-driven parts over capability records: control lists by model,
// control rows, the property fill, camera modes and image types.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "libVNTCameraSDK/VNTCameraSDK/VNTCameraSDK_Tables.h"
#include "libVNTCameraSDK/src/QSDevice.h"

using namespace vnt;
using namespace vnt::api;

namespace {

// The code list varies by test while the sensor stays 4000 wide and 3000 high, two different
// values, so a swapped width and height would show.
CameraCapability capability_with_media(std::vector<uint32_t> codes) {
  CameraCapability cap{};
  CQSDevice::MakeMediaTypeArray(cap.mediaTypes, codes);
  cap.sensorConfig.maxHeight = 3000;
  cap.sensorConfig.maxWidth = 4000;
  return cap;
}

// Copies entries up to and including the first -1. What follows the end mark is ignored, and an
// array without the mark comes back without -1, so it cannot equal an expected list.
std::vector<int> formats_of(const VNT_CAMERA_PROPERTY& prop) {
  std::vector<int> formats;
  for (int f : prop.SupportedVideoFormat) {
    formats.push_back(f);
    if (f == -1) break;
  }
  return formats;
}

}  // namespace

TEST(Vnt_Api_Tables, control_lists_by_model) {
  const std::vector<int> colour = {1, 0, 9, 10, 11, 4, 5, 6, 2, 8, 13, 12, 7};
  // The colour list without 11, 4, 5 and 6, which the rows in the next test show to be saturation
  // and the three white balance controls. Order counts in the comparison below.
  const std::vector<int> mono = {1, 0, 9, 10, 2, 8, 13, 12, 7};
  std::vector<int> cooled = colour;
  cooled.insert(cooled.end(), {14, 15, 16, 17});
  struct Case {
    const char* model;
    std::vector<int> controls;
    // When false, the entry must hold no pixel size and the 0 in pixel_size is not compared.
    // VNT-M29 shares its control list with VNT-M29G but has no size and no pulse guiding.
    bool has_pixel_size;
    float pixel_size;
    bool guide;
  } cases[] = {
      {"VNT-C29A", colour, true, 2.9f, false},     {"VNT-C29B", colour, true, 2.9f, false},
      {"VNT-C29G", colour, true, 2.9f, true},      {"VNT-C29GT", colour, true, 2.9f, true},
      {"VNT-M29G", mono, true, 2.9f, true},        {"VNT-M29", mono, false, 0, false},
      {"VNT-C46P", cooled, true, 4.63f, false},    {"VNT-C37G", colour, true, 3.75f, true},
      {"Another camera", colour, false, 0, false}, {"", colour, false, 0, false},
  };
  for (const auto& c : cases) {
    const std::vector<int> offered = offered_controls(c.model);
    EXPECT_EQ(offered, c.controls) << c.model;
    // fill_control_caps has a row for gamma contrast, but no model in the table may offer it.
    EXPECT_EQ(std::count(offered.begin(), offered.end(), VNT_GAMMA_CONTRAST), 0) << c.model;
    const Model_Entry entry = model_entry(c.model);
    EXPECT_EQ(entry.pixel_size_um.has_value(), c.has_pixel_size) << c.model;
    // An empty optional must not be dereferenced, so models without a size stop at the check
    // above.
    if (c.has_pixel_size) {
      EXPECT_FLOAT_EQ(*entry.pixel_size_um, c.pixel_size) << c.model;
    }
    EXPECT_EQ(entry.can_pulse_guide, c.guide) << c.model;
  }
}

TEST(Vnt_Api_Tables, control_rows_from_the_capability) {
  CameraCapability cap{};
  cap.redGainMin = cap.greenGainMin = cap.blueGainMin = 0;
  cap.redGainMax = cap.greenGainMax = cap.blueGainMax = 512;
  cap.gammaMin = 0, cap.gammaMax = 1000;
  cap.gammaContrastMin = 0, cap.gammaContrastMax = 200;
  cap.contrastMin = 0, cap.contrastMax = 100;
  cap.sharpnessMin = 0, cap.sharpnessMax = 100;
  cap.saturationMin = 0, cap.saturationMax = 200;
  // Gain limits come out divided by 100 with the fraction dropped: 150 gives a minimum of 1 and
  // 3299 a maximum of 32.
  cap.sensorConfig.analogGainMin = 150, cap.sensorConfig.analogGainMax = 3299;
  // Exposure limits are lines times line_time, cut to whole numbers: 3 * 14.7 = 44.1 gives 44, and
  // 100001 * 14.7 = 1470014.7 gives 1470014.
  cap.sensorConfig.exposureLinesMin = 3, cap.sensorConfig.exposureLinesMax = 100001;
  cap.sensorConfig.aeTargetMin = 20, cap.sensorConfig.aeTargetMax = 235;
  const double line_time = 14.7;

  struct Row {
    int type;
    const char* name;
    const char* description;
    long max, min, def;
    int is_auto, writable;
  } rows[] = {
      {0, "Gain", "Gain", 32, 1, 10, 0, 1},
      {1, "Exposure", "Exposure", 1470014, 44, 30000, 1, 1},
      {2, "Gamma", "Gamma", 1000, 0, 100, 0, 1},
      {3, "Gamma Contrast", "Gamma Contrast", 200, 0, 100, 0, 1},
      {4, "WB_R", "WB Red", 512, 0, 100, 1, 1},
      {5, "WB_G", "WB Green", 512, 0, 100, 1, 1},
      {6, "WB_B", "WB Blue", 512, 0, 100, 1, 1},
      {7, "Flip", "Flip", 3, 0, 0, 0, 1},
      {8, "Frame speed", "Frame speed", 2, 0, 1, 0, 1},
      {9, "Contrast", "Contrast", 100, 0, 50, 0, 1},
      {10, "Sharpness", "Sharpness", 100, 0, 0, 0, 1},
      {11, "Saturation", "Saturation", 200, 0, 150, 0, 1},
      {12, "Auto exposure target", "Auto exposure target", 235, 20, 100, 0, 1},
      {13, "Offset", "Offset", 255, 0, 0, 0, 1},
      {14, "Cooler", "Cooler", 1, 0, 0, 0, 1},
      {15, "Target temperature", "Target temperature", 300, -400, 150, 0, 1},
      {16, "Temperature", "Temperature", 500, -400, 150, 0, 0},
      {17, "Cooler power", "Cooler power", 100, 0, 0, 0, 0},
  };
  for (const auto& r : rows) {
    VNT_CONTROL_CAPS caps;
    // With a known filler, a field that the fill leaves alone fails its check instead of passing
    // on a lucky zero.
    std::memset(&caps, 0x7E, sizeof caps);
    // A refusal has to stop the test here, because the string checks below would then run over
    // filler that has no terminator.
    ASSERT_TRUE(fill_control_caps(r.type, cap, line_time, &caps)) << r.type;
    EXPECT_STREQ(caps.Name, r.name);
    EXPECT_STREQ(caps.Description, r.description);
    EXPECT_EQ(caps.MaxValue, r.max) << r.name;
    EXPECT_EQ(caps.MinValue, r.min) << r.name;
    EXPECT_EQ(caps.DefaultValue, r.def) << r.name;
    EXPECT_EQ(caps.IsAutoSupported, r.is_auto) << r.name;
    EXPECT_EQ(caps.IsWritable, r.writable) << r.name;
    EXPECT_EQ(caps.ControlType, r.type);
    EXPECT_EQ(caps.Unused[0], 0x7E);  // bytes past 227 are not written
  }
  VNT_CONTROL_CAPS caps{};
  // Types run from 0 to 17, so 18 and -1 are the nearest values outside on either side.
  EXPECT_FALSE(fill_control_caps(18, cap, line_time, &caps));
  EXPECT_FALSE(fill_control_caps(-1, cap, line_time, &caps));

  // Fixed defaults outside a camera's range are moved into it.
  cap.gammaMin = 0, cap.gammaMax = 50;
  // The saturation default of 150 is below the new minimum and rises to 160, while the gamma
  // default of 100 is above its new maximum and drops to 50.
  cap.saturationMin = 160, cap.saturationMax = 300;
  cap.sensorConfig.analogGainMin = 2000, cap.sensorConfig.analogGainMax = 4000;
  ASSERT_TRUE(fill_control_caps(VNT_GAMMA, cap, line_time, &caps));
  EXPECT_EQ(caps.DefaultValue, 50);
  ASSERT_TRUE(fill_control_caps(VNT_SATURATION, cap, line_time, &caps));
  EXPECT_EQ(caps.DefaultValue, 160);
  // The limit is applied after the division by 100: 2000 becomes a minimum of 20, and the default
  // of 10 rises to that.
  ASSERT_TRUE(fill_control_caps(VNT_GAIN, cap, line_time, &caps));
  EXPECT_EQ(caps.DefaultValue, 20);
}

TEST(Vnt_Api_Tables, property_fill) {
  struct Case {
    std::vector<uint32_t> media;
    // Depth is the largest among the media codes, so 10, 12 and 14 bits together give 14. An empty
    // list still gives colour 1, pattern 2 and depth 8.
    int colour, pattern, depth;
    // In the Bayer rows the raw types come first, in the order of their codes, and 5 and 10
    // follow. Seven 8-bit codes therefore use up the room, and 5 and 10 drop out.
    std::vector<int> formats;
  } cases[] = {
      {{0x01080009, 0x01100011}, 1, 0, 12, {0, 2, 5, 10, -1}},
      {{0x01080000, 0x01100007}, 0, 2, 16, {5, 9, -1}},
      {{}, 1, 2, 8, {-1}},
      {{0x0108000B, 0x0110000F, 0x01100031}, 1, 1, 16, {0, 1, 4, 5, 10, -1}},
      {{0x0108000A}, 1, 3, 8, {0, 5, 10, -1}},
      // A 16-bit code before any 16-bit depth was reached offers nothing for it.
      {{0x01100025, 0x01100007}, 0, 2, 16, {9, -1}},
      {{0x01100003, 0x010C0006, 0x01100025}, 0, 2, 14, {6, 7, -1}},
      // Equal entries repeat; the record keeps seven formats and the end mark.
      {{0x01080008, 0x01080009, 0x0108000A, 0x0108000B, 0x01080008, 0x01080009, 0x0108000A},
       1,
       2,
       8,
       {0, 0, 0, 0, 0, 0, 0, -1}},
  };
  for (const auto& c : cases) {
    CameraCapability cap = capability_with_media(c.media);
    VNT_CAMERA_PROPERTY prop;
    std::memset(&prop, 0x55, sizeof prop);
    fill_camera_property(cap, &prop);
    EXPECT_EQ(prop.MaxHeight, 3000);
    EXPECT_EQ(prop.MaxWidth, 4000);
    EXPECT_EQ(prop.IsColorCam, c.colour) << c.formats.size();
    EXPECT_EQ(prop.BayerPattern, c.pattern) << c.formats.size();
    EXPECT_EQ(prop.MaxBitDepth, c.depth) << c.formats.size();
    EXPECT_EQ(formats_of(prop), c.formats);
  }

  CameraCapability cap = capability_with_media({0x01080009});
  // Bit n of the mask offers the factor n + 2 in slot n + 1, so bits 0 and 2 give 2 and 4. Slot 0
  // holds 1 without needing a bit.
  cap.sensorConfig.binModeMask = 0b101;
  cap.sensorConfig.maxHeight = -2;  // sign-extended
  VNT_CAMERA_PROPERTY prop;
  fill_camera_property(cap, &prop);
  const int bins[16] = {1, 2, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_TRUE(std::equal(std::begin(bins), std::end(bins), std::begin(prop.SupportedBins)));
  EXPECT_EQ(prop.MaxHeight, -2);
  EXPECT_EQ(prop.IsTriggerCam, 0);
  // One trigger description is enough for IsTriggerCam, even though the next test shows that a
  // single description still leaves only mode 0.
  cap.triggerDescs.resize(1);
  fill_camera_property(cap, &prop);
  EXPECT_EQ(prop.IsTriggerCam, 1);
}

TEST(Vnt_Api_Tables, supported_modes_by_trigger_count) {
  struct Case {
    size_t triggers;
    std::vector<int> modes;
  } cases[] = {{0, {0, -1}},
               {1, {0, -1}},
               {2, {0, 1, -1}},
               {3, {0, 1, 2, 3, 4, 5, 6, -1}},
               {5, {0, 1, 2, 3, 4, 5, 6, -1}}};
  for (const auto& c : cases) {
    CameraCapability cap{};
    cap.triggerDescs.resize(c.triggers);
    VNT_SUPPORTED_MODE mode;
    fill_support_mode(cap, &mode);
    // Compares up to the expected -1 and leaves the entries behind the mark open.
    EXPECT_TRUE(std::equal(c.modes.begin(), c.modes.end(), mode.SupportedCameraMode)) << c.triggers;
  }
}

TEST(Vnt_Api_Tables, image_types_both_ways) {
  struct Case {
    int type;
    std::optional<uint32_t> output;
    // Raw codes that can feed the type, and near misses. Type 0 accepts 0x0108000B but not
    // 0x0108000C; type 5 accepts 0x01080008 but not its neighbour 0x01080009.
    std::vector<uint32_t> selected, not_selected;
  } cases[] = {
      {0, 0x01080008, {0x01080008, 0x0108000B}, {0x0108000C, 0x01080000}},
      {1, 0x0110000C, {0x0110000C, 0x0110000F}, {0x01100010, 0x010C0026}},
      {2, 0x01100010, {0x01100010, 0x01100013}, {0x01100014, 0x010C002A}},
      {3, std::nullopt, {}, {0x01080008, 0x01100025}},
      {4, 0x0110002E, {0x0110002E, 0x01100031}, {0x01100032, 0x01100007}},
      {5, 0x01080000, {0x01000000, 0x01080000, 0x01080008}, {0x01080009}},
      {6, 0x01100003, {0x0110000C, 0x01100003}, {0x0110000D}},
      {7, 0x01100005, {0x01100010, 0x01100005}, {0x01100011}},
      {8, 0x01100025, {0x01100025}, {0x01100007}},
      {9, 0x01100007, {0x0110002E, 0x01100007}, {0x0110002F}},
      {10, 0x02180015, {0x01080008, 0x0108000B, 0x01080000}, {0x0110000C}},
      {11, 0x02200015, {0x01080009, 0x01080000}, {0x01100011}},
      {12, std::nullopt, {}, {0x01080008}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(output_format_for_type(c.type), c.output) << c.type;
    // A type with an output format must survive the round trip; 3 and 12 have nothing to map back.
    if (c.output) {
      EXPECT_EQ(image_type_for_output_format(*c.output), c.type) << c.type;
    }
    for (uint32_t code : c.selected) EXPECT_TRUE(raw_media_selected(c.type, code)) << c.type;
    for (uint32_t code : c.not_selected) EXPECT_FALSE(raw_media_selected(c.type, code)) << c.type;
  }
  // The way back accepts more than the way out produces: neither of these two codes is an output
  // format in the table.
  EXPECT_EQ(image_type_for_output_format(0x01000000), VNT_IMG_Y8);
  EXPECT_EQ(image_type_for_output_format(0x0108000A), VNT_IMG_RAW8);
  EXPECT_EQ(image_type_for_output_format(0x02180014), std::nullopt);
  EXPECT_EQ(image_type_for_output_format(0x02200014), std::nullopt);
}

TEST(Vnt_Api_Tables, media_codes) {
  struct Case {
    uint32_t code;
    // Depth counts significant bits, not storage: 0x0110000E carries 0x10, or 16, in bits 16 to 23
    // but has a depth of 10. The unknown code 0x12345678 falls back to 8 bits and pattern 2.
    int depth, pattern;
    // Pattern 2 belongs to the Bayer code 0x01080008 and is also the answer for the codes that are
    // not Bayer, so this flag is needed to tell them apart.
    bool bayer;
  } cases[] = {
      {0x01080008, 8, 2, true},   {0x01080009, 8, 0, true},   {0x0108000A, 8, 3, true},
      {0x0108000B, 8, 1, true},   {0x010C0027, 10, 0, true},  {0x010C002D, 12, 1, true},
      {0x0110000E, 10, 3, true},  {0x01100012, 12, 3, true},  {0x0110002F, 16, 0, true},
      {0x01100003, 10, 2, false}, {0x010C0004, 10, 2, false}, {0x01100005, 12, 2, false},
      {0x010C0006, 12, 2, false}, {0x01100025, 14, 2, false}, {0x01100007, 16, 2, false},
      {0x01080000, 8, 2, false},  {0x02180015, 8, 2, false},  {0x12345678, 8, 2, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(media_bit_depth(c.code), c.depth) << std::hex << c.code;
    EXPECT_EQ(media_bayer_pattern(c.code), c.pattern) << std::hex << c.code;
    EXPECT_EQ(media_is_bayer(c.code), c.bayer) << std::hex << c.code;
  }
}

TEST(Vnt_Api_Tables, camera_modes_and_guide_directions) {
  // Indexed by mode minus 2, so mode 5 pairs with signal 2. The pairs are one to one, which lets
  // the loop check both directions.
  const int signal[] = {0, 1, 4, 2, 3};
  for (int mode = 2; mode <= 6; ++mode) {
    EXPECT_EQ(signal_type_for_mode(mode), signal[mode - 2]);
    EXPECT_EQ(mode_for_signal_type(signal[mode - 2]), mode);
  }
  EXPECT_EQ(signal_type_for_mode(1), std::nullopt);
  EXPECT_EQ(signal_type_for_mode(7), std::nullopt);
  EXPECT_EQ(mode_for_signal_type(5), std::nullopt);
  // Indexed by direction; since 0 becomes 1 and 2 becomes 0, a direction cannot be passed on as
  // its own code.
  const int codes[] = {1, 2, 0, 3};
  for (int d = 0; d < 4; ++d) EXPECT_EQ(guide_code(d), codes[d]);
  EXPECT_EQ(guide_code(4), std::nullopt);
  EXPECT_EQ(guide_code(-1), std::nullopt);
}
