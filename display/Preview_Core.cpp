/*
 * Passes frames from the capture thread to a drawing surface that one display thread initialises,
 * draws on and closes. create() builds the core, starts that thread and blocks until it runs,
 * fails or times out. After that load_frame() either copies a frame and raises new_frame_ for a
 * later conversion, or converts it at once on the calling thread. Messages are stored under a lock
 * of their own and drawn later. A change of frame size joins the thread first, replaces the images
 * and then starts a new thread.
 */
#include "display/Preview_Core.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "app/App_Font.h"
#include "app/Capture_State.h"
#include "app/Log_Line.h"
#include "display/Preview_Overlays.h"
#include "display/Render_Backends.h"
#include "display/qvGLCanvas.h"

namespace Orvix {

namespace {

// Used both as the pause between display iterations and as the polling step while create() waits
// for the thread.
constexpr auto display_period = std::chrono::milliseconds(30);

std::string number(int64_t v) { return std::to_string(v); }

}  // namespace

// ---- Construction and lifecycle -------------------------------------------------------

Preview_Core::Preview_Core(Preview_Screen_Params p, std::unique_ptr<Render_Backend> backend)
    : preview_mode_(p.preview_mode),
      state_(p.capture_state),
      frame_integration_(p.frame_integration),
      lookup_tables_(p.lookup_tables),
      calibration_(p.calibration),
      backend_(std::move(backend)),
      events_(p.event_target),
      font_path_(p.font_path.empty() ? overlay_font_path() : p.font_path),
      start_timeout_ms_(std::max(p.start_timeout_ms, 0)),
      colour_format_(p.colour_format),
      frame_width_(p.frame_width),
      frame_height_(p.frame_height),
      camera_kind_(p.camera_kind),
      adc_bits_(p.adc_bits),
      bit_depth_(p.bit_depth),
      display_width_(p.frame_width),
      display_height_(p.frame_height) {
  // The mode decides which backend is made, and only when the caller passed none. thread_main()
  // reads the mode again, so it must not change between here and the start of the thread.
  if (preview_mode_gl()) {
    // The context is made here, on the GUI thread; the display thread only makes it current.
    if (!backend_) backend_ = make_gl_backend(p.gl_canvas);
    log_line("[PREVIEW] Will operate in hardware rendering mode", 37);
  } else {
    // Zero means there is no window to draw into. This is checked even when a backend was passed
    // in.
    if (p.native_window == 0)
      throw std::runtime_error(
          "Preview XID is null.\n\nIf you are using Wayland; try logging out and log back in "
          "using xorg.");
    if (!backend_) backend_ = make_sdl_backend(p.sdl_window_slot, p.native_window);
    log_line("[PREVIEW] Will operate in software rendering mode", 37);
  }
  // A reduced display must be rebuilt, with its textures, from the first frame on.
  if (state_->display_performance.load() > 1 && state_->display_performance_active.load())
    state_->display_performance_changed = true;
  // Four bytes per pixel at full frame size, so 1920 x 1080 takes 8,294,400 bytes. A reduced
  // display uses only the front part, which is why changing the reduction needs no new image.
  display_image_.assign(size_t{p.frame_width} * p.frame_height * 4, 0);
}

std::shared_ptr<Preview_Core> Preview_Core::create(Preview_Screen_Params params,
                                                   std::unique_ptr<Render_Backend> backend) {
  // The thread cannot be started from the constructor: start_locked() calls shared_from_this(),
  // which works only once a shared_ptr owns the object. If the wait below throws, the caller gets
  // no core.
  auto core = std::make_shared<Preview_Core>(std::move(params), std::move(backend));
  core->start();
  core->wait_for_display_thread();
  return core;
}

Preview_Core::~Preview_Core() = default;

bool Preview_Core::preview_mode_gl() const {
  return preview_mode_ != nullptr && preview_mode_->load() != 0;
}

// Polls the flags set by thread_main() until one of three outcomes is reached: running, failed
// initialisation or deadline. The flags are tested before the clock, so a thread that comes up
// just in time still counts as started, and a timeout of 0 still gets one look.
void Preview_Core::wait_for_display_thread() {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(start_timeout_ms_);
  for (;;) {
    if (running_.load()) {
      log_line("[PREVIEW] Preview screen parameters: " + number(frame_width_) + "x" +
                   number(frame_height_) + " | ADC " + number(adc_bits_) + " | Bitness " +
                   number(bit_depth_) + " | Camera type " + number(camera_kind_),
               37);
      log_line("[PREVIEW] Constructed Preview Screen", 33);
      return;
    }
    // thread_main() writes error_text_ before it sets init_failed_, so the text is complete once
    // the flag is seen here.
    if (init_failed_.load()) {
      {
        std::scoped_lock life(lifecycle_lock_);
        if (thread_ && thread_->joinable()) thread_->join();  // it has already given up
        thread_.reset();
      }
      release_buffers();
      throw std::runtime_error(error_text_);
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      // The thread holds its own reference to the core, so it can be left to finish alone.
      abandoned_ = true;
      stop_requested_ = true;
      {
        std::scoped_lock life(lifecycle_lock_);
        if (thread_ && thread_->joinable()) thread_->detach();
        thread_.reset();
      }
      // Whole seconds only: a timeout of 2500 ms is reported as 2 seconds.
      const std::string text =
          "Unable to start the live preview: the display did not respond within " +
          number(start_timeout_ms_ / 1000) + " seconds.";
      log_line("[PREVIEW] " + text, 31);
      events_.post_id_text(text, ID_PREVIEW_ERROR);
      throw std::runtime_error(text);
    }
    std::this_thread::sleep_for(display_period);
  }
}

void Preview_Core::start() {
  std::scoped_lock life(lifecycle_lock_);
  start_locked();
}

// The caller must hold lifecycle_lock_. Calling this while a thread exists and has not finished
// starts no second one.
void Preview_Core::start_locked() {
  // A thread that ended by itself still leaves its object behind. It has to be joined and dropped
  // here, or the test below would refuse every restart.
  if (thread_ && thread_done_.load()) {
    if (thread_->joinable()) thread_->join();
    thread_.reset();
  }
  if (!alive_.load() && !thread_) {
    // These are reset before the thread exists. A stop request left over from the last stop would
    // make the new thread quit right after its initialisation.
    stop_requested_ = false;
    thread_done_ = false;
    // The lambda owns a shared_ptr to the core, so the core outlives the thread even if every
    // other owner has let go.
    thread_ = std::make_unique<std::thread>([self = shared_from_this()] { self->thread_main(); });
  }
  log_line("[PREVIEW] Preview thread starting", 37);
}

void Preview_Core::stop() {
  std::scoped_lock life(lifecycle_lock_);
  stop_locked();
}

// The caller must hold lifecycle_lock_ and must not be the display thread, since a thread cannot
// join itself. The join lasts until the current iteration, and the pause after it, are over.
void Preview_Core::stop_locked() {
  if (alive_.load()) {
    log_line("[PREVIEW] Stopping the preview thread, waiting for lock", 34);
    stop_requested_ = true;
    // Ends the loop in thread_main(), which tests this flag before each iteration.
    running_ = false;
    if (thread_ && thread_->joinable()) {
      log_line("[PREVIEW] Joined preview thread, waiting for termination", 34);
      thread_->join();
    }
    thread_.reset();
    log_line("[PREVIEW] thread stopped", 34);
    return;
  }
  log_line("[PREVIEW] Thread already stopped", 37);
  // A thread that ended on its own, or is still setting itself up, is ended and joined all
  // the same: a thread object must never be dropped while joinable.
  if (thread_) {
    stop_requested_ = true;
    running_ = false;
    if (thread_->joinable()) thread_->join();
    thread_.reset();
  }
}

void Preview_Core::thread_main() {
  // Read once, so the initialisation and every iteration of this thread use the same drawing path.
  const bool gl = preview_mode_gl();
  try {
    if (gl)
      init_open_gl();
    else
      init_sdl();
  } catch (const std::exception& e) {
    // The order matters: init_failed_ comes last because it lets the waiting creator read the text
    // and join the thread.
    error_text_ = e.what();
    backend_->close();
    thread_done_ = true;
    init_failed_ = true;
    return;
  }
  // Initialisation can outlast the creator's patience or a call to stop(). The surface is then
  // closed again without ever being reported as running.
  if (stop_requested_.load() || abandoned_.load()) {
    backend_->close();
    thread_done_ = true;
    return;
  }
  alive_ = true;
  running_ = true;
  // Lives as long as this thread, so the count of failed swaps carries over from one iteration to
  // the next and starts at zero after a restart.
  int swap_failures = 0;
  try {
    while (running_.load()) {
      // An iteration returns true when the next one should follow without the pause.
      const bool at_once = gl ? open_gl_iteration(swap_failures) : sdl_iteration();
      if (!at_once) std::this_thread::sleep_for(display_period);
    }
  } catch (const std::exception& e) {
    // A failure inside an iteration ends the display, never the program.
    const std::string text = std::string("Unable to display preview buffer\n\n") + e.what();
    log_line("[PREVIEW] Display thread ended: " + std::string(e.what()), 31);
    // The flag is not reset when the thread ends, so a restarted display that fails again is
    // logged but posts no second error event.
    if (!display_error_reported_) {
      display_error_reported_ = true;
      events_.post_id_text(text, ID_PREVIEW_ERROR);
    }
  }
  // Closed on the same thread that initialised it, which matters for OpenGL because a context is
  // current to one thread.
  backend_->close();
  // The marker texture went with the surface, so the next thread has to create it again.
  marker_texture_ready_ = false;
  running_ = false;
  alive_ = false;
  // Set last, because start_locked() takes it as leave to join and replace this thread.
  thread_done_ = true;
}

// Holds lifecycle_lock_ throughout, so no other start or stop can slip in between the old thread
// and the new one. A display that was stopped before the call is running afterwards. The call does
// not wait for the new thread to come up.
void Preview_Core::reinitialise(unsigned width, unsigned height) {
  std::scoped_lock life(lifecycle_lock_);
  // The thread must be gone before the sizes change, or an iteration could combine the new size
  // with the old images.
  stop_locked();
  frame_width_ = static_cast<uint16_t>(width);
  frame_height_ = static_cast<uint16_t>(height);
  display_width_ = static_cast<uint16_t>(width);
  display_height_ = static_cast<uint16_t>(height);
  running_ = false;
  {
    // The capture thread may still be delivering frames, so joining the display thread is not
    // enough. The four locks keep both hand-off paths out while the buffers are replaced.
    std::scoped_lock locks(processing_lock_, frame_lock_, marker_lock_, data_lock_);
    display_image_.assign(size_t{width} * height * 4, 0);
    // The marker image is sized by the frame; one of the old size would be overrun.
    marker_image_.reset();
    free_display_memory_locked();
    // Nothing is held any more, so nothing waits for conversion.
    busy_ = false;
    new_frame_ = false;
  }
  start_locked();
  log_line("[PREVIEW] Video handler reinitialised", 37);
}

// The destructor cannot do this work: a running display thread owns a reference to the core, so
// the core would not be destroyed until that thread had ended.
void Preview_Core::shut_down() {
  {
    std::scoped_lock life(lifecycle_lock_);
    if (thread_ && !abandoned_.load()) stop_locked();
  }
  log_line("[PREVIEW] Destroying Preview Screen", 34);
  log_line("[PREVIEW] Clearing buffers", 37);
  release_buffers();
  log_line("[PREVIEW] Preview Screen destroyed ", 34);
}

// Unlike free_display_memory() this also drops the marker image, the scratch buffers and the
// display image. With an empty display image, later conversions return at their size check.
void Preview_Core::release_buffers() {
  std::scoped_lock locks(processing_lock_, frame_lock_, marker_lock_, data_lock_);
  copy8_.reset();
  copy16_.reset();
  own_copies_ = false;
  marker_image_.reset();
  reduced8_ = {};
  reduced16_ = {};
  work8_ = {};
  work16_ = {};
  // These may point into the copies or scratch buffers emptied above, so they must not outlive
  // them.
  last_source8_ = nullptr;
  last_source16_ = nullptr;
  display_image_ = {};
}

// ---- Frame copies -----------------------------------------------------------------------

void Preview_Core::free_display_memory() {
  std::scoped_lock locks(processing_lock_, data_lock_);
  free_display_memory_locked();
}

// The caller must hold processing_lock_ and data_lock_. The zeroed geometry and the cleared
// own_copies_ make the next copy_frame() allocate again, whatever the frame's format.
void Preview_Core::free_display_memory_locked() {
  reduced8_ = {};
  reduced16_ = {};
  copy8_.reset();
  copy16_.reset();
  copy_channels_ = copy_depth_ = 0;
  copy_samples_ = 0;
  last_source8_ = nullptr;
  last_source16_ = nullptr;
  own_copies_ = false;
  log_line("[PREVIEW] Deallocated memory deallocated", 34);
}

void Preview_Core::allocate_display_memory(unsigned width, unsigned height, int bit_depth,
                                           int channels) {
  std::scoped_lock locks(processing_lock_, data_lock_);
  allocate_display_memory_locked(width, height, bit_depth, channels);
}

// The caller must hold processing_lock_ and data_lock_. Only one of the two copies exists
// afterwards, matching the depth. Any depth other than 8 or 16 throws before a buffer or the
// recorded geometry is touched.
void Preview_Core::allocate_display_memory_locked(unsigned width, unsigned height, int bit_depth,
                                                  int channels) {
  // Counts samples, not bytes: 1920 x 1080 with 3 channels is 6,220,800 samples, which take twice
  // as many bytes at 16 bits. A negative channel count gives 0.
  const size_t samples = size_t{width} * height * static_cast<size_t>(std::max(channels, 0));
  if (bit_depth == 8) {
    copy8_ = std::make_unique<uint8_t[]>(samples);
    copy16_.reset();
  } else if (bit_depth == 16) {
    copy16_ = std::make_unique<uint16_t[]>(samples);
    copy8_.reset();
  } else {
    throw std::runtime_error("Memory allocation error: colour mode was: " +
                             number(channels_.load()));
  }
  // copy_frame() compares each frame with these values to decide whether the copy still fits.
  copy_channels_ = channels;
  copy_depth_ = bit_depth;
  copy_samples_ = samples;
  own_copies_ = true;
  log_line("[PREVIEW] Allocated display temporary buffers", 33);
}

// ---- Hand-off ---------------------------------------------------------------------------

void Preview_Core::load_frame(const void* frame, int channels, int bit_depth, int range_max,
                              int range_min) {
  if (state_->display_performance_active.load())
    copy_frame(frame, channels, bit_depth, range_max, range_min);
  else
    convert_direct(frame, channels, bit_depth, range_max, range_min);
}

void Preview_Core::copy_frame(const void* frame, int channels, int bit_depth, int range_max,
                              int range_min) {
  if (busy_.load(std::memory_order_acquire)) return;  // still converting the last one
  if (frame == nullptr) return;
  if (channels < 1 || channels > 3) {
    log_line("[PREVIEW] Invalid colour mode while processing the preview display data", 31);
    return;
  }
  // The display thread holds the data lock while it reprocesses or marks the copy; then
  // the frame is dropped like one that arrives while busy.
  std::unique_lock data(data_lock_, std::try_to_lock);
  if (!data.owns_lock()) return;

  const size_t samples = size_t{frame_width_} * frame_height_ * size_t(channels);
  // Any difference in channels, depth or size forces a new buffer. Going from 1 to 3 channels, for
  // example, triples the samples that the copy below writes.
  if (!own_copies_.load() || copy_channels_ != channels || copy_depth_ != bit_depth ||
      copy_samples_ != samples) {
    // New geometry: the copies are replaced, under the processing lock as well, so that no
    // conversion can be reading them; a frame is never copied into a buffer of the old size.
    std::unique_lock processing(processing_lock_, std::try_to_lock);
    if (!processing.owns_lock()) return;
    if (own_copies_.load() || channels != channels_.load()) free_display_memory_locked();
    allocate_display_memory_locked(frame_width_, frame_height_, bit_depth, channels);
    log_line("[PREVIEW] Display memory allocated", 37);
  }

  // From here until process_pending_frame() clears the flag, further frames are dropped, so the
  // copy stays unchanged while it is converted.
  busy_.store(true, std::memory_order_release);
  channels_ = channels;
  bit_depth_ = static_cast<uint16_t>(bit_depth);
  if (bit_depth == 8) {
    std::memcpy(copy8_.get(), frame, samples);
  } else {
    // This branch is always 16 bits, since the allocation throws for other depths. The range
    // belongs to this frame and is used when its conversion table is built.
    range_max_ = range_max;
    range_min_ = range_min;
    std::memcpy(copy16_.get(), frame, samples * sizeof(uint16_t));
  }
  // Tells the next direct frame that the display may still be at a reduced size.
  last_frame_copied_ = 1;
  // Raised after the pixels are written, with release order, so a reader that acquires the flag
  // also sees the whole frame.
  new_frame_.store(true, std::memory_order_release);
}

void Preview_Core::convert_direct(const void* frame, int channels, int bit_depth, int range_max,
                                  int range_min) {
  std::scoped_lock locks(processing_lock_, frame_lock_);
  // First direct frame after copied ones: the reduced size no longer applies, so full size is
  // restored and both textures are marked for rebuilding. The counter starts at 1, so the very
  // first direct frame does this too.
  if (last_frame_copied_ == 1) {
    display_width_ = frame_width_.load();
    display_height_ = frame_height_.load();
    marker_texture_resize_ = true;
    frame_texture_resize_ = true;
    last_frame_copied_ = 0;
  }
  // The data lock is held for this block only. update_saturation_markers() takes the same lock
  // further down and would deadlock if it were still held.
  if (own_copies_.load()) {
    std::scoped_lock data(data_lock_);
    free_display_memory_locked();
    log_line("[PREVIEW] Display performance disabled", 37);
  }
  channels_ = channels;
  bit_depth_ = static_cast<uint16_t>(bit_depth);
  if (bit_depth == 16) {
    range_max_ = range_max;
    range_min_ = range_min;
  }
  // A null frame still switches the path and stores the format, but converts nothing.
  if (frame == nullptr) return;

  const Frame_Settings s = read_settings();
  if (bit_depth == 8) {
    convert_frame8(static_cast<const uint8_t*>(frame), s, true);
  } else if (bit_depth == 16) {
    convert_frame16(static_cast<const uint16_t*>(frame), s, true);
  } else {
    log_line("[PREVIEW] Unable to determine bit depth, display will not function", 31);
    return;
  }
  // Must come before the pointers are cleared below, because the markers are computed from the
  // buffer the conversion last read.
  if (state_->show_saturation.load() != 0) update_saturation_markers();
  // The engine's buffer is only lent for this call.
  if (last_source8_ == frame) last_source8_ = nullptr;
  if (last_source16_ == frame) last_source16_ = nullptr;
}

// ---- Messages ---------------------------------------------------------------------------

void Preview_Core::show_message(const std::string& text, int kind, int duration) {
  set_message(text, kind, duration);
}

// A new message replaces the current one and restarts its time. The duration is in seconds, and -1
// keeps the message until the next converted frame or clear_frame_message(). While text is
// disabled the message is dropped, not kept for later.
void Preview_Core::set_message(std::string_view text, int kind, int duration) {
  if (text_disabled_.load()) return;
  std::scoped_lock lock(message_lock_);
  message_text_.assign(text.data(), text.size());
  message_kind_ = kind;
  message_duration_ = duration;
  message_pending_ = true;
  message_time_ = std::chrono::steady_clock::now();
}

void Preview_Core::show_integration_progress(int32_t frames) {
  char text[40];
  const int n = std::snprintf(text, sizeof text, "Integrating: %d", int(frames));
  // snprintf returns the length it wanted to write, or a negative value on error. The clamp to
  // 0..39 keeps the view inside the buffer in both cases.
  set_message(std::string_view(text, size_t(std::clamp(n, 0, int(sizeof text) - 1))), 2, -1);
}

void Preview_Core::clear_frame_message() {
  // Messages with a time limit stay; they run out in draw_message().
  if (message_duration_.load() == -1) message_pending_ = false;
}

void Preview_Core::request_colour_mode_change() {
  colour_mode_change_ = true;
  state_->colour_mode_changed = false;
}

void Preview_Core::draw_message() {
  if (text_disabled_.load()) return;
  std::scoped_lock lock(message_lock_);
  draw_text(message_text_, message_kind_.load());
  const int duration = message_duration_.load();
  if (duration != -1) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - message_time_)
                             .count();
    // Tested after drawing, so an expired message is shown one last time. With a duration of 3 it
    // goes at the first draw later than 3000 ms.
    if (elapsed > int64_t{duration} * 1000) message_pending_ = false;
  }
}

void Preview_Core::draw_text(const std::string& text, int kind) {
  if (text_disabled_.load()) {
    log_line("[PREVIEW] Unable to show text", 31);
    return;
  }
  // The engine clears a message by showing an empty one; there is nothing to draw, and an
  // empty text must not count as a failure of the text drawing.
  if (text.empty()) return;
  const Text_Position at = message_position(kind, display_width_, display_height_);
  Text_Style style;
  if (preview_mode_gl()) {
    style.colour = {255, 255, 0, 255};
  } else {
    style.colour = {255, 255, 255, 255};
    style.background = {0, 0, 0, 0};
    style.boxed = true;
  }
  // On the SDL path one failure turns text off until a font loads successfully. On the OpenGL path
  // a failure is ignored and the next draw tries again.
  if (!backend_->draw_text(text, at.x, at.y, style) && !preview_mode_gl()) text_disabled_ = true;
}

void Preview_Core::draw_reticle(int width, int height) {
  const int type = state_->reticle_type.load();
  const Reticle_Shape shape =
      preview_mode_gl() ? reticle_gl(type, width, height) : reticle_sdl(type, width, height);
  // Keeps out-of-range settings from wrapping: 300 becomes 255 instead of 44.
  auto byte = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
  const Colour colour{byte(state_->reticle_colour_red.load()),
                      byte(state_->reticle_colour_green.load()),
                      byte(state_->reticle_colour_blue.load()), 255};
  backend_->draw_circles(shape.circles(), colour);
  backend_->draw_segments(shape.segments(), colour);
}

// A missing font costs only the messages; the preview carries on. The warning event is posted once
// per core, however often loading fails, while the log gets a line each time.
void Preview_Core::load_overlay_font(int points) {
  if (backend_->load_font(font_path_, points)) {
    text_disabled_ = false;
    return;
  }
  const std::string error = backend_->error_text();
  log_line("PREVIEW: Unable to write non critical warning messages to the live preview: " + error,
           31);
  if (!text_warning_posted_.exchange(true))
    events_.post_id_text(
        "Unable to write non critical warning messages to the live display. System warning "
        "messages will not be displayed.\n\n" +
            error,
        ID_WARNING_TEXT);
  text_disabled_ = true;
}

Size Preview_Core::scaled_frame_size() const {
  double scale = state_->display_scale.load();
  // Written as a negated comparison so that NaN, as well as zero and negative values, falls back
  // to 1.0.
  if (!(scale > 0.0)) scale = 1.0;
  // Limited to what a window or viewport can be, so the conversion to int is defined.
  auto scaled = [scale](int v) {
    return static_cast<int>(std::clamp(double(v) * scale, 1.0, 16384.0));
  };
  return {scaled(frame_width_), scaled(frame_height_)};
}

}  // namespace Orvix
