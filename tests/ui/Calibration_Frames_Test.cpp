// The calibration frames dialog under the test's X display with scripted boxes, over a real
// capture engine and a scripted camera: both faces of each kind, the closing rules, a capture
// run whose master is read back with cfitsio and libtiff, the Average Pixel Value, master files
// made here with libtiff (good and bad), and what the installed masters hold.

#include <fitsio.h>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <any>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Ui_Test_Support.h"
#include "app/Answer_Queue.h"
#include "app/Calibration_Selection.h"
#include "app/Capture_State.h"
#include "app/Ovx_SendEvent.h"
#include "app/Settings_File.h"
#include "app/User_Settings.h"
#include "engine/Calibration_Engine.h"
#include "engine/Pixel_Lookup_Tables.h"
#include "engine/capture/ktr_Engine.h"
#include "sim/Sim_Render_Backend.h"
#include "sim/Sim_Scripted_Camera.h"
#include "support/Log_Capture.h"
#include "support/Scripted_Dialogs.h"
#include "support/Test_Artefacts.h"
#include "support/Test_Home.h"
#include "ui/Calibration_Masters.h"
#include "ui/Calibration_Menu.h"
#include "ui/UI__Calibration_Frames.h"
#include "ui/UI__Orvix_Capture.h"

namespace {

namespace fs = std::filesystem;
using Orvix::ktr_Engine;
using Frames = UI__Calibration_Frames;

// The two sizes differ, so a swapped width and height would show in texts such as "16 x 12". One
// channel of a frame holds 16 * 12 = 192 samples, the number the medians further down are taken
// over.
constexpr uint16_t W = 16, H = 12;
constexpr size_t pixels = size_t{W} * H;

// Gives neighbouring frame numbers different pictures: sample 14 is 98 + 5 + 0 + 3 = 106 in frame
// 0 and 135 in frame 1. As 29 is odd, two frames less than 256 apart differ in each sample, so a
// repeated or mixed-up frame can be told from its neighbours.
std::vector<uint8_t> pattern8(size_t samples, int frame) {
  std::vector<uint8_t> out(samples);
  for (size_t i = 0; i < samples; ++i) out[i] = uint8_t((i * 7 + i / 13 * 5 + size_t(frame) * 29 + 3) & 0xFF);
  return out;
}

// The camera a rig plays. When the stream format is picked, sixteen is looked at before colour, so
// both together give a 16-bit raw stream. Kind 4 is the one the dialog treats as a DSLR.
struct Rig_Setup {
  bool colour = false;
  bool sixteen = false;
  uint16_t kind = 1;
};

// Plays the main window: the records, a scripted camera and a KTR engine over them.
struct Rig {
  // Fills the records first and builds the engine last, since the engine gets plain pointers to
  // the members and to the camera. No thread runs yet, so a test can still change the state, the
  // settings and the camera's generator freely until it calls start().
  explicit Rig(Rig_Setup setup = {}) {
    Sim::Camera_Setup s;
    s.width = W;
    s.height = H;
    s.format = setup.sixteen ? ktr_Engine::raw16 : setup.colour ? ktr_Engine::rgb24 : ktr_Engine::raw8;
    s.colour = setup.colour;
    s.kind = setup.kind;
    // 12-bit samples have a full scale of 4095 inside their 16-bit words. This is why a mean of
    // 2048 reads as 50% when the native scale applies and as 3% when it is measured against 65535.
    s.adc_bits = setup.sixteen ? 12 : 8;
    camera = std::make_unique<Sim::Sim_Scripted_Camera>(s);
    camera->set_16bit_flag(setup.sixteen);
    processor = camera.get();
    camera->set_capture_state(&state);
    // A closed dialog has to leave exactly this path, prefix, index and save format behind,
    // whatever was written over them in the meantime; the closing tests compare with these values.
    settings.path = test_home() + "/unused";
    settings.prefix = "Object";
    settings.index = 7;
    settings.timestamp_toggle = false;
    settings.timestamp_adv = false;
    // With this on, the root-folder notice does not come between a click on Capture and the run;
    // RunFieldsAreCheckedBeforeTheRun turns it off to meet the notice.
    settings.save_directory_toggle = true;
    state.save_format = 3;
    state.exposure = 20 * 1000;  // 20 ms in the camera's microseconds
    engine = std::make_unique<ktr_Engine>(&main_window, &settings, &state, processor, &selection, &answers);
    engine->set_lookup_table(&tables);
  }
  // Destroying a std::thread that is still joinable ends the program. A test that leaves early on
  // a failed ASSERT therefore gets its thread stopped here, while the engine and the records it
  // works on still exist.
  ~Rig() {
    if (thread.joinable()) stop();
  }
  // The preview is set up on the calling thread before the capture thread begins. The backend
  // moves into the engine, while the shared record of what it draws stays with the rig in
  // `surface`.
  void start() {
    auto [record, backend] = make_sim_backend();
    surface = record;
    engine->create_preview(&preview_mode, std::move(backend));
    thread = std::thread([this] { engine->thread_main(); });
  }
  // Both signals to end come before the join; joining first would wait for a loop that nobody has
  // told to finish. The joinable check covers a rig whose thread was not started or has already
  // been joined.
  void stop() {
    state.loop_running = false;
    camera->unplug();
    if (thread.joinable()) thread.join();
  }

  // The order of the members matters: they are destroyed from the last to the first, so the engine
  // goes before the camera, and both go before the state, settings and queues they point to. A new
  // member that the engine or the camera uses belongs above them.
  Capture_State state;
  User_Settings settings;
  Calibration_Flags flags;
  Calibration_Selection selection;
  Answer_Queue answers;
  Pixel_Lookup_Tables tables = Pixel_Lookup_Tables::build();
  std::atomic<int32_t> preview_mode{0};
  wxEvtHandler main_window;
  std::unique_ptr<Sim::Sim_Scripted_Camera> camera;
  Orvix::Cam_Processor* processor = nullptr;
  std::unique_ptr<ktr_Engine> engine;
  std::shared_ptr<Sim_Render_Record> surface;
  std::thread thread;
};

// Holds one rig and one dialog over its records. The dialog points into the rig, so it has to go
// first. `dialog` is a plain pointer to a window the toolkit deletes: a test that closes it by OK
// or Cancel must set it to null afterwards, or TearDown would destroy it a second time.
class Calibration_Frames_Test : public ::testing::Test {
 protected:
  // A skip here keeps the test body from running, but googletest still calls TearDown, which
  // therefore has to cope with a missing dialog and a missing rig.
  void SetUp() override {
    if (!ensure_toolkit()) GTEST_SKIP() << "needs an X display";
  }
  // Closes the dialog before the rig, because the dialog holds pointers to the rig's settings,
  // flags, state and engine.
  void TearDown() override {
    close_dialog();
    rig_.reset();
  }

  // A fresh rig; the dialog over the previous one goes first, since it works on its records.
  Rig& make_rig(Rig_Setup setup = {}) {
    // The old rig is also released before the new one is built, so two capture threads do not run
    // side by side. References a test holds to the earlier rig are invalid from here on.
    close_dialog();
    rig_.reset();
    rig_ = std::make_unique<Rig>(setup);
    return *rig_;
  }

  // Shows the dialog without a modal loop, so the test goes on and drives it by events. 1 and 1000
  // are the limits of the exposure slider in milliseconds and exposure_ms is its first position.
  // The pointer is overwritten, so an earlier dialog has to be closed before.
  Frames* open(Rig& rig, int kind, bool load_face, bool unsupported = false, int exposure_ms = 20) {
    dialog = new Frames(nullptr, "Calibration Frames", &rig.settings, &rig.flags, rig.processor, rig.engine.get(),
                        &rig.state, 1, 1000, exposure_ms, kind, load_face, rig.processor->get_camera_kind(),
                        unsupported);
    dialog->Show();
    pump_events();
    return dialog;
  }
  // The toolkit puts off deleting a top-level window until it is idle. Pumping events here lets
  // that happen before the caller releases the rig under it.
  void close_dialog() {
    if (!dialog) return;
    dialog->Destroy();
    dialog = nullptr;
    pump_events();
  }
  // Hands the event straight to the dialog's handlers and returns when they are done. The button
  // itself is not asked, so a click reaches the handler even while the button is disabled; the
  // tests use this to check that the handlers refuse on their own.
  void click(int id) {
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(dialog);
    dialog->GetEventHandler()->ProcessEvent(event);
  }
  // SetSelection changes the control but sends no event, so the event a user's choice would cause
  // is made by hand. Both steps are needed: the handler may read the control or the event.
  void choose_mode(int selection) {
    dialog->mode_choice()->SetSelection(selection);
    wxCommandEvent event(wxEVT_CHOICE, Frames::id_calibration_mode);
    event.SetInt(selection);
    dialog->GetEventHandler()->ProcessEvent(event);
  }
  // As with the mode choice, SetValue alone would leave the dialog's handler uncalled.
  void tick_activate(bool on) {
    dialog->activate_box()->SetValue(on);
    wxCommandEvent event(wxEVT_CHECKBOX, Frames::id_activate);
    event.SetInt(on);
    dialog->GetEventHandler()->ProcessEvent(event);
  }
  // Whether the dialog went away (OK, Cancel or the close box accepted).
  bool gone() {
    // Events are pumped first, because the window leaves the list only when it is really deleted.
    // The pointer is just looked up in the list, so the question can be asked about a dialog that
    // no longer exists.
    pump_events();
    return !wxTopLevelWindows.Find(dialog);
  }
  // Covers message boxes only: notices and modal dialogs are recorded elsewhere by the seam. Empty
  // when no box has been shown yet, so a comparison fails instead of reading past the list.
  std::string last_text() {
    auto all = boxes.requests();
    return all.empty() ? std::string() : all.back().text;
  }

  // Declared before rig_, so it is destroyed after it and the seam stays installed until the
  // engine and its thread are gone. Each test has its own fixture object and so starts with an
  // empty script.
  Scripted_Dialogs boxes;
  Frames* dialog = nullptr;
  std::unique_ptr<Rig> rig_;
};

std::string tooltip(wxWindow* w) { return tooltip_of(w); }

// ---- Faces ----

TEST_F(Calibration_Frames_Test, EachKindAndFaceShowsItsTitleTextsAndInformation) {
  // The kinds are 0 flat, 1 dark and 2 bias. The last two rows ask for the load face but must get
  // the capture face: the fourth because the configuration is unsupported, the fifth because a
  // bias frame cannot be loaded at all.
  struct Case {
    int kind;
    bool load;
    bool unsupported;
    const char* title;
    bool load_shown;
    const char* radio;
  } cases[] = {
      {0, false, false, "Calibration Frames - Flat Fields", false, "Load Flat Frame"},
      {0, true, false, "Calibration Frames - Flat Fields", true, "Load Flat Frame"},
      {1, true, false, "Calibration Frames - Dark Frames", true, "Load Dark Frame"},
      {1, true, true, "Calibration Frames - Dark Frames", false, "Load Dark Frame"},
      {2, true, false, "Calibration Frames - Bias Frames", false, "Load Bias Frame"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title + std::string(c.load ? " load" : " capture"));
    Rig& rig = make_rig();
    open(rig, c.kind, c.load, c.unsupported);
    EXPECT_EQ(narrow(dialog->GetTitle()), c.title);
    EXPECT_EQ(narrow(dialog->load_radio()->GetLabel()), c.radio);
    EXPECT_EQ(dialog->load_panel()->IsShown(), c.load_shown);
    EXPECT_EQ(dialog->capture_panel()->IsShown(), !c.load_shown);
    EXPECT_EQ(dialog->exposure_panel()->IsShown(), c.kind == 0);
    // OK follows what the opener asked for, even where the capture face was forced.
    EXPECT_EQ(dialog->button(Frames::id_ok)->IsEnabled(), c.load);
    // The radio button is what keeps the user on the capture face in these two cases, and its
    // tooltip is the only place that gives the reason.
    const bool refused = c.kind == 2 || c.unsupported;
    EXPECT_EQ(dialog->load_radio()->IsEnabled(), !refused);
    if (refused) {
      EXPECT_EQ(tooltip(dialog->load_radio()), "Not supported in current configuration");
    }
    // Camera name or requirements on top, readiness line at the bottom: the two lines between them
    // are the same on both faces, as they describe the same stream.
    const std::vector<std::string> expected =
        c.load_shown ? std::vector<std::string>{"Calibration Frame Requirements", "---> 8-bit Greyscale",
                                                "---> Resolution:16 x 12", "Ready to apply calibration frame"}
                     : std::vector<std::string>{"Camera:Scripted Camera", "---> 8-bit Greyscale",
                                                "---> Resolution:16 x 12", "Ready to capture calibration frames"};
    EXPECT_EQ(dialog->info_lines(), expected);
    EXPECT_EQ(narrow(dialog->filename_text()->GetValue()),
              std::string(c.kind == 0 ? "flat" : c.kind == 1 ? "dark" : "bias") + "_");
    EXPECT_EQ(narrow(dialog->frames_text()->GetValue()), "20");
    close_dialog();
  }
}

// What the user sees of both faces, kept as screenshots.
TEST_F(Calibration_Frames_Test, FacesDrawOnTheScreen) {
  for (const bool load : {false, true}) {
    Rig& rig = make_rig();
    open(rig, 0, load);
    // A longer wait than elsewhere, so that the controls have been painted before the picture is
    // taken.
    pump_events(std::chrono::milliseconds(100));
    const std::string name = load ? "calibration_load_face.png" : "calibration_capture_face.png";
    const std::string path = test_home() + "/" + name;
    ASSERT_TRUE(save_screenshot(dialog, path));
    // A rough check that a picture was written. The result of keep_artefact is ignored on purpose:
    // it is false whenever no artefact folder is set, which is no failure.
    EXPECT_GT(fs::file_size(path), 1000u);
    keep_artefact(path, name);
    // Every row control asks for 28 pixels of height (the theme may hold a button higher).
    for (wxWindow* w : {static_cast<wxWindow*>(dialog->path_text()), static_cast<wxWindow*>(dialog->master_text()),
                        static_cast<wxWindow*>(dialog->button(Frames::id_capture)),
                        static_cast<wxWindow*>(dialog->button(Frames::id_ok))}) {
      EXPECT_EQ(w->GetMinSize().GetHeight(), 28);
      EXPECT_EQ(w->GetMaxSize().GetHeight(), 28);
    }
    EXPECT_GE(dialog->info_list()->GetSize().GetHeight(), 100);
  }
}

// Changes the state under an open dialog, so the answers must come from the live state and not
// from a copy taken on opening. The greyscale transform wins over RGB. With raw_bayer set, output
// mode 1 means raw data with one channel, while mode 2 gives RGB again although raw_bayer is still
// set.
TEST_F(Calibration_Frames_Test, ColourDescriptionsFollowTheStream) {
  Rig& rig = make_rig({.colour = true});
  open(rig, 1, true);
  EXPECT_EQ(dialog->colour_description(), "RGB");
  EXPECT_EQ(dialog->expected_channel_count(), 3);
  rig.state.greyscale_transform = true;
  EXPECT_EQ(dialog->colour_description(), "Greyscale (transformed)");
  rig.state.greyscale_transform = false;
  rig.state.raw_bayer = true;
  rig.state.output_mode = 1;
  EXPECT_EQ(dialog->colour_description(), "RAW");
  EXPECT_EQ(dialog->expected_channel_count(), 1);
  rig.state.output_mode = 2;
  EXPECT_EQ(dialog->colour_description(), "RGB");
}

TEST_F(Calibration_Frames_Test, SourceRadioSwitchesFacesAndOk) {
  Rig& rig = make_rig();
  open(rig, 0, false);
  dialog->load_radio()->SetValue(true);
  // Both radio buttons share one id, and the same event object is sent for both directions. The
  // handler can only tell them apart by the buttons' values, which is why SetValue comes before
  // each ProcessEvent.
  wxCommandEvent event(wxEVT_RADIOBUTTON, Frames::id_source);
  dialog->GetEventHandler()->ProcessEvent(event);
  EXPECT_TRUE(dialog->load_panel()->IsShown());
  EXPECT_FALSE(dialog->capture_panel()->IsShown());
  EXPECT_TRUE(dialog->button(Frames::id_ok)->IsEnabled());
  EXPECT_EQ(dialog->info_lines().front(), "Calibration Frame Requirements");
  dialog->capture_radio()->SetValue(true);
  dialog->GetEventHandler()->ProcessEvent(event);
  EXPECT_TRUE(dialog->capture_panel()->IsShown());
  // OK belongs to the load face; on the capture face there is nothing to confirm, so going back
  // has to disable it again.
  EXPECT_FALSE(dialog->button(Frames::id_ok)->IsEnabled());
  EXPECT_EQ(dialog->info_lines().back(), "Ready to capture calibration frames");
}

TEST_F(Calibration_Frames_Test, ExposureSliderDisablingAndTooltips) {
  const std::string adjust = "This control will temporarily adjust the exposure";
  // The rows sit on the edges of the rule: 1000 ms is still allowed and 1001 is not. The DSLR row
  // has a short exposure, so the camera kind alone disables the slider. The last row is both too
  // long and automatic, and the Auto reason has to win.
  struct Case {
    uint16_t camera_kind;
    int64_t exposure_ms;
    bool auto_exposure;
    bool enabled;
    std::string tip_start;
  } cases[] = {
      {1, 1000, false, true, adjust},
      {1, 1001, false, false, "This control is disabled because the exposure is greater than 1000 milliseconds."},
      {4, 10, false, false, "This control is disabled because it is not supported for DSLR cameras."},
      {1, 5000, true, false, "This control is disabled because the camera is configured for Auto exposure."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exposure_ms);
    Rig& rig = make_rig({.kind = c.camera_kind});
    // The state counts in microseconds, the table in milliseconds: 1001 becomes 1001000.
    rig.state.exposure = c.exposure_ms * 1000;
    rig.state.auto_exposure = c.auto_exposure;
    open(rig, 0, false, false, 10);
    EXPECT_EQ(dialog->exposure_slider()->IsEnabled(), c.enabled);
    // rfind(text, 0) == 0 asks whether the string starts with the text. Only the beginning is
    // compared here and in later tests, so the wording after it may change freely.
    EXPECT_EQ(tooltip(dialog->exposure_slider()).rfind(c.tip_start, 0), 0u) << tooltip(dialog->exposure_slider());
    EXPECT_EQ(dialog->exposure_slider()->GetMin(), 1);
    EXPECT_EQ(dialog->exposure_slider()->GetMax(), 1000);
    EXPECT_EQ(dialog->exposure_slider()->GetValue(), 10);
    close_dialog();
  }
}

TEST_F(Calibration_Frames_Test, CalibrationModeTable) {
  Rig& rig = make_rig();
  open(rig, 0, true);
  // With at least one master in use the mode is 6 + 3 * selection + 1 for a flat + 2 for a dark:
  // selection 1 with a dark only gives 6 + 3 + 2 = 11. Without any master it is 6 for both
  // selections.
  struct Case {
    int selection;
    bool flat, dark;
    int32_t mode;
  } cases[] = {{0, true, false, 7}, {0, false, true, 8}, {0, true, true, 9},  {0, false, false, 6},
               {1, true, false, 10}, {1, false, true, 11}, {1, true, true, 12}, {1, false, false, 6}};
  for (const Case& c : cases) {
    dialog->mode_choice()->SetSelection(c.selection);
    // Cleared before each row, so a call that writes nothing cannot pass with the value of the row
    // before.
    rig.state.calibration_mode = 0;
    dialog->apply_calibration_mode(c.flat, c.dark);
    EXPECT_EQ(rig.state.calibration_mode.load(), c.mode) << c.selection << c.flat << c.dark;
  }
  // With no entry selected there is no mode to work out. Mode 8 is used as the start because the
  // arguments would lead to 9 or 12 if the call went on.
  dialog->mode_choice()->SetSelection(wxNOT_FOUND);
  rig.state.calibration_mode = 8;
  dialog->apply_calibration_mode(true, true);
  EXPECT_EQ(rig.state.calibration_mode.load(), 8) << "no selection leaves the mode";
}

// ---- Closing ----

TEST_F(Calibration_Frames_Test, CancelRefusesAnUnconfirmedModeAndOkCloses) {
  Rig& rig = make_rig();
  open(rig, 0, true);
  // Choosing an entry takes effect at once but counts as unconfirmed until OK. The dialog
  // therefore has to survive both ways of leaving without a decision, Cancel and the close box,
  // and only then go by OK.
  choose_mode(1);
  EXPECT_EQ(last_text(), "This mode will only calibrated the display.\n\nSaved data will not be affected.");
  click(Frames::id_cancel);
  EXPECT_EQ(last_text(), "You have changed the calibration mode, please press OK to confirm.");
  EXPECT_FALSE(gone());
  dialog->Close();
  EXPECT_FALSE(gone()) << "the close box refuses as well";
  click(Frames::id_ok);
  EXPECT_TRUE(gone());
  dialog = nullptr;
  // OK stores the index of the chosen entry, here 1, as the committed target.
  EXPECT_EQ(rig.flags.target, 1);
  EXPECT_EQ(rig.engine->get_calibration_engine(), nullptr) << "nothing loaded: no calibration engine";
}

// The mode starts at 12, which does not fit the flags, since only a dark is committed. The 8 at
// the end must therefore have been worked out from the flags, 6 plus 2 for the dark, and cannot be
// a value that was simply left alone or put back.
TEST_F(Calibration_Frames_Test, CancelRestoresTheCommittedModeAndTheRecords) {
  Rig& rig = make_rig();
  rig.flags.dark_loaded = true;
  rig.flags.dark_active = true;
  rig.flags.dark_path = "/somewhere/dark.tiff";
  rig.state.calibration_mode = 12;
  rig.settings.calibration_frame_format = 0;
  open(rig, 0, false);
  dialog->save_format_choice()->SetSelection(1);
  // The slider changed the exposure; closing puts it back.
  dialog->exposure_slider()->SetValue(300);
  wxScrollEvent scroll(wxEVT_SCROLL_THUMBTRACK, Frames::id_exposure);
  dialog->GetEventHandler()->ProcessEvent(scroll);
  EXPECT_EQ(rig.state.exposure.load(), 300 * 1000);
  // Overwritten while the dialog is open, so the values found after closing can only come from the
  // copies it took when it was opened.
  rig.settings.path = "/changed";
  rig.settings.prefix = "changed";
  rig.settings.index = 99;
  rig.state.save_format = 5;
  // Cleared so that the 3 found after closing is a new request: the restored exposure has to be
  // sent to the camera again, not just written into the state.
  rig.state.pending_control = 0;
  click(Frames::id_cancel);
  ASSERT_TRUE(gone());
  dialog = nullptr;
  EXPECT_EQ(rig.state.calibration_mode.load(), 8) << "the committed dark, full calibration";
  EXPECT_EQ(rig.state.exposure.load(), 20 * 1000);
  EXPECT_EQ(rig.state.pending_control.load(), 3);
  EXPECT_EQ(rig.settings.path, test_home() + "/unused");
  EXPECT_EQ(rig.settings.prefix, "Object");
  EXPECT_EQ(rig.settings.index, 7);
  EXPECT_EQ(rig.state.save_format.load(), 3);
  // The one setting that Cancel does not undo.
  EXPECT_EQ(rig.settings.calibration_frame_format, 1) << "the format choice is remembered";
  EXPECT_NE(rig.engine->get_calibration_engine(), nullptr) << "a dark is still loaded";
  EXPECT_FALSE(rig.state.measure_mean.load());
}

// Opening the bias face is enough to change the exposure: the slider's minimum of 1 ms becomes
// 1000 in the state. The pending request is cleared in between, so that closing has to make its
// own when it returns to 20 ms.
TEST_F(Calibration_Frames_Test, BiasRequestsTheNativeMinimumAndClosingRestoresIt) {
  Rig& rig = make_rig();
  open(rig, 2, false);
  EXPECT_EQ(rig.state.exposure.load(), 1000) << "no native range: the slider minimum in native units";
  EXPECT_EQ(rig.state.pending_control.load(), 3);
  rig.state.pending_control = 0;
  click(Frames::id_cancel);
  ASSERT_TRUE(gone());
  dialog = nullptr;
  EXPECT_EQ(rig.state.exposure.load(), 20 * 1000);
  EXPECT_EQ(rig.state.pending_control.load(), 3);
}

// ---- Capture runs ----

std::vector<uint8_t> read_fits8(const std::string& path, int& status) {
  fitsfile* f = nullptr;
  status = 0;
  std::vector<uint8_t> out;
  // cfitsio functions pass a non-zero status along, so one look at `status` after the last call
  // covers them all. A file that cannot be opened gives an empty list together with that status.
  if (fits_open_file(&f, path.c_str(), READONLY, &status)) return out;
  int bitpix = 0, naxis = 0;
  long axes[3] = {0, 0, 0};
  fits_get_img_param(f, 3, &bitpix, &naxis, axes, &status);
  // The sample count is the product of the axes, 16 * 12 = 192 for a greyscale frame; a third axis
  // would multiply it by the number of colour planes.
  long n = 1;
  for (int i = 0; i < naxis; ++i) n *= axes[i];
  out.resize(size_t(n));
  int nulls = 0;
  fits_read_img(f, TBYTE, 1, n, nullptr, out.data(), &nulls, &status);
  fits_close_file(f, &status);
  return out;
}

// Meant for files with one 8-bit sample per pixel, since the buffer has one byte for each. A file
// that cannot be opened gives an empty list, which the callers notice by its size.
std::vector<uint8_t> read_tiff8(const std::string& path) {
  std::vector<uint8_t> out;
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (!t) return out;
  uint32_t w = 0, h = 0;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  out.resize(size_t(w) * h);
  for (uint32_t r = 0; r < h; ++r) TIFFReadScanline(t, out.data() + size_t(r) * w, r, 0);
  TIFFClose(t);
  return out;
}

// A folder that does not exist gives an empty list, not an exception. The order is part of the
// contract: the tests take the first entries of the sorted list as the first frames of the run
// when they work out the expected mean.
std::vector<std::string> files_in(const std::string& folder, const std::string& part) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(folder, ec))
    if (e.is_regular_file() && e.path().filename().string().find(part) != std::string::npos)
      out.push_back(e.path().string());
  std::sort(out.begin(), out.end());
  return out;
}

// A whole run on the real capture thread, once for each file format: start the stream, start the
// run, pause and resume it, have OK refused, wait for the end, and then compare the files on disk
// with each other.
TEST_F(Calibration_Frames_Test, RunWritesFramesAndTheirMeanAsMaster) {
  for (const int format : {0, 1}) {  // FITS, TIFF
    SCOPED_TRACE(format);
    Rig& rig = make_rig();
    const std::string folder = test_home() + "/run_" + std::to_string(format);
    // The temporary home lasts as long as the program, so a repeated test would meet the files of
    // its earlier round and count them too.
    fs::remove_all(folder);
    fs::create_directories(folder);
    rig.settings.path = folder;
    // Frame k of the pattern on grab k, from the first grab on.
    // Each grab takes a while, so that the run outlasts the clicks on Pause.
    rig.camera->generator = [](int k) {
      Sim::Grab_Step step = Sim::Grab_Step::frame8(pattern8(pixels, k));
      step.takes = std::chrono::milliseconds(30);
      return step;
    };
    open(rig, 1, false);
    dialog->frames_text()->SetValue("4");
    dialog->save_format_choice()->SetSelection(format);
    rig.start();
    // A run starts on a stream that runs (the thread clears the run state when it starts).
    ASSERT_TRUE(pump_until([&] { return rig.camera->grabs() > 1; }));
    click(Frames::id_capture);
    EXPECT_TRUE(dialog->is_capturing());
    // The line names the frame being captured, one more than the number already saved, so a run
    // that has just begun shows 1.
    EXPECT_EQ(dialog->info_lines().back(), "Capturing: 1 of 4 frames");
    // Pause toggles the command.
    click(Frames::id_pause);
    // In these tests calibration_command is 0 before a run, 1 while it runs, 4 while it is paused
    // and 3 after Stop.
    EXPECT_EQ(rig.state.calibration_command.load(), 4);
    EXPECT_EQ(narrow(dialog->button(Frames::id_pause)->GetLabel()), "Unpause");
    // Stop is not offered during a pause; it comes back with the second click.
    EXPECT_FALSE(dialog->button(Frames::id_stop)->IsEnabled());
    click(Frames::id_pause);
    EXPECT_EQ(rig.state.calibration_command.load(), 1);
    EXPECT_TRUE(dialog->button(Frames::id_stop)->IsEnabled());
    click(Frames::id_ok);
    EXPECT_EQ(last_text(), "Calibration frames are currently being captured. Please wait for the operation to "
                           "complete or click the 'Stop' button.");
    // The dialog learns of the end through events, so the test has to keep pumping them while it
    // waits. The thread is joined after that and before any file is read.
    ASSERT_TRUE(pump_until([&] { return !dialog->is_capturing(); }));
    pump_events();
    rig.stop();
    EXPECT_EQ(boxes.requests().back().caption, "Complete");
    EXPECT_EQ(last_text(), "Calibration Capture complete.\n\n4 frames have been saved together with the average "
                           "into the path specified.");
    const std::string extension = format == 0 ? ".fits" : ".tiff";
    const auto masters = files_in(folder, "_master");
    ASSERT_EQ(masters.size(), 1u);
    // The default name "dark_" is followed by "_master" for the master, which gives two
    // underscores, while the frames have three after "dark". The searches for "_master" and
    // "dark___" therefore do not catch each other's files.
    EXPECT_NE(masters[0].find("dark__master"), std::string::npos) << masters[0];
    // Four frames and one master.
    EXPECT_EQ(files_in(folder, extension).size(), 5u);
    // The master is the mean of the first three frames of the run, whichever grabs they were:
    // it is checked against the saved frames.
    auto frames = files_in(folder, "dark___");
    ASSERT_EQ(frames.size(), 4u);
    std::vector<std::vector<uint8_t>> saved;
    for (const auto& f : frames) {
      int status = 0;
      saved.push_back(format == 0 ? read_fits8(f, status) : read_tiff8(f));
      ASSERT_EQ(saved.back().size(), pixels) << f;
    }
    std::vector<uint8_t> expected(pixels);
    // The samples are added as int, so three of them, at most 765, do not wrap. The division drops
    // the remainder: 10 + 11 + 11 = 32 gives 10, and the master has to match to the last digit.
    for (size_t i = 0; i < pixels; ++i) expected[i] = uint8_t((saved[0][i] + saved[1][i] + saved[2][i]) / 3);
    int status = 0;
    const auto master = format == 0 ? read_fits8(masters[0], status) : read_tiff8(masters[0]);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(master, expected);
    keep_artefact(masters[0], "calibration_master" + extension);
    close_dialog();
    // The run worked in the dialog's own path and numbering; the main window's values have to be
    // back once the dialog is closed.
    EXPECT_EQ(rig.settings.path, folder) << "the path is restored";
    EXPECT_EQ(rig.settings.index, 7);
  }
}

// Asks cfitsio for unsigned 16-bit samples, so the file's scaling is applied by the library.
// Unlike the 8-bit reader it has no status argument: any error empties the list, and the callers'
// size check reports it.
std::vector<uint16_t> read_fits16(const std::string& path) {
  fitsfile* f = nullptr;
  int status = 0;
  std::vector<uint16_t> out;
  if (fits_open_file(&f, path.c_str(), READONLY, &status)) return out;
  int bitpix = 0, naxis = 0;
  long axes[3] = {0, 0, 0};
  fits_get_img_param(f, 3, &bitpix, &naxis, axes, &status);
  long n = 1;
  for (int i = 0; i < naxis; ++i) n *= axes[i];
  out.resize(size_t(n));
  int nulls = 0;
  fits_read_img(f, TUSHORT, 1, n, nullptr, out.data(), &nulls, &status);
  fits_close_file(f, &status);
  if (status != 0) out.clear();
  return out;
}

std::vector<uint16_t> read_tiff16(const std::string& path) {
  std::vector<uint16_t> out;
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (!t) return out;
  uint32_t w = 0, h = 0;
  uint16_t bits = 0;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
  // A file with another sample depth gives an empty list. The callers' size check is thus also the
  // proof that a 16-bit file was written, in place of an 8-bit one with the right dimensions.
  if (bits == 16) {
    out.resize(size_t(w) * h);
    // The pointer moves in samples, not bytes, so row r starts at r * w although a row takes 2 * w
    // bytes.
    for (uint32_t r = 0; r < h; ++r) TIFFReadScanline(t, out.data() + size_t(r) * w, r, 0);
  }
  TIFFClose(t);
  return out;
}

// A 16-bit run: the frames and their master are 16-bit files, the master the integer mean of
// all frames but the last.
TEST_F(Calibration_Frames_Test, SixteenBitRunWritesASixteenBitMaster) {
  for (const int format : {0, 1}) {  // FITS, TIFF
    SCOPED_TRACE(format);
    Rig& rig = make_rig({.sixteen = true});
    const std::string folder = test_home() + "/run16_" + std::to_string(format);
    fs::remove_all(folder);
    fs::create_directories(folder);
    rig.settings.path = folder;
    rig.camera->generator = [](int k) {
      std::vector<uint16_t> samples(pixels);
      // The mask keeps the samples within the camera's 12 bits: sample 100 of frame 1 is 3700 +
      // 501 + 11 = 4212, which wraps to 116.
      for (size_t i = 0; i < pixels; ++i) samples[i] = uint16_t((i * 37 + size_t(k) * 501 + 11) & 0x0FFF);
      Sim::Grab_Step step = Sim::Grab_Step::frame16(std::move(samples));
      step.takes = std::chrono::milliseconds(10);
      return step;
    };
    open(rig, 1, false);
    dialog->frames_text()->SetValue("3");
    dialog->save_format_choice()->SetSelection(format);
    rig.start();
    ASSERT_TRUE(pump_until([&] { return rig.camera->grabs() > 1; }));
    click(Frames::id_capture);
    ASSERT_TRUE(pump_until([&] { return !dialog->is_capturing(); }));
    pump_events();
    rig.stop();
    EXPECT_EQ(last_text(), "Calibration Capture complete.\n\n3 frames have been saved together with the average "
                           "into the path specified.");
    const std::string extension = format == 0 ? ".fits" : ".tiff";
    const auto masters = files_in(folder, "_master");
    ASSERT_EQ(masters.size(), 1u);
    const auto frames = files_in(folder, "dark___");
    ASSERT_EQ(frames.size(), 3u);
    std::vector<std::vector<uint16_t>> saved;
    for (const auto& f : frames) {
      saved.push_back(format == 0 ? read_fits16(f) : read_tiff16(f));
      ASSERT_EQ(saved.back().size(), pixels) << f;
    }
    std::vector<uint16_t> expected(pixels);
    // Of three frames two are averaged, as the last one is left out. The remainder is dropped here
    // too: 1001 and 1002 give 1001.
    for (size_t i = 0; i < pixels; ++i) expected[i] = uint16_t((uint32_t{saved[0][i]} + saved[1][i]) / 2);
    EXPECT_NE(saved[0], saved[1]) << "distinct frames, so the mean is a real check";
    const auto master = format == 0 ? read_fits16(masters[0]) : read_tiff16(masters[0]);
    EXPECT_EQ(master, expected);
    keep_artefact(masters[0], "calibration_master_16bit" + extension);
    close_dialog();
  }
}

// The test stands in for the capture thread and posts its events, so each step can be checked at
// rest. A stopped run can end in three ways: with saved frames, with none, and by the end of the
// thread itself. Each may show one closing box, however many end events follow.
TEST_F(Calibration_Frames_Test, StopEndsTheRunOnceWithTheEventsCount) {
  Rig& rig = make_rig();
  open(rig, 1, false);
  dialog->path_text()->SetValue(test_home() + "/stop_run");
  rig.state.calibration_command = 0;
  // No capture thread: the test plays its events.
  click(Frames::id_capture);
  ASSERT_TRUE(dialog->is_capturing());
  Ovx_SendEvent to_dialog(dialog);
  // Reports five saved frames, so the sixth is the one under way.
  to_dialog.post_id_int(5, ID_CAPTURE_FRAME_COUNT);
  pump_events();
  EXPECT_EQ(dialog->info_lines().back(), "Capturing: 6 of 20 frames");
  // The number of boxes so far; everything from this index on was shown after Stop and has to be
  // the refusal.
  const size_t before = boxes.requests().size();
  click(Frames::id_stop);
  EXPECT_EQ(rig.state.calibration_command.load(), 3);
  EXPECT_EQ(dialog->info_lines().back(), "Cancelling, please wait");
  // Still stopping: closing, OK and Capture are refused.
  click(Frames::id_ok);
  click(Frames::id_capture);
  click(Frames::id_cancel);
  EXPECT_FALSE(gone());
  for (size_t i = before; i < boxes.requests().size(); ++i)
    EXPECT_EQ(boxes.requests()[i].text.rfind("Calibration frames are currently being captured.", 0), 0u);
  // Counted again after the refusals. The two end events that follow may add exactly one box
  // between them.
  const size_t refused = boxes.requests().size();
  to_dialog.post_id_int(6, ID_CAPTURE_FINISHED);
  to_dialog.post_id_int(6, ID_CAPTURE_FINISHED);  // a late second end shows nothing
  pump_events();
  ASSERT_EQ(boxes.requests().size(), refused + 1);
  EXPECT_EQ(boxes.requests().back().caption, "Cancelled");
  EXPECT_EQ(last_text(), "Calibration Capture has been cancelled.\n\n6 frames have been saved.");
  EXPECT_FALSE(dialog->is_capturing());
  EXPECT_TRUE(dialog->button(Frames::id_capture)->IsEnabled());

  // A stop before any frame was saved.
  click(Frames::id_capture);
  click(Frames::id_stop);
  // The count in the end event picks the text: 0 has a wording of its own, without a number.
  to_dialog.post_id_int(0, ID_CAPTURE_FINISHED);
  pump_events();
  EXPECT_EQ(last_text(), "Calibration Capture Cancelled, no frames saved.");

  // The capture thread ends while stopping: the run ends with what was reported, once.
  click(Frames::id_capture);
  to_dialog.post_id_int(3, ID_CAPTURE_FRAME_COUNT);
  pump_events();
  click(Frames::id_stop);
  // No end event has come for this run, so the dialog has to use the last count it was told, 3.
  // The end event posted afterwards belongs to a run that is already over and its 4 must not
  // appear.
  dialog->capture_thread_ended();
  EXPECT_FALSE(dialog->is_capturing());
  EXPECT_EQ(last_text(), "Calibration Capture has been cancelled.\n\n3 frames have been saved.");
  const size_t shown = boxes.requests().size();
  to_dialog.post_id_int(4, ID_CAPTURE_FINISHED);
  pump_events();
  EXPECT_EQ(boxes.requests().size(), shown) << "the late end of the run shows nothing";
}

// A Stop the capture thread takes before it saved a frame of the run: the thread would wait
// for a frame to save forever. The dialog lets it save one, so the run ends as any stop does,
// and the next run is whole (it neither ends at its first frame nor adds a master of nothing).
TEST_F(Calibration_Frames_Test, StopBeforeTheFirstFrameEndsTheRunAndLeavesTheNextWhole) {
  Rig& rig = make_rig();
  const std::string folder = test_home() + "/early_stop";
  fs::remove_all(folder);
  fs::create_directories(folder);
  rig.settings.path = folder;
  // The test holds the thread inside a grab while it clicks, so the frame of that grab is the
  // first one the thread sees with the Stop.
  std::atomic<bool> hold{false}, held{false};
  rig.camera->generator = [&](int k) {
    // Keeps the capture thread inside the grab for as long as the test wants. `held` tells the
    // test that the thread has really arrived, since setting `hold` alone would leave open whether
    // a grab was still on its way out.
    while (hold.load()) {
      held = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    held = false;
    Sim::Grab_Step step = Sim::Grab_Step::frame8(pattern8(pixels, k));
    step.takes = std::chrono::milliseconds(10);
    return step;
  };
  // Lets the thread go on every way out of the test. After a failed ASSERT with `hold` still set,
  // the thread would stay in the loop and the join in the rig's stop() would wait forever.
  struct Release {
    std::atomic<bool>& hold;
    ~Release() { hold = false; }
  } release{hold};
  open(rig, 1, false);
  dialog->path_text()->SetValue(wxString::FromUTF8(folder));
  dialog->frames_text()->SetValue("3");
  rig.start();
  ASSERT_TRUE(pump_until([&] { return rig.camera->grabs() > 1; }));
  // Capture and Stop are both clicked while the thread is parked, so it cannot save a frame
  // between the two clicks.
  hold = true;
  ASSERT_TRUE(pump_until([&] { return held.load(); }));
  click(Frames::id_capture);
  click(Frames::id_stop);
  hold = false;
  ASSERT_TRUE(pump_until([&] { return !dialog->is_capturing(); }));
  EXPECT_EQ(boxes.requests().back().caption, "Cancelled");
  EXPECT_EQ(last_text(), "Calibration Capture Cancelled, no frames saved.");
  EXPECT_TRUE(files_in(folder, ".fits").empty());
  EXPECT_TRUE(files_in(folder, "_master").empty()) << "no frame was averaged";
  // A flag left over from the stopped run would end the next one at its first frame.
  EXPECT_FALSE(rig.state.finish_capture.load());

  // A name of its own for the second run, so its files can be counted apart from anything the
  // first one might have left.
  dialog->filename_text()->SetValue("second");
  click(Frames::id_capture);
  ASSERT_TRUE(dialog->is_capturing());
  ASSERT_TRUE(pump_until([&] { return !dialog->is_capturing(); }));
  pump_events();
  rig.stop();
  EXPECT_EQ(last_text(), "Calibration Capture complete.\n\n3 frames have been saved together with the average "
                         "into the path specified.");
  EXPECT_EQ(files_in(folder, "second_master").size(), 1u);
  const auto second = files_in(folder, "second");
  std::string names;
  for (const auto& f : second) names += f + "\n";
  // Three frames and their master; the names are printed when the count is wrong.
  EXPECT_EQ(std::count_if(second.begin(), second.end(),
                          [](const std::string& f) { return f.ends_with(".fits"); }),
            3 + 1)
      << names;
}

// The smallest run is two frames, because the master leaves the last frame out: a single frame
// would leave nothing to average. File names are refused when they hold a slash or are "..", as
// either could lead out of the chosen folder.
TEST_F(Calibration_Frames_Test, RunFieldsAreCheckedBeforeTheRun) {
  Rig& rig = make_rig();
  open(rig, 1, false);
  struct Case {
    std::string name, frames;
    const char* refusal_start;
  } cases[] = {
      {"", "20", "Please complete all fields"},
      {"a/b", "20", "The file name \"a/b\" cannot be used"},
      {"..", "20", "The file name \"..\" cannot be used"},
      {"dark_", "1", "Please enter a number of frames of at least 2."},
      {"dark_", "0", "Please enter a number of frames of at least 2."},
  };
  for (const Case& c : cases) {
    dialog->filename_text()->SetValue(wxString::FromUTF8(c.name.data(), c.name.size()));
    dialog->frames_text()->SetValue(c.frames);
    click(Frames::id_capture);
    EXPECT_FALSE(dialog->is_capturing()) << c.name;
    EXPECT_EQ(last_text().rfind(c.refusal_start, 0), 0u) << last_text();
    // A refusal must not have given the capture thread a command, not even for a moment that the
    // dialog then takes back.
    EXPECT_EQ(rig.state.calibration_command.load(), 0);
  }
  // The root-folder notice: cancelling it starts nothing; ticking it silences it.
  rig.settings.save_directory_toggle = false;
  notice_flags[5] = true;
  dialog->filename_text()->SetValue("dark_");
  dialog->frames_text()->SetValue("3");
  boxes.script_questions({{.cancelled = true}});
  click(Frames::id_capture);
  EXPECT_FALSE(dialog->is_capturing());
  EXPECT_TRUE(notice_flags[5]);
  boxes.script_questions({{.ticked = true}});
  click(Frames::id_capture);
  EXPECT_TRUE(dialog->is_capturing());
  EXPECT_FALSE(notice_flags[5]);
  EXPECT_EQ(boxes.requests_of("question").back().request.caption, "Information");
  EXPECT_EQ(boxes.requests_of("question").back().type, 3);
  // One less than the 3 entered, in line with a master made from all frames but the last.
  EXPECT_EQ(rig.state.calibration_frames.load(), 2);
  EXPECT_EQ(rig.state.save_format.load(), 5);
  EXPECT_EQ(rig.settings.extension, ".fits");
  // A run numbers its files from 0, whatever index the main window had reached; the 7 comes back
  // on closing.
  EXPECT_EQ(rig.settings.index, 0);
  notice_flags[5] = true;
  // An error from the capture thread is shown word for word and ends the run.
  Ovx_SendEvent(dialog).post_id_text("disk full", ID_CAPTURE_ERROR_TEXT);
  pump_events();
  EXPECT_EQ(last_text(), "disk full");
  EXPECT_FALSE(dialog->is_capturing());
}

// No capture thread is needed: the end event reports 20 frames, the number the dialog offers by
// default, so the run counts as complete. For this camera there is no Pause, and the closing text
// speaks of no average.
TEST_F(Calibration_Frames_Test, DslrEndBoxSaysNoAverage) {
  Rig& rig = make_rig({.kind = 4});
  open(rig, 1, false);
  click(Frames::id_capture);
  EXPECT_FALSE(dialog->button(Frames::id_pause)->IsEnabled());
  Ovx_SendEvent(dialog).post_id_int(20, ID_CAPTURE_FINISHED);
  pump_events();
  EXPECT_EQ(last_text(), "Calibration Capture complete.\n\n20 frames have been saved into the path specified.");
}

// The percentages come from the mean over the full scale: 128 / 255 and 2048 / 4095 are both about
// 50%, 2048 / 65535 is about 3%, and 3 / 255 is about 1%. The two middle rows send the same
// samples and differ only in whether the native scale applies.
TEST_F(Calibration_Frames_Test, AveragePixelValueFollowsTheTimer) {
  struct Case {
    Rig_Setup setup;
    bool native;
    int32_t mean;
    const char* shown;
  } cases[] = {
      {{}, false, 128, "50%"},
      {{.sixteen = true}, true, 2048, "50%"},
      {{.sixteen = true}, false, 2048, "3%"},
      {{}, false, 3, "1%"},
  };
  for (const Case& c : cases) {
    Rig& rig = make_rig(c.setup);
    rig.state.native_16bit = c.native;
    rig.engine->create_calibration_engine();
    open(rig, 0, false);
    EXPECT_TRUE(rig.state.measure_mean.load());
    // The engine's measurement, as the capture thread leaves it.
    if (c.setup.sixteen) {
      std::vector<uint16_t> frame(pixels, uint16_t(c.mean));
      rig.camera->push(Sim::Grab_Step::frame16(frame));
    } else {
      rig.camera->push(Sim::Grab_Step::frame8(std::vector<uint8_t>(pixels, uint8_t(c.mean))));
    }
    rig.start();
    // The mean is measured on the capture thread, so the test waits for the value itself. It then
    // calls the update directly and does not depend on when the dialog's timer fires.
    ASSERT_TRUE(pump_until([&] { return rig.engine->get_average_brightness() == c.mean; }));
    dialog->update_average_pixel_value();
    EXPECT_EQ(narrow(dialog->average_text()->GetValue()), c.shown) << c.mean;
    close_dialog();
    rig.stop();
  }
  // A negative mean has no percentage and gives an empty text.
  EXPECT_EQ(Calibration_Masters::average_pixel_text(-1, 255), "");
  // 14 bits give 2^14 - 1 = 16383. A depth of 10 bits gets no scale of its own and falls back to
  // the full 16-bit range.
  EXPECT_EQ(Calibration_Masters::full_scale_for(true, true, 14), 16383);
  EXPECT_EQ(Calibration_Masters::full_scale_for(true, true, 10), 65535);
}

// ---- Loading ----

struct Tiff_Layout {
  // The defaults describe a master that fits the default rig: 16 x 12, one unsigned 8-bit sample,
  // uncompressed. A case therefore names just the property that makes its file unfit.
  uint32_t width = W, height = H;
  uint16_t samples = 1, bits = 8;
  uint16_t compression = COMPRESSION_NONE;
  uint16_t planar = PLANARCONFIG_CONTIG;
  uint16_t format = SAMPLEFORMAT_UINT;
  bool truncate = false;
  std::vector<uint16_t> values = {};  // first samples; the rest repeat the pattern
};

// Samples without a given value run from 100 to 149. They are far from zero, so a flat made of
// them is not refused for being black and a case fails for the property it names.
std::string write_tiff(const std::string& name, const Tiff_Layout& s) {
  const std::string path = test_home() + "/" + name;
  TIFF* t = TIFFOpen(path.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, s.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, s.height);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, s.samples);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, s.bits);
  TIFFSetField(t, TIFFTAG_COMPRESSION, s.compression);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, s.planar);
  TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, s.format);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, s.samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  // Marks one sample of the pixel as alpha, which is what the dialog's transparency text is about.
  if (s.samples == 2 || s.samples == 4) {
    uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
  // The size depends on the tags, so it is asked for after they are set. For three 8-bit samples
  // it is 48 bytes when they are interleaved, but 16 when each plane is separate; the rows are
  // then written once per plane.
  const size_t row_bytes = size_t(TIFFScanlineSize(t));
  const int planes = s.planar == PLANARCONFIG_SEPARATE ? s.samples : 1;
  std::vector<uint8_t> row(row_bytes);
  size_t sample = 0;
  for (int plane = 0; plane < planes; ++plane)
    for (uint32_t r = 0; r < s.height; ++r) {
      // Only 16-bit files are filled by whole samples. For 1, 4 and 32 bits the bytes are mere
      // filler, as those files are refused for their layout.
      if (s.bits == 16) {
        auto* words = reinterpret_cast<uint16_t*>(row.data());
        for (size_t i = 0; i < row_bytes / 2; ++i, ++sample)
          words[i] = sample < s.values.size() ? s.values[sample] : uint16_t(100 + sample % 50);
      } else {
        for (size_t i = 0; i < row_bytes; ++i, ++sample)
          row[i] = sample < s.values.size() ? uint8_t(s.values[sample]) : uint8_t(100 + sample % 50);
      }
      TIFFWriteScanline(t, row.data(), r, uint16_t(plane));
    }
  TIFFClose(t);
  // libtiff writes the directory behind the image data when the file is closed. Half of a 400 x
  // 300 file therefore ends before its directory, and opening it fails.
  if (s.truncate) fs::resize_file(path, fs::file_size(path) / 2);
  return path;
}

// Class 0 is TIFF, 1 is FITS and 2 is anything else. Extensions count in all lower or all upper
// case, so "x.Tif" falls into class 2, and a dot in a folder name does not make an extension.
TEST_F(Calibration_Frames_Test, FileClassFromTheExtension) {
  struct Case {
    const char* path;
    int file_class;
  } cases[] = {{"/a/master.tif", 0}, {"/a/master.TIFF", 0}, {"/a/x.fits", 1}, {"/a/x.FTS", 1}, {"/a/x.fts", 1},
               {"/a/x.FIT", 1},      {"/a/x.png", 2},        {"/a/master", 2}, {"/a.d/tiff", 2}, {"x.Tif", 2}};
  for (const Case& c : cases) EXPECT_EQ(Calibration_Masters::file_class_of(c.path), c.file_class) << c.path;

  Rig& rig = make_rig();
  open(rig, 1, true);
  EXPECT_FALSE(dialog->load_master_path("/a/x.fits"));
  EXPECT_EQ(boxes.requests().back().caption, "Unsupported Option");
  EXPECT_EQ(last_text().rfind("Realtime calibration does not support FITS.\n\n", 0), 0u);
  EXPECT_EQ(narrow(dialog->master_text()->GetValue()), "Invalid Calibration Frame");
  EXPECT_FALSE(dialog->load_master_path("/a/x.png"));
  EXPECT_EQ(last_text(), "Invalid calibration frame");
  EXPECT_EQ(boxes.requests().back().icon, Dialog_Icon::error);
  // The chooser cancelled.
  click(Frames::id_locate);
  EXPECT_EQ(last_text(), "Warning\n\nPlease select a valid calibration frame before clicking OK");
}

// Each row opens a new dialog for a flat and offers it one unfit file. The 8-bit file on a 16-bit
// stream appears twice, as frame integration has its own explanation. The all-black flat has a
// median of 0, from which no factor can be formed.
TEST_F(Calibration_Frames_Test, BadMasterFilesAreRefusedWithTheirTexts) {
  const std::string hint = "Please load a calibration frame to match your intended capture.";
  struct Case {
    const char* name;
    Tiff_Layout layout;
    Rig_Setup setup;
    bool integrating;
    std::string text_start;
  } cases[] = {
      {"compressed.tif", {.compression = COMPRESSION_LZW}, {}, false, "This TIFF seems to be compressed."},
      {"planar.tif", {.samples = 3, .planar = PLANARCONFIG_SEPARATE}, {.colour = true}, false, "TIFF Planar unsupported."},
      {"two.tif", {.samples = 2}, {}, false, "This TIFF seems to have transparency."},
      {"four.tif", {.samples = 4}, {.colour = true}, false, "This TIFF seems to have transparency."},
      {"one_bit.tif", {.bits = 1}, {}, false, "This TIFF has 1 bits per sample."},
      {"four_bit.tif", {.bits = 4}, {}, false, "This TIFF has 4 bits per sample."},
      {"float.tif", {.bits = 32, .format = SAMPLEFORMAT_IEEEFP}, {}, false, "This TIFF holds signed or floating"},
      {"truncated.tif", {.width = 400, .height = 300, .truncate = true}, {}, false, "TIFF Open Error\n\n"},
      {"eight_in_16.tif", {}, {.sixteen = true}, false,
       "You are currently configured to capture 16-bit data but the supplied calibration frame is 8-bit.\n\n" + hint},
      {"eight_in_16i.tif", {}, {.sixteen = true}, true,
       "You are currently configured to capture 16-bit data but the supplied calibration frame is 8-bit.\n\n"
       "Frame integration operates in 16-Bit mode."},
      {"sixteen_in_8.tif", {.bits = 16}, {}, false,
       "You are currently configured to capture 8-bit data but the supplied calibration frame is 16-bit.\n\n" + hint},
      {"height.tif", {.height = H + 1}, {}, false,
       "The resolution of your calibration frame does not match your current settings.\n\nSupplied: 16 x 13 but "
       "should be: 16 x 12\n\n" + hint},
      {"rgb_in_grey.tif", {.samples = 3}, {}, false,
       "You are currently configured to capture greyscale data but the supplied calibration frame is not "
       "greyscale.\n\n" + hint},
      {"grey_in_rgb.tif", {}, {.colour = true}, false,
       "You are currently configured to capture RGB data but the supplied calibration frame is not RGB.\n\n" + hint},
      {"black_flat.tif", {.values = std::vector<uint16_t>(pixels, 0)}, {}, false, "This flat frame cannot be used."},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig& rig = make_rig(c.setup);
    rig.state.integrating = c.integrating;
    // 6 stands for no calibration. A refused file has to leave it there and must not count as a
    // change the user has to confirm.
    rig.state.calibration_mode = 6;
    open(rig, 0, true);
    const std::string path = write_tiff(c.name, c.layout);
    EXPECT_FALSE(dialog->load_master_path(path));
    EXPECT_EQ(last_text().rfind(c.text_start, 0), 0u) << last_text();
    EXPECT_EQ(narrow(dialog->master_text()->GetValue()), "Invalid Calibration Frame");
    EXPECT_FALSE(dialog->has_pending_changes());
    EXPECT_EQ(rig.state.calibration_mode.load(), 6);
    close_dialog();
  }
  Rig& rig = make_rig();
  open(rig, 1, true);
  EXPECT_FALSE(dialog->load_master_path(test_home() + "/missing.tif"));
  EXPECT_EQ(last_text().rfind("TIFF Open Error\n\n", 0), 0u) << last_text();
}

// Follows masters from file to engine. The first part takes a mono flat through loading,
// activating, changing the mode and removing it again; the second commits a colour dark and adds a
// flat to it in a second dialog.
TEST_F(Calibration_Frames_Test, InstalledMastersHoldTheSamplesAndTheChannelMedians) {
  // Mono flat: factor = median / sample, the median being sorted[n / 2].
  std::vector<uint16_t> values(pixels);
  // Values from 10 to 201, all different and all within 8 bits, so the same numbers can serve as
  // the frame to be corrected.
  for (size_t i = 0; i < pixels; ++i) values[i] = uint16_t(10 + i);
  // The integer division gives index 96 of the sorted samples, so the median is 106. The darkest
  // sample, 10, gets the factor 10.6 and the brightest, 201, about 0.53; both come out as 106.
  const double median = 10 + pixels / 2;
  {
    Rig& rig = make_rig();
    open(rig, 0, true);
    const std::string path = write_tiff("flat_mono.tif", {.values = values});
    ASSERT_TRUE(dialog->load_master_path(path));
    EXPECT_EQ(narrow(dialog->master_text()->GetValue()), path);
    EXPECT_EQ(dialog->info_lines(), (std::vector<std::string>{"", "Flat Calibration Frame: Loaded"}));
    EXPECT_FALSE(dialog->button(Frames::id_locate)->IsEnabled());
    EXPECT_TRUE(dialog->button(Frames::id_deactivate)->IsEnabled());
    EXPECT_EQ(rig.state.calibration_mode.load(), 6) << "loading alone applies nothing";
    // The engine corrects a frame of the flat's own values to the median everywhere.
    std::vector<uint8_t> frame(pixels);
    for (size_t i = 0; i < pixels; ++i) frame[i] = uint8_t(values[i]);
    rig.engine->get_calibration_engine()->apply_flat8(frame.data(), true);
    // A tolerance of one step leaves room for how the engine turns the product back into 8 bits.
    for (size_t i = 0; i < pixels; ++i) ASSERT_NEAR(frame[i], median, 1.0) << i;

    tick_activate(true);
    EXPECT_EQ(rig.state.calibration_mode.load(), 7);
    choose_mode(1);
    // 10 is the flat in display-only mode, 7 the flat in full calibration; the activated master
    // stays the same while the mode changes.
    EXPECT_EQ(rig.state.calibration_mode.load(), 10);
    choose_mode(0);
    EXPECT_TRUE(rig.state.histogram_enabled.load());
    EXPECT_EQ(rig.state.calibration_mode.load(), 7);
    // The yes has to be scripted, because a yes/no box without a script answers no and the flat
    // would stay.
    boxes.script({Dialog_Answer::yes});
    click(Frames::id_deactivate);
    EXPECT_EQ(last_text(), "Do you want to remove your Flat Field and deactivate Flat Field correction?");
    EXPECT_EQ(rig.state.calibration_mode.load(), 6);
    EXPECT_FALSE(dialog->activate_box()->IsEnabled());
    EXPECT_TRUE(dialog->button(Frames::id_locate)->IsEnabled());
    // Cancel with changes pending asks first; No keeps the dialog.
    boxes.script({Dialog_Answer::no});
    click(Frames::id_cancel);
    EXPECT_FALSE(gone());
    // OK commits the removal. With no master left, the engine has to lose its calibration engine
    // as well.
    click(Frames::id_ok);
    ASSERT_TRUE(gone());
    dialog = nullptr;
    EXPECT_FALSE(rig.flags.flat_loaded);
    EXPECT_EQ(rig.engine->get_calibration_engine(), nullptr);
  }
  // RGB dark then flat: each master in its own channel order, the dark never turned twice.
  {
    Rig& rig = make_rig({.colour = true});
    rig.settings.save_options_8bit = 2;  // BMP: blue-green-red frames
    rig.state.save_format = 2;
    std::vector<uint16_t> rgb(pixels * 3);
    for (size_t p = 0; p < pixels; ++p) {
      // Red lies in 10 to 16, green in 100 to 104 and blue in 200 to 202. The ranges are far
      // apart, so a swapped channel gives a large error and not a near miss.
      rgb[3 * p] = uint16_t(10 + p % 7);
      rgb[3 * p + 1] = uint16_t(100 + p % 5);
      rgb[3 * p + 2] = uint16_t(200 + p % 3);
    }
    const std::string path = write_tiff("rgb.tif", {.samples = 3, .values = rgb});
    open(rig, 1, true);
    ASSERT_TRUE(dialog->load_master_path(path));
    tick_activate(true);
    EXPECT_EQ(rig.state.calibration_mode.load(), 8);
    click(Frames::id_ok);
    ASSERT_TRUE(gone());
    dialog = nullptr;
    EXPECT_TRUE(rig.flags.dark_loaded);
    EXPECT_TRUE(rig.flags.dark_active);
    EXPECT_EQ(rig.flags.dark_path, path);
    // The dark is still committed from the first dialog, so activating a flat on top leads to 9,
    // the mode for both.
    open(rig, 0, true);
    ASSERT_TRUE(dialog->load_master_path(path));
    tick_activate(true);
    EXPECT_EQ(rig.state.calibration_mode.load(), 9);
    // A blue-green-red frame equal to the master: the dark takes it to 0 everywhere.
    Orvix::Calibration_Engine* engine = rig.engine->get_calibration_engine();
    std::vector<uint8_t> frame(pixels * 3);
    // Turns the master's red-green-blue samples round: the red value 10 of pixel 0 lands in byte 2
    // and the blue value 200 in byte 0.
    for (size_t p = 0; p < pixels; ++p)
      for (int c = 0; c < 3; ++c) frame[3 * p + size_t(c)] = uint8_t(rgb[3 * p + size_t(2 - c)]);
    std::vector<uint8_t> dark_frame = frame;
    // Loading the flat must not have turned the dark's channels again; in that case 10 would be
    // taken from the blue 200 and leave 190.
    engine->apply_dark8(dark_frame.data(), true);
    EXPECT_EQ(dark_frame, std::vector<uint8_t>(pixels * 3, 0));
    // The flat's factors per channel: that channel's median over this sample.
    engine->apply_flat8(frame.data(), true);
    // Worked out from the samples independently of the engine: the medians are 13 for red, 102 for
    // green and 201 for blue. The frame is blue first, so byte 0 is compared with the 201.
    std::vector<uint16_t> channel[3];
    for (size_t p = 0; p < pixels; ++p)
      for (int c = 0; c < 3; ++c) channel[c].push_back(rgb[3 * p + size_t(c)]);
    uint16_t medians[3];
    for (int c = 0; c < 3; ++c) {
      std::sort(channel[c].begin(), channel[c].end());
      medians[c] = channel[c][pixels / 2];
    }
    for (size_t p = 0; p < pixels; ++p)
      for (int c = 0; c < 3; ++c) ASSERT_NEAR(frame[3 * p + size_t(c)], medians[2 - c], 1.0) << p << c;
    click(Frames::id_ok);
    ASSERT_TRUE(gone());
    dialog = nullptr;
  }
}

TEST_F(Calibration_Frames_Test, MasterArithmetic) {
  std::vector<double> factors;
  // The median is sorted[4 / 2] = 30, not the mean of the two middle values, so the factors are 30
  // / 10, 30 / 20, 30 / 30 and 30 / 40.
  const uint16_t four[] = {10, 20, 30, 40};
  ASSERT_TRUE(Calibration_Masters::flat_master(four, 4, 1, factors));
  EXPECT_EQ(factors, (std::vector<double>{3.0, 1.5, 1.0, 0.75}));
  // A single dead pixel does not spoil a flat: it gets the factor 1 instead of a division by zero.
  const uint8_t with_zero[] = {0, 5, 5, 5};
  ASSERT_TRUE(Calibration_Masters::flat_master(with_zero, 4, 1, factors));
  EXPECT_EQ(factors, (std::vector<double>{1.0, 1.0, 1.0, 1.0}));
  // Here sorted[2] is 0, so the master is refused, and the factors of the call before must not be
  // left in the list.
  const uint8_t black[] = {0, 0, 0, 9};
  EXPECT_FALSE(Calibration_Masters::flat_master(black, 4, 1, factors));
  EXPECT_TRUE(factors.empty());
  // Three pixels of three channels, with a median per channel: 2, 20 and 200. Entry 4 is the green
  // sample of the second pixel, 30, and so gets 20 / 30.
  const uint16_t rgb[] = {1, 10, 100, 3, 30, 300, 2, 20, 200};
  ASSERT_TRUE(Calibration_Masters::flat_master(rgb, 3, 3, factors));
  EXPECT_DOUBLE_EQ(factors[0], 2.0);
  EXPECT_DOUBLE_EQ(factors[4], 20.0 / 30.0);
  EXPECT_DOUBLE_EQ(factors[8], 1.0);
  // A dark is taken over as it is, only in wider numbers; the extreme values 0 and 65535 have to
  // survive.
  const uint16_t dark[] = {0, 65535, 7};
  EXPECT_EQ(Calibration_Masters::dark_master(dark, 3), (std::vector<uint32_t>{0, 65535, 7}));
}

// ---- The calibration menu ----

TEST_F(Calibration_Frames_Test, MenuChecksComeBeforeTheDialog) {
  Rig& rig = make_rig({.colour = true});
  // The opener goes through the seam; here the seam shows the real dialog.
  boxes.on_modal("UI__Calibration_Frames", [](const std::any& arguments) {
    // The cast needs the exact pointer type the opener put into the record; any other type throws
    // std::bad_any_cast.
    return std::any_cast<Calibration_Dialog_Request*>(arguments)->show();
  });
  Calibration_Menu_Request request;
  request.state = &rig.state;
  request.settings = &rig.settings;
  request.flags = &rig.flags;
  request.processor = rig.processor;
  request.engine = rig.engine.get();
  request.capture_dialog_open = true;
  // The opener returns false when it shows no dialog, and a message box tells the user why.
  EXPECT_FALSE(open_calibration_frames(request, 0, true));
  EXPECT_EQ(last_text(), "Please close the capture dialog before using this option");
  request.capture_dialog_open = false;
  request.dslr_exposure_in_progress = true;
  EXPECT_FALSE(open_calibration_frames(request, 0, true));
  EXPECT_EQ(last_text(), "Cannot invoke this option with a DSLR exposure currently in progress.");
  request.dslr_exposure_in_progress = false;

  // Raw output of a colour camera, a flipped stream answered No: capture only.
  rig.state.raw_bayer = true;
  rig.state.output_mode = 0;
  rig.state.flip_mode = 1;
  bool cleared = false;
  request.clear_flip = [&cleared] { cleared = true; };
  // The seam gives a scripted answer to the first message box that asks, here the raw-data text.
  // The flip question after it finds the script empty and gets the fallback, which is also No.
  boxes.script({Dialog_Answer::no});
  ASSERT_TRUE(open_calibration_frames(request, 0, true));
  const auto texts = boxes.requests();
  ASSERT_GE(texts.size(), 2u);
  // The raw-data text comes before the question about the flip, hence the last but one entry.
  EXPECT_EQ(texts[texts.size() - 2].text.rfind("Realtime Calibration is not supported when saving RAW data.", 0), 0u);
  EXPECT_EQ(texts.back().caption, "WARNING");
  EXPECT_FALSE(cleared);
  Frames* opened = nullptr;
  for (wxWindow* w : wxTopLevelWindows)
    if (auto* f = dynamic_cast<Frames*>(w)) opened = f;
  ASSERT_NE(opened, nullptr);
  dialog = opened;  // the scripted seam does not run the modal loop: the test closes it
  EXPECT_FALSE(dialog->load_radio()->IsEnabled());
  EXPECT_TRUE(dialog->capture_panel()->IsShown());
  close_dialog();

  // Yes returns the stream to its own orientation.
  rig.state.raw_bayer = false;
  // With raw_bayer off there is no raw-data text in front, so this Yes reaches the flip question.
  boxes.script({Dialog_Answer::yes});
  ASSERT_TRUE(open_calibration_frames(request, 1, true));
  EXPECT_TRUE(cleared);
  for (wxWindow* w : wxTopLevelWindows)
    if (auto* f = dynamic_cast<Frames*>(w)) dialog = f;
  EXPECT_TRUE(dialog->load_radio()->IsEnabled());
  close_dialog();

  // The engine is checked before anything is shown, since the dialog works on it.
  request.engine = nullptr;
  EXPECT_FALSE(open_calibration_frames(request, 1, true)) << "no running engine: nothing opens";
}

}  // namespace
