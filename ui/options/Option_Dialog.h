#pragma once
// What the option dialogs share: the way out (every exit ends the modal loop with one result
// and the dialog destroys itself, so the opener never deletes it), the 28-pixel rows, the
// conversions between the record's narrow texts and the toolkit's texts, and the reading of
// whole numbers typed into a field. Toolkit header: GUI code only.

#include <wx/dialog.h>
#include <wx/font.h>

#include <cstdint>
#include <string>

class wxWindow;

class Option_Dialog : public wxDialog {
 public:
  // No parent; caption, system menu, close box and stay-on-top, plus `extra_style`.
  Option_Dialog(const wxString& title, long extra_style);

  // Runs the modal loop; a dialog that asked to go away is destroyed once the loop has ended.
  int ShowModal() override;

  // True once a way out has been taken (the dialog is then gone or going).
  bool closing() const { return destroy_requested; }

 protected:
  // Ends the modal loop with `result` and destroys the dialog; outside a modal loop (as under
  // test) the dialog is destroyed at once. A second call does nothing.
  void end_and_destroy(int result = 0);

  // A warning, error or notice box parented to this dialog, through the dialog seam.
  void warn(const std::string& text, const std::string& caption = "Warning");
  void error(const std::string& text, const std::string& caption = "Error");
  void inform(const std::string& text, const std::string& caption);

  wxFont font;

 private:
  bool destroy_requested = false;
  int end_result = 0;
};

// Holds a single-line control or button to exactly 28 pixels high (`min_width` wide at least).
void fix_row_height(wxWindow* window, int min_width = -1);

// The record keeps narrow texts in the C library's current encoding; a text the locale cannot
// convert is taken as UTF-8, so that nothing typed is ever shown empty.
wxString from_record_text(const std::string& narrow);
// The locale's narrow form of a toolkit text; the empty text when it cannot be converted.
std::string to_record_text(const wxString& text);

// A whole number read from the leading digits of a field: blanks first, an optional sign,
// then digits. No digits reads as 0. `fits` is false when the value lies outside the 32-bit
// range, which callers refuse rather than wrap.
struct Typed_Number {
  int64_t value = 0;
  bool digits = false;
  bool fits = true;
};
Typed_Number read_typed_number(const wxString& text);
