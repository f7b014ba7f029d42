#pragma once
// Helpers of the image-processor tests: synthetic frames, processors loaded with neutral
// settings at a chosen vector level, and one frame through them.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "libVNTCameraSDK/src/CameraParameter.h"
#include "libVNTCameraSDK/src/isp/CameraISP.h"

namespace isp_test {

constexpr uint32_t kMono8 = 0x01080000, kMono12 = 0x01100005, kMono16 = 0x01100007;
constexpr uint32_t kBayer8 = 0x01080008, kBayer12 = 0x01100010, kBayer16 = 0x0110002E;
constexpr uint32_t kYuv = 0x0210001F;
constexpr uint32_t kRgb24 = 0x02180014, kBgr24 = 0x02180015;
constexpr uint32_t kRgba32 = 0x02200014, kBgra32 = 0x02200015;

// The levels whose kernels the tests run: basic always, vector when the processor has it.
std::vector<int> levels();
const char* level_name(int level);

// Image settings that change nothing: unit matrix, saturation 128, contrast 50, gamma and
// tone contrast 100, no sharpening, mirrors or hot-pixel removal.
vnt::tCameraParameter neutral(uint32_t out_format);

struct Frame {
  vnt::stImageInfo info{};
  std::vector<uint8_t> bytes;  // samples, 16-bit ones little-endian

  int sample(int x, int y) const;  // for 8- and 16-bit sample frames
};
// A frame of `format` whose sample at (x, y) is f(x, y); 16-bit formats take 16-bit words.
Frame frame(int w, int h, uint32_t format, const std::function<int(int, int)>& f);
// A green-red Bayer mosaic of an RGB scene on the 8-bit scale (each site its colour's value),
// in `format`: 8-bit, or 12/16-bit with the value shifted up by 4 or 8.
Frame mosaic(int w, int h, uint32_t format,
             const std::function<void(int x, int y, int& r, int& g, int& b)>& scene);

struct Processor {
  std::unique_ptr<vnt::CameraISP> isp = std::make_unique<vnt::CameraISP>();
  // Loads `p` for input `format`, then forces `level`.
  Processor(const vnt::tCameraParameter& p, uint32_t format, int level, bool mono_sensor = false);
  vnt::CameraISP* operator->() { return isp.get(); }
};

struct Result {
  int status = 0;
  vnt::stImageInfo info{};
  std::vector<uint8_t> out;
  int bpp = 0;
  int width = 0;

  // Byte c of pixel (x, y).
  int at(int x, int y, int c = 0) const {
    return out[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) *
                   static_cast<size_t>(bpp) + static_cast<size_t>(c)];
  }
  // The 16-bit sample at (x, y) of a 2-byte output.
  int word(int x, int y) const { return at(x, y, 0) | at(x, y, 1) << 8; }
};

// One frame through the processor with the given gains; the output buffer is the size of
// the frame in the output format, pre-filled with 0xA5.
Result run(Processor& p, const Frame& f, int gr = 128, int gg = 128, int gb = 128);
// Bytes per pixel of an output format.
int bytes_of(uint32_t format);

}  // namespace isp_test
