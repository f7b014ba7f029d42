// Saving beyond the plain run: dropped frames and the question they raise, save failures at
// the start and during a run, greyscale output of raw and RGB formats, and frame readers,
// calibration and integration changes from other threads while the loop runs.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <set>

#include "Engine_Rig.h"
#include "File_Readers.h"
#include "app/Ovx_SendEvent.h"
#include "engine/Calibration_Engine.h"
#include "engine/Frame_Steps.h"
#include "engine/capture/ktr_Engine.h"
#include "engine/capture/uvc_Engine.h"
#include "sim/Sim_File_System.h"
#include "support/Log_Capture.h"
#include "support/Test_Home.h"

namespace {

using namespace Engine_Test;
using Orvix::ktr_Engine;
namespace fs = std::filesystem;

constexpr uint16_t W = 16, H = 12;
constexpr size_t pixels = size_t{W} * H;

Sim::Camera_Setup ktr(int32_t format, bool colour = false) {
  Sim::Camera_Setup s;
  s.width = W;
  s.height = H;
  s.format = format;
  s.colour = colour;
  return s;
}

void stream8(Engine_Rig& rig, size_t samples) {
  rig.camera->generator = [samples](int k) { return Sim::Grab_Step::frame8(pattern8(samples, k)); };
}

// 1000 dropped frames in a run ask whether to go on. "Go on" restarts the count since the
// question; "stop" ends the run with its file complete.
TEST(Saving, DroppedFramesAskTheUserAndBothAnswersHoldTheirPromise) {
  Engine_Rig rig(ktr(ktr_Engine::raw8));
  rig.save_into(fresh_folder(), 3);
  Orvix::Video_Engine& engine = rig.make<ktr_Engine>();
  stream8(rig, pixels);
  Capture_State* state = &rig.state;
  rig.camera->on_grab = [state, &engine](int k) {
    if (k == 0) {
      engine.note_dropped_frame();  // no capture yet: the main window hears of it
      state->saving = true;
    }
    if (k == 3 || k == 6)
      for (int i = 0; i < 1000; ++i) engine.note_dropped_frame();
  };
  rig.start();
  ASSERT_TRUE(rig.capture_target.wait_for(ID_DROPPED_FRAMES_QUESTION, 1));
  EXPECT_EQ(rig.capture_target.with_id(ID_DROPPED_FRAMES_QUESTION)[0].value, 1000);
  rig.answers.post(1);
  ASSERT_TRUE(rig.capture_target.wait_for(ID_DROPPED_FRAMES_QUESTION, 2));
  EXPECT_EQ(rig.capture_target.with_id(ID_DROPPED_FRAMES_QUESTION)[1].value, 2000)
      << "the next question comes 1000 drops later";
  rig.answers.post(0);
  ASSERT_TRUE(rig.capture_target.wait_for(ID_CAPTURE_FINISHED));
  ASSERT_TRUE(wait_until([&] { return !rig.state.saving.load(); }));
  const int grabs_at_stop = rig.camera->grabs();
  ASSERT_TRUE(wait_until([&] { return rig.camera->grabs() > grabs_at_stop + 2; }));
  rig.stop();

  EXPECT_EQ(rig.main_window.with_id(ID_DROPPED_FRAMES_IDLE).at(0).value, 1);
  const auto drops = rig.capture_target.with_id(ID_DROPPED_FRAMES);
  ASSERT_EQ(drops.size(), 1999u);
  EXPECT_EQ(drops.front().value, 2);
  EXPECT_EQ(drops.back().value, 2000);
  EXPECT_EQ(rig.capture_target.with_id(ID_CAPTURE_FINISHED).at(0).value, 2000);
  // Frames 0 to 5 were saved before the stop (frame 6 was being grabbed).
  const auto sers = rig.saved_files(".ser");
  ASSERT_EQ(sers.size(), 1u);
  EXPECT_EQ(read_ser(sers[0]).frame_count, 6u);
  EXPECT_EQ(ffprobe_frame_count(sers[0]), 6);
  EXPECT_EQ(rig.thread_result(), 0);
}

// The user's reset, asked for from the GUI thread while the stream runs, starts the count
// again on the capture thread: the next drop is number 1.
TEST(Saving, DroppedFrameResetFromTheGuiStartsTheCountAgain) {
  Sim::Camera_Setup setup = ktr(Orvix::uvc_Engine::grey8);
  setup.kind = Orvix::kind_generic;
  Engine_Rig rig(setup);
  Orvix::Video_Engine& engine = rig.make<Orvix::uvc_Engine>();
  stream8(rig, pixels);
  std::atomic<int> drops_wanted{3};
  // The drops asked for are taken at once, so that a new request never meets a count that
  // the capture thread is still running down.
  rig.camera->on_grab = [&engine, &drops_wanted](int) {
    for (int n = drops_wanted.exchange(0); n > 0; --n) engine.note_dropped_frame();
  };
  rig.start();
  ASSERT_TRUE(rig.main_window.wait_for(ID_DROPPED_FRAMES_IDLE, 3));
  engine.end_processor_capture();
  drops_wanted = 2;
  ASSERT_TRUE(rig.main_window.wait_for(ID_DROPPED_FRAMES_IDLE, 5));
  rig.stop();
  std::vector<int32_t> counts;
  for (const auto& e : rig.main_window.with_id(ID_DROPPED_FRAMES_IDLE)) counts.push_back(e.value);
  EXPECT_EQ(counts, (std::vector<int32_t>{1, 2, 3, 1, 2}));
  EXPECT_EQ(rig.thread_result(), 0);
}

// A run that cannot start (the save folder cannot be made) is refused with its reason; the
// stream goes on and a later run works.
TEST(Saving, RunThatCannotStartIsRefusedAndTheStreamGoesOn) {
  Engine_Rig rig(ktr(ktr_Engine::raw8));
  const std::string folder = fresh_folder();
  rig.save_into(folder + "/file-in-the-way", 3);
  write_file(folder + "/file-in-the-way", "x");
  rig.make<ktr_Engine>();
  stream8(rig, pixels);
  rig.start();
  ASSERT_TRUE(wait_until([&] { return rig.camera->grabs() > 1; }));
  rig.state.saving = true;
  ASSERT_TRUE(rig.capture_target.wait_for(ID_CAPTURE_ERROR_TEXT));
  const auto error = rig.capture_target.with_id(ID_CAPTURE_ERROR_TEXT).at(0);
  EXPECT_EQ(error.value, -1);
  EXPECT_NE(error.text.find("occurred while trying to create the following directory"),
            std::string::npos)
      << error.text;
  EXPECT_FALSE(rig.state.saving.load());
  // The user picks another folder and starts again.
  rig.settings.path = folder + "/better";
  rig.state.saving = true;
  ASSERT_TRUE(rig.capture_target.wait_for(ID_CAPTURE_FRAME_COUNT, 2));
  rig.state.finish_capture = true;
  ASSERT_TRUE(rig.capture_target.wait_for(ID_CAPTURE_FINISHED));
  rig.stop();
  EXPECT_EQ(rig.saved_files(".ser").size(), 1u);
}

// A write that fails during a run ends the run with the writer's text; a snapshot's failure is
// a write error for the main window.
TEST(Saving, WriteFailureDuringARunEndsIt) {
  for (const int32_t mode : {0, 4}) {
    SCOPED_TRACE(mode);
    Engine_Rig rig(ktr(ktr_Engine::raw8));
    rig.save_into(fresh_folder(mode == 0 ? "Run" : "Snap"), 2);  // one BMP file a frame
    rig.state.capture_mode = mode;
    Sim::Sim_File_System disk;
    disk.bytes_before_write_error = mode == 0 ? 2 * 1300 : 10;  // two frames, or none
    disk.write_errno = EIO;
    Orvix::Video_Engine& engine = rig.make<ktr_Engine>();
    engine.set_file_seam(&disk);
    stream8(rig, pixels);
    Capture_State* state = &rig.state;
    rig.camera->on_grab = [state](int k) {
      if (k == 1) state->saving = true;
    };
    rig.start();
    const int id = mode == 4 ? ID_WRITE_ERROR : ID_CAPTURE_ERROR_TEXT;
    ASSERT_TRUE(rig.capture_target.wait_for(id));
    rig.stop();
    const auto error = rig.capture_target.with_id(id).at(0);
    EXPECT_NE(error.text.find("Input/output error while saving to the following path"),
              std::string::npos)
        << error.text;
    EXPECT_FALSE(rig.state.saving.load());
    EXPECT_EQ(rig.capture_target.count(ID_CAPTURE_FINISHED), 0);
    EXPECT_EQ(rig.thread_result(), 0);
  }
}

// The container deleted while the end of the run finishes it: the run ends with the text of
// the deletion, and neither the count nor the end of the run claims a frame of it.
TEST(Saving, ContainerDeletedWhileTheRunFinishesItKeepsNoFrame) {
  for (const int32_t format : {3, 0}) {
    SCOPED_TRACE(format);
    Engine_Rig rig(ktr(ktr_Engine::raw8));
    rig.save_into(fresh_folder(format == 3 ? "Ser" : "Avi"), format);
    Sim::Sim_File_System disk;
    std::atomic<bool> deleted{false};
    // A frame is written whole, or after an 8-byte chunk head: the first write of 4 bytes is
    // a count that the finishing writes.
    disk.after_write = [&deleted](const std::string& path, size_t bytes) {
      if (bytes == 4 && !deleted.exchange(true)) fs::remove(path);
    };
    Orvix::Video_Engine& engine = rig.make<ktr_Engine>();
    engine.set_file_seam(&disk);
    stream8(rig, pixels);
    Capture_State* state = &rig.state;
    rig.camera->on_grab = [state](int k) {
      if (k == 2) state->saving = true;
      if (k == 10) state->finish_capture = true;
    };
    rig.start();
    ASSERT_TRUE(rig.capture_target.wait_for(ID_CAPTURE_FINISHED));
    rig.stop();
    EXPECT_TRUE(deleted.load());
    EXPECT_EQ(rig.capture_target.with_id(ID_CAPTURE_FINISHED).at(0).value, 0);
    const auto errors = rig.capture_target.with_id(ID_CAPTURE_ERROR_TEXT);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].text.find(" was deleted while the capture was writing to it"),
              std::string::npos)
        << errors[0].text;
    EXPECT_TRUE(rig.saved_files(format == 3 ? ".ser" : ".avi").empty());
    EXPECT_EQ(rig.thread_result(), 0);
  }
}

// Greyscale output: a raw format saves its raw frames (it has no grey image of its own), an
// RGB format the grey image the display step made.
TEST(Saving, GreyscaleOutputOfRawAndRgbFormats) {
  for (const int32_t format : {ktr_Engine::raw8, ktr_Engine::rgb24}) {
    SCOPED_TRACE(format);
    const bool rgb = format == ktr_Engine::rgb24;
    Engine_Rig rig(ktr(format, rgb));
    rig.save_into(fresh_folder(rgb ? "Rgb" : "Raw"), 3);
    rig.state.greyscale_transform = true;
    rig.make<ktr_Engine>();
    stream8(rig, pixels * (rgb ? 3 : 1));
    Capture_State* state = &rig.state;
    rig.camera->on_grab = [state](int k) {
      if (k == 0) state->saving = true;
      if (k == 2) state->finish_capture = true;
    };
    rig.start();
    ASSERT_TRUE(rig.capture_target.wait_for(ID_CAPTURE_FINISHED));
    rig.stop();
    const Ser_Content ser = read_ser(rig.saved_files(".ser").at(0));
    ASSERT_TRUE(ser.ok);
    EXPECT_EQ(ser.colour_id, 0u);
    ASSERT_EQ(ser.frame_count, 3u);
    for (int k = 0; k < 3; ++k) {
      std::vector<uint8_t> expected = pattern8(pixels * (rgb ? 3 : 1), k);
      if (rgb) {
        std::vector<uint8_t> grey;
        Orvix::rgb_to_grey(expected.data(), W, H, grey);
        expected = grey;
      }
      EXPECT_EQ(ser.frames[size_t(k)], std::string(expected.begin(), expected.end())) << k;
    }
  }
}

// The histogram copies frames on its own thread while the loop runs, and the GUI creates and
// destroys the calibration engine and starts and stops integrations meanwhile: every copy is
// one whole frame.
TEST(Saving, ReadersAndGuiChangesDuringTheStream) {
  Engine_Rig rig(ktr(ktr_Engine::raw8));
  Orvix::Video_Engine& engine = rig.make<ktr_Engine>();
  stream8(rig, pixels);
  std::set<std::vector<uint8_t>> frames;
  for (int k = 0; k < 400; ++k) frames.insert(pattern8(pixels, k));
  frames.insert(std::vector<uint8_t>(pixels, 0));  // the buffer before the first frame
  rig.camera->generator = [](int k) { return Sim::Grab_Step::frame8(pattern8(pixels, k % 400)); };
  rig.state.calibration_mode = 8;
  rig.start();
  std::atomic<bool> done{false};
  std::atomic<int> copies{0}, torn{0};
  std::thread reader([&] {
    while (!done.load()) {
      std::vector<uint8_t> copy;
      {
        const auto frame = engine.get_frame8(false);
        if (frame.pixels) copy.assign(frame.pixels, frame.pixels + pixels);
      }
      if (copy.empty()) continue;
      ++copies;
      if (!frames.count(copy)) ++torn;
    }
  });
  // The reader is copying before the GUI's changes begin, however late a busy machine
  // started it.
  EXPECT_TRUE(wait_until([&] { return copies.load() > 0; }));
  for (int round = 0; round < 20; ++round) {
    Orvix::Calibration_Engine* calibration = engine.create_calibration_engine();
    ASSERT_NE(calibration, nullptr);
    calibration->set_dark_frame(std::vector<uint32_t>(pixels, 0));  // a dark that changes nothing
    engine.start_integration(2);
    std::this_thread::sleep_for(2ms);
    engine.stop_integration();
    engine.destroy_calibration_engine();
  }
  done = true;
  reader.join();
  rig.stop();
  EXPECT_GT(copies.load(), 0);
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(rig.thread_result(), 0);
}

}  // namespace
