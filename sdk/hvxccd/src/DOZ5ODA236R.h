#pragma once
// The DOZ5ODA236R camera (type 4031): a small colour sensor of 2.4 um pixels, a partial model.
// It keeps gain and offset, works out the chip output window of a resolution, switches the
// transfer depth and sets up the focus window; it programs no sensor register, its exposure
// setter does nothing and its frame readers are the base's, which have no frame to give.

#include <cstdint>

#include "sdk/hvxccd/src/HVXBASE.h"

class DOZ5ODA236R final : public HVXBASE {
 public:
  DOZ5ODA236R();

  // Room for the widest window the sensor is read with, at 16 bits.
  uint32_t GetChipMemoryLength() override;
  uint32_t IsChipHasFunction(CONTROL_ID id) override;
  uint32_t GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) override;
  // Stored only.
  uint32_t SetChipOffset(hvxccd_handle* handle, double offset) override;
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
  // Does nothing.
  uint32_t SetChipExposeTime(hvxccd_handle* handle, double microseconds) override;
  // The region and the chip output window it is read from: 3096 x 2095 for single frames and
  // for live resolutions from 320 x 240, the sensor's own 1952 x 1237 for the whole sensor in
  // live mode; a smaller live resolution keeps the window.
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  // 12 bits are read as 16; every other depth, 16 among them, as 8. The choice is sent (one
  // byte on request 0xD1), the live transfer set up for it, and the settings re-applied.
  uint32_t SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) override;
  // A window of 728 x 200 around row `y` of the 728 x 512 focus readout (the column is not
  // used): from row 0 for a centre in the first 100 rows, from row 312 near the bottom.
  uint32_t SetFocusSetting(hvxccd_handle* handle, uint32_t x, uint32_t y) override;

 private:
  void setChipOutput(uint32_t width, uint32_t height);
};
