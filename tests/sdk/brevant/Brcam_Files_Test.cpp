// Frames saved as raw, BMP and TIFF files, read back by independent tools.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sdk/brevant/Brcam_Api.h"
#include "sdk/brevant/Brcam_Device.h"
#include "support/Child_Process.h"
#include "support/Test_Artefacts.h"
#include "support/Test_Home.h"

namespace {

// The tests save a small frame through the API, then check the result by comparing single bytes at
// known offsets and by asking ImageMagick's identify and libtiff's tiffinfo, so a layout mistake
// shared by writer and byte checks can still show. Failures are checked by a return of 0 followed
// by BrcamLastError. The tests share one folder on disk, so each file name should belong to one
// test.
class Files_Test : public ::testing::Test {
 protected:
  // The folder is created if needed but never emptied here, so a file from an earlier run stays
  // until a save replaces it.
  void SetUp() override {
    folder = test_home() + "/brevant_files";
    std::filesystem::create_directories(folder);
  }
  std::string path(const std::string& name) { return folder + "/" + name; }
  // A file that cannot be opened gives an empty vector, not an error. Tests that index into the
  // result therefore assert its size, or the success of the save, first.
  static std::vector<uint8_t> bytes_of(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Built byte by byte, least significant first, so the result does not depend on the host's byte
  // order or on alignment. Each byte is widened before its shift, which keeps a top byte of 0x80
  // or more out of the sign bit of an int. There is no bounds check: at + 3 must lie inside b.
  static uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
  }
  static uint16_t u16(const std::vector<uint8_t>& b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
  }
  // Returns width, height, bit depth and channels on one line, such as "5 4 8 srgb". A failed run
  // is recorded but does not stop the test. Callers that compare only a prefix leave the channel
  // text open.
  static std::string identify(const std::string& file) {
    Child_Options options;
    options.args = {"-format", "%w %h %z %[channels]", file};
    const Child_Result result = run_child("/usr/bin/identify", options);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    return result.out;
  }
  static std::string tiffinfo(const std::string& file) {
    Child_Options options;
    options.args = {file};
    const Child_Result result = run_child("/usr/bin/tiffinfo", options);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    // Error text counts as a failure even when the exit status is 0.
    EXPECT_EQ(result.err.find("Error"), std::string::npos) << result.err;
    return result.out;
  }
  std::string folder;
};

std::vector<uint8_t> ramp(size_t count, int step = 1) {
  std::vector<uint8_t> data(count);
  // Values wrap at 256: with step 7, byte 37 is 259 and becomes 3. Neighbouring bytes still differ
  // for the steps used here, so swapped or shifted bytes are noticed.
  for (size_t i = 0; i < count; ++i) data[i] = uint8_t(i * size_t(step));
  return data;
}

TEST_F(Files_Test, RawFilesHoldTheFrameBytes) {
  const auto frame = ramp(5 * 3 * 2);
  // The extension is matched without regard to case, and both raw and bin select the headerless
  // form.
  for (const char* name : {"a.RAW", "b.Bin", "c.raw"}) {
    ASSERT_EQ(BrcamStoreImagePlain(5, 3, 1, frame.data(), path(name).c_str()), 1) << name;
    EXPECT_EQ(bytes_of(path(name)), frame);
  }
  keep_artefact(path("c.raw"), "brevant_frame.raw");
}

TEST_F(Files_Test, PathsAndFormatsThatCannotBeSaved) {
  const auto frame = ramp(64 * 6);
  // The expected code depends on format and extension together: format 7 is refused for BMP here
  // but saved as TIFF in TiffsOfEveryKind. The last row has a valid pair and fails only when the
  // file is opened.
  const struct {
    int format;
    const char* name;
    uint32_t code;
  } cases[] = {{0, "noextension", BrcamBadExtension}, {0, "picture.png", BrcamBadExtension},
               {7, "colour.bmp", BrcamPixelFormatNotSupported},
               {6, "colour.tif", BrcamFormatNotConvertible}, {3, "x.bmp", BrcamInvalidPixelFormat},
               {0, "/nonexistent/folder/x.bmp", BrcamFileNotWritten}};
  for (const auto& c : cases) {
    const std::string file = c.name[0] == '/' ? c.name : path(c.name);
    EXPECT_EQ(BrcamStoreImagePlain(4, 4, c.format, frame.data(), file.c_str()), 0) << c.name;
    EXPECT_EQ(BrcamLastError(), c.code) << c.name;
  }
  EXPECT_EQ(BrcamStoreImagePlain(4, 4, 0, frame.data(), nullptr), 0);
  EXPECT_EQ(BrcamLastError(), BrcamInvalidParameter);
  // The strip would be only 70000 bytes, so it is the width, above 65535, that is refused.
  EXPECT_EQ(BrcamStoreImagePlain(70000, 1, 0, frame.data(), path("wide.tif").c_str()), 0);
  EXPECT_EQ(BrcamLastError(), BrcamFormatNotConvertible);
}

// Sizes at the edge of what each file can describe, from a frame of a few bytes: nothing is
// read before the sizes pass. A geometry that fits gets as far as opening its file (which
// cannot be made in a missing folder); one that does not is refused with the format's code.
TEST_F(Files_Test, FramesTheFileCannotDescribeAreRefusedBeforeAnythingIsWritten) {
  const std::vector<uint8_t> frame(16);
  constexpr uint32_t wide = 65535, huge = 0xFFFFFFFF;
  // The pairs straddle 2^32. For c.tif a row is 131070 bytes: 32768 rows give 4294901760, which
  // leaves room for the 186 other bytes, while one more row gives 4295032830. For k.bmp a row is
  // 196608 bytes, and 21845 rows plus the 54-byte header still fit. o.bmp is about 2^31 bytes and
  // would fit, so its width alone, too large for a signed field, refuses it.
  const struct {
    int format;
    const char* name;
    uint32_t width, height;
    uint32_t code;
  } cases[] = {
      // TIFF: the strip, the resolutions after it and the end of the file within 32 bits.
      {0, "a.tif", wide, wide, BrcamFileNotWritten},
      {1, "b.tif", wide, 32768, BrcamFileNotWritten},
      {1, "c.tif", wide, 32769, BrcamFormatNotConvertible},
      {2, "d.tif", wide, 21845, BrcamFileNotWritten},
      {2, "e.tif", wide, 21846, BrcamFormatNotConvertible},
      {7, "f.tif", wide, 10922, BrcamFileNotWritten},
      {7, "g.tif", wide, 10923, BrcamFormatNotConvertible},
      // BMP: the file size within 32 bits, the width and the negated height signed.
      {0, "h.bmp", 65536, 65535, BrcamFileNotWritten},
      {0, "i.bmp", 65536, 65536, BrcamPixelFormatNotSupported},
      {1, "j.bmp", 65536, 65536, BrcamPixelFormatNotSupported},
      {2, "k.bmp", 65536, 21845, BrcamFileNotWritten},
      {2, "l.bmp", 65536, 21846, BrcamPixelFormatNotSupported},
      {6, "m.bmp", 65536, 16383, BrcamFileNotWritten},
      {6, "n.bmp", 65536, 16384, BrcamPixelFormatNotSupported},
      {0, "o.bmp", 0x80000000u, 1, BrcamPixelFormatNotSupported},
      // Raw: any size whose byte count fits 64 bits.
      {7, "p.raw", 65536, 65536, BrcamFileNotWritten},
      {7, "q.raw", huge, huge, BrcamInvalidParameter},
  };
  for (const auto& c : cases) {
    const std::string file = std::string("/nonexistent/folder/") + c.name;
    // Clears the error first, so a code left by the previous case cannot satisfy this one.
    BrcamSetError(nullptr, 0);
    EXPECT_EQ(BrcamStoreImagePlain(c.width, c.height, c.format, frame.data(), file.c_str()), 0)
        << c.name;
    EXPECT_EQ(BrcamLastError(), c.code) << c.name;
  }
  // A refused frame leaves no file behind.
  EXPECT_EQ(BrcamStoreImagePlain(wide, 32769, 1, frame.data(), path("refused.tif").c_str()), 0);
  EXPECT_EQ(BrcamStoreImagePlain(65536, 65536, 0, frame.data(), path("refused.bmp").c_str()), 0);
  // These checks hold only while no other test writes files with these names, since the folder is
  // not emptied.
  EXPECT_FALSE(std::filesystem::exists(path("refused.tif")));
  EXPECT_FALSE(std::filesystem::exists(path("refused.bmp")));
}

TEST_F(Files_Test, BitmapsOfEveryKind) {
  // 24-bit, width 5: rows of 15 bytes and one padding byte, stored B, G, R.
  const auto rgb = ramp(5 * 4 * 3, 3);
  ASSERT_EQ(BrcamStoreImagePlain(5, 4, 2, rgb.data(), path("rgb.bmp").c_str()), 1);
  auto b = bytes_of(path("rgb.bmp"));
  ASSERT_EQ(b.size(), 54u + 16 * 4);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(u32(b, 2), 54u + 64);
  EXPECT_EQ(u32(b, 10), 54u);
  // A negative height marks rows stored top to bottom, so the frame's first row comes directly
  // after the header.
  EXPECT_EQ(int32_t(u32(b, 22)), -4);
  EXPECT_EQ(u16(b, 28), 24);
  EXPECT_EQ(u32(b, 34), 64u);
  EXPECT_EQ(b[54], rgb[2]);
  EXPECT_EQ(b[56], rgb[0]);
  EXPECT_EQ(b[54 + 15], 0);
  EXPECT_EQ(identify(path("rgb.bmp")), "5 4 8 srgb");
  keep_artefact(path("rgb.bmp"), "brevant_rgb24.bmp");

  // 8-bit with a grey palette.
  const auto grey = ramp(7 * 3, 11);
  ASSERT_EQ(BrcamStoreImagePlain(7, 3, 0, grey.data(), path("grey.bmp").c_str()), 1);
  b = bytes_of(path("grey.bmp"));
  // The pixels start at 54 + 256 * 4 = 1078, after the palette, and rows of 7 are padded to 8.
  ASSERT_EQ(b.size(), 1078u + 8 * 3);
  EXPECT_EQ(u32(b, 46), 256u);
  EXPECT_EQ(b[54 + 4 * 200], 200);
  // Pixel 1 of the second row: the file skips the padding byte (offset 8 + 1), the frame has none
  // (index 7 + 1).
  EXPECT_EQ(b[1078 + 8 + 1], grey[7 + 1]);
  EXPECT_EQ(identify(path("grey.bmp")).substr(0, 5), "7 3 8");

  // 16-bit samples become one byte each: the first without a device (most significant
  // first), the second with a camera that stores them least significant byte first.
  const std::vector<uint8_t> wide = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
  ASSERT_EQ(BrcamStoreImagePlain(4, 1, 1, wide.data(), path("wide.bmp").c_str()), 1);
  b = bytes_of(path("wide.bmp"));
  // Four pixels fill a row exactly, so no padding follows and the tail can be compared whole.
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 1078, b.end()), (std::vector<uint8_t>{0x12, 0x56, 0x9A, 0xDE}));
  BrcamDevice little;
  little.native_format_word = 24;
  ASSERT_EQ(BrcamStoreImage(&little, 4, 1, 1, wide.data(), path("wide2.bmp").c_str()), 1);
  b = bytes_of(path("wide2.bmp"));
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 1078, b.end()), (std::vector<uint8_t>{0x34, 0x78, 0xBC, 0xF0}));

  // 32-bit.
  const auto rgbx = ramp(3 * 2 * 4, 5);
  ASSERT_EQ(BrcamStoreImagePlain(3, 2, 6, rgbx.data(), path("rgbx.BMP").c_str()), 1);
  b = bytes_of(path("rgbx.BMP"));
  ASSERT_EQ(b.size(), 54u + 24);
  EXPECT_EQ(b[54], rgbx[2]);
  // The fourth byte is written as 0 and not copied: the frame holds 15 there.
  EXPECT_EQ(b[57], 0);
  EXPECT_EQ(identify(path("rgbx.BMP")).substr(0, 3), "3 2");
}

TEST_F(Files_Test, TiffsOfEveryKind) {
  // 8-bit, 4 x 2: pixels at 170, strip of 8, resolutions at 178 and 186.
  const auto grey = ramp(8, 30);
  ASSERT_EQ(BrcamStoreImagePlain(4, 2, 0, grey.data(), path("grey.tif").c_str()), 1);
  auto b = bytes_of(path("grey.tif"));
  // The directory starts at 8: a 2-byte count, 13 entries of 12 bytes and a 4-byte link end at
  // 170. The two resolutions take 8 bytes each after the strip.
  ASSERT_EQ(b.size(), 170u + 8 + 16);
  EXPECT_EQ(u16(b, 8), 13);
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 170, b.begin() + 178), grey);
  // Entry 9 of the directory, after the count at 8. An entry's value or offset lies 8 bytes into
  // it, and the next two entries point to the resolutions.
  const size_t strip_count_entry = 10 + 9 * 12;
  EXPECT_EQ(u16(b, strip_count_entry), 279);
  EXPECT_EQ(u32(b, strip_count_entry + 8), 8u);
  EXPECT_EQ(u32(b, strip_count_entry + 12 + 8), 178u);
  EXPECT_EQ(u32(b, strip_count_entry + 24 + 8), 186u);
  std::string info = tiffinfo(path("grey.tif"));
  EXPECT_NE(info.find("Image Width: 4 Image Length: 2"), std::string::npos) << info;
  EXPECT_NE(info.find("Bits/Sample: 8"), std::string::npos) << info;
  EXPECT_EQ(identify(path("grey.tif")).substr(0, 5), "4 2 8");

  // 16-bit from samples stored most significant byte first: written the other way round.
  const std::vector<uint8_t> wide = {0x12, 0x34, 0x56, 0x78};
  ASSERT_EQ(BrcamStoreImagePlain(2, 1, 1, wide.data(), path("wide.tiff").c_str()), 1);
  b = bytes_of(path("wide.tiff"));
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 170, b.begin() + 174), (std::vector<uint8_t>{0x34, 0x12, 0x78, 0x56}));
  info = tiffinfo(path("wide.tiff"));
  EXPECT_NE(info.find("Bits/Sample: 16"), std::string::npos) << info;
  EXPECT_EQ(identify(path("wide.tiff")).substr(0, 6), "2 1 16");
  keep_artefact(path("wide.tiff"), "brevant_grey16.tif");

  // 24-bit and 48-bit colour.
  const auto rgb = ramp(6 * 5 * 3, 7);
  ASSERT_EQ(BrcamStoreImagePlain(6, 5, 2, rgb.data(), path("rgb.tif").c_str()), 1);
  b = bytes_of(path("rgb.tif"));
  // Three 16-bit depths do not fit in an entry's 4-byte value, so they lie at 170 and push the
  // pixels to 176. The colours keep their R, G, B order, unlike in a BMP.
  EXPECT_EQ(u16(b, 170), 8);
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 176, b.begin() + 176 + 90), rgb);
  info = tiffinfo(path("rgb.tif"));
  EXPECT_NE(info.find("Samples/Pixel: 3"), std::string::npos) << info;
  EXPECT_NE(info.find("RGB color"), std::string::npos) << info;
  EXPECT_EQ(identify(path("rgb.tif")), "6 5 8 srgb");
  keep_artefact(path("rgb.tif"), "brevant_rgb24.tif");

  const auto rgb48 = ramp(3 * 2 * 6, 9);
  ASSERT_EQ(BrcamStoreImagePlain(3, 2, 7, rgb48.data(), path("rgb48.tif").c_str()), 1);
  info = tiffinfo(path("rgb48.tif"));
  EXPECT_NE(info.find("Bits/Sample: 16"), std::string::npos) << info;
  EXPECT_EQ(identify(path("rgb48.tif")), "3 2 16 srgb");
}

TEST_F(Files_Test, WidePathsAreConvertedForTheCurrentLocale) {
  const auto frame = ramp(4);
  const std::string narrow = path("wide_name.bmp");
  // Widening char by char is right only for ASCII paths, so the test home must not contain other
  // characters.
  const std::wstring wide(narrow.begin(), narrow.end());
  ASSERT_EQ(BrcamStoreImageWidePlain(2, 2, 0, frame.data(), wide.c_str()), 1);
  EXPECT_TRUE(std::filesystem::exists(narrow));
  EXPECT_EQ(BrcamStoreImageWidePlain(2, 2, 0, frame.data(), L""), 0);
  EXPECT_EQ(BrcamLastError(), BrcamInvalidParameter);
  EXPECT_EQ(BrcamStoreImageWide(nullptr, 2, 2, 0, frame.data(), nullptr), 0);
}

}  // namespace
