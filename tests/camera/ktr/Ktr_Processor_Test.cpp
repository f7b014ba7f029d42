// The KTR processor over the real KTC API and simulated cameras: listing and opening, the
// format and resolution lists, every control row, texts of failures, video frames with the
// software controls and the 16-bit conversion, single exposures in long-exposure mode with
// their status protocol, the cancel and pause flag rules, end of loop and close.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <thread>
#include <vector>

#include "Ktr_Processor_Rig.h"
#include "support/Eventually.h"
#include "support/Log_Capture.h"
#include "support/Thrown_Text.h"

using namespace std::chrono_literals;
using Orvix::ktr_Processor;
using ktr_test::Rig;

namespace {

// Reads the control straight from the KTC API, past the processor, so a test can compare the
// processor's answer with what the API holds. The automatic flag is handed out only when a pointer
// is given.
int64_t control(int id, int kind, int* automatic = nullptr) {
  int64_t value = -1;
  int flag = -1;
  KTCGetControlValue(id, kind, &value, &flag);
  if (automatic) *automatic = flag;
  return value;
}

}  // namespace

TEST(Ktr_Processor, result_texts) {
  // Codes 17 and -1 lie just outside the range 0 to 16 and must share one fallback text.
  const std::map<int, const char*> texts = {
      {0, "Success"},          {1, "Invalid Index"},         {2, "Invalid ID"},
      {3, "Invalid Control Type"}, {4, "Camera Closed"},     {5, "Camera Removed"},
      {6, "Invalid Camera Path"}, {7, "Invalid File Format"}, {8, "Invalid Size"},
      {9, "Invalid Image Type"}, {10, "Out of Boundary"},    {11, "Camera Timeout"},
      {12, "Invalid Sequence"},  {13, "Buffer too small"},   {14, "Video mode Active"},
      {15, "Exposure in progress"}, {16, "General Error"},   {17, "Undefined Error"},
      {-1, "Undefined Error"}};
  for (const auto& [code, text] : texts) EXPECT_EQ(Orvix::ktr_error_text(code), text) << code;
}

TEST(Ktr_Processor, lists_and_opens_cameras) {
  Rig rig;
  ktr_Processor& p = rig.make();
  {
    Log_Capture log;
    EXPECT_EQ(p.count_cameras(), 0);
    // An empty list has its own text. Once cameras are listed, an index past the end, such as 2 of
    // 2 below, throws the internal error instead.
    EXPECT_EQ(thrown_text([&] { p.camera_name(0); }), "No KTR cameras found");
    EXPECT_EQ(count_of(log.take(), "[KTR] No KTR cameras found"), 1u);
  }
  Sim::Sim_Ktr_Model_Setup colour = Rig::default_setup();
  colour.colour = true;
  colour.model_name = "KTR COLOURSIM";
  rig.plug();
  rig.plug(colour);
  ASSERT_EQ(p.count_cameras(), 2);
  EXPECT_EQ(p.camera_name(0), "KTR KTCSIM64MM");
  EXPECT_EQ(p.camera_name(1), "KTR COLOURSIM");
  EXPECT_EQ(thrown_text([&] { p.camera_name(2); }), "Internal error in the KTR subsystem");
  {
    Log_Capture log;
    p.open_camera(1);
    EXPECT_NE(log.take().find("[KTR] Camera successfully opened and initialised: 1"),
              std::string::npos);
  }
  EXPECT_TRUE(p.is_open());
  EXPECT_EQ(p.camera_id(), 1);
  EXPECT_EQ(p.get_camera_name(), "KTR COLOURSIM");
  EXPECT_EQ(p.get_bin_level_count(), 2);
  EXPECT_TRUE(p.is_usb3_camera());
  uint16_t w = 0, h = 0;
  p.get_max_frame_size(w, h);
  EXPECT_EQ(w, 256);
  EXPECT_EQ(h, 192);
  {
    Log_Capture log;
    // A second open is refused without an exception: the log names the index asked for, 0, while
    // camera 1 stays open, as the ID check after it shows.
    p.open_camera(0);
    EXPECT_EQ(count_of(log.take(), "[KTR] Camera already open: 0"), 1u);
  }
  EXPECT_EQ(p.camera_id(), 1);
  EXPECT_EQ(p.get_sdk_version_text(), "KTR SDK: 1.20.3");
}

TEST(Ktr_Processor, a_camera_without_a_model_class_fails_with_the_result_text) {
  Rig rig;
  // Added by hand and not through plug, so no setup is recorded for 0x492A and the rig's factory
  // returns null. Being in cameras, it is still unplugged by the rig's destructor.
  Sim::SimKtrCamera& camera = rig.cameras.emplace_back(static_cast<uint16_t>(0x492A));
  camera.bus_number = 2;
  camera.port_numbers = {7};
  rig.bus.plug(camera);
  ktr_Processor& p = rig.make();
  ASSERT_EQ(p.count_cameras(), 1);
  Log_Capture log;
  // Counting succeeds for such a camera and only the open fails. The thrown text and the logged
  // text must be the same, apart from the log's prefix.
  const std::string text = thrown_text([&] { p.open_camera(0); });
  EXPECT_EQ(text, "Unable to get camera properties: General Error");
  EXPECT_NE(log.take().find("[KTR] " + text), std::string::npos);
  EXPECT_FALSE(p.is_open());
}

TEST(Ktr_Processor, format_and_resolution_lists) {
  struct Case {
    bool colour;
    int width, height;
    std::vector<std::string> names;
    size_t resolutions;
  };
  // The sizes pin the limits of the long list: 3000 wide is enough alone, 1900 high is enough
  // alone, and 2999 x 1899 misses both, so it gets 7 entries and not 13.
  const Case cases[] = {{false, 256, 192, {"MONO 8", "MONO 16"}, 7},
                        {true, 256, 192, {"RAW 8", "RAW 16", "RGB24 (8-bit)", "Y800"}, 7},
                        {false, 3000, 1800, {"MONO 8", "MONO 16"}, 13},
                        {false, 2999, 1899, {"MONO 8", "MONO 16"}, 7},
                        {false, 1024, 1900, {"MONO 8", "MONO 16"}, 13}};
  for (const Case& c : cases) {
    Rig rig;
    Sim::Sim_Ktr_Model_Setup setup = Rig::default_setup();
    setup.colour = c.colour;
    setup.width = c.width;
    setup.height = c.height;
    rig.plug(setup);
    ktr_Processor& p = rig.make();
    p.count_cameras();
    p.open_camera(0);
    p.build_format_list();
    ASSERT_EQ(p.get_format_count(), c.names.size());
    // In list order. A mono camera is checked against the first two only, a colour camera against
    // all four.
    const int32_t codes[] = {RAW8, RAW16, RGB24, Y8};
    for (size_t i = 0; i < c.names.size(); ++i) {
      EXPECT_EQ(p.get_format_name(static_cast<int>(i)), c.names[i]);
      EXPECT_EQ(p.get_format_code(static_cast<int>(i)), codes[i]);
    }
    p.build_resolution_list();
    ASSERT_EQ(p.get_resolution_count(), c.resolutions) << c.width << " x " << c.height;
    uint16_t w = 0, h = 0;
    // The camera's full frame is the last entry, whatever the length of the list.
    p.get_resolution(static_cast<int>(c.resolutions) - 1, w, h);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    // Entry 5 is the same for every case, even for a 256 x 192 camera, so the list may hold sizes
    // larger than the sensor.
    p.get_resolution(5, w, h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    if (c.resolutions == 13) {
      p.get_resolution(11, w, h);
      EXPECT_EQ(w, 2080);
    }
    EXPECT_EQ(p.get_bayer_pattern(), c.colour ? 0 : -1);
  }
}

TEST(Ktr_Processor, control_table) {
  Rig rig;
  Sim::Sim_Ktr_Model_Setup setup = Rig::default_setup();
  setup.colour = true;
  rig.plug(setup);
  ktr_Processor& p = rig.open_with(RAW8);
  const int id = p.camera_id();
  // Generic IDs on the left, the processor's answer on the right. An ID missing here, such as 7,
  // must give 99999999, which the support, range and poll checks below treat as no control at all.
  const std::map<int, int32_t> mapped = {
      {1, 6},   {2, 14},  {3, 1},   {4, 0},   {5, 2},   {6, 5},   {11, 3},  {13, 4},
      {22, 33}, {24, 17}, {25, 16}, {26, 15}, {27, 29}, {28, 30}, {29, 8},  {32, 19},
      {33, 21}, {36, 32}, {37, 31}, {45, 27}, {46, 26}, {47, 28}, {55, 34}};
  for (int generic = 0; generic <= 56; ++generic) {
    const auto it = mapped.find(generic);
    EXPECT_EQ(p.map_control_id(generic), it == mapped.end() ? 99999999 : it->second) << generic;
    EXPECT_EQ(p.auto_control_state(generic), generic == 47 ? 1 : 0);
  }
  EXPECT_TRUE(p.is_usb_control(6));
  EXPECT_TRUE(p.is_usb_control(14));
  EXPECT_FALSE(p.is_usb_control(0));

  // Support by format on a colour camera, then the camera's own controls.
  struct Support {
    int32_t id;
    bool raw8, raw16, rgb24, y8;
  };
  const Support rows[] = {{26, true, true, true, true},      {27, true, true, true, true},
                          {28, true, true, true, true},      {33, true, true, true, true},
                          {31, false, false, true, false},   {32, false, false, true, true},
                          {34, true, false, true, true},     {2021072801, true, true, true, false},
                          {99999999, false, false, false, false}, {KTC_GAIN, true, true, true, true},
                          {KTC_WB_R, true, true, true, true}, {KTC_COOLER_ON, false, false, false, false}};
  // Support depends on the selected format, so every row is asked again after each selection. ID
  // 31 is there in RGB24 only, ID 34 is missing in RAW16 and 2021072801 is missing in Y8, while
  // KTC_GAIN stays available throughout. Selecting is enough; the format need not be applied.
  for (int32_t code : {RAW8, RAW16, RGB24, Y8}) {
    for (int i = 0; i < p.get_format_count(); ++i)
      if (p.get_format_code(i) == code) p.select_pixel_format(i);
    for (const Support& s : rows) {
      const bool expected = code == RAW8 ? s.raw8 : code == RAW16 ? s.raw16 : code == RGB24 ? s.rgb24 : s.y8;
      EXPECT_EQ(p.is_control_supported(s.id), expected) << s.id << " format " << code;
    }
  }
  {
    Log_Capture log;
    EXPECT_FALSE(p.is_control_supported(KTC_COOLER_ON));
    EXPECT_EQ(log.take().find("Error getting control availability"), std::string::npos)
        << "an absent control is no error";
  }

  // Ranges.
  int32_t d = 7, lo = 7, hi = 7, has_auto = 0;
  ASSERT_TRUE(p.get_control_range(16, d, lo, hi, has_auto));
  EXPECT_EQ(lo, -30);
  EXPECT_EQ(hi, 30);
  EXPECT_EQ(d, 0);
  EXPECT_EQ(has_auto, 1);
  d = lo = hi = 7;
  has_auto = 0;
  // A refused ID leaves the default and both limits at 7 but still sets has_auto to 1, so callers
  // must go by the return value.
  EXPECT_FALSE(p.get_control_range(99999999, d, lo, hi, has_auto));
  EXPECT_EQ(d, 7);
  EXPECT_EQ(lo, 7);
  EXPECT_EQ(hi, 7);
  EXPECT_EQ(has_auto, 1);
  ASSERT_TRUE(p.get_control_range(KTC_GAIN, d, lo, hi, has_auto));
  EXPECT_EQ(d, 100);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 600);
  {
    Log_Capture log;
    EXPECT_FALSE(p.get_control_range(KTC_COOLER_ON, d, lo, hi, has_auto));
    EXPECT_NE(log.take().find("[KTR] Unable to get exposure "), std::string::npos);
  }
  int64_t ed = 0, elo = 0, ehi = 0;
  ASSERT_TRUE(p.get_exposure_range(ed, elo, ehi, has_auto));
  EXPECT_EQ(elo, 32);
  EXPECT_EQ(ehi, 2000000000);

  // Writes and reads.
  p.set_control(KTC_GAIN, 150);
  EXPECT_EQ(p.poll_control_value(KTC_GAIN), 150);
  EXPECT_EQ(p.poll_control_value(30), 1);
  EXPECT_EQ(p.poll_control_value(99999999), -9999);
  EXPECT_EQ(thrown_text([&] { p.set_control(30, 1); }), "Unable to set control ID 30: Invalid Control Type");
  // The message names 17 for a poll of 29, so the status is read through another control. This
  // camera was plugged without cooling, hence the failure; cooler_status_is_the_cooler_switch has
  // the case that works.
  EXPECT_EQ(thrown_text([&] { p.poll_control_value(29); }),
            "Unable to get control info, the id was: 17: Invalid Control Type");
  // Tenths of a degree to whole degrees, truncated toward zero.
  EXPECT_EQ(p.poll_control_value(KTC_TEMPERATURE), control(id, KTC_TEMPERATURE) / 10);
  // Switching a control's automatic mode keeps its value.
  int32_t value = 0;
  // This getter also writes: its last argument becomes the control's automatic flag. The direct
  // reads below see the flag go to 1 and back to 0 while the value stays 150.
  p.get_control_value(KTC_GAIN, value, true);
  EXPECT_EQ(value, 150);
  int automatic = -1;
  EXPECT_EQ(control(id, KTC_GAIN, &automatic), 150);
  EXPECT_EQ(automatic, 1);
  p.get_control_value(KTC_GAIN, value, false);
  EXPECT_EQ(control(id, KTC_GAIN, &automatic), 150);
  EXPECT_EQ(automatic, 0);
  // The automatic features write the stored values with the flag.
  rig.state.wb_red = 60;
  rig.state.wb_blue = 70;
  // Writing 28 sends the red and blue values held in the capture state, not the 0 passed, which is
  // only the flag. Green and general start at 5 to prove that the read sets them to 0.
  p.set_control(28, 0);
  int32_t red = 0, green = 5, blue = 0, general = 5;
  p.get_white_balance(red, green, blue, general);
  EXPECT_EQ(red, 60);
  EXPECT_EQ(blue, 70);
  EXPECT_EQ(green, 0);
  EXPECT_EQ(general, 0);
  rig.state.exposure = 5000;
  // In the same way, 26 writes the stored exposure of 5000 together with the automatic flag of 1.
  p.set_control(26, 1);
  EXPECT_EQ(control(id, KTC_EXPOSURE, &automatic), 5000);
  EXPECT_EQ(automatic, 1);
  p.set_control(26, 0);
  // The region start goes in on even positions.
  rig.state.roi_x = 101;
  rig.state.roi_y = 51;
  // Odd starts go up to the next even position: 101 becomes 102 and 51 becomes 52.
  p.apply_roi_start();
  int32_t x = 0, y = 0;
  ASSERT_TRUE(p.get_roi_start(x, y));
  EXPECT_EQ(x, 102);
  EXPECT_EQ(y, 52);
}

TEST(Ktr_Processor, cooler_status_is_the_cooler_switch) {
  Rig rig;
  rig.plug(Rig::default_setup(), true);
  ktr_Processor& p = rig.open_with(RAW8);
  p.set_control(KTC_COOLER_ON, 1);
  // The poll of 29 must follow each write of the switch, in both directions.
  EXPECT_EQ(p.poll_control_value(29), 1);
  p.set_control(KTC_COOLER_ON, 0);
  EXPECT_EQ(p.poll_control_value(29), 0);
  EXPECT_TRUE(p.is_control_supported(KTC_COOLER_ON));
}

TEST(Ktr_Processor, video_frames_with_the_software_controls) {
  Rig rig;
  Sim::SimKtrCamera& camera = rig.plug();
  ktr_Processor& p = rig.open_with(RAW8);
  p.start_streaming();
  // The 0xA5 fill marks a buffer that no frame has reached; other tests use it to prove that a
  // grab delivered nothing.
  std::vector<uint8_t> plain(64 * 48, 0xA5), adjusted(64 * 48);
  p.grab_frame_8bit(plain.data());
  // The camera's frame: its counter in bytes 2 and 3, the pattern after.
  const int counter = plain[2] | plain[3] << 8;
  EXPECT_EQ(plain[10], Sim::SimKtrCamera::frame_byte(counter, 10, camera.frame_bytes));

  // A level frame, set while the camera is paused; one already on its way may still hold
  // the old pattern.
  p.set_stream_paused(false);
  camera.frame_level = 100;
  p.set_stream_paused(true);
  // Three equal neighbours are taken as the level frame. The loop gives up after 20 grabs, so it
  // can't spin for ever if the old pattern keeps coming.
  for (int i = 0; i < 20; ++i) {
    p.grab_frame_8bit(plain.data());
    if (plain[100] == plain[101] && plain[101] == plain[102]) break;
  }
  const int level = plain[100];
  rig.state.sw_apply_to_saved = true;
  rig.state.sw_gain = 1.8f;
  rig.state.sw_gamma = 14;
  rig.state.sw_contrast = 300;
  rig.state.sw_brightness = 240;
  p.grab_frame_8bit(adjusted.data());
  // The expected value follows the chain gain, gamma, contrast, brightness, each step fed by the
  // one before. A level of 100 becomes 180 and reads gamma entry 14 * 256 + 180 = 3764; a level of
  // 150 would give 270 and be held at 255. Gamma rows are 256 entries wide, the other two tables'
  // rows 512.
  const int scaled = std::min(255, static_cast<int>(static_cast<float>(level) * 1.8f));
  const int t1 = rig.tables.gamma[14 * 256 + scaled];
  const int t2 = rig.tables.contrast[300 * 512 + (t1 & 0xFF)];
  const int t3 = rig.tables.brightness[240 * 512 + (t2 & 0xFF)];
  EXPECT_EQ(adjusted[100], static_cast<uint8_t>(t3));
  // With the switch off the stored settings stay as they are but must have no effect, so the plain
  // level comes back.
  rig.state.sw_apply_to_saved = false;
  p.grab_frame_8bit(adjusted.data());
  EXPECT_EQ(adjusted[100], level);
}

TEST(Ktr_Processor, sixteen_bit_frames_take_the_base_conversion) {
  Rig rig;
  Sim::SimKtrCamera& camera = rig.plug();
  ktr_Processor& p = rig.open_with(RAW16);
  // Both bytes of each sample are 0x40, which makes the sample 0x4040 in either byte order.
  camera.frame_level = 0x40;
  p.start_streaming();
  std::vector<uint16_t> frame(64 * 48);
  for (int i = 0; i < 20; ++i) {
    p.grab_frame_16bit(frame.data());
    if (frame[100] == frame[101]) break;
  }
  // 12-bit samples 0x4040 shifted down to their depth.
  EXPECT_EQ(frame[100], 0x4040 >> 4);
  rig.state.native_16bit = true;
  p.grab_frame_16bit(frame.data());
  EXPECT_EQ(frame[100], 0x4040);
  bool deep = false;
  int32_t adc = 0;
  p.get_depth_info(deep, adc);
  EXPECT_TRUE(deep);
  EXPECT_EQ(adc, 12);
}

TEST(Ktr_Processor, long_exposures_are_single_exposures) {
  Rig rig;
  Sim::SimKtrCamera& camera = rig.plug();
  ktr_Processor& p = rig.open_with(RAW8);
  p.start_streaming();
  // The change of mode is announced by event 1000074, with 1 on entering and 0 on leaving; the
  // same stream then serves both kinds of grab.
  p.set_long_exposure_mode(true);
  ASSERT_EQ(rig.events.of(1000074).size(), 1u);
  EXPECT_EQ(rig.events.of(1000074)[0].value, 1);
  EXPECT_TRUE(p.is_long_exposure());
  std::vector<uint8_t> frame(64 * 48, 0xA5);
  p.grab_frame_8bit(frame.data());
  const int counter = frame[2] | frame[3] << 8;
  EXPECT_EQ(frame[10], Sim::SimKtrCamera::frame_byte(counter, 10, camera.frame_bytes));
  ASSERT_EQ(rig.events.of(1000046).size(), 1u);
  EXPECT_TRUE(rig.events.of(1000046)[0].queued);

  // A cancelled exposure ends the wait with the status still working: no frame.
  camera.silent = true;
  rig.model()->first_wait_ms = 3000;
  std::fill(frame.begin(), frame.end(), 0xA5);
  // The grab blocks, so it needs its own thread. thrown_text turns its exception into a string,
  // which the future then returns for comparison.
  auto grab = std::async(std::launch::async, [&] { return thrown_text([&] { p.grab_frame_8bit(frame.data()); }); });
  // The grab's exposure is under way (the one before it ended idle).
  ASSERT_TRUE(eventually([&] { return rig.model()->iExpStatus.load() == KTC_EXP_WORKING; }));
  // True here, where an exposure is under way in long-exposure mode; the same call in video mode
  // returns false, as the next test shows.
  EXPECT_TRUE(p.cancel_exposure(true));
  ASSERT_EQ(grab.wait_for(2min), std::future_status::ready);
  EXPECT_EQ(grab.get(), "Exposure error");
  EXPECT_EQ(frame[10], 0xA5);
  EXPECT_TRUE(rig.state.exposure_cancel_in_progress.load());
  ASSERT_EQ(rig.events.of(1000047).size(), 1u);
  EXPECT_FALSE(rig.events.of(1000047)[0].queued);

  // Back to video.
  camera.silent = false;
  rig.model()->first_wait_ms = 200;
  // Leaving the mode must end with the cancel and pause flags both down, or the following video
  // grab would return without a frame.
  p.set_long_exposure_mode(false);
  EXPECT_FALSE(p.is_long_exposure());
  EXPECT_FALSE(p.is_cancelled());
  EXPECT_FALSE(p.is_paused());
  ASSERT_EQ(rig.events.of(1000074).size(), 2u);
  EXPECT_EQ(rig.events.of(1000074)[1].value, 0);
  p.grab_frame_8bit(frame.data());
  EXPECT_NE(frame[10], 0xA5);
}

TEST(Ktr_Processor, cancel_and_pause_flag_rules) {
  Rig rig;
  rig.plug();
  ktr_Processor& p = rig.open_with(RAW8);
  p.start_streaming();
  std::vector<uint8_t> frame(64 * 48, 0xA5);
  {
    Log_Capture log;
    // The false result doesn't mean that nothing happened: in video mode the call still raises
    // both the cancel and the pause flag.
    EXPECT_FALSE(p.cancel_exposure(true));
    EXPECT_NE(log.take().find("[KTR] Short Exposure Cancelled"), std::string::npos);
  }
  EXPECT_TRUE(p.is_cancelled());
  EXPECT_TRUE(p.is_paused());
  {
    Log_Capture log;
    // With the flags up the grab neither waits nor throws. It logs once and returns with the
    // buffer untouched, so a caller can't tell from the call alone that no frame came.
    p.grab_frame_8bit(frame.data());
    EXPECT_EQ(count_of(log.take(), "[KTR] Not ready for new frame"), 1u);
  }
  EXPECT_EQ(frame[10], 0xA5);
  // An exposure write clears both.
  p.set_exposure(20000);
  EXPECT_FALSE(p.is_cancelled());
  EXPECT_FALSE(p.is_paused());
  p.grab_frame_8bit(frame.data());
  EXPECT_NE(frame[10], 0xA5);
  // A resume clears only the pause flag; start_streaming only the cancel flag.
  p.cancel_exposure(true);
  p.set_stream_paused(true);
  EXPECT_TRUE(p.is_cancelled());
  EXPECT_FALSE(p.is_paused());
  std::fill(frame.begin(), frame.end(), 0xA5);
  p.grab_frame_8bit(frame.data());
  EXPECT_EQ(frame[10], 0xA5) << "the cancel flag ends the wait at once";
  p.cancel_exposure(true);
  // The pause raised by the cancel outlives a restart of the stream; only a resume or an exposure
  // write takes it down in this test.
  p.start_streaming();
  EXPECT_FALSE(p.is_cancelled());
  EXPECT_TRUE(p.is_paused());
  // A pause stops video; in long-exposure mode it is only announced.
  p.set_stream_paused(true);
  p.set_stream_paused(false);
  EXPECT_TRUE(p.is_paused());
  p.set_stream_paused(true);
  p.set_long_exposure_mode(true);
  // Video mode raised the pause flag for the same call above. Here the flag stays down and the
  // request shows only as event 1000048, sent without queuing.
  p.set_stream_paused(false);
  ASSERT_EQ(rig.events.of(1000048).size(), 1u);
  EXPECT_FALSE(rig.events.of(1000048)[0].queued);
  EXPECT_FALSE(p.is_paused());
}

TEST(Ktr_Processor, close_rules) {
  Rig rig;
  rig.plug();
  ktr_Processor& p = rig.open_with(RAW8);
  p.start_streaming();
  // False holds the close back: close_camera only logs and the camera stays open until
  // set_loop_ended is called.
  p.end_camera_loop(false);
  {
    Log_Capture log;
    p.close_camera();
    EXPECT_EQ(count_of(log.take(), "[KTR] Camera already closed or not is not going to be closed"),
              1u);
  }
  EXPECT_TRUE(p.is_open());
  p.set_loop_ended();
  {
    Log_Capture log;
    p.close_camera();
    EXPECT_EQ(count_of(log.take(), "[KTR] Camera Closed"), 1u);
  }
  EXPECT_FALSE(p.is_open());
  int count = 0;
  // Asks the KTC API itself, to prove that the close reached the camera table and not just the
  // processor's own state.
  EXPECT_EQ(KTCGetNumOfControls(0, &count), CameraClosed);
}

TEST(Ktr_Processor, close_during_a_blocked_grab) {
  Rig rig;
  Sim::SimKtrCamera& camera = rig.plug();
  ktr_Processor& p = rig.open_with(RAW8);
  camera.silent = true;  // before the camera streams: it never sends a frame
  p.start_streaming();
  std::vector<uint8_t> frame(64 * 48, 0xA5);
  auto grab = std::async(std::launch::async, [&] { p.grab_frame_8bit(frame.data()); });
  // The grab waits inside the client's video call, however late its thread got there.
  ASSERT_TRUE(eventually([&] {
    const Ktr::CameraSlot& slot = Ktr::g_CameraSlotTable[static_cast<size_t>(p.camera_id())];
    return slot.locks.groups[Ktr::kGroupGetVideoData].callers.load() > 0;
  }));
  p.close_camera();  // close-on-end is set from construction
  ASSERT_EQ(grab.wait_for(2min), std::future_status::ready);
  // get rethrows whatever the grab threw, so a close must end a waiting grab quietly, with no
  // exception and no frame.
  grab.get();
  EXPECT_EQ(frame[10], 0xA5);
  EXPECT_FALSE(p.is_open());
}

TEST(Ktr_Processor, forced_reset_cancels) {
  Rig rig;
  rig.plug();
  ktr_Processor& p = rig.open_with(RAW8);
  Log_Capture log;
  // The reset goes through the same cancel as video mode: its log line appears too, and the pause
  // flag is left up.
  p.force_reset();
  const std::string text = log.take();
  EXPECT_NE(text.find("[KTR] Force connection reset"), std::string::npos);
  EXPECT_NE(text.find("[KTR] Short Exposure Cancelled"), std::string::npos);
  EXPECT_TRUE(p.is_paused());
}
