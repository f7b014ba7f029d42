#pragma once
// The ring of asynchronous bulk transfers of a streaming USB camera. Each transfer carries
// 16 KiB; a completed one is submitted again at once and its bytes go to the frame parser.
// The ring's storage and transfers are given back only when every transfer has come back
// from the bus.

#include <cstdint>

#include "sdk/hvxccd/src/hvxccd.h"

struct libusb_transfer;

constexpr uint32_t kLiveTransferBytes = 16384;

// Allocates and submits the ring of the handle's slot: 0, or -1 after cancelling what was
// submitted (then the engine is not live).
int32_t alloc_transfers(hvxccd_handle* handle);
// Completion of every ring transfer; runs inside the bus's event handling.
void asyImageDataCallBack(libusb_transfer* transfer);

// Cancels every transfer of slot `index` that is in flight. The slot's ring mutex is held.
void hvxccd_cancelRing(uint32_t index);
// How long a drain waits for the bus to give back one more transfer, on the client's clock.
constexpr uint32_t kRingDrainBudgetMs = 5000;

// Handles bus events until every transfer of slot `index` is back: false when the bus gave
// none back for `budget_ms` of the client's clock and some are still out.
bool hvxccd_drainRing(uint32_t index, uint32_t budget_ms);
// Frees the ring's transfers and storage (and storage set aside); only when every transfer is
// back.
void hvxccd_freeRing(uint32_t index);
// A ring whose transfers did not all come back: its storage is set aside, out of reach of
// whatever frees the slot's buffers, and its transfers stay listed, until `hvxccd_reapRing`.
void hvxccd_strandRing(uint32_t index);
// Cancels and drains what the slot's last ring still has with the bus, then frees that ring:
// false, with the ring kept, when the bus does not give everything back.
bool hvxccd_reapRing(uint32_t index, uint32_t budget_ms);
// Before the USB handle `handle` goes: the live engine of its slot stopped and its ring
// reaped. False when transfers are still with the bus: the handle must then stay open.
bool hvxccd_ringBackBeforeClose(hvxccd_handle* handle);
