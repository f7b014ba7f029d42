// The RAD185 model classes as the simulated camera hears them: their rows of the model table
// (with the VID224's, on the same programming),
// FPGA register 0 in whole values with its stop bit kept while no capture runs, the sensor's
// 2 x 2 bin with its own clock and window, the readout clocks, frame length and shutter, and
// the host-timed long exposure (with the VID224's, which holds its sensor meanwhile).

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Ktr_Model_Checks.h"
#include "Ktr_Model_Class_Test.h"
#include "sdk/ktr/KTC_Model_Table.h"
#include "sdk/ktr/models/CCameraS185.h"
#include "sdk/ktr/models/CCameraS224.h"
#include "support/Log_Capture.h"

namespace {

using Kind = Journal_Entry::Kind;

constexpr uint16_t kMC = 0x185A, kCool = 0x185B;

class Ktr_Rad185_Test : public Ktr_Model_Class_Test {
 protected:
  CCameraS185<CCameraBase>& mc(bool init = true) { return make<CCameraS185MC>(kMC, true, init); }
  std::string log;
};

// The controls of the RAD185 and VID224 models; the cooled ones add the cooler's.
const std::vector<std::string> kControls = {"Gain", "Exposure", "WB_R", "WB_B", "Offset", "BandWidth", "Flip", "AutoExpMaxGain", "AutoExpMaxExpMS",
     "AutoExpTargetBrightness", "HardwareBin", "HighSpeedMode", "MonoBin", "Temperature"};

std::vector<std::string> cooled(std::vector<std::string> names) {
  names.insert(names.end(), {"CoolPowerPerc", "TargetTemp", "CoolerOn"});
  return names;
}

// The rows of the RAD185 and the VID224, which runs on its programming.
const Model_Row kRad185Rows[] = {
    {0x185A, "CCameraS185MC", "KTR RAD185MC", "RAD185MC", false, 1944, 1224, 3.75, 12, 5.584f, {2}, true,
     {10, 26, 240, 75}, 480, 200, 500, 1, 50, 90, 80, 240, 4640, 138, false, 0, kControls},
    {0x185B, "CCameraS185MC_C", "KTR RAD185MC-Cool", "RAD185MC-C", true, 1944, 1224, 3.75, 12, 5.584f, {2}, true,
     {10, 26, 240, 75}, 480, 200, 500, 1, 50, 90, 80, 240, 4640, 138, false, 0, cooled(kControls)},
    {0x224A, "CCameraS224MC", "KTR VID224MC", "VID224MC", false, 1304, 976, 3.75, 12, 4.688f, {2}, true,
     {10, 20, 300, 140}, 600, 200, 240, 1, 52, 95, 100, 300, 9281, 292, false, 0, kControls},
    {0x224B, "CCameraS224MC_C", "KTR VID224MC-Cool", "VID224MC-C", true, 1304, 976, 3.75, 12, 4.688f, {2}, true,
     {10, 20, 300, 140}, 600, 200, 240, 1, 52, 95, 100, 300, 9281, 292, false, 0, cooled(kControls)},
};

TEST_F(Ktr_Rad185_Test, EachRowMakesItsClassWithTheModelsConstants) {
  for (const Model_Row& row : kRad185Rows) {
    const std::unique_ptr<CCameraBase> camera = expect_row(row);
    ASSERT_NE(camera, nullptr);
    // Hot pixels of the 2 x 2 bin: the RAD185's four columns left, none on the VID224.
    const bool rad = row.product_id == 0x185A || row.product_id == 0x185B;
    const int8_t* offsets = camera->pBinOffsets.get() + 2 * 16;
    EXPECT_EQ(std::vector<int8_t>(offsets, offsets + 5),
              rad ? (std::vector<int8_t>{-4, 0, -4, 0, 127}) : (std::vector<int8_t>(5, 127)))
        << row.class_name;
  }
}

TEST_F(Ktr_Rad185_Test, StartUpAndTheStopBitOfRegister0) {
  plug(kCool);
  CCameraS185<CCameraCool>& cool = make<CCameraS185MC_C>(kCool, true, false);
  const Journal j = heard([&] { ASSERT_TRUE(cool.InitCamera()); });
  Journal list;
  for (const Ktr::Register_Entry& e : Ktr::kRad185StartupList)
    list.push_back(e.usRegister == Ktr::kSleepRegister ? Nap(e.usValue) : S8(e.usRegister, e.usValue));
  list.insert(list.end(), {S8(0x305E, 0x20), S8(0x3063, 0x74), S8(0x3044, 0xE1), S8(0x3005, 1), S8(0x3036, 0x0C),
                           S8(0x3007, 0x40), F(0, 0), Nap(20), Cmd(0xAF), S8(0x3002, 1), S8(0x3049, 0), F(0, 0x30),
                           F(10, 1), F(1, 1), F(12, 0x80), F(13, 0x80), F(14, 0x80), F(15, 0x80), F(1, 0)});
  EXPECT_NE(find_run(j, list), std::string::npos) << testing::PrintToString(j);
  EXPECT_TRUE(cool.thrAutoTemp.IsRunning());
  EXPECT_EQ(cool.iFclk, 9280);
  EXPECT_EQ(cool.iBandwidthPerc, 80);  // automatic, on a USB 3 link too

  // Long-exposure mode entered and left with no capture running keeps the output stopped.
  CCameraS185<CCameraBase>& camera = mc();
  Journal k = heard([&] { ASSERT_TRUE(camera.SetExp(2000000, false)); });
  EXPECT_EQ(only(k, Kind::fpga).front(), F(0, 0xF1));
  k = heard([&] { ASSERT_TRUE(camera.SetExp(10000, false)); });
  EXPECT_EQ(only(k, Kind::fpga).front(), F(0, 0x31));
  EXPECT_EQ(sensor_value(k, 0x3009, 1), 1);  // the clock chosen again
  // Streaming runs it, in the mode in force.
  ASSERT_TRUE(camera.SetExp(2000000, false));
  ASSERT_TRUE(camera.SetResolution(64, 48, 1, 0));
  device->frame_interval_ms = 10;
  k = heard([&] {
    ASSERT_TRUE(camera.StartCapture(false));
    ASSERT_TRUE(eventually([&] { return device->frames_begun.load() >= 1; }));
    camera.StopCapture();
  });
  EXPECT_NE(find_run(k, {S8(0x3000, 0), Nap(10), F(0, 0xE1)}), std::string::npos) << testing::PrintToString(k);
  EXPECT_NE(find_run(k, {F(0, 0xF1), S8(0x3000, 1)}), std::string::npos) << testing::PrintToString(k);
  EXPECT_EQ(device->fpga[0], 0xF1);
  EXPECT_FALSE(camera.EnableDDRBuffer(true));
}

TEST_F(Ktr_Rad185_Test, TheSensorsTwoByTwoBin) {
  plug(kMC).frame_interval_ms = 10;
  CCameraS185<CCameraBase>& camera = mc();
  camera.bRawOutput = true;
  ASSERT_TRUE(camera.SetResolution(640, 480, 1, 0));
  // At bin 1 the flag is only stored.
  Journal j = heard([&] { EXPECT_TRUE(camera.SetHardwareBin(true)); });
  EXPECT_TRUE(j.empty());
  ASSERT_TRUE(camera.SetHardwareBin(false));
  ASSERT_TRUE(camera.SetResolution(968, 600, 2, 0));
  EXPECT_EQ(camera.iFclk, 9280);
  // Switched on under a running capture, which restarts as video.
  Dbg_Capture capture;
  ASSERT_TRUE(camera.StartCapture(true));
  {
    std::scoped_lock lock(camera.csCamera);  // as the API calls it
    j = heard([&] { ASSERT_TRUE(camera.SetHardwareBin(true)); });
  }
  EXPECT_TRUE(camera.IsCapturing());
  EXPECT_FALSE(camera.bSnapMode);
  const int begun = device->frames_begun.load();
  ASSERT_TRUE(eventually([&] { return device->frames_begun.load() >= begun + 2; }));
  camera.StopCapture();
  log = capture.take();
  EXPECT_EQ(count_of(log, "[WorkingFunc]: working thread begin!\n"), 2u) << log;
  EXPECT_EQ(device->frame_bytes, 968 * 600);
  EXPECT_EQ(camera.iFclk, 4640);
  EXPECT_EQ(camera.iMinHMAX, 70);
  EXPECT_EQ(sensor_value(j, 0x3009, 1), 0);
  EXPECT_EQ(sensor_value(j, 0x3006, 1), 0x22);
  EXPECT_EQ(sensor_value(j, 0x303E), 1936);  // the sensor reads twice the output
  EXPECT_EQ(sensor_value(j, 0x303A), 1200);
  EXPECT_EQ(fpga_value(j, 4), 968);
  EXPECT_EQ(fpga_value(j, 8), 600);
  EXPECT_EQ(fpga_value(j, 6, 1), 7);
  EXPECT_EQ(fpga_value(j, 2, 1), 4);
  EXPECT_EQ(camera.BinFactors().iSoftware, 1);
  ASSERT_TRUE(camera.SetFPSPerc(100, false));
  EXPECT_EQ(camera.usHMAX, 70);
  // High speed only stores its flag there.
  j = heard([&] { EXPECT_TRUE(camera.SetHighSpeedMode(true)); });
  EXPECT_TRUE(j.empty());
  ASSERT_TRUE(camera.SetHighSpeedMode(false));

  // Windows the bin cannot take are refused, nothing stored.
  ASSERT_TRUE(camera.SetHardwareBin(false));
  camera.iRoiWidth = 972;  // a multiple of 4, not of 8
  j = heard([&] { EXPECT_FALSE(camera.SetHardwareBin(true)); });
  EXPECT_TRUE(j.empty());
  EXPECT_FALSE(camera.bHardwareBin);
  camera.iRoiWidth = 966;
  EXPECT_FALSE(camera.SetHardwareBin(false));
  camera.iRoiWidth = 968;
  ASSERT_TRUE(camera.SetHardwareBin(true));
  for (const auto& [w, h, bin] : {std::array{964, 600, 2}, std::array{968, 601, 2}, std::array{640, 480, 3},
                                  std::array{976, 600, 2}}) {
    SCOPED_TRACE(testing::Message() << w << " x " << h << " bin " << bin);
    j = heard([&] { EXPECT_FALSE(camera.SetResolution(w, h, bin, 0)); });
    EXPECT_TRUE(j.empty());
    EXPECT_EQ(camera.iRoiWidth, 968);
  }
}

TEST_F(Ktr_Rad185_Test, ClocksFrameLengthAndShutter) {
  CCameraS185<CCameraBase>& camera = mc();
  ASSERT_TRUE(camera.SetResolution(640, 480, 1, 0));
  ASSERT_TRUE(camera.SetFPSPerc(50, true));
  EXPECT_EQ(camera.iBandwidthPerc, 50);  // automatic already
  ASSERT_TRUE(camera.SetFPSPerc(100, false));
  ASSERT_EQ(camera.usHMAX, 138);       // lines of 14.87 us at 9,280 kHz
  ASSERT_EQ(camera.iFrameTimeUs, 7435);  // 480 + 20 lines
  struct Case {
    int64_t exposure, vmax, shs;
  };
  for (const Case& c : {Case{1000, 501, 500 - 67}, Case{7435, 501, 1}, Case{7436, 501, 0}, Case{10000, 673, 0},
                        Case{32, 501, 498}}) {
    SCOPED_TRACE(c.exposure);
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetExp(c.exposure, false)); });
    EXPECT_EQ(fpga_value(j, 16, 3), c.vmax);
    EXPECT_EQ(sensor_value(j, 0x3020, 3), c.shs);
    EXPECT_EQ(camera.iExpReg, c.vmax - c.shs - 2);
    EXPECT_EQ(j.front(), S8(0x3001, 1));
    EXPECT_EQ(j.back(), S8(0x3001, 0));
  }
  // High-speed 8-bit output: its own clock and output registers.
  Journal j = heard([&] { ASSERT_TRUE(camera.SetHighSpeedMode(true)); });
  EXPECT_EQ(camera.iFclk, 18560);
  EXPECT_EQ(sensor_value(j, 0x3009, 1), 0);
  EXPECT_EQ(sensor_value(j, 0x3044, 1), 0x60);
  EXPECT_EQ(sensor_value(j, 0x3005, 1), 0);
  EXPECT_EQ(device->fpga[10], 0);
  ASSERT_TRUE(camera.SetResolution(640, 480, 1, 4));
  EXPECT_EQ(camera.iFclk, 9280);
  EXPECT_EQ(device->fpga[10], 0x11);
  // The rate stays as it was for exposures above half a second.
  camera.fMaxFPS = -1;
  ASSERT_TRUE(camera.SetExp(600000, false));
  camera.CalcMaxFPS();
  EXPECT_EQ(camera.fMaxFPS, -1);
  ASSERT_TRUE(camera.SetExp(400000, false));
  camera.CalcMaxFPS();
  EXPECT_GT(camera.fMaxFPS, 0);
  // Gain and offset.
  j = heard([&] { EXPECT_TRUE(camera.SetGain(500, false)); });
  EXPECT_EQ(j, (Journal{S8(0x3014, 160)}));
  j = heard([&] { EXPECT_TRUE(camera.SetOffset(300)); });
  EXPECT_EQ(j, (Journal{S8(0x300B, 1), S8(0x300A, 44)}));
}

TEST_F(Ktr_Rad185_Test, LongExposuresAreTimedByTheHostInSteps) {
  struct Case {
    uint16_t product;
    int64_t exposure;
    int sleeps_of_1000, sleeps_of_200;
  };
  for (const Case& c : {Case{kMC, 10000000, 0, 50}, Case{kMC, 1000500, 1, 0}, Case{0x224A, 1000000, 1, 0},
                        Case{0x224A, 1400000, 0, 7}}) {
    SCOPED_TRACE(testing::Message() << std::hex << c.product << std::dec << " " << c.exposure << " us");
    plug(c.product).frame_interval_ms = 10;
    CCameraBase& camera = c.product == kMC ? static_cast<CCameraBase&>(make<CCameraS185MC>(c.product))
                                           : make<CCameraS224MC>(c.product);
    camera.bRawOutput = true;
    ASSERT_TRUE(camera.SetResolution(64, 48, 1, 0));
    ASSERT_TRUE(camera.SetExp(c.exposure, false));
    const uint64_t mark = journal_mark();
    Dbg_Capture capture;
    ASSERT_TRUE(camera.StartCapture(true));
    ASSERT_TRUE(eventually([&] { return !camera.IsCapturing(); }));
    log = capture.take();
    const Journal j = since(mark);
    EXPECT_EQ(camera.iExpStatus.load(), KTC_EXP_SUCCESS) << log;
    EXPECT_EQ(naps_of(j, 1000), c.sleeps_of_1000);
    EXPECT_EQ(naps_of(j, 200), c.sleeps_of_200);
    EXPECT_NE(find_run(j, {S8(0x3000, 0), Nap(10), F(0, 0xE1)}), std::string::npos);
    // The trigger is open over the wait; the VID224's sensor is held meanwhile.
    const bool held = c.product != kMC;
    const size_t open = held ? find_run(j, {S8(0x305C, 0x10), F(11, 1)}) : find_run(j, {F(11, 1)});
    const size_t close = held ? find_run(j, {S8(0x305C, 0x20), F(11, 0)}) : find_run(j, {F(11, 0)});
    ASSERT_NE(open, std::string::npos) << testing::PrintToString(j);
    ASSERT_NE(close, std::string::npos) << testing::PrintToString(j);
    EXPECT_LT(open, close);
  }
}

}  // namespace
