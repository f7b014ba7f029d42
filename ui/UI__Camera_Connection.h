#pragma once
// The modal dialog in which the user finds a camera among every family's devices, opens it,
// picks its pixel format and resolution and hands the open processor over.
//
// The dialog makes one processor per camera family (from a Camera_Family_Table), lists each
// family's cameras in its drop-down, opens a camera as soon as it is chosen and fills the
// format and resolution lists. "&Connect" commits the choices, destroys every other family's
// processor and gives the chosen one to the caller; "C&ancel" and the close box destroy them
// all. Either way the modal loop ends with 0 and the dialog destroys itself (deferred), so the
// caller reads the outcome only through the pointers it passed in.
//
// Ownership: until Connect completes, the dialog owns every processor and *processor_out only
// names the chosen one. After a completed Connect the caller owns *processor_out (and deletes
// it); after a cancel *processor_out is null.
//
// GUI thread only; every camera call is synchronous.

#include <wx/font.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/Camera_Families.h"
#include "ui/Closing_Dialog.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxCloseEvent;
class wxComboBox;
class wxCommandEvent;
class wxListBox;
class wxPanel;
class wxTextCtrl;

namespace Orvix {
class Cam_Processor;
}

// Arguments and results of the custom-resolution dialog, opened through the dialog seam's
// show_modal_request under the name "UI__CustomResolution" with a pointer to this record.
// Confirming writes width and height and clears cancelled; cancelling or closing sets it.
struct Custom_Resolution_Request {
  std::string title;
  Orvix::Cam_Processor* processor = nullptr;
  uint16_t* width = nullptr;
  uint16_t* height = nullptr;
  bool* cancelled = nullptr;
};

// Arguments of the DSLR output-format dialog, opened under the name "UI__DSLR_Output_Formats"
// with a pointer to this record. Its result is 0 when the user applied a format, 1 when the
// user cancelled or closed it.
struct Dslr_Output_Request {
  Orvix::Cam_Processor** processor = nullptr;
  std::string format;  // "JPEG" or "RAW"
};

class UI__Camera_Connection : public Closing_Dialog {
 public:
  // The caller's variables: its processor pointer, the start-up delay (seconds), the
  // connection-monitor class (2 on entry), the monitor switch (its value on entry ticks the
  // monitor box) and the cancel flag. `families` says how each family's processor is made,
  // counted and named.
  UI__Camera_Connection(const wxString& title, Orvix::Cam_Processor** processor_out,
                        int32_t* startup_delay_out, int32_t* monitor_class_out,
                        bool* monitor_enabled_out, bool* cancelled_out,
                        Camera_Family_Table families = standard_camera_families());
  ~UI__Camera_Connection() override;

  // ---- Handlers (event table) ----
  void on_cancel(wxCommandEvent& event);
  void on_cancel(wxCloseEvent& event);
  void on_connect(wxCommandEvent& event);
  void on_monitor_toggled(wxCommandEvent& event);
  void on_camera_dropdown(wxCommandEvent& event);
  void on_camera_selected(wxCommandEvent& event);
  void on_format_selected(wxCommandEvent& event);
  void on_resolution_selected(wxCommandEvent& event);
  void on_libuvc_toggled(wxCommandEvent& event);

  // ---- Routines ----
  // Counts and lists every family's cameras into the drop-down and the status lines.
  void discover_cameras();
  void count_all_cameras();
  // The family's count; 0 for an empty slot or a count that throws (failed is then set and
  // error holds the text). Never throws.
  uint16_t count_family(Camera_Family family, bool& failed, std::string& error);
  void list_family(Camera_Family family);
  // Writes `text` as status line `row` (when row is not beyond the current lines).
  void set_status_line(const wxString& text, int row, bool clear_first);
  // Opens the camera chosen in the drop-down and lists its formats.
  void select_camera();
  void select_format();
  void select_resolution();
  void show_connection_error(const std::string& text, const std::string& title);
  // 0 AUTO, 1 MONO, 2 COLOUR.
  int ask_morane_sensor_type();
  // Destroys every processor but the chosen family's.
  void destroy_other_processors();
  void destroy_all_processors();

  // ---- State, for the caller's tests and diagnostics ----
  const std::vector<Camera_List_Entry>& list_entries() const { return entries; }
  Orvix::Cam_Processor* processor_slot(Camera_Family family) const;
  uint16_t family_count(Camera_Family family) const { return family_counts.at(family); }
  int32_t listed_count() const { return listed_total; }
  bool cameras_missing() const { return no_cameras; }
  int32_t selected_position() const { return selected_entry; }
  int32_t chosen_family() const { return selected_family; }
  uint16_t chosen_format() const { return format_index; }
  uint16_t chosen_resolution() const { return resolution_index; }

  wxComboBox* camera_control() const { return camera_choice; }
  wxChoice* format_control() const { return format_choice; }
  wxChoice* resolution_control() const { return resolution_choice; }
  wxTextCtrl* startup_delay_control() const { return startup_delay_text; }
  wxTextCtrl* sdk_control() const { return sdk_text; }
  wxButton* connect_control() const { return connect_button; }
  wxButton* cancel_control() const { return cancel_button; }
  wxListBox* status_control() const { return status_list; }
  wxCheckBox* monitor_control() const { return monitor_check; }
  wxCheckBox* libuvc_control() const { return libuvc_check; }

 private:
  void build_layout();
  void build_camera_row();
  void build_options_grid();
  void build_status_list();
  void build_buttons();
  void create_processors();
  void cancel();
  void on_uncaught(const char* text);
  // The chosen family's processor, or null.
  Orvix::Cam_Processor* chosen_processor() const;

  Orvix::Cam_Processor** processor_out;
  std::array<std::unique_ptr<Orvix::Cam_Processor>, camera_family_count> processors;
  bool* cancelled_out;
  bool* monitor_enabled_out;
  bool no_cameras = false;
  bool picam_selected = false;
  int32_t* monitor_class_out;
  int32_t* startup_delay_out;
  int32_t selected_entry = -1;
  int32_t listed_total = 0;
  int32_t hvx_selections = 0;
  std::array<uint16_t, camera_family_count> family_counts{};
  uint16_t format_index = 0;
  uint16_t resolution_index = 0;
  // One row per drop-down line; grows with the number of cameras listed.
  std::vector<Camera_List_Entry> entries;
  // The family and device index of the camera last chosen, -1 before any choice. Connect
  // keeps this family's processor whatever the drop-down shows after a refresh.
  int32_t selected_family = -1;
  uint16_t selected_index = 0;
  Camera_Family_Table families;

  wxFont font_small, font_normal, font_fixed;

  wxPanel* camera_panel = nullptr;
  wxPanel* options_panel = nullptr;
  wxPanel* status_panel = nullptr;
  wxComboBox* camera_choice = nullptr;
  wxChoice* format_choice = nullptr;
  wxChoice* resolution_choice = nullptr;
  wxTextCtrl* startup_delay_text = nullptr;
  wxButton* connect_button = nullptr;
  wxButton* cancel_button = nullptr;
  wxListBox* status_list = nullptr;
  wxCheckBox* monitor_check = nullptr;
  wxCheckBox* libuvc_check = nullptr;
  wxTextCtrl* sdk_text = nullptr;

  wxDECLARE_EVENT_TABLE();
};
