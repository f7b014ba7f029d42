// Runs that end while the capture loop waits for an exposure (the long-exposure trigger and
// an exposure delay), and runs that the loop leaves when it ends under them. The tests follow
// the engine through what it shows: the stream paused at the start of each wait, the wait's
// reports to the main window and the run's events; the exposures are taken with "expose now",
// so no test waits for a delay to run out.

#include <gtest/gtest.h>

#include "Engine_Rig.h"
#include "File_Readers.h"
#include "app/Ovx_SendEvent.h"
#include "engine/Calibration_Engine.h"
#include "engine/capture/ktr_Engine.h"
#include "support/Log_Capture.h"

namespace {

using namespace Engine_Test;
using Orvix::ktr_Engine;

constexpr uint16_t W = 16, H = 12;
constexpr size_t pixels = size_t{W} * H;
constexpr int32_t trigger_mode = -1;
constexpr int32_t hour_delay = 3600;

Sim::Camera_Setup mono_raw8() {
  Sim::Camera_Setup s;
  s.width = W;
  s.height = H;
  s.format = ktr_Engine::raw8;
  s.kind = 1;
  return s;
}

// Grab k delivers frame k of the pattern.
void stream_pattern(Engine_Rig& rig) {
  rig.camera->generator = [](int k) { return Sim::Grab_Step::frame8(pattern8(pixels, k)); };
}

// Each wait pauses the stream when it starts and resumes it for the exposure: the engine is
// in its wait for exposure n (0 first) once the stream was paused for the n + 1th time.
bool waiting_for_exposure(Engine_Rig& rig, int n) {
  return wait_until([&] {
    const auto runs = rig.camera->stream_runs();
    return runs.size() == size_t(2 * n + 1) && !runs.back();
  });
}

// Takes `count` exposures of a run in progress, each once the engine waits for it.
void expose(Engine_Rig& rig, int count) {
  for (int n = 0; n < count; ++n) {
    ASSERT_TRUE(waiting_for_exposure(rig, n)) << n;
    rig.state.expose_now = true;
    ASSERT_TRUE(rig.capture_target.wait_for(ID_CAPTURE_FRAME_COUNT, n + 1)) << n;
  }
  ASSERT_TRUE(waiting_for_exposure(rig, count));
}

// The engine has begun another wait after the events seen so far: one more report of a wait.
bool another_wait(Engine_Rig& rig) {
  return rig.main_window.wait_for(ID_EXPOSURE_LOOP_STATE,
                                  rig.main_window.count(ID_EXPOSURE_LOOP_STATE) + 1);
}

void expect_frames(const std::string& path, int count) {
  const Ser_Content ser = read_ser(path);
  ASSERT_TRUE(ser.ok);
  ASSERT_EQ(int(ser.frame_count), count);
  for (int f = 0; f < count; ++f) {
    const auto expected = pattern8(pixels, f);
    EXPECT_EQ(ser.frames[size_t(f)], std::string(expected.begin(), expected.end())) << f;
  }
  EXPECT_EQ(ffprobe_frame_count(path), count);
}

// The capture dialog's Stop and its time limit (the finish flag and a stop request), and its
// forced stop, end a run that waits for its next exposure at once: nothing more is exposed or
// saved, the run's end is told once, and the file holds the frames saved before.
TEST(Run_Ends, AStopEndsARunThatWaitsForItsExposure) {
  enum class End { stop, forced };
  for (const int32_t delay : {trigger_mode, hour_delay}) {
    for (const End end : {End::stop, End::forced}) {
      SCOPED_TRACE(testing::Message() << "delay " << delay << (end == End::stop ? " stop" : " forced"));
      Engine_Rig rig(mono_raw8());
      rig.save_into(fresh_folder(), 3);
      Orvix::Video_Engine& engine = rig.make<ktr_Engine>();
      rig.create_preview();
      stream_pattern(rig);
      rig.state.exposure_delay = delay;
      rig.state.exposure_delay_active = true;
      rig.start();
      ASSERT_TRUE(waiting_for_exposure(rig, 0));
      rig.state.saving = true;
      expose(rig, 2);

      Log_Capture log;
      if (end == End::stop) {
        rig.state.finish_capture = true;
        engine.request_stop();
      } else {
        engine.request_force_stop();
      }
      ASSERT_TRUE(rig.capture_target.wait_for(ID_CAPTURE_FINISHED));
      ASSERT_TRUE(another_wait(rig));
      rig.stop();

      const auto finished = rig.capture_target.with_id(ID_CAPTURE_FINISHED);
      ASSERT_EQ(finished.size(), 1u);
      EXPECT_EQ(finished[0].value, 2);
      EXPECT_EQ(rig.camera->grabs(), 2) << "no exposure after the stop";
      EXPECT_FALSE(rig.state.saving.load());
      EXPECT_FALSE(rig.state.finish_capture.load());
      EXPECT_EQ(rig.state.log_written.load(), end == End::stop);
      EXPECT_EQ(log.take().find("[PROC] Force termination of capture") != std::string::npos,
                end == End::forced);
      const auto sers = rig.saved_files(".ser");
      ASSERT_EQ(sers.size(), 1u);
      expect_frames(sers[0], 2);
    }
  }
}

// A stop asked for before the run's first exposure ends it with no frame; a stop left over
// from a run that ended ends neither the wait nor the next run.
TEST(Run_Ends, AStopBeforeTheFirstExposureEndsTheRunWithNoFrame) {
  Engine_Rig rig(mono_raw8());
  rig.save_into(fresh_folder(), 3);
  Orvix::Video_Engine& engine = rig.make<ktr_Engine>();
  stream_pattern(rig);
  rig.state.exposure_delay = trigger_mode;
  rig.state.exposure_delay_active = true;
  rig.start();
  ASSERT_TRUE(waiting_for_exposure(rig, 0));
  engine.request_stop();  // no run yet: nothing to end
  ASSERT_TRUE(another_wait(rig));
  EXPECT_EQ(rig.capture_target.count(ID_CAPTURE_FINISHED), 0);
  engine.withdraw_stop_requests();

  rig.state.saving = true;
  rig.state.finish_capture = true;
  engine.request_stop();
  ASSERT_TRUE(rig.capture_target.wait_for(ID_CAPTURE_FINISHED));
  EXPECT_EQ(rig.capture_target.with_id(ID_CAPTURE_FINISHED).at(0).value, 0);
  EXPECT_FALSE(rig.state.saving.load());
  EXPECT_TRUE(rig.saved_files(".ser").empty());

  // The next run is whole.
  rig.state.saving = true;
  rig.state.expose_now = true;
  ASSERT_TRUE(rig.capture_target.wait_for(ID_CAPTURE_FRAME_COUNT));
  rig.state.finish_capture = true;
  rig.state.expose_now = true;
  ASSERT_TRUE(rig.capture_target.wait_for(ID_CAPTURE_FINISHED, 2));
  rig.stop();
  EXPECT_EQ(rig.capture_target.with_id(ID_CAPTURE_FINISHED).at(1).value, 2);
  expect_frames(rig.saved_files(".ser").at(0), 2);
}

// The frame limit raises the finish flag when the last frame is still to come: a run that
// waits for it keeps waiting, and ends with it.
TEST(Run_Ends, AFrameLimitInAWaitStillTakesItsLastFrame) {
  for (const int32_t delay : {trigger_mode, hour_delay}) {
    SCOPED_TRACE(delay);
    Engine_Rig rig(mono_raw8());
    rig.save_into(fresh_folder(), 3);
    rig.make<ktr_Engine>();
    stream_pattern(rig);
    rig.state.exposure_delay = delay;
    rig.state.exposure_delay_active = true;
    rig.start();
    ASSERT_TRUE(waiting_for_exposure(rig, 0));
    rig.state.saving = true;
    expose(rig, 2);
    rig.state.finish_capture = true;
    ASSERT_TRUE(another_wait(rig));
    EXPECT_EQ(rig.capture_target.count(ID_CAPTURE_FINISHED), 0);
    EXPECT_EQ(rig.camera->grabs(), 2);
    rig.state.expose_now = true;
    ASSERT_TRUE(rig.capture_target.wait_for(ID_CAPTURE_FINISHED));
    rig.stop();
    EXPECT_EQ(rig.capture_target.with_id(ID_CAPTURE_FINISHED).at(0).value, 3);
    expect_frames(rig.saved_files(".ser").at(0), 3);
  }
}

// The calibration dialog's Stop while the run waits for an exposure: the run ends at once and
// its master is the average of the frames it took.
TEST(Run_Ends, ACalibrationStopInAWaitSavesTheMasterOfTheFramesTaken) {
  Engine_Rig rig(mono_raw8());
  rig.save_into(fresh_folder(), 5);
  Orvix::Video_Engine& engine = rig.make<ktr_Engine>();
  rig.create_preview();
  ASSERT_NE(engine.create_calibration_engine(), nullptr);
  stream_pattern(rig);
  rig.state.exposure_delay = trigger_mode;
  rig.state.exposure_delay_active = true;
  rig.state.calibration_frames = 10;
  rig.start();
  ASSERT_TRUE(waiting_for_exposure(rig, 0));
  rig.state.calibration_command = 1;
  expose(rig, 2);
  rig.state.calibration_command = 3;
  ASSERT_TRUE(rig.capture_target.wait_for(ID_CAPTURE_FINISHED));
  rig.stop();

  EXPECT_EQ(rig.capture_target.with_id(ID_CAPTURE_FINISHED).at(0).value, 2);
  EXPECT_EQ(rig.camera->grabs(), 2);
  EXPECT_EQ(rig.state.calibration_command.load(), 0);
  const auto masters = rig.saved_files("_master");
  ASSERT_EQ(masters.size(), 1u);
  EXPECT_EQ(rig.saved_files(".fits").size(), 3u) << "the two frames and the master";
  const Fits_Image fits = read_fits(masters[0]);
  ASSERT_TRUE(fits.ok) << fits.error;
  ASSERT_EQ(fits.samples.size(), pixels);
  const auto first = pattern8(pixels, 0), second = pattern8(pixels, 1);
  for (size_t i = 0; i < pixels; ++i)
    ASSERT_EQ(fits.samples[i], (unsigned(first[i]) + second[i]) / 2) << i;
}

// The capture thread ends in the middle of a run (the camera is lost, or the stream is
// stopped under it): the file is finalised then, with the frames saved in its header, and the
// dialog hears that the run ended, before the engine goes.
TEST(Run_Ends, ARunTheLoopLeavesIsFinalisedWhenTheThreadEnds) {
  enum class Loss { camera_lost, stream_stopped };
  for (const int32_t format : {3, 0}) {
    for (const Loss loss : {Loss::camera_lost, Loss::stream_stopped}) {
      SCOPED_TRACE(testing::Message() << "format " << format
                                      << (loss == Loss::camera_lost ? " lost" : " stopped"));
      Engine_Rig rig(mono_raw8());
      rig.save_into(fresh_folder(format == 3 ? "Ser" : "Avi"), format);
      rig.make<ktr_Engine>();
      rig.create_preview();
      Capture_State* state = &rig.state;
      rig.camera->generator = [loss](int k) {
        // A failure that is no exception is fatal to the KTR loop.
        if (loss == Loss::camera_lost && k == 3) {
          Sim::Grab_Step gone;
          gone.kind = Sim::Grab_Step::Kind::not_an_exception;
          return gone;
        }
        return Sim::Grab_Step::frame8(pattern8(pixels, k));
      };
      rig.camera->on_grab = [state, loss](int k) {
        if (k == 0) state->saving = true;
        if (loss == Loss::stream_stopped && k == 3) state->loop_running = false;
      };
      rig.start();
      ASSERT_TRUE(rig.main_window.wait_for(ID_CAPTURE_THREAD_ENDED));
      rig.stop(false);

      // Grab 3 failed, or was the last of the loop.
      const int saved = loss == Loss::camera_lost ? 3 : 4;
      EXPECT_EQ(rig.thread_result(), loss == Loss::camera_lost ? -1 : 0);
      const auto finished = rig.capture_target.with_id(ID_CAPTURE_FINISHED);
      ASSERT_EQ(finished.size(), 1u);
      EXPECT_EQ(finished[0].value, saved);
      EXPECT_FALSE(rig.state.saving.load());
      const auto files = rig.saved_files(format == 3 ? ".ser" : ".avi");
      ASSERT_EQ(files.size(), 1u);
      if (format == 3) {
        expect_frames(files[0], saved);
      } else {
        EXPECT_EQ(ffprobe_header_frames(files[0]), saved);
        EXPECT_EQ(ffprobe_frame_count(files[0]), saved);
      }
    }
  }
}

}  // namespace
