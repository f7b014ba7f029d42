#pragma once
// The rows of the tables the sensor drivers are tested on: one per driver, board and mode,
// with what the driver must send on that board (the power-up, the whole mode set-up, the
// frame-speed levels, capture start and stop, the software trigger and the trigger modes).
// Each driver's rows are written out in its own source.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Vnt_Sensor_Rig.h"

// The pixel formats of the sensors.
namespace fmt {
constexpr uint32_t gr8 = 0x01080008, gr12 = 0x01100010, gr16 = 0x0110002E;
constexpr uint32_t mono8 = 0x01080000, mono12 = 0x01100005, mono16 = 0x01100007;
}  // namespace fmt

// Register pairs, and a 16-bit value as its low and high byte.
using Pairs = std::vector<std::pair<uint16_t, uint16_t>>;
Pairs word(uint16_t reg, uint32_t value);
Pairs operator+(Pairs a, const Pairs& b);
// A list of VMAX (three registers) and HMAX (two).
Calls timing_list(uint16_t vmax_reg, uint32_t vmax, uint16_t hmax_reg, uint32_t hmax);

struct Speed_Row {
  Calls writes;     // SetFrameSpeed(level) after the mode
  double line_ns;   // the line time then
  double frame_us;  // GetFrameTime then
};
// The times of a frame of `vmax` lines of `hmax` clocks.
Speed_Row timing(Calls writes, int hmax, int vmax, double clock_hz);

struct Driver_Row {
  std::string name;
  vnt::SensorTypeE type = 0;
  int board = 0;
  vnt::CameraInitParam param{};
  Calls init;      // Init()
  Calls set_mode;  // SetMode(param), Init's calls included
  int gain_after_mode = 0;  // GetAnalogGain after the mode
  std::array<Speed_Row, 3> speeds;
  bool has_levels = true;  // false: every level is taken and changes nothing, level 2 stays
  bool other_levels_refused = true;  // false: levels beyond 0 to 2 are taken (tested apart)
  Calls start, stop, soft;
  int soft_result = 0;
  // SetTriggerSource(0, 1, 2) with the trigger register's high field 3 and source 5.
  std::array<Calls, 3> triggers;
};

using Driver_Maker = std::function<std::unique_ptr<vnt::SensorInf>(vnt::SensorTypeE, vnt::imginf*)>;

// The trigger register's high field 3 and source 5, as the rows' trigger modes expect.
void preset_trigger_fields(Driver_Rig& rig);
vnt::CSensorBase* base_of(const std::unique_ptr<vnt::SensorInf>& driver);

// Runs a row: Init and SetMode traces, the frame-speed levels and their times, start, stop,
// software trigger and trigger modes. The driver comes from the driver table, for a query
// where `probed` (its streaming maker runs the chip probe on the camera first).
void check_driver_row(const Driver_Row& row, bool probed);

// The drivers' rows, by source.
std::vector<Driver_Row> imx290_rows();
std::vector<Driver_Row> pulse_width_rows();  // IMX296, IMX287, IMX297, IMX264, IMX265
std::vector<Driver_Row> timing_slave_rows();  // IMX183, IMX226, IMX206, IMX533
std::vector<Driver_Row> imx335_294_225_rows();
std::vector<Driver_Row> onsemi_rows();

// The trigger modes as the shared sequence writes them, with the timing that follows modes 1
// and 2 (none when empty).
std::array<Calls, 3> trigger_rows(const Calls& soft_timing, const Calls& external_timing);
