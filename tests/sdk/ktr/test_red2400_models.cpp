// The RED2400IV Eve class as the simulated camera hears it: the common writes and three mode
// tables with their open rows, gain with the conversion-gain switch at 140, the offset, the
// window height in pairs of rows, the FPGA-cut columns of the 2 x 2 bin, bin 3 in software,
// the halved shutter line, the stream's start and stop, and frames of its 2 x 2 bin.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "Ktr_Model_Family_Test.h"
#include "sdk/ktr/models/CCameraS2400.h"
#include "support/Log_Capture.h"

namespace {

// Checks a camera class by the register writes and naps its calls cause on a simulated device. A
// call runs inside heard(), which returns the journal of what the device received meanwhile, and
// the test looks there for a run of entries, one register's value or an exact match. Fields of the
// camera are checked beside the journal, so driver state and hardware state must agree. Flags, bin
// and window carry over between calls, so the order of the setters matters.
constexpr uint16_t kEve = 0x2405;

class Ktr_Red2400_Test : public Ktr_Model_Family_Test {};

TEST_F(Ktr_Red2400_Test, TheCommonWritesThenOneOfThreeModeTables) {
  EXPECT_TRUE(Ktr::Is_Complete(Ktr::kRed2400CommonTable));
  EXPECT_TRUE(Ktr::Is_Complete(Ktr::kRed2400StartupList));
  struct Row {
    int reg, normal, fast, bin;
  };
  const std::vector<Row> telling = {{0x001, 0x29, 0x2A, 0x39}, {0x005, 0x02, 0x02, 0x03}, {0x01C, 0x05, 0x05, 0x03},
                                    {0x042, 0x22, 0x88, 0x88}, {0x453, 0x30, 0x00, 0x00}, {0x72A, 0xE5, 0xE5, 0xF0},
                                    {0x72B, 0x07, 0x07, 0x03}, {0x792, 0x10, 0x10, 0x22}};
  // Collects registers whose value is unknown in at least one table. The eight telling registers
  // must be known in all three, which leaves 63 - 8 = 55.
  std::set<int> unknown;
  for (size_t m = 0; m < 3; ++m) {
    const auto& table = Ktr::kRed2400ModeTables[m];
    EXPECT_EQ(table.front().usRegister, 0x001);
    EXPECT_EQ(table.back().usRegister, 0x79C);
    for (size_t i = 0; i < table.size(); ++i) {
      EXPECT_EQ(table[i].usRegister, Ktr::kRed2400ModeTables[0][i].usRegister);
      if (!table[i].bKnown) unknown.insert(table[i].usRegister);
    }
    for (const Row& r : telling) {
      const auto it = std::find_if(table.begin(), table.end(), [&](const auto& e) { return e.usRegister == r.reg; });
      ASSERT_NE(it, table.end());
      EXPECT_TRUE(it->bKnown);
      EXPECT_EQ(it->usValue, (std::array{r.normal, r.fast, r.bin}[m])) << r.reg;
    }
  }
  EXPECT_EQ(unknown.size(), 63u - 8u);

  // A pointer, because the camera is made inside the lambda so that its start-up writes land in
  // the journal too.
  CCameraS2400MC_Pro* made = nullptr;
  Journal all = heard([&] { made = &make<CCameraS2400MC_Pro>(kEve); });
  CCameraS2400MC_Pro& camera = *made;
  struct Mode {
    const char* name;
    bool hardware_bin, high_speed;
    int bin;
    size_t table;
    int min_pkg, v_start;
  };
  for (const Mode& m :
       {Mode{"hardware bin 2", true, false, 2, 2, 240, 43}, Mode{"hardware bin 4", true, false, 4, 2, 240, 43},
        Mode{"hardware bin 3 in software", true, false, 3, 0, 465, 61}, Mode{"high speed", false, true, 2, 1, 360, 61},
        Mode{"normal", false, false, 2, 0, 465, 61}}) {
    SCOPED_TRACE(m.name);
    ASSERT_TRUE(camera.SetHighSpeedMode(m.high_speed));
    // Going through bin 1 first makes the journaled call below a real change of bin for each mode,
    // with both flags already in place.
    ASSERT_TRUE(camera.SetResolution(640, 480, 1, 0));
    ASSERT_TRUE(camera.SetHardwareBin(m.hardware_bin));
    const Journal j = heard([&] { ASSERT_TRUE(camera.SetResolution(640, 480, m.bin, 0)); });
    all.insert(all.end(), j.begin(), j.end());
    // Joining the two lists before the search proves that the mode table follows the common writes
    // with nothing in between.
    Journal run = known_heard(Ktr::kRed2400CommonTable);
    const Journal table = known_heard(Ktr::kRed2400ModeTables[m.table]);
    run.insert(run.end(), table.begin(), table.end());
    EXPECT_NE(find_run(j, run), std::string::npos) << testing::PrintToString(j);
    EXPECT_EQ(camera.iMinHMAX, m.min_pkg);
    EXPECT_EQ(camera.iFPGAVStart, m.v_start);
    EXPECT_EQ(camera.iBlankLines, 74);
  }
  // The start-up and all five mode changes are searched, so a row without a known value must be
  // skipped, not sent with a placeholder.
  for (const Journal_Entry& e : all) {
    if (e.kind == Journal_Entry::Kind::sensor8) {
      EXPECT_EQ(unknown.count(e.address), 0u) << e.address;
    }
  }
}

TEST_F(Ktr_Red2400_Test, GainOffsetAndTheHalvedShutter) {
  CCameraS2400MC_Pro& camera = make<CCameraS2400MC_Pro>(kEve);
  struct Case {
    int asked, stored, high, code, digital;
  };
  // The codes fit 4095 * (1 - 10^(-g / 200)), cut to a whole number, where g restarts from 0 at
  // gain 140 and drops by 60 for each 0x10 of digital gain. Gain 441 gives g = 301 - 60 = 241 and
  // code 3839; 621 is clamped to 620, so g = 480 - 180 = 300 and the code is 3965 again.
  for (const Case& c : {Case{139, 139, 0, 3268, 0}, Case{140, 140, 1, 0, 0}, Case{440, 440, 1, 3965, 0},
                        Case{441, 441, 1, 3839, 0x10}, Case{621, 620, 1, 3965, 0x30}}) {
    SCOPED_TRACE(c.asked);
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetGain(c.asked, false)); });
    EXPECT_EQ(camera.iGain, c.stored);
    EXPECT_EQ(j, (Journal{S8(0x5E1, c.high), S8(0x03D, c.code & 0xFF), S8(0x03E, c.code >> 8), S8(0x03F, c.code & 0xFF),
                          S8(0x040, c.code >> 8), S8(0x055, c.digital)}));
  }
  Journal j = heard([&] { EXPECT_TRUE(camera.SetOffset(120)); });
  // 120 * 8 = 960 = 0x3C0, low byte first.
  EXPECT_EQ(j, (Journal{S8(0x05C, 0xC0), S8(0x05D, 0x03)}));

  j = heard([&] { ASSERT_TRUE(camera.SetResolution(6072, 4042, 1, 0)); });
  EXPECT_EQ(sensor_value(j, 0x024), 0x7E5);
  EXPECT_EQ(fpga_value(j, 8), 4042);
  // 4042 rows and 74 blank lines.
  EXPECT_EQ(fpga_value(j, 16, 3), 4116);
  const float line = 23.25f;  // 465 clocks
  EXPECT_EQ(camera.iFrameTimeUs, static_cast<int>(4116 * line));
  j = heard([&] { EXPECT_TRUE(camera.SetExp(camera.iFrameTimeUs - 24, false)); });
  // 95673 us is 4114 lines, which would put the shutter at 4116 - 6 - 4114 = -4; it is held at 6
  // and written halved.
  EXPECT_EQ(sensor_value(j, 0x005), 3);  // SHS 6
  EXPECT_EQ(camera.iExpReg, 4116 - 6 - 6);
  // The extra microsecond makes up for the cast, which would otherwise leave just under 3595
  // lines. The shutter line is then 0x203 = 515, and halving drops the odd row: 257 = 0x101.
  j = heard([&] { EXPECT_TRUE(camera.SetExp(static_cast<int64_t>((4116 - 6 - 0x203) * line) + 1, false)); });
  EXPECT_EQ(sensor_value(j, 0x005), 0x101);
  const int frame = camera.iFrameTimeUs;
  j = heard([&] { EXPECT_TRUE(camera.SetExp(1000000, false)); });
  EXPECT_TRUE(camera.bLongExpMode);
  // The frame is not stretched to the full second: (95697 + 10000) / 23.25 gives 4546 lines, plus
  // 6.
  EXPECT_EQ(fpga_value(j, 16, 3), static_cast<int>((frame + 10000) / line) + 6);
  ASSERT_TRUE(camera.SetExp(10000, false));
}

TEST_F(Ktr_Red2400_Test, TheTwoByTwoBinsWindowAndBinThreeInSoftware) {
  CCameraS2400MC_Pro& camera = make<CCameraS2400MC_Pro>(kEve);
  ASSERT_TRUE(camera.SetHardwareBin(true));
  Journal j = heard([&] { ASSERT_TRUE(camera.SetResolution(3032, 2020, 2, 0)); });
  // 2020 / 2 + 7, where the unbinned window above had no extra pairs.
  EXPECT_EQ(sensor_value(j, 0x024), 1017);
  EXPECT_EQ(camera.iFPGAVStart, 43);
  EXPECT_EQ(camera.iMinHMAX, 240);
  EXPECT_EQ(camera.CalcFrameSize(), 3032 * 2020);
  ASSERT_TRUE(camera.SetResolution(1520, 1010, 2, 0));
  j = heard([&] { EXPECT_TRUE(camera.SetStartPos(6, 11)); });
  EXPECT_EQ(camera.iStartX, 4);
  EXPECT_EQ(camera.iStartY, 10);
  EXPECT_EQ(fpga_value(j, 2), 4 / 2 + 4);
  EXPECT_EQ(sensor_value(j, 0x022), 10 + 61);
  // 3036 * 2 is the full 6072 columns, so the grid alone refuses it: 3036 leaves 4 over when
  // divided by 8.
  EXPECT_FALSE(camera.SetResolution(3036, 2020, 2, 0)) << "width off the 8-column grid";
  // Bin 3: the flag is stored, the sensor reads normally and GetImage bins.
  ASSERT_TRUE(camera.SetResolution(640, 480, 3, 0));
  EXPECT_EQ(camera.iMinHMAX, 465);
  // The device sends the unbinned window, three times the size each way.
  EXPECT_EQ(camera.CalcFrameSize(), 1920 * 1440);
  ASSERT_TRUE(camera.SetResolution(640, 480, 1, 0));
  j = heard([&] { EXPECT_TRUE(camera.SetHardwareBin(false)); });
  EXPECT_TRUE(j.empty());
  j = heard([&] { EXPECT_TRUE(camera.SetStartPos(6, 11)); });
  EXPECT_EQ(fpga_value(j, 2), 4 + 4);
  EXPECT_EQ(sensor_value(j, 0x022), 10 + 59);
}

TEST_F(Ktr_Red2400_Test, TheStreamStartsAndStopsThroughItsControlRegistersAndDeliversBinnedFrames) {
  plug(kEve).frame_interval_ms = 10;
  CCameraS2400MC_Pro* made = nullptr;
  Journal j = heard([&] { made = &make<CCameraS2400MC_Pro>(kEve); });
  CCameraS2400MC_Pro& camera = *made;
  EXPECT_NE(find_run(j, known_heard(Ktr::kRed2400StartupList)), std::string::npos);
  const Journal stop = {S8(0x0CA, 0), Nap(5), S8(0x0C5, 3), S8(0x0C6, 1), S8(0x000, 5)};
  EXPECT_NE(find_run(j, stop), std::string::npos) << testing::PrintToString(j);
  ASSERT_TRUE(camera.SetHardwareBin(true));
  ASSERT_TRUE(camera.SetResolution(64, 48, 2, 0));
  // Taken after construction, which already sent the stop sequence; the one found below must come
  // from StopCapture.
  const uint64_t mark = journal_mark();
  ASSERT_TRUE(camera.StartCapture(false));
  std::vector<uint8_t> image(64 * 48);
  EXPECT_TRUE(camera.GetImage(image.data(), static_cast<int>(image.size()), 2000));
  camera.StopCapture();
  j = since(mark);
  const Journal start = {S8(0x000, 4), Nap(15), S8(0x0C5, 0), S8(0x0C6, 0), S8(0x0CA, 1), Nap(5)};
  EXPECT_NE(find_run(j, start), std::string::npos) << testing::PrintToString(j);
  EXPECT_NE(find_run(j, stop), std::string::npos);
  // The frame arrives already binned, one byte per output pixel.
  EXPECT_EQ(device->frame_bytes, 64 * 48);
}

}  // namespace
