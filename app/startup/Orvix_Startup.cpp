#include "app/startup/Orvix_Startup.h"

#include <limits.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <stdexcept>

#include <boost/property_tree/ptree.hpp>

#include <wx/utils.h>
#include <wx/snglinst.h>
#include <wx/stdpaths.h>

#include "app/App_Font.h"
#include "app/Dialog_Seam.h"
#include "app/Launcher_Handshake.h"
#include "app/Log_Line.h"
#include "app/Settings_File.h"
#include "app/Signal_Handler.h"
#include "app/Toolkit_Diagnostics.h"
#include "ui/Program_Dialogs.h"
#include "ui/UI__Orvix_Capture.h"

extern char** environ;

UI__Orvix_Capture* main_window = nullptr;
bool sdl_available = false;

namespace {
std::vector<std::string> start_arguments;
}

void remember_arguments(int argc, char** argv) {
  start_arguments.assign(argv, argv + argc);
}

wxIMPLEMENT_APP_NO_MAIN(Orvix_Startup);

Orvix_Startup::Orvix_Startup() = default;

Orvix_Startup::~Orvix_Startup() {
  if (!restart_requested_) return;
  // Start this program's own executable again with the original arguments, without a shell.
  // The single-instance name was released in OnExit, so the new process does not meet it.
  char exe[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return;
  exe[n] = '\0';
  std::vector<char*> args;
  std::string program = exe;
  args.push_back(program.data());
  for (size_t i = 1; i < start_arguments.size(); ++i) args.push_back(start_arguments[i].data());
  args.push_back(nullptr);
  pid_t pid = 0;
  ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, args.data(), environ);
}

bool Orvix_Startup::CheckLauncher() {
  const char* value = std::getenv(ovx_launcher_variable);
  if (value && std::string(value).size() >= 3 && std::string(value) == ovx_launcher_value)
    return true;
  show_message(
      "Starting the application directly from this binary is not supported.\n\nYou must start "
      "the application by using the Orvix-Capture binary.",
      "Message", Dialog_Icon::none);
  return false;
}

void Orvix_Startup::ReportEnvironmentFailure(const std::string& value, const std::string& name) {
  show_message("Unable to define " + name +
                   ". DSLR cameras will not function until this problem is solved.",
               "Message", Dialog_Icon::none);
  log_line("[INIT] " + name + " failed to set: " + value, 37);
}

void Orvix_Startup::SetupGphotoEnvironment() {
  std::string exe(wxStandardPaths::Get().GetExecutablePath().utf8_str());
  auto slash = exe.rfind('/');
  const std::string folder = slash == std::string::npos ? exe : exe.substr(0, slash);
  const std::string base = folder + "/../gphoto/";
  const std::string camlibs = base + "2.5.26";
  const std::string iolibs = base + "0.12.0";
  if (::setenv("CAMLIBS", camlibs.c_str(), 1) != 0) ReportEnvironmentFailure(camlibs, "CAMLIBS");
  if (::setenv("IOLIBS", iolibs.c_str(), 1) != 0) ReportEnvironmentFailure(iolibs, "IOLIBS");
}

int Orvix_Startup::ReadFontSize() {
  try {
    boost::property_tree::ptree tree;
    read_settings_tree(config_file_path("orvix_settings", true), tree);
    const std::string text = tree.get<std::string>("General.font_size");
    size_t used = 0;
    const int size = std::stoi(text, &used);
    if (used != text.size()) throw std::invalid_argument("conversion of data to type \"int\" failed");
    log_line_value("[INIT] Got font size addition: ", size, 37);
    return size;
  } catch (const std::exception& e) {
    log_line(std::string("[INT] Unable to discover user font size: ") + e.what(), 31);
    return 0;
  }
}

void Orvix_Startup::ReportUnhandledException(const std::string& text) {
  std::cerr << "\33[1;" << 33 << "m" << "Unhandled Exception: " << text << "\33[0m\n";
  std::cerr.flush();
  show_message(
      "Critical Error.\n\nAn unhandled exception has occurred. The exact error message is "
      "detailed below, please contact the developer and provide this information.\n\n" +
          text + "\n\nThe application will now terminate.",
      "Critical Error", Dialog_Icon::error);
}

bool Orvix_Startup::OnInit() {
  // Before anything of the toolkit can log or assert: no box of its own may stop the start.
  route_toolkit_diagnostics();
  use_program_dialogs();  // the program's own message window from here on
  if (!CheckLauncher()) return false;
  ReadDebugState();
  InstallSignalHandlers();
  PrintSystemReport(build_info_);
  SetupGphotoEnvironment();
  return CreateMainWindow();
}

bool Orvix_Startup::CreateMainWindow() {
  log_line("\n\n[INIT] Initialising wxWidgets", 37);
  font_size_addition = ReadFontSize();
  restart_requested_ = false;

  // The lock lives in the same home folder as the settings. When it cannot be used (the
  // folder missing or full, the lock path not a file, its content or mode foreign), the
  // toolkit's reason is in the log and the start goes on without the check.
  instance_checker_ = std::make_unique<wxSingleInstanceChecker>();
  if (!instance_checker_->Create(GetAppName() + "-" + wxGetUserId(),
                                 wxString::FromUTF8(user_home_directory()))) {
    log_line("[INIT] The single-instance lock cannot be used, starting without the check", 33);
    instance_checker_.reset();
  } else if (instance_checker_->IsAnotherRunning()) {
    const bool force = ask_yes_no(
        "Another program instance is already running.\n\nIf you are unable to see an instance "
        "running then you might have to kill the orvix_capture process. \n\nYou can force-start "
        "the application by clicking YES but this might cause your camera to show error "
        "messages if it is already in use.",
        "Waring", Dialog_Icon::question);
    log_line("[INIT] Multiple versions running", 37);
    if (!force) {
      instance_checker_.reset();
      return false;
    }
  }

  // The toolkit's own messages went to standard output from the start (OnInit).

  std::string title = std::string(ovx_product_name) + " (" + build_info_.version_text() + ")";
  if (verbose_log || file_log) title += " (debug)";
  title += std::string(" for ") + ovx_platform_name;

  // A shutdown with restart leaves the main loop; the program starts again once this
  // object is gone.
  UI__Orvix_Capture::restart_hook() = [this] {
    RequestRestart();
    ExitMainLoop();
  };
  try {
    auto* window = new UI__Orvix_Capture(title);  // top-level windows belong to the toolkit
    if (window->construction_failed()) {
      // The window has destroyed itself (the toolkit deletes it when idle): with no main
      // window the program ends normally once the loop has run.
      CallAfter([this] { ExitMainLoop(); });
      return true;
    }
    // The software preview refuses to start when SDL could not be initialised.
    window->sdl_available = ::sdl_available;
    main_window = window;
    main_window->Bind(wxEVT_DESTROY, [](wxWindowDestroyEvent& event) {
      if (event.GetEventObject() == main_window) main_window = nullptr;
      event.Skip();
    });
    main_window->Show(true);
    SetTopWindow(main_window);
  } catch (const std::exception& e) {
    ReportUnhandledException(e.what());
    return false;
  } catch (...) {
    ReportUnhandledException("No further information");
    return false;
  }
  return true;
}

int Orvix_Startup::FilterEvent(wxEvent& event) {
  const wxEventType type = event.GetEventType();
  if (main_window && (type == wxEVT_KEY_DOWN || type == wxEVT_KEY_UP))
    main_window->on_key(static_cast<wxKeyEvent&>(event));
  return -1;
}

int Orvix_Startup::OnExit() {
  instance_checker_.reset();
  log_line("[INIT] Exiting Application", 37);
  return 0;
}
