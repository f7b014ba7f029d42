// The ZUR335 classes as made for their rows of the model dispatch table: the constants each
// stores (names, IDs, sizes, bins, ranges, defaults, reference values, controls in order,
// image types), the constructor's log line, and the stored settings each loads.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Ktr_Zur335_Test.h"
#include "sdk/ktr/KTC_Model_Table.h"

namespace {

// What differs between the two models; everything else the test expects is written once in its
// body and must hold for both.
struct Model_Row {
  int product_id;
  const char* class_name;
  const char* display_name;
  const char* settings_name;
  bool st4;
  bool ddr;
  bool cooled;
};

const Model_Row kRows[] = {
    {0x335B, "CCameraS335MC", "KTR ZUR335MC", "ZUR335MC", true, false, false},
    {0x335F, "CCameraS335MC_Pro", "KTR ZUR335MC Pro", "ZUR335MC Pro", false, true, true},
};

// Reads the names by index in the order BuildControlList produced them. The list has to be built
// first, since its return value bounds the indices that GetControlCaps is asked for.
std::vector<std::string> control_names(CCameraBase& camera) {
  std::vector<std::string> names;
  const int count = camera.BuildControlList();
  for (int i = 0; i < count; ++i) {
    KTCControlCaps caps{};
    EXPECT_TRUE(camera.GetControlCaps(i, &caps));
    names.emplace_back(caps.Name);
  }
  return names;
}

class Ktr_Zur335_Model_Test : public Ktr_Zur335_Test {};

// Each camera is made through the maker bound to its product ID, not by naming its class, so the
// test also covers the link between the table row and the constructor.
TEST_F(Ktr_Zur335_Model_Test, BothClassesOnTheirRowsWithTheirConstants) {
  for (const Model_Row& row : kRows) {
    SCOPED_TRACE(row.class_name);
    const KTCModelRow* table_row = FindModelRow(row.product_id);
    ASSERT_NE(table_row, nullptr);
    EXPECT_STREQ(table_row->pszClassName, row.class_name);
    const KTCModelMaker maker = FindModelMaker(row.product_id);
    ASSERT_NE(maker, nullptr) << "no maker bound to the row";

    std::unique_ptr<CCameraBase> camera;
    std::string log;
    {
      // The log line is written during construction, so the capture must already be active when
      // the maker runs, and it is taken before the scope ends.
      Dbg_Capture capture;
      camera = maker();
      log = capture.take();
    }
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(row.cooled, dynamic_cast<CCameraS335MC_Pro*>(camera.get()) != nullptr);
    // The cast to the MC class has to fail for the Pro: the two are siblings, and code that tests
    // for CCameraS335MC does not catch a Pro.
    EXPECT_EQ(!row.cooled, dynamic_cast<CCameraS335MC*>(camera.get()) != nullptr);
    EXPECT_NE(log.find(std::string("[") + row.class_name + "]: CCAMERA::CCAMERA()\n"), std::string::npos) << log;
    EXPECT_STREQ(camera->pszModelName, table_row->pszModelName);
    EXPECT_STREQ(camera->pszModelName, row.display_name);
    EXPECT_STREQ(camera->pszShortName, row.settings_name);
    EXPECT_EQ(camera->iPID, row.product_id);
    EXPECT_EQ(camera->iVID, 0x03C3);

    KTCCameraInfo info{};
    camera->GetCameraProperty(&info);
    EXPECT_EQ(info.MaxWidth, 2616);
    EXPECT_EQ(info.MaxHeight, 1960);
    EXPECT_EQ(camera->iRoiWidth, 2616);
    EXPECT_EQ(camera->iRoiHeight, 1960);
    EXPECT_DOUBLE_EQ(info.PixelSizeUm, 2.0);
    EXPECT_EQ(info.BitDepth, 12);
    EXPECT_EQ(info.IsColour, 1);
    EXPECT_EQ(info.BayerPattern, KTC_BAYER_RG);
    // The bin list ends at the first 0, and the image types end at KTC_IMG_END. The terminators
    // are compared too, because a reader of these arrays has no separate count.
    EXPECT_EQ(std::vector<int>(info.BinFactors, info.BinFactors + 3), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(std::vector<int>(info.ImageTypes, info.ImageTypes + 5),
              (std::vector<int>{RAW8, RGB24, Y8, RAW16, KTC_IMG_END}));
    EXPECT_EQ(info.HasST4Port, row.st4 ? 1 : 0);
    EXPECT_EQ(info.HasCooler, row.cooled ? 1 : 0);
    EXPECT_EQ(info.IsUSB3Camera, 1);
    // Gain counts in tenths of a decibel, so 200 is 20 dB, a factor of 10 in amplitude, and the
    // 3.18 electrons per ADU at gain 0 shrink to 0.318.
    EXPECT_NEAR(info.ElectronsPerADU, 3.18 / 10.0, 1e-6);  // at gain 200, 20 dB
    EXPECT_EQ(std::vector<int>(camera->aiGainOffsetRef, camera->aiGainOffsetRef + 4),
              (std::vector<int>{10, 20, 360, 70}));

    std::vector<std::string> expected = {"Gain", "Exposure", "WB_R", "WB_B", "Offset", "BandWidth",
                                         "Flip", "AutoExpMaxGain", "AutoExpMaxExpMS",
                                         "AutoExpTargetBrightness", "HardwareBin", "HighSpeedMode",
                                         "MonoBin", "Temperature"};
    // The cooler controls are appended after Temperature, so the shared controls keep the same
    // indices on both models.
    if (row.cooled) expected.insert(expected.end(), {"CoolPowerPerc", "TargetTemp", "CoolerOn"});
    EXPECT_EQ(control_names(*camera), expected);

    struct Range {
      int kind;
      int64_t min, max, default_value;
      int can_auto;
    };
    // Gamma has a range here although the list above does not contain it: a lookup by ID also
    // answers for a control that is not listed.
    for (const Range& r : {Range{KTC_GAIN, 0, 600, 200, 1}, Range{KTC_EXPOSURE, 32, 2000000000, 10000, 1},
                           Range{KTC_GAMMA, 1, 100, 50, 0}, Range{KTC_WB_R, 1, 99, 52, 1},
                           Range{KTC_WB_B, 1, 99, 95, 1}, Range{KTC_OFFSET, 0, 200, 1, 0},
                           Range{KTC_BANDWIDTH, 40, 100, 50, 1}}) {
      KTCControlCaps caps{};
      ASSERT_TRUE(camera->GetControlCapsByID(r.kind, &caps));
      EXPECT_EQ(caps.Min, r.min) << r.kind;
      EXPECT_EQ(caps.Max, r.max) << r.kind;
      EXPECT_EQ(caps.Default, r.default_value) << r.kind;
      EXPECT_EQ(caps.CanAuto, r.can_auto) << r.kind;
    }

    // Working values before anything is loaded or programmed.
    EXPECT_EQ(camera->iGain, 200);
    EXPECT_EQ(camera->lExpTimeUs.load(), 10000);
    EXPECT_EQ(camera->iGamma, 50);
    EXPECT_EQ(camera->iWB_R, 52);
    EXPECT_EQ(camera->iWB_B, 95);
    EXPECT_EQ(camera->iOffset, 1);
    // The working share of 80 is not the control's default of 50. With the automatic on, it is
    // replaced at start-up by the link's own share, which is 100 on USB 3.
    EXPECT_EQ(camera->iBandwidthPerc, 80);
    EXPECT_TRUE(camera->bAutoBandwidth);
    EXPECT_EQ(camera->iBandwidthUSB3, 100);
    EXPECT_EQ(camera->iAutoMaxGain, 300);
    EXPECT_EQ(camera->iAutoMaxExpMs, 30000);
    EXPECT_EQ(camera->iFclk, 20000);
    EXPECT_EQ(camera->usHMAX, 155);
    EXPECT_EQ(camera->bDDRBuffer, row.ddr);
    EXPECT_EQ(camera->iTempSource, 0);
    EXPECT_FALSE(camera->bFPGAMonoBin);
    EXPECT_EQ(camera->iHeaterLevels, 1);
    EXPECT_EQ(camera->iBin, 1);
    EXPECT_TRUE(camera->IsImgTypeSupported(RGB24));
  }
}

// The camera is left unopened, so the values can come just from construction. The link rate is
// therefore still the USB 3 figure, whatever the link.
TEST_F(Ktr_Zur335_Model_Test, TheTimingValuesStartInTheNormalModeOnEachObject) {
  CCameraS335MC& first = make_mc(false);
  EXPECT_EQ(first.iMinHMAX, 155);
  EXPECT_EQ(first.iBlankLines, 2072);
  EXPECT_EQ(first.iFPGAVStart, 4);
  EXPECT_EQ(first.iLinkRate, 381000);
  // Two cameras of one model keep their own timing.
  CCameraS335MC second;
  // The second object already exists when the first one changes, so timing values shared between
  // objects would show up as 282 in both.
  first.iMinHMAX = 282;
  EXPECT_EQ(second.iMinHMAX, 155);
}

// The writer's members are set directly, because the setters would clamp the values before they
// were saved. The limits must therefore be applied on loading: 5000 becomes 600, -40 becomes 0,
// and a share of 7 becomes 40.
TEST_F(Ktr_Zur335_Model_Test, StoredSettingsLoadWithinTheRangesAndTheHardwareBinStays) {
  {
    CCameraS335MC writer;
    writer.iGain = 5000;
    writer.iOffset = -40;
    writer.iWB_R = 400;
    writer.iBandwidthPerc = 7;
    writer.bHardwareBin = true;
    writer.bHighSpeed = true;
    writer.SaveSetting();
  }
  // No load call is needed here: the constructor reads the stored settings, which is why the
  // writer has to save before this object is made.
  CCameraS335MC reader;
  EXPECT_EQ(reader.iGain, 600);
  EXPECT_EQ(reader.iOffset, 0);
  EXPECT_EQ(reader.iWB_R, 99);
  EXPECT_EQ(reader.iBandwidthPerc, 40);
  EXPECT_TRUE(reader.bHardwareBin);
  EXPECT_TRUE(reader.bHighSpeed);
}

// A model of the frame whose SetHardwareBin refuses: a stored hardware bin is dropped.
class No_Hardware_Bin_Model final : public CCameraS335<CCameraBase> {
 public:
  No_Hardware_Bin_Model() : CCameraS335<CCameraBase>(record()) {}
  static const Ktr::Model_Record& record() {
    // The static is filled once by the lambda and lives until the program ends, so the reference
    // passed to the base constructor cannot dangle. Working on a copy leaves the shared model
    // table unchanged for the other tests.
    static const Ktr::Model_Record s = [] {
      Ktr::Model_Record copy = Ktr::kZur335Models[0];
      copy.pszClassName = "No_Hardware_Bin_Model";
      copy.bStoresHardwareBin = false;
      return copy;
    }();
    return s;
  }
};

TEST_F(Ktr_Zur335_Model_Test, AStoredHardwareBinIsDroppedWhereTheModelRefusesIt) {
  {
    No_Hardware_Bin_Model writer;
    // Setting the flag directly bypasses SetHardwareBin, which would refuse it, and so puts a
    // stored value in place that the model itself would not accept.
    writer.bHardwareBin = true;
    writer.SaveSetting();
  }
  No_Hardware_Bin_Model reader;
  EXPECT_FALSE(reader.bHardwareBin);
  // A refused request must return false and also leave the flag clear, because the shutter
  // calculation reads the flag directly.
  EXPECT_FALSE(reader.SetHardwareBin(true));
  EXPECT_FALSE(reader.bHardwareBin);
}

}  // namespace
