/*
 * Spells out driver calls in the text form the simulated camera records, so that an expected trace
 * can be put together from pieces with operator+ and checked by same_calls(), contains() or
 * count_of(). The comparison is on exact strings: number bases, padding and separators here have
 * to stay in step with the recorder. Driver_Rig supplies the recording device, and mode_param()
 * the stream-open record handed to a driver.
 */
#include "Vnt_Sensor_Rig.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

std::string sreg(uint16_t reg, uint16_t value) {
  char text[64];
  std::snprintf(text, sizeof text, "WriteSensorReg(0x%04X,0x%X)", reg, value);
  return text;
}
std::string list(int pairs) { return "WriteSensorRegs(" + std::to_string(pairs) + ")"; }
std::string sleep(int ms) { return "Sleep(" + std::to_string(ms) + ")"; }

Calls regs(const std::vector<std::pair<uint16_t, uint16_t>>& pairs) {
  // The count includes pause rows: two registers and one pause give WriteSensorRegs(3) followed by
  // three entries.
  Calls out{list(static_cast<int>(pairs.size()))};
  for (const auto& [r, v] : pairs) out.push_back(r == 0xFFFF ? sleep(v) : sreg(r, v));
  return out;
}
Calls regs(std::initializer_list<std::pair<uint16_t, uint16_t>> pairs) {
  // The explicit vector selects the other overload; passing the list itself would call this
  // function again.
  return regs(std::vector<std::pair<uint16_t, uint16_t>>(pairs));
}
Calls one(uint16_t reg, uint16_t value) { return {sreg(reg, value)}; }

// The left operand is taken by value, so appending to it leaves the caller's trace unchanged and
// sums can be chained.
Calls operator+(Calls a, const Calls& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string clock(int a, int b, int c, int d, int e, int f, int g, int h) {
  char text[96];
  std::snprintf(text, sizeof text, "SetupClock(%d,%d,%d,%d,%d,%d,%d,%d)", a, b, c, d, e, f, g, h);
  return text;
}
std::string control(unsigned word) {
  char text[48];
  std::snprintf(text, sizeof text, "SetFpgaControl(0x%X)", word);
  return text;
}
std::string trigger_config(unsigned a, unsigned b, unsigned c, unsigned d) {
  char text[64];
  std::snprintf(text, sizeof text, "SetTriggerConfig(0x%X,%u,%u,%u)", a, b, c, d);
  return text;
}
std::string line_timing(unsigned frame, unsigned line, unsigned sync) {
  char text[64];
  std::snprintf(text, sizeof text, "SetFpgaLineTiming(%u,%u,%u)", frame, line, sync);
  return text;
}

Calls gpio_reset(std::initializer_list<int> pins) {
  Calls out;
  // Each step covers all pins before the next begins: directions, then low levels, one shared
  // pause, then high levels. Two pins therefore give seven calls, not two separate pulses.
  for (int pin : pins) out.push_back("SetGpioDirection(" + std::to_string(pin) + ",0)");
  for (int pin : pins) out.push_back("SetGpio(" + std::to_string(pin) + ",0)");
  out.push_back(sleep(10));
  for (int pin : pins) out.push_back("SetGpio(" + std::to_string(pin) + ",1)");
  return out;
}

Calls fpga_reset(uint32_t fpga15) {
  char low[48], high[48];
  // Only bit 16 changes between the two writes: a prior value of 0x5 gives 0x5 and then 0x10005.
  std::snprintf(low, sizeof low, "WriteFpgaReg(15,0x%X)", fpga15 & ~0x10000u);
  std::snprintf(high, sizeof high, "WriteFpgaReg(15,0x%X)", fpga15 | 0x10000u);
  return {"ReadFpgaReg(15)", low, sleep(10), high};
}

Calls bus(unsigned address, unsigned format) {
  char text[48];
  std::snprintf(text, sizeof text, "WriteSensorReg8(0x%X,0x%X)", address, format);
  return {sleep(10), text, sleep(20)};
}

Calls frame_setup(int x, int y, int width, int height, int window_width, int window_height,
                  uint32_t format, int bin_code) {
  // A format that is not 8 bits per pixel counts as 2 bytes here and as depth 16 in the crop call.
  const bool eight_bit = ((format >> 16) & 0xFF) == 8;
  // The frame is the image plus 256 bytes, rounded up to whole MiB, and the total is as many whole
  // frames as fit in 128 MiB. For 4096 x 3000 at 16 bits, 24576256 bytes round up to 24 MiB
  // (0x1800000); five fit, so the total is 120 MiB (0x7800000). The 64-bit operands keep the
  // products from overflowing int.
  const uint64_t raw = uint64_t(width) * height * (eight_bit ? 1 : 2) + 256;
  const uint64_t unit = 0x100000, frame = (raw + unit - 1) / unit * unit;
  const uint64_t total = frame * (0x8000000 / frame);
  char roi[96], buffer[96], pixel[64];
  std::snprintf(roi, sizeof roi, "SetFpgaRoi(%d,%d,%d,%d,%d,%d,%d)", x, y, width, height,
                window_width, window_height, eight_bit ? 8 : 16);
  std::snprintf(buffer, sizeof buffer, "SetFrameBuffer(0x0,0x%llX,0x%llX,%d)",
                static_cast<unsigned long long>(total), static_cast<unsigned long long>(frame),
                bin_code);
  std::snprintf(pixel, sizeof pixel, "SetStreamPixelFormat(0x%08X)", format);
  return {roi, buffer, pixel};
}

Driver_Rig::Driver_Rig(int device_type) : hw(vnt_camera(0x1301)) {
  hw->device_type = device_type;
  device = std::make_shared<Sim::Sim_Vnt_Camera>(hw);
}

vnt::CameraInitParam mode_param(int width, int height, uint32_t format, int level, int number) {
  vnt::CameraInitParam p{};
  p.resolution.index = number;
  p.resolution.fovWidth = p.resolution.width = width;
  p.resolution.fovHeight = p.resolution.height = height;
  p.frameSpeed = level;
  p.mediaType = format;
  p.streamValue = -1;
  return p;
}

testing::AssertionResult same_calls(const Calls& actual, const Calls& expected) {
  if (actual == expected) return testing::AssertionSuccess();
  // Ends at the first differing index or, when one trace is the beginning of the other, at the
  // length of the shorter one.
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  std::ostringstream text;
  text << "traces differ at call " << at << " of " << actual.size() << " (expected "
       << expected.size() << ")\n";
  // Shows up to three calls before the difference and three after it. The test avoids unsigned
  // wrap-around near the start, and a missing call prints as "-".
  const size_t from = at > 3 ? at - 3 : 0;
  for (size_t i = from; i < at + 4; ++i) {
    text << "  " << i << ": " << (i < actual.size() ? actual[i] : "-") << "   | expected "
         << (i < expected.size() ? expected[i] : "-") << "\n";
  }
  return testing::AssertionFailure() << text.str();
}

bool contains(const Calls& calls, const Calls& part) {
  // An empty part is found in a trace that has calls, but not in an empty trace.
  return std::search(calls.begin(), calls.end(), part.begin(), part.end()) != calls.end();
}

size_t count_of(const Calls& calls, const std::string& prefix) {
  return static_cast<size_t>(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) {
    // rfind from position 0 matches only at the start. The prefix "SetGpio" also counts
    // SetGpioDirection calls; "SetGpio(" does not.
    return c.rfind(prefix, 0) == 0;
  }));
}
