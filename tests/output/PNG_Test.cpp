// PNG files: checked by pngcheck and decoded by libpng; libpng's own errors become the
// writer's text.

#include <png.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Output_Fixture.h"
#include "output/PNG_Processor.h"
#include "sim/Sim_File_System.h"
#include "support/Png_Read.h"

namespace {

using namespace Output_Test;
using Orvix::PNG_Processor;

// Each test gets a fresh folder and settings whose index starts at 41. The writers take error by
// reference, so a text set by one writer stays there until something overwrites it.
class PNG : public testing::Test {
 protected:
  void SetUp() override {
    folder = fresh_folder();
    settings = naming(folder, ".png");
  }
  std::string folder;
  User_Settings settings;
  std::string error;
};

TEST_F(PNG, FramesOfEachDepthAndColourType) {
  struct Case {
    uint16_t width, height;
    int depth, channels;
    const char* artefact;
  };
  // Three of the four rows end off a four-byte boundary: 641 * 3 = 1923 bytes, 97 * 2 = 194 and 97
  // * 6 = 582. A writer that assumed aligned or padded rows would shift the pixels from the second
  // row on.
  const Case cases[] = {{641, 37, 8, 3, "png_rgb8.png"},
                        {640, 48, 8, 1, "png_grey8.png"},
                        {97, 31, 16, 1, "png_grey16.png"},
                        {97, 31, 16, 3, "png_rgb16.png"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " " << c.depth << " " << c.channels);
    const size_t samples = size_t(c.width) * c.height * c.channels;
    PNG_Processor png(settings, c.width, c.height, c.depth, c.channels, error);
    std::vector<uint16_t> expected;
    if (c.depth == 8) {
      const auto frame = pattern<uint8_t>(samples, c.width);
      ASSERT_TRUE(png.write_frame8(frame.data())) << error;
      expected.assign(frame.begin(), frame.end());
    } else {
      const auto frame = pattern<uint16_t>(samples, c.width);
      ASSERT_TRUE(png.write_frame16(frame.data())) << error;
      expected = frame;
    }
    const auto check = run_tool("/usr/bin/pngcheck", {"-v", png.file_path()});
    EXPECT_EQ(check.exit_status, 0) << check.out << check.err;
    // Only the critical chunks: no text or other ancillary chunks.
    for (const char* chunk : {"tEXt", "zTXt", "iTXt", "gAMA", "sRGB", "pHYs", "tIME"})
      EXPECT_EQ(check.out.find(chunk), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("chunk IHDR"), std::string::npos) << check.out;

    const Png_Pixels d = read_png(png.file_path());
    EXPECT_EQ(d.width, c.width);
    EXPECT_EQ(d.height, c.height);
    EXPECT_EQ(d.bit_depth, c.depth);
    EXPECT_EQ(d.colour_type, c.channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY);
    EXPECT_EQ(d.interlace, PNG_INTERLACE_NONE);
    EXPECT_TRUE(d.samples == expected);
    keep_artefact(png.file_path(), c.artefact);
  }
  // A stored frame uses up one number, so four cases take the index from 41 to 45.
  EXPECT_EQ(settings.index, 45);
}

TEST_F(PNG, FileThatCannotBeCreated) {
  auto missing = naming(folder + "/gone", ".png");
  // The folder has to be absent when the frame is written, whatever naming() did with it.
  // remove_all accepts a path that does not exist.
  fs::remove_all(missing.path);
  PNG_Processor png(missing, 8, 8, 8, 1, error);
  const auto frame = pattern<uint8_t>(64);
  EXPECT_FALSE(png.write_frame8(frame.data()));
  EXPECT_EQ(error, "No such file or directory writing PNG file");
}

// libpng stops on its own errors; they come back as the writer's text instead of ending
// the program.
TEST_F(PNG, LibpngErrorsBecomeTheErrorText) {
  const auto frame = pattern<uint8_t>(256 * 256 * 3);
  {
    Sim::Sim_File_System disk;
    // The raw frame has 256 * 256 * 3 = 196608 bytes. Its compressed form must still exceed 5000,
    // or the disk would not run full partway and the expected error would not arise.
    disk.space_left = 5000;
    PNG_Processor png(settings, 256, 256, 8, 3, error, {&disk, nullptr});
    EXPECT_FALSE(png.write_frame8(frame.data()));
    EXPECT_EQ(error, "PNG write error: Unable to write the file: No space left on device");
    // The next frame, with room again, is written normally.
    disk.space_left = -1;
    // The same writer is used again on purpose: nothing of the failed frame, neither libpng state
    // nor half a file, may carry over.
    EXPECT_TRUE(png.write_frame8(frame.data())) << error;
    EXPECT_EQ(read_png(png.file_path()).width, 256u);
  }
  // PNG allows no width of 0, so libpng rejects the header before it needs a pixel; the larger
  // buffer passed here is of no consequence.
  PNG_Processor empty(settings, 0, 4, 8, 1, error);
  EXPECT_FALSE(empty.write_frame8(frame.data()));
  EXPECT_EQ(error, "PNG write error: Invalid IHDR data");
}

TEST_F(PNG, FailedFramesLeaveNoFile) {
  expect_failed_frames_of_each_kind_leave_no_file<PNG_Processor>(
      "png", ".png", 40, 30, error,
      [](const std::string& file, int, int, const std::vector<uint16_t>& samples) {
        const auto verdict = run_tool("/usr/bin/pngcheck", {file});
        EXPECT_EQ(verdict.exit_status, 0) << verdict.out << verdict.err;
        EXPECT_TRUE(read_png(file).samples == samples);
      });
}

TEST_F(PNG, FrameOfTheOtherDepthIsRefused) {
  PNG_Processor png16(settings, 4, 4, 16, 1, error);
  const auto bytes = pattern<uint8_t>(16);
  // A 4 by 4 frame of 16-bit samples would take 32 bytes and this buffer has 16, so the refusal
  // has to come before the pixels are read.
  EXPECT_FALSE(png16.write_frame8(bytes.data()));
  EXPECT_EQ(error, "Save format not supported for your specific settings.");
  PNG_Processor png8(settings, 4, 4, 8, 1, error);
  const auto samples = pattern<uint16_t>(16);
  EXPECT_FALSE(png8.write_frame16(samples.data()));
  EXPECT_EQ(settings.index, 41);  // nothing named
}

TEST_F(PNG, SingleImageAfterFrameTwelve) {
  settings.index = 12;
  PNG_Processor frames(settings, 8, 4, 8, 3, error);
  const auto frame = pattern<uint8_t>(8 * 4 * 3);
  ASSERT_TRUE(frames.write_frame8(frame.data()));
  EXPECT_EQ(settings.index, 13);
  // The constructor without depth and channels makes a single 8-bit RGB image. It takes the number
  // of the last frame, index - 1 = 12, and leaves the index at 13, so the image sits beside the
  // frame it belongs to.
  PNG_Processor image(settings, 8, 4, error);
  ASSERT_TRUE(image.write_frame8(frame.data())) << error;
  EXPECT_EQ(image.file_path(), folder + "/Jupiter__000012__histogram.png");
  EXPECT_EQ(settings.index, 13);
  const Png_Pixels d = read_png(image.file_path());
  EXPECT_EQ(d.colour_type, PNG_COLOR_TYPE_RGB);
  EXPECT_EQ(d.bit_depth, 8);
  keep_artefact(image.file_path(), "png_histogram.png");
}

}  // namespace
