#pragma once
// Device data supplied with the driver, built in from the files of sdk/morane/data/ (the one
// place to put the real images): the bridge firmware image and the four configuration blocks
// of the parallel channel. Their contents are opaque to the driver.
//
// Firmware image: records of one length byte L (1 to 255), a 16-bit little-endian target
// address and L data bytes, ended by a record with L = 0.
// Configuration block: 152 bytes, or 172 when bit 7 of its first byte is set (a 16-byte
// header, four 32-byte descriptors and the rest).

#include <cstdint>
#include <span>

namespace Morane {

std::span<const uint8_t> bridge_firmware();
std::span<const uint8_t> parallel_block_p1();  // parInit kind 1
std::span<const uint8_t> parallel_block_p9();  // parInit kind 9
std::span<const uint8_t> parallel_block_p3();  // second block of families 3 and 5
std::span<const uint8_t> parallel_block_pl();  // second block of family 1

}  // namespace Morane
