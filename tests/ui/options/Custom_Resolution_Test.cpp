// The custom resolution fit on a table of cameras and requests, and the dialog under the
// test's X display over a scripted camera: what it reads of the camera, Validate, OK's two
// refusals and what each way out writes into the caller's targets.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/listbox.h>

#include <string>
#include <vector>

#include "Option_Test_Support.h"
#include "sim/Sim_Scripted_Camera.h"
#include "ui/options/UI__CustomResolution.h"

namespace {

using namespace option_test;

// Checks the fit as a plain function, without a display. Three rules apply, chosen by kind and the
// USB3 flag. Where the default rule shrinks, the expected sides both drop by the same amount until
// the product is a multiple of 1024: 1001 x 1001 loses 9 a side and gives 992 x 992, which is 961
// times 1024.
TEST(Custom_Resolution_Fit, TableOfCamerasAndRequests) {
  const std::string invalid = ">>> Resolution Invalid, Auto Corrected";
  const std::string valid = "Resolution is Valid";
  // A request is first cut to the maximum, and a side cut that way counts as adjusted even if the
  // maximum is valid. Kind 9 goes before the USB3 flag: its last row has the flag set, yet 1921
  // becomes 1920 and the line still says valid.
  const struct {
    uint16_t max_w, max_h;
    // Wider than the 16-bit results, so that a request far above the maximum arrives whole and is
    // clamped rather than wrapped.
    int64_t w, h;
    uint16_t kind;
    bool usb3;
    uint16_t out_w, out_h;
    std::string line;
  } cases[] = {
      // Other cameras: width x height a multiple of 1024.
      {1920, 1080, 1001, 1001, 1, false, 992, 992, invalid},
      {1920, 1080, 1280, 960, 1, false, 1280, 960, valid},
      {1304, 976, 1304, 976, 1, false, 1280, 952, invalid},
      {1920, 1080, 5000, 4000, 1, false, 1920, 1080, invalid},  // clamped, then already valid
      {1920, 1080, 0, 600, 1, false, 0, 600, valid},
      {1920, 1080, 3, 5, 1, false, 0, 2, invalid},  // shrinks until a side reaches 0
      // USB3: width a multiple of 8, even height.
      {4144, 2822, 1001, 501, 4, true, 1000, 500, invalid},
      {4144, 2822, 5000, 3000, 4, true, 4144, 2822, invalid},
      {4144, 2822, 1024, 768, 4, true, 1024, 768, valid},
      // Kind 9: even sides, rounded up, or down at an odd maximum.
      {1920, 1080, 1001, 501, 9, false, 1002, 502, valid},
      {1921, 1081, 1921, 1081, 9, false, 1920, 1080, valid},
      {1921, 1081, 3000, 3000, 9, false, 1920, 1080, valid},
      {1920, 1080, 1921, 1080, 9, true, 1920, 1080, valid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " kind " +
                 std::to_string(c.kind));
    // The last argument is the adjusted flag as it stood before. It is false here, so a true
    // result comes from this call alone.
    const Resolution_Fit fit =
        fit_custom_resolution(c.max_w, c.max_h, c.w, c.h, c.kind, c.usb3, false);
    EXPECT_EQ(fit.width, c.out_w);
    EXPECT_EQ(fit.height, c.out_h);
    // Rounding up must not pass the maximum, which is why kind 9 rounds down at an odd one such as
    // 1921.
    EXPECT_LE(fit.width, c.max_w);
    EXPECT_LE(fit.height, c.max_h);
    EXPECT_EQ(resolution_fit_line(fit.adjusted), c.line);
  }
  // Kind 9 leaves the flag as it was.
  EXPECT_TRUE(fit_custom_resolution(1920, 1080, 1000, 500, 9, false, true).adjusted);
}

class Custom_Resolution : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ensure_toolkit() || !have_display()) GTEST_SKIP() << "needs an X display";
  }
  // Describes a camera by its current frame size, its maximum, and the two values that choose the
  // rule.
  static Sim::Camera_Setup setup(uint16_t w, uint16_t h, uint16_t max_w, uint16_t max_h,
                                 uint16_t kind, bool usb3) {
    Sim::Camera_Setup s;
    s.width = w;
    s.height = h;
    s.sensor_width = max_w;
    s.sensor_height = max_h;
    s.kind = kind;
    s.usb3 = usb3;
    return s;
  }
  // Copies the rows in display order, so tests can compare the whole list or just the newest line
  // at its end.
  static std::vector<std::string> lines(wxListBox* list) {
    std::vector<std::string> out;
    for (unsigned i = 0; i < list->GetCount(); ++i) out.push_back(narrow(list->GetString(i)));
    return out;
  }

  Scripted_Dialogs seam;
  // Start values that none of the tests expects as a result, so a target that still holds 11 or 22
  // was not written.
  uint16_t width = 11, height = 22;
  bool cancelled = false;
};

TEST_F(Custom_Resolution, OpensOnTheCurrentSizeAndValidates) {
  Sim::Sim_Scripted_Camera camera(setup(640, 480, 1304, 976, 1, false));
  Held<UI__CustomResolution> d(
      new UI__CustomResolution("Custom Resolution", &camera, &width, &height, &cancelled));
  EXPECT_EQ(narrow(d->GetTitle()), "Custom Resolution");
  EXPECT_EQ(narrow(d->width_field->GetValue()), "640");
  EXPECT_EQ(narrow(d->height_field->GetValue()), "480");
  // Both fields have the same id, so a lookup by id cannot tell them apart; the tests go through
  // the member pointers.
  EXPECT_EQ(d->width_field->GetId(), 10003);
  EXPECT_EQ(d->height_field->GetId(), 10003);
  EXPECT_EQ(d->validate_button->GetId(), 10002);
  EXPECT_EQ(narrow(d->validate_button->GetLabel()), "Validate Resolution");
  // Without a minus sign a negative size cannot be typed.
  EXPECT_EQ(validator_chars(d->width_field), "0123456789");
  // The maximum itself breaks this camera's rule.
  EXPECT_EQ(lines(d->result_list), (std::vector<std::string>{"Max Resolution: 1304 x 976",
                                                             ">>> Resolution Invalid, Auto Corrected"}));
  d->Show();
  pump_events();
  for (wxWindow* w : std::initializer_list<wxWindow*>{d->width_field, d->height_field,
                                                      d->validate_button, d->ok_button,
                                                      d->cancel_button})
    EXPECT_EQ(w->GetSize().GetHeight(), 28);
  EXPECT_GE(d->result_list->GetSize().GetHeight(), 70);

  click(d.dialog, UI__CustomResolution::id_ok);  // not validated yet
  type_into(d->width_field, "1304");
  type_into(d->height_field, "976");
  // Validate writes the corrected size back into the fields. 1304 x 976 is not a multiple of 1024,
  // and 24 less on each side gives 1280 x 952, which is 1190 times 1024.
  click(d.dialog, UI__CustomResolution::id_validate);
  EXPECT_EQ(narrow(d->width_field->GetValue()), "1280");
  EXPECT_EQ(narrow(d->height_field->GetValue()), "952");
  // An edit withdraws the validation, so OK has to refuse again although Validate ran just before.
  type_into(d->height_field, "950");  // an edit after Validate
  click(d.dialog, UI__CustomResolution::id_ok);
  // One message comes from the OK before any Validate, the other from the OK after the edit.
  EXPECT_EQ(box_texts(seam), (std::vector<std::string>{"Click validate Resolution before continuing",
                                                       "Click validate Resolution before continuing"}));
  EXPECT_EQ(seam.requests()[0].caption, "Warning");
  EXPECT_FALSE(being_destroyed(d.dialog));
  EXPECT_EQ(width, 11);
  // A product of 0 is a multiple of 1024, so Validate lets a zero side through. That is why OK has
  // its own check for zero.
  type_into(d->height_field, "0");
  click(d.dialog, UI__CustomResolution::id_validate);
  click(d.dialog, UI__CustomResolution::id_ok);
  EXPECT_EQ(box_texts(seam).back(), "Resolution cannot be zero, try a different value.");
  EXPECT_FALSE(being_destroyed(d.dialog));
  type_into(d->width_field, "99999999999");  // beyond 32 bits: clamped like any large side
  type_into(d->height_field, "1000");
  click(d.dialog, UI__CustomResolution::id_validate);
  EXPECT_EQ(lines(d->result_list).back(), ">>> Resolution Invalid, Auto Corrected");
  click(d.dialog, UI__CustomResolution::id_ok);
  EXPECT_TRUE(being_destroyed(d.dialog));
  // Tests the rule rather than fixed numbers: the accepted size must obey the 1024 multiple and
  // stay within the maximum.
  EXPECT_EQ(uint32_t{width} * height % 1024, 0u);
  EXPECT_LE(width, 1304);
  EXPECT_LE(height, 976);
  EXPECT_FALSE(cancelled);
}

TEST_F(Custom_Resolution, CancelAndCloseBoxOnlySetTheFlag) {
  Sim::Sim_Scripted_Camera camera(setup(1000, 500, 4144, 2822, 4, true));
  for (bool use_close_box : {false, true}) {
    // The flag is shared by both passes; without the reset the second would pass on the true left
    // by the first.
    cancelled = false;
    Held<UI__CustomResolution> d(
        new UI__CustomResolution("Custom Resolution", &camera, &width, &height, &cancelled));
    // Validating first means there is an accepted size at hand, which cancelling must still not
    // write out.
    click(d.dialog, UI__CustomResolution::id_validate);
    if (use_close_box)
      close_box(d.dialog);
    else
      click(d.dialog, UI__CustomResolution::id_cancel);
    EXPECT_TRUE(being_destroyed(d.dialog));
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(width, 11);
    EXPECT_EQ(height, 22);
  }
}

TEST_F(Custom_Resolution, KindNineKeepsValidAndOpensOnTheMaximumWithoutASize) {
  Sim::Sim_Scripted_Camera camera(setup(16, 12, 1921, 1081, 9, false));
  // Replaces the 16 x 12 from the setup before the dialog is built. With no current size to show,
  // the dialog falls back to the maximum.
  camera.set_frame_size(0, 0, 1);
  Held<UI__CustomResolution> d(
      new UI__CustomResolution("Custom Resolution", &camera, &width, &height, &cancelled));
  EXPECT_EQ(narrow(d->width_field->GetValue()), "1921");
  EXPECT_EQ(narrow(d->height_field->GetValue()), "1081");
  // The odd maximum is reported as valid because kind 9 rounds without marking the size as
  // adjusted. The rounding to 1920 x 1080 shows only in the fields after Validate.
  EXPECT_EQ(lines(d->result_list).back(), "Resolution is Valid");
  click(d.dialog, UI__CustomResolution::id_validate);
  EXPECT_EQ(narrow(d->width_field->GetValue()), "1920");
  EXPECT_EQ(narrow(d->height_field->GetValue()), "1080");
  click(d.dialog, UI__CustomResolution::id_ok);
  EXPECT_TRUE(being_destroyed(d.dialog));
  EXPECT_EQ(width, 1920);
  EXPECT_EQ(height, 1080);
  EXPECT_FALSE(cancelled);
}

}  // namespace
