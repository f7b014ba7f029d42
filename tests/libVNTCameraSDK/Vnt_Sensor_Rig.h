#pragma once
// Helpers of the sensor driver tests: a simulated camera of a board kind whose device object
// records every call a driver makes, the calls as it records them (a register list is
// "WriteSensorRegs(n)" followed by its n rows, a pause row as "Sleep(ms)"), and the pieces of
// the traces the drivers share: resets, bus selection, clocks and the FPGA frame set-up.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Vnt_Test_Support.h"
#include "libVNTCameraSDK/src/SensorInf.h"

using Calls = std::vector<std::string>;

std::string sreg(uint16_t reg, uint16_t value);
std::string list(int pairs);
std::string sleep(int ms);
// A register list; a register of 0xFFFF is a pause.
Calls regs(std::initializer_list<std::pair<uint16_t, uint16_t>> pairs);
Calls regs(const std::vector<std::pair<uint16_t, uint16_t>>& pairs);
// One register written on its own.
Calls one(uint16_t reg, uint16_t value);
Calls operator+(Calls a, const Calls& b);

std::string clock(int a, int b, int c, int d, int e, int f, int g, int h);
std::string control(unsigned word);
std::string trigger_config(unsigned a, unsigned b, unsigned c, unsigned d);
std::string line_timing(unsigned frame, unsigned line, unsigned sync);

// The reset pulse on GPIO lines (one or two), or on bit 16 of FPGA register 15 (which holds
// `fpga15` before), then the sensor bus between pauses.
Calls gpio_reset(std::initializer_list<int> pins);
Calls fpga_reset(uint32_t fpga15 = 0);
Calls bus(unsigned address, unsigned format);
// The FPGA crop, output and window, and its frame memory of whole frames in 128 MiB, for the
// output format.
Calls frame_setup(int x, int y, int width, int height, int window_width, int window_height,
                  uint32_t format, int bin_code = 0);

// A camera of the board kind whose device object only records.
struct Driver_Rig {
  explicit Driver_Rig(int device_type);
  Calls calls() { return hw->calls(); }
  void clear() { hw->clear_calls(); }
  std::shared_ptr<Sim::Sim_Vnt_Hardware> hw;
  std::shared_ptr<Sim::Sim_Vnt_Camera> device;
};

// A stream-open record: output size (the window on the sensor the same unless given), format,
// frame-speed level and resolution number.
vnt::CameraInitParam mode_param(int width, int height, uint32_t format, int level = 2,
                                int number = 255);

// The traces are equal; else the first difference, with the calls around it.
testing::AssertionResult same_calls(const Calls& actual, const Calls& expected);
// `part` occurs in `calls` as consecutive calls.
bool contains(const Calls& calls, const Calls& part);
// The number of calls starting with `prefix`.
size_t count_of(const Calls& calls, const std::string& prefix);
