#pragma once
// The image-sensor driver interface and the driver table that creates a driver by sensor
// type. The device base forwards its sensor operations here with unchanged arguments and
// results. Drivers register themselves in the table; without an entry a type has no driver.

#include <functional>
#include <memory>

#include "libVNTCameraSDK/src/Vnt_Types.h"

namespace vnt {

class CQSDevice;

class SensorInf {
 public:
  virtual ~SensorInf() = default;

  // Configures the sensor for a stream-open record.
  virtual int SetMode(CameraInitParam* param) = 0;
  virtual int Standby(int on) = 0;
  virtual int SetTriggerMode(int mode) = 0;
  virtual int GetLineTime(int* ns) = 0;
  virtual int SetExposureLines(unsigned lines) = 0;
  virtual int SetExposure(double us) = 0;
  virtual int GetExposure(double* us) = 0;
  virtual int GetLineTimeUs(double* us) = 0;
  virtual int SensorExtra1(double value) = 0;
  virtual int GetFrameTime(double* us) = 0;
  virtual int SetFrameSpeed(int speed) = 0;
  virtual int GetFrameSpeed(int* speed) = 0;
  virtual int SensorExtra2(int* a, int* b) = 0;
  virtual int SensorExtra3() = 0;
  virtual int GetGainRange(int* min, int* max) = 0;
  virtual int SetAnalogGain(int gain) = 0;
  virtual int GetAnalogGain(int* gain) = 0;
  virtual int SetBlackLevel(int level) = 0;
  virtual int GetBlackLevel(int* level) = 0;
  virtual int StartCapture() = 0;
  virtual int StopCapture() = 0;
  virtual int SetTriggerSource(int source) = 0;  // 0 continuous, 1 software, 2 hardware
  virtual int SoftTrigger() = 0;
  virtual int GetSensorInfo(tSensorInfo* out) = 0;
  virtual int GetSensorConfig(SensorConfig* out) = 0;
  virtual int GetImageFormat(stImageInfo* out) = 0;
  virtual int SetResolution(ResolutionDesc* desc) = 0;
  virtual int GetResolution(ResolutionDesc* out) = 0;
  virtual int SetRoi(int x, int y) = 0;
  virtual int GetCapability(SensorCapability& out) = 0;
};

// Makes a driver for the device; `for_query` asks for a driver that only reports its
// information and programs nothing.
using Sensor_Driver_Maker =
    std::function<std::unique_ptr<SensorInf>(CQSDevice* device, bool for_query)>;

// The driver the device keeps for streaming; null for a type without driver.
std::unique_ptr<SensorInf> CreateSensor(SensorTypeE type, CQSDevice* device);
// A temporary driver for reading its information; null for a type without driver.
std::unique_ptr<SensorInf> CreateSensorForQuery(SensorTypeE type, CQSDevice* device);

// Driver table entries; a later registration for a type replaces the earlier one.
void RegisterSensorDriver(SensorTypeE type, Sensor_Driver_Maker maker);
void UnregisterSensorDriver(SensorTypeE type);

}  // namespace vnt
