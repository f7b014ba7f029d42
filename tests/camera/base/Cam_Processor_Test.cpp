/*
 * Checks the behaviour that camera processors share through their base class, using a configurable
 * Test_Processor and the placeholder families. Most tests set inputs on the processor, call one
 * base method, and read the result through getters, output arguments or the captured log. The
 * 16-bit tests pass samples from a work buffer through a conversion that also reports the
 * brightest and darkest value to the caller's variables. Notifications go to a recording event
 * target instead of a window. Order matters in the setup: camera kind, USB 3 flag and capture
 * state are in place before the calls that depend on them, and the frame size comes before the
 * stream buffers.
 */
#include "camera/Cam_Processor.h"

#include <gtest/gtest.h>
#include <wx/event.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/Capture_State.h"
#include "app/Log_Line.h"
#include "app/Ovx_SendEvent.h"
#include "camera/placeholder/Placeholder_Processors.h"
#include "tests/camera/base/Test_Processor.h"

namespace Orvix {
namespace {

using base_test::Test_Processor;

// Runs `body` with verbose, colourless logging and returns what it wrote to stderr.
std::string captured_log(const std::function<void()>& body) {
  // Both flags are process-wide. `body` has to return normally, because an exception would skip
  // the lines that end the capture and switch verbose logging off.
  verbose_log = true;
  colour_log = false;
  testing::internal::CaptureStderr();
  body();
  std::string text = testing::internal::GetCapturedStderr();
  verbose_log = false;
  return text;
}

// ---- Placeholder families and the default bodies ----

std::vector<std::unique_ptr<Cam_Processor>> all_placeholders() {
  // The list is filled by push_back because an initializer list would have to copy its elements,
  // and a unique_ptr cannot be copied. A family missing here is not covered by the shared
  // placeholder test.
  std::vector<std::unique_ptr<Cam_Processor>> list;
  list.push_back(std::make_unique<tis_Processor>());
  list.push_back(std::make_unique<winuvc_Processor>());
  list.push_back(std::make_unique<ckCam_Processor>());
  list.push_back(std::make_unique<piCam_Processor>());
  return list;
}

TEST(PlaceholderProcessor, AnswersFixedValuesAndLeavesOutputsAlone) {
  for (auto& p : all_placeholders()) {
    // typeid of the dereferenced pointer names the actual derived class, so a failure shows which
    // family it came from.
    SCOPED_TRACE(typeid(*p).name());
    // These calls have no result to check. They only have to return without throwing, although
    // there is no camera behind them.
    p->open_camera(0);
    p->build_format_list();
    p->build_resolution_list();
    p->set_control(4, 10);
    p->set_exposure(1000);
    p->start_streaming();
    EXPECT_EQ(p->get_bayer_pattern(), 0);
    EXPECT_EQ(p->exposure_units_per_ms(), 0);
    EXPECT_EQ(p->get_colour_mode(), -1);
    EXPECT_EQ(p->map_control_id(4), 0);
    EXPECT_FALSE(p->is_control_supported(control_absent));
    EXPECT_FALSE(p->is_colour_format());
    EXPECT_FALSE(p->cancel_exposure(true));
    EXPECT_FALSE(p->is_raw_bayer());
    EXPECT_FALSE(p->is_usb3_camera());
    EXPECT_EQ(p->get_sdk_version_text(), "Error");
    EXPECT_EQ(p->parameter_choice_text(1, 2), "Error");
    EXPECT_EQ(p->parameter_state_text(1), "Error");
    EXPECT_EQ(p->poll_control_value(4), 0);
    EXPECT_EQ(p->end_capture_hook(1), -1);
    EXPECT_EQ(p->spare_query_39(), -1);
    EXPECT_EQ(p->spare_query_58(), 0);
    EXPECT_FALSE(p->is_usb_control(1));
    EXPECT_FALSE(p->save_raw_file(nullptr));
    EXPECT_FALSE(p->check_raw_format(nullptr));
    EXPECT_FALSE(p->frame_size_changed());
    EXPECT_TRUE(p->has_absolute_exposure());
    EXPECT_FALSE(p->take_status_flag());
    // The cast keeps the low 16 bits, so a return value of -1 would also compare as 65535.
    EXPECT_EQ(static_cast<uint16_t>(p->max_frame_rate()), 65535);  // shown as "Undefined"
    EXPECT_EQ(p->battery_level(), -1);
    EXPECT_EQ(p->auto_control_state(46), 0);
    EXPECT_EQ(p->get_auto_control_state(99), 0);

    // get_parameter is the exception among the outputs: it overwrites the caller's value with 0.
    // Starting from 77 makes that write visible.
    int32_t value = 77;
    EXPECT_EQ(p->get_parameter(3, value), 0);
    EXPECT_EQ(value, 0);

    // Outputs keep what the caller put there.
    int32_t a = 11, b = 12, c = 13, d = 14;
    p->get_white_balance(a, b, c, d);
    EXPECT_FALSE(p->get_roi_start(a, b));
    EXPECT_FALSE(p->get_control_range(4, a, b, c, d));
    p->get_control_value(4, a, true);
    EXPECT_EQ(std::vector<int32_t>({a, b, c, d}), std::vector<int32_t>({11, 12, 13, 14}));
    // The exposure range uses 64-bit outputs for its first three values but a 32-bit one for the
    // last, so `a` is passed again and must still be 11.
    int64_t e = 21, f = 22, g = 23;
    EXPECT_FALSE(p->get_exposure_range(e, f, g, a));
    EXPECT_EQ(std::vector<int64_t>({e, f, g, a}), std::vector<int64_t>({21, 22, 23, 11}));
    bool is16 = true;
    int32_t adc = 99;
    p->get_depth_info(is16, adc);
    EXPECT_TRUE(is16);
    EXPECT_EQ(adc, 99);

    // The fill is not zero, so a call that merely cleared the frame would be noticed too.
    std::vector<uint8_t> frame(16, 0xAB);
    p->grab_frame_8bit(frame.data());
    EXPECT_EQ(frame, std::vector<uint8_t>(16, 0xAB));

    std::vector<uint16_t> frame16(4, 5);
    // ADD_FAILURE records the failure without throwing, so it cannot land in the handler below.
    // The contents of the frame are compared afterwards because the refusal must come before
    // anything is written.
    try {
      p->grab_frame_16bit(frame16.data());
      ADD_FAILURE() << "grab_frame_16bit did not throw";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "16-bit not supported by camera");
    }
    EXPECT_EQ(frame16, std::vector<uint16_t>(4, 5));

    p->end_camera_loop(true);
    p->close_camera();
    p->free_mode_lists();
  }
}

TEST(PlaceholderProcessor, StartsFromTheBaseInitialState) {
  tis_Processor p;
  // Here the outputs are written: both must change from 9 to 0, unlike the placeholder getters
  // that leave their arguments alone.
  uint16_t w = 9, h = 9;
  p.get_frame_size(w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  // The bin level starts at 1 rather than 0, which matches set_frame_size recording a requested
  // bin of 0 as 1.
  EXPECT_EQ(p.get_bin_level(), 1);
  EXPECT_EQ(p.get_bin_level_count(), 0);
  EXPECT_EQ(p.get_format_count(), 0);
  EXPECT_EQ(p.get_resolution_count(), 0);
  EXPECT_EQ(p.get_frame_bytes(), 0);
  EXPECT_EQ(p.get_camera_name(), "");
  EXPECT_EQ(p.get_camera_kind(), kind_generic);
}

// ---- Lists and selection ----

TEST(CamProcessorLists, IndexOutsideTheListGivesItsOwnText) {
  Test_Processor p;
  p.add_format("Uncompressed", "RAW 8", 50005);
  p.add_format("Compressed", "MJPG", 50003);
  p.add_resolution(640, 480);

  // With two formats, 0 and 1 are the valid indexes. Outside them get_format_compression returns a
  // text, while the name, the code and the selection throw.
  EXPECT_EQ(p.get_format_name(1), "MJPG");
  EXPECT_EQ(p.get_format_compression(0), "Uncompressed");
  EXPECT_EQ(p.get_format_code(1), 50003);
  EXPECT_EQ(p.get_format_compression(2), "Parse Error");
  EXPECT_EQ(p.get_format_compression(-1), "Parse Error");

  // Fails both when the call does not throw and when it throws a runtime_error with another text.
  // Each method has its own wording, so the texts are compared in full.
  auto expect_text = [](const std::function<void()>& call, const char* text) {
    try {
      call();
      ADD_FAILURE() << "no error for: " << text;
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), text);
    }
  };
  // The indexes lie just below the list, just past its end and far beyond it. 40000 does not fit a
  // signed 16-bit number, so an index narrowed to that type would turn negative.
  for (int32_t index : {-1, 2, 40000}) {
    expect_text([&] { p.get_format_name(index); },
                "Internal Error, contact the software developer");
    expect_text([&] { p.get_format_code(index); }, "Error getting pixel format");
    expect_text([&] { p.select_pixel_format(index); }, "Error getting pixel format");
  }
  uint16_t w = 1, h = 2;
  expect_text([&] { p.get_resolution(1, w, h); },
              "---> Unable to init selected resolution mode");
  // The width must still be 1, so the index has to be checked before the outputs are written.
  EXPECT_EQ(w, 1);
  p.get_resolution(0, w, h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_EQ(p.get_current_format(), 0);  // the failed selections changed nothing
}

TEST(CamProcessorLists, SelectingAFormatTakesItsCodeAndDepth) {
  Test_Processor p;
  p.add_format("Uncompressed", "RAW 8", 50005);
  p.add_format("Uncompressed", "RAW 16", 50010);
  // These two members supply the depth that the processor takes over on selection, so they must be
  // set before select_pixel_format runs.
  p.depth_16bit = true;
  p.depth_bits = 12;
  const std::string log = captured_log([&] { p.select_pixel_format(1); });
  EXPECT_EQ(p.get_current_format(), 50010);
  EXPECT_TRUE(p.is_16bit_format());
  EXPECT_EQ(p.get_adc_bit_depth(), 12);
  EXPECT_NE(log.find("[CAMERA] Pixel format has been set to 50010"), std::string::npos);
}

TEST(CamProcessorLists, BufferSizeIsOutputSizeTimesPixelBytes) {
  Test_Processor p;
  p.set_frame_size(1920, 1080, 1);
  // 1920 x 1080 pixels of 3 bytes make 6220800 bytes, the number expected in the log.
  const std::string log = captured_log([&] { p.set_buffer_size(3); });
  EXPECT_EQ(p.get_frame_bytes(), 1920 * 1080 * 3);
  EXPECT_NE(log.find("[CAMERA] Buffer Size is now: 6220800"), std::string::npos);
  // 65535 x 65535 is 4294836225, which just fits an unsigned 32-bit number, but three bytes per
  // pixel take it past the limit. The call must throw and leave the earlier byte count in place.
  p.set_frame_size(65535, 65535, 1);
  EXPECT_THROW(p.set_buffer_size(3), std::runtime_error);  // beyond the 32-bit count
  EXPECT_EQ(p.get_frame_bytes(), 1920 * 1080 * 3);
}

// ---- Frame-size rounding and binning ----

struct Size_Case {
  uint16_t kind;
  bool usb3;
  uint16_t width, height, bin;
  uint16_t out_width, out_height;
};

// The size is first divided by the bin and then rounded. Zeltek and Morane have their own rules,
// other kinds on USB 3 get the multiple-of-8 rule, and the rest need width times height to be a
// multiple of 1024.
TEST(CamProcessorFrameSize, RoundsByBinAndCameraKind) {
  // 1920x1080 at bin 2 gives 960x540. As 540 contains the factor 4, the width must be a multiple
  // of 256, hence 768. 1282x962 gives 641x481, and an odd height would need a multiple of 1024, so
  // the height drops to 480, where a multiple of 32 is enough: 640. On USB 3, 14x2 gives 7x1,
  // which is raised to the smallest size, 8x2.
  const Size_Case cases[] = {
      // Bin 1 and bin 0 leave any size alone.
      {kind_generic, false, 1281, 961, 1, 1281, 961},
      {kind_zeltek, false, 1281, 961, 1, 1281, 961},
      {kind_generic, true, 13, 7, 0, 13, 7},
      // The 1024-pixel block rule.
      {kind_hvxccd, false, 1920, 1080, 2, 768, 540},
      {kind_generic, false, 1920, 1080, 2, 768, 540},
      {kind_ktr, false, 1280, 960, 2, 640, 480},
      {kind_dslr, false, 1280, 960, 2, 640, 480},
      {kind_vantor, false, 1280, 960, 2, 640, 480},
      {kind_brevant, false, 1280, 960, 2, 640, 480},
      {kind_picam, false, 1280, 960, 2, 640, 480},
      {kind_ktr, false, 4096, 2160, 4, 1024, 540},
      // Odd binned height: no width up to the binned one qualifies, so the height steps
      // down as well; no side ever grows.
      {kind_ktr, false, 1282, 962, 2, 640, 480},
      {kind_generic, false, 1282, 962, 2, 640, 480},
      {kind_ktr, false, 2046, 6, 2, 512, 2},  // 3 rows need 1024 columns, 2 rows 512
      {kind_ktr, false, 4094, 2, 2, 1024, 1},
      {kind_ktr, false, 2054, 1442, 2, 1024, 721},
      // Too small for one block: the binned size is kept, a side of 0 becomes 1.
      {kind_ktr, false, 1, 1, 2, 1, 1},
      {kind_ktr, false, 40, 40, 2, 20, 20},
      {kind_ktr, false, 2000, 1, 2, 1000, 1},
      // Morane: plain division.
      {kind_morane, false, 1282, 962, 2, 641, 481},
      {kind_morane, false, 1, 1, 2, 1, 1},
      // Zeltek family: odd sides rounded up.
      {kind_zeltek, false, 1282, 962, 2, 642, 482},
      {kind_zeltek, false, 1920, 1080, 2, 960, 540},
      {kind_zeltek, false, 1, 1, 2, 2, 2},
      // USB 3: width down to a multiple of 8, odd height down by one.
      {kind_ktr, true, 1282, 962, 2, 640, 480},
      {kind_ktr, true, 1286, 958, 2, 640, 478},
      {kind_ktr, true, 1920, 1080, 2, 960, 540},
      {kind_ktr, true, 14, 2, 2, 8, 2},
      // Zeltek and Morane rules come before the USB 3 rule.
      {kind_zeltek, true, 1286, 958, 2, 644, 480},
      {kind_morane, true, 1286, 958, 2, 643, 479},
      // Largest request: no overflow in the rounding arithmetic.
      {kind_ktr, false, 65535, 65535, 2, 31744, 32767},
      {kind_zeltek, false, 65535, 65535, 2, 32768, 32768},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " usb3 " << c.usb3 << " "
                                    << c.width << "x" << c.height << " bin " << c.bin);
    Test_Processor p;
    // Kind and USB 3 flag come first because they decide how set_frame_size rounds.
    p.set_camera_kind(c.kind);
    p.usb3 = c.usb3;
    p.set_frame_size(c.width, c.height, c.bin);
    uint16_t w = 0, h = 0;
    p.get_frame_size(w, h);
    EXPECT_EQ(w, c.out_width);
    EXPECT_EQ(h, c.out_height);
    EXPECT_EQ(p.get_bin_level(), c.bin == 0 ? 1 : c.bin);
  }
}

TEST(CamProcessorFrameSize, MaximumIsSensorOverBinLevel) {
  Test_Processor p;
  p.set_sensor(4144, 2822);
  p.set_frame_size(4144, 2822, 3);
  uint16_t w = 0, h = 0;
  // The maximum is a plain division with the fraction dropped: 4144 / 3 is 1381 and 2822 / 3 is
  // 940. None of the rounding rules for frame sizes applies, so the odd width stays.
  p.get_max_frame_size(w, h);
  EXPECT_EQ(w, 1381);
  EXPECT_EQ(h, 940);
}

TEST(CamProcessorRoi, StartIsClampedAsASignedNumber) {
  // The start is held between 0 and max_extent - extent: 1500 with 1920 and 640 becomes 1280. If
  // the extent is larger than the maximum, that upper limit is negative and 0 wins. Read as
  // unsigned, -5 would be a huge number and end at 1280 instead of 0.
  struct Roi_Case {
    int32_t start, max_extent, extent, expected;
  } cases[] = {
      {100, 1920, 640, 100},   {1500, 1920, 640, 1280}, {-5, 1920, 640, 0},
      {10, 640, 640, 0},       {10, 640, 1280, 0},      {0, 0, 0, 0},
      {INT32_MAX, 1920, 0, 1920}, {INT32_MIN, 1920, 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Cam_Processor::clamped_roi_start(c.start, c.max_extent, c.extent), c.expected)
        << c.start << " " << c.max_extent << " " << c.extent;
}

// ---- 16-bit conversion ----

class CamProcessor16Bit : public testing::Test {
 protected:
  Capture_State state;
  Test_Processor p;
  // The maximum starts below the minimum, a pair no real frame can produce, so a test can tell
  // untouched values from computed ones.
  uint16_t maximum = 1234, minimum = 4321;

  void SetUp() override {
    p.set_capture_state(&state);
    // 4x2 gives the eight samples that the tests fill in. The size is set before
    // set_stream_buffers because the work buffer is sized from it.
    p.set_frame_size(4, 2, 1);
    p.set_stream_buffers(&maximum, &minimum, true);
  }
};

TEST_F(CamProcessor16Bit, ShiftsByAdcDepthUnlessNative) {
  const std::vector<uint16_t> raw = {0x0010, 0xFFF0, 0x1234, 0x8000, 0x0001, 0x00FF,
                                     0xABCD, 0x0F00};
  // A depth of 12 shifts right by 4, the other listed depths by 2, and native mode not at all.
  // 0xABCD becomes 0x0ABC at 12 bits and 0x2AF3 at the others.
  struct Depth_Case {
    int32_t adc;
    bool native;
    unsigned shift;
  } cases[] = {{8, false, 2},  {10, false, 2}, {12, false, 4}, {14, false, 2},
               {16, false, 2}, {12, true, 0},  {16, true, 0}};
  // The buffer is filled once for all cases, so the conversion must leave its source unchanged.
  // Otherwise the second case would start from samples already shifted.
  p.fill_work_buffer(raw);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "adc " << c.adc << " native " << c.native);
    p.set_adc_bit_depth(c.adc);
    state.native_16bit = c.native;
    std::vector<uint16_t> out(raw.size(), 0);
    p.convert_16bit_frame(out.data());
    // The opposite ends of the range are the starting points, so the first sample replaces both.
    // The extremes are taken after the shift, as the conversion has to report them.
    uint16_t hi = 0, lo = 65535;
    for (size_t i = 0; i < raw.size(); ++i) {
      const uint16_t expected = static_cast<uint16_t>(raw[i] >> c.shift);
      EXPECT_EQ(out[i], expected) << i;
      hi = std::max(hi, expected);
      lo = std::min(lo, expected);
    }
    EXPECT_EQ(maximum, hi);
    EXPECT_EQ(minimum, lo);
  }
}

TEST_F(CamProcessor16Bit, EndpointTrimKeepsTheExtremes) {
  p.set_adc_bit_depth(16);
  p.fill_work_buffer({400, 8, 800, 4, 1200, 16, 2000, 40});
  // With the trim flag set, samples are still converted (400 >> 2 is 100), but the reported
  // extremes keep their starting values, also over a second frame. Once it is cleared, the same
  // buffer gives 2000 >> 2 = 500 and 4 >> 2 = 1.
  state.trim_applied = true;
  std::vector<uint16_t> out(8, 0);
  for (int frame = 0; frame < 2; ++frame) p.convert_16bit_frame(out.data());
  EXPECT_EQ(out[0], 100);
  EXPECT_EQ(maximum, 1234);
  EXPECT_EQ(minimum, 4321);
  state.trim_applied = false;
  p.convert_16bit_frame(out.data());
  EXPECT_EQ(maximum, 500);
  EXPECT_EQ(minimum, 1);
}

TEST_F(CamProcessor16Bit, StaleWorkBufferIsNeverReadPastItsEnd) {
  // The frame grows after the work buffer was made; only the samples it holds are used.
  p.fill_work_buffer({4, 8, 12, 16, 20, 24, 28, 32});
  p.set_adc_bit_depth(16);
  p.set_frame_size(64, 64, 1);
  // The filler 0xEEEE cannot come out of the conversion, whose largest result here is 32 >> 2 = 8.
  // Finding it at index 8 shows that writing stopped after the eight samples held.
  std::vector<uint16_t> out(64 * 64, 0xEEEE);
  p.convert_16bit_frame(out.data());
  EXPECT_EQ(out[7], 8);
  EXPECT_EQ(out[8], 0xEEEE);
  EXPECT_EQ(maximum, 8);
  EXPECT_EQ(minimum, 1);
  // Setting the stream buffers again resizes the work buffer to the current frame: 64 x 64 samples
  // of 2 bytes are 8192 bytes.
  p.set_stream_buffers(&maximum, &minimum, true);
  EXPECT_EQ(p.work_buffer_bytes(), 64u * 64u * 2u);
}

// ---- Automatic control state ----

TEST(CamProcessorAuto, SoftwareAutoAnswersFromTheCaptureState) {
  Capture_State state;
  Test_Processor p;
  p.set_capture_state(&state);
  p.camera_auto = 1;
  EXPECT_EQ(p.get_auto_control_state(46), 1);  // the camera's own answer
  // From here the capture state's flags answer and camera_auto, still 1, no longer counts. With
  // exposure and white balance on and gain off, controls 46 and 47 report 1, while 45 and 44
  // report 0.
  p.set_software_auto(true);
  EXPECT_EQ(p.get_auto_control_state(46), 0);
  state.auto_exposure = true;
  state.auto_gain = false;
  state.auto_white_balance = true;
  EXPECT_EQ(p.get_auto_control_state(45), 0);
  EXPECT_EQ(p.get_auto_control_state(46), 1);
  EXPECT_EQ(p.get_auto_control_state(47), 1);
  EXPECT_EQ(p.get_auto_control_state(44), 0);
}

// ---- Control log texts ----

TEST(CamProcessorLog, ControlAndRangeTexts) {
  // `units` is the number of native exposure steps per millisecond. 330 at 10 per ms is 33
  // milliseconds, 5 is half a millisecond and shown as 500 microseconds, and 2500000 at 1000 per
  // ms is 2.5 s. Without `detail` the raw value is printed as native.
  struct Text_Case {
    int32_t units;
    int64_t value;
    bool is_exposure, detail;
    const char* text;
  } cases[] = {
      {10, 330, true, true, "[V4L2] Camera accepted Exposure change Value = 33 milliseconds"},
      {10, 5, true, true, "[V4L2] Camera accepted Exposure change Value = 500 microseconds"},
      {1000, 2500000, true, true, "[V4L2] Camera accepted Exposure change Value = 2.5 s"},
      {10, 330, true, false, "[V4L2] Camera accepted Exposure change Value = 330 native"},
      {10, 42, false, true, "[V4L2] Camera accepted change: ControlID = 7 Value = 42"},
      {10, 42, false, false, "[V4L2] Camera accepted Exposure change Value = 42 native"},
      // No exposure unit: the raw value, never a division by zero.
      {0, 330, true, true, "[V4L2] Camera accepted Exposure change Value = 330 native"},
  };
  for (const auto& c : cases) {
    Test_Processor p;
    p.units_per_ms = c.units;
    const std::string log =
        captured_log([&] { p.describe_control(7, c.value, "[V4L2]", c.is_exposure, c.detail); });
    // The whole capture is compared, so describe_control must write this one line and nothing
    // else.
    EXPECT_EQ(log, std::string(c.text) + "\n");
  }
  Test_Processor p;
  // The arguments come as maximum, minimum, default, but the text prints the minimum first. The
  // last argument chooses between the exposure wording and the control number.
  EXPECT_EQ(captured_log([&] { p.describe_control_range(9, 255, -16, 128, "[UVC]", false); }),
            "[UVC] Got range for ControlID 9 Min = -16 Max = 255 Default = 128\n");
  EXPECT_EQ(captured_log([&] { p.describe_control_range(9, 30000, 1, 330, "[UVC]", true); }),
            "[UVC] Got range for Exposure: Min = 1 Max = 30000 Default = 330\n");
  EXPECT_EQ(captured_log([&] { p.set_adc_bit_depth(14); }),
            "[CAMERA] Set ADC bit-depth to 14\n");
}

// ---- Notifications ----

// Records what reaches the window: queued events and events processed at once.
class Recording_Target : public wxEvtHandler {
 public:
  struct Seen {
    int id;
    bool queued;
    std::string text;
    int value;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;

  // By the wxWidgets contract QueueEvent takes ownership of the event, so it is deleted here once
  // recorded. The base class is not called, so nothing waits for an event loop.
  void QueueEvent(wxEvent* event) override {
    std::unique_ptr<wxEvent> owned(event);
    record(*event, true);
  }
  bool ProcessEvent(wxEvent& event) override {
    record(event, false);
    return true;
  }

 private:
  void record(wxEvent& event, bool queued) {
    // Only command events carry a string and a number. Others are recorded with an empty text and
    // 0.
    auto* command = dynamic_cast<wxCommandEvent*>(&event);
    seen.push_back({event.GetId(), queued,
                    command ? command->GetString().ToStdString() : std::string(),
                    command ? command->GetInt() : 0});
  }
};

TEST(CamProcessorNotify, EachNotificationReachesTheTargetAsDescribed) {
  Capture_State state;
  Recording_Target target;
  Test_Processor p;
  p.set_capture_state(&state);
  p.set_event_target(&target);
  p.notify_frame_not_ready();
  p.notify_exposure_cancelled();
  p.notify_stream_paused();
  p.notify_exposure_done();
  // The flag is set after the first notify_exposure_done, so that call leaves an entry and the
  // next one leaves none.
  state.suppress_exposure_done = true;
  p.notify_exposure_done();  // suppressed
  p.notify_id_1000030();
  p.notify_text("Battery low", 1000019);
  p.notify_value(42, 1000013);
  p.notify_exposure_mode(2);
  using Seen = Recording_Target::Seen;
  // Entries stand in call order, since both overrides record at once. 1000047 and 1000048 are
  // processed during the call, and the others are queued.
  const std::vector<Seen> expected = {
      {1000046, true, "", 0},  {1000047, false, "", 0},           {1000048, false, "", 0},
      {1000049, true, "", 0},  {1000030, true, "", 0},            {1000019, true, "Battery low", 0},
      {1000013, true, "", 42}, {1000074, true, "", 2},
  };
  EXPECT_EQ(target.seen, expected);

  Test_Processor quiet;  // no target, no state: nothing is sent, nothing breaks
  quiet.notify_exposure_done();
  quiet.notify_text("x", 1000019);
}

}  // namespace
}  // namespace Orvix
