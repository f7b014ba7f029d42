#pragma once
// The device side of the camera manager: it owns the camera factory, the device list of the
// latest enumeration (a position in it is the camera index of the API) and the keep-alive
// device list, and offers the forwarders through which a session reaches its device. The
// forwarders take no lock (the calling session holds its device lock) and answer -1 for an
// empty device reference.

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "libVNTCameraSDK/src/CameraFactory.h"
#include "libVNTCameraSDK/src/DevKeepAliveMgr.h"
#include "libVNTCameraSDK/src/QSDevice.h"

namespace vnt {

class CQSDeviceMgr : public CDevKeepAliveMgr {
 public:
  static constexpr int32_t kKeepAlivePeriodMs = 500;

  // A null factory finds no camera.
  explicit CQSDeviceMgr(std::unique_ptr<CCameraFactory> factory,
                        int32_t period_ms = kKeepAlivePeriodMs);
  ~CQSDeviceMgr() override;

  // Replaces the device list by what the factory finds now; always 0.
  int EnumerateDevices();
  int EnumerateDevicesFromFds(int32_t count, const int32_t* fds, const int32_t* ids,
                              const char* const* paths);
  int32_t GetDeviceCount();
  // -6 for an index beyond the list, -18 for a device that reports itself in use.
  int AcquireDevice(uint32_t index, Device_Ref& out);
  int GetDeviceInfo(uint32_t index, tDevInfo* info, DeviceMiscInfo* misc);
  bool IsDeviceInUse(uint32_t index);
  int GetNetConfig(uint32_t index, tNetConfig* out);
  int SetNetConfig(uint32_t index, tNetConfig* config);

  // Per-device forwarders.
  bool CheckAlive(const Device_Ref& device) { return device && device->CheckAlive(); }
  int GetFirmwareVersion(const Device_Ref& device, uint16_t* out) {
    return device ? device->GetFirmwareVersion(out) : -1;
  }
  int GetSerialNumber(const Device_Ref& device, char* out) {
    return device ? device->GetSerialNumber(out) : -1;
  }
  int GetFpgaVersion(const Device_Ref& device, uint16_t* out) {
    return device ? device->GetFpgaVersion(out) : -1;
  }
  int DevWriteSN(const Device_Ref& device, uint8_t* text, int kind) {
    return device ? device->DevWriteSN(text, kind) : -1;
  }
  int DevReadSN(const Device_Ref& device, uint8_t* out, int kind) {
    return device ? device->DevReadSN(out, kind) : -1;
  }
  int DevSaveUserData(const Device_Ref& device, uint32_t offset, uint8_t* data, int length) {
    return device ? device->DevSaveUserData(offset, data, length) : -1;
  }
  int DevLoadUserData(const Device_Ref& device, uint32_t offset, uint8_t* out, int length) {
    return device ? device->DevLoadUserData(offset, out, length) : -1;
  }
  int DevGetFriendlyName(const Device_Ref& device, char* out) {
    return device ? device->DevGetFriendlyName(out) : -1;
  }
  int DevSetFriendlyName(const Device_Ref& device, char* text) {
    return device ? device->DevSetFriendlyName(text) : -1;
  }
  int StartStream(const Device_Ref& device) { return device ? device->StartStream() : -1; }
  int StopStream(const Device_Ref& device) { return device ? device->StopStream() : -1; }
  int SetTriggerFrameCount(const Device_Ref& device, int count) {
    return device ? device->SetTriggerFrameCount(count) : -1;
  }
  int SetInputLineTiming(const Device_Ref& device, int line, int value) {
    return device ? device->SetInputLineTiming(line, value) : -1;
  }
  int SetTriggerTiming(const Device_Ref& device, int value) {
    return device ? device->SetTriggerTiming(value) : -1;
  }
  int SetOutputLineSelect(const Device_Ref& device, int line, int value) {
    return device ? device->SetOutputLineSelect(line, value) : -1;
  }
  int SetOutputLineDelay(const Device_Ref& device, int line, int value) {
    return device ? device->SetOutputLineDelay(line, value) : -1;
  }
  int SetOutputLineLevel(const Device_Ref& device, int line, int value) {
    return device ? device->SetOutputLineLevel(line, value) : -1;
  }
  int SetOutputLineWidth(const Device_Ref& device, int line, int value) {
    return device ? device->SetOutputLineWidth(line, value) : -1;
  }
  int DeviceActionA(const Device_Ref& device) { return device ? device->DeviceActionA() : -1; }
  int Open(const Device_Ref& device) { return device ? device->Open(0) : -1; }
  int Close(const Device_Ref& device) { return device ? device->Close() : -1; }
  int OpenStream(const Device_Ref& device, CFrameBucketProducer* producer, CameraInitParam* param) {
    return device ? device->OpenStream(producer, param) : -1;
  }
  int CloseStream(const Device_Ref& device) { return device ? device->CloseStream() : -1; }
  int InitSensor(const Device_Ref& device, CameraInitParam* param) {
    return device ? device->InitSensor(param) : -1;
  }
  int Standby(const Device_Ref& device, int on) { return device ? device->Standby(on) : -1; }
  int GetLinkInfo(const Device_Ref& device, tDevLinkInfo* out) {
    return device ? device->GetLinkInfo(out) : -1;
  }
  int ResetDevice(const Device_Ref& device) { return device ? device->ResetDevice() : -1; }
  int GetDriverName(const Device_Ref& device, char* out) {
    return device ? device->GetDriverName(out) : -1;
  }
  int SetSensorTriggerMode(const Device_Ref& device, int mode) {
    return device ? device->SetSensorTriggerMode(mode) : -1;
  }
  int GetLineTime(const Device_Ref& device, int* ns) {
    return device ? device->GetLineTime(ns) : -1;
  }
  int SetExposureLines(const Device_Ref& device, unsigned lines) {
    return device ? device->SetExposureLines(lines) : -1;
  }
  int SetExposure(const Device_Ref& device, double us) {
    return device ? device->SetExposure(us) : -1;
  }
  int GetExposure(const Device_Ref& device, double* us) {
    return device ? device->GetExposure(us) : -1;
  }
  int GetLineTimeUs(const Device_Ref& device, double* us) {
    return device ? device->GetLineTimeUs(us) : -1;
  }
  int SensorExtra1(const Device_Ref& device, double value) {
    return device ? device->SensorExtra1(value) : -1;
  }
  int GetFrameTime(const Device_Ref& device, double* us) {
    return device ? device->GetFrameTime(us) : -1;
  }
  int SetFrameSpeed(const Device_Ref& device, int speed) {
    return device ? device->SetFrameSpeed(speed) : -1;
  }
  int GetFrameSpeed(const Device_Ref& device, int* speed) {
    return device ? device->GetFrameSpeed(speed) : -1;
  }
  int SensorExtra2(const Device_Ref& device, int* a, int* b) {
    return device ? device->SensorExtra2(a, b) : -1;
  }
  int SensorExtra3(const Device_Ref& device) { return device ? device->SensorExtra3() : -1; }
  int GetGainRange(const Device_Ref& device, int* min, int* max) {
    return device ? device->GetGainRange(min, max) : -1;
  }
  int SetAnalogGain(const Device_Ref& device, int gain) {
    return device ? device->SetAnalogGain(gain) : -1;
  }
  int GetAnalogGain(const Device_Ref& device, int* gain) {
    return device ? device->GetAnalogGain(gain) : -1;
  }
  int SetBlackLevel(const Device_Ref& device, int level) {
    return device ? device->SetBlackLevel(level) : -1;
  }
  int GetBlackLevel(const Device_Ref& device, int* level) {
    return device ? device->GetBlackLevel(level) : -1;
  }
  int SensorStartCapture(const Device_Ref& device) {
    return device ? device->SensorStartCapture() : -1;
  }
  int SensorStopCapture(const Device_Ref& device) {
    return device ? device->SensorStopCapture() : -1;
  }
  int SetTriggerSource(const Device_Ref& device, int source) {
    return device ? device->SetTriggerSource(source) : -1;
  }
  int SoftTrigger(const Device_Ref& device) { return device ? device->SoftTrigger() : -1; }
  int GetSensorInfo(const Device_Ref& device, tSensorInfo* out) {
    return device ? device->GetSensorInfo(out) : -1;
  }
  int GetSensorConfig(const Device_Ref& device, SensorConfig* out) {
    return device ? device->GetSensorConfig(out) : -1;
  }
  int GetImageFormat(const Device_Ref& device, stImageInfo* out) {
    return device ? device->GetImageFormat(out) : -1;
  }
  int SetResolution(const Device_Ref& device, ResolutionDesc* desc) {
    return device ? device->SetResolution(desc) : -1;
  }
  int GetResolution(const Device_Ref& device, ResolutionDesc* out) {
    return device ? device->GetResolution(out) : -1;
  }
  int SetRoi(const Device_Ref& device, int x, int y) { return device ? device->SetRoi(x, y) : -1; }
  uint8_t GetLinkState(const Device_Ref& device) { return device ? device->GetLinkState() : 0; }
  int GetCameraCapability(const Device_Ref& device, CameraCapability* cap, tDevInfo* info,
                          CameraProperty* property, DeviceMiscInfo* misc) {
    return device ? device->GetCameraCapability(cap, info, property, misc) : -1;
  }
  int GetDriverVersion(const Device_Ref& device, char* out) {
    return device ? device->GetDriverVersion(out) : -1;
  }
  int StartCapture(const Device_Ref& device) { return device ? device->StartCapture() : -1; }
  int StopCapture(const Device_Ref& device) { return device ? device->StopCapture() : -1; }
  int SetTriggerMode(const Device_Ref& device, int line, int signal_type) {
    return device ? device->SetTriggerMode(line, signal_type) : -1;
  }
  int SetOutputLineMode(const Device_Ref& device, int line, int mode) {
    return device ? device->SetOutputLineMode(line, mode) : -1;
  }
  int SetTriggerFlag(const Device_Ref& device, int flag) {
    return device ? device->SetTriggerFlag(flag) : -1;
  }
  int SetOutputLineValue(const Device_Ref& device, int line, int level) {
    return device ? device->SetOutputLineValue(line, level) : -1;
  }
  int SetOutputLinePulse(const Device_Ref& device, int line, unsigned period, unsigned width) {
    return device ? device->SetOutputLinePulse(line, period, width) : -1;
  }
  int GetInputLineState(const Device_Ref& device, int line, int* state) {
    return device ? device->GetInputLineState(line, state) : -1;
  }
  int DeviceActionB(const Device_Ref& device) { return device ? device->DeviceActionB() : -1; }
  int GetNetConfig(const Device_Ref& device, tNetConfig* out) {
    return device ? device->GetNetConfig(out) : -1;
  }
  int SetNetConfig(const Device_Ref& device, tNetConfig* config) {
    return device ? device->SetNetConfig(config) : -1;
  }
  int SetPacketDelay(const Device_Ref& device, int delay) {
    return device ? device->SetPacketDelay(delay) : -1;
  }
  int PulseGuide(const Device_Ref& device, int direction, int duration) {
    return device ? device->PulseGuide(direction, duration) : -1;
  }
  int SetCooler(const Device_Ref& device, bool on) {
    return device ? device->SetCooler(static_cast<uint8_t>(on)) : -1;
  }
  int SetTargetTemperature(const Device_Ref& device, float celsius) {
    return device ? device->SetTargetTemperature(celsius) : -1;
  }
  int GetTemperature(const Device_Ref& device, float* celsius) {
    return device ? device->GetTemperature(celsius) : -1;
  }
  int GetCoolerPower(const Device_Ref& device, int* percent) {
    return device ? device->GetCoolerPower(percent) : -1;
  }
  int Upgrade(const Device_Ref& device, const char* path, Upgrade_Progress progress,
              void* context) {
    return device ? device->Upgrade(path, progress, context) : -1;
  }
  int SetStreamValue(const Device_Ref& device, int kind, int value) {
    return device ? device->SetStreamValue(kind, value) : -1;
  }
  int UnsupportedAction(const Device_Ref& device) {
    return device ? device->UnsupportedAction() : -1;
  }

 protected:
  int KLive_CheckDevices(std::list<Device_Ref>& devices) override;
  int KLive_init() override;
  int KLive_Reset() override;

 private:
  Device_Ref device_at(uint32_t index);

  std::vector<Device_Ref> m_devList;
  std::list<Device_Ref> m_keepLiveDevList;  // only the keep-alive thread touches it
  std::unique_ptr<CCameraFactory> m_factory;
  std::recursive_mutex m_devListLock;
};

}  // namespace vnt
