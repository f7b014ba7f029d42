#pragma once
// Frames and clocks the GetImage tests of the KTR model classes share.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <random>
#include <vector>

// The local time the time stamp of these tests shows: 17 May 2024, 21:05:09.
inline bool fixed_stamp_time(std::tm* local) {
  *local = {};
  local->tm_year = 2024 - 1900;
  local->tm_mon = 4;
  local->tm_mday = 17;
  local->tm_hour = 21;
  local->tm_min = 5;
  local->tm_sec = 9;
  return true;
}

// A frame of `bytes` as the ring receives it: the head marker and counter 7 at its start,
// the counter and the tail marker at its end, noise of `seed` between.
inline std::vector<uint8_t> marked_noise_frame(size_t bytes, uint32_t seed) {
  std::vector<uint8_t> frame(bytes);
  std::mt19937 rng(seed);
  for (auto& b : frame) b = static_cast<uint8_t>(rng());
  const size_t words = frame.size() / 2;
  const auto put = [&](size_t word, uint16_t value) {
    frame[2 * word] = value & 0xFF;
    frame[2 * word + 1] = value >> 8;
  };
  put(0, 0x5A7E);
  put(1, 7);
  put(words - 2, 7);
  put(words - 1, 0x3CF0);
  return frame;
}
