#pragma once
// The motion-detection options: the settings of the detector that gates captures, written into
// the shared record at once so that a running capture or test follows them; a live sensitivity
// test on the stream and an automatic sensitivity taken from the next detection. OK keeps the
// values, Cancel and the close box put back what the record held at opening, after asking.
// GUI thread only; every write is one atomic store the capture thread picks up.

#include <wx/string.h>
#include <wx/timer.h>

#include <chrono>
#include <cstdint>

#include "ui/options/Option_Dialog.h"

class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxCloseEvent;
class wxCommandEvent;
class wxScrollEvent;
class wxSlider;
class wxTextCtrl;
class wxTimerEvent;
struct Capture_State;
struct Motion_Settings;

namespace Orvix {
class Cam_Processor;
}

class UI_Options_MotionDetect : public Option_Dialog {
 public:
  enum : int {
    id_slider = 0,
    id_value = 1,
    id_hold_frames = 2,
    id_activate = 3,
    id_auto_sensitivity = 4,
    id_ok = 5,
    id_cancel = 6,
    id_reset_counter = 7,
    id_start_test = 8,
    id_reset_auto = 9,
    id_noise = 10,
    id_background = 11,
    id_performance = 12,
    id_scale = 13,
  };

  // The values of the record, as one copy.
  struct Values {
    int32_t sensitivity = 0;
    int32_t hold_frames = 1;
    int32_t background_mode = 0;
    int32_t noise_compensation = 0;
    int32_t performance_mode = 0;
    int32_t sensitivity_scale = 0;
    bool active = false;
    bool gated_saving = false;
    bool test_running = false;
  };
  static Values values_of(const Motion_Settings& settings);
  static void store_values(const Values& values, Motion_Settings& settings);

  // The slider range of a scale, and the scale whose range holds a sensitivity.
  static void scale_range(int scale, int& minimum, int& maximum);
  static int scale_for(int32_t sensitivity);
  // "Max" at 0, "Min" above 9999999, else the number.
  static wxString sensitivity_text(int32_t value);

  // The state and processor are the opener's and outlive the dialog; `processor` is null
  // without a camera. `capturing`: the opener is running a capture.
  UI_Options_MotionDetect(const wxString& title, Capture_State* state,
                          Orvix::Cam_Processor* processor, bool capturing);
  ~UI_Options_MotionDetect() override;

  void on_close(wxCloseEvent& event);
  void on_ok(wxCommandEvent& event);
  void on_cancel(wxCommandEvent& event);
  void on_start_test(wxCommandEvent& event);
  void on_reset_counter(wxCommandEvent& event);
  void on_auto_sensitivity(wxCommandEvent& event);
  void on_reset_auto(wxCommandEvent& event);
  void on_sensitivity_scroll(wxScrollEvent& event);
  void on_sensitivity_scale(wxCommandEvent& event);
  void on_background_mode(wxCommandEvent& event);
  void on_noise_compensation(wxCommandEvent& event);
  void on_performance_option(wxCommandEvent& event);
  void on_hold_frames_text(wxCommandEvent& event);
  void on_test_ended(wxCommandEvent& event);
  void on_motion_detected(wxCommandEvent& event);
  void on_stop_timeout(wxTimerEvent& event);

  void update_slider_range();
  void set_sensitivity(int32_t value);
  // Asks before putting back the values found at opening; false: stay open.
  bool confirm_cancel();

  Motion_Settings& settings() const { return *motion; }

  wxChoice* noise_choice = nullptr;
  wxChoice* background_choice = nullptr;
  wxChoice* performance_choice = nullptr;
  wxTextCtrl* hold_frames_field = nullptr;
  wxChoice* scale_choice = nullptr;
  wxSlider* slider = nullptr;
  wxTextCtrl* value_field = nullptr;
  wxButton* auto_button = nullptr;
  wxTextCtrl* auto_value_field = nullptr;
  wxButton* reset_auto_button = nullptr;
  wxButton* start_test_button = nullptr;
  wxTextCtrl* detections_field = nullptr;
  wxButton* reset_counter_button = nullptr;
  wxCheckBox* activate_box = nullptr;
  wxButton* ok_button = nullptr;
  wxButton* cancel_button = nullptr;

  // Test state.
  bool test_active = false;
  bool test_button_stop = false;
  bool auto_pending = false;
  int32_t last_difference = 0;
  int32_t detection_count = 0;
  // How long a stopping test waits for the engine's end report before ending by itself.
  std::chrono::milliseconds stop_timeout{10000};

 private:
  void build_layout();
  void build_options_group(wxBoxSizer* main_sizer);
  void build_sensitivity_group(wxBoxSizer* main_sizer);
  void build_test_group(wxBoxSizer* main_sizer);
  void build_button_row(wxBoxSizer* main_sizer);
  void load_values(bool capturing);
  bool refuse_during_test();
  void return_to_idle();

  Capture_State* state;
  Orvix::Cam_Processor* processor;
  Motion_Settings* motion = nullptr;
  Values revert;
  wxTimer stop_timer;

  wxDECLARE_EVENT_TABLE();
};
