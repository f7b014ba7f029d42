#pragma once
// Frames of a PCIe camera. The card keeps frames in its frame memory (DDR) and sends it in
// chunks of 0xF00000 bytes on the camera's data channel, one chunk for each read request on
// the command channel.
//
// Live road: the I/O thread of the live engine starts `PCIEThread`, which fetches chunks
// while the card holds more than 16 MiB and pushes each into the camera's `PcieFrameRing`;
// the I/O thread takes whole chunks out with `PcieReadChunk` and parses them.
// Single-frame road: `InitSyncQCamSingle` at the exposure start records the geometry;
// `QPCIEReadForDatasingle` fetches the frame chunk by chunk into the caller's buffer and checks
// its tail pattern.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "sdk/hvxccd/src/PCIE.h"

constexpr uint32_t kPcieChunkBytes = 0xF00000;
constexpr uint32_t kPcieChunkWords = kPcieChunkBytes / 4;
constexpr uint32_t kPcieRingBytes = 0x5A00000;  // six chunks

// The request that makes the card send one chunk (48 bytes, 12 words).
extern const uint8_t DDRReadRequest[48];

// The chunks between the receive thread (pushes) and the I/O thread (pops). The fill count
// changes under the lock; each position is moved by one side only. A chunk that does not fit
// is dropped: stored chunks are never overwritten.
class PcieFrameRing {
 public:
  PcieFrameRing() = default;
  PcieFrameRing(const PcieFrameRing&) = delete;
  PcieFrameRing& operator=(const PcieFrameRing&) = delete;

  void init();
  // Storage for `capacity` bytes; true without change when there is storage already.
  bool allocate(uint32_t capacity);
  // Frees the storage; positions, count and capacity 0. For when neither side runs.
  void reset();
  void destroy();
  // Stores `length` bytes; false, storing nothing, when they do not fit.
  bool push(const uint8_t* source, uint32_t length);
  // Takes one chunk; its length, or 0 when less than a chunk is stored.
  uint32_t pop(uint8_t* destination);
  int32_t count() const;
  uint32_t capacity() const { return capacity_; }

 private:
  std::unique_ptr<uint8_t[]> storage_;
  uint32_t read_ = 0, write_ = 0;  // offsets into the storage
  int32_t count_ = 0;
  uint32_t capacity_ = 0;
  mutable std::mutex lock_;
};

// Starts the link's receive thread (its slot must hold the link); true.
bool StartPCIEThread(PcieCameraLink* link);
// The receive thread's body.
void PCIEThread(PcieCameraLink* link);
// One chunk from the link's ring into `destination` (0xF00000 bytes): true with `length` set;
// false with `length` 0 after a 2 ms pause when the ring holds less.
bool PcieReadChunk(PcieCameraLink* link, uint8_t* destination, uint32_t* length);

// Records the single frame's geometry and patterns in the link's slot; 0.
uint32_t InitSyncQCamSingle(PcieCameraLink* link, uint32_t width, uint32_t height,
                            uint32_t depth, uint32_t frame_bytes);
// Reads one frame of `length` bytes (without its 16-byte header) into `destination`, which
// holds `length` bytes: 1 when the whole frame came with its tail pattern right after it, 0
// otherwise (a short chunk, `cancel` set, a missing tail).
uint32_t QPCIEReadForDatasingle(PcieCameraLink* link, uint8_t* destination, uint32_t length,
                                const std::atomic<uint8_t>* cancel);

// GPS seconds to a Julian date (with `hour_offset` added) and the time of day without it.
void GpsSecondsToJulianDate(uint32_t seconds, double hour_offset, double* julian_date,
                            uint8_t* hour, uint8_t* minute, uint8_t* second);
