#pragma once
// The ZUR335 colour cameras: CCameraS335MC (uncooled) and CCameraS335MC_Pro (cooled, with the
// FPGA's DDR frame buffer switched on and its bandwidth limiter), over one sensor
// programming. The sensor has 16-bit register addresses and 8-bit values; every group of
// writes but the stream start and stop is framed by its register hold 0x3001.
//
// Window start: the sensor's start registers count from column 48 and row 176, in steps of
// 12 columns and 2 rows of the register per row, so a start is kept on a multiple of 12
// columns and an even row, and the window end follows from the start and the height.

#include <array>

#include "sdk/ktr/models/CCameraModelFrame.h"

namespace Ktr {

// The records of both classes: [0] CCameraS335MC, [1] CCameraS335MC_Pro.
extern const std::array<Model_Record, 2> kZur335Models;
// The sensor's start-up list, the same for both classes: 102 entries, two of them sleeps.
extern const std::array<Register_Entry, 102> kZur335StartupList;

}  // namespace Ktr

template <typename Base>
class CCameraS335 : public CCameraModelFrame<Base> {
 protected:
  explicit CCameraS335(const Ktr::Model_Record& record) : CCameraModelFrame<Base>(record) {}

  void StartSensor() override;
  void ProgramReadoutMode(Ktr::Readout_Mode mode, bool output_16bit) override;
  void ProgramWindowStart() override;
  bool Cam_SetResolution() override;
  void WriteLineLength() override;
  bool WriteExposure(uint32_t vmax, uint32_t shutter) override;
  bool WriteGain(int gain) override;
  bool WriteOffset(int offset) override;
  void AlignStart(int& x, int& y) override;

 private:
  // The vertical window end for the stored start and height.
  int WindowEnd() const;
};

class CCameraS335MC final : public CCameraS335<CCameraBase> {
 public:
  CCameraS335MC();
};

class CCameraS335MC_Pro final : public CCameraS335<CCameraCool> {
 public:
  CCameraS335MC_Pro();

 protected:
  // In long-exposure mode the sensor runs normal frames (frame time plus 10 ms) while the
  // host times the exposure.
  int64_t TimedExposureUs(int64_t exposure_us) override;
};

extern template class CCameraS335<CCameraBase>;
extern template class CCameraS335<CCameraCool>;
