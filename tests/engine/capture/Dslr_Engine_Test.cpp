// The DSLR engine over the real DSLR processor and the libgphoto2 test camera: photographs
// fired by the GUI are shown, sized and saved; live view streams until it fails; failures go
// back to idle.

#include <gphoto2/gphoto2-result.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <memory>
#include <thread>

#include "Dslr_Rig.h"
#include "Engine_Rig.h"
#include "File_Readers.h"
#include "app/Ovx_SendEvent.h"
#include "engine/capture/dslr_Engine.h"
#include "support/Log_Capture.h"
#include "support/Test_Artefacts.h"

namespace {

using namespace Engine_Test;
using Orvix::dslr_Engine;

constexpr int W = 64, H = 48;

// The camera, its processor and the engine, with the engine rig playing the main window.
struct Dslr_Engine_Fixture {
  dslr_test::Rig camera;
  Engine_Rig main{Sim::Camera_Setup{}};
  dslr_Engine* engine = nullptr;

  // Opens a camera handing out `images` in format `format` (0 raw, 1 JPEG) and makes the
  // engine and its preview; `edit` changes the camera first.
  void open(std::vector<Sim::Gphoto_Image> images, int format,
            const std::function<void(Sim::Gphoto_Camera&)>& edit = {}) {
    camera.add(edit, std::move(images));
    auto& processor = camera.open(0, format);
    processor.set_capture_state(&main.state);
    main.state.dslr_processing = false;  // raw frames are the camera's photosite samples
    Orvix::Cam_Processor* slot = &processor;
    auto made = std::make_unique<dslr_Engine>(&main.main_window, &main.settings, &main.state,
                                              slot, &main.calibration);
    engine = made.get();
    main.adopt(std::move(made));
    engine->set_capture_event_target(&main.capture_target);
    engine->set_lookup_table(&main.tables);
    main.create_preview();
  }
  // Fires one photograph and waits until the engine has taken it.
  bool fire() {
    const int done = main.main_window.count(ID_EXPOSURE_DONE);
    main.state.take_photo = true;
    return main.main_window.wait_for(ID_EXPOSURE_DONE, done + 1);
  }
  void stop() { main.stop(false); }
};

bool near(uint8_t a, uint8_t b) { return std::abs(int(a) - int(b)) <= 8; }

// JPEG photographs: the first sets the frame size, each is shown in full and tells the main
// window it is done (queued); a capture run saves every photograph as it was shown.
TEST(Dslr_Engine, JpegPhotographsAreSizedShownAndSaved) {
  Dslr_Engine_Fixture f;
  f.open({{"IMG_0001.JPG", dslr_test::make_jpeg(W, H)}}, dslr_Engine::jpeg);
  f.main.save_into(fresh_folder("Jpeg"), 5);
  f.main.start();
  ASSERT_TRUE(f.fire());
  EXPECT_FALSE(f.main.state.take_photo.load());
  EXPECT_EQ(f.engine->get_width(), W);
  EXPECT_EQ(f.engine->get_height(), H);
  const auto sizes = f.main.main_window.with_id(ID_DSLR_FRAME_SIZE);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].value, 0);
  EXPECT_TRUE(f.main.state.dslr_new_frame_size.load());
  const auto done = f.main.main_window.with_id(ID_EXPOSURE_DONE);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_FALSE(done[0].at_once);

  std::vector<uint8_t> shown;
  {
    const auto frame = f.engine->get_frame8(false);
    ASSERT_NE(frame.pixels, nullptr);
    ASSERT_EQ(frame.channels, 3);
    ASSERT_EQ(frame.width, W);
    shown.assign(frame.pixels, frame.pixels + size_t(W) * H * 3);
  }
  for (const auto& [x, y] : {std::pair{0, 0}, {W - 1, 5}, {20, H - 1}, {33, 17}}) {
    const auto want = dslr_test::jpeg_pixel(x, y);
    const uint8_t* got = &shown[(size_t(y) * W + x) * 3];
    EXPECT_TRUE(near(got[0], want[0]) && near(got[1], want[1]) && near(got[2], want[2]))
        << x << "," << y;
  }
  EXPECT_EQ(f.engine->get_frame16(false).pixels, nullptr) << "no 16-bit data in JPEG mode";

  // A run of two photographs (the camera hands out the same image again).
  f.main.state.saving = true;
  ASSERT_TRUE(f.fire());
  f.main.state.finish_capture = true;
  ASSERT_TRUE(f.fire());
  ASSERT_TRUE(f.main.capture_target.wait_for(ID_CAPTURE_FINISHED));
  EXPECT_EQ(f.main.capture_target.with_id(ID_CAPTURE_FINISHED)[0].value, 2);
  f.stop();
  const auto files = f.main.saved_files(".fits");
  ASSERT_EQ(files.size(), 2u);
  for (const auto& file : files) {
    const Fits_Image fits = read_fits(file);
    ASSERT_TRUE(fits.ok) << fits.error;
    ASSERT_EQ(fits.axes, (std::vector<long>{W, H, 3}));
    const size_t pixels = size_t(W) * H;
    for (size_t p = 0; p < 3; ++p)
      for (size_t i = 0; i < pixels; ++i)
        ASSERT_EQ(fits.samples[p * pixels + i], shown[i * 3 + p]) << file << " plane " << p;
  }
  keep_artefact(files[0], "dslr_jpeg_photograph.fits");
  EXPECT_EQ(f.main.thread_result(), 0);
}

// Raw photographs: the readers get the camera's mosaic undebayered, or the debayer output
// with three samples a pixel; with the raw-file-only output the frame is counted and only the
// camera's own file is written.
TEST(Dslr_Engine, RawPhotographsByOutputMode) {
  for (const int32_t output_mode : {0, 1}) {
    SCOPED_TRACE(output_mode);
    Dslr_Engine_Fixture f;
    f.open({{"IMG_0001.DNG", dslr_test::make_dng(W, H)}}, dslr_Engine::raw);
    f.main.save_into(fresh_folder(output_mode == 0 ? "Raw0" : "Raw1"), 5);
    f.main.state.output_mode = output_mode;
    f.main.state.raw_bayer = true;
    f.main.start();
    ASSERT_TRUE(f.fire());
    {
      const auto frame = f.engine->get_frame16(false);
      ASSERT_NE(frame.pixels, nullptr);
      ASSERT_EQ(frame.width, W);
      if (output_mode == 0) {
        ASSERT_EQ(frame.channels, 1);
        bool same = true;
        for (int y = 0; y < H; ++y)
          for (int x = 0; x < W; ++x)
            same = same && frame.pixels[size_t(y) * W + x] == dslr_test::dng_sample(x, y);
        EXPECT_TRUE(same) << "the camera's photosite samples";
      } else {
        EXPECT_EQ(frame.channels, 3);
      }
    }
    // The raw file only: counted, written by the processor, nothing by the save handler.
    f.main.state.dslr_save_mode = 0;
    f.main.state.saving = true;
    f.main.state.finish_capture = true;
    ASSERT_TRUE(f.fire());
    ASSERT_TRUE(f.main.capture_target.wait_for(ID_CAPTURE_FINISHED));
    EXPECT_EQ(f.main.capture_target.with_id(ID_CAPTURE_FINISHED)[0].value, 1);
    f.stop();
    EXPECT_TRUE(f.main.saved_files(".fits").empty());
    EXPECT_EQ(f.main.saved_files(".DNG").size(), 1u);
  }
}

// A photograph of another size reinitialises the preview, tells the main window and makes
// the size-dependent buffers again before it is shown. A reader copying whole frames the
// while (as the histogram does) always gets a buffer that holds the size it is told.
TEST(Dslr_Engine, AnImageOfAnotherSizeReinitialisesTheFrame) {
  Dslr_Engine_Fixture f;
  f.open({{"IMG_0001.JPG", dslr_test::make_jpeg(W, H)},
          {"IMG_0002.JPG", dslr_test::make_jpeg(W / 2, H / 2)}},
         dslr_Engine::jpeg);
  f.main.state.greyscale_transform = true;
  std::atomic<bool> reading{true};
  std::atomic<int> copies{0};
  std::thread reader([&] {
    std::vector<uint8_t> copy;
    while (reading) {
      const auto frame = f.engine->get_frame8(false);
      if (frame.pixels) {
        const size_t n = size_t(frame.width) * frame.height * size_t(frame.channels);
        copy.assign(frame.pixels, frame.pixels + n);
        ++copies;
      }
    }
  });
  f.main.start();
  ASSERT_TRUE(f.fire());
  // The reader is copying before the size changes, however late a busy machine started it.
  EXPECT_TRUE(wait_until([&] { return copies.load() > 0; }));
  Log_Capture log;
  ASSERT_TRUE(f.fire());
  ASSERT_TRUE(f.fire());  // the same size again: no change
  f.stop();
  reading = false;
  reader.join();
  EXPECT_GT(copies.load(), 0);
  const std::string text = log.take();
  EXPECT_EQ(f.main.main_window.count(ID_DSLR_FRAME_SIZE), 2);
  EXPECT_EQ(f.engine->get_width(), W / 2);
  EXPECT_EQ(f.engine->get_height(), H / 2);
  EXPECT_NE(text.find("[DSLR_ENGINE] New frame size is: 32 x 24"), std::string::npos) << text;
  const auto frame = f.engine->get_frame8(false);
  ASSERT_NE(frame.pixels, nullptr);
  EXPECT_EQ(frame.width, W / 2);
  EXPECT_EQ(frame.height, H / 2);
}

// Live view streams previews without exposure-done events; a failed preview switches live
// view off and reports once; a failed photograph reports its text on one log line and the
// loop goes on; a cancelled one is only logged.
TEST(Dslr_Engine, LiveViewAndFailuresGoBackToIdle) {
  Dslr_Engine_Fixture f;
  f.open({{"IMG_0001.JPG", dslr_test::make_jpeg(W, H)}}, dslr_Engine::jpeg,
         [](Sim::Gphoto_Camera& c) { c.preview = dslr_test::make_jpeg(W, H); });
  Log_Capture log;
  f.main.state.live_view = true;
  f.main.start();
  ASSERT_TRUE(f.camera.sim.wait_for(
      0, [](const Sim::Gphoto_Camera& c) { return c.previews >= 3; }, hang_guard));
  EXPECT_EQ(f.main.main_window.count(ID_EXPOSURE_DONE), 0);

  f.camera.sim.change(0, [](Sim::Gphoto_Camera& c) { c.preview_result = GP_ERROR_IO; });
  // Live view goes off before the error is posted: the wait is for the report itself.
  ASSERT_TRUE(f.main.main_window.wait_for(ID_DSLR_LIVE_VIEW_ERROR));
  EXPECT_FALSE(f.main.state.live_view.load());
  EXPECT_EQ(f.main.main_window.count(ID_DSLR_LIVE_VIEW_ERROR), 1);

  f.camera.sim.change(0, [](Sim::Gphoto_Camera& c) { c.capture_result = GP_ERROR_IO; });
  f.main.state.take_photo = true;
  ASSERT_TRUE(f.main.main_window.wait_for(ID_DSLR_LIVE_VIEW_ERROR, 2));
  ASSERT_TRUE(wait_until([&] { return !f.main.state.take_photo.load(); }));
  f.main.state.exposure_cancel_in_progress = true;
  f.main.state.take_photo = true;
  ASSERT_TRUE(wait_until([&] { return !f.main.state.exposure_cancel_in_progress.load(); }));
  f.stop();
  const std::string text = log.take();
  EXPECT_EQ(f.main.main_window.count(ID_DSLR_LIVE_VIEW_ERROR), 2);
  EXPECT_EQ(f.main.main_window.count(ID_EXPOSURE_DONE), 0);
  EXPECT_NE(text.find("[DSLR_ENGINE] Live View Error: "), std::string::npos);
  const size_t at = text.find("[DSLR_ENGINE] Exposure Error: ");
  ASSERT_NE(at, std::string::npos);
  const std::string line = text.substr(at, text.find('\n', at) - at);
  EXPECT_EQ(line.find("\n"), std::string::npos);
  EXPECT_GT(line.size(), std::string("[DSLR_ENGINE] Exposure Error: ").size());
  EXPECT_NE(text.find("[DSLR_ENGINE] Exposure Cancelled"), std::string::npos);
  EXPECT_EQ(f.main.thread_result(), 0);
}

}  // namespace
