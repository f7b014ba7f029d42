// The real program and its launcher, started as child processes under the test's X display.

#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/Launcher_Handshake.h"
#include "support/Child_Process.h"
#include "support/Test_Home.h"

namespace {

// The two paths differ in one character: the underscore names the program itself, the hyphen the
// launcher that gives it the handshake. Just the handshake test starts the program directly.
const std::string program = std::string(ORVIX_BIN_DIR) + "/Orvix_Capture";
const std::string launcher = std::string(ORVIX_BIN_DIR) + "/Orvix-Capture";
// The line break belongs to the text, so a match with ends_with also shows that nothing was
// written after this line.
const std::string end_line = "--------->>>> Application ended\n";
// has_window compares whole titles, so a window with the debug title does not pass for one with
// this title, nor the other way round.
const std::string release_title = "Orvix Capture (1.3.15.1) for Linux";
const std::string debug_title = "Orvix Capture (1.3.15.1) (debug) for Linux";

// The child gets this path through OVX_SCRIPTED_DIALOGS, and the tests read the boxes it showed
// from the file afterwards. A test that must know which run a box came from removes the file
// first.
std::string dialog_file() { return test_home() + "/dialogs.txt"; }

// The common ground of the starts in these tests: they add arguments, a signal or a changed
// variable to the returned copy, and run_child merges its variables over the test's own
// environment.
Child_Options base_options() {
  Child_Options o;
  o.env["OVX_SCRIPTED_DIALOGS"] = dialog_file();
  // Under the address sanitizer the program's own handler must see the fatal signals.
  if (const char* asan = std::getenv("ASAN_OPTIONS"); asan || true) {
    // The inherited options stay in front and these follow, because the sanitizer lets a later
    // setting win. With "detect_leaks=0" inherited, the child gets "detect_leaks=0:handle_segv=0:"
    // and so on.
    o.env["ASAN_OPTIONS"] = std::string(asan ? asan : "") +
                            ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:"
                            "handle_abort=0:allow_user_segv_handler=1";
  }
  o.timeout = std::chrono::seconds(60);
  return o;
}

// Asks xdotool for a window that belongs to the process and has exactly this title. A search
// without a match prints nothing and ends with a failure status, so a window that is not up yet
// simply gives false and the caller can ask again.
bool has_window(pid_t pid, const std::string& title) {
  Child_Options o;
  std::string pattern = "^";
  for (char c : title) {
    if (c == '(' || c == ')' || c == '.') pattern += '\\';
    pattern += c;
  }
  // With --all a window must meet both conditions. Otherwise a window of another process with the
  // same title, or another window of this process, would count.
  o.args = {"search", "--all", "--pid", std::to_string(pid), "--name", pattern + "$"};
  // This search runs inside the `ready` callback of an outer run_child, which reads no output and
  // checks no time-out meanwhile, so it gets a short limit of its own.
  o.timeout = std::chrono::seconds(10);
  Child_Result r = run_child("/usr/bin/xdotool", o);
  return r.exit_status == 0 && !r.out.empty();
}

bool ends_with(const std::string& text, const std::string& tail) {
  // The size is compared first because the subtraction is unsigned: a text of 3 characters and a
  // tail of 30 would wrap round to a huge position and make compare throw.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Starts the program through the launcher, waits until its main window with `title` is up,
// then ends it with SIGTERM.
Child_Result run_until_window(const std::vector<std::string>& args, const std::string& title,
                              Child_Options o = base_options()) {
  // Arguments, signal and readiness check in `o` are replaced here; its environment, time-out and
  // file size limit are kept, which is how a caller passes a limit in.
  o.args = args;
  o.signal_to_send = SIGTERM;
  o.ready = [title](pid_t pid, const Child_Result&) { return has_window(pid, title); };
  return run_child(launcher, o);
}

}  // namespace

// Runs the program without its launcher. No signal is set, so it has to refuse and end on its own,
// after one message box and before the system report.
TEST(Startup, RefusesToStartWithoutTheLauncherHandshake) {
  // The variable is tried unset, empty, with a different value, and with the right value plus a
  // trailing "7", which a comparison of the beginning alone would accept.
  const std::optional<std::string> values[] = {std::nullopt, "", "41",
                                               std::string(ovx_launcher_value) + "7"};
  for (const auto& value : values) {
    std::filesystem::remove(dialog_file());
    Child_Options o = base_options();
    // An empty optional makes run_child take the variable out, so a value inherited from the
    // test's own environment cannot reach the child.
    o.env[ovx_launcher_variable] = value;
    Child_Result r = run_child(program, o);
    SCOPED_TRACE(value ? "'" + *value + "'" : "unset");
    ASSERT_FALSE(r.timed_out);
    EXPECT_NE(r.exit_status, 0);
    EXPECT_TRUE(ends_with(r.err, end_line)) << r.err;
    EXPECT_EQ(r.err.find("Orvix Capture Platform"), std::string::npos) << "no report before the check";
    // The whole file is compared, so a second box would fail the test too. This depends on the
    // file being removed at the start of each round.
    EXPECT_EQ(read_file(dialog_file()),
              "[message] Message\nStarting the application directly from this binary is not "
              "supported.\n\nYou must start the application by using the Orvix-Capture "
              "binary.\n[end]\n");
  }
}

TEST(Startup, LauncherOpensTheMainWindowAndReportsTheSystem) {
  Child_Result r = run_until_window({}, release_title);
  ASSERT_FALSE(r.timed_out) << r.err;
  // Had the signal's default action ended the program, `signalled` would be set and exit_status
  // would still be -1. A status of 1 means the handler caught it and exited.
  EXPECT_EQ(r.exit_status, 1) << "ended by SIGTERM through the signal handler";
  EXPECT_NE(r.err.find(std::string(61, '-') + "\nOrvix Capture Platform   : Linux\nVersion                     : 1.3.15.1\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("KTR Filer wheel SDK         : 1.7\n"), std::string::npos);
  EXPECT_NE(r.err.find("OpenMax (PiCam)             : Not Supported in this Build\n"), std::string::npos);
  // Without a verbose switch no log line reaches standard error.
  EXPECT_EQ(r.err.find("[INIT]"), std::string::npos) << r.err;
}

TEST(Startup, DebugSwitchesShapeTheLogAndTheTitle) {
  struct Case {
    std::vector<std::string> args;
    // The title is also the sign that the start is complete: if the wrong one appears, the signal
    // is never sent and the case fails by its time-out.
    std::string title;
    std::string expected_line;  // empty: no verbose log at all
  };
  // -D1 logs in colour and -D2 without it, while the small -d1 switches nothing on. In the last
  // row -D1 comes after -D3 and still has no effect. The plain text cannot match a coloured line,
  // since there an escape sequence stands before the final line break.
  const Case cases[] = {
      {{"-D1"}, debug_title, "\33[1;37m\n\n[INIT] Initialising wxWidgets\33[0m\n"},
      {{"-D2"}, debug_title, "\n\n[INIT] Initialising wxWidgets\n"},
      {{"-d1"}, release_title, ""},
      {{"-D3", "-D1"}, release_title, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    Child_Result r = run_until_window(c.args, c.title);
    ASSERT_FALSE(r.timed_out) << r.err;
    if (c.expected_line.empty()) {
      EXPECT_EQ(r.err.find("[INIT] Initialising"), std::string::npos) << r.err;
    } else {
      EXPECT_NE(r.err.find(c.expected_line), std::string::npos) << r.err;
    }
  }
  // -D2 writes no escape sequence at all.
  Child_Result plain = run_until_window({"-D2"}, debug_title);
  // The loop looked for one uncoloured line; this searches all of the error output, so a single
  // coloured line anywhere fails.
  EXPECT_EQ(plain.err.find("\33["), std::string::npos);
}

// Here no switch is given: the state file alone must bring the debug title, the notice box and a
// log file in the data folder.
TEST(Startup, DebugStateFileTurnsOnFileLoggingAndTheDebugTitle) {
  std::filesystem::create_directories(test_home() + "/.Orvix");
  write_file(test_home() + "/.Orvix/debug_state", "1");
  Child_Result r = run_until_window({}, debug_title);
  // Removed before the first assertion, which may leave the test early; a state file left behind
  // would put later starts into debug mode and change their titles.
  std::filesystem::remove(test_home() + "/.Orvix/debug_state");
  ASSERT_FALSE(r.timed_out) << r.err;
  EXPECT_NE(read_file(dialog_file()).find("[message] Debugging Mode\n"), std::string::npos)
      << read_file(dialog_file()) << r.err;
  bool found_log = false;
  for (const auto& entry : std::filesystem::directory_iterator(test_home() + "/Orvix_DATA")) {
    const std::string name = entry.path().filename().string();
    // Searching backwards from position 0 can match at the very beginning and nowhere else, so
    // this passes over files whose names do not start with the prefix.
    if (name.rfind("ovx_log_", 0) != 0) continue;
    found_log = true;
    const std::string log = read_file(entry.path().string());
    // A result of 0 means the log begins with the system report, with no line before it.
    EXPECT_EQ(log.rfind(std::string(61, '-') + "\nOrvix Capture Platform   : Linux\n", 0), 0u) << log;
    EXPECT_NE(log.find("[INIT] Application terminated: SIGTERM: Termination signal\n"), std::string::npos);
  }
  // Without a log file the loop would check nothing and the test would pass, so finding one is
  // required separately.
  EXPECT_TRUE(found_log);
}

// Each signal gets a fresh start of the program. Its text must appear both in the log and in a
// message box, and the exit status must be 1 rather than a death by the signal itself.
TEST(Startup, EachFatalSignalIsReportedAndEndsWithStatusOne) {
  struct Case {
    int signal;
    std::string text;
    // The box title tells the two kinds apart: a requested end, by SIGINT or SIGTERM, is
    // "Terminated", while the others are "Application Terminated".
    std::string title;
  };
  const Case cases[] = {
      {SIGINT, "SIGINT: Interrupt from keyboard", "Terminated"},
      {SIGTERM, "SIGTERM: Termination signal", "Terminated"},
      {SIGABRT, "SIGABRT: Abort signal", "Application Terminated"},
      {SIGSEGV, "SIGSEGV: Segmentation Fault", "Application Terminated"},
      // Sent with kill(), so the code is not one of the hardware codes.
      {SIGFPE, "SIGFPE: Unknown floating point error", "Application Terminated"},
      {SIGILL, "SIGILL: Illegal Instruction", "Application Terminated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Removed for each case, so that the title and text found below come from this signal and not
    // from the one before.
    std::filesystem::remove(dialog_file());
    Child_Options o = base_options();
    // The log line with the reason is looked for in standard error, which gets it with a verbose
    // switch.
    o.args = {"-D2"};
    o.signal_to_send = c.signal;
    // The signal waits for the main window, so it meets a program that has finished starting.
    o.ready = [](pid_t pid, const Child_Result&) { return has_window(pid, debug_title); };
    Child_Result r = run_child(launcher, o);
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.err.find("[INIT] Application terminated: " + c.text + "\n"), std::string::npos) << r.err;
    const std::string shown = read_file(dialog_file());
    // The marker before the title and the line break after it make the match exact: "[message]
    // Terminated" is not found in "[message] Application Terminated".
    EXPECT_NE(shown.find("[message] " + c.title + "\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find(c.text), std::string::npos) << shown;
  }
}

// The second start runs inside the first one's `ready` callback, because there the first is known
// to be up. When the callback answers true, run_child sends SIGTERM to the first.
TEST(Startup, SecondInstanceAsksAndNoRefusesTheStart) {
  Child_Options first = base_options();
  first.signal_to_send = SIGTERM;
  first.ready = [](pid_t pid, const Child_Result&) {
    // Until the first window is there the callback answers false and is asked again about 100 ms
    // later; a second start made too early might not find a running instance.
    if (!has_window(pid, release_title)) return false;
    // Both instances write to the same file, so what the first one showed while starting is
    // dropped before the second runs.
    std::filesystem::remove(dialog_file());
    Child_Options second = base_options();
    // The answer is set for the second instance alone, and the box asking whether to go on is then
    // answered with a refusal.
    second.env["OVX_SCRIPTED_ANSWER"] = "no";
    Child_Result r = run_child(launcher, second);
    EXPECT_FALSE(r.timed_out);
    EXPECT_NE(r.exit_status, 0);
    EXPECT_TRUE(ends_with(r.err, end_line)) << r.err;
    EXPECT_NE(read_file(dialog_file()).find("[message] Waring\nAnother program instance is already running."), std::string::npos);
    // True is returned even after a failed expectation, so the first instance still gets its
    // signal instead of running into the time-out.
    return true;
  };
  Child_Result r = run_child(launcher, first);
  EXPECT_FALSE(r.timed_out);
}

TEST(Startup, FontSizeAdditionComesFromTheSettingsFile) {
  struct Case {
    std::string value;
    std::string expected_line;
  };
  // A number is taken over and logged; a word such as "big" is logged as a failure. In both cases
  // the main window must still open, since run_until_window waits for it.
  const Case cases[] = {
      {"2", "[INIT] Got font size addition: 2\n"},
      {"big", "[INT] Unable to discover user font size: "},
  };
  std::filesystem::create_directories(test_home() + "/.Orvix");
  const std::string settings = test_home() + "/.Orvix/orvix_settings.conf";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    write_file(settings, "[General]\nfont_size=" + c.value + "\n");
    Child_Result r = run_until_window({"-D2"}, debug_title);
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_NE(r.err.find(c.expected_line), std::string::npos) << r.err;
  }
  // The file is removed after the last case so that a font size of "big" does not reach later
  // starts.
  std::filesystem::remove(settings);
}

// A settings file from an older version (no FirstRun keys) is read, and its write-back after
// the first-run fix fails as on a full disk: the values read stay in force, the failure is
// logged, no first-run notice is shown and the file keeps what it held.
TEST(Startup, SettingsReadStayWhenTheirWriteBackFails) {
  std::filesystem::create_directories(test_home() + "/.Orvix");
  const std::string settings = test_home() + "/.Orvix/orvix_settings.conf";
  std::string content = "[Filename_Parameters]\npath=" + test_home() +
                        "/Captures\nprefix=Jupiter\n[Connection_Monitor]\ntimeout_long=45\n";
  // The length of the home path varies, so line breaks fill the text up to exactly 300 bytes, a
  // known size for the limit.
  content.resize(300, '\n');  // the limit below lets no complete settings file be written
  write_file(settings, content);
  std::filesystem::remove(dialog_file());
  Child_Options o = base_options();
  // The limit equals the size of the file just written: 300 bytes fit, and a write that goes on to
  // byte 301 fails.
  o.file_size_limit = content.size();
  Child_Result r = run_until_window({"-D2"}, debug_title, o);
  ASSERT_FALSE(r.timed_out) << r.err;
  EXPECT_NE(r.err.find("[HELPER] Error writing main configuration: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("[MAIN] Unable to save configuration\n"), std::string::npos) << r.err;
  // The failed write must not be taken for a failed read, so the success line for loading is
  // expected next to the two write errors.
  EXPECT_NE(r.err.find("[MAIN] Successfully loaded main config\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("[UI] Unable to load user config"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(dialog_file()).find("Main configuration has not been loaded."),
            std::string::npos)
      << read_file(dialog_file());
  // The same bytes as before show that the failed save neither shortened nor partly replaced the
  // file.
  EXPECT_EQ(read_file(settings), content);
  // The settings file and the profile store, which the window creates when it is missing.
  size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(test_home() + "/.Orvix"))
    if (e.path().filename() != "ovx_profiles.db") ++entries;
  // The one entry counted is the settings file; a partly written file beside it would make the
  // count 2.
  EXPECT_EQ(entries, 1u) << "no temporary file is left";
  std::filesystem::remove(settings);
}

// When the single-instance lock in the home folder cannot be used, the reason is logged and the
// program starts; no box of the toolkit's own ("... Error", "... Warning") ever appears.
TEST(Startup, AnUnusableSingleInstanceLockIsLoggedAndTheStartGoesOn) {
  const passwd* user = ::getpwuid(::getuid());
  ASSERT_NE(user, nullptr);
  // The lock's name ends in the account name, so it is built from the user database for the user
  // running the test. Another name would leave the program's real lock untouched and the cases
  // without effect.
  const std::string lock = test_home() + "/Orvix_Capture-" + user->pw_name;
  struct Case {
    std::string label;
    // Brings the lock into its unusable state. It runs in the loop after the old lock is gone and
    // before the program starts.
    std::function<void()> prepare;
    std::string reason;  // the toolkit's text, logged
    std::string home;    // empty: the test's home folder
    std::optional<size_t> file_size_limit;
  };
  const std::vector<Case> cases = {
      {"lock readable by others", [&] { write_file(lock, "1"); ::chmod(lock.c_str(), 0644); },
       "has incorrect permissions", "", {}},
      {"lock path is a folder", [&] { std::filesystem::create_directory(lock); },
       "has incorrect permissions", "", {}},
      {"lock content foreign",
       [&] {
         // The permissions are set to owner only here, so that the content is what gets refused
         // and not the mode, as in the first case.
         write_file(lock, "not a process");
         ::chmod(lock.c_str(), 0600);
       },
       "Invalid lock file", "", {}},
      {"lock of another user",
       [&] {
         write_file(lock, "1");
         ::chmod(lock.c_str(), 0600);
         // Giving a file to another user takes root rights. When that is refused the lock is
         // removed, and its absence tells the loop below to skip this case.
         if (::chown(lock.c_str(), ::getuid() + 1, ::getgid()) != 0) std::filesystem::remove(lock);
       },
       "has incorrect owner", "", {}},
      {"home folder missing", [] {}, "Failed to inspect the lock file", test_home() + "/missing", {}},
      {"home folder full", [] {}, "Failed to write to lock file", "", size_t{1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::error_code ec;
    // The case before may have left a file or a folder; remove_all takes either, and the error
    // code keeps a failure from throwing.
    std::filesystem::remove_all(lock, ec);
    c.prepare();
    if (c.label == "lock of another user" && !std::filesystem::exists(lock)) continue;  // not root
    Child_Options o = base_options();
    // A box waiting for an answer would hold the program before its window, so such a start shows
    // up here as a time-out.
    o.timeout = std::chrono::seconds(30);
    if (!c.home.empty()) o.env["HOME"] = c.home;
    // With the limit of 1 byte the lock file can be created, but a process number of several
    // digits does not fit into it.
    o.file_size_limit = c.file_size_limit;
    bool toolkit_box = false;
    o.args = {"-D2"};
    o.signal_to_send = SIGTERM;
    o.ready = [&](pid_t pid, const Child_Result&) {
      Child_Options search;
      search.args = {"search", "--all", "--pid", std::to_string(pid), "--name", " (Error|Warning)$"};
      search.timeout = std::chrono::seconds(10);
      // Once seen, a box stays recorded, even if a later round no longer finds it. The search
      // comes before the window check because the round that answers true is the last one.
      toolkit_box = toolkit_box || !run_child("/usr/bin/xdotool", search).out.empty();
      return has_window(pid, debug_title);
    };
    Child_Result r = run_child(launcher, o);
    ASSERT_FALSE(r.timed_out) << "the start was held up\n" << r.err;
    EXPECT_FALSE(toolkit_box);
    EXPECT_NE(r.err.find("[TOOLKIT] "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[INIT] The single-instance lock cannot be used, starting without the "
                         "check\n"),
              std::string::npos)
        << r.err;
  }
  // The last case may leave a lock as well, and it would otherwise be met by the next start in
  // this home folder.
  std::error_code ec;
  std::filesystem::remove_all(lock, ec);
}
