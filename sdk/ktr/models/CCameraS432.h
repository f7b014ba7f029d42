#pragma once
// The ZUD432AR mono cameras: CCameraS432MM (uncooled) and CCameraS432MM_Pro (cooled, with the
// DDR buffer, the FPGA's output throttle, and in long-exposure mode a frame length of the frame
// time and 10 ms). The sensor's registers are 8-bit at 16-bit addresses with the register hold
// 0x3034; its window is on an 8-pixel grid; the gain switches to the high conversion gain
// above 140. Frame length and line length are the FPGA's only. Start-up and stream steps are
// CCameraLateStart's.

#include <array>

#include "sdk/ktr/models/CCameraLateStart.h"

namespace Ktr {

// The records of both classes: [0] CCameraS432MM, [1] CCameraS432MM_Pro.
extern const std::array<Model_Record, 2> kZud432Models;
// The sensor's start-up list, the same for both: a 20 ms sleep and 194 writes. The maker's data
// gives its first rows, the full window, the black level and its last two rows; the others are
// not known, are marked so and never sent.
extern const std::array<Register_Entry, 195> kZud432StartupList;

}  // namespace Ktr

template <typename Base>
class CCameraS432 : public CCameraLateStart<Base> {
 public:
  // The window's height on the 8-row grid too (a height off it is logged and refused); the
  // window centred on the grid.
  bool SetResolution(int width, int height, int bin, int image_type) override;
  bool SetGain(int gain, bool auto_gain) override;
  // Unclamped: ten times the value goes to the black level.
  bool SetOffset(int offset) override;
  // With 16-bit output only the flag; else the reconfigure pattern.
  bool SetHighSpeedMode(bool on) override;
  bool SetWB(int red, int blue, bool auto_wb) override;  // nothing to balance
  bool SetExp(int64_t exposure_us, bool auto_exp) override;

 protected:
  explicit CCameraS432(const Ktr::Model_Record& record) : CCameraLateStart<Base>(record) {}

  void StartSensor() override;
  // No readout registers: high speed is the FPGA's pixel mode alone.
  void ProgramReadoutMode(Ktr::Readout_Mode /*mode*/, bool /*output_16bit*/) override {}
  void AlignStart(int& x, int& y) override;
  void ProgramWindowStart() override;
  bool Cam_SetResolution() override;
  void WriteLineLength() override {}  // the line length is the FPGA's alone
  bool WriteExposure(uint32_t vmax, uint32_t shutter) override;
  bool WriteGain(int gain) override;
  bool WriteOffset(int offset) override;
};

class CCameraS432MM final : public CCameraS432<CCameraBase> {
 public:
  CCameraS432MM();
};

class CCameraS432MM_Pro final : public CCameraS432<CCameraCool> {
 public:
  CCameraS432MM_Pro();

 protected:
  int64_t TimedExposureUs(int64_t exposure_us) override;
};

extern template class CCameraS432<CCameraBase>;
extern template class CCameraS432<CCameraCool>;
