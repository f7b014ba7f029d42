// The VER290 models: their records, start-up list and rules over the ROD462OV programming.

#include "sdk/ktr/models/CCameraS290.h"

namespace Ktr {

namespace {

// Describes seven cameras as data for a shared driver: each constructor passes the base class one
// record and one rule set, and no sensor code is added here. The records start from the common
// family record and override a few values. The start-up list is the family's shared list with two
// writes moved, and both rule sets use it.
constexpr Model_Record ver290(const char* class_name, int product_id, const char* name, const char* key, bool pro,
                              bool colour, bool usb3 = true) {
  Model_Record s = Rod462_Family_Record(class_name, product_id, name, key, pro, colour);
  s.fElecPerADU = 3.584f;
  s.aiGainOffsetRef = {10, 18, 300, 75};
  s.Ranges.iOffsetMax = 240;
  s.bUSB3Camera = usb3;
  return s;
}

constexpr std::array<Register_Entry, 47> ver290_startup() {
  std::array<Register_Entry, 47> list{};
  size_t n = 0;
  list[n++] = {0x3003, 0x01};
  list[n++] = {kSleepRegister, 20};
  const auto moved = [](uint16_t reg) { return reg == 0x315E || reg == 0x3164; };
  // The two moved registers are skipped where they stand and inserted, in their shared order, once
  // 0x305E has been copied. The list thus relies on 0x305E being among the shared writes; without
  // it both would be lost and the last two entries would stay default.
  for (const Register_Entry& e : kRod462SharedWrites) {
    if (moved(e.usRegister)) continue;
    list[n++] = e;
    if (e.usRegister == 0x305E)
      for (const Register_Entry& m : kRod462SharedWrites)
        if (moved(m.usRegister)) list[n++] = m;
  }
  return list;
}

}  // namespace

const std::array<Register_Entry, 47> kVer290StartupList = ver290_startup();

// Defined after the start-up list because initialisation within a file runs from top to bottom.
const Rod462_Rules kVer290Rules = {60, {203, 196, 203}, kVer290StartupList, 0x00, false, false};
// Differs from the rules above in the last flag alone.
const Rod462_Rules kVer290MiniRules = {60, {203, 196, 203}, kVer290StartupList, 0x00, false, true};

// The constructors below pick their record by position, so a new row belongs at the end.
const std::array<Model_Record, 7> kVer290Models = {
    ver290("CCameraS290MC", 0x290A, "KTR ZEZ290AD", "ZEZ290AD", false, true),
    ver290("CCameraS290MC_C", 0x290C, "KTR ZEZ290AD-Cool", "ZEZ290AD-C", false, true),
    ver290("CCameraS290MC_Pro", 0x291B, "KTR ZEZ290AD-Pro", "ZEZ290AD-Pro", true, true),
    ver290("CCameraS290MM", 0x290B, "KTR ZED290IR", "ZED290IR", false, false),
    ver290("CCameraS290MM_Mini", 0x290F, "KTR ZED290IR Mini", "ZED290IR Mini", false, false, false),
    ver290("CCameraS290MM_C", 0x290D, "KTR ZED290IR-Cool", "ZED290IR-C", false, false),
    ver290("CCameraS290MM_Pro", 0x291A, "KTR ZED290IR-Pro", "ZED290IR-Pro", true, false),
};

}  // namespace Ktr

CCameraS290MC::CCameraS290MC() : CCameraS462<CCameraBase>(Ktr::kVer290Models[0], Ktr::kVer290Rules) {}
CCameraS290MC_C::CCameraS290MC_C() : CCameraS462<CCameraCool>(Ktr::kVer290Models[1], Ktr::kVer290Rules) {}
CCameraS290MC_Pro::CCameraS290MC_Pro() : CCameraS462<CCameraCool>(Ktr::kVer290Models[2], Ktr::kVer290Rules) {}
CCameraS290MM::CCameraS290MM() : CCameraS462<CCameraBase>(Ktr::kVer290Models[3], Ktr::kVer290Rules) {}
CCameraS290MM_Mini::CCameraS290MM_Mini() : CCameraS462<CCameraBase>(Ktr::kVer290Models[4], Ktr::kVer290MiniRules) {}
CCameraS290MM_C::CCameraS290MM_C() : CCameraS462<CCameraCool>(Ktr::kVer290Models[5], Ktr::kVer290Rules) {}
CCameraS290MM_Pro::CCameraS290MM_Pro() : CCameraS462<CCameraCool>(Ktr::kVer290Models[6], Ktr::kVer290Rules) {}
