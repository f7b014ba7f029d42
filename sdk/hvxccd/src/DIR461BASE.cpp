/*
 * Describes the 11760 x 8842 sensor to the shared Titan_Sensor code and starts it up. The
 * constructor's constants select the shared behaviour, and InitChipRegs sets the read mode before
 * it detects the chamber sensors and applies the controls again.
 */
#include "sdk/hvxccd/src/DIR461BASE.h"

#include "sdk/hvxccd/src/hvxccd_config.h"
#include "sdk/hvxccd/src/hvxccd_log.h"

namespace {

// The position in this list is the read mode number, so the 3 tested in InitChipRegs is the last
// entry.
constexpr const char* kReadModes[] = {"PhotoGraphic DSO 16BIT", "High Gain Mode 16BIT", "Extend Fullwell Mode",
                                      "Extend Fullwell 2CMS"};

}  // namespace

DIR461BASE::DIR461BASE()
    : Titan_Sensor({.unit = "DIR461BASE",
                    .width = 11760,
                    .height = 8842,
                    .left = 24,
                    .top = 34,
                    .startRowOffset = 25,
                    .oddStartRow = true,
                    .leadMs = 2000,
                    .darkStateSensorWrite = false,
                    .restoreAfterShort = true,
                    .triggerBranch = false,
                    .twoTriggerInputs = true,
                    .clearBurstAfterFrame = true,
                    .ownChamberSensors = true,
                    .readModes = kReadModes}) {}

uint32_t DIR461BASE::InitChipRegs(hvxccd_handle* handle) {
  if (anti_black_glow) {
    hvxccd_log(4, "HVXCCD|DIR461BASE|InitChipRegs|warning enable  anti_black_glow");
    uint8_t b[64] = {};
    readStatusD5(handle, 15, b);
  }
  skipframecount = 0;
  hvxccd_log(4, "HVXCCD|DIR461BASE|InitChipRegs|ccdimagew = %d ccdimageh = %d", ccdimagew, ccdimageh);
  // Read mode 3 passes 3 and every other mode 0, the same for live and single frames. The controls
  // are applied afterwards, so they land on the mode that has just been set.
  initMode(handle, readmode == 3 ? 3 : 0, true);
  detectChamberSensors(handle);
  ReapplyControls(handle);
  WriteTitanFPGA(handle, 39, 5);
  return 0;
}

uint32_t DIR461BASE::GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) {
  return sensorRanges(id, min, max, step);
}

uint32_t DIR461BASE::SetWriteCMOS(hvxccd_handle*, uint8_t, uint16_t, uint16_t) { return 0xFFFFFFFF; }
