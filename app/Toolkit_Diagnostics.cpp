#include "app/Toolkit_Diagnostics.h"

#include <wx/debug.h>
#include <wx/log.h>

#include <cstdio>
#include <string>

#include "app/Log_Line.h"

namespace {

std::string narrow(const wxString& text) { return std::string(text.utf8_str()); }

// Writes what the toolkit logs to standard output, as a plain stream target does, and passes
// messages of information level and above on to the program's log.
class Toolkit_Log final : public wxLogStderr {
 public:
  Toolkit_Log() : wxLogStderr(stdout) {}

 protected:
  void DoLogRecord(wxLogLevel level, const wxString& message,
                   const wxLogRecordInfo& info) override {
    wxLogStderr::DoLogRecord(level, message, info);
    if (level <= wxLOG_Info)
      log_line("[TOOLKIT] " + narrow(message), level <= wxLOG_Warning ? 31 : 37);
  }
};

void on_toolkit_assertion(const wxString& file, int line, const wxString& function,
                          const wxString& condition, const wxString& message) {
  std::string text = "[TOOLKIT] Assertion failed in " + narrow(function) + " (" + narrow(file) +
                     ":" + std::to_string(line) + "): " + narrow(condition);
  if (!message.empty()) text += ": " + narrow(message);
  std::fputs((text + "\n").c_str(), stdout);
  std::fflush(stdout);
  log_line(text, 31);
}

}  // namespace

void route_toolkit_diagnostics() {
  wxSetAssertHandler(on_toolkit_assertion);
  delete wxLog::SetActiveTarget(new Toolkit_Log);
}
