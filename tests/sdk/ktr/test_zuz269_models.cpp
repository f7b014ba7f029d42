// The ZUZ269 model classes as the simulated camera hears them: their rows and constants, the
// start-up, gain, offset and white balance, frame time, shutter and bandwidth at full frame,
// the window start, and the sensor's operating state around a long exposure.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Ktr_Model_Family_Test.h"
#include "sdk/ktr/KTC_Model_Table.h"
#include "sdk/ktr/models/CCameraS269.h"
#include "support/Log_Capture.h"

namespace {

// Checks two product variants of one camera family by comparing the register writes the simulated
// camera hears with worked values. Setter calls are wrapped in `heard`, which yields the journal
// of that call; the tests then match runs of entries or put multi-byte registers together with
// fpga_value and sensor_value. Line length, frame length and shutter follow from window, pixel
// size and bandwidth, so the order of the setters inside a test matters. The long-exposure test
// runs captures and reads the journal from a mark instead.
constexpr uint16_t kMC = 0x269B, kPro = 0x269F;

class Ktr_Zuz269_Test : public Ktr_Model_Family_Test {};

TEST_F(Ktr_Zuz269_Test, EachRowMakesItsClassWithTheModelsConstants) {
  struct Row {
    uint16_t product_id;
    const char* class_name;
    const char* model_name;
    const char* settings_name;
    bool pro;
  };
  for (const Row& row : {Row{kMC, "CCameraS269MC", "KTR ZUZ269MC", "ZUZ269MC", false},
                         Row{kPro, "CCameraS269MC_Pro", "KTR ZUZ269MC Pro", "ZUZ269MC-Pro", true}}) {
    SCOPED_TRACE(row.class_name);
    const std::unique_ptr<CCameraBase> camera =
        made_by_row(row.product_id, row.class_name, row.model_name, row.settings_name);
    ASSERT_NE(camera, nullptr);
    // The `pro` flag stands for three differences checked here: the cooled base class, the absence
    // of an ST4 port and the DDR buffer.
    EXPECT_EQ(dynamic_cast<CCameraCool*>(camera.get()) != nullptr, row.pro);
    KTCCameraInfo info{};
    camera->GetCameraProperty(&info);
    EXPECT_EQ(info.MaxWidth, 5320);
    EXPECT_EQ(info.MaxHeight, 3956);
    EXPECT_DOUBLE_EQ(info.PixelSizeUm, 3.3);
    EXPECT_EQ(info.BitDepth, 12);
    EXPECT_EQ(info.IsColour, 1);
    EXPECT_EQ(info.HasST4Port, row.pro ? 0 : 1);
    EXPECT_EQ(std::vector<int>(info.BinFactors, info.BinFactors + 5), (std::vector<int>{1, 2, 3, 4, 0}));
    EXPECT_EQ(std::vector<int>(info.ImageTypes, info.ImageTypes + 5), (std::vector<int>{RAW8, RGB24, Y8, RAW16, KTC_IMG_END}));
    EXPECT_EQ(std::vector<int>(camera->aiGainOffsetRef, camera->aiGainOffsetRef + 4), (std::vector<int>{2, 5, 240, 10}));
    expect_ranges(*camera, {{KTC_GAIN, 0, 240, 120}, {KTC_OFFSET, 0, 80, 8}});
    EXPECT_FLOAT_EQ(camera->fElecPerADU, 2.68f);
    EXPECT_EQ(camera->iAutoMaxGain, 120);
    EXPECT_EQ(camera->iWB_R, 52);
    EXPECT_EQ(camera->iWB_B, 95);
    EXPECT_EQ(camera->usHMAX, 288);
    EXPECT_EQ(camera->iFclk, 20000);
    EXPECT_EQ(camera->bDDRBuffer, row.pro);
    EXPECT_FALSE(camera->bHasHighSpeed);
    EXPECT_FALSE(camera->bHasHardwareBin);
    // The request is answered with true although the flag stays off, so callers cannot tell from
    // the result whether hardware binning is in use.
    EXPECT_TRUE(camera->SetHardwareBin(true));
    EXPECT_FALSE(camera->bHardwareBin);
  }
}

TEST_F(Ktr_Zuz269_Test, TheStartUpListThenTheFpgaResetWithItsRegister26) {
  Journal expected = as_heard(Ktr::kZuz269StartupList);
  // The two writes are added to the list because the whole is matched as one unbroken run.
  expected.insert(expected.end(), {S8(0x25A, 0x07), S8(0x202, 0x81)});
  CCameraS269MC& camera = make<CCameraS269MC>(kMC, true, false);
  const Journal j = heard([&] { ASSERT_TRUE(camera.InitCamera()); });
  const size_t at = find_run(j, expected);
  ASSERT_NE(at, std::string::npos) << testing::PrintToString(j);
  // `next` is the first entry after the run, and the assertion keeps the three reads below in
  // range. For the reset just the kind of access is checked, not its register or value.
  const size_t next = at + expected.size();
  ASSERT_LT(next + 2, j.size());
  EXPECT_EQ(j[next].kind, Journal_Entry::Kind::fpga);  // the reset
  EXPECT_EQ(j[next + 1], F(26, 1));
  EXPECT_EQ(j[next + 2], Nap(20));
  // The exposure's shutter, then the stopped state: no second FPGA stop between them.
  ASSERT_GE(j.size(), 2u);
  EXPECT_EQ(j.back(), S8(0x200, 0x03));
  EXPECT_EQ(j[j.size() - 2].kind, Journal_Entry::Kind::sensor8) << testing::PrintToString(j);
  // 0x208 is part of the shutter, whose value the timing test reads from 0x207 on. An FPGA access
  // between the shutter and the stop would take this place in the journal and fail the check.
  EXPECT_EQ(j[j.size() - 2].address, 0x208);
}

TEST_F(Ktr_Zuz269_Test, GainOffsetAndWhiteBalance) {
  CCameraS269MC& camera = make<CCameraS269MC>(kMC);
  // The codes agree with 4095 x (1 - 10^(-gain/200)), cut to a whole number: gain 120 gives 3066,
  // or 0xBFA, sent as 0xFA and 0x0B. The same pair goes to two register pairs, and 300 is held to
  // 240.
  for (const auto& [asked, stored, code] :
       {std::array{0, 0, 0}, std::array{120, 120, 3066}, std::array{240, 240, 3836}, std::array{300, 240, 3836}}) {
    SCOPED_TRACE(asked);
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetGain(asked, false)); });
    EXPECT_EQ(camera.iGain, stored);
    EXPECT_EQ(j, (Journal{S8(0x275, code & 0xFF), S8(0x276, code >> 8), S8(0x277, code & 0xFF), S8(0x278, code >> 8)}));
  }
  // The register takes ten times the offset: 8 becomes 80, or 0x50, low byte first.
  Journal j = heard([&] { EXPECT_TRUE(camera.SetOffset(8)); });
  EXPECT_EQ(j, (Journal{S8(0x24A, 0x50), S8(0x24B, 0x00)}));
  j = heard([&] { camera.SetWB(52, 95, false); });
  // Each gain is scaled by 128/50 and cut: 52 gives 133 and 95 gives 243, with 128 in the two
  // middle bytes. The top byte is widened to 64 bits because 243 << 24 does not fit a signed int.
  // Requests are held to 1 to 99, as the next call shows.
  EXPECT_EQ(fpga_value(j, 12, 4), 133 | 128 << 8 | 128 << 16 | int64_t{243} << 24);
  j = heard([&] { camera.SetWB(0, 150, false); });
  EXPECT_EQ(camera.iWB_R, 1);
  EXPECT_EQ(camera.iWB_B, 99);
  EXPECT_EQ(fpga_value(j, 12, 4), 2 | 128 << 8 | 128 << 16 | int64_t{253} << 24);
}

TEST_F(Ktr_Zuz269_Test, FullFrameTimingShutterBandwidthAndTheWindowStart) {
  CCameraS269MC& camera = make<CCameraS269MC>(kMC);
  ASSERT_TRUE(camera.SetResolution(5320, 3956, 1, 0));
  ASSERT_TRUE(camera.SetFPSPerc(80, false));
  EXPECT_EQ(camera.usHMAX, 360) << "80 % of USB 3";
  ASSERT_TRUE(camera.SetFPSPerc(100, false));
  ASSERT_EQ(camera.usHMAX, 288);
  // A line of 288 clocks at 20,000 kHz lasts 14.4 us, and 4056 such lines make 58,406 us.
  EXPECT_EQ(camera.iFrameTimeUs, 58406);
  struct Case {
    int64_t exposure, vmax, shs;
  };
  // 30,000 us is 2083 lines and fits the 4056-line frame. 58,400 us nearly fills it, so the
  // shutter sits at its lowest value, 4. 60,000 us needs 4166 lines, so the frame grows to 4173.
  // The last request is held to 2,000 s and the frame length to the 24-bit limit, 16,777,215.
  for (const Case& c : {Case{30000, 4056, 1970}, Case{58400, 4056, 4}, Case{60000, 4173, 8},
                        Case{3000000000LL, 16777215, 8}}) {
    SCOPED_TRACE(c.exposure);
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetExp(c.exposure, false)); });
    EXPECT_EQ(fpga_value(j, 16, 3), c.vmax);
    EXPECT_EQ(sensor_value(j, 0x207), c.shs);
    EXPECT_EQ(camera.iExpReg, c.vmax - 4 - c.shs);
  }
  EXPECT_EQ(camera.lExpTimeUs.load(), 2000000000);
  EXPECT_TRUE(camera.bLongExpMode);
  ASSERT_TRUE(camera.SetExp(10000, false));
  ASSERT_TRUE(camera.SetResolution(640, 480, 1, 0));
  const Journal j = heard([&] { EXPECT_TRUE(camera.SetStartPos(13, 7)); });
  EXPECT_EQ(camera.iStartX, 12);
  EXPECT_EQ(camera.iStartY, 6);
  EXPECT_EQ(sensor_value(j, 0x20E), 57);
  EXPECT_EQ(fpga_value(j, 2), 12 + 52);
  EXPECT_EQ(fpga_value(j, 6), 24);

  // The shortest line the link allows is logged before the floor; at 16 bits it is above the
  // floor, and at 100 % it is the line itself.
  ASSERT_TRUE(camera.SetResolution(5320, 3956, 1, 4));
  Dbg_Capture capture;
  ASSERT_TRUE(camera.SetFPSPerc(100, false));
  const std::string log = capture.take();
  EXPECT_GT(camera.usHMAX, 288);
  EXPECT_NE(log.find("[SetFPSPerc]: pkg:" + std::to_string(camera.usHMAX) + "\n"), std::string::npos) << log;
}

TEST_F(Ktr_Zuz269_Test, TheSensorStatesAroundALongExposure) {
  CCameraS269MC& camera = make<CCameraS269MC>(kMC);
  ASSERT_TRUE(camera.SetResolution(320, 240, 1, 0));
  ASSERT_TRUE(camera.SetExp(2000000, false));
  const uint64_t mark = journal_mark();
  std::string log = capture_until(camera, [&] { return device->frames_begun.load() >= 1; });
  EXPECT_NE(log.find("[WorkingFunc]: Long exp:Get one Frame 2000\n"), std::string::npos) << log;
  const Journal j = since(mark);
  Journal states;
  // Register 0x200 carries the sensor's operating state, so its writes alone, in order, tell the
  // sequence of states.
  for (const Journal_Entry& e : j)
    if (e.kind == Journal_Entry::Kind::sensor8 && e.address == 0x200) states.push_back(e);
  ASSERT_GE(states.size(), 4u) << testing::PrintToString(j);
  // Stopped, streaming, held through the exposure from its fourth step on, streaming again.
  EXPECT_EQ(Journal(states.begin(), states.begin() + 4),
            (Journal{S8(0x200, 0x03), S8(0x200, 0x04), S8(0x200, 0x06), S8(0x200, 0x04)}));
  EXPECT_EQ(states.back(), S8(0x200, 0x03));
  const size_t held = find_run(j, {S8(0x200, 0x06)});
  int steps = 0;
  // Counts the 100 ms sleeps before the first hold, which puts it 400 ms into the wait.
  for (size_t k = 0; k < held; ++k)
    if (j[k] == Nap(100)) ++steps;
  EXPECT_EQ(steps, 4);

  // An exposure set below a second meanwhile ends the mode after the frame.
  ASSERT_TRUE(camera.SetExp(2000000, false));
  const uint64_t start = clock.now();
  // The exposure is stored directly, without SetExp, so it is left to the worker to notice the
  // change and end the mode. 500 ms falls well inside the 2 s exposure.
  clock.at(start + 500, [&] { camera.lExpTimeUs = 500000; });
  // The count runs on from the first capture, so the wait is for two frames beyond it: the long
  // one and the one after.
  const int begun = device->frames_begun.load();
  // The frame after the long one comes once the mode has ended.
  log = capture_until(camera, [&] { return device->frames_begun.load() >= begun + 2; });
  EXPECT_FALSE(camera.bLongExpMode);
  EXPECT_NE(log.find("[WorkingFunc]: -----Exit long exp mode\n"), std::string::npos) << log;
}

}  // namespace
