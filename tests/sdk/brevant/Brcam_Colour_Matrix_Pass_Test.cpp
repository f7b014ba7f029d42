// The colour-matrix passes over 24-, 32- and 48-bit pixels against scalar sums: random pixels
// and matrices over the whole coefficient range at every count around the vector steps, at
// unaligned addresses, the pixels after the last whole group and the bytes around the block
// untouched; and the worked cases of identity, saturation and a half-and-half row.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Brcam_Kernel_Reference.h"
#include "sdk/brevant/pipeline/kernels/Brcam_Kernels.h"

namespace {

using Pass = void (*)(const BrcamQ12Matrix*, uint8_t*, size_t);

// The byte count does two jobs: it is the stride for finding a pixel in the buffer, and it picks
// the scalar routine that the pass is compared with.
struct Pass_Case {
  const char* name;
  Pass pass;
  int bytes;  // per pixel
};
const Pass_Case passes[] = {{"24", BrcamApplyColourMatrix24, 3},
                            {"32", BrcamApplyColourMatrix32, 4},
                            {"48", BrcamApplyColourMatrix48, 6}};

// Six bytes per pixel means three 16-bit channels, so that case goes to the 16-bit sums. The 3-
// and 4-byte layouts share the 8-bit sums and differ only in the stride handed on.
void reference(const Pass_Case& c, const BrcamQ12Matrix& m, uint8_t* p, size_t n) {
  if (c.bytes == 6) brcam_reference::matrix16(m.coef, p, n);
  else brcam_reference::matrix8(m.coef, p, n, c.bytes);
}

// The round modulo 3 picks the kind of matrix: 0 gives only the two int16 extremes, 1 the whole
// int16 range, 2 the narrower range from -2 to 3 in Q12, where 4096 is 1.
BrcamQ12Matrix random_matrix(std::mt19937& rng, int round) {
  BrcamQ12Matrix m;
  // The extremes of the coefficients on some rounds, the range of colour matrices on others.
  std::uniform_int_distribution<int> any(-32768, 32767), usual(-8192, 12288);
  for (int i = 0; i < 12; ++i) {
    // Indexes 3, 7 and 11 are the fourth entry of each row and are not drawn; the three channel
    // coefficients sit before them.
    if (i % 4 == 3) continue;
    m.coef[i] = int16_t(round % 3 == 0 ? (rng() & 1 ? 32767 : -32768) : round % 3 == 1 ? any(rng) : usual(rng));
  }
  return m;
}

TEST(Brevant_Colour_Matrix_Pass, MatchesScalarSumsAtEveryCountAndAlignment) {
  std::mt19937 rng(103);
  // Guard bytes lie on both sides of the pixels, so a write before the first or past the last one
  // shows up in the comparison, even at count 0.
  constexpr size_t guard = 37;
  std::vector<size_t> counts;
  for (size_t n = 0; n <= 40; ++n) counts.push_back(n);
  for (size_t n : {63, 64, 65, 1000, 4099}) counts.push_back(n);
  for (const auto& c : passes) {
    SCOPED_TRACE(c.name);
    for (size_t n : counts)
      for (size_t offset : {0, 1, 3}) {
        SCOPED_TRACE(testing::Message() << "count " << n << " offset " << offset);
        // Count plus offset serves as the round, so one count meets two kinds of matrix. Count 4
        // gives rounds 4, 5 and 7, which modulo 3 are 1, 2 and 1; the next counts bring the
        // extremes.
        const BrcamQ12Matrix m = random_matrix(rng, int(n + offset));
        std::vector<uint8_t> buffer(guard + offset + n * size_t(c.bytes) + guard);
        for (auto& b : buffer) b = uint8_t(rng());
        // Some pixels at the ends of the range, where the sums saturate.
        for (size_t i = 0; i < n; i += 5) {
          uint8_t* p = buffer.data() + guard + offset + i * size_t(c.bytes);
          // The index steps by 5, so the fill alternates: pixels 0, 10 and 20 become 0 and pixels
          // 5, 15 and 25 become 0xFF, in each of their bytes.
          std::fill(p, p + c.bytes, uint8_t(i % 10 ? 0xFF : 0));
        }
        // The copy is taken before either routine runs and includes the guards, so both start from
        // the same bytes and the final comparison covers the surroundings too.
        std::vector<uint8_t> expected = buffer;
        reference(c, m, expected.data() + guard + offset, n);
        c.pass(&m, buffer.data() + guard + offset, n);
        ASSERT_EQ(buffer, expected);
      }
  }
}

TEST(Brevant_Colour_Matrix_Pass, WorkedCases) {
  const BrcamQ12Matrix identity = brcam_q12_identity;
  struct Case {
    const char* name;
    Pass pass;
    BrcamQ12Matrix matrix;
    std::vector<uint8_t> before, after;
  };
  // Splits a 16-bit channel low byte first: 4660 is 0x1234 and becomes 0x34, 0x12.
  const auto word = [](uint16_t v) { return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8)}; };
  std::vector<uint8_t> wide_before, wide_after;
  // Twelve channels make four 48-bit pixels. The expected value drops the low four bits: 65535
  // becomes 65520, 15 becomes 0, 300 becomes 288, while 16 and 4096 stay.
  for (uint16_t v : {65535, 4660, 15, 16, 4096, 1, 0, 32768, 65520, 100, 200, 300}) {
    const auto b = word(v);
    wide_before.insert(wide_before.end(), b.begin(), b.end());
    const auto a = word(uint16_t(v & 0xFFF0));
    wide_after.insert(wide_after.end(), a.begin(), a.end());
  }
  const std::vector<uint8_t> six = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  // Each matrix row holds three Q12 coefficients and a fourth entry. Twice red gives 200 * 8192 /
  // 4096 = 400, held at 255; minus red gives -200, held at 0; half of 101 plus half of 50 is 75.5,
  // cut to 75. The group sizes show in the counts: four of six 24-bit pixels change and none of
  // three, four of five 32-bit pixels change and none of one, and three 48-bit pixels stay as they
  // are.
  const std::vector<Case> cases = {
      {"identity keeps 24-bit pixels", BrcamApplyColourMatrix24, identity,
       {200, 100, 50, 0, 255, 7, 1, 2, 3, 90, 80, 70}, {200, 100, 50, 0, 255, 7, 1, 2, 3, 90, 80, 70}},
      {"identity copies green into the fourth byte", BrcamApplyColourMatrix32, identity,
       {200, 100, 50, 9, 1, 2, 3, 4}, {200, 100, 50, 100, 1, 2, 3, 2}},
      {"identity clears the low four bits of 48-bit channels", BrcamApplyColourMatrix48, identity,
       wide_before, wide_after},
      {"twice red saturates", BrcamApplyColourMatrix24,
       {{8192, 0, 0, 0, 0, 4096, 0, 0, 0, 0, 4096, 0}},
       {200, 100, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {255, 100, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"minus red is 0", BrcamApplyColourMatrix24, {{-4096, 0, 0, 0, 0, 4096, 0, 0, 0, 0, 4096, 0}},
       {200, 100, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 100, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"half red and half green, rounded down", BrcamApplyColourMatrix24,
       {{4096, 0, 0, 0, 2048, 2048, 0, 0, 0, 0, 4096, 0}},
       {101, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {101, 75, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"six 24-bit pixels: the last two kept", BrcamApplyColourMatrix24,
       {{0, 0, 4096, 0, 0, 4096, 0, 0, 4096, 0, 0, 0}}, six,
       {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 13, 14, 15, 16, 17, 18}},
      {"five 32-bit pixels: the last kept", BrcamApplyColourMatrix32, identity,
       {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0, 13, 14, 15, 0},
       {1, 2, 3, 2, 4, 5, 6, 5, 7, 8, 9, 8, 10, 11, 12, 11, 13, 14, 15, 0}},
      {"three 24-bit pixels: none changed", BrcamApplyColourMatrix24, {{}},
       {9, 8, 7, 6, 5, 4, 3, 2, 1}, {9, 8, 7, 6, 5, 4, 3, 2, 1}},
      {"three 48-bit pixels: none changed", BrcamApplyColourMatrix48, identity,
       std::vector<uint8_t>(wide_before.begin(), wide_before.begin() + 18),
       std::vector<uint8_t>(wide_before.begin(), wide_before.begin() + 18)},
      {"one 32-bit pixel: unchanged", BrcamApplyColourMatrix32, identity, {5, 6, 7, 8}, {5, 6, 7, 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> pixels = c.before;
    // The pixel size follows from the function pointer, since a case stores only its bytes; a new
    // pass has to be added here or its count would be computed with 3 bytes per pixel.
    const size_t bytes = c.pass == BrcamApplyColourMatrix48 ? 6 : c.pass == BrcamApplyColourMatrix32 ? 4 : 3;
    c.pass(&c.matrix, pixels.data(), pixels.size() / bytes);
    EXPECT_EQ(pixels, c.after);
  }
}

}  // namespace
