#pragma once
// What the sensor bases of the cooled cameras with a DDR frame memory share, over the family
// base whose FPGA paces the sensor: the FPGA's live timing and the amplifier's window in long
// frames, the DDR switch and fill level, cancels that wait for the camera's exposure counter,
// and a disconnect that waits for it too and stops a stream the slot still runs, also one a
// cancel left running with `liverunning` cleared.

#include <cstdint>

#include "sdk/hvxccd/src/VED5AZODAZIZIVOVAR.h"
#include "sdk/hvxccd/src/hvxccd.h"

class Ddr_Sensor : public VED5AZODAZIZIVOVAR {
 public:
  ~Ddr_Sensor() override;

  // The exposure counter is joined, then the family's cancel runs.
  uint32_t CancelExposing(hvxccd_handle* handle) override;
  uint32_t CancelExposingAndReadout(hvxccd_handle* handle) override;
  uint32_t DisConnectCamera(hvxccd_handle* handle) override;
  uint32_t GetDDR(hvxccd_handle* handle) override;
  // Live mode: the DDR fill level; single frames: 0, without asking the camera.
  double GetDDRBufferValue(hvxccd_handle* handle) override;

 protected:
  // `unit` names the sensor base in the log.
  explicit Ddr_Sensor(const char* unit);
  const char* unit() const { return unit_; }
  // One 8-bit sensor register: request 0xB8 with the addressing form as value (0 unless the
  // sensor asks for another) and the register as index.
  void WriteCMOS(hvxccd_handle* handle, uint16_t reg, uint8_t value, uint16_t form = 0);
  // The live timing after an exposure change: 35 <- 0, 1 pulsed over 10 ms, the wait word 8000
  // (to 41-44 when `wide_wait`, else 43-44), 37-38 <- 3 for frames up to 8000 lines, else 2,
  // 36 <- 0, 40 <- 2, `vmax`, `hmax`, 35 <- 1.
  void sendLiveTiming(hvxccd_handle* handle, bool wide_wait);
  // The amplifier is off in long frames from line `start` (16, 17, 14, 15) to vmax - 10
  // (12, 13, 9, 10).
  void sendAmplifierWindow(hvxccd_handle* handle, uint32_t start);
  // The slot's stream runs.
  bool streaming(hvxccd_handle* handle) const;

 private:
  const char* unit_;
};
