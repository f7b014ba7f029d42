#include "ui/UI__LogWindow.h"

wxBEGIN_EVENT_TABLE(UI__LogWindow, wxDialog)
  EVT_CLOSE(UI__LogWindow::on_close)
wxEND_EVENT_TABLE()

UI__LogWindow::UI__LogWindow(const wxString& title)
    : wxDialog(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxDIALOG_NO_PARENT, "dialog") {}

UI__LogWindow::~UI__LogWindow() = default;

int UI__LogWindow::ShowModal() {
  const int code = wxDialog::ShowModal();
  Destroy();
  return code;
}

void UI__LogWindow::on_close(wxCloseEvent& /*event*/) {
  // The close box ends the window whether or not another window is shown (hiding alone
  // would end the loop only while one is).
  if (IsModal()) {
    EndModal(0);
  } else {
    Destroy();
  }
}
