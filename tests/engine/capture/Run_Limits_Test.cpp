// How a capture run starts, counts and ends: the frame limit (the capture dialog raises the
// finish flag), the time limit, snapshots, a forced stop, time-lapse counting, a calibration
// run with its master, and the frame-rate figure of a run without measured time.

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

// A camera that streams frame k of the pattern on grab k, and has the capture dialog's part
// played on the capture thread: the run starts at grab `start` and the finish flag is raised
// at grab `finish` (no finish when negative).
void script_run(Engine_Rig& rig, int start, int finish) {
  rig.camera->generator = [](int k) { return Sim::Grab_Step::frame8(pattern8(pixels, k)); };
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

}  // namespace
