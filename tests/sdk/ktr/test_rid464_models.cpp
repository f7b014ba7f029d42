// The RID464OD and ZUD432AR model classes as the simulated camera hears them: the start-up
// lists with their unknown rows left out, the frame length, shutter and line length (in the
// RID464OD's sensor under the hold, in the ZUD432AR's FPGA), the window grids and offsets, the
// gain switches, the offsets, the bandwidth throttle of the Pros only, long-exposure mode, the
// ZUD432AR's high speed restarting a capture, and frames through GetImage.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Ktr_Model_Family_Test.h"
#include "sdk/ktr/models/CCameraS432.h"
#include "sdk/ktr/models/CCameraS464.h"

namespace {

using Sim::SimKtrCamera;
using Kind = Journal_Entry::Kind;

// Runs two sensor families, each with a plain and a Pro class, against a simulated device and
// compares the journal of sensor and FPGA writes with values worked out by hand. The tests go from
// start-up through timing, window and gain to a live capture. Both families bracket grouped sensor
// writes with a hold register, 0x3001 for one and 0x3034 for the other, and sensor_writes_held
// checks that bracket. A value of -1 from fpga_value stands for no write to that register, which
// is how features a class must not use are ruled out.
constexpr uint16_t kRid = 0x464B, kRidPro = 0x464F, kZud = 0x432A, kZudPro = 0x432E;

class Ktr_Rid464_Test : public Ktr_Model_Family_Test {};

TEST_F(Ktr_Rid464_Test, TheStartUpListsSendOnlyTheirKnownRowsInOrder) {
  EXPECT_EQ(Ktr::kRid464StartupList.size(), 105u);
  EXPECT_FALSE(Ktr::Is_Complete(Ktr::kRid464StartupList));
  const Journal rid = known_heard(Ktr::kRid464StartupList);
  // Of the 105 rows, these nine are sent. The others are passed over without changing the order.
  EXPECT_EQ(rid, (Journal{S8(0x3000, 0x01), S8(0x3001, 0x00), S8(0x3002, 0x01), S8(0x300C, 0x5B), S8(0x300D, 0x40),
                          S8(0x3058, 0x83), S8(0x3059, 0x04), S8(0x30E8, 0x14), S8(0x3000, 0x00)}));
  EXPECT_EQ(Ktr::kZud432StartupList.size(), 195u);
  EXPECT_FALSE(Ktr::Is_Complete(Ktr::kZud432StartupList));
  const Journal zud = known_heard(Ktr::kZud432StartupList);
  EXPECT_EQ(Journal(zud.begin(), zud.begin() + 8),
            (Journal{Nap(20), S8(0x303C, 0x00), S8(0x30D8, 0x40), S8(0x30D9, 0x01), S8(0x30DC, 0x00), S8(0x30E2, 0x0C),
                     S8(0x30E3, 0x0C), S8(0x3104, 0x03)}));
  // Naps count as entries too: the first of the twenty is Nap(20).
  EXPECT_EQ(zud.size(), 20u);
  EXPECT_EQ(Journal(zud.end() - 2, zud.end()), (Journal{S8(0x43F6, 0x00), S8(0x43F8, 0xFB)}));
  // The list already sets the full window: 0x0648 = 1608 columns and 0x0450 = 1104 rows, in the
  // registers SetResolution uses later.
  EXPECT_NE(find_run(zud, {S8(0x3124, 0x48), S8(0x3125, 0x06), S8(0x3126, 0x50), S8(0x3127, 0x04)}), std::string::npos);

  // The list as it must appear in context: the hold is set before it, and five more writes follow,
  // the last of which releases the hold.
  Journal rid_start = {S8(0x3001, 1)};
  rid_start.insert(rid_start.end(), rid.begin(), rid.end());
  rid_start.insert(rid_start.end(), {S8(0x3002, 1), S8(0x3018, 4), S8(0x3050, 1), S8(0x319D, 1), S8(0x3001, 0)});
  for (const uint16_t product : {kRid, kRidPro, kZud, kZudPro}) {
    SCOPED_TRACE(product);
    // The casts give the conditional a common type. The other classes convert to a CCameraBase
    // reference, whereas two sibling classes would not convert to each other. The final false
    // postpones initialisation, so that InitCamera can be run under heard() below.
    CCameraBase& camera = product == kRid      ? static_cast<CCameraBase&>(make<CCameraS464MC>(product, true, false))
                          : product == kRidPro ? make<CCameraS464MC_Pro>(product, true, false)
                          : product == kZud    ? static_cast<CCameraBase&>(make<CCameraS432MM>(product, true, false))
                                               : make<CCameraS432MM_Pro>(product, true, false);
    const Journal j = heard([&] { ASSERT_TRUE(camera.InitCamera()); });
    if (product == kRid || product == kRidPro) {
      const size_t at = find_run(j, rid_start);
      ASSERT_NE(at, std::string::npos) << testing::PrintToString(j);
      // Indexing straight past the run proves that the FPGA reset follows the sensor's list
      // directly, with the nap and the command behind it.
      const size_t next = at + rid_start.size();
      EXPECT_EQ(j[next].kind, Kind::fpga);  // the FPGA reset
      EXPECT_EQ(j[next + 1], Nap(20));
      EXPECT_EQ(j[next + 2], Cmd(0xAF));
      // Standby last, the way the capture worker stops the sensor.
      EXPECT_EQ(Journal(j.end() - 2, j.end()), (Journal{S8(0x3000, 1), S8(0x3004, 4)}));
      EXPECT_EQ(camera.iBandwidthPerc, 100);
      continue;
    }
    const size_t at = find_run(j, zud);
    ASSERT_NE(at, std::string::npos) << testing::PrintToString(j);
    EXPECT_EQ(j[at + zud.size()].kind, Kind::fpga);  // the FPGA reset
    // The search starts at the sensor list, so the white balance must come after it. The six
    // entries set four neutral values of 128 between a set and a release of FPGA register 1, and
    // the command is the very next entry.
    const size_t wb = find_run(j, {F(1, 1), F(12, 128), F(13, 128), F(14, 128), F(15, 128), F(1, 0)}, at);
    ASSERT_NE(wb, std::string::npos);
    EXPECT_EQ(j[wb + 6], Cmd(0xAF));
    EXPECT_EQ(j.back(), S8(0x3000, 1));
    EXPECT_EQ(camera.iBandwidthPerc, 80);
  }
}

TEST_F(Ktr_Rid464_Test, Rid464TimingInTheSensorUnderTheHold) {
  CCameraS464MC& camera = make<CCameraS464MC>(kRid);
  ASSERT_TRUE(camera.SetResolution(2712, 1536, 1, 0));
  Journal j = heard([&] { ASSERT_TRUE(camera.SetFPSPerc(100, false)); });
  EXPECT_EQ(camera.usHMAX, 404);
  // 404 clocks at 20 per microsecond are 20.2 us, and 1536 + 56 = 1592 lines make 32158.4 us, cut
  // to 32158.
  EXPECT_EQ(camera.iFrameTimeUs, 32158);
  // The sensor gets the line length in its own units, 749 after integer division, while the FPGA
  // takes the 404 clocks as they are.
  EXPECT_EQ(sensor_value(j, 0x3034), 404 * 297 / 160);
  EXPECT_EQ(fpga_value(j, 19), 404);
  EXPECT_EQ(fpga_value(j, 36), -1) << "the uncooled class has no output throttle";
  const float t = 20.2f;
  struct Case {
    int64_t exposure;
    bool long_mode;
    int64_t vmax, shs;
  };
  // The shutter is vmax - 6 - lines, never under 6. At 10000 us, 495 lines give 1592 - 6 - 495 =
  // 1091. At 32158 us, 1591 lines would give -5, so it is raised to 6 and the frame keeps its
  // length. Longer exposures stretch the frame to lines + 6. The last two cases both come to 49504
  // + 6 = 49510 and differ in the long-exposure flag alone, which starts at exactly one second.
  for (const Case& c :
       {Case{32, false, 1592, 1592 - 6 - 1}, Case{10000, false, 1592, 1592 - 6 - static_cast<int>(10000 / t)},
        Case{32158, false, 1592, 6}, Case{999999, false, static_cast<int>(999999 / t) + 6, 6},
        Case{1000000, true, static_cast<int>(1000000 / t) + 6, 6}}) {
    SCOPED_TRACE(c.exposure);
    j = heard([&] { EXPECT_TRUE(camera.SetExp(c.exposure, false)); });
    EXPECT_EQ(camera.bLongExpMode, c.long_mode);
    EXPECT_EQ(fpga_value(j, 16, 3), c.vmax);
    EXPECT_EQ(sensor_value(j, 0x3030, 3), c.vmax);
    EXPECT_EQ(sensor_value(j, 0x3058, 3), c.shs);
    EXPECT_EQ(camera.iExpReg, c.vmax - 6 - c.shs);
    EXPECT_TRUE(sensor_writes_held(j));
  }
  // Figures of an exposure of 100 ms are left alone.
  camera.fMaxFPS = 1.5f;
  ASSERT_TRUE(camera.SetExp(100000, false));
  camera.CalcMaxFPS();
  EXPECT_FLOAT_EQ(camera.fMaxFPS, 1.5f);

  // The Pro throttles the FPGA's output and runs frames 10 ms longer in long-exposure mode.
  CCameraS464MC_Pro& pro = make<CCameraS464MC_Pro>(kRidPro);
  ASSERT_TRUE(pro.SetResolution(2712, 1536, 1, 0));
  j = heard([&] { ASSERT_TRUE(pro.SetFPSPerc(80, false)); });
  EXPECT_NE(fpga_value(j, 36), -1);
  EXPECT_EQ(pro.usHMAX, 404);
  j = heard([&] { ASSERT_TRUE(pro.SetExp(3000000, false)); });
  // The frame is built from the normal frame time and not from the exposure, which at 3 s would
  // need about 148500 lines.
  EXPECT_EQ(fpga_value(j, 16, 3), static_cast<int>((pro.iFrameTimeUs + 10000) / t) + 6);
}

TEST_F(Ktr_Rid464_Test, Rid464WindowGainOffsetAndWhiteBalance) {
  CCameraS464MC& camera = make<CCameraS464MC>(kRid);
  ASSERT_TRUE(camera.SetResolution(1920, 1080, 1, 0));
  Journal j = heard([&] { EXPECT_TRUE(camera.SetStartPos(13, 7)); });
  EXPECT_EQ(camera.iStartX, 12);
  EXPECT_EQ(camera.iStartY, 4);
  // The FPGA's start stays at 0 in both directions, because the sensor does the cutting. Each FPGA
  // value has its own bracket on register 1, and the sensor's writes share one hold.
  EXPECT_EQ(j, (Journal{F(1, 1), F(2, 0), F(3, 0), F(1, 0), F(1, 1), F(6, 0), F(7, 0), F(1, 0), S8(0x3001, 1),
                        S8(0x3018, 4), S8(0x302C, 48), S8(0x302D, 0), S8(0x3074, 64), S8(0x3075, 0), S8(0x3001, 0)}))
      << testing::PrintToString(j);
  j = heard([&] { EXPECT_TRUE(camera.SetResolution(2712, 1080, 1, 0)); });
  EXPECT_EQ(sensor_value(j, 0x302E), 2712);
  EXPECT_EQ(sensor_value(j, 0x3076), 1080 + 22);
  ASSERT_TRUE(camera.SetStartPos(13, 7));
  // At the full width of 2712 there is no room to move, so the 13 asked for becomes 0.
  EXPECT_EQ(camera.iStartX, 0);

  // The code is a third of the gain, cut to a whole number, and counts from 0 again at the switch:
  // 79 / 3 = 26, then (600 - 80) / 3 = 173. Gains outside 0 to 600 are clamped before that.
  for (const auto& [gain, stored, high, code] :
       {std::tuple{79, 79, 0, 26}, std::tuple{80, 80, 1, 0}, std::tuple{601, 600, 1, 173}, std::tuple{-1, 0, 0, 0}}) {
    SCOPED_TRACE(gain);
    j = heard([&] { EXPECT_TRUE(camera.SetGain(gain, false)); });
    EXPECT_EQ(camera.iGain, stored);
    EXPECT_EQ(j, (Journal{S8(0x3001, 1), S8(0x3019, high), S8(0x30E8, code), S8(0x30E9, 0), S8(0x3001, 0)}));
  }
  for (const auto& [asked, stored] : {std::pair{250, 200}, std::pair{-3, 0}, std::pair{150, 150}}) {
    j = heard([&] { EXPECT_TRUE(camera.SetOffset(asked)); });
    EXPECT_EQ(camera.iOffset, stored);
    EXPECT_EQ(j, (Journal{S8(0x3001, 1), S8(0x3302, stored & 0xFF), S8(0x3303, stored >> 8), S8(0x3001, 0)}));
  }
  j = heard([&] { EXPECT_TRUE(camera.SetWB(0, 150, false)); });
  EXPECT_EQ(camera.iWB_R, 1);
  EXPECT_EQ(camera.iWB_B, 99);
  // Percentages are clamped to 1 to 99 and scaled by 2.56, so 1 becomes 2 and 99 becomes 253, one
  // byte per register. The 253 is unsigned because shifting it by 24 would not fit a signed int.
  EXPECT_EQ(fpga_value(j, 12, 4), 2 | 128 << 8 | 128 << 16 | 253u << 24);
  j = heard([&] { EXPECT_FALSE(camera.SetHardwareBin(true)); });
  EXPECT_TRUE(j.empty());
  EXPECT_FALSE(camera.SetResolution(640, 480, 3, 0)) << "bins 1 and 2 only";
}

TEST_F(Ktr_Rid464_Test, Zud432GainWindowAndLineLength) {
  CCameraS432MM& camera = make<CCameraS432MM>(kZud);
  // Here 140 still belongs to the low range, and the switch comes at 141. Above it the value is
  // the gain less 140: 141 gives 1, and 500 is clamped to 480 and gives 340.
  for (const auto& [gain, stored, high, value] : {std::tuple{140, 140, 0, 140}, std::tuple{141, 141, 1, 1},
                                                  std::tuple{500, 480, 1, 340}, std::tuple{-2, 0, 0, 0}}) {
    SCOPED_TRACE(gain);
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetGain(gain, false)); });
    EXPECT_EQ(camera.iGain, stored);
    EXPECT_EQ(
        j, (Journal{S8(0x3034, 1), S8(0x3510, high), S8(0x3514, value & 0xFF), S8(0x3515, value >> 8), S8(0x3034, 0)}));
  }
  Journal j = heard([&] { EXPECT_TRUE(camera.SetOffset(30)); });
  // The offset is sent times ten: 30 becomes 300 = 0x12C.
  EXPECT_EQ(j, (Journal{S8(0x35C0, 300 & 0xFF), S8(0x35C1, 1)}));
  // A mono class accepts the call but sends nothing.
  j = heard([&] { EXPECT_TRUE(camera.SetWB(70, 30, false)); });
  EXPECT_TRUE(j.empty());

  std::string log;
  {
    Dbg_Capture capture;
    // 1100 is 137.5 * 8. The refusal must come before the first write, and the log has to say
    // which side was wrong.
    j = heard([&] { EXPECT_FALSE(camera.SetResolution(1600, 1100, 1, 0)); });
    log = capture.take();
  }
  EXPECT_TRUE(j.empty());
  EXPECT_NE(log.find("[SetResolution]: Failed to set height: 1100, the height must be multiple of 8\n"),
            std::string::npos)
      << log;
  j = heard([&] { EXPECT_TRUE(camera.SetResolution(1600, 1104, 1, 0)); });
  EXPECT_EQ(camera.iStartX, 0);
  EXPECT_EQ(camera.iStartY, 0);
  EXPECT_EQ(sensor_value(j, 0x3124), 1600);
  EXPECT_EQ(sensor_value(j, 0x3126), 1104);
  EXPECT_EQ(fpga_value(j, 6), 33);
  j = heard([&] { EXPECT_TRUE(camera.SetStartPos(13, 13)); });
  // 1608 - 1600 leaves 8 columns, and the full height leaves no rows, so the start is (8, 0).
  EXPECT_EQ(camera.iStartX, 8);
  EXPECT_EQ(camera.iStartY, 0);
  EXPECT_EQ(j, (Journal{S8(0x3034, 1), S8(0x3120, 8), S8(0x3121, 0), S8(0x3122, 0), S8(0x3123, 0), S8(0x3034, 0)}));

  // A small window's line is under 173: the line is 17300 / percent.
  ASSERT_TRUE(camera.SetResolution(320, 240, 1, 0));
  // 17300 / 40 = 432.5 and 17300 / 80 = 216.25 are both cut. The order matters: the frame time
  // after the loop is that of the last line, 216 clocks or 10.8 us.
  for (const auto& [percent, line] : {std::pair{100, 173}, std::pair{40, 432}, std::pair{80, 216}}) {
    SCOPED_TRACE(percent);
    j = heard([&] { EXPECT_TRUE(camera.SetFPSPerc(percent, false)); });
    EXPECT_EQ(camera.usHMAX, line);
    EXPECT_EQ(fpga_value(j, 19), line);
    EXPECT_EQ(fpga_value(j, 36), -1);
  }
  EXPECT_EQ(camera.iFrameTimeUs, static_cast<int>((240 + 88) * (216 * 1000.0f / 20000)));
}

TEST_F(Ktr_Rid464_Test, Zud432FrameLengthAndLongExposureMode) {
  CCameraS432MM& camera = make<CCameraS432MM>(kZud);
  ASSERT_TRUE(camera.SetResolution(1608, 1104, 1, 0));
  const int frame = camera.iFrameTimeUs;
  const float t = camera.usHMAX * 1000.0f / 20000;
  struct Case {
    int64_t exposure;
    int64_t vmax, shs;
  };
  // The exposure loses 4.997 us before it is turned into lines. While it fits the frame, the
  // shutter line moves and the frame stays at 1104 + 588 lines; past the frame time, the frame
  // becomes the exposure's lines plus 12, with the shutter at 12.
  for (const Case& c : {Case{1000, 1104 + 588, 1104 + 588 - static_cast<int>((1000 - 4.997f) / t)},
                        Case{frame + 500, static_cast<int>((frame + 500 - 4.997f) / t) + 12, 12}}) {
    SCOPED_TRACE(c.exposure);
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetExp(c.exposure, false)); });
    EXPECT_EQ(fpga_value(j, 16, 3), c.vmax);
    EXPECT_EQ(sensor_value(j, 0x3240, 3), c.shs);
    EXPECT_EQ(camera.iExpReg, c.vmax - c.shs - 1);
    EXPECT_TRUE(sensor_writes_held(j, 0x3034));
  }
  ASSERT_TRUE(camera.SetExp(999999, false));
  EXPECT_FALSE(camera.bLongExpMode);
  // Both bits are set by hand, so that the clearing on the way out of long-exposure mode can be
  // seen. Entering must leave the register alone.
  device->fpga[0] = 0xC0;
  Journal j = heard([&] { EXPECT_TRUE(camera.SetExp(1000000, false)); });
  EXPECT_TRUE(camera.bLongExpMode);
  EXPECT_EQ(fpga_value(j, 0, 1), -1) << "entering writes no FPGA bit";
  ASSERT_TRUE(camera.SetExp(500000, false));
  EXPECT_FALSE(camera.bLongExpMode);
  EXPECT_EQ(device->fpga[0] & 0xC0, 0);

  CCameraS432MM_Pro& pro = make<CCameraS432MM_Pro>(kZudPro);
  ASSERT_TRUE(pro.SetResolution(1608, 1104, 1, 0));
  const float tp = pro.usHMAX * 1000.0f / 20000;
  j = heard([&] { EXPECT_TRUE(pro.SetExp(4000000, false)); });
  // The field keeps the whole 4 s although the frame programmed below is just 10 ms longer than
  // normal.
  EXPECT_EQ(pro.lExpTimeUs.load(), 4000000);
  EXPECT_EQ(fpga_value(j, 16, 3), static_cast<int>((pro.iFrameTimeUs + 10000 - 4.997f) / tp) + 12);
}

TEST_F(Ktr_Rid464_Test, FramesArriveAndZud432HighSpeedRestartsTheCapture) {
  for (const uint16_t product : {kRid, kZud}) {
    SCOPED_TRACE(product);
    CCameraBase& camera =
        product == kRid ? static_cast<CCameraBase&>(make<CCameraS464MC>(product)) : make<CCameraS432MM>(product);
    camera.bRawOutput = true;
    ASSERT_TRUE(camera.SetResolution(64, 48, 2, 0));
    ASSERT_TRUE(camera.SetExp(1000, false));
    std::vector<uint8_t> image(64 * 48);
    int got = 0;
    // In place before the capture starts, so the worker's first begin line is in the log that is
    // counted below.
    Dbg_Capture capture;
    ASSERT_TRUE(camera.StartCapture(false));
    ASSERT_TRUE(eventually([&] {
      if (camera.GetImage(image.data(), static_cast<int>(image.size()), 100)) ++got;
      return got >= 2;
    }));
    if (product == kZud) {
      // Read before the switch, and more than one further frame is waited for, so a single frame
      // begun around the switch is not enough to pass.
      const int begun = device->frames_begun.load();
      ASSERT_TRUE(camera.SetHighSpeedMode(true));
      EXPECT_TRUE(camera.IsCapturing());
      ASSERT_TRUE(eventually([&] { return device->frames_begun.load() > begun + 1; }));
    }
    camera.StopCapture();
    if (product == kZud) {
      // One begin line from StartCapture and one from the restart that SetHighSpeedMode does
      // itself.
      EXPECT_EQ(count_of(capture.take(), "[WorkingFunc]: working thread begin!\n"), 2u);
    }
    EXPECT_EQ(device->frame_bytes, 128 * 96);  // binned in software
    // Stopping puts the sensor back in standby in both families.
    EXPECT_EQ(device->sensor8[0x3000], 1);
  }
}

}  // namespace
