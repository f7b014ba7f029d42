/*
 * Stands in for a real renderer by drawing into an RGBA buffer in memory and noting what it was
 * asked to draw, so that a test can check both calls and pixels. Drawing calls append to the
 * record's `current` frame, and `present` moves that frame to `presented` and starts an empty one.
 * The backend and the test share the record through a shared pointer, and its lock guards the
 * frames, images and surface between their threads. Flags in the record make chosen calls fail, or
 * hold `open` and `present` until the test lets go.
 */
#include "sim/Sim_Render_Backend.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <thread>

using namespace Orvix;

namespace {

// Paints one pixel of the surface in `colour` with `blend`.
void paint(Sim_Render_Record& record, int x, int y, const Colour& c, Blend blend) {
  // The caller holds the record's lock. Points outside the surface are dropped here, so callers
  // need not clip.
  const Size s = record.surface_size;
  if (x < 0 || y < 0 || x >= s.w || y >= s.h) return;
  uint8_t* out = &record.surface_rgba[(size_t(y) * s.w + x) * 4];
  const uint8_t rgb[3] = {c.red, c.green, c.blue};
  if (blend == Blend::none) {
    std::memcpy(out, rgb, 3);
    out[3] = c.alpha;
  } else if (blend == Blend::alpha) {
    // Integer blend that leaves the surface's own alpha byte alone: 200 at alpha 128 over 100
    // gives (25600 + 12700) / 255 = 150.
    for (int k = 0; k < 3; ++k)
      out[k] = uint8_t((rgb[k] * c.alpha + out[k] * (255 - c.alpha)) / 255);
  } else {
    // The colour is scaled by its alpha before it is added, and the sum saturates: 200 at alpha
    // 128 adds 100, so 200 on the surface becomes 255 and does not wrap.
    for (int k = 0; k < 3; ++k) out[k] = uint8_t(std::min(255, rgb[k] * c.alpha / 255 + out[k]));
  }
}

// Parks the calling thread for as long as the test keeps `flag` set, with `inside` telling the
// test that the thread has arrived.
void hold_while(Sim_Render_Record& record, const std::atomic<bool>& flag,
                std::atomic<bool>& inside) {
  if (!flag.load()) return;
  {
    // Setting `inside` under the lock keeps a thread in `wait_until` from missing the notification
    // between its check and its sleep. The lock is released before the polling loop, so the test
    // can read the record meanwhile.
    std::scoped_lock guard(record.lock);
    inside = true;
    record.changed.notify_all();
  }
  while (flag.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  inside = false;
}

}  // namespace

// Returns false if `done` still fails at the timeout. `done` runs with the lock held, so it should
// read fields directly and not call the accessors that lock. Draw calls do not notify, so a
// condition on them is noticed at the next notification, such as a present, or at the timeout.
bool Sim_Render_Record::wait_until(const std::function<bool(const Sim_Render_Record&)>& done,
                                   std::chrono::milliseconds timeout) {
  std::unique_lock guard(lock);
  return changed.wait_for(guard, timeout, [&] { return done(*this); });
}

bool Sim_Render_Record::wait_presents(int count, std::chrono::milliseconds timeout) {
  // Counts from the moment of the call: with 7 presents so far and `count` 2 it waits for the
  // ninth. Presents made to fail count too.
  const int target = presents.load() + count;
  return wait_until([&](const Sim_Render_Record& r) { return r.presents.load() >= target; },
                    timeout);
}

Sim_Image Sim_Render_Record::image(int id) const {
  std::scoped_lock guard(lock);
  const auto at = images.find(id);
  // An unknown id gives a default image. The result is a copy, so it stays valid when the backend
  // changes or drops the original.
  return at == images.end() ? Sim_Image{} : at->second;
}

std::vector<Sim_Frame> Sim_Render_Record::frames() const {
  std::scoped_lock guard(lock);
  return presented;
}

Sim_Frame Sim_Render_Record::last_frame() const {
  std::scoped_lock guard(lock);
  return presented.empty() ? Sim_Frame{} : presented.back();
}

std::string Sim_Render_Record::font_path() const {
  std::scoped_lock guard(lock);
  return loaded_font;
}

int Sim_Render_Record::font_points() const {
  std::scoped_lock guard(lock);
  return loaded_points;
}

std::vector<Rect> Sim_Render_Record::views() const {
  std::scoped_lock guard(lock);
  return view_log;
}

std::vector<Size> Sim_Render_Record::resizes() const {
  std::scoped_lock guard(lock);
  return resize_log;
}

// What has been drawn since the last present; empty again right after one.
std::vector<Sim_Primitive> Sim_Render_Record::pending_primitives() const {
  std::scoped_lock guard(lock);
  return current.primitives;
}

std::vector<uint8_t> Sim_Render_Record::surface_rgb() const {
  std::scoped_lock guard(lock);
  std::vector<uint8_t> rgb(size_t(surface_size.w) * surface_size.h * 3);
  for (size_t p = 0; p < rgb.size() / 3; ++p) std::memcpy(&rgb[p * 3], &surface_rgba[p * 4], 3);
  return rgb;
}

Size Sim_Render_Record::surface() const {
  std::scoped_lock guard(lock);
  return surface_size;
}

// Size and buffer change together under one lock, because the pixel loops index the buffer by this
// size. Earlier pixels are lost and every byte starts at 0.
void Sim_Render_Record::set_surface(Size size) {
  std::scoped_lock guard(lock);
  surface_size = size;
  surface_rgba.assign(size_t(size.w) * size.h * 4, 0);
}

Sim_Render_Backend::Sim_Render_Backend(std::shared_ptr<Sim_Render_Record> record)
    : record_(std::move(record)) {}

Sim_Render_Backend::~Sim_Render_Backend() {
  // Set before the lock is taken, so a waiter either sees it in its check or is already asleep
  // when the notification comes.
  record_->destroyed = true;
  std::scoped_lock guard(record_->lock);
  record_->changed.notify_all();
}

bool Sim_Render_Backend::open() {
  hold_while(*record_, record_->hold_open, record_->inside_open);
  // Counted after the hold and before the result, so attempts made to fail are included.
  ++record_->opens;
  return !record_->fail_open.load();
}

void Sim_Render_Backend::close() noexcept {
  std::scoped_lock guard(record_->lock);
  ++record_->closes;
  // Images do not survive a close and must be created again; the surface and the recorded frames
  // stay.
  record_->images.clear();
  record_->changed.notify_all();
}

std::string Sim_Render_Backend::error_text() const { return record_->error; }

bool Sim_Render_Backend::load_font(const std::string& path, int points) {
  std::scoped_lock guard(record_->lock);
  // Path and size are stored even when the load is made to fail, so a test can see what was tried.
  record_->loaded_font = path;
  record_->loaded_points = points;
  ++record_->fonts;
  return !record_->fail_font.load();
}

void Sim_Render_Backend::create_image(int id, int width, int height, Pixel_Order order) {
  // The one simulated failure reported by an exception instead of a return value; it leaves no
  // entry for the id.
  if (record_->fail_create.load()) throw std::runtime_error(record_->error);
  std::scoped_lock guard(record_->lock);
  Sim_Image& image = record_->images[id];
  image.width = width;
  image.height = height;
  image.order = order;
  // Creating an existing id blanks its pixels but keeps its upload count. A negative size gives an
  // empty buffer, which `draw_image` skips by its size check.
  image.pixels.assign(size_t(std::max(width, 0)) * std::max(height, 0) * 4, 0);
}

bool Sim_Render_Backend::has_image(int id) const {
  std::scoped_lock guard(record_->lock);
  return record_->images.count(id) != 0;
}

bool Sim_Render_Backend::upload_image(int id, const uint8_t* pixels, int width, int height) {
  if (record_->fail_upload.load()) return false;
  std::scoped_lock guard(record_->lock);
  const auto at = record_->images.find(id);
  if (at == record_->images.end() || !pixels) return false;
  Sim_Image& image = at->second;
  image.width = width;
  image.height = height;
  // Expects tightly packed rows of 4 bytes per pixel. The upload also replaces the image's size,
  // while the byte order stays as `create_image` set it.
  image.pixels.assign(pixels, pixels + size_t(width) * height * 4);
  ++image.uploads;
  return true;
}

bool Sim_Render_Backend::draw_image(int id, const Rect& dest, Blend blend) {
  if (record_->fail_draw.load()) return false;
  std::scoped_lock guard(record_->lock);
  const auto at = record_->images.find(id);
  if (at == record_->images.end()) return false;
  const Sim_Image& image = at->second;
  // Recorded before the size check, so an empty image or rectangle still shows up in the frame and
  // counts as success.
  record_->current.images.push_back({id, dest, blend});
  if (image.width <= 0 || image.height <= 0 || dest.w <= 0 || dest.h <= 0) return true;
  // Nearest-sample stretch into the surface, byte 0 red or blue as the image says.
  const Size s = record_->surface_size;
  // The loop is clipped to the surface, but the source row is taken from the unclipped rectangle,
  // so the scale holds at the edges: with `dest.y` -10, `dest.h` 40 and 20 image rows, surface row
  // 0 reads image row 5.
  for (int y = std::max(dest.y, 0); y < std::min(dest.y + dest.h, s.h); ++y) {
    const int sy = (y - dest.y) * image.height / dest.h;
    for (int x = std::max(dest.x, 0); x < std::min(dest.x + dest.w, s.w); ++x) {
      const int sx = (x - dest.x) * image.width / dest.w;
      const uint8_t* in = &image.pixels[(size_t(sy) * image.width + sx) * 4];
      uint8_t rgb[3] = {in[0], in[1], in[2]};
      // The surface is red first, so the swap is done on a local copy and the stored image keeps
      // its order.
      if (image.order == Pixel_Order::blue_first) std::swap(rgb[0], rgb[2]);
      uint8_t* out = &record_->surface_rgba[(size_t(y) * s.w + x) * 4];
      if (blend == Blend::none) {
        std::memcpy(out, rgb, 3);
        out[3] = 255;
      } else if (blend == Blend::alpha) {
        const int a = in[3];
        for (int c = 0; c < 3; ++c) out[c] = uint8_t((rgb[c] * a + out[c] * (255 - a)) / 255);
      } else {
        // Unlike `paint`, this adds the full colour without scaling by the image's alpha.
        for (int c = 0; c < 3; ++c) out[c] = uint8_t(std::min(255, rgb[c] + out[c]));
      }
    }
  }
  return true;
}

bool Sim_Render_Backend::clear(const Colour& colour) {
  if (record_->fail_clear.load()) return false;
  std::scoped_lock guard(record_->lock);
  ++record_->current.clears;
  std::vector<uint8_t>& surface = record_->surface_rgba;
  if (surface.empty()) return true;
  const uint8_t pixel[4] = {colour.red, colour.green, colour.blue, colour.alpha};
  // Seeds the first pixel for the copies below. With 20 bytes they add 4, 8 and then the last 4,
  // and source and target never overlap.
  std::memcpy(surface.data(), pixel, 4);
  // Doubling copies: quick even in an unoptimised build.
  for (size_t filled = 4; filled < surface.size(); filled *= 2)
    std::memcpy(surface.data() + filled, surface.data(), std::min(filled, surface.size() - filled));
  return true;
}

bool Sim_Render_Backend::draw_points(std::span<const Point> points, const Colour& colour,
                                     Blend blend) {
  if (record_->fail_draw.load()) return false;
  std::scoped_lock guard(record_->lock);
  record_->current.primitives.push_back(
      {Sim_Primitive::Kind::points, {points.begin(), points.end()}, colour, blend});
  // The conversion to int drops any fraction towards zero.
  for (const Point& p : points) paint(*record_, int(p.x), int(p.y), colour, blend);
  return true;
}

// Only recorded, never painted, and unlike `draw_points` the segments are recorded even when the
// call is made to fail.
bool Sim_Render_Backend::draw_segments(std::span<const Segment> segments, const Colour&) {
  std::scoped_lock guard(record_->lock);
  record_->current.segments.insert(record_->current.segments.end(), segments.begin(),
                                   segments.end());
  return !record_->fail_draw.load();
}

bool Sim_Render_Backend::draw_circles(std::span<const Circle> circles, const Colour&) {
  std::scoped_lock guard(record_->lock);
  record_->current.circles.insert(record_->current.circles.end(), circles.begin(), circles.end());
  return !record_->fail_draw.load();
}

bool Sim_Render_Backend::draw_strip(std::span<const Point> points, Strip kind, const Colour& colour,
                                    Blend blend) {
  if (record_->fail_draw.load()) return false;
  std::scoped_lock guard(record_->lock);
  record_->current.primitives.push_back(
      {kind == Strip::lines ? Sim_Primitive::Kind::lines : Sim_Primitive::Kind::triangles,
       {points.begin(), points.end()},
       colour,
       blend});
  // Triangle strips are recorded without touching the surface.
  if (kind != Strip::lines) return true;
  // Vertical and horizontal lines, both ends included.
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    // Diagonal pieces paint nothing. A corner shared by two pieces is painted twice, which shows
    // when blending: (0,0), (4,0), (4,3) paints (4,0) twice.
    const int x0 = int(points[i].x), y0 = int(points[i].y);
    const int x1 = int(points[i + 1].x), y1 = int(points[i + 1].y);
    if (x0 == x1)
      for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y)
        paint(*record_, x0, y, colour, blend);
    else if (y0 == y1)
      for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x)
        paint(*record_, x, y0, colour, blend);
  }
  return true;
}

bool Sim_Render_Backend::draw_text(std::string_view text, int x, int y, const Text_Style& style) {
  // A font failure makes text fail as well. Successful text is only recorded and leaves no pixels.
  if (record_->fail_text.load() || record_->fail_font.load()) return false;
  std::scoped_lock guard(record_->lock);
  record_->current.texts.push_back({std::string(text), x, y, style});
  return true;
}

void Sim_Render_Backend::set_view(const Rect& viewport, float, float) {
  std::scoped_lock guard(record_->lock);
  // This log runs across frames and is not reset by `present`.
  record_->view_log.push_back(viewport);
}

void Sim_Render_Backend::translate(float dx, float dy) {
  std::scoped_lock guard(record_->lock);
  // Recorded only; later drawing is not shifted by it.
  record_->current.translations.push_back({dx, dy});
}

void Sim_Render_Backend::resize_surface(int width, int height) {
  std::scoped_lock guard(record_->lock);
  // Logs the request without changing the surface, which takes a new size through `set_surface`.
  record_->resize_log.push_back({width, height});
}

Size Sim_Render_Backend::surface_size() const {
  std::scoped_lock guard(record_->lock);
  return record_->surface_size;
}

bool Sim_Render_Backend::present() {
  // Must come before the lock, or the test could not inspect the record while the present is held.
  hold_while(*record_, record_->hold_present, record_->inside_present);
  std::scoped_lock guard(record_->lock);
  Sim_Frame frame = std::move(record_->current);
  // A moved-from frame has no guaranteed content, so it is reset explicitly. The surface is not
  // cleared, so its pixels carry over into the next frame.
  record_->current = {};
  frame.surface = record_->surface_size;
  // Optional because each kept frame costs three bytes per surface pixel.
  if (record_->keep_surfaces.load()) {
    frame.surface_rgb.resize(size_t(frame.surface.w) * frame.surface.h * 3);
    for (size_t p = 0; p < frame.surface_rgb.size() / 3; ++p)
      std::memcpy(&frame.surface_rgb[p * 3], &record_->surface_rgba[p * 4], 3);
  }
  // The frame is stored and counted under one lock, so whoever wakes from `wait_presents` finds it
  // in `presented`. This holds for a present made to fail too.
  record_->presented.push_back(std::move(frame));
  ++record_->presents;
  record_->changed.notify_all();
  return !record_->fail_present.load();
}

bool Sim_Render_Backend::read_back(const Rect& area, uint8_t* rgb) {
  if (record_->fail_read.load()) return false;
  std::scoped_lock guard(record_->lock);
  ++record_->read_backs;
  const Sim_Frame& drawing = record_->current;
  // Notes reads made while drawing is still unpresented; segments, circles and texts alone do not
  // count.
  if (!drawing.primitives.empty() || !drawing.images.empty() || drawing.clears > 0)
    ++record_->read_backs_before_present;
  const Size s = record_->surface_size;
  for (int y = 0; y < area.h; ++y)
    for (int x = 0; x < area.w; ++x) {
      const int sx = area.x + x, sy = area.y + y;
      // `rgb` must hold `area.w * area.h * 3` bytes. Parts of the area outside the surface come
      // back black, so every pixel is written.
      uint8_t* out = rgb + (size_t(y) * area.w + x) * 3;
      if (sx < 0 || sy < 0 || sx >= s.w || sy >= s.h) {
        out[0] = out[1] = out[2] = 0;
        continue;
      }
      std::memcpy(out, &record_->surface_rgba[(size_t(sy) * s.w + sx) * 4], 3);
    }
  return true;
}

// The caller keeps the record, so it can still be examined after the backend has been handed on
// and destroyed.
std::pair<std::shared_ptr<Sim_Render_Record>, std::unique_ptr<Sim_Render_Backend>>
make_sim_backend() {
  auto record = std::make_shared<Sim_Render_Record>();
  auto backend = std::make_unique<Sim_Render_Backend>(record);
  return {record, std::move(backend)};
}
