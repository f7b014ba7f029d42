// Controls and properties of the camera object: the capability record of every kind, clamping
// then dispatch to the model, the exposure skip, the read-only temperature, the lists of a
// mono and a colour camera, the cooler kinds on an uncooled camera, the property record and
// electrons per ADU under both gain laws.

#include <cmath>
#include <cstring>

#include "Ktr_Model_Test.h"

namespace {

using Sim::Sim_Ktr_Model_Setup;

// Adds nothing to its base; it gives these tests a suite name of their own.
class Ktr_Controls_Test : public Ktr_Model_Test {};

TEST_F(Ktr_Controls_Test, TheCapsOfEveryKind) {
  // The ceiling of 30 s shows up twice in the table: as the maximum of "Exposure" in microseconds,
  // and divided by 1000 as the maximum of "AutoExpMaxExpMS".
  open_model({.exposure_max_us = 30000000});
  model->bBandwidthAuto = true;
  struct Row {
    int kind;
    const char* name;
    const char* description;
    int64_t max, min, def;
    int can_auto, writable;
  };
  // A lookup by kind answers for the cooler kinds too, although the camera opened here has no
  // cooler. Whether a control is offered at all is decided by the control list, which has a test
  // of its own below.
  const Row rows[] = {
      {0, "Gain", "Gain", 600, 0, 100, 1, 1},
      {1, "Exposure", "Exposure Time(us)", 30000000, 32, 10000, 1, 1},
      {2, "Gamma", "Gamma", 100, 1, 50, 0, 1},
      {3, "WB_R", "White balance: Red component", 99, 1, 52, 1, 1},
      {4, "WB_B", "White balance: Blue component", 99, 1, 95, 1, 1},
      {5, "Offset", "offset", 80, 0, 8, 0, 1},
      {6, "BandWidth", "The total data transfer rate percentage", 100, 40, 50, 1, 1},
      {7, "OverCLK", "Over clocking percentage", 30, 0, 0, 0, 1},
      {8, "Temperature", "Sensor temperature(degrees Celsius)", 1000, -500, 20, 0, 0},
      {9, "Flip", "Flip: 0->None 1->Horiz 2->Vert 3->Both", 3, 0, 0, 0, 1},
      {10, "AutoExpMaxGain", "Auto exposure maximum gain value", 600, 0, 300, 0, 1},
      {11, "AutoExpMaxExpMS", "Auto exposure maximum exposure value(unit ms)", 30000, 1, 100, 0, 1},
      {12, "AutoExpTargetBrightness", "Auto exposure target brightness value", 160, 50, 100, 0, 1},
      {13, "HardwareBin", "Is hardware bin2:0->No 1->Yes", 1, 0, 0, 0, 1},
      {14, "HighSpeedMode", "Is high speed mode:0->No 1->Yes", 1, 0, 0, 0, 1},
      {15, "CoolPowerPerc", "Cooler power percent", 100, 0, 0, 0, 0},
      {16, "TargetTemp", "Target temperature(cool camera only)", 30, -40, 0, 0, 1},
      {17, "CoolerOn", "turn on/off cooler(cool camera only)", 1, 0, 0, 0, 1},
      {18, "MonoBin", "bin R G G B to one pixel for color camera, color will loss", 1, 0, 0, 0, 1},
      {19, "FanOn", "turn on/off fan(cool camera only)", 1, 0, 0, 0, 1},
      {20, "PatternAdjust", "make brightness accordant", 10, -10, 0, 0, 1},
      {21, "AntiDewHeater", "turn on/off anti dew heater(cool camera only)", 1, 0, 0, 0, 1},
  };
  for (const Row& r : rows) {
    KTCControlCaps caps;
    // Filled with a non-zero pattern, so a field that the call does not write, or a name without
    // its terminating zero, fails the comparison.
    std::memset(&caps, 0x5A, sizeof caps);
    ASSERT_TRUE(model->GetControlCapsByID(r.kind, &caps)) << r.kind;
    EXPECT_STREQ(caps.Name, r.name);
    EXPECT_STREQ(caps.Description, r.description);
    EXPECT_EQ(caps.Max, r.max) << r.name;
    EXPECT_EQ(caps.Min, r.min) << r.name;
    EXPECT_EQ(caps.Default, r.def) << r.name;
    EXPECT_EQ(caps.CanAuto, r.can_auto) << r.name;
    EXPECT_EQ(caps.Writable, r.writable) << r.name;
  }
  KTCControlCaps caps{};
  // The kinds run from 0 to 21, so 22 and -1 are the nearest values outside on either side.
  EXPECT_FALSE(model->GetControlCapsByID(22, &caps));
  EXPECT_FALSE(model->GetControlCapsByID(-1, &caps));
  // An exposure ceiling past 59,999,999 us caps the automatic exposure at a minute.
  model->ControlRanges.iExpMax = 2000000000;
  ASSERT_TRUE(model->GetControlCapsByID(KTC_AUTO_EXP_MAX_EXP_MS, &caps));
  EXPECT_EQ(caps.Max, 60000);
}

TEST_F(Ktr_Controls_Test, ValuesAreClampedThenDispatched) {
  open_model();
  struct Case {
    int kind;
    int64_t value;
    int64_t read_back;
  };
  // Values outside the range are no errors: they are cut to the nearest limit and reported as
  // `Success`. The clamp has to work in 64 bits, since 5,000,000,000 cut to 32 bits would be
  // 705,032,704, which lies inside the range and would pass unnoticed.
  for (const Case c : {Case{KTC_FLIP, 7, 3}, Case{KTC_FLIP, -1, 0}, Case{KTC_FLIP, 1, 1},
                       Case{KTC_FLIP, 2, 2}, Case{KTC_GAIN, 9999, 600}, Case{KTC_GAIN, -5, 0},
                       Case{KTC_AUTO_EXP_MAX_GAIN, 700, 600},
                       Case{KTC_AUTO_EXP_TARGET_BRIGHTNESS, 10, 50},
                       Case{KTC_AUTO_EXP_MAX_EXP_MS, 0, 1}, Case{KTC_GAMMA, 0, 1},
                       Case{KTC_EXPOSURE, 5000000000LL, 2000000000}, Case{KTC_EXPOSURE, 1, 32}}) {
    ASSERT_EQ(model->SetControlValue(c.kind, c.value, false), Success) << c.kind << " " << c.value;
    // Start values that no case expects, so an output left unwritten is noticed.
    int64_t v = -77;
    int a = -1;
    ASSERT_EQ(model->GetControlValue(c.kind, &v, &a), Success);
    EXPECT_EQ(v, c.read_back) << c.kind << " " << c.value;
    EXPECT_EQ(a, 0);
  }
  ASSERT_EQ(model->SetControlValue(KTC_FLIP, 3, false), Success);
  // The flip value is two bits: bit 0 is `bFlipRow` and bit 1 is `bFlipColumn`. 3 sets both, and 2
  // must clear the row again.
  EXPECT_TRUE(model->bFlipRow && model->bFlipColumn);
  ASSERT_EQ(model->SetControlValue(KTC_FLIP, 2, false), Success);
  EXPECT_TRUE(!model->bFlipRow && model->bFlipColumn);
  // Gain with its auto flag, white balance through the model keeping the other colour.
  ASSERT_EQ(model->SetControlValue(KTC_GAIN, 250, true), Success);
  int64_t v = 0;
  int a = 0;
  ASSERT_EQ(model->GetControlValue(KTC_GAIN, &v, &a), Success);
  EXPECT_EQ(v, 250);
  EXPECT_EQ(a, 1);
  // The gain has reached the sensor register as well as the stored value.
  EXPECT_EQ(camera.sensor16[0x3060], 250);
  // Slots the model does not have refuse: GeneralError.
  EXPECT_EQ(model->SetControlValue(KTC_OFFSET, 10, false), GeneralError);
  EXPECT_EQ(model->SetControlValue(KTC_OVERCLK, 10, false), GeneralError);
  EXPECT_EQ(model->SetControlValue(KTC_HARDWARE_BIN, 1, false), GeneralError);
  EXPECT_EQ(model->SetControlValue(KTC_BANDWIDTH, 80, false), GeneralError);
}

// The two colours are set by separate calls, and the second must not disturb the first: red stays
// at 60 in the model and in register 12 after blue is set.
TEST_F(Ktr_Controls_Test, WhiteBalanceGoesThroughTheModelKeepingTheOtherColour) {
  open_model({.colour = true});
  ASSERT_EQ(model->SetControlValue(KTC_WB_R, 60, true), Success);
  ASSERT_EQ(model->SetControlValue(KTC_WB_B, 200, false), Success);  // clamped to 99
  EXPECT_EQ(model->iWB_R, 60);
  EXPECT_EQ(model->iWB_B, 99);
  // Both colours share one auto flag, so the later call decides: red turned it on, blue turned it
  // off.
  EXPECT_FALSE(model->bAutoWB);
  EXPECT_EQ(camera.fpga[12], 60);
  EXPECT_EQ(camera.fpga[15], 99);
}

// `exp_calls` counts how often the model is asked for an exposure. A call is skipped only if both
// the value and the auto flag match the last ones sent, so changing the flag alone still reaches
// the model.
TEST_F(Ktr_Controls_Test, TheSameExposureTwiceReachesTheModelOnce) {
  open_model();
  const int start = model->exp_calls;
  ASSERT_EQ(model->SetControlValue(KTC_EXPOSURE, 20000, false), Success);
  ASSERT_EQ(model->SetControlValue(KTC_EXPOSURE, 20000, false), Success);
  EXPECT_EQ(model->exp_calls, start + 1);
  ASSERT_EQ(model->SetControlValue(KTC_EXPOSURE, 20000, true), Success);  // only the flag
  EXPECT_EQ(model->exp_calls, start + 2);
  ASSERT_EQ(model->SetControlValue(KTC_EXPOSURE, 20000, true), Success);
  EXPECT_EQ(model->exp_calls, start + 2);

  // Another path sent an exposure to the camera: the same value is sent again.
  camera.fpga[28] = 0xC5;
  model->bTriggerCam = model->bTrigModes1to3 = model->bTrigModes4to6 = true;
  ASSERT_EQ(model->SetCameraMode(1), Success);
  // Read after the mode change, because that may itself send an exposure; only the calls from here
  // on are compared.
  const int after_mode = model->exp_calls;
  // The value and the flag are those of the last call before the mode change. It still has to go
  // through, since the camera's exposure may have changed in between.
  ASSERT_EQ(model->SetControlValue(KTC_EXPOSURE, 20000, true), Success);
  EXPECT_EQ(model->exp_calls, after_mode + 1);

  // An exposure the model refused is not skipped next time.
  model->refuse_exposure = true;
  EXPECT_EQ(model->SetControlValue(KTC_EXPOSURE, 30000, false), GeneralError);
  model->refuse_exposure = false;
  ASSERT_EQ(model->SetControlValue(KTC_EXPOSURE, 30000, false), Success);
  // Three calls since the mode change: the repeated 20000, the refused 30000 and its retry. Had
  // the refused value been remembered as sent, the retry would have been skipped.
  EXPECT_EQ(model->exp_calls, after_mode + 3);
  EXPECT_EQ(model->lExpTimeUs, 30000);
}

TEST_F(Ktr_Controls_Test, TemperatureIsReadOnlyAndReadInTenths) {
  open_model({.temp_source = 4});
  struct Case {
    float celsius;
    int64_t tenths;
  };
  // Tenths are cut towards zero, not rounded: 25.25 gives 252, and -3.99 gives -39, where rounding
  // or flooring would give -40.
  for (const Case c : {Case{23.47f, 234}, Case{25.25f, 252}, Case{-3.99f, -39}, Case{0.0f, 0}}) {
    model->inside_temperature = c.celsius;
    int64_t v = 0;
    int a = 1;
    ASSERT_EQ(model->GetControlValue(KTC_TEMPERATURE, &v, &a), Success);
    EXPECT_EQ(v, c.tenths) << c.celsius;
    EXPECT_EQ(a, 0);
  }
  // The log is emptied so that the check sees this one call. Writing the temperature reports
  // `Success` but sends nothing to the camera.
  camera.clear_log();
  EXPECT_EQ(model->SetControlValue(KTC_TEMPERATURE, 500, false), Success);
  EXPECT_TRUE(camera.requests.empty());
}

TEST_F(Ktr_Controls_Test, TheControlListsOfAMonoAndAColourCamera) {
  make_model();
  model->bHasWB_R = model->bHasWB_B = true;  // not honoured on a mono sensor
  model->bHasGain = model->bHasExposure = false;
  // With gain and exposure off, four kinds remain that depend on none of the flags changed here:
  // flip and the three automatic exposure limits.
  ASSERT_EQ(model->BuildControlList(), 4);
  EXPECT_EQ(std::vector<int>(model->aiControlList, model->aiControlList + 4),
            (std::vector<int>{9, 10, 11, 12}));

  make_model({.colour = true});
  model->bHasTemperature = true;
  model->bHasOffset = true;
  model->bHasBandwidth = true;
  // The list keeps the order in which the controls are added, not that of their numbers:
  // temperature, kind 8, comes after 18.
  const int n = model->BuildControlList();
  EXPECT_EQ(std::vector<int>(model->aiControlList, model->aiControlList + n),
            (std::vector<int>{0, 1, 3, 4, 5, 6, 9, 10, 11, 12, 18, 8}));

  // Everything on, "FanOn" never listed.
  for (bool* flag : {&model->bHasGamma, &model->bHasOverCLK, &model->bHasHardwareBin,
                     &model->bHasHighSpeed, &model->bHasPatternAdjust, &model->bIsCooler,
                     &model->bHasAntiDewHeater})
    *flag = true;
  // 21 of the 22 kinds are listed; 19, "FanOn", is the one left out.
  const int all = model->BuildControlList();
  EXPECT_EQ(std::vector<int>(model->aiControlList, model->aiControlList + all),
            (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 9, 7, 10, 11, 12, 13, 14, 18, 20, 8, 15, 16,
                              17, 21}));

  KTCControlCaps caps{};
  // `GetControlCaps` takes a position in the list, while `GetControlCapsByID` takes a kind.
  // Position 8 holds kind 7, because kind 9 stands before it at position 7.
  ASSERT_TRUE(model->GetControlCaps(8, &caps));
  EXPECT_EQ(caps.Kind, 7);
  EXPECT_STREQ(caps.Name, "OverCLK");
  // `all` is one past the last position, so it is refused just as -1 is.
  EXPECT_FALSE(model->GetControlCaps(all, &caps));
  EXPECT_FALSE(model->GetControlCaps(-1, &caps));
  // The older numbering.
  EXPECT_EQ(Sim::CCameraSimModel::LegacyControlKind(9), 13);
  EXPECT_EQ(Sim::CCameraSimModel::LegacyControlKind(17), 21);
  // A number past the end of the older numbering gives 0, which is also the kind of "Gain"; the
  // result alone does not tell the two apart.
  EXPECT_EQ(Sim::CCameraSimModel::LegacyControlKind(18), 0);
  EXPECT_FALSE(model->IsControlSupported(15));  // "FanOn": never listed
  EXPECT_TRUE(model->IsControlSupported(17));
  // The answer follows the flag at once; the list is not built again in between.
  model->bHasAntiDewHeater = false;
  EXPECT_FALSE(model->IsControlSupported(17));
}

TEST_F(Ktr_Controls_Test, CoolerKindsOnAnUncooledCameraAreNoControls) {
  open_model();
  // These kinds give `InvalidControlType`, unlike the slots a model lacks, which give
  // `GeneralError` in the clamping test above.
  for (const int kind : {15, 16, 17, 19, 21, 22, -1}) {
    int64_t v = 1234;
    int a = 5;
    EXPECT_EQ(model->SetControlValue(kind, 1, true), InvalidControlType) << kind;
    EXPECT_EQ(model->GetControlValue(kind, &v, &a), InvalidControlType) << kind;
    EXPECT_EQ(v, 1234) << "not written";
    // On a refused kind the value is left as it was, but the auto flag is set to 0.
    EXPECT_EQ(a, 0);
  }
}

TEST_F(Ktr_Controls_Test, MonoBinAndAutomaticExposureParameters) {
  open_model({.colour = true});
  EXPECT_EQ(model->SetControlValue(KTC_MONO_BIN, 1, false), Success);
  EXPECT_TRUE(model->GetMonoBin());
  camera.clear_log();
  // Without the FPGA's help mono bin is only a setting on the host side, so no request may go out.
  model->SetMonoBin(false);  // without the FPGA doing it, no register is touched
  EXPECT_TRUE(camera.requests.empty());
  model->bFPGAMonoBin = true;
  camera.fpga[39] = 0x80;
  model->SetMonoBin(true);
  EXPECT_EQ(camera.fpga[39] & 0x80, 0);  // the bit is the inverse
  // Set by hand after mono bin was turned on. That `GetMonoBin` now says false shows that it reads
  // the register and not a remembered setting.
  camera.fpga[39] = 0x80;
  EXPECT_FALSE(model->GetMonoBin());

  model->SetAutoExpParams(300, 2000, 120);
  int g = 0, e = 0, t = 0;
  model->GetAutoExpParams(&g, &e, &t);
  EXPECT_EQ(std::vector<int>({g, e, t}), (std::vector<int>{300, 2000, 120}));
}

TEST_F(Ktr_Controls_Test, ThePropertyRecordAndElectronsPerAduUnderBothGainLaws) {
  open_model({.model_name = "KTR RUR120MC", .colour = true, .electrons_per_adu = 8.0f});
  KTCCameraInfo info;
  // The pattern makes a field that `GetCameraProperty` leaves unwritten stand out.
  std::memset(&info, 0x5A, sizeof info);
  struct Case {
    int gain;
    float factor;
  };
  // The factor doubles every 16 steps and is linear in between: gain 40 is 8 steps past 32, so 4 *
  // (1 + 8 / 16) = 6, and gain 70 is 6 past 64, so 16 * (1 + 6 / 16) = 22. Gain 100 gives 64 and
  // not the 80 that this rule would yield.
  for (const Case c : {Case{0, 1.0f}, Case{8, 1.5f}, Case{16, 2.0f}, Case{40, 6.0f},
                       Case{50, 9.0f}, Case{70, 22.0f}, Case{80, 32.0f}, Case{100, 64.0f}}) {
    // Set directly in the model, so the figure is computed from the stored gain without a register
    // write.
    model->iGain = c.gain;
    model->GetCameraProperty(&info);
    EXPECT_FLOAT_EQ(info.ElectronsPerADU, 8.0f / c.factor) << c.gain;
  }
  EXPECT_STREQ(info.ModelName, "KTR RUR120MC");
  EXPECT_EQ(info.MaxWidth, 64);
  EXPECT_EQ(info.MaxHeight, 48);
  EXPECT_EQ(info.IsColour, 1);
  EXPECT_EQ(info.BayerPattern, 0);
  // The two lists end differently: the bin factors with 0, the image types with -1.
  EXPECT_EQ(std::vector<int>(info.BinFactors, info.BinFactors + 3), (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(std::vector<int>(info.ImageTypes, info.ImageTypes + 5),
            (std::vector<int>{RAW8, RGB24, Y8, RAW16, -1}));
  EXPECT_DOUBLE_EQ(info.PixelSizeUm, 2.9);
  EXPECT_EQ(info.HasShutter, 0);
  EXPECT_EQ(info.HasST4Port, 1);
  EXPECT_EQ(info.HasCooler, 0);
  EXPECT_EQ(info.IsUSB3Host, 1);
  EXPECT_EQ(info.IsUSB3Camera, 1);
  EXPECT_EQ(info.BitDepth, 12);
  EXPECT_EQ(info.HasTrigger, 0);

  // The first model is destroyed before the second one opens the simulated camera.
  model.reset();
  open_model({.electrons_per_adu = 8.0f});
  // The second law is logarithmic, factor = 10^(gain / 200): gain 200 gives 10 and gain 100 the
  // square root of 10.
  for (const auto& [gain, factor] : {std::pair{0, 1.0}, {200, 10.0}, {100, std::sqrt(10.0)}}) {
    model->iGain = gain;
    model->GetCameraProperty(&info);
    EXPECT_FLOAT_EQ(info.ElectronsPerADU, static_cast<float>(8.0 / factor)) << gain;
  }
  // A mono camera lists only its raw types, whatever the colour flags say.
  model->bSupportRGB24 = model->bSupportY8 = true;
  model->GetCameraProperty(&info);
  EXPECT_EQ(std::vector<int>(info.ImageTypes, info.ImageTypes + 3), (std::vector<int>{RAW8, RAW16, -1}));
  EXPECT_FALSE(model->IsImgTypeSupported(4));
}

}  // namespace
