#pragma once
// The About window: the logo beside the product name, copyright, version, author, build
// platform, processor target and build date, an OK button, and the user agreement below.
// Everything is built when it is constructed. Toolkit header: GUI code only.
//
// Create it on the heap; it deletes itself once its modal loop has returned.

#include <wx/font.h>

#include "ui/Closing_Dialog.h"

#include <cstdint>

class wxButton;
class wxSizer;

class UI__AboutDialog : public One_Shot_Dialog {
 public:
  static constexpr int id_ok = 1000;

  explicit UI__AboutDialog(const wxString& title);
  ~UI__AboutDialog() override;

  // ---- Handlers (event table) ----
  void on_close(wxCloseEvent& event);
  void on_ok(wxCommandEvent& event);

  int32_t agreement_wrap_width() const { return wrap_width; }

  // The texts of the program's own that the window shows.
  static const char* copyright_text();
  static const char* author_text();
  static const char* agreement_text(int paragraph);  // 1 or 2

 private:
  void build_version_panel(wxSizer* main_sizer);
  void build_agreement_panel(wxSizer* main_sizer);

  wxButton* ok_button = nullptr;
  wxFont title_font;
  wxFont copyright_font;
  wxFont text_font;
  int32_t wrap_width = 495;

  wxDECLARE_EVENT_TABLE();
};
