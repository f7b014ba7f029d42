#include "libVNTCameraSDK/src/FpgaImages.h"

#include <algorithm>
#include <initializer_list>

namespace vnt {
namespace {

// The twenty images of the boards' designs: placeholders of the sizes of the real streams.
// None is shipped with this build.
constexpr Fpga_Image kImages[] = {
    {"kinds 1, 2 and 101", 84336, 440344, {}, false},
    {"kind 3", 84872, 443682, {}, false},
    {"kind 4", 85278, 441862, {}, false},
    {"kind 5", 100734, 445294, {}, false},
    {"kind 6", 99168, 444774, {}, false},
    {"kind 7 flash loader", 8026, 129412, {}, false},
    {"kind 7 flash image", 96561, 447854, {}, false},
    {"kind 100, sensors 22, 23", 99895, 431262, {}, false},
    {"kind 100, sensors 24 to 27", 88454, 442780, {}, false},
    {"kind 100, sensors 28, 29", 96636, 445282, {}, false},
    {"kind 100, sensors 30, 31", 103551, 445796, {}, false},
    {"kind 100, sensors 32 to 35", 93491, 443488, {}, false},
    {"kind 100, other sensors", 83202, 405008, {}, false},
    {"kind 102", 94298, 427024, {}, false},
    {"kind 103", 102646, 444842, {}, false},
    {"kind 104", 100861, 445844, {}, false},
    {"kind 105", 91103, 444292, {}, false},
    {"kind 106, sensors 14, 37", 148956, 451998, {}, false},
    {"kind 106, other sensors", 149604, 451838, {}, false},
    {"kind 107, sensor 39", 196564, 286686, {}, false},
};
static_assert(std::size(kImages) == 20);

enum Image : int {
  k1_2, k3, k4, k5, k6, k7_loader, k7_flash, k100_22, k100_24, k100_28, k100_30, k100_32,
  k100_other, k102, k103, k104, k105, k106_14, k106_other, k107_39
};

bool among(SensorTypeE sensor, std::initializer_list<int> types) {
  return std::find(types.begin(), types.end(), sensor) != types.end();
}

const Fpga_Image* image(Image which) { return &kImages[which]; }

}  // namespace

std::span<const Fpga_Image> FpgaImageTable() { return kImages; }

Fpga_Load FpgaImageFor(int kind, SensorTypeE sensor) {
  switch (kind) {
    case 3: return {image(k3), nullptr};
    case 4: return {image(k4), nullptr};
    case 5: return {image(k5), nullptr};
    case 6: return {image(k6), nullptr};
    case 7: return {image(k7_loader), image(k7_flash)};
    case 100:
      if (among(sensor, {22, 23})) return {image(k100_22), nullptr};
      if (among(sensor, {24, 25, 26, 27})) return {image(k100_24), nullptr};
      if (among(sensor, {28, 29})) return {image(k100_28), nullptr};
      if (among(sensor, {30, 31})) return {image(k100_30), nullptr};
      if (among(sensor, {32, 33, 34, 35})) return {image(k100_32), nullptr};
      return {image(k100_other), nullptr};
    case 102: return {image(k102), nullptr};
    case 103: return {image(k103), nullptr};
    case 104: return {image(k104), nullptr};
    case 105: return {image(k105), nullptr};
    case 106:
      return {image(among(sensor, {14, 37}) ? k106_14 : k106_other), nullptr};
    case 107:
      if (sensor == 39) return {image(k107_39), nullptr};
      return {nullptr, nullptr};
    default:
      // Kinds 1, 2 and 101, and any other board of the family, take the first design.
      return {image(k1_2), nullptr};
  }
}

bool FpgaIdentityAccepted(int kind, SensorTypeE sensor, uint16_t identity) {
  switch (kind) {
    case 1:
    case 2:
    case 3: return identity == 0x1207;
    case 4: return identity == 0x1408;
    case 5: return identity == 0x1504;
    case 6: return identity == 0x1305;
    case 7: return identity == 0x120A;
    case 100:
      if (identity == 0x1306) return true;
      if (among(sensor, {22, 23})) return identity == 0x1301;
      if (sensor >= 24 && sensor <= 35) return identity == 0x1305;
      return false;
    case 101: return false;  // always reloaded
    case 102: return identity == 0x1302;
    case 103: return identity == 0x1305;
    case 104: return identity == 0x1301;
    case 105: return identity == 0x1305;
    case 106: return identity == 0x1300 && among(sensor, {14, 19, 20, 37});
    case 107:
      return (sensor == 39 && identity == 0x1203) || (sensor == 38 && identity == 0x1202);
    default: return false;
  }
}

}  // namespace vnt
