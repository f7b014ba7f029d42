#pragma once
// The application's one GUI font ("Noto Sans", carried in the install folder) at the user's
// size offset, and the preview overlay font. Toolkit header: GUI code only.

#include <wx/font.h>

#include <cstdint>
#include <string>

// Points added to every font size; set once at start-up from General.font_size.
extern int32_t font_size_addition;

// Point sizes the toolkit takes without an assertion.
constexpr int32_t min_font_point_size = 1;
constexpr int32_t max_font_point_size = 2097151;
// point_size + font_size_addition, held to that range.
int app_font_point_size(int32_t point_size);

wxFont load_app_font(int32_t point_size, wxFontFamily family, bool app_face);

// Install folder of the fonts, with its trailing slash.
std::string font_share_folder();
// "Ubuntu-R.ttf" in the share folder, or "NotoSans-Regular.ttf" there when the first is absent.
std::string overlay_font_path();
std::string overlay_font_path_in(const std::string& folder);
