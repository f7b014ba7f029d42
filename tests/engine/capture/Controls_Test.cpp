// Control changes the GUI posts for the capture thread, the region-of-interest limits, the
// one-touch read-backs, the endpoint trim, the exposure delay and the long-exposure trigger.

#include <gtest/gtest.h>

#include <algorithm>

#include "Engine_Rig.h"
#include "app/Ovx_SendEvent.h"
#include "camera/Camera_Types.h"
#include "engine/capture/ktr_Engine.h"
#include "engine/capture/uvc_Engine.h"
#include "sim/Sim_Render_Backend.h"
#include "support/Log_Capture.h"

namespace {

using namespace Engine_Test;
using Orvix::ktr_Engine;

constexpr uint16_t W = 16, H = 12;
constexpr size_t pixels = size_t{W} * H;

// The display range the endpoint trim leaves, read once the thread has ended.
class Ktr_Probe : public ktr_Engine {
 public:
  using ktr_Engine::ktr_Engine;
  uint16_t range_min() const { return display_min; }
  uint16_t range_max() const { return display_max; }
};

Sim::Camera_Setup setup(int32_t format = ktr_Engine::raw8, uint16_t kind = 1) {
  Sim::Camera_Setup s;
  s.width = W;
  s.height = H;
  s.sensor_width = 40;
  s.sensor_height = 30;
  s.format = format;
  s.kind = kind;
  return s;
}

void stream(Engine_Rig& rig, std::chrono::milliseconds per_frame = 1ms) {
  rig.camera->generator = [per_frame](int k) {
    auto step = Sim::Grab_Step::frame8(pattern8(pixels, k));
    step.takes = per_frame;
    return step;
  };
}

// The GUI's side of the one-slot mailbox: the value first, then the code, and the next code
// only once the capture thread has taken the last one.
void post_control(Capture_State& state, int32_t code, std::atomic<int32_t> Capture_State::*value,
                  int32_t v) {
  ASSERT_TRUE(wait_until([&] { return state.pending_control.load() == 0; }));
  if (value) (state.*value).store(v);
  state.pending_control = code;
}

TEST(Controls, ChangesReachTheCameraFromTheCaptureThreadInOrderNoneLost) {
  Engine_Rig rig(setup());
  rig.make<ktr_Engine>();
  stream(rig);
  rig.start();
  struct Change {
    int32_t code;
    std::atomic<int32_t> Capture_State::*value;
  };
  const Change changes[] = {
      {4, &Capture_State::gain},        {5, &Capture_State::gamma},
      {6, &Capture_State::brightness},  {7, &Capture_State::contrast},
      {8, &Capture_State::sharpness},   {9, &Capture_State::hue},
      {10, &Capture_State::saturation}, {11, &Capture_State::wb_red},
      {12, &Capture_State::wb_green},   {13, &Capture_State::wb_blue},
      {14, &Capture_State::white_balance}, {15, &Capture_State::black_level},
      {16, &Capture_State::colour_temp}, {17, &Capture_State::colour_tint},
      {1, &Capture_State::usb_bandwidth}, {2, &Capture_State::usb_speed}};
  std::vector<std::pair<int32_t, int32_t>> expected;
  for (int round = 0; round < 3; ++round)
    for (const Change& c : changes) {
      const int32_t v = c.code * 100 + round;
      post_control(rig.state, c.code, c.value, v);
      expected.emplace_back(c.code, v);
    }
  post_control(rig.state, 3, nullptr, 0);
  rig.state.exposure = 123456;
  rig.state.pending_control = 3;
  ASSERT_TRUE(wait_until([&] { return rig.state.pending_control.load() == 0; }));
  rig.stop();

  const auto writes = rig.camera->control_writes();
  std::vector<std::pair<int32_t, int32_t>> got;
  for (const auto& w : writes) {
    got.emplace_back(w.id, w.value);
    EXPECT_EQ(w.thread, rig.camera->grab_thread()) << "written on the capture thread";
  }
  EXPECT_EQ(got, expected);
  EXPECT_EQ(rig.camera->exposure_writes(), (std::vector<int64_t>{123456}));
}

// A code the GUI wrote while the capture thread handled another one is kept for the next
// pass instead of being cleared with it.
TEST(Controls, ACodeWrittenDuringAnotherIsKept) {
  Engine_Rig rig(setup());
  rig.make<ktr_Engine>();
  stream(rig);
  rig.state.gain = 5;
  rig.state.gamma = 6;
  Capture_State* state = &rig.state;
  // While the camera takes the gain, the GUI asks for gamma.
  rig.camera->on_set_control = [state](int32_t id) {
    if (id == 4) state->pending_control = 5;
  };
  rig.start();
  state->pending_control = 4;
  ASSERT_TRUE(wait_until([&] { return rig.camera->control_writes().size() >= 2; }));
  ASSERT_TRUE(wait_until([&] { return state->pending_control.load() == 0; }));
  rig.stop();
  const auto writes = rig.camera->control_writes();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].id, 4);
  EXPECT_EQ(writes[1].id, 5);
  EXPECT_EQ(writes[1].value, 6);
}

TEST(Controls, UnknownCodeIsClearedAndLoggedOnly) {
  Engine_Rig rig(setup());
  rig.make<ktr_Engine>();
  stream(rig);
  Log_Capture log;
  rig.start();
  ASSERT_TRUE(wait_until([&] { return rig.camera->grabs() > 2; }));
  rig.state.pending_control = 20;
  ASSERT_TRUE(wait_until([&] { return rig.state.pending_control.load() == 0; }));
  rig.stop();
  EXPECT_EQ(count_of(log.take(), "[PROC] Invalid control, resetting"), 1u);
  EXPECT_TRUE(rig.camera->control_writes().empty());
  EXPECT_TRUE(rig.camera->exposure_writes().empty());
}

// A rejected control leaves a message and a log line; the loop goes on, and the counter of
// failed exposures restarts with every control written.
TEST(Controls, RejectedControlIsReportedAndTheLoopGoesOn) {
  Engine_Rig rig(setup());
  rig.make<ktr_Engine>();
  stream(rig);
  rig.camera->set_control_fails = true;
  Log_Capture log;
  rig.start();
  rig.state.gain = 9;
  rig.state.pending_control = 4;
  ASSERT_TRUE(wait_until([&] { return rig.state.pending_control.load() == 0; }));
  const int before = rig.camera->grabs();
  ASSERT_TRUE(wait_until([&] { return rig.camera->grabs() > before + 3; }));
  rig.stop();
  EXPECT_NE(log.take().find("[PROC] Control Not Responding (The camera refused the control)  "
                            "control number: 4"),
            std::string::npos);
  EXPECT_EQ(rig.thread_result(), 0);
}

// A generic camera that rejects an absolute exposure is marked as not responding.
TEST(Controls, GenericCameraRejectingTheExposureIsMarked) {
  Engine_Rig rig(setup(Orvix::uvc_Engine::grey8, 0));
  rig.make<Orvix::uvc_Engine>();
  stream(rig);
  rig.camera->set_exposure_fails = true;
  rig.start();
  rig.state.exposure = 40;
  rig.state.pending_control = 3;
  ASSERT_TRUE(wait_until([&] { return rig.state.pending_control.load() == 0; }));
  rig.stop();
  EXPECT_TRUE(rig.state.exposure_not_responding.load());
  EXPECT_EQ(rig.camera->exposure_writes(), (std::vector<int64_t>{40}));
}

// Region-of-interest offsets: the request waits while no region is in use, then the camera
// is told and the offsets are held inside the sensor.
TEST(Controls, RegionOfInterestWaitsForTheFlagAndIsHeldInsideTheSensor) {
  struct Case {
    int32_t x, y, want_x, want_y;
  };
  // Sensor 40 x 30, frame 16 x 12: the offsets run to 24 and 18.
  const Case cases[] = {{0, 0, 0, 0}, {5, 7, 5, 7}, {100, 100, 24, 18}, {-3, 30, 0, 18}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    Engine_Rig rig(setup());
    rig.make<ktr_Engine>();
    stream(rig);
    rig.state.roi_x = c.x;
    rig.state.roi_y = c.y;
    rig.start();
    rig.state.pending_control = 44;
    ASSERT_TRUE(wait_until([&] { return rig.camera->grabs() > 5; }));
    EXPECT_EQ(rig.state.pending_control.load(), 44) << "waits for a region of interest";
    EXPECT_EQ(rig.camera->roi_applies(), 0);
    rig.state.roi_supported = true;
    ASSERT_TRUE(wait_until([&] { return rig.state.pending_control.load() == 0; }));
    rig.stop();
    EXPECT_EQ(rig.camera->roi_applies(), 1);
    EXPECT_EQ(rig.state.roi_x.load(), c.want_x);
    EXPECT_EQ(rig.state.roi_y.load(), c.want_y);
  }
}

TEST(Controls, OneTouchReadBacks) {
  Engine_Rig rig(setup());
  rig.make<ktr_Engine>();
  stream(rig);
  rig.camera->set_control_value(Orvix::control_gain, 77);
  rig.camera->set_control_value(Orvix::control_exposure, 8800);
  rig.start();
  post_control(rig.state, 71, nullptr, 0);
  post_control(rig.state, 72, nullptr, 0);
  post_control(rig.state, 73, nullptr, 0);
  ASSERT_TRUE(rig.main_window.wait_for(ID_ONE_TOUCH_WB_DONE));
  // With the program's own automatic white balance the read-back is silent.
  rig.state.software_auto = true;
  rig.camera->white_balance[0] = 21;
  post_control(rig.state, 73, nullptr, 0);
  ASSERT_TRUE(wait_until([&] { return rig.state.wb_red.load() == 21; }));
  // A camera that does not answer: logged, no event.
  rig.camera->poll_fails = true;
  Log_Capture log;
  post_control(rig.state, 71, nullptr, 0);
  ASSERT_TRUE(wait_until([&] { return rig.state.pending_control.load() == 0; }));
  ASSERT_TRUE(wait_until([&] { return rig.camera->grabs() > 30; }));
  rig.stop();

  EXPECT_EQ(rig.state.gain.load(), 77);
  EXPECT_EQ(rig.state.exposure.load(), 8800);
  EXPECT_EQ(rig.state.wb_green.load(), 12);
  EXPECT_EQ(rig.state.wb_blue.load(), 13);
  EXPECT_EQ(rig.state.white_balance.load(), 14);
  EXPECT_EQ(rig.main_window.count(ID_ONE_TOUCH_GAIN_DONE), 1);
  EXPECT_EQ(rig.main_window.count(ID_ONE_TOUCH_EXPOSURE_DONE), 1);
  EXPECT_EQ(rig.main_window.count(ID_ONE_TOUCH_WB_DONE), 1);
  EXPECT_NE(log.take().find("[PROC] Failed to get control value after one-touch, error is : The "
                            "camera did not answer"),
            std::string::npos);
  for (const auto& e : rig.main_window.events()) EXPECT_FALSE(e.at_once) << e.id;
}

// The endpoint trim sets the 16-bit display range from the current frame's samples, once.
TEST(Controls, EndpointTrimSetsTheDisplayRange) {
  struct Case {
    float percent;
    uint16_t low, high;
  };
  // Samples 0 .. 191 once each: 10 percent cuts 19 from each end.
  const Case cases[] = {{0.0f, 0, 191}, {10.0f, 19, 172}, {75.0f, 95, 96}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    Engine_Rig rig(setup(ktr_Engine::raw16));
    auto& engine = rig.make<Ktr_Probe>();
    std::vector<uint16_t> ramp(pixels);
    for (size_t i = 0; i < pixels; ++i) ramp[i] = uint16_t(i);
    rig.camera->generator = [ramp](int) { return Sim::Grab_Step::frame16(ramp); };
    rig.state.trim_percent = c.percent;
    rig.start();
    ASSERT_TRUE(wait_until([&] { return rig.camera->grabs() > 2; }));
    rig.state.pending_control = 57;
    ASSERT_TRUE(rig.main_window.wait_for(ID_NEW_TRIM));
    rig.stop();
    EXPECT_EQ(rig.state.pending_control.load(), 0);
    EXPECT_TRUE(rig.state.trim_applied.load());
    EXPECT_EQ(engine.range_min(), c.low);
    EXPECT_EQ(engine.range_max(), c.high);
    EXPECT_EQ(rig.main_window.count(ID_NEW_TRIM), 1);
  }
}

// Without a 16-bit buffer there is nothing to trim: the request is taken and nothing else.
TEST(Controls, EndpointTrimWithoutSamplesIsSkipped) {
  Engine_Rig rig(setup());
  rig.make<ktr_Engine>();
  stream(rig);
  rig.start();
  rig.state.pending_control = 57;
  ASSERT_TRUE(wait_until([&] { return rig.state.pending_control.load() == 0; }));
  ASSERT_TRUE(wait_until([&] { return rig.camera->grabs() > 3; }));
  rig.stop();
  EXPECT_FALSE(rig.state.trim_applied.load());
  EXPECT_EQ(rig.main_window.count(ID_NEW_TRIM), 0);
}

std::vector<int> delay_reports(const Event_Log& log) {
  std::vector<int> out;
  for (const auto& e : log.with_id(ID_EXPOSURE_LOOP_STATE)) out.push_back(e.value);
  return out;
}

// A one-second delay before each frame, with a capture running: the countdown is not cut
// short by the capture, and only frames grabbed after a full delay are saved.
TEST(Controls, ExposureDelayCountsDownAndSavesOnlyGrabbedFrames) {
  Engine_Rig rig(setup());
  rig.save_into(fresh_folder(), 3);
  rig.make<ktr_Engine>();
  stream(rig);
  rig.state.exposure_delay = 1;
  rig.state.exposure_delay_active = true;
  rig.start();
  ASSERT_TRUE(rig.main_window.wait_for(ID_EXPOSURE_LOOP_STATE));
  rig.state.saving = true;  // the capture starts during the countdown
  ASSERT_TRUE(wait_until([&] { return rig.camera->grabs() >= 2; }));
  ASSERT_TRUE(rig.capture_target.wait_for(ID_CAPTURE_FRAME_COUNT, 2));
  rig.state.finish_capture = true;
  ASSERT_TRUE(rig.capture_target.wait_for(ID_CAPTURE_FINISHED));
  // Switching the delay off resumes the stream at the next pass.
  rig.state.exposure_delay = 0;
  ASSERT_TRUE(wait_until([&] { return !rig.state.exposure_delay_active.load(); }));
  rig.stop();

  const int saved = rig.capture_target.with_id(ID_CAPTURE_FINISHED).at(0).value;
  EXPECT_LE(saved, rig.camera->grabs()) << "no frame is saved twice";
  EXPECT_GE(saved, 2);
  const auto reports = delay_reports(rig.main_window);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.front(), 1);
  EXPECT_EQ(reports.back(), 10002);
  // Every wait paused the stream and resumed it before the grab.
  const auto runs = rig.camera->stream_runs();
  ASSERT_GE(runs.size(), 4u);
  for (size_t i = 0; i + 1 < runs.size(); i += 2) {
    EXPECT_FALSE(runs[i]);
    EXPECT_TRUE(runs[i + 1]);
  }
}

// Long-exposure trigger mode: nothing is grabbed until the user says "expose now", then one
// frame.
TEST(Controls, TriggerModeExposesOnlyOnRequest) {
  Engine_Rig rig(setup());
  rig.make<ktr_Engine>();
  stream(rig);
  rig.state.exposure_delay = -1;
  rig.state.exposure_delay_active = true;
  rig.start();
  ASSERT_TRUE(rig.main_window.wait_for(ID_EXPOSURE_LOOP_STATE));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(rig.camera->grabs(), 0);
  rig.state.expose_now = true;
  ASSERT_TRUE(wait_until([&] { return rig.camera->grabs() == 1; }));
  ASSERT_TRUE(wait_until([&] { return !rig.state.expose_now.load(); }));
  std::this_thread::sleep_for(100ms);
  rig.stop();
  EXPECT_EQ(rig.camera->grabs(), 1);
  EXPECT_EQ(delay_reports(rig.main_window).front(), 10000);
}

}  // namespace
