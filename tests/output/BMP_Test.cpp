// BMP files: header fields, row padding, top-down rows and widened grey, checked by the
// layout and decoded by ImageMagick.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Output_Fixture.h"
#include "output/BMP_Processor.h"
#include "sim/Sim_File_System.h"

namespace {

using namespace Output_Test;
using Orvix::BMP_Processor;

// ImageMagick's decoding of a file as top-down RGB bytes.
std::string decoded_rgb(const std::string& path) {
  // The "rgb:-" target sends bare samples to standard output, three bytes per pixel without header
  // or row padding, so the result can be compared byte for byte. A failed conversion is recorded
  // here without ending the test, and the caller's comparison still runs.
  const auto r = run_tool("/usr/bin/convert", {path, "-depth", "8", "rgb:-"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  return r.out;
}

class BMP : public testing::Test {
 protected:
  void SetUp() override {
    folder = fresh_folder();
    settings = naming(folder, ".bmp");
  }
  std::string folder;
  User_Settings settings;
  std::string error;
};

TEST_F(BMP, LayoutOfColourAndGreyFrames) {
  struct Case {
    uint16_t width, height, channels;
    uint32_t row, pad, image, file;
    const char* artefact;
  };
  // A row takes three bytes per pixel for grey too, then is padded to a multiple of four. For 641
  // grey pixels: 1923 + 1 = 1924 bytes, times 480 rows = 923520, plus 54 bytes of headers =
  // 923574. The two small cases bring in pads of 1 and 2 and keep no artefact.
  const Case cases[] = {{640, 480, 3, 1920, 0, 921600, 921654, "bmp_rgb8.bmp"},
                        {641, 480, 1, 1923, 1, 923520, 923574, "bmp_grey8.bmp"},
                        {5, 3, 3, 15, 1, 48, 102, nullptr},
                        {6, 2, 1, 18, 2, 40, 94, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.channels);
    const auto frame = pattern<uint8_t>(size_t(c.width) * c.height * c.channels, c.width);
    BMP_Processor bmp(settings, c.width, c.height, c.channels, error);
    EXPECT_EQ(bmp.row_bytes(), c.row);
    EXPECT_EQ(bmp.pad_bytes(), c.pad);
    ASSERT_TRUE(bmp.write_frame8(frame.data())) << error;
    const std::string bytes = read_file(bmp.file_path());

    // Fatal on purpose: the field reads below index into the headers, and a short file would put
    // them out of bounds.
    ASSERT_EQ(bytes.size(), c.file);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(le32(bytes, 2), c.file);
    EXPECT_EQ(le32(bytes, 6), 0u);
    EXPECT_EQ(le32(bytes, 10), 54u);
    EXPECT_EQ(le32(bytes, 14), 40u);
    EXPECT_EQ(le32(bytes, 18), c.width);
    // A negative height marks the rows as stored top-down, so 480 is read back as -480. With a
    // positive value a reader would show the picture upside down.
    EXPECT_EQ(int32_t(le32(bytes, 22)), -int32_t(c.height));
    EXPECT_EQ(le16(bytes, 26), 1u);
    EXPECT_EQ(le16(bytes, 28), 24u);
    EXPECT_EQ(le32(bytes, 30), 0u);
    EXPECT_EQ(le32(bytes, 34), c.image);
    for (size_t at : {38u, 42u, 46u, 50u}) EXPECT_EQ(le32(bytes, at), 0u);

    // Rows in frame order, blue-green-red as delivered, grey widened, zero padding.
    std::string expected_rows, expected_rgb;
    for (size_t y = 0; y < c.height; ++y) {
      for (size_t x = 0; x < c.width; ++x) {
        const size_t at = (y * c.width + x) * c.channels;
        // The comparison yields 1 for colour and 0 for grey. Colour therefore reads offsets 0, 1
        // and 2, while grey reads the same sample three times.
        const uint8_t b = frame[at], g = frame[at + (c.channels == 3)],
                      r = frame[at + 2 * (c.channels == 3)];
        expected_rows += {char(b), char(g), char(r)};
        expected_rgb += {char(r), char(g), char(b)};
      }
      // Padding belongs to the file's rows alone; the decoder drops it, so expected_rgb gets none.
      expected_rows += std::string(c.pad, '\0');
    }
    // Compared inside EXPECT_TRUE so that a mismatch does not print close to a megabyte of binary
    // data.
    EXPECT_TRUE(bytes.substr(54) == expected_rows);
    EXPECT_TRUE(decoded_rgb(bmp.file_path()) == expected_rgb);
    const auto id = run_tool("/usr/bin/identify", {"-format", "%m %w %h", bmp.file_path()});
    EXPECT_EQ(id.out, "BMP3 " + std::to_string(c.width) + " " + std::to_string(c.height)) << id.err;
    if (c.artefact) keep_artefact(bmp.file_path(), c.artefact);
  }
}

TEST_F(BMP, FrameOfHeightZeroIsTheHeadersAlone) {
  // With no rows there is nothing to read from the frame, so a pointer to a single byte is enough.
  BMP_Processor bmp(settings, 640, 0, 3, error);
  const uint8_t none = 0;
  ASSERT_TRUE(bmp.write_frame8(&none)) << error;
  const std::string bytes = read_file(bmp.file_path());
  EXPECT_EQ(bytes.size(), 54u);
  EXPECT_EQ(le32(bytes, 2), 54u);
  EXPECT_EQ(le32(bytes, 34), 0u);
}

TEST_F(BMP, EachFrameIsAFileOfItsOwn) {
  BMP_Processor bmp(settings, 8, 8, 1, error);
  const auto frame = pattern<uint8_t>(64);
  ASSERT_TRUE(bmp.write_frame8(frame.data())) << error;
  ASSERT_TRUE(bmp.write_frame8(frame.data())) << error;
  // The processor advances the index in the settings it was given: the first frame takes 41, the
  // second 42, and 43 is left for the next file.
  EXPECT_TRUE(fs::exists(folder + "/Jupiter__000041__data.bmp"));
  EXPECT_TRUE(fs::exists(folder + "/Jupiter__000042__data.bmp"));
  EXPECT_EQ(settings.index, 43);
  EXPECT_EQ(bmp.get_container_name(), "");
  EXPECT_TRUE(bmp.open());
  EXPECT_TRUE(bmp.close(2));
}

TEST_F(BMP, Failures) {
  const auto frame = pattern<uint8_t>(64 * 64 * 3);
  {
    BMP_Processor bmp(settings, 64, 64, 3, error);
    const std::vector<uint16_t> samples(64 * 64 * 3);
    EXPECT_FALSE(bmp.write_frame16(samples.data()));
    EXPECT_EQ(error, "Save format not supported for your specific settings.");
  }
  {
    // The folder is removed after the settings are built, so the write meets a path that is
    // certain not to exist.
    auto missing = naming(folder + "/gone", ".bmp");
    fs::remove_all(missing.path);
    BMP_Processor bmp(missing, 64, 64, 3, error);
    EXPECT_FALSE(bmp.write_frame8(frame.data()));
    EXPECT_EQ(error, "AVI: Unable to open the Bitmap file container: No such file or directory");
  }
  for (bool grey : {false, true}) {
    Sim::Sim_File_System disk;
    // Room for the 54 header bytes and 1000 more, while the pixels need 64 * 64 * 3 = 12288. The
    // disk thus fills up among the rows, for both grey and colour.
    disk.space_left = 54 + 1000;
    BMP_Processor bmp(settings, 64, 64, grey ? 1 : 3, error, {&disk, nullptr});
    EXPECT_FALSE(bmp.write_frame8(frame.data()));
    EXPECT_EQ(error, "Windows Bitmap write error: No space left on device");
  }
}

// Grey rows are widened and padded a block at a time; colour rows of a multiple of four bytes
// go to the file straight from the frame.
TEST_F(BMP, FailedFramesLeaveNoFile) {
  for (const uint16_t channels : {1, 3}) {
    SCOPED_TRACE(channels);
    // Grey: 42 * 3 = 126 bytes and 2 of padding. Colour: 40 * 3 = 120 bytes and no padding. The
    // widths are chosen so that each way of writing rows meets the failures.
    const uint16_t width = channels == 1 ? 42 : 40;
    folder = fresh_folder("bmp" + std::to_string(channels));
    settings = naming(folder, ".bmp");
    Sim::Sim_File_System disk;
    BMP_Processor bmp(settings, width, 30, channels, error, {&disk, nullptr});
    const auto frame = pattern<uint8_t>(size_t(width) * 30 * channels);
    std::string rgb;  // as ImageMagick decodes it: red, green, blue; the frame is blue first
    for (size_t i = 0; i < size_t(width) * 30; ++i)
      for (size_t k : {2, 1, 0}) rgb += char(frame[channels == 1 ? i : 3 * i + k]);
    const auto write = [&] { return bmp.write_frame8(frame.data()); };
    const auto check = [&](const std::string& file) { EXPECT_TRUE(decoded_rgb(file) == rgb); };
    expect_failed_frames_leave_no_file(disk, folder, error, write, check);
  }
}

}  // namespace
