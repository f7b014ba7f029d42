// The two models of the DEV6060 pattern over a simulated camera: their geometry and defaults,
// the chip initialisation by stream mode (mode commands, the DEV6060's speed, FPGA pulse and
// status reads), the settings' command words, the control lists and ranges, the region and
// its row window, the pixel re-alignment of both layouts, single frames pulled out of the DDR
// memory (fill and settle waits, 16 KiB and 2048-byte packets, the marker restart, failed,
// short and stopped reads), live frames through the real engine, and the DEV6060's chamber
// sensors, GPS, pump, trigger, burst and raw register writes.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <type_traits>
#include <string>
#include <vector>

#include "Hvx_Ddr_Exposures.h"
#include "Hvx_Sensor_Test.h"
#include "Hvx_Window_Camera_Test.h"
#include "sdk/hvxccd/src/DEV6060.h"
#include "sdk/hvxccd/src/RIV0204.h"
#include "sdk/hvxccd/src/hvxccd_internal.h"
#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

using Sim::SimHvxCamera;
using Low_Level = SimHvxCamera::Low_Level;
using Lows = std::vector<Low_Level>;
using hvx_sensor_test::ddr_forget;
using hvx_sensor_test::ddr_holds_after_lead;
using hvx_sensor_test::Sized;
using hvx_window_test::Bytes;
using hvx_window_test::Fpga_Write;

// The error return of the calls under test, and also the answer of IsChipHasFunction for a control
// that a model does not offer.
constexpr uint32_t F = 0xFFFFFFFF;

// Hands out both models behind their shared base, so one test body can run over the two and branch
// on the flag where their behaviour differs.
std::unique_ptr<Dev6060_Pattern> make(bool dev) {
  std::unique_ptr<Dev6060_Pattern> m;
  if (dev)
    m = std::make_unique<DEV6060>();
  else
    m = std::make_unique<RIV0204>();
  m->usbtype = 3;
  return m;
}

Low_Level low(uint8_t code, std::vector<uint64_t> fields) { return {code, 16, std::move(fields)}; }
// A command of two bytes (trigger 0xAC, pump 0xAE): its bytes, then zeros.
Low_Level bytes2(uint8_t code, uint64_t b1, uint64_t b2 = 0) {
  std::vector<uint64_t> bytes(15, 0);
  bytes[0] = b1;
  bytes[1] = b2;
  return low(code, bytes);
}

// The re-alignment as told plainly: in groups of 8 over runs of `run` pixels, output pixel
// b x (run / 8) + k is input pixel 8k + order[b].
Bytes regrouped(const Bytes& in, size_t run, uint32_t pixel, const std::vector<int>& order) {
  // Starting from a copy matters: the loop takes whole runs only, and pixels after the last full
  // run keep their place. Five RIV0204 lines make two runs of 4224 pixels and leave 2112
  // untouched.
  Bytes out = in;
  const size_t groups = run / 8, run_bytes = run * pixel;
  for (size_t at = 0; at + run_bytes <= in.size(); at += run_bytes)
    for (size_t b = 0; b < 8; ++b)
      for (size_t k = 0; k < groups; ++k)
        for (uint32_t i = 0; i < pixel; ++i)
          out[at + (b * groups + k) * pixel + i] = in[at + (8 * k + static_cast<size_t>(order[b])) * pixel + i];
  return out;
}
// Entry b names the pixel of each group of 8 that feeds block b, so block 1 collects pixels 7, 15,
// 23 and so on. Both lists hold 0 to 7 once each; a repeated entry would lose one pixel and double
// another.
const std::vector<int> kDevOrder{4, 7, 3, 2, 5, 6, 1, 0};
// With runs of 4224 pixels a block has 528, so the first four blocks fill the first line with the
// even pixels and the last four fill the second line with the odd ones.
const std::vector<int> kRivOrder{0, 2, 4, 6, 1, 3, 5, 7};

// DEV6060: per line; the first four bytes (the frame number) stay.
Bytes dev_realigned(const Bytes& in, uint32_t pixel) {
  // The regrouping moves the first four bytes like the rest, so they are put back afterwards. They
  // cover four pixels at 8 bits and two at 16.
  Bytes out = regrouped(in, 7936, pixel, kDevOrder);
  std::copy_n(in.begin(), 4, out.begin());
  return out;
}
// RIV0204: per pair of lines (an odd last line is shorter than a run and stays).
Bytes riv_realigned(const Bytes& in, uint32_t pixel) { return regrouped(in, 2 * 2112, pixel, kRivOrder); }

Bytes patterned(size_t n, uint8_t seed) {
  Bytes b(n);
  // i x 7 alone would repeat after 256 bytes and hide a pixel moved by that distance. The second
  // term shifts each following 256 bytes by 13, so equal stretches return only after 65536 bytes.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + (i >> 8) * 13 + seed);
  return b;
}

class Dev6060_Pattern_Test : public Hvx_Slot_Test<HVXBASE> {
 protected:
  // Clears the log after building, so a test that makes several models compares the requests of
  // the newest one alone.
  std::unique_ptr<Dev6060_Pattern> model(bool dev) {
    auto m = make(dev);
    camera.clear_log();
    return m;
  }
};

TEST(Dev6060_Pattern_Build, EveryModelReportsItsGeometryAndDefaults) {
  struct Row {
    bool dev;
    uint32_t w, h;
    double pixel;
    uint8_t endpoint;
    double exposure;
    uint32_t memory;
  };
  for (const Row& r : {Row{true, 7936, 6134, 10.0, 0x82, 20000, 200385696},
                       Row{false, 2112, 2048, 14.01, 0x81, 200, 14254128}}) {
    SCOPED_TRACE(r.dev ? "DEV6060" : "RIV0204");
    auto m = make(r.dev);
    EXPECT_EQ(std::vector<uint32_t>({m->camx, m->camy, m->ccdimagew, m->ccdimageh}),
              std::vector<uint32_t>({r.w, r.h, r.w, r.h}));
    EXPECT_EQ(std::vector<double>({m->ccdchipw, m->ccdchiph, m->ccdpixelw, m->ccdpixelh}),
              std::vector<double>({60, 60, r.pixel, r.pixel}));
    EXPECT_EQ(m->usbep, r.endpoint);
    EXPECT_EQ(m->intinlen, 64u);
    EXPECT_EQ(std::vector<uint32_t>({m->cambits, m->chipoutputbits, m->camchannels, m->usbtraffic, m->usbspeed}),
              std::vector<uint32_t>({8, 8, 1, 0, 0}));
    EXPECT_EQ(std::vector<double>({m->camtime, m->camgain, m->camoffset}), std::vector<double>({r.exposure, 1, 0}));
    EXPECT_EQ(m->readmode, 0u);
    EXPECT_EQ(m->streammode, 1);
    EXPECT_EQ(m->resolutionmode, 0u);
    EXPECT_EQ(m->flagquit.load(), 1);
    EXPECT_EQ(std::vector<int32_t>({m->hasHumiditySensor, m->hasPressureSensor, m->version}),
              std::vector<int32_t>({0, 0, 0}));
    // The lengths work out as a margin of 100 on both sides of the geometry: (7936 + 100) x (6134
    // + 100) x 4 = 200385696 for the DEV6060, and (2112 + 100) x (2048 + 100) x 3 = 14254128 for
    // the RIV0204.
    EXPECT_EQ(m->GetChipMemoryLength(), r.memory);
  }
  // The factories return the base type, so the cast is what proves which model was built. The
  // temporary lives to the end of the statement, which keeps the raw pointer valid during the
  // check.
  EXPECT_NE(dynamic_cast<DEV6060*>(new_DEV6060().get()), nullptr);
  EXPECT_NE(dynamic_cast<RIV0204*>(new_RIV0204().get()), nullptr);
}

TEST_F(Dev6060_Pattern_Test, InitialisationFollowsTheStreamMode) {
  // Block 2 answers whether a humidity sensor is present and block 7 whether a pressure sensor is.
  // They differ here so that swapping the two flags would fail the test.
  hvx_window_test::status_block(camera, 2, {1});
  hvx_window_test::status_block(camera, 7, {0});
  struct Case {
    bool dev;
    uint8_t stream;
    uint8_t version_byte;
  };
  for (const Case& c : {Case{true, 0, 1}, Case{true, 1, 2}, Case{false, 0, 1}, Case{false, 1, 1}}) {
    SCOPED_TRACE(std::string(c.dev ? "DEV6060" : "RIV0204") + (c.stream ? " live" : " single frames"));
    hvx_window_test::status_block(camera, 6, {c.version_byte});
    auto m = model(c.dev);
    m->streammode = c.stream;
    // A wrong width is planted first, so the check after InitChipRegs proves that initialisation
    // sets the geometry again and does not rely on what the constructor left.
    m->ccdimagew = 5;
    const uint64_t slept = clock.slept();
    ASSERT_EQ(m->InitChipRegs(handle), 0u);
    EXPECT_EQ(m->ccdimagew, c.dev ? 7936u : 2112u);
    const uint32_t bits = c.stream ? 8 : 16;
    EXPECT_EQ(std::vector<uint32_t>({m->cambits, m->chipoutputbits}), std::vector<uint32_t>({bits, bits}));
    EXPECT_EQ(m->updateskipframes, c.stream ? 1 : 0);
    Lows expected;
    if (c.stream) {
      expected = {low(0xA0, {0, 0, 0, 0})};
    } else {
      // For single frames the mode command goes out twice, with 200 ms slept for each. The DEV6060
      // adds its speed word and an FPGA pulse of 1 ms, which gives 401 ms against 400 for the
      // RIV0204.
      expected = {low(0xA0, {1, 0, 0, 0}), low(0xA0, {1, 0, 0, 0})};
      if (c.dev) expected.push_back(low(0xA1, {0}));
    }
    EXPECT_EQ(camera.low_levels(), expected);
    EXPECT_EQ(clock.slept() - slept, c.stream ? 200u : c.dev ? 401u : 400u) << "with the 1 ms pulse";
    EXPECT_EQ(m->usbspeed, c.dev && !c.stream ? 0u : 1u);
    const std::vector<Fpga_Write> pulse{{0xB9, 1, 1}, {0xB9, 1, 0}};
    EXPECT_EQ(hvx_window_test::fpga_writes(camera), c.dev && !c.stream ? pulse : std::vector<Fpga_Write>{});
    std::vector<uint16_t> blocks;
    for (const auto& r : camera.requests_of(0xD5)) blocks.push_back(r.setup.index);
    // The DEV6060 reads its status blocks in the order firmware version, humidity, pressure, in
    // both stream modes. The RIV0204 reads none and leaves the three fields at zero.
    EXPECT_EQ(blocks, c.dev ? std::vector<uint16_t>({6, 2, 7}) : std::vector<uint16_t>{});
    // The case with version byte 2 must end as 0. The field works as a switch for the row window
    // in SetChipResolution, not as a number to compare.
    EXPECT_EQ(m->version, c.dev && c.version_byte == 1 ? 1 : 0) << "only a 1 is kept";
    EXPECT_EQ(m->hasHumiditySensor, c.dev ? 1 : 0);
    EXPECT_EQ(m->hasPressureSensor, 0);
  }
}

TEST_F(Dev6060_Pattern_Test, ControlsAndRanges) {
  // The DEV6060 offers what the RIV0204 does plus ids 26, 57, 60, 62, 63, 65, 68, 70, 71 and 72.
  // The loop runs over 0 to 80, so an id offered by mistake fails as surely as a missing one.
  const std::vector<int> dev{0, 1, 5, 6, 7, 8, 9, 10, 14, 15, 16, 18, 21, 22, 26, 34, 35, 42, 48, 57, 58, 60, 62, 63,
                             65, 68, 70, 71, 72};
  const std::vector<int> riv{0, 1, 5, 6, 7, 8, 9, 10, 14, 15, 16, 18, 21, 22, 34, 35, 42, 48, 58};
  for (bool d : {true, false}) {
    SCOPED_TRACE(d ? "DEV6060" : "RIV0204");
    auto m = model(d);
    const std::vector<int>& offered = d ? dev : riv;
    for (int id = 0; id <= 80; ++id) {
      const bool on = std::find(offered.begin(), offered.end(), id) != offered.end();
      EXPECT_EQ(m->IsChipHasFunction(static_cast<CONTROL_ID>(id)), on ? 0u : F) << id;
    }
    struct Range {
      int id;
      double min, max, step;
    };
    // Ranges are answered apart from the list of offered controls: id 12 has one here although
    // neither model lists it. Code that needs to know whether a control exists has to ask
    // IsChipHasFunction.
    for (const Range& r : {Range{0, -1, 1, 0.1}, {1, -1, 1, 0.1}, {5, 0, 2, 0.1}, {6, 0, 278, 1}, {7, 0, 31, 1},
                           {8, 1, 3600000000.0, 1}, {9, 0, 3, 1}, {10, 8, 16, 8}, {12, 0, 255, 1},
                           {14, -50, 50, 0.5}, {18, -50, 50, 0.5}, {15, 0, 255, 1}, {16, 0, 255, 1}}) {
      // No expected value is -7, so an output that the call leaves unwritten is noticed.
      double lo = -7, hi = -7, st = -7;
      ASSERT_EQ(m->GetControlMinMaxStepValue(static_cast<CONTROL_ID>(r.id), &lo, &hi, &st), 0u) << r.id;
      EXPECT_EQ(std::vector<double>({lo, hi, st}), std::vector<double>({r.min, r.max, r.step})) << r.id;
    }
    double lo = -7, hi = -7, st = -7;
    EXPECT_EQ(m->GetControlMinMaxStepValue(CAM_FEATURE70, &lo, &hi, &st), d ? 0u : F);
    if (d) {
      EXPECT_EQ(std::vector<double>({lo, hi, st}), std::vector<double>({0, 2, 1}));
    }
    EXPECT_EQ(m->GetControlMinMaxStepValue(CONTROL_DDR, &lo, &hi, &st), F);
  }
}

TEST_F(Dev6060_Pattern_Test, SettersSendTheirCommandWords) {
  struct Gain {
    double gain;
    uint64_t analog, digital;
  };
  for (bool d : {true, false}) {
    SCOPED_TRACE(d ? "DEV6060" : "RIV0204");
    // The analog part takes the gain up to 31 and the digital part starts at 8, growing by one for
    // each step beyond. A gain of 32 gives 31 and 9; 278 gives 8 + 247 = 255, the most a byte
    // holds and the top of the control's range. Fractions are cut off in the command.
    for (const Gain& g : {Gain{0, 0, 8}, Gain{31, 31, 8}, Gain{31.5, 31, 8}, Gain{32, 31, 9}, Gain{278, 31, 255}}) {
      auto m = model(d);
      ASSERT_EQ(m->SetChipGain(handle, g.gain), 0u) << g.gain;
      EXPECT_EQ(camera.low_levels(), Lows({low(0xA4, {g.analog, g.digital, g.analog, g.digital, g.analog, g.digital})}))
          << g.gain;
      // The stored gain keeps its fraction although the command lost it, so 31.5 is still 31.5
      // here.
      EXPECT_EQ(m->camgain, g.gain);
      EXPECT_EQ(m->isgainupdate, 1);
    }
    auto m = model(d);
    ASSERT_EQ(m->SetChipOffset(handle, 12.9), 0u);
    ASSERT_EQ(m->SetChipExposeTime(handle, 1234567.8), 0u);
    ASSERT_EQ(m->SetChipUSBTraffic(handle, 40), 0u);
    // Only a request for 16 selects 16 bits; 12 and 14 fall back to 8 like 8 itself. Each call
    // still sends its 0xA7 word, which explains the 1, 0, 0, 0 expected below.
    for (uint32_t bits : {16u, 12u, 14u, 8u}) {
      ASSERT_EQ(m->SetChipBitsMode(handle, bits), 0u);
      EXPECT_EQ(m->cambits, bits == 16 ? 16u : 8u) << bits;
      EXPECT_EQ(m->chipoutputbits, bits == 16 ? 16u : 8u) << bits;
    }
    // The speed word is sent in live mode only, so the mode is chosen before the call. The setters
    // above it do not need this.
    m->streammode = 1;
    ASSERT_EQ(m->SetChipSpeed(handle, 2), 0u);
    EXPECT_EQ(m->usbspeed, 2u);
    Lows expected{low(0xA8, {12, 12, 0, 0, 0, 0})};
    // On the DEV6060 a trigger command with 1 stands on either side of the exposure word, and the
    // order is part of the check. The RIV0204 sends the exposure word alone.
    if (d) expected.push_back(bytes2(0xAC, 1));
    expected.push_back(low(0xA3, {1234567}));
    if (d) expected.push_back(bytes2(0xAC, 1));
    for (uint64_t b : {1, 0, 0, 0}) expected.push_back(low(0xA7, {b}));
    expected.push_back(low(0xA1, {2}));
    EXPECT_EQ(camera.low_levels(), expected);
    EXPECT_EQ(m->camoffset, 12.9) << "the offset is kept for the camera's next start";
    EXPECT_EQ(m->camtime, 1234567.8);
    EXPECT_EQ(m->isexposureupdate, 1);

    // Single frames: speed 1, nothing sent.
    m->streammode = 0;
    camera.clear_log();
    ASSERT_EQ(m->SetChipSpeed(handle, 3), 0u);
    EXPECT_EQ(m->usbspeed, 1u);
    // Words that do not fit their field are refused: nothing stored or sent.
    EXPECT_EQ(m->SetChipGain(handle, -1), F);
    EXPECT_EQ(m->SetChipGain(handle, std::nan("")), F);
    EXPECT_EQ(m->SetChipOffset(handle, 70000), F);
    EXPECT_EQ(m->SetChipExposeTime(handle, -5), F);
    EXPECT_TRUE(camera.low_levels().empty());
    // This model has had no gain set, so 1 is still the default of the constructor: the two
    // refused gains left no trace.
    EXPECT_EQ(m->camgain, 1);
    EXPECT_EQ(m->camoffset, 12.9);
  }
}

TEST_F(Dev6060_Pattern_Test, DdrAndFpgaVersion) {
  camera.fill_level = [] { return 77u; };
  // Registers 200 to 203 hold the four version bytes. Distinct values show that they land in the
  // caller's array in register order.
  for (int r = 0; r < 4; ++r) camera.fpga[200 + r] = static_cast<uint8_t>(r + 1);
  for (bool d : {true, false}) {
    SCOPED_TRACE(d ? "DEV6060" : "RIV0204");
    auto m = model(d);
    m->streammode = 0;
    // The mode decides before any transfer: for single frames the answer is 0 although the
    // simulated level stands at 77. Code that needs the real level in that mode cannot use this
    // call.
    EXPECT_EQ(m->GetDDRBufferValue(handle), 0.0);
    EXPECT_TRUE(camera.control_requests().empty()) << "single frames: no transfer";
    m->streammode = 1;
    EXPECT_EQ(m->GetDDRBufferValue(handle), 77.0);
    ASSERT_EQ(m->SetDDR(handle, 1.0), 0u);
    EXPECT_EQ(m->GetDDR(handle), 1u);
    uint8_t v[4] = {9, 9, 9, 9};
    ASSERT_EQ(m->GetFPGAVersion(handle, 0, v), 0u);
    EXPECT_EQ(Bytes(v, v + 4), Bytes({1, 2, 3, 4}));
    camera.clear_log();
    ASSERT_EQ(m->GetFPGAVersion(handle, 1, v), 0u);
    ASSERT_EQ(camera.requests_of(0xBC).size(), 4u);
    EXPECT_EQ(camera.requests_of(0xBC)[0].setup.value, 1) << "FPGA 1 is read with value 1";
    // An unknown FPGA number is refused, and the array is zeroed as well, so a caller that ignores
    // the result does not go on with the version bytes of the read before.
    EXPECT_EQ(m->GetFPGAVersion(handle, 2, v), F);
    EXPECT_EQ(Bytes(v, v + 4), Bytes(4, 0));
  }
}

TEST_F(Dev6060_Pattern_Test, RegionsOfTheSensor) {
  auto dev = model(true);
  // With version 0 the camera sends its full height, so the chip output stays 7936 x 6134 and the
  // region is kept as offsets for a later cut. Nothing has to be sent for that.
  dev->streammode = 0;
  // The whole chip output; the region cut from it.
  ASSERT_EQ(dev->SetChipResolution(handle, 10, 100, 500, 200), 0u);
  EXPECT_EQ(std::vector<uint32_t>({dev->chipoutputsizex, dev->chipoutputsizey, dev->roixstart, dev->roiystart,
                                   dev->roixsize, dev->roiysize}),
            std::vector<uint32_t>({7936, 6134, 10, 100, 500, 200}));
  EXPECT_EQ(dev->psize, 7936u * 6134);
  EXPECT_TRUE(camera.low_levels().empty());
  // Firmware that reads only the region's rows: a row window.
  dev->version = 1;
  ASSERT_EQ(dev->SetChipResolution(handle, 0, 100, 7936, 200), 0u);
  EXPECT_EQ(std::vector<uint32_t>({dev->chipoutputsizey, dev->roiystart, dev->roiysize}),
            std::vector<uint32_t>({200, 0, 200}));
  // The last two fields of the 0xA2 word are the number of rows and the first row. Since the chip
  // output now begins at row 100, roiystart becomes 0; keeping 100 would skip the rows twice.
  EXPECT_EQ(camera.low_levels(), Lows({low(0xA2, {0, 0, 0, 200, 100})}));
  EXPECT_EQ(dev->psize, 7936u * 200) << "the window just set";
  EXPECT_EQ(dev->isresolutionupdate, 1);
  // The same again changes nothing and sends nothing.
  camera.clear_log();
  // The flag is lowered by hand because the previous call raised it. Otherwise the check below
  // could not tell a skipped change from a repeated one.
  dev->isresolutionupdate = 0;
  ASSERT_EQ(dev->SetChipResolution(handle, 0, 100, 7936, 200), 0u);
  EXPECT_TRUE(camera.low_levels().empty());
  EXPECT_EQ(dev->isresolutionupdate, 0);
  // At other bins it is another readout.
  dev->camxbin = dev->camybin = 2;
  ASSERT_EQ(dev->SetChipResolution(handle, 0, 50, 3968, 100), 0u);
  EXPECT_EQ(camera.low_levels(), Lows({low(0xA2, {0, 0, 0, 200, 100})}));
  EXPECT_EQ(dev->isresolutionupdate, 1);

  for (bool d : {true, false}) {
    SCOPED_TRACE(d ? "DEV6060" : "RIV0204");
    auto m = model(d);
    const uint32_t w = m->ccdimagew, h = m->ccdimageh;
    // The region may end exactly at the sensor's edge but not one pixel past it, so a start of 1
    // with the full width or height is refused.
    EXPECT_EQ(m->SetChipResolution(handle, 1, 0, w, h), F);
    EXPECT_EQ(m->SetChipResolution(handle, 0, 1, w, h), F);
    EXPECT_EQ(m->SetChipResolution(handle, 0, 0, w, h), 0u) << "ending at the edge";
    // The bins count: at 2 x 2 half the sensor is all there is.
    m->camxbin = m->camybin = 2;
    EXPECT_EQ(m->SetChipResolution(handle, 10, 0, w / 2, h / 2), F);
    // In 32 bits 0xFFFFFFFF + 2 wraps to 1 and would pass a plain comparison with the width, so
    // the sum has to be formed in a wider type.
    EXPECT_EQ(m->SetChipResolution(handle, 0xFFFFFFFF, 0, 2, 2), F) << "no wrap in 32 bits";
    EXPECT_EQ(m->SetChipResolution(handle, 10, 0, w / 2 - 10, h / 2), 0u);
    // The region is stored in sensor pixels, so the start of 10 becomes 20, while camx and camy
    // keep the binned size that the caller asked for. For the RIV0204 that is 2092 sensor columns
    // and a camx of 1046.
    EXPECT_EQ(std::vector<uint32_t>({m->roixstart, m->roixsize, m->camx, m->camy}),
              std::vector<uint32_t>({20, w - 20, w / 2 - 10, h / 2}));
  }
}

TEST(Dev6060_Pattern_Realignment, BothLayoutsInBothDepths) {
  for (uint32_t bits : {8u, 16u}) {
    SCOPED_TRACE(bits);
    const uint32_t pixel = bits / 8;
    DEV6060 dev;
    Bytes frame = patterned(size_t{7936} * 3 * pixel, 3);
    const Bytes sent = frame;
    // The handle may be null here: the re-alignment works on the frame in memory, in place, and is
    // checked without a camera.
    dev.PixelReAlignment(nullptr, frame.data(), 7936, 3, bits, 0);
    EXPECT_EQ(frame, dev_realigned(sent, pixel));
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 4), Bytes(sent.begin(), sent.begin() + 4)) << "the frame number";
    // Line 1, block 1, pixel 5: input pixel 8 x 5 + 7 of that line.
    const size_t out = (7936 + 992 + 5) * pixel, in = (7936 + 8 * 5 + 7) * pixel;
    EXPECT_EQ(Bytes(frame.begin() + out, frame.begin() + out + pixel), Bytes(sent.begin() + in, sent.begin() + in + pixel));

    RIV0204 riv;
    // Five lines are two pairs and one left over, so this covers the paired case and the odd
    // height in one frame.
    frame = patterned(size_t{2112} * 5 * pixel, 9);
    const Bytes riv_sent = frame;
    riv.PixelReAlignment(nullptr, frame.data(), 2112, 5, bits, 0);
    EXPECT_EQ(frame, riv_realigned(riv_sent, pixel));
    const size_t last = size_t{2112} * 4 * pixel;
    EXPECT_EQ(Bytes(frame.begin() + last, frame.end()), Bytes(riv_sent.begin() + last, riv_sent.end()))
        << "the odd last line stays";
    // Second line of the pair, pixel 3: block 4, input pixel 8 x 3 + 1 of the pair.
    EXPECT_EQ(Bytes(frame.begin() + (2112 + 3) * pixel, frame.begin() + (2112 + 4) * pixel),
              Bytes(riv_sent.begin() + 25 * pixel, riv_sent.begin() + 26 * pixel));
  }
}

// Frames through the DDR memory and the live engine.
template <typename M>
class Dev6060_Frames_Test : public Hvx_Family_Test<Sized<M>> {
 protected:
  // The product ids of the running firmware, which the live engine knows.
  Dev6060_Frames_Test() : Hvx_Family_Test<Sized<M>>(std::is_same_v<M, RIV0204> ? 0x0205 : 0x6061) {
    // Inherited members are reached through this-> in the whole class. The base depends on M, so
    // the compiler does not look into it for a plain name.
    this->short_idle_waits();
  }
  void SetUp() override {
    Hvx_Family_Test<Sized<M>>::SetUp();
    ASSERT_EQ(this->cam->InitImageBuffers(0), 0u);
  }
  void single_mode() {
    // The mode must be set before InitChipRegs, which picks its commands and the depth from it.
    // Tests start from 16 bits after this call and choose 8 bits later if they need them.
    this->cam->streammode = 0;
    ASSERT_EQ(this->cam->InitChipRegs(this->handle), 0u);
  }
  uint32_t single(std::vector<uint8_t>& frame, uint32_t* w = nullptr, uint32_t* h = nullptr) {
    uint32_t ww = 0, hh = 0, bpp = 0, ch = 0;
    // A failed start is reported but does not stop the helper, and the value returned is that of
    // the read. Width and height go to locals when the caller does not ask for them.
    EXPECT_EQ(this->cam->BeginSingleExposure(this->handle), 0u);
    return this->cam->GetSingleFrame(this->handle, w ? w : &ww, h ? h : &hh, &bpp, &ch, frame.data());
  }
  uint64_t chip_bytes() const {
    // Counts the whole chip output and not the region cut from it. At 7936 x 4 and 16 bits that is
    // 63488 bytes, even if the caller wants 96 columns.
    return uint64_t{this->cam->chipoutputsizex} * this->cam->chipoutputsizey * this->cam->chipoutputbits / 8;
  }
  // An 8-bit frame of the full width and `rows` rows (a DEV6060 firmware that reads only the
  // region's rows, else the whole height): the frame memory holds it all, one byte a pixel,
  // which stays under the two-bytes-a-pixel target. The wait gives up once the exposure and
  // the 5 s margin have passed since the exposure began, with the stop request raised so that
  // the caller's wait ends too, and nothing read or delivered. Through the API, whose read
  // first waits the exposure out, the exposure is not counted twice.
  void anEightBitFrameIsGivenUp(uint32_t rows) {
    single_mode();
    // InitChipRegs takes the version from the camera's status block, so it is set after
    // initialisation. It also has to precede SetChipResolution, which decides by it whether the
    // chip output shrinks to the given rows.
    if (std::is_same_v<M, DEV6060>) this->cam->version = 1;
    ASSERT_EQ(this->cam->SetChipBitsMode(this->handle, 8), 0u);
    ASSERT_EQ(this->cam->SetChipResolution(this->handle, 0, 0, this->cam->profile().width, rows), 0u);
    const uint32_t bytes = static_cast<uint32_t>(chip_bytes());
    ASSERT_EQ(bytes, this->cam->profile().width * rows);
    struct Case {
      const char* name;
      uint64_t exposure_ms;
      bool api;
    };
    // The two exposures give deadlines of 7 s and 35 s. Counting the exposure twice on the way
    // through the API would end near 65 s and break the upper limit.
    for (const Case& c : {Case{"the model read directly", 2000, false}, Case{"through the API", 30000, true}}) {
      SCOPED_TRACE(c.name);
      ddr_holds_after_lead(this->camera, 0, bytes);
      const uint32_t held = this->camera.fill_level();
      const double exposure_us = static_cast<double>(c.exposure_ms) * 1000;
      if (c.api)
        ASSERT_EQ(SetHVXCCDParam(this->handle, CONTROL_EXPOSETIME, exposure_us), 0u);
      else
        ASSERT_EQ(this->cam->SetChipExposeTime(this->handle, exposure_us), 0u);
      this->camera.clear_log();
      std::vector<uint8_t> frame(bytes, 0x5A);
      const uint64_t start = this->clock.now_ms();
      // Only a guard against a wait without end: two minutes of the camera's time cancel it.
      this->camera.fill_level = [this, start, level = this->camera.fill_level] {
        if (this->clock.now_ms() - start > 120000) this->cam->flagquit = 1;
        return level();
      };
      if (c.api) {
        ASSERT_EQ(ExpHVXCCDSingleFrame(this->handle), 0u);
        uint32_t w = 0, h = 0, bpp = 0, ch = 0;
        EXPECT_EQ(GetHVXCCDSingleFrame(this->handle, &w, &h, &bpp, &ch, frame.data()), F);
      } else {
        EXPECT_EQ(single(frame), F);
      }
      const uint64_t waited = this->clock.now_ms() - start;
      EXPECT_LT(held, static_cast<uint32_t>(this->cam->ddrtarget)) << "the level never reached the target";
      EXPECT_GE(waited, c.exposure_ms + 5000u);
      EXPECT_LT(waited, c.exposure_ms + 5000u + 1000u) << "given up at the deadline, not later";
      EXPECT_EQ(this->cam->flagquit.load(), 1);
      EXPECT_EQ(this->camera.stream_bytes_sent(), 0u) << "nothing read";
      EXPECT_EQ(frame, Bytes(bytes, 0x5A));
      ddr_forget(this->camera);
    }
  }
  size_t live_setups() const {
    size_t n = 0;
    for (const auto& line : this->log.lines())
      n += line.rfind("HVXCCD|CMOSDLL| InitAsyQCamLive|InitAsyQCamLive x = ", 0) == 0;
    return n;
  }
  size_t level_reads() const {
    size_t n = 0;
    // Request 0xBC also fetches the FPGA version registers. Index 4 picks out the level readings.
    for (const auto& r : this->camera.requests_of(0xBC)) n += r.setup.index == 4;
    return n;
  }
  bool logged(const std::string& text) const {
    for (const auto& line : this->log.lines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
};

// The frame as the camera sent it (frame 1 of a stream with a lead, else frame 0).
Bytes sent_frame(const SimHvxCamera& camera, uint32_t bytes, bool lead = true) {
  const Bytes sent = camera.stream_frame(lead ? 1 : 0);
  return {sent.begin(), sent.begin() + bytes};
}

// Cuts the region row by row from a frame whose lines are width pixels long. It works outside the
// model's code, so the expected image does not repeat a mistake made there.
Bytes crop(const Bytes& chip, uint32_t width, uint32_t pixel, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  Bytes out;
  for (uint32_t r = y; r < y + h; ++r) {
    const auto at = chip.begin() + static_cast<std::ptrdiff_t>((size_t{r} * width + x) * pixel);
    out.insert(out.end(), at, at + static_cast<std::ptrdiff_t>(size_t{w} * pixel));
  }
  return out;
}

using Dev6060_Frames = Dev6060_Frames_Test<DEV6060>;
using Riv0204_Frames = Dev6060_Frames_Test<RIV0204>;

TEST_F(Dev6060_Frames, ASingleFrameIsPulledOutOfTheDdrReAlignedInHostOrder) {
  single_mode();
  // Set after single_mode for the same reason as in the helper above: initialisation would
  // overwrite it. With it the chip output is the region's 4 rows and not 6134.
  cam->version = 1;
  ASSERT_EQ(cam->SetChipResolution(handle, 100, 50, 96, 4), 0u);
  const uint32_t bytes = static_cast<uint32_t>(chip_bytes());
  ASSERT_EQ(bytes, 7936u * 4 * 2);
  // 16 KiB of lead and the frame: 39 units, so 3 packets of 16 KiB and then 15 of 2048 bytes.
  ddr_holds_after_lead(camera, 16380, bytes);
  // The 16 extra bytes are a guard zone behind the image: 96 x 4 x 2 = 768 bytes are due, and a
  // copy of the full 7936-pixel rows would run into it.
  std::vector<uint8_t> frame(96 * 4 * 2 + 16, 0x5A);
  uint32_t w = 0, h = 0;
  ASSERT_EQ(single(frame, &w, &h), 0u);
  EXPECT_EQ(std::vector<uint32_t>({w, h}), std::vector<uint32_t>({96, 4}));
  // 63488 bytes are 31 whole units of 2048. The target is that number less 110, but not under 10,
  // so a small frame waits for 10 units.
  EXPECT_EQ(std::vector<int32_t>({cam->approxddr, cam->ddrtarget}), std::vector<int32_t>({31, 10}));
  EXPECT_EQ(cam->singleframestate.load(), 5);
  // Large packets take 8 units and are used while at least 16 are left: 39, 31, 23, then 15. The
  // remaining 15 units come one by one in small packets.
  EXPECT_EQ(camera.stream_transfers(), 3u + 15u);
  // The pixels are put in order first and their two bytes exchanged afterwards, so the frame
  // number stays in place but is swapped too. The crop starts at row 0 because the camera already
  // began at row 50.
  const Bytes chip = hvx_window_test::swapped(dev_realigned(sent_frame(camera, bytes), 2));
  const Bytes expected = crop(chip, 7936, 2, 100, 0, 96, 4);
  EXPECT_EQ(Bytes(frame.begin(), frame.end() - 16), expected);
  EXPECT_EQ(Bytes(frame.end() - 16, frame.end()), Bytes(16, 0x5A)) << "nothing past the image";
  EXPECT_EQ(hvx_window_test::through_pgm_file(Bytes(frame.begin(), frame.end() - 16), w, h, "dev6060_single_frame.pgm"),
            expected);
  ddr_forget(camera);
}

TEST_F(Dev6060_Frames, ALevelUnderSixteenUnitsIsReadInSmallPackets) {
  single_mode();
  cam->version = 1;
  ASSERT_EQ(cam->SetChipBitsMode(handle, 8), 0u);
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 7936, 2), 0u);
  // Two rows at one byte a pixel are 15872 bytes, or 7.75 units. The level tells 8, and the last
  // packet brings 1536 bytes.
  const uint32_t bytes = static_cast<uint32_t>(chip_bytes());
  ASSERT_EQ(bytes, 15872u);
  ddr_holds_after_lead(camera, 0, bytes);
  ASSERT_EQ(camera.fill_level(), 8u);
  // The camera first tells 12 units, past the target of 10 and under the 16 of two packets;
  // once it is asked what is left, the frame's 8.
  auto left = camera.fill_level;
  int reads = 0;
  // The counter and the saved level function are captured by reference, so this function is usable
  // only while the test body runs.
  camera.fill_level = [&]() -> uint32_t { return ++reads <= 2 ? 12 : left(); };
  std::vector<uint8_t> frame(bytes, 0);
  ASSERT_EQ(single(frame), 0u);
  EXPECT_EQ(cam->ddrtarget, 10);
  EXPECT_EQ(camera.stream_transfers(), 8u) << "no 16 KiB packet: eight of 2048 bytes, the last short";
  EXPECT_EQ(frame, dev_realigned(sent_frame(camera, bytes, false), 1));
  ddr_forget(camera);
}

TEST_F(Dev6060_Frames, ALateMarkerRestartsTheFrameAndTheSurplusIsDropped) {
  single_mode();
  cam->version = 1;
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 7936, 4), 0u);
  const uint32_t bytes = static_cast<uint32_t>(chip_bytes());
  // 51 packets before the marker's end: far more than the frame holds.
  ddr_holds_after_lead(camera, 51 * 16384 - 4, bytes);
  std::vector<uint8_t> frame(bytes, 0);
  ASSERT_EQ(single(frame), 0u);
  EXPECT_TRUE(logged("start_position  835583"));
  EXPECT_TRUE(logged("the surplus is dropped"));
  EXPECT_EQ(frame, hvx_window_test::swapped(dev_realigned(sent_frame(camera, bytes), 2)));
  ddr_forget(camera);
}

TEST_F(Dev6060_Frames, FailedShortAndStoppedReads) {
  single_mode();
  cam->version = 1;
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 7936, 4), 0u);
  const uint32_t bytes = static_cast<uint32_t>(chip_bytes());
  std::vector<uint8_t> frame(bytes, 0x5A);
  {
    SCOPED_TRACE("a failed transfer is tried again");
    // The fault happens once, so the repeated transfer can succeed. The frame must then be
    // complete and in place, with no gap where the failed packet would have gone.
    SimHvxCamera::Frame_Change fails_once;
    fails_once.error = true;
    ddr_holds_after_lead(camera, 16380, bytes, fails_once);
    ASSERT_EQ(single(frame), 0u);
    EXPECT_TRUE(logged("readusb failur"));
    EXPECT_EQ(frame, hvx_window_test::swapped(dev_realigned(sent_frame(camera, bytes), 2)));
    ddr_forget(camera);
  }
  // The buffer is painted again because the read before filled it. The check after the blocks then
  // covers the four failing reads together.
  std::fill(frame.begin(), frame.end(), 0x5A);
  {
    SCOPED_TRACE("ten failures in a row end the read");
    camera.fill_level = [] { return 39u; };
    // A count of -1 keeps the fault on until it is cleared. The read therefore has to stop by
    // itself, and the ten logged transfers show its limit of tries.
    camera.faults.push_back({.endpoint = SimHvxCamera::kCoolerIn, .times = -1});
    camera.clear_log();
    EXPECT_EQ(single(frame), F);
    EXPECT_EQ(camera.bulk_of(SimHvxCamera::kCoolerIn).size(), 10u);
    camera.faults.clear();
    ddr_forget(camera);
  }
  {
    SCOPED_TRACE("a frame that comes short");
    SimHvxCamera::Frame_Change shorter;
    shorter.extra = -3000;
    ddr_holds_after_lead(camera, 16380, bytes, shorter);
    // With a level that goes on promising 39 units, the missing 3000 bytes can be noticed by the
    // read alone. It must fail and not deliver a partly filled frame.
    camera.fill_level = [] { return 39u; };  // the level still tells the whole frame
    EXPECT_EQ(single(frame), F);
    ddr_forget(camera);
  }
  {
    SCOPED_TRACE("a stop request during the read");
    ddr_holds_after_lead(camera, 16380, bytes);
    auto level = camera.fill_level;
    camera.fill_level = [this, &level]() -> uint32_t {
      // Raising the request once bytes have flowed places the stop inside the transfer and not in
      // the wait before it, which the next block covers.
      if (camera.stream_bytes_sent() > 0) cam->flagquit = 1;
      return level();
    };
    EXPECT_EQ(single(frame), F);
    ddr_forget(camera);
  }
  {
    SCOPED_TRACE("a stop request before the level is reached");
    camera.fill_level = [this]() -> uint32_t {
      cam->flagquit = 1;
      // 2 units are under the target of 10, so the wait would go on if it did not look at
      // flagquit. No bulk read may follow.
      return 2;
    };
    camera.clear_log();
    EXPECT_EQ(single(frame), F);
    EXPECT_TRUE(camera.bulk_of(SimHvxCamera::kCoolerIn).empty());
    ddr_forget(camera);
  }
  EXPECT_EQ(frame, Bytes(bytes, 0x5A)) << "the caller's buffer stays as it was";
  // A region past the chip output is refused before the camera is asked.
  cam->roiysize = 5;
  camera.clear_log();
  uint32_t w = 0, h = 0, bpp = 0, ch = 0;
  EXPECT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()), F);
  EXPECT_TRUE(camera.control_requests().empty());
  // A full frame that the buffers cannot hold: the targets are worked out, nothing is read.
  cam->version = 0;
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 7936, 6134), 0u);
  EXPECT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()), F);
  // 7936 x 6134 x 2 bytes are 47538.5 units, cut to 47538, and less 110 gives 47428. The first
  // number would not fit in 16 bits as a signed value, so the fields need their 32.
  EXPECT_EQ(std::vector<int32_t>({cam->approxddr, cam->ddrtarget}), std::vector<int32_t>({47538, 47428}));
  EXPECT_EQ(level_reads(), 0u);
}

TEST_F(Riv0204_Frames, AFullFrameWaitsForTheLevelAndReadsItEveryHundredPackets) {
  // The model's own buffers.
  cam->memory = cam->RIV0204::GetChipMemoryLength();
  cam->rawarray.reset();
  cam->roiarray.reset();
  ASSERT_EQ(cam->InitImageBuffers(0), 0u);
  single_mode();
  ASSERT_EQ(cam->SetChipBinMode(handle, 2, 2), 0u);
  // Region and bins are given in binned pixels: 10, 20, 30 x 8 at 2 x 2 covers sensor columns 20
  // to 79 and rows 40 to 55. The chip output remains the full 2112 x 2048.
  ASSERT_EQ(cam->SetChipResolution(handle, 10, 20, 30, 8), 0u);
  const uint32_t bytes = static_cast<uint32_t>(chip_bytes());
  ASSERT_EQ(bytes, 8650752u);
  ddr_holds_after_lead(camera, 16380, bytes);
  // The level rises before it holds the frame, then stays.
  auto level = camera.fill_level;
  int reads = 0;
  // 1000 units are under the target of 4114 and cost one fill pause. The next reading passes it,
  // and one settle pause follows before data is pulled.
  camera.fill_level = [&]() -> uint32_t { return ++reads == 1 ? 1000 : level(); };
  camera.clear_log();
  std::vector<uint8_t> frame(30 * 8 * 2, 0);
  const uint64_t slept = clock.slept();
  uint32_t w = 0, h = 0;
  ASSERT_EQ(single(frame, &w, &h), 0u);
  EXPECT_EQ(std::vector<uint32_t>({w, h}), std::vector<uint32_t>({30, 8}));
  EXPECT_EQ(std::vector<int32_t>({cam->approxddr, cam->ddrtarget}), std::vector<int32_t>({4224, 4114}));
  EXPECT_EQ(clock.slept() - slept, 600u) << "one fill and one settle pause of 300 ms";
  // 4232 units: 528 packets of 16 KiB (the level read at passes 100 to 500), then 8 of 2048.
  EXPECT_EQ(level_reads(), 3u + 5u + 2u + 2u);
  // 16 KiB of lead and 8650752 bytes of frame are 4232 units. 528 large packets take 4224 of them
  // and leave 8, which is under two packets and goes out in small ones.
  EXPECT_EQ(camera.stream_transfers(), 528u + 8u);
  const Bytes chip = hvx_window_test::swapped(riv_realigned(sent_frame(camera, bytes), 2));
  // Each output pixel is the sum of a 2 x 2 square, taken from the re-aligned and swapped chip
  // frame. Binning before the re-alignment would add pixels that are not neighbours.
  EXPECT_EQ(frame, hvx_window_test::bin_sums(chip, 2112, 2, 40, 20, 8, 30));
  ddr_forget(camera);
}

TEST_F(Dev6060_Frames, AnEightBitSingleFrameUnderTheTargetIsGivenUpAfterTheExposureAndTheMargin) {
  // The row window leaves 7936 x 64 = 507904 bytes, which is 248 units.
  anEightBitFrameIsGivenUp(64);
}

TEST_F(Riv0204_Frames, AnEightBitSingleFrameUnderTheTargetIsGivenUpAfterTheExposureAndTheMargin) {
  // The RIV0204 has no row window, so its full height is used: 2112 units at 8 bits against a
  // target of 4114.
  anEightBitFrameIsGivenUp(2048);
}

TEST_F(Riv0204_Frames, LiveFramesAreDroppedWithTheirByteCountAfterAChangeThenDelivered) {
  cam->streammode = 1;
  ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 2112, 2048), 0u);
  ASSERT_EQ(cam->SetChipResolution(handle, 8, 4, 64, 6), 0u);
  // The stream has to carry whole chip frames of 2112 x 2048 = 4325376 bytes. The region of 64 x 6
  // is cut out after the transfer and does not shorten it.
  const uint32_t bytes = static_cast<uint32_t>(chip_bytes());
  cam->camtype = 4064;
  hvx_sensor_test::stream_frames(camera, bytes);
  ASSERT_EQ(cam->BeginLiveExposure(handle), 0u);
  cam->UpdateParameters(handle);
  const size_t armed = live_setups();
  cam->UpdateParameters(handle);
  EXPECT_EQ(live_setups(), armed) << "nothing changed";
  ASSERT_EQ(cam->updateskipframes, 1);
  // Together with updateskipframes at 1 this marks one frame as taken under old settings. A live
  // read has three outcomes here: F for no whole frame yet, the byte count for a dropped one, 0
  // for a delivered one.
  cam->isgainupdate = 1;
  std::vector<uint8_t> frame(64 * 6 + 16, 0x5A);
  uint32_t w = 0, h = 0, bpp = 0, ch = 0;
  uint32_t first = F;
  // Live frames arrive in real time, so the guard uses the steady clock and the loop really
  // sleeps.
  const auto hang_guard = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while ((first = cam->GetLiveFrame(handle, &w, &h, &bpp, &ch, frame.data())) == F) {
    ASSERT_LT(std::chrono::steady_clock::now(), hang_guard) << "no whole live frame came";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(first, bytes) << "the first whole frame after the change is dropped";
  EXPECT_EQ(frame, Bytes(frame.size(), 0x5A));
  ASSERT_TRUE(eventually([&] { return cam->GetLiveFrame(handle, &w, &h, &bpp, &ch, frame.data()); }));
  EXPECT_EQ(std::vector<uint32_t>({w, h, bpp, ch}), std::vector<uint32_t>({64, 6, 8, 1}));
  const Bytes got(frame.begin(), frame.end() - 16);
  // Which frame of the running stream is delivered depends on timing, so a match with one of those
  // sent is enough.
  EXPECT_GE(frame_of(
                got,
                [](const Bytes& sent) {
                  return crop(riv_realigned(hvx_sensor_test::queued_frame(sent, false), 1), 2112, 1, 8, 4, 64, 6);
                },
                bytes),
            0)
      << "a re-aligned, cropped stream frame";
  EXPECT_EQ(Bytes(frame.end() - 16, frame.end()), Bytes(16, 0x5A));
  ASSERT_EQ(cam->StopLiveExposure(handle), 0u);
}

TEST_F(Dev6060_Frames, LiveTransferIsReArmedOnlyWhenTheChipOutputChanges) {
  cam->streammode = 1;
  cam->version = 1;
  ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  // Set once more because InitChipRegs reads the version again. Without it the resolution call
  // below would keep all 6134 rows.
  cam->version = 1;
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 7936, 4), 0u);
  cam->camtype = 4059;  // the live engine streams the HVX5III series on 0x81
  hvx_sensor_test::stream_frames(camera, static_cast<uint32_t>(chip_bytes()));
  ASSERT_EQ(cam->BeginLiveExposure(handle), 0u);
  const size_t armed = live_setups();
  cam->UpdateParameters(handle);
  EXPECT_EQ(live_setups(), armed + 1) << "the first update sets up once more";
  cam->UpdateParameters(handle);
  EXPECT_EQ(live_setups(), armed + 1) << "nothing changed";
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 7936, 6), 0u);
  // The simulated stream gets the new frame size before UpdateParameters sets the transfer up for
  // it; otherwise 6-row transfers would meet 4-row frames.
  hvx_sensor_test::stream_frames(camera, static_cast<uint32_t>(chip_bytes()));
  cam->UpdateParameters(handle);
  EXPECT_EQ(live_setups(), armed + 2);
  EXPECT_EQ(std::vector<int32_t>({cam->livesizex, cam->livesizey, cam->livebits}),
            std::vector<int32_t>({7936, 6, 8}));
  // The inherited live read takes the re-aligned frame.
  cam->isgainupdate = 0;
  std::vector<uint8_t> frame(7936 * 6, 0);
  uint32_t w = 0, h = 0, bpp = 0, ch = 0;
  ASSERT_TRUE(eventually([&] { return cam->GetLiveFrame(handle, &w, &h, &bpp, &ch, frame.data()); }));
  EXPECT_EQ(std::vector<uint32_t>({w, h, bpp, ch}), std::vector<uint32_t>({7936, 6, 8, 1}));
  ASSERT_EQ(cam->StopLiveExposure(handle), 0u);
  // Single-frame mode: nothing to set up.
  cam->streammode = 0;
  const size_t before = live_setups();
  cam->UpdateParameters(handle);
  EXPECT_EQ(live_setups(), before);
}

TEST_F(Dev6060_Pattern_Test, ChamberSensorsGpsPumpTriggerBurstAndRegisters) {
  auto m = model(true);
  auto& dev = static_cast<DEV6060&>(*m);
  double value = -7;
  // Without the sensor the output is still written: -7 turns into 0 along with the error, so a
  // caller does not go on with an old value.
  EXPECT_EQ(dev.GetHumidity(handle, &value), F);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(dev.GetPressure(handle, &value), F);
  EXPECT_EQ(value, 0);
  EXPECT_TRUE(camera.requests_of(0xD5).empty()) << "no sensor, no read";
  // Both values come high byte first: 0x1234 is 4660 hundredths, so 46.60, and 0x2710 is 10000
  // tenths, so 1000.0.
  hvx_window_test::status_block(camera, 1, {0x12, 0x34});
  hvx_window_test::status_block(camera, 8, {0x27, 0x10});
  dev.hasHumiditySensor = dev.hasPressureSensor = 1;
  ASSERT_EQ(dev.GetHumidity(handle, &value), 0u);
  EXPECT_DOUBLE_EQ(value, 46.60);
  ASSERT_EQ(dev.GetPressure(handle, &value), 0u);
  EXPECT_DOUBLE_EQ(value, 1000.0);

  camera.clear_log();
  ASSERT_EQ(dev.SetGPSOn(handle, 1), 0u);
  EXPECT_EQ(dev.isGPSOn, 1);
  ASSERT_EQ(dev.SetGPSOn(handle, 2), 0u);
  EXPECT_EQ(dev.isGPSOn, 0) << "only 1 switches it on";
  EXPECT_EQ(hvx_window_test::fpga_writes(camera),
            std::vector<Fpga_Write>({{0xB9, 142, 1}, {0xB9, 39, 1}, {0xB9, 56, 1}, {0xB9, 35, 1},
                                     {0xB9, 142, 0}, {0xB9, 39, 1}, {0xB9, 56, 0}, {0xB9, 35, 0}}));

  camera.clear_log();
  EXPECT_EQ(dev.SetChamberCyclePump(handle, 4), 0u);
  EXPECT_EQ(dev.SetChamberCyclePump(handle, 3), 0u);
  ASSERT_EQ(dev.SetTrigerMode(handle, 1), 0u);
  EXPECT_EQ(dev.trigermodeon, 1);
  // 256 has a zero low byte. The flag follows the byte that is sent and not the argument, so it
  // cannot say on while the camera was told off.
  ASSERT_EQ(dev.SetTrigerMode(handle, 256), 0u);
  EXPECT_EQ(dev.trigermodeon, 0) << "the byte sent is 0: off";
  // Here a nonzero argument is sent as 1, unlike the mode call, which passes on its low byte. The
  // expected commands show 1 for the 7.
  ASSERT_EQ(dev.SetTrigerFunction(handle, 7), 0u);
  EXPECT_EQ(dev.trigermodeon, 1);
  ASSERT_EQ(dev.SetTrigerFunction(handle, 0), 0u);
  EXPECT_EQ(dev.trigermodeon, 0);
  EXPECT_EQ(camera.low_levels(), Lows({bytes2(0xAE, 4), bytes2(0xAE, 3), bytes2(0xAC, 1), bytes2(0xAC, 0),
                                       bytes2(0xAC, 1), bytes2(0xAC, 0)}));

  camera.clear_log();
  const uint64_t slept = clock.slept();
  ASSERT_EQ(dev.writeFPGA1(handle, 0x0102), 0u);
  // The end number is split over registers 132 and 133, high byte first, while writeFPGA1 puts the
  // same 0x0102 into register 131 as one value.
  ASSERT_EQ(dev.BurstModeEnd(handle, 0x0102), 0u);
  // The count function is a switch: the 5 arrives in register 141 as 1.
  ASSERT_EQ(dev.EnableBurstCountFun(handle, 5), 0u);
  ASSERT_EQ(dev.EnableBurstMode(handle, 1), 0u);
  EXPECT_EQ(dev.updateskipframes, 0) << "burst frames all delivered";
  ASSERT_EQ(dev.EnableBurstMode(handle, 0), 0u);
  EXPECT_EQ(dev.updateskipframes, 1);
  ASSERT_EQ(dev.ResetFrameCounter(handle), 0u);
  ASSERT_EQ(dev.SetBurstIDLE(handle), 0u);
  ASSERT_EQ(dev.ReleaseBurstIDLE(handle), 0u);
  // The calls since the clock was noted make ten register writes: BurstModeEnd and
  // ResetFrameCounter make two each, the other six calls one each.
  EXPECT_EQ(clock.slept() - slept, 2u * 10) << "2 ms after each write";
  // 16909060 is 0x01020304, spread over registers 41 to 44 with the highest byte first. The
  // distinct bytes would reveal a wrong order.
  ASSERT_EQ(dev.SetBurstModePatchNumber(handle, 16909060), 0u);
  ASSERT_EQ(dev.SetWriteFPGA(handle, 0, 10, 5), 0u);
  // A first argument other than 0 is refused without a write, which is why the list below ends
  // with register 10 set to 5.
  EXPECT_EQ(dev.SetWriteFPGA(handle, 1, 10, 6), F);
  EXPECT_EQ(dev.SetWriteCMOS(handle, 0, 0x3012, 0x0456), F);
  EXPECT_EQ(hvx_window_test::fpga_writes(camera),
            std::vector<Fpga_Write>({{0xBD, 131, 0x0102},
                                     {0xBD, 132, 1},
                                     {0xBD, 133, 2},
                                     {0xB9, 141, 1},
                                     {0xBD, 130, 1},
                                     {0xBD, 130, 0},
                                     {0xB9, 35, 0},
                                     {0xB9, 35, 1},
                                     {0xBD, 8, 0},
                                     {0xBD, 8, 1},
                                     {0xB9, 41, 1},
                                     {0xB9, 42, 2},
                                     {0xB9, 43, 3},
                                     {0xB9, 44, 4},
                                     {0xB9, 10, 5}}));
  EXPECT_TRUE(camera.requests_of(0xB8).empty());

  // The RIV0204 keeps the base's operations.
  auto riv = model(false);
  EXPECT_EQ(riv->GetHumidity(handle, &value), F);
  EXPECT_EQ(riv->SetWriteFPGA(handle, 0, 10, 5), F);
}

}  // namespace
