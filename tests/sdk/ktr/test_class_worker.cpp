// The capture worker of the common model frame over the tests' frame model, on the simulated
// stream and the virtual clock: its start-up in each order, the frame size and its chunks,
// the waits and poll slices, rejected frames, the link reset after the fourth empty
// transfer, the bandwidth back-off, single exposures and their time budget, the DDR re-sends
// of a long exposure, the class table's columns on one table of records, and the end of every
// thread when the camera goes away, a stop comes during a transfer wait or the camera closes.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Ktr_Class_Pattern_Test.h"
#include "support/Log_Capture.h"

namespace {

using Sim::CCameraSimFrameModel;
using Sim::kSimFrameModelDDRId;
using Sim::sim_frame_record;
using Sim::SimKtrCamera;

using Bytes = std::vector<uint8_t>;
using Kind = SimKtrCamera::Frame_Injection::Kind;
using Start = Ktr::Worker_Rules::Start;

// The tests share this fixture's single `log` and the simulated `device`. A test makes its camera
// with `small()`, queues odd frames with `script()`, runs `logged_video()` or `logged_snap()`,
// then searches `log`. The order matters: the script has to be queued after the camera is plugged
// and before the capture starts.
class Ktr_Class_Worker_Test : public Ktr_Class_Pattern_Test {
 protected:
  // One 8-bit frame at this window is 64 * 48 = 3072 bytes, the wanted length that appears in the
  // log lines checked below. A frame cut by 100 bytes is therefore 2972 long, 0xb9c in hex.
  static constexpr int kW = 64, kH = 48, kFrame = kW * kH;

  // A frame model of `record` at the 64 x 48 window of `type`, its camera sending a frame every
  // `interval_ms`.
  CCameraSimFrameModel& small(const Ktr::Model_Record& record = sim_frame_record(), unsigned int interval_ms = 10,
                              int type = 0) {
    // The simulated camera is plugged in under the record's own product ID, so a record with a
    // changed ID gets the matching device. This comes before the model is made.
    plug(static_cast<uint16_t>(record.iProductId)).frame_interval_ms = interval_ms;
    CCameraSimFrameModel& camera = make(record);
    camera.bRawOutput = true;
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
    // function returns a reference.
    EXPECT_TRUE(camera.SetResolution(kW, kH, 1, type));
    return camera;
  }

  // Appends to the device's queue and does not replace it, so successive calls build up a sequence
  // of frames. `bytes` is how much a `short_by` frame lacks; the other kinds used here pass 0.
  // Once the queue is used up the tests count on ordinary frames again.
  void script(Kind kind, int times = 1, int bytes = 0) {
    for (int i = 0; i < times; ++i) device->frame_script.push_back({kind, bytes, 0});
  }

  // Video until the camera has begun `frames` frames, with what was logged meanwhile in `log`.
  void logged_video(CCameraBase& camera, int frames) {
    // The log is taken after `StopCapture`, so the lines of the worker's exit are in it. `frames`
    // counts frames begun, not finished, which is why callers ask for more than they have
    // scripted: the last scripted frame has then been judged before the stop. A failed ASSERT only
    // leaves this helper; the calling test goes on with the old `log`.
    Dbg_Capture capture;
    ASSERT_TRUE(camera.StartCapture(false));
    ASSERT_TRUE(eventually([&] { return device->frames_begun.load() >= frames; }));
    camera.StopCapture();
    log = capture.take();
  }

  // A single exposure run to its end, with its log in `log`.
  void logged_snap(CCameraBase& camera) {
    // Nothing stops this capture: the worker has to end the exposure by itself, with success or
    // failure, and clear the capturing state. A worker that hangs shows up as the failed
    // `eventually`.
    Dbg_Capture capture;
    ASSERT_TRUE(camera.StartCapture(true));
    ASSERT_TRUE(eventually([&] { return !camera.IsCapturing(); }));
    log = capture.take();
  }

  // A record whose camera keeps a DDR buffer that the frames pass through.
  static Ktr::Model_Record ddr_record() {
    // The product ID has to change together with the two DDR fields, because `small()` picks the
    // simulated device by that ID.
    Ktr::Model_Record r = sim_frame_record();
    r.iProductId = kSimFrameModelDDRId;
    r.bDDRBuffer = true;
    r.eDDRSwitch = Ktr::Ddr_Switch::kFPGA;
    return r;
  }

  // Holds the last run only; both helpers overwrite it.
  std::string log;
};

// Checks the wait arithmetic alone, without a camera or a thread. The wait depends on the exposure
// against the frame time, the poll slice on the frame time shared among the chunks.
TEST(Ktr_Worker_Waits, TheThreeWaitRulesAndBothPollSlices) {
  struct Case {
    int64_t exposure_us, frame_us;
    int chunks;
    bool short_poll;
    unsigned int wait_ms, poll_ms;
  };
  // Normal poll slices are the frame time over the chunks plus 100 ms: 20 / 5 + 100 = 104, and 20
  // / 1 + 100 = 120 with one chunk. An exposure equal to the frame time already takes the second
  // rule, 20 + 1000 = 1020. Microseconds are cut to whole milliseconds, so 999999 us gives 999 +
  // 1000 = 1999, one step below the jump to 3000.
  const Case cases[] = {
      {10000, 20000, 5, false, 90, 104},       // shorter than a frame: twice the frame and 50 ms
      {10000, 20000, 5, true, 90, 90},         // the short slice is the wait, at most 100 ms
      {20000, 20000, 5, false, 1020, 104},     // a frame long: the exposure and a second
      {500000, 20000, 5, true, 1500, 100},
      {999999, 20000, 1, false, 1999, 120},
      {1000000, 20000, 1, false, 3000, 120},   // from a second on: the exposure and two
      {1500000, 20000, 5, false, 3500, 104},
      {1500000, 0, 5, true, 3500, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.exposure_us << " us, frame " << c.frame_us << (c.short_poll ? ", short" : ""));
    const Ktr::Transfer_Waits w = Ktr::Worker_Waits(c.exposure_us, c.frame_us, c.chunks, c.short_poll);
    EXPECT_EQ(w.uWaitMs, c.wait_ms);
    EXPECT_EQ(w.uPollMs, c.poll_ms);
  }
}

// Compares the start of the journal with the expected register traffic for the start orders. The
// USB reset itself is no journal entry here, so its place is checked through the log and its
// number through the device's counter.
TEST_F(Ktr_Class_Worker_Test, TheStartUpInEachOrder) {
  struct Case {
    const char* name;
    Start order;
    unsigned int settle_ms;
    Journal start;
    bool reset_before_begin;  // the USB reset comes before "working thread begin!"
  };
  // The two blocks from which the expected journals are put together. Both read register 0 before
  // writing it, and the values written differ in bit 0x10 only.
  const Journal stop = {Cmd(0xAA), FRead(0), F(0, 0x30), S8(0x3000, 1)};
  const Journal stream = {Cmd(0xA9), S8(0x3000, 0), FRead(0), F(0, 0x20)};
  // Concatenates the blocks in the order given, so that a case reads as its sequence of steps.
  const auto join = [](std::initializer_list<Journal> parts) {
    Journal j;
    for (const Journal& p : parts) j.insert(j.end(), p.begin(), p.end());
    return j;
  };
  // The settle time follows `uStartSettleMs`, as the first two rows show with 50 and 20 ms. The 50
  // ms after the stop in the fourth row is a separate, fixed pause: it stays 50 although the
  // settle time there is 20.
  const Case cases[] = {
      {"reset, settle, stop, set up, stream", Start::kResetThenStop, 50, join({{Nap(50)}, stop, stream}), true},
      {"the same with 20 ms", Start::kResetThenStop, 20, join({{Nap(20)}, stop, stream}), true},
      {"set up, reset, settle, stream", Start::kResetAtStream, 20, join({{Nap(20)}, stream}), false},
      {"stop, 50 ms, set up, reset, settle, stream", Start::kStopThenReset, 20, join({stop, {Nap(50), Nap(20)}, stream}),
       false},
      {"set up, reset, settle, stop, stream", Start::kResetStopAtStream, 20, join({{Nap(20)}, stop, stream}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ktr::Model_Record record = sim_frame_record();
    record.Worker.eStart = c.order;
    record.Worker.uStartSettleMs = c.settle_ms;
    CCameraSimFrameModel& camera = small(record);
    // Taken after the camera is made, as is the journal mark, so that only the resets and register
    // traffic of the capture are counted.
    const int resets = device->resets;
    const uint64_t mark = journal_mark();
    logged_video(camera, 2);
    EXPECT_EQ(device->resets, resets + 1);
    const Journal j = since(mark);
    // Guards the next comparison, whose end iterator would otherwise run past a journal that is
    // too short. Only the beginning is compared; what streaming and the stop add later is left
    // open.
    ASSERT_GE(j.size(), c.start.size());
    EXPECT_EQ(Journal(j.begin(), j.begin() + static_cast<std::ptrdiff_t>(c.start.size())), c.start)
        << testing::PrintToString(j);
    // `npos` is the largest `size_t`, so a missing "begin" line would make `reset < begin` true.
    // The three ASSERTs below rule that out before the positions are compared.
    const size_t reset = log.find("[ResetDevice]: ResetDevice\n"), begin = log.find("[WorkingFunc]: working thread begin!\n");
    // Searched from `begin` on, so that a ring reset logged before the thread started is not taken
    // for the worker's own.
    const size_t ring = log.find("[ResetCirBuff]: Rst", begin);
    ASSERT_NE(reset, std::string::npos) << log;
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(ring, std::string::npos);
    EXPECT_EQ(reset < begin, c.reset_before_begin) << log;
    if (!c.reset_before_begin) {
      EXPECT_GT(reset, ring) << "the ring is emptied before the reset";
    }
  }
}

// Reads the worker's frame size from the length of the first USB transfer it submits. The sizes
// stay far below one 1 MiB chunk, so the first transfer is the whole frame.
TEST_F(Ktr_Class_Worker_Test, TheFrameSizeComesFromTheModelOrTheOutputSize) {
  struct Case {
    const char* name;
    bool model_size;
    Ktr::Bin_Rule rule;
    bool hardware_bin;
    int bin;
    int bytes;
  };
  // The output is 16 x 12 = 192 bytes. At bin 2 done in software the camera has to send 32 x 24 =
  // 768 bytes, which is the 4 * w * h of the table.
  const int w = 16, h = 12;
  const Case cases[] = {
      {"the class's size: read at the bin", true, Ktr::Bin_Rule::kSoftwareOnly, true, 2, 4 * w * h},
      {"the output size with the hardware bin on", false, Ktr::Bin_Rule::kSoftwareOnly, true, 2, w * h},
      {"the output size times the bin squared", false, Ktr::Bin_Rule::kSoftwareOnly, false, 2, 4 * w * h},
      {"the class's size at a hardware bin", true, Ktr::Bin_Rule::kHardwareEvery, true, 2, w * h},
  };
  // The first two rows differ only in `bModelFrameSize`. With it the size follows the record's bin
  // rule and gives 768 although the hardware bin flag is on; without it the flag alone decides and
  // gives 192.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ktr::Model_Record record = sim_frame_record();
    record.Worker.bModelFrameSize = c.model_size;
    record.eBinRule = c.rule;
    plug().frame_interval_ms = 10;
    CCameraSimFrameModel& camera = make(record);
    camera.bHardwareBin = c.hardware_bin;
    ASSERT_TRUE(camera.SetResolution(w, h, c.bin, 0));
    // Cleared after `SetResolution`, so that the recorded lengths belong to the capture.
    bus.clear_counts();
    logged_video(camera, 2);
    const std::vector<int> lengths = bus.submitted_lengths();
    // `front()` of an empty vector is undefined, so an empty list has to end the test here.
    ASSERT_FALSE(lengths.empty());
    EXPECT_EQ(lengths.front(), c.bytes);
  }
}

TEST_F(Ktr_Class_Worker_Test, ALargeFrameComesInChunksWithItsMarkersAtItsEnd) {
  // 1936 x 1096 in 16 bits: 4,243,712 bytes in four chunks of 1 MiB and one of 49,408; the
  // tail marker in word 2,121,855, the counters in words 1 and 2,121,854.
  Sim::Sim_Ktr_Model_Setup setup = Sim::sim_frame_setup();
  // The model's full size has to be raised before the model is made from the record, so that the
  // window requested below fits it.
  setup.width = 1936;
  setup.height = 1096;
  plug();
  CCameraSimFrameModel& camera = make(sim_frame_record(setup));
  camera.bRawOutput = true;
  ASSERT_TRUE(camera.SetResolution(1936, 1096, 1, 4));
  ASSERT_EQ(camera.WorkerFrameSize(), 4243712);
  bus.clear_counts();
  logged_snap(camera);
  EXPECT_EQ(camera.iExpStatus.load(), KTC_EXP_SUCCESS) << log;
  // The whole list is compared, not only its sum: a single exposure that submitted its frame twice
  // would show up as extra entries.
  EXPECT_EQ(bus.submitted_lengths(), (std::vector<int>{1048576, 1048576, 1048576, 1048576, 49408}));
  Bytes frame(4243712);
  ASSERT_TRUE(camera.GetDataAfterExp(frame.data(), static_cast<int>(frame.size()), 1000));
  // The third argument is the row length in bytes, 1936 * 2 = 3872 for 16-bit pixels. The
  // comparison covers the whole buffer, so a marker word left in the image would fail it.
  EXPECT_EQ(frame, SimKtrCamera::mended_frame(1, 4243712, 1936 * 2, 1));
}

TEST_F(Ktr_Class_Worker_Test, TheLaterChunksArePolledInTheClassesSlice) {
  // A 16-bit frame of 1024 x 1024 in two chunks, one completed per event call: the second is
  // waited for in the poll slice. The frame time is the class's own, 20 ms.
  for (const bool short_poll : {false, true}) {
    SCOPED_TRACE(short_poll ? "short slice" : "by the frame time");
    Sim::Sim_Ktr_Model_Setup setup = Sim::sim_frame_setup();
    setup.width = 1024;
    setup.height = 1024;
    Ktr::Model_Record record = sim_frame_record(setup);
    record.Worker.bShortPollSlice = short_poll;
    plug();
    CCameraSimFrameModel& camera = make(record);
    // Fixes the frame time at 20 ms, so the expected slices do not depend on the simulated model's
    // own timing.
    camera.frame_time_us = [](const CCameraBase&) { return int64_t{20000}; };
    ASSERT_TRUE(camera.SetResolution(1024, 1024, 1, 4));
    // Makes the second chunk need an event call of its own. The last timeout recorded is then the
    // one used for a later chunk and not the first wait.
    bus.completions_per_event = 1;
    logged_snap(camera);
    EXPECT_EQ(camera.iExpStatus.load(), KTC_EXP_SUCCESS);
    // Exposure 10 ms under a 20 ms frame: wait 90 ms; slice 20 / 2 + 100 ms, or min(90, 100).
    EXPECT_EQ(bus.last_event_timeout_us(), short_poll ? 90000 : 110000);
  }
}

// One frame of each bad kind follows a good one, so the bad frame is the second and its line
// carries COUNT:2. Four frames are asked for, two more than scripted, so that the drop has been
// logged before the stop.
TEST_F(Ktr_Class_Worker_Test, RejectedFramesAreLoggedAndDropped) {
  struct Case {
    const char* name;
    Kind kind;
    std::string line;
  };
  // After one good frame, whose markers the worker clears in its buffer.
  const Case cases[] = {
      {"counters differ", Kind::counter_mismatch, "head:0x5a7e COUNT:2 tail:0x3cf0 count:3"},
      {"wrong head", Kind::bad_head, "head:0x1111 COUNT:2 tail:0x3cf0 count:2"},
      {"wrong tail", Kind::bad_tail, "head:0x5a7e COUNT:2 tail:0x2222 count:2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCameraSimFrameModel& camera = small();
    // The good frame shows that markers are cleared after use: had they stayed in the buffer, a
    // later check could match the old ones.
    script(Kind::plain);
    script(c.kind);
    logged_video(camera, 4);
    EXPECT_NE(log.find("[WorkingFunc]: " + c.line + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[WorkingFunc]: drop frames:1\n"), std::string::npos) << log;
  }
}

// Four empty transfers in a row count up to 4 and then cause one reset of the link, after which
// video goes on.
TEST_F(Ktr_Class_Worker_Test, TheFourthEmptyTransferResetsTheLink) {
  CCameraSimFrameModel& camera = small();
  script(Kind::empty, 4);
  const uint64_t mark = journal_mark();
  logged_video(camera, 6);
  // The newline in the search text keeps "count:1" from matching a longer number such as
  // "count:10".
  for (int n = 1; n <= 4; ++n)
    EXPECT_EQ(count_of(log, "[WorkingFunc]: nothing get count:" + std::to_string(n) + "\n"), 1u) << n << "\n" << log;
  EXPECT_EQ(count_of(log, "[WorkingFunc]: no frame more than 5, reset!\n"), 1u);
  EXPECT_EQ(device->resets, 2);  // the start and the reset
  // The restart after a link reset is not the start-up sequence: the registers are written before
  // command 0xAA, and 10 ms lie between 0xAA and 0xA9. The first 100 ms are the default of
  // `uResetSettleMs`; a row of the class table test below changes them to 50.
  const Journal restart = {Nap(100), FRead(0), F(0, 0x30), S8(0x3000, 1), Cmd(0xAA), Nap(10), Cmd(0xA9),
                           S8(0x3000, 0),  FRead(0), F(0, 0x20)};
  // Searched anywhere after the mark, because the journal also holds the start-up that precedes
  // the reset.
  EXPECT_NE(find_run(since(mark), restart), std::string::npos) << testing::PrintToString(since(mark));
}

// Six empty transfers in all would reach the fourth if the count went on. The short frame between
// the two threes sets it back, so "count:3" comes twice, "count:4" not at all, and the only reset
// is the one at the start.
TEST_F(Ktr_Class_Worker_Test, ANonEmptyDropBetweenEmptyTransfersStartsTheirCountAgain) {
  CCameraSimFrameModel& camera = small();
  script(Kind::empty, 3);
  script(Kind::short_by, 1, 100);
  script(Kind::empty, 3);
  logged_video(camera, 9);
  EXPECT_EQ(count_of(log, "nothing get count:3\n"), 2u) << log;
  EXPECT_EQ(count_of(log, "nothing get count:4\n"), 0u);
  EXPECT_EQ(device->resets, 1);
}

TEST_F(Ktr_Class_Worker_Test, DropsInThreesLowerTheBandwidthInTheFirstTwentySecondsOnly) {
  // The interval sets the spacing of the drops on the virtual clock: three drops are 1.2 s apart.
  CCameraSimFrameModel& camera = small(sim_frame_record(), 400);
  // The expected percentages hold only from 100 with the automatic bandwidth on, so both are
  // checked first.
  ASSERT_EQ(camera.iBandwidthPerc, 100);
  ASSERT_TRUE(camera.bAutoBandwidth);
  // 60 drops last 24 s, which goes past the 20 s limit. The sixteenth group of three ends at about
  // 19.2 s and the seventeenth at 20.4 s, so the later groups must leave no line.
  script(Kind::short_by, 60, 100);  // a drop every 400 ms
  logged_video(camera, 61);
  // Every third drop, 1.2 s after the one before, until 20 s have passed: 96, 92, ... 40, 40.
  EXPECT_EQ(count_of(log, "[WorkingFunc]: time from start:"), 16u) << log;
  // Sixteen groups have fifteen gaps of 3 * 400 = 1200 ms between them.
  EXPECT_EQ(count_of(log, "[WorkingFunc]: BAD delta time:1200 pkg:"), 15u);
  // Fifteen steps of 4 bring 100 down to 40. The sixteenth would give 36 but stays at the lower
  // limit of 40.
  EXPECT_EQ(camera.iBandwidthPerc, 40);
  EXPECT_EQ(count_of(log, "[WorkingFunc]: try lowing pkg!!\n"), 1u);
}

// Two runs: one that completes and whose image is fetched, and one stopped in the middle of a
// transfer. Both end the worker, but they leave different states in `iExpStatus`.
TEST_F(Ktr_Class_Worker_Test, ASingleExposureEndsWithItsFrameOrFailsWhenStopped) {
  {
    SCOPED_TRACE("its frame");
    CCameraSimFrameModel& camera = small();
    logged_snap(camera);
    EXPECT_NE(log.find("[WorkingFunc]: snap: EXP_SUCCESS\n"), std::string::npos) << log;
    EXPECT_EQ(camera.iExpStatus.load(), KTC_EXP_SUCCESS);
    Bytes frame(kFrame);
    ASSERT_TRUE(camera.GetDataAfterExp(frame.data(), kFrame, 1000));
    EXPECT_EQ(frame, SimKtrCamera::mended_frame(1, kFrame, kW, 1));
    // Fetching the image uses up the success: the status goes back to idle and does not stay at
    // `KTC_EXP_SUCCESS`.
    EXPECT_EQ(camera.iExpStatus.load(), KTC_EXP_IDLE);
  }
  {
    SCOPED_TRACE("stopped during its transfer");
    CCameraSimFrameModel& camera = small();
    // 100 us is shorter than the frame time of 340 us, so the first wait rule applies: twice the
    // frame time, under 1 ms, plus 50 ms.
    ASSERT_TRUE(camera.SetExp(100, false));  // waits of 50 ms, well inside the snap's second
    // No frame arrives, so the snap can end only through its time budget or the stop.
    device->silent = true;
    // Atomic because the clock's callback sets it while this thread polls it. The callback holds
    // the wait open until the worker's run flag is cleared, so the stop is certain to fall inside
    // the transfer and not between two of them.
    std::atomic<bool> waiting{false};
    // Inside the transfer's wait, until the stop has been asked for.
    clock.at(clock.now() + 60, [&] {
      waiting = true;
      while (camera.thrWorking.RunFlag()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    Dbg_Capture capture;
    ASSERT_TRUE(camera.StartCapture(true));
    // `StopCapture` may be called only once the callback has been entered; earlier, the stop could
    // come before the transfer wait.
    ASSERT_TRUE(eventually([&] { return waiting.load(); }));
    camera.StopCapture();
    log = capture.take();
    EXPECT_FALSE(camera.IsCapturing());
    EXPECT_EQ(camera.iExpStatus.load(), KTC_EXP_FAILED);
    // A stop and an exhausted budget both leave `KTC_EXP_FAILED`, but only the budget logs the
    // line. Its absence tells the two apart.
    EXPECT_EQ(log.find("EXP_FAILED"), std::string::npos) << "stopped, not timed out\n" << log;
    EXPECT_NE(log.find("[WorkingFunc]: working thread exit!\n"), std::string::npos);
  }
}

// The same lost transfer is run under both budget rules, and the outcome depends on the rule
// alone.
TEST_F(Ktr_Class_Worker_Test, ALongerSnapHasTheTimeForASecondTransfer) {
  // 3 s, outside long-exposure mode: a lost transfer waits 5 s. A budget of twice the exposure
  // and the frame time gives it a second; one of a second does not.
  struct Case {
    bool by_exposure;
    int status;
    const char* line;
  };
  for (const Case& c :
       {Case{true, KTC_EXP_SUCCESS, "snap: EXP_SUCCESS\n"}, Case{false, KTC_EXP_FAILED, "snap Exp: EXP_FAILED:1\n"}}) {
    SCOPED_TRACE(c.by_exposure ? "budget by exposure" : "one second");
    Ktr::Model_Record record = sim_frame_record();
    // Raises the long-exposure threshold to 4 s, so that the 3 s exposure stays an ordinary snap.
    // Its wait is then 3000 + 2000 = 5000 ms. Twice the exposure, about 6 s, still has time left
    // after that, while a budget of one second is long over.
    record.lLongExpFromUs = 4000000;
    record.Worker.bSnapBudgetByExposure = c.by_exposure;
    CCameraSimFrameModel& camera = small(record);
    ASSERT_TRUE(camera.SetExp(3000000, false));
    ASSERT_FALSE(camera.bLongExpMode);
    // Only the first transfer is lost; a second one would bring a good frame.
    script(Kind::empty);
    logged_snap(camera);
    EXPECT_NE(log.find("[WorkingFunc]: get len:0x0 drop:1  frametime:340us waittime:5000ms\n"), std::string::npos) << log;
    EXPECT_NE(log.find(std::string("[WorkingFunc]: ") + c.line), std::string::npos) << log;
    EXPECT_EQ(camera.iExpStatus.load(), c.status);
  }
}

// The first transfer and its three re-sends all come up short. Only after the fourth failure does
// the worker give up the buffered frame, count one drop and expose again.
TEST_F(Ktr_Class_Worker_Test, ALongExposureLostOnUsbIsSentAgainThreeTimesUncounted) {
  for (const bool status_line : {true, false}) {
    SCOPED_TRACE(status_line ? "with its status line" : "without");
    Ktr::Model_Record record = ddr_record();
    record.Worker.bReloadStatusLine = status_line;
    CCameraSimFrameModel& camera = small(record);
    // 1000500 us is logged as 1000, cut to whole milliseconds.
    ASSERT_TRUE(camera.SetExp(1000500, false));
    // Four short frames: the original transfer and the three re-sends. With fewer, a re-send would
    // succeed and the cable line would not come.
    script(Kind::short_by, 4, 100);
    logged_snap(camera);
    EXPECT_EQ(device->ddr_resends, 3);
    // The status is read after each of the four failed transfers, though only three of them are
    // followed by a reload.
    EXPECT_EQ(count_of(log, "[WorkingFunc]: Buffer status:5\n"), status_line ? 4u : 0u) << log;
    EXPECT_EQ(count_of(log, "[WorkingFunc]: Reload long exp data.\n"), 3u);
    EXPECT_EQ(count_of(log, "[WorkingFunc]: drop frames:0\n"), 3u) << "the re-sends are no drops\n" << log;
    // The "get len" line belongs to a counted drop, so it comes once, after the last re-send has
    // failed.
    EXPECT_EQ(count_of(log, "[WorkingFunc]: get len:"), 1u);
    // The position is kept because order matters from here on: the counted drop and the final
    // success must come after this line.
    const size_t cable = log.find("[WorkingFunc]: USB cable has an exception, reload failed!\n");
    ASSERT_NE(cable, std::string::npos) << log;
    EXPECT_NE(log.find("[WorkingFunc]: drop frames:1\n", cable), std::string::npos);
    // The snap's budget (twice its exposure) leaves it the time for a new exposure.
    EXPECT_EQ(count_of(log, "[WorkingFunc]: Begin long exp 1000\n"), 2u);
    EXPECT_NE(log.find("[WorkingFunc]: snap: EXP_SUCCESS\n", cable), std::string::npos) << log;
  }
}

// Runs the worker once per row, with a column or two of the worker's record changed, and checks
// which log lines appear and which do not.
TEST_F(Ktr_Class_Worker_Test, TheClassTablesColumnsOnRecords) {
  enum class Run { video, long_snap };
  struct Case {
    const char* name;
    // Applied to a fresh record in each pass, so no change carries over to the next row.
    std::function<void(Ktr::Model_Record&)> change;
    Run run;
    std::vector<Kind> frames;  // scripted, each short by 100 when short
    std::vector<std::string> present;
    std::vector<std::string> absent;
    Journal journal_run = {};  // a run the journal holds
    bool ddr = false;
  };
  // 3072 - 100 = 2972 = 0xb9c bytes received. The wait is 10 + 1000 ms, because the 10 ms exposure
  // is longer than the 340 us frame time.
  const std::string get_len = "get len:0xb9c drop:1  frametime:340us waittime:1010ms\n";
  const Case cases[] = {
      {"the usual row", [](Ktr::Model_Record&) {}, Run::video, {Kind::short_by, Kind::empty},
       {get_len, "drop frames:1\n", "nothing get count:1\n"},
       {"buff status", "data length wanted", "failed to xfer", "get len:0xb9c drop:1  frametime:340 waittime:1010\n"}},
      {"a link reset settling 50 ms", [](Ktr::Model_Record& r) { r.Worker.uResetSettleMs = 50; }, Run::video,
       std::vector<Kind>(4, Kind::empty), {"no frame more than 5, reset!\n"}, {},
       {Nap(50), FRead(0), F(0, 0x30), S8(0x3000, 1), Cmd(0xAA), Nap(10), Cmd(0xA9)}},
      {"no empty-transfer handling", [](Ktr::Model_Record& r) { r.Worker.bEmptyReset = false; }, Run::video,
       std::vector<Kind>(4, Kind::empty), {"drop frames:3\n"}, {"nothing get count", "no frame more than 5"}},
      {"short transfers received again",
       [](Ktr::Model_Record& r) {
         r.Worker.bRetryShort = true;
         // Switched off as well, so that the empty transfer takes the retry path and is logged as
         // the third drop, not as "nothing get count".
         r.Worker.bEmptyReset = false;
       },
       Run::video, {Kind::short_by, Kind::short_by, Kind::empty},
       {get_len, "get len:0xb9c drop:2 ", "get len:0x0 drop:3 "}, {"drop frames:", "nothing get count"}},
      {"no bandwidth back-off", [](Ktr::Model_Record& r) { r.Worker.bBackOff = false; }, Run::video,
       std::vector<Kind>(4, Kind::short_by), {"drop frames:4\n"}, {"time from start:", "BAD delta time:"}},
      {"the bandwidth back-off", [](Ktr::Model_Record&) {}, Run::video, std::vector<Kind>(4, Kind::short_by),
       {"drop frames:3\n", "time from start:", "BAD delta time:"}, {}},
      {"the buffer status after each transfer", [](Ktr::Model_Record& r) { r.Worker.bBuffStatusLine = true; },
       Run::video, {Kind::plain}, {"buff status:0x1\n"}, {}},
      {"the lengths of a short transfer",
       [](Ktr::Model_Record& r) {
         // Both length lines are switched on in one row. The text listed as absent has 3072 for
         // both lengths: it would appear if the line were also logged for the complete frames that
         // follow.
         r.Worker.bLengthLine = true;
         r.Worker.bFailedXferLine = true;
       },
       Run::video, {Kind::short_by},
       {"data length wanted: 3072, data length got: 2972\n",
        "failed to xfer, the length wanted is :3072, the length got is :2972\n"},
       {"failed to xfer, the length wanted is :3072, the length got is :3072"}},
      {"the second get len line", [](Ktr::Model_Record& r) { r.Worker.bSecondGetLenLine = true; }, Run::video,
       {Kind::short_by, Kind::empty}, {get_len, "get len:0xb9c drop:1  frametime:340 waittime:1010\n"},
       {"get len:0x0 drop:2  frametime:340 waittime:1010\n"}},
      {"the long-exposure lines in ms", [](Ktr::Model_Record& r) { r.Worker.bLongExpLogMs = true; }, Run::long_snap,
       {}, {"Begin long exp 1000ms\n", "Long exp:Get one Frame 1000ms\n"}, {"Begin long exp 1000\n"}},
      {"no Get one Frame line", [](Ktr::Model_Record& r) { r.Worker.bGetOneFrameLine = false; }, Run::long_snap, {},
       {"Begin long exp 1000\n", "snap: EXP_SUCCESS\n"}, {"Get one Frame"}},
      {"an empty transfer of a long snap is a drop", [](Ktr::Model_Record&) {}, Run::long_snap, {Kind::empty},
       {"drop frames:1\n"}, {"nothing get count"}},
      {"an empty transfer is never exempt", [](Ktr::Model_Record& r) { r.Worker.bEmptyExemptInLongSnap = false; },
       Run::long_snap, {Kind::empty}, {"nothing get count:1\n"}, {"drop frames:"}},
      {"no DDR reload", [](Ktr::Model_Record& r) { r.Worker.bDDRReload = false; }, Run::long_snap, {Kind::short_by},
       {"drop frames:1\n"}, {"Buffer status", "Reload long exp data", "could not reload"}, {}, true},
      {"a DDR reload", [](Ktr::Model_Record&) {}, Run::long_snap, {Kind::short_by},
       {"Buffer status:5\n", "drop frames:0\n", "Reload long exp data.\n", "snap: EXP_SUCCESS\n"}, {"get len"}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ktr::Model_Record record = c.ddr ? ddr_record() : sim_frame_record();
    c.change(record);
    CCameraSimFrameModel& camera = small(record);
    if (c.run == Run::long_snap) {
      // One second is enough to enter long-exposure mode with these records, as the "Begin long
      // exp 1000" lines show.
      ASSERT_TRUE(camera.SetExp(1000000, false));
    }
    // Only `short_by` uses the byte count; the other kinds get 0.
    for (const Kind k : c.frames) script(k, 1, k == Kind::short_by ? 100 : 0);
    const uint64_t mark = journal_mark();
    if (c.run == Run::video)
      logged_video(camera, static_cast<int>(c.frames.size()) + 2);
    else
      logged_snap(camera);
    // Expected lines are matched with the worker's prefix, so a like text from another function
    // does not count. The absent ones are searched without it, which is the stricter test.
    for (const std::string& line : c.present)
      EXPECT_NE(log.find("[WorkingFunc]: " + line), std::string::npos) << line << "\n" << log;
    for (const std::string& line : c.absent) EXPECT_EQ(log.find(line), std::string::npos) << line << "\n" << log;
    // An empty run means that the row makes no claim about the journal.
    if (!c.journal_run.empty()) {
      EXPECT_NE(find_run(since(mark), c.journal_run), std::string::npos) << testing::PrintToString(since(mark));
    }
  }
}

TEST_F(Ktr_Class_Worker_Test, TheClassesOwnFrameTimeSetsTheWaits) {
  CCameraSimFrameModel& camera = small();
  // With 20 ms in place of 340 us the 10 ms exposure becomes shorter than a frame, so the wait
  // changes from 1010 ms to 2 * 20 + 50 = 90 ms.
  camera.frame_time_us = [](const CCameraBase&) { return int64_t{20000}; };
  script(Kind::short_by, 1, 100);
  logged_video(camera, 3);
  EXPECT_NE(log.find("[WorkingFunc]: get len:0xb9c drop:1  frametime:20000us waittime:90ms\n"), std::string::npos)
      << log;
}

// The worker has to give up after one attempt and end by itself: `logged_snap()` does not stop it,
// so a worker that kept trying would fail there.
TEST_F(Ktr_Class_Worker_Test, ASequenceThatCannotSynchroniseEndsTheWorker) {
  CCameraSimFrameModel& camera = small();
  camera.sync_fails = true;
  ASSERT_TRUE(camera.SetExp(2000000, false));
  logged_snap(camera);
  EXPECT_EQ(camera.long_exposures.load(), 1);
  EXPECT_EQ(camera.iExpStatus.load(), KTC_EXP_FAILED);
  EXPECT_NE(log.find("[WorkingFunc]: working thread exit!\n"), std::string::npos);
}

// The mode is dropped once the first transfer is over. One long exposure is therefore counted
// although four frames are begun, and the flag is off at the end.
TEST_F(Ktr_Class_Worker_Test, AClassThatLeavesLongExposureModeDoesSoAfterItsTransfer) {
  CCameraSimFrameModel& camera = small();
  camera.leaves_long_mode = true;
  ASSERT_TRUE(camera.SetExp(1000000, false));
  logged_video(camera, 4);
  EXPECT_EQ(camera.long_exposures.load(), 1) << "one long exposure, then frames";
  EXPECT_FALSE(camera.bLongExpMode);
}

TEST_F(Ktr_Class_Worker_Test, EveryThreadEndsWhenTheCameraIsUnpluggedWhileStreaming) {
  CCameraSimFrameModel& camera = small();
  // Set before the capture starts, so that there is a second thread whose end can be checked; the
  // ASSERT below makes sure that it runs.
  camera.bAutoExp = true;  // the gain/exposure thread runs too
  ASSERT_TRUE(camera.StartCapture(false));
  ASSERT_TRUE(eventually([&] { return device->frames_begun.load() >= 3; }));
  ASSERT_TRUE(camera.thrGainExp.IsRunning());
  bus.unplug(*device);
  // Real time, not the virtual clock: it lets the threads meet the missing device before the
  // close. `CloseCamera` is called without a `StopCapture`, so closing has to end whatever still
  // runs.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  camera.CloseCamera();
  EXPECT_FALSE(camera.thrWorking.IsRunning());
  EXPECT_FALSE(camera.thrGainExp.IsRunning());
  EXPECT_FALSE(camera.pCirBuff->IsFillerRunning());
  // Transfers lost to the unplugging are not counted as dropped frames.
  EXPECT_EQ(camera.iDroppedFrames.load(), 0);
}

}  // namespace
