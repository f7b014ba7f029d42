#pragma once
// The DAR334 colour cameras: CCameraS334MC (uncooled) and CCameraS334MC_Pro (cooled, with the
// FPGA's DDR frame buffer switched on and its bandwidth limiter), over one sensor
// programming. The sensor has 16-bit register addresses and 8-bit values; every group of
// window, mode, line-length, shutter, gain and offset writes is framed by its register hold
// 0x3001.
//
// Window: the sensor's start registers count from column 48 and row 176, in steps of 12
// columns and 2 register rows per row, so a start is kept on a multiple of 12 columns and an
// even row. With a hardware bin at bin 2 or 4 the sensor reads out binned 2 x 2 from its
// origin and the FPGA cuts the window out of that readout, at half the start.

#include <array>

#include "sdk/ktr/models/CCameraModelFrame.h"

namespace Ktr {

// The records of both classes: [0] CCameraS334MC, [1] CCameraS334MC_Pro.
extern const std::array<Model_Record, 2> kDar334Models;
// The sensor's start-up list, the same for both classes: 96 entries, two of them sleeps.
extern const std::array<Register_Entry, 96> kDar334StartupList;

}  // namespace Ktr

template <typename Base>
class CCameraS334 : public CCameraModelFrame<Base> {
 public:
  // 16-bit output only stores the flag.
  bool SetHighSpeedMode(bool on) override;
  bool SetExp(int64_t exposure_us, bool auto_exp) override;

 protected:
  explicit CCameraS334(const Ktr::Model_Record& record) : CCameraModelFrame<Base>(record) {}

  void StartSensor() override;
  void ProgramReadoutMode(Ktr::Readout_Mode mode, bool output_16bit) override;
  void AlignStart(int& x, int& y) override;
  void ProgramWindowStart() override;
  bool Cam_SetResolution() override;
  void WriteLineLength() override;
  bool WriteExposure(uint32_t vmax, uint32_t shutter) override;
  bool WriteGain(int gain) override;
  bool WriteOffset(int offset) override;
  void LongExposurePass() override;

 private:
  // The sensor's vertical window start (176 in its 2 x 2 readout) and the window end that
  // follows from it and the height.
  int WindowStartRow() const;
  int WindowEnd() const;
};

class CCameraS334MC final : public CCameraS334<CCameraBase> {
 public:
  CCameraS334MC();
};

class CCameraS334MC_Pro final : public CCameraS334<CCameraCool> {
 public:
  CCameraS334MC_Pro();

 protected:
  // In long-exposure mode the sensor runs normal frames (frame time plus 10 ms) while the host
  // times the exposure.
  int64_t TimedExposureUs(int64_t exposure_us) override;
};

extern template class CCameraS334<CCameraBase>;
extern template class CCameraS334<CCameraCool>;
