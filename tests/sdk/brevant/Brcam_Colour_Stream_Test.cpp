// Colour frames end to end over the simulated driver: a camera streams an 8-bit RGGB chart
// of flat colour patches, stream mode 6 hands its frames converted to 24 bits to the colour
// callbacks, and the conversion calls give each patch its colour through the identity matrix
// by every demosaic method; one converted chart per method is written as PNG and read back.
// A 16-bit mosaic streamed in either byte order gives the same 48-bit picture by every method,
// kept as a 16-bit PNG.

#include <png.h>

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
  // Writes go on until the worker has converted a number of frames meanwhile (bounded).
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((frames() < first + 8 || writes < 8) && std::chrono::steady_clock::now() < end) {
    hue = float(writes % 7 * 15);
    saturation = float(writes % 5) * 0.25f + 0.5f;
    offset = float(writes % 9 * 10);
    ASSERT_EQ(BrcamWriteProperty(device, 2, 0, hue), 1);
    ASSERT_EQ(BrcamWriteProperty(device, 3, 0, saturation), 1);
    ASSERT_EQ(BrcamWriteProperty(device, 69, 0, offset), 1);
    ++writes;
  }
  EXPECT_GE(frames(), first + 8);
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

TEST_F(Colour_Stream_Test, FortyEightBitPicturesAreTheSameFromEitherByteOrder) {
  constexpr uint32_t w = 64, h = 48;
  camera(0);
  std::vector<std::vector<uint8_t>> frames;
  for (const uint32_t native : {24u, 12u}) {  // RGGB little-endian, RGGB big-endian
    SCOPED_TRACE(native);
    const bool big = native == 12;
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
    // The record read from the camera carries the mosaic's phase and its byte order.
    EXPECT_EQ(image.flags, big ? 0u : 2u);
    ASSERT_EQ(BrcamControlVideoStream(device, 1), 1);
    std::vector<uint8_t> frame(mosaic.size());
    ASSERT_EQ(BrcamGrabVideoFrames(device, 1, frame.data()), 1);
    ASSERT_EQ(BrcamControlVideoStream(device, 0), 1);
    // The camera's counter and stamp overwrite the first samples: put the mosaic's back.
    std::memcpy(frame.data(), mosaic.data(), 130);
    ASSERT_EQ(frame, mosaic);
    for (int32_t method : {0, 1, 2, 3, 8}) {
      SCOPED_TRACE(method);
      const uint32_t parameters[3] = {12, uint32_t(method), 0};  // no colour matrix
      std::vector<uint16_t> rgb(size_t(w) * h * 3, 0);
      ASSERT_EQ(BrcamConvertRgb48(device, rgb.data(), frame.data(), &image, parameters), 1);
      std::vector<uint16_t> by_size(rgb.size(), 0);
      ASSERT_EQ(BrcamConvertRgb48BySize(device, by_size.data(), frame.data(), w, h, 1, parameters + 1), 1);
      EXPECT_EQ(by_size, rgb);
      std::vector<uint8_t> bytes(rgb.size() * 2);
      std::memcpy(bytes.data(), rgb.data(), bytes.size());
      frames.push_back(bytes);
      if (big) continue;
      const std::string name = "brevant_rgb48_method_" + std::to_string(method) + ".png";
      const std::string path = test_home() + "/" + name;
      ASSERT_TRUE(write_png48(path, w, h, rgb));
      const Png_Pixels back = read_png(path);
      ASSERT_EQ(back.width, w);
      ASSERT_EQ(back.bit_depth, 16);
      ASSERT_EQ(back.channels, 3);
      EXPECT_EQ(back.samples, rgb);
      keep_artefact(path, name);
    }
    close(device);
  }
  ASSERT_EQ(frames.size(), 10u);
  for (size_t method = 0; method < 5; ++method) EXPECT_EQ(frames[5 + method], frames[method]) << method;
  // The methods differ from one another.
  for (size_t method = 1; method < 5; ++method) EXPECT_NE(frames[method], frames[0]) << method;
}

}  // namespace
