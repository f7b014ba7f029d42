// GetImage of the common model frame over the tests' frame model, on small synthetic frames
// put into the ring buffer, against a plain reference of its steps: how much of a bin the
// camera does and how much GetImage does by each bin rule (the hardware-3 rule asking the
// class's slot 20), the marker words mended from the next row on mono frames and from two
// rows on colour ones, every image type on colour and on mono frames, the gamma table left out
// at 50, the time stamp on 8-bit and RGB output only, and a wait that runs out.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Ktr_Class_Pattern_Test.h"
#include "Ktr_Frame_Samples.h"
#include "sdk/ktr/CImgProc.h"

namespace {

using Sim::CCameraSimFrameModel;
using Sim::sim_frame_record;
using Sim::sim_frame_setup;
using Rule = Ktr::Bin_Rule;

using Bytes = std::vector<uint8_t>;

// Fixture that feeds GetImage without a capture running: model() builds a camera, offer() puts one
// frame straight into its ring buffer, and check() compares what GetImage returns with what
// reference() works out. The reference borrows CImgProc for binning and conversion, and the
// camera's own gamma tables and AddTimeStamp, so these tests cover the choice, order and arguments
// of the steps. A wrong result inside those helpers would appear on both sides and go unnoticed
// here.
class Ktr_Class_Frame_Test : public Ktr_Class_Pattern_Test {
 protected:
  // The frame model, colour or mono, with `rule`, its slot 20 answering for a hardware bin 3
  // only (as the classes of that rule do).
  CCameraSimFrameModel& model(bool colour, Rule rule = Rule::kHardwareEvery) {
    Ktr::Model_Record record = sim_frame_record(sim_frame_setup(colour));
    record.eBinRule = rule;
    // Tests call model() inside loops, so the simulated camera is plugged in anew before each
    // object is made.
    plug();
    CCameraSimFrameModel& camera = make(record);
    camera.hardware_bin_answer = [](const CCameraBase& c) { return c.bHardwareBin && c.iBin == 3; };
    // The time stamp is drawn twice, by GetImage and by the reference; a fixed time gives both the
    // same text.
    camera.pLocalTime = &fixed_stamp_time;
    return camera;
  }

  // A failed ASSERT here leaves only this helper, not the calling test, which then goes on to
  // GetImage.
  void offer(CCameraBase& camera, const Bytes& frame) {
    ASSERT_EQ(camera.pCirBuff->InsertBuff(frame.data(), static_cast<int>(frame.size()), 0, 0, 0, 0, 0, 0), 0);
  }

  // Width and height are the output size, after all binning. The received frame is larger by read
  // each way, while software is the factor GetImage bins by; the two can differ, as with
  // kSoftwareFrom2 at hardware bin 4, where read is 4 and software 2.
  struct Steps {
    int width, height, read, software, type;
    bool colour, raw = true, mono_bin = false, stamp = false;
    int gamma = 50, flip = 0;
  };

  // What GetImage should give, step by step, for a received frame of (width x read) x
  // (height x read).
  static Bytes reference(CCameraBase& camera, Bytes f, const Steps& s) {
    const bool wide = s.type == 3 || s.type == 4;
    const size_t pixel = wide ? 2 : 1;
    const size_t W = static_cast<size_t>(s.width * s.read), H = static_cast<size_t>(s.height * s.read);
    // Distance in bytes from a marker to the pixels that replace it. Colour goes two rows because
    // a Bayer pattern repeats every second row, so the replacement has the same colours. For 64
    // columns that is 64 bytes on mono 8-bit, 128 on colour 8-bit and 256 on colour 16-bit.
    const size_t n = f.size(), reach = (s.colour ? 2 : 1) * W * pixel;
    // The frame must hold the reach and four bytes more, or the copies would run outside it and
    // the unsigned offset of the tail could wrap.
    if (n >= reach + 4) {
      std::memmove(f.data(), f.data() + reach, 4);
      std::memmove(f.data() + n - 4, f.data() + n - 4 - reach, 4);
    }
    // Gamma runs over the whole received frame, before binning. The table need not be linear, so
    // looking up binned values instead would give other results.
    if (s.gamma != 50) {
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
    // The pattern has to match that of the simulated colour sensor, or the colour conversions
    // below would differ from GetImage's.
    CImgProc steps;
    steps.SetBayerMode(KTC_BAYER_RG);
    // Binning works in place, with the same memory as source and destination, so from here on only
    // the first width x height pixels of f matter. A colour frame is binned by colour unless
    // mono_bin asks for all neighbours together.
    if (s.software > 1) {
      auto* f16 = reinterpret_cast<uint16_t*>(f.data());
      if (s.mono_bin || !s.colour)
        steps.SoftBin(f.data(), f16, s.width, s.height, s.software, wide);
      else
        steps.SoftBinColor(f.data(), f16, s.width, s.height, s.software, wide);
    }
    const size_t w = static_cast<size_t>(s.width), h = static_cast<size_t>(s.height);
    Bytes flipped(w * h * pixel);
    // Bit 0 of flip mirrors the columns and bit 1 the rows, so 3 turns the picture by 180 degrees.
    // At a width of 64 with bit 0 set, output column 0 comes from column 63.
    for (size_t y = 0; y < h; ++y)
      for (size_t x = 0; x < w; ++x) {
        const size_t from_x = (s.flip & 1) ? w - 1 - x : x;
        const size_t from_y = (s.flip & 2) ? h - 1 - y : y;
        std::memcpy(&flipped[(y * w + x) * pixel], &f[(from_y * w + from_x) * pixel], pixel);
      }
    // Flipping a mosaic moves its colour phase, so ConvertFrame is told of it. The names follow
    // its arguments: bit 1, which reverses the row order, goes in as column_flip, and bit 0 as
    // row_flip.
    const bool column_flip = s.flip & 2, row_flip = s.flip & 1;
    Bytes out;
    // Each case starts from the flipped picture. Where a type has no conversion, out stays empty,
    // and check() then expects OutputBytes to be 0 as well.
    switch (s.type) {
      case 0:
        out.resize(w * h);
        if (s.raw || !s.colour)
          out = flipped;
        else
          steps.ConvertFrame(flipped.data(), out.data(), s.width, s.height, CImgProc::kGrey, column_flip, row_flip);
        break;
      case 1:
        out.resize(w * h * 3);
        if (s.colour) {
          steps.ConvertFrame(flipped.data(), out.data(), s.width, s.height, CImgProc::kColour, column_flip, row_flip);
        } else {
          for (size_t p = 0; p < w * h; ++p) out[3 * p] = out[3 * p + 1] = out[3 * p + 2] = flipped[p];
        }
        break;
      case 2:
        if (s.colour) {
          out.resize(w * h * 4);
          steps.ConvertFrame(flipped.data(), out.data(), s.width, s.height, CImgProc::kColour32, column_flip, row_flip);
        }
        break;
      case 3:
        for (size_t p = 0; p < w * h; ++p) {
          // The factor is 2^20 + 2^10 + 1, so the 16-bit value is added in at bits 0, 10 and 20. A
          // value of 1 gives 0x00100401, stored as 01 04 10 00. Larger values overlap and carry,
          // and whatever passes 32 bits is dropped by unsigned arithmetic.
          const uint32_t v = (flipped[2 * p] | flipped[2 * p + 1] << 8) * 0x100401u;
          out.insert(out.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                                 static_cast<uint8_t>(v >> 24)});
        }
        break;
      case 4:
        out = flipped;
        break;
      default:
        break;
    }
    // The stamp goes on last, over the finished picture, so flips and conversion do not touch it.
    if (s.stamp && s.type <= 1) camera.AddTimeStamp(out.data(), s.width, s.type);
    return out;
  }

  // Sets the camera up as `s` says, offers a frame of the read size, and checks GetImage
  // against the reference; also that it writes nothing past its output.
  void check(CCameraSimFrameModel& camera, const Steps& s, uint32_t seed) {
    // Every setting is written anew because EveryImageTypeOnColourAndMonoFrames uses one camera
    // for many cases, and a value left from the case before would change the result.
    camera.bRawOutput = s.raw;
    camera.bMonoBin = s.mono_bin;
    camera.bTimeStamp = s.stamp;
    // This has to come before reference(), which reads the gamma tables out of the camera.
    camera.SetGamma(s.gamma);
    ASSERT_EQ(camera.SetControlValue(KTC_FLIP, s.flip, false), Success);
    const bool wide = s.type == 3 || s.type == 4;
    const size_t bytes = static_cast<size_t>(s.width * s.read) * static_cast<size_t>(s.height * s.read) * (wide ? 2 : 1);
    // Ties the expected read factor to the camera's own reckoning: 16 x 12 output with a read
    // factor of 4 is a 64 x 48 frame, 3072 bytes at 8 bits.
    ASSERT_EQ(camera.CalcFrameSize(), static_cast<int>(bytes));
    const Bytes frame = marked_noise_frame(bytes, seed);
    offer(camera, frame);
    // The reference takes its frame by value and changes the copy, so this one stays as it was
    // offered.
    const Bytes expected = reference(camera, frame, s);
    ASSERT_EQ(static_cast<int>(expected.size()), camera.OutputBytes(s.type));
    // Eight guard bytes follow the image, and GetImage is told the longer size, so only its own
    // reckoning of the output keeps it off them.
    Bytes out(expected.size() + 8, 0xEE);
    ASSERT_TRUE(camera.GetImage(out.data(), static_cast<int>(out.size()), 1000));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected);
    EXPECT_EQ(Bytes(out.end() - 8, out.end()), Bytes(8, 0xEE)) << "written past the image";
  }
};

// Checks the split as plain arithmetic, with no camera. Under kHardware2 a hardware bin 4 has the
// camera do 2 and leaves 2 to read and bin, while bin 3 cannot be built from 2, so all of it falls
// to software.
TEST(Ktr_Bin_Rules, EachRuleSplitsTheBinBetweenCameraAndSoftware) {
  struct Case {
    Rule rule;
    bool hardware;
    int bin;
    bool slot20;  // what the class's slot 20 answers (the hardware-3 rule only)
    int read, software;
  };
  const Case cases[] = {
      {Rule::kSoftwareFrom2, false, 2, false, 2, 2}, {Rule::kSoftwareFrom2, true, 4, false, 4, 2},
      {Rule::kHardwareEvery, true, 2, false, 1, 1},  {Rule::kHardwareEvery, true, 4, false, 1, 1},
      {Rule::kHardwareEvery, false, 3, false, 3, 3}, {Rule::kSoftwareOnly, true, 2, false, 2, 2},
      {Rule::kSoftwareOnly, false, 4, false, 4, 4},  {Rule::kHardware2And3, true, 2, false, 1, 1},
      {Rule::kHardware2And3, true, 3, false, 1, 1},  {Rule::kHardware2And3, true, 4, false, 2, 2},
      {Rule::kHardware2And3, false, 4, false, 4, 4}, {Rule::kHardware2, true, 2, false, 1, 1},
      {Rule::kHardware2, true, 3, false, 3, 3},      {Rule::kHardware2, true, 4, false, 2, 2},
      {Rule::kHardware2, false, 2, false, 2, 2},     {Rule::kHardware3, true, 3, true, 1, 1},
      {Rule::kHardware3, true, 2, false, 2, 2},      {Rule::kHardware3, false, 3, false, 3, 3},
      {Rule::kClassReadout, true, 4, false, 2, 2},   {Rule::kClassReadout, true, 2, false, 1, 1},
      {Rule::kClassReadout, false, 3, false, 3, 3},  {Rule::kHardware2And3, true, 1, false, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.rule) << (c.hardware ? " hardware" : " software") << " bin " << c.bin);
    const Ktr::Bin_Factors f = Ktr::Bin_Factors_Of(c.rule, c.bin, c.hardware, c.slot20);
    EXPECT_EQ(f.iRead, c.read);
    EXPECT_EQ(f.iSoftware, c.software);
  }
}

TEST_F(Ktr_Class_Frame_Test, GetImageReadsAndBinsByTheRule) {
  struct Case {
    Rule rule;
    bool hardware;
    int bin, read, software;
  };
  // Output sizes within the 64 x 48 sensor at each bin.
  const auto size_at = [](int bin) {
    // At bin 3 the 16 x 16 output needs 48 x 48 sensor pixels, which fits; at bin 4, 16 x 12 needs
    // exactly 64 x 48.
    return bin == 1 ? std::pair{64, 48} : bin == 2 ? std::pair{32, 24} : std::pair{16, bin == 3 ? 16 : 12};
  };
  const Case cases[] = {
      {Rule::kSoftwareFrom2, true, 4, 4, 2}, {Rule::kHardwareEvery, true, 2, 1, 1}, {Rule::kHardwareEvery, false, 3, 3, 3},
      {Rule::kSoftwareOnly, true, 2, 2, 2},  {Rule::kHardware2And3, true, 3, 1, 1}, {Rule::kHardware2And3, true, 4, 2, 2},
      {Rule::kHardware2, true, 3, 3, 3},     {Rule::kHardware2, true, 4, 2, 2},     {Rule::kHardware3, true, 3, 1, 1},
      // The base's slot 20 would call a hardware bin 2 active; the class's does not.
      {Rule::kHardware3, true, 2, 2, 2},     {Rule::kClassReadout, true, 4, 2, 2},  {Rule::kClassReadout, false, 2, 2, 2},
  };
  uint32_t seed = 1;
  for (const bool colour : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (colour ? "colour " : "mono ") << static_cast<int>(c.rule)
                                      << (c.hardware ? " hardware" : " software") << " bin " << c.bin);
      // The bin rule is part of the record a camera is built from, so each case needs a new
      // object.
      CCameraSimFrameModel& camera = model(colour, c.rule);
      // Set before SetResolution, so that anything it works out from the bin already sees the
      // right split.
      camera.bHardwareBin = c.hardware;
      const auto [w, h] = size_at(c.bin);
      ASSERT_TRUE(camera.SetResolution(w, h, c.bin, 0));
      const Ktr::Bin_Factors f = camera.BinFactors();
      EXPECT_EQ(f.iRead, c.read);
      EXPECT_EQ(f.iSoftware, c.software);
      check(camera, {w, h, c.read, c.software, 0, colour}, seed++);
    }
  }
}

TEST_F(Ktr_Class_Frame_Test, AClassThatKeepsItsReadoutSizeSaysHowLargeTheFrameIs) {
  CCameraSimFrameModel& camera = model(true, Rule::kClassReadout);
  // The hook replaces the usual size: 32 + 8 columns by 24 + 2 rows, at two bytes a pixel for type
  // 4, makes 2080 bytes. GetImage's size and the worker's have to agree on it.
  camera.readout = [](int width, int height, int) { return std::pair{width + 8, height + 2}; };
  ASSERT_TRUE(camera.SetResolution(32, 24, 1, 4));
  EXPECT_EQ(camera.CalcFrameSize(), 40 * 26 * 2);
  EXPECT_EQ(camera.WorkerFrameSize(), 40 * 26 * 2);
}

TEST_F(Ktr_Class_Frame_Test, EveryImageTypeOnColourAndMonoFrames) {
  struct Case {
    const char* name;
    int type;
    bool raw = true, mono_bin = false, stamp = false;
    int gamma = 50, flip = 0, bin = 1;
  };
  const Case cases[] = {
      {"raw 8", 0},
      {"8-bit grey, gamma, mirrored", 0, false, false, false, 70, 1},
      {"RGB24, upside down", 1, true, false, false, 50, 2},
      {"RGB24 with the time stamp", 1, false, false, true},
      {"raw 8 with the time stamp, turned", 0, true, false, true, 50, 3},
      {"four-byte colour", 2},
      {"four bytes of 16-bit readout", 3},
      {"raw 16 with gamma, turned", 4, true, false, false, 70, 3},
      {"raw 16 takes no time stamp", 4, true, false, true},
      {"raw 8, bin 2 all together", 0, true, true, false, 50, 0, 2},
      {"raw 8, bin 2 by colour", 0, true, false, false, 30, 0, 2},
      {"raw 16, bin 2, mirrored", 4, true, false, false, 50, 1, 2},
  };
  uint32_t seed = 100;
  for (const bool colour : {true, false}) {
    // One camera serves all cases of a colour. This works because each check() takes the frame it
    // offered, leaving the ring empty for the next.
    CCameraSimFrameModel& camera = model(colour, Rule::kSoftwareOnly);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (colour ? "colour: " : "mono: ") << c.name);
      const int w = 64 / c.bin, h = 48 / c.bin;
      ASSERT_TRUE(camera.SetResolution(w, h, c.bin, c.type));
      // Under kSoftwareOnly the camera bins nothing, so the case's bin is both the read and the
      // software factor: bin 2 receives 64 x 48 and gives 32 x 24.
      check(camera, {w, h, c.bin, c.bin, c.type, colour, c.raw, c.mono_bin, c.stamp, c.gamma, c.flip}, seed++);
    }
  }
}

TEST_F(Ktr_Class_Frame_Test, TypesWithoutAConversionTakeTheFrameAndWriteNothing) {
  struct Case {
    bool colour;
    int type;
  };
  for (const Case c : {Case{false, 2}, Case{true, 5}, Case{false, 5}}) {
    SCOPED_TRACE(testing::Message() << (c.colour ? "colour" : "mono") << " type " << c.type);
    CCameraSimFrameModel& camera = model(c.colour);
    ASSERT_TRUE(camera.SetResolution(64, 48, 1, 0));
    // Written straight into the field after a valid SetResolution, so GetImage meets a type that
    // the normal way in would refuse.
    camera.iOutputMode = c.type;  // type 5 no slot accepts
    EXPECT_EQ(camera.OutputBytes(c.type), 0);
    offer(camera, marked_noise_frame(64 * 48, 3));
    Bytes out(64 * 48 * 4, 0xAA);
    EXPECT_TRUE(camera.GetImage(out.data(), static_cast<int>(out.size()), 1000));
    EXPECT_EQ(out, Bytes(out.size(), 0xAA));
    // With a wait of 0 only a frame already in the ring could make this succeed, so false shows
    // that the call before used it up.
    EXPECT_FALSE(camera.GetImage(out.data(), static_cast<int>(out.size()), 0)) << "the frame was taken";
  }
}

TEST_F(Ktr_Class_Frame_Test, MarkersComeFromTheNextRowOnMonoAndTwoRowsOnColourFrames) {
  for (const bool colour : {false, true}) {
    SCOPED_TRACE(colour ? "colour" : "mono");
    CCameraSimFrameModel& camera = model(colour);
    camera.bRawOutput = true;
    ASSERT_TRUE(camera.SetResolution(16, 4, 1, 0));
    const Bytes frame = marked_noise_frame(16 * 4, 9);
    offer(camera, frame);
    Bytes out(16 * 4);
    ASSERT_TRUE(camera.GetImage(out.data(), static_cast<int>(out.size()), 1000));
    const size_t reach = colour ? 32 : 16;
    const auto at = static_cast<std::ptrdiff_t>(reach);
    // In this 64-byte frame the head is filled from bytes 16 to 19 on mono and 32 to 35 on colour,
    // and the tail from bytes 44 to 47 or 28 to 31.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), Bytes(frame.begin() + at, frame.begin() + at + 4));
    EXPECT_EQ(Bytes(out.end() - 4, out.end()), Bytes(frame.end() - 4 - at, frame.end() - at));
  }
  for (const bool colour : {false, true}) {
    SCOPED_TRACE(colour ? "colour, too short" : "mono, too short");
    CCameraSimFrameModel& camera = model(colour);
    camera.bRawOutput = true;
    // A frame of 8 x 2: mono reaches 8 bytes into its 16 and mends; colour needs 16 + 4 and
    // keeps its markers.
    ASSERT_TRUE(camera.SetResolution(8, 2, 1, 0));
    const Bytes frame = marked_noise_frame(16, 11);
    offer(camera, frame);
    Bytes out(16);
    ASSERT_TRUE(camera.GetImage(out.data(), 16, 1000));
    // The marker begins with 0x7E 0x5A. On mono the noise from byte 8 replaces it, so the check
    // relies on the fixed seed not producing that same pair there.
    EXPECT_EQ(out[0] == 0x7E && out[1] == 0x5A, colour) << "the head marker unmended only on colour";
  }
}

TEST_F(Ktr_Class_Frame_Test, AGammaOf50LeavesTheTableOut) {
  CCameraSimFrameModel& camera = model(false);
  camera.bRawOutput = true;
  ASSERT_TRUE(camera.SetResolution(64, 48, 1, 0));
  ASSERT_TRUE(camera.SetGamma(50));
  // Inverted after SetGamma, so that the call cannot overwrite it. If GetImage did use the table,
  // a byte of 10 would come out as 245.
  for (auto& v : camera.abyGammaLUT8) v = static_cast<uint8_t>(255 - v);  // a table not taken
  const Bytes frame = marked_noise_frame(64 * 48, 5);
  offer(camera, frame);
  Bytes out(64 * 48);
  ASSERT_TRUE(camera.GetImage(out.data(), static_cast<int>(out.size()), 1000));
  // The first and last four bytes are left out because the markers there are mended whatever the
  // gamma.
  EXPECT_EQ(Bytes(out.begin() + 4, out.end() - 4), Bytes(frame.begin() + 4, frame.end() - 4));
}

TEST_F(Ktr_Class_Frame_Test, AWaitThatRunsOutWritesNothingAndCollectsNoDark) {
  CCameraSimFrameModel& camera = model(false);
  camera.bRawOutput = true;
  ASSERT_TRUE(camera.SetResolution(64, 48, 1, 0));
  // Collection is switched on first, so the failed wait below has the chance to count a frame or
  // allocate the dark buffer by mistake.
  camera.StartDarkCollection(true);
  Bytes out(64 * 48, 0xAA);
  EXPECT_FALSE(camera.GetImage(out.data(), static_cast<int>(out.size()), 0));
  EXPECT_EQ(out, Bytes(out.size(), 0xAA));
  EXPECT_EQ(camera.iDarkFrameCount, 0);
  EXPECT_FALSE(camera.pDarkBuf);
  // A frame that comes is collected.
  offer(camera, marked_noise_frame(64 * 48, 6));
  ASSERT_TRUE(camera.GetImage(out.data(), static_cast<int>(out.size()), 1000));
  EXPECT_EQ(camera.iDarkFrameCount, 1);
  // A destination shorter than the output is refused, with nothing taken.
  offer(camera, marked_noise_frame(64 * 48, 7));
  // One byte short is enough to be refused. The next call waits 0 ms and still succeeds, which
  // shows that the refusal left the frame in the ring.
  EXPECT_FALSE(camera.GetImage(out.data(), 64 * 48 - 1, 1000));
  EXPECT_TRUE(camera.GetImage(out.data(), 64 * 48, 0));
}

}  // namespace
