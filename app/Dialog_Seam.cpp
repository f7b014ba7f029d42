/*
 * Routes every dialog request to the seam in force and supplies two built-in ones: a seam that
 * shows wxWidgets boxes, and a seam that appends each request to a file and answers without a
 * window. The free functions pack their arguments into a Dialog_Request and call through
 * dialogs(), which reads an atomic pointer and falls back to a default chosen on first use. The
 * base-class versions at the end reduce the optional kinds of box to message_box or show_modal, so
 * a new seam has to implement only those two.
 */
#include "app/Dialog_Seam.h"

#include <wx/msgdlg.h>
#include <wx/richmsgdlg.h>
#include <wx/textdlg.h>
#include <wx/window.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>

namespace {

long style_for(const Dialog_Request& r) {
  long style = r.buttons == Dialog_Buttons::yes_no ? wxYES_NO : wxOK;
  switch (r.icon) {
    case Dialog_Icon::information: style |= wxICON_INFORMATION; break;
    case Dialog_Icon::exclamation: style |= wxICON_EXCLAMATION; break;
    case Dialog_Icon::error: style |= wxICON_ERROR; break;
    case Dialog_Icon::question: style |= wxICON_QUESTION; break;
    case Dialog_Icon::none: break;
  }
  return style;
}

// Real toolkit dialogs.
class Toolkit_Dialogs final : public Dialog_Seam {
 public:
  Dialog_Answer message_box(const Dialog_Request& r) override {
    int answer = wxMessageBox(wxString::FromUTF8(r.text), wxString::FromUTF8(r.caption),
                              static_cast<int>(style_for(r)),
                              static_cast<wxWindow*>(r.parent));
    switch (answer) {
      case wxYES: return Dialog_Answer::yes;
      case wxNO: return Dialog_Answer::no;
      case wxCANCEL: return Dialog_Answer::cancel;
      default: return Dialog_Answer::ok;
    }
  }
  int show_modal(const std::string&, const std::function<int()>& run) override { return run(); }

  bool notice_box(const Dialog_Request& r, int type) override {
    wxRichMessageDialog box(static_cast<wxWindow*>(r.parent), wxString::FromUTF8(r.text),
                            wxString::FromUTF8(r.caption), wxOK | wxICON_INFORMATION);
    // Types without a check box text, such as 0 and 3, show a plain OK box, and the null pointer
    // then makes the result false.
    const char* check = dont_show_again_text(type);
    if (check) box.ShowCheckBox(check, false);
    box.ShowModal();
    return check && box.IsCheckBoxChecked();
  }

  int sensor_type_box(const Dialog_Request& r) override {
    wxMessageDialog box(static_cast<wxWindow*>(r.parent), wxString::FromUTF8(r.text),
                        wxString::FromUTF8(r.caption), wxYES_NO | wxCANCEL | wxICON_QUESTION);
    // The stock Yes, No and Cancel results are only relabelled, so the switch below still tests
    // the stock ids: Yes stands for COLOUR and gives 2, No for MONO and gives 1.
    box.SetYesNoCancelLabels("COLOUR", "MONO", "AUTO");
    switch (box.ShowModal()) {
      case wxID_YES: return 2;
      case wxID_NO: return 1;
      default: return 0;  // AUTO, also when the box is closed
    }
  }

  std::string ask_text(const Dialog_Request& r) override {
    wxTextEntryDialog box(static_cast<wxWindow*>(r.parent), wxString::FromUTF8(r.text),
                          wxString::FromUTF8(r.caption), wxString(), wxOK | wxCENTRE);
    // Handling the close event without Skip keeps the dialog's own handler from ending the modal
    // loop. Veto may be called only when the event allows it, hence the CanVeto test.
    box.Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& e) {
      if (e.CanVeto()) e.Veto();
    });
    box.ShowModal();
    return box.GetValue().utf8_string();
  }

 private:
  static const char* dont_show_again_text(int type) {
    if (type == 1 || type == 4) return "Don't show again (reset in the options menu)";
    if (type == 2) return "Don't show again (until restart)";
    return nullptr;
  }
};

// Unattended runs: every request is appended to a file and answered from the environment.
class Recorded_Dialogs final : public Dialog_Seam {
 public:
  Recorded_Dialogs(std::string path, std::string answer)
      : path_(std::move(path)), answer_(std::move(answer)) {}

  Dialog_Answer message_box(const Dialog_Request& r) override {
    record("message", r.caption, r.text);
    // Only an answer equal to "no" gives no; "yes" and the default "ok" both give yes.
    if (r.buttons == Dialog_Buttons::yes_no) return answer_ == "no" ? Dialog_Answer::no : Dialog_Answer::yes;
    return Dialog_Answer::ok;
  }
  // The real dialog is never run; callers see the result of a user who cancelled it.
  int show_modal(const std::string& name, const std::function<int()>&) override {
    record("modal", name, "");
    return wxID_CANCEL;
  }
  bool notice_box(const Dialog_Request& r, int) override {
    record("notice", r.caption, r.text);
    return false;
  }
  int sensor_type_box(const Dialog_Request& r) override {
    record("sensor", r.caption, r.text);
    return 0;
  }
  std::string ask_text(const Dialog_Request& r) override {
    record("text", r.caption, r.text);
    return {};
  }

 private:
  // The file is reopened for each request and closed on return, so an entry has left the stream's
  // buffer before the caller goes on. Append mode keeps the entries of earlier requests and runs.
  // The lock keeps the three-part entries of different threads apart.
  void record(const char* kind, const std::string& caption, const std::string& text) {
    std::scoped_lock lock(mutex_);
    std::ofstream out(path_, std::ios::app);
    out << "[" << kind << "] " << caption << "\n" << text << "\n[end]\n";
  }
  std::mutex mutex_;
  std::string path_;
  std::string answer_;
};

// Null selects the default seam. The pointer is not owned: an installed seam must stay alive until
// it is replaced and no caller still uses the reference it got from dialogs().
std::atomic<Dialog_Seam*> installed{nullptr};

// The environment is read on the first call only, as the static's initialiser runs once even when
// several threads arrive together; later changes to the variables have no effect. An empty file
// name counts as unset.
Dialog_Seam& default_seam() {
  static Dialog_Seam* seam = [] () -> Dialog_Seam* {
    if (const char* file = std::getenv("OVX_SCRIPTED_DIALOGS"); file && *file) {
      const char* answer = std::getenv("OVX_SCRIPTED_ANSWER");
      static Recorded_Dialogs recorded(file, answer ? answer : "ok");
      return &recorded;
    }
    static Toolkit_Dialogs toolkit;
    return &toolkit;
  }();
  return *seam;
}

}  // namespace

bool Dialog_Seam::notice_box_cancellable(const Dialog_Request& request, bool& cancelled) {
  cancelled = false;
  return notice_box(request, 3);
}

// Returning false means "not ticked", so under a seam without this override show_notice_once
// leaves its flag set and the notice appears again next time.
bool Dialog_Seam::notice_box(const Dialog_Request& request, int) {
  message_box(request);
  return false;
}

int Dialog_Seam::sensor_type_box(const Dialog_Request& request) {
  message_box(request);
  return 0;
}

int Dialog_Seam::show_modal_request(const std::string& name, const std::function<int()>& run,
                                    const std::any&) {
  return show_modal(name, run);
}

std::string Dialog_Seam::ask_text(const Dialog_Request&) { return {}; }

Dialog_Seam& dialogs() {
  Dialog_Seam* seam = installed.load();
  return seam ? *seam : default_seam();
}

void install_dialog_seam(Dialog_Seam* seam) { installed.store(seam); }

Dialog_Answer show_message(const std::string& text, const std::string& caption, Dialog_Icon icon,
                           void* parent) {
  return dialogs().message_box({caption, text, icon, Dialog_Buttons::ok, parent});
}

// Any answer other than yes, cancel included, comes back as false.
bool ask_yes_no(const std::string& text, const std::string& caption, Dialog_Icon icon,
                void* parent) {
  return dialogs().message_box({caption, text, icon, Dialog_Buttons::yes_no, parent}) ==
         Dialog_Answer::yes;
}

bool show_notice_once(bool& flag, const std::string& text, const std::string& caption, int type,
                      void* parent) {
  if (!flag) return false;
  // A ticked box clears the flag, so the next call returns at the test above without showing
  // anything; an unticked one leaves it true.
  flag = !dialogs().notice_box({caption, text, Dialog_Icon::information, Dialog_Buttons::ok, parent},
                               type);
  return true;
}

std::string ask_text(const std::string& prompt, const std::string& caption, void* parent) {
  return dialogs().ask_text({caption, prompt, Dialog_Icon::none, Dialog_Buttons::ok, parent});
}
