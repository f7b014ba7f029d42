// The 4968 x 3378 DDR camera's sensor base over the simulated camera: construction and
// ranges, every shadowed sensor write with its FPGA pair and the limits of gains and black
// level, gains by mode, the initialisation's sequences and its setters stopping at the first
// failure, the readout of each mode, short and long exposures in both modes, the exposure-
// count thread of the camera, single frames out of the DDR memory and live frames.

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "Hvx_Sensor_Test.h"
#include "sdk/hvxccd/src/CMOSDLL.h"
#include "sdk/hvxccd/src/HVX5III165BASE.h"
#include "sdk/hvxccd/src/hvxccd_internal.h"

namespace {

using namespace hvx_sensor_test;
using Sim::SimHvxCamera;
using Bytes = std::vector<uint8_t>;

// The result of a refused or failed SDK call in these tests. Success is 0, so a check against F
// proves the refusal itself and not just any nonzero answer.
constexpr uint32_t F = 0xFFFFFFFF;
constexpr uint16_t k8 = 0x81;  // the sensor's addressing form

// A sensor register and its FPGA shadow pair, for each byte of a 16-bit value low first.
Writes shadowed(uint16_t reg, uint32_t value, uint16_t shadow) {
  // The order is part of the expectation: each sensor byte is followed by its register number and
  // then its value in the FPGA. shadowed(0x05, 300, 186), with 300 = 0x12C, gives sensor 0x05 =
  // 0x2C, FPGA 186 = 0x05, 187 = 0x2C, then sensor 0x06 = 0x01, FPGA 188 = 0x06, 189 = 0x01. Bits
  // above the sixteenth are dropped.
  return {sensor(k8, reg, value & 0xFF),      fpga(shadow, reg),          fpga(shadow + 1, value & 0xFF),
          sensor(k8, reg + 1, value >> 8 & 0xFF), fpga(shadow + 2, reg + 1), fpga(shadow + 3, value >> 8 & 0xFF)};
}

// Keeps the order of the parts and of the writes inside them, because the results are compared
// with the camera's log element by element.
Writes join(std::initializer_list<Writes> parts) {
  Writes out;
  for (const Writes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The model's side: the controls it offers, the setters it is asked for in order, and one
// that fails.
class Model165 : public Sized<HVX5III165BASE> {
 public:
  // IsChipHasFunction answers 0 for the ids in this set and F for others. The initialisation asks
  // it before most of its settings, so emptying the set leaves the sequences and the region.
  std::set<int> controls{2, 3, 4, 6, 7, 8, 9, 10, 12, 18};
  std::vector<std::string> calls;
  std::string failing;

  // The name is recorded before the comparison, so a setter told to fail is still the last entry
  // of `calls`. The failure test reads calls.back() on that ground.
  bool note(const std::string& name) {
    calls.push_back(name);
    return name == failing;
  }
  uint32_t IsChipHasFunction(CONTROL_ID id) override { return controls.count(id) ? 0 : F; }
  // A forced failure returns before the base setter runs, so it neither writes to the camera nor
  // changes a field. Otherwise the base does the real work, and setters it calls in turn come back
  // through these overrides and are recorded too. The overrides below follow the same pattern.
  uint32_t SetChipSpeed(hvxccd_handle* h, uint32_t v) override { return note("Speed") ? F : HVX5III165BASE::SetChipSpeed(h, v); }
  uint32_t SetChipResolution(hvxccd_handle* h, uint32_t x, uint32_t y, uint32_t w, uint32_t ht) override {
    return note("Resolution") ? F : HVX5III165BASE::SetChipResolution(h, x, y, w, ht);
  }
  uint32_t SetChipUSBTraffic(hvxccd_handle* h, uint32_t v) override {
    return note("Traffic") ? F : HVX5III165BASE::SetChipUSBTraffic(h, v);
  }
  uint32_t SetChipGain(hvxccd_handle* h, double v) override { return note("Gain") ? F : HVX5III165BASE::SetChipGain(h, v); }
  uint32_t SetChipOffset(hvxccd_handle* h, double v) override {
    return note("Offset") ? F : HVX5III165BASE::SetChipOffset(h, v);
  }
  uint32_t SetChipBitsMode(hvxccd_handle* h, uint32_t v) override {
    return note("Bits") ? F : HVX5III165BASE::SetChipBitsMode(h, v);
  }
  uint32_t SetChipExposeTime(hvxccd_handle* h, double v) override {
    return note("Exposure") ? F : HVX5III165BASE::SetChipExposeTime(h, v);
  }
  uint32_t SetChipWBRed(hvxccd_handle* h, double v) override { return note("Red") ? F : HVX5III165BASE::SetChipWBRed(h, v); }
  uint32_t SetChipWBGreen(hvxccd_handle* h, double v) override {
    return note("Green") ? F : HVX5III165BASE::SetChipWBGreen(h, v);
  }
  uint32_t SetChipWBBlue(hvxccd_handle* h, double v) override {
    return note("Blue") ? F : HVX5III165BASE::SetChipWBBlue(h, v);
  }
  uint32_t SetChipCoolPWM(hvxccd_handle* h, double v) override {
    return note("CoolPWM") ? F : HVX5III165BASE::SetChipCoolPWM(h, v);
  }
};

// Each test gets the model above on the simulated camera. Tests set `streammode` and `cambits`
// through init() or by hand, call the setters, then compare the camera's request log, the model's
// `calls` and the log lines with what they expect.
class Hvx165 : public Hvx_Family_Test<Model165> {
 protected:
  Hvx165() : Hvx_Family_Test(0xC166) { short_idle_waits(); }
  void SetUp() override {
    Hvx_Family_Test::SetUp();
    cam->camtype = 4041;
    // The timing tests count on lines of 720 clocks. With 0 here the line would grow with
    // `usbtraffic`, as the live exposure test shows.
    cam->is_superspeed = 1;
  }
  void TearDown() override {
    // The exposure counter reads the simulated camera: it ends before the camera goes.
    if (cam) cam->CancelExposing(handle);
    Hvx_Family_Test::TearDown();
  }
  // Initialised in `live` or single-frame mode at `bits`, its log cleared.
  void init(bool live, uint32_t bits = 8) {
    // Mode and bit depth go in first, because InitChipRegs chooses the geometry from the mode and
    // the output depth from the bits.
    cam->streammode = live ? 1 : 0;
    cam->cambits = bits;
    // A fatal assertion in a helper returns from the helper alone: a test whose init() failed goes
    // on, and its later checks fail as well.
    ASSERT_EQ(cam->InitChipRegs(handle), 0u);
    cam->calls.clear();
    camera.clear_log();
    log.clear();
  }
  // Bits are rounded up to whole bytes: 8 bits give (8 + 7) / 8 = 1 byte and 12 bits give 19 / 8 =
  // 2. The whole readout is thus 16,781,904 bytes at 8 bits and 33,563,808 at 12.
  uint32_t chip_bytes() const { return cam->chipoutputsizex * cam->chipoutputsizey * ((cam->chipoutputbits + 7) / 8); }
};

TEST(Hvx165_Construction, SensorControlsAndRanges) {
  Log_Lines log;
  {
    // The object lives in an inner scope so that its destructor has run, and logged, before the
    // two log checks at the end.
    HVX5III165BASE c;
    EXPECT_EQ(c.ccdimagew, 4936u);
    EXPECT_EQ(c.ccdimageh, 3286u);
    EXPECT_EQ(c.camx, 4936u);
    EXPECT_EQ(c.camy, 3286u);
    EXPECT_DOUBLE_EQ(c.ccdchipw, 4936 * 4.8 / 1000);
    EXPECT_EQ(c.usbep, 0x82) << "the transport's";
    EXPECT_EQ(c.usbtraffic, 0u);
    EXPECT_EQ(c.camtime, 20000);
    EXPECT_EQ(c.debayerformat, 4u);
    EXPECT_EQ(c.flagquit.load(), 1);
    EXPECT_EQ(c.GetExtraControlValue(), 10000u);
    // Three channels of two bytes make the factor 6, so the least size is 100,691,424 bytes.
    EXPECT_GE(c.GetChipMemoryLength(), 4968u * 3378 * 6) << "room for the whole readout debayered at 16 bits";
    struct Range {
      int id;
      double min, max, step;
    };
    // These ranges are read in the mode the constructor leaves. The values are compared exactly,
    // which works because both sides come from the same decimal constants without arithmetic.
    for (const Range& r : {Range{0, -1, 1, 0.1}, Range{2, 1, 4020, 1}, Range{3, 1, 4020, 1}, Range{5, 0, 2, 0.1},
                           Range{6, 1, 4020, 1}, Range{7, 0, 2047, 1}, Range{8, 1, 3600000000.0, 1},
                           Range{10, 8, 16, 8}, Range{12, 0, 30, 1}, Range{14, -50, 50, 0.5}, Range{16, 0, 255, 1},
                           Range{18, -50, 50, 0.5}}) {
      double min = 0, max = 0, step = 0;
      ASSERT_EQ(c.GetControlMinMaxStepValue(static_cast<CONTROL_ID>(r.id), &min, &max, &step), 0u) << r.id;
      EXPECT_EQ(std::vector<double>({min, max, step}), std::vector<double>({r.min, r.max, r.step})) << r.id;
    }
    // The gain range depends on the mode at the time of the query. Live gain goes to an FPGA
    // register whose value is held at 255, while single frames use the sensor's wider colour
    // gains.
    c.streammode = 1;
    double min = 0, max = 0, step = 0;
    ASSERT_EQ(c.GetControlMinMaxStepValue(CONTROL_GAIN, &min, &max, &step), 0u);
    EXPECT_EQ(max, 255) << "live gain";
    // An unsupported control is answered with F and leaves a log line, which the next check looks
    // for.
    EXPECT_EQ(c.GetControlMinMaxStepValue(CONTROL_AMPV, &min, &max, &step), F);
    EXPECT_TRUE(log.has("HVXCCD|HVX5III165BASE|GetControlMinMaxStepValue|GetControlMinMaxStepValue"));
  }
  EXPECT_TRUE(log.has("HVXCCD|HVX5III165BASE|HVX5III165BASE| constructor called: ccdimagew x ccdimageh : 4936 x 3286\n\n"));
  EXPECT_TRUE(log.has("HVXCCD|HVX5III165BASE|~HVX5III165BASE|destructor called.\n\n"));
}

TEST_F(Hvx165, EveryShadowedWriteFillsItsFpgaPair) {
  struct Case {
    const char* name;
    std::function<void()> write;
    Writes expected;
  };
  // The limits show in the expected bytes: 3000 is held at 2047 = 0x7FF, sent as 0xFF and 0x07,
  // and 5000 at 4095 = 0xFFF, sent as 0xFF and 0x0F. Green has two sensor registers, 0x34 and
  // 0x38, and both must carry the same value, each with its own FPGA group.
  const Case cases[] = {
      {"shutter line", [&] { cam->WriteSHR(handle, 300); }, shadowed(0x05, 300, 186)},
      {"vertical window", [&] { cam->WriteVerticalWindow(handle, 0x123, 0x456); },
       join({shadowed(0x0B, 0x123, 190), shadowed(0x0D, 0x456, 194)})},
      {"black level", [&] { cam->WriteBlackLevel(handle, 1000); }, shadowed(0x23, 1000, 166)},
      {"black level past 2047", [&] { cam->WriteBlackLevel(handle, 3000); }, shadowed(0x23, 2047, 166)},
      {"red gain past 4095", [&] { cam->WriteRedGain(handle, 5000); }, shadowed(0x32, 4095, 170)},
      {"green gain", [&] { cam->WriteGreenGain(handle, 0x234); },
       join({shadowed(0x34, 0x234, 174), shadowed(0x38, 0x234, 178)})},
      {"blue gain", [&] { cam->WriteBlueGain(handle, 4095); }, shadowed(0x36, 4095, 182)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The log accumulates, and the comparison is with the whole log, so each case has to start
    // from an empty one.
    camera.clear_log();
    c.write();
    EXPECT_EQ(camera.writes(), c.expected);
  }
  // The map of the pairs, and the FPGA's own gain.
  camera.clear_log();
  cam->InitShadowRegisterMap(handle);
  // 300 does not fit the gain's range: it goes out as 255 and not as its low byte, which would be
  // 44.
  cam->WriteFPGAGain(handle, 300);
  EXPECT_EQ(camera.writes(), (Writes{fpga(160, 0), fpga(161, 12), fpga(162, 1), fpga(163, 2), fpga(164, 1), fpga(165, 2),
                                     fpga(198, 1), fpga(199, 2), fpga(18, 255)}));
}

TEST_F(Hvx165, GainsAndBlackLevelByMode) {
  // Single frames take the gain in the colour gains, the FPGA gain at 1.
  cam->streammode = 0;
  camera.clear_log();
  // One call sends four colour registers and then the FPGA gain. Without the final 1, a gain left
  // over from live mode would multiply the colour gains.
  ASSERT_EQ(cam->SetChipGain(handle, 100), 0u);
  EXPECT_EQ(camera.writes(), join({shadowed(0x32, 100, 170), shadowed(0x34, 100, 174), shadowed(0x38, 100, 178),
                                   shadowed(0x36, 100, 182), {fpga(18, 1)}}));
  // A single-frame gain also overwrites the stored white balance: all three colour fields take the
  // value 100.
  EXPECT_EQ(std::vector<double>({cam->camred2green, cam->camgreen, cam->camblue2green, cam->camgain}),
            std::vector<double>({100, 100, 100, 100}));
  // Live: the FPGA gain only.
  cam->streammode = 1;
  camera.clear_log();
  ASSERT_EQ(cam->SetChipGain(handle, 100), 0u);
  EXPECT_EQ(camera.writes(), (Writes{fpga(18, 100)}));
  EXPECT_TRUE(log.has("HVXCCD|HVX5III165BASE|SetChipGain|camgain 100.000000"));
  // White balance and offset through their registers; negative values are held at 0.
  camera.clear_log();
  // The bounds are applied on the way to the registers: 5000 becomes 4095, -3 becomes 0 and 2500.5
  // becomes 2047.
  ASSERT_EQ(cam->SetChipWBRed(handle, 5000), 0u);
  ASSERT_EQ(cam->SetChipWBBlue(handle, -3), 0u);
  ASSERT_EQ(cam->SetChipOffset(handle, 2500.5), 0u);
  EXPECT_EQ(camera.writes(), join({shadowed(0x32, 4095, 170), shadowed(0x36, 0, 182), shadowed(0x23, 2047, 166)}));
  // The field keeps the value asked for, 5000, although the register holds 4095. The offset's log
  // line likewise shows the unbounded 2500.5.
  EXPECT_EQ(cam->camred2green, 5000);
  EXPECT_TRUE(log.has("HVXCCD|HVX5III165BASE|SetChipOffset|camoffset 2500.500000"));
}

// The single-frame area of 4968 x 3378 surrounds the effective one: 4 columns before and 28 after
// it (4 + 4936 + 28), 82 rows above and 10 below (82 + 3286 + 10). The checks then go from the
// fields to the order of the writes and to the order of the setters.
TEST_F(Hvx165, InitialisationRunsResetGeometrySequencesThenTheSettings) {
  cam->streammode = 0;
  cam->cambits = 16;
  camera.clear_log();
  ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  // Single-frame geometry: the whole readout, the effective area inside it.
  EXPECT_EQ(std::vector<uint32_t>({cam->ccdimagew, cam->ccdimageh, cam->onlyStartX, cam->onlyStartY, cam->onlySizeX,
                                   cam->onlySizeY, cam->camx, cam->camy}),
            std::vector<uint32_t>({4968, 3378, 4, 82, 4936, 3286, 4968, 3378}));
  EXPECT_EQ(cam->camoffset, 45) << "reset";
  EXPECT_EQ(cam->camampv, 1);
  EXPECT_EQ(cam->ddronoff, 1);
  const Writes w = camera.writes();
  // Sequence A, then B with the power-on table's known pairs and the setters' writes.
  const Writes sequence_a = join({shadowed(0x05, 1, 186),
                                  {fpga(160, 0), fpga(161, 12), fpga(162, 1), fpga(163, 2), fpga(164, 1), fpga(165, 2),
                                   fpga(198, 1), fpga(199, 2), fpga(50, 51, 3500 - 12), fpga(52, 53, 58),
                                   fpga(56, 57, 1), fpga(54, 1)}});
  // Guards the iterator arithmetic below: a log shorter than the sequence would make begin() +
  // size run past its end.
  ASSERT_GE(w.size(), sequence_a.size());
  EXPECT_EQ(Writes(w.begin(), w.begin() + static_cast<long>(sequence_a.size())), sequence_a);
  // The list names landmarks and leaves out the writes between them, so it fixes their order
  // without fixing the whole log. The offset of 45 set by the reset shows up here as sensor
  // register 0x23.
  EXPECT_TRUE(in_order(w, {fpga(54, 0), fpga(35, 0), fpga(30, 1), fpga(31, 0), fpga(32, 33, 60000),
                           fpga(41, 44, 0xFFFFFFFF), fpga(11, 3), fpga(0, 0), fpga(0, 1), fpga(26, 29, 720),
                           fpga(22, 25, 3500), sensor(k8, 0x06, 0), sensor(k8, 0x3A, 0x03), sensor(k8, 0x01, 0x54),
                           sensor(k8, 0xFE, 0x81), sensor(k8, 0x01, 0x02), sensor(k8, 0x23, 45), fpga(18, 1),
                           sensor(k8, 0x01, 2), fpga(36, 0), fpga(8, 0), fpga(160, 0), fpga(35, 1)}));
  // Of the power-on table nothing is known: none of its 256 rows goes out ahead of the pairs.
  const Writes sensors = only(w, Write::To::sensor);
  // With the FPGA writes filtered out, the sensor's own sequence can be read directly. The bound
  // guards begin() + 5.
  ASSERT_GE(sensors.size(), 5u);
  EXPECT_EQ(Writes(sensors.begin(), sensors.begin() + 5),
            (Writes{sensor(k8, 0x05, 1), sensor(k8, 0x06, 0),                         // sequence A's shutter
                    sensor(k8, 0x06, 0), sensor(k8, 0x07, 0), sensor(k8, 0x08, 0x20)}));  // the first pairs
  EXPECT_EQ(unknown_rows(std::span<const Maker_Row<uint8_t>>(kHvx5iii165DefaultRegisters)), 256u);
  // Then the settings the model offers, in order.
  EXPECT_EQ(cam->calls, (std::vector<std::string>{"Offset", "Gain", "Blue", "Red", "Green",  // sequence B
                                                  "Speed", "Resolution", "Exposure", "Traffic", "Exposure", "Gain",
                                                  "Offset", "Bits", "Exposure", "Exposure", "Red", "Green", "Blue",
                                                  "CoolPWM"}));
  // 16-bit images are read from the sensor at 12 bits, so a pixel still takes two bytes in the
  // readout.
  EXPECT_EQ(cam->chipoutputbits, 12u);
  // With this factor a line of 720 clocks lasts 720 * 0.059988 = 43.19 microseconds, the unit of
  // the exposure tests below.
  EXPECT_EQ(cam->pllratio, 0.059988);

  // Live geometry: the effective area.
  init(true);
  // Live mode reports the effective area as the sensor size, so callers see 4936 x 3286 and region
  // limits are checked against that, although whole lines of 4968 are still read.
  EXPECT_EQ(std::vector<uint32_t>({cam->ccdimagew, cam->ccdimageh, cam->camx, cam->camy}),
            std::vector<uint32_t>({4936, 3286, 4936, 3286}));
  EXPECT_EQ(cam->camgain, 10) << "the live reset";
}

TEST_F(Hvx165, TheFirstFailingSettingEndsTheInitialisation) {
  struct Case {
    const char* failing;
    const char* line;
  };
  // Each case pairs the setter that fails with the log line expected from InitChipRegs itself, so
  // the check also shows which step reported the failure.
  for (const Case& c : {Case{"Speed", "HVXCCD|HVX5III165BASE|InitChipRegs|InitChipRegs SetChipSpeed error"},
                        Case{"Resolution", "HVXCCD|HVX5III165BASE|InitChipRegs|InitChipRegs SetChipResolution error"},
                        Case{"Traffic", "HVXCCD|HVX5III165BASE|InitChipRegs|InitChipRegs SetChipUSBTraffic error"},
                        Case{"Bits", "HVXCCD|HVX5III165BASE|InitChipRegs|InitChipRegs SetChipBitsMode error"},
                        Case{"Exposure", "HVXCCD|HVX5III165BASE|InitChipRegs|InitChipRegs SetChipExposeTime error"},
                        Case{"Green", "HVXCCD|HVX5III165BASE|InitChipRegs|InitChipRegs SetChipWBGreen error"},
                        Case{"CoolPWM", "HVXCCD|HVX5III165BASE|InitChipRegs|SetChipCoolPWM error"}}) {
    SCOPED_TRACE(c.failing);
    cam->failing = c.failing;
    cam->calls.clear();
    // Lines of the previous case must go, or has() could find a match that this run did not
    // produce.
    log.clear();
    EXPECT_EQ(cam->InitChipRegs(handle), F);
    // calls.back() on an empty vector is undefined, so the test stops here if no setter was
    // reached.
    ASSERT_FALSE(cam->calls.empty());
    EXPECT_EQ(cam->calls.back(), c.failing) << "nothing after the failing setter";
    EXPECT_TRUE(log.has(c.line));
  }
  // Without the model's controls only the region is set.
  cam->failing = "";
  // The first five setters belong to sequence B and run whatever the model offers. Exposure
  // follows Resolution even though its control is gone.
  cam->controls.clear();
  cam->calls.clear();
  EXPECT_EQ(cam->InitChipRegs(handle), 0u);
  EXPECT_EQ(cam->calls, (std::vector<std::string>{"Offset", "Gain", "Blue", "Red", "Green", "Resolution", "Exposure"}));
}

TEST_F(Hvx165, EachModeReadsItsReadout) {
  init(false);
  // The whole readout for single frames.
  EXPECT_EQ(cam->chipoutputsizex, 4968u);
  EXPECT_EQ(cam->chipoutputsizey, 3378u);
  // The frame length is the readout's 3378 rows plus 122 lines. Live windows add the same 122 to
  // the region's rows.
  EXPECT_EQ(cam->vmax_ref, 3500u);
  EXPECT_EQ(std::vector<uint32_t>({cam->roixstart, cam->roiystart, cam->roixsize, cam->roiysize}),
            std::vector<uint32_t>({0, 0, 4968, 3378}));
  EXPECT_EQ(cam->psize, 4968u * 3378);
  // The vertical window is the region's rows plus 60: 3286 + 60 = 3346. FPGA 50 and 51 get the
  // frame length less 12: 3500 - 12 = 3488.
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 4936, 3286), 0u);
  EXPECT_TRUE(in_order(camera.writes(), join({shadowed(0x0B, 0, 190), shadowed(0x0D, 3346, 194),
                                              {fpga(50, 51, 3488), fpga(52, 53, 58)}})));
  // With the overscan ignored, region coordinates count from the effective area, so 0, 0 becomes
  // column 4, row 82 of the readout.
  cam->ignoreoverscan = 1;
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 4936, 3286), 0u);
  EXPECT_EQ(cam->roixstart, 4u);
  EXPECT_EQ(cam->roiystart, 82u) << "the effective area";
  // Past the sensor of the mode: refused, nothing changed.
  camera.clear_log();
  // 1 + 4968 is one column too many. In the next call the start 0xFFFFFFFF plus 2 rows would wrap
  // to 1 in 32 bits and look valid, so the bound has to hold without wrapping.
  EXPECT_EQ(cam->SetChipResolution(handle, 1, 0, 4968, 10), F);
  EXPECT_EQ(cam->SetChipResolution(handle, 0, 0xFFFFFFFF, 10, 2), F);
  EXPECT_TRUE(camera.requests.empty());
  EXPECT_EQ(cam->roixsize, 4936u);

  // Live: all columns, the region's rows and the margins.
  init(true);
  // The region is given in binned pixels: column 10 becomes 10 * 2 + 4 = 24, the width 200 and the
  // height 16. The start row is missing from `roiystart`, which stays 82, because in live mode the
  // sensor's vertical window moves to the region and the cut begins at the same row each time.
  cam->camxbin = cam->camybin = 2;
  ASSERT_EQ(cam->SetChipResolution(handle, 10, 20, 100, 8), 0u);
  EXPECT_EQ(cam->chipoutputsizex, 4968u);
  EXPECT_EQ(cam->chipoutputsizey, 16u + 92);
  EXPECT_EQ(std::vector<uint32_t>({cam->roixstart, cam->roiystart, cam->roixsize, cam->roiysize}),
            std::vector<uint32_t>({20 + 4, 82, 200, 16}));
  EXPECT_EQ(cam->vmax_ref, 16u + 122);
  EXPECT_EQ(cam->camx, 100u);
  EXPECT_EQ(std::vector<uint32_t>({cam->overScanStartX, cam->overScanStartY, cam->overScanSizeX, cam->overScanSizeY}),
            std::vector<uint32_t>({4, 66, 4936, 3302}));
  // 2469 * 2 = 4938 columns exceed 4936, though they would fit in the 4968 that are read.
  EXPECT_EQ(cam->SetChipResolution(handle, 0, 0, 2469, 8), F) << "the live sensor is 4936 wide";
}

TEST_F(Hvx165, LiveExposuresShortOrLongInFramePeriods) {
  init(true);
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 10, 64, 16), 0u);
  const uint32_t vmax = cam->vmax_ref;  // 16 + 122 lines
  const double line_us = 720 * cam->pllratio;
  // A shutter line at the frame's end is still a short exposure.
  camera.clear_log();
  // No exposed lines put the shutter line at 138 - 0 = 138, the frame length itself.
  ASSERT_EQ(cam->SetChipExposeTime(handle, 0), 0u);
  EXPECT_EQ(cam->shr, static_cast<int32_t>(vmax));
  // FPGA 35 goes to 0 before the line length, frame length and window are rewritten and back to 1
  // after them, so the new timing is in place as a set when it is raised again.
  EXPECT_EQ(camera.writes(), join({{fpga(54, 0), sensor(k8, 0x00, 12)}, shadowed(0x05, vmax, 186),
                                   {fpga(56, 57, 1), fpga(8, 0), fpga(35, 0), fpga(26, 29, 720), fpga(22, 25, vmax)},
                                   shadowed(0x0B, 10, 190), shadowed(0x0D, 16 + 60, 194), {fpga(35, 1)}}));
  // A whole frame: shutter line 0 is long, at least two frame periods.
  camera.clear_log();
  // 138 lines of exposure leave 138 - 138 = 0, which selects the long form: the shutter line is
  // held at 1, and the one whole frame period is raised to the minimum of 2.
  ASSERT_EQ(cam->SetChipExposeTime(handle, vmax * line_us), 0u);
  EXPECT_EQ(cam->shr, 1);
  EXPECT_EQ(cam->sleepframes, 2);
  EXPECT_EQ(camera.writes(), join({shadowed(0x05, 1, 186), {fpga(56, 57, 2), fpga(54, 1), fpga(8, 1), fpga(35, 0),
                                                             fpga(26, 29, 720), fpga(22, 25, vmax)},
                                   shadowed(0x0B, 10, 190), shadowed(0x0D, 76, 194), {fpga(35, 1)}}));
  // Whole frame periods are counted and the fraction is dropped: 7.5 gives 7.
  ASSERT_EQ(cam->SetChipExposeTime(handle, 7.5 * vmax * line_us), 0u);
  EXPECT_EQ(cam->sleepframes, 7);
  // USB 2 lengthens the line by 768 clocks a traffic step.
  cam->is_superspeed = 0;
  cam->usbtraffic = 2;
  ASSERT_EQ(cam->SetChipExposeTime(handle, 1000), 0u);
  // 720 + 2 * 768 = 2256 clocks a line.
  EXPECT_EQ(cam->hmax, 720u + 2 * 768);
  // A single-frame setting sends nothing until the exposure starts.
  cam->streammode = 0;
  camera.clear_log();
  ASSERT_EQ(cam->SetChipExposeTime(handle, 1000), 0u);
  EXPECT_TRUE(camera.requests.empty());
}

TEST_F(Hvx165, SingleExposuresSendTheirTimingAtTheStart) {
  init(false);
  const uint32_t vmax = cam->vmax_ref;  // 3500
  const double line_us = 720 * 0.059988;
  // Short.
  cam->camtime = 100 * line_us;
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  // The cancel joins the count thread, so the log and the fields can be read without that thread
  // still running.
  ASSERT_EQ(cam->CancelExposing(handle), 0u);
  // The same divisions in the same order as in the timing calculation. The cast truncates, so a
  // rounding error in the last digit could otherwise make the expected line differ by one.
  const int32_t shr = static_cast<int32_t>(vmax - cam->camtime / 720 / 0.059988);
  EXPECT_EQ(cam->shr, shr);
  EXPECT_EQ(cam->sleepframes, 1) << "none counted becomes one";
  // FPGA 56 and 57 take the frame periods and 37 and 38 one more: 1 and 2 here, 3 and 4 in the
  // long exposure below.
  EXPECT_EQ(camera.writes(), join({{fpga(11, 3), fpga(54, 0), sensor(k8, 0x00, 12)}, shadowed(0x05, shr, 186),
                                   {fpga(8, 0), fpga(56, 57, 1), fpga(37, 38, 2), fpga(36, 1), fpga(55, 2),
                                    fpga(35, 1), fpga(35, 0), fpga(26, 29, 720), fpga(22, 25, vmax), fpga(1, 1),
                                    fpga(1, 0), fpga(35, 1)}}));
  EXPECT_EQ(cam->singleframestate.load(), 1);
  // The same again: the shutter is not sent twice.
  camera.clear_log();
  // Line and frame length and the start pulse go out again, since each start needs them. The
  // shutter, mode and period counts are left out because they did not change.
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  ASSERT_EQ(cam->CancelExposing(handle), 0u);
  EXPECT_EQ(camera.writes(), (Writes{fpga(11, 3), fpga(35, 1), fpga(35, 0), fpga(26, 29, 720), fpga(22, 25, vmax),
                                     fpga(1, 1), fpga(1, 0), fpga(35, 1)}));
  // Long: the FPGA counts the frame periods.
  cam->camtime = 3.2 * vmax * line_us;
  camera.clear_log();
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  ASSERT_EQ(cam->CancelExposing(handle), 0u);
  EXPECT_EQ(cam->shr, 1);
  EXPECT_EQ(cam->sleepframes, 3);
  EXPECT_TRUE(in_order(camera.writes(), join({{fpga(11, 3), fpga(35, 0)}, shadowed(0x05, 1, 186),
                                              {fpga(56, 57, 3), fpga(54, 1), fpga(8, 1), fpga(37, 38, 4), fpga(36, 1),
                                               fpga(55, 2)}})));
  // 1.5 truncates to 1 and is then raised to 2, the same minimum as in live mode.
  cam->camtime = 1.5 * vmax * line_us;
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  ASSERT_EQ(cam->CancelExposing(handle), 0u);
  EXPECT_EQ(cam->sleepframes, 2) << "at least two";
}

// The DDR level the simulated camera reports to the count thread: a fixed one, or one that
// changes with every reading; each reading noted with its (virtual) time.
struct Level_Source {
  // The count thread appends to `reads` while the test inspects it, so both sides hold this mutex.
  // `level` and `changing` are atomic because the test changes them without it.
  std::mutex m;
  std::vector<uint64_t> reads;
  std::atomic<uint32_t> level{0};
  std::atomic<bool> changing{false};
  size_t count() {
    std::scoped_lock lock(m);
    return reads.size();
  }
};

TEST_F(Hvx165, TheCountThreadPublishesTheDdrLevelUntilTheStopRequest) {
  init(false);
  clock.nap_when_sleeping(true);
  // Shared with the reader: it lives as long as the simulated camera may call it.
  const auto source = std::make_shared<Level_Source>();
  // The hook owns a share of the source by value. With `changing` set, each reading returns a
  // value one higher than the last, so no two readings agree.
  camera.fill_level = [source, this] {
    std::scoped_lock lock(source->m);
    source->reads.push_back(clock.now_ms());
    return source->changing ? ++source->level : source->level.load();
  };
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  EXPECT_EQ(cydev[0].countThreadRunning.load(), 1) << "raised before the thread starts";
  // A second start while it runs starts none.
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  source->level = 0x012345;
  // The predicate follows the SDK's convention: 0 means done and anything else means try again.
  ASSERT_TRUE(eventually([&] { return cam->ddrbuffercap.load() == 0x012345 && source->count() >= 4 ? 0u : 1u; }));
  EXPECT_TRUE(eventually([&] { return cam->ddrsteadyreadings.load() >= 2 ? 0u : 1u; }));
  EXPECT_EQ(cam->GeDDRBufferCap(handle), 0x012345u) << "answered as control 51";
  {
    // The thread is still running, so the list is locked while the gaps between neighbouring
    // readings are checked.
    std::scoped_lock lock(source->m);
    for (size_t i = 1; i < source->reads.size(); ++i)
      EXPECT_GE(source->reads[i] - source->reads[i - 1], 30u) << "every 30 ms";
  }
  // A level that moves is not steady.
  source->changing = true;
  const size_t moving = source->count();
  // Three further readings make sure that some of them began after the switch. Each differs from
  // the one before, which puts the steady count back to 0.
  ASSERT_TRUE(eventually([&] { return source->count() >= moving + 3 ? 0u : 1u; }));
  EXPECT_EQ(cam->ddrsteadyreadings.load(), 0u);
  // The thread logs this line once per run, so a count of one shows that the second start created
  // no second thread.
  EXPECT_EQ(log.count("HVXCCD|HVX5III165BASE|ThreadCountExposureTime|ThreadCancelExposingAndReadout"), 1u);
  // A cancel ends it and waits for it: no reading after.
  ASSERT_EQ(cam->CancelExposing(handle), 0u);
  EXPECT_EQ(cydev[0].countThreadRunning.load(), 0);
  EXPECT_FALSE(cam->exposurethread.joinable());
  // Taken after the join. The count must still be the same at the end, which shows that no reader
  // outlived the cancel.
  const size_t after = source->count();
  clock.nap_when_sleeping(false);
  EXPECT_EQ(source->count(), after);
  camera.fill_level = {};
}

TEST_F(Hvx165, DisconnectAndDestructionJoinTheCountThread) {
  init(false);
  clock.nap_when_sleeping(true);
  camera.fill_level = [] { return 7u; };
  // A second camera object on the same slot, destroyed while its thread runs.
  {
    // No cancel is called on this object: its destructor has to stop the thread and wait for it,
    // or the thread would go on using freed fields.
    HVX5III165BASE other;
    other.usbtype = 3;
    ASSERT_EQ(other.BeginSingleExposure(handle), 0u);
    ASSERT_TRUE(eventually([&] { return other.ddrbuffercap.load() == 7 ? 0u : 1u; }));
  }
  EXPECT_EQ(cydev[0].countThreadRunning.load(), 0) << "ended with its object";
  // This start depends on the flag being back at 0, since a start that finds it raised creates no
  // thread.
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  ASSERT_EQ(cam->DisConnectCamera(handle), 0u);
  handle = nullptr;
  EXPECT_EQ(cydev[0].countThreadRunning.load(), 0);
  EXPECT_FALSE(cam->exposurethread.joinable());
  clock.nap_when_sleeping(false);
}

class Hvx165_Frames : public Hvx165 {
 protected:
  void SetUp() override {
    Hvx165::SetUp();
    // 18 MiB is 18,874,368 bytes, about 2 MB more than the 16,781,904 of the readout. It is set
    // before the tests call InitImageBuffers.
    cam->memory = 18u << 20;  // the 8-bit readout of 4968 x 3378
  }
};

TEST_F(Hvx165_Frames, ASingleFrameComesOutOfTheDdrMemoryAndAFailedReadGivesNone) {
  init(false, 8);
  ASSERT_EQ(cam->InitImageBuffers(0), 0u);
  // In single-frame mode the region does not shorten the transfer: the whole readout is still
  // read, and 64 x 16 pixels at 100, 200 are cut from it afterwards.
  ASSERT_EQ(cam->SetChipResolution(handle, 100, 200, 64, 16), 0u);
  const uint32_t bytes = chip_bytes();
  ASSERT_EQ(bytes, 4968u * 3378);
  ddr_holds(camera, bytes);
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  uint32_t w = 0, h = 0, bpp = 0, ch = 0;
  // The extra byte is a guard: it must still be 0x5A after the call, which shows that nothing was
  // written past the 1024 bytes of the frame.
  Bytes frame(64 * 16 + 1, 0x5A);
  ASSERT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()), 0u);
  ASSERT_EQ(cam->CancelExposing(handle), 0u);
  EXPECT_EQ(std::vector<uint32_t>({w, h, bpp, ch}), std::vector<uint32_t>({64, 16, 8, 1}));
  const Bytes want = hvx_reference::cut(ddr_frame(camera, bytes), 4968, 100, 200, 64, 16);
  EXPECT_EQ(Bytes(frame.begin(), frame.end() - 1), want);
  EXPECT_EQ(frame.back(), 0x5A);
  EXPECT_EQ(cam->singleframestate.load(), 5);
  EXPECT_EQ(cam->badframenum, 0);
  EXPECT_TRUE(log.has("HVXCCD|HVX5III165BASE|GetSingleFrame|GetSingleFrame   END"));

  // Cancelled while it reads: no frame, the buffer as it was. (The hook is set before the count
  // thread runs, which calls it too.)
  camera.stop_stream();
  ddr_holds(camera, bytes);
  // Holds the hook back during the start: a stop request raised there could end the exposure
  // before the read under test. It is atomic because the hook also runs on the count thread.
  std::atomic<bool> reading{false};
  camera.during_request = [this, &reading] {
    if (reading) cam->flagquit = 1;
  };
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  reading = true;
  Bytes untouched(64 * 16, 0x5A);
  EXPECT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, untouched.data()), F);
  // The count thread is joined before the hook is removed, since it may be inside the hook, which
  // refers to a local variable.
  EXPECT_EQ(cam->CancelExposing(handle), 0u);
  camera.during_request = {};
  EXPECT_EQ(untouched, Bytes(64 * 16, 0x5A));
  camera.fill_level = {};
}

TEST_F(Hvx165, LiveFramesComeThroughTheEngineUntilAStop) {
  init(true, 8);
  ASSERT_EQ(cam->InitImageBuffers(0), 0u);
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 64, 16), 0u);
  // All 4968 columns, and the 16 region rows with 92 margin rows: 4968 * 108 = 536,544 bytes a
  // frame.
  const uint32_t body = 4968 * (16 + 92);
  stream_frames(camera, body);
  ASSERT_EQ(cam->BeginLiveExposure(handle), 0u);
  EXPECT_EQ(cam->liverunning.load(), 1);
  EXPECT_EQ(cydev[0].frameLen, body);
  uint32_t w = 0, h = 0, bpp = 0, ch = 0;
  Bytes frame(64 * 16, 0);
  ASSERT_TRUE(eventually([&] { return cam->GetLiveFrame(handle, &w, &h, &bpp, &ch, frame.data()); }));
  EXPECT_EQ(std::vector<uint32_t>({w, h, bpp, ch}), std::vector<uint32_t>({64, 16, 8, 1}));
  // Which streamed frame arrives first is not fixed, so the result is matched against any of them.
  // The cut at 4, 82 is where region 0, 0 lies in a live readout.
  EXPECT_GE(frame_of(frame, [](const Bytes& s) { return hvx_reference::cut(queued_frame(s, true), 4968, 4, 82, 64, 16); },
                     body),
            0);
  ASSERT_EQ(cam->StopLiveExposure(handle), 0u);
  EXPECT_EQ(cydev[0].Live.load(), 0);
  EXPECT_EQ(cam->liverunning.load(), 0);
  EXPECT_EQ(cam->flagquit.load(), 1);
}

}  // namespace
