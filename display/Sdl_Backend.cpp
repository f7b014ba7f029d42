// Render_Backend over SDL's software renderer on a window made from a native X11 window,
// with SDL2_ttf text and SDL2_gfx anti-aliased lines and circles.

#include <SDL.h>
#include <SDL2_gfxPrimitives.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <vector>

#include "display/Render_Backends.h"

namespace Orvix {

namespace {

SDL_BlendMode sdl_blend(Blend blend) {
  switch (blend) {
    case Blend::alpha:
      return SDL_BLENDMODE_BLEND;
    case Blend::add:
      return SDL_BLENDMODE_ADD;
    // Values other than alpha and add, none included, overwrite the target without blending.
    default:
      return SDL_BLENDMODE_NONE;
  }
}

Sint16 coordinate(float v) { return static_cast<Sint16>(std::clamp(v, -32768.0f, 32767.0f)); }

// Holds the SDL objects of one drawing session. open() binds a software renderer to the window,
// the image, font and text calls add resources that depend on it, and close() drops them all but
// the window, so open() can follow again. Drawing calls turn SDL's zero for success into true;
// after a false, error_text() gives the reason.
class Sdl_Backend final : public Render_Backend {
 public:
  Sdl_Backend(SDL_Window** window_slot, unsigned long native_window)
      : slot_(window_slot ? window_slot : &own_window_), native_window_(native_window) {}
  ~Sdl_Backend() override {
    close();
    // Only a window of our own goes; the owner's slot keeps its window. A window made from
    // a native window leaves that window alone when destroyed.
    if (own_window_) SDL_DestroyWindow(own_window_);
  }

  bool open() override {
    // A reference into the slot, so a newly made window is stored there for its owner, and a later
    // open() finds it and makes only a new renderer.
    SDL_Window*& window = *slot_;
    if (!window) {
      window = SDL_CreateWindowFrom(reinterpret_cast<const void*>(native_window_));
      if (!window) return false;
    }
    // Before any texture exists, so that every texture scales smoothly.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) return false;
    SDL_RendererInfo info;
    name_ = SDL_GetRendererInfo(renderer_, &info) == 0 && info.name ? info.name : "software";
    return true;
  }

  void close() noexcept override {
    // Textures go before the renderer, because SDL_DestroyRenderer frees the textures still
    // attached to it and a later SDL_DestroyTexture would touch freed memory. Each handle is
    // nulled once released, so a second close(), such as the one from the destructor, does
    // nothing.
    if (text_texture_) SDL_DestroyTexture(text_texture_);
    text_texture_ = nullptr;
    cached_text_.clear();
    for (auto& image : images_) {
      if (image.texture) SDL_DestroyTexture(image.texture);
      image = {};
    }
    // The font must be closed while SDL_ttf is still initialised, so TTF_Quit comes after it.
    if (font_) TTF_CloseFont(font_);
    font_ = nullptr;
    if (ttf_started_) TTF_Quit();
    ttf_started_ = false;
    if (renderer_) SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
  }

  std::string name() const override { return name_; }
  std::string error_text() const override { return SDL_GetError(); }

  bool load_font(const std::string& path, int points) override {
    if (!ttf_started_) {
      if (TTF_Init() != 0) return false;
      ttf_started_ = true;
    }
    // The old font goes first, so a failed load leaves no font and draw_text() returns false until
    // another load succeeds.
    if (font_) TTF_CloseFont(font_);
    font_ = TTF_OpenFont(path.c_str(), points);
    return font_ != nullptr;
  }

  void create_image(int id, int width, int height, Pixel_Order order) override {
    Image* image = find(id);
    if (!image) throw std::runtime_error("Invalid image");
    // The entry is emptied before the new texture is made: if creation fails, has_image() reports
    // false instead of the entry pointing at a destroyed texture. Size and order are recorded only
    // after success.
    if (image->texture) SDL_DestroyTexture(image->texture);
    *image = {};
    // SDL names these formats by the bits of a 32-bit value from the top down, so on a
    // little-endian machine ABGR8888 has red in byte 0 and ARGB8888 has blue there.
    image->texture = SDL_CreateTexture(
        renderer_,
        order == Pixel_Order::red_first ? SDL_PIXELFORMAT_ABGR8888 : SDL_PIXELFORMAT_ARGB8888,
        SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!image->texture) throw std::runtime_error(SDL_GetError());
    image->width = width;
    image->height = height;
    image->order = order;
  }

  bool has_image(int id) const override {
    const Image* image = find(id);
    return image && image->texture;
  }

  bool upload_image(int id, const uint8_t* pixels, int width, int height) override {
    Image* image = find(id);
    if (!image || !image->texture || !pixels) return missing();
    if (image->width != width || image->height != height) {
      try {
        // The order is passed by value, so it survives create_image() resetting the entry it came
        // from. The entry keeps its address, so `image` then leads to the new texture.
        create_image(id, width, height, image->order);
      } catch (const std::runtime_error&) {
        return false;
      }
    }
    return SDL_UpdateTexture(image->texture, nullptr, pixels, width * 4) == 0;
  }

  bool draw_image(int id, const Rect& dest, Blend blend) override {
    Image* image = find(id);
    if (!image || !image->texture) return missing();
    const SDL_Rect to{dest.x, dest.y, dest.w, dest.h};
    return SDL_SetTextureBlendMode(image->texture, sdl_blend(blend)) == 0 &&
           SDL_RenderCopy(renderer_, image->texture, nullptr, &to) == 0;
  }

  bool clear(const Colour& c) override {
    return SDL_SetRenderDrawColor(renderer_, c.red, c.green, c.blue, c.alpha) == 0 &&
           SDL_RenderClear(renderer_) == 0;
  }

  bool draw_points(std::span<const Point> points, const Colour& c, Blend blend) override {
    to_sdl(points);
    return set_colour(c, blend) &&
           SDL_RenderDrawPointsF(renderer_, scratch_.data(), int(scratch_.size())) == 0;
  }

  bool draw_segments(std::span<const Segment> segments, const Colour& c) override {
    bool ok = true;
    // The call stands before `ok` in the condition, so a failed line does not stop the rest from
    // being drawn, yet the result stays false.
    for (const Segment& s : segments)
      ok = aalineRGBA(renderer_, coordinate(s.from.x), coordinate(s.from.y), coordinate(s.to.x),
                      coordinate(s.to.y), c.red, c.green, c.blue, c.alpha) == 0 &&
           ok;
    return ok;
  }

  bool draw_circles(std::span<const Circle> circles, const Colour& c) override {
    bool ok = true;
    for (const Circle& circle : circles)
      ok = aacircleRGBA(renderer_, coordinate(circle.centre.x), coordinate(circle.centre.y),
                        coordinate(circle.radius), c.red, c.green, c.blue, c.alpha) == 0 &&
           ok;
    return ok;
  }

  bool draw_strip(std::span<const Point> points, Strip kind, const Colour& c,
                  Blend blend) override {
    // Both kinds need this: SDL_RenderGeometry without a texture takes its blend mode from the
    // renderer, while its colours come from the vertices.
    if (!set_colour(c, blend)) return false;
    if (kind == Strip::lines) {
      to_sdl(points);
      return SDL_RenderDrawLinesF(renderer_, scratch_.data(), int(scratch_.size())) == 0;
    }
    vertices_.clear();
    const SDL_Color colour{c.red, c.green, c.blue, c.alpha};
    for (const Point& p : points) vertices_.push_back({{p.x, p.y}, colour, {0, 0}});
    indices_.clear();
    // Each point from the third on closes a triangle with the two before it: 5 points give
    // (0,1,2), (1,2,3) and (2,3,4), so 9 indices. Fewer than three points give none, which counts
    // as success with nothing drawn.
    for (int i = 0; i + 2 < int(points.size()); ++i)
      indices_.insert(indices_.end(), {i, i + 1, i + 2});
    if (indices_.empty()) return true;
    return SDL_RenderGeometry(renderer_, nullptr, vertices_.data(), int(vertices_.size()),
                              indices_.data(), int(indices_.size())) == 0;
  }

  bool draw_text(std::string_view text, int x, int y, const Text_Style& style) override {
    if (!font_) {
      SDL_SetError("No font");
      return false;
    }
    // The texture of the last text is kept: a message stays up for many frames.
    if (!text_texture_ || text != cached_text_ || !(style.colour == cached_style_.colour) ||
        !(style.background == cached_style_.background) || style.boxed != cached_style_.boxed) {
      if (text_texture_) SDL_DestroyTexture(text_texture_);
      text_texture_ = nullptr;
      // The view need not end in a zero byte but SDL_ttf needs a C string, so this copy serves
      // both as the cache key and as the text rendered.
      cached_text_.assign(text.data(), text.size());
      cached_style_ = style;
      const SDL_Color fg{style.colour.red, style.colour.green, style.colour.blue,
                         style.colour.alpha};
      const SDL_Color bg{style.background.red, style.background.green, style.background.blue,
                         style.background.alpha};
      SDL_Surface* surface = style.boxed
                                 ? TTF_RenderUTF8_Shaded(font_, cached_text_.c_str(), fg, bg)
                                 : TTF_RenderUTF8_Blended(font_, cached_text_.c_str(), fg);
      if (!surface) return false;
      text_texture_ = SDL_CreateTextureFromSurface(renderer_, surface);
      SDL_FreeSurface(surface);
      if (!text_texture_) return false;
      if (SDL_QueryTexture(text_texture_, nullptr, nullptr, &text_width_, &text_height_) != 0)
        return false;
    }
    const SDL_Rect to{x, y, text_width_, text_height_};
    return SDL_RenderCopy(renderer_, text_texture_, nullptr, &to) == 0;
  }

  void set_view(const Rect& viewport, float logical_width, float logical_height) override {
    const SDL_Rect area{viewport.x, viewport.y, viewport.w, viewport.h};
    SDL_RenderSetViewport(renderer_, &area);
    // A logical size of zero or less leaves the scale in force unchanged and avoids a division by
    // zero.
    if (logical_width > 0 && logical_height > 0)
      SDL_RenderSetScale(renderer_, float(viewport.w) / logical_width,
                         float(viewport.h) / logical_height);
  }

  void translate(float, float) override {}

  void resize_surface(int width, int height) override {
    if (*slot_) SDL_SetWindowSize(*slot_, width, height);
  }

  Size surface_size() const override {
    Size size;
    if (renderer_) SDL_GetRendererOutputSize(renderer_, &size.w, &size.h);
    return size;
  }

  void finish() override {}

  bool present() override {
    if (!renderer_) return missing();
    // SDL_RenderPresent returns nothing, so true means only that there was a renderer to present.
    SDL_RenderPresent(renderer_);
    return true;
  }

  bool read_back(const Rect& area, uint8_t* rgb) override {
    const SDL_Rect from{area.x, area.y, area.w, area.h};
    // Rows are packed without padding: an area 100 wide and 50 high takes 300 bytes a row and
    // 15000 in `rgb`.
    return SDL_RenderReadPixels(renderer_, &from, SDL_PIXELFORMAT_RGB24, rgb, area.w * 3) == 0;
  }

 private:
  struct Image {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
    Pixel_Order order = Pixel_Order::red_first;
  };

  Image* find(int id) { return id >= 0 && id < int(images_.size()) ? &images_[id] : nullptr; }
  const Image* find(int id) const {
    return id >= 0 && id < int(images_.size()) ? &images_[id] : nullptr;
  }
  static bool missing() {
    // Sets SDL's own error text, so that error_text() explains a refusal that never reached SDL.
    SDL_SetError("Invalid texture");
    return false;
  }
  bool set_colour(const Colour& c, Blend blend) {
    return SDL_SetRenderDrawBlendMode(renderer_, sdl_blend(blend)) == 0 &&
           SDL_SetRenderDrawColor(renderer_, c.red, c.green, c.blue, c.alpha) == 0;
  }
  void to_sdl(std::span<const Point> points) {
    scratch_.clear();
    for (const Point& p : points) scratch_.push_back({p.x, p.y});
  }

  // Never null: it points at own_window_ when the caller gave no slot, and only then can
  // own_window_ be set.
  SDL_Window** slot_;
  SDL_Window* own_window_ = nullptr;
  unsigned long native_window_;
  SDL_Renderer* renderer_ = nullptr;
  std::array<Image, 8> images_{};
  TTF_Font* font_ = nullptr;
  bool ttf_started_ = false;
  std::string name_;
  SDL_Texture* text_texture_ = nullptr;
  std::string cached_text_;
  Text_Style cached_style_;
  int text_width_ = 0, text_height_ = 0;
  std::vector<SDL_FPoint> scratch_;
  std::vector<SDL_Vertex> vertices_;
  std::vector<int> indices_;
};

}  // namespace

std::unique_ptr<Render_Backend> make_sdl_backend(SDL_Window** window_slot,
                                                 unsigned long native_window) {
  return std::make_unique<Sdl_Backend>(window_slot, native_window);
}

}  // namespace Orvix
