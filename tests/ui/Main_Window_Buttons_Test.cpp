// The main window's capture, snapshot, trim and integration buttons under Xvfb, on a camera
// connected through the real connection dialog: the snapshot saves one real frame through
// the family engine and the save handler, checked by the file formats' own readers.

#include <fitsio.h>
#include <tiffio.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Main_Window_Rig.h"
#include "display/qvPanel_Preview.h"
#include "display/qvSlider.h"
#include "ui/capture/UI__Capture_Dialog.h"
#include "support/Log_Capture.h"
#include "support/Png_Read.h"
#include "support/Test_Artefacts.h"

namespace buttons_test {
namespace {

namespace fs = std::filesystem;
using namespace main_window_rig;

class Main_Window_Buttons : public Main_Window_Rig {};

// Every file below `folder` (recursively) with extension `extension`.
std::vector<fs::path> files_with(const fs::path& folder, const std::string& extension) {
  std::vector<fs::path> found;
  // With an error code a missing or unreadable folder gives the end iterator instead of an
  // exception, so the result is then an empty list.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator(); ++it)
    if (it->is_regular_file() && it->path().extension() == extension) found.push_back(it->path());
  return found;
}

struct Image_Size {
  long width = 0, height = 0;
};

Image_Size tiff_size(const std::string& path) {
  Image_Size size;
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (!t) return size;
  // libtiff stores these two tags through pointers to 32-bit unsigned integers, so the variables
  // must have that type and are widened to long afterwards. A file that does not open gives 0 by
  // 0, which matches no real frame.
  uint32_t w = 0, h = 0;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  TIFFClose(t);
  return {static_cast<long>(w), static_cast<long>(h)};
}

Image_Size fits_size(const std::string& path) {
  Image_Size size;
  fitsfile* f = nullptr;
  int status = 0;
  if (fits_open_file(&f, path.c_str(), READONLY, &status)) return size;
  int axes = 0;
  // Room for three axes, so that a colour image with its planes on the third axis can be read too.
  // The first axis is the width and the second the height.
  long n[3] = {0, 0, 0};
  fits_get_img_dim(f, &axes, &status);
  fits_get_img_size(f, 3, n, &status);
  fits_close_file(f, &status);
  // CFITSIO passes one status through its calls and keeps the first error in it, so this single
  // check covers both size queries and the close.
  if (status) return size;
  return {n[0], n[1]};
}

Image_Size png_size(const std::string& path) {
  const Png_Pixels p = read_png(path);
  return {static_cast<long>(p.width), static_cast<long>(p.height)};
}

// Each pass takes a snapshot while unlike recording settings are in force, looks at the window
// while the snapshot runs, waits for its end and then checks that the settings are back and that
// the one saved file has the camera's frame size.
TEST_F(Main_Window_Buttons, ASnapshotSavesOneFrameIntoTheSnapshotFolderAndPutsEverythingBack) {
  struct Case {
    int32_t snapshot_format;
    // Matters for the FITS format alone in these cases: format 5 with 1 here gives ".fit" and with
    // 0 gives ".fits".
    int32_t fits_extension;
    std::string extension;
    Image_Size (*read)(const std::string&);
  };
  const Case cases[] = {
      {4, 0, ".tiff", tiff_size},
      {5, 1, ".fit", fits_size},
      {5, 0, ".fits", fits_size},
      {9, 0, ".png", png_size},
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    if (!first) {
      // Every format gets a new window and camera. GoogleTest makes the first SetUp and the last
      // TearDown itself, so only the rounds between are made here.
      TearDown();
      SetUp();
    }
    first = false;
    connect_webcam();
    ASSERT_TRUE(streaming());
    UI__Orvix_Capture& w = *window;
    w.user_settings.snapshot_format = c.snapshot_format;
    w.user_settings.file_extension = c.fits_extension;
    // Two separate counters: the snapshot must use 7 in its file name and move on to 8, while the
    // recording index must still be 42 afterwards.
    w.user_settings.snapshot_index = 7;
    w.user_settings.index = 42;
    w.user_settings.prefix = "m42";
    // From here to `debayer_full` the values are the recording setup that the snapshot has to give
    // back. They are compared one by one after it ends, so a setting left out of the restore shows
    // up as its own failure.
    w.user_settings.extension = ".ser";
    w.capture_state.save_format = 3;
    w.capture_state.capture_mode = 1;
    w.capture_state.mapping_16bit = 0;
    w.capture_state.save_folder_mode = 1;
    w.capture_state.debayer_algorithm = 1025;
    w.capture_state.output_mode = 1;
    w.capture_state.save_subfolder = false;
    w.capture_state.debayer_full = false;

    press(&w, 12011);
    // While it runs the snapshot's own settings are in force and its buttons are locked.
    EXPECT_FALSE(control<wxButton>(12011)->IsEnabled());
    EXPECT_FALSE(control<wxButton>(12012)->IsEnabled());
    EXPECT_EQ(narrow(control<wxButton>(12011)->GetToolTipText()), "Snapshot in progress");
    EXPECT_EQ(w.user_settings.prefix, "Object-Name");
    // The index is the capture thread's until the snapshot ends: its file name shows it.
    EXPECT_EQ(w.user_settings.extension, c.extension);

    // The step from 7 to 8 marks the end of the snapshot. The checks that follow do not wait
    // again, so the settings and the buttons must be back by the time the new index can be seen.
    ASSERT_TRUE(wait_for([&] { return w.user_settings.snapshot_index == 8; }));
    EXPECT_EQ(w.user_settings.index, 42);
    EXPECT_EQ(w.user_settings.prefix, "m42");
    EXPECT_EQ(w.user_settings.extension, ".ser");
    EXPECT_EQ(w.capture_state.save_format.load(), 3);
    EXPECT_EQ(w.capture_state.capture_mode.load(), 1);
    EXPECT_EQ(w.capture_state.mapping_16bit.load(), 0);
    EXPECT_EQ(w.capture_state.save_folder_mode.load(), 1);
    EXPECT_EQ(w.capture_state.debayer_algorithm.load(), 1025);
    EXPECT_EQ(w.capture_state.output_mode.load(), 1);
    EXPECT_FALSE(w.capture_state.save_subfolder.load());
    EXPECT_FALSE(w.capture_state.debayer_full.load());
    EXPECT_TRUE(control<wxButton>(12011)->IsEnabled());
    EXPECT_TRUE(control<wxButton>(12012)->IsEnabled());
    EXPECT_TRUE(control<wxButton>(12011)->GetToolTipText().empty());

    // The search covers the whole data folder, so a file saved in the wrong place fails the folder
    // check below, and a second file with this extension fails the count.
    const std::vector<fs::path> saved = files_with(data_folder(), c.extension);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].parent_path().filename(), "Snapshot");
    // A search limited to position 0 tests how the name begins: prefix, two underscores and the
    // index in six digits, 7 giving 000007. The rest of the name is left open.
    EXPECT_EQ(saved[0].filename().string().rfind("Object-Name__000007", 0), 0u) << saved[0];
    // The size asked of the camera is the yardstick, so the file must hold the whole frame
    // whatever resolution the connection chose.
    uint16_t fw = 0, fh = 0;
    w.processor->get_frame_size(fw, fh);
    const Image_Size size = c.read(saved[0].string());
    EXPECT_EQ(size.width, fw);
    EXPECT_EQ(size.height, fh);
    keep_artefact(saved[0].string(), "main_window_snapshot" + c.extension);
  }
}

TEST_F(Main_Window_Buttons, AWriteErrorShowsItsBoxAndPutsTheSnapshotSettingsBack) {
  connect_scripted(4);
  ASSERT_TRUE(streaming());
  UI__Orvix_Capture& w = *window;
  // Without a snapshot record only the box is shown.
  Ovx_SendEvent(&w).post_id_text("disk full", ID_WRITE_ERROR);
  ASSERT_TRUE(wait_for([&] { return boxes_with("Write Error").size() == 1; }));
  EXPECT_EQ(boxes_with("Write Error")[0].text, "disk full");
  // With no snapshot under way the error leaves the index alone. It is the starting point for the
  // 2 expected after the failed snapshot below.
  EXPECT_EQ(w.user_settings.snapshot_index, 1);

  w.user_settings.prefix = "moon";
  w.user_settings.index = 3;
  w.capture_state.save_format = 1;
  w.take_snapshot();
  EXPECT_TRUE(w.capture_state.saving.load());
  // These values show that the snapshot's settings have replaced the recording's. `save_format`
  // goes from 1 to 4 here and must return to 1 once the error arrives.
  EXPECT_EQ(w.capture_state.capture_mode.load(), 4);
  EXPECT_EQ(w.capture_state.save_format.load(), 4);
  w.capture_state.saving = false;  // the stand-in engine saves nothing
  Ovx_SendEvent(&w).post_id_text("no space left", ID_WRITE_ERROR);
  // The first box still counts, so the second error brings the number to two.
  ASSERT_TRUE(wait_for([&] { return boxes_with("Write Error").size() == 2; }));
  EXPECT_EQ(w.user_settings.prefix, "moon");
  EXPECT_EQ(w.user_settings.index, 3);
  EXPECT_EQ(w.capture_state.save_format.load(), 1);
  // A snapshot that could not be written still uses up its index: 1 has become 2.
  EXPECT_EQ(w.user_settings.snapshot_index, 2);
  EXPECT_TRUE(control<wxButton>(12011)->IsEnabled());
}

TEST_F(Main_Window_Buttons, AMoraneSnapshotSwitchesTheFastPreviewOffFirst) {
  connect_scripted(4);
  ASSERT_TRUE(streaming());
  UI__Orvix_Capture& w = *window;
  // The kind is 3 for both take_snapshot calls and is put back to 1 after each.
  w.camera_kind = 3;
  w.fast_preview_settle = std::chrono::milliseconds(0);
  // Fast preview is switched on in each place that holds it: the camera offers the control, its
  // value is 1 and the box is ticked. The snapshot must clear both the value and the tick.
  camera->fast_preview_control = true;
  camera->fast_preview = 1;
  w.m_check_fast_preview->SetValue(true);
  // Capturing starts just before the snapshot, so the positions compared below come from its own
  // lines.
  Log_Capture log;
  w.take_snapshot();
  const std::string text = log.take();
  const auto notices = seam->requests_of("notice");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].request.caption, "Information");
  EXPECT_EQ(notices[0].type, 0);
  EXPECT_EQ(notices[0].request.text,
            "Fast Preview is currently active and will be automatically disabled.\n\nIf frame data "
            "were to be saved with Fast Preview active, the image quality would be compromised.");
  EXPECT_EQ(camera->fast_preview, 0);
  EXPECT_FALSE(w.m_check_fast_preview->GetValue());
  const size_t off = text.find("[RIG] set control 5023 to 0");
  const size_t cancel = text.find("[RIG] cancel exposure");
  const size_t done = text.find("[MAIN] Fast preview has been disabled");
  // A line that is missing gives npos, the largest value of its type, and would pass as "later" in
  // the comparison. Each position is therefore checked for being found before the order is tested:
  // the control goes to 0, the exposure is cancelled and then the change is reported.
  EXPECT_TRUE(off != std::string::npos && cancel != std::string::npos && done != std::string::npos &&
              off < cancel && cancel < done)
      << text;
  EXPECT_TRUE(w.capture_state.saving.load());
  w.capture_state.saving = false;
  w.camera_kind = 1;
  // Off already: no notice the second time.
  w.restore_snapshot_settings();
  w.camera_kind = 3;
  w.take_snapshot();
  EXPECT_EQ(seam->requests_of("notice").size(), 1u);
  w.capture_state.saving = false;
  w.camera_kind = 1;
}

TEST_F(Main_Window_Buttons, TheSnapshotConfigurationButtonAndMenuOpenTheSnapshotDialog) {
  UI__Orvix_Capture& w = *window;
  EXPECT_EQ(w.snapshot_settings, nullptr);
  press(&w, 12012);
  press(&w, 10006, wxEVT_MENU);
  // Each comparison adds 0 or 1, so this counts how often the dialog was opened: once by the
  // button and once by the menu entry.
  size_t opened = 0;
  for (const std::string& name : seam->modal_names()) opened += name == "UI_SnapShot_Prefix";
  EXPECT_EQ(opened, 2u);
  ASSERT_NE(w.snapshot_settings, nullptr);
  EXPECT_EQ(w.snapshot_settings->object_name, L"Object-Name");
}

// Starts with the tick that unlocks the trim controls, then takes each typed value through the
// Apply button, and for accepted ones through the answer that ends the calculation.
TEST_F(Main_Window_Buttons, TheTrimIsCheckedRequestedAndAnswered) {
  connect_scripted(4);
  ASSERT_TRUE(streaming());
  UI__Orvix_Capture& w = *window;
  auto* check = control<wxCheckBox>(14007);
  auto* box = control<wxTextCtrl>(16019);
  auto* apply = control<wxButton>(12024);
  ASSERT_TRUE(check && box && apply);
  check->SetValue(true);
  // Set beforehand so that the check below shows the tick itself clearing it.
  w.capture_state.trim_applied = true;
  press(&w, 14007, wxEVT_CHECKBOX);
  EXPECT_TRUE(apply->IsEnabled());
  EXPECT_TRUE(box->IsEnabled());
  EXPECT_FALSE(w.capture_state.trim_applied.load());

  struct Case {
    std::string typed;
    bool accepted;
    std::string shown;
    float stored;
  };
  // Both limits belong to the range: 0.01 and 40 are accepted, 0.005 and 41 are not. An accepted
  // entry is rewritten with its unit, and one typed as "3 %" is read as 3 and shown with a single
  // sign. For rejected entries the text stays as typed and the last column is not used.
  const Case cases[] = {
      {"0.005", false, "0.005", 0}, {"41", false, "41", 0},      {"abc", false, "abc", 0},
      {"0.01", true, "0.01 %", 0.01f}, {"40", true, "40 %", 40.0f}, {"2", true, "2 %", 2.0f},
      {"3 %", true, "3 %", 3.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // An accepted value leaves the label changed, so each case starts from the same button. The -1
    // is outside the accepted range, so finding it afterwards proves that nothing was stored.
    apply->Enable(true);
    apply->SetLabel("Apply Trim");
    w.capture_state.trim_percent = -1.0f;
    box->ChangeValue(wxString::FromUTF8(c.typed));
    const size_t boxes = boxes_with("Input Error").size();
    press(&w, 12024);
    EXPECT_EQ(narrow(box->GetValue()), c.shown);
    if (c.accepted) {
      EXPECT_FLOAT_EQ(w.capture_state.trim_percent.load(), c.stored);
      EXPECT_EQ(narrow(apply->GetLabel()), "Calculating");
      EXPECT_FALSE(apply->IsEnabled());
      // The request may sit in the pending slot or at the end of the queue, and either place
      // counts as sent.
      EXPECT_TRUE(w.capture_state.pending_control.load() == 57 ||
                  (!w.queued_controls.empty() && w.queued_controls.back() == 57));
      // Posted by hand in place of the calculation's answer. It goes through the event queue, so
      // the new label has to be waited for.
      Ovx_SendEvent(&w).post_id(ID_NEW_TRIM);
      ASSERT_TRUE(wait_for([&] { return narrow(apply->GetLabel()) == "New Trim"; }));
      EXPECT_TRUE(apply->IsEnabled());
    } else {
      ASSERT_EQ(boxes_with("Input Error").size(), boxes + 1);
      EXPECT_EQ(boxes_with("Input Error").back().text,
                "Invalid trim value.\n\nThe value must be greater than 0.01 % and less than 4 0%");
      EXPECT_FLOAT_EQ(w.capture_state.trim_percent.load(), -1.0f);
      EXPECT_EQ(narrow(apply->GetLabel()), "Apply Trim");
    }
  }
}

TEST_F(Main_Window_Buttons, IntegrationForcesTheDisplayPerformanceAndGivesItBack) {
  connect_scripted(4);
  ASSERT_TRUE(streaming());
  UI__Orvix_Capture& w = *window;
  auto* slider = control<wxSlider>(15026);
  auto* integration = control<wxChoice>(12047);
  ASSERT_TRUE(slider && integration);
  const std::string own_tip = narrow(w.m_tip_display_performance);
  // A position whose stored value differs from the one that integration forces, so the return to
  // it can be seen.
  slider->SetValue(2);

  choose(12047, 4);  // "x10"
  EXPECT_EQ(w.capture_state.display_performance.load(), 1);
  EXPECT_FALSE(w.capture_state.display_performance_active.load());
  EXPECT_TRUE(w.capture_state.display_performance_changed.load());
  EXPECT_FALSE(slider->IsEnabled());
  EXPECT_EQ(tooltip_of(slider), "Not supported when integrating");
  // The locks that follow leave the choice usable, so that "NONE" can be picked.
  EXPECT_TRUE(integration->IsEnabled());

  // Cleared so that the check after "NONE" sees a change reported by that choice and not by the
  // one before.
  w.capture_state.display_performance_changed = false;
  choose(12047, 0);  // "NONE"
  // The slider was left at 2 and the stored value comes out as 3, one more than its position;
  // while integrating it was held at 1.
  EXPECT_EQ(w.capture_state.display_performance.load(), 3);
  EXPECT_FALSE(w.capture_state.display_performance_active.load());
  EXPECT_TRUE(w.capture_state.display_performance_changed.load());
  EXPECT_TRUE(slider->IsEnabled());
  EXPECT_EQ(tooltip_of(slider), own_tip);
  EXPECT_EQ(tooltip_of(control(12052)), narrow(w.m_tip_debayer_mode));
}

// A long exposure that starts while the capture dialog is open tells the dialog once.
TEST_F(Main_Window_Buttons, ALongExposureStartTellsTheOpenCaptureDialog) {
  if (folder_chooser_unseen_by_sanitizer())
    GTEST_SKIP() << "the capture dialog's folder chooser runs GTK threads the sanitizer cannot see";
  connect_scripted(4);
  ASSERT_TRUE(streaming());
  UI__Orvix_Capture& w = *window;
  const int64_t u = w.exposure_units();
  // The range is set first so that 2000 and 3000 units both lie within it. The factor `u` keeps
  // these numbers in the unit the window uses for exposures.
  w.m_slider_exposure->set_range(u, 100000 * u);
  w.m_slider_exposure->set_value(2000 * u);
  w.apply_long_exposure(false);  // no dialog open: nobody to tell
  ASSERT_TRUE(w.capture_state.long_exposure_started.load());

  press(&w, 12010);
  UI__Capture_Dialog* dialog = w.capture_dialog();
  ASSERT_NE(dialog, nullptr);
  int told = 0;
  // The extra handler just counts: Skip() passes the event on, so the dialog still handles it as
  // usual. It refers to a local variable, which is why the dialog is closed before the test ends.
  dialog->Bind(wxEVT_TEXT, [&told](wxCommandEvent& e) {
    ++told;
    e.Skip();
  }, 1000060);
  w.m_slider_exposure->set_value(3000 * u);
  w.apply_long_exposure(false);
  ASSERT_TRUE(wait_for([&] { return told == 1; }));
  // Waiting for the first message would not reveal a second one, so events are handled a little
  // longer before the count is checked again.
  pump(20);
  EXPECT_EQ(told, 1);

  press(dialog, 1009);  // its Close button
  ASSERT_TRUE(wait_for([&] { return !w.m_capture_dialog_open; }));
  pump(20);
}

TEST_F(Main_Window_Buttons, ThePreviewsCaptureKeysGoToTheOpenCaptureDialogOnly) {
  if (folder_chooser_unseen_by_sanitizer())
    GTEST_SKIP() << "the capture dialog's folder chooser runs GTK threads the sanitizer cannot see";
  connect_scripted(4);
  ASSERT_TRUE(streaming());
  UI__Orvix_Capture& w = *window;
  ASSERT_NE(w.m_preview_panel, nullptr);
  press(&w, 12010);
  UI__Capture_Dialog* dialog = w.capture_dialog();
  ASSERT_NE(dialog, nullptr);
  int keys = 0;
  dialog->Bind(wxEVT_TEXT, [&keys](wxCommandEvent& e) {
    if (e.GetId() == ID_DISPLAY_CONTROL) ++keys;
    e.Skip();
  }, ID_DISPLAY_CONTROL);
  // The same key event is used twice, with the dialog open and after it has closed, so the dialog
  // is the one thing that differs between the two.
  wxKeyEvent key(wxEVT_KEY_DOWN);
  key.m_keyCode = 'P';
  key.SetEventObject(w.m_preview_panel);
  w.m_preview_panel->ProcessWindowEvent(key);
  ASSERT_TRUE(wait_for([&] { return keys == 1; }));

  press(dialog, 1009);  // its Close button
  ASSERT_TRUE(wait_for([&] { return !w.m_capture_dialog_open; }));
  pump(20);
  EXPECT_EQ(w.capture_dialog(), nullptr);
  // Gone: a key on the preview goes nowhere.
  w.m_preview_panel->ProcessWindowEvent(key);
  // Gives a stray message time to arrive. Without it the count would still be 1 simply because
  // nothing had been delivered yet.
  pump(20);
  EXPECT_EQ(keys, 1);
}

}  // namespace
}  // namespace buttons_test
