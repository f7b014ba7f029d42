#pragma once
// A label that can measure its own text and keep that size as its minimum, so that the
// labels of a column of rows can be given one common width. Toolkit header: GUI code only.

#include <wx/font.h>
#include <wx/stattext.h>

class qvStaticText : public wxStaticText {
 public:
  // With `fixed_size` the label measures itself whenever its font or text is set.
  qvStaticText(wxWindow* parent, wxWindowID id, const wxString& label, bool fixed_size);

  // Every label of the program's panels gets its font through here, so that it is measured
  // in the font it is drawn with.
  void set_font(const wxFont& font);
  void set_label(const wxString& label);
  // Measures the text in the font last given (the window's font before that), makes the
  // extent the window's minimum size and turns the fixed size on.
  void measure();
  // The measured text size when the size is fixed, otherwise the window's real size.
  void get_size(int& width, int& height) const;

 private:
  wxString label_text;
  wxFont label_font;  // not Ok() until set_font
  bool fixed_size;
  int measured_width = 0;
  int measured_height = 0;
};
