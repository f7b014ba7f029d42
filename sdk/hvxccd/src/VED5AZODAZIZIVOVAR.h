#pragma once
// Family base of the cooled HVX5III cameras whose FPGA buffers frames in its own memory and
// paces the sensor: the sensor bases compute the line and frame lengths kept here, this class
// sends them when an exposure starts. The engine is armed by the first start after
// construction, a stop, a cancel or a disconnect (`flagquit` 1) and stays armed: later single
// starts only send the trigger and timing registers.

#include <cstdint>

#include "sdk/hvxccd/src/VIR5AZIRADEZOZU.h"

class VED5AZODAZIZIVOVAR : public VIR5AZIRADEZOZU {
 public:
  VED5AZODAZIZIVOVAR();
  ~VED5AZODAZIZIVOVAR() override;

  uint32_t DisConnectCamera(hvxccd_handle* handle) override;
  // 0x2001 when it armed the engine, 0 when it was armed; -1 when the engine could not be
  // armed or a register write failed.
  uint32_t BeginSingleExposure(hvxccd_handle* handle) override;
  // 0, or -1 as above.
  uint32_t BeginLiveExposure(hvxccd_handle* handle) override;
  // Only flag the engine for arming again; the engine keeps running.
  uint32_t StopLiveExposure(hvxccd_handle* handle) override;
  uint32_t CancelExposing(hvxccd_handle* handle) override;
  // Stops the engine.
  uint32_t CancelExposingAndReadout(hvxccd_handle* handle) override;

  uint32_t vmaxMin = 0;  // smallest frame length
  uint32_t hmax = 0;     // line length of the sensor timing
  uint32_t vmax = 0;     // frame length of the sensor timing
  uint32_t reg43_44Value = 8000;

 protected:
  // Starts the camera's stream for the current chip output; whether it runs.
  bool armEngine(hvxccd_handle* handle);

 private:
  // Each answers whether every register write went out.
  bool writeFrameSize(hvxccd_handle* handle);
  bool writeTiming(hvxccd_handle* handle);
};
