/*
 * Pins the exact output of small text and number helpers, mostly with tables of input and expected
 * result that a loop runs through one call each. Rows cover ordinary values and the edges: unknown
 * codes, zero, negatives, overflow and empty text. The log and errno checks work through
 * process-wide state, so they set it just before the call, and verbose logging is switched off
 * again afterwards. One test compares CPU times for two text sizes to bound how replace_all grows,
 * and the dialog test scripts the answers first and then inspects the requests that were recorded.
 */
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "app/Capture_State.h"
#include "app/Log_Line.h"
#include "app/Text_Routines.h"
#include "app/Text_Routines_wx.h"
#include "support/Scripted_Dialogs.h"

// Unknown codes fall back differently: a format outside 0 to 6 reads "ERROR", while a mode outside
// 0 to 3 reads "Timelapse", the same text as mode 2.
TEST(Text_Routines, CodeNamesAndPadding) {
  const std::pair<uint32_t, const char*> formats[] = {
      {0, "AVI (Standard)"}, {1, "AVI (Linux / Registax)"}, {2, "BMP"}, {3, "SER"},      {4, "TIFF"},
      {5, "FITS"},           {6, "PNG"},                    {7, "ERROR"}, {0xFFFFFFFFu, "ERROR"}};
  for (const auto& [code, name] : formats) EXPECT_EQ(output_format_name(code), name) << code;

  const std::pair<int32_t, const char*> modes[] = {
      {0, "Frame Limit"}, {1, "Time Limit"}, {2, "Timelapse"}, {3, "Manual"}, {4, "Timelapse"}, {-1, "Timelapse"}};
  for (const auto& [code, name] : modes) EXPECT_EQ(capture_mode_name(code), name) << code;

  // The width is six only up to 99999. A six-digit number still gets one zero in front, so 123456
  // becomes the seven characters "0123456".
  const std::pair<uint32_t, const char*> pads[] = {{0, "000000"},     {9, "000009"},    {10, "000010"},
                                                   {42, "000042"},    {999, "000999"},  {1000, "001000"},
                                                   {99999, "099999"}, {123456, "0123456"}};
  for (const auto& [n, text] : pads) EXPECT_EQ(zero_pad(n), text) << n;
}

TEST(Text_Routines, Durations) {
  // Below a minute the text is in seconds with at most one decimal, and `whole` rounds it: 1500 ms
  // gives "1.5 s" or "2 s". From 60000 ms on it splits into minutes and hours, and zero parts in
  // between stay ("1h 0m 5s"). Hours never fold into days: 30 days read "720h". That row needs
  // int64_t because 2592000000 ms exceeds INT32_MAX.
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

  // This variant takes seconds and ends in a space. Leading units that are zero are dropped, but a
  // zero between two others is kept, as in 3605 giving "1h 0m 5s ".
  const std::pair<int32_t, const char*> hms[] = {
      {3725, "1h 2m 5s "}, {3605, "1h 0m 5s "}, {125, "2m 5s "}, {5, "5s "}, {0, "0s "}};
  for (const auto& [s, text] : hms) EXPECT_EQ(duration_text_hms(s), text) << s;
}

TEST(Text_Routines, TimeTexts) {
  // No fixed date is expected here. Six numbers are read back from the text and printed again with
  // fixed widths; since %d accepts "7" as well as "07", only the comparison with the reprinted
  // text proves the zero padding.
  const std::string folder = date_folder_text(0);
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
  ASSERT_EQ(std::sscanf(folder.c_str(), "%d/%d/%d at %d:%d:%d", &y, &mo, &d, &h, &mi, &se), 6) << folder;
  char expected[96];
  std::snprintf(expected, sizeof expected, "%04d/%02d/%02d at %02d:%02d:%02d", y, mo, d, h, mi, se);
  EXPECT_EQ(folder, expected);

  // The expected line is plain text and is written only in verbose mode, so both flags are set
  // before the capture starts. Verbose mode goes off before the ASSERT below, which would leave
  // the test early on failure and skip any later reset.
  verbose_log = true;
  colour_log = false;
  testing::internal::CaptureStderr();
  log_timestamp_text("Capture started");
  const std::string line = testing::internal::GetCapturedStderr();
  verbose_log = false;
  ASSERT_EQ(std::sscanf(line.c_str(), "[HELPER] Capture started: %d/%d/%d--%d:%d:%d", &y, &mo, &d, &h, &mi, &se), 6)
      << line;
  // Unlike the folder text, this one has no zero padding, so plain %d must reproduce it. The
  // comparison also covers the final newline, which the sscanf above does not look at.
  std::snprintf(expected, sizeof expected, "[HELPER] Capture started: %d/%d/%d--%d:%d:%d\n", y, mo, d, h, mi, se);
  EXPECT_EQ(line, expected);
}

TEST(Text_Routines, ReplaceAll) {
  // With `blank` each occurrence becomes one space, otherwise it vanishes, and text that closes up
  // around it can form a new occurrence. "aaabbb" without "ab" shrinks to "aabb", "ab" and then
  // "", but with `blank` it stops at "aa bb" because the space keeps the halves apart. An empty
  // pattern leaves the text unchanged, and replacing a space by a space must still end.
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

namespace {

// CPU time the calling thread has used: unlike the wall clock, it does not grow while a busy
// machine runs other work.
std::chrono::nanoseconds thread_cpu_time() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  // The sum of seconds and nanoseconds has the finer unit, so no precision is lost.
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// The result of `runs` calls of replace_all on `text`, and the least CPU time one of them took
// (the first call of a size may pay for fresh memory, which the later ones reuse).
struct Timed_Replace {
  std::string result;
  // Starting from the largest duration lets the first run replace it through std::min. With zero
  // runs it would stay at that maximum.
  std::chrono::nanoseconds least = std::chrono::nanoseconds::max();
};
Timed_Replace timed_replace_all(const std::string& text, const std::string& pattern, bool blank,
                                int runs) {
  Timed_Replace timed;
  for (int run = 0; run < runs; ++run) {
    // The caller has built the text already, so only the replacement and storing its result are
    // timed.
    const auto before = thread_cpu_time();
    timed.result = replace_all(text, pattern, blank);
    timed.least = std::min(timed.least, thread_cpu_time() - before);
  }
  return timed;
}

}  // namespace

// Mebibytes of occurrences, and occurrences that only appear as others go, are handled in one
// pass. (Searching again from the start with an in-place erase took minutes here.) A linear
// pass over 32 times the text takes about 32 times as long, a quadratic one 1024 times: the
// bound of 256 leaves a factor of 4 either way, for caches and for what the neighbours of a
// busy machine cost. Times are this thread's CPU times, so a slow or busy machine changes both
// sizes alike.
TEST(Text_Routines, ReplaceAllIsLinearInItsText) {
  constexpr size_t mebibyte = size_t{1} << 20;
  constexpr size_t small = mebibyte / 32;
  const auto line_ends = [](size_t n) { return std::string(n, '\n'); };
  // Nested: "a...ab...b" loses one "ab" from its middle at a time.
  const auto nested = [](size_t n) { return std::string(n / 2, 'a') + std::string(n / 2, 'b'); };
  // Whole lines are added until the text holds at least n bytes, so its size can pass n slightly.
  // Checks must therefore use the actual text size, not n.
  const auto lines = [](size_t n) {
    std::string text;
    for (size_t i = 0; text.size() < n; ++i) text += "line " + std::to_string(i) + "\n\n";
    return text;
  };
  // Each row's `text` builds the input for both sizes, and `check` derives the expected result
  // from that input, so one row serves the large and the small run.
  const struct {
    const char* what;
    std::function<std::string(size_t)> text;
    const char* pattern;
    bool blank;
    std::function<void(const std::string& text, const std::string& result)> check;
  } cases[] = {
      {"line ends removed", line_ends, "\n", false,
       [](const std::string&, const std::string& result) { EXPECT_EQ(result, ""); }},
      {"line ends blanked", line_ends, "\n", true,
       [](const std::string& text, const std::string& result) {
         EXPECT_EQ(result, std::string(text.size(), ' '));
       }},
      {"nested", nested, "ab", false,
       [](const std::string&, const std::string& result) { EXPECT_EQ(result, ""); }},
      {"pairs joined", lines, "\n\n", true,
       [](const std::string& text, const std::string& result) {
         const auto pairs = static_cast<size_t>(std::count(text.begin(), text.end(), '\n') / 2);
         EXPECT_EQ(result.size(), text.size() - pairs);
         // Searching backwards from position 0 can match only at the very start, which makes this
         // a prefix test.
         EXPECT_EQ(result.rfind("line 0 line 1 line 2 ", 0), 0u);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string big_text = c.text(mebibyte);
    const Timed_Replace big = timed_replace_all(big_text, c.pattern, c.blank, 2);
    c.check(big_text, big.result);
    const std::string small_text = c.text(small);
    const Timed_Replace little = timed_replace_all(small_text, c.pattern, c.blank, 3);
    c.check(small_text, little.result);
    // A count of 0 ns for the small text is raised to 1, so the division stays defined.
    const double ratio = double(big.least.count()) / double(std::max<int64_t>(little.least.count(), 1));
    EXPECT_LT(ratio, 256.0) << big.least.count() << " ns for " << big_text.size() << " bytes, "
                            << little.least.count() << " ns for " << small_text.size();
  }
}

TEST(Text_Routines, Numbers) {
  // 0.1 + 0.2 misses 0.3 by about 5.6e-17 and must count as equal, while a gap of about 1.1e-15 at
  // 1.0 must not. The tolerance has to lie between the two.
  EXPECT_TRUE(nearly_equal(0.1 + 0.2, 0.3));
  EXPECT_FALSE(nearly_equal(1.0, 1.0 + 1e-15));

  // Despite its name, nearly_equal_f gives the position of the value between min and max in
  // percent: 50 in 0 to 200 is 25. The value -9999 comes back unchanged, equal bounds give 0
  // instead of a division by zero, and a result too large for 32 bits is held at INT32_MAX.
  const struct {
    float min, max, value;
    int32_t percent;
  } cases[] = {
      {0, 200, 50, 25}, {0, 200, -9999, -9999}, {-50, 50, -9999, -9999}, {0, 3, 1, 33},
      {0, 200, -1, 0},  {5, 5, 5, 0},          {0, 1e-30f, 1e30f, INT32_MAX}, {0, 200, 200, 100},
  };
  for (const auto& c : cases) EXPECT_EQ(nearly_equal_f(c.min, c.max, c.value), c.percent) << c.value;

  EXPECT_EQ(minutes_seconds_to_ms(2, 30), 150000);
  EXPECT_EQ(minutes_seconds_to_ms(0, -1), -1000);
  // 100000 minutes are 6000000000 ms, beyond 32 bits, so the result stops at INT32_MAX instead of
  // wrapping.
  EXPECT_EQ(minutes_seconds_to_ms(100000, 0), INT32_MAX);

  EXPECT_FALSE(not_printable('A'));
  EXPECT_FALSE(not_printable(' '));
  EXPECT_TRUE(not_printable('\n'));
  EXPECT_TRUE(not_printable(0x7F));
  EXPECT_FALSE(not_printable(0x141));  // judged by its low byte, 'A'
  EXPECT_TRUE(not_printable(0xE9));

  // errno is set directly before the call because library calls in between may change it.
  errno = ENOENT;
  EXPECT_EQ(errno_text(), "No such file or directory");
}

TEST(Text_Routines, CalibrationModes) {
  // Without flat or dark the mode is 6 for both targets. The other combinations give 7 to 9 for
  // target 0 and 10 to 12 for target 1.
  const struct {
    bool flat, dark;
    int32_t target;
    int32_t mode;
  } cases[] = {
      {false, false, 0, 6}, {true, false, 0, 7},  {false, true, 0, 8},  {true, true, 0, 9},
      {false, false, 1, 6}, {true, false, 1, 10}, {false, true, 1, 11}, {true, true, 1, 12},
      {true, true, 2, -1},  {true, false, -1, -1},
  };
  for (const auto& c : cases) {
    Capture_State state;
    // Starting at -1 means the rows with target 2 and -1 pass whether the function stores -1 or
    // leaves the mode alone.
    state.calibration_mode = -1;
    set_calibration_mode(c.flat, c.dark, c.target, state);
    EXPECT_EQ(state.calibration_mode.load(), c.mode) << c.flat << c.dark << c.target;
  }
}

TEST(Text_Routines, ConnectionMonitorAdvice) {
  // Code 3 only informs and returns false. Codes 4 and 5 ask a question, and of the answers tried
  // only yes gives true; cancel counts as a refusal.
  const struct {
    int32_t code;
    std::initializer_list<Dialog_Answer> answers;
    bool result;
    Dialog_Buttons buttons;
    const char* starts;
  } cases[] = {
      {3, {}, false, Dialog_Buttons::ok, "The connection monitor is not supported for this class of camera."},
      {4, {Dialog_Answer::yes}, true, Dialog_Buttons::yes_no, "Due to an issue with the camera SDK,"},
      {4, {Dialog_Answer::no}, false, Dialog_Buttons::yes_no, "Due to an issue with the camera SDK,"},
      {5, {Dialog_Answer::yes}, true, Dialog_Buttons::yes_no, "Due to the relatively slow CPU on the Raspberry Pi"},
      {5, {Dialog_Answer::cancel}, false, Dialog_Buttons::yes_no, "Due to the relatively slow CPU"},
  };
  for (const auto& c : cases) {
    Scripted_Dialogs dialogs;
    dialogs.script(c.answers);
    EXPECT_EQ(connection_monitor_notice(c.code), c.result) << c.code;
    const auto requests = dialogs.requests();
    // This must be an ASSERT, since the lines below index the first request and would read outside
    // an empty list.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].caption, "Information");
    EXPECT_EQ(requests[0].buttons, c.buttons);
    EXPECT_EQ(requests[0].icon, c.code == 3 ? Dialog_Icon::information : Dialog_Icon::question);
    EXPECT_EQ(requests[0].parent, nullptr);
    EXPECT_EQ(requests[0].text.rfind(c.starts, 0), 0u) << requests[0].text;
  }
  // The remaining codes must return true without opening a dialog, so no answer is scripted.
  for (int32_t code : {2, 0, 6, -1}) {
    Scripted_Dialogs dialogs;
    EXPECT_TRUE(connection_monitor_notice(code));
    EXPECT_TRUE(dialogs.requests().empty());
  }
}

TEST(Text_Routines_Toolkit, ValidatorsAndTexts) {
  EXPECT_EQ(number_validator(true).GetCharIncludes(), "0123456789.-");
  EXPECT_EQ(number_validator(false).GetCharIncludes(), "0123456789");
  EXPECT_EQ(exposure_text_validator().GetCharIncludes(), "0123456789smSM");

  // The validators judge single characters, not the form of a number: "1e5" fails for its letter,
  // "10 s" for its space and "1.5s" for its point. IsValid returns an error text, so an empty one
  // means the input is accepted.
  const struct {
    wxTextValidator validator;
    const char* text;
    bool valid;
  } cases[] = {
      {number_validator(false), "12", true},   {number_validator(false), "1.5", false},
      {number_validator(false), "-1", false},  {number_validator(true), "-1.5", true},
      {number_validator(true), "1e5", false},  {exposure_text_validator(), "10s", true},
      {exposure_text_validator(), "2M", true}, {exposure_text_validator(), "10 s", false},
      {exposure_text_validator(), "1.5s", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.validator.IsValid(c.text).empty(), c.valid) << c.text;

  wxString text = "Exposure: ";
  append_narrow_text(text, "12");
  // number_text appends as well and adds no separator, so "12" followed by 0.5 reads "120.5".
  number_text(text, 0.5);
  EXPECT_EQ(text, "Exposure: 120.5");
  equalize_label_sizes(nullptr, 0);
}
