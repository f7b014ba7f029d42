#pragma once
// The Sony sensors with one register map (standby 0x0200, master start 0x020A, trigger
// 0x020B and 0x02AE, VMAX 0x0210, HMAX 0x0214, SHS 0x028D, gain 0x0404, black level 0x0454,
// window 0x0500 and 0x0510 to 0x0517) whose exposure, in a trigger mode, is a pulse width the
// FPGA times: the IMX296, IMX287, IMX297, IMX264 and IMX265. Every exposure request loses a
// fixed 14 microseconds first; gains are thousandths of the linear factor, programmed in
// tenths of a decibel.

#include <cstdint>
#include <span>

#include "libVNTCameraSDK/src/SonySensor.h"

namespace vnt {

class CSonyPulseWidthSensor : public CSonySensor {
 public:
  // What the drivers of this map do differently.
  struct Pulse_Model {
    int boards[3];  // the boards with the FPGA path; 0 ends the list
    // Free running clears 0x02AE as well as 0x020B.
    bool free_run_clears_both;
    Trigger_Timing timing;  // after the trigger configuration
    // In a trigger mode SetExposure records the pulse width as the exposure.
    bool records_pulse;
    double recorded_offset_us;  // added to every exposure recorded
    // Capture start: the FPGA path before the sensor, or the sensor (with this pause after
    // its master start) before the FPGA.
    bool start_fpga_first;
    uint16_t start_settle_ms;
    bool stop_reports_clock;  // StopCapture reports the clock stop's result
  };

  CSonyPulseWidthSensor(SensorTypeE type, imginf* device, const Pulse_Model& model)
      : CSonySensor(type, device), m_model(model) {}

  // The reset of board 100 by GPIO line 28, of the GigE boards by the FPGA; the sensor bus 0.
  int Init() override;
  // Less the 14 microseconds; in a trigger mode the FPGA's pulse width, else lines.
  int SetExposure(double us) override;
  int SetExposureLines(unsigned lines) override;
  int SetAnalogGain(int gain) override;
  int SetBlackLevel(int level) override;
  int StartCapture() override;
  int StopCapture() override;
  // The FPGA's part on the driver's boards, then the sensor's trigger registers.
  int SetTriggerSource(int mode) override;
  int SoftTrigger() override { return SoftTriggerUnreported(); }

  static constexpr double kExposureOffsetUs = 14.0;
  // Longer requests program this many lines in a frame of 0xFFFFF.
  static constexpr uint32_t kMaxExposureLines = 0xFFFFF - 8;
  static constexpr Timing_Regs kTimingRegs{0x0210, 0x0F, 0x0214, 0xFF, 0x028D, 0x0F};

 protected:
  uint32_t MaxExposureLines() const override { return kMaxExposureLines; }
  // The conversion bits of the FPGA control word for the output format.
  virtual uint16_t ConversionBits() const = 0;

  bool OnBoard() const override;
  Trigger_Timing ModeTriggerTiming() const override { return m_model.timing; }
  // Init, the output format, the conversion bits, the board's clock, the FPGA set-up word with
  // interface bits 4, the trigger off and the pending window in force.
  int BeginMode(CameraInitParam* param, std::span<const Board_Clock> clocks);
  // The sensor's window: start x, width, start y, height.
  int WriteWindowList(uint32_t x, uint32_t y, int width, int height);
  // Stores the level and writes the frame timing; the times follow on success.
  int ApplyFrameSpeed(int level, int hmax, int vmax);

  bool m_pulseWidth = false;  // a trigger mode is programmed

 private:
  const Pulse_Model& m_model;
};

}  // namespace vnt
