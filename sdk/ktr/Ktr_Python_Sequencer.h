#pragma once
// The sequencer programs of the PYTHON sensors: the 16-bit words written from register 384
// upward, for the normal readout (91 words) and the high-speed readout (95 words), and the
// offsets, in words from register 384, at which the parts of each program start.

#include <array>
#include <cstdint>

namespace Ktr {

struct Python_Sequencer_Program {
  const uint16_t* words;
  int count;
  // Starts of the third, fourth and fifth part (the first two start at 0 and 32 in both).
  int part3, part4, part5;
};

inline constexpr int kSequencerFirstRegister = 384;
inline constexpr int kSequencerSharedHead = 41;
inline constexpr int kSequencerSharedTail = 7;

extern const std::array<uint16_t, 91> kPythonSequencerNormal;
extern const std::array<uint16_t, 95> kPythonSequencerHighSpeed;

const Python_Sequencer_Program& python_sequencer(bool high_speed);

}  // namespace Ktr
