// Frame enhancement on streamed still frames: a camera with on-host enhancement delivers
// still frames with a brightness step planted between its halves or quadrants, and the
// frames the API hands out are balanced per site channel in their own byte order with the
// frame stamp kept.

#include <cmath>
#include <cstdlib>
#include <vector>

#include "Brevant_Rig.h"

namespace {

constexpr uint32_t side = 512;  // still frames are side x side 16-bit samples
constexpr size_t still_bytes = size_t(side) * side * 2;
constexpr uint16_t counter = 0xA5C3;

struct Layout {
  bool little;
  bool diagonal;
};

// Site channel of a pixel: 0 the diagonal pair, 1 the other site of even rows, 2 of odd rows.
int site_channel(uint32_t r, uint32_t c, bool diagonal) {
  if (((r + c) % 2 == 0) == diagonal) return 0;
  return r % 2 == 0 ? 1 : 2;
}

// Whether the pixel is in the part that reads brighter: the right half (mode 1), the bottom
// half (mode 2) or the top-right quadrant (mode 4).
bool bright_part(uint32_t mode, uint32_t r, uint32_t c) {
  if (mode == 1) return c >= side / 2;
  if (mode == 2) return r >= side / 2;
  return r < side / 2 && c >= side / 2;
}

uint32_t planted(uint32_t mode, uint32_t r, uint32_t c, bool diagonal) {
  static constexpr double gain[3] = {1.08, 1.12, 1.16};
  double level = 100 + 50.0 * (r + c) / (2 * side);
  if (bright_part(mode, r, c)) level *= gain[site_channel(r, c, diagonal)];
  return uint32_t(level * 256) & 0xFFF0;  // 12 significant bits
}

uint32_t sample(const uint8_t* frame, uint64_t i, bool little) {
  return little ? frame[2 * i] | frame[2 * i + 1] << 8 : frame[2 * i] << 8 | frame[2 * i + 1];
}

class Enhance_Stream_Test : public Brevant_Rig {};

TEST_F(Enhance_Stream_Test, StillFramesComeOutBalancedInTheirSiteChannelsAndByteOrder) {
  struct Case {
    uint32_t native;  // the camera's native code
    uint32_t answer;  // the still stream's code as the driver reads it back
    Layout layout;
    uint32_t mode;
  } cases[] = {
      {13, 13, {false, true}, 1}, {13, 21, {false, true}, 2},  {25, 25, {true, true}, 4},
      {25, 25, {true, true}, 1},  {12, 12, {false, false}, 2}, {24, 24, {true, false}, 4},
      {13, 13, {false, true}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.native << " " << c.answer << " mode " << c.mode);
    Sim::Sim_Brevant_Node& node = camera(0);
    node.info[0] = 424;  // a model with on-host enhancement
    node.native_word = c.native | (1u << 27);
    node.enhancement_caps = 0x16;
    node.format_answer[1] = c.answer | (1u << 27);
    node.counters.assign(10000, counter);
    node.crop_width = side;
    node.crop_height = side;
    const Layout layout = c.layout;
    const uint32_t mode = c.mode;
    node.fill = [layout, mode](uint8_t* frame, size_t bytes) {
      if (bytes != still_bytes) return;
      for (uint32_t r = 0; r < side; ++r)
        for (uint32_t col = 0; col < side; ++col) {
          const uint32_t v = planted(mode, r, col, layout.diagonal);
          uint8_t* p = frame + 2 * (size_t(r) * side + col);
          p[0] = uint8_t(layout.little ? v : v >> 8);
          p[1] = uint8_t(layout.little ? v >> 8 : v);
        }
    };
    BrcamDevice* device = open();
    ASSERT_NE(device, nullptr);
    ASSERT_NE(device->processing_flags & 0x800, 0u);
    ASSERT_EQ(BrcamDevSetProperty(device, 177, int32_t(c.mode), 0), 0);
    ASSERT_EQ(BrcamControlVideoStream(device, 1), 1);
    BrcamSnapshotSettings settings;
    settings.still_format.width = side;
    settings.still_format.height = side;
    settings.still_format.pixel_format = 1;
    settings.timeout_ms = 5000;
    ASSERT_EQ(BrcamStillModeOn(device, &settings), 1);
    std::vector<uint8_t> frame(still_bytes);
    ASSERT_EQ(BrcamTakeStill(device, frame.data()), 1);
    EXPECT_EQ(device->still.driver_word, int32_t(c.answer | (1u << 27)));
    ASSERT_EQ(BrcamStillModeOff(device), 1);
    close(device);

    // The stamp: the counter in word 0 and the frame number in bit 0 of bytes 2 to 64.
    EXPECT_EQ(sample(frame.data(), 0, c.layout.little), counter);
    uint32_t number = 0;
    for (uint32_t k = 0; k < 64; ++k) {
      const uint32_t bit = frame[2 + 2 * k] & 1;
      if (k < 32) {
        number |= bit << k;
      } else {
        EXPECT_EQ(bit, 0u) << k;
      }
    }
    EXPECT_NE(number, 0u);

    // Across every centre line that the step (8 to 16 % of the level, 8 levels and more)
    // crossed, samples of one site channel meet within 2.5 levels, where a frame balanced
    // on the wrong diagonal keeps steps of 3.5 levels and more; the bright part itself is
    // as the camera sent it.
    auto level = [&](uint32_t r, uint32_t col) {
      return sample(frame.data(), uint64_t(r) * side + col, c.layout.little) / 256.0;
    };
    double worst = 0;
    const uint32_t h = side / 2;
    for (uint32_t i = 2; i < side; ++i) {
      if (c.mode == 1 || (c.mode == 4 && i < h))  // vertical line, rows i
        worst = std::max(worst, std::abs(level(i, h - 2) - level(i, h)));
      if (c.mode == 2 || (c.mode == 4 && i >= h))  // horizontal line, columns i
        worst = std::max(worst, std::abs(level(h - 2, i) - level(h, i)));
    }
    EXPECT_LE(worst, 2.5);
    uint64_t bright_changed = 0;
    for (uint32_t r = 1; r < side; ++r)
      for (uint32_t col = 0; col < side; ++col)
        if (bright_part(c.mode, r, col))
          bright_changed += sample(frame.data(), uint64_t(r) * side + col, c.layout.little) !=
                            planted(c.mode, r, col, c.layout.diagonal);
    EXPECT_EQ(bright_changed, 0u);
    driver.with_node(0, [](Sim::Sim_Brevant_Node& n) { n.fill = nullptr; });
  }
}

}  // namespace
