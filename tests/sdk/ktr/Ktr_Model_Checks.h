#pragma once
// Checks the KTR model class tests share: the control list a camera offers, its image types,
// bin factors and bandwidth range, the sleeps of a journal, the camera a table row's maker
// builds, and a model table row's class with the constants every model states.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Ktr_Journal.h"
#include "sdk/ktr/CCameraCool.h"
#include "sdk/ktr/KTC_Model_Table.h"
#include "support/Log_Capture.h"

// The names of the controls `camera` offers, in list order.
inline std::vector<std::string> control_names(CCameraBase& camera) {
  std::vector<std::string> names;
  const int count = camera.BuildControlList();
  for (int i = 0; i < count; ++i) {
    KTCControlCaps caps{};
    EXPECT_TRUE(camera.GetControlCaps(i, &caps));
    names.emplace_back(caps.Name);
  }
  return names;
}

// The image types `info` lists: the raw ones, with RGB24 and Y8 between them for a colour camera.
inline void expect_image_types(const KTCCameraInfo& info, bool colour) {
  std::vector<int> types = {RAW8, RGB24, Y8, RAW16, KTC_IMG_END};
  if (!colour) types = {RAW8, RAW16, KTC_IMG_END};
  EXPECT_EQ(std::vector<int>(info.ImageTypes, info.ImageTypes + types.size()), types);
}

// The bin factors `info` lists: 1, then `further`, then the end mark.
inline void expect_bins(const KTCCameraInfo& info, const std::vector<int>& further) {
  std::vector<int> bins = {1};
  bins.insert(bins.end(), further.begin(), further.end());
  bins.push_back(0);
  EXPECT_EQ(std::vector<int>(info.BinFactors, info.BinFactors + bins.size()), bins);
}

// The bandwidth control `camera` offers: 40 to 100 per cent, with its automatic mode.
inline void expect_bandwidth_40_to_100(CCameraBase& camera) {
  KTCControlCaps bandwidth{};
  ASSERT_TRUE(camera.GetControlCapsByID(KTC_BANDWIDTH, &bandwidth));
  EXPECT_EQ(bandwidth.Min, 40);
  EXPECT_EQ(bandwidth.Max, 100);
  EXPECT_EQ(bandwidth.CanAuto, 1);
}

// The sleeps of `ms` in `j`.
inline int naps_of(const Journal& j, int ms) {
  const Journal naps = only(j, Journal_Entry::Kind::sleep);
  return static_cast<int>(std::count(naps.begin(), naps.end(), Nap(ms)));
}

// The camera the maker bound to `product`'s row builds, the row naming `class_name`, the
// constructor logging under that name, and the camera the model name (`model_name` null: the
// row's) and the settings name; null without a row's maker.
inline std::unique_ptr<CCameraBase> made_by_row(uint16_t product, const char* class_name, const char* model_name,
                                                const char* settings_name) {
  const KTCModelRow* row = FindModelRow(product);
  EXPECT_NE(row, nullptr);
  if (!row) return nullptr;
  EXPECT_STREQ(row->pszClassName, class_name);
  const KTCModelMaker maker = FindModelMaker(product);
  EXPECT_NE(maker, nullptr) << "no maker bound to the row";
  if (!maker) return nullptr;
  std::unique_ptr<CCameraBase> camera;
  std::string log;
  {
    Dbg_Capture capture;
    camera = maker();
    log = capture.take();
  }
  EXPECT_NE(camera, nullptr);
  if (!camera) return nullptr;
  EXPECT_NE(log.find(std::string("[") + class_name + "]: CCAMERA::CCAMERA()\n"), std::string::npos) << log;
  EXPECT_STREQ(camera->pszModelName, model_name ? model_name : row->pszModelName);
  EXPECT_STREQ(camera->pszShortName, settings_name);
  return camera;
}

// What a colour model's row states.
struct Model_Row {
  uint16_t product_id;
  const char* class_name;
  const char* name;
  const char* settings_name;
  bool cooled;
  int width, height;
  double pixel_um;
  int bit_depth;
  float elec_per_adu;
  std::vector<int> bins;  // after 1
  bool st4;
  std::array<int, 4> references;
  int gain_max, gain_default, offset_max, offset_default, wb_red, wb_blue, bandwidth_usb3, auto_max_gain;
  int clock, line_length;
  bool ddr;
  int temperature_source;
  std::vector<std::string> controls;  // in list order
};

// The maker bound to `row`'s product ID builds its class with the row's constants; the camera
// it made.
inline std::unique_ptr<CCameraBase> expect_row(const Model_Row& row) {
  SCOPED_TRACE(row.class_name);
  std::unique_ptr<CCameraBase> camera = made_by_row(row.product_id, row.class_name, nullptr, row.settings_name);
  if (!camera) return nullptr;
  EXPECT_EQ(dynamic_cast<CCameraCool*>(camera.get()) != nullptr, row.cooled);
  EXPECT_STREQ(camera->pszModelName, row.name);
  EXPECT_EQ(camera->iPID, row.product_id);
  EXPECT_EQ(camera->iVID, 0x03C3);
  KTCCameraInfo info{};
  camera->GetCameraProperty(&info);
  EXPECT_EQ(info.MaxWidth, row.width);
  EXPECT_EQ(info.MaxHeight, row.height);
  EXPECT_DOUBLE_EQ(info.PixelSizeUm, row.pixel_um);
  EXPECT_EQ(info.BitDepth, row.bit_depth);
  EXPECT_EQ(info.IsColour, 1);
  EXPECT_EQ(info.BayerPattern, KTC_BAYER_RG);
  EXPECT_EQ(info.HasST4Port, row.st4 ? 1 : 0);
  EXPECT_EQ(info.HasCooler, row.cooled ? 1 : 0);
  EXPECT_EQ(info.IsUSB3Camera, 1);
  expect_bins(info, row.bins);
  expect_image_types(info, true);
  EXPECT_FLOAT_EQ(camera->fElecPerADU, row.elec_per_adu);
  EXPECT_EQ(std::vector<int>(camera->aiGainOffsetRef, camera->aiGainOffsetRef + 4),
            std::vector<int>(row.references.begin(), row.references.end()));
  EXPECT_EQ(control_names(*camera), row.controls);
  struct Range {
    int kind;
    int64_t min, max, default_value;
  };
  for (const Range& r : {Range{KTC_GAIN, 0, row.gain_max, row.gain_default}, Range{KTC_EXPOSURE, 32, 2000000000, 10000},
                         Range{KTC_GAMMA, 1, 100, 50}, Range{KTC_WB_R, 1, 99, row.wb_red},
                         Range{KTC_WB_B, 1, 99, row.wb_blue}, Range{KTC_OFFSET, 0, row.offset_max, row.offset_default}}) {
    KTCControlCaps caps{};
    EXPECT_TRUE(camera->GetControlCapsByID(r.kind, &caps)) << r.kind;
    EXPECT_EQ(caps.Min, r.min) << r.kind;
    EXPECT_EQ(caps.Max, r.max) << r.kind;
    EXPECT_EQ(caps.Default, r.default_value) << r.kind;
  }
  expect_bandwidth_40_to_100(*camera);
  EXPECT_EQ(camera->iGain, row.gain_default);
  EXPECT_EQ(camera->lExpTimeUs.load(), 10000);
  EXPECT_EQ(camera->iGamma, 50);
  EXPECT_EQ(camera->iOffset, row.offset_default);
  EXPECT_EQ(camera->iWB_R, row.wb_red);
  EXPECT_EQ(camera->iWB_B, row.wb_blue);
  EXPECT_EQ(camera->iBandwidthPerc, 80);
  EXPECT_TRUE(camera->bAutoBandwidth);
  EXPECT_EQ(camera->iBandwidthUSB3, row.bandwidth_usb3);
  EXPECT_EQ(camera->iAutoMaxGain, row.auto_max_gain);
  EXPECT_EQ(camera->iFclk, row.clock);
  EXPECT_EQ(camera->usHMAX, row.line_length);
  EXPECT_EQ(camera->bDDRBuffer, row.ddr);
  EXPECT_EQ(camera->iTempSource, row.temperature_source);
  EXPECT_EQ(camera->iHeaterLevels, 1);
  EXPECT_FALSE(camera->bFPGAMonoBin);
  EXPECT_EQ(camera->iBin, 1);
  return camera;
}
