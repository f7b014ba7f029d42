// The streaming loop every streaming family runs, with the family's steps as hooks, and the
// frame readers' view of the engine's buffers.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include "app/Capture_State.h"
#include "app/Log_Line.h"
#include "app/Ovx_SendEvent.h"
#include "camera/Cam_Processor.h"
#include "display/Preview_Screen.h"
#include "engine/Calibration_Engine.h"
#include "engine/Frame_Integration.h"
#include "engine/Frame_Steps.h"
#include "engine/capture/Video_Engine.h"

namespace Orvix {

namespace {

// However a camera fails, a pass whose grab threw lasts at least this long, so that an
// unplugged camera never spins the capture thread.
constexpr auto failed_grab_back_off = std::chrono::milliseconds(10);

void back_off_from(Video_Engine::Clock::time_point failed_at) {
  std::this_thread::sleep_until(failed_at + failed_grab_back_off);
}

}  // namespace

void Video_Engine::publish_grab(const Grab_Target& target) {
  // The frame is flipped while it is copied, which saves the flip a pass of its own; samples
  // beyond the frame (a buffer with the camera library's margin) are copied as they are.
  const size_t frame = size_t{width} * height * size_t(target.flip_channels);
  const bool flip = pass_flip != 0 && target.flip_channels > 0 && frame <= target.count;
  if (target.samples) {
    if (flip) {
      flip_copy16(stage16_.data(), target.samples, width, height, target.flip_channels, pass_flip);
      std::memcpy(target.samples + frame, stage16_.data() + frame,
                  (target.count - frame) * sizeof(uint16_t));
    } else {
      std::memcpy(target.samples, stage16_.data(), target.count * sizeof(uint16_t));
    }
  } else if (flip) {
    flip_copy8(stage8_.data(), target.bytes, width, height, target.flip_channels, pass_flip);
    std::memcpy(target.bytes + frame, stage8_.data() + frame, target.count - frame);
  } else {
    std::memcpy(target.bytes, stage8_.data(), target.count);
  }
}

Video_Engine::Grab_Outcome Video_Engine::fatal_outcome(const std::string& text) {
  error_text = text;
  return {After_Grab::end, -1};
}

Video_Engine::Grab_Outcome Video_Engine::on_grab_failure(const Grab_Failure& failure,
                                                         Frame_Lock& engine_lock) {
  if (engine_lock.owns_lock()) engine_lock.unlock();
  return fatal_outcome(failure.text.empty() ? "Unknown error during exposing" : failure.text);
}

bool Video_Engine::debayered_wanted(bool calibration_view) const {
  const int32_t mode = capture_state->output_mode.load();
  return calibration_view ? mode == 2 : mode > 0 && colour_format;
}

void Video_Engine::add_to_integration(const uint8_t* frame, uint16_t channels) {
  std::scoped_lock lock(integration_mutex);
  Frame_Integration* integration = frame_integration.load();
  // A frame of another channel count than the sums would be read past its end.
  if (!integration || !frame || channels != integration_channels) return;
  integration->add_frame(frame);
}

int32_t Video_Engine::run_stream_loop(const Stream_Rules& rules) {
  Capture_State& s = *capture_state;
  if (rules.select_bayer_first) {
    // The first pass selects the Bayer pattern; a control the GUI posted before the loop
    // started keeps its place in the mailbox, and the pattern is chosen here instead.
    int32_t empty = 0;
    if (!s.pending_control.compare_exchange_strong(empty, 41)) select_bayer_pattern();
  }
  Ovx_SendEvent sender(main_window);
  int32_t previous_ms = 0;

  if (rules.start_delay_ms > 0) {
    const auto until = Clock::now() + std::chrono::milliseconds(rules.start_delay_ms);
    while (Clock::now() < until && s.loop_running.load())
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  while (true) {
    if (!s.loop_running.load()) return 0;
    honour_dropped_reset();
    const Clock::time_point pass_start = Clock::now();

    if (rules.exposure_wait && s.exposure_delay_active.load() && !wait_exposure(pass_start, sender)) {
      // Only a frame actually grabbed is shown or saved; a run asked to stop meanwhile ends
      // here, since no frame will reach the save step to end it.
      if (run_end_requested()) end_run_now();
      continue;
    }

    std::optional<Clock::time_point> failed_at;
    try {
      const int32_t code = s.pending_control.load();
      if (code == 57 && rules.trim_on_57) {
        size_t samples = 0;
        const uint16_t* frame = trim_buffer(samples);
        endpoint_trim(frame, samples, s.trim_percent.load());
      } else if (code != 0) {
        poll_controls();
      }

      Frame_Lock engine_lock(engine_mutex);
      const Grab_Target target = grab_target();
      if (!target.bytes && !target.samples) {
        report_unsupported_format(engine_lock);
        continue;
      }

      Grab_Failure failure;
      bool failed = false;
      try {
        if (target.samples) {
          if (stage16_.size() < std::max<size_t>(target.count, 1))
            stage16_.resize(std::max<size_t>(target.count, 1));
          processor->grab_frame_16bit(stage16_.data());
        } else {
          if (stage8_.size() < std::max<size_t>(target.count, 1))
            stage8_.resize(std::max<size_t>(target.count, 1));
          processor->grab_frame_8bit(stage8_.data());
        }
      } catch (const std::runtime_error& e) {
        failed = true;
        failure.kind = Grab_Failure::Kind::runtime;
        failure.text = e.what();
      } catch (const std::exception& e) {
        failed = true;
        failure.kind = Grab_Failure::Kind::standard;
        failure.text = e.what();
      } catch (int value) {
        failed = true;
        failure.kind = Grab_Failure::Kind::integer;
        failure.value = value;
      } catch (...) {
        failed = true;
        failure.kind = Grab_Failure::Kind::other;
      }

      if (failed) {
        failed_at = Clock::now();
        failure.pass_start = pass_start;
        const Grab_Outcome outcome = on_grab_failure(failure, engine_lock);
        if (outcome.next == After_Grab::end) {
          on_fatal_error(error_text);
          return outcome.result;
        }
        if (outcome.next == After_Grab::next_pass) {
          if (engine_lock.owns_lock()) engine_lock.unlock();
          back_off_from(*failed_at);
          continue;
        }
      }

      after_grab();
      pass_greyscale = s.greyscale_transform.load();
      pass_flip = s.flip_mode.load();
      {
        Frame_Lock frame_lock(debayer_mutex);
        publish_grab(target);
        if (!display_step(frame_lock)) {
          error_text = "Pixel mapping not supported";
          on_fatal_error(error_text);
          return -1;
        }
      }
      if (rules.clear_message_under_lock && preview_screen) preview_screen->clear_frame_message();
      if (engine_lock.owns_lock()) engine_lock.unlock();
      if (!rules.clear_message_under_lock && preview_screen) preview_screen->clear_frame_message();

      if (s.calibration_command.load() != 0) capture_calibration_frame();
      if (s.integrating.load()) integration_step();
      if (s.saving.load()) {
        saved_ms_total += previous_ms;
        save_step(previous_ms, rules);
      }
    } catch (const std::exception& e) {
      error_text = e.what();
      on_fatal_error(error_text);
      return -1;
    }

    previous_ms = milliseconds_since(pass_start);
    // The window may fall behind a fast camera: it takes the pass times that came meanwhile
    // with the one message that waits for it.
    sender.post_latest_int(pass_time_slot, previous_ms, ID_FPS_UPDATE);
    if (rules.reset_failures_at_end) exposure_failures = 0;
    if (rules.clear_cancel_at_end) s.exposure_cancel_in_progress = false;
    if (failed_at) back_off_from(*failed_at);
  }
}

// ---- Frame readers ----

template <typename Sample, typename View, typename Corrected>
Histogram_Frame<Sample> Video_Engine::read_frame(bool calibration_view, View view,
                                                 Corrected corrected) {
  Histogram_Frame<Sample> frame;
  if (!capture_state) return frame;
  frame.width = width.load();
  frame.height = height.load();
  const size_t pixels = size_t(frame.width) * size_t(frame.height);
  const int32_t mode = capture_state->calibration_mode.load();
  if (mode > 9 && capture_state->calibrated_output.load()) {
    // The corrected copy of the preview, under the calibration engine's own lock; the engine
    // is looked up under the lock that its destruction takes.
    std::scoped_lock lookup(calibration_mutex);
    if (Calibration_Engine* engine = calibration_engine.load()) {
      frame.hold = engine->lock_data();
      frame.pixels = corrected(*engine);
      frame.channels = pixels ? int(engine->sample_count() / pixels) : 0;
    }
    return frame;
  }
  // A correction in progress finishes first.
  if (mode != 6) std::scoped_lock wait_for_correction(calibration_mutex);
  frame.hold = Frame_Lock(debayer_mutex);
  // A camera whose image size changes (a DSLR) changes it under this lock, with the buffers.
  frame.width = width.load();
  frame.height = height.load();
  const Frame_View<Sample> v = view(calibration_view);
  frame.pixels = v.pixels;
  frame.channels = v.channels;
  return frame;
}

Histogram_Frame<uint8_t> Video_Engine::get_frame8(bool calibration_view) {
  return read_frame<uint8_t>(
      calibration_view, [this](bool c) { return frame_view8(c); },
      [](Calibration_Engine& e) { return e.get_corrected8(); });
}

Histogram_Frame<uint16_t> Video_Engine::get_frame16(bool calibration_view) {
  return read_frame<uint16_t>(
      calibration_view, [this](bool c) { return frame_view16(c); },
      [](Calibration_Engine& e) { return e.get_corrected16(); });
}

}  // namespace Orvix
