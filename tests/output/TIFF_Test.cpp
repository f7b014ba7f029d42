// TIFF files: tags and strips checked by tiffinfo and libtiff, data read back; the reader of
// calibration masters takes what it can fill and refuses every other file with a text.

#include <tiffio.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Output_Fixture.h"
#include "output/TIFF_Processor.h"
#include "sim/Sim_File_System.h"

namespace {

using namespace Output_Test;
using Orvix::TIFF_Processor;

// Zeroes stand for a tag that was not read, so an expectation on a real value fails cleanly when
// the file would not open.
struct Tags {
  uint32_t width = 0, height = 0, rows_per_strip = 0, strips = 0;
  uint16_t bits = 0, samples = 0, photometric = 0, compression = 0, planar = 0, orientation = 0;
};

Tags read_tags(const std::string& path) {
  Tags t;
  // "c": the strips as stored, without the reader's chopping of large strips.
  TIFF* tif = TIFFOpen(path.c_str(), "rc");
  // The caller gets all-zero tags instead of a null handle; a strip count of 0 then fails the
  // comparison with 1 or 2.
  if (!tif) return t;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &t.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &t.height);
  TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &t.rows_per_strip);
  TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &t.bits);
  TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &t.samples);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &t.photometric);
  TIFFGetField(tif, TIFFTAG_COMPRESSION, &t.compression);
  TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &t.planar);
  TIFFGetField(tif, TIFFTAG_ORIENTATION, &t.orientation);
  // Derived by libtiff from the height and the rows per strip: 30 rows at 20 per strip give 2.
  t.strips = TIFFNumberOfStrips(tif);
  TIFFClose(tif);
  return t;
}

// Every sample of the file's rows, read by libtiff.
std::vector<uint16_t> read_samples(const std::string& path) {
  // 8-bit samples are widened to 16 bits, so one vector type serves both depths and a test can
  // compare it directly with its expected values. An empty result means that the file did not open
  // or a row failed.
  std::vector<uint16_t> out;
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return out;
  uint32_t height = 0;
  uint16_t bits = 0;
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  // Size in bytes of one row with its channels interleaved: 97 pixels of 16-bit RGB take 97 * 3 *
  // 2 = 582 bytes, which become 291 samples below.
  std::vector<uint8_t> row(size_t(TIFFScanlineSize(tif)));
  for (uint32_t r = 0; r < height; ++r) {
    if (TIFFReadScanline(tif, row.data(), r, 0) < 0) return {};
    if (bits == 16) {
      // libtiff has already put 16-bit samples into the host's byte order, so the row can be read
      // as uint16_t without swapping.
      const auto* s = reinterpret_cast<const uint16_t*>(row.data());
      out.insert(out.end(), s, s + row.size() / 2);
    } else {
      out.insert(out.end(), row.begin(), row.end());
    }
  }
  TIFFClose(tif);
  return out;
}

// A master file made by libtiff directly, with the given layout.
struct Master_Layout {
  // The defaults describe a readable 16-bit grey master with 4 * 2 * 2 = 16 bytes of data; a test
  // changes just the fields it is about.
  uint32_t width = 4, height = 2;
  uint16_t samples = 1, bits = 16, planar = PLANARCONFIG_CONTIG,
           compression = COMPRESSION_NONE, sample_format = SAMPLEFORMAT_UINT;
  // When false the tag is left out of the file, while planar still decides how the data is split
  // into strips.
  bool write_planar_tag = true;
};

// Expects data to hold width * height * samples * bits / 8 bytes in host byte order, plane after
// plane when the layout is separate. Returns void because ASSERT_NE can only be used in such a
// function; its failure leaves this helper, not the calling test.
void write_master(const std::string& path, const Master_Layout& m, const std::vector<uint8_t>& data) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, m.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, m.height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, m.samples);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, m.bits);
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, m.sample_format);
  if (m.write_planar_tag) TIFFSetField(tif, TIFFTAG_PLANARCONFIG, m.planar);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, m.compression);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, m.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  // Two or four samples are one more than grey or RGB needs. The surplus channel is declared as
  // alpha, which is what makes these files count as transparent.
  if (m.samples == 2 || m.samples == 4) {
    const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  // One strip covers the full height, so strip 0 holds a whole contiguous image and strip s holds
  // plane s of a separate one.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, m.height);
  if (m.planar == PLANARCONFIG_SEPARATE) {
    // For 4 x 2 pixels of 8-bit RGB, 24 bytes split into planes of 8, starting at offsets 0, 8 and
    // 16.
    const size_t plane = data.size() / m.samples;
    for (uint16_t s = 0; s < m.samples; ++s)
      TIFFWriteEncodedStrip(tif, s, const_cast<uint8_t*>(data.data()) + s * plane, tmsize_t(plane));
  } else {
    TIFFWriteEncodedStrip(tif, 0, const_cast<uint8_t*>(data.data()), tmsize_t(data.size()));
  }
  TIFFClose(tif);
}

// Besides returning the printed tags it acts as a check: anything on stderr fails the test, so a
// file that draws a warning is caught even when the exit status is 0.
std::string tiffinfo(const std::string& path) {
  const auto r = run_tool("/usr/bin/tiffinfo", {path});
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  return r.out;
}

// The processors report into the error member they are given at construction, and the tests read
// it after each call. As a fixture member it outlives the processors, which are locals of the
// tests.
class TIFF_Files : public testing::Test {
 protected:
  void SetUp() override {
    folder = fresh_folder();
    settings = naming(folder, ".tif");
  }
  std::string folder;
  User_Settings settings;
  std::string error;
};

TEST_F(TIFF_Files, FramesOfEachDepthAndColourType) {
  struct Case {
    uint16_t width, height;
    int depth, channels;
    // 8-bit frames get width * channels rows per strip: 640 * 3 = 1920 puts 48 rows in one strip,
    // while 20 * 1 = 20 splits 30 rows into two. 16-bit frames use the image height, hence one
    // strip.
    uint32_t rows_per_strip, strips;
    const char* photometric;
    const char* artefact;
  };
  const Case cases[] = {{640, 48, 8, 3, 1920, 1, "RGB color", "tiff_rgb8.tif"},
                        {20, 30, 8, 1, 20, 2, "min-is-black", "tiff_grey8.tif"},
                        {97, 31, 16, 1, 31, 1, "min-is-black", "tiff_grey16.tif"},
                        {97, 31, 16, 3, 31, 1, "RGB color", "tiff_rgb16.tif"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " " << c.depth << " " << c.channels);
    const size_t samples = size_t(c.width) * c.height * c.channels;
    TIFF_Processor tiff(settings, c.width, c.height, c.depth, c.channels, error);
    // Held as 16-bit values at either depth, to match what read_samples returns.
    std::vector<uint16_t> expected;
    if (c.depth == 8) {
      const auto frame = pattern<uint8_t>(samples, c.width);
      ASSERT_TRUE(tiff.write_frame8(frame.data())) << error;
      expected.assign(frame.begin(), frame.end());
    } else {
      const auto frame = pattern<uint16_t>(samples, c.width);
      ASSERT_TRUE(tiff.write_frame16(frame.data())) << error;
      expected = frame;
    }
    const std::string info = tiffinfo(tiff.file_path());
    EXPECT_NE(info.find("Image Width: " + std::to_string(c.width) + " Image Length: " +
                        std::to_string(c.height)),
              std::string::npos) << info;
    EXPECT_NE(info.find("Bits/Sample: " + std::to_string(c.depth)), std::string::npos) << info;
    EXPECT_NE(info.find("Samples/Pixel: " + std::to_string(c.channels)), std::string::npos);
    EXPECT_NE(info.find("Rows/Strip: " + std::to_string(c.rows_per_strip)), std::string::npos)
        << info;
    EXPECT_NE(info.find("Compression Scheme: None"), std::string::npos) << info;
    EXPECT_NE(info.find(std::string("Photometric Interpretation: ") + c.photometric),
              std::string::npos) << info;
    EXPECT_NE(info.find("Planar Configuration: single image plane"), std::string::npos) << info;
    EXPECT_NE(info.find("Orientation: row 0 top, col 0 lhs"), std::string::npos) << info;

    const Tags t = read_tags(tiff.file_path());
    EXPECT_EQ(t.strips, c.strips);
    EXPECT_EQ(t.compression, COMPRESSION_NONE);
    EXPECT_TRUE(read_samples(tiff.file_path()) == expected);
    keep_artefact(tiff.file_path(), c.artefact);
  }
}

TEST_F(TIFF_Files, WriteFailures) {
  auto missing = naming(folder + "/gone", ".tif");
  // Removed after the settings are built, so the folder is sure to be absent when the processors
  // try to write.
  fs::remove_all(missing.path);
  const auto bytes = pattern<uint8_t>(64 * 64 * 3);
  const auto samples = pattern<uint16_t>(64 * 64 * 3);
  TIFF_Processor tiff8(missing, 64, 64, 8, 3, error);
  EXPECT_FALSE(tiff8.write_frame8(bytes.data()));
  EXPECT_EQ(error, "No such file or directory");
  TIFF_Processor tiff16(missing, 64, 64, 16, 3, error);
  EXPECT_FALSE(tiff16.write_frame16(samples.data()));
  // The 16-bit writer puts a heading before the system's text, whereas the 8-bit writer above
  // gives the bare text.
  EXPECT_EQ(error, "File Save Error\n\nNo such file or directory");
  // The folder is still missing here, yet the text is about the format: a depth that does not fit
  // the processor is reported ahead of any file error.
  EXPECT_FALSE(tiff16.write_frame8(bytes.data()));
  EXPECT_EQ(error, "Save format not supported for your specific settings.");

  // The pixels take 64 * 64 * 3 = 12288 bytes. The disk fills up within the 8-byte TIFF header,
  // then amid the pixels, and last with only 20 bytes beyond the pixels, too few for header and
  // tag directory together. The last case shows that a failure after the pixel data must be
  // reported too.
  for (int64_t space : {int64_t(4), int64_t(5000), int64_t(64 * 64 * 3 + 20)}) {
    SCOPED_TRACE(space);
    // A new disk for each round, so that space used by one case does not count against the next.
    Sim::Sim_File_System disk;
    disk.space_left = space;
    TIFF_Processor full(settings, 64, 64, 8, 3, error, {&disk, nullptr});
    EXPECT_FALSE(full.write_frame8(bytes.data()));
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
  }
}

TEST_F(TIFF_Files, FailedFramesLeaveNoFile) {
  // 8-bit grey rows go in two strips of 20 rows.
  expect_failed_frames_of_each_kind_leave_no_file<TIFF_Processor>(
      "tiff", ".tif", 20, 30, error,
      [](const std::string& file, int depth, int channels, const std::vector<uint16_t>& samples) {
        // At 20 x 30, 8-bit RGB has 60 rows per strip and 16-bit frames have 30, so both fit in
        // one strip; only 8-bit grey needs a second, with the remaining 10 rows.
        EXPECT_EQ(read_tags(file).strips, depth == 8 && channels == 1 ? 2u : 1u);
        // Called for the expectations inside it; the returned text is not needed.
        tiffinfo(file);
        EXPECT_TRUE(read_samples(file) == samples);
      });
}

TEST_F(TIFF_Files, MastersAreReadBack) {
  // A 16-bit grey master of 4 x 2: eight values, first row first.
  const std::vector<uint16_t> values{1, 2, 3, 65535, 5, 6, 7, 40000};
  std::vector<uint8_t> data(values.size() * 2);
  // A plain memory copy keeps the host's byte order, which libtiff expects from the data handed to
  // it.
  std::memcpy(data.data(), values.data(), data.size());
  write_master(folder + "/dark16.tif", {}, data);

  TIFF_Processor reader(error);
  std::vector<uint16_t> pixels16;
  uint32_t width = 0, height = 0;
  uint16_t samples = 0, bits = 0;
  ASSERT_TRUE(reader.read_frame16(pixels16, width, height, samples, bits, folder + "/dark16.tif"))
      << error;
  EXPECT_EQ(pixels16, values);
  EXPECT_EQ(width, 4u);
  EXPECT_EQ(height, 2u);
  EXPECT_EQ(samples, 1);
  EXPECT_EQ(bits, 16);

  // The writer's own RGB frame, and a grey file without a PlanarConfiguration tag (the TIFF
  // default, contiguous, applies).
  const auto frame = pattern<uint8_t>(33 * 7 * 3);
  // A row is 33 * 3 = 99 bytes, not a multiple of 2 or 4, so row padding in the writer or reader
  // would shift the following rows and show in the comparison.
  TIFF_Processor writer(settings, 33, 7, 8, 3, error);
  ASSERT_TRUE(writer.write_frame8(frame.data())) << error;
  std::vector<uint8_t> pixels8;
  // The reader and its output variables are reused from the 16-bit read, so each successful read
  // has to replace the earlier results.
  ASSERT_TRUE(reader.read_frame8(pixels8, width, height, samples, bits, writer.file_path()))
      << error;
  EXPECT_EQ(pixels8, frame);
  EXPECT_EQ(samples, 3);
  EXPECT_EQ(bits, 8);

  Master_Layout untagged;
  untagged.bits = 8;
  untagged.write_planar_tag = false;
  write_master(folder + "/untagged.tif", untagged, std::vector<uint8_t>(8, 9));
  ASSERT_TRUE(reader.read_frame8(pixels8, width, height, samples, bits, folder + "/untagged.tif"))
      << error;
  EXPECT_EQ(pixels8, std::vector<uint8_t>(8, 9));
}

TEST_F(TIFF_Files, MastersThatCannotBeFilledAreRefused) {
  const std::string planar =
      "TIFF Planar unsupported.\n\nPlease submit a TIFF in RGBRGBRGB and not RRRGGGBBB.";
  const std::string transparency =
      "This TIFF seems to have transparency.\n\nTransparency is not supported for calibration "
      "frames.";
  const std::string compressed =
      "This TIFF seems to be compressed.\n\nCompression is not supported for calibration frames.";
  const std::string not_unsigned =
      "This TIFF holds signed or floating-point samples.\n\nCalibration frames need unsigned "
      "integer samples.";
  struct Case {
    const char* name;
    Master_Layout layout;
    // Chooses read_frame16 or read_frame8, and with it the depth the reader demands.
    bool read16;
    std::string text;
  };
  // Width and height keep their defaults of 4 and 2, since none of the refusals depends on the
  // size.
  auto layout = [](uint16_t samples, uint16_t bits, uint16_t planar, uint16_t compression,
                 uint16_t format) {
    Master_Layout m;
    m.samples = samples;
    m.bits = bits;
    m.planar = planar;
    m.compression = compression;
    m.sample_format = format;
    return m;
  };
  const uint16_t contig = PLANARCONFIG_CONTIG, none = COMPRESSION_NONE, uint = SAMPLEFORMAT_UINT;
  // Most rows break one rule and match the requested depth otherwise, so the text can come from
  // that rule alone. The float row also has 32 bits where 16 are asked for; its expected text
  // shows that the sample format is judged before the depth.
  const Case cases[] = {
      {"planar", layout(3, 8, PLANARCONFIG_SEPARATE, none, uint), false, planar},
      {"grey_alpha", layout(2, 8, contig, none, uint), false, transparency},
      {"rgba", layout(4, 16, contig, none, uint), true, transparency},
      {"lzw", layout(1, 8, contig, COMPRESSION_LZW, uint), false, compressed},
      {"float", layout(1, 32, contig, none, SAMPLEFORMAT_IEEEFP), true, not_unsigned},
      {"signed", layout(1, 16, contig, none, SAMPLEFORMAT_INT), true, not_unsigned},
      {"eight_for_sixteen", layout(1, 8, contig, none, uint), true,
       "This TIFF has 8 bits per sample.\n\nThe current camera format needs a 16-bit "
       "calibration frame."},
      {"sixteen_for_eight", layout(3, 16, contig, none, uint), false,
       "This TIFF has 16 bits per sample.\n\nThe current camera format needs a 8-bit "
       "calibration frame."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder + "/" + c.name + ".tif";
    // The 16-bit RGBA case needs 4 * 2 * 4 * 16 / 8 = 64 bytes.
    const size_t bytes = size_t(c.layout.width) * c.layout.height * c.layout.samples * c.layout.bits / 8;
    write_master(path, c.layout, pattern<uint8_t>(bytes));
    TIFF_Processor reader(error);
    // One element in each vector and 77 in the numbers are marks that a refused read must leave
    // alone; the sizes still have to add up to 2 afterwards.
    std::vector<uint8_t> pixels8{1};
    std::vector<uint16_t> pixels16{1};
    uint32_t width = 77, height = 77;
    uint16_t samples = 77, bits = 77;
    const bool read = c.read16
                          ? reader.read_frame16(pixels16, width, height, samples, bits, path)
                          : reader.read_frame8(pixels8, width, height, samples, bits, path);
    EXPECT_FALSE(read);
    EXPECT_EQ(error, c.text);
    EXPECT_EQ(width, 77u);  // outputs untouched
    EXPECT_EQ(pixels8.size() + pixels16.size(), 2u);
  }
}

// Exercises the layout check on bare tag values, without a file. Of the planar values tried only
// 1, contiguous, passes; 0 is refused like 2, so a missing tag has to be given its default before
// this call.
TEST_F(TIFF_Files, ReadableLayouts) {
  TIFF_Processor reader(error);
  struct Case {
    uint16_t planar, samples, compression;
    const char* starts;  // "" for readable
  };
  const Case cases[] = {{1, 1, 1, ""},         {1, 3, 1, ""},
                        {0, 1, 1, "TIFF Planar"}, {2, 3, 1, "TIFF Planar"},
                        {1, 2, 1, "This TIFF seems to have transparency"},
                        {1, 4, 1, "This TIFF seems to have transparency"},
                        {1, 1, 5, "This TIFF seems to be compressed"}};
  for (const auto& c : cases) {
    // A known text in place shows whether an accepted layout leaves the error alone, neither
    // clearing nor replacing it.
    error = "untouched";
    EXPECT_EQ(reader.check_readable(c.planar, c.samples, c.compression), *c.starts == '\0');
    // rfind with position 0 can match only at the start, so this is a prefix test: for the
    // expected refusal, or for the untouched mark when the layout is readable.
    EXPECT_EQ(error.rfind(*c.starts ? c.starts : "untouched", 0), 0u) << error;
  }
}

TEST_F(TIFF_Files, UnreadableFiles) {
  TIFF_Processor reader(error);
  std::vector<uint8_t> pixels;
  uint32_t width = 0, height = 0;
  uint16_t samples = 0, bits = 0;
  EXPECT_FALSE(reader.read_frame8(pixels, width, height, samples, bits, folder + "/none.tif"));
  EXPECT_EQ(error, "TIFF Open Error\n\nNo such file or directory");

  write_file(folder + "/text.tif", "this is not an image");
  EXPECT_FALSE(reader.read_frame8(pixels, width, height, samples, bits, folder + "/text.tif"));
  EXPECT_EQ(error.rfind("TIFF Open Error\n\n", 0), 0u);
  // The wording after the heading is left open, but there must be some.
  EXPECT_GT(error.size(), std::string("TIFF Open Error\n\n").size());

  // A header that promises far more rows than the file holds.
  Master_Layout big;
  big.bits = 8;
  big.width = 4000;
  big.height = 4000;
  write_master(folder + "/cut.tif", big, pattern<uint8_t>(4000 * 4000));
  const std::string whole = read_file(folder + "/cut.tif");
  // Keeps the 8-byte header and the last 300 bytes of a file of over 16,000,000. The header still
  // gives the tag directory's old offset, behind the pixels, which now lies far past the end of
  // the 308 bytes.
  write_file(folder + "/cut.tif", whole.substr(0, 8) + whole.substr(whole.size() - 300) );
  EXPECT_FALSE(reader.read_frame8(pixels, width, height, samples, bits, folder + "/cut.tif"));
  // None of the three failed reads may leave pixels behind, not even a buffer sized in advance.
  EXPECT_TRUE(pixels.empty());
}

TEST_F(TIFF_Files, SingleImageAfterFrameSeven) {
  // The file name carries the index less one, so 8 yields 000007. Saving a single image must not
  // advance the counter, as the check on the index below confirms.
  settings.index = 8;
  TIFF_Processor image(settings, 16, 8, error);
  // This constructor takes no depth or channel count; the image is 8-bit RGB, so the buffer must
  // hold 16 * 8 * 3 = 384 bytes.
  const auto picture = pattern<uint8_t>(16 * 8 * 3);
  ASSERT_TRUE(image.write_frame8(picture.data())) << error;
  EXPECT_EQ(image.file_path(), folder + "/Jupiter__000007__histogram.tif");
  EXPECT_EQ(settings.index, 8);
  const Tags t = read_tags(image.file_path());
  EXPECT_EQ(t.samples, 3);
  EXPECT_EQ(t.bits, 8);
  keep_artefact(image.file_path(), "tiff_histogram.tif");
}

}  // namespace
