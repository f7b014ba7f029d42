// The tone curve of a colour pipeline: its 8-bit table from gamma, contrast and brightness,
// the 16-bit tables in both byte orders, installing and reading the curve, and the tables a
// conversion holds while the curve changes.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "sdk/brevant/Brcam_Pipeline.h"
#include "sdk/brevant/Brcam_Pool.h"

namespace {

constexpr int selector = brcam_tone_selector;

class Tone_Test : public ::testing::Test {
 protected:
  void SetUp() override { BrcamColourPipelineInit(&pipeline); }
  void TearDown() override { BrcamColourPipelineFree(&pipeline); }

  const BrcamToneCurve& record() const { return pipeline.settings.tone_curve->record; }
  // The 16-bit table a conversion of samples in that byte order gets.
  std::shared_ptr<const BrcamToneTable16> table16(bool native) {
    BrcamPipeSettings copy = pipeline.settings;
    EXPECT_TRUE(BrcamPipePrepareToneTable16(&copy, native));
    return copy.tone_table16;
  }

  BrcamWorkerPool pool{[] { return 1L; }};
  BrcamWorkerPoolOverride use{pool};
  BrcamColourPipeline pipeline;
};

// The levels of the parameters, written out from their definition.
uint32_t expected_level(int x, double g, double c, double b, double full) {
  const double p = 1.0 / (g / 100.0), k = std::pow(full, 1.0 - p);
  const double middle = full == 255 ? 128.0 : 32768.0;
  const double shift = full == 255 ? b * 256.0 / 10000.0 : b * 256.0 * 256.0 / 10000.0;
  double t = (shift + x) - middle;
  t = std::trunc(c * t / 100.0) + middle;
  if (t > full) return uint32_t(full);
  if (t < 0.0) return 0;
  return uint32_t(std::trunc(std::pow(t, p) * k));
}

uint32_t swapped(uint32_t x) { return (x & 0xFF) << 8 | x >> 8; }

TEST_F(Tone_Test, EightBitTableFromTheThreeParameters) {
  const struct {
    int32_t gamma, contrast, brightness;
    std::vector<std::pair<int, int>> levels;  // input, level
  } cases[] = {
      {200, 100, 0, {{1, 15}, {64, 127}, {128, 180}, {255, 254}, {0, 0}}},
      {50, 100, 0, {{64, 16}, {128, 64}, {255, 255}}},
      {100, 150, 0, {{42, 0}, {43, 1}, {200, 236}, {128, 128}}},
      {100, 0, 0, {{0, 128}, {77, 128}, {255, 128}}},
      {100, 100, 1000, {{0, 26}, {229, 254}, {230, 255}, {255, 255}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.gamma << " " << c.contrast << " " << c.brightness);
    ASSERT_EQ(BrcamPipeSetToneGamma(&pipeline, c.gamma, selector), 0);
    ASSERT_EQ(BrcamPipeSetToneContrast(&pipeline, c.contrast, selector), 0);
    ASSERT_EQ(BrcamPipeSetToneBrightness(&pipeline, c.brightness, selector), 0);
    for (const auto& [x, level] : c.levels) EXPECT_EQ(record().table[x], level) << x;
  }
  // Linear, and every level of other parameters as defined.
  ASSERT_EQ(BrcamPipeSetToneCurve(&pipeline, nullptr, 0, selector), 0);
  ASSERT_EQ(BrcamPipeSetToneGamma(&pipeline, 100, selector), 0);
  for (int x = 0; x < 256; ++x) ASSERT_EQ(record().table[x], x);
  const int32_t parameters[][3] = {{150, 120, -300}, {35, 80, 2500}, {1000, 300, -9000},
                                   {1, 100, 0}, {100, -100, 0}, {250, 2000000000, 0}};
  for (const auto& [g, c, b] : parameters) {
    BrcamToneCurve curve;
    curve.gamma = g;
    curve.contrast = c;
    curve.brightness = b;
    BrcamToneCurveCompute(&curve);
    for (int x = 0; x < 256; ++x)
      ASSERT_EQ(curve.table[x], expected_level(x, g, c, b, 255)) << g << " " << c << " " << b << " " << x;
  }
}

TEST_F(Tone_Test, SixteenBitTablesInBothByteOrders) {
  ASSERT_EQ(BrcamPipeSetToneGamma(&pipeline, 100, selector), 0);
  auto native = table16(true);
  ASSERT_NE(native, nullptr);
  for (uint32_t x = 0; x < 65536; ++x) ASSERT_EQ(native->entries[x], x);

  ASSERT_EQ(BrcamPipeSetToneGamma(&pipeline, 200, selector), 0);
  native = table16(true);
  EXPECT_EQ(native->entries[256], 4095);
  EXPECT_EQ(native->entries[65535], 65535);
  const auto swapped_table = table16(false);
  for (uint32_t x = 0; x < 65536; ++x)
    ASSERT_EQ(swapped_table->entries[swapped(x)], native->entries[x]) << x;
  EXPECT_EQ(swapped_table->entries[0x0201], native->entries[0x0102]);

  // Every entry of other parameters as defined, in both orders.
  const int32_t parameters[][3] = {{150, 120, -300}, {35, 80, 2500}, {100, 0, 0}};
  for (const auto& [g, c, b] : parameters) {
    BrcamToneCurve curve;
    curve.gamma = g;
    curve.contrast = c;
    curve.brightness = b;
    std::vector<uint16_t> in_order(65536), turned(65536);
    BrcamToneTable16Build(in_order.data(), curve, 268, true);
    BrcamToneTable16Build(turned.data(), curve, 268, false);
    for (uint32_t x = 0; x < 65536; ++x) {
      ASSERT_EQ(in_order[x], expected_level(int(x), g, c, b, 65535)) << g << " " << x;
      ASSERT_EQ(turned[swapped(x)], in_order[x]) << g << " " << x;
    }
  }
  // A gamma so small that its scale underflows still gives the curve's levels.
  BrcamToneCurve steep;
  steep.gamma = 1;
  std::vector<uint16_t> levels(65536);
  BrcamToneTable16Build(levels.data(), steep, 268, true);
  EXPECT_EQ(levels[0], 0);
  EXPECT_EQ(levels[65535], 65535);
  for (uint32_t x = 1; x < 65536; ++x) ASSERT_LE(levels[x - 1], levels[x]) << x;
  EXPECT_EQ(levels[60000], uint16_t(65535 * std::pow(60000 / 65535.0, 100)));
}

TEST_F(Tone_Test, TableOnlyCurvesAreSpreadOverSixteenBits) {
  uint8_t identity[256];
  for (int i = 0; i < 256; ++i) identity[i] = uint8_t(i);
  ASSERT_EQ(BrcamPipeSetToneCurve(&pipeline, identity, 256, selector), 0);
  auto native = table16(true);
  for (uint32_t x = 0; x < 65536; ++x) ASSERT_EQ(native->entries[x], x);
  const auto turned = table16(false);
  for (uint32_t x = 0; x < 65536; ++x) ASSERT_EQ(turned->entries[swapped(x)], x);

  // The gamma-200 table, installed as a table only.
  BrcamToneCurve gamma;
  gamma.gamma = 200;
  BrcamToneCurveCompute(&gamma);
  ASSERT_EQ(BrcamPipeSetToneCurve(&pipeline, gamma.table, 256, selector), 0);
  native = table16(true);
  EXPECT_EQ(native->entries[256], 3840);
  EXPECT_EQ(native->entries[65535], 65024);

  // Any table, by the spreading rule; the end extrapolated, or 256 or 0 when that leaves
  // the range.
  std::mt19937 random(78);
  for (int round = 0; round < 4; ++round) {
    BrcamToneCurve curve;
    for (auto& level : curve.table) level = uint8_t(random());
    if (round == 2) curve.table[254] = 10, curve.table[255] = 250;  // 490: past the top
    if (round == 3) curve.table[254] = 250, curve.table[255] = 10;  // -230: below 0
    std::vector<uint16_t> out(65536);
    BrcamToneTable16Build(out.data(), curve, 256, true);
    for (uint32_t i = 0; i < 256; ++i) {
      int32_t a = curve.table[i], n;
      if (i < 255) {
        n = curve.table[i + 1];
      } else {
        n = 2 * a - curve.table[254];
        if (n < 0 || n > 256) n = curve.table[254] < a ? 256 : 0;
      }
      for (uint32_t j = 0; j < 256; ++j)
        ASSERT_EQ(out[i * 256 + j], (256 - int32_t(j)) * a + int32_t(j) * n) << i << " " << j;
    }
  }
}

TEST_F(Tone_Test, InstallingAndReadingTheCurve) {
  uint8_t bytes[300] = {};
  for (int i = 0; i < 256; ++i) bytes[i] = uint8_t(255 - i);
  const int32_t words[3] = {180, 90, 500};
  std::memcpy(bytes + 256, words, sizeof words);

  // Selector, then length.
  EXPECT_EQ(BrcamPipeSetToneCurve(&pipeline, bytes, 268, 14), -38);
  EXPECT_EQ(BrcamPipeSetToneGamma(&pipeline, 100, 0), -38);
  EXPECT_EQ(BrcamPipeSetToneContrast(&pipeline, 100, 16), -38);
  EXPECT_EQ(BrcamPipeSetToneBrightness(&pipeline, 0, -15), -38);
  for (uint32_t length : {1u, 100u, 255u, 257u, 260u, 267u})
    EXPECT_EQ(BrcamPipeSetToneCurve(&pipeline, bytes, length, selector), -22) << length;
  EXPECT_EQ(BrcamPipeSetToneCurve(&pipeline, nullptr, 256, selector), -22);
  EXPECT_EQ(pipeline.settings.tone_curve, nullptr);

  uint32_t length = 0;
  EXPECT_EQ(BrcamPipeGetToneCurve(&pipeline, nullptr, &length), 75);
  EXPECT_EQ(length, 0u);
  // A longer curve is taken as its 268 bytes.
  ASSERT_EQ(BrcamPipeSetToneCurve(&pipeline, bytes, 300, selector), 0);
  EXPECT_EQ(pipeline.settings.tone_curve_len, 268u);
  EXPECT_EQ(BrcamPipeGetToneCurve(&pipeline, nullptr, &length), 75);
  EXPECT_EQ(length, 268u);
  uint8_t out[300];
  std::memset(out, 0xAB, sizeof out);
  length = 300;
  ASSERT_EQ(BrcamPipeGetToneCurve(&pipeline, out, &length), 0);
  EXPECT_EQ(length, 268u);
  EXPECT_EQ(std::memcmp(out, bytes, 268), 0);
  EXPECT_EQ(out[268], 0xAB);
  length = 10;
  std::memset(out, 0, sizeof out);
  ASSERT_EQ(BrcamPipeGetToneCurve(&pipeline, out, &length), 0);
  EXPECT_EQ(length, 268u);
  EXPECT_EQ(out[9], bytes[9]);
  EXPECT_EQ(out[10], 0);
  EXPECT_EQ(BrcamPipeGetToneCurve(&pipeline, nullptr, &length), -22);
  EXPECT_EQ(BrcamPipeGetToneCurve(&pipeline, out, nullptr), -22);
  int32_t value = 0;
  EXPECT_EQ(BrcamPipeGetToneGamma(&pipeline, &value), 0);
  EXPECT_EQ(value, 180);
  EXPECT_EQ(BrcamPipeGetToneContrast(&pipeline, &value), 0);
  EXPECT_EQ(value, 90);
  EXPECT_EQ(BrcamPipeGetToneBrightness(&pipeline, &value), 0);
  EXPECT_EQ(value, 500);
  EXPECT_EQ(BrcamPipeGetToneGamma(&pipeline, nullptr), -22);
  EXPECT_EQ(BrcamPipeGetToneContrast(&pipeline, nullptr), -22);
  EXPECT_EQ(BrcamPipeGetToneBrightness(&pipeline, nullptr), -22);
  // An installed table is kept as given, not recomputed from its parameters.
  EXPECT_EQ(record().table[0], 255);

  // A curve without a positive gamma is refused and the installed one stays.
  const auto before = pipeline.settings.tone_curve;
  int32_t zero_gamma[3] = {0, 100, 0};
  std::memcpy(bytes + 256, zero_gamma, sizeof zero_gamma);
  EXPECT_EQ(BrcamPipeSetToneCurve(&pipeline, bytes, 268, selector), -22);
  EXPECT_EQ(BrcamPipeSetToneGamma(&pipeline, 0, selector), -22);
  EXPECT_EQ(BrcamPipeSetToneGamma(&pipeline, -40, selector), -22);
  EXPECT_EQ(pipeline.settings.tone_curve, before);
  EXPECT_EQ(pipeline.settings.tone_curve_len, 268u);
  // ... but a table only carries no gamma.
  ASSERT_EQ(BrcamPipeSetToneCurve(&pipeline, bytes, 256, selector), 0);
  EXPECT_EQ(pipeline.settings.tone_curve_len, 256u);
  length = 300;
  ASSERT_EQ(BrcamPipeGetToneCurve(&pipeline, out, &length), 0);
  EXPECT_EQ(length, 256u);
  // Without the parameters the getters answer the defaults.
  EXPECT_EQ(BrcamPipeGetToneGamma(&pipeline, &value), 0);
  EXPECT_EQ(value, 100);
  EXPECT_EQ(BrcamPipeGetToneBrightness(&pipeline, &value), 0);
  EXPECT_EQ(value, 0);

  // A parameter set on a table-only curve resets the other two and recomputes the table.
  ASSERT_EQ(BrcamPipeSetToneContrast(&pipeline, 120, selector), 0);
  EXPECT_EQ(pipeline.settings.tone_curve_len, 268u);
  EXPECT_EQ(record().gamma, 100);
  EXPECT_EQ(record().contrast, 120);
  EXPECT_EQ(record().brightness, 0);
  for (int x = 0; x < 256; ++x) ASSERT_EQ(record().table[x], expected_level(x, 100, 120, 0, 255));
  // On a whole curve the others stay.
  ASSERT_EQ(BrcamPipeSetToneBrightness(&pipeline, -700, selector), 0);
  EXPECT_EQ(record().contrast, 120);
  ASSERT_EQ(BrcamPipeSetToneGamma(&pipeline, 220, selector), 0);
  EXPECT_EQ(record().brightness, -700);

  // Off: the length is 0 and the getters answer the defaults again; a parameter set then
  // starts from the defaults.
  ASSERT_EQ(BrcamPipeSetToneCurve(&pipeline, nullptr, 0, selector), 0);
  EXPECT_EQ(pipeline.settings.tone_curve_len, 0u);
  EXPECT_EQ(BrcamPipeGetToneGamma(&pipeline, &value), 0);
  EXPECT_EQ(value, 100);
  EXPECT_EQ(BrcamPipeGetToneCurve(&pipeline, nullptr, &(length = 0)), 75);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(table16(true), nullptr);
  ASSERT_EQ(BrcamPipeSetToneBrightness(&pipeline, 1000, selector), 0);
  EXPECT_EQ(record().gamma, 100);
  EXPECT_EQ(record().contrast, 100);
  EXPECT_EQ(record().table[0], 26);

  // Freeing the pipeline lets the curve and its tables go.
  BrcamColourPipelineFree(&pipeline);
  EXPECT_EQ(pipeline.settings.tone_curve, nullptr);
  EXPECT_EQ(pipeline.settings.tone_curve_len, 0u);
  BrcamColourPipelineInit(&pipeline);
}

TEST_F(Tone_Test, ConversionsKeepTheTableTheyStartedWith) {
  ASSERT_EQ(BrcamPipeSetToneGamma(&pipeline, 150, selector), 0);
  // A camera pipeline's own source is 8-bit: nothing is made until a conversion asks.
  EXPECT_EQ(pipeline.settings.tone_table16, nullptr);

  BrcamPipeSettings running = pipeline.settings;
  ASSERT_TRUE(BrcamPipePrepareToneTable16(&running, true));
  const auto held = running.tone_table16;
  ASSERT_NE(held, nullptr);
  const std::vector<uint16_t> values(held->entries, held->entries + 65536);
  // An unchanged curve gives the same table to the next frame, per byte order.
  EXPECT_EQ(table16(true), held);
  const auto turned = table16(false);
  EXPECT_NE(turned, held);
  EXPECT_EQ(table16(false), turned);

  // The curve changes while the first conversion still runs.
  ASSERT_EQ(BrcamPipeSetToneGamma(&pipeline, 60, selector), 0);
  EXPECT_EQ(running.tone_table16, held);
  EXPECT_TRUE(std::equal(values.begin(), values.end(), held->entries));
  const auto next = table16(true);
  ASSERT_NE(next, held);
  EXPECT_EQ(next->entries[30000], expected_level(30000, 60, 100, 0, 65535));
  EXPECT_NE(next->entries[30000], held->entries[30000]);
  // Switched off, a conversion gets no table, and the one it held goes.
  BrcamPipeSetToneCurve(&pipeline, nullptr, 0, selector);
  BrcamPipeSettings off = pipeline.settings;
  off.tone_table16 = held;
  ASSERT_TRUE(BrcamPipePrepareToneTable16(&off, true));
  EXPECT_EQ(off.tone_table16, nullptr);

  // A pipeline whose own source has 16-bit samples makes its table with the change.
  for (const auto& [kind, native] :
       {std::pair{BrcamSample16LittleEndian, true}, std::pair{BrcamSample16BigEndian, false}}) {
    pipeline.source.sample_kind = kind;
    ASSERT_EQ(BrcamPipeSetToneContrast(&pipeline, 130, selector), 0);
    const auto own = pipeline.settings.tone_table16;
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own, table16(native));  // the conversion shares it
    const uint32_t x = 40000;
    EXPECT_EQ(own->entries[native ? x : swapped(x)], expected_level(int(x), 100, 130, 0, 65535));
    EXPECT_TRUE(BrcamPipeRefreshToneTable16(&pipeline, native));
    EXPECT_EQ(pipeline.settings.tone_table16, own);
  }
  BrcamPipeSetToneCurve(&pipeline, nullptr, 0, selector);
  EXPECT_TRUE(BrcamPipeRefreshToneTable16(&pipeline, true));
  EXPECT_EQ(pipeline.settings.tone_table16, nullptr);
}

TEST_F(Tone_Test, TablesInUseAreNeverWrittenWhileTheCurveChanges) {
  // Conversions on two threads, in both byte orders, each taking a copy of the settings
  // (under the caller's lock, as calls of one camera are serialised) and then reading its
  // table unlocked, while a third thread keeps changing the curve.
  pipeline.source.sample_kind = BrcamSample16LittleEndian;
  ASSERT_EQ(BrcamPipeSetToneGamma(&pipeline, 100, selector), 0);
  std::mutex calls;
  const auto convert = [&](bool native) {
    for (int frame = 0; frame < 40; ++frame) {
      BrcamPipeSettings copy;
      {
        std::scoped_lock lock(calls);
        copy = pipeline.settings;
      }
      ASSERT_TRUE(BrcamPipePrepareToneTable16(&copy, native));
      const int32_t gamma = copy.tone_curve->record.gamma;
      for (uint32_t x = 0; x < 65536; x += 4099) {
        const uint32_t entry = native ? x : swapped(x);
        ASSERT_EQ(copy.tone_table16->entries[entry], expected_level(int(x), gamma, 100, 0, 65535));
      }
    }
  };
  std::thread little(convert, true), big(convert, false);
  for (int change = 0; change < 40; ++change) {
    std::scoped_lock lock(calls);
    ASSERT_EQ(BrcamPipeSetToneGamma(&pipeline, 60 + 5 * change, selector), 0);
  }
  little.join();
  big.join();
}

TEST_F(Tone_Test, ConversionsOnTwoThreadsEachUseOneCurveWhileAThirdChangesIt) {
  // Grey pictures of an 8-bit and a 16-bit frame, each converted on a thread of its own over
  // and over while a third thread keeps switching the gamma between two values: every
  // picture is the one of either curve, and no curve a conversion still reads is freed.
  constexpr uint32_t w = 64, h = 8;
  std::vector<uint8_t> narrow(size_t(w) * h), wide(size_t(w) * h * 2);
  std::mt19937 rng(7);
  for (auto& byte : narrow) byte = uint8_t(rng());
  for (auto& byte : wide) byte = uint8_t(rng());
  BrcamImageFormat narrow_format;
  narrow_format.width = w;
  narrow_format.height = h;
  narrow_format.pixel_format = 0;
  narrow_format.flags = 1;  // monochrome
  BrcamImageFormat wide_format = narrow_format;
  wide_format.pixel_format = 1;
  wide_format.flags = 1 | 2;  // monochrome, least significant byte first
  const auto picture = [&](const std::vector<uint8_t>& frame, const BrcamImageFormat& format) {
    std::vector<uint8_t> grey(size_t(w) * h, 0);
    EXPECT_EQ(BrcamPipeConvertFrame(&pipeline, grey.data(), frame.data(), 8, &format, nullptr), 0);
    return grey;
  };
  constexpr int32_t gammas[2] = {50, 220};
  std::vector<uint8_t> narrow_expected[2], wide_expected[2];
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(BrcamPipeSetToneGamma(&pipeline, gammas[i], selector), 0);
    narrow_expected[i] = picture(narrow, narrow_format);
    wide_expected[i] = picture(wide, wide_format);
  }
  ASSERT_NE(narrow_expected[0], narrow_expected[1]);
  ASSERT_NE(wide_expected[0], wide_expected[1]);

  std::atomic<int> finished{0};
  const auto convert = [&](const std::vector<uint8_t>* frame, const BrcamImageFormat* format,
                           const std::vector<uint8_t>* expected) {
    for (int n = 0; n < 60; ++n) {
      const std::vector<uint8_t> grey = picture(*frame, *format);
      EXPECT_TRUE(grey == expected[0] || grey == expected[1]) << "conversion " << n;
    }
    finished += 1;
  };
  std::thread eight(convert, &narrow, &narrow_format, narrow_expected);
  std::thread sixteen(convert, &wide, &wide_format, wide_expected);
  for (int change = 0; finished < 2; ++change)
    EXPECT_EQ(BrcamPipeSetToneGamma(&pipeline, gammas[change % 2], selector), 0);
  eight.join();
  sixteen.join();
}

}  // namespace
