// The DAD485 model classes as the simulated camera hears them: the start-up under the sensor's
// hold, the gain and offset codes, frame length and shutter in both branches, the link caps
// without the DDR buffer, the 2 x 2 readout and its window rule, and the start alignment.

#include <gtest/gtest.h>

#include <string>

#include "Ktr_Model_Class_Test.h"
#include "sdk/ktr/models/CCameraS485.h"

namespace {

// These product ids go both to plug, which hands back the simulated camera whose link a test can
// set, and to make, which builds the model object, so the two have to match in each test.
constexpr uint16_t kMC = 0x485B, kPro = 0x485F;

// The tests share one pattern: heard runs a call and returns the journal of register writes it
// caused, which is then compared whole where the order matters, or searched for single registers
// with sensor_value and fpga_value.
class Ktr_Dad485_Test : public Ktr_Model_Class_Test {};

TEST_F(Ktr_Dad485_Test, TheStartUpListGoesOutUnderTheHoldBeforeTheFpgaReset) {
  EXPECT_TRUE(Ktr::Is_Complete(Ktr::kDad485StartupList));
  Journal expected = {S8(0x3001, 1)};
  // The expected journal is built from the same list the model is compared on, so a wrong value in
  // the list itself would not show up here; only the order and the framing around it are tested.
  for (const Ktr::Register_Entry& e : Ktr::kDad485StartupList) expected.push_back(S8(e.usRegister, e.usValue));
  // The mode writes follow the list inside the same hold, and 0x3001 going back to 0 must come
  // last.
  expected.insert(expected.end(), {S8(0x3002, 0x01), S8(0x301C, 0x04), S8(0x3020, 0x00), S8(0x3021, 0x00),
                                   S8(0x3022, 0x00), S8(0x3031, 0x01), S8(0x3032, 0x01), S8(0x3001, 0)});
  for (const uint16_t product : {kMC, kPro}) {
    SCOPED_TRACE(product);
    // Both arms of the conditional need a common type, hence the cast of the first one to the base
    // reference.
    CCameraBase& camera = product == kMC ? static_cast<CCameraBase&>(make<CCameraS485MC>(product, true, false))
                                         : make<CCameraS485MC_Pro>(product, true, false);
    expect_start(camera, expected, true);
    EXPECT_EQ(camera.iBandwidthPerc, 100);  // automatic on USB 3
  }
}

TEST_F(Ktr_Dad485_Test, GainAndOffsetCodesWithTheirClamps) {
  CCameraS485MC& camera = make<CCameraS485MC>(kMC);
  struct Case {
    int gain, stored, on, code;
  };
  // The code is a third of the gain, rounded down, and starts again at 80, where 0x3034 turns on:
  // 79 / 3 gives 26, 80 gives 0, and (600 - 80) / 3 gives 173. Out-of-range gains are clamped
  // before the code is worked out, so 700 sends the same as 600.
  for (const Case& c : {Case{79, 79, 0, 26}, Case{80, 80, 1, 0}, Case{600, 600, 1, 173}, Case{700, 600, 1, 173},
                        Case{-3, 0, 0, 0}}) {
    SCOPED_TRACE(c.gain);
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetGain(c.gain, false)); });
    EXPECT_EQ(camera.iGain, c.stored);
    EXPECT_EQ(j, (Journal{S8(0x3001, 1), S8(0x3034, c.on), S8(0x3084, c.code), S8(0x3085, 0), S8(0x3001, 0)}));
  }
  // The offset goes out as low byte, then high byte: 260 is sent as 4 and 1. 500 and -5 show the
  // clamp to 0 and 400.
  for (const auto& [asked, stored] : {std::pair{500, 400}, std::pair{-5, 0}, std::pair{260, 260}}) {
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetOffset(asked)); });
    EXPECT_EQ(camera.iOffset, stored);
    EXPECT_EQ(j, (Journal{S8(0x3001, 1), S8(0x30DC, stored & 0xFF), S8(0x30DD, stored >> 8), S8(0x3001, 0)}));
  }
}

TEST_F(Ktr_Dad485_Test, FrameLengthAndShutterAtFullFrame) {
  CCameraS485MC& camera = make<CCameraS485MC>(kMC);
  ASSERT_TRUE(camera.SetResolution(3840, 2160, 1, 0));
  ASSERT_EQ(camera.usHMAX, 300);
  ASSERT_EQ(camera.iFrameTimeUs, 33240);  // 2216 lines of 15 us
  struct Case {
    int64_t exposure, vmax, shs, reg;
  };
  // In each row shs + reg + 6 equals vmax. 10000 us is 666 lines of 15 us, so shs is 2216 - 6 -
  // 666 = 1544. 33200 us would be 2213 lines, but reg stops at vmax - 12 = 2204, which keeps shs
  // at 6. 50000 us is 3333 lines, more than the frame holds, so the frame grows to 3333 + 6 =
  // 3339.
  for (const Case& c : {Case{10000, 2216, 1544, 666}, Case{33200, 2216, 6, 2204}, Case{32, 2216, 2208, 2},
                        Case{33240, 2216, 6, 2204}, Case{50000, 3339, 6, 3327}}) {
    SCOPED_TRACE(c.exposure);
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetExp(c.exposure, false)); });
    EXPECT_EQ(fpga_value(j, 16, 3), c.vmax);
    EXPECT_EQ(sensor_value(j, 0x3050, 3), c.shs);
    EXPECT_EQ(camera.iExpReg, c.reg);
    EXPECT_TRUE(sensor_writes_held(j));
  }
  // The 2 x 2 readout counts its frame in unbinned lines.
  ASSERT_TRUE(camera.SetHardwareBin(true));
  ASSERT_TRUE(camera.SetResolution(1920, 1080, 2, 0));
  ASSERT_EQ(camera.iBlankLines, 58);
  Journal j = heard([&] { EXPECT_TRUE(camera.SetExp(32, false)); });
  EXPECT_EQ(fpga_value(j, 16, 3), 2 * 1080 + 58);

  // The Pro's sensor runs frames of the frame time and 10 ms more while the host times a long
  // exposure.
  CCameraS485MC_Pro& pro = make<CCameraS485MC_Pro>(kPro);
  ASSERT_TRUE(pro.SetResolution(3840, 2160, 1, 0));
  ASSERT_EQ(pro.iFrameTimeUs, 33240);
  j = heard([&] { EXPECT_TRUE(pro.SetExp(5000000, false)); });
  EXPECT_EQ(pro.lExpTimeUs.load(), 5000000);
  // 33240 us plus 10000 us is 43240 us, or 2882 whole lines, and 6 more make 2888; the frame
  // length does not follow the 5 s exposure.
  EXPECT_EQ(fpga_value(j, 16, 3), 43240 / 15 + 6);
  EXPECT_EQ(sensor_value(j, 0x3050, 3), 6);
}

TEST_F(Ktr_Dad485_Test, TheLinkCapsTheBandwidthWithoutTheBuffer) {
  struct Case {
    const char* name;
    bool usb3;
    int type;
    bool high_speed;
    int stored, line_length;
  };
  // A line_length of -1 leaves the line registers unchecked for that row. On USB 2 the stored 52
  // percent stretches the line to 86400 / 52 = 1661.
  const Case cases[] = {
      {"USB 3, 8-bit", true, 0, false, 100, 300},
      {"USB 2", false, 0, false, 52, 864 * 100 / 52},
      {"USB 3, 16-bit", true, 4, false, 70, -1},
      {"USB 3, high speed", true, 0, true, 93, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The link speed is set before the model is made, so that the model opens on the link under
    // test.
    plug(kMC).usb3_link = c.usb3;
    CCameraS485MC& camera = make<CCameraS485MC>(kMC);
    if (c.high_speed) {
      ASSERT_TRUE(camera.SetHighSpeedMode(true));
    }
    ASSERT_TRUE(camera.SetResolution(3840, 2160, 1, c.type));
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetFPSPerc(100, false)); });
    EXPECT_EQ(camera.iBandwidthPerc, c.stored);
    if (c.line_length > 0) {
      EXPECT_EQ(camera.usHMAX, c.line_length);
      // The sensor counts a line in other units than usHMAX: 300 * 297 / 160 gives 556 in whole
      // numbers.
      EXPECT_EQ(sensor_value(j, 0x3028), c.line_length * 297 / 160);
    }
    // Switching automatic on starts from the link's default, capped the same.
    ASSERT_TRUE(camera.SetFPSPerc(50, false));
    // The manual 50 just before makes the change visible: a switch that kept the old value would
    // leave 50 here.
    ASSERT_TRUE(camera.SetFPSPerc(50, true));
    EXPECT_EQ(camera.iBandwidthPerc, c.usb3 ? c.stored : 52);
  }
  plug(kMC).usb3_link = true;
  CCameraS485MC& camera = make<CCameraS485MC>(kMC);
  ASSERT_TRUE(camera.SetResolution(3840, 2160, 1, 0));
  EXPECT_EQ(camera.usHMAX, 300);
  EXPECT_EQ(sensor_value(heard([&] { camera.SetFPSPerc(100, false); }), 0x3028), 556);

  CCameraS485MC_Pro& pro = make<CCameraS485MC_Pro>(kPro);
  ASSERT_TRUE(pro.SetResolution(3840, 2160, 1, 4));
  ASSERT_TRUE(pro.SetFPSPerc(100, false));
  // The plain MC stores only 70 for the same 16-bit full frame; the Pro keeps the full 100.
  EXPECT_EQ(pro.iBandwidthPerc, 100);
  EXPECT_EQ(pro.usHMAX, 444);  // 16-bit output's shortest line, sent at the FPGA's share
}

TEST_F(Ktr_Dad485_Test, TheTwoByTwoReadoutItsWindowRuleAndItsFrames) {
  CCameraS485MC& camera = make<CCameraS485MC>(kMC);
  // At bin 1 or 3 the flag is only stored.
  Journal j = heard([&] { EXPECT_TRUE(camera.SetHardwareBin(true)); });
  EXPECT_TRUE(j.empty()) << testing::PrintToString(j);
  EXPECT_TRUE(camera.bHardwareBin);

  std::string log;
  {
    Dbg_Capture capture;
    j = heard([&] { EXPECT_FALSE(camera.SetResolution(1000, 500, 2, 0)); });
    log = capture.take();
  }
  EXPECT_TRUE(j.empty());
  EXPECT_NE(log.find("[SetResolution]: Failed to set width: 1000, height: 500. When hardware bin set, the width "
                     "must be multiple of 24, height must be multiple of 4\n"),
            std::string::npos)
      << log;
  // A refused size must leave the earlier bin and window in place as well as send nothing.
  EXPECT_EQ(camera.iBin, 1);
  EXPECT_EQ(camera.iRoiWidth, 3840);

  struct Case {
    int width, height, bin;
    bool accepted;
    int rows, columns, blank, v_start;
  };
  // Bin 4 is the sensor's 2 x 2 readout with a further factor of 2, so the rule applies to the
  // doubled window: 504 x 250 becomes 1008 x 500 and passes. Bin 3 ignores the stored flag and
  // reads 1800 x 1200 unbinned, with the other blanking and start row.
  for (const Case& c : {Case{1008, 500, 2, true, 500, 1008, 58, 12}, Case{488, 250, 4, false, 0, 0, 0, 0},
                        Case{504, 250, 4, true, 500, 1008, 58, 12}, Case{600, 400, 3, true, 1200, 1800, 56, 22}}) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " bin " << c.bin);
    {
      Dbg_Capture capture;
      j = heard([&] { EXPECT_EQ(camera.SetResolution(c.width, c.height, c.bin, 0), c.accepted); });
      log = capture.take();
    }
    if (!c.accepted) {  // the doubled width 976 is not a multiple of 12
      EXPECT_TRUE(j.empty());
      EXPECT_NE(log.find("Failed to set width: 976, height: 500."), std::string::npos) << log;
      continue;
    }
    EXPECT_EQ(camera.CalcFrameSize(), c.rows * c.columns);
    EXPECT_EQ(fpga_value(j, 8), c.rows);
    EXPECT_EQ(fpga_value(j, 4), c.columns);
    EXPECT_EQ(fpga_value(j, 6), c.v_start);
    EXPECT_EQ(camera.iBlankLines, c.blank);
    const bool binned = c.bin != 3;
    // The sensor's window is counted in unbinned pixels: 1008 binned columns need 2016, and 500
    // rows need 2 * 500 + 24 = 1024. The FPGA gets the binned counts.
    EXPECT_EQ(sensor_value(j, 0x303E), binned ? 2 * c.columns : c.columns);
    EXPECT_EQ(sensor_value(j, 0x3046), binned ? 2 * c.rows + 24 : c.rows + 22);
    EXPECT_EQ(sensor_value(j, 0x3020, 1), binned ? 1 : 0);
    EXPECT_TRUE(sensor_writes_held(j));
  }
}

TEST_F(Ktr_Dad485_Test, StartsAlignToEvenAndInTheTwoByTwoReadoutToFourRows) {
  CCameraS485MC& camera = make<CCameraS485MC>(kMC);
  ASSERT_TRUE(camera.SetResolution(640, 480, 1, 0));
  Journal j = heard([&] { EXPECT_TRUE(camera.SetStartPos(7, 7)); });
  EXPECT_EQ(camera.iStartX, 6);
  EXPECT_EQ(camera.iStartY, 6);
  // The FPGA's start row stays at 22 wherever the window lies; the move itself goes to the sensor,
  // as low and high bytes of 6 for each axis, inside one hold.
  EXPECT_EQ(j, (Journal{F(1, 1), F(2, 0), F(3, 0), F(1, 0), F(1, 1), F(6, 22), F(7, 0), F(1, 0), S8(0x3001, 1),
                        S8(0x301C, 4), S8(0x303C, 6), S8(0x303D, 0), S8(0x3044, 6), S8(0x3045, 0), S8(0x3001, 0)}))
      << testing::PrintToString(j);
  ASSERT_TRUE(camera.SetHardwareBin(true));
  ASSERT_TRUE(camera.SetResolution(480, 240, 2, 0));
  j = heard([&] { EXPECT_TRUE(camera.SetStartPos(7, 7)); });
  EXPECT_EQ(camera.iStartX, 6);
  // Row 7 drops to 4 here, while at bin 1 it dropped only to 6; the column still aligns to 2.
  EXPECT_EQ(camera.iStartY, 4);
  EXPECT_EQ(fpga_value(j, 6), 12);
  // A window that still fits keeps its start through a new size.
  ASSERT_TRUE(camera.SetResolution(240, 120, 2, 0));
  EXPECT_EQ(camera.iStartX, 6);
  EXPECT_EQ(camera.iStartY, 4);
}

}  // namespace
