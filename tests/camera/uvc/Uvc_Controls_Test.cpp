// Controls, automatic modes and exposure of the UVC processor over the simulated camera.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Uvc_Rig.h"

using Orvix::libuvc_Processor;
using Sim::Uvc_Control;
using testing::HasSubstr;

namespace {

// Checks how the UVC processor turns the program's control numbers, ranges, automatic modes and
// exposure into camera controls. The tests add a simulated device to a Uvc_Rig, bring the
// processor up with open() or stream(), then compare what it answers, logs or throws with the
// values the device holds. rig.state plays the program's own settings, which the processor reads
// when it writes paired or restored values. Tests that open a camera end with
// expect_all_released(), which destroys the processor, so the reference p is dead after it. The
// constant is the id returned for a number without a counterpart.
constexpr int32_t absent = 99999999;

// Uses make() on an empty bus, so the mapping and the auto states have to work before any camera
// is found or opened.
TEST(Uvc_Controls, GenericNumbersMapToFamilyIds) {
  Uvc_Rig rig;
  auto& p = rig.make();
  // The mapping cannot be an offset: 11 gives 1009 and 13 gives 1010, but 12 between them gives
  // absent, and 22 gives 1018 while 36 gives 1016.
  const std::pair<int32_t, int32_t> cases[] = {
      {4, 1002},  {5, 1003},  {6, 1004},  {7, 1005},  {8, 1006},    {9, 1007},
      {10, 1008}, {11, 1009}, {13, 1010}, {14, 1012}, {22, 1018},   {36, 1016},
      {37, 1017}, {45, 1014}, {46, 1015}, {47, 1013}, {54, 1020},   {55, 1019},
      {12, absent}, {3, absent}, {1, absent}, {56, absent}, {76, absent}, {-4, absent}};
  for (const auto& [number, id] : cases) EXPECT_EQ(p.map_control_id(number), id) << number;
  EXPECT_EQ(p.auto_control_state(45), 0);
  EXPECT_EQ(p.auto_control_state(46), 0);
  // Among 45 to 48 only 47, the number mapped to 1013, answers 1.
  EXPECT_EQ(p.auto_control_state(47), 1);
  EXPECT_EQ(p.auto_control_state(48), 0);
}

TEST(Uvc_Controls, RangesComeFromTheCameraAndAreLogged) {
  Uvc_Rig rig;
  rig.bus.add_device();
  auto& p = rig.open();
  Log_Capture log;
  int32_t def = 0, min = 0, max = 0, flag = 0;
  ASSERT_TRUE(p.get_control_range(libuvc_Processor::id_brightness, def, min, max, flag));
  EXPECT_EQ(def, 0);
  // The sign has to survive the trip from the camera: -64 read as an unsigned 16-bit value would
  // come back as 65472.
  EXPECT_EQ(min, -64);  // signed control
  EXPECT_EQ(max, 64);
  EXPECT_EQ(flag, 1);
  ASSERT_TRUE(p.get_control_range(libuvc_Processor::id_wb_temperature, def, min, max, flag));
  EXPECT_EQ(def, 4600);
  EXPECT_EQ(max, 6500);
  EXPECT_THAT(log.take(),
              HasSubstr("[UVC] Got range for ControlID 1004 Min = -64 Max = 64 Default = 0"));
  // The camera has no white-balance component: red and blue are not offered.
  EXPECT_FALSE(p.is_control_supported(libuvc_Processor::id_wb_red));
  EXPECT_FALSE(p.is_control_supported(libuvc_Processor::id_wb_blue));
  EXPECT_FALSE(p.is_control_supported(libuvc_Processor::id_auto_gain));
  EXPECT_FALSE(p.is_control_supported(absent));
  // An id without a control is answered with false and not with an exception, so callers have to
  // test the result before using the outputs.
  EXPECT_FALSE(p.get_control_range(absent, def, min, max, flag));
  rig.expect_all_released();
}

TEST(Uvc_Controls, WhiteBalanceComponentHalvesAreReadAndWrittenApart) {
  Uvc_Rig rig;
  auto& d = rig.bus.add_device();
  auto& blue = d.control(Uvc_Control::wb_blue);
  auto& red = d.control(Uvc_Control::wb_red);
  // The initialiser starts with presence, minimum and maximum. The two maxima differ, so a range
  // read from the wrong half shows up as 1000 in place of 2000. Both halves are set before open().
  blue = {true, 0, 1000, 300, 300};
  red = {true, 0, 2000, 700, 700};
  auto& p = rig.open();
  int32_t def = 0, min = 0, max = 0, flag = 0;
  ASSERT_TRUE(p.get_control_range(libuvc_Processor::id_wb_red, def, min, max, flag));
  EXPECT_EQ(max, 2000);
  ASSERT_TRUE(p.get_control_range(libuvc_Processor::id_wb_blue, def, min, max, flag));
  EXPECT_EQ(max, 1000);
  // Writing one half keeps the other at the program's current value.
  rig.state.wb_blue = 111;
  rig.state.wb_red = 222;
  // The camera still holds blue 300 at this point. The write sends 111 from rig.state with it, so
  // the other half comes from the program and not from a read of the camera.
  p.set_control(libuvc_Processor::id_wb_red, 555);
  EXPECT_EQ(red.current, 555);
  EXPECT_EQ(blue.current, 111);
  // set_control() does not store its value in rig.state: wb_red there is still 222, so writing
  // blue moves red from 555 back to 222. A caller that wants to keep 555 has to put it in the
  // state first.
  p.set_control(libuvc_Processor::id_wb_blue, 666);
  EXPECT_EQ(blue.current, 666);
  EXPECT_EQ(red.current, 222);
  rig.expect_all_released();
}

TEST(Uvc_Controls, BadFlagsAndUnknownIdsAreRefused) {
  Uvc_Rig rig;
  rig.bus.add_device();
  auto& p = rig.open();
  // The flags 1013 and 1015 accept 0 and 1, and the values tried lie just outside. For 1016 and
  // 1011 the value 1 is in order, but the id itself has no write path and ends in the fall-through
  // error.
  const std::tuple<int32_t, int32_t, const char*> cases[] = {
      {1013, 2, "Invalid white balance flag"},
      {1013, -1, "Invalid white balance flag"},
      {1015, 2, "Invalid exposure flag"},
      {1016, 1, "Unable to set camera control, fall-through"},
      {1011, 1, "Unable to set camera control, fall-through"},
  };
  for (const auto& [id, value, text] : cases) {
    EXPECT_EQ(thrown_text([&] { p.set_control(id, value); }), text) << id << " " << value;
  }
  // Ids without a camera control are ignored.
  for (const int32_t id : {1014, absent, 2021072801}) {
    EXPECT_EQ(thrown_text([&] { p.set_control(id, 1); }), "") << id;
  }
  rig.expect_all_released();
}

TEST(Uvc_Controls, WritesAreLoggedAndFailuresCarryTheLibraryText) {
  Uvc_Rig rig;
  auto& d = rig.bus.add_device();
  auto& p = rig.open();
  Log_Capture log;
  p.set_control(libuvc_Processor::id_gain, 50);
  // -300 does not fit in a signed byte, so the value has to pass through as a wider signed number.
  p.set_control(libuvc_Processor::id_hue, -300);
  EXPECT_THAT(log.take(), HasSubstr("[UVC] Camera accepted change: ControlID = 1002 Value = 50"));
  EXPECT_EQ(d.control(Uvc_Control::gain).current, 50);
  EXPECT_EQ(d.control(Uvc_Control::hue).current, -300);
  // From here the simulated control rejects writes with a pipe error. The value must stay at the
  // 50 accepted earlier, which shows that the failed 60 left no trace.
  d.control(Uvc_Control::gain).refuse_set = true;
  EXPECT_EQ(thrown_text([&] { p.set_control(libuvc_Processor::id_gain, 60); }),
            std::string("Unable to set camera control number: 1002, ") +
                uvc_strerror(UVC_ERROR_PIPE));
  EXPECT_EQ(d.control(Uvc_Control::gain).current, 50);
  rig.expect_all_released();
}

TEST(Uvc_Controls, AutoWhiteBalanceUsesTheControlTheCameraHas) {
  Uvc_Rig rig;
  auto& d = rig.bus.add_device();
  // Takes away the temperature variant and offers the component variant, so the same program id
  // has to end up at a different camera control.
  d.control(Uvc_Control::wb_temperature_auto).present = false;
  d.control(Uvc_Control::wb_component_auto) = {true, 0, 1, 1, 1};
  auto& p = rig.open();
  ASSERT_TRUE(p.is_control_supported(libuvc_Processor::id_auto_white_balance));
  p.set_control(libuvc_Processor::id_auto_white_balance, 0);
  EXPECT_EQ(d.control(Uvc_Control::wb_component_auto).current, 0);
  d.control(Uvc_Control::wb_component_auto).refuse_set = true;
  // The library text stands alone here, without the "Unable to set camera control number" prefix
  // that a refused gain write carries.
  EXPECT_EQ(thrown_text([&] { p.set_control(libuvc_Processor::id_auto_white_balance, 1); }),
            uvc_strerror(UVC_ERROR_PIPE));
  rig.expect_all_released();
}

TEST(Uvc_Controls, AutoExposureTriesTheModesInOrder) {
  Uvc_Rig rig;
  auto& d = rig.bus.add_device();
  // A bit mask of the modes the device accepts. The processor tries 2, then 4, then 8; the first
  // two are refused and 8 is taken.
  d.accepted_ae_modes = 0x01 | 0x08;  // manual and aperture priority only
  auto& p = rig.open();
  {
    Log_Capture log;
    p.set_control(libuvc_Processor::id_auto_exposure, 1);
    const std::string lines = log.take();
    size_t at = 0;
    for (const char* mode : {"2", "4", "8"}) {
      // Each search starts at the previous hit, so the lines must appear in this order. After a
      // miss the position is npos, and the later searches fail too.
      at = lines.find(std::string("[UVC]  Trying white balance mode: ") + mode, at);
      EXPECT_NE(at, std::string::npos) << mode;
    }
    EXPECT_THAT(lines, HasSubstr("[UVC]  Auto exposure set, mode is 8"));
  }
  EXPECT_EQ(d.control(Uvc_Control::ae_mode).current, 8);

  // Leaves only manual mode, so all three attempts are refused and the last resort is an
  // exception.
  d.accepted_ae_modes = 0x01;
  EXPECT_EQ(thrown_text([&] { p.set_control(libuvc_Processor::id_auto_exposure, 1); }),
            std::string("Unable to set auto exposure mode, ") + uvc_strerror(UVC_ERROR_PIPE));

  // Switching off sets manual mode and writes the current exposure again once its range is
  // known.
  int64_t def = 0, min = 0, max = 0;
  int32_t flag = 0;
  ASSERT_TRUE(p.get_exposure_range(def, min, max, flag));
  // The value rewritten comes from the program's state. Without the range query above, the switch
  // to manual would not have to touch the exposure.
  rig.state.exposure = 1234;
  Log_Capture log;
  p.set_control(libuvc_Processor::id_auto_exposure, 0);
  EXPECT_THAT(log.take(), HasSubstr("[UVC]  Disabled auto exposure"));
  EXPECT_EQ(d.control(Uvc_Control::ae_mode).current, 1);
  EXPECT_EQ(d.control(Uvc_Control::exposure_abs).current, 1234);
  rig.expect_all_released();
}

TEST(Uvc_Controls, ExposureRangeFallsBackToTheRelativeControl) {
  Uvc_Rig rig;
  auto& d = rig.bus.add_device();
  d.control(Uvc_Control::exposure_abs).present = false;
  d.control(Uvc_Control::exposure_rel) = {true, -1, 1, 0, 0};
  auto& p = rig.open();
  // The outputs start at 9, a value outside the relative range, so an output that is never filled
  // in is noticed.
  int64_t def = 9, min = 9, max = 9;
  int32_t flag = 0;
  ASSERT_TRUE(p.get_exposure_range(def, min, max, flag));
  EXPECT_EQ(min, -1);
  EXPECT_EQ(max, 1);
  // Presence changes after open(), and both answers below follow it, so neither may rest on a
  // result remembered from opening.
  d.control(Uvc_Control::exposure_rel).present = false;
  EXPECT_FALSE(p.get_exposure_range(def, min, max, flag));
  EXPECT_FALSE(p.is_control_supported(libuvc_Processor::id_exposure));
  rig.expect_all_released();
}

TEST(Uvc_Controls, FrameWaitCoversTheWholeLongExposure) {
  Uvc_Rig rig;
  auto& d = rig.bus.add_device();
  auto& p = rig.stream(0, 640, 480);
  struct Case {
    bool long_mode;
    int64_t exposure;  // 100-microsecond units
    int64_t wait_us;
    int32_t library_timeout_us;  // 0: no limit
  };
  // In long mode the wait is the exposure plus 8 seconds: 50000 x 100 = 5,000,000, plus 8,000,000,
  // gives 13,000,000. One hour gives 3,608,000,000, above the signed 32-bit maximum of
  // 2,147,483,647, so the library is told 0, no limit, and no truncated number.
  const Case cases[] = {
      {false, 50000, 5000000, 5000000},
      {true, 50000, 13000000, 13000000},      // 5 s exposure
      {true, 0, 8000000, 8000000},
      {true, 36000000, 3608000000, 0},        // one hour: beyond the library's 32-bit wait
  };
  std::vector<uint8_t> frame(size_t{640} * 480 * 2);
  for (const auto& c : cases) {
    rig.state.exposure = c.exposure;
    p.set_long_exposure_mode(c.long_mode);
    p.set_exposure(c.exposure);
    EXPECT_EQ(p.frame_wait_us(), c.wait_us) << c.exposure;
    // The time limit reaches the library only with a grab, so last_timeout_us is meaningful only
    // after this call.
    p.grab_frame_8bit(frame.data());
    EXPECT_EQ(d.last_timeout_us, c.library_timeout_us) << c.exposure;
  }
  // The value refused is the one in the program's state: the argument 10 is in range, and the call
  // still throws.
  rig.state.exposure = -1;
  EXPECT_EQ(thrown_text([&] { p.set_exposure(10); }), "Integer overflow");
  rig.expect_all_released();
}

TEST(Uvc_Controls, ExposureWriteIsLoggedOrReported) {
  Uvc_Rig rig;
  auto& d = rig.bus.add_device();
  auto& p = rig.open();
  Log_Capture log;
  p.set_exposure(200);  // 20 ms
  EXPECT_THAT(log.take(), HasSubstr("[UVC] Camera accepted Exposure change Value = 20 milliseconds"));
  EXPECT_EQ(d.control(Uvc_Control::exposure_abs).current, 200);
  d.control(Uvc_Control::exposure_abs).refuse_set = true;
  EXPECT_EQ(thrown_text([&] { p.set_exposure(300); }),
            std::string("Unable to set camera control: Exposure, ") + uvc_strerror(UVC_ERROR_PIPE));
  rig.expect_all_released();
}

TEST(Uvc_Controls, ProgramSwitchesDependOnTheFormat) {
  Uvc_Rig rig;
  rig.bus.add_device({{"Y800", UVC_VS_FORMAT_UNCOMPRESSED, {{320, 240}}},
                      {"YUY2", UVC_VS_FORMAT_UNCOMPRESSED, {{320, 240}}},
                      {"BY8 ", UVC_VS_FORMAT_UNCOMPRESSED, {{320, 240}}}});
  auto& p = rig.open();
  struct Case {
    int entry;
    bool s36, s55, s54, colour;
  };
  // One processor walks through the entries, so each answer has to follow the format selected last
  // and keep nothing from the one before. 1016 and 1017 share an expected value, and 1018 is
  // unsupported for all three formats.
  for (const Case c : {Case{0, false, true, true, false}, Case{1, true, true, true, true},
                       Case{2, false, false, false, true}}) {
    p.select_pixel_format(c.entry);
    EXPECT_EQ(p.is_control_supported(1016), c.s36) << c.entry;
    EXPECT_EQ(p.is_control_supported(1017), c.s36) << c.entry;
    EXPECT_EQ(p.is_control_supported(1019), c.s55) << c.entry;
    EXPECT_EQ(p.is_control_supported(1020), c.s54) << c.entry;
    EXPECT_EQ(p.is_control_supported(2021072801), c.colour) << c.entry;
    EXPECT_FALSE(p.is_control_supported(1018));
  }
  rig.expect_all_released();
}

TEST(Uvc_Controls, ForceResetReopensAndRestoresExposureModeAndGain) {
  Uvc_Rig rig;
  auto& d = rig.bus.add_device();
  auto& p = rig.stream(0, 640, 480);
  p.set_control(libuvc_Processor::id_auto_exposure, 1);
  // Gain is changed only in the state, never written by the test, so finding 77 in the camera
  // afterwards shows that the reset restored it.
  rig.state.gain = 77;
  Log_Capture log;
  p.force_reset();
  EXPECT_THAT(log.take(), HasSubstr("[UVC] Force Close Successful"));
  EXPECT_EQ(d.handles_open, 1);
  // The reset reopens the camera but leaves it idle. Whoever calls it has to apply the capture
  // format and then start streaming before the next grab.
  EXPECT_EQ(d.streams_running, 0);
  EXPECT_EQ(d.control(Uvc_Control::gain).current, 77);
  EXPECT_EQ(d.control(Uvc_Control::ae_mode).current, 2);
  // The engine sets the stream up again.
  bool card = false;
  p.apply_capture_format(card);
  p.start_streaming();
  std::vector<uint8_t> frame(size_t{640} * 480 * 2);
  EXPECT_NO_THROW(p.grab_frame_8bit(frame.data()));
  rig.expect_all_released();
}

}  // namespace
