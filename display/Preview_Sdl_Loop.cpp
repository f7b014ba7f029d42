// The display thread's work on the software-rendering path: the frame and the marker image
// as streaming images copied into the destination rectangle of the native window, the
// message on a black box and an anti-aliased reticle.

#include <stdexcept>

#include "app/Capture_State.h"
#include "app/Log_Line.h"
#include "display/Preview_Core.h"
#include "engine/Frame_Integration.h"

namespace Orvix {

// A failed open or image creation leaves by exception. The format is chosen before the frame image
// because the image is created in that byte order. dest_rect_ starts at the unscaled display size
// and is replaced when a scale is applied.
void Preview_Core::init_sdl() {
  if (!backend_->open()) throw std::runtime_error(backend_->error_text());
  const Pixel_Format_Choice choice = choose_format();
  backend_->create_image(frame_image, display_width_, display_height_, choice.order);
  load_overlay_font(16);
  dest_rect_ = {0, 0, display_width_, display_height_};
  log_line("[PREVIEW] Renderer: " + backend_->name(), 37);
  show_message("Initialising, please wait...", 2, -1);
}

// One pass of the display thread: format change, new frame, resize and refresh come first, then
// frame and markers are drawn under frame_lock_, then message and reticle on top. Returns true
// only when refresh_markers_if_requested finds the markers switched off, and that pass presents
// nothing.
bool Preview_Core::sdl_iteration() {
  if (colour_mode_change_.load()) {
    change_texture_format();
    colour_mode_change_ = false;
  }
  if (new_frame_.load(std::memory_order_acquire)) process_pending_frame(false);
  // Done before frame_lock_ is taken below, since recreate_frame_texture locks it itself. The flag
  // is cleared after a failure too, so a failing resize is not repeated on each pass.
  if (frame_texture_resize_.load()) {
    try {
      recreate_frame_texture();
    } catch (const std::runtime_error& e) {
      log_line(std::string("[PREVIEW] Unable to resize SDL: ") + e.what(), 31);
    }
    frame_texture_resize_ = false;
  }
  if (state_->preview_refresh.load()) {
    process_pending_frame(true);
    state_->preview_refresh = false;
  }

  {
    std::unique_lock frame(frame_lock_);
    const int dw = display_width_, dh = display_height_;
    if (state_->integrating.load()) {
      Frame_Integration* integration = frame_integration_ ? frame_integration_->load() : nullptr;
      if (integration && integration->is_complete()) {
        // Uploaded under the integration's lock: a release may not free the image meanwhile.
        integration->use_display([&](const uint8_t* image) {
          // The && skips the draw when the upload failed. The result stays in a member because it
          // is reported only after the lock is released.
          additional_result_ok_ =
              backend_->upload_image(frame_image, image, frame_width_, frame_height_) &&
              backend_->draw_image(frame_image, dest_rect_, Blend::none);
          return additional_result_ok_;
        });
      } else if (integration) {
        show_integration_progress(integration->get_count());
      }
    } else {
      // Drawn without blending: the display image is opaque whatever its alpha says.
      main_result_ok_ = backend_->upload_image(frame_image, display_image_.data(), dw, dh) &&
                        backend_->draw_image(frame_image, dest_rect_, Blend::none);
    }

    // The marker image is made on first use. It is drawn after the frame, and its zero pixels let
    // the frame show through.
    if (state_->show_saturation.load() != 0) {
      try {
        if (!marker_texture_ready_) create_marker_texture_sdl(false);
      } catch (const std::runtime_error& e) {
        log_line(std::string("[PREVIEW] Unable to allocate temporary SDL texture: ") + e.what(),
                 31);
      }
      if (refresh_markers_if_requested()) return true;  // the lock is released on return
      try {
        if (marker_texture_resize_.load()) {
          create_marker_texture_sdl(true);
          marker_texture_resize_ = false;
        }
      } catch (const std::runtime_error& e) {
        // Clearing the flag here as well keeps a failed resize from being tried again on the next
        // pass.
        marker_texture_resize_ = false;
        log_line(std::string("[PREVIEW] Unable to allocate temporary SDL texture: ") + e.what(),
                 31);
      }
      // Taken while frame_lock_ is held. Other code that needs both locks must take them in this
      // order, or two threads can block each other.
      std::scoped_lock markers(marker_lock_);
      if (marker_image_)
        additional_result_ok_ = backend_->upload_image(marker_image, marker_image_.get(), dw, dh) &&
                                backend_->draw_image(marker_image, dest_rect_, Blend::alpha);
    }
  }

  // Stands outside the locked block because it takes frame_lock_ itself. The frame of this pass is
  // already copied, so the new rectangle applies to the frame from the next pass on.
  if (state_->display_size_changed.load()) apply_display_scale_sdl();
  if (message_pending_.load()) draw_message();
  if (state_->show_reticle.load()) draw_reticle(dest_rect_.w, dest_rect_.h);
  if (!main_result_ok_) report_render_failure(false);
  if (!additional_result_ok_) report_render_failure(true);
  backend_->present();
  return false;
}

// Used by both rendering paths. A request is served only once a long exposure has started; until
// then saturation_changed stays set and the request waits. True tells the caller to give up the
// pass.
bool Preview_Core::refresh_markers_if_requested() {
  if (!state_->saturation_changed.load() || !state_->long_exposure_started.load()) return false;
  update_saturation_markers();
  state_->saturation_changed = false;
  // Callers have already seen a nonzero value, but another thread may have switched the markers
  // off since, so it is read again.
  if (state_->show_saturation.load() == 0) return true;
  log_line("[PREVIEW] Updating saturation markers", 37);
  return false;
}

// The image comes first: if it cannot be created, the exception leaves the surface size and
// dest_rect_ as they were, and sdl_iteration catches it.
void Preview_Core::recreate_frame_texture() {
  const int dw = display_width_, dh = display_height_;
  try {
    backend_->create_image(frame_image, dw, dh, pixel_order_.load());
  } catch (const std::runtime_error& e) {
    log_line(std::string("[PREVIEW] Reinitialising the video handler FAILED: ") + e.what(), 37);
    throw;
  }
  backend_->resize_surface(dw, dh);
  {
    std::scoped_lock frame(frame_lock_);
    dest_rect_ = {0, 0, dw, dh};
  }
  // The scope above has released frame_lock_, which this call takes again. It replaces the plain
  // size just set with the scaled one.
  apply_display_scale_sdl();
  log_line("[PREVIEW] Thread partial start (SDL Mode)", 37);
}

// Creates the marker image, or replaces it after a size or format change. On failure
// show_saturation is switched off before the throw, so later passes do not run into the same
// error.
void Preview_Core::create_marker_texture_sdl(bool destroy_old) {
  (void)destroy_old;  // creating an image replaces the one of that id
  try {
    backend_->create_image(marker_image, display_width_, display_height_, pixel_order_.load());
  } catch (const std::runtime_error& e) {
    state_->show_saturation = 0;
    log_line(std::string("[PREVIEW] Critical SDL error while setting up the saturation markers: ") +
                 e.what(),
             34);
    throw std::runtime_error(std::string("Unable to setup the saturation markers.\n\n") + e.what());
  }
  marker_texture_ready_ = true;
}

// Unlike recreate_frame_texture this does not throw: the user gets a warning and the preview goes
// on. The marker image is flagged for renewal in either case.
void Preview_Core::change_texture_format() {
  const Pixel_Format_Choice choice = choose_format();
  try {
    backend_->create_image(frame_image, display_width_, display_height_, choice.order);
  } catch (const std::runtime_error& e) {
    events_.post_id_text(
        std::string("Warning...\n\nUnable to change the SDL Texture. Colours might be wrong.\n\n") +
            e.what(),
        ID_WARNING_TEXT);
  }
  // The markers follow the new byte order too.
  marker_texture_resize_ = true;
}

// Surface and destination rectangle change together under the lock, so the frame is drawn to the
// full size of the surface.
void Preview_Core::apply_display_scale_sdl() {
  {
    std::scoped_lock frame(frame_lock_);
    const Size scaled = scaled_frame_size();
    backend_->resize_surface(scaled.w, scaled.h);
    dest_rect_ = {0, 0, scaled.w, scaled.h};
  }
  state_->display_size_changed = false;
}

// A failing frame draw can recur on each pass, so the event goes out only the first time, guarded
// by display_error_reported_, while the log gets a line each time. Failures of markers or
// integration results are only logged.
void Preview_Core::report_render_failure(bool additional) {
  const std::string text =
      additional ? "Unable to display additional preview data" : "Unable to display preview buffer";
  const std::string error = backend_->error_text();
  if (!additional && !display_error_reported_) {
    events_.post_id_text(text + "\n\n" + error, ID_PREVIEW_ERROR);
    display_error_reported_ = true;
  }
  log_line("[PREVIEW] " + text + ": " + error, 31);
}

}  // namespace Orvix
