/*
 * Builds character filters for text entry, evens out label sizes and appends text or numbers to a
 * caller's string, with no shared state.
 */
#include "app/Text_Routines_wx.h"

#include <wx/arrstr.h>
#include <wx/stattext.h>

namespace {

wxTextValidator char_list_validator(const char* characters) {
  wxTextValidator validator(wxFILTER_INCLUDE_CHAR_LIST, nullptr);
  wxArrayString list;
  for (const char* c = characters; *c; ++c) list.Add(wxString(*c));
  validator.SetIncludes(list);
  return validator;
}

}  // namespace

// Characters are checked singly, not the number's form: "1-2" passes with decimals allowed.
wxTextValidator number_validator(bool allow_decimals) {
  return char_list_validator(allow_decimals ? "0123456789.-" : "0123456789");
}

wxTextValidator exposure_text_validator() { return char_list_validator("0123456789smSM"); }

void equalize_label_sizes(wxStaticText* const* labels, int count) {
  if (!labels || count <= 0) return;
  int width = 0;
  int height = 0;
  for (int i = 0; i < count; ++i) {
    if (!labels[i]) continue;
    const wxSize size = labels[i]->GetSize();
    width = std::max(width, size.GetWidth());
    height = std::max(height, size.GetHeight());
  }
  // Width and height may come from different labels: 40x12 and 25x16 give both a minimum of 40x16.
  for (int i = 0; i < count; ++i)
    if (labels[i]) labels[i]->SetMinSize(wxSize(width, height));
}

// Decodes by the C library's current locale; bytes invalid there append nothing.
void append_narrow_text(wxString& text, const std::string& narrow) {
  text += wxString(narrow.c_str(), wxConvLibc);
}

// Six significant digits are kept: 1234567 appends "1.23457e+06".
void number_text(wxString& text, double value) { text += wxString::Format("%g", value); }
