#pragma once
// The FITS header options: the extension of FITS files, how colour frames are split, the
// values of fourteen fixed header keywords ("Main") and up to thirty-two keyword/value pairs
// of the user's own (four pages of eight). OK stores all pages at once into the record's
// keyword lists; an entry the FITS writer could not write (a custom keyword by its name or
// with a value of another type than the standard gives it, any value with a character a
// header cannot hold), and a keyword the writer fills in from the capture, is refused by name
// and the dialog stays open. Cancel and the close box store nothing. GUI thread only.

#include <wx/string.h>

#include <vector>

#include "ui/options/Option_Dialog.h"

class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxCloseEvent;
class wxCommandEvent;
class wxRadioButton;
class wxTextCtrl;
class wxWindow;
struct User_Settings;

class UI_Options_FITS : public Option_Dialog {
 public:
  enum : int {
    id_ok = 10000,
    id_cancel = 10001,
    id_page_main = 10002,  // "Custom 1" to "Custom 4" follow: 10003 to 10006
    id_page_last = 10006,
  };
  static constexpr int main_rows = 14;
  static constexpr int custom_rows = 32;
  static constexpr unsigned field_width = 220;

  // The record is the caller's and outlives the dialog.
  UI_Options_FITS(const wxString& title, User_Settings* settings);

  void on_close(wxCloseEvent& event);
  void on_cancel(wxCommandEvent& event);
  void on_ok(wxCommandEvent& event);
  void on_page_select(wxCommandEvent& event);

  // Stores the choices and the lists; false (with a message shown) when refused.
  bool store_metadata();
  // Shows page 0 ("Main") to 4 ("Custom 4") and hides the others.
  void show_page(int page);

  wxButton* ok_button = nullptr;
  wxButton* cancel_button = nullptr;
  wxChoice* extension_choice = nullptr;
  wxChoice* colour_choice = nullptr;
  wxCheckBox* filter_wheel_box = nullptr;
  wxRadioButton* page_buttons[5] = {};
  std::vector<wxTextCtrl*> main_fields;
  std::vector<wxTextCtrl*> custom_keyword_fields;
  std::vector<wxTextCtrl*> custom_value_fields;
  wxWindow* pages[5] = {};

 private:
  void build_layout();
  void build_output_panel();
  void build_main_page();
  wxWindow* build_block(wxWindow* parent, int first_row, int rows);
  void build_custom_page(int page);
  void build_buttons();
  void load_metadata();

  wxBoxSizer* main_sizer = nullptr;
  User_Settings* settings;
  int32_t main_row_cursor = 0;
  int32_t custom_row_counter = 0;

  wxDECLARE_EVENT_TABLE();
};
