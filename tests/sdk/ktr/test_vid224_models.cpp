// The VID224 model classes as the simulated camera hears them: the three clocks with the
// conversion-gain bit they share register 0x3009 with, the gain, the high-speed and 2 x 2
// readouts, the frame times, the refusals, the stop bit of register 0 and register 25 in
// long-exposure mode. Their rows and their host-timed long exposure with the sensor's hold are
// tested with the RAD185's (test_rad185_models.cpp).

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Ktr_Model_Checks.h"
#include "Ktr_Model_Class_Test.h"
#include "sdk/ktr/KTC_Model_Table.h"
#include "sdk/ktr/models/CCameraS224.h"

namespace {

using Kind = Journal_Entry::Kind;
using Sim::SimKtrCamera;

constexpr uint16_t kMC = 0x224A, kCool = 0x224B;

class Ktr_Vid224_Test : public Ktr_Model_Class_Test {
 protected:
  CCameraS224<CCameraBase>& mc() { return make<CCameraS224MC>(kMC); }
  std::string log;
};

TEST_F(Ktr_Vid224_Test, StartUpAndRegister0) {
  CCameraS224<CCameraCool>& cool = make<CCameraS224MC_C>(kCool, true, false);
  Journal j = heard([&] { ASSERT_TRUE(cool.InitCamera()); });
  Journal list;
  for (const Ktr::Register_Entry& e : Ktr::kVid224StartupList)
    list.push_back(e.usRegister == Ktr::kSleepRegister ? Nap(e.usValue) : S8(e.usRegister, e.usValue));
  EXPECT_EQ(only(list, Kind::sleep), (Journal{Nap(20)}));
  list.insert(list.end(), {S8(0x305C, 0x20), S8(0x305D, 0), S8(0x305E, 0x20), S8(0x305F, 0), S8(0x3044, 0xE1),
                           S8(0x3005, 1), S8(0x3036, 0x08), S8(0x3007, 0x40), F(0, 0), Nap(20), Cmd(0xAF),
                           S8(0x3002, 1), S8(0x3049, 0), F(0, 0x30), F(10, 1), F(1, 1), F(12, 0x80), F(13, 0x80),
                           F(14, 0x80), F(15, 0x80), F(1, 0)});
  EXPECT_NE(find_run(j, list), std::string::npos) << testing::PrintToString(j);
  EXPECT_TRUE(cool.thrAutoTemp.IsRunning());
  EXPECT_EQ(cool.iBandwidthPerc, 100);  // automatic on a USB 3 link
  EXPECT_EQ(cool.iFclk, 18562);

  // Long-exposure mode with no capture running keeps the output stopped; register 25 bit 0
  // goes with the mode.
  CCameraS224<CCameraBase>& camera = mc();
  j = heard([&] { ASSERT_TRUE(camera.SetExp(2000000, false)); });
  EXPECT_EQ(only(j, Kind::fpga).front(), F(0, 0xF1));
  EXPECT_EQ(device->fpga[25] & 1, 1);
  j = heard([&] { ASSERT_TRUE(camera.SetExp(10000, false)); });
  EXPECT_EQ(device->fpga[25] & 1, 0);
  EXPECT_EQ(device->fpga[0], 0x31);
  EXPECT_FALSE(camera.EnableDDRBuffer(true));
}

TEST_F(Ktr_Vid224_Test, GainAndTheConversionGainBit) {
  CCameraS224<CCameraBase>& camera = mc();
  ASSERT_TRUE(camera.SetResolution(1304, 976, 1, 0));
  ASSERT_EQ(camera.iFclk, 18562);
  struct Case {
    int gain, stored, value;
    uint8_t reg3009;
  };
  for (const Case& c : {Case{60, 60, 60, 0x01}, Case{61, 61, 1, 0x11}, Case{700, 600, 540, 0x11},
                        Case{0, 0, 0, 0x01}}) {
    SCOPED_TRACE(c.gain);
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetGain(c.gain, false)); });
    EXPECT_EQ(camera.iGain, c.stored);
    EXPECT_EQ(j.front(), S8(0x3001, 1));
    EXPECT_EQ(j.back(), S8(0x3001, 0));
    EXPECT_EQ(sensor_value(j, 0x3009, 1), c.reg3009);
    EXPECT_EQ(sensor_value(j, 0x3014), c.value);
  }
  // The clock keeps the conversion-gain bit of the gain in force.
  ASSERT_TRUE(camera.SetGain(100, false));
  const Journal j = heard([&] { ASSERT_TRUE(camera.SetHighSpeedMode(true)); });
  EXPECT_EQ(sensor_value(j, 0x3009, 1), 0x10);
}

TEST_F(Ktr_Vid224_Test, ClocksOfTheReadouts) {
  CCameraS224<CCameraBase>& camera = mc();
  // 16-bit output: high speed keeps the normal clock and the 16-bit pixel mode.
  ASSERT_TRUE(camera.SetResolution(1304, 976, 1, 4));
  Journal j = heard([&] { ASSERT_TRUE(camera.SetHighSpeedMode(true)); });
  EXPECT_EQ(camera.iFclk, 18562);
  EXPECT_EQ(device->fpga[10], 0x11);
  ASSERT_TRUE(camera.SetHighSpeedMode(false));
  ASSERT_EQ(camera.usHMAX, 292);
  EXPECT_EQ(camera.iFrameTimeUs, 15620);  // 976 + 17 lines of 15.73 us
  // 8-bit output: the 10-bit readout at 37,124 kHz.
  ASSERT_TRUE(camera.SetResolution(1304, 976, 1, 0));
  j = heard([&] { ASSERT_TRUE(camera.SetHighSpeedMode(true)); });
  EXPECT_EQ(camera.iFclk, 37124);
  EXPECT_EQ(camera.iMinHMAX, 249);
  EXPECT_EQ(sensor_value(j, 0x3044, 1), 0xE0);
  EXPECT_EQ(sensor_value(j, 0x3005, 1), 0);
  EXPECT_EQ(device->fpga[10], 0);
  EXPECT_EQ(camera.usHMAX, 249);
  EXPECT_EQ(camera.iFrameTimeUs, 6660);  // lines of 6.71 us
  ASSERT_TRUE(camera.SetHighSpeedMode(false));

  // Bandwidth is refused, changing nothing, at 9,280 kHz and below.
  camera.iFclk = 9280;
  j = heard([&] { EXPECT_FALSE(camera.SetFPSPerc(50, false)); });
  EXPECT_TRUE(j.empty());
  EXPECT_EQ(camera.iBandwidthPerc, 100);
  EXPECT_EQ(camera.usHMAX, 292);
}

TEST_F(Ktr_Vid224_Test, TheSensorsTwoByTwoBin) {
  plug(kMC).frame_interval_ms = 10;
  CCameraS224<CCameraBase>& camera = mc();
  camera.bRawOutput = true;
  ASSERT_TRUE(camera.SetHardwareBin(true));
  Journal j = heard([&] { ASSERT_TRUE(camera.SetResolution(648, 488, 2, 0)); });
  EXPECT_EQ(sensor_value(j, 0x303E), 1296);
  EXPECT_EQ(sensor_value(j, 0x303A), 976);
  EXPECT_EQ(sensor_value(j, 0x3006, 1), 0x22);
  EXPECT_EQ(fpga_value(j, 4), 648);
  EXPECT_EQ(fpga_value(j, 8), 488);
  EXPECT_EQ(fpga_value(j, 2, 1), 2);
  EXPECT_EQ(fpga_value(j, 6, 1), 5);
  EXPECT_EQ(camera.iFclk, 9281);
  EXPECT_EQ(camera.iMinHMAX, 145);
  EXPECT_EQ(camera.BinFactors().iSoftware, 1);
  // GetImage takes the binned frame as it comes.
  ASSERT_TRUE(camera.StartCapture(false));
  std::vector<uint8_t> out(648 * 488);
  ASSERT_TRUE(camera.GetImage(out.data(), static_cast<int>(out.size()), 5000));
  camera.StopCapture();
  EXPECT_EQ(device->frame_bytes, 648 * 488);
  const int counter = SimKtrCamera::counter_of(out.data());
  EXPECT_EQ(out, SimKtrCamera::mended_frame(static_cast<uint16_t>(counter), 648 * 488, 648));
  // High speed only stores its flag there.
  j = heard([&] { EXPECT_TRUE(camera.SetHighSpeedMode(true)); });
  EXPECT_TRUE(j.empty());
  ASSERT_TRUE(camera.SetHighSpeedMode(false));
  // Refusals store nothing.
  for (const auto& [w, h, bin] : {std::array{652, 488, 2}, std::array{648, 487, 2}, std::array{656, 488, 2}}) {
    SCOPED_TRACE(testing::Message() << w << " x " << h << " bin " << bin);
    j = heard([&] { EXPECT_FALSE(camera.SetResolution(w, h, bin, 0)); });
    EXPECT_TRUE(j.empty());
    EXPECT_EQ(camera.iRoiWidth, 648);
  }
  // The start, aligned before it is clamped into the sensor.
  ASSERT_TRUE(camera.SetResolution(640, 480, 1, 0));
  j = heard([&] { EXPECT_TRUE(camera.SetStartPos(-5, 7)); });
  EXPECT_EQ(camera.iStartX, 0);
  EXPECT_EQ(camera.iStartY, 6);
  EXPECT_EQ(j, (Journal{S8(0x3001, 1), S8(0x303C, 0), S8(0x303D, 0), S8(0x3038, 6), S8(0x3039, 0), S8(0x3001, 0)}));
}

}  // namespace
