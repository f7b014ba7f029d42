// The sensor bases of the 6056 x 4084 and 7400 x 4956 DDR cameras over the simulated camera:
// construction and the twin table, every replayed sensor write with its FPGA pair, the
// offset codes, gains by mode, the initialisation's sequences (the start-up table's unknown
// rows left out) and its setters stopping at the first failure, the readout windows, short
// and long exposures in both modes, the 7400 x 4956 camera's exposure-count thread, single
// frames out of the DDR memory, and the model classes on the bases.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "Hvx_Sensor_Test.h"
#include "sdk/hvxccd/src/CMOSDLL.h"
#include "sdk/hvxccd/src/DOD367E.h"
#include "sdk/hvxccd/src/HVX5III128BASE.h"
#include "sdk/hvxccd/src/HVX5III367BASE.h"
#include "sdk/hvxccd/src/HVX5IIICOMMON.h"
#include "sdk/hvxccd/src/hvxccd_internal.h"
#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

using namespace hvx_sensor_test;
using Sim::SimHvxCamera;
using Bytes = std::vector<uint8_t>;

// The result of a refused or failed call. Success is 0, so an answer such as the Bayer format of
// control 20 is neither of the two.
constexpr uint32_t F = 0xFFFFFFFF;
constexpr uint16_t k2 = 2;  // the sensor's addressing form

// A sensor register and its replay pair.
Writes replayed(uint16_t reg, uint32_t value, uint16_t pair) {
  // Pair n takes two FPGA registers, 160 + 2n for the sensor address and 161 + 2n for the value.
  // Pair 13, for example, is registers 186 and 187. The sensor write comes first, and the tests
  // that compare whole logs depend on that order.
  return {sensor(k2, reg, value), fpga(160 + 2 * pair, reg), fpga(161 + 2 * pair, value)};
}
// A 16-bit code low byte first, with the pairs from `pair` on.
Writes replayed16(uint16_t reg, uint32_t value, uint16_t pair) {
  // The shift binds before the mask, so the second byte is (value >> 8) & 0xFF. With register 6,
  // value 0x1234 and pair 13, register 6 gets 0x34 through pair 13 and register 7 gets 0x12
  // through pair 14.
  return join({replayed(reg, value & 0xFF, pair), replayed(reg + 1, value >> 8 & 0xFF, pair + 1)});
}

// The model's side: the controls it offers, the setters it is asked for in order, and one
// that fails.
template <typename Base>
class Model : public Sized<Base> {
 public:
  // Control ids that IsChipHasFunction answers with 0; an id outside the set is refused with F. A
  // test may insert more before it initialises.
  std::set<int> controls{2, 3, 4, 6, 7, 8, 9, 10, 12, 18, 21, 22, 24};
  std::vector<std::string> calls;
  std::string failing;

  // The name is stored before the comparison, so a failing setter is still the last entry in
  // `calls`. The names are compared exactly with `failing`.
  bool note(const std::string& name) {
    calls.push_back(name);
    return name == failing;
  }
  uint32_t IsChipHasFunction(CONTROL_ID id) override { return controls.count(id) ? 0 : F; }
  // When the setter is chosen to fail, the base is not entered, so it sends nothing and changes no
  // field. The other setters below follow the same pattern. Calls the base makes to its own
  // virtual setters come through here too, which is why one initialisation can list a setter
  // several times.
  uint32_t SetChipSpeed(hvxccd_handle* h, uint32_t v) override { return note("Speed") ? F : Base::SetChipSpeed(h, v); }
  uint32_t SetChipResolution(hvxccd_handle* h, uint32_t x, uint32_t y, uint32_t w, uint32_t ht) override {
    return note("Resolution") ? F : Base::SetChipResolution(h, x, y, w, ht);
  }
  uint32_t SetChipUSBTraffic(hvxccd_handle* h, uint32_t v) override {
    return note("Traffic") ? F : Base::SetChipUSBTraffic(h, v);
  }
  uint32_t SetChipOffset(hvxccd_handle* h, double v) override { return note("Offset") ? F : Base::SetChipOffset(h, v); }
  uint32_t SetChipBitsMode(hvxccd_handle* h, uint32_t v) override { return note("Bits") ? F : Base::SetChipBitsMode(h, v); }
  uint32_t SetChipExposeTime(hvxccd_handle* h, double v) override {
    return note("Exposure") ? F : Base::SetChipExposeTime(h, v);
  }
  uint32_t SetChipWBRed(hvxccd_handle* h, double v) override { return note("Red") ? F : Base::SetChipWBRed(h, v); }
  uint32_t SetChipWBGreen(hvxccd_handle* h, double v) override { return note("Green") ? F : Base::SetChipWBGreen(h, v); }
  uint32_t SetChipWBBlue(hvxccd_handle* h, double v) override { return note("Blue") ? F : Base::SetChipWBBlue(h, v); }
  uint32_t SetChipCoolPWM(hvxccd_handle* h, double v) override { return note("CoolPWM") ? F : Base::SetChipCoolPWM(h, v); }
};

template <typename Base>
class Twin : public Hvx_Family_Test<Model<Base>> {
 protected:
  using Fixture = Hvx_Family_Test<Model<Base>>;
  Twin() : Fixture(0xC128) { this->short_idle_waits(); }
  void SetUp() override {
    Fixture::SetUp();
    // Default to the fast link, because a USB 2 link adds a constant to the line length hmax. The
    // live exposure test turns this off to check that constant.
    this->cam->is_superspeed = 1;
  }
  void TearDown() override {
    // An exposure counter reads the simulated camera: it ends before the camera goes.
    if (this->cam) this->cam->CancelExposing(this->handle);
    Fixture::TearDown();
  }
  // Initialised in `live` or single-frame mode at `bits`, its log cleared.
  void init(bool live, uint32_t bits = 16) {
    // Mode and bit depth are set before InitChipRegs so that it runs with them. The logs are
    // cleared afterwards so that later comparisons see only what the test itself causes.
    this->cam->streammode = live ? 1 : 0;
    this->cam->cambits = bits;
    ASSERT_EQ(this->cam->InitChipRegs(this->handle), 0u);
    this->cam->calls.clear();
    this->camera.clear_log();
    this->log.clear();
  }
};

using Hvx128 = Twin<HVX5III128BASE>;
using Hvx367 = Twin<HVX5III367BASE>;

TEST(HvxTwins_Construction, EachTwinReportsItsSensorRangesAndControls) {
  Log_Lines log;
  // The expected values for one base. `make` is a function because the two rows build different
  // types behind one common pointer.
  struct Case {
    std::function<std::unique_ptr<Twin_Ddr_Sensor>()> make;
    uint32_t w, h;
    double pixel, live_gain_max, offset_max;
    uint32_t extra;
  };
  const Case cases[] = {
      {[] { return std::make_unique<HVX5III128BASE>(); }, 6036, 4036, 5.97, 255, 200, 24000},
      {[] { return std::make_unique<HVX5III367BASE>(); }, 7380, 4908, 4.88, 64, 255, 35781},
  };
  for (const Case& c : cases) {
    const auto t = c.make();
    SCOPED_TRACE(c.w);
    EXPECT_EQ(std::vector<uint32_t>({t->ccdimagew, t->ccdimageh, t->camx, t->camy}),
              std::vector<uint32_t>({c.w, c.h, c.w, c.h}));
    // The chip size comes from the effective area and the pixel size in micrometres: 6036 x 5.97 /
    // 1000 = 36.03 mm for the first camera. Initialisation later replaces it with the size of the
    // full area.
    EXPECT_DOUBLE_EQ(t->ccdchipw, c.w * c.pixel / 1000);
    EXPECT_DOUBLE_EQ(t->ccdchiph, c.h * c.pixel / 1000);
    EXPECT_EQ(std::vector<uint32_t>({t->usbep, t->cambits, t->camchannels, t->usbtraffic, t->usbspeed}),
              std::vector<uint32_t>({0x81, 16, 1, 0, 0}));
    EXPECT_EQ(t->camtime, 20000);
    EXPECT_EQ(t->flagquit.load(), 1);
    EXPECT_EQ(t->GetExtraControlValue(), c.extra);
    struct Range {
      int id;
      double min, max, step;
    };
    // Limits in single-frame mode. Only the top of control 7 differs between the cameras, 200
    // against 255.
    for (const Range& r : {Range{0, -1, 1, 0.1}, Range{2, 1, 4027, 1}, Range{5, 0, 2, 0.1}, Range{6, 1, 4027, 1},
                           Range{7, 0, c.offset_max, 1}, Range{8, 1, 3.6e9, 1}, Range{10, 8, 16, 8},
                           Range{12, 0, 60, 1}, Range{14, -50, 50, 0.5}, Range{16, 0, 255, 1}, Range{44, 0, 9, 1}}) {
      double min = 0, max = 0, step = 0;
      ASSERT_EQ(t->GetControlMinMaxStepValue(static_cast<CONTROL_ID>(r.id), &min, &max, &step), 0u) << r.id;
      EXPECT_EQ(std::vector<double>({min, max, step}), std::vector<double>({r.min, r.max, r.step})) << r.id;
    }
    // The gain range depends on the stream mode, so it is asked for again in live mode, where the
    // top falls from 4027 to 255 or 64.
    t->streammode = 1;
    double min = 0, max = 0, step = 0;
    ASSERT_EQ(t->GetControlMinMaxStepValue(CONTROL_GAIN, &min, &max, &step), 0u);
    EXPECT_EQ(max, c.live_gain_max) << "live gain";
    EXPECT_EQ(t->GetControlMinMaxStepValue(CONTROL_AMPV, &min, &max, &step), F);
  }
  EXPECT_TRUE(log.has("HVXCCD|HVX5III128BASE|HVX5III128BASE|"));
  EXPECT_TRUE(log.has("HVXCCD|HVX5III367BASE|GetControlMinMaxStepValue|GetControlMinMaxStepValue"));

  // The control list of the 6056 x 4084 base and of the 7400 x 4956 model are the same.
  HVX5III128BASE b128;
  DOD367E model;
  for (int id = 0; id < 70; ++id) {
    // An offered control answers 0 and the rest answer F: 8 is in the set, 9 is not. Control 20 is
    // the exception, since it answers the camera's Bayer format, and is compared with each
    // object's own field below.
    const auto want = id == 20 ? 4u : std::set<int>{0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 12, 14, 15, 16,
                                                    18, 21, 22, 34, 35, 37, 42, 48, 51, 52, 57, 58, 59}.count(id)
                                          ? 0u
                                          : F;
    EXPECT_EQ(b128.IsChipHasFunction(static_cast<CONTROL_ID>(id)), id == 20 ? b128.debayerformat : want) << id;
    EXPECT_EQ(model.IsChipHasFunction(static_cast<CONTROL_ID>(id)), id == 20 ? model.debayerformat : want) << id;
  }
  EXPECT_TRUE(log.has("HVXCCD|DOD367E|IsChipHasFunction|IsChipHasFunction"));
}

TEST(HvxTwins_Construction, TheModelsAndTheGenericCameraAreBuiltOnTheirBases) {
  // The models of types 4043/4068, 4053/4074 are made on the twins.
  const auto dod = new_DOD367E();
  // The factories return a base pointer, so the cast is what proves which class was really made.
  EXPECT_NE(dynamic_cast<DOD367E*>(dod.get()), nullptr);
  const auto ziv = new_ZIV128O();
  EXPECT_NE(dynamic_cast<HVX5III128BASE*>(ziv.get()), nullptr);
  EXPECT_EQ(ziv->ccdimagew, 6036u);
  // The generic camera of type 4046.
  HVX5IIICOMMON common;
  EXPECT_EQ(std::vector<uint32_t>({common.camx, common.camy, common.ccdimagew, common.ccdimageh}),
            std::vector<uint32_t>({4144, 3064, 4144, 3064}));
  // 4144 columns x 3.8 micrometres / 1000 = 15.7472 mm, and 3064 rows give 11.6432 mm.
  EXPECT_DOUBLE_EQ(common.ccdchipw, 15.7472);
  EXPECT_DOUBLE_EQ(common.ccdchiph, 11.6432);
  EXPECT_EQ(std::vector<double>({common.camtime, common.camgain, common.camoffset, common.ccdpixelw}),
            std::vector<double>({20000, 30, 255, 3.8}));
  EXPECT_EQ(std::vector<uint32_t>({common.usbep, common.cambits, common.camchannels, common.usbtraffic,
                                   common.usbspeed, common.streammode, common.debayerformat,
                                   common.updateskipframes, common.flagquit.load()}),
            std::vector<uint32_t>({0x81, 16, 1, 50, 0, 0, 4, 1, 1}));
}

// The cases together cover pairs 0 to 19 without overlap: 0 to 2 and 19 fixed, 3 and 4 offset, 5
// and 6 red, 7 to 10 green, 11 and 12 blue, 13 and 14 shutter, 15 to 18 window. A setter using
// another's pair would overwrite the value held there for replay.
TEST_F(Hvx128, EveryReplayedWriteFillsItsFpgaPair) {
  struct Case {
    const char* name;
    std::function<void()> write;
    Writes expected;
  };
  // In the window case the start goes to registers 8 and 9 and the size to 10 and 11: 4134 is
  // 0x1026, so register 10 gets 0x26 and register 11 gets 0x10. Green is sent twice because its
  // two sites have separate registers. An offset of 250 is held to 200.
  const Case cases[] = {
      {"shutter line", [&] { cam->WriteSHR(handle, 0x1234); }, replayed16(6, 0x1234, 13)},
      {"window", [&] { cam->SetCMOSCrop(handle, 0x102, 4134); }, join({replayed16(8, 0x102, 15), replayed16(10, 4134, 17)})},
      {"red gain", [&] { cam->WriteCMOSAnalogGainRed(handle, 0x345); }, replayed16(34, 0x345, 5)},
      {"green gain, both sites", [&] { cam->WriteCMOSAnalogGainGreen(handle, 0x456); },
       join({replayed16(36, 0x456, 7), replayed16(40, 0x456, 9)})},
      {"blue gain", [&] { cam->WriteCMOSAnalogGainBlue(handle, 4027); }, replayed16(38, 4027, 11)},
      {"offset past its top", [&] { cam->SetChipOffset(handle, 250); }, join({replayed(22, 200, 3), replayed(23, 0, 4)})},
      {"fixed pairs", [&] { cam->InitReplayPairs(handle); },
       {fpga(160, 0), fpga(161, 4), fpga(162, 1), fpga(163, 2), fpga(164, 1), fpga(165, 2), fpga(198, 1), fpga(199, 2)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty log, so the comparison is exact: an extra, missing or
    // reordered write fails it.
    camera.clear_log();
    c.write();
    EXPECT_EQ(camera.writes(), c.expected);
  }
  // The log prints the gain in decimal: 0x345 is 837.
  EXPECT_TRUE(log.has("HVXCCD|HVX5III128BASE|WriteCMOSAnalogGainRed| WriteCMOSAnalogGainRed   837"));
}

TEST_F(Hvx367, TheOffsetSpreadsOverItsCodeAndTheChamberSensorsAreAbsent) {
  camera.clear_log();
  // This camera scales the offset range 0 to 255 onto the codes 0 to 2047, unlike the other base,
  // which sends the offset unscaled. The top, 2047 or 0x7FF, splits into 0xFF and 7.
  ASSERT_EQ(cam->SetChipOffset(handle, 255), 0u);
  EXPECT_EQ(camera.writes(), join({replayed(22, 0xFF, 3), replayed(23, 7, 4)}));
  camera.clear_log();
  // 100 x 2047 / 255 is 802.7, and the fraction is dropped. 802 is 0x322, sent as 0x22 and then 3.
  ASSERT_EQ(cam->SetChipOffset(handle, 100), 0u);
  EXPECT_EQ(camera.writes(), join({replayed(22, 802 & 0xFF, 3), replayed(23, 802 >> 8, 4)}));
  // Without sensors (the model does not offer control 62): -1 and 0.
  cam->controls.insert(62);
  init(false);
  EXPECT_EQ(cam->hasHumiditySensor, 0);
  // Start from values other than 0, so that the check below proves the failing calls overwrite
  // their outputs.
  double humidity = 5, pressure = 5;
  EXPECT_EQ(cam->GetHumidity(handle, &humidity), F);
  EXPECT_EQ(cam->GetPressure(handle, &pressure), F);
  EXPECT_EQ(std::vector<double>({humidity, pressure}), std::vector<double>({0.0, 0.0}));
  // Humidity and pressure both log this same line, so one call of each makes two.
  EXPECT_EQ(log.count("HVXCCD|HVX5III367BASE|GetChipHumidity|no sensor"), 2u);
}

TEST_F(Hvx128, GainsByMode) {
  cam->streammode = 0;
  camera.clear_log();
  // In single-frame mode the gain goes into the sensor's red, green and blue registers, and the
  // FPGA gains 18 to 21 are set to 1. The three colour fields follow the gain.
  ASSERT_EQ(cam->SetChipGain(handle, 20), 0u);
  EXPECT_EQ(camera.writes(), join({replayed16(34, 20, 5), replayed16(36, 20, 7), replayed16(40, 20, 9),
                                   replayed16(38, 20, 11), {fpga(18, 1), fpga(19, 1), fpga(20, 1), fpga(21, 1)}}));
  EXPECT_EQ(std::vector<double>({cam->camred2green, cam->camgreen, cam->camblue2green, cam->camgain}),
            std::vector<double>({20, 20, 20, 20}));
  cam->streammode = 1;
  camera.clear_log();
  // In live mode the gain is applied by the FPGA instead. No sensor register is written, and the
  // colour fields keep the 20 from before.
  ASSERT_EQ(cam->SetChipGain(handle, 30), 0u);
  EXPECT_EQ(only(camera.writes(), Write::To::sensor), Writes{}) << "the colour gains stay";
  EXPECT_TRUE(in_order(camera.writes(), {fpga(18, 30)}));
  EXPECT_EQ(cam->camred2green, 20);
  // Traffic is for live mode only.
  cam->streammode = 0;
  // The call succeeds but the value is not taken, so a caller cannot tell from the result that it
  // had no effect.
  ASSERT_EQ(cam->SetChipUSBTraffic(handle, 40), 0u);
  EXPECT_EQ(cam->usbtraffic, 0u);
}

TEST_F(Hvx128, InitialisationRunsResetGeometrySequencesThenTheSettings) {
  cam->streammode = 0;
  cam->cambits = 16;
  ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  // Initialisation moves the image size from the effective area to the full 6056 x 4084. The
  // effective area lies inside it from column 4 and row 48, and 48 + 4036 reaches exactly the last
  // row, 4084.
  EXPECT_EQ(std::vector<uint32_t>({cam->ccdimagew, cam->ccdimageh, cam->onlyStartX, cam->onlyStartY, cam->onlySizeX,
                                   cam->onlySizeY, cam->overScanStartX, cam->overScanSizeY}),
            std::vector<uint32_t>({6056, 4084, 4, 48, 6036, 4036, 6046, 4000}));
  EXPECT_EQ(std::vector<double>({cam->ccdchipw, cam->ccdchiph, cam->camgain, cam->camoffset}),
            std::vector<double>({36.15, 24.38, 2000, 30}));
  // Setters reached from inside other calls are listed too, so this pins the whole order. Exposure
  // and offset come more than once, and a change in the order of settings shows up here.
  EXPECT_EQ(cam->calls, (std::vector<std::string>{"Offset", "Speed", "Resolution", "Exposure", "Traffic", "Exposure", "Offset", "Bits", "Exposure", "Red", "Green", "Blue", "CoolPWM"}));
  const Writes w = camera.writes();
  // The start-up table's known rows, its unknown ones left out.
  const Writes table = {sensor(k2, 0, 4),   sensor(k2, 1, 2),   sensor(k2, 30, 72),  sensor(k2, 69, 7),
                        sensor(k2, 70, 98), sensor(k2, 71, 0),  sensor(k2, 72, 111), sensor(k2, 100, 174),
                        sensor(k2, 101, 0), sensor(k2, 104, 0), sensor(k2, 105, 8),  sensor(k2, 108, 49),
                        sensor(k2, 159, 64), sensor(k2, 162, 2), sensor(k2, 248, 16)};
  // Writes given with two register numbers span a range of registers, high byte first. The list
  // leaves out writes such as the offset's, so it fixes the order of the steps and not the full
  // log. The line and frame lengths are sent twice with different values, and the sensor table
  // must come after the second set.
  EXPECT_TRUE(in_order(w, join({{fpga(50, 51, 4080), fpga(52, 53, 58), fpga(56, 57, 1), fpga(54, 1), fpga(54, 0),
                                 sensor(k2, 0, 0), fpga(35, 0), fpga(30, 1), fpga(31, 0), fpga(32, 33, 60000),
                                 fpga(41, 44, 0xFFFFFFFF), fpga(11, 2), fpga(0, 0), fpga(0, 1), fpga(26, 29, 1840),
                                 fpga(22, 25, 4088), fpga(45, 46, 4084), fpga(47, 48, 757), fpga(36, 0), fpga(11, 2),
                                 fpga(22, 25, 5000), fpga(26, 29, 2250), fpga(45, 46, 4956), fpga(47, 48, 925)},
                                table,
                                {sensor(k2, 1, 2), sensor(k2, 26, 7), fpga(35, 1), fpga(31, 0), fpga(32, 33, 60000)}})));
  // A row without a known value must be skipped altogether. Sending it as 0 would program a
  // register with a made-up setting.
  for (uint16_t reg : {73, 88, 109, 124, 163, 177}) EXPECT_EQ(count(w, sensor(k2, reg, 0)), 0u) << reg;
  // Of the 68 rows 47 have no known value, which leaves 21 to send. Filling in a row means
  // changing these counts as well.
  EXPECT_EQ(kTwinSensorTable.size(), 68u);
  EXPECT_EQ(std::count_if(kTwinSensorTable.begin(), kTwinSensorTable.end(), [](const Twin_Sensor_Row& r) { return !r.value.known; }),
            47);
  // The first failing setter ends it with its result.
  cam->failing = "Bits";
  cam->calls.clear();
  log.clear();
  EXPECT_EQ(cam->InitChipRegs(handle), F);
  EXPECT_EQ(cam->calls.back(), "Bits");
  EXPECT_TRUE(log.has("HVXCCD|HVX5III128BASE|InitChipRegs|InitChipRegs SetChipBitsMode error"));
}

TEST_F(Hvx128, SingleExposuresSendTheShutterAndFrameCountOnlyWhenTheyChange) {
  init(false);
  cam->camtime = 20000;
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  // One line lasts 1840 x 0.02667 = 49.07 microseconds, so 20000 microseconds are 407.6 lines. The
  // shutter line is 4256 - 407.6, cut to 3848.
  EXPECT_EQ(std::vector<uint32_t>({cam->hmax, cam->vmax, cam->shr, cam->sleepframes}),
            std::vector<uint32_t>({1840, 4256, 3848, 1}));
  // The shutter and frame count go out before the sequencer is restarted through register 35.
  // Registers 37 and 38 hold one more than the frame count, here 2.
  EXPECT_EQ(camera.writes(), join({{fpga(54, 0), sensor(k2, 0, 0)}, replayed16(6, 3848, 13),
                                   {fpga(8, 0), fpga(56, 57, 1), fpga(37, 38, 2), fpga(36, 1), fpga(55, 2), fpga(35, 1),
                                    fpga(35, 0), fpga(26, 29, 1840), fpga(22, 25, 4256), fpga(1, 1), fpga(1, 0),
                                    fpga(35, 1)}}));
  EXPECT_EQ(cam->singleframestate.load(), 1);
  // Unchanged: the shutter and frame count are not sent again.
  camera.clear_log();
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  EXPECT_EQ(camera.writes(), (Writes{fpga(35, 1), fpga(35, 0), fpga(26, 29, 1840), fpga(22, 25, 4256), fpga(1, 1),
                                     fpga(1, 0), fpga(35, 1)}));
  // Longer than a frame: the FPGA counts the frame periods.
  struct Case {
    double us;
    uint32_t sleepframes;
  };
  // A frame of 4256 lines lasts about 208828 microseconds. One second is 4.79 frames and counts 4,
  // while 220000 microseconds is 1.05 frames and counts 2. In both the shutter line stays at 1 and
  // registers 54 and 8 switch to 1.
  for (const Case& c : {Case{1e6, 4}, Case{220000, 2}}) {
    cam->camtime = c.us;
    camera.clear_log();
    ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
    EXPECT_EQ(cam->shr, 1u);
    EXPECT_EQ(cam->sleepframes, c.sleepframes) << c.us;
    EXPECT_TRUE(in_order(camera.writes(), join({{fpga(35, 0)}, replayed16(6, 1, 13),
                                                {fpga(56, 57, c.sleepframes), fpga(54, 1), fpga(8, 1),
                                                 fpga(37, 38, c.sleepframes + 1), fpga(36, 1), fpga(55, 2)}})))
        << c.us;
  }
  // A very short one counts one frame.
  cam->camtime = 10;
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  EXPECT_EQ(cam->sleepframes, 1u);
}

TEST_F(Hvx128, LiveExposuresProgramTheSequencerAtOnce) {
  init(true, 8);
  // A USB 2 link at 8 bits adds its constant to the line.
  cam->is_superspeed = 0;
  ASSERT_EQ(cam->SetChipUSBTraffic(handle, 30), 0u);
  // Each traffic step adds 768 to the line: 1840 + 23040 + 9216 = 34096. At 16 bits the USB 2
  // constant doubles to 18432.
  EXPECT_EQ(cam->hmax, 1840u + 30 * 768 + 9216);
  EXPECT_EQ(cam->hmax, 34096u);
  cam->cambits = 16;
  ASSERT_EQ(cam->SetChipExposeTime(handle, 1000), 0u);
  EXPECT_EQ(cam->hmax, 1840u + 30 * 768 + 18432);
  cam->is_superspeed = 1;
  // Back on the fast link with no traffic the line is 1840 again, which the exposure figures below
  // depend on.
  ASSERT_EQ(cam->SetChipUSBTraffic(handle, 0), 0u);
  // The whole effective sensor.
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 6036, 4036), 0u);
  // In live mode the region's start is moved by the effective area's origin, so 0, 0 becomes 4,
  // 48. Single frames keep the start as given.
  EXPECT_EQ(std::vector<uint32_t>({cam->chipoutputsizex, cam->chipoutputsizey, cam->vmax_ref, cam->roixstart,
                                   cam->roiystart}),
            std::vector<uint32_t>({6056, 4084, 4178, 4, 48}));
  // Short: the shutter line in the frame; long: the FPGA counts frames.
  camera.clear_log();
  ASSERT_EQ(cam->SetChipExposeTime(handle, 20000), 0u);
  // The same sum as for single frames but with the live frame of 4178 lines: 4178 - 407.6 is cut
  // to 3770.
  const uint32_t shr = static_cast<uint32_t>(4178 - 20000 / 1840.0 / 0.02666666666666667);
  EXPECT_EQ(cam->shr, shr);
  EXPECT_EQ(camera.writes(), join({{fpga(54, 0), sensor(k2, 0, 0)}, replayed16(6, shr, 13),
                                   {fpga(56, 57, 1), fpga(8, 0), fpga(35, 0), fpga(26, 29, 1840), fpga(22, 25, 4178)},
                                   replayed16(8, 0, 15), replayed16(10, 4084, 17), {fpga(35, 1)}}));
  camera.clear_log();
  ASSERT_EQ(cam->SetChipExposeTime(handle, 3e6), 0u);
  // A live frame lasts about 205000 microseconds, so three seconds are 14.6 frames, cut to 14.
  EXPECT_EQ(cam->sleepframes, static_cast<uint32_t>(3e6 / (4178.0 * 1840 * 0.02666666666666667)));
  EXPECT_TRUE(in_order(camera.writes(), join({replayed16(6, 1, 13), {fpga(35, 0), fpga(56, 57, cam->sleepframes),
                                                                     fpga(54, 1), fpga(8, 1), fpga(26, 29, 1840)}})));
  // A region leaving the sensor changes nothing.
  EXPECT_EQ(cam->SetChipResolution(handle, 1, 0, 6036, 4036), F);
  EXPECT_EQ(cam->unbinningx, 0u);
}

TEST_F(Hvx128, BinModesFallBackToOneByOne) {
  init(false);
  ASSERT_EQ(cam->SetChipBinMode(handle, 2, 2), 0u);
  // The geometry is divided by the bins: 6046 / 2 = 3023, 6036 / 2 = 3018 and 4036 / 2 = 2018.
  EXPECT_EQ(std::vector<uint32_t>({cam->camxbin, cam->camybin, cam->overScanStartX, cam->onlySizeX, cam->onlySizeY}),
            std::vector<uint32_t>({2, 2, 3023, 3018, 2018}));
  // Unequal bins are accepted with 0 but set 1 x 1, so a caller must read the bins back to know
  // what is in force.
  EXPECT_EQ(cam->SetChipBinMode(handle, 2, 3), 0u);
  EXPECT_EQ(std::vector<uint32_t>({cam->camxbin, cam->camybin}), std::vector<uint32_t>({1, 1}));
  // A mode the model does not offer keeps the bins and answers the list's refusal.
  ASSERT_EQ(cam->SetChipBinMode(handle, 4, 4), 0u);
  // 4 x 4 was set just before so that keeping the bins can be told apart from falling back to 1 x
  // 1.
  EXPECT_EQ(cam->SetChipBinMode(handle, 3, 3), F);
  EXPECT_EQ(cam->camxbin, 4u);
  EXPECT_TRUE(log.has("HVXCCD|HVX5III128BASE|SetChipBinMode|IsChipHasFunction(CAM_BIN3X3MODE) ?"));
}

TEST_F(Hvx367, TheSingleReadoutIsTheSensorsLines) {
  init(false);
  // A region of 64 x 16 does not shrink the readout: the sensor window and the FPGA line count
  // stay at the full 4956, and the region is cut out afterwards.
  ASSERT_EQ(cam->SetChipResolution(handle, 10, 20, 64, 16), 0u);
  EXPECT_EQ(std::vector<uint32_t>({cam->chipoutputsizex, cam->chipoutputsizey, cam->vmax_ref, cam->roixstart,
                                   cam->roiystart}),
            std::vector<uint32_t>({7400, 4956, 5050, 10, 20}));
  EXPECT_EQ(camera.sensor_bytes(k2, 10, 2), 4956u);
  EXPECT_EQ(camera.fpga[45] << 8 | camera.fpga[46], 4956);
  EXPECT_EQ(camera.fpga[47] << 8 | camera.fpga[48], 925);
  EXPECT_DOUBLE_EQ(cam->ccdchipw, 7400 * 4.88 / 1000);
  EXPECT_EQ(cam->GetDDRBufferValue(handle), 0.0) << "single frames ask nothing";
  // Only index 0 is answered here. Index 1 is refused with or without a buffer, and a given buffer
  // is cleared to four zeros.
  EXPECT_EQ(cam->GetFPGAVersion(handle, 1, nullptr), F);
  uint8_t version[4] = {9, 9, 9, 9};
  EXPECT_EQ(cam->GetFPGAVersion(handle, 1, version), F);
  EXPECT_EQ(Bytes(version, version + 4), Bytes(4, 0));
  // The version is the four registers from 200 to 203 in order; only the outer two are set, so the
  // middle bytes read 0.
  camera.fpga[200] = 3;
  camera.fpga[203] = 7;
  EXPECT_EQ(cam->GetFPGAVersion(handle, 0, version), 0u);
  EXPECT_EQ(Bytes(version, version + 4), (Bytes{3, 0, 0, 7}));
}

// The DDR level the simulated camera reports to the count thread, each reading noted with its
// (virtual) time.
struct Level_Source {
  std::mutex m;
  std::vector<uint64_t> reads;
  std::atomic<uint32_t> level{0};
  size_t count() {
    std::scoped_lock lock(m);
    return reads.size();
  }
};

TEST_F(Hvx367, TheCountThreadReadsTheDdrLevelUntilTheStopRequestOrAFailedRead) {
  init(false);
  clock.nap_when_sleeping(true);
  // The callback holds its own share of the source, so it stays valid for as long as the camera
  // keeps the callback.
  const auto source = std::make_shared<Level_Source>();
  camera.fill_level = [source, this] {
    std::scoped_lock lock(source->m);
    source->reads.push_back(clock.now_ms());
    return source->level.load();
  };
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  EXPECT_EQ(cydev[0].countThreadRunning.load(), 1) << "raised before the thread starts";
  // The running flag is already up at this point, so the second exposure finds it and leaves the
  // first thread in place.
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u) << "a second start starts none";
  // The three bytes differ, so a wrong byte order in the reading would give another number.
  source->level = 0x0A0B0C;
  // Three readings are needed to have two gaps to measure. The condition answers 0 when it is met.
  ASSERT_TRUE(eventually([&] { return cam->ddrbuffercap.load() == 0x0A0B0C && source->count() >= 3 ? 0u : 1u; }));
  {
    std::scoped_lock lock(source->m);
    for (size_t i = 1; i < source->reads.size(); ++i) EXPECT_GE(source->reads[i] - source->reads[i - 1], 300u);
  }
  // Cancelling has to wait for the thread: once it returns, the flag is down and nothing is left
  // to join.
  ASSERT_EQ(cam->CancelExposing(handle), 0u);
  EXPECT_EQ(cydev[0].countThreadRunning.load(), 0);
  EXPECT_FALSE(cam->exposurethread.joinable());
  // A failed read ends it by itself.
  camera.fill_level = {};
  // Fails a single request 0xBC, the one by which the thread reads the level.
  camera.faults.push_back({.request = 0xBC, .times = 1, .error = LIBUSB_ERROR_PIPE});
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  ASSERT_TRUE(eventually([&] { return cydev[0].countThreadRunning.load() == 0 ? 0u : 1u; }));
  EXPECT_TRUE(log.has("HVXCCD|HVX5III367BASE|ThreadCountExposureTime|HVX5III367BASE vendRXD_Ex ERROR"));
  EXPECT_EQ(cam->flagquit.load(), 0) << "the exposure itself still runs";
  // Disconnect joins it.
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  ASSERT_EQ(cam->DisConnectCamera(handle), 0u);
  // The handle was given up by the disconnect, so the fixture's tear-down must not use it again.
  handle = nullptr;
  EXPECT_EQ(cydev[0].countThreadRunning.load(), 0);
  EXPECT_FALSE(cam->exposurethread.joinable());
  clock.nap_when_sleeping(false);
}

TEST_F(Hvx367, TheModelAnswersAsItsBaseButForItsOwnThree) {
  DOD367E model;
  Sized<HVX5III367BASE> base;
  // Both objects get the same mode and depth, since the ranges depend on the stream mode.
  for (auto* c : std::initializer_list<Twin_Ddr_Sensor*>{&model, &base}) {
    c->streammode = 0;
    c->cambits = 8;
  }
  EXPECT_EQ(model.GetExtraControlValue(), base.GetExtraControlValue());
  EXPECT_EQ(model.ccdimagew, base.ccdimagew);
  log.clear();
  EXPECT_EQ(model.GetDDR(handle), model.ddronoff);
  EXPECT_EQ(model.GetDDRBufferValue(handle), 0.0);
  EXPECT_TRUE(log.has("HVXCCD|DOD367E|GetDDR|GetDDR 0"));
  EXPECT_TRUE(log.has("HVXCCD|DOD367E|GetDDRBufferValue|GetDDRBufferValue 0"));
  double a = 0, b = 0, s = 0, a2 = 0, b2 = 0, s2 = 0;
  // For each id the model and its base must give the same result code, accepted or refused.
  for (int id = 0; id < 70; ++id)
    EXPECT_EQ(model.GetControlMinMaxStepValue(static_cast<CONTROL_ID>(id), &a, &b, &s),
              base.GetControlMinMaxStepValue(static_cast<CONTROL_ID>(id), &a2, &b2, &s2))
        << id;
}

class Hvx367_Big_Buffers : public Hvx367 {
 protected:
  void SetUp() override {
    Hvx367::SetUp();
    // 7400 x 4956 x 2 is 73348800 bytes, plus 65536 for the tail. It is set before the test calls
    // InitImageBuffers.
    cam->memory = 7400u * 4956 * 2 + (64u << 10);  // the readout in 16-bit words, and its tail
  }
};

TEST_F(Hvx367_Big_Buffers, An8BitBinnedFrameConvertsExactlyTheDeliveredSamples) {
  init(false, 8);
  ASSERT_EQ(cam->InitImageBuffers(0), 0u);
  ASSERT_EQ(cam->SetChipBinMode(handle, 2, 2), 0u);
  ASSERT_EQ(cam->SetChipResolution(handle, 50, 40, 32, 8), 0u);
  const uint32_t bytes = 7400u * 4956 * 2;
  ddr_holds_started_units(camera, bytes);
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  uint32_t w = 0, h = 0, bpp = 0, ch = 0;
  // The frame needs 32 x 8 = 256 bytes. The 64 behind it are a guard, filled with 0x5A to show any
  // write past the end.
  Bytes frame(32 * 8 + 64, 0x5A);
  ASSERT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()), 0u);
  EXPECT_EQ(std::vector<uint32_t>({w, h, bpp, ch}), std::vector<uint32_t>({32, 8, 8, 1}));
  // The camera's words most significant byte first, the region at 100, 80 of 64 x 16, summed
  // by 2 x 2 and held to 16 bits, then their high bytes.
  const std::vector<uint16_t> chip = samples_from_camera(ddr_frame(camera, bytes));
  const std::vector<uint16_t> binned =
      hvx_reference::bin(hvx_reference::cut(chip, 7400, 100, 80, 64, 16), 64, 16, 1, 2, 2, false);
  Bytes want;
  // Four samples of 0x1234 add up to 0x48D0 and give 0x48; four of 0x5000 pass 16 bits, are held
  // at 0xFFFF and give 0xFF.
  for (uint16_t v : binned) want.push_back(static_cast<uint8_t>(v >> 8));
  EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 32 * 8), want);
  EXPECT_EQ(Bytes(frame.begin() + 32 * 8, frame.end()), Bytes(64, 0x5A)) << "nothing past the delivered samples";
  EXPECT_EQ(cam->singleframestate.load(), 5);
  ASSERT_EQ(cam->CancelExposing(handle), 0u);

  // Cancelled while it reads: no frame, the buffer as it was.
  camera.stop_stream();
  ddr_holds_started_units(camera, bytes);
  std::atomic<bool> reading{false};
  // Raises the quit flag from within a USB request, so the cancel lands in the middle of the read.
  // `reading` keeps it quiet while the exposure is being started.
  camera.during_request = [this, &reading] {
    if (reading) cam->flagquit = 1;
  };
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  reading = true;
  Bytes untouched(32 * 8, 0x5A);
  EXPECT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, untouched.data()), F);
  EXPECT_EQ(cam->CancelExposing(handle), 0u);
  // The callback refers to the local `reading`, and the tear-down still cancels on the camera, so
  // it must be removed before the test returns.
  camera.during_request = {};
  EXPECT_EQ(untouched, Bytes(32 * 8, 0x5A));
  camera.fill_level = {};
}

class Hvx128_Big_Buffers : public Hvx128 {
 protected:
  void SetUp() override {
    Hvx128::SetUp();
    // Single frames read 4134 rows here, against 4084 in live mode: 6056 x 4134 x 2 is 50071008
    // bytes, plus the 65536 of the tail.
    cam->memory = 6056u * 4134 * 2 + (64u << 10);  // the readout in 16-bit words, and its tail
  }
};

TEST_F(Hvx128_Big_Buffers, A16BitFrameInHostOrderAndTheSequencerStopsAfterTheRead) {
  init(false, 16);
  ASSERT_EQ(cam->InitImageBuffers(0), 0u);
  ASSERT_EQ(cam->SetChipResolution(handle, 30, 7, 40, 6), 0u);
  const uint32_t bytes = 6056u * 4134 * 2;
  ddr_holds_started_units(camera, bytes, 1);
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  // Cleared after the start, so that the last FPGA write checked at the end belongs to the read.
  camera.clear_log();
  uint32_t w = 0, h = 0, bpp = 0, ch = 0;
  // Eight guard words follow the 240 samples of the 40 x 6 region.
  std::vector<uint16_t> frame(40 * 6 + 8, 0x5A5A);
  ASSERT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, reinterpret_cast<uint8_t*>(frame.data())), 0u);
  EXPECT_EQ(std::vector<uint32_t>({w, h, bpp, ch}), std::vector<uint32_t>({40, 6, 16, 1}));
  // The region is cut at 30, 7 of the full readout, with no shift by the effective area's origin.
  const std::vector<uint16_t> want = hvx_reference::cut(samples_from_camera(ddr_frame(camera, bytes)), 6056, 30, 7, 40, 6);
  EXPECT_EQ(std::vector<uint16_t>(frame.begin(), frame.begin() + 40 * 6), want);
  EXPECT_EQ(std::vector<uint16_t>(frame.begin() + 40 * 6, frame.end()), std::vector<uint16_t>(8, 0x5A5A));
  // Register 35 must be the last FPGA write and must be 0; a later write of 1 would leave the
  // sequencer running after the frame.
  EXPECT_EQ(only(camera.writes(), Write::To::fpga).back(), fpga(35, 0));
  camera.fill_level = {};
}

}  // namespace
