// The RUR071 and DED128 model classes as the simulated camera hears them: their rows of the
// model table, the gain split into attenuators and the FPGA's digital gain with the white
// balance folded in, the window start, the sensor's bin 3 readout, exposure and timing, the
// readout tables, the long exposure held by the FPGA trigger and the sensor's hold bit, the
// capture worker's start-up order, and the bandwidth step-down the DED128 has and the RUR071
// has not.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Ktr_Model_Checks.h"
#include "Ktr_Model_Class_Test.h"
#include "sdk/ktr/KTC_Model_Table.h"
#include "sdk/ktr/models/CCameraS071.h"
#include "sdk/ktr/models/CCameraS128.h"

namespace {

using Kind = Journal_Entry::Kind;
using Sim::SimKtrCamera;
using Injection = SimKtrCamera::Frame_Injection;

constexpr uint16_t kMC = 0x071A, kPro = 0x071B, kDed = 0x128F;

// `part` appears in `j` in its order, other entries between.
bool in_order(const Journal& j, const Journal& part) {
  size_t at = 0;
  for (const Journal_Entry& e : j)
    if (at < part.size() && e == part[at]) ++at;
  return at == part.size();
}

// The sensor writes of `j`, in order.
Journal sensor_writes(const Journal& j) { return only(j, Kind::sensor8); }

class Ktr_Rur071_Test : public Ktr_Model_Class_Test {
 protected:
  CCameraS071Scheme& camera_of(uint16_t product, bool init = true) {
    switch (product) {
      case kMC: return make<CCameraS071MC>(product, true, init);
      case kPro: return make<CCameraS071MC_Pro>(product, true, init);
      default: return make<CCameraS128MC_Pro>(product, true, init);
    }
  }
  std::string log;
};

// The controls of the RUR071 (the DED128 adds HighSpeedMode after HardwareBin).
const std::vector<std::string> kControls = {"Gain", "Exposure", "WB_R", "WB_B", "Offset", "BandWidth", "Flip",
                                            "AutoExpMaxGain", "AutoExpMaxExpMS", "AutoExpTargetBrightness",
                                            "HardwareBin", "MonoBin", "Temperature", "CoolPowerPerc", "TargetTemp",
                                            "CoolerOn", "AntiDewHeater"};

std::vector<std::string> with_high_speed(std::vector<std::string> names) {
  names.insert(std::find(names.begin(), names.end(), "MonoBin"), "HighSpeedMode");
  return names;
}

struct Row {
  Model_Row constants;
  int cooler_floor;  // the DAC floor InitCamera gives the cooler; 0: none
  std::array<int8_t, 4> bin3_offsets;
};

const Row kRows[] = {
    {{kMC, "CCameraS071MC", "KTR RUR071MC-Cool", "RUR071MC", true, 4944, 3284, 4.78, 14, 2.82f, {2, 3, 4}, false,
      {8, 20, 240, 65}, 600, 0, 80, 8, 60, 99, 80, 300, 20250, 585, false, 1, kControls},
     60, {-2, 0, -4, -2}},
    {{kPro, "CCameraS071MC_Pro", "KTR RUR071MC Pro", "RUR071MC-Pro", true, 4944, 3284, 4.78, 14, 2.82f, {2, 3, 4},
      false, {8, 20, 240, 65}, 600, 0, 80, 8, 60, 99, 80, 300, 20000, 585, true, 1, kControls},
     40, {-2, 0, -4, -2}},
    {{kDed, "CCameraS128MC_Pro", "KTR DED128MC Pro", "DED128MC-Pro", true, 6032, 4032, 5.97, 14, 4.62f, {2, 3, 4},
      false, {10, 21, 240, 50}, 600, 0, 100, 10, 60, 99, 80, 300, 20000, 706, true, 1, with_high_speed(kControls)},
     0, {0, 2, -3, 2}},
};

TEST_F(Ktr_Rur071_Test, EachRowMakesItsClassWithTheModelsConstants) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.constants.class_name);
    const std::unique_ptr<CCameraBase> camera = expect_row(row.constants);
    ASSERT_NE(camera, nullptr);
    auto& scheme = dynamic_cast<CCameraS071Scheme&>(*camera);
    EXPECT_EQ(scheme.iMinHMAX, row.constants.line_length);
    EXPECT_EQ(scheme.iLinkRate, 43272);  // until the output is set up
    EXPECT_EQ(scheme.Record.StartUp.iCoolerSupply, row.cooler_floor);
    const int8_t* offsets = camera->pBinOffsets.get();
    EXPECT_EQ(std::vector<int8_t>(offsets + 3 * 16, offsets + 3 * 16 + 4),
              std::vector<int8_t>(row.bin3_offsets.begin(), row.bin3_offsets.end()));
    EXPECT_EQ(offsets[3 * 16 + 4], 127);
    EXPECT_EQ(offsets[2 * 16], 127);
  }
}

TEST_F(Ktr_Rur071_Test, StartUpListsTheProsMemoryTestAndTheCooler) {
  for (const Row& r : kRows) {
    const Model_Row& row = r.constants;
    SCOPED_TRACE(row.class_name);
    plug(row.product_id);
    CCameraS071Scheme& camera = camera_of(row.product_id, false);
    const Journal j = heard([&] { ASSERT_TRUE(camera.InitCamera()); });
    Journal list;
    for (const Ktr::Register_Entry& e : camera.Scheme.Startup) list.push_back(S8(e.usRegister, e.usValue));
    EXPECT_EQ(list.size(), row.product_id == kDed ? 41u : 33u);
    const size_t at = find_run(j, list);
    ASSERT_NE(at, std::string::npos) << testing::PrintToString(j);
    EXPECT_EQ(j[at + list.size()].kind, Kind::fpga);  // the FPGA reset
    EXPECT_EQ(j[at + list.size() + 1], Nap(20));
    EXPECT_EQ(camera.iFclk, row.clock);
    EXPECT_TRUE(camera.thrAutoTemp.IsRunning());
    EXPECT_FALSE(camera.bCoolerOn);
    EXPECT_EQ(camera.iXferTimeUs > 0, row.ddr);
    EXPECT_EQ((device->fpga[10] & 0x40) == 0, row.ddr) << "the buffer is bypassed without its switch";
  }
  // Without its memory a Pro is started no further.
  plug(kPro).ddr_ready_after = -1;
  CCameraS071Scheme& without = camera_of(kPro, false);
  Dbg_Capture capture;
  const Journal j = heard([&] { EXPECT_FALSE(without.InitCamera()); });
  EXPECT_NE(capture.take().find("[FPGADDRTest]: DDR ERROR!\n"), std::string::npos);
  EXPECT_TRUE(sensor_writes(Journal(j.begin() + static_cast<std::ptrdiff_t>(find_run(j, {Nap(20)})), j.end())).empty());
}

TEST_F(Ktr_Rur071_Test, GainSplitsIntoAttenuatorsAndTheDigitalGainWithTheWhiteBalance) {
  struct Case {
    uint16_t product;
    int gain, wb_r, wb_b;
    bool bin3;
    int digital, green, red, blue;
  };
  const Case cases[] = {
      {kMC, 0, 50, 50, false, 4, 0, 0, 0},  // unity balance: red and blue as green
      {kMC, 100, 50, 50, false, 4, 2800, 2800, 2800},
      {kMC, 0, 99, 1, false, 4, 0, 2026, 0},  // 1 at gain 0 is negative before the clamp
      {kMC, 100, 60, 99, false, 4, 2800, 3015, 3440},
      {kMC, 240, 60, 99, false, 4, 3836, 3879, 3964},
      {kMC, 600, 60, 99, false, 252, 3836, 3879, 3964},
      {kMC, 200, 60, 99, true, 5, 3579, 3665, 3834},  // the bin 3 readout's analog part ends at 180
      {kMC, 600, 60, 99, true, 255, 3579, 3665, 3834},
      {kDed, 240, 60, 99, false, 4, 3836, 3879, 3964},
      {kDed, 300, 60, 99, false, 7, 3836, 3879, 3964},
      {kDed, 600, 60, 99, true, 252, 3836, 3879, 3964},  // its analog part ends at 240 always
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.product << std::dec << " gain " << c.gain << " wb " << c.wb_r
                                    << "/" << c.wb_b << (c.bin3 ? " bin 3 readout" : ""));
    CCameraS071Scheme& camera = device && device->product_id == c.product ? dynamic_cast<CCameraS071Scheme&>(*model)
                                                                          : camera_of(c.product);
    camera.bHardwareBin = c.bin3;
    camera.iBin = c.bin3 ? 3 : 1;
    const Journal j = heard([&] { camera.SetWB(c.wb_r, c.wb_b, false); ASSERT_TRUE(camera.SetGain(c.gain, false)); });
    EXPECT_EQ(fpga_value(j, 12, 4), c.digital | 128 << 8 | 128 << 16 | int64_t{128} << 24);
    const Journal last(j.end() - 8, j.end());
    if (c.product == kMC) {
      EXPECT_EQ(sensor_writes(last), (Journal{S8(0x230, c.blue & 0xFF), S8(0x231, c.blue >> 8),
                                              S8(0x22C, (c.red << 4) & 0xFF), S8(0x22D, c.red >> 4),
                                              S8(0x232, c.green & 0xFF), S8(0x233, c.green >> 8),
                                              S8(0x22E, c.green & 0xFF), S8(0x22F, c.green >> 8)}));
    } else {
      EXPECT_EQ(sensor_writes(last), (Journal{S8(0x226, c.blue & 0xFF), S8(0x227, c.blue >> 8),
                                              S8(0x222, c.red & 0xFF), S8(0x223, c.red >> 8),
                                              S8(0x228, c.green & 0xFF), S8(0x229, c.green >> 8),
                                              S8(0x224, c.green & 0xFF), S8(0x225, c.green >> 8)}));
    }
  }
  // The balance is clamped to 1-99; the offset goes out high byte first.
  CCameraS071Scheme& camera = camera_of(kMC);
  camera.SetWB(0, 100, false);
  EXPECT_EQ(camera.iWB_R, 1);
  EXPECT_EQ(camera.iWB_B, 99);
  Journal j = heard([&] { EXPECT_TRUE(camera.SetOffset(0x123)); });
  EXPECT_EQ(j, (Journal{S8(0x220, 0x01), S8(0x21F, 0x23)}));
  CCameraS071Scheme& ded = camera_of(kDed);
  j = heard([&] { EXPECT_TRUE(ded.SetOffset(77)); });
  EXPECT_EQ(j, (Journal{S8(0x217, 0x00), S8(0x216, 77)}));
}

TEST_F(Ktr_Rur071_Test, TheStartIsAlignedAndWrittenToTheFpgaAndTheSensor) {
  struct Case {
    uint16_t product;
    int width, height, bin;
    bool hardware_bin;
    int x, y, stored_x, stored_y, fpga_x, sensor_y;
  };
  const Case cases[] = {
      {kMC, 640, 480, 1, false, 7, 3, 4, 2, 12, 60},
      {kMC, 640, 480, 3, false, 17, 9, 12, 8, 20, 66},  // x on multiples of 6 at bin 3
      {kMC, 640, 480, 3, true, 17, 9, 12, 8, 8, 60},    // the FPGA's start a third at the bin 3 readout
      {kMC, 640, 480, 1, false, 5000, 4000, 4304, 2804, 4312, 2862},  // clamped, still aligned
      {kDed, 640, 480, 1, false, 7, 3, 4, 2, 8, 26},
      {kDed, 640, 480, 3, true, 17, 9, 12, 8, 6, 34},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.product << std::dec << " bin " << c.bin << " at " << c.x << ", "
                                    << c.y);
    CCameraS071Scheme& camera = camera_of(c.product);
    ASSERT_TRUE(camera.SetHardwareBin(c.hardware_bin));
    ASSERT_TRUE(camera.SetResolution(c.width, c.height, c.bin, 0));
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetStartPos(c.x, c.y)); });
    EXPECT_EQ(camera.iStartX, c.stored_x);
    EXPECT_EQ(camera.iStartY, c.stored_y);
    EXPECT_EQ(fpga_value(j, 2), c.fpga_x);
    EXPECT_EQ(sensor_writes(j), (Journal{S8(0x208, c.sensor_y & 0xFF), S8(0x209, c.sensor_y >> 8)}));
  }
}

TEST_F(Ktr_Rur071_Test, TheBin3ReadoutIsTheSensorsOnlyAtBin3) {
  CCameraS071Scheme& camera = camera_of(kMC);
  ASSERT_TRUE(camera.SetResolution(640, 480, 2, 0));
  // At another bin the flag is only stored.
  Journal j = heard([&] { EXPECT_TRUE(camera.SetHardwareBin(true)); });
  EXPECT_TRUE(j.empty()) << testing::PrintToString(j);
  EXPECT_FALSE(camera.IsHardwareBinActive());
  EXPECT_EQ(camera.CalcFrameSize(), 1280 * 960);
  EXPECT_EQ(camera.iMinHMAX, 585);

  // Bin 3: the sensor's table, its shortest line, the FPGA's pixel mode 0, no software bin.
  j = heard([&] { ASSERT_TRUE(camera.SetResolution(1648, 1094, 3, 0)); });
  EXPECT_TRUE(camera.IsHardwareBinActive());
  EXPECT_EQ(camera.CalcFrameSize(), 1648 * 1094);
  EXPECT_EQ(camera.BinFactors().iSoftware, 1);
  EXPECT_EQ(camera.iMinHMAX, 310);
  EXPECT_TRUE(in_order(j, {S8(0x200, 0x74), S8(0x201, 0x22), S8(0x20F, 0x60), S8(0x212, 0x06), S8(0x225, 0x30),
                           S8(0x227, 0x18), S8(0x228, 0x03), S8(0x229, 0x14), S8(0x28F, 0x15),
                           S8(0x20A, (1094 + 4) & 0xFF), S8(0x20B, (1094 + 4) >> 8)}))
      << testing::PrintToString(j);
  EXPECT_EQ(fpga_value(j, 4), 1648);
  EXPECT_EQ(fpga_value(j, 8), 1094);
  EXPECT_EQ(fpga_value(j, 6), 1);
  EXPECT_EQ(device->fpga[10] & 0x01, 0);
  ASSERT_TRUE(camera.SetFPSPerc(100, false));
  EXPECT_EQ(camera.usHMAX, 310);
  EXPECT_EQ(camera.iFrameTimeUs, 50503);  // still 3 x 1094 + 17 lines of 15.31 us

  // Leaving it: the window it cannot take is refused, nothing stored.
  for (const auto& [w, h] : {std::array{1646, 1094}, std::array{1648, 1093}}) {
    camera.bHardwareBin = false;
    camera.iRoiWidth = w;
    camera.iRoiHeight = h;
    j = heard([&] { EXPECT_FALSE(camera.SetHardwareBin(true)); });
    EXPECT_TRUE(j.empty());
    EXPECT_FALSE(camera.bHardwareBin);
  }
  camera.bHardwareBin = true;
  camera.iRoiWidth = 1648;
  camera.iRoiHeight = 1094;
  j = heard([&] { EXPECT_TRUE(camera.SetHardwareBin(false)); });
  EXPECT_TRUE(in_order(j, {S8(0x200, 0x04), S8(0x20F, 0x20)}));
  EXPECT_EQ(camera.CalcFrameSize(), 3 * 1648 * 3 * 1094);
  EXPECT_EQ(camera.iMinHMAX, 585);

  // SetResolution's own checks at bin 3 with the flag, and everywhere.
  ASSERT_TRUE(camera.SetHardwareBin(true));
  for (const auto& [w, h, bin] : {std::array{644, 480, 3}, std::array{640, 479, 3}, std::array{642, 480, 2},
                                  std::array{640, 480, 5}, std::array{1650, 480, 3}, std::array{640, 480, 0}}) {
    SCOPED_TRACE(testing::Message() << w << " x " << h << " bin " << bin);
    j = heard([&] { EXPECT_FALSE(camera.SetResolution(w, h, bin, 0)); });
    EXPECT_TRUE(j.empty());
    EXPECT_EQ(camera.iRoiWidth, 1648);
    EXPECT_EQ(camera.iBin, 3);
  }
}

TEST_F(Ktr_Rur071_Test, ExposureFrameLengthAndShutter) {
  struct Case {
    uint16_t product;
    int bandwidth;
    int64_t exposure, stored, vmax, ssh;
    bool long_mode;
  };
  // Full frame at bin 1: the MC's line of 585 clocks at 20.25 MHz (28.89 us) or, at 80 %, of
  // 731 (36.1 us); 3284 + 18 lines a frame.
  const Case cases[] = {
      {kMC, 100, 10000, 10000, 3302, 3302 - 346, false},
      {kMC, 100, 100000, 100000, 3461, 5, false},
      {kMC, 80, 10, 32, 3302, 3302 - 5, false},  // shorter than a line
      {kMC, 100, 3000000000, 2000000000, 0xFFFFFF, 5, true},
      {kPro, 100, 10000, 10000, 3302, 3302 - 341, false},
      // The Pro's FPGA holds a long exposure: frames of the frame time (3301 lines of 29.25 us).
      {kPro, 100, 5000000, 5000000, 3302, 3302 - 3300, true},
      {kDed, 100, 1000000, 1000000, 4056, 4056 - 4054, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.product << std::dec << " " << c.exposure << " us");
    CCameraS071Scheme& camera = camera_of(c.product);
    ASSERT_TRUE(camera.SetResolution(camera.iMaxWidth, camera.iMaxHeight, 1, 0));
    ASSERT_TRUE(camera.SetFPSPerc(c.bandwidth, false));
    Journal j = heard([&] { EXPECT_TRUE(camera.SetExp(c.exposure, false)); });
    EXPECT_EQ(camera.lExpTimeUs.load(), c.stored);
    EXPECT_EQ(camera.bLongExpMode, c.long_mode);
    EXPECT_EQ(fpga_value(j, 16, 3), c.vmax);
    EXPECT_EQ(sensor_value(j, 0x206), c.ssh);
    EXPECT_EQ(camera.iExpReg, c.vmax - c.ssh);
    if (!c.long_mode) continue;
    // Leaving long-exposure mode: bit 6 to the link's inverse, bit 7 cleared.
    j = heard([&] { EXPECT_TRUE(camera.SetExp(10000, false)); });
    EXPECT_FALSE(camera.bLongExpMode);
    EXPECT_EQ(device->fpga[0] & 0xC0, 0);  // a USB 3 link
  }
}

TEST_F(Ktr_Rur071_Test, TheLineLengthFollowsTheLinkWithoutTheBuffer) {
  CCameraS071Scheme& camera = camera_of(kMC);
  ASSERT_TRUE(camera.SetResolution(4944, 3284, 1, 0));
  EXPECT_EQ(camera.iLinkRate, 325643);
  struct Case {
    int asked, stored, line;
  };
  for (const Case& c : {Case{100, 100, 585}, Case{80, 80, 731}, Case{10, 40, 1462}, Case{120, 100, 585}}) {
    SCOPED_TRACE(c.asked);
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetFPSPerc(c.asked, false)); });
    EXPECT_EQ(camera.iBandwidthPerc, c.stored);
    EXPECT_EQ(camera.usHMAX, c.line);
    EXPECT_EQ(fpga_value(j, 19), c.line);
  }
  ASSERT_TRUE(camera.SetFPSPerc(100, false));
  EXPECT_EQ(camera.iFrameTimeUs, 95362);  // 3284 + 17 lines of 28.89 us
  EXPECT_TRUE(camera.SetFPSPerc(50, true));
  EXPECT_EQ(camera.iBandwidthPerc, 80);  // automatic, newly on
  // A 16-bit frame on a USB 2 link at 40 %: 1.33 frames a second allow lines of 4602 clocks.
  camera.bUSB3Host = false;
  ASSERT_TRUE(camera.SetResolution(4944, 3284, 1, 4));
  EXPECT_EQ(camera.iLinkRate, 43272);
  ASSERT_TRUE(camera.SetFPSPerc(40, false));
  EXPECT_EQ(camera.usHMAX, 4602 * 100 / 40);
}

TEST_F(Ktr_Rur071_Test, TheDed128sThreeReadoutTables) {
  CCameraS128MC_Pro& camera = make<CCameraS128MC_Pro>(kDed);
  const auto table = [](const Journal& j) {
    Journal t;
    for (const Journal_Entry& e : sensor_writes(j))
      if (e.address >= 0x201 && e.address <= 0x2A5 && e.address != 0x20A && e.address != 0x20B &&
          e.address != 0x208 && e.address != 0x209 && e.address != 0x206 && e.address != 0x207 &&
          e.address != 0x216 && e.address != 0x217 &&
          !(e.address >= 0x222 && e.address <= 0x229))
        t.push_back(e);
    return t;
  };
  // High speed under 16-bit output only stores the flag.
  ASSERT_TRUE(camera.SetResolution(1000, 800, 1, 4));
  Journal j = heard([&] { EXPECT_TRUE(camera.SetHighSpeedMode(true)); });
  EXPECT_TRUE(j.empty()) << testing::PrintToString(j);
  EXPECT_EQ(camera.iMinHMAX, 706);
  // 8-bit output then takes it.
  j = heard([&] { ASSERT_TRUE(camera.SetResolution(1000, 800, 1, 0)); });
  EXPECT_EQ(camera.iMinHMAX, 514);
  const Journal high = table(j);
  EXPECT_EQ(high.size(), 29u) << testing::PrintToString(high);
  EXPECT_EQ(std::count_if(high.begin(), high.end(), [](const Journal_Entry& e) { return e.address == 0x27C; }), 0);
  EXPECT_EQ(high.front(), S8(0x201, 0xA2));
  EXPECT_EQ(high[3], S8(0x21E, 0x08));
  EXPECT_EQ(high.back(), S8(0x2A5, 0x79));
  EXPECT_EQ(fpga_value(j, 6), 4);
  EXPECT_EQ(device->fpga[10] & 0x01, 0);  // the FPGA's pixel mode 0
  ASSERT_TRUE(camera.StartCapture(false));
  camera.StopCapture();
  EXPECT_TRUE(in_order(since(0), {S8(0x200, 0x14), S8(0x200, 0x01)}));

  // Normal, and the bin 3 readout with rows binned too.
  j = heard([&] { EXPECT_TRUE(camera.SetHighSpeedMode(false)); });
  const Journal normal = table(j);
  EXPECT_EQ(normal.size(), 30u);
  EXPECT_EQ(normal[3], S8(0x21E, 0x48));
  EXPECT_EQ(normal[24], S8(0x27C, 0x01));
  EXPECT_EQ(camera.iMinHMAX, 706);
  ASSERT_TRUE(camera.SetHardwareBin(true));
  j = heard([&] { ASSERT_TRUE(camera.SetResolution(2008, 1344, 3, 0)); });
  const Journal bin3 = table(j);
  EXPECT_EQ(bin3.size(), 30u);
  EXPECT_EQ(bin3[3], S8(0x21E, 0x02));
  EXPECT_EQ(bin3[26], S8(0x283, 0x1F));
  EXPECT_EQ(camera.iMinHMAX, 368);
  EXPECT_EQ(fpga_value(j, 6), 0);
  EXPECT_EQ(camera.usHMAX, 368);  // the buffer takes the sensor at its shortest line
  EXPECT_EQ(camera.iFrameTimeUs, 25152);  // 1344 + 23 lines of 18.4 us
  ASSERT_TRUE(camera.SetHardwareBin(false));
  EXPECT_EQ(camera.iFrameTimeUs, 143141);  // 4032 + 23 lines of 35.3 us
}

TEST_F(Ktr_Rur071_Test, GetImageTakesTheBin3ReadoutAsItComes) {
  plug(kMC).frame_interval_ms = 10;
  CCameraS071Scheme& camera = camera_of(kMC);
  camera.bRawOutput = true;
  ASSERT_TRUE(camera.SetHardwareBin(true));
  for (const bool hardware : {true, false}) {
    SCOPED_TRACE(hardware);
    ASSERT_TRUE(camera.SetHardwareBin(hardware));
    ASSERT_TRUE(camera.SetResolution(64, 48, 3, 0));
    ASSERT_TRUE(camera.StartCapture(false));
    std::vector<uint8_t> out(64 * 48);
    ASSERT_TRUE(camera.GetImage(out.data(), static_cast<int>(out.size()), 5000));
    camera.StopCapture();
    EXPECT_EQ(device->frame_bytes, hardware ? 64 * 48 : 192 * 144);
    if (hardware) {
      const int counter = SimKtrCamera::counter_of(out.data());
      EXPECT_EQ(out, SimKtrCamera::mended_frame(static_cast<uint16_t>(counter), 64 * 48, 64));
    }
  }
}

TEST_F(Ktr_Rur071_Test, TheLongExposureIsHeldByTheFpgaTriggerAndTheSensorsHoldBit) {
  struct Case {
    uint16_t product;
    int hold_line;  // the FPGA's line length during the hold; 0: left (the buffer is on)
    uint8_t mode;   // the sensor's operating mode
  };
  for (const Case& c : {Case{kMC, 292, 0x04}, Case{kPro, 0, 0x04}, Case{kDed, 0, 0x04}}) {
    SCOPED_TRACE(testing::Message() << std::hex << c.product);
    plug(c.product).frame_interval_ms = 10;
    CCameraS071Scheme& camera = camera_of(c.product);
    camera.bRawOutput = true;
    ASSERT_TRUE(camera.SetResolution(64, 48, 1, 0));
    ASSERT_TRUE(camera.SetExp(1000000, false));
    EXPECT_EQ(device->fpga[0] & 0xC0, 0xC0);
    const uint64_t mark = journal_mark();
    Dbg_Capture capture;
    ASSERT_TRUE(camera.StartCapture(true));
    ASSERT_TRUE(eventually([&] { return !camera.IsCapturing(); }));
    log = capture.take();
    const Journal j = since(mark);
    EXPECT_EQ(camera.iExpStatus.load(), KTC_EXP_SUCCESS) << log;
    Journal hold = {FRead(11), F(11, 0x01), Nap(250), S8(0x200, c.mode | 0x02), Nap(50)};
    if (c.hold_line) hold.insert(hold.begin(), F(19, c.hold_line & 0xFF));
    EXPECT_TRUE(in_order(j, hold)) << testing::PrintToString(j);
    EXPECT_TRUE(in_order(j, {S8(0x200, c.mode | 0x02), Nap(600), Nap(100), S8(0x200, c.mode), Nap(10), FRead(11),
                             F(11, 0x00)}))
        << testing::PrintToString(j);
    // Register 25 bit 0 is on over the wait only.
    const size_t begin = find_run(j, {S8(0x200, c.mode | 0x02), Nap(50)});
    const size_t end = find_run(j, {Nap(600)});
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(fpga_value(Journal(j.begin(), j.begin() + static_cast<std::ptrdiff_t>(end)), 25, 1) & 1, 1);
    EXPECT_EQ(fpga_value(j, 25, 1) & 1, 0);
    EXPECT_NE(log.find("[WorkingFunc]: Begin long exp 1000\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[WorkingFunc]: wait:2000\n"), std::string::npos) << log;
  }
}

TEST_F(Ktr_Rur071_Test, TheWorkerStopsTheStreamAfterItsResetAndBeforeItStarts) {
  // The RUR071 sets up first and resets the link just before the stream; the DED128 resets
  // and stops first. Both stop the stream and the sensor between the reset and the start.
  struct Case {
    uint16_t product;
    int settle_ms;
    bool reset_before_begin;
  };
  for (const Case& c : {Case{kMC, 20, false}, Case{kPro, 20, false}, Case{kDed, 50, true}}) {
    SCOPED_TRACE(testing::Message() << std::hex << c.product);
    plug(c.product).frame_interval_ms = 10;
    CCameraS071Scheme& camera = camera_of(c.product);
    camera.bRawOutput = true;
    ASSERT_TRUE(camera.SetResolution(64, 48, 1, 0));
    const int resets = device->resets;
    const uint64_t mark = journal_mark();
    Dbg_Capture capture;
    ASSERT_TRUE(camera.StartCapture(false));
    ASSERT_TRUE(eventually([&] { return device->frames_begun.load() >= 2; }));
    camera.StopCapture();
    log = capture.take();
    EXPECT_EQ(device->resets, resets + 1);
    // Commands, sensor writes and sleeps; the FPGA's run and stop are the stream's own.
    Journal j;
    for (const Journal_Entry& e : since(mark))
      if (e.kind != Kind::fpga && e.kind != Kind::fpga_read) j.push_back(e);
    const Journal start = {Nap(c.settle_ms), Cmd(0xAA), S8(0x200, 0x01), Cmd(0xA9), S8(0x200, 0x04), Nap(10)};
    ASSERT_GE(j.size(), start.size());
    EXPECT_EQ(Journal(j.begin(), j.begin() + static_cast<std::ptrdiff_t>(start.size())), start)
        << testing::PrintToString(j);
    const size_t reset = log.find("[ResetDevice]: ResetDevice\n");
    const size_t begin = log.find("[WorkingFunc]: working thread begin!\n");
    ASSERT_NE(reset, std::string::npos) << log;
    ASSERT_NE(begin, std::string::npos) << log;
    EXPECT_EQ(reset < begin, c.reset_before_begin) << log;
  }
}

TEST_F(Ktr_Rur071_Test, OnlyTheDed128StepsTheBandwidthDownAfterDrops) {
  for (const uint16_t product : {kMC, kDed}) {
    SCOPED_TRACE(testing::Message() << std::hex << product);
    plug(product).frame_interval_ms = 10;
    for (int i = 0; i < 4; ++i) device->frame_script.push_back({Injection::Kind::bad_head});
    CCameraS071Scheme& camera = camera_of(product);
    ASSERT_TRUE(camera.SetResolution(64, 48, 1, 0));
    ASSERT_TRUE(camera.SetFPSPerc(80, true));
    ASSERT_EQ(camera.iBandwidthPerc, 80);
    Dbg_Capture capture;
    ASSERT_TRUE(camera.StartCapture(false));
    ASSERT_TRUE(eventually([&] { return device->frames_begun.load() >= 6; }));
    camera.StopCapture();
    log = capture.take();
    EXPECT_NE(log.find("[WorkingFunc]: drop frames:3\n"), std::string::npos) << log;
    EXPECT_EQ(camera.iBandwidthPerc, product == kDed ? 76 : 80) << log;
    EXPECT_EQ(log.find("BAD delta time") != std::string::npos, product == kDed) << log;
  }
}

}  // namespace
