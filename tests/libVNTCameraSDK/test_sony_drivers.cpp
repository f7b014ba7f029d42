// The Sony sensor drivers over the simulated camera, which records every device call a driver
// makes: one table of every driver on every board it runs on (power-up, the whole mode set-up,
// frame-speed levels, capture start and stop, software trigger and trigger modes), the driver
// table, the boards a driver refuses, the capability records, the register tables whose
// maker data is incomplete, and requests far outside the ranges.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <typeinfo>

#include "Driver_Rows.h"
#include "libVNTCameraSDK/src/IMX178.h"
#include "libVNTCameraSDK/src/IMX183.h"
#include "libVNTCameraSDK/src/IMX206.h"
#include "libVNTCameraSDK/src/IMX225.h"
#include "libVNTCameraSDK/src/IMX226.h"
#include "libVNTCameraSDK/src/IMX264.h"
#include "libVNTCameraSDK/src/IMX265.h"
#include "libVNTCameraSDK/src/IMX287.h"
#include "libVNTCameraSDK/src/IMX290.h"
#include "libVNTCameraSDK/src/IMX294.h"
#include "libVNTCameraSDK/src/IMX296.h"
#include "libVNTCameraSDK/src/IMX297.h"
#include "libVNTCameraSDK/src/IMX335.h"
#include "libVNTCameraSDK/src/IMX533.h"

using namespace vnt;

Pairs word(uint16_t reg, uint32_t v) {
  return {{reg, uint16_t(v & 0xFF)}, {uint16_t(reg + 1), uint16_t((v >> 8) & 0xFF)}};
}
Pairs operator+(Pairs a, const Pairs& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Calls timing_list(uint16_t vmax_reg, uint32_t vmax, uint16_t hmax_reg, uint32_t hmax) {
  return regs(word(vmax_reg, vmax) + Pairs{{uint16_t(vmax_reg + 2), uint16_t(vmax >> 16)}} +
              word(hmax_reg, hmax));
}

Speed_Row timing(Calls writes, int hmax, int vmax, double clock_hz) {
  const double line_ns = hmax * (1e9 / clock_hz);
  return {std::move(writes), line_ns, vmax * line_ns / 1000.0};
}

std::array<Calls, 3> trigger_rows(const Calls& soft_timing, const Calls& external_timing) {
  return {Calls{"GetTriggerConfig()", trigger_config(0x10B, 0, 1, 0)},
          Calls{"GetTriggerConfig()", trigger_config(0x10B, 6, 1, 1)} + soft_timing,
          Calls{"GetTriggerConfig()", trigger_config(0x10B, 5, 1, 1)} + external_timing};
}

namespace {

std::vector<Driver_Row> all_rows() {
  std::vector<Driver_Row> rows;
  for (auto part : {imx290_rows, pulse_width_rows, timing_slave_rows, imx335_294_225_rows}) {
    auto more = part();
    rows.insert(rows.end(), more.begin(), more.end());
  }
  return rows;
}

// The boards each driver runs on, by sensor type.
struct Boards {
  std::vector<SensorTypeE> types;
  std::vector<int> boards;
  const std::type_info& driver;
  int soft_trigger_elsewhere;  // SoftTrigger's result on another board
};
const std::vector<Boards>& driver_boards() {
  static const std::vector<Boards> table = {
      {{13, 14, 36, 37}, {4, 5, 9, 102, 105, 106, 304, 200, 201, 202, 204}, typeid(CIMX290), -4},
      {{50}, {201}, typeid(CIMX290_WDR), -4},
      {{48, 49}, {100, 201}, typeid(CIMX296), 0},
      {{46, 47}, {100, 201}, typeid(CIMX287), 0},
      {{22, 23}, {100, 201, 203}, typeid(CIMX183), -4},
      {{30, 31}, {100, 201, 203}, typeid(CIMX226), -4},
      {{40, 41}, {100, 201, 306, 9}, typeid(CIMX335), 0},
      {{38}, {100, 201}, typeid(CIMX533), -4},
      {{42, 43}, {100, 201}, typeid(CIMX297), 0},
      {{16}, {6, 103, 200, 201, 203}, typeid(CIMX206), -4},
      {{32, 33}, {100, 201, 203}, typeid(CIMX264), 0},
      {{34, 35}, {100, 201, 203}, typeid(CIMX265), 0},
      {{39}, {107, 201}, typeid(CIMX294), -4},
      {{51}, {100, 201, 8}, typeid(CIMX225), 0},
  };
  return table;
}

}  // namespace

TEST(Vnt_Sony_Drivers, every_driver_on_every_board_it_runs_on) {
  for (const Driver_Row& row : all_rows()) check_driver_row(row, false);
}

TEST(Vnt_Sony_Drivers, the_driver_table_makes_each_sony_driver_without_a_probe) {
  for (const Boards& entry : driver_boards()) {
    for (SensorTypeE type : entry.types) {
      Driver_Rig rig(entry.boards.front());
      auto driver = CreateSensor(type, rig.device.get());
      ASSERT_NE(driver, nullptr) << type;
      EXPECT_EQ(typeid(*driver), entry.driver) << type;
      auto query = CreateSensorForQuery(type, rig.device.get());
      ASSERT_NE(query, nullptr) << type;
      EXPECT_EQ(typeid(*query), entry.driver) << type;
      // No probe: making them asks the camera nothing.
      EXPECT_TRUE(rig.calls().empty()) << type;
    }
  }
}

TEST(Vnt_Sony_Drivers, other_boards_are_refused_without_a_device_call) {
  const int candidates[] = {0, 1, 2, 3, 6, 7, 8, 9, 100, 101, 103, 104, 106, 107,
                            200, 203, 204, 300, 303, 305, 306};
  for (const Boards& entry : driver_boards()) {
    for (SensorTypeE type : entry.types) {
      for (int board : candidates) {
        if (std::find(entry.boards.begin(), entry.boards.end(), board) != entry.boards.end())
          continue;
        SCOPED_TRACE("type " + std::to_string(type) + " board " + std::to_string(board));
        Driver_Rig rig(board);
        auto driver = CreateSensor(type, rig.device.get());
        CameraInitParam param = mode_param(640, 480, fmt::gr8);
        EXPECT_EQ(base_of(driver)->Init(), -4);
        EXPECT_EQ(driver->SetMode(&param), -4);
        EXPECT_EQ(driver->SetFrameSpeed(1), -4);
        EXPECT_EQ(driver->SoftTrigger(), entry.soft_trigger_elsewhere);
        EXPECT_TRUE(rig.calls().empty()) << rig.calls().front();
      }
    }
  }
}

TEST(Vnt_Sony_Drivers, capability_and_description_by_type_and_board) {
  struct Case {
    SensorTypeE type;
    int board;
    const char* name;
    int is_color, number;
    uint64_t mask;
    std::array<int, 3> gains;
    std::vector<uint32_t> formats;
  };
  const std::array<int, 3> grey{128, 128, 128};
  const Case cases[] = {
      {14, 102, "IMX290C", 1, 15, 0x8110, {231, 128, 253}, {fmt::gr8, fmt::gr16}},
      {13, 201, "IMX290C_LE", 1, 15, 0x8100, {231, 128, 253}, {fmt::gr8, fmt::gr16}},
      {37, 9, "IMX290M", 0, 15, 0x8110, grey, {fmt::mono8, fmt::mono16}},
      {36, 200, "IMX290M_LE", 0, 15, 0x8100, grey, {fmt::mono8, fmt::mono16}},
      // The lane boards carry 8-bit Bayer samples only.
      {14, 106, "IMX290C", 1, 15, 0x8110, {231, 128, 253}, {fmt::gr8}},
      {37, 106, "IMX290M", 0, 15, 0x8000, grey, {fmt::gr8}},
      {36, 204, "IMX290M_LE", 0, 15, 0x8000, grey, {fmt::gr8}},
      // Without a board the 8-bit format alone, the long-exposure types as the others.
      {14, 0, "IMX290C", 1, 15, 0x8110, {231, 128, 253}, {fmt::gr8}},
      {13, 0, "IMX290C_LE", 1, 15, 0x8100, {231, 128, 253}, {fmt::gr8}},
      {36, 0, "IMX290M_LE", 0, 15, 0x8100, grey, {fmt::mono8}},
      {50, 201, "IMX290C WDR", 1, 15, 0x8000, grey, {fmt::gr8}},
      {48, 100, "IMX296", 1, 30, 0x40000000, {184, 128, 262}, {fmt::gr8, fmt::gr12}},
      {49, 201, "IMX296", 0, 30, 0x40000000, grey, {fmt::mono8, fmt::mono12}},
      {48, 203, "IMX296", 1, 30, 0x40000000, {184, 128, 262}, {fmt::gr8}},
      {46, 201, "IMX287", 1, 29, 0x20000000, {184, 128, 262}, {fmt::gr8, fmt::gr12}},
      {47, 104, "IMX287", 0, 29, 0x20000000, grey, {fmt::mono8}},
      {22, 203, "IMX183", 1, 22, 0x0C400000, {273, 128, 222}, {fmt::gr8, fmt::gr12}},
      {23, 106, "IMX183", 0, 22, 0x0C400000, grey, {fmt::mono8}},
      {30, 100, "IMX226", 1, 24, 0x01000000, {261, 128, 225}, {fmt::gr8, fmt::gr12}},
      {31, 201, "IMX226", 0, 24, 0x01000000, grey, {fmt::mono8, fmt::mono12}},
      {30, 9, "IMX226", 1, 24, 0x01000000, {261, 128, 225}, {fmt::gr8}},
      {40, 9, "IMX335", 1, 11, 0x100000800, {220, 128, 239}, {fmt::gr8, fmt::gr12}},
      {41, 306, "IMX335", 0, 11, 0x800, grey, {fmt::mono8, fmt::mono12}},
      {40, 203, "IMX335", 1, 11, 0x800, {220, 128, 239}, {fmt::gr8}},
      {38, 100, "IMX533", 1, 25, 0x2000000, {163, 163, 163}, {fmt::gr8, fmt::gr12}},
      {38, 203, "IMX533", 1, 25, 0x2000000, {163, 163, 163}, {fmt::gr8}},
      {42, 100, "IMX297", 1, 29, 0x20000000, {184, 128, 262}, {fmt::gr8, fmt::gr12}},
      {43, 201, "IMX297", 0, 29, 0x20000000, grey, {fmt::mono8, fmt::mono12}},
      {42, 203, "IMX297", 1, 29, 0x20000000, {184, 128, 262}, {fmt::gr8}},
      {16, 6, "IMX206", 1, 18, 0x70000, {171, 128, 194}, {fmt::gr8, fmt::gr12}},
      // Only a device without a board loses the 12-bit format.
      {16, 104, "IMX206", 1, 18, 0x70000, {171, 128, 194}, {fmt::gr8, fmt::gr12}},
      {16, 0, "IMX206", 1, 18, 0x70000, {171, 128, 194}, {fmt::gr8}},
      {32, 203, "IMX264", 1, 23, 0x800000, {244, 128, 234}, {fmt::gr8, fmt::gr12}},
      {33, 100, "IMX264", 0, 23, 0x800000, grey, {fmt::mono8, fmt::mono12}},
      {32, 105, "IMX264", 1, 23, 0x800000, {244, 128, 234}, {fmt::gr8}},
      {34, 201, "IMX265", 1, 7, 0x80, {184, 128, 262}, {fmt::gr8, fmt::gr12}},
      {35, 203, "IMX265", 0, 7, 0x80, grey, {fmt::mono8, fmt::mono12}},
      {35, 9, "IMX265", 0, 7, 0x80, grey, {fmt::mono8}},
      {39, 107, "IMX294", 1, 28, 0x10000000, grey, {fmt::gr8, fmt::gr16}},
      {39, 100, "IMX294", 1, 28, 0x10000000, grey, {fmt::gr8}},
      {51, 8, "IMX225", 1, 5, 0x32, {213, 128, 240}, {fmt::gr8, fmt::gr16}},
      {51, 104, "IMX225", 1, 5, 0x32, {213, 128, 240}, {fmt::gr8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " board " + std::to_string(c.board));
    Driver_Rig rig(c.board);
    auto driver = CreateSensor(c.type, rig.device.get());
    SensorCapability cap;
    driver->GetCapability(cap);
    EXPECT_EQ(cap.isColor, c.is_color);
    EXPECT_EQ(cap.extra, c.number);
    EXPECT_EQ(cap.presetMask, c.mask);
    EXPECT_EQ(std::vector<int>(cap.defaultGain, cap.defaultGain + 3),
              std::vector<int>(c.gains.begin(), c.gains.end()));
    EXPECT_EQ(cap.mediaTypes, c.formats);
    // The default output is the first format offered.
    EXPECT_EQ(base_of(driver)->OutFormat(), c.formats.front());
    tSensorInfo info{};
    ASSERT_EQ(driver->GetSensorInfo(&info), 0);
    EXPECT_EQ(info.sensorType, c.type);
    EXPECT_STREQ(info.name, c.name);
    EXPECT_EQ(driver->GetSensorInfo(nullptr), -6);
  }
  // The processor's driver fills a record for its own type only.
  Driver_Rig rig(201);
  CIMX290_WDR other(14, rig.device.get());
  SensorCapability untouched;
  other.GetCapability(untouched);
  EXPECT_EQ(untouched.extra, 0);
  EXPECT_TRUE(untouched.mediaTypes.empty());
}

// What the core reads of each driver's configuration: the sub-sampling of the sensor's bin
// factors (bin by 2, or by 2 and 3), ranges and sizes.
TEST(Vnt_Sony_Drivers, configuration_records_of_the_drivers) {
  struct Case {
    SensorTypeE type;
    int board;
    int ae_min, gain_min, gain_max, lines_min, lines_max, height, width, skip_mask;
  };
  const Case cases[] = {
      {14, 102, 60, 0, 72000, 1, 8640, 1080, 1920, 3},
      {50, 201, 60, 1000, 30000, 1, 8640, 1080, 1920, 3},
      {48, 100, 60, 1000, 30000, 1, 8640, 1080, 1440, 1},
      {46, 100, 60, 1000, 30000, 1, 4320, 540, 720, 1},
      {22, 100, 10, 1000, 16000, 4, 29184, 3648, 5472, 3},
      {30, 100, 10, 1000, 16000, 4, 24000, 3000, 4000, 3},
      {40, 100, 60, 1000, 30000, 1, 15552, 1944, 2592, 1},
      {38, 100, 10, 1000, 16000, 4, 24064, 3008, 3008, 3},
      {42, 100, 60, 1000, 30000, 1, 4320, 540, 720, 1},
      {16, 201, 10, 1000, 16000, 4, 27648, 3456, 4608, 3},
      {32, 100, 60, 1000, 30000, 1, 16384, 2048, 2448, 1},
      {34, 100, 60, 1000, 30000, 1, 12288, 1536, 2048, 1},
      {39, 107, 10, 0, 27000, 4, 22576, 2822, 4144, 3},
      {51, 100, 60, 0, 72000, 1, 7680, 960, 1280, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type));
    Driver_Rig rig(c.board);
    auto driver = CreateSensor(c.type, rig.device.get());
    SensorConfig config{};
    ASSERT_EQ(driver->GetSensorConfig(&config), 0);
    EXPECT_EQ(config.aeTargetMin, c.ae_min);
    EXPECT_EQ(config.aeTargetMax, 160);
    EXPECT_EQ(config.analogGainMin, c.gain_min);
    EXPECT_EQ(config.analogGainMax, c.gain_max);
    EXPECT_EQ(config.exposureLinesMin, c.lines_min);
    EXPECT_EQ(config.exposureLinesMax, c.lines_max);
    EXPECT_EQ(config.maxHeight, c.height);
    EXPECT_EQ(config.maxWidth, c.width);
    EXPECT_EQ(config.minWidth, 32);
    EXPECT_EQ(config.minHeight, 32);
    EXPECT_EQ(config.skipModeMask, c.skip_mask);
    EXPECT_EQ(config.binModeMask, 7);
    int min = -1, max = -1;
    driver->GetGainRange(&min, &max);
    EXPECT_EQ(min, c.gain_min);
    EXPECT_EQ(max, c.gain_max);
  }
}

// The register tables the maker data leaves incomplete: the whole length of the sequence, of
// which only the known rows are sent (the mode traces of the table above show them going out
// and nothing else).
TEST(Vnt_Sony_Drivers, incomplete_register_tables_keep_their_length_and_known_rows) {
  struct Case {
    const char* name;
    std::span<const Reg_Row> rows;
    size_t length, known;
  };
  const Case cases[] = {
      {"IMX178 analogue set-up", CIMX178::SetupList(), 93, 12},
      {"IMX290 list 4", CIMX290::SetupList4(), 43, 2},
      {"IMX290 lane boards", CIMX290::LaneList(), 18, 8},
      {"IMX290 serial link 106", CIMX290::SerialLinkList(106), 17, 0},
      {"IMX290 serial link 204", CIMX290::SerialLinkList(204), 17, 0},
      {"IMX296 list A", CIMX296::ListA(), 47, 10},
      {"IMX183 analogue set-up", CIMX183::AnalogueList(), 27, 7},
      {"IMX226 analogue set-up", CIMX226::AnalogueList(), 32, 7},
      {"IMX226 readout 10-bit", CIMX226::ReadoutList(false), 50, 12},
      {"IMX226 readout 12-bit", CIMX226::ReadoutList(true), 50, 12},
      {"IMX335 start-up", CIMX335::StartupList(), 92, 11},
      {"IMX335 area", CIMX335::AreaList(), 32, 7},
      {"IMX533 mode", CIMX533::ModeList(), 25, 17},
      {"IMX533 analog", CIMX533::AnalogList(), 74, 7},
      {"IMX297 start-up", CIMX297::StartupList(), 49, 8},
      {"IMX264 start-up", CIMX264::StartupList(), 194, 7},
      {"IMX265 start-up", CIMX265::StartupList(), 195, 8},
      {"IMX294 start-up", CIMX294::StartupList(), 174, 4},
      {"IMX225 start-up", CIMX225::StartupList(), 40, 10},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.rows.size(), c.length) << c.name;
    EXPECT_EQ(static_cast<size_t>(std::count_if(c.rows.begin(), c.rows.end(),
                                                [](const Reg_Row& r) { return r.known; })),
              c.known)
        << c.name;
  }
}

// Requests far outside the ranges on every driver: gains of 0 and 10^6 and beyond, exposures
// of 0, 10^9 and 10^12 microseconds and beyond, before and after a mode. Every conversion stays
// defined (the sanitizers watch), nothing fails, and what is stored is what was programmed.
TEST(Vnt_Sony_Drivers, requests_outside_the_ranges_are_brought_into_them) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const Boards& entry : driver_boards()) {
    for (SensorTypeE type : entry.types) {
      SCOPED_TRACE("type " + std::to_string(type));
      Driver_Rig rig(entry.boards.front());
      auto driver = CreateSensor(type, rig.device.get());
      // Before a mode there is no line time to convert with.
      EXPECT_EQ(driver->SetExposure(1000), -6);
      driver->SetExposureLines(100);
      driver->SetExposureLines(0xFFFFFFFF);

      CameraInitParam param = mode_param(640, 480, fmt::gr8, 2, 255);
      ASSERT_EQ(driver->SetMode(&param), 0);
      int min = 0, max = 0;
      driver->GetGainRange(&min, &max);
      for (int gain : {0, 1000000, -5, std::numeric_limits<int>::min(),
                       std::numeric_limits<int>::max()}) {
        EXPECT_EQ(driver->SetAnalogGain(gain), 0) << gain;
        int stored = -1;
        driver->GetAnalogGain(&stored);
        if (type == 50) {
          EXPECT_EQ(stored, 0);  // the processor keeps the gain
        } else {
          EXPECT_GE(stored, min) << gain;
          EXPECT_LE(stored, max) << gain;
        }
      }
      for (double us : {0.0, 1e9, 1e12, -1.0, nan, inf}) {
        EXPECT_EQ(driver->SetExposure(us), 0) << us;
        double stored = -1;
        driver->GetExposure(&stored);
        EXPECT_TRUE(std::isfinite(stored)) << us;
        EXPECT_GE(stored, 0) << us;
        double line_us = 0;
        driver->GetLineTimeUs(&line_us);
        // Rounded to whole lines.
        if (us >= 1e9) {
          EXPECT_LE(stored, us + line_us) << us;
        }
      }
      for (unsigned lines : {0u, 1u, 0xFFFFFFFFu}) {
        EXPECT_EQ(driver->SetExposureLines(lines), 0) << lines;
        double stored = -1;
        driver->GetExposure(&stored);
        EXPECT_TRUE(std::isfinite(stored)) << lines;
      }
      // In a trigger mode the FPGA's pulse width holds at most 32 bits of microseconds.
      driver->SetTriggerSource(1);
      EXPECT_EQ(driver->SetExposure(1e12), 0);
      EXPECT_EQ(driver->SetExposure(nan), 0);
    }
  }
}

// A failing device call ends the operation with its result, except where the driver goes on
// without it (a clock chip that reports nothing worth stopping for, a window written again at
// the next change, a read whose value is not used, the clock stop at the end of a capture).
TEST(Vnt_Sony_Drivers, device_failures_end_the_operation_unless_the_driver_goes_on) {
  struct Case {
    const char* name;
    SensorTypeE type;
    int board;
    int width, height;
    bool stop;  // StopCapture after the mode instead of the mode
    const char* fail;
    int skip;
    int result;
    bool frame_reached;  // the FPGA frame set-up (or, for a stop, the clock stop) follows
  };
  const Case cases[] = {
      {"IMX335 board 100 clock", 40, 100, 640, 480, false, "SetupClock", 0, -13, false},
      {"IMX335 board 306 clock", 40, 306, 640, 480, false, "SetupClock", 0, 0, true},
      {"IMX335 window", 40, 100, 640, 480, false, "WriteSensorRegs(17)", 0, 0, true},
      {"IMX335 start-up list", 40, 100, 640, 480, false, "WriteSensorRegs(11)", 0, -13, false},
      {"IMX533 read-back", 38, 100, 640, 480, false, "ReadSensorReg(0x0001)", 0, 0, true},
      {"IMX294 board 107 FPGA timing", 39, 107, 640, 480, false, "WriteFpgaReg(35", 0, 0, true},
      {"IMX294 board 201 frame timing", 39, 201, 640, 480, false, "SetFpgaLineTiming", 1, -13, false},
      {"IMX297 window", 42, 100, 640, 480, false, "WriteSensorRegs(9)", 0, 0, true},
      {"IMX296 window", 48, 100, 640, 480, false, "WriteSensorRegs(9)", 0, -13, false},
      {"IMX183 FPGA timing", 22, 100, 640, 480, false, "SetFpgaLineTiming", 0, -13, false},
      {"IMX225 input clock", 51, 100, 640, 480, false, "WriteSensorRegs(4)", 0, -13, false},
      {"IMX290 stop", 14, 102, 1920, 1080, true, "SetFpgaControl", 0, 0, true},
      {"IMX335 stop clock", 40, 100, 640, 480, true, "SetClockEnable", 0, 0, true},
      {"IMX264 stop", 32, 100, 640, 480, true, "SetFpgaControl", 0, -13, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Driver_Rig rig(c.board);
    auto driver = CreateSensor(c.type, rig.device.get());
    CameraInitParam param = mode_param(c.width, c.height, fmt::gr8);
    if (c.stop) {
      ASSERT_EQ(driver->SetMode(&param), 0);
      rig.clear();
      rig.hw->fail_call(c.fail, -13, c.skip);
      EXPECT_EQ(driver->StopCapture(), c.result);
      EXPECT_EQ(count_of(rig.calls(), "SetClockEnable") == 1, c.frame_reached);
      continue;
    }
    rig.hw->fail_call(c.fail, -13, c.skip);
    EXPECT_EQ(driver->SetMode(&param), c.result);
    EXPECT_EQ(count_of(rig.calls(), "SetFpgaRoi") == 1, c.frame_reached);
  }
}
