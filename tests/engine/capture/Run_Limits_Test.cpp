// How a capture run starts, counts and ends: the frame limit (the capture dialog raises the
// finish flag), the time limit, snapshots, a forced stop, time-lapse counting, a calibration
// run with its master, the frame-rate figure of a run without measured time, the ends of a
// run that waits for its next exposure, and of one the capture loop leaves.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "Engine_Rig.h"
#include "File_Readers.h"
#include "app/Ovx_SendEvent.h"
#include "engine/Calibration_Engine.h"
#include "engine/capture/ktr_Engine.h"
#include "support/Log_Capture.h"
#include "support/Test_Artefacts.h"
#include "support/Test_Home.h"

namespace {

using namespace Engine_Test;
using Orvix::ktr_Engine;

constexpr uint16_t W = 16, H = 12;
constexpr size_t pixels = size_t{W} * H;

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

// A camera that streams frame k of the pattern on grab k, and has the capture dialog's part
// played on the capture thread: the run starts at grab `start` and the finish flag is raised
// at grab `finish` (no finish when negative).
void script_run(Engine_Rig& rig, int start, int finish) {
  stream_pattern(rig);
  Capture_State* state = &rig.state;
  rig.camera->on_grab = [state, start, finish](int k) {
    if (k == start) state->saving = true;
    if (k == finish) state->finish_capture = true;
  };
}

TEST(Run_Limits, FrameLimitEndsTheRunWithCountsInOrderAndAnExactFile) {
  Engine_Rig rig(mono_raw8());
  rig.save_into(fresh_folder(), 3);
  rig.make<ktr_Engine>();
  rig.create_preview();
  script_run(rig, 2, 6);  // frames 2 to 6 are saved
  rig.start();
  ASSERT_TRUE(rig.capture_target.wait_for(ID_CAPTURE_FINISHED));
  rig.stop();

  // Every saved frame is counted, then the run ends once.
  std::vector<int> counts;
  for (const auto& e : rig.capture_target.events()) {
    EXPECT_FALSE(e.at_once) << e.id;
    if (e.id == ID_CAPTURE_FRAME_COUNT) counts.push_back(e.value);
  }
  EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 4}));
  const auto finished = rig.capture_target.with_id(ID_CAPTURE_FINISHED);
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0].value, 5);
  const std::vector<int> ids = rig.capture_target.ids_without_fps();
  EXPECT_EQ(ids.back(), ID_CAPTURE_FINISHED);
  EXPECT_TRUE(rig.state.log_written.load());
  EXPECT_FALSE(rig.state.saving.load());
  EXPECT_EQ(rig.thread_result(), 0);
  EXPECT_EQ(rig.camera->closes(), 1);

  const auto sers = rig.saved_files(".ser");
  ASSERT_EQ(sers.size(), 1u);
  const Ser_Content ser = read_ser(sers[0]);
  ASSERT_TRUE(ser.ok);
  EXPECT_EQ(ser.width, W);
  EXPECT_EQ(ser.height, H);
  EXPECT_EQ(ser.depth, 8u);
  EXPECT_EQ(ser.colour_id, 0u);
  ASSERT_EQ(ser.frame_count, 5u);
  for (int f = 0; f < 5; ++f) {
    const auto expected = pattern8(pixels, f + 2);
    EXPECT_EQ(ser.frames[size_t(f)], std::string(expected.begin(), expected.end())) << f;
  }
  // ffmpeg reads the same frames.
  std::string all;
  for (const auto& f : ser.frames) all += f;
  EXPECT_EQ(ffmpeg_frames(sers[0], "gray"), all);
  EXPECT_EQ(rig.saved_files("__log.txt").size(), 1u);
  keep_artefact(sers[0], "engine_run.ser");
}


// The capture dialog stops a time-limited run from the GUI thread: whatever was saved until
// then is in the file, and every count the dialog saw matches it.
TEST(Run_Limits, TimeLimitRaisedByTheGuiEndsTheRunWithTheFramesSavedSoFar) {
  Engine_Rig rig(mono_raw8());
  rig.save_into(fresh_folder(), 3);
  rig.make<ktr_Engine>();
  rig.create_preview();
  rig.camera->generator = [](int k) {
    auto step = Sim::Grab_Step::frame8(pattern8(pixels, k));
    step.takes = 2ms;
    return step;
  };
  rig.start();
  ASSERT_TRUE(wait_until([&] { return rig.camera->grabs() > 3; }));
  rig.state.saving = true;
  ASSERT_TRUE(rig.capture_target.wait_for(ID_CAPTURE_FRAME_COUNT, 5));
  std::this_thread::sleep_for(50ms);
  rig.state.finish_capture = true;
  ASSERT_TRUE(rig.capture_target.wait_for(ID_CAPTURE_FINISHED));
  rig.stop();

  const auto finished = rig.capture_target.with_id(ID_CAPTURE_FINISHED);
  const auto counts = rig.capture_target.with_id(ID_CAPTURE_FRAME_COUNT);
  ASSERT_EQ(finished.size(), 1u);
  const int saved = finished[0].value;
  ASSERT_GE(saved, 5);
  EXPECT_LE(int(counts.size()), saved);
  EXPECT_GE(int(counts.size()), saved - 1) << "only the last frame may go uncounted";
  const Ser_Content ser = read_ser(rig.saved_files(".ser").at(0));
  ASSERT_TRUE(ser.ok);
  EXPECT_EQ(int(ser.frame_count), saved);
  EXPECT_EQ(ffprobe_frame_count(rig.saved_files(".ser").at(0)), saved);
}

TEST(Run_Limits, SnapshotSavesOneFrameWithoutCountsOrLog) {
  Engine_Rig rig(mono_raw8());
  rig.save_into(fresh_folder(), 4);
  rig.state.capture_mode = 4;
  rig.make<ktr_Engine>();
  rig.create_preview();
  script_run(rig, 1, -1);
  rig.start();
  ASSERT_TRUE(rig.capture_target.wait_for(ID_CAPTURE_FINISHED));
  ASSERT_TRUE(wait_until([&] { return rig.camera->grabs() > 4; }));
  rig.stop();

  // The window restores the user's naming on the snapshot's event: it comes last, once the
  // run has handed its own naming back.
  EXPECT_EQ(rig.capture_target.ids_without_fps(),
            (std::vector<int>{ID_CAPTURE_FINISHED, ID_SAVED_FRAME_COUNTED}));
  EXPECT_EQ(rig.capture_target.with_id(ID_CAPTURE_FINISHED).at(0).value, 1);
  EXPECT_FALSE(rig.state.log_written.load());
  EXPECT_TRUE(rig.saved_files("__log.txt").empty());
  const auto tiffs = rig.saved_files(".tiff");
  ASSERT_EQ(tiffs.size(), 1u);
  const Tiff_Image tiff = read_tiff(tiffs[0]);
  ASSERT_TRUE(tiff.ok);
  const auto expected = pattern8(pixels, 1);
  EXPECT_EQ(tiff.bytes, expected);
}

// The capture dialog's cancel: the file is finalised and closed all the same, and the dialog
// hears that the run ended; no capture log is written.
TEST(Run_Limits, ForcedStopLeavesAClosedCompleteFile) {
  for (const int32_t format : {3, 0}) {
    SCOPED_TRACE(format);
    Engine_Rig rig(mono_raw8());
    rig.save_into(fresh_folder(format == 3 ? "Ser" : "Avi"), format);
    Orvix::Video_Engine& engine = rig.make<ktr_Engine>();
    rig.create_preview();
    script_run(rig, 0, -1);
    rig.camera->on_grab = [&rig, &engine](int k) {
      if (k == 0) rig.state.saving = true;
      if (k == 4) engine.request_force_stop();
    };
    Log_Capture log;
    rig.start();
    ASSERT_TRUE(rig.capture_target.wait_for(ID_CAPTURE_FINISHED));
    rig.stop();
    const std::string text = log.take();
    EXPECT_NE(text.find("[PROC] Force termination of capture"), std::string::npos);

    EXPECT_EQ(rig.capture_target.with_id(ID_CAPTURE_FINISHED).at(0).value, 5);
    EXPECT_FALSE(rig.state.saving.load());
    EXPECT_FALSE(rig.state.log_written.load());
    const auto files = rig.saved_files(format == 3 ? ".ser" : ".avi");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(ffprobe_frame_count(files[0]), 5);
    if (format == 3) {
      EXPECT_EQ(read_ser(files[0]).frame_count, 5u);
    }
  }
}

// In time-lapse mode most passes save nothing; the dialog hears of a frame only when the
// count grew.
TEST(Run_Limits, TimelapseCountsOnlyWhenTheCountGrows) {
  Engine_Rig rig(mono_raw8());
  rig.save_into(fresh_folder(), 3);
  rig.state.capture_mode = 2;
  rig.state.timelapse_interval_ms = 30;
  rig.make<ktr_Engine>();
  rig.camera->generator = [](int k) {
    auto step = Sim::Grab_Step::frame8(pattern8(pixels, k));
    step.takes = 2ms;
    return step;
  };
  Capture_State* state = &rig.state;
  rig.camera->on_grab = [state](int k) {
    if (k == 0) state->saving = true;
    if (k == 60) state->finish_capture = true;
  };
  rig.start();
  ASSERT_TRUE(rig.capture_target.wait_for(ID_CAPTURE_FINISHED));
  rig.stop();

  const auto counts = rig.capture_target.with_id(ID_CAPTURE_FRAME_COUNT);
  const int saved = rig.capture_target.with_id(ID_CAPTURE_FINISHED).at(0).value;
  ASSERT_GE(saved, 2);
  EXPECT_LT(saved, 40) << "the interval holds frames back";
  ASSERT_FALSE(counts.empty());
  for (size_t i = 0; i < counts.size(); ++i) EXPECT_EQ(counts[i].value, int(i) + 1);
  EXPECT_EQ(int(read_ser(rig.saved_files(".ser").at(0)).frame_count), saved);
}

// A run whose only frame was saved in the first pass has no measured time: the capture log
// gives no rate rather than an infinite one.
TEST(Run_Limits, NoMeasuredTimeGivesNoFrameRate) {
  Engine_Rig rig(mono_raw8());
  rig.save_into(fresh_folder(), 3);
  rig.make<ktr_Engine>();
  rig.create_preview();
  script_run(rig, 0, 0);
  rig.start();
  ASSERT_TRUE(rig.capture_target.wait_for(ID_CAPTURE_FINISHED));
  rig.stop();
  const auto logs = rig.saved_files("__log.txt");
  ASSERT_EQ(logs.size(), 1u);
  const std::string text = read_file(logs[0]);
  EXPECT_NE(text.find("Average Frame Rate      = 0\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("inf"), std::string::npos);
  EXPECT_EQ(text.find("nan"), std::string::npos);
}

// A calibration run of N frames: the engine takes the run over from the calibration command,
// averages N frames into the master and saves it, with "_master" at the end of its name,
// only when the run ends.
TEST(Run_Limits, CalibrationRunAveragesItsMasterAndSavesItLast) {
  for (const int32_t format : {5, 4}) {
    SCOPED_TRACE(format);
    Engine_Rig rig(mono_raw8());
    rig.save_into(fresh_folder(format == 5 ? "Fits" : "Tiff"), format);
    Orvix::Video_Engine& engine = rig.make<ktr_Engine>();
    rig.create_preview();
    ASSERT_NE(engine.create_calibration_engine(), nullptr);
    stream_pattern(rig);
    rig.state.calibration_frames = 3;
    Capture_State* state = &rig.state;
    rig.camera->on_grab = [state](int k) {
      if (k == 2) state->calibration_command = 1;
    };
    rig.start();
    ASSERT_TRUE(rig.capture_target.wait_for(ID_CAPTURE_FINISHED));
    rig.stop();
    EXPECT_EQ(rig.state.calibration_command.load(), 0);
    EXPECT_FALSE(rig.state.saving.load());

    // The master averages grabs 2, 3 and 4 (truncated mean), saved as the run's last file.
    std::vector<uint8_t> expected(pixels);
    for (size_t i = 0; i < pixels; ++i) {
      unsigned sum = 0;
      for (int k = 2; k <= 4; ++k) sum += pattern8(pixels, k)[i];
      expected[i] = uint8_t(sum / 3);
    }
    const auto masters = rig.saved_files("_master");
    ASSERT_EQ(masters.size(), 1u);
    EXPECT_EQ(rig.saved_files(format == 5 ? ".fits" : ".tiff").size(), 5u)
        << "the frames of the run and the master";
    if (format == 5) {
      const Fits_Image fits = read_fits(masters[0]);
      ASSERT_TRUE(fits.ok) << fits.error;
      ASSERT_EQ(fits.samples.size(), pixels);
      for (size_t i = 0; i < pixels; ++i) ASSERT_EQ(fits.samples[i], expected[i]) << i;
      std::string report;
      EXPECT_TRUE(fitsverify_clean(masters[0], &report)) << report;
      keep_artefact(masters[0], "engine_master.fits");
    } else {
      const Tiff_Image tiff = read_tiff(masters[0]);
      ASSERT_TRUE(tiff.ok);
      EXPECT_EQ(tiff.bytes, expected);
    }
  }
}

// ---- Runs that end while the loop waits for an exposure (the long-exposure trigger and an
// exposure delay), and runs the loop leaves when it ends under them. These tests follow the
// engine through what it shows: the stream paused at the start of each wait, the wait's
// reports to the main window and the run's events; exposures are taken with "expose now",
// so no test waits for a delay to run out. ----

constexpr int32_t trigger_mode = -1;
constexpr int32_t hour_delay = 3600;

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

// A KTR engine saving SER that waits before each exposure: streaming, in its first wait, with
// a run started.
Orvix::Video_Engine& start_waiting_run(Engine_Rig& rig, int32_t delay) {
  rig.save_into(fresh_folder(), 3);
  Orvix::Video_Engine& engine = rig.make<ktr_Engine>();
  rig.create_preview();
  stream_pattern(rig);
  rig.state.exposure_delay = delay;
  rig.state.exposure_delay_active = true;
  rig.start();
  // The run starts once the thread has set up its stream, which clears the record's run.
  EXPECT_TRUE(waiting_for_exposure(rig, 0));
  rig.state.saving = true;
  return engine;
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
      Orvix::Video_Engine& engine = start_waiting_run(rig, delay);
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
  // The engine lets the run go just after it tells of the end; the next run is asked for
  // only once it has, as a window hearing of the end later would.
  EXPECT_TRUE(wait_until([&] { return !rig.state.saving.load(); }));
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
    start_waiting_run(rig, delay);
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
