#pragma once
// The HVX5II guide camera: a mono 1280 x 1024 sensor with 8-bit register numbers, its window
// read either as set or, in row-noise mode, over all 1312 columns so that the dark columns
// at both ends can be taken off each row.

#include <cstdint>

#include "sdk/hvxccd/src/HVX5IIBASE.h"

class HVX5II : public HVX5IIBASE {
 public:
  HVX5II();
  ~HVX5II() override;

  uint32_t SetChipExposeTime(hvxccd_handle* handle, double microseconds) override;
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  uint32_t SetChipUSBTraffic(hvxccd_handle* handle, uint32_t traffic) override;
  uint32_t DeChipRowNoise(hvxccd_handle* handle, uint32_t value) override;
  uint32_t SetChipSpeed(hvxccd_handle* handle, uint32_t speed) override;
  uint32_t SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) override;
  uint32_t SetFocusSetting(hvxccd_handle* handle, uint32_t x, uint32_t y) override;
  // Restarts the live engine for the current readout.
  void UpdateParameters(hvxccd_handle* handle) override;

  uint8_t lastRowNoiseMode = 0;  // `rowNoiseMode` when the window was last programmed
};
