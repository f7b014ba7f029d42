// The Zelcam-family processor over the stand-in libraries (libzelcam, libcendracam), whose
// threads send the frames: listing and opening, the format and resolution lists, the format
// sequence, pulled and pushed frames with their 16-bit scaling and extremes, the failed pull
// and the cancelled long exposure, trigger mode, the control rows, readings and ranges, the
// region of interest and the close.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/Capture_State.h"
#include "camera/Camera_Types.h"
#include "camera/zel/zeltek_Processor.h"
#include "sim/zel/Sim_Zel_Library.h"
#include "support/Log_Capture.h"
#include "support/Thrown_Text.h"

using Orvix::zeltek_Processor;

namespace {

// Turns a result code written in hexadecimal into the signed value the library calls return; codes
// from 0x80000000 up become negative.
constexpr int32_t code(uint32_t value) { return static_cast<int32_t>(value); }
// The processor words this code as "Invalid" and the next one as "Unspecified failure". The
// expected messages below depend on that wording.
constexpr int32_t invalid = code(0x80070057);
constexpr int32_t failure = code(0x80004005);

// Time passes only by the waits' own poll steps; each step lets the stand-in's thread run.
class Fake_Clock final : public Orvix::Zeltek_Clock {
 public:
  // Counts the polls since the test last set it to 0. It is atomic because a grab may run on a
  // thread of its own.
  std::atomic<int> steps{0};
  // A plain function object without a lock, so it may be replaced only while no grab is running.
  std::function<void(int)> on_sleep;
  // The requested time is ignored, so long waits finish as fast as the other thread can run. The
  // first poll has number 1; a handler that acts on step 1 fires once and needs the count set back
  // to 0 before it can serve another grab.
  void sleep_ms(int32_t) override {
    const int n = ++steps;
    if (on_sleep) on_sleep(n);
    std::this_thread::yield();
  }
};

std::vector<std::string> lines(const char* text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The integer a call throws; 0 when it throws none.
template <typename Call>
int thrown_int(Call&& call) {
  // Only an int is caught. A text error or any other exception passes through and fails the test
  // instead of being taken for a code.
  try {
    call();
  } catch (int value) {
    return value;
  }
  return 0;
}

// Tests script the simulated library, drive a processor and compare the journal of calls. The
// processors are locals of each test, so they are destroyed before the closing resets and before
// the state and extremes they point to.
class Zeltek : public ::testing::Test {
 protected:
  Zeltek() {
    Zelcam_SimReset();
    Cendracam_SimReset();
  }
  ~Zeltek() override {
    Zelcam_SimReset();
    Cendracam_SimReset();
  }

  Capture_State state;
  uint16_t maximum = 0, minimum = 0;
  // Not owned: it points into the processor made last and is valid only while that processor
  // lives. Each call of make() moves it to the new clock.
  Fake_Clock* clock = nullptr;

  // Wires a processor to the fixture's state and extremes without touching the library. The raw
  // clock pointer has to be taken before ownership moves into the processor.
  std::unique_ptr<zeltek_Processor> make(int32_t kind = zeltek_Processor::kind_zelcam) {
    auto fake = std::make_unique<Fake_Clock>();
    clock = fake.get();
    auto p = std::make_unique<zeltek_Processor>(kind, std::move(fake));
    p->set_capture_state(&state);
    p->set_camera_kind(Orvix::kind_zeltek);
    p->set_minmax_targets(&maximum, &minimum);
    return p;
  }

  // One camera of that sensor and model flags, listed and opened; the call notes cleared.
  std::unique_ptr<zeltek_Processor> opened(int width = 1280, int height = 960,
                                           unsigned depth = 12, uint64_t flags = 0) {
    Zelcam_SimAdd("Zelcam Z1", "zt-1-2-1351-4474", flags);
    // Must come before the open, which reads the sensor's size and bit depth once and derives the
    // sample shift and frame limits from them.
    Zelcam_SimSetSensor(width, height, depth);
    auto p = make();
    p->count_cameras();
    p->open_camera(0);
    p->build_format_list();
    p->build_resolution_list();
    // Leaves the listing and opening calls out of what new_notes() returns, so tests see only the
    // calls they cause themselves.
    reset_journal();
    return p;
  }

  // Format by code, size and bin level, applied.
  static void configure(zeltek_Processor& p, int32_t format, uint16_t width, uint16_t height,
                        uint16_t bin = 1) {
    // Looks the format up by its code because the index depends on the camera: a colour camera
    // lists codes 0 to 3, a mono one starts at 4.
    for (int i = 0; i < p.get_format_count(); ++i)
      if (p.get_format_code(i) == format) p.select_pixel_format(i);
    // A failed ASSERT leaves only this helper, not the calling test, and it compiles only because
    // the helper returns void.
    ASSERT_EQ(p.get_current_format(), format);
    // Size and bin level are only stored here; the apply step after it sends them to the camera,
    // so it has to come last.
    p.set_frame_size(width, height, bin);
    bool capture_card = false;
    p.apply_capture_format(capture_card);
  }

  // The stand-in's notes since the last mark.
  void reset_journal() { mark_ = lines(Zelcam_SimJournal()).size(); }
  // Returns the calls since the mark and moves the mark to the end, so each call is reported once.
  // After a library reset the journal may be shorter than the mark; the minimum then gives an
  // empty list instead of a range past the end.
  std::vector<std::string> new_notes() {
    const auto all = lines(Zelcam_SimJournal());
    std::vector<std::string> out(all.begin() + static_cast<long>(std::min(mark_, all.size())),
                                 all.end());
    mark_ = all.size();
    return out;
  }
  size_t mark_ = 0;
};

// ---- Listing and opening ----

TEST_F(Zeltek, AnUnknownKindCountsNothing) {
  Zelcam_SimAdd("Zelcam Z1", "zt-1", 0);
  // The camera added above would be found by a valid kind, so the zero and the empty texts come
  // from the kind alone.
  zeltek_Processor p(3);
  EXPECT_EQ(p.count_cameras(), 0);
  EXPECT_EQ(p.camera_name(0), "");
  EXPECT_EQ(p.get_sdk_version_text(), "");
  EXPECT_EQ(p.log_tag(), "");
}

TEST_F(Zeltek, ListingNamingAndTheIndexChecks) {
  auto p = make();
  EXPECT_EQ(p->log_tag(), "[ZELCAM] ");
  EXPECT_EQ(p->count_cameras(), 0);  // none by default
  // An empty list and a bad index give different messages: this one says that nothing was found,
  // the later ones report an internal error.
  EXPECT_EQ(thrown_text([&] { p->open_camera(0); }), "No Zelcam cameras found");
  Zelcam_SimAdd("Zelcam Z1", "zt-1", 0);
  Zelcam_SimAdd("Zelcam Z2", "zt-2", 0);
  // Cameras added later become known only through another count; naming and the index check then
  // use that list.
  EXPECT_EQ(p->count_cameras(), 2);
  EXPECT_EQ(p->camera_name(1), "Zelcam Z2");
  EXPECT_EQ(thrown_text([&] { p->open_camera(2); }), "Internal error in the Zelcam subsystem");
  EXPECT_EQ(thrown_text([&] { p->open_camera(-1); }), "Internal error in the Zelcam subsystem");
  EXPECT_EQ(p->get_sdk_version_text(), "Zelcam SDK: sim 1.0");

  // Each family lists through its own library, so the two Zelcam cameras above must not appear
  // here.
  auto cendra = make(zeltek_Processor::kind_cendra);
  EXPECT_EQ(cendra->log_tag(), "[CENDRA] ");
  EXPECT_EQ(cendra->count_cameras(), 0);
  EXPECT_EQ(thrown_text([&] { cendra->open_camera(0); }), "No Cendra cameras found");
}

TEST_F(Zeltek, OpenReadsDepthColourAndSize) {
  struct Case {
    unsigned depth;
    uint64_t flags;
    uint16_t shift;
    const char* failure;
  };
  // The shift fills a sample up to 16 bits: 16 minus 10 gives 6, 16 minus 12 gives 4, 16 minus 14
  // gives 2. Depth 8 is the exception and stays at 0. Depth 11 is not accepted and has to fail the
  // open.
  const Case cases[] = {
      {8, 0, 0, ""},  {10, 0x10, 6, ""}, {12, 0, 4, ""},
      {14, 0x10, 2, ""}, {16, 0, 0, ""}, {11, 0, 0, "Unable to determine the ADC bit depth"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    Zelcam_SimReset();
    Zelcam_SimAdd("Zelcam Z1", "zt-1", c.flags);
    Zelcam_SimSetSensor(1280, 960, c.depth);
    auto p = make();
    p->count_cameras();
    Log_Capture log;
    EXPECT_EQ(thrown_text([&] { p->open_camera(0); }), c.failure);
    const std::string text = log.take();
    if (*c.failure) {
      EXPECT_NE(text.find("[ZELCAM] Unable to determine the ADC bit depth"), std::string::npos);
      EXPECT_FALSE(p->is_open());
      EXPECT_EQ(lines(Zelcam_SimJournal()).back(), "Close 1");  // the handle is given back
      continue;
    }
    EXPECT_TRUE(p->is_open());
    EXPECT_NE(text.find("[ZELCAM] got max resolution: 1280x960"), std::string::npos);
    EXPECT_NE(text.find("[ZELCAM] Camera successfully opened and initialised: 0"), std::string::npos);
    EXPECT_EQ(p->sample_shift(), c.shift);
    EXPECT_EQ(p->get_camera_name(), "Zelcam Z1");
    uint16_t w = 0, h = 0;
    p->get_max_frame_size(w, h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 960);
    p->build_format_list();
    const bool mono = c.flags & 0x10;
    std::vector<std::string> names;
    for (int i = 0; i < p->get_format_count(); ++i) {
      names.push_back(p->get_format_name(i));
      EXPECT_EQ(p->get_format_compression(i), "Uncompressed");
    }
    EXPECT_EQ(names, mono ? (std::vector<std::string>{"MONO 8", "MONO 16"})
                          : (std::vector<std::string>{"RAW 8", "RAW 16", "RGB 24", "RGB 48"}));
    for (int i = 0; i < p->get_format_count(); ++i) {
      p->select_pixel_format(i);
      EXPECT_EQ(p->get_colour_mode(), mono ? 2 : 0);
      bool is16 = false;
      int32_t adc = 0;
      p->get_depth_info(is16, adc);
      // Odd format codes are the 16-bit ones, which holds for raw, RGB and mono alike.
      EXPECT_EQ(is16, p->get_format_code(i) % 2 == 1);
      EXPECT_EQ(adc, static_cast<int32_t>(c.depth));
      // Only codes 0 and 1 deliver the bare sensor pattern; the RGB and mono codes above them do
      // not.
      EXPECT_EQ(p->is_raw_bayer(), p->get_format_code(i) <= 1);
    }
  }
}

TEST_F(Zeltek, OpenFailuresAndASecondOpen) {
  Zelcam_SimAdd("Zelcam Z1", "zt-1", 0);
  {
    auto p = make();
    p->count_cameras();
    // Fails this one call by name while the others still succeed, so the open breaks after the
    // handle exists. The next block fails the open call itself, where there is no handle at all.
    Zelcam_SimSetCallResult("get_Resolution", failure);
    EXPECT_EQ(thrown_text([&] { p->open_camera(0); }), "Get resolution failed (Unspecified failure)");
    EXPECT_FALSE(p->is_open());
  }
  // A forced result lasts until it is cleared; left in place it would hide the null-handle case
  // below.
  Zelcam_SimSetCallResult("get_Resolution", 0);
  {
    // The library cannot open the listed camera.
    auto p = make();
    p->count_cameras();
    Zelcam_SimSetCallResult("Open", failure);
    EXPECT_EQ(thrown_text([&] { p->open_camera(0); }), "Camera handle is null");
    EXPECT_FALSE(p->is_open());
  }
  // Removes the earlier camera and the forced open failure, so that opened() starts from one fresh
  // camera.
  Zelcam_SimReset();
  auto p = opened();
  const size_t notes = lines(Zelcam_SimJournal()).size();
  Log_Capture log;
  p->open_camera(0);
  EXPECT_NE(log.take().find("[ZELCAM] Camera already open: 0"), std::string::npos);
  EXPECT_EQ(lines(Zelcam_SimJournal()).size(), notes);  // nothing called
}

TEST_F(Zeltek, ResolutionLists) {
  using Sizes = std::vector<std::pair<int, int>>;
  struct Case {
    int width, height;
    Sizes sizes;
  };
  // The full sensor comes first, then each fixed size whose width and height both fit. On 1280x960
  // the size 1280x1024 drops out because 1024 exceeds 960, and on 640x200 nothing else fits. A
  // fixed size equal to the sensor is listed again, so 1920x1080 appears twice and later indexes
  // move by one.
  const Case cases[] = {
      {1280, 960, {{1280, 960}, {800, 600}, {640, 480}, {320, 240}}},
      {3096, 2080,
       {{3096, 2080}, {2064, 1404}, {1920, 1200}, {1920, 1080}, {1600, 1200}, {1280, 1024},
        {800, 600}, {640, 480}, {320, 240}}},
      {3096, 2808,
       {{3096, 2808}, {3096, 2808}, {2808, 2808}, {2064, 2808}, {2064, 1404}, {1920, 1200},
        {1920, 1080}, {1600, 1200}, {1280, 1024}, {800, 600}, {640, 480}, {320, 240}}},
      {1920, 1080, {{1920, 1080}, {1920, 1080}, {1280, 1024}, {800, 600}, {640, 480}, {320, 240}}},
      {300, 200, {{300, 200}}},
      {640, 200, {{640, 200}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    Zelcam_SimReset();
    auto p = opened(c.width, c.height);
    Sizes got;
    for (int i = 0; i < p->get_resolution_count(); ++i) {
      uint16_t w = 0, h = 0;
      p->get_resolution(i, w, h);
      got.emplace_back(w, h);
    }
    EXPECT_EQ(got, c.sizes);
  }
}

// ---- Format sequence ----

TEST_F(Zeltek, TheFormatSequenceWritesItsRowOfOptions) {
  struct Case {
    int32_t format;
    uint16_t bin;
    std::vector<std::string> calls;
  };
  // The order is part of the check. Option 4 is 1 for the raw formats and 0 for RGB, option 6 is 1
  // for the 16-bit ones, and the exposure is written last, after everything that sets up the
  // frame. The row with bin 2 asks for the full 1280x960 and expects no region call.
  const Case cases[] = {
      {0, 1, {"put_Roi 1 0 0 640 480", "put_Option 1 23 1", "put_Option 1 4 1", "put_Option 1 6 0",
              "put_ExpoTime 1 10000"}},
      {1, 2, {"put_Option 1 23 2", "put_Option 1 4 1", "put_Option 1 6 1", "put_ExpoTime 1 10000"}},
      {2, 1, {"put_Roi 1 0 0 640 480", "put_Option 1 23 1", "put_Option 1 4 0", "put_Option 1 6 0",
              "put_Option 1 12 0", "put_VFlip 1 1", "put_Option 1 42 0", "put_ExpoTime 1 10000"}},
      {3, 1, {"put_Roi 1 0 0 640 480", "put_Option 1 23 1", "put_Option 1 4 0", "put_Option 1 6 1",
              "put_Option 1 12 1", "put_Option 1 26 0", "put_Option 1 42 0", "put_VFlip 1 1",
              "put_ExpoTime 1 10000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    Zelcam_SimReset();
    auto p = opened();
    reset_journal();
    configure(*p, c.format, c.bin == 1 ? 640 : 1280, c.bin == 1 ? 480 : 960, c.bin);
    EXPECT_EQ(new_notes(), c.calls);
    EXPECT_FALSE(p->grabs_blocked());
    // Of these four formats only RGB 48 gets its frames pushed; the others are pulled after an
    // event.
    EXPECT_EQ(p->push_mode(), c.format == 3);
    EXPECT_EQ(p->pull_bits(), (std::vector<int>{8, 16, 24, 48})[static_cast<size_t>(c.format)]);
  }

  struct Failure {
    const char* call;
    int32_t format;
    const char* text;
  };
  // An option is named together with its number, so just that write fails and the ones before it
  // pass. Each step must stop the sequence with its own text.
  const Failure failures[] = {
      {"put_Roi", 0, "Failed to set the ROI / Resolution (Invalid)"},
      {"put_Option 23", 0, "ZEL_OPTION_BINNING failed (Invalid)"},
      {"put_Option 4", 0, "ZEL_OPTION_RAW failed (Invalid)"},
      {"put_Option 6", 1, "ZELOPTION_BITDEPTH failed (Invalid)"},
      {"put_Option 12", 2, "ZEL_OPTION_RGB failed (Invalid)"},
      {"put_VFlip", 2, "Set flip failed (Invalid)"},
      {"put_Option 26", 3, "ZEL_OPTION_PIXEL_FORMAT failed (Invalid)"},
      {"put_Option 42", 3, "ZEL_OPTION_BYTEORDER failed (Invalid)"},
      {"put_ExpoTime", 0, "Control exposure error (Invalid)"},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.call);
    Zelcam_SimReset();
    auto p = opened();
    // Set after opened(), so that only the format sequence meets the failure and not the open.
    Zelcam_SimSetCallResult(f.call, invalid);
    EXPECT_EQ(thrown_text([&] { configure(*p, f.format, 640, 480); }), f.text);
  }
  Zelcam_SimReset();
  auto p = opened();
  // Every library call would succeed here, so the refusal of bin level 5 is the processor's own.
  EXPECT_EQ(thrown_text([&] { configure(*p, 0, 1280, 960, 5); }), "Binn initialisation error");
  Zelcam_SimSetResult(-5);  // a code the family cannot name
  EXPECT_EQ(thrown_text([&] { p->set_exposure(20); }), "Control exposure error ()");
}

// ---- Frames ----

TEST_F(Zeltek, PulledFramesOfEachFormat) {
  struct Case {
    int32_t format;
    int mapping;
    unsigned depth;
    uint16_t first;  // the first sample delivered of 0x0ABC
  };
  // With mapping 1 and 12 bits, 0x0ABC shifted left by 4 is 0xABC0; with mapping 0 it stays as it
  // is. At 16 bits the shift is 0. At 10 bits the shift of 6 gives 0x2AF00, of which 16 bits keep
  // 0xAF00.
  const Case cases[] = {
      {1, 1, 12, 0xABC0}, {1, 0, 12, 0x0ABC}, {1, 1, 16, 0x0ABC}, {1, 1, 10, 0xAF00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mapping << " " << c.depth);
    Zelcam_SimReset();
    auto p = opened(1280, 960, c.depth);
    // The processor holds a pointer to this state, so the value counts for the next grab. Library
    // resets do not touch it, which is why each case sets it.
    state.mapping_16bit = c.mapping;
    configure(*p, c.format, 64, 48);
    // Increasing samples from 0x0ABC: the extremes are the first and the last.
    std::vector<uint8_t> frame;
    for (int i = 0; i < 64 * 48; ++i) {
      // The values repeat every 16 samples, from 0x0ABC to 0x0ACB, and are stored low byte first.
      const uint16_t s = static_cast<uint16_t>(0x0ABC + i % 16);
      frame.push_back(static_cast<uint8_t>(s & 0xFF));
      frame.push_back(static_cast<uint8_t>(s >> 8));
    }
    Zelcam_SimSetFrame(frame.data(), static_cast<unsigned>(frame.size()));
    // The event goes out during the first poll, when the stream is running and the grab already
    // waits. The library's thread then calls the processor back, which pulls the frame.
    clock->on_sleep = [](int step) {
      if (step == 1) Zelcam_SimEvent(4);
    };
    std::vector<uint16_t> out(64 * 48, 0);
    p->grab_frame_16bit(out.data());
    EXPECT_TRUE(p->stream_started());
    EXPECT_EQ(out[0], c.first);
    const unsigned shift = c.mapping == 1 ? p->sample_shift() : 0;
    // The largest sample is 0x0ACB, which becomes 0xACB0 at 12 bits. At 10 bits first and last
    // lose the same upper bits, so their order, and with it the extremes, survives.
    EXPECT_EQ(out[15], static_cast<uint16_t>((0x0ABC + 15) << shift));
    EXPECT_EQ(minimum, c.first);
    EXPECT_EQ(maximum, static_cast<uint16_t>((0x0ABC + 15) << shift));
    // Room for a full-sensor frame, whatever size was asked for.
    EXPECT_EQ(p->frame_buffer_bytes(), 1280u * 960 * 4);
  }

  // 8-bit formats: the frame as the library delivered it, RGB three bytes a pixel.
  for (int32_t format : {0, 2}) {
    SCOPED_TRACE(format);
    Zelcam_SimReset();
    auto p = opened();
    configure(*p, format, 32, 16);
    const size_t bytes = 32u * 16 * (format == 2 ? 3 : 1);
    clock->on_sleep = [](int step) {
      if (step == 1) Zelcam_SimEvent(4);
    };
    std::vector<uint8_t> out(bytes, 0xEE);
    p->grab_frame_8bit(out.data());
    for (size_t i = 0; i < bytes; ++i) ASSERT_EQ(out[i], static_cast<uint8_t>(i)) << i;
    const auto calls = lines(Zelcam_SimJournal());
    EXPECT_NE(std::find(calls.begin(), calls.end(),
                        "PullImageV2 1 " + std::to_string(format == 2 ? 24 : 8) + " 1"),
              calls.end());
    // A format change gives the buffer back; the next grab makes it again.
    configure(*p, format, 32, 16);
    EXPECT_EQ(p->frame_buffer_bytes(), 0u);
  }
}

TEST_F(Zeltek, PushedFramesLandOnlyInAWaitingGrabOfTheirSize) {
  auto p = opened();
  configure(*p, 3, 40, 20);
  std::vector<uint8_t> frame;
  for (int i = 0; i < 40 * 20 * 3; ++i) {
    frame.push_back(static_cast<uint8_t>(i & 0xFF));
    // Sample i is 0x0100 + i, so the last of the 2400 is 0x0A5F and fits in 12 bits. Neither byte
    // is constant, so swapped bytes or a wrong row length would show.
    frame.push_back(static_cast<uint8_t>(0x01 + (i >> 8)));
  }
  Zelcam_SimSetFrame(frame.data(), static_cast<unsigned>(frame.size()));
  // A larger frame first (it would run past the buffer), then a null one, then the right one.
  clock->on_sleep = [](int step) {
    // Both unusable frames have to leave the grab waiting. The drain makes sure they have been
    // handled before the good frame is sent; otherwise the log check and the result would depend
    // on timing.
    if (step == 1) {
      Zelcam_SimPush(42, 20, 0);
      Zelcam_SimPush(40, 20, 1);
      Zelcam_SimDrain();
      Zelcam_SimPush(40, 20, 0);
    }
  };
  std::vector<uint16_t> out(40 * 20 * 3, 0);
  Log_Capture log;
  p->grab_frame_16bit(out.data());
  EXPECT_NE(log.take().find("[ZELCAM] Buffer is null, not processing"), std::string::npos);
  // 12-bit samples scaled to 16 bits.
  std::vector<uint16_t> expected;
  // Rebuilds each sample from its two bytes and scales it by 4 bits: the first, 0x0100, becomes
  // 0x1000 and the last, 0x0A5F, becomes 0xA5F0. These are also the expected extremes.
  for (size_t i = 0; i < out.size(); ++i)
    expected.push_back(static_cast<uint16_t>(((0x01 + (i >> 8)) << 8 | (i & 0xFF)) << 4));
  EXPECT_EQ(out, expected);
  EXPECT_EQ(minimum, *std::min_element(expected.begin(), expected.end()));
  EXPECT_EQ(maximum, *std::max_element(expected.begin(), expected.end()));
  // No grab waits: the frame is dropped and the buffer of the last grab stays as it was.
  Zelcam_SimPush(40, 20, 0);
  Zelcam_SimDrain();
  EXPECT_EQ(out, expected);
  // The 8-bit grab has nothing to give in push mode.
  std::vector<uint8_t> bytes(4, 0xEE);
  // It returns without waiting or throwing and leaves the caller's buffer alone, as the first 0xEE
  // byte shows.
  p->grab_frame_8bit(bytes.data());
  EXPECT_EQ(bytes[0], 0xEE);
  const auto calls = lines(Zelcam_SimJournal());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "StartPushModeV3 1"), calls.end());
}

TEST_F(Zeltek, AFailedPullMakesTheNextWaitThrowMinus9) {
  auto p = opened();
  configure(*p, 0, 32, 16);
  Zelcam_SimSetCallResult("PullImageV2", failure);
  clock->on_sleep = [](int step) {
    if (step == 1) Zelcam_SimEvent(4);
  };
  std::vector<uint8_t> out(32 * 16);
  Log_Capture log;
  // The pull fails on the library's thread, inside the callback, where nothing can be thrown to
  // the caller. The running grab therefore ends normally, and the error is kept for the next wait.
  EXPECT_EQ(thrown_int([&] { p->grab_frame_8bit(out.data()); }), 0);
  EXPECT_NE(log.take().find("[ZELCAM] Pull Callback: Got exposure error Unspecified failure"),
            std::string::npos);
  EXPECT_EQ(thrown_int([&] { p->grab_frame_8bit(out.data()); }), -9);
  // Only once: the wait after it waits for a frame again.
  Zelcam_SimSetCallResult("PullImageV2", 0);
  // The handler sends its event only on step 1. Without this the last grab would never get a
  // frame.
  clock->steps = 0;
  EXPECT_EQ(thrown_int([&] { p->grab_frame_8bit(out.data()); }), 0);
}

TEST_F(Zeltek, ACancelEndsTheRunningWaitAndTheNextThrowsMinus8) {
  auto p = opened();
  configure(*p, 0, 32, 16);
  EXPECT_FALSE(p->cancel_exposure(false));  // not in long-exposure mode
  p->set_long_exposure_mode(true);
  EXPECT_TRUE(p->long_exposure());
  // Set from the first poll, so that the cancel below meets a grab that is already waiting and not
  // one still starting its stream.
  std::atomic<bool> waiting{false};
  clock->on_sleep = [&](int) { waiting = true; };  // no frame comes
  std::vector<uint8_t> out(32 * 16);
  // Starts at a value that means a throw, so the 0 checked later proves that the thread finished
  // its call. It is read only after the join.
  int first = 1;
  std::thread grab([&] { first = thrown_int([&] { p->grab_frame_8bit(out.data()); }); });
  while (!waiting.load()) std::this_thread::yield();
  EXPECT_TRUE(p->cancel_exposure(false));
  grab.join();
  EXPECT_EQ(first, 0);
  EXPECT_TRUE(state.exposure_cancel_in_progress.load());
  // The cancel's last library call is an exposure write of 20000, in place of the 10000 sent by
  // the format sequence.
  EXPECT_EQ(lines(Zelcam_SimJournal()).back(), "put_ExpoTime 1 20000");
  // Replaced only after the join, since the grab thread was calling the old handler until then.
  clock->on_sleep = [](int step) {
    if (step == 1) Zelcam_SimEvent(4);
  };
  clock->steps = 0;
  // The cancelled grab itself returned quietly; the cancel is reported here, once, and the grab
  // after this one runs normally again.
  EXPECT_EQ(thrown_int([&] { p->grab_frame_8bit(out.data()); }), -8);
  clock->steps = 0;
  EXPECT_EQ(thrown_int([&] { p->grab_frame_8bit(out.data()); }), 0);

  // No change of exposure mode during a long exposure.
  EXPECT_EQ(thrown_int([&] { p->set_control(zeltek_Processor::id_exposure_mode, 0); }), -999);
  EXPECT_EQ(p->exposure_mode(), 1);
  p->set_long_exposure_mode(false);
  EXPECT_EQ(thrown_text([&] { p->set_control(zeltek_Processor::id_exposure_mode, 2); }),
            "Invalid video mode");
  EXPECT_EQ(p->exposure_mode(), 1);
}

TEST_F(Zeltek, TriggerModeTriggersEachFrame) {
  auto p = opened();
  p->set_control(zeltek_Processor::id_exposure_mode, 0);
  EXPECT_EQ(p->exposure_mode(), 0);
  EXPECT_TRUE(p->grabs_blocked());  // until the next format or exposure write
  // Applying a format lifts the block that the mode change set; without it the grab below would
  // return at once with no frame.
  configure(*p, 0, 32, 16);
  EXPECT_EQ(p->poll_control_value(zeltek_Processor::id_exposure_mode), 0);
  reset_journal();
  clock->on_sleep = [](int step) {
    if (step == 1) Zelcam_SimEvent(4);
  };
  std::vector<uint8_t> out(32 * 16);
  p->grab_frame_8bit(out.data());
  // Trigger mode is written before the stream starts and one trigger goes out before the pull. The
  // stream start is needed only for the first frame, so the failing grab below goes straight to
  // its trigger.
  const std::vector<std::string> expected = {"put_Option 1 11 1", "StartPullModeWithCallback 1",
                                             "Trigger 1 1", "PullImageV2 1 8 1"};
  EXPECT_EQ(new_notes(), expected);
  Zelcam_SimSetCallResult("Trigger", code(0x8000FFFF));
  EXPECT_EQ(thrown_text([&] { p->grab_frame_8bit(out.data()); }), "start callback failed");
}

TEST_F(Zeltek, StreamStartFailures) {
  struct Case {
    const char* call;
    int32_t format;
    const char* text;
  };
  // The first row reports no reason while the two start calls add the worded result. After any of
  // them the stream must not count as started.
  const Case cases[] = {
      {"put_Option 11", 0, "Set trigger mode failed"},
      {"StartPullModeWithCallback", 0, "start Pull callback failed: Unexpected failure"},
      {"StartPushModeV3", 3, "start Push callback failed: Unexpected failure"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    Zelcam_SimReset();
    auto p = opened();
    configure(*p, c.format, 32, 16);
    Zelcam_SimSetCallResult(c.call, code(0x8000FFFF));
    // Three samples a pixel, because the last case uses RGB 48; the others need less.
    std::vector<uint16_t> out(32 * 16 * 3);
    EXPECT_EQ(thrown_text([&] { p->grab_frame_16bit(out.data()); }), c.text);
    EXPECT_FALSE(p->stream_started());
  }
}

// ---- Controls ----

TEST_F(Zeltek, SetControlRows) {
  auto p = opened();
  configure(*p, 2, 64, 48);
  // Stored values that a control needs beside its own: ending automatic exposure writes the 30000
  // back, a new temperature is sent with tint 900 and a new tint with temperature 6000.
  state.exposure = 30000;
  state.colour_temp = 6000;
  state.colour_tint = 900;
  struct Row {
    int32_t id, value;
    std::vector<std::string> calls;
  };
  // Values change on the way out: gain 0x10064 keeps its low 16 bits, 100, and a target of -10
  // degrees is sent as -100 tenths. The rows with no calls are accepted without an error, so a
  // read-only or unknown identifier does no harm to the stream.
  const Row rows[] = {
      {1, 1, {"put_AutoExpoEnable 1 1"}},
      {1, 0, {"put_AutoExpoEnable 1 0", "put_ExpoTime 1 30000"}},
      {2, 0x10064, {"put_ExpoAGain 1 100"}},
      {3, -5, {"put_Brightness 1 -5"}},
      {4, 7, {"put_Contrast 1 7"}},
      {5, 120, {"put_Gamma 1 120"}},
      {6, -30, {"put_Hue 1 -30"}},
      {7, 140, {"put_Saturation 1 140"}},
      {8, 0, {"AwbOnce 1"}},
      {9, 6500, {"put_TempTint 1 6500 900"}},
      {10, 1000, {"put_TempTint 1 6000 1000"}},
      {11, 1, {"put_Option 1 8 1"}},
      {14, -10, {"put_Option 1 15 -100"}},
      {16, 2, {"put_Option 1 7 2"}},
      {17, 3, {"put_Option 1 55 3"}},
      {19, 1, {"put_Speed 1 1"}},
      {20, 12, {"put_Option 1 21 12"}},
      {15, 5, {}},
      {Orvix::control_absent, 5, {}},
      {zeltek_Processor::id_colour_query, 1, {}},
      {42, 1, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    reset_journal();
    Log_Capture log;
    p->set_control(r.id, r.value);
    const std::string text = log.take();
    EXPECT_EQ(new_notes(), r.calls);
    // Controls 19 and 20 do write to the camera but log no acceptance line, so they are left out
    // here.
    const bool described = (r.id >= 1 && r.id <= 11) || r.id == 14 || r.id == 16 || r.id == 17;
    EXPECT_EQ(text.find("[ZELCAM]  Camera accepted change: ControlID = " + std::to_string(r.id)) !=
                  std::string::npos,
              described)
        << text;
    if (r.id == 42) {
      EXPECT_NE(text.find("[ZELCAM] Unable to set control (fall-through)42"), std::string::npos);
    }
  }
  // The target temperature reads back in degrees.
  EXPECT_EQ(p->poll_control_value(zeltek_Processor::id_target_temperature), -10);

  Zelcam_SimSetResult(invalid);
  Log_Capture log;
  EXPECT_EQ(thrown_text([&] { p->set_control(2, 5); }), "Control error  (Invalid) control id is 2");
  EXPECT_NE(log.take().find("[ZELCAM] Set control error: Value 5"), std::string::npos);
  // These go through different library calls, yet each failure has to surface with the identifier
  // that caused it.
  for (int32_t id : {11, 14, 16, 17, 19, 20})
    EXPECT_EQ(thrown_text([&] { p->set_control(id, 1); }),
              "Control error  (Invalid) control id is " + std::to_string(id));
}

TEST_F(Zeltek, ReadingsByIdentifier) {
  auto p = opened(1280, 960, 12, 0x20000 | 0x400);
  configure(*p, 0, 64, 48);
  Zelcam_SimSetTemperature(-123);
  struct Row {
    int32_t id;
    int32_t value;
  };
  p->set_control(11, 5);
  p->set_control(16, 2);
  p->set_control(17, 4);
  // The temperature arrives in tenths and is cut toward zero: -123 reads as -12, where rounding
  // down would give -13, and 129 reads as 12. Identifiers without a reading give -9999, the same
  // value as a failed read.
  const Row rows[] = {{12, -12}, {13, 1}, {15, 7}, {16, 2}, {17, 4}, {18, 1}, {21, 1}, {42, -9999}};
  for (const Row& r : rows) EXPECT_EQ(p->poll_control_value(r.id), r.value) << r.id;
  Zelcam_SimSetTemperature(129);
  EXPECT_EQ(p->poll_control_value(12), 12);

  Zelcam_SimSetResult(failure);
  Log_Capture log;
  for (int32_t id : {12, 13, 14, 15, 16, 17}) EXPECT_EQ(p->poll_control_value(id), -9999) << id;
  const std::string text = log.take();
  EXPECT_NE(text.find("[ZELCAM] Unable to get temperature Unspecified failure"), std::string::npos);
  EXPECT_NE(text.find("[ZELCAM] unable to get fan speedUnspecified failure"), std::string::npos);
  // While grabs are blocked every reading is 0.
  p->end_camera_loop(true);
  // The library call is still set to fail, so 0 instead of -9999 shows that a blocked processor
  // answers without asking the camera.
  EXPECT_EQ(p->poll_control_value(12), 0);
}

TEST_F(Zeltek, RangesByIdentifierAndFormat) {
  struct Row {
    int32_t id, format;
    bool mono, ok;
    int32_t d, lo, hi;
  };
  // A control that does not apply to the format returns false and sets all three numbers to 0. The
  // black level of control 20 ends at 31 in 8-bit formats; in 16-bit formats it grows with the
  // depth, so 12 bits give 31 times 16, or 496.
  const Row rows[] = {
      {2, 0, false, true, 100, 100, 5000},
      {3, 2, false, true, 0, -100, 100},
      {3, 0, false, false, 0, 0, 0},
      {4, 4, true, true, 0, -100, 100},
      {5, 3, false, true, 100, 20, 180},
      {6, 2, false, true, 0, -180, 180},
      {6, 4, true, false, 0, 0, 0},
      {7, 3, false, true, 128, 0, 255},
      {9, 2, false, true, 5658, 2000, 15000},
      {10, 2, false, true, 639, 200, 2500},
      {10, 1, false, false, 0, 0, 0},
      {14, 0, false, true, 0, -30, 30},
      {16, 0, false, true, 7, 0, 2},
      {17, 0, false, true, 7, 0, 7},
      {19, 0, false, true, 2, 0, 3},
      {20, 0, false, true, 3, 0, 31},
      {20, 1, false, true, 3, 0, 496},
      {20, 2, false, true, 3, 0, 31},
      {20, 5, true, true, 3, 0, 496},
      {42, 0, false, false, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.id << " " << r.format);
    Zelcam_SimReset();
    auto p = opened(1280, 960, 12, r.mono ? 0x10 : 0);
    configure(*p, r.format, 64, 48);
    // The 77s are unlikely results, so they tell numbers written as 0 from numbers not written at
    // all.
    int32_t d = 77, lo = 77, hi = 77, has_auto = 0;
    EXPECT_EQ(p->get_control_range(r.id, d, lo, hi, has_auto), r.ok);
    EXPECT_EQ(has_auto, 1);
    EXPECT_EQ(d, r.d);
    EXPECT_EQ(lo, r.lo);
    EXPECT_EQ(hi, r.hi);
  }
  auto p = opened();
  configure(*p, 1, 64, 48);
  int32_t d = 77, lo = 77, hi = 77, has_auto = 0;
  // The absent control differs from an unsupported one: it leaves the range as it was instead of
  // clearing it, but still sets the automatic flag.
  EXPECT_FALSE(p->get_control_range(Orvix::control_absent, d, lo, hi, has_auto));
  EXPECT_EQ(has_auto, 1);
  EXPECT_EQ(d + lo + hi, 3 * 77);  // untouched
  // The black level by depth of the 16-bit formats.
  for (auto [depth, top] : {std::pair{10, 124}, {14, 1984}, {16, 7936}, {8, 7936}}) {
    // The top is 31 times 2 to the power of depth minus 8: times 4 is 124, times 64 is 1984 and
    // times 256 is 7936. A depth of 8 uses the 16-bit top.
    Zelcam_SimReset();
    auto q = opened(1280, 960, static_cast<unsigned>(depth));
    configure(*q, 1, 64, 48);
    EXPECT_TRUE(q->get_control_range(20, d, lo, hi, has_auto));
    EXPECT_EQ(hi, top) << depth;
  }
  // Failed reads: no speed levels, no gain range, no black level, fan and heater defaults.
  Zelcam_SimSetCallResult("get_ExpoAGainRange", failure);
  Zelcam_SimSetCallResult("get_Option 21", failure);
  Zelcam_SimSetCallResult("get_Option 7", failure);
  Zelcam_SimSetCallResult("get_Option 55", failure);
  Zelcam_SimSetCallResult("get_Option 54", failure);
  // Set again before the checks because failures differ: a failed gain read clears the numbers, a
  // failed black level read leaves them, and fan and heater still succeed with fallback values.
  d = lo = hi = 77;
  EXPECT_FALSE(p->get_control_range(2, d, lo, hi, has_auto));
  EXPECT_EQ(d + lo + hi, 0);
  d = lo = hi = 77;
  EXPECT_FALSE(p->get_control_range(20, d, lo, hi, has_auto));
  EXPECT_EQ(d + lo + hi, 3 * 77);
  EXPECT_TRUE(p->get_control_range(16, d, lo, hi, has_auto));
  EXPECT_EQ(d, 2);  // the maximum
  EXPECT_TRUE(p->get_control_range(17, d, lo, hi, has_auto));
  EXPECT_EQ(d, 1);
  EXPECT_EQ(hi, 1);

  int64_t ed = 0, elo = 0, ehi = 0;
  int32_t eauto = 5;
  EXPECT_TRUE(p->get_exposure_range(ed, elo, ehi, eauto));
  EXPECT_EQ(ed, 50000);
  EXPECT_EQ(elo, 10);
  EXPECT_EQ(ehi, 1000000);
  // A successful read leaves the caller's automatic flag alone; a failed one clears it together
  // with the three numbers.
  EXPECT_EQ(eauto, 5);
  Zelcam_SimSetCallResult("get_ExpTimeRange", failure);
  EXPECT_FALSE(p->get_exposure_range(ed, elo, ehi, eauto));
  EXPECT_EQ(ed + elo + ehi + eauto, 0);
}

TEST_F(Zeltek, SupportAndGenericNumbers) {
  struct Row {
    uint64_t flags;
    int32_t format;
    std::vector<int32_t> supported;
  };
  // Support depends on both model flags and format. Control 8 needs an RGB format, the colour
  // query appears only for the raw format of a colour camera, and the flags of the last two rows
  // add 11, 12 and 14 or 16 and 17.
  const Row rows[] = {
      {0, 0, {1, 15, 21, zeltek_Processor::id_colour_query}},
      {0, 2, {1, 8, 15, 21}},
      {0x20000 | 0x400, 3, {1, 8, 11, 12, 14, 15, 21}},
      {0x10000 | 0x8000000000 | 0x10, 4, {1, 15, 16, 17, 21}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.format);
    Zelcam_SimReset();
    auto p = opened(1280, 960, 12, r.flags);
    configure(*p, r.format, 64, 48);
    std::vector<int32_t> got;
    // Scans past the highest expected identifier, so a control that is wrongly reported as
    // supported also fails the comparison. The colour query lies outside this range and is asked
    // for separately, which puts it last.
    for (int32_t id = 0; id <= 22; ++id)
      if (p->is_control_supported(id)) got.push_back(id);
    if (p->is_control_supported(zeltek_Processor::id_colour_query)) got.push_back(zeltek_Processor::id_colour_query);
    EXPECT_FALSE(p->is_control_supported(Orvix::control_absent));
    EXPECT_EQ(got, r.supported);
  }
  // The reading behind control 15 answers with a failure code, and the control then counts as
  // unsupported whatever the model flags say.
  Zelcam_SimSetCallResult("get_Option 57", code(0x80004001));
  auto p = opened();
  EXPECT_FALSE(p->is_control_supported(15));

  // Maps the program's general control numbers to this family's identifiers, for example 4 to 2
  // and 2 to 19. Numbers with no counterpart give the absent marker, which the other control
  // methods accept without an error.
  const std::pair<int32_t, int32_t> generic[] = {
      {2, 19},  {4, 2},   {5, 5},   {6, 3},   {7, 4},   {9, 6},   {10, 7},  {15, 20}, {16, 9},
      {17, 10}, {21, 21}, {24, 11}, {25, 14}, {26, 15}, {27, 13}, {28, 18}, {29, 12}, {32, 16},
      {33, 17}, {46, 1},  {51, 8},  {1, Orvix::control_absent},  {3, Orvix::control_absent},
      {8, Orvix::control_absent},  {11, Orvix::control_absent}, {45, Orvix::control_absent},
      {47, Orvix::control_absent}, {52, Orvix::control_absent}, {0, Orvix::control_absent}};
  for (auto [number, id] : generic) EXPECT_EQ(p->map_control_id(number), id) << number;
}

// ---- Region, loop end and close ----

TEST_F(Zeltek, RegionOfInterest) {
  auto p = opened();
  configure(*p, 0, 640, 480);
  state.roi_x = 3;
  state.roi_y = 4;
  reset_journal();
  p->apply_roi_start();
  // The start has to be even: 3 goes up to 4 and 4 stays. The size is the one set by the last
  // format, sent again with the new start.
  EXPECT_EQ(new_notes(), std::vector<std::string>{"put_Roi 1 4 4 640 480"});
  int32_t x = 0, y = 0;
  EXPECT_TRUE(p->get_roi_start(x, y));
  EXPECT_EQ(x, 2);
  EXPECT_EQ(y, 4);
  Zelcam_SimSetResult(invalid);
  EXPECT_EQ(thrown_text([&] { p->apply_roi_start(); }), "Failed to set ROI (Invalid)");
  // A failed read returns false and must leave both numbers alone, so their sum stays 18.
  x = y = 9;
  EXPECT_FALSE(p->get_roi_start(x, y));
  EXPECT_EQ(x + y, 18);
}

TEST_F(Zeltek, LoopEndAndClose) {
  auto p = opened();
  configure(*p, 0, 32, 16);
  // Ending the loop with false blocks grabs but keeps the camera open: the close below is refused
  // with a log line. Only ending it with true lets the close go through.
  p->end_camera_loop(false);
  std::vector<uint8_t> out(32 * 16);
  p->grab_frame_8bit(out.data());  // returns at once: blocked
  EXPECT_FALSE(p->stream_started());
  Log_Capture log;
  p->close_camera();
  EXPECT_NE(log.take().find("[ZELCAM] Camera already closed or not is not going to be closed"),
            std::string::npos);
  EXPECT_TRUE(p->is_open());
  // Frames again after the next exposure write.
  p->set_exposure(10000);
  clock->on_sleep = [](int step) {
    if (step == 1) Zelcam_SimEvent(4);
  };
  p->grab_frame_8bit(out.data());
  EXPECT_TRUE(p->stream_started());
  p->force_reset();
  EXPECT_TRUE(p->grabs_blocked());
  // Needed before the close; the reset above only blocks grabs.
  p->end_camera_loop(true);
  reset_journal();
  p->close_camera();
  EXPECT_FALSE(p->is_open());
  EXPECT_EQ(new_notes(), std::vector<std::string>{"Close 1"});
  // A reopen starts the stream again.
  p->count_cameras();
  p->open_camera(0);
  EXPECT_TRUE(p->is_open());
  // The close forgets the running stream, so the first grab after a reopen starts it again. If the
  // flag stayed set, that grab would wait for frames nobody sends.
  EXPECT_FALSE(p->stream_started());
}

}  // namespace
