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
