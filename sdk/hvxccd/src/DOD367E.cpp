/*
 * Answers control and DDR queries for a colour camera and leaves the rest to its sensor base.
 */
#include "sdk/hvxccd/src/DOD367E.h"

#include <memory>

#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

constexpr uint32_t kControls[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 12, 14, 15, 16,
                                  18, 21, 22, 34, 35, 37, 42, 48, 51, 52, 57, 58, 59};

}  // namespace

uint32_t DOD367E::IsChipHasFunction(CONTROL_ID id) {
  // Control 20 is missing from the list, so it must be answered before the lookup. Its success
  // value is the Bayer format, not 0.
  if (id == 20) return debayerformat;
  if (listed(kControls, id)) return 0;
  hvxccd_log(4, "HVXCCD|DOD367E|IsChipHasFunction|IsChipHasFunction");
  return 0xFFFFFFFF;
}

uint32_t DOD367E::GetDDR(hvxccd_handle*) {
  hvxccd_log(4, "HVXCCD|DOD367E|GetDDR|GetDDR %d", ddronoff);
  return ddronoff;
}

double DOD367E::GetDDRBufferValue(hvxccd_handle* handle) {
  // Outside live streaming the register is not read and the level is reported as 0.
  const uint32_t level = streammode == 1 ? readFPGAReg4_24bit(handle) : 0;
  hvxccd_log(4, "HVXCCD|DOD367E|GetDDRBufferValue|GetDDRBufferValue %d", level);
  return level;
}

std::unique_ptr<HVXBASE> new_DOD367E() { return std::make_unique<DOD367E>(); }
