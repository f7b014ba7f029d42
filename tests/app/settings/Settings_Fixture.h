/*
 * Supplies the settings tests with helpers that write a configuration file, collect the log lines
 * of a call and split text into lines. The folder is gone when a test starts, so write_config
 * creates it before writing. logged() works through the global log switches and GoogleTest's
 * capture of standard error, so calls to it must not be nested.
 */
#pragma once
// Shared by the settings tests: a clean configuration folder for every test and a capture of
// the log lines written meanwhile.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/Log_Line.h"
#include "support/Test_Home.h"

class Settings_Test : public ::testing::Test {
 protected:
  void SetUp() override { clean(); }
  // An exception that leaves logged() skips the reset of verbose_log there, so the switches are
  // put back here as well.
  void TearDown() override {
    clean();
    verbose_log = false;
    colour_log = false;
  }

  static void clean() {
    std::error_code ec;
    std::filesystem::remove_all(test_home() + "/.Orvix", ec);
    std::filesystem::remove_all(test_home() + "/Orvix_DATA", ec);
  }
  static std::string folder() { return test_home() + "/.Orvix"; }
  static std::string file(const std::string& name) { return folder() + "/" + name; }
  static void write_config(const std::string& name, const std::string& content) {
    std::filesystem::create_directories(folder());
    write_file(file(name), content);
  }

  // Runs `f` and returns the log lines it wrote (verbose, without colours).
  static std::vector<std::string> logged(const std::function<void()>& f) {
    verbose_log = true;
    colour_log = false;
    testing::internal::CaptureStderr();
    f();
    const std::string out = testing::internal::GetCapturedStderr();
    verbose_log = false;
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Text after the last newline is not returned: "a\nb" gives the single line "a".
    for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(out.substr(start, end - start));
    return lines;
  }
  static std::size_t count_starting(const std::vector<std::string>& lines, const std::string& prefix) {
    std::size_t n = 0;
    // With position 0, rfind can match only at the start of the line; the comparison then adds 1
    // or 0.
    for (const auto& l : lines) n += l.rfind(prefix, 0) == 0;
    return n;
  }
  // Splits in the same way as logged(), so the number of lines equals the number of newline
  // characters in the file.
  static std::vector<std::string> file_lines(const std::string& path) {
    const std::string content = read_file(path);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = content.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(content.substr(start, end - start));
    return lines;
  }
};

inline const char* const key_error_prefix =
    "[HELPER] Error processing a specific key in the configuration file, a default value will be used: ";
