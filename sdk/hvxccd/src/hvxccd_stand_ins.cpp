// Stand-ins of the model classes that are not written yet: each is a class of its own name
// on the base its model derives from, with the behaviour of that base. A model class that is
// written moves out of this file with its maker.

#include <cstdint>
#include <memory>

#include "sdk/hvxccd/src/DEZ600BASE.h"
#include "sdk/hvxccd/src/DIR461BASE.h"
#include "sdk/hvxccd/src/DUZ5IDI290BASE.h"
#include "sdk/hvxccd/src/DUZ5IDI290COOLBASE.h"
#include "sdk/hvxccd/src/HVX5III163BASE.h"
#include "sdk/hvxccd/src/HVX5III128BASE.h"
#include "sdk/hvxccd/src/HVX5III165BASE.h"
#include "sdk/hvxccd/src/HVX5III168BASE.h"
#include "sdk/hvxccd/src/HVX5III183BASE.h"
#include "sdk/hvxccd/src/HVX5III247BASE.h"
#include "sdk/hvxccd/src/HVX5IIIBASE.h"
#include "sdk/hvxccd/src/HVXABASE.h"
#include "sdk/hvxccd/src/HVXBASE.h"
#include "sdk/hvxccd/src/VID5EVI178COOLBASE.h"
#include "sdk/hvxccd/src/VOR411ERISBASE.h"
#include "sdk/hvxccd/src/VIR5AZIRADEZOZU.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_models.h"

// Models.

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


class VAD600O : public DEZ600BASE {};

class REV600E : public DEZ600BASE {};

class VOR411CERIS : public VOR411ERISBASE {};

class VOR411MERIS : public VOR411ERISBASE {};

class DIR461M : public DIR461BASE {};

class DIR461C : public DIR461BASE {};


// Makers.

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
std::unique_ptr<HVXBASE> new_VAD600O() { return std::make_unique<VAD600O>(); }
std::unique_ptr<HVXBASE> new_REV600E() { return std::make_unique<REV600E>(); }
std::unique_ptr<HVXBASE> new_VOR411CERIS() { return std::make_unique<VOR411CERIS>(); }
std::unique_ptr<HVXBASE> new_VOR411MERIS() { return std::make_unique<VOR411MERIS>(); }
std::unique_ptr<HVXBASE> new_DIR461M() { return std::make_unique<DIR461M>(); }
std::unique_ptr<HVXBASE> new_DIR461C() { return std::make_unique<DIR461C>(); }
