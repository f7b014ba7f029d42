/*
 * Turns camera frames into 256-column plots and draws them on a worker thread. The owner
 * constructs and configures the engine, sets its codes and runs thread_main, which opens the
 * surface, allocates the buffers and loops until a stop or an exception. Each pass clears,
 * computes if new data is flagged, draws by the OpenGL or SDL rules and presents, all under
 * render_lock_. The owner's setters only write atomics that the thread reads later, so drawing
 * stays on the worker. An exception that reaches thread_main goes to fail, which releases the
 * buffers and, unless abandoned, reports to the owner.
 */
#include "display/Histogram_Engine.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "app/Capture_State.h"
#include "app/Log_Line.h"
#include "app/Ovx_SendEvent.h"
#include "app/User_Settings.h"
#include "display/Histogram_Frame_Source.h"
#include "display/Render_Backends.h"
#include "output/Save_Handler.h"

namespace Orvix {

namespace {

// Slept after each pass, not measured from its start, so a pass with 5 ms of work repeats about
// every 25 ms.
constexpr auto loop_period = std::chrono::milliseconds(20);
constexpr int plot_height = histogram_plot_height;
// The SDL plot leaves this strip free at the right of the plot area.
constexpr int right_margin = 15;

constexpr Colour white{255, 255, 255, 255};
constexpr Colour yellow{255, 255, 0, 255};
constexpr Colour red{255, 0, 0, 255};
constexpr Colour green{0, 255, 0, 255};
constexpr Colour blue{0, 0, 255, 255};

Colour single_colour(int32_t channel) {
  switch (channel) {
    case channel_luminance:
      return yellow;
    case channel_red:
      return red;
    case channel_green:
      return green;
    case channel_blue:
      return blue;
    default:
      return white;
  }
}

// How the three-channel plot is drawn in each plot mode.
struct Rgb_Style {
  Blend blend;
  bool filled;
  uint8_t green_alpha, blue_alpha;
};

// Mix lets earlier channels show through: green is drawn at 150/255, about 59 percent, over red,
// and blue at 127/255, about half, over both. Red comes first at full alpha and needs no field.
Rgb_Style rgb_style(int32_t mode) {
  switch (mode) {
    case plot_mode_fill:
      return {Blend::none, true, 255, 255};
    case plot_mode_mix:
      return {Blend::alpha, true, 150, 127};
    case plot_mode_blend:
      return {Blend::add, true, 255, 255};
    default:  // outline, also before a mode is chosen
      return {Blend::none, false, 255, 255};
  }
}

std::string number(int64_t v) { return std::to_string(v); }

}  // namespace

// ---- Construction ---------------------------------------------------------------------

Histogram_Engine::Histogram_Engine(wxEvtHandler* event_target, Capture_State* capture_state,
                                   User_Settings* save_params,
                                   const std::atomic<int32_t>* preview_mode)
    : capture_state_(capture_state),
      save_params_(save_params),
      preview_mode_(preview_mode),
      event_target_(event_target) {
  log_line("[HISTOGRAM] Starting Histogram", 33);
  vertices_.reserve(2 * histogram_bins);
}

Histogram_Engine::Histogram_Engine(wxEvtHandler* event_target, unsigned long native_window,
                                   Capture_State* capture_state, User_Settings* save_params,
                                   const std::atomic<int32_t>* preview_mode,
                                   SDL_Window** sdl_window_slot, int width)
    : Histogram_Engine(event_target, capture_state, save_params, preview_mode) {
  // gl() works here because the delegated constructor has already stored preview_mode_. For the
  // same reason a throw from this body still runs the destructor, including its log line.
  if (!gl() && native_window == 0) throw std::runtime_error("Histogram XID is null");
  backend_ = make_sdl_backend(sdl_window_slot, native_window);
  running_ = true;
  warn_null_frame_ = true;
  // The SDL form keeps the full area width and sdl_plot takes the margin off, while the OpenGL
  // form stores the width already reduced. An area of 500 gives a plot of 485 either way.
  plot_width_ = width;
  applied_width_ = width;
  log_line("[HISTOGRAM] Engine Created", 33);
}

Histogram_Engine::Histogram_Engine(wxEvtHandler* event_target, wxGLCanvas* canvas,
                                   Capture_State* capture_state, User_Settings* save_params,
                                   const std::atomic<int32_t>* preview_mode, int width)
    : Histogram_Engine(event_target, capture_state, save_params, preview_mode) {
  // The context is made here, on the GUI thread; the histogram thread makes it current.
  backend_ = make_gl_backend(canvas);
  running_ = true;
  warn_null_frame_ = true;
  plot_width_ = width - right_margin;
  applied_width_ = width - right_margin;
  log_line("[HISTOGRAM] Engine Created", 33);
}

Histogram_Engine::Histogram_Engine(wxEvtHandler* event_target,
                                   std::unique_ptr<Render_Backend> backend,
                                   Capture_State* capture_state, User_Settings* save_params,
                                   const std::atomic<int32_t>* preview_mode, int width)
    : Histogram_Engine(event_target, capture_state, save_params, preview_mode) {
  if (!backend) throw std::runtime_error("No drawing surface for the histogram");
  backend_ = std::move(backend);
  running_ = true;
  warn_null_frame_ = true;
  plot_width_ = gl() ? width - right_margin : width;
  applied_width_ = plot_width_;
  log_line("[HISTOGRAM] Engine Created", 33);
}

Histogram_Engine::~Histogram_Engine() { log_line("[HISTOGRAM] Engine Destroyed", 34); }

bool Histogram_Engine::gl() const { return preview_mode_ && preview_mode_->load() != 0; }

void Histogram_Engine::configure(Histogram_Frame_Source* source, int width, int height,
                                 int channels, int adc_bits, bool sixteen_bit) {
  source_ = source;
  // Negative sizes become 0, which gives an empty copy until take_frame adopts a frame's size.
  // Channels stay at least 1 because fetch_frame divides by them.
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  channels_ = std::max(channels, 1);
  adc_bits_ = adc_bits;
  sixteen_bit_ = sixteen_bit;
}

void Histogram_Engine::set_channel(uint16_t code) {
  // The thread reads channel_ only in allocate_buffers, and drawing asks counts_ for its channel,
  // so a code set after that does not reach this engine's plot.
  channel_ = code;
  changed_ = true;
}

void Histogram_Engine::set_scale(uint16_t code) {
  scale_ = code;
  changed_ = true;
}

void Histogram_Engine::set_plot_mode(int32_t code) {
  plot_mode_ = code;
  changed_ = true;
}

void Histogram_Engine::set_width(int width) {
  if (width == plot_width_.load()) return;
  if (gl()) {
    plot_width_ = width - right_margin;
    changed_ = true;
    return;
  }
  // The drawing thread resizes its window at its next drawing: an SDL window is only ever
  // used by the thread that draws into it.
  if (!running_.load()) return;
  // running_ is true from construction on, so a width given before the thread starts is kept,
  // while one given after a stop or failure is dropped. sdl_plot compares it with applied_width_.
  plot_width_ = width;
}

void Histogram_Engine::request_stop() {
  // Both flags are needed because thread_main assigns running_ after its set-up. If it read
  // stop_requested_ just before this call and then wrote true into running_, the loop condition
  // would still see the request and end.
  stop_requested_ = true;
  running_ = false;
}

void Histogram_Engine::abandon() {
  // Raised before the stop, so a thread that fails from now on finds it in fail and does not post
  // to an owner that may be gone.
  abandoned_ = true;
  request_stop();
}

Histogram_Engine::Shown Histogram_Engine::shown() const {
  // run_loop holds this lock for a whole pass, so the caller gets the values of one complete
  // drawing but may wait for that pass to finish.
  std::scoped_lock lock(render_lock_);
  return shown_;
}

// ---- Thread ---------------------------------------------------------------------------

void Histogram_Engine::thread_main() {
  log_line("[HISTOGRAM] Starting engine", 37);
  try {
    set_up_drawing();
    const std::string mode = channels_.load() < 2 ? "single channel" : "RGB";
    if (sixteen_bit_.load())
      log_line("[HISTOGRAM] Operating in 16 bit / Mode = " + mode +
                   "  / ADC = " + number(adc_bits_.load()) + "bit",
               37);
    else
      log_line("[HISTOGRAM] Operating in 8 bit / Mode = " + mode +
                   " / ADC = " + number(adc_bits_.load()) + "bit",
               37);
    running_ = !stop_requested_.load();
    warn_null_frame_ = true;
    warn_refused_frame_ = true;
    capture_state_->histogram_new_data = true;  // the first iteration computes at once
    allocate_buffers();
    // Raised only once the surface is open and the buffers exist. The panel waits for this or for
    // ended_, so a failure above ends its wait too.
    started_ = true;
    run_loop();
  } catch (const std::exception& e) {
    fail(e.what());
  }
  ended_ = true;
}

void Histogram_Engine::fail(const std::string& text) {
  running_ = false;
  log_line("[HISTOGRAM] " + text, 31);
  release_buffers();
  if (!abandoned_.load()) Ovx_SendEvent(event_target_).post_id_text(text, ID_HISTOGRAM_FATAL);
}

void Histogram_Engine::set_up_drawing() {
  if (gl()) {
    log_line("[HISTOGRAM] Initialising OpenGL", 33);
    if (!backend_->open()) {
      log_line("[HISTOGRAM] Unable to set current gl context", 31);
      throw std::runtime_error("Unable to set the current gl context");
    }
    apply_view();
    changed_ = false;
    // Presenting a blank picture gives the canvas defined content before the first plot, and makes
    // a failing swap show up during set-up, before started_ is raised.
    backend_->clear({0, 0, 0, 0});
    if (!backend_->present()) {
      log_line("[HISTOGRAM] Unable to swap gl buffers", 31);
      throw std::runtime_error("Unable to swap gl buffers");
    }
    log_line("[HISTOGRAM] OpenGL Initialised", 33);
    return;
  }
  if (!backend_->open()) throw std::runtime_error(backend_->error_text());
  applied_width_ = plot_width_.load();
}

void Histogram_Engine::allocate_buffers() {
  std::scoped_lock lock(memory_lock_);
  const bool deep = sixteen_bit_.load();
  // Each factor is widened first, so the product is formed in size_t: 1920 x 1080 with 3 channels
  // gives 6,220,800 samples. Only the buffer of the configured depth is sized.
  const size_t samples = size_t(width_.load()) * size_t(height_.load()) * size_t(channels_.load());
  if (deep)
    frame16_.assign(samples, 0);
  else
    frame8_.assign(samples, 0);
  const int32_t channel = channel_.load();
  // The check relies on the accepted codes lying between channel_rgb_average and channel_single,
  // both included. Others throw, which thread_main turns into a failure of the start.
  if (channel < channel_rgb_average || channel > channel_single) {
    log_line("[HISTOGRAM] Memory Allocation Error", 35);
    throw std::runtime_error("Memory Allocation Error");
  }
  counts_.allocate(deep, channel);
  log_line("[HISTOGRAM] Memory Allocated", 33);
}

void Histogram_Engine::release_buffers() {
  std::scoped_lock lock(memory_lock_);
  frame8_ = {};
  frame16_ = {};
  counts_.release();
  // The drawing objects go (the SDL window and the GL context stay with their owners).
  backend_->close();
  log_line("[HISTOGRAM] Memory Deallocated", 34);
}

void Histogram_Engine::run_loop() {
  log_line("[HISTOGRAM] Running", 37);
  // A stop asked for while the thread set itself up holds as well.
  while (running_.load() && !stop_requested_.load()) {
    {
      // The lock spans the whole pass, so shown() cannot meet a half-made drawing, and the sleep
      // lies outside it to give readers a turn. If a step throws, unwinding frees the lock before
      // fail runs.
      std::scoped_lock lock(render_lock_);
      clear_plot();
      if (capture_state_->histogram_new_data.load()) compute();
      if (gl())
        gl_plot();
      else
        sdl_plot();
      present();
    }
    std::this_thread::sleep_for(loop_period);
  }
  log_line("[HISTOGRAM] Loop terminated", 37);
  release_buffers();
  log_line("[HISTOGRAM] Thread ended", 37);
}

// ---- Computation ----------------------------------------------------------------------

void Histogram_Engine::compute() {
  // Counting and folding must come before the scaling, which prepares the plots from their result.
  // A pass without new data skips all of this and redraws the last plots.
  fetch_frame();
  if (scale_.load() == scale_logarithmic_code)
    counts_.scale_logarithmic();
  else
    counts_.scale_linear();
}

void Histogram_Engine::null_frame(const char* depth) {
  // exchange reads and clears the flag in one step, so only the first null buffer after a start is
  // logged. The caller then counts the copy it already has, zeros if no frame ever came.
  if (warn_null_frame_.exchange(false))
    log_line(std::string("[HISTOGRAM] ") + depth + " buffer is null, histogram will not function",
             31);
}

// Copies the frame into the histogram's own copy. A frame of another size is taken into a
// copy of its size; a frame of another channel count is refused (the channel codes and
// buffers of this start depend on it), and the old copy is counted again.
template <typename Frame, typename Copy>
bool Histogram_Engine::take_frame(Frame& frame, Copy& copy) {
  const int width = frame.width, height = frame.height;
  if (frame.channels != channels_.load() || width <= 0 || height <= 0) {
    if (warn_refused_frame_.exchange(false))
      log_line("[HISTOGRAM] Frame of " + number(width) + "x" + number(height) + "x" +
                   number(frame.channels) + " not counted: the histogram was started for " +
                   number(channels_.load()) + " channel(s)",
               31);
    return false;
  }
  const size_t samples = size_t(width) * size_t(height) * size_t(frame.channels);
  // The copy's own size is compared too, so the memcpy below always has room. For 640 x 480 with 3
  // channels, samples is 921,600.
  if (width != width_.load() || height != height_.load() || copy.size() != samples) {
    copy.assign(samples, 0);
    width_ = width;
    height_ = height;
    log_line("[HISTOGRAM] Frame size now " + number(width) + "x" + number(height), 37);
  }
  std::memcpy(copy.data(), frame.pixels, samples * sizeof(copy[0]));
  return true;
}

void Histogram_Engine::fetch_frame() {
  // Cleared before the frame is read: a frame arriving during the copy raises the flag again and
  // is counted in the next pass. Clearing it afterwards would lose that frame.
  capture_state_->histogram_new_data = false;
  const bool deep = sixteen_bit_.load();
  const int channels = channels_.load();
  if (deep) {
    if (source_) {
      Histogram_Frame<uint16_t> frame = source_->get_frame16(false);
      if (frame.pixels)
        take_frame(frame, frame16_);
      else
        null_frame("16-bit");
    } else {
      null_frame("16-bit");
    }
    // The frame object ended with its block, so any lock it held is released before the counting
    // starts. The length is in pixels: 921,600 samples over 3 channels are 307,200.
    counts_.count16(frame16_.data(), frame16_.size() / size_t(channels), channels);
  } else {
    if (source_) {
      Histogram_Frame<uint8_t> frame = source_->get_frame8(false);
      if (frame.pixels)
        take_frame(frame, frame8_);
      else
        null_frame("8-bit");
    } else {
      null_frame("8-bit");
    }
    // The capture engine hands colour frames over blue first for the BMP and AVI formats.
    const int32_t format = capture_state_->save_format.load();
    const bool blue_first = channels == 3 && format >= 0 && format <= 2;
    counts_.count8(frame8_.data(), frame8_.size() / size_t(channels), channels, blue_first);
  }
  // The mapping flag is read at each count, so switching the 16-bit mapping during a run changes
  // the folding with the next computed frame, without a restart.
  counts_.fold(histogram_fold(deep, capture_state_->mapping_16bit.load() != 0, adc_bits_.load()));
}

// ---- Drawing --------------------------------------------------------------------------

void Histogram_Engine::clear_plot() {
  if (!backend_->clear({0, 0, 0, 0}))
    throw std::runtime_error("Graph Render Error: " + backend_->error_text());
}

void Histogram_Engine::apply_view() {
  // The 256 columns span the plot width; y = 130 lands just above the bottom row.
  const int width = plot_width_.load();
  applied_width_ = width;
  applied_surface_ = backend_->surface_size();
  backend_->clear({0, 0, 0, 0});
  // Dividing by 0.99 makes the vertical range slightly larger than the plot: 130 / 0.99 is about
  // 131.3, so y = 130 falls at 99 percent of the height.
  backend_->set_view({0, 0, width, plot_height}, float(histogram_bins), float(plot_height) / 0.99f);
}

void Histogram_Engine::gl_plot() {
  // The view is placed from the canvas's top, so it follows the canvas's size as well: the
  // toolkit may still be sizing a canvas that was just shown when the thread starts.
  const Size surface = backend_->surface_size();
  // The request is consumed before the view is applied, so a width set meanwhile raises it again
  // for the next pass.
  if (changed_.exchange(false) || !(surface == applied_surface_)) apply_view();
  const int32_t channel = counts_.channel();
  const int32_t mode = plot_mode_.load();
  const float bottom = float(plot_height);
  if (channel == channel_rgb) {
    const Rgb_Style style = rgb_style(mode);
    const Colour colours[3] = {red, {0, 255, 0, style.green_alpha}, {0, 0, 255, style.blue_alpha}};
    const Histogram_Counts::Plot* plots[3] = {&counts_.plot_red(), &counts_.plot_green(),
                                              &counts_.plot_blue()};
    // Drawing order is red, green, blue, so in fill mode a later channel covers an earlier one.
    // When filled, each column adds its value and the bottom edge, and the strip closes the area
    // between neighbouring pairs: 512 vertices form 510 triangles.
    for (int c = 0; c < 3; ++c) {
      vertices_.clear();
      for (int i = 0; i < histogram_bins; ++i) {
        vertices_.push_back({float(i), float((*plots[c])[i])});
        if (style.filled) vertices_.push_back({float(i), bottom});
      }
      if (style.filled)
        backend_->draw_strip(vertices_, Strip::triangles, colours[c], style.blend);
      else
        backend_->draw_strip(vertices_, Strip::lines, colours[c], Blend::none);
    }
  } else {
    const Histogram_Counts::Plot& plot = counts_.plot();
    vertices_.clear();
    for (int i = 0; i < histogram_bins; ++i) {
      vertices_.push_back({float(i), float(plot[i])});
      if (mode == plot_mode_fill) vertices_.push_back({float(i), bottom});
    }
    backend_->draw_strip(vertices_, Strip::triangles, single_colour(channel), Blend::none);
  }
  // run_loop holds render_lock_ here. The right side is built in full before the assignment, so
  // draws + 1 uses the previous count.
  shown_ = {channel,
            {counts_.plot_red(), counts_.plot_green(), counts_.plot_blue()},
            counts_.baseline(),
            shown_.draws + 1};
}

// The 256 columns are stretched over the plot by nearest sample: each pixel column of the
// plot shows the column it falls in, so no pixel column is left out and none drawn twice.
void Histogram_Engine::sdl_plot() {
  const int wanted = plot_width_.load();
  if (wanted != applied_width_) {
    backend_->resize_surface(wanted, plot_height);
    applied_width_ = wanted;
  }
  const int plot_w = applied_width_ - right_margin;
  const int32_t channel = counts_.channel();
  const int32_t mode = plot_mode_.load();
  bool drawn = true;
  if (channel == channel_rgb) {
    const Rgb_Style style = rgb_style(mode);
    const Colour colours[3] = {red, {0, 255, 0, style.green_alpha}, {0, 0, 255, style.blue_alpha}};
    const Histogram_Counts::Plot* plots[3] = {&counts_.plot_red(), &counts_.plot_green(),
                                              &counts_.plot_blue()};
    const float base = float(counts_.baseline_rgb());
    if (style.filled) {
      for (int x = 0; x < plot_w; ++x) {
        // Integer division picks the column: with 485 pixels, x = 2 gives 512 / 485 = 1 and the
        // last, x = 484, gives 123904 / 485 = 255, so the index stays below 256.
        const int i = x * histogram_bins / plot_w;
        for (int c = 0; c < 3; ++c) {
          // Each line runs from the channel's value to the shared baseline. In blend mode the
          // colours add, so a stretch covered by all three channels turns white.
          const Point line[2] = {{float(x), float((*plots[c])[i])}, {float(x), base}};
          drawn = backend_->draw_strip(line, Strip::lines, colours[c], style.blend);
        }
      }
    } else {
      for (int c = 0; c < 3; ++c) {
        vertices_.clear();
        for (int x = 0; x < plot_w; ++x)
          vertices_.push_back({float(x), float((*plots[c])[x * histogram_bins / plot_w])});
        drawn = backend_->draw_points(vertices_, colours[c], Blend::none);
      }
    }
  } else {
    const Histogram_Counts::Plot& plot = counts_.plot();
    const Colour colour = single_colour(channel);
    if (mode == plot_mode_fill) {
      const float base = float(counts_.baseline());
      for (int x = 0; x < plot_w; ++x) {
        const Point line[2] = {{float(x), float(plot[x * histogram_bins / plot_w])},
                               {float(x), base}};
        drawn = backend_->draw_strip(line, Strip::lines, colour, Blend::none);
      }
    } else {
      vertices_.clear();
      for (int x = 0; x < plot_w; ++x)
        vertices_.push_back({float(x), float(plot[x * histogram_bins / plot_w])});
      drawn = backend_->draw_points(vertices_, colour, Blend::none);
    }
  }
  if (!drawn) throw std::runtime_error("Graph Plot Error: " + backend_->error_text());
  shown_ = {channel,
            {counts_.plot_red(), counts_.plot_green(), counts_.plot_blue()},
            counts_.baseline(),
            shown_.draws + 1};
}

void Histogram_Engine::present() {
  // Read back before presenting, while the new drawing is still the one to be shown.
  if (capture_state_->save_histogram.load()) save_image();
  if (!backend_->present()) {
    if (gl()) throw std::runtime_error("Unable to swap GL buffers in the histogram thread");
    throw std::runtime_error("Graph Render Error: " + backend_->error_text());
  }
}

void Histogram_Engine::save_image() {
  log_line("[HISTOGRAM] Saving Image", 37);
  // Takes the width of the drawing just made, since the GUI thread may have changed plot_width_
  // meanwhile. For a 500-pixel area the SDL image is 500 wide, free strip included, and the OpenGL
  // image 485.
  const int width = applied_width_;
  try {
    if (!save_params_) throw std::runtime_error("There are no save parameters for the image.");
    // Save_Handler gets its sizes as uint16_t, and the cast would turn a width of 65536 into 0.
    if (width <= 0 || width > 65535)
      throw std::runtime_error("The histogram is " + number(width) + " pixels wide.");
    // The writer gets the image's extension in a copy of the settings: the capture
    // extension in the shared settings is never seen changed by another thread.
    User_Settings parameters = *save_params_;
    parameters.extension = ".png";
    Save_Handler handler(parameters, uint16_t(width), uint16_t(plot_height), true);
    std::vector<uint8_t> rgb(size_t(width) * plot_height * 3, 0);
    if (!backend_->read_back({0, 0, width, plot_height}, rgb.data()))
      throw std::runtime_error("Unable to read the plot back: " + backend_->error_text());
    handler.save_image(rgb.data());
    log_line("[HISTOGRAM] Image Saved", 37);
  } catch (const std::exception& e) {
    Ovx_SendEvent(event_target_).post_id_text(e.what(), ID_HISTOGRAM_SAVE_ERROR);
    log_line(std::string("[HISTOGRAM] Unable to save histogram: ") + e.what(), 31);
  }
  // Cleared after success and failure alike. Left raised, it would save again or report the same
  // error on every pass.
  capture_state_->save_histogram = false;
}

}  // namespace Orvix
