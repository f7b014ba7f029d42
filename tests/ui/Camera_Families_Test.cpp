// The program's family table, and the two requests of the dialog seam that stand in for the
// program's own message box (a notice with "Don't show again", the sensor-type question).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Dialog_Seam.h"
#include "camera/Cam_Processor.h"
#include "camera/brevant/brcam_Processor.h"
#include "camera/helion/helion_Processor.h"
#include "camera/ktr/ktr_Processor.h"
#include "camera/morane/moranecm_Processor.h"
#include "camera/placeholder/Placeholder_Processors.h"
#include "camera/vnt/vnt_Processor.h"
#include "sim/helion/Sim_Helion.h"
#include "support/Scripted_Dialogs.h"
#include "support/Test_Home.h"
#include "ui/Camera_Families.h"

namespace {

// The position of a row in the expected list is the family code, so the order of the rows matters
// as much as their contents. The monitor class is compared just for rows whose rule is fixed; the
// 2 in the other rows is not checked.
struct Expected_Row {
  const char* label;
  uint16_t kind;
  bool placeholder;
  bool made;
  Monitor_Rule rule;
  int32_t monitor_class;
};

// Rows are compared by code with a fresh standard table. Reordering the table fails here, because
// other code and tests address families by number, such as 2 for V4L2 and 4 for KTR.
TEST(Camera_Families, StandardTableRows) {
  const std::vector<Expected_Row> expected = {
      {"TIS", 0, true, true, Monitor_Rule::unchanged, 2},
      {"UVC", 0, false, true, Monitor_Rule::fixed, 4},
      {"V4L2", 0, false, true, Monitor_Rule::unchanged, 2},
      {"WinUVC", 0, true, true, Monitor_Rule::unchanged, 2},
      {"KTR", 1, false, true, Monitor_Rule::ktr_usb, 2},
      {"HVX", 2, false, true, Monitor_Rule::unchanged, 2},
      {"MORANE Skyloom", 3, false, true, Monitor_Rule::fixed, 3},
      {"MORANE Helion", 3, false, true, Monitor_Rule::fixed, 3},
      {"DSLR", 4, false, true, Monitor_Rule::fixed, 3},
      {"Vantor", 5, false, true, Monitor_Rule::unchanged, 2},
      {"Deprecated Driver", 5, true, false, Monitor_Rule::unchanged, 2},
      {"BrCam", 7, false, true, Monitor_Rule::unchanged, 2},
      {"PiCam", 8, true, true, Monitor_Rule::unchanged, 2},
      {"Cendra", 9, false, true, Monitor_Rule::fixed, 4},
      {"Zelcam", 9, false, true, Monitor_Rule::fixed, 4},
      {"Perilux Pro", 9, false, true, Monitor_Rule::fixed, 4},
  };
  const Camera_Family_Table t = standard_camera_families();
  for (size_t code = 0; code < t.size(); ++code) {
    const Camera_Family_Row& row = t[code];
    const Expected_Row& e = expected[code];
    // Adds the family code to the failure messages below, which would otherwise not say which row
    // went wrong.
    SCOPED_TRACE(code);
    EXPECT_EQ(row.label, e.label);
    EXPECT_EQ(row.camera_kind, e.kind);
    EXPECT_EQ(row.placeholder, e.placeholder);
    // The maker converts to bool, and an empty one reads false. That is the case for "Deprecated
    // Driver" at code 10, a slot that keeps its number but builds nothing.
    EXPECT_EQ(static_cast<bool>(row.make), e.made);
    // A family that is made and asked has both its counting and its naming.
    EXPECT_EQ(static_cast<bool>(row.count), e.made && !e.placeholder);
    // With TIS, made but a placeholder, this is true && false, so no naming is expected. KTR gives
    // true && true and needs it.
    EXPECT_EQ(static_cast<bool>(row.name), e.made && !e.placeholder);
    EXPECT_EQ(row.monitor_rule, e.rule);
    if (e.rule == Monitor_Rule::fixed) {
      EXPECT_EQ(row.monitor_class, e.monitor_class);
    }
  }
}

// Codes 0, 3 and 12 are made like the others but yield placeholder classes. The cast to the
// concrete class gives null for another type, so a swapped maker is caught even where the label is
// right.
TEST(Camera_Families, PlaceholderSlotsHoldTheirPlaceholderProcessors) {
  const Camera_Family_Table t = standard_camera_families();
  auto tis = t[0].make();
  auto winuvc = t[3].make();
  auto picam = t[12].make();
  EXPECT_NE(dynamic_cast<Orvix::tis_Processor*>(tis.get()), nullptr);
  EXPECT_NE(dynamic_cast<Orvix::winuvc_Processor*>(winuvc.get()), nullptr);
  EXPECT_NE(dynamic_cast<Orvix::piCam_Processor*>(picam.get()), nullptr);
  EXPECT_EQ(picam->get_sdk_version_text(), "Error");
  // The cast keeps the low 16 bits, so a signed -1 and an unsigned 65535 would both pass. The
  // comparison does not depend on the signedness of the returned type.
  EXPECT_EQ(static_cast<uint16_t>(picam->max_frame_rate()), 65535);
}

TEST(Camera_Families, VendorSlotsHoldTheirFamilyProcessors) {
  const Camera_Family_Table t = standard_camera_families();
  auto vantor = t[9].make();
  EXPECT_NE(dynamic_cast<Orvix::vnt_Processor*>(vantor.get()), nullptr);
  // A search from the end limited to position 0 can match only at the start, so this is a prefix
  // test; the version after the prefix may vary.
  EXPECT_EQ(vantor->get_sdk_version_text().rfind("Vantor SDK: ", 0), 0u);
  auto ktr = t[4].make();
  EXPECT_NE(dynamic_cast<Orvix::ktr_Processor*>(ktr.get()), nullptr);
  EXPECT_EQ(ktr->get_sdk_version_text(), "KTR SDK: 1.20.3");
  auto brevant = t[11].make();
  EXPECT_NE(dynamic_cast<Orvix::brcam_Processor*>(brevant.get()), nullptr);
  EXPECT_EQ(brevant->get_sdk_version_text(), "BRV");
  auto skyloom = t[6].make();
  EXPECT_NE(dynamic_cast<Orvix::moranecm_Processor*>(skyloom.get()), nullptr);
  EXPECT_EQ(skyloom->get_sdk_version_text(), "MORANE SDK: 1.32 (Skyloom)");
  EXPECT_TRUE(static_cast<bool>(t[6].set_colour_mode));
  // The row's function works on the processor passed in, not on one held by the table. After mode
  // 1 that same object has to report a format without colour.
  t[6].set_colour_mode(*skyloom, 1);
  EXPECT_FALSE(skyloom->is_colour_format());
  auto helion = t[7].make();
  EXPECT_NE(dynamic_cast<Orvix::helion_Processor*>(helion.get()), nullptr);
  // The stand-in library is linked, so loaded: its own version is named.
  EXPECT_EQ(helion->get_sdk_version_text(), std::string("MORANE SDK: ") + HelionVersion() + " (Helion)");
  EXPECT_TRUE(static_cast<bool>(t[7].set_colour_mode));
}

// Count and name take the general processor type, so nothing at compile time stops a caller from
// pairing a row with another family's object. Here a placeholder goes to V4L2's count (row 2) and
// to DSLR's name (row 8), and both must throw.
TEST(Camera_Families, ACountOfTheWrongClassIsAnErrorNotACallIntoIt) {
  const Camera_Family_Table t = standard_camera_families();
  Orvix::tis_Processor wrong;
  EXPECT_THROW(t[2].count(wrong), std::runtime_error);
  EXPECT_THROW(t[8].name(wrong, 0), std::runtime_error);
}

TEST(Camera_Families, ListingOrderPutsV4l2AndUvcFirst) {
  EXPECT_EQ(camera_listing_order[0], 2);
  EXPECT_EQ(camera_listing_order[1], 1);
  EXPECT_EQ(camera_listing_order[2], 0);
  // From position 3 on, position and family code agree, so KTR (4) is asked fifth. Together with
  // 2, 1, 0 at the front this makes the order a permutation of the codes.
  for (size_t i = 3; i < camera_listing_order.size(); ++i) EXPECT_EQ(camera_listing_order[i], i);
}

// The scripted answers are the ticks of the box, taken in order. False leaves the flag set, so the
// second call still shows; true clears it, so the third call returns false and shows nothing.
TEST(Notice_Requests, ANoticeIsShownWhileItsFlagIsSetAndTheBoxDecidesTheFlag) {
  Scripted_Dialogs seam;
  seam.script_notices({false, true});
  bool flag = true;
  EXPECT_TRUE(show_notice_once(flag, "Text", "Notice"));
  EXPECT_TRUE(flag);
  EXPECT_TRUE(show_notice_once(flag, "Text", "Notice", 4));
  EXPECT_FALSE(flag);
  EXPECT_FALSE(show_notice_once(flag, "Text", "Notice"));
  const std::vector<Scripted_Request> shown = seam.requests_of("notice");
  // Stops the test unless there are exactly two notices, because the lines below index both. The
  // first has type 1 since its call left that argument out.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].type, 1);
  EXPECT_EQ(shown[1].type, 4);
  EXPECT_EQ(shown[0].request.caption, "Notice");
  EXPECT_TRUE(seam.requests().empty());  // no plain message box
}

// Each question takes the next scripted answer: 2, then 1. The third finds the script empty, yet
// is still recorded, hence three requests.
TEST(Notice_Requests, SensorTypeAnswersFromTheScript) {
  Scripted_Dialogs seam;
  seam.script_sensor_types({2, 1});
  const Dialog_Request question{"Information", "Which sensor?"};
  EXPECT_EQ(dialogs().sensor_type_box(question), 2);
  EXPECT_EQ(dialogs().sensor_type_box(question), 1);
  EXPECT_EQ(dialogs().sensor_type_box(question), 0);  // AUTO when the script runs out
  EXPECT_EQ(seam.requests_of("sensor").size(), 3u);
}

TEST(Notice_Requests, UnattendedRunsRecordTheRequestsAndAnswerSafely) {
  // No seam installed: the test program's recording seam takes the requests.
  const std::string record = test_home() + "/unscripted_dialogs.txt";
  // The record may already hold requests from earlier tests, so its length now marks where this
  // test's own text begins.
  const std::string before = read_file(record);
  bool flag = true;
  EXPECT_TRUE(show_notice_once(flag, "A recorded notice", "Notice"));
  EXPECT_TRUE(flag);  // "Don't show again" counts as unticked
  EXPECT_EQ(dialogs().sensor_type_box({"Information", "A recorded question"}), 0);
  int ran = 0;
  // The modal's function must not run, as nobody is there to close a dialog. The counter stays 0,
  // and the answer must differ from 0 so that the caller does not take it for the function's
  // unstarted result.
  EXPECT_NE(dialogs().show_modal_request("UI__Some_Dialog", [&] { return ++ran; }, 5), 0);
  EXPECT_EQ(ran, 0);
  const std::string after = read_file(record).substr(before.size());
  EXPECT_NE(after.find("[notice] Notice\nA recorded notice\n[end]"), std::string::npos);
  EXPECT_NE(after.find("[sensor] Information\nA recorded question\n[end]"), std::string::npos);
  EXPECT_NE(after.find("[modal] UI__Some_Dialog"), std::string::npos);
}

}  // namespace
