// The capability record: resolution presets by sensor group, description lists, media types
// and the device's capability query.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Vnt_Test_Support.h"
#include "libVNTCameraSDK/src/CameraCapability.h"

using namespace vnt;

namespace {

std::string text(const char* field) { return std::string(field, ::strnlen(field, 32)); }

// A valid block offering every preset of a W x H sensor with sub-sampling mask F.
CameraProperty preset_block(int32_t width, int32_t height, int32_t skip_mask, int32_t count = 33,
                            uint32_t mask = 0xFFFFFFFFu, uint32_t mask2 = 1) {
  CameraProperty p = Sim::vnt_property_block();
  p.set_i32(120, count);
  p.set_i32(124, static_cast<int32_t>(mask));
  p.set_i32(520, static_cast<int32_t>(mask2));
  p.set_i32(472, height);
  p.set_i32(480, width);
  p.set_i32(488, skip_mask);
  return p;
}

const ResolutionDesc* find_preset(const CameraCapability& cap, int preset) {
  for (const auto& d : cap.presets)
    if (d.index == preset) return &d;
  return nullptr;
}

}  // namespace

TEST(Vnt_Capability, preset_windows_of_every_sensor_group) {
  struct Case {
    SensorTypeE type;
    int32_t skip_mask;
    int preset;
    int fov_w, fov_h;
    uint32_t skip;
    const char* text;
    bool zero_offsets;
  } cases[] = {
      // Group A: 1, 3, 4, 15.
      {1, 0b111, 0, 2048, 1536, 3, "512X384", false},
      {15, 0b011, 0, 2048, 1536, 0, "512X384", false},
      {1, 0b111, 8, 1280, 960, 3, "320X240", false},
      {4, 0b111, 1, 1280, 960, 1, "640X480", false},
      {3, 0b110, 1, 1280, 960, 0, "640X480", false},
      {1, 0b111, 2, 1600, 1200, 1, "800X600", false},
      {3, 0b111, 3, 2048, 1536, 1, "1024X768", false},
      {1, 0b111, 13, 1536, 1152, 1, "768X576", false},
      {3, 0b111, 13, 2304, 1728, 2, "768X576", false},
      {4, 0b101, 13, 2304, 1728, 0, "768X576", false},
      // Group B: 2, 5, 6, 10, 11.
      {2, 0b111, 0, 512, 384, 0, "512X384", false},
      {10, 0b111, 2, 800, 600, 0, "800X600", false},
      {11, 0b111, 3, 1024, 768, 0, "1024X768", false},
      {5, 0b111, 8, 640, 480, 1, "320X240", false},
      {6, 0b110, 8, 640, 480, 0, "320X240", false},
      {5, 0b111, 1, 640, 480, 0, "640X480", false},
      // Group C: 7, 12.
      {7, 0b111, 0, 1024, 768, 1, "512X384", false},
      {12, 0b111, 1, 1280, 960, 1, "640X480", false},
      {12, 0b111, 8, 640, 480, 1, "320X240", false},
      {7, 0b111, 2, 800, 600, 0, "800X600", false},
      // Group D: 8, 9.
      {8, 0b111, 1, 1280, 960, 1, "640X480", false},
      {9, 0b111, 2, 1600, 1200, 1, "800X600", false},
      {8, 0b111, 3, 2048, 1536, 1, "1024X768", false},
      {8, 0b111, 4, 2560, 1440, 1, "1280X720", false},
      {9, 0b111, 5, 2560, 1920, 1, "1280X960", false},
      {9, 0b111, 13, 1536, 1152, 1, "768X576", false},
      // Group E: 13, 14, 36, 37.
      {13, 0b111, 8, 320, 240, 0, "320X240 crop", false},
      {14, 0b111, 4, 1280, 720, 0, "1280X720", true},
      {37, 0b111, 19, 1920, 1080, 2, "640x360 skip", false},
      {36, 0b111, 19, 640, 360, 2, "640x360", false},
      // Single types.
      {16, 0b111, 16, 2304, 1296, 0, "2304X1296 binning crop", false},
      {16, 0b111, 17, 2304, 1728, 0, "2304X1728 binning", false},
      {22, 0b111, 27, 2736, 1824, 0, "2736X1824(2 binning)", false},
      {41, 0b000, 32, 2592, 1944, 1, "1296x972 skip", false},
      {30, 0b111, 32, 1296, 972, 0, "1296x972", false},
      {30, 0b111, 22, 5472, 3648, 0, "5472X3648", false},
  };
  const int32_t width = 6000, height = 4000;
  for (const auto& c : cases) {
    CameraCapability cap{};
    const CameraProperty block = preset_block(width, height, c.skip_mask);
    ASSERT_EQ(BuildCameraCapability(&cap, &block, c.type, {}), 0);
    const ResolutionDesc* d = find_preset(cap, c.preset);
    ASSERT_NE(d, nullptr) << c.type << " " << c.preset;
    EXPECT_EQ(d->fovWidth, c.fov_w) << c.type << " " << c.preset;
    EXPECT_EQ(d->fovHeight, c.fov_h) << c.type << " " << c.preset;
    EXPECT_EQ(d->skipMode, c.skip) << c.type << " " << c.preset;
    EXPECT_EQ(text(d->description), c.text) << c.type << " " << c.preset;
    EXPECT_EQ(d->hOffset, c.zero_offsets ? 0 : (width - c.fov_w) / 2) << c.type << " " << c.preset;
    EXPECT_EQ(d->vOffset, c.zero_offsets ? 0 : (height - c.fov_h) / 2) << c.type << " " << c.preset;
    // The output is always the preset's own size; the other fields stay zero.
    const std::string own = text(d->description).substr(0, text(d->description).find(' '));
    EXPECT_EQ(std::to_string(d->width) + (c.preset == 19 || c.preset == 32 ? "x" : "X") +
                  std::to_string(d->height),
              own.substr(0, own.find('(')));
    EXPECT_EQ(d->binMode, 0u);
    EXPECT_EQ(d->reserved40 | d->reserved48, 0u);
    EXPECT_EQ(d->resizeWidth | d->resizeHeight | d->reserved76 | d->reserved80, 0);
  }
}

TEST(Vnt_Capability, preset_order_and_presets_without_window) {
  CameraCapability cap{};
  CameraProperty block = preset_block(5000, 4000, 0b111);
  ASSERT_EQ(BuildCameraCapability(&cap, &block, 1, {}), 0);
  ASSERT_EQ(cap.presets.size(), 33u);
  for (size_t i = 0; i < 33; ++i) EXPECT_EQ(cap.presets[i].index, kPresetOrder[i]);

  // Presets 0, 2 and 3 have no window for a type outside their groups: left out, not counted.
  ASSERT_EQ(BuildCameraCapability(&cap, &block, 16, {}), 0);
  EXPECT_EQ(cap.presets.size(), 30u);
  for (int missing : {0, 2, 3}) EXPECT_EQ(find_preset(cap, missing), nullptr) << missing;
  ASSERT_EQ(BuildCameraCapability(&cap, &block, 2, {}), 0);
  EXPECT_EQ(cap.presets.size(), 33u);

  // A mask with presets 0 and 8 lists 8 first; preset 32 comes from the second mask.
  block = preset_block(5000, 4000, 0, 3, (1u << 0) | (1u << 8), 1);
  ASSERT_EQ(BuildCameraCapability(&cap, &block, 1, {}), 0);
  ASSERT_EQ(cap.presets.size(), 3u);
  EXPECT_EQ(cap.presets[0].index, 8);
  EXPECT_EQ(cap.presets[1].index, 0);
  EXPECT_EQ(cap.presets[2].index, 32);

  // Never more entries than the count, whatever the mask offers.
  block = preset_block(5000, 4000, 0, 2);
  ASSERT_EQ(BuildCameraCapability(&cap, &block, 1, {}), 0);
  ASSERT_EQ(cap.presets.size(), 2u);
  EXPECT_EQ(cap.presets[1].index, 0);
  block = preset_block(5000, 4000, 0, 0);
  ASSERT_EQ(BuildCameraCapability(&cap, &block, 1, {}), 0);
  EXPECT_TRUE(cap.presets.empty());
}

TEST(Vnt_Capability, description_lists_follow_count_and_mask) {
  struct Case {
    int32_t count, mask;
    std::vector<int32_t> indexes;  // -1: an entry no set bit reached
  } cases[] = {
      {3, 0b101, {0, 1, -1}},          {3, 0b111, {0, 1, 2}}, {1, 0b111, {0}},
      {5, 0b010, {0, -1, -1, -1, -1}}, {0, 0b111, {}},        {-2, 0b111, {}},
  };
  for (const auto& c : cases) {
    CameraCapability cap{};
    CameraProperty block = Sim::vnt_property_block();
    block.set_i32(112, c.count);
    block.set_i32(116, c.mask);
    ASSERT_EQ(BuildCameraCapability(&cap, &block, 1, {}), 0);
    ASSERT_EQ(cap.triggerDescs.size(), c.indexes.size()) << c.count << " " << c.mask;
    for (size_t i = 0; i < c.indexes.size(); ++i) {
      const auto& d = cap.triggerDescs[i];
      // An entry no set bit reached stays as allocated.
      EXPECT_EQ(d.index, c.indexes[i] < 0 ? 0 : c.indexes[i]);
    }
  }

  // A reused capability whose lists must grow gets room for the new counts.
  CameraCapability cap{};
  CameraProperty small = Sim::vnt_property_block();
  small.set_i32(176, 1);
  small.set_i32(144, 1);
  ASSERT_EQ(BuildCameraCapability(&cap, &small, 1, {}), 0);
  EXPECT_EQ(cap.thirdDescs.size(), 1u);
  CameraProperty large = Sim::vnt_property_block();
  large.set_i32(176, 4);
  large.set_i32(180, 0b1111);
  large.set_i32(144, 5);
  large.set_i32(148, 0b11111);
  ASSERT_EQ(BuildCameraCapability(&cap, &large, 1, {}), 0);
  ASSERT_EQ(cap.thirdDescs.size(), 4u);
  EXPECT_EQ(cap.thirdDescs[3].index, 3);
  ASSERT_EQ(cap.outputFormats.size(), 5u);
  const uint32_t codes[] = {0x01000000, 0x02180014, 0x02180015, 0x02200014, 0x02200015};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(cap.outputFormats[i].mediaType, codes[i]);
  EXPECT_EQ(text(cap.outputFormats[4].text), "CAMERA_MEDIA_TYPE_BGRA8");
}

TEST(Vnt_Capability, media_types_are_named_from_the_table) {
  std::vector<tSdkBayerType> array;
  CQSDevice::MakeMediaTypeArray(array, {0x0108000A, 0x12345678, 0x010C002D, 0x01100025});
  ASSERT_EQ(array.size(), 4u);
  EXPECT_EQ(text(array[0].text), "Bayer GBRG8");
  EXPECT_EQ(text(array[1].text), "Unknow media type");
  EXPECT_EQ(text(array[2].text), "Bayer BGGR12 Packed");
  EXPECT_EQ(text(array[3].text), "Mono14");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(array[static_cast<size_t>(i)].index, i);
  EXPECT_EQ(array[1].mediaType, 0x12345678u);
  EXPECT_FALSE(media_type_name(0x02180016).has_value());
}

TEST(Vnt_Capability, builder_refuses_missing_records_and_unmarked_blocks) {
  CameraCapability cap{};
  CameraProperty block = Sim::vnt_property_block();
  EXPECT_EQ(BuildCameraCapability(nullptr, &block, 1, {}), -6);
  EXPECT_EQ(BuildCameraCapability(&cap, nullptr, 1, {}), -6);
  block.set_i32(468, 2);
  EXPECT_EQ(BuildCameraCapability(&cap, &block, 1, {}), -58);
}

TEST(Vnt_Capability, device_query_patches_the_property_and_builds_the_record) {
  Sim::Vnt_Sensor_Setup setup;
  setup.type = 3;
  setup.preset_mask = (1ull << 0) | (1ull << 8) | (1ull << 32);
  setup.is_color = 1;
  setup.extra = 41;
  setup.media_types = {0x01080009, 0x01100011, 0x0ABCDEF0};
  setup.config = Sim::vnt_sensor_config(3000, 2000, 0b100, 0b11);
  Sim::Sim_Vnt_Sensor_Registration sensor(setup);
  Sim::Vnt_Identity id;
  id.sensor_type = 3;
  auto device = open_device(vnt_camera(0x1301, id));
  ASSERT_NE(device, nullptr);

  CameraCapability cap{};
  tDevInfo info{};
  CameraProperty property{};
  DeviceMiscInfo misc{};
  ASSERT_EQ(device->GetCameraCapability(&cap, &info, &property, &misc), 0);
  EXPECT_EQ(std::string(info.serialNumber), "SIM0001");
  EXPECT_EQ(misc.defaultGain[0], 110);
  EXPECT_EQ(misc.defaultGain[2], 120);
  EXPECT_EQ(property.i32(56), 1);
  EXPECT_EQ(property.i32(376), 41);
  EXPECT_EQ(property.i32(124), 0x101);
  EXPECT_EQ(property.i32(520), 1);
  EXPECT_EQ(property.i32(120), 3);
  EXPECT_EQ(property.i32(472), 2000);
  EXPECT_EQ(property.i32(480), 3000);
  EXPECT_EQ(property.i32(488), 0b100);
  EXPECT_EQ(property.i32(492), 0b11);  // the binning mask rides in the high half

  EXPECT_EQ(cap.redGainMax, 512);
  EXPECT_EQ(cap.gammaMax, 1000);
  EXPECT_EQ(cap.gammaContrastMax, 200);
  EXPECT_EQ(cap.saturationMax, 200);
  EXPECT_EQ(cap.ispDefaults[0], 1);  // the colour flag replaces the first default
  ASSERT_EQ(cap.presets.size(), 3u);
  EXPECT_EQ(cap.presets[0].index, 8);
  EXPECT_EQ(cap.presets[0].skipMode, 3u);
  EXPECT_EQ(cap.presets[0].hOffset, (3000 - 1280) / 2);
  ASSERT_EQ(cap.mediaTypes.size(), 3u);
  EXPECT_EQ(text(cap.mediaTypes[2].text), "Unknow media type");
  ASSERT_EQ(cap.outputFormats.size(), 2u);
  EXPECT_EQ(text(cap.outputFormats[0].text), "CAMERA_MEDIA_TYPE_RGB8");
  ASSERT_EQ(cap.demosaicDescs.size(), 1u);
  EXPECT_EQ(text(cap.demosaicDescs[0].text), "Bayer_AVG");
  EXPECT_EQ(cap.inputLineCount, 1);
  EXPECT_EQ(cap.outputLineCount, 2);
  EXPECT_EQ(cap.userDataSize, 0xB000);
  EXPECT_EQ(sensor.counts().alive, 0);

  // Null records skip the later steps.
  EXPECT_EQ(device->GetCameraCapability(nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(device->GetCameraCapability(nullptr, &info, &property, nullptr), 0);
}

TEST(Vnt_Capability, unmarked_block_fails_after_information_and_property_were_returned) {
  Sim::Sim_Vnt_Sensor_Registration sensor(Sim::Vnt_Sensor_Setup{});
  CameraProperty stored = Sim::vnt_property_block();
  stored.set_i32(468, 0);
  auto device = open_device(vnt_camera(0x1301, {}, stored));
  CameraCapability cap{};
  tDevInfo info{};
  CameraProperty property{};
  EXPECT_EQ(device->GetCameraCapability(&cap, &info, &property, nullptr), -58);
  EXPECT_EQ(std::string(info.serialNumber), "SIM0001");
  EXPECT_EQ(property.i32(136), 2);  // the loaded block
  EXPECT_EQ(property.i32(56), 1);   // patched by the query
  EXPECT_EQ(property.i32(472), 3000);
}

TEST(Vnt_Capability, a_type_without_driver_gives_no_capability) {
  Sim::Vnt_Identity id;
  id.sensor_type = 90;
  auto device = open_device(vnt_camera(0x1301, id));
  CameraCapability cap{};
  CameraProperty property{};
  EXPECT_EQ(device->GetCameraCapability(&cap, nullptr, &property, nullptr), -57);
}
