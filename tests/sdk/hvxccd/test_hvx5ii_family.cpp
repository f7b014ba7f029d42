// The USB 2 family base over a simulated camera: the control and range tables by camera
// type, the order in which InitChipRegs applies the settings, guide pulses, the focus window,
// bin modes, and both frame roads through the live engine (byte orders, overscan
// subtraction, GPS rows, 16-bit emulation).

#include <string>

#include "Hvx_Family_Test.h"
#include "Hvx_Frame_Reference.h"
#include "sdk/hvxccd/src/HVX5IIBASE.h"

namespace {

using Sim::SimHvxCamera;

// A model on the family base whose sensor setters only record their order.
using Recording_5II = Recording_Setters<HVX5IIBASE>;

// Joins the recording model to a simulated camera. The helper sets a consistent frame geometry,
// and tests then change single fields such as the bin or the region start.
class Hvx5II : public Hvx_Family_Test<Recording_5II> {
 protected:
  Hvx5II() : Hvx_Family_Test(0x0921) {}

  // A chip output frame of width x height at `bits` (8 or 16) read as `chip_bits`.
  void geometry(uint32_t width, uint32_t height, uint32_t bits, uint32_t chip_bits) {
    cam->ccdimagew = width;
    cam->ccdimageh = height;
    cam->chipoutputsizex = width;
    cam->chipoutputsizey = height;
    cam->cambits = bits;
    cam->chipoutputbits = chip_bits;
    // The region is set back to the whole chip and the bins to 1 x 1, so a test that wants
    // otherwise has to change them after this call.
    cam->roixstart = cam->roiystart = 0;
    cam->roixsize = width;
    cam->roiysize = height;
    cam->camxbin = cam->camybin = 1;
    // Comes last, once the sizes and depths above are in place for the buffers.
    ASSERT_EQ(cam->InitImageBuffers(0), 0u);
  }
};

// One camera object answers for many types: camtype is changed between the calls, so the answer
// has to be worked out per call.
TEST_F(Hvx5II, ControlTableByCameraType) {
  struct Case {
    uint32_t type, id, answer;
  };
  // The colour types answer CAM_COLOR with this format number instead of 0. Elsewhere in the table
  // 0 means available and 0xFFFFFFFF means not available.
  cam->debayerformat = 3;
  const Case cases[] = {
      {3008, CAM_COLOR, 3},  {3011, CAM_COLOR, 3},  {3014, CAM_COLOR, 0xFFFFFFFF},
      {3001, CAM_COLOR, 0xFFFFFFFF}, {3001, CONTROL_ROWNOISE, 0}, {3002, CONTROL_ROWNOISE, 0xFFFFFFFF},
      {3016, CONTROL_BRIGHTNESS, 0xFFFFFFFF}, {3001, CONTROL_GAMMA, 0}, {3002, CONTROL_OFFSET, 0},
      {3014, CONTROL_OFFSET, 0xFFFFFFFF}, {3015, CONTROL_WBRED, 0}, {3002, CONTROL_WBRED, 0xFFFFFFFF},
      {3002, CAM_FEATURE31, 0}, {3003, CAM_CHIPTEMPSENSOR, 0}, {3001, CAM_BIN2X2MODE, 0},
      {3001, CAM_BIN3X3MODE, 0xFFFFFFFF}, {3014, CONTROL_GUIDEMODE, 0}, {3001, CONTROL_GUIDEMODE, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    cam->camtype = c.type;
    EXPECT_EQ(cam->IsChipHasFunction(static_cast<CONTROL_ID>(c.id)), c.answer) << c.type << " id " << c.id;
  }
  cam->camtype = 3016;
  cam->IsChipHasFunction(CONTROL_CONTRAST);
  EXPECT_TRUE(log.has("HVXCCD | HVX5IIBASE | IsChipHasFunction | CONTROL_CONTRAST camtype = 3016"));
}

TEST_F(Hvx5II, RangeTableByCameraType) {
  struct Case {
    uint32_t type, id;
    double min, max, step;
  };
  const Case cases[] = {
      {3014, CONTROL_GAIN, 0, 66, 1},     {3002, CONTROL_GAIN, 1, 29, 1},   {3003, CONTROL_GAIN, 1, 22, 1},
      {3008, CONTROL_GAIN, 1, 100, 1},    {3012, CONTROL_WBRED, 0, 40, 1},  {3015, CONTROL_WBBLUE, 50, 200, 1},
      {4095, CONTROL_WBGREEN, 0, 127, 1}, {3012, CONTROL_OFFSET, 0, 255, 1}, {3002, CONTROL_OFFSET, 1, 512, 1},
      {3011, CONTROL_USBTRAFFIC, 0, 60, 1}, {3001, CONTROL_USBTRAFFIC, 0, 255, 1},
      {3001, CONTROL_EXPOSETIME, 1, 3600000000.0, 1}, {3001, CONTROL_GAMMA, 0, 2, 0.1},
  };
  for (const Case& c : cases) {
    cam->camtype = c.type;
    // -7 occurs in no expected range, so an output that was left alone fails the comparison.
    double lo = -7, hi = -7, st = -7;
    ASSERT_EQ(cam->GetControlMinMaxStepValue(static_cast<CONTROL_ID>(c.id), &lo, &hi, &st), 0u)
        << c.type << " id " << c.id;
    EXPECT_EQ(lo, c.min) << c.type << " id " << c.id;
    EXPECT_EQ(hi, c.max) << c.type << " id " << c.id;
    EXPECT_EQ(st, c.step) << c.type << " id " << c.id;
  }
  double lo = -7, hi = -7, st = -7;
  cam->camtype = 3016;
  EXPECT_EQ(cam->GetControlMinMaxStepValue(CONTROL_BRIGHTNESS, &lo, &hi, &st), 0xFFFFFFFFu);
  cam->camtype = 3001;
  EXPECT_EQ(cam->GetControlMinMaxStepValue(CONTROL_BITSMODE, &lo, &hi, &st), 0xFFFFFFFFu);
  EXPECT_EQ(cam->GetControlMinMaxStepValue(CAM_COLOR, &lo, &hi, &st), 0xFFFFFFFFu);
  EXPECT_TRUE(log.has("HVXCCD|CHATTY_HVX5IIBASE|GetControlMinMaxStepValue|GetControlMinMaxStepValue"));
  // Three refused calls have passed the same variables, so this shows that none of them wrote the
  // minimum.
  EXPECT_EQ(lo, -7) << "outputs untouched";
}

// The recorded names show the order of the setters: the first run goes through to the end, the
// second stops at the setter told to fail.
TEST_F(Hvx5II, InitChipRegsAppliesTheSettingsInOrderAndStopsAtAFailure) {
  cam->camtype = 3012;  // colour, with an offset
  ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  EXPECT_EQ(cam->calls, (std::vector<std::string>{"Speed", "InitCmos", "Resolution", "Traffic", "Exposure",
                                                  "Offset", "Bits", "Red", "Green", "Blue", "Gain"}));
  EXPECT_EQ(cam->initdone, 1u);
  // Besides the setters, the initialisation sends one request of its own, carrying four zero
  // bytes.
  const auto c1 = camera.requests_of(0xC1);
  ASSERT_EQ(c1.size(), 1u);
  EXPECT_EQ(c1[0].data, std::vector<uint8_t>(4, 0));

  cam->calls.clear();
  cam->initdone = 0;
  cam->camtype = 3001;  // mono, no offset
  // The failing setter still records its call, so Exposure is the last name in the list and
  // nothing after it has run.
  cam->failing = "Exposure";
  EXPECT_EQ(cam->InitChipRegs(handle), 0xFFFFFFFFu);
  EXPECT_EQ(cam->calls, (std::vector<std::string>{"Speed", "InitCmos", "Resolution", "Traffic", "Exposure"}));
  EXPECT_TRUE(log.has("HVXCCD|HVX5IIBASE|InitChipRegs|InitChipRegs SetChipExposeTime error"));
  // The flag was cleared before this run, so 0 shows that it is set just on success.
  EXPECT_EQ(cam->initdone, 0u);
}

TEST_F(Hvx5II, GuidePulsesCarryValueIndexDurationAndEnd) {
  struct Case {
    uint32_t direction;
    uint16_t value, index;
  };
  // Directions 0 and 3 share value 1, and 1 and 2 share value 2; the index tells the two of a pair
  // apart.
  for (const Case c : {Case{0, 1, 0x80}, Case{1, 2, 0x40}, Case{2, 2, 0x20}, Case{3, 1, 0x10}}) {
    camera.clear_log();
    const uint64_t before = clock.slept();
    EXPECT_EQ(cam->Send2GuiderPort(handle, c.direction, 250), 0u);
    // The pulse length passes on the fixture's clock, so 250 is measured without waiting that
    // long.
    EXPECT_EQ(clock.slept() - before, 250u);
    const auto pulses = camera.requests_of(0xC0);
    ASSERT_EQ(pulses.size(), 2u);
    EXPECT_EQ(pulses[0].setup.value, c.value);
    EXPECT_EQ(pulses[0].setup.index, c.index);
    EXPECT_EQ(pulses[0].data, std::vector<uint8_t>(2, 0));
    // The end of the pulse repeats the value, so it addresses the same pair, and an index of 0
    // replaces the direction bit.
    EXPECT_EQ(pulses[1].setup.value, c.value);
    EXPECT_EQ(pulses[1].setup.index, 0) << "the pulse's end";
  }
  camera.clear_log();
  EXPECT_EQ(cam->Send2GuiderPort(handle, 4, 100), 0xFFFFFFFFu);
  EXPECT_TRUE(camera.requests_of(0xC0).empty()) << "no such direction: nothing sent";
  // The fault hits one request, the one that starts the pulse, and its error must reach the
  // caller.
  camera.faults.push_back({.request = 0xC0, .times = 1, .error = LIBUSB_ERROR_PIPE});
  EXPECT_NE(cam->Send2GuiderPort(handle, 0, 1), 0u) << "a failed start is reported";
}

TEST_F(Hvx5II, FocusWindowAndBinModes) {
  struct Case {
    uint32_t y, start;
  };
  // The window of 200 rows is centred on y and kept within 512. 450 - 100 = 350 is limited to 512
  // - 200 = 312, 40 gives 0 rather than wrapping below zero, and a huge y ends at 312.
  for (const Case c : {Case{450, 312}, Case{300, 200}, Case{100, 0}, Case{40, 0}, Case{4000000000u, 312}}) {
    EXPECT_EQ(cam->SetFocusSetting(handle, 7, c.y), 0u);
    EXPECT_EQ(cam->roiystart, c.start) << c.y;
    EXPECT_EQ(cam->roixsize, 728u);
    EXPECT_EQ(cam->roiysize, 200u);
    EXPECT_EQ(cam->camx, 728u);
    EXPECT_EQ(cam->camy, 512u);
  }
  cam->camtype = 3001;
  EXPECT_EQ(cam->SetChipBinMode(handle, 2, 2), 0u);
  EXPECT_EQ(cam->camxbin, 2u);
  EXPECT_EQ(cam->SetChipBinMode(handle, 3, 3), 0u);
  EXPECT_EQ(cam->camxbin, 1u) << "an unknown bin falls back to 1 x 1";
}

TEST_F(Hvx5II, StreamAndGuideModes) {
  // Mode 7 is answered with success, but the stored mode is 0 afterwards.
  EXPECT_EQ(cam->SetStreamMode(handle, 7), 0u);
  EXPECT_EQ(cam->streammode, 0);
  EXPECT_EQ(cam->SetGuideModeOnOff(handle, 0.0), 0u);
  EXPECT_EQ(cam->hvx5iiguideportonoff, 0);
  EXPECT_EQ(cam->calls, std::vector<std::string>{"Bits"}) << "the model reprograms its depth";
  // With stream mode 1 set, the guide port request below changes nothing and does not reprogram
  // the depth. In mode 0 the setter did call Bits.
  cam->SetStreamMode(handle, 1);
  cam->calls.clear();
  cam->SetGuideModeOnOff(handle, 1.0);
  EXPECT_EQ(cam->hvx5iiguideportonoff, 0) << "live mode keeps it";
  EXPECT_TRUE(cam->calls.empty());
}

// Runs the live road from start to stop for each sample layout, rebuilding geometry and stream
// every time, and checks the delivered bytes against a conversion written out here.
TEST_F(Hvx5II, LiveRoadByteOrdersGpsRowsAndStop) {
  struct Case {
    uint32_t bits, chip_bits;
    bool gps;
  };
  constexpr uint32_t kW = 64, kH = 24;
  for (const Case c : {Case{8, 8, false}, Case{16, 16, false}, Case{16, 12, false}, Case{16, 14, true}}) {
    SCOPED_TRACE(c.chip_bits);
    geometry(kW, kH, c.bits, c.chip_bits);
    // With GPS on, the first 11 * 64 = 704 bytes are expected exactly as sent, and the conversion
    // shows from there on.
    cam->isGPSOn = c.gps;
    const uint32_t body = kW * kH * c.bits / 8;
    stream(body, kUsb2Ending);
    ASSERT_EQ(cam->BeginLiveExposure(handle), 0u);
    EXPECT_EQ(cam->islive, 1);
    std::vector<uint8_t> frame(cam->GetChipMemoryLength(), 0xEE);
    uint32_t w = 0, h = 0, bpp = 0, ch = 0;
    // The frame travels through the live engine, so the first calls may come too early; the
    // request is repeated until one is complete.
    ASSERT_TRUE(eventually([&] { return cam->GetLiveFrame(handle, &w, &h, &bpp, &ch, frame.data()); }));
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, kH);
    EXPECT_EQ(bpp, c.bits);
    EXPECT_EQ(ch, 1u);
    // The buffer was sized by GetChipMemoryLength, which can exceed the frame, so the rest is cut
    // off before comparing.
    frame.resize(body);
    const auto expect = [&](const std::vector<uint8_t>& sent) {
      std::vector<uint8_t> out = sent;
      for (size_t i = 0; c.bits == 16 && i + 1 < out.size(); i += 2) {
        // Both bytes are taken from the sent data, not from out, so the swap cannot read a byte it
        // has just replaced.
        const uint8_t p0 = sent[i], p1 = sent[i + 1];
        if (c.chip_bits == 16) out[i] = p1, out[i + 1] = p0;
        // The first byte holds the upper eight bits and the second the lower four. 0xAB, 0x0C
        // becomes 0xC0, 0xAB, which reads as 0xABC0 in little-endian order.
        if (c.chip_bits == 12) out[i] = static_cast<uint8_t>(p1 << 4), out[i + 1] = p0;
        // Six low bits are moved to the top of the low byte, so 0x3F becomes 0xFC.
        if (c.chip_bits == 14) out[i] = static_cast<uint8_t>(p1 << 2), out[i + 1] = p0;
      }
      // GPS rows come back unconverted over the start of the frame.
      if (c.gps) std::copy(sent.begin(), sent.begin() + 11 * kW, out.begin());
      return out;
    };
    EXPECT_GE(frame_of(frame, expect, body), 0);
    EXPECT_EQ(cam->StopLiveExposure(handle), 0u);
    EXPECT_EQ(cam->islive, 0);
    // Stopping clears the camera's live flag, raises the quit flag and clears the Live mark of the
    // slot.
    EXPECT_EQ(cam->flagquit.load(), 1);
    EXPECT_EQ(cydev[0].Live.load(), 0);
  }
}

// Takes an 8-bit chip output of 1312 columns through overscan subtraction, colour interpolation
// and widening to 16 bits, using the single-frame calls on a running stream.
TEST_F(Hvx5II, SingleRoadWidensEveryDeliveredSampleAndSubtractsTheOverscan) {
  constexpr uint32_t kW = 1312, kH = 6;
  geometry(kW, kH, 8, 8);
  cam->resolutionflag5ii = 1;
  cam->camgain = 10;
  cam->debayeronoff = 1;
  cam->debayerformat = 3;
  stream(kW * kH, kUsb2Ending);
  ASSERT_EQ(cam->BeginSingleExposure(handle), HVXCCD_READ_DIRECTLY);
  EXPECT_EQ(cam->BeginSingleExposure(handle), HVXCCD_READ_DIRECTLY) << "the stream runs already";
  EXPECT_TRUE(log.has("HVXCCD|HVX5IIBASE|BeginSingleExposure|HVXCCD_READ_DIRECTLY"));
  std::vector<uint8_t> frame(cam->GetChipMemoryLength(), 0xEE);
  uint32_t w = 0, h = 0, bpp = 0, ch = 0;
  ASSERT_TRUE(eventually([&] { return cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()); }));
  // The chip output is 8 bits, yet the frame is reported as 16 bits because its samples were
  // widened.
  EXPECT_EQ(bpp, 16u);
  EXPECT_EQ(ch, 3u);
  // The reference: overscan subtraction, the debayer, then every sample of every channel
  // widened to {0, sample}.
  std::vector<uint8_t> reference(kW * kH * 3 * 2);
  const auto expect = [&](const std::vector<uint8_t>& sent) {
    std::vector<uint8_t> raw = sent;
    // The subtraction works on the raw mosaic and takes the gain of 10 set above, so it has to
    // come before the interpolation mixes neighbouring columns.
    HVXCAM::subtractRowOverscan1312(raw.data(), kW, kH, 10);
    std::vector<uint8_t> rgb(kW * kH * 3);
    cam->BilinearDebayer(raw.data(), kW, kH, 8, rgb.data(), 3);
    std::vector<uint8_t> out(kW * kH * 3 * 2);
    // A width of kW * 3 treats every channel as a sample of its own. The output is 1312 * 6 * 3 *
    // 2 = 47232 bytes.
    HVXCAM::expand8To16(out.data(), rgb.data(), kW * 3, kH);
    return out;
  };
  frame.resize(kW * kH * 3 * 2);
  EXPECT_GE(frame_of(frame, expect, kW * kH), 0);
  EXPECT_EQ(cam->CancelExposingAndReadout(handle), 0u);
  EXPECT_EQ(cam->islive, 0);
  EXPECT_TRUE(log.has("HVXCCD|HVX5IIBASE|CancelExposing|HVX5IIBASE CancelExposing"));
}

TEST_F(Hvx5II, ColourFramesAtABinAreTheReportedSize) {
  constexpr uint32_t kW = 64, kH = 24;
  geometry(kW, kH, 8, 8);
  cam->debayeronoff = 1;
  cam->debayerformat = 3;
  // Set after geometry, which puts the bins back to 1 x 1.
  cam->camxbin = cam->camybin = 2;
  stream(kW * kH, kUsb2Ending);
  ASSERT_EQ(cam->BeginLiveExposure(handle), 0u);
  std::vector<uint8_t> frame(cam->GetChipMemoryLength(), 0xEE);
  uint32_t w = 0, h = 0, bpp = 0, ch = 0;
  ASSERT_TRUE(eventually([&] { return cam->GetLiveFrame(handle, &w, &h, &bpp, &ch, frame.data()); }));
  EXPECT_EQ(w, kW / 2);
  EXPECT_EQ(h, kH / 2);
  EXPECT_EQ(ch, 3u);
  // 32 * 12 * 3 = 1152 bytes, so byte 1152 is the first that must still hold 0xEE.
  const size_t bytes = size_t{w} * h * 3;
  EXPECT_EQ(frame[bytes], 0xEE) << "nothing past the reported size";
  frame.resize(bytes);
  const auto expect = [&](const std::vector<uint8_t>& sent) {
    // Interpolation runs at full size first and the 2 x 2 bin then combines the three-channel
    // pixels. Binning the mosaic first would mix its colours.
    return hvx_reference::bin(hvx_reference::debayer(sent, kW, kH, 3), kW, kH, 3, 2, 2, false);
  };
  EXPECT_GE(frame_of(frame, expect, kW * kH), 0);
  EXPECT_EQ(cam->StopLiveExposure(handle), 0u);
}

TEST_F(Hvx5II, ARegionBeyondTheChipFramesFailsAndAShortReadWaits) {
  geometry(64, 24, 8, 8);
  // 10 + 64 = 74 passes the chip width of 64, so both frame calls have to refuse the region.
  cam->roixstart = 10;
  uint32_t w, h, bpp, ch;
  std::vector<uint8_t> frame(cam->GetChipMemoryLength());
  EXPECT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()), 0xFFFFFFFFu);
  EXPECT_EQ(cam->GetLiveFrame(handle, &w, &h, &bpp, &ch, frame.data()), 0xFFFFFFFFu);
  cam->roixstart = 0;
  cam->camtime = 20000;
  // No stream was started, so no frame can arrive: with a valid region the live call sleeps once
  // for 1 on the fixture's clock and then fails.
  const uint64_t before = clock.slept();
  EXPECT_EQ(cam->GetLiveFrame(handle, &w, &h, &bpp, &ch, frame.data()), 0xFFFFFFFFu) << "no engine";
  EXPECT_EQ(clock.slept() - before, 1u);
  // The length has a floor of 164 * 124 * 4 = 81344, which wins over 64 * 24 * 6 = 9216 for this
  // small frame.
  EXPECT_EQ(cam->GetChipMemoryLength(), std::max<uint32_t>(164 * 124 * 4, 64 * 24 * 6));
}

}  // namespace
