#pragma once
// The Sony IMX225 (1280 x 960), sensor type 51 (colour), on USB boards 100 and 8 and GigE
// board 201. Gains are thousandths of a decibel, with the high conversion gain above 30 dB;
// on board 8 an exposure stretches the line length and, above 20 s, runs the sensor from a
// 1 MHz clock.

#include <cstdint>
#include <span>

#include "libVNTCameraSDK/src/SonySensor.h"

namespace vnt {

class CIMX225 : public CSonySensor {
 public:
  CIMX225(SensorTypeE type, imginf* device);

  int Init() override;
  int SetMode(CameraInitParam* param) override;
  // Board 8 fits long exposures by the line length and the clock.
  int SetExposure(double us) override;
  int SetExposureLines(unsigned lines) override;
  int SetFrameSpeed(int level) override;
  int SetAnalogGain(int gain) override;
  int SetBlackLevel(int level) override;
  int StartCapture() override;
  int StopCapture() override;
  int SoftTrigger() override { return SoftTriggerUnreported(); }
  // Moves the window start while streaming.
  int SetRoi(int x, int y) override;
  int GetCapability(SensorCapability& out) override;

  // The start-up list; the rows its maker data leaves open are kept as placeholders and not
  // sent.
  static std::span<const Reg_Row> StartupList();

  // Longer requests program this many lines in a frame of 0x1FFFF.
  static constexpr uint32_t kMaxExposureLines = 131068;
  static constexpr uint32_t kMaxLineLength = 0x3FFF;

 protected:
  bool OnBoard() const override;
  uint32_t MaxExposureLines() const override { return kMaxExposureLines; }

 private:
  void ApplyWindow();
  int WriteWindow();
  void UpdateTiming();
  int WriteLineLength(uint32_t hmax);
  int SwitchClock(bool slow);
  uint16_t SetupWord() const { return ControlWord(m_longBits | kSetupWord); }

  uint8_t m_modeByte = 0;     // register 0x3009: frame-rate code, high conversion gain (bit 4)
  uint32_t m_savedHMax = 0;   // HMAX before an exposure stretched it; 0 when not stretched
  uint16_t m_longBits = 0;    // 0x1000 while board 8 runs from the 1 MHz clock
  uint16_t m_cropX = 0, m_cropY = 0;  // the FPGA crop start
};

}  // namespace vnt
