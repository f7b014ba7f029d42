#pragma once
// Every message box, question box and modal dialog of the program goes through this one
// seam. The GUI installs real dialogs; tests install scripted answers so that nothing ever
// blocks waiting for a person.

#include <any>
#include <functional>
#include <string>

enum class Dialog_Icon { none, information, exclamation, error, question };
enum class Dialog_Buttons { ok, yes_no };
enum class Dialog_Answer { ok, yes, no, cancel };

struct Dialog_Request {
  std::string caption;
  std::string text;
  Dialog_Icon icon = Dialog_Icon::information;
  Dialog_Buttons buttons = Dialog_Buttons::ok;
  void* parent = nullptr;  // the toolkit window (a wxWindow*) to centre on; null: none
};

class Dialog_Seam {
 public:
  virtual ~Dialog_Seam() = default;
  virtual Dialog_Answer message_box(const Dialog_Request& request) = 0;
  // Runs a modal dialog. `name` identifies it to a scripted seam; `run` shows the real dialog
  // and returns its result code.
  virtual int show_modal(const std::string& name, const std::function<int()>& run) = 0;

  // The program's own message box: `text` under `caption` with OK and, for the types 1 and 4,
  // a "Don't show again (reset in the options menu)" box (type 2: "Don't show again (until
  // restart)"; type 0: none). Returns whether that box was ticked. Without an override the
  // text goes through message_box and the box counts as unticked.
  virtual bool notice_box(const Dialog_Request& request, int type);
  // The program's message box of type 3: a "Don't show again" box and a way to cancel, which
  // sets `cancelled`. Returns whether the box was ticked. Without an override the text goes
  // through notice_box with type 3 and is never cancelled.
  virtual bool notice_box_cancellable(const Dialog_Request& request, bool& cancelled);
  // The sensor-type question with the buttons COLOUR, MONO and AUTO: returns 2, 1 or 0.
  // Without an override the text goes through message_box and the answer is AUTO.
  virtual int sensor_type_box(const Dialog_Request& request);
  // A modal dialog whose arguments and results a seam may need to see: `arguments` holds a
  // pointer to the dialog's argument record, whose type goes with `name`. A seam that stands
  // in for the dialog reads its arguments and writes its results through that record.
  // Without an override this is show_modal(name, run).
  virtual int show_modal_request(const std::string& name, const std::function<int()>& run,
                                 const std::any& arguments);
  // A prompt for one line of text (`text` is the prompt) with only an OK button; its close
  // box does nothing. Returns what was typed, possibly empty. A seam without prompts answers
  // empty, which callers take as a cancelled request.
  virtual std::string ask_text(const Dialog_Request& request);
};

// The seam in force. Until one is installed, a seam that shows real toolkit dialogs is used;
// when the environment names a file in OVX_SCRIPTED_DIALOGS, every request is appended to
// that file and answered with the first word of the variable OVX_SCRIPTED_ANSWER ("yes",
// "no", "ok"; default ok), so that the whole program can run unattended under test.
Dialog_Seam& dialogs();
void install_dialog_seam(Dialog_Seam* seam);  // null restores the default

// Shorthands.
Dialog_Answer show_message(const std::string& text, const std::string& caption,
                           Dialog_Icon icon = Dialog_Icon::information, void* parent = nullptr);
bool ask_yes_no(const std::string& text, const std::string& caption,
                Dialog_Icon icon = Dialog_Icon::question, void* parent = nullptr);
// A once-only notice: shown only while `flag` is set; afterwards `flag` is the opposite of the
// box's "Don't show again" state. Returns whether it was shown.
bool show_notice_once(bool& flag, const std::string& text, const std::string& caption,
                      int type = 1, void* parent = nullptr);
std::string ask_text(const std::string& prompt, const std::string& caption, void* parent = nullptr);
