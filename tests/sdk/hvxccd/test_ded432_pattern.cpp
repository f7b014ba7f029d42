// The thirteen models of the DED432 pattern over a simulated camera: what each model reports
// when built and through the factory, its chip initialisation in both stream modes (sizes,
// depths, the 0xA0 blocks, the settings sent again in their order, the chamber sensors and the
// DDR), every band edge of the gain curves on the words of the 32-byte gain block, offset,
// white balance and exposure words, command words that would not fit refused, the control
// lists and ranges, the bin areas, focus, read modes and the transfer settings.

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Hvx_Ded432_Models.h"
#include "Hvx_Sensor_Test.h"
#include "sdk/hvxccd/src/DOR268I.h"
#include "sdk/hvxccd/src/HVX5IIIBASE.h"
#include "sdk/hvxccd/src/hvxccd_internal.h"
#include "sdk/hvxccd/src/hvxccd_models.h"
#include "sdk/hvxccd/src/hvxccd_slots.h"

namespace {

using Sim::SimHvxCamera;
using Low_Level = SimHvxCamera::Low_Level;
using Lows = std::vector<Low_Level>;
using hvx_sensor_test::fpga;
using hvx_ded432::kModels;
using hvx_ded432::make;

// The failure return: -1 as an unsigned 32-bit value. The bin table writes -1 in its result column
// and casts it, which gives this same number.
constexpr uint32_t kFail = 0xFFFFFFFF;

// Builds one expected command: its code, its length in bytes and its decoded words. Tests compare
// it whole with a logged command, so a wrong length or an extra word fails as much as a wrong
// value. 16 bytes is the default; the gain block passes 32.
Low_Level low(uint8_t code, std::vector<uint64_t> fields, size_t length = 16) {
  return {code, length, std::move(fields)};
}
Low_Level gain_block(std::vector<uint64_t> words) { return low(0xA4, std::move(words), 32); }

// Reduces a command log to its codes, so a test can settle the order and number of commands first
// and then index single entries without running past the end.
std::vector<uint8_t> codes(const Lows& lows) {
  std::vector<uint8_t> c;
  for (const auto& l : lows) c.push_back(l.code);
  return c;
}

// Reads the area through the model's public getter, so tests see the area as a caller would. The
// getter fills four separate outputs, gathered here into one value to compare.
Ccd_Area effective_of(HVXBASE& m) {
  Ccd_Area a;
  m.GetEffectiveArea(&a.x, &a.y, &a.width, &a.height);
  return a;
}
Ccd_Area overscan_of(HVXBASE& m) {
  Ccd_Area a;
  m.GetOverScanArea(&a.x, &a.y, &a.width, &a.height);
  return a;
}
bool same(const Ccd_Area& a, const Ccd_Area& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
// Gives a mismatch readable numbers in the failure message, since EXPECT_TRUE on same() would
// report just false.
std::string print(const Ccd_Area& a) {
  return std::to_string(a.x) + "," + std::to_string(a.y) + " " + std::to_string(a.width) + "x" +
         std::to_string(a.height);
}

// A model object over the simulated camera's link (the slot holds the plain base).
class Ded432_Pattern_Test : public Hvx_Slot_Test<HVXBASE> {
 protected:
  // Builds a model by name, then empties the camera's log, so the commands a test finds afterwards
  // come from its own calls. The caller owns the object, which lives outside the camera slots.
  std::unique_ptr<HVXBASE> model(const std::string& name) {
    auto m = make(name);
    camera.clear_log();
    return m;
  }
};

// Construction: sizes, chip millimetres, defaults, margins' areas as reported.
TEST(Ded432_Pattern_Build, EveryModelReportsItsGeometryAndDefaults) {
  struct Row {
    const char* name;
    uint32_t w, h;
    double pixel, wb;
    uint32_t debayer;
    uint16_t ddr;
    Ccd_Area effective, overscan;
  };
  // The areas here are those set at construction. For three models they differ from what a later
  // 1x1 bin call computes: DUR410E has height 4044 here and 4046 after binning, ROV533O 3010 and
  // 3008, RID492UT 5648 and 5572. The bin test holds the second set, so the two tables must not be
  // merged.
  const Row rows[] = {
      {"DOR268I", 6280, 4210, 3.76, 10, 4, 1, {24, 0, 6252, 4176}, {0, 0, 10, 4176}},
      {"DUR410E", 6112, 4120, 5.96, 10, 4, 1, {4, 58, 6072, 4044}, {0, 0, 10, 4044}},
      {"DED432", 1624, 1136, 9.0, 10, 4, 0, {0, 0, 1624, 1136}, {0, 0, 10, 1136}},
      {"VOR342", 6512, 4870, 3.45, 10, 4, 0, {0, 0, 6512, 4870}, {0, 0, 10, 4870}},
      {"ROV533O", 3016, 3028, 3.76, 10, 1, 1, {0, 10, 3008, 3010}, {0, 0, 3008, 8}},
      {"RID492U", 3016, 3028, 3.76, 10, 1, 1, {0, 60, 3008, 2952}, {0, 0, 10, 2952}},
      {"RID492UT", 8432, 5648, 3.76, 8, 1, 1, {0, 60, 8432, 5648}, {0, 0, 10, 5648}},
      {"HVX5III485", 3864, 2180, 2.9, 64, 4, 0, {0, 0, 3864, 2180}, {0, 0, 0, 0}},
      {"HVX5III482C", 1932, 1090, 2.9, 64, 1, 0, {0, 0, 1932, 1090}, {0, 0, 0, 0}},
      {"VIZ5ODA464", 2712, 1538, 2.9, 64, 4, 0, {0, 0, 2712, 1538}, {0, 0, 0, 0}},
      {"VEZ183A", 5680, 3710, 2.9, 64, 1, 0, {106, 18, 5544, 3692}, {0, 0, 106, 3710}},
      {"ZUD5UDE334", 3864, 2180, 2.0, 64, 1, 0, {0, 0, 3864, 2180}, {0, 0, 0, 0}},
      {"ROD5ORI415", 3864, 2192, 2.9, 64, 1, 0, {0, 0, 3864, 2192}, {0, 0, 0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto m = make(r.name);
    EXPECT_EQ(m->camx, r.w);
    EXPECT_EQ(m->camy, r.h);
    EXPECT_EQ(m->ccdimagew, r.w);
    EXPECT_EQ(m->ccdimageh, r.h);
    EXPECT_EQ(m->ccdpixelw, r.pixel);
    EXPECT_EQ(m->ccdpixelh, r.pixel);
    // Pixel sizes are in micrometres, hence the division by 1000 to reach millimetres.
    EXPECT_DOUBLE_EQ(m->ccdchipw, r.w * r.pixel / 1000);
    EXPECT_DOUBLE_EQ(m->ccdchiph, r.h * r.pixel / 1000);
    EXPECT_EQ(m->camred2green, r.wb);
    EXPECT_EQ(m->camgreen, r.wb);
    EXPECT_EQ(m->camblue2green, r.wb);
    EXPECT_EQ(m->debayerformat, r.debayer);
    EXPECT_EQ(m->ddronoff, r.ddr);
    EXPECT_TRUE(same(effective_of(*m), r.effective)) << print(effective_of(*m));
    EXPECT_TRUE(same(overscan_of(*m), r.overscan)) << print(overscan_of(*m));
    EXPECT_EQ(m->usbep, 0x81);
    EXPECT_EQ(m->cambits, 16u);
    EXPECT_EQ(m->camchannels, 1u);
    EXPECT_EQ(m->usbtraffic, 0u);
    EXPECT_EQ(m->usbspeed, 0u);
    EXPECT_EQ(m->camtime, 20000);
    EXPECT_EQ(m->camgain, 30);
    EXPECT_EQ(m->camoffset, 30);
    EXPECT_EQ(m->streammode, 0);
    EXPECT_EQ(m->readmode, 0u);
    EXPECT_EQ(m->flagquit.load(), 1);
    EXPECT_EQ(m->chipoutputsizex, std::string(r.name) == "DOR268I" ? 0u : r.w) << "DOR268I leaves it to the region";
    // The class tree is checked as well as the values: each model derives from HVX5IIIBASE, and
    // the cooled ones also from VIR5AZIRADEZOZU. A model missing from the uncooled set below is
    // expected to be cooled, so a new uncooled model has to be added there.
    EXPECT_NE(dynamic_cast<HVX5IIIBASE*>(m.get()), nullptr);
    const bool cooled = dynamic_cast<VIR5AZIRADEZOZU*>(m.get()) != nullptr;
    const std::set<std::string> uncooled = {"HVX5III485", "HVX5III482C", "VIZ5ODA464", "ZUD5UDE334", "ROD5ORI415"};
    EXPECT_EQ(cooled, !uncooled.count(r.name));
  }
  // The loop works out the chip size with a formula of its own. These literals pin the result for
  // one model: 1624 * 9 / 1000 = 14.616 and 1136 * 9 / 1000 = 10.224.
  auto ded = make("DED432");
  EXPECT_DOUBLE_EQ(ded->ccdchipw, 14.616);
  EXPECT_DOUBLE_EQ(ded->ccdchiph, 10.224);
}

TEST(Ded432_Pattern_Build, TheFactoryPassesTheColourFlagOnlyDor268iUses) {
  // The factory works on the global slot table, so the test starts from a reset library and resets
  // it again after each type.
  hvxccd_internalReset();
  gl_msgEnable = 0;
  struct Row {
    uint32_t type;
    uint8_t colour;
  };
  // Each row pairs a camera type with the IsColor value its object must carry. 4069 expects 1,
  // while 4090 and 1712898665 expect 0 although they build the same class.
  for (const Row r :
       {Row{4069, 1}, Row{4090, 0}, Row{1712898665, 0}, Row{4106, 1}, Row{4107, 1}, Row{4109, 1}, Row{4110, 1}}) {
    SCOPED_TRACE(r.type);
    ASSERT_EQ(InitHVXCCDClass(r.type, 1), 0u);
    // A borrowed pointer: slot 1 owns the object until it is moved out at the end of the pass.
    HVXBASE* object = cydev[1].qcam.get();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->IsColor, r.colour);
    EXPECT_EQ(object->camtype, r.type);
    // Types outside 4100 to 5000 must give a DOR268I. The four types inside that range are checked
    // for their colour flag and type number, not for their class.
    if (r.type < 4100 || r.type > 5000) {
      EXPECT_NE(dynamic_cast<DOR268I*>(object), nullptr);
    }
    // The object is moved out of the slot under the lock but destroyed after the lock is released,
    // so its destructor does not run with cydevMutex held. The slot is then empty for the next
    // type.
    std::unique_ptr<HVXBASE> gone;
    {
      std::scoped_lock lock(cydevMutex);
      gone = std::move(cydev[1].qcam);
    }
    gone.reset();
    hvxccd_internalReset();
  }
}

// InitChipRegs per model and stream mode.
struct Init_Row {
  const char* name;
  // Selects which command sequence the test expects. 'B' reads the chamber sensors and sends two
  // extra exposures in single mode, 'C' sends the two exposures without the sensors, 'D' sends the
  // mode command twice, and 'A' does none of these.
  char variant;
  // The image size expected after initialisation, first for single frames and then for live mode.
  uint32_t single_w, single_h, live_w, live_h;
};

// Joins the simulated camera fixture with a parameter, so each row of the table below runs as a
// separate test with a fresh fixture.
class Ded432_Init : public Ded432_Pattern_Test, public ::testing::WithParamInterface<Init_Row> {};

TEST_P(Ded432_Init, BothStreamModes) {
  const Init_Row& r = GetParam();
  const bool chamber = r.variant == 'B', trims = r.variant == 'C', doubled = r.variant == 'D';
  // RID492UT is the one model that sends no 0xA5 command on initialisation. The traffic test
  // expects the same silence from its setter.
  const bool traffic_sent = std::string(r.name) != "RID492UT";
  auto object = model(r.name);
  auto* m = dynamic_cast<HVX5IIIBASE*>(object.get());
  ASSERT_NE(m, nullptr);
  m->camtime = 1234;  // the caller's exposure
  // Values that no model would report by itself. Initialisation must replace the 77s with the
  // image size, except on DOR268I, and must bring the speed and the skipped frame count back to 0.
  m->camx = m->camy = 77;
  m->usbspeed = 3;
  m->skipframecount = 5;
  if (chamber) {
    // The key is the index of the 0xD5 request that reads the block, as checked further down: 7
    // for pressure and 2 for humidity. A first byte of 1 means the sensor is there.
    camera.sensor_blocks[7] = {1};  // a pressure sensor, no humidity sensor
    camera.sensor_blocks[2] = {0};
  }
  // Both modes run on one object, single first, so the live pass also shows that nothing left over
  // from the single pass spoils the sizes or the commands.
  for (uint8_t stream : {0, 1}) {
    SCOPED_TRACE(stream == 0 ? "single" : "live");
    camera.clear_log();
    m->streammode = stream;
    const uint64_t slept = clock.slept();
    ASSERT_EQ(m->InitChipRegs(handle), 0u);
    const bool live = stream == 1;
    EXPECT_EQ(m->ccdimagew, live ? r.live_w : r.single_w);
    EXPECT_EQ(m->ccdimageh, live ? r.live_h : r.single_h);
    // The chip size must follow the new image size. DUR410E in single mode goes from 6112 to 6104
    // columns, so its width becomes 6104 * 5.96 / 1000.
    EXPECT_DOUBLE_EQ(m->ccdchipw, m->ccdimagew * m->ccdpixelw / 1000);
    if (chamber) {
      EXPECT_EQ(m->camx, 77u) << "left as it was";
    } else {
      EXPECT_EQ(m->camx, m->ccdimagew);
      EXPECT_EQ(m->camy, m->ccdimageh);
    }
    EXPECT_EQ(m->cambits, live ? 8u : 16u);
    EXPECT_EQ(m->chipoutputbits, live ? 8u : 16u);
    EXPECT_EQ(m->usbspeed, 0u);
    EXPECT_EQ(m->skipframecount, 0);
    // One condition covers both sides: the flag is set for any model in live mode, and for the 'D'
    // models in single mode too.
    EXPECT_EQ(m->updateskipframes, live || doubled ? 1 : 0);
    EXPECT_EQ(m->camtime, 1234) << "the caller's exposure stays";
    // The expected pause depends on the mode and not on the extra exposures: the 'A' models send
    // no 0xA3 in single mode and still pause for 400.
    const uint64_t pauses = live || doubled ? 200 : 400;
    EXPECT_EQ(clock.slept() - slept, pauses);

    const Lows lows = camera.low_levels();
    // The first word is the reverse of streammode: 1 for single frames (streammode 0) and 0 for
    // live. The last word is 0 here because the read mode is still 0; DOR268I puts 3 there in read
    // mode 3.
    const Low_Level a0 = low(0xA0, {live ? 0u : 1u, 0, 0, 0});
    // The expected order is put together from the model's traits. DOR268I in single mode gives A0
    // A3 A3 A4 A8 A5 A9, VEZ183A gives A0 A0 A4 A8 A5 A9 in both modes, and RID492UT live gives A0
    // A4 A8 A9.
    std::vector<uint8_t> expected = {0xA0};
    if (doubled) expected.push_back(0xA0);
    if (!live && (chamber || trims)) expected.insert(expected.end(), {0xA3, 0xA3});
    expected.insert(expected.end(), {0xA4, 0xA8});
    if (traffic_sent) expected.push_back(0xA5);
    expected.push_back(0xA9);
    // This has to be an ASSERT: the checks below index lows[1] and lows[2], which would be out of
    // range if commands were missing.
    ASSERT_EQ(codes(lows), expected);
    EXPECT_EQ(lows[0], a0);
    if (doubled) {
      EXPECT_EQ(lows[1], a0);
    }
    // A fixed exposure of 5000000 goes out first and the stored one follows. Without the second
    // command the camera would stay at 5000000 while camtime still says 1234. Positions 1 and 2
    // hold because these models send a single 0xA0.
    if (!live && (chamber || trims)) {
      EXPECT_EQ(lows[1], low(0xA3, {5000000}));
      EXPECT_EQ(lows[2], low(0xA3, {1234})) << "the caller's exposure sent again";
    }
    // The DDR: on for single frames, the stored switch live.
    const bool ddr_on = !live || m->ddronoff != 0;
    EXPECT_EQ(lows.back(), low(0xA9, {ddr_on ? 0xFFu : 0u, 0}));
    if (chamber) {
      EXPECT_EQ(m->ddronoff, 1);
      // The register write must come after the whole command sequence, the 0xA9 included. The
      // order of the two sensor reads, pressure before humidity, is fixed below as well.
      EXPECT_EQ(camera.writes().back(), fpga(39, 5)) << "the last write";
      const auto reads = camera.requests_of(0xD5);
      ASSERT_EQ(reads.size(), 2u);
      EXPECT_EQ(reads[0].setup.index, 7);
      EXPECT_EQ(reads[1].setup.index, 2);
      EXPECT_EQ(m->hasPressureSensor_base, 1);
      EXPECT_EQ(m->hasHumiditySensor_base, 0);
    } else {
      // The other models must not touch the chamber sensors at all, so a single stray request here
      // is a failure.
      EXPECT_TRUE(camera.requests_of(0xD5).empty());
      EXPECT_TRUE(camera.requests_of(0xB9).empty());
    }
  }
}

// Live sizes differ from the single ones on four models: DUR410E, ROV533O, RID492U and VEZ183A.
// The last argument names each test after its model, which works because the names contain just
// letters and digits, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    Models, Ded432_Init,
    ::testing::Values(
        Init_Row{"DED432", 'A', 1624, 1136, 1624, 1136}, Init_Row{"VOR342", 'A', 6512, 4870, 6512, 4870},
        Init_Row{"DOR268I", 'B', 6280, 4210, 6280, 4210}, Init_Row{"DUR410E", 'C', 6104, 4120, 6072, 4040},
        Init_Row{"ROV533O", 'C', 3008, 3028, 3008, 3008}, Init_Row{"RID492U", 'C', 3008, 3028, 3008, 3008},
        Init_Row{"RID492UT", 'C', 8432, 5648, 8432, 5648}, Init_Row{"VEZ183A", 'D', 5680, 3710, 5544, 3692},
        Init_Row{"HVX5III485", 'D', 3864, 2180, 3864, 2180}, Init_Row{"HVX5III482C", 'D', 1932, 1090, 1932, 1090},
        Init_Row{"VIZ5ODA464", 'D', 2712, 1538, 2712, 1538}, Init_Row{"ZUD5UDE334", 'D', 3864, 2180, 3864, 2180},
        Init_Row{"ROD5ORI415", 'D', 3864, 2192, 3864, 2192}),
    [](const auto& info) { return std::string(info.param.name); });

// Stored settings must reach the camera in its own units. Gain 50 becomes 50 * 40 = 2000, white
// balance 10 becomes 8, offset 2 becomes 2 * 16 = 32, and traffic 300 keeps its low byte, 300 -
// 256 = 44. Live mode sends no 0xA3.
TEST_F(Ded432_Pattern_Test, SettingsGoOutAgainAfterTheModeInTheirOrder) {
  auto m = model("DUR410E");
  m->camgain = 50;
  m->camoffset = 2;
  m->usbtraffic = 300;
  m->streammode = 1;
  ASSERT_EQ(m->InitChipRegs(handle), 0u);
  EXPECT_EQ(camera.low_levels(), (Lows{low(0xA0, {0, 0, 0, 0}), gain_block({2000, 8, 0, 8, 0, 8, 0, 0}),
                                       low(0xA8, {32, 0, 0, 0, 0, 0}), low(0xA5, {44}), low(0xA9, {0xFF, 0})}));
}

// The live size is 32 columns and 80 rows smaller than the single one. Were that margin taken off
// the current size, a second live call would give 6040x3960. Each call must therefore start from
// fixed numbers, and going back to single frames must restore 6104x4120.
TEST_F(Ded432_Pattern_Test, Dur410eRepeatedLiveInitialisationsDoNotShrink) {
  auto m = model("DUR410E");
  m->streammode = 1;
  ASSERT_EQ(m->InitChipRegs(handle), 0u);
  ASSERT_EQ(m->InitChipRegs(handle), 0u);
  EXPECT_EQ(m->ccdimagew, 6072u);
  EXPECT_EQ(m->ccdimageh, 4040u);
  m->streammode = 0;
  ASSERT_EQ(m->InitChipRegs(handle), 0u);
  EXPECT_EQ(m->ccdimagew, 6104u);
  EXPECT_EQ(m->ccdimageh, 4120u);
}

// The read mode is stored by its setter and used by the next initialisation. Modes 0 to 2 leave
// the last word at 0, mode 3 sets it to 3, in both stream modes. The log is cleared after the
// setter, so front() is the first command of InitChipRegs.
TEST_F(Ded432_Pattern_Test, Dor268iReadModeThreeEndsTheModeCommandWithThree) {
  auto m = model("DOR268I");
  for (uint32_t mode : {0u, 1u, 2u, 3u}) {
    ASSERT_EQ(m->SetHVXCCDReadMode(handle, mode), 0u);
    for (uint8_t stream : {0, 1}) {
      camera.clear_log();
      m->streammode = stream;
      m->InitChipRegs(handle);
      EXPECT_EQ(camera.low_levels().front(), low(0xA0, {stream == 0 ? 1u : 0u, 0, 0, mode == 3 ? 3u : 0u}))
          << mode << " " << int{stream};
    }
  }
}

// The gain block's words (A, R, 0, G, 0, B, W7, W8) at every band edge of every curve.
TEST_F(Ded432_Pattern_Test, GainCurvesOnTheWordsOfTheGainBlock) {
  struct Case {
    const char* name;
    uint32_t mode;
    // White balance is given once and applied to all three colours, which is why a case needs one
    // expected colour word.
    double gain, wb;  // wb < 0: the model's default
    // a is the analog gain word, r the digital word shared by red, green and blue, and w7 and w8
    // the last two words of the block.
    uint64_t a, r, w7, w8;
  };
  // The rows sit on both sides of each band edge. DED432 at 600: analog stops at 511, digital is
  // 64 + 89 = 153. DUR410E at 101 with white balance 30: (8 + 1) * 30 / 10 = 27. DOR268I in mode 1
  // at 99.5 is already past the edge at 99: 8 - 0.5 = 7.5, cut to 7.
  const Case cases[] = {
      // Analog to 511, then digital over a base of 64; the white balance is not used.
      {"DED432", 0, 0, 20, 0, 64, 0, 0},
      {"DED432", 0, 300, -1, 300, 64, 0, 0},
      {"DED432", 0, 511, -1, 511, 64, 0, 0},
      {"DED432", 0, 512, -1, 511, 65, 0, 0},
      {"DED432", 0, 600, -1, 511, 153, 0, 0},
      {"DED432", 1, 511, -1, 511, 64, 0, 1},
      {"DED432", 1, 600, -1, 511, 153, 0, 1},
      {"DED432", 2, 600, -1, 0, 8, 0, 0},
      {"VOR342", 0, 703, -1, 511, 256, 0, 0},
      // Two bands in mode 0, three with their mode words in mode 1, the full-well modes.
      {"DOR268I", 0, 25, -1, 3400, 8, 0, 0},
      {"DOR268I", 0, 30, 20, 2600, 16, 0, 1},
      {"DOR268I", 0, 65, -1, 4000, 8, 0, 1},
      {"DOR268I", 0, 66, -1, 4000, 9, 0, 1},
      {"DOR268I", 1, 55, -1, 2200, 8, 3, 0},
      {"DOR268I", 1, 56, -1, 88, 8, 2, 1},
      {"DOR268I", 1, 99, -1, 3911, 8, 2, 1},
      {"DOR268I", 1, 99.5, -1, 4000, 7, 3, 1},
      {"DOR268I", 1, 100, -1, 4000, 8, 3, 1},
      {"DOR268I", 2, 50, -1, 3200, 8, 0, 0},
      {"DOR268I", 2, 100, -1, 4000, 8, 0, 0},
      {"DOR268I", 3, 101, 5, 4000, 4, 0, 0},
      {"DOR268I", 4, 101, -1, 0, 8, 0, 0},
      // Analog to 100, then digital; mode 1 flags W8.
      {"DUR410E", 0, 50, -1, 2000, 8, 0, 0},
      {"DUR410E", 0, 100, -1, 4000, 8, 0, 0},
      {"DUR410E", 0, 101, 30, 4000, 27, 0, 0},
      {"DUR410E", 1, 100, -1, 4000, 8, 0, 1},
      {"DUR410E", 1, 170, -1, 4000, 78, 0, 1},
      {"DUR410E", 2, 170, -1, 0, 8, 0, 0},
      {"RID492U", 0, 10, -1, 400, 8, 0, 0},
      // ROV533O: mode 0 as DOR268I's, mode 1 keeps W7 = 2 above 100, mode 2 full well.
      {"ROV533O", 0, 65, -1, 4000, 8, 0, 1},
      {"ROV533O", 1, 55, -1, 2200, 8, 3, 0},
      {"ROV533O", 1, 100, -1, 4000, 8, 2, 1},
      {"ROV533O", 1, 101, -1, 4000, 9, 2, 1},
      {"ROV533O", 2, 0, -1, 2400, 8, 0, 0},
      {"ROV533O", 2, 101, -1, 4000, 9, 0, 0},
      {"ROV533O", 3, 101, -1, 0, 8, 0, 0},
      // A fixed analog base; the white balance is not used.
      {"RID492UT", 0, 0, 30, 1320, 8, 0, 0},
      {"RID492UT", 0, 100, -1, 2035, 8, 0, 0},
      {"RID492UT", 0, 101, -1, 2035, 9, 0, 0},
      {"RID492UT", 0, 200, -1, 2035, 108, 0, 0},
      {"RID492UT", 1, 200, -1, 0, 8, 0, 0},
      // Twice and twenty times the gain; the white balance itself as colour gains.
      {"HVX5III485", 0, 50, -1, 100, 64, 0, 0},
      {"HVX5III485", 1, 50, -1, 100, 64, 0, 1},
      {"ZUD5UDE334", 0, 100, 255, 200, 255, 0, 0},
      {"ROD5ORI415", 0, 7, -1, 14, 64, 0, 0},
      {"VEZ183A", 0, 30, -1, 600, 64, 0, 0},
      {"VEZ183A", 0, 100, 32, 2000, 32, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode) + " gain " + std::to_string(c.gain));
    auto m = model(c.name);
    // Written to the field directly, because SetHVXCCDReadMode refuses an index outside the
    // model's list. For such modes the table expects analog 0 and digital 8 with both mode words
    // 0.
    m->readmode = c.mode;  // modes a model does not list as well
    // The fields are set rather than the setters called, since each white balance setter would
    // send a gain block of its own.
    if (c.wb >= 0) m->camred2green = m->camgreen = m->camblue2green = c.wb;
    camera.clear_log();
    ASSERT_EQ(m->SetChipGain(handle, c.gain), 0u);
    EXPECT_EQ(m->camgain, c.gain);
    EXPECT_EQ(camera.low_levels(), (Lows{gain_block({c.a, c.r, 0, c.r, 0, c.r, c.w7, c.w8})}));
  }
}

// The block carries gain and all three colours together, so each colour setter must send the
// stored gain and the other two colours again. The words are 8/10 of the setting: 20 gives 16, 15
// gives 12, 30 gives 24. Analog stays at 2600, the word for gain 30 in mode 0.
TEST_F(Ded432_Pattern_Test, WhiteBalanceResendsOnlyTheGainBlock) {
  auto m = model("DOR268I");
  ASSERT_EQ(m->SetChipGain(handle, 30), 0u);
  camera.clear_log();
  EXPECT_EQ(m->SetChipWBRed(handle, 20), 0u);
  EXPECT_EQ(m->SetChipWBGreen(handle, 15), 0u);
  EXPECT_EQ(m->SetChipWBBlue(handle, 30), 0u);
  EXPECT_EQ(camera.low_levels(),
            (Lows{gain_block({2600, 16, 0, 8, 0, 8, 0, 1}), gain_block({2600, 16, 0, 12, 0, 8, 0, 1}),
                  gain_block({2600, 16, 0, 12, 0, 24, 0, 1})}));
  EXPECT_EQ(m->camgain, 30);
  EXPECT_EQ(m->camred2green, 20);
  EXPECT_EQ(m->camgreen, 15);
  EXPECT_EQ(m->camblue2green, 30);
  EXPECT_EQ(m->camoffset, 30);
  // No setter but the exposure raises an update flag.
  m->SetChipOffset(handle, 3);
  // The four flags are added up, so one check covers them all: a total of 0 means that gain,
  // colour and offset changes left each flag down.
  EXPECT_EQ(m->isgainupdate + m->iscolorgainupdate + m->isoffsetupdate + m->isexposureupdate, 0);
  // 3600000000 is the top of the exposure range for this model. It does not fit a signed 32-bit
  // integer but fits an unsigned one, so a conversion through int would break the word checked
  // below.
  EXPECT_EQ(m->SetChipExposeTime(handle, 3600000000.0), 0u);
  EXPECT_EQ(m->isexposureupdate, 1);
  EXPECT_EQ(m->camtime, 3600000000.0);
  EXPECT_EQ(camera.low_levels().back(), low(0xA3, {3600000000u})) << "whole";
  EXPECT_TRUE(log.has("HVXCCD|DOR268I|SetChipExposeTime|SetChipExposeTime time = 3600000000.000000"));
}

// Offsets are scaled by 10, 16 or 1 depending on the model, then cut to a whole number: 12.5 gives
// 125, 200 or 12. The half survives in camoffset even where the word loses it.
TEST_F(Ded432_Pattern_Test, OffsetWordsByTheModelsFactor) {
  const std::map<std::string, uint64_t> words = {
      {"DED432", 125},  {"VOR342", 125},    {"DOR268I", 200},   {"DUR410E", 200},    {"ROV533O", 200},
      {"RID492U", 200}, {"RID492UT", 12},   {"HVX5III485", 12}, {"HVX5III482C", 12}, {"VIZ5ODA464", 12},
      {"VEZ183A", 12},  {"ZUD5UDE334", 12}, {"ROD5ORI415", 12}};
  for (const auto& name : kModels) {
    SCOPED_TRACE(name);
    auto m = model(name);
    ASSERT_EQ(m->SetChipOffset(handle, 12.5), 0u);
    EXPECT_EQ(m->camoffset, 12.5);
    // at() throws for a name without an entry, so a model added to kModels needs its word in this
    // map too.
    EXPECT_EQ(camera.low_levels(), (Lows{low(0xA8, {words.at(name), 0, 0, 0, 0, 0})}));
  }
}

// No command word wraps: a value whose word does not fit is refused, nothing stored or sent.
TEST_F(Ded432_Pattern_Test, WordsThatDoNotFitAreRefused) {
  // NaN makes every ordered comparison false, so a check of the form "value > limit" would let it
  // through. The cases cover it in each kind of setter.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    const char* what;
    std::function<uint32_t(HVXBASE&, hvxccd_handle*)> set;
  };
  // The limit applies to the scaled word, not to the setting. VEZ183A multiplies gain by 20, so
  // 3277 gives 65540, just above 65535. DED432 multiplies the offset by 10, so 6554 also gives
  // 65540. An exposure of 2^32 is one more than its 32-bit word can hold.
  const Case cases[] = {
      {"DED432", "exposure -1", [](HVXBASE& m, hvxccd_handle* h) { return m.SetChipExposeTime(h, -1); }},
      {"DED432", "exposure NaN", [=](HVXBASE& m, hvxccd_handle* h) { return m.SetChipExposeTime(h, nan); }},
      {"DED432", "exposure 2^32", [](HVXBASE& m, hvxccd_handle* h) { return m.SetChipExposeTime(h, 4294967296.0); }},
      {"DED432", "gain -1", [](HVXBASE& m, hvxccd_handle* h) { return m.SetChipGain(h, -1); }},
      {"DED432", "gain NaN", [=](HVXBASE& m, hvxccd_handle* h) { return m.SetChipGain(h, nan); }},
      {"DED432", "gain 70000", [](HVXBASE& m, hvxccd_handle* h) { return m.SetChipGain(h, 70000); }},
      {"VEZ183A", "gain 3277", [](HVXBASE& m, hvxccd_handle* h) { return m.SetChipGain(h, 3277); }},
      {"DOR268I", "white balance 1e6", [](HVXBASE& m, hvxccd_handle* h) { return m.SetChipWBRed(h, 1e6); }},
      {"HVX5III485", "white balance -1", [](HVXBASE& m, hvxccd_handle* h) { return m.SetChipWBBlue(h, -1); }},
      {"HVX5III485", "white balance NaN", [=](HVXBASE& m, hvxccd_handle* h) { return m.SetChipWBGreen(h, nan); }},
      {"DED432", "offset -1", [](HVXBASE& m, hvxccd_handle* h) { return m.SetChipOffset(h, -1); }},
      {"DED432", "offset 6554", [](HVXBASE& m, hvxccd_handle* h) { return m.SetChipOffset(h, 6554); }},
      {"DOR268I", "offset NaN", [=](HVXBASE& m, hvxccd_handle* h) { return m.SetChipOffset(h, nan); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.what);
    auto m = model(c.name);
    // Everything a setter could change is recorded first, so the test also catches a setter that
    // stores the value and fails afterwards.
    const double time = m->camtime, gain = m->camgain, offset = m->camoffset;
    const double r = m->camred2green, g = m->camgreen, b = m->camblue2green;
    EXPECT_EQ(c.set(*m, handle), kFail);
    EXPECT_EQ(m->camtime, time);
    EXPECT_EQ(m->camgain, gain);
    EXPECT_EQ(m->camoffset, offset);
    EXPECT_EQ(m->camred2green, r);
    EXPECT_EQ(m->camgreen, g);
    EXPECT_EQ(m->camblue2green, b);
    EXPECT_EQ(m->isexposureupdate, 0);
    // Looks at all control requests and not just the decoded commands, so no traffic of any kind
    // may follow a refused value.
    EXPECT_TRUE(camera.control_requests().empty());
  }
  // The largest words that fit go out as they are.
  auto m = model("DED432");
  // The fraction is cut and not rounded: 4294967295.9 goes out as 4294967295, while rounding up
  // would overflow the word. The offset lands on the limit, 6553.5 * 10 = 65535.
  EXPECT_EQ(m->SetChipExposeTime(handle, 4294967295.9), 0u);
  EXPECT_EQ(m->SetChipOffset(handle, 6553.5), 0u);
  EXPECT_EQ(camera.low_levels(), (Lows{low(0xA3, {4294967295u}), low(0xA8, {65535, 0, 0, 0, 0, 0})}));
}

// Control availability over the thirteen models and ids 0 to 72.
TEST(Ded432_Pattern_Controls, EveryModelOffersItsList) {
  const std::set<uint32_t> common = {0, 1, 5, 6, 7, 8, 10, 12, 21, 22, 34, 35, 42, 57, 58, 60};
  const std::set<uint32_t> cooling = {14, 15, 16, 17, 18, 44};
  const std::set<uint32_t> colour = {2, 3, 4, 59};
  struct Row {
    const char* name;
    std::set<uint32_t> more;
    // Id 20 answers with a number instead of 0. For the colour models it is the same value as
    // debayerformat in the construction table, 4 or 1.
    uint32_t control20;  // kFail: monochrome
  };
  // Takes the first set by value, so the shared sets stay as they are while each row adds its own
  // ids.
  const auto with = [](std::set<uint32_t> a, const std::set<uint32_t>& b) {
    a.insert(b.begin(), b.end());
    return a;
  };
  // DOR268I appears twice because its colour ids and its answer to id 20 depend on whether it is
  // built as a colour camera.
  const Row rows[] = {
      {"DOR268I colour", with(with(cooling, colour), {48, 23, 24, 26, 36, 66, 67, 69, 70, 71, 72}), 4},
      {"DOR268I", with(cooling, {48, 23, 24, 26, 36, 66, 67, 69, 70, 71, 72}), kFail},
      {"DUR410E", with(with(cooling, colour), {48, 23, 24, 67, 69}), 4},
      {"DED432", with(cooling, {48, 9}), kFail},
      {"VOR342", with(cooling, {48, 9, 23, 24}), kFail},
      {"ROV533O", with(with(cooling, colour), {48}), 1},
      {"RID492U", with(with(cooling, colour), {48}), 1},
      {"RID492UT", with(cooling, {48}), kFail},
      {"HVX5III485", with(colour, {19, 23}), 4},
      {"HVX5III482C", with(colour, {19}), 1},
      {"VIZ5ODA464", with(colour, {19}), 4},
      {"VEZ183A", with(with(cooling, colour), {19, 72}), 1},
      {"ZUD5UDE334", with(colour, {19, 23, 24}), 1},
      {"ROD5ORI415", with(colour, {19, 23}), 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto m = make(r.name);
    const std::set<uint32_t> offered = with(common, r.more);
    // Goes through the whole id range, so a control offered by mistake fails as surely as a
    // missing one.
    for (uint32_t id = 0; id < kControlIdCount; ++id) {
      const uint32_t expected = id == 20 ? r.control20 : offered.count(id) ? 0 : kFail;
      EXPECT_EQ(m->IsChipHasFunction(static_cast<CONTROL_ID>(id)), expected) << id;
    }
  }
}

// The answers come from the latest initialisation. A sensor reported once must disappear when a
// later initialisation reads 0 or gets no answer, so the flags have to be written on every run and
// not just set when a sensor is found.
TEST_F(Ded432_Pattern_Test, Dor268iOffersTheChamberSensorsItsInitialisationFound) {
  auto m = model("DOR268I");
  EXPECT_EQ(m->IsChipHasFunction(CONTROL_PRESSURE), kFail) << "before the first initialisation";
  EXPECT_EQ(m->IsChipHasFunction(CONTROL_HUMIDITY), kFail);
  camera.sensor_blocks[7] = {1};
  camera.sensor_blocks[2] = {1};
  m->InitChipRegs(handle);
  EXPECT_EQ(m->IsChipHasFunction(CONTROL_PRESSURE), 0u);
  EXPECT_EQ(m->IsChipHasFunction(CONTROL_HUMIDITY), 0u);
  camera.sensor_blocks[7] = {0};
  camera.sensor_blocks.erase(2);  // no answer: no sensor
  m->InitChipRegs(handle);
  EXPECT_EQ(m->IsChipHasFunction(CONTROL_PRESSURE), kFail);
  EXPECT_EQ(m->IsChipHasFunction(CONTROL_HUMIDITY), kFail);
}

TEST(Ded432_Pattern_Controls, RangeRowsAndIdsWithoutARow) {
  struct Group {
    double wb_min, wb_max, gain_max, offset_max, exposure_max, speed_max;
  };
  // DUR410E, ROV533O and RID492U share these limits, and the six models at the end of the map
  // share the next group.
  const Group old_cmos{10, 30, 170, 255, 3600000000.0, 1};
  const Group six{32, 255, 100, 255, 300000000.0, 1};
  const std::map<std::string, Group> groups = {{"DOR268I", {10, 30, 339, 255, 3600000000.0, 1}},
                                               {"DUR410E", old_cmos},
                                               {"DED432", {10, 30, 703, 100, 3600000000.0, 3}},
                                               {"VOR342", {10, 30, 703, 100, 3600000000.0, 3}},
                                               {"ROV533O", old_cmos},
                                               {"RID492U", old_cmos},
                                               {"RID492UT", {8, 255, 200, 255, 3600000000.0, 1}},
                                               {"HVX5III485", six},
                                               {"HVX5III482C", six},
                                               {"VIZ5ODA464", six},
                                               {"VEZ183A", six},
                                               {"ZUD5UDE334", six},
                                               {"ROD5ORI415", six}};
  for (const auto& [name, g] : groups) {
    SCOPED_TRACE(name);
    auto m = make(name);
    // Ranges do not depend on whether the control is offered. Id 9 has a row for every model,
    // though the control lists give it just to DED432 and VOR342, and the monochrome DED432 still
    // has rows for the white balance ids 2 to 4.
    std::map<uint32_t, std::array<double, 3>> rows = {{0, {-1, 1, 0.1}},
                                                      {1, {-1, 1, 0.1}},
                                                      {2, {g.wb_min, g.wb_max, 1}},
                                                      {3, {g.wb_min, g.wb_max, 1}},
                                                      {4, {g.wb_min, g.wb_max, 1}},
                                                      {5, {0, 2, 0.1}},
                                                      {6, {0, g.gain_max, 1}},
                                                      {7, {0, g.offset_max, 1}},
                                                      {8, {1, g.exposure_max, 1}},
                                                      {9, {0, g.speed_max, 1}},
                                                      {10, {8, 16, 8}},
                                                      {12, {0, 60, 1}},
                                                      {14, {-50, 50, 0.5}},
                                                      {18, {-50, 50, 0.5}},
                                                      {15, {0, 255, 1}},
                                                      {16, {0, 255, 1}}};
    // Id 70 has a range on DOR268I alone, the model whose control list contains it.
    if (name == "DOR268I") rows[70] = {0, 1, 1};
    for (uint32_t id = 0; id < kControlIdCount; ++id) {
      // -7 is no limit or step in the table, so an output that still holds it was not written. On
      // failure all three outputs must stay as the caller left them.
      double lo = -7, hi = -7, st = -7;
      const uint32_t result = m->GetControlMinMaxStepValue(static_cast<CONTROL_ID>(id), &lo, &hi, &st);
      const auto it = rows.find(id);
      if (it == rows.end()) {
        EXPECT_EQ(result, kFail) << id;
        EXPECT_EQ(lo, -7) << id;
        EXPECT_EQ(hi, -7) << id;
        EXPECT_EQ(st, -7) << id;
      } else {
        EXPECT_EQ(result, 0u) << id;
        EXPECT_EQ(lo, it->second[0]) << id;
        EXPECT_EQ(hi, it->second[1]) << id;
        EXPECT_EQ(st, it->second[2]) << id;
      }
    }
  }
}

// Binning: each pair from a fresh model, the areas by the camera's own formulas.
TEST(Ded432_Pattern_Bins, ResultBinsAndAreasPerModelAndPair) {
  struct Row {
    const char* name;
    // Both factors in one number, horizontal in the tens and vertical in the units: 21 means 2 by
    // 1.
    uint32_t pair;
    int result;
    // The factor expected in both camxbin and camybin after the call. Pairs 12 and 21 return
    // success yet leave both at 1.
    uint32_t bin;
    Ccd_Area effective, overscan;
  };
  // Take the areas as listed instead of deriving them by plain division. DUR410E at 2x2 has height
  // 2037, not 4046 / 2 = 2023. On models with a 10-pixel overscan its height is the binned
  // effective height divided by the bin again: DOR268I at 2x2 gives 2088 / 2 = 1044.
  const Row rows[] = {
      {"DOR268I", 11, 0, 1, {24, 0, 6252, 4176}, {0, 0, 10, 4176}},
      {"DOR268I", 22, 0, 2, {12, 0, 3126, 2088}, {0, 0, 5, 1044}},
      {"DOR268I", 33, 0, 3, {8, 0, 2084, 1392}, {0, 0, 3, 464}},
      {"DOR268I", 44, 0, 4, {6, 0, 1563, 1044}, {0, 0, 2, 261}},
      {"DOR268I", 12, 0, 1, {24, 0, 6252, 4176}, {0, 0, 10, 4176}},
      {"DOR268I", 21, 0, 1, {24, 0, 6252, 4176}, {0, 0, 10, 4176}},
      {"DED432", 11, 0, 1, {0, 0, 1624, 1136}, {0, 0, 10, 1136}},
      {"DED432", 22, 0, 2, {0, 0, 812, 568}, {0, 0, 5, 284}},
      {"DED432", 33, -1, 1, {0, 0, 1624, 1136}, {0, 0, 10, 1136}},
      {"DED432", 44, -1, 1, {0, 0, 1624, 1136}, {0, 0, 10, 1136}},
      {"DED432", 12, 0, 1, {0, 0, 1624, 1136}, {0, 0, 10, 1136}},
      {"DED432", 21, 0, 1, {0, 0, 1624, 1136}, {0, 0, 10, 1136}},
      {"VOR342", 11, 0, 1, {0, 0, 6512, 4870}, {0, 0, 10, 4870}},
      {"VOR342", 22, 0, 2, {0, 0, 3256, 2435}, {0, 0, 5, 1217}},
      {"VOR342", 33, 0, 3, {0, 0, 2170, 1623}, {0, 0, 3, 541}},
      {"VOR342", 44, 0, 4, {0, 0, 1628, 1217}, {0, 0, 2, 304}},
      {"VOR342", 12, 0, 1, {0, 0, 6512, 4870}, {0, 0, 10, 4870}},
      {"VOR342", 21, 0, 1, {0, 0, 6512, 4870}, {0, 0, 10, 4870}},
      {"DUR410E", 11, 0, 1, {4, 58, 6072, 4046}, {0, 0, 10, 4046}},
      {"DUR410E", 22, 0, 2, {2, 29, 3036, 2037}, {0, 0, 5, 1018}},
      {"DUR410E", 33, 0, 3, {1, 19, 2024, 1361}, {0, 0, 3, 453}},
      {"DUR410E", 44, 0, 4, {1, 14, 1518, 1022}, {0, 0, 2, 255}},
      {"DUR410E", 12, 0, 1, {4, 58, 6072, 4046}, {0, 0, 10, 4046}},
      {"DUR410E", 21, 0, 1, {4, 58, 6072, 4046}, {0, 0, 10, 4046}},
      {"ROV533O", 11, 0, 1, {0, 10, 3008, 3008}, {0, 0, 3008, 8}},
      {"ROV533O", 22, 0, 2, {0, 5, 1504, 1506}, {0, 0, 1504, 4}},
      {"ROV533O", 33, -1, 1, {0, 10, 3008, 3008}, {0, 0, 3008, 8}},
      {"ROV533O", 44, -1, 1, {0, 10, 3008, 3008}, {0, 0, 3008, 8}},
      {"ROV533O", 12, 0, 1, {0, 10, 3008, 3008}, {0, 0, 3008, 8}},
      {"ROV533O", 21, 0, 1, {0, 10, 3008, 3008}, {0, 0, 3008, 8}},
      {"RID492U", 11, 0, 1, {0, 60, 3008, 2952}, {0, 0, 10, 2952}},
      {"RID492U", 22, 0, 2, {0, 30, 1504, 1491}, {0, 0, 5, 745}},
      {"RID492U", 33, -1, 1, {0, 60, 3008, 2952}, {0, 0, 10, 2952}},
      {"RID492U", 44, -1, 1, {0, 60, 3008, 2952}, {0, 0, 10, 2952}},
      {"RID492U", 12, 0, 1, {0, 60, 3008, 2952}, {0, 0, 10, 2952}},
      {"RID492U", 21, 0, 1, {0, 60, 3008, 2952}, {0, 0, 10, 2952}},
      {"RID492UT", 11, 0, 1, {0, 60, 8432, 5572}, {0, 0, 10, 5572}},
      {"RID492UT", 22, 0, 2, {0, 30, 4216, 2801}, {0, 0, 5, 1400}},
      {"RID492UT", 33, -1, 1, {0, 60, 8432, 5572}, {0, 0, 10, 5572}},
      {"RID492UT", 44, -1, 1, {0, 60, 8432, 5572}, {0, 0, 10, 5572}},
      {"RID492UT", 12, 0, 1, {0, 60, 8432, 5572}, {0, 0, 10, 5572}},
      {"RID492UT", 21, 0, 1, {0, 60, 8432, 5572}, {0, 0, 10, 5572}},
      {"VEZ183A", 11, 0, 1, {106, 18, 5544, 3692}, {0, 0, 106, 3710}},
      {"VEZ183A", 22, 0, 2, {53, 9, 2772, 1846}, {0, 0, 53, 1855}},
      {"VEZ183A", 33, -1, 1, {106, 18, 5544, 3692}, {0, 0, 106, 3710}},
      {"VEZ183A", 44, -1, 1, {106, 18, 5544, 3692}, {0, 0, 106, 3710}},
      {"VEZ183A", 12, 0, 1, {106, 18, 5544, 3692}, {0, 0, 106, 3710}},
      {"VEZ183A", 21, 0, 1, {106, 18, 5544, 3692}, {0, 0, 106, 3710}},
      {"HVX5III485", 11, 0, 1, {0, 0, 3864, 2180}, {0, 0, 0, 0}},
      {"HVX5III485", 22, 0, 2, {0, 0, 1932, 1090}, {0, 0, 0, 0}},
      {"HVX5III485", 33, 0, 3, {0, 0, 1288, 726}, {0, 0, 0, 0}},
      {"HVX5III485", 44, -1, 1, {0, 0, 3864, 2180}, {0, 0, 0, 0}},
      {"HVX5III485", 12, 0, 1, {0, 0, 3864, 2180}, {0, 0, 0, 0}},
      {"HVX5III485", 21, 0, 1, {0, 0, 3864, 2180}, {0, 0, 0, 0}},
      {"ZUD5UDE334", 11, 0, 1, {0, 0, 3864, 2180}, {0, 0, 0, 0}},
      {"ZUD5UDE334", 22, 0, 2, {0, 0, 1932, 1090}, {0, 0, 0, 0}},
      {"ZUD5UDE334", 33, 0, 3, {0, 0, 1288, 726}, {0, 0, 0, 0}},
      {"ZUD5UDE334", 44, 0, 4, {0, 0, 966, 545}, {0, 0, 0, 0}},
      {"ZUD5UDE334", 12, 0, 1, {0, 0, 3864, 2180}, {0, 0, 0, 0}},
      {"ZUD5UDE334", 21, 0, 1, {0, 0, 3864, 2180}, {0, 0, 0, 0}},
      {"ROD5ORI415", 11, 0, 1, {0, 0, 3864, 2192}, {0, 0, 0, 0}},
      {"ROD5ORI415", 22, 0, 2, {0, 0, 1932, 1096}, {0, 0, 0, 0}},
      {"ROD5ORI415", 33, 0, 3, {0, 0, 1288, 730}, {0, 0, 0, 0}},
      {"ROD5ORI415", 44, -1, 1, {0, 0, 3864, 2192}, {0, 0, 0, 0}},
      {"ROD5ORI415", 12, 0, 1, {0, 0, 3864, 2192}, {0, 0, 0, 0}},
      {"ROD5ORI415", 21, 0, 1, {0, 0, 3864, 2192}, {0, 0, 0, 0}},
      {"HVX5III482C", 11, 0, 1, {0, 0, 1932, 1090}, {0, 0, 0, 0}},
      {"HVX5III482C", 22, 0, 2, {0, 0, 966, 545}, {0, 0, 0, 0}},
      {"HVX5III482C", 33, -1, 1, {0, 0, 1932, 1090}, {0, 0, 0, 0}},
      {"HVX5III482C", 44, -1, 1, {0, 0, 1932, 1090}, {0, 0, 0, 0}},
      {"HVX5III482C", 12, 0, 1, {0, 0, 1932, 1090}, {0, 0, 0, 0}},
      {"HVX5III482C", 21, 0, 1, {0, 0, 1932, 1090}, {0, 0, 0, 0}},
      {"VIZ5ODA464", 11, 0, 1, {0, 0, 2712, 1538}, {0, 0, 0, 0}},
      {"VIZ5ODA464", 22, 0, 2, {0, 0, 1356, 769}, {0, 0, 0, 0}},
      {"VIZ5ODA464", 33, -1, 1, {0, 0, 2712, 1538}, {0, 0, 0, 0}},
      {"VIZ5ODA464", 44, -1, 1, {0, 0, 2712, 1538}, {0, 0, 0, 0}},
      {"VIZ5ODA464", 12, 0, 1, {0, 0, 2712, 1538}, {0, 0, 0, 0}},
      {"VIZ5ODA464", 21, 0, 1, {0, 0, 2712, 1538}, {0, 0, 0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.name) + " " + std::to_string(r.pair));
    auto m = make(r.name);
    // A refused pair still recomputes the areas from the factors in force. RID492UT is built with
    // an effective height of 5648, but after the refused 3x3 it reports 5572, the same as after
    // 1x1.
    EXPECT_EQ(m->SetChipBinMode(nullptr, r.pair / 10, r.pair % 10), static_cast<uint32_t>(r.result));
    EXPECT_EQ(m->camxbin, r.bin);
    EXPECT_EQ(m->camybin, r.bin);
    EXPECT_TRUE(same(effective_of(*m), r.effective)) << print(effective_of(*m));
    EXPECT_TRUE(same(overscan_of(*m), r.overscan)) << print(overscan_of(*m));
  }
}

// Starts from 2x2 so that a refused 3x3 can be told apart from a return to 1x1: factors and areas
// must still be those of bin 2. Focus then resets the factors to 1, sets a 728x512 region and
// empties the overscan, but leaves the effective area with its bin 2 numbers.
TEST(Ded432_Pattern_Bins, AnUnofferedBinKeepsTheFactorsAndFocusKeepsTheEffectiveArea) {
  auto m = make("DED432");
  ASSERT_EQ(m->SetChipBinMode(nullptr, 2, 2), 0u);
  EXPECT_EQ(m->SetChipBinMode(nullptr, 3, 3), kFail);
  EXPECT_EQ(m->camxbin, 2u) << "bin 2 stays";
  EXPECT_TRUE(same(effective_of(*m), {0, 0, 812, 568}));
  EXPECT_TRUE(same(overscan_of(*m), {0, 0, 5, 284}));
  EXPECT_EQ(m->SetFocusSetting(nullptr, 100, 200), 0u);
  EXPECT_EQ(m->camxbin, 1u);
  EXPECT_EQ(m->camybin, 1u);
  EXPECT_EQ(m->camx, 728u);
  EXPECT_EQ(m->camy, 512u);
  EXPECT_TRUE(same(overscan_of(*m), {0, 0, 0, 0}));
  EXPECT_TRUE(same(effective_of(*m), {0, 0, 812, 568})) << "not recomputed";
}

TEST(Ded432_Pattern_ReadModes, CountsNamesAndResolutions) {
  struct Row {
    const char* name;
    std::vector<std::string> names;
    // Zero marks a model whose modes report the current camx and camy instead of a fixed size; the
    // test sets those to 1000x800 beforehand.
    uint32_t w, h;  // 0: the current region
  };
  const std::vector<std::string> gains = {"LOW GAIN MODE", "HIGH GAIN MODE"};
  const std::vector<std::string> standard = {"STANDARD MODE"};
  const Row rows[] = {
      {"DOR268I", {"PhotoGraphic DSO", "High Gain Mode", "Extend Fullwell", "Extend Fullwell 2CMS"}, 6280, 4210},
      {"DUR410E", gains, 6072, 4040},
      {"DED432", gains, 1624, 1136},
      {"VOR342", gains, 6512, 4870},
      {"ROV533O", {"PhotoGraphic DSO 16BIT", "High Gain Mode 16BIT", "Extend Fullwell Mode"}, 0, 0},
      {"RID492U", gains, 0, 0},
      {"HVX5III485", gains, 3864, 2180},
      {"HVX5III482C", gains, 1932, 1090},
      {"VIZ5ODA464", gains, 2712, 1538},
      {"RID492UT", standard, 8432, 5648},
      {"VEZ183A", standard, 5680, 3710},
      {"ZUD5UDE334", standard, 3864, 2180},
      {"ROD5ORI415", standard, 3864, 2192},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto m = make(r.name);
    m->camx = 1000;
    m->camy = 800;
    const uint32_t n = static_cast<uint32_t>(r.names.size());
    uint32_t count = 0;
    ASSERT_EQ(m->GetHVXCCDNumberOfReadModes(nullptr, &count), 0u);
    EXPECT_EQ(count, n);
    for (uint32_t i = 0; i < n; ++i) {
      // 23 bytes just hold the longest name, "PhotoGraphic DSO 16BIT", with its 22 characters and
      // the terminator. A longer name would need a larger buffer here.
      char name[23] = {};
      EXPECT_EQ(m->GetHVXCCDReadModeName(nullptr, i, name), 0u);
      EXPECT_STREQ(name, r.names[i].c_str());
      uint32_t w = 0, h = 0;
      EXPECT_EQ(m->GetHVXCCDReadModeResolution(nullptr, i, &w, &h), 0u);
      EXPECT_EQ(w, r.w ? r.w : 1000u);
      EXPECT_EQ(h, r.h ? r.h : 800u);
    }
    char name[23] = {};
    // The first index past the end fails but still writes a name, so a caller that ignores the
    // result finds text in its buffer.
    EXPECT_EQ(m->GetHVXCCDReadModeName(nullptr, n, name), kFail);
    EXPECT_STREQ(name, "NON-EXIST");
    // On a bad index, models with several modes set both sizes to 0, while those with a single
    // mode leave the outputs alone. Starting from 5 tells the two apart.
    const bool own = n > 1;
    uint32_t w = 5, h = 5;
    EXPECT_EQ(m->GetHVXCCDReadModeResolution(nullptr, n, &w, &h), kFail);
    EXPECT_EQ(w, own ? 0u : 5u);
    EXPECT_EQ(h, own ? 0u : 5u);
    // The last mode is kept; a bad index keeps it.
    EXPECT_EQ(m->SetHVXCCDReadMode(nullptr, n - 1), 0u);
    EXPECT_EQ(m->SetHVXCCDReadMode(nullptr, n), kFail);
    uint32_t mode = 9;
    ASSERT_EQ(m->GetHVXCCDReadMode(nullptr, &mode), 0u);
    EXPECT_EQ(mode, n - 1);
    EXPECT_EQ(m->readmode, n - 1);
  }
}

TEST_F(Ded432_Pattern_Test, DepthsTrafficAndSpeed) {
  for (const auto& name : kModels) {
    SCOPED_TRACE(name);
    const bool dor = name == "DOR268I";
    auto m = model(name);
    for (uint32_t bits : {0u, 12u, 24u, 32u, 64u}) {
      // DOR268I accepts 32 bits, so that depth is skipped here and tested after the loop.
      if (bits == 32 && dor) continue;
      EXPECT_EQ(m->SetChipBitsMode(handle, bits), kFail) << bits;
    }
    EXPECT_EQ(m->cambits, 16u);
    EXPECT_TRUE(camera.control_requests().empty()) << "nothing sent for a refused depth";
    EXPECT_EQ(m->SetChipBitsMode(handle, 8), 0u);
    EXPECT_EQ(m->cambits, 8u);
    EXPECT_EQ(m->chipoutputbits, 8u);
    EXPECT_EQ(m->SetChipBitsMode(handle, 16), 0u);
    EXPECT_EQ(m->cambits, 16u);
    // The word is 0 for 8 bits and 1 for 16. Going down to 8 and back again shows that both
    // directions send a command.
    EXPECT_EQ(camera.low_levels(), (Lows{low(0xA7, {0}), low(0xA7, {1})}));

    camera.clear_log();
    EXPECT_EQ(m->SetChipUSBTraffic(handle, 300), 0u);
    EXPECT_EQ(m->usbtraffic, 300u);
    // The full 300 is stored but the command carries its low byte, 44. RID492UT stores the value
    // and sends nothing.
    EXPECT_EQ(camera.low_levels(), name == "RID492UT" ? Lows{} : Lows{low(0xA5, {44})});

    camera.clear_log();
    // Speed can be set on these two models, the same two that offer control 9. The others must
    // return failure, keep speed 0 and send nothing.
    const bool own_speed = name == "DED432" || name == "VOR342";
    // With single frames the call succeeds, but speed 0 is what is stored and sent, whatever was
    // asked for. The same request in live mode goes through as 2, hence the two commands 0 and 2
    // expected below.
    EXPECT_EQ(m->SetChipSpeed(handle, 2), own_speed ? 0u : kFail);
    EXPECT_EQ(m->usbspeed, 0u) << "single frames at speed 0";
    m->streammode = 1;
    EXPECT_EQ(m->SetChipSpeed(handle, 2), own_speed ? 0u : kFail);
    EXPECT_EQ(m->usbspeed, own_speed ? 2u : 0u);
    EXPECT_EQ(camera.low_levels(), own_speed ? (Lows{low(0xA1, {0}), low(0xA1, {2})}) : Lows{});
  }
  auto dor = model("DOR268I");
  // At 32 bits the depth given to the caller and the depth of the chip part ways: cambits is 32
  // while the chip stays at 16, and the command is the same as for 16 bits.
  EXPECT_EQ(dor->SetChipBitsMode(handle, 32), 0u);
  EXPECT_EQ(dor->cambits, 32u);
  EXPECT_EQ(dor->chipoutputbits, 16u);
  EXPECT_EQ(camera.low_levels(), (Lows{low(0xA7, {1})}));
}

TEST_F(Ded432_Pattern_Test, TheDdrSwitchAndWhatDor268iKeepsOfIt) {
  struct Case {
    double value;
    uint64_t sent;
    uint16_t kept;
  };
  // Any value other than 0 turns the memory on, including a fraction, a negative number and NaN.
  // 0.5 is there to catch a cast to integer before the test for zero, which would turn it into
  // off.
  const Case cases[] = {{0, 0, 0}, {1, 0xFF, 1}, {0.5, 0xFF, 1}, {-3, 0xFF, 1}, {std::nan(""), 0xFF, 1}};
  for (const auto& name : {"DOR268I", "DED432", "RID492U"}) {
    auto m = model(name);
    const uint16_t built = m->ddronoff;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(c.value));
      camera.clear_log();
      EXPECT_EQ(m->SetDDR(handle, c.value), 0u);
      EXPECT_EQ(camera.low_levels(), (Lows{low(0xA9, {c.sent, 0})}));
      // DOR268I keeps the switch as 0 or 1. The others send the command and keep the value they
      // were built with, 0 for DED432 and 1 for RID492U, so GetDDR reports the stored value and
      // not the last one sent.
      EXPECT_EQ(m->ddronoff, std::string(name) == "DOR268I" ? c.kept : built);
      EXPECT_EQ(m->GetDDR(handle), m->ddronoff);
    }
  }
}

TEST_F(Ded432_Pattern_Test, FpgaVersionFromRegisters200To203OnFourModels) {
  // Four different bytes, 0x21 to 0x24, so that a wrong register or a swapped order shows up.
  for (int i = 0; i < 4; ++i) camera.fpga[200 + i] = static_cast<uint8_t>(0x21 + i);
  const std::set<std::string> answering = {"DOR268I", "DED432", "VOR342", "VEZ183A"};
  for (const auto& name : kModels) {
    SCOPED_TRACE(name);
    auto m = model(name);
    // Filled with 9 so that the zeros expected from a model without a version are known to be
    // written by the call.
    uint8_t v[4] = {9, 9, 9, 9};
    const bool has = answering.count(name) != 0;
    EXPECT_EQ(m->GetFPGAVersion(handle, 0, v), has ? 0u : kFail);
    EXPECT_EQ(std::vector<uint8_t>(v, v + 4),
              has ? (std::vector<uint8_t>{0x21, 0x22, 0x23, 0x24}) : std::vector<uint8_t>(4, 0));
    // Filled again because the first call has overwritten the array. Index 1 must fail on all
    // models, also on the four that answer index 0, and must clear the output too.
    std::memset(v, 9, 4);
    EXPECT_EQ(m->GetFPGAVersion(handle, 1, v), kFail);
    EXPECT_EQ(std::vector<uint8_t>(v, v + 4), std::vector<uint8_t>(4, 0));
  }
}

TEST_F(Ded432_Pattern_Test, PixelReAlignmentMovesTheGpsHeaderOnlyOverPcie) {
  // A frame whose bytes 0-3 are 0, 0, 0, 7 and whose bytes from 4 on count 1, 2, 3 ...
  std::vector<uint8_t> frame(1024);
  frame[3] = 7;
  for (size_t i = 4; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i - 3);
  // The link kind sits in the global slot table that other tests use as well, so it is saved here
  // and put back at the end.
  const int32_t usb_link = cydev[0].linkKind;
  // Runs the realignment once on a fresh model and a fresh copy of the frame, and returns the
  // copy. The log is emptied after construction, so the lines left in it come from the realignment
  // alone.
  auto run = [&](const std::string& name, uint8_t gps, int32_t link) {
    auto m = model(name);
    log.clear();  // the construction's lines
    m->isGPSOn = gps;
    {
      // The lock covers just this store and is released before PixelReAlignment is called.
      std::scoped_lock lock(cydevMutex);
      cydev[0].linkKind = link;
    }
    std::vector<uint8_t> f = frame;
    auto* realign = dynamic_cast<HVX5IIIBASE*>(m.get());
    realign->PixelReAlignment(handle, f.data(), 32, 16, 16, 0);
    return f;
  };
  std::vector<uint8_t> moved = frame;
  // The expected result: 512 bytes move 4 places to the front, dropping the first four. The ranges
  // overlap, so memcpy would not do. Old bytes 512 to 515 end up at 508 to 511 and also stay where
  // they were.
  std::memmove(moved.data(), frame.data() + 4, 512);
  EXPECT_EQ(run("DOR268I", 1, 5), moved);
  EXPECT_EQ(moved[0], 1);
  EXPECT_EQ(moved[512], frame[512]) << "bytes 512-515 keep their values";
  // The line shows the first 18 bytes as they were before the move, still starting with 0 0 0 7,
  // so logging has to come before the shift.
  EXPECT_TRUE(log.has("HVXCCD|DOR268I|PixelReAlignment|GPS|0 0 0 7 1 2 3 4 5 6 7 8 9 10 11 12 13 14"));
  EXPECT_EQ(run("DOR268I", 0, 5), frame) << "without GPS only logged";
  log.clear();
  // On the fixture's own link neither the frame nor the log may change, even with GPS on.
  EXPECT_EQ(run("DOR268I", 1, usb_link), frame) << "over USB nothing";
  EXPECT_TRUE(log.lines().empty());
  // The others: the base's log line, or nothing at all.
  for (const auto& name : kModels) {
    if (name == "DOR268I") continue;
    SCOPED_TRACE(name);
    log.clear();
    EXPECT_EQ(run(name, 1, 5), frame);
    // These four models write the base's single log line and the remaining ones write none. The
    // frame stays untouched in both groups, though GPS is on and the link is the one that makes
    // DOR268I move its bytes.
    const bool logs = name == "DED432" || name == "ROV533O" || name == "HVX5III485" || name == "ROD5ORI415";
    EXPECT_EQ(log.has("HVXCCD|HVX5IIIBASE.H|PixelReAlignment"), logs);
    EXPECT_EQ(log.lines().size(), logs ? 1u : 0u);
  }
  std::scoped_lock lock(cydevMutex);
  cydev[0].linkKind = usb_link;
}

}  // namespace
