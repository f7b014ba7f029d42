// The client's log: the level threshold, the cut of long lines, literal text, the three
// receivers (standard error, the log file under HOME, the host sink) and the time stamp;
// the millisecond clock and its wrap.

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "Hvx_Test_Support.h"
#include "support/Test_Artefacts.h"
#include "support/Test_Home.h"

namespace {

class Hvx_Log : public ::testing::Test {
 protected:
  Hvx_Log() {
    hvxccd_internalReset();
    gl_msgEnable = 0;
  }
  ~Hvx_Log() override { hvxccd_internalReset(); }
};

TEST_F(Hvx_Log, TheLevelKeepsTheLowEightBitsAndDropsMessagesAboveIt) {
  Log_Lines log;
  SetHVXCCDLogLevel(260);
  EXPECT_EQ(logLevel.load(), 4u);
  EXPECT_TRUE(log.has("|HVXCCD|src/hvxccd.cpp|SetHVXCCDLogLevel start"));

  SetHVXCCDLogLevel(3);
  log.clear();
  hvxccd_log(4, "level four");
  hvxccd_log(2, "level two");
  EXPECT_EQ(log.lines(), std::vector<std::string>{"level two"});

  SetHVXCCDLogLevel(0);
  log.clear();
  hvxccd_log(2, "level two");
  hvxccd_log(1, "level one");
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(Hvx_Log, ALongMessageIsCutTo4094CharactersAndANewline) {
  Log_Lines log;
  const std::string message(5000, 'x');
  hvxccd_log(4, "%s", message.c_str());
  const std::string exact(4094, 'y');
  hvxccd_log(4, "%s", exact.c_str());
  const std::string shorter(4093, 'z');
  hvxccd_log(4, "%s", shorter.c_str());
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], std::string(4094, 'x') + "\n");
  EXPECT_EQ(lines[1], exact + "\n") << "a line that fills the buffer counts as cut";
  EXPECT_EQ(lines[2], shorter);
}

TEST_F(Hvx_Log, WrittenTextIsLoggedLiterally) {
  Log_Lines log;
  WriteHVXCCDLogText("%s %d %n 100%");
  WriteHVXCCDLogText(nullptr);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"%s %d %n 100%", ""}));
}

TEST_F(Hvx_Log, StandardErrorGetsEachLineWhileMessagesAreOn) {
  gl_msgEnable = 1;
  testing::internal::CaptureStderr();
  EnableHVXCCDMessage(1);
  hvxccd_log(4, "to standard error %d", 7);
  EnableHVXCCDMessage(0);
  hvxccd_log(4, "not shown");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("HVXCCD||EnableHVXCCDMessage| set gl_msgEnable from:  1  to: 1\n"),
            std::string::npos);
  EXPECT_NE(err.find("to standard error 7\n"), std::string::npos);
  EXPECT_NE(err.find("HVXCCD||EnableHVXCCDMessage| set gl_msgEnable from:  1  to: 0\n"),
            std::string::npos);
  EXPECT_EQ(err.find("not shown"), std::string::npos);
}

TEST_F(Hvx_Log, TheSinkIsReplacedAndAnEmptyOneSwitchesItOff) {
  gl_msgEnable = 0;
  std::vector<std::string> first, second;
  SetHVXCCDLogSink([&](const std::string& l) { first.push_back(l); });
  hvxccd_log(4, "one");
  SetHVXCCDLogSink([&](const std::string& l) { second.push_back(l); });
  hvxccd_log(4, "two");
  SetHVXCCDLogSink({});
  hvxccd_log(4, "three");
  EXPECT_EQ(first, std::vector<std::string>{"one"});
  EXPECT_EQ(second, std::vector<std::string>{"two"});
}

TEST_F(Hvx_Log, TheSinkCanBeReplacedWhileOtherThreadsLog) {
  gl_msgEnable = 0;
  std::atomic<int> calls{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> writing{false};
  std::thread writer([&] {
    while (!stop) {
      hvxccd_log(4, "busy %d", 1);
      writing = true;
    }
  });
  while (!writing) std::this_thread::yield();
  // Replaced many times, and on until a line reached one of the sinks, however late a loaded
  // machine runs the writer; the limit only guards against a writer that never logs.
  const auto hang_guard = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  bool gave_up = false;
  for (int i = 0; i < 2000 || calls == 0; ++i) {
    if (calls == 0 && std::chrono::steady_clock::now() > hang_guard) {
      gave_up = true;
      break;
    }
    SetHVXCCDLogSink([&calls, text = std::string(64, 'k')](const std::string& l) {
      if (!l.empty() && !text.empty()) ++calls;
    });
  }
  stop = true;
  writer.join();
  SetHVXCCDLogSink({});
  EXPECT_FALSE(gave_up) << "no line of the writer reached a sink";
  EXPECT_GT(calls.load(), 0);
}

TEST_F(Hvx_Log, TheFileLineIsTheTimeStampABarAndTheMessage) {
  gl_msgEnable = 0;
  const std::string folder = test_home() + "/.hvxccd";
  std::filesystem::remove_all(folder);
  EnableHVXCCDLogFile(1);
  hvxccd_log(4, "HVXCCD|TEST|File|first %d", 1);
  hvxccd_log(5, "above the threshold");
  hvxccd_log(4, "HVXCCD|TEST|File|second");

  struct stat st{};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "the folder is the user's alone";
  const std::string text = read_file(folder + "/hvxccd.log");
  keep_artefact(folder + "/hvxccd.log", "hvxccd.log");
  const std::regex line(
      R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}:\d{3}\|HVXCCD\|TEST\|File\|first 1\n)"
      R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}:\d{3}\|HVXCCD\|TEST\|File\|second\n)");
  EXPECT_TRUE(std::regex_search(text, line)) << text;
  EXPECT_EQ(text.find("above the threshold"), std::string::npos);

  // A file deleted while the program runs is not made again.
  std::filesystem::remove(folder + "/hvxccd.log");
  hvxccd_log(4, "after the delete");
  EXPECT_FALSE(std::filesystem::exists(folder + "/hvxccd.log"));
  EnableHVXCCDLogFile(0);
}

TEST_F(Hvx_Log, AFileLineIsCutTo511Characters) {
  gl_msgEnable = 0;
  const std::string folder = test_home() + "/.hvxccd";
  std::filesystem::remove_all(folder);
  EnableHVXCCDLogFile(1);
  hvxccd_log(4, "%s", std::string(2000, 'q').c_str());
  EnableHVXCCDLogFile(0);
  const std::string all = read_file(folder + "/hvxccd.log");
  const std::string text = all.substr(0, all.find('\n') + 1);
  const size_t bar = text.find('|');
  ASSERT_NE(bar, std::string::npos);
  EXPECT_EQ(text.size(), 511u + 1u);
  EXPECT_EQ(text.substr(bar + 1, 4), "qqqq");
  EXPECT_EQ(text.back(), '\n');
}

TEST_F(Hvx_Log, WithoutHomeTheFileIsSkippedAndTheSinkStillGetsTheLine) {
  const std::string home = test_home();
  ::unsetenv("HOME");
  {
    Log_Lines log;
    EnableHVXCCDLogFile(1);
    hvxccd_log(4, "no home");
    EnableHVXCCDLogFile(0);
    EXPECT_TRUE(log.has("no home"));
  }
  ::setenv("HOME", home.c_str(), 1);
  EXPECT_EQ(logFileReady.load(), 0);
}

TEST(Hvx_Time_Stamp, TheMillisecondsAreThreeDigits) {
  const struct {
    long nanoseconds;
    const char* ending;
  } cases[] = {{7'000'000, ":007"}, {0, ":000"}, {999'999'999, ":999"}, {120'500'000, ":120"}};
  for (const auto& c : cases) {
    tm noon{};
    noon.tm_year = 2021 - 1900;
    noon.tm_mon = 8;
    noon.tm_mday = 10;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    const timespec when{std::mktime(&noon), c.nanoseconds};
    char text[128];
    hvxccd_formatTimeStamp(when, text, sizeof text);
    EXPECT_EQ(std::string(text), std::string("2021-09-10 12:00:00") + c.ending);
  }
  const std::string now = GetTimeStamp();
  EXPECT_TRUE(std::regex_match(now, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}:\d{3})")))
      << now;
}

TEST(Hvx_Time_Stamp, EachThreadHasItsOwnText) {
  char* mine = GetTimeStamp();
  char* theirs = nullptr;
  std::thread([&] { theirs = GetTimeStamp(); }).join();
  EXPECT_NE(mine, theirs);
}

TEST(Hvx_Clock, MillisecondsWrapPast32BitsAndDifferencesStayRight) {
  Virtual_Clock clock(0xFFFFFFFFull - 5);
  Hvxccd::Clock_Source_Override seam(clock);
  const uint32_t start = hvxccd_getTimeMs();
  EXPECT_EQ(start, 0xFFFFFFFAu);
  hvxccd_sleepMs(20);
  const uint32_t end = hvxccd_getTimeMs();
  EXPECT_EQ(end, 14u);
  EXPECT_EQ(end - start, 20u);
  EXPECT_EQ(clock.slept(), 20u);
}

TEST(Hvx_Clock, WithoutAnOverrideTheSystemClockRuns) {
  const uint32_t start = hvxccd_getTimeMs();
  hvxccd_sleepMs(5);
  EXPECT_GE(hvxccd_getTimeMs() - start, 5u);
}

}  // namespace
