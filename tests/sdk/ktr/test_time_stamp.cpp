// The time stamp over the tests' model with an injected clock: the date and time texts drawn
// glyph for glyph at their columns, the stamp's grey by the corner's mean, RGB24 frames, and
// the frames left alone.

#include <ctime>
#include <string>
#include <vector>

#include "Ktr_Model_Test.h"

namespace {

// The digit font as the frames show it: glyphs "0"-"9" and ":", row 0 first, bit b column b.
constexpr uint8_t kGlyphs[11][16] = {
    {0x00, 0x00, 0x38, 0x6c, 0xc6, 0xc6, 0xc6, 0xc6, 0xc6, 0xc6, 0xc6, 0x6c, 0x38, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x7e, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x1e, 0x18, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0xfe, 0xc6, 0x0c, 0x18, 0x30, 0x60, 0x60, 0xc6, 0xc6, 0xc6, 0x7c, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x3c, 0x66, 0xc6, 0xc0, 0xc0, 0x60, 0x38, 0x60, 0xc6, 0xc6, 0x7c, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0xf8, 0x60, 0x60, 0xfe, 0x66, 0x66, 0x6c, 0x6c, 0x78, 0x70, 0x60, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x3c, 0x66, 0xc6, 0xc0, 0xc0, 0x6e, 0x3e, 0x06, 0x06, 0x06, 0xfe, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x38, 0x6c, 0xc6, 0xc6, 0xc6, 0x6e, 0x3e, 0x06, 0x06, 0x6c, 0x78, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x30, 0x30, 0x66, 0x66, 0xfe, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x7c, 0xc6, 0xc6, 0xc6, 0x6c, 0x38, 0x6c, 0xc6, 0xc6, 0xc6, 0x7c, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x3c, 0x6c, 0xc0, 0xc0, 0xf8, 0xec, 0xc6, 0xc6, 0xc6, 0x6c, 0x38, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x38, 0x38, 0x00, 0x00, 0x00, 0x00, 0x38, 0x38, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
};

// The injected clock takes no argument for the time, so it passes through this global. Whatever
// set_now stored last is what the next stamp shows.
std::tm g_now{};

bool fixed_clock(std::tm* local) {
  *local = g_now;
  return true;
}

// Takes calendar values and turns them into the counts std::tm uses, years from 1900 and months
// from 0: 2024 and 3 are stored as 124 and 2. The weekday and the day of the year stay 0.
void set_now(int year, int month, int day, int hour, int minute, int second) {
  g_now = {};
  g_now.tm_year = year - 1900;
  g_now.tm_mon = month - 1;
  g_now.tm_mday = day;
  g_now.tm_hour = hour;
  g_now.tm_min = minute;
  g_now.tm_sec = second;
}

class Ktr_Time_Stamp_Test : public Ktr_Model_Test {
 protected:
  // The default moment has a one-digit month, day, hour, minute and second, so the texts
  // "20240301" and "09:05:07" come out right only with each field padded by a zero.
  void SetUp() override {
    make_model();
    model->pLocalTime = &fixed_clock;
    set_now(2024, 3, 1, 9, 5, 7);
  }

  // What the stamp makes of a frame of `background`: the text's pixels in `value`.
  static std::vector<uint8_t> expected(int w, int h, int channels, uint8_t background, uint8_t value,
                                       const std::string& date, const std::string& time) {
    std::vector<uint8_t> f(static_cast<size_t>(w) * h * channels, background);
    const auto draw = [&](const std::string& text, int left) {
      for (size_t k = 0; k < text.size(); ++k) {
        // The colon is the eleventh glyph, index 10, after the ten digits. The text may hold only
        // digits and colons, as another character would index outside the font.
        const int g = text[k] == ':' ? 10 : text[k] - '0';
        for (int r = 0; r < 16; ++r)
          for (int b = 0; b < 8; ++b)
            if ((kGlyphs[g][r] >> b) & 1) {
              // The text covers rows 7 to 22, and each character is 8 columns wide with bit 0 at
              // its left edge. In a frame 256 wide the date's second character starts at column 56
              // + 8 = 64.
              const size_t p = static_cast<size_t>(7 + r) * w + static_cast<size_t>(left + 8 * static_cast<int>(k) + b);
              for (int c = 0; c < channels; ++c) f[p * channels + c] = value;
            }
      }
    };
    // Eight characters take 64 columns, so the date ends at w - 137 and the time starts at w - 128
    // after a gap of 8. At the smallest width of 200 the date begins in column 0.
    draw(date, w - 200);
    draw(time, w - 128);
    return f;
  }
};

TEST_F(Ktr_Time_Stamp_Test, TheDateAndTimeAreDrawnGlyphForGlyph) {
  model->iRoiHeight = 40;
  for (const int w : {200, 256, 640}) {
    std::vector<uint8_t> frame(static_cast<size_t>(w) * 40, 20);
    model->AddTimeStamp(frame.data(), w, 0);
    EXPECT_EQ(frame, expected(w, 40, 1, 20, 180, "20240301", "09:05:07")) << w;
  }
  set_now(1999, 12, 31, 23, 59, 58);
  std::vector<uint8_t> frame(256 * 40, 20);
  model->AddTimeStamp(frame.data(), 256, 0);
  EXPECT_EQ(frame, expected(256, 40, 1, 20, 180, "19991231", "23:59:58"));
}

TEST_F(Ktr_Time_Stamp_Test, TheStampsGreyStandsOutFromTheCornersMean) {
  model->iRoiHeight = 30;
  // The pairs sit on both sides of each limit: a mean up to 129 gives 180, 130 to 179 gives 220,
  // and from 180 on the text turns darker than its background, at 120.
  for (const auto& [mean, value] : {std::pair{0, 180}, std::pair{20, 180}, std::pair{129, 180}, std::pair{130, 220},
                                    std::pair{150, 220}, std::pair{179, 220}, std::pair{180, 120}, std::pair{255, 120}}) {
    std::vector<uint8_t> frame(256 * 30, static_cast<uint8_t>(mean));
    model->AddTimeStamp(frame.data(), 256, 0);
    EXPECT_EQ(frame, expected(256, 30, 1, static_cast<uint8_t>(mean), static_cast<uint8_t>(value), "20240301", "09:05:07"))
        << mean;
  }
  // Only the 128 x 16 pixels behind the date count: bright rows above and columns right of
  // them do not.
  std::vector<uint8_t> frame(256 * 30, 20);
  for (int x = 0; x < 256; ++x)
    for (int y = 0; y < 7; ++y) frame[static_cast<size_t>(y) * 256 + x] = 255;
  // The measured area starts at column 256 - 200 = 56 and is 128 wide, so 184 is the first column
  // that must not count. The time's last character lies in this bright part and still gets the
  // grey chosen from the dark area.
  for (int y = 0; y < 30; ++y)
    for (int x = 256 - 72; x < 256; ++x) frame[static_cast<size_t>(y) * 256 + x] = 255;
  auto want = frame;
  model->AddTimeStamp(frame.data(), 256, 0);
  // With background 0 and value 1 the expected image serves as a mask of the text's pixels, needed
  // here because the real background is not uniform.
  const auto stamped = expected(256, 30, 1, 0, 1, "20240301", "09:05:07");
  for (size_t i = 0; i < want.size(); ++i)
    if (stamped[i] == 1) want[i] = 180;
  EXPECT_EQ(frame, want);
}

TEST_F(Ktr_Time_Stamp_Test, RgbFramesAreMeasuredOnTheirMeanAndStampedInAllThreeBytes) {
  model->iRoiHeight = 24;
  std::vector<uint8_t> frame(256 * 24 * 3);
  // The three channels differ, so measuring a single one would go wrong: 200 alone would choose
  // 120, while the mean (200 + 150 + 100) / 3 = 150 chooses 220.
  for (size_t p = 0; p < 256 * 24; ++p) {
    frame[3 * p] = 200;
    frame[3 * p + 1] = 150;
    frame[3 * p + 2] = 100;  // mean 150
  }
  model->AddTimeStamp(frame.data(), 256, 1);
  const auto mask = expected(256, 24, 3, 0, 1, "20240301", "09:05:07");
  for (size_t p = 0; p < 256 * 24; ++p) {
    const bool on = mask[3 * p] == 1;
    ASSERT_EQ(frame[3 * p], on ? 220 : 200) << p;
    ASSERT_EQ(frame[3 * p + 1], on ? 220 : 150) << p;
    ASSERT_EQ(frame[3 * p + 2], on ? 220 : 100) << p;
  }
}

TEST_F(Ktr_Time_Stamp_Test, FramesItCannotStampAreLeftAlone) {
  struct Case {
    const char* what;
    int width, height, mode;
  };
  for (const Case& c : {Case{"16-bit", 256, 40, 4}, Case{"narrower than 200", 199, 40, 0},
                        Case{"lower than 23", 256, 22, 0}, Case{"another mode", 256, 40, 2}}) {
    model->iRoiHeight = c.height;
    // Two bytes per pixel, so that the 16-bit case also has a buffer of its full size.
    std::vector<uint8_t> frame(static_cast<size_t>(c.width) * c.height * 2, 20);
    const auto before = frame;
    model->AddTimeStamp(frame.data(), c.width, c.mode);
    EXPECT_EQ(frame, before) << c.what;
  }
  // 23 rows are enough.
  model->iRoiHeight = 23;
  // The last text row is 7 + 15 = 22, so a frame of 23 rows holds the whole stamp and one of 22
  // would lose its bottom row.
  std::vector<uint8_t> frame(256 * 23, 20);
  model->AddTimeStamp(frame.data(), 256, 0);
  EXPECT_EQ(frame, expected(256, 23, 1, 20, 180, "20240301", "09:05:07"));
}

TEST_F(Ktr_Time_Stamp_Test, TheSystemClockStampsTodaysDate) {
  // Without an injected clock the model takes the time from the system.
  model->pLocalTime = nullptr;
  model->iRoiHeight = 24;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[48];
  std::snprintf(date, sizeof date, "%4d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  std::vector<uint8_t> frame(256 * 24, 0);
  model->AddTimeStamp(frame.data(), 256, 0);
  // The date's glyphs (the time may have moved on by a second).
  const auto want = expected(256, 24, 1, 0, 180, date, "");
  // Columns 56 to 127 hold the date and the gap behind it and stop just before the time, which
  // starts at 256 - 128 = 128.
  for (int y = 7; y < 23; ++y)
    for (int x = 56; x < 128; ++x) ASSERT_EQ(frame[static_cast<size_t>(y) * 256 + x], want[static_cast<size_t>(y) * 256 + x]);
}

}  // namespace
