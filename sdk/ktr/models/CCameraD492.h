#pragma once
// The D492 monochrome cameras, sold as DOD294MM: CCameraD492MM (uncooled) and
// CCameraD492MM_Pro (cooled, with the FPGA's DDR frame buffer switched on and its bandwidth
// limiter), on the sensor programming of the DOD294 family (CCameraS294.h).
//
// The sensor reads out whole (8288 x 5644) or bins 2 x 2 itself (4144 x 2822); the bin picks
// the readout: even bins the 2 x 2 readout (bin 4 binned by 2 once more in software), odd
// bins the whole one (bin 3 binned in software). Each readout has its own start-up list and a
// normal and a high-speed variant. Only the window travels over USB.

#include <array>

#include "sdk/ktr/models/CCameraS294.h"

namespace Ktr {

// The records of both classes: [0] CCameraD492MM, [1] CCameraD492MM_Pro.
extern const std::array<Model_Record, 2> kD492Models;
// The start-up lists of the whole and the 2 x 2 readout, the same for both classes. The rows
// the maker's data does not give are marked unknown and never sent.
extern const std::array<Register_Entry, 192> kD492FullStartupList;
extern const std::array<Register_Entry, 267> kD492BinnedStartupList;
// The readout variants, [0] normal and [1] high speed: 23 entries each for the whole readout,
// 31 for the 2 x 2 one (whose high-speed variant is for 8-bit output).
extern const std::array<std::array<Register_Entry, 23>, 2> kD492FullModeLists;
extern const std::array<std::array<Register_Entry, 31>, 2> kD492BinnedModeLists;

}  // namespace Ktr

template <typename Base>
class CCameraD492 : public CCameraDod294Sensor<Base> {
 public:
  bool SetResolution(int width, int height, int bin, int image_type) override;
  bool SetHighSpeedMode(bool on) override;
  // On at bin 2 or 4 re-applies the 2 x 2 readout; on at bin 1 or 3 only stores the flag; off
  // changes nothing (the bin switches the readout).
  bool SetHardwareBin(bool on) override;
  // Nothing: the camera is monochrome.
  bool SetWB(int red, int blue, bool auto_wb) override;
  bool InitSensorMode(bool hardware_bin, int bin, bool high_speed, int image_type) override;
  void SetOutput16Bits(bool on) override;

 protected:
  explicit CCameraD492(const Ktr::Model_Record& record);

  void StartSensor() override;
  void ProgramReadoutMode(Ktr::Readout_Mode mode, bool output_16bit) override;
  void ProgramWindowStart() override;
  bool Cam_SetResolution() override;
  bool WriteGain(int gain) override;
  Ktr::Dod294_Readout Readout() const override;
  uint32_t LongExposureValue(uint32_t vmax) const override;
  const Ktr::Dod294_Long_Exposure& LongExposureSteps() const override;
  bool SpacedLogs() const override { return false; }
  void LongExposurePass() override;
};

class CCameraD492MM final : public CCameraD492<CCameraBase> {
 public:
  CCameraD492MM();
};

// Made for the product IDs 0x294E and 0x492E.
class CCameraD492MM_Pro final : public CCameraD492<CCameraCool> {
 public:
  CCameraD492MM_Pro();

 protected:
  // In long-exposure mode the sensor runs frames of about normal length while the host times
  // the exposure: the frame time and 10 ms more in the whole readout, the frame time in the
  // 2 x 2 one.
  int64_t TimedExposureUs(int64_t exposure_us) override;
};

extern template class CCameraD492<CCameraBase>;
extern template class CCameraD492<CCameraCool>;
