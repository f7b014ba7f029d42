// Connect and cancel in the connection dialog: what the caller is handed, which processors
// are destroyed and when, the notices of the chosen family, the DSLR output-format dialog,
// and the failures that keep the dialog open.

#include <algorithm>
#include <any>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>

#include "Connection_Rig.h"
#include "app/Settings_File.h"
#include "camera/Cam_Processor.h"

namespace connection_test {
namespace {

using Lines = std::vector<std::string>;

// Works out the fate of the processors from the journal, where each destruction is a line
// "destroy" with the family code. This still works when the objects themselves are gone.
class Handover : public Connection_Test {
 protected:
  int destroyed(int code) const {
    return static_cast<int>(std::count(journal.begin(), journal.end(), "destroy " + std::to_string(code)));
  }
  std::vector<std::string> destroy_order() const {
    std::vector<std::string> order;
    for (const std::string& line : journal)
      if (line.rfind("destroy ", 0) == 0) order.push_back(line.substr(8));
    return order;
  }
};

TEST_F(Handover, ConnectCommitsTheChoicesAndHandsTheProcessorOver) {
  Camera_Script& webcam = family(2, {"Webcam"});
  webcam.formats = {{"Uncompressed", "YUYV"}, {"Compressed", "MJPG"}};
  family(4, {"K0"});
  family(9, {"V0"});
  outcome.monitor_enabled = true;
  Log_Capture log;
  run([&](UI__Camera_Connection& d) {
    choose_camera(d, 0);
    choose_format(d, 1);
    choose_resolution(d, 1);
    d.monitor_control()->SetValue(false);
    // ChangeValue sets the text without sending a text event, so the dialog has to read the field
    // when Connect is pressed.
    d.startup_delay_control()->ChangeValue("007");
    press_connect(d);
  });
  EXPECT_FALSE(outcome.cancelled);
  EXPECT_EQ(outcome.startup_delay, 7);
  EXPECT_FALSE(outcome.monitor_enabled);
  // From here the test owns the processor. The null check comes first because the following lines
  // use it.
  std::unique_ptr<Orvix::Cam_Processor> p = handed_over();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->get_camera_kind(), 0);
  EXPECT_EQ(p->get_format_selection(), 1);
  EXPECT_EQ(p->get_resolution_selection(), 1);
  EXPECT_EQ(p->get_camera_name(), "Webcam");
  // Every other processor was destroyed once, the chosen one not at all.
  EXPECT_EQ(destroyed(2), 0);
  EXPECT_EQ(destroyed(4), 1);
  EXPECT_EQ(destroyed(9), 1);
  EXPECT_NE(std::find(journal.begin(), journal.end(), "binning 2"), journal.end());
  const std::string text = log.take();
  EXPECT_NE(text.find("[CONENCT] Connect complete, destroying unneeded objects"), std::string::npos);
  EXPECT_NE(text.find("[CONENCT] Unneeded objects destroyed"), std::string::npos);
  p.reset();
  // The count goes from 0 to 1 with the reset, which shows that the dialog neither destroyed the
  // processor nor kept ownership of it.
  EXPECT_EQ(destroyed(2), 1);
}

// An empty field gives 0, leading zeros do not make the number octal, and a value beyond 32 bits
// stops at 2147483647 instead of wrapping.
TEST_F(Handover, StartupDelayIsReadAsTheCLibraryReadsANumber) {
  const std::vector<std::pair<const char*, int32_t>> cases = {
      {"", 0}, {"007", 7}, {"12", 12}, {"99999999999999", 2147483647}};
  for (const auto& [text, value] : cases) {
    scripts = {};
    family(2, {"Webcam"});
    outcome = {};
    // A start value that no case expects. Without it, the empty field's 0 could just be the
    // initial value left untouched.
    outcome.startup_delay = -5;
    run([&](UI__Camera_Connection& d) {
      choose_all(d, 0);
      d.startup_delay_control()->ChangeValue(text);
      press_connect(d);
    });
    EXPECT_EQ(outcome.startup_delay, value) << '"' << text << '"';
    // Takes the processor and drops it at once, so that it does not outlive its round of the loop.
    handed_over();
  }
}

TEST_F(Handover, TheDelayFieldTakesDigitsOnly) {
  family(2, {"Webcam"});
  run([&](UI__Camera_Connection& d) {
    wxTextCtrl* field = d.startup_delay_control();
    field->ChangeValue("");
    field->SetFocus();
    field->SetInsertionPointEnd();
    for (int key : {'1', 'a', '2', 'x'}) {
      wxKeyEvent event(wxEVT_CHAR);
      event.m_keyCode = key;
      event.m_uniChar = static_cast<wxChar>(key);
      event.SetEventObject(field);
      // The validator is asked directly. It reports an event as handled when it refuses the key
      // and lets it pass otherwise; the test then writes the character itself. Of 1, a, 2, x, the
      // field keeps "12".
      if (field->GetValidator()->ProcessEvent(event)) continue;  // refused by the validator
      field->WriteText(wxString(static_cast<wxChar>(key)));
    }
    EXPECT_EQ(field->GetValue(), "12");
  });
}

TEST_F(Handover, ConnectKeepsTheChosenFamilyWhateverTheDropDownShows) {
  family(2, {"Webcam"});
  family(4, {"K0"});
  run([&](UI__Camera_Connection& d) {
    choose_all(d, 0);
    // The drop-down moves to the KTR line without a choice event.
    d.camera_control()->SetSelection(1);
    press_connect(d);
  });
  std::unique_ptr<Orvix::Cam_Processor> p = handed_over();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->get_camera_name(), "Webcam");
  EXPECT_EQ(destroyed(2), 0);
  EXPECT_EQ(destroyed(4), 1);
  EXPECT_TRUE(boxes("Notice").empty());
  ASSERT_EQ(notices().size(), 1u);
  EXPECT_EQ(notices()[0].request.text.rfind("Due to problems with some UVC drivers", 0), 0u);
}

// Each case connects one camera and looks for its notice and the flag behind it. Where no notice
// is expected, the flag number is a filler and is not read.
TEST_F(Handover, NoticesOfTheChosenFamily) {
  struct Case {
    int family;
    std::string name;
    bool usb3;
    const char* notice;  // start of the notice, or null for none
    size_t flag;
  };
  // "DFx" at the start of a V4L2 name selects flag 3, while "DFK" gets the general UVC text with
  // flag 11. "DF" is shorter than the prefix, so the comparison must cope with short names. For
  // KTR it is the USB 3 answer that decides.
  const std::vector<Case> cases = {
      {2, "DFx 41AU02", true, "You are connecting to a Imaging Source DFK camera.", 3},
      {2, "DFK 41AU02", true, "Due to problems with some UVC drivers", 11},
      {1, "dfx camera", true, "Due to problems with some UVC drivers", 11},
      {2, "DF", true, "Due to problems with some UVC drivers", 11},
      {4, "K0", false, "You are connecting to a KTR USB2 camera.\n\nPlease take care", 1},
      {4, "K0", true, nullptr, 0},
      {5, "H0", true, "You are connecting to a HVX camera.\n\nPlease take care", 2},
      {9, "V0", true, nullptr, 0},
      {11, "B0", true, nullptr, 0},
      {14, "Z0", true, nullptr, 0},
  };
  for (const Case& c : cases) {
    scripts = {};
    family(c.family, {c.name}).usb3 = c.usb3;
    // The old seam is destroyed before the new one is built. Assigning directly would construct
    // the new one first and run the old destructor after it, with both alive in between.
    seam.reset();
    seam = std::make_unique<Scripted_Dialogs>();
    seam->script_notices({true});
    // A tick in one round clears its flag, so the flags are set again or a later case with the
    // same flag would show nothing.
    notice_flags.fill(true);
    run([&](UI__Camera_Connection& d) {
      // The UVC family is hidden at opening; without this, its camera would have no line to
      // choose.
      if (c.family == 1) toggle_libuvc(d, false);
      choose_all(d, 0);
      press_connect(d);
    });
    handed_over();
    std::vector<Scripted_Request> shown;
    for (const Scripted_Request& r : notices())
      if (r.request.caption == "Notice") shown.push_back(r);
    if (!c.notice) {
      EXPECT_TRUE(shown.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(shown.size(), 1u) << c.name;
    EXPECT_EQ(shown[0].request.text.rfind(c.notice, 0), 0u) << c.name << ": " << shown[0].request.text;
    EXPECT_EQ(shown[0].type, 1);
    EXPECT_FALSE(notice_flags[c.flag]) << c.name;  // "Don't show again" was ticked
  }
}

// The flags are not reset between rounds. The ticks false, false and true show three notices; the
// third clears flag 1, so the fourth connection is silent.
TEST_F(Handover, AKtrUsb2NoticeIsShownAtEveryConnectionUntilDontShowAgain) {
  for (bool tick : {false, false, true, false}) {
    scripts = {};
    family(4, {"K0"}).usb3 = false;
    seam->script_notices({tick});
    run([&](UI__Camera_Connection& d) {
      choose_all(d, 0);
      press_connect(d);
    });
    handed_over();
  }
  EXPECT_EQ(notices().size(), 3u);
  EXPECT_FALSE(notice_flags[1]);
}

TEST_F(Handover, DslrOutputFormatDialogCancelKeepsTheDialogOpenAndASecondConnectCompletes) {
  Camera_Script& dslr = family(8, {"Camera X"});
  dslr.formats = {{"Camera RAW", "Camera RAW"}, {"JPEG", "JPEG"}, {"Other", "Other"}};
  family(2, {"Webcam"});
  std::vector<std::string> formats;
  // The answers are used one per Connect. 7 is a marker of this test that makes the handler throw;
  // it is not a value the dialog returns.
  std::vector<int> answers = {1, 7, 0};  // cancel, a failure, apply
  size_t asked = 0;
  seam->on_modal("UI__DSLR_Output_Formats", [&](const std::any& arguments) -> int {
    // The cast throws if the argument is not a pointer to this request type, so a change to what
    // the dialog passes shows up here.
    auto* request = std::any_cast<Dslr_Output_Request*>(arguments);
    EXPECT_EQ(*request->processor, outcome.processor);
    formats.push_back(request->format);
    const int answer = answers.at(asked++);
    if (answer == 7) throw std::runtime_error("capture target refused");
    return answer;
  });
  bool still_open_after_cancel = false;
  run([&](UI__Camera_Connection& d) {
    choose_camera(d, 1);
    choose_format(d, 1);
    choose_resolution(d, 0);
    d.startup_delay_control()->ChangeValue("3");
    // Set beforehand to show that Connect clears it, even when the format dialog is then
    // cancelled.
    outcome.cancelled = true;
    press_connect(d);  // cancelled
    still_open_after_cancel = d.IsModal();
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_EQ(outcome.startup_delay, 3);
    EXPECT_EQ(destroyed(2), 1);  // the other families are already gone
    EXPECT_EQ(d.processor_slot(2), nullptr);
    // A refresh with emptied slots must still work, listing just the family that survived.
    open_dropdown(d);
    EXPECT_EQ(camera_lines(d), Lines{"Camera X ( DSLR )"});
    choose_camera(d, 0);
    choose_format(d, 2);
    choose_resolution(d, 0);
    press_connect(d);  // fails
    EXPECT_TRUE(d.IsModal());
    // After the failure the camera is still chosen, so format and resolution can be picked again
    // without selecting it anew.
    choose_format(d, 0);
    choose_resolution(d, 0);
    press_connect(d);  // applied
  });
  EXPECT_TRUE(still_open_after_cancel);
  // "JPEG" is passed on as it is. "Other" and "Camera RAW" both arrive as "RAW".
  EXPECT_EQ(formats, (Lines{"JPEG", "RAW", "RAW"}));
  const std::vector<Dialog_Request> errors = boxes("Error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text, "Camera Connection Error.\n\ncapture target refused");
  EXPECT_EQ(errors[0].icon, Dialog_Icon::exclamation);
  std::unique_ptr<Orvix::Cam_Processor> p = handed_over();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->get_camera_kind(), 4);
  EXPECT_EQ(p->get_format_selection(), 0);
  EXPECT_FALSE(outcome.cancelled);
  // The chosen processor has lived through a cancel and a failure. Destroying it on either path
  // would leave the later Connect without a camera.
  EXPECT_EQ(destroyed(8), 0);
}

TEST_F(Handover, AProcessorFailureInConnectShowsTheBoxAndASecondConnectCompletes) {
  Camera_Script& webcam = family(2, {"Webcam"});
  webcam.binning_error = "Binning query failed";
  family(4, {"K0"});
  run([&](UI__Camera_Connection& d) {
    choose_all(d, 0);
    press_connect(d);
    EXPECT_TRUE(d.IsModal());
    webcam.binning_error.clear();
    // The choices survive the failed attempt, so pressing Connect again is enough once the fault
    // is cleared.
    press_connect(d);
  });
  const std::vector<Dialog_Request> shown = boxes("Connection Error");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text.rfind("Camera Connection Error\n\nPlease check the camera connection", 0), 0u);
  EXPECT_NE(shown[0].text.find("Binning query failed"), std::string::npos);
  EXPECT_NE(handed_over(), nullptr);
  EXPECT_FALSE(outcome.cancelled);
  // Connect ran twice but the unused family was destroyed once, so the cleanup must tolerate slots
  // that are already empty.
  EXPECT_EQ(destroyed(4), 1);
}

// Both ways out must leave the caller with no processor and the same order of destruction. The
// order is not purely numeric: family 7 goes after 9 and before 11.
TEST_F(Handover, CancelAndTheCloseBoxDestroyEveryProcessorInOrder) {
  for (bool close_box : {false, true}) {
    scripts = {};
    // The journal is shared by both rounds, and old lines would double the order read below.
    journal.clear();
    for (int code : {1, 2, 4, 5, 6, 7, 8, 9, 11, 13, 14, 15}) family(code, {"Cam"});
    outcome = {};
    Log_Capture log;
    run([&](UI__Camera_Connection& d) {
      choose_all(d, 0);
      if (close_box)
        d.Close();
      else
        press_cancel(d);
    });
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(outcome.processor, nullptr);
    EXPECT_EQ(destroy_order(),
              (Lines{"1", "2", "4", "5", "6", "8", "9", "7", "11", "13", "14", "15"}));
    EXPECT_NE(log.take().find("[CONNECT] UI Cancelled, all objects destroyed"), std::string::npos);
  }
}

}  // namespace
}  // namespace connection_test
