// Software binning of raw frames against a plain reference (every factor, both combinations,
// bytes and words, monochrome and colour mosaics, odd sizes), its named cases, and the binned
// stream of the frame-delivery thread over the simulated camera.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Zelcam_Test_Support.h"
#include "libperiluxprocam/Software_Binning.h"

namespace {

// What every output sample is, computed the slow way: the n x n samples of its group.
template <typename T>
std::vector<T> reference(const std::vector<T>& in, uint32_t w, uint32_t h, unsigned n, bool average,
                         unsigned bits, bool colour) {
  const uint32_t ow = (w / n) & ~1u, oh = (h / n) & ~1u;
  const uint32_t limit = (1u << bits) - 1;
  std::vector<T> out(size_t{ow} * oh);
  for (uint32_t y = 0; y < oh; ++y)
    for (uint32_t x = 0; x < ow; ++x) {
      uint64_t sum = 0;
      for (unsigned j = 0; j < n; ++j)
        for (unsigned i = 0; i < n; ++i) {
          const uint32_t col = colour ? 2 * n * (x / 2) + x % 2 + 2 * i : n * x + i;
          const uint32_t row = colour ? 2 * n * (y / 2) + y % 2 + 2 * j : n * y + j;
          sum += in[size_t{row} * w + col];
        }
      out[size_t{y} * ow + x] =
          static_cast<T>(average ? sum / (n * n) : std::min<uint64_t>(sum, limit));
    }
  return out;
}

template <typename T>
std::vector<T> noise(size_t count, unsigned bits, uint32_t seed) {
  std::vector<T> v(count);
  for (T& s : v) {
    seed = seed * 1664525u + 1013904223u;
    s = static_cast<T>((seed >> 9) & ((1u << bits) - 1));
  }
  return v;
}

// Bins a copy and checks the result against the reference, and that nothing behind it moved.
template <typename T>
void check(uint32_t w, uint32_t h, unsigned n, bool average, unsigned bits, bool colour,
           uint32_t seed) {
  const std::vector<T> in = noise<T>(size_t{w} * h, bits, seed);
  std::vector<T> frame = in;
  zel::BinSamplesInPlace(frame.data(), w, h, static_cast<uint8_t>(n), average ? 1 : 0, bits,
                         colour ? 1 : 0);
  const std::vector<T> want = reference(in, w, h, n, average, bits, colour);
  ASSERT_EQ(std::vector<T>(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(want.size())),
            want);
  for (size_t i = want.size(); i < frame.size(); ++i) ASSERT_EQ(frame[i], in[i]) << i;
}

}  // namespace

TEST(Zelcam_Binning, every_factor_combination_width_and_layout_against_the_reference) {
  const struct { uint32_t w, h; } sizes[] = {{37, 29}, {64, 48}, {33, 70}, {17, 16}};
  uint32_t seed = 1;
  for (unsigned n = 2; n <= 8; ++n) {
    for (const auto& size : sizes) {
      for (bool average : {false, true}) {
        for (bool colour : {false, true}) {
          SCOPED_TRACE("factor " + std::to_string(n) + ", " + std::to_string(size.w) + " x " +
                       std::to_string(size.h) + (average ? ", average" : ", sum") +
                       (colour ? ", colour" : ", monochrome"));
          // Sums that often pass the depth's largest value, and sums that never do.
          check<uint8_t>(size.w, size.h, n, average, 8, colour, ++seed);
          check<uint8_t>(size.w, size.h, n, average, 2, colour, ++seed);
          for (unsigned bits : {10u, 12u, 14u, 16u})
            check<uint16_t>(size.w, size.h, n, average, bits, colour, ++seed);
        }
      }
    }
  }
}

TEST(Zelcam_Binning, named_cases) {
  // 1280 x 960 monochrome bytes summed by 2: 640 x 480 sums of 2 x 2, 255 where beyond.
  {
    std::vector<uint8_t> f(1280 * 960);
    for (size_t i = 0; i < f.size(); ++i) f[i] = static_cast<uint8_t>(i % 6 * 50);
    const std::vector<uint8_t> in = f;
    zel::BinSamplesInPlace(f.data(), 1280, 960, 2, 0, 8, 0);
    for (uint32_t y : {0u, 1u, 479u})
      for (uint32_t x : {0u, 3u, 639u}) {
        const unsigned sum = in[2 * y * 1280 + 2 * x] + in[2 * y * 1280 + 2 * x + 1] +
                             in[(2 * y + 1) * 1280 + 2 * x] + in[(2 * y + 1) * 1280 + 2 * x + 1];
        EXPECT_EQ(f[y * 640 + x], std::min(sum, 255u)) << x << ", " << y;
      }
    EXPECT_EQ(f[0], 255);  // 0 + 50 + 100 + 150
  }
  // 1920 x 1080 colour 12-bit averaged by 3: 640 x 360; output (1, 0) is the mean of columns
  // 1, 3, 5 of rows 0, 2, 4, and the top-left 2 x 2 keeps the colour order.
  {
    std::vector<uint16_t> f(1920 * 1080);
    for (uint32_t y = 0; y < 1080; ++y)
      for (uint32_t x = 0; x < 1920; ++x)
        f[y * 1920 + x] = static_cast<uint16_t>(((x & 1) + 2 * (y & 1)) * 1000 + (x + y) % 9);
    const std::vector<uint16_t> in = f;
    zel::BinSamplesInPlace(f.data(), 1920, 1080, 3, 1, 12, 1);
    EXPECT_EQ(zel::BinnedSize(1920, 3), 640u);
    EXPECT_EQ(zel::BinnedSize(1080, 3), 360u);
    unsigned sum = 0;
    for (uint32_t row : {0u, 2u, 4u})
      for (uint32_t col : {1u, 3u, 5u}) sum += in[row * 1920 + col];
    EXPECT_EQ(f[1], sum / 9);
    for (uint32_t cy = 0; cy < 2; ++cy)
      for (uint32_t cx = 0; cx < 2; ++cx)
        EXPECT_EQ(f[cy * 640 + cx] / 1000, cx + 2 * cy) << cx << ", " << cy;  // same colour
  }
  // Sums clamp at the depth's largest value; averages never do, and truncate.
  {
    std::vector<uint16_t> ten(8 * 8, 1000), sixteen(8 * 8, 40000);
    zel::BinSamplesInPlace(ten.data(), 8, 8, 2, 0, 10, 0);
    zel::BinSamplesInPlace(sixteen.data(), 8, 8, 4, 0, 16, 1);
    EXPECT_EQ(ten[0], 1023);
    EXPECT_EQ(sixteen[0], 65535);
    std::vector<uint16_t> full(8 * 8, 65535);
    zel::BinSamplesInPlace(full.data(), 8, 8, 4, 1, 16, 0);
    EXPECT_EQ(full[0], 65535);
    std::vector<uint8_t> seventeen(6 * 6, 0);
    for (int i : {0, 1, 6, 7, 12}) seventeen[i] = 3;  // the first 3 x 3 group: 17 in all
    seventeen[2] = 2;
    zel::BinSamplesInPlace(seventeen.data(), 6, 6, 3, 1, 8, 0);
    EXPECT_EQ(seventeen[0], 1);
  }
  // A factor outside 2 to 8, or a frame smaller than its group, leaves the buffer.
  for (const uint8_t factor : {0, 1, 9, 0x82}) {
    std::vector<uint8_t> f(64 * 64, 7);
    f[5] = 99;
    const std::vector<uint8_t> before = f;
    zel::BinSamplesInPlace(f.data(), 64, 64, factor, 0, 8, 1);
    EXPECT_EQ(f, before) << int{factor};
  }
  std::vector<uint8_t> narrow(5 * 40, 9);
  zel::BinSamplesInPlace(narrow.data(), 5, 40, 3, 0, 8, 0);  // 5 / 3 = 1, rounded to 0
  EXPECT_EQ(narrow, std::vector<uint8_t>(5 * 40, 9));
  // The binned sizes: the quotient, rounded down to even.
  const struct {
    uint32_t size, factor, binned;
  } sizes[] = {{1920, 5, 384}, {1930, 5, 386},  {1080, 3, 360}, {1920, 7, 274},
               {1914, 6, 318}, {1000, 1, 1000}, {7, 8, 0}};
  for (const auto& s : sizes) EXPECT_EQ(zel::BinnedSize(s.size, s.factor), s.binned) << s.size;
}

namespace {

constexpr uint16_t kModes = 0x1162;  // ZelModel14: 1280 x 960 and 640 x 480, colour
constexpr uint32_t kW = 640, kH = 480;

struct Binned_Frames {
  std::mutex lock;
  std::condition_variable arrived;
  std::vector<uint8_t> first;
  std::vector<ZelcamFrameInfoV2> infos;
};

void on_frame(const void* data, const ZelcamFrameInfoV2* info, int, void* ctx) {
  auto* r = static_cast<Binned_Frames*>(ctx);
  {
    std::scoped_lock l(r->lock);
    if (!data || !info) return;
    if (r->first.empty()) {
      const auto* p = static_cast<const uint8_t*>(data);
      r->first.assign(p, p + size_t{info->width} * info->height);
    }
    r->infos.push_back(*info);
  }
  r->arrived.notify_all();
}

class Zelcam_Binned_Stream : public Zelcam_Camera_Test {
 protected:
  // Streams until `count` frames came; false when they did not within 20 seconds.
  bool stream(Open_Camera& cam, Binned_Frames& rec, size_t count) {
    EXPECT_EQ(Zelcam_StartPushModeV2(cam.h, on_frame, &rec), S_OK);
    std::unique_lock l(rec.lock);
    const bool came = rec.arrived.wait_for(l, kHangGuard,
                                           [&] { return rec.infos.size() >= count; });
    l.unlock();
    EXPECT_EQ(Zelcam_Stop(cam.h), S_OK);
    return came;
  }
};

}  // namespace

TEST_F(Zelcam_Binned_Stream, a_binned_stream_delivers_the_binned_frames) {
  Open_Camera cam = open_camera(kModes, false);
  ASSERT_EQ(Zelcam_put_eSize(cam.h, 1), S_OK);
  cam.sim->frame_bytes = kW * kH + 4;  // the samples and the trailer of this sensor
  cam.sim->streaming = true;
  ASSERT_EQ(Zelcam_put_Option(cam.h, 4, 1), S_OK);  // the raw frames themselves
  for (const int setting : {0x02, 0x82}) {
    SCOPED_TRACE(setting);
    ASSERT_EQ(Zelcam_put_Option(cam.h, 23, setting), S_OK);
    Binned_Frames rec;
    ASSERT_TRUE(stream(cam, rec, 2));
    std::scoped_lock l(rec.lock);
    for (const ZelcamFrameInfoV2& info : rec.infos) {
      EXPECT_EQ(info.width, kW / 2);
      EXPECT_EQ(info.height, kH / 2);
    }
    // The frame's number is not known: it is the one whose binned samples these are.
    bool found = false;
    for (uint32_t n = 0; n < 256 && !found; ++n) {
      std::vector<uint8_t> raw(kW * kH);
      for (uint32_t i = 0; i < raw.size(); ++i) raw[i] = Sim::Sim_Zelcam_Camera::pattern(n, i);
      found = reference(raw, kW, kH, 2, setting & 0x80, 8, true) == rec.first;
    }
    EXPECT_TRUE(found);
  }
  // Processed frames have the binned size too.
  ASSERT_EQ(Zelcam_put_Option(cam.h, 4, 0), S_OK);
  ASSERT_EQ(Zelcam_put_Option(cam.h, 23, 3), S_OK);
  Binned_Frames rec;
  ASSERT_TRUE(stream(cam, rec, 2));
  std::scoped_lock l(rec.lock);
  EXPECT_EQ(rec.infos.front().width, zel::BinnedSize(kW, 3));
  EXPECT_EQ(rec.infos.front().height, zel::BinnedSize(kH, 3));
}
