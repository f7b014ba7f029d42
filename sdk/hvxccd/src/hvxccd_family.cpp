#include "sdk/hvxccd/src/hvxccd_family.h"

#include <cmath>
#include <cstring>
#include <mutex>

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

void hvxccd_realignGpsHeader(uint8_t* frame, uint64_t length, bool gps_on, const char* unit,
                             const char* operation) {
  if (!frame || length < kGpsLoggedBytes) return;
  hvxccd_log(4, "HVXCCD|%s|%s|GPS|%d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d", unit, operation, frame[0],
             frame[1], frame[2], frame[3], frame[4], frame[5], frame[6], frame[7], frame[8], frame[9], frame[10],
             frame[11], frame[12], frame[13], frame[14], frame[15], frame[16], frame[17]);
  if (!gps_on || length < kGpsMoveBytes + kGpsHeaderSkip) return;
  std::memmove(frame, frame + kGpsHeaderSkip, kGpsMoveBytes);
}

int64_t hvxccd_saturate(double v, int64_t low, int64_t high) {
  if (std::isnan(v) || v <= static_cast<double>(low)) return low;
  if (v >= static_cast<double>(high)) return high;
  return static_cast<int64_t>(v);
}
