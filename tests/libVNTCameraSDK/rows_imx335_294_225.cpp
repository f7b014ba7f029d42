// The table rows of the IMX335, IMX294 and IMX225 drivers.

#include "Driver_Rows.h"

#include <cstdio>

using namespace vnt;

namespace {

// ---------------------------------------------------------------------------------------
// IMX335

struct Imx335_Case {
  std::string name;
  SensorTypeE type;
  int board;
  uint32_t format;
  int width, height, x, y, number;
  Calls init;
  std::string clock;
  // The start word is the set-up word plus 0x80 and the stop word the set-up word plus 0x100, as
  // in 0x41, 0xC1, 0x141; the fast readout on board 9 also has 0x1000 at start, giving 0x10C4.
  unsigned setup_word, start_word, stop_word;
  // Not tied to the output format: board 306 gives 8-bit output with this false.
  bool ten_bit;      // AD width
  bool slow_inputs;  // boards 306 and 9
  int hmax;
  // Level 2 is the one the mode sets. Where the levels differ, levels 1 and 0 are two and three
  // times its value, as in 13410, 8940, 4470.
  std::array<int, 3> vmax;  // levels 0, 1, 2
  // On boards 306 and 9 this is 148500000 divided by the second argument of the clock call:
  // 18562500 for 8 and 49500000 for 3.
  double clock_hz;
  Pairs window;  // the 17 pairs
};

// Expands a case into a row: what differs comes from the case, the rest is written out here once
// for every IMX335 row. The init calls are also the start of row.set_mode, so a change to them
// shows in both lists.
Driver_Row imx335_row(const Imx335_Case& c) {
  Driver_Row row;
  row.name = c.name;
  row.type = c.type;
  row.board = c.board;
  row.param = mode_param(c.width, c.height, c.format, 2, c.number);
  row.param.resolution.hOffset = c.x;
  row.param.resolution.vOffset = c.y;
  row.init = c.init;
  const Calls ad = c.ten_bit ? regs({{0x3050, 0}, {0x319D, 0}, {0x341C, 0xFF}, {0x341D, 1}})
                             : regs({{0x3050, 1}, {0x319D, 1}, {0x341C, 0x47}, {0x341D, 0}});
  const Calls inputs =
      c.slow_inputs ? regs({{0x300C, 0x3B}, {0x300D, 0x2A}, {0x314C, 0xC6}, {0x314D, 0},
                            {0x315A, 2}, {0x3168, 0xA0}, {0x316A, 0x7E}, {0x319E, 1}})
                    : regs({{0x300C, 0x42}, {0x300D, 0x2E}, {0x314C, 0xB0}, {0x314D, 0},
                            {0x315A, 2}, {0x3168, 0x8F}, {0x316A, 0x7E}, {0x319E, 1}});
  // The mode is set at level 2, so this uses vmax[2] and must agree with the level given to
  // mode_param above. The frame set-up takes the fixed crop (12, 8) and the requested width and
  // height, not the larger counts that go into the window registers.
  row.set_mode =
      c.init + Calls{c.clock, sleep(20), control(c.setup_word), trigger_config(0, 0, 1, 0)} +
      // The start-up and area lists: their quoted rows only.
      regs({{0x3000, 0x01}, {0x3001, 0x00}, {0xFFFF, 10}, {0x304C, 0x14}, {0x304E, 0x00},
            {0x304F, 0x00}, {0x3288, 0x21}, {0x328A, 0x02}, {0x3A28, 0x3F}, {0x3A29, 0x00},
            {0x3A01, 0x03}}) +
      regs({{0x3078, 0x01}, {0x3079, 0x02}, {0x307A, 0xFF}, {0x307B, 0x02}, {0x3116, 0x08},
            {0x3117, 0x00}, {0x3199, 0x00}}) +
      ad + inputs + regs({{0x3302, 0}, {0x3303, 0}}) +
      timing_list(0x3030, uint32_t(c.vmax[2]), 0x3034, uint32_t(c.hmax)) + regs(c.window) +
      Calls{sleep(10)} +
      frame_setup(12, 8, c.width, c.height, c.width, c.height, c.format) +
      regs({{0x30E8, 0}, {0x30E9, 0}, {0x3058, 0xF6}, {0x3059, 0x0D}, {0x305A, 0}});
  // HMAX stays the same over the levels, so a level changes only VMAX; on board 100 all three are
  // 4500 and the levels share one timing.
  for (int level = 0; level < 3; ++level)
    row.speeds[level] = timing(timing_list(0x3030, uint32_t(c.vmax[level]), 0x3034, uint32_t(c.hmax)),
                               c.hmax, c.vmax[level], c.clock_hz);
  row.start = Calls{control(c.start_word)} + regs({{0x3000, 0}, {0xFFFF, 20}, {0x3002, 0}});
  // Stopping takes the same order as starting, control word before registers, and turns the clock
  // off last, when the register writes are done.
  row.stop = Calls{control(c.stop_word)} + regs({{0x3000, 1}, {0x3002, 1}}) +
             Calls{"SetClockEnable(0)"};
  row.soft = {"SoftTriggerPulse()"};
  row.triggers = trigger_rows({"SetTriggerTiming(10,50000)"}, {"SetTriggerTiming(10,50000)"});
  return row;
}

// The window of a full frame at (0, 0): XS 48, 2616 columns, area start 176, height 3928,
// end 4172.
const Pairs kImx335FullWindow = Pairs{{0x3018, 4}} + word(0x302C, 48) + word(0x302E, 2616) +
                                word(0x3056, 1964) + word(0x3074, 176) + word(0x3076, 3928) +
                                word(0x30D8, 4172) +
                                Pairs{{0x30C6, 0}, {0x30C7, 0}, {0x30CE, 0}, {0x30CF, 0}};

// The window values follow from the request. 0x3056 is the height plus 20 and 0x3076 twice that,
// so 1080 lines give 1100 and 2200; the 300-line window is the exception, with 392 and 784. The
// end in 0x30D8 is area start plus area height plus 208, as in 176 + 2200 + 208 = 2584, except
// that the full frame has 4172 instead of 4312. The column count in 0x302E is a multiple of 24 in
// every case and at least 8 above the width.
std::vector<Driver_Row> imx335_rows() {
  std::vector<Driver_Row> rows;
  const Calls bus335 = bus(0x34, 0x12);
  rows.push_back(imx335_row({"IMX335 board 100 8-bit", 40, 100, fmt::gr8, 2592, 1944, 0, 0, 255,
                             gpio_reset({28}) + bus335, clock(27, 1, 1, 1, 10, 13, 13, 6), 0x41,
                             0xC1, 0x141, true, false, 418, {4500, 4500, 4500}, 74250000, kImx335FullWindow}));
  // A window at (101, 3): start (100, 2), XS 148; 1944 columns, height 2200, end 2584.
  rows.push_back(imx335_row(
      {"IMX335 board 201 12-bit window", 40, 201, fmt::gr12, 1920, 1080, 101, 3, 255,
       fpga_reset() + bus335, clock(18, 1, 1, 1, 48, 12, 5, 27), 0x64, 0xE4, 0x164, false, false,
       418, {13410, 8940, 4470}, 37125000,
       Pairs{{0x3018, 4}} + word(0x302C, 148) + word(0x302E, 1944) + word(0x3056, 1100) +
           word(0x3074, 176) + word(0x3076, 2200) + word(0x30D8, 2584) +
           Pairs{{0x30C6, 0}, {0x30C7, 0}, {0x30CE, 0}, {0x30CF, 0}}}));
  // A full frame takes VMAX unscaled, 4024 at level 2. A lower window on this board takes height /
  // 1944 of it, rounded down, and the 12-bit row above doubles the result: 4024 x 1080 / 1944
  // gives 2235, so 4470. Boards 306 and 9 start from 4500 instead, so 480 lines give 1111.
  rows.push_back(imx335_row(
      {"IMX335 board 201 8-bit", 41, 201, fmt::mono8, 2592, 1944, 0, 0, 255, fpga_reset() + bus335,
       clock(18, 1, 2, 2, 48, 12, 5, 27), 0x45, 0xC5, 0x145, true, false, 418,
       {3 * 4024, 2 * 4024, 4024}, 37125000, kImx335FullWindow}));
  // 640 x 480 at line 300: 672 columns, area start 776 (past 276: the margins), height 1000.
  rows.push_back(imx335_row(
      {"IMX335M board 306", 41, 306, fmt::mono8, 640, 480, 0, 300, 255,
       gpio_reset({23, 71}) + bus335, clock(1, 8, 128, 0, 0, 0, 0, 0), 0x44, 0xC4, 0x144, false,
       true, 550, {3333, 2222, 1111}, 18562500,
       Pairs{{0x3018, 4}} + word(0x302C, 48) + word(0x302E, 672) + word(0x3056, 500) +
           word(0x3074, 776) + word(0x3076, 1000) + word(0x30D8, 1984) +
           Pairs{{0x30C6, 18}, {0x30C7, 0}, {0x30CE, 100}, {0x30CF, 0}}}));
  // Narrow and low windows: 320 columns read as 360 (320 + 48 - 8), 300 lines as the fixed
  // area height 784.
  rows.push_back(imx335_row(
      {"IMX335 board 100 small window", 40, 100, fmt::gr8, 320, 300, 0, 0, 255,
       gpio_reset({28}) + bus335, clock(27, 1, 1, 1, 10, 13, 13, 6), 0x41, 0xC1, 0x141, true,
       false, 418, {4500, 4500, 4500}, 74250000,
       Pairs{{0x3018, 4}} + word(0x302C, 48) + word(0x302E, 360) + word(0x3056, 392) +
           word(0x3074, 176) + word(0x3076, 784) + word(0x30D8, 1168) +
           Pairs{{0x30C6, 0}, {0x30C7, 0}, {0x30CE, 0}, {0x30CF, 0}}}));
  // 1000 columns read as 1008; VMAX floor(400 x 4024 / 1944) = 827 at level 2.
  rows.push_back(imx335_row(
      {"IMX335M board 201 1000 x 400", 41, 201, fmt::mono8, 1000, 400, 0, 0, 255,
       fpga_reset() + bus335, clock(18, 1, 2, 2, 48, 12, 5, 27), 0x45, 0xC5, 0x145, true, false,
       418, {2481, 1654, 827}, 37125000,
       Pairs{{0x3018, 4}} + word(0x302C, 48) + word(0x302E, 1008) + word(0x3056, 420) +
           word(0x3074, 176) + word(0x3076, 840) + word(0x30D8, 1224) +
           Pairs{{0x30C6, 0}, {0x30C7, 0}, {0x30CE, 0}, {0x30CF, 0}}}));
  // On board 306 resolution number 32 changes nothing.
  rows.push_back(imx335_row(
      {"IMX335 board 306 resolution 32", 40, 306, fmt::gr8, 2592, 1944, 0, 0, 32,
       gpio_reset({23, 71}) + bus335, clock(1, 8, 128, 0, 0, 0, 0, 0), 0x44, 0xC4, 0x144, false,
       true, 550, {13500, 9000, 4500}, 18562500, kImx335FullWindow}));
  // Resolution number 32 on board 9: the fast clock and the start bits.
  rows.push_back(imx335_row({"IMX335 board 9 fast readout", 40, 9, fmt::gr8, 2592, 1944, 0, 0,
                             32, gpio_reset({23}) + bus335, clock(1, 3, 48, 0, 0, 0, 0, 0), 0x44,
                             0x10C4, 0x144, false, true, 550, {13500, 9000, 4500}, 49500000, kImx335FullWindow}));
  // 1280 x 720: 1296 columns, height 1480, end 1864; 12-bit output takes HMAX 1200.
  rows.push_back(imx335_row(
      {"IMX335 board 9 12-bit", 40, 9, fmt::gr12, 1280, 720, 0, 0, 255,
       gpio_reset({23}) + bus335, clock(1, 8, 128, 0, 0, 0, 0, 0), 0x64, 0xE4, 0x164, false, true,
       1200, {4998, 3332, 1666}, 18562500,
       Pairs{{0x3018, 4}} + word(0x302C, 48) + word(0x302E, 1296) + word(0x3056, 740) +
           word(0x3074, 176) + word(0x3076, 1480) + word(0x30D8, 1864) +
           Pairs{{0x30C6, 0}, {0x30C7, 0}, {0x30CE, 0}, {0x30CF, 0}}}));
  return rows;
}


// ---------------------------------------------------------------------------------------
// IMX294

// The readout lists, A (8-bit output) and B (16-bit), between holds of 0x302B.
Calls imx294_readout(bool wide) {
  // Only these eight values depend on the output width; the addresses and their order are the same
  // in both lists.
  const uint16_t v3005 = wide ? 0x0B : 0x06, v3068 = wide ? 0x44 : 0x1A;
  const uint16_t a = wide ? 0x0A : 0x0C, b = wide ? 0x09 : 0x0A, c = wide ? 0x07 : 0x08,
                 d = wide ? 0x51 : 0x72, e = wide ? 0xFB : 0x40, f = wide ? 0x0B : 0x0A;
  return regs({{0x302B, 1},    {0x3004, 0x00}, {0x3005, v3005}, {0x3006, 0x00}, {0x3007, 0xA0},
               {0x3030, 0x77}, {0x3068, v3068}, {0x3069, 0x00}, {0x3080, 0x00}, {0x3081, 0x01},
               {0x30A8, 0x02}, {0x357F, a},     {0x3580, b},     {0x3581, c},     {0x3583, d},
               {0x3846, 0x00}, {0x3847, 0x00}, {0x384A, 0x00}, {0x384B, 0x00}, {0x3E7E, 0x00},
               {0x3E7F, 0x08}, {0x3ED0, 0x80}, {0x3ED1, 0x10}, {0x302B, 0},    {0x302B, 1},
               {0x3084, e},    {0x3085, f},    {0x3086, e},    {0x3087, f},    {0x302B, 0}});
}

// The shutter start and the exposure-dependent settings of exposures up to 1000 s.
Calls imx294_shutter(uint32_t shs) {
  // Low byte first, then the rest: 1442 is 0x05A2, so 0xA2 and 0x05. The other values do not
  // depend on shs, and shs has to stay below 65536 for its high part to fit a byte.
  return regs({{0x302B, 1}, {0x302C, uint16_t(shs & 0xFF)}, {0x302D, uint16_t(shs >> 8)},
               {0x332C, 0xFF}, {0x332D, 0x00}, {0x334A, 0xFF}, {0x334B, 0x00}, {0x35B6, 0xFF},
               {0x35B7, 0x00}, {0x35B8, 0xFA}, {0x35B9, 0x00}, {0x36BC, 0xFF}, {0x36BD, 0x00},
               {0x302B, 0}});
}

// The frame and line length the USB board's FPGA takes in its registers.
Calls imx294_usb_frame(uint32_t frame, uint32_t hmax) {
  // Frame 1446 and HMAX 874 give 0x5A5 in register 35, 0x357 in 36 and 0x0 in 37, the frame's
  // upper half. The arithmetic is unsigned, so the frame must be at least 1 and HMAX at least 19,
  // or the text would hold a wrapped value.
  char a[48], b[48], c[48];
  std::snprintf(a, sizeof a, "WriteFpgaReg(35,0x%X)", (frame - 1) & 0xFFFF);
  std::snprintf(b, sizeof b, "WriteFpgaReg(36,0x%X)", hmax - 19);
  std::snprintf(c, sizeof c, "WriteFpgaReg(37,0x%X)", (frame - 1) >> 16);
  return {a, b, c};
}

struct Imx294_Case {
  std::string name;
  int board;
  uint32_t format;
  int width, height, x, y;
  Calls init;
  // Combined with the width code and 0x40 at set-up, 0xC0 at start or 0x140 at stop; 3 with 16-bit
  // output gives 0x73, 0xF3 and 0x173.
  unsigned low_bits;
  Calls frame_timing;  // the FPGA's frame of VMAX lines
  uint32_t shs;        // of the 4 lines the mode sets
  Pairs window, heights;
  int hmax, vmax;
  double clock_hz;
};

Driver_Row imx294_row(const Imx294_Case& c) {
  Driver_Row row;
  row.name = c.name;
  row.type = 39;
  row.board = c.board;
  row.param = mode_param(c.width, c.height, c.format);
  row.param.resolution.hOffset = c.x;
  row.param.resolution.vOffset = c.y;
  row.init = c.init;
  // Besides the control word, this also picks the readout list, so the two cannot disagree about
  // the sample width.
  const unsigned width_code = c.format == fmt::gr16 ? 0x30 : 0;
  // Gain and exposure go in before the window, and the frame timing is expected twice: once just
  // ahead of the shutter list and once more after the closing list and its pause, before the frame
  // set-up. The gain, shutter, window and height writes each have a hold of 0x302B of their own.
  row.set_mode =
      c.init + Calls{sleep(10), control(c.low_bits | width_code | 0x40), trigger_config(0, 0, 1, 0)} +
      regs({{0x3033, 0x10}, {0x303C, 0x02}}) + Calls{sleep(20)} +
      regs({{0x3111, 0x00}, {0x31E8, 0xF0}, {0x31E9, 0x00}, {0x3122, 0x02}, {0x3129, 0x90},
            {0x312A, 0x02}, {0x311F, 0x00}, {0x3123, 0x01}, {0x3124, 0x00}, {0x3125, 0x01},
            {0x3127, 0x02}, {0x312D, 0x02}, {0x3AC4, 0x01}}) +
      // The start-up list's quoted rows only.
      regs({{0x3000, 0x12}, {0x310B, 0x00}, {0x3134, 0x77}, {0x3135, 0x00}}) +
      Calls{sleep(150)} + regs({{0x302B, 1}, {0x3042, 8}, {0x302B, 0}}) +
      imx294_readout(width_code == 0x30) +
      // Gain 1000 (1 dB: code 222) and 4 lines.
      regs({{0x302B, 1}, {0x3092, 1}, {0x300A, 222}, {0x300B, 0}, {0x3012, 0}, {0x302B, 0}}) +
      c.frame_timing + imx294_shutter(c.shs) +
      regs(Pairs{{0x302B, 1}, {0x3035, 1}, {0x30DD, 1}} + c.window + Pairs{{0x302B, 0}}) +
      regs(Pairs{{0x302B, 1}} + c.heights + Pairs{{0x302B, 0}}) +
      regs({{0x3000, 0x01}, {0x3033, 0x10}, {0x303C, 0x02}, {0x3000, 0x12}, {0x310B, 0x00},
            {0xFFFF, 20}, {0x3000, 0x02}, {0x35E5, 0x9A}, {0x3000, 0x00}, {0xFFFF, 15},
            {0x3033, 0x10}}) +
      Calls{sleep(150)} + c.frame_timing +
      frame_setup(49, 0, c.width, c.height, c.width, c.height, c.format);
  row.gain_after_mode = 1000;
  // The level changes nothing in these rows: no register writes, and one HMAX and VMAX for all
  // three.
  for (auto& speed : row.speeds) speed = timing({}, c.hmax, c.vmax, c.clock_hz);
  row.start = {control(c.low_bits | width_code | 0xC0)};
  row.stop = {control(c.low_bits | width_code | 0x140), "SetClockEnable(0)"};
  row.soft = {"SoftTriggerPulse()"};
  row.triggers = trigger_rows({"SetTriggerTiming(10,50000)"}, {"SetTriggerTiming(10,50000)"});
  return row;
}

// The register values follow from size and offset. 0x3130 and 0x3132 are the height plus 62 and
// plus 46, so 1000 lines give 1062 and 1046. Row start 200 is stored as 200 / 4 = 50, and the 455
// in 0x30DE equals (2822 - 1000) / 4 rounded down, which is 0 for the full height.
std::vector<Driver_Row> imx294_rows() {
  std::vector<Driver_Row> rows;
  // The full frame: VMAX 2822 / 2 + 35 = 1446, HMAX 874; 4 lines leave SHS 1442.
  rows.push_back(imx294_row(
      {"IMX294 board 107 8-bit", 107, fmt::gr8, 4144, 2822, 0, 0, gpio_reset({45}) + bus(0x34, 0x12),
       0, imx294_usb_frame(1446, 874), 1442,
       // Column start 48, end 48 + 4144 + 8; row start 0; no margin.
       word(0x3036, 48) + word(0x3038, 4200) + Pairs{{0x30E0, 0}, {0x30E1, 0}} + word(0x30DE, 0),
       word(0x3130, 2884) + word(0x3132, 2868), 874, 1446, 24000000}));
  // 2000 x 1000 at (101, 200): start (100, 200), column 148 -> 144, end 144 + 2000 + 16;
  // VMAX 535, HMAX 1022, the frame on the GigE FPGA.
  rows.push_back(imx294_row(
      {"IMX294 board 201 16-bit window", 201, fmt::gr16, 2000, 1000, 101, 200,
       fpga_reset() + bus(0x34, 0x12), 3, {line_timing(535, 1022, 18)}, 531,
       word(0x3036, 144) + word(0x3038, 2160) + Pairs{{0x30E0, 50}, {0x30E1, 0}} +
           word(0x30DE, 455),
       word(0x3130, 1062) + word(0x3132, 1046), 1022, 535, 21600000}));
  return rows;
}

// ---------------------------------------------------------------------------------------
// IMX225

struct Imx225_Case {
  std::string name;
  int board;
  uint32_t format;
  int width, height, x, y, number;
  Calls init, clock;
  unsigned setup_word, start_word, stop_word;
  // Written in this order, and the order counts: on board 201 the AD list sets 0x3005 to 1 and the
  // readout list then sets it to 0.
  Calls inputs, ad, readout;
  uint16_t crop_x, crop_y;
  uint16_t code_level2;  // the frame-rate code of level 2
  Pairs window;
  // SHS is VMAX - 2000 - 1. When 2000 lines do not fit, 0x3018 to 0x301A are written first with a
  // VMAX of 2003 (0x7D3), leaving SHS 2; the 2640-line frame is kept, with SHS 639 (0x27F).
  Calls shutter;  // of the 2000 lines the mode sets
  // HMAX comes first here, but timing_list takes VMAX first, so imx225_row passes second before
  // first.
  std::array<std::pair<int, int>, 3> hv;  // HMAX, VMAX of the levels
  std::array<uint16_t, 3> codes;
  double clock_hz;
};

Driver_Row imx225_row(const Imx225_Case& c) {
  Driver_Row row;
  row.name = c.name;
  row.type = 51;
  row.board = c.board;
  row.param = mode_param(c.width, c.height, c.format, 2, c.number);
  row.param.resolution.hOffset = c.x;
  row.param.resolution.vOffset = c.y;
  row.init = c.init;
  // Shared by set_mode and the speed rows, so the level 2 writes at set-up and at a speed change
  // are the same list.
  const auto speed_writes = [&](int level) {
    return one(0x3009, c.codes[level]) + timing_list(0x3018, uint32_t(c.hv[level].second), 0x301B,
                                                     uint32_t(c.hv[level].first));
  };
  // The timing goes in before the exposure, because the shutter list may then lengthen the frame
  // that speed_writes(2) has set, from 1100 to 2003 lines. The gain writes repeat the frame-rate
  // code of level 2 in 0x3009.
  row.set_mode =
      c.init + c.clock + Calls{sleep(20), control(c.setup_word), trigger_config(0, 0, 1, 0)} +
      // The start-up list's quoted rows only.
      regs({{0x3000, 0x01}, {0x3001, 0x00}, {0xFFFF, 10}, {0x300F, 0x00}, {0x3012, 0x2C},
            {0x3013, 0x01}, {0x3016, 0x09}, {0x329A, 0x12}, {0x329B, 0xF1}, {0x329C, 0x0C}}) +
      c.inputs + c.ad + c.readout + regs({{0x300A, 0}, {0x300B, 0}}) + speed_writes(2) +
      regs(c.window) + Calls{sleep(10)} +
      frame_setup(c.crop_x, c.crop_y, c.width, c.height, c.width, c.height, c.format) +
      // Gain 1000 (1 dB: code 10) and 2000 lines; no closing list.
      one(0x3014, 10) + one(0x3015, 0) + one(0x3009, c.codes[2]) + c.shutter;
  row.gain_after_mode = 1000;
  for (int level = 0; level < 3; ++level)
    row.speeds[level] = timing(speed_writes(level), c.hv[level].first, c.hv[level].second, c.clock_hz);
  row.start = Calls{control(c.start_word)} + regs({{0x3000, 0}, {0xFFFF, 20}, {0x3002, 0}});
  // Unlike in the rows of the other two sensors, stopping leaves the clock alone: no
  // SetClockEnable call is expected.
  row.stop = Calls{control(c.stop_word), sleep(10)} + regs({{0x3000, 1}, {0xFFFF, 20}, {0x3002, 1}});
  row.soft = {"SoftTriggerPulse()"};
  row.triggers = trigger_rows({"SetTriggerTiming(10,50000)"}, {"SetTriggerTiming(10,50000)"});
  return row;
}

// The input and AD lists are chosen separately: board 8 pairs the 8-bit input list with the 12-bit
// AD list. Window values are split low byte first, so 1284 columns (0x504) are 0x04 and 0x05, and
// 304 lines (0x130) are 0x30 and 0x01.
std::vector<Driver_Row> imx225_rows() {
  const Calls inputs8 = regs({{0x305C, 0x20}, {0x305D, 0x10}, {0x305E, 0x20}, {0x305F, 0x10}});
  const Calls inputs16 = regs({{0x305C, 0x10}, {0x305D, 0x10}, {0x305E, 0x10}, {0x305F, 0x10}});
  const Calls ad10 = regs({{0x3044, 0xE0}, {0x3005, 0x00}});
  const Calls ad12 = regs({{0x3044, 0xE1}, {0x3005, 0x01}});
  std::vector<Driver_Row> rows;
  // The full frame at (0, 0): window start (24, 8), 960 lines, 1284 columns; 2000 lines
  // lengthen the 1100-line frame to 2003.
  rows.push_back(imx225_row(
      {"IMX225 board 100 8-bit", 100, fmt::gr8, 1280, 960, 0, 0, 255,
       gpio_reset({28}) + bus(0x34, 0x12), {clock(27, 1, 1, 1, 10, 13, 13, 6)}, 0x41, 0xC1, 0x141,
       inputs8, ad10, regs({{0x3006, 0x00}, {0x3007, 0x40}}), 5, 17, 0,
       {{0x3036, 0x10}, {0x3038, 8}, {0x3039, 0}, {0x303A, 0xC0}, {0x303B, 3}, {0x303C, 24},
        {0x303D, 0}, {0x303E, 0x04}, {0x303F, 5}},
       regs({{0x3018, 0xD3}, {0x3019, 0x07}, {0x301A, 0}, {0x3020, 2}, {0x3021, 0}, {0x3022, 0}}),
       {{{4500, 1100}, {2250, 1100}, {1125, 1100}}}, {2, 1, 0}, 148500000}));
  // Resolution number 1, 16-bit output (the clock halved, VMAX doubled), a window at (13, 0):
  // start (12, 0), column 36, 304 lines at the least, 644 columns; 2000 lines fit 2640.
  rows.push_back(imx225_row(
      {"IMX225 board 201 16-bit", 201, fmt::gr16, 640, 240, 13, 0, 1, fpga_reset() + bus(0x34, 0x12),
       {clock(18, 1, 1, 1, 48, 12, 5, 27)}, 0x74, 0xF4, 0x174, inputs16, ad12,
       regs({{0x3005, 0x00}, {0x3006, 0x22}, {0x3007, 0x00}}), 9, 13, 0,
       {{0x3036, 0x10}, {0x3038, 8}, {0x3039, 0}, {0x303A, 0x30}, {0x303B, 1}, {0x303C, 36},
        {0x303D, 0}, {0x303E, 0x84}, {0x303F, 2}},
       regs({{0x3020, 0x7F}, {0x3021, 0x02}, {0x3022, 0}}),
       {{{4500, 2200}, {2250, 2200}, {1125, 2640}}}, {2, 1, 0}, 74250000}));
  // Resolution number 4 on board 8 (96 MHz, no clock set-up): VMAX 750 and HMAX 4500 scaled.
  rows.push_back(imx225_row(
      {"IMX225 board 8 8-bit", 8, fmt::gr8, 1280, 720, 0, 0, 4, gpio_reset({23}) + bus(0x34, 0x12),
       {}, 0x44, 0xC4, 0x144, inputs8, ad12, regs({{0x3006, 0x00}, {0x3007, 0x10}}), 17, 11, 1,
       {{0x3036, 0x10}, {0x3038, 8}, {0x3039, 0}, {0x303A, 0xD0}, {0x303B, 2}, {0x303C, 24},
        {0x303D, 0}, {0x303E, 0x04}, {0x303F, 5}},
       regs({{0x3018, 0xD3}, {0x3019, 0x07}, {0x301A, 0}, {0x3020, 2}, {0x3021, 0}, {0x3022, 0}}),
       {{{4500, 2250}, {4500, 1500}, {2250, 750}}}, {2, 2, 1}, 96000000}));
  return rows;
}

}  // namespace

std::vector<Driver_Row> imx335_294_225_rows() {
  std::vector<Driver_Row> rows = imx335_rows();
  for (auto part : {imx294_rows, imx225_rows}) {
    auto more = part();
    rows.insert(rows.end(), more.begin(), more.end());
  }
  return rows;
}
