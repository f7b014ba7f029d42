// The KTR model classes whose sensors break the common pattern, as the simulated camera hears
// them. The DAD2210AD: its constants on its row, the start-up list with its unknown rows left
// out, the window and its start grid, gain and black level, the line length by bandwidth, the
// frame length and exposure field, long-exposure mode from half a second or a frame past the
// sensor's 16-bit length, the temperature read, bad input refused without a write, and frames
// through GetImage. The VIR174MC classes on both firmware generations: clock, the ADC sets'
// shortest lines, the long-exposure switch and its line, the exposure ceilings, the long-frame
// registers, gain and the old firmware's two white-balance registers. The ZIR4300IV: its bit
// fields read-modified-written, the start-up attempts, timing from the fixed line, the window
// grid, exposure by camera mode and one frame per trigger. The ZIZ991UD Eze: its start-up list,
// gain, black level, the 8-pixel window refused off its grid, the FPGA-only frame length and
// long-exposure mode from a second, and the sensor's slow start. The DIZ094EZ Aze: a start-up
// without the end-of-start-up command, white balance as dB offsets of the analogue gains with
// the digital gain beyond 24 dB, the sensor's 3 x 3 bin, and bit 6 kept on USB 2. The ZUD136OR:
// its FPGA written register by register and never started, the clocks through the divider,
// the slowest clock from half a second on, and its shutter. The capture worker's long exposures
// of these classes replayed step by step on the virtual clock.

#include <gtest/gtest.h>

#include <climits>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Ktr_Model_Checks.h"
#include "Ktr_Model_Family_Test.h"
#include "sdk/ktr/models/CCameraS094.h"
#include "sdk/ktr/models/CCameraS136.h"
#include "sdk/ktr/models/CCameraS174.h"
#include "sdk/ktr/models/CCameraS2210.h"
#include "sdk/ktr/models/CCameraS4300.h"
#include "sdk/ktr/models/CCameraS991.h"

namespace {

using Kind = Journal_Entry::Kind;

// Product ids shared by plug(), the row table and make_product(). A new id needs its own case in
// that switch, as the default there builds a CCameraS136MC.
constexpr uint16_t kDad2210 = 0x2210, kVir174MC = 0x174A, kVir174MCCool = 0x174C, kZir4300 = 0x430A, kZiz991 = 0x991E,
                   kDiz094 = 0x094B, kZud136 = 0x136A;

// Helpers that set up the simulated device before the camera object is made, as opening and
// initialising already talk to it. Changing the firmware answer or the ready register afterwards
// would come too late for those steps.
class Ktr_Special_Model_Test : public Ktr_Model_Family_Test {
 protected:
  // A `Model` on a camera of `product` answering firmware `firmware`, opened and initialised.
  template <typename Model>
  Model& on_firmware(uint16_t product, int firmware, bool init = true) {
    // The answer is the letter V followed by the firmware number as a single byte. The tests use
    // 17 for the old generation and 18 for the new one.
    plug(product).firmware_answer = {'V', static_cast<uint8_t>(firmware)};
    return make<Model>(product, true, init);
  }
  // The ZIR4300IV on a camera whose sensor interface reports ready (or not).
  CCameraS4300MM& zir4300(bool init = true, bool ready = true) {
    // Register 35 is what the start-up reads after each attempt. With 0x10 the first attempt
    // succeeds; with 0 all the attempts are used up and InitCamera() fails.
    plug(kZir4300).fpga[35] = ready ? 0x10 : 0x00;
    return make<CCameraS4300MM>(kZir4300, true, init);
  }
  // The class of `product` (one of the constants above), opened and initialised.
  CCameraBase& make_product(uint16_t product) {
    switch (product) {
      case kDad2210:
        return make<CCameraS2210MC>(product);
      case kVir174MC:
        return make<CCameraS174MC>(product);
      case kVir174MCCool:
        return make<CCameraS174MC_C>(product);
      case kZir4300:
        // Goes through its own helper, because this class needs the ready register set before it
        // can be initialised.
        return zir4300();
      case kZiz991:
        return make<CCameraS991MM_Pro>(product);
      case kDiz094:
        return make<CCameraS094MC_Pro>(product);
      default:
        return make<CCameraS136MC>(product);
    }
  }
};

// What each class's row states.
struct Special_Row {
  // The fields are filled by position in kRows, so inserting or moving one shifts every row.
  // Neighbours of the same type would do so without an error from the compiler.
  uint16_t product_id;
  const char* class_name;
  const char* name;
  const char* settings_name;
  bool cooled, colour, st4;
  int bayer;
  int width, height;
  double pixel_um;
  int bit_depth;
  std::vector<int> bins;  // after 1
  float elec_per_adu;
  // Compared with the four elements of aiGainOffsetRef, so a row must give exactly four numbers.
  std::vector<int> references;
  int gain_max, gain_default, auto_max_gain, offset_max, offset_default, wb_red, wb_blue;
  // The values from before the camera is opened; for the VIR174MC classes opening may change the
  // clock according to the firmware.
  int clock, line_length, temperature_source;
  int64_t exposure_max;
  int bandwidth_usb3;
  std::vector<std::string> controls;
};

// Order counts in this list and the ones below: the names are compared as a whole with those the
// camera reports, so a control moved to another place fails the test too.
const std::vector<std::string> kDad2210Controls = {"Gain",
                                                   "Exposure",
                                                   "WB_R",
                                                   "WB_B",
                                                   "Offset",
                                                   "BandWidth",
                                                   "Flip",
                                                   "AutoExpMaxGain",
                                                   "AutoExpMaxExpMS",
                                                   "AutoExpTargetBrightness",
                                                   "MonoBin"};
const std::vector<std::string> kVir174Controls = {"Gain",
                                                  "Exposure",
                                                  "WB_R",
                                                  "WB_B",
                                                  "Offset",
                                                  "BandWidth",
                                                  "Flip",
                                                  "AutoExpMaxGain",
                                                  "AutoExpMaxExpMS",
                                                  "AutoExpTargetBrightness",
                                                  "HighSpeedMode",
                                                  "MonoBin",
                                                  "Temperature"};
// The cooled camera reports the uncooled one's controls with the three for cooling at the end, so
// a change to the common list reaches both.
const std::vector<std::string> kVir174CoolControls = [] {
  std::vector<std::string> v = kVir174Controls;
  v.insert(v.end(), {"CoolPowerPerc", "TargetTemp", "CoolerOn"});
  return v;
}();

const std::vector<std::string> kZir4300Controls = {
    "Gain",          "Exposure",       "Offset",          "BandWidth",
    "Flip",          "AutoExpMaxGain", "AutoExpMaxExpMS", "AutoExpTargetBrightness",
    "PatternAdjust", "Temperature"};

const std::vector<std::string> kZiz991Controls = {
    "Gain",        "Exposure",       "Offset",          "BandWidth",
    "Flip",        "AutoExpMaxGain", "AutoExpMaxExpMS", "AutoExpTargetBrightness",
    "Temperature", "CoolPowerPerc",  "TargetTemp",      "CoolerOn"};

const std::vector<std::string> kDiz094Controls = {"Gain",
                                                  "Exposure",
                                                  "WB_R",
                                                  "WB_B",
                                                  "Offset",
                                                  "BandWidth",
                                                  "Flip",
                                                  "AutoExpMaxGain",
                                                  "AutoExpMaxExpMS",
                                                  "AutoExpTargetBrightness",
                                                  "HardwareBin",
                                                  "MonoBin",
                                                  "Temperature",
                                                  "CoolPowerPerc",
                                                  "TargetTemp",
                                                  "CoolerOn",
                                                  "AntiDewHeater"};

// clang-format off
const Special_Row kRows[] = {
    {kDad2210, "CCameraS2210MC", "ROZ ARA2210VU", "DAD2210AD", false, true, true, KTC_BAYER_GR, 1920, 1080, 3.8, 12,
     {2, 3, 4}, 4.96f, {10, 21, 300, 50}, 79, 0, 79, 100, 10, 52, 95, 37125, 202, 4, 2000000000, 100,
     kDad2210Controls},
    // The clock is the old firmware's until the camera is opened.
    {kVir174MC, "CCameraS174MC", "KTR VIR174MC", "VIR174MC", false, true, true, KTC_BAYER_RG, 1936, 1216, 5.86, 12,
     {2}, 7.92f, {10, 27, 240, 90}, 400, 200, 200, 240, 1, 60, 99, 74250, 1440, 0, 300000000, 80, kVir174Controls},
    {kVir174MCCool, "CCameraS174MC_C", "KTR VIR174MC-Cool", "VIR174MC-C", true, true, true, KTC_BAYER_RG, 1936, 1216,
     5.86, 12, {2}, 7.92f, {10, 27, 240, 90}, 400, 200, 200, 240, 1, 60, 99, 74250, 1440, 0, 2000000000, 80,
     kVir174CoolControls},
    {kZir4300, "CCameraS4300MM", "VEZ EDE4300ZE", "ZIR4300IV", false, false, true, KTC_BAYER_RG, 7912, 5436, 2.8, 12,
     {2, 3, 4}, 1.92f, {2, 10, 50, 10}, 50, 0, 25, 83, 2, 0, 0, 20000, 240, 3, 2000000000, 100, kZir4300Controls},
    {kZiz991, "CCameraS991MM_Pro", "DOV IVE991RI Duv", "ZIZ991UD-Eze", true, false, false, 2, 656, 520, 5.0, 12,
     {2}, 7.95f, {10, 25, 180, 25}, 420, 200, 210, 400, 1, 0, 0, 20000, 249, 0, 2000000000, 80, kZiz991Controls},
    {kDiz094, "CCameraS094MC_Pro", "VIR UDU094DE Diz", "DIZ094EZ-Aze", true, true, false, KTC_BAYER_RG, 7376, 4928,
     4.88, 14, {2, 3, 4}, 3.2f, {10, 30, 240, 50}, 600, 0, 300, 100, 10, 60, 99, 20000, 858, 1, 2000000000, 80,
     kDiz094Controls},
    {kZud136, "CCameraS136MC", "DOZ IZI136RO", "ZUD136OR", false, true, true, KTC_BAYER_GB, 1944, 1224, 2.8, 12, {2},
     4.0f, {9, 25, 240, 75}, 480, 200, 240, 240, 1, 52, 95, 37125, 4400, 0, 4000000, 80, kVir174Controls},
};
// clang-format on

TEST_F(Ktr_Special_Model_Test, EachRowBuildsItsClassWithTheModelsConstants) {
  // The objects are built from their rows without a call to open or initialise them, so these are
  // the constants a program can read before it uses the camera.
  for (const Special_Row& row : kRows) {
    SCOPED_TRACE(row.class_name);
    std::unique_ptr<CCameraBase> camera = made_by_row(row.product_id, row.class_name, row.name, row.settings_name);
    ASSERT_NE(camera, nullptr);
    // Cooling is part of the class hierarchy: a cooled model derives from CCameraCool, and that
    // must agree with the HasCooler flag checked below.
    EXPECT_EQ(dynamic_cast<CCameraCool*>(camera.get()) != nullptr, row.cooled);
    EXPECT_EQ(camera->iPID, row.product_id);
    EXPECT_EQ(camera->iVID, 0x03C3);
    KTCCameraInfo info{};
    camera->GetCameraProperty(&info);
    EXPECT_EQ(info.MaxWidth, row.width);
    EXPECT_EQ(info.MaxHeight, row.height);
    EXPECT_DOUBLE_EQ(info.PixelSizeUm, row.pixel_um);
    EXPECT_EQ(info.BitDepth, row.bit_depth);
    EXPECT_EQ(info.IsColour, row.colour ? 1 : 0);
    EXPECT_EQ(info.BayerPattern, row.bayer);
    EXPECT_EQ(info.HasST4Port, row.st4 ? 1 : 0);
    EXPECT_EQ(info.HasCooler, row.cooled ? 1 : 0);
    EXPECT_EQ(info.IsUSB3Camera, 1);
    expect_bins(info, row.bins);
    EXPECT_FLOAT_EQ(camera->fElecPerADU, row.elec_per_adu);
    EXPECT_EQ(std::vector<int>(camera->aiGainOffsetRef, camera->aiGainOffsetRef + 4), row.references);
    EXPECT_EQ(control_names(*camera), row.controls);
    // The lowest exposure is 32 us and the default 10,000 us for each of these models. The
    // ZIR4300IV alone starts its offset range at 1 and not at 0.
    expect_ranges(*camera, {{KTC_GAIN, 0, row.gain_max, row.gain_default},
                            {KTC_EXPOSURE, 32, row.exposure_max, 10000},
                            {KTC_OFFSET, row.product_id == kZir4300 ? 1 : 0, row.offset_max, row.offset_default}});
    // Mono rows carry zeros for white balance, and these are not looked at. The Bayer pattern, on
    // the other hand, is compared above for mono models as well.
    if (row.colour) expect_ranges(*camera, {{KTC_WB_R, 1, 99, row.wb_red}, {KTC_WB_B, 1, 99, row.wb_blue}});
    EXPECT_EQ(camera->iGain, row.gain_default);
    EXPECT_EQ(camera->iAutoMaxGain, row.auto_max_gain);
    EXPECT_EQ(camera->iOffset, row.offset_default);
    EXPECT_EQ(camera->iFclk, row.clock);
    EXPECT_EQ(camera->usHMAX, row.line_length);
    EXPECT_EQ(camera->iTempSource, row.temperature_source);
    EXPECT_EQ(camera->bDDRBuffer, row.product_id == kZir4300 || row.product_id == kZiz991 || row.product_id == kDiz094);
    // The expected value is the smaller of the model's ceiling and the member itself, so this
    // demands that automatic exposure stays within the ceiling. For the ZUD136OR's 4,000,000 us
    // that means at most 4000 ms.
    EXPECT_EQ(camera->iAutoMaxExpMs, std::min<int64_t>(row.exposure_max / 1000, camera->iAutoMaxExpMs));
    EXPECT_EQ(camera->iBandwidthUSB3, row.bandwidth_usb3);
    EXPECT_EQ(camera->iBandwidthPerc, 80);
    EXPECT_TRUE(camera->bAutoBandwidth);
    camera.reset();
  }
}

TEST_F(Ktr_Special_Model_Test, Dad2210StartsWithItsKnownRowsAndLeavesTheSensorStreaming) {
  const auto& list = Ktr::kDad2210StartupList;
  EXPECT_EQ(list.size(), 239u);
  EXPECT_FALSE(Ktr::Is_Complete(list));
  // Of the 239 rows the known ones alone reach the sensor. Is_Complete() stays false for such a
  // list, and the 29 entries kept here serve as the pattern for the start-up below.
  const Journal rows = known_heard(list);
  ASSERT_EQ(rows.size(), 29u);
  // The beginning, the end and one run in the middle are fixed by hand, so an error in the table
  // is not simply repeated by a pattern that was made from the same table.
  EXPECT_EQ(Journal(rows.begin(), rows.begin() + 2), (Journal{S8(0x0103, 0x01), S8(0x0100, 0x00)}));
  EXPECT_EQ(Journal(rows.end() - 6, rows.end()), (Journal{S8(0x0100, 0x01), S8(0x363E, 0x22), S8(0x3301, 0x20),
                                                          S8(0x3622, 0xF7), S8(0x363A, 0x80), S8(0x3633, 0x43)}));
  EXPECT_NE(find_run(rows, {S8(0x3222, 0x02), S8(0x3223, 0xE8), S8(0x3224, 0x82), S8(0x3230, 0x00), S8(0x3231, 0x02)}),
            std::string::npos);

  // Opened but not initialised, so that the journal holds InitCamera() from its first step.
  CCameraS2210MC& camera = make<CCameraS2210MC>(kDad2210, true, false);
  const Journal j = heard([&] { ASSERT_TRUE(camera.InitCamera()); });
  // The list must be heard in one piece after a 10 ms wait, followed by four writes of the class's
  // own. find_run() allows nothing else in between.
  Journal start = {Nap(10)};
  start.insert(start.end(), rows.begin(), rows.end());
  start.insert(start.end(), {S8(0x0100, 0x00), S8(0x3228, 0x11), S8(0x5002, 0x06), S8(0x5000, 0x06)});
  const size_t at = find_run(j, start);
  ASSERT_NE(at, std::string::npos) << testing::PrintToString(j);
  const size_t next = at + start.size();
  // The expected entry takes its value from the entry heard, so the check is on a write to FPGA
  // register 0 at this place, whatever its bits are.
  EXPECT_EQ(j[next], F(0, j[next].value));  // the FPGA reset
  EXPECT_EQ(j[next + 1], Nap(20));
  EXPECT_EQ(j[next + 2], Cmd(0xAF));
  // No unity white balance among the FPGA steps: the only WB write is SetWB's 52 and 95.
  EXPECT_EQ(
      std::count_if(j.begin(), j.end(), [](const Journal_Entry& e) { return e.kind == Kind::fpga && e.address == 15; }),
      1);
  // The four gain registers are read as one number with register 12 lowest. White balance is
  // scaled so that 50 is 128: red 52 gives 133, or 0x85, and blue 95 gives 243, or 0xF3.
  EXPECT_EQ(fpga_value(j, 12, 4), 0xF3808085);
  EXPECT_EQ(camera.iBandwidthPerc, 100);
  EXPECT_EQ(fpga_value(j, 19), 202);
  // The sensor is not put back into standby; no writes after the exposure's.
  EXPECT_EQ(j.back(), S8(0x3E00, 0));
  // No DDR buffer to switch.
  EXPECT_FALSE(camera.EnableDDRBuffer(true));
  EXPECT_FALSE(camera.bDDRBuffer);
}

TEST_F(Ktr_Special_Model_Test, Dad2210WindowAndItsStartGrid) {
  CCameraS2210MC& camera = make<CCameraS2210MC>(kDad2210);
  std::string log;
  Journal j = heard_logged([&] { ASSERT_TRUE(camera.SetResolution(640, 480, 1, 4)); }, log);
  // A new size puts the window in the centre: (1920 - 640) / 2 is 640 and (1080 - 480) / 2 is 300.
  EXPECT_EQ(camera.iStartX, 640);
  EXPECT_EQ(camera.iStartY, 300);
  EXPECT_TRUE(camera.b16BitOutput);
  EXPECT_NE(log.find("[SetStartPos]: startPos: (640, 300)\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[Cam_SetResolution]: SetResolution! start pos x:640 y:300 iHeight:480 iWidth:640 \n"),
            std::string::npos)
      << log;
  // The sensor gets the start row plus 8, so 300 is sent as 308. Low bytes go before high bytes,
  // and the start before the size.
  EXPECT_NE(
      find_run(only(j, Kind::sensor8), {S8(0x3211, 640 & 0xFF), S8(0x3210, 2), S8(0x3213, 308 & 0xFF), S8(0x3212, 1),
                                        S8(0x320B, 480 & 0xFF), S8(0x320A, 1), S8(0x3209, 640 & 0xFF), S8(0x3208, 2)}),
      std::string::npos)
      << testing::PrintToString(j);
  EXPECT_EQ(fpga_value(j, 2), 8);
  EXPECT_EQ(fpga_value(j, 6), 8);
  EXPECT_EQ(fpga_value(j, 4), 640);
  EXPECT_EQ(fpga_value(j, 8), 480);

  struct Case {
    int width, height, bin, x, y, start_x, start_y;
  };
  // The column is rounded down to a grid that depends on the bin: 17 becomes 12 at bin 3 and 16 at
  // bin 2. At 640 x 360 and bin 3 the window fills the sensor, so the start must be 0. Values
  // outside are pulled in: 5000 becomes 1080 - 240 = 840.
  for (const Case& c :
       {Case{320, 240, 3, 17, 17, 12, 16}, Case{320, 240, 2, 17, 17, 16, 16}, Case{640, 360, 3, 17, 3, 0, 0},
        Case{320, 240, 1, -5, 5000, 0, 840}, Case{320, 240, 1, 1919, 0, 1600, 0}}) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " bin " << c.bin << " at " << c.x);
    // Sets the size anew for every case, which also centres the window, so no case starts from the
    // position the one before it left.
    ASSERT_TRUE(camera.SetResolution(c.width, c.height, c.bin, 0));
    j = heard([&] { EXPECT_TRUE(camera.SetStartPos(c.x, c.y)); });
    EXPECT_EQ(camera.iStartX, c.start_x);
    EXPECT_EQ(camera.iStartY, c.start_y);
    EXPECT_EQ(only(j, Kind::sensor8), (Journal{S8(0x3211, c.start_x & 0xFF), S8(0x3210, c.start_x >> 8),
                                               S8(0x3213, (c.start_y + 8) & 0xFF), S8(0x3212, (c.start_y + 8) >> 8)}));
  }
}

TEST_F(Ktr_Special_Model_Test, Dad2210BadInputIsRefusedWithoutAWrite) {
  CCameraS2210MC& camera = make<CCameraS2210MC>(kDad2210);
  ASSERT_TRUE(camera.SetResolution(640, 480, 1, 0));
  struct Case {
    int width, height, bin, type;
  };
  // One fault per case: a width that is a multiple of 4 but not of 8, a size too large at bin 2,
  // an odd height, an unknown bin, an unknown type, then a zero and a negative side.
  for (const Case& c : {Case{1004, 480, 1, 0}, Case{1920, 1080, 2, 0}, Case{640, 481, 1, 0}, Case{640, 480, 5, 0},
                        Case{640, 480, 1, 5}, Case{0, 480, 1, 0}, Case{640, -2, 1, 0}}) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " bin " << c.bin << " type " << c.type);
    const Journal j = heard([&] { EXPECT_FALSE(camera.SetResolution(c.width, c.height, c.bin, c.type)); });
    // Refusal must come before the first register write. Otherwise sensor and members would
    // disagree about the window while the call reports failure.
    EXPECT_TRUE(j.empty()) << testing::PrintToString(j);
    EXPECT_EQ(camera.iRoiWidth, 640);
    EXPECT_EQ(camera.iRoiHeight, 480);
    EXPECT_EQ(camera.iBin, 1);
    EXPECT_EQ(camera.iOutputMode, 0);
  }
  // A clock below the sensor's: the bandwidth is refused.
  camera.iFclk = 20000;
  const Journal j = heard([&] { EXPECT_FALSE(camera.SetFPSPerc(50, false)); });
  EXPECT_TRUE(j.empty());
  // Still the 100 that the start-up chose, not the 50 that was refused.
  EXPECT_EQ(camera.iBandwidthPerc, 100);
  // A closed camera: no start-up, no clock.
  CCameraS2210MC& closed = make<CCameraS2210MC>(kDad2210, false, false);
  EXPECT_TRUE(heard([&] { EXPECT_FALSE(closed.InitCamera()); }).empty());
  EXPECT_FALSE(closed.SetCMOSClk(37125));
}

TEST_F(Ktr_Special_Model_Test, Dad2210GainOffsetAndWhiteBalance) {
  CCameraS2210MC& camera = make<CCameraS2210MC>(kDad2210);
  struct Case {
    int gain, stored, code;
  };
  // The gain is clamped to 0 to 79 before it is turned into the sensor's code, so 400 and 79 send
  // the same 224 and the member holds the clamped number.
  for (const Case& c : {Case{0, 0, 0}, Case{35, 35, 96}, Case{79, 79, 224}, Case{400, 79, 224}, Case{-5, 0, 0}}) {
    SCOPED_TRACE(c.gain);
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetGain(c.gain, false)); });
    EXPECT_EQ(camera.iGain, c.stored);
    EXPECT_EQ(j, (Journal{S8(0x3E08, c.code), S8(0x3E09, 0)}));
  }
  Journal j = heard([&] { EXPECT_TRUE(camera.SetOffset(300)); });
  EXPECT_EQ(camera.iOffset, 300);  // not clamped
  // 300 is 0x012C; the low byte goes out first, to the higher of the two addresses.
  EXPECT_EQ(j, (Journal{S8(0x3908, 300 & 0xFF), S8(0x3907, 1)}));
  j = heard([&] { EXPECT_TRUE(camera.SetWB(50, 50, false)); });
  EXPECT_EQ(fpga_value(j, 12, 4), 0x80808080);
  EXPECT_TRUE(only(j, Kind::sensor8).empty());
  j = heard([&] { EXPECT_TRUE(camera.SetWB(0, 120, true)); });
  EXPECT_EQ(camera.iWB_R, 1);
  EXPECT_EQ(camera.iWB_B, 99);
  EXPECT_TRUE(camera.bAutoWB);
  // Out-of-range values are clamped to 1 and 99 first: 1 gives 2 and 99 gives 253 on the scale
  // where 50 is 128. The two middle bytes stay at 128.
  EXPECT_EQ(fpga_value(j, 12, 4), 0xFD808002);
  // Neither readout mode exists: accepted, nothing changed or written.
  j = heard([&] {
    EXPECT_TRUE(camera.SetHighSpeedMode(true));
    EXPECT_TRUE(camera.SetHardwareBin(true));
  });
  EXPECT_TRUE(j.empty());
  EXPECT_FALSE(camera.bHardwareBin);
  EXPECT_FALSE(camera.bHighSpeed);

  Dbg_Capture capture;
  device->sensor8[0x4C11] = 0x34;
  device->sensor8[0x4C10] = 0x12;
  // Both bytes are read and logged, yet the result is 0.0. A caller gets no usable temperature
  // from this class through this method.
  EXPECT_EQ(camera.GetSensorTempInside(), 0.0f);
  EXPECT_NE(capture.take().find("[GetSensorTempInside]: tL:0x34 tH:0X12\n"), std::string::npos);
}

TEST_F(Ktr_Special_Model_Test, Dad2210LineLengthByBandwidth) {
  struct Case {
    const char* name;
    bool usb3, wide;
    int percent;
    bool automatic;
    int stored, line;
  };
  // The share divides the shortest line: 202 / 0.8 is 252 after cutting and 202 / 0.4 is 505. At
  // 16 bits the link needs twice its 178 clocks, 356, which is above 202 and so decides. Requests
  // outside 40 to 100 are clamped first.
  const Case cases[] = {
      // The link allows 178 clocks at full speed: the shortest line, 202, stretched by the share.
      {"8-bit 100 %", true, false, 100, false, 100, 202},
      {"8-bit 80 %", true, false, 80, false, 80, 252},
      {"8-bit 30 % stores 40", true, false, 30, false, 40, 505},
      {"8-bit 150 % stores 100", true, false, 150, false, 100, 202},
      {"16-bit 100 %", true, true, 100, false, 100, 356},
      {"automatic from off, USB 3", true, false, 50, true, 100, 202},
      {"automatic from off, USB 2", false, false, 50, true, 80, 252},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The link speed is set on the device before the camera opens, so each case works with a
    // camera of its own.
    plug(kDad2210).usb3_link = c.usb3;
    CCameraS2210MC& camera = make<CCameraS2210MC>(kDad2210);
    ASSERT_TRUE(camera.SetResolution(1920, 1080, 1, c.wide ? 4 : 0));
    // Leaves automatic bandwidth off at 60 %, so that the automatic cases really switch it on and
    // choose their own percentage in place of the 50 passed.
    ASSERT_TRUE(camera.SetFPSPerc(60, false));
    // USB 2's rate is not the USB 3 one: the 8-bit line there is set by the link, not the floor.
    if (!c.usb3) {
      EXPECT_EQ(camera.iLinkRate, 43272);
    }
    std::string log;
    Journal j = heard_logged([&] { ASSERT_TRUE(camera.SetFPSPerc(c.percent, c.automatic)); }, log);
    EXPECT_EQ(camera.iBandwidthPerc, c.stored);
    if (c.usb3) {
      EXPECT_EQ(camera.usHMAX, c.line);
      EXPECT_EQ(fpga_value(j, 19), c.line);
      // One clock count is 1/37.125 us, so a line of 202 lasts about 5.44 us. The frame time is
      // 1105 such lines, the 1080 rows and 25 more, which makes about 6012 us.
      const float line_us = c.line * 1000.0f / 37125;
      EXPECT_EQ(camera.iFrameTimeUs, static_cast<int>(1105 * line_us));
      char want[96];
      std::snprintf(want, sizeof want, "value:%d pkg:%d \n", c.stored, c.line);
      EXPECT_NE(log.find(want), std::string::npos) << log;
    }
    EXPECT_NE(log.find("[CalcMaxFPS]: calc fps: clk:37125 data:"), std::string::npos) << log;
  }
}

TEST_F(Ktr_Special_Model_Test, Dad2210FrameLengthAndLongExposureMode) {
  CCameraS2210MC& camera = make<CCameraS2210MC>(kDad2210);
  ASSERT_TRUE(camera.SetResolution(1920, 1080, 1, 0));
  ASSERT_TRUE(camera.SetFPSPerc(100, false));
  ASSERT_EQ(camera.usHMAX, 202);
  const float line_us = 202 * 1000.0f / 37125;
  // Both groups touch the same five registers in the same order, with other values on entering
  // than on leaving. The test looks for each as an unbroken run.
  const Journal enter_group = {S8(0x3231, 0x02), S8(0x3230, 0x00), S8(0x3222, 0x02), S8(0x3224, 0x82),
                               S8(0x3223, 0xE8)};
  const Journal exit_group = {S8(0x3231, 0x04), S8(0x3230, 0x00), S8(0x3222, 0x00), S8(0x3224, 0x92), S8(0x3223, 0xC0)};
  struct Case {
    const char* name;
    int64_t exposure, stored;
    bool long_mode;
    int64_t fpga_vmax, sensor_vmax, shutter;
  };
  // Exposures are turned into whole lines with the rest cut off. 300 ms is 55,136 lines and still
  // fits 16 bits, while 499,999 us is past 91,000 and does not.
  const int64_t n_10ms = static_cast<int64_t>(10000 / line_us);
  const int64_t n_300ms = static_cast<int64_t>(300000 / line_us);
  const int64_t n_499ms = static_cast<int64_t>(499999 / line_us);
  const int64_t n_500ms = static_cast<int64_t>(500000 / line_us);
  // The order matters, since each case starts in the mode the one before left. 499,999 us enters
  // long mode, the next two stay in it without writing the group again, and the last leaves it. 32
  // us is 5 lines and 5000 us is 918.
  const Case cases[] = {
      {"10 us stored as 32: a frame of the rows and 26 lines", 10, 32, false, 1106, 1106, 5},
      {"below the frame time: the shutter capped at rows + 22", 5000, 5000, false, 1106, 1106, 918},
      {"a frame time of 1104 lines at most", 6000, 6000, false, 1106, 1106, 1102},
      {"300 ms: the frame follows the exposure", 300000, 300000, false, n_300ms, n_300ms, n_300ms - 4},
      // 499,999 us is past 0xFFFF lines at the shortest line: long mode, its sensor frame 16 bits.
      {"499,999 us past 16 bits", 499999, 499999, true, n_499ms, 0xFFFF, 0xFFFF + 10},
      {"500,000 us", 500000, 500000, true, n_500ms, 0xFFFF, 0xFFFF + 10},
      {"2,000 s: the FPGA's 24 bits", 2000000000, 2000000000, true, 0xFFFFFF, 0xFFFF, 0xFFFF + 10},
      {"out again", 10000, 10000, false, n_10ms, n_10ms, n_10ms - 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken before SetExp(), because the group and the log line belong to the change of mode and
    // not to the mode itself.
    const bool was_long = camera.bLongExpMode;
    std::string log;
    Journal j = heard_logged([&] { EXPECT_TRUE(camera.SetExp(c.exposure, false)); }, log);
    EXPECT_EQ(camera.lExpTimeUs.load(), c.stored);
    EXPECT_EQ(camera.bLongExpMode, c.long_mode);
    EXPECT_EQ(fpga_value(j, 16, 3), c.fpga_vmax);
    EXPECT_EQ(camera.iExpReg, c.fpga_vmax - 4);
    // The shutter sits four bits up in its three registers: 5 lines are written as 80. The highest
    // byte is sent last.
    const int64_t field = c.shutter * 16;
    // Frame length and shutter must be the last five writes, after any change of mode.
    EXPECT_EQ(Journal(j.end() - 5, j.end()),
              (Journal{S8(0x320F, c.sensor_vmax & 0xFF), S8(0x320E, c.sensor_vmax >> 8 & 0xFF),
                       S8(0x3E02, field & 0xFF), S8(0x3E01, field >> 8 & 0xFF), S8(0x3E00, field >> 16 & 0xFF)}));
    const bool enters = c.long_mode && !was_long, leaves = !c.long_mode && was_long;
    EXPECT_EQ(find_run(j, enter_group) != std::string::npos, enters);
    EXPECT_EQ(find_run(j, exit_group) != std::string::npos, leaves);
    EXPECT_EQ(log.find("[SetExp]: -----Enter long exp mode\n") != std::string::npos, enters) << log;
    EXPECT_EQ(log.find("[SetExp]: -----Exit long exp mode\n") != std::string::npos, leaves) << log;
    // FPGA register 0 bits 6 and 7 on entry.
    if (enters) {
      EXPECT_NE(std::find_if(j.begin(), j.end(),
                             [](const Journal_Entry& e) {
                               return e.kind == Kind::fpga && e.address == 0 && (e.value & 0xC0) == 0xC0;
                             }),
                j.end());
    }
  }
  // At a longer line the 16 bits hold 499,999 us: the switch is half a second.
  ASSERT_TRUE(camera.SetFPSPerc(40, false));
  // A line of 505 clocks lasts 13.6 us, so 499,999 us is about 36,757 lines and fits. The mode
  // then depends on the half second alone, and one microsecond makes the difference.
  ASSERT_EQ(camera.usHMAX, 505);
  EXPECT_TRUE(camera.SetExp(499999, false));
  EXPECT_FALSE(camera.bLongExpMode);
  EXPECT_TRUE(camera.SetExp(500000, false));
  EXPECT_TRUE(camera.bLongExpMode);
}

TEST_F(Ktr_Special_Model_Test, Dad2210FramesArriveBinnedInSoftware) {
  CCameraS2210MC& camera = make<CCameraS2210MC>(kDad2210);
  camera.bRawOutput = true;
  ASSERT_TRUE(camera.SetResolution(64, 48, 2, 0));
  ASSERT_TRUE(camera.SetExp(1000, false));
  std::vector<uint8_t> image(64 * 48);
  // Two images are taken, so the stream is seen to go on after the first. The helper returns the
  // log, which has to show both the start and the stop.
  const std::string log = capture_two_images(camera, image);
  EXPECT_EQ(device->frame_bytes, 128 * 96);  // read at the bin, binned in software
  // Register 0x0100 at 0 after the capture: stopping leaves the sensor out of streaming.
  EXPECT_EQ(device->sensor8[0x0100], 0);
  EXPECT_NE(log.find("[StartSensorStreaming]: FPGA Run!\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[StopSensorStreaming]: FPGA Stop!\n"), std::string::npos) << log;
}

TEST_F(Ktr_Special_Model_Test, Vir174ColourClassesOnBothFirmwares) {
  struct Case {
    uint16_t product;
    int firmware;
    int clock, line_12bit, line_10bit;
    int64_t long_from, long_line, exposure_ceiling;
  };
  const int64_t old_ceiling = Ktr::Vir174_Old_Firmware_Exposure_Max();
  // The old firmware doubles the clock and about doubles the shortest lines, and switches to long
  // exposure at 400 ms instead of 4 s. Only the cooled class has a ceiling that depends on the
  // firmware.
  const Case cases[] = {
      {kVir174MC, 17, 74250, 462, 360, 400000, 2048, 300000000},
      {kVir174MC, 18, 37125, 230, 182, 4000000, 5376, 300000000},
      {kVir174MCCool, 17, 74250, 462, 360, 400000, 2048, old_ceiling},
      {kVir174MCCool, 18, 37125, 230, 182, 4000000, 5376, 2000000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.product << std::dec << " firmware " << c.firmware);
    // The two classes have different bases, so one branch is cast to CCameraBase to give the
    // conditional a common type.
    CCameraBase& camera = c.product == kVir174MC
                              ? static_cast<CCameraBase&>(on_firmware<CCameraS174MC>(c.product, c.firmware))
                              : on_firmware<CCameraS174MC_C>(c.product, c.firmware);
    EXPECT_EQ(camera.iFclk, c.clock);
    // The VIR174MC's 300 s on either firmware; the old firmware's frame length holds the
    // cooled camera's exposures up to about 308 s only.
    KTCControlCaps exposure{};
    ASSERT_TRUE(camera.GetControlCapsByID(KTC_EXPOSURE, &exposure));
    EXPECT_EQ(exposure.Max, c.exposure_ceiling);
    // iMinHMAX belongs to the frame template, which exists once over CCameraBase and once over
    // CCameraCool, so both are tried. The second cast is to a reference and throws if neither
    // fits.
    const auto min_line = [&] {
      if (auto* f = dynamic_cast<CCameraModelFrame<CCameraBase>*>(&camera)) return f->iMinHMAX;
      return dynamic_cast<CCameraModelFrame<CCameraCool>&>(camera).iMinHMAX;
    };
    // The ADC sets: 12 bits, high speed at 8 bits, and high speed kept off by RAW16.
    ASSERT_TRUE(camera.SetResolution(1936, 1216, 1, 0));
    EXPECT_EQ(min_line(), c.line_12bit);
    // High speed shortens the line at 8-bit output alone. RAW16 below brings the 12-bit line back
    // though the switch remains on, and register 0x21C follows, 0x10 for the fast set and 0x11 for
    // the other.
    Journal j = heard([&] { ASSERT_TRUE(camera.SetHighSpeedMode(true)); });
    EXPECT_EQ(min_line(), c.line_10bit);
    EXPECT_EQ(sensor_value(j, 0x21C, 1), 0x10);
    j = heard([&] { ASSERT_TRUE(camera.SetResolution(1936, 1216, 1, 4)); });
    EXPECT_EQ(min_line(), c.line_12bit);
    EXPECT_EQ(sensor_value(j, 0x21C, 1), 0x11);
    ASSERT_TRUE(camera.SetHighSpeedMode(false));
    ASSERT_TRUE(camera.SetResolution(1936, 1216, 1, 0));

    // Long-exposure mode from the firmware's switch point, with its line length.
    const uint16_t line = camera.usHMAX;
    ASSERT_TRUE(camera.SetExp(c.long_from - 1, false));
    EXPECT_FALSE(camera.bLongExpMode);
    EXPECT_EQ(camera.usHMAX, line);
    std::string log;
    {
      Dbg_Capture capture;
      ASSERT_TRUE(camera.SetExp(c.long_from, false));
      log = capture.take();
    }
    EXPECT_TRUE(camera.bLongExpMode);
    EXPECT_NE(log.find("[SetExp]: -----Enter long exp mode\n"), std::string::npos) << log;
    EXPECT_EQ(camera.usHMAX, c.long_line);
    // The old firmware also slows the clock in long mode. Its frame length has only 16 bits, so
    // longer lines at a slower clock are what let it reach long exposures.
    EXPECT_EQ(camera.iFclk, c.firmware == 17 ? 13920 : c.clock);
    // The longest exposure and its frame length within the firmware's bits.
    j = heard([&] { ASSERT_TRUE(camera.SetExp(3000000000LL, false)); });
    EXPECT_EQ(camera.lExpTimeUs.load(), c.exposure_ceiling);
    // The frame length lives in different places: two sensor bytes on the old firmware, three FPGA
    // registers on the new one. The limits below are the widths of these fields.
    const int64_t vmax = c.firmware == 17 ? sensor_value(j, 0x217, 2) : fpga_value(j, 16, 3);
    EXPECT_GT(vmax, 1254);
    EXPECT_LE(vmax, c.firmware == 17 ? 0xFFFF : 0xFFFFFF);
    // A frame far longer than its readout uses the sensor's long-frame registers.
    EXPECT_EQ(sensor_value(j, 0x22A, 1), 1);
    // Both fields take the readout's 1216 rows and 38 more, while 0x247 takes the frame length
    // less 18, held to its 20 bits.
    EXPECT_EQ(sensor_value(j, 0x244, 3), 1216 + 38);
    EXPECT_EQ(sensor_value(j, 0x24A, 3), 1216 + 38);
    EXPECT_EQ(sensor_value(j, 0x247, 3), std::min<int64_t>(vmax - 18, 0xFFFFF));
    {
      Dbg_Capture capture;
      ASSERT_TRUE(camera.SetExp(10000, false));
      log = capture.take();
    }
    EXPECT_FALSE(camera.bLongExpMode);
    EXPECT_NE(log.find("[SetExp]: -----Exit long exp mode\n"), std::string::npos) << log;
    EXPECT_EQ(camera.usHMAX, line);
    EXPECT_EQ(camera.iFclk, c.clock);
    // PreU and PreE only beyond the frame time and 100 ms.
    const int64_t frame_us = camera.iFrameTimeUs;
    j = heard([&] { ASSERT_TRUE(camera.SetExp(frame_us + 100000, false)); });
    EXPECT_EQ(sensor_value(j, 0x22A, 1), 0);
    // No write to these registers is heard, so the value comes back as -1. At exactly 100 ms past
    // the frame time they are not used; one microsecond more switches them on.
    EXPECT_EQ(sensor_value(j, 0x244, 3), -1);
    j = heard([&] { ASSERT_TRUE(camera.SetExp(frame_us + 100001, false)); });
    EXPECT_EQ(sensor_value(j, 0x22A, 1), 1);

    // Gain as its own register value; white balance by firmware.
    j = heard([&] { ASSERT_TRUE(camera.SetGain(450, false)); });
    EXPECT_EQ(camera.iGain, 400);
    // The gain's two bytes are enclosed by 0x20C set to 1 and back to 0, so the sensor takes them
    // together. 450 is clamped to 400, which is 0x190.
    EXPECT_EQ(j, (Journal{S8(0x20C, 1), S8(0x404, 400 & 0xFF), S8(0x405, 1), S8(0x20C, 0)}));
    j = heard([&] { ASSERT_TRUE(camera.SetWB(0, 150, false)); });
    EXPECT_EQ(camera.iWB_R, 1);
    EXPECT_EQ(camera.iWB_B, 99);
    if (c.firmware == 17) {
      // The old firmware has one register each for red and blue and gets exactly these two writes;
      // the new one is sent all four gains. The scale is the same: 1 gives 2 and 99 gives 253.
      EXPECT_EQ(j, (Journal{F(12, 2), F(15, 253)}));
    } else {
      EXPECT_EQ(fpga_value(j, 12, 4), 0xFD808002);
    }
  }
}

// Old firmware in long-exposure mode: the line length by exposure, doubling from 9 s up to
// the 16-bit maximum from 144 s, written to the sensor's 0x21A/0x21B at the slow clock.
TEST_F(Ktr_Special_Model_Test, Vir174OldFirmwareLongLineFollowsTheExposure) {
  CCameraS174MC& camera = on_firmware<CCameraS174MC>(kVir174MC, 17);
  struct Case {
    int64_t exposure;
    int line;
  };
  // Pairs one microsecond apart, such as 8,999,999 and 9,000,000, fix each step from both sides.
  // The last step stops at 65,535, because twice 32,768 would not fit the 16-bit register.
  for (const Case& c : {Case{400000, 2048}, Case{8999999, 2048}, Case{9000000, 4096}, Case{17999999, 4096},
                        Case{18000000, 8192}, Case{36000000, 16384}, Case{72000000, 32768}, Case{143999999, 32768},
                        Case{144000000, 65535}, Case{300000000, 65535}}) {
    SCOPED_TRACE(c.exposure);
    const Journal j = heard([&] { ASSERT_TRUE(camera.SetExp(c.exposure, false)); });
    EXPECT_TRUE(camera.bLongExpMode);
    EXPECT_EQ(camera.usHMAX, c.line);
    EXPECT_EQ(camera.iFclk, 13920);
    EXPECT_EQ(sensor_value(j, 0x21A, 2), c.line);
  }
}

TEST_F(Ktr_Special_Model_Test, Zir4300BitFieldsAreReadModifiedAndWritten) {
  CCameraS4300MM& camera = zir4300();
  // The bits outside the field are preset to ones, so a write that ignored what was there before
  // would clear them and fail.
  device->sensor8[0x2C] = 0x1F;
  device->sensor8[0x2D] = 0xE0;
  std::string log;
  Journal j = heard_logged([&] { EXPECT_TRUE(camera.Write4300Reg(0x2C, 0xE5)); }, log);
  // 0x2C bits 5-7 take the low three bits, 0x2D bits 0-4 the high five; the rest stays.
  EXPECT_EQ(only(j, Kind::sensor8), (Journal{S8(0x2C, 0xBF), S8(0x2D, 0xFC)}));
  EXPECT_NE(log.find("read 0x2c: val 0x1f \n"), std::string::npos) << log;
  EXPECT_NE(log.find("Write 0x2d: val 0xfc \n"), std::string::npos) << log;
  device->sensor8[0x3A] = 0x00;
  device->sensor8[0x3B] = 0xFF;
  j = heard([&] { EXPECT_TRUE(camera.Write4300Reg(0x3A, 0x2B)); });
  // This field is split elsewhere: the lowest bit of 0x2B goes to bit 7 of 0x3A, and the other
  // bits, 0x15, go to the low end of 0x3B under its kept upper bits.
  EXPECT_EQ(only(j, Kind::sensor8), (Journal{S8(0x3A, 0x80), S8(0x3B, 0xF5)}));
  // An address that is not the start of a known field is refused before anything is read or
  // written.
  j = heard([&] { EXPECT_FALSE(camera.Write4300Reg(0x30, 1)); });
  EXPECT_TRUE(j.empty());

  struct Gain {
    int gain, stored, code;
  };
  // The code is the clamped gain plus 4, written twice: shifted left by two into 0x3D and
  // unshifted into 0x3E. Gain 20 gives 24, so 0x63 and 0xD8 once the preset bits are included.
  for (const Gain& g : {Gain{-5, 0, 4}, Gain{20, 20, 24}, Gain{50, 50, 54}, Gain{99, 50, 54}}) {
    SCOPED_TRACE(g.gain);
    device->sensor8[0x3D] = 0x03;
    device->sensor8[0x3E] = 0xC0;
    j = heard([&] { EXPECT_TRUE(camera.SetGain(g.gain, false)); });
    EXPECT_EQ(camera.iGain, g.stored);
    EXPECT_EQ(only(j, Kind::sensor8), (Journal{S8(0x3D, g.code << 2 | 0x03), S8(0x3E, g.code | 0xC0)}));
  }
  struct Offset {
    int offset, stored, field;
  };
  // The field holds the offset less 28 in eight bits, so 28 is 0, 83 is 0x37 and the minimum of 1
  // is -27, written as 0xE5.
  for (const Offset& o : {Offset{0, 1, 0xE5}, Offset{28, 28, 0}, Offset{83, 83, 0x37}, Offset{84, 83, 0x37}}) {
    SCOPED_TRACE(o.offset);
    device->sensor8[0x2C] = 0;
    device->sensor8[0x2D] = 0;
    EXPECT_TRUE(camera.SetOffset(o.offset));
    EXPECT_EQ(camera.iOffset, o.stored);
    // Puts the field together again from the two device registers, the reverse of the split in
    // Write4300Reg(), so what counts is the final state and not the order of writes.
    EXPECT_EQ(device->sensor8[0x2C] >> 5 | (device->sensor8[0x2D] & 0x1F) << 3, o.field);
  }
  struct Pattern {
    int value, stored;
  };
  for (const Pattern& p : {Pattern{7, 4}, Pattern{-9, -2}, Pattern{1, 1}}) {
    SCOPED_TRACE(p.value);
    j = heard([&] { camera.SetPatternAdjust(p.value); });
    EXPECT_EQ(camera.iPatternAdjust, p.stored);
    // The adjustment is limited to -2 to 4 and added to the two middle gains, registers 13 and 14.
    // Registers 12 and 15 stay at 128.
    const int64_t green = 128 + p.stored;
    EXPECT_EQ(fpga_value(j, 12, 4), 128 | green << 8 | green << 16 | int64_t{128} << 24);
  }
  // No colour, no readout modes: accepted, nothing written.
  j = heard([&] {
    EXPECT_TRUE(camera.SetWB(10, 90, false));
    EXPECT_TRUE(camera.SetHighSpeedMode(true));
    EXPECT_TRUE(camera.SetHardwareBin(true));
  });
  EXPECT_TRUE(j.empty());
}

TEST_F(Ktr_Special_Model_Test, Zir4300StartsUpInAtMostFiveAttempts) {
  // Each attempt after the FPGA reset (a write of register 0).
  Journal attempt = {Nap(10), F(34, 0), Nap(1), F(34, 1), Nap(2)};
  const Journal list = as_heard(Ktr::kZir4300StartupList);
  attempt.insert(attempt.end(), list.begin(), list.end());
  // Register 34 is raised in steps, the value 23 being followed by a wait and the read of register
  // 35 that decides about another attempt.
  attempt.insert(attempt.end(), {Nap(5), F(34, 3), F(34, 7), F(34, 23), Nap(10), FRead(35)});
  const auto attempts_in = [&](const Journal& j) {
    size_t n = 0;
    // Searching on from one past each hit finds every attempt. The write just before each must go
    // to register 0, so the reset is part of the repeated steps and not done once for all.
    for (size_t at = find_run(j, attempt); at != std::string::npos; at = find_run(j, attempt, at + 1)) {
      EXPECT_GT(at, 0u);
      // Keeps the index from wrapping below zero; the expectation above has already reported that
      // case.
      if (at > 0) {
        EXPECT_EQ(j[at - 1].kind, Kind::fpga);
        EXPECT_EQ(j[at - 1].address, 0);
      }
      ++n;
    }
    return n;
  };
  CCameraS4300MM& camera = zir4300(false);
  Journal j = heard([&] { ASSERT_TRUE(camera.InitCamera()); });
  EXPECT_EQ(attempts_in(j), 1u) << testing::PrintToString(j);
  // Writing 19 to register 34 marks success. The end-of-start-up command and its wait of 1750 ms
  // are looked for after it, so the order is checked as well.
  const size_t ready = find_run(j, {F(34, 19)});
  ASSERT_NE(ready, std::string::npos);
  EXPECT_NE(find_run(j, {Cmd(0xAF), Nap(1750)}, ready), std::string::npos);
  EXPECT_EQ(camera.iBandwidthPerc, 100);

  // Here register 35 never shows ready. After five full attempts InitCamera() gives up without the
  // success write or the end-of-start-up command.
  CCameraS4300MM& failing = zir4300(false, false);
  std::string log;
  j = heard_logged([&] { EXPECT_FALSE(failing.InitCamera()); }, log);
  EXPECT_EQ(attempts_in(j), 5u);
  EXPECT_EQ(find_run(j, {F(34, 19)}), std::string::npos);
  const Journal commands = only(j, Kind::command);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), Cmd(0xAF)), 0);
  EXPECT_NE(log.find("[InitCamera]: DDR ERROR!\n"), std::string::npos) << log;
}

TEST_F(Ktr_Special_Model_Test, Zir4300TimingFromItsFixedLine) {
  CCameraS4300MM& camera = zir4300();
  ASSERT_TRUE(camera.EnableDDRBuffer(false));
  ASSERT_TRUE(camera.SetResolution(7912, 5436, 1, 0));
  Journal j = heard([&] { ASSERT_TRUE(camera.SetFPSPerc(80, false)); });
  // 5464 lines, the 5436 rows and 28 more, at 18 us each.
  EXPECT_EQ(camera.iFrameTimeUs, 98352);
  EXPECT_EQ(camera.iXferTimeUs, 0);
  EXPECT_NEAR(camera.fMaxFPS, 1000000.0f / 98352, 0.001);
  // 360 counts of the 20 MHz clock are 18 us, the fixed line time of the frame calculation.
  EXPECT_EQ(camera.usHMAX, 360);  // the clock's 18 us
  EXPECT_EQ(fpga_value(j, 19), 360);
  // With the buffer the line is the shortest and the link is throttled to the share.
  ASSERT_TRUE(camera.EnableDDRBuffer(true));
  j = heard([&] { ASSERT_TRUE(camera.SetFPSPerc(80, false)); });
  EXPECT_EQ(camera.usHMAX, 240);
  EXPECT_EQ(camera.iFrameTimeUs, 98352);
  // The link's share in bytes per microsecond, about 312.7. A full 8-bit frame of 43,009,632 bytes
  // then takes some 137.5 ms, longer than the 98.4 ms frame time, so here the link limits the
  // frame rate.
  const float rate = 80 * 390906 * 10.0f / 1000000;
  EXPECT_EQ(camera.iXferTimeUs, static_cast<int>(7912.0f * 5436 / rate));
  EXPECT_NEAR(camera.fMaxFPS, std::min(rate * 1000000.0f / (7912.0f * 5436), 1000000.0f / 5464 / 18), 0.001);
  // A clock below 20 MHz: refused.
  camera.iFclk = 10000;
  EXPECT_TRUE(heard([&] { EXPECT_FALSE(camera.SetFPSPerc(50, false)); }).empty());
  // Put back because the windows below are checked on the same camera.
  camera.iFclk = 20000;

  // Bad windows are refused without a write.
  for (const auto& [w, h] : {std::pair{7911, 5436}, std::pair{7912, 5435}, std::pair{7920, 5436}}) {
    SCOPED_TRACE(testing::Message() << w << " x " << h);
    EXPECT_TRUE(heard([&] { EXPECT_FALSE(camera.SetResolution(w, h, 1, 0)); }).empty());
    EXPECT_EQ(camera.iRoiWidth, 7912);
  }
  // The start on its grid, the FPGA window 4 columns and 8 rows in.
  struct Start {
    int width, height, bin, x, y, start_x, start_y;
  };
  // Column 7 goes down to 4, except at bin 3, where it becomes 6. A start past the edge is pulled
  // back to the last place where the window fits, 7272 and 4956.
  for (const Start& c : {Start{640, 480, 1, 7, 5, 4, 4}, Start{320, 240, 2, 7, 5, 4, 4}, Start{216, 160, 3, 7, 5, 6, 4},
                         Start{160, 120, 4, 7, 5, 4, 4}, Start{640, 480, 1, 8000, 6000, 7912 - 640, 5436 - 480}}) {
    SCOPED_TRACE(testing::Message() << "bin " << c.bin << " at " << c.x);
    ASSERT_TRUE(camera.SetResolution(c.width, c.height, c.bin, 0));
    j = heard([&] { EXPECT_TRUE(camera.SetStartPos(c.x, c.y)); });
    EXPECT_EQ(camera.iStartX, c.start_x);
    EXPECT_EQ(camera.iStartY, c.start_y);
    EXPECT_EQ(fpga_value(j, 2), c.start_x + 4);
    EXPECT_EQ(fpga_value(j, 6), c.start_y + 8);
  }
}

TEST_F(Ktr_Special_Model_Test, Zir4300ExposureByCameraMode) {
  CCameraS4300MM& camera = zir4300();
  ASSERT_TRUE(camera.SetResolution(7912, 5436, 1, 0));
  const int frame_us = camera.iFrameTimeUs;
  // The full frame is 5464 lines of 18 us. The table uses it wherever an exposure is replaced by
  // one frame time.
  const int64_t frame_lines = static_cast<int64_t>(frame_us / 18.0f);
  // The three shutter bytes go out lowest first between a 1 and a 0 in FPGA register 1, so the
  // FPGA does not act on half of a new value.
  const auto ssh1 = [](int64_t lines) {
    return Journal{F(1, 1), F(21, static_cast<int>(lines & 0xFF)), F(22, static_cast<int>(lines >> 8 & 0xFF)),
                   F(23, static_cast<int>(lines >> 16 & 0xFF)), F(1, 0)};
  };
  struct Case {
    const char* name;
    int mode;
    int64_t exposure, stored;
    bool long_mode;
    int64_t vmax, shutter;
  };
  // In mode 0 the frame grows once the exposure exceeds it: 1,999,999 us is 111,111 lines, plus 5.
  // From 2 s the frame shrinks to one frame time. In the trigger modes it is the full frame plus 5
  // lines, and only the edge trigger takes its shutter from the exposure.
  const Case cases[] = {
      {"10 us stored as 32", 0, 10, 32, false, 5464, 1},
      {"within the frame", 0, 50000, 50000, false, 5464, static_cast<int64_t>(50000 / 18.0f)},
      {"beyond the frame", 0, 1999999, 1999999, false, static_cast<int64_t>(1999999 / 18.0f) + 5,
       static_cast<int64_t>(1999999 / 18.0f)},
      {"2 s: long-exposure mode, one frame time", 0, 2000000, 2000000, true, 5464, frame_lines},
      {"3,000 s stored as 2,000", 0, 3000000000LL, 2000000000, true, 5464, frame_lines},
      {"edge trigger", 1, 30000, 30000, false, frame_lines + 5, static_cast<int64_t>(30000 / 18.0f)},
      {"level trigger", 5, 30000, 30000, false, frame_lines + 5, frame_lines},
      {"no such mode", 9, 30000, 30000, false, frame_lines + 5, frame_lines},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set directly in the member, so the timing is tested alone without the other work of
    // SetCameraMode(). This also allows 9, a mode that does not exist, which is logged but still
    // leaves a valid setting.
    camera.iCameraMode = c.mode;
    const bool was_long = camera.bLongExpMode;
    std::string log;
    Journal j = heard_logged([&] { EXPECT_TRUE(camera.SetExp(c.exposure, false)); }, log);
    EXPECT_EQ(camera.lExpTimeUs.load(), c.stored);
    EXPECT_EQ(camera.bLongExpMode, c.long_mode);
    EXPECT_EQ(fpga_value(j, 16, 3), c.vmax);
    EXPECT_EQ(Journal(j.end() - 5, j.end()), ssh1(c.shutter));
    // What remains of the frame after the shutter, less 2: for 50 ms, 5464 - 2777 - 2 is 2685.
    EXPECT_EQ(camera.iExpReg, c.vmax - c.shutter - 2);
    EXPECT_EQ(log.find("[SetExp]: -----Enter long exp mode\n") != std::string::npos, c.long_mode && !was_long);
    EXPECT_EQ(log.find("[SetExp]: -----Exit long exp mode\n") != std::string::npos, !c.long_mode && was_long);
    EXPECT_EQ(log.find("[SetExp]: Do not have this mode!\n") != std::string::npos, c.mode == 9);
  }
}

TEST_F(Ktr_Special_Model_Test, Zir4300FramesArriveBinnedInSoftware) {
  CCameraS4300MM& camera = zir4300();
  ASSERT_TRUE(camera.SetResolution(64, 48, 2, 0));
  ASSERT_TRUE(camera.SetExp(1000, false));
  std::vector<uint8_t> image(64 * 48);
  int got = 0;
  ASSERT_TRUE(camera.StartCapture(false));
  // GetImage() may time out while the worker starts, so it is called again until two images have
  // come.
  ASSERT_TRUE(eventually([&] {
    if (camera.GetImage(image.data(), static_cast<int>(image.size()), 100)) ++got;
    return got >= 2;
  }));
  // The FPGA window moves with the stream paused.
  const Journal j = heard([&] { EXPECT_TRUE(camera.SetStartPos(100, 100)); });
  camera.StopCapture();
  // The device sends 128 x 96 although the image is 64 x 48: each side is twice as long on the
  // wire and halved afterwards.
  EXPECT_EQ(device->frame_bytes, 128 * 96);
  EXPECT_EQ(fpga_value(j, 2), 104);
  EXPECT_EQ(fpga_value(j, 6), 108);
}

TEST_F(Ktr_Special_Model_Test, Zir4300TakesOneFramePerTriggerAndNoExposureChangeMeanwhile) {
  CCameraS4300MM& camera = zir4300();
  // The simulated camera now holds frames back until a trigger comes, as the trigger mode needs.
  device->frame_per_trigger = true;
  ASSERT_TRUE(camera.SetResolution(64, 48, 1, 0));
  ASSERT_EQ(camera.SetCameraMode(1), Success);
  ASSERT_TRUE(camera.StartCapture(false));
  ASSERT_TRUE(camera.thrTrigger.IsRunning());
  // Refused while the trigger thread runs, with the stored exposure left at its default of 10,000
  // us. The same call succeeds after StopCapture().
  EXPECT_FALSE(camera.SetExp(20000, false));
  EXPECT_EQ(camera.lExpTimeUs.load(), 10000);
  std::vector<uint8_t> frame(64 * 48);
  // Fired after the capture has begun, so that the thread is there to take it. GetImage() may then
  // wait up to five seconds for this one frame.
  device->external_trigger();
  EXPECT_TRUE(camera.GetImage(frame.data(), static_cast<int>(frame.size()), 5000));
  camera.StopCapture();
  EXPECT_TRUE(camera.SetExp(20000, false));
}

TEST_F(Ktr_Special_Model_Test, Ziz991StartsWithItsKnownRowsAndEndsInStandby) {
  const auto& list = Ktr::kZiz991StartupList;
  EXPECT_EQ(list.size(), 305u);
  EXPECT_FALSE(Ktr::Is_Complete(list));
  const Journal rows = known_heard(list);
  // Of 305 rows only these entries are known and heard, one wait included. They stand between a
  // write of 1 and of 0 to register 0x3000.
  EXPECT_EQ(rows, (Journal{Nap(20), S8(0x3000, 1), S8(0x3240, 0xFF), S8(0x3241, 0), S8(0x3242, 0), S8(0x3514, 0x0F),
                           S8(0x35C0, 0xF0), S8(0x3000, 0)}));
  CCameraS991MM_Pro& camera = make<CCameraS991MM_Pro>(kZiz991, true, false);
  const Journal j = heard([&] { ASSERT_TRUE(camera.InitCamera()); });
  const size_t at = find_run(j, rows);
  ASSERT_NE(at, std::string::npos) << testing::PrintToString(j);
  EXPECT_EQ(j[at + rows.size()].kind, Kind::fpga);  // the FPGA reset
  EXPECT_EQ(j[at + rows.size() + 1], Nap(20));
  const Journal commands = only(j, Kind::command);
  EXPECT_NE(std::find(commands.begin(), commands.end(), Cmd(0xAF)), commands.end());
  // The start-up's last act sets 0x3000 to 1 again, so the sensor rests until a capture writes the
  // 0.
  EXPECT_EQ(j.back(), S8(0x3000, 1));
  EXPECT_EQ(camera.iBandwidthPerc, 80);
  EXPECT_TRUE(camera.bDDRBuffer);
  EXPECT_EQ(camera.usHMAX, 249);
}

TEST_F(Ktr_Special_Model_Test, Ziz991WindowGainOffsetAndExposure) {
  CCameraS991MM_Pro& camera = make<CCameraS991MM_Pro>(kZiz991);
  Journal j = heard([&] { EXPECT_TRUE(camera.SetGain(500, false)); });
  EXPECT_EQ(camera.iGain, 420);
  // 500 is clamped to 420, or 0x1A4. The writes stand between 0x3034 set to 1 and back to 0, the
  // hold that this class uses for its other settings too.
  EXPECT_EQ(j, (Journal{S8(0x3034, 1), S8(0x3510, 0), S8(0x3514, 0xA4), S8(0x3515, 1), S8(0x3034, 0)}));
  EXPECT_TRUE(camera.SetGain(-3, false));
  EXPECT_EQ(camera.iGain, 0);
  j = heard([&] { EXPECT_TRUE(camera.SetOffset(30)); });
  // The register counts in tenths of the offset's unit: 30 is sent as 300, which is 0x012C.
  EXPECT_EQ(j, (Journal{S8(0x35C0, 0x2C), S8(0x35C1, 0x01)}));
  // Unlike the DAD2210AD and the ZIR4300IV, which accept these calls and do nothing, this class
  // answers false. Callers must not count on one answer from all models.
  EXPECT_FALSE(camera.SetHighSpeedMode(true));
  EXPECT_FALSE(camera.SetHardwareBin(true));
  EXPECT_TRUE(heard([&] { EXPECT_TRUE(camera.SetWB(10, 90, false)); }).empty());

  j = heard([&] { ASSERT_TRUE(camera.SetResolution(320, 240, 1, 0)); });
  EXPECT_EQ(camera.iStartX, 168);
  // The centre would be row 140; rounding down to the 8-pixel grid gives 136. Column 168 is on the
  // grid already.
  EXPECT_EQ(camera.iStartY, 136);
  EXPECT_EQ(sensor_value(j, 0x3124), 320);
  EXPECT_EQ(sensor_value(j, 0x3126), 240);
  EXPECT_EQ(fpga_value(j, 6), 21);
  j = heard([&] { EXPECT_TRUE(camera.SetStartPos(13, 13)); });
  EXPECT_EQ(camera.iStartX, 8);
  EXPECT_EQ(camera.iStartY, 8);
  EXPECT_EQ(j, (Journal{S8(0x3034, 1), S8(0x3120, 8), S8(0x3121, 0), S8(0x3122, 8), S8(0x3123, 0), S8(0x3034, 0)}));
  // Aligned before it is pulled back from the edge.
  ASSERT_TRUE(camera.SetResolution(320, 242, 1, 0));
  EXPECT_TRUE(camera.SetStartPos(1000, 1000));
  EXPECT_EQ(camera.iStartX, 336);
  // 520 - 242 is 278, which is not a multiple of 8. The start is rounded first and limited
  // afterwards, so at the edge the window keeps its size and leaves the grid.
  EXPECT_EQ(camera.iStartY, 278);
  // A width off the grid or an odd height is refused, not rounded.
  for (const auto& [w, h] : {std::pair{164, 120}, std::pair{160, 121}, std::pair{660, 520}}) {
    SCOPED_TRACE(testing::Message() << w << " x " << h);
    EXPECT_TRUE(heard([&] { EXPECT_FALSE(camera.SetResolution(w, h, 2, 0)); }).empty());
    EXPECT_EQ(camera.iRoiWidth, 320);
    EXPECT_EQ(camera.iRoiHeight, 242);
  }

  ASSERT_TRUE(camera.SetResolution(656, 520, 1, 0));
  ASSERT_EQ(camera.usHMAX, 249);
  // 558 lines, the 520 rows and 38 more, of 249 counts at 20 MHz, or 12.45 us each.
  EXPECT_EQ(camera.iFrameTimeUs, 6947);
  struct Case {
    int64_t exposure;
    bool long_mode;
    int64_t vmax, shutter;
  };
  for (const Case& c :
       {Case{1000, false, 1078, 999}, Case{999999, false, static_cast<int64_t>((999999 - 4.997f) / 12.45f) + 12, 15},
        Case{1000000, true, static_cast<int64_t>((6947 + 10000 - 4.997f) / 12.45f) + 12, 15},
        Case{10, false, 1078, 1076}}) {
    SCOPED_TRACE(c.exposure);
    std::string log;
    j = heard_logged([&] { EXPECT_TRUE(camera.SetExp(c.exposure, false)); }, log);
    EXPECT_EQ(camera.bLongExpMode, c.long_mode);
    EXPECT_EQ(fpga_value(j, 16, 3), c.vmax);
    EXPECT_EQ(sensor_value(j, 0x3240, 3), c.shutter);
    // All sensor writes of SetExp() must lie within the hold of 0x3034, or a frame could start
    // with a new shutter and some other setting still old.
    EXPECT_TRUE(sensor_writes_held(j, 0x3034)) << testing::PrintToString(j);
    if (c.exposure == 1000000) {
      EXPECT_NE(log.find("[SetExp]: Enter long exp mode\n"), std::string::npos) << log;
    }
  }
}

TEST_F(Ktr_Special_Model_Test, Ziz991FramesArriveAfterTheSensorsStart) {
  CCameraS991MM_Pro& camera = make<CCameraS991MM_Pro>(kZiz991);
  ASSERT_TRUE(camera.SetResolution(64, 48, 2, 0));
  ASSERT_TRUE(camera.SetExp(1000, false));
  std::vector<uint8_t> image(64 * 48);
  const Journal j = heard([&] { capture_two_images(camera, image); });
  // This sensor needs 200 ms after leaving standby, so the wait must follow the write directly.
  EXPECT_NE(find_run(j, {S8(0x3000, 0), Nap(200)}), std::string::npos);
  EXPECT_EQ(device->frame_bytes, 128 * 96);
  EXPECT_EQ(device->sensor8[0x3000], 1);
}

TEST_F(Ktr_Special_Model_Test, Diz094StartsWithoutTheEndOfStartUpCommand) {
  const Journal list = as_heard(Ktr::kDiz094StartupList);
  ASSERT_EQ(list.size(), 19u);
  CCameraS094MC_Pro& camera = make<CCameraS094MC_Pro>(kDiz094, true, false);
  const Journal j = heard([&] { ASSERT_TRUE(camera.InitCamera()); });
  const size_t at = find_run(j, list);
  ASSERT_NE(at, std::string::npos) << testing::PrintToString(j);
  EXPECT_EQ(j[at + list.size()].kind, Kind::fpga);  // the FPGA reset
  // Reset and its 20 ms wait must follow the list at once; the value written to the reset register
  // is left open.
  EXPECT_EQ(j[at + list.size() + 1], Nap(20));
  const Journal commands = only(j, Kind::command);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), Cmd(0xAF)), 0);
  // The FPGA's first gain is the digital gain from the start: never the unity white balance.
  EXPECT_EQ(fpga_value(j, 12, 4), 0x80808004);
  EXPECT_EQ(j.back(), S8(0x200, 1));
  EXPECT_EQ(camera.iBandwidthPerc, 80);
}

TEST_F(Ktr_Special_Model_Test, Diz094WhiteBalanceIsInTheAnalogueGains) {
  CCameraS094MC_Pro& camera = make<CCameraS094MC_Pro>(kDiz094);
  // 50 means no offset for red or blue, so the three analogue codes in the table are equal and
  // show the gain alone.
  ASSERT_TRUE(camera.SetWB(50, 50, false));
  struct Case {
    int gain;
    int green, red, blue, digital;
  };
  // One gain step is 0.1 dB. The analogue part ends at 240, and the rest is digital on a base of
  // 4: at 300 another 6 dB gives 7, at 600 another 36 dB gives 252. 700 is clamped to 600.
  for (const Case& c : {Case{0, 0, 0, 0, 4}, Case{240, 3836, 3836, 3836, 4}, Case{300, 3836, 3836, 3836, 7},
                        Case{600, 3836, 3836, 3836, 252}, Case{700, 3836, 3836, 3836, 252}}) {
    SCOPED_TRACE(c.gain);
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetGain(c.gain, false)); });
    EXPECT_EQ(camera.iGain, std::min(c.gain, 600));
    EXPECT_EQ(fpga_value(j, 12, 4), 0x80808000 | c.digital);
    // Blue, red and the two greens each get a low and a high byte, and exactly in this order; a
    // change of digital gain adds no sensor write.
    EXPECT_EQ(only(j, Kind::sensor8),
              (Journal{S8(0x226, c.blue & 0xFF), S8(0x227, c.blue >> 8), S8(0x222, c.red & 0xFF), S8(0x223, c.red >> 8),
                       S8(0x228, c.green & 0xFF), S8(0x229, c.green >> 8), S8(0x224, c.green & 0xFF),
                       S8(0x225, c.green >> 8)}));
  }
  // Red and blue as dB offsets from green: 99 is +5.9 dB, 1 is 20 log10(0.51) dB.
  ASSERT_TRUE(camera.SetGain(100, false));
  std::string log;
  Journal j = heard_logged([&] { EXPECT_TRUE(camera.SetWB(150, 0, false)); }, log);
  EXPECT_EQ(camera.iWB_R, 99);
  EXPECT_EQ(camera.iWB_B, 1);
  const float red_db = 20.0f * std::log10(99 / 50.0f), blue_db = 20.0f * std::log10(0.51f);
  EXPECT_EQ(sensor_value(j, 0x228), Ktr::Diz094_Gain_Code(100));
  // The offset in dB is multiplied by ten to get gain steps: red at 99 is 5.93 dB, so gain 100 is
  // raised by about 59 steps for that colour.
  EXPECT_EQ(sensor_value(j, 0x222), Ktr::Diz094_Gain_Code(100 + 10 * red_db));
  EXPECT_EQ(sensor_value(j, 0x226), Ktr::Diz094_Gain_Code(100 + 10 * blue_db));
  EXPECT_NE(log.find("R:5.93 B:-5.85"), std::string::npos) << log;
  j = heard([&] { EXPECT_TRUE(camera.SetGain(0, false)); });
  // At gain 0 the blue offset would go below zero and is held at 0, while red still has room
  // upwards. The colour ratio is therefore not kept at the low end.
  EXPECT_EQ(sensor_value(j, 0x226), 0);
  EXPECT_GT(sensor_value(j, 0x222), 0);
  // The black level high byte first.
  j = heard([&] { EXPECT_TRUE(camera.SetOffset(300)); });
  EXPECT_EQ(j, (Journal{S8(0x217, 1), S8(0x216, 300 & 0xFF)}));
}

TEST_F(Ktr_Special_Model_Test, Diz094BinsThreeByThreeInTheSensor) {
  CCameraS094MC_Pro& camera = make<CCameraS094MC_Pro>(kDiz094);
  // At bin 2 the flag is only stored: the binned readout needs bin 3.
  ASSERT_TRUE(camera.SetResolution(1000, 800, 2, 0));
  EXPECT_TRUE(heard([&] { EXPECT_TRUE(camera.SetHardwareBin(true)); }).empty());
  EXPECT_TRUE(camera.bHardwareBin);
  // The stored wish and the active state are separate. Code that needs the real readout must ask
  // IsHardwareBinActive(), not look at the flag.
  EXPECT_FALSE(camera.IsHardwareBinActive());
  // Three times 2456 x 1640 is 7368 x 4920, which fits the sensor. The flag set earlier now takes
  // effect without another call.
  Journal j = heard([&] { ASSERT_TRUE(camera.SetResolution(2456, 1640, 3, 0)); });
  EXPECT_TRUE(camera.IsHardwareBinActive());
  EXPECT_EQ(camera.iMinHMAX, 240);
  EXPECT_EQ(camera.usHMAX, 240);
  // The sensor already delivers the small picture, so the FPGA window is 2456 x 1640 and not three
  // times that. Asking for the full size would wait for data that does not come.
  EXPECT_EQ(fpga_value(j, 8), 1640);
  EXPECT_EQ(fpga_value(j, 4), 2456);
  EXPECT_EQ(fpga_value(j, 6), 0);
  EXPECT_EQ(sensor_value(j, 0x20A), 1642);
  // Each register of the readout table must have its binned value, so a row added to the table is
  // checked here without touching the test.
  for (const Ktr::Diz094_Readout_Row& row : Ktr::kDiz094ReadoutTable)
    EXPECT_EQ(sensor_value(j, row.usRegister, 1), row.byBinned) << std::hex << row.usRegister;
  EXPECT_EQ(fpga_value(j, 2), camera.iStartX / 3 + 2);
  // Frames of 3294 lines: twice the rows and 14; one frame time of exposure in long mode.
  const float line_us = 240 * 1000.0f / 20000;
  // 240 counts at 20 MHz are 12 us, and 2 x 1640 + 13 gives 3293 lines, 39,516 us in all.
  EXPECT_EQ(camera.iFrameTimeUs, static_cast<int>(line_us * (2 * 1640 + 13)));
  j = heard([&] { ASSERT_TRUE(camera.SetExp(999999, false)); });
  EXPECT_FALSE(camera.bLongExpMode);
  EXPECT_EQ(fpga_value(j, 16, 3), static_cast<int64_t>(999999 / line_us));
  EXPECT_EQ(sensor_value(j, 0x206), 5);
  j = heard([&] { ASSERT_TRUE(camera.SetExp(1000000, false)); });
  EXPECT_TRUE(camera.bLongExpMode);
  // In long mode the frame falls back to 3294 lines, whereas just below a second it was 83,333.
  // The length of the exposure is then held by other means than the frame.
  EXPECT_EQ(fpga_value(j, 16, 3), 3294);
  EXPECT_EQ(sensor_value(j, 0x206), 3294 - static_cast<int64_t>(camera.iFrameTimeUs / line_us));
  // A binned window off its grid is refused; the normal readout again at bin 1.
  EXPECT_TRUE(heard([&] { EXPECT_FALSE(camera.SetResolution(2452, 1640, 3, 0)); }).empty());
  j = heard([&] { ASSERT_TRUE(camera.SetResolution(1000, 800, 1, 0)); });
  EXPECT_FALSE(camera.IsHardwareBinActive());
  EXPECT_EQ(camera.iMinHMAX, 858);
  // The return to bin 1 has to restore the readout registers as well as the line; otherwise the
  // sensor would still bin while the FPGA expects full rows.
  EXPECT_EQ(sensor_value(j, 0x21E, 1), 0x48);
  EXPECT_EQ(fpga_value(j, 6), 3);
}

TEST_F(Ktr_Special_Model_Test, Diz094KeepsBit6LeavingLongExposureOnUsb2) {
  for (const bool usb3 : {true, false}) {
    SCOPED_TRACE(usb3);
    plug(kDiz094).usb3_link = usb3;
    CCameraS094MC_Pro& camera = make<CCameraS094MC_Pro>(kDiz094);
    ASSERT_TRUE(camera.SetExp(2000000, false));
    // Read from the device's register and not from the journal, since the state that remains is
    // what matters. Long mode sets bits 6 and 7 on both links.
    EXPECT_EQ(device->fpga[0] & 0xC0, 0xC0);
    ASSERT_TRUE(camera.SetExp(20000, false));
    EXPECT_FALSE(camera.bLongExpMode);
    // On leaving, USB 3 clears both bits, while USB 2 clears bit 7 alone and keeps bit 6.
    EXPECT_EQ(device->fpga[0] & 0xC0, usb3 ? 0x00 : 0x40);
  }
}

TEST_F(Ktr_Special_Model_Test, Diz094FramesOfTheBinnedReadout) {
  CCameraS094MC_Pro& camera = make<CCameraS094MC_Pro>(kDiz094);
  // Set before the size is chosen, so SetResolution() picks the binned readout at once.
  camera.bHardwareBin = true;
  camera.bRawOutput = true;
  ASSERT_TRUE(camera.SetResolution(64, 48, 3, 0));
  ASSERT_TRUE(camera.SetExp(1000, false));
  std::vector<uint8_t> image(64 * 48);
  const Journal j = heard([&] { capture_two_images(camera, image); });
  // The sensor is started with 0x54 in register 0x200 and given 10 ms. After the capture the
  // register is 1, as it was at the end of the start-up.
  EXPECT_NE(find_run(j, {S8(0x200, 0x54), Nap(10)}), std::string::npos);
  EXPECT_EQ(device->frame_bytes, 64 * 48);  // binned in the sensor, not again
  EXPECT_EQ(device->sensor8[0x200], 1);
}

TEST_F(Ktr_Special_Model_Test, Zud136WritesItsFpgaRegisterByRegister) {
  CCameraS136MC& camera = make<CCameraS136MC>(kZud136, true, false);
  // Start-up and first window are recorded together, because the checks below cover registers from
  // both.
  Journal j = heard([&] {
    ASSERT_TRUE(camera.InitCamera());
    ASSERT_TRUE(camera.SetResolution(1944, 1224, 1, 0));
  });
  // One unbroken run from the sensor's reset to its start-up: FPGA registers 0, 1, 10 and the four
  // gains are written singly, with white balance at unity for now.
  EXPECT_NE(find_run(j, {S8(0x3003, 1), Nap(20), S8(0x3044, 0x61), S8(0x3005, 1), F(0, 0), Nap(20), F(1, 1), F(10, 1),
                         F(12, 128), F(13, 128), F(14, 128), F(15, 128), S8(0x3007, 0x40)}),
            std::string::npos)
      << testing::PrintToString(j);
  // No frame length, line length, bandwidth or exposure in the FPGA; no end-of-start-up command.
  for (const Journal_Entry& e : only(j, Kind::fpga)) EXPECT_LT(e.address, 16) << e.address;
  const Journal commands = only(j, Kind::command);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), Cmd(0xAF)), 0);
  EXPECT_EQ(camera.iBandwidthPerc, 80);
  EXPECT_EQ(camera.iFclk, 74250);
  // At 74.25 MHz the line is 2200, half of the 4400 that the class holds at 37.125 MHz before it
  // is opened.
  EXPECT_EQ(camera.usHMAX, 2200);
  EXPECT_EQ(sensor_value(j, 0x301B), 2200);
  EXPECT_EQ(fpga_value(j, 4), 1944);
  EXPECT_EQ(fpga_value(j, 8), 1224);
  EXPECT_EQ(fpga_value(j, 6, 1), 13);

  // Gain, black level and white balance.
  j = heard([&] { EXPECT_TRUE(camera.SetGain(500, false)); });
  EXPECT_EQ(camera.iGain, 480);
  EXPECT_EQ(j, (Journal{S8(0x3001, 1), S8(0x3014, 0xE0), S8(0x3015, 0x01), S8(0x3001, 0)}));
  j = heard([&] { EXPECT_TRUE(camera.SetOffset(300)); });
  // High byte before low byte here, the other way round from this class's gain.
  EXPECT_EQ(j, (Journal{S8(0x300B, 1), S8(0x300A, 300 & 0xFF)}));
  j = heard([&] { EXPECT_TRUE(camera.SetWB(0, 120, false)); });
  // Red goes to register 14 and blue to 13, while the old VIR174MC firmware uses 12 and 15. The
  // clamping to 1 and 99 is the same.
  EXPECT_EQ(j, (Journal{F(14, 2), F(13, 253)}));
  EXPECT_FALSE(camera.SetHardwareBin(true));
  EXPECT_FALSE(camera.EnableDDRBuffer(true));

  // The shutter at 74.25 MHz and a line of 2200: 14.81 us a line.
  j = heard([&] { EXPECT_TRUE(camera.SetExp(10000, false)); });
  // The frame is 1245 lines, the 1224 rows and 21 more. 10 ms less 3.85 us is 674 lines, so the
  // shutter starts at 1245 - 674 = 571.
  EXPECT_EQ(sensor_value(j, 0x3018, 3), 1245);
  EXPECT_EQ(sensor_value(j, 0x3020, 3), 571);
  EXPECT_TRUE(sensor_writes_held(j));
  EXPECT_EQ(camera.iExpReg, 1245 - 571 - 1);
  j = heard([&] { EXPECT_TRUE(camera.SetExp(30000, false)); });
  // 30 ms is 2024 lines and longer than the frame, so the frame grows to one line more and the
  // shutter goes to 0.
  EXPECT_EQ(sensor_value(j, 0x3018, 3), static_cast<int64_t>((30000 - 3.85f) / (2200 * 1000.0f / 148500)) + 1);
  EXPECT_EQ(sensor_value(j, 0x3020, 3), 0);
}

TEST_F(Ktr_Special_Model_Test, Zud136SwitchesItsClockByReadoutAndExposure) {
  struct Case {
    const char* name;
    bool high_speed, wide, binned;
    int bin, clock, min_line, divider_setting;
  };
  // Full clock is used only for high speed at 8 bits. RAW16 takes it back to 74.25 MHz, and
  // binning in the sensor goes down to 37.125 MHz with the longer line.
  const Case cases[] = {
      {"12-bit", false, false, false, 1, 74250, 2200, 1},
      {"16-bit", false, true, false, 1, 74250, 2200, 1},
      {"high speed 8-bit", true, false, false, 1, 148500, 1100, 0},
      {"high speed 16-bit", true, true, false, 1, 74250, 2200, 1},
      {"2 x 2 in the sensor", false, false, true, 2, 37125, 2200, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCameraS136MC& camera = make<CCameraS136MC>(kZud136);
    camera.bHardwareBin = c.binned;  // as a loaded setting leaves it
    // High speed is chosen before the journal starts, so the writes checked below are those
    // SetResolution() makes for the combination.
    ASSERT_TRUE(camera.SetHighSpeedMode(c.high_speed));
    const Journal j = heard([&] { ASSERT_TRUE(camera.SetResolution(320, 240, c.bin, c.wide ? 4 : 0)); });
    EXPECT_EQ(camera.iFclk, c.clock);
    EXPECT_EQ(camera.iMinHMAX, c.min_line);
    EXPECT_EQ(sensor_value(j, 0x3009, 1), c.divider_setting);
    EXPECT_EQ(sensor_value(j, 0x3006, 1), c.binned ? 0x22 : 0);
    // The sensor's own window counts unbinned columns and needs four more when it bins: 2 x 320 +
    // 4 is 644. The FPGA below is told 320 in that case.
    EXPECT_EQ(sensor_value(j, 0x303E), 320 * c.bin + (c.binned ? 4 : 0));
    EXPECT_EQ(fpga_value(j, 6, 1), c.binned ? 7 : 13);
    EXPECT_EQ(fpga_value(j, 4), c.binned ? 320 : 320 * c.bin);
    EXPECT_EQ(fpga_value(j, 1, 1), c.wide ? 5 : c.high_speed ? 0 : 1);
    // 0x60 goes with the fast 8-bit readout alone; RAW16 or binning in the sensor brings back 0x61
    // even with high speed switched on.
    EXPECT_EQ(sensor_value(j, 0x3044, 1), c.high_speed && !c.wide && !c.binned ? 0x60 : 0x61);
  }

  CCameraS136MC& camera = make<CCameraS136MC>(kZud136);
  ASSERT_TRUE(camera.SetResolution(1944, 1224, 1, 0));
  std::string log;
  {
    Dbg_Capture capture;
    EXPECT_TRUE(camera.SetExp(600000, false));
    log = capture.take();
  }
  // From half a second this class lowers the clock instead of using long-exposure mode, and the
  // shorter exposure after it must bring back the clock chosen for the readout.
  EXPECT_EQ(camera.iFclk, 37125);
  EXPECT_NE(log.find("[SetExp]: exp > 500ms Set slowest speed\n"), std::string::npos) << log;
  {
    Dbg_Capture capture;
    EXPECT_TRUE(camera.SetExp(100000, false));
    log = capture.take();
  }
  EXPECT_EQ(camera.iFclk, 74250);
  EXPECT_NE(log.find("[SetExp]: exp < 500ms recover speed\n"), std::string::npos) << log;
  EXPECT_TRUE(camera.SetExp(5000000, false));
  EXPECT_EQ(camera.lExpTimeUs.load(), 4000000);
  // The ceiling of 4 s is reached with the slow clock alone. The worker's long-exposure steps
  // therefore do not apply to this model.
  EXPECT_FALSE(camera.bLongExpMode);
  // The slowest clock holds no bandwidth; leaving it restores its register.
  ASSERT_TRUE(camera.SetExp(10000, false));
  Journal j = heard([&] { EXPECT_TRUE(camera.SetCMOSClk(2320)); });
  EXPECT_EQ(j, (Journal{S8(0x305D, 13)}));
  // At 2320 the bandwidth cannot be set and nothing is written. Going back to 74,250 writes the
  // divider and also restores 0x305D, which the slow clock had changed.
  EXPECT_TRUE(heard([&] { EXPECT_FALSE(camera.SetFPSPerc(80, false)); }).empty());
  j = heard([&] { EXPECT_TRUE(camera.SetCMOSClk(74250)); });
  EXPECT_EQ(j, (Journal{S8(0x3009, 1), S8(0x305D, 6)}));
}

TEST_F(Ktr_Special_Model_Test, Zud136FramesWithoutTheFpgaStartedOrStopped) {
  CCameraS136MC& camera = make<CCameraS136MC>(kZud136);
  camera.bRawOutput = true;
  ASSERT_TRUE(camera.SetResolution(64, 48, 2, 0));
  ASSERT_TRUE(camera.SetExp(1000, false));
  std::vector<uint8_t> image(64 * 48);
  const Journal j = heard([&] { capture_two_images(camera, image); });
  // Two sensor registers are cleared with waits of 10 and 50 ms between them. The order and both
  // waits belong to the start of the stream.
  EXPECT_NE(find_run(j, {S8(0x3000, 0), Nap(10), S8(0x3002, 0), Nap(50), S8(0x3049, 10)}), std::string::npos);
  // Register 0 starts and stops the FPGA in the other classes. Here no write to it may occur
  // during the whole capture.
  for (const Journal_Entry& e : only(j, Kind::fpga)) EXPECT_NE(e.address, 0);
  EXPECT_EQ(device->frame_bytes, 128 * 96);
  EXPECT_EQ(device->sensor8[0x3002], 1);
}

// A start at the far end of the int range is pulled back into the sensor like any other.
TEST_F(Ktr_Special_Model_Test, StartsNearTheIntLimitArePulledIntoTheSensor) {
  for (const uint16_t product : {kZiz991, kDiz094, kZud136}) {
    SCOPED_TRACE(testing::Message() << std::hex << product);
    CCameraBase& camera = make_product(product);
    ASSERT_TRUE(camera.SetResolution(320, 240, 1, 0));
    // Adding a width or height to INT_MAX would overflow an int, so the limit has to be applied
    // without forming that sum.
    camera.SetStartPos(INT_MAX, INT_MAX);
    EXPECT_EQ(camera.iStartX, camera.iMaxWidth - 320);
    EXPECT_EQ(camera.iStartY, camera.iMaxHeight - 240);
  }
}

TEST_F(Ktr_Special_Model_Test, BadWindowsAreRefusedOnEveryClassWithoutAWrite) {
  struct Model {
    uint16_t product;
    int width, height;
  };
  for (const Model& m : {Model{kDad2210, 1920, 1080}, Model{kVir174MC, 1936, 1216}, Model{kVir174MCCool, 1936, 1216},
                         Model{kZir4300, 7912, 5436}, Model{kZiz991, 656, 520}, Model{kDiz094, 7376, 4928},
                         Model{kZud136, 1944, 1224}}) {
    SCOPED_TRACE(testing::Message() << std::hex << m.product);
    CCameraBase& camera = make_product(m.product);
    // A good window first, so that each refusal can be compared with a known state. The start is
    // remembered because it depends on the model's size and grid.
    ASSERT_TRUE(camera.SetResolution(320, 240, 1, 0));
    const int start_x = camera.iStartX, start_y = camera.iStartY;
    struct Bad {
      int width, height, bin, type;
    };
    // The two oversized windows stay on the grid, 8 columns or 2 rows too large, so their size
    // alone is the reason for refusal. 324 is the opposite: small enough, but not a multiple of 8.
    for (const Bad& b : {Bad{320, 240, 5, 0}, Bad{320, 240, 1, 5}, Bad{320, 240, 1, -1}, Bad{m.width + 8, 240, 1, 0},
                         Bad{320, m.height + 2, 1, 0}, Bad{m.width, m.height, 2, 0}, Bad{320, 241, 1, 0},
                         Bad{324, 240, 1, 0}, Bad{0, 240, 1, 0}, Bad{320, 0, 1, 0}, Bad{-8, 240, 1, 0}}) {
      SCOPED_TRACE(testing::Message() << b.width << " x " << b.height << " bin " << b.bin << " type " << b.type);
      // Each bad window must leave the device untouched and every window member as it was, so a
      // program may go on capturing after a refused call.
      EXPECT_TRUE(heard([&] { EXPECT_FALSE(camera.SetResolution(b.width, b.height, b.bin, b.type)); }).empty());
      EXPECT_EQ(camera.iRoiWidth, 320);
      EXPECT_EQ(camera.iRoiHeight, 240);
      EXPECT_EQ(camera.iBin, 1);
      EXPECT_EQ(camera.iOutputMode, 0);
      EXPECT_EQ(camera.iStartX, start_x);
      EXPECT_EQ(camera.iStartY, start_y);
    }
  }
}

// The long-exposure steps in a journal: sensor writes, sleeps, the trigger (FPGA register 11
// bit 0), R11 (its bit 4; a write that changes neither shows as "F11"), R25 (register 25 bit
// 0) and the FPGA line length.
std::vector<std::string> hold_ops(const Journal& j) {
  std::vector<std::string> ops;
  // The last values of the two registers, both taken as 0 at the start. The journal holds whole
  // register values, so a change of one bit shows only by comparison.
  int r11 = 0, r25 = 0;
  char text[32];
  for (const Journal_Entry& e : j) {
    if (e.kind == Kind::sleep) {
      std::snprintf(text, sizeof text, "Nap%d", e.value);
    } else if (e.kind == Kind::sensor8) {
      std::snprintf(text, sizeof text, "S%04X=%02X", e.address, e.value);
    } else if (e.kind == Kind::fpga && e.address == 11) {
      // The trigger is looked at first: a write that changes the trigger and bit 4 together
      // appears as the trigger step alone.
      if ((e.value & 1) != (r11 & 1))
        std::snprintf(text, sizeof text, "T%d", e.value & 1);
      else if ((e.value & 0x10) != (r11 & 0x10))
        std::snprintf(text, sizeof text, "R11=%d", (e.value >> 4) & 1);
      else
        std::snprintf(text, sizeof text, "F11");
      r11 = e.value;
    } else if (e.kind == Kind::fpga && e.address == 25) {
      // A write that leaves bit 0 as it was is dropped here, whereas register 11 reports such a
      // write as "F11". The expected sequences depend on this difference.
      if ((e.value & 1) == (r25 & 1)) continue;
      std::snprintf(text, sizeof text, "R25=%d", e.value & 1);
      r25 = e.value;
    } else if (e.kind == Kind::fpga && e.address == 19) {
      std::snprintf(text, sizeof text, "HMAX");
    } else {
      // Entries of no interest leave before the text is added, so text left from an earlier entry
      // cannot be added twice.
      continue;
    }
    ops.emplace_back(text);
  }
  return ops;
}

// `part` as a run in `all`.
bool has_run(const std::vector<std::string>& all, const std::vector<std::string>& part) {
  // The steps must follow each other without a gap, while anything may come before and after them.
  return std::search(all.begin(), all.end(), part.begin(), part.end()) != all.end();
}

std::vector<std::string> naps(int count, int ms) { return std::vector<std::string>(count, "Nap" + std::to_string(ms)); }

// Builds an expected sequence from fixed steps and repeated sleeps, so the table shows the number
// of steps instead of writing them all out.
std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

class Ktr_Long_Exposure_Test : public Ktr_Special_Model_Test {
 protected:
  // One long exposure of `camera` at `exposure_us` as the camera hears it, and the log.
  std::vector<std::string> one_long_exposure(CCameraBase& camera, int64_t exposure_us, std::string* log = nullptr) {
    // The exposure is set before the mark is taken, so its register writes do not mix with the
    // steps of the hold.
    EXPECT_TRUE(camera.SetExp(exposure_us, false));
    EXPECT_TRUE(camera.bLongExpMode);
    const int begun = device->frames_begun.load();
    const uint64_t mark = journal_mark();
    // The capture runs until the device has begun one more frame than before, which means that one
    // hold has been completed.
    const std::string text = capture_until(camera, [&] { return device->frames_begun.load() > begun; });
    if (log) *log = text;
    // The worker may already be in its next exposure when the capture stops, so everything after
    // the first closing of the trigger is cut.
    return first_pass(hold_ops(since(mark)));
  }
  // The steps up to the first closing of the trigger.
  static std::vector<std::string> first_pass(std::vector<std::string> ops) {
    const auto closed = std::find(ops.begin(), ops.end(), "T0");
    // The closing itself stays in the list, since the expected sequences end with it. Without a
    // closing the list is returned whole and the failure shows all of it.
    if (closed != ops.end()) ops.erase(closed + 1, ops.end());
    return ops;
  }
};

TEST_F(Ktr_Long_Exposure_Test, EachSequenceReplaysItsStepsAndTimes) {
  const std::vector<std::string> before_m = {"S3800=00", "S0100=00", "S3800=10", "S3800=40", "T1", "Nap100"};
  const std::vector<std::string> after_m = {"Nap100", "S3223=C8", "S0100=01", "T0"};
  const std::vector<std::string> before_j = {"T1", "Nap100", "S3598=3F", "Nap50", "R25=1"};
  const std::vector<std::string> after_j = {"R25=0", "Nap150", "S3598=20", "Nap100"};
  struct Case {
    const char* name;
    uint16_t product;
    bool ddr;
    int64_t exposure;
    std::vector<std::string> ops;
  };
  // The sleeps add up to the exposure where a sequence is exact: M at 3 s is 100 + 14 x 200 + 100
  // ms, and J at 3 s is 150 + 13 x 200 + 250 ms. Below 2 s, M sleeps once for the rest, 1799 ms at
  // 1.999 s.
  const Case cases[] = {
      {"M, 1 s: one sleep", kDad2210, false, 1000000, joined({before_m, {"Nap800"}, after_m})},
      {"M, 1.99 s: one sleep", kDad2210, false, 1999000, joined({before_m, {"Nap1799"}, after_m})},
      {"M, 3 s: 14 steps of 200 ms", kDad2210, false, 3000000, joined({before_m, naps(14, 200), after_m})},
      {"N, 2 s with the buffer: 9 steps", kZir4300, true, 2000000,
       joined({{"T1", "Nap150"}, naps(9, 200), {"Nap50", "T0"}})},
      {"N, 3 s with the buffer", kZir4300, true, 3000000, joined({{"T1", "Nap150"}, naps(14, 200), {"Nap50", "T0"}})},
      {"N, 3 s without it", kZir4300, false, 3000000,
       joined({{"T1", "Nap10"}, naps(14, 200), {"Nap200", "Nap10", "T0"}})},
      {"P, 1 s with the buffer",
       kDiz094,
       true,
       1000000,
       {"T1", "Nap250", "S0200=06", "Nap50", "R25=1", "Nap600", "R25=0", "Nap100", "S0200=04", "Nap10", "T0"}},
      {"P, 1.001 s without the buffer: 100 ms steps", kDiz094, false, 1001000,
       joined({{"HMAX", "T1", "Nap250", "S0200=06", "Nap50", "R25=1"},
               naps(12, 100),
               {"HMAX", "R25=0", "Nap100", "S0200=04", "Nap10", "T0"}})},
      {"J, 1 s", kZiz991, true, 1000000, joined({before_j, {"Nap600"}, after_j, {"F11", "T0"}})},
      {"J, 3 s: 13 steps of 200 ms, R11 after the 4th", kZiz991, true, 3000000,
       joined({before_j, naps(4, 200), {"R11=1"}, naps(9, 200), after_j, {"R11=0", "T0"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCameraBase* camera = &make_product(c.product);
    if (c.product == kDiz094) device->sensor8[0x8200] = 0x04;
    // Called only where the class's default differs from the case. The DAD2210AD has no buffer and
    // refuses to switch it on, so its cases ask for none.
    if (camera->bDDRBuffer != c.ddr) {
      ASSERT_TRUE(camera->EnableDDRBuffer(c.ddr));
    }
    ASSERT_TRUE(camera->SetResolution(64, 48, 1, 0));
    const std::vector<std::string> ops = one_long_exposure(*camera, c.exposure);
    // Looked for as a run, so that the steps before the hold may differ by class without being
    // listed in the table.
    EXPECT_TRUE(has_run(ops, c.ops)) << testing::PrintToString(ops);
  }
}

TEST_F(Ktr_Long_Exposure_Test, TheWaitsAndTheEarlyEnd) {
  CCameraS2210MC& camera = make<CCameraS2210MC>(kDad2210);
  ASSERT_TRUE(camera.SetResolution(64, 48, 1, 0));
  std::string log;
  one_long_exposure(camera, 1000000, &log);
  // The entries of the worker function are taken out of the log, as other methods may write
  // between its two lines.
  EXPECT_NE(Dbg_Capture::entries_of(log, "WorkingFunc")
                .find("[WorkingFunc]: Begin long exp 1000\n[WorkingFunc]: wait:2000\n"),
            std::string::npos) << log;
  // An exposure changed in the hold ends it; the steps after it and the transfer still run.
  ASSERT_TRUE(camera.SetExp(3000000, false));
  const uint64_t start = clock.now();
  // The change is planned on the virtual clock and falls inside the 3 s hold. It writes the member
  // directly, so nothing but the worker's own check can end the hold.
  clock.at(start + 1000, [&] { camera.lExpTimeUs = 4000000; });
  const int begun = device->frames_begun.load();
  const uint64_t mark = journal_mark();
  capture_until(camera, [&] { return device->frames_begun.load() > begun; });
  const std::vector<std::string> ops = first_pass(hold_ops(since(mark)));
  const auto steps = std::count(ops.begin(), ops.end(), "Nap200");
  // At least one step was slept and fewer than the 14 of a full hold, so the exposure really ended
  // early.
  EXPECT_GE(steps, 1);
  EXPECT_LT(steps, 14);
  EXPECT_TRUE(has_run(ops, {"Nap200", "Nap100", "S3223=C8", "S0100=01", "T0"})) << testing::PrintToString(ops);

  // Frame time beyond 2 s: the wait follows it.
  EXPECT_EQ(Ktr::Long_Exposure_Wait_Ms(Ktr::kSequenceM, 2000999), 2000u);
  EXPECT_EQ(Ktr::Long_Exposure_Wait_Ms(Ktr::kSequenceM, 2001000), 2001u);
  EXPECT_EQ(Ktr::Long_Exposure_Wait_Ms(Ktr::kSequenceJ, 5000000), 1000u);
}

// Every step of the hold is a sleep on the virtual clock; a hold slept in real time would
// outlast the test's time limit many times over.
TEST_F(Ktr_Long_Exposure_Test, AHoldOf2000SecondsTakesNoRealSleep) {
  CCameraS2210MC& camera = make<CCameraS2210MC>(kDad2210);
  ASSERT_TRUE(camera.SetResolution(64, 48, 1, 0));
  const std::vector<std::string> ops = one_long_exposure(camera, 2000000000);
  // With 100 ms before and 100 ms after the steps, 9999 steps of 200 ms fill the 2,000,000 ms. The
  // same formula gives 14 for the 3 s case above.
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "Nap200"), (2000000 + 100) / 200 - 1);
}

TEST_F(Ktr_Long_Exposure_Test, Vir174ColourUsesTheTriggerOnNewFirmwareOnly) {
  for (const int firmware : {17, 18}) {
    SCOPED_TRACE(firmware);
    CCameraS174MC& camera = on_firmware<CCameraS174MC>(kVir174MC, firmware);
    ASSERT_TRUE(camera.SetResolution(64, 48, 1, 0));
    std::string log;
    // Each exposure lies past its firmware's switch point, 400 ms for the old and 4 s for the new,
    // so both run in long mode.
    const int64_t exposure = firmware == 17 ? 600000 : 5000000;
    ASSERT_TRUE(camera.SetExp(exposure, false));
    const int begun = device->frames_begun.load();
    const uint64_t mark = journal_mark();
    log = capture_until(camera, [&] { return device->frames_begun.load() > begun; });
    // Not cut at the closing of the trigger, since the old firmware must show no trigger step in
    // the whole journal.
    const std::vector<std::string> ops = hold_ops(since(mark));
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "T1") > 0, firmware == 18) << testing::PrintToString(ops);
    EXPECT_NE(log.find("[WorkingFunc]: wait:2000\n"), std::string::npos) << log;
  }
}

TEST_F(Ktr_Special_Model_Test, Zud136ClockOutsideItsTableDividesByOne) {
  CCameraS136MC& camera = make<CCameraS136MC>(kZud136);
  // No entry in the clock table matches 200,000, yet the clock is accepted. Bandwidth and exposure
  // are set afterwards because both calculate with the divider, and they must still end with a
  // positive exposure register.
  ASSERT_TRUE(camera.SetCMOSClk(200000));
  EXPECT_TRUE(camera.SetFPSPerc(80, false));
  EXPECT_TRUE(camera.SetExp(10000, false));
  EXPECT_GT(camera.iExpReg, 0);
}

}  // namespace
