#pragma once
// A dialog that its own handlers close: a button, the close box, a lost connection. The
// toolkit still works on the window while it leaves the modal loop, so a modal dialog is
// destroyed only once ShowModal has returned; a modeless one at once. GUI thread only.

#include <wx/dialog.h>

class Closing_Dialog : public wxDialog {
 public:
  using wxDialog::wxDialog;

  // Shows the dialog modally; a dialog that one of its handlers closed is destroyed after.
  int ShowModal() override;

  // True once a handler has closed the dialog (a modal one goes when its loop has ended).
  bool closed() const { return closed_; }

 protected:
  // Ends the modal loop with 0 and destroys the dialog; later calls do nothing.
  void end_and_destroy();

 private:
  bool closed_ = false;
};

// A dialog shown once modally by its creator and gone after: the deletion is scheduled only
// once the modal loop has returned, since the loop may run idle work (and with it the deletion
// of windows scheduled for it) before it returns. Handlers end the loop through finish().
class One_Shot_Dialog : public wxDialog {
 public:
  using wxDialog::wxDialog;

  int ShowModal() override;

 protected:
  // Ends the modal loop with `code`; a second ending (a late queued event) does nothing.
  void finish(int code);
};
