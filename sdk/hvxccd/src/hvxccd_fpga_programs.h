#pragma once
// The FPGA register programs that the cameras with a frame memory (the large sensor bases and
// the DED432-pattern models) share: the external trigger with its input filter and output,
// the software trigger, GPS time stamps and burst mode. Every write is one byte through
// request 0xB9; results are not looked at.

#include <cstdint>

#include "sdk/hvxccd/src/HVX5IIIBASE.h"

// Trigger on: FPGA 58 <- 13 (12 with the input filter off), the trigger command, the burst
// window 1 to 3 with burst mode on, the filter count, then the arming pulses of register 35
// (200 ms, 1 s, 200 ms apart); `trigermodeon` 1.
void hvxccd_triggerOn(HVX5IIIBASE& cam, hvxccd_handle* handle);
// Trigger off: the burst window 1 to 3 again, burst mode off in live operation, FPGA 58 <- 0;
// `trigermodeon` 0 (the trigger control byte is kept).
void hvxccd_triggerOff(HVX5IIIBASE& cam, hvxccd_handle* handle);
// The filter time held to 1..100000 (stored back), its count of 40 ns ticks (time x 25000)
// to FPGA 145-148 after 144 <- 0.
void hvxccd_writeTriggerFilter(HVX5IIIBASE& cam, hvxccd_handle* handle);
// The trigger output: bit 2 of the control byte to FPGA 58, then 39 <- 2, 142 <- 1 and the
// trigger command.
void hvxccd_enableTriggerOut(HVX5IIIBASE& cam, hvxccd_handle* handle);
// FPGA 35 <- 0, 200 ms, 35 <- 1.
void hvxccd_softTrigger(HVX5IIIBASE& cam, hvxccd_handle* handle);
// GPS time stamps on (`on` 1) or off: FPGA 142, 39 <- 1, 56, 35; `isGPSOn` follows.
void hvxccd_setGps(HVX5IIIBASE& cam, hvxccd_handle* handle, uint8_t on);
// Burst mode: its end frame (51, 52 most significant first), frame count (56), the mode
// itself (57; every live frame is delivered while it is on) and the patch number (41-44 most
// significant first).
void hvxccd_burstEnd(HVX5IIIBASE& cam, hvxccd_handle* handle, uint16_t end);
void hvxccd_burstCount(HVX5IIIBASE& cam, hvxccd_handle* handle, uint8_t on);
void hvxccd_burstMode(HVX5IIIBASE& cam, hvxccd_handle* handle, uint8_t on);
void hvxccd_burstPatchNumber(HVX5IIIBASE& cam, hvxccd_handle* handle, uint32_t number);
