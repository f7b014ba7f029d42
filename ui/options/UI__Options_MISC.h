#pragma once
// The donation notice: three paragraphs and a link that opens the donation page in the web
// browser. It stores nothing. GUI thread only.

#include <wx/string.h>

#include <cstdint>

#include "ui/options/Option_Dialog.h"

class wxButton;
class wxCloseEvent;
class wxCommandEvent;
class wxHyperlinkCtrl;

// The donation page of this build (an HTTPS address).
extern const char* const donation_page_address;

class UI__Options_MISC : public Option_Dialog {
 public:
  enum : int { id_ok = 10000, id_link = 10002 };

  explicit UI__Options_MISC(const wxString& title);

  void on_close(wxCloseEvent& event);
  void on_ok(wxCommandEvent& event);

  // The width at which the paragraphs wrap for a font-size setting.
  static int wrap_width_for(int32_t font_size);

  wxButton* ok_button = nullptr;
  wxHyperlinkCtrl* link = nullptr;
  int wrap_width = 350;

 private:
  void build_layout();

  wxFont button_font;
  wxFont text_font;

  wxDECLARE_EVENT_TABLE();
};
