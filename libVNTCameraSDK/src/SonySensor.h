#pragma once
// What the Sony sensor drivers share: their state (window, line and frame timing, exposure,
// gain, black level, frame speed) and the operations that only read or convert it.

#include <cstdint>

#include "libVNTCameraSDK/src/SensorInf.h"

namespace vnt {

class CSonySensor : public CSensorBase {
 public:
  CSonySensor(SensorTypeE type, imginf* device) : CSensorBase(type, device) {}

  // Stores the driver's sensor number.
  int SetTriggerMode(int number) override;
  int GetLineTime(int* ns) override;
  // Microseconds to whole lines (at least 2) for SetExposureLines; -6 before a mode has set
  // the line time. The request is first brought into 0 .. MaxExposureLines() lines.
  int SetExposure(double us) override;
  int GetExposure(double* us) override;
  int GetLineTimeUs(double* us) override;
  int GetFrameTime(double* us) override;
  int GetFrameSpeed(int* level) override;
  int GetGainRange(int* min, int* max) override;
  int GetAnalogGain(int* gain) override;
  int GetBlackLevel(int* level) override;
  int GetImageFormat(stImageInfo* out) override;
  // Takes the window of the next mode: the sensor-side bin factor is skipMode + 1, the
  // window on the sensor the field of view, the output the descriptor's size.
  int SetResolution(ResolutionDesc* desc) override;
  // Writes the window in force back into the descriptor.
  int GetResolution(ResolutionDesc* out) override;

 protected:
  struct Window {
    uint16_t bin = 0;
    uint16_t x = 0, y = 0;
    int winWidth = 0, winHeight = 0;
    int width = 0, height = 0;
  };

  // The longest exposure the driver programs, in lines.
  virtual uint32_t MaxExposureLines() const = 0;
  ResolutionDesc CurrentWindow() const override;
  // Makes the pending window the one in force, with an even start.
  void ApplyPendingWindow();
  // Clock period, line time, frame time and line time in microseconds from the clock, HMAX
  // and VMAX.
  void UpdateTimes();

  int m_sensorNumber = 0;
  uint16_t m_fpgaCropTop = 0, m_fpgaCropLeft = 0;
  uint16_t m_roiX = 0, m_roiY = 0;
  uint16_t m_bin = 0;
  int m_width = 0, m_height = 0;
  int m_winWidth = 0, m_winHeight = 0;
  int m_hMax = 0;
  int m_vMax = 0;
  int m_clockHz = 0;
  double m_clockPeriodNs = 0;
  double m_lineTimeNs = 0;
  double m_frameTimeNs = 200000000.0;
  double m_lineTimeUs = 0;
  int m_expLines = 0;
  double m_exposureUs = 0;
  int m_gain = 0;
  uint16_t m_gainCode = 0;
  int m_blackLevel = 0;
  int m_frameSpeed = 2;
  bool m_frameExtended = false;
  uint16_t m_adcMode = 0;
  uint16_t m_fpgaCtrlBits = 0;
  Window m_pending;
  ResolutionDesc m_request{};  // the descriptor the pending window came from
};

}  // namespace vnt
