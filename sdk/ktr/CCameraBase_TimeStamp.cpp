// The time stamp burnt into the top-right corner of delivered 8-bit and RGB24 frames: the
// local date and time in a built-in 8 x 16 digit font, drawn in a grey that stands out
// against the corner's own brightness.

#include <cstdio>

#include "sdk/ktr/CCameraBase.h"

namespace {

// Glyphs "0"-"9" and ":", 16 rows each; bit b of a row is column b from the left. Row 0 holds
// the foot of the digit, so in the top-down frame the digits stand upside down.
constexpr uint8_t kFont[11][16] = {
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

constexpr int kTop = 7;        // first row of the stamp
constexpr int kRows = 16;      // rows 7-22
constexpr int kDateLeft = 200; // the date starts this many columns before the right edge
constexpr int kTimeLeft = 128;
constexpr int kMinWidth = 200;
constexpr int kMinHeight = kTop + kRows;

bool system_local_time(std::tm* local) {
  const std::time_t now = std::time(nullptr);
  return localtime_r(&now, local) != nullptr;
}

}  // namespace

void CCameraBase::AddTimeStamp(uint8_t* frame, int width, int mode) {
  if (mode != 0 && mode != 1) return;
  // The stamp needs its whole area; smaller frames are left as they are.
  if (!frame || width < kMinWidth || iRoiHeight < kMinHeight) return;
  std::tm local{};
  if (!(pLocalTime ? pLocalTime(&local) : system_local_time(&local))) return;
  char date[48], time[48];  // room for any int; eight characters are drawn
  std::snprintf(date, sizeof date, "%4d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday);
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);

  const bool rgb = mode == 1;
  const auto at = [&](int row, int column) {
    return static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(column);
  };
  // The stamp's grey from the mean of the 128 x 16 pixels behind the date.
  uint64_t sum = 0;
  for (int row = kTop; row < kTop + kRows; ++row) {
    for (int column = width - kDateLeft; column < width - 72; ++column) {
      const size_t p = at(row, column);
      sum += rgb ? (frame[3 * p] + frame[3 * p + 1] + frame[3 * p + 2]) / 3u : frame[p];
    }
  }
  const uint64_t mean = sum / 2048;
  const uint8_t value = mean <= 129 ? 180 : mean <= 179 ? 220 : 120;

  const auto draw = [&](const char* text, int left) {
    for (int k = 0; k < 8 && text[k]; ++k) {
      const int g = text[k] - '0';
      if (g < 0 || g > 10) continue;
      for (int r = 0; r < kRows; ++r) {
        const uint8_t bits = kFont[g][r];
        for (int b = 0; b < 8; ++b) {
          if (!((bits >> b) & 1)) continue;
          const size_t p = at(kTop + r, left + 8 * k + b);
          if (rgb)
            frame[3 * p] = frame[3 * p + 1] = frame[3 * p + 2] = value;
          else
            frame[p] = value;
        }
      }
    }
  };
  draw(date, width - kDateLeft);
  draw(time, width - kTimeLeft);
}
