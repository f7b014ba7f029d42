// The RED297 model class as the simulated camera hears it: its row of the model table, the
// 704 x 532 full frame that the API's start-up takes, the window in the sensor and the FPGA's
// fixed start, the software bins, grey frames through GetImage, high speed under 16-bit
// output, the frame length and shutter, gain and offset, the host-timed long exposure, and the
// hot-pixel record in the sensor's 704 x 533 layout.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Ktr_Model_Checks.h"
#include "Ktr_Model_Family_Test.h"
#include "sdk/ktr/KTCCamera.h"
#include "sdk/ktr/KTC_Camera_Table.h"
#include "sdk/ktr/models/CCameraS297.h"

namespace {

using Kind = Journal_Entry::Kind;
using Sim::SimKtrCamera;

// Exercises a mono camera class both through the public API and directly, against a simulated
// device that journals what it is sent and keeps its register contents. Direct tests obtain the
// camera from red() and compare journals, the device's registers and the camera's fields after
// each call. Where the device needs preparing, with a frame interval or flash contents, plug()
// comes before red(), because initialisation already talks to it. Refused calls are checked for an
// empty journal and unchanged fields, so a failure must leave no half-set window.
constexpr uint16_t kRed = 0x2979;

class Ktr_Red297_Test : public Ktr_Model_Family_Test {
 protected:
  CCameraS297MM_Mini& red(bool init = true) { return make<CCameraS297MM_Mini>(kRed, true, init); }
};

// Builds the object from its table row, not by naming the class, then checks the same constants
// from two sides: what the API reports and what the fields hold. A changed default therefore has
// to be changed in both, as with gain 200 in the ranges and in iGain.
TEST_F(Ktr_Red297_Test, TheRowMakesTheClassWithTheModelsConstants) {
  std::unique_ptr<CCameraBase> camera = made_by_row(kRed, "CCameraS297MM_Mini", "KTR RED297MM Mini", "RED297MM Mini");
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(dynamic_cast<CCameraCool*>(camera.get()), nullptr);
  KTCCameraInfo info{};
  camera->GetCameraProperty(&info);
  EXPECT_EQ(info.MaxWidth, 704);
  EXPECT_EQ(info.MaxHeight, 532);
  EXPECT_DOUBLE_EQ(info.PixelSizeUm, 3.45);
  EXPECT_EQ(info.BitDepth, 12);
  EXPECT_EQ(info.IsColour, 0);
  EXPECT_EQ(info.HasST4Port, 1);
  EXPECT_EQ(info.HasCooler, 0);
  EXPECT_EQ(info.IsUSB3Camera, 0);
  // The lists end at a marker, 0 for bins and KTC_IMG_END for image types, so copying three
  // entries also proves that nothing follows the second.
  EXPECT_EQ(std::vector<int>(info.BinFactors, info.BinFactors + 3), (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(std::vector<int>(info.ImageTypes, info.ImageTypes + 3), (std::vector<int>{RAW8, RAW16, KTC_IMG_END}));
  EXPECT_FLOAT_EQ(camera->fElecPerADU, 2.74f);
  EXPECT_EQ(std::vector<int>(camera->aiGainOffsetRef, camera->aiGainOffsetRef + 4),
            (std::vector<int>{10, 27, 240, 90}));
  EXPECT_EQ(control_names(*camera),
            (std::vector<std::string>{"Gain", "Exposure", "Offset", "BandWidth", "Flip", "AutoExpMaxGain",
                                      "AutoExpMaxExpMS", "AutoExpTargetBrightness", "Temperature"}));
  // Each row is the control, its minimum, maximum and default.
  expect_ranges(*camera, {{KTC_GAIN, 0, 480, 200}, {KTC_EXPOSURE, 32, 2000000000, 10000}, {KTC_OFFSET, 0, 120, 1}});
  expect_bandwidth_40_to_100(*camera);
  // The reference form of the cast throws if the row made some other class, which ends the test
  // before a field is read.
  auto& red = dynamic_cast<CCameraS297MM_Mini&>(*camera);
  EXPECT_EQ(red.iGain, 200);
  EXPECT_EQ(red.iOffset, 1);
  EXPECT_EQ(red.iFclk, 20000);
  EXPECT_EQ(red.usHMAX, 156);
  EXPECT_EQ(red.iMinHMAX, 156);
  EXPECT_EQ(red.iLinkRate, 43272);
  EXPECT_EQ(red.iAutoMaxGain, 240);
  EXPECT_EQ(red.iTempSource, 0);
  EXPECT_TRUE(red.bAutoBandwidth);
  EXPECT_EQ(red.iBandwidthPerc, 80);
}

TEST_F(Ktr_Red297_Test, TheApiStartUpTakesTheFullFrameAndProgramsTheSensor) {
  plug(kRed);
  ASSERT_EQ(KTCGetNumOfConnectedCameras(), 1);
  ASSERT_EQ(KTCOpenCamera(0), Success);
  // Set between open and init, so that the start-up list found below is known to come from
  // KTCInitCamera.
  const uint64_t mark = journal_mark();
  ASSERT_EQ(KTCInitCamera(0), Success);
  const Journal j = since(mark);
  int width = 0, height = 0, bin = 0, type = -1;
  ASSERT_EQ(KTCGetROIFormat(0, &width, &height, &bin, &type), Success);
  EXPECT_EQ(std::vector<int>({width, height, bin, type}), std::vector<int>({704, 532, 1, RAW8}));
  EXPECT_NE(find_run(j, as_heard(Ktr::kRed297StartupList)), std::string::npos) << testing::PrintToString(j);
  EXPECT_NE(find_run(j, {Cmd(0xAF)}), std::string::npos);
  // Reads the device's final register contents, so a later write that spoiled the window would
  // show here. Width 704 is 0x2C0: 0xC0 in the low register and 2 in the high one.
  EXPECT_EQ(device->sensor8[0x3314] | device->sensor8[0x3315] << 8, 704);
  EXPECT_EQ(device->sensor8[0x3316] | device->sensor8[0x3317] << 8, 532);
  EXPECT_EQ(device->fpga[4] | device->fpga[5] << 8, 704);
  EXPECT_EQ(device->fpga[8] | device->fpga[9] << 8, 532);
  EXPECT_EQ(device->sensor8[0x3000], 1);  // standby
  EXPECT_EQ(KTCCloseCamera(0), Success);
}

TEST_F(Ktr_Red297_Test, WindowsBinsAndTheStart) {
  CCameraS297MM_Mini& camera = red();
  Journal j = heard([&] { ASSERT_TRUE(camera.SetResolution(352, 266, 2, 0)); });
  // Bin 2 is done in software, so sensor and FPGA both get the doubled window of 704 x 532.
  EXPECT_EQ(sensor_value(j, 0x3314), 704);
  EXPECT_EQ(sensor_value(j, 0x3316), 532);
  EXPECT_EQ(fpga_value(j, 4), 704);
  EXPECT_EQ(fpga_value(j, 8), 532);
  EXPECT_EQ(fpga_value(j, 2), 4);   // the FPGA's fixed start
  EXPECT_EQ(fpga_value(j, 6), 11);
  EXPECT_EQ(camera.CalcFrameSize(), 704 * 532);
  EXPECT_EQ(camera.iStartX, 0);
  EXPECT_EQ(camera.iStartY, 0);
  // One reason each, mostly: 533 rows is one too many; 232 x 177 would fit at 696 x 531, but bin 3
  // is not offered; 352 x 266 fails on bin 3 and on size; 267 * 2 = 534 rows is too high; 700 is
  // not a multiple of 8; and 712 is, but exceeds 704.
  for (const auto& [w, h, bin] : {std::array{704, 533, 1}, std::array{232, 177, 3}, std::array{352, 266, 3},
                                  std::array{352, 267, 2}, std::array{700, 532, 1}, std::array{712, 532, 1}}) {
    SCOPED_TRACE(testing::Message() << w << " x " << h << " bin " << bin);
    j = heard([&] { EXPECT_FALSE(camera.SetResolution(w, h, bin, 0)); });
    EXPECT_TRUE(j.empty());
    // The window and bin accepted before the loop must survive each refusal.
    EXPECT_EQ(camera.iRoiWidth, 352);
    EXPECT_EQ(camera.iBin, 2);
  }
  // Half the frame at bin 1 leaves 352 columns and 266 rows of room to move in.
  ASSERT_TRUE(camera.SetResolution(352, 266, 1, 0));
  j = heard([&] { EXPECT_TRUE(camera.SetStartPos(5, 7)); });
  EXPECT_EQ(camera.iStartX, 4);
  EXPECT_EQ(camera.iStartY, 4);
  // The start goes to the sensor alone, between the hold's set and release; the FPGA's start is
  // fixed and gets no write.
  EXPECT_EQ(j, (Journal{S8(0x3008, 1), S8(0x3310, 4), S8(0x3311, 0), S8(0x3312, 4), S8(0x3313, 0), S8(0x3008, 0)}));
  // Against the edge the start is the room left.
  EXPECT_TRUE(camera.SetStartPos(1000, 1000));
  EXPECT_EQ(camera.iStartX, 352);
  // 266 is not a multiple of 4, so the limit is not rounded down the way row 7 became 4 above.
  EXPECT_EQ(camera.iStartY, 266);
  EXPECT_FALSE(camera.SetHardwareBin(true));
  EXPECT_FALSE(camera.bHardwareBin);
}

TEST_F(Ktr_Red297_Test, GreyFramesMendedFromTheNextRowAndTripledForRgb24) {
  plug(kRed).frame_interval_ms = 1;
  CCameraS297MM_Mini& camera = red();
  constexpr int w = 64, h = 4;
  struct Case {
    int type, bytes_per_pixel;
  };
  for (const Case c : {Case{0, 1}, Case{1, 3}}) {
    SCOPED_TRACE(c.type);
    ASSERT_TRUE(camera.SetResolution(w, h, 1, c.type));
    std::vector<uint8_t> image(static_cast<size_t>(w * h * c.bytes_per_pixel));
    bool got = false;
    // The outcome is kept in got as well as returned, so the assertion below can tell a delivered
    // frame from a wait that ran out.
    capture_until(camera, [&] { return got = camera.GetImage(image.data(), static_cast<int>(image.size()), 100); });
    ASSERT_TRUE(got);
    std::vector<uint8_t> grey;
    // Takes the first byte of each pixel, which brings the tripled output back to the layout
    // counter_of reads.
    for (size_t i = 0; i < image.size(); i += static_cast<size_t>(c.bytes_per_pixel)) grey.push_back(image[i]);
    const int counter = SimKtrCamera::counter_of(grey.data());
    std::vector<uint8_t> expected;
    // Which frame arrives is not fixed, so the expected image is rebuilt from the counter found in
    // it. Each value is repeated for each byte of the pixel, and the comparison then also proves
    // that the three channels are equal.
    for (const uint8_t v : SimKtrCamera::mended_frame(static_cast<uint16_t>(counter), w * h, w, 1))
      expected.insert(expected.end(), static_cast<size_t>(c.bytes_per_pixel), v);
    EXPECT_EQ(image, expected);
  }
  // No auto white balance runs on a mono camera.
  EXPECT_TRUE(camera.SetWB(10, 90, true));
  EXPECT_TRUE(heard([&] { camera.SetWB(10, 90, false); }).empty());
}

TEST_F(Ktr_Red297_Test, HighSpeedUnder16BitOutputOnlyStoresTheFlag) {
  CCameraS297MM_Mini& camera = red();
  ASSERT_TRUE(camera.SetResolution(704, 532, 1, 4));
  Journal j = heard([&] { EXPECT_TRUE(camera.SetHighSpeedMode(true)); });
  EXPECT_TRUE(j.empty()) << testing::PrintToString(j);
  EXPECT_TRUE(camera.bHighSpeed);
  EXPECT_EQ(camera.iMinHMAX, 156);
  // The stored flag takes effect once the output is 8-bit again: the shortest line drops from 156
  // to 80 clocks.
  ASSERT_TRUE(camera.SetResolution(704, 532, 1, 0));
  EXPECT_EQ(camera.iMinHMAX, 80);
  EXPECT_EQ(device->fpga[10] & 0x10, 0);
  // Back to the normal line with the flag off.
  ASSERT_TRUE(camera.SetHighSpeedMode(false));
  EXPECT_EQ(camera.iMinHMAX, 156);
}

TEST_F(Ktr_Red297_Test, FrameLengthShutterGainAndOffset) {
  CCameraS297MM_Mini& camera = red();
  ASSERT_TRUE(camera.SetResolution(704, 532, 1, 0));
  ASSERT_TRUE(camera.SetFPSPerc(100, false));
  ASSERT_EQ(camera.usHMAX, 156);         // lines of 7.8 us
  // 532 rows and 42 more make 574 lines, and 574 * 7.8 us = 4477.2, cut to 4477.
  ASSERT_EQ(camera.iFrameTimeUs, 4477);  // 574 lines
  struct Case {
    int64_t exposure, vmax, shs;
  };
  // The exposure in lines is vmax - shs: 2, 572 and 1280 for the first three. 4477 us still fits
  // the normal 574 lines; 10000 us does not, so the frame grows to the exposure plus 16 and the
  // shutter sits at 16. The last exposure needs a 64-bit type and runs into the frame length's
  // ceiling of 0xFFFFF, where the shutter stays at 16.
  for (const Case& c : {Case{32, 574, 572}, Case{4477, 574, 574 - 572}, Case{10000, 1280 + 16, 16},
                        Case{20000000000, 0xFFFFF, 16}}) {
    SCOPED_TRACE(c.exposure);
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetExp(c.exposure, false)); });
    EXPECT_EQ(fpga_value(j, 16, 3), c.vmax);
    EXPECT_EQ(sensor_value(j, 0x308D, 3), c.shs);
    EXPECT_EQ(camera.iExpReg, c.vmax - c.shs - 1);
    // Filtering by kind drops the FPGA's entries, so the hold is checked as the first and last of
    // the sensor's writes.
    EXPECT_EQ(only(j, Kind::sensor8).front(), S8(0x3008, 1));
    EXPECT_EQ(only(j, Kind::sensor8).back(), S8(0x3008, 0));
  }
  // Lines longer than the shortest exposure: the shutter one row before the frame's end.
  ASSERT_TRUE(camera.SetFPSPerc(40, false));
  // 156 * 100 / 40 = 390 clocks, or 19.5 us a line.
  ASSERT_EQ(camera.usHMAX, 390);
  Journal j = heard([&] { EXPECT_TRUE(camera.SetExp(32, false)); });
  EXPECT_EQ(sensor_value(j, 0x308D, 3), 532 + 41);
  // Gain under the hold; the offset as given, without it.
  j = heard([&] { EXPECT_TRUE(camera.SetGain(600, false)); });
  EXPECT_EQ(camera.iGain, 480);
  EXPECT_EQ(j, (Journal{S8(0x3008, 1), S8(0x3204, 480 & 0xFF), S8(0x3205, 480 >> 8), S8(0x3008, 0)}));
  // SetOffset does not apply the control's range of 0 to 120: 0x123 is stored and sent whole, low
  // byte first.
  j = heard([&] { EXPECT_TRUE(camera.SetOffset(0x123)); });
  EXPECT_EQ(j, (Journal{S8(0x3254, 0x23), S8(0x3255, 0x01)}));
  EXPECT_EQ(camera.iOffset, 0x123);
  // Automatic bandwidth newly on starts at 80 on either link.
  ASSERT_TRUE(camera.bUSB3Host);
  // The 60 passed in gives way to the automatic starting value. The earlier calls passed false, so
  // this one is what turns it on.
  ASSERT_TRUE(camera.SetFPSPerc(60, true));
  EXPECT_EQ(camera.iBandwidthPerc, 80);
  // No DDR buffer to switch.
  EXPECT_FALSE(camera.EnableDDRBuffer(true));
  EXPECT_FALSE(camera.bDDRBuffer);
}

TEST_F(Ktr_Red297_Test, LongExposuresAreTimedByTheHost) {
  struct Timing {
    int64_t exposure;
    int naps_of_600, naps_of_200;
    bool early_bit;
  };
  // USB 3 host: FPGA register 11 bit 4 goes up after the fourth poll.
  for (const Timing& c : {Timing{1000500, 1, 1, false}, Timing{1100000, 0, 4, false}, Timing{2000000, 0, 9, true}}) {
    SCOPED_TRACE(c.exposure);
    plug(kRed).frame_interval_ms = 10;
    CCameraS297MM_Mini& camera = red();
    ASSERT_TRUE(camera.SetResolution(64, 48, 1, 0));
    ASSERT_TRUE(camera.SetExp(c.exposure, false));
    // Set after SetExp, so naps taken during set-up are not counted.
    const uint64_t mark = journal_mark();
    Dbg_Capture capture;
    ASSERT_TRUE(camera.StartCapture(true));
    // A single exposure ends its own capture, so the test waits for that and does not call
    // StopCapture.
    ASSERT_TRUE(eventually([&] { return !camera.IsCapturing(); }));
    const std::string log = capture.take();
    const Journal j = since(mark);
    EXPECT_EQ(camera.iExpStatus.load(), KTC_EXP_SUCCESS) << log;
    EXPECT_EQ(naps_of(j, 600), c.naps_of_600) << testing::PrintToString(j);
    EXPECT_EQ(naps_of(j, 200), c.naps_of_200) << testing::PrintToString(j);
    EXPECT_EQ(naps_of(j, 150), 1);
    // An index below the journal's size means that the write was found.
    EXPECT_EQ(register_11_write(j, 4, true) < j.size(), c.early_bit);
    EXPECT_NE(log.find("[WorkingFunc]: wait:1000\n"), std::string::npos) << log;
  }
}

TEST_F(Ktr_Red297_Test, TheHotPixelRecordKeepsTheSensorsLayout) {
  Sim::SimKtrCamera& camera_device = plug(kRed);
  // Hot pixels at (3, 10) and (700, 531), and one on the sensor's unread last row.
  std::vector<uint8_t> bitmap(704 * 533 / 8);
  // Pixel (3, 10) is number 10 * 704 + 3 = 7043, so bit 3 of byte 880.
  const auto mark = [&](int x, int y) { bitmap[static_cast<size_t>((y * 704 + x) / 8)] |= 1 << ((y * 704 + x) % 8); };
  mark(3, 10);
  mark(700, 531);
  mark(5, 532);
  int n = 0;
  const auto record = CCameraBase::PackHPCRecord(bitmap.data(), static_cast<int>(bitmap.size()), &n, true);
  // The record has to be in flash before red() below, since the camera loads its map while it
  // initialises.
  std::copy(record.get(), record.get() + n, camera_device.flash.begin() + 0x40000);
  CCameraS297MM_Mini& camera = red();
  EXPECT_TRUE(camera.bHPC);
  size_t hot = 0;
  // The map holds one byte per pixel, so the sum counts hot pixels over the readable 532 rows.
  // Two, not three, shows that the mark on row 532 was not folded into the image.
  for (size_t p = 0; p < 704u * 532u; ++p) hot += camera.pHPCMap[p];
  EXPECT_EQ(hot, 2u);
  EXPECT_EQ(camera.pHPCMap[10 * 704 + 3], 1);
  EXPECT_EQ(camera.pHPCMap[531 * 704 + 700], 1);
}

}  // namespace
