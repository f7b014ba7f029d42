#pragma once
// Sensor base of the cooled camera with the 7400 x 4956 sensor (7380 x 4908 effective pixels
// of 4.88 um; model DOD367E). While a single exposure runs, an exposure-count thread of the
// camera reads the DDR fill level every 300 ms; the chamber's humidity and pressure sensors
// are asked for where the model offers them.

#include "sdk/hvxccd/src/hvxccd_twin_sensor.h"

class HVX5III367BASE : public Twin_Ddr_Sensor {
 public:
  HVX5III367BASE();
  ~HVX5III367BASE() override;

  // The twin's set-up, then the chamber sensors where the model offers control 62.
  uint32_t InitChipRegs(hvxccd_handle* handle) override;
  uint32_t GetHumidity(hvxccd_handle* handle, double* humidity) override;
  uint32_t GetPressure(hvxccd_handle* handle, double* pressure) override;

  // Starts the exposure-count thread unless the camera's runs; its flag is up before it starts.
  void ThreadCountExposureTimeStart(hvxccd_handle* handle);
  // The thread: every 300 ms the DDR fill level into `ddrbuffercap`, until the stop request
  // or a failed read.
  void ThreadCountExposureTime(hvxccd_handle* handle);

  uint8_t hasHumiditySensor = 0, hasPressureSensor = 0;

 protected:
  void exposureStarted(hvxccd_handle* handle) override { ThreadCountExposureTimeStart(handle); }
};
