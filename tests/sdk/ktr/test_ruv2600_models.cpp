// The RUV2600 model classes as the simulated camera hears them: their rows and constants, the
// gain's analog, conversion and digital parts, frame time and shutter with its signed clamp and
// its halving outside the 2 x 2 bin, the mode tables after the start-up list, the window
// starts of the binned readouts, the offset, and the long exposure's sync check and timing.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Ktr_Model_Family_Test.h"
#include "sdk/ktr/KTC_Model_Table.h"
#include "sdk/ktr/models/CCameraS2600.h"
#include "support/Log_Capture.h"

namespace {

// The first id belongs to the mono row and the second to the colour row. Only the row test below
// uses both; the tests of gain, timing, windows and capture run on the mono class alone.
constexpr uint16_t kMM = 0x260E, kMC = 0x260A;

class Ktr_Ruv2600_Test : public Ktr_Model_Family_Test {};

TEST_F(Ktr_Ruv2600_Test, EachRowMakesItsClassWithTheModelsConstants) {
  struct Row {
    uint16_t product_id;
    const char* class_name;
    const char* model_name;
    const char* settings_name;
    bool colour;
  };
  for (const Row& row : {Row{kMM, "CCameraS2600MM_Pro", "KTR RUV2600MM Pro", "RUV2600MM Pro", false},
                         Row{kMC, "CCameraS2600MC_Pro", "KTR RUV2600MC Pro", "RUV2600MC Pro", true}}) {
    SCOPED_TRACE(row.class_name);
    const std::unique_ptr<CCameraBase> camera =
        made_by_row(row.product_id, row.class_name, row.model_name, row.settings_name);
    // An ASSERT leaves the whole test, so a failure on the mono row also skips the colour row. It
    // has to be fatal, because the lines below dereference the pointer.
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(dynamic_cast<CCameraCool*>(camera.get()), nullptr);
    KTCCameraInfo info{};
    camera->GetCameraProperty(&info);
    EXPECT_EQ(info.MaxWidth, 6248);
    EXPECT_EQ(info.MaxHeight, 4176);
    EXPECT_DOUBLE_EQ(info.PixelSizeUm, 3.76);
    EXPECT_EQ(info.BitDepth, 16);
    EXPECT_EQ(info.IsColour, row.colour ? 1 : 0);
    EXPECT_EQ(info.HasST4Port, 0);
    expect_image_types(info, row.colour);
    EXPECT_EQ(std::vector<int>(camera->aiGainOffsetRef, camera->aiGainOffsetRef + 4), (std::vector<int>{10, 10, 100, 50}));
    expect_ranges(*camera, {{KTC_GAIN, 0, 700, 200}, {KTC_OFFSET, 0, 240, 1}});
    EXPECT_FLOAT_EQ(camera->fElecPerADU, 0.768f);
    EXPECT_EQ(camera->iAutoMaxGain, 350);
    // With a clock of 20000 counts per millisecond, 1350 counts make a line of 67.5 us, the unit
    // in which the shutter test further down counts its lines.
    EXPECT_EQ(camera->usHMAX, 1350);
    EXPECT_EQ(camera->iFclk, 20000);
    EXPECT_TRUE(camera->bDDRBuffer);
    EXPECT_TRUE(camera->bHasAntiDewHeater);
    EXPECT_TRUE(camera->bHasHardwareBin);
    EXPECT_EQ(camera->iCoolerDACKind, 1);
    EXPECT_EQ(camera->iHeaterLevels, 2);
    if (row.colour) {
      EXPECT_EQ(camera->iWB_R, 52);
      EXPECT_EQ(camera->iWB_B, 95);
    }
    // Hot pixels of the binned readouts: (column, row) for even and odd positions.
    const int8_t* offsets = camera->pBinOffsets.get();
    EXPECT_EQ(std::vector<int>(offsets + 32, offsets + 36), (std::vector<int>{-8, 0, -8, 0}));
    EXPECT_EQ(std::vector<int>(offsets + 48, offsets + 52), (std::vector<int>{0, -2, -3, -5}));
    // Index 64 is the highest one read, so the table behind pBinOffsets must hold at least 65
    // entries.
    EXPECT_EQ(offsets[64], 127);
  }
}

// The analog codes fit 4095 x (1 - 10^(-g/200)), rounded down, where g is what the other stages
// leave over. From 100 on, the conversion bit takes 100 tenths. Once more than 360 remain, digital
// steps of 60 each add 0x10. So 461 - 100 - 60 = 301 gives 3966 with 0x10, and 700 - 100 - 4 x 60
// = 360 gives 4030 with 0x40. Requests outside 0 to 700 are clamped and still return true.
TEST_F(Ktr_Ruv2600_Test, GainInTenthsOfADecibel) {
  CCameraS2600MM_Pro& camera = make<CCameraS2600MM_Pro>(kMM);
  struct Case {
    int asked, stored, analog, conversion, digital;
  };
  for (const Case& c : {Case{60, 60, 0x7FA, 0, 0x00}, Case{99, 99, 2785, 0, 0x00}, Case{100, 100, 0, 1, 0x00},
                        Case{460, 460, 4030, 1, 0x00}, Case{461, 461, 3966, 1, 0x10}, Case{700, 700, 4030, 1, 0x40},
                        Case{800, 700, 4030, 1, 0x40}, Case{-5, 0, 0, 0, 0x00}}) {
    SCOPED_TRACE(c.asked);
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetGain(c.asked, false)); });
    EXPECT_EQ(camera.iGain, c.stored);
    // The whole journal is compared, so order counts as well: the analog code goes out low byte
    // first to two register pairs, then come the conversion and digital registers. An extra write
    // would fail the test too.
    EXPECT_EQ(j, (Journal{S8(0x030, c.analog & 0xFF), S8(0x031, c.analog >> 8), S8(0x032, c.analog & 0xFF),
                          S8(0x033, c.analog >> 8), S8(0x02F, c.conversion), S8(0x040, c.digital)}));
  }
}

TEST_F(Ktr_Ruv2600_Test, ModeTablesFollowTheStartUpListAndSetTheirTiming) {
  for (const Ktr::Register_Entry& e : Ktr::kRuv2600StartupList) EXPECT_TRUE(e.bKnown);
  const Journal startup = as_heard(Ktr::kRuv2600StartupList);
  CCameraS2600MM_Pro& camera = make<CCameraS2600MM_Pro>(kMM);
  struct Case {
    const char* name;
    bool hardware_bin;
    int bin, width, height;
    size_t table;
    int min_hmax, blank, v_start;
  };
  // Bins 2 and 4 share table 2 in hardware, since bin 4 is the sensor's 2 x 2 readout binned once
  // more afterwards. Software bin 2 stays on table 0 with the full-frame line of 1350 counts.
  for (const Case& c : {Case{"hardware bin 3", true, 3, 520, 348, 3, 250, 24, 23},
                        Case{"hardware bin 2", true, 2, 1560, 1044, 2, 490, 28, 25},
                        Case{"hardware bin 4", true, 4, 1560, 1044, 2, 490, 28, 25},
                        Case{"software bin 2", false, 2, 1560, 1044, 0, 1350, 48, 45}}) {
    SCOPED_TRACE(c.name);
    // Going back to the full frame at bin 1 gives each case the same starting point, so that
    // hardware bin 4 is not entered straight from bin 2, which uses the same table.
    ASSERT_TRUE(camera.SetResolution(6248, 4176, 1, 0));
    ASSERT_TRUE(camera.SetHardwareBin(c.hardware_bin));
    const Journal j = heard([&] { ASSERT_TRUE(camera.SetResolution(c.width, c.height, c.bin, 0)); });
    Journal run = startup;
    const Journal table = as_heard(Ktr::kRuv2600ModeTables[c.table]);
    // The mode table is appended to the start-up list and the two are looked up as one run, which
    // checks their order and not just that both were sent.
    run.insert(run.end(), table.begin(), table.end());
    EXPECT_NE(find_run(j, run), std::string::npos) << testing::PrintToString(j);
    EXPECT_EQ(camera.iMinHMAX, c.min_hmax);
    EXPECT_EQ(camera.iBlankLines, c.blank);
    EXPECT_EQ(fpga_value(j, 6), c.v_start);
  }
}

TEST_F(Ktr_Ruv2600_Test, FrameTimeAndTheShutterWithItsSignedClampAndHalving) {
  CCameraS2600MM_Pro& camera = make<CCameraS2600MM_Pro>(kMM);
  Journal j = heard([&] { ASSERT_TRUE(camera.SetResolution(6248, 4176, 1, 0)); });
  EXPECT_EQ(sensor_value(j, 0x00A), 0x1050);
  EXPECT_EQ(sensor_value(j, 0x1DD), 6272);
  EXPECT_EQ(camera.CalcFrameSize(), 26091648);
  // The frame has 4176 + 48 blank = 4224 lines, and 4224 x 67.5 us = 285120 us.
  EXPECT_EQ(camera.iFrameTimeUs, 285120);
  struct Case {
    int64_t exposure, vmax, shs, written;
  };
  // Lines of 67.5 us, 4224 to the frame.
  for (const Case& c : {Case{10000, 4224, 4223 - 148, (4223 - 148) >> 1}, Case{285120, 4224, 1, 1},
                        Case{285000, 4224, 1, 1}, Case{300000, 4444 + 1, 1, 1}, Case{32, 4224, 4223, 4223 >> 1}}) {
    SCOPED_TRACE(c.exposure);
    j = heard([&] { EXPECT_TRUE(camera.SetExp(c.exposure, false)); });
    EXPECT_EQ(fpga_value(j, 16, 3), c.vmax);
    EXPECT_EQ(sensor_value(j, 0x018), c.written);
    EXPECT_EQ(camera.iExpReg, c.vmax - 1 - c.shs);
  }
  // The Pro's long exposure: frames of the frame time and 5 ms.
  j = heard([&] { EXPECT_TRUE(camera.SetExp(1000000, false)); });
  EXPECT_TRUE(camera.bLongExpMode);
  // 285120 + 5000 = 290120 us, and dividing by 67.5 (times 2 / 135 in whole numbers) gives 4298,
  // plus one line is 4299.
  EXPECT_EQ(fpga_value(j, 16, 3), 290120 * 2 / 135 + 1);
  ASSERT_TRUE(camera.SetExp(10000, false));
  ASSERT_TRUE(camera.SetHighSpeedMode(true));
  // The line count stays at 4224 while the line shrinks to 18.5 us: 4224 x 18.5 = 78144.
  EXPECT_EQ(camera.iFrameTimeUs, 78144);
  // At hardware bin 4 the sensor's 2 x 2 shutter is written whole: lines of 24.5 us.
  ASSERT_TRUE(camera.SetHighSpeedMode(false));
  ASSERT_TRUE(camera.SetHardwareBin(true));
  ASSERT_TRUE(camera.SetResolution(1560, 1044, 4, 4));
  EXPECT_EQ(camera.CalcFrameSize(), 3120 * 2088 * 2);
  j = heard([&] { EXPECT_TRUE(camera.SetExp(10000, false)); });
  // The 2 x 2 readout has 2088 + 28 = 2116 lines and 10000 / 24.5 is 408, so 2115 - 408 = 1707 is
  // expected without the halving.
  EXPECT_EQ(sensor_value(j, 0x018), 2115 - 408);
}

TEST_F(Ktr_Ruv2600_Test, TheWindowStartsOfTheBinnedReadoutsAndTheOffset) {
  CCameraS2600MM_Pro& camera = make<CCameraS2600MM_Pro>(kMM);
  ASSERT_TRUE(camera.SetHardwareBin(true));
  struct Case {
    int width, height, bin, x, y, stored_x, stored_y, fpga_x, sensor_y, cut;
  };
  // The stored column is a multiple of 16, as register 0x0A8 takes it divided by 16: 1607 becomes
  // 1600. Binned readouts also give the FPGA the column divided by the sensor's own bin plus a
  // margin, so bin 4 divides by 2 and 1600 gives 818. At bin 1 the FPGA start stays at 24 and
  // register 0x0A7 is 1.
  for (const Case& c : {Case{776, 520, 4, 1607, 1003, 1600, 1000, 1600 / 2 + 18, 1025, 0},
                        Case{1560, 1044, 2, 1607, 1003, 1600, 1000, 1600 / 2 + 18, 1025, 0},
                        Case{520, 348, 3, 100, 100, 96, 96, 96 / 3 + 11, 96 + 27, 0},
                        Case{520, 348, 1, 100, 101, 96, 100, 24, 125, 1},
                        // Pulled back to the edge, 6248 - 1008 = 5240, then onto the grid
                        // the column register has, so that it and the stored start agree.
                        Case{1008, 348, 1, 6000, 4000, 5232, 3828, 24, 3828 + 25, 1},
                        Case{504, 174, 2, 6000, 4000, 5232, 3828, 5232 / 2 + 18, 3828 + 25, 0}}) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " bin " << c.bin);
    ASSERT_TRUE(camera.SetResolution(c.width, c.height, c.bin, 0));
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetStartPos(c.x, c.y)); });
    EXPECT_EQ(camera.iStartX, c.stored_x);
    EXPECT_EQ(camera.iStartY, c.stored_y);
    EXPECT_EQ(fpga_value(j, 2), c.fpga_x);
    EXPECT_EQ(sensor_value(j, 0x008), c.sensor_y);
    EXPECT_EQ(sensor_value(j, 0x0A7, 1), c.cut);
    // Just the low byte is compared: 5232 >> 4 is 327, or 0x147, of which 0x47 is expected here.
    EXPECT_EQ(sensor_value(j, 0x0A8, 1), (c.stored_x >> 4) & 0xFF);
  }
  EXPECT_FALSE(camera.SetResolution(780, 520, 2, 0)) << "a hardware bin takes widths on multiples of 8 only";
  // Both members of a std::array have one type, so the flag travels as an int and is turned into a
  // bool below. An offset of 240 becomes 240 x 10 = 2400 in software binning and 240 x 6.25 = 1500
  // in the hardware readout.
  for (const auto& [hardware_bin, level] : {std::array{0, 2400}, std::array{1, 1500}}) {
    ASSERT_TRUE(camera.SetHardwareBin(hardware_bin == 1));
    ASSERT_TRUE(camera.SetResolution(520, 348, 2, 0));
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetOffset(240)); });
    EXPECT_EQ(j, (Journal{S8(0x042, level & 0xFF), S8(0x043, level >> 8), S8(0x044, level & 0xFF),
                          S8(0x045, level >> 8)}));
  }
}

TEST_F(Ktr_Ruv2600_Test, ALongExposureWaitsForTheSyncAndEndsTheWorkerWithoutIt) {
  CCameraS2600MM_Pro& camera = make<CCameraS2600MM_Pro>(kMM);
  ASSERT_TRUE(camera.SetResolution(640, 480, 1, 0));
  ASSERT_TRUE(camera.SetExp(1000000, false));
  // In step: one sleep of the exposure less 200 ms between the trigger and its end.
  device->fpga[35] = 0x10;
  uint64_t mark = journal_mark();
  // Waiting for the second frame to begin lets the first exposure run through, so that its sleep
  // of 1000 - 200 = 800 ms is in the journal when it is searched.
  std::string log = capture_until(camera, [&] { return device->frames_begun.load() >= 2; });
  Journal j = since(mark);
  EXPECT_NE(find_run(j, {Nap(800)}), std::string::npos) << testing::PrintToString(j);
  EXPECT_EQ(log.find("EC sync"), std::string::npos) << log;
  EXPECT_EQ(log.find("Long exp:Get one Frame"), std::string::npos);

  // Never in step: five restarts, then the worker ends.
  device->fpga[35] = 0x00;
  // A new mark keeps the entries of the first capture out of the count of 5 ms sleeps below.
  mark = journal_mark();
  {
    Dbg_Capture capture;
    ASSERT_TRUE(camera.StartCapture(false));
    // Nobody stops this capture: the worker has to give up by itself, and IsCapturing turning
    // false is how the test sees that. The log is taken afterwards so that it holds the worker's
    // last lines.
    EXPECT_TRUE(eventually([&] { return !camera.IsCapturing(); }));
    log = capture.take();
  }
  j = since(mark);
  EXPECT_EQ(count_of(log, "[WorkingFunc]: EC sync status:0x"), 5u) << log;
  EXPECT_NE(log.find("[WorkingFunc]: Long exposure EC sync failed.\n"), std::string::npos);
  EXPECT_NE(log.find("[WorkingFunc]: working thread exit!\n"), std::string::npos);
  EXPECT_EQ(log.find("Begin long exp"), std::string::npos);
  int restarts = 0;
  for (const Journal_Entry& e : j)
    if (e == Nap(5)) ++restarts;
  EXPECT_EQ(restarts, 5);
  camera.StopCapture();
}

}  // namespace
