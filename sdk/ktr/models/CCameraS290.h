#pragma once
// The VER290 cameras: colour CCameraS290MC, CCameraS290MC_C and CCameraS290MC_Pro, mono
// CCameraS290MM, CCameraS290MM_Mini, CCameraS290MM_C and CCameraS290MM_Pro. Their sensor has
// the ROD462OV's register map and they run its programming (CCameraS462.h): the Pro classes
// the fixed-clock DDR scheme, the others the clock-switching one (the _C classes on a cooled
// base that starts its cooler). What differs: the gain switch at 60, the shortest lines of
// the clocks, a start-up list of the shared writes only, the window start written without
// standby, and on the Mini FPGA register 0 bit 6 set in every exposure. The mono classes have
// no white balance.

#include <array>

#include "sdk/ktr/models/CCameraS462.h"

namespace Ktr {

// The records of the seven classes: MC, MC_C, MC_Pro, MM, MM_Mini, MM_C, MM_Pro.
extern const std::array<Model_Record, 7> kVer290Models;
// 0x3003, a 20 ms sleep and the 45 shared writes (0x315E and 0x3164 right after 0x305E).
extern const std::array<Register_Entry, 47> kVer290StartupList;
extern const Rod462_Rules kVer290Rules;
extern const Rod462_Rules kVer290MiniRules;

}  // namespace Ktr

class CCameraS290MC final : public CCameraS462<CCameraBase> {
 public:
  CCameraS290MC();
};
class CCameraS290MC_C final : public CCameraS462<CCameraCool> {
 public:
  CCameraS290MC_C();
};
class CCameraS290MC_Pro final : public CCameraS462<CCameraCool> {
 public:
  CCameraS290MC_Pro();
};
class CCameraS290MM final : public CCameraS462<CCameraBase> {
 public:
  CCameraS290MM();
};
class CCameraS290MM_Mini final : public CCameraS462<CCameraBase> {
 public:
  CCameraS290MM_Mini();
};
class CCameraS290MM_C final : public CCameraS462<CCameraCool> {
 public:
  CCameraS290MM_C();
};
class CCameraS290MM_Pro final : public CCameraS462<CCameraCool> {
 public:
  CCameraS290MM_Pro();
};
