/*
 * Fits a requested window to a sensor's steps, frame and minimum size, and polls the FPGA until it
 * reports ready.
 */
#include "libperiluxprocam/models/Sony_Bus.h"

#include <algorithm>

namespace zel {

Roi AlignWindow(const Roi& roi, const Window_Rule& rule) {
  auto down = [](int64_t v, int64_t step) { return v / step * step; };
  auto up = [](int64_t v, int64_t step) { return (v + step - 1) / step * step; };
  const int64_t W = rule.width, H = rule.height;
  const Roi whole = rule.whole_is_frame ? Roi{0, 0, rule.width, rule.height} : Roi{};
  int64_t x0 = down(roi.x0, rule.x_step), y0 = down(roi.y0, rule.y_step);
  int64_t x1 = up(roi.x1, rule.x_step), y1 = up(roi.y1, rule.y_step);
  // An all-zero window stands for the whole frame.
  if (x0 == 0 && y0 == 0 && x1 == 0 && y1 == 0) return whole;
  // Rounded up past the frame's edge, the window ends at it; a window of another frame that
  // leaves nothing of this one is this whole frame.
  x1 = std::min(x1, W);
  y1 = std::min(y1, H);
  if (x0 >= x1 || y0 >= y1) return whole;
  const int64_t mw = rule.min_width, mh = rule.min_height;
  // Grows towards the side with more room. With step 24, 100 to 300 becomes 96 to 312, which is
  // 216 wide; a minimum of 240 moves the right edge to 336.
  if (x1 - x0 < mw) {
    if (x0 < W - x1)
      x1 = x0 + mw;
    else
      x0 = x1 - mw;
  }
  if (y1 - y0 < mh) {
    if (y0 < H - y1)
      y1 = y0 + mh;
    else
      y0 = y1 - mh;
  }
  return Roi{static_cast<uint32_t>(x0), static_cast<uint32_t>(y0), static_cast<uint32_t>(x1),
             static_cast<uint32_t>(y1)};
}

bool AwaitReadyWord(CUsb& usb, uint16_t word, uint32_t before_ms, uint32_t after_ms,
                    uint32_t limit_ms) {
  const uint64_t start = MonotonicMs();
  for (;;) {
    if (before_ms) SleepMs(before_ms);
    uint16_t value = 0;
    if (usb.ReadFPGAV2(0xFFFF, &value) >= 0 && value == word) return true;
    // Tested after the read, so even a limit of 0 gets one attempt; a failed read counts as not
    // ready.
    if (MonotonicMs() - start > limit_ms) return false;
    if (after_ms) SleepMs(after_ms);
  }
}

}  // namespace zel
