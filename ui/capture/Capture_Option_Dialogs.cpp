#include "ui/capture/Capture_Option_Dialogs.h"

#include "app/Log_Line.h"

int run_capture_option_dialog(const Capture_Option_Request& request) {
  // The option dialogs join this table as they are added to the program; a name without a
  // dialog shows nothing and leaves the records as they are.
  log_line("[CAPTURE] No option dialog named " + request.name, 37);
  return 0;
}
