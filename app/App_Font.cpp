/*
 * Builds the GUI fonts at a size shifted by one global offset, and picks the file for the preview
 * overlay font. A request has its size clamped first, then ends as a fixed-pitch font, the
 * toolkit's default font or the application face. The font file is registered on the first request
 * for the application face, and two flags limit registration and the failure dialog to one time
 * per run.
 */
#include "app/App_Font.h"

#include <unistd.h>

#include <algorithm>

#include "app/Dialog_Seam.h"
#include "app/Log_Line.h"

#ifndef ORVIX_SHARE_DIR
// Used when the build defines no folder; it has no trailing slash because font_share_folder() adds
// one.
#define ORVIX_SHARE_DIR "/usr/local/Orvix_Capture/share"
#endif

int32_t font_size_addition = 0;

namespace {
bool registration_tried = false;  // GUI thread only
bool warning_shown = false;
}  // namespace

std::string font_share_folder() { return std::string(ORVIX_SHARE_DIR) + "/"; }

std::string overlay_font_path_in(const std::string& folder) {
  const std::string preferred = folder + "Ubuntu-R.ttf";
  // Only the preferred file is tested for reading; the fallback path is returned unchecked, so the
  // caller may still fail to open it.
  if (::access(preferred.c_str(), R_OK) == 0) return preferred;
  return folder + "NotoSans-Regular.ttf";
}

std::string overlay_font_path() { return overlay_font_path_in(font_share_folder()); }

int app_font_point_size(int32_t point_size) {
  // The addition comes from the settings file and may be anything; the toolkit asserts on a
  // negative size and on sizes its text layout cannot scale (beyond 2^31 / 1024 points).
  const int64_t size = int64_t{point_size} + font_size_addition;
  return static_cast<int>(std::clamp<int64_t>(size, min_font_point_size, max_font_point_size));
}

wxFont load_app_font(int32_t point_size, wxFontFamily family, bool app_face) {
  const int size = app_font_point_size(point_size);
  if (family == wxFONTFAMILY_MODERN)
    return wxFont(size, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                  wxEmptyString, wxFONTENCODING_DEFAULT);
  wxFont font(size, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
              wxEmptyString, wxFONTENCODING_DEFAULT);
  if (!app_face) return font;

  if (!registration_tried) {
    // Set before the attempt, so a failed registration is not repeated. The face is still tried
    // below, as it may be installed on the system.
    registration_tried = true;
    const wxString file = wxString::FromUTF8(font_share_folder() + "NotoSans-Regular.ttf");
    if (wxFont::AddPrivateFont(file))
      log_line("[FONT] Application font loaded", 31);
    else
      log_line("FONT: Error, unable to load the application font", 31);
  }
  if (font.SetFaceName("Noto Sans")) {
    log_line("[HELPER] Font face loaded: " + std::string(font.GetFaceName().utf8_str()), 37);
    return font;
  }
  if (!warning_shown) {
    warning_shown = true;
    show_message(
        "The application has been unable to automatically load the default application font. "
        "This might happen if your Pango dependency is too old.\n\nTo fix this problem, copy "
        "the font from /usr/local/Orvix_Capture/share/NotoSans-Regular.ttf into "
        "$HOME/.local/share/fonts",
        "Warning", Dialog_Icon::exclamation);
  }
  log_line("[HELPER] Font face not loaded, UI might not render correctly.", 37);
  // A failed SetFaceName can leave its font object invalid, so a fresh default font is returned
  // instead.
  return wxFont(size, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                wxEmptyString, wxFONTENCODING_DEFAULT);
}
