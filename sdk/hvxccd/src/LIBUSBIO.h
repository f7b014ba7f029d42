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
// How long the drains of one ring wait for the bus in all: its stop's, and those of the
// starts and the close that find it still out. A bus gives cancelled transfers back within
// milliseconds; one that takes seconds for each is failing, and without a bound the ring's
// size would set how long a stop holds its caller (512 transfers a little under 5 s apart:
// 42 minutes). Four times the wait for one transfer gives a slow bus several chances and
// keeps a stop under half a minute. Past it the ring is set aside as after 5 s of silence,
// and later drains take only what the bus gives back at once.
constexpr uint32_t kRingDrainBoundMs = 4 * kRingDrainBudgetMs;

// Handles bus events until every transfer of slot `index` is back: false when some are still
// out and the bus gave none back for `budget_ms` of the client's clock, or the ring's drains
// have waited `kRingDrainBoundMs` in all.
bool hvxccd_drainRing(uint32_t index, uint32_t budget_ms);
// Frees the ring's transfers and storage (and storage set aside), and closes the handle a
// close left open for the ring once the slot has let go of it; only when every transfer is
// back.
void hvxccd_freeRing(uint32_t index);
// A ring whose transfers did not all come back: its storage is set aside, out of reach of
// whatever frees the slot's buffers, and its transfers stay listed, until `hvxccd_reapRing`
// or the event call that brings the last of them back frees them.
void hvxccd_strandRing(uint32_t index);
// Cancels and drains what the slot's last ring still has with the bus, then frees that ring:
// false, with the ring kept, when the bus does not give everything back.
bool hvxccd_reapRing(uint32_t index, uint32_t budget_ms);
// A ring of slot `index` still out with the bus is reaped (an open or a release finds it so):
// what the bus gives back within the ring's drain bound is taken.
void hvxccd_reapRingLeftOut(uint32_t index);
// Before the USB handle `handle` goes: the live engine of its slot stopped and its ring
// reaped. False when transfers of the handle are still with the bus: the handle must then
// stay open. It is held with the ring and closed (interface 0 given back to the kernel driver
// when `reattach`) once every transfer is back and the slot has let go of it.
bool hvxccd_ringBackBeforeClose(hvxccd_handle* handle, bool reattach);
// Slot `index` no longer uses `handle` (its close or its release): a handle held with the
// ring is closed now when the ring is back, else when the ring comes back.
void hvxccd_letGoOfHandle(uint32_t index, hvxccd_handle* handle);
