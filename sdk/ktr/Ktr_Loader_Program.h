#pragma once
// The EEPROM loader program that the USB2-generation cameras' USB chip runs while the host
// writes or erases its boot EEPROM: two blocks of code for chip RAM 0x0000 and 0x0800. Once
// running, the chip answers request 0xA9 as EEPROM page access.

#include <array>
#include <cstdint>

namespace Ktr {

constexpr uint32_t kLoaderLowAddress = 0x0000;
constexpr uint32_t kLoaderHighAddress = 0x0800;

extern const std::array<uint8_t, 2048> kEepromLoaderLow;
extern const std::array<uint8_t, 1427> kEepromLoaderHigh;

}  // namespace Ktr
