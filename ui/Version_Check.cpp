#include "ui/Version_Check.h"

#include "app/Log_Line.h"

Version_Check::Version_Check(const std::string& title, bool* version_check, bool* exit_request,
                             int mode)
    : title_(title), version_check_(version_check), exit_request_(exit_request), mode_(mode) {
  if (mode_ == 0 && !(version_check_ && *version_check_)) log_line("[VERSION_CHECK] Disabled", 37);
  // Otherwise no request is sent here: there is never a result to show.
}
