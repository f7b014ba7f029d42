/*
 * Keeps a label's minimum size in step with its text and font. While the size is fixed, each
 * setter stores the new value first and then measures, since measure() works from the stored
 * copies.
 */
#include "display/qvStaticText.h"

qvStaticText::qvStaticText(wxWindow* parent, wxWindowID id, const wxString& label,
                           bool fixed_size)
    : wxStaticText(parent, id, label, wxDefaultPosition, wxDefaultSize, 0, "staticText"),
      label_text(label),
      fixed_size(fixed_size) {}

void qvStaticText::set_font(const wxFont& font) {
  label_font = font;
  if (fixed_size) measure();
  SetFont(font);
}

void qvStaticText::set_label(const wxString& label) {
  label_text = label;
  if (fixed_size) measure();
  SetLabel(label);
}

void qvStaticText::measure() {
  int width = 0;
  int height = 0;
  const wxFont font = label_font.IsOk() ? label_font : GetFont();
  GetTextExtent(label_text, &width, &height, nullptr, nullptr, &font);
  SetMinSize(wxSize(width, height));
  // A label built without a fixed size measures itself again on later font or text changes from
  // here on.
  fixed_size = true;
  measured_width = width;
  measured_height = height;
}

void qvStaticText::get_size(int& width, int& height) const {
  if (fixed_size) {
    width = measured_width;
    height = measured_height;
    return;
  }
  GetSize(&width, &height);
}
