#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>

#include "app/Capture_State.h"
#include "app/Log_Line.h"
#include "app/Text_Routines.h"
#include "app/Text_Routines_wx.h"
#include "support/Scripted_Dialogs.h"

TEST(Text_Routines, CodeNamesAndPadding) {
  const std::pair<uint32_t, const char*> formats[] = {
      {0, "AVI (Standard)"}, {1, "AVI (Linux / Registax)"}, {2, "BMP"}, {3, "SER"},      {4, "TIFF"},
      {5, "FITS"},           {6, "PNG"},                    {7, "ERROR"}, {0xFFFFFFFFu, "ERROR"}};
  for (const auto& [code, name] : formats) EXPECT_EQ(output_format_name(code), name) << code;

  const std::pair<int32_t, const char*> modes[] = {
      {0, "Frame Limit"}, {1, "Time Limit"}, {2, "Timelapse"}, {3, "Manual"}, {4, "Timelapse"}, {-1, "Timelapse"}};
  for (const auto& [code, name] : modes) EXPECT_EQ(capture_mode_name(code), name) << code;

  const std::pair<uint32_t, const char*> pads[] = {{0, "000000"},     {9, "000009"},    {10, "000010"},
                                                   {42, "000042"},    {999, "000999"},  {1000, "001000"},
                                                   {99999, "099999"}, {123456, "0123456"}};
  for (const auto& [n, text] : pads) EXPECT_EQ(zero_pad(n), text) << n;
}

TEST(Text_Routines, Durations) {
  const struct {
    int64_t ms;
    bool whole;
    const char* text;
  } cases[] = {
      {1500, false, "1.5 s"},      {1500, true, "2 s"},         {12345, false, "12.3 s"},
      {0, false, "0 s"},           {150000, false, "2m 30s"},   {60000, false, "1m 0s"},
      {3605000, false, "1h 0m 5s"}, {3725400, true, "1h 2m 5s"}, {int64_t{30} * 24 * 3600000, false, "720h 0m 0s"},
  };
  for (const auto& c : cases) EXPECT_EQ(duration_text(c.ms, c.whole), c.text) << c.ms;

  const std::pair<int32_t, const char*> hms[] = {
      {3725, "1h 2m 5s "}, {3605, "1h 0m 5s "}, {125, "2m 5s "}, {5, "5s "}, {0, "0s "}};
  for (const auto& [s, text] : hms) EXPECT_EQ(duration_text_hms(s), text) << s;
}

TEST(Text_Routines, TimeTexts) {
  const std::string folder = date_folder_text(0);
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
  ASSERT_EQ(std::sscanf(folder.c_str(), "%d/%d/%d at %d:%d:%d", &y, &mo, &d, &h, &mi, &se), 6) << folder;
  char expected[96];
  std::snprintf(expected, sizeof expected, "%04d/%02d/%02d at %02d:%02d:%02d", y, mo, d, h, mi, se);
  EXPECT_EQ(folder, expected);

  verbose_log = true;
  colour_log = false;
  testing::internal::CaptureStderr();
  log_timestamp_text("Capture started");
  const std::string line = testing::internal::GetCapturedStderr();
  verbose_log = false;
  ASSERT_EQ(std::sscanf(line.c_str(), "[HELPER] Capture started: %d/%d/%d--%d:%d:%d", &y, &mo, &d, &h, &mi, &se), 6)
      << line;
  std::snprintf(expected, sizeof expected, "[HELPER] Capture started: %d/%d/%d--%d:%d:%d\n", y, mo, d, h, mi, se);
  EXPECT_EQ(line, expected);
}

TEST(Text_Routines, ReplaceAll) {
  const struct {
    const char* text;
    const char* pattern;
    bool blank;
    const char* result;
  } cases[] = {
      {"line one\nline two\n", "\n", true, "line one line two "},
      {"line one\nline two\n", "\n", false, "line oneline two"},
      {"a\n\n\nb", "\n\n", false, "a\nb"},
      {"aabb", "ab", false, ""},  // removing one occurrence makes the next
      {"no match", "\n", false, "no match"},
      {"keep", "", false, "keep"},
      {"a b", " ", true, "a b"},
      {"", "\n", true, ""},
      {"aaabbb", "ab", false, ""},
      {"aaabbb", "ab", true, "aa bb"},
      {"ababa", "aba", false, "ba"},  // the first occurrence goes first
      {"abbb ", "b ", true, "a "},    // each space put in completes the next occurrence
      {"x\n\n\n\ny", "\n\n", true, "x  y"},
      {"short", "longer pattern", false, "short"},
  };
  for (const auto& c : cases) EXPECT_EQ(replace_all(c.text, c.pattern, c.blank), c.result) << c.text;
}

// Mebibytes of occurrences, and occurrences that only appear as others go, are handled in one
// pass. (Searching again from the start with an in-place erase took minutes here.)
TEST(Text_Routines, ReplaceAllIsLinearInItsText) {
  constexpr size_t mebibyte = size_t{1} << 20;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(replace_all(std::string(2 * mebibyte, '\n'), "\n", false), "");
  EXPECT_EQ(replace_all(std::string(2 * mebibyte, '\n'), "\n", true),
            std::string(2 * mebibyte, ' '));
  // Nested: "a...ab...b" loses one "ab" from its middle at a time.
  const std::string nested = std::string(mebibyte, 'a') + std::string(mebibyte, 'b');
  EXPECT_EQ(replace_all(nested, "ab", false), "");
  std::string lines;
  for (size_t i = 0; lines.size() < 2 * mebibyte; ++i) lines += "line " + std::to_string(i) + "\n\n";
  const std::string joined = replace_all(lines, "\n\n", true);
  const auto pairs = static_cast<size_t>(std::count(lines.begin(), lines.end(), '\n') / 2);
  EXPECT_EQ(joined.size(), lines.size() - pairs);
  EXPECT_EQ(joined.rfind("line 0 line 1 line 2 ", 0), 0u);
  // Far beyond what a linear pass needs, even under the sanitizers on a busy machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
}
