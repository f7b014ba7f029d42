// A dark master loaded in the calibration frames dialog and a run started in the capture
// dialog, through the real KTR family engine over a colour camera that delivers blue first:
// whatever the output format was when the master was loaded and whatever it is for the run,
// each channel of the saved frames is corrected by the master's value for that channel. The
// files are read back by ffmpeg (BMP, AVI) and libtiff (TIFF).

#include <gtest/gtest.h>
#include <tiffio.h>
#include <wx/checkbox.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Capture_Rig.h"
#include "app/Settings_File.h"
#include "engine/capture/ktr_Engine.h"
#include "support/Child_Process.h"
#include "support/Gui_Toolkit.h"
#include "support/Test_Artefacts.h"
#include "support/Test_Home.h"
#include "ui/Save_Options.h"
#include "ui/UI__Calibration_Frames.h"
#include "ui/UI__Orvix_Capture.h"

namespace {

using namespace Capture_Test;
using D = UI__Capture_Dialog;
using Frames = UI__Calibration_Frames;

constexpr uint16_t W = 4, H = 2;
constexpr size_t pixels = size_t{W} * H;
constexpr uint8_t dark_rgb[3] = {10, 20, 30};

// Pixel p of the scene, red first: 100 + p, 150 + p, 200 + p.
uint8_t scene(size_t p, int channel) { return uint8_t(100 + 50 * channel + int(p)); }

// A master file of every pixel the same, red first as TIFF keeps it.
std::string write_dark_master() {
  const std::string path = test_home() + "/dark_10_20_30.tif";
  TIFF* t = TIFFOpen(path.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t{W});
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t{H});
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t{3});
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t{8});
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t{1});
  std::vector<uint8_t> row(size_t{W} * 3);
  for (size_t x = 0; x < W; ++x)
    for (int c = 0; c < 3; ++c) row[x * 3 + size_t(c)] = dark_rgb[c];
  for (uint32_t y = 0; y < H; ++y) TIFFWriteScanline(t, row.data(), y, 0);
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

std::vector<uint8_t> tiff_rgb(const std::string& path) {
  std::vector<uint8_t> out;
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (!t) return out;
  uint16_t samples = 0, bits = 0;
  TIFFGetField(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &bits);
  if (samples == 3 && bits == 8) {
    std::vector<uint8_t> row(size_t(TIFFScanlineSize(t)));
    for (uint32_t y = 0; y < H; ++y) {
      if (TIFFReadScanline(t, row.data(), y, 0) != 1) return {};
      out.insert(out.end(), row.begin(), row.end());
    }
  }
  TIFFClose(t);
  return out;
}

class Calibrated_Colour_Runs : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ensure_toolkit()) GTEST_SKIP() << "needs an X display";
    if (folder_chooser_unseen_by_sanitizer())
      GTEST_SKIP() << "the dialog's folder chooser runs GTK threads the sanitizer cannot see";
    notice_flags.fill(true);
    notice_flags[5] = false;  // the notices before a run into the root folder,
    notice_flags[9] = false;  // and of a short exposure for one file a frame
    UI__Capture_Dialog::completion_notice_flag() = false;
  }
  void TearDown() override {
    notice_flags.fill(true);
    UI__Capture_Dialog::completion_notice_flag() = true;
  }
};

TEST_F(Calibrated_Colour_Runs, EachChannelIsCorrectedByItsOwnDarkValue) {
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
    setup.width = W;
    setup.height = H;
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
    std::vector<uint8_t> blue_first(pixels * 3);
    for (size_t p = 0; p < pixels; ++p)
      for (int k = 0; k < 3; ++k) blue_first[p * 3 + size_t(k)] = scene(p, 2 - k);
    rig.camera->push(Sim::Grab_Step::frame8(blue_first));
    ASSERT_TRUE(rig.wait_run_end());

    const auto files = rig.saved_files(c.extension);
    ASSERT_EQ(files.size(), 1u);
    const std::vector<uint8_t> read =
        c.for_the_run == 4 ? tiff_rgb(files[0]) : ffmpeg_rgb(files[0]);
    ASSERT_EQ(read.size(), pixels * 3);
    for (size_t p = 0; p < pixels; ++p)
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(int(read[p * 3 + size_t(k)]), scene(p, k) - dark_rgb[k])
            << "pixel " << p << " channel " << "RGB"[k];
    if (c.for_the_run == 2) keep_artefact(files[0], "capture_dialog_dark_corrected.bmp");
  }
}

}  // namespace
