// The sensor's power-on values of its registers 0x00 to 0xFF. None of them is known here:
// every row is marked unknown until the sensor maker's table is at hand, and none is sent.
// This is the one place to put that table.

#include <array>

#include "sdk/hvxccd/src/HVX5III165BASE.h"

namespace {

constexpr std::array<Maker_Row<uint8_t>, 256> make_table() {
  std::array<Maker_Row<uint8_t>, 256> rows{};
  for (auto& row : rows) row = unknown<uint8_t>();
  return rows;
}

}  // namespace

const std::array<Maker_Row<uint8_t>, 256> kHvx5iii165DefaultRegisters = make_table();
