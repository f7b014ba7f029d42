// The DID273ED model classes as the simulated camera hears them: the start-up list and the
// order of the FPGA steps, the two ADC sets, the gain and offset, the window start without an
// FPGA register, the long-exposure block beyond the frame time and 100 ms, the shutter near
// the frame's end, the Pro's smaller sensor, and frames through GetImage.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Ktr_Model_Family_Test.h"
#include "sdk/ktr/models/CCameraS273.h"

namespace {

using Sim::SimKtrCamera;
using Kind = Journal_Entry::Kind;

// Product ids handed to make() with the matching class: kMC with CCameraS273MC, kPro with
// CCameraS273MC_Pro. Calls wrapped in heard() yield a journal of what the simulated camera
// received, so the checks cover the order of sensor writes, FPGA writes and naps as well as their
// values.
constexpr uint16_t kMC = 0x273A, kPro = 0x273E;

class Ktr_Did273_Test : public Ktr_Model_Family_Test {};

// The run expected when the ADC mode is programmed. Both sets write the same registers in the same
// order after the nap, so one fully overwrites the other; 0x3182 alone takes the same value in
// both.
Journal adc_set(bool fast) {
  if (fast)
    return {Nap(20),          S8(0x300C, 0x00), S8(0x3016, 0x00), S8(0x3165, 0x00), S8(0x3169, 0x10),
            S8(0x316A, 0x02), S8(0x3182, 0x04), S8(0x400E, 0x58), S8(0x4041, 0x2A), S8(0x40A2, 0x06)};
  return {Nap(20),          S8(0x300C, 0x01), S8(0x3016, 0x01), S8(0x3165, 0x60), S8(0x3169, 0xB0),
          S8(0x316A, 0x01), S8(0x3182, 0x04), S8(0x400E, 0x48), S8(0x4041, 0x28), S8(0x40A2, 0x0A)};
}

TEST_F(Ktr_Did273_Test, TheStartUpListThenTheFpgaStepsAndTheVendorCommand) {
  EXPECT_TRUE(Ktr::Is_Complete(Ktr::kDid273StartupList));
  EXPECT_TRUE(Ktr::Is_Complete(Ktr::kDid273ProStartupList));
  const Journal mc = as_heard(Ktr::kDid273StartupList), pro = as_heard(Ktr::kDid273ProStartupList);
  EXPECT_EQ(Journal(mc.begin(), mc.begin() + 4),
            (Journal{Nap(20), S8(0x3005, 0x00), S8(0x300C, 0x01), S8(0x300D, 0x00)}));
  EXPECT_EQ(Journal(pro.begin(), pro.begin() + 4),
            (Journal{Nap(20), S8(0x3005, 0x21), S8(0x300C, 0x01), S8(0x3016, 0x01)}));
  // The Pro's list has one entry fewer ahead of 0x301C, hence index 7 here and 6 there. From the
  // entry after it the two lists must be identical.
  EXPECT_EQ(mc[7], S8(0x301C, 0x10));
  EXPECT_EQ(pro[6], S8(0x301C, 0x30));
  EXPECT_EQ(mc.back(), S8(0x40C8, 0x00));
  EXPECT_EQ(Journal(mc.begin() + 8, mc.end()), Journal(pro.begin() + 7, pro.end()));

  for (const uint16_t product : {kMC, kPro}) {
    SCOPED_TRACE(product);
    // The cast gives both branches of the conditional a common base type. The last argument,
    // false, leaves InitCamera uncalled, so that the next line can record it.
    CCameraBase& camera = product == kMC ? static_cast<CCameraBase&>(make<CCameraS273MC>(product, true, false))
                                         : make<CCameraS273MC_Pro>(product, true, false);
    const Journal j = heard([&] { ASSERT_TRUE(camera.InitCamera()); });
    const size_t at = find_run(j, product == kMC ? mc : pro);
    ASSERT_NE(at, std::string::npos) << testing::PrintToString(j);
    // Index of the first entry after the start-up list, valid only because the assertion above
    // ruled out npos.
    const size_t next = at + (product == kMC ? mc : pro).size();
    EXPECT_EQ(j[next].kind, Kind::fpga);  // the FPGA reset
    EXPECT_EQ(j[next + 1], Nap(20));
    // The vendor command comes after the FPGA's white-balance gains.
    const size_t wb = find_run(j, {F(1, 1), F(12, 128), F(13, 128), F(14, 128), F(15, 128), F(1, 0)}, next);
    ASSERT_NE(wb, std::string::npos);
    // The white-balance run is six entries long, so wb + 6 is the entry directly behind it.
    EXPECT_EQ(j[wb + 6], Cmd(0xAF));
    EXPECT_NE(find_run(j, adc_set(false), wb), std::string::npos);
    EXPECT_EQ(j.back(), S8(0x3000, 1));
    EXPECT_EQ(camera.iBandwidthPerc, 80);
  }
}

TEST_F(Ktr_Did273_Test, TheAdcSetsTheirShortestLinesAndSixteenBitOutput) {
  CCameraS273MC& camera = make<CCameraS273MC>(kMC);
  ASSERT_TRUE(camera.SetResolution(1456, 1088, 1, 0));
  Journal j = heard([&] { EXPECT_TRUE(camera.SetHighSpeedMode(true)); });
  EXPECT_NE(find_run(j, adc_set(true)), std::string::npos) << testing::PrintToString(j);
  EXPECT_EQ(camera.iMinHMAX, 80);
  EXPECT_EQ(device->fpga[10] & 0x10, 0);
  // 16-bit output takes the normal set; high speed then only stores its flag.
  j = heard([&] { EXPECT_TRUE(camera.SetResolution(1456, 1088, 1, 4)); });
  // The high-speed flag is still set here, so the output depth alone forces the normal set and the
  // longer shortest line, 156 instead of 80.
  EXPECT_NE(find_run(j, adc_set(false)), std::string::npos);
  EXPECT_EQ(camera.iMinHMAX, 156);
  j = heard([&] { EXPECT_TRUE(camera.SetHighSpeedMode(false)); });
  // The normal set is already loaded, so clearing the flag must send nothing.
  EXPECT_TRUE(j.empty());
  EXPECT_FALSE(camera.bHighSpeed);

  CCameraS273MC_Pro& pro = make<CCameraS273MC_Pro>(kPro);
  EXPECT_FALSE(pro.SetResolution(1456, 1088, 1, 0)) << "the Pro's sensor is 728 x 544";
  ASSERT_TRUE(pro.SetResolution(728, 544, 1, 0));
  EXPECT_EQ(pro.iMinHMAX, 104);
  EXPECT_EQ(pro.usHMAX, 104);  // the DDR buffer's line stays at its shortest
}

TEST_F(Ktr_Did273_Test, GainOffsetAndTheWindowStart) {
  CCameraS273MC& camera = make<CCameraS273MC>(kMC);
  // Gain is clamped to 0..480. For 500 the stored 480 is 0x1E0, sent as 0xE0 then 0x01, with
  // 0x3008 set to 1 before the two halves and back to 0 after them.
  for (const auto& [asked, stored] : {std::pair{500, 480}, std::pair{-5, 0}, std::pair{200, 200}}) {
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetGain(asked, false)); });
    EXPECT_EQ(camera.iGain, stored);
    EXPECT_EQ(j, (Journal{S8(0x3008, 1), S8(0x3204, stored & 0xFF), S8(0x3205, stored >> 8), S8(0x3008, 0)}));
  }
  Journal j = heard([&] { EXPECT_TRUE(camera.SetOffset(300)); });
  EXPECT_EQ(camera.iOffset, 300);  // unclamped
  // 300 is 0x12C: low byte 0x2C, high byte 1. Unlike the gain, the offset is written without the
  // 0x3008 bracket.
  EXPECT_EQ(j, (Journal{S8(0x3254, 300 & 0xFF), S8(0x3255, 1)}));

  ASSERT_TRUE(camera.SetResolution(640, 480, 1, 0));
  j = heard([&] { EXPECT_TRUE(camera.SetStartPos(10, 10)); });
  EXPECT_EQ(camera.iStartX, 8);
  EXPECT_EQ(camera.iStartY, 8);
  // The journal is compared whole, so a stray FPGA write would fail here too. The request for 10
  // was rounded down to 8 on both axes.
  EXPECT_EQ(j, (Journal{S8(0x3008, 1), S8(0x3310, 8), S8(0x3311, 0), S8(0x3312, 8), S8(0x3313, 0), S8(0x3008, 0)}));
  j = heard([&] { EXPECT_TRUE(camera.SetResolution(1456, 1088, 1, 0)); });
  EXPECT_EQ(sensor_value(j, 0x3314), 1456);
  EXPECT_EQ(sensor_value(j, 0x3316), 1088);
  EXPECT_EQ(fpga_value(j, 6), 11);
}

TEST_F(Ktr_Did273_Test, TheLongExposureBlockOnlyWellBeyondTheFrame) {
  CCameraS273MC& camera = make<CCameraS273MC>(kMC);
  ASSERT_TRUE(camera.SetResolution(1456, 1088, 1, 0));
  const int frame = camera.iFrameTimeUs;
  // Time of one line in microseconds; a usHMAX of 156, for instance, gives 7.8. A frame is the
  // 1088 rows plus 42 more lines, 1130 in all.
  const float t = camera.usHMAX * 1000.0f / 20000.0f;
  ASSERT_EQ(frame, static_cast<int>((1088 + 42) * t));
  // 1171 is 0x493, so each pair carries 0x93 and 4. The run must appear unbroken and ends with
  // 0x3024 set to 1.
  const Journal block = {S8(0x40CC, 1171 & 0xFF), S8(0x40CD, 1171 >> 8), S8(0x40D0, 1171 & 0xFF),
                         S8(0x40D1, 1171 >> 8),   S8(0x40CE, 1),         S8(0x40CF, 0),
                         S8(0x40D2, 1),           S8(0x40D3, 0),         S8(0x309C, 0x2C),
                         S8(0x40C9, 0xFF),        S8(0x3024, 1)};
  struct Case {
    int64_t exposure;
    bool block;
    int64_t vmax, shs;
  };
  // The first two cases sit on either side of the threshold: exactly 100 ms beyond the frame time
  // stays without the block, one microsecond more brings it. There the frame length grows to the
  // exposure's lines plus 16 and the shutter stays at 16. Short exposures keep 1130 lines and move
  // the shutter instead. At 14 us only 0.27 us remain after subtracting 13.73, which is zero
  // lines, yet the shutter stops at 1129, one line before the frame's end.
  for (const Case& c :
       {Case{frame + 100000, false, static_cast<int>((frame + 100000 - 13.73f) / t) + 16, 16},
        Case{frame + 100001, true, static_cast<int>((frame + 100001 - 13.73f) / t) + 16, 16},
        Case{32, false, 1130, 1130 - static_cast<int>((32 - 13.73f) / t)}, Case{14, false, 1130, 1129}}) {
    SCOPED_TRACE(c.exposure);
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetExp(c.exposure, false)); });
    EXPECT_EQ(fpga_value(j, 16, 3), c.vmax);
    EXPECT_EQ(sensor_value(j, 0x308D, 3), c.shs);
    EXPECT_EQ(camera.iExpReg, c.vmax - c.shs - 1);
    EXPECT_EQ(find_run(j, block) != std::string::npos, c.block) << testing::PrintToString(j);
    if (!c.block) {
      // Without the block 0x3024 must still be written as 0, or the setting from an earlier long
      // exposure would persist.
      EXPECT_EQ(sensor_value(j, 0x3024, 1), 0);
    }
    EXPECT_TRUE(sensor_writes_held(j, 0x3008));
  }
}

TEST_F(Ktr_Did273_Test, FramesArriveThroughGetImageBinnedInSoftware) {
  CCameraS273MC& camera = make<CCameraS273MC>(kMC);
  camera.bRawOutput = true;
  ASSERT_TRUE(camera.SetResolution(64, 48, 2, 0));
  ASSERT_TRUE(camera.SetExp(1000, false));
  std::vector<uint8_t> image(64 * 48);
  capture_two_images(camera, image);
  // Binning by 2 happens after the transfer, so the device sends 128 x 96 = 12288 bytes for a 64 x
  // 48 image of 3072.
  EXPECT_EQ(device->frame_bytes, 128 * 96);
  // After the captures the sensor is back in standby, the same value that start-up ends with.
  EXPECT_EQ(device->sensor8[0x3000], 1);
}

}  // namespace
