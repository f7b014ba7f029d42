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

// The integer part of `v` toward zero, held to [low, high] (NaN gives `low`).
int64_t hvxccd_saturate(double v, int64_t low, int64_t high);
