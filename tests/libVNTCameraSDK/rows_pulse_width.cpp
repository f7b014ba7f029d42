// The table rows of the IMX296, IMX287, IMX297, IMX264 and IMX265 drivers (one register map,
// the exposure offset and the pulse-width trigger).

#include "Driver_Rows.h"

using namespace vnt;

namespace {

// Input for one expected row. The cases below fill it by position, so adding or moving a field
// shifts the meaning of their brace lists, and swapped neighbours of one type, such as crop_x and
// crop_y, still compile.
struct Pulse_Case {
  std::string name;
  SensorTypeE type;
  int board;
  uint32_t format;
  int width, height, x, y;
  Calls init;
  std::string clock;
  unsigned conversion;  // the conversion bits of the control word
  Calls lists;          // between the trigger configuration and the window
  Calls window;
  int hmax;
  // Indexed by speed level. In each case below entry 0 is three times and entry 1 twice entry 2,
  // as in 3354, 2236, 1118. The mode itself is expected with entry 2, the shortest frame.
  std::array<int, 3> vmax;
  double clock_hz;
  int crop_x, crop_y;
  Calls after_frame;  // the gain and lines the mode sets
  int gain_after_mode;
  bool fpga_starts_first;
  // Read only when fpga_starts_first is false, as the value of the last 0xFFFF entry of the start
  // list. The IMX264 and IMX265 cases pass 0 because their start list has no such entry.
  uint16_t settle_ms;
  Calls free_run;         // the sensor's free-running registers
  Calls external_timing;  // after the trigger configuration of mode 2
};

// Joins the parts of one case into the full call sequences a driver must produce, in order.
// Whatever the drivers have in common is written here once; a step that differs between them has
// to come in through the case.
Driver_Row pulse_row(const Pulse_Case& c) {
  Driver_Row row;
  row.name = c.name;
  row.type = c.type;
  row.board = c.board;
  row.param = mode_param(c.width, c.height, c.format);
  // The request keeps the offsets as the caller gives them, while the window list and crop hold
  // the expected result. A request at 101 against a window list starting at 100 therefore checks
  // the rounding too.
  row.param.resolution.hOffset = c.x;
  row.param.resolution.vOffset = c.y;
  row.init = c.init;
  // Bits 16 to 23 of the format value decide the output width: 8 there gives 0, and any other
  // value sets 0x20.
  const unsigned width_code = ((c.format >> 16) & 0xFF) == 8 ? 0 : 0x20;
  // These bits stay the same in the mode, start and stop control words. With conversion 1, 8-bit
  // output gives 5, so the words are 0x45, 0xC5 and 0x145; 12-bit output gives 0x25, so they are
  // 0x65, 0xE5 and 0x165.
  const unsigned bits = c.conversion | width_code | 4;
  // Setting a mode repeats the whole start-up sequence before the clock is programmed. The sensor
  // lists and window come ahead of the line and frame lengths, and the gain and exposure writes of
  // after_frame come last.
  row.set_mode = c.init +
                 Calls{c.clock, sleep(20), control(bits | 0x40), trigger_config(0, 0, 1, 0)} +
                 c.lists + c.window +
                 timing_list(0x0210, uint32_t(c.vmax[2]), 0x0214, uint32_t(c.hmax)) +
                 Calls{sleep(10)} +
                 frame_setup(c.crop_x, c.crop_y, c.width, c.height, c.width, c.height, c.format) +
                 c.after_frame;
  row.gain_after_mode = c.gain_after_mode;
  // Only the frame length changes with the level; the line length and clock stay those of the
  // mode.
  for (int level = 0; level < 3; ++level)
    row.speeds[level] = timing(timing_list(0x0210, uint32_t(c.vmax[level]), 0x0214, uint32_t(c.hmax)),
                               c.hmax, c.vmax[level], c.clock_hz);
  // The two orders are mirror images. Either the control word goes out first and the two sensor
  // registers follow, or the registers are cleared first, with a 0xFFFF entry after each, and the
  // control word comes last.
  if (c.fpga_starts_first)
    row.start = Calls{control(bits | 0xC0)} + regs({{0x0200, 0}, {0x020A, 0}});
  else
    row.start = regs({{0x0200, 0}, {0xFFFF, 1}, {0x020A, 0}, {0xFFFF, c.settle_ms}}) +
                Calls{control(bits | 0xC0)};
  // Stopping has one order for both start variants: the control word, then the two registers start
  // cleared back to 1, and the clock off at the end, after the last sensor write.
  row.stop = Calls{control(bits | 0x140)} + regs({{0x0200, 1}, {0x020A, 1}}) +
             Calls{"SetClockEnable(0)"};
  row.soft = {"SoftTriggerPulse()"};
  row.triggers = trigger_rows({}, c.external_timing);
  // The register writes are appended, so they are expected after the calls trigger_rows supplies.
  // Mode 0 takes its list from the case because the IMX287 clears one register where the others
  // clear two.
  row.triggers[0] = row.triggers[0] + c.free_run;
  row.triggers[1] = row.triggers[1] + regs({{0x02AE, 1}, {0x020B, 1}});
  row.triggers[2] = row.triggers[2] + regs({{0x02AE, 1}, {0x020B, 1}});
  return row;
}

// The window list: start x, width, start y, height.
Calls window_list(int x, int width, int y, int height) {
  // Each value is split low byte first: a width of 640 is 0x0280, so 0x0514 gets 0x80 and 0x0515
  // gets 0x02. The list runs x, width, y, height, so the addresses do not ascend. Full-size cases
  // write 0 to 0x0500 and none of the rest.
  return regs({{0x0500, 3},
               {0x0510, uint16_t(x & 0xFF)},
               {0x0511, uint16_t(x >> 8)},
               {0x0514, uint16_t(width & 0xFF)},
               {0x0515, uint16_t(width >> 8)},
               {0x0512, uint16_t(y & 0xFF)},
               {0x0513, uint16_t(y >> 8)},
               {0x0516, uint16_t(height & 0xFF)},
               {0x0517, uint16_t(height >> 8)}});
}

// The gain of 1000 (code 0) and the shutter start of 2 lines the IMX264 and IMX265 set.
Calls gain_and_two_lines(int vmax) {
  // For a VMAX of 2088 this is 2086, or 0x0826, so 0x028D gets 0x26 and 0x028E gets 0x08. The
  // third byte is fixed at 0, which holds while the result stays below 65536.
  const int shs = vmax - 2;
  return one(0x0404, 0) + one(0x0405, 0) +
         regs({{0x028D, uint16_t(shs & 0xFF)}, {0x028E, uint16_t(shs >> 8)}, {0x028F, 0}});
}

// The free-running counterpart of the two writes of 1 that pulse_row adds for modes 1 and 2. It is
// built during start-up, so pulse_width_rows must not be called from a static initialiser in
// another source file, where this may not exist yet.
const Calls kBothFree = regs({{0x02AE, 0}, {0x020B, 0}});
// Passed by the IMX265 cases only; the IMX264 cases leave their external timing empty.
const Calls kTiming = {"SetTriggerTiming(10,50000)"};

// One pair of register lists serves all three cases, so neither board nor output width changes it.
// Only the clock, the window and the line and frame lengths differ.
std::vector<Driver_Row> imx296_rows() {
  // List A's quoted rows and list B.
  const Calls lists =
      regs({{0x0200, 0x01}, {0x0C00, 0x80}, {0x0205, 0xF0}, {0x070B, 0x7F}, {0x120E, 0x58},
            {0x0210, 0x5E}, {0x12C8, 0x00}, {0x03C8, 0xF3}, {0x03D0, 0xF4}, {0x02DF, 0x00}}) +
      regs({{0x0289, 0xB0}, {0x028A, 0x0F}, {0x028B, 0xB0}, {0x028C, 0x0C}, {0x138C, 0xA8},
            {0x1314, 0x45}, {0x0412, 0x09}, {0x020E, 0x00}, {0x0454, 0x3C}, {0x0455, 0x00}});
  // Board 100 resets through GPIO 28 and board 201 through the FPGA; the bus set-up after it is
  // the same.
  const Calls init100 = gpio_reset({28}) + bus(0, 0x12), init201 = fpga_reset() + bus(0, 0x12);
  return {
      pulse_row({"IMX296 board 100 8-bit", 48, 100, fmt::gr8, 1440, 1080, 0, 0, init100,
                 clock(27, 1, 1, 1, 10, 13, 13, 6), 1, lists, one(0x0500, 0), 1100,
                 {3354, 2236, 1118}, 74250000, 0, 0, {}, 0, false, 10, kBothFree, {}}),
      // 12-bit output on board 100 doubles the line length.
      pulse_row({"IMX296 board 100 12-bit", 48, 100, fmt::gr12, 1440, 1080, 0, 0, init100,
                 clock(27, 1, 1, 1, 10, 13, 13, 6), 1, lists, one(0x0500, 0), 2200,
                 {3354, 2236, 1118}, 74250000, 0, 0, {}, 0, false, 10, kBothFree, {}}),
      // A window at (101, 51) starts at (100, 50) on the sensor; VMAX 480 + 30.
      pulse_row({"IMX296M board 201 window", 49, 201, fmt::mono12, 640, 480, 101, 51, init201,
                 clock(18, 1, 2, 2, 24, 12, 6, 27), 1, lists, window_list(100, 640, 50, 480), 1100,
                 {1530, 1020, 510}, 37125000, 0, 0, {}, 0, false, 10, kBothFree, {}}),
  };
}

std::vector<Driver_Row> imx287_rows() {
  const Calls list_a =
      regs({{0x0200, 0x01}, {0x0C00, 0x80}, {0x020D, 0x28}, {0x1214, 0x1C}, {0x041A, 0x00},
            {0x0426, 0x02}, {0x0A32, 0xF5}, {0x0A33, 0x00}, {0x0F48, 0xA3}, {0x0F49, 0x00},
            {0x0F4A, 0x85}, {0x0F4B, 0x00}, {0x0958, 0xA3}, {0x0959, 0x00}, {0x095A, 0x85},
            {0x095B, 0x00}, {0x0279, 0x08}, {0x0AA2, 0xF6}, {0x0AA3, 0x00}, {0x02AF, 0x0D},
            {0x12C1, 0xF6}, {0x12C7, 0x0F}, {0x12C8, 0x00}, {0x03C8, 0xF3}, {0x03D0, 0xF4}});
  const Calls list_b =
      regs({{0x0289, 0xB0}, {0x028A, 0x0F}, {0x028B, 0xB0}, {0x028C, 0x0C}, {0x0412, 0x09},
            {0x020E, 0x00}, {0x0205, 0x21}, {0x021B, 0x01}, {0x021C, 0x30}, {0x0454, 0x3C},
            {0x0455, 0x00}});
  // The 8-bit case expects this list with conversion 2, the 12-bit case the shorter one with
  // conversion 0. Either goes between list_a and list_b.
  const Calls ten_bit = regs({{0x020C, 0x02}, {0x120E, 0x58}, {0x1241, 0x2A}, {0x0216, 0x02},
                              {0x0365, 0x00}, {0x0369, 0x10}, {0x036A, 0x02}, {0x0382, 0x01},
                              {0x12A2, 0x06}});
  const Calls twelve_bit = regs({{0x020C, 0x01}, {0x0216, 0x01}});
  // Free running clears 0x020B only.
  const Calls free_run = one(0x020B, 0);
  return {
      pulse_row({"IMX287 board 201 8-bit", 46, 201, fmt::gr8, 720, 540, 0, 0,
                 fpga_reset() + bus(0, 0x12), clock(18, 1, 1, 1, 24, 12, 6, 27), 2,
                 list_a + ten_bit + list_b, one(0x0500, 0), 824, {1758, 1172, 586}, 37125000, 0, 0,
                 {}, 0, false, 10, free_run, {}}),
      // A 320 x 240 window: HMAX 444 (doubled for 12-bit output on board 100), VMAX 282.
      pulse_row({"IMX287M board 100 12-bit window", 47, 100, fmt::mono12, 320, 240, 0, 0,
                 gpio_reset({28}) + bus(0, 0x12), clock(27, 1, 1, 1, 10, 13, 13, 6), 0,
                 list_a + twelve_bit + list_b, window_list(0, 320, 0, 240), 888, {846, 564, 282},
                 74250000, 0, 0, {}, 0, false, 10, free_run, {}}),
  };
}

// Follows the IMX296 pattern, but with 100 instead of 10 as the last 0xFFFF value of the start
// list. On board 100, 12-bit output doubles the line length from 1070 to 2140; on board 201 it
// stays 1070, at half the clock.
std::vector<Driver_Row> imx297_rows() {
  // The start-up list's quoted rows and the list of ten.
  const Calls lists =
      regs({{0x0200, 0x01}, {0x0C00, 0x80}, {0x0205, 0xF0}, {0x070B, 0x7F}, {0x020D, 0x28},
            {0x03C8, 0xF3}, {0x03D0, 0xF4}, {0x02DF, 0x00}}) +
      regs({{0x0289, 0xB0}, {0x028A, 0x0F}, {0x028B, 0xB0}, {0x028C, 0x0C}, {0x138C, 0xA8},
            {0x1314, 0xC5}, {0x0412, 0x09}, {0x020E, 0x00}, {0x0454, 0x3C}, {0x0455, 0x00}});
  const Calls init100 = gpio_reset({28}) + bus(0, 0x12);
  return {
      pulse_row({"IMX297 board 100 8-bit", 42, 100, fmt::gr8, 720, 540, 0, 0, init100,
                 clock(27, 1, 1, 1, 10, 13, 13, 6), 1, lists, regs({{0x0500, 0}}), 1070,
                 {1722, 1148, 574}, 74250000, 0, 0, {}, 0, false, 100, kBothFree, {}}),
      pulse_row({"IMX297 board 100 12-bit", 42, 100, fmt::gr12, 720, 540, 0, 0, init100,
                 clock(27, 1, 1, 1, 10, 13, 13, 6), 1, lists, regs({{0x0500, 0}}), 2140,
                 {1722, 1148, 574}, 74250000, 0, 0, {}, 0, false, 100, kBothFree, {}}),
      pulse_row({"IMX297M board 201 window", 43, 201, fmt::mono12, 640, 480, 0, 0,
                 fpga_reset() + bus(0, 0x12), clock(18, 1, 2, 2, 24, 12, 6, 27), 1, lists,
                 window_list(0, 640, 0, 480), 1070, {1530, 1020, 510}, 37125000, 0, 0, {}, 0,
                 false, 100, kBothFree, {}}),
  };
}

// Both sensors share list11 and start the FPGA before the sensor. They are also the only cases
// here in which the mode sets a gain and an exposure, hence the 1000 in gain_after_mode.
std::vector<Driver_Row> imx264_265_rows() {
  const Calls list11 =
      regs({{0x020D, 0x00}, {0x0219, 0x00}, {0x0289, 0x16}, {0x028A, 0x00}, {0x028B, 0x16},
            {0x028C, 0x00}, {0x029E, 0x08}, {0x02A0, 0x04}, {0x02AF, 0x0E}, {0x0454, 0xF0},
            {0x0455, 0x00}});
  // The start-up lists' quoted rows; the IMX265's has 0x120D = 0xB8 after its sixteenth.
  const Calls start264 =
      regs({{0x0200, 0x01}, {0x0201, 0xD0}, {0x0202, 0xAA}, {0x0F02, 0x6E}, {0x0FE6, 0xAE},
            {0x0FE7, 0x01}, {0x03EA, 0x00}});
  const Calls start265 =
      regs({{0x0200, 0x01}, {0x0201, 0xD0}, {0x0202, 0xAA}, {0x0F02, 0x6E}, {0x120D, 0xB8},
            {0x0FE6, 0xAE}, {0x0FE7, 0x01}, {0x03EA, 0x00}});
  const std::string usb_clock = clock(27, 1, 1, 1, 10, 13, 13, 6);
  const std::string gige_clock = clock(18, 1, 1, 1, 12, 12, 4, 27);
  // In these five cases VMAX is the height plus 40: 2048 gives 2088, 1080 gives 1120 and 1536
  // gives 1576. The GigE clock also runs at 74.25 MHz here, so the 12-bit line length doubles on
  // board 201, from 1254 to 2508 for the IMX265.
  return {
      // The full output: 0x0500 = 0, VMAX 2088, the FPGA crop (9, 15).
      pulse_row({"IMX264 board 100 full", 32, 100, fmt::gr8, 2448, 2048, 0, 0,
                 gpio_reset({28}) + bus(0, 0x12), usb_clock, 0, start264 + list11, one(0x0500, 0),
                 996, {6264, 4176, 2088}, 74250000, 9, 15, gain_and_two_lines(2088), 1000, true,
                 0, kBothFree, {}}),
      // 1920 x 1080 at x 101: sensor column 101 (start 100 + 1), VMAX 1120, crop (0, 11); 12-bit
      // output doubles the GigE line length.
      pulse_row({"IMX264M board 201 12-bit window", 33, 201, fmt::mono12, 1920, 1080, 101, 0,
                 fpga_reset() + bus(0, 0x12), gige_clock, 0, start264 + list11,
                 window_list(101, 1920, 0, 1080), 2964, {3360, 2240, 1120}, 74250000, 0, 11,
                 gain_and_two_lines(1120), 1000, true, 0, kBothFree, {}}),
      pulse_row({"IMX265 board 203 full", 34, 203, fmt::gr8, 2048, 1536, 0, 0,
                 fpga_reset() + bus(0, 0x12), gige_clock, 0, start265 + list11, one(0x0500, 0),
                 1254, {4728, 3152, 1576}, 74250000, 9, 15, gain_and_two_lines(1576), 1000, true,
                 0, kBothFree, kTiming}),
      pulse_row({"IMX265 board 201 12-bit", 34, 201, fmt::gr12, 2048, 1536, 0, 0,
                 fpga_reset() + bus(0, 0x12), gige_clock, 0, start265 + list11, one(0x0500, 0),
                 2508, {4728, 3152, 1576}, 74250000, 9, 15, gain_and_two_lines(1576), 1000, true,
                 0, kBothFree, kTiming}),
      pulse_row({"IMX265M board 100 full", 35, 100, fmt::mono8, 2048, 1536, 0, 0,
                 gpio_reset({28}) + bus(0, 0x12), usb_clock, 0, start265 + list11, one(0x0500, 0),
                 846, {4728, 3152, 1576}, 74250000, 9, 15, gain_and_two_lines(1576), 1000, true,
                 0, kBothFree, kTiming}),
  };
}

}  // namespace

std::vector<Driver_Row> pulse_width_rows() {
  std::vector<Driver_Row> rows;
  // The braced list compiles only while all the functions have the same signature. Its order is
  // the order of the rows.
  for (auto part : {imx296_rows, imx287_rows, imx297_rows, imx264_265_rows}) {
    auto more = part();
    rows.insert(rows.end(), more.begin(), more.end());
  }
  return rows;
}
