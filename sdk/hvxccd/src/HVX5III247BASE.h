#pragma once
// Sensor base of the colour camera with the 6088 x 4052 sensor of 3.91 um pixels (6024 x 4024
// effective; model ZOV247A). The gain is one 12-bit sensor code, the colour gains are the
// FPGA's. Repeated single exposures of an unchanged time leave the sequencer as it is.

#include <cstdint>

#include "sdk/hvxccd/src/hvxccd_flush_sensor.h"

// The sensor's start-up bursts in their order, each value where known.
extern const std::array<Sensor_Burst, 24> k247SensorBursts;

class HVX5III247BASE : public Flush_Ddr_Sensor {
 public:
  HVX5III247BASE();
  ~HVX5III247BASE() override;

  uint32_t InitChipRegs(hvxccd_handle* handle) override;
  uint32_t SetChipOffset(hvxccd_handle* handle, double offset) override;
  // The code is held to 4095; `camgain` keeps the value asked for.
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
  uint32_t SetChipWBRed(hvxccd_handle* handle, double red) override;
  uint32_t SetChipWBGreen(hvxccd_handle* handle, double green) override;
  uint32_t SetChipWBBlue(hvxccd_handle* handle, double blue) override;
  uint32_t GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) override;
  // Traffic applies in live mode only (0 for single frames).
  uint32_t SetChipUSBTraffic(hvxccd_handle* handle, uint32_t traffic) override;
  // 8 bits, or 16 (14 significant) for any other depth.
  uint32_t SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) override;
  // The region (binned coordinates); -1 with nothing changed when it leaves the sensor.
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  // After a window change first two dummy exposures (0.1 s, 0.6 s) that the DDR memory takes:
  // -1 with a log line when their wait ends on the stop request, a failed level read or its
  // deadline.
  uint32_t BeginSingleExposure(hvxccd_handle* handle) override;
  uint32_t BeginLiveExposure(hvxccd_handle* handle) override;

  void SetChipExposeTime_Internal(hvxccd_handle* handle, double us) override;
  void SetCMOSCrop(hvxccd_handle* handle, uint32_t startrow, uint32_t rows) override;
  void ResetParameters();
  void InitSensor(hvxccd_handle* handle);
  void WriteSensorTable(hvxccd_handle* handle);
  void WriteGainRegs(hvxccd_handle* handle, int32_t value);
  void WriteOffsetRegs(hvxccd_handle* handle, int32_t value);

  int32_t lastshr = -1;
  uint32_t lastsleepframes = 0;

 protected:
  void SetReadoutSpeed(hvxccd_handle* handle, uint8_t speed) override;
  void InitReplayPairs(hvxccd_handle* handle) override;
  void WriteSHR(hvxccd_handle* handle, uint32_t value) override;
};
