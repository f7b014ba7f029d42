#pragma once
// Captures the log lines written to standard error while it lives (verbose, no colour).

#include <gtest/gtest.h>

#include <string>

#include "app/Log_Line.h"

class Log_Capture {
 public:
  Log_Capture() {
    verbose_log = true;
    colour_log = false;
    testing::internal::CaptureStderr();
  }
  ~Log_Capture() {
    if (!taken_) take();
  }
  Log_Capture(const Log_Capture&) = delete;
  Log_Capture& operator=(const Log_Capture&) = delete;

  // Ends the capture and returns what was written.
  std::string take() {
    taken_ = true;
    verbose_log = false;
    colour_log = false;
    return testing::internal::GetCapturedStderr();
  }
  std::string text() { return take(); }

 private:
  bool taken_ = false;
};

// How often `line` occurs in `text`.
inline size_t count_of(const std::string& text, const std::string& line) {
  size_t n = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
  return n;
}
