// What bends the loop's rhythm: control changes the GUI posts for the capture thread to
// write, the exposure delay and the long-exposure trigger, and the counting of failed
// exposures that decides when the camera counts as lost.

#include <chrono>
#include <thread>

#include "app/Capture_State.h"
#include "app/Log_Line.h"
#include "app/Ovx_SendEvent.h"
#include "app/Text_Routines.h"
#include "camera/Cam_Processor.h"
#include "display/Preview_Screen.h"
#include "engine/capture/Video_Engine.h"

namespace Orvix {

namespace {

// This value of exposure_delay stands for no time at all: wait_exposure tests for it and then
// waits for expose_now instead of a clock.
constexpr int32_t trigger_mode = -1;
// Posted in place of the remaining seconds while the trigger is awaited, so the receiver of
// ID_EXPOSURE_LOOP_STATE has to tell it from a countdown.
constexpr int32_t trigger_waiting = 10000;
constexpr int32_t delay_switched_off = 10002;
// The test is "greater than", so the 201st counted failure is the first one past the limit.
constexpr int32_t quick_failure_limit = 200;

struct Control_Entry {
  int32_t code;
  const char* name;
  // A pointer to member, so one table serves whichever Capture_State is at hand. It fits only
  // fields of type std::atomic<int32_t>.
  std::atomic<int32_t> Capture_State::*value;
};

// poll_controls searches this table before its switch, so a code entered here hides a case of the
// same number there. Code 3, the exposure, is left out because its value is read as 64 bits and it
// has its own failure handling.
const Control_Entry control_table[] = {
    {1, "Bandwidth", &Capture_State::usb_bandwidth},
    {2, "High Speed Mode", &Capture_State::usb_speed},
    {4, "Gain", &Capture_State::gain},
    {5, "Gamma", &Capture_State::gamma},
    {6, "Brightness", &Capture_State::brightness},
    {7, "Contrast", &Capture_State::contrast},
    {8, "Sharpness", &Capture_State::sharpness},
    {9, "Hue", &Capture_State::hue},
    {10, "Saturation", &Capture_State::saturation},
    {11, "WB - Red", &Capture_State::wb_red},
    {12, "WB - Green", &Capture_State::wb_green},
    {13, "WB - Blue", &Capture_State::wb_blue},
    {14, "White Balance", &Capture_State::white_balance},
    {15, "Black Level", &Capture_State::black_level},
    {16, "Colour Temp", &Capture_State::colour_temp},
    {17, "Colour Tint", &Capture_State::colour_tint},
};

}  // namespace

// Sets the pending code to 0 only if it is still the one just handled. If the GUI has posted 5
// while 4 was being written, the exchange fails and 5 stays for the next poll.
void Video_Engine::clear_control_code(int32_t code) {
  int32_t expected = code;
  capture_state->pending_control.compare_exchange_strong(expected, 0);
}

// Handles at most one request per call. The request carries only a code; the value is read from
// capture_state at this moment, so several quick changes of one control end in a single write of
// the latest value.
void Video_Engine::poll_controls() {
  const int32_t code = capture_state->pending_control.load();
  for (const Control_Entry& entry : control_table) {
    if (entry.code != code) continue;
    apply_control(processor->map_control_id(code), (capture_state->*entry.value).load(),
                  entry.name, code);
    return;
  }
  switch (code) {
    case 0: return;
    case 3: apply_exposure(); return;
    case 41:
      select_bayer_pattern();
      clear_control_code(41);
      return;
    // The clearing is left to check_roi_limits, because it may decide to keep the request pending.
    case 44: check_roi_limits(); return;
    case 71:
    case 72:
    case 73: one_touch_control(code); return;
    default:
      // Without this an unknown code would stay pending and be logged again at the next poll.
      clear_control_code(code);
      log_line("[PROC] Invalid control, resetting", 35);
      return;
  }
}

// Writes one control and lets no exception from set_control out. The code is cleared after a
// failure as well, so a camera that refuses a value is not asked again until the GUI posts anew.
void Video_Engine::apply_control(int32_t vendor_id, int32_t value, const std::string& name,
                                 int32_t code) {
  // Failures counted under the old setting no longer weigh towards the limits in
  // report_exposure_failure.
  exposure_failures = 0;
  try {
    processor->set_control(vendor_id, value);
  } catch (const std::exception& e) {
    if (preview_screen)
      preview_screen->show_message(name + ": Not Responding: " + e.what(), 2, 2);
    log_line(std::string("[PROC] Control Not Responding (") + e.what() +
                 ")  control number: " + std::to_string(vendor_id),
             31);
  } catch (...) {
    log_line_value(
        "[PROC]: An unhandled exception occurred while setting the camera control, control was: ",
        vendor_id, 31);
  }
  clear_control_code(code);
}

// Writes the exposure along one of two paths. They differ in their bookkeeping: the generic path
// raises exposure_not_responding on failure, the other restarts the failure count and logs the
// error.
void Video_Engine::apply_exposure() {
  const int64_t exposure = capture_state->exposure.load();
  try {
    // A generic camera without absolute exposure takes the else branch, like the other camera
    // kinds.
    if (camera_kind == kind_generic && processor->has_absolute_exposure()) {
      try {
        processor->set_exposure(exposure);
      } catch (const std::exception& e) {
        if (preview_screen)
          preview_screen->show_message(std::string("Exposure: Not Responding: ") + e.what(), 2, 2);
        clear_control_code(3);
        capture_state->exposure_not_responding = true;
      }
    } else {
      exposure_failures = 0;
      try {
        processor->set_exposure(exposure);
      } catch (const std::exception& e) {
        if (preview_screen)
          preview_screen->show_message(std::string("Exposure: Not Responding: ") + e.what(), 2, 2);
        log_line(std::string("[PROC] Control Not Responding (") + e.what() +
                     ")  control was exposure",
                 31);
      }
    }
  } catch (...) {
    log_line("[PROC]: An unhandled exception occurred while setting the camera control, control "
             "was: Exposure",
             31);
  }
  clear_control_code(3);
}

// Reads back from the camera what a one-touch adjustment has settled on, stores it in
// capture_state and then tells the GUI. A failed read throws past the post, so a "done" event
// means the stored value is fresh.
void Video_Engine::one_touch_control(int32_t code) {
  // Cleared before the read, so a request posted while the camera is being asked is not wiped out
  // afterwards.
  clear_control_code(code);
  Capture_State& s = *capture_state;
  Ovx_SendEvent sender(main_window);
  try {
    if (code == 71) {
      s.gain = processor->poll_control_value(processor->map_control_id(control_gain));
      sender.post_id(ID_ONE_TOUCH_GAIN_DONE);
    } else if (code == 72) {
      s.exposure = processor->poll_control_value(processor->map_control_id(control_exposure));
      sender.post_id(ID_ONE_TOUCH_EXPOSURE_DONE);
    } else if (code == 73) {
      // The four values go through locals, so a throwing read leaves the stored white balance
      // untouched instead of half replaced.
      int32_t red = 0, green = 0, blue = 0, general = 0;
      processor->get_white_balance(red, green, blue, general);
      s.wb_red = red;
      s.wb_green = green;
      s.wb_blue = blue;
      s.white_balance = general;
      if (!s.software_auto.load()) sender.post_id(ID_ONE_TOUCH_WB_DONE);
    }
  } catch (const std::exception& e) {
    log_line(std::string("[PROC] Failed to get control value after one-touch, error is : ") +
                 e.what(),
             31);
  } catch (...) {
    log_line("[PROC] Failed to get control value after one-touch, no further error message "
             "available",
             31);
  }
}

// Applies the region's start position and then holds roi_x and roi_y between 0 and the room left
// beside the frame. Once a region is supported the request is cleared, even if the camera throws.
void Video_Engine::check_roi_limits() {
  Capture_State& s = *capture_state;
  // The request waits until a region of interest is in use.
  if (!s.roi_supported.load()) return;
  const auto show = [this](const char* text, int duration) {
    if (preview_screen) preview_screen->show_message(text, 2, duration);
  };
  try {
    processor->apply_roi_start();
    // With a sensor width of 1920 and a frame width of 1280 the limit is 640, so a roi_x of 700
    // becomes 640. The arithmetic is signed, so a frame wider than the maximum gives a negative
    // limit rather than a huge one.
    const int32_t x_limit = int32_t{max_width} - int32_t{width.load()};
    if (s.roi_x.load() >= x_limit) {
      show("ROI: Width Limit Reached", 1);
      s.roi_x = x_limit;
    }
    // Comes after the upper limit on purpose of order: a negative limit stored above is raised to
    // 0 here.
    if (s.roi_x.load() < 1) {
      show("ROI: Width Limit Reached", 1);
      s.roi_x = 0;
    }
    const int32_t y_limit = int32_t{max_height} - int32_t{height.load()};
    if (s.roi_y.load() >= y_limit) {
      show("ROI: Height Limit Reached", 1);
      s.roi_y = y_limit;
    }
    if (s.roi_y.load() < 1) {
      show("ROI: Height Limit Reached", 1);
      s.roi_y = 0;
    }
  } catch (const std::exception&) {
    show("ROI: Not Responding...", 2);
  }
  clear_control_code(44);
}

// Returns true when the pass may expose and false when the caller should go round again. The delay
// is in whole seconds and is measured from pass_start, so time already spent in the pass counts
// towards it.
bool Video_Engine::wait_exposure(Clock::time_point pass_start, Ovx_SendEvent& sender) {
  Capture_State& s = *capture_state;
  // Read once and compared with the live value while waiting, which is how a new delay ends the
  // old wait.
  const int32_t delay = s.exposure_delay.load();
  // Both helpers check stream_paused first, so the camera is called only on a change of state. The
  // flag is set after the call; if that throws, the next attempt tries again.
  const auto pause_stream = [this] {
    if (stream_paused) return;
    processor->set_stream_paused(false);
    stream_paused = true;
  };
  const auto resume_stream = [this] {
    if (!stream_paused) return;
    processor->set_stream_paused(true);
    stream_paused = false;
  };

  if (delay == 0) {
    resume_stream();
    s.exposure_delay_active = false;
    sender.post_id_int_quiet(delay_switched_off, ID_EXPOSURE_LOOP_STATE);
    log_line("[PROC] Disabling exposure delay", 37);
    return true;
  }

  if (delay == trigger_mode) {
    sender.post_id_int_quiet(trigger_waiting, ID_EXPOSURE_LOOP_STATE);
    pause_stream();
    if (run_end_requested()) return false;  // no exposure for a run that is to end
    if (!s.expose_now.load()) {
      // About a second between looks, cut short by "expose now", the end of the loop or of
      // the run, or a new delay.
      const auto until = Clock::now() + std::chrono::seconds(1);
      while (Clock::now() < until && !s.expose_now.load() && s.loop_running.load() &&
             s.exposure_delay.load() == delay && !run_end_requested())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      // False even when "expose now" ended the wait: the flag is still set, and the next call
      // finds it and exposes.
      return false;
    }
    resume_stream();
    // Consumes the request, so one trigger gives one exposure.
    s.expose_now = false;
    log_line("[PROC] Exposing the camera", 37);
    return true;
  }

  sender.post_id_int_quiet(delay, ID_EXPOSURE_LOOP_STATE);
  auto reported = Clock::now();
  while (true) {
    // A capture that starts meanwhile does not cut the wait short: its frames are the ones
    // taken after each full delay. One that is to end does.
    if (!s.loop_running.load() || s.exposure_delay.load() != delay || run_end_requested())
      return false;
    pause_stream();
    const int32_t elapsed = milliseconds_since(pass_start);
    // The product is formed in 64 bits because a delay of 3,000,000 seconds is 3,000,000,000 ms,
    // beyond the range of int32_t.
    if (int64_t{elapsed} >= int64_t{delay} * 1000 || s.expose_now.load()) {
      resume_stream();
      s.expose_now = false;
      return true;
    }
    // Sends the countdown about once a second. With a delay of 30 and 4200 ms elapsed, the
    // division gives 4 and the GUI receives 26.
    if (Clock::now() - reported > std::chrono::milliseconds(999)) {
      sender.post_id_int_quiet(delay - elapsed / 1000, ID_EXPOSURE_LOOP_STATE);
      reported = Clock::now();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Counts a failed exposure and decides how loudly to report it. Returns -1 when quick failures
// have passed their limit, otherwise 0, which lets the caller carry on.
int32_t Video_Engine::report_exposure_failure(const std::string& text, int32_t code,
                                              Frame_Lock& engine_lock) {
  // Released before the messages and the sleep, so other users of the engine are not held up. It
  // is not taken again here, so the caller returns to an unlocked engine_lock.
  if (engine_lock.owns_lock()) engine_lock.unlock();
  const int32_t count = ++exposure_failures;
  std::string message = replace_all(text, "\n\n", true) + ": Count = " + std::to_string(count);
  // Captures message by reference, so the text appended below for code -2 appears on screen too.
  const auto show = [&] {
    if (preview_screen) preview_screen->show_message(message, 2, -1);
  };

  // This failure still raises the count, but it neither posts a lost connection nor sleeps.
  if (code == -2) {
    message += " (if active, the connection monitor will reset the camera soon)";
    show();
    return 0;
  }
  if (code >= 1000 || code == -1) {
    // Equality makes the event go out as the count meets the limit, not again at every later
    // failure.
    if (count == capture_state->monitor_frame_limit.load()) {
      show();
      Ovx_SendEvent(main_window).post_id_text(message, ID_CONNECTION_LOST);
    }
  } else {
    // A failure that came back within a second.
    show();
    if (count > quick_failure_limit) {
      Ovx_SendEvent(main_window).post_id_text_int(message, -1, ID_CONNECTION_LOST);
      return -1;
    }
  }
  log_line("Exposure Failed: " + message, 31);
  // Keeps failures that return at once from spinning the loop: 200 of them take at least two
  // seconds.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return 0;
}

}  // namespace Orvix
