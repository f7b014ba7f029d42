// GetImage of the ZUR335 models on small synthetic frames put into the ring buffer, against
// a plain reference of its steps: the marker words mended from two rows further in, the
// gamma table over the whole frame, the software bin (all pixels together or by colour), the
// flips, every image type, the time stamp; and what it does with a short destination and an
// empty ring.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Ktr_Frame_Samples.h"
#include "Ktr_Zur335_Test.h"
#include "sdk/ktr/CImgProc.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Frame_Case {
  const char* name;
  int width, height, bin, type;
  bool raw = true;
  int gamma = 50;
  bool mono_bin = false;
  int flip = 0;  // the Flip control: 1 mirrors rows, 2 turns them upside down, 3 both
  bool stamp = false;
};

class Ktr_Zur335_Frame_Test : public Ktr_Zur335_Test {
 protected:
  Ktr_Zur335_Frame_Test() { make_mc(); }

  void set_up(const Frame_Case& c) {
    CCameraS335MC& camera = *mc;
    ASSERT_TRUE(camera.SetResolution(c.width, c.height, c.bin, c.type));
    camera.bRawOutput = c.raw;
    camera.SetGamma(c.gamma);
    camera.bMonoBin = c.mono_bin;
    ASSERT_EQ(camera.SetControlValue(KTC_FLIP, c.flip, false), Success);
    camera.bTimeStamp = c.stamp;
    camera.pLocalTime = &fixed_stamp_time;
  }

  // A frame as the ring receives it: markers at both ends, noise between.
  Bytes received(uint32_t seed) const { return marked_noise_frame(static_cast<size_t>(mc->CalcFrameSize()), seed); }

  void offer(const Bytes& frame) {
    ASSERT_EQ(mc->pCirBuff->InsertBuff(frame.data(), static_cast<int>(frame.size()), 0, 0, 0, 0, 0, 0), 0);
  }

  // What GetImage should give, step by step.
  Bytes reference(Bytes f, const Frame_Case& c) {
    CCameraS335MC& camera = *mc;
    const bool wide = c.type == 3 || c.type == 4;
    const size_t W = static_cast<size_t>(c.width * c.bin), H = static_cast<size_t>(c.height * c.bin);
    const size_t n = f.size(), row = W * (wide ? 2 : 1);
    if (n >= 2 * row + 4) {
      std::memmove(f.data(), f.data() + 2 * row, 4);
      std::memmove(f.data() + n - 4, f.data() + n - 4 - 2 * row, 4);
    }
    if (c.gamma != 50) {
      for (size_t p = 0; p < W * H; ++p) {
        if (wide) {
          uint16_t v;
          std::memcpy(&v, f.data() + 2 * p, 2);
          v = camera.pGammaLUT16[v];
          std::memcpy(f.data() + 2 * p, &v, 2);
        } else {
          f[p] = camera.abyGammaLUT8[f[p]];
        }
      }
    }
    CImgProc steps;
    steps.SetBayerMode(KTC_BAYER_RG);
    const size_t w = static_cast<size_t>(c.width), h = static_cast<size_t>(c.height);
    if (c.bin > 1) {
      auto* f16 = reinterpret_cast<uint16_t*>(f.data());
      if (c.mono_bin)
        steps.SoftBin(f.data(), f16, c.width, c.height, c.bin, wide);
      else
        steps.SoftBinColor(f.data(), f16, c.width, c.height, c.bin, wide);
    }
    const size_t pixel = wide ? 2 : 1;
    Bytes flipped(w * h * pixel);
    for (size_t y = 0; y < h; ++y)
      for (size_t x = 0; x < w; ++x) {
        const size_t from_x = (c.flip & 1) ? w - 1 - x : x;
        const size_t from_y = (c.flip & 2) ? h - 1 - y : y;
        std::memcpy(&flipped[(y * w + x) * pixel], &f[(from_y * w + from_x) * pixel], pixel);
      }
    const bool column_flip = c.flip & 2, row_flip = c.flip & 1;
    Bytes out;
    switch (c.type) {
      case 0:
        out.resize(w * h);
        if (c.raw)
          std::memcpy(out.data(), flipped.data(), out.size());
        else
          steps.ConvertFrame(flipped.data(), out.data(), c.width, c.height, CImgProc::kGrey, column_flip, row_flip);
        break;
      case 1:
      case 2: {
        Bytes colour(w * h * 3);
        steps.ConvertFrame(flipped.data(), colour.data(), c.width, c.height, CImgProc::kColour, column_flip, row_flip);
        if (c.type == 1) {
          out = colour;
        } else {
          for (size_t p = 0; p < w * h; ++p) out.insert(out.end(), {colour[3 * p], colour[3 * p + 1], colour[3 * p + 2], 255});
        }
        break;
      }
      case 3:
        for (size_t p = 0; p < w * h; ++p) {
          const uint32_t v = (flipped[2 * p] | flipped[2 * p + 1] << 8) * 0x100401u;
          out.insert(out.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                                 static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)});
        }
        break;
      default:
        out = flipped;
        break;
    }
    if (c.stamp && c.type <= 1) camera.AddTimeStamp(out.data(), c.width, c.type);
    return out;
  }
};

TEST_F(Ktr_Zur335_Frame_Test, EachStepAgainstThePlainReference) {
  const Frame_Case cases[] = {
      {"raw 8", 16, 6, 1, 0},
      {"grey with gamma, mirrored", 16, 6, 1, 0, false, 70, false, 1},
      {"colour, upside down", 16, 6, 1, 1, true, 50, false, 2},
      {"raw 8, bin 2 all together, turned", 8, 4, 2, 0, true, 50, true, 3},
      {"raw 8, bin 2 by colour, gamma over the whole frame", 8, 4, 2, 0, true, 30},
      {"raw 16, bin 2 by colour, gamma, mirrored", 8, 4, 2, 4, true, 30, false, 1},
      {"four-byte colour", 16, 6, 1, 2},
      {"four bytes of 16-bit readout", 16, 6, 1, 3},
      {"raw 16 with gamma, turned", 16, 6, 1, 4, true, 70, false, 3},
      {"raw 8 with the time stamp", 200, 24, 1, 0, true, 50, false, 0, true},
      {"colour with the time stamp", 200, 24, 1, 1, false, 50, false, 0, true},
      {"raw 16 takes no time stamp", 200, 24, 1, 4, true, 50, false, 0, true},
      {"too short to mend: the markers stay", 8, 2, 1, 0},
  };
  uint32_t seed = 1;
  for (const Frame_Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_up(c);
    const Bytes frame = received(seed++);
    offer(frame);
    const Bytes expected = reference(frame, c);
    ASSERT_EQ(static_cast<int>(expected.size()), mc->OutputBytes(c.type));
    Bytes out(expected.size() + 8, 0xEE);
    ASSERT_TRUE(mc->GetImage(out.data(), static_cast<int>(out.size()), 1000));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected);
    EXPECT_EQ(Bytes(out.end() - 8, out.end()), Bytes(8, 0xEE)) << "written past the image";
    if (c.stamp && c.type <= 1) {
      Frame_Case plain = c;
      plain.stamp = false;
      EXPECT_NE(reference(frame, plain), expected) << "the stamp is drawn";
    }
    if (c.height * c.bin == 2) {
      EXPECT_EQ(out[0], 0x7E);  // the head marker's low byte, unmended
    }
  }
}

TEST_F(Ktr_Zur335_Frame_Test, TheBinTakesAllPixelsOrEachColourByMonoBin) {
  // A raw frame of red 10, green 20 and blue 30 (red at the top left).
  for (const bool mono : {true, false}) {
    SCOPED_TRACE(mono ? "MonoBin" : "by colour");
    set_up({"bin", 8, 4, 2, 0, true, 50, mono});
    Bytes frame(16 * 8);
    for (size_t y = 0; y < 8; ++y)
      for (size_t x = 0; x < 16; ++x) frame[y * 16 + x] = (y % 2 == 0) ? (x % 2 == 0 ? 10 : 20) : (x % 2 == 0 ? 20 : 30);
    offer(frame);
    Bytes out(8 * 4);
    ASSERT_TRUE(mc->GetImage(out.data(), static_cast<int>(out.size()), 1000));
    // Away from the mended corners: a 2 x 2 block sums all four colours, or one colour's four.
    if (mono) {
      EXPECT_EQ(out[8 + 3], 80);
    } else {
      EXPECT_EQ(out[8 + 2], 80);   // green on a blue row: 4 x 20
      EXPECT_EQ(out[8 + 3], 120);  // blue: 4 x 30
      EXPECT_EQ(out[16 + 2], 40);  // red: 4 x 10
    }
  }
}

TEST_F(Ktr_Zur335_Frame_Test, AShortDestinationOrAnEmptyRingWritesNothing) {
  set_up({"rgb", 16, 6, 1, 1, false});
  Bytes out(16 * 6 * 3 - 1, 0xEE);
  offer(received(3));
  EXPECT_FALSE(mc->GetImage(out.data(), static_cast<int>(out.size()), 0));
  EXPECT_EQ(out, Bytes(out.size(), 0xEE));
  EXPECT_FALSE(mc->GetImage(nullptr, 16 * 6 * 3, 0));
  // The frame is still there for a destination that holds it.
  Bytes whole(16 * 6 * 3, 0xEE);
  EXPECT_TRUE(mc->GetImage(whole.data(), static_cast<int>(whole.size()), 0));
  // Now the ring is empty: at once false, untouched.
  whole.assign(whole.size(), 0xEE);
  EXPECT_FALSE(mc->GetImage(whole.data(), static_cast<int>(whole.size()), 0));
  EXPECT_EQ(whole, Bytes(whole.size(), 0xEE));
}

}  // namespace
