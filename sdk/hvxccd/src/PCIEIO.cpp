#include "sdk/hvxccd/src/PCIEIO.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_slots.h"

const uint8_t DDRReadRequest[48] = {
    0x44, 0x33, 0x22, 0x11, 3, 0, 0, 0, 0x65, 0x66, 0x66, 0x66, 0x22, 0x33, 0xEE, 0xAA,
    0,    0,    0,    0,    0, 0, 13, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0,
    0,    0,    0,    0,    0, 0, 0,  0,  0, 0, 0, 0, 0xD1, 0x9C, 0xFA, 0x35};

namespace {

constexpr uint8_t kHead[8] = {0x44, 0x44, 0x55, 0x55, 0x22, 0xDD, 0x11, 0xEE};
constexpr uint8_t kTail[8] = {0x22, 0xDD, 0x11, 0xEE, 0x77, 0x77, 0x66, 0x66};
constexpr uint32_t kHeaderBytes = 16;
constexpr uint32_t kDdrWaitBytes = 0x1000000;  // the receive thread asks above 16 MiB

// The slot that holds the link as its handle.
uint32_t slot_of(PcieCameraLink* link) { return hvxccd_handle2index(pcie_handle_of(link)); }

void send_request(PcieCameraLink* link, uint64_t timeout_ms) {
  link->card->send(link->commandChannel, DDRReadRequest, 12, 0, 1, timeout_ms);
}

void dump272(const char* text, const uint8_t* chunk) {
  for (int line = 0; line < 17; ++line) {
    const uint8_t* b = chunk + 16 * line;
    hvxccd_log(4, text, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11],
               b[12], b[13], b[14], b[15]);
  }
}

}  // namespace

void PcieFrameRing::init() { reset(); }

bool PcieFrameRing::allocate(uint32_t capacity) {
  if (storage_) return true;
  capacity_ = capacity;
  read_ = write_ = 0;
  count_ = 0;
  storage_.reset(new (std::nothrow) uint8_t[size_t{capacity} + 1]);
  if (!storage_) {
    capacity_ = 0;
    return false;
  }
  return true;
}

void PcieFrameRing::reset() {
  std::scoped_lock lock(lock_);
  storage_.reset();
  read_ = write_ = 0;
  count_ = 0;
  capacity_ = 0;
}

void PcieFrameRing::destroy() { reset(); }

bool PcieFrameRing::push(const uint8_t* source, uint32_t length) {
  {
    std::scoped_lock lock(lock_);
    if (!storage_ || uint64_t{static_cast<uint32_t>(count_)} + length > capacity_) return false;
  }
  // Copies are split at the end of the storage, so none passes it.
  const uint32_t first = std::min(length, capacity_ - write_);
  std::memcpy(storage_.get() + write_, source, first);
  std::memcpy(storage_.get(), source + first, length - first);
  write_ = (write_ + length) % capacity_;
  std::scoped_lock lock(lock_);
  count_ += static_cast<int32_t>(length);
  return true;
}

uint32_t PcieFrameRing::pop(uint8_t* destination) {
  {
    std::scoped_lock lock(lock_);
    if (!storage_ || count_ < static_cast<int32_t>(kPcieChunkBytes)) return 0;
  }
  const uint32_t first = std::min(kPcieChunkBytes, capacity_ - read_);
  std::memcpy(destination, storage_.get() + read_, first);
  std::memcpy(destination + first, storage_.get(), kPcieChunkBytes - first);
  read_ = (read_ + kPcieChunkBytes) % capacity_;
  std::scoped_lock lock(lock_);
  count_ -= static_cast<int32_t>(kPcieChunkBytes);
  return kPcieChunkBytes;
}

int32_t PcieFrameRing::count() const {
  std::scoped_lock lock(lock_);
  return count_;
}

bool StartPCIEThread(PcieCameraLink* link) {
  if (!link) return true;
  if (link->receiveThread.joinable()) link->receiveThread.join();
  try {
    link->receiveThread = std::thread(PCIEThread, link);
  } catch (const std::system_error&) {
    hvxccd_log(4, "HVXCCD|PCIEIO|StartPCIEThread|thread not started");
  }
  return true;
}

void PCIEThread(PcieCameraLink* link) {
  const uint32_t index = slot_of(link);
  if (index == kNoSlot || !link->card) return;
  HVXCCDCameraSlot& s = cydev[index];
  s.pcieThreadRunning = 1;
  link->card->reset();
  std::vector<uint8_t> chunk(kPcieChunkBytes);
  send_request(link, static_cast<uint64_t>(s.pcieTimeoutMs[1]));
  while (s.Live == 1) {
    bool ready = false;
    while (s.Live == 1 && !(ready = PcieGetDDRBytes(link) > kDdrWaitBytes)) hvxccd_sleepMs(20);
    if (!ready) break;
    const int32_t words = link->card->recv(link->dataChannel, chunk.data(), kPcieChunkWords,
                                           4 * static_cast<uint64_t>(s.pcieTimeoutMs[0]));
    if (s.Live != 1) break;
    // Only whole chunks go into the ring: its positions stay on chunk boundaries and the
    // parser meets every frame's head at the start of a chunk.
    if (words == static_cast<int32_t>(kPcieChunkWords)) {
      if (!link->ring || !link->ring->push(chunk.data(), kPcieChunkBytes))
        hvxccd_log(4, "HVXCCD|PCIEIO|PCIEThread|ring full, chunk dropped");
    } else if (words > 0) {
      hvxccd_log(4, "HVXCCD|PCIEIO|PCIEThread|short chunk of %d words dropped", words);
    }
    send_request(link, 4 * static_cast<uint64_t>(s.pcieTimeoutMs[1]));
  }
  hvxccd_log(4, "HVXCCD|PCIEIO|PCIEThread|exit");
  s.pcieThreadRunning = 0;
}

bool PcieReadChunk(PcieCameraLink* link, uint8_t* destination, uint32_t* length) {
  if (link && link->ring && link->ring->count() > static_cast<int32_t>(kPcieChunkBytes - 1)) {
    *length = link->ring->pop(destination);
    if (*length != 0) return true;
  }
  *length = 0;
  hvxccd_sleepMs(2);
  return false;
}

uint32_t InitSyncQCamSingle(PcieCameraLink* link, uint32_t width, uint32_t height,
                            uint32_t depth, uint32_t /*frame_bytes*/) {
  const uint32_t index = slot_of(link);
  if (index == kNoSlot) return 0;
  std::scoped_lock lock(cydevMutex);
  HVXCCDCameraSlot& s = cydev[index];
  if (width != s.liveWidth || height != s.liveHeight || depth != s.liveDepth) {
    hvxccd_log(4, "HVXCCD|PCIEIO|InitSyncQCamSingle|InitSyncQCamSingle %d", depth);
    s.liveWidth = width;
    s.liveHeight = height;
    s.liveDepth = depth;
  }
  s.frameLen = static_cast<uint32_t>(uint64_t{width} * height * depth / 8);
  if (s.linkKind == 5) {
    std::memcpy(s.headPattern, kHead, sizeof kHead);
    std::memcpy(s.tailPattern, kTail, sizeof kTail);
    s.signatureLen = 8;
    s.headerLen = 16;
    s.endinglen = 0;
    s.parserFlags[0] = s.parserFlags[1] = 0;
  }
  hvxccd_log(4, "HVXCCD|PCIEIO|InitSyncQCamSingle|InitSyncQCamSingle return 0");
  return 0;
}

uint32_t QPCIEReadForDatasingle(PcieCameraLink* link, uint8_t* destination, uint32_t length,
                                const std::atomic<uint8_t>* cancel) {
  const uint32_t index = slot_of(link);
  if (index == kNoSlot || !link->card || !destination) return 0;
  HVXCCDCameraSlot& s = cydev[index];
  uint8_t head[8], tail[8];
  uint32_t pattern = 8;
  int64_t send_ms = 500, recv_ms = 500;
  {
    std::scoped_lock lock(cydevMutex);
    s.parserFlags[0] = s.parserFlags[1] = 0;
    std::memcpy(head, s.headPattern, sizeof head);
    std::memcpy(tail, s.tailPattern, sizeof tail);
    if (s.signatureLen > 0 && s.signatureLen < 8) pattern = static_cast<uint32_t>(s.signatureLen);
    recv_ms = s.pcieTimeoutMs[0];
    send_ms = s.pcieTimeoutMs[1];
  }
  link->card->reset();
  hvxccd_sleepMs(10);
  send_request(link, 40 * static_cast<uint64_t>(send_ms));
  if (link->chunkScratch.size() < kPcieChunkBytes) link->chunkScratch.resize(kPcieChunkBytes);
  uint8_t* chunk = link->chunkScratch.data();
  // Only bytes copied into the frame count; the frame never grows past `length`.
  uint32_t copied = 0;
  bool head_found = false;
  // Bytes of the tail pattern compared so far (it may straddle two chunks).
  uint32_t tail_seen = 0;
  bool tail_matches = true;
  for (;;) {
    const int32_t words = link->card->recv(link->dataChannel, chunk, kPcieChunkWords,
                                           50 * static_cast<uint64_t>(recv_ms));
    hvxccd_log(4, "HVXCCD|PCIEIO|InitSyncQCamSingle|recvd %d recvd_tmp %d len %d", words,
               static_cast<int>(copied), static_cast<int>(length));
    if (cancel && cancel->load() != 0) return 0;
    if (words < static_cast<int32_t>(kPcieChunkWords)) return 0;
    uint32_t at = 0;
    if (!head_found) {
      hvxccd_log(4, "HVXCCD|PCIEIO|QPCIEReadForDatasingle|head %x %x %x %x %x %x %x", chunk[0],
                 chunk[1], chunk[2], chunk[3], chunk[4], chunk[5], chunk[6]);
      // A chunk without the head is dropped; the next one is looked at without a request.
      if (std::memcmp(chunk, head, pattern) != 0) continue;
      dump272("HVXCCD|PCIEIO|QPCIEReadForDatasingle|%x %x %x %x %x %x %x %x %x %x %x %x %x %x %x %x",
              chunk);
      head_found = true;
      std::scoped_lock lock(cydevMutex);
      s.parserFlags[0] = 1;
      at = kHeaderBytes;
    }
    if (copied < length) {
      const uint32_t n = std::min(kPcieChunkBytes - at, length - copied);
      std::memcpy(destination + copied, chunk + at, n);
      copied += n;
      at += n;
    }
    if (copied == length) {
      const uint32_t n = std::min(pattern - tail_seen, kPcieChunkBytes - at);
      if (std::memcmp(chunk + at, tail + tail_seen, n) != 0) tail_matches = false;
      tail_seen += n;
      if (tail_seen == pattern) {
        hvxccd_log(4, "HVXCCD|PCIEIO|QPCIEReadForDatasingle|tail %s", tail_matches ? "found" : "missing");
        if (!tail_matches) return 0;
        std::scoped_lock lock(cydevMutex);
        s.parserFlags[1] = 1;
        return 1;
      }
    }
    send_request(link, 40 * static_cast<uint64_t>(send_ms));
  }
}

void GpsSecondsToJulianDate(uint32_t seconds, double hour_offset, double* julian_date,
                            uint8_t* hour, uint8_t* minute, uint8_t* second) {
  double date = seconds / 86400 + 2450000;
  double r = std::fmod(static_cast<double>(seconds), 86400.0);
  const uint8_t h = static_cast<uint8_t>(r / 3600);
  r = std::fmod(r, 3600.0);
  const uint8_t m = static_cast<uint8_t>(r / 60);
  const uint8_t sec = static_cast<uint8_t>(std::fmod(r, 60.0));
  date += 0.5 + ((h + hour_offset) * 3600 + m * 60 + sec) / 3600 / 24;
  if (julian_date) *julian_date = date;
  if (hour) *hour = h;
  if (minute) *minute = m;
  if (second) *second = sec;
}
