#pragma once
// What the family bases ask of the camera table: the slot a handle maps to. Slots live in a
// fixed table, so the pointer stays valid while the camera object does.

#include <cstdint>

#include "sdk/hvxccd/src/hvxccd.h"

struct HVXCCDCameraSlot;

// The handle's slot, or null when the handle is in no slot.
HVXCCDCameraSlot* hvxccd_slotOf(hvxccd_handle* handle);
// Empties the frame queue of the handle's slot, when it has one.
void hvxccd_clearFrameQueue(hvxccd_handle* handle);

// The handle's slot carries its camera over a PCIe card.
bool hvxccd_onPcieLink(hvxccd_handle* handle);
// The pass-through of the PCIe cameras: the card's read request on the command channel (the
// slot's send time-out), then up to `length` bytes in 32-bit words on the data channel (the
// slot's receive time-out); the receive's result (words), -1 off a card or without a buffer.
// `received` (when given) gets the bytes that came.
uint32_t hvxccd_pcieRecv(hvxccd_handle* handle, uint8_t* buffer, uint32_t length, uint32_t* received);
// The card's DDR fill level in bytes; 0 off a card.
uint32_t hvxccd_pcieDdrBytes(hvxccd_handle* handle);

// The GPS header of a frame read over PCIe: the frame's first 18 bytes logged as
// "HVXCCD|<unit>|<operation>|GPS|...", and with `gps_on` the 512 bytes from offset 4 moved to
// the frame's start. A frame of `length` bytes too short for either is left alone.
void hvxccd_realignGpsHeader(uint8_t* frame, uint64_t length, bool gps_on, const char* unit,
                             const char* operation);

// The first position from `from` on where the frame-start pattern EE 11 DD 22 of the
// single-frame cameras lies whole before `end`; `end` when none.
uint64_t hvxccd_findFrameHead(const uint8_t* data, uint64_t from, uint64_t end);

// The integer part of `v` toward zero, held to [low, high] (NaN gives `low`).
int64_t hvxccd_saturate(double v, int64_t low, int64_t high);
