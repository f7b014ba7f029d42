// The ZUR335 start-up as the camera hears it: nothing before the camera is open; then the
// sensor's start-up list under its register hold with the normal mode's registers, the FPGA
// steps, the stored settings; the Pro without its DDR memory stops after the memory test.

#include <gtest/gtest.h>

#include <string>

#include "Ktr_Zur335_Test.h"

namespace {

class Ktr_Zur335_Start_Test : public Ktr_Zur335_Test {
 protected:
  // The start-up list as the journal shows it: each entry a write or a sleep.
  static Journal startup_list() {
    Journal j;
    for (const Ktr::Register_Entry& e : Ktr::kZur335StartupList)
      j.push_back(e.usRegister == Ktr::kSleepRegister ? Nap(e.usValue) : S8(e.usRegister, e.usValue));
    return j;
  }
  // The sensor start-up of InitCamera.
  static Journal sensor_start() {
    Journal j = {S8(0x3001, 1)};
    const Journal list = startup_list();
    j.insert(j.end(), list.begin(), list.end());
    j.insert(j.end(), {S8(0x3002, 1), S8(0x3018, 4), S8(0x3050, 1), S8(0x341C, 0x47), S8(0x341D, 0),
                       S8(0x319D, 1), S8(0x3001, 0)});
    return j;
  }
};

TEST_F(Ktr_Zur335_Start_Test, TheStartUpListIsWholeWithItsSleeps) {
  EXPECT_TRUE(Ktr::Is_Complete(Ktr::kZur335StartupList));
  const Journal list = startup_list();
  EXPECT_EQ(list.front(), S8(0x3000, 1));  // standby first
  EXPECT_EQ(list[7], S8(0x3058, 0xAD));    // the shutter 0x04AD
  EXPECT_EQ(list[8], S8(0x3059, 0x04));
  EXPECT_EQ(Journal(list.end() - 3, list.end()), (Journal{Nap(20), S8(0x3000, 0), Nap(20)}));
  EXPECT_EQ(only(list, Journal_Entry::Kind::sleep).size(), 2u);
}

TEST_F(Ktr_Zur335_Start_Test, BeforeTheCameraIsOpenNothingIsSent) {
  CCameraS335MC& camera = make_mc(false);
  const uint64_t mark = journal_mark();
  EXPECT_FALSE(camera.InitCamera());
  EXPECT_TRUE(since(mark).empty());
}

TEST_F(Ktr_Zur335_Start_Test, TheSensorStartsUnderItsHoldThenTheFpgaThenTheSettings) {
  CCameraS335MC& camera = make_mc(true, false);
  const uint64_t mark = journal_mark();
  ASSERT_TRUE(camera.InitCamera());
  const Journal j = since(mark);

  const Journal sensor = sensor_start();
  const size_t at = find_run(j, sensor);
  ASSERT_NE(at, std::string::npos) << testing::PrintToString(j);
  // Before it only reads (hot-pixel table, FPGA version); no sensor write.
  for (size_t i = 0; i < at; ++i) EXPECT_NE(j[i].kind, Journal_Entry::Kind::sensor8) << i;

  // The FPGA steps follow at once: reset pulse, 20 ms, the end-of-start-up command, bit 5,
  // stopped output, the DDR buffer bypassed, pixel mode 1 in 8 bits, unity colour gains.
  const Journal fpga = {F(0, 0x00),  Nap(20),     Cmd(0xAF),   FRead(0),    F(0, 0x20),
                        FRead(0),    F(0, 0x30),  FRead(10),   F(10, 0x40), FRead(10),
                        F(10, 0x41), F(1, 1),     F(12, 128),  F(13, 128),  F(14, 128),
                        F(15, 128),  F(1, 0)};
  EXPECT_EQ(find_run(j, fpga, at + sensor.size()), at + sensor.size()) << testing::PrintToString(j);

  // Then the stored settings: white balance gains, offset, the normal mode, line length,
  // gain and exposure, and the sensor left in standby with the FPGA stopped.
  const size_t settings = at + sensor.size() + fpga.size();
  const Journal after(j.begin() + static_cast<std::ptrdiff_t>(settings), j.end());
  EXPECT_EQ(find_run(after, {F(1, 1), F(12, 52 * 256 / 100), F(13, 128), F(14, 128), F(15, 95 * 256 / 100), F(1, 0)}), 0u);
  EXPECT_NE(find_run(after, {S8(0x3001, 1), S8(0x3302, 1), S8(0x3303, 0), S8(0x3001, 0)}), std::string::npos);
  EXPECT_NE(find_run(after, {S8(0x3001, 1), S8(0x30E8, 200 / 3), S8(0x30E9, 0), S8(0x3001, 0)}), std::string::npos);
  EXPECT_EQ(Journal(j.end() - 3, j.end()), (Journal{FRead(0), F(0, 0x30), S8(0x3000, 1)}));
  EXPECT_EQ(camera.iBandwidthPerc, 100);  // automatic bandwidth on a USB 3 link
  EXPECT_EQ(camera.usHMAX, 155);
  EXPECT_EQ(camera.iFrameTimeUs, 31248);  // (1960 + 2072) lines of 7.75 us
}

TEST_F(Ktr_Zur335_Start_Test, AutomaticBandwidthStartsAtEightyOnUsb2) {
  plug(kMC).usb3_link = false;
  CCameraS335MC& camera = make_mc();
  EXPECT_FALSE(camera.bUSB3Host);
  EXPECT_EQ(camera.iBandwidthPerc, 80);
  // The link figure follows the link once the output format is set.
  EXPECT_EQ(camera.iLinkRate, 381000);
  ASSERT_TRUE(camera.SetResolution(2616, 1960, 1, 0));
  EXPECT_EQ(camera.iLinkRate, 43272);
}

TEST_F(Ktr_Zur335_Start_Test, TheProTestsItsMemoryAndUsesItsBuffer) {
  CCameraS335MC_Pro& camera = make_pro(true, false);
  const uint64_t mark = journal_mark();
  ASSERT_TRUE(camera.InitCamera());
  const Journal j = since(mark);
  const size_t at = find_run(j, sensor_start());
  ASSERT_NE(at, std::string::npos);
  const Journal fpga = {F(0, 0x00), Nap(20),    Cmd(0xAF),  FRead(35),  FRead(0),    F(0, 0x20),
                        FRead(0),   F(0, 0x30), FRead(10),  F(10, 0x00), FRead(10),  F(10, 0x01)};
  EXPECT_EQ(find_run(j, fpga, at), at + sensor_start().size()) << testing::PrintToString(j);
  // The FPGA's output share follows the bandwidth: 100 % of 381,000 x 10 B/s, / 4.
  EXPECT_NE(find_run(j, {F(1, 1), F(36, 12), F(37, 0), F(1, 0)}), std::string::npos);
  EXPECT_TRUE(camera.thrAutoTemp.IsRunning());
  EXPECT_FALSE(camera.bCoolerOn);
  EXPECT_GT(camera.iXferTimeUs, 0);
}

TEST_F(Ktr_Zur335_Start_Test, AProWithoutItsMemoryProgramsNothingAfterTheTest) {
  plug(kPro).ddr_ready_after = -1;
  CCameraS335MC_Pro& camera = make_pro(true, false);
  const uint64_t mark = journal_mark();
  std::string log;
  {
    Dbg_Capture capture;
    EXPECT_FALSE(camera.InitCamera());
    log = capture.take();
  }
  EXPECT_NE(log.find("[FPGADDRTest]: DDR ERROR!\n"), std::string::npos) << log;
  const Journal j = since(mark);
  Journal tail = {Cmd(0xAF)};
  for (int attempt = 0; attempt < 5; ++attempt) tail.insert(tail.end(), {FRead(35), F(24, 0x80), Nap(20)});
  ASSERT_GE(j.size(), tail.size());
  EXPECT_EQ(Journal(j.end() - static_cast<std::ptrdiff_t>(tail.size()), j.end()), tail)
      << testing::PrintToString(j);
  EXPECT_FALSE(camera.thrAutoTemp.IsRunning());
}

}  // namespace
