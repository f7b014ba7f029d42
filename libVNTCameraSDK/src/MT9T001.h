#pragma once
// The onsemi MT9T001 (2048 x 1536 colour, rolling shutter), sensor type 1. Registers have
// 8-bit addresses and 16-bit values. The frame-speed levels set the sensor's own pixel-clock
// divider; a long exposure stretches the frame by the vertical blanking, then a slower
// clock, then a longer line. Gains are thousandths of the linear factor: analog, analog with
// the x2 stage, then digital.

#include <cstdint>

#include "libVNTCameraSDK/src/OnsemiSensor.h"

namespace vnt {

class CMT9T001 : public COnsemiSensor {
 public:
  CMT9T001(SensorTypeE type, imginf* device);

  // Runs the chip probe on the device: 0 when register 0x00 reads the MT9T001's identifier,
  // -56 for another one, the power-up's or the read's error.
  static int Probe(SensorTypeE type, imginf* device);

  int Init() override;
  int Standby() override;
  int SetMode(CameraInitParam* param) override;
  int SetExposureLines(unsigned lines) override;
  int SetFrameSpeed(int level) override;
  int SetAnalogGain(int gain) override;
  int SetBlackLevel(int level) override;
  int StartCapture() override;
  int StopCapture() override;
  int SetTriggerSource(int mode) override;
  int SoftTrigger() override;
  int GetCapability(SensorCapability& out) override;
  // The window start stays where the mode put it.
  int SetRoi(int, int) override { return 0; }

  // A frame period near `us` (clamped to the long-exposure range) within the blanking and
  // divider limits; -6 and nothing written before a mode has set a line time.
  int SetLongExposure(double us);
  int GetLongExposureRange(int* min, int* max);

  static constexpr uint16_t kChipId = 0x1621;
  static constexpr int kLongExposureMinUs = 83333;
  static constexpr int kLongExposureMaxUs = 2000000000;
  // Limits of the registers a long exposure moves.
  static constexpr uint32_t kMaxDivider = 63;
  static constexpr int64_t kMinVBlank = 3, kMaxVBlank = 2047;
  static constexpr int64_t kMinHBlank = 21, kMaxHBlank = 2047;

 protected:
  // The line spans the output, the horizontal blanking and 369 clocks of its own.
  Window_Rule WindowRule() const override { return {32, 20, 0, 0, kLineOverhead}; }
  // The exposure spans two registers.
  uint32_t MaxExposureLines() const override { return 0xFFFFFFFF; }

 private:
  static constexpr uint32_t kLineOverhead = 369;

  // Register 0x0A and the pixel clock it gives.
  void WriteDivider(uint32_t divider);
  // The vertical blanking for a frame of `vb` blanking lines within its limits; beyond them
  // the line is stretched (or shortened) towards the target frame period `target_ns`.
  void FitBlanking(int64_t vb, double target_ns);
  // The horizontal blanking giving frames of `target_ns` at the current frame length.
  void FitLine(double target_ns);
  static double PeriodOfDivider(uint32_t divider);

  uint32_t m_divider = 0;
};

}  // namespace vnt
