// Choosing a camera, a format and a resolution in the connection dialog: each family's kind,
// monitor class and extra step, the lists and texts the dialog shows, and its error boxes.

#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include "Connection_Rig.h"
#include "app/Settings_File.h"
#include "camera/Cam_Processor.h"

namespace connection_test {
namespace {

using Lines = std::vector<std::string>;

class Selection : public Connection_Test {};

// usb3 changes the expectation only for family 4, which has a case for each answer. Families can
// share a kind: 13, 14 and 15 all report 9.
struct Family_Case {
  int family;
  bool usb3;
  int kind;
  int monitor_class;
  bool monitor_ticked;  // the caller's switch is on; classes 3 to 5 untick the box
};

class Family_Table : public Connection_Test, public ::testing::WithParamInterface<Family_Case> {};

// Checks what the dialog has published while it is still open. The webcam is added as a second
// camera so that the return to class 2 can be checked afterwards.
TEST_P(Family_Table, KindAndMonitorClassOfEachFamily) {
  const Family_Case c = GetParam();
  family(c.family, {"Cam"}).usb3 = c.usb3;
  if (c.family != 2) family(2, {"Webcam"});
  run([&](UI__Camera_Connection& d) {
    if (c.family == 1) toggle_libuvc(d, false);
    const int line = c.family == 2 ? 0 : 1;
    choose_camera(d, line);
    ASSERT_NE(outcome.processor, nullptr);
    EXPECT_EQ(outcome.processor, d.processor_slot(static_cast<Camera_Family>(c.family)));
    EXPECT_EQ(outcome.processor->get_camera_kind(), c.kind);
    EXPECT_EQ(outcome.monitor_class, c.monitor_class);
    EXPECT_EQ(d.monitor_control()->GetValue(), c.monitor_ticked);
    EXPECT_EQ(d.sdk_control()->GetValue(), "Scripted SDK " + std::to_string(c.family));
    EXPECT_EQ(status_lines(d), Lines{"Camera: Cam"});
    EXPECT_EQ(d.selected_position(), line);
    // Another camera starts again from class 2.
    if (c.family != 2) {
      choose_camera(d, 0);
      EXPECT_EQ(outcome.monitor_class, 2);
      EXPECT_TRUE(d.monitor_control()->GetValue());
    }
  });
}

INSTANTIATE_TEST_SUITE_P(
    Families, Family_Table,
    ::testing::Values(Family_Case{1, true, 0, 4, false}, Family_Case{2, true, 0, 2, true},
                      Family_Case{4, true, 1, 2, true}, Family_Case{4, false, 1, 4, false},
                      Family_Case{5, true, 2, 2, true}, Family_Case{6, true, 3, 3, false},
                      Family_Case{7, true, 3, 3, false}, Family_Case{8, true, 4, 3, false},
                      Family_Case{9, true, 5, 2, true}, Family_Case{11, true, 7, 2, true},
                      Family_Case{12, true, 8, 2, true}, Family_Case{13, true, 9, 4, false},
                      Family_Case{14, true, 9, 4, false}, Family_Case{15, true, 9, 4, false}));

TEST_F(Selection, KtrUsbAnswerIsReadFromTheCameraJustOpened) {
  // The answer belongs to the open camera: opening the second one makes it a USB2 camera.
  Camera_Script& ktr = family(4, {"USB3 cam", "USB2 cam"});
  // The script is changed between selections and is_usb3_camera() reads it at each call. The
  // classes 2, 4, 2 show that the answer is asked for anew and not kept from the first opening.
  run([&](UI__Camera_Connection& d) {
    ktr.usb3 = true;
    choose_camera(d, 0);
    EXPECT_EQ(outcome.monitor_class, 2);
    ktr.usb3 = false;
    choose_camera(d, 1);
    EXPECT_EQ(outcome.monitor_class, 4);
    ktr.usb3 = true;
    choose_camera(d, 0);
    EXPECT_EQ(outcome.monitor_class, 2);
  });
}

// The HVX selections need not follow each other: HVX, webcam, HVX gives no box after the first two
// steps and one after the third.
TEST_F(Selection, HvxWarningAtTheSecondHvxSelection) {
  family(5, {"HVX-1"});
  family(2, {"Webcam"});
  run([&](UI__Camera_Connection& d) {
    choose_camera(d, 1);
    choose_camera(d, 0);
    EXPECT_TRUE(boxes("Warning").empty());
    choose_camera(d, 1);
    const std::vector<Dialog_Request> warnings = boxes("Warning");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].icon, Dialog_Icon::exclamation);
    // rfind with start 0 can match only at the beginning, so a result of 0 means the text starts
    // with this phrase.
    EXPECT_EQ(warnings[0].text.rfind("You have selected a HVX camera twice.\n\n", 0), 0u);
  });
}

TEST_F(Selection, MoraneSensorQuestionBeforeEveryOpenWithItsAnswerPassedOn) {
  Camera_Script& skyloom = family(6, {"Sky"});
  Camera_Script& helion = family(7, {"Hel"});
  // One answer for each selection. The third, 0, goes to the family that first got 2, which shows
  // that the earlier answer is not reused.
  seam->script_sensor_types({2, 1, 0});
  run([&](UI__Camera_Connection& d) {
    choose_camera(d, 0);
    EXPECT_EQ(skyloom.colour_mode, 2);
    choose_camera(d, 1);
    EXPECT_EQ(helion.colour_mode, 1);
    choose_camera(d, 0);
    EXPECT_EQ(skyloom.colour_mode, 0);
  });
  const std::vector<Scripted_Request> all = seam->all_requests();
  ASSERT_EQ(seam->requests_of("sensor").size(), 3u);
  EXPECT_EQ(seam->requests_of("sensor")[0].request.caption, "Information");
  EXPECT_EQ(seam->requests_of("sensor")[0].request.text.rfind(
                "It is not always possible to accurately determine if some Morane cameras", 0),
            0u);
  // Asked, and passed on, before the camera opened.
  ASSERT_GE(journal.size(), 2u);
  EXPECT_EQ(journal[0], "colour 6 2");
  EXPECT_EQ(journal[1], "open 6 0");
}

TEST_F(Selection, DslrAndPiCamNoticesAreOnceOnlyNotices) {
  family(8, {"Camera X"});
  family(12, {"Pi"});
  // The first answer ticks the DSLR notice away, so its second selection shows nothing; the PiCam
  // notice is left unticked and comes twice. Four selections therefore give three notices.
  seam->script_notices({true, false});
  run([&](UI__Camera_Connection& d) {
    choose_camera(d, 0);  // DSLR: "Don't show again" ticked
    choose_camera(d, 0);
    choose_camera(d, 1);  // PiCam: unticked
    choose_camera(d, 1);
  });
  const std::vector<Scripted_Request> shown = notices();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].request.text.rfind("In order to have maximum control of DSLR cameras", 0), 0u);
  EXPECT_EQ(shown[0].type, 1);
  EXPECT_EQ(shown[0].request.caption, "Information");
  EXPECT_EQ(shown[1].request.text.rfind("Support for the PiCamera is experimental", 0), 0u);
  EXPECT_EQ(shown[2].request.text, shown[1].request.text);
  // The index belongs to the notice, not to the family: the notice of family 8 clears flag 10.
  EXPECT_FALSE(notice_flags[10]);
  EXPECT_TRUE(notice_flags[12]);
}

TEST_F(Selection, FormatsAndResolutionsAreListedWithTheirStatusLines) {
  Camera_Script& dslr = family(8, {"Camera X"});
  dslr.formats = {{"Camera RAW", "Camera RAW"}, {"JPEG", "JPEG"}};
  dslr.sizes = {{640, 480}, {6000, 4000}};
  Camera_Script& webcam = family(2, {"Webcam"});
  webcam.formats = {{"Uncompressed", "YUYV"}, {"Compressed", "MJPG"}};
  webcam.sizes = {{640, 480}, {320, 240}};
  webcam.rate = 30;
  run([&](UI__Camera_Connection& d) {
    choose_camera(d, 1);
    EXPECT_EQ(items(d.format_control()), (Lines{"Camera RAW", "JPEG"}));
    EXPECT_EQ(d.format_control()->GetSelection(), wxNOT_FOUND);
    choose_format(d, 1);
    // For the DSLR the first size, 640 x 480 here, is listed as Camera Native and the second keeps
    // its numbers. The webcam below lists 640 x 480 as it is.
    EXPECT_EQ(items(d.resolution_control()), (Lines{"Camera Native", "6000 x 4000"}));
    EXPECT_EQ(status_lines(d), (Lines{"Camera: Camera X", "Stream: JPEG"}));
    EXPECT_EQ(outcome.processor->get_pixel_format_name(), "JPEG");
    choose_resolution(d, 0);
    // Choosing a resolution rewrites the lines with aligned colons and adds the rate, so the texts
    // differ from those after the format choice.
    EXPECT_EQ(status_lines(d), (Lines{"Camera : Camera X", "Stream : JPEG", "FPS    : N/A fps"}));

    choose_camera(d, 0);
    EXPECT_FALSE(d.connect_control()->IsEnabled());
    choose_format(d, 0);
    EXPECT_EQ(items(d.resolution_control()), (Lines{"640 x 480", "320 x 240"}));
    choose_resolution(d, 1);
    EXPECT_EQ(webcam.frame_sizes.back(), (std::pair<uint16_t, uint16_t>{320, 240}));
    // Stream shows the compression half of the scripted pair, not the name YUYV.
    EXPECT_EQ(status_lines(d), (Lines{"Camera : Webcam", "Stream : Uncompressed", "FPS    : 30 fps"}));
    EXPECT_TRUE(d.connect_control()->IsEnabled());
    EXPECT_EQ(d.chosen_resolution(), 1);
    choose_format(d, 1);
    EXPECT_FALSE(d.connect_control()->IsEnabled());
    EXPECT_EQ(d.chosen_format(), 1);
  });
}

TEST_F(Selection, CustomResolutionForKtrHvxAndZeltekKindsOnly) {
  for (int code : {2, 4, 5, 9, 13}) family(code, {"Cam " + std::to_string(code)});
  run([&](UI__Camera_Connection& d) {
    const std::vector<std::pair<int, bool>> expected = {
        {0, false}, {1, true}, {2, true}, {3, false}, {4, true}};
    for (const auto& [line, custom] : expected) {
      choose_camera(d, line);
      choose_format(d, 0);
      const Lines got = items(d.resolution_control());
      EXPECT_EQ(got.back() == "Custom Resolution", custom) << camera_lines(d)[line];
      EXPECT_EQ(got.size(), custom ? 3u : 2u);
    }
  });
}

TEST_F(Selection, CustomResolutionDialogGivesTheSizeOrDisablesConnect) {
  Camera_Script& ktr = family(4, {"K0"});
  int calls = 0;
  bool cancel_next = false;
  // Plays the size dialog and answers through the pointers in the request. The any has to hold
  // exactly this pointer type, or any_cast throws.
  seam->on_modal("UI__CustomResolution", [&](const std::any& arguments) {
    ++calls;
    auto* request = std::any_cast<Custom_Resolution_Request*>(arguments);
    EXPECT_EQ(request->title, "Custom Resolution");
    EXPECT_EQ(request->processor, outcome.processor);
    if (cancel_next) {
      *request->cancelled = true;
      return 1;
    }
    *request->width = 800;
    *request->height = 600;
    *request->cancelled = false;
    return 0;
  });
  run([&](UI__Camera_Connection& d) {
    choose_camera(d, 0);
    choose_format(d, 0);
    choose_resolution(d, 2);
    EXPECT_EQ(ktr.frame_sizes.back(), (std::pair<uint16_t, uint16_t>{800, 600}));
    EXPECT_TRUE(d.connect_control()->IsEnabled());
    EXPECT_EQ(d.chosen_resolution(), 2);
    cancel_next = true;
    // Choosing the same line again asks again. The earlier 800 x 600 does not keep Connect enabled
    // once the question is cancelled.
    choose_resolution(d, 2);
    EXPECT_FALSE(d.connect_control()->IsEnabled());
  });
  EXPECT_EQ(calls, 2);
}

TEST_F(Selection, Rgb24NoticeExceptForZeltekKindAndAfterPiCam) {
  Camera_Script& ktr = family(4, {"K0"});
  ktr.formats = {{"Uncompressed", "RGB24 (8-bit)"}, {"Uncompressed", "RAW8"}};
  Camera_Script& zel = family(14, {"Z0"});
  zel.formats = ktr.formats;
  Camera_Script& pi = family(12, {"Pi"});
  pi.formats = ktr.formats;
  // Two answers are enough, because PiCam is not selected in this run and so its own notice does
  // not come up.
  seam->script_notices({false, true});
  run([&](UI__Camera_Connection& d) {
    // Lines: KTR, PiCam, Zelcam.
    choose_camera(d, 0);
    choose_format(d, 1);  // RAW8: nothing
    choose_format(d, 0);  // notice, left to show again
    choose_camera(d, 2);
    choose_format(d, 0);  // kind 9: nothing
    choose_camera(d, 0);
    choose_format(d, 0);  // notice, "Don't show again" ticked
    choose_format(d, 0);  // nothing any more
  });
  std::vector<Scripted_Request> rgb;
  for (const Scripted_Request& r : notices())
    if (r.request.text.rfind("RGB24 should never be used for deep sky imaging.", 0) == 0)
      rgb.push_back(r);
  // RGB24 is chosen four times: shown, skipped for kind 9, shown and ticked, then suppressed by
  // flag 7.
  EXPECT_EQ(rgb.size(), 2u);
  EXPECT_FALSE(notice_flags[7]);

  // After a PiCam selection the notice is not shown at all.
  notice_flags.fill(true);
  // Drops the requests of the first run. Resetting first destroys the old seam before the new one
  // is built; assignment alone would build the new one first.
  seam.reset();
  seam = std::make_unique<Scripted_Dialogs>();
  run([&](UI__Camera_Connection& d) {
    choose_camera(d, 1);
    // The flags are all true again, so a ticked flag from the first run cannot be what keeps the
    // RGB24 notice away here.
    choose_camera(d, 0);
    choose_format(d, 0);
  });
  for (const Scripted_Request& r : notices())
    EXPECT_NE(r.request.text.rfind("RGB24", 0), 0u) << r.request.text;
}

TEST_F(Selection, RateTexts) {
  struct Case {
    int family;
    int32_t rate;
    const char* text;
  };
  // The same rate reads differently by family: -1 is Undefined for 2 and N/A for 6, and 25 is N/A
  // for 8. A rate of 0 is shown as a number.
  const std::vector<Case> cases = {{2, -1, "Undefined"},   {2, 9999, "Unknown fps"},
                                   {2, 25, "25 fps"},      {6, -1, "N/A fps"},
                                   {6, 12, "12 fps"},      {8, 25, "N/A fps"},
                                   {4, 65535, "Undefined"}, {4, 0, "0 fps"}};
  for (const Case& c : cases) {
    scripts = {};
    family(c.family, {"Cam"}).rate = c.rate;
    run([&](UI__Camera_Connection& d) {
      choose_all(d, 0);
      EXPECT_EQ(status_lines(d).back(), std::string("FPS    : ") + c.text)
          << c.family << " " << c.rate;
    });
  }
}

TEST_F(Selection, ConnectionErrorBoxWithItsTwoSeparators) {
  family(2, {"Webcam"}).open_error = "Unable to open the device";
  family(8, {"Camera X"}).open_error = "No DSLR cameras found";
  // This failure comes later than the other two: the resolutions are built when a format is
  // chosen, so the camera opens first.
  family(9, {"Vantor X"}).resolutions_error = "Mode refused";
  run([&](UI__Camera_Connection& d) {
    choose_camera(d, 0);
    EXPECT_FALSE(d.connect_control()->IsEnabled());
    // After a failed open the mode lists are still freed, and that is the last call in the
    // journal.
    EXPECT_EQ(journal.back(), "free 2");
    choose_camera(d, 1);
    choose_camera(d, 2);
    choose_format(d, 0);
  });
  const std::vector<Dialog_Request> shown = boxes("Connection Error");
  ASSERT_EQ(shown.size(), 3u);
  const std::string long_separator =
      "\n\nPlease check the camera connection and then restart the software. The specific "
      "error message is detailed below.\n\n";
  EXPECT_EQ(shown[0].text, "Camera Initialisation Error" + long_separator + "Unable to open the device");
  EXPECT_EQ(shown[0].icon, Dialog_Icon::error);
  // This message follows a plain blank line instead of the long advice.
  EXPECT_EQ(shown[1].text, "Camera Initialisation Error\n\nNo DSLR cameras found");
  EXPECT_EQ(shown[2].text, "Unable to initialise selected camera." + long_separator + "Mode refused");
}

TEST_F(Selection, MonitorBoxFollowsTheConnectionMonitorNotice) {
  family(6, {"Sky"});
  family(13, {"Cen"});
  // The answers go in order: ok to the class 3 box, then yes and no to the two questions for class
  // 4.
  seam->script({Dialog_Answer::ok, Dialog_Answer::yes, Dialog_Answer::no});
  run([&](UI__Camera_Connection& d) {
    choose_camera(d, 0);  // class 3
    toggle_monitor(d, true);
    EXPECT_FALSE(d.monitor_control()->GetValue());
    choose_camera(d, 1);  // class 4: asked, Yes
    toggle_monitor(d, true);
    EXPECT_TRUE(d.monitor_control()->GetValue());
    toggle_monitor(d, false);  // unticking asks nothing
    toggle_monitor(d, true);   // No
    EXPECT_FALSE(d.monitor_control()->GetValue());
  });
  // The sensor question for family 6 has the same caption, but the count of 3 shows that boxes()
  // does not return it.
  const std::vector<Dialog_Request> shown = boxes("Information");
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].text, "The connection monitor is not supported for this class of camera.");
  EXPECT_EQ(shown[1].buttons, Dialog_Buttons::yes_no);
}

}  // namespace
}  // namespace connection_test
