// The DED432-pattern models from a region to a frame, over a simulated camera: the chip output,
// crop and row window of each model and stream mode, the exposure worker on the virtual clock,
// single frames out of the camera's DDR memory, live start and stop, and the extras of
// DOR268I, VEZ183A and HVX5III485 (trigger, GPS, burst mode, raw writes, the PCIe link).

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Hvx_Ddr_Exposures.h"
#include "Hvx_Ded432_Models.h"
#include "Hvx_Sdk_Test.h"
#include "Hvx_Sensor_Test.h"
#include "sdk/hvxccd/src/DED432.h"
#include "sdk/hvxccd/src/DOR268I.h"
#include "sdk/hvxccd/src/HVX5III485.h"
#include "sdk/hvxccd/src/PCIEIO.h"
#include "sdk/hvxccd/src/Riffa_Device.h"
#include "sdk/hvxccd/src/hvxccd_internal.h"
#include "sdk/hvxccd/src/hvxccd_slots.h"
#include "sim/SimRiffaCard.h"

namespace {

using namespace hvx_sensor_test;
using hvx_ded432::kModels;
using hvx_ded432::make;
using Low_Level = Sim::SimHvxCamera::Low_Level;
using Lows = std::vector<Low_Level>;
using Cooled = Ded432_Pattern<VIR5AZIRADEZOZU>;

// Serves two roles below: the answer expected of a refused or unsupported call, and an argument of
// all ones, as in the "filter -1" case of the trigger filter.
constexpr uint32_t F = 0xFFFFFFFF;

// The row window as the 16-byte 0xA2 command: height in the fourth field, start row in the fifth.
// Both are counted in the rows the chip gets, after bins, rounding and overscan, so they can
// differ from the numbers the caller passed.
Low_Level window(uint64_t height, uint64_t start) { return {0xA2, 16, {0, 0, 0, height, start}}; }

// A model whose frame buffers hold the small frames of the tests, not a whole sensor.
template <typename M>
class Small : public M {
 public:
  using M::M;
  // Only the buffer length shrinks; rows stay as wide as the real sensor's. The largest raw frame
  // read in these tests is DOR268I's 6280 * 400 * 2 = 5024000 bytes, and kTestMemory has to cover
  // it.
  uint32_t GetChipMemoryLength() override { return kTestMemory; }
};

class Ded432_Frames : public Hvx_Family_Test<HVXBASE> {
 protected:
  Ded432_Frames() : Hvx_Family_Test(0xC184) { short_idle_waits(); }
  // The log is cleared after the model is made, so the tests compare only what their own calls
  // send, and requests from the set-up of the model cannot slip into an expected list.
  std::unique_ptr<HVXBASE> model(const std::string& name) {
    auto m = make(name);
    camera.clear_log();
    return m;
  }
  // The DDR holds one frame of `bytes` patterned bytes closed by the sync pattern, frame 0 of
  // the stream; the fill level (shifted by `shift`: 6 for the four-byte counter) first tells
  // all packets of the frame and afterwards what is left of it.
  void hold_frame(uint32_t bytes, uint32_t shift, Sim::SimHvxCamera::Frame_Change change = {}) {
    // An ASSERT inside a helper leaves the helper only, not the calling test. When it fails, the
    // stream below is not set up and the caller goes on to its read.
    ASSERT_NE((bytes + 4) % kDdrPacket, 0u) << "the frame ends in a short packet";
    Sim::SimHvxCamera::Stream s;
    s.on = true;
    s.endpoint = Sim::SimHvxCamera::kCoolerIn;
    s.body_bytes = bytes;
    s.ending = kSync;
    s.changes[0] = change;
    s.changes[1].stop = true;
    camera.set_stream(std::move(s));
    const uint64_t total = uint64_t{bytes} + 4;
    const uint32_t packets = static_cast<uint32_t>((total + kDdrPacket - 1) / kDdrPacket);
    // The closure outlives this function, so the sizes are captured by value and only the camera
    // is reached through the fixture. The level counts units of 2048 bytes: before the first byte
    // it covers whole packets, rounded up; later it is the rest, rounded down. With 5000 bytes
    // left it is 2, which a shift of 6 turns into 128.
    camera.fill_level = [this, total, packets, shift]() -> uint32_t {
      const uint64_t sent = camera.stream_bytes_sent();
      // The comparison of total and sent guards the unsigned subtraction: once everything is out
      // the level is 0 instead of wrapping to a huge count.
      const uint64_t units =
          sent == 0 ? uint64_t{packets} * (kDdrPacket / 2048) : (total > sent ? total - sent : 0) / 2048;
      return static_cast<uint32_t>(units << shift);
    };
  }
  // Cuts the four sync bytes off the end, so that the result compares directly with a reference
  // made from sensor rows alone.
  std::vector<uint8_t> held_frame(uint32_t bytes) const {
    const std::vector<uint8_t> sent = camera.stream_frame(0);
    return {sent.begin(), sent.begin() + bytes};
  }
};

// The chip output, crop, transfer size and row window per model, stream mode and region.
TEST_F(Ded432_Frames, WindowsOfEveryModelAndMode) {
  // The fields up to h are the call; the rest is what it must lead to: the chip's row count, the
  // crop inside the chip output, and the window commands. An empty list means the model must send
  // no window at all.
  struct Case {
    const char* model;
    uint8_t live, ignore;
    uint32_t bin, x, y, w, h;
    uint32_t rows, roix, roiy, roiw, roih;
    Lows sent;
  };
  // A live DED432 region of 101 rows is read as 104; a single frame has at least 400. VOR342 keeps
  // row counts that leave 2 when divided by 4: 10 stays 10, 12 becomes 14, and the single-frame
  // floor is 402. A full DOR268I frame adds its 34 overscan rows once live (4244) and twice in a
  // single frame (4278). HVX5III482C sends doubled rows, so 500 rows from row 100 become a window
  // of 1000 from 200.
  const Case cases[] = {
      {"DED432", 1, 0, 1, 3, 0, 100, 101, 104, 3, 0, 100, 101, {window(104, 0)}},
      {"DED432", 0, 0, 1, 3, 7, 100, 101, 400, 3, 0, 100, 101, {window(400, 7)}},
      {"DED432", 0, 0, 1, 0, 0, 1624, 1136, 1136, 0, 0, 1624, 1136, {window(1136, 0)}},
      {"DED432", 0, 0, 2, 2, 1, 400, 300, 600, 4, 0, 800, 600, {window(600, 2)}},
      {"VOR342", 1, 0, 1, 0, 5, 100, 10, 10, 0, 0, 100, 10, {window(10, 5)}},
      {"VOR342", 1, 0, 1, 0, 5, 100, 12, 14, 0, 0, 100, 12, {window(14, 5)}},
      {"VOR342", 0, 0, 1, 0, 5, 100, 10, 402, 0, 0, 100, 10, {window(402, 5)}},
      {"VOR342", 0, 0, 1, 0, 0, 6512, 4870, 4870, 0, 0, 6512, 4870, {window(4870, 0)}},
      {"DOR268I", 0, 0, 1, 0, 0, 6280, 4210, 4278, 0, 34, 6280, 4210, {window(4278, 25)}},
      {"DOR268I", 1, 0, 1, 0, 0, 6280, 4210, 4244, 0, 34, 6280, 4210, {window(4244, 25)}},
      {"DOR268I", 1, 0, 1, 5, 11, 64, 10, 44, 5, 34, 64, 10, {window(44, 37)}},
      {"DOR268I", 0, 1, 1, 0, 10, 64, 10, 400, 24, 34, 64, 10, {window(400, 35)}},
      {"DUR410E", 1, 0, 1, 0, 100, 64, 10, 90, 4, 40, 64, 10, {window(90, 159)}},
      {"DUR410E", 0, 0, 1, 0, 100, 64, 10, 400, 0, 40, 64, 10, {window(400, 101)}},
      {"DUR410E", 0, 1, 1, 0, 100, 64, 10, 400, 4, 40, 64, 10, {window(400, 159)}},
      {"ROV533O", 1, 0, 1, 0, 7, 64, 10, 30, 0, 20, 64, 10, {window(30, 21)}},
      {"RID492U", 0, 1, 1, 0, 7, 64, 10, 400, 0, 20, 64, 10, {window(400, 21)}},
      {"RID492U", 0, 0, 1, 0, 7, 64, 10, 400, 0, 20, 64, 10, {window(400, 7)}},
      {"RID492UT", 1, 0, 1, 0, 7, 64, 10, 10, 0, 0, 64, 10, {}},
      {"RID492UT", 0, 1, 1, 0, 7, 64, 10, 400, 0, 0, 64, 10, {}},
      {"HVX5III485", 1, 0, 1, 0, 101, 64, 10, 10, 0, 0, 64, 10, {window(10, 100)}},
      {"HVX5III485", 0, 0, 1, 0, 101, 64, 10, 400, 0, 0, 64, 10, {window(400, 100)}},
      {"ROD5ORI415", 0, 0, 1, 0, 3, 64, 10, 400, 0, 0, 64, 10, {window(400, 2)}},
      {"HVX5III482C", 1, 0, 1, 0, 100, 64, 500, 500, 0, 0, 64, 500, {window(1000, 200)}},
      {"HVX5III482C", 0, 0, 1, 0, 101, 64, 10, 400, 0, 0, 64, 10, {window(800, 200)}},
      {"VIZ5ODA464", 1, 0, 1, 0, 101, 64, 10, 10, 0, 0, 64, 10, {window(10, 160)}},
      {"VIZ5ODA464", 0, 0, 1, 0, 101, 64, 10, 400, 0, 0, 64, 10, {window(400, 160)}},
      {"ZUD5UDE334", 1, 0, 1, 0, 101, 64, 10, 10, 0, 0, 64, 10, {window(10, 276)}},
      {"ZUD5UDE334", 0, 0, 1, 0, 101, 64, 10, 400, 0, 0, 64, 10, {window(400, 276)}},
      {"VEZ183A", 1, 0, 1, 0, 5, 64, 10, 28, 106, 18, 64, 10, {window(28, 4)}},
      {"VEZ183A", 0, 0, 1, 8, 500, 64, 10, 3710, 8, 500, 64, 10, {}},
      {"VEZ183A", 0, 1, 1, 0, 500, 64, 10, 3710, 106, 518, 64, 10, {}},
      {"VEZ183A", 0, 1, 1, 0, 3600, 64, 110, 3710, 106, 3600, 64, 110, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + (c.live ? " live" : " single") + " y " + std::to_string(c.y));
    auto m = model(c.model);
    m->streammode = c.live;
    m->ignoreoverscan = c.ignore;
    // The bins come before the region because the region is given in binned pixels and scaled by
    // them. The 2x2 case asks for 400 x 300 at (2, 1) and expects a crop of 800 x 600 and a window
    // starting at row 2.
    ASSERT_EQ(m->SetChipBinMode(handle, c.bin, c.bin), 0u);
    camera.clear_log();
    ASSERT_EQ(m->SetChipResolution(handle, c.x, c.y, c.w, c.h), 0u);
    EXPECT_EQ(m->chipoutputsizex, m->ccdimagew);
    EXPECT_EQ(m->chipoutputsizey, c.rows);
    // The crop is relative to the chip output. VEZ183A single frames send no window, so the crop
    // itself carries the row: 500, or 500 + 18 = 518 with overscan ignored. At row 3600 with 110
    // rows the shifted end would be 3600 + 18 + 110 = 3728, past the 3710 rows, so the start stays
    // at 3600.
    EXPECT_EQ(std::vector<uint32_t>({m->roixstart, m->roiystart, m->roixsize, m->roiysize}),
              std::vector<uint32_t>({c.roix, c.roiy, c.roiw, c.roih}));
    EXPECT_EQ(m->psize, m->chipoutputsizex * c.rows * 2);
    // camx and camy keep the size as the caller gave it, while the unbinning pair holds the start
    // in sensor pixels: x 2 at bin 2 is 4.
    EXPECT_EQ(std::vector<uint32_t>({m->camx, m->camy, m->unbinningx, m->unbinningy}),
              std::vector<uint32_t>({c.w, c.h, c.x * c.bin, c.y * c.bin}));
    // Where a window is sent it has already moved the read to the requested row, so the vertical
    // crop holds only the overscan. DOR268I starts the window at 25 plus the row, an odd row going
    // up to the next even one: 10 gives 35 and 11 gives 37.
    EXPECT_EQ(camera.low_levels(), c.sent);
  }
  auto dor = model("DOR268I");
  ASSERT_EQ(dor->SetChipResolution(handle, 0, 0, 6280, 4210), 0u);
  // 6280 columns * 4278 rows * 2 bytes = 53731680, the 4278 being 4210 image rows and 68 more for
  // the overscan.
  EXPECT_EQ(dor->psize, 53731680u) << "the full 16-bit single frame";
}

// The region is checked at the bins, in 64 bits: the edge fits, one more is refused with
// nothing changed or sent.
TEST_F(Ded432_Frames, RegionsBeyondTheSensorAtTheBinsAreRefused) {
  struct Case {
    const char* model;
    uint32_t bin, x, y, w, h;
    uint32_t result;
  };
  // The edge cases multiply out to the sensor size: 812 * 2 = 1624 fits, 813 * 2 = 1626 does not.
  // The huge starts catch a sum made in 32 bits: 0xFFFFFFFF + 2 would wrap to 1, and 0x80000000 +
  // 0x80000000 to 0, and both would pass as small regions.
  const Case cases[] = {
      {"DED432", 1, 0, 0, 1624, 1136, 0},
      {"DED432", 1, 1, 0, 1624, 1136, F},
      {"DED432", 1, 0, 1, 1624, 1136, F},
      {"DED432", 2, 0, 0, 812, 568, 0},
      {"DED432", 2, 0, 0, 1624, 10, F},
      {"DED432", 2, 0, 0, 813, 10, F},
      {"DED432", 1, 0xFFFFFFFF, 0, 2, 10, F},
      {"HVX5III485", 2, 0, 0, 1932, 1090, 0},
      {"HVX5III485", 2, 0, 0, 1932, 1091, F},
      {"DOR268I", 1, 0x80000000, 0, 0x80000000, 10, F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.x) + "+" + std::to_string(c.w));
    auto m = model(c.model);
    ASSERT_EQ(m->SetChipBinMode(handle, c.bin, c.bin), 0u);
    // A small accepted region gives the model a known geometry first, so a refused call that wrote
    // part of its values before the check would show up against it.
    m->SetChipResolution(handle, 0, 0, 8, 8);
    const uint32_t before[] = {m->roixsize, m->roiysize, m->chipoutputsizey, m->camx};
    camera.clear_log();
    log.clear();
    EXPECT_EQ(m->SetChipResolution(handle, c.x, c.y, c.w, c.h), c.result);
    if (c.result == 0) continue;
    EXPECT_TRUE(camera.low_levels().empty());
    EXPECT_EQ(std::vector<uint32_t>({m->roixsize, m->roiysize, m->chipoutputsizey, m->camx}),
              std::vector<uint32_t>(std::begin(before), std::end(before)));
    EXPECT_TRUE(log.has(std::string("HVXCCD|") + c.model + "|SetChipResolution|x + xsize > ccdimagew || y + ysize > ccdimageh"));
  }
}

// The worker per model: the low-dark-current writes with the clock at each, from the start.
TEST_F(Ded432_Frames, TheWorkerHoldsTheLowDarkCurrentStateOnTheClock) {
  // The lead is the time in milliseconds from the start of a long exposure to the entry into the
  // low-dark-current state. Models with reg 0 must keep the same timing but write nothing.
  struct Case {
    const char* model;
    uint32_t lead;
    uint16_t reg;  // 0: no registers
  };
  const Case cases[] = {{"DED432", 1000, 0},  {"VOR342", 1000, 0},  {"DOR268I", 1000, 494}, {"DUR410E", 2000, 494},
                        {"ROV533O", 1000, 414}, {"RID492U", 1000, 494}, {"RID492UT", 1000, 494}};
  std::mutex marks_mutex;
  std::vector<uint64_t> marks;
  for (const Case& c : cases) {
    // The two exposures lie on either side of the limit: exactly 10 seconds in microseconds is
    // still short, one microsecond more is long. The short one only writes the leaving state, at
    // time 0. The long one enters at the lead and leaves 5000 ms later, so DUR410E writes at 2000
    // and 7000.
    for (const double exposure : {10000000.0, 10000001.0}) {
      SCOPED_TRACE(std::string(c.model) + " " + std::to_string(exposure));
      auto m = model(c.model);
      auto* cooled = dynamic_cast<Cooled*>(m.get());
      ASSERT_NE(cooled, nullptr);
      marks.clear();
      // One time is kept for each request, and the checks below pair times with writes by
      // position. This holds only while each request of the worker also appears in the list of
      // writes; a read in between would shift the times.
      camera.during_request = [&] {
        std::scoped_lock lock(marks_mutex);
        marks.push_back(clock.now_ms());
      };
      m->flagquit = 0;
      const uint64_t start = clock.now_ms();
      // The worker function is called directly on the test's thread, so the flags that the
      // exposure start normally sets are put in place by hand. The call returns when the worker is
      // done, and the clock then shows exactly how long it waited.
      cydev[0].countThreadRunning = 1;
      cooled->ThreadCountExposureTime(handle, exposure);
      // The hook refers to locals of this test while the camera belongs to the fixture, so it is
      // taken off before those locals go away and before the next model is made.
      camera.during_request = {};
      EXPECT_EQ(cydev[0].countThreadRunning.load(), 0) << "the busy flag lowered at the end";
      const bool long_one = exposure > 10000000;
      EXPECT_EQ(clock.now_ms() - start, long_one ? c.lead + 5000 : 0u);
      std::vector<std::pair<Write, uint64_t>> expected;
      if (c.reg != 0) {
        const uint64_t end = long_one ? c.lead + 5000 : 0;
        // Entering sets the sensor register first and then the FPGA; leaving runs in the mirrored
        // order, FPGA first. Both pairs are checked for order as well as time.
        if (long_one) expected = {{sensor(0x81, c.reg, 4), c.lead}, {fpga(49, 0), c.lead}};
        expected.push_back({fpga(49, 1), end});
        expected.push_back({sensor(0x81, c.reg, 0), end});
      }
      const Writes got = camera.writes();
      // This has to stop the test on a mismatch, because the loop below indexes the expected list
      // and the times with the same counter.
      ASSERT_EQ(got.size(), expected.size());
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i], expected[i].first) << i;
        EXPECT_EQ(marks[i] - start, expected[i].second) << i;
      }
    }
  }
}

// One worker per exposure, the camera's: a second start starts none, a cancel mid-phase ends
// the wait and the state is left before the busy flag drops; models without one never raise it.
TEST_F(Ded432_Frames, TheWorkerIsOnePerExposureAndACancelEndsIt) {
  clock.nap_when_sleeping(true);
  auto m = model("DOR268I");
  m->camtime = 60e6;
  // The busy flag as each request went out, by the request's place in the log.
  std::mutex busy_mutex;
  std::vector<int> busy;
  // The hook runs on whichever thread sends the request, the worker or the test itself, so the
  // list needs its lock. Position i of the list belongs to request i of the camera's log, which is
  // why the model was made, and the log cleared, beforehand.
  camera.during_request = [&] {
    std::scoped_lock lock(busy_mutex);
    busy.push_back(cydev[0].countThreadRunning.load());
  };
  // The exposure is 60 seconds. The loop below lets at least 3000 ms pass, beyond DOR268I's lead
  // of 1000 ms, so the cancel arrives when the low-dark-current state has been entered and the
  // restore has something to undo.
  const uint64_t start = clock.now_ms();
  ASSERT_EQ(m->BeginSingleExposure(handle), 0u);
  EXPECT_EQ(cydev[0].countThreadRunning.load(), 1) << "raised before the worker runs";
  EXPECT_EQ(m->singleframestate.load(), 1);
  EXPECT_EQ(m->flagquit.load(), 0);
  // The second start still succeeds and sends its own 0xA6 command, hence the count of two below,
  // but the register writes of the state must appear once.
  ASSERT_EQ(m->BeginSingleExposure(handle), 0u);
  while (clock.now_ms() < start + 3000) std::this_thread::yield();
  ASSERT_EQ(m->CancelExposing(handle), 0u);
  const uint64_t ended = clock.now_ms();
  // The hook can be removed without a lock because the cancel has already joined the worker; the
  // check on joinable below confirms it.
  camera.during_request = {};
  EXPECT_LT(ended - start, 50000u) << "the phase's wait ended early";
  EXPECT_EQ(cydev[0].countThreadRunning.load(), 0);
  EXPECT_FALSE(m->exposurethread.joinable());
  // Starts at -1, a value the flag does not take here, so the test also fails if the restoring
  // write was never sent. The loop looks for a 0xB8 request to register 494 with a single zero
  // byte.
  int busy_at_restore = -1;
  for (size_t i = 0; i < camera.requests.size() && i < busy.size(); ++i) {
    const auto& r = camera.requests[i];
    if (r.setup.request == 0xB8 && r.setup.index == 494 && r.data == std::vector<uint8_t>{0}) busy_at_restore = busy[i];
  }
  EXPECT_EQ(busy_at_restore, 1) << "restored while the worker still held the flag";
  const Writes w = camera.writes();
  EXPECT_EQ(count(w, sensor(0x81, 494, 4)), 1u) << "one worker";
  EXPECT_EQ(count(Writes(w), Write::vendor(0xD1, {0xA6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})), 2u);
  EXPECT_TRUE(in_order(w, {sensor(0x81, 494, 4), fpga(49, 0), fpga(49, 1), sensor(0x81, 494, 0)}));
  clock.nap_when_sleeping(false);
  // For models without a worker the start must come down to the single 0xA6 command and the state
  // change. With the same 60-second exposure a worker would have raised the flag and left a
  // joinable thread.
  for (const char* name : {"VEZ183A", "HVX5III485", "HVX5III482C", "VIZ5ODA464", "ZUD5UDE334", "ROD5ORI415"}) {
    SCOPED_TRACE(name);
    auto other = model(name);
    other->camtime = 60e6;
    ASSERT_EQ(other->BeginSingleExposure(handle), 0u);
    EXPECT_EQ(cydev[0].countThreadRunning.load(), 0);
    EXPECT_FALSE(other->exposurethread.joinable());
    EXPECT_EQ(camera.low_levels(), (Lows{{0xA6, 16, {0}}}));
    EXPECT_EQ(other->singleframestate.load(), 1);
  }
}

// Holds one model of each read path for a whole test, so cases within a test share its state:
// bins, depth, demosaic and stop flag have to be set or put back for each case.
class Ded432_Single : public Ded432_Frames {
 protected:
  // The buffers are allocated after the base fixture is ready, and each result is asserted: a
  // fatal failure in SetUp keeps the test body from running, so no frame is read into a missing
  // buffer.
  void SetUp() override {
    Ded432_Frames::SetUp();
    for (HVXBASE* m : std::initializer_list<HVXBASE*>{&ded, &dor, &h485}) m->usbtype = 3;
    ASSERT_EQ(ded.InitImageBuffers(0), 0u);
    ASSERT_EQ(dor.InitImageBuffers(0), 0u);
    ASSERT_EQ(h485.InitImageBuffers(0), 0u);
  }
  Small<DED432> ded;
  Small<DOR268I> dor{0};
  Small<HVX5III485> h485;
};

// DED432's single frames against a plain reference: depth, crop, bins and demosaic.
TEST_F(Ded432_Single, TheImageIsTheRegionOfTheSentFrame) {
  struct Case {
    const char* name;
    uint32_t chip_bits, bits, x, y, w, h, bin;
    uint32_t debayer;  // Bayer code, 0 for none
    uint32_t roi_h;    // 0: as requested
  };
  // The 12 and 14 bit cases travel in two-byte samples whose bytes are swapped but whose values
  // keep their range. In the bin case the region is 101 rows high, so the output has 101 / 2 = 50
  // rows and the odd last row is dropped.
  const Case cases[] = {
      {"8 bits untouched", 8, 8, 100, 3, 64, 10, 1, 0, 0},
      {"16 bits swapped", 16, 16, 100, 3, 64, 10, 1, 0, 0},
      {"12 bits swapped, not shifted", 12, 16, 1, 3, 64, 10, 1, 0, 0},
      {"14 bits swapped, not shifted", 14, 16, 1, 3, 64, 10, 1, 0, 0},
      {"2x2 sums of a 100 x 101 region", 16, 16, 8, 2, 50, 50, 2, 0, 101},
      {"demosaic BGGR", 16, 16, 10, 0, 32, 8, 1, 4, 0},
      {"demosaic RGGB", 16, 16, 10, 0, 32, 8, 1, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ded.streammode = 0;
    ded.debayeronoff = c.debayer ? 1 : 0;
    ded.debayerformat = c.debayer;
    ASSERT_EQ(ded.SetChipBinMode(handle, c.bin, c.bin), 0u);
    ASSERT_EQ(ded.SetChipBitsMode(handle, c.bits), 0u);
    // Written after the bits mode so that the chip's own depth can differ from the output depth: a
    // 12 bit chip output is delivered in a 16 bit image.
    ded.chipoutputbits = c.chip_bits;
    ASSERT_EQ(ded.SetChipResolution(handle, c.x, c.y, c.w, c.h), 0u);
    // Replaces the 100 rows that the region call derived from 50 rows at bin 2. It has to come
    // after that call, which would overwrite it.
    if (c.roi_h) ded.roiysize = c.roi_h;
    ASSERT_EQ(ded.chipoutputsizey, 400u);
    const uint32_t bytes = 1624 * 400 * (c.chip_bits == 8 ? 1 : 2);
    // The shift of 6 matches the four-byte level counter that this model reads.
    hold_frame(bytes, 6);
    ded.flagquit = 0;
    // Columns are cut from the raw frame in unbinned pixels, so x 8 at bin 2 starts at column 16.
    // The references below cut from row 0 because the window sent to the chip already begins at
    // the requested row.
    const uint32_t ux = c.x * c.bin, rw = ded.roixsize, rh = ded.roiysize;
    const uint32_t ow = rw / c.bin, oh = rh / c.bin, planes = c.debayer ? 3 : 1;
    const size_t out_bytes = size_t{ow} * oh * planes * c.bits / 8;
    // Sixteen pattern bytes follow the image to catch a write past its end. For the demosaic cases
    // the image itself is 32 * 8 * 3 * 2 = 1536 bytes.
    std::vector<uint8_t> frame(out_bytes + 16, 0x5A);
    uint32_t w = 0, h = 0, bpp = 0, ch = 0;
    camera.clear_log();
    ASSERT_EQ(ded.GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()), 0u);
    EXPECT_EQ(std::vector<uint32_t>({w, h, bpp, ch}), std::vector<uint32_t>({ow, oh, c.bits, planes}));
    const std::vector<uint8_t> sent = held_frame(bytes);
    std::vector<uint8_t> expected;
    if (c.chip_bits == 8) {
      expected = hvx_reference::cut(sent, 1624, ux, 0, rw, rh);
    } else {
      // The reference keeps the order of the real path: byte swap, crop, demosaic, then bins.
      // Demosaicing after the bins would mix the Bayer colours before they are separated and give
      // another image.
      std::vector<uint16_t> region = hvx_reference::cut(samples_from_camera(sent), 1624, ux, 0, rw, rh);
      if (c.debayer) region = hvx_reference::debayer(region, rw, rh, c.debayer);
      if (c.bin > 1) region = hvx_reference::bin(region, rw, rh, planes, c.bin, c.bin, false);
      const uint8_t* b = hvx_reference::bytes(region);
      expected.assign(b, b + region.size() * 2);
    }
    EXPECT_EQ(std::vector<uint8_t>(frame.begin(), frame.end() - 16), expected);
    EXPECT_EQ(std::vector<uint8_t>(frame.end() - 16, frame.end()), std::vector<uint8_t>(16, 0x5A))
        << "nothing past the reported image";
    EXPECT_EQ(ded.singleframestate.load(), 5);
    EXPECT_EQ(camera.writes().back(), fpga(35, 0)) << "the frame's end";
    ddr_forget(camera);
    ded.debayeronoff = 0;
    ASSERT_EQ(ded.SetChipBinMode(handle, 1, 1), 0u);
  }
}

// Demosaic with bins: the colour planes binned after the demosaic, the reported size exactly.
TEST_F(Ded432_Single, ADemosaicedBinnedFrameIsTheSizeReported) {
  ded.streammode = 0;
  ded.debayeronoff = 1;
  ded.debayerformat = 4;
  ASSERT_EQ(ded.SetChipBinMode(handle, 2, 2), 0u);
  ASSERT_EQ(ded.SetChipBitsMode(handle, 16), 0u);
  ASSERT_EQ(ded.SetChipResolution(handle, 4, 2, 16, 4), 0u);
  hold_frame(1624 * 400 * 2, 6);
  ded.flagquit = 0;
  // The region of 16 x 4 at bin 2 covers 32 x 8 chip pixels. After the demosaic and the bins, 16 *
  // 4 pixels of 3 planes and 2 bytes remain, 384 bytes; the 64 bytes behind them must keep their
  // pattern.
  const size_t reported = size_t{16} * 4 * 3 * 2;
  std::vector<uint8_t> frame(reported + 64, 0x5A);
  uint32_t w = 0, h = 0, bpp = 0, ch = 0;
  ASSERT_EQ(ded.GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()), 0u);
  EXPECT_EQ(std::vector<uint32_t>({w, h, bpp, ch}), std::vector<uint32_t>({16, 4, 16, 3}));
  EXPECT_EQ(std::vector<uint8_t>(frame.begin() + static_cast<long>(reported), frame.end()),
            std::vector<uint8_t>(64, 0x5A));
  ddr_forget(camera);
}

// A region beyond the chip output is refused before any transfer; a failed, short or stopped
// read gives no frame; the caller's buffer stays as it was.
TEST_F(Ded432_Single, NoFrameLeavesTheBufferAlone) {
  ded.streammode = 0;
  ASSERT_EQ(ded.SetChipBitsMode(handle, 16), 0u);
  ASSERT_EQ(ded.SetChipResolution(handle, 0, 0, 64, 16), 0u);
  const uint32_t bytes = 1624 * 400 * 2;
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool transfers;
  };
  // Both region cases overshoot by exactly one: 1561 + 64 = 1625 columns against 1624, and 385 +
  // 16 = 401 rows against 400. They write the crop fields directly, since the region call would
  // refuse or replace such values.
  const Case cases[] = {
      {"a region one column past the chip output", [&] { ded.roixstart = 1624 - 64 + 1; }, false},
      {"a region one row past the chip output", [&] { ded.roiystart = 400 - 16 + 1; }, false},
      {"a camera that falls silent", [&] { hold_frame(bytes, 6, {.stop = true}); }, true},
      {"a cancel during the read",
       [&] {
         hold_frame(bytes, 6);
         // The stop flag goes up as the first request leaves, so the read has begun by the time it
         // is told to quit. This covers the check inside the read rather than one before it.
         camera.during_request = [this] { ded.flagquit = 1; };
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a lowered stop flag and a crop at the origin, because the cases before
    // it leave their own values in the shared model. The arrangement must follow this reset or it
    // would be undone.
    ded.flagquit = 0;
    ded.roixstart = ded.roiystart = 0;
    c.arrange();
    camera.clear_log();
    log.clear();
    std::vector<uint8_t> frame(64 * 16 * 2, 0x5A);
    uint32_t w = 0, h = 0, bpp = 0, ch = 0;
    EXPECT_EQ(ded.GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()), F);
    EXPECT_EQ(frame, std::vector<uint8_t>(frame.size(), 0x5A));
    camera.during_request = {};
    if (!c.transfers) {
      EXPECT_TRUE(camera.control_requests().empty()) << "nothing sent";
      // The message ends in six numbers: start, size and limit for the columns, then the same for
      // the rows. They are checked exactly, so a swapped pair would be noticed.
      EXPECT_EQ(log.count("HVXCCD|DED432|GetSingleFrame|((roixstart + roixsize) > chipoutputsizex) || ((roiystart + "
                          "roiysize) > chipoutputsizey) " +
                          std::to_string(ded.roixstart) + " 64 1624 " + std::to_string(ded.roiystart) + " 16 400"),
                1u);
    }
    ddr_forget(camera);
  }
}

// DOR268I: 32-bit words of the 16-bit samples, and with GPS on the raw frame's leading bytes
// (in the camera's order) over the image, never past it.
TEST_F(Ded432_Single, Dor268iWidensAndKeepsTheGpsBytes) {
  struct Case {
    const char* name;
    uint32_t bits, w, h;
    bool gps;
  };
  // The GPS cases sit on both sides of 6280 bytes. 64 * 10 * 2 = 1280 bytes are covered completely
  // by the raw leading bytes; of 400 * 10 * 2 = 8000 bytes the first 6280 are covered and the last
  // 1720 remain image.
  const Case cases[] = {
      {"32 bits", 32, 40, 6, false},
      {"GPS, an image smaller than a row", 16, 64, 10, true},
      {"GPS, an image larger than a row", 16, 400, 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dor.streammode = 0;
    ASSERT_EQ(dor.SetChipBitsMode(handle, c.bits), 0u);
    ASSERT_EQ(dor.SetGPSOn(handle, c.gps ? 1 : 0), 0u);
    ASSERT_EQ(dor.SetChipResolution(handle, 3, 0, c.w, c.h), 0u);
    ASSERT_EQ(dor.chipoutputsizey, 400u);
    const uint32_t bytes = 6280 * 400 * 2;
    hold_frame(bytes, 6);
    dor.flagquit = 0;
    const size_t out = size_t{c.w} * c.h * c.bits / 8;
    std::vector<uint8_t> frame(out + 16, 0x5A);
    uint32_t w = 0, h = 0, bpp = 0, ch = 0;
    ASSERT_EQ(dor.GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()), 0u);
    EXPECT_EQ(bpp, c.bits);
    const std::vector<uint8_t> sent = held_frame(bytes);
    // The crop starts at row 34, below the overscan rows that the chip output carries above the
    // image, and at the requested column 3.
    const std::vector<uint16_t> region = hvx_reference::cut(samples_from_camera(sent), 6280, 3, 34, c.w, c.h);
    std::vector<uint8_t> expected;
    // Writes each sample low byte first. For 32 bit output the two upper bytes are zero, so the
    // value is widened without being scaled.
    for (uint16_t v : region)
      for (uint32_t b = 0; b < c.bits / 8; ++b) expected.push_back(static_cast<uint8_t>(b < 2 ? v >> (8 * b) : 0));
    if (c.gps) {
      // The smaller of 6280 and the image size limits the copy; without it the 1280-byte image
      // would be overrun by 5000 bytes. The bytes come from the frame as sent, so they stay
      // unswapped, unlike the image around them.
      const size_t kept = std::min<size_t>(6280, out);
      std::copy(sent.begin(), sent.begin() + static_cast<long>(kept), expected.begin());
    }
    EXPECT_EQ(std::vector<uint8_t>(frame.begin(), frame.end() - 16), expected);
    EXPECT_EQ(std::vector<uint8_t>(frame.end() - 16, frame.end()), std::vector<uint8_t>(16, 0x5A));
    ddr_forget(camera);
  }
  dor.SetGPSOn(handle, 0);
}

// The HVX5IIIBASE models read the DDR level as the three-byte counter.
TEST_F(Ded432_Single, TheUncooledModelsReadTheThreeByteLevel) {
  h485.streammode = 0;
  ASSERT_EQ(h485.SetChipBitsMode(handle, 16), 0u);
  ASSERT_EQ(h485.SetChipResolution(handle, 0, 5, 64, 10), 0u);
  const uint32_t bytes = 3864 * 400 * 2;
  // No shift here: the three-byte counter carries the level as it is, while the four-byte one of
  // the other models holds it six bits higher.
  hold_frame(bytes, 0);
  h485.flagquit = 0;
  std::vector<uint8_t> frame(64 * 10 * 2);
  uint32_t w = 0, h = 0, bpp = 0, ch = 0;
  camera.clear_log();
  ASSERT_EQ(h485.GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()), 0u);
  for (const auto& r : camera.requests_of(0xBC)) {
    if (r.setup.index == 4) {
      EXPECT_EQ(r.setup.length, 3u);
    }
  }
  const std::vector<uint16_t> region = hvx_reference::cut(samples_from_camera(held_frame(bytes)), 3864, 0, 0, 64, 10);
  EXPECT_EQ(frame, std::vector<uint8_t>(hvx_reference::bytes(region), hvx_reference::bytes(region) + 64 * 10 * 2));
  ddr_forget(camera);
}

// Live: the engine armed with the chip output, frames through the inherited read, and the stop
// (also without a start) raising the stop request and forgetting the last geometry.
TEST_F(Ded432_Single, LiveFramesComeThroughTheEngineUntilTheStop) {
  ded.camtype = 4071;
  {
    // The engine takes the stream endpoint from the slot's camera type.
    std::scoped_lock lock(cydevMutex);
    cydev[0].qcam->camtype = 4071;
  }
  ded.streammode = 1;
  // A stop before the first start must succeed as well, and it still raises the stop flag; the
  // start below has to lower it again.
  ASSERT_EQ(ded.StopLiveExposure(handle), 0u);
  EXPECT_EQ(ded.flagquit.load(), 1);
  EXPECT_EQ(ded.liverunning.load(), 0);
  ASSERT_EQ(ded.SetChipBitsMode(handle, 8), 0u);
  // Thirteen rows are requested but the chip delivers 16, so the engine works with frames of 1624
  // * 16 = 25984 bytes and the crop to 13 rows happens when the frame is read out.
  ASSERT_EQ(ded.SetChipResolution(handle, 8, 0, 64, 13), 0u);
  ASSERT_EQ(ded.chipoutputsizey, 16u);
  stream_frames(camera, 1624 * 16);
  ASSERT_EQ(ded.BeginLiveExposure(handle), 0u);
  EXPECT_EQ(ded.liverunning.load(), 1);
  EXPECT_EQ(ded.flagquit.load(), 0);
  EXPECT_EQ(cydev[0].frameLen, 1624u * 16);
  EXPECT_EQ(cydev[0].liveDepth, 8u);
  uint32_t w = 0, h = 0, bpp = 0, ch = 0;
  std::vector<uint8_t> frame(64 * 13, 0);
  ASSERT_TRUE(eventually([&] { return ded.GetLiveFrame(handle, &w, &h, &bpp, &ch, frame.data()); }));
  EXPECT_EQ(std::vector<uint32_t>({w, h, bpp, ch}), std::vector<uint32_t>({64, 13, 8, 1}));
  // Turns a sent frame into the image expected of it. A live read may return a later frame than
  // the first, so the result is searched among the frames sent, and an index of 0 or more means
  // one of them matched.
  const auto region = [](const std::vector<uint8_t>& body) {
    return hvx_reference::cut(queued_frame(body, false), 1624, 8, 0, 64, 13);
  };
  EXPECT_GE(frame_of(frame, region, 1624 * 16), 0);
  // Marks the remembered geometry with nonzero values first, so that the sum of zero after the
  // stop shows that the fields were really cleared and not merely still at their defaults.
  ded.lastx = ded.lasty = ded.lastxsize = ded.lastysize = ded.lastcambits = 7;
  ASSERT_EQ(ded.StopLiveExposure(handle), 0u);
  EXPECT_EQ(ded.liverunning.load(), 0);
  EXPECT_EQ(ded.flagquit.load(), 1);
  EXPECT_EQ(ded.lastx + ded.lasty + ded.lastxsize + ded.lastysize + ded.lastcambits, 0u);
}

// The DOR268I, VEZ183A and HVX5III485 extras as register writes, with the clock's advance over
// each; the other models keep the base's answers.
TEST_F(Ded432_Frames, ExtrasAsRegisterWrites) {
  // Each case runs on a fresh model and states the exact writes, the answer, and how far the
  // virtual clock must move. An empty list with F is a refusal; an empty list with 0 is a setting
  // that is only recorded.
  struct Case {
    const char* model;
    const char* name;
    std::function<uint32_t(HVXBASE&)> run;
    Writes expected;
    uint64_t pause_ms;
    uint32_t result;
  };
  // The filter time goes out as a 32-bit count, high byte first, into registers 145 to 148 after
  // register 144 is cleared. 2500000 is 0x002625A0 and gives the bytes 0x00, 0x26, 0x25, 0xA0.
  const auto filter = [](uint32_t count) {
    Writes w{fpga(144, 0)};
    for (int i = 0; i < 4; ++i) w.push_back(fpga(static_cast<uint16_t>(145 + i), count >> (24 - 8 * i) & 0xFF));
    return w;
  };
  const Write trigger_command = vendor(0xD1, {0xAB, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // The control value is 13 with the filter on and 12 with it off, so bit 0 is the filter. The
  // filter count is written in both cases, and register 35 is toggled twice at the end.
  const auto trigger_on = [&](uint8_t control, uint32_t count) {
    return join({{fpga(58, control), trigger_command, fpga(39, 2), fpga(142, 1), fpga(50, 51, 0x100), fpga(52, 3),
                  fpga(57, 1)},
                 filter(count),
                 {fpga(35, 0), fpga(35, 1), fpga(35, 0), fpga(35, 1)}});
  };
  const Writes trigger_off = {fpga(45, 46, 0), fpga(39, 5), fpga(50, 51, 0x100), fpga(52, 3), fpga(58, 0)};
  // Binds the fixture's handle so that a case needs only the model. The function is captured by
  // value because the returned closure is stored in the table and runs long after this call.
  auto h = [this](std::function<uint32_t(HVXBASE&, hvxccd_handle*)> f) {
    return [this, f](HVXBASE& m) { return f(m, handle); };
  };
  // The filter accepts 1 to 100000 units of 25000 counts: 0 is raised to 1, while 100001 and all
  // ones are lowered to 100000, giving 2500000000, which still fits 32 bits. A GPS value of 2
  // switches it off. Burst ends are split, 0x1234 into 0x12 and 0x34, and raw sensor writes keep
  // only the low byte, so 0x0456 becomes 0x56.
  const Case cases[] = {
      {"DOR268I", "trigger on", h([](HVXBASE& m, auto* d) { return m.SetTrigerMode(d, 1); }), trigger_on(13, 2500000),
       1400, 0},
      {"DOR268I", "trigger on, filter off",
       h([](HVXBASE& m, auto* d) {
         m.SetTrigerFilterOnOff(d, 0);
         return m.SetTrigerFunction(d, 7);
       }),
       trigger_on(12, 2500000), 1400, 0},
      {"DOR268I", "trigger off, single frames", h([](HVXBASE& m, auto* d) { return m.SetTrigerMode(d, 0); }),
       trigger_off, 0, 0},
      {"DOR268I", "trigger off, live",
       h([](HVXBASE& m, auto* d) {
         m.streammode = 1;
         return m.SetTrigerFunction(d, 0);
       }),
       {fpga(45, 46, 0), fpga(39, 5), fpga(50, 51, 0x100), fpga(52, 3), fpga(57, 0), fpga(58, 0)}, 0, 0},
      {"DOR268I", "trigger mode 2", h([](HVXBASE& m, auto* d) { return m.SetTrigerMode(d, 2); }), {}, 0, F},
      {"DOR268I", "filter 0", h([](HVXBASE& m, auto* d) { return m.SetTrigerFilterExposure(d, 0); }), filter(25000), 0,
       0},
      {"DOR268I", "filter 100001", h([](HVXBASE& m, auto* d) { return m.SetTrigerFilterExposure(d, 100001); }),
       filter(2500000000u), 0, 0},
      {"DOR268I", "filter -1", h([](HVXBASE& m, auto* d) { return m.SetTrigerFilterExposure(d, F); }),
       filter(2500000000u), 0, 0},
      {"DOR268I", "trigger out", h([](HVXBASE& m, auto* d) { return m.EnableTrigerOut(d); }),
       {fpga(58, 13 | 4), fpga(39, 2), fpga(142, 1), trigger_command}, 0, 0},
      {"DOR268I", "soft trigger", h([](HVXBASE& m, auto* d) { return m.SendSoftTriger2Cam(d); }),
       {fpga(35, 0), fpga(35, 1)}, 200, 0},
      {"DOR268I", "GPS on", h([](HVXBASE& m, auto* d) { return m.SetGPSOn(d, 1); }),
       {fpga(142, 1), fpga(39, 1), fpga(56, 1), fpga(35, 1)}, 0, 0},
      {"DOR268I", "GPS off", h([](HVXBASE& m, auto* d) { return m.SetGPSOn(d, 2); }),
       {fpga(142, 0), fpga(39, 1), fpga(56, 0), fpga(35, 0)}, 0, 0},
      {"DOR268I", "burst start", h([](HVXBASE& m, auto* d) { return m.writeFPGA1(d, 0x1234); }), {fpga(50, 0x34)},
       0, 0},
      {"DOR268I", "burst end", h([](HVXBASE& m, auto* d) { return m.BurstModeEnd(d, 0x1234); }),
       {fpga(51, 0x12), fpga(52, 0x34)}, 0, 0},
      {"DOR268I", "burst count", h([](HVXBASE& m, auto* d) { return m.EnableBurstCountFun(d, 9); }), {fpga(56, 1)}, 0,
       0},
      {"DOR268I", "burst on", h([](HVXBASE& m, auto* d) { return m.EnableBurstMode(d, 1); }), {fpga(57, 1)}, 0, 0},
      {"DOR268I", "burst off", h([](HVXBASE& m, auto* d) { return m.EnableBurstMode(d, 0); }), {fpga(57, 0)}, 0, 0},
      {"DOR268I", "frame counter", h([](HVXBASE& m, auto* d) { return m.ResetFrameCounter(d); }), {}, 0, F},
      {"DOR268I", "burst idle", h([](HVXBASE& m, auto* d) { return m.SetBurstIDLE(d); }), {fpga(35, 0)}, 0, 0},
      {"DOR268I", "burst release", h([](HVXBASE& m, auto* d) { return m.ReleaseBurstIDLE(d); }), {fpga(35, 1)}, 0, 0},
      {"DOR268I", "patch number", h([](HVXBASE& m, auto* d) { return m.SetBurstModePatchNumber(d, 16909060); }),
       {fpga(41, 44, 0x01020304)}, 0, 0},
      {"DOR268I", "raw FPGA write", h([](HVXBASE& m, auto* d) { return m.SetWriteFPGA(d, 0, 77, 5); }), {fpga(77, 5)},
       0, 0},
      {"DOR268I", "raw FPGA write 1", h([](HVXBASE& m, auto* d) { return m.SetWriteFPGA(d, 1, 77, 5); }), {}, 0, F},
      {"DOR268I", "raw sensor write", h([](HVXBASE& m, auto* d) { return m.SetWriteCMOS(d, 0, 300, 9); }), {}, 0, F},
      {"DOR268I", "image OSD", h([](HVXBASE& m, auto* d) { return m.EnableImageOSD(d, 3); }), {}, 0, 0},
      {"VEZ183A", "frame counter", h([](HVXBASE& m, auto* d) { return m.ResetFrameCounter(d); }),
       {fpga(35, 0), fpga(35, 1)}, 0, 0},
      {"VEZ183A", "burst end", h([](HVXBASE& m, auto* d) { return m.BurstModeEnd(d, 0x1234); }),
       {fpga(51, 0x12), fpga(52, 0x34)}, 0, 0},
      {"VEZ183A", "raw sensor write", h([](HVXBASE& m, auto* d) { return m.SetWriteCMOS(d, 0, 300, 0x1209); }),
       {sensor(0x81, 300, 9)}, 0, 0},
      {"VEZ183A", "raw sensor write 1", h([](HVXBASE& m, auto* d) { return m.SetWriteCMOS(d, 1, 300, 9); }), {}, 0, F},
      {"VEZ183A", "trigger", h([](HVXBASE& m, auto* d) { return m.SetTrigerMode(d, 1); }), {}, 0, F},
      {"HVX5III485", "raw FPGA write", h([](HVXBASE& m, auto* d) { return m.SetWriteFPGA(d, 0, 77, 5); }),
       {fpga(77, 5)}, 0, 0},
      {"HVX5III485", "raw FPGA write by 0xBD", h([](HVXBASE& m, auto* d) { return m.SetWriteFPGA(d, 1, 77, 5); }),
       {vendor(0xBD, {0}, 5, 77)}, 0, 0},
      {"HVX5III485", "raw FPGA write 2", h([](HVXBASE& m, auto* d) { return m.SetWriteFPGA(d, 2, 77, 5); }), {}, 0, F},
      {"HVX5III485", "raw sensor write", h([](HVXBASE& m, auto* d) { return m.SetWriteCMOS(d, 9, 0x3012, 0x0456); }),
       {sensor(0x30, 0x3012, 0x56)}, 0, 0},
      {"HVX5III485", "burst", h([](HVXBASE& m, auto* d) { return m.EnableBurstMode(d, 1); }), {}, 0, F},
      {"DED432", "trigger", h([](HVXBASE& m, auto* d) { return m.SetTrigerMode(d, 1); }), {}, 0, F},
      {"DED432", "raw FPGA write", h([](HVXBASE& m, auto* d) { return m.SetWriteFPGA(d, 0, 77, 5); }), {}, 0, F},
      {"DED432", "GPS is recorded", h([](HVXBASE& m, auto* d) { return m.SetGPSOn(d, 1); }), {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + c.name);
    auto m = model(c.model);
    const uint64_t start = clock.now_ms();
    EXPECT_EQ(c.run(*m), c.result);
    EXPECT_EQ(camera.writes(), c.expected);
    EXPECT_GE(clock.now_ms() - start, c.pause_ms);
    // The upper bound allows 50 ms beyond the stated pause, so an added or doubled wait is caught
    // as well as a missing one.
    EXPECT_LE(clock.now_ms() - start, c.pause_ms + 50);
  }
  auto dor = model("DOR268I");
  ASSERT_EQ(dor->writeFPGA1(handle, 0x1234), 0u);
  // The data byte of this write holds only 0x34, as the table shows. The request itself is
  // inspected here because the full 16-bit start frame travels in the value field.
  ASSERT_EQ(camera.requests_of(0xB9).size(), 1u);
  EXPECT_EQ(camera.requests_of(0xB9)[0].setup.value, 0x1234) << "the start frame whole in the value field";
  EXPECT_EQ(dor->SetTrigerFilterExposure(handle, 0), 0u);
  // The stored time is the raised value, not the 0 that was passed, so a later trigger start uses
  // the same count as the registers.
  EXPECT_EQ(dor->trigerFilterTime, 1u);
  EXPECT_EQ(dor->SetTrigerMode(handle, 1), 0u);
  EXPECT_EQ(dor->trigermodeon, 1);
  EXPECT_EQ(dor->SetTrigerMode(handle, 0), 0u);
  EXPECT_EQ(dor->trigermodeon, 0);
  EXPECT_EQ(dor->trigerMode, 13) << "kept by the trigger off";
  EXPECT_EQ(dor->EnableBurstMode(handle, 1), 0u);
  EXPECT_EQ(dynamic_cast<HVX5IIIBASE&>(*dor).updateskipframes, 0);
  EXPECT_EQ(dor->EnableImageOSD(handle, 3), 0u);
  EXPECT_EQ(dynamic_cast<DOR268I&>(*dor).imageosd, 3);
  char name[16];
  uint32_t number = 0;
  EXPECT_EQ(dor->GetTrigerModeNumber(handle, &number), 0u);
  EXPECT_EQ(number, 1u);
  EXPECT_EQ(dor->GetTrigerModeName(handle, 0, name), 0u);
  EXPECT_STREQ(name, "GPIO Mode");
  // An index beyond the one existing mode is refused, yet the name is still written, so the
  // caller's buffer has to be large enough even for a failing call.
  EXPECT_EQ(dor->GetTrigerModeName(handle, 1, name), F);
  EXPECT_STREQ(name, "NON-EXIST");
  EXPECT_EQ(dor->SetTrigerInterface(handle, 0), 0u);
  EXPECT_EQ(dor->SetTrigerInterface(handle, 1), F);
  auto ded = model("DED432");
  EXPECT_EQ(ded->isGPSOn, 0);
  ded->SetGPSOn(handle, 1);
  EXPECT_EQ(ded->isGPSOn, 1);
  EXPECT_EQ(ded->PcieSend(handle), F) << "the base's answer";
}

// DOR268I on the simulated PCIe card, opened through the API.
class Dor268i_Pcie : public Hvx_Sdk_Test {
 protected:
  // The transport kinds are saved before any camera is opened, since opening one over PCIe changes
  // the global slots that later tests also use.
  Dor268i_Pcie() : seam_(card) {
    clock.nap_when_sleeping(true);
    std::scoped_lock lock(cydevMutex);
    for (uint32_t i = 0; i < kSlotCount; ++i) links_[i] = cydev[i].linkKind;
  }
  ~Dor268i_Pcie() override {
    // The reset runs in the destructor's body, while the card and the device override still exist,
    // so the SDK closes its descriptors on the simulated card. Only then can the count of open
    // descriptors be expected to be zero.
    hvxccd_internalReset();
    EXPECT_EQ(card.open_descriptors(), 0);
    // The slots' transport kinds as they were, for the tests that follow.
    std::scoped_lock lock(cydevMutex);
    for (uint32_t i = 0; i < kSlotCount; ++i) cydev[i].linkKind = links_[i];
    gl_msgEnable = 0;  // the open may switch the log on
  }
  // Returns a pointer into the slot, which keeps ownership: it must not be deleted and ends with
  // the slot's camera. It is null when the slot is not found or holds another model. The function
  // returns a value, so it can use only EXPECT, and the caller asserts the pointer.
  DOR268I* open_camera() {
    // The product id has to be set before the scan, because it decides which model the SDK creates
    // for the camera.
    card.cameras[0].pid = 0xC269;
    EXPECT_EQ(start(), 0u);
    EXPECT_EQ(ScanHVXCCD(), 1u);
    const std::string id = id_at(0);
    handle = OpenHVXCCD(id.c_str());
    EXPECT_NE(handle, nullptr);
    const uint32_t index = slot_of(id);
    std::scoped_lock lock(cydevMutex);
    return index == kNoSlot ? nullptr : dynamic_cast<DOR268I*>(cydev[index].qcam.get());
  }
  // Declared before the override that refers to it, so it is constructed first and destroyed last.
  Sim::SimRiffaCard card;
  hvxccd_handle* handle = nullptr;

 private:
  Hvxccd::Riffa_Device_Override seam_;
  int32_t links_[kSlotCount] = {};
};

TEST_F(Dor268i_Pcie, TheSingleFrameRoadAndThePassThrough) {
  DOR268I* cam = open_camera();
  ASSERT_NE(cam, nullptr);
  // A single frame: the start prepares the card's read with the chip output.
  const uint32_t bytes = 6280 * 400 * 2;
  // Small buffers replace the camera's own, with the recorded length to match. They hold one
  // single frame of 400 rows, the minimum that a 16-row region is raised to.
  cam->rawarray = std::make_unique<uint8_t[]>(bytes);
  cam->roiarray = std::make_unique<uint8_t[]>(bytes);
  cam->rawarray_mem_len = bytes;
  cam->streammode = 0;
  cam->camtime = 1000;
  ASSERT_EQ(cam->SetChipBitsMode(handle, 16), 0u);
  ASSERT_EQ(cam->SetChipResolution(handle, 2, 0, 64, 16), 0u);
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  {
    const uint32_t index = slot_of(id_at(0));
    std::scoped_lock lock(cydevMutex);
    const HVXCCDCameraSlot& s = cydev[index];
    // The start of the exposure must have handed the slot the chip output, 6280 x 400 at 16 bits,
    // and not the 64 x 16 region; the card's read is sized from these values.
    EXPECT_EQ(std::vector<uint32_t>({s.liveWidth, s.liveHeight, s.liveDepth, s.frameLen}),
              std::vector<uint32_t>({6280, 400, 16, bytes}));
  }
  const std::vector<uint8_t> image = Sim::SimRiffaCard::frame_image(5, bytes);
  card.add_frame(1, image);
  std::vector<uint8_t> frame(64 * 16 * 2, 0x5A);
  uint32_t w = 0, h = 0, bpp = 0, ch = 0;
  ASSERT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()), 0u);
  // Row 34 again skips the overscan above the image, so the PCIe path must crop and swap the
  // samples just as the USB path does.
  const std::vector<uint16_t> region = hvx_reference::cut(samples_from_camera(image), 6280, 2, 34, 64, 16);
  EXPECT_EQ(frame, std::vector<uint8_t>(hvx_reference::bytes(region), hvx_reference::bytes(region) + 64 * 16 * 2));
  cam->CancelExposing(handle);

  card.add_frame(1, Sim::SimRiffaCard::frame_image(3, 4096));
  card.clear_log();
  std::vector<uint8_t> buffer(4096);
  uint32_t received = 0;
  // The return value counts 32-bit words while the output parameter counts bytes, hence the factor
  // of four in the check below.
  const uint32_t words = cam->PcieRecv(handle, buffer.data(), 4096, &received);
  bool sent = false;
  // The request is 12 words of 4 bytes on channel 2, while the frames come in on channel 1. The
  // word count is tested first, so the comparison of 48 bytes does not read past a shorter packet.
  for (const auto& p : card.sent_on(2))
    sent = sent || (p.words == 12 && std::equal(p.bytes.begin(), p.bytes.begin() + 48, DDRReadRequest));
  EXPECT_TRUE(sent) << "the 48-byte read request";
  EXPECT_EQ(received, words * 4);
  card.add_frame(1, Sim::SimRiffaCard::frame_image(4, 8192));
  // Despite its name the call sends no image data here: its answer is the number of bytes waiting
  // in the card's DDR, the same as asking the link directly.
  EXPECT_EQ(cam->PcieSend(handle), PcieGetDDRBytes(pcie_link_of(handle)));
  EXPECT_GT(cam->PcieSend(handle), 0u);
}

}  // namespace
