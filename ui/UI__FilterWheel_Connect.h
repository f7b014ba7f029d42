#pragma once
// The modal dialog with which the user attaches a filter wheel: a driver choice, a search
// for wheels, a connection to the one chosen, its slot count and position, a test move, and
// the filter-names panel so that the filters can be named at once.
//
// The dialog makes the driver's engine and keeps it in the caller's engine pointer from the
// first search on. OK with a connected wheel leaves the engine there for the caller (who
// then owns it) and sets the caller's connected flag; OK without one, Cancel and the close
// box delete it, null the pointer and clear the flag. Either way the modal loop ends with 0
// and the dialog destroys itself, so the caller learns the outcome only through the two
// pointers. GUI thread only; searching, connecting and moving block until the wheel answers.

#include <wx/font.h>

#include <cstdint>
#include <memory>
#include <string>

#include "ui/Closing_Dialog.h"

class qvPanel_Filter_Names;
class wxBoxSizer;
class wxButton;
class wxChoice;
class wxCloseEvent;
class wxComboBox;
class wxCommandEvent;
class wxListBox;

namespace Orvix {
class FilterWheel_Engine;
}

class UI__FilterWheel_Connect : public Closing_Dialog {
 public:
  enum : int {
    id_ok = 10000,
    id_cancel = 10001,
    id_move = 10002,
    id_driver = 10003,
    id_wheel = 10004,
  };

  UI__FilterWheel_Connect(const wxString& title, Orvix::FilterWheel_Engine** engine_location,
                          bool* connected_location);
  ~UI__FilterWheel_Connect() override;

  // ---- Handlers (event table) ----
  void on_close(wxCloseEvent& event);
  void on_ok(wxCommandEvent& event);
  void on_cancel(wxCommandEvent& event);
  void on_move(wxCommandEvent& event);
  void on_wheel_dropdown(wxCommandEvent& event);
  void on_wheel_selected(wxCommandEvent& event);
  void on_driver_selected(wxCommandEvent& event);

  // ---- Routines ----
  // A new engine of the chosen driver, and its search.
  void discover_wheels();
  // A new search, then the wheels found into the wheel box.
  void refresh_wheel_list();
  // Connects the wheel chosen in the wheel box, reads its position and its filter names.
  void connect_selected();
  void show_status();
  void move_test();

  // ---- State, for the tests ----
  bool is_connected() const { return connected; }
  uint16_t wheels_found() const { return wheel_count; }
  uint16_t slots() const { return slot_count; }
  int16_t current_position() const { return position; }
  const std::string& connected_wheel_name() const { return wheel_name; }
  Orvix::FilterWheel_Engine* engine() const { return owned_engine.get(); }
  wxComboBox* driver_control() const { return driver_box; }
  wxComboBox* wheel_control() const { return wheel_box; }
  wxChoice* position_control() const { return position_choice; }
  wxButton* move_control() const { return move_button; }
  wxListBox* status_control() const { return status_list; }
  qvPanel_Filter_Names* names_panel() const { return panel; }

 private:
  void build_layout();
  // Back to "nothing connected": flag, position choice and an unpopulated names panel.
  void reset_connection();
  void replace_panel();
  void add_status(const std::string& text);
  void error_box(const std::string& text, const std::string& caption);
  // Deletes the engine and empties the caller's pointer.
  void release_engine();

  Orvix::FilterWheel_Engine** engine_location;
  uint16_t wheel_count = 0;
  uint16_t slot_count = 0;
  int16_t position = 0;
  std::string wheel_name;
  bool connected = false;
  bool* connected_location;
  bool engine_made = false;
  std::unique_ptr<Orvix::FilterWheel_Engine> owned_engine;  // until OK hands it over
  wxFont font;

  wxComboBox* wheel_box = nullptr;
  wxComboBox* driver_box = nullptr;
  wxListBox* status_list = nullptr;
  qvPanel_Filter_Names* panel = nullptr;
  wxBoxSizer* panel_sizer = nullptr;
  wxChoice* position_choice = nullptr;
  wxButton* move_button = nullptr;
  wxButton* ok_button = nullptr;
  wxButton* cancel_button = nullptr;

  wxDECLARE_EVENT_TABLE();
};
