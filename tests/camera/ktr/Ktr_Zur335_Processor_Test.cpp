// The KTR processor and the KTR capture engine over the real ZUR335MC class: a simulated
// camera of its product ID, with no model of the tests, is listed and opened by the processor,
// which builds its lists from the class's constants, streams RAW 8 and RAW 16 frames, takes a
// single exposure, and feeds the family engine until the preview shows frames.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Ktr_Processor_Rig.h"
#include "camera/vendor/Engine_Run.h"
#include "app/Ovx_SendEvent.h"
#include "engine/capture/ktr_Engine.h"
#include "sdk/ktr/models/CCameraS335.h"
#include "support/Log_Capture.h"
#include "support/Test_Home.h"

using Orvix::ktr_Processor;
using ktr_test::Rig;

namespace {

// Given to plug_model, so the rig holds no setup for it and the KTC API makes its own class.
constexpr uint16_t kZur335MC = 0x335B;

using Sim::SimKtrCamera;

// The configuration file is deleted before and after each test, so that no camera opens with
// settings saved by another test. Deleting a file that isn't there is no error. The rig member
// serves the tests with one camera; those that loop over formats make their own.
class Ktr_Zur335_Processor : public ::testing::Test {
 protected:
  Ktr_Zur335_Processor() { std::filesystem::remove(test_home() + "/.KTR/KTCconfig.xml"); }
  ~Ktr_Zur335_Processor() override { std::filesystem::remove(test_home() + "/.KTR/KTCconfig.xml"); }
  Rig rig;
};

TEST_F(Ktr_Zur335_Processor, ListsAndOpensTheRealClass) {
  rig.plug_model(kZur335MC);
  ktr_Processor& p = rig.make();
  ASSERT_EQ(p.count_cameras(), 1);
  EXPECT_EQ(p.camera_name(0), "KTR ZUR335MC");
  {
    Log_Capture log;
    p.open_camera(0);
    EXPECT_NE(log.take().find("[KTR] Camera successfully opened and initialised: 0"), std::string::npos);
  }
  EXPECT_NE(dynamic_cast<CCameraS335MC*>(rig.camera_object()), nullptr);
  // model() casts to the tests' class, so null here, with a camera open, confirms that the rig's
  // factory did not make the object.
  EXPECT_EQ(rig.model(), nullptr) << "no tests' model";
  uint16_t w = 0, h = 0;
  p.get_max_frame_size(w, h);
  EXPECT_EQ(w, 2616);
  EXPECT_EQ(h, 1960);
  EXPECT_EQ(p.get_bin_level_count(), 2);
  EXPECT_TRUE(p.is_usb3_camera());
  p.build_format_list();
  ASSERT_EQ(p.get_format_count(), 4);
  const std::vector<std::string> names = {"RAW 8", "RAW 16", "RGB24 (8-bit)", "Y800"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p.get_format_name(i), names[static_cast<size_t>(i)]);
  EXPECT_EQ(p.get_bayer_pattern(), 0);
  int32_t d = 0, lo = 0, hi = 0, has_auto = 0;
  ASSERT_TRUE(p.get_control_range(KTC_GAIN, d, lo, hi, has_auto));
  // The tests' own model gives 100 here, so 200 shows that the value comes from the real class.
  EXPECT_EQ(d, 200);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 600);
  int64_t ed = 0, elo = 0, ehi = 0;
  ASSERT_TRUE(p.get_exposure_range(ed, elo, ehi, has_auto));
  EXPECT_EQ(elo, 32);
  EXPECT_EQ(ehi, 2000000000);
}

TEST_F(Ktr_Zur335_Processor, StreamsRaw8AndRaw16Windows) {
  for (const int32_t code : {RAW8, RAW16}) {
    SCOPED_TRACE(code == RAW8 ? "RAW 8" : "RAW 16");
    // A new rig for each format, so that neither the open camera nor the capture state carries
    // over.
    Rig local;
    local.plug_model(kZur335MC);
    ktr_Processor& p = local.open_with(code, 640, 480);
    // Keeps 16-bit samples unshifted; without it the RAW16 bytes could not be compared with the
    // camera's own.
    local.state.native_16bit = true;
    p.start_streaming();
    if (code == RAW8) {
      std::vector<uint8_t> frame(640 * 480);
      for (int k = 0; k < 3; ++k) {
        p.grab_frame_8bit(frame.data());
        // The expected frame is built from the counter found in the received one, so a skipped
        // frame does no harm. The last argument is the row length in bytes: 640 here, 1280 for
        // RAW16.
        EXPECT_EQ(frame, SimKtrCamera::mended_frame(SimKtrCamera::counter_of(frame.data()), 640 * 480, 640));
      }
    } else {
      std::vector<uint16_t> frame(640 * 480);
      p.grab_frame_16bit(frame.data());
      const auto* bytes = reinterpret_cast<const uint8_t*>(frame.data());
      const std::vector<uint8_t> expected = SimKtrCamera::mended_frame(SimKtrCamera::counter_of(bytes), 640 * 480 * 2, 640 * 2);
      EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + expected.size()), expected);
    }
  }
}

TEST_F(Ktr_Zur335_Processor, ASingleExposureInLongExposureMode) {
  rig.plug_model(kZur335MC);
  ktr_Processor& p = rig.open_with(RAW8, 320, 240);
  p.start_streaming();
  p.set_long_exposure_mode(true);
  EXPECT_TRUE(p.is_long_exposure());
  // Filled first, so that a grab which delivers nothing fails the comparison below.
  std::vector<uint8_t> frame(320 * 240, 0xA5);
  p.grab_frame_8bit(frame.data());
  EXPECT_EQ(frame, SimKtrCamera::mended_frame(SimKtrCamera::counter_of(frame.data()), 320 * 240, 320));
  p.set_long_exposure_mode(false);
}

TEST_F(Ktr_Zur335_Processor, TheKtrEngineRunsOverTheRealClass) {
  for (const int32_t code : {RAW8, RAW16, RGB24}) {
    SCOPED_TRACE(code);
    Rig local;
    local.plug_model(kZur335MC);
    ktr_Processor& p = local.open_with(code, 320, 240);
    Sim::SimKtrCamera& camera = local.cameras.front();
    {
      // The run uses the processor that the local rig owns, so this block ends it before the rig
      // closes the camera.
      vendor_test::Engine_Run run(&p);
      run.start<Orvix::ktr_Engine>();
      EXPECT_TRUE(run.frames_shown(3));
      run.stop();
      // Frames on the preview are not enough: the engine's thread must also end with 0 and must
      // have reported no critical error.
      EXPECT_EQ(run.thread_result(), 0);
      EXPECT_TRUE(run.main_window.of(ID_THREAD_CRITICAL_ERROR).empty());
      EXPECT_EQ(run.engine->get_width(), 320);
      EXPECT_EQ(run.engine->get_height(), 240);
    }
    EXPECT_GT(camera.frames_sent, 0);
  }
}

}  // namespace
