// The ROD462OV, VER290, VID585OV, DEV482AZ, DID273ED, RID464OD and ZUD432AR model classes on
// their rows of the model table: each row's maker builds its class with the model's names,
// sizes, bins, base class, ranges, defaults, flags, controls and per-camera readout values;
// bad windows and bandwidths are refused on every family without a register written or a field
// changed; and two cameras of one model keep their readout values apart.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Ktr_Model_Checks.h"
#include "Ktr_Model_Family_Test.h"
#include "sdk/ktr/KTC_Model_Table.h"
#include "sdk/ktr/models/CCameraS273.h"
#include "sdk/ktr/models/CCameraS290.h"
#include "sdk/ktr/models/CCameraS432.h"
#include "sdk/ktr/models/CCameraS462.h"
#include "sdk/ktr/models/CCameraS464.h"
#include "sdk/ktr/models/CCameraS482.h"
#include "sdk/ktr/models/CCameraS585.h"

namespace {

// The per-camera readout values of a model on the frame.
struct Readout_Values {
  // The braces that build this value fill it by position, and all four are ints, so a changed
  // order here would compile and compare the wrong values.
  int min_line, link_rate, blank_lines, v_start;
  bool operator==(const Readout_Values&) const = default;
};
// The frame template is instantiated on the plain base for uncooled models and on CCameraCool for
// cooled ones. These are two unrelated types with equally named fields, so each has to be tried
// with its own cast.
Readout_Values readout_values(CCameraBase& camera) {
  if (auto* f = dynamic_cast<CCameraModelFrame<CCameraBase>*>(&camera))
    return {f->iMinHMAX, f->iLinkRate, f->iBlankLines, f->iFPGAVStart};
  auto* c = dynamic_cast<CCameraModelFrame<CCameraCool>*>(&camera);
  // ASSERT_NE cannot be used here, as it returns without a value. The failure is recorded, and the
  // zeros returned on the next line keep the null pointer from being read.
  EXPECT_NE(c, nullptr);
  if (!c) return {};
  return {c->iMinHMAX, c->iLinkRate, c->iBlankLines, c->iFPGAVStart};
}

// Rows are filled by position, so a new field has to go in at the same place in every row, or at
// the end with a default as bayer has.
struct Row {
  uint16_t product_id;
  const char* class_name;
  const char* settings_name;
  // cooled_base tells which class the model derives from and cooler whether it reports a cooler.
  // They are separate because the VID585OV has the first without the second.
  bool cooled_base, cooler, colour, usb3, st4;
  int width, height;
  double pixel_um;
  std::vector<int> bins;  // after 1
  float elec_per_adu;
  std::array<int, 4> references;
  int gain_max, offset_max, wb_red, wb_blue, bandwidth_usb3, auto_max_gain;
  // line_length is the line in use on a new camera and readout.min_line the shortest one it holds.
  // They need not agree: the ROD462OV has 203 and 1100, the VID585OV 510 for both.
  int clock, line_length;
  bool ddr;
  std::vector<std::string> controls;  // beyond the common ones
  Readout_Values readout;
  // Mono rows that leave this out also expect the RG value; the ZUD432AR rows alone set another.
  int bayer = KTC_BAYER_RG;
};

// These vectors are built at run time in the order of their definitions, and kRows copies them, so
// they have to stay above it.
const std::vector<std::string> kHighSpeed = {"HighSpeedMode"};
const std::vector<std::string> kHardwareBin = {"HardwareBin"};
const std::array<int, 4> kRod462References = {15, 18, 380, 395}, kVer290References = {10, 18, 300, 75};
constexpr Readout_Values kRod462Readout = {1100, 360715, 18, 9};

// Cooled versions are not always copies of the plain row. The DID273ED-Pro has 728 x 544 pixels,
// half the DID273ED each way, with the same pixel size but a line of 104 instead of 156 and white
// balance defaults of 50 instead of 60 and 99. The ROD462OV-Pro and both 290 Pro rows run on a
// clock of 20000 with a line of 218, where their plain rows have 9281 and 203.
const Row kRows[] = {
    {0x462B, "CCameraS462MC", "ROD462OV",        false, false, true, true, true, 1936, 1096, 2.9,
     {2},    2.85f,           kRod462References, 600,   500,   52,   95,   100,  300,  9281, 203,
     false,  kHighSpeed,      kRod462Readout},
    {0x462F,
     "CCameraS462MC_Pro",
     "ROD462OV-Pro",
     true,
     true,
     true,
     true,
     true,
     1936,
     1096,
     2.9,
     {2},
     2.85f,
     kRod462References,
     600,
     500,
     52,
     95,
     100,
     300,
     20000,
     218,
     true,
     kHighSpeed,
     kRod462Readout},
    {0x290A, "CCameraS290MC", "ZEZ290AD",        false, false, true, true, true, 1936, 1096, 2.9,
     {2},    3.584f,          kVer290References, 600,   240,   52,   95,   100,  300,  9281, 203,
     false,  kHighSpeed,      kRod462Readout},
    {0x290C,        "CCameraS290MC_C", "ZEZ290AD-C", true, true, true, true, true, 1936, 1096, 2.9,   {2},
     3.584f,        kVer290References, 600,          240,  52,   95,   100,  300,  9281, 203,  false, kHighSpeed,
     kRod462Readout},
    {0x291B,
     "CCameraS290MC_Pro",
     "ZEZ290AD-Pro",
     true,
     true,
     true,
     true,
     true,
     1936,
     1096,
     2.9,
     {2},
     3.584f,
     kVer290References,
     600,
     240,
     52,
     95,
     100,
     300,
     20000,
     218,
     true,
     kHighSpeed,
     kRod462Readout},
    {0x290B, "CCameraS290MM", "ZED290IR",        false, false, false, true, true, 1936, 1096, 2.9,
     {2},    3.584f,          kVer290References, 600,   240,   0,     0,    100,  300,  9281, 203,
     false,  kHighSpeed,      kRod462Readout},
    {0x290F,
     "CCameraS290MM_Mini",
     "ZED290IR Mini",
     false,
     false,
     false,
     false,
     true,
     1936,
     1096,
     2.9,
     {2},
     3.584f,
     kVer290References,
     600,
     240,
     0,
     0,
     100,
     300,
     9281,
     203,
     false,
     kHighSpeed,
     kRod462Readout},
    {0x290D,        "CCameraS290MM_C", "ZED290IR-C", true, true, false, true, true, 1936, 1096, 2.9,   {2},
     3.584f,        kVer290References, 600,          240,  0,    0,     100,  300,  9281, 203,  false, kHighSpeed,
     kRod462Readout},
    {0x291A,
     "CCameraS290MM_Pro",
     "ZED290IR-Pro",
     true,
     true,
     false,
     true,
     true,
     1936,
     1096,
     2.9,
     {2},
     3.584f,
     kVer290References,
     600,
     240,
     0,
     0,
     100,
     300,
     20000,
     218,
     true,
     kHighSpeed,
     kRod462Readout},
    // The VID585OV is on the cooled base without a cooler of its own.
    {0x585B,    "CCameraS585MC", "VID585OV",           true, false, true, true, true, 3856, 2180,  2.9,
     {2, 3, 4}, 3.19f,           {10, 20, 360, 10},    600,  200,   52,   95,   100,  300,  20000, 510,
     false,     kHardwareBin,    {510, 381000, 56, 22}},
    {0x585F,
     "CCameraS585MC_Pro",
     "ZAV585AV Ava",
     true,
     true,
     true,
     true,
     false,
     3856,
     2180,
     2.9,
     {2, 3, 4},
     3.19f,
     {10, 20, 360, 10},
     600,
     200,
     52,
     95,
     100,
     300,
     20000,
     510,
     true,
     kHardwareBin,
     {510, 381000, 56, 22}},
    {0x482B, "CCameraS482MC", "DEV482AZ",          false, false, true, true, true, 1920, 1080,  5.8,
     {2},    11.3f,           {0, 0, 300, 0},      600,   200,   52,   95,   100,  300,  20000, 155,
     false,  kHighSpeed,      {155, 381000, 56, 0}},
    {0x482F,
     "CCameraS482MC_Pro",
     "DEV482AZ Pro",
     true,
     true,
     true,
     true,
     false,
     1920,
     1080,
     5.8,
     {2},
     11.3f,
     {0, 0, 300, 0},
     600,
     200,
     52,
     95,
     100,
     300,
     20000,
     155,
     true,
     kHighSpeed,
     {155, 381000, 56, 0}},
    {0x273A, "CCameraS273MC", "DID273ED",           false, false, true, true, true, 1456, 1088,  3.45,
     {2},    2.74f,           {10, 27, 240, 90},    480,   120,   60,   99,   80,   240,  20000, 156,
     false,  kHighSpeed,      {156, 390000, 42, 11}},
    {0x273E,
     "CCameraS273MC_Pro",
     "DID273ED-Pro",
     true,
     true,
     true,
     true,
     false,
     728,
     544,
     3.45,
     {2},
     2.74f,
     {10, 27, 240, 90},
     480,
     120,
     50,
     50,
     80,
     240,
     20000,
     104,
     true,
     kHighSpeed,
     {104, 390000, 42, 11}},
    {0x464B, "CCameraS464MC", "RID464OD",          false, false, true, true, true, 2712, 1536,  2.9,
     {2},    2.525f,          {5, 10, 380, 30},    600,   200,   52,   95,   100,  300,  20000, 404,
     false,  kHighSpeed,      {404, 381000, 56, 0}},
    {0x464F,
     "CCameraS464MC_Pro",
     "RID464OD Pro",
     true,
     true,
     true,
     true,
     true,
     2712,
     1536,
     2.9,
     {2},
     2.525f,
     {5, 10, 380, 30},
     600,
     200,
     52,
     95,
     100,
     300,
     20000,
     404,
     true,
     kHighSpeed,
     {404, 381000, 56, 0}},
    {0x432A,
     "CCameraS432MM",
     "ZUD432AR",
     false,
     false,
     false,
     true,
     true,
     1608,
     1104,
     9.0,
     {2},
     23.15f,
     {10, 10, 380, 20},
     480,
     120,
     0,
     0,
     80,
     240,
     20000,
     173,
     false,
     {},
     {173, 390000, 88, 33},
     2},
    {0x432E,
     "CCameraS432MM_Pro",
     "ZUD432AR Pro",
     true,
     true,
     false,
     true,
     false,
     1608,
     1104,
     9.0,
     {2},
     23.15f,
     {10, 10, 380, 20},
     480,
     120,
     0,
     0,
     80,
     240,
     20000,
     173,
     true,
     {},
     {173, 390000, 88, 33},
     2},
};

class Ktr_Sensor_Family_Row_Test : public Ktr_Model_Family_Test {};

TEST_F(Ktr_Sensor_Family_Row_Test, EachRowMakesItsClassWithTheModelsConstants) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.class_name);
    // A null pointer goes in place of the model name, for which Row has no field; the class and
    // settings names are handed over for checking.
    std::unique_ptr<CCameraBase> camera = made_by_row(row.product_id, row.class_name, nullptr, row.settings_name);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(dynamic_cast<CCameraCool*>(camera.get()) != nullptr, row.cooled_base);
    EXPECT_EQ(camera->iPID, row.product_id);
    EXPECT_EQ(camera->iVID, 0x03C3);

    KTCCameraInfo info{};
    camera->GetCameraProperty(&info);
    EXPECT_EQ(info.MaxWidth, row.width);
    EXPECT_EQ(info.MaxHeight, row.height);
    // A new camera starts with its window on the full sensor, so the row's size serves for both
    // the limits and the window.
    EXPECT_EQ(camera->iRoiWidth, row.width);
    EXPECT_EQ(camera->iRoiHeight, row.height);
    EXPECT_DOUBLE_EQ(info.PixelSizeUm, row.pixel_um);
    EXPECT_EQ(info.BitDepth, 12);
    EXPECT_EQ(info.IsColour, row.colour ? 1 : 0);
    EXPECT_EQ(info.BayerPattern, row.bayer);
    expect_bins(info, row.bins);
    expect_image_types(info, row.colour);
    EXPECT_EQ(info.HasST4Port, row.st4 ? 1 : 0);
    EXPECT_EQ(info.HasCooler, row.cooler ? 1 : 0);
    EXPECT_EQ(info.IsUSB3Camera, row.usb3 ? 1 : 0);
    EXPECT_FLOAT_EQ(camera->fElecPerADU, row.elec_per_adu);
    EXPECT_EQ(std::vector<int>(camera->aiGainOffsetRef, camera->aiGainOffsetRef + 4),
              std::vector<int>(row.references.begin(), row.references.end()));

    // The vectors are compared element by element, so the order of the controls matters as much as
    // their presence. A plain ZUD432AR ends with nine names: the ten common ones less the two
    // white balances, plus Temperature. The ROD462OV has thirteen, with HighSpeedMode, MonoBin and
    // Temperature added.
    std::vector<std::string> expected = {"Gain",
                                         "Exposure",
                                         "WB_R",
                                         "WB_B",
                                         "Offset",
                                         "BandWidth",
                                         "Flip",
                                         "AutoExpMaxGain",
                                         "AutoExpMaxExpMS",
                                         "AutoExpTargetBrightness"};
    // The comma keeps both erasures under the one condition; as two statements without braces, the
    // second would also strip WB_B from colour models.
    if (!row.colour) std::erase(expected, "WB_R"), std::erase(expected, "WB_B");
    expected.insert(expected.end(), row.controls.begin(), row.controls.end());
    if (row.colour) expected.push_back("MonoBin");
    expected.push_back("Temperature");
    if (row.cooler) expected.insert(expected.end(), {"CoolPowerPerc", "TargetTemp", "CoolerOn"});
    EXPECT_EQ(control_names(*camera), expected);
    expect_ranges(*camera, {{KTC_GAIN, 0, row.gain_max, 200},
                            {KTC_EXPOSURE, 32, 2000000000, 10000},
                            {KTC_GAMMA, 1, 100, 50},
                            {KTC_OFFSET, 0, row.offset_max, 1}});
    expect_bandwidth_40_to_100(*camera);
    if (row.colour) expect_ranges(*camera, {{KTC_WB_R, 1, 99, row.wb_red}, {KTC_WB_B, 1, 99, row.wb_blue}});

    EXPECT_EQ(camera->iGain, 200);
    EXPECT_EQ(camera->lExpTimeUs.load(), 10000);
    EXPECT_EQ(camera->iGamma, 50);
    EXPECT_EQ(camera->iOffset, 1);
    // The fields are checked on mono rows too, where both are 0, although their ranges are checked
    // on colour rows alone.
    EXPECT_EQ(camera->iWB_R, row.wb_red);
    EXPECT_EQ(camera->iWB_B, row.wb_blue);
    EXPECT_EQ(camera->iBandwidthPerc, 80);
    EXPECT_TRUE(camera->bAutoBandwidth);
    // The percentage in use starts at 80 on every row, while this separate USB 3 value differs by
    // family: 100 or 80.
    EXPECT_EQ(camera->iBandwidthUSB3, row.bandwidth_usb3);
    EXPECT_EQ(camera->iAutoMaxGain, row.auto_max_gain);
    EXPECT_EQ(camera->iAutoMaxExpMs, 30000);  // the base's, within the cap of 2,000,000
    EXPECT_EQ(camera->iFclk, row.clock);
    EXPECT_EQ(camera->usHMAX, row.line_length);
    EXPECT_EQ(camera->bDDRBuffer, row.ddr);
    EXPECT_EQ(camera->iTempSource, 0);
    EXPECT_EQ(camera->iHeaterLevels, 1);
    EXPECT_FALSE(camera->bFPGAMonoBin);
    EXPECT_EQ(camera->iBin, 1);
    EXPECT_EQ(readout_values(*camera), row.readout);
  }
}

// One class of each family, opened and initialised on its camera.
struct Family {
  const char* name;
  uint16_t product_id;
  // A plain function pointer lets the table name a class without creating a camera; the object
  // first comes into being when the test calls it.
  std::unique_ptr<CCameraBase> (*make)();
};
template <typename Model>
std::unique_ptr<CCameraBase> make_model() {
  // The pointer to the model converts to one to CCameraBase on return, which gives all
  // instantiations the same signature, as the table needs.
  return std::make_unique<Model>();
}
const Family kFamilies[] = {
    {"ROD462OV", 0x462B, &make_model<CCameraS462MC>},     {"VER290", 0x290B, &make_model<CCameraS290MM>},
    {"VID585OV", 0x585B, &make_model<CCameraS585MC>},     {"DEV482AZ", 0x482F, &make_model<CCameraS482MC_Pro>},
    {"DID273ED", 0x273A, &make_model<CCameraS273MC>},     {"RID464OD", 0x464B, &make_model<CCameraS464MC>},
    {"ZUD432AR", 0x432E, &make_model<CCameraS432MM_Pro>},
};

// The fields a refused call must leave as they were.
struct Kept {
  // The order must match the list in kept_of, which fills this by position. The clock is among the
  // fields, so a test that changes it has to put it back before comparing.
  int width, height, bin, type, x, y, bandwidth, line_length, frame_us, clock;
  bool operator==(const Kept&) const = default;
};
Kept kept_of(const CCameraBase& c) {
  return {c.iRoiWidth, c.iRoiHeight,     c.iBin,   c.iOutputMode,  c.iStartX,
          c.iStartY,   c.iBandwidthPerc, c.usHMAX, c.iFrameTimeUs, c.iFclk};
}

// Each family is set to a window it accepts and its fields are copied. Every bad call must then
// return false, leave the journal empty and leave the fields equal to that copy. As nothing may
// change, the cases can follow each other without a reset.
TEST_F(Ktr_Sensor_Family_Row_Test, BadInputIsRefusedWithoutAWriteOrAChange) {
  for (const Family& f : kFamilies) {
    SCOPED_TRACE(f.name);
    plug(f.product_id);
    model = f.make();
    start(*model, true, true);
    CCameraBase& camera = *model;
    ASSERT_TRUE(camera.SetResolution(640, 480, 1, 0));
    // A start away from 0, 0 makes it visible if a refused call moves the window back to the
    // corner or centres it again.
    ASSERT_TRUE(camera.SetStartPos(16, 8));
    const Kept before = kept_of(camera);
    KTCCameraInfo info{};
    camera.GetCameraProperty(&info);
    // The VID585OV lists bin 3, so it is asked for 5 instead; the other families get 3. The search
    // covers the 16 entries of BinFactors.
    const bool bin3 = std::find(info.BinFactors, info.BinFactors + 16, 3) != info.BinFactors + 16;
    struct Case {
      const char* name;
      int width, height, bin, type;
    };
    // Each case breaks one rule and keeps the others, so that a refusal points to its cause. 644
    // is 80.5 times 8. The sizes that are too large are 8 over the limit, which keeps the width on
    // its grid and the height even. 320 x 240 fits the sensor at the unlisted bin too: 5 times
    // that is 1600 x 1200, inside 3856 x 2180.
    const Case cases[] = {
        {"odd height", 640, 481, 1, 0},
        {"width off the 8-column grid", 644, 480, 1, 0},
        {"bin not listed", 320, 240, bin3 ? 5 : 3, 0},
        {"image type 5", 640, 480, 1, 5},
        {"wider than the sensor", camera.iMaxWidth + 8, 480, 1, 0},
        {"higher than the sensor at bin 2", 320, camera.iMaxHeight / 2 + 8, 2, 0},
        {"empty", 0, 480, 1, 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const Journal j = heard([&] { EXPECT_FALSE(camera.SetResolution(c.width, c.height, c.bin, c.type)); });
      EXPECT_TRUE(j.empty()) << testing::PrintToString(j);
      EXPECT_EQ(kept_of(camera), before);
    }
    // The bandwidth before the clock is set up.
    const int clock = camera.iFclk;
    camera.iFclk = 9000;
    const Journal j = heard([&] { EXPECT_FALSE(camera.SetFPSPerc(60, false)); });
    EXPECT_TRUE(j.empty());
    // The clock has to be restored before the comparison, since Kept includes it and 9000 would
    // look like a change made by the refused call.
    camera.iFclk = clock;
    EXPECT_EQ(kept_of(camera), before);
    // The camera is destroyed before the next family's device is plugged in. Left to the
    // assignment at the top of the loop, the old one would live until after that.
    model.reset();
  }
}

// A readout change of one camera leaves another camera's readout values alone.
TEST_F(Ktr_Sensor_Family_Row_Test, TwoCamerasKeepTheirOwnReadoutValues) {
  // A VID585OV beside a ZAV585AV Ava: the first moves to its 2 x 2 readout on a USB 2 link.
  CCameraS585MC& vid = make<CCameraS585MC>(0x585B);
  // This camera is only constructed, not opened, which is enough for its readout values to exist
  // and to show a change that leaks from the other one.
  CCameraS585MC_Pro ava;
  const Readout_Values ava_before = readout_values(ava);
  // The link is marked as not USB 3 before the readout changes, so that the new mode is worked out
  // with the lower rate: 43272 instead of 381000.
  vid.bUSB3Host = false;
  ASSERT_TRUE(vid.SetHardwareBin(true));
  ASSERT_TRUE(vid.SetResolution(1928, 1090, 2, 0));
  EXPECT_EQ(readout_values(vid), (Readout_Values{155, 43272, 56, 12}));
  EXPECT_EQ(readout_values(ava), ava_before);
  ava.bHighSpeed = true;
  ava.InitSensorMode(false, 1, true, 0);
  // Both cameras now have a shortest line of 155, each reached through a different mode, so this
  // value no longer tells them apart. The FPGA start rows do: 12 in the 2 x 2 readout and 22 here.
  EXPECT_EQ(ava.iMinHMAX, 155);
  EXPECT_EQ(vid.iFPGAVStart, 12);
  EXPECT_EQ(ava.iFPGAVStart, 22);

  // Two cameras of one model: the clock's shortest line is each one's own.
  CCameraS462MC& first = make<CCameraS462MC>(0x462B);
  CCameraS462MC second;
  ASSERT_TRUE(first.SetHighSpeedMode(true));
  ASSERT_TRUE(first.SetResolution(1936, 1096, 1, 0));
  // High speed and the full window bring the first camera from 1100 down to 245. The second, of
  // the same class, must still have the 1100 it was built with, which a value shared by the class
  // would not allow.
  EXPECT_EQ(first.iMinHMAX, 245);
  EXPECT_EQ(second.iMinHMAX, 1100);
  EXPECT_EQ(readout_values(second), kRod462Readout);

  CCameraS432MM& zud = make<CCameraS432MM>(0x432A);
  CCameraS432MM other;
  zud.bUSB3Host = false;
  // The output depth is set after the link flag, and the rate is then expected at 43272, while the
  // untouched camera keeps 390000.
  zud.SetOutput16Bits(false);
  EXPECT_EQ(zud.iLinkRate, 43272);
  EXPECT_EQ(other.iLinkRate, 390000);
}

// One camera saves the flag and a second one of the same model is then made and read without any
// further call, so the value has to be loaded, or dropped, while the object is being made.
TEST_F(Ktr_Sensor_Family_Row_Test, ALoadedHardwareBinStaysOnlyWhereTheSensorHasItsOwnReadout) {
  struct Case {
    uint16_t product_id;
    bool kept;
  };
  // The ROD462OV and the VER290 keep the flag although their rows list no HardwareBin control; the
  // VID585OV has the control as well. The other four families come up with it off.
  for (const Case& c : {Case{0x462B, true}, Case{0x290B, true}, Case{0x585B, true}, Case{0x482B, false},
                        Case{0x273A, false}, Case{0x464B, false}, Case{0x432A, false}}) {
    SCOPED_TRACE(c.product_id);
    const KTCModelMaker maker = FindModelMaker(c.product_id);
    ASSERT_NE(maker, nullptr);
    {
      std::unique_ptr<CCameraBase> writer = maker();
      // The flag is set directly on the field, past the setter, so that it reaches the saved
      // settings even on models that would not take it. The writer is gone before the reader is
      // made.
      writer->bHardwareBin = true;
      writer->SaveSetting();
    }
    std::unique_ptr<CCameraBase> reader = maker();
    EXPECT_EQ(reader->bHardwareBin, c.kept);
  }
}

}  // namespace
