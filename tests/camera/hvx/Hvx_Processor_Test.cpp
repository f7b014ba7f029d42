// The HVXCCD processor over a scripted HVXCCD client: listing and opening, the format and
// resolution lists, every control row with its steps, coded failure texts, live and
// single-frame grabs, the frame size the client answers and frames of another size, the
// exposure fix of a mid-exposure change, cancel, pause and close.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "app/Capture_State.h"
#include "camera/hvx/hvx_Processor.h"
#include "camera/vendor/Processor_Events.h"
#include "engine/Pixel_Lookup_Tables.h"
#include "sim/Sim_Hvx_Api.h"
#include "support/Eventually.h"
#include "support/Log_Capture.h"
#include "support/Thrown_Text.h"

using namespace std::chrono_literals;
using Orvix::hvx_Processor;

namespace {

// Gives each test a processor wired to a scripted client. The processor is declared last and so
// destroyed first: its destructor still calls the client's ReleaseHVXCCDResource, and it holds
// pointers to the state, events and tables above it. Keep that order when adding members.
struct Rig {
  Sim::Sim_Hvx_Api sdk;
  Capture_State state;
  vendor_test::Event_Recorder events;
  Pixel_Lookup_Tables tables = Pixel_Lookup_Tables::build();
  // Written through the pointers that open_with hands to set_stream_buffers. After a 16-bit grab
  // display_max holds the largest delivered sample.
  uint16_t display_max = 0, display_min = 0;
  std::unique_ptr<hvx_Processor> processor;

  // Builds a fresh processor but neither lists nor opens a camera, so a test can still change the
  // scripted camera, or set a control, before the open reads it.
  hvx_Processor& make() {
    processor = std::make_unique<hvx_Processor>(sdk.api());
    processor->set_capture_state(&state);
    processor->set_event_target(&events);
    processor->set_lookup_table(&tables);
    processor->set_camera_kind(Orvix::kind_hvxccd);
    return *processor;
  }
  // Opens camera 0, selects format `code` and a width x height frame, applies them.
  hvx_Processor& open_with(int32_t code, uint16_t width = 64, uint16_t height = 48) {
    // A processor that already exists is kept, with its open camera and its settings. A second
    // open_with therefore changes the format of a running camera: open_camera only logs then, and
    // the format and region are applied anew.
    hvx_Processor& p = processor ? *processor : make();
    p.count_cameras();
    p.open_camera(0);
    p.build_format_list();
    p.build_resolution_list();
    // Formats are picked by index, so the code is looked up in the list just built. A code the
    // camera does not offer selects nothing and raises no failure here.
    for (int i = 0; i < p.get_format_count(); ++i)
      if (p.get_format_code(i) == code) p.select_pixel_format(i);
    // settle_frame_size is not called here, so any size the client answers is taken up by
    // apply_capture_format.
    p.set_frame_size(width, height, 1);
    bool card = false;
    p.apply_capture_format(card);
    // Bytes per pixel: a 64 x 48 frame takes 9216 bytes in RGB24, 6144 in 16 bits and 3072 in 8
    // bits.
    const int bytes = code == hvx_Processor::format_rgb24 ? 3 : code == hvx_Processor::format_16bit ? 2 : 1;
    if (bytes == 2) p.set_stream_buffers(&display_max, &display_min, true);
    p.set_buffer_size(bytes);
    return p;
  }
  // The last call whose text starts with `prefix`.
  std::string last(const std::string& prefix) {
    // Held in one local so that rbegin and rend below belong to the same list.
    const auto calls = sdk.calls();
    // A plain text prefix: "SetHVXCCDParam(8" would also match a call for a control 80. Add the
    // comma where such a control could come into play.
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (it->rfind(prefix, 0) == 0) return *it;
    // No such call gives an empty text, so a comparison in a test fails with a readable message.
    return "";
  }
};

}  // namespace

// Follows a processor from construction to destruction with no camera open: acquiring the client,
// counting, naming by identifier, and releasing the client at the end.
TEST(Hvx_Processor, starts_lists_and_names_cameras) {
  {
    // Scripted before a processor exists because the constructor itself acquires the client. The
    // non-zero answer 3 must make the constructor throw.
    Sim::Sim_Hvx_Api sdk;
    sdk.script("InitHVXCCDResource", {3});
    EXPECT_EQ(thrown_text([&] { hvx_Processor p(sdk.api()); }), "Unable to allocate sdk resources");
  }
  Rig rig;
  hvx_Processor& p = rig.make();
  // The exact list also shows that the setters called in make() do not reach the client.
  EXPECT_EQ(rig.sdk.calls(), (std::vector<std::string>{"InitHVXCCDResource()", "SetHVXCCDLogLevel(0)"}));
  // No cameras is an ordinary answer of 0 from count_cameras. Only asking for a name then is an
  // error.
  rig.sdk.identifiers.clear();
  EXPECT_EQ(p.count_cameras(), 0);
  {
    Log_Capture log;
    EXPECT_EQ(thrown_text([&] { p.camera_name(0); }), "No HVX cameras found");
    EXPECT_EQ(count_of(log.take(), "[HVX] No HVX cameras found"), 1u);
  }
  // A scripted answer is used once, after which the client answers normally again. The scan
  // returns either a count or this error value, so the error must be recognised before the number
  // is used as a count.
  rig.sdk.script("ScanHVXCCD", {0xFFFFFFFF});
  EXPECT_EQ(thrown_text([&] { p.count_cameras(); }), "Error scanning for HVX cameras");
  // The name is the identifier up to its last dash: "A-B-C-9" gives "A-B-C", and one without a
  // dash is kept whole.
  rig.sdk.identifiers = {"DAD5OZE-C-123", "NODASH", "A-B-C-9"};
  ASSERT_EQ(p.count_cameras(), 3);
  EXPECT_EQ(p.camera_name(0), "DAD5OZE-C");
  EXPECT_EQ(p.camera_name(1), "NODASH");
  EXPECT_EQ(p.camera_name(2), "A-B-C");
  // Index 3 is one past the end of three cameras. It is refused with its own text, different from
  // that of an empty list.
  EXPECT_EQ(thrown_text([&] { p.camera_name(3); }), "Internal error in the HVX subsystem");
  rig.sdk.script("GetHVXCCDId", {0xFFFFFFFF});
  EXPECT_EQ(thrown_text([&] { p.camera_name(0); }),
            "Unable to query the HVX camera name - code is 4294967295");
  // The release belongs to the destructor and must be the last call the client sees.
  rig.processor.reset();
  EXPECT_EQ(rig.sdk.calls().back(), "ReleaseHVXCCDResource()");
}

// Runs open_camera, build_format_list and build_resolution_list over cameras that differ in colour
// answer, depth control, chip depth and sensor size, then checks that a repeated open leaves the
// client alone.
TEST(Hvx_Processor, open_reads_the_camera_and_builds_its_lists) {
  // The first four fields and chip_bits describe the scripted camera; formats, bayer and
  // resolutions are what the processor must make of it.
  struct Case {
    uint32_t colour_answer;
    bool sixteen;
    uint32_t width, height;
    std::vector<std::pair<std::string, std::string>> formats;
    int bayer;
    size_t resolutions;
    uint32_t chip_bits = 8;  // a camera without a depth setting delivers the chip's depth
  };
  // The colour answers 1, 2, 3 and 4 become the patterns 2, 3, 1 and 0, while the error value
  // means a mono camera, also with pattern 0. Pattern 0 alone therefore does not tell mono from
  // colour. Without the depth control only formats of the chip's depth are listed, so a 16-bit
  // colour chip loses RGB24 as well as RAW 8; with the control, a 16-bit chip still offers both
  // depths.
  const Case cases[] = {
      {2, true, 3000, 2000,
       {{"RGB24 (8-bit)", "Uncompressed"}, {"RAW 8", "Uncompressed (8-bit)"},
        {"RAW 16", "Uncompressed (16-bit)"}}, 3, 9},
      {1, false, 1280, 960, {{"RGB24 (8-bit)", "Uncompressed"}, {"RAW 8", "Uncompressed (8-bit)"}},
       2, 8},
      {3, true, 1281, 960, {{"RGB24 (8-bit)", "Uncompressed"}, {"RAW 8", "Uncompressed (8-bit)"},
        {"RAW 16", "Uncompressed (16-bit)"}}, 1, 9},
      {4, false, 640, 961, {{"RGB24 (8-bit)", "Uncompressed"}, {"RAW 8", "Uncompressed (8-bit)"}},
       0, 9},
      {0xFFFFFFFF, true, 3000, 2000,
       {{"MONO 8", "Uncompressed (8-bit)"}, {"MONO 16", "Uncompressed (16-bit)"}}, 0, 9},
      {0xFFFFFFFF, false, 3000, 2000, {{"MONO 8", "Uncompressed (8-bit)"}}, 0, 9},
      {0xFFFFFFFF, false, 640, 480, {{"MONO 16", "Uncompressed (16-bit)"}}, 0, 7, 16},
      {2, false, 3000, 2000, {{"RAW 16", "Uncompressed (16-bit)"}}, 3, 9, 16},
      {0xFFFFFFFF, true, 3000, 2000,
       {{"MONO 8", "Uncompressed (8-bit)"}, {"MONO 16", "Uncompressed (16-bit)"}}, 0, 9, 16}};
  for (const Case& c : cases) {
    Rig rig;
    rig.sdk.colour_answer = c.colour_answer;
    rig.sdk.chip_bits = c.chip_bits;
    // Control 10 is the 16-bit depth setting. It has to go before the open, since the format list
    // depends on it.
    if (!c.sixteen) rig.sdk.available.erase(10);
    rig.sdk.image_width = c.width;
    rig.sdk.image_height = c.height;
    hvx_Processor& p = rig.make();
    p.count_cameras();
    {
      Log_Capture log;
      p.open_camera(0);
      EXPECT_NE(log.take().find("[HVX] Camera is now open: 0"), std::string::npos);
    }
    EXPECT_TRUE(p.is_open());
    EXPECT_EQ(p.get_camera_name(), "DAD5OZE-C");
    EXPECT_EQ(p.get_bin_level_count(), 2);
    // Live mode is chosen during the open, before a format or size is known.
    EXPECT_EQ(rig.last("SetHVXCCDStreamMode"), "SetHVXCCDStreamMode(1)");
    p.build_format_list();
    // An assertion rather than an expectation: the loop below indexes by the expected count and
    // must not run past the real list.
    ASSERT_EQ(p.get_format_count(), c.formats.size());
    for (size_t i = 0; i < c.formats.size(); ++i) {
      EXPECT_EQ(p.get_format_name(static_cast<int>(i)), c.formats[i].first);
      EXPECT_EQ(p.get_format_compression(static_cast<int>(i)), c.formats[i].second);
    }
    EXPECT_EQ(p.get_bayer_pattern(), c.bayer) << c.colour_answer;
    p.build_resolution_list();
    ASSERT_EQ(p.get_resolution_count(), c.resolutions) << c.width << " x " << c.height;
    uint16_t w = 0, h = 0;
    bool has_1280_720 = false, has_1080_720 = false;
    for (int i = 0; i < p.get_resolution_count(); ++i) {
      p.get_resolution(i, w, h);
      has_1280_720 |= w == 1280 && h == 720;
      has_1080_720 |= w == 1080 && h == 720;
    }
    EXPECT_TRUE(has_1080_720);
    EXPECT_FALSE(has_1280_720);
    // The sensor's full size is the last entry in each case, whatever its relation to the sizes
    // before it.
    p.get_resolution(static_cast<int>(c.resolutions) - 1, w, h);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    // A second open only logs.
    rig.sdk.clear_calls();
    Log_Capture log;
    // No client call at all on the second open, so the running camera keeps its settings.
    // open_with relies on this when a test calls it twice.
    p.open_camera(0);
    EXPECT_NE(log.take().find("[HVX] Camera already open: 0"), std::string::npos);
    EXPECT_TRUE(rig.sdk.calls().empty());
  }
}

// Covers the fallback to single exposures and the two places where such a grab can fail, at the
// start of the exposure and at the read, each with its own text.
TEST(Hvx_Processor, a_camera_without_live_video_works_frame_by_frame) {
  Rig rig;
  // Control 58 is live video. The processor looks for it when it opens the camera, so it is
  // removed first.
  rig.sdk.available.erase(58);
  hvx_Processor& p = rig.open_with(hvx_Processor::format_8bit);
  EXPECT_EQ(p.live_mode(), 0);
  EXPECT_EQ(rig.sdk.count("SetHVXCCDStreamMode"), 0);
  // Control 75 chooses between live and single-frame mode; without live video there is nothing to
  // choose.
  EXPECT_FALSE(p.is_control_supported(75));
  Log_Capture log;
  // Starting the stream is no error on such a camera: it logs and returns, so a caller need not
  // ask for the mode first.
  p.start_streaming();
  EXPECT_NE(log.take().find("[HVX] Streaming not supported, operating in single frame mode"),
            std::string::npos);
  EXPECT_EQ(rig.sdk.count("BeginHVXCCDLive"), 0);
  // 8193 (read at once) counts as started; -1 is a coded failure.
  rig.sdk.script("ExpHVXCCDSingleFrame", {8193, 0xFFFFFFFF});
  std::vector<uint8_t> frame(64 * 48, 0);
  p.grab_frame_8bit(frame.data());
  EXPECT_EQ(frame[0], 0x40);
  EXPECT_EQ(thrown_text([&] { p.grab_frame_8bit(frame.data()); }),
            "Unable to start long exposure mode - code is 4294967295");
  // The two scripted answers for the exposure start are used up, so this grab starts normally and
  // fails at the read instead.
  rig.sdk.script("GetHVXCCDSingleFrame", {7});
  EXPECT_EQ(thrown_text([&] { p.grab_frame_8bit(frame.data()); }),
            "Unable to get exposure - code is 7");
}

// A camera with live video run frame by frame: the stream stays off, so that the camera's
// single-frame reader is the only one taking its bytes; in live mode it starts once.
TEST(Hvx_Processor, the_stream_starts_in_live_mode_only) {
  for (const int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    Rig rig;
    hvx_Processor& p = rig.make();
    // The mode is set before any camera is open and has to survive the open. open_with then uses
    // this same processor because make() has already run.
    p.set_control(75, mode);
    rig.open_with(hvx_Processor::format_8bit);
    ASSERT_EQ(p.live_mode(), mode);
    p.start_streaming();
    p.start_streaming();
    // The mode doubles as the expected count: 1 start in live mode despite the two calls, 0 in
    // single-frame mode.
    EXPECT_EQ(rig.sdk.count("BeginHVXCCDLive"), mode);
    std::vector<uint8_t> frame(64 * 48, 0);
    p.grab_frame_8bit(frame.data());
    EXPECT_EQ(frame[0], 0x40);
    // The grab has to use the reader of its own mode, since a reader of the other mode would
    // compete for the camera's data.
    EXPECT_EQ(rig.sdk.count(mode == 1 ? "GetHVXCCDLiveFrame" : "GetHVXCCDSingleFrame"), 1);
  }
}

// Checks what apply_capture_format and apply_roi_start send for a colour format and then for a raw
// one, and that a refused call reaches the caller as a coded text.
TEST(Hvx_Processor, apply_capture_format_tells_the_camera) {
  Rig rig;
  // Set before the format is applied: applying it sends the exposure held in the capture state, in
  // unscaled units.
  rig.state.exposure = 25000;
  hvx_Processor& p = rig.open_with(hvx_Processor::format_rgb24, 640, 480);
  EXPECT_EQ(rig.last("SetHVXCCDBitsMode"), "SetHVXCCDBitsMode(8)");
  EXPECT_EQ(rig.last("SetHVXCCDBinMode"), "SetHVXCCDBinMode(1, 1)");
  EXPECT_EQ(rig.last("SetHVXCCDResolution"), "SetHVXCCDResolution(0, 0, 640, 480)");
  EXPECT_EQ(rig.last("SetHVXCCDDebayerOnOff"), "SetHVXCCDDebayerOnOff(1)");
  EXPECT_EQ(rig.last("SetHVXCCDParam(8"), "SetHVXCCDParam(8, 25000)");
  EXPECT_EQ(p.get_colour_mode(), 1);
  EXPECT_FALSE(p.is_raw_bayer());
  // Odd start coordinates go up to the next even one, 101 to 102 and 51 to 52. The frame size is
  // sent along unchanged, and get_roi_start reports the rounded start rather than the one asked
  // for.
  rig.state.roi_x = 101;
  rig.state.roi_y = 51;
  p.apply_roi_start();
  EXPECT_EQ(rig.last("SetHVXCCDResolution"), "SetHVXCCDResolution(102, 52, 640, 480)");
  int32_t x = 0, y = 0;
  EXPECT_TRUE(p.get_roi_start(x, y));
  EXPECT_EQ(x, 102);
  EXPECT_EQ(y, 52);
  // Only the next bin call fails. The open_with further down applies a format on the same camera
  // and succeeds.
  rig.sdk.script("SetHVXCCDBinMode", {0xFFFFFFFF});
  bool card = false;
  EXPECT_EQ(thrown_text([&] { p.apply_capture_format(card); }),
            "Unable to set the binning level - code is 4294967295");
  // Leaving RGB24 has to switch the camera's debayering off again, otherwise the frames would not
  // be the raw samples this format promises.
  rig.open_with(hvx_Processor::format_16bit);
  EXPECT_EQ(rig.last("SetHVXCCDBitsMode"), "SetHVXCCDBitsMode(16)");
  EXPECT_EQ(rig.last("SetHVXCCDDebayerOnOff"), "SetHVXCCDDebayerOnOff(0)");
  bool deep = false;
  int32_t adc = 0;
  p.get_depth_info(deep, adc);
  EXPECT_TRUE(deep);
  EXPECT_EQ(adc, 12);
  EXPECT_TRUE(p.is_raw_bayer());
}

// Checks the control numbers in both directions: generic ids to the processor's own, support on
// this camera, ranges and defaults, scaling on writing, and conversion on reading.
TEST(Hvx_Processor, control_table) {
  Rig rig;
  hvx_Processor& p = rig.open_with(hvx_Processor::format_8bit);
  // Generic id to the processor's id. An id absent here must come back as 99999999, which the
  // support, range and poll checks below treat as no control.
  const std::map<int, int32_t> mapped = {
      {1, 12},  {2, 9},   {4, 6},   {5, 5},   {6, 0},   {7, 1},   {11, 2},  {12, 4},
      {13, 3},  {21, 75}, {22, 74}, {24, 18}, {25, 72}, {26, 73}, {27, 70}, {28, 71},
      {29, 14}, {36, 68}, {37, 69}, {46, 39}, {47, 38}, {55, 76}};
  // Walks the ids 0 to 56 without a gap, so a new mapping has to be entered in the table above. Id
  // 47 alone reports an automatic state.
  for (int generic = 0; generic <= 56; ++generic) {
    const auto it = mapped.find(generic);
    EXPECT_EQ(p.map_control_id(generic), it == mapped.end() ? 99999999 : it->second) << generic;
    EXPECT_EQ(p.auto_control_state(generic), generic == 47 ? 1 : 0);
  }

  // Support on a colour camera in RAW 8 (a DAD5OZE-C: no temperature).
  struct Support {
    int32_t id;
    bool expected;
  };
  for (const Support& s : {Support{99999999, false}, Support{2021072801, true}, Support{6, true},
                           Support{13, false}, Support{14, false}, Support{68, false},
                           Support{69, false}, Support{72, false}, Support{73, false},
                           Support{74, true}, Support{75, true}, Support{76, true},
                           Support{77, false}, Support{58, true}})
    EXPECT_EQ(p.is_control_supported(s.id), s.expected) << s.id;
  // -9999 stands for no value. Once client control 18 is present, the same poll answers 4 and
  // control 72 counts as supported.
  EXPECT_EQ(p.poll_control_value(70), -9999) << "no cooler found";
  rig.sdk.available.insert(18);
  EXPECT_TRUE(p.is_control_supported(72));
  EXPECT_EQ(p.poll_control_value(70), 4);

  // Ranges: defaults by id, steps both ways.
  struct Range {
    int32_t id;
    int32_t min, max, default_value;
  };
  // The scripted ranges give minimum, maximum and step in the client's units.
  rig.sdk.ranges[4] = {0, 100, 1};
  rig.sdk.ranges[5] = {1, 10, 1};
  rig.sdk.ranges[9] = {0, 2, 1};
  rig.sdk.ranges[12] = {0, 60, 1};
  rig.sdk.available.insert(72);
  // The defaults come from the processor, not from the client: control 6 gets 5 above its minimum,
  // control 0 the middle of its range, and control 2 a fixed 38.
  for (const Range& r : {Range{2, 0, 255, 38}, Range{4, 0, 100, 26}, Range{6, 0, 400, 5},
                         Range{5, 1, 10, 5}, Range{9, 0, 2, 1}, Range{12, 0, 60, 0},
                         Range{0, -200, 200, 0}, Range{72, -30, 30, 0}}) {
    int32_t d = 0, lo = 0, hi = 0, has_auto = 0;
    ASSERT_TRUE(p.get_control_range(r.id, d, lo, hi, has_auto)) << r.id;
    EXPECT_EQ(lo, r.min) << r.id;
    EXPECT_EQ(hi, r.max) << r.id;
    EXPECT_EQ(d, r.default_value) << r.id;
    EXPECT_EQ(has_auto, 1);
  }
  // The processor's value times the step is what the client gets: 100 on control 2 at step 2.0 is
  // sent as 200, and 10 on control 0 is sent as 5.
  EXPECT_DOUBLE_EQ(p.step_of(2), 2.0);
  p.set_control(2, 100);
  EXPECT_EQ(rig.last("SetHVXCCDParam"), "SetHVXCCDParam(2, 200)");
  p.set_control(0, 10);
  EXPECT_EQ(rig.last("SetHVXCCDParam"), "SetHVXCCDParam(0, 5)");
  p.set_control(38, 3);  // outside the step table: unscaled
  EXPECT_EQ(rig.last("SetHVXCCDParam"), "SetHVXCCDParam(38, 3)");
  // The cooling controls have ids of their own that become other client numbers: 72 is sent as 18.
  // Negative temperatures pass unscaled.
  p.set_control(72, -10);
  EXPECT_EQ(rig.last("SetHVXCCDParam"), "SetHVXCCDParam(18, -10)");
  EXPECT_EQ(p.poll_control_value(72), -10);
  // Control 73 is written through client control 16 but read back from 15, so a poll gives what
  // the client reports there and not the 40 just set.
  p.set_control(73, 40);
  EXPECT_EQ(rig.last("SetHVXCCDParam"), "SetHVXCCDParam(16, 40)");
  // Fractions are cut off, not rounded: 33.7 reads as 33, and 123.9 below as 123.
  rig.sdk.values[15] = 33.7;
  EXPECT_EQ(p.poll_control_value(73), 33);
  EXPECT_EQ(p.poll_control_value(71), 1);
  EXPECT_EQ(p.poll_control_value(75), 1);
  EXPECT_EQ(p.poll_control_value(99999999), -9999);
  rig.sdk.values[6] = 123.9;
  EXPECT_EQ(p.poll_control_value(6), 123);
  rig.sdk.values[6] = 4294967295.0;  // beyond 32 bits: held at the top, never wrapped
  EXPECT_EQ(p.poll_control_value(6), 2147483647);
  rig.sdk.script("SetHVXCCDParam", {0xFFFFFFFF});
  EXPECT_EQ(thrown_text([&] { p.set_control(6, 1); }), "Unable to set control value: 4294967295");
  int32_t d = 0, lo = 0, hi = 0, has_auto = 0;
  {
    Log_Capture log;
    // A control this camera lacks returns false and leaves a log line; it does not throw.
    EXPECT_FALSE(p.get_control_range(13, d, lo, hi, has_auto));
    EXPECT_NE(log.take().find("[HVX] Get exposure failed"), std::string::npos);
  }
  // The 7s mark the outputs, so that a write on the failing path would show.
  d = lo = hi = has_auto = 7;
  EXPECT_FALSE(p.get_control_range(99999999, d, lo, hi, has_auto));
  EXPECT_EQ(has_auto, 7) << "nothing written";

  // Exposure: raw units, with the cap of a maximum beyond 32 bits.
  rig.sdk.ranges[8] = {32, 3600e6, 10};
  // The client's range is 32 to 3,600,000,000 in steps of 10. This 32-bit call leaves the step
  // out: the minimum stays 32, and the maximum, too large for 32 bits, becomes the fixed
  // 600,000,000 rather than the largest 32-bit value.
  ASSERT_TRUE(p.get_control_range(8, d, lo, hi, has_auto));
  EXPECT_EQ(lo, 32);
  EXPECT_EQ(hi, 600000000);
  EXPECT_EQ(d, 5000);
  // Stays 1.0 although the client's step is 10, which is why set_exposure below sends 1234 as it
  // is.
  EXPECT_DOUBLE_EQ(p.step_of(8), 1.0);
  int64_t ed = 0, elo = 0, ehi = 0;
  // This 64-bit call does divide by the client's step: 32 / 10 is cut to 3, and 3,600,000,000 / 10
  // gives 360,000,000. The default of 5000 is not divided.
  ASSERT_TRUE(p.get_exposure_range(ed, elo, ehi, has_auto));
  EXPECT_EQ(elo, 3);
  EXPECT_EQ(ehi, 360000000);
  EXPECT_EQ(ed, 5000);
  p.set_exposure(1234);
  EXPECT_EQ(rig.last("SetHVXCCDParam"), "SetHVXCCDParam(8, 1234)");

  // White balance: channels the camera lacks read 0.
  rig.sdk.values[2] = 40;
  rig.sdk.values[4] = 20;
  rig.sdk.values[3] = 30;
  // The client still holds 20 for green, but the control is gone, so it must not be read. Red is
  // control 2, blue 3 and green 4.
  rig.sdk.available.erase(4);
  // Started at 1 so that the zeros below prove the outputs were written.
  int32_t red = 1, green = 1, blue = 1, general = 1;
  p.get_white_balance(red, green, blue, general);
  EXPECT_EQ(red, 40);
  EXPECT_EQ(green, 0);
  EXPECT_EQ(blue, 30);
  EXPECT_EQ(general, 0);
}

// Converting a double that does not fit an int32_t is undefined in C++, so limits have to be
// capped before the conversion. The ranges here lie beyond both ends.
TEST(Hvx_Processor, ranges_beyond_32_bits_are_computed_in_64_bits) {
  Rig rig;
  hvx_Processor& p = rig.open_with(hvx_Processor::format_8bit);
  // The one-hour exposure maximum of the USB 2 families, in unscaled microseconds.
  rig.sdk.ranges[8] = {1, 3600000000.0, 1};
  // A control whose quotient passes 32 bits: capped at the largest 32-bit value.
  rig.sdk.ranges[12] = {0, 5e9, 1};
  // Passes both ends at once. The default is the minimum plus 5, counted from the capped minimum.
  rig.sdk.ranges[6] = {-3e10, 1e30, 1};
  struct Row {
    int32_t id;
    int32_t min, max, default_value;
  };
  // Exposure has its own cap of 600,000,000, while controls 12 and 6 stop at the largest 32-bit
  // value.
  for (const Row& r : {Row{8, 1, 600000000, 5000}, Row{12, 0, 2147483647, 0},
                       Row{6, -2147483647 - 1, 2147483647, -2147483647 - 1 + 5}}) {
    int32_t d = 0, lo = 0, hi = 0, has_auto = 0;
    ASSERT_TRUE(p.get_control_range(r.id, d, lo, hi, has_auto)) << r.id;
    EXPECT_EQ(lo, r.min) << r.id;
    EXPECT_EQ(hi, r.max) << r.id;
    EXPECT_EQ(d, r.default_value) << r.id;
  }
  // Control 0 defaults to the middle of its range, taken after the cap: 2147483647 / 2 is
  // 1073741823.
  rig.sdk.ranges[0] = {0, 5e9, 1};
  int32_t d = 0, lo = 0, hi = 0, has_auto = 0;
  ASSERT_TRUE(p.get_control_range(0, d, lo, hi, has_auto));
  EXPECT_EQ(d, 1073741823) << "the middle of the capped range";

  int64_t ed = 0, elo = 0, ehi = 0;
  ASSERT_TRUE(p.get_exposure_range(ed, elo, ehi, has_auto));
  EXPECT_EQ(elo, 1);
  // Exposure keeps its true one-hour maximum here, which is why callers that need long exposures
  // use the 64-bit range.
  EXPECT_EQ(ehi, 3600000000);
}

// Temperature support goes by the camera's name: both DAD5OZE variants lack control 14, while
// another name with the same scripted controls has it.
TEST(Hvx_Processor, temperature_support_by_model) {
  for (const char* id : {"DAD5OZE-C-1", "DAD5OZE-M-2", "OTHER-3"}) {
    Rig rig;
    rig.sdk.identifiers = {id};
    hvx_Processor& p = rig.open_with(hvx_Processor::format_8bit);
    EXPECT_EQ(p.is_control_supported(14), std::string(id) == "OTHER-3") << id;
  }
}

// Follows live frames through the processing after the client's read: the software controls on
// 8-bit data, then the shift of 16-bit samples to the sensor's depth.
TEST(Hvx_Processor, live_frames_with_the_software_controls_and_the_16bit_conversion) {
  Rig rig;
  hvx_Processor& p = rig.open_with(hvx_Processor::format_rgb24);
  p.start_streaming();
  EXPECT_EQ(rig.sdk.count("BeginHVXCCDLive"), 1);
  p.start_streaming();
  EXPECT_EQ(rig.sdk.count("BeginHVXCCDLive"), 1) << "already active";
  // One byte longer than the 9216 bytes of the frame. The extra byte must still be 0 after the
  // grab, which shows that nothing was written past the end.
  std::vector<uint8_t> frame(64 * 48 * 3 + 1, 0);
  p.grab_frame_8bit(frame.data());
  EXPECT_EQ(frame[64 * 48 * 3 - 1], 0x40);
  EXPECT_EQ(frame[64 * 48 * 3], 0);
  // With this flag set the software controls change the frame handed to the engine.
  rig.state.sw_apply_to_saved = true;
  rig.state.sw_gain = 3.5f;
  rig.state.sw_gamma = 20;
  rig.state.sw_contrast = 200;
  rig.state.sw_brightness = 280;
  p.grab_frame_8bit(frame.data());
  // Repeats the processor's order: gain, gamma, contrast, brightness. The sample 0x40 is 64, and
  // 64 x 3.5 gives 224, the column in gamma row 20. Gamma rows hold 256 entries, contrast and
  // brightness rows 512, and each result is cut to 8 bits before it indexes the next table.
  const int t1 = rig.tables.gamma[20 * 256 + 224];
  const int t2 = rig.tables.contrast[200 * 512 + (t1 & 0xFF)];
  const int t3 = rig.tables.brightness[280 * 512 + (t2 & 0xFF)];
  EXPECT_EQ(frame[0], static_cast<uint8_t>(t3));
  // The last byte too, so that the controls are known to cover all three channels of the whole
  // frame.
  EXPECT_EQ(frame[64 * 48 * 3 - 1], static_cast<uint8_t>(t3));

  // The software settings are still on, yet the 16-bit samples below come out merely shifted:
  // 0x4040 >> 4 is 0x404.
  rig.open_with(hvx_Processor::format_16bit);
  std::vector<uint16_t> deep(64 * 48);
  p.grab_frame_16bit(deep.data());
  EXPECT_EQ(deep[0], 0x4040 >> 4) << "12-bit samples to their depth";
  EXPECT_EQ(rig.display_max, 0x4040 >> 4);
}

// The client writes a frame whole, with its slack, wherever it is told: a frame buffer of
// exactly the engine's frame size must not be written past, in any format.
TEST(Hvx_Processor, frames_with_slack_stay_inside_the_engines_buffer) {
  Rig rig;
  // The client now writes 64 bytes more than the pixels need. The processor learns the full length
  // from GetHVXCCDMemLength while it applies the format.
  rig.sdk.slack_bytes = 64;
  for (const int32_t code : {hvx_Processor::format_rgb24, hvx_Processor::format_8bit}) {
    hvx_Processor& p = rig.open_with(code);
    EXPECT_EQ(rig.last("GetHVXCCDMemLength"), "GetHVXCCDMemLength()");
    // Exactly the size the engine allocates, which leaves no room for the slack. The processor has
    // to receive the frame elsewhere and copy only the pixels.
    std::vector<uint8_t> frame(static_cast<size_t>(p.get_frame_bytes()), 0);
    p.grab_frame_8bit(frame.data());
    EXPECT_EQ(frame.back(), 0x40) << code;
  }
  hvx_Processor& p = rig.open_with(hvx_Processor::format_16bit);
  std::vector<uint16_t> deep(64 * 48);
  p.grab_frame_16bit(deep.data());
  EXPECT_EQ(deep.back(), 0x4040 >> 4);
  // Without a known length the client's write could not be bounded, so applying the format has to
  // fail.
  rig.sdk.script("GetHVXCCDMemLength", {0xFFFFFFFF});
  bool card = false;
  EXPECT_EQ(thrown_text([&] { p.apply_capture_format(card); }),
            "Unable to get the frame buffer length");
}

namespace {

// What a grab in the format `code` threw: its text, "dropped" for the skipped-frame signal,
// "" for nothing.
std::string grab_result(hvx_Processor& p, int32_t code, std::vector<uint8_t>& frame,
                        std::vector<uint16_t>& deep) {
  // The processor throws exceptions for errors and plain ints for signals to the engine, so both
  // are caught here.
  try {
    if (code == hvx_Processor::format_16bit)
      p.grab_frame_16bit(deep.data());
    else
      p.grab_frame_8bit(frame.data());
  } catch (const std::exception& e) {
    return e.what();
  } catch (int value) {
    // Another signal comes back as its number, so it cannot pass for a drop or for success.
    return value == hvx_Processor::frame_dropped ? "dropped" : std::to_string(value);
  }
  return "";
}

}  // namespace

// The client tells the size of every frame it delivers. One of another size than the region
// set would come out sheared: it is dropped with a log line giving both sizes, signalled to
// the engine as a skipped frame, and nothing of it reaches the engine's buffer; the next frame
// of the region's size is delivered. Ten in a row end the grab with a text that says so; a
// frame of the region's size in between starts the count again.
TEST(Hvx_Processor, a_frame_of_another_size_is_dropped_and_ten_in_a_row_fail) {
  // The camera's mode and format, and the size it claims for its frames.
  struct Case {
    bool live;
    int32_t code;
    uint32_t width, height;  // reported for the 64 x 48 region
  };
  // Some sizes are far off, others miss by a single line or pixel (49 for 48, 63 for 64), some too
  // large and one too small. Only a test for equality passes them all, not an upper limit.
  const Case cases[] = {{true, hvx_Processor::format_8bit, 3000, 48},
                        {true, hvx_Processor::format_rgb24, 64, 2000},
                        {true, hvx_Processor::format_16bit, 64, 49},
                        {false, hvx_Processor::format_8bit, 63, 48},
                        {false, hvx_Processor::format_rgb24, 3000, 2000},
                        {false, hvx_Processor::format_16bit, 3000, 48}};
  const std::string ended =
      "The camera delivered 10 frames in a row of another size than the region of 64 x 48 set; "
      "the capture was ended";
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.live ? "live " : "single frame ") << c.code << ": "
                                    << c.width << " x " << c.height);
    Rig rig;
    // Takes live video away before the open, which makes the processor work in single-frame mode.
    if (!c.live) rig.sdk.available.erase(58);
    hvx_Processor& p = rig.open_with(c.code);
    p.start_streaming();
    ASSERT_EQ(p.live_mode(), c.live ? 1 : 0);
    const std::string dropped = "[HVX] The camera delivered a frame of " + std::to_string(c.width) +
                                " x " + std::to_string(c.height) +
                                " for the region of 64 x 48 set; the frame was dropped";
    // Fill values that differ from the client's 0x40 samples, so any byte copied from a dropped
    // frame would show. The grab uses just one of the two buffers, depending on the format.
    std::vector<uint8_t> frame(static_cast<size_t>(p.get_frame_bytes()), 0x11);
    std::vector<uint16_t> deep(64 * 48, 0x1234);
    const auto grab = [&] { return grab_result(p, c.code, frame, deep); };
    // Only the next `count` frames report the odd size. The client then goes back to the region's
    // size by itself.
    const auto odd = [&](size_t count) {
      std::deque<std::pair<uint32_t, uint32_t>> sizes(count, {c.width, c.height});
      rig.sdk.queue_frame_sizes(std::move(sizes));
    };
    {
      Log_Capture log;
      odd(1);
      EXPECT_EQ(grab(), "dropped");
      EXPECT_EQ(count_of(log.take(), dropped), 1u);
    }
    EXPECT_EQ(frame, std::vector<uint8_t>(frame.size(), 0x11));
    EXPECT_EQ(deep, std::vector<uint16_t>(deep.size(), 0x1234));
    // This good frame also resets the count, so the single drop above does not add to the nine
    // that follow.
    EXPECT_EQ(grab(), "");
    if (c.code == hvx_Processor::format_16bit)
      EXPECT_EQ(deep, std::vector<uint16_t>(deep.size(), 0x4040 >> 4));
    else
      EXPECT_EQ(frame, std::vector<uint8_t>(frame.size(), 0x40));

    // Nine odd frames, a good one, nine more: all dropped, none ends the grabs.
    odd(9);
    // Nine is one short of the limit. Without the reset by the good frame after them, the next run
    // of drops would reach ten at its first frame.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(grab(), "dropped") << i;
    EXPECT_EQ(grab(), "");
    odd(10);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(grab(), "dropped") << i;
    {
      Log_Capture log;
      // The tenth frame is logged as dropped like the others, and then the closing text is thrown
      // and logged once instead of the drop signal.
      EXPECT_EQ(grab(), ended);
      const std::string text = log.take();
      EXPECT_EQ(count_of(text, dropped), 1u);
      EXPECT_EQ(count_of(text, "[HVX] " + ended), 1u);
    }
    EXPECT_EQ(grab(), "") << "the processor stays usable";
  }
}

// A frame of another depth or channel count than the format's goes by the same rule as one of
// another size: 8-bit samples read as 16-bit ones, or the other way round, would show every
// other pixel black or half the frame. It is dropped with a log line giving both, nothing of
// it reaches the engine's buffer, and ten in a row end the grab with a text that says so.
TEST(Hvx_Processor, a_frame_of_another_depth_is_dropped_and_ten_in_a_row_fail) {
  // The camera's mode and format, the depth it claims, and the words the log must use for both
  // sides.
  struct Case {
    bool live;
    int32_t code;
    uint32_t bits, channels;  // reported instead of the format's
    const char* delivered;    // as the log line gives them
    const char* format;
  };
  // The depth counts bits per channel, so an RGB24 frame reported as 24 bits is refused as well.
  // The fourth case has the right depth and only the wrong number of channels. A 0 leaves that
  // property as the format has it.
  const Case cases[] = {
      {false, hvx_Processor::format_8bit, 16, 0, "16 bits and 1 channel", "8 bits and 1 channel"},
      {true, hvx_Processor::format_8bit, 16, 0, "16 bits and 1 channel", "8 bits and 1 channel"},
      {false, hvx_Processor::format_16bit, 8, 0, "8 bits and 1 channel", "16 bits and 1 channel"},
      {true, hvx_Processor::format_rgb24, 0, 1, "8 bits and 1 channel", "8 bits and 3 channels"},
      {false, hvx_Processor::format_rgb24, 24, 3, "24 bits and 3 channels", "8 bits and 3 channels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.live ? "live " : "single frame ") << c.code << ": " << c.delivered);
    Rig rig;
    if (!c.live) rig.sdk.available.erase(58);
    hvx_Processor& p = rig.open_with(c.code);
    p.start_streaming();
    ASSERT_EQ(p.live_mode(), c.live ? 1 : 0);
    std::vector<uint8_t> frame(static_cast<size_t>(p.get_frame_bytes()), 0x11);
    std::vector<uint16_t> deep(64 * 48, 0x1234);
    const auto grab = [&] { return grab_result(p, c.code, frame, deep); };
    // Works as a switch, not a queue: every frame is odd until it is turned off, so the good
    // frames below need odd(false) first.
    const auto odd = [&](bool on) {
      rig.sdk.reported_bits = on ? c.bits : 0;
      rig.sdk.reported_channels = on ? c.channels : 0;
    };
    const std::string dropped = std::string("[HVX] The camera delivered a frame of ") + c.delivered +
                                " for the format of " + c.format + " set; the frame was dropped";
    {
      Log_Capture log;
      odd(true);
      EXPECT_EQ(grab(), "dropped");
      EXPECT_EQ(count_of(log.take(), dropped), 1u);
    }
    EXPECT_EQ(frame, std::vector<uint8_t>(frame.size(), 0x11));
    EXPECT_EQ(deep, std::vector<uint16_t>(deep.size(), 0x1234));
    odd(false);
    // Resets the count after the first drop, so the run below again needs a full ten: nine dropped
    // and the tenth ending the grab.
    EXPECT_EQ(grab(), "");
    if (c.code == hvx_Processor::format_16bit)
      EXPECT_EQ(deep, std::vector<uint16_t>(deep.size(), 0x4040 >> 4));
    else
      EXPECT_EQ(frame, std::vector<uint8_t>(frame.size(), 0x40));
    odd(true);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(grab(), "dropped") << i;
    const std::string ended = std::string("The camera delivered 10 frames in a row of another depth than the format of ") +
                              c.format + " set; the capture was ended";
    EXPECT_EQ(grab(), ended);
    odd(false);
    // The same processor goes on without a new open or a new format.
    EXPECT_EQ(grab(), "") << "the processor stays usable";
  }
}

// A camera that takes windows in steps of 4 delivers the region rounded up and says so: the
// processor takes that size as the output size, both when the engine settles it before sizing
// its buffers and when the format is applied, and every frame, live or single, each format
// and bin, is delivered whole. A camera that does not tell keeps the region.
TEST(Hvx_Processor, frames_come_at_the_size_the_client_answers_for_the_region) {
  // width, height and bin are what is asked for; frame_width and frame_height are what the engine
  // has to be told.
  struct Case {
    bool live;
    int32_t code;
    uint16_t width, height, bin;
    uint16_t frame_width, frame_height;
  };
  // 1001 x 99 goes up to the next multiples of 4, 1004 x 100. At bin 2 the region 1024 x 768 comes
  // out as 512 x 384, and 64 x 48 already fits and stays.
  const Case cases[] = {{true, hvx_Processor::format_8bit, 1001, 99, 1, 1004, 100},
                        {true, hvx_Processor::format_rgb24, 1001, 99, 1, 1004, 100},
                        {true, hvx_Processor::format_16bit, 1001, 99, 1, 1004, 100},
                        {false, hvx_Processor::format_8bit, 1001, 99, 1, 1004, 100},
                        {false, hvx_Processor::format_rgb24, 1001, 99, 1, 1004, 100},
                        {false, hvx_Processor::format_16bit, 1001, 99, 1, 1004, 100},
                        {true, hvx_Processor::format_8bit, 1024, 768, 2, 512, 384},
                        {false, hvx_Processor::format_16bit, 1024, 768, 2, 512, 384},
                        {true, hvx_Processor::format_8bit, 64, 48, 1, 64, 48}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.live ? "live " : "single frame ") << c.code << ": "
                                    << c.width << " x " << c.height << " bin " << c.bin);
    Rig rig;
    rig.sdk.window_step = 4;
    if (!c.live) rig.sdk.available.erase(58);
    // Spelled out instead of using open_with, because the size has to be settled before
    // set_buffer_size, as the engine does it. Buffers sized for 1001 x 99 would be too small for
    // the frames that come.
    hvx_Processor& p = rig.make();
    p.count_cameras();
    p.open_camera(0);
    p.build_format_list();
    for (int i = 0; i < p.get_format_count(); ++i)
      if (p.get_format_code(i) == c.code) p.select_pixel_format(i);
    p.set_frame_size(c.width, c.height, c.bin);
    p.settle_frame_size();
    uint16_t w = 0, h = 0;
    p.get_frame_size(w, h);
    EXPECT_EQ(w, c.frame_width);
    EXPECT_EQ(h, c.frame_height);
    const int bytes = c.code == hvx_Processor::format_rgb24 ? 3 : c.code == hvx_Processor::format_16bit ? 2 : 1;
    if (bytes == 2) p.set_stream_buffers(&rig.display_max, &rig.display_min, true);
    p.set_buffer_size(bytes);
    bool card = false;
    p.apply_capture_format(card);
    // Applying the format must not adjust the settled size a second time: 512 x 384 at bin 2 stays
    // so and is not halved again.
    p.get_frame_size(w, h);
    EXPECT_EQ(w, c.frame_width);
    EXPECT_EQ(h, c.frame_height);
    p.start_streaming();
    const size_t pixels = size_t{c.frame_width} * c.frame_height;
    for (int k = 0; k < 2; ++k) {
      if (c.code == hvx_Processor::format_16bit) {
        std::vector<uint16_t> deep(pixels, 0);
        EXPECT_EQ(thrown_text([&] { p.grab_frame_16bit(deep.data()); }), "");
        EXPECT_EQ(deep, std::vector<uint16_t>(pixels, 0x4040 >> 4));
      } else {
        std::vector<uint8_t> frame(static_cast<size_t>(p.get_frame_bytes()), 0);
        // The buffer follows the settled size: 1004 x 100 in RGB24 gives 301,200 bytes.
        ASSERT_EQ(frame.size(), pixels * size_t(bytes));
        EXPECT_EQ(thrown_text([&] { p.grab_frame_8bit(frame.data()); }), "");
        EXPECT_EQ(frame, std::vector<uint8_t>(frame.size(), 0x40));
      }
    }
  }
  Rig rig;
  rig.sdk.window_step = 4;
  // A failing answer is no error here. The size asked for stays in force even though this camera
  // works in steps of 4.
  rig.sdk.script("GetHVXCCDFrameSize", {0xFFFFFFFF, 0xFFFFFFFF});
  hvx_Processor& p = rig.open_with(hvx_Processor::format_8bit, 1001, 99);
  uint16_t w = 0, h = 0;
  p.get_frame_size(w, h);
  EXPECT_EQ(w, 1001);
  EXPECT_EQ(h, 99);
}

// Sizes the camera refuses are not offered; those it takes are, in their order, each once: the
// sensor's own 640 x 480 is not offered twice.
TEST(Hvx_Processor, sizes_the_camera_refuses_are_not_offered) {
  Rig rig;
  rig.sdk.image_width = 640;
  rig.sdk.image_height = 480;
  // The scripted camera now refuses every region but this one, which is both its sensor size and
  // one of the usual sizes.
  rig.sdk.only_width = 640;
  rig.sdk.only_height = 480;
  hvx_Processor& p = rig.make();
  p.count_cameras();
  p.open_camera(0);
  Log_Capture log;
  p.build_resolution_list();
  // The size is accepted as a usual size and again as the sensor's own, but it is listed once.
  ASSERT_EQ(p.get_resolution_count(), 1);
  uint16_t w = 0, h = 0;
  p.get_resolution(0, w, h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  const std::string text = log.take();
  // A refused size costs one log line and no exception, so the probe goes on to the next.
  EXPECT_EQ(count_of(text, "[HVX] The camera does not take 320 x 240; the size is not offered"), 1u);
  EXPECT_EQ(count_of(text, "[HVX] The camera does not take 1080 x 720; the size is not offered"), 1u);
  EXPECT_EQ(rig.last("SetHVXCCDBinMode"), "SetHVXCCDBinMode(1, 1)") << "the list is for bin 1";
}

// Each size is tried from the same state, the bins set anew before it; afterwards the camera
// holds the bins and region the processor had set on it, or, with none set since the camera
// was opened, the whole sensor at bin 1.
TEST(Hvx_Processor, the_size_probe_tries_each_size_alike_and_puts_the_window_back) {
  // The window set before the probe, and the last two calls the probe must make to bring it back.
  struct Case {
    const char* name;
    uint16_t bin;   // 0: nothing applied since the open
    bool roi;       // a region start applied after the format
    std::string bins, region;
  };
  // 1024 x 512 at bin 2 is set on the camera as 512 x 256. The start 11, 6 becomes 12, 6: only the
  // odd coordinate moves.
  const Case cases[] = {
      {"just opened", 0, false, "SetHVXCCDBinMode(1, 1)", "SetHVXCCDResolution(0, 0, 3000, 2000)"},
      {"a 2 x 2 run", 2, false, "SetHVXCCDBinMode(2, 2)", "SetHVXCCDResolution(0, 0, 512, 256)"},
      {"a region start", 2, true, "SetHVXCCDBinMode(2, 2)", "SetHVXCCDResolution(12, 6, 512, 256)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    hvx_Processor& p = rig.make();
    p.count_cameras();
    p.open_camera(0);
    p.build_format_list();
    if (c.bin > 0) {
      p.select_pixel_format(1);
      p.set_frame_size(1024, 512, c.bin);
      bool card = false;
      p.apply_capture_format(card);
      if (c.roi) {
        rig.state.roi_x = 11;
        rig.state.roi_y = 6;
        p.apply_roi_start();
      }
    }
    // Drops the calls of the set-up, so that the list below holds the probe's alone.
    rig.sdk.clear_calls();
    p.build_resolution_list();
    ASSERT_EQ(p.get_resolution_count(), 9);
    std::vector<std::string> calls;
    // Keeps only bin and region calls. The processor may make other calls in between without
    // upsetting the comparison.
    for (const std::string& call : rig.sdk.calls())
      if (call.rfind("SetHVXCCDBinMode", 0) == 0 || call.rfind("SetHVXCCDResolution", 0) == 0)
        calls.push_back(call);
    std::vector<std::string> expected;
    // This camera takes every size, so the finished list is also the order in which they were
    // tried. With a refused size the two would differ.
    for (int i = 0; i < p.get_resolution_count(); ++i) {
      uint16_t w = 0, h = 0;
      p.get_resolution(i, w, h);
      expected.push_back("SetHVXCCDBinMode(1, 1)");
      expected.push_back("SetHVXCCDResolution(0, 0, " + std::to_string(w) + ", " + std::to_string(h) + ")");
    }
    // Bins go back before the region, in the same order as for each probe.
    expected.push_back(c.bins);
    expected.push_back(c.region);
    EXPECT_EQ(calls, expected);
  }
}

// A camera that takes no region at all (its client keeps the refusal of every window) says so
// when its sizes are listed, instead of offering an empty list.
TEST(Hvx_Processor, a_camera_that_takes_no_region_says_so) {
  Rig rig;
  rig.sdk.identifiers = {"VUD16000-M-7"};
  // More refusals than there are sizes to try, so no region call of the probe gets a normal
  // answer.
  rig.sdk.script("SetHVXCCDResolution", std::deque<uint32_t>(32, 0xFFFFFFFF));
  hvx_Processor& p = rig.make();
  p.count_cameras();
  p.open_camera(0);
  p.build_format_list();
  // The text names the camera without the last part of its identifier.
  EXPECT_EQ(thrown_text([&] { p.build_resolution_list(); }),
            "The VUD16000-M takes no region of its sensor: its HVX client sets no size for it, so it "
            "cannot capture here");
  EXPECT_EQ(p.get_resolution_count(), 0);
}

// In long exposure mode a change of gain or exposure cancels the running frame, and the next grab
// runs a short throwaway exposure instead of delivering an image. Both kinds of change must take
// the same path.
TEST(Hvx_Processor, a_change_during_a_long_single_exposure_runs_the_exposure_fix) {
  for (const bool gain : {false, true}) {
    Rig rig;
    rig.sdk.available.erase(58);
    hvx_Processor& p = rig.open_with(hvx_Processor::format_8bit);
    // Announces the mode through event 1000074 and cancels any exposure, which accounts for one of
    // the two 1000047 events counted below.
    p.set_long_exposure_mode(true);
    ASSERT_EQ(rig.events.of(1000074).size(), 1u);
    std::vector<uint8_t> frame(64 * 48);
    p.grab_frame_8bit(frame.data());
    EXPECT_EQ(rig.events.of(1000046).size(), 1u);
    rig.sdk.clear_calls();
    // The fix restores the exposure from the capture state. When only the gain changes, this is
    // the one place where the 2,000,000 is found.
    rig.state.exposure = 2'000'000;
    if (gain)
      p.set_control(6, 50);
    else
      p.set_exposure(2'000'000);
    EXPECT_EQ(rig.sdk.count("CancelHVXCCDExposing"), 1);
    EXPECT_TRUE(rig.state.exposure_cancel_in_progress.load());
    EXPECT_EQ(rig.events.of(1000047).size(), 2u) << "the switch to long exposures cancelled too";
    rig.sdk.clear_calls();
    // The signal is an int and not an exception, so it is caught directly. A grab that returns
    // normally has skipped the fix and fails the test.
    try {
      p.grab_frame_8bit(frame.data());
      ADD_FAILURE() << "no exposure fix";
    } catch (int code) {
      EXPECT_EQ(code, -9);
    }
    // The order matters: cancel, set the short exposure of 100, cancel again, take and read one
    // frame, and only then put the real exposure back. Restored any earlier, the throwaway frame
    // would itself take two seconds.
    EXPECT_EQ(rig.sdk.calls(),
              (std::vector<std::string>{"CancelHVXCCDExposing()", "SetHVXCCDParam(8, 100)",
                                        "CancelHVXCCDExposing()", "ExpHVXCCDSingleFrame()",
                                        "GetHVXCCDSingleFrame()", "SetHVXCCDParam(8, 2e+06)"}))
        << gain;
    rig.sdk.clear_calls();
    p.grab_frame_8bit(frame.data());
    // The fix runs once per change; this grab is an ordinary one.
    EXPECT_EQ(rig.sdk.calls(),
              (std::vector<std::string>{"ExpHVXCCDSingleFrame()", "GetHVXCCDSingleFrame()"}));
    EXPECT_EQ(rig.sdk.values[8], 2e6) << "the next grab runs at the new exposure";
  }
}

// Changing the exposure mode cancels the exposure and puts the processor on hold, during which
// grabs return without a frame.
TEST(Hvx_Processor, exposure_mode_control_and_hold) {
  Rig rig;
  hvx_Processor& p = rig.open_with(hvx_Processor::format_8bit);
  // The mode is judged only after the cancel and the hold, so a refused value still leaves both in
  // effect.
  EXPECT_EQ(thrown_text([&] { p.set_control(75, 2); }), "Invalid video mode");
  EXPECT_TRUE(rig.state.exposure_cancel_in_progress.load()) << "cancelled first";
  EXPECT_TRUE(p.holding());
  std::vector<uint8_t> frame(64 * 48, 0);
  {
    Log_Capture log;
    // A grab on hold is no error: it logs, returns and leaves the buffer as it was, as the 0 below
    // shows.
    p.grab_frame_8bit(frame.data());
    EXPECT_NE(log.take().find("[HVX] Blocking exposure while parameters are changed"),
              std::string::npos);
  }
  EXPECT_EQ(frame[0], 0);
  p.set_control(75, 0);
  EXPECT_EQ(p.poll_control_value(75), 0);
  EXPECT_TRUE(p.holding()) << "until the camera is opened again";
  // Setting an exposure lifts the hold without a new open.
  p.set_exposure(1000);
  EXPECT_FALSE(p.holding());
}

TEST(Hvx_Processor, pause_and_long_exposure_switch) {
  Rig rig;
  hvx_Processor& p = rig.open_with(hvx_Processor::format_8bit);
  p.start_streaming();
  // The argument reads the other way round from the name: false stops the stream and puts grabs on
  // hold, true starts it again and releases them.
  p.set_stream_paused(false);
  EXPECT_EQ(rig.sdk.count("StopHVXCCDLive"), 1);
  EXPECT_TRUE(p.holding());
  // Event 1000048 goes out only for a pause in long exposure mode, as the second pause below
  // shows.
  EXPECT_TRUE(rig.events.of(1000048).empty());
  p.set_stream_paused(true);
  EXPECT_EQ(rig.sdk.count("BeginHVXCCDLive"), 2);
  EXPECT_FALSE(p.holding());
  p.set_long_exposure_mode(true);
  p.set_stream_paused(false);
  ASSERT_EQ(rig.events.of(1000048).size(), 1u);
  // Delivered directly, not queued, so the receiver has handled it by the time the pause returns.
  EXPECT_FALSE(rig.events.of(1000048)[0].queued);
  // Leaving long exposure mode sets the exposure to 1000, announces the mode as 0 and releases the
  // hold left by the pause above.
  p.set_long_exposure_mode(false);
  EXPECT_EQ(rig.last("SetHVXCCDParam(8"), "SetHVXCCDParam(8, 1000)");
  ASSERT_EQ(rig.events.of(1000074).size(), 2u);
  EXPECT_EQ(rig.events.of(1000074)[1].value, 0);
  EXPECT_FALSE(p.holding());
  EXPECT_FALSE(p.stopping());
}

// Ends a grab that is stuck inside the client from a second thread, once by cancelling a single
// exposure and once by closing a live camera.
TEST(Hvx_Processor, cancel_or_close_during_a_blocked_grab) {
  {
    // A single frame waiting in the client: the cancel ends it; the grab gives no frame.
    Rig rig;
    rig.sdk.available.erase(58);
    hvx_Processor& p = rig.open_with(hvx_Processor::format_8bit);
    p.set_long_exposure_mode(true);
    rig.sdk.block_single = true;
    std::vector<uint8_t> frame(64 * 48, 0);
    // The lambda uses the frame and processor by reference. Both are declared before the future,
    // whose destructor waits for the thread, so they outlive the grab even when an assertion
    // leaves the block early.
    auto grab = std::async(std::launch::async, [&] { return thrown_text([&] { p.grab_frame_8bit(frame.data()); }); });
    // The cancel has to meet a grab already inside the client's read. Sent earlier, it would test
    // a different path.
    EXPECT_TRUE(eventually([&] { return rig.sdk.count("GetHVXCCDSingleFrame") > 0; }))
        << "the grab never reached the client's single-frame read";
    EXPECT_TRUE(p.cancel_exposure(false));
    ASSERT_EQ(grab.wait_for(2min), std::future_status::ready) << "the cancel did not end the grab";
    // The client's read returns its error value after the cancel, and the grab reports it like any
    // other failed read.
    EXPECT_EQ(grab.get(), "Unable to get exposure - code is 4294967295");
    EXPECT_EQ(frame[0], 0);
    EXPECT_FALSE(p.holding());
  }
  {
    // A live wait without frames: the end of the loop and the close end it.
    Rig rig;
    hvx_Processor& p = rig.open_with(hvx_Processor::format_8bit);
    p.start_streaming();
    rig.sdk.live_frames = false;
    std::vector<uint8_t> frame(64 * 48, 0);
    // No text is collected here: a live grab ended this way has to return quietly, and an
    // exception would come out of get() below and fail the test.
    auto grab = std::async(std::launch::async, [&] { p.grab_frame_8bit(frame.data()); });
    EXPECT_TRUE(eventually([&] { return rig.sdk.count("GetHVXCCDLiveFrame") > 0; }))
        << "the grab never reached the client's live-frame read";
    {
      Log_Capture log;
      // While the camera loop is still running a close only logs and does not reach the client,
      // since the grab is still using the handle.
      p.close_camera();
      EXPECT_NE(log.take().find("[HVX] Camera already closed or not is not going to be closed"),
                std::string::npos);
    }
    EXPECT_EQ(rig.sdk.count("CloseHVXCCD"), 0);
    // The required order: end the loop first, then close. The client's close is then called
    // exactly once.
    p.end_camera_loop(true);
    p.close_camera();
    ASSERT_EQ(grab.wait_for(2min), std::future_status::ready) << "the close did not end the grab";
    grab.get();
    EXPECT_EQ(frame[0], 0);
    EXPECT_EQ(rig.sdk.count("CloseHVXCCD"), 1);
    EXPECT_FALSE(p.is_open());
  }
}

// A reset releases the client, acquires it again and scans, in that order and with no other call.
// A scan that finds nothing afterwards is an error here, unlike in count_cameras.
TEST(Hvx_Processor, forced_reset) {
  Rig rig;
  hvx_Processor& p = rig.open_with(hvx_Processor::format_8bit);
  rig.sdk.clear_calls();
  p.force_reset();
  EXPECT_EQ(rig.sdk.calls(), (std::vector<std::string>{"ReleaseHVXCCDResource()",
                                                       "InitHVXCCDResource()", "ScanHVXCCD()"}));
  rig.sdk.script("ScanHVXCCD", {0});
  EXPECT_EQ(thrown_text([&] { p.force_reset(); }), "No HVX cameras found on the bus");
}
