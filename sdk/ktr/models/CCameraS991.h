#pragma once
// The ZIZ991UD Eze mono camera (CCameraS991MM_Pro, cooled, with the DDR frame buffer). Its
// sensor has 8-bit registers at 16-bit addresses, grouped under the register hold 0x3034: a
// window on an 8-pixel grid, the shutter line, a gain register that takes the gain itself and
// a black level in tenths of the offset step. Frame length and line length are the FPGA's
// only; a normal frame counts twice the rows and 38 lines there, while the frame time counts
// the rows and 38 lines. From a second on the sensor runs frames of the frame time and 10 ms
// while the worker times the exposure. Start-up and stream steps are CCameraLateStart's, the
// sensor taking 200 ms to start streaming.

#include <array>

#include "sdk/ktr/models/CCameraLateStart.h"

namespace Ktr {

extern const Model_Record kZiz991Model;
// The sensor's start-up list: a 20 ms sleep, standby, 302 writes and leaving standby. The
// maker's data gives the sleep, standby, the initial shutter, gain and black level and the
// last row; the other analogue and timing rows are not known, are marked so and never sent.
extern const std::array<Register_Entry, 305> kZiz991StartupList;

}  // namespace Ktr

class CCameraS991MM_Pro final : public CCameraLateStart<CCameraCool> {
 public:
  CCameraS991MM_Pro();

  // Refuses a width off the 8-pixel grid or an odd height; the window centred on the grid.
  bool SetResolution(int width, int height, int bin, int image_type) override;
  // The start on the 8-pixel grid before it is clamped.
  bool SetStartPos(int start_x, int start_y) override;
  // Unclamped: ten times the value goes to the black level.
  bool SetOffset(int offset) override;
  bool SetHighSpeedMode(bool on) override;               // no such mode: refused
  bool SetWB(int red, int blue, bool auto_wb) override;  // nothing to balance
  bool SetExp(int64_t exposure_us, bool auto_exp) override;
  bool InitSensorMode(bool hardware_bin, int bin, bool high_speed, int image_type) override;

 protected:
  void StartSensor() override;
  void ProgramReadoutMode(Ktr::Readout_Mode, bool) override {}
  void ProgramWindowStart() override;
  bool Cam_SetResolution() override;
  void WriteLineLength() override {}  // the line length is the FPGA's alone
  bool WriteExposure(uint32_t vmax, uint32_t shutter) override;
  bool WriteGain(int gain) override;
  bool WriteOffset(int offset) override;
  void StartSensorStreaming() override;
  int64_t TimedExposureUs(int64_t exposure_us) override;
};
