#pragma once
// The RAM loader of the USB 2 controller: Intel HEX records written with the controller's
// own RAM-load request 0xA0 while its CPU is held in reset (internal RAM, addresses up to
// 0x3FFF) and, for the two-stage load, with request 0xA3 to external memory (0x4000 and up),
// which the small loader firmware `vendAxRecords` serves once it runs. The CPU control
// register CPUCS at 0xE600 holds the CPU in reset (1) or lets it run (0).
//
// The records are read whole and checked (hexadecimal digits, lengths within the line,
// record sums) before anything is sent: a bad file leaves the controller untouched.

#include <cstdint>

#include "sdk/hvxccd/src/hvxccd.h"

// 231 record lines (230 data records and the end record), each in a 256-byte text slot.
extern const char vendAxRecords[231][256];

// 0, or -1 when the one-byte CPUCS write did not go through. run 0 holds the CPU in reset.
int fx2_reset(hvxccd_handle* handle, int run);
// Loads the loader firmware and starts the CPU (the caller holds it in reset before): 0, -2
// a record write failed, -3 the CPU was not released.
int fx2_load_vendax(hvxccd_handle* handle);
// 0; -1 file missing, malformed or the CPU not put into reset; -2 loader firmware not
// loaded; -3 a record write failed; -4 CPU not halted between the passes; -5 CPU not
// released at the end.
int fx2_ram_download(hvxccd_handle* handle, const char* path, int two_stage);
// The same over record lines ended by a null entry.
int fx2_ram_download_Array(hvxccd_handle* handle, const char* const* lines, int two_stage);
