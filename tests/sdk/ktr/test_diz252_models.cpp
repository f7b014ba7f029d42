// The DIZ252 model class as the simulated camera hears it: its row of the model table, the
// start-up, the whole window in the sensor with the FPGA given the output size only, the two
// readout tables, the frame length and shutter with the sensor's settings for exposures well
// beyond a frame, the gain and balance, the sensor temperature, the refusals, and frames
// through GetImage.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Ktr_Model_Checks.h"
#include "Ktr_Model_Family_Test.h"
#include "sdk/ktr/models/CCameraS252.h"

namespace {

using Kind = Journal_Entry::Kind;

constexpr uint16_t kDiz = 0x252B;

class Ktr_Diz252_Test : public Ktr_Model_Family_Test {
 protected:
  CCameraS252MC& diz(bool init = true) { return make<CCameraS252MC>(kDiz, true, init); }
};

// The readout table of one mode as the camera hears it.
Journal readout_table(bool high_speed) {
  Journal j;
  for (const Ktr::Diz252_Mode_Entry& e : Ktr::kDiz252ReadoutTable)
    j.push_back(S8(e.usRegister, high_speed ? e.byHighSpeed : e.byNormal));
  return j;
}

TEST_F(Ktr_Diz252_Test, TheRowMakesTheClassWithTheModelsConstants) {
  const std::unique_ptr<CCameraBase> camera =
      expect_row({kDiz, "CCameraS252MC", "KTR DIZ252MC", "DIZ252MC", false, 2064, 1544, 3.45, 12, 2.18f, {2, 3, 4},
                  true, {7, 15, 240, 62}, 480, 200, 240, 240, 52, 95, 80, 240, 37125, 1440, false, 0,
                  {"Gain", "Exposure", "WB_R", "WB_B", "Offset", "BandWidth", "Flip", "AutoExpMaxGain",
                   "AutoExpMaxExpMS", "AutoExpTargetBrightness", "HighSpeedMode", "MonoBin", "Temperature"}});
  ASSERT_NE(camera, nullptr);
  auto& diz = dynamic_cast<CCameraS252MC&>(*camera);
  EXPECT_EQ(diz.iMinHMAX, 225);
  EXPECT_EQ(diz.iLinkRate, 43272);
  EXPECT_LE(diz.iAutoMaxExpMs, 2000000);
  // Both readout tables program the same registers, every value different.
  std::vector<uint16_t> registers;
  for (const Ktr::Diz252_Mode_Entry& e : Ktr::kDiz252ReadoutTable) {
    EXPECT_NE(e.byNormal, e.byHighSpeed) << std::hex << e.usRegister;
    registers.push_back(e.usRegister);
  }
  EXPECT_EQ(registers.front(), 0x3D02);
  EXPECT_EQ(registers.back(), 0x3DE6);
  EXPECT_TRUE(Ktr::Is_Complete(Ktr::kDiz252StartupList));
}

TEST_F(Ktr_Diz252_Test, StartUpProgramsSensorAndFpgaInOrder) {
  CCameraS252MC& camera = diz(false);
  const Journal j = heard([&] { ASSERT_TRUE(camera.InitCamera()); });
  Journal expected = as_heard(Ktr::kDiz252StartupList);
  expected.insert(expected.end(),
                  {S8(0x3005, 0x10), S8(0x300C, 0x01), S8(0x300D, 0x00), S8(0x3016, 0x01), S8(0x301C, 0x10),
                   S8(0x3089, 0x10), S8(0x308A, 0x02), S8(0x308B, 0x10), S8(0x308C, 0x02), S8(0x3300, 0x03),
                   S8(0x300B, 0x00), F(0, 0), Nap(20), S8(0x300A, 0x01), F(0, 0x30), F(10, 1), F(1, 1), F(2, 0),
                   F(3, 0), F(6, 11), F(7, 0), F(12, 128), F(13, 128), F(14, 128), F(15, 128), F(1, 0), Cmd(0xAF)});
  EXPECT_NE(find_run(j, expected), std::string::npos) << testing::PrintToString(j);
  EXPECT_EQ(naps_of(as_heard(Ktr::kDiz252StartupList), 20), 1);
  // The settings after it: balance, offset, line length, gain, exposure; the sensor stays in
  // standby and the FPGA stopped.
  EXPECT_EQ(device->fpga[12], 52 * 256 / 100);
  EXPECT_EQ(device->fpga[15], 95 * 256 / 100);
  EXPECT_EQ(device->sensor8[0x3254], 240);
  EXPECT_EQ(device->sensor8[0x3204], 200);
  EXPECT_EQ(device->sensor8[0x3000], 1);
  EXPECT_EQ(device->sensor8[0x3008], 0);
  EXPECT_FALSE(device->streaming);
}

TEST_F(Ktr_Diz252_Test, TheWholeWindowIsSetInTheSensor) {
  CCameraS252MC& camera = diz();
  Journal j = heard([&] { ASSERT_TRUE(camera.SetResolution(640, 480, 2, 0)); });
  EXPECT_EQ(camera.iStartX, (2064 - 1280) / 2);
  EXPECT_EQ(camera.iStartY, (1544 - 960) / 2);
  EXPECT_EQ(sensor_value(j, 0x3310), 392);
  EXPECT_EQ(sensor_value(j, 0x3312), 292);
  EXPECT_EQ(sensor_value(j, 0x3314), 1280);
  EXPECT_EQ(sensor_value(j, 0x3316), 960);
  EXPECT_EQ(fpga_value(j, 4), 1280);
  EXPECT_EQ(fpga_value(j, 8), 960);
  EXPECT_EQ(fpga_value(j, 2), -1);  // the FPGA has no window start
  EXPECT_EQ(fpga_value(j, 6), -1);
  EXPECT_EQ(camera.CalcFrameSize(), 1280 * 960);

  j = heard([&] { EXPECT_TRUE(camera.SetStartPos(5, 7)); });
  EXPECT_EQ(camera.iStartX, 4);
  EXPECT_EQ(camera.iStartY, 6);
  EXPECT_EQ(j, (Journal{S8(0x3008, 1), S8(0x3310, 4), S8(0x3311, 0), S8(0x3312, 6), S8(0x3313, 0), S8(0x3008, 0)}));
  j = heard([&] { EXPECT_TRUE(camera.SetStartPos(-3, 5000)); });
  EXPECT_EQ(camera.iStartX, 0);
  EXPECT_EQ(camera.iStartY, 1544 - 960);

  for (const auto& [w, h, bin, type] : {std::array{640, 480, 5, 0}, std::array{640, 479, 1, 0},
                                        std::array{644, 480, 1, 0}, std::array{2072, 480, 1, 0},
                                        std::array{640, 1546, 1, 0}, std::array{640, 480, 1, 5}}) {
    SCOPED_TRACE(testing::Message() << w << " x " << h << " bin " << bin << " type " << type);
    j = heard([&] { EXPECT_FALSE(camera.SetResolution(w, h, bin, type)); });
    EXPECT_TRUE(j.empty());
    EXPECT_EQ(camera.iRoiWidth, 640);
    EXPECT_EQ(camera.iBin, 2);
  }
  // No hardware bin, no DDR buffer.
  for (const bool on : {true, false}) {
    j = heard([&] {
      EXPECT_FALSE(camera.SetHardwareBin(on));
      EXPECT_FALSE(camera.EnableDDRBuffer(on));
    });
    EXPECT_TRUE(j.empty());
    EXPECT_FALSE(camera.bHardwareBin);
    EXPECT_FALSE(camera.bDDRBuffer);
  }
}

TEST_F(Ktr_Diz252_Test, EachReadoutModeWritesItsTableOfTheSameRegisters) {
  CCameraS252MC& camera = diz();
  Journal j = heard([&] { ASSERT_TRUE(camera.SetResolution(2064, 1544, 1, 0)); });
  EXPECT_NE(find_run(j, readout_table(false)), std::string::npos);
  EXPECT_EQ(camera.iMinHMAX, 225);
  EXPECT_EQ(device->fpga[10], 0x01);

  j = heard([&] { EXPECT_TRUE(camera.SetHighSpeedMode(true)); });
  EXPECT_NE(find_run(j, readout_table(true)), std::string::npos);
  EXPECT_EQ(camera.iMinHMAX, 155);
  EXPECT_EQ(device->fpga[10], 0x00);
  EXPECT_EQ(device->sensor8[0x3016], 2);
  EXPECT_EQ(device->sensor8[0x300C], 2);

  // 16-bit output reads with the normal table whatever the flag; high speed only stores it.
  j = heard([&] { ASSERT_TRUE(camera.SetResolution(2064, 1544, 1, 4)); });
  EXPECT_NE(find_run(j, readout_table(false)), std::string::npos);
  EXPECT_EQ(camera.iMinHMAX, 225);
  EXPECT_EQ(device->fpga[10], 0x11);
  EXPECT_EQ(camera.CalcFrameSize(), 2064 * 1544 * 2);
  j = heard([&] { EXPECT_TRUE(camera.SetHighSpeedMode(false)); });
  EXPECT_TRUE(j.empty()) << testing::PrintToString(j);
  EXPECT_FALSE(camera.bHighSpeed);
}

TEST_F(Ktr_Diz252_Test, FrameLengthShutterAndTheLongExposureSettings) {
  CCameraS252MC& camera = diz();
  ASSERT_TRUE(camera.SetResolution(2064, 1544, 1, 0));
  ASSERT_TRUE(camera.SetFPSPerc(100, false));
  ASSERT_EQ(camera.usHMAX, 225);         // the shortest line: lines of 6.06 us
  ASSERT_EQ(camera.iFrameTimeUs, 9601);  // 1582 lines and 13.73 us
  struct Case {
    int64_t exposure, vmax, shs;
    bool long_settings;
  };
  const Case cases[] = {
      {32, 1582, 1579, false},              // 3 lines
      {10, 1582, 1579, false},              // clamped to 32
      {5000, 1582, 1582 - 822, false},
      {9601, 1582, 1582 - 1581, false},     // the frame time itself
      {10000, 1647 + 10, 10, false},        // beyond a frame: the frame stretches
      {109601, 18081 + 10, 10, false},      // 100 ms beyond the frame: not yet
      {109602, 18082 + 10, 10, true},
      {20000000, 0xFFFFF, 10, true},        // the frame length's 20 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exposure);
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetExp(c.exposure, false)); });
    EXPECT_EQ(fpga_value(j, 16, 3), c.vmax);
    EXPECT_EQ(sensor_value(j, 0x308D, 3), c.shs);
    EXPECT_EQ(camera.iExpReg, c.vmax - c.shs - 1);
    EXPECT_EQ(device->sensor8[0x3024], c.long_settings ? 1 : 0);
    EXPECT_TRUE(sensor_writes_held(j, 0x3008)) << testing::PrintToString(j);
    if (c.long_settings) {
      // The row count 1544 + 79 and, with a frame length beyond 4135, the line 4095.
      EXPECT_EQ(sensor_value(j, 0x309C, 1), 0x2C);
      EXPECT_EQ(sensor_value(j, 0x40B3, 1), 0xFF);
      EXPECT_EQ(sensor_value(j, 0x40B5), 1623);
      EXPECT_EQ(sensor_value(j, 0x40B8), 4095);
      EXPECT_EQ(sensor_value(j, 0x40BA), 1623);
      EXPECT_EQ(sensor_value(j, 0x40BC), 4095);
    } else {
      EXPECT_EQ(sensor_value(j, 0x40B3, 1), -1);
    }
  }
  // Long lines on a USB 2 link at 40 %: the frame length stays below 4136 and the line
  // follows it.
  plug(kDiz).usb3_link = false;
  CCameraS252MC& slow = diz();
  ASSERT_FALSE(slow.bUSB3Host);
  ASSERT_TRUE(slow.SetResolution(2064, 1544, 1, 0));
  ASSERT_TRUE(slow.SetFPSPerc(40, false));
  const int64_t exposure = slow.iFrameTimeUs + 120000;
  const Journal j = heard([&] { EXPECT_TRUE(slow.SetExp(exposure, false)); });
  const int64_t vmax = fpga_value(j, 16, 3);
  ASSERT_GE(vmax, 40);
  ASSERT_LE(vmax, 4135);
  EXPECT_EQ(sensor_value(j, 0x40B8), vmax - 40);
  EXPECT_EQ(sensor_value(j, 0x40BC), vmax - 40);  // its high byte in 0x40BD
  EXPECT_EQ(sensor_value(j, 0x40BA), 1623);
  EXPECT_EQ(device->sensor8[0x3024], 1);
}

TEST_F(Ktr_Diz252_Test, LongExposureModeKeepsAStoppedFpgaStopped) {
  CCameraS252MC& camera = diz();
  Dbg_Capture capture;
  Journal j = heard([&] { ASSERT_TRUE(camera.SetExp(1000000, false)); });
  EXPECT_TRUE(camera.bLongExpMode);
  EXPECT_EQ(only(j, Kind::fpga).front(), F(0, 0xF1));
  j = heard([&] { ASSERT_TRUE(camera.SetExp(2000000, false)); });
  EXPECT_EQ(fpga_value(j, 0, 1), -1);  // already in the mode
  j = heard([&] { ASSERT_TRUE(camera.SetExp(999999, false)); });
  EXPECT_FALSE(camera.bLongExpMode);
  EXPECT_EQ(only(j, Kind::fpga).front(), F(0, 0x31));
  const std::string log = capture.take();
  EXPECT_NE(log.find("[SetExp]: -----Enter long exp mode\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[SetExp]: -----Exit long exp mode\n"), std::string::npos) << log;
}

TEST_F(Ktr_Diz252_Test, GainBalanceOffsetAndBandwidth) {
  CCameraS252MC& camera = diz();
  struct Gain {
    int asked, stored;
  };
  for (const Gain& g : {Gain{600, 480}, Gain{-5, 0}, Gain{300, 300}}) {
    SCOPED_TRACE(g.asked);
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetGain(g.asked, false)); });
    EXPECT_EQ(camera.iGain, g.stored);
    EXPECT_EQ(j, (Journal{S8(0x3008, 1), S8(0x3204, g.stored & 0xFF), S8(0x3205, g.stored >> 8), S8(0x3008, 0)}));
  }
  struct Balance {
    int red, blue, stored_red, stored_blue, reg12, reg15;
  };
  for (const Balance& b : {Balance{50, 50, 50, 50, 128, 128}, Balance{0, 120, 1, 99, 2, 253}}) {
    const Journal j = heard([&] { camera.SetWB(b.red, b.blue, false); });
    EXPECT_EQ(camera.iWB_R, b.stored_red);
    EXPECT_EQ(camera.iWB_B, b.stored_blue);
    EXPECT_EQ(j, (Journal{F(1, 1), F(12, b.reg12), F(15, b.reg15), F(1, 0)}));
  }
  Journal j = heard([&] { EXPECT_TRUE(camera.SetOffset(0x0E5)); });
  EXPECT_EQ(j, (Journal{S8(0x3008, 1), S8(0x3255, 0), S8(0x3254, 0xE5), S8(0x3008, 0)}));
  // The line length into FPGA registers 19 and 20 under the latch; none below the clock.
  j = heard([&] { EXPECT_TRUE(camera.SetFPSPerc(50, false)); });
  EXPECT_EQ(fpga_value(j, 19), camera.usHMAX);
  ASSERT_TRUE(camera.SetCMOSClk(37124));
  j = heard([&] { EXPECT_FALSE(camera.SetFPSPerc(100, false)); });
  EXPECT_TRUE(j.empty());
  EXPECT_EQ(camera.iBandwidthPerc, 50);
}

TEST_F(Ktr_Diz252_Test, SensorTemperature) {
  CCameraS252MC& camera = diz();
  struct Case {
    uint8_t low, high;
    float celsius;
  };
  // The high byte's upper six bits are not part of the reading.
  for (const Case& c : {Case{0, 0, 0.0f}, Case{0xBC, 0x02, 33.512f}, Case{0xBC, 0xFE, 33.512f}, Case{1, 0, 246.008f}}) {
    device->sensor8[0x301E] = c.low;
    device->sensor8[0x301F] = c.high;
    const Journal j = heard([&] { EXPECT_NEAR(camera.GetSensorTempInside(), c.celsius, 1e-3); });
    EXPECT_NEAR(camera.fTemperature.load(), c.celsius, 1e-3);
    const Journal writes = only(j, Kind::sensor8);
    EXPECT_EQ(writes, (Journal{S8(0x3008, 1), S8(0x301D, 1), S8(0x301D, 0), S8(0x3008, 0)}));
  }
}

TEST_F(Ktr_Diz252_Test, FramesArriveThroughGetImageBinnedInSoftware) {
  CCameraS252MC& camera = diz();
  camera.bRawOutput = true;
  ASSERT_TRUE(camera.SetResolution(64, 48, 2, 0));
  ASSERT_TRUE(camera.SetExp(1000, false));
  std::vector<uint8_t> image(64 * 48);
  capture_two_images(camera, image);
  EXPECT_EQ(device->fpga[4] | device->fpga[5] << 8, 128);
  EXPECT_EQ(device->fpga[8] | device->fpga[9] << 8, 96);
  EXPECT_EQ(device->sensor8[0x3000], 1);  // standby again
  EXPECT_EQ(device->fpga[0], 0x31);
}

}  // namespace
