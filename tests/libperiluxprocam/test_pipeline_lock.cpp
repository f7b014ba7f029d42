// The pipeline's life between threads: frame passes with three workers while another thread
// rebuilds and switches the pipeline, a pixel-format switch while the camera streams, the
// workers' start and stop (a thread that cannot be created, workers waiting for a band), and
// the report hooks that answer each one-shot request at most once. Run under both sanitizers:
// a pass on a freed pipeline, or a race, ends the test.

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "Zelcam_Test_Support.h"
#include "libperiluxprocam/Image_Pipeline.h"
#include "libperiluxprocam/PLHlperBase.h"

namespace {

constexpr uint16_t kColour12 = 0x117A;  // ZelModel19: colour, formats 0 and 2
constexpr uint16_t kMono12 = 0x1160;    // ZelModel17: monochrome
constexpr uint16_t kModes = 0x1162;     // ZelModel14: 1280 x 960 and 640 x 480, colour
constexpr uint32_t kTrailer = 4096;

size_t rgb_bytes(uint32_t w, uint32_t h) { return ((size_t{w} * 3 + 3) & ~size_t{3}) * h; }

class Zelcam_Pipeline_Lock : public Zelcam_Camera_Test {};

}  // namespace

TEST_F(Zelcam_Pipeline_Lock, a_thousand_frames_with_three_workers_while_the_pipeline_is_rebuilt) {
  const ModelInfo model = model_with(kColour12, 0);
  auto camera = make_camera_of<zel::CZelModel19>(&model, kColour12, true, false);
  zel::PLHlperBase& c = *camera;
  constexpr uint32_t kW = 64, kH = 48;
  c.set_processor_count(8);
  c.InitPipeLineStep1(0, kW, kH);
  c.InitPipeLineStep2();
  ASSERT_EQ(c.pipe8->workerCount, 3u);
  c.pipe8->settings.optionFlags |= zel::kOptionRotate180 | zel::kOptionNegative;
  std::vector<uint8_t> raw(kW * kH + kTrailer, 90), out(rgb_bytes(kW, kH));

  // Rebuilds of every kind, as fast as they come: a new frame size, the workers started on
  // the new pipeline, a switch to the wide twin and back.
  std::atomic<bool> done{false};
  std::atomic<int> rebuilds{0};
  std::thread rebuilder([&] {
    while (!done.load()) {
      c.InitPipeLineStep1(0, kW, kH);
      c.InitPipeLineStep2();
      if (rebuilds.fetch_add(1) % 4 == 3) {
        c.SwitchPipeline(2, false, true);
        c.SwitchPipeline(0, false, true);
      }
    }
  });
  for (int frame = 0; frame < 1000; ++frame) {
    std::fill(raw.begin(), raw.begin() + kW * kH, static_cast<uint8_t>(frame));
    c.ProcessFrame8(raw.data(), out.data(), nullptr, 1, false);
    // Passes that found the pipeline switched away did nothing; the others left the frame.
    if (frame == 500) {
      while (rebuilds.load() < 8) std::this_thread::yield();  // the two really overlap
    }
  }
  done = true;
  rebuilder.join();
  EXPECT_GE(rebuilds.load(), 8);
  ASSERT_NE(c.pipe8, nullptr);
  EXPECT_EQ(c.pipe8->workerCount, 3u);
  // The pipeline left behind kept the settings through every rebuild, and processes.
  std::fill(raw.begin(), raw.begin() + kW * kH, uint8_t{100});
  c.ProcessFrame8(raw.data(), out.data(), nullptr, 1, false);
  EXPECT_EQ(out[0], 155);  // the negative of a uniform 100
  EXPECT_EQ(out[rgb_bytes(kW, kH) - 1], 155);
}

namespace {

struct Frame_Count {
  std::mutex lock;
  std::condition_variable arrived;
  size_t frames = 0, null_frames = 0;
  std::vector<uint32_t> widths;

  bool wait_for(size_t count) {
    std::unique_lock l(lock);
    return arrived.wait_for(l, kHangGuard, [&] { return frames >= count; });
  }
  size_t seen() {
    std::scoped_lock l(lock);
    return frames;
  }
};

void on_frame(const void* data, const ZelcamFrameInfoV2* info, int, void* ctx) {
  auto* r = static_cast<Frame_Count*>(ctx);
  {
    std::scoped_lock l(r->lock);
    if (!data || !info) {
      ++r->null_frames;
      return;
    }
    ++r->frames;
    r->widths.push_back(info->width);
  }
  r->arrived.notify_all();
}

}  // namespace

TEST_F(Zelcam_Pipeline_Lock, the_pixel_format_switches_while_the_camera_streams) {
  constexpr uint32_t kW = 640, kH = 480;
  Open_Camera cam = open_camera(kModes, false);
  ASSERT_EQ(Zelcam_put_eSize(cam.h, 1), S_OK);
  cam.sim->frame_bytes = kW * kH + 4;           // 8-bit samples and the trailer
  cam.sim->wide_frame_bytes = kW * kH * 2 + 4;  // once told to send 12-bit ones
  cam.sim->streaming = true;
  Frame_Count rec;
  ASSERT_EQ(Zelcam_StartPushModeV2(cam.h, on_frame, &rec), S_OK);
  ASSERT_TRUE(rec.wait_for(2));
  for (const int code : {2, 0, 2, 0}) {
    SCOPED_TRACE(code);
    ASSERT_EQ(Zelcam_put_Option(cam.h, 26, code), S_OK);
    EXPECT_EQ(cam.layer->pixel_format, code);
    const size_t before = rec.seen();
    ASSERT_TRUE(rec.wait_for(before + 2));  // frames of the new format flow
  }
  EXPECT_EQ(Zelcam_Stop(cam.h), S_OK);
  std::scoped_lock l(rec.lock);
  EXPECT_EQ(rec.null_frames, 0u);
  for (uint32_t w : rec.widths) EXPECT_EQ(w, kW);
}

TEST(Zelcam_Workers, the_stop_wakes_and_joins_workers_waiting_for_a_band) {
  zel::ImagePipeline8 p;
  ASSERT_EQ(p.PL_Start(3), 3u);
  for (const auto& w : p.workers) EXPECT_TRUE(w.thread.joinable());
  p.PL_Fini();  // they wait for a band: woken, then joined
  for (const auto& w : p.workers) EXPECT_FALSE(w.thread.joinable());
  EXPECT_EQ(p.workerCount, 0u);
  EXPECT_FALSE(p.workersRunning.load());
  EXPECT_EQ(p.settings.processFlags & zel::kProcessWorkers, 0);
  p.PL_Fini();  // no workers: nothing to wait for
}

TEST(Zelcam_Workers, a_thread_that_cannot_be_created_is_not_counted) {
  // Threads whose stack cannot be had: no creation succeeds while this default holds.
  pthread_attr_t old_default, huge;
  ASSERT_EQ(pthread_getattr_default_np(&old_default), 0);
  pthread_attr_init(&huge);
  ASSERT_EQ(pthread_attr_setstacksize(&huge, size_t{1} << 44), 0);
  ASSERT_EQ(pthread_setattr_default_np(&huge), 0);
  zel::ImagePipeline8 p;
  p.settings.processFlags = 0xFF;
  const unsigned started = p.PL_Start(3);
  pthread_setattr_default_np(&old_default);
  pthread_attr_destroy(&huge);
  pthread_attr_destroy(&old_default);
  EXPECT_EQ(started, 0u);
  EXPECT_EQ(p.workerCount, 0u);
  EXPECT_FALSE(p.multiThreaded);
  EXPECT_FALSE(p.workersRunning.load());
  EXPECT_EQ(p.settings.processFlags, 0x3F);  // the worker bits only with a worker
  // Threads to be had again: they start.
  EXPECT_EQ(p.PL_Start(2), 2u);
  EXPECT_EQ(p.settings.processFlags & zel::kProcessWorkers, zel::kProcessWorkers);
}

namespace {

struct Once_Seen {
  int calls = 0;
  int values[3] = {};
};
void abb_seen(const unsigned short* levels, void* ctx) {
  auto* s = static_cast<Once_Seen*>(ctx);
  ++s->calls;
  for (int i = 0; i < 3; ++i) s->values[i] = levels[i];
}
void awb_gains_seen(const int* gains, void* ctx) {
  auto* s = static_cast<Once_Seen*>(ctx);
  ++s->calls;
  for (int i = 0; i < 3; ++i) s->values[i] = gains[i];
}
void awb_tt_seen(int temperature, int tint, void* ctx) {
  auto* s = static_cast<Once_Seen*>(ctx);
  ++s->calls;
  s->values[0] = temperature;
  s->values[1] = tint;
}

int forwarded = 0;
void forward_seen(void* ctx) { forwarded += *static_cast<int*>(ctx); }

}  // namespace

TEST_F(Zelcam_Pipeline_Lock, each_one_shot_request_is_answered_at_most_once) {
  const ModelInfo model = model_with(kColour12, 0);
  for (const bool temp_tint : {true, false}) {
    SCOPED_TRACE(temp_tint ? "temperature and tint" : "gains");
    auto camera = make_camera_of<zel::CZelModel19>(&model, kColour12, temp_tint, false);
    zel::PLHlperBase& c = *camera;
    c.InitPipeLineStep1(0, 16, 12);
    std::vector<uint8_t> raw(16 * 12 + kTrailer, 60), out(rgb_bytes(16, 12));
    Once_Seen abb, awb;
    ASSERT_EQ(c.PL_AbbOnce(&abb_seen, &abb), S_OK);
    if (temp_tint)
      ASSERT_EQ(c.PL_AwbOnce(&awb_tt_seen, &awb), S_OK);
    else
      ASSERT_EQ(c.PL_AwbInit(&awb_gains_seen, &awb), S_OK);
    c.pipe8->settings.blackLevel[1] = 7;
    for (int frame = 0; frame < 3; ++frame)
      c.ProcessFrame8(raw.data(), out.data(), nullptr, 1, false);
    EXPECT_EQ(abb.calls, 1);
    EXPECT_EQ(awb.calls, 1);
    if (temp_tint) {
      EXPECT_EQ(awb.values[0], c.pipe8->settings.temperature);
      EXPECT_EQ(awb.values[1], c.pipe8->settings.tint);
    } else {
      // The gains as the caller reads them back.
      EXPECT_EQ(awb.values[0], (c.pipe8->settings.temperature & 0xFFFF) - 128);
      EXPECT_EQ(awb.values[2], (c.pipe8->settings.tint & 0xFFFF) - 128);
    }
    // A report the request did not ask for finds nothing to call.
    const uint16_t levels[3] = {1, 2, 3};
    zel::PLHlperBase::ReportAbbOnce(levels, &c);
    zel::PLHlperBase::ReportAwbOnce(1, 2, &c);
    zel::PLHlperBase::ReportAwbInit(awb.values, &c);
    EXPECT_EQ(abb.calls, 1);
    EXPECT_EQ(awb.calls, 1);
    // A new request is answered once more.
    ASSERT_EQ(c.PL_AbbOnce(&abb_seen, &abb), S_OK);
    zel::PLHlperBase::ReportAbbOnce(levels, &c);
    zel::PLHlperBase::ReportAbbOnce(levels, &c);
    EXPECT_EQ(abb.calls, 2);
    EXPECT_EQ(abb.values[2], 3);
  }
  // Without a layer nothing is called; without a pipeline nothing is asked for.
  zel::PLHlperBase::ReportAbbOnce(nullptr, nullptr);
  zel::PLHlperBase::ReportAwbOnce(0, 0, nullptr);
  zel::PLHlperBase::ReportAwbInit(nullptr, nullptr);
  ModelInfo sizeless = model;
  auto none = camera_without_pipeline(sizeless);
  Once_Seen unused;
  EXPECT_EQ(none->PL_AbbOnce(&abb_seen, &unused), E_UNEXPECTED);
  // A monochrome camera has no white balance to ask for.
  const ModelInfo mono_model = model_with(kMono12, 0);
  auto mono = make_camera_of<zel::CZelModel17>(&mono_model, kMono12);
  mono->InitPipeLineStep1(0, 16, 12);
  EXPECT_EQ(mono->PL_AwbOnce(&awb_tt_seen, &unused), S_OK);
  EXPECT_FALSE(mono->pipe8->awbRequest.load());

  // The progress forwarders: the stored function with its context, nothing without one.
  auto camera = make_camera_of<zel::CZelModel19>(&model, kColour12);
  zel::PLHlperBase* layer = camera.get();
  int weight = 5;
  layer->ffc_notify = &forward_seen;
  layer->dfc_notify = &forward_seen;
  layer->notify_context = &weight;
  forwarded = 0;
  zel::PLHlperBase::ForwardFfcDone(layer);
  zel::PLHlperBase::ForwardDfcDone(layer);
  EXPECT_EQ(forwarded, 10);
  layer->dfc_notify = nullptr;
  zel::PLHlperBase::ForwardDfcDone(layer);
  zel::PLHlperBase::ForwardFfcDone(nullptr);
  EXPECT_EQ(forwarded, 10);
}

namespace {

struct Handle_Once {
  std::mutex lock;
  std::condition_variable changed;
  int abb = 0, awb = 0;
};
void handle_abb(const unsigned short*, void* ctx) {
  auto* s = static_cast<Handle_Once*>(ctx);
  {
    std::scoped_lock l(s->lock);
    ++s->abb;
  }
  s->changed.notify_all();
}
void handle_awb(int, int, void* ctx) {
  auto* s = static_cast<Handle_Once*>(ctx);
  {
    std::scoped_lock l(s->lock);
    ++s->awb;
  }
  s->changed.notify_all();
}

}  // namespace

TEST_F(Zelcam_Pipeline_Lock, the_handles_one_shot_balances_call_back_once_while_streaming) {
  constexpr uint32_t kW = 640, kH = 480;
  Open_Camera cam = open_camera(kModes, false);
  ASSERT_EQ(Zelcam_put_eSize(cam.h, 1), S_OK);
  cam.sim->frame_bytes = kW * kH + 4;
  cam.sim->streaming = true;
  Frame_Count rec;
  ASSERT_EQ(Zelcam_StartPushModeV2(cam.h, on_frame, &rec), S_OK);
  ASSERT_TRUE(rec.wait_for(1));
  Handle_Once once;
  ASSERT_EQ(Zelcam_AbbOnce(cam.h, &handle_abb, &once), S_OK);
  ASSERT_EQ(Zelcam_AwbOnce(cam.h, &handle_awb, &once), S_OK);
  {
    std::unique_lock l(once.lock);
    ASSERT_TRUE(once.changed.wait_for(l, kHangGuard,
                                      [&] { return once.abb > 0 && once.awb > 0; }));
  }
  ASSERT_TRUE(rec.wait_for(rec.seen() + 3));  // more frames: no more answers
  EXPECT_EQ(Zelcam_Stop(cam.h), S_OK);
  std::scoped_lock l(once.lock);
  EXPECT_EQ(once.abb, 1);
  EXPECT_EQ(once.awb, 1);
}
