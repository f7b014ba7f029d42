// The asynchronous live engine over a streaming simulated camera: stream formats by id, the
// ring of transfers and the I/O thread, frames cut at their endings into the slot's queue,
// synchronisation, frames too long or too short, a full queue, a stream without endings, a
// transfer ending in error, a failed ring and a stop with every transfer in flight: reaped
// however fast the client's clock runs meanwhile, waited for while a slow bus still gives
// transfers back and no longer than the stop's bound (each ring's own bound), a ring the bus
// keeps neither started over nor closed under, the handle a close had to leave open under it
// closed once it is back, a start it keeps from streaming answered as failed, and no handle
// closed under a running ring.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "Hvx_Test_Support.h"
#include "sdk/hvxccd/src/CMOSDLL.h"
#include "sdk/hvxccd/src/LIBUSBIO.h"

namespace {

using Sim::SimHvxCamera;
using namespace std::chrono_literals;

// Polls `done` in real time, generously (the I/O thread runs on its own).
template <typename F>
bool eventually(F done, std::chrono::milliseconds limit = 2min) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

constexpr uint32_t kWidth = 128, kHeight = 100, kDepth = 16;
constexpr uint32_t kFrameLen = kWidth * kHeight * kDepth / 8;  // two transfers a frame

class Hvx_Engine : public Hvx_Slot_Test<HVXBASE> {
 protected:
  explicit Hvx_Engine(uint16_t product = 0xC412) : Hvx_Slot_Test(product) {
    // An idle bus waits a little in real time, so that a waiting I/O thread does not spin. It
    // advances the clock by at most 5 ms: on a loaded machine the cancelled transfers' callbacks
    // come late, and full waits would use up the stop's drain budget (counted on this clock)
    // before they are back.
    bus.wait_ms = [this](unsigned int ms) {
      clock.advance(std::min(ms, 5u));
      std::this_thread::sleep_for(1ms);
    };
  }
  void SetUp() override {
    Hvx_Slot_Test::SetUp();
    libhvxccd_context = context();
    liveTransferNumber = 16;
    cam->ccdimagew = kWidth;
    cam->ccdimageh = kHeight;
    std::scoped_lock lock(cydevMutex);
    cydev[0].linkKind = 3;
    ASSERT_TRUE(cydev[0].frameQueue.Initialize(8 * kFrameLen));
  }
  void TearDown() override {
    if (HasFailure()) {
      const auto lines = log.lines();
      for (size_t i = lines.size() > 40 ? lines.size() - 40 : 0; i < lines.size(); ++i)
        std::printf("log: %s\n", lines[i].c_str());
      std::printf("frames started %d, stream transfers %d, callbacks %d, event calls %d, in flight %d\n",
                  int(camera.frames_started()), int(camera.stream_transfers()), bus.callbacks_run(),
                  bus.event_calls(), bus.transfers_in_flight());
    }
    StopAsyQCamLive(handle);
    EXPECT_EQ(cydev[0].transfersOutstanding.load(), 0);
    EXPECT_EQ(bus.transfers_in_flight(), 0);
    EXPECT_EQ(bus.transfers_allocated(), 0) << "the ring is given back";
    libhvxccd_context = nullptr;
    Hvx_Slot_Test::TearDown();
  }

  void stream(std::vector<uint8_t> ending, std::map<uint64_t, SimHvxCamera::Frame_Change> changes,
              uint32_t body = kFrameLen, uint8_t endpoint = SimHvxCamera::kDataIn) {
    SimHvxCamera::Stream s;
    s.on = true;
    s.endpoint = endpoint;
    s.body_bytes = body;
    s.ending = std::move(ending);
    s.changes = std::move(changes);
    camera.set_stream(std::move(s));
  }
  bool start() {
    return InitAsyQCamLive(handle, kWidth, kHeight, kDepth, kFrameLen) == 0 && BeginAsyQCamLive(handle) == 1;
  }
  uint32_t queued() { return cydev[0].frameQueue.GetDataLen(); }
  std::vector<uint8_t> read_frame() {
    std::vector<uint8_t> frame(kFrameLen + 8, 0xEE);
    const int32_t n = ReadAsyQCamLiveFrame(handle, frame.data(), nullptr);
    EXPECT_EQ(n, static_cast<int32_t>(kFrameLen));
    EXPECT_EQ(frame[kFrameLen], 0xEE) << "nothing past the frame";
    frame.resize(kFrameLen);
    return frame;
  }
  // Frame `n` as the queue should hold it: the image from `offset` of the frame sent.
  std::vector<uint8_t> expected(uint64_t n, uint32_t offset) {
    const auto sent = camera.stream_frame(n);
    return std::vector<uint8_t>(sent.begin() + offset, sent.begin() + offset + kFrameLen);
  }
  // Every frame the camera sends began; the parser sees the last in the same event call.
  bool frames_sent(uint64_t frames) {
    return eventually([&] { return camera.frames_started() >= frames; });
  }
};

const std::vector<uint8_t> kEnding9xx{0xEE, 0x11, 0xDD, 0x22};
const std::vector<uint8_t> kEnding3xx{0xAA, 0x11, 0xCC, 0xEE, 0xE9};

TEST(Hvx_Engine_Table, StreamFormatsByVendorAndProduct) {
  struct Case { uint16_t vid, pid; int32_t mode; };
  for (const Case c : {Case{0x1618, 0x0921, 355}, Case{0x1234, 0x0011, 355}, Case{0x6618, 0xC603, 933},
                       Case{0x1618, 0xC412, 933}, Case{0x1618, 0xC175, 900}, Case{0x1618, 0x1623, 200},
                       Case{0x1618, 0xC184, 938}, Case{0x1618, 0x1234, -1}, Case{0x6618, 0x0921, -1}})
    EXPECT_EQ(hvxccd_liveFrameMode(c.vid, c.pid), c.mode) << std::hex << c.vid << ":" << c.pid;
}

class Hvx_Engine_Unknown : public Hvx_Engine {
 protected:
  Hvx_Engine_Unknown() : Hvx_Engine(0x1234) {}
};

TEST_F(Hvx_Engine_Unknown, ACameraWithoutAStreamFormatCannotStart) {
  EXPECT_EQ(InitAsyQCamLive(handle, kWidth, kHeight, kDepth, kFrameLen), -1);
  EXPECT_EQ(cydev[0].LiveFrameMode, -1);
  EXPECT_TRUE(log.has("HVXCCDRD|CMOSDLL|EnumCam|Error LiveFrameMode need EnumCam here!"));
  EXPECT_EQ(BeginAsyQCamLive(handle), 0u);
  EXPECT_EQ(bus.transfers_allocated(), 0);
}

TEST_F(Hvx_Engine, FrameLengthsOfTheFormats) {
  ASSERT_EQ(InitAsyQCamLive(handle, 1000, 1000, 16, 0), 0);
  EXPECT_EQ(cydev[0].frameLen, 2000000u) << "mode 933";
  EXPECT_EQ(cydev[0].signatureLen, 4);
  EXPECT_EQ(cydev[0].endinglen, 4);
  EXPECT_EQ(std::memcmp(cydev[0].headPattern, kEnding9xx.data(), 4), 0);
  uint8_t frame[16];
  EXPECT_EQ(ReadAsyQCamLiveFrame(handle, frame, nullptr), -1);
  EXPECT_TRUE(log.has("HVXCCD|CMOSDLL|ReadAsyQCamLiveFrame| cydev[index].Live=false"));
}

TEST_F(Hvx_Engine, FramesAtOffsetZeroAfterTheFirstEndingSynchronises) {
  stream(kEnding9xx, {{3, {.stop = true}}});
  ASSERT_TRUE(start());
  EXPECT_EQ(BeginAsyQCamLive(handle), 1u) << "a second start starts nothing";
  ASSERT_TRUE(eventually([&] { return queued() >= 2 * kFrameLen; }));
  // Frame 0 only synchronised: the queue holds frames 1 and 2.
  EXPECT_EQ(read_frame(), expected(1, 0));
  EXPECT_EQ(read_frame(), expected(2, 0));
  uint8_t rest[16];
  EXPECT_EQ(ReadAsyQCamLiveFrame(handle, rest, nullptr), -1);
  EXPECT_EQ(bus.max_transfers_in_flight(), 16);
  for (int length : bus.submitted_lengths()) ASSERT_EQ(length, 16384);
  EXPECT_FALSE(log.has("HVXCCDRD|CMOSDLL|QCamImageParsing|no imagequeue loser\n"));
}

class Hvx_Engine_C175 : public Hvx_Engine {
 protected:
  Hvx_Engine_C175() : Hvx_Engine(0xC175) {}
};

TEST_F(Hvx_Engine_C175, FramesAtOffsetFourPastTheSignature) {
  stream(kEnding9xx, {{3, {.stop = true}}});
  ASSERT_TRUE(start());
  ASSERT_EQ(cydev[0].LiveFrameMode, 900);
  ASSERT_TRUE(eventually([&] { return queued() >= 2 * kFrameLen; }));
  EXPECT_EQ(read_frame(), expected(1, 4));
  EXPECT_EQ(read_frame(), expected(2, 4));
}

class Hvx_Engine_355 : public Hvx_Engine {
 protected:
  Hvx_Engine_355() : Hvx_Engine(0x0921) {}
};

TEST_F(Hvx_Engine_355, FiveByteEndingsCarryTheTemperature) {
  stream(kEnding3xx, {{2, {.stop = true}}});
  ASSERT_TRUE(start());
  EXPECT_EQ(cydev[0].endinglen, 5);
  ASSERT_TRUE(eventually([&] { return queued() >= kFrameLen; }));
  EXPECT_EQ(read_frame(), expected(1, 0));
  EXPECT_EQ(cydev[0].chipTempC, static_cast<int8_t>(0xE9));
}

TEST_F(Hvx_Engine, AThirdFrameFindsTheQueueFullAndIsDropped) {
  stream(kEnding9xx, {{4, {.stop = true}}});
  ASSERT_TRUE(start());
  ASSERT_TRUE(eventually([&] { return log.has("HVXCCDRD|CMOSDLL|QCamImageParsing|no imagequeue loser\n"); }));
  EXPECT_EQ(queued(), 2 * kFrameLen);
  EXPECT_EQ(read_frame(), expected(1, 0));
  EXPECT_EQ(read_frame(), expected(2, 0));
}

TEST_F(Hvx_Engine, FramesOneByteLongOrShortAreDropped) {
  stream(kEnding9xx, {{1, {.extra = 1}}, {2, {.extra = -1}}, {3, {.drop = true}}, {5, {.stop = true}}});
  ASSERT_TRUE(start());
  ASSERT_TRUE(eventually([&] { return queued() >= kFrameLen; }));
  ASSERT_TRUE(frames_sent(4));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(queued(), kFrameLen) << "only frame 4 is whole";
  EXPECT_EQ(read_frame(), expected(4, 0));
  EXPECT_TRUE(log.has("HVXCCDRD|CMOSDLL|IoThread|frame data error"));
}

TEST_F(Hvx_Engine, AStreamWithoutEndingsResynchronises) {
  // Frames 1 to 3 lose their endings: the bytes pile up to one frame and are let go; frame 4
  // synchronises again, frame 5 is whole.
  stream(kEnding9xx, {{1, {.no_ending = true}}, {2, {.no_ending = true}}, {3, {.no_ending = true}},
                      {6, {.stop = true}}});
  ASSERT_TRUE(start());
  ASSERT_TRUE(eventually([&] { return queued() >= kFrameLen; }));
  EXPECT_TRUE(log.has("HVXCCDRD|CMOSDLL|QCamImageParsing|no sigDetected loser\n"));
  EXPECT_EQ(read_frame(), expected(5, 0));
}

TEST_F(Hvx_Engine, AnOverlongFrameNeverPassesTheAssemblyBuffer) {
  // Far more than the buffer holds before the ending: it is dropped and the next is whole.
  const uint32_t huge = 3 * cydev[0].qcam->GetChipMemoryLength();
  stream(kEnding9xx, {{1, {.extra = static_cast<int32_t>(huge)}}, {3, {.stop = true}}});
  ASSERT_TRUE(start());
  ASSERT_TRUE(eventually([&] { return queued() >= kFrameLen; }));
  EXPECT_EQ(read_frame(), expected(2, 0));
  EXPECT_TRUE(log.has("HVXCCDRD|CMOSDLL|QCamImageParsing|no sigDetected loser\n"));
}

TEST_F(Hvx_Engine, ATransferEndingInErrorLeavesTheRing) {
  stream(kEnding9xx, {{2, {.error = true}}, {4, {.stop = true}}});
  ASSERT_TRUE(start());
  ASSERT_TRUE(eventually([&] { return queued() >= 2 * kFrameLen; }));
  EXPECT_TRUE(log.has("HVXCCD|LIBUSBIO|asyImageDataCallBack|LIBUSB_TRANSFER_ERROR"));
  EXPECT_EQ(cydev[0].transfersOutstanding.load(), 15);
  EXPECT_EQ(read_frame(), expected(1, 0));
  EXPECT_EQ(read_frame(), expected(2, 0));
}

TEST_F(Hvx_Engine, TheHvx5IIISeriesStreamsOnTheCoolerEndpoint) {
  cam->camtype = 4012;
  stream(kEnding9xx, {{2, {.stop = true}}}, kFrameLen, SimHvxCamera::kCoolerIn);
  ASSERT_TRUE(start());
  ASSERT_TRUE(eventually([&] { return queued() >= kFrameLen; }));
  EXPECT_EQ(read_frame(), expected(1, 0));
  EXPECT_EQ(cydev[0].ringEndpoint, 0x81);
}

TEST_F(Hvx_Engine, AFailedRingGivesBackWhatWentOutAndIsNotLive) {
  bus.submit_error = LIBUSB_ERROR_IO;
  bus.submits_before_error = 5;
  stream(kEnding9xx, {{0, {.stop = true}}});
  EXPECT_EQ(InitAsyQCamLive(handle, kWidth, kHeight, kDepth, kFrameLen), 0);
  EXPECT_EQ(BeginAsyQCamLive(handle), 0u);
  EXPECT_EQ(cydev[0].Live.load(), 0);
  EXPECT_EQ(bus.transfers_in_flight(), 0);
  EXPECT_EQ(bus.transfers_allocated(), 0);
  EXPECT_EQ(bus.cancellations(), 5);
  EXPECT_TRUE(log.has("HVXCCD|LIBUSBIO|alloc_transfers|init libusb_submit_transfer failed!!! -1 5"));
}

TEST_F(Hvx_Engine, AStopWithEveryTransferInFlight) {
  stream(kEnding9xx, {{0, {.stop = true}}});
  ASSERT_TRUE(start());
  ASSERT_TRUE(eventually([&] { return cydev[0].ioThreadRunning.load() == 1; }));
  EXPECT_EQ(bus.transfers_in_flight(), 16);
  StopAsyQCamLive(handle);
  EXPECT_EQ(cydev[0].Live.load(), 0);
  EXPECT_EQ(cydev[0].ioThreadRunning.load(), 0);
  EXPECT_EQ(bus.transfers_in_flight(), 0);
  EXPECT_EQ(bus.transfers_allocated(), 0);
  EXPECT_EQ(bus.callbacks_with(LIBUSB_TRANSFER_CANCELLED), 16);
  EXPECT_EQ(cydev[0].img_buff, nullptr);
  EXPECT_EQ(cydev[0].RawDataLen.load(), -1);
  EXPECT_EQ(cydev[0].liveWidth, 0u);
  EXPECT_TRUE(log.has("HVXCCD|CMOSDLL|StopAsyQCamLive|StopAsyQCamLive"));
  // And starts again.
  stream(kEnding9xx, {{2, {.stop = true}}});
  ASSERT_TRUE(start());
  ASSERT_TRUE(eventually([&] { return queued() >= kFrameLen; }));
  EXPECT_EQ(read_frame(), expected(1, 0));
}

// Another thread of the client may sleep meanwhile (a sensor-status poll does, in steps of
// 5 ms), and on this clock such sleeps take no real time: seconds pass between two event
// calls of the stop. The cancelled transfers keep coming back, so the stop waits for every
// one of them.
TEST_F(Hvx_Engine, AStopReapsEveryTransferHoweverFastTheClockRuns) {
  bus.completions_per_event = 1;
  stream(kEnding9xx, {{0, {.stop = true}}});
  ASSERT_TRUE(start());
  ASSERT_TRUE(eventually([&] { return cydev[0].ioThreadRunning.load() == 1; }));
  ASSERT_EQ(bus.transfers_in_flight(), 16);
  std::atomic<bool> stopped{false};
  std::thread sleeper([&] {
    while (!stopped) clock.sleep_ms(1000);
  });
  StopAsyQCamLive(handle);
  stopped = true;
  sleeper.join();
  EXPECT_EQ(cydev[0].transfersOutstanding.load(), 0);
  EXPECT_EQ(bus.transfers_in_flight(), 0);
  EXPECT_EQ(bus.transfers_allocated(), 0);
  EXPECT_EQ(bus.callbacks_with(LIBUSB_TRANSFER_CANCELLED), 16);
  EXPECT_FALSE(log.has("HVXCCDRD|CMOSDLL|IoThread|16 transfers left with the bus"));
}

// A bus that gives nothing back for the drain's budget: the ring is kept whole (the storage
// set aside) rather than freed or counted anew under transfers still out; a new ring does not
// start over it and the handle is not closed under it. Once the bus gives the transfers back,
// the next start reaps the old ring and streams.
TEST_F(Hvx_Engine, ARingTheBusKeepsIsNeitherStartedOverNorClosedUnder) {
  stream(kEnding9xx, {{0, {.stop = true}}});
  ASSERT_TRUE(start());
  ASSERT_TRUE(eventually([&] { return cydev[0].ioThreadRunning.load() == 1; }));
  ASSERT_EQ(bus.transfers_in_flight(), 16);
  bus.completions_per_event = 0;
  StopAsyQCamLive(handle);
  EXPECT_EQ(cydev[0].Live.load(), 0);
  EXPECT_TRUE(log.has("HVXCCDRD|CMOSDLL|IoThread|16 transfers left with the bus"));
  EXPECT_EQ(cydev[0].transfersOutstanding.load(), 16);
  EXPECT_EQ(bus.transfers_in_flight(), 16);

  EXPECT_EQ(BeginAsyQCamLive(handle), 0u);
  EXPECT_EQ(cydev[0].Live.load(), 0);
  EXPECT_TRUE(log.has("HVXCCD|CMOSDLL|BeginAsyQCamLive| Error the last ring is still with the bus"));
  EXPECT_EQ(bus.transfers_in_flight(), 16) << "no second ring";

  cam->closeOpenedHandle(handle);
  EXPECT_EQ(bus.handles_open(), 1);
  EXPECT_TRUE(log.has("HVXCCD|LIBUSBIO|close|16 transfers still with the bus: the handle stays open"));
  EXPECT_TRUE(bus.misuse().empty()) << testing::PrintToString(bus.misuse());

  bus.completions_per_event = 3;
  stream(kEnding9xx, {{2, {.stop = true}}});
  ASSERT_TRUE(start());
  EXPECT_EQ(bus.callbacks_with(LIBUSB_TRANSFER_CANCELLED), 16);
  ASSERT_TRUE(eventually([&] { return queued() >= kFrameLen; }));
  EXPECT_EQ(read_frame(), expected(1, 0));
}

// A bus slow to give the cancelled transfers back, on the client's clock. Once the ring
// streams, the idle bus moves the clock only after the stop has cancelled the whole ring, so
// that the stop's time counts from its cancels however the threads are scheduled; from then
// on, and before the ring streams, each event call takes its full time on the clock, up to
// the next transfer the bus gives back.
class Hvx_Engine_Slow_Bus : public Hvx_Engine {
 protected:
  Hvx_Engine_Slow_Bus() {
    bus.wait_ms = [this](unsigned int ms) {
      if (cydev[0].Live.load() != 1 && bus.cancellations() >= ring_) clock.advance(ms);
      std::this_thread::sleep_for(200us);
    };
  }
  // A ring of `transfers` with all of them in flight, the camera sending nothing; the bus then
  // gives each cancelled one back `gap_ms` after the one before.
  void start_idle_ring(uint32_t transfers, unsigned int gap_ms) {
    liveTransferNumber = transfers;
    stream(kEnding9xx, {{0, {.stop = true}}});
    // The cancels of the rings before count too.
    const int cancelled_before = bus.cancellations();
    ASSERT_TRUE(start());
    ring_ = cancelled_before + static_cast<int>(transfers);
    ASSERT_TRUE(eventually([&] { return cydev[0].ioThreadRunning.load() == 1; }));
    ASSERT_EQ(bus.transfers_in_flight(), static_cast<int>(transfers));
    bus.cancel_gap_ms = gap_ms;
  }
  // Runs `step` and answers how long it took on the client's clock.
  template <typename Step>
  uint64_t timed(Step step) {
    const uint64_t from = clock.now_ms();
    step();
    return clock.now_ms() - from;
  }

 private:
  std::atomic<int> ring_{0};  // the transfers the stop cancels
};

// The stop's wait for the next transfer runs from the last one back: a bus that gives one back
// every 4.5 s has the stop wait for all of them, 18 s for a ring of four.
TEST_F(Hvx_Engine_Slow_Bus, TheStopWaitsFiveSecondsFromTheLastTransferBack) {
  start_idle_ring(4, 4500);
  const uint64_t took = timed([&] { StopAsyQCamLive(handle); });
  EXPECT_EQ(bus.callbacks_with(LIBUSB_TRANSFER_CANCELLED), 4);
  EXPECT_EQ(cydev[0].transfersOutstanding.load(), 0);
  EXPECT_EQ(bus.transfers_allocated(), 0);
  EXPECT_EQ(cydev[0].strandedRingStorage, nullptr);
  EXPECT_GE(took, 18000u) << "the last transfer came back 18 s after the stop";
  EXPECT_LT(took, uint64_t{kRingDrainBoundMs});
}

// A ring of 16 given back one every 4.5 s would hold the stop 72 s. The stop ends within its
// bound (plus the I/O thread's last event wait of up to 1 s, and one call's time-out), the
// twelve transfers still out keep the ring set aside, and the start and the close that follow
// only look: the bound is spent. Once the bus gives the ring back, a start reaps it and streams.
TEST_F(Hvx_Engine_Slow_Bus, AStopEndsWithinItsBoundAndSetsTheRingAside) {
  start_idle_ring(16, 4500);
  const uint64_t took = timed([&] { StopAsyQCamLive(handle); });
  EXPECT_LE(took, uint64_t{kRingDrainBoundMs} + 2000);
  EXPECT_EQ(cydev[0].Live.load(), 0);
  EXPECT_EQ(bus.callbacks_with(LIBUSB_TRANSFER_CANCELLED), 4);
  EXPECT_EQ(cydev[0].transfersOutstanding.load(), 12);
  EXPECT_EQ(bus.transfers_in_flight(), 12);
  EXPECT_EQ(cydev[0].img_buff, nullptr);
  EXPECT_NE(cydev[0].strandedRingStorage, nullptr) << "the storage stays with the transfers out";
  EXPECT_TRUE(log.has("HVXCCDRD|CMOSDLL|IoThread|12 transfers left with the bus"));

  EXPECT_LE(timed([&] { EXPECT_EQ(BeginAsyQCamLive(handle), 0u); }), 1000u);
  EXPECT_TRUE(log.has("HVXCCD|CMOSDLL|BeginAsyQCamLive| Error the last ring is still with the bus"));
  EXPECT_EQ(cydev[0].Live.load(), 0);
  EXPECT_EQ(bus.transfers_in_flight(), 12) << "no second ring";
  EXPECT_LE(timed([&] { cam->closeOpenedHandle(handle); }), 1000u);
  EXPECT_EQ(bus.handles_open(), 1);
  EXPECT_TRUE(log.has("HVXCCD|LIBUSBIO|close|12 transfers still with the bus: the handle stays open"));
  EXPECT_TRUE(bus.misuse().empty()) << testing::PrintToString(bus.misuse());

  bus.cancel_gap_ms = 0;
  stream(kEnding9xx, {{2, {.stop = true}}});
  ASSERT_TRUE(start());
  EXPECT_EQ(bus.callbacks_with(LIBUSB_TRANSFER_CANCELLED), 16);
  ASSERT_TRUE(eventually([&] { return queued() >= kFrameLen; }));
  EXPECT_EQ(read_frame(), expected(1, 0));
}

// Each ring's drains get the whole bound: a stop that spent it on one ring leaves the next
// ring's stop its own. A ring of 16 given back one every second after a ring that was set
// aside still has its stop wait 16 s for all of them.
TEST_F(Hvx_Engine_Slow_Bus, AStopAfterOneThatSpentItsBoundHasTheWholeBoundAgain) {
  start_idle_ring(16, 4500);
  EXPECT_LE(timed([&] { StopAsyQCamLive(handle); }), uint64_t{kRingDrainBoundMs} + 2000);
  ASSERT_EQ(cydev[0].transfersOutstanding.load(), 12) << "the first ring is set aside";

  bus.cancel_gap_ms = 0;
  start_idle_ring(16, 1000);
  ASSERT_EQ(bus.callbacks_with(LIBUSB_TRANSFER_CANCELLED), 16) << "the start reaped the first ring";
  const uint64_t took = timed([&] { StopAsyQCamLive(handle); });
  EXPECT_EQ(bus.callbacks_with(LIBUSB_TRANSFER_CANCELLED), 32);
  EXPECT_EQ(cydev[0].transfersOutstanding.load(), 0);
  EXPECT_EQ(bus.transfers_allocated(), 0);
  EXPECT_EQ(cydev[0].strandedRingStorage, nullptr);
  EXPECT_FALSE(log.has("HVXCCDRD|CMOSDLL|IoThread|16 transfers left with the bus"));
  EXPECT_GE(took, 16000u) << "the last transfer came back 16 s after the stop";
  EXPECT_LT(took, uint64_t{kRingDrainBoundMs});
}

// What gives the bus the chance to give a ring back once its camera is closed.
enum class Give_Back {
  event_call,  // another camera's I/O thread handles the bus's events
  open,        // the camera is opened again
  unplug,      // the camera is unplugged, and its slot let go as the plug listener does
};

void PrintTo(Give_Back g, std::ostream* out) {
  *out << (g == Give_Back::event_call ? "event_call" : g == Give_Back::open ? "open" : "unplug");
}

class Hvx_Engine_Held_Handle : public Hvx_Engine_Slow_Bus, public ::testing::WithParamInterface<Give_Back> {};

// A close that finds the ring still with the bus leaves the USB handle open, and the camera's
// slot lets go of it. Once the bus gives the ring back, through whichever event call brings the
// last transfer back, the ring's transfers and storage go and the handle is closed: none stays
// open for the life of the process. A camera opened again streams and closes as before.
TEST_P(Hvx_Engine_Held_Handle, TheHandleAStopLeftWithTheBusIsClosedOnceTheRingIsBack) {
  start_idle_ring(16, 4500);
  StopAsyQCamLive(handle);
  ASSERT_EQ(cydev[0].transfersOutstanding.load(), 12);
  EXPECT_EQ(CloseHVXCCD(handle), 0u);
  EXPECT_EQ(cydev[0].handle, nullptr);
  EXPECT_EQ(bus.handles_open(), 1) << "held while 12 transfers are out";
  EXPECT_TRUE(log.has("HVXCCD|LIBUSBIO|close|12 transfers still with the bus: the handle stays open"));
  hvxccd_handle* const closed = handle;
  handle = nullptr;

  bus.cancel_gap_ms = 0;
  Orvix::Usb_Library& usb = Orvix::usb_library();
  switch (GetParam()) {
    case Give_Back::event_call:
      ASSERT_TRUE(eventually([&] {
        timeval tv{0, 0};
        usb.handle_events_timeout(context(), &tv);
        return bus.transfers_in_flight() == 0;
      }));
      break;
    case Give_Back::open: {
      libusb_device** list = nullptr;
      ASSERT_EQ(usb.get_device_list(context(), &list), 1);
      {
        std::scoped_lock lock(cydevMutex);
        cydev[0].dev = usb.ref_device(list[0]);
      }
      usb.free_device_list(list, 1);
      handle = OpenHVXCCD("HVXTEST-M-0123456789abcdef");
      ASSERT_NE(handle, nullptr);
      EXPECT_NE(handle, closed);
      EXPECT_EQ(bus.handles_open(), 1) << "the camera's new handle alone";
      stream(kEnding9xx, {{2, {.stop = true}}});
      ASSERT_TRUE(start());
      ASSERT_TRUE(eventually([&] { return queued() >= kFrameLen; }));
      EXPECT_EQ(read_frame(), expected(1, 0));
      StopAsyQCamLive(handle);
      EXPECT_EQ(CloseHVXCCD(handle), 0u);
      handle = nullptr;
      break;
    }
    case Give_Back::unplug:
      bus.unplug(camera);
      EXPECT_EQ(ReleaseHVXCCDResourceOne(0), 0u);
      cam = nullptr;  // the slot's camera object went with it
      break;
  }
  EXPECT_EQ(bus.transfers_in_flight(), 0);
  EXPECT_EQ(cydev[0].transfersOutstanding.load(), 0);
  EXPECT_EQ(bus.transfers_allocated(), 0) << "the ring is given back";
  EXPECT_EQ(cydev[0].strandedRingStorage, nullptr);
  EXPECT_EQ(bus.handles_open(), 0);
  EXPECT_TRUE(log.has("HVXCCD|LIBUSBIO|close|the ring is back: the handle held with it is closed"));
  EXPECT_TRUE(bus.misuse().empty()) << testing::PrintToString(bus.misuse());
}

INSTANTIATE_TEST_SUITE_P(Give_Back_By, Hvx_Engine_Held_Handle,
                         ::testing::Values(Give_Back::event_call, Give_Back::open, Give_Back::unplug),
                         [](const ::testing::TestParamInfo<Give_Back>& info) { return testing::PrintToString(info.param); });

// How a camera call stops and starts the stream of a camera class that starts the live engine.
struct Stop_And_Start {
  const char* name;
  uint32_t (*stop)(hvxccd_handle*);
  uint32_t (*start)(hvxccd_handle*);
  uint32_t started;  // the answer of a start that streams
};

void PrintTo(const Stop_And_Start& c, std::ostream* out) { *out << c.name; }

class Hvx_Engine_Refused_Start : public Hvx_Engine_Slow_Bus, public ::testing::WithParamInterface<Stop_And_Start> {};

// A start the live engine refuses because the bus still holds the camera's last ring fails,
// although the camera's class goes on as if it streamed: its caller learns that no stream
// runs, rather than waiting for frames that never come. The class is stopped again, so that
// once the bus gives the ring back the next start streams.
TEST_P(Hvx_Engine_Refused_Start, AStartTheBusStillHoldsTheLastRingForFails) {
  const Stop_And_Start& c = GetParam();
  start_idle_ring(16, 4500);
  EXPECT_EQ(c.stop(handle), 0u);
  ASSERT_EQ(cydev[0].transfersOutstanding.load(), 12);

  ASSERT_EQ(c.start(handle), 0xFFFFFFFFu);
  EXPECT_TRUE(log.has("HVXCCD|CMOSDLL|BeginAsyQCamLive| Error the last ring is still with the bus"));
  EXPECT_EQ(cydev[0].Live.load(), 0);
  EXPECT_EQ(bus.transfers_in_flight(), 12) << "no second ring";
  EXPECT_EQ(cam->flagquit.load(), 1) << "the class is stopped again";
  EXPECT_EQ(cam->liverunning.load(), 0);

  bus.cancel_gap_ms = 0;
  stream(kEnding9xx, {{2, {.stop = true}}});
  ASSERT_EQ(InitAsyQCamLive(handle, kWidth, kHeight, kDepth, kFrameLen), 0);
  ASSERT_EQ(c.start(handle), c.started);
  EXPECT_EQ(bus.callbacks_with(LIBUSB_TRANSFER_CANCELLED), 16);
  ASSERT_TRUE(eventually([&] { return queued() >= kFrameLen; }));
  EXPECT_EQ(read_frame(), expected(1, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Live_And_Single, Hvx_Engine_Refused_Start,
    ::testing::Values(Stop_And_Start{"live", StopHVXCCDLive, BeginHVXCCDLive, 0},
                      Stop_And_Start{"single", CancelHVXCCDExposingAndReadout, ExpHVXCCDSingleFrame,
                                     HVXCCD_READ_DIRECTLY}),
    [](const ::testing::TestParamInfo<Stop_And_Start>& info) { return std::string(info.param.name); });

// A camera class closes its handle after stopping the stream only when its own flag says live
// (a cancel may have cleared it with the stream on): the close stops the engine and reaps its
// ring before the handle goes, whatever the class did.
TEST_F(Hvx_Engine, AClassThatSkipsTheStopStillClosesNoHandleUnderItsRing) {
  stream(kEnding9xx, {{0, {.stop = true}}});
  ASSERT_TRUE(start());
  ASSERT_TRUE(eventually([&] { return cydev[0].ioThreadRunning.load() == 1; }));
  ASSERT_EQ(cam->liverunning.load(), 0);
  cam->DisConnectCamera(handle);
  EXPECT_EQ(cydev[0].Live.load(), 0);
  EXPECT_EQ(cydev[0].ioThreadRunning.load(), 0);
  EXPECT_EQ(bus.transfers_in_flight(), 0);
  EXPECT_EQ(bus.transfers_allocated(), 0);
  EXPECT_EQ(bus.handles_open(), 0);
  EXPECT_TRUE(bus.misuse().empty()) << testing::PrintToString(bus.misuse());
  handle = nullptr;  // closed
}

TEST_F(Hvx_Engine, AStopWhileFramesStream) {
  stream(kEnding9xx, {});
  ASSERT_TRUE(start());
  ASSERT_TRUE(eventually([&] { return camera.frames_started() > 20; }));
  StopAsyQCamLive(handle);
  EXPECT_EQ(bus.transfers_in_flight(), 0);
  EXPECT_EQ(bus.transfers_allocated(), 0);
}

}  // namespace
