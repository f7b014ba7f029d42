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

// The GPS header of a frame read over PCIe: the frame's first 18 bytes logged as
// "HVXCCD|<unit>|<operation>|GPS|...", and with `gps_on` the 512 bytes from offset 4 moved to
// the frame's start. A frame of `length` bytes too short for either is left alone.
void hvxccd_realignGpsHeader(uint8_t* frame, uint64_t length, bool gps_on, const char* unit,
                             const char* operation);

// The integer part of `v` toward zero, held to [low, high] (NaN gives `low`).
int64_t hvxccd_saturate(double v, int64_t low, int64_t high);
