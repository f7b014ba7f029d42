#pragma once
// One collapsible group of the main window's control column: a title bar across the top
// with the group's title and a small toggle button that the creator receives and binds.
// The panel hides and shows nothing itself. Toolkit header: GUI code only.

#include <wx/font.h>
#include <wx/panel.h>

class wxBoxSizer;
class wxButton;

class wxPanel_Controls : public wxPanel {
 public:
  // Puts the title bar into `group_sizer` as its first item and writes the toggle button
  // (window identifier `group_id`) through `toggle_button`. The creator then gives the
  // sizer to the panel and appends the group's rows.
  wxPanel_Controls(wxWindow* parent, wxBoxSizer* group_sizer, wxWindowID group_id,
                   const wxString& title, wxButton** toggle_button);

 private:
  void build_layout(const wxString& title, wxButton** toggle_button, wxWindowID group_id,
                    wxBoxSizer* group_sizer);

  wxFont title_font;
};
