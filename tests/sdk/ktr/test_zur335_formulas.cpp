// The ZUR335 register formulas, read from what the camera heard: window start and end,
// readout window, line length and its sensor value, frame time, frame length and shutter in
// both branches, the long-exposure bits, gain, offset and white balance with their clamps,
// the refused resolutions, the bandwidth clamps and the readout modes.

#include <gtest/gtest.h>

#include <string>

#include "Ktr_Zur335_Test.h"

namespace {

using Kind = Journal_Entry::Kind;

// TEST_F takes the suite name from the fixture class, so this empty subclass gives the formula
// tests a suite of their own while the set-up and the journal helpers stay in the shared base.
class Ktr_Zur335_Formula_Test : public Ktr_Zur335_Test {};

// The stored column is rounded down to a multiple of 12 and the stored row to an even number,
// after both are limited to what the 1920 x 1080 window leaves free on a 2616 x 1960 sensor: 696
// columns and 880 rows. The registers then come from the stored values, not from the requested
// ones: 0x302C is 48 + x, 0x3074 is 176 + 2 * y.
TEST_F(Ktr_Zur335_Formula_Test, WindowStartAndEnd) {
  CCameraS335MC& camera = make_mc();
  ASSERT_TRUE(camera.SetResolution(1920, 1080, 1, 0));
  struct Case {
    int x, y;
    int stored_x, stored_y;
    int hs, vs, r30CE, r30C6, end;
  };
  // The last column is the first sensor row plus twice the window height plus 208, capped at 4172.
  // For row 174 that is 524 + 2160 + 208 = 2892; for row 880 it would be 1936 + 2160 + 208 = 4304,
  // so the cap applies.
  const Case cases[] = {
      {0, 0, 0, 0, 48, 176, 0, 0, 2544},
      {61, 1, 60, 0, 108, 176, 0, 0, 2544},          // columns in steps of 12, rows even
      {5, 175, 0, 174, 48, 524, 0, 0, 2892},         // rows below 176 keep their own start
      {13, 176, 12, 176, 60, 528, 100, 18, 2896},    // row 176 and on: the adjustments
      {700, 900, 696, 880, 744, 1936, 100, 18, 4172},  // clamped into the sensor; end capped
      {-5, -5, 0, 0, 48, 176, 0, 0, 2544},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetStartPos(c.x, c.y)); });
    EXPECT_EQ(camera.iStartX, c.stored_x);
    EXPECT_EQ(camera.iStartY, c.stored_y);
    EXPECT_EQ(fpga_value(j, 2), 8);
    EXPECT_EQ(fpga_value(j, 6), 4);
    EXPECT_EQ(sensor_value(j, 0x302C), c.hs);
    EXPECT_EQ(sensor_value(j, 0x3074), c.vs);
    EXPECT_EQ(sensor_value(j, 0x308E), c.vs + 1);
    EXPECT_EQ(sensor_value(j, 0x30CE, 1), c.r30CE);
    EXPECT_EQ(sensor_value(j, 0x30C6, 1), c.r30C6);
    EXPECT_EQ(sensor_value(j, 0x30CF, 1), 0);
    EXPECT_EQ(sensor_value(j, 0x30C7, 1), 0);
    EXPECT_EQ(sensor_value(j, 0x3018, 1), 4);
    EXPECT_EQ(sensor_value(j, 0x30D8), c.end);
    EXPECT_TRUE(sensor_writes_held(j)) << testing::PrintToString(j);
  }
}

// SetResolution also moves the window to the middle of the sensor, so a start position set earlier
// is lost. For 640 x 480 the free space halves to 988 and 740, and the column step of 12 turns 988
// into 984.
TEST_F(Ktr_Zur335_Formula_Test, ReadoutWindowAndTheCentredStart) {
  CCameraS335MC& camera = make_mc();
  struct Case {
    int width, height, bin, type;
    int sensor_width, rows, start_x, start_y, end;
  };
  // The sensor width is width x bin rounded up to a multiple of 24, plus another 24: 2000 becomes
  // 2016, then 2040, and 2616, already a multiple, still becomes 2640. The row count is 2 * height
  // * bin + 8, so 500 rows at bin 2 give 2008.
  const Case cases[] = {
      {2616, 1960, 1, 0, 2640, 3928, 0, 0, 4172},   // 2616 is a multiple of 24; end capped
      {1000, 500, 2, 0, 2040, 2008, 300, 480, 2344},
      {640, 480, 1, 4, 672, 968, 984, 740, 2824},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " bin " << c.bin);
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetResolution(c.width, c.height, c.bin, c.type)); });
    EXPECT_EQ(camera.iRoiWidth, c.width);
    EXPECT_EQ(camera.iRoiHeight, c.height);
    EXPECT_EQ(camera.iBin, c.bin);
    EXPECT_EQ(camera.iOutputMode, c.type);
    EXPECT_EQ(camera.b16BitOutput, c.type == 4);
    EXPECT_EQ(camera.iStartX, c.start_x);
    EXPECT_EQ(camera.iStartY, c.start_y);
    EXPECT_EQ(sensor_value(j, 0x302E), c.sensor_width);
    EXPECT_EQ(sensor_value(j, 0x3076), c.rows);
    EXPECT_EQ(sensor_value(j, 0x3090), c.rows);
    EXPECT_EQ(sensor_value(j, 0x3308), c.rows);
    EXPECT_EQ(sensor_value(j, 0x30D8), c.end);  // the start's and the window's value agree
    // The FPGA is given the window before binning, because the sensor delivers width x bin by
    // height x bin pixels and the reduction comes later.
    EXPECT_EQ(fpga_value(j, 4), c.width * c.bin);
    EXPECT_EQ(fpga_value(j, 8), c.height * c.bin);
    // Bit 4 of FPGA register 10 selects 16-bit output; the mask leaves out the register's other
    // bits, which belong to the pixel mode and the buffer.
    EXPECT_EQ(fpga_value(j, 10, 1) & 0x10, c.type == 4 ? 0x10 : 0);
    EXPECT_TRUE(sensor_writes_held(j));
  }
}

TEST_F(Ktr_Zur335_Formula_Test, RefusedResolutionsStoreAndSendNothing) {
  CCameraS335MC& camera = make_mc();
  // An accepted resolution comes first, so that the checks below can tell an untouched state from
  // a partly stored one. Its centred start is 984, 740.
  ASSERT_TRUE(camera.SetResolution(640, 480, 1, 0));
  struct Case {
    int width, height, bin, type;
    const char* why;
  };
  // Where possible a row breaks a single rule. 872 x 652 at bin 3 would cover 2616 x 1956, which
  // fits and is aligned, so just the bin can refuse it; 2624 is a multiple of 8 and fails on the
  // sensor width alone.
  const Case cases[] = {
      {872, 652, 3, 0, "bin 3 is not listed"},
      {1309, 980, 2, 0, "wider than the sensor"},
      {1306, 980, 2, 0, "width x bin 2612 not a multiple of 8"},
      {653, 480, 1, 0, "width not a multiple of 8"},
      {640, 479, 1, 0, "odd height"},
      {0, 480, 1, 0, "no width"},
      {640, -2, 1, 0, "negative height"},
      {640, 480, 1, 5, "no such image type"},
      {2624, 1960, 1, 0, "wider than the sensor"},
      {2616, 1962, 1, 0, "higher than the sensor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Journal j = heard([&] { EXPECT_FALSE(camera.SetResolution(c.width, c.height, c.bin, c.type)); });
    EXPECT_TRUE(j.empty()) << testing::PrintToString(j);
    EXPECT_EQ(camera.iRoiWidth, 640);
    EXPECT_EQ(camera.iRoiHeight, 480);
    EXPECT_EQ(camera.iBin, 1);
    EXPECT_EQ(camera.iOutputMode, 0);
    EXPECT_EQ(camera.iStartX, 984);
    EXPECT_EQ(camera.iStartY, 740);
  }
}

// The percentage lengthens the line rather than changing a clock: the shortest line for the mode
// and link is divided by the share and truncated, 155 / 0.40 = 387. The frame time follows from
// the line length in 50 ns units and 1960 + 2072 = 4032 lines: 387 * 0.05 us * 4032 = 78,019 us.
TEST_F(Ktr_Zur335_Formula_Test, LineLengthSensorValueAndFrameTime) {
  struct Case {
    bool usb3;
    int percent;
    int stored, line_length, sensor_value, frame_time;
  };
  // The sensor counts the same line in finer units, 1.85625 for each FPGA unit, truncated: 155
  // gives 287 and 733 gives 1360. The USB 2 line at 80 % is taken from the already truncated 587,
  // hence 587 / 0.8 = 733.
  const Case cases[] = {
      {true, 100, 100, 155, 287, 31248},    // the mode's shortest line
      {true, 40, 40, 387, 718, 78019},
      {true, 10, 40, 387, 718, 78019},      // clamped up
      {true, 150, 100, 155, 287, 31248},    // clamped down
      {false, 100, 100, 587, 1089, 118339},  // the USB 2 link is the limit
      {false, 80, 80, 733, 1360, 147772},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.usb3 ? "USB 3, " : "USB 2, ") << c.percent << " %");
    // The link type has to be set on the device before make_mc, since the camera picks up the link
    // as it opens and starts.
    plug(kMC).usb3_link = c.usb3;
    CCameraS335MC& camera = make_mc();
    ASSERT_TRUE(camera.SetResolution(2616, 1960, 1, 0));
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetFPSPerc(c.percent, false)); });
    EXPECT_EQ(camera.iBandwidthPerc, c.stored);
    EXPECT_FALSE(camera.bAutoBandwidth);
    EXPECT_EQ(camera.usHMAX, c.line_length);
    EXPECT_EQ(sensor_value(j, 0x3034), c.sensor_value);
    EXPECT_EQ(fpga_value(j, 19), c.line_length);
    EXPECT_EQ(camera.iFrameTimeUs, c.frame_time);
    EXPECT_EQ(camera.iXferTimeUs, 0);
    EXPECT_TRUE(sensor_writes_held(j));
    // The sensor's line length goes in before the FPGA's.
    const size_t sensor_at = find_run(j, {S8(0x3001, 1), S8(0x3034, c.sensor_value & 0xFF)});
    // Searching for the hold write together with the first byte of the value avoids a match on
    // some other group that merely opens the same hold.
    const size_t fpga_at = find_run(j, {F(1, 1), F(19, c.line_length & 0xFF)});
    EXPECT_LT(sensor_at, fpga_at);
  }
}

// Switching the automatic on ignores the percentage passed in, whereas a call with the automatic
// already on stores it. That second path lets a share be adjusted without leaving automatic mode.
TEST_F(Ktr_Zur335_Formula_Test, BandwidthAutomaticAndTheClockCheck) {
  for (const bool usb3 : {true, false}) {
    SCOPED_TRACE(usb3 ? "USB 3" : "USB 2");
    plug(kMC).usb3_link = usb3;
    CCameraS335MC& camera = make_mc();
    ASSERT_TRUE(camera.SetFPSPerc(60, false));
    EXPECT_EQ(camera.iBandwidthPerc, 60);
    ASSERT_TRUE(camera.SetFPSPerc(50, true));  // switched on: the link's own share
    EXPECT_EQ(camera.iBandwidthPerc, usb3 ? 100 : 80);
    EXPECT_TRUE(camera.bAutoBandwidth);
    ASSERT_TRUE(camera.SetFPSPerc(70, true));  // already on: the given share
    EXPECT_EQ(camera.iBandwidthPerc, 70);
    // One step below the 20000 set by the constructor is enough for a refusal. It has to come
    // before anything is stored or sent, so the share of 70 and the automatic flag both survive.
    camera.iFclk = 19999;
    const Journal j = heard([&] { EXPECT_FALSE(camera.SetFPSPerc(90, false)); });
    EXPECT_TRUE(j.empty());
    EXPECT_EQ(camera.iBandwidthPerc, 70);
    EXPECT_TRUE(camera.bAutoBandwidth);
  }
}

// An exposure shorter than the frame time keeps the frame at 4032 lines and moves the shutter:
// 10,000 us are 1290 whole lines, so 4032 - 9 - 1290 = 2733. A longer one fixes the shutter at 9
// and stretches the frame instead: 100,000 us are 12,903 lines, plus 9 makes 12,912.
TEST_F(Ktr_Zur335_Formula_Test, FrameLengthAndShutterInBothBranches) {
  CCameraS335MC& camera = make_mc();
  ASSERT_TRUE(camera.SetResolution(2616, 1960, 1, 0));
  ASSERT_EQ(camera.iFrameTimeUs, 31248);  // lines of 7.75 us
  struct Case {
    int64_t exposure, stored;
    int64_t vmax, shs;
    bool long_mode;
  };
  // 31,240 us is still below the frame time of 31,248 us and so takes the short branch, where 4032
  // - 9 - 4030 is negative and the shutter is raised to 9. The last row is first limited to 2,000
  // s, and its line count then exceeds the 24-bit register, which holds at most 0xFFFFFF.
  const Case cases[] = {
      {0, 32, 4032, 4019, false},
      {10000, 10000, 4032, 2733, false},
      {31000, 31000, 4032, 23, false},
      {31240, 31240, 4032, 9, false},  // longer than the frame allows: the shortest shutter
      {100000, 100000, 12912, 9, false},
      {999999, 999999, 129041, 9, false},
      {1000000, 1000000, 129041, 9, true},
      {3000000000, 2000000000, 0xFFFFFF, 9, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exposure);
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetExp(c.exposure, false)); });
    EXPECT_EQ(camera.lExpTimeUs.load(), c.stored);
    EXPECT_EQ(camera.bLongExpMode, c.long_mode);
    EXPECT_EQ(fpga_value(j, 16, 3), c.vmax);
    EXPECT_EQ(sensor_value(j, 0x3030, 3), c.vmax);
    EXPECT_EQ(sensor_value(j, 0x3058, 3), c.shs);
    EXPECT_EQ(camera.iExpReg, c.vmax - 6 - c.shs);
    EXPECT_TRUE(sensor_writes_held(j));
    // The FPGA's frame length goes first, then the sensor's group.
    ASSERT_FALSE(j.empty());
    // Closing the hold must be the final write, because the sensor's new frame length and shutter
    // are meant to take effect together.
    EXPECT_EQ(j.back(), S8(0x3001, 0));
  }
}

// The shortest shutter grows from 9 to 17 lines when the request flag is set and the bin is 2,
// even though the sensor still runs the old readout mode; the blank lines therefore remain 2072
// here.
TEST_F(Ktr_Zur335_Formula_Test, AHardwareBinRequestAtBinTwoLengthensTheShortestShutterAtOnce) {
  CCameraS335MC& camera = make_mc();
  ASSERT_TRUE(camera.SetResolution(1308, 980, 2, 0));
  Journal j = heard([&] { EXPECT_TRUE(camera.SetHardwareBin(true)); });
  EXPECT_TRUE(j.empty()) << "the readout mode follows at the next mode change";
  EXPECT_TRUE(camera.bHardwareBin);
  EXPECT_EQ(camera.iBlankLines, 2072);
  j = heard([&] { camera.SetExp(100000, false); });
  EXPECT_EQ(sensor_value(j, 0x3030, 3), 12903 + 17);
  EXPECT_EQ(sensor_value(j, 0x3058, 3), 17);
  // The frame is still 980 * 2 + 2072 = 4032 lines long, so the short branch gives 4032 - 17 -
  // 1290 = 2725.
  j = heard([&] { camera.SetExp(10000, false); });
  EXPECT_EQ(sensor_value(j, 0x3058, 3), 4032 - 17 - 1290);
  // At bin 1 the request changes nothing.
  ASSERT_TRUE(camera.SetResolution(2616, 1960, 1, 0));
  j = heard([&] { camera.SetExp(100000, false); });
  EXPECT_EQ(sensor_value(j, 0x3058, 3), 9);
}

// Register 0 is changed by two separate read-modify-write steps, bit 6 and then bit 7 on entry,
// bit 7 and then bit 6 on exit. Both are expected at the very start of the journal, ahead of the
// frame length and shutter.
TEST_F(Ktr_Zur335_Formula_Test, LongExposureModeSwitchesTheFpgaBits) {
  CCameraS335MC& camera = make_mc();
  std::string log;
  Journal j;
  {
    Dbg_Capture capture;
    j = heard([&] { camera.SetExp(1000000, false); });
    log = capture.take();
  }
  EXPECT_EQ(find_run(j, {FRead(0), F(0, 0x70), FRead(0), F(0, 0xF0)}), 0u) << testing::PrintToString(j);
  EXPECT_NE(log.find("[SetExp]: Enter long exp mode\n"), std::string::npos);
  j = heard([&] { camera.SetExp(5000000, false); });
  for (const Journal_Entry& e : only(j, Kind::fpga)) EXPECT_NE(e.address, 0) << "already in the mode";
  {
    Dbg_Capture capture;
    j = heard([&] { camera.SetExp(999999, false); });
    log = capture.take();
  }
  EXPECT_EQ(find_run(j, {FRead(0), F(0, 0x70), FRead(0), F(0, 0x30)}), 0u) << testing::PrintToString(j);
  EXPECT_NE(log.find("[SetExp]: Exit long exp mode\n"), std::string::npos);
  EXPECT_FALSE(camera.bLongExpMode);
}

// Unlike the MC, the Pro does not stretch the sensor frame with the exposure once the long mode is
// on: three very different times give the same frame length, while lExpTimeUs keeps the requested
// time.
TEST_F(Ktr_Zur335_Formula_Test, TheProTimesItsLongExposuresWithNormalFrames) {
  CCameraS335MC_Pro& camera = make_pro();
  ASSERT_TRUE(camera.SetResolution(2616, 1960, 1, 0));
  ASSERT_EQ(camera.iFrameTimeUs, 31248);
  for (const int64_t exposure : {int64_t{1000000}, int64_t{5000000}, int64_t{2000000000}}) {
    SCOPED_TRACE(exposure);
    const Journal j = heard([&] { camera.SetExp(exposure, false); });
    EXPECT_EQ(camera.lExpTimeUs.load(), exposure);
    EXPECT_TRUE(camera.bLongExpMode);
    EXPECT_EQ(sensor_value(j, 0x3030, 3), 5322 + 9);  // (31,248 + 10,000) us / 7.75 us + 9
    EXPECT_EQ(sensor_value(j, 0x3058, 3), 9);
  }
  const Journal j = heard([&] { camera.SetExp(10000, false); });
  EXPECT_EQ(sensor_value(j, 0x3058, 3), 2733);  // below the mode as the MC
}

TEST_F(Ktr_Zur335_Formula_Test, GainOffsetAndWhiteBalanceWithTheirClamps) {
  CCameraS335MC& camera = make_mc();
  // The register takes a third of the clamped gain, truncated: 599 / 3 = 199. The top value, 200,
  // fits one byte, so the high byte at 0x30E9 stays 0 but is still written.
  for (const auto& [asked, stored, value] : {std::array{601, 600, 200}, std::array{-5, 0, 0},
                                            std::array{200, 200, 66}, std::array{599, 599, 199}}) {
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetGain(asked, true)); });
    EXPECT_EQ(camera.iGain, stored) << asked;
    EXPECT_TRUE(camera.bAutoGain);
    EXPECT_EQ(j, (Journal{S8(0x3001, 1), S8(0x30E8, value), S8(0x30E9, 0), S8(0x3001, 0)})) << asked;
  }
  for (const auto& [asked, stored] : {std::pair{300, 200}, std::pair{-1, 0}, std::pair{150, 150}}) {
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetOffset(asked)); });
    EXPECT_EQ(camera.iOffset, stored) << asked;
    EXPECT_EQ(j, (Journal{S8(0x3001, 1), S8(0x3302, stored & 0xFF), S8(0x3303, stored >> 8), S8(0x3001, 0)}));
  }
  struct Wb {
    int red, blue, stored_red, stored_blue, gain_red, gain_blue;
  };
  // The gains are percent * 256 / 100, truncated, so 52 gives 133 and 95 gives 243. Registers 13
  // and 14 stay at 128, and the clamp to 1..99 keeps the results within one byte.
  for (const Wb& w : {Wb{52, 95, 52, 95, 133, 243}, Wb{0, 150, 1, 99, 2, 253}, Wb{99, 1, 99, 1, 253, 2}}) {
    const Journal j = heard([&] { camera.SetWB(w.red, w.blue, true); });
    EXPECT_EQ(camera.iWB_R, w.stored_red);
    EXPECT_EQ(camera.iWB_B, w.stored_blue);
    EXPECT_TRUE(camera.bAutoWB);
    EXPECT_EQ(j, (Journal{F(1, 1), F(12, w.gain_red), F(13, 128), F(14, 128), F(15, w.gain_blue), F(1, 0)}));
  }
  // A write that fails is reported; the value is stored all the same.
  device->faults.push_back({.request = 0xB6, .value = 0x30E9});
  // The fault hits the second byte of the gain, after the first has gone out, so callers cannot
  // take a false result to mean that iGain kept its old value.
  EXPECT_FALSE(camera.SetGain(300, false));
  EXPECT_EQ(camera.iGain, 300);
}

TEST_F(Ktr_Zur335_Formula_Test, HighSpeedModeReprogramsTheReadoutAndKeepsTheWindow) {
  CCameraS335MC& camera = make_mc();
  ASSERT_TRUE(camera.SetResolution(640, 480, 1, 0));
  // 120 is a multiple of 12 and 100 is even, so rounding does not alter them. They also differ
  // from the centred start 984, 740, so a mode change that centred the window again would show.
  ASSERT_TRUE(camera.SetStartPos(120, 100));
  Journal j = heard([&] { EXPECT_TRUE(camera.SetHighSpeedMode(true)); });
  // Pixel mode 0 (register 10 bit 0 clear; bit 6 keeps the buffer bypassed) before the mode's
  // registers.
  EXPECT_NE(find_run(j, {S8(0x3001, 1), S8(0x3018, 4), FRead(10), F(10, 0x40), S8(0x3050, 0), S8(0x341C, 0xFF),
                         S8(0x341D, 1), S8(0x319D, 0), S8(0x3001, 0)}),
            std::string::npos)
      << testing::PrintToString(j);
  EXPECT_EQ(camera.iMinHMAX, 282);
  EXPECT_EQ(camera.usHMAX, 282);
  EXPECT_EQ(camera.iStartX, 120);
  EXPECT_EQ(camera.iStartY, 100);
  EXPECT_TRUE(camera.bHighSpeed);
  // The hardware-bin mode takes its registers first and the pixel mode after them.
  ASSERT_TRUE(camera.SetHardwareBin(true));
  // Bin 2 makes the pending hardware-bin request take effect. The mode is now chosen by both
  // flags, and 0x319D and the pixel mode go back to 1 although high speed is still on.
  j = heard([&] { EXPECT_TRUE(camera.SetResolution(320, 240, 2, 0)); });
  EXPECT_NE(find_run(j, {S8(0x3001, 1), S8(0x3018, 4), S8(0x3050, 0), S8(0x341C, 0xFF), S8(0x341D, 1),
                         S8(0x319D, 1), FRead(10), F(10, 0x41), S8(0x3001, 0)}),
            std::string::npos)
      << testing::PrintToString(j);
  EXPECT_EQ(camera.iBlankLines, 42);
  EXPECT_EQ(camera.iFPGAVStart, 12);
  EXPECT_EQ(fpga_value(j, 6), 12);
}

TEST_F(Ktr_Zur335_Formula_Test, OnlyTheProsBufferChangesTheTiming) {
  // The MC has no buffer: it refuses, and its line stays the link's.
  CCameraS335MC& mc = make_mc();
  ASSERT_TRUE(mc.SetResolution(2616, 1960, 1, 0));
  ASSERT_EQ(mc.iXferTimeUs, 0);
  const Journal j = heard([&] { EXPECT_FALSE(mc.EnableDDRBuffer(true)); });
  EXPECT_TRUE(j.empty());
  EXPECT_FALSE(mc.bDDRBuffer);
  EXPECT_EQ(mc.iXferTimeUs, 0);
  ASSERT_TRUE(mc.SetFPSPerc(50, false));
  // Without a buffer the sensor has to wait for the link, so half the share doubles the line: 155
  // / 0.5 = 310.
  EXPECT_EQ(mc.usHMAX, 310);
  EXPECT_EQ(mc.iXferTimeUs, 0);

  // The Pro needs its own simulated device in place of the MC's before it is made.
  plug(kPro);
  CCameraS335MC_Pro& pro = make_pro();
  ASSERT_TRUE(pro.SetResolution(2616, 1960, 1, 0));
  ASSERT_TRUE(pro.bDDRBuffer);
  EXPECT_EQ(pro.iXferTimeUs, 13457);  // 5,127,360 bytes at 381 MB/s
  ASSERT_TRUE(pro.SetFPSPerc(50, false));
  EXPECT_EQ(pro.usHMAX, 155);  // the sensor runs at full speed into the buffer
}

}  // namespace
