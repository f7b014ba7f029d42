#include "ui/options/Option_Dialog.h"

#include <wx/window.h>

#include <cctype>
#include <limits>

#include "app/App_Font.h"
#include "app/Dialog_Seam.h"

Option_Dialog::Option_Dialog(const wxString& title, long extra_style)
    : wxDialog(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxSTAY_ON_TOP | extra_style, "dialog"),
      font(load_app_font(8, wxFONTFAMILY_DEFAULT, false)) {}

int Option_Dialog::ShowModal() {
  const int result = wxDialog::ShowModal();
  if (destroy_requested) {
    Destroy();
    return end_result;
  }
  return result;
}

void Option_Dialog::end_and_destroy(int result) {
  if (destroy_requested) return;
  destroy_requested = true;
  end_result = result;
  if (IsModal())
    EndModal(result);
  else
    Destroy();
}

void Option_Dialog::warn(const std::string& text, const std::string& caption) {
  dialogs().message_box({caption, text, Dialog_Icon::exclamation, Dialog_Buttons::ok, this});
}

void Option_Dialog::error(const std::string& text, const std::string& caption) {
  dialogs().message_box({caption, text, Dialog_Icon::error, Dialog_Buttons::ok, this});
}

void Option_Dialog::inform(const std::string& text, const std::string& caption) {
  dialogs().message_box({caption, text, Dialog_Icon::information, Dialog_Buttons::ok, this});
}

void fix_row_height(wxWindow* window, int min_width) {
  window->SetMinSize(wxSize(min_width, 28));
  window->SetMaxSize(wxSize(-1, 28));
}

wxString from_record_text(const std::string& narrow) {
  if (narrow.empty()) return wxString();
  wxString text(narrow.c_str(), wxConvLibc);
  if (text.empty()) text = wxString::FromUTF8(narrow);
  if (text.empty()) text = wxString::From8BitData(narrow.c_str(), narrow.size());
  return text;
}

std::string to_record_text(const wxString& text) {
  if (text.empty()) return {};
  const wxScopedCharBuffer buffer = text.mb_str(wxConvLibc);
  if (buffer.data() && buffer.length() > 0) return std::string(buffer.data(), buffer.length());
  // Characters the locale cannot encode: keep them as UTF-8 rather than lose the text.
  return text.utf8_string();
}

Typed_Number read_typed_number(const wxString& text) {
  Typed_Number number;
  const std::string narrow = text.utf8_string();
  size_t at = 0;
  while (at < narrow.size() && std::isspace(static_cast<unsigned char>(narrow[at]))) ++at;
  bool negative = false;
  if (at < narrow.size() && (narrow[at] == '+' || narrow[at] == '-')) {
    negative = narrow[at] == '-';
    ++at;
  }
  constexpr int64_t limit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  int64_t value = 0;
  for (; at < narrow.size() && std::isdigit(static_cast<unsigned char>(narrow[at])); ++at) {
    number.digits = true;
    if (value <= limit) value = value * 10 + (narrow[at] - '0');
  }
  if (negative) value = -value;
  number.fits = value >= std::numeric_limits<int32_t>::min() &&
                value <= std::numeric_limits<int32_t>::max();
  number.value = value;
  return number;
}
