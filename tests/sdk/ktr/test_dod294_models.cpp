// The DOD294 colour and D492 (DOD294MM) model classes as the simulated camera hears them: the
// start-up lists with their unknown rows left out, the window and readout of each bin, the
// line length, frame time, frame length and shutter, the gain steps, and the refusals that
// store nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Ktr_Model_Family_Test.h"
#include "sdk/ktr/models/CCameraD492.h"
#include "sdk/ktr/models/CCameraS294.h"

namespace {

// Each of the four IDs goes with a model class of its own: the colour pair with the S294 classes,
// the mono pair with the D492 classes. The start-up test covers all four, while most of the others
// use the plain colour and mono models.
constexpr uint16_t kColour = 0x294B, kColourPro = 0x294F, kMono = 0x294A, kMonoPro = 0x294E;

// Builds the complete journal expected of one gain change. The code is split low byte first
// between 0x300A and 0x300B, so 1527 (0x5F7) goes out as 0xF7 and then 0x05. The tests compare it
// for equality, so an extra write, a missing release of the hold or another order fails them.
Journal gain_writes(bool on, int code, int digital) {
  return {S8(0x302B, 1), S8(0x3092, on ? 1 : 0), S8(0x300A, code & 0xFF), S8(0x300B, code >> 8),
          S8(0x3012, digital), S8(0x302B, 0)};
}

// Adds nothing to the family fixture and serves to give these tests a suite name of their own.
class Ktr_Dod294_Test : public Ktr_Model_Family_Test {};

TEST_F(Ktr_Dod294_Test, TheStartUpListsSendTheirKnownRowsInOrder) {
  EXPECT_TRUE(Ktr::Is_Complete(Ktr::kDod294ColourStartupList));
  EXPECT_FALSE(Ktr::Is_Complete(Ktr::kD492FullStartupList));
  EXPECT_FALSE(Ktr::Is_Complete(Ktr::kD492BinnedStartupList));
  // The sizes count the unknown rows as well, which known_heard leaves out. A row dropped from
  // either list by mistake therefore shows here even if the journals compared below would not
  // change.
  EXPECT_EQ(Ktr::kD492FullStartupList.size(), 192u);
  EXPECT_EQ(Ktr::kD492BinnedStartupList.size(), 267u);
  // Both D492 lists end on their last given rows.
  const Journal full = known_heard(Ktr::kD492FullStartupList);
  EXPECT_EQ(Journal(full.end() - 4, full.end()), (Journal{S8(0x3DF8, 0x10), S8(0x3EF8, 0x10), S8(0x3EFA, 0x00), S8(0x3EFC, 0x10)}));
  EXPECT_EQ(known_heard(Ktr::kD492BinnedStartupList).back(), S8(0x3EFC, 0x0C));

  struct Case {
    uint16_t product;
    Journal start;
  };
  // Two single writes come before the list on both the colour and the mono models, so the expected
  // start is these two followed by the list's known rows.
  Journal colour = {S8(0x3033, 0x10), S8(0x303C, 0x02)};
  const Journal colour_list = known_heard(Ktr::kDod294ColourStartupList);
  colour.insert(colour.end(), colour_list.begin(), colour_list.end());
  Journal mono = {S8(0x3033, 0x10), S8(0x303C, 0x02)};
  const Journal mono_list = known_heard(Ktr::kD492FullStartupList);
  mono.insert(mono.end(), mono_list.begin(), mono_list.end());
  // The mono cameras start with the full list, not the binned one, because they begin at bin 1.
  for (const Case& c : {Case{kColour, colour}, Case{kColourPro, colour}, Case{kMono, mono}, Case{kMonoPro, mono}}) {
    SCOPED_TRACE(c.product);
    // The casts give the nested conditionals one common type, a base reference, to which all four
    // classes convert.
    CCameraBase& camera = c.product == kColour      ? static_cast<CCameraBase&>(make<CCameraS294MC>(c.product, true, false))
                          : c.product == kColourPro ? make<CCameraS294MC_Pro>(c.product, true, false)
                          : c.product == kMono      ? static_cast<CCameraBase&>(make<CCameraD492MM>(c.product, true, false))
                                                    : make<CCameraD492MM_Pro>(c.product, true, false);
    // The start-up list goes out without the hold.
    expect_start(camera, c.start, false, 0x302B);
  }
}

TEST_F(Ktr_Dod294_Test, ReadoutModeListsGoOutWholeUnderTheHold) {
  // The list as sent, between the hold and its release.
  const auto held = [](const auto&... lists) {
    // The pack expands to one journal per list, and all of them are joined between a single hold
    // and a single release. With two lists, a release between the first and the second would break
    // the run looked for below.
    Journal j = {S8(0x302B, 1)};
    for (const Journal& list : {known_heard(lists)...}) j.insert(j.end(), list.begin(), list.end());
    j.push_back(S8(0x302B, 0));
    return j;
  };
  CCameraS294MC& colour = make<CCameraS294MC>(kColour);
  ASSERT_TRUE(colour.SetResolution(1920, 1080, 1, 0));
  Journal j = heard([&] { EXPECT_TRUE(colour.SetHighSpeedMode(true)); });
  EXPECT_NE(find_run(j, held(Ktr::kDod294ColourModeLists[1])), std::string::npos) << testing::PrintToString(j);
  // The high-speed list comes with a shorter minimum line, 729 clocks against the 852 of the
  // normal list. Both the list and the minimum have to change together.
  EXPECT_EQ(colour.iMinHMAX, 729);
  // 16-bit output takes the normal list.
  j = heard([&] { EXPECT_TRUE(colour.SetResolution(1920, 1080, 1, 4)); });
  // High speed was switched on above and is not switched off here, so the image type alone brings
  // back list 0 and the 852 minimum.
  EXPECT_NE(find_run(j, held(Ktr::kDod294ColourModeLists[0])), std::string::npos);
  EXPECT_EQ(colour.iMinHMAX, 852);

  CCameraD492MM& mono = make<CCameraD492MM>(kMono);
  // Set at bin 1 before any change of window, so the flag has to carry over into both readout
  // changes that follow: 600 clocks here, 729 in the 2 x 2 readout, and 600 again on the way back.
  ASSERT_TRUE(mono.SetHighSpeedMode(true));
  EXPECT_EQ(mono.iMinHMAX, 600);
  j = heard([&] { EXPECT_TRUE(mono.SetResolution(2000, 1400, 2, 0)); });
  // The 2 x 2 list and its high-speed 8-bit variant, then standby.
  Journal binned = held(Ktr::kD492BinnedStartupList, Ktr::kD492BinnedModeLists[1]);
  // The standby write follows the release of the hold, so it is appended after the held lists and
  // not placed inside them.
  binned.push_back(S8(0x3000, 0x01));
  EXPECT_NE(find_run(j, binned), std::string::npos) << testing::PrintToString(j);
  EXPECT_EQ(mono.iMinHMAX, 729);
  j = heard([&] { EXPECT_TRUE(mono.SetResolution(2000, 1400, 1, 0)); });
  Journal full = held(Ktr::kD492FullStartupList, Ktr::kD492FullModeLists[1]);
  full.push_back(S8(0x3000, 0x01));
  EXPECT_NE(find_run(j, full), std::string::npos);
  EXPECT_EQ(mono.iMinHMAX, 600);
}

TEST_F(Ktr_Dod294_Test, ColourGainStepsAndClamps) {
  CCameraS294MC& camera = make<CCameraS294MC>(kColour);
  struct Case {
    int gain, stored;
    bool on;
    int code, digital;
  };
  // The expected codes fit 2048 - 2048 x 10^(-g/200), rounded down, where g is the gain less 120
  // once the switch is on and less 60 for each digital step. Gain 391 leaves 391 - 120 - 60 = 211,
  // which gives 1867. Gain 570 leaves 570 - 120 - 180 = 270, the same code 1956 as gain 390. The
  // last two rows are clamped to 570 and to 0.
  for (const Case& c : {Case{119, 119, false, 1527, 0}, Case{120, 120, true, 0, 0}, Case{390, 390, true, 1956, 0},
                        Case{391, 391, true, 1867, 1}, Case{570, 570, true, 1956, 3}, Case{600, 570, true, 1956, 3},
                        Case{-4, 0, false, 0, 0}}) {
    SCOPED_TRACE(c.gain);
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetGain(c.gain, false)); });
    EXPECT_EQ(camera.iGain, c.stored);
    EXPECT_EQ(j, gain_writes(c.on, c.code, c.digital));
  }
}

TEST_F(Ktr_Dod294_Test, MonoGainByReadout) {
  CCameraD492MM& camera = make<CCameraD492MM>(kMono);
  struct Case {
    int bin, gain;
    bool on;
    int code, digital;
  };
  // At bin 1 the switch takes nothing off the gain: 200 gives 2048 - 204.8, so 1843, and 570 needs
  // five digital steps to come down to 270. In the 2 x 2 readout the steps are those of the colour
  // camera, with the switch turning on at 120.
  const Case cases[] = {
      {1, 200, true, 1843, 0}, {1, 570, true, 1956, 5}, {1, 0, true, 0, 0},       // the switch stays on
      {2, 119, false, 1527, 0}, {2, 120, true, 0, 0}, {2, 391, true, 1867, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bin " << c.bin << " gain " << c.gain);
    // The readout must be set before the gain, because the same gain gives different writes in the
    // two readouts.
    ASSERT_TRUE(camera.SetResolution(8288 / c.bin, 5644 / c.bin, c.bin, 0));
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetGain(c.gain, false)); });
    EXPECT_EQ(j, gain_writes(c.on, c.code, c.digital));
  }
}

TEST_F(Ktr_Dod294_Test, ColourTimingAtFullFrame) {
  CCameraS294MC& camera = make<CCameraS294MC>(kColour);
  ASSERT_TRUE(camera.SetResolution(4144, 2822, 1, 0));
  Journal j = heard([&] { ASSERT_TRUE(camera.SetFPSPerc(100, false)); });
  // The link would allow a line of 415 clocks: the readout's shortest holds.
  EXPECT_EQ(camera.usHMAX, 852);
  // The sensor gets the line length in units of its own, 852 x 3.6 = 3067.2 cut to 3067, and the
  // same value in both registers. The FPGA is given the 852 itself.
  EXPECT_EQ(sensor_value(j, 0x3084), 3067);
  EXPECT_EQ(sensor_value(j, 0x3086), 3067);
  EXPECT_EQ(fpga_value(j, 19), 852);
  EXPECT_EQ(camera.iFrameTimeUs, 60505);
  struct Case {
    int64_t exposure, stored, vmax, shs;
  };
  // A line lasts 852 / 20 = 42.6 us, and 13.73 us come off the exposure first. For 10000 us that
  // leaves 234 lines, so the shutter is 1444 - 234 = 1210. 57 us is just one line, and 32 us is
  // held at one line too. 100000 us needs 2347 lines, more than the frame has, so the frame grows
  // to 2347 + 5 and the shutter stays at its minimum of 5. Exposures outside 32 us to 2000 s are
  // clamped before they are stored.
  for (const Case& c : {Case{10000, 10000, 1444, 1210}, Case{32, 32, 1444, 1443}, Case{57, 57, 1444, 1443},
                        Case{10, 32, 1444, 1443}, Case{100000, 100000, 2347 + 5, 5},
                        Case{3000000000, 2000000000, 0xFFFFF, 5}}) {
    SCOPED_TRACE(c.exposure);
    j = heard([&] { EXPECT_TRUE(camera.SetExp(c.exposure, false)); });
    EXPECT_EQ(camera.lExpTimeUs.load(), c.stored);
    EXPECT_EQ(fpga_value(j, 16, 3), c.vmax);
    EXPECT_EQ(sensor_value(j, 0x302C), c.shs);
    EXPECT_EQ(camera.iExpReg, c.vmax - c.shs - 1);
    const int g = c.stored >= 1000000 ? 0xFFFE : 0xFF;  // the longest frame is far beyond G's range
    EXPECT_EQ(sensor_value(j, 0x332C), g);
    // The second register stays 5 below the first in both ranges, 250 beside 0xFF and 0xFFF9
    // beside 0xFFFE.
    EXPECT_EQ(sensor_value(j, 0x35B8), g - 5);
    EXPECT_TRUE(sensor_writes_held(j, 0x302B)) << testing::PrintToString(j);
  }
}

TEST_F(Ktr_Dod294_Test, TheProsTimeTheirLongExposuresOverNormalFrames) {
  CCameraS294MC_Pro& colour = make<CCameraS294MC_Pro>(kColourPro);
  ASSERT_TRUE(colour.SetResolution(4144, 2822, 1, 0));
  // Five seconds would take about 117000 lines if the sensor timed them in its frame, as the 2 x 2
  // mono readout below does. Here the frame stays at 1444 lines, yet the full exposure is stored
  // and the long-exposure value is sent.
  Journal j = heard([&] { EXPECT_TRUE(colour.SetExp(5000000, false)); });
  EXPECT_EQ(colour.lExpTimeUs.load(), 5000000);
  EXPECT_EQ(fpga_value(j, 16, 3), 1444);  // a frame-long exposure
  EXPECT_EQ(sensor_value(j, 0x332C), 0xFFFE);
  // The buffer sends the frame at the bandwidth: 11,694,368 bytes at 80 % of 396,000 x 10 B/s.
  EXPECT_EQ(colour.iXferTimeUs, 36914);

  CCameraD492MM_Pro& mono = make<CCameraD492MM_Pro>(kMonoPro);
  ASSERT_TRUE(mono.SetResolution(8288, 5644, 1, 0));
  ASSERT_TRUE(mono.SetFPSPerc(100, false));
  ASSERT_EQ(mono.usHMAX, 752);
  ASSERT_EQ(mono.iFrameTimeUs, 218695);
  j = heard([&] { EXPECT_TRUE(mono.SetExp(5000000, false)); });
  // The frame time and 10 ms more in lines of 37.6 us, over the shortest shutter.
  const int64_t vmax = static_cast<int64_t>((218695.0f + 10000.0f - 13.73f) / 37.6f) + 15;
  // The sum comes to 6081 lines plus the shutter of 15, so 6096. Timing five seconds within the
  // frame would need some 133000 lines.
  EXPECT_EQ(fpga_value(j, 16, 3), vmax);
  EXPECT_EQ(sensor_value(j, 0x302C), 15);
  // The mono long-exposure value follows the frame and not the exposure: 6096 - 5706 = 390. The
  // plain model takes off the same 5706 in the full readout.
  EXPECT_EQ(sensor_value(j, 0x332C), vmax - 5706);
}

TEST_F(Ktr_Dod294_Test, MonoReadoutOfEachBin) {
  CCameraD492MM& camera = make<CCameraD492MM>(kMono);
  const Journal full_start = known_heard(Ktr::kD492FullStartupList);
  const Journal binned_start = known_heard(Ktr::kD492BinnedStartupList);
  struct Case {
    int width, height, bin;
    bool binned;
    int rows, columns, software_bin;
  };
  // Bins 2 and 4 use the 2 x 2 readout and bins 1 and 3 the full one. What the readout does not
  // bin is left to software, so the sensor area is the output size times that remainder: 2072 x
  // 1410 at bin 4 reads 4144 x 2820, and 2760 x 1880 at bin 3 reads 8280 x 5640.
  const Case cases[] = {
      {8288, 5644, 1, false, 5644, 8288, 1},
      {4144, 2822, 2, true, 2822, 4144, 1},
      {2072, 1410, 4, true, 2820, 4144, 2},
      {2760, 1880, 3, false, 5640, 8280, 3},
      {2072, 1410, 4, true, 2820, 4144, 2},  // the same again: no start-up list
  };
  int last_bin = 1;  // InitCamera's
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " bin " << c.bin);
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetResolution(c.width, c.height, c.bin, 0)); });
    // Once InitCamera asked for it, the flag stays on at bin 1; the bin picks the readout.
    EXPECT_EQ(camera.bHardwareBin, c.binned || c.bin == 1);
    // The flag is also on at bin 1, where nothing is binned, so the active state must look at the
    // bin as well. It is true for bins 2 and 4 and false for 1 and 3.
    EXPECT_EQ(camera.IsHardwareBinActive(), c.bin > 1 && camera.bHardwareBin);
    EXPECT_EQ(camera.CalcFrameSize(), c.rows * c.columns);
    EXPECT_EQ(fpga_value(j, 8), c.rows);
    EXPECT_EQ(fpga_value(j, 4), c.columns);
    EXPECT_EQ(sensor_value(j, 0x3130), c.rows + 62);
    EXPECT_EQ(sensor_value(j, 0x3132), c.rows + 46);
    // The list goes out on a change of bin, not of readout: going from bin 2 to bin 4 sends the
    // binned list again although both use it. The first case sends none, since the camera is
    // already at bin 1.
    const bool new_mode = c.bin != last_bin;
    EXPECT_EQ(find_run(j, c.binned ? binned_start : full_start) != std::string::npos, new_mode);
    EXPECT_EQ(find_run(j, c.binned ? full_start : binned_start), std::string::npos);
    EXPECT_EQ(camera.iMinHMAX, c.binned ? 852 : 752);
    last_bin = c.bin;
  }
  // A window change at the same bin and type leaves the readout alone.
  const Journal j = heard([&] { EXPECT_TRUE(camera.SetResolution(1024, 700, 4, 0)); });
  EXPECT_EQ(find_run(j, {S8(0x3111, 0x00), S8(0x31E8, 0xF0)}), std::string::npos);
  // 1024 x 700 at bin 4 leaves a software bin of 2 on top of the 2 x 2 readout, hence 2048 x 1400
  // from the sensor.
  EXPECT_EQ(fpga_value(j, 8), 1400);
  EXPECT_EQ(fpga_value(j, 4), 2048);
}

TEST_F(Ktr_Dod294_Test, MonoTimingAtTheStartValues) {
  CCameraD492MM& camera = make<CCameraD492MM>(kMono);
  ASSERT_TRUE(camera.SetResolution(8288, 5644, 1, 0));
  const Journal j = heard([&] { ASSERT_TRUE(camera.SetFPSPerc(100, false)); });
  EXPECT_EQ(camera.usHMAX, 752);
  EXPECT_EQ(sensor_value(j, 0x3084), 2707);
  EXPECT_EQ(camera.iFrameTimeUs, 218695);
  EXPECT_TRUE(sensor_writes_held(j, 0x302B));
  // A long exposure's frame in the full readout, and its long-exposure value.
  Journal k = heard([&] { EXPECT_TRUE(camera.SetExp(1500000, false)); });
  // (1500000 - 13.73) / 37.6 gives 39893 whole lines, and the shortest shutter of this readout,
  // 15, is added to make the frame.
  EXPECT_EQ(fpga_value(k, 16, 3), 39893 + 15);
  EXPECT_EQ(sensor_value(k, 0x302C), 15);
  EXPECT_EQ(sensor_value(k, 0x332C), 39908 - 5706);
  EXPECT_EQ(sensor_value(k, 0x35B8), 39908 - 5706 - 5);
  // The 2 x 2 readout counts rows in pairs, in lines of half the time.
  ASSERT_TRUE(camera.SetResolution(4144, 2822, 2, 0));
  ASSERT_TRUE(camera.SetFPSPerc(100, false));
  ASSERT_EQ(camera.usHMAX, 852);
  EXPECT_EQ(camera.iFrameTimeUs, 60505);
  struct Case {
    int64_t exposure, vmax, shs, g;
  };
  // The same lines and results as the colour camera at full frame. Five seconds become 117370
  // lines and the shutter of 5, because this model has the sensor time the whole exposure.
  for (const Case& c : {Case{10000, 1444, 1210, 0xFF}, Case{100000, 2352, 5, 0xFF}, Case{5000000, 117375, 5, 0xFFFE}}) {
    SCOPED_TRACE(c.exposure);
    k = heard([&] { EXPECT_TRUE(camera.SetExp(c.exposure, false)); });
    EXPECT_EQ(fpga_value(k, 16, 3), c.vmax);
    EXPECT_EQ(sensor_value(k, 0x302C), c.shs);
    // In this readout the long-exposure value is looked for at 0x334A and is 0xFFFE, not a number
    // worked out from the frame length.
    EXPECT_EQ(sensor_value(k, 0x334A), c.g);
  }
  ASSERT_TRUE(camera.SetResolution(8288, 5644, 1, 0));
  // The clamps, and automatic switched on from off takes 80.
  for (const auto& [asked, automatic, stored] : {std::array{10, 0, 40}, std::array{120, 0, 100}, std::array{50, 1, 80},
                                                 std::array{60, 1, 60}}) {
    // The rows build on one another. 10 and 120 are clamped to 40 and 100. The third turns
    // automatic on, which sets 80 and ignores the 50 asked for. In the fourth it is already on, so
    // 60 is taken as given.
    ASSERT_TRUE(camera.SetFPSPerc(asked, automatic != 0));
    EXPECT_EQ(camera.iBandwidthPerc, stored) << asked;
  }
  // The longest frame: VMAX stops at 0xFFFFF.
  ASSERT_TRUE(camera.SetFPSPerc(100, false));
  // 2000 s would need about 53 million lines of 37.6 us, far beyond the 20-bit limit.
  k = heard([&] { EXPECT_TRUE(camera.SetExp(2000000000, false)); });
  EXPECT_EQ(fpga_value(k, 16, 3), 0xFFFFF);
  // Below the sensor clock the camera starts with, the bandwidth is refused and nothing sent.
  camera.iFclk = 19999;
  k = heard([&] { EXPECT_FALSE(camera.SetFPSPerc(90, false)); });
  EXPECT_TRUE(k.empty());
  EXPECT_EQ(camera.iBandwidthPerc, 100);
  // Switching the hardware bin off changes nothing: the bin picks the readout.
  camera.iFclk = 20000;
  ASSERT_TRUE(camera.SetResolution(4144, 2822, 2, 0));
  // The call reports success although the flag does not change, so its result does not tell a
  // caller that the switch took effect.
  k = heard([&] { EXPECT_TRUE(camera.SetHardwareBin(false)); });
  EXPECT_TRUE(k.empty());
  EXPECT_TRUE(camera.bHardwareBin);
}

TEST_F(Ktr_Dod294_Test, WindowStartsAlignAndTheCutFollowsTheRows) {
  CCameraS294MC& colour = make<CCameraS294MC>(kColour);
  ASSERT_TRUE(colour.SetResolution(1920, 1080, 1, 0));
  Journal j = heard([&] { EXPECT_TRUE(colour.SetStartPos(25, 7)); });
  EXPECT_EQ(colour.iStartX, 24);
  EXPECT_EQ(colour.iStartY, 4);
  // The sensor start is the aligned X plus a margin of 48, and the end is that start plus the
  // width. The margin is 96 in the full mono readout tested below.
  EXPECT_EQ(sensor_value(j, 0x3036), 24 + 48);
  EXPECT_EQ(sensor_value(j, 0x3038), 24 + 48 + 1920);
  EXPECT_EQ(sensor_value(j, 0x30E0), 1);
  EXPECT_EQ(sensor_value(j, 0x30DE), 352);  // 1080 rows: the fixed cut
  EXPECT_TRUE(sensor_writes_held(j, 0x302B));
  j = heard([&] { EXPECT_TRUE(colour.SetResolution(4144, 2000, 1, 0)); });
  // This gives 205. By the same sum 1080 rows would give 435, where the fixed 352 is expected
  // instead.
  EXPECT_EQ(sensor_value(j, 0x30DE), (2822 - 2000) / 4);

  CCameraD492MM& mono = make<CCameraD492MM>(kMono);
  ASSERT_TRUE(mono.SetResolution(4000, 3000, 1, 0));
  j = heard([&] { EXPECT_TRUE(mono.SetStartPos(13, 7)); });
  EXPECT_EQ(mono.iStartX, 12);
  EXPECT_EQ(mono.iStartY, 4);
  EXPECT_EQ(sensor_value(j, 0x3036), 12 + 96);
  EXPECT_EQ(sensor_value(j, 0x3038), 12 + 96 + 4000);
  ASSERT_TRUE(mono.SetResolution(2000, 1400, 2, 0));
  j = heard([&] { EXPECT_TRUE(mono.SetStartPos(1000, 800)); });
  // 1000 is first aligned down to 996, a multiple of 12. The division is in whole numbers, 996 /
  // 24 = 41, so the register holds 12 x 41 + 48 = 540. Cancelling the factors to 996 / 2 would
  // give 546.
  EXPECT_EQ(sensor_value(j, 0x3036), 12 * (996 / 24) + 48);
  EXPECT_EQ(sensor_value(j, 0x30E0), 100);
  EXPECT_EQ(sensor_value(j, 0x30DE), 352);
}

TEST_F(Ktr_Dod294_Test, RefusalsStoreNothingAndHighSpeedWaitsFor8BitOutput) {
  CCameraD492MM& camera = make<CCameraD492MM>(kMono);
  ASSERT_TRUE(camera.SetResolution(2000, 1400, 2, 0));
  const int x = camera.iStartX, y = camera.iStartY;
  struct Case {
    int width, height, bin;
    const char* why;
  };
  for (const Case& c : {Case{1000, 700, 5, "bin 5"}, Case{2000, 1401, 1, "odd height x bin"},
                        Case{1001, 700, 2, "width x bin not a multiple of 8"}, Case{4146, 700, 2, "too wide"}}) {
    SCOPED_TRACE(c.why);
    // A refusal must come before anything is stored or sent, so the window, the bin and the start
    // are compared with the accepted setting made before the loop.
    const Journal j = heard([&] { EXPECT_FALSE(camera.SetResolution(c.width, c.height, c.bin, 0)); });
    EXPECT_TRUE(j.empty()) << testing::PrintToString(j);
    EXPECT_EQ(camera.iRoiWidth, 2000);
    EXPECT_EQ(camera.iRoiHeight, 1400);
    EXPECT_EQ(camera.iBin, 2);
    EXPECT_EQ(camera.iStartX, x);
    EXPECT_EQ(camera.iStartY, y);
  }
  // In the 2 x 2 readout, and with 16-bit output, only the flag is stored.
  Journal j = heard([&] { EXPECT_TRUE(camera.SetHighSpeedMode(true)); });
  EXPECT_TRUE(j.empty());
  EXPECT_TRUE(camera.bHighSpeed);
  // Switched off again so that the next call is a real change from off to on.
  ASSERT_TRUE(camera.SetHighSpeedMode(false));
  ASSERT_TRUE(camera.SetResolution(2000, 1400, 1, 4));
  j = heard([&] { EXPECT_TRUE(camera.SetHighSpeedMode(true)); });
  EXPECT_TRUE(j.empty());
  EXPECT_EQ(camera.iMinHMAX, 752);
  // With 8-bit output at bin 1 the high-speed readout goes in, the window kept.
  ASSERT_TRUE(camera.SetHighSpeedMode(false));
  ASSERT_TRUE(camera.SetResolution(2000, 1400, 1, 0));
  // Both values already sit on the alignment steps, 120 = 12 x 10 and 100 = 4 x 25, so they can be
  // compared unchanged after the readout switch.
  ASSERT_TRUE(camera.SetStartPos(120, 100));
  j = heard([&] { EXPECT_TRUE(camera.SetHighSpeedMode(true)); });
  EXPECT_NE(find_run(j, {S8(0x3005, 0x01), S8(0x3C08, 0x49)}), std::string::npos);
  EXPECT_EQ(camera.iMinHMAX, 600);
  EXPECT_EQ(camera.iStartX, 120);
  EXPECT_EQ(camera.iStartY, 100);

  CCameraS294MC& colour = make<CCameraS294MC>(kColour);
  ASSERT_TRUE(colour.SetResolution(1920, 1080, 1, 4));
  j = heard([&] { EXPECT_TRUE(colour.SetHighSpeedMode(true)); });
  EXPECT_TRUE(j.empty());
  EXPECT_EQ(colour.iMinHMAX, 852);
  // The colour camera accepts the hardware-bin switch and sends nothing for it.
  j = heard([&] { EXPECT_TRUE(colour.SetHardwareBin(true)); });
  EXPECT_TRUE(j.empty());
}

}  // namespace
