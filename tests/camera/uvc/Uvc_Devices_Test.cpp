// Finding, naming, opening and closing UVC cameras, and their format and size lists.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Uvc_Rig.h"

using Orvix::libuvc_Processor;
using testing::HasSubstr;

namespace {

// Checks how the UVC processor finds, names, opens and closes cameras, and how it builds format
// and size lists from the descriptors. The normal order is count_cameras(), open_camera(), then
// the two list builders; the tests skip or repeat steps, or unplug the device between them, and
// compare the thrown text. A camera index counts the readable devices of the scan, not positions
// on the bus. The last test leaves the simulation and uses the installed library, so its path
// depends on the machine. The constant is the complete message expected when the system denies
// access.
const std::string udev_text =
    "Access denied. You camera is missing a udev rule, create a udev rule to use this device. "
    "Consult the Orvix website for more information.";

TEST(Uvc_Devices, NoCameraIsReportedByCountNameAndOpen) {
  Uvc_Rig rig;
  auto& p = rig.make();
  Log_Capture log;
  // An empty bus is a normal result for counting, which returns 0, whereas naming and opening need
  // a camera and throw.
  EXPECT_EQ(p.count_cameras(), 0);
  EXPECT_EQ(thrown_text([&] { p.camera_name(0); }), "No UVC cameras found");
  EXPECT_EQ(thrown_text([&] { p.open_camera(0); }), "No UVC cameras found");
  EXPECT_THAT(log.take(), HasSubstr("[UVC]  No UVC cameras found"));
  rig.expect_all_released();
}

TEST(Uvc_Devices, LibraryFailuresCarryTheLibraryText) {
  struct Case {
    uvc_error_t init, list;
    std::string text;
  };
  // Each case breaks one step. The second lets initialisation succeed, so a context is already
  // held when listing fails, and the release check shows that it is given back.
  const Case cases[] = {
      {UVC_ERROR_NO_MEM, UVC_SUCCESS,
       std::string("Unable to initialise the UVC library, ") + uvc_strerror(UVC_ERROR_NO_MEM)},
      {UVC_SUCCESS, UVC_ERROR_IO,
       std::string("Unable to get the list of UVC cameras, ") + uvc_strerror(UVC_ERROR_IO)},
  };
  for (const auto& c : cases) {
    Uvc_Rig rig;
    // With a device on the bus, the error can only come from the library step and not from an
    // empty scan.
    rig.bus.add_device();
    rig.bus.init_error = c.init;
    rig.bus.device_list_error = c.list;
    auto& p = rig.make();
    EXPECT_EQ(thrown_text([&] { p.count_cameras(); }), c.text);
    rig.expect_all_released();
  }
}

TEST(Uvc_Devices, CameraWithoutAccessIsListedButRefusedWithTheUdevMessage) {
  Uvc_Rig rig;
  auto& d = rig.bus.add_device();
  d.product.reset();  // no rights: the device gives no strings and refuses opening
  d.open_error = UVC_ERROR_ACCESS;
  auto& p = rig.make();
  // A camera without access rights stays in the count under a substitute name. If the scan dropped
  // it, the user would get \"No UVC cameras found\" and never reach the udev message.
  ASSERT_EQ(p.count_cameras(), 1);
  EXPECT_EQ(p.camera_name(0), "Access Denied");
  EXPECT_EQ(thrown_text([&] { p.open_camera(0); }), udev_text);
  EXPECT_EQ(d.handles_open, 0);
  rig.expect_all_released();
}

TEST(Uvc_Devices, OpenRefusedByTheLibraryCarriesItsText) {
  Uvc_Rig rig;
  // Any error other than denied access takes the general wording with the library text; busy is
  // the example here.
  rig.bus.add_device().open_error = UVC_ERROR_BUSY;
  auto& p = rig.make();
  p.count_cameras();
  EXPECT_EQ(thrown_text([&] { p.open_camera(0); }),
            std::string("Unable to open the UVC camera, ") + uvc_strerror(UVC_ERROR_BUSY));
  rig.expect_all_released();
}

TEST(Uvc_Devices, UnreadableDeviceDoesNotShiftNamesOrOpening) {
  Uvc_Rig rig;
  rig.bus.add_device().product = "First";
  // The device in the middle cannot be read and is skipped, so bus positions 0 and 2 become camera
  // indexes 0 and 1.
  rig.bus.add_device().descriptor_fails = true;
  auto& third = rig.bus.add_device();
  third.product = "Third";
  third.product_id = 0x9999;
  auto& p = rig.make();
  ASSERT_EQ(p.count_cameras(), 2);
  EXPECT_EQ(p.camera_name(0), "First");
  EXPECT_EQ(p.camera_name(1), "Third");
  // Index 2 is a valid bus position but lies one past the two counted cameras, so it has to be
  // refused, as is -1.
  EXPECT_EQ(thrown_text([&] { p.camera_name(2); }), "Internal error in the UVC subsystem");
  EXPECT_EQ(thrown_text([&] { p.camera_name(-1); }), "Internal error in the UVC subsystem");
  // Index 1 has to open bus position 2. Using the index directly on the device list would hit the
  // unreadable device.
  p.open_camera(1);
  EXPECT_EQ(p.get_camera_name(), "Third");
  EXPECT_EQ(p.get_camera_index(), 1);
  EXPECT_EQ(third.handles_open, 1);
  rig.expect_all_released();
}

TEST(Uvc_Devices, CameraGoneBetweenCountAndOpenIsAnError) {
  Uvc_Rig rig;
  auto& d = rig.bus.add_device();
  auto& p = rig.make();
  ASSERT_EQ(p.count_cameras(), 1);
  // The count of 1 was taken before the unplug, so index 0 still passes the range check and the
  // failure appears only when the descriptor is read.
  rig.bus.unplug(0);
  const std::string text =
      std::string("Unable to get the descriptor, ") + uvc_strerror(UVC_ERROR_IO);
  EXPECT_EQ(thrown_text([&] { p.camera_name(0); }), text);
  EXPECT_EQ(thrown_text([&] { p.open_camera(0); }), text);
  EXPECT_EQ(d.handles_open, 0);
  // After the failed open no camera counts as open, so building lists is refused as well.
  EXPECT_EQ(thrown_text([&] { p.build_format_list(); }),
            "Internal error while processing UVC subsystem.");
  rig.expect_all_released();
}

TEST(Uvc_Devices, OpenTwiceAndCloseTwiceOnlyLog) {
  Uvc_Rig rig;
  auto& d = rig.bus.add_device();
  auto& p = rig.make();
  p.count_cameras();
  Log_Capture log;
  p.open_camera(0);
  // The repeated open must not take a second handle, since the one close below brings handles_open
  // back to 0. The repeated close likewise only writes a log line.
  p.open_camera(0);
  p.close_camera();
  p.close_camera();
  const std::string lines = log.take();
  EXPECT_THAT(lines, HasSubstr("[UVC]  Camera is now open"));
  EXPECT_THAT(lines, HasSubstr("[UVC]  Camera already open or not going to be opened"));
  EXPECT_THAT(lines, HasSubstr("[UVC]  Camera disconnected"));
  EXPECT_THAT(lines, HasSubstr("[UVC]  Camera already closed or not is not going to be closed"));
  EXPECT_EQ(d.handles_open, 0);
  EXPECT_EQ(rig.bus.contexts_open(), 0);  // closing releases the library with the camera
  // The next open scans again.
  p.open_camera(0);
  EXPECT_EQ(d.handles_open, 1);
  rig.expect_all_released();
}

TEST(Uvc_Devices, FormatListFollowsTheDescriptors) {
  Uvc_Rig rig;
  rig.bus.add_device({{"Y800", UVC_VS_FORMAT_UNCOMPRESSED, {{1280, 720}, {1920, 960}, {640, 1080}}},
                      {"YUY2", UVC_VS_FORMAT_UNCOMPRESSED, {{320, 240}}},
                      {"MJPG", UVC_VS_FORMAT_MJPEG, {{320, 240}}},
                      {"BY8 ", UVC_VS_FORMAT_UNCOMPRESSED, {{320, 240}}},
                      {"Y16 ", UVC_VS_FORMAT_FRAME_BASED, {{320, 240}}}});
  auto& p = rig.open();
  struct Expected {
    const char* name;
    const char* compression;
    int32_t code;
  };
  // The names keep all four characters of the code, including the trailing blank in \"BY8 \" and
  // \"Y16 \". Y16 is listed as frame based and still reports \"Uncompressed\".
  const Expected expected[] = {{"Y800", "Uncompressed", 50000},
                               {"YUY2", "Uncompressed", 50001},
                               {"MJPG", "Compressed", 50003},
                               {"BY8 ", "Uncompressed", 50009},
                               {"Y16 ", "Uncompressed", 50010}};
  ASSERT_EQ(p.get_format_count(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(p.get_format_name(i), expected[i].name);
    EXPECT_EQ(p.get_format_compression(i), expected[i].compression);
    EXPECT_EQ(p.get_format_code(i), expected[i].code);
  }
  // Sizes come from the first format; the sensor is the largest width and height.
  ASSERT_EQ(p.get_resolution_count(), 3);
  uint16_t w = 0, h = 0;
  p.get_resolution(2, w, h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 1080);
  // Width and height are maximised separately: 1920 comes from 1920 x 960 and 1080 from 640 x
  // 1080, so the result need not be a size the camera lists.
  p.get_max_frame_size(w, h);
  EXPECT_EQ(w, 1920);
  EXPECT_EQ(h, 1080);
  rig.expect_all_released();
}

TEST(Uvc_Devices, UnknownFourccAbandonsTheFormatList) {
  Uvc_Rig rig;
  rig.bus.add_device({{"YUY2", UVC_VS_FORMAT_UNCOMPRESSED, {{320, 240}}},
                      {"H264", UVC_VS_FORMAT_FRAME_BASED, {{320, 240}}}});
  // The steps are written out because rig.open() would build the format list itself and let the
  // exception escape the test.
  auto& p = rig.make();
  p.count_cameras();
  p.open_camera(0);
  Log_Capture log;
  EXPECT_EQ(thrown_text([&] { p.build_format_list(); }), "Invalid fourcc code: H264");
  EXPECT_THAT(log.take(), HasSubstr("[UVC]  Invalid fourcc code: H264"));
  // YUY2 comes first and is valid, but the list ends up empty: one unknown code discards the
  // entries already read.
  EXPECT_EQ(p.get_format_count(), 0);
  rig.expect_all_released();
}

TEST(Uvc_Devices, ListsNeedAnOpenCamera) {
  Uvc_Rig rig;
  rig.bus.add_device();
  auto& p = rig.make();
  const std::string text = "Internal error while processing UVC subsystem.";
  // The same error covers both stages, before any scan here and after a scan without an open
  // camera below.
  EXPECT_EQ(thrown_text([&] { p.build_format_list(); }), text);
  p.count_cameras();
  EXPECT_EQ(thrown_text([&] { p.build_resolution_list(); }), text);
  rig.expect_all_released();
}

TEST(Uvc_Devices, CompressionTextByDescriptorSubtype) {
  // A lookup by exact value, not by range: 16 and 18 have texts of their own, while 17 between
  // them falls to \"Unknown\", as does 255.
  const std::pair<int, const char*> cases[] = {
      {0, "Undefined"},    {4, "Uncompressed"}, {5, "Uncompressed"}, {16, "Uncompressed"},
      {6, "Compressed"},   {7, "Compressed"},   {10, "Compressed"},  {12, "Format DV"},
      {13, "Colour Format"}, {18, "Stream Based"}, {17, "Unknown"},  {255, "Unknown"}};
  for (const auto& [subtype, text] : cases) {
    EXPECT_EQ(libuvc_Processor::compression_text(subtype), text) << subtype;
  }
}

TEST(Uvc_Devices, FixedAnswersFollowTheFormat) {
  Uvc_Rig rig;
  rig.bus.add_device({{"Y800", UVC_VS_FORMAT_UNCOMPRESSED, {{320, 240}}},
                      {"BY8 ", UVC_VS_FORMAT_UNCOMPRESSED, {{320, 240}}},
                      {"Y16 ", UVC_VS_FORMAT_UNCOMPRESSED, {{320, 240}}}});
  auto& p = rig.open();
  struct Case {
    int entry;
    int32_t colour_mode;
    bool colour, raw;
  };
  // Colour mode 0 goes with the raw Bayer entry, and both monochrome entries give 2. The answers
  // have to change as soon as another entry is selected, without streaming.
  for (const Case c : {Case{0, 2, false, false}, Case{1, 0, true, true}, Case{2, 2, false, false}}) {
    p.select_pixel_format(c.entry);
    EXPECT_EQ(p.get_colour_mode(), c.colour_mode) << c.entry;
    EXPECT_EQ(p.is_colour_format(), c.colour) << c.entry;
    EXPECT_EQ(p.is_raw_bayer(), c.raw) << c.entry;
    EXPECT_FALSE(p.is_16bit_format());
  }
  EXPECT_EQ(p.get_bayer_pattern(), 2);
  EXPECT_EQ(p.get_sdk_version_text(), "Libuvc SDK: 0.0.6");
  // Exposure is counted in units of 100 microseconds, so a millisecond holds 10.
  EXPECT_EQ(p.exposure_units_per_ms(), 10);
  rig.expect_all_released();
}

}  // namespace

namespace {

// The installed library: a machine without cameras (or without USB) is answered plainly.
TEST(Uvc_System, TheInstalledLibraryAnswersTheScan) {
  // Built without a library argument and without a capture state, so the scan runs against the
  // real USB system.
  libuvc_Processor p;
  uint16_t count = 0;
  const std::string text = thrown_text([&] { count = p.count_cameras(); });
  // The error text is tested before the count. After an exception count still has its initial 0,
  // which would otherwise be taken for a machine without cameras. If cameras are found, nothing
  // more is checked.
  if (!text.empty()) {
    EXPECT_THAT(text, testing::StartsWith("Unable to "));
  } else if (count == 0) {
    EXPECT_EQ(thrown_text([&] { p.camera_name(0); }), "No UVC cameras found");
  }
}

}  // namespace
