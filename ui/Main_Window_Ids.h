#pragma once
// Identifiers the main window's event table uses besides those of the layout
// (ui/Primary_UI_Ids.h): buttons and menu items the layout does not build yet, the timers,
// and worker codes without a name among the Ovx_EventId codes.

namespace Main_Id {

enum : int {
  menu_system_log = 10002,
  menu_reset_10022 = 10022,
  button_cancel_bulb = 12029,
  button_show_controls = 12032,
  button_experimental = 12036,
  slider_release_ignored = 15025,
  timer_exposure = 17001,
  timer_progress = 17002,
  timer_cooler = 17003,
  timer_monitor = 17004,
  worker_delayed_exposure = 1000012,
  worker_code_1000016 = 1000016,
  worker_exposure_slider_enable = 1000034,
};

}  // namespace Main_Id
