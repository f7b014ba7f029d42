// The 290 sensor's bases over the simulated camera: construction, controls and ranges; the
// first generation's setters that only store, its update that sends each changed group once in
// order and (re)starts the stream when the output changed, its timing over exposures up to the
// slow clock, the live widths and the bounds; the cooled generation's settings sent at once, its
// window on every call and its FPGA timing.

#include <limits>
#include <string>

#include "Hvx_Sensor_Test.h"
#include "sdk/hvxccd/src/CMOSDLL.h"
#include "sdk/hvxccd/src/DUZ5IDI290BASE.h"
#include "sdk/hvxccd/src/DUZ5IDI290COOLBASE.h"
#include "sdk/hvxccd/src/hvxccd_internal.h"

namespace {

using namespace hvx_sensor_test;
using Bytes = std::vector<uint8_t>;

// Checks two sensor classes by comparing the writes recorded by a simulated camera with lists
// built from small helpers such as sensor, fpga and vendor. In the first class, depth, region and
// exposure calls fill fields, and UpdateParameters turns the differences into writes and restarts
// the stream if the output size or depth changed. In the second, the setters write during the
// call. Depth and region come before exposure throughout, because the line and frame lengths the
// exposure is fitted to depend on them. Exact comparisons fix the order of writes, while in_order
// checks accept other writes in between. F is the result of a refused call.
constexpr uint32_t F = 0xFFFFFFFF;
// Microseconds per count of hmax at the normal clock: a line of 5696 counts lasts 5696 x
// 0.0057984, about 33.03 us. The slow clock is expected at 20 times this value.
constexpr double kClock = 0.005798361962745525;

template <typename T>
class Sensor290 : public Hvx_Family_Test<Sized<T>> {
 protected:
  // The base class depends on T, so inherited members need `this->` to be found when the template
  // is compiled.
  Sensor290(uint16_t product, uint32_t type) : Hvx_Family_Test<Sized<T>>(product), type_(type) {
    this->short_idle_waits();
  }
  // The base set-up runs first, so these three values replace whatever it leaves in the fields.
  void SetUp() override {
    Hvx_Family_Test<Sized<T>>::SetUp();
    this->cam->camtype = type_;  // the stream's endpoint follows the camera type
    this->cam->is_superspeed = 1;
    this->cam->camampv = 1;
  }

 private:
  uint32_t type_;
};

class Duz290 : public Sensor290<DUZ5IDI290BASE> {
 protected:
  Duz290() : Sensor290(0x0291, 4025) {}
  // Live at `bits` over a small region, nothing sent yet.
  void small_live(uint32_t bits) {
    cam->streammode = 1;
    ASSERT_EQ(cam->SetChipBitsMode(handle, bits), 0u);
    ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 64, 16), 0u);
    ASSERT_EQ(cam->InitImageBuffers(0), 0u);
    // Must follow the resolution call, which sets the output size. At 8 bits the 64 x 16 region is
    // read as 72 x 48, so a frame is 3456 bytes; at 16 bits it is twice that.
    stream_frames(camera, cam->chipoutputsizex * cam->chipoutputsizey * (bits / 8));
  }
};

class Cool290 : public Sensor290<DUZ5IDI290COOLBASE> {
 protected:
  Cool290() : Sensor290(0xC291, 4028) {}
};

// Expected window writes in sending order: the mode byte, then y, height, x and width, each value
// spread over two consecutive registers.
Writes window_of(uint32_t x, uint32_t width, uint32_t y, uint32_t height) {
  return join({{sensor(0, 0x3007, 0x40)}, bytes_of(0x303C, y, 2), bytes_of(0x303E, height, 2), bytes_of(0x3040, x, 2),
               bytes_of(0x3042, width, 2)});
}

TEST(Duz290_Construction, BothGenerationsStartWithTheSensor) {
  Log_Lines log;
  const DUZ5IDI290BASE plain;
  const DUZ5IDI290COOLBASE cool;
  // The casts give both objects one pointer type, so a single loop can check the fields they
  // share.
  for (const HVX5IIIBASE* c : {static_cast<const HVX5IIIBASE*>(&plain), static_cast<const HVX5IIIBASE*>(&cool)}) {
    EXPECT_EQ(std::vector<uint32_t>({c->ccdimagew, c->ccdimageh, c->camx, c->camy, c->cambits, c->camchannels,
                                     c->usbtraffic, c->usbspeed, c->debayerformat, c->resolutionmode,
                                     c->updateskipframes, c->chipoutputsizex, c->chipoutputsizey}),
              std::vector<uint32_t>({1920, 1080, 1920, 1080, 16, 1, 40, 0, 1, 0, 1, 1928, 1112}));
    EXPECT_EQ(std::vector<double>({c->camtime, c->camgain, c->camoffset, c->camred2green, c->camblue2green,
                                   c->camgreen, c->ccdpixelw, c->ccdpixelh}),
              std::vector<double>({20000, 30, 0, 64, 64, 64, 2.9, 2.9}));
    EXPECT_EQ(c->usbep, 0x81);
    EXPECT_EQ(c->intinlen, 64u);
    EXPECT_EQ(c->flagquit.load(), 1);
  }
  // Chip size is pixel count times pixel size: 1920 x 2.9 / 1000 = 5.568 and 1080 x 2.9 / 1000 =
  // 3.132.
  EXPECT_DOUBLE_EQ(plain.ccdchipw, 1920 * 2.9 / 1000);
  EXPECT_DOUBLE_EQ(plain.ccdchiph, 1080 * 2.9 / 1000);
  EXPECT_EQ(std::vector<uint32_t>({plain.vmax_ref, plain.hmax_ref}), std::vector<uint32_t>({1125, 15560}));
  EXPECT_DOUBLE_EQ(plain.pllratio, kClock);
  EXPECT_FALSE(plain.lastgain.has_value()) << "nothing counts as sent before the first update";
  EXPECT_EQ(std::vector<double>({cool.ccdchipw, cool.ccdchiph}), std::vector<double>({9.993, 8.431}));
  EXPECT_EQ(std::vector<uint32_t>({cool.ddronoff, cool.vmax_ref, cool.reg43_44Value}),
            std::vector<uint32_t>({1, 1024, 2048}));
}

TEST(Duz290_Construction, ControlsByTypeAndRanges) {
  Log_Lines log;
  // The camera type alone separates mono from colour here: 4029 adds controls 2, 3, 4 and 59, and
  // answers CAM_COLOR with 1 instead of F.
  for (const auto& [type, colour] : {std::pair{4028u, false}, std::pair{4029u, true}}) {
    SCOPED_TRACE(type);
    DUZ5IDI290COOLBASE c;
    c.camtype = type;
    for (int id : {0, 1, 5, 6, 7, 8, 10, 12, 14, 15, 16, 17, 18, 19, 21, 22, 34, 35, 41, 42, 44, 48, 57, 58})
      EXPECT_EQ(c.IsChipHasFunction(static_cast<CONTROL_ID>(id)), 0u) << id;
    for (int id : {2, 3, 4, 59}) EXPECT_EQ(c.IsChipHasFunction(static_cast<CONTROL_ID>(id)), colour ? 0u : F) << id;
    EXPECT_EQ(c.IsChipHasFunction(CAM_COLOR), colour ? 1u : F);
    EXPECT_EQ(c.IsChipHasFunction(CONTROL_SPEED), F);
  }
  EXPECT_TRUE(log.has("HVXCCD|RIZ290C|IsChipHasFunction|IsChipHasFunction"));

  DUZ5IDI290BASE plain;
  DUZ5IDI290COOLBASE cool;
  struct Range {
    int id;
    double min, max, step;
    bool plain, cool;
  };
  // The two flags say which class offers the control. Ids 9 and 48 belong to the cooled class
  // alone; 49 is refused by both, so its zeros are not compared.
  for (const Range& r : {Range{6, 0, 729, 3, true, true}, Range{7, 0, 511, 1, true, true},
                         Range{14, -50, 50, 0.5, true, true}, Range{44, 0, 9, 1, true, true},
                         Range{9, 0, 1, 1, false, true}, Range{48, 0, 1, 1, false, true},
                         Range{49, 0, 0, 0, false, false}}) {
    SCOPED_TRACE(r.id);
    for (HVXBASE* c : {static_cast<HVXBASE*>(&plain), static_cast<HVXBASE*>(&cool)}) {
      const bool offered = c == &plain ? r.plain : r.cool;
      // No row holds a 7, so outputs left untouched by a successful call are caught.
      double min = 7, max = 7, step = 7;
      ASSERT_EQ(c->GetControlMinMaxStepValue(static_cast<CONTROL_ID>(r.id), &min, &max, &step), offered ? 0u : F);
      if (offered) {
        EXPECT_EQ(std::vector<double>({min, max, step}), std::vector<double>({r.min, r.max, r.step}));
      }
    }
  }
  EXPECT_TRUE(log.has("HVXCCD|DUZ5IDI290BASE|GetControlMinMaxStepValue|GetControlMinMaxStepValue"));
  EXPECT_TRUE(log.has("HVXCCD|DUZ5IDI290COOLBASE|GetControlMinMaxStepValue|GetControlMinMaxStepValue"));
}

TEST_F(Duz290, SettersStoreAndTheUpdateSendsEachChangedGroupOnceInOrder) {
  small_live(8);
  ASSERT_EQ(cam->SetChipExposeTime(handle, 20000), 0u);
  EXPECT_TRUE(camera.requests.empty()) << "depth, window and exposure are only stored";
  // A line of 4320 counts lasts about 25.05 us, so 20000 us needs 798.4 lines. That is above the
  // reference of 80, so the frame grows to 798 lines and shs is 0.
  EXPECT_EQ(std::vector<uint32_t>({cam->hmax_ref, cam->vmax_ref, cam->hmax, cam->vmax, cam->shs}),
            std::vector<uint32_t>({1120, 80, 4320, 798, 0}));
  EXPECT_EQ(std::vector<uint32_t>({cam->chipoutputsizex, cam->chipoutputsizey}), std::vector<uint32_t>({72, 48}));

  // No gain was set in this test, so the default of 30 goes out: 30 / 3 = 10 steps at 0x3014, in
  // the low range 0x00 at 0x3009.
  cam->UpdateParameters(handle);
  // The groups, each sent once: clock, amplifier window and control, frame and line length in
  // brackets that carry the register written before them, shutter, gain, black level, window.
  const Writes groups =
      join({{vendor(0xC8, {1}), sensor(0, 0x305E, 0x25), sensor(0, 0x305F, 0x05), vendor(0xF0, command_of(0xFFFFF)),
             vendor(0xF1, {1}), vendor(0xD0, {0}, 0, 0x305F)},
            bytes_of(0x3018, 798, 3),
            {vendor(0xD0, {1}, 0, 0x301A), vendor(0xD0, {0}, 0, 0x301A)},
            bytes_of(0x301C, 4320, 2),
            {vendor(0xD0, {1}, 0, 0x301D)},
            bytes_of(0x3020, 0, 3),
            {sensor(0, 0x3009, 0x00), sensor(0, 0x3014, 10), sensor(0x81, 0x300A, 0), sensor(0x81, 0x300B, 0)},
            window_of(0, 68, 0, 35)});
  const Writes w = camera.writes();
  // Guards the range built on the next line, which would run past the end of a shorter list. The
  // prefix alone is compared because the stream's own writes follow it.
  ASSERT_GE(w.size(), groups.size());
  EXPECT_EQ(Writes(w.begin(), w.begin() + static_cast<long>(groups.size())), groups);
  // Then the stream, started for the output with its depth and timing.
  EXPECT_TRUE(in_order(w, join({{sensor(0, 0x3005, 0), sensor(0, 0x3007, 0x40), sensor(0, 0x3046, 0xF0), fpga(2, 0)},
                                bytes_of(0x301C, 4320, 2), bytes_of(0x3018, 798, 3)})));
  EXPECT_EQ(cam->liverunning.load(), 1);
  EXPECT_EQ(cydev[0].Live.load(), 1);
  // One byte per pixel at this depth, although the sensor itself is put in its 10-bit mode.
  EXPECT_EQ(cydev[0].frameLen, 72u * 48);
  EXPECT_TRUE(log.has("HVXCCD|DUZ5IDI290BASE|UpdateParameters|10bits mode"));

  // Nothing changed: nothing sent.
  camera.clear_log();
  cam->UpdateParameters(handle);
  EXPECT_TRUE(camera.requests.empty());
  // Two equal gains write once; the high range starts above 32 steps.
  struct Gain {
    double gain;
    uint8_t range, steps;
  };
  // A step is 3 units of gain and the high range takes 18 off the count: 99 gives 33 steps, sent
  // as 0x10 and 15, while 96 gives 32 and stays low. 5000 is held to 729, or 243 - 18 = 225, and
  // -3 is held to 0. The writes come from the setter itself, with no update in between.
  for (const Gain& g : {Gain{99, 0x10, 15}, Gain{96, 0x00, 32}, Gain{729, 0x10, 225}, Gain{5000, 0x10, 225},
                        Gain{-3, 0x00, 0}}) {
    SCOPED_TRACE(g.gain);
    camera.clear_log();
    ASSERT_EQ(cam->SetChipGain(handle, g.gain), 0u);
    ASSERT_EQ(cam->SetChipGain(handle, g.gain), 0u);
    EXPECT_EQ(camera.writes(), (Writes{sensor(0, 0x3009, g.range), sensor(0, 0x3014, g.steps)}));
  }
  // A new exposure sends only its groups.
  ASSERT_EQ(cam->SetChipExposeTime(handle, 100), 0u);
  camera.clear_log();
  cam->UpdateParameters(handle);
  // 100 us is 3.99 lines of 25.05 us, so the frame falls back to the reference of 80 lines and shs
  // is 80 - 3.99, cut to 76. hmax is unchanged, so 0x301C is absent. The opening bracket carries 0
  // because no register was written before it in this update.
  EXPECT_EQ(camera.writes(),
            join({{vendor(0xF1, {1}), vendor(0xD0, {0}, 0, 0)}, bytes_of(0x3018, 80, 3),
                  {vendor(0xD0, {1}, 0, 0x301A)}, bytes_of(0x3020, 76, 3)}));
  ASSERT_EQ(cam->SetChipOffset(handle, 300), 0u);
  // 300 is 0x12C, held in two registers with the low byte 0x2C at 0x300A.
  EXPECT_EQ(camera.sensor_bytes(0x81, 0x300A, 2), 300u);
}

TEST_F(Duz290, GeometryOrDepthChangesRestartTheStream) {
  small_live(8);
  cam->UpdateParameters(handle);
  const std::string restart =
      "HVXCCD|DUZ5IDI290BASE|UpdateParameters|oldchipoutputsizex != chipoutputsizex || oldchipoutputsizey != "
      "chipoutputsizey || oldchipoutputbits != chipoutputbits || islive == 0";
  // The first update starts the stream because nothing was live yet; the later counts build on
  // this one.
  ASSERT_EQ(log.count(restart), 1u);
  // Another window: the stream restarts with its size.
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 128, 16), 0u);
  cam->UpdateParameters(handle);
  EXPECT_EQ(log.count(restart), 2u);
  EXPECT_EQ(cydev[0].frameLen, 136u * 48);
  // Another depth: 12 bits out of the sensor, the gain's range with it.
  ASSERT_EQ(cam->SetChipBitsMode(handle, 16), 0u);
  camera.clear_log();
  cam->UpdateParameters(handle);
  EXPECT_EQ(log.count(restart), 3u);
  // The gain value did not change, but its range byte carries the depth in the lowest bit, so 0x00
  // becomes 0x01 and has to be sent again.
  EXPECT_TRUE(in_order(camera.writes(), {sensor(0, 0x3009, 0x01), sensor(0, 0x3005, 1), sensor(0, 0x3046, 0xF1),
                                         fpga(2, 1)}));
  EXPECT_EQ(cydev[0].frameLen, 136u * 48 * 2);
  EXPECT_TRUE(log.has("HVXCCD|DUZ5IDI290BASE|UpdateParameters|12bits mode"));
  // Stopping leaves the stream for the next start.
  ASSERT_EQ(cam->StopLiveExposure(handle), 0u);
  EXPECT_EQ(cam->flagquit.load(), 1);
  camera.clear_log();
  ASSERT_EQ(cam->BeginLiveExposure(handle), 0u);
  EXPECT_EQ(cam->flagquit.load(), 0);
  // Beginning live exposure clears flagquit but logs no restart by itself; in this test the
  // restarts come from UpdateParameters.
  EXPECT_EQ(log.count(restart), 3u);
}

TEST_F(Duz290, TheTimingUpToTheSlowClock) {
  cam->streammode = 0;
  ASSERT_EQ(cam->SetChipBitsMode(handle, 16), 0u);
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 1920, 1080), 0u);
  // The reference frame is the 1112 output rows plus 32, just as the small live region gave 48 +
  // 32 = 80.
  ASSERT_EQ(std::vector<uint32_t>({cam->hmax_ref, cam->vmax_ref}), std::vector<uint32_t>({2496, 1144}));
  struct Case {
    const char* name;
    double exposure;
    uint32_t hmax, vmax, shs;
    bool slow;
  };
  // At about 33.03 us a line, 20 ms takes 605.6 lines, so shs is 1144 - 605.6, cut to 538. One
  // second needs 30277 lines, so the frame grows and shs is 0. At 100 s the frame is pinned at
  // 0xFFFFF lines and hmax becomes 16447. At 1000 s hmax would be about 164473, past 0xFFFF, so
  // the clock is slowed 20 times and hmax is 8223. The slow case stays last because the checks
  // after the loop rely on the state it leaves.
  const Case cases[] = {
      {"20 ms", 20000, 5696, 1144, 538, false},
      {"3 us: the shortest, 8 us", 3, 5696, 1144, 1143, false},
      {"1 s: the frame follows", 1e6, 5696, 30277, 0, false},
      {"100 s: pinned, the line stretched", 1e8, 16447, 0xFFFFF, 0, false},
      {"1000 s: the line past 16 bits, the slow clock", 1e9, 8223, 0xFFFFF, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    camera.clear_log();
    ASSERT_EQ(cam->SetChipExposeTime(handle, c.exposure), 0u);
    EXPECT_TRUE(camera.requests.empty());
    EXPECT_EQ(std::vector<uint32_t>({cam->hmax, cam->vmax, cam->shs}), std::vector<uint32_t>({c.hmax, c.vmax, c.shs}));
    EXPECT_DOUBLE_EQ(cam->pllratio, c.slow ? 20 * kClock : kClock);
  }
  EXPECT_EQ(cam->camtime, 1e9);
  // The logged 201f is hexadecimal for the 8223 counts of the last case.
  EXPECT_TRUE(log.has("HVXCCD|DUZ5IDI290BASE|SetChipExposeTime|shs > 0xFFFFF vmax > 0xFFFFF,hmax > 0xFFFF  hamx = "
                      "201f shs = 0"));
  // The slow clock goes out with the next update; the amplifier stays on in frames at the
  // counter's end.
  stream_frames(camera, 1928 * 1112 * 2);
  ASSERT_EQ(cam->InitImageBuffers(0), 0u);
  // Replaces the fixture's 1, so that the 1 sent with 0xF1 below comes from the frame length and
  // not from this setting.
  cam->camampv = 0;
  cam->UpdateParameters(handle);
  EXPECT_TRUE(in_order(camera.writes(), {vendor(0xC8, {0}), sensor(0, 0x305E, 0x25), sensor(0, 0x305F, 0x05),
                                         vendor(0xF0, command_of(0xFFFFF)), vendor(0xF1, {1})}));
  ASSERT_EQ(cam->SetChipExposeTime(handle, 20000), 0u);
  camera.clear_log();
  cam->UpdateParameters(handle);
  // Back at 20 ms the frame is 1144 lines again, so the normal clock is restored before anything
  // else is sent.
  EXPECT_EQ(camera.writes().front(), vendor(0xC8, {1}));
  EXPECT_EQ(camera.requests_of(0xF1).at(0).data, Bytes{0}) << "mode 0 in a frame within the counter";
}

TEST_F(Duz290, LiveWidthsAndBounds) {
  cam->streammode = 1;
  struct Width {
    uint32_t width, output, window;
  };
  // The window is the width plus 4, and the output rounds that up to a multiple of 8: 1920 gives
  // 1924 and then 1928, while 1916 gives 1920, which needs no rounding.
  for (const Width& w : {Width{1920, 1928, 1924}, Width{1916, 1920, 1920}, Width{60, 64, 64}}) {
    SCOPED_TRACE(w.width);
    ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, w.width, 16), 0u);
    EXPECT_EQ(cam->chipoutputsizex, w.output);
    EXPECT_EQ(cam->window.width, w.window);
  }
  struct Bound {
    uint32_t bin, x, y, w, h;
  };
  // Each row breaks one limit: 1 + 1920 = 1921 columns, 1 + 1080 = 1081 rows, and with binning 2 x
  // 961 = 1922 columns or 2 x 541 = 1082 rows. In the last row 0xFFFFFFFF + 2 wraps to 1 in 32
  // bits and must still be refused.
  for (const Bound& b : {Bound{1, 1, 0, 1920, 10}, Bound{1, 0, 1, 10, 1080}, Bound{2, 0, 0, 961, 10},
                         Bound{2, 0, 0, 10, 541}, Bound{1, 0xFFFFFFFF, 0, 2, 10}}) {
    SCOPED_TRACE(std::to_string(b.x) + "," + std::to_string(b.y) + " " + std::to_string(b.w) + "x" +
                 std::to_string(b.h) + " bin " + std::to_string(b.bin));
    cam->camxbin = cam->camybin = b.bin;
    EXPECT_EQ(cam->SetChipResolution(handle, b.x, b.y, b.w, b.h), F);
    // 60 is the last width accepted by the loop above, so a refused call must not touch the
    // remembered request.
    EXPECT_EQ(cam->lastxsize, 60u);
  }
  EXPECT_TRUE(log.has("HVXCCD|DUZ5IDI290BASE|SetChipResolution|x + xsize > 1920 || y + ysize > 1080"));
  cam->camxbin = cam->camybin = 2;
  // Binned by 2 this is exactly 1920 x 1080, the largest region that fits.
  EXPECT_EQ(cam->SetChipResolution(handle, 0, 0, 960, 540), 0u);
}

TEST_F(Cool290, SettingsGoOutAtOnceAndTheWindowOnEveryCall) {
  cam->streammode = 0;
  ASSERT_EQ(cam->SetChipBitsMode(handle, 16), 0u);
  // Images are stored at 16 bits while the sensor delivers 12; the gain setter below depends on
  // the second value.
  EXPECT_EQ(std::vector<uint32_t>({cam->cambits, cam->chipoutputbits}), std::vector<uint32_t>({16, 12}));
  EXPECT_EQ(camera.writes().front(), vendor(0xD1, {1}));
  // The same request is made twice and must write the full window both times, so no cached copy
  // may suppress the second.
  for (int i = 0; i < 2; ++i) {
    camera.clear_log();
    ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 1920, 1080), 0u);
    EXPECT_EQ(camera.writes(), window_of(0, 1924, 0, 1099)) << "call " << i;
  }
  // The region starts at row 16 although row 0 was asked for, and the reference frame is 1112 + 32
  // = 1144 lines.
  EXPECT_EQ(std::vector<uint32_t>({cam->chipoutputsizex, cam->chipoutputsizey, cam->vmax_ref, cam->roiystart}),
            std::vector<uint32_t>({1928, 1112, 1144, 16}));
  camera.clear_log();
  EXPECT_EQ(cam->SetChipResolution(handle, 1, 0, 1920, 10), F);
  EXPECT_TRUE(camera.requests.empty());
  struct Gain {
    double gain;
    uint32_t bits;
    uint8_t range, steps;
  };
  // The steps follow the first generation's rule: 729 / 3 = 243, less 18, is 225 in the high
  // range. The low digit of the range byte is 1 for 12-bit output and 0 for 8-bit.
  for (const Gain& g : {Gain{729, 16, 0x11, 225}, Gain{729, 8, 0x10, 225}, Gain{96, 16, 0x01, 32}, Gain{99, 8, 0x10, 15},
                        Gain{1000, 8, 0x10, 225}}) {
    SCOPED_TRACE(g.gain);
    // Set directly, while cambits stays at 16, which shows that the range byte follows the
    // sensor's output depth.
    cam->chipoutputbits = g.bits == 16 ? 12 : 8;
    camera.clear_log();
    ASSERT_EQ(cam->SetChipGain(handle, g.gain), 0u);
    EXPECT_EQ(camera.writes(), (Writes{sensor(0, 0x3009, g.range), sensor(0, 0x3014, g.steps)}));
  }
  camera.clear_log();
  ASSERT_EQ(cam->SetChipOffset(handle, 300), 0u);
  // 300 is 0x12C: the high byte 1 goes first, then 0x2C.
  EXPECT_EQ(camera.writes(), (Writes{sensor(0, 0x300B, 1), sensor(0, 0x300A, 0x2C)}));
}

TEST_F(Cool290, TheFpgaTimesTheSensor) {
  cam->streammode = 0;
  ASSERT_EQ(cam->SetChipBitsMode(handle, 16), 0u);
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 1920, 1080), 0u);
  // Seven registers take the same values whatever the exposure; shs follows, low byte first. For
  // 791, which is 0x317, the three bytes are 0x17, 0x03 and 0x00.
  const auto sensor_timing = [](uint32_t shs) {
    Writes w;
    for (const auto& [reg, value] : {std::pair<uint16_t, uint8_t>{0x305C, 0x0C}, {0x305D, 0x00}, {0x305E, 0x10},
                                     {0x305F, 0x01}, {0x315E, 0x1B}, {0x3164, 0x1B}, {0x3480, 0x92}})
      w.push_back(sensor(1, reg, value));
    for (int i = 0; i < 3; ++i) w.push_back(sensor(1, static_cast<uint16_t>(0x3020 + i), shs >> (8 * i) & 0xFF));
    return w;
  };
  struct Case {
    double exposure;
    uint8_t superspeed;
    uint32_t bits, hmax, vmax, shs;
  };
  // At 4256 counts a line lasts about 56.75 us, so 20 ms takes 352.4 lines and shs is 1144 -
  // 352.4, cut to 791. One second takes 17622 lines, past the reference, so the frame becomes
  // 17622 + 10 and shs stays at 10. Over USB 2 at 8 bits the line is about five times longer, so
  // the same 20 ms needs some 71 lines and shs rises to 1072.
  for (const Case& c : {Case{20000, 1, 16, 4256, 1144, 791}, Case{1e6, 1, 16, 4256, 17632, 10},
                        Case{20000, 0, 8, 21080, 1144, 1072}}) {
    SCOPED_TRACE(std::to_string(c.exposure) + (c.superspeed ? " USB 3" : " USB 2"));
    cam->is_superspeed = c.superspeed;
    cam->cambits = c.bits;
    camera.clear_log();
    ASSERT_EQ(cam->SetChipExposeTime(handle, c.exposure), 0u);
    EXPECT_EQ(std::vector<uint32_t>({cam->hmax, cam->vmax, cam->shs}), std::vector<uint32_t>({c.hmax, c.vmax, c.shs}));
    Writes fpga_writes = {fpga(30, 1), fpga(11, 1)};
    // Two more writes are expected once the frame exceeds 1154 lines. Of the three cases just the
    // one-second exposure gets there, sending 1144 and 17632 - 10 = 17622.
    if (c.vmax > 1144 + 10) fpga_writes = join({fpga_writes, {fpga(16, 15, 1144), fpga(12, 10, c.vmax - 10)}});
    fpga_writes.push_back(fpga(8, 0));
    EXPECT_EQ(camera.writes(), join({fpga_writes, sensor_timing(c.shs)}));
  }
  // Live: the FPGA takes the timing at once.
  cam->is_superspeed = 1;
  // Depth and speed return to the first case's values, so the 1144 lines and 4256 counts worked
  // out there are expected again.
  cam->cambits = 16;
  cam->streammode = 1;
  camera.clear_log();
  ASSERT_EQ(cam->SetChipExposeTime(handle, 20000), 0u);
  // The frame and line lengths must go out between the write of 0 and the write of 1 to register
  // 35.
  EXPECT_TRUE(in_order(camera.writes(), {fpga(35, 0), fpga(1, 1), fpga(1, 0), fpga(43, 44, 8000), fpga(37, 38, 3),
                                         fpga(36, 0), fpga(40, 2), fpga(22, 25, 1144), fpga(26, 29, 4256),
                                         fpga(35, 1), fpga(8, 0)}));
  EXPECT_EQ(cam->updateskipframes, 1);
}

}  // namespace
