// The Helion processor over the stand-in camera library, found by its soname at run time:
// a missing library, listing and naming, the open with its colour decision and failures, the
// control rows, the grab with its time-out, cancel and automatic shutter, and the close.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Capture_State.h"
#include "camera/Camera_Types.h"
#include "camera/helion/helion_Processor.h"
#include "sim/helion/Sim_Helion.h"
#include "support/Log_Capture.h"
#include "support/Thrown_Text.h"

using Orvix::helion_Processor;

namespace {

// Time passes only by the grab's own poll steps.
class Fake_Clock final : public Orvix::Helion_Clock {
 public:
  // The milliseconds asked for by the latest start. It outlasts the grab, so a test can read
  // afterwards which time-out the processor worked out.
  int32_t timeout = 0;
  // Counts the one-millisecond steps since the latest start, which sets it back to zero. After a
  // grab it therefore tells how long that grab alone waited.
  int64_t slept = 0;
  // Optional hook, called with the step count just after it goes up. It runs on the grabbing
  // thread in the middle of the wait, so a test can act at an exact millisecond without a second
  // thread.
  std::function<void(int64_t)> on_sleep;
  void start(int32_t timeout_ms) override {
    timeout = timeout_ms;
    slept = 0;
  }
  // Reaches zero when the steps equal the time-out and goes negative after that. No real time
  // enters, so a wait of many seconds runs through at once.
  int32_t remaining_ms() override { return static_cast<int32_t>(timeout - slept); }
  void sleep_1ms() override {
    ++slept;
    if (on_sleep) on_sleep(slept);
  }
};

// The simulated cameras live outside the fixture, in state shared by the whole test program. The
// fixture therefore resets them both before and after a test, so that no camera or injected fault
// carries over.
class Helion : public ::testing::Test {
 protected:
  Helion() { Sim_Helion::reset(); }
  ~Helion() override { Sim_Helion::reset(); }

  Capture_State state;
  // The processor is handed the addresses of these two and of `state`, so they must outlive it.
  // They do, because the tests keep their processors in local variables, which are gone before the
  // fixture is.
  uint16_t maximum = 0, minimum = 0;
  // Not owned: it points into the processor that make() built last. A second make() redirects it,
  // and it dangles once that processor is destroyed.
  Fake_Clock* clock = nullptr;

  // Keeps a plain pointer to the clock before giving its ownership to the processor, since the
  // tests still need to read the step count and set the hook.
  std::unique_ptr<helion_Processor> make() {
    auto fake = std::make_unique<Fake_Clock>();
    clock = fake.get();
    auto p = std::make_unique<helion_Processor>(nullptr, std::move(fake));
    p->set_capture_state(&state);
    p->set_camera_kind(Orvix::kind_morane);
    p->set_minmax_targets(&maximum, &minimum);
    return p;
  }

  // One camera of that record, listed and opened, its call notes cleared.
  std::unique_ptr<helion_Processor> opened(const Sim_Helion::Camera& record = {}) {
    // The index is stored first because sim() looks the camera up through it. The calls made by
    // listing and opening are then cleared, so a test that compares the call list sees just what
    // it caused itself.
    index = Sim_Helion::add_camera(record);
    auto p = make();
    p->count_cameras();
    p->open_camera(index);
    sim().calls.clear();
    return p;
  }
  Sim_Helion::Camera& sim() { return Sim_Helion::camera(index); }
  int index = 0;
};

TEST_F(Helion, AMissingLibraryOffersNoCamera) {
  // The simulator does hold a camera here, so the count of zero below must come from the library
  // that failed to load and not from an empty list.
  Sim_Helion::add_camera({});
  helion_Processor absent(Orvix::Helion_Library::load("libno_such_helion_library.so"));
  EXPECT_EQ(absent.count_cameras(), 0);
  EXPECT_EQ(thrown_text([&] { absent.camera_name(0); }), "No MORANE cameras found");
  EXPECT_EQ(thrown_text([&] { absent.open_camera(0); }), "Unable to connect to the morane camera");
}

TEST_F(Helion, ListingAndNaming) {
  auto p = make();
  EXPECT_EQ(p->count_cameras(), 0);  // the stand-in has none by default
  Sim_Helion::Camera second;
  second.name = "Morane 320E";
  Sim_Helion::add_camera({});
  Sim_Helion::add_camera(second);
  EXPECT_EQ(p->count_cameras(), 2);
  EXPECT_EQ(p->camera_name(1), "Morane 320E");
  // With two cameras listed, index 2 is the first one out of range, and that throws. A valid
  // camera whose name cannot be read gives the text "Error" instead, as the lines below show.
  EXPECT_EQ(thrown_text([&] { p->camera_name(2); }), "Internal error in the MORANE subsystem");
  Sim_Helion::camera(0).name_ok = false;
  EXPECT_EQ(p->camera_name(0), "Error");
}

TEST_F(Helion, OpenDecidesColourSizesAndBinsOnce) {
  struct Case {
    int mode, type;
    bool colour;
    const char* line;
  };
  // Mode 0 lets the camera's reported type decide, and a type that is neither 1 nor 2 falls back
  // to greyscale. Modes 1 and 2 override the type: the fourth row forces grey on a type 2 camera,
  // the fifth forces colour on a type 1 camera.
  const Case cases[] = {
      {0, 1, false, "[MORANE_HELION] Camera is greyscale"},
      {0, 2, true, "[MORANE_HELION] Camera is colour"},
      {0, 3, false, "Unable to determine if the camera is colour or greyscale, assuming greyscale"},
      {1, 2, false, "[MORANE_HELION] Forcing grayscale mode"},
      {2, 1, true, "[MORANE_HELION] Forcing colour mode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.type);
    Sim_Helion::reset();
    Sim_Helion::Camera record;
    record.colour_type = c.type;
    Sim_Helion::add_camera(record);
    auto p = make();
    // Has to come before the open, because the open is where the colour decision is taken and
    // logged.
    p->set_colour_mode(c.mode);
    p->count_cameras();
    Log_Capture log;
    p->open_camera(0);
    EXPECT_NE(log.take().find(c.line), std::string::npos);
    p->build_format_list();
    EXPECT_EQ(p->get_format_name(0), c.colour ? "COLOUR 16-Bit" : "MONO 16-Bit");
    EXPECT_EQ(p->get_format_code(0), c.colour ? 1 : 0);
    // The mode read back after the open reports the decision, not the number that was set. Setting
    // 1 on a type 2 camera reads back as 2 (grey), and setting 2 on a type 1 camera reads back as
    // 0 (colour).
    EXPECT_EQ(p->get_colour_mode(), c.colour ? 0 : 2);
    EXPECT_EQ(p->is_control_supported(helion_Processor::id_colour_query), c.colour);
  }

  Sim_Helion::reset();
  Sim_Helion::Camera rggb;
  rggb.name = "Morane 320E";
  Sim_Helion::add_camera(rggb);
  Sim_Helion::add_camera({});
  auto p = make();
  p->count_cameras();
  // Bin 2 is set while the camera is still closed; the check below finds it on the camera straight
  // after the open.
  p->set_frame_size(48, 32, 2);
  p->open_camera(0);
  EXPECT_EQ(Sim_Helion::camera(0).bin_x, 2);
  EXPECT_EQ(p->get_camera_name(), "Morane 320E");
  EXPECT_EQ(p->get_bayer_pattern(), 0);
  EXPECT_EQ(p->get_bin_level_count(), 4);
  p->build_resolution_list();
  uint16_t w = 0, h = 0;
  p->get_resolution(0, w, h);
  EXPECT_EQ(w, 48);
  EXPECT_EQ(h, 32);
  auto q = make();
  q->count_cameras();
  q->open_camera(1);
  // The two records differ in nothing but the name, so the pattern follows from the camera's name:
  // 0 for "Morane 320E" and 3 for the default record.
  EXPECT_EQ(q->get_bayer_pattern(), 3);
}

TEST_F(Helion, FailedOpensGiveTheConnectionBack) {
  struct Case {
    // Takes the processor as well as the camera, because the last row spoils the processor's
    // colour mode while the camera itself answers normally.
    std::function<void(Sim_Helion::Camera&, helion_Processor&)> fault;
    const char* text;
  };
  const Case cases[] = {
      {[](Sim_Helion::Camera& c, helion_Processor&) { c.properties_result = 4; },
       "Unable to get the camera properties, "},
      {[](Sim_Helion::Camera& c, helion_Processor&) { c.bin_result = 1; },
       "Unable to set the binning parameters"},
      {[](Sim_Helion::Camera& c, helion_Processor&) { c.colour_result = 7; },
       "Unable to get the colour properties from the camera"},
      {[](Sim_Helion::Camera& c, helion_Processor&) { c.cooling_result = 2; },
       "Unable to get information from the camera's cooler"},
      {[](Sim_Helion::Camera&, helion_Processor& p) { p.set_colour_mode(5); },
       "Unable to determine sensor type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Sim_Helion::reset();
    Sim_Helion::add_camera({});
    auto p = make();
    p->count_cameras();
    // The fault goes in after the listing and before the open, so the connection is made first and
    // a later step of the open fails. The open must then disconnect as its last call, or the
    // camera would stay held.
    c.fault(Sim_Helion::camera(0), *p);
    EXPECT_EQ(thrown_text([&] { p->open_camera(0); }), c.text);
    EXPECT_FALSE(p->is_open());
    EXPECT_FALSE(Sim_Helion::camera(0).connected);
    EXPECT_EQ(Sim_Helion::camera(0).calls.back(), "disconnect");
  }
  // Camera 0 is still the one from the last row, whose fault lay in its processor, so the refused
  // connection is the one thing wrong with it now.
  Sim_Helion::camera(0).connect_ok = false;
  auto p = make();
  p->count_cameras();
  EXPECT_EQ(thrown_text([&] { p->open_camera(0); }), "Unable to connect to the morane camera");
}

TEST_F(Helion, ControlRowsTemperatureAndCooler) {
  auto p = opened();
  using P = helion_Processor;
  // Pairs of a generic control id and the processor's own id. The last pair is a generic id
  // without a counterpart, which maps to control_absent.
  const std::pair<int, int> map[] = {{11, 15}, {12, 16}, {13, 17}, {22, 14}, {23, 8},  {24, 9},
                                     {25, 10}, {26, 11}, {27, 12}, {28, 4},  {29, 2},  {30, 3},
                                     {34, 5},  {35, 6},  {36, 13}, {4, Orvix::control_absent}};
  for (auto [generic, own] : map) EXPECT_EQ(p->map_control_id(generic), own) << generic;
  EXPECT_TRUE(p->is_control_supported(P::id_preview_mode));
  EXPECT_TRUE(p->is_control_supported(P::id_shutter));
  EXPECT_TRUE(p->is_control_supported(P::id_cooler_switch));
  EXPECT_TRUE(p->is_control_supported(P::id_setpoint));
  EXPECT_FALSE(p->is_control_supported(P::id_cooler_power));
  EXPECT_TRUE(p->is_control_supported(P::id_temperature));
  EXPECT_EQ(p->poll_control_value(P::id_sensor_count), 1);
  p->set_control(P::id_sensor_select, 1);  // sensor 0 stands for the count
  EXPECT_EQ(p->poll_control_value(P::id_temperature), -12);
  // The power can be polled although the processor reports this control as unsupported and gives
  // no range for it further down.
  EXPECT_EQ(p->poll_control_value(P::id_cooler_power), 4000);
  EXPECT_EQ(p->poll_control_value(P::id_cooler_state), 1);
  EXPECT_EQ(p->poll_control_value(P::id_setpoint), -10);
  sim().sensor_result = 4;
  // The same sensor fault shows in two ways: polling returns the marker value -9999, while asking
  // whether the control is supported throws.
  EXPECT_EQ(p->poll_control_value(P::id_temperature), -9999);
  EXPECT_EQ(thrown_text([&] { p->is_control_supported(P::id_temperature); }),
            "Unable to discover temperature sensors");
  sim().sensor_result = 0;

  // The outputs start at 9, a value the expected range does not contain, so an output left
  // unwritten would show.
  int32_t def = 9, lo = 9, hi = 9, has_auto = 0;
  EXPECT_TRUE(p->get_control_range(P::id_setpoint, def, lo, hi, has_auto));
  EXPECT_EQ((std::vector<int>{def, lo, hi, has_auto}), (std::vector<int>{0, -30, 25, 1}));
  EXPECT_FALSE(p->get_control_range(P::id_cooler_power, def, lo, hi, has_auto));

  sim().calls.clear();
  p->set_control(P::id_cooler_switch, 1);
  p->set_control(P::id_setpoint, -15);
  p->set_control(P::id_cooler_power, 60);
  p->set_control(P::id_cooler_switch, 0);
  // Four settings give eight calls, since each is followed by a fresh "cooling info". Switching
  // the cooler on goes through "set cooling", as the setpoint does, but switching it off starts a
  // warm-up.
  EXPECT_EQ(sim().calls, (std::vector<std::string>{"set cooling", "cooling info", "set cooling",
                                                   "cooling info", "set power", "cooling info",
                                                   "warm up", "cooling info"}));
  EXPECT_EQ(sim().cooling_value, -15);
  EXPECT_EQ(sim().power_value, 60);
  sim().warm_up_result = 7;
  EXPECT_EQ(thrown_text([&] { p->set_control(P::id_cooler_switch, 0); }),
            "Warming sensor instruction failed");
  sim().cooling_set_result = 7;
  EXPECT_EQ(thrown_text([&] { p->set_control(P::id_setpoint, 3); }), "Unable to control the cooler");

  p->set_control(P::id_preview_mode, 1);
  EXPECT_EQ(p->poll_control_value(P::id_preview_mode), 1);
  sim().preview_result = 3;
  EXPECT_EQ(thrown_text([&] { p->set_control(P::id_preview_mode, 0); }),
            "Unable to change the preview mode");
  // A refused change must not alter the remembered mode: it is still the 1 set before the failure.
  EXPECT_EQ(p->poll_control_value(P::id_preview_mode), 1);

  p->set_control(P::id_shutter, 1);
  EXPECT_TRUE(sim().shutter_open);
  EXPECT_EQ(p->shutter_state(), 1);
  p->set_control(P::id_shutter_mode, 0);  // manual: closes the shutter
  EXPECT_FALSE(sim().shutter_open);
  EXPECT_EQ(thrown_text([&] { p->set_control(P::id_shutter, 3); }),
            "Internal error while trying to control the camera's shutter");
  for (int id : {P::id_temperature, P::id_sensor_count, P::id_cooler_state, 13, 14, 99})
    EXPECT_EQ(thrown_text([&] { p->set_control(id, 1); }), "Control not implemented") << id;
  // Ids 15 and control_absent are accepted and ignored, unlike the ids in the loop above, which
  // throw.
  EXPECT_NO_THROW(p->set_control(15, 1));
  EXPECT_NO_THROW(p->set_control(Orvix::control_absent, 1));
}

TEST_F(Helion, GrabCopiesTheFrameAndItsExtremes) {
  auto p = opened();
  p->set_frame_size(48, 32, 1);
  p->set_exposure(1500);
  // The grab's time-out follows this value: the time-out test below sets nothing else for the
  // exposure and waits accordingly.
  state.exposure = 1500;
  std::vector<uint16_t> frame(48 * 32, 0);
  p->grab_frame_16bit(frame.data());
  EXPECT_EQ(sim().started_ms, 1500);
  // The time-out is the exposure plus 10000 ms, here 1500 + 10000 = 11500.
  EXPECT_EQ(clock->timeout, 11500);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 48; ++x) ASSERT_EQ(frame[size_t(y * 48 + x)], Sim_Helion::pattern(x, y));
  EXPECT_EQ(minimum, Sim_Helion::pattern(0, 0));
  EXPECT_EQ(maximum, Sim_Helion::pattern(47, 31));
  // Both targets are preset to 1. While trim_applied is set the grab must leave them alone, so
  // their sum is still 2 afterwards.
  maximum = minimum = 1;
  state.trim_applied = true;
  p->grab_frame_16bit(frame.data());
  EXPECT_EQ(maximum + minimum, 2);
  state.trim_applied = false;

  sim().image_result = 7;
  EXPECT_EQ(thrown_text([&] { p->grab_frame_16bit(frame.data()); }), "Unable to get image data");
  sim().image_result = 0;
  sim().null_buffer = true;
  EXPECT_EQ(thrown_text([&] { p->grab_frame_16bit(frame.data()); }), "Image data buffer was null");
  sim().null_buffer = false;
  sim().ready_after_polls = -1;
  sim().busy_state = -1;
  EXPECT_EQ(thrown_text([&] { p->grab_frame_16bit(frame.data()); }), "Exposure error");
}

// The time-out arrives as a thrown int and not as an exception object, which is why this test
// catches it itself instead of using thrown_text.
TEST_F(Helion, TimeOutThrowsMinusTwoAndTheAutomaticShutterAlwaysCloses) {
  auto p = opened();
  p->set_frame_size(48, 32, 1);
  p->set_control(helion_Processor::id_shutter_mode, 1);
  sim().calls.clear();
  sim().ready_after_polls = -1;
  state.exposure = 5000;
  std::vector<uint16_t> frame(48 * 32, 0);
  int thrown = 0;
  try {
    p->grab_frame_16bit(frame.data());
  } catch (int code) {
    thrown = code;
  }
  EXPECT_EQ(thrown, -2);
  // The frame is not ready at any poll, so the wait runs to its limit: 5000 ms of exposure plus
  // 10000 gives 15000 steps.
  EXPECT_EQ(clock->slept, 15000);
  EXPECT_FALSE(sim().shutter_open);
  EXPECT_EQ(sim().calls.front(), "shutter open");
  EXPECT_EQ(sim().calls.back(), "shutter close");

  sim().ready_after_polls = 3;
  sim().start_result = 7;
  EXPECT_EQ(thrown_text([&] { p->grab_frame_16bit(frame.data()); }), "Unable to start exposure");
  // The shutter is opened before the exposure starts, so a start that fails has to close it again
  // too.
  EXPECT_FALSE(sim().shutter_open);
  sim().start_result = 0;
  sim().calls.clear();
  p->grab_frame_16bit(frame.data());
  // The shutter closes as soon as the wait ends and before the image is fetched, so it does not
  // stay open during the download.
  EXPECT_EQ(sim().calls, (std::vector<std::string>{"shutter open", "start", "shutter close",
                                                   "image data"}));
}

TEST_F(Helion, CancelEndsTheWaitWithinAFewPollsAndBlocks) {
  auto p = opened();
  p->set_frame_size(48, 32, 1);
  sim().ready_after_polls = -1;
  // With a frame that does not become ready and ten minutes of exposure, the time-out lies far
  // beyond 50 steps. What ends this wait is the cancel from the hook.
  state.exposure = 600000;
  std::vector<uint16_t> frame(48 * 32, 0);
  clock->on_sleep = [&](int64_t slept) {
    if (slept == 50) p->cancel_exposure(false);
  };
  p->grab_frame_16bit(frame.data());  // downloads whatever the library holds
  EXPECT_LE(clock->slept, 52);
  EXPECT_TRUE(state.exposure_cancel_in_progress.load());
  // Later grabs end their wait at once until the exposure is applied again.
  clock->on_sleep = nullptr;
  p->grab_frame_16bit(frame.data());
  EXPECT_EQ(clock->slept, 0);
  p->reapply_exposure();
  sim().ready_after_polls = 5;
  p->grab_frame_16bit(frame.data());
  // The frame is ready at the fifth poll and one sleep lies between two polls, which makes four
  // sleeps.
  EXPECT_EQ(clock->slept, 4);

  // Passing true also blocks the processor: the next grab logs a line and returns without calling
  // the library. Setting an exposure lifts the block again.
  p->cancel_exposure(true);
  sim().calls.clear();
  Log_Capture log;
  p->grab_frame_16bit(frame.data());
  EXPECT_NE(log.take().find("[MORANE_HELION] Exposure is currently blocked"), std::string::npos);
  EXPECT_TRUE(sim().calls.empty());
  p->set_exposure(10);
  EXPECT_FALSE(p->is_blocked());
}

TEST_F(Helion, CloseWarmsUpAndDisconnects) {
  auto p = opened();
  p->close_camera();
  // The warm-up has to come first, as it needs the connection that the disconnect gives up.
  EXPECT_EQ(sim().calls, (std::vector<std::string>{"warm up", "disconnect"}));
  EXPECT_FALSE(p->is_open());
  {
    Log_Capture log;
    // Closing a camera that is already closed logs a line and does not throw.
    p->close_camera();
    EXPECT_NE(log.take().find("[MORANE_HELION] Camera is not open"), std::string::npos);
  }
  // A failed warm-up still lets the camera go, then reports the failure.
  p->count_cameras();
  p->open_camera(index);
  sim().calls.clear();
  sim().warm_up_result = 4;
  EXPECT_EQ(thrown_text([&] { p->close_camera(); }), "Unable to start the warm up procedure");
  EXPECT_EQ(sim().calls, (std::vector<std::string>{"warm up", "disconnect"}));
  EXPECT_FALSE(p->is_open());
  // A refused disconnect leaves the camera open.
  sim().warm_up_result = 0;
  p->open_camera(index);
  sim().disconnect_ok = false;
  // The refusal does not throw. Because the camera still counts as open, the close can be tried
  // again, and the second try below succeeds.
  p->close_camera();
  EXPECT_TRUE(p->is_open());
  sim().disconnect_ok = true;
  p->close_camera();
  EXPECT_FALSE(p->is_open());
  // The version the loaded library itself tells.
  EXPECT_EQ(p->get_sdk_version_text(), std::string("MORANE SDK: ") + HelionVersion() + " (Helion)");
}

TEST(Helion_Result_Names, KnownAndUnknown) {
  EXPECT_EQ(Orvix::helion_result_name(0), "HELION_OK");
  EXPECT_EQ(Orvix::helion_result_name(7), "HELION_OPERATION_FAILED");
  // 8 lies just past a known code and -1 below zero; both get the fallback text.
  EXPECT_EQ(Orvix::helion_result_name(8), "UNDEFINED ERROR");
  EXPECT_EQ(Orvix::helion_result_name(-1), "UNDEFINED ERROR");
}

}  // namespace

namespace {

TEST(Helion_Clock, TheProgramTimerCountsDownAndSleeps) {
  auto clock = Orvix::make_helion_clock();
  // This clock runs on real time, so the test compares signs and not exact values. Ten minutes
  // leave plenty of room for a slow machine.
  clock->start(600000);
  EXPECT_GT(clock->remaining_ms(), 0);
  clock->sleep_1ms();
  clock->start(0);  // restarted: nothing left at once
  EXPECT_LE(clock->remaining_ms(), 0);
}

}  // namespace
