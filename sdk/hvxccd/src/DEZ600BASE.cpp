/*
 * Describes the 9600 x 6422 sensor to the shared Titan_Sensor code and supplies its start-up
 * sequence. Most behaviour is chosen by the constants passed to the constructor, while ranges and
 * exposure timing are forwarded to the shared methods.
 */
#include "sdk/hvxccd/src/DEZ600BASE.h"

#include "sdk/hvxccd/src/hvxccd_log.h"

namespace {

// The position in this list is the read mode number, so InitChipRegs' tests for 3 and 4 mean the
// last two entries. Reordering the names would break that link.
constexpr const char* kReadModes[] = {"PhotoGraphic DSO 16BIT", "High Gain Mode 16BIT", "Extend Fullwell Mode",
                                      "Extend Fullwell 2CMS", "14bit mode (Fiber Only)"};

}  // namespace

DEZ600BASE::DEZ600BASE()
    : Titan_Sensor({.unit = "DEZ600BASE",
                    .width = 9600,
                    .height = 6422,
                    .left = 24,
                    .top = 34,
                    .startRowOffset = 25,
                    .oddStartRow = true,
                    .leadMs = 2000,
                    .darkStateSensorWrite = true,
                    .restoreAfterShort = true,
                    .triggerBranch = true,
                    .twoTriggerInputs = false,
                    .clearBurstAfterFrame = false,
                    .ownChamberSensors = false,
                    .readModes = kReadModes}) {}

uint32_t DEZ600BASE::InitChipRegs(hvxccd_handle* handle) {
  skipframecount = 0;
  hvxccd_log(4, "HVXCCD | DEZ600BASE | InitChipRegs | ccdimagew = %d ccdimageh = %d", ccdimagew, ccdimageh);
  InitPressureSensor(handle);
  InitHumiditySensor(handle);
  // Read mode 3 gives 3 whether live or not. Mode 4 gives 1 when live and 0 for single frames, and
  // the other modes give 0.
  uint8_t last = readmode == 3 ? 3 : 0;
  if (live() && readmode == 4) last = 1;
  initMode(handle, last, true);
  ReapplyControls(handle);
  WriteTitanFPGA(handle, 39, 5);
  return 0;
}

uint32_t DEZ600BASE::GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) {
  return sensorRanges(id, min, max, step);
}

uint32_t DEZ600BASE::GetPreciseExposureInfo(hvxccd_handle* handle, uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d,
                                            uint32_t* e, uint32_t* f, uint8_t* flag) {
  return readPreciseExposureInfo(handle, {a, b, c, d, e, f}, flag, false);
}
