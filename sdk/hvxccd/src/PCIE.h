#pragma once
// The PCIe side of the client as the transport and the camera classes reach it. The card
// driver layer is not part of this build yet: no card is listed, and a command sent to a
// PCIe camera fails without reaching a device.

#include <cstdint>

class PcieCameraLink;

// Carries a vendor request over the camera's PCIe command channel: the request, index,
// value and length, the first `length` bytes of the 64-byte payload out, the 80-byte reply
// back. 0 when the command went out.
uint32_t VendCommand(PcieCameraLink* link, uint8_t request, uint16_t index, uint16_t value,
                     uint16_t length, uint8_t* payload, uint8_t* reply, uint32_t timeout_ms);
// Writes one of the card's registers 10 to 14.
uint32_t PcieWriteRegister(PcieCameraLink* link, uint8_t reg, uint8_t value);
// Clears the card's frame memory: register 10 set, then cleared.
void PcieResetPulse(PcieCameraLink* link);
