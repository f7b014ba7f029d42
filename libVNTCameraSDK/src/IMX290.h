#pragma once
// The Sony IMX290 (1920 x 1080), sensor types 14 (colour) and 37 (monochrome) and, for long
// exposures, 13 (colour) and 36 (monochrome), on USB boards 4, 5, 9, 102, 105, 106 and 304 and
// GigE boards 200, 201, 202 and 204. Boards 106 and 204 carry the data over one to four serial
// lanes (the lane boards). Registers have 16-bit addresses and 8-bit values; gains are
// thousandths of a decibel, with the high conversion gain above 8 dB.

#include <cstdint>
#include <span>

#include "libVNTCameraSDK/src/SonySensor.h"

namespace vnt {

class CIMX290 : public CSonySensor {
 public:
  CIMX290(SensorTypeE type, imginf* device);

  int Init() override;
  int SetMode(CameraInitParam* param) override;
  // Types 13 and 36 take the long-exposure path: a slow clock above 100 s and a stretched
  // line length where the lines do not suffice.
  int SetExposure(double us) override;
  int SetExposureLines(unsigned lines) override;
  int SetFrameSpeed(int level) override;
  int SetAnalogGain(int gain) override;
  int SetBlackLevel(int level) override;
  int StartCapture() override;
  int StopCapture() override;
  int SoftTrigger() override;
  int GetImageFormat(stImageInfo* out) override;
  // Moves the window start; the crop reaches the FPGA with the next mode.
  int SetRoi(int x, int y) override;
  int GetCapability(SensorCapability& out) override;

  // Register lists whose maker data is incomplete; the open rows are kept as placeholders
  // and not sent: list 4 of the set-up, the lane boards' list, and the serial-link list of
  // board 106 and of board 204 (one table for each lane count and level: no value known).
  static std::span<const Reg_Row> SetupList4();
  static std::span<const Reg_Row> LaneList();
  static std::span<const Reg_Row> SerialLinkList(int board);

  static constexpr uint32_t kMaxExposureLines = 0x3FFFF;
  static constexpr uint32_t kMaxLineLength = 0xFFFF;

 protected:
  uint32_t MaxExposureLines() const override { return kMaxExposureLines; }
  bool OnBoard() const override;
  Trigger_Timing ModeTriggerTiming() const override { return {true, true, 10, 0xFFFF}; }

 private:
  bool lane_board() const;
  bool long_exposure_type() const { return m_sensorType == 13 || m_sensorType == 36; }
  // The 640 x 360 and 1280 x 720 readouts of the general cameras.
  bool small_modes() const { return m_sensorType == 14 || m_sensorType == 37; }
  int SetClock(int level);
  void UpdateTiming();
  int WriteWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
  // The window of a size without a readout mode of its own: its line and frame length and
  // the window on the sensor.
  void CustomWindow(uint32_t* width, uint32_t* height);
  // HMAX, and the times that follow; `stretched` logs a line length stretched for an
  // exposure.
  int WriteLineLength(uint32_t hmax, bool stretched = false);
  int SetExposureLong(double us);
  void StopSequence();

  int m_inputClockHz = 0;      // the internal clock is four times it
  uint8_t m_modeByte = 0;      // register 0x3009
  int m_lanes = 1;
  uint32_t m_savedHMax = 0;    // HMAX before a long exposure stretched it; 0: none
  double m_lastExposureUs = 1000;
  bool m_slowClock = false;
  bool m_capturing = false;
  uint16_t m_bin2Bits = 0;     // 0x2000 in the start word for a window binned by 2
  int m_clockLevel = 0;        // the level the clock was chosen for
};

// The IMX290 behind a wide-dynamic-range processor, sensor type 50, on GigE board 201. The
// processor keeps the exposure and the gain; the driver sets up its clock and window.
class CIMX290_WDR : public CSonySensor {
 public:
  CIMX290_WDR(SensorTypeE type, imginf* device);

  int Init() override;
  int SetMode(CameraInitParam* param) override;
  // At least 1 line; the processor keeps its own exposure.
  int SetExposure(double us) override;
  int SetExposureLines(unsigned) override { return 0; }
  // Stores the level; the line time is 20 microseconds at every level.
  int SetFrameSpeed(int level) override;
  int SetAnalogGain(int) override { return 0; }
  int StartCapture() override;
  int StopCapture() override;
  int GetImageFormat(stImageInfo* out) override;
  int GetCapability(SensorCapability& out) override;

 protected:
  uint32_t MaxExposureLines() const override { return 8640; }
  bool OnBoard() const override { return GetDeviceType() == 201; }
  Trigger_Timing ModeTriggerTiming() const override { return {true, true, 10, 0xFFFF}; }
};

}  // namespace vnt
