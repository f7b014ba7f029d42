// The band kernels of the conversion against slow per-pixel references written from their
// rules: one table over every member (sample kind and byte order, output depth, mirroring,
// tone table), each run over random frames in every mosaic phase and both row orders, with
// and without a colour matrix, as a whole frame and as a band inside one; the worked examples
// of the rules; and the bands of the worker pool, which must give the bytes of one job.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Brcam_Kernel_Reference.h"
#include "sdk/brevant/Brcam_Pool.h"
#include "sdk/brevant/pipeline/kernels/Brcam_Kernels.h"

namespace {

namespace ref = brcam_reference;

enum class Family { replicate, nearest, edge_sensing, window, grey };

// One band kernel. `mirror` and `lut` are -1 where the member reads them from the job, else
// fixed by the member; `kind` -1 for members that serve both 16-bit byte orders.
struct Member {
  const char* name;
  BrcamBandFunction kernel;
  Family family;
  int kind;
  int bytes;
  int mirror;
  int lut;
};

const Member members[] = {
    {"Replicate8To24", BrcamReplicate8To24, Family::replicate, 0, 3, -1, -1},
    {"Replicate8To32", BrcamReplicate8To32, Family::replicate, 0, 4, -1, -1},
    {"Replicate16BeTo24", BrcamReplicate16BeTo24, Family::replicate, 1, 3, -1, -1},
    {"Replicate16LeTo24", BrcamReplicate16LeTo24, Family::replicate, 2, 3, -1, -1},
    {"Replicate16BeTo32", BrcamReplicate16BeTo32, Family::replicate, 1, 4, -1, -1},
    {"Replicate16LeTo32", BrcamReplicate16LeTo32, Family::replicate, 2, 4, -1, -1},
    {"Nearest8To24", BrcamNearest8To24, Family::nearest, 0, 3, 0, 0},
    {"Nearest8To24Lut", BrcamNearest8To24Lut, Family::nearest, 0, 3, 0, 1},
    {"Nearest8To24Mirror", BrcamNearest8To24Mirror, Family::nearest, 0, 3, 1, 0},
    {"Nearest8To24MirrorLut", BrcamNearest8To24MirrorLut, Family::nearest, 0, 3, 1, 1},
    {"Nearest8To32", BrcamNearest8To32, Family::nearest, 0, 4, 0, 0},
    {"Nearest8To32Lut", BrcamNearest8To32Lut, Family::nearest, 0, 4, 0, 1},
    {"Nearest8To32Mirror", BrcamNearest8To32Mirror, Family::nearest, 0, 4, 1, 0},
    {"Nearest8To32MirrorLut", BrcamNearest8To32MirrorLut, Family::nearest, 0, 4, 1, 1},
    {"Nearest16BeTo24", BrcamNearest16BeTo24, Family::nearest, 1, 3, 0, 0},
    {"Nearest16LeTo24", BrcamNearest16LeTo24, Family::nearest, 2, 3, 0, 0},
    {"Nearest16To24Lut", BrcamNearest16To24Lut, Family::nearest, -1, 3, 0, 1},
    {"Nearest16BeTo24Mirror", BrcamNearest16BeTo24Mirror, Family::nearest, 1, 3, 1, 0},
    {"Nearest16LeTo24Mirror", BrcamNearest16LeTo24Mirror, Family::nearest, 2, 3, 1, 0},
    {"Nearest16To24MirrorLut", BrcamNearest16To24MirrorLut, Family::nearest, -1, 3, 1, 1},
    {"Nearest16BeTo32", BrcamNearest16BeTo32, Family::nearest, 1, 4, 0, 0},
    {"Nearest16LeTo32", BrcamNearest16LeTo32, Family::nearest, 2, 4, 0, 0},
    {"Nearest16To32Lut", BrcamNearest16To32Lut, Family::nearest, -1, 4, 0, 1},
    {"Nearest16BeTo32Mirror", BrcamNearest16BeTo32Mirror, Family::nearest, 1, 4, 1, 0},
    {"Nearest16LeTo32Mirror", BrcamNearest16LeTo32Mirror, Family::nearest, 2, 4, 1, 0},
    {"Nearest16To32MirrorLut", BrcamNearest16To32MirrorLut, Family::nearest, -1, 4, 1, 1},
    {"EdgeSensing8To24", BrcamEdgeSensing8To24, Family::edge_sensing, 0, 3, 0, 0},
    {"EdgeSensing8To24Mirror", BrcamEdgeSensing8To24Mirror, Family::edge_sensing, 0, 3, 1, 0},
    {"EdgeSensing8To24Lut", BrcamEdgeSensing8To24Lut, Family::edge_sensing, 0, 3, 0, 1},
    {"EdgeSensing8To24MirrorLut", BrcamEdgeSensing8To24MirrorLut, Family::edge_sensing, 0, 3, 1, 1},
    {"EdgeSensing8To32", BrcamEdgeSensing8To32, Family::edge_sensing, 0, 4, 0, 0},
    {"EdgeSensing8To32Mirror", BrcamEdgeSensing8To32Mirror, Family::edge_sensing, 0, 4, 1, 0},
    {"EdgeSensing8To32Lut", BrcamEdgeSensing8To32Lut, Family::edge_sensing, 0, 4, 0, 1},
    {"EdgeSensing8To32MirrorLut", BrcamEdgeSensing8To32MirrorLut, Family::edge_sensing, 0, 4, 1, 1},
    {"EdgeSensing16To24", BrcamEdgeSensing16To24, Family::edge_sensing, 2, 3, 0, 0},
    {"EdgeSensing16To24Mirror", BrcamEdgeSensing16To24Mirror, Family::edge_sensing, 2, 3, 1, 0},
    {"EdgeSensing16To24Lut", BrcamEdgeSensing16To24Lut, Family::edge_sensing, 2, 3, 0, 1},
    {"EdgeSensing16To24MirrorLut", BrcamEdgeSensing16To24MirrorLut, Family::edge_sensing, 2, 3, 1, 1},
    {"EdgeSensing16To32", BrcamEdgeSensing16To32, Family::edge_sensing, 2, 4, 0, 0},
    {"EdgeSensing16To32Mirror", BrcamEdgeSensing16To32Mirror, Family::edge_sensing, 2, 4, 1, 0},
    {"EdgeSensing16To32Lut", BrcamEdgeSensing16To32Lut, Family::edge_sensing, 2, 4, 0, 1},
    {"EdgeSensing16To32MirrorLut", BrcamEdgeSensing16To32MirrorLut, Family::edge_sensing, 2, 4, 1, 1},
    {"EdgeSensing16BeTo24", BrcamEdgeSensing16BeTo24, Family::edge_sensing, 1, 3, 0, 0},
    {"EdgeSensing16BeTo24Mirror", BrcamEdgeSensing16BeTo24Mirror, Family::edge_sensing, 1, 3, 1, 0},
    {"EdgeSensing16BeTo24Lut", BrcamEdgeSensing16BeTo24Lut, Family::edge_sensing, 1, 3, 0, 1},
    {"EdgeSensing16BeTo24MirrorLut", BrcamEdgeSensing16BeTo24MirrorLut, Family::edge_sensing, 1, 3, 1, 1},
    {"EdgeSensing16BeTo32", BrcamEdgeSensing16BeTo32, Family::edge_sensing, 1, 4, 0, 0},
    {"EdgeSensing16BeTo32Mirror", BrcamEdgeSensing16BeTo32Mirror, Family::edge_sensing, 1, 4, 1, 0},
    {"EdgeSensing16BeTo32Lut", BrcamEdgeSensing16BeTo32Lut, Family::edge_sensing, 1, 4, 0, 1},
    {"EdgeSensing16BeTo32MirrorLut", BrcamEdgeSensing16BeTo32MirrorLut, Family::edge_sensing, 1, 4, 1, 1},
    {"Window8To24", BrcamWindow8To24, Family::window, 0, 3, -1, -1},
    {"Window8To32", BrcamWindow8To32, Family::window, 0, 4, -1, -1},
    {"Window16LeTo24", BrcamWindow16LeTo24, Family::window, 2, 3, -1, -1},
    {"Window16LeTo32", BrcamWindow16LeTo32, Family::window, 2, 4, -1, -1},
    {"Window16BeTo24", BrcamWindow16BeTo24, Family::window, 1, 3, -1, -1},
    {"Window16BeTo32", BrcamWindow16BeTo32, Family::window, 1, 4, -1, -1},
    {"Grey8To8", BrcamGrey8To8, Family::grey, 0, 1, -1, -1},
    {"Grey16BeTo8", BrcamGrey16BeTo8, Family::grey, 1, 1, -1, -1},
    {"Grey16LeTo8", BrcamGrey16LeTo8, Family::grey, 2, 1, -1, -1},
};

// Random tone tables, the same for every run.
struct Random_Tables {
  std::vector<uint8_t> lut8 = std::vector<uint8_t>(256);
  std::vector<uint16_t> lut16 = std::vector<uint16_t>(65536);
  Random_Tables() {
    std::mt19937 rng(113);
    for (auto& v : lut8) v = uint8_t(rng());
    for (auto& v : lut16) v = uint16_t(rng());
  }
};
const Random_Tables& tables() {
  static const Random_Tables t;
  return t;
}

const BrcamQ12Matrix camera_like = {{5025, -413, -516, 0, -712, 5193, -385, 0, 208, -3571, 7458, 0}};

// One run of a member.
struct Kernel_Run {
  bool mirror = false, top_down = true, lut = false;
  const BrcamQ12Matrix* matrix = nullptr;
  uint32_t first_row = 0, rows = 0;  // the band; rows 0: the whole frame
};

ref::Image reference_image(const Member& m, const ref::Raw& raw, const ref::Tables& t) {
  switch (m.family) {
    case Family::nearest: return ref::nearest(raw, t);
    case Family::edge_sensing: return ref::edge_sensing(raw, t);
    case Family::window: return ref::window(raw, t);
    default: return ref::replicate(raw, t);
  }
}

size_t row_bytes(const Member& m, uint32_t width) {
  return m.bytes == 1 ? (size_t(width) + 3) & ~size_t(3) : size_t(width) * size_t(m.bytes);
}

// Runs the member on the band of `run` (the whole frame by default) into a canvas of random
// bytes with guards around it, and checks it against the reference.
void check(const Member& m, const ref::Raw& raw, const Kernel_Run& run) {
  const uint32_t rows = run.rows ? run.rows : raw.height;
  SCOPED_TRACE(testing::Message() << m.name << " kind " << raw.kind << " " << raw.width << "x"
                                  << raw.height << " rows " << run.first_row << "+" << rows
                                  << " phase " << raw.first_row_blue << raw.first_pixel_green
                                  << " mirror " << run.mirror << " top_down " << run.top_down
                                  << " lut " << run.lut << " matrix " << (run.matrix != nullptr));
  const ref::Tables t = run.lut ? ref::Tables{tables().lut8.data(), tables().lut16.data()} : ref::Tables{};
  const size_t block = row_bytes(m, raw.width) * rows;
  constexpr size_t guard = 64;
  std::vector<uint8_t> canvas(guard + block + guard);
  std::mt19937 rng(raw.width * 31 + rows);
  for (auto& b : canvas) b = uint8_t(rng());

  std::vector<uint8_t> expected_block(canvas.begin() + guard, canvas.begin() + ptrdiff_t(guard + block));
  const ref::Image image = ref::rows_of(reference_image(m, raw, t), run.first_row, rows);
  if (m.family == Family::grey) {
    ref::place_grey(image, run.mirror, run.top_down, expected_block);
  } else {
    const bool fourth = m.family == Family::replicate && raw.kind == 0;
    ref::place(image, m.bytes, run.mirror, run.top_down, fourth, expected_block);
    if (run.matrix)
      ref::matrix8(run.matrix->coef, expected_block.data(), size_t(raw.width) * rows, m.bytes);
  }
  std::vector<uint8_t> expected = canvas;
  std::copy(expected_block.begin(), expected_block.end(), expected.begin() + guard);

  BrcamBandSetup setup;
  setup.dst = canvas.data() + guard;
  setup.src = raw.bytes.data() + size_t(run.first_row) * raw.width * raw.sample_bytes();
  setup.width = raw.width;
  setup.height = rows;
  setup.dst_stride = uint32_t(row_bytes(m, raw.width));
  setup.src_stride = uint32_t(raw.width * raw.sample_bytes());
  setup.matrix = run.matrix;
  setup.lut = !run.lut ? nullptr : raw.kind == 0 ? static_cast<const void*>(tables().lut8.data())
                                                 : static_cast<const void*>(tables().lut16.data());
  setup.first_row_blue = raw.first_row_blue;
  setup.first_pixel_green = raw.first_pixel_green;
  // Members with a fixed mirroring get the other flag: they must not read it.
  setup.mirror = m.mirror < 0 ? run.mirror : !run.mirror;
  setup.top_down = run.top_down;
  BrcamBandJob job = BrcamMakeBandJob(setup);
  if (run.first_row != 0) job.options &= uint8_t(~brcam_band_first);
  if (run.first_row + rows != raw.height) job.options &= uint8_t(~brcam_band_last);
  m.kernel(&job);
  ASSERT_EQ(canvas, expected);
}

std::vector<int> kinds_of(const Member& m) {
  if (m.kind >= 0) return {m.kind};
  return {1, 2};
}

// What a member can be run with: its own mirroring and table, or both.
std::vector<Kernel_Run> runs_of(const Member& m) {
  std::vector<Kernel_Run> runs;
  for (int mirror : {0, 1}) {
    if (m.mirror >= 0 && mirror != m.mirror) continue;
    for (int lut : {0, 1}) {
      if (m.lut >= 0 && lut != m.lut) continue;
      for (bool top_down : {true, false})
        for (bool matrix : {false, true}) {
          if (matrix && m.family == Family::grey) continue;
          Kernel_Run run;
          run.mirror = mirror;
          run.lut = lut;
          run.top_down = top_down;
          run.matrix = matrix ? &camera_like : nullptr;
          runs.push_back(run);
        }
    }
  }
  return runs;
}

ref::Raw with_phase(ref::Raw raw, int phase) {
  raw.first_row_blue = phase & 1;
  raw.first_pixel_green = phase & 2;
  return raw;
}

TEST(Brevant_Band_Kernels, EveryMemberMatchesItsReferenceOnSmallFrames) {
  for (const auto& m : members)
    for (int kind : kinds_of(m)) {
      // Demosaics need even sizes; replicate and grey take any.
      std::vector<std::pair<uint32_t, uint32_t>> sizes = {{10, 6}, {2, 2}, {4, 8}};
      if (m.family == Family::replicate || m.family == Family::grey)
        sizes.insert(sizes.end(), {{7, 5}, {1, 1}, {5, 2}});
      for (const auto& [w, h] : sizes)
        for (int phase = 0; phase < 4; ++phase) {
          const ref::Raw raw = with_phase(ref::random_raw(w, h, kind, w * 7 + h + uint32_t(phase)), phase);
          for (const Kernel_Run& run : runs_of(m)) check(m, raw, run);
        }
    }
}

TEST(Brevant_Band_Kernels, EveryMemberMatchesItsReferenceOnLargeFrames) {
  int n = 0;
  for (const auto& m : members)
    for (int kind : kinds_of(m)) {
      ++n;
      const ref::Raw raw = with_phase(ref::random_raw(640, 480, kind, uint32_t(n)), n);
      // One of the member's runs, a different one from member to member.
      const std::vector<Kernel_Run> runs = runs_of(m);
      check(m, raw, runs[size_t(n) % runs.size()]);
    }
}

// A band inside the frame reads the rows around it and writes only its own block; with a
// matrix the pass covers just that block.
TEST(Brevant_Band_Kernels, BandsInsideTheFrameGiveTheFramesRows) {
  int n = 0;
  for (const auto& m : members)
    for (int kind : kinds_of(m)) {
      ++n;
      const ref::Raw raw = with_phase(ref::random_raw(18, 24, kind, uint32_t(500 + n)), n);
      for (Kernel_Run run : runs_of(m)) {
        for (const auto& [first, rows] : {std::pair{6u, 6u}, {10u, 8u}, {0u, 6u}, {16u, 8u}}) {
          run.first_row = first;
          run.rows = rows;
          check(m, raw, run);
        }
      }
    }
}

// --- worked examples -------------------------------------------------------------------------

struct Example {
  uint32_t width, height;
  int kind;
  std::vector<uint8_t> bytes;
  bool first_row_blue = false, first_pixel_green = false, mirror = false, top_down = true;
  bool first_band = true, last_band = true;
  const void* lut = nullptr;
};

// The kernel's output over a buffer of `fill`, `row` bytes per output row.
std::vector<uint8_t> convert(BrcamBandFunction kernel, const Example& e, size_t out_bytes,
                             uint8_t fill = 0xEE) {
  std::vector<uint8_t> out(out_bytes, fill);
  BrcamBandSetup setup;
  setup.dst = out.data();
  setup.src = e.bytes.data();
  setup.width = e.width;
  setup.height = e.height;
  setup.lut = e.lut;
  setup.first_row_blue = e.first_row_blue;
  setup.first_pixel_green = e.first_pixel_green;
  setup.mirror = e.mirror;
  setup.top_down = e.top_down;
  BrcamBandJob job = BrcamMakeBandJob(setup);
  if (!e.first_band) job.options &= uint8_t(~brcam_band_first);
  if (!e.last_band) job.options &= uint8_t(~brcam_band_last);
  kernel(&job);
  return out;
}

using Bytes = std::vector<uint8_t>;
Bytes rgb(std::initializer_list<std::array<int, 3>> pixels) {
  Bytes out;
  for (const auto& p : pixels)
    for (int c : p) out.push_back(uint8_t(c));
  return out;
}

TEST(Brevant_Band_Kernels, ReplicateExamples) {
  const Example frame{4, 2, 0, {10, 20, 30, 40, 50, 60, 70, 80}};
  EXPECT_EQ(convert(BrcamReplicate8To24, frame, 24),
            rgb({{10, 10, 10}, {20, 20, 20}, {30, 30, 30}, {40, 40, 40},
                 {50, 50, 50}, {60, 60, 60}, {70, 70, 70}, {80, 80, 80}}));
  Example bottom_up = frame;
  bottom_up.top_down = false;
  EXPECT_EQ(Bytes(convert(BrcamReplicate8To24, bottom_up, 24)).at(0), 50);
  Example mirrored = frame;
  mirrored.mirror = true;
  const Bytes mirrored_out = convert(BrcamReplicate8To24, mirrored, 24);
  EXPECT_EQ(Bytes(mirrored_out.begin(), mirrored_out.begin() + 12),
            rgb({{40, 40, 40}, {30, 30, 30}, {20, 20, 20}, {10, 10, 10}}));
  // 32 bits: all four bytes from 8-bit samples, the fourth kept from 16-bit ones.
  EXPECT_EQ(convert(BrcamReplicate8To32, Example{2, 1, 0, {7, 9}}, 8), (Bytes{7, 7, 7, 7, 9, 9, 9, 9}));
  EXPECT_EQ(convert(BrcamReplicate16LeTo32, Example{1, 1, 2, {0x34, 0x12}}, 4), (Bytes{0x12, 0x12, 0x12, 0xEE}));
  // The sample 0x12, 0x34: the first byte big-endian, the second little-endian; with a table
  // both look up entry 0x3412.
  const Example sample{1, 1, 1, {0x12, 0x34}};
  EXPECT_EQ(convert(BrcamReplicate16BeTo24, sample, 3), (Bytes{0x12, 0x12, 0x12}));
  EXPECT_EQ(convert(BrcamReplicate16LeTo24, sample, 3), (Bytes{0x34, 0x34, 0x34}));
  std::vector<uint16_t> table(65536, 0);
  table[0x3412] = 0xAB00;
  Example tabled = sample;
  tabled.lut = table.data();
  EXPECT_EQ(convert(BrcamReplicate16BeTo24, tabled, 3), (Bytes{0xAB, 0xAB, 0xAB}));
  EXPECT_EQ(convert(BrcamReplicate16LeTo24, tabled, 3), (Bytes{0xAB, 0xAB, 0xAB}));
}

TEST(Brevant_Band_Kernels, NearestNeighbourExamples) {
  const Example two_rows{4, 2, 0, {10, 20, 30, 40, 50, 60, 70, 80}};
  const Bytes first = rgb({{10, 20, 60}, {10, 20, 60}, {30, 20, 60}, {30, 40, 80}});
  const Bytes second = rgb({{10, 50, 60}, {10, 50, 60}, {30, 70, 60}, {30, 70, 80}});
  Bytes both = first;
  both.insert(both.end(), second.begin(), second.end());
  EXPECT_EQ(convert(BrcamNearest8To24, two_rows, 24), both);

  // Four rows, as one band and as two bands of two rows.
  Example four_rows{4, 4, 0, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160}};
  Bytes whole = both;
  const Bytes third = rgb({{90, 50, 60}, {90, 100, 60}, {110, 100, 60}, {110, 120, 80}});
  const Bytes fourth = rgb({{90, 130, 140}, {90, 130, 140}, {110, 150, 140}, {110, 150, 160}});
  whole.insert(whole.end(), third.begin(), third.end());
  whole.insert(whole.end(), fourth.begin(), fourth.end());
  EXPECT_EQ(convert(BrcamNearest8To24, four_rows, 48), whole);
  // The lower band of two reads the row above it from the frame.
  std::vector<uint8_t> out(24, 0xEE);
  BrcamBandSetup setup;
  setup.dst = out.data();
  setup.src = four_rows.bytes.data() + 8;
  setup.width = 4;
  setup.height = 2;
  setup.top_down = true;
  BrcamBandJob job = BrcamMakeBandJob(setup);
  job.options &= uint8_t(~brcam_band_first);
  BrcamNearest8To24(&job);
  EXPECT_EQ(out, Bytes(whole.begin() + 24, whole.end()));

  // First sample green: row 0 green, red, green, red; row 1 blue, green, blue, green.
  Example green_first = two_rows;
  green_first.first_pixel_green = true;
  Bytes expected = rgb({{20, 10, 50}, {20, 10, 50}, {20, 30, 70}, {40, 30, 70},
                        {20, 10, 50}, {20, 60, 50}, {20, 60, 70}, {40, 80, 70}});
  EXPECT_EQ(convert(BrcamNearest8To24, green_first, 24), expected);

  // Mirrored, then bottom-up too.
  const Bytes mirrored = rgb({{30, 40, 80}, {30, 20, 60}, {10, 20, 60}, {10, 20, 60}});
  const Bytes mirrored_out = convert(BrcamNearest8To24Mirror, two_rows, 24);
  EXPECT_EQ(Bytes(mirrored_out.begin(), mirrored_out.begin() + 12), mirrored);
  Example bottom_up = two_rows;
  bottom_up.top_down = false;
  const Bytes bottom_up_out = convert(BrcamNearest8To24Mirror, bottom_up, 24);
  EXPECT_EQ(Bytes(bottom_up_out.begin() + 12, bottom_up_out.end()), mirrored);
  // 32 bits keep the fourth byte.
  const Bytes wide = convert(BrcamNearest8To32, two_rows, 32, 0x5A);
  for (size_t i = 3; i < wide.size(); i += 4) EXPECT_EQ(wide[i], 0x5A);
  // A 16-bit sample 0x12, 0x34: 0x12 big-endian, 0x34 little-endian.
  const Example flat16{2, 2, 1, {0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34}};
  EXPECT_EQ(convert(BrcamNearest16BeTo24, flat16, 12), Bytes(12, 0x12));
  EXPECT_EQ(convert(BrcamNearest16LeTo24, flat16, 12), Bytes(12, 0x34));
  std::vector<uint16_t> table(65536, 0);
  table[0x3412] = 0x7700;
  Example tabled = flat16;
  tabled.lut = table.data();
  EXPECT_EQ(convert(BrcamNearest16To24Lut, tabled, 12), Bytes(12, 0x77));
}

TEST(Brevant_Band_Kernels, EdgeSensingExamples) {
  // A blue site at (1, 1) of a 4 x 4 RGGB frame: N (1, 0), S (1, 2), W (0, 1), E (2, 1).
  struct Case {
    uint8_t n, s, w, e, green;
  };
  const Case cases[] = {{100, 0, 50, 50, 50},   // the horizontal pair differs less
                        {50, 50, 100, 0, 50},   // the vertical one
                        {100, 0, 100, 0, 50},   // a tie: all four
                        {200, 0, 60, 40, 50},   // horizontal, where the others would differ
                        {40, 60, 0, 200, 50},   // vertical
                        {10, 10, 10, 10, 10},   // flat: a tie
                        {0, 30, 200, 170, 100}}; // a tie of 30: (0 + 30 + 200 + 170) / 4
  for (const auto& c : cases) {
    Example e{4, 4, 0, Bytes(16, 0)};
    e.bytes[1] = c.n;
    e.bytes[9] = c.s;
    e.bytes[4] = c.w;
    e.bytes[6] = c.e;
    const Bytes out = convert(BrcamEdgeSensing8To24, e, 48);
    EXPECT_EQ(out[(4 + 1) * 3 + 1], c.green) << int(c.n) << " " << int(c.s) << " " << int(c.w) << " " << int(c.e);
  }
  // 16-bit means of raw samples: 255 and 257 give (512 >> 9) = 1, not 0 + 1 >> 1 = 0. The
  // green site (1, 0) of a 2 x 2 frame takes red from (0, 0) alone, so use a 4 x 2 frame
  // whose green site (1, 0) has 255 on its left and 257 on its right.
  const auto le = [](std::initializer_list<uint16_t> samples) {
    Bytes b;
    for (uint16_t s : samples) b.insert(b.end(), {uint8_t(s), uint8_t(s >> 8)});
    return b;
  };
  const Example mean16{4, 2, 2, le({255, 0, 257, 0, 0, 0, 0, 0})};
  EXPECT_EQ(convert(BrcamEdgeSensing16To24, mean16, 24)[3], 1);
  // The same samples big-endian; with a table laid out for that order the mean 256 is the
  // entry at 0x0001.
  const auto be = [](std::initializer_list<uint16_t> samples) {
    Bytes b;
    for (uint16_t s : samples) b.insert(b.end(), {uint8_t(s >> 8), uint8_t(s)});
    return b;
  };
  Example mean16_big{4, 2, 1, be({255, 0, 257, 0, 0, 0, 0, 0})};
  EXPECT_EQ(convert(BrcamEdgeSensing16BeTo24, mean16_big, 24)[3], 1);
  std::vector<uint16_t> table16(65536, 0);
  table16[0x0001] = 0x4200;
  mean16_big.lut = table16.data();
  EXPECT_EQ(convert(BrcamEdgeSensing16BeTo24Lut, mean16_big, 24)[3], 0x42);
  const Example bright{4, 2, 2, le({65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535})};
  EXPECT_EQ(convert(BrcamEdgeSensing16To24, bright, 24), Bytes(24, 255));
  // With a table the choice is taken on the raw samples and the table looks up the mean.
  std::vector<uint8_t> table(256);
  for (int i = 0; i < 256; ++i) table[size_t(i)] = uint8_t(255 - i);
  Example tabled{4, 4, 0, Bytes(16, 0)};
  tabled.bytes[1] = 200, tabled.bytes[4] = 60, tabled.bytes[6] = 40;
  tabled.lut = table.data();
  EXPECT_EQ(convert(BrcamEdgeSensing8To24Lut, tabled, 48)[(4 + 1) * 3 + 1], 255 - 50);
  // Two rows: a top and a bottom edge row, no inner one; the fourth byte kept; mirrored and
  // bottom-up, the first sample lands in the last pixel of the last row.
  Example two{2, 2, 0, {11, 22, 33, 44}};
  EXPECT_EQ(convert(BrcamEdgeSensing8To24, two, 12), rgb({{11, 27, 44}, {11, 22, 44}, {11, 33, 44}, {11, 27, 44}}));
  const Bytes wide = convert(BrcamEdgeSensing8To32, two, 16, 0x5A);
  for (size_t i = 3; i < wide.size(); i += 4) EXPECT_EQ(wide[i], 0x5A);
  two.top_down = false;
  const Bytes turned = convert(BrcamEdgeSensing8To24Mirror, two, 12);
  EXPECT_EQ(Bytes(turned.end() - 3, turned.end()), rgb({{11, 27, 44}}));
}

TEST(Brevant_Band_Kernels, WindowExamples) {
  // RGGB: (0, 0) takes the mean of the greens right of and below it; (1, 0), green, red from
  // (0, 0), its own green and blue from (1, 1).
  const Example frame{4, 2, 0, {10, 20, 30, 40, 50, 60, 70, 80}};
  const Bytes out = convert(BrcamWindow8To24, frame, 24);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 6), rgb({{10, 35, 60}, {10, 20, 60}}));
  // A band that starts at row 10 gives the frame's row 10.
  const ref::Raw raw = ref::random_raw(8, 16, 0, 141);
  const ref::Image image = ref::window(raw, {});
  std::vector<uint8_t> rows(raw.bytes.begin() + 72, raw.bytes.begin() + 96);  // rows 9-11
  std::vector<uint8_t> got(48, 0);
  BrcamBandSetup setup;
  setup.dst = got.data();
  setup.src = rows.data() + 8;
  setup.width = 8;
  setup.height = 2;
  setup.top_down = true;
  BrcamBandJob job = BrcamMakeBandJob(setup);
  job.options &= uint8_t(~(brcam_band_first | brcam_band_last));
  BrcamWindow8To24(&job);
  for (uint32_t x = 0; x < 8; ++x)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(got[x * 3 + size_t(c)], image.at(x, 10)[size_t(c)]);
  // 16 bits without a table: high bytes; two greens 0x0180 and 0x0281 with a table give the
  // high byte of entry 0x0200.
  const Example wide{2, 2, 2, {0xAB, 0x12, 0x80, 0x01, 0x81, 0x02, 0x00, 0x00}};
  EXPECT_EQ(convert(BrcamWindow16LeTo24, wide, 12)[0], 0x12);
  std::vector<uint16_t> table(65536, 0);
  table[0x0200] = 0x9900;
  Example tabled = wide;
  tabled.lut = table.data();
  EXPECT_EQ(convert(BrcamWindow16LeTo24, tabled, 12)[1], 0x99);
  // The same samples big-endian: their table holds the entry of 0x0200 at 0x0002.
  const Example big{2, 2, 1, {0x12, 0xAB, 0x01, 0x80, 0x02, 0x81, 0x00, 0x00}};
  EXPECT_EQ(convert(BrcamWindow16BeTo24, big, 12)[0], 0x12);
  std::vector<uint16_t> big_table(65536, 0);
  big_table[0x0002] = 0x9900;
  Example big_tabled = big;
  big_tabled.lut = big_table.data();
  EXPECT_EQ(convert(BrcamWindow16BeTo24, big_tabled, 12)[1], 0x99);
}

TEST(Brevant_Band_Kernels, GreyOutputExamples) {
  // Width 6: rows of 8 bytes, the last two kept, on every 8-bit path.
  Bytes frame(36);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i + 1);
  const Example six{6, 6, 0, frame};
  const Bytes out = convert(BrcamGrey8To8, six, 48);
  for (uint32_t y = 0; y < 6; ++y) {
    EXPECT_EQ(Bytes(out.begin() + y * 8, out.begin() + y * 8 + 6), Bytes(frame.begin() + y * 6, frame.begin() + y * 6 + 6));
    EXPECT_EQ(out[y * 8 + 6], 0xEE);
    EXPECT_EQ(out[y * 8 + 7], 0xEE);
  }
  Example bottom_up = six;
  bottom_up.top_down = false;
  EXPECT_EQ(convert(BrcamGrey8To8, bottom_up, 48)[40], 1);
  // Two fields: rows 0, 2, 4 first, then 1, 3, 5; out in natural order with padded rows.
  Bytes fields;
  for (uint32_t y : {0, 2, 4, 1, 3, 5}) fields.insert(fields.end(), frame.begin() + y * 6, frame.begin() + y * 6 + 6);
  Bytes two_field(48, 0xEE);
  BrcamGreyTwoField8To8(two_field.data(), fields.data(), 6, 6, false, true, nullptr);
  EXPECT_EQ(two_field, out);
  // 16-bit: 12 AB big-endian and AB 12 little-endian both give 0x12.
  EXPECT_EQ(convert(BrcamGrey16BeTo8, Example{1, 1, 1, {0x12, 0xAB}}, 4)[0], 0x12);
  EXPECT_EQ(convert(BrcamGrey16LeTo8, Example{1, 1, 2, {0xAB, 0x12}}, 4)[0], 0x12);
  Bytes two_field16(8, 0xEE);
  const Bytes big{0x12, 0xAB, 0x34, 0xCD};
  BrcamGreyTwoField16To8(two_field16.data(), big.data(), 1, 2, false, true, true, nullptr);
  EXPECT_EQ(two_field16, (Bytes{0x12, 0xEE, 0xEE, 0xEE, 0x34, 0xEE, 0xEE, 0xEE}));
  // Packed: bytes 0 and 1 of each group.
  const Bytes packed{0xAB, 0xCD, 0xEF, 0x01, 0x02, 0x03};
  Bytes grey(4, 0xEE);
  BrcamGreyPacked12To8(grey.data(), packed.data(), 4, 1, false, true, nullptr);
  EXPECT_EQ(grey, (Bytes{0xAB, 0xCD, 0x01, 0x02}));
  BrcamGreyPacked12To8(grey.data(), packed.data(), 4, 1, true, true, nullptr);
  EXPECT_EQ(grey, (Bytes{0x02, 0x01, 0xCD, 0xAB}));
}

// --- bands of the worker pool ------------------------------------------------------------

// Every band kernel of a family over 4096 x 3000 frames of 8-bit or of 16-bit samples, on
// pools of one and of eight threads.
void check_banding(Family family, int sample_bits) {
  BrcamWorkerPool one([] { return 1L; }), eight([] { return 8L; });
  ASSERT_TRUE(one.start());
  ASSERT_TRUE(eight.start());
  // Under ThreadSanitizer the bands look for races, which a fifth of the rows (still dozens of
  // bands over the eight threads) shows as well; a frame of 3000 rows took minutes there.
#if defined(__SANITIZE_THREAD__)
  constexpr uint32_t height = 600;
#else
  constexpr uint32_t height = 3000;
#endif
  constexpr uint32_t width = 4096;
  std::vector<uint8_t> whole, banded;
  int n = 0;
  for (int kind : {0, 1, 2}) {
    if ((kind == 0) != (sample_bits == 8)) continue;
    const ref::Raw raw = with_phase(ref::random_raw(width, height, kind, uint32_t(900 + kind)), kind + 1);
    for (const auto& m : members) {
      if (m.family != family || (m.kind >= 0 && m.kind != kind) || (m.kind < 0 && kind == 0)) continue;
      ++n;
      SCOPED_TRACE(m.name);
      BrcamBandSetup setup;
      setup.src = raw.bytes.data();
      setup.width = width;
      setup.height = height;
      setup.dst_stride = uint32_t(row_bytes(m, width));
      setup.src_stride = uint32_t(width * raw.sample_bytes());
      setup.matrix = m.bytes > 1 && n % 2 ? &camera_like : nullptr;
      const bool lut = m.lut >= 0 ? m.lut : n % 3 == 0;
      setup.lut = !lut ? nullptr : kind == 0 ? static_cast<const void*>(tables().lut8.data())
                                             : static_cast<const void*>(tables().lut16.data());
      setup.first_row_blue = raw.first_row_blue;
      setup.first_pixel_green = raw.first_pixel_green;
      setup.mirror = n % 4 >= 2;
      setup.top_down = n % 2 == 0;
      const size_t bytes = row_bytes(m, width) * height;
      whole.assign(bytes, 0x3C);
      banded.assign(bytes, 0x3C);
      // As the conversion hands its job to the pool in use.
      const auto run = [&](BrcamWorkerPool& pool, std::vector<uint8_t>& out) {
        const BrcamWorkerPoolOverride use(pool);
        setup.dst = out.data();
        return BrcamRunInBands(m.kernel, BrcamMakeBandJob(setup));
      };
      ASSERT_TRUE(run(one, whole));
      ASSERT_TRUE(run(eight, banded));
      ASSERT_TRUE(whole == banded);
    }
  }
  EXPECT_GT(n, 0);
  one.stop();
  eight.stop();
}

TEST(Brevant_Band_Kernels, BandsOnEightThreadsGiveTheBytesOfOneJob_Replicate) {
  check_banding(Family::replicate, 8);
  check_banding(Family::replicate, 16);
}
TEST(Brevant_Band_Kernels, BandsOnEightThreadsGiveTheBytesOfOneJob_Nearest8) { check_banding(Family::nearest, 8); }
TEST(Brevant_Band_Kernels, BandsOnEightThreadsGiveTheBytesOfOneJob_Nearest16) { check_banding(Family::nearest, 16); }
TEST(Brevant_Band_Kernels, BandsOnEightThreadsGiveTheBytesOfOneJob_EdgeSensing8) {
  check_banding(Family::edge_sensing, 8);
}
TEST(Brevant_Band_Kernels, BandsOnEightThreadsGiveTheBytesOfOneJob_EdgeSensing16) {
  check_banding(Family::edge_sensing, 16);
}
TEST(Brevant_Band_Kernels, BandsOnEightThreadsGiveTheBytesOfOneJob_Window) {
  check_banding(Family::window, 8);
  check_banding(Family::window, 16);
}
TEST(Brevant_Band_Kernels, BandsOnEightThreadsGiveTheBytesOfOneJob_Grey) {
  check_banding(Family::grey, 8);
  check_banding(Family::grey, 16);
}

}  // namespace
