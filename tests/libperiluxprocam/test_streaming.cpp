// Streaming of the camera handle over the simulated camera with the real camera threads: the
// push forms with their frame information and bitmap header, pull mode with its event, its
// checks of bits and row pitch and its conversions, pausing, restarts, stops and the camera
// unplugged in the middle of a stream.

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "Zelcam_Test_Support.h"
#include "libperiluxprocam/Image_Pipeline.h"
#include "libperiluxprocam/PLHlperBase.h"
#include "support/Test_Home.h"

namespace {

constexpr uint16_t kModes = 0x1162;  // ZelModel14: 1280 x 960 and 640 x 480, colour
constexpr uint32_t kW = 640, kH = 480;

// What the camera threads hand over, kept under a lock; a wait fails only past the hang guard.
struct Recorder {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<ZelcamFrameInfoV2> frames;
  std::vector<BITMAPINFOHEADER> headers;
  std::vector<unsigned> events;
  int null_frames = 0;

  bool wait_for(const std::function<bool()>& done) {
    std::unique_lock l(lock);
    return changed.wait_for(l, kHangGuard, done);
  }
  size_t frame_count() {
    std::scoped_lock l(lock);
    return frames.size() + headers.size();
  }
};

void on_v2(const void* data, const ZelcamFrameInfoV2* info, int, void* ctx) {
  auto* r = static_cast<Recorder*>(ctx);
  {
    std::scoped_lock l(r->lock);
    if (!data || !info)
      ++r->null_frames;
    else
      r->frames.push_back(*info);
  }
  r->changed.notify_all();
}

void on_v1(const void* data, const BITMAPINFOHEADER* header, int, void* ctx) {
  auto* r = static_cast<Recorder*>(ctx);
  {
    std::scoped_lock l(r->lock);
    if (!data || !header)
      ++r->null_frames;
    else
      r->headers.push_back(*header);
  }
  r->changed.notify_all();
}

void on_event(unsigned event, void* ctx) {
  auto* r = static_cast<Recorder*>(ctx);
  {
    std::scoped_lock l(r->lock);
    r->events.push_back(event);
  }
  r->changed.notify_all();
}

class Zelcam_Streaming : public Zelcam_Camera_Test {
 protected:
  // A camera at its 640 x 480 resolution whose simulated twin sends frames of that size.
  Open_Camera streaming_camera() {
    Open_Camera cam = open_camera(kModes, false);
    EXPECT_EQ(Zelcam_put_eSize(cam.h, 1), S_OK);
    cam.sim->frame_bytes = kW * kH + 4;  // the samples and the trailer of this sensor
    cam.sim->streaming = true;
    return cam;
  }
};

}  // namespace

TEST_F(Zelcam_Streaming, push_frames_arrive_whole_and_in_order) {
  Open_Camera cam = streaming_camera();
  Recorder rec;
  ASSERT_EQ(Zelcam_StartPushModeV2(cam.h, on_v2, &rec), S_OK);
  EXPECT_EQ(Zelcam_StartPushModeV2(cam.h, on_v2, &rec), E_UNEXPECTED);  // already streaming
  ASSERT_TRUE(rec.wait_for([&] { return rec.frames.size() >= 3; }));
  EXPECT_NE(cam.handle->thread_ids[0], 0u);
  EXPECT_NE(cam.handle->thread_ids[1], 0u);
  EXPECT_EQ(Zelcam_Stop(cam.h), S_OK);
  EXPECT_EQ(cam.handle->thread_ids[0], 0u);
  EXPECT_EQ(cam.handle->thread_ids[1], 0u);
  const size_t after_stop = rec.frame_count();
  for (const ZelcamFrameInfoV2& f : rec.frames) {
    EXPECT_EQ(f.width, kW);
    EXPECT_EQ(f.height, kH);
  }
  EXPECT_EQ(rec.null_frames, 0);
  EXPECT_GE(cam.sim->frames_completed, after_stop);
  EXPECT_GE(cam.handle->processed_counter.load(), after_stop);
  unsigned frames = 0, ms = 0, total = 0;
  EXPECT_EQ(Zelcam_get_FrameRate(cam.h, &frames, &ms, &total), S_OK);
  EXPECT_GE(total, after_stop);

  // A second start after the stop streams again; no frame arrives after a stop.
  Recorder again;
  ASSERT_EQ(Zelcam_StartPushMode(cam.h, on_v1, &again), S_OK);
  ASSERT_TRUE(again.wait_for([&] { return again.headers.size() >= 2; }));
  Zelcam_Stop(cam.h);
  const size_t stopped = again.frame_count();
  EXPECT_EQ(rec.frame_count(), after_stop);
  const BITMAPINFOHEADER& h = again.headers.front();
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biPlanes, 1);
  EXPECT_EQ(h.biWidth, static_cast<int32_t>(kW));
  EXPECT_EQ(h.biHeight, static_cast<int32_t>(kH));
  EXPECT_EQ(h.biBitCount, 24);
  EXPECT_EQ(h.biCompression, 0u);
  EXPECT_EQ(h.biSizeImage, kW * 3 * kH);
  EXPECT_EQ(again.frame_count(), stopped);
}

TEST_F(Zelcam_Streaming, pull_mode_queues_frames_and_checks_each_pull) {
  Open_Camera cam = streaming_camera();
  Recorder rec;
  ASSERT_EQ(Zelcam_StartPullModeWithCallback(cam.h, on_event, &rec), S_OK);
  ASSERT_TRUE(rec.wait_for([&] { return !rec.events.empty(); }));
  EXPECT_EQ(rec.events.front(), 4u);
  // A second frame queued before the pause, for the grey pull below: none arrives after it.
  ASSERT_TRUE(rec.wait_for([&] { return rec.events.size() >= 2; }));
  Zelcam_Pause(cam.h, 1);  // nothing new while the queue is read

  ZelcamFrameInfoV2 info{};
  EXPECT_EQ(Zelcam_PullImageV2(cam.h, nullptr, 24, &info), S_OK);  // a look leaves it queued
  EXPECT_EQ(info.width, kW);
  std::vector<uint8_t> image(size_t{kW} * kH * 4 + 64);
  // Bits that the output does not have, and a pitch below a row, take nothing.
  EXPECT_EQ(Zelcam_PullImageV2(cam.h, image.data(), 48, &info), E_INVALIDARG);
  EXPECT_EQ(Zelcam_PullImageWithRowPitchV2(cam.h, image.data(), 24, kW * 3 - 1, &info),
            E_OUTOFMEMORY);
  EXPECT_EQ(Zelcam_PullImageWithRowPitchV2(cam.h, image.data(), 24, -1, &info), E_OUTOFMEMORY);
  EXPECT_EQ(Zelcam_PullImageV2(cam.h, nullptr, 24, &info), S_OK);
  info = {};
  ASSERT_EQ(Zelcam_PullImageV2(cam.h, image.data(), 24, &info), S_OK);
  EXPECT_EQ(info.width, kW);
  EXPECT_EQ(info.height, kH);
  // The grey form and a wider pitch, on the second frame.
  ASSERT_EQ(Zelcam_PullImageV2(cam.h, nullptr, 8, &info), S_OK);
  std::fill(image.begin(), image.end(), 0xEE);
  ASSERT_EQ(Zelcam_PullImageWithRowPitchV2(cam.h, image.data(), 8, kW + 16, &info), S_OK);
  EXPECT_EQ(image[kW + 8], 0xEE);  // the gap between rows is left alone
  EXPECT_EQ(Zelcam_Flush(cam.h), S_OK);
  EXPECT_EQ(Zelcam_PullImageV2(cam.h, nullptr, 24, &info), E_FAIL);  // flushed
  Zelcam_Stop(cam.h);
  EXPECT_EQ(Zelcam_PullImageV2(cam.h, nullptr, 24, &info), E_FAIL);
}

TEST_F(Zelcam_Streaming, settings_that_restart_the_stream_and_pausing) {
  Open_Camera cam = streaming_camera();
  Recorder rec;
  ASSERT_EQ(Zelcam_StartPushModeV2(cam.h, on_v2, &rec), S_OK);
  ASSERT_TRUE(rec.wait_for([&] { return rec.frames.size() >= 1; }));
  // A quarter turn while streaming restarts the stream, which goes on with turned frames.
  ASSERT_EQ(Zelcam_put_Option(cam.h, 24, 90), S_OK);
  ASSERT_TRUE(rec.wait_for([&] { return !rec.frames.empty() && rec.frames.back().width == kH; }));
  EXPECT_EQ(cam.handle->thread_ids[1].load() != 0, true);
  {
    std::scoped_lock l(rec.lock);
    EXPECT_EQ(rec.frames.back().height, kW);
  }
  // Byte order restarts it too.
  EXPECT_EQ(Zelcam_put_Option(cam.h, 42, 1), S_OK);
  const size_t before = rec.frame_count();
  ASSERT_TRUE(rec.wait_for([&] { return rec.frames.size() >= before + 1; }));
  EXPECT_EQ(Zelcam_Pause(cam.h, 1), S_OK);
  EXPECT_EQ(Zelcam_Pause(cam.h, 0), S_OK);
  EXPECT_EQ(Zelcam_put_Option(cam.h, 4, 1), E_UNEXPECTED);  // refused while streaming
  Zelcam_Stop(cam.h);
  EXPECT_FALSE(cam.handle->streaming);
}

struct Inside_Callback {
  ZelcamT* h = nullptr;
  Recorder rec;
  std::vector<HRESULT> results;
};

void restart_from_callback(const void* data, const ZelcamFrameInfoV2*, int, void* ctx) {
  auto* in = static_cast<Inside_Callback*>(ctx);
  if (!data) return;
  const HRESULT trigger = Zelcam_put_Option(in->h, 11, 1);
  const HRESULT roi = Zelcam_put_Roi(in->h, 0, 0, 64, 64);
  {
    std::scoped_lock l(in->rec.lock);
    in->results.push_back(trigger);
    in->results.push_back(roi);
  }
  in->rec.changed.notify_all();
}

TEST_F(Zelcam_Streaming, a_restart_from_inside_a_frame_callback_is_refused) {
  Open_Camera cam = streaming_camera();
  Inside_Callback in;
  in.h = cam.h;
  ASSERT_EQ(Zelcam_StartPushModeV2(cam.h, restart_from_callback, &in), S_OK);
  ASSERT_TRUE(in.rec.wait_for([&] { return in.results.size() >= 2; }));
  Zelcam_Stop(cam.h);
  EXPECT_EQ(in.results[0], static_cast<HRESULT>(0x8001010Eu));
  EXPECT_EQ(in.results[1], static_cast<HRESULT>(0x8001010Eu));
  EXPECT_TRUE(cam.usb->GetRequestedRoi().whole());  // nothing changed
}

TEST_F(Zelcam_Streaming, an_unplugged_camera_ends_the_stream_with_its_event) {
  Open_Camera cam = streaming_camera();
  cam.sim->unplug_after_blocks = 3;
  Recorder rec;
  ASSERT_EQ(Zelcam_StartPushModeV3(cam.h, on_v2, &rec, on_event, &rec), S_OK);
  ASSERT_TRUE(rec.wait_for([&] { return !rec.events.empty(); }));
  EXPECT_EQ(rec.events.back(), 129u);
  EXPECT_EQ(rec.null_frames, 1);  // the data callback hears of the end once
  EXPECT_TRUE(cam.handle->streaming);  // until the caller stops it
  Zelcam_Stop(cam.h);
  EXPECT_FALSE(cam.handle->streaming);
}

namespace {

// Frames with their still flag, for the snap tests.
struct Still_Recorder {
  Recorder rec;
  std::vector<int> still_flags;
};

void on_v2_still(const void* data, const ZelcamFrameInfoV2* info, int still, void* ctx) {
  auto* r = static_cast<Still_Recorder*>(ctx);
  {
    std::scoped_lock l(r->rec.lock);
    if (data && info) {
      r->rec.frames.push_back(*info);
      r->still_flags.push_back(still);
    }
  }
  r->rec.changed.notify_all();
}

}  // namespace

TEST_F(Zelcam_Streaming, snaps_are_refused_where_they_cannot_be_served) {
  Open_Camera cam = streaming_camera();
  EXPECT_EQ(Zelcam_Snap(cam.h, 1), E_UNEXPECTED);  // not streaming
  Recorder rec;
  ASSERT_EQ(Zelcam_StartPushModeV2(cam.h, on_v2, &rec), S_OK);
  struct Row {
    unsigned index, count;
    HRESULT expected;
  };
  const Row rows[] = {
      {1, 0, E_INVALIDARG},  // nothing asked for
      {0, 1, E_NOTIMPL},     // another resolution on a model without still resolutions
      {0xFFFFFFFFu, 1, E_NOTIMPL},  // the still resolution (0) is not the preview one
  };
  for (const Row& r : rows)
    EXPECT_EQ(Zelcam_SnapN(cam.h, r.index, r.count), r.expected) << r.index << " " << r.count;
  cam.usb->set_trigger_mode(1, 0);
  EXPECT_EQ(Zelcam_Snap(cam.h, 1), E_UNEXPECTED);  // in trigger mode
  cam.usb->set_trigger_mode(0, 0);
  Zelcam_Stop(cam.h);
}

TEST_F(Zelcam_Streaming, a_snap_at_the_preview_resolution_delivers_the_next_frames_as_stills) {
  Open_Camera cam = streaming_camera();
  Still_Recorder rec;
  ASSERT_EQ(Zelcam_StartPushModeV2(cam.h, on_v2_still, &rec), S_OK);
  ASSERT_TRUE(rec.rec.wait_for([&] { return rec.rec.frames.size() >= 1; }));
  ASSERT_EQ(Zelcam_SnapN(cam.h, 1, 3), S_OK);
  ASSERT_TRUE(rec.rec.wait_for([&] {
    return std::count(rec.still_flags.begin(), rec.still_flags.end(), 1) == 3 &&
           rec.still_flags.back() == 0;
  }));
  Zelcam_Stop(cam.h);
  // Three stills in a row, then ordinary frames again.
  const auto first = std::find(rec.still_flags.begin(), rec.still_flags.end(), 1);
  ASSERT_NE(first, rec.still_flags.end());
  ASSERT_GE(rec.still_flags.end() - first, 4);
  EXPECT_EQ(std::vector<int>(first, first + 4), (std::vector<int>{1, 1, 1, 0}));
  EXPECT_EQ(std::count(rec.still_flags.begin(), rec.still_flags.end(), 1), 3);
}

TEST_F(Zelcam_Streaming, pulled_stills_come_from_their_own_queue_with_event_5) {
  Open_Camera cam = streaming_camera();
  Recorder rec;
  ASSERT_EQ(Zelcam_StartPullModeWithCallback(cam.h, on_event, &rec), S_OK);
  ZelcamFrameInfoV2 info{};
  EXPECT_EQ(Zelcam_PullStillImageV2(cam.h, nullptr, 24, &info), E_FAIL);  // no still yet
  ASSERT_EQ(Zelcam_Snap(cam.h, 1), S_OK);
  // Unread preview frames hold every pull buffer; a flush frees them for the still.
  EXPECT_EQ(Zelcam_Flush(cam.h), S_OK);
  ASSERT_TRUE(rec.wait_for([&] {
    return std::find(rec.events.begin(), rec.events.end(), 5u) != rec.events.end();
  }));
  std::vector<uint8_t> image(size_t{kW} * kH * 4);
  info = {};
  ASSERT_EQ(Zelcam_PullStillImageWithRowPitchV2(cam.h, image.data(), 32, 0, &info), S_OK);
  EXPECT_EQ(info.width, kW);
  EXPECT_EQ(info.height, kH);
  EXPECT_EQ(image[3], 0);  // RGB24 widened: the fourth byte is 0
  EXPECT_EQ(Zelcam_PullStillImageV2(cam.h, image.data(), 24, &info), E_FAIL);  // only one
  {
    std::scoped_lock l(rec.lock);
    EXPECT_EQ(std::count(rec.events.begin(), rec.events.end(), 5u), 1);
  }
  // Preview frames keep coming in their own queue.
  size_t events = 0;
  {
    std::scoped_lock l(rec.lock);
    events = rec.events.size();
  }
  ASSERT_TRUE(rec.wait_for([&] { return rec.events.size() > events && rec.events.back() == 4u; }));
  EXPECT_EQ(Zelcam_PullImageV2(cam.h, image.data(), 24, &info), S_OK);
  Zelcam_Stop(cam.h);
}

TEST_F(Zelcam_Streaming, triggers_need_a_stream_in_trigger_mode) {
  Open_Camera cam = streaming_camera();
  EXPECT_EQ(Zelcam_Trigger(cam.h, 1), E_UNEXPECTED);  // not streaming
  Recorder rec;
  ASSERT_EQ(Zelcam_StartPushModeV2(cam.h, on_v2, &rec), S_OK);
  EXPECT_EQ(Zelcam_Trigger(cam.h, 1), E_UNEXPECTED);  // not in trigger mode
  Zelcam_Stop(cam.h);
}

TEST_F(Zelcam_Streaming, a_software_trigger_grabs_as_many_frames_as_it_asks_for) {
  Open_Camera cam = streaming_camera();
  // This family's models count triggers in the camera; the handle counts them itself for a
  // model without a trigger of its own.
  cam.handle->trigger_wait.emplace();
  cam.usb->set_trigger_mode(1, 0);
  Recorder rec;
  ASSERT_EQ(Zelcam_StartPushModeV2(cam.h, on_v2, &rec), S_OK);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(rec.frame_count(), 0u);  // nothing without a trigger
  ASSERT_EQ(Zelcam_Trigger(cam.h, 2), S_OK);
  ASSERT_TRUE(rec.wait_for([&] { return rec.frames.size() >= 2; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(rec.frame_count(), 2u);  // and no more than asked for
  ASSERT_EQ(Zelcam_Trigger(cam.h, 0xFFFF), S_OK);  // without end
  ASSERT_TRUE(rec.wait_for([&] { return rec.frames.size() >= 5; }));
  ASSERT_EQ(Zelcam_Trigger(cam.h, 0), S_OK);  // cancelled
  Zelcam_Stop(cam.h);
  EXPECT_EQ(cam.handle->trigger_count.load(), 0);
}

namespace {

// A clock for the camera threads that moves four seconds at every look.
std::atomic<uint64_t> g_fast_clock{0};
uint64_t fast_clock() { return g_fast_clock += 4000; }

}  // namespace

TEST_F(Zelcam_Streaming, no_frames_with_the_time_out_on_end_the_stream_with_event_130) {
  for (const int option : {1, 0}) {
    SCOPED_TRACE(option);
    Open_Camera cam = streaming_camera();
    cam.sim->extra_tail_bytes = 64;  // every frame is rejected: the grabber gets no frame
    cam.handle->stream_clock = &fast_clock;
    ASSERT_EQ(Zelcam_put_Option(cam.h, 1, option), S_OK);  // set before the start
    Recorder rec;
    ASSERT_EQ(Zelcam_StartPushModeV3(cam.h, on_v2, &rec, on_event, &rec), S_OK);
    if (option) {
      ASSERT_TRUE(rec.wait_for([&] { return !rec.events.empty(); }));
      EXPECT_EQ(rec.events.back(), 130u);
      EXPECT_EQ(rec.null_frames, 1);
      EXPECT_EQ(cam.handle->last_status.load(), 1u);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      std::scoped_lock l(rec.lock);
      EXPECT_TRUE(rec.events.empty());  // frames simply stop
      EXPECT_EQ(rec.null_frames, 0);
    }
    Zelcam_Stop(cam.h);
  }
}

TEST(Zelcam_Frame_Rate, the_limit_lets_through_about_its_rate) {
  struct Row {
    int limit;
    int camera_fps;
    int expected_per_second;
  };
  // 3 and 7 do not divide 100: their intervals are 33 and 14 ticks of 10 ms.
  for (const Row r : {Row{10, 30, 10}, Row{5, 60, 5}, Row{2, 100, 2}, Row{3, 30, 3}, Row{7, 60, 7},
                      Row{0, 30, 30}}) {
    SCOPED_TRACE(r.limit);
    zel::CFrameRate rate;
    rate.rate_limit = r.limit;
    rate.frame_interval = r.limit ? 100 / r.limit : 0;
    int delivered = 0;
    const int seconds = 10;
    for (int i = 0; i < r.camera_fps * seconds; ++i)
      delivered += rate.admit(1000000 + uint64_t(i) * 1000 / r.camera_fps) ? 1 : 0;
    EXPECT_NEAR(delivered, r.expected_per_second * seconds, r.expected_per_second * seconds / 10);
  }
  // The rate flag lifts the limit; a long pause lets the next frame through.
  zel::CFrameRate rate;
  rate.rate_limit = 10;
  rate.frame_interval = 10;
  EXPECT_TRUE(rate.admit(5000));
  EXPECT_FALSE(rate.admit(5030));
  EXPECT_TRUE(rate.admit(5030 + 700));
  rate.rate_flag = 1;
  EXPECT_TRUE(rate.admit(5740));
}

TEST(Zelcam_Frame_Rate, sequence_gaps_count_the_frames_that_never_came) {
  zel::CFrameRate rate;
  rate.count_sequence(1, 100, true);  // the first frame: nothing lost before it
  rate.count_sequence(1, 101, false);
  EXPECT_EQ(rate.lost_frames(), 0);
  rate.count_sequence(1, 104, false);  // 102 and 103 are missing
  EXPECT_EQ(rate.lost_frames(), 2);
  rate.count_sequence(0, 200, false);  // no valid sequence number: not counted
  EXPECT_EQ(rate.lost_frames(), 2);
  rate.count_sequence(1, 50, false);  // the camera started over: no gap
  EXPECT_EQ(rate.lost_frames(), 2);
  rate.count_sequence(1, 0, false);  // counting on from a wrapped number is not a loss either
  rate.count_sequence(1, 1, false);
  EXPECT_EQ(rate.lost_frames(), 2);
}

namespace {

struct Aux_Count {
  std::atomic<int> calls{0};
};
void on_aux(const void*, const void*, int, void* ctx) { ++static_cast<Aux_Count*>(ctx)->calls; }

// A clock for the camera threads that stands still: each frame after the first comes too soon
// for any rate limit, however long the machine takes to grab it.
uint64_t still_clock() { return 1000000; }

}  // namespace

TEST_F(Zelcam_Streaming, frames_held_back_by_the_rate_limit_reach_only_the_aux_callback) {
  Open_Camera cam = streaming_camera();
  cam.handle->stream_clock = &still_clock;
  Aux_Count aux;
  ASSERT_EQ(cam.handle->put_AuxCallback(reinterpret_cast<void*>(&on_aux), &aux), S_OK);
  ASSERT_EQ(Zelcam_put_Option(cam.h, 17, 1), S_OK);  // one frame a second
  Recorder rec;
  ASSERT_EQ(Zelcam_StartPushModeV2(cam.h, on_v2, &rec), S_OK);
  ASSERT_TRUE(rec.wait_for([&] { return rec.frames.size() >= 1; }));
  ASSERT_TRUE(eventually([&] { return aux.calls.load() >= 4; })) << "frames stopped coming";
  Zelcam_Stop(cam.h);
  // The grabber counts every frame, the data callback sees only the first, and the aux
  // callback sees each of them whether held back or not.
  EXPECT_EQ(rec.frame_count(), 1u);
  EXPECT_LT(rec.frame_count(), size_t{cam.handle->frame_counter});
  EXPECT_GE(aux.calls.load(), 4);
}

namespace {

// An event callback that holds the first call until released, and notes where it ran. It lets
// go by itself only past the hang guard, and then says so.
struct Slow_Events {
  std::mutex lock;
  std::condition_variable changed;
  bool released = false;
  bool gave_up = false;
  std::vector<unsigned> events;
  std::vector<unsigned long> threads;
};

void on_slow_event(unsigned event, void* ctx) {
  auto* s = static_cast<Slow_Events*>(ctx);
  std::unique_lock l(s->lock);
  s->events.push_back(event);
  s->threads.push_back(pthread_self());
  s->changed.notify_all();
  if (!s->changed.wait_for(l, kHangGuard, [&] { return s->released; })) s->gave_up = true;
}

}  // namespace

TEST_F(Zelcam_Streaming, the_callback_interface_raises_its_events) {
  Open_Camera cam = streaming_camera();
  cam.sim->streaming = false;  // only the events raised here
  Recorder rec;
  ASSERT_EQ(Zelcam_StartPullModeWithCallback(cam.h, on_event, &rec), S_OK);
  const int gains[3] = {1, 2, 3};
  const unsigned short levels[3] = {4, 5, 6};
  cam.handle->OnExposureChanged();
  cam.handle->OnAwbTempTint(6500, 1000);
  cam.handle->OnAwbGains(gains);
  cam.handle->OnChromeChanged();
  cam.handle->OnAbbDone(levels);
  cam.handle->OnFfcChanged();
  cam.handle->OnDfcChanged();
  Zelcam_Stop(cam.h);
  std::scoped_lock l(rec.lock);
  EXPECT_EQ(rec.events, (std::vector<unsigned>{1, 2, 6, 3, 8, 9, 10}));
}

TEST_F(Zelcam_Streaming, events_on_their_own_thread_keep_at_most_4096_waiting) {
  Open_Camera cam = streaming_camera();
  cam.sim->streaming = false;  // no frame events in between
  ASSERT_EQ(Zelcam_put_Option(cam.h, 48, 1), S_OK);
  Slow_Events slow;
  ASSERT_EQ(Zelcam_StartPullModeWithCallback(cam.h, on_slow_event, &slow), S_OK);
  ASSERT_NE(cam.handle->thread_ids[3].load(), 0u);
  cam.handle->OnChromeChanged();  // held in the callback
  {
    std::unique_lock l(slow.lock);
    ASSERT_TRUE(slow.changed.wait_for(l, kHangGuard, [&] { return !slow.events.empty(); }));
  }
  // Raised from here, delivered on the callback thread; the oldest give way when full.
  for (int i = 0; i < 5000; ++i) cam.handle->OnExposureChanged();
  cam.handle->OnFfcChanged();
  {
    std::scoped_lock l(slow.lock);
    slow.released = true;
  }
  slow.changed.notify_all();
  {
    std::unique_lock l(slow.lock);
    ASSERT_TRUE(slow.changed.wait_for(l, kHangGuard,
                                      [&] { return !slow.events.empty() && slow.events.back() == 9u; }));
  }
  const unsigned long callback_thread = cam.handle->thread_ids[3];
  Zelcam_Stop(cam.h);
  EXPECT_EQ(cam.handle->thread_ids[3].load(), 0u);
  std::scoped_lock l(slow.lock);
  EXPECT_FALSE(slow.gave_up) << "the held call ended before the test released it";
  EXPECT_EQ(slow.events.size(), 1 + 4096u);  // the held one, then a full queue
  EXPECT_EQ(slow.events.front(), 3u);
  EXPECT_EQ(std::count(slow.events.begin(), slow.events.end(), 1u), 4095);
  for (unsigned long t : slow.threads) EXPECT_EQ(t, callback_thread);
}

TEST_F(Zelcam_Streaming, calibration_data_replaced_and_dropped_while_frames_are_corrected) {
  Open_Camera cam = streaming_camera();
  // One stream first: the start settles the frame geometry the files must match.
  Recorder first;
  ASSERT_EQ(Zelcam_StartPushModeV2(cam.h, on_v2, &first), S_OK);
  ASSERT_TRUE(first.wait_for([&] { return !first.frames.empty(); }));
  ASSERT_EQ(Zelcam_Stop(cam.h), S_OK);
  ASSERT_NE(cam.layer->pipe8, nullptr);
  zel::ImagePipeline8& p = *cam.layer->pipe8;
  uint32_t w = 0, h = 0;
  cam.layer->GetFinalSize(&w, &h);
  p.flatField.factors.assign(size_t{w} * h, 70000u);
  p.flatField.ready = true;
  p.darkField.dark.assign(size_t{w} * h, 3);
  p.darkField.ready = true;
  const std::string flat = test_home() + "/streaming.ffc", dark = test_home() + "/streaming.dfc";
  ASSERT_EQ(Zelcam_FfcExport(cam.h, flat.c_str()), S_OK);
  ASSERT_EQ(Zelcam_DfcExport(cam.h, dark.c_str()), S_OK);
  p.flatField.drop();
  p.darkField.drop();

  // The grabber thread corrects each frame while this thread swaps the planes under it. Each
  // round swaps them and waits for a frame that came after the round began: twenty rounds see
  // twenty frames however slowly the machine runs either thread.
  Recorder rec;
  ASSERT_EQ(Zelcam_StartPushModeV2(cam.h, on_v2, &rec), S_OK);
  for (int i = 0; i < 20; ++i) {
    const size_t seen = rec.frame_count();
    if (i % 4 == 0) {  // dropped now and then, then loaded and switched on again
      Zelcam_put_Option(cam.h, 27, -1);
      Zelcam_put_Option(cam.h, 29, -1);
      ASSERT_EQ(Zelcam_FfcImport(cam.h, flat.c_str()), S_OK);
      ASSERT_EQ(Zelcam_DfcImport(cam.h, dark.c_str()), S_OK);
      ASSERT_EQ(Zelcam_put_Option(cam.h, 27, 1), S_OK);
      ASSERT_EQ(Zelcam_put_Option(cam.h, 29, 1), S_OK);
    }
    // Loaded again while switched on: the planes in use are replaced.
    ASSERT_EQ(Zelcam_FfcImport(cam.h, flat.c_str()), S_FALSE);
    ASSERT_EQ(Zelcam_DfcImport(cam.h, dark.c_str()), S_FALSE);
    int state = 0;
    EXPECT_EQ(Zelcam_get_Option(cam.h, 27, &state), S_OK);
    EXPECT_NE(state, 0);
    ASSERT_TRUE(rec.wait_for([&] { return rec.frames.size() > seen; }))
        << "no frame came after round " << i;
  }
  EXPECT_EQ(Zelcam_Stop(cam.h), S_OK);
  EXPECT_GE(rec.frame_count(), 20u);
  EXPECT_EQ(rec.null_frames, 0);
}

namespace {

// The first raw frame delivered, kept whole.
struct Raw_Frame {
  std::mutex lock;
  std::condition_variable arrived;
  std::vector<uint8_t> bytes;
  int frames = 0;
};

void on_raw(const void* data, const ZelcamFrameInfoV2* info, int, void* ctx) {
  auto* r = static_cast<Raw_Frame*>(ctx);
  {
    std::scoped_lock l(r->lock);
    if (data && info && r->bytes.empty()) {
      const auto* p = static_cast<const uint8_t*>(data);
      r->bytes.assign(p, p + size_t{info->width} * info->height);
    }
    ++r->frames;
  }
  r->arrived.notify_all();
}

}  // namespace

TEST_F(Zelcam_Streaming, the_grabber_corrects_the_defect_pixels_of_the_resolution) {
  // The device opened first, so that the data block is read (and found empty) before the
  // list of this test is put in.
  Open_Camera cam = open_camera(kModes, true);
  ASSERT_EQ(Zelcam_put_eSize(cam.h, 1), S_OK);
  cam.sim->frame_bytes = kW * kH + 4;
  cam.sim->streaming = true;
  zel::PLHlperBase& c = *cam.layer;
  // The same list for every resolution: the stream's start selects the one of its own.
  // Two inside, one on the edge, which takes its neighbour two columns in.
  ASSERT_FALSE(c.defect_lists.empty());
  for (zel::Defect_List& list : c.defect_lists) {
    list.entries = {{100, 100, 0}, {301, 200, 0}, {0, 50, 0}};
    list.count = 3;
    list.validated = false;
  }
  ASSERT_EQ(Zelcam_put_Option(cam.h, 4, 1), S_OK);  // raw output: the grabbed bytes themselves

  Raw_Frame raw;
  ASSERT_EQ(Zelcam_StartPushModeV2(cam.h, on_raw, &raw), S_OK);
  {
    std::unique_lock l(raw.lock);
    ASSERT_TRUE(raw.arrived.wait_for(l, kHangGuard, [&] { return !raw.bytes.empty(); }));
  }
  EXPECT_EQ(Zelcam_Stop(cam.h), S_OK);
  EXPECT_EQ(c.current_defect_count, 3u);
  std::scoped_lock l(raw.lock);
  // The frame number from its first byte (byte i of frame n is i * 31 + i / 512 + 7n + 1).
  const auto n = static_cast<uint32_t>(static_cast<uint8_t>((raw.bytes[0] - 1) * 183));
  const auto at = [&](uint32_t x, uint32_t y) { return Sim::Sim_Zelcam_Camera::pattern(n, y * kW + x); };
  const auto mean = [&](uint32_t x, uint32_t y) {
    return static_cast<uint8_t>((at(x - 2, y) + at(x + 2, y) + at(x, y - 2) + at(x, y + 2)) / 4);
  };
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      const bool listed = (x == 100 && y == 100) || (x == 301 && y == 200);
      const uint8_t want = listed ? mean(x, y) : x == 0 && y == 50 ? at(2, 50) : at(x, y);
      ASSERT_EQ(raw.bytes[y * kW + x], want) << x << ", " << y;
    }
}

TEST_F(Zelcam_Streaming, the_grabbers_auto_exposure_applies_a_changed_proposal_once) {
  Open_Camera cam = streaming_camera();
  zel::PLHlperBase& c = *cam.layer;
  ASSERT_TRUE(c.pipe8);
  ASSERT_EQ(Zelcam_put_AutoExpoEnable(cam.h, 1), S_OK);
  // The simulated scene measures 127: at that target the search itself proposes no change, so
  // the one applied below is the only one.
  ASSERT_EQ(Zelcam_put_AutoExpoTarget(cam.h, 127), S_OK);
  c.pipe8->settings.lightFrequency = 2;  // no rounding to the mains period
  Log_To_File log(zel::kLogTrace);
  Recorder rec;
  ASSERT_EQ(Zelcam_StartPushModeV2(cam.h, on_v2, &rec), S_OK);
  ASSERT_TRUE(rec.wait_for([&] { return rec.frames.size() >= 2; }));
  const uint32_t before = c.last_exposure;
  // The step proposes what the pipeline holds; a new time there is one change to apply.
  const uint32_t wanted = before == 120000 ? 130000 : 120000;
  {
    std::scoped_lock lock(c.pipe8->aeLock);
    c.pipe8->settings.aeTime = wanted;
  }
  // The grabber measures a frame before it queues it and counts it after: a frame delivered
  // now may have been measured before the change, and so may the one being grabbed. Past
  // that one, each frame it counts was measured after the change: the first frame measured
  // after it applies it, the ones after that find nothing more to do.
  const uint32_t counted = cam.handle->frame_counter;
  ASSERT_TRUE(rec.wait_for([&] { return cam.handle->frame_counter >= counted + 4; }));
  EXPECT_EQ(Zelcam_Stop(cam.h), S_OK);
  EXPECT_EQ(c.last_exposure, wanted);
  EXPECT_EQ(c.pipe8->aeLastTime, wanted);
  EXPECT_EQ(c.pipe8->currentExposure, wanted);
  const std::string text = log.text();
  const std::string call = "PL_AutoExposure: do call, new = " + std::to_string(wanted) + ", ";
  EXPECT_EQ(occurrences(text, call), 1u) << text;
  EXPECT_EQ(occurrences(text, "PL_AutoExposure: do call"), 1u);
  EXPECT_GE(occurrences(text, "PL_AutoExposure: do nothing, new = " + std::to_string(wanted)), 2u);

  // Off, or in trigger mode, the grabber runs no step.
  struct Row {
    const char* what;
    bool ae, trigger;
  };
  for (const Row row : {Row{"auto exposure off", false, false}, Row{"trigger mode", true, true}}) {
    SCOPED_TRACE(row.what);
    ASSERT_EQ(Zelcam_put_AutoExpoEnable(cam.h, row.ae ? 1 : 0), S_OK);
    if (row.trigger) {
      cam.handle->trigger_wait.emplace();
      cam.usb->set_trigger_mode(1, 0);
    }
    Log_To_File quiet(zel::kLogTrace);
    Recorder more;
    ASSERT_EQ(Zelcam_StartPushModeV2(cam.h, on_v2, &more), S_OK);
    if (row.trigger) {
      ASSERT_EQ(Zelcam_Trigger(cam.h, 3), S_OK);
    }
    ASSERT_TRUE(more.wait_for([&] { return more.frames.size() >= 3; }));
    EXPECT_EQ(Zelcam_Stop(cam.h), S_OK);
    EXPECT_EQ(occurrences(quiet.text(), "PL_AutoExposure"), 0u);
  }
}
