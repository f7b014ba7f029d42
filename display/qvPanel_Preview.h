#pragma once
// The native-window surface of the software-rendered live preview. The preview's display
// thread draws into its X11 window; the panel itself only forwards the capture keys C, P
// and S to a target window (the capture dialog). Toolkit header: GUI code only.

#include <wx/panel.h>

class qvPanel_Preview : public wxPanel {
 public:
  explicit qvPanel_Preview(wxWindow* parent);

  // Sets, or with null clears, the window that receives the capture keys.
  void set_key_target(wxWindow* target) { key_target_ = target; }

 private:
  void on_key_down(wxKeyEvent& event);

  wxWindow* key_target_ = nullptr;

  wxDECLARE_EVENT_TABLE();
};

// The X11 id of the window's own native window (made native when it is not), 0 when the
// window is not realised or the display is not X11. GUI thread only.
unsigned long native_window_id(wxWindow* window);
