#pragma once
// The DEV482AZ colour cameras: CCameraS482MC (uncooled) and CCameraS482MC_Pro (cooled, with
// the DDR buffer and the FPGA's output throttle). They run the VID585OV programming
// (CCameraS585.h) with the sensor's own addresses for gain, conversion gain, line length,
// window mode and readout mode, window coordinates, frame length and shutter in half pixels
// and half lines, and a line lasting two line lengths. The sensor has no 2 x 2 readout (every
// bin is GetImage's) and gets its frame length only from the start-up list: the FPGA keeps
// it. High speed reprograms the readout, restarting a running capture.

#include <array>

#include "sdk/ktr/models/CCameraS585.h"

namespace Ktr {

// The records of both classes: [0] CCameraS482MC, [1] CCameraS482MC_Pro.
extern const std::array<Model_Record, 2> kDev482Models;
// The sensor's start-up list: 142 rows, no sleep. The maker's data gives its first 16 rows;
// the fixed analogue settings after them are not known, are marked so and never sent.
extern const std::array<Register_Entry, 142> kDev482StartupList;
extern const Vid585_Rules kDev482Rules;

}  // namespace Ktr

template <typename Base>
class CCameraS482 : public CCameraS585<Base> {
 public:
  // The readout mode follows the high-speed flag; the hardware-bin flag is only logged.
  bool InitSensorMode(bool hardware_bin, int bin, bool high_speed, int image_type) override;
  // The reconfigure pattern.
  bool SetHighSpeedMode(bool on) override;
  // Accepted, changing nothing.
  bool SetHardwareBin(bool on) override;

 protected:
  explicit CCameraS482(const Ktr::Model_Record& record) : CCameraS585<Base>(record, Ktr::kDev482Rules) {
    // Until the first readout-mode change.
    this->iBlankLines = 56;
    this->iFPGAVStart = 0;
  }

  void StartSensor() override;
  void ProgramReadoutMode(Ktr::Readout_Mode mode, bool output_16bit) override;
  bool Cam_SetResolution() override;
  bool WriteExposure(uint32_t vmax, uint32_t shutter) override;
  // 16-bit high-speed output without the DDR buffer takes 90 % at most.
  int CapPercent(int percent) const override;
  std::pair<uint16_t, uint16_t> WindowMode() const override { return {0x301C, 0x04}; }
};

class CCameraS482MC final : public CCameraS482<CCameraBase> {
 public:
  CCameraS482MC();
};

class CCameraS482MC_Pro final : public CCameraS482<CCameraCool> {
 public:
  CCameraS482MC_Pro();
};

extern template class CCameraS482<CCameraBase>;
extern template class CCameraS482<CCameraCool>;
