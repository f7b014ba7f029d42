// The USB 3 camera family base over a simulated camera and the real live engine: the order in
// which InitChipRegs and ReSetParams2cam send the settings and where they stop, the setters it
// keeps, bin keys, guide pulses, single starts on an armed stream, and both frame roads (frames
// dropped after a change, byte orders, 8-bit reduction, 32-bit widening, region, tone table,
// debayer, both bins, the GPS header).

#include <set>
#include <string>

#include "Hvx_Family_Test.h"
#include "Hvx_Frame_Reference.h"
#include "sdk/hvxccd/src/HVX5IIIBASE.h"
#include "sdk/hvxccd/src/hvxccd_config.h"
#include "sdk/hvxccd/src/hvxccd_internal.h"

namespace {

using Sim::SimHvxCamera;
using Bytes = std::vector<uint8_t>;

// Differs from both 0 and the 0xFFFFFFFF of a failed setter, so a test expecting kMissing shows
// that the base passed on the very answer of IsChipHasFunction.
constexpr uint32_t kMissing = 0x2A;  // what the model answers for a control it lacks

// A model on the family base: its controls are a set, the sensor setters it would program
// record their order (the family's own setters run after the note), and a named setter fails.
class Model_5III : public HVX5IIIBASE {
 public:
  // Tests erase an id to take the control away. 21 to 24 are the four bin modes, which the bin
  // table keeps on their own.
  std::set<int> controls{2, 3, 4, 6, 7, 8, 9, 10, 12, 19, 21, 22, 23, 24};
  std::vector<std::string> calls;
  // Compared with the names passed to note(). While it is empty no setter fails, since none of
  // those names is empty.
  std::string failing;
  // Count the two per-frame hooks: a delivered live frame is expected to raise both by one, and
  // the single road must leave realignments at 0.
  int updates = 0, realignments = 0;

  // The name is recorded before the verdict, so a setter told to fail still appears, as the last
  // entry of calls.
  bool note(const std::string& name) {
    calls.push_back(name);
    return name == failing;
  }
  uint32_t IsChipHasFunction(CONTROL_ID id) override { return controls.count(id) ? 0 : kMissing; }
  // A setter told to fail returns before the base runs, so it neither stores its value nor sends a
  // request.
  uint32_t SetChipSpeed(hvxccd_handle* h, uint32_t v) override {
    return note("Speed") ? 0xFFFFFFFF : HVX5IIIBASE::SetChipSpeed(h, v);
  }
  uint32_t SetChipResolution(hvxccd_handle* h, uint32_t x, uint32_t y, uint32_t w, uint32_t ht) override {
    return note("Resolution") ? 0xFFFFFFFF : HVX5IIIBASE::SetChipResolution(h, x, y, w, ht);
  }
  // On success the base setter sends the exposure again through the virtual call, so a Traffic
  // entry in calls is followed by an Exposure that the caller did not ask for.
  uint32_t SetChipUSBTraffic(hvxccd_handle* h, uint32_t v) override {
    return note("Traffic") ? 0xFFFFFFFF : HVX5IIIBASE::SetChipUSBTraffic(h, v);
  }
  uint32_t SetChipWBRed(hvxccd_handle* h, double v) override {
    return note("Red") ? 0xFFFFFFFF : HVX5IIIBASE::SetChipWBRed(h, v);
  }
  uint32_t SetChipWBGreen(hvxccd_handle* h, double v) override {
    return note("Green") ? 0xFFFFFFFF : HVX5IIIBASE::SetChipWBGreen(h, v);
  }
  uint32_t SetChipWBBlue(hvxccd_handle* h, double v) override {
    return note("Blue") ? 0xFFFFFFFF : HVX5IIIBASE::SetChipWBBlue(h, v);
  }
  // These four store and send nothing. Whatever camtime or cambits hold in a test was therefore
  // put there by the test or by the base class itself, not by these setters.
  uint32_t SetChipExposeTime(hvxccd_handle*, double) override { return note("Exposure") ? 0xFFFFFFFF : 0; }
  uint32_t SetChipGain(hvxccd_handle*, double) override { return note("Gain") ? 0xFFFFFFFF : 0; }
  uint32_t SetChipOffset(hvxccd_handle*, double) override { return note("Offset") ? 0xFFFFFFFF : 0; }
  uint32_t SetChipBitsMode(hvxccd_handle*, uint32_t) override { return note("Bits") ? 0xFFFFFFFF : 0; }
  void UpdateParameters(hvxccd_handle*) override { ++updates; }
  void PixelReAlignment(hvxccd_handle* h, uint8_t* f, uint32_t w, uint32_t ht, uint32_t b, uint32_t m) override {
    ++realignments;
    HVX5IIIBASE::PixelReAlignment(h, f, w, ht, b, m);
  }
};

const Bytes kEnding{0xEE, 0x11, 0xDD, 0x22};
// 512 pixels, so a frame is 1024 bytes at two bytes a sample and 512 at one.
constexpr uint32_t kW = 64, kH = 8;

// Reads sample i with the low byte first: the bytes 0x34 0x12 give 0x1234. The caller keeps i
// below half the size of b.
uint16_t le16(const Bytes& b, size_t i) { return static_cast<uint16_t>(b[2 * i] | b[2 * i + 1] << 8); }

// A frame's 16-bit samples in the order the camera sends them, most significant byte first.
Bytes swapped(const Bytes& sent) {
  Bytes out(sent);
  // The bound i + 1 leaves an odd last byte where it is instead of swapping past the end.
  for (size_t i = 0; i + 1 < out.size(); i += 2) std::swap(out[i], out[i + 1]);
  return out;
}

// The order of calls matters. geometry() comes first, because the stream takes its frame length
// from chipoutputbits. Then start_live(), or stream2() with a single start, puts two frames in the
// queue, and live() or single() takes them out one by one. A test stops the engine before starting
// it again, and a new stream counts its frames from 0.
class Hvx5III : public Hvx_Family_Test<Model_5III> {
 protected:
  Hvx5III() : Hvx_Family_Test(0xC412) { short_idle_waits(); }  // images start at the first byte
  void SetUp() override {
    Hvx_Family_Test::SetUp();
    cam->camtype = 4046;  // the family streams on 0x81
    // Marks the engine as not armed. A start clears the flag and a stop or cancel sets it again;
    // with it at 0, a single start takes the stream as already running and sends nothing.
    cam->flagquit = 1;
    cam->ccdimagew = kW;
    cam->ccdimageh = kH;
    cam->camx = kW;
    cam->camy = kH;
    ASSERT_EQ(cam->InitImageBuffers(0), 0u);
  }
  void TearDown() override {
    // A global that outlives the fixture. Resetting it here keeps a test that ended early on a
    // failed ASSERT from changing the binning of the next one.
    Use_Average_Binning = 0;
    Hvx_Family_Test::TearDown();
  }

  // A chip frame of kW x kH read at `chip_bits`, delivered at `bits`.
  void geometry(uint32_t chip_bits, uint32_t bits) {
    cam->chipoutputbits = chip_bits;
    cam->cambits = bits;
    // The qualified name bypasses the model's override, so no "Resolution" enters calls and a
    // value left in failing cannot stop the setup.
    ASSERT_EQ(cam->HVX5IIIBASE::SetChipResolution(handle, 0, 0, kW, kH), 0u);
  }
  // Bits are rounded up to whole bytes: 12, 14 and 16 bits all give two bytes a sample and a body
  // of 1024, 8 bits give 512.
  uint32_t body() const { return kW * kH * ((cam->chipoutputbits + 7) / 8); }
  // Frames 0 and 1 on the stream, then silence.
  void stream2(Bytes head = {}) {
    SimHvxCamera::Stream s;
    s.on = true;
    s.endpoint = SimHvxCamera::kCoolerIn;
    s.body_bytes = body();
    s.ending = kEnding;
    // The head lies over the first bytes of the body and does not lengthen it, so a frame still
    // measures body() bytes plus the ending.
    s.head = std::move(head);
    // Keyed by frame number: the stream stops when frame 2 is due, so a third read finds the queue
    // empty.
    s.changes[2].stop = true;
    camera.set_stream(std::move(s));
  }
  Bytes sent(uint64_t frame) const {
    // The camera's copy of a frame still carries the ending, which is not part of the image; the
    // cut leaves body() bytes to compare.
    Bytes b = camera.stream_frame(frame);
    b.resize(b.size() - kEnding.size());
    return b;
  }
  // Starts the engine and waits until both frames are queued.
  void start_live(Bytes head = {}) {
    stream2(std::move(head));
    ASSERT_EQ(cam->BeginLiveExposure(handle), 0u);
    // The predicate answers 0 once it holds. Waiting for both frames, 2048 bytes at 16 bits, makes
    // the reads independent of how fast the engine's thread runs. A failed ASSERT here leaves this
    // helper but not the calling test, which then goes on to its own checks.
    ASSERT_TRUE(eventually([&] { return cydev[0].frameQueue.GetDataLen() >= 2 * body() ? 0u : 1u; }));
  }
  struct Got {
    uint32_t result = 0, width = 0, height = 0, bpp = 0, channels = 0;
    Bytes frame;
  };
  // One request through the API layer's live read (which clears the update flags).
  Got live() {
    Got g;
    // Twelve bytes a pixel hold three channels of 32 bits, the widest frame possible here. The
    // 0xA5 fill shows which bytes a read left untouched.
    g.frame.assign(kW * kH * 12, 0xA5);
    g.result = GetHVXCCDLiveFrameInternal(handle, &g.width, &g.height, &g.bpp, &g.channels, g.frame.data());
    return g;
  }
  Got single() {
    Got g;
    g.frame.assign(kW * kH * 12, 0xA5);
    // Calls the camera object itself and not the API layer, so the layer's clearing of update
    // flags does not take place here.
    g.result = cam->GetSingleFrame(handle, &g.width, &g.height, &g.bpp, &g.channels, g.frame.data());
    return g;
  }
  // There is no bounds check: n must not exceed b.size().
  static Bytes first(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); }
};

// A missing control is passed over and does not count as a failure: with nine of them gone the
// answer is still 0, and Resolution, which depends on no control, is the one setter left. A
// failing setter ends the sequence, and its own log line tells which step it was.
TEST_F(Hvx5III, InitChipRegsSendsTheSettingsInOrderAndStopsAtTheFirstFailure) {
  struct Case {
    std::set<int> missing;
    std::string failing;
    std::vector<std::string> calls;
    uint32_t result;
    std::string line;
  };
  // The first Exposure comes from inside the traffic setter, the second is InitChipRegs's own step
  // after the bit mode.
  const std::vector<std::string> all{"Speed", "Resolution", "Traffic", "Exposure", "Gain", "Offset",
                                     "Bits",  "Exposure",   "Red",     "Green",    "Blue"};
  // The failing exposure is tested with 12 missing. With the traffic control present, the first
  // Exposure would already fail inside the traffic setter, and the method's own exposure step with
  // its log line would not be reached.
  const Case cases[] = {
      {{}, "", all, 0, "HVXCCD|HVX5IIIBASE|InitChipRegs|  InitChipoRegs  END"},
      {{2, 3, 4, 6, 7, 8, 9, 10, 12}, "", {"Resolution"}, 0, ""},
      {{}, "Speed", {"Speed"}, 0xFFFFFFFF, "HVXCCD|HVX5IIIBASE|InitChipRegs|InitChipRegs SetChipSpeed error"},
      {{}, "Gain", {"Speed", "Resolution", "Traffic", "Exposure", "Gain"}, 0xFFFFFFFF,
       "HVXCCD|HVX5IIIBASE|InitChipRegs|InitChipRegs SetChipGain error"},
      {{12}, "Exposure", {"Speed", "Resolution", "Gain", "Offset", "Bits", "Exposure"}, 0xFFFFFFFF,
       "HVXCCD|HVX5IIIBASE|InitChipRegs|SetChipExposeTime error"},
      {{}, "Green", {"Speed", "Resolution", "Traffic", "Exposure", "Gain", "Offset", "Bits", "Exposure", "Red",
                     "Green"}, 0xFFFFFFFF, "HVXCCD|HVX5IIIBASE|InitChipRegs|InitChipRegs SetChipWBGreen error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing + " missing " + std::to_string(c.missing.size()));
    // The previous case erased ids from this set, so it is filled again before this case takes its
    // own away.
    cam->controls = {2, 3, 4, 6, 7, 8, 9, 10, 12, 19, 21, 22, 23, 24};
    for (int m : c.missing) cam->controls.erase(m);
    cam->calls.clear();
    cam->failing = c.failing;
    // Any value but 0 would do: it shows that the count is cleared, even in the case that stops at
    // Speed.
    cam->skipframecount = 5;
    camera.clear_log();
    log.clear();
    EXPECT_EQ(cam->InitChipRegs(handle), c.result);
    EXPECT_EQ(cam->calls, c.calls);
    EXPECT_EQ(cam->skipframecount, 0);
    if (!c.line.empty()) {
      EXPECT_TRUE(log.has(c.line));
    }
    // One start request is expected in every case, including the one that fails at Speed, so it
    // does not depend on the setters succeeding. The size is asserted first because d0[0] is read
    // next.
    const auto d0 = camera.requests_of(0xD0);
    ASSERT_EQ(d0.size(), 1u);
    EXPECT_EQ(d0[0].setup.value, 0);
    EXPECT_EQ(d0[0].data, Bytes{1});
  }
  // The digital gain registers go out between exposure and white balance.
  cam->controls.erase(2);
  // With the three white balance controls gone their setters are not called, yet the four 0xB9
  // writes below must still go out.
  cam->controls.erase(3);
  cam->controls.erase(4);
  cam->failing = "";
  // streammode alone picks the depth: 1 gives 8 bits, 0 gives 16. The model's SetChipBitsMode
  // stores nothing, so the value checked in cambits was written by InitChipRegs.
  cam->streammode = 1;
  camera.clear_log();
  ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  EXPECT_EQ(cam->cambits, 8u) << "live";
  std::vector<std::pair<int, int>> b9;
  // The value 0x40 travels twice, in the setup packet's value and as the single data byte, while
  // the index carries the register number.
  for (const auto& r : camera.requests_of(0xB9)) {
    EXPECT_EQ(r.data, Bytes{0x40});
    b9.emplace_back(r.setup.index, r.setup.value);
  }
  EXPECT_EQ(b9, (std::vector<std::pair<int, int>>{{18, 0x40}, {19, 0x40}, {20, 0x40}, {21, 0x40}}));
  cam->streammode = 0;
  ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  EXPECT_EQ(cam->cambits, 16u) << "single";
}

// Gain is the last step and its answer becomes the method's own. With 6 missing, kMissing comes
// back although every earlier step succeeded, whereas the missing traffic control 12 is simply
// passed over. Unlike InitChipRegs, this method sends neither the resolution nor the bit mode.
TEST_F(Hvx5III, ReSetParams2camOrderFirstFailureAndTheGainStep) {
  struct Case {
    std::set<int> missing;
    std::string failing;
    std::vector<std::string> calls;
    uint32_t result;
    std::string line;
  };
  // An empty line means that no log text is checked. The failing Gain has one because its
  // 0xFFFFFFFF is handed back as it stands.
  const Case cases[] = {
      {{}, "", {"Traffic", "Exposure", "Speed", "Offset", "Exposure", "Red", "Green", "Blue", "Gain"}, 0, ""},
      {{6, 12}, "", {"Speed", "Offset", "Exposure", "Red", "Green", "Blue"}, kMissing, ""},
      {{12}, "Offset", {"Speed", "Offset"}, 0xFFFFFFFF, "HVXCCD|HVX5IIIBASE|ReSetParams2cam|ReSetChipOffset"},
      {{12}, "Exposure", {"Speed", "Offset", "Exposure"}, 0xFFFFFFFF,
       "HVXCCD|HVX5IIIBASE|ReSetParams2cam|ReSetChipExposeTime error"},
      {{}, "Blue", {"Traffic", "Exposure", "Speed", "Offset", "Exposure", "Red", "Green", "Blue"}, 0xFFFFFFFF,
       "HVXCCD|HVX5IIIBASE|ReSetParams2cam|ReSetChipWBBlue"},
      {{}, "Gain", {"Traffic", "Exposure", "Speed", "Offset", "Exposure", "Red", "Green", "Blue", "Gain"},
       0xFFFFFFFF, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    cam->controls = {2, 3, 4, 6, 7, 8, 9, 10, 12, 19, 21, 22, 23, 24};
    for (int m : c.missing) cam->controls.erase(m);
    cam->calls.clear();
    cam->failing = c.failing;
    // Cleared for each case, or a line logged by an earlier one would satisfy has().
    log.clear();
    EXPECT_EQ(cam->ReSetParams2cam(handle), c.result);
    EXPECT_EQ(cam->calls, c.calls);
    if (!c.line.empty()) {
      EXPECT_TRUE(log.has(c.line));
    }
  }
}

TEST_F(Hvx5III, SettersStoreAndSendAndRefuseWithoutTheirControls) {
  // White balance: the low byte of the truncated value.
  struct Wb {
    // The pointer names the base setter, but a call through cam is still virtual: the model's
    // override notes the name first and then runs the base.
    uint32_t (HVX5IIIBASE::*set)(hvxccd_handle*, double);
    double value;
    std::vector<uint8_t> requests;
    uint8_t byte;
    double HVXBASE::*member;
  };
  // 300.9 is cut to 300, which is 0x12C, and its low byte 0x2C is 44. 20.5 becomes 20, and green
  // sends that byte in two requests, 0xF5 and then 0xF8. 1e300 fits no integer type and is
  // expected to go out as 0xFF.
  const Wb wbs[] = {{&HVX5IIIBASE::SetChipWBRed, 300.9, {0xF7}, 44, &HVXBASE::camred2green},
                    {&HVX5IIIBASE::SetChipWBGreen, 20.5, {0xF5, 0xF8}, 20, &HVXBASE::camgreen},
                    {&HVX5IIIBASE::SetChipWBBlue, 1e300, {0xF6}, 0xFF, &HVXBASE::camblue2green}};
  for (const Wb& w : wbs) {
    camera.clear_log();
    EXPECT_EQ((cam->*w.set)(handle, w.value), 0u);
    // The member keeps the whole double; the cutting concerns just the byte that is sent.
    EXPECT_EQ(cam->*w.member, w.value);
    ASSERT_EQ(request_numbers(), w.requests);
    for (const auto& r : camera.control_requests()) EXPECT_EQ(r.data, Bytes{w.byte}) << w.value;
  }
  EXPECT_TRUE(log.has("HVXCCD|HVX5IIIBASE|SetChipWBGreen|SetChipWBGreen 20.500000"));

  cam->camtime = 1234;
  cam->calls.clear();
  EXPECT_EQ(cam->SetChipUSBTraffic(handle, 80), 0u);
  EXPECT_EQ(cam->usbtraffic, 80u);
  EXPECT_EQ(cam->calls, (std::vector<std::string>{"Traffic", "Exposure"})) << "the exposure follows the traffic";
  EXPECT_EQ(cam->SetChipSpeed(handle, 2), 0u);
  EXPECT_EQ(cam->usbspeed, 2u);
  // Without its control a setter answers 0xFFFFFFFF, not the kMissing of the lookup, and leaves
  // the stored 80 and 2 as they were.
  cam->controls.erase(CONTROL_USBTRAFFIC);
  cam->controls.erase(CONTROL_SPEED);
  EXPECT_EQ(cam->SetChipUSBTraffic(handle, 10), 0xFFFFFFFFu);
  EXPECT_EQ(cam->SetChipSpeed(handle, 0), 0xFFFFFFFFu);
  EXPECT_EQ(cam->usbtraffic, 80u);
  EXPECT_EQ(cam->usbspeed, 2u);

  // A missing of 0 takes nothing away, and bin is the value expected on both axes.
  struct Bin {
    uint32_t x, y;
    int missing;
    uint32_t result, bin;
    const char* line;
  };
  // The mode is chosen by ten times x plus y, so 2x2 is 22 and 5x1 is 51. A key other than 11, 22,
  // 33 or 44 falls back to 1x1 on both axes: 1x2 makes 12 and ends at bin 1, and 5x1 is refused
  // here because 1x1 itself is missing.
  const Bin bins[] = {
      {1, 1, 0, 0, 1, nullptr},
      {2, 2, 0, 0, 2, nullptr},
      {3, 3, 0, 0, 3, nullptr},
      {4, 4, 0, 0, 4, nullptr},
      {1, 2, 0, 0, 1, nullptr},
      {3, 3, CAM_BIN3X3MODE, kMissing, 9, "HVXCCD|HVX5IIIBASE|SetChipBinMode|IsChipHasFunction(CAM_BIN3X3MODE) ?"},
      {2, 2, CAM_BIN2X2MODE, kMissing, 9, "HVXCCD|HVX5IIIBASE|SetChipBinMode|IsChipHasFunction(CAM_BIN2X2MODE) ?"},
      {5, 1, CAM_BIN1X1MODE, kMissing, 9,
       "HVXCCD|HVX5IIIBASE|SetChipBinMode|the settings not support,using the defaut binmode 51"},
      {2147483650u, 2, 0, 0, 1, nullptr},  // 10 x bin + bin would wrap to 22 in 32 bits
  };
  for (const Bin& b : bins) {
    cam->controls = {21, 22, 23, 24};
    if (b.missing) cam->controls.erase(b.missing);
    // 9 is no bin mode, so finding it afterwards shows that a refused request left both axes
    // alone.
    cam->camxbin = cam->camybin = 9;
    log.clear();
    EXPECT_EQ(cam->SetChipBinMode(handle, b.x, b.y), b.result) << b.x << "x" << b.y;
    EXPECT_EQ(cam->camxbin, b.bin) << b.x << "x" << b.y;
    EXPECT_EQ(cam->camybin, b.bin) << b.x << "x" << b.y;
    if (b.line) {
      EXPECT_TRUE(log.has(b.line));
    }
  }
}

// A pulse is two requests with the same index, and the second repeats the first's data byte with
// its lowest bit set. Direction 0, for instance, sends 0x80 and then 0x81 on index 0x20, with the
// asked 250 ms slept on the simulated clock.
TEST_F(Hvx5III, GuidePulsesOnTheFourDirectionsAndNoneElse) {
  struct Case {
    uint32_t direction;
    uint16_t index;
    uint8_t byte;
  };
  for (const Case c : {Case{0, 0x20, 0x80}, Case{1, 0x40, 0x10}, Case{2, 0x10, 0x20}, Case{3, 0x80, 0x40}}) {
    camera.clear_log();
    const uint64_t before = clock.slept();
    EXPECT_EQ(cam->Send2GuiderPort(handle, c.direction, 250), 0u);
    const auto pulses = camera.requests_of(0xC0);
    ASSERT_EQ(pulses.size(), 2u);
    for (const auto& p : pulses) {
      EXPECT_EQ(p.setup.value, 0);
      EXPECT_EQ(p.setup.index, c.index);
    }
    EXPECT_EQ(pulses[0].data, Bytes{c.byte});
    EXPECT_EQ(pulses[1].data, Bytes{static_cast<uint8_t>(c.byte | 1)});
    EXPECT_GE(clock.slept() - before, 250u);
  }
  // Cleared once for both refusals below: neither the unknown direction 4 nor the missing guide
  // port may send a single request.
  camera.clear_log();
  EXPECT_EQ(cam->Send2GuiderPort(handle, 4, 10), 0xFFFFFFFFu);
  cam->controls.erase(CAM_GUIDERPORT);
  EXPECT_EQ(cam->Send2GuiderPort(handle, 0, 10), 0xFFFFFFFFu);
  EXPECT_TRUE(camera.control_requests().empty());
  // One of the two requests fails and the other succeeds, so the answer has to combine both. The
  // test asks for a non-zero answer, not a particular code.
  camera.faults.push_back({.request = 0xC0, .times = 1, .error = LIBUSB_ERROR_PIPE});
  cam->controls.insert(CAM_GUIDERPORT);
  EXPECT_NE(cam->Send2GuiderPort(handle, 1, 10), 0u) << "a failed half fails the pulse";
}

TEST_F(Hvx5III, ASecondSingleStartFindsTheStreamArmed) {
  geometry(16, 16);
  // Just the stream is prepared, since the single start under test has to arm the engine itself.
  stream2();
  camera.clear_log();
  EXPECT_EQ(cam->BeginSingleExposure(handle), HVXCCD_READ_DIRECTLY);
  EXPECT_EQ(cam->flagquit.load(), 0);
  EXPECT_EQ(cam->liverunning.load(), 1);
  EXPECT_EQ(camera.requests_of(0xD0).size(), 1u);
  // Both starts give the same answer, so the unchanged number of requests is what proves that the
  // second one found the stream armed.
  const size_t sent = camera.control_requests().size();
  EXPECT_EQ(cam->BeginSingleExposure(handle), HVXCCD_READ_DIRECTLY);
  EXPECT_EQ(camera.control_requests().size(), sent) << "nothing sent";
  EXPECT_TRUE(log.has("HVXCCD|HVX5IIIBASE|BeginSingleExposure|HVXCCD_READ_DIRECTLY"));

  // The cancel undoes what the start set, so the start further down arms the engine anew instead
  // of finding it running.
  EXPECT_EQ(cam->CancelExposing(handle), 0u);
  EXPECT_EQ(cydev[0].Live.load(), 0);
  EXPECT_EQ(cam->flagquit.load(), 1);
  EXPECT_EQ(cam->liverunning.load(), 0);
  EXPECT_EQ(cam->lastxsize, 0u) << "the next start programs the geometry";
  // A failing start request still arms the engine and answers its code.
  camera.faults.push_back({.request = 0xD0, .times = 1, .error = LIBUSB_ERROR_PIPE});
  stream2();
  // The answer must differ from HVXCCD_READ_DIRECTLY too, as that non-zero code means success.
  // Since the engine is live in spite of the failure, the caller still has to stop it.
  const uint32_t r = cam->BeginSingleExposure(handle);
  EXPECT_NE(r, 0u);
  EXPECT_NE(r, HVXCCD_READ_DIRECTLY);
  EXPECT_EQ(cydev[0].Live.load(), 1);
  EXPECT_EQ(cam->StopLiveExposure(handle), 0u);
}

TEST_F(Hvx5III, LiveFramesAllComeWithoutAChangeAndOneIsDroppedAfterAGainChange) {
  geometry(16, 16);
  start_live();
  // Read after the start and compared as a difference, so the test does not rely on where the
  // counter begins.
  const int32_t counted = cydev[0].liveFrameCount;
  // Initialisers in one declaration run from left to right, so a holds frame 0 and b frame 1.
  const Got a = live(), b = live();
  ASSERT_EQ(a.result, 0u);
  ASSERT_EQ(b.result, 0u);
  EXPECT_EQ(first(a.frame, body()), swapped(sent(0)));
  EXPECT_EQ(first(b.frame, body()), swapped(sent(1)));
  EXPECT_EQ(cydev[0].liveFrameCount - counted, 2);
  EXPECT_EQ(cam->updates, 2) << "the sensor base updates before each frame";
  EXPECT_EQ(cam->realignments, 2);
  EXPECT_EQ(cam->skipframecount, 0);
  EXPECT_FALSE(log.has("HVXCCD|3A HVX5IIIBASE|GetLiveFrame|SKIP one frame"));
  EXPECT_EQ(live().result, 0xFFFFFFFFu) << "no third frame";
  EXPECT_EQ(a.width, kW);
  EXPECT_EQ(a.height, kH);
  EXPECT_EQ(a.bpp, 16u);
  EXPECT_EQ(a.channels, 1u);
  ASSERT_EQ(cam->StopLiveExposure(handle), 0u);

  start_live();
  // Both frames are already queued, so the flag acts on reading and not on receiving. The first
  // read uses up frame 0 and fails, the second delivers frame 1, and the log count stays at one: a
  // change costs one frame.
  cam->isgainupdate = 1;
  EXPECT_EQ(live().result, 0xFFFFFFFFu);
  EXPECT_EQ(log.count("HVXCCD|3A HVX5IIIBASE|GetLiveFrame|SKIP one frame"), 1u);
  const Got c = live();
  ASSERT_EQ(c.result, 0u);
  EXPECT_EQ(first(c.frame, body()), swapped(sent(1))) << "the frame after the dropped one";
  EXPECT_EQ(cam->isgainupdate, 0) << "the API clears the flag after a delivered frame";
  EXPECT_EQ(log.count("HVXCCD|3A HVX5IIIBASE|GetLiveFrame|SKIP one frame"), 1u);
}

TEST_F(Hvx5III, LiveByteOrdersReductionAndWidening) {
  struct Case {
    // expect turns the bytes sent into the bytes to be delivered. chip_bits sets the length of the
    // frame on the wire, bits the depth asked for.
    uint32_t chip_bits, bits;
    std::function<Bytes(const Bytes&)> expect;
  };
  // Halves the length, 1024 bytes to 512. The high byte of a sample is sent first, hence the index
  // 2 * i.
  const auto reduce = [](const Bytes& s) {
    Bytes out(s.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) out[i] = s[2 * i];  // the high byte after the swap
    return out;
  };
  // Doubles the length: the sent bytes 0x12 0x34 become 0x34 0x12 0x00 0x00, the value 0x1234 in
  // 32 bits.
  const auto widen = [](const Bytes& s) {
    Bytes out;
    for (size_t i = 0; i + 1 < s.size(); i += 2) out.insert(out.end(), {s[i + 1], s[i], 0, 0});
    return out;
  };
  // Chip depths of 12 and 14 bits take the same two-byte road as 16. At 8 bits there is no pair to
  // swap, so the frame comes through as sent.
  const Case cases[] = {
      {16, 16, swapped}, {14, 16, swapped}, {12, 16, swapped}, {12, 8, reduce},
      {16, 8, reduce},   {16, 32, widen},   {8, 8, [](const Bytes& s) { return s; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.chip_bits) + " read as " + std::to_string(c.bits));
    geometry(c.chip_bits, c.bits);
    start_live();
    const Got g = live();
    ASSERT_EQ(g.result, 0u);
    const Bytes want = c.expect(sent(0));
    EXPECT_EQ(first(g.frame, want.size()), want);
    EXPECT_EQ(g.frame[want.size()], 0xA5) << "nothing past the frame";
    // The depth reported is the one asked for, not the chip's: a 12-bit chip read at 16 reports
    // 16.
    EXPECT_EQ(g.bpp, c.bits);
    ASSERT_EQ(cam->StopLiveExposure(handle), 0u);
  }
}

TEST_F(Hvx5III, LiveRegionToneDebayerAndBothBins) {
  geometry(16, 16);
  const auto samples = [](const Bytes& b) {
    std::vector<uint16_t> s(b.size() / 2);
    for (size_t i = 0; i < s.size(); ++i) s[i] = le16(b, i);
    return s;
  };
  // Keeps the low 16 bits of a value, so its callers bring sums already down to 65535.
  const auto bytes_of = [](const std::vector<uint32_t>& v) {
    Bytes b;
    for (uint32_t x : v) b.insert(b.end(), {static_cast<uint8_t>(x), static_cast<uint8_t>(x >> 8)});
    return b;
  };
  // 2x2 blocks of the swapped frame: summed (saturating) or averaged.
  const auto bin2 = [&](const Bytes& raw, bool average) {
    const auto s = samples(swapped(raw));
    std::vector<uint32_t> out;
    for (uint32_t y = 0; y + 1 < kH; y += 2)
      for (uint32_t x = 0; x + 1 < kW; x += 2) {
        const uint32_t sum = s[y * kW + x] + s[y * kW + x + 1] + s[(y + 1) * kW + x] + s[(y + 1) * kW + x + 1];
        // Four samples of 20000 sum to 80000 and are held at 65535, while their average stays
        // 20000. The sum is at most 262140, so it cannot overflow before it is cut.
        out.push_back(average ? sum / 4 : std::min<uint32_t>(sum, 65535));
      }
    return bytes_of(out);
  };

  // Region.
  cam->roixstart = 8;
  cam->roiystart = 2;
  cam->roixsize = 16;
  cam->roiysize = 4;
  start_live();
  Got g = live();
  ASSERT_EQ(g.result, 0u);
  EXPECT_EQ(g.width, 16u);
  EXPECT_EQ(g.height, 4u);
  Bytes want;
  // Used again for the tone and debayer checks: the geometry is the same there, and frame 0 of a
  // new stream has the same bytes.
  const Bytes full = swapped(sent(0));
  // Rows 2 to 5 and columns 8 to 23, at two bytes a sample. Row 2 gives bytes 272 up to 304, which
  // is 32 bytes for 16 pixels.
  for (uint32_t y = 2; y < 6; ++y)
    want.insert(want.end(), full.begin() + (y * kW + 8) * 2, full.begin() + (y * kW + 24) * 2);
  EXPECT_EQ(first(g.frame, want.size()), want);
  ASSERT_EQ(cam->StopLiveExposure(handle), 0u);
  // 60 + 16 is 76, beyond the 64 columns of the chip.
  cam->roixstart = 60;  // no longer fits: refused before anything is read
  EXPECT_EQ(cam->GetLiveFrame(handle, &g.width, &g.height, &g.bpp, &g.channels, g.frame.data()), 0xFFFFFFFFu);

  // Tone table.
  geometry(16, 16);
  // The geometry() call before this has also put the region back to the whole chip; otherwise the
  // read below would be refused as well.
  ASSERT_EQ(cam->SetBrightness(handle, 0.25), 0u);
  start_live();
  g = live();
  ASSERT_EQ(g.result, 0u);
  std::vector<uint32_t> toned;
  // The expected values come from the camera's own table, so this checks that the table is applied
  // to each sample, not that its curve is right. The inequality with full then rules out a table
  // that changes nothing.
  for (uint16_t s : samples(full)) toned.push_back(static_cast<uint32_t>(cam->toneTable()->entries[s]) & 0xFFFF);
  EXPECT_EQ(first(g.frame, body()), bytes_of(toned));
  EXPECT_NE(first(g.frame, body()), full);
  ASSERT_EQ(cam->StopLiveExposure(handle), 0u);
  ASSERT_EQ(cam->SetBrightness(handle, 0), 0u);

  // Both bins.
  for (bool average : {false, true}) {
    SCOPED_TRACE(average ? "average" : "sum");
    Use_Average_Binning = average ? 1 : 0;
    cam->camxbin = cam->camybin = 2;
    start_live();
    // Cleared after the start, so the two log checks below see this read alone and not the line of
    // the previous pass.
    log.clear();
    g = live();
    ASSERT_EQ(g.result, 0u);
    EXPECT_EQ(g.width, kW / 2);
    EXPECT_EQ(g.height, kH / 2);
    const Bytes binned = bin2(sent(0), average);
    EXPECT_EQ(first(g.frame, binned.size()), binned);
    // The averaging line begins with the whole text of the summing one. The two expectations can
    // hold together because has() does not accept a mere prefix.
    EXPECT_EQ(log.has("HVXCCD|HVX5IIIBASE|GetLiveFrame|PixelsDataSoftBin_AVG start"), average);
    EXPECT_EQ(log.has("HVXCCD|HVX5IIIBASE|GetLiveFrame|PixelsDataSoftBin"), !average);
    ASSERT_EQ(cam->StopLiveExposure(handle), 0u);
  }
  // Back to full size, so that the colour frame below is compared pixel by pixel without binning.
  cam->camxbin = cam->camybin = 1;

  // Debayer: three channels of the debayered frame.
  cam->debayeronoff = 1;
  cam->debayerformat = 3;
  start_live();
  g = live();
  ASSERT_EQ(g.result, 0u);
  EXPECT_EQ(g.channels, 3u);
  Bytes rgb(body() * 3);
  // The expected frame is made with the camera's own BilinearDebayer, so this tests the road
  // around it: the swap comes first and the three channels are delivered whole.
  cam->BilinearDebayer(full.data(), kW, kH, 16, rgb.data(), 3);
  EXPECT_EQ(first(g.frame, rgb.size()), rgb);
  ASSERT_EQ(cam->StopLiveExposure(handle), 0u);
  cam->debayeronoff = 0;
}

// RGB at a bin: the colour frame is made first and each plane binned after, so that both
// roads write exactly the size they report.
TEST_F(Hvx5III, ColourFramesAreBinnedAfterTheDemosaic) {
  geometry(16, 16);
  cam->debayeronoff = 1;
  cam->debayerformat = 3;
  cam->camxbin = cam->camybin = 2;
  // Built from the functions in hvx_reference and not from the camera's own, so the order of
  // demosaic and bin is checked against separate code. It is called once a stream is set, because
  // sent() asks the camera for the frame.
  const auto reference = [&](bool average) {
    const Bytes raw = swapped(sent(0));
    std::vector<uint16_t> chip(kW * kH);
    std::memcpy(chip.data(), raw.data(), raw.size());
    const auto rgb = hvx_reference::bin(hvx_reference::debayer(chip, kW, kH, 3), kW, kH, 3, 2, 2, average);
    Bytes out(rgb.size() * 2);
    std::memcpy(out.data(), rgb.data(), out.size());
    return out;
  };
  for (const bool average : {false, true}) {
    SCOPED_TRACE(average ? "average" : "sum");
    Use_Average_Binning = average ? 1 : 0;
    start_live();
    const Got g = live();
    ASSERT_EQ(g.result, 0u);
    EXPECT_EQ(g.width, kW / 2);
    EXPECT_EQ(g.height, kH / 2);
    EXPECT_EQ(g.channels, 3u);
    // 32 x 4 pixels of three 16-bit channels are 768 bytes, and the byte at that index must still
    // hold the fill.
    const size_t bytes = size_t{g.width} * g.height * g.channels * 2;
    EXPECT_EQ(first(g.frame, bytes), reference(average));
    EXPECT_EQ(g.frame[bytes], 0xA5) << "nothing past the reported size";
    ASSERT_EQ(cam->StopLiveExposure(handle), 0u);
  }
  // The single road is compared with the summing reference, so the global left at 1 by the last
  // pass is put back.
  Use_Average_Binning = 0;
  stream2();
  ASSERT_EQ(cam->BeginSingleExposure(handle), HVXCCD_READ_DIRECTLY);
  ASSERT_TRUE(eventually([&] { return cydev[0].frameQueue.GetDataLen() >= 2 * body() ? 0u : 1u; }));
  const Got g = single();
  ASSERT_EQ(g.result, 0u);
  EXPECT_EQ(g.channels, 3u);
  const size_t bytes = size_t{g.width} * g.height * 3 * 2;
  EXPECT_EQ(first(g.frame, bytes), reference(false));
  EXPECT_EQ(g.frame[bytes], 0xA5);
  ASSERT_EQ(cam->StopLiveExposure(handle), 0u);
}

TEST_F(Hvx5III, TheSingleRoadDropsNothingAndKeepsItsDepth) {
  // The chip sends two bytes a sample while 8 bits are asked for. The single road sizes its copy
  // by the depth asked for, which is 512 of the 1024 bytes.
  geometry(16, 8);
  stream2();
  ASSERT_EQ(cam->BeginSingleExposure(handle), HVXCCD_READ_DIRECTLY);
  ASSERT_TRUE(eventually([&] { return cydev[0].frameQueue.GetDataLen() >= 2 * body() ? 0u : 1u; }));
  // The same flag costs the live road a frame; here the first read must still deliver frame 0.
  cam->isgainupdate = 1;
  const Got g = single();
  ASSERT_EQ(g.result, 0u) << "no frame dropped";
  EXPECT_EQ(cam->badframenum, 1) << "the API reads the frames to drop";
  // No 8-bit reduction: the first bytes of the swapped 16-bit frame.
  EXPECT_EQ(first(g.frame, kW * kH), first(swapped(sent(0)), kW * kH));
  EXPECT_EQ(g.frame[kW * kH], 0xA5);
  EXPECT_EQ(cam->realignments, 0);
  EXPECT_FALSE(log.has("HVXCCD|3A HVX5IIIBASE|GetLiveFrame|SKIP one frame"));
  // This read takes frame 1 and so empties the queue, which the failing read after it depends on.
  cam->camxbin = cam->camybin = 2;
  Use_Average_Binning = 1;
  log.clear();
  ASSERT_EQ(single().result, 0u);
  EXPECT_TRUE(log.has("HVXCCD|HVX5IIIBASE|GetLiveFrame|PixelsDataSoftBin")) << "always the summing bin";
  const uint64_t before = clock.slept();
  const Got none = single();
  EXPECT_EQ(none.result, 0xFFFFFFFFu);
  EXPECT_GE(clock.slept() - before, 1u) << "a missing frame waits a moment";
  // The first and the last byte of the 1024-byte chip frame stand for the whole buffer.
  EXPECT_EQ(cam->rawarray[0], 0) << "the raw buffer is left zeroed";
  EXPECT_EQ(cam->rawarray[body() - 1], 0);
  ASSERT_EQ(cam->StopLiveExposure(handle), 0u);
}

// A GPS header: the fields big-endian at their places, the raw data at `raw_at`.
Bytes gps_header(uint8_t start_flag, uint32_t clock, uint32_t raw_at, uint32_t raw_length, const std::string& text) {
  // 704 zero bytes, which must fit into the 1024-byte body they are laid over. raw_at has to leave
  // room for the marker, the length and the text.
  Bytes h(kW * 11, 0);
  // Writes the most significant byte first: 4144 is 0x1030, so put(5, 4144, 2) stores 0x10 at 5
  // and 0x30 at 6.
  const auto put = [&](size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) h[at + i] = static_cast<uint8_t>(v >> (8 * (bytes - 1 - i)));
  };
  put(0, 1234567, 4);
  put(4, 7, 1);
  put(5, 4144, 2);
  put(7, 3064, 2);
  put(9, 31234567, 4);
  put(13, 121000000, 4);
  put(17, start_flag, 1);
  // The start is 1000 s and 500000 ticks, the end 1001 s and 1500000 ticks. One second and 1000000
  // ticks, at ten ticks a microsecond, make the 1100000 microseconds expected in the log as
  // exptime.
  put(18, 1000, 4);
  put(22, 500000, 3);
  put(25, 0x33, 1);
  put(26, 1001, 4);
  put(30, 1500000, 3);  // 1.1 s after the start
  put(33, 0x33, 1);
  put(34, 1002, 4);
  put(38, 0, 3);
  put(41, clock, 3);
  // These four bytes mark where the raw data begins; the length stands four bytes after the
  // marker's start and the text eight. With raw_at at 300, the text begins at 308.
  h[raw_at] = 0x11;
  h[raw_at + 1] = 0x22;
  h[raw_at + 2] = 0x33;
  h[raw_at + 3] = 0x66;
  put(raw_at + 4, raw_length, 4);
  std::copy(text.begin(), text.end(), h.begin() + raw_at + 8);
  return h;
}

TEST_F(Hvx5III, TheGpsHeaderIsDeliveredRawAndLoggedWithItsWarnings) {
  struct Case {
    uint8_t start_flag;
    uint32_t clock, raw_length;
    double camtime;
    bool locked, pps, exposure_ok, raw_printed;
  };
  // The first case brings all three warnings: flag 0x32, a clock 500 away from 10000000, and a
  // camtime of 20000 against a measured 1100000, far beyond 100 ms. The second brings none, but
  // its raw length is larger than the header could hold, so no raw text may be printed.
  const Case cases[] = {
      {0x32, 10000500, 5, 20000, false, false, false, true},
      {0x33, 10000000, 0xFFFFFFF0, 1100000, true, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw_length);
    geometry(16, 16);
    cam->isGPSOn = 1;
    cam->camtime = c.camtime;
    // The header goes out with both frames. Its raw part starts at 300, the position expected in
    // the log.
    const Bytes head = gps_header(c.start_flag, c.clock, 300, c.raw_length, "$GPGGA");
    start_live(head);
    log.clear();
    const Got g = live();
    ASSERT_EQ(g.result, 0u);
    EXPECT_EQ(first(g.frame, head.size()), head) << "the header as sent, not swapped";
    const Bytes rest = swapped(sent(0));
    // The usual byte order resumes right behind the header, from byte 704 to the end at 1024.
    EXPECT_TRUE(std::equal(rest.begin() + static_cast<long>(head.size()), rest.end(),
                           g.frame.begin() + static_cast<long>(head.size())));
    // Expected in both cases, since the warnings do not stop the fields from being logged. The
    // flag 0x33 appears there in decimal, as 51.
    for (const char* line : {"HVXCCD|HVX5IIIBASE|GetLiveFrame|copy gps info to ImgData",
                             "HVXCCD|HVX5IIIBASE|GetLiveFrame|GPS|seqNumber:1234567",
                             "HVXCCD|HVX5IIIBASE|GetLiveFrame|GPS|width:4144",
                             "HVXCCD|HVX5IIIBASE|GetLiveFrame|GPS|height:3064",
                             "HVXCCD|HVX5IIIBASE|GetLiveFrame|GPS|latitude:31234567",
                             "HVXCCD|HVX5IIIBASE|GetLiveFrame|GPS|end_flag sec us:51 1001 1500000",
                             "HVXCCD|HVX5IIIBASE|GetLiveFrame|GPS|exptime:1100000.000000",
                             "HVXCCD|HVX5IIIBASE|GetLiveFrame|GPS|raw head position: 300"})
      EXPECT_TRUE(log.has(line)) << line;
    EXPECT_EQ(log.has("HVXCCD|HVX5IIIBASE|GetLiveFrame|GPS|ERROR : NOT LOCKED"), !c.locked);
    EXPECT_EQ(log.has("HVXCCD|HVX5IIIBASE|GetLiveFrame|GPS|ERROR : Missing PPS Signal"), !c.pps);
    EXPECT_EQ(log.has("HVXCCD|HVX5IIIBASE|GetLiveFrame|GPS|ERROR : Exposure error exceed 100ms"), !c.exposure_ok);
    EXPECT_EQ(log.has("HVXCCD|HVX5IIIBASE|GetLiveFrame|GPS|-----start of raw data-------"), c.raw_printed);
    EXPECT_EQ(log.has("HVXCCD|HVX5IIIBASE|GetLiveFrame|GPS|$GPGG"), c.raw_printed) << "five bytes of the text";
    ASSERT_EQ(cam->StopLiveExposure(handle), 0u);
  }
  cam->isGPSOn = 0;
}

}  // namespace
