// The sensor's start-up sequencer program. Only its first ten and last six words are known
// here; the words between are zero placeholders until the sensor maker's list is at hand.
// It is the one place to put that list: InitCmos writes this table as it stands.

#include "sdk/hvxccd/src/DAD5OZEBASE.h"

#include <array>

namespace {

constexpr std::array<uint16_t, kDad5ozeSequencerWords> make_sequencer() {
  std::array<uint16_t, kDad5ozeSequencerWords> words{};
  constexpr uint16_t head[] = {0x0025, 0x5050, 0x2D26, 0x0828, 0x0D17,
                               0x0926, 0x0028, 0x0526, 0xA728, 0x0725};
  constexpr uint16_t tail[] = {0x0314, 0x0020, 0x0314, 0x0050, 0x2C2C, 0x2C2C};
  for (size_t i = 0; i < std::size(head); ++i) words[i] = head[i];
  for (size_t i = 0; i < std::size(tail); ++i) words[words.size() - std::size(tail) + i] = tail[i];
  return words;
}

}  // namespace

const std::array<uint16_t, kDad5ozeSequencerWords> kDad5ozeSequencer = make_sequencer();
