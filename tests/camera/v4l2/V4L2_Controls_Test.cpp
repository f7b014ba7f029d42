// Control mapping, writes, automatic modes, exposure, white balance and ROI offsets.

#include <algorithm>

#include "V4L2_Rig.h"

namespace {

using namespace v4l2_test;
using Orvix::control_absent;
using Orvix::v4l2_Processor;

// Drives the processor's control mapping, reads and writes against simulated webcams. What it
// returns, throws or logs is set against the node's control table, its record of write attempts in
// control_writes and the ids in control_ids_seen, which this helper searches. Apart from the
// mapping, which needs no camera, the tests open the device first. The node reference from
// add_webcam stays usable after that, so a test can add, change or erase controls while the camera
// is open, and the next call meets the new state.
bool was_sent(const Sim::Sim_V4L2_Node& node, uint32_t id) {
  return std::find(node.control_ids_seen.begin(), node.control_ids_seen.end(), id) !=
         node.control_ids_seen.end();
}

TEST(V4L2Controls, GenericNumbersMapToControlIds) {
  Rig rig;
  v4l2_Processor& p = rig.make();
  // No camera is plugged in, so the answer has to come from the number alone. 12 and 15 are gaps
  // among the mapped numbers, while 3, 77 and -1 lie outside the 4 to 76 that the mapped rows
  // span.
  const std::pair<int32_t, int32_t> cases[] = {
      {4, V4L2_CID_GAIN},
      {7, V4L2_CID_CONTRAST},
      {13, V4L2_CID_BLUE_BALANCE},
      {14, V4L2_CID_WHITE_BALANCE_TEMPERATURE},
      {22, 2020121401},
      {36, 20201011},
      {37, 20201010},
      {46, V4L2_CID_EXPOSURE_AUTO},
      {48, 26862085},
      {55, 2021092501},
      {76, 2021072801},
      {3, control_absent},
      {12, control_absent},
      {15, control_absent},
      {77, control_absent},
      {-1, control_absent},
  };
  for (const auto& [generic, id] : cases) EXPECT_EQ(p.map_control_id(generic), id) << generic;
}

TEST(V4L2Controls, AbsentControlIsNeverSent) {
  Rig rig;
  Sim::Sim_V4L2_Node& node = add_webcam(rig.bus, 0);
  v4l2_Processor& p = rig.open();
  // 12 is an unmapped number, so id is control_absent. The calls below must stop short of the
  // device: the write returns quietly, the queries return false and the poll gives
  // value_not_available.
  const int32_t id = p.map_control_id(12);
  EXPECT_FALSE(p.is_control_supported(id));
  p.set_control(id, 5);
  int32_t standard = 0, minimum = 0, maximum = 0, flag = 0;
  EXPECT_FALSE(p.get_control_range(id, standard, minimum, maximum, flag));
  EXPECT_EQ(p.poll_control_value(id), Orvix::value_not_available);
  EXPECT_FALSE(was_sent(node, static_cast<uint32_t>(control_absent)));
  EXPECT_TRUE(node.control_writes.empty());
}

TEST(V4L2Controls, ProgramSwitchesAnswerFromTheFormat) {
  Rig rig;
  Sim::Sim_V4L2_Node& node = add_webcam(rig.bus, 0);
  v4l2_Processor& p = rig.open();
  p.select_pixel_format(webcam_yuyv);
  // Supported with YUYV selected and not with GREY, and answered without asking the device:
  // control_ids_seen, not cleared since the node was added, is still empty at the end.
  for (const int32_t id : {20201010, 20201011, 2021072801, 2021092501})
    EXPECT_TRUE(p.is_control_supported(id)) << id;
  p.select_pixel_format(webcam_grey);
  for (const int32_t id : {20201010, 20201011, 2021072801, 2021092501})
    EXPECT_FALSE(p.is_control_supported(id)) << id;
  EXPECT_TRUE(p.is_control_supported(2020121401));
  p.set_control(2021072801, 1);  // a program switch: nothing reaches the device
  EXPECT_TRUE(node.control_ids_seen.empty());
}

TEST(V4L2Controls, AcceptedWriteIsLogged) {
  Rig rig;
  Sim::Sim_V4L2_Node& node = add_webcam(rig.bus, 0);
  v4l2_Processor& p = rig.open();
  Log_Capture log;
  p.set_control(V4L2_CID_BRIGHTNESS, 10);
  EXPECT_NE(log.take().find("[V4L2] Camera accepted change: ControlID = 9963776 Value = 10"),
            std::string::npos);
  EXPECT_EQ(node.controls[V4L2_CID_BRIGHTNESS].value, 10);
  EXPECT_EQ(p.poll_control_value(V4L2_CID_BRIGHTNESS), 10);
}

TEST(V4L2Controls, RejectedWriteThrowsAndChangesNothing) {
  struct Case {
    // Goes into refuse_writes: -1 refuses for good, 0 not at all, and a positive number that many
    // times before a write is taken.
    int refuse;
    int32_t value;
    uint32_t id;
    std::string error;
  };
  const Case cases[] = {
      {-1, 10, V4L2_CID_BRIGHTNESS, "Input/output error"},
      {0, 999, V4L2_CID_BRIGHTNESS, "Numerical result out of range"},
      {0, 1, V4L2_CID_HUE, "Invalid argument"},  // the camera has no hue
  };
  for (const Case& c : cases) {
    Rig rig;
    Sim::Sim_V4L2_Node& node = add_webcam(rig.bus, 0);
    node.controls[V4L2_CID_BRIGHTNESS].refuse_writes = c.refuse;
    v4l2_Processor& p = rig.open();
    Log_Capture log;
    EXPECT_EQ(thrown_text([&] { p.set_control(static_cast<int32_t>(c.id), c.value); }), c.error);
    EXPECT_EQ(log.take().find("Camera accepted"), std::string::npos);
    // Brightness is checked in the hue case too, since a failed write must not land on another
    // control; 128 is the value add_webcam starts it with.
    EXPECT_EQ(node.controls[V4L2_CID_BRIGHTNESS].value, 128);
    EXPECT_EQ(node.controls[V4L2_CID_BRIGHTNESS].writes, 0);
  }
}

TEST(V4L2Controls, AutoGainFallsThroughToTheDeviceControl) {
  Rig rig;
  Sim::Sim_V4L2_Node& node = add_webcam(rig.bus, 0);
  v4l2_Processor& p = rig.open();
  Log_Capture log;
  // The webcam has v4l2_alt_autogain, 26862085, but no V4L2_CID_AUTOGAIN. The write therefore ends
  // on the alternative, and the log names the id that was used, not the one asked for.
  p.set_control(V4L2_CID_AUTOGAIN, 0);
  EXPECT_NE(log.take().find("[V4L2] Camera accepted change: ControlID = 26862085 Value = 0"),
            std::string::npos);
  EXPECT_EQ(node.controls[26862085].value, 0);

  // Emptied so that the next check sees only what follows: 2 is neither on nor off and is turned
  // down before any write is attempted.
  node.control_writes.clear();
  EXPECT_EQ(thrown_text([&] { p.set_control(V4L2_CID_AUTOGAIN, 2); }), "Invalid gain flag");
  EXPECT_TRUE(node.control_writes.empty());

  node.controls.erase(26862085);
  EXPECT_EQ(thrown_text([&] { p.set_control(V4L2_CID_AUTOGAIN, 1); }), "Invalid argument");
}

TEST(V4L2Controls, AutoExposureWritesItsModes) {
  struct Case {
    int32_t value;
    int refuse;
    int32_t mode;  // mode the camera ends in
    // Refused writes count as well: after five refusals the sixth write succeeds, which makes 6.
    int attempts;
    bool exposure_written;
  };
  const Case cases[] = {
      {1, 0, 3, 1, false},   // on: aperture priority
      {0, 0, 1, 1, true},    // off: manual, then the program's exposure
      {0, 5, 1, 6, true},    // refused while busy, taken on a retry
      {0, -1, 0, 20, false},  // refused for good: twenty tries, nothing more
  };
  for (const Case& c : cases) {
    Rig rig;
    Sim::Sim_V4L2_Node& node = add_webcam(rig.bus, 0);
    node.controls[V4L2_CID_EXPOSURE_AUTO].value = 0;  // a mode neither case writes
    node.controls[V4L2_CID_EXPOSURE_AUTO].refuse_writes = c.refuse;
    // Differs from the webcam's initial 156, so the last check can tell whether the exposure was
    // written after the switch to manual.
    rig.state.exposure = 420;
    v4l2_Processor& p = rig.open();
    // Running out of tries raises no exception, unlike a refused brightness write; here it shows
    // in the unchanged mode and exposure.
    EXPECT_EQ(thrown_text([&] { p.set_control(V4L2_CID_EXPOSURE_AUTO, c.value); }), "");
    EXPECT_EQ(node.controls[V4L2_CID_EXPOSURE_AUTO].value, c.mode);
    const auto attempts = std::count_if(node.control_writes.begin(), node.control_writes.end(),
                                        [](auto& w) { return w.first == V4L2_CID_EXPOSURE_AUTO; });
    EXPECT_EQ(attempts, c.attempts);
    EXPECT_EQ(node.controls[V4L2_CID_EXPOSURE_ABSOLUTE].value, c.exposure_written ? 420 : 156);
  }
}

TEST(V4L2Controls, ExposureFallsBackToTheRelativeControl) {
  Rig rig;
  Sim::Sim_V4L2_Node& node = add_webcam(rig.bus, 0);
  node.controls.erase(V4L2_CID_EXPOSURE_ABSOLUTE);
  node.controls[V4L2_CID_EXPOSURE] = {-4, 4, 1, 0, 0};
  v4l2_Processor& p = rig.open();
  Log_Capture log;
  int64_t standard = 0, minimum = 0, maximum = 0;
  int32_t flag = 0;
  EXPECT_TRUE(p.get_exposure_range(standard, minimum, maximum, flag));
  EXPECT_EQ(minimum, -4);
  EXPECT_EQ(maximum, 4);
  EXPECT_FALSE(p.has_absolute_exposure());
  // The range query before this has found the relative control. The 3 goes out as it is and is
  // logged as native, because relative steps have no time unit.
  p.set_exposure(3);
  const std::string lines = log.take();
  EXPECT_NE(lines.find("[V4L2] Exposure is operating in relative mode"), std::string::npos);
  EXPECT_NE(lines.find("[V4L2] Absolute exposure control not found, will try relative"),
            std::string::npos);
  EXPECT_NE(lines.find("[V4L2] Discovered relative exposure control"), std::string::npos);
  EXPECT_NE(lines.find("[V4L2] Got range for Exposure: Min = -4 Max = 4 Default = 0"),
            std::string::npos);
  EXPECT_NE(lines.find("[V4L2] Camera accepted Exposure change Value = 3 native"),
            std::string::npos);
  EXPECT_EQ(node.controls[V4L2_CID_EXPOSURE].value, 3);

  node.controls.erase(V4L2_CID_EXPOSURE);
  EXPECT_FALSE(p.get_exposure_range(standard, minimum, maximum, flag));
  EXPECT_EQ(maximum, 0);
  EXPECT_EQ(flag, 1);
}

TEST(V4L2Controls, AbsoluteExposureIsWrittenInTimeUnits) {
  Rig rig;
  Sim::Sim_V4L2_Node& node = add_webcam(rig.bus, 0);
  v4l2_Processor& p = rig.open();
  Log_Capture log;
  // Absolute exposure counts units of 100 microseconds, so 330 is 33 milliseconds: the log
  // converts, the control keeps 330.
  p.set_exposure(330);
  EXPECT_NE(log.take().find("[V4L2] Camera accepted Exposure change Value = 33 milliseconds"),
            std::string::npos);
  EXPECT_EQ(node.controls[V4L2_CID_EXPOSURE_ABSOLUTE].value, 330);
  // Beyond the 32-bit control value: the largest the device can be told, never a wrapped one.
  node.controls[V4L2_CID_EXPOSURE_ABSOLUTE].maximum = INT32_MAX;
  // Two to the power 33 has 32 zero low bits, so plain truncation would write 0. The maximum
  // raised above lets 2147483647 through, which the usual limit of 10000 would refuse.
  p.set_exposure(int64_t{1} << 33);
  EXPECT_EQ(node.controls[V4L2_CID_EXPOSURE_ABSOLUTE].value, INT32_MAX);
}

TEST(V4L2Controls, WhiteBalanceReadsWhatTheCameraHas) {
  Rig rig;
  Sim::Sim_V4L2_Node& node = add_webcam(rig.bus, 0);
  v4l2_Processor& p = rig.open();
  int32_t red = 9, green = 9, blue = 9, general = 9;
  EXPECT_EQ(thrown_text([&] { p.get_white_balance(red, green, blue, general); }),
            "White balance not available");

  // Default 4600 and current 5100 differ, which shows that the current value is read.
  node.controls[V4L2_CID_WHITE_BALANCE_TEMPERATURE] = {2800, 6500, 1, 4600, 5100};
  p.get_white_balance(red, green, blue, general);
  EXPECT_EQ(red, 0);
  EXPECT_EQ(green, 0);
  EXPECT_EQ(blue, 0);
  EXPECT_EQ(general, 5100);

  node.controls[V4L2_CID_RED_BALANCE] = {0, 255, 1, 0, 70};
  node.controls[V4L2_CID_BLUE_BALANCE] = {0, 255, 1, 0, 90};
  // The temperature control is still there with 5100, yet red and blue balance take precedence
  // once present, and general goes back to 0.
  p.get_white_balance(red, green, blue, general);
  EXPECT_EQ(red, 70);
  EXPECT_EQ(blue, 90);
  EXPECT_EQ(green, 0);
  EXPECT_EQ(general, 0);
}

TEST(V4L2Controls, RoiOffsetsAreClampedToTheControlRange) {
  Rig rig;
  Sim::Sim_V4L2_Node& node = add_webcam(rig.bus, 0);
  v4l2_Processor& p = rig.open();
  int32_t x = 0, y = 0;
  EXPECT_FALSE(p.get_roi_start(x, y));
  rig.state.roi_x = -5;
  p.apply_roi_start();  // no offset controls: nothing written
  EXPECT_TRUE(node.control_writes.empty());

  node.controls[26862104] = {0, 640, 1, 0, 7};
  node.controls[26862105] = {0, 480, 1, 0, 7};
  // Both controls currently hold 7 but the call yields 640 and 480: it reports the largest
  // offsets, not the present ones.
  ASSERT_TRUE(p.get_roi_start(x, y));
  EXPECT_EQ(x, 640);
  EXPECT_EQ(y, 480);
  rig.state.roi_x = -5;
  rig.state.roi_y = 5000;
  p.apply_roi_start();
  EXPECT_EQ(node.controls[26862104].value, 0);
  EXPECT_EQ(node.controls[26862105].value, 480);
  rig.state.roi_x = 100;
  p.apply_roi_start();
  EXPECT_EQ(node.controls[26862104].value, 100);
}

TEST(V4L2Controls, JpegQualityGoesToItsMaximum) {
  Rig rig;
  Sim::Sim_V4L2_Node& node = add_webcam(rig.bus, 0);
  v4l2_Processor& p = rig.open();
  EXPECT_EQ(thrown_text([&] { p.set_max_jpeg_quality(); }), "");  // absent: ignored
  node.controls[V4L2_CID_JPEG_COMPRESSION_QUALITY] = {1, 95, 1, 80, 80};
  p.set_max_jpeg_quality();
  EXPECT_EQ(node.controls[V4L2_CID_JPEG_COMPRESSION_QUALITY].value, 95);
}

}  // namespace
