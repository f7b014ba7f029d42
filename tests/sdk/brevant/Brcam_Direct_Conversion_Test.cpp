// The whole-frame conversions: the eight placements, the fills, every direct driver and the
// adaptive gradient demosaic held to slow per-pixel references on random frames of every
// sample kind, with the mirror, the row order, two fields and tone tables; and the examples
// that pin their arithmetic down.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Brcam_Direct_Reference.h"
#include "sdk/brevant/pipeline/kernels/Brcam_Kernels.h"

namespace {

namespace ref = brcam_direct_reference;

// Both tables have an entry for every value their index type can hold, so no sample can index past
// the end. Their contents are random rather than a smooth curve, so a lookup that is skipped, done
// twice or done with the wrong index almost surely changes the picture. The fixed seed makes a
// failure repeatable.
struct Tone_Tables {
  std::vector<uint8_t> lut8 = std::vector<uint8_t>(256);
  std::vector<uint16_t> lut16 = std::vector<uint16_t>(65536);
  explicit Tone_Tables(uint32_t seed) {
    std::mt19937 rng(seed);
    for (auto& v : lut8) v = uint8_t(rng());
    for (auto& v : lut16) v = uint16_t(rng());
  }
};

// The geometry and the tables of one run.
struct Geometry {
  // The defaults describe the plain run: red first, not mirrored, top-down and without a table.
  // Some tests fill this struct by position, so the order of the fields matters: phase (two
  // flags), mirror, row order, table.
  bool first_row_blue = false, first_pixel_green = false, mirror = false, top_down = true;
  bool lut = false;
};

// --- placements ----------------------------------------------------------------------------

using Place8 = void (*)(uint8_t*, const uint8_t*, uint32_t, uint32_t, bool, bool, bool, bool,
                        bool, const uint8_t*);
using Place16 = void (*)(uint8_t*, const uint8_t*, uint32_t, uint32_t, bool, bool, bool, bool,
                         bool, bool, const uint16_t*);

// One placement function with what a test needs to call and check it. Exactly one of bytes_fn and
// words_fn is set, and place() chooses by testing bytes_fn. The kinds are the sample layouts the
// function accepts: 0 for 8-bit, 3 for packed, 1 and 2 for 16-bit with the high byte first or
// last.
struct Placement {
  const char* name;
  std::vector<int> kinds;
  int bytes;
  bool quad;
  Place8 bytes_fn;
  Place16 words_fn;
};

// The list is built at the first call and lives to the end of the program, so references into it
// stay valid.
const std::vector<Placement>& placements() {
  static const std::vector<Placement> all = {
      {"8 to 24", {0}, 3, false, BrcamPlace8To24, nullptr},
      {"8 to 32", {0}, 4, false, BrcamPlace8To32, nullptr},
      {"quad 8 to 32", {0}, 4, true, BrcamPlaceQuad8To32, nullptr},
      {"packed to 24", {3}, 3, false, BrcamPlacePacked12To24, nullptr},
      {"packed to 32", {3}, 4, false, BrcamPlacePacked12To32, nullptr},
      {"16 to 24", {1, 2}, 3, false, nullptr, BrcamPlace16To24},
      {"16 to 32", {1, 2}, 4, false, nullptr, BrcamPlace16To32},
      {"16 to 48", {1, 2}, 6, false, nullptr, BrcamPlace16To48},
  };
  return all;
}

// The output must already have its full size, because the functions get a bare pointer. The 16-bit
// functions take one flag more, the byte swap, which is true for kind 1, where the high byte of a
// sample comes first. A null table means that samples go through unchanged.
void place(const Placement& p, std::vector<uint8_t>& out, const ref::Source& s, const Geometry& r,
           const Tone_Tables& t) {
  if (p.bytes_fn)
    p.bytes_fn(out.data(), s.bytes.data(), s.width, s.height, r.first_row_blue, r.first_pixel_green,
               r.mirror, r.top_down, s.two_field, r.lut ? t.lut8.data() : nullptr);
  else
    p.words_fn(out.data(), s.bytes.data(), s.width, s.height, r.first_row_blue, r.first_pixel_green,
               r.mirror, r.top_down, s.two_field, s.kind == 1, r.lut ? t.lut16.data() : nullptr);
}

// Random bytes to convert over. With a blank buffer, a byte that was wrongly cleared would look
// like one that was left alone; here a stray write shows up in the comparison with almost any
// value.
std::vector<uint8_t> canvas(size_t bytes, uint32_t seed) {
  std::vector<uint8_t> c(bytes);
  std::mt19937 rng(seed);
  for (auto& b : c) b = uint8_t(rng());
  return c;
}

// The result points into t and does not own the tables, so t must outlive it. Both tables are
// handed over together, whatever the sample kind.
ref::Tables tables_of(const Geometry& r, const Tone_Tables& t) {
  ref::Tables tables;
  if (r.lut) tables.lut8 = t.lut8.data(), tables.lut16 = t.lut16.data();
  return tables;
}

// Every run of flags: phase, mirror, row order, two fields and the table.
template <typename F>
void every_run(F&& f) {
  // The five low bits are the flags and the inner loop adds the field order, which gives 64 runs.
  // For example 22 = 16 + 4 + 2 means table on, mirrored, first pixel green, red row first and
  // bottom-up, because bit 8 is clear.
  for (int flags = 0; flags < 32; ++flags)
    for (bool two_field : {false, true}) {
      Geometry r;
      r.first_row_blue = flags & 1;
      r.first_pixel_green = flags & 2;
      r.mirror = flags & 4;
      r.top_down = flags & 8;
      r.lut = flags & 16;
      f(r, two_field);
    }
}

// The table of placements has 11 pairs of function and sample kind, so with 64 runs each this
// makes 704 small conversions.
TEST(Brevant_Direct_Placement, EachSampleGoesIntoTheChannelOfItsColourAndNothingElseChanges) {
  const Tone_Tables tables(5);
  for (const Placement& p : placements())
    for (int kind : p.kinds)
      every_run([&](const Geometry& r, bool two_field) {
        SCOPED_TRACE(testing::Message() << p.name << " kind " << kind << " phase " << r.first_row_blue
                                        << r.first_pixel_green << " mirror " << r.mirror << " top-down "
                                        << r.top_down << " two fields " << two_field << " table " << r.lut);
        // The seed depends on the kind alone, so all runs of one kind convert the same samples and
        // differ just in the flags.
        ref::Source s = ref::random_source(6, 4, kind, uint32_t(kind + 7));
        s.first_row_blue = r.first_row_blue;
        s.first_pixel_green = r.first_pixel_green;
        s.two_field = two_field;
        // The same bytes lie under the real output and under the reference picture. Whatever a
        // placement must leave alone, such as the channels that did not get the sample, then has
        // to match these bytes exactly.
        const std::vector<uint8_t> before = canvas(size_t(6) * 4 * size_t(p.bytes), 3);
        std::vector<uint8_t> out = before;
        place(p, out, s, r, tables);
        // The reference first puts the samples where mirror and row order send them, and then
        // turns that grid into channels. Samples keep 16 bits for the 6-byte output alone; the
        // narrower outputs work with 8-bit values.
        const ref::Grid g = ref::placed(s, tables_of(r, tables), p.bytes == 6, r.mirror, r.top_down);
        EXPECT_EQ(out, ref::written(ref::placement(g, p.quad), p.bytes, before));
      });
}

TEST(Brevant_Direct_Placement, ExamplesOfChannelsRowOrderAndByteChoice) {
  // A 4 x 2 mosaic red first: red, green, red, green over green, blue, green, blue.
  {
    const uint8_t src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8_t> out(4 * 2 * 3, 0);
    BrcamPlace8To24(out.data(), src, 4, 2, false, false, false, true, false, nullptr);
    // Channels are stored red, green, blue. Sample 2 is the second pixel of a red row, so it is
    // green and lands in byte 4 as {0, 2, 0}; sample 6 lies under it in a blue row and becomes {0,
    // 0, 6}.
    const std::vector<uint8_t> want = {1, 0, 0, 0, 2, 0, 3, 0, 0, 0, 4, 0,
                                       0, 5, 0, 0, 0, 6, 0, 7, 0, 0, 0, 8};
    EXPECT_EQ(out, want);
    // Bottom-up and mirrored: the first sample in the last pixel, still red.
    std::fill(out.begin(), out.end(), 0);
    // Source pixel (x, y) goes to (3 - x, 1 - y). The colour belongs to the sample and travels
    // with it, so it has to be worked out from the source position and not from the place in the
    // buffer.
    BrcamPlace8To24(out.data(), src, 4, 2, false, false, true, false, false, nullptr);
    EXPECT_EQ(out[3 * 7], 1);
    EXPECT_EQ(out[3 * 4 + 1], 4);  // the first row's last green: first pixel of row 1
    EXPECT_EQ(out[3 * 3 + 1], 5);  // the second row's first sample: last pixel of row 0
  }
  // Two fields of four rows: the buffer rows receive stored rows 0, 2, 1, 3; of two rows,
  // rows 0 and 1.
  for (const auto& [height, order] : {std::pair{4u, std::vector<uint8_t>{0, 2, 1, 3}}, {2u, {0, 1}}}) {
    // Each stored row is filled with its own number, so an output value tells which stored row it
    // came from. For height 4 the first two stored rows go to buffer rows 0 and 2, the last two to
    // rows 1 and 3.
    std::vector<uint8_t> src(2 * height);
    for (uint32_t row = 0; row < height; ++row) src[2 * row] = src[2 * row + 1] = uint8_t(row);
    // No row number is 0xFF, so a row that was not written cannot pass for a correct one.
    std::vector<uint8_t> out(2 * height * 3, 0xFF);
    BrcamPlace8To24(out.data(), src.data(), 2, height, false, true, false, true, true, nullptr);
    for (uint32_t y = 0; y < height; ++y) {
      SCOPED_TRACE(y);
      // Column 0 is green on even rows, blue on odd ones (red on the row before).
      EXPECT_EQ(out[y * 6 + (y % 2 == 0 ? 1 : 2)], order[y]);
    }
  }
  // The bytes 0x12, 0x34: the high byte is the first for big-endian samples, the second for
  // little-endian ones; the 16-bit value swaps them or not; the table is indexed by 0x3412.
  const uint8_t pair[8] = {0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34};
  // One entry alone is set. Any index other than 0x3412, such as the swapped 0x1234, would read 0
  // and fail the checks below.
  std::vector<uint16_t> lut(65536, 0);
  lut[0x3412] = 0xBEEF;
  for (bool swap : {true, false}) {
    std::vector<uint8_t> out8(2 * 2 * 3, 0);
    BrcamPlace16To24(out8.data(), pair, 2, 2, false, false, false, true, false, swap, nullptr);
    EXPECT_EQ(out8[0], swap ? 0x12 : 0x34);
    std::vector<uint16_t> out16(2 * 2 * 3, 0);
    BrcamPlace16To48(reinterpret_cast<uint8_t*>(out16.data()), pair, 2, 2, false, false, false, true,
                     false, swap, nullptr);
    EXPECT_EQ(out16[0], swap ? 0x1234 : 0x3412);
    // The result is 0xBEEF for both values of swap: the table is indexed with the bytes as they
    // lie in memory, and its answer is not swapped either.
    BrcamPlace16To48(reinterpret_cast<uint8_t*>(out16.data()), pair, 2, 2, false, false, false, true,
                     false, swap, lut.data());
    EXPECT_EQ(out16[0], 0xBEEF);
    // The table works on the whole 16-bit value before it is narrowed, so the byte written is the
    // high byte of 0xBEEF.
    BrcamPlace16To24(out8.data(), pair, 2, 2, false, false, false, true, false, swap, lut.data());
    EXPECT_EQ(out8[0], 0xBE);
  }
  // A packed group 0xAB, 0xCD, 0xEF gives 0xAB and 0xCD; 0xEF is never read.
  const uint8_t packed[6] = {0xAB, 0xCD, 0xEF, 0xAB, 0xCD, 0xEF};
  std::vector<uint8_t> out(2 * 2 * 4, 0);
  BrcamPlacePacked12To32(out.data(), packed, 2, 2, false, false, false, true, false, nullptr);
  EXPECT_EQ(out[0], 0xAB);
  EXPECT_EQ(out[4 + 1], 0xCD);
}

// --- drivers -------------------------------------------------------------------------------

struct Driver {
  const char* name;
  std::vector<int> kinds;
  int bytes;
  int method;  // 0 replicate, 1 nearest, 2 edge-sensing, 3 adaptive, 8 window, 9 four-plane
  BrcamDirectReplicate8Function replicate8 = nullptr;
  BrcamDirectReplicate16Function replicate16 = nullptr;
  BrcamDirect8Function demosaic8 = nullptr;
  BrcamDirect16Function demosaic16 = nullptr;
};

const std::vector<int> eight = {0}, packed = {3}, sixteen = {1, 2};

// There are 36 drivers, and since each 16-bit one is run with both byte orders they give 51 pairs
// of driver and sample kind. The kinds are copied from the three lists above on the first call,
// which comes from a test body, when those lists already exist.
const std::vector<Driver>& drivers() {
  static const std::vector<Driver> all = {
      {"replicate 8 to 24", eight, 3, 0, BrcamDirectReplicate8To24},
      {"replicate 8 to 32", eight, 4, 0, BrcamDirectReplicate8To32},
      {"replicate packed to 24", packed, 3, 0, BrcamDirectReplicatePacked12To24},
      {"replicate packed to 32", packed, 4, 0, BrcamDirectReplicatePacked12To32},
      {"replicate 16 to 24", sixteen, 3, 0, nullptr, BrcamDirectReplicate16To24},
      {"replicate 16 to 32", sixteen, 4, 0, nullptr, BrcamDirectReplicate16To32},
      {"replicate 16 to 48", sixteen, 6, 0, nullptr, BrcamDirectReplicate16To48},
      {"nearest 8 to 24", eight, 3, 1, nullptr, nullptr, BrcamDirectNearest8To24},
      {"nearest 8 to 32", eight, 4, 1, nullptr, nullptr, BrcamDirectNearest8To32},
      {"nearest packed to 24", packed, 3, 1, nullptr, nullptr, BrcamDirectNearestPacked12To24},
      {"nearest packed to 32", packed, 4, 1, nullptr, nullptr, BrcamDirectNearestPacked12To32},
      {"nearest 16 to 24", sixteen, 3, 1, nullptr, nullptr, nullptr, BrcamDirectNearest16To24},
      {"nearest 16 to 32", sixteen, 4, 1, nullptr, nullptr, nullptr, BrcamDirectNearest16To32},
      {"nearest 16 to 48", sixteen, 6, 1, nullptr, nullptr, nullptr, BrcamDirectNearest16To48},
      {"edge-sensing 8 to 24", eight, 3, 2, nullptr, nullptr, BrcamDirectEdgeSensing8To24},
      {"edge-sensing 8 to 32", eight, 4, 2, nullptr, nullptr, BrcamDirectEdgeSensing8To32},
      {"edge-sensing packed to 24", packed, 3, 2, nullptr, nullptr, BrcamDirectEdgeSensingPacked12To24},
      {"edge-sensing packed to 32", packed, 4, 2, nullptr, nullptr, BrcamDirectEdgeSensingPacked12To32},
      {"edge-sensing 16 to 24", sixteen, 3, 2, nullptr, nullptr, nullptr, BrcamDirectEdgeSensing16To24},
      {"edge-sensing 16 to 32", sixteen, 4, 2, nullptr, nullptr, nullptr, BrcamDirectEdgeSensing16To32},
      {"edge-sensing 16 to 48", sixteen, 6, 2, nullptr, nullptr, nullptr, BrcamDirectEdgeSensing16To48},
      {"window 8 to 24", eight, 3, 8, nullptr, nullptr, BrcamDirectWindow8To24},
      {"window 8 to 32", eight, 4, 8, nullptr, nullptr, BrcamDirectWindow8To32},
      {"window packed to 24", packed, 3, 8, nullptr, nullptr, BrcamDirectWindowPacked12To24},
      {"window packed to 32", packed, 4, 8, nullptr, nullptr, BrcamDirectWindowPacked12To32},
      {"window 16 to 24", sixteen, 3, 8, nullptr, nullptr, nullptr, BrcamDirectWindow16To24},
      {"window 16 to 32", sixteen, 4, 8, nullptr, nullptr, nullptr, BrcamDirectWindow16To32},
      {"window 16 to 48", sixteen, 6, 8, nullptr, nullptr, nullptr, BrcamDirectWindow16To48},
      {"four-plane 8 to 32", eight, 4, 9, nullptr, nullptr, BrcamDirectQuad8To32},
      {"adaptive 8 to 24", eight, 3, 3, nullptr, nullptr, BrcamDirectAdaptive8To24},
      {"adaptive 8 to 32", eight, 4, 3, nullptr, nullptr, BrcamDirectAdaptive8To32},
      {"adaptive packed to 24", packed, 3, 3, nullptr, nullptr, BrcamDirectAdaptivePacked12To24},
      {"adaptive packed to 32", packed, 4, 3, nullptr, nullptr, BrcamDirectAdaptivePacked12To32},
      {"adaptive 16 to 24", sixteen, 3, 3, nullptr, nullptr, nullptr, BrcamDirectAdaptive16To24},
      {"adaptive 16 to 32", sixteen, 4, 3, nullptr, nullptr, nullptr, BrcamDirectAdaptive16To32},
      {"adaptive 16 to 48", sixteen, 6, 3, nullptr, nullptr, nullptr, BrcamDirectAdaptive16To48},
  };
  return all;
}

// The buffer is taken by value: the driver writes over a copy, so a caller can pass the same
// `before` here and to expected().
std::vector<uint8_t> convert(const Driver& d, const ref::Source& s, const Geometry& r, const Tone_Tables& t,
                             std::vector<uint8_t> out) {
  const uint8_t* lut8 = r.lut ? t.lut8.data() : nullptr;
  const uint16_t* lut16 = r.lut ? t.lut16.data() : nullptr;
  const bool swap = s.kind == 1;
  // The replicate drivers take no phase flags. They put a pixel's own sample into all three
  // channels, so its colour makes no difference.
  if (d.replicate8)
    d.replicate8(out.data(), s.bytes.data(), s.width, s.height, r.mirror, r.top_down, s.two_field, lut8);
  else if (d.replicate16)
    d.replicate16(out.data(), s.bytes.data(), s.width, s.height, r.mirror, r.top_down, s.two_field, swap,
                  lut16);
  else if (d.demosaic8)
    d.demosaic8(out.data(), s.bytes.data(), s.width, s.height, r.first_row_blue, r.first_pixel_green,
                r.mirror, r.top_down, s.two_field, lut8);
  else
    d.demosaic16(out.data(), s.bytes.data(), s.width, s.height, r.first_row_blue, r.first_pixel_green,
                 r.mirror, r.top_down, s.two_field, swap, lut16);
  return out;
}

// What a driver should write over `before`.
std::vector<uint8_t> expected(const Driver& d, const ref::Source& s, const Geometry& r, const Tone_Tables& t,
                              const std::vector<uint8_t>& before) {
  const ref::Tables tables = tables_of(r, t);
  const bool wide = d.bytes == 6;
  // The largest value of an output channel, to which the adaptive reference limits its results.
  const int32_t top = wide ? 65535 : 255;
  // The adaptive method works on the picture in sensor order, and the finished picture is then
  // mirrored or turned over. The row flag is inverted here because turned() asks whether to turn
  // the picture upside down.
  if (d.method == 3) {
    const ref::Grid sensor = ref::placed(s, tables, wide, false, true);
    return ref::written(ref::turned(ref::adaptive(sensor, top), s.width, s.height, r.mirror, !r.top_down),
                        d.bytes, before);
  }
  // For the other methods the samples are placed with mirror and row order already applied, and
  // the fill runs in buffer coordinates afterwards. For the copying fills this order matters,
  // since they prefer one side of a pixel.
  const ref::Grid g = ref::placed(s, tables, wide, r.mirror, r.top_down);
  switch (d.method) {
    case 0: return ref::written(ref::replicate(g), d.bytes, before);
    case 1: return ref::written(ref::nearest(g), d.bytes, before);
    case 2: return ref::written(ref::edge_sensing(g), d.bytes, before);
    case 8: return ref::written(ref::window(g), d.bytes, before);
    // Method 9 ends up here. A new method number needs a case of its own, or it would be compared
    // with the four-plane picture.
    default: return ref::written(ref::quad(g), d.bytes, before);
  }
}

// The phase is copied from r into the source because the two sides read it from different places:
// convert() passes the flags of r, while expected() works from the source. If they disagreed, the
// comparison would mean nothing.
ref::Source source_for(uint32_t width, uint32_t height, int kind, const Geometry& r, bool two_field,
                       uint32_t seed) {
  ref::Source s = ref::random_source(width, height, kind, seed);
  s.first_row_blue = r.first_row_blue;
  s.first_pixel_green = r.first_pixel_green;
  s.two_field = two_field;
  return s;
}

TEST(Brevant_Direct_Drivers, EveryDriverGivesTheReferencePictureForEveryPhaseAndGeometry) {
  const Tone_Tables tables(11);
  // The seed goes up before each run, so each of the 51 times 64 runs gets its own frame and its
  // own background.
  uint32_t seed = 0;
  for (const Driver& d : drivers())
    for (int kind : d.kinds)
      every_run([&](const Geometry& r, bool two_field) {
        SCOPED_TRACE(testing::Message() << d.name << " kind " << kind << " phase " << r.first_row_blue
                                        << r.first_pixel_green << " mirror " << r.mirror << " top-down "
                                        << r.top_down << " two fields " << two_field << " table " << r.lut);
        const ref::Source s = source_for(64, 48, kind, r, two_field, ++seed);
        const std::vector<uint8_t> before = canvas(size_t(64) * 48 * size_t(d.bytes), seed);
        EXPECT_EQ(convert(d, s, r, tables, before), expected(d, s, r, tables, before));
      });
}

TEST(Brevant_Direct_Drivers, LargeFramesGiveTheReferencePicture) {
  const Tone_Tables tables(12);
  std::mt19937 rng(640);
  for (const Driver& d : drivers())
    for (int kind : d.kinds) {
      // One random word chooses the settings for each pair of driver and kind, instead of all 64
      // combinations. Bits 1 to 16 fill the geometry, bit 32 asks for two fields, and the whole
      // word also seeds the frame and the background.
      const uint32_t flags = rng();
      Geometry r;
      r.first_row_blue = flags & 1;
      r.first_pixel_green = flags & 2;
      r.mirror = flags & 4;
      r.top_down = flags & 8;
      r.lut = flags & 16;
      SCOPED_TRACE(testing::Message() << d.name << " kind " << kind << " flags " << (flags & 63));
      const ref::Source s = source_for(640, 480, kind, r, flags & 32, flags);
      const std::vector<uint8_t> before = canvas(size_t(640) * 480 * size_t(d.bytes), flags);
      EXPECT_EQ(convert(d, s, r, tables, before), expected(d, s, r, tables, before));
    }
}

TEST(Brevant_Direct_Drivers, TwoFieldsGiveThePictureOfTheRowsInSensorOrder) {
  const Tone_Tables tables(13);
  for (const Driver& d : drivers())
    for (int kind : d.kinds) {
      SCOPED_TRACE(testing::Message() << d.name << " kind " << kind);
      Geometry r;
      r.first_pixel_green = true;
      r.mirror = true;
      r.top_down = false;
      const ref::Source sensor = source_for(16, 12, kind, r, false, uint32_t(kind));
      // The same mosaic with its rows stored as two fields. The assertion below makes sure that
      // the stored bytes really differ; otherwise the two conversions would agree without the row
      // order being exercised.
      const ref::Source fields = ref::restored(sensor, true);
      ASSERT_NE(fields.bytes, sensor.bytes);
      const std::vector<uint8_t> before = canvas(size_t(16) * 12 * size_t(d.bytes), 1);
      EXPECT_EQ(convert(d, fields, r, tables, before), convert(d, sensor, r, tables, before));
    }
}

// Pixel (x, y) of a picture of 3, 4 or 6 bytes a pixel, colour channels only.
std::vector<uint8_t> colours_at(const std::vector<uint8_t>& picture, int bytes, size_t pixel) {
  // A 4-byte pixel has three colour bytes and a fourth that is not part of the picture. A 6-byte
  // pixel gives all six, two for each channel.
  const size_t colour_bytes = bytes == 4 ? 3 : size_t(bytes);
  const auto start = picture.begin() + ptrdiff_t(pixel * size_t(bytes));
  // The braces build the vector from the range between the two iterators, not from a list of two
  // values.
  return {start, start + ptrdiff_t(colour_bytes)};
}

// The picture with its rows reversed and/or mirrored, colour channels only.
std::vector<uint8_t> turned(const std::vector<uint8_t>& picture, int bytes, uint32_t width, uint32_t height,
                            bool mirror, bool upside_down) {
  // The result holds colour bytes alone, so a 4-byte picture comes back with three bytes a pixel.
  // Both sides of a comparison therefore have to go through this function, even when nothing is to
  // be turned.
  std::vector<uint8_t> out;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      // For a picture of 32 x 24 turned both ways, output pixel (0, 0) takes its colours from (31,
      // 23).
      const uint32_t sy = upside_down ? height - 1 - y : y, sx = mirror ? width - 1 - x : x;
      const auto c = colours_at(picture, bytes, size_t(sy) * width + sx);
      out.insert(out.end(), c.begin(), c.end());
    }
  return out;
}

// The averaging fills are symmetric, so their mirrored and bottom-up pictures are the
// straight one turned; the copying fills work in buffer coordinates and look the other way.
TEST(Brevant_Direct_Drivers, OnlyTheAveragingFillsTurnWithTheGeometry) {
  const Tone_Tables tables(14);
  for (const Driver& d : drivers()) {
    // Both skipped methods would fail the inequality below. Replicating looks at no neighbour, and
    // the adaptive picture is turned after it is finished, so each of them follows the geometry.
    if (d.method == 0 || d.method == 3) continue;
    for (int kind : d.kinds)
      for (const auto& [mirror, top_down] : {std::pair{true, true}, {false, false}, {true, false}}) {
        SCOPED_TRACE(testing::Message() << d.name << " kind " << kind << " mirror " << mirror << " top-down "
                                        << top_down);
        Geometry straight;
        straight.first_row_blue = true;
        const ref::Source s = source_for(32, 24, kind, straight, false, 99);
        // The copy keeps the phase of `straight`, with which the source was made; mirror and row
        // order are all that changes.
        Geometry r = straight;
        r.mirror = mirror;
        r.top_down = top_down;
        const std::vector<uint8_t> before(size_t(32) * 24 * size_t(d.bytes), 0);
        const auto want = turned(convert(d, s, straight, tables, before), d.bytes, 32, 24, mirror, !top_down);
        const auto got = turned(convert(d, s, r, tables, before), d.bytes, 32, 24, false, false);
        // Edge-sensing and four-plane must match the turned picture byte for byte. Nearest and
        // window must differ from it in at least one byte, which the random frame provides.
        if (d.method == 2 || d.method == 9) EXPECT_EQ(got, want);
        else EXPECT_NE(got, want);
      }
  }
}

// --- fills ---------------------------------------------------------------------------------

// 24-bit pixels of a placed 2 x 2 or larger buffer, given as samples in the channel of their
// colour (the others 0).
struct Placed24 {
  // The constructor needs width times height samples in row order. The red-first samples {10, 20,
  // 30, 40} of a 2 x 2 buffer become (10, 0, 0), (0, 20, 0), (0, 30, 0) and (0, 0, 40).
  uint32_t width, height;
  std::vector<uint8_t> bytes;
  Placed24(uint32_t width, uint32_t height, bool first_row_blue, bool first_pixel_green,
           const std::vector<uint8_t>& samples)
      : width(width), height(height), bytes(size_t(width) * height * 3, 0) {
    // This source carries no samples; it is there for its rule of which colour lies at (x, y).
    // That colour number is also the byte offset in the pixel: 0 red, 1 green, 2 blue.
    ref::Source s;
    s.width = width;
    s.height = height;
    s.first_row_blue = first_row_blue;
    s.first_pixel_green = first_pixel_green;
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x)
        bytes[(size_t(y) * width + x) * 3 + s.colour(x, y)] = samples[size_t(y) * width + x];
  }
  std::array<uint8_t, 3> at(uint32_t x, uint32_t y) const {
    const uint8_t* p = bytes.data() + (size_t(y) * width + x) * 3;
    return {p[0], p[1], p[2]};
  }
};

TEST(Brevant_Direct_Fills, ExamplesOfTheCopyingFills) {
  using P = std::array<uint8_t, 3>;
  // R G / G B: nearest neighbour builds every pixel from the four samples.
  Placed24 nearest(2, 2, false, false, {10, 20, 30, 40});
  BrcamFillNearest24(nearest.bytes.data(), 2, 2, false, false);
  // Red 10 and blue 40 exist once and go to all four pixels. There are two greens, and each row
  // keeps its own: 20 above, 30 below.
  EXPECT_EQ(nearest.at(0, 0), (P{10, 20, 40}));
  EXPECT_EQ(nearest.at(1, 0), (P{10, 20, 40}));
  EXPECT_EQ(nearest.at(0, 1), (P{10, 30, 40}));
  EXPECT_EQ(nearest.at(1, 1), (P{10, 30, 40}));
  // Replicate: the own sample in all three channels, the fourth byte kept.
  std::vector<uint8_t> quad = {1, 0, 0, 0xEE, 0, 2, 0, 0xEE, 0, 3, 0, 0xEE, 0, 0, 4, 0xEE};
  BrcamFillReplicate32(quad.data(), 2, 2, false, false);
  EXPECT_EQ(quad, (std::vector<uint8_t>{1, 1, 1, 0xEE, 2, 2, 2, 0xEE, 3, 3, 3, 0xEE, 4, 4, 4, 0xEE}));
  // The window: a green pixel off row 0 and column 0 with 255 and 254 above left gets 254;
  // greens in row 0 and column 0 keep theirs; a red (0, 0) averages right and below.
  Placed24 window(4, 4, false, false, {9, 100, 9, 101, 102, 9, 254, 9, 9, 9, 9, 255, 9, 9, 9, 9});
  BrcamFillWindow24(window.bytes.data(), 4, 4, false, false);
  // 255 + 254 = 509, halved downwards to 254. The sum needs more than 8 bits: cut to a byte it
  // would be 253 and give 126. The green above left must also be read as it was placed, because
  // the fill changes that pixel too.
  EXPECT_EQ(window.at(3, 2)[1], 254);
  EXPECT_EQ(window.at(1, 0)[1], 100);
  EXPECT_EQ(window.at(0, 1)[1], 102);
  EXPECT_EQ(window.at(0, 0)[1], (100 + 102) >> 1);
  std::vector<uint16_t> wide(4 * 4 * 3, 0);
  wide[(1 * 4 + 2) * 3 + 1] = 65534;  // green above left of (3, 2)
  wide[(2 * 4 + 3) * 3 + 1] = 65535;
  BrcamFillWindow48(reinterpret_cast<uint8_t*>(wide.data()), 4, 4, false, false);
  // The same at 16 bits: 65534 + 65535 = 131069, halved to 65534, with a sum that does not fit
  // into 16 bits.
  EXPECT_EQ(wide[(2 * 4 + 3) * 3 + 1], 65534);
}

TEST(Brevant_Direct_Fills, ExamplesOfTheAveragingFills) {
  // The green of an interior red pixel (2, 2) of a 6 x 6 buffer from its four green
  // neighbours up, down, left and right.
  struct Case {
    uint8_t up, down, left, right, green;
  };
  // The last case pins the rounding down: the four greens add up to 1018, and a quarter of that is
  // 254.5, which becomes 254.
  for (const Case& c : {Case{100, 0, 50, 50, 50}, {50, 50, 100, 0, 50}, {100, 0, 100, 0, 50}, {255, 254, 255, 254, 254}}) {
    SCOPED_TRACE(testing::Message() << int(c.up) << " " << int(c.down) << " " << int(c.left) << " " << int(c.right));
    // The other samples are 7, a value that none of the cases uses, so a read from the wrong
    // neighbour would shift the result.
    std::vector<uint8_t> samples(36, 7);
    samples[1 * 6 + 2] = c.up;
    samples[3 * 6 + 2] = c.down;
    samples[2 * 6 + 1] = c.left;
    samples[2 * 6 + 3] = c.right;
    Placed24 b(6, 6, false, false, samples);
    BrcamFillEdgeSensing24(b.bytes.data(), 6, 6, false, false);
    EXPECT_EQ(b.at(2, 2)[1], c.green);
  }
  // Diagonals 3, 0, 1, 0 give a blue of 1: one sum of four.
  {
    // The four diagonals add up to 4, and 4 / 4 is 1. Averaging 3 with 0 and 1 with 0 first would
    // give 1 and 0, and then 0, because each step rounds down.
    std::vector<uint8_t> samples(36, 0);
    samples[1 * 6 + 1] = 3;
    samples[3 * 6 + 3] = 1;
    Placed24 b(6, 6, false, false, samples);
    BrcamFillEdgeSensing24(b.bytes.data(), 6, 6, false, false);
    EXPECT_EQ(b.at(2, 2)[2], 1);
  }
  // A red pixel in row 0: green from left and right whatever lies below, blue from the two
  // diagonals below.
  {
    std::vector<uint8_t> samples(36, 0);
    // The 200 lies directly below the tested pixel. It must not count: (10 + 20) / 2 is 15, and
    // (40 + 60) / 2 gives the blue of 50.
    samples[1] = 10, samples[3] = 20, samples[6 + 2] = 200;
    samples[6 + 1] = 40, samples[6 + 3] = 60;
    Placed24 b(6, 6, false, false, samples);
    BrcamFillEdgeSensing24(b.bytes.data(), 6, 6, false, false);
    EXPECT_EQ(b.at(2, 0)[1], 15);
    EXPECT_EQ(b.at(2, 0)[2], 50);
  }
  // Four planes on 2 x 2: every pixel gets all four samples.
  std::vector<uint8_t> quad(16, 0xEE);
  // The temporary vector lives until the end of this statement, long enough for the call that
  // reads it.
  BrcamPlaceQuad8To32(quad.data(), std::vector<uint8_t>{1, 2, 3, 4}.data(), 2, 2, false, false, false, true,
                      false, nullptr);
  // The fourth byte is a real channel here, so none of the 0xEE may survive. Red is 1 and blue is
  // 4; the green of the blue row, 3, goes to the green channel and the green of the red row, 2, to
  // the fourth byte.
  BrcamFillQuadBilinear32(quad.data(), 2, 2, false, false);
  for (int pixel = 0; pixel < 4; ++pixel)
    EXPECT_EQ(std::vector<uint8_t>(quad.begin() + 4 * pixel, quad.begin() + 4 * pixel + 4),
              (std::vector<uint8_t>{1, 3, 4, 2}))
        << pixel;
}

// --- adaptive gradient ---------------------------------------------------------------------

// An 8 x 8 mosaic red first, 8-bit samples, converted to 24 bits top-down.
std::vector<uint8_t> adaptive24(const std::vector<uint8_t>& samples, uint32_t width = 8, uint32_t height = 8) {
  std::vector<uint8_t> out(size_t(width) * height * 3, 0);
  BrcamDirectAdaptive8To24(out.data(), samples.data(), width, height, false, false, false, true, false,
                           nullptr);
  return out;
}
// The width must be that of the picture, since it sets where a row starts; callers with a frame
// that is not 8 wide have to pass it.
uint8_t channel(const std::vector<uint8_t>& picture, uint32_t x, uint32_t y, int c, uint32_t width = 8) {
  return picture[(size_t(y) * width + x) * 3 + size_t(c)];
}

TEST(Brevant_Direct_Adaptive, FlatGreyStaysGreyEverywhere) {
  for (const Driver& d : drivers()) {
    if (d.method != 3) continue;
    for (int kind : d.kinds) {
      SCOPED_TRACE(testing::Message() << d.name << " kind " << kind);
      // The random source is made for its size and layout; its bytes are all replaced below, so
      // the seed has no effect.
      ref::Source s = ref::random_source(8, 6, kind, 0);
      // Every sample 100: 0x6464 in 16 bits, whose high byte is 100 too.
      std::fill(s.bytes.begin(), s.bytes.end(), uint8_t(100));
      const auto out = convert(d, s, Geometry{}, Tone_Tables(0), std::vector<uint8_t>(8 * 6 * size_t(d.bytes), 0));
      for (size_t pixel = 0; pixel < 8 * 6; ++pixel)
        for (int c = 0; c < 3; ++c) {
          // The 6-byte output is put together from its bytes, low byte first. The shift binds
          // tighter than the bitwise or, so just the second byte is shifted.
          const uint32_t v = d.bytes == 6 ? uint32_t(out[pixel * 6 + 2 * size_t(c)]) | out[pixel * 6 + 2 * size_t(c) + 1] << 8
                                          : out[pixel * size_t(d.bytes) + size_t(c)];
          ASSERT_EQ(v, d.bytes == 6 ? 0x6464u : 100u) << pixel << " " << c;
        }
    }
  }
}

TEST(Brevant_Direct_Adaptive, ExamplesOfTheGreenChoiceAndItsArithmetic) {
  // A 4 x 4 frame has no interior: the green of the blue pixel (1, 1) comes from the pair that
  // differs less, here left 10 and right 12 against up 0 and down 40.
  {
    std::vector<uint8_t> s(16, 50);
    // The pair left and right differs by 2, the pair above and below by 40, so the green is (10 +
    // 12) / 2 = 11. The vertical pair would give 20, and all four together 15.
    s[1 * 4 + 0] = 10, s[1 * 4 + 2] = 12, s[0 * 4 + 1] = 0, s[2 * 4 + 1] = 40;
    EXPECT_EQ(channel(adaptive24(s, 4, 4), 1, 1, 1, 4), 11);
  }
  // Interior red (4, 4): left and right greens 10 and 30, above and below 20 and 20, reds two
  // away equal to its own: the vertical green.
  struct Case {
    const char* name;
    uint8_t own, reds, left, right, up, down, green;
  };
  // The correction is a quarter of twice the own red less the two reds. For the upper clamp that
  // is 510 / 4 = 127, and 250 + 127 = 377 becomes 255; for the lower one 5 - 127 = -122 becomes 0.
  // In the last case the division rounds towards zero: a shift of -5 by two bits would give -2,
  // and a green of 98.
  const std::vector<Case> cases = {
      {"direction", 50, 50, 10, 30, 20, 20, 20},
      {"clamped above", 255, 0, 250, 250, 250, 250, 255},  // both estimates 377
      {"clamped below", 0, 255, 5, 5, 5, 5, 0},            // both estimates -122
      {"tie of negative corrections", 10, 13, 100, 100, 100, 100, 99},  // (-5) / 4 is -1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> s(64, 0);
    for (uint32_t y = 0; y < 8; ++y)
      for (uint32_t x = 0; x < 8; ++x) {
        const bool red = x % 2 == 0 && y % 2 == 0, green = (x + y) % 2 == 1;
        // Every green starts with the value of c.up, every red with c.reds and every blue with 0.
        // The own sample and its four neighbours are set after this loop, which would otherwise
        // overwrite them.
        s[y * 8 + x] = red ? c.reds : green ? c.up : 0;
      }
    s[4 * 8 + 4] = c.own;
    s[4 * 8 + 3] = c.left, s[4 * 8 + 5] = c.right, s[3 * 8 + 4] = c.up, s[5 * 8 + 4] = c.down;
    EXPECT_EQ(channel(adaptive24(s), 4, 4, 1), c.green);
  }
  // The same clamp at 16 bits: 65535 at most.
  std::vector<uint8_t> s(8 * 8 * 2, 0);
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x)
      if ((x + y) % 2 == 1) s[(y * 8 + x) * 2] = 0xF0, s[(y * 8 + x) * 2 + 1] = 0xFF;  // 65520
  // The own red is 65535 among reds of 0, so the correction is 131070 / 4 = 32767. Added to the
  // green of 65520 it gives 98287, which has to be limited before it is stored in 16 bits.
  s[(4 * 8 + 4) * 2] = s[(4 * 8 + 4) * 2 + 1] = 0xFF;
  std::vector<uint16_t> out(8 * 8 * 3);
  BrcamDirectAdaptive16To48(reinterpret_cast<uint8_t*>(out.data()), s.data(), 8, 8, false, false, false,
                            true, false, false, nullptr);
  EXPECT_EQ(out[(4 * 8 + 4) * 3 + 1], 65535);
}

TEST(Brevant_Direct_Adaptive, MirroredBottomUpIsAHalfTurnAndKeepsTheFourthByte) {
  // The driver is looked up by its properties and not by its place in the table. The 8-bit kind
  // tells it apart from the packed driver, which also writes 4 bytes. The pointer stays good
  // because the table is static.
  const Driver* d32 = nullptr;
  for (const Driver& d : drivers())
    if (d.method == 3 && d.bytes == 4 && d.kinds == eight) d32 = &d;
  ASSERT_NE(d32, nullptr);
  const Tone_Tables tables(1);
  const ref::Source s = source_for(12, 8, 0, Geometry{}, false, 4);
  const std::vector<uint8_t> before = canvas(12 * 8 * 4, 8);
  Geometry straight, half_turn;
  half_turn.mirror = true;
  half_turn.top_down = false;
  const auto a = convert(*d32, s, straight, tables, before);
  // All four combinations of mirror and row order are run. The fourth byte belongs to the place in
  // the buffer and not to the picture, so it has to stay where it was even when the colours move.
  for (const Geometry& r : {straight, half_turn, Geometry{false, false, true, true, false}, Geometry{false, false, false, false, false}}) {
    const auto b = convert(*d32, s, r, tables, before);
    for (size_t pixel = 0; pixel < 12 * 8; ++pixel) ASSERT_EQ(b[pixel * 4 + 3], before[pixel * 4 + 3]) << pixel;
  }
  const auto b = convert(*d32, s, half_turn, tables, before);
  // The first call turns nothing; it drops the fourth bytes, so that both sides hold three bytes a
  // pixel. Those bytes stay in place while the colours move, so whole pixels would not match.
  EXPECT_EQ(turned(b, 4, 12, 8, false, false), turned(a, 4, 12, 8, true, true));
}

}  // namespace
