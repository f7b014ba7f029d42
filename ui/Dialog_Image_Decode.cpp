/*
 * Turns PNG bytes into a bitmap, registering wxWidgets' PNG handler first if none is present.
 */
#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/imagpng.h>

#include "ui/Dialog_Images.h"

wxBitmap dialog_image(const unsigned char* data, size_t size) {
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  return wxBitmap::NewFromPNGData(data, size);
}
