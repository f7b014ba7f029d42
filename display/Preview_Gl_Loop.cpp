// The display thread's work on the hardware-rendering path: the frame as a texture on a quad
// of the view size, the markers blended over it, the message in yellow, the reticle in
// lines, mouse panning as a translation of what is drawn next.

#include <stdexcept>

#include "app/Capture_State.h"
#include "app/Log_Line.h"
#include "display/Preview_Core.h"
#include "engine/Frame_Integration.h"

namespace Orvix {

namespace {
// Shared by the log line and the exception, so both carry the same text.
constexpr char context_failure[] =
    "DISPLAY: Unable to set the current GL context for the main preview display";
}

// Opens the context first, because each later step works through the backend, and throws when that
// fails. The view covers the whole canvas while its logical extent is the display image, so the
// picture is stretched to the canvas until set_gl_view runs. view_width_ and view_height_ hold
// that logical extent, in which the frame, the markers and the reticle are laid out.
void Preview_Core::init_open_gl() {
  if (!backend_->open()) {
    log_line(context_failure, 31);
    throw std::runtime_error(context_failure);
  }
  const Pixel_Format_Choice choice = choose_format();
  const Size canvas = backend_->surface_size();
  backend_->set_view({0, 0, canvas.w, canvas.h}, display_width_, display_height_);
  backend_->create_image(frame_image, display_width_, display_height_, choice.order);
  load_overlay_font(18);
  if (!text_disabled_.load()) {
    show_message("Initialising, please wait...", 2, -1);
    draw_message();
  }
  log_line("[PREVIEW] OpenGL Initialised", 33);
  view_width_ = display_width_;
  view_height_ = display_height_;
}

// One pass of the display thread: settle a format change, convert a waiting frame, upload under
// frame_lock_, then draw from back to front and swap. Returns true only when the markers turn out
// to be switched off midway; such a pass ends without message, reticle or swap. The caller owns
// swap_failures, which must survive from pass to pass.
bool Preview_Core::open_gl_iteration(int& swap_failures) {
  if (colour_mode_change_.load()) {
    // The texture takes the image in the new byte order from the next upload on.
    const Pixel_Format_Choice choice = choose_format();
    try {
      backend_->create_image(frame_image, display_width_, display_height_, choice.order);
    } catch (const std::runtime_error& e) {
      log_line(std::string("[PREVIEW] Unable to change the texture format: ") + e.what(), 31);
    }
    // Both flags are set whether or not the new texture could be made, so a failure is logged once
    // and not retried on each pass.
    marker_texture_resize_ = true;
    colour_mode_change_ = false;
  }
  // The acquire load keeps the reads of the frame data from moving ahead of the flag test.
  if (new_frame_.load(std::memory_order_acquire)) process_pending_frame(false);
  if (state_->preview_refresh.load()) {
    process_pending_frame(true);
    state_->preview_refresh = false;
  }

  {
    std::unique_lock frame(frame_lock_);
    const int dw = display_width_, dh = display_height_;
    if (state_->integrating.load()) {
      // The slot may be absent or hold null. Then nothing is uploaded and the quad below shows the
      // texture's last image, as it also does while an integration is still counting.
      Frame_Integration* integration = frame_integration_ ? frame_integration_->load() : nullptr;
      if (integration && integration->is_complete()) {
        // Uploaded under the integration's lock: a release may not free the image meanwhile.
        integration->use_display([&](const uint8_t* image) {
          return backend_->upload_image(frame_image, image, frame_width_, frame_height_);
        });
      } else if (integration) {
        show_integration_progress(integration->get_count());
      }
    } else {
      // Looked at only outside integration, so a resize requested during one stays pending until
      // it ends.
      if (frame_texture_resize_.load()) {
        backend_->create_image(frame_image, dw, dh, pixel_order_.load());
        frame_texture_resize_ = false;
      }
      backend_->upload_image(frame_image, display_image_.data(), dw, dh);
    }
  }

  // Comes after the locked block because it takes frame_lock_ itself, and before the view
  // rectangle is built so that this pass already draws at the new size.
  if (state_->display_size_changed.load()) apply_display_scale_gl();

  const Rect view{0, 0, view_width_, view_height_};
  backend_->clear({0, 0, 0, 0});
  backend_->draw_image(frame_image, view, Blend::none);
  backend_->finish();

  if (state_->show_saturation.load() != 0) {
    if (!marker_texture_ready_) create_marker_texture_gl();
    if (refresh_markers_if_requested()) return true;
    std::scoped_lock markers(marker_lock_);
    // Unmarked pixels are four zero bytes, so alpha blending leaves the frame visible there.
    // marker_texture_ready_ is still false when the creation above failed.
    if (marker_image_ && marker_texture_ready_) {
      const int dw = display_width_, dh = display_height_;
      if (marker_texture_resize_.load()) {
        backend_->create_image(marker_image, dw, dh, pixel_order_.load());
        marker_texture_resize_ = false;
      }
      backend_->upload_image(marker_image, marker_image_.get(), dw, dh);
      backend_->draw_image(marker_image, view, Blend::alpha);
      backend_->finish();
    }
  }

  if (message_pending_.load()) draw_message();
  if (state_->show_reticle.load()) draw_reticle(view_width_, view_height_);
  if (state_->gl_pan_changed.load()) {
    // Adds to the translation so far; the next change of view starts again from none.
    backend_->translate(state_->gl_pan_x.load(), state_->gl_pan_y.load());
    state_->gl_pan_changed = false;
  }
  if (!backend_->present()) count_swap_failure(swap_failures);
  return false;
}

// A failure is not passed on: it switches show_saturation off, which keeps the next passes from
// trying again until someone turns the markers back on.
void Preview_Core::create_marker_texture_gl() {
  try {
    backend_->create_image(marker_image, display_width_, display_height_, pixel_order_.load());
    marker_texture_ready_ = true;
  } catch (const std::runtime_error& e) {
    state_->show_saturation = 0;
    log_line(std::string("[PREVIEW] Unable to setup the saturation markers: ") + e.what(), 31);
  }
}

void Preview_Core::apply_display_scale_gl() {
  {
    std::scoped_lock frame(frame_lock_);
    const Size scaled = scaled_frame_size();
    set_gl_view(scaled.w, scaled.h);
  }
  state_->display_size_changed = false;
}

// Rectangle and logical extent are equal here, so one logical unit is one canvas pixel.
// apply_display_scale_gl calls this with frame_lock_ held.
void Preview_Core::set_gl_view(int width, int height) {
  const Size canvas = backend_->surface_size();
  // One side too long is enough: a 1000 x 500 image on an 800 x 600 canvas counts as larger.
  state_->gl_image_larger = canvas.w < width || canvas.h < height;
  // Anchored at the top left of the canvas.
  backend_->set_view({0, 0, width, height}, float(width), float(height));
  view_width_ = width;
  view_height_ = height;
}

// Failures 1 to 99 are logged with their number, the 100th gives the closing line, and later ones
// return at once, so the log cannot flood. A good swap does not reset the count, so it is a total
// and not a run of consecutive failures.
void Preview_Core::count_swap_failure(int& count) {
  if (count >= 100) return;
  ++count;
  if (count == 100)
    log_line("[PREVIEW] Swap buffer problem, no further errors will be flagged", 31);
  else
    log_line(
        "[PREVIEW] Critical, unable to swap GL buffers: error count = " + std::to_string(count),
        31);
}

}  // namespace Orvix
