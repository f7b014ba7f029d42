// The HVXCCD engine over the HVXCCD processor and its scripted client: a frame of another size
// than the region is dropped and the run goes on, and a camera that sends no frame of the
// region's size for ten frames in a row ends the capture with a text that says so.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "Engine_Rig.h"
#include "File_Readers.h"
#include "app/Ovx_SendEvent.h"
#include "camera/hvx/hvx_Processor.h"
#include "engine/capture/hvx_Engine.h"
#include "sim/Sim_Hvx_Api.h"
#include "support/Log_Capture.h"
#include "support/Test_Artefacts.h"

namespace {

using namespace Engine_Test;
using Orvix::hvx_Engine;
using Orvix::hvx_Processor;

constexpr uint16_t W = 64, H = 48;

// A mono 8-bit camera in live mode at W x H, whose frame k carries the level k + 1; the
// engine runs over its processor. The rig goes before the processor and the client.
struct Hvx_Engine_Rig {
  Sim::Sim_Hvx_Api sdk;
  std::unique_ptr<hvx_Processor> processor;
  Engine_Rig rig{Sim::Camera_Setup{}};

  Hvx_Engine_Rig() {
    sdk.colour_answer = 0xFFFFFFFF;
    sdk.numbered_frames = true;
    processor = std::make_unique<hvx_Processor>(sdk.api());
    processor->set_capture_state(&rig.state);
    processor->set_camera_kind(Orvix::kind_hvxccd);
    processor->count_cameras();
    processor->open_camera(0);
    processor->build_format_list();
    processor->select_pixel_format(0);
    processor->set_frame_size(W, H, 1);
    rig.processor = processor.get();
    rig.make<hvx_Engine>();
    rig.create_preview();
  }
};

}  // namespace

TEST(Hvx_Engine, a_frame_of_another_size_is_dropped_and_the_run_goes_on) {
  Hvx_Engine_Rig r;
  Engine_Rig& rig = r.rig;
  rig.save_into(fresh_folder(), 3);
  // Frame 2 (level 3) comes at another size. The capture dialog's part is played on the
  // capture thread: the run starts with frame 0 and is asked to finish with frame 7.
  r.sdk.queue_frame_sizes({{W, H}, {W, H}, {3000, H}});
  Capture_State* state = &rig.state;
  r.sdk.on_frame = [state](uint32_t k) {
    if (k == 0) state->saving = true;
    if (k == 7) state->finish_capture = true;
  };
  Log_Capture log;
  rig.start();
  ASSERT_TRUE(rig.capture_target.wait_for(ID_CAPTURE_FINISHED, 1, 120s));
  rig.stop();
  EXPECT_EQ(count_of(log.take(),
                     "[HVX] The camera delivered a frame of 3000 x 48 for the region of 64 x 48 "
                     "set; the frame was dropped"),
            1u);
  EXPECT_EQ(rig.main_window.count(ID_CAPTURE_THREAD_ENDED), 1) << "only the stop ends the thread";
  EXPECT_EQ(rig.thread_result(), 0);

  const auto sers = rig.saved_files(".ser");
  ASSERT_EQ(sers.size(), 1u);
  const Ser_Content ser = read_ser(sers[0]);
  ASSERT_TRUE(ser.ok);
  EXPECT_EQ(ser.width, W);
  EXPECT_EQ(ser.height, H);
  // Frames 0 to 7, the dropped one left out.
  ASSERT_EQ(ser.frame_count, 7u);
  const char levels[] = {1, 2, 4, 5, 6, 7, 8};
  for (size_t f = 0; f < 7; ++f) EXPECT_EQ(ser.frames[f], std::string(size_t{W} * H, levels[f])) << f;
  keep_artefact(sers[0], "hvx_engine_dropped_frame.ser");
}

TEST(Hvx_Engine, ten_frames_of_another_size_in_a_row_end_the_capture) {
  Hvx_Engine_Rig r;
  Engine_Rig& rig = r.rig;
  r.sdk.reported_width = 3000;
  Log_Capture log;
  rig.start();
  ASSERT_TRUE(rig.main_window.wait_for(ID_CAPTURE_THREAD_ENDED, 1, 120s));
  rig.stop();
  const std::string ended =
      "The camera delivered 10 frames in a row of another size than the region of 64 x 48 set; "
      "the capture was ended";
  const std::string text = log.take();
  EXPECT_EQ(count_of(text,
                     "[HVX] The camera delivered a frame of 3000 x 48 for the region of 64 x 48 "
                     "set; the frame was dropped"),
            10u);
  EXPECT_EQ(count_of(text, "[HVX_ENGINE] Exposure failed: " + ended), 1u);
  EXPECT_EQ(rig.engine().get_error_text(), ended);
  EXPECT_EQ(rig.thread_result(), -1);
  EXPECT_EQ(rig.main_window.count(ID_FPS_UPDATE), 0) << "no frame completed a pass";
}

// A region the camera refuses when the engine settles the frame size ends the engine's start
// with a text that names the region and says the camera refused it.
TEST(Hvx_Engine, a_region_the_camera_refuses_is_named_when_the_capture_starts) {
  Sim::Sim_Hvx_Api sdk;
  sdk.colour_answer = 0xFFFFFFFF;
  sdk.only_width = 640;
  hvx_Processor processor(sdk.api());
  Engine_Rig rig{Sim::Camera_Setup{}};
  processor.set_capture_state(&rig.state);
  processor.set_camera_kind(Orvix::kind_hvxccd);
  processor.count_cameras();
  processor.open_camera(0);
  processor.build_format_list();
  processor.select_pixel_format(0);
  processor.set_frame_size(1024, 96, 2);
  rig.processor = &processor;
  std::string text;
  try {
    rig.make<hvx_Engine>();
  } catch (const std::exception& e) {
    text = e.what();
  }
  EXPECT_EQ(text, "The camera refused the region of 512 x 48 at bin 2 - code is 4294967295");
}
