// Both real renderers under a real X display: the SDL software renderer in the preview
// panel's native window and OpenGL (Mesa's software rasteriser under Xvfb) on the preview
// canvas. A known frame goes through the whole preview; the pixels read back from the
// drawing equal the converted frame outside the reticle and the message, and a screenshot of
// each renderer and input kind is kept.

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/frame.h>
#include <wx/glcanvas.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>

#include "Display_Test_Support.h"
#include "app/Capture_State.h"
#include "app/Ovx_SendEvent.h"
#include "display/Preview_Screen.h"
#include "display/Render_Backends.h"
#include "display/qvGLCanvas.h"
#include "display/qvPanel_Preview.h"
#include "engine/Pixel_Lookup_Tables.h"
#include "support/Test_Artefacts.h"
#include "support/Test_Home.h"
#include "support/X_Window.h"

using namespace Orvix;
using namespace std::chrono_literals;

namespace {

constexpr int frame_w = 320, frame_h = 240;
constexpr char font_file[] = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
const Colour reticle_colour{255, 0, 255, 255};

// Passes every call on to the real surface and, when asked, reads the drawing back just
// before it is presented (on the display thread, the only one that may touch the surface).
struct Tap_Shared {
  // Guards the fields below, which the test thread and the display thread both use: the test sets
  // `area` and `wanted`, and the tap fills in the rest.
  std::mutex lock;
  bool wanted = false;
  Rect area;
  std::vector<uint8_t> rgb;
  // Counts the readings instead of flagging one, so a waiting test can tell a new reading from an
  // older one by comparing with the count it saw before.
  int taken = 0;
  bool read_ok = false;
};

// Wraps a real backend so that Preview_Screen can use it like any other. Only present() adds
// anything; the other calls go straight through with their results unchanged.
class Tap_Backend final : public Render_Backend {
 public:
  // Takes over the real backend but only shares the tap data, which the fixture keeps reading.
  Tap_Backend(std::unique_ptr<Render_Backend> inner, std::shared_ptr<Tap_Shared> shared)
      : inner_(std::move(inner)), shared_(std::move(shared)) {}
  bool open() override { return inner_->open(); }
  void close() noexcept override { inner_->close(); }
  std::string name() const override { return inner_->name(); }
  std::string error_text() const override { return inner_->error_text(); }
  bool load_font(const std::string& p, int s) override { return inner_->load_font(p, s); }
  void create_image(int id, int w, int h, Pixel_Order o) override {
    inner_->create_image(id, w, h, o);
  }
  bool has_image(int id) const override { return inner_->has_image(id); }
  bool upload_image(int id, const uint8_t* p, int w, int h) override {
    return inner_->upload_image(id, p, w, h);
  }
  bool draw_image(int id, const Rect& d, Blend b) override { return inner_->draw_image(id, d, b); }
  bool clear(const Colour& c) override { return inner_->clear(c); }
  bool draw_points(std::span<const Point> p, const Colour& c, Blend b) override {
    return inner_->draw_points(p, c, b);
  }
  bool draw_segments(std::span<const Segment> s, const Colour& c) override {
    return inner_->draw_segments(s, c);
  }
  bool draw_circles(std::span<const Circle> s, const Colour& c) override {
    return inner_->draw_circles(s, c);
  }
  bool draw_strip(std::span<const Point> p, Strip k, const Colour& c, Blend b) override {
    return inner_->draw_strip(p, k, c, b);
  }
  bool draw_text(std::string_view t, int x, int y, const Text_Style& s) override {
    return inner_->draw_text(t, x, y, s);
  }
  void set_view(const Rect& v, float w, float h) override { inner_->set_view(v, w, h); }
  void translate(float x, float y) override { inner_->translate(x, y); }
  void resize_surface(int w, int h) override { inner_->resize_surface(w, h); }
  Size surface_size() const override { return inner_->surface_size(); }
  void finish() override { inner_->finish(); }
  bool present() override {
    {
      // The reading comes before the real present because the back buffer's contents are undefined
      // after an OpenGL buffer swap. The lock ends with this block, so a slow present does not
      // hold up a test polling the count.
      std::scoped_lock guard(shared_->lock);
      if (shared_->wanted) {
        // Three bytes for each pixel: the 320 by 240 area takes 230400 bytes. The cast comes first
        // so that the product is worked out in size_t.
        shared_->rgb.assign(size_t(shared_->area.w) * shared_->area.h * 3, 0);
        shared_->read_ok = inner_->read_back(shared_->area, shared_->rgb.data());
        // One request gives one reading; later presents pass straight through until a test asks
        // again.
        shared_->wanted = false;
        ++shared_->taken;
      }
    }
    return inner_->present();
  }
  bool read_back(const Rect& a, uint8_t* rgb) override { return inner_->read_back(a, rgb); }

 private:
  std::unique_ptr<Render_Backend> inner_;
  std::shared_ptr<Tap_Shared> shared_;
};

struct Input {
  const char* name;
  int channels;
  // A depth of 16 selects the 16-bit frame, both for loading and for the expected colours;
  // otherwise the 8-bit bytes are used.
  int depth;
  bool colour;
  // Copied to the capture state's save_format. For three channels, a value below 3 means the bytes
  // arrive blue first.
  int output_format;
};

// The expected display colour of each pixel, computed here from the frame itself.
std::vector<uint8_t> expected_rgb(const Input& in, const std::vector<uint8_t>& bytes,
                                  const std::vector<uint16_t>& deep) {
  std::vector<uint8_t> rgb(size_t(frame_w) * frame_h * 3);
  for (size_t p = 0; p < size_t(frame_w) * frame_h; ++p) {
    uint8_t* out = &rgb[p * 3];
    // The depth is tested first, so `bytes` is not read for 16-bit input and `deep` may be empty
    // for 8-bit input.
    if (in.depth == 16) {
      // Scales the 12-bit range 0 to 4095 down to 0 to 255 and drops the fraction: 2048 gives
      // 127.53, which becomes 127.
      out[0] = out[1] = out[2] = uint8_t(deep[p] * 255.0 / 4095.0);
    } else if (in.channels == 1) {
      out[0] = out[1] = out[2] = bytes[p];
    } else if (in.output_format < 3) {  // blue first
      // Swaps the outer two bytes, since the result is red first whatever the order of the input.
      out[0] = bytes[p * 3 + 2];
      out[1] = bytes[p * 3 + 1];
      out[2] = bytes[p * 3];
    } else {
      std::memcpy(out, &bytes[p * 3], 3);
    }
  }
  return rgb;
}

// Pixels under the thirds of the reticle or the message.
bool overlaid(int x, int y) {
  // For 320 by 240 the lines lie at x = 106 and 214 and at y = 80 and 160. Two pixels on either
  // side are masked too, so columns 104 to 108 are left out around the first.
  const int xs[] = {frame_w / 3, frame_w - frame_w / 3},
            ys[] = {frame_h / 3, frame_h - frame_h / 3};
  for (int l : xs)
    if (std::abs(x - l) <= 2) return true;
  for (int l : ys)
    if (std::abs(y - l) <= 2) return true;
  // The box that holds the message. The search for the message colour scans the same bounds, so
  // the two must change together.
  return x >= 40 && x < 300 && y >= 20 && y < 85;
}

// Each test runs once per renderer: the parameter is false for SDL and true for OpenGL.
class Renderers_Xvfb_Test : public ::testing::TestWithParam<bool> {
 protected:
  bool gl() const { return GetParam(); }

  void SetUp() override {
    if (!ensure_toolkit()) GTEST_SKIP() << "needs an X display";
    if (!gl() && !ensure_sdl_video()) GTEST_SKIP() << "SDL video is not available";
    frame = new wxFrame(nullptr, wxID_ANY, "preview", wxPoint(0, 0), wxSize(700, 560));
    if (gl()) {
      const int attributes[] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, 0};
      // Only one of `canvas` and `panel` is set and the other stays null; `surface` points to
      // whichever exists, for code that does not care which.
      surface = canvas = new qvGLCanvas(frame, attributes, &state, &pan_speed);
    } else {
      surface = panel = new qvPanel_Preview(frame);
    }
    surface->SetSize(0, 0, 640, 480);
    frame->Show();
    ASSERT_TRUE(pump_until([&] {
      return gl() ? canvas->IsShownOnScreen() : native_window_id(panel) != 0;
    })) << "the preview surface was not realised";
    // The frame's only child fills it, whatever size it was given, when the frame gets round
    // to laying it out: on a busy machine that may come late, and a surface opened before it
    // takes the old size.
    ASSERT_TRUE(pump_until([&] {
      // Three sizes have to agree: the frame's client area, the widget's size as wxWidgets sees
      // it, and the size the X server reports for the native window.
      int w = 0, h = 0;
      const wxSize want = frame->GetClientSize();
      return surface->GetClientSize() == want && x_window_size(native_window_id(surface), w, h) &&
             wxSize(w, h) == want;
    })) << "the preview surface was not sized";
    pump_events(100ms);

    // At scale 1 a frame pixel covers one display pixel, which the pixel by pixel comparison
    // relies on.
    state.display_scale = 1.0;
    state.display_size_changed = true;
    state.show_reticle = true;
    // This type draws the lines at the thirds, the ones overlaid() masks.
    state.reticle_type = 2;
    state.reticle_colour_red = reticle_colour.red;
    state.reticle_colour_green = reticle_colour.green;
    state.reticle_colour_blue = reticle_colour.blue;
    mode = gl() ? 1 : 0;
  }

  void TearDown() override {
    // The screen goes first, as it was given pointers to the window slot, the canvas and the state
    // released after it.
    screen.reset();
    // The window outlives the screens that draw in it, so the fixture destroys it once the last
    // one is gone.
    if (sdl_window) SDL_DestroyWindow(sdl_window);
    sdl_window = nullptr;
    if (frame) frame->Destroy();
    pump_events(50ms);
  }

  // Most of the parameters are addresses of fixture members, so the fixture must outlive the
  // screen built from them.
  Preview_Screen_Params params(const Input& in, const std::string& font) {
    Preview_Screen_Params p;
    p.capture_state = &state;
    p.frame_integration = &integration;
    p.calibration = &calibration;
    p.preview_mode = &mode;
    p.lookup_tables = &tables;
    p.sdl_window_slot = &sdl_window;
    // Only one drawing target is passed: OpenGL gets no native window id, and for SDL the canvas
    // pointer is null.
    p.native_window = gl() ? 0 : native_window_id(panel);
    p.gl_canvas = canvas;
    p.event_target = &events;
    p.frame_width = frame_w;
    p.frame_height = frame_h;
    p.camera_kind = 1;
    p.bit_depth = uint16_t(in.depth);
    p.colour_format = in.colour;
    // Twelve bits match the 4095 maximum of the 16-bit test frame.
    p.adc_bits = 12;
    p.font_path = font;
    return p;
  }

  void start(const Input& in, const std::string& font = font_file) {
    state.save_format = in.output_format;
    auto real =
        gl() ? make_gl_backend(canvas) : make_sdl_backend(&sdl_window, native_window_id(panel));
    // The assignment builds the new screen before it destroys the old one, so a test that starts a
    // second time resets `screen` first to keep two from sharing the surface.
    screen = std::make_unique<Preview_Screen>(params(in, font),
                                              std::make_unique<Tap_Backend>(std::move(real), tap));
  }

  // The frame area as drawn, read back at the next present; empty when none came within
  // `guard`, which only guards a hang.
  std::vector<uint8_t> snapshot(std::chrono::milliseconds guard = 2min) {
    int before;
    {
      std::scoped_lock guard(tap->lock);
      tap->area = {0, 0, frame_w, frame_h};
      tap->wanted = true;
      // Noted under the same lock as the request, so no reading can slip in between: if the count
      // was 3, only a count of 4 or more ends the wait.
      before = tap->taken;
    }
    const bool taken = pump_until(
        [&] {
          // Held just for the comparison, because the display thread needs the same lock to
          // deliver the pixels.
          std::scoped_lock lock(tap->lock);
          return tap->taken > before;
        },
        guard);
    std::scoped_lock lock(tap->lock);
    // A timeout and a failed reading both give an empty result, which mismatches() rates as
    // different from the wanted frame.
    if (!taken || !tap->read_ok) return {};
    return tap->rgb;
  }

  // Snapshots until one shows `want`: the drawings before the frame's own come first. The
  // last one taken when none did within the hang guard.
  std::vector<uint8_t> snapshot_showing(const std::vector<uint8_t>& want) {
    // One deadline covers the whole search. Each snapshot gets only the time that is left, so many
    // slow readings cannot add up to more than the guard.
    const auto give_up = std::chrono::steady_clock::now() + 2min;
    std::vector<uint8_t> got;
    do {
      got = snapshot(std::chrono::duration_cast<std::chrono::milliseconds>(
          give_up - std::chrono::steady_clock::now()));
    } while (mismatches(got, want) != 0 && std::chrono::steady_clock::now() < give_up);
    return got;
  }

  static size_t mismatches(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
    // An empty or short reading gives the largest possible count, so it cannot pass as a match and
    // is not indexed below.
    if (got.size() != want.size()) return SIZE_MAX;
    size_t n = 0;
    for (int y = 0; y < frame_h; ++y)
      for (int x = 0; x < frame_w; ++x) {
        if (overlaid(x, y)) continue;
        const size_t at = (size_t(y) * frame_w + x) * 3;
        // Counts differing pixels and not bytes: a pixel wrong in all three channels adds one.
        if (std::memcmp(&got[at], &want[at], 3) != 0) ++n;
      }
    return n;
  }

  Capture_State state;
  int32_t pan_speed = 1;
  std::atomic<int32_t> mode{0};
  // This pointer and the next stay null, so the screen runs without either object.
  std::atomic<Frame_Integration*> integration{nullptr};
  std::atomic<Calibration_Engine*> calibration{nullptr};
  Pixel_Lookup_Tables tables = Pixel_Lookup_Tables::build();
  Event_Recorder events;
  SDL_Window* sdl_window = nullptr;
  wxFrame* frame = nullptr;
  wxWindow* surface = nullptr;
  qvGLCanvas* canvas = nullptr;
  qvPanel_Preview* panel = nullptr;
  // The backend inside the screen holds a second reference. The same data serves each screen a
  // test starts, and the count carries on across them.
  std::shared_ptr<Tap_Shared> tap = std::make_shared<Tap_Shared>();
  // Declared last, so it is destroyed before the members whose addresses it was given.
  std::unique_ptr<Preview_Screen> screen;
};

}  // namespace

TEST_P(Renderers_Xvfb_Test, AKnownFrameIsDrawnAsConvertedWithReticleAndMessage) {
  // Each entry takes a different branch of expected_rgb().
  const Input inputs[] = {
      {"mono8", 1, 8, false, 3},
      {"rgb8", 3, 8, true, 3},
      {"bgr8", 3, 8, true, 2},  // a BMP capture: the engine delivers blue first
      {"mono16", 1, 16, false, 3},
  };
  for (const Input& in : inputs) {
    SCOPED_TRACE(in.name);
    const auto bytes =
        in.channels == 3 ? rgb8_frame(frame_w, frame_h) : mono8_frame(frame_w, frame_h);
    const auto deep = mono16_frame(frame_w, frame_h, 4095);
    const auto want = expected_rgb(in, bytes, deep);
    start(in);
    state.display_size_changed = true;
    if (in.depth == 16)
      screen->load_frame16(deep.data(), 1, 16, 4095, 0);
    else
      screen->load_frame8(bytes.data(), in.channels, 8, 0, 0);
    screen->show_message("Orvix test frame", 2, 30);

    const std::vector<uint8_t> got = snapshot_showing(want);
    // Stops the test here if the reading is empty, because the checks below index into `got`.
    ASSERT_EQ(got.size(), want.size()) << "nothing was read back";
    EXPECT_EQ(mismatches(got, want), 0u) << "outside the overlays the drawing is the frame";
    // A few pixels by hand.
    for (const auto& [x, y] : {std::pair{20, 200}, std::pair{150, 120}, std::pair{300, 230}}) {
      // Rows are packed without padding, so (20, 200) starts at (200 * 320 + 20) * 3 = 192060. All
      // three points lie clear of the masked areas.
      const size_t at = (size_t(y) * frame_w + x) * 3;
      EXPECT_EQ(got[at], want[at]) << x << "," << y;
      EXPECT_EQ(got[at + 1], want[at + 1]);
      EXPECT_EQ(got[at + 2], want[at + 2]);
    }
    // The reticle's vertical third at row 200 and the message over the frame.
    bool reticle = false, text = false;
    // Scans the five columns around x = 106 and is content with one exact match, so the line's
    // exact column and width do not matter. Row 200 is clear of the horizontal lines and the
    // message.
    for (int x = frame_w / 3 - 2; x <= frame_w / 3 + 2; ++x) {
      const uint8_t* p = &got[(size_t(200) * frame_w + x) * 3];
      reticle |=
          p[0] == reticle_colour.red && p[1] == reticle_colour.green && p[2] == reticle_colour.blue;
    }
    // The two renderers write the message in different colours, yellow with OpenGL and white with
    // SDL.
    const Colour text_colour = gl() ? Colour{255, 255, 0} : Colour{255, 255, 255};
    for (int y = 20; y < 85 && !text; ++y)
      for (int x = 40; x < 300 && !text; ++x) {
        const uint8_t* p = &got[(size_t(y) * frame_w + x) * 3];
        text = p[0] == text_colour.red && p[1] == text_colour.green && p[2] == text_colour.blue;
      }
    EXPECT_TRUE(reticle) << "the reticle is drawn";
    EXPECT_TRUE(text) << "the message is drawn";

    const std::string name =
        std::string("preview_") + (gl() ? "opengl_" : "sdl_") + in.name + ".png";
    const std::string path = test_home() + "/" + name;
    ASSERT_TRUE(write_png_rgb(path, got.data(), frame_w, frame_h));
    const cv::Mat read = read_png_bgr(path);  // read back from the file
    ASSERT_EQ(read.cols, frame_w);
    ASSERT_EQ(read.rows, frame_h);
    // OpenCV takes the row first, so this is x = 150, y = 120. Its blue-first order is why index 2
    // is compared with the first byte of `got`.
    const cv::Vec3b pixel = read.at<cv::Vec3b>(120, 150);  // blue, green, red
    const size_t at = (size_t(120) * frame_w + 150) * 3;
    EXPECT_EQ(pixel[2], got[at]);
    EXPECT_EQ(pixel[0], got[at + 2]);
    keep_artefact(path, name);

    screen->stop();
    // Gone before the next input starts, so that only one screen at a time uses the surface.
    screen.reset();
  }
  // The recorder is not cleared between inputs, so these two checks cover all four screens.
  EXPECT_TRUE(events.with_id(ID_PREVIEW_ERROR).empty());
  EXPECT_TRUE(events.with_id(ID_WARNING_TEXT).empty());
}

TEST_P(Renderers_Xvfb_Test, AMissingOverlayFontWarnsOnceAndTheFrameIsStillShown) {
  const Input in{"mono8", 1, 8, false, 3};
  const auto bytes = mono8_frame(frame_w, frame_h);
  start(in, "/nonexistent/Ubuntu-R.ttf");
  screen->load_frame8(bytes.data(), 1, 8, 0, 0);
  screen->show_message("not drawn", 2, 30);
  const auto want = expected_rgb(in, bytes, {});
  EXPECT_EQ(mismatches(snapshot_showing(want), want), 0u);
  screen->stop();
  const auto warnings = events.with_id(ID_WARNING_TEXT);
  ASSERT_EQ(warnings.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this tests that the text
  // begins with the fixed part.
  EXPECT_EQ(warnings[0].text.rfind("Unable to write non critical warning messages to the live "
                                   "display. System warning messages will not be displayed.\n\n",
                                   0),
            0u);
  // The fixed part is 115 characters long, so at least six more must follow it.
  EXPECT_GT(warnings[0].text.size(), 120u) << "followed by the reason: " << warnings[0].text;
}

TEST_P(Renderers_Xvfb_Test, ASecondScreenReusesTheWindowAndTheContext) {
  const Input in{"mono8", 1, 8, false, 3};
  const auto bytes = mono8_frame(frame_w, frame_h);
  start(in);
  SDL_Window* first_window = sdl_window;
  screen->load_frame8(bytes.data(), 1, 8, 0, 0);
  // Waits until the first screen has really drawn, so that the restart below happens on a surface
  // already in use.
  ASSERT_FALSE(snapshot().empty());
  // A DSLR's new image size: a new display thread on the same surface.
  screen->reinitialise(frame_w, frame_h);
  state.display_size_changed = true;  // the main window sizes the preview for the new frame
  screen->load_frame8(bytes.data(), 1, 8, 0, 0);
  const auto want = expected_rgb(in, bytes, {});
  EXPECT_EQ(mismatches(snapshot_showing(want), want), 0u);
  // Ends the screen but leaves `sdl_window` filled in, which lets the next start find the window
  // in its slot.
  screen.reset();
  state.display_size_changed = true;
  start(in);
  EXPECT_EQ(sdl_window, first_window) << "the window in the slot is reused";
  EXPECT_FALSE(snapshot().empty());
  EXPECT_TRUE(events.with_id(ID_PREVIEW_ERROR).empty());
}

// Also covers the test defined below, because gtest expands a parameterised suite at start-up,
// when all its tests are registered. The generator ends the test names in OpenGl or Sdl instead of
// a number.
INSTANTIATE_TEST_SUITE_P(Renderers, Renderers_Xvfb_Test, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "OpenGl" : "Sdl"; });

// The drawing surface alone, driven from this thread: the primitives and blend modes the
// histogram plots with, read back before presenting.
TEST_P(Renderers_Xvfb_Test, TheSurfaceDrawsStripsPointsAndLinesWithTheirBlendModes) {
  // Hides the fixture's member of the same name, so the widget is reached through `this->surface`
  // below.
  std::unique_ptr<Render_Backend> surface =
      gl() ? make_gl_backend(canvas) : make_sdl_backend(&sdl_window, native_window_id(panel));
  ASSERT_TRUE(surface->open()) << surface->error_text();
  pump_events(50ms);
  const wxSize client = this->surface->GetClientSize();
  EXPECT_EQ(surface->surface_size(), (Size{client.x, client.y})) << "the widget's own size";
  // The view and its logical size are equal, so one unit is one pixel and the coordinates below
  // can be read back directly.
  surface->set_view({0, 0, 256, 130}, 256, 130);
  ASSERT_TRUE(surface->clear({0, 0, 0, 255}));
  auto columns = [](int from, int to, float top) {
    std::vector<Point> strip;
    // Two points per column, top then bottom, make a zigzag that the triangle strip fills down to
    // y = 130. From 10 to 40 that is 31 columns and 62 points.
    for (int x = from; x <= to; ++x) {
      strip.push_back({float(x), top});
      strip.push_back({float(x), 130});
    }
    return strip;
  };
  // The bars share x = 30 to 40 from y = 60 down. Adding green to red there gives yellow, as at
  // (35, 100), while (35, 40) lies above the green bar and stays red.
  const auto red = columns(10, 40, 30), green = columns(30, 60, 60);
  EXPECT_TRUE(surface->draw_strip(red, Strip::triangles, {255, 0, 0, 255}, Blend::none));
  EXPECT_TRUE(surface->draw_strip(green, Strip::triangles, {0, 255, 0, 255}, Blend::add));
  // The halves aim at pixel centres, so 100.5 lands in pixel 100 without depending on how a
  // renderer rounds an edge.
  const Point dots[] = {{100.5f, 10.5f}, {101.5f, 10.5f}};
  EXPECT_TRUE(surface->draw_points(dots, {255, 255, 255, 255}, Blend::none));
  const Point line[] = {{150.5f, 20.5f}, {200.5f, 20.5f}};
  EXPECT_TRUE(surface->draw_strip(line, Strip::lines, {0, 0, 255, 255}, Blend::none));

  std::vector<uint8_t> rgb(256 * 130 * 3);
  // Read before present(), as in the tap, while the drawing is still in the back buffer.
  ASSERT_TRUE(surface->read_back({0, 0, 256, 130}, rgb.data())) << surface->error_text();
  auto at = [&](int x, int y) {
    const uint8_t* p = &rgb[(size_t(y) * 256 + x) * 3];
    return Colour{p[0], p[1], p[2], 255};
  };
  EXPECT_EQ(at(20, 100), (Colour{255, 0, 0, 255})) << "filled";
  EXPECT_EQ(at(35, 100), (Colour{255, 255, 0, 255})) << "added over the red";
  EXPECT_EQ(at(50, 100), (Colour{0, 255, 0, 255}));
  EXPECT_EQ(at(35, 40), (Colour{255, 0, 0, 255})) << "above the green";
  EXPECT_EQ(at(100, 10), (Colour{255, 255, 255, 255})) << "a point";
  EXPECT_EQ(at(175, 20), (Colour{0, 0, 255, 255})) << "a line";
  EXPECT_EQ(at(5, 5), (Colour{0, 0, 0, 255})) << "cleared";
  surface->present();
  // Closed while the widget and the window slot still exist; TearDown releases those afterwards.
  surface->close();
}
