#pragma once
// A modal notice that tells the user what to do by hand before the program can go on, with
// a command to copy, and stays open until the user cancels (result 1) or the worker that
// waits for the condition closes it (result 0). The close box does nothing. Toolkit header:
// GUI code only.
//
// Create it on the heap; it deletes itself once it has ended. The worker closes it through
// the shared closer, which queues the id-10000 button event only while the dialog lives and
// has not ended, so a worker that outlives it never reaches a destroyed window.

#include <wx/font.h>

#include "ui/Closing_Dialog.h"

#include <memory>
#include <mutex>

class wxButton;
class wxTextCtrl;

class Instructions_Closer {
 public:
  // Safe from any thread. Queues the closing event once; false when the dialog has already
  // ended, is gone, or was closed before.
  bool close();

 private:
  friend class QV_Instructions;
  void detach();

  std::mutex mutex;
  wxEvtHandler* target = nullptr;
  bool queued = false;
};

class QV_Instructions : public One_Shot_Dialog {
 public:
  static constexpr int id_close = 10000;  // carried by no control: the worker's event only
  static constexpr int id_cancel = 10001;

  QV_Instructions(wxWindow* parent, const wxString& title, const wxString& explanation,
                  const wxString& instructions, const wxString& command);
  ~QV_Instructions() override;

  // For the worker that waits for the condition.
  std::shared_ptr<Instructions_Closer> closer() const { return closer_; }

  // ---- Handlers (event table) ----
  void on_close(wxCloseEvent& event);
  void on_ok(wxCommandEvent& event);
  void on_cancel(wxCommandEvent& event);

  wxTextCtrl* command_control() const { return text_entry; }

 private:
  void build_layout(const wxString& explanation, const wxString& instructions,
                    const wxString& command);
  void build_intro_panel(wxSizer* main_sizer, const wxString& explanation);
  void build_command_panel(wxSizer* main_sizer, const wxString& instructions,
                           const wxString& command);
  void build_buttons(wxSizer* main_sizer);
  void finish(int code);

  wxFont control_font;
  wxButton* cancel_button = nullptr;
  wxTextCtrl* text_entry = nullptr;
  std::shared_ptr<Instructions_Closer> closer_ = std::make_shared<Instructions_Closer>();

  wxDECLARE_EVENT_TABLE();
};
