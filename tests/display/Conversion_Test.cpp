// The preview's frame conversion on tables of cases: the 16-bit display transforms, the
// software-control tables, the display reduction and the byte order chosen by the output
// format.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "display/Preview_Conversion.h"
#include "engine/Pixel_Lookup_Tables.h"

using namespace Orvix;

namespace {

// The arguments come in the order in which the cases vary them, not in the order of the struct.
// The braces fill Map16_Settings by position: transform, multiplier, k, range_max, range_min.
// Reordering its fields would mix up the values here.
Map16_Settings map(int transform, int range_max = 4000, int range_min = 0, int multiplier = 1,
                   double k = 0.1) {
  return {transform, multiplier, k, range_max, range_min};
}

// Tables with distinct functions in every row and junk above the low byte, so a wrong row,
// a wrong order of the three tables or a use of the high bits shows.
Pixel_Lookup_Tables marked_tables() {
  // A table entry depends on both its row and its column, so a lookup in a neighbouring row gives
  // another low byte.
  Pixel_Lookup_Tables t;
  t.gamma.resize(size_t(Pixel_Lookup_Tables::gamma_rows) * 256);
  t.contrast.resize(size_t(Pixel_Lookup_Tables::shift_rows) * 512);
  t.brightness.resize(size_t(Pixel_Lookup_Tables::shift_rows) * 512);
  // Rows are laid end to end, 256 entries each, and differ by 3 per row. Row 10 at value 100 holds
  // 0x7A00 | 130, of which only the 130 may reach the result.
  for (int r = 0; r < Pixel_Lookup_Tables::gamma_rows; ++r)
    for (int v = 0; v < 256; ++v) t.gamma[size_t(r) * 256 + v] = 0x7A00 | ((v + 3 * r) & 0xFF);
  for (int r = 0; r < Pixel_Lookup_Tables::shift_rows; ++r)
    for (int v = 0; v < 512; ++v) {
      // The slopes differ too: contrast doubles its input and brightness inverts it. Swapping the
      // two steps therefore changes the result.
      t.contrast[size_t(r) * 512 + v] = 0x5100 | ((v * 2 + r) & 0xFF);
      t.brightness[size_t(r) * 512 + v] = 0x3300 | ((255 - v + r) & 0xFF);
    }
  return t;
}

// Works out with plain arithmetic what the marked tables give when gamma, contrast and brightness
// are looked up in that order. For value 100, gain 2, gamma 3, contrast 7, brightness 11: scaled
// is 200, a is 209, b is 425 & 0xFF = 169, and the result is 255 - 169 + 11 = 97.
int expected_lut(int value, float gain, int gamma, int contrast, int brightness) {
  float y = float(value) * gain;
  // The limits are applied to the float, before the conversion, because converting a float outside
  // the range of int is undefined. The fraction is cut off, not rounded: 77 at gain 1.7 becomes
  // 130.
  const int scaled = y > 255 ? 255 : (y < 0 ? 0 : int(y));
  const int a = (scaled + 3 * gamma) & 0xFF;
  const int b = (a * 2 + contrast) & 0xFF;
  return (255 - b + brightness) & 0xFF;
}

}  // namespace

TEST(Map16To8, TransformsOnATableOfCases) {
  const double k = 0.1;
  // Dividing by asinh(1 / k) makes the top of the range land on 255. The dimmest value is then
  // taken off in units of 255: for 1000 of 4000 with 2550 that is 140.1 - 10, so 130 after
  // truncation.
  auto asinh_view = [&](double v, double top, double bottom) {
    return std::asinh(v / top / k) / std::asinh(1 / k) * 255 - bottom / 255;
  };
  // The normalised result of the first curve, 0 to 1, is fed through the same curve again. For
  // 1000 of 4000 the first pass gives about 0.549 and the second about 0.802, which is 204.5; less
  // 510 / 255 = 2 it truncates to 202.
  auto asinh2_view = [&](double v, double top, double bottom) {
    const double g = std::asinh(1 / k);
    return std::asinh(std::asinh(v / top / k) / g / k) / g * 255 - bottom / 255;
  };
  struct Case {
    const char* what;
    unsigned sample;
    Map16_Settings settings;
    int expected;
  };
  // Results are truncated: 1000 / 4000 x 255 is 63.75 and gives 63. The multiplier acts on the
  // sample first, so 250 x 4 gives the same 63. A dimmest value of 2550 would take sample 0 to
  // -10, hence the hold at 0. Coefficient 0 makes the formula infinity over infinity, which must
  // not reach the integer conversion. The largest multiplier gives 65535 x 2^20, about 6.9e10,
  // more than 32 bits hold.
  const Case cases[] = {
      {"LINEAR 1000 of 4000", 1000, map(transform_linear, 4000), 63},
      {"LINEAR ignores the dimmest value", 1000, map(transform_linear, 4000, 3000), 63},
      {"LINEAR at the top", 4000, map(transform_linear, 4000), 255},
      {"LINEAR above the top is held at 255", 9000, map(transform_linear, 4000), 255},
      {"LINEAR with multiplier 4", 250, map(transform_linear, 4000, 0, 4), 63},
      {"LINEAR range 0 counts as 65535", 65535, map(transform_linear, 0), 255},
      {"LINEAR range 0, half way", 32768, map(transform_linear, 0), 127},
      {"Clipping passes small values", 200, map(transform_clipping), 200},
      {"Clipping holds 255", 255, map(transform_clipping), 255},
      {"Clipping holds everything above 255", 40000, map(transform_clipping), 255},
      {"Clipping with multiplier", 100, map(transform_clipping, 4000, 0, 2), 200},
      {"ArcSinH", 1000, map(transform_arcsinh, 4000, 2550), int(asinh_view(1000, 4000, 2550))},
      {"ArcSinH of 0 with a dimmest value is held at 0", 0, map(transform_arcsinh, 4000, 2550), 0},
      {"ArcSinH of the ArcSinH", 1000, map(transform_arcsinh_of_arcsinh, 4000, 510),
       int(asinh2_view(1000, 4000, 510))},
      {"ArcSinH at the top", 4000, map(transform_arcsinh, 4000), 255},
      {"unknown transform", 1000, map(7), 0},
      {"negative transform", 1000, map(-1), 0},
      {"coefficient 0 gives a defined value", 1000, map(transform_arcsinh, 4000, 0, 1, 0.0), 0},
      {"largest multiplier does not overflow", 65535, map(transform_clipping, 4000, 0, 1 << 20),
       255},
  };
  for (const Case& c : cases) EXPECT_EQ(map_16_to_8(c.sample, c.settings), c.expected) << c.what;
}

TEST(DisplayLut, GainThenGammaContrastBrightnessFromTheLowBytes) {
  const Pixel_Lookup_Tables tables = marked_tables();
  struct Case {
    unsigned value;
    Display_Lut_Settings s;
  };
  // Covers both ends of the gain step and high rows of the tables. 200 at gain 2 is held at 255,
  // and 130 at gain -1 is held at 0, which then still passes the tables: 30 after gamma, 60 after
  // contrast, 195 at the end.
  const Case cases[] = {
      {0, {1.0f, 10, 0, 0}},      {100, {1.0f, 10, 0, 0}},   {100, {2.0f, 3, 7, 11}},
      {200, {2.0f, 5, 255, 255}}, {50, {0.5f, 70, 510, 1}},  {255, {1.0f, 0, 511, 511}},
      {130, {-1.0f, 10, 0, 0}},   {77, {1.7f, 42, 300, 99}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(apply_display_lut(c.value, c.s, tables),
              expected_lut(int(c.value), c.s.gain, c.s.gamma, c.s.contrast, c.s.brightness))
        << "value " << c.value << " gain " << c.s.gain;
}

TEST(DisplayLut, RowsBeyondTheTablesAreHeldAtTheLastRow) {
  const Pixel_Lookup_Tables tables = marked_tables();
  // Each of the three settings lies outside its table here, two above and one below. The expected
  // side names the rows they must be held to: gamma 70, contrast 511, brightness 0.
  EXPECT_EQ(apply_display_lut(90, {1.0f, 500, 9000, -4}, tables),
            apply_display_lut(90, {1.0f, 70, 511, 0}, tables));
  // A gain that is not a number passes neither a "greater than 255" nor a "less than 0" test, so
  // it needs its own handling before the integer conversion. The agreed result is that of sample
  // 0.
  EXPECT_EQ(apply_display_lut(90, {NAN, 10, 0, 0}, tables),
            apply_display_lut(0, {1.0f, 10, 0, 0}, tables));
  const Pixel_Lookup_Tables empty;
  // Tables that were never filled have no row to hold on to, so the lookup must give 0 without
  // reading them.
  EXPECT_EQ(apply_display_lut(90, {1.0f, 10, 0, 0}, empty), 0);
}

TEST(DisplayTables, FollowTheirSettingsAndStayIdentityWithoutControls) {
  const Pixel_Lookup_Tables tables = marked_tables();
  Display_Tables cache;
  // A null table is the sign for identity: convert_to_display8 takes the same null pointer below
  // and copies the samples unchanged.
  EXPECT_EQ(cache.table8(nullptr, &tables), nullptr);
  Display_Lut_Settings s{1.0f, 4, 9, 2};
  const uint8_t* t = cache.table8(&s, &tables);
  ASSERT_NE(t, nullptr);
  for (int v = 0; v < 256; ++v) ASSERT_EQ(t[v], expected_lut(v, 1.0f, 4, 9, 2)) << v;
  s.gamma = 5;
  // The same object is passed again with one field changed, so the cache has to compare the
  // contents of the settings, not their address. Entry 10 moves from 204 to 198 when gamma goes
  // from 4 to 5.
  t = cache.table8(&s, &tables);
  EXPECT_EQ(t[10], expected_lut(10, 1.0f, 5, 9, 2)) << "a new setting rebuilds the table";

  // The pointer is fetched again after each change of settings, as a rebuild is only promised on
  // the call that brings the new settings.
  const uint8_t* t16 = cache.table16(map(transform_linear, 4000), nullptr, &tables);
  EXPECT_EQ(t16[1000], 63);
  t16 = cache.table16(map(transform_linear, 2000), nullptr, &tables);
  EXPECT_EQ(t16[1000], 127) << "a new range rebuilds the table";
  // The display transform runs first and its 8-bit result enters the software tables: 1000 of 2000
  // gives 127, then gamma 142, contrast 293 & 0xFF = 37, and 220 at the end.
  t16 = cache.table16(map(transform_linear, 2000), &s, &tables);
  EXPECT_EQ(t16[1000], expected_lut(127, 1.0f, 5, 9, 2)) << "16-bit samples pass the tables too";
}

TEST(ConvertToDisplay, MonoAndColourFramesBecomeOpaquePixelsInSourceOrder) {
  const uint8_t mono[5] = {0, 1, 127, 254, 255};
  // Filled with 0xAB so that a byte the conversion leaves out, the fourth one above all, does not
  // pass by chance.
  std::vector<uint8_t> out(5 * 4, 0xAB);
  ASSERT_TRUE(convert_to_display8(mono, 1, 5, nullptr, out.data()));
  for (int p = 0; p < 5; ++p) {
    EXPECT_EQ(out[p * 4], mono[p]);
    EXPECT_EQ(out[p * 4 + 1], mono[p]);
    EXPECT_EQ(out[p * 4 + 2], mono[p]);
    EXPECT_EQ(out[p * 4 + 3], 255) << "opaque";
  }
  // Counts around the sizes of the wide steps, with their tails; the source ends exactly
  // where its pixels do, so a read past them would show under the address checker.
  for (const size_t count :
       {size_t(1), size_t(7), size_t(17), size_t(18), size_t(19), size_t(37), size_t(100)}) {
    std::vector<uint8_t> source(count * 3);
    // Steps of 11 make neighbouring bytes differ, so swapped components or a pixel shifted by one
    // byte show.
    for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 11 + 1);
    std::vector<uint8_t> display(count * 4, 0);
    ASSERT_TRUE(convert_to_display8(source.data(), 3, count, nullptr, display.data()));
    for (size_t p = 0; p < count; ++p) {
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(display[p * 4 + c], source[p * 3 + c]) << count << ": " << p << "/" << c;
      ASSERT_EQ(display[p * 4 + 3], 255);
    }
  }
  std::vector<uint8_t> rgb(7 * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 11 + 1);
  out.assign(7 * 4, 0);
  uint8_t table[256];
  // An inverting table makes a component that skipped the lookup visible, except where no byte
  // value could hide it: v and 255 - v are never equal.
  for (int v = 0; v < 256; ++v) table[v] = uint8_t(255 - v);
  ASSERT_TRUE(convert_to_display8(rgb.data(), 3, 7, table, out.data()));
  for (int p = 0; p < 7; ++p)
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(out[p * 4 + c], 255 - rgb[p * 3 + c]) << "each component through the table";

  const uint16_t deep[3] = {0, 1000, 60000};
  std::vector<uint8_t> t16(65536);
  // This table keeps the high byte of a sample, so 1000 must become 3 and 60000 must become 234.
  // It has 65536 entries because the whole 16-bit sample is the index.
  for (size_t s = 0; s < t16.size(); ++s) t16[s] = uint8_t(s >> 8);
  ASSERT_TRUE(convert_to_display16(deep, 1, 3, t16.data(), out.data()));
  EXPECT_EQ(out[4], 1000 >> 8);
  EXPECT_EQ(out[8 + 2], 60000 >> 8);
  EXPECT_EQ(out[8 + 3], 255);
  // The same three samples are now read as one colour pixel instead of three mono pixels, so they
  // land in bytes 0 to 2 of a single output pixel.
  ASSERT_TRUE(convert_to_display16(deep, 3, 1, t16.data(), out.data()));
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 1000 >> 8);
  EXPECT_EQ(out[2], 60000 >> 8);

  // Two channels are neither mono nor colour. The refusal has to come before the first write,
  // which the 0x11 filling checks.
  out.assign(8, 0x11);
  EXPECT_FALSE(convert_to_display8(mono, 2, 2, nullptr, out.data())) << "two channels";
  EXPECT_EQ(out[0], 0x11) << "the image is left as it was";
}

TEST(Downscale, HalfOfAFullHdFrameTakesTheEvenRowsAndColumns) {
  constexpr int w = 1920, h = 1080;
  std::vector<uint16_t> mono(size_t(w) * h);
  // The product exceeds 16 bits from row 33 on and wraps. The expected value below goes through
  // the same cast, so both sides wrap alike. Columns stay below the step of 2000, so adjacent rows
  // share no run of values.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) mono[size_t(y) * w + x] = uint16_t(y * 2000 + x);
  std::vector<uint16_t> reduced(size_t(960) * 540, 0);
  downscale_frame16(reduced.data(), mono.data(), w, h, 960, 540, 1);
  for (int i = 0; i < 540; ++i)
    for (int j = 0; j < 960; ++j)
      ASSERT_EQ(reduced[size_t(i) * 960 + j], uint16_t(2 * i * 2000 + 2 * j)) << i << "," << j;

  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
      // One component follows the column, one the row and one both, so a swapped axis or a swapped
      // component gives a mismatch.
      p[0] = uint8_t(x);
      p[1] = uint8_t(y);
      p[2] = uint8_t(x ^ y);
    }
  std::vector<uint8_t> reduced_rgb(size_t(960) * 540 * 3, 0);
  downscale_frame8(reduced_rgb.data(), rgb.data(), w, h, 960, 540, 3);
  for (int i = 0; i < 540; ++i)
    for (int j = 0; j < 960; ++j) {
      const uint8_t* p = &reduced_rgb[(size_t(i) * 960 + j) * 3];
      ASSERT_EQ(p[0], uint8_t(2 * j));
      ASSERT_EQ(p[1], uint8_t(2 * i));
      ASSERT_EQ(p[2], uint8_t((2 * j) ^ (2 * i)));
    }
}

TEST(Downscale, OtherFactorsTakeTheWholeSourceIndex) {
  // 1001 x 7 by 5: 200 x 1; column j comes from j x 1001 / 200, never past the frame.
  std::vector<uint8_t> frame(1001 * 7);
  // A row of 1001 is not a multiple of 251, so the pattern starts each row at another value: row 1
  // begins with 248. Reading the wrong row would show.
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i % 251);
  std::vector<uint8_t> out(200, 0);
  downscale_frame8(out.data(), frame.data(), 1001, 7, 200, 1, 1);
  // The multiplication comes before the division, so the fraction is dropped only once. The last
  // column, 199, comes from 199199 / 200 = 995, inside the 1001 columns.
  for (int j = 0; j < 200; ++j) EXPECT_EQ(out[j], frame[size_t(j) * 1001 / 200]) << j;
  std::vector<uint8_t> untouched(4, 9);
  downscale_frame8(untouched.data(), frame.data(), 1001, 7, 2, 2, 2);
  EXPECT_EQ(untouched, std::vector<uint8_t>(4, 9)) << "two channels copy nothing";
}

TEST(PixelFormat, ByteOrderFollowsTheOutputFormat) {
  struct Case {
    bool colour;
    int output;
    int depth;
    Pixel_Order order;
  };
  // Blue comes first only when all three conditions hold: a colour camera, an output of 0 to 2 and
  // a depth of 8. The last three rows break one condition each while keeping the others.
  const Case cases[] = {
      {true, 0, 8, Pixel_Order::blue_first}, {true, 1, 8, Pixel_Order::blue_first},
      {true, 2, 8, Pixel_Order::blue_first}, {true, 3, 8, Pixel_Order::red_first},
      {true, 4, 8, Pixel_Order::red_first},  {true, 5, 8, Pixel_Order::red_first},
      {true, 6, 8, Pixel_Order::red_first},  {true, 2, 16, Pixel_Order::red_first},
      {false, 0, 8, Pixel_Order::red_first}, {false, 2, 8, Pixel_Order::red_first},
  };
  for (const Case& c : cases) {
    const Pixel_Format_Choice choice = choose_pixel_format(c.colour, c.output, c.depth);
    EXPECT_EQ(choice.order, c.order) << c.colour << " " << c.output << " " << c.depth;
    // The two indices say which component goes into the outer bytes, so they must swap together
    // with the order: 2 and 0 for blue first, 0 and 2 otherwise.
    const bool bgr = c.order == Pixel_Order::blue_first;
    EXPECT_EQ(choice.byte0_index, bgr ? 2 : 0);
    EXPECT_EQ(choice.byte2_index, bgr ? 0 : 2);
  }
}
