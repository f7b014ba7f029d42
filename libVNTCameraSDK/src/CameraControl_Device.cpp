// The session's device calls: each takes the device lock around one operation of the
// attached device and answers -1 while no device is attached.

#include <string>

#include "libVNTCameraSDK/src/CameraControl.h"

namespace vnt {

int CameraControl::DevIsSameDevice(const Device_Ref& device) {
  std::scoped_lock hold(m_devLock);
  if (!device) return -1;
  return device->IsSameDevice(std::string(field_text(m_serial)).c_str()) ? 1 : 0;
}

int CameraControl::DevCheckAlive() {
  return dev([](CQSDevice& d) { return d.CheckAlive() ? 1 : 0; });
}

int CameraControl::DevSetCooler(bool on) {
  return dev([on](CQSDevice& d) { return d.SetCooler(static_cast<uint8_t>(on)); });
}

#define VNT_DEV_CALL(member, operation, params, args)           \
  int CameraControl::member params {                            \
    return dev([&](CQSDevice& d) { return d.operation args; }); \
  }

VNT_DEV_CALL(DevClose, Close, (), ())
VNT_DEV_CALL(DevInitSensor, InitSensor, (CameraInitParam * param), (param))
VNT_DEV_CALL(DevStandby, Standby, (int on), (on))
VNT_DEV_CALL(DevSetSensorTriggerMode, SetSensorTriggerMode, (int mode), (mode))
VNT_DEV_CALL(DevGetLineTime, GetLineTime, (int* ns), (ns))
VNT_DEV_CALL(DevSetExposureLines, SetExposureLines, (unsigned lines), (lines))
VNT_DEV_CALL(DevSetExposure, SetExposure, (double us), (us))
VNT_DEV_CALL(DevGetExposure, GetExposure, (double* us), (us))
VNT_DEV_CALL(DevGetLineTimeUs, GetLineTimeUs, (double* us), (us))
VNT_DEV_CALL(DevSensorExtra1, SensorExtra1, (double value), (value))
VNT_DEV_CALL(DevGetFrameTime, GetFrameTime, (double* us), (us))
VNT_DEV_CALL(DevSetFrameSpeed, SetFrameSpeed, (int speed), (speed))
VNT_DEV_CALL(DevGetFrameSpeed, GetFrameSpeed, (int* speed), (speed))
VNT_DEV_CALL(DevSensorExtra2, SensorExtra2, (int* a, int* b), (a, b))
VNT_DEV_CALL(DevSensorExtra3, SensorExtra3, (), ())
VNT_DEV_CALL(DevGetGainRange, GetGainRange, (int* min, int* max), (min, max))
VNT_DEV_CALL(DevSetAnalogGain, SetAnalogGain, (int gain), (gain))
VNT_DEV_CALL(DevGetAnalogGain, GetAnalogGain, (int* gain), (gain))
VNT_DEV_CALL(DevSetBlackLevel, SetBlackLevel, (int level), (level))
VNT_DEV_CALL(DevGetBlackLevel, GetBlackLevel, (int* level), (level))
VNT_DEV_CALL(DevSensorStartCapture, SensorStartCapture, (), ())
VNT_DEV_CALL(DevSensorStopCapture, SensorStopCapture, (), ())
VNT_DEV_CALL(DevSetTriggerSource, SetTriggerSource, (int source), (source))
VNT_DEV_CALL(DevSoftTrigger, SoftTrigger, (), ())
VNT_DEV_CALL(DevGetSensorInfo, GetSensorInfo, (tSensorInfo * out), (out))
VNT_DEV_CALL(DevGetSensorConfig, GetSensorConfig, (SensorConfig * out), (out))
VNT_DEV_CALL(DevGetImageFormat, GetImageFormat, (stImageInfo * out), (out))
VNT_DEV_CALL(DevSetResolution, SetResolution, (ResolutionDesc * desc), (desc))
VNT_DEV_CALL(DevGetResolution, GetResolution, (ResolutionDesc * out), (out))
VNT_DEV_CALL(DevSetRoi, SetRoi, (int x, int y), (x, y))
VNT_DEV_CALL(DevResetDevice, ResetDevice, (), ())
VNT_DEV_CALL(DevActionA, DeviceActionA, (), ())
VNT_DEV_CALL(DevGetFirmwareVersion, GetFirmwareVersion, (uint16_t * out), (out))
VNT_DEV_CALL(DevGetSerialNumber, GetSerialNumber, (char* out), (out))
VNT_DEV_CALL(DevGetFpgaVersion, GetFpgaVersion, (uint16_t * out), (out))
VNT_DEV_CALL(DevGetDriverVersion, GetDriverVersion, (char* out), (out))
VNT_DEV_CALL(DevGetCameraCapability, GetCameraCapability,
             (CameraCapability * cap, tDevInfo* info, CameraProperty* property,
              DeviceMiscInfo* misc),
             (cap, info, property, misc))
VNT_DEV_CALL(DevWriteSN, DevWriteSN, (uint8_t * text, int kind), (text, kind))
VNT_DEV_CALL(DevReadSN, DevReadSN, (uint8_t * out, int kind), (out, kind))
VNT_DEV_CALL(DevSaveUserData, DevSaveUserData, (uint32_t offset, uint8_t* data, int length),
             (offset, data, length))
VNT_DEV_CALL(DevLoadUserData, DevLoadUserData, (uint32_t offset, uint8_t* out, int length),
             (offset, out, length))
VNT_DEV_CALL(DevGetFriendlyName, DevGetFriendlyName, (char* out), (out))
VNT_DEV_CALL(DevSetFriendlyName, DevSetFriendlyName, (char* text), (text))
VNT_DEV_CALL(DevSetTriggerFrameCount, SetTriggerFrameCount, (int count), (count))
VNT_DEV_CALL(DevSetInputLineTiming, SetInputLineTiming, (int line, int value), (line, value))
VNT_DEV_CALL(DevSetTriggerTiming, SetTriggerTiming, (int value), (value))
VNT_DEV_CALL(DevSetTriggerMode, SetTriggerMode, (int line, int signal_type), (line, signal_type))
VNT_DEV_CALL(DevSetOutputLineSelect, SetOutputLineSelect, (int line, int value), (line, value))
VNT_DEV_CALL(DevSetOutputLineDelay, SetOutputLineDelay, (int line, int value), (line, value))
VNT_DEV_CALL(DevSetOutputLineLevel, SetOutputLineLevel, (int line, int value), (line, value))
VNT_DEV_CALL(DevSetOutputLineWidth, SetOutputLineWidth, (int line, int value), (line, value))
VNT_DEV_CALL(DevSetOutputLineMode, SetOutputLineMode, (int line, int mode), (line, mode))
VNT_DEV_CALL(DevSetTriggerFlag, SetTriggerFlag, (int flag), (flag))
VNT_DEV_CALL(DevSetOutputLineValue, SetOutputLineValue, (int line, int level), (line, level))
VNT_DEV_CALL(DevSetOutputLinePulse, SetOutputLinePulse, (int line, unsigned period, unsigned width),
             (line, period, width))
VNT_DEV_CALL(DevGetInputLineState, GetInputLineState, (int line, int* state), (line, state))
VNT_DEV_CALL(DevActionB, DeviceActionB, (), ())
VNT_DEV_CALL(DevGetNetConfig, GetNetConfig, (tNetConfig * out), (out))
VNT_DEV_CALL(DevSetNetConfig, SetNetConfig, (tNetConfig * config), (config))
VNT_DEV_CALL(DevSetPacketDelay, SetPacketDelay, (int delay), (delay))
VNT_DEV_CALL(DevUpgrade, Upgrade, (const char* path, Upgrade_Progress progress, void* context),
             (path, progress, context))
VNT_DEV_CALL(DevSetStreamValue, SetStreamValue, (int kind, int value), (kind, value))
VNT_DEV_CALL(DevUnsupportedAction, UnsupportedAction, (), ())
VNT_DEV_CALL(DevPulseGuide, PulseGuide, (int direction, int duration), (direction, duration))
VNT_DEV_CALL(DevSetTargetTemperature, SetTargetTemperature, (float celsius), (celsius))
VNT_DEV_CALL(DevGetTemperature, GetTemperature, (float* celsius), (celsius))
VNT_DEV_CALL(DevGetCoolerPower, GetCoolerPower, (int* percent), (percent))
VNT_DEV_CALL(DevStartStream, StartStream, (), ())
VNT_DEV_CALL(DevStopStream, StopStream, (), ())
VNT_DEV_CALL(DevStartCapture, StartCapture, (), ())
VNT_DEV_CALL(DevStopCapture, StopCapture, (), ())
VNT_DEV_CALL(DevOpenStream, OpenStream, (CFrameBucketProducer * producer, CameraInitParam* param),
             (producer, param))
VNT_DEV_CALL(DevCloseStream, CloseStream, (), ())

#undef VNT_DEV_CALL

}  // namespace vnt
