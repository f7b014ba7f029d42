#pragma once
// The dialogs' own pictures as PNG bytes: the About logo (156 x 200) and the version-check
// picture (200 x 200), both RGBA.

#include <cstddef>

class wxBitmap;

extern const unsigned char about_logo_png[];
extern const size_t about_logo_png_size;
extern const unsigned char version_check_picture_png[];
extern const size_t version_check_picture_png_size;

// Decodes one of them; an invalid bitmap when it cannot be decoded.
wxBitmap dialog_image(const unsigned char* data, size_t size);
