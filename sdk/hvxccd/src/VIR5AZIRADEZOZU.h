#pragma once
// Family base of the cooled HVX5III cameras: a cooler regulated in the camera's firmware (the
// client sends the target or a fixed drive and reads back temperature and drive), a filter
// wheel addressed through the camera (ASCII orders on request 0xC1, answers on 0xC3), chamber
// sensors and a sensor health monitor.

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "sdk/hvxccd/src/HVX5IIIBASE.h"

class VIR5AZIRADEZOZU : public HVX5IIIBASE {
 public:
  VIR5AZIRADEZOZU();
  ~VIR5AZIRADEZOZU() override;

  // Ends the health monitor before the link closes.
  uint32_t DisConnectCamera(hvxccd_handle* handle) override;
  // The last reading of request 0xF2 (kept while a frame read runs).
  double GetChipCoolTemp(hvxccd_handle* handle) override;
  // Automatic mode: the drive read last (at most 1 reads as 0, above 255 as 255); manual mode:
  // the drive set by hand.
  double GetChipCoolPWM() override;
  // Raise the stop request and wait for the exposure counter; the engine keeps running.
  uint32_t CancelExposing(hvxccd_handle* handle) override;
  uint32_t CancelExposingAndReadout(hvxccd_handle* handle) override;
  // A fixed drive of 0 to 255 (sent halved), manual mode.
  uint32_t SetChipCoolPWM(hvxccd_handle* handle, double drive) override;
  // Automatic mode toward `target` degrees Celsius; the same target again sends nothing.
  uint32_t AutoTempControl(hvxccd_handle* handle, double target) override;
  uint32_t SendOrder2CFW(hvxccd_handle* handle, char* order, uint32_t length) override;
  uint32_t GetCFWStatus(hvxccd_handle* handle, char* buffer) override;
  uint32_t GetCFWSlotsNum(hvxccd_handle* handle) override;
  uint32_t IsCFWPlugged(hvxccd_handle* handle) override;
  void InitPressureSensor(hvxccd_handle* handle) override;
  void InitHumiditySensor(hvxccd_handle* handle) override;
  uint32_t GetHumidity(hvxccd_handle* handle, double* humidity) override;
  uint32_t GetPressure(hvxccd_handle* handle, double* pressure) override;
  // Starts the health monitor (one per camera): every 5 s it reads the sensor status and
  // reports codes 2, 3 and 9 through the data-error callback, until the camera leaves its
  // slot or is disconnected.
  void GetSensorWorkingStatus(hvxccd_handle* handle) override;
  void SensorPhaseReTrain(hvxccd_handle* handle) override;

  uint8_t hasCooler = 1;  // the sensor bases offer the cooler controls on it

 protected:
  // Stops the health monitor and joins it (not from the monitor itself).
  void endSensorMonitor();
  // Raises the stop request and waits for the camera's exposure counter.
  void waitForCounter(hvxccd_handle* handle);
  // Starts `body` as the camera's exposure counter (`exposurethread`) unless the camera's
  // counter runs; the slot's flag is up before it starts, and `body` lowers it when it ends.
  // The previous counter, ended, is joined first. Logged under `unit`.
  void startCountingThread(hvxccd_handle* handle, const char* unit, std::function<void()> body);
  // How an exposure counter treats long exposures (above 10 s): after `lead_ms` it holds the
  // sensor's low-dark-current state until 5 s before the exposure ends; stop requests end
  // both waits. The state is FPGA 49 <- 0 (with `enter_sensor`, sensor register
  // `sensor_register` <- 4 first); it is left with FPGA 49 <- 1 and the sensor register <- 0
  // as `restore` says. Without `fpga_state` the waits run and nothing is written.
  struct Dark_Current_Plan {
    enum class Restore : uint8_t { never, after_long, always };
    const char* unit = "";
    uint32_t lead_ms = 1000;
    bool fpga_state = true;
    bool enter_sensor = true;
    uint16_t sensor_register = 414;
    Restore restore = Restore::always;
  };
  // The body of an exposure counter for an exposure of `exposure` us; lowers the slot's flag
  // last.
  void countExposure(hvxccd_handle* handle, double exposure, const Dark_Current_Plan& plan);
  // A chamber sensor's reading: request 0xD5 item `item`, its first two bytes most significant
  // first over `divisor`; 0, or -1 and 0 when `present` is 0. Logged under `unit` as
  // "GetChip<name>" with "<word> is %f", the no-sensor line under "GetChip<absent>".
  uint32_t readChamberSensor(hvxccd_handle* handle, bool present, uint16_t item, double divisor, const char* unit,
                             const char* name, const char* absent, const char* word, double* out);
  // The square bins 1x1 to 4x4 where the model offers them, any other pair 1x1 where offered;
  // the model's answer (0: taken), what it does not offer logged under `unit`.
  uint32_t chooseSquareBins(uint32_t xbin, uint32_t ybin, const char* unit);
  // The FPGA version of the sensor bases that answer it: registers 200-203 for FPGA 0, -1 with
  // the four bytes zeroed for another.
  uint32_t readFPGAVersion(hvxccd_handle* handle, uint8_t fpga, uint8_t* buffer);

 private:
  void SensorWorkingStatusThread(hvxccd_handle* handle);

  std::thread sensorMonitor_;
  std::atomic<bool> sensorMonitorStop_{false};
};

// The model of camera type 4060 (14304 x 10748 sensor).
class VOR411 : public VIR5AZIRADEZOZU {
 public:
  VOR411();
  // Columns and rows outside the effective area, on each side.
  uint32_t marginleft = 0, marginright = 0, margintop = 0, marginbottom = 0;
};

// The model of camera types 4088, 4089, 4091 and 4092 (4096 x 4118 sensor).
class RIV4040EZE : public VIR5AZIRADEZOZU {
 public:
  RIV4040EZE();
  uint32_t marginleft = 0, marginright = 0, margintop = 0, marginbottom = 0;
};
