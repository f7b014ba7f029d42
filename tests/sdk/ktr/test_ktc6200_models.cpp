// The KTC6200, VED461ID Ozi and VOR411OV Eda model classes as the simulated camera hears them:
// the start-up list and the four mode tables with their rows the maker's data leaves open, the
// per-camera readout values, gain in 0.1 dB, the offset under a hardware bin, the shutter
// line's halving, the window start in 16-column units (capped and widened on the larger
// sensors), bandwidth floors, the long path's frame, the sensor sleep, refused input, and a
// running capture stopped and restarted around a readout change.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Ktr_Model_Family_Test.h"
#include "sdk/ktr/models/CCameraS461.h"
#include "sdk/ktr/models/CCameraS6200.h"
#include "support/Log_Capture.h"

namespace {

// Product ids handed to plug and make to pick the simulated camera. k461 and k411 also sit in the
// case rows further down, where they decide which class a case builds.
constexpr uint16_t kMM = 0x620B, kMC = 0x620A, k461 = 0x461E, k411 = 0x411E;

// Adds two helpers to the shared model fixture. Together they answer one question: did the driver
// send a value for a register whose table row is marked as not known? The first gathers those
// registers, the second counts the writes that reached them in a recorded journal.
class Ktr_Ktc6200_Test : public Ktr_Model_Family_Test {
 protected:
  // The registers of the rows of `tables` whose values are not known.
  static std::set<int> unknown_registers(std::initializer_list<std::span<const Ktr::Register_Entry>> tables) {
    // The rows of the tables passed in are merged into one set. A register marked unknown in one
    // table therefore counts as unknown for every mode, even if another table or the start-up list
    // were to give it a value.
    std::set<int> regs;
    for (const auto& t : tables)
      for (const Ktr::Register_Entry& e : t)
        if (!e.bKnown) regs.insert(e.usRegister);
    return regs;
  }
  static size_t writes_to(const Journal& j, const std::set<int>& regs) {
    // Journal entries of other kinds are skipped, since an FPGA register may carry the same number
    // as a sensor register and must not be counted here.
    size_t n = 0;
    for (const Journal_Entry& e : j)
      if (e.kind == Journal_Entry::Kind::sensor8 && regs.count(e.address)) ++n;
    return n;
  }
};

TEST_F(Ktr_Ktc6200_Test, TheModeTablesKeepTheirListAndTellingRowsAndNoUnknownValueIsSent) {
  for (const Ktr::Register_Entry& e : Ktr::kKtc6200InitTable) EXPECT_TRUE(e.bKnown);
  // Row 2 holds kSleepRegister where other rows hold a register address, with 10 as its value. Its
  // place in the list is checked because moving it would shift the pause relative to the writes
  // around it.
  EXPECT_EQ(Ktr::kKtc6200InitTable[2].usRegister, Ktr::kSleepRegister);
  EXPECT_EQ(Ktr::kKtc6200InitTable[2].usValue, 10);
  EXPECT_EQ(Ktr::kKtc6200InitTable.back().usRegister, 0x121);
  struct Table {
    const char* name;
    std::span<const Ktr::Register_Entry> table;
    size_t size;
    // Expected values of the first six rows, in the order of the registers named here.
    std::vector<int> lead;   // 0x001, 0x006, 0x016, 0x028, 0x067, 0x0A9
    std::vector<int> words;  // 0xA80-0xA87 as four 16-bit values
  };
  // The bin 2/4 and high speed tables share these four words, while the bin 3 and normal tables
  // have their own.
  const std::vector<int> fast = {0x0261, 0x02E5, 0x0477, 0x0539};
  for (const Table& t :
       {Table{"bin 2/4", Ktr::kKtc6200Bin2Table, 77, {0x85, 0x1D, 0x02, 0x04, 0x00, 0x02}, fast},
        Table{"bin 3",
              Ktr::kKtc6200Bin3Table,
              77,
              {0x89, 0x27, 0x03, 0x04, 0x00, 0x02},
              {0x0262, 0x02E6, 0x0478, 0x053A}},
        Table{"high speed", Ktr::kKtc6200HighSpeedTable, 77, {0x80, 0x1D, 0x02, 0x0A, 0x00, 0x02}, fast},
        Table{"normal",
              Ktr::kKtc6200NormalTable,
              76,
              {0x00, 0x1D, 0x02, 0x0A, 0x30, 0x00},
              {0x0281, 0x078D, 0x09D1, 0x115F}}}) {
    SCOPED_TRACE(t.name);
    // A fatal check, because the lines below index the span up to row 75 or 76 and a shorter table
    // would be read past its end.
    ASSERT_EQ(t.table.size(), t.size);
    const std::vector<int> lead_regs = {0x001, 0x006, 0x016, 0x028, 0x067, 0x0A9};
    for (size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(t.table[i].usRegister, lead_regs[i]);
      EXPECT_EQ(t.table[i].usValue, t.lead[i]);
      EXPECT_TRUE(t.table[i].bKnown);
    }
    // 0x0CC through 0x68A: the maker's values, not known here.
    EXPECT_EQ(t.table[6].usRegister, 0x0CC);
    EXPECT_EQ(t.table[66].usRegister, 0x68A);
    for (size_t i = 6; i <= 66; ++i) EXPECT_FALSE(t.table[i].bKnown) << i;
    // Each word takes two rows, low byte first. For 0x0261 row 67 (0xA80) holds 0x61 and row 68
    // holds 0x02, and 0x61 | 0x02 << 8 gives the word back; the shift binds tighter than the or.
    for (size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(t.table[67 + 2 * k].usRegister, 0xA80 + 2 * k);
      EXPECT_EQ(t.table[67 + 2 * k].usValue | t.table[68 + 2 * k].usValue << 8, t.words[k]);
    }
    EXPECT_EQ(t.table[75].usRegister, 0xA88);
    EXPECT_EQ(t.table[75].usValue, 0x03);
    // The normal table is one row shorter: it ends at 0xA88 and has no row for 0xA96.
    if (t.size == 77) {
      EXPECT_EQ(t.table[76].usRegister, 0xA96);
      EXPECT_EQ(t.table[76].usValue, 0x01);
    }
  }

  // Each readout mode: the start-up list, then the known rows of its table; nothing unknown.
  const std::set<int> unknown = unknown_registers(
      {Ktr::kKtc6200NormalTable, Ktr::kKtc6200HighSpeedTable, Ktr::kKtc6200Bin2Table, Ktr::kKtc6200Bin3Table});
  // Collects the writes heard while the camera is made and during the last SetResolution of each
  // mode, for the single check against unknown registers at the end. The camera is made inside
  // heard, so a pointer carries it out of the lambda.
  Journal all;
  CCameraS6200MM_Pro* made = nullptr;
  all = heard([&] { made = &make<CCameraS6200MM_Pro>(kMM); });
  CCameraS6200MM_Pro& camera = *made;
  struct Mode {
    const char* name;
    bool hardware_bin, high_speed;
    int bin;
    std::span<const Ktr::Register_Entry> table;
    // Compared in turn with iMinHMAX, iBlankLines, iFPGAVStart and iFPGAHStart, the values the
    // other tests build their line times, frame lengths and window starts from.
    int min_pkg, extra, v_start, h_start;
  };
  for (const Mode& m : {Mode{"hardware bin 2", true, false, 2, Ktr::kKtc6200Bin2Table, 625, 32, 29, 16},
                        Mode{"hardware bin 3", true, false, 3, Ktr::kKtc6200Bin3Table, 330, 30, 27, 16},
                        Mode{"hardware bin 4", true, false, 4, Ktr::kKtc6200Bin2Table, 625, 32, 29, 16},
                        Mode{"high speed", false, true, 1, Ktr::kKtc6200HighSpeedTable, 630, 52, 49, 24},
                        Mode{"normal", false, false, 1, Ktr::kKtc6200NormalTable, 1515, 52, 49, 24}}) {
    SCOPED_TRACE(m.name);
    // Going back to bin 1 before every mode means that a binned mode is always entered by a change
    // of bin. Without it, bin 4 could follow a mode that already uses the same table, and the
    // table might not be sent again.
    ASSERT_TRUE(camera.SetHighSpeedMode(m.high_speed));
    ASSERT_TRUE(camera.SetResolution(960, 720, 1, 0));
    ASSERT_TRUE(camera.SetHardwareBin(m.hardware_bin));
    const Journal j = heard([&] { ASSERT_TRUE(camera.SetResolution(960, 720, m.bin, 0)); });
    all.insert(all.end(), j.begin(), j.end());
    // The expected run is the start-up list followed directly by the known rows of the mode's
    // table, so a write slipped in between the two would fail the search.
    Journal run = known_heard(Ktr::kKtc6200InitTable);
    const Journal table = known_heard(m.table);
    run.insert(run.end(), table.begin(), table.end());
    // At bin 1 the recorded call asks for the size and bin already set a few lines above, so no
    // table is demanded of it; the readout values below are still compared.
    if (m.bin != 1) {
      EXPECT_NE(find_run(j, run), std::string::npos) << testing::PrintToString(j);
    }
    EXPECT_EQ(camera.iMinHMAX, m.min_pkg);
    EXPECT_EQ(camera.iBlankLines, m.extra);
    EXPECT_EQ(camera.iFPGAVStart, m.v_start);
    EXPECT_EQ(camera.iFPGAHStart, m.h_start);
    // With the DDR buffer the line length is the mode's shortest.
    EXPECT_EQ(camera.usHMAX, m.min_pkg);
  }
  EXPECT_EQ(writes_to(all, unknown), 0u);
}

TEST_F(Ktr_Ktc6200_Test, InitCameraSendsTheStartUpListAndEndsInStandby) {
  CCameraS6200MC_Pro& camera = make<CCameraS6200MC_Pro>(kMC, true, false);
  // Start-up list plus the six fixed writes that must follow it, joined into one run so that their
  // order and the absence of anything in between are checked together.
  Journal sensor = known_heard(Ktr::kKtc6200InitTable);
  for (const Journal_Entry& e :
       {S8(0x002, 0x10), S8(0x005, 1), S8(0x0A5, 1), S8(0x187, 4), S8(0x046, 0x0F), S8(0x04F, 0x08)})
    sensor.push_back(e);
  const Journal j = heard([&] { ASSERT_TRUE(camera.InitCamera()); });
  const size_t at = find_run(j, sensor);
  ASSERT_NE(at, std::string::npos) << testing::PrintToString(j);
  EXPECT_EQ(j[at - 1], Nap(10));
  // The search starts at the sensor run, so the 20 ms pause and the 0xAF command must come after
  // it and an earlier pair would not satisfy the test.
  EXPECT_NE(find_run(j, {Nap(20), Cmd(0xAF)}, at), std::string::npos);
  // The stream stop last: FPGA, 0x19E = 5, the standby bit set by read-modify-write.
  ASSERT_GE(j.size(), 3u);
  // Third from the end, with the last entry being the write that puts the FPGA in standby. The
  // entry between the two is left unchecked.
  EXPECT_EQ(j[j.size() - 3], S8(0x19E, 5));
  EXPECT_EQ(j.back().address, 0x000);
  // Bit 0 alone is compared, because the remaining bits are carried over from whatever was read.
  EXPECT_EQ(j.back().value & 1, 1);
}

TEST_F(Ktr_Ktc6200_Test, GainInTenthsOfADecibelWithItsRangeRegisters) {
  struct Case {
    // The expected codes fit 4095 * (1 - 10^(-dB / 20)), cut to a whole number, where dB is what
    // remains after the 10 dB of an odd mode value and 6 dB for each digital step. For 461: 46.1 -
    // 10 - 6 = 30.1 dB gives 3966. For 700: 70 - 10 - 4 * 6 = 36.0 dB gives 4030, the same code as
    // 460 with no digital step.
    int asked, stored, code, digital, mode, range, level, level2;
  };
  CCameraS6200MM_Pro& camera = make<CCameraS6200MM_Pro>(kMM);
  // The cases sit in pairs on the switching points: 59/60 and 99/100 for the mode, 460/461 for the
  // first digital step, 700/701 for the upper limit. At 100 the mode takes over the whole 10 dB,
  // so the code falls back to 0. Values outside the range are clamped and still return true.
  for (const Case& c : {Case{59, 59, 2018, 0x00, 0, 8, 0x11, 0x11}, Case{60, 60, 2042, 0x00, 4, 10, 0x11, 0x11},
                        Case{99, 99, 2785, 0x00, 4, 10, 0x11, 0x11}, Case{100, 100, 0, 0x00, 1, 8, 0x11, 0x11},
                        Case{160, 160, 2042, 0x00, 5, 10, 0x11, 0x11}, Case{280, 280, 3579, 0x00, 5, 12, 0x23, 0x2D},
                        Case{460, 460, 4030, 0x00, 5, 12, 0x23, 0x2D}, Case{461, 461, 3966, 0x10, 5, 12, 0x23, 0x2D},
                        Case{700, 700, 4030, 0x40, 5, 12, 0x23, 0x2D}, Case{701, 700, 4030, 0x40, 5, 12, 0x23, 0x2D},
                        Case{-5, 0, 0, 0x00, 0, 8, 0x11, 0x11}}) {
    SCOPED_TRACE(c.asked);
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetGain(c.asked, false)); });
    EXPECT_EQ(camera.iGain, c.stored);
    // Comparing the whole journal fixes the order and rules out further writes. The gain code goes
    // out twice, low byte first, to 0x02E/0x02F and again to 0x030/0x031; the digital step sits in
    // the upper four bits of 0x03E.
    EXPECT_EQ(j, (Journal{S8(0x02D, c.mode), S8(0x04D, c.range), S8(0x3A2, 0x07), S8(0x3A3, 0x11), S8(0x3A4, c.level),
                          S8(0x3A5, c.level2), S8(0x3A6, c.level2), S8(0x02E, c.code & 0xFF), S8(0x02F, c.code >> 8),
                          S8(0x030, c.code & 0xFF), S8(0x031, c.code >> 8), S8(0x03E, c.digital)}));
  }
  // The larger sensors stop at 600: three digital steps over 32.0 dB.
  CCameraS461MM_Pro& ozi = make<CCameraS461MM_Pro>(k461);
  const Journal j = heard([&] { EXPECT_TRUE(ozi.SetGain(601, false)); });
  EXPECT_EQ(ozi.iGain, 600);
  // 60.0 dB less 10 dB for the mode and 3 * 6 dB of digital gain leaves 32.0 dB, and 4095 * (1 -
  // 10^(-1.6)) is 3992. The call without a third argument joins two registers; with 1 it reads a
  // single one.
  EXPECT_EQ(sensor_value(j, 0x02E), 3992);
  EXPECT_EQ(sensor_value(j, 0x03E, 1), 0x30);
}

TEST_F(Ktr_Ktc6200_Test, OffsetAndTheShutterLineByReadout) {
  CCameraS6200MM_Pro& camera = make<CCameraS6200MM_Pro>(kMM);
  ASSERT_TRUE(camera.SetResolution(1920, 1080, 1, 0));
  Journal j = heard([&] { EXPECT_TRUE(camera.SetOffset(20)); });
  // At bin 1 an offset step is worth ten units of black level, so 20 becomes 200, and the same
  // 16-bit value goes to both register pairs.
  EXPECT_EQ(j, (Journal{S8(0x040, 200), S8(0x041, 0), S8(0x042, 200), S8(0x043, 0)}));
  // Lines of 75.75 us (the DDR buffer's 1515), 1132 to the frame.
  struct Case {
    int64_t exposure;
    // shs is the line where the shutter opens before halving; written is what reaches 0x016, half
    // of shs but not less than 3.
    int shs, written;
  };
  // The exposure is cut to whole lines: 77950 / 75.75 gives 1029, and 1132 - 3 - 1029 = 100,
  // written as 50. For 85145 shs is 5, whose half is raised to 3. 85740 gives 1131 lines, which
  // would make shs -2, so shs is held at 3. That exposure still lies just inside the 85749 us
  // frame.
  for (const Case& c : {Case{77950, 100, 50}, Case{85145, 5, 3}, Case{85220, 4, 3}, Case{85740, 3, 3}}) {
    SCOPED_TRACE(c.exposure);
    j = heard([&] { EXPECT_TRUE(camera.SetExp(c.exposure, false)); });
    EXPECT_EQ(fpga_value(j, 16, 3), 1132);
    EXPECT_EQ(sensor_value(j, 0x016), c.written);
    EXPECT_EQ(camera.iExpReg, 1132 - 3 - c.shs);
  }
  EXPECT_FALSE(camera.bLongExpMode);
  // One microsecond short of a second still takes the short path, which together with the next
  // call pins the switch at exactly 1000000 us.
  j = heard([&] { EXPECT_TRUE(camera.SetExp(999999, false)); });
  EXPECT_FALSE(camera.bLongExpMode);
  // The long path: the sensor frame 10 ms longer than the readout's, whatever the exposure.
  Dbg_Capture capture;
  j = heard([&] { EXPECT_TRUE(camera.SetExp(1000000, false)); });
  EXPECT_TRUE(camera.bLongExpMode);
  EXPECT_NE(capture.take().find("[SetExp]: -----Enter long exp mode\n"), std::string::npos);
  const int frame = camera.iFrameTimeUs;
  EXPECT_EQ(frame, 85749);
  // The frame is (85749 + 10000) / 75.75 = 1264 whole lines plus 20, so 1284. The requested second
  // does not enter into it, and the shutter line is the fixed 10.
  EXPECT_EQ(fpga_value(j, 16, 3), static_cast<int>((frame + 10000) / 75.75f) + 20);
  EXPECT_EQ(sensor_value(j, 0x016), 10);
  // An exposure below the 32 us minimum is raised to it and not refused.
  EXPECT_TRUE(camera.SetExp(31, false));
  EXPECT_EQ(camera.lExpTimeUs.load(), 32);

  // Hardware bin 2: lines of 31.25 us, 1112 to the frame; the shutter written whole, and
  // the black level scaled to the binned sum.
  ASSERT_TRUE(camera.SetHardwareBin(true));
  ASSERT_TRUE(camera.SetResolution(1920, 1080, 2, 0));
  j = heard([&] { EXPECT_TRUE(camera.SetExp(31532, false)); });
  // 31532 / 31.25 gives 1009 lines and 1112 - 3 - 1009 = 100. The same shs at bin 1 was written as
  // 50, so this catches a halving applied in the wrong readout.
  EXPECT_EQ(sensor_value(j, 0x016), 100);
  j = heard([&] { EXPECT_TRUE(camera.SetOffset(20)); });
  // The same offset of 20 gave 200 at bin 1, so a changed readout needs the offset worked out
  // again although the stored setting has not moved.
  EXPECT_EQ(sensor_value(j, 0x040), 125);
  EXPECT_EQ(sensor_value(j, 0x042), 125);
}

TEST_F(Ktr_Ktc6200_Test, TheWindowStartsInSixteenColumnUnits) {
  CCameraS6200MM_Pro& camera = make<CCameraS6200MM_Pro>(kMM);
  // At full size 0x008 holds the 6388 rows unchanged, while the width in 0x18C is 24 columns more
  // than the image, 9576 + 24 = 9600.
  Journal j = heard([&] { ASSERT_TRUE(camera.SetResolution(9576, 6388, 1, 0)); });
  EXPECT_EQ(camera.iStartX, 0);
  EXPECT_EQ(camera.iStartY, 0);
  EXPECT_EQ(sensor_value(j, 0x008), 6388);
  EXPECT_EQ(sensor_value(j, 0x18C), 9600);
  EXPECT_EQ(sensor_value(j, 0x187, 1), 4);
  ASSERT_TRUE(camera.SetResolution(1920, 1080, 1, 0));
  // The column is cut down to a multiple of 16 and sent as 96 / 16 = 6. The row becomes 100 and
  // goes out as 100 + 25 = 125. At bin 1 the sensor does the column shift, so the FPGA start stays
  // at its base of 24.
  j = heard([&] { EXPECT_TRUE(camera.SetStartPos(100, 101)); });
  EXPECT_EQ(camera.iStartX, 96);
  EXPECT_EQ(camera.iStartY, 100);
  EXPECT_EQ(sensor_value(j, 0x0A6, 1), 6);
  EXPECT_EQ(sensor_value(j, 0x0A7, 1), 0);
  EXPECT_EQ(sensor_value(j, 0x0A5, 1), 1);
  EXPECT_EQ(sensor_value(j, 0x006), 125);
  EXPECT_EQ(fpga_value(j, 2), 24);
  EXPECT_EQ(fpga_value(j, 6), 49);
  // Pulled back to the right edge (9576 - 1920 = 7656), then onto the 16-column grid.
  j = heard([&] { EXPECT_TRUE(camera.SetStartPos(9000, 0)); });
  EXPECT_EQ(camera.iStartX, 7648);
  // 7648 / 16 is 478, too large for one byte; 0x0A6 takes the low eight bits.
  EXPECT_EQ(sensor_value(j, 0x0A6, 1), (7648 >> 4) & 0xFF);

  ASSERT_TRUE(camera.SetHardwareBin(true));
  ASSERT_TRUE(camera.SetResolution(640, 480, 3, 0));
  // Under a hardware bin the column start moves to the FPGA, counted in binned columns: 96 / 3 +
  // 16 = 48. The row start is kept in unbinned rows, cut from 101 to 96 here, and 27 is added for
  // 0x006.
  j = heard([&] { EXPECT_TRUE(camera.SetStartPos(100, 101)); });
  EXPECT_EQ(camera.iStartY, 96);
  EXPECT_EQ(fpga_value(j, 2), 96 / 3 + 16);
  EXPECT_EQ(sensor_value(j, 0x0A5, 1), 0);
  EXPECT_EQ(sensor_value(j, 0x006), 96 + 27);
  j = heard([&] { ASSERT_TRUE(camera.SetResolution(640, 480, 3, 0)); });
  EXPECT_EQ(sensor_value(j, 0x187, 1), 0);
  // With hardware bin 3 the register counts binned rows, 480 plus 2, and not the 1440 rows they
  // cover.
  EXPECT_EQ(sensor_value(j, 0x008), 482);
}

TEST_F(Ktr_Ktc6200_Test, RefusedInputWritesAndChangesNothing) {
  CCameraS6200MM_Pro& camera = make<CCameraS6200MM_Pro>(kMM);
  // Sets the known state every refusal must leave behind: 1920 x 1080 at bin 2 with the hardware
  // bin on.
  ASSERT_TRUE(camera.SetResolution(1920, 1080, 2, 0));
  ASSERT_TRUE(camera.SetHardwareBin(true));
  struct Case {
    const char* name;
    int width, height, bin, type;
  };
  // Each case aims at one rule. 481 * 2 is even and 644 * 2 is a multiple of 8, so those two fail
  // only because a hardware bin applies the rules to the binned size. 9570 fits the sensor but is
  // not a multiple of 8. 4792 * 2 = 9584 is 8 columns wider than the 9576 available.
  for (const Case& c : {Case{"odd height x bin", 640, 481, 1, 0}, Case{"width not on 8", 9570, 6388, 1, 0},
                        Case{"hardware bin, odd height", 640, 481, 2, 0},
                        Case{"hardware bin, width on 4", 644, 480, 2, 0}, Case{"image type 5", 640, 480, 1, 5},
                        Case{"wider than the sensor", 4792, 480, 2, 0}, Case{"bin 5", 64, 48, 5, 0}}) {
    SCOPED_TRACE(c.name);
    const Journal j = heard([&] { EXPECT_FALSE(camera.SetResolution(c.width, c.height, c.bin, c.type)); });
    // An empty journal and unchanged fields together show that the arguments are checked before
    // anything is sent or stored.
    EXPECT_TRUE(j.empty()) << testing::PrintToString(j);
    EXPECT_EQ(camera.iRoiWidth, 1920);
    EXPECT_EQ(camera.iRoiHeight, 1080);
    EXPECT_EQ(camera.iBin, 2);
  }
  // The sensor has no readout for a hardware bin of 5: nothing sent, the mode kept.
  Dbg_Capture capture;
  const Journal j = heard([&] { EXPECT_FALSE(camera.InitSensorMode(true, 5, false, 0)); });
  EXPECT_TRUE(j.empty()) << testing::PrintToString(j);
  EXPECT_NE(capture.take().find("[InitSensorMode]: Parameters Error, Camera will die!\n"), std::string::npos);
  // 625 is the shortest line of hardware bin 2, so a refused mode must not overwrite the readout
  // values of the current one.
  EXPECT_EQ(camera.iMinHMAX, 625);
  EXPECT_EQ(camera.iBin, 2);
}

// Changes the readout under a live capture in three ways and expects the same outcome each time:
// the old worker ends, a new one starts, the window position is kept, and frames arrive in the
// size of the new readout.
TEST_F(Ktr_Ktc6200_Test, AReadoutChangeRestartsTheRunningCaptureAtItsStartWithTheNewFrame) {
  struct Case {
    const char* name;
    int change;
  };
  for (const Case& c : {Case{"hardware bin", 0}, Case{"high speed", 1}, Case{"DDR buffer", 2}}) {
    SCOPED_TRACE(c.name);
    plug(kMM).frame_interval_ms = 10;
    CCameraS6200MM_Pro& camera = make<CCameraS6200MM_Pro>(kMM);
    camera.bRawOutput = true;
    ASSERT_TRUE(camera.SetHardwareBin(false));  // the last case's saved setting
    ASSERT_TRUE(camera.SetHighSpeedMode(false));
    ASSERT_TRUE(camera.EnableDDRBuffer(true));
    ASSERT_TRUE(camera.SetResolution(64, 48, 2, 0));
    ASSERT_TRUE(camera.SetStartPos(320, 200));
    Dbg_Capture capture;
    ASSERT_TRUE(camera.StartCapture(false));
    // Waits until frames are really flowing, so that the change meets a busy worker and not one
    // that is still starting up.
    ASSERT_TRUE(eventually([&] { return device->frames_begun.load() >= 2; }));
    {
      // The lock is held for the setter call alone. The enclosing block releases it before the
      // test waits for new frames, fetches an image and stops the capture.
      std::scoped_lock lock(camera.csCamera);  // as the API calls it
      switch (c.change) {
        case 0:
          ASSERT_TRUE(camera.SetHardwareBin(true));
          break;
        case 1:
          ASSERT_TRUE(camera.SetHighSpeedMode(true));
          break;
        default:
          ASSERT_TRUE(camera.EnableDDRBuffer(false));
          break;
      }
    }
    EXPECT_TRUE(camera.IsCapturing());
    EXPECT_EQ(camera.iStartX, 320);
    EXPECT_EQ(camera.iStartY, 200);
    // Counted after the restart, so the two further frames have to come from the new worker and
    // not from the one that has ended.
    const int begun = device->frames_begun.load();
    ASSERT_TRUE(eventually([&] { return device->frames_begun.load() >= begun + 2; }));
    // One byte per pixel. A hardware bin delivers the binned 64 x 48 = 3072 bytes; the other two
    // changes keep the software bin, which reads 128 x 96 = 12288 bytes and bins them afterwards.
    // A worker still using the old size would show up here.
    EXPECT_EQ(camera.CalcFrameSize(), c.change == 0 ? 64 * 48 : 128 * 96);
    // The caller's buffer is the same in all three cases, because the image handed out is 64 x 48
    // whichever side does the binning.
    std::vector<uint8_t> image(64 * 48);
    EXPECT_TRUE(camera.GetImage(image.data(), static_cast<int>(image.size()), 2000));
    camera.StopCapture();
    EXPECT_EQ(device->frame_bytes, camera.CalcFrameSize());  // the restarted worker's frames
    const std::string log = capture.take();
    const size_t exit = log.find("[WorkingFunc]: working thread exit!\n");
    ASSERT_NE(exit, std::string::npos) << log;
    // Searching from the first exit message proves the order, old worker out before the new one
    // in. The count of two below excludes a second restart.
    EXPECT_NE(log.find("[WorkingFunc]: working thread begin!\n", exit), std::string::npos) << log;
    EXPECT_EQ(count_of(log, "[WorkingFunc]: working thread begin!\n"), 2u) << log;
  }
}

TEST_F(Ktr_Ktc6200_Test, AHardwareBin4FrameIsReadTwiceAsLargeAndHalvedInSoftware) {
  plug(kMC).frame_interval_ms = 10;
  // Hardware bin 4 uses the bin 2 table, so the sensor reduces each side by two and the remaining
  // factor of two is left to software.
  CCameraS6200MC_Pro& camera = make<CCameraS6200MC_Pro>(kMC);
  expect_bin4_read_at_twice_the_size(camera);
}

// ---- VED461ID Ozi and VOR411OV Eda.

TEST_F(Ktr_Ktc6200_Test, TheLargerSensorsSetTheirReadoutModeByteBitFieldByBitField) {
  for (const uint16_t product : {k461, k411}) {
    SCOPED_TRACE(product == k461 ? "VED461ID" : "VOR411OV");
    // Both classes are handled through CCameraS461. The cast stands in both arms because the
    // conditional operator needs a common type.
    CCameraS461& camera = product == k461 ? static_cast<CCameraS461&>(make<CCameraS461MM_Pro>(product))
                                          : static_cast<CCameraS461&>(make<CCameraS411MM_Pro>(product));
    struct Mode {
      bool hardware_bin, high_speed;
      int bin, type, mode_byte, pixel_mode_bit;
    };
    // Hardware bins 2 and 3 and the high-speed readout each have their own mode byte. The last
    // case asks for high speed with image type 4 and must get 0x00, the byte of the normal
    // readout.
    for (const Mode& m :
         {Mode{true, false, 2, 0, 0x84, 0}, Mode{true, false, 3, 0, 0x85, 0}, Mode{false, true, 1, 0, 0x80, 0},
          Mode{false, false, 1, 0, 0x00, 1}, Mode{false, true, 1, 4, 0x00, 1}}) {
      SCOPED_TRACE(testing::Message() << "bin " << m.bin << " high speed " << m.high_speed << " type " << m.type);
      ASSERT_TRUE(camera.SetResolution(640, 480, 1, 0));
      // The field is set directly, so the setter called below receives the value already stored.
      // It still has to send the start-up list, which means an unchanged flag must not make it
      // return early.
      camera.bHighSpeed = m.high_speed;
      ASSERT_TRUE(camera.SetHardwareBin(m.hardware_bin));
      // A new bin or image type changes the readout; at bin 1 in 8 bits the high-speed switch.
      const Journal j = heard([&] {
        if (m.bin == 1 && m.type == 0)
          ASSERT_TRUE(camera.SetHighSpeedMode(m.high_speed));
        else
          ASSERT_TRUE(camera.SetResolution(640, 480, m.bin, m.type));
      });
      EXPECT_NE(find_run(j, known_heard(Ktr::kVed461InitTable)), std::string::npos);
      EXPECT_EQ(sensor_value(j, 0x001, 1), m.mode_byte);
      // The journal shows what was sent; this shows what the simulated sensor is left holding once
      // the mode has been put together.
      EXPECT_EQ(device->sensor8[0x001], m.mode_byte);
    }
    // 16-bit output has no high-speed readout: the flag only is stored.
    ASSERT_TRUE(camera.SetHardwareBin(false));
    ASSERT_TRUE(camera.SetResolution(640, 480, 1, 4));
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetHighSpeedMode(true)); });
    EXPECT_TRUE(j.empty()) << testing::PrintToString(j);
    EXPECT_TRUE(camera.bHighSpeed);
    camera.bHighSpeed = false;
  }
  // VOR411OV's 2 x 2 readout and its line length with the DDR buffer.
  CCameraS411MM_Pro& eda = make<CCameraS411MM_Pro>(k411);
  ASSERT_TRUE(eda.SetHardwareBin(true));
  // 7096 x 5320 is the full 14192 x 10640 sensor halved on each side, read at one byte per pixel.
  ASSERT_TRUE(eda.SetResolution(7096, 5320, 2, 0));
  EXPECT_EQ(eda.iMinHMAX, 1250);
  EXPECT_EQ(eda.iBlankLines, 32);
  EXPECT_EQ(eda.usHMAX, 1250);
  EXPECT_EQ(eda.CalcFrameSize(), 7096 * 5320);
}

TEST_F(Ktr_Ktc6200_Test, TheWindowStartIsCappedAndTheWindowWidenedPastIt) {
  struct Case {
    uint16_t product;
    bool hardware_bin;
    // x is the requested column and stored_x what the camera keeps. sensor_start is the value of
    // 0x0A6 in units of 16 columns, window the width in 0x18C, fpga_start FPGA register 2, and
    // v_add what is added to the row start for 0x006.
    int width, height, bin, x, stored_x, sensor_start, window, fpga_start, v_add;
  };
  // The sensor start stops at 364 units (5824) on k461 and 443 (7088) on k411. Beyond that, window
  // and FPGA start grow by the excess: 5840 is one unit over, so 2080 becomes 2096 and 49 becomes
  // 65. A request of 11000 is first pulled back to 11656 - 1000 = 10656, unit 666, which is 302
  // over. Under a hardware bin the sensor start is 0 and the window does not depend on x: 11656 /
  // 2 + 160 = 5988.
  for (const Case& c :
       {Case{k461, false, 1920, 1080, 1, 5824, 5824, 364, 2080, 49, 53},
        Case{k461, false, 1920, 1080, 1, 5840, 5840, 364, 2096, 65, 53},
        Case{k461, false, 1000, 1080, 1, 11000, 10656, 364, (666 - 364) * 16 + 1160, (666 - 364) * 16 + 49, 53},
        Case{k461, true, 640, 480, 3, 96, 96, 0, 4044, 96 / 3 + 22, 53},
        Case{k461, true, 640, 480, 2, 96, 96, 0, 5988, 96 / 2 + 30, 53},
        Case{k411, false, 1920, 1080, 1, 7088, 7088, 443, 2080, 52, 48},
        Case{k411, false, 1920, 1080, 1, 7104, 7104, 443, 2096, 68, 48},
        Case{k411, true, 640, 480, 3, 96, 96, 0, 4888, 96 / 3 + 24, 48},
        Case{k411, true, 640, 480, 2, 96, 96, 0, 7256, 96 / 2 + 24, 48}}) {
    SCOPED_TRACE(testing::Message() << std::hex << c.product << std::dec << " x " << c.x << " bin " << c.bin);
    CCameraS461& camera = c.product == k461 ? static_cast<CCameraS461&>(make<CCameraS461MM_Pro>(c.product))
                                            : static_cast<CCameraS461&>(make<CCameraS411MM_Pro>(c.product));
    ASSERT_TRUE(camera.SetHardwareBin(c.hardware_bin));
    Journal j = heard([&] { ASSERT_TRUE(camera.SetResolution(c.width, c.height, c.bin, 0)); });
    // Hardware-binned rows are counted as they leave the sensor; otherwise every sensor row behind
    // an image row counts. The registers then get 480 + 20 = 500 or 1080 + 1022 = 2102.
    const int rows = c.height * (c.hardware_bin ? 1 : c.bin);
    EXPECT_EQ(sensor_value(j, 0x008), rows + (c.hardware_bin ? 20 : 1022));
    EXPECT_EQ(sensor_value(j, 0x187, 1), c.hardware_bin ? 0 : 4);
    j = heard([&] { EXPECT_TRUE(camera.SetStartPos(c.x, 12)); });
    EXPECT_EQ(camera.iStartX, c.stored_x);
    EXPECT_EQ(sensor_value(j, 0x0A6), c.sensor_start);
    EXPECT_EQ(sensor_value(j, 0x18C), c.window);
    EXPECT_EQ(fpga_value(j, 2), c.fpga_start);
    EXPECT_EQ(sensor_value(j, 0x006), 12 + c.v_add);
  }
}

TEST_F(Ktr_Ktc6200_Test, BandwidthFloorsByLinkOutputAndHighSpeed) {
  struct Case {
    uint16_t product;
    bool usb3, wide, high_speed;
    int stored;
  };
  // A stored value above 50 is the floor of that combination. A stored 50 means the request was
  // accepted as it stood. On k411 16-bit output gives 90 on either link, whatever the high-speed
  // flag.
  for (const Case& c :
       {Case{k461, true, true, true, 85}, Case{k461, true, true, false, 70}, Case{k461, true, false, true, 80},
        Case{k461, true, false, false, 50}, Case{k461, false, true, true, 100}, Case{k461, false, true, false, 50},
        Case{k461, false, false, true, 90}, Case{k461, false, false, false, 50}, Case{k411, true, true, false, 90},
        Case{k411, false, true, true, 90}, Case{k411, true, false, true, 50}}) {
    SCOPED_TRACE(testing::Message() << std::hex << c.product << std::dec << " usb3 " << c.usb3 << " 16-bit " << c.wide
                                    << " high speed " << c.high_speed);
    CCameraS461& camera = c.product == k461 ? static_cast<CCameraS461&>(make<CCameraS461MM_Pro>(c.product))
                                            : static_cast<CCameraS461&>(make<CCameraS411MM_Pro>(c.product));
    // Link, output width and speed are set as plain fields, so each combination can be tried
    // without changing the simulated host or the readout.
    camera.bUSB3Host = c.usb3;
    camera.b16BitOutput = c.wide;
    camera.bHighSpeed = c.high_speed;
    ASSERT_TRUE(camera.SetFPSPerc(50, false));
    EXPECT_EQ(camera.iBandwidthPerc, c.stored);
    // 30 lies below every limit. Combinations that accepted 50 now show the general minimum of 40,
    // and the others stay at their own floor.
    ASSERT_TRUE(camera.SetFPSPerc(30, false));
    EXPECT_EQ(camera.iBandwidthPerc, std::max(c.stored == 50 ? 40 : c.stored, 40));
  }
}

TEST_F(Ktr_Ktc6200_Test, TheLargerSensorsLongPathAndSensorSleep) {
  CCameraS461MM_Pro& ozi = make<CCameraS461MM_Pro>(k461);
  ASSERT_TRUE(ozi.SetResolution(11656, 8750, 1, 0));
  Dbg_Capture capture;
  Journal j = heard([&] { EXPECT_TRUE(ozi.SetExp(2000000, false)); });
  EXPECT_NE(capture.take().find("[SetExp]: Enter long exp mode\n"), std::string::npos);
  // A line of 1715 clocks at 20000 kHz lasts 85.75 us. The long frame is again the readout's plus
  // 10 ms, but with 500 spare lines where the KTC6200 has 20.
  const float line = 1715 * 1000.0f / 20000;
  EXPECT_EQ(fpga_value(j, 16, 3), static_cast<int>((ozi.iFrameTimeUs + 10000) / line) + 500);
  EXPECT_EQ(sensor_value(j, 0x016), 10);
  // The short path keeps four lines out: total - 3 lines of exposure still give SHS 3.
  ASSERT_TRUE(ozi.SetExp(10000, false));
  const int total = 8750 + 52;
  // 8802 - 3 = 8799 lines. The extra microsecond keeps the division back into lines from losing
  // one when the fraction is cut off.
  j = heard([&] { EXPECT_TRUE(ozi.SetExp(static_cast<int64_t>((total - 3) * line) + 1, false)); });
  EXPECT_EQ(ozi.iExpReg, total - 3 - 3);

  j = heard([&] { EXPECT_TRUE(ozi.SetLongExpSensorSleep(true)); });
  // Going to sleep ends with 0x19E = 5 and waking begins with 0x19E = 1. The exact comparison
  // guards this order as well as the values.
  EXPECT_EQ(j, (Journal{S8(0x43E, 1), S8(0x443, 1), S8(0x52E, 1), S8(0x505, 0x10), S8(0x506, 0), S8(0x522, 0x30),
                        S8(0x525, 3), S8(0x528, 3), S8(0x52B, 3), S8(0x45C, 3), S8(0x19E, 5)}));
  j = heard([&] { EXPECT_TRUE(ozi.SetLongExpSensorSleep(false)); });
  EXPECT_EQ(j, (Journal{S8(0x19E, 1), S8(0x522, 0), S8(0x525, 0), S8(0x528, 0), S8(0x52B, 0), S8(0x45C, 0),
                        S8(0x43E, 3), S8(0x443, 3), S8(0x52E, 0), S8(0x505, 0), S8(0x506, 0xFF)}));

  CCameraS411MM_Pro& eda = make<CCameraS411MM_Pro>(k411);
  j = heard([&] { EXPECT_TRUE(eda.SetLongExpSensorSleep(true)); });
  // This model has one more register in the sequence: 0x501 is cleared between 0x505 and 0x506,
  // and on waking it is set to 8 just before 0x506.
  EXPECT_EQ(j, (Journal{S8(0x43E, 1), S8(0x443, 1), S8(0x52E, 1), S8(0x505, 0x10), S8(0x501, 0), S8(0x506, 0),
                        S8(0x522, 0x30), S8(0x525, 3), S8(0x528, 3), S8(0x52B, 3), S8(0x45C, 3), S8(0x19E, 5)}));
  j = heard([&] { EXPECT_TRUE(eda.SetLongExpSensorSleep(false)); });
  ASSERT_GE(j.size(), 2u);
  EXPECT_EQ(j[j.size() - 2], S8(0x501, 8));
  EXPECT_EQ(j.back(), S8(0x506, 0xFF));
  // Its short path keeps three lines out.
  ASSERT_TRUE(eda.SetResolution(1920, 1080, 1, 0));
  // The line time worked out above holds for this model too, as both have 1715 clocks to the line.
  // 100 * 85.75 + 1 gives 8576 us, which comes back as 100 lines.
  j = heard([&] { EXPECT_TRUE(eda.SetExp(static_cast<int64_t>(100 * line) + 1, false)); });
  EXPECT_EQ(eda.iExpReg, 100);
}

TEST_F(Ktr_Ktc6200_Test, TheLargerSensorsStartWithRegister69AfterTheFPGAReset) {
  CCameraS461MM_Pro& camera = make<CCameraS461MM_Pro>(k461, true, false);
  Journal sensor = known_heard(Ktr::kVed461InitTable);
  // Unlike the KTC6200 run, this one has no write to 0x005, and 0x187 starts at 5 where the
  // smaller sensor gets 4.
  for (const Journal_Entry& e : {S8(0x002, 0x10), S8(0x0A5, 1), S8(0x187, 5), S8(0x046, 0x0F), S8(0x04F, 0x08)})
    sensor.push_back(e);
  const Journal j = heard([&] { ASSERT_TRUE(camera.InitCamera()); });
  const size_t at = find_run(j, sensor);
  ASSERT_NE(at, std::string::npos) << testing::PrintToString(j);
  const size_t next = at + sensor.size();
  // Guards the four fixed positions read below. They are compared by index, so nothing may come
  // between the FPGA reset, register 69, the pause and the 0xAF command.
  ASSERT_LT(next + 3, j.size());
  EXPECT_EQ(j[next].address, 0);  // the FPGA reset
  EXPECT_EQ(j[next + 1], F(69, 1));
  EXPECT_EQ(j[next + 2], Nap(20));
  EXPECT_EQ(j[next + 3], Cmd(0xAF));
}

}  // namespace
