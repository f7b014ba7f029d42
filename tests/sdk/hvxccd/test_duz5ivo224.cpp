// The 224 sensor's bases over the simulated camera: construction, controls and ranges; the
// readout windows of both modes with their rounding, bounds and the unchanged test over the
// bins; depth switches; the gain table and black level; the first generation's sensor timing
// over links and depths with the long-frame command and the pinned frame; the cooled
// generation's shortest exposure, its FPGA timing in live mode and the long exposures' longer
// line and amplifier window.

#include <limits>
#include <string>

#include "Hvx_Sensor_Test.h"
#include "sdk/hvxccd/src/CMOSDLL.h"
#include "sdk/hvxccd/src/DUZ5IVO224BASE.h"
#include "sdk/hvxccd/src/DUZ5IVO224COOLBASE.h"
#include "sdk/hvxccd/src/hvxccd_internal.h"

namespace {

using namespace hvx_sensor_test;
using Bytes = std::vector<uint8_t>;

// The value these tests expect from a call that refuses its request, such as a control without a
// range or a window out of bounds. Success is 0.
constexpr uint32_t F = 0xFFFFFFFF;

// Runs the shared camera fixture for one sensor class T. The tests drive the object through cam,
// read what reached the simulated device from camera, and read the messages from log. Because the
// base class depends on T, its members can be named here only through this->.
template <typename T>
class Sensor224 : public Hvx_Family_Test<Sized<T>> {
 protected:
  Sensor224(uint16_t product, uint32_t type) : Hvx_Family_Test<Sized<T>>(product), type_(type) {
    this->short_idle_waits();
  }
  void SetUp() override {
    // The type is written after the base set-up, so it is the last value stored before the test
    // body starts.
    Hvx_Family_Test<Sized<T>>::SetUp();
    this->cam->camtype = type_;  // the stream's endpoint follows the camera type
  }
  // The mode at `bits` with the whole sensor as the region, the logs cleared.
  void mode(bool live, uint32_t bits) {
    T* c = this->cam;
    c->streammode = live ? 1 : 0;
    c->lastcambits = 0;  // the window is programmed anew
    // A failed ASSERT leaves only this helper. The calling test is marked as failed but runs on,
    // so the checks after it may then fail for the same cause.
    ASSERT_EQ(c->SetChipBitsMode(this->handle, bits), 0u);
    ASSERT_EQ(c->SetChipResolution(this->handle, 0, 0, 1280, 960), 0u);
    // With both logs emptied last, writes() in a test starts with the first call made after
    // mode().
    this->camera.clear_log();
    this->log.clear();
  }

 private:
  uint32_t type_;
};

// The first generation with the controls its model offers for the settings it re-sends.
class Model224 : public DUZ5IVO224BASE {
 public:
  // The answer 0 means that a control is offered and 0xFFFFFFFF that it is not. The depth switch
  // re-sends gain, black level and exposure, and the write sequences expected below depend on
  // these three being offered.
  uint32_t IsChipHasFunction(CONTROL_ID id) override {
    return id == CONTROL_GAIN || id == CONTROL_OFFSET || id == CONTROL_EXPOSETIME ? 0 : 0xFFFFFFFF;
  }
};

class Duz224 : public Sensor224<Model224> {
 protected:
  // 4019 is the code under which the factory table lists DUZ5IVO224C. The object tested here is
  // Model224, which stands on the same base.
  Duz224() : Sensor224(0x0225, 4019) {}
};

class Cool224 : public Sensor224<DUZ5IVO224COOLBASE> {
 protected:
  // 4023 is the factory's code for RUD224C, here tested through its base class alone.
  Cool224() : Sensor224(0xC225, 4023) {}
};

// The gain code, the black level and the high-range switch as the sensor gets them.
Writes tone_of(uint32_t offset, uint16_t code) {
  // Both numbers are split low byte first. With offset 0 and code 300, as the exposure tests use,
  // the offset bytes are 0 and 0, 0x3009 gets 0x10 because 300 is above 72, and 300 = 0x12C goes
  // out as 0x2C and 1. The masks keep 9 bits of the offset and 10 of the code. The order counts,
  // since the tests compare whole write lists for equality.
  return join({{sensor(0, 0x300A, offset & 0xFF), sensor(0, 0x300B, offset >> 8 & 1),
                sensor(0, 0x3009, code > 72 ? 0x10 : 0x00)},
               {sensor(0, 0x3014, code & 0xFF), sensor(0, 0x3015, code >> 8 & 3)}});
}

TEST(Duz224_Construction, BothGenerationsStartWithTheSensor) {
  Log_Lines log;
  const DUZ5IVO224BASE plain;
  const DUZ5IVO224COOLBASE cool;
  for (const HVX5IIIBASE* c : {static_cast<const HVX5IIIBASE*>(&plain), static_cast<const HVX5IIIBASE*>(&cool)}) {
    // Comparing whole vectors puts all the values into one failure message, in the order in which
    // the fields are listed.
    EXPECT_EQ(std::vector<uint32_t>({c->ccdimagew, c->ccdimageh, c->camx, c->camy, c->cambits, c->chipoutputbits,
                                     c->camchannels, c->usbtraffic, c->usbspeed, c->debayerformat,
                                     c->resolutionmode, c->updateskipframes}),
              std::vector<uint32_t>({1280, 960, 1280, 960, 8, 8, 1, 30, 1, 1, 0, 1}));
    EXPECT_EQ(std::vector<double>({c->camtime, c->camgain, c->camoffset, c->camred2green, c->camblue2green,
                                   c->camgreen, c->ccdpixelw, c->ccdpixelh}),
              std::vector<double>({20000, 30, 0, 64, 64, 64, 3.75, 3.75}));
    EXPECT_EQ(c->usbep, 0x81);
    EXPECT_EQ(c->intinlen, 64u);
    EXPECT_EQ(c->flagquit.load(), 1);
    EXPECT_EQ(c->streammode, 0);
  }
  // The chip size follows from the pixels: 1280 * 3.75 / 1000 = 4.8 wide and 960 * 3.75 / 1000 =
  // 3.6 high.
  EXPECT_DOUBLE_EQ(plain.ccdchipw, 1280 * 3.75 / 1000);
  EXPECT_DOUBLE_EQ(plain.ccdchiph, 960 * 3.75 / 1000);
  EXPECT_EQ(std::vector<double>({cool.ccdchipw, cool.ccdchiph}), std::vector<double>({10.78, 9.5}));
  EXPECT_EQ(plain.camampv, 1);
  EXPECT_EQ(std::vector<uint32_t>({plain.vmax_ref, plain.hmax_ref}), std::vector<uint32_t>({1024, 5370}))
      << "the line of a USB 2 link at 8 bits until the link is known";
  EXPECT_EQ(std::vector<uint32_t>({cool.ddronoff, cool.vmax_ref, cool.reg43_44Value}),
            std::vector<uint32_t>({1, 992, 1884}))
      << "the FPGA's wait follows the single-frame window until a window is set";
  // Both objects are still alive here, so this covers what was logged up to now and not their
  // destructors. Lines from the base classes are allowed, but none may carry the sensor's name.
  for (const std::string& line : log.lines()) EXPECT_EQ(line.find("DUZ5IVO224"), std::string::npos) << line;
}

TEST(Duz224_Construction, ControlsAndRanges) {
  Log_Lines log;
  DUZ5IVO224COOLBASE cool;
  for (int id : {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 15, 16, 17, 18, 19, 21, 22, 34, 35, 41, 42, 44, 48, 57, 58, 59})
    EXPECT_EQ(cool.IsChipHasFunction(static_cast<CONTROL_ID>(id)), 0u) << id;
  // Colour is the one control here that answers 1 instead of 0, so a caller cannot test every
  // control for 0.
  EXPECT_EQ(cool.IsChipHasFunction(CAM_COLOR), 1u);
  for (int id : {9, 11, 49, 51}) EXPECT_EQ(cool.IsChipHasFunction(static_cast<CONTROL_ID>(id)), F) << id;
  EXPECT_TRUE(log.has("HVXCCD|RUD224C|IsChipHasFunction|IsChipHasFunction"));

  // The range of a control is asked from both generations, and the two flags in each row say which
  // of them must give it.
  DUZ5IVO224BASE plain;
  struct Range {
    int id;
    double min, max, step;
    bool plain, cool;
  };
  // Control 9 has a range on the cooled base although IsChipHasFunction refuses it above, so the
  // two calls have to be checked apart. Control 48 has a range on the cooled base only, and 49 on
  // neither.
  for (const Range& r : {Range{6, 0, 72, 1, true, true}, Range{7, 0, 511, 1, true, true},
                         Range{14, -50, 50, 0.5, true, true}, Range{18, -50, 50, 0.5, true, true},
                         Range{44, 0, 9, 1, true, true}, Range{41, 0, 2, 1, true, true}, Range{9, 0, 1, 1, false, true},
                         Range{48, 0, 1, 1, false, true}, Range{49, 0, 0, 0, false, false}}) {
    SCOPED_TRACE(r.id);
    for (HVXBASE* c : {static_cast<HVXBASE*>(&plain), static_cast<HVXBASE*>(&cool)}) {
      const bool offered = c == &plain ? r.plain : r.cool;
      // No row expects 7 for all three values, so a call that reports success without filling them
      // in is caught.
      double min = 7, max = 7, step = 7;
      ASSERT_EQ(c->GetControlMinMaxStepValue(static_cast<CONTROL_ID>(r.id), &min, &max, &step), offered ? 0u : F);
      if (offered) {
        EXPECT_EQ(std::vector<double>({min, max, step}), std::vector<double>({r.min, r.max, r.step}));
      }
    }
  }
  EXPECT_TRUE(log.has("HVXCCD|DUZ5IVO224BASE|GetControlMinMaxStepValue|GetControlMinMaxStepValue"));
  EXPECT_TRUE(log.has("HVXCCD|DUZ5IVO224COOLBASE|GetControlMinMaxStepValue|GetControlMinMaxStepValue"));
}

TEST_F(Duz224, TheWindowsOfBothModesTheirRoundingAndBounds) {
  // The whole sensor: the same window, readout and shortest frame in either mode.
  const Writes whole = join({{sensor(0, 0x3007, 0x40)}, bytes_of(0x3038, 0, 2), bytes_of(0x303A, 967, 2),
                             bytes_of(0x303C, 0, 2), bytes_of(0x303E, 1281, 2)});
  for (const bool live : {false, true}) {
    SCOPED_TRACE(live ? "live" : "single frames");
    cam->streammode = live ? 1 : 0;
    // Clearing the remembered depth makes the second pass differ from the first. Without it the
    // same window would count as unchanged and no write would follow.
    cam->lastcambits = 0;
    camera.clear_log();
    ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 1280, 960), 0u);
    EXPECT_EQ(camera.writes(), whole);
    // The readout is larger than the image: 1280 + 4 columns and 960 + 24 rows, with the image
    // starting at row 24. The shortest frame is 8 lines more than the rows read, 984 + 8 = 992.
    EXPECT_EQ(std::vector<uint32_t>({cam->chipoutputsizex, cam->chipoutputsizey, cam->roixstart, cam->roiystart,
                                     cam->vmax_ref, cam->resolutionmode}),
              std::vector<uint32_t>({1284, 984, 0, 24, 992, live ? 0u : 1u}));
  }
  // Live, a region at x = 3: its start and size are rounded up to 4 sensor pixels.
  camera.clear_log();
  // The start (3, 5) becomes (4, 8) and the size 61 x 15 becomes 64 x 16. The output is then 68 x
  // 40 and the shortest frame 40 + 8 = 48 lines. The rounded size goes to camx and camy, while
  // roixsize and roiysize keep the 61 x 15 that was asked for.
  ASSERT_EQ(cam->SetChipResolution(handle, 3, 5, 61, 15), 0u);
  EXPECT_EQ(camera.writes(), join({{sensor(0, 0x3007, 0x40)}, bytes_of(0x3038, 8, 2), bytes_of(0x303A, 16 + 7, 2),
                                   bytes_of(0x303C, 4, 2), bytes_of(0x303E, 64 + 1, 2)}));
  EXPECT_EQ(std::vector<uint32_t>({cam->chipoutputsizex, cam->chipoutputsizey, cam->vmax_ref, cam->camx, cam->camy,
                                   cam->roixsize, cam->roiysize}),
            std::vector<uint32_t>({68, 40, 48, 64, 16, 61, 15}));
  // Single frames read the whole output and cut the region from it.
  cam->streammode = 0;
  // The readout stays at 1284 x 984 whatever the region is. Only the cut moves, to column 10 and
  // to row 20 + 24 = 44.
  ASSERT_EQ(cam->SetChipResolution(handle, 10, 20, 100, 50), 0u);
  EXPECT_EQ(std::vector<uint32_t>({cam->chipoutputsizex, cam->chipoutputsizey, cam->roixstart, cam->roiystart,
                                   cam->vmax_ref}),
            std::vector<uint32_t>({1284, 984, 10, 44, 992}));
  // The same request at the same depth and bins sends nothing; a bin change re-applies it.
  camera.clear_log();
  ASSERT_EQ(cam->SetChipResolution(handle, 10, 20, 100, 50), 0u);
  EXPECT_TRUE(camera.requests.empty());
  EXPECT_TRUE(log.has("HVXCCD|DUZ5IVO224BASE|SetChipResolution|the resolution seems like the last time"));
  // At 2 x 2 bins the request counts binned pixels: column 10 becomes 20, row 20 becomes 20 * 2 +
  // 24 = 64 and width 100 becomes 200 sensor pixels, while camx stays at 100.
  cam->camxbin = cam->camybin = 2;
  ASSERT_EQ(cam->SetChipResolution(handle, 10, 20, 100, 50), 0u);
  EXPECT_FALSE(camera.requests.empty());
  EXPECT_EQ(std::vector<uint32_t>({cam->roixstart, cam->roiystart, cam->roixsize, cam->camx}),
            std::vector<uint32_t>({20, 64, 200, 100}));
  // The bounds: 1312 columns and 994 rows of sensor pixels, at the bins and in 64 bits.
  struct Bound {
    uint32_t bin, x, y, w, h;
    bool taken;
  };
  // Each limit is met exactly and then passed by the smallest step: 32 + 1280 = 1312 is taken and
  // 33 + 1280 is not, 34 + 960 = 994 is taken and 35 + 960 is not, and 656 * 2 = 1312 is taken and
  // 657 * 2 is not. In 32 bits the last two rows would wrap, 0xFFFFFFFF + 2 to 1 and 0x80000000 *
  // 2 to 0, and would pass.
  for (const Bound& b : {Bound{1, 32, 0, 1280, 10, true}, Bound{1, 33, 0, 1280, 10, false},
                         Bound{1, 0, 34, 10, 960, true}, Bound{1, 0, 35, 10, 960, false},
                         Bound{2, 0, 0, 656, 10, true}, Bound{2, 0, 0, 657, 10, false}, Bound{2, 0, 0, 10, 498, false},
                         Bound{1, 0xFFFFFFFF, 0, 2, 10, false}, Bound{0x80000000, 0, 0, 2, 2, false}}) {
    SCOPED_TRACE(std::to_string(b.x) + "," + std::to_string(b.y) + " " + std::to_string(b.w) + "x" +
                 std::to_string(b.h) + " bin " + std::to_string(b.bin));
    cam->camxbin = cam->camybin = b.bin;
    const uint32_t before = cam->lastxsize;
    camera.clear_log();
    EXPECT_EQ(cam->SetChipResolution(handle, b.x, b.y, b.w, b.h), b.taken ? 0u : F);
    if (!b.taken) {
      EXPECT_TRUE(camera.requests.empty());
      // A refused window must not be remembered as the last one, or the unchanged test would later
      // compare against a window that was never programmed.
      EXPECT_EQ(cam->lastxsize, before);
    }
  }
  EXPECT_TRUE(log.has("HVXCCD|DUZ5IVO224BASE|SetChipResolution|x + xsize > 1312 || y + ysize > 994"));
  // Accepted past the output, the region is held to the readout.
  cam->camxbin = cam->camybin = 1;
  cam->streammode = 0;
  // 32 + 1280 = 1312 is within the bound but past the 1284 columns that are read, so the region
  // becomes the full width from column 0.
  ASSERT_EQ(cam->SetChipResolution(handle, 32, 0, 1280, 10), 0u);
  EXPECT_EQ(std::vector<uint32_t>({cam->roixstart, cam->roixsize}), std::vector<uint32_t>({0, 1284}));
}

TEST_F(Duz224, DepthSwitchesReapplyTheWindowAndResendTheSettings) {
  mode(false, 8);
  ASSERT_EQ(cam->SetChipBitsMode(handle, 16), 0u);
  // A depth of 16 bits is carried by 12 bits from the sensor, and the line grows to 12520 clocks.
  EXPECT_EQ(std::vector<uint32_t>({cam->cambits, cam->chipoutputbits, cam->hmax_ref}),
            std::vector<uint32_t>({16, 12, 12520}));
  EXPECT_EQ(cam->actualbits, 12.0);
  EXPECT_TRUE(cam->isdepthupdate);
  // The value 0x05 at 0x303F is the high byte of 1281 = 0x501 and so the last byte of the window.
  // The two 0xD0 requests enclose the re-sent settings, as they do in the full exposure sequence
  // further down.
  EXPECT_TRUE(in_order(camera.writes(), {vendor(0xD1, {1}), sensor(0, 0x3007, 0x40), sensor(0, 0x303F, 0x05),
                                         vendor(0xD0, {0}), vendor(0xD0, {1}, 0, 0x3022)}))
      << "the window, then the settings";
  EXPECT_TRUE(log.has("HVXCCD|DUZ5IVO224BASE|SetChipBitsMode|12bits mode"));
  // Any other depth is 8 bits throughout.
  camera.clear_log();
  // Asking for 12 does not select the sensor's 12 bit output. That mode is reached by asking for
  // 16.
  ASSERT_EQ(cam->SetChipBitsMode(handle, 12), 0u);
  EXPECT_EQ(std::vector<uint32_t>({cam->cambits, cam->chipoutputbits}), std::vector<uint32_t>({8, 8}));
  EXPECT_EQ(camera.writes().front(), vendor(0xD1, {0}));
}

TEST_F(Duz224, GainTableAndBlackLevel) {
  mode(false, 8);
  struct Gain {
    double gain;
    uint16_t code;
  };
  // The code is ten times the whole part of the gain, so 7.9 counts as 7 and gives 70. Above 72
  // the gain is held, which gives 720, and below 0 it becomes 0. NaN needs its own case because
  // converting it to an integer is undefined in C++. The high range starts between gain 7 (code
  // 70) and gain 8 (code 80).
  for (const Gain& g : {Gain{8, 80}, Gain{7, 70}, Gain{7.9, 70}, Gain{72, 720}, Gain{73, 720}, Gain{300, 720},
                        Gain{-1, 0}, Gain{std::numeric_limits<double>::quiet_NaN(), 0}}) {
    SCOPED_TRACE(g.gain);
    ASSERT_EQ(cam->SetChipGain(handle, g.gain), 0u);
    EXPECT_EQ(camera.sensor_at(0, 0x3009), g.code > 72 ? 0x10 : 0x00);
    EXPECT_EQ(camera.sensor_bytes(0, 0x3014, 2), g.code);
  }
  EXPECT_TRUE(cam->isgainupdate);
  // The level is written as it is, 300 as 0x12C and 511 as 0x1FF over two registers, and a
  // negative offset becomes 0.
  for (const auto& [offset, level] : {std::pair{300.0, 300u}, std::pair{511.0, 511u}, std::pair{-4.0, 0u}}) {
    SCOPED_TRACE(offset);
    ASSERT_EQ(cam->SetChipOffset(handle, offset), 0u);
    EXPECT_EQ(camera.sensor_bytes(0, 0x300A, 2), level);
  }
  EXPECT_TRUE(log.has("HVXCCD|DUZ5IVO224BASE|SetChipOffset|camoffset 300.000000"));
}

TEST_F(Duz224, TheSensorTimesItselfOverLinksAndDepths) {
  struct Case {
    const char* name;
    uint32_t bits, traffic;
    uint8_t superspeed;
    double exposure;
    uint32_t hmax, vmax, shs;
    int64_t asked;  // the frame the FPGA is told; -1: none
  };
  // Single frames: a shortest frame of 992 lines.
  const Case cases[] = {
      {"20 ms, USB 2, 8 bits", 8, 30, 0, 20000, 29370, 992, 882, -1},
      {"20 ms, USB 3, 8 bits", 8, 30, 1, 20000, 3445, 992, 62, -1},
      {"20 ms, USB 3, 16 bits", 16, 30, 1, 20000, 7220, 992, 547, -1},
      {"1 s, USB 3, 8 bits: the frame follows", 8, 30, 1, 1e6, 3445, 46444, 0, 46444},
      {"60 s, USB 3, 8 bits: pinned, the line stretched", 8, 30, 1, 6e7, 9155, 0xFFFFF, 0, 2786647},
      {"7 s, USB 3, 8 bits, no traffic: the shortest line", 8, 0, 1, 7e6, 1125, 0xFFFFF, 53019, 1071770},
      {"1 h, USB 3, 8 bits: the line at 16 bits", 8, 30, 1, 3.6e9, 0xFFFF, 0xFFFFF, 0, 167198838},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The link and the traffic are set before mode(), so that its depth and window calls already
    // work with them.
    cam->is_superspeed = c.superspeed;
    cam->usbtraffic = c.traffic;
    mode(false, c.bits);
    ASSERT_EQ(cam->vmax_ref, 992u);
    ASSERT_EQ(cam->SetChipExposeTime(handle, c.exposure), 0u);
    EXPECT_EQ(std::vector<uint32_t>({cam->hmax, cam->vmax, cam->shs}), std::vector<uint32_t>({c.hmax, c.vmax, c.shs}));
    EXPECT_EQ(camera.sensor_bytes(0, 0x3018, 3), c.vmax);
    EXPECT_EQ(camera.sensor_bytes(0, 0x301B, 2), c.hmax);
    EXPECT_EQ(camera.sensor_bytes(0, 0x3020, 3), c.shs);
    // A pinned frame still reports the length it would have had: 60 s are 2786647 lines of 3445
    // clocks, although the sensor gets 0xFFFFF lines of 9155. For 7 s the stretched line would be
    // about 1068 clocks, so the shortest line of 1125 is used and shs cuts the surplus. For 1 h
    // the line stops at the 16 bits of its register.
    const auto f0 = camera.requests_of(0xF0);
    ASSERT_EQ(f0.size(), c.asked < 0 ? 0u : 1u);
    if (!f0.empty()) {
      EXPECT_EQ(f0[0].data, command_of(static_cast<uint32_t>(c.asked)));
      EXPECT_EQ(f0[0].setup.index, 0x305D);
    }
  }
  // The whole programming of the first case, in order.
  cam->is_superspeed = 0;
  cam->usbtraffic = 30;
  mode(false, 8);
  ASSERT_EQ(cam->SetChipExposeTime(handle, 20000), 0u);
  EXPECT_EQ(camera.writes(), join({{vendor(0xD0, {0}), vendor(0xC8, {1}), sensor(0, 0x305D, 0),
                                    vendor(0xF1, {1}, 0, 0x305D)},
                                   bytes_of(0x3018, 992, 3), bytes_of(0x301B, 29370, 2), bytes_of(0x3020, 882, 3),
                                   tone_of(0, 300), {vendor(0xD0, {1}, 0, 0x3022)}}));
  // The message gives the three values in hexadecimal: 0x72ba is 29370, 0x3e0 is 992 and 0x372 is
  // 882.
  EXPECT_TRUE(log.has("HVXCCD|DUZ5IVO224BASE|SetChipExposeTime|hmax 72ba vmax 3e0 shs 372"));
  // The amplifier follows mode 1 only.
  cam->camampv = 0;
  camera.clear_log();
  ASSERT_EQ(cam->SetChipExposeTime(handle, 20000), 0u);
  EXPECT_EQ(camera.requests_of(0xF1).at(0).data, Bytes{0});
}

TEST_F(Duz224, ASingleFrameIsTheNextFrameOfTheStream) {
  mode(true, 8);
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 64, 16), 0u);
  ASSERT_EQ(cam->InitImageBuffers(0), 0u);
  // The frame length is taken from the camera, so the window has to be set first. Here it is 68 *
  // 40 = 2720 bytes at 8 bits.
  stream_frames(camera, cam->chipoutputsizex * cam->chipoutputsizey);
  camera.clear_log();
  ASSERT_EQ(cam->BeginSingleExposure(handle), HVXCCD_READ_DIRECTLY);
  EXPECT_EQ(cydev[0].Live.load(), 1);
  EXPECT_EQ(cydev[0].frameLen, 68u * 40);
  EXPECT_TRUE(in_order(camera.writes(), {vendor(0xD0, {1}), sensor(0x81, 0x200, 1), sensor(0x81, 0x200, 0)}));
  EXPECT_TRUE(log.has("HVXCCD|DUZ5IVO224BASE|BeginSingleExposure|START"));
  camera.clear_log();
  // The stream is already live, so the second exposure sends just the pulse on register 0x200, 1
  // and then 0, without starting anything again.
  ASSERT_EQ(cam->BeginSingleExposure(handle), HVXCCD_READ_DIRECTLY);
  EXPECT_EQ(camera.writes(), (Writes{sensor(0x81, 0x200, 1), sensor(0x81, 0x200, 0)}));
  uint32_t w = 0, h = 0, bpp = 0, ch = 0;
  // The caller's buffer holds the 64 x 16 region at one byte a pixel, not the 68 x 40 that the
  // stream carries.
  Bytes frame(64 * 16, 0);
  ASSERT_TRUE(eventually([&] { return cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()); }));
  EXPECT_EQ(std::vector<uint32_t>({w, h, bpp, ch}), std::vector<uint32_t>({64, 16, 8, 1}));
  EXPECT_EQ(cam->CancelExposing(handle), 0u);
  EXPECT_EQ(cam->flagquit.load(), 1);
  EXPECT_EQ(cydev[0].Live.load(), 1) << "a cancel leaves the stream running";
}

TEST_F(Cool224, TheFpgaTimesTheSensorAndLongExposuresTakeALongerLine) {
  cam->is_superspeed = 1;
  cam->camampv = 1;
  // The shortest exposure is 40 us.
  mode(false, 8);
  // 10 us are raised to 40 and stored so. That is 6400 clocks, less than two lines of 3445, so shs
  // comes to 990 of 992 lines.
  ASSERT_EQ(cam->SetChipExposeTime(handle, 10), 0u);
  EXPECT_EQ(cam->camtime, 40);
  EXPECT_EQ(std::vector<uint32_t>({cam->hmax, cam->vmax, cam->shs}), std::vector<uint32_t>({3445, 992, 990}));
  EXPECT_EQ(camera.writes(), join({{fpga(30, 1), fpga(11, 1), fpga(8, 0)}, bytes_of(0x3018, 992, 3),
                                   bytes_of(0x301B, 3445, 2), bytes_of(0x3020, 990, 3), tone_of(0, 300)}))
      << "single frames: no live timing, the amplifier off, no closing bracket";
  EXPECT_TRUE(log.has("HVXCCD|DUZ5IVO224COOLBASE|SetChipExposeTime|SetChipExposureTime=40.000000"));

  // Live: the FPGA takes the timing at once; from 1 s on the line is 2400 clocks longer and the
  // amplifier's window is armed.
  mode(true, 8);
  // The small window brings the shortest frame down to 48 lines, so that in each case below, even
  // at 20 ms with its 928 lines, the frame follows the exposure and shs is 0.
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 64, 16), 0u);
  ASSERT_EQ(cam->vmax_ref, 48u);
  struct Case {
    double exposure, ampv;
    uint32_t hmax, vmax, shs;
    int reg8;
  };
  // The longer line starts at exactly 1 s: 999999 us use 3445 clocks and 1000000 us use 3445 +
  // 2400 = 5845, which leaves 27373 lines. Amplifier mode 2 takes the longer line too but leaves
  // register 8 at 0.
  for (const Case& c : {Case{999999, 1, 3445, 46444, 0, 0}, Case{1e6, 1, 5845, 27373, 0, 1},
                        Case{1e6, 2, 5845, 27373, 0, 0}, Case{20000, 1, 3445, 928, 0, 0}}) {
    SCOPED_TRACE(std::to_string(c.exposure) + " us, amplifier mode " + std::to_string(c.ampv));
    cam->camampv = c.ampv;
    camera.clear_log();
    const uint64_t slept = clock.slept();
    ASSERT_EQ(cam->SetChipExposeTime(handle, c.exposure), 0u);
    EXPECT_EQ(std::vector<uint32_t>({cam->hmax, cam->vmax, cam->shs}), std::vector<uint32_t>({c.hmax, c.vmax, c.shs}));
    Writes timing = {fpga(30, 1), fpga(11, 1), fpga(35, 0), fpga(1, 1), fpga(1, 0), fpga(43, 44, 8000),
                     fpga(37, 38, c.vmax > 8000 ? 2 : 3), fpga(36, 0), fpga(40, 2), fpga(22, 25, c.vmax),
                     fpga(26, 29, c.hmax), fpga(35, 1)};
    // The window runs from the shortest frame, 48 lines, to 10 lines before the end, 27373 - 10 =
    // 27363. It depends on the exposure alone, so it is also written in mode 2, where register 8
    // stays 0.
    if (c.exposure >= 1e6) timing = join({timing, {fpga(16, 15, 48), fpga(12, 10, c.vmax - 10)}});
    timing.push_back(fpga(8, static_cast<uint64_t>(c.reg8)));
    EXPECT_EQ(camera.writes(), join({timing, bytes_of(0x3018, c.vmax, 3), bytes_of(0x301B, c.hmax, 2),
                                     bytes_of(0x3020, c.shs, 3), tone_of(0, 300)}));
    EXPECT_GE(clock.slept() - slept, 10u);
    EXPECT_EQ(cam->updateskipframes, 1);
  }
  EXPECT_TRUE(camera.requests_of(0xF0).empty()) << "frames within the counter need no long-frame command";
}

TEST_F(Cool224, FramesPastTheCounterArePinnedAndTellTheFpga) {
  cam->is_superspeed = 1;
  cam->camampv = 0;
  mode(false, 8);
  // 1 h: 2400 more clocks a line, still past the sensor's 20-bit frame counter.
  ASSERT_EQ(cam->SetChipExposeTime(handle, 3.6e9), 0u);
  EXPECT_EQ(std::vector<uint32_t>({cam->hmax, cam->vmax, cam->shs}), std::vector<uint32_t>({0xFFFF, 0xFFFFF, 0}));
  const auto f0 = camera.requests_of(0xF0), f1 = camera.requests_of(0xF1);
  ASSERT_EQ(f0.size(), 1u);
  // This generation reports the pinned frame itself, where the first one reports the length before
  // pinning.
  EXPECT_EQ(f0[0].data, command_of(0xFFFFF));
  EXPECT_EQ(std::vector<uint16_t>({f0[0].setup.value, f0[0].setup.index}), std::vector<uint16_t>({1, 11}));
  ASSERT_EQ(f1.size(), 1u);
  EXPECT_EQ(f1[0].data, Bytes{1}) << "modes 0 and 1 switch the amplifier";
  EXPECT_TRUE(in_order(camera.writes(), {fpga(16, 15, 992), fpga(12, 10, 0xFFFFF - 10), fpga(8, 1)}));
  // 0x465 is 1125, the shortest line that the first generation's 7 s case also reaches.
  EXPECT_TRUE(log.has("HVXCCD|DUZ5IVO224COOLBASE|SetChipExposeTime|hmax_min = 0x465;"));
}

TEST_F(Cool224, TheDdrSwitchAndLevel) {
  camera.fill_level = [] { return 0x000102u; };
  cam->streammode = 0;
  // With single frames the level is 0 without asking the device, and the empty request log proves
  // it. In live mode the simulated fill level 0x102 = 258 comes back.
  EXPECT_EQ(cam->GetDDRBufferValue(handle), 0);
  EXPECT_TRUE(camera.requests.empty());
  cam->streammode = 1;
  EXPECT_EQ(cam->GetDDRBufferValue(handle), 0x102);
  EXPECT_EQ(cam->GetDDR(handle), 1u);
  EXPECT_TRUE(log.has("HVXCCD|DUZ5IVO224COOLBASE|GetDDRBufferValue|GetDDRBufferValue 258"));
  camera.fill_level = {};
}

}  // namespace
