// Sensor timing of the CCmos models: clock dividers and line length per speed level, the
// sensor's start, the FPGA line time, the readout window and a scheduled window rewrite.
// Results of single register writes are not checked: a failed write shows in the image, and
// the next timing change writes the registers again.

#include <algorithm>

#include "libperiluxprocam/CUsb.h"
#include "libperiluxprocam/PLHlperBase.h"
#include "libperiluxprocam/Zelcam_Log.h"

namespace zel {
namespace {

constexpr uint32_t kLongLine = 0xFFFE;

// Band of the window width: <= 1024, 1100, 1150, 1200, above.
int width_band(uint32_t width) {
  if (width <= 1024) return 0;
  if (width <= 1100) return 1;
  if (width <= 1150) return 2;
  if (width <= 1200) return 3;
  return 4;
}

// Full-resolution line lengths of models 01, 02 and 04 (and 03 without wide samples).
constexpr uint32_t kFull8[5][5] = {{1830, 2000, 2100, 2200, 2300},
                                   {1630, 1800, 1900, 2000, 2100},
                                   {1430, 1600, 1700, 1800, 1900},
                                   {2230, 2400, 2500, 2550, 2600},
                                   {1830, 2000, 2100, 2150, 2200}};
constexpr uint32_t kFullWide[5][5] = {{2230, 2400, 2500, 2600, 2700},
                                      {2030, 2200, 2300, 2400, 2500},
                                      {1830, 2000, 2100, 2200, 2300},
                                      {2230, 2400, 2500, 2550, 2600},
                                      {1830, 2000, 2100, 2150, 2200}};
// Full-resolution line lengths of models 06 and 07 (speed 4 depends on the sample width).
constexpr uint32_t kFull0607[4][5] = {{2000, 2050, 2100, 2150, 2200},
                                      {1800, 1850, 1900, 1950, 2000},
                                      {1600, 1650, 1700, 1750, 1800},
                                      {1400, 1450, 1500, 1550, 1600}};

struct Timing {
  uint32_t p, s, v, line;
};

Timing choose(Timing_Variant variant, uint16_t speed, bool wide, bool full, uint32_t window) {
  const int band = width_band(window);
  switch (variant) {
    case Timing_Variant::Models_01_02_04: {
      Timing t{40, 2, 0, 0};
      if (full) {
        t.v = wide ? 16 : (speed <= 2 ? 8 : 6);
        t.line = (wide ? kFullWide : kFull8)[speed][band];
      } else {
        static constexpr uint32_t kWide[5] = {2700, 2600, 2500, 2400, 2300};
        static constexpr uint32_t kNarrow[5] = {2500, 2400, 2300, 2400, 2300};
        t.v = wide ? 16 : (speed <= 2 ? 8 : 5);
        t.line = (wide ? kWide : kNarrow)[speed];
      }
      return t;
    }
    case Timing_Variant::Model_03: {
      Timing t{40, 2, 0, 0};
      static constexpr uint32_t kOther[5] = {2500, 2400, 2300, 2400, 2300};
      if (full) {
        t.v = speed <= 2 ? 8 : 6;
        t.line = kFull8[speed][band];
      } else {
        t.v = speed <= 2 ? 8 : 5;
        t.line = kOther[speed];
      }
      return t;
    }
    case Timing_Variant::Models_06_07: {
      Timing t{42, 2, wide ? 12u : 6u, 0};
      static constexpr uint32_t kOther[5] = {2200, 2000, 1800, 1600, 1450};
      if (!full)
        t.line = kOther[speed];
      else if (speed == 4)
        t.line = wide ? 1500 : 1450;
      else
        t.line = kFull0607[speed][band];
      return t;
    }
  }
  return Timing{40, 2, 8, 2500};
}

}  // namespace

void CCmos::SetSpeedLevel(uint16_t level, bool force) {
  if (!force && level == speed_level) return;
  speed_level = level;
  MarkRoiPending();
}

void CCmos::ApplyTiming(Timing_Variant variant, uint16_t speed, bool long_mode,
                        PLHlperBase& control) {
  speed = std::min<uint16_t>(speed, 4);
  Timing t;
  if (long_mode) {
    t = Timing{32, 6, 12, kLongLine};
  } else {
    const bool wide = variant != Timing_Variant::Model_03 && control.IsWideFormatActive();
    t = choose(variant, speed, wide, resolution_index() == 0, window_width);
  }
  line_length = t.line;
  bWriteSensor(0x3030, static_cast<uint16_t>(t.p));
  bWriteSensor(0x302E, 2);
  bWriteSensor(0x302C, static_cast<uint16_t>(t.s));
  bWriteSensor(0x302A, static_cast<uint16_t>(t.v));
  // The time of 65535 lines at this line length, rounded; its product needs 64 bits.
  const uint64_t longest = (65535ull * 2 * t.s * t.v * t.line + 12ull * t.p) / (24ull * t.p);
  uint32_t exposure = 0;
  uint32_t line = t.line;
  if (control.GetAeExpoTime(&exposure) >= 0 && exposure > longest) line = kLongLine;
  bWriteSensor(0x300C, static_cast<uint16_t>(line));
  applied_line_length = line;
}

void CCmos::InitSensor() {
  for (int attempt = 0; attempt < 5; ++attempt) {
    uint16_t id = 0;
    if (ReadSensor(0x3000, &id) >= 0 && id == 0x2402) break;
    SleepMs(20);
  }
  bWriteSensor(0x301A, 1);
  SleepMs(20);
  static constexpr RegisterPair kStart[10] = {
      {0x3082, 0x0029}, {0x301E, 0x0000}, {0x3044, 0x0000}, {0x3064, 0x1802}, {0x301A, 0x10D8},
      {0x30D4, 0xC007}, {0x30BA, 0x0008}, {0x301A, 0x10DE}, {0xFFFF, 300},    {0x301A, 0x10D8}};
  WriteSensorList(kStart, 2 * 10);
}

void CCmos::SetLineTime(uint16_t speed, PLHlperBase& control) {
  uint32_t time = speed == 0 ? 6800 : speed == 1 ? 5100 : 3400;
  if (control.IsWideFormatActive()) time *= 2;
  applied_line_length = time;
  bWriteFPGAObscure(0x8000, static_cast<uint16_t>(time));
}

void CCmos::SetRoiRegisters(uint32_t w, uint32_t h, uint32_t x, uint32_t y, PLHlperBase& control,
                            bool model_sets_speed) {
  line_length = h;
  auto pair = [this](uint16_t reg, uint32_t value) {
    bWriteSensor(reg, static_cast<uint16_t>(value & 0xFF));
    bWriteSensor(static_cast<uint16_t>(reg + 1), static_cast<uint16_t>((value >> 8) & 0x7));
  };
  pair(0x303C, y + 8);
  pair(0x303E, h);
  pair(0x3040, x + 12);
  pair(0x3042, w);
  bWriteFPGAObscure(0x8200, static_cast<uint16_t>(w));
  bWriteFPGAObscure(0x8400, static_cast<uint16_t>(h));
  bWriteFPGAObscure(0x8600, 0);
  bWriteFPGAObscure(0x8800, 13);
  if (model_sets_speed) {
    control.SetSpeed(speed_level, true);
  } else {
    SetLineTime(speed_level, control);
    control.ForceExpoProcTime();
  }
}

void CCmos::RequestRoiUpdate(PLHlperBase& control) {
  SetSpeedLevel(speed_level, true);
  control.ForceExpoProcTime();
}

}  // namespace zel
