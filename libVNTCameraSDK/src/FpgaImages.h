#pragma once
// The FPGA configuration images of the USB boards that are loaded from the host, and the
// identity words under which a board's loaded design is kept. Each image is a zlib stream
// that inflates into the raw bitstream the FPGA takes. The bitstreams are the boards' design
// data; this build carries none of them: every entry is a placeholder with an empty stream
// (marked `shipped = false`), and a board that needs one does not start.

#include <cstdint>
#include <functional>
#include <span>

#include "libVNTCameraSDK/src/Vnt_Types.h"

namespace vnt {

// One stored image. `kind` and `sensor` name it in logs; the sizes are those of the board's
// design.
struct Fpga_Image {
  const char* name;
  uint32_t compressed_bytes;
  uint32_t inflated_bytes;
  std::span<const uint8_t> stream;  // the zlib stream; empty: not shipped
  bool shipped;
};

// What a family-A board loads for a sensor type: its configuration image and, on board 7,
// the flash image it then programs. Null when the board has no image for the sensor.
struct Fpga_Load {
  const Fpga_Image* image;
  const Fpga_Image* flash_image;
};
Fpga_Load FpgaImageFor(int kind, SensorTypeE sensor);

// Whether a family-A board whose FPGA is configured with `identity` keeps its design.
bool FpgaIdentityAccepted(int kind, SensorTypeE sensor, uint16_t identity);
// The one identity the self-booting boards (family B) must report.
constexpr uint16_t kFamilyBIdentity = 0x2201;

// Every stored image, in table order.
std::span<const Fpga_Image> FpgaImageTable();

// Supplies the zlib stream of an image; the library's own source answers the table's
// streams. A device may be given another (tests install synthetic images).
using Fpga_Image_Source = std::function<std::span<const uint8_t>(const Fpga_Image& image)>;

}  // namespace vnt
