#pragma once
// An in-memory drawing surface behind the renderers' seam (display/Render_Backend.h), so the
// preview and histogram logic runs without a display. Images are kept as uploaded; drawing an
// image paints it, nearest-sample stretched, into an RGBA surface that read_back returns;
// primitives, text and view changes are recorded. Points and vertical or horizontal lines
// are painted into the surface as well (with their blend mode); triangles are only recorded.
// Every call can be made to fail, and open() and present() can be held, from the test thread
// at any time.
//
// The back end belongs to the renderer under test; the test keeps the shared record.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "display/Render_Backend.h"

struct Sim_Image {
  int width = 0, height = 0;
  Orvix::Pixel_Order order = Orvix::Pixel_Order::red_first;
  std::vector<uint8_t> pixels;  // as last uploaded, width x height x 4
  int uploads = 0;
};

struct Sim_Text {
  std::string text;
  int x = 0, y = 0;
  Orvix::Text_Style style;
};

struct Sim_Draw {
  int image = -1;
  Orvix::Rect dest;
  Orvix::Blend blend = Orvix::Blend::none;
};

// One call of draw_points or draw_strip.
struct Sim_Primitive {
  enum class Kind { points, lines, triangles } kind = Kind::points;
  std::vector<Orvix::Point> points;
  Orvix::Colour colour;
  Orvix::Blend blend = Orvix::Blend::none;
};

// One presented drawing: what was drawn between two presents.
struct Sim_Frame {
  std::vector<Sim_Draw> images;
  std::vector<Orvix::Segment> segments;
  std::vector<Orvix::Circle> circles;
  std::vector<Sim_Text> texts;
  std::vector<Orvix::Point> translations;
  std::vector<Sim_Primitive> primitives;
  int clears = 0;
  std::vector<uint8_t> surface_rgb;  // the surface at present, 3 bytes a pixel
  Orvix::Size surface;
};

class Sim_Render_Record {
 public:
  // Faults, switchable at any time.
  std::atomic<bool> fail_open{false}, fail_font{false}, fail_create{false}, fail_upload{false},
      fail_draw{false}, fail_text{false}, fail_present{false};
  std::string error = "simulated failure";  // set before the back end is used
  // While set, open() or present() waits (a display that does not answer).
  std::atomic<bool> hold_open{false}, hold_present{false};
  std::atomic<bool> keep_surfaces{false};  // copy the surface into every presented frame
  std::atomic<bool> fail_clear{false}, fail_read{false};

  // Observations.
  std::atomic<int> opens{0}, closes{0}, presents{0}, fonts{0};
  // Read-backs, and those made while the drawing since the last present was still unpresented.
  std::atomic<int> read_backs{0}, read_backs_before_present{0};
  std::atomic<bool> destroyed{false}, inside_open{false}, inside_present{false};

  // Waits until `done` holds (checked under the record's lock after every call that draws or
  // presents); false after `timeout`, only a guard against a hang.
  bool wait_until(const std::function<bool(const Sim_Render_Record&)>& done,
                  std::chrono::milliseconds timeout = std::chrono::minutes(2));
  // Waits for `count` more presents.
  bool wait_presents(int count, std::chrono::milliseconds timeout = std::chrono::minutes(2));

  // Under the lock (copies).
  Sim_Image image(int id) const;
  std::vector<Sim_Frame> frames() const;  // every presented frame so far
  Sim_Frame last_frame() const;
  std::string font_path() const;
  int font_points() const;
  std::vector<Orvix::Rect> views() const;
  std::vector<Orvix::Size> resizes() const;
  // The primitives drawn since the last present.
  std::vector<Sim_Primitive> pending_primitives() const;
  std::vector<uint8_t> surface_rgb() const;
  Orvix::Size surface() const;
  void set_surface(Orvix::Size size);

  // The back end's side (called with the lock held unless noted).
  mutable std::mutex lock;
  std::condition_variable changed;
  std::map<int, Sim_Image> images;
  std::vector<Sim_Frame> presented;
  Sim_Frame current;
  std::string loaded_font;
  int loaded_points = 0;
  std::vector<Orvix::Rect> view_log;
  std::vector<Orvix::Size> resize_log;
  Orvix::Size surface_size{640, 480};
  std::vector<uint8_t> surface_rgba = std::vector<uint8_t>(640 * 480 * 4, 0);
};

class Sim_Render_Backend final : public Orvix::Render_Backend {
 public:
  explicit Sim_Render_Backend(std::shared_ptr<Sim_Render_Record> record);
  ~Sim_Render_Backend() override;

  bool open() override;
  void close() noexcept override;
  std::string name() const override { return "simulated"; }
  std::string error_text() const override;
  bool load_font(const std::string& path, int points) override;
  void create_image(int id, int width, int height, Orvix::Pixel_Order order) override;
  bool has_image(int id) const override;
  bool upload_image(int id, const uint8_t* pixels, int width, int height) override;
  bool draw_image(int id, const Orvix::Rect& dest, Orvix::Blend blend) override;
  bool clear(const Orvix::Colour& colour) override;
  bool draw_points(std::span<const Orvix::Point> points, const Orvix::Colour& colour,
                   Orvix::Blend blend) override;
  bool draw_segments(std::span<const Orvix::Segment> segments,
                     const Orvix::Colour& colour) override;
  bool draw_circles(std::span<const Orvix::Circle> circles, const Orvix::Colour& colour) override;
  bool draw_strip(std::span<const Orvix::Point> points, Orvix::Strip kind,
                  const Orvix::Colour& colour, Orvix::Blend blend) override;
  bool draw_text(std::string_view text, int x, int y, const Orvix::Text_Style& style) override;
  void set_view(const Orvix::Rect& viewport, float logical_width, float logical_height) override;
  void translate(float dx, float dy) override;
  void resize_surface(int width, int height) override;
  Orvix::Size surface_size() const override;
  void finish() override {}
  bool present() override;
  bool read_back(const Orvix::Rect& area, uint8_t* rgb) override;

 private:
  std::shared_ptr<Sim_Render_Record> record_;
};

// The record and a back end over it.
std::pair<std::shared_ptr<Sim_Render_Record>, std::unique_ptr<Sim_Render_Backend>>
make_sim_backend();
