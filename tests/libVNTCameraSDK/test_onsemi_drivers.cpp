// The onsemi sensor drivers over the simulated camera, which records every device call a
// driver makes: one table of every driver on its board groups (power-up, the whole mode
// set-up, frame-speed levels, capture start and stop, software trigger and trigger modes),
// the chip probes of the driver table, exposure and gain bookkeeping at their edges, the
// window and capability records, the window moves of a running mode, the register tables
// whose maker data is incomplete, and requests far outside the ranges.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>
#include <typeinfo>

#include "Driver_Rows.h"
#include "libVNTCameraSDK/src/AR0130_C.h"
#include "libVNTCameraSDK/src/AR0134.h"
#include "libVNTCameraSDK/src/AR0144.h"
#include "libVNTCameraSDK/src/AR0234.h"
#include "libVNTCameraSDK/src/EV76C.h"
#include "libVNTCameraSDK/src/MT9J003.h"
#include "libVNTCameraSDK/src/MT9M001.h"
#include "libVNTCameraSDK/src/MT9P031.h"
#include "libVNTCameraSDK/src/MT9T001.h"
#include "libVNTCameraSDK/src/MT9V024.h"
#include "libVNTCameraSDK/src/OV5640.h"
#include "libVNTCameraSDK/src/OV7725.h"
#include "libVNTCameraSDK/src/PYTHON1300.h"

using namespace vnt;

namespace {

std::string hex4(uint16_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", v);
  return text;
}

// A driver after a mode on the board: full window, 8 bits, level 2.
struct Moded {
  Moded(SensorTypeE type, int board, int width = 1280, int height = 960) : rig(board) {
    driver = CreateSensorForQuery(type, rig.device.get());
    CameraInitParam param = mode_param(width, height, fmt::gr8);
    EXPECT_EQ(driver->SetMode(&param), 0);
    rig.clear();
  }
  Driver_Rig rig;
  std::unique_ptr<SensorInf> driver;
};

}  // namespace

TEST(Vnt_Onsemi_Drivers, every_driver_on_every_board_group) {
  for (const Driver_Row& row : onsemi_rows()) check_driver_row(row, true);
}

TEST(Vnt_Onsemi_Drivers, the_driver_table_keeps_a_streaming_driver_only_when_its_chip_answers) {
  struct Case {
    SensorTypeE type;
    uint16_t id_reg, id;
    const std::type_info& driver;
    Calls after_read;  // what the probe does after reading the identifier
  };
  const Case cases[] = {
      {2, 0x3000, 0x2402, typeid(CAR0130C), {}},
      {10, 0x3000, 0x2406, typeid(CAR0134), {}},
      {11, 0x3000, 0x2406, typeid(CAR0134), {}},
      {52, 0x3000, 0x0356, typeid(CAR0144), {}},
      {1, 0x00, 0x1621, typeid(CMT9T001), {}},
      {24, 0x7F, 0x800, typeid(CEV76C560), {}},
      {25, 0x7F, 0x800, typeid(CEV76C560), {}},
      {26, 0x7F, 0x900, typeid(CEV76C570), {}},
      {27, 0x7F, 0x900, typeid(CEV76C570), {}},
      {3, 0x00, 0x1801, typeid(CMT9P031), {}},
      {4, 0x00, 0x1801, typeid(CMT9P031), {}},
      {5, 0x00, 0x1324, typeid(CMT9V024), {}},
      {7, 0x00, 0x8431, typeid(CMT9M001), {}},
      {8, 0x0000, 0x2C01, typeid(CMT9J003), {}},
      {18, 0x0A, 0x77, typeid(COV7725), {}},
      {9, 0x0000, 0x2C01, typeid(CMT9J003), {}},
      {6, 0x00, 0x1324, typeid(CMT9V024), {}},
      {19, 0x3000, 0x0A56, typeid(CAR0234), {sleep(10)}},
      {20, 0x3000, 0x0A56, typeid(CAR0234), {sleep(10)}},
  };
  const std::vector<Driver_Row> rows = onsemi_rows();
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type));
    // The probe is the driver's power-up on the board of its first row, then the read
    // (board 106 of the AR0234 has no probe: its own test).
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const Driver_Row& r) {
      return r.type == c.type && r.board != 106;
    });
    ASSERT_NE(row, rows.end());
    const Calls probe =
        row->init + Calls{"ReadSensorReg(0x" + hex4(c.id_reg) + ")"} + c.after_read;
    {
      Driver_Rig rig(row->board);
      rig.hw->set_sensor_reg(c.id_reg, c.id);
      rig.clear();
      auto driver = CreateSensor(c.type, rig.device.get());
      ASSERT_NE(driver, nullptr);
      EXPECT_EQ(typeid(*driver), c.driver);
      EXPECT_TRUE(same_calls(rig.calls(), probe));
      EXPECT_TRUE(SensorDetect(c.type, rig.device.get()));
      // A driver for a query never probes.
      rig.clear();
      EXPECT_NE(CreateSensorForQuery(c.type, rig.device.get()), nullptr);
      EXPECT_TRUE(rig.calls().empty());
    }
    {
      // Another chip answers: no streaming driver.
      Driver_Rig rig(row->board);
      rig.hw->set_sensor_reg(c.id_reg, uint16_t(c.id ^ 0x0100));
      EXPECT_EQ(CreateSensor(c.type, rig.device.get()), nullptr);
      EXPECT_FALSE(SensorDetect(c.type, rig.device.get()));
      EXPECT_NE(CreateSensorForQuery(c.type, rig.device.get()), nullptr);
    }
    {
      // The identifier cannot be read.
      Driver_Rig rig(row->board);
      rig.hw->set_sensor_reg(c.id_reg, c.id);
      rig.hw->fail_call("ReadSensorReg", -13, 0, 2);
      EXPECT_EQ(CreateSensor(c.type, rig.device.get()), nullptr);
      EXPECT_FALSE(SensorDetect(c.type, rig.device.get()));
    }
  }
}

TEST(Vnt_Onsemi_Drivers, chip_probes_report_a_wrong_identifier_and_pass_device_errors_on) {
  Driver_Rig rig(201);
  rig.hw->set_sensor_reg(0x3000, 0x2406);
  EXPECT_EQ(CAR0134::Probe(10, rig.device.get()), 0);
  rig.hw->set_sensor_reg(0x3000, 0x2402);
  EXPECT_EQ(CAR0134::Probe(10, rig.device.get()), -56);
  rig.hw->fail_call("ReadFpgaReg", -13);
  EXPECT_EQ(CAR0134::Probe(10, rig.device.get()), -13);
  rig.hw->set_sensor_reg(0x3000, 0x2406);
  rig.hw->fail_call("ReadSensorReg", -14);
  EXPECT_EQ(CAR0134::Probe(10, rig.device.get()), -14);
}

TEST(Vnt_Onsemi_Drivers, sensor_detect_answers_by_the_probes_and_the_table) {
  Driver_Rig rig(201);
  // The Sony sensors have no probe: always there, without a device call.
  EXPECT_TRUE(SensorDetect(17, rig.device.get()));
  EXPECT_TRUE(SensorDetect(51, rig.device.get()));
  EXPECT_TRUE(rig.calls().empty());
  for (SensorTypeE type : {0, 44, 45, 53, 1000, -1}) EXPECT_FALSE(SensorDetect(type, rig.device.get())) << type;
}

TEST(Vnt_Onsemi_Drivers, exposure_is_whole_lines_within_the_register) {
  Driver_Rig fresh(201);
  auto unset = CreateSensorForQuery(10, fresh.device.get());
  // Before a mode has set a line time nothing is written.
  EXPECT_EQ(unset->SetExposure(1000), -6);
  EXPECT_TRUE(fresh.calls().empty());

  Moded m(10, 201);
  int line_ns = 0;
  m.driver->GetLineTime(&line_ns);
  double line_us = 0;
  m.driver->GetLineTimeUs(&line_us);
  // Board 201 at level 2: 1430 clocks at 74.25 MHz.
  EXPECT_NEAR(line_us, 1430 / 74.25, 1e-9);
  struct Case {
    double us;
    uint16_t lines;
  };
  const Case cases[] = {
      {0.2, 1},              // less than a line: one line
      {0, 1},                {-5, 1}, {std::nan(""), 1},
      {1.5 * line_us, 2},    // half a line rounds up
      {1.49 * line_us, 1},
      {100 * line_us, 100},
      {65535 * line_us, 65535},
      {1e9, 65535},          // the register's longest exposure
      {1e12, 65535},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.us);
    m.rig.clear();
    ASSERT_EQ(m.driver->SetExposure(c.us), 0);
    EXPECT_TRUE(same_calls(m.rig.calls(), one(0x3012, c.lines)));
    double us = 0;
    m.driver->GetExposure(&us);
    EXPECT_NEAR(us, c.lines * line_us, 1e-6);
  }
  // Lines beyond the register are programmed as its longest exposure and reported so.
  m.rig.clear();
  EXPECT_EQ(m.driver->SetExposureLines(70000), 0);
  EXPECT_TRUE(same_calls(m.rig.calls(), one(0x3012, 0xFFFF)));
  stImageInfo info{};
  ASSERT_EQ(m.driver->GetImageFormat(&info), 0);
  EXPECT_NEAR(info.exposureUs, 65535 * line_us, 1e-6);
}

TEST(Vnt_Onsemi_Drivers, ar0134_gain_steps_at_every_edge) {
  struct Case {
    int gain, stored;
    uint16_t column_bits, digital;
  };
  const Case cases[] = {
      {0, 1000, 0x00, 32},        {-7, 1000, 0x00, 32},      {1249, 1000, 0x00, 32},
      {1250, 1250, 0x00, 40},     {1999, 1250, 0x00, 40},    {2000, 2000, 0x10, 32},
      {2499, 2000, 0x10, 32},     {2500, 2500, 0x10, 40},    {3999, 2500, 0x10, 40},
      {4000, 4000, 0x20, 32},     {4999, 4000, 0x20, 32},    {5000, 5000, 0x20, 40},
      {7999, 5000, 0x20, 40},     {8000, 8000, 0x30, 32},    {9999, 8000, 0x30, 32},
      {10000, 10000, 0x30, 40},   {100000, 10000, 0x30, 40}, {1000000, 10000, 0x30, 40},
  };
  Moded m(11, 300);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gain);
    m.rig.clear();
    ASSERT_EQ(m.driver->SetAnalogGain(c.gain), 0);
    // The column gain bits of register 0x30B0 beside its other bits.
    EXPECT_TRUE(same_calls(m.rig.calls(), regs({{0x30B0, uint16_t(0x80 | c.column_bits)},
                                                {0x305E, c.digital}})));
    int gain = 0;
    m.driver->GetAnalogGain(&gain);
    EXPECT_EQ(gain, c.stored);
  }
  // The trigger mode keeps the column gain.
  m.rig.clear();
  m.driver->SetTriggerSource(1);
  EXPECT_TRUE(contains(m.rig.calls(), regs({{0x30B0, 0x4B0}, {0x301A, 0x1D90}})));
  // A failing write keeps the stored gain.
  m.rig.hw->fail_call("WriteSensorRegs", -13);
  EXPECT_EQ(m.driver->SetAnalogGain(2000), -13);
  int gain = 0;
  m.driver->GetAnalogGain(&gain);
  EXPECT_EQ(gain, 10000);
  int min = 0, max = 0;
  m.driver->GetGainRange(&min, &max);
  EXPECT_EQ(min, 1000);
  EXPECT_EQ(max, 10000);
  EXPECT_EQ(m.driver->GetAnalogGain(nullptr), -6);
}

TEST(Vnt_Onsemi_Drivers, ar0134_window_moves_and_reports) {
  Moded m(10, 201, 640, 480);
  ASSERT_EQ(m.driver->SetRoi(101, 33), 0);
  // Single writes: line and frame length, then the even start with the rows two below.
  EXPECT_TRUE(same_calls(m.rig.calls(), one(0x300C, 1430) + one(0x300A, 502) + one(0x3004, 100) +
                                            one(0x3002, 34) + one(0x3008, 739) +
                                            one(0x3006, 513)));
  ResolutionDesc window{};
  ASSERT_EQ(m.driver->GetResolution(&window), 0);
  EXPECT_EQ(window.hOffset, 100);
  EXPECT_EQ(window.vOffset, 32);
  EXPECT_EQ(window.width, 640);
  EXPECT_EQ(window.height, 480);
  EXPECT_EQ(window.skipMode, 0u);
  // Write failures are not reported.
  m.rig.hw->fail_call("WriteSensorReg", -13, 0, 6);
  EXPECT_EQ(m.driver->SetRoi(0, 0), 0);
  stImageInfo info{};
  ASSERT_EQ(m.driver->GetImageFormat(&info), 0);
  EXPECT_EQ(info.width, 640);
  EXPECT_EQ(info.height, 480);
  EXPECT_EQ(info.size, 640 * 480);
  EXPECT_EQ(info.analogGain, 1000);
  double line_us = 0;
  m.driver->GetLineTimeUs(&line_us);
  EXPECT_NEAR(info.exposureUs, 100 * line_us, 1e-9);
}

TEST(Vnt_Onsemi_Drivers, ar0134_capability_description_and_configuration) {
  struct Case {
    SensorTypeE type;
    int board;
    const char* name;
    int is_color;
    std::array<int, 3> gains;
    std::vector<uint32_t> formats;
  };
  const Case cases[] = {
      {10, 0, "AR0134M", 0, {128, 128, 128}, {fmt::mono8}},
      {11, 0, "AR0134C", 1, {177, 128, 177}, {fmt::gr8}},
      {10, 201, "AR0134M", 0, {128, 128, 128}, {fmt::mono8, fmt::mono12}},
      {11, 303, "AR0134C", 1, {177, 128, 177}, {fmt::gr8, fmt::gr12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + std::string(" on ") + std::to_string(c.board));
    Driver_Rig rig(c.board);
    auto driver = CreateSensorForQuery(c.type, rig.device.get());
    SensorCapability cap;
    driver->GetCapability(cap);
    EXPECT_EQ(cap.isColor, c.is_color);
    EXPECT_EQ(cap.extra, 5);
    EXPECT_EQ(cap.presetMask, 0x213Fu);
    EXPECT_EQ((std::array<int, 3>{cap.defaultGain[0], cap.defaultGain[1], cap.defaultGain[2]}),
              c.gains);
    EXPECT_EQ(cap.mediaTypes, c.formats);
    EXPECT_EQ(base_of(driver)->OutFormat(), c.formats.front());
    tSensorInfo info{};
    ASSERT_EQ(driver->GetSensorInfo(&info), 0);
    EXPECT_STREQ(info.name, c.name);
    EXPECT_EQ(info.sensorType, c.type);
    SensorConfig cfg{};
    ASSERT_EQ(driver->GetSensorConfig(&cfg), 0);
    EXPECT_EQ(cfg.aeTargetMin, 10);
    EXPECT_EQ(cfg.aeTargetMax, 160);
    EXPECT_EQ(cfg.analogGainMin, 1000);
    EXPECT_EQ(cfg.analogGainMax, 10000);
    EXPECT_EQ(cfg.exposureLinesMin, 1);
    EXPECT_EQ(cfg.exposureLinesMax, 7680);
    EXPECT_EQ(cfg.maxWidth, 1280);
    EXPECT_EQ(cfg.maxHeight, 960);
    EXPECT_EQ(cfg.skipModeMask, 0);  // bin 1 only
    EXPECT_TRUE(rig.calls().empty());
  }
}

TEST(Vnt_Onsemi_Drivers, incomplete_sequencer_programs_are_kept_whole_and_never_sent) {
  const auto rows = CAR0134::SequencerList();
  ASSERT_EQ(rows.size(), 134u);
  EXPECT_TRUE(rows[0].known);
  EXPECT_EQ(rows[0].reg, 0x3088);
  EXPECT_EQ(rows[0].value, 0x8000);
  const uint16_t first[] = {0x3227, 0x0101, 0x0F25, 0x0808, 0x0227};
  for (size_t i = 0; i < std::size(first); ++i) {
    EXPECT_TRUE(rows[1 + i].known);
    EXPECT_EQ(rows[1 + i].value, first[i]);
  }
  EXPECT_TRUE(rows.back().known);
  EXPECT_EQ(rows.back().value, 0x2C00);
  size_t open = 0;
  for (const Reg_Row& row : rows) {
    EXPECT_TRUE(row.reg == 0x3086 || &row == &rows[0]);
    open += row.known ? 0 : 1;
  }
  EXPECT_EQ(open, 127u);
  // A mode loads no part of it.
  Driver_Rig rig(201);
  auto driver = CreateSensorForQuery(11, rig.device.get());
  CameraInitParam param = mode_param(1280, 960, fmt::gr8);
  ASSERT_EQ(driver->SetMode(&param), 0);
  for (const std::string& call : rig.calls()) {
    EXPECT_EQ(call.find("0x3088"), std::string::npos) << call;
    EXPECT_EQ(call.find("0x3086"), std::string::npos) << call;
  }
}

TEST(Vnt_Onsemi_Drivers, ar0134_standby_and_device_errors) {
  Moded m(10, 1);
  EXPECT_EQ(m.driver->Standby(1), 0);
  EXPECT_TRUE(same_calls(m.rig.calls(), one(0x301A, 0x58)));
  m.rig.hw->fail_call("WriteSensorReg(", -13);
  EXPECT_EQ(m.driver->Standby(1), 0);
  m.rig.hw->fail_call("WriteSensorReg(", -13);
  EXPECT_EQ(m.driver->StopCapture(), -13);
  // Standby twice, then the stop that failed and wrote nothing more.
  EXPECT_TRUE(same_calls(m.rig.calls(), one(0x301A, 0x58) + one(0x301A, 0x58) + one(0x301A, 0x58)));

  // A failing step ends the mode with its code; later steps are not run.
  struct Case {
    const char* fail;
    int skip;
  };
  for (const Case c : {Case{"SetGpio(", 0}, Case{"WriteSensorReg8", 0}, Case{"SetupClock", 0},
                       Case{"SetFpgaControl", 0}, Case{"SetTriggerConfig", 0},
                       Case{"WriteSensorRegs", 0}, Case{"WriteSensorRegs", 1},
                       Case{"SetFpgaRoi", 0}, Case{"WriteSensorRegs", 2},
                       Case{"WriteSensorRegs", 4}}) {
    SCOPED_TRACE(std::string(c.fail) + " " + std::to_string(c.skip));
    Driver_Rig rig(1);
    auto driver = CreateSensorForQuery(10, rig.device.get());
    rig.hw->fail_call(c.fail, -13, c.skip);
    CameraInitParam param = mode_param(1280, 960, fmt::mono8);
    EXPECT_EQ(driver->SetMode(&param), -13);
    const Calls calls = rig.calls();
    EXPECT_EQ(calls.back().rfind(c.fail, 0), 0u) << calls.back();
  }
  // The frame-speed list of the mode is not its result.
  Driver_Rig rig(1);
  auto driver = CreateSensorForQuery(10, rig.device.get());
  rig.hw->fail_call("WriteSensorRegs", -13, 3);
  CameraInitParam param = mode_param(1280, 960, fmt::mono8);
  EXPECT_EQ(driver->SetMode(&param), 0);
  EXPECT_EQ(driver->SetMode(nullptr), -6);
}

TEST(Vnt_Onsemi_Drivers, requests_far_outside_the_ranges_stay_defined) {
  for (const Driver_Row& row : onsemi_rows()) {
    SCOPED_TRACE(row.name);
    Driver_Rig rig(row.board);
    auto driver = CreateSensorForQuery(row.type, rig.device.get());
    CameraInitParam param = row.param;
    ASSERT_EQ(driver->SetMode(&param), 0);
    for (int gain : {0, 1000000, -1, std::numeric_limits<int>::max(),
                     std::numeric_limits<int>::min()})
      EXPECT_EQ(driver->SetAnalogGain(gain), 0);
    for (double us : {0.0, 1e9, 1e12, -1e12, std::numeric_limits<double>::infinity(),
                      -std::numeric_limits<double>::infinity()})
      EXPECT_EQ(driver->SetExposure(us), 0);
    for (unsigned lines : {0u, 0xFFFFFFFFu}) EXPECT_EQ(driver->SetExposureLines(lines), 0);
    EXPECT_EQ(driver->SetRoi(-1, std::numeric_limits<int>::max()), 0);
    EXPECT_EQ(driver->SetFrameSpeed(std::numeric_limits<int>::min()),
              row.has_levels && row.other_levels_refused ? -6 : 0);
  }
}

TEST(Vnt_Onsemi_Drivers, ar0144_gain_is_a_coarse_power_of_two_and_a_fine_sixteenth) {
  struct Case {
    int gain;
    uint16_t code;
    int stored;
  };
  const Case cases[] = {
      {0, 0x00, 1000},       {999, 0x00, 1000},     {1000, 0x00, 1000},  {1062, 0x00, 1000},
      {1063, 0x01, 1062},    {1500, 0x08, 1500},    {1999, 0x0F, 1937},  {2000, 0x10, 2000},
      {3999, 0x1F, 3875},    {4000, 0x20, 4000},    {8000, 0x30, 8000},  {10000, 0x34, 10000},
      // Beyond the range the coarse gain stops at 7 and the fine one at 15: no carry.
      {128000, 0x70, 128000}, {1000000, 0x7F, 248000},
      {std::numeric_limits<int>::max(), 0x7F, 248000},
  };
  Moded m(52, 201);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gain);
    m.rig.clear();
    ASSERT_EQ(m.driver->SetAnalogGain(c.gain), 0);
    EXPECT_TRUE(same_calls(m.rig.calls(), one(0x3060, c.code)));
    int gain = 0;
    m.driver->GetAnalogGain(&gain);
    EXPECT_EQ(gain, c.stored);
  }
}

TEST(Vnt_Onsemi_Drivers, ar0144_runs_four_heads_on_board_201_only) {
  {
    Driver_Rig rig(201);
    auto driver = CreateSensorForQuery(52, rig.device.get());
    // The colour default is not among the formats: Mono8.
    EXPECT_EQ(base_of(driver)->OutFormat(), fmt::mono8);
    CameraInitParam param = mode_param(1280, 800, fmt::mono8);
    param.streamValue = 0x01;
    ASSERT_EQ(driver->SetMode(&param), 0);
    EXPECT_EQ(param.streamValue, 0x0F);  // the caller's mask: all heads
    stImageInfo info{};
    ASSERT_EQ(driver->GetImageFormat(&info), 0);
    EXPECT_EQ(info.width, 4 * 1280);
    EXPECT_EQ(info.size, 4 * 1280 * 800);
    ResolutionDesc window{};
    driver->GetResolution(&window);
    EXPECT_EQ(window.width, 1280);  // one head's window
    SensorCapability cap;
    driver->GetCapability(cap);
    EXPECT_EQ(cap.isColor, 0);
    EXPECT_EQ(cap.extra, 31);
    EXPECT_EQ(cap.presetMask, 0xFFFFFFFF80000000ull);
    EXPECT_EQ(cap.mediaTypes, (std::vector<uint32_t>{fmt::mono8, fmt::mono12}));
    SensorConfig cfg{};
    driver->GetSensorConfig(&cfg);
    EXPECT_EQ(cfg.exposureLinesMax, 6400);
    EXPECT_EQ(cfg.maxWidth, 1280);
    EXPECT_EQ(cfg.maxHeight, 800);
  }
  for (int board : {0, 1, 100, 200, 203, 300, 305}) {
    SCOPED_TRACE(board);
    Driver_Rig rig(board);
    auto driver = CreateSensorForQuery(52, rig.device.get());
    CameraInitParam param = mode_param(1280, 800, fmt::mono8);
    // Powered (only the bus here) but not configured.
    EXPECT_EQ(driver->SetMode(&param), -4);
    EXPECT_TRUE(same_calls(rig.calls(), Calls{"WriteSensorReg8(0x20,0x22)", sleep(20)}));
    rig.clear();
    EXPECT_EQ(driver->SetFrameSpeed(1), -4);
    EXPECT_EQ(driver->StartCapture(), 0);
    EXPECT_EQ(driver->SoftTrigger(), 0);
    EXPECT_TRUE(rig.calls().empty());
    EXPECT_EQ(driver->StopCapture(), 0);
    EXPECT_TRUE(same_calls(rig.calls(), one(0x301A, 0x58)));
  }
}

TEST(Vnt_Onsemi_Drivers, ar0234_boards_heads_gain_and_frame_speed) {
  // Board 106 has no probe: the sensor counts as present untouched.
  {
    Driver_Rig rig(106);
    EXPECT_NE(CreateSensor(20, rig.device.get()), nullptr);
    EXPECT_TRUE(SensorDetect(19, rig.device.get()));
    EXPECT_TRUE(rig.calls().empty());
  }
  // An empty mask of heads on board 106 is refused.
  {
    Driver_Rig rig(106);
    auto driver = CreateSensorForQuery(20, rig.device.get());
    CameraInitParam param = mode_param(1920, 1200, fmt::gr8);
    param.streamValue = 0x30;
    EXPECT_EQ(driver->SetMode(&param), -6);
    EXPECT_EQ(param.streamValue, 0);  // the caller's mask, reduced to the heads
    EXPECT_EQ(count_of(rig.calls(), "WriteFpgaReg(40"), 0u);
    SensorCapability cap;
    driver->GetCapability(cap);
    EXPECT_EQ(cap.mediaTypes, (std::vector<uint32_t>{fmt::gr8}));  // 8 bits only
    EXPECT_EQ((std::array<int, 3>{cap.defaultGain[0], cap.defaultGain[1], cap.defaultGain[2]}),
              (std::array<int, 3>{161, 128, 193}));
    EXPECT_EQ(cap.extra, 21);
    EXPECT_EQ(cap.presetMask, 0x200000u);
  }
  // Other boards are refused.
  for (int board : {0, 1, 3, 104, 200, 203, 300, 303}) {
    SCOPED_TRACE(board);
    Driver_Rig rig(board);
    auto driver = CreateSensorForQuery(19, rig.device.get());
    CameraInitParam param = mode_param(1920, 1200, fmt::mono8);
    EXPECT_EQ(base_of(driver)->Init(), -4);
    EXPECT_EQ(driver->SetMode(&param), -4);
    EXPECT_EQ(driver->StartCapture(), 0);
    EXPECT_EQ(driver->SoftTrigger(), 0);
    EXPECT_EQ(driver->SetTriggerSource(1), 0);
    EXPECT_TRUE(rig.calls().empty());
  }

  Moded m(20, 201, 1920, 1200);
  double frame_us = 0;
  m.driver->GetFrameTime(&frame_us);
  // Level 0 makes the frame four times longer, once however often it is asked.
  ASSERT_EQ(m.driver->SetFrameSpeed(0), 0);
  ASSERT_EQ(m.driver->SetFrameSpeed(0), 0);
  double slow_us = 0;
  m.driver->GetFrameTime(&slow_us);
  EXPECT_NEAR(slow_us, 4 * frame_us, 1e-6 * slow_us);
  // A level it does not have is refused before the PLL is written.
  m.rig.clear();
  EXPECT_EQ(m.driver->SetFrameSpeed(5), -6);
  EXPECT_TRUE(m.rig.calls().empty());

  struct Case {
    int gain;
    uint16_t code;
    int stored;
  };
  const Case cases[] = {{0, 0, 0},          {-5, 0, 0},          {1000, 128, 1000},
                        {1007, 128, 1000},  {1008, 129, 1007},   {1500, 192, 1500},
                        {10000, 1280, 10000}, {16000, 2048, 16000}, {20000, 2048, 16000},
                        {std::numeric_limits<int>::max(), 2048, 16000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gain);
    m.rig.clear();
    ASSERT_EQ(m.driver->SetAnalogGain(c.gain), 0);
    EXPECT_TRUE(same_calls(m.rig.calls(), one(0x305E, c.code)));
    int gain = -1;
    m.driver->GetAnalogGain(&gain);
    EXPECT_EQ(gain, c.stored);
  }
  // The window start alone moves: rows and columns, no line or frame length.
  m.rig.clear();
  EXPECT_EQ(m.driver->SetRoi(33, 17), 0);
  EXPECT_TRUE(same_calls(m.rig.calls(), one(0x3004, 40) + one(0x3002, 24) + one(0x3008, 40 + 1919) +
                                            one(0x3006, 24 + 1199)));
}

TEST(Vnt_Onsemi_Drivers, ar0234_analog_list_keeps_its_open_pairs_unsent) {
  const auto rows = CAR0234::AnalogList();
  ASSERT_EQ(rows.size(), 32u);
  size_t open = 0;
  for (const Reg_Row& row : rows) open += row.known ? 0 : 1;
  EXPECT_EQ(open, 26u);
  EXPECT_EQ(rows[0].reg, 0x31DE);
  EXPECT_EQ(rows[31].reg, 0x3EEE);
  EXPECT_EQ(rows[31].value, 0xA4AA);
}

TEST(Vnt_Onsemi_Drivers, ar0130_gain_word_board_and_sequencer) {
  struct Case {
    int gain, stored;
    uint16_t column_bits, factor;
  };
  const Case cases[] = {
      {0, 1000, 0x00, 0xD208},     {1249, 1000, 0x00, 0xD208},  {1250, 1250, 0x00, 0xD308},
      {2000, 2000, 0x10, 0xD208},  {2500, 2500, 0x10, 0xD308},  {4999, 4000, 0x20, 0xD208},
      {5000, 5000, 0x20, 0xD308},  {8000, 8000, 0x30, 0xD208},  {9999, 8000, 0x30, 0xD208},
      {10000, 10000, 0x30, 0xD308}, {1000000, 10000, 0x30, 0xD308},
  };
  Moded m(2, 201);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gain);
    m.rig.clear();
    ASSERT_EQ(m.driver->SetAnalogGain(c.gain), 0);
    // The column bits are the register's whole value.
    EXPECT_TRUE(same_calls(m.rig.calls(), regs({{0x30B0, c.column_bits}, {0x3EE4, c.factor}})));
    int gain = 0;
    m.driver->GetAnalogGain(&gain);
    EXPECT_EQ(gain, c.stored);
  }
  // Board 303 reports twice the width in 16-bit words and never configures a trigger.
  Moded word(2, 303, 640, 480);
  stImageInfo info{};
  ASSERT_EQ(word.driver->GetImageFormat(&info), 0);
  EXPECT_EQ(info.width, 1280);
  EXPECT_EQ(info.size, 2 * 640 * 480);
  for (int mode = 0; mode < 3; ++mode) word.driver->SetTriggerSource(mode);
  EXPECT_EQ(count_of(word.rig.calls(), "SetTriggerConfig"), 0u);
  EXPECT_EQ(count_of(word.rig.calls(), "GetTriggerConfig"), 0u);
  SensorCapability cap;
  word.driver->GetCapability(cap);
  EXPECT_EQ(cap.mediaTypes, (std::vector<uint32_t>{fmt::gr8, fmt::gr12}));

  const auto rows = CAR0130C::SequencerList();
  ASSERT_EQ(rows.size(), 80u);
  size_t open = 0;
  for (const Reg_Row& row : rows) open += row.known ? 0 : 1;
  EXPECT_EQ(open, 75u);
  EXPECT_EQ(rows[4].value, 0x0828);
}

TEST(Vnt_Onsemi_Drivers, mt9v024_gain_black_level_and_initial_list) {
  struct Case {
    int gain;
    uint16_t code;
    int stored;
  };
  const Case cases[] = {{0, 0, 0},         {-1, 0, 0},          {1000, 16, 1000},
                        {2500, 40, 2500},  {3999, 63, 3937},    {4000, 64, 4000},
                        {5000, 64, 4000},  {1000000, 64, 4000}, {std::numeric_limits<int>::max(), 64, 4000}};
  Moded m(5, 201, 752, 480);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gain);
    m.rig.clear();
    ASSERT_EQ(m.driver->SetAnalogGain(c.gain), 0);
    EXPECT_TRUE(same_calls(m.rig.calls(), one(0x35, c.code)));
    int gain = -1;
    m.driver->GetAnalogGain(&gain);
    EXPECT_EQ(gain, c.stored);
  }
  m.rig.clear();
  EXPECT_EQ(m.driver->SetBlackLevel(0x1FF), 0);
  EXPECT_TRUE(same_calls(m.rig.calls(), one(0x4B, 0xFF)));
  int level = 0;
  m.driver->GetBlackLevel(&level);
  EXPECT_EQ(level, 0xFF);
  m.rig.clear();
  EXPECT_EQ(m.driver->Standby(1), 0);
  EXPECT_TRUE(same_calls(m.rig.calls(), one(0x07, 400)));

  const auto rows = CMT9V024::InitialList();
  ASSERT_EQ(rows.size(), 151u);
  size_t open = 0;
  for (const Reg_Row& row : rows) open += row.known ? 0 : 1;
  EXPECT_EQ(open, 137u);
}

TEST(Vnt_Onsemi_Drivers, mt9p031_gain_stages_and_shutter_overhead) {
  struct Case {
    int gain;
    uint16_t code;
    int stored;
  };
  const Case cases[] = {
      {0, 0, 0},            {-9, 0, 0},           {1000, 8, 1000},       {4249, 33, 4125},
      {4250, 81, 4250},     {8000, 96, 8000},     {8999, 96, 8000},      {9999, 352, 9000},
      // The digital gain stays within the 16-bit register.
      {1000000, 65376, 263000}, {std::numeric_limits<int>::max(), 65376, 263000},
  };
  Moded m(3, 201, 2592, 1944);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gain);
    m.rig.clear();
    ASSERT_EQ(m.driver->SetAnalogGain(c.gain), 0);
    EXPECT_TRUE(same_calls(m.rig.calls(), one(0x35, c.code)));
    int gain = -1;
    m.driver->GetAnalogGain(&gain);
    EXPECT_EQ(gain, c.stored);
  }
  // 96 MHz: a line of 2 x 1597 clocks.
  double line_us = 0;
  m.driver->GetLineTimeUs(&line_us);
  EXPECT_NEAR(line_us, 2 * 1597 / 96.0, 1e-9);
  // One line at least, less the shutter overhead of (1 + 212) clock pairs.
  m.rig.clear();
  ASSERT_EQ(m.driver->SetExposure(0), 0);
  EXPECT_TRUE(same_calls(m.rig.calls(), regs({{0x08, 0}, {0x09, 1}})));
  double us = 0;
  m.driver->GetExposure(&us);
  EXPECT_NEAR(us, line_us - 213 * 2 / 96.0, 1e-9);
  EXPECT_LT(us, line_us);
  // A long exposure spans both registers.
  m.rig.clear();
  ASSERT_EQ(m.driver->SetExposureLines(0x12345), 0);
  EXPECT_TRUE(same_calls(m.rig.calls(), regs({{0x08, 1}, {0x09, 0x2345}})));
  m.rig.clear();
  ASSERT_EQ(m.driver->SetExposure(1e12), 0);
  EXPECT_TRUE(same_calls(m.rig.calls(), regs({{0x08, 0xFFFF}, {0x09, 0xFFFF}})));
  m.rig.clear();
  EXPECT_EQ(m.driver->SetBlackLevel(0x1FF), 0);
  EXPECT_TRUE(same_calls(m.rig.calls(), one(0x4B, 0xFF)));
  SensorConfig cfg{};
  m.driver->GetSensorConfig(&cfg);
  EXPECT_EQ(cfg.skipModeMask, 3);  // bin 1, 2 and 3
  EXPECT_EQ(cfg.exposureLinesMax, 15552);
}

TEST(Vnt_Onsemi_Drivers, mt9m001_variants_levels_and_shutter_overhead) {
  // The colour variant answers with its own identifier, and has no name.
  for (const auto& [type, id, present] : {std::tuple{12, 0x8421, true}, std::tuple{12, 0x8431, false},
                                          std::tuple{7, 0x8421, false}, std::tuple{7, 0x8431, true}}) {
    SCOPED_TRACE(std::to_string(type) + " " + std::to_string(id));
    Driver_Rig rig(201);
    rig.hw->set_sensor_reg(0x00, uint16_t(id));
    EXPECT_EQ(CMT9M001::Probe(type, rig.device.get()), present ? 0 : -56);
    EXPECT_EQ(CreateSensor(type, rig.device.get()) != nullptr, present);
  }
  {
    Driver_Rig rig(1);
    auto colour = CreateSensorForQuery(12, rig.device.get());
    tSensorInfo info{};
    ASSERT_EQ(colour->GetSensorInfo(&info), 0);
    EXPECT_EQ(info.sensorType, 0);
    EXPECT_STREQ(info.name, "");
    SensorCapability cap;
    colour->GetCapability(cap);
    EXPECT_EQ(cap.isColor, 1);
    EXPECT_EQ(cap.extra, 9);  // the capability's number, beside the driver's 12
    EXPECT_EQ(cap.presetMask, 0x333Fu);
    EXPECT_EQ(cap.mediaTypes, (std::vector<uint32_t>{fmt::gr8, fmt::gr12}));
  }
  // An FPGA board takes level 5 as the fastest and reports 5.
  Moded m(7, 201, 1280, 1024);
  m.rig.clear();
  ASSERT_EQ(m.driver->SetFrameSpeed(5), 0);
  EXPECT_TRUE(m.rig.calls().empty());
  int level = 0;
  m.driver->GetFrameSpeed(&level);
  EXPECT_EQ(level, 5);
  int line_ns = 0;
  m.driver->GetLineTime(&line_ns);
  EXPECT_EQ(line_ns, int((1280 + 280 + 225) * 1e9 / 48e6));
  // Board 0: levels 1 and 7 both give blanking 1000.
  Moded plain(7, 0, 1280, 1024);
  for (int l : {1, 7}) {
    plain.rig.clear();
    ASSERT_EQ(plain.driver->SetFrameSpeed(l), 0);
    EXPECT_TRUE(same_calls(plain.rig.calls(), regs({{0x05, 1000}, {0x06, 10}})));
  }
  // The shutter overhead of 180 pixel periods is added and reported back.
  plain.rig.clear();
  double line_us = 0;
  plain.driver->GetLineTimeUs(&line_us);
  const double period_us = 1 / 48.0;
  const uint16_t lines = uint16_t((1000 + 180 * period_us) / line_us + 0.5);
  ASSERT_EQ(plain.driver->SetExposure(1000), 0);
  EXPECT_TRUE(same_calls(plain.rig.calls(), one(0x09, lines)));
  double us = 0;
  plain.driver->GetExposure(&us);
  EXPECT_NEAR(us, lines * line_us - 180 * period_us, 1e-9);
  plain.rig.clear();
  ASSERT_EQ(plain.driver->SetExposure(1e12), 0);
  EXPECT_TRUE(same_calls(plain.rig.calls(), one(0x09, 0xFFFF)));
  // The MT9P031 gain mapping: 1000 is code 8, 2000 code 16.
  for (const auto& [gain, code] : {std::pair{1000, 8}, std::pair{2000, 16}, std::pair{9999, 352}}) {
    plain.rig.clear();
    ASSERT_EQ(plain.driver->SetAnalogGain(gain), 0);
    EXPECT_TRUE(same_calls(plain.rig.calls(), one(0x35, uint16_t(code))));
  }
}

TEST(Vnt_Onsemi_Drivers, mt9j003_gain_codes_skipping_and_plain_boards) {
  struct Case {
    int gain;
    uint16_t code;
    int stored;
  };
  const Case cases[] = {
      {0, 0x1060, 1000},      {1000, 0x1060, 1000},  {1250, 0x1070, 1250},
      {1999, 0x107F, 1484},   {2000, 0x1840, 2000},  {3999, 0x187F, 3968},
      {4000, 0x1C40, 4000},   {7999, 0x1C7F, 7937},  {8000, 0x1CC0, 8000},
      {15999, 0x1CFF, 15875}, {16000, 0x1DC0, 16000},
      // The digital code stops at 0x7F rather than carry into the stage bits.
      {31999, 0x1DFF, 31750}, {1000000, 0x1DFF, 31750},
  };
  Moded m(8, 201, 3664, 2748);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gain);
    m.rig.clear();
    ASSERT_EQ(m.driver->SetAnalogGain(c.gain), 0);
    EXPECT_TRUE(same_calls(m.rig.calls(), one(0x305E, c.code)));
    int gain = -1;
    m.driver->GetAnalogGain(&gain);
    EXPECT_EQ(gain, c.stored);
  }
  // Levels 0 and 1 time alike; level 2 halves the line.
  double line[3];
  for (int level = 0; level < 3; ++level) {
    ASSERT_EQ(m.driver->SetFrameSpeed(level), 0);
    m.driver->GetLineTimeUs(&line[level]);
  }
  EXPECT_DOUBLE_EQ(line[0], line[1]);
  EXPECT_DOUBLE_EQ(line[2], line[1] / 2);
  m.rig.clear();
  EXPECT_EQ(m.driver->SetFrameSpeed(3), -6);
  EXPECT_TRUE(m.rig.calls().empty());  // refused before the PLL

  // Skipping by 2: odd increments 3, the window ends two rows and columns earlier.
  {
    Driver_Rig rig(201);
    auto driver = CreateSensorForQuery(8, rig.device.get());
    CameraInitParam param = mode_param(1832, 1374, fmt::gr8);
    param.resolution.fovWidth = 3664;
    param.resolution.fovHeight = 2748;
    param.resolution.skipMode = 1;
    ASSERT_EQ(driver->SetMode(&param), 0);
    const Calls calls = rig.calls();
    EXPECT_TRUE(contains(calls, Calls{sreg(0x3006, 8 + 2748 - 3), sreg(0x3008, 112 + 3664 - 3),
                                      sreg(0x0382, 3), sreg(0x0386, 3)}));
  }
  // Board 7 with no sensor selected is refused.
  {
    Driver_Rig rig(7);
    auto driver = CreateSensorForQuery(9, rig.device.get());
    CameraInitParam param = mode_param(1920, 1080, fmt::mono8);
    param.streamValue = 0x4;
    EXPECT_EQ(driver->SetMode(&param), -6);
    EXPECT_EQ(param.streamValue, 0);
  }
  // Plain boards: no software or external trigger, 8 bits only on board 0.
  for (int board : {0, 104, 303}) {
    SCOPED_TRACE(board);
    Driver_Rig rig(board);
    auto driver = CreateSensorForQuery(9, rig.device.get());
    CameraInitParam param = mode_param(3664, 2748, fmt::mono8);
    ASSERT_EQ(driver->SetMode(&param), 0);
    EXPECT_EQ(count_of(rig.calls(), "SetupClock"), 0u);
    EXPECT_EQ(count_of(rig.calls(), "SetFpgaControl"), 0u);
    rig.clear();
    EXPECT_EQ(driver->SoftTrigger(), -4);
    EXPECT_EQ(driver->SetTriggerSource(1), -4);
    EXPECT_EQ(driver->SetTriggerSource(2), -4);
    EXPECT_TRUE(rig.calls().empty());
    EXPECT_EQ(driver->SetTriggerSource(0), 0);
    EXPECT_TRUE(same_calls(rig.calls(), one(0x315E, 0)));
    SensorCapability cap;
    driver->GetCapability(cap);
    EXPECT_EQ(cap.mediaTypes.size(), board == 0 ? 1u : 2u);
  }
}

TEST(Vnt_Onsemi_Drivers, ov5640_is_a_model_that_makes_no_device_call) {
  for (int board : {0, 1, 201}) {
    SCOPED_TRACE(board);
    Driver_Rig rig(board);
    auto driver = CreateSensor(15, rig.device.get());  // always present
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(typeid(*driver), typeid(COV5640));
    EXPECT_TRUE(SensorDetect(15, rig.device.get()));
    CameraInitParam param = mode_param(2592, 1944, fmt::mono8, 0);
    param.resolution.hOffset = 7;
    ASSERT_EQ(driver->SetMode(&param), 0);
    // Every level: 1580 clocks of 20 ns, 730 lines.
    for (int level : {0, 1, 2, 9}) {
      ASSERT_EQ(driver->SetFrameSpeed(level), 0);
      double line_us = 0, frame_us = 0;
      driver->GetLineTimeUs(&line_us);
      driver->GetFrameTime(&frame_us);
      EXPECT_DOUBLE_EQ(line_us, 31.6);
      EXPECT_DOUBLE_EQ(frame_us, 23068.0);
    }
    ASSERT_EQ(driver->SetExposure(1000.0), 0);
    double us = 0;
    driver->GetExposure(&us);
    EXPECT_NEAR(us, 32 * 31.6, 1e-9);
    EXPECT_EQ(driver->SetExposure(1e12), 0);
    struct Case {
      int gain, stored;
    };
    for (const Case c : {Case{1000, 1000}, Case{4100, 4000}, Case{4250, 4250}, Case{8000, 8000},
                         Case{9000, 9000}, Case{0, 0}, Case{1000000, 263000}}) {
      ASSERT_EQ(driver->SetAnalogGain(c.gain), 0);
      int gain = -1;
      driver->GetAnalogGain(&gain);
      EXPECT_EQ(gain, c.stored) << c.gain;
    }
    EXPECT_EQ(driver->SetBlackLevel(0x1FF), 0);
    int level = 0;
    driver->GetBlackLevel(&level);
    EXPECT_EQ(level, 0xFF);
    stImageInfo info{};
    ASSERT_EQ(driver->GetImageFormat(&info), 0);
    EXPECT_EQ(info.width, 1280);
    EXPECT_EQ(info.height, 720);
    EXPECT_EQ(info.size, 1280 * 720);
    EXPECT_EQ(info.pixelFormat, fmt::gr8);  // its only format
    ResolutionDesc window{};
    driver->GetResolution(&window);
    EXPECT_EQ(window.width, 1280);
    EXPECT_EQ(window.fovWidth, 2592);
    EXPECT_EQ(window.hOffset, 6);
    EXPECT_EQ(driver->StartCapture(), 0);
    EXPECT_EQ(driver->SetTriggerSource(1), 0);
    EXPECT_EQ(driver->SoftTrigger(), 0);
    EXPECT_EQ(driver->StopCapture(), 0);
    EXPECT_EQ(driver->Standby(1), 0);
    SensorCapability cap;
    driver->GetCapability(cap);
    EXPECT_EQ(cap.extra, 11);
    EXPECT_EQ(cap.presetMask, 2048u);
    EXPECT_TRUE(rig.calls().empty()) << rig.calls().front();
  }
}

TEST(Vnt_Onsemi_Drivers, ov7725_gain_levels_and_exposure) {
  struct Case {
    int gain;
    uint16_t code, factor;
    int stored;
  };
  const Case cases[] = {
      {0, 0x00, 0, 0},          {-3, 0x00, 0, 0},        {500, 0x00, 64, 500},
      {999, 0x00, 127, 999},    {1000, 0x00, 0x80, 1000}, {1500, 0x08, 0x80, 1500},
      {1999, 0x0F, 0x80, 1999}, {2000, 0x10, 0x80, 2000}, {4000, 0x30, 0x80, 4000},
      {8000, 0x70, 0x80, 8000}, {16000, 0xF0, 0x80, 16000}, {24000, 0xF8, 0x80, 24000},
      // The top of the range does not carry: 0xFF.
      {32000, 0xFF, 0x80, 32000}, {40000, 0xFF, 0x80, 32000}, {1000000, 0xFF, 0x80, 32000},
  };
  Moded m(18, 303, 640, 480);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gain);
    m.rig.clear();
    ASSERT_EQ(m.driver->SetAnalogGain(c.gain), 0);
    EXPECT_TRUE(same_calls(m.rig.calls(), regs({{0x00, c.code}, {0x01, c.factor},
                                                {0x02, c.factor}, {0x03, c.factor}})));
    int gain = -1;
    m.driver->GetAnalogGain(&gain);
    EXPECT_EQ(gain, c.stored);
  }
  // Level 7 runs as level 1 and is reported as 7.
  m.rig.clear();
  ASSERT_EQ(m.driver->SetFrameSpeed(7), 0);
  EXPECT_TRUE(same_calls(m.rig.calls(), regs({{0x11, 1}, {0x22, 0x7F}, {0x23, 3}})));
  int level = 0;
  m.driver->GetFrameSpeed(&level);
  EXPECT_EQ(level, 7);
  struct Exposure {
    double us;
    uint16_t high, low;
  };
  for (const Exposure e : {Exposure{1.0, 0, 1}, Exposure{100000.0, 6, 1537},
                           Exposure{1e9, 0xFF, 0xFFFF}, Exposure{1e12, 0xFF, 0xFFFF}}) {
    SCOPED_TRACE(e.us);
    m.rig.clear();
    ASSERT_EQ(m.driver->SetExposure(e.us), 0);
    EXPECT_TRUE(same_calls(m.rig.calls(), regs({{0x08, e.high}, {0x10, e.low}})));
  }
  stImageInfo info{};
  ASSERT_EQ(m.driver->GetImageFormat(&info), 0);
  EXPECT_EQ(info.width, 1280);
  EXPECT_EQ(info.size, 2 * 640 * 480);
  // A new window start is written with the next mode only.
  m.rig.clear();
  EXPECT_EQ(m.driver->SetRoi(3, 5), 0);
  EXPECT_TRUE(m.rig.calls().empty());
}

TEST(Vnt_Onsemi_Drivers, mt9t001_gain_black_level_exposure_and_levels) {
  struct Case {
    int gain;
    uint16_t code;
    int stored;
  };
  const Case cases[] = {
      {0, 0, 0},             {-9, 0, 0},            {1000, 8, 1000},     {4249, 33, 4125},
      {4250, 81, 4250},      {8000, 96, 8000},      {8001, 96, 8000},    {9999, 97, 9000},
      {32000, 120, 32000},   {1000000, 1088, 1000000},
      // The digital gain stays within the 16-bit register.
      {std::numeric_limits<int>::max(), 0xFFFF, 65447000},
  };
  Moded m(1, 201, 2048, 1536);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gain);
    m.rig.clear();
    ASSERT_EQ(m.driver->SetAnalogGain(c.gain), 0);
    EXPECT_TRUE(same_calls(m.rig.calls(), one(0x35, c.code)));
    int gain = -1;
    m.driver->GetAnalogGain(&gain);
    EXPECT_EQ(gain, c.stored);
  }
  m.rig.clear();
  EXPECT_EQ(m.driver->SetBlackLevel(0x12), 0);
  EXPECT_EQ(m.driver->SetBlackLevel(0x1FF), 0);
  EXPECT_TRUE(same_calls(m.rig.calls(), one(0x49, 0x120) + one(0x49, 0xFF0)));
  int black = 0;
  m.driver->GetBlackLevel(&black);
  EXPECT_EQ(black, 0xFF);

  // The exposure spans the high and low word.
  double line_us = 0;
  m.driver->GetLineTimeUs(&line_us);
  EXPECT_NEAR(line_us, (2048 + 10 + 369) / 48.0, 1e-9);
  m.rig.clear();
  ASSERT_EQ(m.driver->SetExposureLines(0x12345), 0);
  ASSERT_EQ(m.driver->SetExposure(0), 0);
  ASSERT_EQ(m.driver->SetExposure(1e12), 0);
  EXPECT_TRUE(same_calls(m.rig.calls(), regs({{0x08, 1}, {0x09, 0x2345}}) +
                                            regs({{0x08, 0}, {0x09, 1}}) +
                                            regs({{0x08, 0xFFFF}, {0x09, 0xFFFF}})));

  m.rig.clear();
  EXPECT_EQ(m.driver->Standby(1), 0);
  EXPECT_TRUE(same_calls(m.rig.calls(), one(0x07, 0)));
  EXPECT_EQ(m.driver->SetFrameSpeed(3), -6);
  // A mode whose level the sensor lacks is reported as the device failing it.
  CameraInitParam param = mode_param(2048, 1536, fmt::gr8, 3);
  EXPECT_EQ(m.driver->SetMode(&param), -4);

  SensorCapability cap{};
  ASSERT_EQ(m.driver->GetCapability(cap), 0);
  EXPECT_EQ(cap.isColor, 1);
  EXPECT_EQ(cap.extra, 7);
  EXPECT_EQ(cap.presetMask, 0x27FFu);
  EXPECT_EQ(cap.defaultGain[0], 161);
  EXPECT_EQ(cap.defaultGain[2], 161);
  EXPECT_EQ(cap.mediaTypes, (std::vector<uint32_t>{fmt::gr8, fmt::gr12}));
  Driver_Rig plain(0);
  ASSERT_EQ(CreateSensorForQuery(1, plain.device.get())->GetCapability(cap), 0);
  EXPECT_EQ(cap.mediaTypes, (std::vector<uint32_t>{fmt::gr8}));
  SensorConfig cfg{};
  m.driver->GetSensorConfig(&cfg);
  EXPECT_EQ(cfg.analogGainMax, 32000);
  EXPECT_EQ(cfg.exposureLinesMax, 12288);
}

namespace {

// The frame a long exposure leaves programmed, read back from the sensor's registers.
struct Long_Frame {
  uint16_t divider, hblank, vblank;
  double frame_us;  // what the driver reports
};
Long_Frame long_frame(Moded& m) {
  Long_Frame f{m.rig.hw->sensor_reg(0x0A), m.rig.hw->sensor_reg(0x05),
               m.rig.hw->sensor_reg(0x06), 0};
  m.driver->GetFrameTime(&f.frame_us);
  return f;
}
// The frame period the registers give a 2048 x 1536 window.
double programmed_us(const Long_Frame& f) {
  const double clock_mhz = f.divider == 0 ? 48.0 : 48.0 / (2 * f.divider);
  return (1536.0 + f.vblank) * (2048 + 369 + f.hblank) / clock_mhz;
}

}  // namespace

TEST(Vnt_Onsemi_Drivers, mt9t001_long_exposure_moves_blanking_then_clock_then_line) {
  {
    Driver_Rig fresh(201);
    auto unset = CreateSensorForQuery(1, fresh.device.get());
    auto* driver = dynamic_cast<CMT9T001*>(unset.get());
    ASSERT_NE(driver, nullptr);
    // Before a mode has set a line time nothing is written.
    EXPECT_EQ(driver->SetLongExposure(1e6), -6);
    EXPECT_TRUE(fresh.calls().empty());
    int min = 0, max = 0;
    EXPECT_EQ(driver->GetLongExposureRange(&min, &max), 0);
    EXPECT_EQ(min, 83333);
    EXPECT_EQ(max, 2000000000);
  }
  // Each target from a fresh full-frame mode at level 2, called until the divider settles:
  // one clock step per call, the registers within their limits, the reported frame the one
  // the registers give, and a frame close to the target unless the slowest clock with the
  // longest blanking cannot reach it.
  struct Case {
    double us;
    double reached_us;  // the frame period the target comes to
    std::vector<uint16_t> dividers;  // written by each call until it settles
  };
  const double longest_us = programmed_us({32, 2047, 2047, 0});
  const Case cases[] = {
      {83333, 83333, {0}},
      {50000, 83333, {0}},  // below the range: its shortest
      {-1, 83333, {0}},
      {std::nan(""), 83333, {0}},
      {100000, 100000, {0}},
      // Up to 181 ms the blanking alone takes the full frame there.
      {150000, 150000, {0}},
      {200000, 200000, {1}},
      {1e6, 1e6, {1, 2}},
      {1e7, 1e7, {1, 2, 4, 8, 16}},
      {1.5e7, 1.5e7, {1, 2, 4, 8, 16, 32}},
      {2e7, 2e7, {1, 2, 4, 8, 16, 32}},
      {1e8, longest_us, {1, 2, 4, 8, 16, 32}},
      {2e9, longest_us, {1, 2, 4, 8, 16, 32}},
      {5e12, longest_us, {1, 2, 4, 8, 16, 32}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.us);
    Moded m(1, 201, 2048, 1536);
    auto* driver = dynamic_cast<CMT9T001*>(m.driver.get());
    ASSERT_NE(driver, nullptr);
    std::vector<uint16_t> dividers;
    Long_Frame f{};
    for (int call = 0; call < 10; ++call) {
      ASSERT_EQ(driver->SetLongExposure(c.us), 0);
      f = long_frame(m);
      if (!dividers.empty() && dividers.back() == f.divider) break;
      dividers.push_back(f.divider);
    }
    EXPECT_EQ(dividers, c.dividers);
    EXPECT_LE(f.divider, 63);
    EXPECT_GE(f.vblank, 3);
    EXPECT_LE(f.vblank, 2047);
    EXPECT_GE(f.hblank, 10);
    EXPECT_LE(f.hblank, 2047);
    EXPECT_NEAR(f.frame_us, programmed_us(f), 1e-6 * f.frame_us);
    // Within one line of what it comes to.
    const double line_us = (2048 + 369 + f.hblank) / (f.divider == 0 ? 48.0 : 48.0 / (2 * f.divider));
    EXPECT_NEAR(f.frame_us, c.reached_us, line_us);
  }

  // Ten seconds: the vertical blanking is capped with the line stretched until a slower
  // clock reaches the target; a short target afterwards walks the clock back a step a call,
  // raising the blanking to its least and shortening the line.
  Moded m(1, 201, 2048, 1536);
  auto* driver = dynamic_cast<CMT9T001*>(m.driver.get());
  for (uint16_t divider : {1, 2, 4, 8}) {
    m.rig.clear();
    ASSERT_EQ(driver->SetLongExposure(1e7), 0);
    EXPECT_TRUE(same_calls(m.rig.calls(), one(0x0A, divider) + Calls{sleep(10)} +
                                              regs({{0x05, 2047}, {0x06, 2047}})));
  }
  ASSERT_EQ(driver->SetLongExposure(1e7), 0);
  EXPECT_EQ(long_frame(m).divider, 16);
  EXPECT_LT(long_frame(m).vblank, 2047);
  for (uint16_t divider : {8, 4, 2, 1}) {
    ASSERT_EQ(driver->SetLongExposure(83333), 0);
    const Long_Frame f = long_frame(m);
    EXPECT_EQ(f.divider, divider);
    EXPECT_EQ(f.vblank, 3);
    EXPECT_EQ(f.hblank, 21);
    EXPECT_NEAR(f.frame_us, programmed_us(f), 1e-6 * f.frame_us);
  }
  ASSERT_EQ(driver->SetLongExposure(83333), 0);
  const Long_Frame back = long_frame(m);
  EXPECT_EQ(back.divider, 0);
  EXPECT_NEAR(back.frame_us, 83333, (2048 + 369 + 21) / 48.0);

  // A failed blanking write is reported.
  m.rig.hw->fail_call("WriteSensorRegs", -13);
  EXPECT_EQ(driver->SetLongExposure(1e6), -13);
}

TEST(Vnt_Onsemi_Drivers, ev76c_gain_stages_long_exposure_and_boards) {
  struct Gain_Case {
    SensorTypeE type;
    int gain;
    uint16_t code;
    int stored;
  };
  const Gain_Case gains[] = {
      // The EV76C560's analog steps start above their factor, the EV76C570's at it.
      {24, 2000, 0x115, 1992},  {26, 2000, 0x200, 2000},
      {24, 30000, 0x678, 30000}, {26, 30000, 0x678, 30000},
      {24, 1000000, 0x678, 30000}, {24, 1000, 0, 1000}, {26, 1500, 0x100, 1500},
      {24, 0, 0, 0},
  };
  for (const Gain_Case& c : gains) {
    SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.gain));
    Moded m(c.type, 201, 1280, 1024);
    ASSERT_EQ(m.driver->SetAnalogGain(c.gain), 0);
    EXPECT_TRUE(same_calls(m.rig.calls(), one(0x91, c.code)));
    int gain = -1;
    m.driver->GetAnalogGain(&gain);
    EXPECT_EQ(gain, c.stored);
  }

  // Full frame at level 2 on board 201: 60 frames a second of 1060 lines, or 530 at 12 bits.
  for (const auto& [format, lines] : {std::pair{fmt::gr8, 1060}, std::pair{fmt::gr12, 530}}) {
    Driver_Rig rig(201);
    auto driver = CreateSensorForQuery(24, rig.device.get());
    CameraInitParam param = mode_param(1280, 1024, format, 2);
    ASSERT_EQ(driver->SetMode(&param), 0);
    EXPECT_EQ(rig.hw->sensor_reg(0x8C), lines);
    double frame_us = 0;
    driver->GetFrameTime(&frame_us);
    EXPECT_NEAR(1e6 / frame_us, 60, 0.5);
    int line_ns = 0;
    driver->GetLineTime(&line_ns);
    EXPECT_EQ(line_ns, format == fmt::gr8 ? 15719 : 31438);
    SensorConfig cfg{};
    driver->GetSensorConfig(&cfg);
    EXPECT_EQ(cfg.exposureLinesMax, int(2e9 / (896 * 1e9 / (format == fmt::gr8 ? 57e6 : 28.5e6))));
  }

  // A long exposure counts in units of a raised divider: 100000 lines are about 60200 units
  // of 1488 clocks; the divider stays within its bits and the count within its register.
  Moded m(24, 201, 1280, 1024);
  ASSERT_EQ(m.driver->SetExposureLines(100000), 0);
  EXPECT_TRUE(same_calls(m.rig.calls(), one(0x84, 0x80BA) + one(0x8E, 60215)));
  double us = 0;
  m.driver->GetExposure(&us);
  EXPECT_NEAR(us, 60215 * 1488 / 57.0, 1e-6);
  m.rig.clear();
  ASSERT_EQ(m.driver->SetExposureLines(65535), 0);
  EXPECT_TRUE(same_calls(m.rig.calls(), one(0x84, 0x8070) + one(0x8E, 65535)));
  m.rig.clear();
  ASSERT_EQ(m.driver->SetExposureLines(0xFFFFFFFF), 0);
  EXPECT_TRUE(same_calls(m.rig.calls(), one(0x84, 0xFFFF) + one(0x8E, 0xFFFF)));
  m.driver->GetExposure(&us);
  EXPECT_NEAR(us, 65535.0 * 0x7FFF * 8 / 57.0, 1e-3);
  Moded m570(26, 201, 1600, 1200);
  ASSERT_EQ(m570.driver->SetExposureLines(0xFFFFFFFF), 0);
  EXPECT_TRUE(same_calls(m570.rig.calls(), one(0x84, 0x8FFF) + one(0x8E, 0xFFFF)));

  m.rig.clear();
  EXPECT_EQ(m.driver->SetFrameSpeed(3), -6);
  EXPECT_EQ(m.driver->SetBlackLevel(0x1FF), 0);
  EXPECT_TRUE(m.rig.calls().empty());
  int black = 0;
  m.driver->GetBlackLevel(&black);
  EXPECT_EQ(black, 0xFF);

  // Another board: no set-up, and capture and triggers leave the FPGA alone.
  Driver_Rig other(1);
  auto driver = CreateSensorForQuery(27, other.device.get());
  CameraInitParam param = mode_param(1600, 1200, fmt::mono8, 2);
  EXPECT_EQ(driver->SetMode(&param), -4);
  EXPECT_EQ(driver->SetFrameSpeed(1), -4);
  EXPECT_TRUE(other.calls().empty());
  EXPECT_EQ(driver->StartCapture(), 0);
  EXPECT_EQ(driver->StopCapture(), 0);
  EXPECT_EQ(driver->SetTriggerSource(1), 0);
  EXPECT_EQ(driver->SoftTrigger(), 0);
  EXPECT_TRUE(same_calls(other.calls(), one(0x8B, 5) + one(0x8B, 0x144)));
  // Before a mode there is no window to time: refused, nothing written.
  Driver_Rig fresh(201);
  auto unset = CreateSensorForQuery(24, fresh.device.get());
  EXPECT_EQ(unset->SetFrameSpeed(2), -6);
  EXPECT_EQ(unset->SetExposure(1000), -6);
  EXPECT_TRUE(fresh.calls().empty());
  EXPECT_EQ(unset->SetExposureLines(100000), 0);
  EXPECT_TRUE(same_calls(fresh.calls(), one(0x84, 0x8000) + one(0x8E, 0)));
  SensorCapability cap{};
  ASSERT_EQ(unset->GetCapability(cap), 0);
  EXPECT_EQ(cap.isColor, 1);
  EXPECT_EQ(cap.extra, 9);
  EXPECT_EQ(cap.presetMask, 512u);
  EXPECT_EQ(cap.mediaTypes, (std::vector<uint32_t>{fmt::gr8, fmt::gr12}));
  ASSERT_EQ(driver->GetCapability(cap), 0);
  EXPECT_EQ(cap.isColor, 0);
  EXPECT_EQ(cap.extra, 10);
  EXPECT_EQ(cap.mediaTypes, (std::vector<uint32_t>{fmt::mono8}));
}

TEST(Vnt_Onsemi_Drivers, window_moves_write_only_the_registers_each_sensor_has) {
  struct Case {
    const char* name;
    SensorTypeE type;
    int board;
    Calls moved;  // SetRoi(101, 33) after a mode
  };
  const Case cases[] = {
      // The MT9P031 and MT9M001 move by row start 0x01 and column start 0x02, the MT9V024
      // by row start 0x02 and column start 0x01, each with its own offsets.
      {"MT9P031", 3, 201, one(0x01, 32 + 52) + one(0x02, 100 + 12)},
      {"MT9M001", 7, 300, one(0x01, 32 + 16) + one(0x02, 100 + 24)},
      {"MT9V024", 6, 1, one(0x02, 32 + 5) + one(0x01, 100 + 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Driver_Rig rig(c.board);
    auto driver = CreateSensorForQuery(c.type, rig.device.get());
    CameraInitParam param = mode_param(640, 480, fmt::gr8);
    param.resolution.skipMode = 1;
    ASSERT_EQ(driver->SetMode(&param), 0);
    int line_ns = 0;
    driver->GetLineTime(&line_ns);
    rig.clear();
    ASSERT_EQ(driver->SetRoi(101, 33), 0);
    EXPECT_TRUE(same_calls(rig.calls(), c.moved));
    ResolutionDesc window{};
    ASSERT_EQ(driver->GetResolution(&window), 0);
    EXPECT_EQ(window.hOffset, 100);
    EXPECT_EQ(window.vOffset, 32);
    EXPECT_EQ(window.width, 640);
    // The mode's bin codes stay: the next frame-speed setting times the same lines.
    ASSERT_EQ(driver->SetFrameSpeed(2), 0);
    int after = 0;
    driver->GetLineTime(&after);
    EXPECT_EQ(after, line_ns);
    // Write failures are not reported.
    rig.hw->fail_call("WriteSensorReg(", -13, 0, 2);
    EXPECT_EQ(driver->SetRoi(0, 0), 0);
  }
  // The AR0134 family and the MT9J003 rewrite their window registers 0x3002 to 0x300C; the
  // sensors without a way to move the window write nothing.
  for (const auto& [type, board, writes] :
       {std::tuple{SensorTypeE(2), 201, 6}, std::tuple{SensorTypeE(52), 201, 6},
        std::tuple{SensorTypeE(8), 201, 6}, std::tuple{SensorTypeE(1), 201, 0},
        std::tuple{SensorTypeE(24), 201, 0}, std::tuple{SensorTypeE(28), 201, 0}}) {
    SCOPED_TRACE(type);
    Moded m(type, board, 640, 480);
    ASSERT_EQ(m.driver->SetRoi(64, 32), 0);
    const Calls calls = m.rig.calls();
    ASSERT_EQ(calls.size(), size_t(writes));
    const char* order[] = {"0x300C", "0x300A", "0x3004", "0x3002", "0x3008", "0x3006"};
    for (int i = 0; i < writes; ++i)
      EXPECT_EQ(calls[i].rfind(std::string("WriteSensorReg(") + order[i], 0), 0u) << calls[i];
  }
}

TEST(Vnt_Onsemi_Drivers, python1300_probe_reads_the_identity_and_the_revision) {
  const std::vector<Driver_Row> rows = onsemi_rows();
  const auto row = std::find_if(rows.begin(), rows.end(),
                                [](const Driver_Row& r) { return r.type == 28 && r.board == 201; });
  ASSERT_NE(row, rows.end());
  const Calls probe = row->init + Calls{"ReadSensorReg(0x0000)", "ReadSensorReg(0x0001)"};
  struct Case {
    uint16_t id, revision;
    bool present;
  };
  for (const Case& c : {Case{0x50D0, 1, true}, Case{0x50D1, 1, false}, Case{0x50D0, 2, false}}) {
    SCOPED_TRACE(hex4(c.id) + " " + std::to_string(c.revision));
    for (SensorTypeE type : {28, 29}) {
      Driver_Rig rig(201);
      rig.hw->set_sensor_reg(0, c.id);
      rig.hw->set_sensor_reg(1, c.revision);
      rig.clear();
      auto driver = CreateSensor(type, rig.device.get());
      EXPECT_EQ(driver != nullptr, c.present);
      if (driver) {
        EXPECT_EQ(typeid(*driver), typeid(CPYTHON1300));
      }
      EXPECT_TRUE(same_calls(rig.calls(), probe));
      EXPECT_EQ(CPYTHON1300::Probe(type, rig.device.get()), c.present ? 0 : -56);
      EXPECT_EQ(SensorDetect(type, rig.device.get()), c.present);
      rig.clear();
      EXPECT_NE(CreateSensorForQuery(type, rig.device.get()), nullptr);
      EXPECT_TRUE(rig.calls().empty());
    }
  }
  // Read errors are passed on; a board without the sensor fails its power-up.
  Driver_Rig rig(100);
  rig.hw->set_sensor_reg(0, 0x50D0);
  rig.hw->set_sensor_reg(1, 1);
  rig.hw->fail_call("ReadSensorReg", -13, 1);
  EXPECT_EQ(CPYTHON1300::Probe(28, rig.device.get()), -13);
  Driver_Rig other(1);
  EXPECT_EQ(CPYTHON1300::Probe(28, other.device.get()), -4);
  EXPECT_EQ(CreateSensor(28, other.device.get()), nullptr);
  EXPECT_TRUE(other.calls().empty());
}

TEST(Vnt_Onsemi_Drivers, python1300_exposure_by_timer_multiplier_gain_and_frame_speed) {
  Driver_Rig fresh(201);
  auto unset = CreateSensorForQuery(28, fresh.device.get());
  EXPECT_EQ(unset->SetExposure(1000), -6);
  EXPECT_TRUE(fresh.calls().empty());

  // 36 MHz on board 201: one line is one microsecond of 36 clocks. Beyond the 16-bit timer
  // it counts 60000 units of a raised multiplier, which stops at its field's top.
  Moded m(28, 201, 1280, 1024);
  struct Exposure_Case {
    double us;
    uint16_t multiplier, count;
    double reported;
  };
  const double longest = 60000.0 * 65535 / 36;
  const Exposure_Case exposures[] = {
      {2500.4, 36, 2500, 2500},   {2500.5, 36, 2501, 2501},  {0, 36, 1, 1},
      {-5, 36, 1, 1},             {std::nan(""), 36, 1, 1},  {65535, 36, 65535, 65535},
      {65536, 39, 60000, 65000},  {120000, 72, 60000, 120000},
      {1e9, 65535, 60000, longest}, {1e12, 65535, 60000, longest},
      {std::numeric_limits<double>::infinity(), 65535, 60000, longest},
  };
  for (const Exposure_Case& c : exposures) {
    SCOPED_TRACE(c.us);
    m.rig.clear();
    ASSERT_EQ(m.driver->SetExposure(c.us), 0);
    EXPECT_TRUE(same_calls(m.rig.calls(), one(206, 0x0377) + one(199, c.multiplier) +
                                              one(201, c.count) + one(206, 0x037F)));
    stImageInfo info{};
    ASSERT_EQ(m.driver->GetImageFormat(&info), 0);
    EXPECT_NEAR(info.exposureUs, c.reported, 1e-6 * c.reported);
  }
  m.rig.clear();
  ASSERT_EQ(m.driver->SetExposureLines(0xFFFFFFFF), 0);
  EXPECT_TRUE(contains(m.rig.calls(), one(199, 65535) + one(201, 60000)));
  // The multiplier's and the count's write results are the result; the timer is closed anyway.
  m.rig.clear();
  m.rig.hw->fail_call("WriteSensorReg(0x00C7", -13);
  EXPECT_EQ(m.driver->SetExposureLines(100), -13);
  EXPECT_EQ(m.rig.calls().back(), sreg(206, 0x037F));

  struct Gain_Case {
    int gain;
    uint16_t code, digital;
    int stored;
  };
  const Gain_Case gains[] = {
      {1000, 0x1E1, 128, 1000}, {1800, 0x1E1, 230, 1796},    {2000, 0x1E4, 142, 1996},
      {8000, 0x1E4, 568, 7987}, {1000000, 0x1E4, 568, 7987}, {0, 0x1E1, 0, 0},
      {-5000, 0x1E1, 0, 0},
  };
  for (const Gain_Case& c : gains) {
    SCOPED_TRACE(c.gain);
    m.rig.clear();
    ASSERT_EQ(m.driver->SetAnalogGain(c.gain), 0);
    EXPECT_TRUE(same_calls(m.rig.calls(), regs({{204, c.code}, {205, c.digital}})));
    int gain = -1;
    m.driver->GetAnalogGain(&gain);
    EXPECT_EQ(gain, c.stored);
  }
  m.rig.hw->fail_call("WriteSensorRegs", -13);
  EXPECT_EQ(m.driver->SetAnalogGain(1000), -13);
  int gain = 0;
  m.driver->GetAnalogGain(&gain);
  EXPECT_EQ(gain, 0);
  int min = 0, max = 0;
  m.driver->GetGainRange(&min, &max);
  EXPECT_EQ(min, 1000);
  EXPECT_EQ(max, 8000);

  // Level 1 of 8 bits on board 201: 50 full frames a second, 200 of a quarter of the pixels.
  for (const auto& [width, height, length] : {std::tuple{1280, 1024, 20000}, std::tuple{640, 512, 5000}}) {
    Moded w(28, 201, width, height);
    ASSERT_EQ(w.driver->SetFrameSpeed(1), 0);
    EXPECT_EQ(w.rig.hw->sensor_reg(200), length);
    double frame_us = 0;
    w.driver->GetFrameTime(&frame_us);
    EXPECT_NEAR(frame_us, length, 1e-6 * length);
  }

  m.rig.clear();
  EXPECT_EQ(m.driver->SetBlackLevel(0x1FF), 0);
  EXPECT_EQ(m.driver->Standby(1), 0);
  EXPECT_TRUE(m.rig.calls().empty());
  int black = 0;
  m.driver->GetBlackLevel(&black);
  EXPECT_EQ(black, 0xFF);
}

TEST(Vnt_Onsemi_Drivers, python1300_records_boards_and_upload) {
  // The driver's description and its configuration; both variants start in the colour format.
  for (const auto& [type, board, mono, formats] :
       {std::tuple{SensorTypeE(28), 201, false, std::vector<uint32_t>{fmt::gr8, fmt::gr12}},
        std::tuple{SensorTypeE(29), 100, true, std::vector<uint32_t>{fmt::mono8, fmt::mono12}},
        std::tuple{SensorTypeE(29), 1, true, std::vector<uint32_t>{fmt::mono8}}}) {
    SCOPED_TRACE(std::to_string(type) + " on " + std::to_string(board));
    Driver_Rig rig(board);
    auto driver = CreateSensorForQuery(type, rig.device.get());
    EXPECT_EQ(base_of(driver)->OutFormat(), fmt::gr8);
    SensorCapability cap{};
    ASSERT_EQ(driver->GetCapability(cap), 0);
    EXPECT_EQ(cap.isColor, mono ? 0 : 1);
    EXPECT_EQ(cap.extra, 9);
    EXPECT_EQ(cap.presetMask, 512u);
    EXPECT_EQ(cap.defaultGain[0], 128);
    EXPECT_EQ(cap.defaultGain[2], 128);
    EXPECT_EQ(cap.mediaTypes, formats);
    tSensorInfo info{};
    ASSERT_EQ(driver->GetSensorInfo(&info), 0);
    EXPECT_EQ(info.sensorType, type);
    EXPECT_STREQ(info.name, "PYTHON1300");
    SensorConfig cfg{};
    ASSERT_EQ(driver->GetSensorConfig(&cfg), 0);
    EXPECT_EQ(cfg.aeTargetMin, 60);
    EXPECT_EQ(cfg.aeTargetMax, 160);
    EXPECT_EQ(cfg.analogGainMin, 1000);
    EXPECT_EQ(cfg.analogGainMax, 8000);
    EXPECT_EQ(cfg.exposureLinesMin, 1);
    EXPECT_EQ(cfg.exposureLinesMax, 1000000);
    EXPECT_EQ(cfg.maxWidth, 1280);
    EXPECT_EQ(cfg.maxHeight, 1024);
    EXPECT_EQ(cfg.minWidth, 4);
    EXPECT_EQ(cfg.skipModeMask, 3);  // bin 1, 2 and 3
    EXPECT_TRUE(rig.calls().empty());
  }
  // The name query gives type 28 for both codes.
  SensorInfo name{};
  ASSERT_EQ(GetSensorName(29, &name), 0);
  EXPECT_EQ(name.type, 28);
  EXPECT_STREQ(name.name, "PYTHON1300M");
  EXPECT_STREQ(name.label, "CMOS_1.2M");

  // The mode's window is reported back with its bin.
  Driver_Rig rig(203);
  auto driver = CreateSensorForQuery(28, rig.device.get());
  CameraInitParam param = mode_param(640, 480, fmt::gr8, 2);
  param.resolution.skipMode = 1;
  param.resolution.fovWidth = 1280;
  param.resolution.fovHeight = 960;
  param.resolution.hOffset = 9;
  ASSERT_EQ(driver->SetMode(&param), 0);
  ResolutionDesc window{};
  ASSERT_EQ(driver->GetResolution(&window), 0);
  EXPECT_EQ(window.skipMode, 1u);
  EXPECT_EQ(window.hOffset, 8);
  EXPECT_EQ(window.fovWidth, 1280);
  EXPECT_EQ(window.width, 640);

  // Another board: no set-up, and capture and triggers leave the FPGA alone.
  Driver_Rig other(1);
  auto plain = CreateSensorForQuery(29, other.device.get());
  CameraInitParam full = mode_param(1280, 1024, fmt::mono8, 2);
  EXPECT_EQ(base_of(plain)->Init(), -4);
  EXPECT_EQ(plain->SetMode(&full), -4);
  EXPECT_EQ(plain->SetFrameSpeed(1), -4);
  EXPECT_EQ(plain->StartCapture(), 0);
  EXPECT_EQ(plain->SoftTrigger(), 0);
  EXPECT_TRUE(other.calls().empty());
  EXPECT_EQ(plain->StopCapture(), 0);
  EXPECT_EQ(plain->SetTriggerSource(2), 0);
  const Calls stop = one(192, 0x080C) +
                     regs({{192, 0x080C}, {10, 0x0999}, {32, 0x7006}, {40, 0}, {42, 0x4110},
                           {48, 0}, {64, 0}, {72, 0x10}, {112, 0}}) +
                     regs({{9, 0}, {32, 0x7004}, {34, 0}}) + regs({{8, 0x0099}, {16, 0}});
  EXPECT_TRUE(same_calls(other.calls(), stop + one(192, 0x081D)));
  // A stop that cannot halt the sensor ends there.
  other.clear();
  other.hw->fail_call("WriteSensorReg(", -13);
  EXPECT_EQ(plain->StopCapture(), -13);
  EXPECT_EQ(other.calls().size(), 1u);

  // The upload is given whole: 29 configuration rows, then the sequencer in 384 to 478.
  const auto upload = CPYTHON1300::SequencerUpload();
  ASSERT_EQ(upload.size(), 124u);
  for (size_t i = 0; i < upload.size(); ++i) {
    EXPECT_TRUE(upload[i].known);
    if (i >= 29) {
      EXPECT_EQ(upload[i].reg, 384 + (i - 29));
    }
  }
}
