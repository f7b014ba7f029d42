// The table rows of the IMX290 and IMX290_WDR drivers.

#include "Driver_Rows.h"

using namespace vnt;

namespace {

const Calls kTiming = {"SetTriggerTiming(10,65535)"};

struct Imx290_Case {
  std::string name;
  SensorTypeE type;
  int board;
  uint32_t format;
  int width, height, level;
  int lane_mask;     // lane boards
  Calls init;
  Calls clock;       // the lane mask and the clock, with their pauses
  unsigned setup_bits;  // of the control word at set-up
  bool trigger_off;     // the set-up turns the trigger off
  Calls readout;        // after list 4
  std::array<std::array<int, 3>, 3> levels;  // HMAX, VMAX, frame-rate code by level
  int crop_x, crop_y, frame_width, window_width, window_height;
  unsigned start_bits;  // of the control word at start and stop (with the bin-2 flag at start)
  unsigned bin2;
  double input_clock_hz;
};

Driver_Row imx290_row(const Imx290_Case& c, vnt::CameraInitParam param) {
  Driver_Row row;
  row.name = c.name;
  row.type = c.type;
  row.board = c.board;
  row.param = param;
  row.init = c.init;
  const auto speed_writes = [&](int level) {
    const auto& l = c.levels[level];
    return one(0x3009, uint16_t(l[2])) + timing_list(0x3018, uint32_t(l[1]), 0x301C, uint32_t(l[0]));
  };
  const auto& at = c.levels[c.level];
  const int shs = at[1] - 2;
  row.set_mode =
      c.init + c.clock + Calls{control(c.setup_bits | 0x40)} +
      (c.trigger_off ? Calls{trigger_config(0, 0, 1, 0)} : Calls{}) +
      regs({{0x3000, 1}, {0x3002, 1}, {0xFFFF, 50}, {0x3055, 0}, {0x3005, 1}, {0x3007, 0},
            {0x3009, 0}}) +
      regs({{0x300A, 0}, {0x300B, 0}}) + regs({{0x305E, 0x20}, {0x305F, 0x10}}) +
      // List 4's quoted rows only.
      regs({{0x3070, 0x02}, {0x3480, 0x49}}) + c.readout + speed_writes(c.level) +
      Calls{sleep(10)} +
      frame_setup(c.crop_x, c.crop_y, c.frame_width, c.height, c.window_width, c.window_height,
                  param.mediaType == fmt::mono8 && (c.board == 106 || c.board == 204)
                      ? fmt::gr8
                      : param.mediaType) +
      // Gain 1000 (1 dB: code 3) and 2 lines.
      one(0x3014, 3) + one(0x3009, uint16_t(at[2])) +
      regs({{0x3022, 0}, {0x3021, uint16_t(shs >> 8)}, {0x3020, uint16_t(shs & 0xFF)}});
  row.gain_after_mode = 1000;
  for (int level = 0; level < 3; ++level)
    row.speeds[level] = timing(speed_writes(level), c.levels[level][0], c.levels[level][1],
                               4 * c.input_clock_hz);
  const Calls stop_sequence =
      Calls{control(c.start_bits | 0x140), sleep(10)} + regs({{0x3000, 1}, {0x3002, 1}});
  const Calls start = regs({{0x3000, 0}, {0x3002, 0}}) + Calls{control(c.bin2 | c.start_bits | 0xC0)};
  row.start = start;
  row.stop = stop_sequence + Calls{"SetClockEnable(0)"};
  row.soft = stop_sequence + Calls{"SoftTriggerPulse()"} + start;
  row.triggers = trigger_rows(kTiming, kTiming);
  return row;
}

vnt::CameraInitParam param_of(const Imx290_Case& c) {
  vnt::CameraInitParam p = mode_param(c.width, c.height, c.format, c.level);
  p.streamValue = c.lane_mask;
  return p;
}

// The width step of the readouts without a mode of their own: the conversion width, then
// 0x3046 by board group, then the fixed rows.
Calls width_step(bool group_a, bool twelve_bit) {
  const uint16_t bit = twelve_bit ? 1 : 0;
  return one(0x3005, bit) + regs({{0x3046, uint16_t((group_a ? 0xF0 : 0x00) | bit)}, {0x305D, 0}}) +
         regs({{0x305C, 0x18}, {0x3129, 0x00}, {0x317C, 0x00}, {0x31EC, 0x0E}});
}

const Calls kList5 = regs({{0x300F, 0x00}, {0x3010, 0x21}, {0x3012, 0x64}, {0x3016, 0x09},
                           {0x3046, 0xE1}, {0x304B, 0x0A}, {0x315E, 0x1A}, {0x3164, 0x1A},
                           {0x305C, 0x18}, {0x305D, 0x00}}) +
                      Calls{sleep(50)};
// The lane boards' list, its quoted rows only.
const Calls kLaneList = regs({{0x300F, 0x00}, {0x3010, 0x21}, {0x3012, 0x64}, {0x3414, 0x0A},
                              {0x3443, 0x03}, {0x3444, 0x20}, {0x3445, 0x25}, {0x3480, 0x49}});
const Calls kLane10Bit = regs({{0x3005, 0x00}, {0x3046, 0x00}, {0x3129, 0x1D}, {0x317C, 0x12},
                               {0x31EC, 0x37}, {0x3441, 0x0A}, {0x3442, 0x0A}});

Calls window(int x, int y, int width, int height) {
  return regs({{0x3001, 1},
               {0x3040, uint16_t(x & 0xFF)},
               {0x3041, uint16_t(x >> 8)},
               {0x3042, uint16_t(width & 0xFF)},
               {0x3043, uint16_t(width >> 8)},
               {0x303C, uint16_t(y & 0xFF)},
               {0x303D, uint16_t(y >> 8)},
               {0x303E, uint16_t(height & 0xFF)},
               {0x303F, uint16_t(height >> 8)},
               {0x3001, 0}});
}

std::vector<Driver_Row> imx290_cases() {
  const Calls init28 = gpio_reset({28}) + bus(0x34, 0x12);
  const Calls init23 = gpio_reset({23}) + bus(0x34, 0x12);
  const Calls init_gige = fpga_reset() + bus(0x34, 0x12);
  std::vector<Driver_Row> rows;
  const auto add = [&](const Imx290_Case& c) { rows.push_back(imx290_row(c, param_of(c))); };

  // Full HD on board 102: crop (13, 13); the levels halve the line length (frame-rate codes).
  add({"IMX290 board 102 full HD", 14, 102, fmt::gr8, 1920, 1080, 2, 0, init28,
       {clock(24, 1, 1, 1, 10, 17, 13, 6), sleep(20)}, 0x01, true,
       kList5 + one(0x3007, 0) + width_step(true, false),
       {{{4400, 1125, 2}, {2200, 1125, 1}, {1100, 1125, 0}}}, 13, 13, 1920, 1920, 1080, 0x01, 0,
       36705882});
  // Board 201, level 2 with 8-bit output: HMAX 2200, VMAX 1125 x 60 / 114 x 2 = 1184.
  add({"IMX290 board 201 full HD", 14, 201, fmt::gr8, 1920, 1080, 2, 0, init_gige,
       {clock(18, 1, 2, 2, 18, 16, 4, 27), sleep(10), sleep(20)}, 0x01, true,
       kList5 + one(0x3007, 0) + width_step(true, false),
       {{{4400, 2250, 2}, {4400, 1125, 2}, {2200, 1184, 2 - 1}}}, 13, 13, 1920, 1920, 1080, 0x01, 0,
       36000000});
  // A 1000 x 600 window with 16-bit output on board 4: u 1008, v 608, HMAX 2576, VMAX 663;
  // crop (1, 12); interface bits 12.
  add({"IMX290M board 4 window 16-bit", 37, 4, fmt::mono16, 1000, 600, 2, 0, init23,
       {clock(26, 1, 2, 2, 13, 17, 13, 8), sleep(20)}, 0x3C, true,
       kList5 + one(0x3007, 0x40) + window(0, 0, 1008, 608) + width_step(false, true),
       {{{2576, 3978, 2}, {2576, 1988, 2}, {2576, 864, 2}}}, 1, 12, 1000, 1008, 608, 0x3C, 0,
       36705882});
  // A 1000 x 600 window on board 102: u 1008, v 608, HMAX 2576, VMAX 663, crop (3, 13).
  add({"IMX290 board 102 window", 14, 102, fmt::gr8, 1000, 600, 2, 0, init28,
       {clock(24, 1, 1, 1, 10, 17, 13, 6), sleep(20)}, 0x01, true,
       kList5 + one(0x3007, 0x40) + window(0, 0, 1008, 608) + width_step(true, false),
       {{{2576, 663, 2}, {1288, 663, 1}, {1000, 663, 0}}}, 3, 13, 1000, 1008, 608, 0x01, 0,
       36705882});
  // The long-exposure type has no 1280 x 720 readout: a window of 1288 x 728 on board 304,
  // which sets no trigger at set-up.
  add({"IMX290 long exposure board 304 16-bit", 13, 304, fmt::gr16, 1280, 720, 2, 0, init23,
       {clock(13, 1, 12, 7, 33, 13, 13, 13), sleep(20)}, 0x3C, false,
       kList5 + one(0x3007, 0x40) + window(0, 0, 1288, 728) + width_step(false, true),
       {{{3136, 4698, 2}, {3136, 2348, 2}, {3136, 1020, 2}}}, 1, 12, 1280, 1288, 728, 0x3C, 0,
       18352941});
  // 1280 x 720 on board 102: its own readout, crop (13, 13), interface bits 4.
  add({"IMX290 board 102 720p", 14, 102, fmt::gr8, 1280, 720, 2, 0, init28,
       {clock(24, 1, 1, 1, 10, 17, 13, 6), sleep(20)}, 0x01, true,
       kList5 +
           regs({{0x3007, 0x10}, {0x3009, 0}, {0x3018, 0xEE}, {0x3019, 0x02}, {0x301A, 0},
                 {0x301C, 0x72}, {0x301D, 0x06}}) +
           regs({{0x3005, 0}, {0x3046, 0xE0}, {0x305D, 0}}) +
           regs({{0x305C, 0x20}, {0x3129, 0x1D}, {0x317C, 0x12}, {0x31EC, 0x37}}),
       {{{6600, 750, 2}, {3300, 750, 1}, {1650, 750, 0}}}, 13, 13, 1280, 1280, 720, 0x05, 0,
       36705882});
  // Two lanes on board 106 (mask 3 in FPGA register 40): the output is both lanes wide.
  add({"IMX290 lane board 106 two lanes", 14, 106, fmt::gr8, 1920, 1080, 2, 0x3, init28,
       {"WriteFpgaReg(40,0x3)", clock(24, 1, 1, 1, 10, 17, 13, 6), sleep(20)}, 0x05, true,
       kLaneList +
           regs({{0x3007, 0}, {0x3418, 0x49}, {0x3419, 0x04}, {0x3472, 0x9C}, {0x3473, 0x07}}) +
           kLane10Bit,
       {{{4400, 2250, 2}, {4400, 1125, 2}, {2200, 1125, 1}}}, 1, 0, 3840, 1920, 1080, 0x05, 0,
       36705882});
  // One lane on board 204 (mask 4 in register 37), level 1, a 640 x 480 window: u 648, v 488,
  // HMAX 2000, VMAX 563; the monochrome variant falls back to 8-bit Bayer samples there.
  add({"IMX290M lane board 204 one lane", 37, 204, fmt::mono8, 640, 480, 1, 0x4, init_gige,
       {"WriteFpgaReg(37,0x4)", clock(18, 1, 1, 1, 40, 16, 6, 27), sleep(10), sleep(20)}, 0x05,
       true,
       kLaneList + one(0x3007, 0x40) +
           regs({{0x3418, 0xE8}, {0x3419, 0x01}, {0x3472, 0xA4}, {0x3473, 0x02}}) +
           window(0, 0, 648, 488) + kLane10Bit,
       {{{2000, 563, 2}, {1000, 563, 1}, {1000, 563, 0}}}, 1, 0, 640, 648, 488, 0x05, 0,
       16200000});
  // 640 x 360 binned by 2 on board 9: its own readout, crop (13, 28), the bin-2 flag.
  {
    Imx290_Case c{"IMX290M board 9 binned 640 x 360", 37, 9, fmt::mono8, 640, 360, 2, 0, init23,
                  {clock(3, 4, 16, 0, 0, 0, 0, 0), sleep(20)}, 0x0C, false,
                  kList5 + one(0x3007, 0) +
                      regs({{0x3009, 0}, {0x3018, 0x65}, {0x3019, 0x04}, {0x301A, 0},
                            {0x301C, 0x98}, {0x301D, 0x08}}) +
                      regs({{0x3005, 1}, {0x3046, 1}, {0x305D, 0}}) +
                      regs({{0x305C, 0x18}, {0x3129, 0x00}, {0x317C, 0x00}, {0x31EC, 0x0E}}),
                  {{{2200, 6750, 2}, {2200, 3374, 2}, {2200, 1466, 2}}}, 13, 28, 640, 1280, 720,
                  0x0C, 0x2000, 36000000};
    vnt::CameraInitParam p = param_of(c);
    p.resolution.fovWidth = 1280;
    p.resolution.fovHeight = 720;
    p.resolution.skipMode = 1;
    rows.push_back(imx290_row(c, p));
  }
  return rows;
}

Driver_Row wdr_row() {
  Driver_Row row;
  row.name = "IMX290 WDR board 201";
  row.type = 50;
  row.board = 201;
  row.param = mode_param(1920, 1080, fmt::gr8);
  row.init = fpga_reset() + bus(0x00, 0x12);
  Calls processor;
  for (const auto& [r, v] : std::vector<std::pair<uint16_t, uint16_t>>{
           {0x8168, 0},    {0x803D, 0},    {0x306E, 1},    {0x82C1, 3},    {0x82CA, 0xFF},
           {0x82CB, 0xFF}, {0x82CC, 0xFF}, {0x82CD, 0xFF}, {0x8197, 1},    {0x8198, 10},
           {0x819A, 1},    {0x81B0, 1},    {0x81B1, 10},   {0x8307, 1},    {0x8308, 0xA3},
           {0x803D, 8},    {0x803C, 0x40}, {0x803F, 0x27}, {0x803D, 8},    {0x806E, 25},
           {0x8075, 100},  {0x8076, 100}})
    processor = processor + one(r, v);
  row.set_mode = row.init +
                 Calls{clock(18, 1, 2, 2, 12, 12, 5, 27), sleep(10), sleep(20), control(0x40),
                       trigger_config(0, 0, 1, 0), sleep(1000)} +
                 processor + Calls{sleep(10)} + frame_setup(0, 0, 1920, 1080, 1920, 1080, fmt::gr8);
  row.gain_after_mode = 0;  // the processor keeps the gain
  // The line time is 20 microseconds at every level; the frame time stays as preset.
  for (auto& speed : row.speeds) speed = {{}, 20000, 200000};
  row.start = {control(0xC4)};
  row.stop = {control(0x140), sleep(10)};
  row.soft = {"SoftTriggerPulse()"};
  row.triggers = trigger_rows(kTiming, kTiming);
  return row;
}

}  // namespace

std::vector<Driver_Row> imx290_rows() {
  std::vector<Driver_Row> rows = imx290_cases();
  rows.push_back(wdr_row());
  return rows;
}
