#pragma once
// The calibration frames dialog for one kind of frame (0 flat fields, 1 dark frames, 2 bias
// frames), with two faces in one window: the capture face runs a calibration capture on the
// capture thread, which saves every frame and their average as a "_master" file; the load face
// loads a dark or flat master from a TIFF file into the engine's calibration engine and switches
// live calibration on and off. The dialog works on the main window's records: Capture_State
// (live at once), User_Settings (changed for a run, restored when the dialog goes) and
// Calibration_Flags (written only by OK). Every way out ends the modal loop with 0 and destroys
// the dialog. GUI thread only; the capture thread reaches it through queued text events.

#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/timer.h>

#include <cstdint>
#include <string>
#include <vector>

class wxButton;
class wxCheckBox;
class wxChoice;
class wxListBox;
class wxPanel;
class wxRadioButton;
class wxScrollEvent;
class wxSizer;
class wxSlider;
class wxTextCtrl;
class wxTimerEvent;
class qvStaticText;
struct Calibration_Flags;
struct Capture_State;
struct User_Settings;

namespace Orvix {
class Cam_Processor;
class Calibration_Engine;
class Video_Engine;
}  // namespace Orvix

// Arguments and result of the folder and file choosers, opened through the dialog seam's
// show_modal_request under the names "Calibration_Folder_Chooser" and
// "Calibration_File_Chooser" with a pointer to this record. `chosen` is empty when the user
// cancelled.
struct Calibration_Path_Request {
  std::string title;
  std::string start;
  std::string wildcard;  // file chooser only
  std::string chosen;
};

class UI__Calibration_Frames : public wxDialog {
 public:
  enum : int {
    id_ok = 10000,
    id_cancel = 10001,
    id_change_path = 10002,
    id_capture = 10003,
    id_pause = 10004,
    id_stop = 10005,
    id_locate = 10006,
    id_deactivate = 10007,
    id_exposure = 10008,
    id_calibration_mode = 10009,
    id_save_format = 10010,
    id_activate = 10011,
    id_timer = 10012,
    id_source = 10013,
  };
  enum Kind : int { flat = 0, dark = 1, bias = 2 };

  UI__Calibration_Frames(wxWindow* parent, const wxString& title, User_Settings* settings,
                         Calibration_Flags* calibration, Orvix::Cam_Processor* processor,
                         Orvix::Video_Engine* engine, Capture_State* state, int exposure_min_ms,
                         int exposure_max_ms, int exposure_ms, int kind, bool load_face,
                         uint16_t camera_kind, bool loading_unsupported);
  ~UI__Calibration_Frames() override;

  int ShowModal() override;

  // Writes Capture_State's calibration mode from the two flags and the Calibration Mode choice.
  void apply_calibration_mode(bool flat_on, bool dark_on);
  void set_capture_controls_enabled(bool on);
  void show_capture_summary();
  void show_load_requirements();
  // "Greyscale", "RAW", "RGB" or "Greyscale (transformed)"; stores the expected channel count.
  std::string colour_description();

  // Shows the measured mean as a percentage of full scale (the 500 ms timer's work).
  void update_average_pixel_value();
  // Loads a master through the same steps as Locate, without the chooser.
  bool load_master_path(const std::string& path);
  // The capture thread has ended: a run in progress or stopping ends with what was saved.
  void capture_thread_ended();

  // Handlers of the event table.
  void on_close(wxCloseEvent& event);
  void on_cancel(wxCommandEvent& event);
  void on_ok(wxCommandEvent& event);
  void on_capture(wxCommandEvent& event);
  void on_pause(wxCommandEvent& event);
  void on_stop(wxCommandEvent& event);
  void on_change_path(wxCommandEvent& event);
  void on_locate(wxCommandEvent& event);
  void on_deactivate(wxCommandEvent& event);
  void on_calibration_mode(wxCommandEvent& event);
  void on_activate(wxCommandEvent& event);
  void on_source_choice(wxCommandEvent& event);
  void on_timer(wxTimerEvent& event);
  void on_exposure_slider(wxScrollEvent& event);
  void on_run_finished(wxCommandEvent& event);
  void on_frames_saved(wxCommandEvent& event);
  void on_capture_error(wxCommandEvent& event);
  void on_warning_text(wxCommandEvent& event);

  // What tests look at.
  bool is_capturing() const { return capturing; }
  bool is_cancelling() const { return cancelling; }
  bool has_pending_changes() const { return changes_pending; }
  int expected_channel_count() const { return expected_channels; }
  wxRadioButton* load_radio() const { return load_radio_; }
  wxRadioButton* capture_radio() const { return capture_radio_; }
  wxPanel* capture_panel() const { return capture_panel_; }
  wxPanel* load_panel() const { return load_panel_; }
  wxPanel* exposure_panel() const { return exposure_panel_; }
  wxSlider* exposure_slider() const { return exposure_slider_; }
  wxTextCtrl* average_text() const { return average_text_; }
  wxTextCtrl* path_text() const { return path_text_; }
  wxTextCtrl* filename_text() const { return filename_text_; }
  wxTextCtrl* frames_text() const { return frames_text_; }
  wxChoice* save_format_choice() const { return save_format_; }
  wxChoice* mode_choice() const { return mode_choice_; }
  wxCheckBox* activate_box() const { return activate_; }
  wxTextCtrl* master_text() const { return master_text_; }
  wxListBox* info_list() const { return info_list_; }
  wxButton* button(int id) const;
  std::vector<std::string> info_lines() const;

 private:
  void build_layout(bool load_face, bool loading_unsupported);
  void init_controls();
  void show_face(bool load);
  void fill_info(const std::vector<std::string>& lines);
  void show_progress(int32_t count);
  bool validate_capture_fields();
  void start_capture();
  void finish_capture(int32_t count);
  bool query_close();
  void restore_exposure();
  void end_and_destroy();
  bool load_master_file(const std::string& path, int file_class);
  bool check_master_compatible(uint32_t width, uint32_t height, uint16_t samples, uint16_t bits);
  template <typename T>
  bool load_tiff_master(const std::string& path);
  template <typename T>
  bool install_master(const std::vector<T>& samples, uint16_t samples_per_pixel);
  void master_installed(const std::string& loaded_text);
  void deactivate_master();
  bool loaded_copy() const { return kind == flat ? flat_loaded : dark_loaded; }
  void post_to_parent(int32_t id);

  // Inputs.
  wxWindow* parent_window;
  User_Settings* settings;
  Calibration_Flags* calibration;
  Orvix::Cam_Processor* processor;
  Orvix::Video_Engine* engine;
  Capture_State* state;
  const int exposure_min_ms, exposure_max_ms, exposure_start_ms;
  const int kind;
  const uint16_t camera_kind;

  // State.
  bool changes_pending = false;
  bool capturing = false;
  bool cancelling = false;
  bool colour_camera = false;
  bool sixteen_bit = false;
  bool flat_loaded = false, dark_loaded = false;
  bool mode_changed = false;
  bool exposure_changed = false;
  bool destroy_requested = false;
  int64_t saved_exposure = 0;
  int32_t frame_count = 0;
  int expected_channels = 1;
  int32_t last_progress_count = 0;
  uint16_t width = 0, height = 0;
  int32_t units_per_ms = 1;
  std::string camera_name;
  int wrap_width = 400;
  std::string saved_path, saved_prefix;
  int32_t saved_index = 0;
  int32_t saved_output_format = 0;
  wxFont font8, font9;
  wxTimer timer;

  // Controls.
  wxSizer* top_sizer = nullptr;
  wxRadioButton* load_radio_ = nullptr;
  wxRadioButton* capture_radio_ = nullptr;
  wxPanel* capture_panel_ = nullptr;
  wxPanel* load_panel_ = nullptr;
  wxPanel* exposure_panel_ = nullptr;
  wxSlider* exposure_slider_ = nullptr;
  wxTextCtrl* average_text_ = nullptr;
  wxTextCtrl* path_text_ = nullptr;
  wxTextCtrl* filename_text_ = nullptr;
  wxTextCtrl* frames_text_ = nullptr;
  wxChoice* save_format_ = nullptr;
  wxButton* change_path_ = nullptr;
  wxButton* capture_button_ = nullptr;
  wxButton* pause_button_ = nullptr;
  wxButton* stop_button_ = nullptr;
  wxTextCtrl* master_text_ = nullptr;
  wxButton* locate_ = nullptr;
  wxButton* deactivate_ = nullptr;
  wxChoice* mode_choice_ = nullptr;
  wxCheckBox* activate_ = nullptr;
  wxListBox* info_list_ = nullptr;
  wxButton* ok_button_ = nullptr;
  wxButton* cancel_button_ = nullptr;

  wxDECLARE_EVENT_TABLE();
};
