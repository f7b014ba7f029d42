// The sensor bases of the always-streaming 1920 x 1200 cameras over the simulated camera:
// construction, controls and ranges, the exposure timing with the frame stretched to the
// exposure, pinned at the 20-bit counter and the line stretched beyond, the long-frame
// command, the banked and the 16-bit-addressed registers, gain codes, the region limits and
// readout windows of both modes, depth switches, and the single frame taken out of the stream.

#include <limits>
#include <string>
#include <type_traits>

#include "Hvx_Sensor_Test.h"
#include "sdk/hvxccd/src/CMOSDLL.h"
#include "sdk/hvxccd/src/VAD5IVA174BASE.h"
#include "sdk/hvxccd/src/ZOZ5AZE185BASE.h"
#include "sdk/hvxccd/src/hvxccd_internal.h"
#include "sdk/hvxccd/src/hvxccd_stream_sensor.h"

namespace {

using namespace hvx_sensor_test;
using Sim::SimHvxCamera;
using Bytes = std::vector<uint8_t>;

// The all-ones value the calls return for a refused region, a failed write or a control that is
// not offered. The constructor test also expects it in usbspeed of the 174 base.
constexpr uint32_t F = 0xFFFFFFFF;

template <typename T>
class Stream_Sensor : public Hvx_Family_Test<Sized<T>> {
 protected:
  // The idle waits are shortened here, in the constructor, before SetUp runs for any test.
  explicit Stream_Sensor(uint16_t product) : Hvx_Family_Test<Sized<T>>(product) { this->short_idle_waits(); }
  void SetUp() override {
    Hvx_Family_Test<Sized<T>>::SetUp();
    // The tests run on the fast link unless they clear this flag. The one-second exposure test
    // clears it to get the longer USB 2 line.
    this->cam->is_superspeed = 1;
  }
  // Live or single-frame mode at `bits`, the whole sensor as the region, the log cleared.
  void mode(bool live, uint32_t bits) {
    // The stream mode has to be set before the region, because SetChipResolution picks its readout
    // window by it. The logs are cleared last, so that a test comparing the exact writes sees only
    // its own calls. A failing ASSERT here leaves only this helper, and the calling test goes on.
    T* c = this->cam;
    c->streammode = live ? 1 : 0;
    ASSERT_EQ(c->SetChipBitsMode(this->handle, bits), 0u);
    ASSERT_EQ(c->SetChipResolution(this->handle, 0, 0, 1920, 1200), 0u);
    this->camera.clear_log();
    this->log.clear();
  }
};

// The camera type is the one that the controls test lists as both cooled and colour, so no control
// is missing for want of hardware.
class Vad174 : public Stream_Sensor<VAD5IVA174BASE> {
 protected:
  Vad174() : Stream_Sensor(0xC175) {}
  void SetUp() override {
    Stream_Sensor::SetUp();
    cam->camtype = 4005;
  }
};

class Zoz185 : public Stream_Sensor<ZOZ5AZE185BASE> {
 protected:
  Zoz185() : Stream_Sensor(0x0186) {}
  void SetUp() override {
    Stream_Sensor::SetUp();
    cam->camtype = 4013;
  }
};

// Expected writes of one byte each to consecutive registers of a bank, counting up from `first`. A
// multi-byte value is therefore given low byte first: bank(2, 0x17, {0xFC, 0x8D, 0x02}) puts
// 0x28DFC, which is 167420, into 0x17 to 0x19.
Writes bank(uint16_t b, uint16_t first, std::initializer_list<uint64_t> bytes) {
  Writes w;
  uint16_t reg = first;
  for (uint64_t v : bytes) w.push_back(sensor(b, reg++, v));
  return w;
}

// Concatenates the parts in the order given. The order matters, since the result is compared with
// the recorded writes as a whole sequence.
Writes join(std::initializer_list<Writes> parts) {
  Writes out;
  for (const Writes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The vmax_ref values are only starting values: SetChipResolution replaces them, and after a full
// live region both sensors hold 1249, where the constructors leave 1238 and 0.
TEST(Stream_Sensor_Construction, EachBaseStartsWithItsSensor) {
  const VAD5IVA174BASE a;
  const ZOZ5AZE185BASE b;
  EXPECT_EQ(std::vector<uint32_t>({a.ccdimagew, a.ccdimageh, a.camx, a.camy, a.cambits, a.chipoutputbits,
                                   a.usbtraffic, a.usbspeed, a.debayerformat, a.vmax_ref, a.hmax_ref}),
            std::vector<uint32_t>({1920, 1200, 1920, 1200, 16, 8, 50, F, 4, 1238, 7296}));
  EXPECT_EQ(std::vector<uint32_t>({b.ccdimagew, b.ccdimageh, b.cambits, b.chipoutputbits, b.usbtraffic, b.usbspeed,
                                   b.debayerformat, b.vmax_ref, b.hmax_ref}),
            std::vector<uint32_t>({1920, 1200, 16, 8, 30, 1, 4, 0, 10260}));
  EXPECT_DOUBLE_EQ(a.ccdpixelw, 5.86);
  EXPECT_DOUBLE_EQ(a.ccdchipw, 1920 * 5.86 / 1000);
  EXPECT_DOUBLE_EQ(b.ccdpixelw, 3.75);
  EXPECT_EQ(b.ccdchipw, 15.0);
  EXPECT_EQ(b.ccdchiph, 12.5);
  EXPECT_EQ(std::vector<double>({a.camtime, a.camgain, a.camoffset, a.camred2green}),
            std::vector<double>({20000, 10, 0, 64}));
  EXPECT_EQ(std::vector<double>({b.camtime, b.camgain, b.camoffset, b.camgreen}),
            std::vector<double>({20000, 30, 0, 64}));
  for (const HVX5IIIBASE* c : {static_cast<const HVX5IIIBASE*>(&a), static_cast<const HVX5IIIBASE*>(&b)}) {
    EXPECT_EQ(c->usbep, 0x81);
    EXPECT_EQ(c->intinlen, 64u);
    EXPECT_EQ(c->flagquit.load(), 1);
    EXPECT_EQ(c->updateskipframes, 1);
    EXPECT_EQ(c->streammode, 0);
  }
  // Microseconds per clock. The exposure divided by this and by the line length hmax gives the
  // exposure in lines, which is what the timing tests below work out.
  EXPECT_DOUBLE_EQ(a.pllratio, 1.0 / 75);
  EXPECT_DOUBLE_EQ(b.pllratio, 0.009998222222222223);
}

// One object is walked through the four camera types, so the answers have to follow camtype at the
// time of the call and not at construction.
TEST(Stream_Sensor_Construction, ControlsOfThe174ByCameraTypeAndRangesOfBoth) {
  Log_Lines log;
  VAD5IVA174BASE c;
  struct Type {
    uint32_t type;
    bool cooled, colour;
  };
  for (const Type& t : {Type{4001, false, false}, Type{4002, false, true}, Type{4004, true, false},
                        Type{4005, true, true}}) {
    SCOPED_TRACE(t.type);
    c.camtype = t.type;
    for (int id : {0, 1, 5, 6, 7, 8, 10, 12, 19, 21, 22, 34, 35, 41, 42, 57, 58})
      EXPECT_EQ(c.IsChipHasFunction(static_cast<CONTROL_ID>(id)), 0u) << id;
    // Controls offered only on the cooled types, 4004 and 4005.
    for (int id : {14, 15, 16, 17, 18, 36, 44})
      EXPECT_EQ(c.IsChipHasFunction(static_cast<CONTROL_ID>(id)), t.cooled ? 0u : F) << id;
    for (int id : {2, 3, 4, 59}) EXPECT_EQ(c.IsChipHasFunction(static_cast<CONTROL_ID>(id)), t.colour ? 0u : F) << id;
    // An offered colour control answers 4 and not 0, the same number the constructor leaves in
    // debayerformat.
    EXPECT_EQ(c.IsChipHasFunction(CAM_COLOR), t.colour ? 4u : F);
  }
  // The loop has left the type at 4005, so this control is refused even on the cooled colour
  // camera.
  EXPECT_EQ(c.IsChipHasFunction(CONTROL_SPEED), F);
  EXPECT_TRUE(log.has("HVXCCD|DED174C|IsChipHasFunction|IsChipHasFunction"));

  ZOZ5AZE185BASE z;
  struct Range {
    int id;
    double a_max, z_max;  // 0: not offered
  };
  // The 174 column holds for type 4005, left over from the loop above, and the 185 column for the
  // type its constructor sets. A zero means that the call must return F, and then the maximum is
  // not compared.
  for (const Range& r : {Range{6, 480, 48}, Range{7, 511, 511}, Range{12, 200, 30}, Range{14, 50, 0},
                         Range{15, 255, 0}, Range{18, 50, 50}, Range{41, 2, 2}, Range{44, 9, 0},
                         Range{8, 3600000000.0, 3600000000.0}, Range{3, 255, 255}}) {
    double min = 0, max = 0, step = 0;
    EXPECT_EQ(c.GetControlMinMaxStepValue(static_cast<CONTROL_ID>(r.id), &min, &max, &step), r.a_max ? 0u : F) << r.id;
    if (r.a_max) {
      EXPECT_EQ(max, r.a_max) << r.id;
    }
    EXPECT_EQ(z.GetControlMinMaxStepValue(static_cast<CONTROL_ID>(r.id), &min, &max, &step), r.z_max ? 0u : F) << r.id;
    if (r.z_max) {
      EXPECT_EQ(max, r.z_max) << r.id;
    }
  }
  EXPECT_TRUE(log.has("HVXCCD|ZOZ5AZE185BASE|GetControlMinMaxStepValue|GetControlMinMaxStepValue"));
}

// One second is 1000000 * 75 / 448 = 167410.7 lines, far more than the 1249 of the frame. The
// frame grows to 167410 + 10 = 167420 lines and shs takes the value 10, the margin that was added.
TEST_F(Vad174, AOneSecondExposureStretchesTheFrameAndSendsTheLongFrameCommand) {
  mode(true, 8);
  // Without traffic steps the line stays at its reference of 448 clocks, so the expected numbers
  // follow from the exposure alone.
  cam->usbtraffic = 0;
  ASSERT_EQ(cam->vmax_ref, 1200u + 11 + 38);
  ASSERT_EQ(cam->SetChipExposeTime(handle, 1000000), 0u);
  EXPECT_EQ(cam->hmax, 448u);
  EXPECT_EQ(cam->vmax, 167420u);
  EXPECT_EQ(cam->shs, 10u);
  // The whole sequence is compared, so any added, missing or moved write fails. The timing
  // registers are written between 0xD0 with 0 and 0xD0 with 1, and both 0xF1 requests and the
  // long-frame command come before them.
  EXPECT_EQ(camera.writes(),
            join({{vendor(0xD0, {0}), vendor(0xC8, {1}), vendor(0xF1, {0}),
                   vendor(0xF0, {0x89, 0xFC, 0x00, 0x02, 0x10, 0x00, 0x00, 0x00}), vendor(0xF1, {1})},
                  bank(2, 0x17, {0xFC, 0x8D, 0x02}), bank(2, 0x1A, {0xC0, 0x01}), bank(2, 0x9A, {10, 0, 0}),
                  {vendor(0xD0, {1}, 2, 0x9C)}}));
  // The log line is in hexadecimal: 1c0 is 448, 28dfc is 167420 and a is 10.
  EXPECT_TRUE(log.has("HVXCCD|VAD5IVA174BASE|SetChipExposeTime|hmax 1c0 vmax 28dfc shs a"));
  // Within one frame: the frame's length, no long-frame command; amplifier mode 1 in the
  // first 0xF1 only.
  cam->camampv = 1;
  camera.clear_log();
  ASSERT_EQ(cam->SetChipExposeTime(handle, 1000), 0u);
  EXPECT_EQ(cam->vmax, 1249u);
  // 1000 microseconds are 167.4 lines, and 1249 - 167.4 = 1081.6 is cut to 1081. The fraction is
  // dropped after the subtraction; dropping it from the line count first would give 1082.
  EXPECT_EQ(cam->shs, static_cast<uint32_t>(1249 - 1000 * 75 / 448.0));
  EXPECT_EQ(camera.requests_of(0xF0).size(), 0u);
  const auto f1 = camera.requests_of(0xF1);
  ASSERT_EQ(f1.size(), 2u);
  EXPECT_EQ(f1[0].data, Bytes{1});
  EXPECT_EQ(f1[1].data, Bytes{0});
  // USB 2 lengthens the line by 160 clocks a traffic step and 4000.
  cam->is_superspeed = 0;
  cam->usbtraffic = 5;
  // The region is set again after the change of link and before the exposure. The expected line is
  // then 3324 + 800 + 4000 = 8124 clocks.
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 1920, 1200), 0u);
  ASSERT_EQ(cam->SetChipExposeTime(handle, 1000), 0u);
  EXPECT_EQ(cam->hmax, 3324u + 5 * 160 + 4000);
}

// Once the frame would pass 0xFFFFF lines it is held there and the line takes up the rest of the
// exposure.
TEST_F(Vad174, PastTheFrameCounterTheFrameIsPinnedAndTheLineStretched) {
  struct Case {
    uint32_t bits;
    double exposure;
    uint32_t hmax, shs;
  };
  // 1e7 at 8 bits: 750000000 clocks / 1048575 lines = 715.3, so hmax is 715, and shs stops at its
  // lowest value, 10. 1.2e7 at 16 bits: 858.3 lies below the least line for that depth, so hmax is
  // 0x39C = 924, the exposure takes 974026 lines and shs is the remaining 74549. 1e9: 71525 does
  // not fit 16 bits, so hmax stops at 0xFFFF.
  for (const Case& c : {Case{8, 1e7, 715, 10}, Case{16, 1.2e7, 0x39C, 74549}, Case{8, 1e9, 0xFFFF, 10}}) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits " + std::to_string(c.exposure));
    mode(true, c.bits);
    cam->usbtraffic = 0;
    ASSERT_EQ(cam->SetChipExposeTime(handle, c.exposure), 0u);
    EXPECT_EQ(cam->vmax, 0xFFFFFu);
    EXPECT_EQ(cam->hmax, c.hmax);
    EXPECT_EQ(cam->shs, c.shs);
    // The fields are also read back from the simulated registers, which checks that the bytes sent
    // agree with the members.
    EXPECT_EQ(camera.sensor_bytes(2, 0x17, 3), 0xFFFFFu);
    EXPECT_EQ(camera.sensor_bytes(2, 0x1A, 2), c.hmax);
    EXPECT_EQ(camera.sensor_bytes(2, 0x9A, 3), c.shs);
    EXPECT_TRUE(log.has(c.bits == 8 ? "HVXCCD|VAD5IVA174BASE|SetChipExposeTime|hmax_min = 0x1c0;"
                                    : "HVXCCD|VAD5IVA174BASE|SetChipExposeTime|hmax_min = 0x39c;"));
    const auto f0 = camera.requests_of(0xF0);
    // One command for each exposure, built from the pinned frame length and not from the length
    // the exposure asked for.
    ASSERT_EQ(f0.size(), 1u);
    const auto command = long_frame_command(0xFFFFF);
    EXPECT_EQ(f0[0].data, Bytes(command.begin(), command.end()));
  }
}

// An exposure call on this sensor also sends the black level and the gain from the members: with
// the constructor's offset 0 and gain 30 these are 0 and code 100, as 30 / 0.3 = 100.
TEST_F(Zoz185, ExposureGainAndBlackLevelGoOutTogether) {
  mode(true, 16);
  EXPECT_EQ(cam->hmax_ref, 1174u) << "the window's line, not the constructor's 1664";
  cam->usbtraffic = 0;
  camera.clear_log();
  ASSERT_EQ(cam->SetChipExposeTime(handle, 1000), 0u);
  // 1000 microseconds are 1000 / 0.009998 / 1174 = 85.2 lines, taken from the frame length and
  // then cut to a whole number.
  const uint32_t vmax = cam->vmax_ref, shs = static_cast<uint32_t>(vmax - 1000 / 0.009998222222222223 / 1174);
  EXPECT_EQ(cam->vmax, vmax);
  EXPECT_EQ(cam->shs, shs);
  EXPECT_EQ(camera.writes(),
            (Writes{vendor(0xD0, {0}), vendor(0xC8, {1}), vendor(0xF1, {0}), sensor(0, 0x305E, 0x20),
                    sensor(0, 0x3018, vmax & 0xFF), sensor(0, 0x3019, vmax >> 8), sensor(0, 0x301A, 0),
                    sensor(0, 0x301B, 1174 & 0xFF), sensor(0, 0x301C, 1174 >> 8), sensor(0, 0x3020, shs & 0xFF),
                    sensor(0, 0x3021, shs >> 8), sensor(0, 0x3022, 0), sensor(0, 0x300A, 0), sensor(0, 0x300B, 0),
                    sensor(0, 0x3014, 100), vendor(0xD0, {1}, 0, 0x3022)}));
  // Gain codes in 0.3 dB steps, the index held to 0..48.
  struct Gain {
    double gain;
    uint8_t code;
  };
  // The index is cut to a whole number before the code is looked up: 4.9 becomes 4, and 4 / 0.3 =
  // 13.3 gives 13, where 4.9 / 0.3 would give 16. Codes are rounded to the nearest, so 2 gives 7.
  // Negative values and NaN end at 0, huge ones at index 48.
  for (const Gain& g : {Gain{48, 160}, Gain{0, 0}, Gain{1, 3}, Gain{2, 7}, Gain{4.9, 13}, Gain{47, 157},
                        Gain{-3, 0}, Gain{1e300, 160}, Gain{std::numeric_limits<double>::quiet_NaN(), 0}}) {
    SCOPED_TRACE(g.gain);
    ASSERT_EQ(cam->SetChipGain(handle, g.gain), 0u);
    EXPECT_EQ(camera.sensor_at(0, 0x3014), g.code);
  }
  // The black level: bits 0-7 and bit 8.
  ASSERT_EQ(cam->SetChipOffset(handle, 300), 0u);
  // 300 is 0x12C: 0x2C goes to 0x300A and the ninth bit to 0x300B.
  EXPECT_EQ(camera.sensor_bytes(0, 0x300A, 2), 300u);
  EXPECT_TRUE(log.has("HVXCCD|ZOZ5AZE185BASE|SetChipOffset|camoffset 300.000000"));
  // Long, but within the counter: no long-frame command.
  camera.clear_log();
  ASSERT_EQ(cam->SetChipExposeTime(handle, 1e6), 0u);
  EXPECT_EQ(cam->shs, 0u);
  // 85194 lines, with no margin added: unlike on the 174, shs is 0 and the frame is exactly as
  // long as the exposure.
  EXPECT_EQ(cam->vmax, static_cast<uint32_t>(1e6 / 0.009998222222222223 / 1174));
  EXPECT_TRUE(camera.requests_of(0xF0).empty());
}

TEST_F(Zoz185, PastTheFrameCounterTheFrameIsPinnedAndTheLineStretched) {
  struct Case {
    double exposure;
    uint32_t hmax;
  };
  // At 832 clocks a line, 1e7 microseconds would need about 1202000 lines, more than the counter's
  // 1048575. The clocks are spread over the pinned frame instead: 1000177814 / 1048575 = 953.8,
  // cut to 953. Ten times the exposure gives 9538, and a hundred times would give 95384, which is
  // held at 0xFFFF.
  for (const Case& c : {Case{1e7, 953}, Case{1e8, 9538}, Case{1e9, 0xFFFF}}) {
    SCOPED_TRACE(c.exposure);
    mode(true, 8);
    cam->usbtraffic = 0;
    cam->camampv = 2;
    ASSERT_EQ(cam->SetChipExposeTime(handle, c.exposure), 0u);
    EXPECT_EQ(cam->vmax, 0xFFFFFu);
    EXPECT_EQ(cam->shs, 0u);
    EXPECT_EQ(cam->hmax, c.hmax);
    EXPECT_TRUE(log.has("HVXCCD|ZOZ5AZE185BASE|SetChipExposeTime|hmax_min = 0x465;"));
    // The long-frame command, then the amplifier byte: mode 2 keeps it off.
    const Writes requests = only(camera.writes(), Write::To::request);
    const auto command = long_frame_command(0xFFFFF);
    EXPECT_TRUE(in_order(requests, {vendor(0xF1, {0}), vendor(0xF0, Bytes(command.begin(), command.end())),
                                    vendor(0xF1, {0})}));
  }
}

TEST_F(Vad174, TheRegionLimitsAndTheReadoutOfEachMode) {
  mode(true, 8);
  EXPECT_EQ(cam->chipoutputsizex, 1936u);
  EXPECT_EQ(cam->chipoutputsizey, 1211u);
  // The readout has 11 rows more than the 1200 asked for. They lie above the region, which
  // therefore starts at row 11.
  EXPECT_EQ(std::vector<uint32_t>({cam->roixstart, cam->roiystart, cam->roixsize, cam->roiysize}),
            std::vector<uint32_t>({0, 11, 1920, 1200}));
  EXPECT_EQ(cam->hmax_ref, 448u);
  EXPECT_EQ(cam->psize, 1936u * 1211) << "the readout just set";
  // Binned, the window rounded to 8 sensor pixels.
  cam->camxbin = cam->camybin = 2;
  // In sensor pixels the region is 198 x 100 at (6, 10). Start and size are each rounded up to a
  // multiple of 8, giving 200 x 104 at (8, 16), and the width is sent with 16 added. roixsize
  // keeps the exact 198, while camx comes from the rounded width, 200 / 2 = 100.
  ASSERT_EQ(cam->SetChipResolution(handle, 3, 5, 99, 50), 0u);
  EXPECT_EQ(camera.writes(), join({bank(3, 0x1B, {3}), bank(3, 0x1C, {8, 0, 16, 0, 200 + 16, 0, 104, 0})}));
  EXPECT_EQ(cam->roixsize, 198u);
  EXPECT_EQ(cam->camx, 100u);
  EXPECT_EQ(cam->chipoutputsizey, 104u + 11);
  EXPECT_EQ(cam->vmax_ref, 104u + 11 + 38);
  EXPECT_TRUE(cam->isresolutionupdate);
  // Single frames read the whole sensor and cut the region.
  cam->streammode = 0;
  camera.clear_log();
  ASSERT_EQ(cam->SetChipResolution(handle, 3, 5, 99, 50), 0u);
  // The low and high bytes of a window at (0, 0) of 0x790 = 1936 by 0x4B0 = 1200. The region start
  // now goes unrounded into roixstart and roiystart, the latter with the 11 leading rows added.
  EXPECT_EQ(camera.writes(), join({bank(3, 0x1B, {3}), bank(3, 0x1C, {0, 0, 0, 0, 0x90, 0x07, 0xB0, 0x04})}));
  EXPECT_EQ(std::vector<uint32_t>({cam->chipoutputsizex, cam->chipoutputsizey, cam->roixstart, cam->roiystart}),
            std::vector<uint32_t>({1936, 1211, 6, 10 + 11}));
  // 1936 columns and 1227 rows at most, in 64 bits; a refused region changes nothing.
  cam->camxbin = cam->camybin = 1;
  camera.clear_log();
  // Each one oversteps a limit: 1 + 1936 = 1937 columns, then 1200 + 28 = 1228 rows. In the third,
  // 0xFFFFFFFF + 2 would wrap to 1 in 32 bits and pass, which is why the sum has to be taken in
  // 64.
  for (auto [x, y, w, h] : {std::array<uint32_t, 4>{1, 0, 1936, 10}, std::array<uint32_t, 4>{0, 1200, 10, 28},
                            std::array<uint32_t, 4>{0xFFFFFFFF, 0, 2, 10}})
    EXPECT_EQ(cam->SetChipResolution(handle, x, y, w, h), F);
  EXPECT_TRUE(camera.requests.empty());
  // Still the x of the binned region above, as a refused call must not store its arguments.
  EXPECT_EQ(cam->lastx, 3u);
  EXPECT_TRUE(log.has("HVXCCD|VAD5IVA174BASE|SetChipResolution|(x 1 + xsize 1936) * camxbin 1 > 1936 || (y 0 + "
                      "ysize 10) * camybin 1 > 1227"));
  // The largest region, exactly at both limits, is accepted.
  EXPECT_EQ(cam->SetChipResolution(handle, 0, 0, 1936, 1227), 0u);
}

TEST_F(Zoz185, TheRegionLimitsAndTheReadoutOfEachMode) {
  mode(true, 8);
  // 1920 + 20 columns and 1200 + 29 rows are read, and the region starts 16 columns and 29 rows
  // in.
  EXPECT_EQ(std::vector<uint32_t>({cam->chipoutputsizex, cam->chipoutputsizey, cam->roixstart, cam->roiystart}),
            std::vector<uint32_t>({1940, 1229, 16, 29}));
  EXPECT_EQ(cam->vmax_ref, 1249u);
  EXPECT_EQ(cam->hmax_ref, 832u);
  // Binned, rounded to 4.
  cam->camxbin = cam->camybin = 2;
  camera.clear_log();
  // In sensor pixels this is 198 x 100 at (2, 2), rounded up to 200 x 100 at (4, 4). The window is
  // sent with 12 rows and 16 columns added, 112 and 216, rows before columns.
  ASSERT_EQ(cam->SetChipResolution(handle, 1, 1, 99, 50), 0u);
  EXPECT_EQ(camera.writes(), (Writes{sensor(0, 0x3007, 0x40), sensor(0, 0x3038, 4), sensor(0, 0x3039, 0),
                                     sensor(0, 0x303A, 112), sensor(0, 0x303B, 0), sensor(0, 0x303C, 4),
                                     sensor(0, 0x303D, 0), sensor(0, 0x303E, 216), sensor(0, 0x303F, 0)}));
  EXPECT_EQ(cam->chipoutputsizex, 200u + 20);
  EXPECT_EQ(cam->chipoutputsizey, 100u + 29);
  cam->camxbin = cam->camybin = 1;
  // 1937 columns: the second window check refuses it live, before anything changes.
  camera.clear_log();
  // The width is rounded to 1940, and with the 16 added columns the window is 1956 wide, past the
  // limit of 1952. A width of 1936 would just fit.
  EXPECT_EQ(cam->SetChipResolution(handle, 0, 0, 1937, 10), F);
  EXPECT_TRUE(camera.requests.empty());
  EXPECT_EQ(cam->lastx, 1u);
  EXPECT_EQ(cam->chipoutputsizex, 220u);
  EXPECT_TRUE(log.has("HVXCCD|ZOZ5AZE185BASE|SetChipResolution|winph + winwh > 1952 || winpv + winwv > 1110 "));
  // Single frames read a fixed window: 1937 columns are taken.
  cam->streammode = 0;
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 1937, 10), 0u);
  EXPECT_EQ(std::vector<uint32_t>({cam->chipoutputsizex, cam->chipoutputsizey}), std::vector<uint32_t>({1940, 1229}));
  // The region is rounded to 1940 columns, as wide as the whole readout, so the usual start at
  // column 16 would run past its end.
  EXPECT_EQ(cam->roixstart, 0u) << "the region clamped to the readout";
  EXPECT_EQ(cam->roixsize, 1940u);
  // These are refused in single-frame mode, so it is the region limit that stops them and not the
  // live window check: 1953 columns, 1243 rows, and a row sum that would wrap in 32 bits.
  for (auto [x, y, w, h] : {std::array<uint32_t, 4>{1, 0, 1952, 10}, std::array<uint32_t, 4>{0, 1, 10, 1242},
                            std::array<uint32_t, 4>{0, 0xFFFFFFFF, 10, 2}})
    EXPECT_EQ(cam->SetChipResolution(handle, x, y, w, h), F);
}

// 1 + 1936 = 1937 columns pass the limit of the first sensor but not that of the second. Both
// objects are in single-frame mode, as constructed, so the live window check that refuses this
// width does not apply. The handle is null here, and the accepted call must still return 0.
TEST(Stream_Sensor_Region, A1937ColumnRegionIsRefusedByThe174AndTakenByThe185) {
  Log_Lines log;
  VAD5IVA174BASE a;
  ZOZ5AZE185BASE b;
  EXPECT_EQ(a.SetChipResolution(nullptr, 1, 0, 1936, 100), F);
  EXPECT_EQ(b.SetChipResolution(nullptr, 1, 0, 1936, 100), 0u);
}

TEST_F(Vad174, DepthSwitchesSendTheirRegistersAndReapplyTheWindow) {
  mode(true, 8);
  ASSERT_EQ(cam->SetChipBitsMode(handle, 16), 0u);
  // The sensor delivers 12 bits, while the image is handed over as 16.
  EXPECT_EQ(std::vector<uint32_t>({cam->chipoutputbits, cam->cambits}), std::vector<uint32_t>({12, 16}));
  EXPECT_EQ(cam->actualbits, 12.0);
  EXPECT_EQ(cam->hmax_ref, 781u);
  const Writes w = camera.writes();
  // The last entry is the first register of the window, which shows that the region is applied
  // again after the depth registers. The line reference changes with the depth as well, from 448
  // to 781.
  EXPECT_TRUE(in_order(w, join({bank(2, 0x95, {0}), bank(2, 0x94, {0x10}), {vendor(0xD1, {1})}, bank(3, 0x1B, {3})})));
  EXPECT_TRUE(log.has("HVXCCD|VAD5IVA174BASE|SetChipBitsMode|16bits mode"));
  camera.clear_log();
  log.clear();
  ASSERT_EQ(cam->SetChipBitsMode(handle, 12), 0u);
  EXPECT_EQ(cam->cambits, 8u) << "any other depth counts as 8";
  EXPECT_TRUE(in_order(camera.writes(), join({bank(2, 0x95, {4}), bank(2, 0x94, {0x0C}), {vendor(0xD1, {0})}})));
  EXPECT_FALSE(log.has("HVXCCD|VAD5IVA174BASE|SetChipBitsMode|8bits mode"));
  camera.faults.push_back({.request = 0xD1, .error = LIBUSB_ERROR_PIPE});
  // A failing 0xD1 request does not fail the call: the result stays 0 and the failure appears only
  // in the log.
  EXPECT_EQ(cam->SetChipBitsMode(handle, 8), 0u);
  EXPECT_TRUE(log.has("HVXCCD|VAD5IVA174BASE|SetChipBitsMode|SetChipBitsMode"));
  // Offset and gain in bank 4, low byte first.
  camera.clear_log();
  ASSERT_EQ(cam->SetChipOffset(handle, 300), 0u);
  ASSERT_EQ(cam->SetChipGain(handle, 480), 0u);
  // 300 is 0x12C and 480 is 0x1E0.
  EXPECT_EQ(camera.writes(), join({bank(4, 0x58, {0x2C, 0x01}), bank(4, 0x04, {0xE0, 0x01})}));
}

// For the same 16-bit request the 174 logs "16bits mode". The log texts differ between the two
// bases, although both read 12 bits from the sensor.
TEST_F(Zoz185, TwelveBitsAreLoggedAsSuch) {
  mode(true, 8);
  ASSERT_EQ(cam->SetChipBitsMode(handle, 16), 0u);
  EXPECT_TRUE(log.has("HVXCCD|ZOZ5AZE185BASE|SetChipBitsMode|12bits mode"));
  EXPECT_EQ(camera.requests_of(0xD1).back().data, Bytes{1});
  EXPECT_EQ(cam->chipoutputbits, 12u);
}

TEST_F(Vad174, ToolsWritesFpgaVersionFocusAndStreamMode) {
  camera.fpga[200] = 0x21;
  camera.fpga[201] = 0x03;
  camera.fpga[202] = 0x15;
  camera.fpga[203] = 0x7F;
  uint8_t version[4] = {9, 9, 9, 9};
  EXPECT_EQ(cam->GetFPGAVersion(handle, 0, version), 0u);
  EXPECT_EQ(Bytes(version, version + 4), (Bytes{0x21, 0x03, 0x15, 0x7F}));
  // An index other than 0 is refused here, and the buffer is zeroed, so the version read before
  // does not remain in it.
  EXPECT_EQ(cam->GetFPGAVersion(handle, 1, version), F);
  EXPECT_EQ(Bytes(version, version + 4), Bytes(4, 0));
  camera.clear_log();
  EXPECT_EQ(cam->SetWriteFPGA(handle, 0, 77, 5), 0u);
  EXPECT_EQ(cam->SetWriteFPGA(handle, 1, 78, 6), 0u);
  EXPECT_EQ(cam->SetWriteFPGA(handle, 2, 79, 7), F);
  EXPECT_EQ(cam->SetWriteCMOS(handle, 0, 0x3014, 0x1A5), 0u);
  // Target 0 goes out as an FPGA register write and target 1 as request 0xBD with the value and
  // the register, while target 2 sends nothing. Of the sensor value 0x1A5 only the low byte is
  // written.
  EXPECT_EQ(camera.writes(), (Writes{fpga(77, 5), vendor(0xBD, {0}, 6, 78), sensor(0x30, 0x3014, 0xA5)}));
  camera.faults.push_back({.request = 0xB8, .error = LIBUSB_ERROR_PIPE});
  // Unlike in the depth switch, a failing request does come back to the caller here.
  EXPECT_EQ(cam->SetWriteCMOS(handle, 0, 0x10, 1), F);
  EXPECT_EQ(cam->SetStreamMode(handle, 1), 0u);
  EXPECT_EQ(cam->streammode, 1);
  cam->camxbin = cam->camybin = 2;
  // Focusing drops the binning of 2 set above and selects an image of 728 x 512.
  EXPECT_EQ(cam->SetFocusSetting(handle, 5, 6), 0u);
  EXPECT_EQ(std::vector<uint32_t>({cam->camxbin, cam->camx, cam->camy}), std::vector<uint32_t>({1, 728, 512}));
  EXPECT_TRUE(log.has("HVXCCD|VAD5IVA174BASE|SetFocusSetting|SetFocusSetting focusCenterX=5 focusCenterY=6"));
}

// Runs one test body over both bases. The product and camera type are chosen by T and match those
// of Vad174 and Zoz185.
template <typename T>
class False_Single_Frame : public Stream_Sensor<T> {
 protected:
  False_Single_Frame() : Stream_Sensor<T>(std::is_same_v<T, VAD5IVA174BASE> ? 0xC175 : 0x0186) {}
  void SetUp() override {
    Stream_Sensor<T>::SetUp();
    this->cam->camtype = std::is_same_v<T, VAD5IVA174BASE> ? 4005 : 4013;
  }
  // The class name as it stands in the log lines of each base.
  static const char* unit() { return std::is_same_v<T, VAD5IVA174BASE> ? "VAD5IVA174BASE" : "ZOZ5AZE185BASE"; }
};

using Streaming_Bases = ::testing::Types<VAD5IVA174BASE, ZOZ5AZE185BASE>;
TYPED_TEST_SUITE(False_Single_Frame, Streaming_Bases);

// A single exposure does not start a capture of its own: the sensor streams on, and GetSingleFrame
// takes a frame out of the stream. flagquit decides what BeginSingleExposure does: when it is
// raised the stream is started again, otherwise only the sensor's sleep and wake are sent.
TYPED_TEST(False_Single_Frame, ASingleFrameComesOutOfTheStreamWhichACancelRestarts) {
  auto* cam = this->cam;
  auto& camera = this->camera;
  hvxccd_handle* handle = this->handle;
  cam->streammode = 0;
  ASSERT_EQ(cam->SetChipBitsMode(handle, 8), 0u);
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 64, 16), 0u);
  ASSERT_EQ(cam->InitImageBuffers(0), 0u);
  // Has to be taken after the region call, which sets the readout size. The simulated frames must
  // be as large as the readout and not as the 64 x 16 region.
  const uint32_t body = cam->chipoutputsizex * cam->chipoutputsizey;
  stream_frames(camera, body);
  const std::string unit = this->unit();
  // The second pass starts with flagquit raised by the cancel at the end of the first, while the
  // stream is still live. It must send the full start again.
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start == 0 ? "first start" : "after a cancel");
    camera.clear_log();
    this->log.clear();
    ASSERT_EQ(cam->BeginSingleExposure(handle), HVXCCD_READ_DIRECTLY);
    EXPECT_EQ(cam->flagquit.load(), 0);
    EXPECT_EQ(cydev[0].Live.load(), 1) << "the stream runs";
    const Writes w = camera.writes();
    ASSERT_GE(w.size(), 3u);
    EXPECT_EQ(w.front(), vendor(0xD0, {1})) << "the stream is (re)started";
    EXPECT_EQ(Writes(w.end() - 2, w.end()), (Writes{sensor(0x81, 0x200, 1), sensor(0x81, 0x200, 0)}))
        << "the sensor sleeps and wakes";
    EXPECT_TRUE(this->log.has("HVXCCD|" + unit +
                              "|BeginSingleExposure|Single Capture Begin with Initial/Re-Initial asyn read thread"));
    uint32_t width = 0, height = 0, bpp = 0, channels = 0;
    Bytes frame(64 * 16, 0);
    // Frames arrive asynchronously, so the call is repeated until one has been taken.
    ASSERT_TRUE(this->eventually([&] { return cam->GetSingleFrame(handle, &width, &height, &bpp, &channels, frame.data()); }));
    EXPECT_EQ(std::vector<uint32_t>({width, height, bpp}), std::vector<uint32_t>({64, 16, 8}));
    const uint32_t x = cam->roixstart, y = cam->roiystart, cw = cam->chipoutputsizex;
    // The expected image is the region cut out of a whole readout, from the start the camera
    // object computed, which is not (0, 0): the leading rows have to be skipped.
    const auto region = [&](const Bytes& s) { return hvx_reference::cut(queued_frame(s, false), cw, x, y, 64, 16); };
    // The stream runs freely, so it is not known which frame is delivered. Any of the frames sent
    // will do, as long as the region matches it.
    EXPECT_GE(this->frame_of(frame, region, body), 0);
    // A cancel only raises the stop request: the stream keeps running.
    EXPECT_EQ(cam->CancelExposingAndReadout(handle), 0u);
    EXPECT_EQ(cam->flagquit.load(), 1);
    EXPECT_EQ(cydev[0].Live.load(), 1);
  }
  // A start on the running stream: only the sensor's sleep and wake; a cancel meanwhile marks
  // the next frame as changed.
  ASSERT_EQ(cam->BeginSingleExposure(handle), HVXCCD_READ_DIRECTLY);
  camera.clear_log();
  // Both marks are cleared first, so that the ones found afterwards can only come from the call
  // under test.
  cam->updateskipframes = 0;
  cam->isusbtrafficupdate = 0;
  // Raises the stop request from inside a USB request, which stands for a cancel arriving from
  // another thread while the start is under way.
  camera.during_request = [cam] { cam->flagquit = 1; };
  ASSERT_EQ(cam->BeginSingleExposure(handle), HVXCCD_READ_DIRECTLY);
  // The hook is removed at once, or later requests would raise flagquit again.
  camera.during_request = {};
  EXPECT_EQ(camera.writes(), (Writes{sensor(0x81, 0x200, 1), sensor(0x81, 0x200, 0)}));
  EXPECT_EQ(cam->updateskipframes, 1);
  EXPECT_EQ(cam->isusbtrafficupdate, 1);
  EXPECT_TRUE(this->log.has("HVXCCD|" + unit + "|BeginSingleExposure|Signle Frame Capture Begin"));
}

}  // namespace
