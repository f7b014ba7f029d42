/*
 * Splits the closing of a modal dialog in two: a handler ends the loop, and ShowModal destroys the
 * dialog once the loop has returned.
 */
#include "ui/Closing_Dialog.h"

int Closing_Dialog::ShowModal() {
  const int result = wxDialog::ShowModal();
  if (closed_) Destroy();
  return result;
}

void Closing_Dialog::end_and_destroy() {
  if (closed_) return;
  closed_ = true;
  if (IsModal())
    EndModal(0);
  else
    Destroy();
}

int One_Shot_Dialog::ShowModal() {
  const int code = wxDialog::ShowModal();
  Destroy();
  return code;
}

void One_Shot_Dialog::finish(int code) {
  if (IsModal()) EndModal(code);
}
