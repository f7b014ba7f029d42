// The RUD533 model classes as the simulated camera hears them: the common writes and the three
// mode tables with their open rows, the readout values, gain with its range registers, the
// offset, the shutter line's halving, the window start on the 16-column unit of the sensor's
// start register, the store-only high-speed switch, and the DDR switch restarting a capture
// of the uncooled class.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "Ktr_Model_Family_Test.h"
#include "sdk/ktr/models/CCameraS533.h"
#include "support/Log_Capture.h"

namespace {

constexpr uint16_t kMM = 0x533A, kMC = 0x533B, kPro = 0x533F;

class Ktr_Rud533_Test : public Ktr_Model_Family_Test {};

// Checks the tables as data first, then changes readout modes on a simulated camera and looks for
// the same tables in what it heard. Rows without bKnown are collected along the way, so the end of
// the test can show that none of those registers was written.
TEST_F(Ktr_Rud533_Test, TheCommonWritesThenOneOfThreeModeTables) {
  for (const auto* t : {&Ktr::kRud533StartupList[0], &Ktr::kRud533CommonTable[0]}) EXPECT_TRUE(t->bKnown);
  EXPECT_TRUE(Ktr::Is_Complete(Ktr::kRud533StartupList));
  EXPECT_TRUE(Ktr::Is_Complete(Ktr::kRud533CommonTable));
  // The common writes end in a 20 ms pause rather than a register, so the mode table that follows
  // starts only after it.
  EXPECT_EQ(Ktr::kRud533CommonTable.back().usRegister, Ktr::kSleepRegister);
  EXPECT_EQ(Ktr::kRud533CommonTable.back().usValue, 20);
  // Telling rows: (register, normal, hardware bin 2/4, hardware bin 3).
  struct Row {
    int reg, normal, bin2, bin3;
  };
  // The last two rows hold one value in all three tables; the others must change with the readout,
  // so a table picked wrongly shows up.
  const std::vector<Row> telling = {{0x001, 0x40, 0x84, 0x88}, {0x025, 0x0A, 0x04, 0x04}, {0x058, 0x8A, 0x20, 0x20},
                                    {0x061, 0x05, 0x00, 0x00}, {0x513, 0x70, 0x9B, 0x80}, {0x677, 0x77, 0x00, 0x00},
                                    {0xA36, 0x73, 0xAF, 0xC8}, {0x41F, 0x66, 0x66, 0x66}, {0x575, 0x02, 0x02, 0x02}};
  // A set, because a register left open in several tables counts once.
  std::set<int> unknown;
  for (size_t m = 0; m < 3; ++m) {
    const auto& table = Ktr::kRud533ModeTables[m];
    EXPECT_EQ(table.front().usRegister, 0x001);
    EXPECT_EQ(table.back().usRegister, 0x0AE);
    EXPECT_EQ(table.back().usValue, 0x01);
    for (const Row& r : telling) {
      const auto it = std::find_if(table.begin(), table.end(), [&](const auto& e) { return e.usRegister == r.reg; });
      ASSERT_NE(it, table.end()) << r.reg;
      EXPECT_TRUE(it->bKnown);
      // The table index m picks the column: 0 normal, 1 hardware bin 2 or 4, 2 hardware bin 3.
      EXPECT_EQ(it->usValue, (std::array{r.normal, r.bin2, r.bin3}[m])) << r.reg;
    }
    for (const auto& e : table)
      if (!e.bKnown) unknown.insert(e.usRegister);
    // The same list in the same order in all three.
    for (size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i].usRegister, Ktr::kRud533ModeTables[0][i].usRegister);
  }
  EXPECT_EQ(unknown.size(), 74u - 23u);

  // The camera is made inside the recorded call so that its start-up writes land in `all` too; the
  // pointer carries it out of the lambda.
  CCameraS533MM* made = nullptr;
  Journal all = heard([&] { made = &make<CCameraS533MM>(kMM); });
  CCameraS533MM& camera = *made;
  // What one readout is expected to leave behind: the index into kRud533ModeTables, the shortest
  // line, the FPGA's first row and the blank lines. Hardware bin 4 shares all of them with bin 2,
  // and a software bin 2 uses the normal table.
  struct Mode {
    bool hardware_bin;
    int bin;
    size_t table;
    int min_pkg, v_start, extra;
  };
  for (const Mode& m : {Mode{true, 2, 1, 220, 19, 22}, Mode{true, 3, 2, 190, 21, 22}, Mode{true, 4, 1, 220, 19, 22},
                        Mode{false, 2, 0, 330, 33, 40}}) {
    SCOPED_TRACE(testing::Message() << "hardware " << m.hardware_bin << " bin " << m.bin);
    // Back to bin 1 before the flag changes, so each case reaches its bin through the one recorded
    // SetResolution.
    ASSERT_TRUE(camera.SetResolution(640, 480, 1, 0));
    ASSERT_TRUE(camera.SetHardwareBin(m.hardware_bin));
    const Journal j = heard([&] { ASSERT_TRUE(camera.SetResolution(640, 480, m.bin, 0)); });
    all.insert(all.end(), j.begin(), j.end());
    // The mode table is appended to the common one, so the search passes only if it follows
    // directly.
    Journal run = known_heard(Ktr::kRud533CommonTable);
    const Journal table = known_heard(Ktr::kRud533ModeTables[m.table]);
    run.insert(run.end(), table.begin(), table.end());
    EXPECT_NE(find_run(j, run), std::string::npos) << testing::PrintToString(j);
    EXPECT_EQ(camera.iMinHMAX, m.min_pkg);
    EXPECT_EQ(camera.iFPGAVStart, m.v_start);
    EXPECT_EQ(camera.iBlankLines, m.extra);
    EXPECT_EQ(camera.usHMAX, m.min_pkg);  // the DDR buffer's line length
  }
  // `all` holds the start-up and the four recorded mode changes.
  for (const Journal_Entry& e : all) {
    if (e.kind == Journal_Entry::Kind::sensor8) {
      EXPECT_EQ(unknown.count(e.address), 0u) << e.address;
    }
  }
  // The impossible hardware bin: refused, nothing sent.
  const Journal j = heard([&] { EXPECT_FALSE(camera.InitSensorMode(true, 6, false, 0)); });
  EXPECT_TRUE(j.empty());
  // 330 is what the last case, the software bin, left; the refused call must not disturb it.
  EXPECT_EQ(camera.iMinHMAX, 330);
}

// The expected codes fit 4095 x (1 - 10^(-g/200)), with g the gain, less 100 from gain 100 on.
// Past 460, each started 60 moves into the digital step: 461 gives g = 361 - 60 = 301, code 3966
// and step 0x10. Requests outside 0-600 are clamped, not refused.
TEST_F(Ktr_Rud533_Test, GainRangesOffsetAndShutter) {
  CCameraS533MC& camera = make<CCameraS533MC>(kMC);
  struct Case {
    int asked, stored, code, digital, mode, range, low, high;
  };
  for (const Case& c :
       {Case{99, 99, 2785, 0, 0x04, 0x0A, 0x12, 0x12}, Case{100, 100, 0, 0, 0x01, 0x08, 0x12, 0x12},
        Case{279, 279, 3573, 0, 0x05, 0x0A, 0x12, 0x12}, Case{280, 280, 3579, 0, 0x05, 0x0C, 0x21, 0x2B},
        Case{460, 460, 4030, 0, 0x05, 0x0C, 0x21, 0x2B}, Case{461, 461, 3966, 0x10, 0x05, 0x0C, 0x21, 0x2B},
        Case{520, 520, 4030, 0x10, 0x05, 0x0C, 0x21, 0x2B}, Case{521, 521, 3966, 0x20, 0x05, 0x0C, 0x21, 0x2B},
        Case{601, 600, 3992, 0x30, 0x05, 0x0C, 0x21, 0x2B}, Case{-5, 0, 0, 0, 0x00, 0x08, 0x12, 0x12}}) {
    SCOPED_TRACE(c.asked);
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetGain(c.asked, false)); });
    EXPECT_EQ(camera.iGain, c.stored);
    EXPECT_EQ(j,
              (Journal{S8(0x030, c.code & 0xFF), S8(0x031, c.code >> 8), S8(0x03E, c.digital), S8(0x02D, c.mode),
                       S8(0x04D, c.range), S8(0x1C3, c.low), S8(0x1C4, c.low), S8(0x1C5, c.high), S8(0x1C6, c.high)}));
  }
  Journal j = heard([&] { EXPECT_TRUE(camera.SetOffset(100)); });
  // 100 is sent as 1000 (0x03E8), low byte first, to two register pairs.
  EXPECT_EQ(j, (Journal{S8(0x040, 0xE8), S8(0x041, 0x03), S8(0x042, 0xE8), S8(0x043, 0x03)}));

  // Full frame at the DDR buffer's line length: 16.5 us lines, 3048 to the frame.
  ASSERT_TRUE(camera.SetResolution(3008, 3008, 1, 0));
  EXPECT_EQ(camera.iStartX, 0);
  // 3008 rows and 40 blank lines make 3048 lines, and 3048 x 16.5 us = 50292 us.
  EXPECT_EQ(camera.iFrameTimeUs, 50292);
  const int total = 3048;
  const float line = 16.5f;
  // An SHS of 0x101 is written as 0x80.
  j = heard([&] { EXPECT_TRUE(camera.SetExp(static_cast<int64_t>((total - 4 - 0x101) * line) + 1, false)); });
  // The exposure asked is 2787 lines, 45985 us after the cast; the added 1 us keeps the division
  // from dropping to 2786. SHS is then 3048 - 4 - 2787 = 257, and halving loses its odd bit.
  EXPECT_EQ(sensor_value(j, 0x016), 0x80);
  // The stored line count comes from the SHS before halving, so it stays 2787.
  EXPECT_EQ(camera.iExpReg, total - 4 - 0x101);
  // One line short of the frame: SHS 4.
  j = heard([&] { EXPECT_TRUE(camera.SetExp(camera.iFrameTimeUs - 17, false)); });
  // 50275 us is 3046 whole lines, which would put SHS at -2; it is held at 4 and written halved.
  EXPECT_EQ(sensor_value(j, 0x016), 2);
  j = heard([&] { EXPECT_TRUE(camera.SetExp(1000000, false)); });
  EXPECT_TRUE(camera.bLongExpMode);
  // From one second on, the frame length no longer follows the exposure: it covers the frame time
  // plus 10 ms, 60292 / 16.5 = 3654 lines, plus 4.
  EXPECT_EQ(fpga_value(j, 16, 3), static_cast<int>((50292 + 10000) / line) + 4);
  EXPECT_TRUE(camera.SetExp(999999, false));
  EXPECT_FALSE(camera.bLongExpMode);

  // Hardware bin 2: the shutter written whole.
  ASSERT_TRUE(camera.SetHardwareBin(true));
  ASSERT_TRUE(camera.SetResolution(1504, 1504, 2, 0));
  const float bin_line = 11.0f;  // 220
  // The hardware bin counts binned rows and has 22 blank lines instead of 40.
  const int bin_total = 1504 + 22;
  j = heard([&] { EXPECT_TRUE(camera.SetExp(static_cast<int64_t>((bin_total - 4 - 0x101) * bin_line) + 1, false)); });
  EXPECT_EQ(sensor_value(j, 0x016), 0x101);
  EXPECT_FALSE(camera.SetResolution(1504, 1503, 2, 0)) << "odd height under a hardware bin";
  EXPECT_FALSE(camera.SetResolution(3004, 3008, 1, 0)) << "a width off the 8-column grid";
}

TEST_F(Ktr_Rud533_Test, TheWindowStartsOnTheSensorsSixteenColumnUnit) {
  CCameraS533MM& camera = make<CCameraS533MM>(kMM);
  ASSERT_TRUE(camera.SetResolution(640, 480, 1, 0));
  Journal j = heard([&] { EXPECT_TRUE(camera.SetStartPos(21, 11)); });
  // The start register counts sixteens: the image, the dark frame and the hot-pixel map all
  // start at the column it can take.
  EXPECT_EQ(camera.iStartX, 16);
  EXPECT_EQ(camera.iStartY, 10);
  // Column 21 is rounded down to 16, which is one unit of the start register.
  EXPECT_EQ(sensor_value(j, 0x0A6), 1);
  // Row 10 plus 15 in the normal readout; the hardware bin 3 below adds 11 instead.
  EXPECT_EQ(sensor_value(j, 0x006), 25);
  EXPECT_EQ(fpga_value(j, 2), 0);
  // The FPGA's first row is the readout's own 33, not moved by the window.
  EXPECT_EQ(fpga_value(j, 6), 33);

  ASSERT_TRUE(camera.SetHardwareBin(true));
  j = heard([&] { ASSERT_TRUE(camera.SetResolution(640, 480, 3, 0)); });
  EXPECT_EQ(sensor_value(j, 0x008), 485);
  EXPECT_EQ(sensor_value(j, 0x18C), 640);
  EXPECT_EQ(camera.iBlankLines, 22);
  EXPECT_EQ(camera.iMinHMAX, 190);
  j = heard([&] { EXPECT_TRUE(camera.SetStartPos(96, 12)); });
  // Under hardware bin 3 the FPGA takes a third of the column, where the normal readout had 0.
  EXPECT_EQ(fpga_value(j, 2), 96 / 3);
  EXPECT_EQ(sensor_value(j, 0x006), 12 + 11);
  // No high-speed readout: the flag only.
  j = heard([&] { EXPECT_TRUE(camera.SetHighSpeedMode(true)); });
  EXPECT_TRUE(j.empty()) << testing::PrintToString(j);
  EXPECT_TRUE(camera.bHighSpeed);
}

TEST_F(Ktr_Rud533_Test, TheDDRSwitchRestartsTheUncooledClassesCapture) {
  plug(kMM).frame_interval_ms = 10;
  CCameraS533MM& camera = make<CCameraS533MM>(kMM);
  camera.bRawOutput = true;
  ASSERT_TRUE(camera.SetResolution(64, 48, 1, 0));
  // 320 is a multiple of 16, so it is stored unrounded and can be compared after the restart.
  ASSERT_TRUE(camera.SetStartPos(320, 200));
  Dbg_Capture capture;
  ASSERT_TRUE(camera.StartCapture(false));
  ASSERT_TRUE(eventually([&] { return device->frames_begun.load() >= 2; }));
  {
    // The switch is made with csCamera held; the block ends before the waits below, so the lock is
    // not kept while frames are awaited.
    std::scoped_lock lock(camera.csCamera);
    ASSERT_TRUE(camera.EnableDDRBuffer(false));
  }
  EXPECT_FALSE(camera.bDDRBuffer);
  EXPECT_EQ(camera.iStartX, 320);
  // Counted after the switch, so the two further frames show that the stream runs again.
  const int begun = device->frames_begun.load();
  ASSERT_TRUE(eventually([&] { return device->frames_begun.load() >= begun + 2; }));
  std::vector<uint8_t> image(64 * 48);
  EXPECT_TRUE(camera.GetImage(image.data(), static_cast<int>(image.size()), 2000));
  camera.StopCapture();
  // One line from StartCapture and one from the restart: the worker really ended and began anew.
  EXPECT_EQ(count_of(capture.take(), "[WorkingFunc]: working thread begin!\n"), 2u);
  // The cooled class starts the same way, without a supply-model step.
  CCameraS533MC_Pro& pro = make<CCameraS533MC_Pro>(kPro, true, false);
  Journal sensor = known_heard(Ktr::kRud533StartupList);
  const Journal after = known_heard(Ktr::kRud533AfterStartup);
  sensor.insert(sensor.end(), after.begin(), after.end());
  const Journal j = heard([&] { ASSERT_TRUE(pro.InitCamera()); });
  const size_t at = find_run(j, sensor);
  ASSERT_NE(at, std::string::npos) << testing::PrintToString(j);
  // Guards the three entries read past the end of the run.
  ASSERT_LT(at + sensor.size() + 2, j.size());
  EXPECT_EQ(j[at + sensor.size()].address, 0);  // the FPGA reset
  EXPECT_EQ(j[at + sensor.size() + 1], Nap(20));
  EXPECT_EQ(j[at + sensor.size() + 2], Cmd(0xAF));
  EXPECT_EQ(j.back(), S8(0x000, 0x01));
}

}  // namespace
