/*
 * Adapts the shared Titan sensor base to one large sensor: the constructor hands over its geometry
 * and behaviour switches, and the overrides replace only what differs. Initialisation probes the
 * chamber sensors, sets the mode and then replays the kept controls, so settings made earlier
 * reach the newly set mode. Regions are checked and applied by the base before they are copied to
 * the focus area. The PCIe calls pass straight to shared helpers.
 */
#include "sdk/hvxccd/src/VOR411ERISBASE.h"

#include "sdk/hvxccd/src/PCIEIO.h"
#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_slots.h"

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;

constexpr const char* kReadModes[] = {"Full Frame Read Mode #0", "Full Frame Read Mode #1", "Full Frame Read Mode #2",
                                      "Full Frame Read Mode #3", "Full Frame Read Mode #4", "Full Frame Read Mode #5",
                                      "Full Frame Read Mode #6", "Full Frame Read Mode #7", "2CMS MODE"};

}  // namespace

VOR411ERISBASE::VOR411ERISBASE()
    : Titan_Sensor({.unit = "VOR411ERISBASE",
                    .width = 14304,
                    .height = 10748,
                    .left = 58,
                    .top = 92,
                    .startRowOffset = 81,
                    .oddStartRow = false,
                    .leadMs = 3000,
                    .darkStateSensorWrite = true,
                    .restoreAfterShort = false,
                    .triggerBranch = false,
                    .twoTriggerInputs = true,
                    .clearBurstAfterFrame = true,
                    .ownChamberSensors = true,
                    .readModes = kReadModes}) {}

uint32_t VOR411ERISBASE::InitChipRegs(hvxccd_handle* handle) {
  skipframecount = 0;
  hvxccd_log(4, "HVXCCD|VOR411ERISBASE|InitChipRegs|ccdimagew = %d ccdimageh = %d", ccdimagew, ccdimageh);
  detectChamberSensors(handle);
  // Only read mode 8, named 2CMS MODE, is passed on as 3; modes 0 to 7 all give 0.
  initMode(handle, readmode == 8 ? 3 : 0, false);
  ddronoff = 1;
  ReapplyControls(handle);
  WriteTitanFPGA(handle, 39, 5);
  return 0;
}

uint32_t VOR411ERISBASE::SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                                           uint32_t ysize) {
  const uint32_t r = Titan_Sensor::SetChipResolution(handle, x, y, xsize, ysize);
  // A region the base refuses leaves the previous focus area in place.
  if (r != 0) return r;
  focusStartX = x;
  focusStartY = y;
  focusSizeX = xsize;
  focusSizeY = ysize;
  return 0;
}

uint32_t VOR411ERISBASE::SetChipBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin) {
  // The qualified call skips Titan_Sensor on purpose of the override: whatever that class does for
  // bins is not used here. SetHVXCCDAdvancedCommand goes past it in the same way, up to HVXBASE.
  return HVX5IIIBASE::SetChipBinMode(handle, xbin, ybin);
}

uint32_t VOR411ERISBASE::SetHVXCCDAdvancedCommand(hvxccd_handle* handle, uint32_t command, uint32_t* p1,
                                                  uint32_t* p2, uint32_t* p3) {
  return HVXBASE::SetHVXCCDAdvancedCommand(handle, command, p1, p2, p3);
}

// Answers kFail whatever the arguments, so a caller sees the write as refused and not as done.
uint32_t VOR411ERISBASE::SetWriteCMOS(hvxccd_handle*, uint8_t, uint16_t, uint16_t) { return kFail; }

uint32_t VOR411ERISBASE::PcieRecv(hvxccd_handle* handle, uint8_t* buffer, uint32_t length, uint32_t* received) {
  return hvxccd_pcieRecv(handle, buffer, length, received);
}

uint32_t VOR411ERISBASE::PcieSend(hvxccd_handle* handle) { return hvxccd_pcieDdrBytes(handle); }

uint32_t VOR411ERISBASE::GetDDR(hvxccd_handle*) {
  hvxccd_log(4, "HVXCCD|VOR411ERISBASE|GetDDR|GetDDR %d", ddronoff);
  return ddronoff;
}

double VOR411ERISBASE::GetDDRBufferValue(hvxccd_handle* handle) {
  const uint32_t frames = live() ? readDDRNumEris(handle) : 0;
  hvxccd_log(4, "HVXCCD|VOR411ERISBASE|GetDDRBufferValue|GetDDRBufferValue %d", frames);
  return frames;
}

uint32_t VOR411ERISBASE::SetDDR(hvxccd_handle* handle, double value) {
  // The flag that GetDDR reports is reduced to 0 or 1, while the base gets the value unchanged:
  // 0.5 stores 1 and passes 0.5 on. The flag changes even when the base then reports a failure.
  ddronoff = value != 0 ? 1 : 0;
  return Titan_Sensor::SetDDR(handle, value);
}

uint32_t VOR411ERISBASE::GetPreciseExposureInfo(hvxccd_handle* handle, uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d,
                                                uint32_t* e, uint32_t* f, uint8_t* flag) {
  return readPreciseExposureInfo(handle, {a, b, c, d, e, f}, flag, true);
}
