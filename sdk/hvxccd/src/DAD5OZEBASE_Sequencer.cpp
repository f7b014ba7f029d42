// The sensor's start-up sequencer program. Only its first ten and last six words are known
// here; the words between are marked unknown until the sensor maker's list is at hand, so the
// program is not sent. It is the one place to put that list.

#include "sdk/hvxccd/src/DAD5OZEBASE.h"

#include <array>

namespace {

constexpr std::array<Maker_Row<uint16_t>, kDad5ozeSequencerWords> make_sequencer() {
  std::array<Maker_Row<uint16_t>, kDad5ozeSequencerWords> words{};
  for (auto& w : words) w = unknown<uint16_t>();
  constexpr uint16_t head[] = {0x0025, 0x5050, 0x2D26, 0x0828, 0x0D17,
                               0x0926, 0x0028, 0x0526, 0xA728, 0x0725};
  constexpr uint16_t tail[] = {0x0314, 0x0020, 0x0314, 0x0050, 0x2C2C, 0x2C2C};
  for (size_t i = 0; i < std::size(head); ++i) words[i] = given(head[i]);
  for (size_t i = 0; i < std::size(tail); ++i) words[words.size() - std::size(tail) + i] = given(tail[i]);
  return words;
}

}  // namespace

const std::array<Maker_Row<uint16_t>, kDad5ozeSequencerWords> kDad5ozeSequencer = make_sequencer();
