// Saturation thresholds and markers, the reticle of each type as segments and circles on
// both surfaces, and where the message goes.

#include <gtest/gtest.h>

#include <vector>

#include "display/Preview_Overlays.h"

using namespace Orvix;

// Each row's expected value is a full-scale level less the sensitivity, for example 255 - 5 = 250
// at 8 bits. The two 16-bit rows of kind 3 and kind 4 start from 65535 whatever their mapping and
// ADC bits say.
TEST(SaturationThreshold, PerBitDepthCameraAndMapping) {
  struct Case {
    const char* what;
    int depth, sensitivity, kind, mapping, adc, expected;
  };
  // With a 12-bit ADC the upper mapping shifts full scale by four bits, 4095 * 16 = 65520, while
  // the lower mapping keeps 4095. The last row shows a cap: a 16-bit ADC in the lower bits starts
  // from the 14-bit limit, so 16383 - 3 = 16380.
  const Case cases[] = {
      {"8-bit", 8, 0, 0, 1, 12, 255},
      {"8-bit, sensitivity 5", 8, 5, 0, 1, 12, 250},
      {"16-bit Morane", 16, 0, 3, 1, 12, 65535},
      {"16-bit DSLR", 16, 10, 4, 0, 14, 65525},
      {"12-bit ADC mapped to the upper bits", 16, 0, 0, 1, 12, 65520},
      {"12-bit ADC mapped to the lower bits", 16, 0, 0, 0, 12, 4095},
      {"14-bit ADC mapped to the lower bits", 16, 0, 0, 0, 14, 16383},
      {"16-bit ADC mapped to the lower bits", 16, 3, 0, 0, 16, 16380},
  };
  for (const Case& c : cases)
    EXPECT_EQ(saturation_threshold(c.depth, c.sensitivity, c.kind, c.mapping, c.adc), c.expected)
        << c.what;
}

TEST(SaturationMarkers, MarkEveryPixelWithASampleAtTheThreshold) {
  const std::array<uint8_t, 4> mark{10, 20, 30, 255};
  // Sensitivity 5 gives 255 - 5 = 250, and the samples sit on both sides of it: 249 stays clear
  // and 250 is marked, so the comparison includes the threshold itself.
  const int threshold = saturation_threshold(8, 5, 0, 0, 12);
  const uint8_t mono[4] = {249, 250, 255, 0};
  // Filled with 0xEE so that an unmarked pixel the function merely skipped would show up as not
  // cleared.
  std::vector<uint8_t> markers(4 * 4, 0xEE);
  mark_saturation8(markers.data(), mono, 4, 1, threshold, mark);
  EXPECT_EQ(std::vector<uint8_t>(markers.begin(), markers.begin() + 4), std::vector<uint8_t>(4, 0))
      << "249 is not marked, and unmarked pixels are cleared";
  EXPECT_EQ(markers[4], 10);
  EXPECT_EQ(markers[7], 255);
  EXPECT_EQ(markers[8 + 1], 20);
  EXPECT_EQ(markers[12 + 3], 0);

  // Only the blue component of the second pixel reaches the threshold.
  const uint16_t rgb[6] = {100, 100, 100, 0, 0, 4095};
  std::vector<uint8_t> colour_markers(2 * 4, 0);
  // The threshold is 4095 here, and one sample reaching it is enough to mark the whole pixel.
  mark_saturation16(colour_markers.data(), rgb, 2, 3, saturation_threshold(16, 0, 0, 0, 12), mark);
  EXPECT_EQ(colour_markers[3], 0);
  EXPECT_EQ(colour_markers[4 + 3], 255);

  // A threshold of 0 would mark any sample at all, so zeros in both calls below can only come from
  // rejecting the missing source and the channel count of 2.
  std::vector<uint8_t> cleared(8, 0xEE);
  mark_saturation8(cleared.data(), nullptr, 2, 1, 0, mark);
  EXPECT_EQ(cleared, std::vector<uint8_t>(8, 0)) << "no source: nothing marked";
  mark_saturation8(cleared.data(), mono, 2, 2, 0, mark);
  EXPECT_EQ(cleared, std::vector<uint8_t>(8, 0)) << "two channels: nothing marked";
}

namespace {

// Copies the shape's segments into a vector, so a comparison checks their number, their order and
// their exact coordinates.
std::vector<Segment> segments(const Reticle_Shape& s) {
  return {s.segments().begin(), s.segments().end()};
}
std::vector<Circle> circles(const Reticle_Shape& s) {
  return {s.circles().begin(), s.circles().end()};
}
Segment seg(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y1}}; }
Circle circ(float x, float y, float r) { return {{x, y}, r}; }

}  // namespace

TEST(Reticle, SdlShapesOfTheFiveTypes) {
  // 640 x 480: centre (320, 240), gap 12.
  const Reticle_Shape concentric = reticle_sdl(0, 640, 480);
  EXPECT_EQ(circles(concentric),
            (std::vector<Circle>{circ(320, 240, 128), circ(320, 240, 64), circ(320, 240, 12)}));
  EXPECT_EQ(segments(concentric),
            (std::vector<Segment>{seg(320, 228, 320, -80), seg(320, 252, 320, 560),
                                  seg(332, 240, 640, 240), seg(0, 240, 308, 240)}));
  EXPECT_EQ(segments(reticle_sdl(1, 640, 480)),
            (std::vector<Segment>{seg(0, 0, 640, 480), seg(640, 0, 0, 480)}));
  // The thirds are rounded to whole pixels: 640 / 3 = 213.3 becomes 213 and 1280 / 3 = 426.7
  // becomes 427.
  const std::vector<Segment> thirds{seg(213, 0, 213, 480), seg(427, 0, 427, 480),
                                    seg(0, 160, 640, 160), seg(0, 320, 640, 320)};
  EXPECT_EQ(segments(reticle_sdl(2, 640, 480)), thirds);
  EXPECT_EQ(segments(reticle_sdl(7, 640, 480)), thirds) << "types above 4 draw the thirds";
  const std::vector<Segment> border{seg(0, 0, 0, 480), seg(639, 0, 639, 480), seg(0, 0, 639, 0),
                                    seg(0, 479, 639, 479)};
  const Reticle_Shape edge = reticle_sdl(3, 640, 480);
  EXPECT_EQ(circles(edge), (std::vector<Circle>{circ(320, 240, 12)}));
  std::vector<Segment> edge_expected = border;
  // The short arms start at the gap and end 30 from the centre, for example from 240 - 12 = 228 to
  // 240 - 30 = 210, and they follow the border in the list.
  edge_expected.insert(edge_expected.end(), {seg(320, 228, 320, 210), seg(320, 252, 320, 270),
                                             seg(332, 240, 350, 240), seg(290, 240, 308, 240)});
  EXPECT_EQ(segments(edge), edge_expected);
  EXPECT_EQ(segments(reticle_sdl(4, 640, 480)), border);
  EXPECT_TRUE(circles(reticle_sdl(4, 640, 480)).empty());
  // A negative type draws no segments, unlike a type above 4, which falls back to the thirds.
  EXPECT_TRUE(segments(reticle_sdl(-1, 640, 480)).empty());
}

TEST(Reticle, OpenGlShapesDifferWhereTheirGeometryDoes) {
  // The frame is not 4:3 and its sizes divide evenly, so w / 5 = 120 and w / 12 = 50 are exact and
  // a mix-up of width and height would show.
  const float w = 600, h = 300, cx = 300, cy = 150, r = 12;
  const Reticle_Shape concentric = reticle_gl(0, 600, 300);
  EXPECT_EQ(circles(concentric),
            (std::vector<Circle>{circ(cx, cy, w / 5), circ(cx, cy, w / 12), circ(cx, cy, r)}))
      << "the middle circle is w / 12 here";
  EXPECT_EQ(segments(concentric),
            (std::vector<Segment>{seg(0, cy, cx - r, cy), seg(cx + r, cy, w, cy),
                                  seg(cx, cy - r, cx, 0), seg(cx, h, cx, cy + r)}))
      << "the vertical arms reach the edges";
  // The diagonals are inset by one unit at both ends, where the SDL ones run from corner to
  // corner.
  EXPECT_EQ(segments(reticle_gl(1, 600, 300)),
            (std::vector<Segment>{seg(1, 1, w - 1, h - 1), seg(w - 1, 1, 1, h - 1)}));
  EXPECT_EQ(segments(reticle_gl(9, 600, 300)),
            (std::vector<Segment>{seg(200, 1, 200, h - 1), seg(400, 1, 400, h - 1),
                                  seg(0, 100, w, 100), seg(0, 200, w, 200)}));
  const std::vector<Segment> border{seg(1, 1, 1, h - 1), seg(w, 1, w, h - 1), seg(1, 1, w, 1),
                                    seg(1, h - 1, w, h - 1)};
  EXPECT_EQ(segments(reticle_gl(4, 600, 300)), border) << "inset by one unit";
  const Reticle_Shape edge = reticle_gl(3, 600, 300);
  EXPECT_EQ(circles(edge), (std::vector<Circle>{circ(cx, cy, r)}));
  // The arms have the same reach of 12 to 30 as in SDL, but they are listed in another order and
  // drawn from the outer end inwards, and the comparison depends on both.
  std::vector<Segment> expected = border;
  expected.insert(expected.end(), {seg(cx - 30, cy, cx - r, cy), seg(cx + 30, cy, cx + r, cy),
                                   seg(cx, cy + 30, cx, cy + r), seg(cx, cy - 30, cx, cy - r)});
  EXPECT_EQ(segments(edge), expected);
}

TEST(MessagePlacement, ByKind) {
  // Kind 1 is placed from the bottom edge, 480 - 30 = 450, and kind 0 at the centre. Kinds 2 and
  // 17 share the fixed position (50, 50).
  EXPECT_EQ(message_position(1, 640, 480), (Text_Position{10, 450}));
  EXPECT_EQ(message_position(0, 640, 480), (Text_Position{320, 240}));
  EXPECT_EQ(message_position(3, 640, 480), (Text_Position{50, 80}));
  EXPECT_EQ(message_position(2, 640, 480), (Text_Position{50, 50}));
  EXPECT_EQ(message_position(17, 640, 480), (Text_Position{50, 50}));
}
