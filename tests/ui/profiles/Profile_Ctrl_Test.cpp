// The profile controller: storing a camera's values, validating a profile against the
// connected camera, and applying it through the camera, the widgets, the shared state and
// the main window.

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <array>
#include <functional>
#include <memory>

#include "Profile_Test_Support.h"
#include "support/Log_Capture.h"
#include "support/Scripted_Dialogs.h"
#include "support/Thrown_Text.h"

using namespace profile_test;

namespace {

// A connected camera with every control on offer and a state worth storing.
class Ctrl_Fixture : public ::testing::Test {
 protected:
  // The camera values run from 51 to 61 with the gain at 150, so a value stored under the wrong
  // control shows up in the read-back.
  void SetUp() override {
    host.camera = &camera;
    host.path = fresh_store_path("ctrl");
    // Control 41, the flip, is not in this list, yet later tests expect it stored as supported:
    // its support does not depend on this table.
    for (int id : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 37, 40, 43, 45, 46, 47})
      host.supported[id] = 1;
    // Controls 4 to 15 run from 0 to 300. Both limits are stored with each camera value, and they
    // also set the percentages: a gain of 150 shows as 50 %.
    for (int id = 4; id <= 15; ++id) host.ranges[id] = {0, 300, 100};
    Capture_State& s = host.state;
    s.exposure = 5000000;  // 5 s in microseconds
    s.gain = 150;
    s.gamma = 51;
    s.brightness = 52;
    s.contrast = 53;
    s.sharpness = 54;
    s.hue = 55;
    s.saturation = 56;
    s.wb_red = 57;
    s.wb_green = 58;
    s.wb_blue = 59;
    s.white_balance = 60;
    s.black_level = 61;
    s.usb_bandwidth = 80;
    s.usb_speed = 90;
    s.greyscale_transform = true;
    s.mapping_16bit = 1;
    s.flip_mode = 3;
    s.software_controls = true;
    s.sw_apply_to_saved = true;
    // The third decimal is lost on the way back: 1.234 is stored as about 123.4, read as 123 and
    // applied as 1.23.
    s.sw_gain = 1.234f;
    s.sw_gamma = 12;
    s.sw_brightness = 300;
    s.sw_contrast = 200;
    s.transform_16bit = 2;
    s.transform_coefficient = 12;
    s.brightness_16bit = 2.75;
    s.debayer_algorithm = 1025;
    s.output_mode = 2;
    s.bayer_pattern = 1;
    s.display_performance = 4;
    s.raw_bayer = true;
    camera.set_16bit_flag(true);
  }

  // Hands the controller the host's camera, support table and ranges as they stand at the call, so
  // a test changes those before asking for a controller. Each call gives a separate controller on
  // the same store file.
  std::unique_ptr<profile_ctrl> controller() {
    auto c = std::make_unique<profile_ctrl>(&host, host.path);
    c->set_camera_context(&host.state, &camera, host.supported, host.ranges, host.exposure_range,
                          host.percent);
    return c;
  }

  // Stores the fixture's camera into a new profile "Deep Sky".
  void store_profile() {
    // The name has to be in the store before its values can be updated. The temporary store is
    // closed at the end of this statement, and the true argument below skips the question that an
    // update otherwise asks.
    profiles_db(host.path).insert_profile("Deep Sky");
    controller()->update_profile_from_camera("Deep Sky", true);
  }

  Scripted_Dialogs boxes;
  Test_Camera camera;
  Recorder_Host host;
};

}  // namespace

TEST_F(Ctrl_Fixture, StoringFromTheCameraReadsBackEveryGroup) {
  // With this on, the group for id 45 below reads 1 while those for 46 and 47 read 0.
  host.state.auto_gain = true;
  store_profile();
  profiles_db db(host.path);
  std::vector<int64_t> exposure;
  db.read_exposure_values(exposure, "Deep Sky");
  EXPECT_EQ(exposure, (std::vector<int64_t>{5000000, 3, 1, 32, 2000000}));
  std::vector<int32_t> autos, cam, functions, software, preview;
  db.read_auto_values(autos, "Deep Sky");
  EXPECT_EQ(autos, (std::vector<int32_t>{0, 46, 1, 1, 45, 1, 0, 47, 1}));
  db.read_camera_values(cam, "Deep Sky");
  ASSERT_EQ(cam.size(), 60u);
  // gain, gamma, brightness, contrast, sharpness, saturation, hue, WB general, red, green,
  // blue, black level.
  const std::array<std::pair<int32_t, int32_t>, 12> order{{{150, 4}, {51, 5}, {52, 6}, {53, 7},
      {54, 8}, {56, 10}, {55, 9}, {60, 14}, {57, 11}, {58, 12}, {59, 13}, {61, 15}}};
  // Each group is five figures: value, control id, support flag, lower and upper limit. The groups
  // follow the store's order, not the id order: saturation, id 10, comes before hue, id 9, and
  // general white balance is group 7, starting at index 35.
  for (size_t g = 0; g < order.size(); ++g) {
    EXPECT_EQ(cam[g * 5], order[g].first) << g;
    EXPECT_EQ(cam[g * 5 + 1], order[g].second) << g;
    EXPECT_EQ(cam[g * 5 + 2], 1);
    EXPECT_EQ(cam[g * 5 + 3], 0);
    EXPECT_EQ(cam[g * 5 + 4], 300);
  }
  db.read_function_values(functions, "Deep Sky");
  // Eleven groups of value, id and support flag. The last one holds the brightness_16bit of 2.75
  // as the whole number 275.
  EXPECT_EQ(functions, (std::vector<int32_t>{1, 37, 1, 1, 40, 1, 80, 1, 1, 90, 2, 1, 1025, 999009, 1,
                                             2, 999010, 1, 1, 999011, 1, 3, 41, 1, 2, 999006, 1,
                                             12, 999007, 1, 275, 999008, 1}));
  db.read_software_control_values(software, "Deep Sky");
  // 1.234 x 100 keeps its fraction in the file and reads back whole.
  EXPECT_EQ(software, (std::vector<int32_t>{1, 999000, 1, 999001, 123, 999002, 12, 999003, 300,
                                            999004, 200, 999005}));
  // The raw text is compared only as far as the decimal point, because 1.234f is not exact in
  // binary and the digits after it are not fixed.
  EXPECT_EQ(Raw_Db(host.path).rows("SELECT SOFTWARE_CTRL_GAIN_VALUE FROM OVX_PROFILES_FUNCTIONS")[0][0]
                .substr(0, 4),
            "123.");
  db.read_preview_values(preview, "Deep Sky");
  EXPECT_EQ(preview, (std::vector<int32_t>{4, 999012}));
  std::string name, format;
  uint16_t w = 0, h = 0;
  // Looking up the lower-case name shows that profile names are matched without regard to case.
  db.read_primary_values(name, format, w, h, "deep sky");
  EXPECT_EQ(name, "Test Cam 1");
  EXPECT_EQ(format, "RAW8");
  EXPECT_EQ(w, 1920);
  EXPECT_EQ(h, 1080);
}

TEST_F(Ctrl_Fixture, SupportFlagsFollowTheCameraFormatAndBayerFlag) {
  // Between them the 16-bit flag and entry 43 clear the support of ids 999006 to 999011, and entry
  // 11 clears white balance red. They change before store_profile() because the flags are written
  // into the profile at that point.
  camera.set_16bit_flag(false);
  host.supported[43] = 0;
  host.supported[11] = 0;
  store_profile();
  std::vector<int32_t> functions, cam;
  profiles_db db(host.path);
  db.read_function_values(functions, "Deep Sky");
  ASSERT_EQ(functions.size(), 33u);
  // Function groups are three figures wide: for group 7, the flip, the id is at index 22 and the
  // flag at 23.
  for (size_t g = 0; g < 11; ++g) {
    const int32_t id = functions[g * 3 + 1], supt = functions[g * 3 + 2];
    if (id == 41) {
      EXPECT_EQ(supt, 1) << "flip is always offered";
    } else if (id >= 999006 && id <= 999011) {
      EXPECT_EQ(supt, 0) << id;
    }
  }
  db.read_camera_values(cam, "Deep Sky");
  EXPECT_EQ(cam[8 * 5 + 2], 0) << "white balance red not offered";
}

TEST_F(Ctrl_Fixture, UpdateAsksFirstAndNoKeepsTheProfile) {
  profiles_db(host.path).insert_profile("Deep Sky");
  boxes.script({Dialog_Answer::no});
  Log_Capture log;
  // The false argument makes the update ask first; a No ends it before any value is written.
  controller()->update_profile_from_camera("Deep Sky", false);
  EXPECT_NE(log.take().find("[PROFILES] Not applying values, user cancelled: Deep Sky"), std::string::npos);
  ASSERT_EQ(boxes.requests().size(), 1u);
  EXPECT_EQ(boxes.requests()[0].caption, "Update Profile");
  EXPECT_EQ(boxes.requests()[0].text,
            "This function will update the Deep Sky profile with camera values currently set. All old "
            "values will be lost.\n\nDo you want to continue?");
  std::vector<int32_t> cam;
  profiles_db(host.path).read_camera_values(cam, "Deep Sky");
  // The name exists but no values were stored for it, and reading such a profile gives an empty
  // list, not sixty zeros.
  EXPECT_TRUE(cam.empty());
}

TEST_F(Ctrl_Fixture, ValidationRefusesAnotherCameraFormatOrSizeWithItsText) {
  store_profile();
  // One configuration of the connected camera and what is expected for it. An empty text means
  // that only the log is searched, for the fragment given in log.
  struct Case {
    const char* name;
    const char* format;
    uint16_t width, height;
    std::string text, log;
  };
  // Each case differs from the stored Test Cam 1, RAW8, 1920x1080 in one field, so a failure
  // points to one check. Width and height have a case each.
  const Case cases[] = {
      {"Other Cam", "RAW8", 1920, 1080,
       "This profile is invalid and has NOT been applied. \n\nThis profile has been created for the Test Cam 1 "
       "and you are connected to Other Cam.\n\nThis configuration is invalid. Please select a valid profile "
       "or create a new one for the currently connected camera.",
       "[PROFILES] Invalid Profile: Profile is configured for Test Cam 1 camera but Other Cam is connected"},
      {"Test Cam 1", "RAW16", 1920, 1080,
       "This profile is valid for the connected camera but uses a different Pixel Format.\n\nThe Pixel "
       "Format supported by this profile is RAW8 but Orvix is configured for the RAW16 Pixel Format.\n\n"
       "Change the Pixel Format to RAW8 to use this profile.",
       "[PROFILES] Invalid Profile: Profile is configured for RAW8 pixel format but RAW16 is in use"},
      {"Test Cam 1", "RAW8", 1920, 1000,
       "This profile is valid for the connected camera but uses a different resolution.\n\nThe resolution "
       "supported by this profile is 1920x1080 but Orvix is configured for 1920x1000\n\nChange the "
       "Resolution to 1920x1080 to use this profile.",
       "[PROFILES] Invalid Profile: Profile is configured for 1920x1080  but 1920x1000 is in use"},
      {"Test Cam 1", "RAW8", 640, 1080, "", "but 640x1080 is in use"},
  };
  for (const auto& c : cases) {
    camera.set_name(c.name);
    camera.set_pixel_format_name(c.format);
    camera.set_size(c.width, c.height);
    Scripted_Dialogs local;
    Log_Capture log;
    // Turns on the escape codes in log lines: 1;35 is bold magenta and 0 resets it, both checked
    // below.
    colour_log = true;
    EXPECT_FALSE(controller()->validate_profile("Deep Sky"));
    const std::string text = log.take();
    ASSERT_EQ(local.requests().size(), 1u);
    EXPECT_EQ(local.requests()[0].caption, "Invalid Configuration");
    if (!c.text.empty()) {
      EXPECT_EQ(local.requests()[0].text, c.text);
      EXPECT_NE(text.find("\33[1;35m" + c.log + "\33[0m"), std::string::npos) << text;
    } else {
      EXPECT_NE(text.find(c.log), std::string::npos) << text;
    }
  }
  camera.set_name("Test Cam 1");
  camera.set_pixel_format_name("RAW8");
  camera.set_size(1920, 1080);
  Scripted_Dialogs local;
  EXPECT_TRUE(controller()->validate_profile("Deep Sky"));
  EXPECT_TRUE(local.requests().empty());
  // A profile never stored from a camera fails on the (empty) camera name.
  profiles_db(host.path).insert_profile("Blank");
  EXPECT_FALSE(controller()->validate_profile("Blank"));
}

namespace {

// The main window's twelve camera pairs, three function pairs and four software pairs, as
// real widgets.
struct Widgets {
  // The wide slider limits leave room for the values applied later, such as 300. The text "old"
  // marks a box that nothing has written to. The parent window owns the widgets; this struct keeps
  // plain pointers to them.
  explicit Widgets(wxWindow* parent) {
    for (size_t i = 0; i < 12; ++i) {
      camera_sliders[i] = new wxSlider(parent, wxID_ANY, 0, -1000, 100000);
      camera_boxes[i] = new wxTextCtrl(parent, wxID_ANY, "old");
    }
    for (size_t i = 0; i < 3; ++i) {
      function_sliders[i] = new wxSlider(parent, wxID_ANY, 0, -1000, 100000);
      function_boxes[i] = new wxTextCtrl(parent, wxID_ANY, "old");
    }
    for (size_t i = 0; i < 4; ++i) {
      software_sliders[i] = new wxSlider(parent, wxID_ANY, 0, -1000, 100000);
      software_boxes[i] = new wxTextCtrl(parent, wxID_ANY, "old");
    }
  }
  std::array<wxSlider*, 12> camera_sliders{};
  std::array<wxTextCtrl*, 12> camera_boxes{};
  std::array<wxSlider*, 3> function_sliders{};
  std::array<wxTextCtrl*, 3> function_boxes{};
  std::array<wxSlider*, 4> software_sliders{};
  std::array<wxTextCtrl*, 4> software_boxes{};
};

std::string text_of(wxTextCtrl* box) { return box->GetValue().utf8_string(); }

// Adds a real window to the controller fixture, so that values can be followed from the store into
// widgets, shared state and the recording host. The usual order is store_profile(),
// scramble_state(), then apply_all().
class Apply_Fixture : public Ctrl_Fixture {
 protected:
  void SetUp() override {
    // The display check comes first: a skip returns here with frame still null, which is why
    // TearDown tests it.
    if (!ensure_gui()) GTEST_SKIP() << "needs an X display";
    Ctrl_Fixture::SetUp();
    frame = new wxFrame(nullptr, wxID_ANY, "main");
    widgets = std::make_unique<Widgets>(frame);
  }
  void TearDown() override {
    if (frame) frame->Destroy();
    pump();
  }
  // Applies every group in the main window's order.
  std::string apply_all() {
    // The auto group goes first because the automatic modes decide whether gain, white balance and
    // exposure may be applied. The log text of all six steps is returned for searching.
    auto c = controller();
    Log_Capture log;
    c->apply_auto_values(&host, "Deep Sky");
    c->apply_camera_values(widgets->camera_sliders, widgets->camera_boxes, "Deep Sky");
    c->apply_function_values(&host, widgets->function_sliders, widgets->function_boxes, "Deep Sky");
    c->apply_software_control_values(&host, widgets->software_sliders, widgets->software_boxes, "Deep Sky");
    c->apply_preview_values(&host, "Deep Sky");
    c->apply_exposure_values(&host, "Deep Sky");
    return log.take();
  }
  // A state other than the stored one, so that every applied value shows.
  void scramble_state() {
    // -1 matches none of the stored values, so a field still at -1 was not applied. The auto
    // modes, software_controls and raw_bayer are left alone: they steer the walk and keep what the
    // test gave them.
    Capture_State& s = host.state;
    for (auto* f : {&s.gain, &s.gamma, &s.brightness, &s.contrast, &s.sharpness, &s.hue, &s.saturation,
                    &s.wb_red, &s.wb_green, &s.wb_blue, &s.white_balance, &s.black_level, &s.usb_bandwidth,
                    &s.usb_speed, &s.sw_gamma, &s.sw_brightness, &s.sw_contrast, &s.transform_16bit,
                    &s.transform_coefficient, &s.debayer_algorithm, &s.output_mode, &s.bayer_pattern,
                    &s.display_performance, &s.flip_mode, &s.mapping_16bit})
      f->store(-1);
    s.exposure = 1;
    s.sw_gain = 9.0f;
    s.brightness_16bit = 9.0;
    s.greyscale_transform = false;
    s.sw_apply_to_saved = false;
  }

  wxFrame* frame = nullptr;
  std::unique_ptr<Widgets> widgets;
};

// Searches the whole record, so it proves that the pair was sent at some time and says nothing of
// order or repeats.
bool applied(const Recorder_Host& host, int32_t id, int64_t value) {
  for (const auto& a : host.applied)
    if (a.first == id && a.second == value) return true;
  return false;
}
bool applied_id(const Recorder_Host& host, int32_t id) {
  for (const auto& a : host.applied)
    if (a.first == id) return true;
  return false;
}

}  // namespace

TEST_F(Apply_Fixture, EveryGroupReachesTheCameraWidgetsStateAndMainWindow) {
  store_profile();
  scramble_state();
  host.percent = true;
  const std::string log = apply_all();
  const Capture_State& s = host.state;
  EXPECT_EQ(s.gain.load(), 150);
  EXPECT_EQ(s.black_level.load(), 61);
  EXPECT_EQ(s.wb_red.load(), 57);
  EXPECT_EQ(s.usb_speed.load(), 90);
  EXPECT_EQ(s.usb_bandwidth.load(), 80);
  EXPECT_EQ(s.flip_mode.load(), 3);
  EXPECT_EQ(s.mapping_16bit.load(), 1);
  EXPECT_TRUE(s.greyscale_transform.load());
  EXPECT_EQ(s.transform_16bit.load(), 2);
  EXPECT_EQ(s.transform_coefficient.load(), 12);
  EXPECT_DOUBLE_EQ(s.brightness_16bit.load(), 2.75);
  EXPECT_EQ(s.debayer_algorithm.load(), 1025);
  EXPECT_EQ(s.output_mode.load(), 2);
  EXPECT_EQ(s.bayer_pattern.load(), 1);
  EXPECT_TRUE(s.sw_apply_to_saved.load());
  EXPECT_FLOAT_EQ(s.sw_gain.load(), 1.23f);
  EXPECT_EQ(s.sw_gamma.load(), 12);
  EXPECT_EQ(s.sw_brightness.load(), 300);
  EXPECT_EQ(s.display_performance.load(), 4);
  EXPECT_EQ(s.exposure.load(), 5000000);

  // Camera controls go to the family's ids; function and software values do not.
  EXPECT_EQ(camera.controls.size(), 14u);
  // The camera family has its own control numbers: the gain, 4 in the profile, goes out as 1004.
  EXPECT_EQ(camera.controls.front(), (std::pair<int32_t, int32_t>{1004, 150}));

  // Value boxes: percentages for the ranged controls, plain values for white balance and USB.
  EXPECT_EQ(text_of(widgets->camera_boxes[0]), "50 %");
  EXPECT_EQ(widgets->camera_sliders[0]->GetValue(), 150);
  // The widget arrays have their own order: red is at index 7 here but is group 8 in the store.
  EXPECT_EQ(text_of(widgets->camera_boxes[7]), "57") << "white balance red";
  EXPECT_EQ(text_of(widgets->function_boxes[0]), "90") << "USB speed";
  EXPECT_EQ(text_of(widgets->function_boxes[1]), "80") << "USB bandwidth";
  EXPECT_EQ(text_of(widgets->function_boxes[2]), "2.75");
  EXPECT_EQ(text_of(widgets->software_boxes[0]), "1.23");
  // Software gamma is shown divided by ten, so 12 gives 1.2. Brightness and contrast are shown as
  // the distance from 255: 300 gives 45 and 200 gives -55.
  EXPECT_EQ(text_of(widgets->software_boxes[1]), "1.2");
  EXPECT_EQ(text_of(widgets->software_boxes[2]), "45");
  EXPECT_EQ(text_of(widgets->software_boxes[3]), "-55");

  // The main window: choice positions converted, exposure in camera units.
  EXPECT_TRUE(applied(host, 37, 1));
  EXPECT_TRUE(applied(host, 40, 1));
  EXPECT_TRUE(applied(host, 41, 3));
  EXPECT_TRUE(applied(host, 999006, 2));
  EXPECT_TRUE(applied(host, 999007, 5)) << "multiplier 12 is the sixth entry";
  // The window receives 1 for the debayer algorithm and 0 for the output mode, while the state
  // checked above keeps the stored 1025 and 2.
  EXPECT_TRUE(applied(host, 999009, 1));
  EXPECT_TRUE(applied(host, 999010, 0));
  EXPECT_TRUE(applied(host, 999011, 1));
  EXPECT_TRUE(applied(host, 999000, 1));
  EXPECT_TRUE(applied(host, 999001, 1));
  EXPECT_TRUE(applied(host, 999012, 4));
  EXPECT_TRUE(applied(host, 3, 5000000));
  EXPECT_TRUE(applied(host, 45, 0));

  for (const char* line : {"[PROFILES] Applying auto values from profile: Deep Sky",
                           "[PROFILES] Finished applying camera values from profile: Deep Sky",
                           "[PROFILES] Applied profile value Gain = 150",
                           "[PROFILES] Applied profile value Software Control: Gain = 1.23",
                           "[PROFILES] Applied profile value 16-bit Coefficient = 2.75",
                           "[PROFILES] Applied profile value: Exposure = 5000 ms",
                           "[PROFILES] Finished applying exposure values from profile: Deep Sky",
                           "[PROFILES] Finished applying preview controls values from profile: Deep Sky"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(Apply_Fixture, AutoModesLockTheirControls) {
  // Set before storing, so the profile itself carries the three automatic modes as switched on.
  // scramble_state() does not reset them.
  host.state.auto_exposure = true;
  host.state.auto_gain = true;
  host.state.auto_white_balance = true;
  store_profile();
  scramble_state();
  const std::string log = apply_all();
  EXPECT_NE(log.find("[PROFILES] Not applying Exposure (auto is enabled)"), std::string::npos);
  EXPECT_NE(log.find("[PROFILES] Not applying Gain auto is enabled"), std::string::npos);
  for (const char* wb : {"WB: Red", "WB: Green", "WB: Blue", "WB: General"})
    EXPECT_NE(log.find(std::string("[PROFILES] Not applying ") + wb + " auto is enabled"), std::string::npos) << wb;
  EXPECT_EQ(host.state.gain.load(), -1);
  EXPECT_EQ(host.state.wb_blue.load(), -1);
  EXPECT_EQ(host.state.exposure.load(), 1);
  EXPECT_EQ(text_of(widgets->camera_boxes[0]), "old");
  EXPECT_FALSE(applied_id(host, 3));
  EXPECT_EQ(host.state.gamma.load(), 51) << "controls without an automatic mode still apply";
}

TEST_F(Apply_Fixture, UnsupportedControlsAreSkippedUnlessForced) {
  store_profile();
  scramble_state();
  // Taken away after the profile was stored with these controls marked as supported, so the skip
  // must come from the camera as it is now. The ids are gain, greyscale transform and USB
  // bandwidth.
  for (int id : {4, 37, 1}) host.supported[id] = 0;
  host.state.raw_bayer = false;  // a monochrome camera
  camera.set_16bit_flag(false);  // an 8-bit format
  const std::string log = apply_all();
  for (const char* label : {"Gain", "Greyscale Transform", "USB Bandwidth", "16-bit Transform",
                            "16-bit Brightness", "16-bit Coefficient", "Debayer Algorithm",
                            "Debayer Mode", "Debayer Pattern"})
    EXPECT_NE(log.find(std::string("[PROFILES] Not applying profile control: ") + label +
                       " (not supported in configuration)"),
              std::string::npos)
        << label;
  EXPECT_EQ(host.state.gain.load(), -1);
  EXPECT_EQ(host.state.transform_16bit.load(), -1);
  EXPECT_EQ(host.state.debayer_algorithm.load(), -1);
  EXPECT_FALSE(applied_id(host, 999009));
  EXPECT_EQ(host.state.flip_mode.load(), 3) << "flip is forced";
  EXPECT_EQ(host.state.display_performance.load(), 4) << "preview is forced";
}

TEST_F(Apply_Fixture, InactiveSoftwareControlsSkipTheRestOfTheirGroup) {
  host.state.software_controls = false;
  store_profile();
  scramble_state();
  host.state.software_controls = true;  // on now; the profile switches it off first
  const std::string log = apply_all();
  EXPECT_FALSE(host.state.software_controls.load());
  EXPECT_TRUE(applied(host, 999000, 0));
  for (const char* label : {"Software Control: Save", "Software Control: Gain", "Software Control: Gamma",
                            "Software Control: Brightness", "Software Control: Contrast"})
    EXPECT_NE(log.find(std::string("[PROFILES] Not applying profile control: ") + label +
                       " (software controls inactive)"),
              std::string::npos)
        << label;
  // 9.0 and -1 are the scrambled values: once the switch is applied as off, the later controls of
  // the group are passed over, not reset.
  EXPECT_FLOAT_EQ(host.state.sw_gain.load(), 9.0f);
  EXPECT_EQ(host.state.sw_gamma.load(), -1);
}

TEST_F(Apply_Fixture, AControlThatThrowsIsLoggedAndTheWalkGoesOn) {
  store_profile();
  scramble_state();
  // The two refusals use different numberings: 1005 is the camera's own number for gamma, 999006
  // the profile's id for the 16-bit transform.
  camera.refuse = 1005;    // gamma
  host.throw_on = 999006;  // the main window refuses the 16-bit transform
  Log_Capture log;
  colour_log = true;
  auto c = controller();
  c->apply_camera_values(widgets->camera_sliders, widgets->camera_boxes, "Deep Sky");
  c->apply_function_values(&host, widgets->function_sliders, widgets->function_boxes, "Deep Sky");
  const std::string text = log.take();
  // Bold red marks the error line. It holds the control's label, a blank line and the text of the
  // exception.
  EXPECT_NE(text.find("\33[1;31m[PROFILES] Error setting control Gamma\n\ncamera refused control\33[0m"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("[PROFILES] Error setting control 16-bit Transform\n\nwindow refused"), std::string::npos);
  // The camera is asked before widget and state are changed, so a refusal leaves both showing what
  // they showed before.
  EXPECT_EQ(host.state.gamma.load(), -1) << "widgets and state keep their values";
  EXPECT_EQ(text_of(widgets->camera_boxes[1]), "old");
  EXPECT_EQ(host.state.black_level.load(), 61) << "the controls after it still apply";
  EXPECT_EQ(host.state.transform_16bit.load(), -1);
  EXPECT_EQ(host.state.transform_coefficient.load(), 12);
}

TEST_F(Apply_Fixture, MissingWidgetsAndAnEmptyProfileApplyNothing) {
  store_profile();
  scramble_state();
  Log_Capture log;
  colour_log = true;
  auto c = controller();
  // One slider against twelve boxes: index 0, the gain, can be applied, while gamma at index 1 has
  // no slider and is logged as an internal error.
  std::array<wxSlider*, 1> one_slider{widgets->camera_sliders[0]};
  c->apply_camera_values(one_slider, widgets->camera_boxes, "Deep Sky");
  const std::string text = log.take();
  EXPECT_NE(text.find("\33[1;31m[PROFILES] Internal error setting control Gamma\33[0m"), std::string::npos);
  EXPECT_EQ(host.state.gain.load(), 150);
  // This profile has a name but no stored values, so there is nothing to walk through and both
  // calls must finish without throwing.
  profiles_db(host.path).insert_profile("Nothing");
  EXPECT_NO_THROW(c->apply_camera_values(widgets->camera_sliders, widgets->camera_boxes, "Nothing"));
  EXPECT_NO_THROW(c->apply_exposure_values(&host, "Nothing"));
}

TEST_F(Apply_Fixture, WithoutACameraNothingReadsItAndTheStoredProfileStays) {
  store_profile();
  // Reads each column of the three tables into one list, so a change to any value in them makes
  // the later comparison fail.
  auto rows = [this] {
    Raw_Db db(host.path);
    std::vector<std::vector<std::string>> all;
    for (const char* table : {"OVX_PROFILES_PRIMARY", "OVX_PROFILES_CAMERA", "OVX_PROFILES_FUNCTIONS"})
      for (auto& row : db.rows(std::string("SELECT * FROM ") + table)) all.push_back(row);
    return all;
  };
  const auto stored = rows();
  scramble_state();
  auto c = controller();
  // Only the camera pointer given to the controller is null; host.camera still points to the
  // fixture's camera.
  c->set_camera_context(&host.state, nullptr, host.supported, host.ranges, host.exposure_range, host.percent);
  struct Case {
    const char* what;
    std::function<void()> run;
    bool refused;  // thrown with the no-camera text; otherwise nothing leaves
  };
  const Case cases[] = {
      {"validate", [&] { c->validate_profile("Deep Sky"); }, true},
      {"update, asking", [&] { c->update_profile_from_camera("Deep Sky", false); }, true},
      {"update, new profile", [&] { c->update_profile_from_camera("Deep Sky", true); }, true},
      {"camera values", [&] { c->apply_camera_values(widgets->camera_sliders, widgets->camera_boxes, "Deep Sky"); }, false},
      {"function values", [&] { c->apply_function_values(&host, widgets->function_sliders, widgets->function_boxes, "Deep Sky"); }, false},
      {"exposure", [&] { c->apply_exposure_values(&host, "Deep Sky"); }, true},
  };
  Log_Capture log;
  for (const Case& k : cases) {
    // thrown_text() gives an empty text when nothing was thrown. Validation, update and exposure
    // throw to the caller; the camera and function walks catch the error for each control, log it
    // and go on.
    const std::string thrown = thrown_text(k.run);
    if (k.refused) {
      EXPECT_EQ(thrown.rfind("No camera is connected.", 0), 0u) << k.what << ": " << thrown;
    } else {
      EXPECT_EQ(thrown, "") << k.what;
    }
  }
  const std::string text = log.take();
  EXPECT_NE(text.find("[PROFILES] Error setting profile values: No camera is connected."), std::string::npos);
  EXPECT_NE(text.find("[PROFILES] Error setting control Gain\n\nNo camera is connected."), std::string::npos);
  EXPECT_NE(text.find("[PROFILES] Error setting control 16-bit Coefficient\n\nNo camera is connected."),
            std::string::npos);
  EXPECT_TRUE(boxes.requests().empty()) << "no question is put when there is nothing to store";
  EXPECT_EQ(rows(), stored) << "the stored profile is left as it was";
  // What needs the camera is left alone; the rest of the walk still applies.
  const Capture_State& s = host.state;
  EXPECT_EQ(s.gain.load(), -1);
  EXPECT_EQ(text_of(widgets->camera_boxes[0]), "old");
  EXPECT_EQ(s.usb_bandwidth.load(), -1);
  EXPECT_EQ(s.transform_16bit.load(), -1);
  EXPECT_DOUBLE_EQ(s.brightness_16bit.load(), 9.0);
  EXPECT_EQ(s.exposure.load(), 1);
  // The flip gets through without a camera, unlike the 16-bit and USB values above.
  EXPECT_EQ(s.flip_mode.load(), 3);
  EXPECT_FALSE(applied_id(host, 3)) << "the exposure reached no control";
}

TEST(Profile_Ctrl, ChoicePositionsAndAutoLocks) {
  // The last pair is a value outside the list: 5 has no entry and falls back to position 0, the
  // same as 1.
  const std::pair<int32_t, int32_t> multipliers[] = {{1, 0}, {2, 1}, {4, 2}, {6, 3}, {8, 4}, {12, 5},
                                                     {16, 6}, {24, 7}, {32, 8}, {64, 9}, {5, 0}};
  for (const auto& [value, position] : multipliers)
    EXPECT_EQ(profile_ctrl::value_to_choice_index(999007, value), position) << value;
  // This id has no conversion to a position here, so its value comes back unchanged.
  EXPECT_EQ(profile_ctrl::value_to_choice_index(999009, 1025), 1025);
  Recorder_Host host;
  host.path = fresh_store_path("locks");
  profile_ctrl c(&host, host.path);
  c.set_camera_context(&host.state, nullptr, host.supported, host.ranges, host.exposure_range, true);
  host.state.auto_white_balance = true;
  // With automatic white balance on, ids 11 to 14 are locked: the three colours and the general
  // value. The null camera shows that the answer does not need a connected camera.
  for (int id = 1; id <= 47; ++id) EXPECT_EQ(c.is_auto_locked(id), id >= 11 && id <= 14) << id;
}
