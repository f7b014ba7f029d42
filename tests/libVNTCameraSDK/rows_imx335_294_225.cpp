// The table rows of the IMX335, IMX294 and IMX225 drivers.

#include "Sony_Driver_Rows.h"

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
  unsigned setup_word, start_word, stop_word;
  bool ten_bit;      // AD width
  bool slow_inputs;  // boards 306 and 9
  int hmax;
  std::array<int, 3> vmax;  // levels 0, 1, 2
  double clock_hz;
  Pairs window;  // the 17 pairs
};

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
  for (int level = 0; level < 3; ++level)
    row.speeds[level] = timing(timing_list(0x3030, uint32_t(c.vmax[level]), 0x3034, uint32_t(c.hmax)),
                               c.hmax, c.vmax[level], c.clock_hz);
  row.start = Calls{control(c.start_word)} + regs({{0x3000, 0}, {0xFFFF, 20}, {0x3002, 0}});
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

}  // namespace

std::vector<Driver_Row> imx335_294_225_rows() {
  std::vector<Driver_Row> rows = imx335_rows();
  return rows;
}
