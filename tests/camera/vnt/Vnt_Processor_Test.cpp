// The VNT processor over the VNT library's test build and simulated cameras: listing and
// opening, the format and resolution lists, every control row, texts of failures, frames of
// each format with the software controls and the 16-bit rule, long exposures on a fake
// clock, cancel, pause, end of loop and close.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "Vnt_Processor_Rig.h"
#include "support/Log_Capture.h"
#include "support/Thrown_Text.h"

using namespace std::chrono_literals;
using Orvix::vnt_Processor;
using vnt_test::Camera_Setup;
using vnt_test::Rig;

namespace {

// The library's result of the camera's current exposure control.
long camera_exposure(int id) {
  // The -1 stays if the library writes no value.
  long value = -1;
  int automatic = 0;
  VNTGetControlValue(id, VNT_EXPOSURE, &value, &automatic);
  return value;
}

// A grab that is expected to block: runs on its own thread.
template <typename Grab>
std::future<void> start_grab(Grab grab) {
  // The async policy forces a thread of its own; a deferred grab would start only at get(), and
  // the test could not act on it while it blocks. The future's destructor waits too, so a test has
  // to release the grab before it leaves.
  return std::async(std::launch::async, grab);
}

}  // namespace

// One processor goes from an empty bus to two cameras, which shows that count_cameras picks up
// cameras plugged after the processor was made.
TEST(Vnt_Processor, lists_and_opens_cameras_with_their_texts) {
  Rig rig;
  vnt_Processor& p = rig.make();
  {
    Log_Capture log;
    EXPECT_EQ(p.count_cameras(), 0);
    EXPECT_EQ(thrown_text([&] { p.camera_name(0); }), "No VNT cameras found");
    EXPECT_EQ(thrown_text([&] { p.open_camera(0); }), "No VNT cameras found");
    // Exactly two lines for three calls: an empty count is a plain zero, while naming and opening
    // a camera fail with the text.
    EXPECT_EQ(count_of(log.take(), "VNT: No VNT cameras found"), 2u);
  }
  rig.plug({"PROC-A", "VNT-C29A", "First camera"});
  rig.plug({"PROC-B", "VNT-C29A", "Second camera"});
  ASSERT_EQ(p.count_cameras(), 2);
  EXPECT_EQ(p.camera_name(0), "First camera");
  EXPECT_EQ(p.camera_name(1), "Second camera");
  // With two cameras listed, valid indices are 0 and 1; 2 and -1 on either side give the internal
  // error instead of the text for an empty list.
  EXPECT_EQ(thrown_text([&] { p.camera_name(2); }), "Internal error in the VNT subsystem");
  EXPECT_EQ(thrown_text([&] { p.camera_name(-1); }), "Internal error in the VNT subsystem");

  {
    Log_Capture log;
    // Opening index 1 rather than 0 lets the name check below prove that the index was used.
    p.open_camera(1);
    const std::string text = log.take();
    EXPECT_NE(text.find("[VNT] Opening camera"), std::string::npos);
    EXPECT_NE(text.find("[VNT] Camera is now open"), std::string::npos);
  }
  EXPECT_TRUE(p.is_open());
  EXPECT_EQ(p.get_camera_name(), "Second camera");
  EXPECT_EQ(p.get_bin_level_count(), 0);
  uint16_t w = 0, h = 0;
  p.get_max_frame_size(w, h);
  EXPECT_EQ(w, 4096);
  EXPECT_EQ(h, 3000);
  // A second open through the processor changes nothing.
  const int id = p.camera_id();
  {
    Log_Capture log;
    // Index 0 is the other camera, so an unchanged ID shows that the request was ignored and did
    // not switch cameras.
    p.open_camera(0);
    EXPECT_EQ(count_of(log.take(), "[VNT] Camera is already open"), 1u);
  }
  EXPECT_EQ(p.camera_id(), id);
  EXPECT_EQ(p.get_sdk_version_text(), std::string("Vantor SDK: ") + VNTGetSDKVersion());
}

TEST(Vnt_Processor, failures_name_the_result_code) {
  // Codes 0 to 17 and 20 have names. The gap at 18 and 19 and the values outside the range, 21 and
  // -1, must fall back to the undefined text.
  const std::pair<int, const char*> names[] = {
      {0, "VNT_SUCCESS"},           {1, "VNT_ERROR_INVALID_INDEX"},
      {2, "VNT_ERROR_INVALID_ID"},  {3, "VNT_ERROR_INVALID_CONTROL_TYPE"},
      {4, "VNT_ERROR_CAMERA_CLOSED"}, {5, "VNT_ERROR_CAMERA_REMOVED"},
      {6, "VNT_ERROR_INVALID_PATH"},  {7, "VNT_ERROR_INVALID_FILEFORMAT"},
      {8, "VNT_ERROR_INVALID_SIZE"},  {9, "VNT_ERROR_INVALID_IMGTYPE"},
      {10, "VNT_ERROR_OUTOF_BOUNDARY"}, {11, "VNT_ERROR_TIMEOUT"},
      {12, "VNT_ERROR_INVALID_SEQUENCE"}, {13, "VNT_ERROR_BUFFER_TOO_SMALL"},
      {14, "VNT_ERROR_VIDEO_MODE_ACTIVE"}, {15, "VNT_ERROR_EXPOSURE_IN_PROGRESS"},
      {16, "VNT_ERROR_GENERAL_ERROR"}, {17, "VNT_ERROR_INVALID_MODE"},
      {18, "Undefined Error"},       {19, "Undefined Error"},
      {20, "VNT_ERROR_END"},         {21, "Undefined Error"},
      {-1, "Undefined Error"}};
  for (const auto& [code, name] : names) EXPECT_EQ(Orvix::vnt_error_name(code), name) << code;

  // A camera without device parameters is refused by the library.
  {
  // The inner block ends this rig before the next one begins. Both use the one global bus, and a
  // rig's destructor closes and unplugs every camera on it, so overlapping rigs would take each
  // other's cameras away.
  Rig rig;
  Camera_Setup broken;
  broken.valid_block = false;
  rig.plug(broken);
  vnt_Processor& p = rig.make();
  ASSERT_EQ(p.count_cameras(), 1);
  EXPECT_EQ(thrown_text([&] { p.open_camera(0); }),
            "Unable to open the camera : VNT_ERROR_INVALID_INDEX");
  EXPECT_FALSE(p.is_open());
  }

  // An unknown format is refused before the camera is touched.
  Rig good;
  good.plug();
  vnt_Processor& q = good.make();
  // The format list is never built and no entry is selected, which leaves the processor with a
  // format that apply_capture_format does not know.
  q.count_cameras();
  q.open_camera(0);
  Log_Capture log;
  bool card = false;
  EXPECT_EQ(thrown_text([&] { q.apply_capture_format(card); }),
            "Unable to set camera format, unknown colour space mode");
  EXPECT_EQ(count_of(log.take(), "VNT: Unable to set camera format, unknown colour space mode"),
            1u);
}

// The lists depend on the open camera: a colour camera offers four formats and a mono camera two,
// while both get the same ten sizes.
TEST(Vnt_Processor, format_and_resolution_lists_follow_the_camera) {
  struct Case {
    bool colour;
    std::vector<std::string> formats;
    std::vector<int32_t> codes;
  };
  const Case cases[] = {
      {true, {"RGB24 (8-bit)", "RAW 8", "RAW 16", "MONO8"}, {50000, 50001, 50002, 50003}},
      {false, {"MONO8", "MONO16"}, {50003, 50004}}};
  for (const Case& c : cases) {
    // Colour is set in two places, the sensor's media types here and the camera's identity below,
    // and the two have to agree.
    Rig rig(c.colour ? Rig::colour_media : Rig::mono_media);
    Camera_Setup setup;
    setup.model = c.colour ? "VNT-C29A" : "VNT-M29";
    setup.colour = c.colour;
    rig.plug(setup);
    vnt_Processor& p = rig.make();
    p.count_cameras();
    p.open_camera(0);
    p.build_format_list();
    ASSERT_EQ(p.get_format_count(), c.formats.size()) << c.colour;
    for (size_t i = 0; i < c.formats.size(); ++i) {
      EXPECT_EQ(p.get_format_name(static_cast<int>(i)), c.formats[i]);
      EXPECT_EQ(p.get_format_code(static_cast<int>(i)), c.codes[i]);
      EXPECT_EQ(p.get_format_compression(static_cast<int>(i)), "Uncompressed");
    }
    // No format has been selected yet, so this is the answer for the camera itself: 0 for colour,
    // 2 for mono.
    EXPECT_EQ(p.get_colour_mode(), c.colour ? 0 : 2);
    p.build_resolution_list();
    ASSERT_EQ(p.get_resolution_count(), 10);
    uint16_t w = 0, h = 0;
    p.get_resolution(0, w, h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    p.get_resolution(8, w, h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    // The last entry is the sensor's full size, the 4096 x 3000 the rig configured, and not a
    // fixed size like the 320 x 240 of entry 0.
    p.get_resolution(9, w, h);
    EXPECT_EQ(w, 4096);
    EXPECT_EQ(h, 3000);
    p.free_mode_lists();
    EXPECT_EQ(p.get_format_count(), 0);
    EXPECT_EQ(p.get_resolution_count(), 0);
  }
}

// All four formats run on one open camera, since open_with keeps the processor, so this also
// covers changing from one format to the next.
TEST(Vnt_Processor, format_selection_sets_type_depth_and_colour_answers) {
  Rig rig;
  rig.plug();
  struct Case {
    const char* format;
    int type;
    bool is_16bit;
    bool raw;
    int colour_mode;
    bool colour_format;
  };
  // RAW 16 asks the library for its 12-bit type, and RGB24 alone gives colour mode 1. MONO8 on a
  // colour camera shares mode 0 with the raw formats, so only is_colour_format tells it apart from
  // them.
  const Case cases[] = {{"RGB24 (8-bit)", VNT_IMG_RGB24, false, false, 1, true},
                        {"RAW 8", VNT_IMG_RAW8, false, true, 0, true},
                        {"RAW 16", VNT_IMG_RAW12, true, true, 0, true},
                        {"MONO8", VNT_IMG_Y8, false, false, 0, false}};
  for (const Case& c : cases) {
    vnt_Processor& p = rig.open_with(c.format);
    int type = -1;
    ASSERT_EQ(VNTGetOutputImageType(p.camera_id(), &type), VNT_SUCCESS);
    EXPECT_EQ(type, c.type) << c.format;
    int x = -1, y = -1, width = 0, height = 0, bin = 0;
    ASSERT_EQ(VNTGetROIFormat(p.camera_id(), &x, &y, &width, &height, &bin), VNT_SUCCESS);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 32);
    EXPECT_EQ(bin, 1);
    EXPECT_EQ(camera_exposure(p.camera_id()), 30000) << "a format change starts at 30 ms";
    // Starts as the opposite of the expected answer, so the check passes only if get_depth_info
    // really writes it.
    bool deep = !c.is_16bit;
    int32_t adc = 0;
    p.get_depth_info(deep, adc);
    EXPECT_EQ(deep, c.is_16bit) << c.format;
    EXPECT_EQ(p.is_raw_bayer(), c.raw) << c.format;
    EXPECT_EQ(p.get_colour_mode(), c.colour_mode) << c.format;
    EXPECT_EQ(p.is_colour_format(), c.colour_format) << c.format;
    // A thousand units per millisecond makes exposures microseconds: the 30000 checked above is 30
    // ms.
    EXPECT_EQ(p.exposure_units_per_ms(), 1000);
    int32_t rx = 0, ry = 0;
    EXPECT_TRUE(p.get_roi_start(rx, ry));
    // For the 64 x 32 frame the start is 32, 16, half of each side.
    EXPECT_EQ(rx, 32);
    EXPECT_EQ(ry, 16);
  }
  // The region start goes to the camera at the output size and bin 1.
  vnt_Processor& p = *rig.processor;
  // apply_roi_start takes no arguments and reads the start from the shared capture state, so the
  // state has to be filled first.
  rig.state.roi_x = 8;
  rig.state.roi_y = 4;
  p.apply_roi_start();
  int x = -1, y = -1, width = 0, height = 0, bin = 0;
  ASSERT_EQ(VNTGetROIFormat(p.camera_id(), &x, &y, &width, &height, &bin), VNT_SUCCESS);
  EXPECT_EQ(x, 8);
  EXPECT_EQ(y, 4);
  EXPECT_EQ(width, 64);
}

TEST(Vnt_Processor, bayer_pattern_follows_the_camera_property) {
  // The property of the simulated camera; the program's numbering for each library answer.
  struct Case {
    uint32_t media;
    int library;  // VNT_BAYER_*
    int program;  // 0 RGGB, 1 BGGR, 2 GBRG, 3 GRBG
  };
  // The program's numbers do not follow the order of these media codes: 0x01080008 gives 3 and
  // 0x0108000A gives 2, so the mapping cannot be replaced by an offset.
  for (const Case& c : {Case{0x01080009, VNT_BAYER_RG, 0}, Case{0x0108000B, VNT_BAYER_BG, 1},
                        Case{0x01080008, VNT_BAYER_GR, 3}, Case{0x0108000A, VNT_BAYER_GB, 2}}) {
    // A list of one type differs from mono_media, so the rig registers a colour sensor, and that
    // single type decides the Bayer order.
    Rig rig({c.media});
    rig.plug();
    vnt_Processor& p = rig.open_with("RAW 8");
    VNT_CAMERA_PROPERTY property{};
    ASSERT_EQ(VNTGetCameraProperty(p.camera_id(), &property), VNT_SUCCESS);
    // The library's own answer is asserted first, so a wrong simulated camera is not mistaken for
    // a wrong mapping in the processor.
    ASSERT_EQ(property.BayerPattern, c.library) << std::hex << c.media;
    EXPECT_EQ(p.get_bayer_pattern(), c.program) << std::hex << c.media;
  }
}

TEST(Vnt_Processor, control_table) {
  Rig rig;
  rig.plug();
  vnt_Processor& p = rig.open_with("RAW 8");
  // Generic numbers, every one from 0 to 56.
  const std::map<int, int32_t> mapped = {
      {2, 8},         {4, 0},         {5, 2},         {7, 9},         {8, 10},
      {10, 11},       {11, 4},        {12, 5},        {13, 6},        {15, 13},
      {22, 20200407}, {36, 20200405}, {37, 20200406}, {45, 20200402}, {46, 20200401},
      {47, 20200403}, {51, 20200404}, {55, 20200408}};
  // A number missing from the map must give 99999999, the marker for no such control. Generic 2
  // gives 8, for instance, while 3 gives the marker.
  for (int generic = 0; generic <= 56; ++generic) {
    const auto it = mapped.find(generic);
    EXPECT_EQ(p.map_control_id(generic), it == mapped.end() ? 99999999 : it->second) << generic;
    EXPECT_EQ(p.auto_control_state(generic), 0);
  }

  // Support: the processor's own identifiers by rule, camera controls by asking the camera.
  struct Support {
    int32_t id;
    bool raw8;   // supported with RAW 8 on a colour camera
    bool rgb24;  // ... with RGB24
  };
  const Support support[] = {{20200401, true, true},  {20200402, true, true},
                             {20200403, false, false}, {20200407, false, false},
                             {99999999, false, false}, {20200404, true, true},
                             {2021072801, true, true}, {20200405, false, true},
                             {20200406, false, true},  {20200408, true, true},
                             {VNT_GAIN, true, true},   {VNT_WB_R, true, true},
                             {VNT_COOLER_POWER, false, false}, {12345, false, false}};
  for (const Support& s : support) EXPECT_EQ(p.is_control_supported(s.id), s.raw8) << s.id;
  // This is the same processor object as p, now switched to RGB24, so every later check through p
  // also runs in RGB24. Identifiers 20200405 and 20200406 are the rows that change with the
  // switch.
  vnt_Processor& rgb = rig.open_with("RGB24 (8-bit)");
  for (const Support& s : support) EXPECT_EQ(rgb.is_control_supported(s.id), s.rgb24) << s.id;

  // Ranges: the white-balance defaults are the processor's; an absent control is 99999999.
  int32_t d = 0, lo = 0, hi = 0, has_auto = 0;
  struct Range {
    int32_t id;
    int32_t default_value;
  };
  for (const Range& r : {Range{VNT_WB_R, 41}, Range{VNT_WB_G, 25}, Range{VNT_WB_B, 41}}) {
    // Cleared before each call, so the 1 expected below must come from this call and not from the
    // one before.
    has_auto = 0;
    ASSERT_TRUE(p.get_control_range(r.id, d, lo, hi, has_auto)) << r.id;
    EXPECT_EQ(d, r.default_value) << r.id;
    EXPECT_EQ(has_auto, 1);
    EXPECT_LT(lo, hi);
  }
  VNT_CONTROL_CAPS caps{};
  int count = 0;
  ASSERT_EQ(VNTGetNumOfControls(p.camera_id(), &count), VNT_SUCCESS);
  bool found = false;
  // The library's own gain row is looked up so that the processor's range can be compared with it
  // without fixing the numbers here.
  for (int i = 0; i < count && !found; ++i) {
    VNT_CONTROL_CAPS row{};
    VNTGetControlCaps(p.camera_id(), i, &row);
    if (row.ControlType == VNT_GAIN) {
      caps = row;
      found = true;
    }
  }
  ASSERT_TRUE(found);
  ASSERT_TRUE(p.get_control_range(VNT_GAIN, d, lo, hi, has_auto));
  EXPECT_EQ(d, caps.DefaultValue);
  EXPECT_EQ(lo, caps.MinValue);
  EXPECT_EQ(hi, caps.MaxValue);
  // Kept apart because the calls for absent controls overwrite lo with 99999999.
  const int32_t gain_min = lo;
  // Both calls return false and yet fill every output, has_auto included, so a caller cannot take
  // written values as a sign of success. One identifier is the marker itself, the other a control
  // this camera does not support.
  for (int32_t absent : {99999999, int32_t{VNT_COOLER_POWER}}) {
    has_auto = 0;
    EXPECT_FALSE(p.get_control_range(absent, d, lo, hi, has_auto));
    EXPECT_EQ(d, 99999999);
    EXPECT_EQ(lo, 99999999);
    EXPECT_EQ(hi, 99999999);
    EXPECT_EQ(has_auto, 1);
  }
  int64_t ed = 0, elo = 0, ehi = 0;
  ASSERT_TRUE(p.get_exposure_range(ed, elo, ehi, has_auto));
  EXPECT_LT(elo, ehi);
  EXPECT_GE(ed, elo);

  // Writes and reads.
  p.set_control(VNT_GAIN, gain_min + 1);
  // One above the minimum, so a control left at its lowest value would not pass.
  EXPECT_EQ(p.poll_control_value(VNT_GAIN), gain_min + 1);
  p.set_control(99999999, 5);  // nothing happens
  p.set_control(2021072801, 5);
  {
    Log_Capture log;
    // Searching backwards from position 0 can match only at the start, so a result of 0 means that
    // the text begins with the prefix. Which error code follows is left open.
    EXPECT_EQ(thrown_text([&] { p.set_control(20200405, 1); }).rfind("[VNT] VNT_ERROR", 0), 0u);
    EXPECT_NE(log.take().find("[VNT] VNT_ERROR"), std::string::npos);
  }
  EXPECT_EQ(thrown_text([&] { p.poll_control_value(VNT_COOLER_POWER); })
                .rfind("Unable to get a control value from the camera : VNT_ERROR", 0),
            0u);
  // Automatic exposure writes the stored exposure with the automatic flag.
  rig.state.exposure = 12345;
  // The 1 is the automatic flag and not an exposure; the value to write comes from the state set
  // above.
  p.set_control(20200401, 1);
  long value = 0;
  int automatic = 0;
  ASSERT_EQ(VNTGetControlValue(p.camera_id(), VNT_EXPOSURE, &value, &automatic), VNT_SUCCESS);
  EXPECT_EQ(automatic, 1);
  p.set_control(20200401, 0);
  // The white balance as a whole; a refused automatic flag is no failure.
  rig.state.wb_red = 50;
  rig.state.wb_green = 30;
  rig.state.wb_blue = 60;
  p.set_control(20200403, 0);
  // The 7 in general makes sure that the 0 expected below was written by the call.
  int32_t red = 0, green = 0, blue = 0, general = 7;
  p.get_white_balance(red, green, blue, general);
  EXPECT_EQ(red, 50);
  EXPECT_EQ(green, 30);
  EXPECT_EQ(blue, 60);
  EXPECT_EQ(general, 0);
}

// Each format must fill exactly its own frame, neither less nor more.
TEST(Vnt_Processor, frames_of_each_format) {
  Rig rig;
  auto hw = rig.plug();
  hw->set_pattern([](uint8_t* image, const vnt::stImageInfo& info, int) {
    std::memset(image, 0x40, static_cast<size_t>(info.size));
  });
  struct Case {
    const char* format;
    size_t bytes_per_pixel;
  };
  for (const Case& c : {Case{"RAW 8", 1}, Case{"MONO8", 1}, Case{"RGB24 (8-bit)", 3}}) {
    vnt_Processor& p = rig.open_with(c.format);
    p.start_streaming();
    // Sixteen spare bytes follow the frame and everything starts as 0xA5. For RGB24 the frame is
    // 64 * 32 * 3 = 6144 bytes, so byte 6143 must change and byte 6144 must keep its mark.
    std::vector<uint8_t> frame(64 * 32 * c.bytes_per_pixel + 16, 0xA5);
    p.grab_frame_8bit(frame.data());
    EXPECT_NE(frame[0], 0xA5) << c.format;
    EXPECT_NE(frame[64 * 32 * c.bytes_per_pixel - 1], 0xA5) << c.format;
    EXPECT_EQ(frame[64 * 32 * c.bytes_per_pixel], 0xA5) << c.format << ": past the frame";
    // Only the raw format is expected to carry the sensor's byte through unchanged; for the other
    // two it is enough that the mark is gone.
    if (std::string(c.format) == "RAW 8") {
      EXPECT_EQ(frame[100], 0x40);
    }
    // With false the loop ends but the camera stays open, so the next round can select another
    // format on the same session.
    p.end_camera_loop(false);
  }
}

TEST(Vnt_Processor, software_controls_on_8bit_frames) {
  Rig rig;
  auto hw = rig.plug();
  hw->set_pattern([](uint8_t* image, const vnt::stImageInfo& info, int) {
    // The bytes rise by 7 and wrap at 256. As 7 is odd, each run of 256 pixels holds every byte
    // value once, so the tables are tried over the whole input range.
    for (int i = 0; i < info.size; ++i) image[i] = static_cast<uint8_t>(i * 7);
  });
  vnt_Processor& p = rig.open_with("RAW 8");
  p.start_streaming();
  std::vector<uint8_t> plain(64 * 32), adjusted(64 * 32);
  // Taken before the software controls are switched on, this frame is the input for the expected
  // values below. That works because the pattern gives the same image for every frame.
  p.grab_frame_8bit(plain.data());
  EXPECT_EQ(plain[3], 21);

  // The reference loop: gain, clamp, then the three tables in a chain.
  struct Setting {
    float gain;
    int gamma, contrast, brightness;
  };
  for (const Setting& s : {Setting{2.0f, 10, 0, 0}, Setting{0.5f, 25, 300, 100},
                           Setting{1.3f, 3, 100, 400}}) {
    rig.state.sw_apply_to_saved = true;
    rig.state.sw_gain = s.gain;
    rig.state.sw_gamma = s.gamma;
    rig.state.sw_contrast = s.contrast;
    rig.state.sw_brightness = s.brightness;
    p.grab_frame_8bit(adjusted.data());
    for (size_t i = 0; i < plain.size(); ++i) {
      float v = static_cast<float>(plain[i]) * s.gain;
      // The cast cuts off the fraction: pixel 3 is 21, and at gain 0.5 its 10.5 becomes 10. At
      // gain 2 a pixel of 200 would be 400 and is held at 255.
      const int clamped = v > 255.0f ? 255 : v < 0.0f ? 0 : static_cast<int>(v);
      // Gamma rows are 256 entries long: the value 10 with gamma 25 reads entry 25 * 256 + 10 =
      // 6410.
      const int t1 = rig.tables.gamma[static_cast<size_t>(s.gamma) * 256 + clamped];
      // Contrast and brightness rows are 512 entries apart, but the mask keeps the index within
      // one byte, so only the first half of a row is read.
      const int t2 = rig.tables.contrast[static_cast<size_t>(s.contrast) * 512 + (t1 & 0xFF)];
      const int t3 = rig.tables.brightness[static_cast<size_t>(s.brightness) * 512 + (t2 & 0xFF)];
      ASSERT_EQ(adjusted[i], static_cast<uint8_t>(t3)) << i << " gain " << s.gain;
    }
  }
  // Gain 2 with the neutral rows: 200 saturates, 100 doubles.
  rig.state.sw_gain = 2.0f;
  // These rows pass a value through unchanged, so the results below show the gain and the clamp
  // alone.
  rig.state.sw_gamma = 9;
  rig.state.sw_contrast = 256;
  rig.state.sw_brightness = 256;
  hw->set_pattern([](uint8_t* image, const vnt::stImageInfo& info, int) {
    for (int i = 0; i < info.size; ++i) image[i] = i % 2 ? 200 : 100;
  });
  p.grab_frame_8bit(adjusted.data());
  p.grab_frame_8bit(adjusted.data());  // the first may still be of the old pattern
  EXPECT_EQ(adjusted[1], 255);
  EXPECT_EQ(adjusted[0], 200);
  // With the switch off the frame is the camera's.
  rig.state.sw_apply_to_saved = false;
  // Gain and rows stay set, so the switch by itself decides whether they act, and it takes effect
  // on the very next grab.
  p.grab_frame_8bit(adjusted.data());
  EXPECT_EQ(adjusted[0], 100);
  EXPECT_EQ(adjusted[1], 200);
}

TEST(Vnt_Processor, sixteen_bit_frames_scale_twelve_bit_samples) {
  Rig rig;
  auto hw = rig.plug();
  hw->set_pattern([](uint8_t* image, const vnt::stImageInfo& info, int) {
    // Samples are two bytes, low byte first; the bound keeps the second write inside the image.
    // The pattern repeats three 12-bit values, the highest being 0x0FFF.
    for (int i = 0; i + 1 < info.size; i += 2) {
      const uint16_t v = (i / 2) % 3 == 0 ? 0x0ABC : (i / 2) % 3 == 1 ? 0x0010 : 0x0FFF;
      image[i] = static_cast<uint8_t>(v & 0xFF);
      image[i + 1] = static_cast<uint8_t>(v >> 8);
    }
  });
  vnt_Processor& p = rig.open_with("RAW 16");
  p.start_streaming();
  std::vector<uint16_t> frame(64 * 32);
  // With mapping 1 a sample is multiplied by 16 to fill the 16-bit range: 0x0ABC becomes 0xABC0
  // and 0x0FFF becomes 0xFFF0. With 0 it is delivered as it came.
  rig.state.mapping_16bit = 1;
  p.grab_frame_16bit(frame.data());
  EXPECT_EQ(frame[0], 0xABC0);
  EXPECT_EQ(frame[1], 0x0100);
  EXPECT_EQ(frame[2], 0xFFF0);
  // The extremes are in the scale of the delivered frame and not of the sensor, so they change
  // with the mapping.
  EXPECT_EQ(rig.display_max, 0xFFF0);
  EXPECT_EQ(rig.display_min, 0x0100);
  rig.state.mapping_16bit = 0;
  p.grab_frame_16bit(frame.data());
  EXPECT_EQ(frame[0], 0x0ABC);
  EXPECT_EQ(rig.display_max, 0x0FFF);
  EXPECT_EQ(rig.display_min, 0x0010);
  // Held extremes stay as they were.
  rig.state.trim_applied = true;
  // Neither 7 nor 3 occurs in any frame of this pattern, so an update of the extremes could not go
  // unnoticed. The samples themselves are still scaled.
  rig.display_max = 7;
  rig.display_min = 3;
  rig.state.mapping_16bit = 1;
  p.grab_frame_16bit(frame.data());
  EXPECT_EQ(frame[0], 0xABC0);
  EXPECT_EQ(rig.display_max, 7);
  EXPECT_EQ(rig.display_min, 3);
}

// The time-out is driven by the fake clock, so a 75-second wait is tested in a few seconds.
TEST(Vnt_Processor, long_exposure_without_a_frame_times_out_on_the_countdown) {
  Rig rig;
  auto hw = rig.plug();
  vnt_Processor& p = rig.open_with("RAW 8");
  p.start_streaming();
  p.set_long_exposure_mode(true);
  // Switching the mode posts one event whose integer is the new state, 1 for on and, at the end of
  // the test, 0 for off.
  ASSERT_EQ(rig.events.of(1000074).size(), 1u);
  EXPECT_EQ(rig.events.of(1000074)[0].value, 1);
  hw->producing = false;
  // In microseconds: 60,000,000 / 1000 = 60,000 ms, and the 15,000 ms margin gives the 75,000
  // expected of the countdown.
  rig.state.exposure = 60'000'000;  // 60 s
  std::vector<uint8_t> frame(64 * 32);
  // Let what is on its way arrive first.
  while (VNTGetVideoData(p.camera_id(), frame.data(), 64 * 32, 100) == VNT_SUCCESS) {
  }
  auto grab = start_grab([&] { p.grab_frame_8bit(frame.data()); });
  // The countdown runs for the exposure and a 15-second margin; short of that the grab waits.
  while (rig.clock->starts.load() == 0) std::this_thread::sleep_for(1ms);
  // Fake_Countdown stores the interval before it raises the start count, so once the loop above
  // has seen a start this value is the right one.
  EXPECT_EQ(rig.clock->last_interval.load(), 75000);
  rig.clock->now = 74000;
  // The clock stands 1000 ms short of the deadline. A time-out of this wait is the wanted result:
  // the grab is still blocked after 1.5 seconds of real time.
  EXPECT_EQ(grab.wait_for(1500ms), std::future_status::timeout);
  rig.clock->now = 75000;
  try {
    // get() throws again here what the grab threw on its own thread, which is the plain integer
    // -2.
    grab.get();
    ADD_FAILURE() << "no time-out";
  } catch (int code) {
    EXPECT_EQ(code, -2);
  }
  EXPECT_GE(rig.events.of(1000046).size(), 1u);
  EXPECT_TRUE(rig.events.of(1000046)[0].queued);
  p.set_long_exposure_mode(false);
  ASSERT_EQ(rig.events.of(1000074).size(), 2u);
  EXPECT_EQ(rig.events.of(1000074)[1].value, 0);
}

TEST(Vnt_Processor, cancel_acts_on_long_exposures_only) {
  Rig rig;
  auto hw = rig.plug();
  vnt_Processor& p = rig.open_with("RAW 8");
  p.start_streaming();
  p.set_exposure(20000);
  // Outside long-exposure mode cancel reports false and leaves both the camera's exposure and the
  // cancel flag alone.
  EXPECT_FALSE(p.cancel_exposure(false));
  EXPECT_EQ(camera_exposure(p.camera_id()), 20000);
  EXPECT_FALSE(rig.state.exposure_cancel_in_progress.load());

  // A blocked long grab: cancel returns once the grab has seen the flag; no frame is given.
  p.set_long_exposure_mode(true);
  hw->producing = false;
  // Ten minutes on a clock that never moves: the grab cannot run out by itself, so only the cancel
  // can end it.
  rig.state.exposure = 600'000'000;
  std::vector<uint8_t> frame(64 * 32, 0xA5);
  // Frames made before the camera stopped producing are taken out first, or the grab would return
  // one of them instead of blocking. The loop ends at the first call that gets nothing within 100
  // ms.
  while (VNTGetVideoData(p.camera_id(), frame.data(), 64 * 32, 100) == VNT_SUCCESS) {
  }
  // The calls above may have written into the buffer, so it is marked afresh for the check that
  // the cancelled grab delivers nothing.
  std::fill(frame.begin(), frame.end(), 0xA5);
  auto grab = start_grab([&] { p.grab_frame_8bit(frame.data()); });
  while (rig.clock->starts.load() == 0) std::this_thread::sleep_for(1ms);
  // The countdown's start comes before the wait for a frame; the pause gives the grab time to get
  // there.
  std::this_thread::sleep_for(50ms);
  Log_Capture log;
  EXPECT_TRUE(p.cancel_exposure(false));
  EXPECT_EQ(grab.wait_for(2min), std::future_status::ready);
  // Would throw if the grab had; unlike a time-out, a cancelled grab returns normally.
  grab.get();
  const std::string text = log.take();
  EXPECT_NE(text.find("[VNT] Exposure terminated"), std::string::npos);
  EXPECT_NE(text.find("[VNT] Exposure cancelled"), std::string::npos);
  EXPECT_EQ(frame[0], 0xA5);
  // The cancel leaves the camera at 1000 microseconds, 1 ms, so the long exposure has to be
  // written again afterwards.
  EXPECT_EQ(camera_exposure(p.camera_id()), 1000);
  EXPECT_TRUE(rig.state.exposure_cancel_in_progress.load());

  // A failing exposure write makes the cancel fail with its line.
  VNTCloseCamera(p.camera_id());
  Log_Capture failed;
  // The session was closed directly through the library, without the processor's knowledge, so its
  // exposure write has nothing to act on.
  EXPECT_FALSE(p.cancel_exposure(false));
  EXPECT_NE(failed.take().find("[VNT[ Unable to cancel exposure"), std::string::npos);
}

TEST(Vnt_Processor, pause_blocks_grabs_until_the_next_exposure_write) {
  Rig rig;
  auto hw = rig.plug();
  vnt_Processor& p = rig.open_with("MONO8");
  p.start_streaming();
  std::vector<uint8_t> frame(64 * 32, 0xA5);
  p.set_stream_paused(true);  // streaming mode: nothing happens
  EXPECT_TRUE(rig.events.of(1000048).empty());
  p.grab_frame_8bit(frame.data());
  EXPECT_NE(frame[0], 0xA5);
  // In streaming mode it is this resume, and not the pause before it, that blocks the grabs. They
  // return without an error and leave the buffer as it was, so a caller cannot tell from the
  // return that no frame came.
  p.set_stream_paused(false);
  std::fill(frame.begin(), frame.end(), 0xA5);
  {
    Log_Capture log;
    for (int i = 0; i < 3; ++i) p.grab_frame_8bit(frame.data());
    EXPECT_EQ(count_of(log.take(), "[VNT] Blocking exposure"), 3u);
  }
  EXPECT_EQ(frame[0], 0xA5);
  p.reapply_exposure();
  rig.state.exposure = 1000;
  p.reapply_exposure();
  // With the exposure written again the block is gone and the frame replaces the marks.
  p.grab_frame_8bit(frame.data());
  EXPECT_NE(frame[0], 0xA5);
  // In long-exposure mode a pause or resume is announced at once.
  p.set_long_exposure_mode(true);
  p.set_stream_paused(false);
  // The count of one also proves that the calls made in streaming mode posted nothing. The event
  // is handled directly on the calling thread instead of being queued.
  ASSERT_EQ(rig.events.of(1000048).size(), 1u);
  EXPECT_FALSE(rig.events.of(1000048)[0].queued);
}

// close_camera acts only after end_camera_loop(true). A close before that, or after an end of loop
// with false, leaves the camera open.
TEST(Vnt_Processor, close_needs_the_end_of_loop_with_close) {
  Rig rig;
  rig.plug();
  vnt_Processor& p = rig.open_with("RAW 8");
  p.start_streaming();
  {
    Log_Capture log;
    p.close_camera();
    EXPECT_EQ(count_of(log.take(), "[VNT] Camera is not going to be closed"), 1u);
  }
  EXPECT_TRUE(p.is_open());
  int count = 0;
  // Asks the library itself, so the session is known to be alive and not just reported as open by
  // the processor.
  EXPECT_EQ(VNTGetNumOfControls(p.camera_id(), &count), VNT_SUCCESS);
  p.end_camera_loop(false);
  p.close_camera();
  EXPECT_TRUE(p.is_open());
  {
    Log_Capture log;
    p.end_camera_loop(true);
    p.close_camera();
    const std::string text = log.take();
    EXPECT_NE(text.find("[VNT] Ending camera loop complete"), std::string::npos);
    EXPECT_NE(text.find("[VNT] Camera closed"), std::string::npos);
  }
  EXPECT_FALSE(p.is_open());
  // The library no longer accepts the processor's camera ID, so the session has really ended.
  EXPECT_EQ(VNTGetNumOfControls(p.camera_id(), &count), VNT_ERROR_INVALID_ID);
}

// Both ways of stopping must free a grab that waits for a frame, without an exception and without
// a picture.
TEST(Vnt_Processor, close_or_end_of_loop_during_a_blocked_grab) {
  for (const bool end_first : {true, false}) {
    Rig rig;
    auto hw = rig.plug();
    vnt_Processor& p = rig.open_with("RAW 8");
    p.start_streaming();
    hw->producing = false;
    std::vector<uint8_t> frame(64 * 32, 0xA5);
    while (VNTGetVideoData(p.camera_id(), frame.data(), 64 * 32, 100) == VNT_SUCCESS) {
    }
    std::fill(frame.begin(), frame.end(), 0xA5);
    auto grab = start_grab([&] { p.grab_frame_8bit(frame.data()); });
    // Gives the grab time to be waiting before the loop is ended or the camera closed.
    std::this_thread::sleep_for(100ms);
    if (end_first) p.end_camera_loop(true);
    p.close_camera();
    EXPECT_EQ(grab.wait_for(2min), std::future_status::ready) << end_first;
    grab.get();
    EXPECT_EQ(frame[0], 0xA5) << end_first;
    // After end_camera_loop(true) the close goes through. Without it the grab is freed all the
    // same, but the camera stays open and the rig's destructor closes it.
    EXPECT_EQ(p.is_open(), !end_first);
  }
}

TEST(Vnt_Processor, forced_reset) {
  Rig rig;
  vnt_Processor& p = rig.make();
  EXPECT_EQ(thrown_text([&] { p.force_reset(); }), "No VNT cameras found on the USB bus");
  rig.plug();
  Log_Capture log;
  // No camera has been counted or opened through this processor, so the reset has to find the
  // newly plugged one by itself.
  p.force_reset();
  EXPECT_EQ(count_of(log.take(), "[VNT] Forced connection reset"), 1u);
}
