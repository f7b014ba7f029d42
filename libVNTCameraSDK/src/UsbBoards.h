#pragma once
// The USB board kinds grouped by what their FPGA registers hold, for the USB camera's
// sources.

#include <cstdint>

namespace vnt::usb_boards {

// The host-loaded boards (family A).
inline bool family_a(int k) { return (k >= 1 && k <= 7) || (k >= 100 && k <= 107); }
// The self-booting boards (family B).
inline bool family_b(int k) { return k == 8 || k == 9 || (k >= 300 && k <= 306); }
// The self-booting boards whose window, timing and frame memory differ: all of family B but
// kind 303.
inline bool own_window(int k) { return family_b(k) && k != 303; }
// The boards with 24-bit output-line registers in registers 7 to 9.
inline bool short_lines(int k) { return k == 8 || k == 9 || (k >= 300 && k <= 302) || k == 305; }
// The boards with their trigger parameters in registers 3 to 6.
inline bool short_params(int k) { return k == 9 || (k >= 300 && k <= 302) || k == 305; }
inline bool k304_306(int k) { return k == 304 || k == 306; }

constexpr int kCoolerKind = 107;
constexpr uint16_t kCoolerRegister = 38;
constexpr uint16_t kCoolerLevelMask = 0x000F;
constexpr uint16_t kCoolerRegulating = 0x0010;
constexpr uint16_t kCoolerOn = 0x0020;

inline uint16_t hi16(uint32_t v) { return static_cast<uint16_t>(v >> 16); }
inline uint16_t lo16(uint32_t v) { return static_cast<uint16_t>(v & 0xFFFF); }

}  // namespace vnt::usb_boards
