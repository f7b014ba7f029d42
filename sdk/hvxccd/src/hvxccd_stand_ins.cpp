// Stand-ins of the model classes that are not written yet: each is a class of its own name
// on the base its model derives from, with the behaviour of that base. A model class that is
// written moves out of this file with its maker.

#include <cstdint>
#include <memory>

#include "sdk/hvxccd/src/HVX5IIIBASE.h"
#include "sdk/hvxccd/src/HVXBASE.h"
#include "sdk/hvxccd/src/VIR5AZIRADEZOZU.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_models.h"

// Models.

class DAZ550 : public VIR5AZIRADEZOZU {};

class ZAD42IRI : public VIR5AZIRADEZOZU {};

class DEV6060 : public VIR5AZIRADEZOZU {};

class RIV0204 : public VIR5AZIRADEZOZU {};

class REZ294IVO : public VIR5AZIRADEZOZU {
 public:
  REZ294IVO(uint8_t color, uint8_t variant_flag) : variant(variant_flag) {
    hvxccd_log(4, "HVXCCD|REZ294IVO|REZ294IVO|CLASS BUILD color = %d", color);
    IsColor = color;
  }
  uint8_t variant;
};

class VUV990 : public VIR5AZIRADEZOZU {};

class VID991 : public VIR5AZIRADEZOZU {};

class ZOZ1253 : public VIR5AZIRADEZOZU {};

// Makers.

std::unique_ptr<HVXBASE> new_DAZ550() { return std::make_unique<DAZ550>(); }
std::unique_ptr<HVXBASE> new_ZAD42IRI() { return std::make_unique<ZAD42IRI>(); }
std::unique_ptr<HVXBASE> new_DEV6060() { return std::make_unique<DEV6060>(); }
std::unique_ptr<HVXBASE> new_RIV0204() { return std::make_unique<RIV0204>(); }
std::unique_ptr<HVXBASE> new_REZ294IVO(uint8_t color, uint8_t variant) {
  return std::make_unique<REZ294IVO>(color, variant);
}
std::unique_ptr<HVXBASE> new_VUV990() { return std::make_unique<VUV990>(); }
std::unique_ptr<HVXBASE> new_VID991() { return std::make_unique<VID991>(); }
std::unique_ptr<HVXBASE> new_ZOZ1253() { return std::make_unique<ZOZ1253>(); }
