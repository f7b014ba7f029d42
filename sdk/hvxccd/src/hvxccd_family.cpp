#include "sdk/hvxccd/src/hvxccd_family.h"

#include <cmath>
#include <mutex>

#include "sdk/hvxccd/src/hvxccd_slots.h"

HVXCCDCameraSlot* hvxccd_slotOf(hvxccd_handle* handle) {
  const uint32_t index = hvxccd_handle2index(handle);
  return index == kNoSlot ? nullptr : &cydev[index];
}

void hvxccd_clearFrameQueue(hvxccd_handle* handle) {
  if (HVXCCDCameraSlot* s = hvxccd_slotOf(handle)) s->frameQueue.Clear();
}

int64_t hvxccd_saturate(double v, int64_t low, int64_t high) {
  if (std::isnan(v) || v <= static_cast<double>(low)) return low;
  if (v >= static_cast<double>(high)) return high;
  return static_cast<int64_t>(v);
}
