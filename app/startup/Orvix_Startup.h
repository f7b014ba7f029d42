#pragma once
// The toolkit's application class: start-up checks, the main window, the key hook, restart.

#include <wx/app.h>

#include <memory>
#include <string>
#include <vector>

#include "app/Build_Info.h"

class wxSingleInstanceChecker;
class UI__Orvix_Capture;

class Orvix_Startup : public wxApp {
 public:
  Orvix_Startup();
  ~Orvix_Startup() override;

  bool OnInit() override;
  int OnExit() override;
  int FilterEvent(wxEvent& event) override;

  void RequestRestart() { restart_requested_ = true; }

  static bool CheckLauncher();
  static void SetupGphotoEnvironment();
  static int ReadFontSize();

 private:
  bool CreateMainWindow();
  static void ReportEnvironmentFailure(const std::string& value, const std::string& name);
  static void ReportUnhandledException(const std::string& text);

  Build_Info build_info_;
  std::unique_ptr<wxSingleInstanceChecker> instance_checker_;
  bool restart_requested_ = false;
};

// Process-wide: the arguments the process was started with (for a restart) and the main
// window (owned by the toolkit).
void remember_arguments(int argc, char** argv);
extern UI__Orvix_Capture* main_window;
extern bool sdl_available;
