// Render_Backend over the fixed-function OpenGL pipeline on a toolkit GL canvas, with an
// FTGL pixmap font for text.

#include <FTGL/ftgl.h>
#include <GL/gl.h>
#include <GL/glx.h>
#include <wx/glcanvas.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "app/Text_Routines.h"
#include "display/Render_Backends.h"

namespace Orvix {

namespace {

GLenum gl_format(Pixel_Order order) { return order == Pixel_Order::red_first ? GL_RGBA : GL_BGRA; }

// Both mixing modes leave blending on, so draw_image and draw_vertices switch it off after their
// draw. The alpha mode gives a source of alpha 51 a weight of 20% and the background 80%.
void set_blend(Blend blend) {
  if (blend == Blend::none) {
    glDisable(GL_BLEND);
    return;
  }
  glEnable(GL_BLEND);
  if (blend == Blend::add)
    glBlendFunc(GL_ONE, GL_ONE);
  else
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// The calls have an order: construction makes the context, open binds it to the drawing thread,
// and the GL work up to close has to stay on that thread, since a context is current per thread. A
// texture name of 0 marks an empty image slot. Draws end with blending and texturing off and the
// current colour white.
class Gl_Backend final : public Render_Backend {
 public:
  explicit Gl_Backend(wxGLCanvas* canvas) : canvas_(canvas) {
    if (!canvas_) throw std::runtime_error("Unable to create the OpenGL context: no canvas");
    context_ = std::make_unique<wxGLContext>(canvas_);
    if (!context_->IsOK())
      throw std::runtime_error("Unable to create the OpenGL context for the preview canvas");
  }
  // The drawing thread has closed by now; the context goes with the back end, on the
  // thread that made it.
  ~Gl_Backend() override = default;

  bool open() override {
    if (!context_->SetCurrent(*canvas_)) {
      error_ = "Unable to make the OpenGL context current";
      return false;
    }
    current_ = true;
    glDisable(GL_DEPTH_TEST);
    // Uploads have 4 bytes a pixel, so a row meets this alignment at any width without padding: 3
    // pixels are 12 bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return true;
  }

  // Has to run on the drawing thread while the context is still current, because deleting textures
  // needs it. A second call finds current_ false and returns.
  void close() noexcept override {
    if (!current_) return;
    font_.reset();
    for (auto& image : images_) {
      if (image.texture) glDeleteTextures(1, &image.texture);
      image = {};
    }
    // Released from this thread, so that a later drawing thread can make it current.
    glXMakeCurrent(glXGetCurrentDisplay(), None, nullptr);
    current_ = false;
  }

  std::string name() const override {
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return renderer ? renderer : "OpenGL";
  }
  std::string error_text() const override { return error_; }

  bool load_font(const std::string& path, int points) override {
    // Cleared so that errno_text does not report an older failure.
    errno = 0;
    // The previous font is gone from here on, even if the new one fails to load; draw_text then
    // answers "No font".
    font_ = std::make_unique<FTPixmapFont>(path.c_str());
    if (font_->Error()) {
      error_ = errno_text();
      font_.reset();
      return false;
    }
    // At 72 dots an inch one point is one pixel, so 12 points give a 12-pixel face.
    font_->FaceSize(unsigned(points), 72);
    return true;
  }

  // A second call for a used slot keeps the texture name and gives it new storage. A number
  // outside the slots throws.
  void create_image(int id, int width, int height, Pixel_Order order) override {
    Image* image = find(id);
    if (!image) throw std::runtime_error("Invalid image");
    if (!image->texture) glGenTextures(1, &image->texture);
    glBindTexture(GL_TEXTURE_2D, image->texture);
    // The default minifying filter expects mipmaps; with none uploaded the texture would be
    // incomplete and not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, gl_format(order), GL_UNSIGNED_BYTE,
                 nullptr);
    if (const GLenum code = glGetError(); code != GL_NO_ERROR) {
      error_ = "OpenGL error " + std::to_string(code) + " while creating a texture";
      throw std::runtime_error(error_);
    }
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
    if (!image || !image->texture || !pixels) {
      error_ = "Invalid texture";
      return false;
    }
    glBindTexture(GL_TEXTURE_2D, image->texture);
    // A new size needs new storage; at an unchanged size the pixels overwrite the existing
    // storage, which spares an allocation per upload. The byte order stays the one given to
    // create_image.
    if (image->width != width || image->height != height) {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, gl_format(image->order),
                   GL_UNSIGNED_BYTE, pixels);
      image->width = width;
      image->height = height;
    } else {
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, gl_format(image->order),
                      GL_UNSIGNED_BYTE, pixels);
    }
    return true;
  }

  bool draw_image(int id, const Rect& dest, Blend blend) override {
    Image* image = find(id);
    if (!image || !image->texture) {
      error_ = "Invalid texture";
      return false;
    }
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, image->texture);
    set_blend(blend);
    // The default texture environment multiplies texels by the current colour, so anything but
    // white would tint the image.
    glColor4ub(255, 255, 255, 255);
    const float x0 = float(dest.x), y0 = float(dest.y);
    const float x1 = x0 + float(dest.w), y1 = y0 + float(dest.h);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(x0, y0);
    glTexCoord2f(0, 1);
    glVertex2f(x0, y1);
    glTexCoord2f(1, 1);
    glVertex2f(x1, y1);
    glTexCoord2f(1, 0);
    glVertex2f(x1, y0);
    glEnd();
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    return true;
  }

  bool clear(const Colour& c) override {
    glClearColor(c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, c.alpha / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    return true;
  }

  bool draw_points(std::span<const Point> points, const Colour& c, Blend blend) override {
    draw_vertices(GL_POINTS, points, c, blend);
    return true;
  }

  bool draw_segments(std::span<const Segment> segments, const Colour& c) override {
    // No set_blend here: the lines count on blending being off, so the colour's alpha has no
    // effect on screen.
    glColor4ub(c.red, c.green, c.blue, c.alpha);
    glBegin(GL_LINES);
    for (const Segment& s : segments) {
      glVertex2f(s.from.x, s.from.y);
      glVertex2f(s.to.x, s.to.y);
    }
    glEnd();
    glColor3ub(255, 255, 255);
    return true;
  }

  bool draw_circles(std::span<const Circle> circles, const Colour& c) override {
    glColor4ub(c.red, c.green, c.blue, c.alpha);
    for (const Circle& circle : circles) {
      glBegin(GL_LINE_LOOP);
      // Steps of 3.6 degrees; point 100 falls back on point 0, and point 25 lies at centre.y +
      // radius, which is below the centre as y points down.
      for (int i = 0; i <= 100; ++i) {
        const float angle = float(i) * 6.28318f / 100.0f;
        glVertex2f(circle.centre.x + circle.radius * std::cos(angle),
                   circle.centre.y + circle.radius * std::sin(angle));
      }
      glEnd();
    }
    glColor3ub(255, 255, 255);
    return true;
  }

  bool draw_strip(std::span<const Point> points, Strip kind, const Colour& c,
                  Blend blend) override {
    draw_vertices(kind == Strip::lines ? GL_LINE_STRIP : GL_TRIANGLE_STRIP, points, c, blend);
    return true;
  }

  bool draw_text(std::string_view text, int x, int y, const Text_Style& style) override {
    if (!font_) {
      error_ = "No font";
      return false;
    }
    // Render needs a terminated string, which a string_view does not promise.
    text_.assign(text.data(), text.size());
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();  // the text does not pan with the image
    // Set before Render, because FTGL's pixmap font colours the glyphs with the current GL colour.
    glColor4ub(style.colour.red, style.colour.green, style.colour.blue, style.colour.alpha);
    glRasterPos2i(x, y);
    font_->Render(text_.c_str());
    glPopMatrix();
    glColor3f(1, 1, 1);
    return true;
  }

  // With a surface 600 high, a viewport at y 0 and 500 high starts at OpenGL row 600 - 0 - 500 =
  // 100. The reset of the model view at the end drops earlier translate calls, so a pan has to
  // follow set_view.
  void set_view(const Rect& viewport, float logical_width, float logical_height) override {
    const Size surface = surface_size();
    // OpenGL counts viewport rows from the bottom.
    glViewport(viewport.x, surface.h - viewport.y - viewport.h, viewport.w, viewport.h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom and top are swapped so that y grows downwards; 400 logical units across an 800-pixel
    // viewport make 2 pixels a unit.
    glOrtho(0, logical_width, logical_height, 0, 0, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }

  void translate(float dx, float dy) override {
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(dx, dy, 0);
  }

  void resize_surface(int, int) override {}

  // Asked of the X server for the current drawable, so the toolkit is not touched here.
  Size surface_size() const override {
    Display* display = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    if (!display || !drawable) return {};
    Window root;
    int x, y;
    unsigned width = 0, height = 0, border, depth;
    if (!XGetGeometry(display, drawable, &root, &x, &y, &width, &height, &border, &depth))
      return {};
    return {int(width), int(height)};
  }

  void finish() override { glFinish(); }

  bool present() override {
    // The back buffer is undefined after the swap, so read_back of a frame belongs before present.
    if (!canvas_->SwapBuffers()) {
      error_ = "Unable to swap the OpenGL buffers";
      return false;
    }
    return true;
  }

  // The area counts from the top left in surface pixels; rgb must hold w * h * 3 bytes and is
  // untouched on failure.
  bool read_back(const Rect& area, uint8_t* rgb) override {
    if (area.w <= 0 || area.h <= 0) return false;
    const Size surface = surface_size();
    const size_t row = size_t(area.w) * 3;
    read_rows_.resize(row * size_t(area.h));
    glReadBuffer(GL_BACK);
    // Rows are packed without padding: 5 pixels take 15 bytes, where the default alignment of 4
    // would write 16 and pass the end of read_rows_.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(area.x, surface.h - area.y - area.h, area.w, area.h, GL_RGB, GL_UNSIGNED_BYTE,
                 read_rows_.data());
    if (glGetError() != GL_NO_ERROR) {
      error_ = "Unable to read the OpenGL buffer";
      return false;
    }
    // OpenGL rows start at the bottom.
    for (int r = 0; r < area.h; ++r)
      std::memcpy(rgb + size_t(r) * row, read_rows_.data() + size_t(area.h - 1 - r) * row, row);
    return true;
  }

 private:
  struct Image {
    GLuint texture = 0;
    int width = 0, height = 0;
    Pixel_Order order = Pixel_Order::red_first;
  };

  Image* find(int id) { return id >= 0 && id < int(images_.size()) ? &images_[id] : nullptr; }
  const Image* find(int id) const {
    return id >= 0 && id < int(images_.size()) ? &images_[id] : nullptr;
  }
  static void draw_vertices(GLenum mode, std::span<const Point> points, const Colour& c,
                            Blend blend) {
    set_blend(blend);
    glColor4ub(c.red, c.green, c.blue, c.alpha);
    glBegin(mode);
    for (const Point& p : points) glVertex2f(p.x, p.y);
    glEnd();
    glDisable(GL_BLEND);
    glColor3ub(255, 255, 255);
  }

  // Not owned; has to outlive the back end.
  wxGLCanvas* canvas_;
  std::unique_ptr<wxGLContext> context_;
  bool current_ = false;
  std::array<Image, 8> images_{};
  std::unique_ptr<FTPixmapFont> font_;
  std::string error_;
  std::string text_;
  std::vector<uint8_t> read_rows_;
};

}  // namespace

std::unique_ptr<Render_Backend> make_gl_backend(wxGLCanvas* canvas) {
  return std::make_unique<Gl_Backend>(canvas);
}

}  // namespace Orvix
