// The ZUR335 capture worker over the simulated stream on the virtual clock: frames delivered
// with their markers mended, rejected frames and their logs, the reset after the fourth
// empty receive, the DDR reloads of a long exposure, the bandwidth step-down, single
// exposures and their time limit, host-timed long exposures with their pulses and their early
// ends, the end of a capture, a new frame size during a capture, and the frame the automatic
// steps measure.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "Ktr_Zur335_Test.h"
#include "support/Log_Capture.h"

namespace {

using Sim::SimKtrCamera;

using Bytes = std::vector<uint8_t>;
using Injection = Sim::SimKtrCamera::Frame_Injection;
using Kind = Injection::Kind;

// Feeds scripted frames from a simulated camera to the driver's capture thread and checks the
// results: delivered bytes, exposure status, log lines and the register traffic kept in a journal.
// The helpers queue frames on `device`, start a capture and wait on the number of frames the
// camera has begun, since a later frame having begun means the worker is through with the earlier
// ones. Time is virtual, so a test that has to act in the middle of an exposure holds the clock
// inside a callback until its own thread has acted. The derived fixtures add single and long
// exposures on the same members.
class Ktr_Zur335_Worker_Test : public Ktr_Zur335_Test {
 protected:
  static constexpr int kW = 64, kH = 48;

  // A camera at a 64 x 48 window of RAW8 or RAW16; frames of 3072 bytes (6144 in 16 bits).
  template <typename Model>
  void small_window(Model& camera, int type = 0) {
    camera.bRawOutput = true;
    // A failed assertion leaves just this helper, so small_mc would still return the camera and
    // the test would run on, though marked as failed.
    ASSERT_TRUE(camera.SetResolution(kW, kH, 1, type));
  }

  void script(Kind kind, int times = 1, int bytes = 0) {
    // Entries go to the back, so successive calls build one sequence: two empties, one short frame
    // and three empties make six frames. Once the script is used up the camera sends good frames.
    for (int i = 0; i < times; ++i) device->frame_script.push_back({kind, bytes, 0});
  }

  // A ZUR335MC at the small window of `type`, its camera sending a frame every `interval_ms`.
  CCameraS335MC& small_mc(unsigned int interval_ms, int type = 0) {
    // The interval places frames in virtual time: at 400 ms, each scripted short frame is one drop
    // every 400 ms. The bandwidth and retry tests rest on this.
    plug(kMC).frame_interval_ms = interval_ms;
    CCameraS335MC& camera = make_mc();
    small_window(camera, type);
    return camera;
  }

  // Waits until the camera has begun `frames` frames (the worker has dealt with the ones
  // before), then stops the capture.
  void run_until(CCameraBase& camera, int frames) {
    // Begun frames are counted rather than delivered ones, so the wait also works when frames are
    // dropped or empty. Callers ask for at least one frame more than they scripted, so that the
    // last scripted one has been dealt with too.
    ASSERT_TRUE(eventually([&] { return device->frames_begun.load() >= frames; }));
    camera.StopCapture();
  }

  // Video until the camera has begun `frames` frames, with what was logged meanwhile in `log`.
  void logged_video(CCameraBase& camera, int frames) {
    // Opened before the start and taken after the stop, so that the worker's first and last lines
    // are both in the text.
    Dbg_Capture capture;
    ASSERT_TRUE(camera.StartCapture(false));
    run_until(camera, frames);
    log = capture.take();
  }

  // Replaced by each logged run, so a test with several cases has to check it before the next case
  // begins.
  std::string log;
};

TEST_F(Ktr_Zur335_Worker_Test, FramesArriveWithTheirMarkersMended) {
  for (const int type : {0, 4}) {
    SCOPED_TRACE(type == 0 ? "RAW8" : "RAW16");
    CCameraS335MC& camera = small_mc(10, type);
    const int bytes = kW * kH * (type == 4 ? 2 : 1);
    ASSERT_TRUE(camera.StartCapture(false));
    Bytes frame(static_cast<size_t>(bytes));
    for (int k = 0; k < 3; ++k) {
      ASSERT_TRUE(camera.GetImage(frame.data(), bytes, 5000));
      // Which frames reach the reader is not fixed, so the expected one is rebuilt from the
      // counter found in the delivered data. The last argument is the row length in bytes, 64 in
      // RAW8 and 128 in RAW16.
      EXPECT_EQ(frame, SimKtrCamera::mended_frame(SimKtrCamera::counter_of(frame.data()), bytes, kW * (type == 4 ? 2 : 1)));
    }
    camera.StopCapture();
    EXPECT_EQ(camera.iExpStatus.load(), KTC_EXP_FAILED);  // a stopped video ends so
    EXPECT_EQ(camera.iDroppedFrames.load(), 0);
    EXPECT_FALSE(camera.thrGainExp.IsRunning());
  }
}

TEST_F(Ktr_Zur335_Worker_Test, RejectedFramesAreLoggedAndDropped) {
  struct Case {
    const char* name;
    Kind kind;
    int bytes;
    std::vector<std::string> lines;
  };
  // After one good frame, whose markers the worker clears in its buffer.
  const Case cases[] = {
      {"counters differ", Kind::counter_mismatch, 0,
       {"[InsertBuff]: Count Addrcount0= 02, Addrcount1=03", "head:0x5a7e COUNT:2 tail:0x3cf0 count:3"}},
      {"wrong head", Kind::bad_head, 0, {"head:0x1111 COUNT:2 tail:0x3cf0 count:2"}},
      {"wrong tail", Kind::bad_tail, 0, {"head:0x5a7e COUNT:2 tail:0x2222 count:2"}},
      {"512 bytes short: taken as whole, its end stale", Kind::short_by, 512,
       {"[startAsyncXfer]: +512", "head:0x5a7e COUNT:2 tail:0x0 count:0"}},
      {"short", Kind::short_by, 100, {"get len:0xb9c drop:1  frametime:16430us waittime:82ms"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCameraS335MC& camera = small_mc(10);
    // The good frame goes first so that the bad one has counter 2 and, in the 512-byte case, ends
    // on the zeros left by the clearing: tail 0x0, count 0. In the last case 3072 - 100 = 2972
    // bytes arrive, which is the 0xb9c of the log.
    script(Kind::plain);
    script(c.kind, 1, c.bytes);
    logged_video(camera, 4);
    for (const std::string& line : c.lines) EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_NE(log.find("[WorkingFunc]: drop frames:1\n"), std::string::npos) << log;
  }
}

TEST_F(Ktr_Zur335_Worker_Test, TheFourthEmptyReceiveResetsTheStreamGoodFramesBetweenOrNot) {
  CCameraS335MC& camera = small_mc(10);
  // The empties count 1 and 2, then 3 and 4 after the good frame, which does not clear the count.
  // The fifth scripted entry is therefore the one that brings the reset.
  for (const Kind k : {Kind::empty, Kind::empty, Kind::plain, Kind::empty, Kind::empty}) script(k);
  const uint64_t mark = journal_mark();
  logged_video(camera, 7);
  for (int n = 1; n <= 4; ++n)
    EXPECT_EQ(count_of(log, "nothing get count:" + std::to_string(n) + "\n"), 1u) << n << "\n" << log;
  EXPECT_EQ(count_of(log, "[WorkingFunc]: no frame more than 5, reset!\n"), 1u);
  EXPECT_EQ(device->resets, 2);  // the worker's start and the reset
  // The restart of the stream after the reset, as the camera heard it.
  const Journal restart = {Nap(100), FRead(0), F(0, 0x30), S8(0x3000, 1), Cmd(0xAA), Nap(10), Cmd(0xA9),
                           S8(0x3004, 0), S8(0x3000, 0), Nap(30), FRead(0), F(0, 0x20)};
  EXPECT_NE(find_run(since(mark), restart), std::string::npos) << testing::PrintToString(since(mark));
}

TEST_F(Ktr_Zur335_Worker_Test, AShortFrameBetweenEmptyReceivesStartsTheirCountAgain) {
  CCameraS335MC& camera = small_mc(10);
  // These count 1 and 2, the short frame clears the count, and the last three give 1, 2 and 3.
  // Without the clearing, five empties would reach four and add a second reset to the one at the
  // worker's start.
  script(Kind::empty, 2);
  script(Kind::short_by, 1, 100);
  script(Kind::empty, 3);
  logged_video(camera, 8);
  EXPECT_EQ(count_of(log, "nothing get count:3\n"), 1u) << log;
  EXPECT_EQ(count_of(log, "nothing get count:4\n"), 0u);
  EXPECT_EQ(device->resets, 1);
}

class Ktr_Zur335_Reload_Test : public Ktr_Zur335_Worker_Test {
 protected:
  // A single long exposure of the Pro (which has the DDR buffer), run to its end.
  void snap(CCameraS335MC_Pro& camera) {
    small_window(camera);
    // 1,000,500 us is just over a second, enough to take the long-exposure path. No StopCapture
    // follows: the worker ends the capture by itself, whether the exposure succeeds or fails.
    ASSERT_TRUE(camera.SetExp(1000500, false));
    Dbg_Capture capture;
    ASSERT_TRUE(camera.StartCapture(true));
    ASSERT_TRUE(eventually([&] { return !camera.IsCapturing(); }));
    log = capture.take();
  }
};

TEST_F(Ktr_Zur335_Reload_Test, ThreeReloadsAtMostThenTheCableIsBlamed) {
  CCameraS335MC_Pro& camera = make_pro();
  // Four short entries serve the exposure's own frame and its three resends. The buffer status is
  // read after each of the four deliveries, but the last one finds the reloads used up, hence 4
  // status lines against 3 reload lines.
  script(Kind::short_by, 4, 100);
  snap(camera);
  EXPECT_EQ(device->ddr_resends, 3);
  EXPECT_EQ(count_of(log, "[WorkingFunc]: Buffer status:5\n"), 4u) << log;
  EXPECT_EQ(count_of(log, "[WorkingFunc]: Reload long exp data.\n"), 3u);
  EXPECT_EQ(count_of(log, "[WorkingFunc]: USB cable has an exception, reload failed!\n"), 1u);
  EXPECT_NE(log.find("[WorkingFunc]: snap Exp: EXP_FAILED:1\n"), std::string::npos) << log;
  EXPECT_EQ(camera.iExpStatus.load(), KTC_EXP_FAILED);
}

TEST_F(Ktr_Zur335_Reload_Test, AFrameTheBufferDoesNotHoldIsNotReloaded) {
  // The status then reads 1 instead of the 5 seen when the frame is held, and the worker fails the
  // exposure without asking for a resend.
  plug(kPro).ddr_frame_valid = false;
  CCameraS335MC_Pro& camera = make_pro();
  script(Kind::short_by, 1, 100);
  snap(camera);
  EXPECT_EQ(device->ddr_resends, 0);
  EXPECT_NE(log.find("[WorkingFunc]: Buffer status:1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[WorkingFunc]: Data in cache is invalid, could not reload!\n"), std::string::npos);
  EXPECT_EQ(camera.iExpStatus.load(), KTC_EXP_FAILED);
}

TEST_F(Ktr_Zur335_Reload_Test, AReloadedFrameIsTheExposure) {
  CCameraS335MC_Pro& camera = make_pro();
  // The single short entry spoils the first delivery alone, so the resend arrives whole. A frame
  // recovered this way does not count as dropped.
  script(Kind::short_by, 1, 100);
  snap(camera);
  EXPECT_EQ(device->ddr_resends, 1);
  EXPECT_NE(log.find("[WorkingFunc]: snap: EXP_SUCCESS\n"), std::string::npos) << log;
  EXPECT_EQ(camera.iExpStatus.load(), KTC_EXP_SUCCESS);
  EXPECT_EQ(camera.iDroppedFrames.load(), 0);
  Bytes frame(kW * kH);
  ASSERT_TRUE(camera.GetImage(frame.data(), kW * kH, 1000));
  EXPECT_EQ(SimKtrCamera::counter_of(frame.data()), 1) << "the first frame, sent again";
  EXPECT_EQ(frame, SimKtrCamera::mended_frame(1, kW * kH, kW));
}

TEST_F(Ktr_Zur335_Worker_Test, CloseDropsLowerTheBandwidthInTheFirstTwentySecondsOnly) {
  CCameraS335MC& camera = small_mc(400);
  ASSERT_EQ(camera.iBandwidthPerc, 100);
  ASSERT_TRUE(camera.bAutoBandwidth);
  script(Kind::short_by, 60, 100);  // a drop every 400 ms
  // The drops are judged at 1280, 2480 and so on up to 1280 + 15 x 1200 = 19,280 ms; the next
  // time, 20,480 ms, is past the limit, which gives 16 lines. Fifteen steps of 4 take 100 down to
  // 40, and the sixteenth leaves it there.
  logged_video(camera, 61);
  // Every third drop, 1.2 s after the one before, until 20 s have passed: 96, 92, ... 40, 40.
  EXPECT_EQ(count_of(log, "[WorkingFunc]: time from start:"), 16u) << log;
  EXPECT_NE(log.find("time from start:1280   time_delta:1280 \n"), std::string::npos) << log;
  // The first interval is 1280 ms, measured from the start, so just the other fifteen show 1200.
  EXPECT_EQ(count_of(log, "[WorkingFunc]: BAD delta time:1200 pkg:"), 15u);
  EXPECT_EQ(camera.iBandwidthPerc, 40);
  EXPECT_EQ(count_of(log, "[WorkingFunc]: try lowing pkg!!\n"), 1u);
}

TEST_F(Ktr_Zur335_Worker_Test, DropsFarApartOnlyLog) {
  CCameraS335MC& camera = small_mc(2000);
  // Nine drops make three groups of three, about 6 s apart, and the search for "time:6" leaves the
  // exact milliseconds open. The groups end near 6, 12 and 18 s, all within the first 20 s, so it
  // is the spacing that keeps the bandwidth at 100.
  script(Kind::short_by, 9, 100);
  logged_video(camera, 10);
  EXPECT_EQ(count_of(log, "time from start:"), 0u) << log;
  EXPECT_EQ(count_of(log, "[WorkingFunc]: BAD delta time:6"), 3u);
  EXPECT_EQ(camera.iBandwidthPerc, 100);
}

TEST_F(Ktr_Zur335_Worker_Test, ASingleExposureIsRetriedForItsFirstSecond) {
  struct Case {
    const char* name;
    std::vector<Kind> frames;
    int status;
    std::string line;
  };
  const Case cases[] = {
      {"a second attempt succeeds", {Kind::short_by, Kind::plain}, KTC_EXP_SUCCESS, "snap: EXP_SUCCESS\n"},
      {"attempts until 1.2 s, then it fails", std::vector<Kind>(6, Kind::short_by), KTC_EXP_FAILED,
       "snap Exp: EXP_FAILED:4\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCameraS335MC& camera = small_mc(300);
    ASSERT_TRUE(camera.SetFPSPerc(100, false));  // every attempt counts: no bandwidth step
    // Attempts end near 300, 600, 900 and 1200 ms. The first three are within the second and are
    // retried, the fourth is past it and fails the exposure. Six short entries are queued so that
    // the script cannot run out and let a good frame through.
    for (const Kind k : c.frames) script(k, 1, 100);
    {
      Dbg_Capture capture;
      ASSERT_TRUE(camera.StartCapture(true));
      ASSERT_TRUE(eventually([&] { return !camera.IsCapturing(); }));
      log = capture.take();
    }
    EXPECT_NE(log.find("[WorkingFunc]: " + c.line), std::string::npos) << log;
    EXPECT_EQ(camera.iExpStatus.load(), c.status);
    EXPECT_FALSE(camera.thrGainExp.IsRunning()) << "single exposures take no automatic steps";
  }
}

// Long exposures timed by the host, with the journal marked at their start so that a test sees the
// sleeps and register writes of its own exposure.
class Ktr_Zur335_Long_Exposure_Test : public Ktr_Zur335_Worker_Test {
 protected:
  // The wait sleeps 10 ms at a time, so the number of these sleeps tells how far it got; a full 5
  // s exposure has 479 in a row.
  int polls_in(const Journal& j) const {
    const Journal naps = only(j, Journal_Entry::Kind::sleep);
    return static_cast<int>(std::count(naps.begin(), naps.end(), Nap(10)));
  }

  void start(CCameraS335MC& camera, int64_t exposure) {
    small_window(camera);
    ASSERT_TRUE(camera.SetExp(exposure, false));
    // Marked after the window and exposure are set, which keeps their register writes out of the
    // journal under test.
    mark = journal_mark();
    ASSERT_TRUE(camera.StartCapture(true));
  }

  uint64_t mark = 0;
};

TEST_F(Ktr_Zur335_Long_Exposure_Test, OneSleepJustAboveASecondPollsAboveThat) {
  struct Case {
    int64_t exposure;
    Journal expected;
  };
  // The 800 ms sleep and the two of 100 ms make up the 1,000 ms. Bit 0 of register 11 is set
  // before the wait and cleared last.
  Journal one_sleep = {Nap(25), FRead(11), F(11, 0x01), Nap(800), FRead(25), F(25, 0x00),
                       Nap(100), Nap(100), FRead(11), F(11, 0x01), FRead(11), F(11, 0x00)};
  Journal polled = {Nap(25), FRead(11), F(11, 0x01)};
  for (int poll = 0; poll < 479; ++poll) {  // until 4,775 ms have passed
    // Sixty polls are 600 ms, after which register 25 goes to 1; eighty are 800 ms, after which
    // register 11 gains bit 0x10. Each write comes before that poll's sleep. At the end register
    // 25 is cleared first, then register 11 goes from 0x11 through 0x01 to 0x00.
    if (poll == 60) polled.insert(polled.end(), {FRead(25), F(25, 0x01)});
    if (poll == 80) polled.insert(polled.end(), {FRead(11), F(11, 0x11)});
    polled.push_back(Nap(10));
  }
  polled.insert(polled.end(), {FRead(25), F(25, 0x00), Nap(100), Nap(100), FRead(11), F(11, 0x01), FRead(11), F(11, 0x00)});
  for (const Case& c : {Case{1000500, one_sleep}, Case{5000000, polled}}) {
    SCOPED_TRACE(c.exposure);
    plug(kMC);
    CCameraS335MC& camera = make_mc();
    {
      Dbg_Capture capture;
      start(camera, c.exposure);
      ASSERT_TRUE(eventually([&] { return !camera.IsCapturing(); }));
      log = capture.take();
    }
    EXPECT_EQ(camera.iExpStatus.load(), KTC_EXP_SUCCESS);
    const Journal j = since(mark);
    EXPECT_NE(find_run(j, c.expected), std::string::npos) << testing::PrintToString(j);
    const int ms = static_cast<int>(c.exposure / 1000);
    EXPECT_NE(log.find("[WorkingFunc]: Begin long exp " + std::to_string(ms) + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[WorkingFunc]: Long exp:Get one Frame " + std::to_string(ms) + "\n"), std::string::npos);
  }
}

TEST_F(Ktr_Zur335_Long_Exposure_Test, AStopEndsTheWait) {
  CCameraS335MC& camera = make_mc();
  std::atomic<bool> stop_asked{false};
  // The callback holds virtual time 2 s on until StopCapture has cleared the run flag. Without
  // this hold the worker could sleep through the rest of the exposure before the test's thread,
  // running in real time, got to the stop.
  clock.at(clock.now() + 2000, [&] {
    device->silent = true;  // nothing comes after the stop
    stop_asked = true;
    while (camera.thrWorking.RunFlag()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  start(camera, 5000000);
  ASSERT_TRUE(eventually([&] { return stop_asked.load(); }));
  camera.StopCapture();
  const Journal j = since(mark);
  EXPECT_LT(polls_in(j), 479);
  // More than 60 polls means register 25 had already been raised, so the release checked below
  // undoes a pulse that was under way.
  EXPECT_GT(polls_in(j), 60);
  // The pulses and the trigger are released all the same.
  EXPECT_NE(find_run(j, {FRead(25), F(25, 0x00), Nap(100), Nap(100), FRead(11), F(11, 0x01), FRead(11), F(11, 0x00)}),
            std::string::npos)
      << testing::PrintToString(j);
  EXPECT_EQ(camera.iExpStatus.load(), KTC_EXP_FAILED);
}

TEST_F(Ktr_Zur335_Long_Exposure_Test, ANewExposureEndsTheWait) {
  CCameraS335MC& camera = make_mc();
  std::atomic<bool> change_asked{false};
  // Virtual time stands still here until the new exposure is stored, so the worker resumes its
  // wait with 2,000,000 us in place. Unlike a stop, this shortens the exposure and still ends in
  // success.
  clock.at(clock.now() + 1500, [&] {
    change_asked = true;
    while (camera.lExpTimeUs.load() == 5000000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  start(camera, 5000000);
  ASSERT_TRUE(eventually([&] { return change_asked.load(); }));
  {
    std::scoped_lock lock(camera.csCamera);  // as the API sets it
    ASSERT_TRUE(camera.SetExp(2000000, false));
  }
  ASSERT_TRUE(eventually([&] { return !camera.IsCapturing(); }));
  EXPECT_LT(polls_in(since(mark)), 479);
  EXPECT_EQ(camera.iExpStatus.load(), KTC_EXP_SUCCESS);
}

TEST_F(Ktr_Zur335_Worker_Test, ANewFrameSizeRestartsTheCapture) {
  CCameraS335MC& camera = small_mc(10);
  {
    Dbg_Capture capture;
    ASSERT_TRUE(camera.StartCapture(false));
    Bytes frame(kW * kH);
    ASSERT_TRUE(camera.GetImage(frame.data(), kW * kH, 5000));
    {
      std::scoped_lock lock(camera.csCamera);
      // The new frame has 24,576 bytes in rows of 256, eight times the old size. The log must show
      // two workers in all, one for each size; the SetStartPos further down must not add a third.
      ASSERT_TRUE(camera.SetResolution(128, 96, 1, 4));
    }
    EXPECT_TRUE(camera.IsCapturing());
    Bytes wide(128 * 96 * 2);
    ASSERT_TRUE(camera.GetImage(wide.data(), static_cast<int>(wide.size()), 5000));
    EXPECT_EQ(wide, SimKtrCamera::mended_frame(SimKtrCamera::counter_of(wide.data()), 128 * 96 * 2, 256));
    {
      std::scoped_lock lock(camera.csCamera);
      ASSERT_TRUE(camera.SetStartPos(0, 0));  // the same size: the capture goes on
    }
    camera.StopCapture();
    log = capture.take();
  }
  EXPECT_EQ(count_of(log, "[WorkingFunc]: working thread begin!\n"), 2u) << log;
  EXPECT_EQ(count_of(log, "[WorkingFunc]: working thread exit!\n"), 2u);
}

TEST_F(Ktr_Zur335_Worker_Test, TheAutomaticStepsMeasureACopyOfAnAcceptedFrame) {
  CCameraS335MC& camera = small_mc(10);
  camera.bAutoWB = true;  // on, with fast frames: the gain/exposure thread's to measure
  // Zeroed first, so that a frame found here afterwards must come from this capture.
  std::fill_n(camera.pImgBuf2.get(), kW * kH, uint8_t{0});
  ASSERT_TRUE(camera.StartCapture(false));
  run_until(camera, 10);
  const Bytes copy(camera.pImgBuf2.get(), camera.pImgBuf2.get() + kW * kH);
  // A whole frame as the camera sent it, markers and all.
  Bytes sent(kW * kH);
  const int c = SimKtrCamera::counter_of(copy.data());
  for (int i = 0; i < kW * kH; ++i) sent[static_cast<size_t>(i)] = SimKtrCamera::frame_byte(static_cast<uint16_t>(c), i, kW * kH);
  // The four bytes at either end hold a marker and a counter and are left out here; the markers
  // are checked next, low byte first. Finding them intact shows that the copy was taken before the
  // worker mended the frame.
  EXPECT_EQ(Bytes(copy.begin() + 4, copy.end() - 4), Bytes(sent.begin() + 4, sent.end() - 4));
  EXPECT_EQ(copy[0] | copy[1] << 8, 0x5A7E);
  EXPECT_EQ(copy[kW * kH - 2] | copy[kW * kH - 1] << 8, 0x3CF0);
}

}  // namespace
