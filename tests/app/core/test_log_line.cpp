/*
 * Checks what log_line and log_line_value write to standard error and to the log file under
 * different settings of the global switches verbose_log, colour_log and file_log. A Log_Switches
 * object sets the three for one scope, then turns them off and closes the log file, so no test
 * passes an open file on to the next. captured() collects standard error around a call; the file
 * tests read the file back by its path.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "app/Log_Line.h"
#include "support/Test_Home.h"

namespace {

struct Log_Switches {
  Log_Switches(bool verbose, bool colour, bool file) {
    verbose_log = verbose;
    colour_log = colour;
    file_log = file;
  }
  // Sets the switches to false, not to their earlier values, so two of these must not be nested:
  // the end of the inner one would silence the outer one.
  ~Log_Switches() {
    verbose_log = false;
    colour_log = false;
    file_log = false;
    close_log_file();
  }
};

// GoogleTest allows one capture of standard error at a time, so f must not start another.
std::string captured(const std::function<void()>& f) {
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

}  // namespace

TEST(LogLine, StandardErrorFormatFollowsTheSwitches) {
  struct Case {
    bool verbose, colour;
    std::string expected;
  };
  // Colour alone prints nothing, as the second row shows: verbose decides. With both on, the
  // argument 34 becomes the 34 in "\33[1;34m", and the colour is reset before the newline.
  const Case cases[] = {
      {false, false, ""},
      {false, true, ""},
      {true, false, "[MAIN] Ended camera loop\n"},
      {true, true, "\33[1;34m[MAIN] Ended camera loop\33[0m\n"},
  };
  for (const auto& c : cases) {
    Log_Switches s(c.verbose, c.colour, false);
    EXPECT_EQ(captured([] { log_line("[MAIN] Ended camera loop", 34); }), c.expected);
  }
}

TEST(LogLine, ValueFollowsTheTextDirectlyAndEmptyTextStillEndsTheLine) {
  Log_Switches s(true, true, false);
  EXPECT_EQ(captured([] { log_line_value("[CONNECT] Failed: Attempting reconnect, retries: ", 3, 37); }),
            "\33[1;37m[CONNECT] Failed: Attempting reconnect, retries: 3\33[0m\n");
  EXPECT_EQ(captured([] { log_line_value("x: ", -12, 31); }), "\33[1;31mx: -12\33[0m\n");
  EXPECT_EQ(captured([] { log_line("", 37); }), "\33[1;37m\33[0m\n");
}

TEST(LogLine, FileGetsPlainLinesOnlyWhenFileLoggingIsOn) {
  const std::string path = test_home() + "/log_plain.txt";
  {
    Log_Switches s(false, true, true);
    // File logging is on but no file is open yet. The comparison below also shows that this line
    // is not held back and written later.
    log_line("before open goes nowhere", 37);
    ASSERT_TRUE(open_log_file(path));
    EXPECT_EQ(captured([] { log_line("[MAIN] one", 31); }), "") << "not verbose";
    log_line_value("[MAIN] two: ", 2, 37);
    // Each line is complete on disk at once, before the file is closed.
    EXPECT_EQ(read_file(path), "[MAIN] one\n[MAIN] two: 2\n");
  }
  {
    Log_Switches s(true, false, false);
    // Opening the same path again empties it: the two lines of the block above are gone.
    ASSERT_TRUE(open_log_file(path));
    log_line("not to the file", 37);
    EXPECT_EQ(read_file(path), "");
  }
}

TEST(LogLine, UnopenableFileIsSilent) {
  Log_Switches s(false, false, true);
  EXPECT_FALSE(open_log_file(test_home() + "/no/such/folder/log.txt"));
  log_line("lost", 37);  // must not crash or throw
}

TEST(LogLine, LinesFromManyThreadsAreNeverTorn) {
  const std::string path = test_home() + "/log_threads.txt";
  Log_Switches s(false, false, true);
  ASSERT_TRUE(open_log_file(path));
  constexpr int threads = 8, lines = 500;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([t] {
      // Each thread repeats a letter of its own 200 times, thread 3 a "d", so a line mixed from
      // two threads breaks the run of letters.
      const std::string text = "[TEST] thread " + std::to_string(t) + " " + std::string(200, 'a' + t) + " line ";
      for (int i = 0; i < lines; ++i) log_line_value(text, i, 37);
    });
  for (auto& w : workers) w.join();
  // The log file is still open here, so the count relies on each line being on disk once its call
  // returns.
  std::istringstream in(read_file(path));
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    ++count;
    ASSERT_EQ(line.rfind("[TEST] thread ", 0), 0u) << line;
    // "[TEST] thread " has 14 characters, so index 14 is the thread number. Reading one digit is
    // enough for 0 to 7; ten or more threads would need more.
    const int t = line[14] - '0';
    ASSERT_NE(line.find(std::string(200, 'a' + t)), std::string::npos) << line;
  }
  EXPECT_EQ(count, threads * lines);
}
