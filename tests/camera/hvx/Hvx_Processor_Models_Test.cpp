// The HVXCCD processor over the real client and real model classes, each on a simulated
// camera in slot 0 whose stream the client's live engine reads: the DOR5AZE-C's windows in
// steps of 4 and its live binning, and the RAR0I's one window.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/Capture_State.h"
#include "camera/hvx/Hvx_One_Camera_Api.h"
#include "camera/hvx/hvx_Processor.h"
#include "sdk/hvxccd/Hvx_Family_Test.h"
#include "sdk/hvxccd/src/RAR0I.h"
#include "sdk/hvxccd/src/ZED5OZU.h"
#include "support/Log_Capture.h"
#include "support/Thrown_Text.h"

using Orvix::hvx_Processor;

namespace {

// The model of type `code` in slot 0, driven by the processor through the program's client;
// only finding, opening and starting the camera go to the slot the fixture prepared.
template <typename Model>
class Processor_Over_Model : public Hvx_Family_Test<Model> {
 protected:
  Processor_Over_Model(uint16_t product, uint32_t code, const char* id)
      : Hvx_Family_Test<Model>(product), code_(code), id_(id) {}
  void SetUp() override {
    Hvx_Family_Test<Model>::SetUp();
    this->short_idle_waits();
    // The stream answers the engine's reads from the start.
    this->stream(64, kUsb2Ending);
    this->cam->camtype = code_;
    this->cam->InitCameraConstructParam();
    ASSERT_EQ(this->cam->InitImageBuffers(0), 0u);
    Orvix::Hvx_Api api = one_camera_client_api(id_);
    hvxccd_handle* handle = this->handle;
    api.open = [handle](const char*) { return handle; };
    api.close = [](hvxccd_handle*) { return 0u; };
    api.init = [this](hvxccd_handle* h) { return this->cam->InitChipRegs(h); };
    processor = std::make_unique<hvx_Processor>(api);
    processor->set_capture_state(&state);
    processor->set_camera_kind(Orvix::kind_hvxccd);
    processor->count_cameras();
  }
  void TearDown() override {
    if (processor) {
      processor->end_camera_loop(true);
      processor.reset();
    }
    Hvx_Family_Test<Model>::TearDown();
  }

  // Opens the camera in live or single-frame mode and applies format `code` at
  // width x height and bin `bin`, as the main window and the engine do; the stream then sends
  // frames of the chip output the model programmed.
  void connect(bool live, int32_t format, uint16_t width, uint16_t height, uint16_t bin) {
    if (!live) processor->set_control(hvx_Processor::id_exposure_mode, 0);
    processor->open_camera(0);
    processor->build_format_list();
    for (int i = 0; i < processor->get_format_count(); ++i)
      if (processor->get_format_code(i) == format) processor->select_pixel_format(i);
    processor->set_frame_size(width, height, bin);
    processor->settle_frame_size();
    processor->set_buffer_size(format == hvx_Processor::format_rgb24 ? 3 : 1);
    bool card = false;
    processor->apply_capture_format(card);
    this->stream(this->cam->psize, kUsb2Ending);
    processor->start_streaming();
  }
  // One 8-bit grab, with a hang guard: the text it threw ("dropped" for a dropped frame).
  std::string grab(std::vector<uint8_t>& frame) {
    auto done = std::async(std::launch::async, [&]() -> std::string {
      try {
        processor->grab_frame_8bit(frame.data());
      } catch (const std::exception& e) {
        return e.what();
      } catch (int value) {
        return value == hvx_Processor::frame_dropped ? "dropped" : std::to_string(value);
      }
      return "";
    });
    if (done.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
      processor->end_camera_loop(true);
      done.wait();
      return "no frame came";
    }
    return done.get();
  }

  Capture_State state;
  std::unique_ptr<hvx_Processor> processor;

 private:
  uint32_t code_;
  const char* id_;
};

struct Dor5aze_Case {
  bool live;
  int32_t format;
  uint16_t width, height, bin;  // as the main window sets them
  uint16_t frame_width, frame_height;
};

// One camera object for each case, as a camera is started afresh.
class Dor5aze_Through_The_Processor : public Processor_Over_Model<DOR5AZE_C>,
                                      public ::testing::WithParamInterface<Dor5aze_Case> {
 protected:
  Dor5aze_Through_The_Processor() : Processor_Over_Model(0x0921, 3015, "DOR5AZE-C-TEST") {}
};

class Dor5aze_Reopened : public Processor_Over_Model<DOR5AZE_C> {
 protected:
  Dor5aze_Reopened() : Processor_Over_Model(0x0921, 3015, "DOR5AZE-C-TEST") {}
};

class Rar0i_Through_The_Processor : public Processor_Over_Model<RAR0I> {
 protected:
  Rar0i_Through_The_Processor() : Processor_Over_Model(0xA618, 1001, "RAR0I-M-TEST") {}
};

}  // namespace

// The DOR5AZE-C's windows go in steps of 4, live and single; live, the sensor does not bin and
// the window spans the region's sensor pixels. Its frames come at the size it answers, which
// the processor takes: every frame is delivered, none dropped.
TEST_P(Dor5aze_Through_The_Processor, frames_come_at_the_rounded_region_at_every_bin) {
  const Dor5aze_Case& c = GetParam();
  connect(c.live, c.format, c.width, c.height, c.bin);
  uint16_t w = 0, h = 0;
  processor->get_frame_size(w, h);
  EXPECT_EQ(w, c.frame_width);
  EXPECT_EQ(h, c.frame_height);
  std::vector<uint8_t> frame(static_cast<size_t>(processor->get_frame_bytes()), 0);
  Log_Capture log;
  for (int k = 0; k < 2; ++k) EXPECT_EQ(grab(frame), "") << k;
  EXPECT_EQ(log.take().find("the frame was dropped"), std::string::npos);
  EXPECT_TRUE(std::any_of(frame.begin(), frame.end(), [](uint8_t b) { return b != 0; }));
}

INSTANTIATE_TEST_SUITE_P(
    Live_And_Single, Dor5aze_Through_The_Processor,
    ::testing::Values(Dor5aze_Case{true, hvx_Processor::format_8bit, 1001, 99, 1, 1004, 100},
                      Dor5aze_Case{false, hvx_Processor::format_8bit, 1001, 99, 1, 1004, 100},
                      Dor5aze_Case{true, hvx_Processor::format_rgb24, 640, 480, 1, 640, 480},
                      Dor5aze_Case{true, hvx_Processor::format_8bit, 2048, 1536, 2, 1024, 768},
                      Dor5aze_Case{false, hvx_Processor::format_rgb24, 2048, 1536, 2, 1024, 768}));

// The RAR0I sends its one 640 x 480 window whatever it is asked: it refuses every other
// region, so the processor offers that size alone, once. A region it refuses is named.
TEST_F(Rar0i_Through_The_Processor, only_its_one_window_is_offered) {
  processor->open_camera(0);
  processor->build_format_list();
  processor->build_resolution_list();
  ASSERT_EQ(processor->get_resolution_count(), 1);
  uint16_t rw = 0, rh = 0;
  processor->get_resolution(0, rw, rh);
  EXPECT_EQ(rw, 640);
  EXPECT_EQ(rh, 480);
  processor->set_frame_size(320, 240, 1);
  bool card = false;
  EXPECT_EQ(thrown_text([&] { processor->apply_capture_format(card); }),
            "The camera refused the region of 320 x 240 at bin 1 - code is 4294967295");
  processor->set_frame_size(640, 480, 1);
  processor->settle_frame_size();
  uint16_t w = 0, h = 0;
  processor->get_frame_size(w, h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
}

// A run at bin 2 leaves the camera's window in sensor pixels and its bins at 2: the camera is
// opened again (as on a change of format) and runs at bin 1 and 2 as before.
TEST_F(Dor5aze_Reopened, opens_again_after_a_run_at_bin_2) {
  for (const uint16_t bin : {2, 1, 2}) {
    SCOPED_TRACE(bin);
    EXPECT_EQ(thrown_text([&] { connect(true, hvx_Processor::format_8bit, 2048, 1536, bin); }), "");
    uint16_t w = 0, h = 0;
    processor->get_frame_size(w, h);
    EXPECT_EQ(w, 2048 / bin);
    EXPECT_EQ(h, 1536 / bin);
    std::vector<uint8_t> frame(static_cast<size_t>(processor->get_frame_bytes()), 0);
    EXPECT_EQ(grab(frame), "");
    processor->set_stream_paused(false);
    processor->end_camera_loop(true);
    processor->close_camera();
    ASSERT_FALSE(processor->is_open());
  }
}
