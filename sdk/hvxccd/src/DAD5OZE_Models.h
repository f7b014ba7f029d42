#pragma once
// The mono cameras on the register-shadow base: the DAD5OZE-M and the VUVUVOZURO, which
// accepts only a device whose identity block is its own and runs at a fixed clock and
// traffic.

#include <array>
#include <cstdint>

#include "sdk/hvxccd/src/DAD5OZEBASE.h"
#include "sdk/hvxccd/src/hvxccd_maker_data.h"

class DAD5OZE_M : public DAD5OZEBASE {
 public:
  DAD5OZE_M();
};

// Bytes 1 to 4 of the VUVUVOZURO's 16-byte identity block (request 0xCA), fixed by the
// device; not known here, so no byte is compared yet.
inline constexpr std::array<Maker_Row<uint8_t>, 16> kVuvuvozuroIdentity{
    unknown<uint8_t>(), unknown<uint8_t>(), unknown<uint8_t>(), unknown<uint8_t>(), unknown<uint8_t>(),
    unknown<uint8_t>(), unknown<uint8_t>(), unknown<uint8_t>(), unknown<uint8_t>(), unknown<uint8_t>(),
    unknown<uint8_t>(), unknown<uint8_t>(), unknown<uint8_t>(), unknown<uint8_t>(), unknown<uint8_t>(),
    unknown<uint8_t>()};

class VUVUVOZURO : public DAD5OZEBASE {
 public:
  VUVUVOZURO();
  // Opens the device and reads its identity block; a failed read or a block that is not the
  // VUVUVOZURO's closes the device again and gives -1.
  uint32_t ConnectCamera(libusb_device* device, hvxccd_handle** handle) override;
  // The traffic follows the stream mode: 100 live, 0 single-frame.
  uint32_t SetChipUSBTraffic(hvxccd_handle* handle, uint32_t traffic) override;
  // The pixel clock is always 12 MHz.
  uint32_t SetChipSpeed(hvxccd_handle* handle, uint32_t speed) override;

  // The identity the device must show (the model's table; tests put known bytes here).
  std::array<Maker_Row<uint8_t>, 16> identity = kVuvuvozuroIdentity;
};
