// The shared 16-bit frame passes against plain per-sample loops: lengths around the
// 16- and 32-sample steps, values on both sides of the top bit the passes flip, shifted and
// in-place variants, and extremes left alone when not tracked.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "camera/Sample_Extremes.h"

namespace {

using Orvix::sample_extremes;
using Orvix::shift_samples;

struct Plain {
  std::vector<uint16_t> out;
  uint16_t maximum = 0, minimum = 65535;
};

Plain plain_pass(const std::vector<uint16_t>& in, unsigned shift) {
  Plain p;
  for (uint16_t s : in) {
    const auto v = static_cast<uint16_t>(s << shift);
    p.out.push_back(v);
    p.maximum = std::max(p.maximum, v);
    p.minimum = std::min(p.minimum, v);
  }
  return p;
}

std::vector<uint8_t> little_endian(const std::vector<uint16_t>& samples) {
  std::vector<uint8_t> bytes(samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    bytes[2 * i] = static_cast<uint8_t>(samples[i]);
    bytes[2 * i + 1] = static_cast<uint8_t>(samples[i] >> 8);
  }
  return bytes;
}

TEST(Sample_Extremes, EveryPassMatchesThePlainLoopSampleForSample) {
  // Value ranges: the whole range, a band across the top bit, only the lower half, only the
  // upper half, one value.
  const struct {
    const char* what;
    uint16_t low, high;
  } ranges[] = {{"whole range", 0, 65535},   {"around 0x8000", 0x7FF0, 0x8010},
                {"lower half", 0, 0x7FFF},   {"upper half", 0x8000, 65535},
                {"one value", 0x8000, 0x8000}};
  const size_t lengths[] = {0, 1, 7, 15, 16, 17, 31, 32, 33, 50, 1000, 4099};
  std::mt19937 rng(5);
  for (const auto& r : ranges)
    for (size_t n : lengths) {
      SCOPED_TRACE(std::string(r.what) + ", " + std::to_string(n) + " samples");
      std::uniform_int_distribution<int> value(r.low, r.high);
      std::vector<uint16_t> samples(n);
      for (auto& s : samples) s = static_cast<uint16_t>(value(rng));
      // The extremes alone at the very ends, where the vector steps do not reach.
      if (n > 2 && r.low != r.high) {
        samples.front() = r.high;
        samples.back() = r.low;
      }

      uint16_t maximum = 1, minimum = 1;
      sample_extremes(samples.data(), n, maximum, minimum);
      const Plain unshifted = plain_pass(samples, 0);
      EXPECT_EQ(maximum, unshifted.maximum);
      EXPECT_EQ(minimum, unshifted.minimum);

      for (unsigned shift : {0u, 4u}) {
        SCOPED_TRACE("shift " + std::to_string(shift));
        const Plain want = plain_pass(samples, shift);
        const std::vector<uint8_t> bytes = little_endian(samples);
        std::vector<uint16_t> out(n, 0xDEAD);
        maximum = minimum = 1;
        shift_samples(bytes.data(), out.data(), n, shift, true, maximum, minimum);
        EXPECT_EQ(out, want.out);
        EXPECT_EQ(maximum, want.maximum);
        EXPECT_EQ(minimum, want.minimum);

        std::vector<uint16_t> in_place = samples;
        maximum = minimum = 1;
        shift_samples(reinterpret_cast<const uint8_t*>(in_place.data()), in_place.data(), n, shift,
                      true, maximum, minimum);
        EXPECT_EQ(in_place, want.out);
        EXPECT_EQ(maximum, want.maximum);

        std::fill(out.begin(), out.end(), 0xDEAD);
        maximum = 7, minimum = 3;
        shift_samples(bytes.data(), out.data(), n, shift, false, maximum, minimum);
        EXPECT_EQ(out, want.out);
        EXPECT_EQ(maximum, 7) << "not tracked: left as it was";
        EXPECT_EQ(minimum, 3);
      }
    }
}

}  // namespace
