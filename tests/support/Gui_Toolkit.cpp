#include "support/Gui_Toolkit.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/debug.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "support/X_Window.h"

// From Xlib, whose macros would clash with the test framework's names.
extern "C" int XInitThreads(void);

namespace {

// Xlib must be ready for threads before the toolkit or SDL open any connection: the preview
// and the histogram draw from threads of their own.
const int x11_threads_ready = XInitThreads();

enum class Toolkit { none, base, gui };
Toolkit toolkit = Toolkit::none;

// What the toolkit logged while it failed to start on the display: its own reason.
std::string refusal;
const ::testing::TestInfo* refusal_reported_in = nullptr;

// The log target while the toolkit starts: the default one would keep the messages and show
// them later in a message box, which cannot be made without the display that was refused.
// This one writes them at once and keeps their text.
class Start_Log : public wxLogStderr {
 protected:
  void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override {
    if (level <= wxLOG_Warning)
      refusal += (refusal.empty() ? "" : "\n") + std::string(msg.utf8_str());
    wxLogStderr::DoLogRecord(level, msg, info);
  }
};

class Toolkit_Cleanup : public ::testing::Environment {
 public:
  void TearDown() override {
    if (toolkit == Toolkit::gui && wxTheApp) {
      wxTheApp->OnExit();
      wxEntryCleanup();
    } else if (toolkit == Toolkit::base) {
      wxUninitialize();
    }
    toolkit = Toolkit::none;
  }
};
[[maybe_unused]] ::testing::Environment* const cleanup =
    ::testing::AddGlobalTestEnvironment(new Toolkit_Cleanup);  // gtest takes ownership

// A fatal failure, so that a fixture whose SetUp asks for the toolkit never runs its body
// (and its windows) without one; FAIL() returns from this function only.
void fail_the_test_for_the_refused_display() {
  FAIL() << "the X display \"" << std::getenv("DISPLAY")
         << "\" is set, but the toolkit could not start on it: " << refusal;
}

void assertion_fails_the_test(const wxString& file, int line, const wxString& function,
                              const wxString& condition, const wxString& message) {
  ADD_FAILURE() << "toolkit assertion " << condition.utf8_str() << " in " << function.utf8_str()
                << " (" << file.utf8_str() << ":" << line << "): " << message.utf8_str();
}

}  // namespace

bool have_display() {
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}

bool ensure_toolkit() {
  (void)x11_threads_ready;
  if (toolkit == Toolkit::none) {
    wxSetAssertHandler(assertion_fails_the_test);
    if (have_display()) {
      static int argc = 1;
      static char name[] = "orvix_tests";
      static char* argv[] = {name, nullptr};
      // The process's own connection first: the server cannot reset under the toolkit's.
      hold_x_display();
      delete wxLog::SetActiveTarget(new Start_Log);
      wxApp::SetInstance(new wxApp);  // the toolkit owns its application object
      if (wxEntryStart(argc, argv) && wxTheApp->CallOnInit()) {
        toolkit = Toolkit::gui;
        refusal.clear();
      } else if (refusal.empty()) {
        refusal = "the toolkit did not start and said nothing";
      }
      delete wxLog::SetActiveTarget(new wxLogStderr);  // no toolkit message boxes
    }
    if (toolkit == Toolkit::none) {
      wxInitialize();
      toolkit = Toolkit::base;
    }
  }
  // A run that names a display means its tests to use it: each test that asks for the
  // toolkit fails while the display is refused, rather than skipping or running without it.
  if (toolkit == Toolkit::base && have_display()) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!test || test != refusal_reported_in) {
      refusal_reported_in = test;
      fail_the_test_for_the_refused_display();
    }
  }
  return toolkit == Toolkit::gui;
}

void pump_events(std::chrono::milliseconds for_how_long) {
  const auto end = std::chrono::steady_clock::now() + for_how_long;
  do {
    if (auto* app = wxAppConsole::GetInstance()) {
      app->ProcessPendingEvents();
      if (toolkit == Toolkit::gui) app->Yield(true);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < end);
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    pump_events(std::chrono::milliseconds(10));
  }
  return true;
}
