// The fatal-signal handler in a small program that crashes on request (tests/crash_child):
// whatever raised the signal and whatever became of the dialog, the crash is reported and the
// process ends with status 1 (the handler waits 5 s of the monotonic clock for a dialog that
// stays open).

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/Child_Process.h"
#include "support/Test_Home.h"

namespace {

struct Crash_Case {
  std::string program;  // crash_child (built as this build) or crash_child_plain (no sanitizer)
  std::string how;      // double-free, abort, chk
  std::string dialog;   // record, stay, fail
};

std::string dialog_file() { return test_home() + "/crash_dialogs.txt"; }
std::string dialog_pid_file() { return test_home() + "/crash_dialog.pid"; }

Child_Result crash(const Crash_Case& c) {
  std::filesystem::remove(dialog_file());
  std::filesystem::remove(dialog_pid_file());
  Child_Options o;
  o.args = {c.how};
  o.env["OVX_SCRIPTED_DIALOGS"] = dialog_file();
  o.env["CRASH_DIALOG"] = c.dialog;
  o.env["CRASH_DIALOG_PID"] = dialog_pid_file();
  // The program's own handler is to see the signal, not the address sanitizer's.
  const char* asan = std::getenv("ASAN_OPTIONS");
  o.env["ASAN_OPTIONS"] = std::string(asan ? asan : "") +
                          ":handle_abort=0:handle_segv=0:allow_user_segv_handler=1";
  // Only a guard against a hang: besides the handler's 5 s wait for a dialog, this covers two
  // sanitizer start-ups (the child's and the dialog's, which holds the child's standard error
  // until it ends), each of which can take seconds on a busy machine.
  o.timeout = std::chrono::minutes(3);
  return run_child(std::string(ORVIX_BIN_DIR) + "/" + c.program, o);
}

// The signals blocked in a process, as its status file shows them.
std::string blocked_signals(const std::string& pid) {
  const std::string status = read_file("/proc/" + pid + "/status");
  const size_t at = status.find("SigBlk:");
  if (at == std::string::npos) return "(no status)";
  const size_t from = status.find_first_not_of(" \t", at + 7);
  return status.substr(from, status.find('\n', from) - from);
}

// Ends a dialog stand-in that was left open on purpose.
void close_left_dialog() {
  const std::string pid = read_file(dialog_pid_file());
  if (!pid.empty()) ::kill(std::stoi(pid), SIGKILL);
}

}  // namespace

TEST(Crash_Report, EndsWithStatusOneWhateverRaisedTheSignalAndWhateverTheDialogDoes) {
  const Crash_Case cases[] = {
      // The C library's heap check raises SIGABRT holding the allocator's lock, while another
      // thread allocates: fork() would wait for that lock for ever.
      {"crash_child_plain", "double-free", "record"},
      {"crash_child_plain", "double-free", "stay"},
      {"crash_child_plain", "double-free", "fail"},
      {"crash_child_plain", "abort", "record"},
      {"crash_child_plain", "chk", "record"},
      // The same through the sanitizer runtime of this build.
      {"crash_child", "abort", "record"},
      {"crash_child", "chk", "record"},
      {"crash_child", "abort", "stay"},
  };
  for (const Crash_Case& c : cases) {
    SCOPED_TRACE(c.program + " " + c.how + " " + c.dialog);
    const Child_Result r = crash(c);
    // A dialog left open can still be ended by a termination request.
    const std::string left_pid = c.dialog == "stay" ? read_file(dialog_pid_file()) : "";
    const std::string left_blocked =
        left_pid.empty() ? "" : blocked_signals(std::to_string(std::stoi(left_pid)));
    close_left_dialog();
    ASSERT_FALSE(r.timed_out) << "the report hung\n" << r.err;
    EXPECT_FALSE(r.signalled) << r.signal;
    EXPECT_EQ(r.exit_status, 1) << r.err;
    EXPECT_NE(r.err.find("[INIT] Application terminated: SIGABRT: Abort signal\n"),
              std::string::npos)
        << r.err;
    if (c.how == "double-free") {
      EXPECT_NE(r.err.find("double free"), std::string::npos) << r.err;
    }
    const std::string shown = read_file(dialog_file());
    if (c.dialog == "record") {
      EXPECT_EQ(shown.rfind("[message] Application Terminated\nOrvix Capture has terminated with "
                            "the following error:\n\nSIGABRT: Abort signal\n\n",
                            0),
                0u)
          << shown;
    } else {
      EXPECT_EQ(shown, "");
    }
    if (c.dialog == "stay") {
      EXPECT_FALSE(left_pid.empty()) << "the dialog was started";
      EXPECT_EQ(left_blocked, "0000000000000000") << "the dialog starts with no signal blocked";
    }
  }
}
