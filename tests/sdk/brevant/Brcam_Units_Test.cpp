// Pixel sizes of the driver's and the API's pixel formats, frame sizes, the units of camera
// properties in both directions and the frame stamp.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "sdk/brevant/Brcam_Pipeline.h"

namespace {

TEST(Brevant_Units, BitsPerPixelOfEveryDriverCode) {
  std::vector<uint32_t> bits(256, 0);
  const auto set = [&](uint32_t first, uint32_t last, uint32_t value) {
    for (uint32_t c = first; c <= last; ++c) bits[c] = value;
  };
  set(0, 0, 8);
  set(8, 11, 8);
  set(16, 19, 8);
  set(128, 129, 8);
  set(5, 6, 16);
  set(12, 15, 16);
  set(20, 31, 16);
  set(32, 32, 24);
  set(130, 130, 24);
  set(33, 33, 32);
  set(35, 35, 32);
  set(34, 34, 48);
  set(131, 131, 48);
  for (uint32_t code = 0; code < 256; ++code) {
    EXPECT_EQ(BrcamDevBitsPerPixel(code), bits[code]) << code;
    // Only the low byte counts.
    EXPECT_EQ(BrcamDevBitsPerPixel(code | 0x5A00u), bits[code]) << code;
  }
  EXPECT_EQ(BrcamDevBitsPerPixel(0x0108), 8u);

  const std::pair<uint32_t, uint32_t> bytes[] = {{0, 1}, {1, 2}, {2, 3}, {3, 1}, {5, 1},
                                                 {6, 4}, {7, 6}, {8, 1}, {9, 1}, {255, 1}};
  for (const auto& [format, size] : bytes) EXPECT_EQ(BrcamBytesPerPixel(format), size) << format;
}

TEST(Brevant_Units, FrameBytes) {
  const struct {
    uint32_t code, width, height;
    uint64_t bytes;
  } cases[] = {
      {0, 640, 480, 307200},     {24, 640, 480, 614400},  {0x0108, 4, 4, 16},
      {36, 640, 480, 0},          {128, 640, 480, 4},      {128, 1, 1, 4},
      {128, 0, 480, 0},           {24, 0, 480, 0},         {24, 640, 0, 0},
      {32, 3, 1, 9},              {131, 2, 3, 36},         {33, 1, 1, 4},
      // Larger than 32 bits can count: kept whole.
      {131, 20000, 20000, 2400000000},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BrcamDevFrameBytes(nullptr, c.code, c.width, c.height), c.bytes)
        << c.code << " " << c.width << " x " << c.height;
}

struct Unit_Case {
  uint32_t id;
  int32_t raw;
  float value;
};

TEST(Brevant_Units, RawValuesAsTheApiShowsThem) {
  const Unit_Case cases[] = {
      // Hundredths, signed.
      {0, -250, -2.5f}, {1, 12345, 123.45f}, {2, 4550, 45.5f}, {2, -17999, -179.99f},
      {3, 150, 1.5f}, {5, 1, 0.01f}, {71, 120, 1.2f}, {72, -1, -0.01f}, {74, 250, 2.5f},
      // Thousandths, unsigned.
      {20, 12345, 12.345f}, {50, -1, 4294967.295f}, {56, 0, 0}, {96, 1, 0.001f},
      {97, 5000, 5}, {98, 7, 0.007f}, {100, 1000, 1}, {107, 500000, 500},
      {116, 42, 0.042f}, {178, 50000, 50},
      // 10000 / raw^2, and 10000 for raws of 0 and below.
      {21, 10, 100}, {21, 100, 1}, {21, 3, 100.0f / (0.3f * 0.3f)}, {21, 0, 10000},
      {21, -7, 10000},
      // Q12 gains; outside 4096-8191 with 0.001 added.
      {40, 4096, 1}, {41, 8191, 8191 / 4096.0f}, {42, 2048, 0.501f}, {43, 8192, 2.001f},
      {44, 0, 0.001f}, {51, -4096, -0.999f}, {55, 6144, 1.5f}, {170, 4095, float(4095 / 4096.0 + 0.001)},
      {186, 4096, 1}, {189, 1024, 0.251f}, {190, 12288, 3.001f},
      // Thousandths of a kelvin as degrees Celsius.
      {108, 300000, 27}, {108, 273000, 0}, {108, 0, -273},
      // Everything else as it is.
      {4, -5, -5}, {22, 1234, 1234}, {63, 7, 7}, {117, 7, 7}, {109, 0xC00, 0xC00}, {191, 9, 9},
      {999, -12, -12},
  };
  for (const Unit_Case& c : cases)
    EXPECT_EQ(BrcamPropertyRawToValue(c.id, c.raw), c.value) << c.id << " " << c.raw;
}

TEST(Brevant_Units, ApiValuesAsRawValues) {
  const Unit_Case cases[] = {
      // (int)(100x + 0.5): toward zero, also below zero.
      {2, 4550, 45.5f}, {2, -17999, -180}, {0, -249, -2.5f}, {0, 0, -0.004f}, {3, 150, 1.5f},
      {71, 120, 1.2f}, {74, 250, 2.5f}, {5, 1, 0.01f}, {1, 12346, 123.456f},
      // Low 32 bits of (int64)(1000x + 0.5).
      {20, 12345, 12.345f}, {56, 2, 0.002f}, {96, -2999, -3}, {100, 1000, 1},
      {116, int32_t(0x2A05F200u), 5000000},  // 5e9 & 0xFFFFFFFF
      // 50 and 178: below 0 counts as 0, the top saturates.
      {178, 0, -3}, {178, 1000, 1}, {178, int32_t(0xFFFFFFFFu), 5000000}, {50, 0, -0.5f},
      {50, int32_t(4000000000u), 4000000},
      // (int)(sqrt(100 / x) x 10 + 0.5); 0 and below count as 0.01.
      {21, 10, 100}, {21, 100, 1}, {21, 1000, 0}, {21, 1000, -4}, {21, 32, 10},
      // (int)(4096x + 0.5): the 0.001 of the raw-to-value side is not taken off.
      {40, 4096, 1}, {41, 8191, 8191 / 4096.0f}, {42, 2052, 0.501f}, {44, 0, 0}, {51, -4095, -1}, {190, 12288, 3},
      // (int)((x + 273) x 1000 + 0.5).
      {108, 300000, 27}, {108, 0, -273}, {108, 273000, 0},
      // (int)(x + 0.5).
      {22, 1234, 1234.4f}, {22, 1235, 1234.5f}, {4, -4, -4.7f}, {117, 7, 7}, {999, 7, 7},
  };
  for (const Unit_Case& c : cases)
    EXPECT_EQ(BrcamPropertyValueToRaw(c.id, c.value), c.raw) << c.id << " " << c.value;

  // Round trips where the rounding allows.
  for (const auto& [id, value] : {std::pair{2u, 45.5f}, std::pair{40u, 1.0f}, std::pair{108u, 27.0f},
                                 std::pair{21u, 100.0f}, std::pair{20u, 12.5f}})
    EXPECT_EQ(BrcamPropertyRawToValue(id, BrcamPropertyValueToRaw(id, value)), value) << id;

  // No number gives 0; conversions beyond the raw range saturate.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (uint32_t id : {0u, 2u, 20u, 21u, 40u, 50u, 108u, 178u, 22u})
    EXPECT_EQ(BrcamPropertyValueToRaw(id, nan), 0) << id;
  const struct {
    uint32_t id;
    float value;
    int32_t raw;
  } extremes[] = {
      {2, 1e30f, INT32_MAX},      {2, -1e30f, INT32_MIN},      {40, 1e9f, INT32_MAX},
      {108, -1e30f, INT32_MIN},   {22, 3e9f, INT32_MAX},       {22, -inf, INT32_MIN},
      {21, inf, 0},               {178, inf, int32_t(0xFFFFFFFFu)},
      // The 64-bit conversion saturates, then gives its low 32 bits.
      {20, 1e30f, int32_t(0xFFFFFFFFu)}, {20, -1e30f, 0},
  };
  for (const auto& e : extremes)
    EXPECT_EQ(BrcamPropertyValueToRaw(e.id, e.value), e.raw) << e.id << " " << e.value;

  EXPECT_TRUE(BrcamPropertyIsInverted(21));
  for (uint32_t id : {0u, 20u, 22u, 178u}) EXPECT_FALSE(BrcamPropertyIsInverted(id)) << id;
  for (uint32_t model = 400; model < 470; ++model) {
    const bool expected = model == 424 || model == 426 || model == 427 || model == 454 ||
                          model == 455 || model == 456;
    EXPECT_EQ(BrcamModelSupportsFrameEnhance(model), expected) << model;
  }
}

TEST(Brevant_Units, StampSurvivesARewriteOfEveryPixel) {
  std::vector<uint8_t> frame(400);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i * 37 + 11);
  const std::vector<uint8_t> original = frame;
  BrcamFrameStamp stamp;
  BrcamSaveFrameStamp(frame.data(), &stamp);
  uint16_t word0;
  std::memcpy(&word0, original.data(), 2);
  EXPECT_EQ(stamp.first, word0);
  for (uint32_t i = 0; i < 32; ++i) {
    EXPECT_EQ((stamp.mask[0] >> i) & 1, original[2 * (i + 1)] & 1u) << i;
    EXPECT_EQ((stamp.mask[1] >> i) & 1, original[2 * (i + 33)] & 1u) << i;
  }
  // Every 16-bit pixel rewritten, as a correction would.
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(~frame[i] + 3 * i);
  const std::vector<uint8_t> rewritten = frame;
  BrcamRestoreFrameStamp(frame.data(), stamp);
  for (size_t i = 0; i < frame.size(); ++i) {
    SCOPED_TRACE(i);
    if (i < 2) {
      EXPECT_EQ(frame[i], original[i]);  // word 0 whole
    } else if (i < 130 && i % 2 == 0) {
      // The lowest bit of the low byte of words 1 to 64; the other bits as rewritten.
      EXPECT_EQ(frame[i] & 1, original[i] & 1);
      EXPECT_EQ(frame[i] & 0xFE, rewritten[i] & 0xFE);
    } else {
      EXPECT_EQ(frame[i], rewritten[i]);
    }
  }
  EXPECT_EQ(brcam_frame_stamp_bytes, 130u);
  uint8_t out[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_LT(BrcamConvertFormat8(frame.data(), 8, out), 0);
  EXPECT_EQ(out[0], 1);
}

}  // namespace
