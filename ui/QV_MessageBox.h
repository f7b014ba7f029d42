#pragma once
// The program's own modal message window: notices (some of which the user may suppress),
// a notice that can cancel what follows it, Yes/No questions, a one-line text prompt and the
// question whether a camera's sensor is colour or mono. One message type selects the body,
// the "Don't show again" box and the buttons:
//   0 notice (OK)                     1 notice, "Don't show again (reset in the options menu)"
//   2 notice, "... (until restart)"   3 notice with OK and Cancel, "Don't show again"
//   4 question (Yes, No), "Don't show again (reset in the options menu)"
//   5 question (Yes, No)              6 text prompt (OK)
//   7 sensor type (AUTO, COLOUR, MONO)  8 and above: notice, "Don't show again"
// The box persists nothing: it reports what the user chose and the caller keeps any "Don't
// show again" decision. Toolkit header: GUI code only.
//
// Create it on the heap and show it through exactly one of the four show operations; a
// button ends the modal loop, and the deletion is scheduled once the loop has returned, so
// the operation can still read its controls afterwards. The title-bar close box does nothing: only a button ends the box.

#include <wx/font.h>

#include "ui/Closing_Dialog.h"

#include <cstdint>

class wxButton;
class wxCheckBox;
class wxTextCtrl;

class QV_MessageBox : public One_Shot_Dialog {
 public:
  // Plain numbers, not the toolkit's standard identifiers.
  static constexpr int id_ok = 10000;
  static constexpr int id_cancel = 10001;
  static constexpr int id_yes = 10002;
  static constexpr int id_no = 10003;
  static constexpr int id_colour = 10004;
  static constexpr int id_mono = 10005;
  static constexpr int id_auto = 10006;

  explicit QV_MessageBox(wxWindow* parent);
  ~QV_MessageBox() override;

  // Types 0 to 3 (and 8 up): false for type 0, else whether "Don't show again" was ticked.
  // Cancel (type 3) sets `*cancel_flag` when the caller passed one.
  bool show_message(const wxString& title, const wxString& message, int type, bool* cancel_flag);
  // Types 4 and 5: `*answer_out` is true for Yes (left alone for type 0); the result is the
  // tick of the box for type 4, false otherwise.
  bool show_question(const wxString& title, const wxString& message, int type, bool* answer_out);
  // Type 7: `*choice_out` is 0 AUTO, 1 MONO or 2 COLOUR; returns 0.
  int ask_sensor_type(const wxString& title, const wxString& message, int32_t* choice_out);
  // Type 6: the text typed, possibly empty, goes to `text_out`.
  void ask_text(const wxString& title, const wxString& prompt, wxString& text_out);

  // ---- Handlers (event table) ----
  void on_close(wxCloseEvent& event);
  void on_ok(wxCommandEvent& event);
  void on_cancel(wxCommandEvent& event);
  void on_yes(wxCommandEvent& event);
  void on_no(wxCommandEvent& event);
  void on_colour(wxCommandEvent& event);
  void on_mono(wxCommandEvent& event);
  void on_auto(wxCommandEvent& event);

  // What the box shows, for the callers' tests.
  wxCheckBox* check_box_control() const { return check_box; }
  wxTextCtrl* text_control() const { return text_entry; }

 private:
  void build_layout(const wxString& message, int type);
  void build_message_panel(wxSizer* main_sizer, const wxString& message);
  void build_text_entry_panel(wxSizer* main_sizer, const wxString& prompt);
  void build_check_box(wxSizer* main_sizer, int type);
  void build_buttons(wxSizer* main_sizer, int type);
  bool ticked() const;

  wxCheckBox* check_box = nullptr;
  wxButton* ok_button = nullptr;
  wxButton* cancel_button = nullptr;
  wxButton* yes_button = nullptr;
  wxButton* no_button = nullptr;
  wxButton* colour_button = nullptr;
  wxButton* mono_button = nullptr;
  wxButton* auto_button = nullptr;
  wxFont control_font;
  wxFont message_font;
  wxTextCtrl* text_entry = nullptr;
  bool* cancel_flag = nullptr;
  bool answer = false;
  int32_t sensor_type = 0;

  wxDECLARE_EVENT_TABLE();
};
