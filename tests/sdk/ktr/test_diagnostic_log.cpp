// The client's diagnostic log: silent while off; on, one line to standard error and one to
// the rolling file "$HOME/.KTR/ktccamerasdk/ktccamerasdk.log".
//
// The logger is built once per process on the HOME of that moment, which is the test
// program's temporary HOME (the fixtures that give a test a HOME of its own build it before
// they move HOME); tests that move HOME here never switch the output on.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "Ktr_Test_Support.h"
#include "support/Test_Artefacts.h"
#include "support/Test_Home.h"

namespace {

namespace fs = std::filesystem;

// Checks what DbgPrint sends to standard error and to the log file, and how GetSDKHomeDir makes
// its folder. Most tests wrap their calls in new_file_lines, which compares the file before and
// after, and hold a Dbg_Capture for standard error; message_of then strips the date and level from
// a file line. The log file is shared by the tests and keeps growing, so they look at the lines
// gained and not at the whole file. Home_Override moves HOME for the length of a scope.
std::string log_folder() { return test_home() + "/.KTR/ktccamerasdk"; }
std::string log_path() { return log_folder() + "/ktccamerasdk.log"; }

// Text after the last newline counts as a line, but a final newline adds no empty one: "a\n" gives
// one line, "a\n\n" gives "a" and "", and empty text gives none.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The lines the file gained while `f` ran.
template <typename F>
std::vector<std::string> new_file_lines(F&& f) {
  // The gain is found by length, so this works only while the log does not roll over during f. The
  // roll-over test therefore does not use it.
  const std::string before = read_file(log_path());
  f();
  const std::string after = read_file(log_path());
  EXPECT_GE(after.size(), before.size());
  // The min keeps substr from throwing if the file did shrink, so the expectation above is what
  // gets reported.
  return lines_of(after.substr(std::min(before.size(), after.size())));
}

// The message part of a file line "<date>,<ms>: INFO KTCCamera : <message>".
std::string message_of(const std::string& line) {
  static const std::regex layout(
      R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3}: INFO KTCCamera : (.*)$)");
  std::smatch m;
  // A line of the wrong layout comes back inside a marker, so the caller's comparison fails and
  // shows the line.
  if (!std::regex_match(line, m, layout)) return "<layout mismatch: " + line + ">";
  return m[1];
}

mode_t mode_of(const std::string& path) {
  struct stat s {};
  // 0 stands for a path that cannot be read, which fails the mode comparisons with 0700, 0750 and
  // 0600.
  if (stat(path.c_str(), &s) != 0) return 0;
  // Drops the file type bits and keeps the permissions, so a folder can be compared with 0700
  // directly.
  return s.st_mode & 07777;
}

// Puts the earlier HOME back when the scope ends, also when an ASSERT returns early from the test.
class Home_Override {
 public:
  explicit Home_Override(const std::string& home) {
    // Copied into a string before setenv, which may invalidate the pointer from getenv.
    if (const char* h = getenv("HOME")) previous_ = h;
    setenv("HOME", home.c_str(), 1);
  }
  ~Home_Override() { setenv("HOME", previous_.c_str(), 1); }

 private:
  std::string previous_;
};

TEST(Ktr_Diagnostic_Log, WhileOffNothingIsWrittenAndNoFolderMade) {
  const std::string home = test_home() + "/quiet_home";
  fs::create_directories(home);
  Home_Override moved(home);
  // Set here because the flag is global and another test may have run before.
  g_bDebugPrint = false;
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  DbgPrint("OpenCamera", "open camera success\n");
  DbgPrint("StopCapture", "%d %s\n", 5, "frames");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // The folder was created empty, so any entry would mean that a silent call still prepared its
  // log folder.
  EXPECT_TRUE(fs::is_empty(home));
}

TEST(Ktr_Diagnostic_Log, OneLineToStandardErrorAndOneToTheFile) {
  std::string err;
  const auto lines = new_file_lines([&] {
    Dbg_Capture capture;
    DbgPrint("OpenCamera", "open camera success\n");
    err = capture.take();
  });
  EXPECT_EQ(err, "[OpenCamera]: open camera success\n");
  ASSERT_EQ(lines.size(), 1u);
  // The file line ends where the message's own newline was; that newline is not written a second
  // time.
  EXPECT_EQ(message_of(lines[0]), "[OpenCamera]: open camera success");
  // Private folders, an ordinary file.
  EXPECT_EQ(mode_of(test_home() + "/.KTR"), 0700u);
  EXPECT_EQ(mode_of(log_folder()), 0700u);
  EXPECT_EQ(mode_of(log_path()) & 0600u, 0600u);
  // 0133 covers execute for the owner and write and execute for everyone else. Read permission for
  // others is left out of the check.
  EXPECT_EQ(mode_of(log_path()) & 0133u, 0u);
  keep_artefact(log_path(), "ktccamerasdk.log");
}

TEST(Ktr_Diagnostic_Log, LinesWithoutNewlineRunOnAtStandardErrorButNotInTheFile) {
  std::string err;
  const auto lines = new_file_lines([&] {
    Dbg_Capture capture;
    DbgPrint("SaveSetting", "saved %d", 3);
    DbgPrint("SaveSetting", "again\n\n");
    err = capture.take();
  });
  EXPECT_EQ(err, "[SaveSetting]: saved 3[SaveSetting]: again\n\n");
  // The file ends every message with a line end of its own, so the first message stands alone
  // although it had none.
  ASSERT_EQ(lines.size(), 3u);  // the second message keeps one of its two newlines
  EXPECT_EQ(message_of(lines[0]), "[SaveSetting]: saved 3");
  EXPECT_EQ(message_of(lines[1]), "[SaveSetting]: again");
  EXPECT_EQ(lines[2], "");
}

TEST(Ktr_Diagnostic_Log, AFunctionsEntriesAreTakenFromAmongAnotherThreadsRunOnLine) {
  Dbg_Capture capture;
  DbgPrint("AdjustHPCTable", "not changed, return\n");
  // The ring's filler announces itself without a line end whenever its thread gets to run.
  std::thread([] { DbgPrint("InsertBufThd", "InsertBufThr begin"); }).join();
  DbgPrint("AdjustHPCTable", "AdjustHPCTable >\n");
  DbgPrint("AdjustHPCTable", "HPC Dead pixel:%d\n", 1);
  // The second AdjustHPCTable entry now starts in the middle of a line, behind the thread's text,
  // so a plain search for the two lines in a row finds nothing.
  const std::string text = capture.take();
  EXPECT_EQ(text.find("[AdjustHPCTable]: not changed, return\n[AdjustHPCTable]: AdjustHPCTable >\n"),
            std::string::npos);
  EXPECT_EQ(Dbg_Capture::entries_of(text, "AdjustHPCTable"),
            "[AdjustHPCTable]: not changed, return\n[AdjustHPCTable]: AdjustHPCTable >\n"
            "[AdjustHPCTable]: HPC Dead pixel:1\n");
  EXPECT_EQ(Dbg_Capture::entries_of(text, "InsertBufThd"), "[InsertBufThd]: InsertBufThr begin");
  // The name has to match in full; the beginning of one finds no entries.
  EXPECT_EQ(Dbg_Capture::entries_of(text, "Adjust"), "");
}

TEST(Ktr_Diagnostic_Log, APercentSignInTheMessageIsWrittenAsItStands) {
  std::string err;
  const auto lines = new_file_lines([&] {
    Dbg_Capture capture;
    // The argument itself looks like a format. Were the finished message formatted a second time,
    // %d, %s and %n would read arguments that do not exist.
    DbgPrint("AutoExpGain", "100%% of %s\n", "%d %s %n");
    err = capture.take();
  });
  EXPECT_EQ(err, "[AutoExpGain]: 100% of %d %s %n\n");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(message_of(lines[0]), "[AutoExpGain]: 100% of %d %s %n");
}

TEST(Ktr_Diagnostic_Log, LinesAreCutAt255Characters) {
  const std::string long_text(400, 'x');
  const std::string long_name(300, 'n');
  std::string err;
  const auto lines = new_file_lines([&] {
    Dbg_Capture capture;
    DbgPrint("InitCamera", "%s\n", long_text.c_str());
    DbgPrint(long_name.c_str(), "tail\n");
    err = capture.take();
  });
  // The limit covers the prefix too: "[InitCamera]: " takes 14 characters, leaving 241 of the 400.
  const std::string first = "[InitCamera]: " + long_text.substr(0, 255 - 14);
  // The name alone fills the line: the bracket and 254 characters make 255, so the closing bracket
  // and the message are lost.
  const std::string second = "[" + long_name.substr(0, 254);
  // The newline is cut off with the rest, so the two run together at standard error, while the
  // file still has one line for each.
  EXPECT_EQ(err, first + second);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(message_of(lines[0]), first);
  EXPECT_EQ(message_of(lines[1]), second);
}

TEST(Ktr_Diagnostic_Log, TheFileRollsOverAt5MiBKeepingOneBackup) {
  const std::string backup = log_path() + ".1";
  const std::string filler(200, 'r');
  // Standard error goes to /dev/null for the bulk of the lines.
  const int saved = dup(STDERR_FILENO);
  const int null = ::open("/dev/null", O_WRONLY);
  ASSERT_GE(saved, 0);
  ASSERT_GE(null, 0);
  const auto write_round = [&](const char* tag) {
    g_bDebugPrint = true;
    // Flushed before each switch of the descriptor, so that buffered text goes to the target it
    // was written for.
    fflush(stderr);
    dup2(null, STDERR_FILENO);
    // Somewhat more than 5 MiB of lines in all.
    for (int i = 0; i < 24000; ++i) DbgPrint("Roll", "%s %d %s\n", tag, i, filler.c_str());
    fflush(stderr);
    dup2(saved, STDERR_FILENO);
    g_bDebugPrint = false;
  };
  write_round("first");
  ASSERT_TRUE(fs::exists(backup));
  EXPECT_GE(fs::file_size(backup), 5242880u);
  // The file is moved aside only once a line has taken it to the limit, so the backup may exceed
  // it by less than one line.
  EXPECT_LT(fs::file_size(backup), 5242880u + 300u);
  EXPECT_LT(fs::file_size(log_path()), 5242880u);
  write_round("second");
  write_round("third");
  close(null);
  close(saved);
  // Older backups were dropped: the backup now holds later lines, and there is no second one.
  EXPECT_FALSE(fs::exists(log_path() + ".2"));
  const std::string kept = read_file(backup);
  // The last roll-over falls within the third round, so the backup holds the end of the second
  // round and part of the third, and nothing from the first.
  EXPECT_EQ(kept.find("[Roll]: first "), std::string::npos);
  EXPECT_NE(kept.find("[Roll]: third "), std::string::npos);
  // No other file may be left in the folder, whatever name a further backup might have been given.
  for (const auto& entry : fs::directory_iterator(log_folder()))
    EXPECT_TRUE(entry.path() == log_path() || entry.path() == backup) << entry.path();
}

TEST(Ktr_Diagnostic_Log, LinesFromManyThreadsStayWhole) {
  constexpr int kThreads = 4, kLines = 150;
  const auto lines = new_file_lines([&] {
    // One capture spans all the threads, so the output is switched on before the first starts and
    // stays on until the last is joined.
    Dbg_Capture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([t] {
        for (int i = 0; i < kLines; ++i) DbgPrint("WorkingFunc", "thread %d line %d\n", t, i);
      });
    for (auto& thread : threads) thread.join();
    capture.take();
  });
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
  std::set<std::string> seen;
  for (const auto& line : lines) {
    const std::string message = message_of(line);
    EXPECT_EQ(message.rfind("[WorkingFunc]: thread ", 0), 0u) << line;
    seen.insert(message);
  }
  // Thread and line number make each message unique, so a line written twice in place of another
  // would lower the count even though the total above is right.
  EXPECT_EQ(seen.size(), lines.size());
}

TEST(Ktr_Diagnostic_Log, TheHomeFolderIsMadePrivateAndAnExistingOneKeepsItsMode) {
  char path[256];
  {
    const std::string home = test_home() + "/fresh_home";
    fs::create_directories(home);
    Home_Override moved(home);
    ASSERT_TRUE(GetSDKHomeDir(path));
    EXPECT_EQ(std::string(path), home + "/.KTR");
    EXPECT_EQ(mode_of(path), 0700u);
  }
  {
    const std::string home = test_home() + "/shared_home";
    fs::create_directories(home + "/.KTR");
    // Set by chmod because the mode that create_directories gives depends on the umask.
    chmod((home + "/.KTR").c_str(), 0750);
    Home_Override moved(home);
    ASSERT_TRUE(GetSDKHomeDir(path));
    EXPECT_EQ(mode_of(path), 0750u);
  }
  {
    // The name alone is longer than the 256 byte buffer, so the call has to refuse rather than cut
    // the path. The folder is never created.
    const std::string home = test_home() + "/" + std::string(260, 'h');
    Home_Override moved(home);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(GetSDKHomeDir(path));
    // This message goes to standard output and without a function prefix, unlike the log lines.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "get home path err\n");
  }
}

}  // namespace
