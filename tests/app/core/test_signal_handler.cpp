/*
 * Checks how a debug switch is read from a text file, the texts built for signals, and the name
 * given to a debug log file. The functions are called directly and their results compared; no
 * signal is raised. The debug-state cases share one file in the test home, rewritten for each
 * case.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "app/Debug_Log.h"
#include "app/Signal_Handler.h"
#include "support/Test_Home.h"

TEST(DebugState, FirstUsableNumberDecides) {
  struct Case {
    std::string content;
    bool on;
  };
  // Lines that do not begin with a number are passed over and the first one that does decides:
  // "letters\n1\n" is on, "0\n1\n" is off. Any non-zero number here counts as on, also -1 and the
  // 7 of "  7abc", but 2147483648, one more than a signed 32-bit integer holds, gives off.
  const Case cases[] = {
      {"1", true},       {"0", false},          {"", false},
      {"x", false},      {"  7abc", true},      {"letters\n1\n", true},
      {"2147483648", false}, {"-1", true},      {"0\n1\n", false},
      // Line ends of other editors and a byte-order mark.
      {"x\r1\r", true},     {"x\r\n1\r\n", true}, {"\xEF\xBB\xBF" "1", true},
      {"\xEF\xBB\xBF" "0\r1", false},
  };
  const std::string path = test_home() + "/debug_state_case";
  for (const auto& c : cases) {
    write_file(path, c.content);
    EXPECT_EQ(debug_state_from_file(path), c.on) << "'" << c.content << "'";
  }
  EXPECT_FALSE(debug_state_from_file(test_home() + "/missing"));
  EXPECT_EQ(debug_state_path(), test_home() + "/.Orvix/debug_state");
}

TEST(SignalTexts, ByNumberAndCode) {
  EXPECT_EQ(signal_text(SIGFPE, 3), "SIGFPE: floating-point divide by zero");
  // Codes 0 and 9 have no text of their own and share the one for an unknown error.
  EXPECT_EQ(signal_text(SIGFPE, 0), "SIGFPE: Unknown floating point error");
  EXPECT_EQ(signal_text(SIGFPE, 9), "SIGFPE: Unknown floating point error");
  EXPECT_EQ(signal_text(SIGILL, 7), "SIGILL: Illegal Instruction");
  EXPECT_EQ(signal_text(SIGILL, 1), "SIGILL: illegal opcode");
  EXPECT_EQ(signal_text(SIGILL, 8), "SIGILL: internal stack error");
  EXPECT_EQ(signal_text(SIGSEGV, 1), "SIGSEGV: Segmentation Fault");
  EXPECT_EQ(signal_dialog_title(SIGINT), "Terminated");
  EXPECT_EQ(signal_dialog_title(SIGABRT), "Application Terminated");
  EXPECT_EQ(signal_dialog_message(SIGTERM, "T"),
            "Orvix has received a termination singal\n\nT\n\nThis is usually due to user termination.");
  EXPECT_EQ(signal_dialog_message(SIGILL, "I").rfind(
                "Orvix Capture has terminated with the following error.\n\n>>> I <<<\n\n", 0),
            0u);
}

TEST(DebugLog, FileNameCarriesTheLocalTimeWithoutLeadingZeros) {
  std::tm t{};
  // std::tm counts years from 1900 and months from 0, so a tm_mon of 2 is March and appears as 3
  // in the name.
  t.tm_year = 2022 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 7;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 3;
  EXPECT_EQ(debug_log_file_path("/data", t), "/data/ovx_log_2022-3-7__9-5-3.log");
}
