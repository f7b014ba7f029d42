// The DOD294 colour, D492, DAD485 and DAR334 model classes on their rows of the model table:
// each row's maker builds its class, with the model's names, sizes, bins, ranges, defaults,
// reference values, controls, image types, ST4 port, DDR buffer and temperature source; and
// the Pros' start with their memory test, their buffer and their cooler.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Ktr_Model_Checks.h"
#include "Ktr_Model_Class_Test.h"
#include "sdk/ktr/KTC_Model_Table.h"
#include "sdk/ktr/models/CCameraD492.h"
#include "sdk/ktr/models/CCameraS294.h"
#include "sdk/ktr/models/CCameraS334.h"
#include "sdk/ktr/models/CCameraS485.h"

namespace {

// Runs the camera model classes against a table of expected constants and, for the cooled ones,
// against the simulated device. The first test builds an object for each table row through its
// product ID, then compares identity, properties, controls and starting state with that row. The
// second reads the hot pixel offsets straight from a freshly made D492, with no device start. The
// third plugs a device before making each Pro, starts it once with working memory and once
// without, and judges the second start by its log and journal.
struct Row {
  uint16_t product_id;
  int model_id;  // the product ID the object reports
  const char* class_name;
  const char* settings_name;
  int width, height, bit_depth;
  double pixel_um;
  bool colour, cooled, hardware_bin;
  // Compared element by element with aiGainOffsetRef, so the order counts.
  std::array<int, 4> references;
  // Filled by position: in the first row 570, 80, 8, 852, 1, 80, 285 go to these fields in this
  // order. Swapping two of them here would still compile and check the wrong values.
  int gain_max, offset_max, offset_default, line_length, temperature_source, bandwidth_usb3, auto_max_gain;
};

// Product 0x492E repeats the 0x294E row except for its own ID: it must give the same class and
// report 0x294E. The settings names differ in form, with a hyphen before Pro in the DOD294 rows
// and a space in the other Pro rows.
const Row kRows[] = {
    {0x294B, 0x294B, "CCameraS294MC", "DOD294MC", 4144, 2822, 14, 4.63, true, false, false, {2, 6, 390, 30}, 570, 80,
     8, 852, 1, 80, 285},
    {0x294F, 0x294F, "CCameraS294MC_Pro", "DOD294MC-Pro", 4144, 2822, 14, 4.63, true, true, false, {2, 6, 390, 30},
     570, 80, 8, 852, 1, 80, 285},
    {0x294A, 0x294A, "CCameraD492MM", "DOD294MM", 8288, 5644, 12, 2.315, false, false, false, {2, 6, 390, 30}, 570,
     80, 8, 752, 1, 80, 285},
    {0x294E, 0x294E, "CCameraD492MM_Pro", "DOD294MM-Pro", 8288, 5644, 12, 2.315, false, true, false,
     {2, 6, 390, 30}, 570, 80, 8, 752, 1, 80, 285},
    {0x492E, 0x294E, "CCameraD492MM_Pro", "DOD294MM-Pro", 8288, 5644, 12, 2.315, false, true, false,
     {2, 6, 390, 30}, 570, 80, 8, 752, 1, 80, 285},
    {0x485B, 0x485B, "CCameraS485MC", "DAD485MC", 3840, 2160, 12, 2.9, true, false, true, {0, 0, 300, 0}, 600, 400,
     1, 300, 0, 100, 300},
    {0x485F, 0x485F, "CCameraS485MC_Pro", "DAD485MC Pro", 3840, 2160, 12, 2.9, true, true, true, {0, 0, 300, 0}, 600,
     400, 1, 300, 0, 100, 300},
    {0x334B, 0x334B, "CCameraS334MC", "DAR334MC", 3840, 2160, 12, 2.0, true, false, true, {10, 20, 360, 70}, 600,
     200, 1, 213, 0, 100, 300},
    {0x334F, 0x334F, "CCameraS334MC_Pro", "DAR334MC Pro", 3840, 2160, 12, 2.0, true, true, true, {10, 20, 360, 70},
     600, 200, 1, 213, 0, 100, 300},
};

class Ktr_Model_Class_Row_Test : public Ktr_Model_Class_Test {};

TEST_F(Ktr_Model_Class_Row_Test, EachRowMakesItsClassWithTheModelsConstants) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << row.class_name << " for 0x" << std::hex << row.product_id);
    std::unique_ptr<CCameraBase> camera = made_by_row(row.product_id, row.class_name, nullptr, row.settings_name);
    ASSERT_NE(camera, nullptr);
    // The cast gives null for a class not derived from CCameraCool, so this fails both for a
    // cooled row without the cooler base and for an uncooled row with it.
    EXPECT_EQ(dynamic_cast<CCameraCool*>(camera.get()) != nullptr, row.cooled);
    EXPECT_EQ(camera->iPID, row.model_id);
    EXPECT_EQ(camera->iVID, 0x03C3);

    // Zeroed first, so a field that GetCameraProperty leaves alone reads as 0 and not as leftover
    // memory.
    KTCCameraInfo info{};
    camera->GetCameraProperty(&info);
    EXPECT_EQ(info.MaxWidth, row.width);
    EXPECT_EQ(info.MaxHeight, row.height);
    EXPECT_EQ(camera->iRoiWidth, row.width);
    EXPECT_EQ(camera->iRoiHeight, row.height);
    EXPECT_DOUBLE_EQ(info.PixelSizeUm, row.pixel_um);
    EXPECT_EQ(info.BitDepth, row.bit_depth);
    EXPECT_EQ(info.IsColour, row.colour ? 1 : 0);
    // Expected of the mono rows too, so IsColour alone tells them apart.
    EXPECT_EQ(info.BayerPattern, KTC_BAYER_RG);
    // Five entries are compared so that the 0 ending the list of bins is checked as well.
    EXPECT_EQ(std::vector<int>(info.BinFactors, info.BinFactors + 5), (std::vector<int>{1, 2, 3, 4, 0}));
    expect_image_types(info, row.colour);
    EXPECT_EQ(info.HasST4Port, row.cooled ? 0 : 1);
    EXPECT_EQ(info.HasCooler, row.cooled ? 1 : 0);
    EXPECT_EQ(info.IsUSB3Camera, 1);
    EXPECT_EQ(std::vector<int>(camera->aiGainOffsetRef, camera->aiGainOffsetRef + 4),
              std::vector<int>(row.references.begin(), row.references.end()));

    // Starts from the uncooled colour set with hardware bin, 14 names, and is then cut or extended
    // per row. The DOD294MM loses four and keeps 10; the DAD485MC Pro gains three and has 17. The
    // comparison covers order too, so the cooler controls must come last.
    std::vector<std::string> expected = {"Gain", "Exposure", "WB_R", "WB_B", "Offset", "BandWidth", "Flip",
                                         "AutoExpMaxGain", "AutoExpMaxExpMS", "AutoExpTargetBrightness",
                                         "HardwareBin", "HighSpeedMode", "MonoBin", "Temperature"};
    if (!row.colour)  // no white balance, no colour bin
      for (const char* name : {"WB_R", "WB_B", "MonoBin"}) std::erase(expected, name);
    if (!row.hardware_bin) std::erase(expected, "HardwareBin");
    if (row.cooled) expected.insert(expected.end(), {"CoolPowerPerc", "TargetTemp", "CoolerOn"});
    EXPECT_EQ(control_names(*camera), expected);
    struct Range {
      int kind;
      int64_t min, max, default_value;
    };
    // Exposure is in microseconds, so its maximum is 2000 seconds. Gamma is looked up by ID here
    // although the expected names above do not include it.
    for (const Range& r : {Range{KTC_GAIN, 0, row.gain_max, 200}, Range{KTC_EXPOSURE, 32, 2000000000, 10000},
                           Range{KTC_GAMMA, 1, 100, 50}, Range{KTC_OFFSET, 0, row.offset_max, row.offset_default}}) {
      KTCControlCaps caps{};
      ASSERT_TRUE(camera->GetControlCapsByID(r.kind, &caps)) << r.kind;
      EXPECT_EQ(caps.Min, r.min) << r.kind;
      EXPECT_EQ(caps.Max, r.max) << r.kind;
      EXPECT_EQ(caps.Default, r.default_value) << r.kind;
    }

    // The object must already hold the defaults its controls report, before any setter is called.
    EXPECT_EQ(camera->iGain, 200);
    EXPECT_EQ(camera->lExpTimeUs.load(), 10000);
    EXPECT_EQ(camera->iOffset, row.offset_default);
    if (row.colour) {
      EXPECT_EQ(camera->iWB_R, 52);
      EXPECT_EQ(camera->iWB_B, 95);
    }
    EXPECT_EQ(camera->iBandwidthPerc, 80);
    EXPECT_TRUE(camera->bAutoBandwidth);
    EXPECT_EQ(camera->iBandwidthUSB3, row.bandwidth_usb3);
    // In these rows this is half the maximum gain: 285 of 570 and 300 of 600.
    EXPECT_EQ(camera->iAutoMaxGain, row.auto_max_gain);
    EXPECT_EQ(camera->iFclk, 20000);
    EXPECT_EQ(camera->usHMAX, row.line_length);
    EXPECT_EQ(camera->bDDRBuffer, row.cooled);
    EXPECT_EQ(camera->iTempSource, row.temperature_source);
    EXPECT_EQ(camera->iHeaterLevels, 1);
    EXPECT_FALSE(camera->bFPGAMonoBin);
    EXPECT_EQ(camera->iBin, 1);
  }
}

TEST_F(Ktr_Model_Class_Row_Test, TheD492HotPixelOffsetsOfTheTwoByTwoReadout) {
  for (const uint16_t product : {0x294A, 0x294E}) {
    const std::unique_ptr<CCameraBase> camera = FindModelMaker(product)();
    // Borrowed from the camera, so it is valid only while this pass's object lives.
    const int8_t* offsets = camera->pBinOffsets.get();
    // Bin rows of eight (column, row) pairs: pair 0 for even, pair 1 for odd positions.
    for (const auto& [bin, even_row, odd_row] : {std::array{2, 3, 2}, std::array{3, 0, 0}, std::array{4, 3, 2}}) {
      SCOPED_TRACE(bin);
      // Each bin has 16 bytes, so bin 2 starts at index 32: 0 and 3 for even positions, 0 and 2
      // for odd ones, then 127 at index 36.
      EXPECT_EQ(offsets[bin * 16 + 0], 0);
      EXPECT_EQ(offsets[bin * 16 + 1], even_row);
      EXPECT_EQ(offsets[bin * 16 + 2], 0);
      EXPECT_EQ(offsets[bin * 16 + 3], odd_row);
      EXPECT_EQ(offsets[bin * 16 + 4], 127);
    }
    EXPECT_EQ(offsets[1 * 16 + 1], 127);
  }
}

TEST_F(Ktr_Model_Class_Row_Test, TheProsTestTheirMemoryUseTheirBufferAndStartTheirCooler) {
  // A Pro of `product` on its camera, opened and initialised as asked.
  const auto pro = [this](uint16_t product, bool init) -> CCameraCool& {
    switch (product) {
      case 0x294F: return make<CCameraS294MC_Pro>(product, true, init);
      case 0x485F: return make<CCameraS485MC_Pro>(product, true, init);
      case 0x334F: return make<CCameraS334MC_Pro>(product, true, init);
      default: return make<CCameraD492MM_Pro>(product, true, init);
    }
  };
  for (const uint16_t product : {0x294F, 0x294E, 0x485F, 0x334F}) {
    SCOPED_TRACE(testing::Message() << "0x" << std::hex << product);
    plug(product);
    CCameraCool& camera = pro(product, true);
    // The temperature thread runs after the start even though the cooler itself is still off.
    EXPECT_TRUE(camera.thrAutoTemp.IsRunning());
    EXPECT_FALSE(camera.bCoolerOn);
    EXPECT_GT(camera.iXferTimeUs, 0);  // the frame goes through the buffer
    EXPECT_EQ(device->fpga[10] & 0x40, 0) << "the buffer is not bypassed";

    // Without its memory the camera is not started further.
    plug(product).ddr_ready_after = -1;
    // Made without initialising, so that InitCamera runs below, where its log and journal are
    // recorded.
    CCameraCool& without = pro(product, false);
    std::string log;
    Journal j;
    {
      Dbg_Capture capture;
      j = heard([&] { EXPECT_FALSE(without.InitCamera()); });
      log = capture.take();
    }
    EXPECT_NE(log.find("[FPGADDRTest]: DDR ERROR!\n"), std::string::npos) << log;
    // Must stop here when nothing was recorded, because back() on an empty journal is undefined.
    ASSERT_FALSE(j.empty());
    EXPECT_EQ(j.back(), Nap(20)) << "the memory test's last wait ends the start";
    EXPECT_FALSE(without.thrAutoTemp.IsRunning());
  }
}

}  // namespace
