// The HVX5II and DAV5IZO over a simulated camera: exposures in rows and the firmware timer,
// gain tables and the best-fit gain stage, the row-noise readout, the live windows, and which
// registers each setter writes.

#include <algorithm>
#include <vector>

#include "Hvx_Family_Test.h"
#include "sdk/hvxccd/src/DAV5IZO.h"
#include "sdk/hvxccd/src/HVX5II.h"

namespace {

using Sim::SimHvxCamera;
using Writes = std::vector<std::pair<uint16_t, uint16_t>>;

// The timer times (ms) of the long-exposure requests, in order.
std::vector<uint32_t> timers(const SimHvxCamera& camera) {
  // Keeps one entry per 0xC1 request. A payload that yields no time becomes 0xFFFFFFFF instead of
  // being dropped, so a malformed request still breaks the comparison.
  std::vector<uint32_t> t;
  for (const auto& r : camera.requests_of(0xC1)) t.push_back(SimHvxCamera::timer_ms(r.data).value_or(0xFFFFFFFF));
  return t;
}

// Fixture that fixes the row length before a test runs, so exposure tests can predict row counts
// without first setting a window.
class Hvx5II_Model : public Hvx_Family_Test<HVX5II> {
 protected:
  Hvx5II_Model() : Hvx_Family_Test(0x0921) {}
  void SetUp() override {
    Hvx_Family_Test::SetUp();
    cam->camtype = 3001;
    // A failed ASSERT leaves SetUp early and gtest then skips the test body, so the tests can rely
    // on this call having succeeded.
    ASSERT_EQ(cam->InitImageBuffers(0), 0u);
    // The stream answers the engine's reads from the start, so that they are not logged while
    // the test reads the request log.
    stream(64, kUsb2Ending);
    // Full-width window, blanking at its minimum, no shutter delay: a row of 1522 clocks.
    camera.i2c[0x04] = 1279;
    camera.i2c[0x05] = 17;
    camera.i2c[0x0C] = 0;
  }
};

// Gains outside 0 to 100 take the value of the nearest end: -1 writes the same 4 as 0, and 101 the
// same 1791 as 100. Comparing the whole write list also proves that a gain change touches no other
// register.
TEST_F(Hvx5II_Model, GainsAreClampedToTheTable) {
  for (const auto& [gain, value] : {std::pair<double, uint16_t>{0, 4}, {50, 89}, {100, 1791}, {101, 1791}, {-1, 4}}) {
    camera.clear_log();
    EXPECT_EQ(cam->SetChipGain(handle, gain), 0u);
    EXPECT_EQ(register_writes(), (Writes{{0x35, value}})) << gain;
  }
  // The last request was -1, and the field holds 0 rather than the negative number.
  EXPECT_EQ(cam->camgain, 0);
}

TEST_F(Hvx5II_Model, ExposuresInRowsAndBeyondTheSensorInTheFirmware) {
  // Row time 1522 / 12 us; the sensor times up to 15000 rows less 180 clocks: 1902485 us.
  struct Case {
    double t;
    uint16_t rows;
    uint32_t timer;
  };
  // Beyond the sensor's limit the rows stay at 15000 and the firmware gets the remainder in whole
  // milliseconds: 100000000 - 1902485 = 98097515 us gives 98097, and 1905485 leaves 3000 us, so 3.
  // Short exposures still send one timer request, with 0. A time of 0 is raised to one row.
  for (const Case c : {Case{100000000, 15000, 98097}, Case{126833, 1000, 0}, Case{0, 1, 0}, Case{1905485, 15000, 3}}) {
    camera.clear_log();
    EXPECT_EQ(cam->SetChipExposeTime(handle, c.t), 0u);
    EXPECT_EQ(values_of(register_writes(), 0x09), std::vector<uint16_t>{c.rows}) << c.t;
    EXPECT_EQ(timers(camera), std::vector<uint32_t>{c.timer}) << c.t;
    EXPECT_EQ(cam->isexposureupdate, 1);
  }
  camera.clear_log();
  cam->SetChipExposeTime(handle, 100000000);
  // 98097 is 0x00017F31, which gives the four bytes in the order they are sent.
  EXPECT_EQ(camera.requests_of(0xC1).at(0).data, (std::vector<uint8_t>{0, 0x01, 0x7F, 0x31})) << "high byte first";
}

// The window cache must take the row-noise setting into account: the same window arguments are
// skipped when nothing changed, but must reprogram the sensor after the setting is switched either
// way.
TEST_F(Hvx5II_Model, RowNoiseReadsAllColumnsAndTheRepeatedWindowWritesNothing) {
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 1280, 1024), 0u);
  EXPECT_EQ(cam->chipoutputsizex, 1280u);
  EXPECT_EQ(cam->roixstart, 0u);
  EXPECT_EQ(values_of(register_writes(), 0x02), std::vector<uint16_t>{16});
  camera.clear_log();
  EXPECT_EQ(cam->SetChipResolution(handle, 0, 0, 1280, 1024), 0u);
  EXPECT_TRUE(register_writes().empty());
  EXPECT_TRUE(log.has("HVXCCD|HVX5II|SetChipResolution|the resolution params seems like the last time"));

  EXPECT_EQ(cam->DeChipRowNoise(handle, 1), 0u);
  EXPECT_EQ(cam->SetChipResolution(handle, 0, 0, 1280, 1024), 0u);
  // The log covers both calls above, since the repeated window before them wrote nothing. The size
  // registers hold the size less one: 1311 for 1312 columns and 1023 for 1024 rows. The start
  // column is 0 here, against 16 in the normal readout.
  EXPECT_EQ(register_writes(), (Writes{{0x09, 200}, {0x01, 8}, {0x02, 0}, {0x03, 1023}, {0x04, 1311}, {0x22, 0},
                                       {0x23, 0}}));
  EXPECT_EQ(cam->chipoutputsizex, 1312u);
  EXPECT_EQ(cam->roixstart, 15u);
  EXPECT_EQ(cam->roixsize, 1280u);
  EXPECT_EQ(cam->resolutionflag5ii, 1);
  EXPECT_EQ(cam->psize, 1312u * 1024);

  // The live road cuts the image from column 15 of each 1312-sample row.
  constexpr uint32_t kBody = 1312 * 1024;
  stream(kBody, kUsb2Ending);
  std::vector<uint8_t> frame(cam->GetChipMemoryLength());
  uint32_t w = 0, h = 0, bpp = 0, ch = 0;
  ASSERT_TRUE(eventually([&] { return cam->GetLiveFrame(handle, &w, &h, &bpp, &ch, frame.data()); }));
  EXPECT_EQ(w, 1280u);
  EXPECT_EQ(h, 1024u);
  // The buffer was sized by GetChipMemoryLength, so it is trimmed to the 1280 x 1024 image before
  // it is compared with a cut of equal length.
  frame.resize(1280 * 1024);
  // Builds the expected image from the sent body. Each row gives samples 15 to 1294, which is 1280
  // of them, and the 17 after that are dropped. Row 1 therefore starts at 1312 + 15 = 1327.
  const auto cut = [](const std::vector<uint8_t>& sent) {
    std::vector<uint8_t> out;
    for (uint32_t r = 0; r < 1024; ++r) out.insert(out.end(), sent.begin() + r * 1312 + 15, sent.begin() + r * 1312 + 1295);
    return out;
  };
  EXPECT_GE(frame_of(frame, cut, kBody), 0);

  camera.clear_log();
  EXPECT_EQ(cam->DeChipRowNoise(handle, 0), 0u);
  EXPECT_EQ(cam->SetChipResolution(handle, 0, 0, 1280, 1024), 0u);
  EXPECT_EQ(values_of(register_writes(), 0x04), std::vector<uint16_t>{1279}) << "toggled back: reprogrammed";
  EXPECT_EQ(cam->resolutionflag5ii, 0);

  camera.clear_log();
  // Column 1 plus 1280 ends at 1281, one past the sensor width, so the call must fail before it
  // writes a register.
  EXPECT_EQ(cam->SetChipResolution(handle, 1, 0, 1280, 1024), 0xFFFFFFFFu);
  EXPECT_TRUE(register_writes().empty());
}

TEST_F(Hvx5II_Model, TrafficSpeedAndDepth) {
  EXPECT_EQ(cam->SetChipUSBTraffic(handle, 40), 0u);
  const Writes writes = register_writes();
  const auto traffic = std::find(writes.begin(), writes.end(), std::pair<uint16_t, uint16_t>{0x05, 2009});
  ASSERT_NE(traffic, writes.end());
  // The exposure register must be written both before and after the blanking. The blanking is part
  // of the row length, so rows counted for the old length would no longer give the 20000 us that
  // camtime still holds.
  EXPECT_TRUE(std::any_of(writes.begin(), traffic, [](const auto& w) { return w.first == 0x09; }));
  EXPECT_TRUE(std::any_of(traffic, writes.end(), [](const auto& w) { return w.first == 0x09; }));
  EXPECT_EQ(cam->camtime, 20000);
  EXPECT_EQ(cam->usbtraffic, 40u);

  // The same speed request of 2 is sent as 0 in single-frame mode and as 2 in live mode, and
  // usbspeed records the byte sent, not the request.
  for (const auto& [mode, byte] : {std::pair<uint8_t, uint8_t>{0, 0}, {1, 2}}) {
    camera.clear_log();
    cam->streammode = mode;
    EXPECT_EQ(cam->SetChipSpeed(handle, 2), 0u);
    ASSERT_EQ(camera.requests_of(0xC8).size(), 1u);
    EXPECT_EQ(camera.requests_of(0xC8)[0].data, std::vector<uint8_t>{byte});
    EXPECT_EQ(cam->usbspeed, byte);
  }

  camera.clear_log();
  // The stream mode is still 1 from the loop above, so this shows that a 16-bit request leaves the
  // model at 8 bits even in live mode.
  cam->SetChipBitsMode(handle, 16);
  EXPECT_EQ(cam->cambits, 8u);
  EXPECT_EQ(cam->chipoutputbits, 8u);
  EXPECT_EQ(camera.requests_of(0xCD).at(0).data, std::vector<uint8_t>{0});
}

// Unlike the other fixture, this one seeds no registers and starts no stream; a test that depends
// on the line length sets 0x300C itself.
class Dav5izo_Model : public Hvx_Family_Test<DAV5IZO> {
 protected:
  Dav5izo_Model() : Hvx_Family_Test(0x0921) {}
  void SetUp() override {
    Hvx_Family_Test::SetUp();
    cam->camtype = 3008;
    ASSERT_EQ(cam->InitImageBuffers(0), 0u);
  }
};

TEST_F(Dav5izo_Model, BestFitGainStages) {
  struct Case {
    double gain;
    uint32_t stage, code;
  };
  // Gain 1: stages 6 and 7 both reach 1.40625; the earlier one wins.
  for (const Case c : {Case{1, 6, 36}, Case{30, 2, 81}, Case{100, 0, 127}}) {
    const Dad5oze_Gain_Stage s = dad5oze_best_gain_stage(c.gain);
    EXPECT_EQ(s.stage, c.stage) << c.gain;
    EXPECT_EQ(s.code(), c.code) << c.gain;
  }
  struct Written {
    double gain;
    uint16_t b0, e4, code;
  };
  // A balance of 50 gives a factor of (50 + 50) / 100 = 1, so all four gain registers must carry
  // the plain stage code.
  cam->camred2green = cam->camblue2green = 50;
  for (const Written c : {Written{1, 0x1300, 0xD308, 36}, Written{0, 0x1300, 0xD308, 36},
                          Written{100, 0x1330, 0xD308, 127}, Written{250, 0x1330, 0xD308, 127}}) {
    camera.clear_log();
    EXPECT_EQ(cam->SetChipGain(handle, c.gain), 0u);
    const Writes w = register_writes();
    EXPECT_EQ(values_of(w, 0x30B0), std::vector<uint16_t>{c.b0}) << c.gain;
    EXPECT_EQ(values_of(w, 0x3EE4), std::vector<uint16_t>{c.e4}) << c.gain;
    for (uint16_t reg : {0x3058, 0x305A, 0x305C, 0x3056})
      EXPECT_EQ(values_of(w, reg), std::vector<uint16_t>{c.code}) << c.gain << " reg " << reg;
  }
  EXPECT_EQ(cam->camgain, 100) << "held to the advertised range";
  EXPECT_EQ(cam->camtime, 20000);
}

TEST_F(Dav5izo_Model, LiveWindowsStartWithinTheirLimits) {
  cam->streammode = 1;
  // The request fits the 640 x 480 window, which can start no further right than 1280 - 640 = 640.
  // The register holds that start plus 4, hence 644, and the missing 20 columns up to 660 become
  // the offset inside the frame.
  ASSERT_EQ(cam->SetChipResolution(handle, 660, 0, 600, 400), 0u);
  EXPECT_EQ(values_of(register_writes(), 0x3004), (std::vector<uint16_t>{644}));
  EXPECT_EQ(cam->chipoutputsizex, 640u);
  EXPECT_EQ(cam->chipoutputsizey, 480u);
  EXPECT_EQ(cam->roixstart, 20u);
  EXPECT_EQ(cam->resolutionmode, 4u);
  EXPECT_TRUE(log.has("HVXCCD|DAV5IZO|SetChipResolution|real resolution is 640x480"));
  camera.clear_log();
  // 700 + 600 = 1300 columns exceeds the sensor's 1280, so the call is refused with no writes.
  EXPECT_EQ(cam->SetChipResolution(handle, 700, 0, 600, 400), 0xFFFFFFFFu);
  EXPECT_TRUE(register_writes().empty());

  // The 1024 x 768 window again at the same depth keeps the sensor programme.
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 1024, 768), 0u);
  camera.clear_log();
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 1000, 700), 0u);
  EXPECT_EQ(values_of(register_writes(), 0x3030), std::vector<uint16_t>{42}) << "only the PLL's own write";
  EXPECT_EQ(values_of(register_writes(), 0x3012), std::vector<uint16_t>{}) << "no InitCmos";

  cam->streammode = 0;
  camera.clear_log();
  // In single-frame mode the same request reads the full 1280-column width, so the whole offset of
  // 660 is left to the cut from the frame.
  ASSERT_EQ(cam->SetChipResolution(handle, 660, 0, 600, 400), 0u);
  EXPECT_EQ(cam->chipoutputsizex, 1280u);
  EXPECT_EQ(cam->roixstart, 660u);
  EXPECT_EQ(values_of(register_writes(), 0x300C), std::vector<uint16_t>{1650});
}

TEST_F(Dav5izo_Model, ALineLengthThatReadsZeroIsReadAgain) {
  camera.i2c[0x300C] = 1650;
  // One zero is queued ahead of the stored 1650. Taken as a line length it would give a row time
  // of zero, so the exposure has to read again.
  camera.i2c_reads[0x300C] = {0};
  EXPECT_EQ(cam->SetChipExposeTime(handle, 20000), 0u);
  size_t reads = 0;
  for (const auto& r : camera.requests_of(0xB7)) reads += r.setup.index == 0x300C;
  EXPECT_EQ(reads, 4u);
  // 1650 clocks at 12 MHz: rows of 137.5 us.
  EXPECT_EQ(values_of(register_writes(), 0x3012), std::vector<uint16_t>{145});
  EXPECT_EQ(cam->longExposureOn, 0u);

  camera.clear_log();
  // 65000 rows last 8937500 us and the 5000 us left over go to the firmware as 5 ms. The timer is
  // first sent as 0, then as 5, so the order of the two requests matters.
  EXPECT_EQ(cam->SetChipExposeTime(handle, 65000 * 137.5 + 5000), 0u);
  EXPECT_EQ(values_of(register_writes(), 0x3012), std::vector<uint16_t>{65000});
  EXPECT_EQ(timers(camera), (std::vector<uint32_t>{0, 5}));
  EXPECT_EQ(cam->longExposureOn, 1u);
}

TEST_F(Dav5izo_Model, WhiteBalanceGreenWritesNothingAndDepthsReprogram) {
  EXPECT_EQ(cam->SetChipWBGreen(handle, 80), 0u);
  EXPECT_TRUE(camera.requests_of(0xBB).empty());
  EXPECT_EQ(cam->camgreen, 80);
  // Set directly so that nothing is written; the balance call then has to derive its code from the
  // stored gain, which is 81 for a gain of 30.
  cam->camgain = 30;
  EXPECT_EQ(cam->SetChipWBRed(handle, 150), 0u);
  EXPECT_EQ(values_of(register_writes(), 0x305A), std::vector<uint16_t>{162}) << "81 x 200 / 100";

  cam->streammode = 1;
  camera.clear_log();
  EXPECT_EQ(cam->SetChipBitsMode(handle, 16), 0u);
  EXPECT_EQ(camera.requests_of(0xCD).at(0).data, std::vector<uint8_t>{1});
  EXPECT_EQ(cam->chipoutputbits, 12u);
  EXPECT_EQ(cam->cambits, 16u);
  camera.clear_log();
  // In live mode the request of 2 is sent as 1 while usbspeed keeps the 2, so here the field is
  // not the byte on the wire.
  EXPECT_EQ(cam->SetChipSpeed(handle, 2), 0u);
  EXPECT_EQ(camera.requests_of(0xC8).at(0).data, std::vector<uint8_t>{1});
  EXPECT_EQ(cam->usbspeed, 2u);
  // In single-frame mode a 16-bit request is met by emulation: the transfer stays at 8 bits and
  // emulate16bit marks it.
  cam->streammode = 0;
  EXPECT_EQ(cam->SetChipBitsMode(handle, 16), 0u);
  EXPECT_EQ(cam->cambits, 8u);
  EXPECT_EQ(cam->emulate16bit, 1);
  EXPECT_TRUE(log.has("HVXCCD|DAV5IZO|SetChipBitsMode|16bits mode, Guide On"));
}

}  // namespace
