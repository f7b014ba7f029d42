// The presets of the camera handle through its preset interface: records added, updated,
// imported, read and applied (a record and the factory defaults), the 328-byte record layout,
// and the serialised list with its CRC-32 checked by zlib.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "Zelcam_Test_Support.h"
#include "libperiluxprocam/Image_Pipeline.h"
#include "libperiluxprocam/PLHlperBase.h"
#include "libperiluxprocam/Preset.h"

namespace {

constexpr uint16_t kColour12 = 0x117A;  // ZelModel19: colour, formats 0 and 2, triggers
constexpr uint16_t kModes = 0x1162;     // ZelModel14: two resolutions

class Zelcam_Presets : public Zelcam_Camera_Test {
 protected:
  static zel::IZelcamPreset* presets_of(ZelcamT* h) {
    void* object = nullptr;
    EXPECT_EQ(zel::operations(h)->QueryInterface(&zel::IID_IZelcamPreset, &object), S_OK);
    return static_cast<zel::IZelcamPreset*>(object);
  }
};

zel::PresetRecord record_at(zel::IZelcamPreset* p, unsigned index) {
  zel::PresetRecord r;
  std::memset(&r, 0x5A, sizeof r);
  EXPECT_EQ(p->get_Preset(index, &r), S_OK);
  return r;
}

}  // namespace

TEST_F(Zelcam_Presets, records_added_updated_read_and_imported) {
  Open_Camera cam = open_camera(kColour12);
  zel::IZelcamPreset* p = presets_of(cam.h);
  ASSERT_NE(p, nullptr);
  zel::PLHlperBase& c = *cam.layer;
  EXPECT_EQ(p->get_PresetCount(), 0);
  char name[32];
  std::memset(name, 'x', sizeof name);
  EXPECT_EQ(p->get_CurrentPresetName(name), S_OK);
  EXPECT_STREQ(name, "");  // no settings key on the open path

  EXPECT_EQ(p->AddPreset(""), -2);
  EXPECT_EQ(p->AddPreset(nullptr), -2);
  // Without a settings store a change in memory is a success.
  ASSERT_EQ(Zelcam_put_ExpoAGain(cam.h, 300), S_OK);
  EXPECT_EQ(p->AddPreset("night"), 0);
  EXPECT_EQ(p->AddPreset("night"), -3);
  EXPECT_EQ(p->get_PresetCount(), 1);

  // What a record holds.
  ASSERT_EQ(Zelcam_put_Option(cam.h, 26, 2), S_OK);
  ASSERT_EQ(Zelcam_put_Option(cam.h, 23, 3), S_OK);
  c.video_exposure = 40000;
  c.trigger_exposure = 900000;
  EXPECT_EQ(p->AddPreset("deep"), 0);
  const zel::PresetRecord deep = record_at(p, 1);
  EXPECT_STREQ(deep.name, "deep");
  EXPECT_EQ(deep.settings.aeGain, c.pipe8 ? c.pipe8->settings.aeGain : c.pipe16->settings.aeGain);
  EXPECT_EQ((deep.settings.optionFlags >> 16) & 0xF, 2u);  // the pixel format
  EXPECT_EQ(deep.binning, 3);
  EXPECT_EQ(deep.video_exposure, 40000u);
  EXPECT_EQ(deep.trigger_exposure, 900000u);
  EXPECT_EQ(deep.ae_max_time, c.ae_max_time);
  EXPECT_EQ(deep.ae_max_gain, c.ae_max_gain);
  EXPECT_EQ(deep.speed, c.speed);
  EXPECT_EQ(deep.light_frequency, static_cast<uint8_t>(deep.settings.lightFrequency));
  EXPECT_EQ(deep.bandwidth, c.bandwidth);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&deep);
  for (int i = 321; i < 328; ++i) EXPECT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(bytes[315], 0);

  // Beyond the list: zeros and S_OK.
  const zel::PresetRecord none = record_at(p, 2);
  const auto* zero = reinterpret_cast<const uint8_t*>(&none);
  for (size_t i = 0; i < sizeof none; ++i) ASSERT_EQ(zero[i], 0) << i;

  // An update keeps the stored name and takes the current settings.
  EXPECT_EQ(p->UpdatePreset(2), -1);
  EXPECT_EQ(p->get_PresetCount(), 2);
  c.video_exposure = 55000;
  EXPECT_EQ(p->UpdatePreset(0), 0);
  const zel::PresetRecord night = record_at(p, 0);
  EXPECT_STREQ(night.name, "night");
  EXPECT_EQ(night.video_exposure, 55000u);

  // Import replaces the list; zero records empty it.
  std::vector<zel::PresetRecord> list = {deep, night, deep};
  std::strcpy(list[2].name, "third");
  EXPECT_EQ(p->ImportPresets(list.data(), 3), 0);
  EXPECT_EQ(p->get_PresetCount(), 3);
  EXPECT_STREQ(record_at(p, 2).name, "third");
  EXPECT_EQ(std::memcmp(&c.presets[1], &night, sizeof night), 0);
  EXPECT_EQ(p->ImportPresets(nullptr, 0), 0);
  EXPECT_EQ(p->get_PresetCount(), 0);
  // A caller's record whose name fills the field without its terminator gets one.
  zel::PresetRecord unterminated = deep;
  std::memset(unterminated.name, 'u', sizeof unterminated.name);
  EXPECT_EQ(p->ImportPresets(&unterminated, 1), 0);
  EXPECT_EQ(std::string(record_at(p, 0).name), std::string(127, 'u'));
  EXPECT_EQ(p->ImportPresets(nullptr, 0), 0);

  // A name longer than the field is cut to 127 characters.
  const std::string long_name(200, 'n');
  EXPECT_EQ(p->AddPreset(long_name.c_str()), 0);
  EXPECT_EQ(std::strlen(record_at(p, 0).name), 127u);
  EXPECT_EQ(p->AddPreset(long_name.c_str()), -3);  // the same once cut
}

TEST_F(Zelcam_Presets, the_serialised_list_and_its_checksum) {
  Open_Camera cam = open_camera(kColour12);
  zel::IZelcamPreset* p = presets_of(cam.h);
  ASSERT_EQ(p->AddPreset("one"), 0);
  ASSERT_EQ(p->AddPreset("two"), 0);
  const std::vector<uint8_t> image = zel::PresetListImage(*cam.layer);
  ASSERT_EQ(image.size(), 708u);
  const uint8_t id[16] = {0xB8, 0x06, 0x42, 0xC6, 0xE1, 0x1D, 0x4E, 0x4B,
                          0x9A, 0x24, 0x28, 0xD5, 0xF7, 0x35, 0xC0, 0x4B};
  EXPECT_EQ(std::memcmp(image.data(), id, 16), 0);
  EXPECT_EQ(std::memcmp(image.data() + 16, cam.layer->preset_name, 32), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(image.data() + 48), "one");
  EXPECT_STREQ(reinterpret_cast<const char*>(image.data() + 48 + 328), "two");
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), image.data(), 704);
  const uint32_t stored = image[704] | image[705] << 8 | image[706] << 16 |
                          static_cast<uint32_t>(image[707]) << 24;
  EXPECT_EQ(stored, static_cast<uint32_t>(crc));
  // An empty list is the head and the checksum alone.
  ASSERT_EQ(p->ImportPresets(nullptr, 0), 0);
  const std::vector<uint8_t> empty = zel::PresetListImage(*cam.layer);
  ASSERT_EQ(empty.size(), 52u);
  EXPECT_EQ(zel::Crc32(empty.data(), 48), static_cast<uint32_t>(crc32(0L, empty.data(), 48)));
}

TEST_F(Zelcam_Presets, applying_a_record_brings_its_values_back_in_range) {
  Open_Camera cam = open_camera(kColour12);
  ZelcamT* h = cam.h;
  zel::IZelcamPreset* p = presets_of(h);
  zel::PLHlperBase& c = *cam.layer;
  EXPECT_EQ(p->ApplyPreset(0), -1);  // nothing there

  ASSERT_EQ(Zelcam_put_Hue(h, 20), S_OK);
  ASSERT_EQ(Zelcam_put_Gamma(h, 80), S_OK);
  ASSERT_EQ(p->AddPreset("saved"), 0);
  ASSERT_EQ(Zelcam_put_Hue(h, -90), S_OK);
  ASSERT_EQ(Zelcam_put_Gamma(h, 150), S_OK);
  EXPECT_EQ(p->ApplyPreset(0), S_OK);
  int hue = 0, gamma = 0;
  EXPECT_EQ(Zelcam_get_Hue(h, &hue), S_OK);
  EXPECT_EQ(Zelcam_get_Gamma(h, &gamma), S_OK);
  EXPECT_EQ(hue, 20);
  EXPECT_EQ(gamma, 80);

  // A record from outside with values beyond their ranges.
  zel::PresetRecord wild = record_at(p, 0);
  std::strcpy(wild.name, "wild");
  wild.settings.hue = 500;
  wild.settings.gamma = 5;
  wild.settings.aeTarget = 250;
  wild.cooler_target = 900;
  wild.bandwidth = 0;
  wild.binning = 12;
  wild.settings.optionFlags = (wild.settings.optionFlags & ~(0xFu << 16)) | 5u << 16;
  ASSERT_EQ(p->ImportPresets(&wild, 1), 0);
  EXPECT_EQ(p->ApplyPreset(0), S_OK);
  EXPECT_EQ(Zelcam_get_Hue(h, &hue), S_OK);
  EXPECT_EQ(hue, 180);
  EXPECT_EQ(Zelcam_get_Gamma(h, &gamma), S_OK);
  EXPECT_EQ(gamma, 20);
  unsigned short target = 0;
  EXPECT_EQ(Zelcam_get_AutoExpoTarget(h, &target), S_OK);
  EXPECT_EQ(target, 220);
  EXPECT_EQ(c.bandwidth == 90 || c.GetPreciseMax() == 0, true);
  EXPECT_EQ(cam.usb->binning(), 8);
  EXPECT_EQ(c.pixel_format, 0);  // format 5 is not this model's: the first supported one

  // A record without a name is not applied.
  wild.name[0] = '\0';
  ASSERT_EQ(p->ImportPresets(&wild, 1), 0);
  EXPECT_EQ(p->ApplyPreset(0), -1);
}

TEST_F(Zelcam_Presets, factory_defaults_reset_the_handle_side_too) {
  Open_Camera cam = open_camera(kModes);
  ZelcamT* h = cam.h;
  zel::IZelcamPreset* p = presets_of(h);
  ASSERT_EQ(Zelcam_put_eSize(h, 1), S_OK);
  ASSERT_EQ(Zelcam_put_Roi(h, 16, 16, 64, 64), S_OK);
  ASSERT_EQ(Zelcam_put_Option(h, 23, 2), S_OK);
  ASSERT_EQ(Zelcam_put_Option(h, 11, 1), S_OK);
  ASSERT_EQ(Zelcam_put_Hue(h, 40), S_OK);
  EXPECT_EQ(p->ApplyPreset(-1), S_OK);
  unsigned index = 9;
  EXPECT_EQ(Zelcam_get_eSize(h, &index), S_OK);
  EXPECT_EQ(index, static_cast<unsigned>(cam.handle->default_resolution));
  EXPECT_TRUE(cam.usb->GetRequestedRoi().whole());
  EXPECT_EQ(cam.usb->binning(), 1);
  EXPECT_EQ(cam.usb->trigger_mode(), 0);
  int hue = -1;
  EXPECT_EQ(Zelcam_get_Hue(h, &hue), S_OK);
  EXPECT_EQ(hue, 0);
  // Option 31 is the same factory reset.
  ASSERT_EQ(Zelcam_put_Option(h, 23, 4), S_OK);
  EXPECT_EQ(Zelcam_put_Option(h, 31, 0), S_OK);
  EXPECT_EQ(cam.usb->binning(), 1);

  // Without a pipeline there is nothing to snapshot or apply.
  ModelInfo sizeless = model_with(kColour12, 0);
  auto camera = camera_without_pipeline(sizeless);
  EXPECT_EQ(camera->AddPreset("x"), -1);
  EXPECT_EQ(static_cast<zel::BaseImpl&>(*camera).ApplyPreset(-1), -1);
}
