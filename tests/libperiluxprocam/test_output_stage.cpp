// The output stage against plain references: narrowing of wide samples, the resize from the
// processed to the delivered size, and the output transform (flips, negative, rotations) on
// 8-bit and 16-bit images of every pixel size, with the row padding and everything beyond the
// image left alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "libperiluxprocam/Image_Pipeline.h"

namespace {

// An image as pixels of `spp` samples, (x, y) in buffer order.
struct Image {
  uint32_t w = 0, h = 0;
  unsigned spp = 1;
  std::vector<uint32_t> v;
  uint32_t& at(uint32_t x, uint32_t y, unsigned c) { return v[(size_t{y} * w + x) * spp + c]; }
  uint32_t at(uint32_t x, uint32_t y, unsigned c) const { return v[(size_t{y} * w + x) * spp + c]; }
  friend bool operator==(const Image&, const Image&) = default;
};

Image pattern(uint32_t w, uint32_t h, unsigned spp, uint32_t max, uint32_t seed) {
  Image m{w, h, spp, std::vector<uint32_t>(size_t{w} * h * spp)};
  for (uint32_t& s : m.v) {
    seed = seed * 1103515245u + 12345u;
    s = (seed >> 8) % (max + 1);
  }
  return m;
}

template <typename T>
size_t pitch(uint32_t w, unsigned spp) {
  const size_t n = size_t{w} * spp;
  return sizeof(T) == 1 ? (n + 3) & ~size_t{3} : (n + 1) & ~size_t{1};
}

constexpr uint32_t kSentinel = 0xEE;

// The image in a buffer with padded rows; padding and a tail of `tail` samples hold the
// sentinel.
template <typename T>
std::vector<T> pack(const Image& m, size_t room, size_t tail = 16) {
  std::vector<T> b(room + tail, static_cast<T>(kSentinel));
  const size_t p = pitch<T>(m.w, m.spp);
  for (uint32_t y = 0; y < m.h; ++y)
    for (uint32_t x = 0; x < m.w; ++x)
      for (unsigned c = 0; c < m.spp; ++c)
        b[y * p + size_t{x} * m.spp + c] = static_cast<T>(m.at(x, y, c));
  return b;
}

template <typename T>
Image unpack(const std::vector<T>& b, uint32_t w, uint32_t h, unsigned spp) {
  Image m{w, h, spp, std::vector<uint32_t>(size_t{w} * h * spp)};
  const size_t p = pitch<T>(w, spp);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (unsigned c = 0; c < spp; ++c) m.at(x, y, c) = b[y * p + size_t{x} * spp + c];
  return m;
}

template <typename T>
bool padding_untouched(const std::vector<T>& b, uint32_t w, uint32_t h, unsigned spp) {
  const size_t p = pitch<T>(w, spp);
  for (uint32_t y = 0; y < h; ++y)
    for (size_t i = size_t{w} * spp; i < p; ++i)
      if (b[y * p + i] != static_cast<T>(kSentinel)) return false;
  return true;
}

// The reference transform: flips, then the negative, then one rotation.
Image reference(Image m, int flips, bool negative, int degrees, uint32_t max) {
  if (flips & 1) {
    Image f = m;
    for (uint32_t y = 0; y < m.h; ++y)
      for (uint32_t x = 0; x < m.w; ++x)
        for (unsigned c = 0; c < m.spp; ++c) f.at(x, y, c) = m.at(m.w - 1 - x, y, c);
    m = f;
  }
  if (flips & 2) {
    Image f = m;
    for (uint32_t y = 0; y < m.h; ++y)
      for (uint32_t x = 0; x < m.w; ++x)
        for (unsigned c = 0; c < m.spp; ++c) f.at(x, y, c) = m.at(x, m.h - 1 - y, c);
    m = f;
  }
  if (negative)
    for (uint32_t& s : m.v) s = max - s;
  if (degrees == 180) {
    Image f = m;
    for (uint32_t y = 0; y < m.h; ++y)
      for (uint32_t x = 0; x < m.w; ++x)
        for (unsigned c = 0; c < m.spp; ++c) f.at(x, y, c) = m.at(m.w - 1 - x, m.h - 1 - y, c);
    m = f;
  } else if (degrees == 90 || degrees == 270) {
    // 90: the pixel at row y, column x goes to row w - 1 - x, column y; 270: to row x,
    // column h - 1 - y.
    Image f{m.h, m.w, m.spp, std::vector<uint32_t>(m.v.size())};
    for (uint32_t y = 0; y < m.h; ++y)
      for (uint32_t x = 0; x < m.w; ++x)
        for (unsigned c = 0; c < m.spp; ++c) {
          if (degrees == 90)
            f.at(y, m.w - 1 - x, c) = m.at(x, y, c);
          else
            f.at(m.h - 1 - y, x, c) = m.at(x, y, c);
        }
    m = f;
  }
  return m;
}

uint32_t rotation_bits(int degrees) {
  return degrees == 90    ? zel::kOptionRotate90
         : degrees == 180 ? zel::kOptionRotate180
         : degrees == 270 ? zel::kOptionRotate270
                          : 0u;
}

template <typename Pipeline>
void set_transform(Pipeline& p, unsigned spp, int flips, bool negative, int degrees) {
  p.bytesPerPixel = static_cast<uint8_t>(spp);
  p.settings.flipBits = flips;
  p.settings.optionFlags = (negative ? zel::kOptionNegative : 0u) | rotation_bits(degrees);
}

}  // namespace

TEST(Zelcam_Output_Stage, narrowing_wide_samples_to_eight_bits) {
  // 3 pixels of 3 samples: input rows of 10 words (9 rounded up to even), output rows of 12
  // bytes (9 rounded up to a multiple of 4).
  const int w = 3, h = 2, channels = 3;
  std::vector<uint16_t> in(10 * h);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint16_t>(i * 200 + 3);
  in[0] = 4095;
  in[1] = 16;
  std::vector<uint8_t> out(12 * h, 0xEE);
  zel::NarrowSamplesTo8(in.data(), out.data(), w, h, channels, 12);
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[1], 1);
  for (int y = 0; y < h; ++y) {
    for (int i = 0; i < 9; ++i)
      EXPECT_EQ(out[y * 12 + i], static_cast<uint8_t>(in[y * 10 + i] >> 4));
    for (int i = 9; i < 12; ++i) EXPECT_EQ(out[y * 12 + i], 0xEE);  // padding left alone
  }
  // Cut to 8 bits: a 16-bit sample over a 10-bit depth keeps its low byte after the shift.
  std::vector<uint16_t> big = {0xFFFF, 0x0400};
  std::vector<uint8_t> small(4, 0);
  zel::NarrowSamplesTo8(big.data(), small.data(), 2, 1, 1, 10);
  EXPECT_EQ(small[0], 0xFF);
  EXPECT_EQ(small[1], 0x00);
  // In place, rows long enough for the vector steps: the same result as apart.
  const int wide_w = 37, rows = 5;
  std::vector<uint16_t> src(pitch<uint16_t>(wide_w, 3) * rows);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint16_t>((i * 977) % 4096);
  std::vector<uint8_t> apart(pitch<uint8_t>(wide_w, 3) * rows);
  zel::NarrowSamplesTo8(src.data(), apart.data(), wide_w, rows, 3, 12);
  std::vector<uint16_t> both = src;
  zel::NarrowSamplesTo8(both.data(), reinterpret_cast<uint8_t*>(both.data()), wide_w, rows, 3, 12);
  const auto* narrowed = reinterpret_cast<const uint8_t*>(both.data());
  for (int y = 0; y < rows; ++y)
    for (size_t i = 0; i < 111; ++i) {
      ASSERT_EQ(apart[y * 112 + i], src[y * 112 + i] >> 4) << y << ", " << i;
      ASSERT_EQ(narrowed[y * 112 + i], apart[y * 112 + i]) << y << ", " << i;
    }
}

namespace {

// The reference resize: shrink and stretch average, every other change takes the nearest.
Image resized(const Image& in, uint32_t W, uint32_t H) {
  Image out{W, H, in.spp, std::vector<uint32_t>(size_t{W} * H * in.spp)};
  const uint32_t w = in.w, h = in.h;
  const bool shrink = W < w && H >= h, stretch = H > h && W <= w;
  if (!(shrink || stretch || (W == w && H == h))) {
    for (uint32_t y = 0; y < H; ++y)
      for (uint32_t x = 0; x < W; ++x)
        for (unsigned c = 0; c < in.spp; ++c)
          out.at(x, y, c) = in.at(uint64_t{x} * w / W, uint64_t{y} * h / H, c);
    return out;
  }
  Image rows{W, h, in.spp, std::vector<uint32_t>(size_t{W} * h * in.spp)};
  const uint32_t kx = W < w ? w / W : 1, first = W < w ? (w % W) / 2 : 0;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < W; ++x)
      for (unsigned c = 0; c < in.spp; ++c) {
        uint64_t sum = 0;
        for (uint32_t j = 0; j < kx; ++j) sum += in.at(first + kx * x + j, y, c);
        rows.at(x, y, c) = static_cast<uint32_t>(sum / kx);
      }
  const uint32_t ky = H / h;
  for (uint32_t i = 0; i < H; ++i) {
    const uint32_t a = std::min(i / ky, h - 1), b = std::min(a + 1, h - 1);
    for (uint32_t x = 0; x < W; ++x)
      for (unsigned c = 0; c < in.spp; ++c)
        out.at(x, i, c) =
            i % ky == 0 ? rows.at(x, a, c) : (rows.at(x, a, c) + rows.at(x, b, c)) >> 1;
  }
  return out;
}

template <typename T>
void check_resize(uint32_t w, uint32_t h, uint32_t W, uint32_t H, unsigned spp) {
  const Image in = pattern(w, h, spp, sizeof(T) == 1 ? 255 : 65535, w * 31 + H);
  // Exactly the processed image: ASan sees any read past it.
  std::vector<T> source = pack<T>(in, pitch<T>(w, spp) * h, 0);
  std::vector<T> out(pitch<T>(W, spp) * H + 16, static_cast<T>(kSentinel));
  zel::ResizeImageRows<T>(W, H, w, h, out.data(), source.data(), spp);
  EXPECT_EQ(unpack(out, W, H, spp), resized(in, W, H));
  EXPECT_TRUE(padding_untouched(out, W, H, spp));
  for (size_t i = pitch<T>(W, spp) * H; i < out.size(); ++i)
    ASSERT_EQ(out[i], static_cast<T>(kSentinel)) << "written beyond the image";
}

}  // namespace

TEST(Zelcam_Output_Stage, resize_to_the_delivered_size) {
  const struct {
    const char* what;
    uint32_t w, h, W, H;
  } cases[] = {
      {"same size: a copy", 9, 4, 9, 4},
      {"narrower: k = 3 from column 0", 10, 3, 3, 3},
      {"narrower: k = 2 from the centred column 1", 11, 2, 5, 2},
      {"narrower and higher", 8, 3, 3, 7},
      {"higher: k = 2, the last rows past the source", 6, 4, 6, 9},
      {"higher: k = 3", 5, 2, 5, 6},
      {"higher, less than twice", 7, 3, 7, 5},
      {"wider: nearest", 4, 3, 9, 3},
      {"narrower and lower: nearest", 9, 6, 4, 3},
      {"lower: nearest", 5, 6, 5, 2},
      {"wider and higher: nearest", 3, 2, 7, 5},
  };
  for (const auto& k : cases) {
    for (unsigned spp : {1u, 3u, 4u}) {
      SCOPED_TRACE(std::string(k.what) + ", " + std::to_string(spp) + " samples");
      check_resize<uint8_t>(k.w, k.h, k.W, k.H, spp);
      check_resize<uint16_t>(k.w, k.h, k.W, k.H, spp);
    }
  }
}

TEST(Zelcam_Output_Stage, transform_against_the_reference) {
  const struct { uint32_t w, h; } sizes[] = {{5, 3}, {6, 4}, {37, 9}, {1, 7}, {64, 33}};
  for (const auto& size : sizes) {
    for (unsigned spp : {1u, 3u, 4u}) {
      for (int flips = 0; flips < 4; ++flips) {
        for (bool negative : {false, true}) {
          for (int degrees : {0, 90, 180, 270}) {
            SCOPED_TRACE(std::to_string(size.w) + " x " + std::to_string(size.h) + ", spp " +
                         std::to_string(spp) + ", flips " + std::to_string(flips) +
                         (negative ? ", negative" : "") + ", " + std::to_string(degrees));
            const bool turned = degrees == 90 || degrees == 270;
            const uint32_t W = turned ? size.h : size.w, H = turned ? size.w : size.h;
            const size_t room = std::max(pitch<uint8_t>(size.w, spp) * size.h,
                                         pitch<uint8_t>(size.h, spp) * size.w);
            // 8 bits.
            {
              zel::ImagePipeline8 p;
              set_transform(p, spp, flips, negative, degrees);
              const Image in = pattern(size.w, size.h, spp, 255, size.w + spp);
              std::vector<uint8_t> b = pack<uint8_t>(in, room);
              p.TransformOutput(b.data(), nullptr, size.w, size.h);
              ASSERT_EQ(unpack(b, W, H, spp), reference(in, flips, negative, degrees, 255));
              if (!turned) {
                EXPECT_TRUE(padding_untouched(b, W, H, spp));
              }
              for (size_t i = room; i < b.size(); ++i) ASSERT_EQ(b[i], kSentinel);
            }
            // 12-bit samples in 16-bit words.
            {
              zel::ImagePipeline16 p;
              p.sampleDepth = 12;
              set_transform(p, spp, flips, negative, degrees);
              const Image in = pattern(size.w, size.h, spp, 4095, size.h + spp);
              const size_t room16 = std::max(pitch<uint16_t>(size.w, spp) * size.h,
                                             pitch<uint16_t>(size.h, spp) * size.w);
              std::vector<uint16_t> b = pack<uint16_t>(in, room16);
              p.TransformOutput(nullptr, b.data(), size.w, size.h);
              ASSERT_EQ(unpack(b, W, H, spp), reference(in, flips, negative, degrees, 4095));
              if (!turned) {
                EXPECT_TRUE(padding_untouched(b, W, H, spp));
              }
              for (size_t i = room16; i < b.size(); ++i) ASSERT_EQ(b[i], kSentinel);
            }
          }
        }
      }
    }
  }
}

TEST(Zelcam_Output_Stage, named_cases_of_the_transform) {
  // A quarter turn of a 640 x 480 RGB24 image: 640 rows of 480 pixels, 1440 bytes each.
  zel::ImagePipeline8 p;
  set_transform(p, 3, 0, false, 90);
  std::vector<uint8_t> rgb(640 * 3 * 480);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i / 3 % 251);
  const std::vector<uint8_t> source = rgb;
  p.TransformOutput(rgb.data(), nullptr, 640, 480);
  for (uint32_t y : {0u, 1u, 479u})
    for (uint32_t x : {0u, 2u, 639u})
      for (unsigned c = 0; c < 3; ++c)
        ASSERT_EQ(rgb[(639 - x) * 1440 + y * 3 + c], source[(y * 640 + x) * 3 + c])
            << x << "," << y;
  EXPECT_GE(p.geometryBuffer.size(), source.size());

  // Negative of 12-bit samples: 0 and 4095 change places.
  zel::ImagePipeline16 wide;
  wide.sampleDepth = 12;
  set_transform(wide, 1, 0, true, 0);
  std::vector<uint16_t> grey = {0, 4095, 1000, 0xEEEE};
  wide.TransformOutput(nullptr, grey.data(), 3, 1);
  EXPECT_EQ(grey, (std::vector<uint16_t>{4095, 0, 3095, 0xEEEE}));

  // Both outputs of the 16-bit twin: each with its own kernels.
  std::vector<uint8_t> eight = {10, 200, 0xEE, 0xEE};
  std::vector<uint16_t> sixteen = {10, 200};
  set_transform(wide, 1, 1, true, 0);
  wide.TransformOutput(eight.data(), sixteen.data(), 2, 1);
  EXPECT_EQ(eight, (std::vector<uint8_t>{55, 245, 0xEE, 0xEE}));
  EXPECT_EQ(sixteen, (std::vector<uint16_t>{3895, 4085}));
  // A null output skips only itself.
  wide.TransformOutput(nullptr, sixteen.data(), 2, 1);
  EXPECT_EQ(sixteen, (std::vector<uint16_t>{10, 200}));
}

TEST(Zelcam_Output_Stage, the_two_negative_kernels_give_equal_images) {
  // Rows with ends the vector steps do not cover; the 16-byte path forced by the switch.
  for (unsigned spp : {1u, 3u, 4u}) {
    for (uint32_t w : {1u, 7u, 37u, 200u}) {
      SCOPED_TRACE(std::to_string(w) + " pixels of " + std::to_string(spp));
      const Image in8 = pattern(w, 5, spp, 255, w);
      const Image in16 = pattern(w, 5, spp, 1023, w + 1);
      std::vector<Image> results8, results16;
      for (bool avx2 : {false, true}) {
        if (avx2 && !zel::CpuHasAvx2()) continue;
        zel::ImagePipeline8 p;
        zel::ImagePipeline16 q;
        q.sampleDepth = 10;
        p.avx2Kernels = q.avx2Kernels = avx2;
        set_transform(p, spp, 0, true, 0);
        set_transform(q, spp, 0, true, 0);
        std::vector<uint8_t> b = pack<uint8_t>(in8, pitch<uint8_t>(w, spp) * 5);
        std::vector<uint16_t> c = pack<uint16_t>(in16, pitch<uint16_t>(w, spp) * 5);
        p.TransformOutput(b.data(), nullptr, w, 5);
        q.TransformOutput(nullptr, c.data(), w, 5);
        EXPECT_TRUE(padding_untouched(b, w, 5, spp));
        EXPECT_TRUE(padding_untouched(c, w, 5, spp));
        results8.push_back(unpack(b, w, 5, spp));
        results16.push_back(unpack(c, w, 5, spp));
      }
      for (const Image& r : results8) EXPECT_EQ(r, reference(in8, 0, true, 0, 255));
      for (const Image& r : results16) EXPECT_EQ(r, reference(in16, 0, true, 0, 1023));
    }
  }
}

TEST(Zelcam_Output_Stage, the_rotation_scratch_grows_to_the_image_turned) {
  // Sized for the pipeline's largest image at first; a larger still makes it grow.
  zel::ImagePipeline8 p;
  p.maxWidth = 8;
  p.maxHeight = 6;
  set_transform(p, 3, 0, false, 270);
  for (const auto& [w, h] : {std::pair{4u, 3u}, std::pair{30u, 17u}, std::pair{9u, 40u}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    const Image in = pattern(w, h, 3, 255, w * h);
    std::vector<uint8_t> b =
        pack<uint8_t>(in, std::max(pitch<uint8_t>(w, 3) * h, pitch<uint8_t>(h, 3) * w));
    p.TransformOutput(b.data(), nullptr, w, h);
    EXPECT_EQ(unpack(b, h, w, 3), reference(in, 0, false, 270, 255));
    EXPECT_GE(p.geometryBuffer.size(), pitch<uint8_t>(w, 3) * h);
  }
}
