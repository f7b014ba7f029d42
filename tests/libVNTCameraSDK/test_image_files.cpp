// Image files saved by a camera session: BMP checked byte by byte and by ImageMagick, PNG by
// pngcheck and libpng, JPEG by libjpeg, raw files by their bytes; and the refusals.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// clang-format off
#include <jpeglib.h>
// clang-format on
#include <png.h>

#include "Vnt_File_Checks.h"
#include "Vnt_Session_Rig.h"
#include "libVNTCameraSDK/src/CameraApi_Session.h"
#include "libVNTCameraSDK/src/ImageFiles.h"
#include "support/Test_Artefacts.h"

using namespace vnt;

namespace {

// The raw writer takes this format, while the BMP, JPEG and PNG writers refuse it with -4.
constexpr uint32_t kBayerGrbg8 = 0x01080008;

// The record and the bytes are separate on purpose: a test can state a size in info that differs
// from what data really holds.
struct Image {
  stImageInfo info{};
  std::vector<uint8_t> data;
};

// An image whose pixel (x, y) has channel c = f(x, y, c), in the byte order of the format.
template <typename F>
Image make_image(int width, int height, uint32_t format, F f) {
  Image image;
  // The byte count of a pixel doubles as its channel count here, so this builder suits formats
  // with one byte per channel; make_words serves the 16-bit ones.
  const int bpp = image_bytes_per_pixel(format);
  image.info.width = width;
  image.info.height = height;
  image.info.size = width * height * bpp;
  image.info.pixelFormat = format;
  image.data.resize(static_cast<size_t>(image.info.size));
  // Rows run from the top and are packed without padding. In a 4-pixel-wide RGB image, channel 2
  // of pixel (1, 1) lands at byte (1 * 4 + 1) * 3 + 2 = 17.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < bpp; ++c)
        image.data[static_cast<size_t>((y * width + x) * bpp + c)] = f(x, y, c);
  return image;
}

// Builds single-channel images of 16-bit words. It takes a plain function pointer, so a lambda
// passed to it cannot capture anything.
Image make_words(int width, int height, uint32_t format, uint16_t (*f)(int x, int y)) {
  Image image;
  image.info = {width, height, width * height * 2, format, 0, 0, 0};
  image.data.resize(static_cast<size_t>(image.info.size));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint16_t w = f(x, y);
      // Copied as bytes because the vector has no 16-bit elements; the word keeps the byte order
      // of the machine.
      std::memcpy(image.data.data() + 2 * (y * width + x), &w, 2);
    }
  return image;
}

// Gives each test a fresh folder and session. The folder is declared first, so it exists before
// the session and outlives it; the tests name their files relative to it.
class Vnt_Image_Files : public ::testing::Test {
 protected:
  // The base name carries no extension: the session adds .bmp, .png, .jpg or .raw according to the
  // type.
  int save(const Image& image, const char* base, int type, int quality = 95) {
    return session.CameraSaveImage(base, image.data.data(), &image.info, type, quality);
  }

  Working_Folder folder;
  // No camera stands behind this session. Saving works from the pixel pointer and the record
  // passed in.
  CameraControl session{nullptr};
};

// A PNG read back with libpng's simplified reader as grey or RGB bytes.
std::vector<uint8_t> read_png(const std::string& path, bool rgb, int* width, int* height) {
  png_image image;
  // libpng's simplified reader needs the structure zeroed and its version set before the first
  // call, and refuses it otherwise.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  // A failure returns an empty vector and leaves width and height untouched, so callers start them
  // at 0 and check the result.
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  // Set after the header is read, since that step fills in the file's own format, and before
  // PNG_IMAGE_SIZE, which works out the buffer size from the format chosen here.
  image.format = rgb ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means tightly packed rows from the top, the same layout that make_image
  // produces.
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  return pixels;
}

// A JPEG decoded with libjpeg; the component count in `components`.
std::vector<uint8_t> read_jpeg(const std::string& path, int* width, int* height,
                               int* components) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return {};
  jpeg_decompress_struct info;
  jpeg_error_mgr error;
  // The error manager must be in place before jpeg_create_decompress, which may already report
  // through it.
  info.err = jpeg_std_error(&error);
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  // The output width, height and component count read below are settled by this call, so they must
  // not be read earlier.
  jpeg_start_decompress(&info);
  *width = static_cast<int>(info.output_width);
  *height = static_cast<int>(info.output_height);
  *components = info.output_components;
  const size_t row = static_cast<size_t>(info.output_width) * static_cast<size_t>(*components);
  std::vector<uint8_t> pixels(row * info.output_height);
  // jpeg_read_scanlines advances output_scanline itself, so the loop needs no counter. All rows
  // have to be read before jpeg_finish_decompress.
  while (info.output_scanline < info.output_height) {
    JSAMPROW line = pixels.data() + row * info.output_scanline;
    jpeg_read_scanlines(&info, &line, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  // libjpeg does not close a file given to jpeg_stdio_src, so it is closed here, after the decoder
  // that reads from it is gone.
  std::fclose(file);
  return pixels;
}

// A failed run returns the tool's error text instead of throwing, so the comparison in the test
// fails and prints the reason.
std::string identify(const std::string& format, const std::string& path) {
  const Tool_Result r = run_tool("/usr/bin/identify", {"-format", format, path});
  return r.exit_status == 0 ? r.out : "identify failed: " + r.err;
}

}  // namespace

TEST_F(Vnt_Image_Files, mono_bmp_has_the_palette_layout_and_bottom_up_rows) {
  const Image image = make_image(640, 480, CAMERA_MEDIA_TYPE_MONO8,
                                 [](int x, int y, int) { return uint8_t(x / 3 + y * 7); });
  ASSERT_EQ(save(image, "mono", kImageFileBmp), 0);
  const auto bytes = file_bytes("mono.bmp");
  // 54 bytes of headers, a palette of 256 * 4 = 1024, four zero bytes and 640 * 480 = 307200
  // pixels. The first three add up to 1082, the pixel offset checked below.
  ASSERT_EQ(bytes.size(), 308282u);
  EXPECT_EQ(text_at(bytes, 0, 2), "BM");
  EXPECT_EQ(le32_at(bytes, 2), 308282u);
  EXPECT_EQ(le32_at(bytes, 10), 1082u);
  EXPECT_EQ(le32_at(bytes, 14), 40u);
  EXPECT_EQ(le32_at(bytes, 18), 640u);
  // In a BMP a positive height means that the rows are stored from the bottom up.
  EXPECT_EQ(le32_at(bytes, 22), 480u);
  EXPECT_EQ(le16_at(bytes, 26), 1);
  EXPECT_EQ(le16_at(bytes, 28), 8);
  EXPECT_EQ(le32_at(bytes, 30), 0u);
  EXPECT_EQ(le32_at(bytes, 34), 307200u);
  EXPECT_EQ(le32_at(bytes, 46), 256u);
  for (int i : {0, 1, 128, 255}) {
    // A palette entry is blue, green, red and a reserved zero. Entry 255 starts at 54 + 1020 =
    // 1074 and ends at 1078, where the four zero bytes begin.
    const size_t at = 54 + 4 * static_cast<size_t>(i);
    EXPECT_EQ(bytes[at], i);
    EXPECT_EQ(bytes[at + 1], i);
    EXPECT_EQ(bytes[at + 2], i);
    EXPECT_EQ(bytes[at + 3], 0);
  }
  EXPECT_EQ(le32_at(bytes, 1078), 0u);
  // The file's first row is the image's last.
  EXPECT_EQ(0, std::memcmp(bytes.data() + 1082, image.data.data() + 479 * 640, 640));
  EXPECT_EQ(0, std::memcmp(bytes.data() + 1082 + 479 * 640, image.data.data(), 640));
  // An independent reader sees the image the right way up.
  EXPECT_EQ(identify("%m %w %h", "mono.bmp"), "BMP3 640 480");
  // Pixel (6, 2) is 6 / 3 + 2 * 7 = 16. Pixel (0, 479) is 3353, which wraps to 25 in a byte. One
  // lies near the top and the other in the last row, so a flipped image would not match.
  EXPECT_EQ(identify("%[fx:int(255*p{6,2}.r)] %[fx:int(255*p{0,479}.r)]", "mono.bmp"),
            std::to_string(uint8_t(2 + 14)) + " " + std::to_string(uint8_t(479 * 7)));
  keep_artefact("mono.bmp", "vnt_mono.bmp");
}

TEST_F(Vnt_Image_Files, colour_bmps_store_blue_green_red_in_every_source_order) {
  struct Case {
    uint32_t format;
    int bits;
    uint8_t source[4];  // one pixel as the camera delivers it
    uint8_t stored[4];  // as the file holds it
  };
  const Case cases[] = {
      {CAMERA_MEDIA_TYPE_RGB8, 24, {1, 2, 3}, {3, 2, 1}},
      {CAMERA_MEDIA_TYPE_BGR8, 24, {3, 2, 1}, {3, 2, 1}},
      {CAMERA_MEDIA_TYPE_RGBA8, 32, {1, 2, 3, 9}, {3, 2, 1, 9}},
      {CAMERA_MEDIA_TYPE_BGRA8, 32, {3, 2, 1, 9}, {3, 2, 1, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const int bpp = c.bits / 8;
    const Image image = make_image(4, 2, c.format, [&](int, int, int ch) { return c.source[ch]; });
    ASSERT_EQ(save(image, "colour", kImageFileBmp), 0);
    const auto bytes = file_bytes("colour.bmp");
    // There is no palette: 54 bytes of headers and four zero bytes make 58. Four pixels fill 12 or
    // 16 bytes, already a multiple of four, so the eight pixels follow each other without padding,
    // giving 82 or 90 bytes.
    ASSERT_EQ(bytes.size(), 58u + 8u * static_cast<size_t>(bpp));
    EXPECT_EQ(le32_at(bytes, 2), bytes.size());
    EXPECT_EQ(le32_at(bytes, 10), 58u);
    EXPECT_EQ(le16_at(bytes, 28), c.bits);
    EXPECT_EQ(le32_at(bytes, 34), 8u * static_cast<uint32_t>(bpp));
    EXPECT_EQ(le32_at(bytes, 46), 0u);
    EXPECT_EQ(le32_at(bytes, 54), 0u);
    for (size_t i = 0; i < 8; ++i)
      EXPECT_EQ(0, std::memcmp(bytes.data() + 58 + i * static_cast<size_t>(bpp), c.stored,
                               static_cast<size_t>(bpp)));
    if (c.bits == 24) {
      // The tool prints red, green, blue, so the stored bytes 3, 2, 1 must read as 1, 2, 3.
      EXPECT_EQ(identify("%m %w %h %[pixel:p{0,0}]", "colour.bmp"), "BMP3 4 2 srgb(1,2,3)");
    }
  }
  keep_artefact("colour.bmp", "vnt_colour.bmp");
}

TEST_F(Vnt_Image_Files, bmp_rows_are_padded_to_four_bytes_and_the_sizes_follow) {
  // Five grey pixels make 8-byte rows; five colour pixels 16-byte rows.
  const Image mono = make_image(5, 3, CAMERA_MEDIA_TYPE_MONO8,
                                [](int x, int y, int) { return uint8_t(10 * y + x); });
  ASSERT_EQ(save(mono, "narrow", kImageFileBmp), 0);
  auto bytes = file_bytes("narrow.bmp");
  ASSERT_EQ(bytes.size(), 1082u + 3 * 8);
  EXPECT_EQ(le32_at(bytes, 2), bytes.size());
  // The image size in the header counts the padding: 3 rows of 8 bytes, not the 15 bytes of
  // pixels.
  EXPECT_EQ(le32_at(bytes, 34), 24u);
  // The first stored row is y = 2, with values 20 to 24 and three zero bytes to fill it up to
  // eight.
  const uint8_t last_row[8] = {20, 21, 22, 23, 24, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(bytes.data() + 1082, last_row, 8));
  EXPECT_EQ(identify("%w %h %[fx:int(255*p{4,0}.r)]", "narrow.bmp"), "5 3 4");

  const Image rgb = make_image(5, 2, CAMERA_MEDIA_TYPE_RGB8,
                               [](int x, int y, int c) { return uint8_t(100 * y + 10 * x + c); });
  ASSERT_EQ(save(rgb, "narrow_rgb", kImageFileBmp), 0);
  bytes = file_bytes("narrow_rgb.bmp");
  ASSERT_EQ(bytes.size(), 58u + 2 * 16);
  EXPECT_EQ(le32_at(bytes, 34), 32u);
  // Five RGB pixels take 15 bytes, so a single zero completes each row; this is the one after the
  // first stored row.
  EXPECT_EQ(bytes[58 + 15], 0);
  // Pixel (4, 1) is 100 + 40 + c, so its channels are 140, 141 and 142.
  EXPECT_EQ(identify("%w %h %[pixel:p{4,1}]", "narrow_rgb.bmp"), "5 2 srgb(140,141,142)");
}

TEST_F(Vnt_Image_Files, deep_mono_is_reduced_by_its_shift_in_every_writer) {
  struct Case {
    uint32_t format;
    uint16_t sample;
    uint8_t expected;
  };
  // 16-bit samples drop their low 8 bits, 0x1234 becoming 0x12. 12-bit samples sit in the low bits
  // of their word and drop 4, 0x0ABC becoming 0xAB; a shift of 8 would give 0x0A.
  for (const Case& c : {Case{CAMERA_MEDIA_TYPE_MONO16, 0x1234, 0x12},
                        Case{CAMERA_MEDIA_TYPE_MONO12, 0x0ABC, 0xAB}}) {
    SCOPED_TRACE(c.format);
    Image image = make_words(4, 2, c.format, [](int, int) { return uint16_t(0); });
    // The sample is written over the zeros afterwards because the lambda for make_words cannot
    // capture the case.
    for (size_t i = 0; i < image.data.size(); i += 2) std::memcpy(&image.data[i], &c.sample, 2);
    ASSERT_EQ(save(image, "deep", kImageFileBmp), 0);
    const auto bmp = file_bytes("deep.bmp");
    ASSERT_EQ(bmp.size(), 1082u + 8);
    for (size_t i = 1082; i < bmp.size(); ++i) EXPECT_EQ(bmp[i], c.expected);
    ASSERT_EQ(save(image, "deep", kImageFilePng), 0);
    int w = 0, h = 0;
    const auto png = read_png("deep.png", false, &w, &h);
    ASSERT_EQ(png.size(), 8u);
    for (uint8_t v : png) EXPECT_EQ(v, c.expected);
  }
  // A 12-bit scene has the orientation of the same scene in 8 bits.
  const Image deep = make_words(16, 8, CAMERA_MEDIA_TYPE_MONO12,
                                [](int x, int y) { return uint16_t((y * 16 + x) << 4); });
  // Holds what the 12-bit scene becomes once shifted down by 4. The values stop at 7 * 16 + 15 =
  // 127, so nothing is cut off in either image.
  const Image flat = make_image(16, 8, CAMERA_MEDIA_TYPE_MONO8,
                                [](int x, int y, int) { return uint8_t(y * 16 + x); });
  ASSERT_EQ(save(deep, "scene12", kImageFileBmp), 0);
  ASSERT_EQ(save(flat, "scene8", kImageFileBmp), 0);
  // Compares the whole files, so headers and palette must agree as well as the pixels.
  EXPECT_EQ(file_bytes("scene12.bmp"), file_bytes("scene8.bmp"));
}

TEST_F(Vnt_Image_Files, png_files_pass_pngcheck_and_read_back_as_rgb_or_grey) {
  struct Case {
    uint32_t format;
    uint8_t source[4];
  };
  const Case cases[] = {
      {CAMERA_MEDIA_TYPE_RGB8, {1, 2, 3}},
      {CAMERA_MEDIA_TYPE_BGR8, {3, 2, 1}},
      {CAMERA_MEDIA_TYPE_RGBA8, {1, 2, 3, 200}},
      {CAMERA_MEDIA_TYPE_BGRA8, {3, 2, 1, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // Pixel (x, y) is the case's colour plus x in every channel, so rows and columns show.
    const Image image = make_image(4, 2, c.format, [&](int x, int y, int ch) {
      // The position is added to the three colour channels alone; a fourth byte stays at 200.
      return uint8_t(c.source[ch] + (ch < 3 ? x + 10 * y : 0));
    });
    ASSERT_EQ(save(image, "colour", kImageFilePng), 0);
    EXPECT_EQ(run_tool("/usr/bin/pngcheck", {"-q", "colour.png"}).exit_status, 0);
    int w = 0, h = 0;
    // The expected value is the same for all four source orders. Blue at (3, 1) is 1 + 2 + 3 + 10
    // = 16, whether it came first or third in the source pixel.
    const auto rgb = read_png("colour.png", true, &w, &h);
    ASSERT_EQ(w, 4);
    ASSERT_EQ(h, 2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x)
        for (int ch = 0; ch < 3; ++ch)
          EXPECT_EQ(rgb[static_cast<size_t>((y * 4 + x) * 3 + ch)], 1 + ch + x + 10 * y);
  }
  keep_artefact("colour.png", "vnt_colour.png");

  const Image grey = make_image(6, 3, CAMERA_MEDIA_TYPE_MONO8,
                                [](int x, int y, int) { return uint8_t(40 * y + x); });
  ASSERT_EQ(save(grey, "grey", kImageFilePng), 0);
  // The verbose report is needed to prove that the file itself is grey: libpng would turn a colour
  // file into grey on reading without complaint.
  const Tool_Result check = run_tool("/usr/bin/pngcheck", {"-v", "grey.png"});
  EXPECT_EQ(check.exit_status, 0) << check.out;
  EXPECT_NE(check.out.find("6 x 3 image, 8-bit grayscale, non-interlaced"), std::string::npos)
      << check.out;
  int w = 0, h = 0;
  EXPECT_EQ(read_png("grey.png", false, &w, &h), grey.data);
}

TEST_F(Vnt_Image_Files, jpeg_files_decode_within_two_levels) {
  const uint8_t colour[3] = {200, 120, 40};
  struct Case {
    uint32_t format;
    std::vector<int> order;  // source channel c holds colour[order[c]], 3 = a fourth byte
  };
  // For BGR8 the order 2, 1, 0 puts 40, 120, 200 into the source pixel. A swap of red and blue in
  // the writer would miss the expected values by 160 levels.
  const Case cases[] = {
      {CAMERA_MEDIA_TYPE_RGB8, {0, 1, 2}},
      {CAMERA_MEDIA_TYPE_BGR8, {2, 1, 0}},
      {CAMERA_MEDIA_TYPE_RGBA8, {0, 1, 2, 3}},
      {CAMERA_MEDIA_TYPE_BGRA8, {2, 1, 0, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const Image image = make_image(16, 16, c.format, [&](int, int, int ch) {
      return c.order[static_cast<size_t>(ch)] == 3 ? uint8_t(7) : colour[c.order[static_cast<size_t>(ch)]];
    });
    ASSERT_EQ(save(image, "colour", kImageFileJpeg, 95), 0);
    int w = 0, h = 0, components = 0;
    const auto pixels = read_jpeg("colour.jpg", &w, &h, &components);
    ASSERT_EQ(w, 16);
    ASSERT_EQ(h, 16);
    // Three components for the four-byte sources too, so the fourth byte does not reach the file.
    ASSERT_EQ(components, 3);
    // JPEG is lossy, but a flat image leaves little more than rounding in the colour conversion,
    // hence the small tolerance.
    for (size_t i = 0; i < pixels.size(); ++i) EXPECT_NEAR(pixels[i], colour[i % 3], 2) << i;
  }
  keep_artefact("colour.jpg", "vnt_colour.jpg");

  // 0x8070 reduces to 0x80 by dropping its low byte, and the file then has a single component.
  Image grey = make_words(16, 8, CAMERA_MEDIA_TYPE_MONO16, [](int, int) { return uint16_t(0x8070); });
  ASSERT_EQ(save(grey, "grey", kImageFileJpeg, 90), 0);
  int w = 0, h = 0, components = 0;
  const auto pixels = read_jpeg("grey.jpg", &w, &h, &components);
  ASSERT_EQ(components, 1);
  ASSERT_EQ(pixels.size(), 128u);
  for (uint8_t v : pixels) EXPECT_NEAR(v, 0x80, 2);
}

TEST_F(Vnt_Image_Files, raw_files_hold_exactly_the_recorded_bytes) {
  Image image = make_words(8, 4, CAMERA_MEDIA_TYPE_MONO16,
                           [](int x, int y) { return uint16_t(x * 1000 + y); });
  ASSERT_EQ(save(image, "frame", kImageFileRaw), 0);
  // Both bytes of each sample are kept: the raw writer does not reduce deep data to 8 bits as the
  // other writers do.
  EXPECT_EQ(file_bytes("frame.raw"), image.data);
  keep_artefact("frame.raw", "vnt_frame.raw");
  // The size the record states is what is written, whatever the dimensions say.
  image.info.size = 10;
  ASSERT_EQ(save(image, "short", kImageFileRaw), 0);
  EXPECT_EQ(file_bytes("short.raw"), std::vector<uint8_t>(image.data.begin(), image.data.begin() + 10));
  const Image bayer = make_image(4, 4, kBayerGrbg8, [](int x, int y, int) { return uint8_t(x * y); });
  ASSERT_EQ(save(bayer, "bayer", kImageFileRaw), 0);
  EXPECT_EQ(file_bytes("bayer.raw"), bayer.data);
}

TEST_F(Vnt_Image_Files, refusals_leave_no_file) {
  const Image rgb = make_image(4, 2, CAMERA_MEDIA_TYPE_RGB8, [](int, int, int) { return uint8_t(1); });
  const Image mono = make_image(4, 2, CAMERA_MEDIA_TYPE_MONO8, [](int, int, int) { return uint8_t(1); });
  const Image bayer = make_image(4, 2, kBayerGrbg8, [](int, int, int) { return uint8_t(1); });
  Image undersized = mono;
  // 4 by 2 grey pixels need 8 bytes. Only the record says 7; the buffer itself still holds all
  // eight.
  undersized.info.size = 7;

  EXPECT_EQ(save(rgb, "x", kImageFileRaw), -6);         // raw needs a single channel
  // Exactly one known type is accepted, so a combination, 0 and 16 are refused alike.
  EXPECT_EQ(save(mono, "x", kImageFileJpeg | kImageFileBmp), -6);
  EXPECT_EQ(save(mono, "x", 0), -6);
  EXPECT_EQ(save(mono, "x", 16), -6);
  EXPECT_EQ(session.CameraSaveImage("x", nullptr, &mono.info, kImageFileBmp, 90), -6);
  EXPECT_EQ(session.CameraSaveImage("x", mono.data.data(), nullptr, kImageFileBmp, 90), -6);
  // Raw is left out because it accepts Bayer data and writes whatever size the record states.
  for (int type : {kImageFileJpeg, kImageFileBmp, kImageFilePng}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(save(bayer, "x", type), -4);  // no writer converts Bayer data
    EXPECT_EQ(save(undersized, "x", type), -6);
  }
  // The message after the check is evaluated only on failure, so front() is not called on an empty
  // list.
  EXPECT_TRUE(folder.files().empty()) << folder.files().front();

  // Base names up to 259 characters fit the name buffer; longer ones are refused whole.
  const std::string longest(259, 'n'), too_long(260, 'n');
  for (int type : {kImageFileJpeg, kImageFileBmp, kImageFileRaw, kImageFilePng})
    EXPECT_EQ(save(mono, too_long.c_str(), type), -6) << type;
  EXPECT_TRUE(folder.files().empty());
  const std::string dir = "d/";
  ASSERT_EQ(::mkdir("d", 0755), 0);
  // With .bmp added, the last part of the path is 254 bytes, just within the usual limit of 255
  // for a file name.
  const std::string name = dir + std::string(250, 'n');  // 252 characters
  EXPECT_EQ(save(mono, name.c_str(), kImageFileBmp), 0);
  EXPECT_TRUE(file_exists(name + ".bmp"));
  // 259 characters pass the length check, so the failure comes from creating the file: -1, not the
  // -6 given for bad arguments.
  EXPECT_EQ(save(mono, longest.c_str(), kImageFileBmp), -1);  // a file name of 263 bytes
  EXPECT_EQ(save(mono, "missing/folder/x", kImageFileBmp), -1);
}

TEST_F(Vnt_Image_Files, encoder_library_errors_come_back_as_failures) {
  // Beyond what either format can hold: the libraries give up through their error handlers
  // and the process carries on.
  const Image wide_jpeg = make_image(70000, 1, CAMERA_MEDIA_TYPE_MONO8, [](int, int, int) { return uint8_t(5); });
  // libjpeg accepts at most 65500 pixels per side, so the error arises inside the library and not
  // in the argument checks, which would give -6.
  EXPECT_EQ(save(wide_jpeg, "wide", kImageFileJpeg), -1);
  const Image wide_png = make_image(1000001, 1, CAMERA_MEDIA_TYPE_MONO8, [](int, int, int) { return uint8_t(5); });
  // One pixel over libpng's default width limit of 1000000.
  EXPECT_EQ(save(wide_png, "wide", kImageFilePng), -1);
  // Calls the PNG writer directly, without the session's checks in front of it. The buffer is far
  // larger than a 2 by 2 image needs.
  EXPECT_EQ(write_png_file(2, 2, 6, wide_png.data.data(), "alpha.png"), -1);
  // The library is still usable afterwards.
  const Image small = make_image(2, 2, CAMERA_MEDIA_TYPE_MONO8, [](int, int, int) { return uint8_t(5); });
  // Reuses the base name's formats after both failures, which would not work if an error had left
  // a library call half finished.
  EXPECT_EQ(save(small, "small", kImageFileJpeg), 0);
  EXPECT_EQ(save(small, "small", kImageFilePng), 0);
}

TEST_F(Vnt_Image_Files, the_call_layer_takes_the_handle_as_an_integer) {
  const Image mono = make_image(4, 4, CAMERA_MEDIA_TYPE_MONO8, [](int x, int, int) { return uint8_t(x); });
  // A handle of 0 is refused with -6, the code for bad arguments, before any file is made.
  EXPECT_EQ(CameraSaveImage(0, "api", mono.data.data(), &mono.info, kImageFileBmp, 90), -6);
  EXPECT_FALSE(file_exists("api.bmp"));
  // The handle is the session's address as an integer, so the object has to stay alive for as long
  // as the handle is used.
  EXPECT_EQ(CameraSaveImage(reinterpret_cast<intptr_t>(&session), "api", mono.data.data(),
                            &mono.info, kImageFileBmp, 90),
            0);
  EXPECT_TRUE(file_exists("api.bmp"));
}
