#pragma once
// Family base of the USB 3 CMOS cameras: the per-sensor bases and most current models derive
// from it, directly or through VIR5AZIRADEZOZU. It adds one operation after the 138 of
// HVXBASE, PixelReAlignment, which sensor bases override for sensors that deliver their
// pixels out of order. The family's exposure and frame operations keep the HVXBASE bodies
// until they are written.

#include <cstdint>

#include "sdk/hvxccd/src/HVXBASE.h"

class HVX5IIIBASE : public HVXBASE {
 public:
  HVX5IIIBASE();
  ~HVX5IIIBASE() override;

  // Reorders a raw frame in place where the sensor needs it; this one leaves it as it is.
  virtual void PixelReAlignment(hvxccd_handle* handle, uint8_t* frame, uint32_t width,
                                uint32_t height, uint32_t bits, uint32_t read_mode);

  uint8_t updateskipframes = 1;  // live frames dropped after a parameter change
  uint8_t skipframecount = 0;    // frames counted since the last delivered live frame
};
