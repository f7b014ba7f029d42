#pragma once
// The Sony IMX294 (4144 x 2822), sensor type 39 (colour), on USB board 107 and GigE board 201.
// The FPGA makes the frame and line timing; register groups are written between a hold and a
// release of 0x302B, and every window change restarts the sensor. Gains are thousandths of a
// decibel; exposures reach 2000 s.

#include <cstdint>
#include <span>

#include "libVNTCameraSDK/src/SonySensor.h"

namespace vnt {

class CIMX294 : public CSonySensor {
 public:
  CIMX294(SensorTypeE type, imginf* device);

  int Init() override;
  int SetMode(CameraInitParam* param) override;
  // At least 4 lines; a frame at least 25 lines longer than the exposure.
  int SetExposureLines(unsigned lines) override;
  // Stores the level; the timing of this sensor does not change with it.
  int SetFrameSpeed(int level) override;
  int SetAnalogGain(int gain) override;
  // Stores the level; the sensor keeps its fixed black level.
  int SetBlackLevel(int level) override;
  // The sensor runs from the mode set-up on: these start and stop the FPGA path.
  int StartCapture() override { return StartFpgaCapture(); }
  int StopCapture() override { return StopFpgaCapture(false); }
  // Moves the window start (the sensor restarts).
  int SetRoi(int x, int y) override;
  int GetCapability(SensorCapability& out) override;

  // The start-up list; the rows its maker data leaves open are kept as placeholders and not
  // sent.
  static std::span<const Reg_Row> StartupList();

  // Board 201 carries the frame length in 16 bits, 25 lines more than the exposure.
  static constexpr uint32_t kGigeMaxExposureLines = 0xFFFF - 25;

 protected:
  bool OnBoard() const override;
  uint32_t MaxExposureLines() const override;

 private:
  void ApplyWindow();
  int WriteWindow();
  int WriteFrameLength(uint32_t frame);

  uint16_t m_cropX = 0, m_cropY = 0;  // the FPGA crop start
};

}  // namespace vnt
