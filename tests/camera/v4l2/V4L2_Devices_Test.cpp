// Device scan, naming, opening, capabilities, formats, sizes and frame rates.

#include <sys/stat.h>

#include "V4L2_Rig.h"

namespace {

using namespace v4l2_test;
using Orvix::v4l2_Processor;
using Sim::fourcc;
using Sim::Range_Kind;

// Checks how the processor finds capture nodes, opens one and learns its formats, sizes and frame
// intervals. The calls build on each other: the scan fixes the camera indexes, an open takes such
// an index, the lists need an open camera, and a frame rate also needs a chosen format and size.
// Several tests let these steps succeed and then alter the node, so a failure can be compared with
// what the good pass left behind. A format made by this helper has no sizes or intervals set,
// which is enough for the format list.
Sim::Sim_V4L2_Format plain_format(uint32_t code, std::string description, bool compressed) {
  Sim::Sim_V4L2_Format format;
  format.pixel_format = code;
  format.description = std::move(description);
  format.compressed = compressed;
  return format;
}

bool any_video_node() {
  struct stat info {};
  // Existence is all that stat checks, so no device is opened or disturbed, and a node without
  // capture counts too.
  for (int n = 0; n < 64; ++n)
    if (::stat(("/dev/video" + std::to_string(n)).c_str(), &info) == 0) return true;
  return false;
}

TEST(V4L2Devices, NoVideoNodesFindsNoneAndSaysSo) {
  Rig rig;
  v4l2_Processor& p = rig.make();
  EXPECT_EQ(p.count_cameras(), 0);
  EXPECT_EQ(thrown_text([&] { p.camera_name(0); }), "No V4L2 cameras found");
  EXPECT_EQ(thrown_text([&] { p.open_camera(0); }), "No V4L2 cameras found");

  // The same over the real device nodes of this machine, which has no capture hardware.
  if (any_video_node()) GTEST_SKIP() << "this machine has video nodes";
  // Made without the simulated bus, so this scan reaches the machine's own nodes; the skip above
  // keeps real cameras from upsetting the count of 0.
  v4l2_Processor system;
  EXPECT_EQ(system.count_cameras(), 0);
  EXPECT_EQ(thrown_text([&] { system.camera_name(0); }), "No V4L2 cameras found");
}

TEST(V4L2Devices, ScanListsCaptureNodesByCardName) {
  Rig rig;
  add_webcam(rig.bus, 0);
  rig.bus.add_node(1);  // a metadata node: no capture format
  // A busy node cannot give its card name but is still listed, under the placeholder checked
  // below.
  add_webcam(rig.bus, 5).open_error = EBUSY;
  // Its format listing breaks off with EACCES rather than the EINVAL that marks a normal end, and
  // the node is left out.
  add_webcam(rig.bus, 7).format_list_end = EACCES;
  add_webcam(rig.bus, 9).card = "Plain Card";
  add_webcam(rig.bus, 63).card = "Last: Node: Here";

  v4l2_Processor& p = rig.make();
  // Nodes 1 and 7 drop out of the six, so indexes 0 to 3 stand for /dev/video0, 5, 9 and 63. Names
  // are cut at the first colon: "Last: Node: Here" becomes "Last".
  ASSERT_EQ(p.count_cameras(), 4);
  EXPECT_EQ(p.camera_name(0), "Sim Cam");
  EXPECT_EQ(p.camera_name(1), "v4l2 Camera Initialising (Please Wait)");
  EXPECT_EQ(p.camera_name(2), "Plain Card");
  EXPECT_EQ(p.camera_name(3), "Last");
  EXPECT_EQ(thrown_text([&] { p.camera_name(4); }), "Internal error in the V4L2 subsystem");
  EXPECT_EQ(thrown_text([&] { p.camera_name(-1); }), "Internal error in the V4L2 subsystem");
  EXPECT_EQ(rig.bus.open_descriptors(), 0);  // the scan closes every node it opened

  p.open_camera(3);
  EXPECT_EQ(p.get_device_path(), "/dev/video63");
  EXPECT_EQ(p.get_camera_name(), "Last");
}

TEST(V4L2Devices, IndexesKeepToTheScanWhenANodeVanishes) {
  Rig rig;
  add_webcam(rig.bus, 0).card = "First";
  add_webcam(rig.bus, 1).card = "Second";
  v4l2_Processor& p = rig.make();
  ASSERT_EQ(p.count_cameras(), 2);

  rig.bus.node(0).unplugged = true;  // gone between the scan and the open
  // The name comes from the scan, as does the index: were the list rebuilt without node 0, Second
  // would move to index 0 and the open of index 1 below would fail.
  EXPECT_EQ(p.camera_name(1), "Second");
  EXPECT_EQ(thrown_text([&] { p.open_camera(0); }),
            "Cannot open camera: No such file or directory");
  EXPECT_EQ(p.get_last_error_text(), "Cannot open camera: No such file or directory");
  EXPECT_EQ(rig.bus.open_descriptors(), 0);

  p.open_camera(1);
  EXPECT_EQ(p.get_device_path(), "/dev/video1");
  EXPECT_EQ(p.get_camera_name(), "Second");
}

TEST(V4L2Devices, OpenAndCloseTwiceOnlyLog) {
  Rig rig;
  add_webcam(rig.bus, 0);
  v4l2_Processor& p = rig.open();
  Log_Capture log;
  p.open_camera(0);
  // One descriptor, not two: a second open that replaced the first would leave it with nobody to
  // close it.
  EXPECT_EQ(rig.bus.open_descriptors(), 1);
  p.close_camera();
  p.close_camera();
  const std::string lines = log.take();
  EXPECT_EQ(count_of(lines, "[V4L2] Camera already open"), 1u);
  EXPECT_EQ(count_of(lines, "[V4L2] Closed Camera"), 1u);
  EXPECT_EQ(count_of(lines, "[V4L2] Camera not open"), 1u);
  EXPECT_EQ(rig.bus.open_descriptors(), 0);
}

TEST(V4L2Devices, CapabilitiesMustIncludeCaptureAndStreaming) {
  struct Case {
    uint32_t capabilities;
    int query_error;
    std::string error;
  };
  const Case cases[] = {
      {V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING, 0, ""},
      {V4L2_CAP_STREAMING, 0, "Camera does not support video capture"},
      {V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_READWRITE, 0, "Camera does not support video streaming"},
      {V4L2_CAP_VIDEO_CAPTURE, ENODEV, "Unable to query the camera: No such device"},
  };
  for (const Case& c : cases) {
    Rig rig;
    Sim::Sim_V4L2_Node& node = add_webcam(rig.bus, 0);
    node.capabilities = c.capabilities;
    v4l2_Processor& p = rig.make();
    p.count_cameras();
    // Even the node without the capture bit is listed and opens; the capability bits are judged in
    // query_capabilities. The query error is set only after this, so it cannot strike the scan or
    // the open.
    p.open_camera(0);
    if (c.query_error) node.ioctl_errors[VIDIOC_QUERYCAP] = c.query_error;
    EXPECT_EQ(thrown_text([&] { p.query_capabilities(); }), c.error) << c.capabilities;
  }
}

TEST(V4L2Devices, FormatListNamesCodesAndCompression) {
  Rig rig;
  Sim::Sim_V4L2_Node& node = add_webcam(rig.bus, 0);
  // Placed second so that dropping it must close the gap: of seven formats six remain, and
  // Motion-JPEG keeps index 1.
  node.formats.insert(node.formats.begin() + 1,
                      plain_format(fourcc("ABCD"), "70323159-0000-0010-8000-00aa003", false));
  node.formats.push_back(plain_format(fourcc("H264"), "H.264", true));
  // The kernel's description field holds 32 bytes, so this text has no terminating zero and its
  // length must be bounded when it is read.
  node.formats.push_back(plain_format(fourcc("BA81"), std::string(32, 'B'), false));  // fills the field
  v4l2_Processor& p = rig.open();

  struct Row {
    std::string name, compression;
    int32_t code;
  };
  const Row expected[] = {
      {"YUYV 4:2:2", "Uncompressed", 50001},      {"Motion-JPEG", "Compressed", 50003},
      {"8-bit Greyscale", "Uncompressed", 50000}, {"16-bit Greyscale", "Uncompressed", 50010},
      {"H.264", "Compressed", 429496700},         {std::string(32, 'B'), "Uncompressed", 50008},
  };
  ASSERT_EQ(p.get_format_count(), std::size(expected));
  for (int i = 0; i < static_cast<int>(std::size(expected)); ++i) {
    EXPECT_EQ(p.get_format_name(i), expected[i].name);
    EXPECT_EQ(p.get_format_compression(i), expected[i].compression);
    EXPECT_EQ(p.get_format_code(i), expected[i].code);
  }
}

TEST(V4L2Devices, FormatListWithNothingUsableFailsAndKeepsTheOldList) {
  Rig rig;
  Sim::Sim_V4L2_Node& node = add_webcam(rig.bus, 0);
  v4l2_Processor& p = rig.open();
  // Swapped in after the open has stored four formats; the failed rebuild must leave those in
  // place.
  node.formats = {plain_format(fourcc("ABCD"), "70323159-0000-0010-8000-00aa003", false)};
  EXPECT_EQ(thrown_text([&] { p.build_format_list(); }),
            "No camera pixel formats found: Invalid argument");
  EXPECT_EQ(p.get_format_count(), 4);
}

TEST(V4L2Devices, ResolutionListFollowsTheSizeKinds) {
  struct Case {
    const char* label;
    Range_Kind kind;
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    v4l2_frmsize_stepwise range;
    std::vector<Orvix::Resolution_Entry> expected;
    // Width and height maxima are taken separately: 1280 x 720 and 640 x 960 give 1280 x 960,
    // which is not in the list.
    uint16_t sensor_width, sensor_height;
    std::string error;
  };
  // A stepwise range yields its maximum and 640 x 480. A width of 70000 is capped at 65535 to fit
  // uint16_t, where truncation would give 4464.
  const Case cases[] = {
      {"discrete", Range_Kind::discrete, {{1280, 720}, {640, 960}, {320, 240}}, {},
       {{1280, 720}, {640, 960}, {320, 240}}, 1280, 960, ""},
      {"stepwise", Range_Kind::stepwise, {}, {16, 1920, 8, 16, 1080, 8},
       {{1920, 1080}, {640, 480}}, 1920, 1080, ""},
      {"stepwise beyond 16 bits", Range_Kind::stepwise, {}, {16, 70000, 8, 16, 1080, 8},
       {{65535, 1080}, {640, 480}}, 65535, 1080, ""},
      {"continuous", Range_Kind::continuous, {}, {1, 4096, 1, 1, 2160, 1}, {}, 0, 0,
       "Unsupported resolution mode"},
      {"none", Range_Kind::discrete, {}, {}, {}, 0, 0,
       "No camera resolution formats found: Invalid argument"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Rig rig;
    Sim::Sim_V4L2_Node& node = add_webcam(rig.bus, 0);
    v4l2_Processor& p = rig.open();
    p.select_pixel_format(webcam_grey);
    p.build_resolution_list();  // the webcam's own two sizes
    node.formats[webcam_grey].size_kind = c.kind;
    node.formats[webcam_grey].sizes = c.sizes;
    node.formats[webcam_grey].size_range = c.range;

    EXPECT_EQ(thrown_text([&] { p.build_resolution_list(); }), c.error);
    if (!c.error.empty()) {
      EXPECT_EQ(p.get_resolution_count(), 2);  // the earlier list stands
      continue;
    }
    ASSERT_EQ(p.get_resolution_count(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
      uint16_t width = 0, height = 0;
      p.get_resolution(static_cast<int32_t>(i), width, height);
      EXPECT_EQ(width, c.expected[i].width);
      EXPECT_EQ(height, c.expected[i].height);
    }
    uint16_t width = 0, height = 0;
    p.get_max_frame_size(width, height);
    EXPECT_EQ(width, c.sensor_width);
    EXPECT_EQ(height, c.sensor_height);
  }
}

TEST(V4L2Devices, FastestFrameRateAndItsInterval) {
  struct Case {
    const char* label;
    Range_Kind kind;
    // Seconds per frame as numerator and denominator, so the shortest interval is the fastest
    // rate: of 1/15, 1/30 and 1/5 it is 1/30, or 30 frames a second.
    std::vector<std::pair<uint32_t, uint32_t>> intervals;
    int32_t rate;
    uint32_t numerator, denominator;
  };
  // Without a usable discrete interval the rate is 9999; a range then gets 1/25, although
  // interval_range below starts at 1/60, and an empty list gets 0/0. A zero numerator is passed
  // over because it would mean an endless rate.
  const Case cases[] = {
      {"discrete", Range_Kind::discrete, {{1, 15}, {1, 30}, {1, 5}}, 30, 1, 30},
      // 1001/30000 has the larger denominator but is the longer interval.
      {"as fractions", Range_Kind::discrete, {{1, 30}, {1001, 30000}}, 30, 1, 30},
      {"zero numerator skipped", Range_Kind::discrete, {{0, 60}, {1, 15}, {0, 0}}, 15, 1, 15},
      {"continuous", Range_Kind::continuous, {}, 9999, 1, 25},
      {"stepwise", Range_Kind::stepwise, {}, 9999, 1, 25},
      {"none", Range_Kind::discrete, {}, 9999, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Rig rig;
    Sim::Sim_V4L2_Node& node = add_webcam(rig.bus, 0);
    node.formats[webcam_yuyv].interval_kind = c.kind;
    node.formats[webcam_yuyv].intervals = c.intervals;
    node.formats[webcam_yuyv].interval_range = {{1, 60}, {1, 1}, {1, 60}};
    v4l2_Processor& p = rig.open();
    p.select_pixel_format(webcam_yuyv);
    p.set_frame_size(8, 4, 1);
    EXPECT_EQ(p.max_frame_rate(), c.rate);
    uint32_t numerator = 9, denominator = 9;
    p.get_frame_interval(numerator, denominator);
    EXPECT_EQ(numerator, c.numerator);
    EXPECT_EQ(denominator, c.denominator);

    // The interval chosen is the one the device is asked for.
    bool capture_card = false;
    p.apply_capture_format(capture_card);
    EXPECT_EQ(node.time_per_frame.numerator, c.numerator);
    EXPECT_EQ(node.time_per_frame.denominator, c.denominator);
    EXPECT_EQ(node.width, 8u);
    EXPECT_EQ(node.pixel_format, fourcc("YUYV"));
  }
}

TEST(V4L2Devices, FrameRateNeedsSizeAndFormat) {
  Rig rig;
  add_webcam(rig.bus, 0);
  v4l2_Processor& p = rig.open();
  // With neither set, the missing size is reported first; only once it is set does the missing
  // format show.
  EXPECT_EQ(thrown_text([&] { p.max_frame_rate(); }), "Output size not initialised");
  p.set_frame_size(8, 4, 1);
  EXPECT_EQ(thrown_text([&] { p.max_frame_rate(); }), "Camera pixel format not initialised");
}

TEST(V4L2Devices, RefusedFrameIntervalMarksACaptureCard) {
  Rig rig;
  Sim::Sim_V4L2_Node& node = add_webcam(rig.bus, 0);
  v4l2_Processor& p = rig.open();
  p.select_pixel_format(webcam_yuyv);
  p.set_frame_size(8, 4, 1);
  node.ioctl_errors[VIDIOC_S_PARM] = EINVAL;
  bool capture_card = false;
  EXPECT_EQ(thrown_text([&] { p.apply_capture_format(capture_card); }),
            "Critical initialisation error #3: Invalid argument");
  // Set although the call threw, so a caller that catches the error can still read it.
  EXPECT_TRUE(capture_card);
}

TEST(V4L2Devices, FixedAnswersFollowTheFormat) {
  Rig rig;
  add_webcam(rig.bus, 0).driver = "gspca_sn9c20x";
  v4l2_Processor& p = rig.open();
  // The pattern depends on the driver name: gspca_sn9c20x gives 1, while the unchanged name in the
  // second rig gives 2.
  EXPECT_EQ(p.get_bayer_pattern(), 1);
  p.select_pixel_format(webcam_y16);
  EXPECT_TRUE(p.is_16bit_format());
  // Samples take 16 bits in memory but count as 12 bits deep.
  EXPECT_EQ(p.get_adc_bit_depth(), 12);
  EXPECT_FALSE(p.is_colour_format());
  EXPECT_EQ(p.get_colour_mode(), 2);
  p.select_pixel_format(webcam_yuyv);
  EXPECT_FALSE(p.is_16bit_format());
  EXPECT_EQ(p.get_adc_bit_depth(), 8);
  EXPECT_TRUE(p.is_colour_format());
  EXPECT_EQ(p.get_colour_mode(), 0);
  EXPECT_EQ(p.auto_control_state(47), 1);
  EXPECT_EQ(p.auto_control_state(46), 0);
  EXPECT_EQ(p.get_sdk_version_text(), "Video4Linux");

  Rig other;
  add_webcam(other.bus, 0);
  EXPECT_EQ(other.open().get_bayer_pattern(), 2);
}

}  // namespace
