#pragma once
// The VID224 colour cameras, CCameraS224MC (uncooled) and CCameraS224MC_C (cooled), on the
// RAD185's sensor programming and FPGA interface (CCameraS185.h). Their sensor runs at one of
// three clocks chosen by the readout mode, and register 0x3009 carries both the clock and the
// conversion-gain switch, which goes on above gain 60.

#include <array>

#include "sdk/ktr/models/CCameraS185.h"

namespace Ktr {

// The records of both classes: [0] CCameraS224MC, [1] CCameraS224MC_C.
extern const std::array<Model_Record, 2> kVid224Models;
extern const std::array<Register_Entry, 39> kVid224StartupList;
extern const Rad185_Layout kVid224Layout;

}  // namespace Ktr

template <typename Base>
class CCameraS224 : public CCameraS185<Base> {
 public:
  // 9,281 kHz for the 2 x 2 bin, 37,124 for high-speed 8-bit output, else 18,562.
  bool InitCMOSClk() override;
  // The clock's bits of 0x3009 with the conversion-gain bit of the gain in force.
  bool SetCMOSClk(int clock) override;

 protected:
  explicit CCameraS224(const Ktr::Model_Record& record) : CCameraS185<Base>(record, Ktr::kVid224Layout) {}

  void StartSensor() override;
  bool WriteGain(int gain) override;
};

class CCameraS224MC final : public CCameraS224<CCameraBase> {
 public:
  CCameraS224MC();
};

class CCameraS224MC_C final : public CCameraS224<CCameraCool> {
 public:
  CCameraS224MC_C();
};

extern template class CCameraS224<CCameraBase>;
extern template class CCameraS224<CCameraCool>;
