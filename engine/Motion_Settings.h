#pragma once
// Settings of motion detection, written by the motion-detection options dialog on the GUI
// thread and read frame by frame by the detector on the capture thread; atomic for that reason.
// Reached through Capture_State::motion_settings.

#include <atomic>
#include <cstdint>

struct Motion_Settings {
  // Background modes.
  static constexpr int32_t dynamic_background = 0;  // the reference follows every frame
  // Performance options.
  static constexpr int32_t full_frame = 0;  // any other value: reduce frames wider or taller
                                            // than 640 pixels before comparing

  std::atomic<int32_t> threshold{0};  // motion when more than this many pixels changed
  std::atomic<int32_t> hold_frames{1};  // frames reported after the motion stops
  std::atomic<int32_t> background_mode{0};
  std::atomic<int32_t> noise_compensation{0};  // 0 Off .. 4 Maximum: the per-pixel threshold
  std::atomic<int32_t> performance_option{0};
  std::atomic<int32_t> sensitivity_scale{0};  // the dialog's scale choice for the threshold
  std::atomic<bool> active{false};            // "Activate": the user wants motion-gated runs
  std::atomic<bool> motion_on{false};         // detection gates captures
  std::atomic<bool> test_running{false};      // the dialog's test runs; counts are reported
};
