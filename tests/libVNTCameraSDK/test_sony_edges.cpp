// The edge cases of the Sony drivers as one table: a driver in a mode, then operations in turn
// with the device calls each makes and what the driver reports afterwards (exposure bounds at
// the frame length, caps, gain codes and the gains stored, windows moved while streaming,
// trigger timings, the long-exposure paths of the IMX290 and of the IMX225 on board 8).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>

#include "Driver_Rows.h"

using namespace vnt;

namespace {

// Each value selects one driver call in the switch of the test at the end.
enum class Op { lines, us, gain, black, roi, trigger, speed, start };

// One driver call with what it must cause. The calls are compared for every step, so an empty list
// means that the operation must not touch the device; the optional fields are checked only where
// set. The argument is a double for all operations, which holds 32-bit line counts exactly.
struct Step {
  Op op = Op::lines;
  double value = 0;
  Calls calls;
  // What the driver reports afterwards, where given.
  std::optional<double> exposure_us = {};
  std::optional<int> gain = {};
  std::optional<int> black = {};
  int roi_y = 0;  // the second argument of a window move
  std::optional<int> lines_max = {};  // of the configuration record
};

// One driver is put into param's mode and then taken through the steps in order. Each step starts
// from the clock, frame and line length the previous ones left, so moving or removing a step
// changes the calls expected of later ones.
struct Edge_Row {
  std::string name;
  SensorTypeE type;
  int board;
  CameraInitParam param;
  std::vector<Step> steps;
};

// The exposure of `lines` lines of `hmax` clocks.
double us_of(double lines, int hmax, double clock_hz) { return lines * hmax * 1e6 / clock_hz; }

Step step(Op op, double value, Calls calls) {
  Step s;
  s.op = op;
  s.value = value;
  s.calls = std::move(calls);
  return s;
}
Step lines(unsigned n, Calls calls, std::optional<double> us = {}) {
  Step s = step(Op::lines, double(n), std::move(calls));
  s.exposure_us = us;
  return s;
}
// The request and the stored exposure are separate because the driver rounds to whole lines and
// applies its own bounds.
Step exposure(double us, Calls calls, std::optional<double> stored = {}) {
  Step s = step(Op::us, us, std::move(calls));
  s.exposure_us = stored;
  return s;
}
// g is the request and stored the gain read back, which differs where a limit applies or where the
// driver reports the gain of the rounded code.
Step gain(int g, Calls calls, int stored) {
  Step s = step(Op::gain, double(g), std::move(calls));
  s.gain = stored;
  return s;
}
Step black(int level, Calls calls, int stored) {
  Step s = step(Op::black, double(level), std::move(calls));
  s.black = stored;
  return s;
}
Step roi(int x, int y, Calls calls) {
  Step s = step(Op::roi, double(x), std::move(calls));
  s.roi_y = y;
  return s;
}
Step trigger(int mode, Calls calls) { return step(Op::trigger, double(mode), std::move(calls)); }
// lines_max, where given, is compared with exposureLinesMax of the configuration record after the
// change.
Step speed(int level, Calls calls, std::optional<int> lines_max = {}) {
  Step s = step(Op::speed, double(level), std::move(calls));
  s.lines_max = lines_max;
  return s;
}
Step start(Calls calls) { return step(Op::start, 0, std::move(calls)); }

// Three registers of a value: bits 7:0, 15:8 and the top bits under the mask.
Pairs three(uint16_t reg, uint32_t v, uint32_t top_mask) {
  // For example three(0x3018, 0x1FFFF, 1) gives 0xFF, 0xFF and 1. Bits of the top byte outside the
  // mask are dropped, so the mask has to match the width the driver writes.
  return {{reg, uint16_t(v & 0xFF)},
          {uint16_t(reg + 1), uint16_t((v >> 8) & 0xFF)},
          {uint16_t(reg + 2), uint16_t((v >> 16) & top_mask)}};
}

// Has to match the recorder's text exactly, with the register in decimal and the value in
// upper-case hex. The longest result is 35 characters, which fits the buffer.
std::string fpga_reg(unsigned reg, unsigned value) {
  char text[48];
  std::snprintf(text, sizeof text, "WriteFpgaReg(%u,0x%X)", reg, value);
  return text;
}

CameraInitParam at(int width, int height, uint32_t format, int level = 2, int number = 255) {
  return mode_param(width, height, format, level, number);
}

// ---------------------------------------------------------------------------------------

std::vector<Edge_Row> imx290_edges() {
  // In Hz. A line of 1100 clocks lasts about 7.492 us.
  const double internal = 4.0 * 36705882;
  // Writes the highest register first, the reverse of three(), because the order of the writes is
  // part of what is compared.
  const auto shs1 = [](uint32_t v) { return regs({{0x3022, uint16_t(v >> 16)}, {0x3021, uint16_t((v >> 8) & 0xFF)}, {0x3020, uint16_t(v & 0xFF)}}); };
  // An exposure as long as the frame or longer: VMAX takes the line count and SHS1 goes to 0.
  const auto frame = [](uint32_t v) { return regs(three(0x3018, v, 0xF) + Pairs{{0x3020, 0}, {0x3021, 0}, {0x3022, 0}}); };
  // The mode's own frame length, written before SHS1 when a shorter exposure follows one that used
  // frame(). The top byte is masked with 1 here, not 0xF.
  const Calls restore1125 = regs(three(0x3018, 1125, 1));
  std::vector<Edge_Row> rows;
  // SHS1 is VMAX less the lines: 1125 - 100 = 1025, and a request of 0 becomes 2 lines, SHS1 1123.
  // Gain codes are steps of 0.3 dB rounded down: 8000 gives 26, and 9000 less the 6 dB of the high
  // conversion gain gives 10. The stored gain is the clamped request, not the value of the code.
  rows.push_back(
      {"IMX290 board 102 full HD: gains and the frame edge", 14, 102, at(1920, 1080, fmt::gr8),
       {
           // Above 8 dB the high conversion gain (bit 4 of 0x3009) gives 6 dB.
           gain(9000, one(0x3014, 10) + one(0x3009, 0x10), 9000),
           gain(8000, one(0x3014, 26) + one(0x3009, 0x00), 8000),
           gain(100000, one(0x3014, 220) + one(0x3009, 0x10), 72000),
           gain(-5, one(0x3014, 0) + one(0x3009, 0x00), 0),
           // VMAX 1125: 1124 lines fit with SHS1 1, 1125 make the frame 1125 lines with SHS1 0.
           lines(1124, shs1(1), us_of(1124, 1100, internal)),
           lines(1125, frame(1125), us_of(1125, 1100, internal)),
           lines(100, restore1125 + shs1(1025), us_of(100, 1100, internal)),
           lines(0x40000, frame(0x3FFFF), us_of(0x3FFFF, 1100, internal)),
           lines(0, restore1125 + shs1(1123), us_of(2, 1100, internal)),
           // The general cameras keep the sensor's black level.
           black(300, {}, 44),
           // Levels scale the mode's frame: the same level twice writes the same.
           speed(1, one(0x3009, 1) + timing_list(0x3018, 1125, 0x301C, 2200)),
           speed(1, one(0x3009, 1) + timing_list(0x3018, 1125, 0x301C, 2200)),
           // A window move of a readout with its own mode writes nothing.
           roi(5, 5, {}),
       }});
  // The start is rounded down to even, (101, 51) to (100, 50), and the size is written with 8
  // added: 0x3F0 = 1008 columns and 0x260 = 608 lines. The writes sit between 0x3001 = 1 and
  // 0x3001 = 0.
  rows.push_back(
      {"IMX290 board 102 window: a window move", 14, 102, at(1000, 600, fmt::gr8),
       {
           roi(101, 51,
               regs({{0x3001, 1}, {0x3040, 100}, {0x3041, 0}, {0x3042, 0xF0}, {0x3043, 3},
                     {0x303C, 50}, {0x303D, 0}, {0x303E, 0x60}, {0x303F, 2}, {0x3001, 0}})),
       }});
  // The long-exposure type: above 100 s the 2 MHz clock (period 125 ns), a line length
  // stretched until 0x3FFFF lines hold the exposure; back at 1 s.
  rows.push_back(
      {"IMX290 long exposure board 102: the slow clock", 13, 102, at(1920, 1080, fmt::gr8),
       {
           black(300, one(0x300A, 44), 44),
           exposure(2e8,
                    Calls{clock(6, 1, 1, 1, 5, 78, 6, 3)} +
                        regs({{0x301C, 0xD7}, {0x301D, 0x17}}) + frame(0x3FFFF),
                    0x3FFFF * 6103 * 125.0 / 1000),
           // The level's line length again, and 2000 s of its lines for the automatic
           // exposure at the slow clock.
           speed(2, one(0x3009, 0) + timing_list(0x3018, 1125, 0x301C, 1100),
                 static_cast<int>(2e9 / (1100 * 125.0 / 1000))),
           // The level replaced the stretched line: back at the normal clock nothing restores
           // the line length from before it.
           exposure(1e6, Calls{clock(24, 1, 1, 1, 10, 17, 13, 6)} + frame(133476),
                    us_of(133476, 1100, internal)),
       }});
  // The same two exposures without a level change between them. The line is still stretched to
  // 6103 clocks (2e8 us / 262143 lines / 0.125 us), so the return also writes 0x044C = 1100 before
  // the frame. One second is then 133476 lines.
  rows.push_back(
      {"IMX290 long exposure board 102: back to the normal clock", 13, 102,
       at(1920, 1080, fmt::gr8),
       {
           exposure(2e8,
                    Calls{clock(6, 1, 1, 1, 5, 78, 6, 3)} +
                        regs({{0x301C, 0xD7}, {0x301D, 0x17}}) + frame(0x3FFFF),
                    0x3FFFF * 6103 * 125.0 / 1000),
           exposure(1e6,
                    Calls{clock(24, 1, 1, 1, 10, 17, 13, 6)} +
                        regs({{0x301C, 0x4C}, {0x301D, 0x04}}) + frame(133476),
                    us_of(133476, 1100, internal)),
       }});
  // While capturing, a change after an exposure of more than 5 s stops and restarts it.
  const Calls stop_sequence = Calls{control(0x141), sleep(10)} + regs({{0x3000, 1}, {0x3002, 1}});
  // Mirrors the stop: the sensor registers are cleared first and the control word is written last,
  // while the stop writes its control word first.
  const Calls start_sequence = regs({{0x3000, 0}, {0x3002, 0}}) + Calls{control(0xC1)};
  // The first long exposure follows a short one, so it needs no restart. It stretches the line to
  // 2e7 / 262143 x 146.82 = 11201 clocks. The second follows about 20 s, so the sensor is stopped,
  // the line goes back to 1100 clocks and is then stretched to 5600, and capture starts again.
  rows.push_back(
      {"IMX290 long exposure board 102: a restart while capturing", 13, 102,
       at(1920, 1080, fmt::gr8),
       {
           start(start_sequence),
           exposure(2e7, regs({{0x301C, 0xC1}, {0x301D, 0x2B}}) + frame(0x3FFFF),
                    us_of(0x3FFFF, 11201, internal)),
           exposure(1e7,
                    stop_sequence + regs({{0x301C, 0x4C}, {0x301D, 0x04}}) +
                        regs({{0x301C, 0xE0}, {0x301D, 0x15}}) + frame(0x3FFFF) + start_sequence,
                    us_of(0x3FFFF, 5600, internal)),
       }});
  return rows;
}

// This driver accepts exposure and gain requests with result 0 but sends nothing and goes on
// reporting 0. The black level is recorded without a write, as the low 8 bits of the request: 300
// becomes 44. The same reduction shows in the other rows that set 300.
std::vector<Edge_Row> imx290_wdr_edges() {
  return {{"IMX290 WDR: the processor keeps exposure and gain", 50, 201, at(1920, 1080, fmt::gr8),
           {
               exposure(1000, {}, 0.0),
               lines(100, {}, 0.0),
               gain(5000, {}, 0),
               black(300, {}, 44),
           }}};
}

// The sensors of one register map: VMAX 0x0210, SHS 0x028D.
Calls pulse_shs(uint32_t v) { return regs(three(0x028D, v, 0xF)); }
// A frame longer than the mode's: SHS stays at its minimum of 8 and VMAX is the line count plus 8,
// so 1111 lines need 1119. At the 20-bit limit 0xFFFFF this leaves 0xFFFF7 lines.
Calls pulse_frame(uint32_t vmax) { return regs(three(0x0210, vmax, 0xF) + three(0x028D, 8, 0xF)); }

std::vector<Edge_Row> pulse_width_edges() {
  // In Hz; 1100 clocks are about 14.8 us.
  const double usb = 74250000;
  // Entering the trigger mode reads the trigger configuration, writes it back changed, and then
  // sets two sensor registers. The order is part of the expectation.
  const Calls soft_trigger =
      Calls{"GetTriggerConfig()", trigger_config(0x10B, 6, 1, 1)} + regs({{0x02AE, 1}, {0x020B, 1}});
  // The same calls with both sensor registers cleared, for the return to free running.
  const Calls free_run =
      Calls{"GetTriggerConfig()", trigger_config(0x10B, 0, 1, 0)} + regs({{0x02AE, 0}, {0x020B, 0}});
  std::vector<Edge_Row> rows;
  // With VMAX 1118, SHS is 1118 less the lines. The pulse width is the request less 14 us, sent as
  // low and high 16 bits: 100000 = 65536 + 34464. It is held at 0 from below and at 0xFFFFFFFF
  // from above. The first exposure after the trigger mode writes SHS and then 1118 again, because
  // the last free-running exposure had lengthened the frame. Gain 30000 is a factor of 30, 29.5
  // dB, or code 295 = 0x127.
  rows.push_back(
      {"IMX296 board 100: the offset, the pulse width and the frame edge", 48, 100,
       at(1440, 1080, fmt::gr8),
       {
           // 10 us less the 14 us offset is 0: 2 lines.
           exposure(10, pulse_shs(1116), us_of(2, 1100, usb)),
           lines(1110, pulse_shs(8), us_of(1110, 1100, usb)),
           lines(1111, pulse_frame(1119), us_of(1111, 1100, usb)),
           lines(0xFFFFF, pulse_frame(0xFFFFF), us_of(0xFFFF7, 1100, usb)),
           gain(30000, one(0x0404, 0x27) + one(0x0405, 1), 30000),
           gain(0, one(0x0404, 0) + one(0x0405, 0), 1000),
           // In a trigger mode the FPGA times the exposure; this driver records no exposure.
           trigger(1, soft_trigger),
           exposure(10, {"SetTriggerTiming(0,0)"}, us_of(0xFFFF7, 1100, usb)),
           exposure(100014, {"SetTriggerTiming(34464,1)"}, us_of(0xFFFF7, 1100, usb)),
           exposure(1e12, {"SetTriggerTiming(65535,65535)"}),
           trigger(0, free_run),
           exposure(10, pulse_shs(1116) + regs(three(0x0210, 1118, 0xF)), us_of(2, 1100, usb)),
       }});
  // The same scheme with VMAX 574, but here the pulse width replaces the stored exposure, where
  // the IMX296 keeps its last line exposure. Black level 256 becomes 0 because its low 8 bits are
  // 0. Gain 2000 is a factor of 2, 6.02 dB, or code 60.
  rows.push_back(
      {"IMX297 board 100: the offset, the pulse width recorded and the caps", 42, 100,
       at(720, 540, fmt::gr8),
       {
           exposure(10, pulse_shs(572), us_of(2, 1070, usb)),
           // trunc(1000 x 1000 / 14410.8 + 0.5) = 69 lines.
           exposure(1014, pulse_shs(505), us_of(69, 1070, usb)),
           lines(566, pulse_shs(8), us_of(566, 1070, usb)),
           lines(567, pulse_frame(575), us_of(567, 1070, usb)),
           lines(2000000, pulse_frame(0xFFFFF), us_of(1048567, 1070, usb)),
           black(256, one(0x0454, 0) + one(0x0455, 0), 0),
           gain(2000, one(0x0404, 60) + one(0x0405, 0), 2000),
           trigger(1, soft_trigger),
           // 100000 us: 0x186A0 in two halves, and the exposure the pulse gives.
           exposure(100014, {"SetTriggerTiming(34464,1)"}, 100000.0),
           trigger(0, free_run),
           exposure(10, pulse_shs(572) + regs(three(0x0210, 574, 0xF)), us_of(2, 1070, usb)),
       }});
  // The pulse fits in 16 bits, so the high half is 0. The stored exposure is the pulse itself,
  // without the 14 us offset.
  rows.push_back({"IMX264 board 100: the pulse width recorded", 32, 100, at(2448, 2048, fmt::gr8),
                  {
                      trigger(1, soft_trigger),
                      exposure(5014, {"SetTriggerTiming(5000,0)"}, 5000.0),
                  }});
  // Unlike the IMX264, this driver reports the offset as part of the exposure: 100 lines of 846
  // clocks are 1139.4 us, stored as 1153.4, and in the trigger mode the request of 5014 comes back
  // whole although the pulse is 5000.
  rows.push_back(
      {"IMX265 board 100: the offset counted in the exposure", 34, 100, at(2048, 1536, fmt::gr8),
       {
           lines(100, pulse_shs(1476), us_of(100, 846, usb) + 14),
           trigger(1, soft_trigger),
           exposure(5014, {"SetTriggerTiming(5000,0)"}, 5014.0),
       }});
  return rows;
}

std::vector<Edge_Row> timing_slave_edges() {
  const auto svr = [](uint16_t v) { return regs({{0x0D, v}, {0x0E, 0}}); };
  // High byte first. The IMX226 below writes the same two registers low byte first, so the helpers
  // are not interchangeable.
  const auto shr_high_first = [](uint16_t v) {
    return regs({{0x0C, uint16_t(v >> 8)}, {0x0B, uint16_t(v & 0xFF)}});
  };
  // Clears 0x11, then writes the code with its high byte first.
  const auto slave_gain = [](uint16_t code) {
    return one(0x11, 0) + one(0x0A, uint16_t(code >> 8)) + one(0x09, uint16_t(code & 0xFF));
  };
  // Clock rates in Hz that turn line lengths into microseconds; they differ between sensors even
  // where the register layout is alike.
  const double clock183 = 72222222, clock226 = 69333333, clock206 = 72000000, clock533 = 72000000;
  std::vector<Edge_Row> rows;
  // The exposure is (SVR + 1) x 4000 - SHR. For 5000 lines two frames leave SHR 3000; for 7995 two
  // frames would leave 5, below the minimum of 8, so a third is added and SHR is 4005. The gain
  // code is 2048 x (1 - 1000 / gain) rounded down, and the stored gain is computed back from it:
  // 3000 gives 1365, which is 2998.
  rows.push_back(
      {"IMX183 board 100 mode 22: whole frames and gain codes", 22, 100,
       at(5472, 3648, fmt::gr8, 2, 22),
       {
           // VMAX 4000: SVR frames, less SHR lines (at least 8).
           lines(5000, svr(1) + shr_high_first(3000), us_of(5000, 900, clock183)),
           lines(7995, svr(2) + shr_high_first(4005), us_of(7995, 900, clock183)),
           lines(2, svr(0) + shr_high_first(3996), us_of(4, 900, clock183)),
           gain(2000, slave_gain(1024), 2000),
           gain(3000, slave_gain(1365), 2998),
           gain(50000, slave_gain(1920), 16000),
           gain(0, slave_gain(0), 1000),
           black(300, {}, 44),
       }});
  // The mode already runs at level 0, so setting it again writes nothing and the row checks the
  // configuration record alone.
  rows.push_back({"IMX183 board 201 mode 22 level 0", 22, 201, at(5472, 3648, fmt::gr8, 0, 22),
                  {
                      // VMAX 12000: 8 x 12000 - 10 lines for the automatic exposure.
                      speed(0, {}, 95990),
                  }});
  const auto shr = [](uint16_t v) { return regs({{0x0B, uint16_t(v & 0xFF)}, {0x0C, uint16_t(v >> 8)}}); };
  // The frame is lengthened in the FPGA first, then SHR is set to its minimum of 8 and the divider
  // is written.
  const auto stretch = [](unsigned frame, uint16_t divider) {
    return Calls{line_timing(frame, 780, 18)} +
           regs({{0x0B, 8}, {0x0C, 0}, {0x0D, divider}, {0x0E, 0}});
  };
  // The mode's frame is 3080 lines. A longer exposure needs lines + 8, divided by 1, 2 or 4 for
  // divider codes 0, 2 and 3 to stay within 16383: 20008 / 2 = 10004 and 40008 / 4 = 10002. The
  // longest is 4 x 16383 - 8 = 65524 lines. Going back to 100 lines writes SHR and then the normal
  // frame. The window move writes nothing, so the test checks the stored offsets.
  rows.push_back(
      {"IMX226 board 100: the FPGA frame stretched", 30, 100, at(4000, 3000, fmt::gr8),
       {
           lines(3072, shr(8), us_of(3072, 780, clock226)),
           lines(3073, stretch(3081, 0), us_of(3073, 780, clock226)),
           lines(20000, stretch(10004, 2), us_of(20000, 780, clock226)),
           lines(40000, stretch(10002, 3), us_of(40000, 780, clock226)),
           lines(70000, stretch(16383, 3), us_of(65524, 780, clock226)),
           lines(100, shr(2980) + Calls{line_timing(3080, 780, 18)}, us_of(100, 780, clock226)),
           black(300, one(0x45, 44), 44),
           roi(100, 50, {}),
       }});
  // Holds the number of extra frames. The driver writes it when the count changes, so steps that
  // keep the count expect shs206 alone.
  const auto frames206 = [](uint16_t k) { return regs({{0x000D, k}, {0x000E, 0}}); };
  const auto shs206 = [](uint16_t v) {
    return regs({{0x000C, uint16_t(v >> 8)}, {0x000B, uint16_t(v & 0xFF)}});
  };
  const auto gain206 = [](uint16_t code) {
    return one(0x0011, 0) + one(0x000A, uint16_t(code >> 8)) + one(0x0009, uint16_t(code & 0xFF));
  };
  // The exposure is (k + 1) x 3575 - SHS: 10000 lines take three frames and SHS 725. For 7145
  // lines two frames would leave 5, so it keeps three with SHS 3580. The second request for 3000
  // lines shows that SHS is sent again while the frame count is not. Gain 1500 gives code 682,
  // which reads back as 1499.
  rows.push_back(
      {"IMX206 board 103: whole frames", 16, 103, at(4608, 3456, fmt::gr8),
       {
           // VMAX 3575.
           lines(10000, frames206(2) + shs206(725), us_of(10000, 1680, clock206)),
           lines(7145, shs206(3580), us_of(7145, 1680, clock206)),  // 2 frames, as written
           lines(3000, frames206(0) + shs206(575), us_of(3000, 1680, clock206)),
           lines(3000, shs206(575), us_of(3000, 1680, clock206)),
           lines(1, shs206(3571), us_of(4, 1680, clock206)),
           gain(1500, gain206(682), 1499),
           gain(10000, gain206(1843), 9990),
           gain(20000, gain206(1920), 16000),
           black(300, {}, 44),
       }});
  // The value is written halved: 2949 becomes 1474 = 0x5C2, sent as 0xC2 and 5, so its lowest bit
  // is lost.
  const auto shs533 = [](uint32_t v) {
    return regs({{0x0016, uint16_t((v >> 1) & 0xFF)}, {0x0017, uint16_t((v >> 9) & 0x7F)}});
  };
  // SHS is 4 in a stretched frame, which the halving turns into the register value 2.
  const auto stretch533 = [](unsigned frame, uint16_t scale) {
    return Calls{line_timing(frame, 1188, 18)} +
           regs({{0x0016, 2}, {0x0017, 0}, {0x0012, scale}, {0x0013, 0}});
  };
  const auto gain533 = [](uint16_t code) {
    return one(0x003E, 0) + one(0x0031, uint16_t(code >> 8)) + one(0x0030, uint16_t(code & 0xFF));
  };
  // The mode's frame is 3049 lines. Stretching works as for the IMX226 but with 4 lines added:
  // 40004 / 4 = 10001, and at most 4 x 16383 - 4 = 65528 lines. Gain codes scale by 4095, not
  // 2048: 4000 gives 4095 x 0.75 = 3071, read back as 3999.
  rows.push_back(
      {"IMX533 board 100: the FPGA frame stretched, gain codes, a window move", 38, 100,
       at(3008, 3008, fmt::gr8),
       {
           lines(2, shs533(3045), us_of(4, 1188, clock533)),
           lines(3045, shs533(4), us_of(3045, 1188, clock533)),
           lines(3046, stretch533(3050, 0), us_of(3046, 1188, clock533)),
           lines(20000, stretch533(10002, 2), us_of(20000, 1188, clock533)),
           lines(40000, stretch533(10001, 3), us_of(40000, 1188, clock533)),
           lines(70000, stretch533(16383, 3), us_of(65528, 1188, clock533)),
           lines(100, shs533(2949) + Calls{line_timing(3049, 1188, 18)}, us_of(100, 1188, clock533)),
           gain(1000, gain533(0), 1000),
           gain(2000, gain533(2047), 1999),
           gain(4000, gain533(3071), 3999),
           gain(10000, gain533(3685), 9987),
           gain(20000, gain533(3839), 15996),
           black(300, {}, 44),
           // Start (16, 30): column code 1, row start 45; the size stays.
           roi(17, 31,
               regs({{0x0005, 1}, {0x00A5, 1}, {0x00A6, 1}, {0x00A7, 0}, {0x0006, 45}, {0x0007, 0}})),
       }});
  return rows;
}

std::vector<Edge_Row> imx335_294_225_edges() {
  const double clock335 = 74250000;
  const auto shs335 = [](uint32_t v) { return regs(three(0x3058, v, 0xF)); };
  // SHS stays at its minimum of 9 and VMAX is the line count plus 9.
  const auto frame335 = [](uint32_t vmax) {
    return regs(three(0x3030, vmax, 0xF) + three(0x3058, 9, 0xF));
  };
  const auto gain335 = [](uint16_t code) { return one(0x30E8, code) + one(0x30E9, 0); };
  std::vector<Edge_Row> rows;
  // After the lengthened frame, the next exposure that fits writes SHS first and then VMAX 4500. A
  // request of 5 us is under one line of 5.63 us and becomes the minimum of 2 lines, SHS 4498.
  // Gain is a factor turned into 0.3 dB steps rounded down: 10000 is 20 dB, code 66. Requests
  // under 1000 are raised to it.
  rows.push_back(
      {"IMX335 board 100: the frame edge, the cap, gain codes and black level", 40, 100,
       at(2592, 1944, fmt::gr8),
       {
           // VMAX 4500; the longest exposure 131064 lines in a frame of 131073 (0x3032 = 2).
           lines(200000, frame335(131073), us_of(131064, 418, clock335)),
           lines(4491, shs335(9) + regs(three(0x3030, 4500, 0xF)), us_of(4491, 418, clock335)),
           lines(4492, frame335(4501), us_of(4492, 418, clock335)),
           exposure(5.0, shs335(4498) + regs(three(0x3030, 4500, 0xF)), us_of(2, 418, clock335)),
           gain(50000, gain335(98), 30000),
           gain(2000, gain335(20), 2000),
           gain(4000, gain335(40), 4000),
           gain(10000, gain335(66), 10000),
           gain(500, gain335(0), 1000),
           black(300, one(0x3302, 44) + one(0x3303, 0), 44),
       }});
  rows.push_back({"IMX335M board 201: black level stored only", 41, 201, at(2592, 1944, fmt::mono8),
                  {black(300, {}, 44)}});

  // The FPGA takes the frame length less one, split over registers 35 and 37, with the line value
  // written between them. For 41189956 lines that is 33347 in register 35 and 628 in register 37.
  const auto usb_frame = [](uint32_t frame) {
    return Calls{fpga_reg(35, (frame - 1) & 0xFFFF), fpga_reg(36, 874 - 19),
                 fpga_reg(37, (frame - 1) >> 16)};
  };
  // The shutter value changes from step to step while the other registers keep fixed values. The
  // group sits between 0x302B = 1 and 0x302B = 0.
  const auto shutter294 = [](uint32_t shs) {
    return regs({{0x302B, 1}, {0x302C, uint16_t(shs & 0xFF)}, {0x302D, uint16_t(shs >> 8)},
                 {0x332C, 0xFF}, {0x332D, 0x00}, {0x334A, 0xFF}, {0x334B, 0x00}, {0x35B6, 0xFF},
                 {0x35B7, 0x00}, {0x35B8, 0xFA}, {0x35B9, 0x00}, {0x36BC, 0xFF}, {0x36BD, 0x00},
                 {0x302B, 0}});
  };
  // The shutter is 0x19 = 25, the same margin as for shorter exposures, but the other register
  // pairs take different fixed values from those in shutter294.
  const Calls long_shutter =
      regs({{0x302B, 1}, {0x302C, 0x19}, {0x302D, 0x00}, {0x332C, 0xFE}, {0x332D, 0xFF},
            {0x334A, 0xFE}, {0x334B, 0xFF}, {0x35B6, 0xFE}, {0x35B7, 0xFF}, {0x35B8, 0xF9},
            {0x35B9, 0xFF}, {0x36BC, 0xFE}, {0x36BD, 0xFF}, {0x302B, 0}});
  // Carries its own 0x302B bracket, since a gain change is sent separately from the shutter.
  const auto gain294 = [](uint16_t code) {
    return regs({{0x302B, 1}, {0x3092, 1}, {0x300A, uint16_t(code & 0xFF)},
                 {0x300B, uint16_t(code >> 8)}, {0x3012, 0}, {0x302B, 0}});
  };
  // In Hz; a line of 874 clocks lasts about 36.4 us.
  const double clock294 = 24000000;
  // The frame registers are written with every exposure, even when the length stays 1446. The
  // shutter value is the frame less the lines, so 1421 leaves 25 and a request of 2 becomes 4
  // lines, 1442. Gain here is in thousandths of a dB, with code 2048 x (1 - 10^(-dB / 20)): 6 dB
  // gives 1021 and 20 dB gives 1843. The stored gain is the clamped request.
  rows.push_back(
      {"IMX294 board 107: the frame edge, long exposures, gain codes", 39, 107,
       at(4144, 2822, fmt::gr8),
       {
           // VMAX 1446: the frame stays 25 lines longer than the exposure.
           lines(1421, usb_frame(1446) + shutter294(25), us_of(1421, 874, clock294)),
           lines(1422, usb_frame(1447) + shutter294(25), us_of(1422, 874, clock294)),
           lines(2, usb_frame(1446) + shutter294(1442), us_of(4, 874, clock294)),
           // Above 1000 s the fixed long-exposure settings.
           exposure(1.5e9, usb_frame(41189956) + long_shutter, us_of(41189931, 874, clock294)),
           gain(30000, gain294(1956), 27000),
           gain(0, gain294(0), 0),
           gain(1000, gain294(222), 1000),
           gain(6000, gain294(1021), 6000),
           gain(10000, gain294(1400), 10000),
           gain(20000, gain294(1843), 20000),
           black(50, regs({{0x302B, 1}, {0x3042, 8}, {0x302B, 0}}), 50),
       }});
  // On this board the frame stops at 65535 lines, so the longest exposure is 65535 - 25 = 65510,
  // and the configuration record has to report the same limit. Setting level 2 again writes
  // nothing.
  rows.push_back(
      {"IMX294 board 201: the frame length in 16 bits", 39, 201, at(2000, 1000, fmt::gr16),
       {
           speed(2, {}, 65510),
           lines(100000, Calls{line_timing(65535, 1022, 18)} + shutter294(25),
                 us_of(65510, 1022, 21600000)),
       }});
  // The writes come in a fixed order: the window position, the registers for the height of 2000,
  // then the restart sequence. The column end 96 + 1000 + 8 = 1104 is 0x450, split over 0x3038 and
  // 0x3039.
  rows.push_back(
      {"IMX294 board 107: a window move restarts the sensor", 39, 107, at(1000, 2000, fmt::gr8),
       {
           // Start (52, 200): column 100 -> 96, end 96 + 1000 + 8, row 200 / 4, margin 205.
           roi(52, 200,
               regs({{0x302B, 1}, {0x3035, 1}, {0x30DD, 1}, {0x3036, 96}, {0x3037, 0},
                     {0x3038, 0x50}, {0x3039, 4}, {0x30E0, 50}, {0x30E1, 0}, {0x30DE, 205},
                     {0x30DF, 0}, {0x302B, 0}}) +
                   regs({{0x302B, 1}, {0x3130, 0x0E}, {0x3131, 0x08}, {0x3132, 0xFE},
                         {0x3133, 0x07}, {0x302B, 0}}) +
                   regs({{0x3000, 0x01}, {0x3033, 0x10}, {0x303C, 0x02}, {0x3000, 0x12},
                         {0x310B, 0x00}, {0xFFFF, 20}, {0x3000, 0x02}, {0x35E5, 0x9A},
                         {0x3000, 0x00}, {0xFFFF, 15}, {0x3033, 0x10}})),
       }});

  // In Hz; a line of 1125 clocks lasts about 7.58 us.
  const double clock225 = 148500000;
  const auto shs225 = [](uint32_t v) { return regs(three(0x3020, v, 1)); };
  // SHS1 is 2 at the frame edge, and the exposure is VMAX - SHS1 - 1 lines, so VMAX is the line
  // count plus 3. VMAX has 17 bits, hence the top mask of 1.
  const auto frame225 = [](uint32_t vmax) { return regs(three(0x3018, vmax, 1) + three(0x3020, 2, 1)); };
  const auto gain225 = [](uint16_t code, uint16_t mode_byte) {
    return one(0x3014, uint16_t(code & 0xFF)) + one(0x3015, uint16_t(code >> 8)) +
           one(0x3009, mode_byte);
  };
  // The cap is 0x1FFFF - 3 = 131068 lines. Gain codes are steps of 0.1 dB: 30000 is code 300
  // without the high conversion gain, while 30001 switches it on and takes off its 6 dB, which
  // leaves 24001 and code 240.
  rows.push_back(
      {"IMX225 board 100: the frame edge, the cap and gain codes", 51, 100,
       at(1280, 960, fmt::gr8),
       {
           lines(200000, frame225(0x1FFFF), us_of(131068, 1125, clock225)),
           // VMAX 1100: 1097 lines fit with SHS1 2, 1098 lengthen the frame to 1101.
           lines(1097, shs225(2) + regs(three(0x3018, 1100, 1)), us_of(1097, 1125, clock225)),
           lines(1098, frame225(1101), us_of(1098, 1125, clock225)),
           // Above 30 dB the high conversion gain (bit 4 of 0x3009) gives 6 dB.
           gain(30000, gain225(300, 0x00), 30000),
           gain(36000, gain225(300, 0x10), 36000),
           gain(30001, gain225(240, 0x10), 30001),
           gain(100000, gain225(660, 0x10), 72000),
           gain(-1, gain225(0, 0x00), 0),
           black(300, one(0x300A, 44) + one(0x300B, 0), 44),
       }});
  // The requested 100 x 200 is smaller than the least readout, so the registers hold 0x174 = 372
  // columns and 0x130 = 304 lines. The odd start 13 is rounded down to 12 before the column is
  // computed.
  rows.push_back(
      {"IMX225 board 100: a window move", 51, 100, at(100, 200, fmt::gr8),
       {
           // Start 12 -> column 36; at least 372 columns and 304 lines.
           roi(13, 0,
               regs({{0x3036, 0x10}, {0x3038, 8}, {0x3039, 0}, {0x303A, 0x30}, {0x303B, 1},
                     {0x303C, 36}, {0x303D, 0}, {0x303E, 0x74}, {0x303F, 1}})),
       }});
  // Board 8, level 0: HMAX 4500, VMAX 2250 at 96 MHz. Above 20 s the 1 MHz clock.
  const Calls stop_sensor = regs({{0x3000, 1}, {0xFFFF, 10}, {0x3002, 1}});
  // The second half of a clock change. The new clock registers are written between stop_sensor and
  // this list, while the sensor is stopped.
  const Calls restart = regs({{0x3000, 0}, {0xFFFF, 20}, {0x3002, 0}});
  // At 1 MHz a line of 4500 clocks is 4500 us, so 30 s is 6667 lines and VMAX 6670. 100 us more
  // rounds to the same count, so nothing is sent. For 1000 s the line becomes 7630 clocks =
  // 0x1DCE, and the clock is not switched again. The 3000 s request reaches both limits and is
  // stored as about 2147 s. The return restores clock, line length (0x1194 = 4500), shutter and
  // frame, in that order.
  rows.push_back(
      {"IMX225 board 8: the 1 MHz clock and stretched lines", 51, 8, at(1280, 720, fmt::gr8, 0, 4),
       {
           exposure(3e7,
                    Calls{control(0x44)} + stop_sensor +
                        regs({{0x305C, 0x08}, {0x305D, 0x10}, {0x305E, 0x08}, {0x305F, 0x10}}) +
                        Calls{control(0x10C4)} + restart + frame225(6670),
                    6667 * 4500.0),
           // The same line count again writes nothing.
           exposure(3e7 + 100, {}, 6667 * 4500.0),
           // 1000 s: the line stretched to 1e12 / 131056 / 1000 clocks.
           exposure(1e9, regs({{0x301B, 0xCE}, {0x301C, 0x1D}}) + frame225(131065),
                    131062 * 7630.0),
           // 3000 s: the longest line, 0x3FFF clocks, and the longest frame.
           exposure(3e9, regs({{0x301B, 0xFF}, {0x301C, 0x3F}}) + frame225(0x1FFFF),
                    131068 * 16383.0),
           // Back at 1 ms: the 96 MHz clock and the line length before the stretch.
           exposure(1000,
                    Calls{control(0x1044)} + stop_sensor +
                        regs({{0x305C, 0x20}, {0x305D, 0x10}, {0x305E, 0x20}, {0x305F, 0x10}}) +
                        Calls{control(0xC4), sleep(10)} + restart +
                        regs({{0x301B, 0x94}, {0x301C, 0x11}}) + shs225(2228) +
                        regs(three(0x3018, 2250, 1)),
                    us_of(21, 4500, 96000000)),
       }});
  return rows;
}

std::vector<Edge_Row> all_edges() {
  std::vector<Edge_Row> rows;
  // A new group of rows runs only once its function is listed here.
  for (auto part : {imx290_edges, imx290_wdr_edges, pulse_width_edges, timing_slave_edges,
                    imx335_294_225_edges}) {
    auto more = part();
    rows.insert(rows.end(), more.begin(), more.end());
  }
  return rows;
}

}  // namespace

TEST(Vnt_Sony_Drivers, edge_cases_of_every_driver) {
  for (const Edge_Row& row : all_edges()) {
    SCOPED_TRACE(row.name);
    // Each row gets a fresh simulated camera and driver, so no state passes from one row to the
    // next.
    Driver_Rig rig(row.board);
    auto driver = CreateSensor(row.type, rig.device.get());
    ASSERT_NE(driver, nullptr);
    // A copy, because the row is const and SetMode takes a pointer to a non-const parameter block.
    CameraInitParam param = row.param;
    // The steps mean nothing without the mode, so a failure here ends the whole test, including
    // the rows after this one.
    ASSERT_EQ(driver->SetMode(&param), 0);
    // The trigger register's high field and source, as a trigger mode finds them.
    rig.hw->trigger_fields[0] = 3;
    rig.hw->trigger_fields[1] = 5;
    int index = 0;
    for (const Step& step : row.steps) {
      SCOPED_TRACE("step " + std::to_string(index++));
      // Drops the calls of the mode set-up or of the previous step, so that the comparison sees
      // this step alone.
      rig.clear();
      // A value no step expects, so an operation without a case in the switch fails the check
      // below.
      int result = -100;
      switch (step.op) {
        case Op::lines: result = driver->SetExposureLines(static_cast<unsigned>(step.value)); break;
        case Op::us: result = driver->SetExposure(step.value); break;
        case Op::gain: result = driver->SetAnalogGain(static_cast<int>(step.value)); break;
        case Op::black: result = driver->SetBlackLevel(static_cast<int>(step.value)); break;
        case Op::roi: result = driver->SetRoi(static_cast<int>(step.value), step.roi_y); break;
        case Op::trigger: result = driver->SetTriggerSource(static_cast<int>(step.value)); break;
        case Op::speed: result = driver->SetFrameSpeed(static_cast<int>(step.value)); break;
        case Op::start: result = driver->StartCapture(); break;
      }
      EXPECT_EQ(result, 0);
      EXPECT_TRUE(same_calls(rig.calls(), step.calls));
      if (step.exposure_us) {
        double us = -1;
        driver->GetExposure(&us);
        // The tolerance is one part in a million, but at least 1e-6 us. For the 1.5e9 us step that
        // is 1500 us, or some 41 lines, so there it is the register comparison that fixes the
        // exact line count.
        EXPECT_NEAR(us, *step.exposure_us, 1e-6 * std::max(1.0, *step.exposure_us));
      }
      if (step.gain) {
        int gain = -1;
        driver->GetAnalogGain(&gain);
        EXPECT_EQ(gain, *step.gain);
      }
      if (step.black) {
        int level = -1;
        driver->GetBlackLevel(&level);
        EXPECT_EQ(level, *step.black);
      }
      // When a window move writes nothing, the stored offsets are the one visible effect, rounded
      // down to even. Type 14 is left out: its empty move is on a readout with its own mode.
      if (step.op == Op::roi && step.calls.empty() && row.type != 14) {
        ResolutionDesc window{};
        driver->GetResolution(&window);
        EXPECT_EQ(window.hOffset, static_cast<int>(step.value) & ~1);
        EXPECT_EQ(window.vOffset, step.roi_y & ~1);
      }
      if (step.lines_max) {
        SensorConfig config{};
        driver->GetSensorConfig(&config);
        EXPECT_EQ(config.exposureLinesMax, *step.lines_max);
      }
    }
  }
}
