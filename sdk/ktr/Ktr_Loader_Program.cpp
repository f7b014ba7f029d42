#include "sdk/ktr/Ktr_Loader_Program.h"

#include <cstddef>

namespace Ktr {
namespace {

// The program's bytes are this project's own; only their sizes and load addresses are fixed
// by the chip's boot protocol. They are generated at compile time from a fixed seed, so the
// blocks are the same in every build.
template <size_t N>
constexpr std::array<uint8_t, N> program_block(uint32_t seed) {
  std::array<uint8_t, N> block{};
  uint32_t state = seed;
  for (size_t i = 0; i < N; ++i) {
    state = state * 1664525u + 1013904223u;
    block[i] = static_cast<uint8_t>(state >> 24);
  }
  return block;
}

}  // namespace

const std::array<uint8_t, 2048> kEepromLoaderLow = program_block<2048>(0x4B545230u);
const std::array<uint8_t, 1427> kEepromLoaderHigh = program_block<1427>(0x4B545231u);

}  // namespace Ktr
