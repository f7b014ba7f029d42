#pragma once
// The DAD485 colour cameras: CCameraS485MC (uncooled) and CCameraS485MC_Pro (cooled, with the
// FPGA's DDR frame buffer switched on and its bandwidth limiter), over one sensor
// programming. The sensor has 16-bit register addresses and 8-bit values; the start-up list
// and every group of mode, window, gain, offset, line-length and exposure writes are framed by
// its register hold 0x3001, the stream start and stop are not.
//
// Readout modes: normal, high speed and the sensor's own 2 x 2 bin (a hardware bin at bin 2 or
// 4; bin 4 is binned by 2 once more in software). Without the DDR buffer the link is held
// below its rate: 52 % on USB 2, 70 % for 16-bit and 93 % for high-speed output on USB 3.

#include <array>

#include "sdk/ktr/models/CCameraModelFrame.h"

namespace Ktr {

// The records of both classes: [0] CCameraS485MC, [1] CCameraS485MC_Pro.
extern const std::array<Model_Record, 2> kDad485Models;
// The sensor's start-up list, the same for both classes: 133 entries, no sleep.
extern const std::array<Register_Entry, 133> kDad485StartupList;

}  // namespace Ktr

template <typename Base>
class CCameraS485 : public CCameraModelFrame<Base> {
 public:
  // The window is kept where it still fits; the 2 x 2 readout takes a window whose unbinned
  // width is a multiple of 24 and height of 4.
  bool SetResolution(int width, int height, int bin, int image_type) override;
  bool SetFPSPerc(int percent, bool auto_bandwidth) override;
  bool SetExp(int64_t exposure_us, bool auto_exp) override;

 protected:
  explicit CCameraS485(const Ktr::Model_Record& record) : CCameraModelFrame<Base>(record) {}

  bool BinnedWindowAccepted(int width, int height, int bin) const override;
  void StartSensor() override;
  void ProgramReadoutMode(Ktr::Readout_Mode mode, bool output_16bit) override;
  void AlignStart(int& x, int& y) override;
  void ProgramWindowStart() override;
  bool Cam_SetResolution() override;
  void WriteLineLength() override;
  bool WriteExposure(uint32_t vmax, uint32_t shutter) override;
  bool WriteGain(int gain) override;
  bool WriteOffset(int offset) override;

 private:
  // The bandwidth the link carries without the DDR buffer, at most.
  int LinkCap(int percent) const;
};

class CCameraS485MC final : public CCameraS485<CCameraBase> {
 public:
  CCameraS485MC();
};

class CCameraS485MC_Pro final : public CCameraS485<CCameraCool> {
 public:
  CCameraS485MC_Pro();

 protected:
  // In long-exposure mode the sensor runs normal frames (frame time plus 10 ms) while the host
  // times the exposure.
  int64_t TimedExposureUs(int64_t exposure_us) override;
};

extern template class CCameraS485<CCameraBase>;
extern template class CCameraS485<CCameraCool>;
