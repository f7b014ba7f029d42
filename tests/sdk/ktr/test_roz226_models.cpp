// The ROZ226 model class as the simulated camera hears it: its row of the model table, the
// start-up over the older FPGA interface (registers written one by one under the latch,
// register 0 whole from the class's copy), the window kept in the class's own members, the
// fixed frame length and the shutter, the gain's digital steps and pairs, the refusals, and
// the host-timed long exposure in 200 ms steps with its transfer polled in 200 ms slices.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Ktr_Model_Checks.h"
#include "Ktr_Model_Class_Test.h"
#include "sdk/ktr/KTC_Model_Table.h"
#include "sdk/ktr/models/CCameraS226.h"

namespace {

using Kind = Journal_Entry::Kind;
using Sim::SimKtrCamera;

constexpr uint16_t kRoz = 0x226A;

// Every FPGA write of `j` to a register from 2 to 20 (but the pixel mode 10 and the trigger 11)
// lies between the latch 1 = 1 and its release.
bool fpga_writes_latched(const Journal& j) {
  bool latched = false, any = false;
  for (const Journal_Entry& e : j) {
    if (e.kind != Kind::fpga) continue;
    if (e.address == 1) {
      latched = e.value == 1;
      continue;
    }
    if (e.address < 2 || e.address > 20 || e.address == 10 || e.address == 11) continue;
    any = true;
    if (!latched) return false;
  }
  return any && !latched;
}

class Ktr_Roz226_Test : public Ktr_Model_Class_Test {
 protected:
  // A single exposure of `exposure_us` at a window of width x height in `type`, run to its
  // end, its log in `log`; the journal from its start.
  Journal snap(int width, int height, int type, int64_t exposure_us) {
    plug(kRoz).frame_interval_ms = 10;
    CCameraS226MC& camera = make<CCameraS226MC>(kRoz);
    camera.bRawOutput = true;
    EXPECT_TRUE(camera.SetResolution(width, height, 1, type));
    EXPECT_TRUE(camera.SetExp(exposure_us, false));
    const uint64_t mark = journal_mark();
    Dbg_Capture capture;
    EXPECT_TRUE(camera.StartCapture(true));
    EXPECT_TRUE(eventually([&] { return !camera.IsCapturing(); }));
    log = capture.take();
    EXPECT_EQ(camera.iExpStatus.load(), KTC_EXP_SUCCESS) << log;
    return since(mark);
  }

  std::string log;
};

TEST_F(Ktr_Roz226_Test, TheRowMakesTheClassWithTheModelsConstants) {
  const std::unique_ptr<CCameraBase> camera =
      expect_row({kRoz, "CCameraS226MC", "KTR ROZ226MC", "ROZ226MC", false, 4072, 3040, 1.85, 12, 7.92f, {2, 3, 4},
                  true, {10, 27, 240, 90}, 450, 200, 80, 8, 52, 95, 100, 225, 20000, 180, false, 0,
                  {"Gain", "Exposure", "WB_R", "WB_B", "Offset", "BandWidth", "Flip", "AutoExpMaxGain",
                   "AutoExpMaxExpMS", "AutoExpTargetBrightness", "HighSpeedMode", "MonoBin"}});
  ASSERT_NE(camera, nullptr);
  auto& roz = dynamic_cast<CCameraS226MC&>(*camera);
  EXPECT_EQ(roz.iMinHMAX, 180);
  EXPECT_EQ(roz.iLinkRate, 380000);
  EXPECT_EQ(roz.iFrameLines, 3083);
}

TEST_F(Ktr_Roz226_Test, StartUpWritesTheFpgaRegistersItselfUnderTheLatch) {
  CCameraS226MC& camera = make<CCameraS226MC>(kRoz, true, false);
  const Journal j = heard([&] { ASSERT_TRUE(camera.InitCamera()); });
  Journal list;
  for (const Ktr::Register_Entry& e : Ktr::kRoz226StartupList)
    list.push_back(e.usRegister == Ktr::kSleepRegister ? Nap(e.usValue) : S8(e.usRegister, e.usValue));
  list.insert(list.end(), {F(0, 0), Nap(20), F(0, 0x30), F(10, 1), F(1, 1), F(12, 0x80), F(13, 0x80), F(14, 0x80),
                           F(15, 0x80), F(1, 0), Cmd(0xAF)});
  EXPECT_NE(find_run(j, list), std::string::npos) << testing::PrintToString(j);
  EXPECT_TRUE(fpga_writes_latched(j)) << testing::PrintToString(j);
  // No read of register 0: it is written whole from the copy, which has bit 0 set.
  for (const Journal_Entry& e : j) EXPECT_NE(e, FRead(0));
  EXPECT_EQ(camera.byFPGAReg0 & 0x01, 0x01);
  EXPECT_EQ(device->fpga[0], 0x31);  // the sensor mode's write of the copy
  EXPECT_EQ(device->fpga[12], 52 * 256 / 100);  // the white balance after the unity gains
  EXPECT_EQ(device->fpga[15], 95 * 256 / 100);
}

TEST_F(Ktr_Roz226_Test, TheWindowLivesInTheClassesOwnMembers) {
  CCameraS226MC& camera = make<CCameraS226MC>(kRoz);
  Journal j = heard([&] { ASSERT_TRUE(camera.SetResolution(640, 480, 2, 0)); });
  EXPECT_EQ(camera.iWinWidth, 1280);
  EXPECT_EQ(camera.iWinHeight, 960);
  EXPECT_EQ(fpga_value(j, 4), 1280);
  EXPECT_EQ(fpga_value(j, 8), 960);
  EXPECT_EQ(camera.CalcFrameSize(), 1280 * 960);
  EXPECT_TRUE(fpga_writes_latched(j));
  j = heard([&] { EXPECT_TRUE(camera.SetStartPos(3, 5)); });
  EXPECT_EQ(camera.iStartX, 0);
  EXPECT_EQ(camera.iStartY, 4);
  EXPECT_EQ(camera.iWinStartX, 96);
  EXPECT_EQ(camera.iWinStartY, 26);
  EXPECT_EQ(j, (Journal{F(1, 1), F(2, 96), F(3, 0), F(6, 26), F(7, 0), F(1, 0)}));
  // Refusals change nothing.
  for (const auto& [w, h, bin, type] : {std::array{640, 480, 5, 0}, std::array{640, 479, 1, 0},
                                        std::array{644, 480, 1, 0}, std::array{4080, 480, 1, 0},
                                        std::array{640, 480, 1, 5}}) {
    SCOPED_TRACE(testing::Message() << w << " x " << h << " bin " << bin << " type " << type);
    j = heard([&] { EXPECT_FALSE(camera.SetResolution(w, h, bin, type)); });
    EXPECT_TRUE(j.empty());
    EXPECT_EQ(camera.iRoiWidth, 640);
    EXPECT_EQ(camera.iBin, 2);
  }
  for (const bool on : {true, false}) {
    j = heard([&] {
      EXPECT_TRUE(camera.SetHardwareBin(on));
      EXPECT_FALSE(camera.EnableDDRBuffer(on));
    });
    EXPECT_TRUE(j.empty());
    EXPECT_FALSE(camera.bHardwareBin);
    EXPECT_FALSE(camera.bDDRBuffer);
  }
}

TEST_F(Ktr_Roz226_Test, TheFrameLengthIsFixedUntilTheExposureOutgrowsIt) {
  CCameraS226MC& camera = make<CCameraS226MC>(kRoz);
  ASSERT_TRUE(camera.SetResolution(640, 480, 1, 0));
  ASSERT_TRUE(camera.SetFPSPerc(100, false));
  ASSERT_EQ(camera.usHMAX, 180);  // lines of 9 us
  ASSERT_EQ(camera.iFrameTimeUs, 3082 * 9);
  struct Case {
    int64_t exposure, vmax, shr;
  };
  const Case cases[] = {
      {10000, 3083, 3083 - 1109},
      {32, 3083, 3083 - 4},        // the shortest: at most the frame length less 4
      {27738, 3083, 8},            // the frame time itself: at least 8
      {27739, 3082 + 8, 8},        // 1 us more stretches the frame
      {500000, 55555 + 8, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exposure);
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetExp(c.exposure, false)); });
    EXPECT_EQ(fpga_value(j, 16, 3), c.vmax);
    EXPECT_EQ(sensor_value(j, 0x0B), c.shr);
    EXPECT_EQ(sensor_value(j, 0x0D, 4), 0);
    EXPECT_EQ(camera.iExpReg, c.vmax - c.shr - 2);
    EXPECT_TRUE(fpga_writes_latched(j));
  }
  // Smaller windows do not raise the frame rate; only the line length follows the link.
  ASSERT_TRUE(camera.SetResolution(640, 240, 1, 0));
  EXPECT_EQ(camera.iFrameTimeUs, 3082 * 9);
  // Long-exposure mode sets and clears bits 6 and 7 in the copy.
  Journal j = heard([&] { ASSERT_TRUE(camera.SetExp(2000000, false)); });
  EXPECT_EQ(only(j, Kind::fpga).front(), F(0, camera.byFPGAReg0));
  EXPECT_EQ(camera.byFPGAReg0 & 0xC0, 0xC0);
  j = heard([&] { ASSERT_TRUE(camera.SetExp(10000, false)); });
  EXPECT_EQ(camera.byFPGAReg0 & 0xC0, 0);
  EXPECT_EQ(device->fpga[0], camera.byFPGAReg0);
}

TEST_F(Ktr_Roz226_Test, GainStepsAndPairs) {
  CCameraS226MC& camera = make<CCameraS226MC>(kRoz);
  struct Case {
    int gain;
    bool high_speed;
    int stored, analog, steps, d, e;
  };
  const Case cases[] = {
      {0, false, 0, 0, 0, 59, 60},        {300, false, 300, 1918, 1, 59, 60},
      {450, false, 450, 1956, 3, 59, 60}, {500, false, 450, 1956, 3, 59, 60},
      {270, false, 270, 1956, 0, 59, 60}, {0, true, 0, 0, 0, 29, 30},
      {50, true, 50, 896, 0, 31, 32},     {80, true, 80, 1232, 0, 36, 37},
      {100, true, 100, 1400, 0, 38, 39},  {151, true, 151, 1687, 0, 46, 47},  // between two ranges
      {200, true, 200, 1843, 0, 42, 43},  {330, true, 330, 1956, 1, 46, 47},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.gain << (c.high_speed ? " high speed" : ""));
    camera.bHighSpeed = c.high_speed;
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetGain(c.gain, false)); });
    EXPECT_EQ(camera.iGain, c.stored);
    EXPECT_EQ(j, (Journal{S8(0x09, c.analog & 0xFF), S8(0x0A, c.analog >> 8), S8(0x352, c.e), S8(0x353, 0),
                          S8(0x356, c.d), S8(0x357, 0), S8(0x11, c.steps)}));
  }
  // In 16-bit output high speed has no pair of its own.
  ASSERT_TRUE(camera.SetResolution(640, 480, 1, 4));
  camera.bHighSpeed = true;
  EXPECT_EQ(sensor_value(heard([&] { camera.SetGain(0, false); }), 0x356, 1), 59);
  // The offset goes to one register twice, high byte first.
  const Journal j = heard([&] { EXPECT_TRUE(camera.SetOffset(0x123)); });
  EXPECT_EQ(j, (Journal{S8(0x45, 0x01), S8(0x45, 0x23)}));
  EXPECT_EQ(camera.iOffset, 0x123);
}

TEST_F(Ktr_Roz226_Test, HighSpeedUnder16BitOutputOnlyStoresTheFlag) {
  CCameraS226MC& camera = make<CCameraS226MC>(kRoz);
  ASSERT_TRUE(camera.SetResolution(640, 480, 1, 4));
  EXPECT_EQ(device->fpga[10], 0x11);
  Journal j = heard([&] { EXPECT_TRUE(camera.SetHighSpeedMode(true)); });
  EXPECT_TRUE(j.empty()) << testing::PrintToString(j);
  EXPECT_TRUE(camera.bHighSpeed);
  j = heard([&] { ASSERT_TRUE(camera.SetResolution(640, 480, 1, 0)); });
  EXPECT_EQ(device->fpga[10], 0);
  EXPECT_EQ(camera.iMinHMAX, 150);
  EXPECT_EQ(sensor_value(j, 0x05, 1), 1);  // the sensor's high-speed readout
}

TEST_F(Ktr_Roz226_Test, LongExposuresAreTimedByTheHostInSteps) {
  struct Timing {
    int64_t exposure;
    int sleeps_of_1000, sleeps_of_200;
  };
  for (const Timing& c : {Timing{1100000, 0, 5}, Timing{1000500, 1, 0}, Timing{3000000, 0, 15}}) {
    SCOPED_TRACE(c.exposure);
    const Journal j = snap(64, 48, 0, c.exposure);
    EXPECT_EQ(naps_of(j, 1000), c.sleeps_of_1000) << testing::PrintToString(j);
    EXPECT_EQ(naps_of(j, 200), c.sleeps_of_200) << testing::PrintToString(j);
    const size_t open = find_run(j, {F(11, 1)});
    const size_t close = find_run(j, {F(11, 0)});
    ASSERT_NE(open, std::string::npos);
    ASSERT_NE(close, std::string::npos);
    EXPECT_LT(open, close);
    for (const Journal_Entry& e : j) EXPECT_NE(e, S8(0x02, 1)) << "not cut short";
    EXPECT_NE(log.find("[WorkingFunc]: wait:1000\n"), std::string::npos) << log;
  }
}

TEST_F(Ktr_Roz226_Test, TheTransferAfterALongExposureIsPolledIn200MsSlices) {
  // A 16-bit frame of 1024 x 1024 in two chunks, one completed per event call: the second is
  // waited for in the poll slice, min(wait, 100) ms for a frame and 200 ms after a long
  // exposure.
  struct Case {
    int64_t exposure;
    int64_t slice_us;
  };
  for (const Case& c : {Case{10000, 100000}, Case{1100000, 200000}}) {
    SCOPED_TRACE(c.exposure);
    bus.completions_per_event = 1;
    snap(1024, 1024, 4, c.exposure);
    EXPECT_EQ(bus.last_event_timeout_us(), c.slice_us);
  }
}

}  // namespace
