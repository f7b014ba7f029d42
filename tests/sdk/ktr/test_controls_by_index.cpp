// The older numbering of controls: each index answers, through the camera's own value
// operation and the capability record, for the kind it maps to, cooler kinds included.

#include "Ktr_Model_Test.h"

namespace {

class Ktr_Controls_By_Index_Test : public Ktr_Model_Test {};

TEST_F(Ktr_Controls_By_Index_Test, EachIndexAnswersForItsKind) {
  // A cooled colour camera, closed: its fan reads as on, its heater as off.
  Sim::CCameraSimCoolModel cooled({.colour = true, .optional_controls = true});
  cooled.iGain = 250;
  cooled.bAutoGain = true;
  cooled.lExpTimeUs = 123456;
  cooled.iWB_R = 60;
  cooled.bAutoWB = true;
  cooled.iOffset = 7;
  cooled.iBandwidthPerc = 70;
  cooled.bAutoBandwidth = true;
  cooled.iOverCLKPerc = 12;
  cooled.fTemperature = 21.5f;
  cooled.bHardwareBin = true;
  cooled.fCoolerPowerPerc = 42.7f;
  cooled.iTargetTemp = -15;
  cooled.bCoolerOn = true;
  cooled.bMonoBin = true;
  cooled.iPatternAdjust = -3;

  struct Row {
    int index;
    int kind;
    int min, max, can_auto;
    int value;
    bool automatic;
  };
  const Row rows[] = {
      {0, KTC_GAIN, 0, 600, 1, 250, true},
      {1, KTC_EXPOSURE, 32, 2000000000, 1, 123456, false},
      {2, KTC_GAMMA, 1, 100, 0, 50, false},
      {3, KTC_WB_R, 1, 99, 1, 60, true},
      {4, KTC_WB_B, 1, 99, 1, 95, true},
      {5, KTC_OFFSET, 0, 80, 0, 7, false},
      {6, KTC_BANDWIDTH, 40, 100, 0, 70, true},
      {7, KTC_OVERCLK, 0, 30, 0, 12, false},
      {8, KTC_TEMPERATURE, -500, 1000, 0, 215, false},
      {9, KTC_HARDWARE_BIN, 0, 1, 0, 1, false},
      {10, KTC_HIGH_SPEED_MODE, 0, 1, 0, 0, false},
      {11, KTC_COOLER_POWER_PERC, 0, 100, 0, 42, false},
      {12, KTC_TARGET_TEMP, -40, 30, 0, -15, false},
      {13, KTC_COOLER_ON, 0, 1, 0, 1, false},
      {14, KTC_MONO_BIN, 0, 1, 0, 1, false},
      {15, KTC_FAN_ON, 0, 1, 0, 1, false},
      {16, KTC_PATTERN_ADJUST, -10, 10, 0, -3, false},
      {17, KTC_ANTI_DEW_HEATER, 0, 1, 0, 0, false},
      {18, KTC_GAIN, 0, 600, 1, 250, true},  // beyond the numbering: the gain
      {1000, KTC_GAIN, 0, 600, 1, 250, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "index " << r.index);
    KTCControlCaps caps{};
    ASSERT_TRUE(cooled.GetControlCapsByIndex(r.index, &caps));
    EXPECT_EQ(caps.Kind, r.kind);
    EXPECT_EQ(cooled.GetControlMinByIndex(r.index), r.min);
    EXPECT_EQ(cooled.GetControlMaxByIndex(r.index), r.max);
    EXPECT_EQ(cooled.GetControlCanAutoByIndex(r.index), r.can_auto);
    bool automatic = !r.automatic;
    EXPECT_EQ(cooled.GetControlValueByIndex(r.index, &automatic), r.value);
    EXPECT_EQ(automatic, r.automatic);
  }
}

TEST_F(Ktr_Controls_By_Index_Test, AKindTheCameraCannotReadGivesZero) {
  // An uncooled camera reads no cooler kinds: the index of the target temperature gives 0.
  make_model();
  model->iTargetTemp = -15;
  bool automatic = true;
  EXPECT_EQ(model->GetControlValueByIndex(12, &automatic), 0);
  EXPECT_FALSE(automatic);
  EXPECT_EQ(model->GetControlMinByIndex(12), -40);  // the record is the kind's all the same
  EXPECT_EQ(model->GetControlValueByIndex(0, nullptr), 100);
}

}  // namespace
