// The table rows of the onsemi sensor drivers.

#include "Driver_Rows.h"

using namespace vnt;

namespace {

// Gives the text of one pin write, decimal and without spaces: gpio(66, 1) becomes SetGpio(66,1).
// The rows are lists of such texts, so a change of spelling here changes the expectation of each
// row that uses the pin.
std::string gpio(int pin, int level) {
  return "SetGpio(" + std::to_string(pin) + "," + std::to_string(level) + ")";
}
// The second argument is fixed at 0. In the sequences below this call stands before the first
// level written to the same pin.
std::string gpio_dir(int pin) { return "SetGpioDirection(" + std::to_string(pin) + ",0)"; }

// The power-up sequence of the onsemi cameras' boards.
Calls onsemi_power_up(int board) {
  // A board without a case gets an empty list. Callers that need a sequence for such a board pass
  // the number of another one: 106 goes in as 100, 9 and 7 as 1, and 303 as 300 for the OV7725.
  // Some callers also edit the result, so the last entry of a list matters as much as its order.
  switch (board) {
    // The MT9V024 and MT9M001 rows remove the closing pause with pop_back. A new entry after it
    // would be removed in its place.
    case 0:
      return {gpio_dir(66), gpio_dir(65), gpio(66, 0), gpio(65, 0), sleep(100), gpio(66, 1),
              sleep(10)};
    case 1: case 2: case 3:
      return {gpio_dir(23), gpio(23, 0), sleep(10), gpio(23, 1), sleep(10)};
    case 100:
      return {gpio_dir(28), gpio(28, 0), sleep(10), gpio(28, 1), sleep(10)};
    // The reset sequence comes whole from the shared helper; only the pause after it belongs to
    // this family.
    case 200: case 201: case 203:
      return fpga_reset() + Calls{sleep(10)};
    // The last entry sets pin 65 low. The MT9P031 row overwrites exactly this entry with a high
    // level for boards 300 to 302, so it has to stay last.
    case 300: case 301: case 302: case 305:
      return {gpio_dir(23), gpio(23, 0), gpio_dir(71), gpio(71, 0), sleep(10), gpio(23, 1),
              gpio(71, 1), sleep(10), gpio_dir(65), gpio(65, 0)};
    default:
      return {};
  }
}

// Writes both numbers as upper-case hex without leading zeros, so address 0x00 appears as 0x0. The
// pause is always part of the result; the MT9J003 and OV7725 rows, which have no pause there,
// spell out the write themselves.
Calls sensor_bus(unsigned address, unsigned format, int pause_ms) {
  char text[48];
  // Two full 32-bit values need 38 characters and the end mark, so 48 bytes hold any input.
  std::snprintf(text, sizeof text, "WriteSensorReg8(0x%X,0x%X)", address, format);
  return {text, sleep(pause_ms)};
}

// The common list of boards with an FPGA. Some sensors depart from it: the AR0130 row adds board
// 9, and the MT9V024, MT9M001 and MT9T001 rows take out board 100. Adding a board here therefore
// changes several drivers' rows at once.
bool fpga_board(int board) {
  for (int b : {1, 2, 3, 100, 200, 201, 203, 300, 301, 302, 305})
    if (b == board) return true;
  return false;
}

// ---------------------------------------------------------------------------------------
// AR0134

struct Ar0134_Case {
  // The cases are filled by position, so the order of the fields is the order of the numbers in
  // the table at the end. Swapping two integer fields would still compile.
  std::string name;
  SensorTypeE type;
  int board;
  uint32_t format;     // asked for
  uint32_t delivered;  // what the board gives
  // The offsets are stored as the caller asks for them, odd values included; the row function does
  // the rounding. The level runs from 0 to 2, with 2 the fastest.
  int width, height, x, y, level;
};

// One clock setting for the AR0134: the pixel clock that results and the two values programmed to
// get it.
struct Pll {
  // The clock at divider 1, which is level 2. Levels 1 and 0 run at a half and a quarter of it.
  double hz;
  int pre, mult;
};
// The three settings agree with hz = 6 MHz * mult / pre: 99 / 8 gives 74.25 MHz, 36 / 4 gives 54
// MHz and 32 / 4 gives 48 MHz. A change to one number needs the matching change to the others, or
// the programmed registers and the expected timing part ways.
Pll ar0134_pll(int board) {
  switch (board) {
    case 100: case 200: case 201: case 203: return {74250000, 8, 99};
    case 1: case 2: case 3: case 300: case 301: case 302: case 305: return {54000000, 4, 36};
    default: return {48000000, 4, 32};
  }
}

// The cases name the same boards as fpga_board. Any other board leaves early with pin 67 set low,
// and gets neither a control word nor a trigger configuration; that pin later carries its soft
// trigger.
Calls ar0134_board_setup(int board, uint16_t data_width) {
  Calls clock_calls;
  switch (board) {
    case 100: clock_calls = {clock(24, 1, 2, 2, 13, 13, 13, 8), sleep(20)}; break;
    case 1: case 2: case 3: clock_calls = {clock(26, 1, 2, 2, 13, 13, 13, 11), sleep(20)}; break;
    case 300: case 301: case 302: case 305:
      clock_calls = {clock(12, 1, 11, 8, 11, 23, 23, 23), sleep(20)};
      break;
    case 200: case 201: case 203: clock_calls = {clock(24, 1, 3, 3, 18, 16, 36, 36), sleep(10)}; break;
    default: return {gpio_dir(67), gpio(67, 0)};
  }
  // The data width is one bit, 0x20, merged into the control word: 0x0C for 8 bits, 0x2C for the
  // wider formats.
  return clock_calls + Calls{control(data_width | 0x0C), trigger_config(0, 0, 1, 0)};
}

// Computes the expected calls of one AR0134 case from the board's rules. The set-up list begins
// with the init list, and the register writes for the speed come from one lambda that serves both
// the mode and the three speed entries, so these cannot drift apart.
Driver_Row ar0134_row(const Ar0134_Case& c) {
  Driver_Row row;
  row.name = c.name;
  row.type = c.type;
  row.board = c.board;
  // The request carries the format asked for, while the data width and the frame set-up below use
  // the delivered one. They differ where a board falls back to 8 bits.
  row.param = mode_param(c.width, c.height, c.format, c.level);
  row.param.resolution.hOffset = c.x;
  row.param.resolution.vOffset = c.y;
  const bool fpga = fpga_board(c.board);
  // Bits 16 to 23 of the format code are taken as the pixel size. Any value other than 8 selects
  // the wide setting 0x20.
  const uint16_t data_width = ((c.delivered >> 16) & 0xFF) == 8 ? 0 : 0x20;
  row.init = onsemi_power_up(c.board) + sensor_bus(0x20, 0x22, 10);

  // The window: even start, rows two below it, blanking 10 and 10 on FPGA boards (400 and 10
  // on plain ones), a line of at least 1430 clocks, 12 rows more per frame.
  const int x = c.x & ~1, y = c.y & ~1;
  // For the window at (5, 7) of 640 x 480, the first column is 4 and the first row 8. The end
  // registers hold the last pixel inside the window, so they become 643 and 487.
  const int col = x, row_start = y + 2;
  // With 1280 columns an FPGA board reaches only 1290 and is raised to 1430, while a plain board
  // has 1680.
  const int line = std::max(c.width + (fpga ? 10 : 400), 1430);
  // 960 rows give a frame of 982 lines.
  const int frame = c.height + 10 + 12;
  const Pll pll = ar0134_pll(c.board);
  // The clock and the divider belong together: level 0 writes 4, level 1 writes 2, any other level
  // 1. The lambda reads pll by reference, so pll has to be set before it.
  const auto speed_writes = [&](int level) {
    const int divider = level == 0 ? 4 : level == 1 ? 2 : 1;
    return regs({{0x301A, 0xD8}, {0x31D0, 1}, {0x302C, uint16_t(divider)}, {0x302A, 8},
                 {0x302E, uint16_t(pll.pre)}, {0x3030, uint16_t(pll.mult)}, {0x30B0, 0x80},
                 {0x301A, 0xD8}});
  };
  // Every FPGA board sets up its frame; board 303 is outside the frame set-up's boards.
  const bool frame_board = c.board != 0 && c.board != 303;
  // The order is part of the expectation: power-up and bus, board clock and control word, sensor
  // reset, window, frame set-up on the boards that have one, then speed and first exposure.
  row.set_mode =
      row.init + ar0134_board_setup(c.board, data_width) +
      regs({{0x301A, 1}, {0xFFFF, 10}, {0x301A, 0xD8}}) + Calls{sleep(10)} +
      // No sequencer: its program is not known whole.
      regs({{0x3058, 32}, {0x305A, 32}, {0x300C, uint16_t(line)}, {0x300A, uint16_t(frame)},
            {0x3004, uint16_t(col)}, {0x3002, uint16_t(row_start)},
            {0x3008, uint16_t(col + c.width - 1)}, {0x3006, uint16_t(row_start + c.height - 1)},
            {0x30A2, 1}, {0x30A6, 1}, {0x3040, 0}}) +
      (frame_board ? frame_setup(0, 0, c.width, c.height, c.width, c.height, c.delivered)
                   : Calls{}) +
      regs({{0x3032, 0x20}, {0x3064, 0x1802}, {0x3028, 0}, {0x3046, 0x100}}) +
      speed_writes(c.level) + regs({{0x3012, 100}, {0x305E, 32}});
  row.gain_after_mode = 1000;
  for (int level = 0; level < 3; ++level) {
    const int divider = level == 0 ? 4 : level == 1 ? 2 : 1;
    // The same line and frame lengths hold for each level; only the clock changes. On board 0 a
    // line of 1680 clocks takes 35 us at level 2 (48 MHz) and 140 us at level 0 (12 MHz).
    row.speeds[level] = timing(speed_writes(level), line, frame, pll.hz / divider);
  }
  if (fpga) {
    // Against the set-up word, the start word adds 0x80; the stop word has 0x100 in its place. For
    // wide data the three words are 0x2C, 0xAC and 0x12C.
    row.start = {control(data_width | 0x8C)};
    // The sensor is stopped first, then the control word changes, and the clock goes off last.
    row.stop = one(0x301A, 0x58) + Calls{control(data_width | 0x10C), "SetClockEnable(0)"};
    row.soft = {"SoftTriggerPulse()"};
  } else {
    // A plain board has no control word to change, so row.start is left as it was created and the
    // stop is the sensor write alone.
    row.stop = one(0x301A, 0x58);
    // The pulse uses pin 67, which the board set-up left low, and holds it high for 1 ms.
    row.soft = {gpio(67, 1), sleep(1), gpio(67, 0)};
  }
  // Bit 10 of register 0x30B0 follows the trigger; external mode writes its two registers
  // one by one.
  const Calls sensor_free = regs({{0x30B0, 0x80}, {0x301A, 0x1D94}});
  // Besides bit 10 in 0x30B0, the triggered modes clear bit 2 of the other register: 0x1D94
  // becomes 0x1D90.
  const Calls sensor_soft = regs({{0x30B0, 0x480}, {0x301A, 0x1D90}});
  const Calls sensor_external = one(0x30B0, 0x480) + one(0x301A, 0x1D90);
  const Calls timing_calls = {"SetTriggerTiming(2000,50000)"};
  // The three entries stand for free running, soft trigger and external trigger, in that order,
  // the same order as row.triggers.
  const auto fpga_part = trigger_rows(timing_calls, timing_calls);
  // On an FPGA board the trigger unit is set before the sensor is told its mode; a plain board has
  // the sensor part only.
  row.triggers = {(fpga ? fpga_part[0] : Calls{}) + sensor_free,
                  (fpga ? fpga_part[1] : Calls{}) + sensor_soft,
                  (fpga ? fpga_part[2] : Calls{}) + sensor_external};
  return row;
}

// ---------------------------------------------------------------------------------------
// AR0144: four heads side by side on board 201

struct Ar0144_Case {
  // Type and board are not fields, since the row function fixes them at 52 and 201. There is no
  // delivered format either: the one format serves both the request and the board. Width and
  // height are those of one head.
  std::string name;
  uint32_t format;
  int width, height, x, y, level;
};

// Builds the AR0144 expectation as the AR0134 one, but for a single board and four heads. The
// sensor registers describe one head's window, while the frame set-up describes the image the four
// make together.
Driver_Row ar0144_row(const Ar0144_Case& c) {
  Driver_Row row;
  row.name = c.name;
  row.type = 52;
  row.board = 201;
  row.param = mode_param(c.width, c.height, c.format, c.level);
  row.param.resolution.hOffset = c.x;
  row.param.resolution.vOffset = c.y;
  const uint16_t data_width = ((c.format >> 16) & 0xFF) == 8 ? 0 : 0x20;
  row.init = fpga_reset() + Calls{sleep(10)} + sensor_bus(0x20, 0x22, 20);
  // The column gets an offset of 4 after rounding and the row gets none: a window at (5, 3) starts
  // at column 8 and row 2.
  const int col = (c.x & ~1) + 4, row_start = c.y & ~1;
  // A width of 1280 gives 1488 clocks, above the minimum; 640 gives 848 and is raised to 1430. The
  // frame is the height plus 27, so 800 rows make 827 lines.
  const int line = std::max(c.width + 208, 1430), frame = c.height + 27;
  // Four heads: the PLL of several sensors.
  const auto speed_writes = [&](int level) {
    // The divider goes to two registers, 0x302C and 0x3038. Both have to change together.
    const uint16_t divider = level == 0 ? 4 : level == 1 ? 2 : 1;
    return regs({{0x302C, divider}, {0x302A, 6}, {0x302E, 8}, {0x3030, 30}, {0x3036, 12},
                 {0x3038, divider}});
  };
  // The frame set-up comes last here and takes four times the window's width: heads of 1280
  // columns make a total of 5120, with 1280 passed as the width of one.
  row.set_mode =
      row.init + Calls{clock(18, 1, 2, 2, 24, 12, 4, 27), sleep(20), control(data_width | 4),
                       trigger_config(0, 0, 1, 0)} +
      regs({{0x301A, 0x59}, {0xFFFF, 1}, {0x301A, 0x58}}) + Calls{sleep(10)} +
      regs({{0x3F4C, 0x3F}, {0x3F4E, 0x18}, {0x3F50, 0x17DF}}) + one(0x31AE, 0x0202) +
      one(0x31AC, 0x0C0C) + one(0x3354, 0x2C) + speed_writes(c.level) +
      regs({{0x30B0, 0x28}, {0x31B0, 0x5A}, {0x31B2, 0x2E}, {0x31B4, 0x2633}, {0x31B6, 0x210E},
            {0x31B8, 0x20C7}, {0x31BA, 0x0105}, {0x31BC, 0x0004}}) +
      // The sensor window of one head.
      regs({{0x300C, uint16_t(line)}, {0x300A, uint16_t(frame)}, {0x3004, uint16_t(col)},
            {0x3002, uint16_t(row_start)}, {0x3008, uint16_t(col + c.width - 1)},
            {0x3006, uint16_t(row_start + c.height - 1)}, {0x306E, 0x9010}, {0x30A2, 1},
            {0x30A6, 1}, {0x3082, 3}, {0x3040, 0}, {0x31D0, 0}, {0x311C, 0x033B}}) +
      // The frame of four heads.
      frame_setup(0, 0, 4 * c.width, c.height, c.width, c.height, c.format);
  row.gain_after_mode = 1000;
  for (int level = 0; level < 3; ++level) {
    const int divider = level == 0 ? 4 : level == 1 ? 2 : 1;
    // The base clock is that of level 2. A line of 1488 clocks then takes about 88.2 us, and four
    // times as long at level 0.
    row.speeds[level] = timing(speed_writes(level), line, frame, 16875000.0 / divider);
  }
  // The set-up word is 4; the start adds 0xC0 and the stop has 0x140 instead. The 0x20 of wide
  // data is kept in all three.
  row.start = {control(data_width | 0xC4)};
  row.stop = one(0x301A, 0x58) + Calls{control(data_width | 0x144), "SetClockEnable(0)"};
  row.soft = {"SoftTriggerPulse()"};
  // The two lists passed here differ in their first number, 1 and 2000, unlike the AR0134 row,
  // which passes one list twice.
  const auto fpga_part =
      trigger_rows({"SetTriggerTiming(1,50000)"}, {"SetTriggerTiming(2000,50000)"});
  // Only free running sets bit 2 of register 0x301A (0x5C); both triggered modes leave the value
  // at 0x58, which is also the stop value.
  row.triggers = {fpga_part[0] + one(0x301A, 0x5C), fpga_part[1] + one(0x301A, 0x58),
                  fpga_part[2] + one(0x301A, 0x58)};
  return row;
}

// ---------------------------------------------------------------------------------------
// AR0234

struct Ar0234_Case {
  std::string name;
  SensorTypeE type;
  int board;
  uint32_t format;
  int width, height, x, y, level;
  // Only board 106 evaluates the mask, and then just its low four bits. It is handed over in the
  // request for each board, and -1 stands in the cases whose board does not use it.
  int mask;  // the caller's sensor mask
};

// Builds the AR0234 expectation. Unlike the rows above, the level leaves the clock alone and
// stretches the frame: the register list for the speed is the same at all levels, and the frame
// length is multiplied by 4, 2 or 1.
Driver_Row ar0234_row(const Ar0234_Case& c) {
  Driver_Row row;
  row.name = c.name;
  row.type = c.type;
  row.board = c.board;
  row.param = mode_param(c.width, c.height, c.format, c.level);
  row.param.resolution.hOffset = c.x;
  row.param.resolution.vOffset = c.y;
  row.param.streamValue = c.mask;
  // Board 305 is the one exception to the MIPI wiring. This flag selects its clock, its control
  // words, its extra registers and its timing.
  const bool mipi = c.board != 305;
  const uint16_t data_width = ((c.format >> 16) & 0xFF) == 8 ? 0 : 0x20;
  const Calls power_up = c.board == 201 ? onsemi_power_up(201)
                         : c.board == 305 ? onsemi_power_up(305)
                                          : onsemi_power_up(100);  // pin 28 on 100 and 106
  row.init = power_up + sensor_bus(0x20, 0x22, 10);
  // Each set bit is one head: 0x35 keeps 0x5 after the mask and counts 2, 0x4 counts 1. A mask
  // without any of the low bits would make the frame's width 0, so a case for board 106 needs at
  // least one.
  const int heads = c.board == 106 ? __builtin_popcount(c.mask & 0x0F) : 1;
  // Both offsets are rounded down first and then moved by 8: (5, 3) starts at column 12 and row
  // 10.
  const int col = (c.x & ~1) + 8, row_start = (c.y & ~1) + 8;
  // The base frame is the length at level 2. For 1080 rows it is 1102 lines, and level 1 doubles
  // it to 2204.
  const int line = c.width + 528, base_frame = c.height + 22;
  // Inside this function the name hides the Pll of the AR0134. This one keeps whole register
  // lists, one for the clock and one for the MIPI timing, because their values change with the
  // number of heads.
  struct Pll {
    double hz;
    Pairs pll;
    Pairs mipi;
  };
  const Pairs one_head_mipi = {{0x31B0, 0x69}, {0x31B2, 0x4E}, {0x31B4, 0x4207}, {0x31B6, 0x21D2},
                               {0x31B8, 0x704A}, {0x31BA, 0x0289}, {0x31BC, 0x8B87}};
  // The arguments follow the order of the register writes, not the order of the addresses: first
  // 0x3030, then 0x302E, 0x302C, 0x302A, 0x3038 and 0x3036.
  const auto pll6 = [](uint16_t m, uint16_t pre, uint16_t a, uint16_t b, uint16_t d, uint16_t e) {
    return Pairs{{0x3030, m}, {0x302E, pre}, {0x302C, a}, {0x302A, b}, {0x3038, d}, {0x3036, e}};
  };
  // Board 201 is decided first, then board 305 by data width, then the rest by the number of
  // heads. The clocks agree with the register values: on the MIPI boards hz = 5.4 MHz * m / (pre *
  // a), so 232 / (9 * 2) gives 69.6 MHz and 100 / (6 * 4) gives 22.5 MHz; on board 305 hz = 4.8
  // MHz * m / pre, so 18 / 3 gives 28.8 MHz.
  const Pll pll = c.board == 201   ? Pll{41400000, pll6(138, 9, 2, 5, 2, 10), one_head_mipi}
                  : !mipi          ? (data_width == 0x20 ? Pll{28800000, pll6(18, 3, 1, 5, 1, 10), {}}
                                                         : Pll{60800000, pll6(38, 3, 1, 5, 1, 10), {}})
                  : heads <= 1     ? Pll{69600000, pll6(232, 9, 2, 5, 2, 10), one_head_mipi}
                                   : Pll{22500000, pll6(100, 6, 4, 5, 4, 10),
                                         {{0x31B0, 0x2F}, {0x31B2, 0x2C}, {0x31B4, 0x1144},
                                          {0x31B6, 0xC7}, {0x31B8, 0x3047}, {0x31BA, 0x0103},
                                          {0x31BC, 0x8583}}};
  // The list does not depend on the level. It is used once in the mode and then for each speed
  // entry.
  const Calls speed_list =
      mipi ? regs(Pairs{{0x31AE, 0x0204}} + pll.pll + pll.mipi + Pairs{{0x31D0, 0}})
           : regs(pll.pll + Pairs{{0x30B0, 0x28}, {0x31AE, 0x0200}, {0x31D0, 0}});
  // The timing counts a line of at least 2448 clocks, a quarter of it on the MIPI boards.
  const double timing_hz = mipi ? 4 * pll.hz : pll.hz;
  // A window of 1920 columns reaches 2448 exactly, so narrower windows do not make a line shorter.
  const int timing_line = std::max(line, 2448);
  const auto factor = [](int level) { return level == 0 ? 4 : level == 1 ? 2 : 1; };
  const double line_ns = timing_line * 1e9 / timing_hz;
  // The first exposure is 10 ms, turned into lines and rounded to the nearest by adding 0.5 before
  // the cast. At 69.6 MHz a line lasts 8793 ns, so 10,000,000 ns make 1137.25 lines and the
  // register gets 1137.
  const uint16_t start_lines = uint16_t(10000.0 * 1000 / line_ns + 0.5);
  Calls board_setup;
  if (c.board == 201) board_setup = {clock(18, 1, 1, 1, 24, 12, 4, 27), sleep(10)};
  else if (mipi) board_setup = {clock(27, 1, 1, 1, 8, 26, 13, 6), sleep(20)};
  else board_setup = {clock(12, 1, 11, 7, 23, 23, 23, 23), sleep(10)};
  // Bit 0x40 is set on the MIPI boards only. The start word adds 0x80 to each: 0x45 becomes 0xC5
  // and 0x0D becomes 0x8D.
  board_setup.push_back(control(data_width | (mipi ? 0x45 : 0x0D)));
  board_setup.push_back(trigger_config(0, 0, 1, 0));
  if (c.board == 106) {
    char select[48];
    // Only the four head bits reach the FPGA: the mask 0x35 is written as 0x5.
    std::snprintf(select, sizeof select, "WriteFpgaReg(40,0x%X)", c.mask & 0x0F);
    board_setup.push_back(select);
  }
  // Register 0x3012 is written twice: 732 along with the window, and the computed number of lines
  // at the very end, which is the value that stays. The frame set-up takes the width of all heads
  // together, so two heads of 1920 columns give 3840.
  row.set_mode =
      row.init + board_setup +
      regs({{0x301A, 0xD9}, {0xFFFF, 100}, {0x3F4C, 0x121F}, {0x3F4E, 0x121F}, {0x3F50, 0x0B81},
            {0x31E0, 3}, {0x31E0, 3}, {0x31AC, 0x0A0A}}) +
      one(0x30B0, c.type == 19 ? 0xA8 : 0x28) + Calls{sleep(20)} +
      (mipi ? Calls{} : regs({{0x3088, 0x81C6}, {0x3086, 0x3D02}, {0x3028, 0}})) + speed_list +
      regs({{0x3002, uint16_t(row_start)}, {0x3004, uint16_t(col)},
            {0x3006, uint16_t(row_start + c.height - 1)}, {0x3008, uint16_t(col + c.width - 1)},
            {0x3064, 0x1802}, {0x30A2, 1}, {0x30A6, 1},
            {0x300A, uint16_t(base_frame * factor(c.level))}, {0x300C, 612}, {0x3012, 732}}) +
      (mipi ? one(0x3786, 6) : Calls{}) +
      regs({{0x3044, 0x0410}, {0x3094, 0x03D4}, {0x3096, 0x0480}, {0x30BA, 0x7602},
            {0x30FE, 0x2A}}) +
      // The analog tuning pairs known.
      regs({{0x31DE, 0x0410}, {0x3ED6, 0x1435}, {0x3ED8, 0x9865}, {0x3ED2, 0xAA86},
            {0x3ED4, 0x031F}, {0x3EEE, 0xA4AA}}) +
      one(0x3060, 0x0D) +
      frame_setup(0, 0, heads * c.width, c.height, c.width, c.height, c.format) +
      one(0x3012, start_lines) + one(0x305E, 128);
  row.gain_after_mode = 1000;
  // The level shows in the frame length alone. The list, the line and the clock are equal in the
  // three entries.
  for (int level = 0; level < 3; ++level)
    row.speeds[level] = timing(speed_list, timing_line, base_frame * factor(level), timing_hz);
  row.start = {control(data_width | (mipi ? 0xC5 : 0x8D))};
  // The MIPI boards switch the clock off after the stop; board 305 ends with a control word and
  // leaves the clock on.
  row.stop = one(0x301A, 0x2058) + (mipi ? Calls{control(data_width | 0x145), "SetClockEnable(0)"}
                                         : Calls{control(data_width | 0x4D)});
  row.soft = {"SoftTriggerPulse()"};
  const Calls timing_calls = {"SetTriggerTiming(2000,50000)"};
  const auto fpga_part = trigger_rows(timing_calls, timing_calls);
  // Free running sets bit 2 and the triggered modes set bit 8 in its place: 0x205C against 0x2158
  // on the MIPI boards, 0x30DC against 0x31D8 on board 305.
  row.triggers = {fpga_part[0] + one(0x301A, mipi ? 0x205C : 0x30DC),
                  fpga_part[1] + one(0x301A, mipi ? 0x2158 : 0x31D8),
                  fpga_part[2] + one(0x301A, mipi ? 0x2158 : 0x31D8)};
  return row;
}

// ---------------------------------------------------------------------------------------
// AR0130C

struct Ar0130_Case {
  // No type field: the row function fixes it at 2. Both formats are kept, as board 0 delivers 8
  // bits for a 12-bit request.
  std::string name;
  int board;
  uint32_t format, delivered;
  int width, height, x, y, level;
};

// Builds the AR0130 expectation. It has the AR0134's window and dividers, but differs in its
// power-up, its blanking, its control words on boards 200, 201 and 203, and its clock for the
// timing.
Driver_Row ar0130_row(const Ar0130_Case& c) {
  Driver_Row row;
  row.name = c.name;
  row.type = 2;
  row.board = c.board;
  row.param = mode_param(c.width, c.height, c.format, c.level);
  row.param.resolution.hOffset = c.x;
  row.param.resolution.vOffset = c.y;
  const int b = c.board;
  const bool gige = b == 200 || b == 201 || b == 203;
  // Board 9 counts as an FPGA board here although the common list leaves it out.
  const bool fpga = b == 9 || fpga_board(b);
  const uint16_t data_width = ((c.delivered >> 16) & 0xFF) == 8 ? 0 : 0x20;
  Calls power_up;
  // Board 9 takes the sequence of board 1. Boards 300 to 302, 303 and 305 have their own order,
  // with pin 65 set first and the pause last. A number unknown to the shared helper, such as 104,
  // ends up with no power-up at all.
  if (b == 9) power_up = onsemi_power_up(1);
  else if (b == 303 || (b >= 300 && b <= 305 && fpga))
    power_up = {gpio_dir(65), gpio(65, 0), gpio_dir(23), gpio(23, 0), gpio_dir(71), gpio(71, 0),
                sleep(10),    gpio(23, 1), gpio(71, 1),  sleep(10)};
  else power_up = onsemi_power_up(b);
  row.init = power_up + sensor_bus(0x20, 0x22, 20);

  // The horizontal blanking starts with the value of a plain board and is replaced below: 10 or 20
  // on FPGA boards, 200 on board 303.
  int pad_h = 400;
  Calls setup = {gpio_dir(67), gpio(67, 0)};
  if (fpga) {
    pad_h = gige || b == 100 ? 10 : 20;
    // Drops the pin set-up of the plain boards. Boards 9 and 300 upwards then get no clock call,
    // only the control word and the trigger configuration.
    setup = {};
    if (b == 100) setup = {clock(24, 1, 2, 2, 13, 13, 13, 8), sleep(20)};
    if (b >= 1 && b <= 3) setup = {clock(26, 1, 2, 2, 13, 13, 13, 11), sleep(20)};
    if (gige) setup = {clock(24, 1, 3, 3, 18, 16, 36, 36), sleep(20)};
    // On boards 200, 201 and 203 this word stays 0x0C even for wide data; their start word does
    // carry the width bit, so 12 bits on board 201 go from 0x0C to 0xAC.
    setup.push_back(control(gige ? 0x0C : data_width | 0x0C));
    setup.push_back(trigger_config(0, 0, 1, 0));
  } else if (b == 303) {
    pad_h = 200;
    setup = {control(0)};
  }
  // A window at (3, 5) starts at column 2 and row 6.
  const int col = c.x & ~1, row_start = (c.y & ~1) + 2;
  // With 1280 columns, board 0 has 1680 clocks, board 303 has 1480, and board 1 is raised from
  // 1300 to 1430.
  const int line = std::max(c.width + pad_h, 1430), frame = c.height + 10 + 12;
  int pre = 4, mult = 32;
  // The comma makes both assignments part of the branch. The other FPGA boards change the
  // multiplier only and keep pre at 4.
  if (b == 100 || gige) pre = 8, mult = 99;
  else if (fpga) mult = 36;
  const auto speed_writes = [&](int level) {
    const int divider = level == 0 ? 4 : level == 1 ? 2 : 1;
    return regs({{0x301A, 0x10D8}, {0x31D0, 1}, {0x302C, uint16_t(divider)}, {0x302A, 8},
                 {0x302E, uint16_t(pre)}, {0x3030, uint16_t(mult)}, {0x30B0, 0x1300},
                 {0x301A, 0x10D8}});
  };
  // Wider than the FPGA test above: plain board 104 gets a frame set-up too, while boards 0 and
  // 303 do not.
  const bool frame_board = b != 0 && b != 303;
  // Register 0x301A is written again and again with 0x10D8, with pauses between; each repetition
  // is an expected call of its own and must not be folded into one.
  row.set_mode =
      row.init + setup + regs({{0x301A, 1}, {0xFFFF, 50}, {0x301A, 0x10D8}}) + Calls{sleep(10)} +
      // The set-up after the sequencer, which stays out.
      regs({{0x309E, 0},      {0x30E4, 0x6372}, {0x30E2, 0x7253}, {0x30E0, 0x5470},
            {0x30E6, 0xC4CC}, {0x30E8, 0x8050}, {0xFFFF, 10},     {0x3082, 0x29},
            {0x301E, 0xC8},   {0x3EDA, 0x0F03}, {0x3EDE, 0xC005}, {0x3ED8, 0x09EF},
            {0x3EE2, 0xA46B}, {0x3EE0, 0x047D}, {0x3EDC, 0x70},   {0x3044, 0x0404},
            {0x3EE6, 0x8303}, {0x3EE4, 0xD208}, {0x3ED6, 0xBD},   {0x30B0, 0x1300},
            {0x30D4, 0xE007}, {0x301A, 0x10D8}}) +
      Calls{sleep(10)} + one(0x301A, 0x10D8) + Calls{sleep(10)} +
      regs({{0x3058, 32}, {0x305A, 32}, {0x30BA, 0}, {0x3012, 672}, {0x3032, 0x20},
            {0x300C, uint16_t(line)}, {0x300A, uint16_t(frame)}, {0x3004, uint16_t(col)},
            {0x3002, uint16_t(row_start)}, {0x3008, uint16_t(col + c.width - 1)},
            {0x3006, uint16_t(row_start + c.height - 1)}}) +
      one(0x3032, 0) + regs({{0x3032, 0}, {0x3064, 0x1802}, {0x3028, 0}}) +
      speed_writes(c.level) +
      (frame_board ? frame_setup(0, 0, c.width, c.height, c.width, c.height, c.delivered)
                   : Calls{}) +
      regs({{0x3012, 100}, {0x305E, 32}, {0x30B0, 0}, {0x3EE4, 0xD208}}) + Calls{sleep(10)};
  row.gain_after_mode = 1000;
  for (int level = 0; level < 3; ++level) {
    const int divider = level == 0 ? 4 : level == 1 ? 2 : 1;
    // The timing counts from 48 MHz on each board, whatever pre and mult say. In the AR0134 row
    // the clock comes from the board's PLL entry instead.
    row.speeds[level] = timing(speed_writes(level), line, frame, 48000000.0 / divider);
  }
  if (fpga) {
    row.start = {control(data_width | 0x8C)};
    row.stop = one(0x301A, 0x58) + Calls{control(data_width | 0x10C), "SetClockEnable(0)"};
    row.soft = {"SoftTriggerPulse()"};
  } else {
    // Board 303 has a control word although it is not an FPGA board: it is 0 in the set-up, 0x84
    // while running and 0 again after the stop.
    if (b == 303) row.start = {control(0x84)};
    row.stop = one(0x301A, 0x58) + (b == 303 ? Calls{control(0)} : Calls{});
    // The two levels follow each other directly, without the 1 ms pause of the AR0134.
    row.soft = {gpio(67, 1), gpio(67, 0)};
  }
  const auto fpga_part =
      trigger_rows({"SetTriggerTiming(1,50000)"}, {"SetTriggerTiming(2000,50000)"});
  // Free running sets bit 2 (0x1D94). Of the triggered modes, only the soft one clears bit 12 as
  // well: 0x0D90 against 0x1D90.
  row.triggers = {(fpga ? fpga_part[0] : Calls{}) + one(0x301A, 0x1D94),
                  (fpga ? fpga_part[1] : Calls{}) + one(0x301A, 0x0D90),
                  (fpga ? fpga_part[2] : Calls{}) + one(0x301A, 0x1D90)};
  return row;
}

// ---------------------------------------------------------------------------------------
// MT9V024

struct Mt9v024_Case {
  std::string name;
  SensorTypeE type;
  int board;
  uint32_t format, delivered;
  // No level field, because the driver's speed does not change with it.
  int width, height, x, y;
};

// Builds the MT9V024 expectation. Clock and blanking depend only on whether the board counts as an
// FPGA board, and the three speed entries come out equal.
Driver_Row mt9v024_row(const Mt9v024_Case& c) {
  Driver_Row row;
  row.name = c.name;
  row.type = c.type;
  row.board = c.board;
  row.param = mode_param(c.width, c.height, c.format, 1);
  row.param.resolution.hOffset = c.x;
  row.param.resolution.vOffset = c.y;
  const int b = c.board;
  // Board 100 is on the common list but works as a plain board for this sensor: no power-up, pin
  // 67 for the trigger, and the slower clock.
  const bool fpga = b != 100 && fpga_board(b);
  const bool usb = b >= 1 && b <= 3, gige = b == 200 || b == 201 || b == 203;
  const uint16_t data_width = ((c.delivered >> 16) & 0xFF) == 8 ? 0 : 0x20;
  Calls power_up = onsemi_power_up(b);
  if (b == 0) power_up.pop_back();  // no pause after the last step
  // Has to come after the call, since the shared helper does return a sequence for board 100.
  if (b == 100) power_up.clear();
  row.init = power_up + sensor_bus(0xB8, 0x21, 20);
  const double hz = fpga ? 48000000 : 24000000;
  // For 752 x 480 an FPGA board gets 846 clocks and 525 lines, a plain one 1082 clocks and 535
  // lines. At its 48 MHz the FPGA board's line lasts 17.6 us.
  const int pad_h = fpga ? 94 : 330, pad_v = fpga ? 45 : 55;
  Calls setup = {gpio_dir(67), gpio(67, 0)};
  if (fpga) {
    setup = {};
    if (usb) setup = {clock(26, 1, 2, 2, 13, 13, 13, 13), sleep(20)};
    if (gige) setup = {clock(24, 1, 3, 3, 18, 16, 36, 36), sleep(20)};
    // Boards 300 to 302 and 305 use 0x0C here. Boards 300 and 305 still start with 0x9D like the
    // first group, so set-up and start words cannot be derived from each other.
    setup.push_back(control(data_width | (usb || gige ? 0x0D : 0x0C)));
    setup.push_back(trigger_config(0, 0, 1, 0));
  }
  // After rounding, the column moves by 1 and the row by 5: a window at (7, 3) starts at column 7
  // and row 7.
  const int col = (c.x & ~1) + 1, row_start = (c.y & ~1) + 5;
  const int line = c.width + pad_h, frame = c.height + pad_v;
  // The initial list writes a full 752 x 480 window to registers 1 to 6 first, and the case's own
  // window and blanking then replace it. The later writes have to stay behind the list.
  row.set_mode =
      row.init + setup +
      // The initial list's known rows.
      regs({{0x0C, 3}, {0xFFFF, 10}, {0x01, 1}, {0x02, 4}, {0x03, 480}, {0x04, 752}, {0x05, 94},
            {0x06, 45}, {0x07, 400}, {0x08, 400}, {0xD7, 0}, {0xD8, 0}, {0xD9, 0}, {0x0C, 0}}) +
      Calls{sleep(10)} + regs({{0x02, uint16_t(row_start)}, {0x01, uint16_t(col)}}) +
      one(0x72, b == 0 ? 16 : 0) +
      regs({{0x0D, 0}, {0x03, uint16_t(c.height)}, {0x04, uint16_t(c.width)},
            {0x05, uint16_t(pad_h)}, {0x06, uint16_t(pad_v)}}) +
      (b != 0 ? frame_setup(0, 0, c.width, c.height, c.width, c.height, c.delivered) : Calls{}) +
      regs({{0x0B, 400}, {0x35, 16}}) + one(0x07, 0x188) + Calls{sleep(10)};
  row.gain_after_mode = 1000;
  row.has_levels = false;
  // The level is not used: no register list, and the same line, frame and clock three times.
  for (int level = 0; level < 3; ++level) row.speeds[level] = timing({}, line, frame, hz);
  const bool start_group = usb || gige || b == 300 || b == 305;
  if (start_group) {
    row.start = {control(data_width | 0x9D)};
    row.stop = one(0x07, 400) + Calls{control(data_width | 0x10D), "SetClockEnable(0)"};
  } else if (b == 301 || b == 302) {
    // Boards 301 and 302 keep their clock running: their stop has no SetClockEnable call, and
    // their words end in 0xC instead of 0xD.
    row.start = {control(data_width | 0x9C)};
    row.stop = one(0x07, 400) + Calls{control(data_width | 0x10C)};
  } else {
    // Boards 0 and 100 have the sensor write only. The 400 is 0x190, the triggered value 0x198
    // with bit 3 cleared.
    row.stop = one(0x07, 400);
  }
  row.soft = fpga ? Calls{"SoftTriggerPulse()"} : Calls{gpio(67, 1), gpio(67, 0)};
  const Calls timing_calls = {"SetTriggerTiming(10,50000)"};
  const auto fpga_part = trigger_rows(timing_calls, timing_calls);
  // Bit 4 is the difference between free running (0x188) and the triggered modes (0x198). Soft and
  // external trigger look alike to the sensor; only the FPGA part tells them apart.
  row.triggers = {(fpga ? fpga_part[0] : Calls{}) + one(0x07, 0x188),
                  (fpga ? fpga_part[1] : Calls{}) + one(0x07, 0x198),
                  (fpga ? fpga_part[2] : Calls{}) + one(0x07, 0x198)};
  return row;
}

// ---------------------------------------------------------------------------------------
// MT9P031

struct Mt9p031_Case {
  std::string name;
  SensorTypeE type;
  int board;
  uint32_t format, delivered;
  int width, height, x, y, level;
};

// Builds the MT9P031 expectation. The boards fall into three groups, fast, other FPGA and plain,
// and each group has its own PLL multiplier, dividers and clocks.
Driver_Row mt9p031_row(const Mt9p031_Case& c) {
  Driver_Row row;
  row.name = c.name;
  row.type = c.type;
  row.board = c.board;
  row.param = mode_param(c.width, c.height, c.format, c.level);
  row.param.resolution.hOffset = c.x;
  row.param.resolution.vOffset = c.y;
  const int b = c.board;
  const bool fpga = fpga_board(b);
  const uint16_t data_width = ((c.delivered >> 16) & 0xFF) == 8 ? 0 : 0x20;
  Calls power_up = onsemi_power_up(b);
  // Here pin 65 ends high on board 0, and no pause follows the last step.
  if (b == 0) power_up = {gpio_dir(66), gpio_dir(65), gpio(66, 0), gpio(65, 1), sleep(100), gpio(66, 1)};
  // Replaces the last entry of the shared list, which sets pin 65 low, by a high level. This holds
  // only as long as that entry is the last one.
  if (b >= 300 && b <= 302) power_up.back() = gpio(65, 1);
  // Board 305 leaves pin 71 alone, unlike in the shared list.
  if (b == 305)
    power_up = {gpio_dir(23), gpio(23, 0), sleep(10), gpio(23, 1), sleep(10), gpio_dir(65), gpio(65, 1)};
  row.init = power_up + sensor_bus(0x90, 0x21, 20);
  int pad_v = 2;
  Calls setup;
  // The comma puts both assignments into the branch: board 100 and the plain boards take 10
  // blanking rows, the others keep 2.
  if (b == 100) setup = {clock(24, 1, 2, 2, 13, 26, 13, 6)}, pad_v = 10;
  else if (b >= 1 && b <= 3) setup = {clock(26, 1, 2, 2, 13, 26, 13, 13)};
  else if (b >= 300 && b <= 305) setup = {clock(12, 1, 11, 8, 23, 23, 23, 23)};
  else if (b >= 200 && b <= 203) setup = {clock(18, 1, 2, 2, 27, 12, 27, 27)};
  else setup = {gpio_dir(67), gpio(67, 0)}, pad_v = 10;
  // The pause comes directly after the clock call. Plain boards have neither a control word nor a
  // trigger configuration.
  if (fpga) setup = setup + Calls{sleep(10), control(data_width | 0x4C), trigger_config(0, 0, 1, 0)};
  // The offsets are 12 columns and 52 rows: a window at (336, 432) starts at column 348 and row
  // 484.
  const int col = (c.x & ~1) + 12, row_start = (c.y & ~1) + 52;
  const bool fast = b == 100 || (b >= 200 && b <= 203);
  const bool usb = fpga && !fast;
  // The high byte is the factor: 0x18 is 24 and 0x14 is 20. Times 12 MHz this gives 288 and 240
  // MHz, the products that the two tables below keep.
  const uint16_t mult = fast ? 0x1801 : 0x1401;
  // Each clock below is the product divided by the entry plus one. On fast boards 288 / 12, / 6
  // and / 3 give 24, 48 and 96 MHz; on the other FPGA boards 240 / 20, / 10 and / 5 give 12, 24
  // and 48 MHz; on plain ones 240 / 16, / 12 and / 6 give 15, 20 and 40 MHz. The tables must be
  // changed together.
  const int dividers[3] = {fast ? 11 : usb ? 19 : 15, fast ? 5 : usb ? 9 : 11, fast ? 2 : usb ? 4 : 5};
  const double clocks[3] = {fast ? 24e6 : usb ? 12e6 : 15e6, fast ? 48e6 : usb ? 24e6 : 20e6,
                            fast ? 96e6 : usb ? 48e6 : 40e6};
  // Register 0x10 is written before and after the new factors. The second write sets bit 1 (0x51
  // to 0x53) and comes only after a pause of 10 ms.
  const auto speed_writes = [&](int level) {
    return regs({{0x10, 0x51}, {0x11, mult}, {0x12, uint16_t(dividers[level])}}) +
           Calls{sleep(10)} + one(0x10, 0x53);
  };
  // Two clocks per count of the longer of the row term and the column term.
  const int line_clocks = 2 * std::max(346 + 140, 300 + 1 + c.width / 2);
  const int frame = c.height + pad_v;
  // Width and height are programmed less one, as 2591 and 1943 for a full frame. The clock is
  // changed, with a pause after it, before the window is written.
  row.set_mode =
      row.init + setup + regs({{0x07, 0x1F80}, {0x0D, 1}}) + Calls{sleep(10)} +
      regs({{0x0D, 0}, {0xFFFF, 100}, {0x07, 0x1F83}}) + Calls{sleep(10)} +
      speed_writes(c.level) + Calls{sleep(10)} +
      regs({{0x01, uint16_t(row_start)}, {0x02, uint16_t(col)}, {0x22, 0}, {0x23, 0},
            {0x03, uint16_t(c.height - 1)}, {0x04, uint16_t(c.width - 1)}, {0x05, 300},
            {0x06, uint16_t(pad_v)}}) +
      (b != 0 && b != 303 ? frame_setup(0, 0, c.width, c.height, c.width, c.height, c.delivered)
                          : Calls{}) +
      regs({{0x0C, 0}, {0x0A, 0}, {0x20, 0x40}, {0x49, 0}, {0x08, 0}, {0x09, 100}, {0x2B, 8},
            {0x2C, 8}, {0x2D, 8}, {0x2E, 8}, {0x35, 8}}) +
      Calls{sleep(10)} +
      regs({{0x29, 0x0481}, {0x3E, 0x87},   {0x3F, 7},      {0x41, 3},      {0x42, 3},
            {0x43, 3},      {0x4F, 0x14},   {0x48, 0x18},   {0x5D, 0x2D13}, {0x5E, 0x41FF},
            {0x5F, 0x1C16}, {0x57, 7},      {0x70, 0x5C},   {0x71, 0x5B00}, {0x72, 0x5900},
            {0x73, 0x0200}, {0x74, 0x0200}, {0x75, 0x2800}, {0x76, 0x3E29}, {0x77, 0x3E29},
            {0x78, 0x583F}, {0x79, 0x5B00}, {0x7A, 0x5A00}, {0x7B, 0x5900}, {0x7C, 0x5900},
            {0x7E, 0x5900}, {0x7F, 0x5900}, {0x07, 0x1F82}, {0x1E, 0x4006}, {0x0B, 1}});
  row.gain_after_mode = 1000;
  for (int level = 0; level < 3; ++level)
    row.speeds[level] = timing(speed_writes(level), line_clocks, frame, clocks[level]);
  // Start and stop mirror each other: the control word comes before the sensor is switched on, and
  // the sensor is switched off before the control word changes and the clock stops.
  row.start = (fpga ? Calls{control(data_width | 0xCC)} : Calls{}) + one(0x07, 0x1F82);
  row.stop = one(0x07, 0x1F80) +
             (fpga ? Calls{control(data_width | 0x14C), "SetClockEnable(0)"} : Calls{});
  // A plain board triggers through the sensor: register 0x0B goes to 4 for 1 ms and back to 0.
  row.soft = fpga ? Calls{"SoftTriggerPulse()"} : one(0x0B, 4) + Calls{sleep(1)} + one(0x0B, 0);
  const Calls timing_calls = {"SetTriggerTiming(100,50000)"};
  const auto fpga_part = trigger_rows(timing_calls, timing_calls);
  // Both triggered modes share this list, and the pause of 300 ms is part of it.
  const Calls armed = one(0x1E, 0x4312) + Calls{sleep(300)};
  row.triggers = {(fpga ? fpga_part[0] : Calls{}) + regs({{0x1E, 0x4012}, {0x0B, 1}}),
                  (fpga ? fpga_part[1] : Calls{}) + armed, (fpga ? fpga_part[2] : Calls{}) + armed};
  return row;
}

// ---------------------------------------------------------------------------------------
// MT9M001

struct Mt9m001_Case {
  std::string name;
  SensorTypeE type;
  int board;
  uint32_t format, delivered;
  int width, height, x, y, level;
};

// Builds the MT9M001 expectation. Board 0 reaches its speeds through blanking at a fixed clock;
// the other boards keep their blanking and get another clock.
Driver_Row mt9m001_row(const Mt9m001_Case& c) {
  Driver_Row row;
  row.name = c.name;
  row.type = c.type;
  row.board = c.board;
  row.param = mode_param(c.width, c.height, c.format, c.level);
  row.param.resolution.hOffset = c.x;
  row.param.resolution.vOffset = c.y;
  const int b = c.board;
  const bool fpga = b != 100 && fpga_board(b);
  const bool usb = b >= 1 && b <= 3, gige = b == 200 || b == 201 || b == 203;
  const uint16_t data_width = ((c.delivered >> 16) & 0xFF) == 8 ? 0 : 0x20;
  Calls power_up = onsemi_power_up(b);
  // The removed entry is the pause at the end of board 0's list.
  if (b == 0) power_up.pop_back();
  if (b == 100) power_up.clear();
  // Same pins as in the shared list, but pin 65 is set before the last pause instead of after it.
  if (b >= 300 && b <= 305 && fpga)
    power_up = {gpio_dir(23), gpio(23, 0), gpio_dir(71), gpio(71, 0), sleep(10), gpio(23, 1),
                gpio(71, 1),  gpio_dir(65), gpio(65, 0), sleep(10)};
  row.init = power_up + sensor_bus(0xBA, 0x21, 20);
  // Any level other than 0 and 1 becomes 2, so the index into the tables below stays in range.
  const int speed = c.level == 0 ? 0 : c.level == 1 ? 1 : 2;
  // One clock argument per level. Board 1 at level 0 gives clock(26, 1, 2, 2, 13, 52, 13, 13).
  const int usb_a[3] = {52, 26, 13}, usb_b[3] = {13, 13, 11};
  // From level to level the first three values halve. The entries for board 300 halve when one is
  // added: 48, 24, 12.
  const int gige_c[3] = {72, 36, 18}, board300_c[3] = {47, 23, 11};
  Calls setup = {gpio_dir(67), gpio(67, 0)};
  if (usb) setup = {clock(26, 1, 2, 2, 13, usb_a[speed], 13, usb_b[speed])};
  if (gige) setup = {clock(24, 1, 3, 3, gige_c[speed], 16, 36, 36)};
  // At most one of these three tests is true, and each replaces the pin set-up. Board 100 is
  // caught by none and keeps pin 67.
  if (fpga && b >= 300) setup = {clock(12, 1, 11, 8, board300_c[speed], 23, 23, 23)};
  if (fpga) setup = setup + Calls{sleep(10), control(data_width | 0x0D), trigger_config(0, 0, 1, 0)};
  // A window at (5, 9) starts at column 28 and row 24.
  const int col = (c.x & ~1) + 24, row_start = (c.y & ~1) + 16;
  // Board 0 slows the frame by its blanking, the FPGA boards by their clock.
  const auto blanking = [](int level) { return level == 0 ? 1840 : level == 2 ? 350 : 1000; };
  const auto speed_writes = [&](int level) {
    return b == 0 ? regs({{0x05, uint16_t(blanking(level))}, {0x06, 10}}) : Calls{};
  };
  // On board 0 these equal what speed_writes sends, so registers 5 and 6 are written twice with
  // the same values: once with the speed and once with the window.
  const int pad_h = b == 0 ? blanking(c.level) : 280, pad_v = b == 0 ? 10 : 60;
  row.set_mode =
      row.init + setup + regs({{0x0D, 1}, {0xFFFF, 10}, {0x0D, 0}, {0xFFFF, 20}}) +
      regs({{0x62, 0x8498}, {0x07, 0}, {0xFFFF, 100}, {0x1E, 0x8000}, {0x20, 0x1104}, {0x0C, 0},
            {0x09, 50}}) +
      speed_writes(c.level) +
      regs({{0x01, uint16_t(row_start)}, {0x02, uint16_t(col)}, {0x03, uint16_t(c.height - 1)},
            {0x04, uint16_t(c.width - 1)}, {0x05, uint16_t(pad_h)}, {0x06, uint16_t(pad_v)}}) +
      (b != 0 ? frame_setup(0, 0, c.width, c.height, c.width, c.height, c.delivered) : Calls{}) +
      one(0x35, 8) + Calls{sleep(10)};
  row.gain_after_mode = 1000;
  row.other_levels_refused = false;
  // Board 0 counts 48 MHz at each level and changes the line. The others, board 100 included, have
  // a fixed line, 1785 clocks for 1280 columns, and 12, 24 or 48 MHz.
  for (int level = 0; level < 3; ++level) {
    if (b == 0)
      row.speeds[level] =
          timing(speed_writes(level), blanking(level) + c.width + 225, c.height + 10, 48e6);
    else
      row.speeds[level] = timing({}, c.width + 280 + 225, c.height + 60,
                                 level == 0 ? 12e6 : level == 1 ? 24e6 : 48e6);
  }
  const bool start_group = usb || gige || b == 300 || b == 305;
  // The sensor write comes first here, and the control word is appended after it. The MT9P031
  // starts the other way round.
  row.start = one(0x07, 2);
  row.stop = one(0x07, 0);
  if (start_group) {
    row.start.push_back(control(data_width | 0x8D));
    row.stop = row.stop + Calls{control(data_width | 0x10D), "SetClockEnable(0)"};
  } else if (b == 301 || b == 302) {
    // Boards 301 and 302 change their control word on stop but have no SetClockEnable call.
    row.start.push_back(control(data_width | 0x8C));
    row.stop.push_back(control(data_width | 0x10C));
  }
  row.soft = fpga ? Calls{"SoftTriggerPulse()"} : one(0x0B, 1);
  // Modes 1 and 2 clear the third field of the trigger configuration.
  const Calls timing_calls = {"SetTriggerTiming(10,50000)"};
  // Spelled out, as the trigger configurations differ from those of the other rows: free running
  // passes 1, 0 at the end and the triggered modes 0, 1. Free running also has no timing call.
  const Calls fpga_part[3] = {
      {"GetTriggerConfig()", trigger_config(0x10B, 0, 1, 0)},
      Calls{"GetTriggerConfig()", trigger_config(0x10B, 6, 0, 1)} + timing_calls,
      Calls{"GetTriggerConfig()", trigger_config(0x10B, 5, 0, 1)} + timing_calls};
  row.triggers = {(fpga ? fpga_part[0] : Calls{}) + one(0x1E, 0x8600),
                  (fpga ? fpga_part[1] : Calls{}) + one(0x1E, 0x8700),
                  (fpga ? fpga_part[2] : Calls{}) + one(0x1E, 0x8700)};
  return row;
}

// ---------------------------------------------------------------------------------------
// MT9J003 (FPGA boards; the plain boards refuse the trigger modes, tested apart)

struct Mt9j003_Case {
  std::string name;
  SensorTypeE type;
  int board;
  uint32_t format, delivered;
  int width, height, x, y, level;
  // Only board 7 evaluates the mask, and just its two low bits.
  int mask;
};

// Builds the MT9J003 expectation. Two things set the speed: the board's fixed PLL list, and one
// register that selects the full or the halved rate.
Driver_Row mt9j003_row(const Mt9j003_Case& c) {
  Driver_Row row;
  row.name = c.name;
  row.type = c.type;
  row.board = c.board;
  row.param = mode_param(c.width, c.height, c.format, c.level);
  row.param.resolution.hOffset = c.x;
  row.param.resolution.vOffset = c.y;
  row.param.streamValue = c.mask;
  const int b = c.board;
  const bool fast = b == 100 || (b >= 200 && b <= 203);
  const uint16_t data_width = ((c.delivered >> 16) & 0xFF) == 8 ? 0 : 0x20;
  // Board 7 is powered up like board 1. The bus write stands as plain text because no pause
  // follows it.
  row.init = onsemi_power_up(b == 7 ? 1 : b) + Calls{"WriteSensorReg8(0x20,0x22)"};
  Calls setup;
  if (b == 100) setup = {clock(25, 1, 2, 2, 13, 65, 14, 8), sleep(10)};
  else if (fast) setup = {clock(10, 1, 1, 1, 36, 6, 36, 36), sleep(10)};
  else if (b >= 300) setup = {clock(12, 1, 11, 8, 23, 23, 23, 23), sleep(20)};
  else setup = {clock(26, 1, 2, 2, 13, 26, 13, 8), sleep(20)};
  setup = setup + Calls{control(data_width | 0x1C), trigger_config(0, 0, 1, 0)};
  // Mask 0x7 keeps 0x3 and counts two heads. On the other boards the mask is ignored and one head
  // assumed.
  const int heads = b == 7 ? __builtin_popcount(c.mask & 3) : 1;
  // A window at (3, 5) starts at column 114 and row 12.
  const int col = (c.x & ~1) + 112, row_start = (c.y & ~1) + 8;
  // The blanking contains the width once more, so the line becomes twice the width plus 120 on
  // fast boards or 400 on the others: 3664 columns make 7728.
  const int pad_h = c.width + (fast ? 20 : 300), pad_v = fast ? 180 : 250;
  const int line = c.width + pad_h + 100, frame = c.height + pad_v;
  const Pairs pll = fast ? Pairs{{0x300, 2}, {0x302, 2}, {0x304, 1}, {0x306, 64}, {0x308, 8}, {0x30A, 1}}
                         : Pairs{{0x300, 4}, {0x302, 2}, {0x304, 2}, {0x306, 72}, {0x308, 8}, {0x30A, 2}};
  const double hz = fast ? 80e6 : 48e6;
  // The full rate needs both the highest level and a single head. Levels 0 and 1 therefore have
  // identical lists and timing.
  const auto full = [&](int level) { return level == 2 && heads < 2; };
  const auto speed_writes = [&](int level) {
    // The first two registers are written with fixed values before the board's list writes them
    // again. On a fast board register 0x300 thus goes to 4 and then to 2.
    return regs({{0x300, 4}, {0x302, 2}}) + regs(pll) + one(0x3016, full(level) ? 0x121 : 0x222);
  };
  char select[48];
  // The text is made for each case, but only board 7 puts it into the mode.
  std::snprintf(select, sizeof select, "WriteFpgaReg(40,0x%X)", c.mask & 3);
  row.set_mode =
      row.init + setup +
      regs({{0x0103, 1}, {0xFFFF, 20}, {0x301A, 1}, {0xFFFF, 20}, {0x301A, 0x10}, {0x3064, 0x0805},
            {0x301E, 0}, {0x301A, 0x90D8}}) +
      speed_writes(c.level) + Calls{sleep(10)} +
      regs({{0x3ECC, 0x0FE4}, {0x316C, 0x0429}, {0x3174, 0x8000}, {0x3E40, 0xDC05},
            {0x3E42, 0x6E22}, {0x3E44, 0xDC22}, {0x3E46, 0xFF00}, {0x3ED4, 0xF998},
            {0x3ED6, 0x9789}, {0x3EDE, 0xE41A}, {0x3EE0, 0xA43F}, {0x3EE2, 0xA4BF},
            {0x3EEC, 0x1C21}, {0x31AE, 0x0301}, {0x3040, 0x41},   {0x0400, 0},
            {0x0404, 0x10},   {0x3002, uint16_t(row_start)},      {0x3004, uint16_t(col)},
            {0x3006, uint16_t(row_start + c.height - 1)},         {0x3008, uint16_t(col + c.width - 1)},
            {0x0382, 1},      {0x0386, 1},      {0x0342, uint16_t(line)},
            {0x0340, uint16_t(frame)},          {0x034C, uint16_t(c.width)},
            {0x034E, uint16_t(c.height)}}) +
      (b == 7 ? Calls{select} : Calls{}) +
      frame_setup(0, 0, heads * c.width, c.height, c.width, c.height, c.delivered) +
      Calls{sleep(10)} +
      // The first exposure: as many lines as the output is wide.
      regs({{0x3170, 0x71}, {0x3010, 0x9C}, {0x3014, 0x03F2}, {0x3018, 0},
            {0x0202, uint16_t(c.width)}, {0x30D4, 0xB080}}) +
      one(0x305E, 0x1060) + Calls{sleep(10)};
  row.gain_after_mode = 1000;
  for (int level = 0; level < 3; ++level)
    row.speeds[level] = timing(speed_writes(level), (line / 2) * (full(level) ? 1 : 2), frame, hz);
  row.start = {control(data_width | 0x9C), sreg(0x301A, 0x10DE)};
  // The sensor gets 100 ms after its stop before the control word changes and the clock goes off.
  row.stop = {sreg(0x301A, 0x90D8), sleep(100), control(data_width | 0x11C), "SetClockEnable(0)"};
  row.soft = {"SoftTriggerPulse()"};
  const Calls timing_calls = {"SetTriggerTiming(10,50000)"};
  const auto fpga_part = trigger_rows(timing_calls, timing_calls);
  // The sensor write is the same in all three modes; the FPGA part alone makes the difference.
  row.triggers = {fpga_part[0] + one(0x315E, 0), fpga_part[1] + one(0x315E, 0),
                  fpga_part[2] + one(0x315E, 0)};
  return row;
}

// ---------------------------------------------------------------------------------------
// OV7725

struct Ov7725_Case {
  // There is no format field: the row function fixes it at gr8, and the type at 18.
  std::string name;
  int board;
  int width, height, x, y, level;
};

// Builds the OV7725 expectation. Soft trigger and trigger modes are not filled in, so these fields
// stay as Driver_Row creates them.
Driver_Row ov7725_row(const Ov7725_Case& c) {
  Driver_Row row;
  row.name = c.name;
  row.type = 18;
  row.board = c.board;
  row.param = mode_param(c.width, c.height, fmt::gr8, c.level);
  row.param.resolution.hOffset = c.x;
  row.param.resolution.vOffset = c.y;
  // Only board 303 gets a power-up, the one of board 300, since its own number has none in the
  // shared helper.
  row.init = (c.board == 303 ? onsemi_power_up(300) : Calls{}) + Calls{"WriteSensorReg8(0x42,0x11)"};
  // A window at (3, 5) is rounded to (2, 4) and gives 138 and 19.
  const int hstart = (c.x & ~1) + 136, vstart = (c.y & ~1) + 15;
  const int hsize = c.width + 18, vsize = c.height + 8;
  // Shortens the casts in the long list below. In braces an int does not convert to uint16_t by
  // itself, so without a cast the list would not compile.
  const auto u = [](int v) { return uint16_t(v); };
  // Each level has three registers, and the same list serves the mode and the speed entry.
  const Pairs levels[3] = {{{0x11, 3}, {0x22, 0x3F}, {0x23, 7}},
                           {{0x11, 1}, {0x22, 0x7F}, {0x23, 3}},
                           {{0x11, 0}, {0x22, 0xFF}, {0x23, 1}}};
  // Clock periods in ns, turned into a frequency below: 41 ns is about 24.4 MHz.
  const double periods[3] = {166.0, 83.0, 41.0};
  // The 8-bit registers take the high parts of the window, and register 0x32 collects the low
  // bits. With starts 138 and 19 and sizes 658 and 488, the high parts are 34, 164, 9 and 244, and
  // the low bits 2, 2, 1 and 0 combine to 0x62. The output size is split the same way into 0x29,
  // 0x2C and 0x2A: 321 x 241 gives 80, 120 and 5.
  row.set_mode =
      row.init + Calls{control(0)} +
      regs(Pairs{{0x12, 0x80}, {0xFFFF, 10}, {0x12, 3}, {0x15, 2}, {0x0C, 0}, {0x3D, 3},
                 {0x17, u(hstart >> 2)}, {0x18, u(hsize >> 2)}, {0x19, u(vstart >> 1)},
                 {0x1A, u(vsize >> 1)},
                 {0x32, u((vstart & 1) << 6 | (hstart & 3) << 4 | (vsize & 1) << 2 | (hsize & 3))},
                 {0x29, u(c.width >> 2)}, {0x2C, u(c.height >> 1)},
                 {0x2A, u((c.height & 1) << 2 | (c.width & 3))},
                 {0x42, 0x7F}, {0x4D, 9}, {0x63, 0xF0}, {0x64, 0xFF}, {0x65, 0}, {0x66, 0},
                 {0x67, 2}, {0x13, 0xF0}, {0x0D, 0x41}, {0x0F, 0xC5}, {0x14, 0x11}, {0x24, 0x40},
                 {0x25, 0x30}, {0x26, 0xA1}, {0x2B, 0}, {0x6B, 0xAA}, {0x13, 0},
                 {0x90, 5}, {0x91, 1}, {0x92, 5}, {0x93, 0}, {0x94, 0x78}, {0x95, 0x64},
                 {0x96, 0x14}, {0x97, 0x12}, {0x98, 0x72}, {0x99, 0x84}, {0x9A, 0x1E}, {0x9B, 8},
                 {0x9C, 0x20}, {0x9E, 0}, {0x9F, 0}, {0xA6, 4},
                 {0x7E, 0x0C}, {0x7F, 0x16}, {0x80, 0x2A}, {0x81, 0x4E}, {0x82, 0x61},
                 {0x83, 0x6F}, {0x84, 0x7B}, {0x85, 0x86}, {0x86, 0x8E}, {0x87, 0x97},
                 {0x88, 0xA4}, {0x89, 0xAF}, {0x8A, 0xC5}, {0x8B, 0xD7}, {0x8C, 0xE8},
                 {0x8D, 0x20}}) +
      regs(levels[c.level]) + regs({{0x08, 0}, {0x10, 10}});
  row.gain_after_mode = 0;
  row.other_levels_refused = false;
  for (int level = 0; level < 3; ++level)
    row.speeds[level] = timing(regs(levels[level]), 784, 510, 1e9 / periods[level]);
  row.start = {control(0x84)};
  row.stop = one(0x12, 0x80) + Calls{control(4)};
  return row;
}

// ---------------------------------------------------------------------------------------
// MT9T001

struct Mt9t001_Case {
  std::string name;
  int board;
  uint32_t format, delivered;
  int width, height, x, y, level;
};

// Builds the MT9T001 expectation. It is the row in which the window start is not rounded to an
// even position.
Driver_Row mt9t001_row(const Mt9t001_Case& c) {
  Driver_Row row;
  row.name = c.name;
  row.type = 1;
  row.board = c.board;
  row.param = mode_param(c.width, c.height, c.format, c.level);
  row.param.resolution.hOffset = c.x;
  row.param.resolution.vOffset = c.y;
  const int b = c.board;
  // Board 100 is a plain board for this sensor.
  const bool fpga = fpga_board(b) && b != 100;
  const uint16_t data_width = ((c.delivered >> 16) & 0xFF) == 8 ? 0 : 0x20;
  // Board 100 gets no power-up here, as it does not count as an FPGA board.
  Calls power_up = fpga ? onsemi_power_up(b) : Calls{};
  // Board 0 is spelled out without the pause that closes the shared list.
  if (b == 0) power_up = {gpio_dir(66), gpio_dir(65), gpio(66, 0), gpio(65, 0), sleep(100), gpio(66, 1)};
  row.init = power_up + sensor_bus(0xBA, 0x21, 20);
  int pad_h = 10, pad_v = 2;
  Calls setup;
  // The branches add their control word themselves, since it differs: 0x0D here and on boards 200
  // to 203, 0x0C without a clock call on the rest of the FPGA boards. Plain boards have no set-up
  // calls, only larger blanking.
  if (b >= 1 && b <= 3) setup = {clock(26, 1, 2, 2, 13, 13, 13, 11), sleep(10), control(data_width | 0x0D)};
  else if (b >= 200 && b <= 203) setup = {clock(12, 1, 1, 1, 9, 9, 36, 36), sleep(10), control(data_width | 0x0D)};
  else if (fpga) setup = {control(data_width | 0x0C)};
  else pad_h = 255, pad_v = 10;
  if (fpga) setup.push_back(trigger_config(0, 0, 1, 0));
  // Odd window starts stay odd.
  const uint16_t col = uint16_t(c.x + 32), row_start = uint16_t(c.y + 20);
  const int dividers[3] = {2, 1, 0};
  // The divider is followed by a pause before the blanking is written. The blanking is the same at
  // each level but stays part of the speed list.
  const auto speed_writes = [&](int level) {
    return one(0x0A, uint16_t(dividers[level])) + Calls{sleep(10)} +
           regs({{0x05, uint16_t(pad_h)}, {0x06, uint16_t(pad_v)}});
  };
  row.set_mode =
      row.init + setup +
      regs({{0x0D, 1}, {0xFFFF, 10}, {0x0D, 0}, {0xFFFF, 10}, {0x49, 0}}) + speed_writes(c.level) +
      regs({{0x07, 0}, {0x08, 0}, {0x09, 375}, {0x07, 0}, {0x1E, 0xC740}, {0x07, 0}, {0x08, 0},
            {0x09, 375}, {0x35, 16}, {0xFFFF, 10}, {0x01, row_start}, {0x02, col}, {0x22, 0},
            {0x23, 0}, {0x03, uint16_t(c.height - 1)}, {0x04, uint16_t(c.width - 1)}, {0x07, 0}}) +
      (b != 0 && b != 303 ? frame_setup(0, 0, c.width, c.height, c.width, c.height, c.delivered)
                          : Calls{}) +
      regs({{0x08, 0}, {0x09, 10}, {0x07, 0}, {0x1E, 0xC640}});
  row.gain_after_mode = 2000;
  const double clocks[3] = {12e6, 24e6, 48e6};
  // A line is the width plus blanking plus 369 clocks. On an FPGA board 2048 columns give 2427, or
  // 50.6 us at 48 MHz.
  for (int level = 0; level < 3; ++level)
    row.speeds[level] =
        timing(speed_writes(level), c.width + pad_h + 369, c.height + pad_v, clocks[level]);
  // Boards 301 and 302 keep the clock running and end their control words in 0xC.
  const bool keeps_clock = b == 301 || b == 302;
  row.start = one(0x07, 2) +
              (fpga ? Calls{control(data_width | (keeps_clock ? 0x8C : 0x8D))} : Calls{});
  row.stop = one(0x07, 0) +
             (!fpga ? Calls{}
              : keeps_clock ? Calls{control(data_width | 0x10C)}
                            : Calls{control(data_width | 0x10D), "SetClockEnable(0)"});
  row.soft = fpga ? Calls{"SoftTriggerPulse()"} : one(0x0B, 1);
  const Calls timing_calls = {"SetTriggerTiming(1000,50000)"};
  const auto fpga_part = trigger_rows(timing_calls, timing_calls);
  // Bit 8 marks the triggered modes. The mode list ends with 0xC640, so the sensor is left in the
  // free-running setting.
  row.triggers = {(fpga ? fpga_part[0] : Calls{}) + one(0x1E, 0xC640),
                  (fpga ? fpga_part[1] : Calls{}) + one(0x1E, 0xC740),
                  (fpga ? fpga_part[2] : Calls{}) + one(0x1E, 0xC740)};
  return row;
}

// ---------------------------------------------------------------------------------------
// EV76C560 and EV76C570

struct Ev76c_Case {
  // This case type is also used for the PYTHON1300, so a new field here has to be filled in both
  // tables.
  std::string name;
  SensorTypeE type;
  int board;
  uint32_t format;
  int width, height, x, y, level;
};

// Builds the EV76C expectation for both sensors. The clock and the line are fixed by data width,
// sensor and board, and the level acts through the frame length, which is worked back from a pixel
// rate.
Driver_Row ev76c_row(const Ev76c_Case& c) {
  Driver_Row row;
  row.name = c.name;
  row.type = c.type;
  row.board = c.board;
  row.param = mode_param(c.width, c.height, c.format, c.level);
  row.param.resolution.hOffset = c.x;
  row.param.resolution.vOffset = c.y;
  const int b = c.board;
  // Types 24 and 25 are the 560, 26 and 27 the 570; the odd number of each pair is the monochrome
  // one.
  const bool is_560 = c.type <= 25, mono = c.type == 25 || c.type == 27;
  const bool twelve = ((c.format >> 16) & 0xFF) != 8;
  const uint16_t data_width = twelve ? 0x20 : 0;
  // Board 305 uses pin 23 alone, not the longer list of the shared helper.
  const Calls power_up =
      b == 305 ? Calls{gpio_dir(23), gpio(23, 0), sleep(10), gpio(23, 1), sleep(10)} : onsemi_power_up(b);
  row.init = power_up + sensor_bus(0x86, 0x21, 20);
  const std::string clocks = b == 100   ? clock(24, 1, 2, 2, 10, 26, 13, 6)
                             : b == 305 ? clock(12, 1, 11, 8, 23, 23, 23, 23)
                                        : clock(18, 1, 2, 2, 27, 16, 27, 27);
  const Calls mode_list =
      is_560 ? regs({{0xB9, 0x0880}, {0xC1, 0x9E37}, {0xC6, 0x0300}, {0xC7, 0x0013}, {0xC8, 0x7D55},
                     {0xCA, 0x8EAF}, {0xCC, 0x3C57}, {0xCD, 0x016F}, {0xCE, 0x798D}, {0xCF, 0x5557},
                     {0xD0, 0x5057}, {0xD1, 0x0207}, {0xD2, 0x017B}, {0xD3, 0x0540}, {0xD5, 0x053C},
                     {0xD6, 0x3F59}, {0xD7, 0x4042}, {0xD8, 0x053C}, {0xDA, 0x0758}, {0xDB, 0x0542},
                     {0xDE, 0x5A5C}, {0xFA, 0x0004}})
             : regs({{0x87, 0x0A06}, {0xBA, 0x80AF}, {0xBF, 0x1E1E}, {0xC7, 0x034F}, {0xC8, 0xFFFD},
                     {0xC9, 0x8D6F}, {0xCA, 0xBAC8}, {0xCB, 0x0127}, {0xCC, 0x0B1E}, {0xCD, 0x161C},
                     {0xCE, 0xA0B9}, {0xCF, 0x0124}, {0xD1, 0x308C}, {0xD2, 0x8383}, {0xD3, 0x053D},
                     {0xD4, 0x6F8C}, {0xD5, 0x053C}, {0xD6, 0x3F44}, {0xD7, 0x3F4E}, {0xD8, 0x053C},
                     {0xD9, 0x708B}, {0xDA, 0x0760}, {0xDB, 0x053D}, {0xDC, 0x6F8C}, {0xDE, 0x5257},
                     {0xE7, 0x4452}, {0xE8, 0x0541}, {0xE9, 0x5471}, {0xEA, 0x0941}, {0xEB, 0x5470},
                     {0xEC, 0x0871}, {0xEE, 0x0941}, {0xEF, 0x0745}, {0xF0, 0x0541}, {0xF1, 0x5471},
                     {0xF3, 0x5053}, {0xF9, 0x2000}, {0xFA, 0x308A}, {0xFB, 0x0101}}) +
                   regs({{0xC1, 0x9922}, {0xC6, 0x4300}, {0xED, 0x516E}});
  // The divider below is this length over 8: 896 gives 0x70, 928 gives 0x74 and 1856 gives 0xE8.
  // Both have to change together.
  const int line = is_560 ? 896 : b == 305 ? 1856 : 928;
  const uint16_t divider = is_560 ? 0x70 : b == 305 ? 0xE8 : 0x74;
  const uint16_t flags = is_560 ? 0x8000 : 0x8800;
  const double clock_hz = twelve ? 28500000 : 57000000;
  // Pixels per second, indexed by board 305 or not and then by level. Only the last entry also
  // depends on the data width.
  const uint32_t rates[2][3] = {
      {is_560 ? 19660800u : 23040000u, is_560 ? 39321600u : 48000000u, is_560 ? 78643200u : 96000000u},
      {is_560 ? 10485760u : 9600000u, is_560 ? 19660800u : 19200000u,
       twelve ? (is_560 ? 19660800u : 19200000u) : (is_560 ? 44564480u : 42240000u)}};
  const auto frame_length = [&](int level) {
    // All divisions are whole numbers and cut off. For 800 x 600 on board 203 at level 1,
    // 48,000,000 gives 100 frames a second; 57 MHz over 928 clocks gives 61422 lines a second, so
    // the frame is 614 lines. A window with more pixels than the rate would give 0 and a division
    // by zero on the next line.
    const uint32_t fps = rates[b == 305][level] / uint32_t(c.width) / uint32_t(c.height);
    return int(uint32_t(clock_hz) / uint32_t(line) / fps);
  };
  // Both starts are rounded down and moved by 6: (5, 3) becomes column 10 and row 8.
  const int col = (c.x & ~1) + 6, row_start = (c.y & ~1) + 6;
  const double line_ns = line * 1e9 / clock_hz;
  // The first exposure of 1 ms in lines, rounded to the nearest: 896 clocks at 57 MHz last 15719
  // ns, so 63.6 becomes 64.
  const uint16_t lines = uint16_t(1000 * 1000 / line_ns + 0.5);
  // Register 0x84 is written twice with the same value, before and after the window, and both
  // writes are expected. The frame length has to come from the same function as in the speed
  // entries.
  row.set_mode = row.init +
                 Calls{clocks, sleep(10), control(data_width | 0x1D), trigger_config(0, 0, 1, 0)} +
                 one(0x8B, 5) + Calls{sleep(10)} + mode_list + one(0x84, flags | divider) +
                 one(0x87, mono ? 0x3A01 : 0x3E01) + one(0x89, 0x634B) +
                 one(0x88, twelve ? 0xCF42 : 0xCF21) + one(0xC4, 0x5C00) +
                 one(0x8C, uint16_t(frame_length(c.level))) + Calls{sleep(10)} +
                 one(0x92, uint16_t(row_start)) + one(0x93, uint16_t(c.height)) +
                 one(0x94, uint16_t(col)) + one(0x95, uint16_t(c.width)) +
                 frame_setup(0, 0, c.width, c.height, c.width, c.height, c.format) + one(0x91, 0) +
                 one(0x84, flags | divider) + one(0x8E, lines);
  row.gain_after_mode = 1000;
  for (int level = 0; level < 3; ++level)
    row.speeds[level] =
        timing(one(0x8C, uint16_t(frame_length(level))), line, frame_length(level), clock_hz);
  // Bit 0 is set in all control words of this sensor: 0x1D in the set-up, 0xDD at the start and
  // 0x14D at the stop for 8 bits.
  row.start = {control(1 | data_width | 0xDC)};
  row.stop = one(0x8B, 5) + Calls{control(1 | data_width | 0x14C), "SetClockEnable(0)"};
  row.soft = {"SoftTriggerPulse()"};
  const Calls timing_calls = {"SetTriggerTiming(10,50000)"};
  const auto fpga_part = trigger_rows(timing_calls, timing_calls);
  // Register 0x8B holds the running state: 0x4E free running, 0x144 for both triggered modes, and
  // 5 in the set-up and after the stop.
  row.triggers = {fpga_part[0] + one(0x8B, 0x4E), fpga_part[1] + one(0x8B, 0x144),
                  fpga_part[2] + one(0x8B, 0x144)};
  return row;
}


// ---------------------------------------------------------------------------------------
// PYTHON1300

// A sensor type, board, format, window and level, as for the EV76C.
using Python1300_Case = Ev76c_Case;

// The configuration, then the sequencer words in registers 384 to 478.
Calls python1300_upload() {
  // The rows go out in the order of the list, configuration first. Everything becomes a single
  // register list, with the sequencer appended to it.
  Pairs rows = {{41, 0x085F},  {42, 0x4110},  {43, 0x0008},  {65, 0x382B},  {66, 0x53C8},
                {67, 0x0665},  {68, 0x0085},  {70, 0x1111},  {72, 0x0017},  {128, 0x4714},
                {129, 0x8001}, {171, 0x1002}, {175, 0x0080}, {176, 0x00E6}, {177, 0x0400},
                {194, 0x02A4}, {197, 0x0306}, {204, 0x01E1}, {207, 0x0000}, {211, 0x0E49},
                {215, 0x111F}, {216, 0x7F00}, {219, 0x0020}, {220, 0x3A28}, {221, 0x624D},
                {222, 0x624D}, {224, 0x3E5E}, {227, 0x0000}, {250, 0x2081}};
  // The position in the array is the address, so inserting or removing a word moves all words
  // after it to other registers.
  const uint16_t words[] = {
      0xC800, 0xFB1F, 0xFB1F, 0xFB12, 0xF903, 0xF802, 0xF30F, 0xF30F, 0xF30F, 0xF30A, 0xF101,
      0xF00A, 0xF24B, 0xF226, 0xF001, 0xF402, 0xF001, 0xF402, 0xF001, 0xF401, 0xF007, 0xF20F,
      0xF20F, 0xF202, 0xF006, 0xEC02, 0xE801, 0xEC02, 0xE801, 0xEC02, 0xC801, 0xC800, 0xC800,
      0xCC02, 0xC801, 0xCC02, 0xC801, 0xCC02, 0xC805, 0xC800, 0x0030, 0x207C, 0x2071, 0x0074,
      0x107F, 0x1072, 0x1074, 0x0076, 0x0031, 0x21BB, 0x20B1, 0x20B1, 0x00B1, 0x10BF, 0x10B2,
      0x10B4, 0x00B1, 0x0030, 0x0030, 0x217B, 0x2071, 0x2071, 0x0074, 0x107F, 0x1072, 0x1074,
      0x0076, 0x0031, 0x20BB, 0x20B1, 0x20B1, 0x00B1, 0x10BF, 0x10B2, 0x10B4, 0x00B1, 0x0030,
      0x0030, 0x207C, 0x2071, 0x0073, 0x017A, 0x0078, 0x1074, 0x0076, 0x0031, 0x21BB, 0x20B1,
      0x20B1, 0x00B1, 0x10BF, 0x10B2, 0x10B4, 0x00B1, 0x0030};
  // Word 0 goes to register 384 and the 95th to 478. The count comes from the array itself.
  for (size_t i = 0; i < std::size(words); ++i) rows.emplace_back(uint16_t(384 + i), words[i]);
  return regs(rows);
}

// Builds the PYTHON1300 expectation. The unit of time is chosen so that one line lasts 1 us, which
// lets frame length and exposure be written directly in microseconds.
Driver_Row python1300_row(const Python1300_Case& c) {
  Driver_Row row;
  row.name = c.name;
  row.type = c.type;
  row.board = c.board;
  row.param = mode_param(c.width, c.height, c.format, c.level);
  row.param.resolution.hOffset = c.x;
  row.param.resolution.vOffset = c.y;
  const bool usb = c.board == 100;
  const bool twelve = ((c.format >> 16) & 0xFF) != 8;
  const uint16_t data_width = twelve ? 0x20 : 0;
  row.init = onsemi_power_up(c.board) + sensor_bus(0x00, 0x22, 20);
  // Used only in the clock call of board 100, where it is 2 for 8 bits and 1 for wide data. The
  // other boards have one clock for both.
  const int u = twelve ? 1 : 2;
  const double clock_hz = usb ? 72e6 : 36e6;
  // The multiplier equals the clock in MHz, 72 at 72 MHz and 36 at 36 MHz, so this many clocks are
  // always 1 us. Changing one without the other breaks the unit of all lengths below.
  const int multiplier = usb ? 72 : 36;
  // A full frame's microseconds by level, scaled by the window's pixels.
  const int full_us[2][2][3] = {{{40000, 20000, 11111}, {40000, 33333, 22222}},
                                {{20000, 10000, 4762}, {20000, 20000, 9524}}};
  const auto frame_length = [&](int level) {
    // 1310720 is 1280 x 1024. A window of 800 x 600 at 40000 us gives 14648 after the fraction is
    // cut off. A full frame's 40000 still fits the 16-bit register.
    return int(c.width * c.height * double(full_us[usb][twelve][level]) / 1310720.0);
  };
  const int x = c.x & ~1, y = c.y & ~1;
  // The last column's kernel goes to the high byte and the first one's to the low byte, in units
  // of 8 pixels, with the first made even. For x 36 and a width of 800 these are 104 and 4, so
  // 0x6804. Because the start falls on a multiple of 16, the frame set-up crops x & 0xF columns,
  // here 4.
  const uint16_t columns = uint16_t(((x + c.width - 1) >> 3) << 8 | ((x >> 3) & ~1));
  const auto speed = [&](int level) {
    return one(199, uint16_t(multiplier)) + one(200, uint16_t(frame_length(level)));
  };
  // Register 206 brackets the change: bit 3 is cleared (0x0377) before the new values are written
  // and set again (0x037F) after them.
  const auto exposure = [&](int lines) {
    return one(206, 0x0377) + one(199, uint16_t(multiplier)) + one(201, uint16_t(lines)) +
           one(206, 0x037F);
  };
  // Register 32 rises in steps, 0x7004, 0x7006 and 0x7007, with the upload between the last two.
  // The window follows only after that. The exposure at the end is 1000 lines, which is 1 ms.
  row.set_mode =
      row.init +
      Calls{usb ? clock(36, 1, u, u, 12, 13, 13, 4) : clock(18, 1, 1, 1, 18, 12, 4, 27), sleep(10),
            control(1 | data_width | 0x10), trigger_config(0, 0, 1, 0)} +
      regs({{2, 0}, {8, 0}, {16, 3}, {17, 0x2113}, {20, 0}, {26, 0x2280}, {27, 0x3D2D},
            {32, 0x7004}}) +
      regs({{9, 0}, {32, 0x7006}, {34, 1}, {128, 0}}) + one(192, 0x080C) + python1300_upload() +
      one(204, 0x01E1) +
      regs({{10, 0}, {32, 0x7007}, {40, 3}, {42, 0x4113}, {48, 1}, {64, 1}, {72, 0x17},
            {112, 7}}) +
      one(256, columns) + one(257, uint16_t(y)) + one(258, uint16_t(y + c.height)) +
      speed(c.level) + Calls{sleep(10)} +
      frame_setup(x & 0xF, 0, c.width, c.height, c.width, c.height, c.format) +
      regs({{204, 0x1E1}, {205, 128}}) + exposure(1000);
  row.gain_after_mode = 1000;
  for (int level = 0; level < 3; ++level)
    row.speeds[level] = timing(speed(level), multiplier, frame_length(level), clock_hz);
  row.start = {control(1 | data_width | 0xD0)};
  // After the sensor stops and the clock call, the set-up is taken back in reverse: register 32
  // returns from 0x7007 to 0x7006 and then 0x7004, and the registers raised in each step are
  // cleared with it.
  row.stop = one(192, 0x080C) + Calls{control(1 | data_width | 0x140), "SetClockEnable(0)"} +
             regs({{192, 0x080C}, {10, 0x0999}, {32, 0x7006}, {40, 0}, {42, 0x4110}, {48, 0},
                   {64, 0}, {72, 0x10}, {112, 0}}) +
             regs({{9, 0}, {32, 0x7004}, {34, 0}}) + regs({{8, 0x0099}, {16, 0}});
  row.soft = {"SoftTriggerPulse()"};
  const Calls timing_calls = {"SetTriggerTiming(10,50000)"};
  const auto fpga_part = trigger_rows(timing_calls, timing_calls);
  // Bit 0 of register 192 lets the sensor run and bit 4 selects the triggered mode: 0x080C is
  // stopped, 0x080D free running, 0x081D triggered.
  row.triggers = {fpga_part[0] + one(192, 0x080D), fpga_part[1] + one(192, 0x081D),
                  fpga_part[2] + one(192, 0x081D)};
  return row;
}

}  // namespace

// Turns each case table into rows and returns them in one list, sensor by sensor in the order
// below. A new case needs only a line in its table; a new sensor also needs its own loop before
// the return.
std::vector<Driver_Row> onsemi_rows() {
  using namespace fmt;
  // The cases cover each clock group of the boards, both data widths and the three levels. The two
  // formats stand side by side, first the one asked for, then the one delivered.
  const Ar0134_Case ar0134[] = {
      // Board 0 offers 8 bits only: Mono12 falls back to Mono8.
      {"AR0134M plain board 0", 10, 0, mono12, mono8, 1280, 960, 0, 0, 2},
      {"AR0134C board 1, odd narrow window", 11, 1, gr8, gr8, 640, 480, 5, 7, 1},
      {"AR0134C board 3", 11, 3, gr12, gr12, 1280, 960, 0, 0, 2},
      {"AR0134M board 100, 12 bits", 10, 100, mono12, mono12, 1280, 960, 0, 0, 0},
      {"AR0134C board 201, 12 bits", 11, 201, gr12, gr12, 1280, 720, 0, 120, 2},
      {"AR0134M board 203", 10, 203, mono8, mono8, 1024, 768, 128, 96, 2},
      {"AR0134M board 300", 10, 300, mono8, mono8, 1280, 960, 0, 0, 2},
      {"AR0134C board 305", 11, 305, gr8, gr8, 800, 600, 240, 180, 1},
      // A plain board without a power-up sequence, outside the frame set-up's boards.
      {"AR0134C plain board 303", 11, 303, gr12, gr12, 1280, 960, 0, 0, 2},
  };
  std::vector<Driver_Row> rows;
  for (const Ar0134_Case& c : ar0134) rows.push_back(ar0134_row(c));
  const Ar0144_Case ar0144[] = {
      {"AR0144 full heads", mono8, 1280, 800, 0, 0, 2},
      // Window x 5 starts at column 8.
      {"AR0144 12 bits, odd window start", mono12, 640, 400, 5, 3, 0},
  };
  for (const Ar0144_Case& c : ar0144) rows.push_back(ar0144_row(c));
  // The last number is the sensor mask, which matters on board 106 only.
  const Ar0234_Case ar0234[] = {
      {"AR0234M board 100", 19, 100, mono12, 1920, 1200, 0, 0, 2, -1},
      // Mask 0b0101: two heads, two output widths.
      {"AR0234C board 106, heads 1 and 3", 20, 106, gr8, 1920, 1080, 0, 60, 1, 0x35},
      {"AR0234C board 106, one head", 20, 106, gr8, 1280, 720, 0, 0, 2, 0x4},
      // An odd x starts at the even column below, plus 8.
      {"AR0234C board 201, odd window", 20, 201, gr12, 1280, 960, 5, 3, 0, -1},
      {"AR0234M board 305, 8 bits", 19, 305, mono8, 1920, 1200, 0, 0, 2, -1},
      {"AR0234C board 305, 12 bits", 20, 305, gr12, 1920, 1200, 0, 0, 1, -1},
  };
  for (const Ar0234_Case& c : ar0234) rows.push_back(ar0234_row(c));
  // The fields start with the board, as this sensor has a single type. Boards 9, 303 and 104 are
  // the ones missing from the common FPGA list.
  const Ar0130_Case ar0130[] = {
      {"AR0130 plain board 0", 0, gr12, gr8, 1280, 960, 0, 0, 2},
      {"AR0130 board 1", 1, gr8, gr8, 1280, 960, 0, 0, 2},
      {"AR0130 board 9", 9, gr12, gr12, 1280, 720, 3, 5, 1},
      // Level 0 counts 12 MHz also where the PLL has the type-100 values.
      {"AR0130 board 100", 100, gr8, gr8, 1280, 960, 0, 0, 0},
      {"AR0130 board 201", 201, gr12, gr12, 800, 600, 64, 32, 2},
      {"AR0130 board 303", 303, gr8, gr8, 1280, 960, 0, 0, 2},
      {"AR0130 board 305", 305, gr8, gr8, 1280, 960, 0, 0, 1},
      {"AR0130 plain board 104", 104, gr8, gr8, 640, 480, 0, 0, 2},
  };
  for (const Ar0130_Case& c : ar0130) rows.push_back(ar0130_row(c));
  // These lines end with the window's offsets, since the case has no level.
  const Mt9v024_Case mt9v024[] = {
      // A plain board runs at 24 MHz with blanking 330 and 55.
      {"MT9V024C plain board 0", 5, 0, gr12, gr8, 752, 480, 0, 0},
      {"MT9V024M board 1", 6, 1, mono12, mono12, 752, 480, 0, 0},
      {"MT9V024C board 201, odd window", 5, 201, gr8, gr8, 640, 480, 7, 3},
      {"MT9V024M board 300", 6, 300, mono8, mono8, 752, 480, 0, 0},
      {"MT9V024C board 301", 5, 301, gr12, gr12, 320, 240, 100, 60},
      {"MT9V024M plain board 100", 6, 100, mono8, mono8, 752, 480, 0, 0},
  };
  for (const Mt9v024_Case& c : mt9v024) rows.push_back(mt9v024_row(c));
  const Mt9p031_Case mt9p031[] = {
      {"MT9P031C plain board 0", 3, 0, gr12, gr8, 2592, 1944, 0, 0, 2},
      {"MT9P031M board 1", 4, 1, mono12, mono12, 2592, 1944, 0, 0, 1},
      // Window x = 3, y = 3 starts at column 14 and row 54.
      {"MT9P031C board 100, odd window", 3, 100, gr8, gr8, 640, 480, 3, 3, 0},
      // 96 MHz, 2592 wide: the column term 1597 decides.
      {"MT9P031C board 201", 3, 201, gr12, gr12, 2592, 1944, 0, 0, 2},
      {"MT9P031M board 300", 4, 300, mono8, mono8, 1920, 1080, 336, 432, 2},
      {"MT9P031C board 305", 3, 305, gr8, gr8, 1280, 960, 0, 0, 1},
      {"MT9P031M plain board 104", 4, 104, mono8, mono8, 800, 600, 0, 0, 2},
  };
  for (const Mt9p031_Case& c : mt9p031) rows.push_back(mt9p031_row(c));
  const Mt9t001_Case mt9t001[] = {
      {"MT9T001 plain board 0", 0, gr12, gr8, 2048, 1536, 0, 0, 2},
      {"MT9T001 board 1, level 0", 1, gr12, gr12, 2048, 1536, 0, 0, 0},
      // A window at odd x and y is programmed at that odd position.
      {"MT9T001 board 100, odd window", 100, gr8, gr8, 640, 480, 3, 5, 1},
      {"MT9T001 board 201", 201, gr8, gr8, 1600, 1200, 0, 0, 2},
      {"MT9T001 board 300", 300, gr12, gr12, 2048, 1536, 0, 0, 2},
      {"MT9T001 board 302", 302, gr8, gr8, 1024, 768, 11, 7, 1},
  };
  for (const Mt9t001_Case& c : mt9t001) rows.push_back(mt9t001_row(c));
  const Ev76c_Case ev76c[] = {
      // 57 MHz / 896 clocks / 60 frames per second: 1060 lines.
      {"EV76C560C board 201, full frame", 24, 201, gr8, 1280, 1024, 0, 0, 2},
      // At 28.5 MHz half the lines give the same rate.
      {"EV76C560M board 100, 12 bits", 25, 100, mono12, 1280, 1024, 0, 0, 2},
      {"EV76C560C board 305, 12 bits", 24, 305, gr12, 1280, 1024, 0, 0, 2},
      {"EV76C570C board 203, odd window", 26, 203, gr8, 800, 600, 5, 3, 1},
      {"EV76C570M board 305", 27, 305, mono8, 1600, 1200, 0, 0, 2},
      {"EV76C570C board 100, 12 bits", 26, 100, gr12, 1600, 1200, 0, 0, 0},
  };
  for (const Ev76c_Case& c : ev76c) rows.push_back(ev76c_row(c));
  const Mt9m001_Case mt9m001[] = {
      {"MT9M001 plain board 0", 7, 0, mono12, mono8, 1280, 1024, 0, 0, 2},
      {"MT9M001 board 1, level 0", 7, 1, mono12, mono12, 1280, 1024, 0, 0, 0},
      {"MT9M001 colour board 201, odd window", 12, 201, gr8, gr8, 640, 480, 5, 9, 1},
      {"MT9M001 board 300", 7, 300, mono8, mono8, 1280, 1024, 0, 0, 2},
      {"MT9M001 board 302", 7, 302, mono8, mono8, 1024, 768, 0, 0, 2},
      {"MT9M001 plain board 100", 12, 100, gr8, gr8, 1280, 1024, 0, 0, 2},
  };
  for (const Mt9m001_Case& c : mt9m001) rows.push_back(mt9m001_row(c));
  // Board 7 with mask 0x7 covers the two-head path, in which the total width is 3840.
  const Mt9j003_Case mt9j003[] = {
      {"MT9J003C board 1", 8, 1, gr12, gr12, 3664, 2748, 0, 0, 2, -1},
      // Two sensors: level 2 keeps the halved rate.
      {"MT9J003M board 7, two heads", 9, 7, mono8, mono8, 1920, 1080, 0, 0, 2, 0x7},
      {"MT9J003C board 100, level 0", 8, 100, gr8, gr8, 1280, 960, 3, 5, 0, -1},
      {"MT9J003M board 201", 9, 201, mono12, mono12, 3664, 2748, 0, 0, 1, -1},
      {"MT9J003C board 300, 8 bits only", 8, 300, gr12, gr8, 2048, 1536, 0, 0, 2, -1},
  };
  for (const Mt9j003_Case& c : mt9j003) rows.push_back(mt9j003_row(c));
  const Ov7725_Case ov7725[] = {
      // A window start of (3, 5) is programmed as (2, 4).
      {"OV7725 board 303", 303, 640, 480, 3, 5, 2},
      {"OV7725 board 1, level 0", 1, 320, 240, 0, 0, 0},
      {"OV7725 plain board 0, odd size", 0, 321, 241, 10, 20, 1},
  };
  for (const Ov7725_Case& c : ov7725) rows.push_back(ov7725_row(c));
  const Python1300_Case python1300[] = {
      {"PYTHON1300C board 100, full frame", 28, 100, gr8, 1280, 1024, 0, 0, 2},
      {"PYTHON1300M board 100, 12 bits", 29, 100, mono12, 1280, 1024, 0, 0, 1},
      // 36 MHz, full frame at level 1: 20000 us a frame (50 a second).
      {"PYTHON1300C board 201, full frame", 28, 201, gr8, 1280, 1024, 0, 0, 1},
      // Columns from x = 20 in kernels of 8: 2 to 82, the FPGA crops 4; 200 frames a second.
      {"PYTHON1300C board 201, window at x 20", 28, 201, gr8, 640, 512, 20, 0, 1},
      {"PYTHON1300M board 203, 12 bits, odd window", 29, 203, mono12, 800, 600, 37, 11, 0},
  };
  for (const Python1300_Case& c : python1300) rows.push_back(python1300_row(c));
  return rows;
}
