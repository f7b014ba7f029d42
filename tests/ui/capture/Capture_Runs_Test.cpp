// Capture runs started from the capture dialog through the real KTR family engine over a
// scripted camera, saving real files into the test HOME that ffprobe, ffmpeg, libtiff and the
// PNG reader check: a frame limit, the dropped-frame question with both answers, a write
// failure, a filter name in the file prefix, the Stop and the time limit of a run that waits
// for its exposure, and a dark master from the calibration frames dialog in colour runs.

#include <gtest/gtest.h>
#include <tiffio.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Capture_Rig.h"
#include "app/Ovx_SendEvent.h"
#include "app/Settings_File.h"
#include "engine/capture/ktr_Engine.h"
#include "support/Child_Process.h"
#include "support/Gui_Toolkit.h"
#include "support/Png_Read.h"
#include "support/Test_Artefacts.h"
#include "support/Test_Home.h"
#include "ui/Save_Options.h"
#include "ui/UI__Calibration_Frames.h"
#include "ui/UI__Orvix_Capture.h"

namespace {

using namespace Capture_Test;
using D = UI__Capture_Dialog;
using Frames = UI__Calibration_Frames;
namespace fs = std::filesystem;

// The colour runs' frames.
constexpr uint16_t colour_width = 4, colour_height = 2;
constexpr size_t colour_pixels = size_t{colour_width} * colour_height;
constexpr uint8_t dark_rgb[3] = {10, 20, 30};

// Pixel p of the scene, red first: 100 + p, 150 + p, 200 + p.
uint8_t scene(size_t p, int channel) { return uint8_t(100 + 50 * channel + int(p)); }

// A master file of every pixel the same, red first as TIFF keeps it.
std::string write_dark_master() {
  const std::string path = test_home() + "/dark_10_20_30.tif";
  TIFF* t = TIFFOpen(path.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t{colour_width});
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t{colour_height});
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t{3});
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t{8});
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t{1});
  std::vector<uint8_t> row(size_t{colour_width} * 3);
  for (size_t x = 0; x < colour_width; ++x)
    for (int c = 0; c < 3; ++c) row[x * 3 + size_t(c)] = dark_rgb[c];
  for (uint32_t y = 0; y < colour_height; ++y) TIFFWriteScanline(t, row.data(), y, 0);
  TIFFClose(t);
  return path;
}

// The frames of a file as ffmpeg decodes them, red first.
std::vector<uint8_t> ffmpeg_rgb(const std::string& path) {
  Child_Options options;
  options.args = {"-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"};
  const Child_Result r = run_child("/usr/bin/ffmpeg", options);
  if (r.timed_out || r.exit_status != 0) return {};
  return std::vector<uint8_t>(r.out.begin(), r.out.end());
}

// The pixels of an 8-bit RGB TIFF as libtiff reads them; empty for any other file.
std::vector<uint8_t> tiff_rgb(const std::string& path) {
  std::vector<uint8_t> out;
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (!t) return out;
  uint16_t samples = 0, bits = 0;
  TIFFGetField(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &bits);
  if (samples == 3 && bits == 8) {
    std::vector<uint8_t> row(size_t(TIFFScanlineSize(t)));
    for (uint32_t y = 0; y < colour_height && TIFFReadScanline(t, row.data(), y, 0) == 1; ++y)
      out.insert(out.end(), row.begin(), row.end());
  }
  TIFFClose(t);
  return out;
}

class Capture_Runs : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ensure_toolkit()) GTEST_SKIP() << "needs an X display";
    if (folder_chooser_unseen_by_sanitizer())
      GTEST_SKIP() << "the dialog's folder chooser runs GTK threads the sanitizer cannot see";
    notice_flags.fill(true);
    UI__Capture_Dialog::completion_notice_flag() = true;
  }
};

TEST_F(Capture_Runs, FrameLimitSavesExactlyThoseFramesAndReportsInOrder) {
  Capture_Rig rig;
  rig.save_into_fresh_folder(3);  // SER
  rig.settings.run_duration_opt = 0;
  rig.settings.run_duration_frames = 4;
  rig.settings.index = 7;
  D& d = rig.open();
  rig.press(D::id_start);
  ASSERT_TRUE(d.is_capturing());
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(rig.deliver_frame()) << i;
  ASSERT_TRUE(rig.wait_run_end());

  const auto sers = rig.saved_files(".ser");
  ASSERT_EQ(sers.size(), 1u);
  EXPECT_EQ(ffprobe_frame_count(sers[0]), 4);
  EXPECT_NE(fs::path(sers[0]).filename().string().find("Run"), std::string::npos);
  keep_artefact(sers[0], "capture_dialog_run.ser");

  // Progress, the counts of the first three frames, the end count, idle again.
  std::vector<int> ids;
  for (int id : rig.main_window.ids())
    if (id == ID_CAPTURE_PROGRESS || id == ID_CAPTURE_DIALOG_EVENT_3 || id == ID_CAPTURE_STATUS)
      ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<int>{ID_CAPTURE_PROGRESS, ID_CAPTURE_DIALOG_EVENT_3, ID_CAPTURE_STATUS,
                                   ID_CAPTURE_STATUS, ID_CAPTURE_STATUS, ID_CAPTURE_STATUS,
                                   ID_CAPTURE_PROGRESS}));
  EXPECT_EQ(rig.main_window.values_of(ID_CAPTURE_STATUS), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(rig.main_window.values_of(ID_CAPTURE_PROGRESS), (std::vector<int>{1, 0}));

  const auto boxes = program_boxes(rig.scripted);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].request.text,
            "All operations have completed normally.\n\n4 frames saved and 0 dropped.");
  // The index the writers handed back is shown, and the next run starts clean.
  EXPECT_EQ(std::string(d.index_control()->GetValue().utf8_str()),
            std::to_string(rig.settings.index));
  EXPECT_GT(rig.settings.index, 7);
  EXPECT_FALSE(rig.state.saving.load());
  EXPECT_FALSE(rig.state.finish_capture.load());
  EXPECT_TRUE(d.start_control()->IsEnabled());
  EXPECT_EQ(d.cell(2, 1), "4 Frames");
}

TEST_F(Capture_Runs, DroppedFramesQuestionGoesOnOrEndsTheRun) {
  Capture_Rig rig;
  rig.save_into_fresh_folder(3);
  rig.settings.run_duration_opt = 3;
  // The camera drops 1000 frames before grabs 2 and 4 (the hook runs as each grab begins).
  Orvix::Video_Engine* engine = rig.engine.get();
  rig.camera->on_grab = [engine](int k) {
    if (k == 2 || k == 4)
      for (int i = 0; i < 1000; ++i) engine->note_dropped_frame();
  };
  rig.scripted.script({Dialog_Answer::yes, Dialog_Answer::no});
  D& d = rig.open();
  rig.press(D::id_start);
  ASSERT_TRUE(rig.deliver_frame());
  ASSERT_TRUE(rig.deliver_frame());
  // Yes: the run goes on.
  ASSERT_TRUE(pump_until([&] { return rig.scripted.requests().size() == 1; }));
  ASSERT_TRUE(rig.deliver_frame());
  EXPECT_TRUE(d.is_capturing());
  EXPECT_EQ(d.cell(4, 1), "1000");
  // No: the run ends before grab 4 delivers anything.
  rig.camera->push(Sim::Grab_Step::frame8(pattern8(16 * 12, 3)));
  ASSERT_TRUE(rig.wait_run_end());
  const auto questions = rig.scripted.requests();
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_NE(questions[1].text.find("2000 frames saved with 2000 dropped."), std::string::npos)
      << questions[1].text;
  const auto sers = rig.saved_files(".ser");
  ASSERT_EQ(sers.size(), 1u);
  EXPECT_EQ(ffprobe_frame_count(sers[0]), 4);
  EXPECT_FALSE(rig.state.saving.load());
}

TEST_F(Capture_Runs, WriteFailureEndsTheRunWithTheWritersText) {
  Capture_Rig rig;
  rig.save_into_fresh_folder(3);
  rig.settings.run_duration_opt = 3;
  rig.files.space_left = 300;  // the header and little more
  D& d = rig.open();
  rig.press(D::id_start);
  rig.camera->push(Sim::Grab_Step::frame8(pattern8(16 * 12, 0)));
  rig.camera->push(Sim::Grab_Step::frame8(pattern8(16 * 12, 1)));
  ASSERT_TRUE(rig.wait_run_end());
  const auto boxes = rig.scripted.requests();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().caption, "Critical Error");
  EXPECT_FALSE(boxes.back().text.empty());
  EXPECT_FALSE(rig.state.saving.load());
  EXPECT_TRUE(d.start_control()->IsEnabled());
}

TEST_F(Capture_Runs, FilterNameJoinsThePrefixForTheRunOnly) {
  Capture_Rig rig;
  rig.save_into_fresh_folder(6);  // PNG
  rig.settings.prefix = "m42";
  rig.settings.run_duration_opt = 0;
  rig.settings.run_duration_frames = 2;
  Test_Wheel wheel(3);
  wheel.set_filter("Red", 0, 1.0);
  wheel.position = 1;
  D& d = rig.open(false, &wheel);
  for (int run = 0; run < 2; ++run) {
    rig.press(D::id_start);
    ASSERT_TRUE(d.is_capturing());
    EXPECT_EQ(rig.settings.prefix, "m42_Red");
    ASSERT_TRUE(rig.deliver_frame());
    ASSERT_TRUE(rig.deliver_frame());
    ASSERT_TRUE(rig.wait_run_end());
    EXPECT_EQ(rig.settings.prefix, "m42") << "run " << run;
  }
  const auto pngs = rig.saved_files(".png");
  ASSERT_EQ(pngs.size(), 4u);
  for (const auto& path : pngs) {
    const std::string name = fs::path(path).filename().string();
    EXPECT_EQ(name.rfind("m42_Red__", 0), 0u) << name;
    EXPECT_EQ(name.find("Red_Red"), std::string::npos) << name;
    const Png_Pixels png = read_png(path);
    EXPECT_EQ(png.width, 16);
    EXPECT_EQ(png.height, 12);
  }
  keep_artefact(pngs[0], "capture_dialog_filter.png");
}

// A run in the long-exposure trigger mode, which exposes only when the user asks: the Stop
// button and an expired time limit (the dialog's timer, ticked here) end it at once, with the
// frame taken so far and no further exposure.
TEST_F(Capture_Runs, StopAndTimeLimitEndARunThatWaitsForItsExposure) {
  enum class End { stop_button, time_limit };
  for (const End end : {End::stop_button, End::time_limit}) {
    SCOPED_TRACE(end == End::stop_button ? "Stop" : "time limit");
    Capture_Rig rig;
    rig.save_into_fresh_folder(3);
    if (end == End::stop_button) {
      rig.settings.run_duration_opt = 3;
    } else {
      rig.settings.run_duration_opt = 1;
      rig.settings.run_duration_min = 0;
      rig.settings.run_duration_sec = 2;
    }
    // The engine's first grab may be waiting for a frame already; then the next pass waits
    // for the user, with the stream paused.
    rig.state.exposure_delay = -1;
    rig.state.exposure_delay_active = true;
    rig.camera->push(Sim::Grab_Step::frame8(pattern8(16 * 12, 0)));
    ASSERT_TRUE(pump_until([&] { return rig.camera->stream_runs() == std::vector<bool>{false}; }));
    D& d = rig.open();
    rig.press(D::id_start);
    ASSERT_TRUE(d.is_capturing());
    rig.state.expose_now = true;
    ASSERT_TRUE(rig.deliver_frame());
    const int grabs = rig.camera->grabs();
    if (end == End::stop_button) {
      rig.press(D::id_stop);
    } else {
      rig.tick(2);
    }
    ASSERT_TRUE(rig.wait_run_end());

    EXPECT_EQ(rig.camera->grabs(), grabs) << "no exposure after the end";
    EXPECT_FALSE(rig.state.saving.load());
    const auto boxes = program_boxes(rig.scripted);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].request.text,
              "All operations have completed normally.\n\n1 frames saved and 0 dropped.");
    const auto sers = rig.saved_files(".ser");
    ASSERT_EQ(sers.size(), 1u);
    EXPECT_EQ(ffprobe_frame_count(sers[0]), 1);

    // The next run is whole: the end asked for the last one is not left for it.
    rig.settings.run_duration_opt = 0;
    rig.settings.run_duration_frames = 2;
    rig.press(D::id_start);
    ASSERT_TRUE(d.is_capturing());
    for (int i = 0; i < 2; ++i) {
      rig.state.expose_now = true;
      ASSERT_TRUE(rig.deliver_frame()) << i;
    }
    ASSERT_TRUE(rig.wait_run_end());
    EXPECT_EQ(rig.camera->grabs(), grabs + 2);
    std::vector<int> counts;
    for (const auto& path : rig.saved_files(".ser")) counts.push_back(ffprobe_frame_count(path));
    std::sort(counts.begin(), counts.end());
    EXPECT_EQ(counts, (std::vector<int>{1, 2}));
  }
}

// A dark master loaded in the calibration frames dialog, then a run from this dialog, over a
// colour camera that delivers blue first: whatever the output format was when the master was
// loaded and whatever it is for the run, each channel of the saved frames is corrected by the
// master's value for that channel. ffmpeg (BMP, AVI) and libtiff read the files back.
TEST_F(Capture_Runs, ADarkMasterCorrectsEachChannelByItsOwnValue) {
  notice_flags[5] = false;  // no notices before a run into the root folder,
  notice_flags[9] = false;  // or of a short exposure for one file a frame
  UI__Capture_Dialog::completion_notice_flag() = false;
  struct Case {
    int32_t when_loaded;  // the 8-bit output format when the master is loaded
    int32_t for_the_run;  // and when the run is made
    const char* extension;
  };
  const Case cases[] = {
      {2, 2, ".bmp"},   // BMP all along
      {0, 0, ".avi"},   // AVI all along
      {4, 2, ".bmp"},   // loaded for TIFF, run as BMP
      {2, 4, ".tif"},   // loaded for BMP, run as TIFF
  };
  const std::string master = write_dark_master();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.when_loaded << " then " << c.for_the_run);
    Sim::Camera_Setup setup;
    setup.width = colour_width;
    setup.height = colour_height;
    setup.format = Orvix::ktr_Engine::rgb24;
    setup.colour = true;
    setup.kind = 1;
    Capture_Rig rig(setup);
    rig.save_into_fresh_folder(c.when_loaded);
    rig.settings.run_duration_opt = 0;
    rig.settings.run_duration_frames = 1;
    // The output format reaches the capture record as the main window starts the stream.
    apply_save_options(rig.settings, &rig.state, false);

    Calibration_Flags flags;
    auto* frames = new Frames(nullptr, "Calibration Frames", &rig.settings, &flags, rig.processor,
                              rig.engine.get(), &rig.state, 1, 1000, 20, Frames::dark, true,
                              rig.processor->get_camera_kind(), false);
    frames->Show();
    pump_events();
    ASSERT_TRUE(frames->load_master_path(master));
    frames->activate_box()->SetValue(true);
    wxCommandEvent activate(wxEVT_CHECKBOX, Frames::id_activate);
    activate.SetInt(1);
    frames->GetEventHandler()->ProcessEvent(activate);
    ASSERT_EQ(rig.state.calibration_mode.load(), 8) << "dark, saved data included";
    wxCommandEvent ok(wxEVT_BUTTON, Frames::id_ok);
    frames->GetEventHandler()->ProcessEvent(ok);
    pump_events();
    ASSERT_TRUE(flags.dark_active);

    D& d = rig.open();
    if (c.for_the_run != c.when_loaded) rig.choose(D::id_format, c.for_the_run);
    rig.press(D::id_start);
    ASSERT_TRUE(d.is_capturing());
    std::vector<uint8_t> blue_first(colour_pixels * 3);
    for (size_t p = 0; p < colour_pixels; ++p)
      for (int k = 0; k < 3; ++k) blue_first[p * 3 + size_t(k)] = scene(p, 2 - k);
    rig.camera->push(Sim::Grab_Step::frame8(blue_first));
    ASSERT_TRUE(rig.wait_run_end());

    const auto files = rig.saved_files(c.extension);
    ASSERT_EQ(files.size(), 1u);
    const std::vector<uint8_t> read =
        c.for_the_run == 4 ? tiff_rgb(files[0]) : ffmpeg_rgb(files[0]);
    ASSERT_EQ(read.size(), colour_pixels * 3);
    for (size_t p = 0; p < colour_pixels; ++p)
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(int(read[p * 3 + size_t(k)]), scene(p, k) - dark_rgb[k])
            << "pixel " << p << " channel " << "RGB"[k];
    if (c.for_the_run == 2) keep_artefact(files[0], "capture_dialog_dark_corrected.bmp");
  }
}

}  // namespace
