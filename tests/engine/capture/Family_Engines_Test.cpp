// What each family engine makes of its formats: the buffers it offers readers, what it asks
// of the processor, the colour mode and save depth it decides, the formats it refuses, and
// the red-blue order of RGB frames for each container.

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "Engine_Rig.h"
#include "app/Ovx_SendEvent.h"
#include "engine/capture/brv_Engine.h"
#include "engine/capture/hvx_Engine.h"
#include "engine/capture/ktr_Engine.h"
#include "engine/capture/morane_Engine.h"
#include "engine/capture/uvc_Engine.h"
#include "engine/capture/vantor_Engine.h"
#include "engine/capture/zeltek_Engine.h"
#include "support/Log_Capture.h"
#include "support/Thrown_Text.h"

namespace {

using namespace Engine_Test;
using namespace Orvix;

// At this size one frame has 192 pixels, so 192, 384 and 576 bytes are the buffer sizes for one,
// two and three bytes per pixel.
constexpr uint16_t W = 16, H = 12;
constexpr size_t pixels = size_t{W} * H;

using Maker = std::function<Video_Engine&(Engine_Rig&)>;
// Each instantiation has the same signature, so a table row can carry its engine type as a value
// and the engine is built later, once the rig for that row exists.
template <typename Engine>
Video_Engine& make(Engine_Rig& rig) {
  return rig.make<Engine>();
}

// What the save depth, colour id and colour mode getters must return after
// calculate_colour_mode(). In the table, id 0 goes with mono, 8 with raw colour and 100 with RGB;
// mode is 1 for mono and raw data and 3 for RGB.
struct Colour_Decision {
  uint16_t depth;
  int16_t id;
  uint16_t mode;
};

struct Format_Case {
  const char* name;
  Maker maker;
  uint16_t kind;
  int32_t format;
  bool colour;
  int view8;   // channels of the 8-bit view, 0 for none
  int view16;  // channels of the 16-bit view, 0 for none
  int bytes_per_pixel;  // what the processor was told, 0 for nothing
  bool extremes;        // the processor writes the 16-bit extremes into the engine
  bool work_buffer;     // the processor made its 16-bit work buffer
  // Kept apart from the mode in `decision`, because the two can differ: "ktr raw8 colour" hands
  // the processor 3 but saves with mode 1.
  uint16_t engine_mode;  // colour mode handed to the processor
  // Having no decision does not mean having no buffers: "hvx other as rgb24" and "uvc rgb565"
  // offer a three-channel view and are refused only when the colour mode is calculated.
  std::optional<Colour_Decision> decision;  // none: the format is refused
};

// Rows are filled by position, so a new field in Format_Case must keep this order. Reading "ktr
// raw16 colour": no 8-bit view, a 16-bit view of three channels, 192 x 2 = 384 bytes told to the
// processor, extremes and work buffer present, processor mode 3, and a save depth of 16 with id 8
// and mode 1.
const Format_Case format_cases[] = {
    {"ktr raw8 mono", make<ktr_Engine>, kind_ktr, 0, false, 1, 0, 1, false, false, 1, {{8, 0, 1}}},
    {"ktr raw8 colour", make<ktr_Engine>, kind_ktr, 0, true, 3, 0, 1, false, false, 3, {{8, 8, 1}}},
    {"ktr rgb24", make<ktr_Engine>, kind_ktr, 1, true, 3, 0, 3, false, false, 3, {{8, 100, 3}}},
    {"ktr raw16 colour", make<ktr_Engine>, kind_ktr, 2, true, 0, 3, 2, true, true, 3, {{16, 8, 1}}},
    {"ktr y8", make<ktr_Engine>, kind_ktr, 3, false, 1, 0, 1, false, false, 1, {{8, 0, 1}}},
    {"ktr unknown", make<ktr_Engine>, kind_ktr, 7, false, 0, 0, 0, false, false, 1, {}},
    {"hvx 8-bit colour", make<hvx_Engine>, kind_hvxccd, 0, true, 3, 0, 1, false, false, 3, {{8, 8, 1}}},
    {"hvx 16-bit mono", make<hvx_Engine>, kind_hvxccd, 1, false, 0, 1, 2, true, true, 1, {{16, 0, 1}}},
    {"hvx rgb24", make<hvx_Engine>, kind_hvxccd, 2, true, 3, 0, 3, false, false, 3, {{8, 100, 3}}},
    {"hvx other as rgb24", make<hvx_Engine>, kind_hvxccd, 5, true, 3, 0, 3, false, false, 3, {}},
    {"morane mono", make<morane_Engine>, kind_morane, 0, false, 0, 1, 0, true, false, 1, {{16, 0, 1}}},
    {"morane colour", make<morane_Engine>, kind_morane, 1, true, 0, 3, 0, true, false, 3, {{16, 8, 1}}},
    {"brevant 8-bit mono", make<brv_Engine>, kind_brevant, 0, false, 1, 0, 0, false, false, 1, {{8, 0, 1}}},
    {"brevant 16-bit colour", make<brv_Engine>, kind_brevant, 1, true, 0, 3, 0, true, true, 1, {{16, 8, 1}}},
    {"vantor rgb24", make<vantor_Engine>, kind_vantor, 50000, true, 3, 0, 3, false, false, 3, {{8, 100, 3}}},
    {"vantor raw8 mono", make<vantor_Engine>, kind_vantor, 50001, false, 1, 0, 1, false, false, 1, {{8, 0, 1}}},
    {"vantor raw16 colour", make<vantor_Engine>, kind_vantor, 50002, true, 0, 3, 2, true, true, 3, {{16, 8, 1}}},
    {"vantor mono8", make<vantor_Engine>, kind_vantor, 50003, false, 1, 0, 1, false, false, 1, {{8, 0, 1}}},
    {"vantor mono16", make<vantor_Engine>, kind_vantor, 50004, false, 0, 1, 2, true, true, 1, {{16, 0, 1}}},
    {"vantor unknown", make<vantor_Engine>, kind_vantor, 50007, false, 0, 0, 0, false, false, 1, {}},
    {"zeltek raw8 colour", make<zeltek_Engine>, kind_zeltek, 0, true, 3, 0, 1, false, false, 3, {{8, 8, 1}}},
    {"zeltek raw16 mono", make<zeltek_Engine>, kind_zeltek, 1, false, 0, 1, 2, true, true, 1, {{16, 0, 1}}},
    {"zeltek rgb24", make<zeltek_Engine>, kind_zeltek, 2, true, 3, 0, 0, false, false, 3, {{8, 100, 3}}},
    {"zeltek rgb48", make<zeltek_Engine>, kind_zeltek, 3, true, 0, 3, 2, true, true, 3, {{16, 100, 3}}},
    {"zeltek mono8", make<zeltek_Engine>, kind_zeltek, 4, false, 1, 0, 1, false, false, 1, {{8, 0, 1}}},
    {"zeltek mono16", make<zeltek_Engine>, kind_zeltek, 5, false, 0, 1, 2, true, true, 1, {{16, 0, 1}}},
    {"zeltek unknown", make<zeltek_Engine>, kind_zeltek, 6, false, 0, 0, 0, false, false, 1, {}},
    {"uvc grey", make<uvc_Engine>, kind_generic, 50000, false, 1, 0, 0, false, false, 1, {{8, 0, 1}}},
    {"uvc yuyv", make<uvc_Engine>, kind_generic, 50001, true, 3, 0, 0, false, false, 3, {{8, 100, 3}}},
    {"uvc mjpeg", make<uvc_Engine>, kind_generic, 50003, true, 3, 0, 0, false, false, 3, {{8, 100, 3}}},
    {"uvc bayer", make<uvc_Engine>, kind_generic, 50006, true, 3, 0, 0, false, false, 3, {{8, 8, 1}}},
    {"uvc y16", make<uvc_Engine>, kind_generic, 50010, false, 0, 1, 0, true, false, 1, {{16, 0, 1}}},
    {"uvc rgb565", make<uvc_Engine>, kind_generic, 50011, true, 3, 0, 0, false, false, 3, {}},
    {"uvc unknown", make<uvc_Engine>, kind_generic, 49999, false, 0, 0, 0, false, false, 1, {}},
};

Sim::Camera_Setup camera_for(const Format_Case& c) {
  Sim::Camera_Setup s;
  s.width = W;
  s.height = H;
  s.kind = c.kind;
  s.format = c.format;
  s.colour = c.colour;
  // The same 12 bits serve every row, while the 16-bit formats still expect a save depth of 16:
  // the expected depth follows the format and not the converter.
  s.adc_bits = 12;
  return s;
}

// Each row gets its own rig and engine, so the greyscale switch set at the end of one row cannot
// reach the next.
TEST(Family_Engines, BuffersProcessorSettingsAndColourDecisionsPerFormat) {
  for (const Format_Case& c : format_cases) {
    SCOPED_TRACE(c.name);
    Engine_Rig rig(camera_for(c));
    // The capture is never started in this test, so the views and processor settings checked below
    // have to exist without a single frame having been grabbed.
    Video_Engine& engine = c.maker(rig);
    {
      // The returned view carries the frame lock in `hold`. The braces end its life here, so the
      // later calls on the engine do not run with this lock still held.
      const auto frame8 = engine.get_frame8(false);
      // Comparing the two truth values checks both directions: a format with an 8-bit view must
      // give a pointer, and one without must give null.
      EXPECT_EQ(frame8.pixels != nullptr, c.view8 != 0);
      if (c.view8) {
        EXPECT_EQ(frame8.channels, c.view8);
        EXPECT_EQ(frame8.width, W);
        EXPECT_EQ(frame8.height, H);
        EXPECT_TRUE(frame8.hold.owns_lock()) << "a reader copies under the frame lock";
      }
    }
    {
      const auto frame16 = engine.get_frame16(false);
      EXPECT_EQ(frame16.pixels != nullptr, c.view16 != 0);
      if (c.view16) {
        EXPECT_EQ(frame16.channels, c.view16);
      }
    }
    // For rgb24 this is 192 x 3 = 576 bytes. Where the engine tells the processor nothing, the
    // expected size is 0.
    EXPECT_EQ(rig.camera->buffer_bytes(), int32_t(pixels) * c.bytes_per_pixel);
    EXPECT_EQ(rig.camera->has_minmax_targets(), c.extremes);
    // The work buffer holds one 16-bit sample per pixel, 384 bytes, even where the 16-bit view has
    // three channels.
    EXPECT_EQ(rig.camera->work_buffer_bytes(), c.work_buffer ? pixels * 2 : 0u);
    EXPECT_EQ(rig.camera->engine_colour_mode(), c.engine_mode);
    if (c.decision) {
      engine.calculate_colour_mode();
      EXPECT_EQ(engine.get_save_depth(), c.decision->depth);
      EXPECT_EQ(engine.get_colour_id(), c.decision->id);
      EXPECT_EQ(engine.get_colour_mode(), c.decision->mode);
      // Greyscale output: every format saves one grey channel.
      rig.state.greyscale_transform = true;
      // The second call must replace the first decision: an RGB row goes from id 100 and mode 3 to
      // 0 and 1. The depth is not compared again.
      engine.calculate_colour_mode();
      EXPECT_EQ(engine.get_colour_id(), 0);
      EXPECT_EQ(engine.get_colour_mode(), 1);
    } else {
      // Construction has already succeeded for these rows; the refusal is an exception from this
      // call, and its text is the same for every family.
      EXPECT_EQ(thrown_text([&] { engine.calculate_colour_mode(); }),
                "Unable to determine the camera's pixel format");
    }
  }
}

// The KTR, VNT and Zeltek lines end in the refused format number with no space before it, so
// format 9 reads "memory9". The expected texts must keep that form.
TEST(Family_Engines, RefusedFormatsAreLoggedByTheirFamily) {
  struct Case {
    Maker maker;
    uint16_t kind;
    int32_t format;
    const char* line;
  };
  const Case cases[] = {
      {make<ktr_Engine>, kind_ktr, 9, "[KTR_ENGINE] Unable to allocate buffer memory9"},
      {make<vantor_Engine>, kind_vantor, 4, "[VNT_ENGINE] Unable to allocate buffer memory4"},
      {make<zeltek_Engine>, kind_zeltek, 8, "[ZELTEK_ENGINE] Unable to allocate buffer memory8"},
      {make<uvc_Engine>, kind_generic, 1, "[UVC] Unable to allocate memory for buffers, drop through"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Only kind and format matter here. The other fields stay zero or empty, and the maker is
    // taken from the local case, not from this one.
    Format_Case format{};
    format.kind = c.kind;
    format.format = c.format;
    Engine_Rig rig(camera_for(format));
    // The capture has to begin before the engine is made, because the line is logged while the
    // engine is being constructed.
    Log_Capture log;
    c.maker(rig);
    EXPECT_NE(log.take().find(c.line), std::string::npos);
  }
}

// With debayering for the display only, the histogram sees the colour image and the
// calibration capture the raw one; with full debayering both see colour.
TEST(Family_Engines, DisplayAndSavedViewsOfAColourRawStream) {
  for (const int32_t mode : {1, 2}) {
    SCOPED_TRACE(mode);
    Sim::Camera_Setup s;
    s.width = W;
    s.height = H;
    s.format = ktr_Engine::raw8;
    s.colour = true;
    Engine_Rig rig(s);
    // Set before the engine is made, so that the mode is already in place when the engine sets up
    // its views.
    rig.state.output_mode = mode;
    Video_Engine& engine = rig.make<ktr_Engine>();
    EXPECT_EQ(engine.get_frame8(false).channels, 3);
    // The argument `true` asks for the view as saved: one raw channel in mode 1, three in mode 2.
    // Each returned view is a temporary that gives up its lock at the end of its statement, so the
    // two calls do not overlap.
    EXPECT_EQ(engine.get_frame8(true).channels, mode == 2 ? 3 : 1);
  }
}

TEST(Family_Engines, ZeroSizedFrameConstructs) {
  Sim::Camera_Setup s;
  s.width = 0;
  s.height = 0;
  s.format = ktr_Engine::raw8;
  Engine_Rig rig(s);
  Video_Engine& engine = rig.make<ktr_Engine>();
  EXPECT_EQ(engine.get_width(), 0);
  // A null pointer means that the engine has no view of this depth, so an empty frame must still
  // give a pointer that is not null.
  EXPECT_NE(engine.get_frame8(false).pixels, nullptr);
}

// RGB 24 frames come from each family's library in its own order; the engines give the
// containers theirs: KTR and HVXCCD swap for SER, TIFF, FITS and PNG, VNT for SER, TIFF and
// FITS only, Zeltek for AVI and BMP only.
TEST(Family_Engines, RedBlueOrderOfRgbFramesPerContainer) {
  struct Case {
    const char* family;
    Maker maker;
    uint16_t kind;
    int32_t format;
    std::vector<int32_t> swapped;  // output formats 0 to 6 that get the first and third swapped
  };
  const Case cases[] = {
      {"ktr", make<ktr_Engine>, kind_ktr, ktr_Engine::rgb24, {3, 4, 5, 6}},
      {"hvx", make<hvx_Engine>, kind_hvxccd, hvx_Engine::rgb24, {3, 4, 5, 6}},
      {"vantor", make<vantor_Engine>, kind_vantor, vantor_Engine::rgb24, {3, 4, 5}},
      {"zeltek", make<zeltek_Engine>, kind_zeltek, zeltek_Engine::rgb24, {0, 1, 2}},
  };
  // Three different values make the order visible: a swap turns 10, 20, 30 into 30, 20, 10, and
  // the middle one stays in place.
  std::vector<uint8_t> frame(pixels * 3);
  for (size_t p = 0; p < pixels; ++p) {
    frame[p * 3] = 10;
    frame[p * 3 + 1] = 20;
    frame[p * 3 + 2] = 30;
  }
  for (const Case& c : cases) {
    for (int32_t output = 0; output <= 6; ++output) {
      SCOPED_TRACE(testing::Message() << c.family << " output " << output);
      Sim::Camera_Setup s;
      s.width = W;
      s.height = H;
      s.kind = c.kind;
      s.format = c.format;
      s.colour = true;
      Engine_Rig rig(s);
      // The container is chosen before the engine is made and before the frame is queued, so the
      // one frame of this run is handled for that container.
      rig.state.save_format = output;
      Video_Engine& engine = c.maker(rig);
      rig.camera->push(Sim::Grab_Step::frame8(frame));
      rig.start();
      // New histogram data is the sign that the frame has gone through the engine. Stopping comes
      // next, so the capture is no longer running when the pixels are compared.
      ASSERT_TRUE(wait_until([&] { return rig.state.histogram_new_data.load(); }));
      rig.stop();
      const bool swapped =
          std::find(c.swapped.begin(), c.swapped.end(), output) != c.swapped.end();
      // The order is checked in the engine's own 8-bit view; no file is written or read back.
      const auto shown = engine.get_frame8(false);
      ASSERT_NE(shown.pixels, nullptr);
      EXPECT_EQ(shown.pixels[0], swapped ? 30 : 10);
      EXPECT_EQ(shown.pixels[2], swapped ? 10 : 30);
    }
  }
}

// The first pass of a KTR engine selects the Bayer pattern before its first frame arrives,
// for the flip and the container: a mirrored RGGB sensor reads GRBG, and GBRG... for the
// blue-first containers the red and blue of the code are exchanged.
TEST(Family_Engines, FirstPassSelectsTheBayerPatternForFlipAndContainer) {
  struct Case {
    int32_t flip, output;
    bool automatic;
    int32_t setting, want;
    // The pattern after the flip but before any red-blue exchange, as the log names it; null where
    // the log is not checked.
    const char* letters;
  };
  // Codes 0 to 3 stand for RGGB, BGGR, GBRG and GRBG. Mirroring RG/GB gives GR/BG, code 3, for
  // output 3. Output 0 exchanges red and blue as well, which makes it GB/RG, code 2, although the
  // log still says GRBG. Flip 2 turns the rows over to GBRG, and flip 3 does both and gives BGGR.
  // The last row has the automatic choice off, so the setting 2 stays.
  const Case cases[] = {{1, 3, true, 0, 3, "GRBG"},
                        {1, 0, true, 0, 2, "GRBG"},
                        {2, 3, true, 0, 2, "GBRG"},
                        {3, 6, true, 0, 1, "BGGR"},
                        {0, 3, false, 2, 2, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flip << " " << c.output);
    Sim::Camera_Setup s;
    s.width = W;
    s.height = H;
    s.format = ktr_Engine::raw8;
    s.colour = true;
    s.bayer = 0;
    Engine_Rig rig(s);
    rig.state.raw_bayer = true;
    rig.state.bayer_auto = c.automatic;
    rig.state.bayer_pattern = c.setting;
    rig.state.flip_mode = c.flip;
    rig.state.save_format = c.output;
    rig.make<ktr_Engine>();
    rig.camera->set_running(false);  // the first frame does not come
    Log_Capture log;
    rig.start();
    // The window is told only of a change, so waiting for a message in the manual row would run
    // into the time limit.
    if (c.want != c.setting) {
      ASSERT_TRUE(rig.main_window.wait_for(ID_BAYER_PATTERN_CHOSEN));
      EXPECT_EQ(rig.main_window.with_id(ID_BAYER_PATTERN_CHOSEN)[0].value, c.want);
    }
    // The first grab shows that the pass has got as far as asking for a frame, and the cleared
    // control request that nothing is left to handle. Only then is the run stopped and the log
    // taken.
    ASSERT_TRUE(wait_until([&] { return rig.camera->grabs() == 1; }));
    ASSERT_TRUE(wait_until([&] { return rig.state.pending_control.load() == 0; }));
    rig.stop();
    const std::string text = log.take();
    EXPECT_EQ(rig.state.bayer_pattern.load(), c.want);
    if (c.letters) {
      EXPECT_NE(text.find(std::string("[PROC] Bayer pattern is: ") + c.letters), std::string::npos);
    }
    // Of these rows only the second, automatic with output 0, expects the note; in the others its
    // presence is an error.
    EXPECT_EQ(text.find("Using BGR file format") != std::string::npos, c.automatic && c.output <= 2);
    if (c.want == c.setting) {
      // Counted after the stop, so a message sent late in the run would be found too.
      EXPECT_EQ(rig.main_window.count(ID_BAYER_PATTERN_CHOSEN), 0);
    }
  }
}

}  // namespace
