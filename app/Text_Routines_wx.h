#pragma once
// The text routines bound to the toolkit: entry-field validators, label sizing and appending
// to toolkit texts. Toolkit header: GUI code only.

#include <wx/string.h>
#include <wx/valtext.h>

#include <string>

class wxStaticText;

// Accepts only the characters "0123456789", plus "." and "-" when `allow_decimals`.
wxTextValidator number_validator(bool allow_decimals);
// Accepts the characters of an exposure text: "0123456789smSM".
wxTextValidator exposure_text_validator();
// Gives every label the largest width and the largest height among their current sizes as
// minimum size. A count of 0 does nothing.
void equalize_label_sizes(wxStaticText* const* labels, int count);
// Appends a narrow text converted with the current locale's encoding.
void append_narrow_text(wxString& text, const std::string& narrow);
// Appends a real formatted with "%g".
void number_text(wxString& text, double value);
