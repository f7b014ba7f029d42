// The 5544 x 3684 sensor base over the simulated camera: the update that sends everything
// first and then only what changed, the gain codes and offset bound, the exposure timing of
// single frames and live windows, the count thread's long-exposure state on the virtual
// clock, and the single start's wait for the partial first frame with its ways to end.

#include <memory>
#include <mutex>

#include "Hvx_Sensor_Test.h"
#include "sdk/hvxccd/src/HVX5III183BASE.h"
#include "sdk/hvxccd/src/hvxccd_internal.h"

namespace {

using namespace hvx_sensor_test;
using To = Write::To;

constexpr uint32_t F = 0xFFFFFFFF;

// The tests call the base class directly on the simulated camera. Most compare the request log
// with the expected writes, and those about time read the virtual clock.
class Hvx183 : public Hvx_Family_Test<Sized<HVX5III183BASE>> {
 protected:
  Hvx183() : Hvx_Family_Test(0xC183) { short_idle_waits(); }
  void SetUp() override {
    Hvx_Family_Test::SetUp();
    cam->is_superspeed = 1;
  }
  // The disconnect test sets `handle` to null, and the cancel is skipped in that case.
  void TearDown() override {
    // The count thread writes to the simulated camera: it ends before the camera goes.
    if (cam && handle) cam->CancelExposingAndReadout(handle);
    Hvx_Family_Test::TearDown();
  }
  // The sensor writes (form 0x81) since the log was cleared, as (register, value).
  std::vector<std::pair<int, int>> sensor_writes() const {
    // FPGA writes and other addressing forms are left out, so a test can compare a setter's sensor
    // registers exactly.
    std::vector<std::pair<int, int>> out;
    for (const Write& w : camera.writes())
      if (w.to == To::sensor && w.form == 0x81) out.emplace_back(w.reg, static_cast<int>(w.value));
    return out;
  }
};

TEST_F(Hvx183, TheFirstUpdateSendsEverythingAndARepeatNothing) {
  cam->streammode = 1;
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 640, 480), 0u);
  camera.clear_log();
  cam->UpdateParameters(handle);
  const Writes first = camera.writes();
  // Values wider than a byte are split, low byte first: 1992 = 0x7C8 goes out as 0xC8 and 0x07.
  // The padding (3692 - 480) / 2 = 1606 = 0x646 has the low byte 0x46 in register 113.
  for (const Write& w : {fpga(30, 1), fpga(11, 1), fpga(22, 25, cam->vmax), fpga(26, 29, cam->hmax),
                         fpga(31, 0), fpga(32, 33, 39890), fpga(41, 44, 8000), fpga(8, 0), sensor(0x81, 9, 1992 & 0xFF),
                         sensor(0x81, 10, 1992 >> 8), sensor(0x81, 69, 0), sensor(0x81, 113, (3692 - 480) / 2 & 0xFF),
                         sensor(0x81, 11, cam->shr & 0xFF), sensor(0x81, 15, 0), sensor(0x81, 16, 0), fpga(2, 0)})
    EXPECT_EQ(count(first, w), 1u) << ::testing::PrintToString(w);
  EXPECT_EQ(count(first, sensor(0x81, 13, 0)), 0u) << "the second shutter pair never changes";
  // The mode with the frame length, then once more after each of the two readout rows.
  EXPECT_EQ(count(first, fpga(36, 0)), 3u);
  EXPECT_EQ(cam->asyliveon, 1);
  camera.clear_log();
  // Every value is compared with the one last sent, so an update without a change leaves the log
  // empty. The exact lists below rest on this.
  cam->UpdateParameters(handle);
  EXPECT_EQ(camera.writes(), Writes{});

  // Only the gain changed: its three registers alone.
  ASSERT_EQ(cam->SetChipGain(handle, 54), 0u);
  // Gain 54 becomes the code 0x7FC, with the low byte in register 9 and the high byte in register
  // 10.
  EXPECT_EQ(sensor_writes(), (std::vector<std::pair<int, int>>{{9, 0xFC}, {10, 7}, {17, 0}}));
  EXPECT_EQ(camera.writes().size(), 3u);
  camera.clear_log();
  // 90 is held at 54, the value already sent, and so nothing goes out.
  ASSERT_EQ(cam->SetChipGain(handle, 90), 0u);
  EXPECT_EQ(cam->camgain, 54) << "held to the table's end";
  EXPECT_EQ(camera.writes(), Writes{});
  ASSERT_EQ(cam->SetChipGain(handle, 0), 0u);
  EXPECT_EQ(sensor_writes(), (std::vector<std::pair<int, int>>{{9, 1}, {10, 0}, {17, 0}}));
  camera.clear_log();
  ASSERT_EQ(cam->SetChipOffset(handle, 300), 0u);
  EXPECT_EQ(cam->camoffset, 255);
  EXPECT_EQ(sensor_writes(), (std::vector<std::pair<int, int>>{{69, 255}}));
  // The update above started the live stream, as `asyliveon` showed, so the test has to stop it.
  StopAsyQCamLive(handle);
}

TEST_F(Hvx183, ExposureTimingOfSingleFramesAndLiveWindows) {
  struct Case {
    double us;
    uint32_t vmax, shr, ampon;
  };
  cam->camampv = 0;
  // A line lasts 18.44 microseconds. 50000 is 2711 whole lines, so the shutter line is 3960 - 2711
  // = 1249. 120 s is 6507592 lines, more than the frame holds, so the frame grows to 6507592 + 5
  // and the shutter stays at its minimum of 5. 3955 lines is the longest exposure that fits
  // without lengthening the frame.
  for (const Case c : {Case{50000, 3960, 1249, 0}, Case{120e6, 6507597, 5, 1}, Case{10, 3960, 3960, 0},
                       Case{3955 * 18.44, 3960, 5, 0}}) {
    ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 5544, 3684), 0u);
    ASSERT_EQ(cam->SetChipExposeTime(handle, c.us), 0u);
    EXPECT_EQ(cam->hmax, 922u) << c.us;
    EXPECT_EQ(cam->vmax, c.vmax) << c.us;
    EXPECT_EQ(cam->shr, c.shr) << c.us;
    EXPECT_EQ(cam->ampoffon, c.ampon) << c.us;
  }
  EXPECT_EQ(cam->ampoffstart, 7000u);
  // Set again because the last case was a short exposure. The end mark lies 200 lines before the
  // frame's end: 6507597 - 200.
  ASSERT_EQ(cam->SetChipExposeTime(handle, 120e6), 0u);
  EXPECT_EQ(cam->ampoffend, 6507397u);

  cam->streammode = 1;
  // The padding is (3692 - 100) / 2 = 1796 rows. The readout has 18 rows more than the region, and
  // the frame length is 18 lines more than that: 118 and 136.
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 3500, 5544, 100), 0u);
  EXPECT_EQ(cam->readoutpadrows, 1796);
  EXPECT_EQ(cam->readoutstartrow, 1928);
  EXPECT_EQ(cam->chipoutputsizey, 118u);
  EXPECT_EQ(cam->vmax_ref, 136u);
  // Regions are bounded in 64 bits: none wraps into range.
  cam->camxbin = cam->camybin = 2;
  // Doubled by the binning, 0x80000000 becomes 2^32, which is 0 in 32 bits and would pass the
  // check. The next call fails by two columns: 2773 * 2 = 5546 against 5544.
  EXPECT_EQ(cam->SetChipResolution(handle, 0x80000000u, 0, 0x80000000u, 10), F);
  EXPECT_EQ(cam->SetChipResolution(handle, 0, 0, 2773, 10), F);
  EXPECT_EQ(cam->lastxsize, 5544u) << "a refused region changes nothing";
}

TEST_F(Hvx183, TheCountThreadHoldsTheLongExposureStateOnTheClock) {
  std::mutex m;
  std::vector<std::pair<uint64_t, int>> marks;  // (clock, register 0 value)
  camera.during_request = [&] { std::scoped_lock lock(m); marks.emplace_back(clock.now_ms(), -1); };
  struct Case {
    double us;
    std::vector<std::pair<uint64_t, int>> expected;  // offsets from the start
  };
  // For 10 s the long state begins after 100 ms and ends at 7500 ms, 2.5 s before the exposure
  // does. An exposure of 3 s does not enter it.
  for (const Case& c : {Case{10e6, {{100, 0x10}, {7500, 0}}}, Case{3e6, {}}}) {
    marks.clear();
    camera.clear_log();
    cam->flagquit = 0;
    const uint64_t start = clock.now_ms();
    // Called directly on the test's own thread, so it has finished when the log is read.
    cam->ThreadCountExposureTime(handle, c.us);
    const auto writes = camera.requests_of(0xB8);
    ASSERT_EQ(writes.size(), c.expected.size()) << c.us;
    // The clock at each request, in the order they came.
    std::vector<uint64_t> at;
    // Every request leaves a mark, whatever its kind, so at[i] belongs to writes[i] as long as the
    // function sends no other requests.
    for (const auto& mk : marks) at.push_back(mk.first - start);
    for (size_t i = 0; i < writes.size(); ++i) {
      EXPECT_EQ(writes[i].setup.index, 0);
      EXPECT_EQ(writes[i].data, std::vector<uint8_t>{static_cast<uint8_t>(c.expected[i].second)});
      EXPECT_GE(at[i], c.expected[i].first);
      EXPECT_LE(at[i], c.expected[i].first + 5);
    }
  }
  // The hook refers to local variables and has to go before they do.
  camera.during_request = {};
  // The stop request ends the long state early.
  cam->flagquit = 1;
  camera.clear_log();
  const uint64_t start = clock.now_ms();
  cam->ThreadCountExposureTime(handle, 60e6);
  EXPECT_LE(clock.now_ms() - start, 110u);
  // One request enters the long state and one leaves it: a stop shortens the wait but does not
  // skip the way out.
  EXPECT_EQ(camera.requests_of(0xB8).size(), 2u);
}

TEST_F(Hvx183, TheSingleStartDropsThePartialFrameOrGivesUp) {
  cam->camtime = 50000;
  struct Case {
    const char* name;
    std::function<void()> arrange;
    uint32_t result;
  };
  auto reads = std::make_shared<int>(0);
  // 21000 is the first level that counts as the partial frame; 20999 keeps the wait going. The
  // other two cases end it by a failed request and by the deadline.
  const std::vector<Case> cases = {
      {"level passes the partial frame on the third read",
       [&] { camera.fill_level = [reads] { return ++*reads >= 3 ? 21000u : 20999u; }; }, 0},
      {"failed level read", [&] {
         camera.fill_level = {};
         camera.faults.push_back({.request = 0xBC, .times = 1, .error = LIBUSB_ERROR_PIPE});
       }, F},
      {"no partial frame before the deadline", [&] { camera.fill_level = [] { return 0u; }; }, F},
  };
  for (const Case& c : cases) {
    *reads = 0;
    c.arrange();
    camera.clear_log();
    const uint64_t start = clock.now_ms();
    EXPECT_EQ(cam->BeginSingleExposure(handle), c.result) << c.name;
    // Run after failed starts as well, so that no thread or flag is carried into the next case.
    cam->CancelExposingAndReadout(handle);
    if (c.result == 0) {
      EXPECT_EQ(*reads, 3) << c.name;
      // The drop: FPGA 1 pulsed after the last level read.
      const Writes w = camera.writes();
      ASSERT_GE(w.size(), 2u);
      EXPECT_EQ(w[w.size() - 2], fpga(1, 1));
      EXPECT_EQ(w.back(), fpga(1, 0));
    } else if (std::string(c.name) == "no partial frame before the deadline") {
      // 50 ms of exposure and 5 s of waiting give 5050 ms. The upper bound leaves room for the
      // steps around them.
      EXPECT_GE(clock.now_ms() - start, 5050u);
      EXPECT_LT(clock.now_ms() - start, 5400u);
    }
  }
  EXPECT_TRUE(log.has("HVXCCD|HVX5III183BASE|BeginSingleExposure| remove part data of the first frame: the DDR level "
                      "read failed, level 0"));
  camera.fill_level = {};
}

TEST_F(Hvx183, AStopRequestEndsThePartialFrameWait) {
  cam->camtime = 50000;
  camera.fill_level = [this] {
    cam->flagquit = 1;  // as a cancel from another thread
    return 0u;
  };
  EXPECT_EQ(cam->BeginSingleExposure(handle), F);
  EXPECT_TRUE(log.has("HVXCCD|HVX5III183BASE|BeginSingleExposure| remove part data of the first frame: stopped, level 0"));
  // A single level request shows that the stop was noticed before another reading.
  EXPECT_EQ(camera.requests_of(0xBC).size(), 1u);
  camera.fill_level = {};
}

class Hvx183_Big_Buffers : public Hvx183 {
 protected:
  void SetUp() override {
    Hvx183::SetUp();
    // 5640 * 3710 = 20,924,400 bytes of readout and 65,536 bytes of tail.
    cam->memory = 5640u * 3710 + (64u << 10);  // the 8-bit readout and its tail
  }
};

TEST_F(Hvx183_Big_Buffers, AFailedOrCancelledReadGivesNoFrame) {
  cam->streammode = 0;
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 64, 16), 0u);
  ASSERT_EQ(cam->SetChipBitsMode(handle, 8), 0u);
  ASSERT_EQ(cam->InitImageBuffers(0), 0u);
  const uint32_t bytes = cam->chipoutputsizex * cam->chipoutputsizey;
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"a camera that falls silent", [&] { ddr_holds(camera, bytes, {.stop = true}); }},
      {"a cancel during the read",
       [&] {
         ddr_holds(camera, bytes);
         camera.during_request = [this] { cam->flagquit = 1; };
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cam->flagquit = 0;  // as an exposure's start leaves it
    c.arrange();
    std::vector<uint8_t> frame(64 * 16, 0x5A);
    uint32_t w = 0, h = 0, bpp = 0, ch = 0;
    EXPECT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()), F);
    EXPECT_EQ(frame, std::vector<uint8_t>(frame.size(), 0x5A)) << "the caller's buffer stays as it was";
    // The frame's size and depth are filled in even though the call fails, so callers must go by
    // the result and not by these values.
    EXPECT_EQ(w, 64u);
    EXPECT_EQ(bpp, 8u);
    EXPECT_TRUE(log.has("HVXCCD|HVX5III183BASE|GetSingleFrame|GetSingleFrame no whole frame in the DDR read"));
    // The hook is removed before the next case clears `flagquit`, or its first request would raise
    // the flag again.
    camera.during_request = {};
    camera.stop_stream();
  }
  camera.fill_level = {};
}

TEST_F(Hvx183_Big_Buffers, ASingleFrameComesOutOfTheDdrMemoryInItsUnits) {
  cam->streammode = 0;
  ASSERT_EQ(cam->SetChipResolution(handle, 10, 5, 64, 16), 0u);
  ASSERT_EQ(cam->SetChipBitsMode(handle, 8), 0u);
  ASSERT_EQ(cam->InitImageBuffers(0), 0u);
  const uint32_t bytes = cam->chipoutputsizex * cam->chipoutputsizey;
  // This camera counts its memory in 1024-byte units.
  ddr_holds_started_units(camera, bytes, 1, 1024);
  cam->flagquit = 0;  // as an exposure's start leaves it
  // The 32 bytes after the frame are a guard against writing past its 1024 bytes.
  std::vector<uint8_t> frame(64 * 16 + 32, 0x5A);
  uint32_t w = 0, h = 0, bpp = 0, ch = 0;
  ASSERT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()), 0u);
  EXPECT_EQ(std::vector<uint32_t>({w, h, bpp, ch}), std::vector<uint32_t>({64, 16, 8, 1}));
  // The region starts 96 columns and 18 rows into the readout.
  EXPECT_EQ(std::vector<uint8_t>(frame.begin(), frame.begin() + 64 * 16),
            hvx_reference::cut(ddr_frame(camera, bytes), 5640, 10 + 96, 5 + 18, 64, 16));
  EXPECT_EQ(std::vector<uint8_t>(frame.begin() + 64 * 16, frame.end()), std::vector<uint8_t>(32, 0x5A));
  EXPECT_EQ(cam->singleframestate.load(), 5);
  EXPECT_EQ(only(camera.writes(), To::fpga).back(), fpga(35, 0)) << "the sequencer stops after the read";
  camera.stop_stream();
  camera.fill_level = {};
}

TEST_F(Hvx183, TheCountThreadIsTheCamerasAndEndsWithItsDisconnect) {
  // Above the 21000 that the start waits for, so the partial frame is dropped at once and the
  // start succeeds.
  camera.fill_level = [] { return 30000u; };
  // A minute's exposure keeps the count thread running until the disconnect, which then has to end
  // it early.
  cam->camtime = 60e6;
  clock.nap_when_sleeping(true);
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  EXPECT_EQ(cydev[0].countThreadRunning.load(), 1) << "raised before the thread starts";
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u) << "a second start starts none";
  ASSERT_EQ(cam->DisConnectCamera(handle), 0u);
  handle = nullptr;
  EXPECT_EQ(cydev[0].countThreadRunning.load(), 0);
  EXPECT_FALSE(cam->exposurethread.joinable());
  clock.nap_when_sleeping(false);
  camera.fill_level = {};
}

}  // namespace

namespace {

TEST_F(Hvx183, InitialisationProgramsTheModeAndStartsTheSensor) {
  struct Case {
    bool live;
    uint32_t cambits;
  };
  // The test sets the mode but not `cambits`: the initialisation picks 8 bits for live and 16 for
  // single frames.
  for (const Case c : {Case{true, 8}, Case{false, 16}}) {
    SCOPED_TRACE(c.live ? "live" : "single frames");
    cam->streammode = c.live ? 1 : 0;
    camera.clear_log();
    ASSERT_EQ(cam->InitChipRegs(handle), 0u);
    EXPECT_EQ(cam->cambits, c.cambits);
    // The bare base offers no control of its own: only the region is set up.
    EXPECT_EQ(cam->lastxsize, 5544u);
    EXPECT_EQ(cam->chipoutputsizey, c.live ? 3684u + 18 : 3710u);
    const Writes w = camera.writes();
    ASSERT_GE(w.size(), 2u);
    // The last two writes set sensor register 0 to 1 and then to 0, after all the other settings
    // have gone out.
    EXPECT_EQ(Writes(w.end() - 2, w.end()), (Writes{sensor(0x81, 0, 1), sensor(0x81, 0, 0)}));
    // The stream is stopped before the next pass initialises the same camera for single frames.
    if (c.live) StopAsyQCamLive(handle);
  }
}

}  // namespace
