// The DAR334 model classes as the simulated camera hears them: the start-up under the sensor's
// hold, the line length, frame time, frame length and the shutter's signed clamp, gain and
// offset, the sensor window start and end from both of its writers, and the FPGA's cut out of
// the 2 x 2 readout.

#include <gtest/gtest.h>

#include <string>

#include "Ktr_Model_Class_Test.h"
#include "sdk/ktr/models/CCameraS334.h"

namespace {

using Kind = Journal_Entry::Kind;

// Drives the DAR334 camera classes against a simulated camera and checks the journal of register
// writes and sleeps each call leaves behind. A test makes a model, sets the resolution its numbers
// depend on, runs one setter inside heard(), then compares the journal and the model's fields with
// worked values. The sensor's registers are written one byte at a time, so sensor_value() and
// fpga_value() put a multi-byte value together before it is compared. Since the setters build on
// stored state, the order of calls in a test is part of what it checks.
constexpr uint16_t kMC = 0x334B, kPro = 0x334F;

class Ktr_Dar334_Test : public Ktr_Model_Class_Test {};

TEST_F(Ktr_Dar334_Test, TheStartUpListGoesOutUnderTheHoldWithItsSleeps) {
  // An incomplete list is reported first, since the expected journal below is built from this same
  // list and would agree with it whatever it held.
  EXPECT_TRUE(Ktr::Is_Complete(Ktr::kDar334StartupList));
  Journal expected = {S8(0x3001, 1)};
  // A list entry whose register is kSleepRegister is no write: its value is the length of a pause,
  // so it has to appear in the journal as a sleep in the same place.
  for (const Ktr::Register_Entry& e : Ktr::kDar334StartupList)
    expected.push_back(e.usRegister == Ktr::kSleepRegister ? Nap(e.usValue) : S8(e.usRegister, e.usValue));
  // The two pauses are spelled out here because the rest of the expectation comes from the list
  // itself, and a lost or changed sleep would otherwise pass unseen.
  EXPECT_EQ(only(expected, Kind::sleep), (Journal{Nap(20), Nap(20)}));
  // These writes follow the list while 0x3001 is still 1. The release, 0x3001 back to 0, has to be
  // the last entry.
  expected.insert(expected.end(), {S8(0x3002, 0x01), S8(0x3018, 0x04), S8(0x3050, 0x01), S8(0x341C, 0x47),
                                   S8(0x341D, 0x00), S8(0x319D, 0x01), S8(0x3001, 0)});
  for (const uint16_t product : {kMC, kPro}) {
    SCOPED_TRACE(product);
    // The cast gives the conditional a common base type, so both products go through the same
    // check by reference.
    CCameraBase& camera = product == kMC ? static_cast<CCameraBase&>(make<CCameraS334MC>(product, true, false))
                                         : make<CCameraS334MC_Pro>(product, true, false);
    expect_start(camera, expected, true);
  }
}

TEST_F(Ktr_Dar334_Test, LineLengthFrameTimeAndTheShutter) {
  CCameraS334MC& camera = make<CCameraS334MC>(kMC);
  ASSERT_TRUE(camera.SetResolution(3840, 2160, 1, 0));
  Journal j = heard([&] { EXPECT_TRUE(camera.SetFPSPerc(80, false)); });
  // 213 / 0.8 is 266.25, cut to 266. The floor of 213 is applied before the percentage, as 196 /
  // 0.8 would give 245.
  EXPECT_EQ(camera.usHMAX, 266);  // 196 raised to 213, over 80 %
  // 0x1ED is 493, not 266: the register does not take usHMAX as it stands.
  EXPECT_EQ(sensor_value(j, 0x3034), 0x1ED);
  ASSERT_TRUE(camera.SetFPSPerc(100, false));
  ASSERT_EQ(camera.usHMAX, 213);
  ASSERT_EQ(camera.iFrameTimeUs, 23600);  // 2216 lines of 10.65 us
  struct Case {
    int64_t exposure, vmax, shs;
  };
  // Exposure becomes whole lines after 2.303 us are taken off: 32 us gives 29.697 / 10.65 = 2
  // lines, where 32 / 10.65 would give 3. The shutter value is frame length - 5 - lines, with a
  // floor of 5. For 23590 us that is 2216 - 5 - 2214 = -3, so the arithmetic has to be signed;
  // unsigned, it would wrap to a huge value. Above the frame time the frame grows instead: 100000
  // us is 9389 lines, so 9394 with the shutter at 5.
  const Case cases[] = {
      {10000, 2216, 2216 - 5 - 938},
      {32, 2216, 2216 - 5 - 2},
      {23590, 2216, 5},   // just inside the frame: the shortest shutter, not the longest
      {23600, 2216, 5},   // the frame time itself: still this branch
      {23601, 2215 + 5, 5},
      {100000, 9389 + 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exposure);
    j = heard([&] { EXPECT_TRUE(camera.SetExp(c.exposure, false)); });
    EXPECT_EQ(fpga_value(j, 16, 3), c.vmax);
    EXPECT_EQ(sensor_value(j, 0x3058, 3), c.shs);
    // iExpReg holds the lines exposed after the clamp. For 23590 us that is 2216 - 5 - 5 = 2206,
    // not the 2214 asked for.
    EXPECT_EQ(camera.iExpReg, c.vmax - 5 - c.shs);
    EXPECT_TRUE(sensor_writes_held(j));
  }
}

TEST_F(Ktr_Dar334_Test, TheProTimesItsLongExposuresOverFramesOfTheFrameTimeAnd10Ms) {
  CCameraS334MC_Pro& camera = make<CCameraS334MC_Pro>(kPro);
  ASSERT_TRUE(camera.SetResolution(3840, 2160, 1, 0));
  ASSERT_EQ(camera.usHMAX, 213);  // the buffer takes the sensor at its shortest line
  ASSERT_EQ(camera.iFrameTimeUs, 23600);
  // Two exposures far apart must give the same registers: the frame is sized from 23,600 + 10,000
  // us, and the length asked for is only kept in lExpTimeUs.
  for (const int64_t exposure : {int64_t{1000000}, int64_t{2000000000}}) {
    SCOPED_TRACE(exposure);
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetExp(exposure, false)); });
    EXPECT_EQ(camera.lExpTimeUs.load(), exposure);
    EXPECT_EQ(fpga_value(j, 16, 3), 3154 + 5);  // (33,600 - 2.303) us in lines of 10.65 us
    EXPECT_EQ(sensor_value(j, 0x3058, 3), 5);
  }
}

TEST_F(Ktr_Dar334_Test, GainAndOffsetWithTheirClamps) {
  CCameraS334MC& camera = make<CCameraS334MC>(kMC);
  // The sensor's code is a third of the stored gain in whole numbers: 600 gives 200 and 1 gives 0.
  // The clamp to 0..600 comes first, so 700 is stored and sent as 600.
  for (const auto& [asked, stored, code] :
       {std::array{600, 600, 200}, std::array{700, 600, 200}, std::array{1, 1, 0}, std::array{-3, 0, 0}}) {
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetGain(asked, false)); });
    EXPECT_EQ(camera.iGain, stored) << asked;
    EXPECT_EQ(j, (Journal{S8(0x3001, 1), S8(0x30E8, code), S8(0x30E9, 0), S8(0x3001, 0)})) << asked;
  }
  const Journal j = heard([&] { EXPECT_TRUE(camera.SetOffset(250)); });
  EXPECT_EQ(camera.iOffset, 200);
  // The offset goes out unscaled after its clamp to 200, low byte (0xC8) first, inside a hold of
  // its own.
  EXPECT_EQ(j, (Journal{S8(0x3001, 1), S8(0x3302, 0xC8), S8(0x3303, 0), S8(0x3001, 0)}));
}

TEST_F(Ktr_Dar334_Test, TheSensorWindowStartsOnItsGridAndBothWritersAgreeOnItsEnd) {
  CCameraS334MC& camera = make<CCameraS334MC>(kMC);
  ASSERT_TRUE(camera.SetResolution(1920, 1080, 1, 0));
  struct Case {
    int x, y, stored_x, stored_y, hs, vs;
  };
  // x is rounded down to a multiple of 12 and y to an even number, after a clamp to 0 and to what
  // the window leaves free: 3840 - 1920 and 2160 - 1080. The sensor start is then 48 + x and 176 +
  // 2 * y, so (47, 175) is stored as (36, 174) and sent as 84 and 524.
  for (const Case& c : {Case{0, 0, 0, 0, 48, 176}, Case{47, 175, 36, 174, 84, 524}, Case{48, 176, 48, 176, 96, 528},
                        Case{-3, 49, 0, 48, 48, 272}, Case{1, 50, 0, 50, 48, 276},
                        Case{3000, 2000, 1920, 1080, 1968, 2336}}) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetStartPos(c.x, c.y)); });
    EXPECT_EQ(camera.iStartX, c.stored_x);
    EXPECT_EQ(camera.iStartY, c.stored_y);
    // The FPGA's cut stays at (8, 0) for every start here, because without hardware binning the
    // sensor itself moves the window.
    EXPECT_EQ(fpga_value(j, 2), 8);
    EXPECT_EQ(fpga_value(j, 6), 0);
    EXPECT_EQ(sensor_value(j, 0x302C), c.hs);
    EXPECT_EQ(sensor_value(j, 0x3074), c.vs);
    EXPECT_EQ(sensor_value(j, 0x308E), c.vs + 1);
    // The two registers switch together between a vertical start of 272 and one of 276; the rows
    // with y 49 and 50 sit on either side of that step.
    EXPECT_EQ(sensor_value(j, 0x30CE, 1), c.vs > 275 ? 100 : 0);
    EXPECT_EQ(sensor_value(j, 0x30C6, 1), c.vs > 275 ? 18 : 0);
    // The end is capped before 208 is added. Only the last row reaches the cap: 2336 + 2160 = 4496
    // becomes 4432, and 4640 is sent.
    EXPECT_EQ(sensor_value(j, 0x30D8), std::min(c.vs + 2 * 1080, 4432) + 208);
    EXPECT_TRUE(sensor_writes_held(j));
  }
  // SetResolution's own end, after its start, is the start's.
  const Journal j = heard([&] { EXPECT_TRUE(camera.SetResolution(640, 480, 1, 0)); });
  // SetResolution centres the window: (2160 - 480) / 2 = 840.
  EXPECT_EQ(camera.iStartY, 840);
  int ends = 0;
  // The end is 176 + 1680 + 960 + 208 = 3024, or 0xBD0, so its low byte 0xD0 is what the count
  // looks for. Two hits mean that both writers sent the same end.
  for (const Journal_Entry& e : j)
    if (e == S8(0x30D8, (176 + 2 * 840 + 2 * 480 + 208) & 0xFF)) ++ends;
  EXPECT_EQ(ends, 2) << testing::PrintToString(j);
  EXPECT_EQ(sensor_value(j, 0x302E), 648 + 24);  // the width on multiples of 24
  EXPECT_EQ(sensor_value(j, 0x3076), 480);
}

TEST_F(Ktr_Dar334_Test, TheFpgaCutsTheWindowOutOfTheTwoByTwoReadout) {
  CCameraS334MC& camera = make<CCameraS334MC>(kMC);
  ASSERT_TRUE(camera.SetHardwareBin(true));
  struct Case {
    int width, height, bin, x, y;
    int rows, columns, fpga_x, fpga_y;
  };
  // With hardware binning a start is given in unbinned pixels and halved for the FPGA, then 8 or
  // 12 is added: (1200, 600) gives 608 and 312. In the third row 2556 is the highest multiple of
  // 12 not above 3840 - 2 * 640, and 1278 + 640 = 1918 still fits the 1920 columns. Bin 4 reads
  // twice its size each way, leaving a further 2 x 2 to software.
  const Case cases[] = {
      {1920, 1080, 2, 0, 0, 1080, 1920, 8, 12},
      {640, 480, 2, 1200, 600, 480, 640, 608, 312},   // half the start in the readout
      {640, 480, 2, 2556, 1200, 480, 640, 1286, 612},  // the last start on the grid ends inside it
      {480, 270, 4, 960, 540, 540, 960, 488, 282},
      {640, 360, 3, 0, 0, 1080, 1920, 8, 0},           // software bin of the whole readout
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " bin " << c.bin << " at " << c.x << ", "
                                    << c.y);
    ASSERT_TRUE(camera.SetResolution(c.width, c.height, c.bin, 0));
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetStartPos(c.x, c.y)); });
    EXPECT_EQ(camera.CalcFrameSize(), c.rows * c.columns);
    EXPECT_EQ(fpga_value(j, 2), c.fpga_x);
    EXPECT_EQ(fpga_value(j, 6), c.fpga_y);
    if (c.bin != 3) {
      // The sensor's own start stays at its origin wherever the window lies, the opposite of the
      // unbinned case above.
      EXPECT_EQ(sensor_value(j, 0x302C), 48);
      EXPECT_EQ(sensor_value(j, 0x3074), 176);
      EXPECT_EQ(camera.iBlankLines, 42);
      EXPECT_LE(c.fpga_x - 8 + c.columns, 1920);
      EXPECT_LE(c.fpga_y - 12 + c.rows, 1080);
    }
  }
}

TEST_F(Ktr_Dar334_Test, HighSpeedUnder16BitOutputStoresTheFlagAndTheMcHasNoBuffer) {
  CCameraS334MC& camera = make<CCameraS334MC>(kMC);
  ASSERT_TRUE(camera.SetResolution(3840, 2160, 1, 4));
  Journal j = heard([&] { EXPECT_TRUE(camera.SetHighSpeedMode(true)); });
  // In output mode 4 the switch may touch no register, yet the flag has to be kept.
  EXPECT_TRUE(j.empty()) << testing::PrintToString(j);
  EXPECT_TRUE(camera.bHighSpeed);
  ASSERT_EQ(camera.iXferTimeUs, 0);
  // The refusal has to leave the registers, the flag and the transfer time as they were.
  j = heard([&] { EXPECT_FALSE(camera.EnableDDRBuffer(true)); });
  EXPECT_TRUE(j.empty());
  EXPECT_FALSE(camera.bDDRBuffer);
  EXPECT_EQ(camera.iXferTimeUs, 0);
  // Refusals store nothing.
  for (const auto& [w, h, bin] : {std::array{640, 480, 5}, std::array{640, 479, 1}, std::array{644, 480, 1}}) {
    j = heard([&] { EXPECT_FALSE(camera.SetResolution(w, h, bin, 0)); });
    EXPECT_TRUE(j.empty());
    EXPECT_EQ(camera.iRoiWidth, 3840);
    EXPECT_EQ(camera.iOutputMode, 4);
  }
}

}  // namespace
