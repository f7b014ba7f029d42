#pragma once
// The System Log window: an empty modal dialog with a title and a close box. The program's
// log lines go to the log file and the terminal, never here. Toolkit header: GUI code only.
//
// Create it on the heap; its close box ends it and it deletes itself once its modal loop has
// returned.

#include <wx/dialog.h>

class UI__LogWindow : public wxDialog {
 public:
  explicit UI__LogWindow(const wxString& title);
  ~UI__LogWindow() override;

  // The modal loop; the window deletes itself (deferred) once it has returned.
  int ShowModal() override;

  // ---- Handlers (event table) ----
  void on_close(wxCloseEvent& event);

 private:
  wxDECLARE_EVENT_TABLE();
};
