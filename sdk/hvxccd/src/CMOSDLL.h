#pragma once
// The live engine. A streaming camera keeps a ring of asynchronous bulk transfers on its data
// endpoint (USB, LIBUSBIO.h) or takes 15 MiB chunks from its card's frame ring (PCIe,
// PCIEIO.h); one I/O thread per camera runs the bus events or the chunk reads, and the frame
// parsers cut the bytes into frames at the camera's frame endings and put each whole frame
// into the slot's frame queue. The camera classes set the engine up (`InitAsyQCamLive`),
// start it (`BeginAsyQCamLive`), take frames (`ReadAsyQCamLiveFrame`) and stop it
// (`StopAsyQCamLive`).
//
// A frame that is too short, too long or finds two frames queued is dropped; a lost ending
// resynchronises at the next. No byte is written past the slot's assembly buffer.

#include <atomic>
#include <cstdint>

#include "sdk/hvxccd/src/hvxccd.h"

// Transfers the ring keeps in flight (512 to 4096).
extern std::atomic<uint32_t> liveTransferNumber;

// Counters of the frame-rate log, shared by all cameras.
extern std::atomic<uint32_t> rawFrameCount;   // frames whose ending was found
extern std::atomic<uint32_t> outFrameCount;   // frames put into a queue
extern std::atomic<uint64_t> rawByteCount;    // PCIe chunk bytes
extern std::atomic<uint32_t> pcieNoHeadLosses;
extern std::atomic<uint32_t> pcieParseErrorLosses;
extern std::atomic<uint32_t> pcieNoTailLosses;

// Geometry and stream format; 0 ready, -1 when the camera has no stream format or no buffer
// could be had. The last argument is only logged.
int32_t InitAsyQCamLive(hvxccd_handle* handle, uint32_t width, uint32_t height, uint32_t depth,
                        uint32_t frame_bytes);
// 1 started (or running already), 0 failure. A start refused because the bus still holds
// the slot's last ring is also counted in the slot's `startsRefusedForRing`.
uint32_t BeginAsyQCamLive(hvxccd_handle* handle);
// One frame into `destination` (which holds the frame length): its length, or -1 while no
// whole frame is queued or the engine does not run.
int32_t ReadAsyQCamLiveFrame(hvxccd_handle* handle, uint8_t* destination, uint32_t* unused);
// Stops streaming (every transfer back, the I/O thread ended) and resets the geometry.
void StopAsyQCamLive(hvxccd_handle* handle);
// The stream format of the handle's camera (`LiveFrameMode`), -1 when it has none.
void EnumCam(hvxccd_handle* handle);
// The format of a vendor and product id, -1 when none.
int32_t hvxccd_liveFrameMode(uint16_t vid, uint16_t pid);

// The parsers, on the slot's I/O thread.
int32_t QCamImageParsing(uint32_t index, const uint8_t* bytes, uint32_t length);
int32_t QPCIECamImageParsing(uint32_t index, const uint8_t* chunk, uint32_t length);
void QPCIECamImageParsingRaw(uint32_t index, const uint8_t* chunk, uint32_t length);
void IoThread(hvxccd_handle* handle);

void resetLiveStatistics();
void tickLiveStatistics();
void checkFrameBytes(uint32_t index, uint32_t length, bool end_found, uint32_t frame_length,
                     int32_t ending_length);

// Stops the engine of slot `index`, whatever its handle (the release of a slot).
void hvxccd_stopEngineOfSlot(uint32_t index);
