#pragma once
// Device data supplied with the driver, built in from the files of sdk/morane/data/ (the one
// place to put the real images): the bridge firmware image and the four configuration blocks
// of the parallel channel. Their contents are opaque to the driver.
//
// Firmware image: records of one length byte L (1 to 255), a 16-bit little-endian target
// address and L data bytes, ended by a record with L = 0.
// Configuration block: 152 bytes, or 172 when bit 7 of its first byte is set (a 16-byte
// header, four 32-byte descriptors and the rest).
//
// The camera maker's images are not part of the project; until they are put in, the files
// are the project's own placeholders, which only have the images' formats. Uploading one
// would leave a camera's bridge without a program, so every image says whether it is the
// maker's (`genuine`) and the driver sends none that is not.

#include <cstdint>
#include <span>

namespace Morane {

struct Device_Image {
  std::span<const uint8_t> bytes;
  bool genuine = false;  // the camera maker's own image, fit to be sent to a camera
};

Device_Image bridge_firmware();
Device_Image parallel_block_p1();  // parInit kind 1
Device_Image parallel_block_p9();  // parInit kind 9
Device_Image parallel_block_p3();  // second block of families 3 and 5
Device_Image parallel_block_pl();  // second block of family 1

// The project's placeholders all hold the text "Orvix" (in the firmware's first record, in a
// block's header); the maker's images, which know nothing of this program, never do. Any
// image holding it counts as a placeholder.
bool is_placeholder(std::span<const uint8_t> image);

// A complete set of images, in place of the built-in ones.
struct Device_Data {
  Device_Image bridge_firmware;
  Device_Image parallel_block_p1;
  Device_Image parallel_block_p9;
  Device_Image parallel_block_p3;
  Device_Image parallel_block_pl;
};

// Installs `data` for its own lifetime (the bytes it points to must outlive it) and restores
// what was installed before; without one the built-in images are used. This lets the tests
// run the open over simulated cameras with images of their own.
class Device_Data_Override {
 public:
  explicit Device_Data_Override(const Device_Data& data);
  ~Device_Data_Override();
  Device_Data_Override(const Device_Data_Override&) = delete;
  Device_Data_Override& operator=(const Device_Data_Override&) = delete;

 private:
  Device_Data data_;
  const Device_Data* previous_;
};

}  // namespace Morane
