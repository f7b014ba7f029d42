// The one frame step every model's reader ends with (region, tone table, demosaic, then each
// colour plane binned), over a known Bayer frame at bins 1 to 4 in both depths against the
// plain references; the unpadded interpolation it uses; and the step's refusals.

#include <cstring>
#include <vector>

#include "Hvx_Frame_Reference.h"
#include "Hvx_Test_Support.h"

namespace {

using hvx_reference::bytes;

// Works on a bare camera object without a handle or transport: a test puts a chip frame into the
// raw buffer, sets the region on the camera, and passes depth and binning in the step.
class Hvx_Frame_Step : public ::testing::Test {
 protected:
  // A row is 30 bytes in mono and 90 in colour, and neither is a multiple of 4, so padded rows
  // would show up as shifted samples.
  static constexpr uint32_t kW = 30, kH = 14;  // rows that no 4-byte padding fits

  Hvx_Frame_Step() {
    hvxccd_internalReset();
    gl_msgEnable = 0;
    // The chip size is set before the buffers are made, since InitImageBuffers is not given one.
    // The check there is an EXPECT because ASSERT macros cannot be used in a constructor.
    cam.ccdimagew = kW;
    cam.ccdimageh = kH;
    cam.debayerformat = 3;
    EXPECT_EQ(cam.InitImageBuffers(0), 0u);
  }
  ~Hvx_Frame_Step() override { hvxccd_internalReset(); }

  // The chip frame in the raw buffer, as a reader leaves it.
  template <typename T>
  void put(const std::vector<T>& chip) {
    // Copies without a bounds check, so the frame must fit the raw buffer.
    std::memcpy(cam.rawarray.get(), chip.data(), chip.size() * sizeof(T));
  }
  void region(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    cam.roixstart = x;
    cam.roiystart = y;
    cam.roixsize = w;
    cam.roiysize = h;
  }
  // Fills in the full chip size and equal binning both ways; fields not set here keep the defaults
  // of Frame_Step.
  static HVXBASE::Frame_Step step(uint32_t bits, uint32_t bin, bool average = false) {
    HVXBASE::Frame_Step s;
    s.width = kW;
    s.height = kH;
    s.bits = bits;
    s.xbin = s.ybin = bin;
    s.average = average;
    return s;
  }

  Log_Lines log;
  HVXBASE cam;
};

TEST_F(Hvx_Frame_Step, ColourFramesAreDemosaicedThenBinnedPlaneByPlane) {
  const auto chip8 = hvx_reference::pattern8(kW * kH, 5);
  const auto chip16 = hvx_reference::pattern16(kW * kH, 5);
  struct Region {
    uint32_t x, y, w, h;
  };
  // The second region starts at an odd column and has an odd height, so it tests the cut as well
  // as the rows and columns left over by binning.
  for (const Region r : {Region{0, 0, kW, kH}, Region{3, 2, 26, 11}})
    for (uint32_t bin = 1; bin <= 4; ++bin)
      for (const bool average : {false, true})
        for (const bool colour : {true, false}) {
          SCOPED_TRACE(testing::Message() << "region " << r.x << "," << r.y << " " << r.w << "x" << r.h << " bin "
                                          << bin << (average ? " mean" : " sum") << (colour ? " colour" : " mono"));
          region(r.x, r.y, r.w, r.h);
          cam.debayeronoff = colour ? 1 : 0;
          const uint32_t planes = colour ? 3 : 1;
          // Each side is divided on its own and the remainder dropped: 26 x 11 at bin 3 gives 8 x
          // 3 = 24 samples a plane, 72 in colour.
          const size_t samples = size_t{r.w / bin} * (r.h / bin) * planes;
          const auto expect = [&](const auto& chip) {
            const auto cut = hvx_reference::cut(chip, kW, r.x, r.y, r.w, r.h);
            // The pattern number applies to the cut, not to the chip: it stays 3 even when the
            // region starts at column 3. Binning comes last, plane by plane, because binning the
            // mosaic first would mix colours.
            return colour ? hvx_reference::bin(hvx_reference::debayer(cut, r.w, r.h, 3), r.w, r.h, 3, bin, bin, average)
                          : hvx_reference::bin(cut, r.w, r.h, 1, bin, bin, average);
          };
          // Eight bits: exactly the binned size times the planes, nothing behind it.
          put(chip8);
          // Sixteen marked bytes follow the expected size, so a write past the end is caught.
          std::vector<uint8_t> out8(samples + 16, 0xEE);
          ASSERT_EQ(cam.deliverFrame(step(8, bin, average), out8.data()), 0u);
          EXPECT_EQ(std::vector<uint8_t>(out8.begin(), out8.begin() + static_cast<long>(samples)), expect(chip8));
          EXPECT_EQ(std::vector<uint8_t>(out8.begin() + static_cast<long>(samples), out8.end()),
                    std::vector<uint8_t>(16, 0xEE));
          // The raw buffer is filled again before each delivery here, so the result does not
          // depend on what the step before it left there.
          put(chip16);
          std::vector<uint16_t> out16(samples + 8, 0xEEEE);
          ASSERT_EQ(cam.deliverFrame(step(16, bin, average), bytes(out16)), 0u);
          EXPECT_EQ(std::vector<uint16_t>(out16.begin(), out16.begin() + static_cast<long>(samples)), expect(chip16));
          EXPECT_EQ(std::vector<uint16_t>(out16.begin() + static_cast<long>(samples), out16.end()),
                    std::vector<uint16_t>(8, 0xEEEE));
        }
}

TEST_F(Hvx_Frame_Step, ToneTableAndHighBytesComeBeforeTheDemosaic) {
  // The tone table of the delivered depth, applied to the cut.
  const auto chip8 = hvx_reference::pattern8(kW * kH, 2);
  ASSERT_EQ(cam.SetBrightness(nullptr, 0.2), 0u);  // cambits 16: rebuilt at 8 below
  cam.BuildToneLUT(8, 0.2, 0, 1);
  region(1, 1, 28, 12);
  cam.debayeronoff = 1;
  put(chip8);
  std::vector<uint8_t> out((28 / 2) * (12 / 2) * 3);
  ASSERT_EQ(cam.deliverFrame(step(8, 2), out.data()), 0u);
  auto toned = hvx_reference::cut(chip8, kW, 1, 1, 28, 12);
  // The expected samples go through the camera's own table, so this checks where the table is
  // applied, not the shape of its curve.
  for (auto& v : toned) v = static_cast<uint8_t>(cam.toneTable()->entries[v]);
  EXPECT_EQ(out, hvx_reference::bin(hvx_reference::debayer(toned, 28, 12, 3), 28, 12, 3, 2, 2, false));
  // Brightness goes back to 0 so that the 16-bit half below is compared without a tone curve.
  ASSERT_EQ(cam.SetBrightness(nullptr, 0), 0u);

  // 16-bit samples delivered as their high bytes, then interpolated at 8 bits.
  const auto chip16 = hvx_reference::pattern16(kW * kH, 3);
  put(chip16);
  auto s = step(16, 1);
  s.high_bytes = true;
  std::vector<uint8_t> rgb(28 * 12 * 3);
  ASSERT_EQ(cam.deliverFrame(s, rgb.data()), 0u);
  std::vector<uint8_t> high;
  // Taking high bytes first is not the same as interpolating at 16 bits: 0x0000 and 0x0100 average
  // to 0x0080, high byte 0, but 0x00FF and 0x01FF average to 0x017F, high byte 1, though both
  // pairs have high bytes 0 and 1.
  for (uint16_t v : hvx_reference::cut(chip16, kW, 1, 1, 28, 12)) high.push_back(static_cast<uint8_t>(v >> 8));
  EXPECT_EQ(rgb, hvx_reference::debayer(high, 28, 12, 3));
  cam.debayeronoff = 0;
  std::vector<uint8_t> mono(28 * 12);
  // The raw frame is not put back before this second delivery, so the colour one at bin 1 must
  // have left it unchanged.
  ASSERT_EQ(cam.deliverFrame(s, mono.data()), 0u);
  EXPECT_EQ(mono, high);
}

TEST_F(Hvx_Frame_Step, RefusalsLeaveTheCallersFrame) {
  put(hvx_reference::pattern16(kW * kH));
  std::vector<uint8_t> frame(kW * kH * 8, 0x5A);
  // One comparison at the end covers all the refusals, so none of them may write even a part of
  // the frame.
  const auto untouched = frame;
  // Columns 1 to 30 would be needed, but the last one is 29: 1 + 30 = 31 exceeds the width of 30.
  region(1, 0, kW, kH);  // one column past the frame
  EXPECT_EQ(cam.deliverFrame(step(16, 1), frame.data()), 0xFFFFFFFFu);
  region(0, 0, 4294967295u, 1);
  EXPECT_EQ(cam.deliverFrame(step(16, 1), frame.data()), 0xFFFFFFFFu) << "added in 64 bits";
  region(0, 0, kW, kH);
  cam.debayeronoff = 1;
  EXPECT_EQ(cam.deliverFrame(step(32, 1), frame.data()), 0xFFFFFFFFu) << "no colour at 32 bits";
  cam.debayerformat = 0;
  EXPECT_EQ(cam.deliverFrame(step(16, 1), frame.data()), 0xFFFFFFFFu) << "no pattern";
  cam.debayerformat = 3;
  auto s = step(8, 2);
  s.high_bytes = true;
  EXPECT_EQ(cam.deliverFrame(s, frame.data()), 0xFFFFFFFFu) << "high bytes of 16-bit samples only";
  // A bin of 0 has to be refused before the region's size is divided by it.
  s = step(16, 0);
  EXPECT_EQ(cam.deliverFrame(s, frame.data()), 0xFFFFFFFFu);
  // A colour frame binned afterwards must fit the raw buffer.
  cam.rawarray_mem_len = kW * kH * 2;
  EXPECT_EQ(cam.deliverFrame(step(16, 2), frame.data()), 0xFFFFFFFFu);
  EXPECT_EQ(frame, untouched);
}

TEST_F(Hvx_Frame_Step, TheUnpaddedInterpolationOfEveryPattern) {
  struct Size {
    uint32_t w, h;
  };
  // Odd widths and tiny frames stress the edges: in a 2 x 2 frame no sample has neighbours on all
  // sides.
  for (const Size size : {Size{7, 5}, Size{30, 6}, Size{37, 4}, Size{3, 3}, Size{2, 2}, Size{1043, 3}})
    for (uint32_t pattern = 1; pattern <= 4; ++pattern) {
      const uint32_t w = size.w, h = size.h;
      SCOPED_TRACE(testing::Message() << w << "x" << h << " pattern " << pattern);
      const auto m8 = hvx_reference::pattern8(w * h, pattern);
      // Output rows are packed: at width 7 a row is 21 bytes, and padding it to 24 would shift
      // each later row and run past the end into the four marked bytes.
      std::vector<uint8_t> o8(w * h * 3 + 4, 0xEE);
      cam.SoftwareDebayer(m8.data(), w, h, 8, o8.data(), pattern);
      auto want8 = hvx_reference::debayer(m8, w, h, pattern);
      want8.insert(want8.end(), 4, 0xEE);
      EXPECT_EQ(o8, want8);
      const auto m16 = hvx_reference::pattern16(w * h, pattern);
      std::vector<uint16_t> o16(w * h * 3);
      cam.SoftwareDebayer(bytes(m16), w, h, 16, bytes(o16), pattern);
      EXPECT_EQ(o16, hvx_reference::debayer(m16, w, h, pattern));
      // In place, the buffer holding the whole output.
      std::vector<uint8_t> both(w * h * 3, 0);
      std::memcpy(both.data(), m8.data(), m8.size());
      // The mosaic fills the first third of the buffer that receives the output, so the
      // interpolation must not overwrite samples it still has to read.
      cam.SoftwareDebayer(both.data(), w, h, 8, both.data(), pattern);
      EXPECT_EQ(both, hvx_reference::debayer(m8, w, h, pattern));
    }
}

}  // namespace
