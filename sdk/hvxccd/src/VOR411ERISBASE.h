#pragma once
// Sensor base of the cameras with the 14304 x 10748 sensor (models VOR411MERIS and
// VOR411CERIS), on USB or on a PCIe card: 58 overscan columns and 92 overscan rows, nine read
// modes, start rows without a forced bit, a 3 s lead into the low-dark-current state and
// nothing written for exposures up to 10 s. The bins are those of the family; the models give
// the control ranges.

#include <cstdint>

#include "sdk/hvxccd/src/hvxccd_titan_sensor.h"

class VOR411ERISBASE : public Titan_Sensor {
 public:
  VOR411ERISBASE();

  // The chamber sensors, the mode's depth and LowLevelA0 (read mode 8 in its last byte), the
  // DDR on, the controls again and FPGA 39 <- 5.
  uint32_t InitChipRegs(hvxccd_handle* handle) override;
  // The requested region is also the focus area.
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  uint32_t SetChipBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin) override;
  uint32_t SetHVXCCDAdvancedCommand(hvxccd_handle* handle, uint32_t command, uint32_t* p1, uint32_t* p2,
                                    uint32_t* p3) override;
  // The exposure timing record of status block 14, each word's bytes logged.
  uint32_t GetPreciseExposureInfo(hvxccd_handle* handle, uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d,
                                  uint32_t* e, uint32_t* f, uint8_t* flag) override;
  // Nothing is written.
  uint32_t SetWriteCMOS(hvxccd_handle* handle, uint8_t number, uint16_t reg, uint16_t value) override;
  // The card's read request on the camera's command channel, then `length` bytes (whole words)
  // from its data channel into `buffer` with the slot's time-outs: the words received, or the
  // card's failure; `received` the bytes. -1 for a camera not on a PCIe card.
  uint32_t PcieRecv(hvxccd_handle* handle, uint8_t* buffer, uint32_t length, uint32_t* received) override;
  // The bytes the card holds in its frame memory (0 for a camera not on a PCIe card).
  uint32_t PcieSend(hvxccd_handle* handle) override;
  uint32_t GetDDR(hvxccd_handle* handle) override;
  // Live mode: the frames in the DDR; single frames: 0, without asking the camera.
  double GetDDRBufferValue(hvxccd_handle* handle) override;
  uint32_t SetDDR(hvxccd_handle* handle, double value) override;
};
