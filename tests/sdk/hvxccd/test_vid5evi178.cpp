// The 178 sensor's bases over the simulated camera: construction, controls and ranges; the
// first generation's sensor timing over depths and links, with sub-frames past the frame
// counter, the long-frame command, black level and gain tables; the readout windows of both
// modes with their rounding and limits; depth switches; the cooler and amplifier controls; the
// single frame out of the stream. The cooled generation's timing in live and single-frame mode
// with the amplifier's window, its stream-mode switch, single exposures each after a dropped
// clearing exposure, frames out of the DDR memory and reads that fail, the DDR level and live
// runs whose stream a cancel leaves to the disconnect.

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>

#include "Hvx_Ddr_Exposures.h"
#include "Hvx_Sensor_Test.h"
#include "sdk/hvxccd/src/CMOSDLL.h"
#include "sdk/hvxccd/src/VID5EVI178BASE.h"
#include "sdk/hvxccd/src/VID5EVI178COOLBASE.h"
#include "sdk/hvxccd/src/hvxccd_internal.h"

namespace {

using namespace hvx_sensor_test;
using Sim::SimHvxCamera;
using Bytes = std::vector<uint8_t>;

// The failure answer of the SDK calls. A good answer need not be 0: CAM_COLOR gives 1 and
// BeginSingleExposure can give HVXCCD_READ_DIRECTLY.
constexpr uint32_t F = 0xFFFFFFFF;

// The first generation without a cooler, as types 4007 and 4008 build it.
class Plain178 : public VID5EVI178BASE {
 public:
  // Binds the cooler argument to 0, which leaves a type that the fixture template can use without
  // constructor arguments.
  Plain178() : VID5EVI178BASE(0) {}
};

// Room for the 16-bit readout of 3096 x 2095.
constexpr uint32_t kReadoutMemory = 16u << 20;

// Shared by both generations: it brings a model up on a USB 3 link with its type code and a fixed
// buffer size, and offers mode() to put it into a known state. A test that needs image buffers
// calls InitImageBuffers itself.
template <typename T>
class Sensor178 : public Hvx_Family_Test<Sized<T>> {
 protected:
  Sensor178(uint16_t product, uint32_t type) : Hvx_Family_Test<Sized<T>>(product), type_(type) {
    this->short_idle_waits();
  }
  void SetUp() override {
    Hvx_Family_Test<Sized<T>>::SetUp();
    this->cam->is_superspeed = 1;
    this->cam->camtype = type_;
    // The largest readout takes 3096 x 2095 x 2 = 12972240 bytes, which fits into these 16777216.
    this->cam->memory = kReadoutMemory;
  }
  // The mode at `bits` with the whole sensor as the region, the logs cleared.
  void mode(bool live, uint32_t bits) {
    // The stream mode has to be set first, because SetChipResolution chooses the window by it, and
    // the logs are cleared last, so a test sees its own requests alone. The assertions leave this
    // helper only: after a failure here the calling test still runs on.
    T* c = this->cam;
    c->streammode = live ? 1 : 0;
    c->lastcambits = 0;  // the window is programmed anew, for the link of the moment
    ASSERT_EQ(c->SetChipBitsMode(this->handle, bits), 0u);
    ASSERT_EQ(c->SetChipResolution(this->handle, 0, 0, 3056, 2048), 0u);
    this->camera.clear_log();
    this->log.clear();
  }

 private:
  uint32_t type_;
};

class Vid178 : public Sensor178<Plain178> {
 protected:
  Vid178() : Sensor178(0x0179, 4007) {}
};

class Cool178 : public Sensor178<VID5EVI178COOLBASE> {
 protected:
  Cool178() : Sensor178(0xC179, 4011) {}
  void TearDown() override {
    // The simulated DDR memory is taken off the camera before the base fixture is torn down.
    ddr_forget(camera);
    Sensor178::TearDown();
  }
  // The length of one whole readout, not of the region. A 14-bit sample takes (14 + 7) / 8 = 2
  // bytes.
  uint32_t chip_bytes() const { return cam->chipoutputsizex * cam->chipoutputsizey * ((cam->chipoutputbits + 7) / 8); }
};

TEST(Vid178_Construction, BothGenerationsStartWithTheSensor) {
  Log_Lines log;
  const VID5EVI178BASE plain(0), cooler(1);
  const VID5EVI178COOLBASE cool;
  // Both generations are read through their common base class, so one set of expected values holds
  // for the two.
  for (const HVX5IIIBASE* c : {static_cast<const HVX5IIIBASE*>(&plain), static_cast<const HVX5IIIBASE*>(&cool)}) {
    EXPECT_EQ(std::vector<uint32_t>({c->ccdimagew, c->ccdimageh, c->camx, c->camy, c->cambits, c->camchannels,
                                     c->usbtraffic, c->usbspeed, c->debayerformat, c->resolutionmode}),
              std::vector<uint32_t>({3056, 2048, 3056, 2048, 16, 1, 50, 0, 1, 0}));
    EXPECT_EQ(std::vector<double>({c->camtime, c->camgain, c->camoffset, c->camred2green, c->camblue2green,
                                   c->camgreen, c->ccdpixelw, c->ccdpixelh}),
              std::vector<double>({20000, 30, 0, 64, 64, 64, 2.4, 2.4}));
    EXPECT_EQ(c->usbep, 0x81);
    EXPECT_EQ(c->intinlen, 64u);
    EXPECT_EQ(c->flagquit.load(), 1);
    EXPECT_EQ(c->streammode, 0);
    EXPECT_EQ(c->lpmode, 0);
  }
  EXPECT_EQ(std::vector<uint32_t>({plain.hasCooler, cooler.hasCooler, plain.updateskipframes}),
            std::vector<uint32_t>({0, 1, 1}));
  EXPECT_EQ(std::vector<double>({plain.ccdchipw, plain.ccdchiph}), std::vector<double>({9.993, 8.431}));
  // These defaults last only until a window is programmed: SetChipResolution then sets vmax_ref
  // from the window, for instance 2095 + 16 = 2111 for the whole sensor.
  EXPECT_EQ(std::vector<uint32_t>({plain.vmax_ref, plain.hmax_ref, cool.vmax_ref, cool.hmax_ref}),
            std::vector<uint32_t>({2145, 7032, 2145, 7032}))
      << "the line of a USB 2 link at 16 bits until the link is known";
  EXPECT_DOUBLE_EQ(cool.ccdchipw, 3056 * 2.4 / 1000);
  EXPECT_DOUBLE_EQ(cool.ccdchiph, 2048 * 2.4 / 1000);
  // The cooled generation starts with its DDR memory on and the clearing exposure enabled. 4290 is
  // the value that its live start later writes to FPGA registers 41 to 44.
  EXPECT_EQ(std::vector<uint32_t>({cool.hasCooler, cool.ddronoff, cool.updateskipframes, cool.reg43_44Value,
                                   cool.skipshortframe}),
            std::vector<uint32_t>({1, 1, 0, 4290, 1}));
  EXPECT_DOUBLE_EQ(plain.pllratio, 1.0 / 55);
  // Three objects were built and two lines are expected, so the cooled class does not log through
  // this constructor.
  EXPECT_EQ(log.count("HVXCCD|VID5EVI178BASE|VID5EVI178BASE|VID5EVI178BASE"), 2u);
  EXPECT_TRUE(log.has("HVXCCD|VID5EVI178COOLBASE|VID5EVI178COOLBASE|VID5EVI178COOLBASE"));
}

TEST(Vid178_Construction, ControlsByTypeAndCoolerAndTheRanges) {
  Log_Lines log;
  struct Plain {
    uint32_t type;
    uint8_t cooler;
    bool colour;
  };
  // The cases vary type and cooler apart from each other: 4008 comes with and without one. That
  // shows the colour controls follow the type, and the cooler controls follow the constructor
  // argument.
  for (const Plain& p : {Plain{4007, 0, true}, Plain{4008, 0, false}, Plain{4094, 1, true}, Plain{4008, 1, false}}) {
    SCOPED_TRACE(std::to_string(p.type) + (p.cooler ? " with cooler" : ""));
    VID5EVI178BASE c(p.cooler);
    c.camtype = p.type;
    for (int id : {0, 1, 5, 6, 7, 8, 10, 12, 19, 21, 22, 34, 35, 41, 42, 57, 58})
      EXPECT_EQ(c.IsChipHasFunction(static_cast<CONTROL_ID>(id)), 0u) << id;
    for (int id : {14, 15, 16, 18}) EXPECT_EQ(c.IsChipHasFunction(static_cast<CONTROL_ID>(id)), p.cooler ? 0u : F) << id;
    for (int id : {2, 3, 4, 59}) EXPECT_EQ(c.IsChipHasFunction(static_cast<CONTROL_ID>(id)), p.colour ? 0u : F) << id;
    // A colour camera answers 1 here and not 0, so a caller has to test for the failure value and
    // not for zero.
    EXPECT_EQ(c.IsChipHasFunction(CAM_COLOR), p.colour ? 1u : F);
    for (int id : {9, 17, 44, 48, 49, 51}) EXPECT_EQ(c.IsChipHasFunction(static_cast<CONTROL_ID>(id)), F) << id;
  }
  EXPECT_TRUE(log.has("HVXCCD|VID5EVI178C|IsChipHasFunction|IsChipHasFunction"));
  struct Cooled {
    uint32_t type;
    bool colour, ddr_status;
  };
  // Three types separate the two properties: 4010 has the DDR status without colour, 4011 has
  // both, 4049 has neither.
  for (const Cooled& t : {Cooled{4010, false, true}, Cooled{4011, true, true}, Cooled{4049, false, false}}) {
    SCOPED_TRACE(t.type);
    VID5EVI178COOLBASE c;
    c.camtype = t.type;
    for (int id : {0, 1, 5, 6, 7, 8, 10, 12, 14, 15, 16, 17, 18, 19, 21, 22, 34, 35, 41, 42, 44, 48, 49, 57, 58})
      EXPECT_EQ(c.IsChipHasFunction(static_cast<CONTROL_ID>(id)), 0u) << id;
    for (int id : {2, 3, 4, 59}) EXPECT_EQ(c.IsChipHasFunction(static_cast<CONTROL_ID>(id)), t.colour ? 0u : F) << id;
    EXPECT_EQ(c.IsChipHasFunction(CAM_COLOR), t.colour ? 1u : F);
    for (int id : {51, 52}) EXPECT_EQ(c.IsChipHasFunction(static_cast<CONTROL_ID>(id)), t.ddr_status ? 0u : F) << id;
    EXPECT_EQ(c.IsChipHasFunction(CONTROL_SPEED), F);
  }
  EXPECT_TRUE(log.has("HVXCCD|REV178C|IsChipHasFunction|IsChipHasFunction"));

  VID5EVI178BASE plain(0);
  VID5EVI178COOLBASE cool;
  struct Range {
    int id;
    double plain_max, cool_max;  // 0: not offered
  };
  // A maximum of 0 in this table means that the query must fail. The plain object has no cooler
  // and still gives ranges for 14, 15 and 18, so a range does not prove that the control is
  // present; IsChipHasFunction decides that.
  for (const Range& r : {Range{6, 51, 51}, Range{7, 1023, 1023}, Range{8, 3.6e9, 3.6e9}, Range{10, 16, 16},
                         Range{12, 60, 60}, Range{14, 50, 100}, Range{18, 50, 100}, Range{15, 255, 255},
                         Range{41, 2, 2}, Range{49, 1, 0}, Range{44, 0, 9}, Range{48, 0, 1}, Range{9, 0, 0}}) {
    SCOPED_TRACE(r.id);
    // The markers are set anew for each control, so a maximum left over from the control before
    // cannot pass.
    double min = 7, max = 7, step = 7;
    EXPECT_EQ(plain.GetControlMinMaxStepValue(static_cast<CONTROL_ID>(r.id), &min, &max, &step), r.plain_max ? 0u : F);
    if (r.plain_max) {
      EXPECT_EQ(max, r.plain_max);
    }
    EXPECT_EQ(cool.GetControlMinMaxStepValue(static_cast<CONTROL_ID>(r.id), &min, &max, &step), r.cool_max ? 0u : F);
    if (r.cool_max) {
      EXPECT_EQ(max, r.cool_max);
    }
  }
  double min = 0, max = 0, step = 0;
  ASSERT_EQ(cool.GetControlMinMaxStepValue(CONTROL_COOLTARGETTEMP, &min, &max, &step), 0u);
  EXPECT_EQ(std::vector<double>({min, step}), std::vector<double>({-50, 0.5}));
  EXPECT_TRUE(log.has("HVXCCD|VID5EVI178BASE|GetControlMinMaxStepValue|GetControlMinMaxStepValue"));
  EXPECT_TRUE(log.has("HVXCCD|VID5EVI178COOLBASE|GetControlMinMaxStepValue|GetControlMinMaxStepValue"));
}

TEST_F(Vid178, TheSensorTimesItselfOverDepthsAndLinks) {
  // A line lasts hmax / 55 us. For 20 ms with hmax 5008 that is 91.05 us and 219.65 lines, so the
  // shutter opens at 2111 - 219.65, cut to 1891. Once the exposure outgrows the shortest frame,
  // the frame grows with it and shs is 0: 1 s / 151.05 us = 6620. 120 s would need 1317891 lines,
  // so 5 s sub-frames of 54912 lines are repeated; svs counts the repeats after the first, 24 - 1
  // = 23.
  struct Case {
    const char* name;
    uint32_t bits;
    uint8_t superspeed;
    double exposure;
    uint32_t hmax, vmax, shs, svs;
  };
  // Traffic 50; the whole sensor in single-frame mode: a shortest frame of 2095 + 16 lines.
  const Case cases[] = {
      {"20 ms, USB 3, 16 bits", 16, 1, 20000, 5008, 2111, 1891, 0},
      {"20 ms, USB 3, 8 bits", 8, 1, 20000, 4504, 2111, 1866, 0},
      {"20 ms, USB 2, 16 bits", 16, 0, 20000, 11832, 2111, 2018, 0},
      {"1 s, USB 2, 8 bits: the frame follows, within 8000 lines", 8, 0, 1e6, 8308, 6620, 0, 0},
      {"10 s, USB 2, 16 bits", 16, 0, 1e7, 11832, 46484, 0, 0},
      {"60 s, USB 3, 16 bits: still within the counter", 16, 1, 6e7, 5008, 658945, 0, 0},
      {"120 s, USB 3, 16 bits: sub-frames of 5 s", 16, 1, 1.2e8, 5008, 54912, 0, 23},
      {"3600 s, USB 2, 8 bits", 8, 0, 3.6e9, 8308, 33100, 0, 719},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The link speed has to be set before mode(), because the window is programmed for the link of
    // the moment and the line length follows from it.
    cam->is_superspeed = c.superspeed;
    mode(false, c.bits);
    ASSERT_EQ(cam->vmax_ref, 2111u);
    ASSERT_EQ(cam->SetChipExposeTime(handle, c.exposure), 0u);
    EXPECT_EQ(std::vector<uint32_t>({cam->hmax, cam->vmax, cam->shs, cam->svs}),
              std::vector<uint32_t>({c.hmax, c.vmax, c.shs, c.svs}));
    // The fields above show the calculation; these bytes show that the result also reached the
    // sensor, in registers of two or three bytes each.
    EXPECT_EQ(camera.sensor_bytes(0, 0x302C, 3), c.vmax);
    EXPECT_EQ(camera.sensor_bytes(0, 0x302F, 2), c.hmax);
    EXPECT_EQ(camera.sensor_bytes(0, 0x3034, 3), c.shs);
    EXPECT_EQ(camera.sensor_bytes(0, 0x3041, 2), c.svs);
    // Above 8000 lines the FPGA is told the frame, and the amplifier (mode 0) is switched.
    const auto f0 = camera.requests_of(0xF0);
    // The command is sent for long frames alone: 6620 lines send none, 46484 send one that carries
    // the line count. For sub-frames it carries the lines of one sub-frame, not of the whole
    // exposure.
    ASSERT_EQ(f0.size(), c.vmax > 8000 ? 1u : 0u);
    if (!f0.empty()) {
      EXPECT_EQ(f0[0].data, command_of(c.vmax));
    }
    EXPECT_EQ(camera.fpga[8], c.vmax > 8000 ? 1 : 0);
    EXPECT_TRUE(log.has("HVXCCD|VID5EVI178BASE|SetChipExposeTime|hmax " + std::to_string(c.hmax) + " vmax " +
                        std::to_string(c.vmax) + " shs " + std::to_string(c.shs) + " svs " + std::to_string(c.svs)));
  }
  // The whole programming of the first case, in order.
  cam->is_superspeed = 1;
  mode(false, 16);
  ASSERT_EQ(cam->SetChipExposeTime(handle, 20000), 0u);
  // The timing goes out between two 0xD0 requests, the first with 0 and the last with 1. The black
  // level and the gain are written again along with it; 270 is the code of the starting gain 30.
  EXPECT_EQ(camera.writes(),
            join({{vendor(0xD0, {0}), vendor(0xC8, {1}), fpga(8, 0), fpga(8, 0)}, bytes_of(0x302C, 2111, 3),
                  bytes_of(0x302F, 5008, 2), bytes_of(0x3034, 1891, 3), bytes_of(0x3041, 0, 2),
                  bytes_of(0x3015, 0, 2), {sensor(0, 0x301B, 0x1E)}, bytes_of(0x301F, 270, 2),
                  {vendor(0xD0, {1}, 0, 0x3042)}}));
  // The amplifier in long frames: modes 0 and 1 switch it, mode 2 leaves it off.
  cam->camampv = 2;
  // 60 s at this line length gives 658945 lines, well above 8000, so it is mode 2 and not a short
  // frame that keeps the amplifier switch at 0.
  ASSERT_EQ(cam->SetChipExposeTime(handle, 6e7), 0u);
  EXPECT_EQ(camera.fpga[8], 0);
  EXPECT_TRUE(log.has("HVXCCD|VID5EVI178BASE|SetChipExposeTime|AMPV CONTROL 2.000000"));
}

TEST_F(Vid178, GainTablesAndTheBlackLevel) {
  mode(false, 16);
  struct Gain {
    double gain;
    uint8_t low_power;
    uint16_t code;
  };
  // At normal power the code is 10 for each whole gain unit above 3: 4.9 counts as 4 and gives 10,
  // and 51 gives 480. At low power it is 10 for each unit from zero, so 47 gives 470 and 48
  // reaches the limit of 480. Negative, huge and not-a-number gains must also land within 0 to
  // 480.
  for (const Gain& g : {Gain{2, 0, 0}, Gain{2, 1, 20}, Gain{51, 0, 480}, Gain{51, 1, 480}, Gain{3, 0, 0},
                        Gain{4.9, 0, 10}, Gain{48, 1, 480}, Gain{47, 1, 470}, Gain{-3, 0, 0}, Gain{1e300, 0, 480},
                        Gain{std::numeric_limits<double>::quiet_NaN(), 1, 0}, Gain{200, 1, 480}}) {
    SCOPED_TRACE(std::to_string(g.gain) + (g.low_power ? " low power" : ""));
    cam->lpmode = g.low_power;
    ASSERT_EQ(cam->SetChipGain(handle, g.gain), 0u);
    EXPECT_EQ(camera.sensor_bytes(0, 0x301F, 2), g.code);
    EXPECT_EQ(camera.sensor_at(0, 0x301B), g.low_power ? 0x00 : 0x1E);
  }
  EXPECT_EQ(cam->isgainupdate, 1);
  // The offset's 0..1023 is the sensor's 12-bit black level at 16 bits, its own at 8.
  struct Black {
    uint32_t bits;
    double offset;
    uint32_t level;
  };
  // The scale at 16 bits is 4095 / 1023 and not a plain 4: 1023 has to reach 4095, and 300 gives
  // 1200.9, cut to 1200. A negative offset is written as 0.
  for (const Black& b : {Black{16, 300, 1200}, Black{16, 1023, 4095}, Black{8, 300, 300}, Black{8, -5, 0}}) {
    SCOPED_TRACE(std::to_string(b.bits) + " bits, offset " + std::to_string(b.offset));
    mode(false, b.bits);
    ASSERT_EQ(cam->SetChipOffset(handle, b.offset), 0u);
    EXPECT_EQ(camera.sensor_bytes(0, 0x3015, 2), b.level);
  }
  EXPECT_TRUE(log.has("HVXCCD|VID5EVI178BASE|SetChipOffset|camoffset -5.000000"));
}

TEST_F(Vid178, TheWindowsOfBothModesTheirRoundingAndLimits) {
  // Single frames: always the whole readout, the region cut from it.
  mode(false, 16);
  // The writes show the margins around the 3056 x 2048 sensor: 3056 + 40 = 3096 columns and 2048 +
  // 32 = 2080 rows.
  ASSERT_EQ(cam->SetChipResolution(handle, 10, 20, 100, 50), 0u);
  const Writes whole = join({{sensor(0, 0x300E, 0), sensor(0, 0x300F, 0), sensor(0, 0x31A5, 1), sensor(0, 0x31A4, 1)},
                             bytes_of(0x31A0, 0, 2), bytes_of(0x31A2, 2080, 2), bytes_of(0x319C, 0, 2),
                             bytes_of(0x319E, 3096, 2)});
  EXPECT_EQ(camera.writes(), whole);
  // The readout delivers 15 rows more than the window has, 2080 + 15 = 2095, and the shortest
  // frame is another 16 lines, 2111. The image starts 16 rows down, so y = 20 becomes 36. camx and
  // camy are rounded up to steps of 8, 104 and 56, while the region keeps its 100 x 50.
  EXPECT_EQ(std::vector<uint32_t>({cam->chipoutputsizex, cam->chipoutputsizey, cam->roixstart, cam->roiystart,
                                   cam->roixsize, cam->roiysize, cam->camx, cam->camy, cam->vmax_ref}),
            std::vector<uint32_t>({3096, 2095, 10, 36, 100, 50, 104, 56, 2111}));
  EXPECT_EQ(cam->psize, 3096u * 2095 * 2);
  EXPECT_TRUE(cam->isresolutionupdate);
  // Live: the whole sensor is the readout with the margin.
  cam->streammode = 1;
  camera.clear_log();
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 3056, 2048), 0u);
  EXPECT_EQ(camera.writes(), whole);
  EXPECT_EQ(std::vector<uint32_t>({cam->chipoutputsizex, cam->chipoutputsizey, cam->roixstart, cam->roiystart}),
            std::vector<uint32_t>({3096, 2095, 0, 16}));
  // A region at x = 3 starts the window at column 8: starts and sizes are rounded up.
  camera.clear_log();
  // The small window follows the same sums: 104 + 40 = 144 columns, 56 + 32 + 15 = 103 rows and a
  // shortest frame of 103 + 16 = 119 lines.
  ASSERT_EQ(cam->SetChipResolution(handle, 3, 5, 100, 50), 0u);
  EXPECT_EQ(camera.writes(), join({Writes(whole.begin(), whole.begin() + 4), bytes_of(0x31A0, 8, 2),
                                   bytes_of(0x31A2, 56 + 32, 2), bytes_of(0x319C, 8, 2), bytes_of(0x319E, 104 + 40, 2)}));
  EXPECT_EQ(std::vector<uint32_t>({cam->chipoutputsizex, cam->chipoutputsizey, cam->vmax_ref}),
            std::vector<uint32_t>({144, 103, 119}));
  // The same request at the same depth and bins sends nothing; other bins re-apply it.
  camera.clear_log();
  ASSERT_EQ(cam->SetChipResolution(handle, 3, 5, 100, 50), 0u);
  EXPECT_TRUE(camera.requests.empty());
  EXPECT_TRUE(log.has("HVXCCD|VID5EVI178BASE|SetChipResolution|the resolution seems like the last time"));
  // The region is given in binned pixels and multiplied before it is rounded: x is 3 x 2 = 6 and
  // goes to 8, the width is 200, and the height 50 x 2 = 100 goes to 104.
  cam->camxbin = cam->camybin = 2;
  ASSERT_EQ(cam->SetChipResolution(handle, 3, 5, 100, 50), 0u);
  EXPECT_EQ(camera.sensor_bytes(0, 0x319C, 2), 8u);
  EXPECT_EQ(camera.sensor_bytes(0, 0x319E, 2), 200u + 40);
  EXPECT_EQ(camera.sensor_bytes(0, 0x31A2, 2), 104u + 32);
  EXPECT_EQ(std::vector<uint32_t>({cam->lastcamxbin, cam->lastcamybin, cam->roixsize, cam->camx}),
            std::vector<uint32_t>({2, 2, 200, 100}));
  // Refused, with nothing changed: regions that leave the sensor at the bins (in 64 bits), and
  // live windows that rounding pushes past the readout.
  struct Refused {
    uint32_t bin, x, y, w, h;
  };
  camera.clear_log();
  // The first three leave the sensor by their size: 1529 x 2 = 3058, 1025 x 2 = 2050 and 1 + 3056
  // = 3057. The fourth would wrap to 1 in 32 bits. The last two fit as asked, 3 + 3053 = 3056, but
  // x is rounded up to 8 and the window to 3096 columns, which leaves the readout; the same
  // happens with the rows.
  for (const Refused& r : {Refused{2, 0, 0, 1529, 10}, Refused{2, 0, 1000, 10, 25}, Refused{1, 1, 0, 3056, 10},
                           Refused{1, 0xFFFFFFFF, 0, 2, 10}, Refused{1, 3, 0, 3053, 10}, Refused{1, 0, 1, 10, 2047}}) {
    SCOPED_TRACE(std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" +
                 std::to_string(r.h) + " bin " + std::to_string(r.bin));
    cam->camxbin = cam->camybin = r.bin;
    EXPECT_EQ(cam->SetChipResolution(handle, r.x, r.y, r.w, r.h), F);
  }
  EXPECT_TRUE(camera.requests.empty());
  // These belong to the last accepted window, 200 + 40 = 240 columns at the bins of 2. A refusal
  // must not disturb them, since the check for a repeated request compares against them.
  EXPECT_EQ(std::vector<uint32_t>({cam->lastx, cam->lastxsize, cam->chipoutputsizex}),
            std::vector<uint32_t>({3, 100, 240}));
  EXPECT_TRUE(log.has("HVXCCD|VID5EVI178BASE|SetChipResolution|(x 1 + xsize 3056) * camxbin 1 > 3056 || (y 0 + "
                      "ysize 10) * camybin 1 > 2048"));
  EXPECT_TRUE(log.has("HVXCCD|VID5EVI178BASE|SetChipResolution|the window 3096 x 48 at 8, 0 leaves the readout 3096 x "
                      "2080"));
  EXPECT_TRUE(log.has("HVXCCD|VID5EVI178BASE|SetChipResolution|the window 56 x 2080 at 0, 8 leaves the readout 3096 x "
                      "2080"));
  // Single frames do not round: the same region is read out of the whole readout.
  cam->camxbin = cam->camybin = 1;
  cam->streammode = 0;
  // This region was refused above in live mode. Nothing is rounded here, so roixstart and roixsize
  // stay exactly as asked.
  ASSERT_EQ(cam->SetChipResolution(handle, 3, 0, 3053, 10), 0u);
  EXPECT_EQ(std::vector<uint32_t>({cam->roixstart, cam->roixsize}), std::vector<uint32_t>({3, 3053}));
}

TEST_F(Vid178, DepthSwitchesReapplyTheWindow) {
  mode(false, 8);
  // The reference line length doubles with the depth, from 504 at 8 bits to 1008 at 16.
  EXPECT_EQ(cam->hmax_ref, 504u);
  ASSERT_EQ(cam->SetChipBitsMode(handle, 16), 0u);
  EXPECT_EQ(std::vector<uint32_t>({cam->cambits, cam->chipoutputbits, cam->hmax_ref}),
            std::vector<uint32_t>({16, 14, 1008}));
  EXPECT_EQ(cam->actualbits, 14.0);
  EXPECT_TRUE(cam->isdepthupdate);
  // The depth request has to come before the window. 0x0C in 0x319F is the high byte of 3096 =
  // 0x0C18, which shows that the whole window is programmed again.
  EXPECT_TRUE(in_order(camera.writes(), {vendor(0xD1, {1}), sensor(0, 0x300E, 0), sensor(0, 0x319F, 0x0C)}));
  EXPECT_TRUE(log.has("HVXCCD|VID5EVI178BASE|SetChipBitsMode|16bits mode"));
  // Any other depth delivers 8 bits of the chip's output as it is.
  camera.clear_log();
  log.clear();
  // A depth of 12 changes what is delivered but not what the chip puts out: chipoutputbits keeps
  // the 14 of the mode before. Asking for 8 below is what brings the chip itself down to 8.
  ASSERT_EQ(cam->SetChipBitsMode(handle, 12), 0u);
  EXPECT_EQ(std::vector<uint32_t>({cam->cambits, cam->chipoutputbits}), std::vector<uint32_t>({8, 14}));
  EXPECT_EQ(cam->actualbits, 8.0);
  EXPECT_EQ(camera.writes().front(), vendor(0xD1, {0}));
  EXPECT_FALSE(log.has("HVXCCD|VID5EVI178BASE|SetChipBitsMode|8bits mode"));
  ASSERT_EQ(cam->SetChipBitsMode(handle, 8), 0u);
  EXPECT_EQ(cam->chipoutputbits, 8u);
  // A depth request that fails is only logged.
  camera.faults.push_back({.request = 0xD1, .error = LIBUSB_ERROR_PIPE});
  // The call still answers 0, so a caller cannot tell from the result that the camera refused the
  // depth.
  EXPECT_EQ(cam->SetChipBitsMode(handle, 16), 0u);
  EXPECT_TRUE(log.has("HVXCCD|VID5EVI178BASE|SetChipBitsMode|SetChipBitsMode"));
}

TEST_F(Vid178, AmplifierStreamModeAndCooler) {
  // Exactly 0 and 1 switch the amplifier register on. 2 and a value in between give 0, and camampv
  // keeps the value as it was given.
  for (const auto& [value, reg8] : {std::pair{2.0, 0}, std::pair{0.0, 1}, std::pair{1.0, 1}, std::pair{0.5, 0}}) {
    SCOPED_TRACE(value);
    ASSERT_EQ(cam->SetAMPV(handle, value), 0u);
    EXPECT_EQ(camera.fpga[8], reg8);
    EXPECT_EQ(cam->camampv, value);
  }
  EXPECT_TRUE(log.has("HVXCCD|VID5EVI178BASE|SetAMPV 2.000000"));
  camera.clear_log();
  EXPECT_EQ(cam->SetStreamMode(handle, 1), 0u);
  EXPECT_EQ(cam->streammode, 1);
  EXPECT_EQ(cam->AutoTempControl(handle, -10), 0u);
  // 100 percent is kept as 255, the full scale of a byte. flagtempauto is still 1 afterwards, so a
  // manual power does not end the automatic mode.
  EXPECT_EQ(cam->SetChipCoolPWM(handle, 100), 0u);
  EXPECT_TRUE(camera.requests.empty()) << "the camera regulates on its own";
  EXPECT_EQ(cam->targetTEMP, -10);
  EXPECT_EQ(cam->flagtempauto, 1);
  EXPECT_EQ(cam->manualpwm, 255);
  // The first byte is the sign, the next two the tenths of a degree with the high byte first, and
  // the last the power. 0x012C = 300 with the sign set is -30.0; 0x0055 = 85 without it is 8.5.
  camera.cooler_reply = {1, 0x01, 0x2C, 200};
  EXPECT_EQ(cam->GetChipCoolTemp(handle), -30.0);
  EXPECT_EQ(cam->currentPWM, 200);
  camera.cooler_reply = {0, 0x00, 0x55, 10};
  EXPECT_EQ(cam->GetChipCoolTemp(handle), 8.5);
  // While a frame is read the last reading stands.
  cam->vrreadstatus = 1;
  camera.clear_log();
  EXPECT_EQ(cam->GetChipCoolTemp(handle), 8.5);
  EXPECT_TRUE(camera.requests.empty());
  EXPECT_TRUE(log.has("HVXCCD|VID5EVI178BASE|GetChipCoolTemp|Temperature IO ignored due to camera is transfer image"));
  cam->vrreadstatus = 0;
}

TEST_F(Vid178, ASingleFrameIsTheNextFrameOfTheStream) {
  mode(true, 8);
  // The window of a 64 x 16 region is 64 + 40 = 104 columns and 16 + 32 + 15 = 63 rows, and the
  // simulated stream has to send frames of exactly this length.
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 64, 16), 0u);
  ASSERT_EQ(cam->InitImageBuffers(0), 0u);
  const uint32_t body = cam->chipoutputsizex * cam->chipoutputsizey;
  ASSERT_EQ(body, 104u * 63);
  stream_frames(camera, body);
  camera.clear_log();
  const uint64_t slept = clock.slept();
  ASSERT_EQ(cam->BeginSingleExposure(handle), HVXCCD_READ_DIRECTLY);
  // The wait is measured on the test's own clock, not in real time.
  EXPECT_GE(clock.slept() - slept, 50u);
  EXPECT_EQ(camera.writes().front(), vendor(0xD0, {1})) << "the first start starts the stream";
  EXPECT_EQ(cydev[0].Live.load(), 1);
  // Later starts only let the sensor sleep and wake.
  camera.clear_log();
  ASSERT_EQ(cam->BeginSingleExposure(handle), HVXCCD_READ_DIRECTLY);
  // Register 0x200 is set to 1 and back to 0, with no 0xD0 request between: the running stream is
  // not started a second time.
  EXPECT_EQ(camera.writes(), (Writes{sensor(0x81, 0x200, 1), sensor(0x81, 0x200, 0)}));
  EXPECT_TRUE(log.has("HVXCCD|VID5EVI178BASE|BeginSingleExposure|Signle Frame Capture Begin"));
  uint32_t w = 0, h = 0, bpp = 0, ch = 0;
  Bytes frame(64 * 16, 0);
  ASSERT_TRUE(eventually([&] { return cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()); }));
  EXPECT_EQ(std::vector<uint32_t>({w, h, bpp, ch}), std::vector<uint32_t>({64, 16, 8, 1}));
  // The stream runs freely, so which of its frames is delivered is left open. frame_of looks for
  // one whose region, cut 16 rows down for the margin, equals the result, and gives a negative
  // number if there is none.
  EXPECT_GE(frame_of(frame, [](const Bytes& s) { return hvx_reference::cut(queued_frame(s, false), 104, 0, 16, 64, 16); },
                     body),
            0);
  // A cancel only raises the stop request; the stream runs on.
  EXPECT_EQ(cam->CancelExposing(handle), 0u);
  EXPECT_EQ(cam->flagquit.load(), 1);
  EXPECT_EQ(cydev[0].Live.load(), 1);
}

TEST_F(Cool178, TheFpgaTimesTheSensorInEachMode) {
  // Single frames at 16 bits: through the DDR memory at half the clock.
  mode(false, 16);
  ASSERT_EQ(cam->SetChipExposeTime(handle, 20000), 0u);
  // A line lasts 5008 x 0.04 = 200.32 us here, so 20 ms are 99.8 lines and the shutter opens at
  // 2111 - 99.8, cut to 2011.
  EXPECT_EQ(std::vector<uint32_t>({cam->hmax, cam->vmax, cam->shs}), std::vector<uint32_t>({5008, 2111, 2011}));
  EXPECT_DOUBLE_EQ(cam->pllratio, 0.04);
  // The frame and line lengths, FPGA registers 22 to 29, are missing from this list: in
  // single-frame mode they go out with the trigger in BeginSingleExposure.
  EXPECT_EQ(camera.writes(), join({{fpga(30, 1), fpga(11, 2), fpga(8, 0)}, bytes_of(0x3034, 2011, 3),
                                   bytes_of(0x3015, 0, 2), {sensor(0, 0x301B, 0x1E)}, bytes_of(0x301F, 270, 2)}));
  EXPECT_TRUE(log.has("HVXCCD|VID5EVI178COOLBASE|SetChipExposeTime| ampv = 000"));
  // The black level is the offset itself.
  ASSERT_EQ(cam->SetChipOffset(handle, 300), 0u);
  EXPECT_EQ(camera.sensor_bytes(0, 0x3015, 2), 300u);
  mode(false, 8);
  ASSERT_EQ(cam->SetChipExposeTime(handle, 20000), 0u);
  EXPECT_EQ(camera.writes().at(1), fpga(11, 1));
  EXPECT_DOUBLE_EQ(cam->pllratio, 0.02);

  // Live: the timing goes to the FPGA at once; a frame longer than the window opens the
  // amplifier's window.
  mode(true, 8);
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 64, 16), 0u);
  ASSERT_EQ(cam->vmax_ref, 63u + 16);
  // mode() sets streammode directly and leaves the DDR switch on. It is turned off by hand here,
  // as SetStreamMode(1) would do, and register 30 then gets 0.
  cam->ddronoff = 0;
  camera.clear_log();
  ASSERT_EQ(cam->SetChipExposeTime(handle, 20000), 0u);
  EXPECT_EQ(std::vector<uint32_t>({cam->hmax, cam->vmax, cam->shs}), std::vector<uint32_t>({4504, 232, 10}));
  EXPECT_EQ(camera.writes(),
            join({{fpga(30, 0), fpga(11, 1), fpga(35, 0), fpga(1, 1), fpga(1, 0), fpga(41, 44, 8000), fpga(37, 38, 3),
                   fpga(36, 0), fpga(40, 2), fpga(22, 25, 232), fpga(26, 29, 4504), fpga(35, 1), fpga(16, 15, 79),
                   fpga(12, 10, 222), fpga(8, 1)},
                  bytes_of(0x3034, 10, 3), bytes_of(0x3015, 300, 2), {sensor(0, 0x301B, 0x1E)},
                  bytes_of(0x301F, 270, 2)}));
  EXPECT_TRUE(log.has("HVXCCD|VID5EVI178COOLBASE|SetChipExposeTime| ampv position  79 222"));
  // Live, the amplifier mode decides: 2 switches it off, other modes leave it.
  struct Amp {
    double ampv;
    int reg8;  // -1: not written
  };
  for (const Amp& a : {Amp{2, 0}, Amp{1, 1}, Amp{5, -1}}) {
    SCOPED_TRACE(a.ampv);
    cam->camampv = a.ampv;
    camera.clear_log();
    ASSERT_EQ(cam->SetChipExposeTime(handle, 20000), 0u);
    // Keeps the writes to FPGA register 8 alone, so the case of an unlisted mode can be told apart
    // from one that writes the same value again.
    const Writes fpga8 = [&] {
      Writes w;
      for (const Write& x : only(camera.writes(), Write::To::fpga))
        if (x.reg == 8) w.push_back(x);
      return w;
    }();
    EXPECT_EQ(fpga8, a.reg8 < 0 ? Writes{} : Writes{fpga(8, static_cast<uint64_t>(a.reg8))});
  }
  // A shutter line that would leave fewer than 10 lines moves the frame's end instead; past
  // 8000 lines the FPGA's mode is 2.
  ASSERT_EQ(cam->SetChipExposeTime(handle, 6760), 0u);
  EXPECT_EQ(std::vector<uint32_t>({cam->vmax, cam->shs}), std::vector<uint32_t>({85, 10}));
  camera.clear_log();
  // 2 s are 22202 lines, and 10 more make 22212.
  ASSERT_EQ(cam->SetChipExposeTime(handle, 2e6), 0u);
  EXPECT_EQ(cam->vmax, 22212u);
  EXPECT_TRUE(in_order(camera.writes(), {fpga(37, 38, 2), fpga(22, 25, 22212)}));
}

TEST_F(Cool178, TheStreamModeSwitchesTheDdrMemory) {
  // The switch to live only records the mode and turns the DDR flag off; the camera hears of it
  // with the next exposure setting or start.
  EXPECT_EQ(cam->SetStreamMode(handle, 1), 0u);
  EXPECT_EQ(std::vector<uint32_t>({cam->streammode, cam->ddronoff}), std::vector<uint32_t>({1, 0}));
  EXPECT_TRUE(camera.requests.empty());
  const uint64_t slept = clock.slept();
  // The way back to single frames does program the camera: it turns the DDR memory on, sets the
  // exposure to 500 ms and waits.
  EXPECT_EQ(cam->SetStreamMode(handle, 0), 0u);
  EXPECT_EQ(std::vector<uint32_t>({cam->streammode, cam->ddronoff}), std::vector<uint32_t>({0, 1}));
  EXPECT_EQ(cam->camtime, 500000);
  const Writes w = camera.writes();
  ASSERT_GE(w.size(), 3u);
  // Only the end of the sequence is compared: register 8 goes to 1, then register 35 is switched
  // off and on again.
  EXPECT_EQ(Writes(w.end() - 3, w.end()), (Writes{fpga(8, 1), fpga(35, 0), fpga(35, 1)}));
  EXPECT_GE(clock.slept() - slept, 100u);
  EXPECT_TRUE(log.has("HVXCCD|VID5EVI178COOLBASE|SetStreamMode|HVX5III183BASE SetStreamMode 0"));
}

TEST_F(Cool178, EachSingleExposureFollowsAClearingExposureWhoseFrameIsDropped) {
  struct Case {
    uint32_t bits, bin;
  };
  for (const Case& c : {Case{16, 1}, Case{8, 2}}) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits, bin " + std::to_string(c.bin));
    mode(false, c.bits);
    ASSERT_EQ(cam->InitImageBuffers(0), 0u);
    cam->camxbin = cam->camybin = c.bin;
    // Dividing by the bin keeps the same 64 x 16 patch of the sensor in both cases, so both are
    // checked against the same place of the whole readout.
    ASSERT_EQ(cam->SetChipResolution(handle, 100 / c.bin, 200 / c.bin, 64 / c.bin, 16 / c.bin), 0u);
    const uint32_t bytes = chip_bytes();
    ASSERT_EQ(bytes, 3096u * 2095 * (c.bits / 8));
    const auto store = ddr_exposures(camera, bytes, 1);
    cam->skipshortframe = 1;
    cam->camtime = 2e6;
    camera.clear_log();
    log.clear();
    ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
    // The counters tell the two halves apart: two exposures were triggered, and the bytes sent so
    // far are the ones of the clearing exposure. The real frame is left for GetSingleFrame to
    // read.
    EXPECT_EQ(store->exposures.load(), 2u) << "the clearing exposure, then the exposure";
    EXPECT_EQ(camera.stream_bytes_sent(), store->pair) << "the clearing exposure's frames were read";
    EXPECT_EQ(cam->skipshortframe, 1) << "the next exposure clears the sensor again";
    EXPECT_EQ(cam->camtime, 2e6);
    EXPECT_TRUE(log.has("HVXCCD|VID5EVI178COOLBASE|BeginSingleExposure|Skip short frame to clear censor Data"));
    // 10 ms, then 2 s, each triggered alike.
    const uint32_t clearing_vmax = cam->vmax_ref, vmax = c.bits == 16 ? 9994 : 22212;
    const uint32_t line = c.bits == 16 ? 5008 : 4504;
    // These three writes stand before the frame length in both triggers. They are named once, so
    // that the list below shows that the clearing exposure and the real one are set off in the
    // same way.
    const Writes trigger_tail = {fpga(41, 44, 0xFFFFFFFF), fpga(37, 38, 2), fpga(40, 2)};
    EXPECT_TRUE(in_order(camera.writes(),
                         join({{fpga(32, 33, 30000), fpga(35, 0), fpga(36, 1), fpga(30, 1), fpga(34, 0), fpga(1, 1),
                                fpga(1, 0)},
                               trigger_tail,
                               {fpga(22, 25, clearing_vmax), fpga(26, 29, line), fpga(8, 1), fpga(35, 1),
                                fpga(16, 15, clearing_vmax), fpga(12, 10, vmax - 10)},
                               trigger_tail, {fpga(22, 25, vmax), fpga(26, 29, line), fpga(8, 1), fpga(35, 1)}})));
    const bool sixteen = c.bits == 16;
    // One write for each of the two exposures at 16 bits, and none at 8.
    EXPECT_EQ(count(camera.writes(), fpga(18, 64)), sixteen ? 2u : 0u) << "the 16-bit exposures' FPGA gain";
    EXPECT_EQ(cam->camampv, 1);
    EXPECT_EQ(cam->singleframestate.load(), 1);

    uint32_t w = 0, h = 0, bpp = 0, ch = 0;
    // One byte more than the largest result, filled with 0x5A. The check behind the image shows
    // that nothing was written past its end, also for the binned frame, which is much smaller.
    Bytes frame(64 * 16 * 2 + 1, 0x5A);
    ASSERT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()), 0u);
    EXPECT_EQ(std::vector<uint32_t>({w, h, bpp, ch}), std::vector<uint32_t>({64 / c.bin, 16 / c.bin, c.bits, 1}));
    // The exposure's frame, not the dropped one: its region, samples in host order, binned.
    const Bytes sent = ddr_exposure_frame(camera, bytes, 2);
    Bytes want;
    if (sixteen) {
      // Row 216 is the asked 200 plus the margin of 16 rows. The samples are turned into host
      // order before the cut, since the region is compared as the caller sees it.
      const auto region = hvx_reference::cut(samples_from_camera(sent), 3096, 100, 216, 64, 16);
      want.assign(hvx_reference::bytes(region), hvx_reference::bytes(region) + region.size() * 2);
    } else {
      want = hvx_reference::bin(hvx_reference::cut(sent, 3096, 100, 216, 64, 16), 64, 16, 1, 2, 2, false);
    }
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + static_cast<long>(want.size())), want);
    EXPECT_EQ(frame[want.size()], 0x5A);
    EXPECT_TRUE(log.has("HVXCCD|VID5EVI178COOLBASE|GetSingleFrame|-------end of GetSingleFrame W,H,Bpp,Channels " +
                        std::to_string(64 / c.bin) + " " + std::to_string(16 / c.bin) + " " + std::to_string(c.bits) +
                        " 1"));
    ddr_forget(camera);
    // mode() does not reset the bins. Left at 2, its window of 3056 columns would count as 6112
    // and be refused.
    cam->camxbin = cam->camybin = 1;
  }
}

TEST_F(Cool178, ACancelWhileTheSensorIsClearedStartsNoExposure) {
  mode(false, 16);
  ASSERT_EQ(cam->InitImageBuffers(0), 0u);
  // The cancel comes while the reader waits for the clearing frame.
  camera.fill_level = [this] {
    cam->flagquit = 1;
    return 0u;
  };
  cam->camtime = 2e6;
  // The memory reports a level of 0 at each poll, so the cancel is what ends the wait.
  EXPECT_EQ(cam->BeginSingleExposure(handle), F);
  // Register 35 going to 1 is the trigger. One such write, and none of the 9994 lines of the real
  // exposure, means the start gave up between the two.
  EXPECT_EQ(count(camera.writes(), fpga(35, 1)), 1u) << "only the clearing exposure was triggered";
  EXPECT_EQ(count(camera.writes(), fpga(22, 25, 9994)), 0u);
  EXPECT_EQ(cam->camtime, 2e6);
  // 2 s at 16 bits are 9984 lines plus 10; the fields already hold this although nothing was
  // exposed with it.
  EXPECT_EQ(cam->vmax, 9994u) << "the exposure's timing is kept for the next start";
  EXPECT_TRUE(log.has("HVXCCD|VID5EVI178COOLBASE|BeginSingleExposure|cancelled while the sensor was cleared"));
}

TEST_F(Cool178, AFailedShortOrCancelledReadGivesNoFrame) {
  mode(false, 16);
  ASSERT_EQ(cam->InitImageBuffers(0), 0u);
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 64, 16), 0u);
  const uint32_t bytes = chip_bytes();
  // `changes` alters the simulated frame with the given number; frame 1 either stops the stream or
  // arrives 20000 bytes short. The cancel case leaves the data whole, so only the flag can make it
  // fail.
  struct Case {
    const char* name;
    std::map<uint64_t, SimHvxCamera::Frame_Change> changes;
    bool cancel;
  };
  const Case cases[] = {
      {"a camera that falls silent", {{1, {.stop = true}}}, false},
      {"a short frame", {{1, {.extra = -20000}}}, false},
      {"a cancel during the read", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto store = ddr_exposures(camera, bytes, 1, c.changes);
    // No exposure was started in this test, so the simulated store is told that one has taken
    // place; the read then has data to fetch.
    store->exposures = 1;
    cam->flagquit = 0;
    // The cancel waits for the first reading of the memory. Raised earlier, it would test a read
    // that never began.
    if (c.cancel)
      camera.during_request = [this, store] {
        if (store->readings > 0) cam->flagquit = 1;
      };
    uint32_t w = 0, h = 0, bpp = 0, ch = 0;
    Bytes frame(64 * 16 * 2, 0x5A);
    EXPECT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()), F);
    EXPECT_EQ(frame, Bytes(frame.size(), 0x5A)) << "the caller's buffer stays as it was";
    EXPECT_TRUE(log.has("HVXCCD|VID5EVI178COOLBASE|GetSingleFrame|GetSingleFrame no whole frame in the DDR read"));
    camera.during_request = {};
    ddr_forget(camera);
  }
  // A region outside the readout is refused before anything is read.
  cam->roixsize = 5000;
  camera.clear_log();
  uint32_t w = 0, h = 0, bpp = 0, ch = 0;
  Bytes frame(16, 0);
  EXPECT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()), F);
  EXPECT_TRUE(camera.requests.empty());
}

TEST_F(Cool178, TheDdrSwitchLevelAndExtraValue) {
  camera.fill_level = [] { return 0x012345u; };
  cam->streammode = 0;
  EXPECT_EQ(cam->GetDDRBufferValue(handle), 0);
  EXPECT_TRUE(camera.requests.empty()) << "single frames: no reading";
  EXPECT_TRUE(log.has("HVXCCD|VID5EVI178COOLBASE|GetDDRBufferValue|GetDDRBufferValue 0"));
  // streammode is set directly and not through SetStreamMode, so the DDR switch keeps its starting
  // value and GetDDR still answers 1 below.
  cam->streammode = 1;
  EXPECT_EQ(cam->GetDDRBufferValue(handle), 0x012345);
  EXPECT_EQ(cam->GetDDR(handle), 1u);
  EXPECT_TRUE(log.has("HVXCCD|VID5EVI178COOLBASE|GetDDR|GetDDR 1"));
  EXPECT_EQ(cam->GetExtraControlValue(), 12635u);
}

TEST_F(Cool178, LiveRunsAndAStreamACancelLeavesToTheDisconnect) {
  mode(true, 8);
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 64, 16), 0u);
  ASSERT_EQ(cam->InitImageBuffers(0), 0u);
  ASSERT_EQ(cam->SetChipExposeTime(handle, 20000), 0u);
  const uint32_t body = cam->chipoutputsizex * cam->chipoutputsizey;
  stream_frames(camera, body);
  camera.clear_log();
  ASSERT_EQ(cam->BeginLiveExposure(handle), 0u);
  EXPECT_EQ(cam->liverunning.load(), 1);
  EXPECT_EQ(cydev[0].Live.load(), 1);
  // The engine has to expect frames of the programmed window, 104 x 63 bytes, and not of the 64 x
  // 16 region.
  EXPECT_EQ(cydev[0].frameLen, body);
  const Writes w = camera.writes();
  // The first two and the last nine writes are compared. What lies between them is left open, and
  // the size check keeps the second range inside the list.
  EXPECT_EQ(Writes(w.begin(), w.begin() + 2), (Writes{fpga(31, 0), fpga(32, 33, 30000)}));
  ASSERT_GE(w.size(), 9u);
  // The start repeats the timing found by SetChipExposeTime, 232 lines of 4504. Registers 41 to 44
  // now get 4290 from reg43_44Value, and the closing write to register 35 sets the readout off.
  EXPECT_EQ(Writes(w.end() - 9, w.end()),
            (Writes{fpga(35, 0), fpga(1, 1), fpga(1, 0), fpga(41, 44, 4290), fpga(37, 38, 2), fpga(40, 2),
                    fpga(22, 25, 232), fpga(26, 29, 4504), fpga(35, 1)}));
  EXPECT_EQ(cam->updateskipframes, 1);
  uint32_t ww = 0, h = 0, bpp = 0, ch = 0;
  Bytes frame(64 * 16, 0);
  ASSERT_TRUE(eventually([&] { return cam->GetLiveFrame(handle, &ww, &h, &bpp, &ch, frame.data()); }));
  EXPECT_GE(frame_of(frame, [](const Bytes& s) { return hvx_reference::cut(queued_frame(s, false), 104, 0, 16, 64, 16); },
                     body),
            0);
  // A stop raises the request and forgets the window; the stream runs on.
  camera.clear_log();
  ASSERT_EQ(cam->StopLiveExposure(handle), 0u);
  EXPECT_TRUE(camera.requests.empty());
  EXPECT_EQ(cam->flagquit.load(), 1);
  // A width of 0 matches no request, so the next SetChipResolution programs the window again even
  // for the same region.
  EXPECT_EQ(cam->lastxsize, 0u);
  EXPECT_EQ(cydev[0].Live.load(), 1);
  // A cancel clears `liverunning` with the stream still running: the disconnect stops it
  // before the link closes.
  ASSERT_EQ(cam->BeginLiveExposure(handle), 0u);
  ASSERT_EQ(cam->CancelExposingAndReadout(handle), 0u);
  EXPECT_EQ(cam->liverunning.load(), 0);
  EXPECT_EQ(cydev[0].Live.load(), 1);
  EXPECT_TRUE(log.has("HVXCCD|VID5EVI178COOLBASE|CancelExposingAndReadout|VID5EVI178COOLBASE CancelExposingAndReadout"));
  // The cancel left liverunning at 0 while the engine is still live. The disconnect therefore has
  // to go by the engine's own state, or the stream would outlive its handle.
  ASSERT_EQ(cam->DisConnectCamera(handle), 0u);
  // The handle is gone, so it is cleared to keep the fixture from closing it a second time.
  handle = nullptr;
  EXPECT_EQ(cydev[0].Live.load(), 0);
  EXPECT_EQ(bus.handles_open(), 0);
  EXPECT_TRUE(log.has("HVXCCD|VID5EVI178COOLBASE|DisConnectCamera|VID5EVI178COOLBASE DisConnectCamera"));
}

TEST_F(Cool178, ClosingTheCameraDuringItsDdrReadEndsTheReadFirst) {
  mode(false, 16);
  ASSERT_EQ(cam->InitImageBuffers(0), 0u);
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 64, 16), 0u);
  // Without the clearing exposure the start does not read from the camera's memory, so the poll
  // counted below comes from the reader thread.
  cam->skipshortframe = 0;
  ASSERT_EQ(cam->SetChipExposeTime(handle, 20000), 0u);
  ASSERT_EQ(ExpHVXCCDSingleFrame(handle), 0u);
  // The camera's memory never fills: the reader waits until the close stops it.
  std::atomic<uint32_t> polls{0};
  camera.fill_level = [&polls] {
    ++polls;
    return 0u;
  };
  std::atomic<uint32_t> result{0};
  std::thread reader([&] {
    uint32_t w = 0, h = 0, bpp = 0, ch = 0;
    Bytes frame(64 * 16 * 2, 0);
    result = GetHVXCCDSingleFrame(handle, &w, &h, &bpp, &ch, frame.data());
  });
  // Closing waits until the reader has polled at least once. Otherwise the close could come before
  // the read began, and the test would show nothing about their order.
  EXPECT_TRUE(eventually([&] { return polls.load() > 0 ? 0u : 1u; }));  // the read waits
  EXPECT_EQ(CloseHVXCCD(handle), 0u);
  // The join comes after the close, because it is the close that ends the read; joining first
  // would wait for ever.
  reader.join();
  handle = nullptr;
  EXPECT_EQ(result.load(), F) << "a stopped read delivers no frame";
  EXPECT_EQ(cam->flagquit.load(), 1);
  EXPECT_EQ(bus.handles_open(), 0);
  EXPECT_TRUE(bus.misuse().empty()) << "the handle went only after the read";
  // The callback holds a reference to `polls`, which ends with this function, so it is removed
  // before the camera can call it again.
  camera.fill_level = {};
}

}  // namespace
