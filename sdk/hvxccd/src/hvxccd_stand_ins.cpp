// Stand-ins of the model classes that are not written yet: each is a class of its own name
// on the base its model derives from, with the behaviour of that base. A model class that is
// written moves out of this file with its maker.

#include <cstdint>
#include <memory>

#include "sdk/hvxccd/src/DAD5OZEBASE.h"
#include "sdk/hvxccd/src/DEZ600BASE.h"
#include "sdk/hvxccd/src/DIR461BASE.h"
#include "sdk/hvxccd/src/DEDAVUZ5BASE.h"
#include "sdk/hvxccd/src/DUZ5IDI290BASE.h"
#include "sdk/hvxccd/src/DUZ5IDI290COOLBASE.h"
#include "sdk/hvxccd/src/DUZ5IVO224BASE.h"
#include "sdk/hvxccd/src/DUZ5IVO224COOLBASE.h"
#include "sdk/hvxccd/src/HVX5IIBASE.h"
#include "sdk/hvxccd/src/HVX5III163BASE.h"
#include "sdk/hvxccd/src/HVX5III128BASE.h"
#include "sdk/hvxccd/src/HVX5III165BASE.h"
#include "sdk/hvxccd/src/HVX5III168BASE.h"
#include "sdk/hvxccd/src/HVX5III183BASE.h"
#include "sdk/hvxccd/src/HVX5III247BASE.h"
#include "sdk/hvxccd/src/HVX5IIIBASE.h"
#include "sdk/hvxccd/src/HVXABASE.h"
#include "sdk/hvxccd/src/HVXBASE.h"
#include "sdk/hvxccd/src/HVXOLDBASE.h"
#include "sdk/hvxccd/src/VAD5IVA174BASE.h"
#include "sdk/hvxccd/src/VID5EVI178COOLBASE.h"
#include "sdk/hvxccd/src/VOR411ERISBASE.h"
#include "sdk/hvxccd/src/VIR5AZIRADEZOZU.h"
#include "sdk/hvxccd/src/ZOZ5AZE185BASE.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_models.h"

// Models.

class DU8300 : public HVXABASE {};

class RIR6 : public HVXBASE {};

class HVX5II : public HVX5IIBASE {};

class DAD5OZE_M : public DAD5OZEBASE {};

class DAV5IZO : public HVX5IIBASE {};

class ZED5OZU_C : public HVX5IIBASE {};

class DEDAVUZ5S_M : public DEDAVUZ5BASE {};

class DEDAVUZ5S_C : public DEDAVUZ5BASE {};

class VUD16000 : public HVXBASE {};

class HVX5 : public HVXOLDBASE {};

class RAR0I : public HVXOLDBASE {};

class ROZ27 : public HVXABASE {};

class RIR90O : public HVXABASE {};

class ZAD16200O : public HVXABASE {};

class RID28 : public HVXABASE {};

class DOV5AVA_C : public HVX5IIBASE {};

class DEDAVUZ5F_M : public DEDAVUZ5BASE {};

class DUZ29 : public HVXABASE {};

class DOR5AZE_C : public HVX5IIBASE {};

class VUVUVOZURO : public DAD5OZEBASE {};

class DER695U : public HVXABASE {};

class DAZ09000I : public HVXABASE {};

class ZED160002UR : public HVXBASE {};

class RER5IRU290Z : public DUZ5IDI290BASE {};

class REZ132O : public HVXBASE {};

class ROV290E : public DUZ5IDI290COOLBASE {};

class DUD163C : public HVX5III163BASE {};

class DUD163M : public HVX5III163BASE {};

class DEV165I : public HVX5III165BASE {};

class VEZ183C : public HVX5III183BASE {};

class VEZ183 : public HVX5III183BASE {};

class DOR814A : public HVXABASE {};

class ZAZ16803U : public HVXABASE {};

class ZOV247A : public HVX5III247BASE {};

class VIRAREZ6A : public VID5EVI178COOLBASE {};

class REV168E : public HVX5III168BASE {};

class ZIV128O : public HVX5III128BASE {};

class DAZ550 : public VIR5AZIRADEZOZU {};

class ZAD42IRI : public VIR5AZIRADEZOZU {};

class DEV6060 : public VIR5AZIRADEZOZU {};

class VAD600O : public DEZ600BASE {};

class REV600E : public DEZ600BASE {};

class RIV0204 : public VIR5AZIRADEZOZU {};

class VOR411CERIS : public VOR411ERISBASE {};

class VOR411MERIS : public VOR411ERISBASE {};

class DOR268I : public VIR5AZIRADEZOZU {
 public:
  explicit DOR268I(int color) { IsColor = static_cast<uint8_t>(color); }
};

class DUR410E : public VIR5AZIRADEZOZU {};

class DED432 : public VIR5AZIRADEZOZU {};

class VOR342 : public VIR5AZIRADEZOZU {};

class ROV533O : public VIR5AZIRADEZOZU {};

class RID492U : public VIR5AZIRADEZOZU {};

class RID492UT : public VIR5AZIRADEZOZU {};

class DIR461M : public DIR461BASE {};

class DIR461C : public DIR461BASE {};

class HVX5III485 : public HVX5IIIBASE {};

class REZ294IVO : public VIR5AZIRADEZOZU {
 public:
  REZ294IVO(uint8_t color, uint8_t variant_flag) : variant(variant_flag) {
    hvxccd_log(4, "HVXCCD|REZ294IVO|REZ294IVO|CLASS BUILD color = %d", color);
    IsColor = color;
  }
  uint8_t variant;
};

class VUV990 : public VIR5AZIRADEZOZU {};

class HVX5III482C : public HVX5IIIBASE {};

class VIZ5ODA464 : public HVX5IIIBASE {};

class VEZ183A : public VIR5AZIRADEZOZU {
 public:
  explicit VEZ183A(uint8_t /*variant*/) {}
};

class ZUD5UDE334 : public HVX5IIIBASE {
 public:
  explicit ZUD5UDE334(uint8_t /*variant*/) {}
};

class VID991 : public VIR5AZIRADEZOZU {};

class ZOZ1253 : public VIR5AZIRADEZOZU {};

class ROD5ORI415 : public HVX5IIIBASE {};

// Makers.

std::unique_ptr<HVXBASE> new_DU8300() { return std::make_unique<DU8300>(); }
std::unique_ptr<HVXBASE> new_RIR6() { return std::make_unique<RIR6>(); }
std::unique_ptr<HVXBASE> new_HVX5II() { return std::make_unique<HVX5II>(); }
std::unique_ptr<HVXBASE> new_DAD5OZE_M() { return std::make_unique<DAD5OZE_M>(); }
std::unique_ptr<HVXBASE> new_DAV5IZO() { return std::make_unique<DAV5IZO>(); }
std::unique_ptr<HVXBASE> new_ZED5OZU_C() { return std::make_unique<ZED5OZU_C>(); }
std::unique_ptr<HVXBASE> new_DEDAVUZ5S_M() { return std::make_unique<DEDAVUZ5S_M>(); }
std::unique_ptr<HVXBASE> new_DEDAVUZ5S_C() { return std::make_unique<DEDAVUZ5S_C>(); }
std::unique_ptr<HVXBASE> new_VUD16000() { return std::make_unique<VUD16000>(); }
std::unique_ptr<HVXBASE> new_HVX5() { return std::make_unique<HVX5>(); }
std::unique_ptr<HVXBASE> new_RAR0I() { return std::make_unique<RAR0I>(); }
std::unique_ptr<HVXBASE> new_ROZ27() { return std::make_unique<ROZ27>(); }
std::unique_ptr<HVXBASE> new_RIR90O() { return std::make_unique<RIR90O>(); }
std::unique_ptr<HVXBASE> new_ZAD16200O() { return std::make_unique<ZAD16200O>(); }
std::unique_ptr<HVXBASE> new_RID28() { return std::make_unique<RID28>(); }
std::unique_ptr<HVXBASE> new_DOV5AVA_C() { return std::make_unique<DOV5AVA_C>(); }
std::unique_ptr<HVXBASE> new_DEDAVUZ5F_M() { return std::make_unique<DEDAVUZ5F_M>(); }
std::unique_ptr<HVXBASE> new_DUZ29() { return std::make_unique<DUZ29>(); }
std::unique_ptr<HVXBASE> new_DOR5AZE_C() { return std::make_unique<DOR5AZE_C>(); }
std::unique_ptr<HVXBASE> new_VUVUVOZURO() { return std::make_unique<VUVUVOZURO>(); }
std::unique_ptr<HVXBASE> new_DER695U() { return std::make_unique<DER695U>(); }
std::unique_ptr<HVXBASE> new_DAZ09000I() { return std::make_unique<DAZ09000I>(); }
std::unique_ptr<HVXBASE> new_ZED160002UR() { return std::make_unique<ZED160002UR>(); }
std::unique_ptr<HVXBASE> new_RER5IRU290Z() { return std::make_unique<RER5IRU290Z>(); }
std::unique_ptr<HVXBASE> new_REZ132O() { return std::make_unique<REZ132O>(); }
std::unique_ptr<HVXBASE> new_ROV290E() { return std::make_unique<ROV290E>(); }
std::unique_ptr<HVXBASE> new_DUD163C() { return std::make_unique<DUD163C>(); }
std::unique_ptr<HVXBASE> new_DUD163M() { return std::make_unique<DUD163M>(); }
std::unique_ptr<HVXBASE> new_DEV165I() { return std::make_unique<DEV165I>(); }
std::unique_ptr<HVXBASE> new_VEZ183C() { return std::make_unique<VEZ183C>(); }
std::unique_ptr<HVXBASE> new_VEZ183() { return std::make_unique<VEZ183>(); }
std::unique_ptr<HVXBASE> new_DOR814A() { return std::make_unique<DOR814A>(); }
std::unique_ptr<HVXBASE> new_ZAZ16803U() { return std::make_unique<ZAZ16803U>(); }
std::unique_ptr<HVXBASE> new_ZOV247A() { return std::make_unique<ZOV247A>(); }
std::unique_ptr<HVXBASE> new_VIRAREZ6A() { return std::make_unique<VIRAREZ6A>(); }
std::unique_ptr<HVXBASE> new_REV168E() { return std::make_unique<REV168E>(); }
std::unique_ptr<HVXBASE> new_ZIV128O() { return std::make_unique<ZIV128O>(); }
std::unique_ptr<HVXBASE> new_DAZ550() { return std::make_unique<DAZ550>(); }
std::unique_ptr<HVXBASE> new_ZAD42IRI() { return std::make_unique<ZAD42IRI>(); }
std::unique_ptr<HVXBASE> new_DEV6060() { return std::make_unique<DEV6060>(); }
std::unique_ptr<HVXBASE> new_VAD600O() { return std::make_unique<VAD600O>(); }
std::unique_ptr<HVXBASE> new_REV600E() { return std::make_unique<REV600E>(); }
std::unique_ptr<HVXBASE> new_RIV0204() { return std::make_unique<RIV0204>(); }
std::unique_ptr<HVXBASE> new_VOR411CERIS() { return std::make_unique<VOR411CERIS>(); }
std::unique_ptr<HVXBASE> new_VOR411MERIS() { return std::make_unique<VOR411MERIS>(); }
std::unique_ptr<HVXBASE> new_DOR268I(int color) { return std::make_unique<DOR268I>(color); }
std::unique_ptr<HVXBASE> new_DUR410E() { return std::make_unique<DUR410E>(); }
std::unique_ptr<HVXBASE> new_DED432() { return std::make_unique<DED432>(); }
std::unique_ptr<HVXBASE> new_VOR342() { return std::make_unique<VOR342>(); }
std::unique_ptr<HVXBASE> new_ROV533O() { return std::make_unique<ROV533O>(); }
std::unique_ptr<HVXBASE> new_RID492U() { return std::make_unique<RID492U>(); }
std::unique_ptr<HVXBASE> new_RID492UT() { return std::make_unique<RID492UT>(); }
std::unique_ptr<HVXBASE> new_DIR461M() { return std::make_unique<DIR461M>(); }
std::unique_ptr<HVXBASE> new_DIR461C() { return std::make_unique<DIR461C>(); }
std::unique_ptr<HVXBASE> new_HVX5III485() { return std::make_unique<HVX5III485>(); }
std::unique_ptr<HVXBASE> new_REZ294IVO(uint8_t color, uint8_t variant) {
  return std::make_unique<REZ294IVO>(color, variant);
}
std::unique_ptr<HVXBASE> new_VUV990() { return std::make_unique<VUV990>(); }
std::unique_ptr<HVXBASE> new_HVX5III482C() { return std::make_unique<HVX5III482C>(); }
std::unique_ptr<HVXBASE> new_VIZ5ODA464() { return std::make_unique<VIZ5ODA464>(); }
std::unique_ptr<HVXBASE> new_VEZ183A(uint8_t unused) { return std::make_unique<VEZ183A>(unused); }
std::unique_ptr<HVXBASE> new_ZUD5UDE334(uint8_t unused) {
  return std::make_unique<ZUD5UDE334>(unused);
}
std::unique_ptr<HVXBASE> new_VID991() { return std::make_unique<VID991>(); }
std::unique_ptr<HVXBASE> new_ZOZ1253() { return std::make_unique<ZOZ1253>(); }
std::unique_ptr<HVXBASE> new_ROD5ORI415() { return std::make_unique<ROD5ORI415>(); }
