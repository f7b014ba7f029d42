// Colour frames end to end over the simulated driver: a camera streams an 8-bit RGGB chart
// of flat colour patches, stream mode 6 hands its frames converted to 24 bits to the colour
// callbacks, and the conversion calls give each patch its colour through the identity matrix
// by every demosaic method; one converted chart per method is written as PNG and read back.
// A 16-bit mosaic streamed under each code of the four mosaic phases and under its big-endian
// twin gives the same picture by every method, to every output, with and without a colour
// matrix, mirrored and flipped; the 48-bit pictures of each method are kept as 16-bit PNGs.

#include <png.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Brevant_Rig.h"
#include "support/Png_Read.h"
#include "support/Test_Artefacts.h"
#include "support/Test_Home.h"

namespace {

// A width whose 24-bit rows are not a multiple of four bytes: the picture has rows of exactly
// three bytes per pixel all the same.
constexpr uint32_t width = 62, height = 48, patch = 16, columns = 4;

// Four by three patches of flat colour, the last column two pixels narrower.
const std::array<std::array<uint8_t, 3>, 12> patches = {{{230, 20, 20},  {20, 230, 20},
                                                         {20, 20, 230},  {240, 240, 240},
                                                         {200, 150, 40}, {40, 180, 200},
                                                         {120, 60, 160}, {10, 10, 10},
                                                         {128, 128, 128}, {255, 0, 128},
                                                         {90, 200, 60},  {250, 250, 0}}};

const std::array<uint8_t, 3>& patch_at(uint32_t x, uint32_t y) {
  return patches[(y / patch) * columns + x / patch];
}

// The chart behind an RGGB mosaic.
void fill_chart(uint8_t* frame, size_t bytes) {
  if (bytes < size_t(width) * height) return;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const auto& c = patch_at(x, y);
      const int site = y % 2 == 0 ? (x % 2 == 0 ? 0 : 1) : (x % 2 == 0 ? 1 : 2);
      frame[size_t(y) * width + x] = c[size_t(site)];
    }
}

bool write_png(const std::string& path, const std::vector<uint8_t>& rgb) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), int(width * 3), nullptr) != 0;
}

struct Received {
  std::mutex mutex;
  std::vector<uint8_t> colour, raw;
  int colour_frames = 0;
};

void on_colour(void* context, const void* rgb, uint32_t size, int) {
  auto* r = static_cast<Received*>(context);
  std::scoped_lock lock(r->mutex);
  r->colour.assign(static_cast<const uint8_t*>(rgb), static_cast<const uint8_t*>(rgb) + size);
  ++r->colour_frames;
}

void on_raw(void* context, const void* frame, uint32_t length) {
  auto* r = static_cast<Received*>(context);
  std::scoped_lock lock(r->mutex);
  r->raw.assign(static_cast<const uint8_t*>(frame), static_cast<const uint8_t*>(frame) + length);
}

// Each patch's centre keeps the patch's colour.
void expect_patch_colours(const std::vector<uint8_t>& rgb) {
  ASSERT_EQ(rgb.size(), size_t(width) * height * 3);
  for (uint32_t y = patch / 2; y < height; y += patch)
    for (uint32_t x = patch / 2; x < width; x += patch) {
      const uint8_t* p = rgb.data() + (size_t(y) * width + x) * 3;
      const auto& c = patch_at(x, y);
      EXPECT_EQ((std::array<uint8_t, 3>{p[0], p[1], p[2]}), c) << "patch at " << x << "," << y;
    }
}

class Colour_Stream_Test : public Brevant_Rig {};

TEST_F(Colour_Stream_Test, StreamModeSixAndTheConversionCallsGivePatchesTheirColours) {
  Sim::Sim_Brevant_Node& node = camera(0);
  node.fill = fill_chart;
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  BrcamFormat format;
  format.width = width;
  format.height = height;
  format.pixel_format = 0;
  ASSERT_EQ(BrcamApplyFormat(device, &format, 0), 1);
  ASSERT_EQ(BrcamWriteProperty(device, 65, 0, 14), 1);  // the identity matrix

  Received received;
  ASSERT_EQ(BrcamAddRgbVideoCallback(device, on_colour, &received, 2), 0);
  ASSERT_GE(BrcamAddVideoCallback(device, on_raw, &received), 0);
  ASSERT_EQ(BrcamControlVideoStream(device, 6), 1);
  ASSERT_TRUE(eventually([&] {
    std::scoped_lock lock(received.mutex);
    return received.colour_frames >= 2 && !received.raw.empty();
  }));
  ASSERT_EQ(BrcamControlVideoStream(device, 0), 1);
  std::scoped_lock lock(received.mutex);
  // The streamed frames, by the pipeline's own method (nearest neighbour).
  expect_patch_colours(received.colour);

  BrcamImageFormat image;
  ASSERT_EQ(BrcamReadVideoImageFormat(device, &image), 1);
  ASSERT_EQ(image.pixel_format, 0u);
  for (int32_t method : {0, 1, 2, 8}) {
    SCOPED_TRACE(method);
    const uint32_t parameters[3] = {12, uint32_t(method), 14};
    std::vector<uint8_t> rgb(size_t(width) * height * 3, 0);
    ASSERT_EQ(BrcamConvertRgb24(device, rgb.data(), received.raw.data(), &image, parameters), 1);
    if (method != 0) {
      expect_patch_colours(rgb);
    } else {
      // Replicate: every pixel the grey of its own sample.
      for (size_t i = 0; i < size_t(width) * height; ++i) {
        EXPECT_EQ(rgb[3 * i], received.raw[i]);
        EXPECT_EQ(rgb[3 * i + 2], received.raw[i]);
      }
    }
    const std::string name = "brevant_chart_method_" + std::to_string(method) + ".png";
    const std::string path = test_home() + "/" + name;
    ASSERT_TRUE(write_png(path, rgb));
    const Png_Pixels back = read_png(path);
    ASSERT_EQ(back.width, width);
    ASSERT_EQ(back.channels, 3);
    EXPECT_EQ(std::vector<uint8_t>(back.samples.begin(), back.samples.end()), rgb);
    keep_artefact(path, name);
  }
}

TEST_F(Colour_Stream_Test, ColourSettingsChangeWhileStreamModeSixConverts) {
  // Hue (2), saturation (3) and the Cb offset (69) are written over and over while the video
  // channel's worker converts every frame with the same settings; the stream goes on and the
  // last values written are the ones read back (positive ones, which read back exactly).
  camera(0).fill = fill_chart;
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  BrcamFormat format;
  format.width = width;
  format.height = height;
  format.pixel_format = 0;
  ASSERT_EQ(BrcamApplyFormat(device, &format, 0), 1);
  Received received;
  ASSERT_EQ(BrcamAddRgbVideoCallback(device, on_colour, &received, 2), 0);
  ASSERT_EQ(BrcamControlVideoStream(device, 6), 1);
  const auto frames = [&] {
    std::scoped_lock lock(received.mutex);
    return received.colour_frames;
  };
  ASSERT_TRUE(eventually([&] { return frames() >= 1; }));
  const int first = frames();
  int writes = 0;
  float hue = 0, saturation = 0, offset = 0;
  // Writes go on until the worker has converted a number of frames meanwhile, however long
  // that takes; the limit only guards against a stream that stopped.
  const auto hang_guard = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (frames() < first + 8 || writes < 8) {
    ASSERT_LT(std::chrono::steady_clock::now(), hang_guard)
        << "the stream stopped converting while its settings were written: " << frames() - first
        << " frames after " << writes << " rounds of writes";
    hue = float(writes % 7 * 15);
    saturation = float(writes % 5) * 0.25f + 0.5f;
    offset = float(writes % 9 * 10);
    ASSERT_EQ(BrcamWriteProperty(device, 2, 0, hue), 1);
    ASSERT_EQ(BrcamWriteProperty(device, 3, 0, saturation), 1);
    ASSERT_EQ(BrcamWriteProperty(device, 69, 0, offset), 1);
    ++writes;
  }
  ASSERT_EQ(BrcamControlVideoStream(device, 0), 1);
  const std::pair<uint32_t, float> written[] = {{2, hue}, {3, saturation}, {69, offset}};
  for (const auto& [id, value] : written) {
    float read = -1000;
    int flags = 0;
    ASSERT_EQ(BrcamReadProperty(device, id, &read, &flags), 1) << id;
    EXPECT_FLOAT_EQ(read, value) << id;
  }
}

// A 16-bit RGGB mosaic of random samples, stored in either byte order.
std::vector<uint8_t> wide_mosaic(uint32_t w, uint32_t h, bool big_endian) {
  std::mt19937 rng(48);
  std::vector<uint8_t> bytes(size_t(w) * h * 2);
  for (size_t i = 0; i < size_t(w) * h; ++i) {
    const auto v = uint16_t(rng());
    bytes[2 * i] = uint8_t(big_endian ? v >> 8 : v);
    bytes[2 * i + 1] = uint8_t(big_endian ? v : v >> 8);
  }
  return bytes;
}

// Rows of red, green and blue 16-bit words in host order, as a 16-bit RGB PNG.
bool write_png48(const std::string& path, uint32_t w, uint32_t h, const std::vector<uint16_t>& rgb) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool written = false;
  if (info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, w, h, 16, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_swap(png);  // the file holds its samples most significant byte first
    for (uint32_t y = 0; y < h; ++y)
      png_write_row(png, reinterpret_cast<png_const_bytep>(rgb.data() + size_t(y) * w * 3));
    png_write_end(png, nullptr);
    written = true;
  }
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0 && written;
}

// One output of the conversion calls. Grey 16-bit words are stored in the frame's byte order:
// `words` says so, and the picture is read back in that order.
struct Output {
  const char* name;
  size_t pixel_bytes;
  bool words;
  int (*convert)(BrcamDevice*, void*, const void*, const BrcamImageFormat*, const void*);
  int (*by_size)(BrcamDevice*, void*, const void*, uint32_t, uint32_t, uint32_t, const uint32_t*);
};
const Output outputs[] = {
    {"rgb24", 3, false, BrcamConvertRgb24, BrcamConvertRgb24BySize},
    {"rgb32", 4, false, BrcamConvertRgb32, BrcamConvertRgb32BySize},
    {"rgb48", 6, false, BrcamConvertRgb48, BrcamConvertRgb48BySize},
    {"grey8", 1, false, BrcamConvertGrey8, nullptr},
    {"grey16", 2, true, BrcamConvertGrey16, nullptr},
};

// The stream codes of the four mosaic phases with 16-bit samples, least significant byte
// first, and their big-endian twins.
constexpr std::pair<uint32_t, uint32_t> byte_order_twins[] = {{24, 12}, {25, 13}, {26, 14}, {27, 15}};
// Method 9 is refused for 16-bit samples in either byte order, its destination untouched.
constexpr int32_t methods[] = {0, 1, 2, 3, 8, 9};
// No matrix, the built-in matrix 1, the identity and a custom matrix that mixes the colours.
constexpr int32_t matrices[] = {0, 1, 14, 15};
const float mixing[9] = {0.8f, 0.3f, -0.1f, -0.2f, 1.1f, 0.1f, 0.05f, -0.4f, 1.35f};

struct Picture {
  std::string label;
  std::vector<uint8_t> bytes;
};

size_t differing_bytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

TEST_F(Colour_Stream_Test, EveryPictureIsTheSameFromEitherByteOrder) {
  constexpr uint32_t w = 64, h = 48;
  camera(0);
  for (const auto& [little_code, big_code] : byte_order_twins) {
    std::vector<Picture> by_code[2];
    uint32_t little_flags = 0;
    for (const uint32_t native : {little_code, big_code}) {
      SCOPED_TRACE(native);
      const bool big = native == big_code;
      const std::vector<uint8_t> mosaic = wide_mosaic(w, h, big);
      driver.with_node(0, [&](Sim::Sim_Brevant_Node& n) {
        n.native_word = native;
        n.format_word[0] = n.format_word[1] = native;
        n.fill = [mosaic](uint8_t* frame, size_t bytes) { std::memcpy(frame, mosaic.data(), std::min(bytes, mosaic.size())); };
      });
      BrcamDevice* device = open();
      ASSERT_NE(device, nullptr);
      BrcamImageFormat image;
      ASSERT_EQ(BrcamReadVideoImageFormat(device, &image), 1);
      ASSERT_EQ(image.pixel_format, 1u);
      // The record read from the camera carries the byte order, and both twins one phase.
      EXPECT_EQ(image.flags & 2, big ? 0u : 2u);
      if (!big) little_flags = image.flags;
      else EXPECT_EQ(image.flags, little_flags & ~2u);
      ASSERT_EQ(BrcamControlVideoStream(device, 1), 1);
      std::vector<uint8_t> frame(mosaic.size());
      ASSERT_EQ(BrcamGrabVideoFrames(device, 1, frame.data()), 1);
      ASSERT_EQ(BrcamControlVideoStream(device, 0), 1);
      // The camera's counter and stamp overwrite the first samples: put the mosaic's back.
      std::memcpy(frame.data(), mosaic.data(), 130);
      ASSERT_EQ(frame, mosaic);
      ASSERT_EQ(BrcamLoadCustomMatrix(device, mixing), 1);
      for (int orientation = 0; orientation < 4; ++orientation) {  // mirror, flip
        ASSERT_EQ(BrcamWriteProperty(device, 66, 0, float(orientation)), 1);
        for (const int32_t method : methods)
          for (const int32_t matrix : matrices)
            for (const Output& output : outputs) {
              const std::string label = std::string(output.name) + " method " + std::to_string(method) +
                                        " matrix " + std::to_string(matrix) + " mirror " +
                                        std::to_string(orientation & 1) + " flip " +
                                        std::to_string(orientation >> 1);
              SCOPED_TRACE(label);
              const uint32_t parameters[3] = {12, uint32_t(method), uint32_t(matrix)};
              std::vector<uint8_t> picture(size_t(w) * h * output.pixel_bytes, 0x5A);
              const int converted = method == 9 ? 0 : 1;
              ASSERT_EQ(output.convert(device, picture.data(), frame.data(), &image, parameters), converted);
              if (output.by_size) {
                std::vector<uint8_t> by_size(picture.size(), 0x5A);
                ASSERT_EQ(output.by_size(device, by_size.data(), frame.data(), w, h, 1, parameters + 1), converted);
                EXPECT_EQ(by_size, picture);
              }
              if (output.words && big)
                for (size_t i = 0; i < picture.size(); i += 2) std::swap(picture[i], picture[i + 1]);
              by_code[big].push_back({label, picture});
            }
      }
      close(device);
    }
    ASSERT_EQ(by_code[0].size(), by_code[1].size());
    for (size_t i = 0; i < by_code[0].size(); ++i) {
      const Picture &little = by_code[0][i], &big = by_code[1][i];
      EXPECT_TRUE(big.bytes == little.bytes)
          << "codes " << little_code << "/" << big_code << " " << little.label << ": "
          << differing_bytes(big.bytes, little.bytes) << " of " << little.bytes.size()
          << " bytes differ";
    }
    if (little_code != 24) continue;
    // The little-endian RGGB pictures at 48 bits, unmirrored, top-down, without a matrix, of
    // the methods that convert them: they differ from one another, and each is kept as a
    // 16-bit PNG.
    std::vector<std::vector<uint8_t>> rgb48;
    for (const Picture& p : by_code[0])
      if (p.label.starts_with("rgb48") && !p.label.starts_with("rgb48 method 9") &&
          p.label.ends_with("matrix 0 mirror 0 flip 0"))
        rgb48.push_back(p.bytes);
    ASSERT_EQ(rgb48.size(), std::size(methods) - 1);
    for (size_t m = 0; m < rgb48.size(); ++m) {
      if (m != 0) {
        EXPECT_NE(rgb48[m], rgb48[0]) << methods[m];
      }
      std::vector<uint16_t> rgb(rgb48[m].size() / 2);
      std::memcpy(rgb.data(), rgb48[m].data(), rgb48[m].size());
      const std::string name = "brevant_rgb48_method_" + std::to_string(methods[m]) + ".png";
      const std::string path = test_home() + "/" + name;
      ASSERT_TRUE(write_png48(path, w, h, rgb));
      const Png_Pixels back = read_png(path);
      ASSERT_EQ(back.width, w);
      ASSERT_EQ(back.bit_depth, 16);
      ASSERT_EQ(back.channels, 3);
      EXPECT_EQ(back.samples, rgb);
      keep_artefact(path, name);
    }
  }
}

}  // namespace
