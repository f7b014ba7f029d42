#include "sdk/hvxccd/src/hvxccd_family.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "sdk/hvxccd/src/PCIEIO.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_slots.h"

namespace {

constexpr int32_t kPcieLink = 5;  // the slot's transport kind of a PCIe camera
constexpr uint64_t kGpsLoggedBytes = 18;
constexpr uint32_t kGpsMoveBytes = 512;
constexpr uint32_t kGpsHeaderSkip = 4;

}  // namespace

HVXCCDCameraSlot* hvxccd_slotOf(hvxccd_handle* handle) {
  const uint32_t index = hvxccd_handle2index(handle);
  return index == kNoSlot ? nullptr : &cydev[index];
}

void hvxccd_clearFrameQueue(hvxccd_handle* handle) {
  if (HVXCCDCameraSlot* s = hvxccd_slotOf(handle)) s->frameQueue.Clear();
}

bool hvxccd_onPcieLink(hvxccd_handle* handle) {
  const HVXCCDCameraSlot* s = hvxccd_slotOf(handle);
  if (!s) return false;
  std::scoped_lock lock(cydevMutex);
  return s->linkKind == kPcieLink;
}

namespace {

// The camera's card link with the slot's receive and send time-outs; null when the camera is
// not on a card.
PcieCameraLink* card_link(hvxccd_handle* handle, int64_t* recv_ms, int64_t* send_ms) {
  const HVXCCDCameraSlot* s = hvxccd_slotOf(handle);
  if (!s) return nullptr;
  std::scoped_lock lock(cydevMutex);
  if (s->linkKind != kPcieLink || !s->pcieLink || !s->pcieLink->card) return nullptr;
  if (recv_ms) *recv_ms = s->pcieTimeoutMs[0];
  if (send_ms) *send_ms = s->pcieTimeoutMs[1];
  return s->pcieLink.get();
}

}  // namespace

uint32_t hvxccd_pcieRecv(hvxccd_handle* handle, uint8_t* buffer, uint32_t length, uint32_t* received) {
  if (received) *received = 0;
  int64_t recv_ms = 0, send_ms = 0;
  PcieCameraLink* link = card_link(handle, &recv_ms, &send_ms);
  if (!link || !buffer) return 0xFFFFFFFF;
  link->card->send(link->commandChannel, DDRReadRequest, 12, 0, 1, static_cast<uint64_t>(send_ms));
  const int32_t words = link->card->recv(link->dataChannel, buffer, length / 4, static_cast<uint64_t>(recv_ms));
  if (received && words > 0) *received = static_cast<uint32_t>(words) * 4;
  return static_cast<uint32_t>(words);
}

uint32_t hvxccd_pcieDdrBytes(hvxccd_handle* handle) {
  PcieCameraLink* link = card_link(handle, nullptr, nullptr);
  return link ? PcieGetDDRBytes(link) : 0;
}

void hvxccd_realignGpsHeader(uint8_t* frame, uint64_t length, bool gps_on, const char* unit,
                             const char* operation) {
  if (!frame || length < kGpsLoggedBytes) return;
  hvxccd_log(4, "HVXCCD|%s|%s|GPS|%d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d", unit, operation, frame[0],
             frame[1], frame[2], frame[3], frame[4], frame[5], frame[6], frame[7], frame[8], frame[9], frame[10],
             frame[11], frame[12], frame[13], frame[14], frame[15], frame[16], frame[17]);
  if (!gps_on || length < kGpsMoveBytes + kGpsHeaderSkip) return;
  std::memmove(frame, frame + kGpsHeaderSkip, kGpsMoveBytes);
}

uint64_t hvxccd_findFrameHead(const uint8_t* data, uint64_t from, uint64_t end) {
  static constexpr uint8_t head[4] = {0xEE, 0x11, 0xDD, 0x22};
  while (from + 4 <= end) {
    const auto* at =
        static_cast<const uint8_t*>(std::memchr(data + from, head[0], static_cast<size_t>(end - 3 - from)));
    if (!at) break;
    from = static_cast<uint64_t>(at - data);
    if (std::memcmp(at, head, 4) == 0) return from;
    ++from;
  }
  return end;
}

int64_t hvxccd_saturate(double v, int64_t low, int64_t high) {
  if (std::isnan(v) || v <= static_cast<double>(low)) return low;
  if (v >= static_cast<double>(high)) return high;
  return static_cast<int64_t>(v);
}
