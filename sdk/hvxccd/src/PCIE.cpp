#include "sdk/hvxccd/src/PCIE.h"

uint32_t VendCommand(PcieCameraLink* /*link*/, uint8_t /*request*/, uint16_t /*index*/,
                     uint16_t /*value*/, uint16_t /*length*/, uint8_t* /*payload*/,
                     uint8_t* /*reply*/, uint32_t /*timeout_ms*/) {
  return 0xFFFFFFFF;
}

uint32_t PcieWriteRegister(PcieCameraLink* /*link*/, uint8_t /*reg*/, uint8_t /*value*/) {
  return 0xFFFFFFFF;
}

void PcieResetPulse(PcieCameraLink* link) {
  PcieWriteRegister(link, 10, 1);
  PcieWriteRegister(link, 10, 0);
}
