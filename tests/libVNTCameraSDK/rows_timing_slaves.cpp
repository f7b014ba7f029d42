// The table rows of the IMX183, IMX226, IMX206 and IMX533 drivers, whose frame and line timing
// the FPGA makes.

#include "Driver_Rows.h"

using namespace vnt;

namespace {

// Handed over for both external trigger modes of every row in this table, unlike the pulse-width
// sensors, where it depends on the case.
const Calls kTiming = {"SetTriggerTiming(10,50000)"};

// The sensor's start: standby off, the master start, the mode bits of register 0x01.
Calls slave_start(uint16_t first, uint16_t mode_bits) {
  // The register named by first is set to 2 and, after 1 ms, back to 0 before the mode bits and
  // the start bit in 0x02 are written. The final 100 ms belongs to the sequence, so the FPGA
  // timing that follows in slave_row comes after it.
  return regs({{0x03, 0}}) + regs({{first, 0x02}}) + Calls{sleep(1)} + regs({{first, 0x00}}) +
         regs({{0x01, mode_bits}}) + regs({{0x02, 0x01}}) + Calls{sleep(100)};
}

// The gain of 1000 the mode sets: digital gain at unity, code 0.
Calls unity_gain(bool short_registers) {
  if (short_registers) return one(0x11, 0) + one(0x0A, 0) + one(0x09, 0);
  return one(0x0011, 0) + one(0x000A, 0) + one(0x0009, 0);
}

// Input for one expected row, filled by position like a plain list. The sensor's own registers are
// spelled out in lists, while the frame and line lengths are kept as numbers because they go to
// the FPGA.
struct Slave_Case {
  std::string name;
  SensorTypeE type;
  int board;
  uint32_t format;
  // The level indexes vmax_levels, so it must be 0, 1 or 2. Note that number stands before level
  // here, while mode_param takes the level first.
  int width, height, x, y, number, level;
  // The clock is a list and not a single string because the IMX533 cases expect no clock call at
  // all and pass it empty.
  Calls init, clock;
  // Both are merged into every control word. The interface bits are 12 for the IMX183 and IMX226,
  // 4 for the IMX206 and 0 for the IMX533.
  unsigned conversion, interface_bits;
  Calls lists;  // between the trigger configuration and the FPGA timing
  int hmax, vmax;  // the mode's
  int crop_x, crop_y;
  Calls after_frame;
  int gain_after_mode;
  std::array<int, 3> vmax_levels;
  // Given separately from the clock call, so the two must be changed together. In the first two
  // IMX183 cases the sixth clock number goes from 18 to 44 and the frequency falls from 72222222
  // to 29545454, in the same proportion.
  double clock_hz;
  // Filled by the IMX533 cases only, which write 1 to register 0x0000 before the control word
  // changes.
  Calls stop_first;  // sensor writes before the FPGA stops
  int soft_result;
};

// Builds the expected sequences for sensors that take their timing from the FPGA. The line and
// frame lengths therefore appear in a line_timing call and not in sensor registers.
Driver_Row slave_row(const Slave_Case& c) {
  Driver_Row row;
  row.name = c.name;
  row.type = c.type;
  row.board = c.board;
  row.param = mode_param(c.width, c.height, c.format, c.level, c.number);
  row.param.resolution.hOffset = c.x;
  row.param.resolution.vOffset = c.y;
  row.init = c.init;
  const unsigned width_code = ((c.format >> 16) & 0xFF) == 8 ? 0 : 0x20;
  // For the 12-bit IMX183 on board 100 this is 1, 0x20 and 12 combined, 0x2D, which makes the
  // mode, start and stop words 0x6D, 0xED and 0x16D.
  const unsigned bits = c.conversion | width_code | c.interface_bits;
  // The sensor lists, with their own start sequence, come before the FPGA timing. The exposure in
  // after_frame must stay last: for the IMX183, IMX226 and IMX206 it replaces the value the lists
  // first put into registers 0x0B and 0x0C.
  row.set_mode = c.init + c.clock + Calls{sleep(10), control(bits | 0x40), trigger_config(0, 0, 1, 0)} +
                 c.lists + Calls{line_timing(unsigned(c.vmax_levels[c.level]), unsigned(c.hmax), 18)} +
                 frame_setup(c.crop_x, c.crop_y, c.width, c.height, c.width, c.height, c.format) +
                 c.after_frame;
  row.gain_after_mode = c.gain_after_mode;
  // The register list is empty because a change of speed gives these sensors no timing registers
  // to write.
  for (int level = 0; level < 3; ++level)
    row.speeds[level] = timing({}, c.hmax, c.vmax_levels[level], c.clock_hz);
  // The control word is enough, since the sensor was already started by the lists of the mode.
  row.start = {control(bits | 0xC0)};
  row.stop = c.stop_first + Calls{control(bits | 0x140), "SetClockEnable(0)"};
  row.soft = {"SoftTriggerPulse()"};
  row.soft_result = c.soft_result;
  // Both external modes get the same timing call, and no sensor writes are added to any mode.
  row.triggers = trigger_rows(kTiming, kTiming);
  return row;
}

std::vector<Driver_Row> imx183_rows() {
  const Calls init100 = gpio_reset({28}) + bus(0x81, 0x12);
  const Calls init201 = fpga_reset() + bus(0x81, 0x12);
  // Everything except the readout mode is common to the IMX183 cases. The mode list goes in after
  // the analogue set-up and before the sensor start.
  const auto lists = [](Calls mode) {
    return regs({{0x0D, 0}, {0x0E, 0}, {0x0F, 0}, {0x10, 0}, {0x08, 0}}) +
           regs({{0x0B, 0x11}, {0x0C, 0x0D}}) + regs({{0x11, 0}, {0x09, 0}, {0x0A, 0}}) +
           // The analogue set-up's quoted rows only.
           regs({{0x58, 0x37}, {0x5A, 0x2B}, {0x312, 0x11}, {0x355, 0x00}, {0x5D3, 0x14},
                 {0x65C, 0x01}, {0x65E, 0x01}}) +
           mode + regs({{0x45, 0}}) + regs({{0x6F, 0}, {0x70, 0}, {0x71, 0}, {0x72, 0}}) +
           slave_start(0x00, 0x01);
  };
  // The three readout lists write the same six registers and differ only in 0x04, 0x05 and 0x06.
  // The first two belong to resolution numbers 22 and 27, the third to number 255.
  const Calls mode22 =
      regs({{0x04, 0x00}, {0x05, 0x03}, {0x06, 0x10}, {0x07, 0x00}, {0x08, 0x00}, {0x1A, 0x00}});
  const Calls mode27 =
      regs({{0x04, 0x19}, {0x05, 0x11}, {0x06, 0x50}, {0x07, 0x00}, {0x08, 0x00}, {0x1A, 0x00}});
  const Calls standard =
      regs({{0x04, 0x54}, {0x05, 0x41}, {0x06, 0x00}, {0x07, 0x00}, {0x08, 0x00}, {0x1A, 0x00}});
  // The 4 lines the mode sets: SVR 0 (already), SHR = VMAX - 4, high byte first.
  const auto four_lines = [](int vmax) {
    // A VMAX of 4000 gives 3996, or 0x0F9C, so 0x0C gets 0x0F and then 0x0B gets 0x9C. The
    // argument must be the doubled VMAX where 12-bit output doubles it, as with 7426.
    const int shr = vmax - 4;
    return unity_gain(true) + regs({{0x0C, uint16_t(shr >> 8)}, {0x0B, uint16_t(shr & 0xFF)}});
  };
  // The levels are 3, 1.5 and 1 times the base VMAX. For mode 27 the middle one shows the
  // rounding: 3713 times 1.5 is cut to 5569 and then doubled to 11138, whereas doubling first
  // would give 11139.
  return {
      slave_row({"IMX183 board 100 mode 22", 22, 100, fmt::gr8, 5472, 3648, 0, 0, 22, 2, init100,
                 {clock(50, 1, 2, 2, 13, 18, 13, 10)}, 0, 12, lists(mode22), 900, 4000, 97, 18,
                 four_lines(4000), 1000, {12000, 6000, 4000}, 72222222, {}, 0}),
      slave_row({"IMX183 board 100 12-bit", 22, 100, fmt::gr12, 1920, 1080, 0, 0, 255, 2, init100,
                 {clock(50, 1, 2, 2, 13, 44, 13, 10)}, 1, 12, lists(standard), 580, 2200, 97, 18,
                 four_lines(2200), 1000, {6600, 3300, 2200}, 29545454, {}, 0}),
      // Mode 27 crops at (49, 10); 12-bit output on the GigE boards doubles VMAX.
      slave_row({"IMX183M board 201 mode 27", 23, 201, fmt::mono12, 2000, 1500, 0, 0, 27, 2,
                 init201, {clock(18, 1, 1, 1, 30, 12, 4, 27)}, 0, 12, lists(mode27), 362, 3713, 49,
                 10, four_lines(7426), 1000, {22278, 11138, 7426}, 21600000, {}, 0}),
      slave_row({"IMX183 board 203", 22, 203, fmt::gr8, 1920, 1080, 0, 0, 255, 2, init201,
                 {clock(18, 1, 1, 1, 30, 12, 4, 27)}, 1, 12, lists(standard), 580, 2200, 97, 18,
                 four_lines(2200), 1000, {6600, 3300, 2200}, 21600000, {}, 0}),
  };
}

std::vector<Driver_Row> imx226_rows() {
  // The argument goes to register 0x05 alone: 0x01 for 8-bit and 0x07 for 12-bit output. The
  // sensor start uses mode bits 0x11, where the IMX183 and IMX206 use 0x01.
  const auto lists = [](uint16_t width) {
    return regs({{0x0D, 0}, {0x0E, 0}, {0x0F, 0}, {0x10, 0}}) +
           regs({{0x0B, 0x11}, {0x0C, 0x0D}}) + regs({{0x11, 0}, {0x09, 0}, {0x0A, 0}}) +
           // The quoted rows of the analogue set-up and of the readout mode.
           regs({{0x4D, 0x10}, {0x54, 0x04}, {0x57, 0x24}, {0x210, 0x0A}, {0x65C, 0x07},
                 {0x700, 0x19}, {0x701, 0x19}}) +
           regs({{0x04, 0x00}, {0x05, width}, {0x06, 0x00}, {0x07, 0x00}, {0x1A, 0x00},
                 {0x26, 0x74}, {0x27, 0x74}, {0x28, 0x74}, {0x7E, 0x20}, {0x7F, 0x01},
                 {0xB6, 0x47}, {0xCE, 0x0E}}) +
           regs({{0x45, 0}}) + slave_start(0x00, 0x11);
  };
  // The 4 lines the mode sets: SHR = 3080 - 4, low byte first.
  const Calls four_lines = unity_gain(true) + regs({{0x0B, 0x04}, {0x0C, 0x0C}});
  // VMAX stays 3080 for the 1080-line windows as well as the 3000-line frame, so one four_lines
  // list fits all the cases. The value 3076 is 0x0C04, hence 0x04 and 0x0C.
  return {
      // The crop: start x + 133, (start y | 1) + 57.
      slave_row({"IMX226 board 100 8-bit", 30, 100, fmt::gr8, 4000, 3000, 0, 0, 255, 2,
                 gpio_reset({28}) + bus(0x81, 0x12), {clock(24, 1, 1, 1, 8, 9, 13, 6)}, 1, 12,
                 lists(0x01), 780, 3080, 133, 58, four_lines, 1000, {9240, 4620, 3080}, 69333333,
                 {}, 0}),
      // An even start row 50 gives the same crop row, (50 | 1) + 57.
      slave_row({"IMX226M board 203 window", 31, 203, fmt::mono8, 1920, 1080, 100, 50, 255, 2,
                 fpga_reset() + bus(0x81, 0x12), {clock(18, 1, 2, 2, 27, 12, 5, 27)}, 1, 12,
                 lists(0x01), 780, 3080, 233, 108, four_lines, 1000, {9240, 4620, 3080}, 24000000,
                 {}, 0}),
      // A window at (100, 51): start (100, 50), crop (233, 108); 12-bit output at 12 MHz.
      slave_row({"IMX226M board 201 12-bit window", 31, 201, fmt::mono12, 1920, 1080, 100, 51, 255,
                 2, fpga_reset() + bus(0x81, 0x12), {clock(18, 1, 2, 2, 54, 12, 5, 27)}, 0, 12,
                 lists(0x07), 780, 3080, 233, 108, four_lines, 1000, {9240, 4620, 3080}, 12000000,
                 {}, 0}),
  };
}

std::vector<Driver_Row> imx206_rows() {
  const auto lists = [](Calls mode, Calls window, int hmax) {
    // Half the line length goes out low byte first: 1680 gives 840, or 0x0348, so 0x007C gets 0x48
    // and 0x007D gets 0x03. The hmax passed here must match the one in the same case.
    const int half = hmax / 2;
    return regs({{0x000D, 0}, {0x000E, 0}, {0x0008, 0}}) + regs({{0x05A2, 0x10}}) +
           regs({{0x000B, 0x11}, {0x000C, 0x0D}}) + regs({{0x0011, 0}, {0x0009, 0}, {0x000A, 0}}) +
           mode + regs({{0x0045, 0}}) + window +
           regs({{0x007C, uint16_t(half & 0xFF)}, {0x007D, uint16_t(half >> 8)}, {0x000D, 0},
                 {0x000E, 0}}) +
           slave_start(0x0000, 0x01);
  };
  const Calls standard = regs(
      {{0x0004, 0x00}, {0x0005, 0x01}, {0x0006, 0x20}, {0x0007, 0x00}, {0x0008, 0x00}, {0x001A, 0x00}});
  // Chosen by resolution number 18 together with 12-bit output. Number 18 with 8-bit output falls
  // back to the standard list, and a case below covers each.
  const Calls twelve_bit = regs(
      {{0x0004, 0x00}, {0x0005, 0x03}, {0x0006, 0x30}, {0x0007, 0x00}, {0x0008, 0x00}, {0x001A, 0x00}});
  const Calls binned = regs(
      {{0x0004, 0x10}, {0x0005, 0x11}, {0x0006, 0x20}, {0x0007, 0x09}, {0x0008, 0x00}, {0x001A, 0x00}});
  // The full frame: row 0, vertical position (3500 - 3458) / 2, columns 0 to 4616.
  const Calls full_window = regs({{0x006F, 0}, {0x0070, 0}, {0x0071, 21}, {0x0072, 0}, {0x00F8, 0},
                                  {0x00F9, 0}, {0x00FA, 0x08}, {0x00FB, 0x12}, {0x00FC, 1}});
  // Binned cases use fixed window registers with 0x00FC at 0, while the computed windows set it to
  // 1. This list belongs to resolution number 16 and the next one to number 17.
  const Calls fixed_a = regs({{0x006F, 0x6C}, {0x0070, 0}, {0x0071, 0xD8}, {0x0072, 0}, {0x00F8, 0},
                              {0x00F9, 0}, {0x00FA, 0}, {0x00FB, 0}, {0x00FC, 0}});
  const Calls fixed_b = regs({{0x006F, 0}, {0x0070, 0}, {0x0071, 0}, {0x0072, 0}, {0x00F8, 0},
                              {0x00F9, 0}, {0x00FA, 0}, {0x00FB, 0}, {0x00FC, 0}});
  // The 4 lines the mode sets: no whole frame, SHS = VMAX - 4, high byte first.
  const auto four_lines = [](int vmax) {
    // A VMAX of 3575 gives 3571, or 0x0DF3, so 0x000C gets 0x0D and 0x000B gets 0xF3.
    const int shs = vmax - 4;
    return unity_gain(false) +
           regs({{0x000C, uint16_t(shs >> 8)}, {0x000B, uint16_t(shs & 0xFF)}});
  };
  const Calls fpga = fpga_reset() + bus(0x81, 0x12);
  // The three VMAX levels are equal in each case, so a row expects the same timing at all three
  // speeds. The vertical position of the larger windows is (3498 - height) / 2: 21 for 3456 lines
  // and 249 for 3000. The crop stays (97, 16) for the unbinned cases, even with the window at
  // (100, 20).
  return {
      slave_row({"IMX206 board 103", 16, 103, fmt::gr8, 4608, 3456, 0, 0, 255, 2,
                 gpio_reset({28}) + bus(0x81, 0x12), {clock(36, 1, 2, 2, 12, 13, 13, 4)}, 1, 4,
                 lists(standard, full_window, 1680), 1680, 3575, 97, 16, four_lines(3575), 1000,
                 {3575, 3575, 3575}, 72000000, {}, 0}),
      // Resolution number 18 with 12-bit output: the 12-bit readout; level 0 clocks 12 MHz.
      slave_row({"IMX206 board 201 12-bit readout", 16, 201, fmt::gr12, 4608, 3456, 0, 0, 18, 0,
                 fpga, {clock(18, 1, 2, 2, 54, 12, 16, 27)}, 0, 4,
                 lists(twelve_bit, full_window, 3360), 3360, 3728, 97, 16, four_lines(3728), 1000,
                 {3728, 3728, 3728}, 12000000, {}, 0}),
      slave_row({"IMX206 board 6 binned", 16, 6, fmt::gr8, 2304, 1728, 0, 0, 16, 2,
                 gpio_reset({23}) + bus(0x81, 0x12), {clock(26, 1, 2, 2, 13, 34, 13, 10)}, 1, 4,
                 lists(binned, fixed_a, 880), 880, 1365, 49, 8, four_lines(1365), 1000,
                 {1365, 1365, 1365}, 18352941, {}, 0}),
      slave_row({"IMX206 board 200 binned wide", 16, 200, fmt::gr8, 2304, 1728, 0, 0, 17, 1, fpga,
                 {clock(18, 1, 2, 2, 27, 12, 8, 27)}, 1, 4, lists(binned, fixed_b, 1320), 1320,
                 1820, 49, 8, four_lines(1820), 1000, {1820, 1820, 1820}, 24000000, {}, 0}),
      // Resolution number 18 with 8-bit output is the standard readout.
      slave_row({"IMX206 board 201 resolution 18 8-bit", 16, 201, fmt::gr8, 4608, 3456, 0, 0, 18,
                 2, fpga, {clock(18, 1, 1, 1, 14, 12, 4, 27)}, 1, 4,
                 lists(standard, full_window, 1680), 1680, 3575, 97, 16, four_lines(3575), 1000,
                 {3575, 3575, 3575}, 46285714, {}, 0}),
      // A window 100 wide: 240 columns at the least; up to 1747 lines the fixed position 875.
      slave_row({"IMX206 board 201 narrow window", 16, 201, fmt::gr8, 100, 100, 0, 0, 255, 2, fpga,
                 {clock(18, 1, 1, 1, 14, 12, 4, 27)}, 1, 4,
                 lists(standard,
                       regs({{0x006F, 0}, {0x0070, 0}, {0x0071, 0x6B}, {0x0072, 3}, {0x00F8, 0},
                             {0x00F9, 0}, {0x00FA, 0xF0}, {0x00FB, 0}, {0x00FC, 1}}),
                       1680),
                 1680, 3575, 97, 16, four_lines(3575), 1000, {3575, 3575, 3575}, 46285714, {}, 0}),
      // A window of 1000 x 3000 at (100, 20): row 10, position 249, columns 96 to 1112.
      slave_row({"IMX206 board 203 window", 16, 203, fmt::gr8, 1000, 3000, 100, 20, 255, 2, fpga,
                 {clock(18, 1, 1, 1, 14, 12, 4, 27)}, 1, 4,
                 lists(standard,
                       regs({{0x006F, 10}, {0x0070, 0}, {0x0071, 249}, {0x0072, 0}, {0x00F8, 96},
                             {0x00F9, 0}, {0x00FA, 0x58}, {0x00FB, 4}, {0x00FC, 1}}),
                       1680),
                 1680, 3575, 97, 16, four_lines(3575), 1000, {3575, 3575, 3575}, 46285714, {}, 0}),
  };
}

std::vector<Driver_Row> imx533_rows() {
  // Several registers are written more than once, so the order settles the final state: 0x00A5
  // goes 1, 0, and back to 1 with the window. The window must therefore stay behind the mode
  // lists. The sleeps and the single register read are checked as steps too.
  const auto lists = [](Calls window) {
    return regs({{0x019E, 0x01}, {0x0133, 0x8D}, {0x0368, 0xE1}, {0x0000, 0x04}, {0x0028, 0x04},
                 {0x0029, 0x00}, {0x00C6, 0x08}, {0x01C0, 0x0A}, {0x01C5, 0x12}, {0x01C6, 0x12},
                 {0x01C9, 0xDF}, {0x04AA, 0x03}, {0x04AB, 0x28}, {0x04CF, 0x02}, {0x067A, 0x33},
                 {0x00AE, 0x01}, {0x0001, 0x40}, {0x0002, 0x10}, {0x0005, 0x01}, {0x0187, 0x02},
                 {0x00A5, 0x01}, {0x0046, 0x07}, {0x00AE, 0x01}}) +
           Calls{"ReadSensorReg(0x0001)", sleep(140)} +
           // The quoted rows of the mode and analog lists.
           regs({{0x0040, 0x0A}, {0x0041, 0x00}, {0x0042, 0x0A}, {0x0043, 0x00}, {0x0053, 0x04},
                 {0x005B, 0x00}, {0x00A5, 0x00}, {0x00A6, 0x00}, {0x00A7, 0x00}, {0x0187, 0x00},
                 {0x018C, 0x00}, {0x018D, 0x00}, {0x0120, 0xBC}, {0x0121, 0x01}, {0x0122, 0x55},
                 {0x0123, 0x00}, {0x00AE, 0x01}}) +
           Calls{sleep(20)} +
           regs({{0x0001, 0x40}, {0x0025, 0x0A}, {0x0052, 0x9B}, {0x0058, 0x8A}, {0x0A2F, 0x73},
                 {0x0A36, 0x73}, {0x00AE, 0x01}}) +
           Calls{sleep(10)} +
           regs({{0x0016, 0xF1}, {0x0017, 0x05}, {0x0030, 0x00}, {0x0031, 0x00}, {0x003E, 0x00},
                 {0x002D, 0x01}, {0x004D, 0x08}, {0x01C3, 0x12}, {0x01C4, 0x12}, {0x01C5, 0x12},
                 {0x01C6, 0x12}}) +
           one(0x0000, 1) + Calls{sleep(5)} + window +
           regs({{0x0012, 0}, {0x0013, 0}, {0x0014, 0}, {0x0015, 0}, {0x0016, 0xF1}, {0x0017, 0x05}}) +
           regs({{0x0000, 0x01}, {0x019E, 0x01}, {0x0000, 0x00}});
  };
  // Sizes are split low byte first: 3008 is 0x0BC0 and 3008 + 2 is 0x0BC2, while the smaller
  // window has 1024 as 0x0400 and 768 + 2 as 0x0302. The row start is the even start row plus 15,
  // so 30 gives 45. These modes set no gain or exposure, so after_frame is empty and the gain is
  // 0.
  return {
      // The window at (0, 0): row start 15, width 3008, height 3008 + 2.
      slave_row({"IMX533 board 100 8-bit", 38, 100, fmt::gr8, 3008, 3008, 0, 0, 255, 2,
                 gpio_reset({45}) + bus(0x81, 0x12), {}, 3, 0,
                 lists(regs({{0x0005, 1}, {0x00A5, 1}, {0x00A6, 0}, {0x00A7, 0}, {0x0006, 15},
                             {0x0007, 0}, {0x0187, 2}, {0x018C, 0xC0}, {0x018D, 0x0B},
                             {0x0008, 0xC2}, {0x0009, 0x0B}})),
                 1188, 3049, 0, 18, {}, 0, {3049, 3049, 3049}, 72000000, one(0x0000, 1), 0}),
      // A window at (17, 31): start (16, 30), column code 1, row start 45.
      slave_row({"IMX533 board 201 12-bit window", 38, 201, fmt::gr12, 1024, 768, 17, 31, 255, 2,
                 fpga_reset() + bus(0x81, 0x12), {}, 3, 0,
                 lists(regs({{0x0005, 1}, {0x00A5, 1}, {0x00A6, 1}, {0x00A7, 0}, {0x0006, 45},
                             {0x0007, 0}, {0x0187, 2}, {0x018C, 0x00}, {0x018D, 0x04},
                             {0x0008, 0x02}, {0x0009, 0x03}})),
                 1188, 3049, 0, 18, {}, 0, {3049, 3049, 3049}, 21600000, one(0x0000, 1), 0}),
  };
}

}  // namespace

std::vector<Driver_Row> timing_slave_rows() {
  std::vector<Driver_Row> rows;
  for (auto part : {imx183_rows, imx226_rows, imx206_rows, imx533_rows}) {
    // The result needs a name because begin and end must come from the same vector; calling part
    // twice would give iterators into two different ones.
    auto more = part();
    rows.insert(rows.end(), more.begin(), more.end());
  }
  return rows;
}
